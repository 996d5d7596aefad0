# Sourced by the scripts that run the server suites.

testdb=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
started_servers=()

# Stops the test servers start_test_servers started; those it found running
# stay up for whoever started them.
stop_started_servers() {
    local server
    for server in "${started_servers[@]}"; do
        "$testdb/start-$server.sh" --stop || true
    done
    started_servers=()
}

# Starts the PostgreSQL and MariaDB test servers on the ports in
# SQLGATE_PG_PORT and SQLGATE_MARIADB_PORT, or reuses the ones running
# there, and exports the variables through which the tests reach them. The
# servers it started stop when the calling script ends, however it ends.
# With "required" a server that does not start stops the script: a bare
# eval of a failed start would leave the variables unset and the server
# suites skipped. With "optional" it says so and goes on.
start_test_servers() {
    local need=$1 server exports started
    local -A prefix=([postgres]=PG [mariadb]=MARIADB)
    trap stop_started_servers EXIT
    trap 'exit 130' INT
    trap 'exit 143' TERM
    for server in postgres mariadb; do
        if ! exports=$("$testdb/start-$server.sh"); then
            [[ $need == optional ]] || exit 1
            echo "${0##*/}: no $server test server: its suites will not run" >&2
            continue
        fi
        eval "$exports"
        started=SQLGATE_${prefix[$server]}_STARTED
        if [[ ${!started} == 1 ]]; then
            started_servers+=("$server")
        fi
    done
}
