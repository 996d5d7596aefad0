#!/usr/bin/env bash
# Builds the 32-bit Windows modules and test programs with mingw-w64 (i686)
# and runs the test suites under Wine, on an Xvfb display so that the login
# dialog shows for real (its screenshot lands in build/windows/artifacts/).
# Installs what is missing (as root, headless) and keeps the Wine prefix
# under the build folder.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build="$root/build/windows"

as_root() {
    if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

# The cross compiler, Wine, the host's 32-bit unixODBC and SQLite driver
# that Wine's odbc32 hands ODBC calls to (with the configuration library
# through which the driver reads its data sources), and Xvfb.
packages=(g++-mingw-w64-i686-posix binutils-mingw-w64-i686 wine wine32:i386
          libodbc2:i386 libodbcinst2:i386 libsqliteodbc:i386 xvfb xauth)
missing=()
for package in "${packages[@]}"; do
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
fi

export WINEPREFIX="$build/wine"
export WINEDEBUG=-all
export WINEARCH=win32
if [ ! -f "$WINEPREFIX/system.reg" ]; then
    mkdir -p "$build"
    wineboot -i
    wineserver -w
fi
# Without a window manager on the display, Wine draws the windows' frames
# itself and does not wait for a manager to map or withdraw them.
if ! grep -q '^"Managed"="N"' "$WINEPREFIX/user.reg"; then
    for setting in Decorated Managed; do
        wine reg add 'HKCU\Software\Wine\X11 Driver' /v "$setting" /d N /f >/dev/null
    done
    wineserver -w
fi

cd "$root"
cmake --preset windows
cmake --build --preset windows -j "$(nproc)"
# Wine has crashed test programs at random when eight start at once; four
# run cleanly.
jobs=$(($(nproc) < 4 ? $(nproc) : 4))
xvfb-run --auto-servernum --server-args="-screen 0 1024x768x24" \
    ctest --preset windows -j "$jobs"
