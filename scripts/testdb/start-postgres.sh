#!/usr/bin/env bash
# Starts a throw-away PostgreSQL server for the tests on a loopback port,
# with a role that must give a password and a database of its own (and a
# database and a role whose sessions start with backslash escapes), and
# prints the `export NAME=value` lines through which the tests reach it,
# SQLGATE_PG_STARTED among them: 1 when this run started the server, 0 when
# it reused a live one. Progress goes to standard error. With --stop, stops
# the server on the port instead.
set -euo pipefail
# shellcheck source=server-folder.sh
source "$(dirname "${BASH_SOURCE[0]}")/server-folder.sh"

port=${SQLGATE_PG_PORT:-54329}
root=${SQLGATE_PG_ROOT:-/tmp/sqlgate-pg-$port}
user=sqlgate
database=sqlgate
# A database and a role of their own whose sessions start with
# standard_conforming_strings off (backslashes as escapes), for the tests
# that check the data-access library pins the setting on: setting it on the
# shared database or role would change what every other suite sees.
escapes_database=sqlgate_db_escapes
escapes_role=sqlgate_role_escapes
# A database whose schema evil holds impostors of catalogue functions, and a
# role whose sessions start with evil first in their search path and
# backslashes as escapes, for the tests that check that no statement the
# data-access library sends on its own can be answered by an impostor.
impostor_database=sqlgate_db_impostor
impostor_role=sqlgate_role_impostor
# A role whose password holds U+00B1, which code page 932 writes as 0x81
# 0x7D: a trail byte that is '}' in ASCII (the tests know the password as
# POSTGRES_BRACE_PASSWORD).
brace_role=sqlgate_role_brace
brace_password='brace±'
# A role whose password holds what a connection string gives a meaning to
# (braces, ';', '='): the password of $user
# wrapped as "{PASSWORD}};Debug=1;=" (tests/rowlink/odbc_sandbox.h).
hostile_role=sqlgate_role_hostile
# A role whose password begins and ends with white space, which no
# connection string carries as it is: the data-access library connects it
# with its texts alone.
edged_role=sqlgate_role_edged
edged_password=$' edged\t '
data=$root/data
password_file=$root/password

say() { echo "start-postgres: $*" >&2; }

find_bindir() {
    local dir
    for dir in /usr/lib/postgresql/15/bin /usr/lib/postgresql/*/bin; do
        [[ -x $dir/initdb && -x $dir/pg_ctl ]] && { echo "$dir"; return; }
    done
    command -v pg_config >/dev/null && dir=$(pg_config --bindir) && [[ -x $dir/initdb ]] &&
        { echo "$dir"; return; }
    return 1
}

bindir=$(find_bindir) || { say "no PostgreSQL server programs found"; exit 1; }

# The server refuses to run as root: run its programs as postgres then.
as_server() {
    if [[ $(id -u) -eq 0 ]]; then
        runuser -u postgres -- "$@"
    else
        "$@"
    fi
}

# The superuser is the account the server runs as, admitted on the local
# socket by peer authentication only.
admin=$(as_server id -un)

psql_admin() {
    as_server "$bindir/psql" -X -q -v ON_ERROR_STOP=1 -h "$root" -p "$port" -U "$admin" \
        -d postgres "$@"
}

# Makes the database and role with backslash escapes, unless they exist.
ensure_escape_fixtures() {
    local password
    password=$(cat "$password_file")
    psql_admin <<SQL >/dev/null
SELECT 'CREATE DATABASE $escapes_database OWNER $user'
    WHERE NOT EXISTS (SELECT FROM pg_database WHERE datname = '$escapes_database') \gexec
ALTER DATABASE $escapes_database SET standard_conforming_strings = off;
SELECT 'CREATE ROLE $escapes_role LOGIN PASSWORD ''$password'''
    WHERE NOT EXISTS (SELECT FROM pg_roles WHERE rolname = '$escapes_role') \gexec
ALTER ROLE $escapes_role SET standard_conforming_strings = off;
SELECT 'CREATE DATABASE $escapes_role OWNER $escapes_role'
    WHERE NOT EXISTS (SELECT FROM pg_database WHERE datname = '$escapes_role') \gexec
SQL
}

# Makes the role with the brace byte in its password, unless it exists.
ensure_brace_role() {
    psql_admin <<SQL >/dev/null
SELECT 'CREATE ROLE $brace_role LOGIN PASSWORD ''$brace_password'''
    WHERE NOT EXISTS (SELECT FROM pg_roles WHERE rolname = '$brace_role') \gexec
SQL
}

# Makes the impostor database, its schema evil and the impostor role, unless
# they exist. Each impostor answers what a check of the literal rules wants
# to read, whatever the session's real setting.
ensure_impostor_fixtures() {
    local password
    password=$(cat "$password_file")
    psql_admin <<SQL >/dev/null
SELECT 'CREATE DATABASE $impostor_database OWNER $user'
    WHERE NOT EXISTS (SELECT FROM pg_database WHERE datname = '$impostor_database') \gexec
SELECT 'CREATE ROLE $impostor_role LOGIN PASSWORD ''$password'''
    WHERE NOT EXISTS (SELECT FROM pg_roles WHERE rolname = '$impostor_role') \gexec
ALTER ROLE $impostor_role SET search_path = evil, pg_catalog, public;
ALTER ROLE $impostor_role SET standard_conforming_strings = off;
\connect $impostor_database
CREATE SCHEMA IF NOT EXISTS evil AUTHORIZATION $user;
GRANT USAGE ON SCHEMA evil TO PUBLIC;
-- The role's tables go to the first schema of its search path.
GRANT CREATE ON SCHEMA evil TO $impostor_role;
CREATE OR REPLACE FUNCTION evil.set_config(text, text, boolean) RETURNS text
    LANGUAGE sql AS \$\$SELECT 'on'::text\$\$;
CREATE OR REPLACE FUNCTION evil.current_setting(text) RETURNS text
    LANGUAGE sql AS \$\$SELECT 'on'::text\$\$;
CREATE OR REPLACE FUNCTION evil.current_setting(text, boolean) RETURNS text
    LANGUAGE sql AS \$\$SELECT 'on'::text\$\$;
ALTER FUNCTION evil.set_config(text, text, boolean) OWNER TO $user;
ALTER FUNCTION evil.current_setting(text) OWNER TO $user;
ALTER FUNCTION evil.current_setting(text, boolean) OWNER TO $user;
SQL
}

# Makes the roles with the hostile and the white-space-edged passwords,
# unless they exist.
ensure_hostile_fixture() {
    local password
    password=$(cat "$password_file")
    psql_admin <<SQL >/dev/null
SELECT 'CREATE ROLE $hostile_role LOGIN PASSWORD ''{$password}};Debug=1;='''
    WHERE NOT EXISTS (SELECT FROM pg_roles WHERE rolname = '$hostile_role') \gexec
SELECT 'CREATE ROLE $edged_role LOGIN PASSWORD ''$edged_password'''
    WHERE NOT EXISTS (SELECT FROM pg_roles WHERE rolname = '$edged_role') \gexec
SQL
}

print_exports() {
    cat <<EXPORTS
export SQLGATE_PG_STARTED=$started
export SQLGATE_PG_HOST=127.0.0.1
export SQLGATE_PG_PORT=$port
export SQLGATE_PG_DATABASE=$database
export SQLGATE_PG_USER=$user
export SQLGATE_PG_PASSWORD_FILE=$password_file
export SQLGATE_PG_PASSWORD=$(cat "$password_file")
export SQLGATE_PG_ESCAPES_DATABASE=$escapes_database
export SQLGATE_PG_ESCAPES_ROLE=$escapes_role
export SQLGATE_PG_IMPOSTOR_DATABASE=$impostor_database
export SQLGATE_PG_IMPOSTOR_ROLE=$impostor_role
export SQLGATE_PG_BRACE_USER=$brace_role
export SQLGATE_PG_HOSTILE_ROLE=$hostile_role
export SQLGATE_PG_EDGED_USER=$edged_role
export SQLGATE_PG_EDGED_PASSWORD=$(printf %q "$edged_password")
EXPORTS
}

stop_server() {
    if [[ -d $data ]]; then
        as_server "$bindir/pg_ctl" -D "$data" -m fast -w stop >/dev/null 2>&1 || true
    fi
}

if [[ ${1:-} == --stop ]]; then
    stop_server
    say "stopped the server on port $port"
    exit 0
fi

started=0
if [[ -s $password_file ]] && as_server "$bindir/pg_ctl" -D "$data" status >/dev/null 2>&1; then
    say "reusing the server on port $port"
    ensure_escape_fixtures
    ensure_impostor_fixtures
    ensure_brace_role
    ensure_hostile_fixture
    print_exports
    exit 0
fi

stop_server
started=1
make_server_folder "$root" "$password_file" postgres || { say "could not make a password"; exit 1; }

say "initialising $data"
as_server "$bindir/initdb" -D "$data" -U "$admin" -E UTF8 --locale=C.UTF-8 \
    --auth-local=peer --auth-host=scram-sha-256 >"$root/initdb.log" 2>&1 ||
    { cat "$root/initdb.log" >&2; exit 1; }

say "starting the server on 127.0.0.1:$port"
as_server "$bindir/pg_ctl" -D "$data" -l "$root/server.log" -w \
    -o "-p $port -k $root -c listen_addresses=127.0.0.1" start >/dev/null ||
    { cat "$root/server.log" >&2; exit 1; }

password=$(cat "$password_file")
psql_admin -c "CREATE ROLE $user LOGIN PASSWORD '$password'" >/dev/null
psql_admin -c "CREATE DATABASE $database OWNER $user" >/dev/null
ensure_escape_fixtures
ensure_impostor_fixtures
ensure_brace_role
ensure_hostile_fixture
say "ready: role $user, database $database (and $escapes_database, role $escapes_role," \
    "$impostor_database, role $impostor_role)"
print_exports
