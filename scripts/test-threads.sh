#!/usr/bin/env bash
# Builds the driver, its libraries and the thread suites under
# ThreadSanitizer (build/threads) and runs them: the stress of eight threads
# making requests at once on SQLite and PostgreSQL, with connection reuse
# off and on, the idle-connection closer beside the requests and racing
# the detach message, the shared ODBC environment taken and given back from
# several threads, and translations from several threads while the
# platform character set is read and changed. Any report of the sanitizer
# fails the run. Only the
# programs these suites need are built, so the run stays short.
set -euo pipefail
cd "$(dirname "$0")/.."

# The test servers on the ports in SQLGATE_PG_PORT and SQLGATE_MARIADB_PORT:
# running ones are reused, those started here stop when the script ends.
# shellcheck source=testdb/servers.sh
source scripts/testdb/servers.sh
start_test_servers required

flags="-fsanitize=thread -fno-omit-frame-pointer"
cmake -S . -B build/threads -DCMAKE_BUILD_TYPE=Debug \
    -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" \
    -DCMAKE_EXE_LINKER_FLAGS="$flags" -DCMAKE_SHARED_LINKER_FLAGS="$flags" \
    -DCMAKE_MODULE_LINKER_FLAGS="$flags"
cmake --build build/threads -j "$(nproc)" --target thread_stress_tests rowlink_tests nfolio_tests \
    rowlink_odbc_environment_tests

export TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1"
build/threads/bin/thread_stress_tests
build/threads/bin/rowlink_tests --gtest_filter='*ReuseTest.*Time*:*ReuseTest.ParkRacingTheDetach*'
build/threads/bin/nfolio_tests --gtest_filter='TranslateTest.Threads*'
build/threads/bin/rowlink_odbc_environment_tests
