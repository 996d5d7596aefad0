#!/usr/bin/env python3
"""The sqlgate command on PostgreSQL: COUNT lookups as COUNT single runs of
`sqlgate lookup` against one `sqlgate batch` with --keep-connections 60.
Both must give the same answers; prints the time of each and their ratio,
appends them to the figures file, and fails when the batch is not at least
ten times faster.

Usage: command_batch.py SQLGATE DSN FIGURES [COUNT]
The password comes from SQLGATE_PG_PASSWORD, the user ID from SQLGATE_PG_USER.
"""
import json
import os
import subprocess
import sys
import time

REQUIRED_RATIO = 10.0


def lookups(count):
    """The requests: the name of a type of the server's own catalogue, by
    its number, over the first catalogue numbers in turn."""
    for i in range(count):
        yield {"command": "lookup", "source": DSN, "table": "pg_catalog.pg_type",
               "column": "typname", "keycolumn": "oid", "keys": [16 + i % 40],
               "user": os.environ.get("SQLGATE_PG_USER", "postgres"),
               "password": "env:SQLGATE_PG_PASSWORD", "no-interactive": True}


def single_run(request):
    args = [SQLGATE, "lookup", "--json", "--no-interactive", "--keys", "number",
            "--user", request["user"], "--password", request["password"], "--",
            request["source"], request["table"], request["column"], request["keycolumn"]]
    args += [str(key) for key in request["keys"]]
    out = subprocess.run(args, stdin=subprocess.DEVNULL, capture_output=True, check=False).stdout
    return json.loads(out)


def main():
    global SQLGATE, DSN
    SQLGATE, DSN, figures = sys.argv[1], sys.argv[2], sys.argv[3]
    count = int(sys.argv[4]) if len(sys.argv) > 4 else 1000
    requests = list(lookups(count))

    start = time.perf_counter()
    alone = [single_run(request) for request in requests]
    single_seconds = time.perf_counter() - start

    lines = "".join(json.dumps(request) + "\n" for request in requests)
    start = time.perf_counter()
    batch = subprocess.run([SQLGATE, "batch", "--keep-connections", "60"], input=lines.encode(),
                           capture_output=True, check=False)
    batch_seconds = time.perf_counter() - start
    answers = [json.loads(line) for line in batch.stdout.decode().splitlines()]

    if answers != alone:
        print("command_batch: the batch's answers differ from the single runs'", file=sys.stderr)
        return 1
    if any(answer["status"] != 0 for answer in answers):
        print("command_batch: a lookup failed: " + json.dumps(answers[0]), file=sys.stderr)
        return 1
    ratio = single_seconds / batch_seconds
    line = (f"{count} PostgreSQL lookups: {count} single runs {single_seconds:.2f} s "
            f"({single_seconds / count * 1000:.1f} ms each), one batch with "
            f"--keep-connections 60 {batch_seconds:.2f} s "
            f"({batch_seconds / count * 1000:.2f} ms each): {ratio:.1f} times faster, "
            f"answers identical")
    print(line)
    with open(figures, "a", encoding="utf-8") as out:
        out.write(line + "\n")
    if ratio < REQUIRED_RATIO:
        print(f"command_batch: the batch is less than {REQUIRED_RATIO:.0f} times faster",
              file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
