#!/usr/bin/env bash
# Builds the 32-bit Windows modules and test programs with mingw-w64 (i686)
# and runs the test suites under Wine. Installs what is missing (as root,
# headless) and keeps the Wine prefix under the build folder.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build="$root/build/windows"

as_root() {
    if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

missing=()
for package in g++-mingw-w64-i686-posix binutils-mingw-w64-i686 wine wine32:i386; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "ok installed" ||
        missing+=("$package")
done
if [ ${#missing[@]} -gt 0 ]; then
    if ! dpkg --print-foreign-architectures | grep -qx i386; then
        as_root dpkg --add-architecture i386
    fi
    as_root apt-get update -q
    DEBIAN_FRONTEND=noninteractive as_root apt-get install -y -q --no-install-recommends \
        "${missing[@]}"
    # The ODBC pieces Wine's odbc32 reaches, where the archive has them.
    for package in libodbc2:i386 unixodbc:i386 libsqliteodbc:i386; do
        DEBIAN_FRONTEND=noninteractive as_root apt-get install -y -q --no-install-recommends \
            "$package" || echo "test-windows: $package not available, skipped" >&2
    done
fi

export WINEPREFIX="$build/wine"
export WINEDEBUG=-all
export WINEARCH=win32
if [ ! -f "$WINEPREFIX/system.reg" ]; then
    mkdir -p "$build"
    wineboot -i
    wineserver -w
fi

cd "$root"
cmake --preset windows
cmake --build --preset windows -j "$(nproc)"
# Wine has crashed test programs at random when eight start at once; four
# run cleanly.
ctest --preset windows -j 4
