#!/usr/bin/env bash
# Fails when a file of the driver includes a folder above its own, or a file
# outside the driver but for the interface lists in interfaces/: the
# driver's folders are layers, and each one may include only its own folder
# and the folders below it. Usage: scripts/check-layers.sh [sqlgate folder]
set -euo pipefail

# Top to bottom; sqlgate/README.md draws the same order.
LAYERS=(api connect sql results params messages core platform resources)

root=$(realpath "${1:-$(dirname "$0")/../sqlgate}")

# The position of a folder in LAYERS, or nothing when it is not a layer.
rank() {
    local i
    for i in "${!LAYERS[@]}"; do
        if [[ ${LAYERS[$i]} == "$1" ]]; then
            echo "$i"
            return
        fi
    done
}

# The layer folder of a path inside root, or nothing for a path outside it.
layer_of() {
    local inside=${1#"$root"/}
    if [[ $inside != "$1" && $inside == */* ]]; then
        echo "${inside%%/*}"
    fi
}

# The folder beside the driver that holds the interface lists the driver
# shares with its neighbours: the one place outside it a driver file may
# include.
interfaces=$(realpath -m "$root/../interfaces")

failures=0
while IFS= read -r -d '' file; do
    from=$(layer_of "$file")
    [[ -n $from ]] || continue
    from_rank=$(rank "$from")
    if [[ -z $from_rank ]]; then
        echo "${file#"$root"/}: folder '$from' is not a layer; add it to LAYERS and sqlgate/README.md"
        failures=$((failures + 1))
        continue
    fi
    while IFS=: read -r line included; do
        case $included in
            sqlgate/*) target=$(realpath -m "$root/../$included") ;;
            *) target=$(realpath -m "$(dirname "$file")/$included") ;;
        esac
        to=$(layer_of "$target")
        if [[ -z $to ]]; then
            if [[ $target != "$interfaces"/* ]]; then
                echo "${file#"$root"/}:$line: includes \"$included\": outside the driver and interfaces/"
                failures=$((failures + 1))
            fi
            continue
        fi
        to_rank=$(rank "$to")
        if [[ -z $to_rank || $to_rank -lt $from_rank ]]; then
            echo "${file#"$root"/}:$line: includes \"$included\": '$to' is above '$from'"
            failures=$((failures + 1))
        fi
    done < <(awk '/^[ \t]*#[ \t]*include[ \t]+"/ {
                      path = $0; sub(/^[^"]*"/, "", path); sub(/".*/, "", path)
                      print FNR ":" path }' "$file")
done < <(find "$root" -type f \( -name '*.h' -o -name '*.cpp' -o -name '*.rc' \) -print0)

if ((failures > 0)); then
    echo "$failures include(s) against the layers; layers from top to bottom: ${LAYERS[*]}"
    exit 1
fi
echo "layers respected: ${LAYERS[*]}"
