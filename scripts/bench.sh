#!/usr/bin/env bash
# Configures, builds and runs the benchmarks, and prints their ratios:
#   - the driver's cost of growth in rows and keys, over the scripted
#     data-access library (sqlgate_bench_growth);
#   - the driver against raw ODBC on the same work, on the benchmark's SQLite
#     data source and, when SQLGATE_PG_HOST is set (eval the output of
#     scripts/testdb/start-postgres.sh), on PostgreSQL (sqlgate_bench_odbc);
#   - the column queries and the one-row lookup again with connection reuse
#     on (DBOPTIKKeepConnections), beside raw ODBC on a kept connection.
# The figures land in build/bench/results/, with the plot performance.png.
#
# Usage: scripts/bench.sh [--quick]
#   --quick   fewer repetitions and shorter runs, for a look rather than figures
# BENCH_FILTER, when set, limits both binaries to the benchmarks it matches.
set -euo pipefail
cd "$(dirname "$0")/.."

repetitions=9
min_time=0.3
if [[ ${1:-} == --quick ]]; then
    repetitions=3
    min_time=0.05
fi

cmake --preset bench >/dev/null
cmake --build --preset bench -j "$(nproc)" --target sqlgate_bench_odbc sqlgate_bench_growth \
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
# configuration; a PostgreSQL one is written here from SQLGATE_PG_*.
export ODBCSYSINI=$build/bench/odbc
export ODBCINI=$results/odbc.ini
: >"$ODBCINI"
unset SQLGATE_PG_DSN
if [[ -n ${SQLGATE_PG_HOST:-} ]]; then
    cat >"$ODBCINI" <<INI
[sqlgate_bench_pg]
Description = The sqlgate benchmark tables on PostgreSQL
Driver = PostgreSQL
Servername = $SQLGATE_PG_HOST
Port = ${SQLGATE_PG_PORT:-5432}
Database = ${SQLGATE_PG_DATABASE:-postgres}
INI
    export SQLGATE_PG_DSN=sqlgate_bench_pg
fi

echo "== growth over the scripted data-access library"
"$build/bin/sqlgate_bench_growth" "${run_flags[@]}" --summary_out="$results/growth.tsv" \
    | tee "$results/growth.txt"

echo
echo "== driver against raw ODBC"
"$build/bin/sqlgate_bench_odbc" "${run_flags[@]}" --summary_out="$results/odbc.tsv" \
    | tee "$results/odbc.txt"

# The median real time, in nanoseconds, of a benchmark in a figures file.
median_ns() {
    awk -F '\t' -v name="$2" '$1 == name { print $2 }' "$1"
}

# Time per call against rows, driver and baseline, for the column queries:
# one line per list size, microseconds per call, NaN where a source is absent.
plot_data=$results/column.dat
{
    echo "# rows sqlite_driver sqlite_odbc sqlite_reuse sqlite_odbc_kept pg_driver pg_odbc pg_reuse pg_odbc_kept"
    for rows in $(awk -F '\t' '$1 ~ /^sqlite\/column\/driver\// { split($1, p, "/"); print p[4] }' \
        "$results/odbc.tsv" | sort -n); do
        line=$rows
        for series in sqlite/column/driver sqlite/column/odbc sqlite/column/reuse \
            sqlite/column/odbc_kept pg/column/driver pg/column/odbc pg/column/reuse \
            pg/column/odbc_kept; do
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
     "'$plot_data'" using 1:7 with linespoints lw 2 pt 5 dt 2 title "raw ODBC", \
     "'$plot_data'" using 1:8 with linespoints lw 2 pt 9 title "driver, reuse on", \
     "'$plot_data'" using 1:9 with linespoints lw 2 pt 4 dt 2 title "raw ODBC, kept connection"'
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
     "$plot_data" using 1:3 with linespoints lw 2 pt 5 dt 2 title "raw ODBC", \\
     "$plot_data" using 1:4 with linespoints lw 2 pt 9 title "driver, reuse on", \\
     "$plot_data" using 1:5 with linespoints lw 2 pt 4 dt 2 title "raw ODBC, kept connection"
$postgres_panel
unset multiplot
PLOT
    echo
    echo "plot: $results/performance.png"
else
    echo "gnuplot is not installed (apt-get install gnuplot-nox): no plot drawn"
fi
