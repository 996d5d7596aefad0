#!/usr/bin/env bash
# Sourced by the scripts that need Debian packages: as_root runs a command
# as root (through sudo unless already root), apt_get runs apt-get so, and
# install_missing installs those of the named packages that are not
# installed yet, adding the i386 architecture first when a missing one is an
# i386 package. Nothing is fetched when every package is there.

as_root() {
    if [[ $(id -u) -eq 0 ]]; then "$@"; else sudo "$@"; fi
}

# apt-get without questions, waiting up to 10 minutes for another run of the
# package tools (an automatic upgrade on a fresh machine) to let go of the
# package database.
apt_get() {
    as_root env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 "$@"
}

# Usage: install_missing PACKAGE...
install_missing() {
    local package missing=()
    for package in "$@"; do
        dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" ||
            missing+=("$package")
    done
    ((${#missing[@]})) || return 0
    if [[ " ${missing[*]}" == *:i386* ]] && ! dpkg --print-foreign-architectures | grep -qx i386; then
        as_root dpkg --add-architecture i386
    fi
    echo "Installing: ${missing[*]}"
    apt_get update -qq
    apt_get install -y -qq --no-install-recommends "${missing[@]}"
}
