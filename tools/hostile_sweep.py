#!/usr/bin/env python3
"""Sweeps the hostile-file corpus (tests/fixtures/hostile/make_corpus.py) and checks the run.

The sweep must end within the time limit and exit 0; every file of the corpus must be under
its old name or under the new name of a "renamed" row (same bytes); the log must parse, with
rows of six fields and at most one row per file. Prints the number of files, the wall time
and the peak resident memory of the largest process (the sweep or one of its analysis
workers), as GNU time reports it. Memory and time are reported, not judged: compare them
against a build without sanitizers.

Usage: hostile_sweep.py --binary build/quillory [--limit SECONDS]
"""
import argparse
import csv
import glob
import hashlib
import os
import shutil
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
MAKER = os.path.join(HERE, "..", "tests", "fixtures", "hostile", "make_corpus.py")
HEADER = ["status", "old_path", "new_path", "old_name", "new_name", "run_date"]


def digest(path):
    with open(path, "rb") as f:
        return hashlib.sha256(f.read()).hexdigest()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--binary", required=True)
    parser.add_argument("--limit", type=float, default=900)
    args = parser.parse_args()
    work = tempfile.mkdtemp(prefix="quillory-hostile-")
    home, data = os.path.join(work, "home"), os.path.join(work, "data")
    downloads = os.path.join(home, "Downloads")
    subprocess.run([sys.executable, MAKER, downloads], check=True, stdout=subprocess.DEVNULL)
    before = {os.fsencode(os.path.join(downloads, n)): digest(os.path.join(downloads, n)) for n in os.listdir(downloads)}

    preload = (glob.glob("/usr/lib/*/faketime/libfaketime.so.1") + [""])[0]
    env = dict(os.environ, HOME=home, QUILLORY_DATA=data, LD_PRELOAD=preload, FAKETIME="+2d", NO_FAKE_STAT="1",
               FAKETIME_DONT_FAKE_MONOTONIC="1", TZ="UTC", LC_ALL="C.UTF-8")
    env.pop("QUILLORY_API_KEY", None)
    env["ASAN_OPTIONS"] = (env.get("ASAN_OPTIONS", "") + ":verify_asan_link_order=0:detect_leaks=0").lstrip(":")
    peak_file = os.path.join(work, "peak")
    started = time.monotonic()
    run = subprocess.run(["/usr/bin/time", "-f", "%M", "-o", peak_file, os.path.abspath(args.binary), "sweep"],
                         env=env, capture_output=True, timeout=args.limit)
    seconds = time.monotonic() - started
    failures = []
    if run.returncode != 0:
        failures.append("sweep exited %d: %r" % (run.returncode, run.stderr[-2000:]))

    log = os.path.join(data, "Rename log.csv")
    rows = []
    if os.path.exists(log):
        with open(log, newline="", encoding="utf-8", errors="surrogateescape") as f:
            rows = list(csv.reader(f))
        if not rows or rows[0] != HEADER:
            failures.append("log header: %r" % rows[:1])
        rows = rows[1:]
    per_file = {}
    renamed = {}
    for r in rows:
        if len(r) != 6:
            failures.append("row of %d fields: %r" % (len(r), r))
            continue
        old = os.fsencode(r[1])
        per_file[old] = per_file.get(old, 0) + 1
        if r[0] == "renamed":
            renamed[old] = os.fsencode(r[2])
    for old, n in per_file.items():
        if n > 1:
            failures.append("%d rows for %r" % (n, old))
        if old not in before:
            failures.append("a row for a file not in the corpus: %r" % old)
    for old, sha in before.items():
        now = renamed.get(old, old)
        if not os.path.exists(now) or digest(now) != sha:
            failures.append("%r is not at %r with its bytes" % (old, now))
    on_disk = len(os.listdir(downloads))
    if on_disk != len(before):
        failures.append("%d files in the folder, %d before" % (on_disk, len(before)))

    peak = open(peak_file).read().split()[-1] if os.path.exists(peak_file) else "?"
    statuses = {}
    for r in rows:
        key = r[0].split(":")[0] if r else ""
        statuses[key] = statuses.get(key, 0) + 1
    print("%d files, %.1f s, peak resident memory %s KiB, rows by status %s" % (len(before), seconds, peak, statuses))
    unlisted = sorted(old for old in before if old not in per_file)
    if unlisted:
        print("files the sweep left out (not candidates):", [os.path.basename(o) for o in unlisted])
    for f in failures:
        print("FAILED:", f)
    if failures:
        print("files kept in", work)
        return 1
    shutil.rmtree(work, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
