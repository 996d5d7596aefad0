#!/usr/bin/env bash
# Builds the two packages a user installs into build/packages/: the Windows
# zip sqlgate-<version>-win32.zip (preset windows-release: optimised,
# stripped, mingw runtime linked in) and the Debian package
# sqlgate_<version>_<arch>.deb (preset release). Installs what is missing.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh
scripts/setup-windows.sh
packages=$PWD/build/packages
mkdir -p "$packages"
for preset in release windows-release; do
    cmake --preset "$preset" >/dev/null
    # What the package holds, and the demo data source the package tests use.
    cmake --build --preset "$preset" -j "$(nproc)" --target package_contents demo_database \
        >/dev/null
    (cd "build/$preset" && cpack -B "$packages" >/dev/null)
done
rm -rf "$packages/_CPack_Packages"
ls "$packages"/*.zip "$packages"/*.deb
