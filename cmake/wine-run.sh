#!/bin/sh
# Runs a Windows program of the build under Wine: wine-run.sh PREFIX PROGRAM
# [ARGS...], with the build's own Wine prefix and no Wine diagnostics; the
# platform character set is the caller's (SQLGATE_PLATFORM_CHARSET, else
# Windows' ANSI code page). Wine's odbc32 hands ODBC calls to the host's unixODBC,
# which reads this process's environment: each run gets a fresh folder for
# its ODBC configuration (SQLGATE_ODBC_FOLDER), removed when it ends.
prefix=$1
shift
export WINEPREFIX="${WINEPREFIX:-$prefix}"
export WINEDEBUG="${WINEDEBUG:--all}"
if [ -z "${SQLGATE_ODBC_FOLDER:-}" ]; then
    SQLGATE_ODBC_FOLDER=$(mktemp -d "${TMPDIR:-/tmp}/sqlgate-wine-odbc-XXXXXX") || exit 1
    export SQLGATE_ODBC_FOLDER ODBCSYSINI="$SQLGATE_ODBC_FOLDER"
    export ODBCINI="$SQLGATE_ODBC_FOLDER/odbc.ini"
    trap 'rm -rf "$SQLGATE_ODBC_FOLDER"' EXIT
    trap 'exit 129' HUP
    trap 'exit 130' INT
    trap 'exit 143' TERM
    "${SQLGATE_WINE:-wine}" "$@"
    exit $?
fi
exec "${SQLGATE_WINE:-wine}" "$@"
