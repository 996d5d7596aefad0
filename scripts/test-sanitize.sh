#!/usr/bin/env bash
# Builds the sanitizer configuration (build/sanitize) and runs the unit
# suites and the SQLite end-to-end suites under AddressSanitizer,
# LeakSanitizer and UndefinedBehaviorSanitizer. The suites named after
# PostgreSQL or MariaDB are left out: they test the same driver code, only
# slower.
#
# The ODBC stack under the data-access library (driver manager, SQLite
# driver and the conversion modules they load and unload for every
# connection) keeps some allocations of each connection, in modules no
# longer mapped when the leaks are reported, so no suppression can name
# them. The suites that reach ODBC therefore run without leak detection:
# every test of a program labelled odbc (those that run the command or the
# whole driver against a data source), and the suites named below in
# programs that mix both kinds. There the driver's and the data-access
# library's own memory is checked by their live-handle and live-object
# counts.
set -euo pipefail
cd "$(dirname "$0")/.."

odbc_suites='SqliteTest'
servers='Postgres|MariaDB|Mariadb'

cmake --preset sanitize
cmake --build --preset sanitize -j "$(nproc)"
ctest --preset sanitize -j "$(nproc)" -LE odbc -E "$odbc_suites|$servers"
ASAN_OPTIONS=detect_leaks=0 ctest --preset sanitize -j "$(nproc)" -L odbc -E "$servers"
ASAN_OPTIONS=detect_leaks=0 ctest --preset sanitize -j "$(nproc)" -LE odbc -R "$odbc_suites" -E "$servers"
