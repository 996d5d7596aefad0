# Sourced by the test-server start scripts.

# Makes a fresh folder at root for a test server that runs as owner (when
# the script runs as root), with a random password in password_file that
# the tests can read. Files made afterwards are private to their owner.
make_server_folder() {
    local root=$1 password_file=$2 owner=$3
    rm -rf "$root"
    mkdir -p "$root"
    umask 077
    LC_ALL=C tr -dc 'A-Za-z0-9' </dev/urandom | head -c 24 >"$password_file" || true
    [[ -s $password_file ]] || return 1
    if [[ $(id -u) -eq 0 ]]; then
        chown "$owner" "$root"
        chmod 0755 "$root"
        chmod 0644 "$password_file"
    fi
}
