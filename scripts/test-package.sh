#!/usr/bin/env bash
# Tests the packages as a user meets them (scripts/package.sh builds them):
# the Windows zip unpacked into an empty folder, the stripped driver's
# imports read, and its tools\sqlgate.exe run under Wine from there; the
# Debian package installed on this machine, its sqlgate command run, and
# the package removed again.
set -euo pipefail
# shellcheck source=install-missing.sh
source "$(dirname "${BASH_SOURCE[0]}")/install-missing.sh"

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"
# lintian judges the Debian package.
scripts/setup.sh lintian man-db
scripts/package.sh >/dev/null
version=$(sed -n 's/^project(sqlgate VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
packages=$root/build/packages

fail() {
    echo "test-package: $*" >&2
    exit 1
}

# The demo data source's names, one a line, as sqlite3 reads them.
demo_names() {
    sqlite3 "$1/demo.db" "SELECT name FROM staff"
}

# Fails unless the --version output given holds the project version for the
# command, the driver and the data-access library, read from the modules.
check_versions() {
    local output=$1 where=$2
    for line in "sqlgate $version" "driver $version (" "data-access library $version ("; do
        grep -qF -- "$line" <<<"$output" || fail "$where --version printed: $output"
    done
}

unpacked=$(mktemp -d)
installed=false
clean_up() {
    rm -rf "$unpacked"
    if $installed; then apt_get remove -y -qq sqlgate >/dev/null; fi
}
trap clean_up EXIT

# The zip: what a host installation needs, and nothing the driver cannot
# load on a plain Windows.
test_zip() {
    (cd "$unpacked" && cmake -E tar xf "$packages/sqlgate-$version-win32.zip")
    local folder="$unpacked/sqlgate-$version-win32"
    for file in sqlgate.dll rowlink.dll WINDOWS.md sqlgate.txt tools/sqlgate.exe tools/nfolio.dll; do
        [ -f "$folder/$file" ] || fail "the zip holds no $file"
    done
    for section in EXAMPLES "EXIT STATUS" ENVIRONMENT "DATA SOURCES"; do
        grep -q "^$section"$'\r'"\$" "$folder/sqlgate.txt" ||
            fail "the zip's sqlgate.txt has no $section"
    done

    local imports
    imports=$(i686-w64-mingw32-objdump -p "$folder/sqlgate.dll" |
              awk '/DLL Name:/ { print toupper($3) }' | sort | tr '\n' ' ')
    [ "$imports" = "KERNEL32.DLL MSVCRT.DLL NFOLIO.DLL USER32.DLL " ] ||
        fail "sqlgate.dll imports $imports"
    if i686-w64-mingw32-objdump -h "$folder/sqlgate.dll" | grep -q '\.debug'; then
        fail "sqlgate.dll is not stripped"
    fi

    local demo="$root/build/windows-release/demo" output
    output=$(cd "$folder" &&
             SQLGATE_ODBC_FOLDER="$demo" ODBCSYSINI="$demo" ODBCINI="$demo/odbc.ini" \
             SQLGATE_PLATFORM_CHARSET= \
             "$root/cmake/wine-run.sh" "$root/build/windows/wine" \
             tools/sqlgate.exe column demo staff name --no-interactive | tr -d '\r')
    [ "$output" = "$(demo_names "$demo")" ] || fail "tools\\sqlgate.exe printed: $output"
    output=$(cd "$folder" && "$root/cmake/wine-run.sh" "$root/build/windows/wine" \
             tools/sqlgate.exe --version | tr -d '\r')
    check_versions "$output" "tools\\sqlgate.exe"
    echo "test-package: the zip unpacked and ran"
}

# The Debian package: installed with its dependencies, run from the path.
test_deb() {
    local deb
    deb=$(ls "$packages"/sqlgate_"$version"_*.deb)
    apt_get install -y -qq --no-install-recommends "$deb" >/dev/null
    installed=true
    dpkg -L sqlgate | grep -qx /usr/share/man/man1/sqlgate.1.gz || fail "no man page installed"
    local page
    page=$(MANWIDTH=80 man -P cat sqlgate 2>/dev/null) || fail "man sqlgate shows no page"
    for section in EXAMPLES "EXIT STATUS" ENVIRONMENT FILES "DATA SOURCES" "SEE ALSO"; do
        grep -qx "$section" <<<"$page" || fail "man sqlgate shows no $section"
    done
    for subcommand in column lookup command batch sources; do
        grep -qx "   $subcommand" <<<"$page" || fail "man sqlgate does not describe $subcommand"
    done
    for file in README.md copyright changelog.gz; do
        [ -f "/usr/share/doc/sqlgate/$file" ] || fail "no /usr/share/doc/sqlgate/$file installed"
    done

    local demo="$root/build/release/demo" output
    output=$(cd / && ODBCSYSINI="$demo" ODBCINI="$demo/odbc.ini" \
             /usr/bin/sqlgate column demo staff name --no-interactive)
    [ "$output" = "$(demo_names "$demo")" ] || fail "the installed sqlgate printed: $output"
    check_versions "$(cd / && /usr/bin/sqlgate --version)" "the installed sqlgate"
    output=$(cd / && ODBCSYSINI="$demo" ODBCINI="$demo/odbc.ini" /usr/bin/sqlgate sources)
    grep -q "^demo " <<<"$output" || fail "the installed sqlgate sources printed: $output"
    echo "test-package: the Debian package installed and ran"
}

# lintian on the Debian package: no error; its warnings are printed.
test_lintian() {
    local deb report
    deb=$(ls "$packages"/sqlgate_"$version"_*.deb)
    report=$(lintian --tag-display-limit 0 "$deb" 2>&1 | grep -v 'root privileges') || true
    if grep -q '^E: ' <<<"$report"; then
        fail "lintian reports errors:"$'\n'"$report"
    fi
    echo "test-package: lintian reports no error${report:+; it says:}"
    [ -z "$report" ] || echo "$report"
}

test_zip
test_lintian
test_deb
