#!/usr/bin/env python3
"""Baselines outside the driver: the same statements through pyodbc (on a kept
connection, and connecting each call under unixODBC's pooling) and through the
sqlite3 shell and psql, each kept running as one process that is handed one
query at a time. Every variant of a statement runs back to back in a random
order, round after round; the figures are the min and the median of the
rounds, in the format of the benchmarks' --summary_out files.

Usage: tools_bench.py OUT.tsv ROUNDS SECONDS_PER_ROUND SQLITE_DB
The data sources are those of the benchmark's ODBC configuration (ODBCSYSINI,
ODBCINI); SQLGATE_PG_DSN and SQLGATE_MARIADB_DSN with their _USER and
_PASSWORD settings add the servers, and SQLGATE_PG_HOST, _PORT, _DATABASE let
psql reach PostgreSQL.
"""

import os
import random
import statistics
import subprocess
import sys
import time

try:
    import pyodbc
except ImportError:  # the pyodbc rows are left out
    pyodbc = None

FULL_ROWS = 1265
END_MARK = "@@sqlgate-bench-end@@"


def statements():
    """The statements of the comparison, named as the driver's benchmarks."""
    return {
        "column": ("SELECT label from bench_full", FULL_ROWS),
        "lookup": ("SELECT label from bench_full WHERE id = 1", 1),
    }


class ShellTool:
    """A shell kept running: a query is written to it, then a line that makes
    it print END_MARK, and its output is read up to that line."""

    def __init__(self, command, mark_line, env=None):
        self.process = subprocess.Popen(command, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                        stderr=subprocess.DEVNULL, text=True, bufsize=1, env=env)
        self.mark_line = mark_line

    def run(self, sql):
        self.process.stdin.write(sql + ";\n" + self.mark_line + "\n")
        self.process.stdin.flush()
        rows = 0
        for line in self.process.stdout:
            if line.rstrip("\n") == END_MARK:
                return rows
            rows += 1
        raise RuntimeError("the shell ended")

    def close(self):
        self.process.stdin.close()
        self.process.wait()


def connect_string(dsn, user, password):
    text = "DSN=" + dsn
    if user:
        text += ";UID=" + user
    if password:
        text += ";PWD={" + password.replace("}", "}}") + "}"
    return text


def pyodbc_kept(connection):
    def run(sql):
        cursor = connection.cursor()
        rows = len(cursor.execute(sql).fetchall())
        cursor.close()
        return rows
    return run


def pyodbc_pooled(text):
    def run(sql):
        connection = pyodbc.connect(text, autocommit=True)
        rows = len(connection.cursor().execute(sql).fetchall())
        connection.close()
        return rows
    return run


def sources():
    """(label, dsn, user, password) of each data source of the run."""
    found = [("sqlite", "sqlgate_bench", "", "")]
    for label, prefix in (("pg", "SQLGATE_PG"), ("mariadb", "SQLGATE_MARIADB")):
        dsn = os.environ.get(prefix + "_DSN")
        if dsn:
            found.append((label, dsn, os.environ.get(prefix + "_USER", ""),
                          os.environ.get(prefix + "_PASSWORD", "")))
    return found


def variants(sqlite_db, closers):
    """name prefix -> a routine running one statement and answering its rows."""
    runs = {}
    if pyodbc is not None:
        pyodbc.pooling = True
        for label, dsn, user, password in sources():
            text = connect_string(dsn, user, password)
            connection = pyodbc.connect(text, autocommit=True)
            closers.append(connection.close)
            runs[label + "/%s/pyodbc_kept"] = pyodbc_kept(connection)
            runs[label + "/%s/pyodbc_pooled"] = pyodbc_pooled(text)
    shell = ShellTool(["sqlite3", "-batch", "-noheader", "-list", sqlite_db],
                      ".print " + END_MARK)
    closers.append(shell.close)
    runs["sqlite/%s/sqlite3_shell"] = shell.run
    if os.environ.get("SQLGATE_PG_HOST"):
        env = dict(os.environ, PGPASSWORD=os.environ.get("SQLGATE_PG_PASSWORD", ""))
        psql = ShellTool(["psql", "-X", "-q", "-A", "-t", "-h", os.environ["SQLGATE_PG_HOST"],
                          "-p", os.environ.get("SQLGATE_PG_PORT", "5432"),
                          "-U", os.environ.get("SQLGATE_PG_USER", ""),
                          "-d", os.environ.get("SQLGATE_PG_DATABASE", "postgres")],
                         "\\echo " + END_MARK, env)
        closers.append(psql.close)
        runs["pg/%s/psql"] = psql.run
    return runs


def main():
    out_path, rounds, seconds, sqlite_db = sys.argv[1], int(sys.argv[2]), float(sys.argv[3]), \
        sys.argv[4]
    closers = []
    runs = variants(sqlite_db, closers)
    work = [(name % function, run, sql, rows)
            for name, run in runs.items() for function, (sql, rows) in statements().items()]
    times = {name: [] for name, _, _, _ in work}
    for _ in range(rounds):
        random.shuffle(work)
        for name, run, sql, rows in work:
            if run(sql) != rows:
                raise RuntimeError(name + ": wrong number of rows")
            calls = 0
            start = time.perf_counter()
            while True:
                run(sql)
                calls += 1
                elapsed = time.perf_counter() - start
                if elapsed >= seconds:
                    break
            times[name].append(elapsed / calls * 1e9)
    for close in closers:
        close()
    with open(out_path, "w") as out:
        for name in sorted(times):
            size = FULL_ROWS if "/column/" in name else 1
            out.write("%s/%d\t%.1f\tmin=%.1f\n" % (name, size, statistics.median(times[name]),
                                                  min(times[name])))


if __name__ == "__main__":
    main()
