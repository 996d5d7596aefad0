#!/usr/bin/env bash
# Sets up a fresh machine and runs every test suite: the native debug build
# (unit, end-to-end against SQLite and PostgreSQL, the sqlgate command), the
# same suites under sanitizers, a short run of each fuzz target, the 32-bit
# Windows build under Wine, and the two packages unpacked, installed and run.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh
# Exports the variables through which the tests reach the servers.
eval "$(scripts/testdb/start-postgres.sh)"
eval "$(scripts/testdb/start-mariadb.sh)"

cmake --preset debug
cmake --build --preset debug -j "$(nproc)"
ctest --preset debug -j "$(nproc)"

scripts/test-sanitize.sh
scripts/fuzz.sh "${SQLGATE_FUZZ_SECONDS:-10}"
if [[ -x scripts/test-windows.sh ]]; then
    scripts/test-windows.sh
fi
scripts/test-package.sh
