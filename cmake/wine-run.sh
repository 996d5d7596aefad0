#!/bin/sh
# Runs a Windows program of the build under Wine: wine-run.sh PREFIX PROGRAM
# [ARGS...], with the build's own Wine prefix, no Wine diagnostics, and the
# platform character set the unit suites expect (UTF-8, as on Linux) unless
# the caller sets one.
prefix=$1
shift
export WINEPREFIX="${WINEPREFIX:-$prefix}"
export WINEDEBUG="${WINEDEBUG:--all}"
export SQLGATE_PLATFORM_CHARSET="${SQLGATE_PLATFORM_CHARSET-UTF-8}"
exec "${SQLGATE_WINE:-wine}" "$@"
