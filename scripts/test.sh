#!/usr/bin/env bash
# Sets up a fresh machine and runs every test suite: the native debug build
# (unit, end-to-end against SQLite and PostgreSQL, the sqlgate command), the
# same suites under sanitizers, a short run of each fuzz target, the 32-bit
# Windows build under Wine, and the two packages unpacked, installed and run.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh
# Exports the variables through which the tests reach the servers. The
# assignments stop the run when a server does not start: a bare eval of a
# failed start would leave the variables unset and the server suites skipped.
postgres_env=$(scripts/testdb/start-postgres.sh)
mariadb_env=$(scripts/testdb/start-mariadb.sh)
eval "$postgres_env"
eval "$mariadb_env"

cmake --preset debug
cmake --build --preset debug -j "$(nproc)"
ctest --preset debug -j "$(nproc)"

scripts/test-sanitize.sh
scripts/fuzz.sh "${SQLGATE_FUZZ_SECONDS:-10}"
if [[ -x scripts/test-windows.sh ]]; then
    scripts/test-windows.sh
fi
scripts/test-package.sh
