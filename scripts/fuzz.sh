#!/usr/bin/env bash
# Builds the fuzz targets (clang, libFuzzer, sanitizers) and runs each one
# for the given number of seconds, starting from its seed corpus. A crash or
# a failed check stops the script with the input that caused it saved under
# the build folder's artifacts/.
#
# Usage: scripts/fuzz.sh [seconds-per-target] [build-folder]
#        (defaults: 20 seconds, build/fuzz)
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-20}
build=${2:-build/fuzz}
targets=(param_readers_fuzz key_list_fuzz perform_fuzz)

# clang and its sanitizer and fuzzer runtimes are in the build's package list.
scripts/setup.sh

cmake --preset fuzz -B "$build"
cmake --build "$build" --target sqlgate_fuzzers -j "$(nproc)"

mkdir -p "$build/artifacts"
for target in "${targets[@]}"; do
    # New inputs go to a working corpus; the seeds in the repository stay as
    # they are.
    corpus="$build/corpus/$target"
    mkdir -p "$corpus"
    echo "== $target: ${seconds} s"
    log="$build/$target.log"
    status=0
    "$build/bin/$target" -max_total_time="$seconds" -print_final_stats=1 \
        -artifact_prefix="$build/artifacts/$target-" "$corpus" "fuzz/corpus/$target" \
        >"$log" 2>&1 || status=$?
    grep -E '^#[0-9]+ +DONE|^stat::(number_of_executed_units|peak_rss_mb)' "$log" || true
    if ((status != 0)); then
        grep -Ev 'NEW_FUNC|^#[0-9]+ ' "$log" | tail -60 >&2
        echo "$target failed (exit $status); the input is in $build/artifacts/" >&2
        exit 1
    fi
done
