#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, and those
# named as arguments, when any is missing. Safe to run again; needs root (or
# sudo) only when it installs.
set -euo pipefail
# shellcheck source=install-missing.sh
source "$(dirname "${BASH_SOURCE[0]}")/install-missing.sh"

packages=(
    cmake g++ make pkg-config clang-format
    libgtest-dev libgmock-dev googletest libbenchmark-dev
    unixodbc-dev odbcinst libsqliteodbc sqlite3
    postgresql odbc-postgresql
    mariadb-server odbc-mariadb
    libcli11-dev nlohmann-json3-dev
    dpkg-dev file
    locales
    clang libclang-rt-dev
    "$@"
)

install_missing "${packages[@]}"

# A comma-decimal locale, so the tests can show that no literal depends on
# the process locale.
if ! locale -a 2>/dev/null | grep -qi '^de_DE\.utf-\?8$'; then
    as_root sed -i 's/^# *de_DE.UTF-8 UTF-8/de_DE.UTF-8 UTF-8/' /etc/locale.gen
    as_root locale-gen >/dev/null
fi
