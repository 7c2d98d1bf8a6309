#!/usr/bin/env python3
"""Sweeps the hostile-file corpus (tests/fixtures/hostile/make_corpus.py) and checks the run.

The sweep must end within the time limit and exit 0, and the log must parse: the header, then
rows of six fields. Each file of the corpus must then have the outcome the corpus gives it:
"renamed" (one such row, the file under the row's new name with its bytes, nothing left under
the old name), "needs a name" or "skipped: name too long" (one such row, the file as it was),
or "untouched" (a name that can never be a candidate, such as one that is not UTF-8: no row,
the file as it was).

Memory: the largest resident size of any one process of the run (quillory or one of its
analysis workers, as the kernel counts it for the waited-for process tree), and the largest
memory of the whole tree at once: the sum of the proportional set sizes (shared pages counted
once) of quillory and its workers, sampled every 20 ms. Both are printed with the wall
time; both must stay under --max-mb (500) unless the binary is built with AddressSanitizer,
whose shadow memory inflates every resident size (then they are printed only). The sweep
starts one analysis worker per core, so the whole-run figure grows with the core count.

Usage: hostile_sweep.py --binary build/quillory [--limit SECONDS] [--max-mb MB]
"""
import argparse
import csv
import glob
import hashlib
import importlib.util
import os
import shutil
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
MAKER = os.path.join(HERE, "..", "tests", "fixtures", "hostile", "make_corpus.py")
HEADER = ["status", "old_path", "new_path", "old_name", "new_name", "run_date"]
STATUS = {"renamed": "renamed", "needs a name": "needs a name from you (not enough to describe)",
          "skipped: name too long": "skipped: name too long"}


def corpus_maker():
    spec = importlib.util.spec_from_file_location("make_corpus", MAKER)
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    return module


def digest(path):
    with open(path, "rb") as f:
        return hashlib.sha256(f.read()).hexdigest()


def is_asan_build(binary):
    with open(binary, "rb") as f:
        return b"__asan_init" in f.read()


def tree_pss_kib(root):
    """The memory of `root` and all its descendants, in KiB: the sum of their proportional set
    sizes, in which a page shared by several of them (the libraries, mostly) counts once."""
    total, todo = 0, [root]
    while todo:
        pid = todo.pop()
        try:
            with open("/proc/%d/smaps_rollup" % pid) as f:
                for line in f:
                    if line.startswith("Pss:"):
                        total += int(line.split()[1])
            for task in os.listdir("/proc/%d/task" % pid):
                with open("/proc/%d/task/%s/children" % (pid, task)) as f:
                    todo.extend(int(c) for c in f.read().split())
        except (FileNotFoundError, ProcessLookupError, ValueError):
            pass
    return total


def run_sweep(binary, env, limit):
    """Runs `binary sweep`; returns (exit code or None on timeout, seconds, largest process KiB,
    largest sampled tree sum KiB, standard error)."""
    err = tempfile.TemporaryFile()
    started = time.monotonic()
    pid = os.posix_spawn(binary, [binary, "sweep"], env,
                         file_actions=[(os.POSIX_SPAWN_OPEN, 1, os.devnull, os.O_WRONLY, 0),
                                       (os.POSIX_SPAWN_DUP2, err.fileno(), 2)])
    tree_peak = 0
    while True:
        done, status, usage = os.wait4(pid, os.WNOHANG)
        if done:
            break
        tree_peak = max(tree_peak, tree_pss_kib(pid))
        if time.monotonic() - started > limit:
            os.kill(pid, 9)
            _, status, usage = os.wait4(pid, 0)
            status = None
            break
        time.sleep(0.02)
    seconds = time.monotonic() - started
    err.seek(0)
    code = None if status is None else os.waitstatus_to_exitcode(status)
    return code, seconds, usage.ru_maxrss, tree_peak, err.read()[-2000:]


def check_outcomes(downloads, expected, before, rows):
    failures = []
    by_file = {}
    for r in rows:
        by_file.setdefault(os.fsencode(r[1]), []).append(r)
    for old in by_file:
        if os.path.dirname(old) != os.fsencode(downloads) or os.path.basename(old) not in expected:
            failures.append("a row for a file not in the corpus: %r" % old)
    for name, outcome in sorted(expected.items()):
        old = os.path.join(os.fsencode(downloads), name)
        got = by_file.get(old, [])
        if outcome == "untouched":
            if got:
                failures.append("%r: expected no row, got %r" % (name, [r[0] for r in got]))
            now = old
        elif len(got) != 1 or got[0][0] != STATUS[outcome]:
            failures.append("%r: expected one %r row, got %r" % (name, STATUS[outcome], [r[0] for r in got]))
            continue
        else:
            now = os.fsencode(got[0][2]) if outcome == "renamed" else old
        if not os.path.exists(now) or digest(now) != before[name]:
            failures.append("%r is not at %r with its bytes" % (name, now))
        if now != old and os.path.lexists(old):
            failures.append("%r renamed, yet something is still under its old name" % name)
    return failures


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--binary", required=True)
    parser.add_argument("--limit", type=float, default=900, help="seconds the sweep may take")
    parser.add_argument("--max-mb", type=float, default=500, help="peak memory allowed (builds without ASan)")
    args = parser.parse_args()
    binary = os.path.abspath(args.binary)
    work = tempfile.mkdtemp(prefix="quillory-hostile-")
    home, data = os.path.join(work, "home"), os.path.join(work, "data")
    downloads = os.path.join(home, "Downloads")
    expected = corpus_maker().make(downloads)
    before = {n: digest(os.path.join(os.fsencode(downloads), n)) for n in os.listdir(os.fsencode(downloads))}

    preload = (glob.glob("/usr/lib/*/faketime/libfaketime.so.1") + [""])[0]
    env = dict(os.environ, HOME=home, QUILLORY_DATA=data, LD_PRELOAD=preload, FAKETIME="+2d", NO_FAKE_STAT="1",
               FAKETIME_DONT_FAKE_MONOTONIC="1", TZ="UTC", LC_ALL="C.UTF-8")
    env.pop("QUILLORY_API_KEY", None)
    env["ASAN_OPTIONS"] = (env.get("ASAN_OPTIONS", "") + ":verify_asan_link_order=0:detect_leaks=0").lstrip(":")
    code, seconds, largest, tree, stderr = run_sweep(binary, env, args.limit)

    failures = []
    if code != 0:
        failures.append("sweep %s: %r" % ("timed out" if code is None else "exited %d" % code, stderr))
    if set(before) != set(expected):
        failures.append("the corpus made %r, expected %r" % (sorted(before), sorted(expected)))
    log = os.path.join(data, "Rename log.csv")
    rows = []
    if os.path.exists(log):
        with open(log, newline="", encoding="utf-8", errors="surrogateescape") as f:
            rows = list(csv.reader(f))
        if not rows or rows[0] != HEADER:
            failures.append("log header: %r" % rows[:1])
        rows = rows[1:]
    bad = [r for r in rows if len(r) != 6]
    failures += ["row of %d fields: %r" % (len(r), r) for r in bad]
    failures += check_outcomes(downloads, expected, before, [r for r in rows if len(r) == 6])

    asan = is_asan_build(binary)
    print("%d files, %.1f s, peak memory: largest process %.0f MB, whole run (sampled sum of PSS, %d cores) %.0f MB%s"
          % (len(before), seconds, largest / 1024, os.cpu_count(), tree / 1024,
             " (AddressSanitizer build: not judged)" if asan else " (limit %.0f MB)" % args.max_mb))
    if not asan:
        for what, kib in (("largest process", largest), ("whole run", tree)):
            if kib / 1024 > args.max_mb:
                failures.append("%s peaked at %.0f MB, over %.0f MB" % (what, kib / 1024, args.max_mb))
    for f in failures:
        print("FAILED:", f)
    if failures:
        print("files kept in", work)
        return 1
    shutil.rmtree(work, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
