#!/usr/bin/env bash
# Builds the 32-bit Windows modules and test programs with mingw-w64 (i686),
# in the debug build and in the optimised one the zip is made from, and runs
# the test suites under Wine, on an Xvfb display so that the login
# dialog shows for real (its screenshot lands in build/windows/artifacts/),
# against SQLite and the PostgreSQL and MariaDB test servers (started here
# unless running already) through the host's 32-bit ODBC drivers. Installs
# what is missing and keeps the Wine prefix under the build folder
# (scripts/setup-windows.sh).
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
"$root/scripts/setup-windows.sh"

# The test servers, whose variables the Windows test programs read from
# their environment: servers already running on the ports in
# SQLGATE_PG_PORT and SQLGATE_MARIADB_PORT are reused (and left running),
# those started here stop when the script ends. Without the server programs
# (scripts/setup.sh installs them) the server suites skip, or fail under CI.
# shellcheck source=testdb/servers.sh
source "$root/scripts/testdb/servers.sh"
start_test_servers optional

cd "$root"
# Wine has crashed test programs at random when eight start at once; four
# run cleanly. On a loaded machine Wine's own loader has still died now and
# then as a program exited after all its tests had passed (a segmentation
# fault of the wine process): a failed test runs once more, so a failure
# that repeats still fails the run. The debug suites run twice: with Windows'
# default platform character set (the ANSI code page), and with UTF-8.
# A pass with the ANSI code page leaves out the cases whose rows are UTF-8
# bytes that they read back through rowlink as they are.
jobs=$(($(nproc) < 4 ? $(nproc) : 4))
utf8_only='RealDataTest[.]LongTextsAreCutOnAWholeCharacter'

# Runs the suites of a Windows preset with the platform character set given
# (empty: the ANSI code page).
run_suites() {
    local preset=$1 charset=$2 exclude=()
    echo "test-windows: $preset, platform character set ${charset:-of the ANSI code page}"
    [ -n "$charset" ] || exclude=(-E "$utf8_only")
    SQLGATE_PLATFORM_CHARSET=$charset xvfb-run --auto-servernum \
        --server-args="-screen 0 1024x768x24" \
        ctest --preset "$preset" -j "$jobs" --repeat until-pass:2 "${exclude[@]}"
}

cmake --preset windows
cmake --build --preset windows -j "$(nproc)"
for charset in "" UTF-8; do
    run_suites windows "$charset"
done

# The optimised build the zip is made from, with its suites run once, with
# Windows' default character set: optimised code is where undefined
# behaviour and the optimiser's warnings show.
"$root/scripts/setup-windows.sh" windows-release
cmake --preset windows-release
cmake --build --preset windows-release -j "$(nproc)"
run_suites windows-release ""
