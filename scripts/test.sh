#!/usr/bin/env bash
# Sets up a fresh machine and runs every test suite: the native debug build
# (unit, end-to-end against SQLite, PostgreSQL and MariaDB, the sqlgate
# command), the same suites built optimised (the release build the demo
# makes, reused when it is there), the same suites under sanitizers, the
# thread suites under ThreadSanitizer, a short run of each fuzz target, the
# 32-bit Windows build under Wine, and the two packages unpacked, installed
# and run. The test servers it starts stop when it ends; servers it finds
# running stay up.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh
# shellcheck source=testdb/servers.sh
source scripts/testdb/servers.sh
start_test_servers required

for preset in debug release; do
    cmake --preset "$preset"
    cmake --build --preset "$preset" -j "$(nproc)"
    ctest --preset "$preset" -j "$(nproc)"
done

scripts/test-sanitize.sh
scripts/test-threads.sh
scripts/fuzz.sh "${SQLGATE_FUZZ_SECONDS:-10}"
if [[ -x scripts/test-windows.sh ]]; then
    scripts/test-windows.sh
fi
scripts/test-package.sh
