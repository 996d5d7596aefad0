#!/usr/bin/env bash
# Starts a throw-away MariaDB server for the tests on a loopback port, with
# a user that must give a password and a database of its own, and prints the
# `export NAME=value` lines through which the tests reach it,
# SQLGATE_MARIADB_STARTED among them: 1 when this run started the server, 0
# when it reused a live one. Progress goes to standard error. With --stop,
# stops the server on the port instead.
set -euo pipefail
# shellcheck source=server-folder.sh
source "$(dirname "${BASH_SOURCE[0]}")/server-folder.sh"

port=${SQLGATE_MARIADB_PORT:-33069}
root=${SQLGATE_MARIADB_ROOT:-/tmp/sqlgate-mariadb-$port}
user=sqlgate
database=sqlgate
data=$root/data
socket=$root/server.sock
pid_file=$root/server.pid
password_file=$root/password
# A user whose password begins and ends with white space, for the tests
# that check that such a password reaches the server as it is.
edged_user=sqlgate_edged
edged_password=$' edged\t '
# A user whose password holds what a connection string gives a meaning to
# (braces, ';', '='): the password of $user wrapped as
# "{PASSWORD}};Debug=1;=" (tests/rowlink/odbc_sandbox.h).
hostile_user=sqlgate_hostile

say() { echo "start-mariadb: $*" >&2; }

for program in mariadb-install-db mariadbd mariadb mariadb-admin; do
    command -v "$program" >/dev/null || [[ -x /usr/sbin/$program ]] ||
        { say "no $program found (install mariadb-server)"; exit 1; }
done
server=$(command -v mariadbd || echo /usr/sbin/mariadbd)

# The server refuses to run as root: it runs as mysql then. The account
# running this script is the server's administrator, admitted on the local
# socket by its system identity only.
admin=$(id -un)
server_user=()
[[ $(id -u) -eq 0 ]] && server_user=(--user=mysql)

answers() {
    mariadb-admin --no-defaults --protocol=socket --socket="$socket" -u "$admin" \
        --connect-timeout=2 ping >/dev/null 2>&1
}

print_exports() {
    cat <<EXPORTS
export SQLGATE_MARIADB_STARTED=$started
export SQLGATE_MARIADB_HOST=127.0.0.1
export SQLGATE_MARIADB_PORT=$port
export SQLGATE_MARIADB_DATABASE=$database
export SQLGATE_MARIADB_USER=$user
export SQLGATE_MARIADB_PASSWORD_FILE=$password_file
export SQLGATE_MARIADB_EDGED_USER=$edged_user
export SQLGATE_MARIADB_EDGED_PASSWORD=$(printf %q "$edged_password")
export SQLGATE_MARIADB_HOSTILE_ROLE=$hostile_user
EXPORTS
}

# Makes the users with the white-space-edged and the hostile passwords,
# unless they exist.
ensure_edged_user() {
    mariadb --no-defaults --protocol=socket --socket="$socket" -u "$admin" <<SQL
CREATE USER IF NOT EXISTS '$edged_user'@'127.0.0.1' IDENTIFIED BY '$edged_password';
GRANT SELECT ON $database.* TO '$edged_user'@'127.0.0.1';
CREATE USER IF NOT EXISTS '$hostile_user'@'127.0.0.1'
    IDENTIFIED BY '{$(cat "$password_file")}};Debug=1;=';
GRANT SELECT ON $database.* TO '$hostile_user'@'127.0.0.1';
SQL
}

stop_server() {
    [[ -s $pid_file ]] || return 0
    local pid
    pid=$(cat "$pid_file")
    kill "$pid" 2>/dev/null || return 0
    for _ in $(seq 100); do
        kill -0 "$pid" 2>/dev/null || return 0
        sleep 0.1
    done
    say "the old server (pid $pid) did not stop"
    exit 1
}

if [[ ${1:-} == --stop ]]; then
    stop_server
    say "stopped the server on port $port"
    exit 0
fi

started=0
if [[ -s $password_file ]] && answers; then
    say "reusing the server on port $port"
    ensure_edged_user
    print_exports
    exit 0
fi

stop_server
started=1
make_server_folder "$root" "$password_file" mysql || { say "could not make a password"; exit 1; }

say "initialising $data"
mariadb-install-db --no-defaults --datadir="$data" "${server_user[@]}" \
    --auth-root-authentication-method=socket --auth-root-socket-user="$admin" \
    --skip-test-db --skip-name-resolve >"$root/install.log" 2>&1 ||
    { cat "$root/install.log" >&2; exit 1; }

say "starting the server on 127.0.0.1:$port"
# Detached, with no descriptor of ours: the caller reads this script's
# output to its end.
setsid "$server" --no-defaults "${server_user[@]}" --datadir="$data" --port="$port" \
    --bind-address=127.0.0.1 --socket="$socket" --pid-file="$pid_file" \
    --log-error="$root/server.log" --skip-name-resolve --character-set-server=utf8mb4 \
    </dev/null >/dev/null 2>&1 &
server_pid=$!

for _ in $(seq 300); do
    answers && break
    kill -0 "$server_pid" 2>/dev/null || { cat "$root/server.log" >&2; exit 1; }
    sleep 0.1
done
answers || { say "the server did not answer within 30 seconds"; cat "$root/server.log" >&2; exit 1; }

password=$(cat "$password_file")
mariadb --no-defaults --protocol=socket --socket="$socket" -u "$admin" <<SQL
CREATE DATABASE $database CHARACTER SET utf8mb4;
CREATE USER '$user'@'127.0.0.1' IDENTIFIED BY '$password';
GRANT ALL PRIVILEGES ON $database.* TO '$user'@'127.0.0.1';
SQL
ensure_edged_user
say "ready: user $user, database $database"
print_exports
