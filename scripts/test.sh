#!/usr/bin/env bash
# Sets up a fresh machine, builds the debug configuration and runs every
# test suite.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh
if [[ -x scripts/testdb/start-postgres.sh ]]; then
    # Exports the variables through which the tests reach the server.
    eval "$(scripts/testdb/start-postgres.sh)"
fi

cmake --preset debug
cmake --build --preset debug -j "$(nproc)"
ctest --preset debug -j "$(nproc)"
