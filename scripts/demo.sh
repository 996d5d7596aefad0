#!/usr/bin/env bash
# Sets up a fresh machine, builds, and takes a short tour of the three
# database functions against the bundled demo data source.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh
echo "demo: building the release preset into build/release (minutes the first time)" >&2
cmake --preset release >/dev/null
cmake --build --preset release -j "$(nproc)" >/dev/null

demo=build/release/demo
export ODBCSYSINI=$PWD/$demo ODBCINI=$PWD/$demo/odbc.ini
sqlgate=build/release/bin/sqlgate

tour() {
    local shown=""
    for arg in "$@"; do
        [[ $arg == *" "* ]] && arg="\"$arg\""
        shown+=" $arg"
    done
    echo
    echo "\$ sqlgate$shown"
    "$sqlgate" "$@" --no-interactive || true
}

echo "The demo data source 'demo' is $demo/demo.db (built from host/demo/demo.sql)."
tour column demo staff name --ascending
tour lookup demo staff name dept sales audit
tour lookup demo staff salary id --keys number 1 4 6
tour lookup demo staff name hired t:2019-03-01 t:2021-01-04
tour column demo staff last_login --null DISCARD
tour command demo "SELECT title FROM products WHERE stock > 0 ORDER BY price"
tour command demo "SELECT rating FROM staff" --null 0 --json
tour lookup demo staff name name "Dmitri O'Neill" --show-sql
tour column demo no_such_table name
tour column demo "my table" name
echo
echo "\$ sqlgate column demo log message | tail -n 2    # 2000 rows: more than one list holds"
"$sqlgate" column demo log message --no-interactive | tail -n 2
