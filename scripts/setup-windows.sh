#!/usr/bin/env bash
# Installs what the 32-bit Windows build and its runs under Wine need, when
# any is missing (as root, headless), with the 32-bit MariaDB ODBC driver
# unpacked under build/PRESET/i386-odbc, and makes the Wine prefix under
# build/PRESET/wine, for the Windows preset named (default: windows). Safe
# to run again.
#
# Usage: scripts/setup-windows.sh [preset]
set -euo pipefail
# shellcheck source=install-missing.sh
source "$(dirname "${BASH_SOURCE[0]}")/install-missing.sh"

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build="$root/build/${1:-windows}"

# The cross compiler, Wine, the host's 32-bit unixODBC and the SQLite,
# PostgreSQL and MariaDB drivers that Wine's odbc32 hands ODBC calls to
# (with the configuration library through which the drivers read their data
# sources), and Xvfb.
packages=(g++-mingw-w64-i686-posix binutils-mingw-w64-i686 wine wine32:i386
          libodbc2:i386 libodbcinst2:i386 libsqliteodbc:i386 odbc-postgresql:i386
          libmariadb3:i386 xvfb xauth groff-base)
install_missing "${packages[@]}"

# Debian's 32-bit MariaDB driver cannot be installed beside the native one
# that the native suites use (the package is not multi-arch): its library is
# unpacked from the package into the build folder instead, where the Windows
# build's configuration finds it. It needs only libraries installed above.
mariadb_driver_dir="$build/i386-odbc"
if [ ! -f "$mariadb_driver_dir/usr/lib/i386-linux-gnu/odbc/libmaodbc.so" ]; then
    download=$(mktemp -d)
    (cd "$download" && apt-get download -q odbc-mariadb:i386)
    mkdir -p "$mariadb_driver_dir"
    dpkg-deb -x "$download"/odbc-mariadb_*_i386.deb "$mariadb_driver_dir"
    rm -rf "$download"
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
# A program that crashes must end, not wait on the display for someone to
# close Wine's crash dialog: the debugger then writes its backtrace and
# exits, and the test fails (or runs once more) at once.
if ! grep -q '^"ShowCrashDialog"=dword:00000000' "$WINEPREFIX/user.reg"; then
    wine reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f >/dev/null
    wineserver -w
fi
