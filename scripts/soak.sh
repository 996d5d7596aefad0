#!/usr/bin/env bash
# Builds the release configuration and runs the soak: 100000 requests (or
# the number given) in one process, sampling the live host handles and the
# resident memory every 10000, on SQLite and on PostgreSQL and MariaDB when
# their start scripts' variables are exported, each with connection reuse
# off and on. Fails when any run lets either grow. The runs on one server go
# one after the other (they share its tables); the data sources run side by
# side. Each run's table lands in build/release/soak/.
#
# Usage: scripts/soak.sh [requests] [interval]
set -euo pipefail
cd "$(dirname "$0")/.."

requests=${1:-100000}
interval=${2:-10000}
cmake --preset release >/dev/null
cmake --build --preset release --target sqlgate_soak -j "$(nproc)" >/dev/null
results=build/release/soak
mkdir -p "$results"

sources=(sqlite)
[[ -n ${SQLGATE_PG_PORT:-} ]] && sources+=(postgres)
[[ -n ${SQLGATE_MARIADB_PORT:-} ]] && sources+=(mariadb)

# Both runs of one data source, reuse on first; the exit status of the last
# failing one.
soak_source() {
    local source=$1 status=0
    for reuse in on off; do
        local keep=()
        [[ $reuse == on ]] && keep=(--keep 60)
        build/release/bin/sqlgate_soak --source "$source" "${keep[@]}" "$requests" "$interval" \
            >"$results/$source-$reuse.txt" 2>&1 || status=$?
    done
    return $status
}

pids=()
for source in "${sources[@]}"; do
    soak_source "$source" &
    pids+=($!)
done
status=0
for pid in "${pids[@]}"; do
    wait "$pid" || status=1
done
for source in "${sources[@]}"; do
    for reuse in on off; do
        echo "== $source, reuse $reuse"
        tail -n 3 "$results/$source-$reuse.txt"
    done
done
exit $status
