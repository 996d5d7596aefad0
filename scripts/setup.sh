#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, and those
# named as arguments, when any is missing. Safe to run again; needs root (or
# sudo) only when it installs.
set -euo pipefail

packages=(
    cmake g++ make pkg-config clang-format
    libgtest-dev libgmock-dev googletest libbenchmark-dev
    unixodbc-dev odbcinst libsqliteodbc sqlite3
    postgresql odbc-postgresql
    mariadb-server odbc-mariadb
    libcli11-dev nlohmann-json3-dev
    help2man dpkg-dev file
    locales
    clang libclang-rt-dev
    "$@"
)

missing=()
for package in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" ||
        missing+=("$package")
done

if ((${#missing[@]})); then
    sudo=()
    [[ $(id -u) -eq 0 ]] || sudo=(sudo)
    echo "Installing: ${missing[*]}"
    # The install waits up to 10 minutes for another run of the package tools
    # (an automatic upgrade on a fresh machine) to let go of the database.
    "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -qq
    "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends \
        -o DPkg::Lock::Timeout=600 \
        "${missing[@]}"
fi

# A comma-decimal locale, so the tests can show that no literal depends on
# the process locale.
if ! locale -a 2>/dev/null | grep -qi '^de_DE\.utf-\?8$'; then
    sudo=()
    [[ $(id -u) -eq 0 ]] || sudo=(sudo)
    "${sudo[@]}" sed -i 's/^# *de_DE.UTF-8 UTF-8/de_DE.UTF-8 UTF-8/' /etc/locale.gen
    "${sudo[@]}" locale-gen >/dev/null
fi
