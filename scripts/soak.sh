#!/usr/bin/env bash
# Builds the release configuration and runs the soak: 100000 requests (or
# the number given) in one process against SQLite, sampling the live host
# handles and the resident memory every 10000. Fails when either grows.
#
# Usage: scripts/soak.sh [requests] [interval]
set -euo pipefail
cd "$(dirname "$0")/.."

cmake --preset release
cmake --build --preset release --target sqlgate_soak -j "$(nproc)"
build/release/bin/sqlgate_soak "${1:-100000}" "${2:-10000}"
