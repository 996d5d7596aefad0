#!/usr/bin/env bash
# Configures, builds and runs the benchmarks, and prints their ratios:
#   - the driver's cost of growth in rows and keys, over the scripted
#     data-access library (sqlgate_bench_growth);
#   - the driver, with connection reuse off and on (DBOPTIKKeepConnections),
#     against raw ODBC doing the same work in the same program: connecting
#     each call (SQLGetData a row, or a 256-row array) and on a kept
#     connection (direct, a 256-row array, prepared and described each call,
#     prepared once), on the benchmark's SQLite data source and, when
#     SQLGATE_PG_HOST or SQLGATE_MARIADB_HOST is set (eval the output of
#     scripts/testdb/start-postgres.sh and start-mariadb.sh), on PostgreSQL
#     (with a lookup on a million indexed rows) and MariaDB
#     (sqlgate_bench_odbc);
#   - the same statements through pyodbc (kept, and pooled by unixODBC) and
#     the sqlite3 shell and psql, each one process handed query after query
#     (bench/tools_bench.py);
#   - the sqlgate command on PostgreSQL: 1000 lookups as single runs against
#     one `sqlgate batch` with connection reuse (bench/command_batch.py);
#   - the peak memory of a command of 5 000 000 rows against one of 100,
#     through the driver on each data source, in a process of its own for
#     each (sqlgate_bench_memory).
# Every program runs its variants interleaved: each round runs every variant
# once, in a random order; the figures are the min and the median of the
# rounds, and the ratios are given of both. They land in
# build/bench/results/, with the plot performance.png.
#
# Usage: scripts/bench.sh [--quick] [--wine]
#   --quick   fewer repetitions and shorter runs, for a look rather than figures
#   --wine    only the 32-bit Windows build under Wine (preset windows-bench):
#             the full list and the one-row lookup with reuse on beside raw
#             ODBC on a kept connection, and the host runtime's translation,
#             once with Windows' default platform character set and once
#             with UTF-8
# BENCH_FILTER, when set, limits the binaries to the benchmarks it matches;
# BENCH_REPETITIONS and BENCH_MIN_TIME (seconds) replace the rounds and the
# time of each.
set -euo pipefail
cd "$(dirname "$0")/.."

repetitions=9
min_time=0.3
wine_only=
for argument in "$@"; do
    case $argument in
        --quick) repetitions=3 min_time=0.05 ;;
        --wine) wine_only=1 ;;
        *) echo "usage: scripts/bench.sh [--quick] [--wine]" >&2; exit 2 ;;
    esac
done
repetitions=${BENCH_REPETITIONS:-$repetitions}
min_time=${BENCH_MIN_TIME:-$min_time}

if [[ -n $wine_only ]]; then
    scripts/setup-windows.sh
    cmake --preset windows-bench >/dev/null
    cmake --build --preset windows-bench -j "$(nproc)" --target sqlgate_bench_wine >/dev/null
    results=$PWD/build/windows-bench/results
    mkdir -p "$results"
    for charset in "" UTF-8; do
        echo "== under Wine, platform character set ${charset:-of the ANSI code page}"
        SQLGATE_PLATFORM_CHARSET=$charset cmake/wine-run.sh "$PWD/build/windows/wine" \
            build/windows-bench/bin/sqlgate_bench_wine.exe "$repetitions" "$min_time" \
            | tee "$results/wine${charset:+-$charset}.txt"
    done
    exit 0
fi

# What the benchmarks need beyond the build: the plot, and pyodbc for the
# tools' baselines (the system Python's module).
scripts/setup.sh gnuplot-nox python3-pyodbc >/dev/null

cmake --preset bench >/dev/null
cmake --build --preset bench -j "$(nproc)" --target sqlgate_bench_odbc sqlgate_bench_growth \
    sqlgate_bench_memory sqlgate_command \
    >/dev/null

build=$PWD/build/bench
results=$build/results
mkdir -p "$results"

run_flags=(
    --benchmark_repetitions="$repetitions"
    --benchmark_min_time="$min_time"
    --benchmark_enable_random_interleaving=true
    --benchmark_report_aggregates_only=true
    --benchmark_color=false
)
if [[ -n ${BENCH_FILTER:-} ]]; then
    run_flags+=(--benchmark_filter="$BENCH_FILTER")
fi

# The SQLite data source is a system DSN of the benchmark's own ODBC
# configuration; the PostgreSQL and MariaDB ones are written here from
# SQLGATE_PG_* and SQLGATE_MARIADB_*.
export ODBCSYSINI=$build/bench/odbc
export ODBCINI=$results/odbc.ini
: >"$ODBCINI"
unset SQLGATE_PG_DSN SQLGATE_MARIADB_DSN

# Appends a DSN: its name, its ODBC driver, the driver's word for the server,
# the server, port and database.
add_source() {
    printf '[%s]\nDriver = %s\n%s = %s\nPort = %s\nDatabase = %s\n\n' "$@" >>"$ODBCINI"
}
if [[ -n ${SQLGATE_PG_HOST:-} ]]; then
    add_source sqlgate_bench_pg PostgreSQL Servername "$SQLGATE_PG_HOST" \
        "${SQLGATE_PG_PORT:-5432}" "${SQLGATE_PG_DATABASE:-postgres}"
    export SQLGATE_PG_DSN=sqlgate_bench_pg
fi
if [[ -n ${SQLGATE_MARIADB_HOST:-} ]]; then
    add_source sqlgate_bench_mariadb MariaDB Server "$SQLGATE_MARIADB_HOST" \
        "${SQLGATE_MARIADB_PORT:-3306}" "${SQLGATE_MARIADB_DATABASE:-test}"
    export SQLGATE_MARIADB_DSN=sqlgate_bench_mariadb
    if [[ -z ${SQLGATE_MARIADB_PASSWORD:-} && -n ${SQLGATE_MARIADB_PASSWORD_FILE:-} ]]; then
        SQLGATE_MARIADB_PASSWORD=$(cat "$SQLGATE_MARIADB_PASSWORD_FILE")
        export SQLGATE_MARIADB_PASSWORD
    fi
fi

echo "== growth over the scripted data-access library"
"$build/bin/sqlgate_bench_growth" "${run_flags[@]}" --summary_out="$results/growth.tsv" \
    | tee "$results/growth.txt"

echo
echo "== driver against raw ODBC"
"$build/bin/sqlgate_bench_odbc" "${run_flags[@]}" --summary_out="$results/odbc.tsv" \
    | tee "$results/odbc.txt"

echo
echo "== pyodbc and the shell tools"
# unixODBC pools only when its own configuration says so: the tools run on a
# copy of the benchmark's driver list with pooling on.
pooled=$results/pooled-odbc
mkdir -p "$pooled"
{
    printf '[ODBC]\nPooling = Yes\n\n'
    sed '/^Driver *=/a CPTimeout = 60' "$ODBCSYSINI/odbcinst.ini"
} >"$pooled/odbcinst.ini"
cp "$ODBCSYSINI/odbc.ini" "$pooled/odbc.ini"
tool_rounds=$repetitions
ODBCSYSINI=$pooled /usr/bin/python3 bench/tools_bench.py "$results/tools.tsv" "$tool_rounds" "$min_time" \
    "$build/bench/bench.db" || echo "tools_bench.py failed: no rows of the tools" >&2

if [[ -n ${SQLGATE_PG_DSN:-} ]]; then
    echo "== the sqlgate command: 1000 PostgreSQL lookups, single runs against one batch"
    # The lookups' answers must match, and the batch must be 10 times faster.
    : >"$results/command_batch.txt"
    SQLGATE_PG_USER=${SQLGATE_PG_USER:-postgres} /usr/bin/python3 bench/command_batch.py \
        "$build/bin/sqlgate" "$SQLGATE_PG_DSN" "$results/command_batch.txt" 1000 ||
        echo "command_batch.py failed" >&2
fi

echo "== peak memory of large results"
# A process of its own for each data source, so that none starts from the
# heap another left.
: >"$results/memory.txt"
for source in sqlite pg mariadb; do
    "$build/bin/sqlgate_bench_memory" --benchmark_color=false --benchmark_filter="^$source/" \
        --summary_out="$results/memory-$source.tsv" | tee -a "$results/memory.txt"
done

# The median real time, in nanoseconds, of a benchmark in a figures file.
median_ns() {
    awk -F '\t' -v name="$2" '$1 == name { print $2 }' "$1"
}

# The driver with reuse on beside the tools, which all keep their sessions:
# min and median, and their ratios.
if [[ -s $results/tools.tsv ]]; then
    echo
    echo "driver, reuse on / tools: min / median real time per call (us), ratios of mins / of medians"
    awk -F '\t' '
        function least(line,   i, n, f) {
            n = split(line, f, "\t")
            for (i = 3; i <= n; i++) if (f[i] ~ /^min=/) return substr(f[i], 5)
            return 0
        }
        FNR == NR { median[$1] = $2; smallest[$1] = least($0); next }
        {
            split($1, p, "/")
            driver = p[1] "/" p[2] "/reuse/" p[4]
            if (!(driver in median)) next
            printf "%-28s %8.1f / %8.1f  %-32s %8.1f / %8.1f  %.2f / %.2f\n", driver,
                smallest[driver] / 1000, median[driver] / 1000, $1, least($0) / 1000, $2 / 1000,
                smallest[driver] / least($0), median[driver] / $2
        }
    ' "$results/odbc.tsv" "$results/tools.tsv" | tee "$results/tools.txt"
fi

# Time per call against rows, driver and baseline, for the column queries:
# one line per list size, microseconds per call, NaN where a source is absent.
plot_data=$results/column.dat
{
    echo "# rows sqlite_driver sqlite_odbc_array sqlite_reuse sqlite_odbc_kept_array pg_driver pg_odbc_array pg_reuse pg_odbc_kept_array"
    for rows in $(awk -F '\t' '$1 ~ /^sqlite\/column\/driver\// { split($1, p, "/"); print p[4] }' \
        "$results/odbc.tsv" | sort -n); do
        line=$rows
        for series in sqlite/column/driver sqlite/column/odbc_array sqlite/column/reuse \
            sqlite/column/odbc_kept_array pg/column/driver pg/column/odbc_array pg/column/reuse \
            pg/column/odbc_kept_array; do
            ns=$(median_ns "$results/odbc.tsv" "$series/$rows")
            line+=" $(awk -v ns="${ns:-}" 'BEGIN { print ns == "" ? "NaN" : ns / 1000 }')"
        done
        echo "$line"
    done
} >"$plot_data"

if command -v gnuplot >/dev/null; then
    postgres_panel=
    if grep -q '^pg/column/driver/' "$results/odbc.tsv"; then
        postgres_panel='set title "PostgreSQL over loopback"
set logscale y
set yrange [10:*]
plot "'$plot_data'" using 1:6 with linespoints lw 2 pt 7 title "driver", \
     "'$plot_data'" using 1:7 with linespoints lw 2 pt 5 dt 2 title "raw ODBC, row array", \
     "'$plot_data'" using 1:8 with linespoints lw 2 pt 9 title "driver, reuse on", \
     "'$plot_data'" using 1:9 with linespoints lw 2 pt 4 dt 2 title "raw ODBC, kept, row array"'
    fi
    panels=$([[ -n $postgres_panel ]] && echo 2 || echo 1)
    gnuplot <<PLOT
set terminal pngcairo size $((panels * 560 + 40)),480 font "sans,10"
set output "$results/performance.png"
set multiplot layout 1,$panels title "Column query: time per call against rows in the list (median real time)"
set xlabel "rows"
set ylabel "microseconds per call"
set key left top
set grid
set xrange [0:1350]
set yrange [0:*]
set title "SQLite"
plot "$plot_data" using 1:2 with linespoints lw 2 pt 7 title "driver", \\
     "$plot_data" using 1:3 with linespoints lw 2 pt 5 dt 2 title "raw ODBC, row array", \\
     "$plot_data" using 1:4 with linespoints lw 2 pt 9 title "driver, reuse on", \\
     "$plot_data" using 1:5 with linespoints lw 2 pt 4 dt 2 title "raw ODBC, kept, row array"
$postgres_panel
unset multiplot
PLOT
    echo
    echo "plot: $results/performance.png"
else
    echo "gnuplot is not installed (apt-get install gnuplot-nox): no plot drawn"
fi
