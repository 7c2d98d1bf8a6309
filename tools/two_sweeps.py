#!/usr/bin/env python3
"""Starts two sweeps of one home a moment apart and checks that they never spoil each other.

Each trial fills a fresh home with files whose names hold commas (so that their log fields
are quoted), some machine-made (described from their text) and some named by a user (given a
date only); the files look two days old (the sweeps run under faketime). It starts `quillory
sweep`, then a second `quillory sweep` of the same home and data directory a moment later
(a random delay, or as soon as the first has written its first row), waits for both and
checks:

  * both end with status 0 and print a message as their last line;
  * the rename log parses strictly: the header, then rows of six fields, each row's status
    one the system writes, each path one of the trial's files;
  * every file is under its old name, or under a new name that a "renamed" row records;
    no file is lost, duplicated or overwritten (each holds unique content);
  * no file is skipped for safety (the second sweep never plans from the state the first
    started from), and the sweep state's seen list holds no file that was renamed;
  * `quillory undo DAY` brings every file back to its old name.

It also counts the trials in which the sweeps overlapped (the second said it waited).

Bounded form (CTest, under a minute with a sanitizer build on an idle machine):
    two_sweeps.py --binary build-tests/quillory --trials 2 --files 40 --delay 0 0.2
Full form (by hand, with a Release build; a few minutes on two cores):
    two_sweeps.py --binary build-rel/quillory --trials 20 --files 2000 --delay 1 2
"""
import argparse
import os
import random
import shutil
import subprocess
import sys
import tempfile
import time
import json

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from fault_injection import FOLDERS, WORDS, check, environment, read_log, run  # noqa: E402

STATUSES = ("renamed", "CHECK", "FAILED: ", "skipped: ", "needs a name from you")


def make_files(home, count, rng):
    """`count` files with commas in their names and unique contents; returns {content: path}."""
    made = {}
    folders = [os.path.join(home, f) for f in FOLDERS]
    for f in folders:
        os.makedirs(f, exist_ok=True)
    for i in range(count):
        folder = folders[i % len(folders)]
        if i % 2 == 0:
            name = "IMG_%04d, copy.txt" % i  # machine-made: described from its text
        else:
            name = "Receipt, %s, no. %d.txt" % (rng.choice(WORDS), i)  # a user's name: date only
        content = "%s %s %s, note number %d\n" % (rng.choice(WORDS), rng.choice(WORDS), rng.choice(WORDS), i)
        with open(os.path.join(folder, name), "w") as out:
            out.write(content)
        made[content] = os.path.join(folder, name)
    return made


def start_sweep(binary, env):
    return subprocess.Popen([binary, "sweep"], env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)


def finish(proc, which):
    out, err = proc.communicate(timeout=1800)
    assert proc.returncode == 0, "%s sweep ended with status %d: %s" % (which, proc.returncode, err)
    lines = out.splitlines()
    assert lines and lines[-1], "%s sweep printed no message" % which
    return lines[-1], err


def trial(binary, number, files, rng, delay, after_first_row, work):
    """One pair of sweeps over a fresh home; returns whether they overlapped."""
    home = os.path.join(work, "home-%d" % number)
    data = os.path.join(work, "data-%d" % number)
    env = environment(home, data)
    made = make_files(home, files, rng)
    log = os.path.join(data, "Rename log.csv")

    first = start_sweep(binary, env)
    if after_first_row:
        deadline = time.monotonic() + 600
        while not os.path.exists(log) and first.poll() is None and time.monotonic() < deadline:
            time.sleep(0.01)
    else:
        time.sleep(rng.uniform(*delay))
    second = start_sweep(binary, env)
    first_message, first_err = finish(first, "first")
    second_message, second_err = finish(second, "second")
    overlapped = "already running" in first_err + second_err  # either may have started first

    rows = read_log(data)
    originals = set(made.values())
    for r in rows:
        assert r["status"].startswith(STATUSES), "row with status %r" % r["status"]
        assert r["old_path"] in originals, "row for a path never made: %r" % r["old_path"]
        assert not r["status"].startswith("skipped"), "skipped for safety: %r" % r
    _, moved = check(home, data, made)
    assert moved > 0, "no file was renamed"
    assert "skipped" not in first_message + second_message, (first_message, second_message)
    with open(os.path.join(data, "state.json")) as f:
        seen = set(json.load(f)["seen"])
    renamed = {r["old_path"] for r in rows if r["status"] == "renamed"}
    assert not seen & renamed, "renamed files in seen: %r" % sorted(seen & renamed)[:3]

    for day in sorted({r["run_date"] for r in rows if r["status"] == "renamed"}):
        undo = run(binary, env, "undo", day)
        assert undo.returncode == 0, undo.stderr
    _, left = check(home, data, made)
    assert left == 0, "%d files not back under their old names after undo" % left
    shutil.rmtree(home, ignore_errors=True)
    shutil.rmtree(data, ignore_errors=True)
    return overlapped


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--binary", required=True)
    parser.add_argument("--trials", type=int, default=2)
    parser.add_argument("--files", type=int, default=120)
    parser.add_argument("--delay", type=float, nargs=2, default=(1.0, 2.0), metavar=("MIN", "MAX"),
                        help="seconds between the two starts, drawn at random (default 1 2)")
    parser.add_argument("--after-first-row", action="store_true",
                        help="start the second sweep as soon as the first has written its first row")
    parser.add_argument("--seed", type=int, default=None)
    args = parser.parse_args()
    seed = args.seed if args.seed is not None else random.randrange(1 << 30)
    rng = random.Random(seed)
    work = tempfile.mkdtemp(prefix="quillory-two-sweeps-")
    binary = os.path.abspath(args.binary)
    started = time.monotonic()
    overlapped = 0
    try:
        for n in range(args.trials):
            overlapped += trial(binary, n, args.files, rng, args.delay, args.after_first_row, work)
    except (AssertionError, subprocess.TimeoutExpired) as e:
        print("seed %d: FAILED in trial %d: %s (files kept in %s)" % (seed, n + 1, e, work))
        return 1
    print("seed %d: %d trials of two sweeps over %d files (%d overlapped): log well-formed, every moved file "
          "recorded, nothing skipped, undo restored all; %.0f s"
          % (seed, args.trials, args.files, overlapped, time.monotonic() - started))
    shutil.rmtree(work, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
