#!/usr/bin/env bash
# Builds the 32-bit Windows modules and test programs with mingw-w64 (i686)
# and runs the test suites under Wine, on an Xvfb display so that the login
# dialog shows for real (its screenshot lands in build/windows/artifacts/).
# Installs what is missing and keeps the Wine prefix under the build folder
# (scripts/setup-windows.sh).
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
"$root/scripts/setup-windows.sh"

cd "$root"
cmake --preset windows
cmake --build --preset windows -j "$(nproc)"
# Wine has crashed test programs at random when eight start at once; four
# run cleanly.
jobs=$(($(nproc) < 4 ? $(nproc) : 4))
xvfb-run --auto-servernum --server-args="-screen 0 1024x768x24" \
    ctest --preset windows -j "$jobs"
