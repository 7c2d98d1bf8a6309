#!/usr/bin/env python3
"""Kills sweeps at random moments and checks that nothing is lost.

Each trial fills a fresh home folder with files that look two days old (the sweep runs under
faketime), then again and again starts `quillory sweep`, kills it with SIGKILL after a random
delay, runs `quillory status` (which resolves what a killed sweep left behind) and checks:

  * every file is under its old name, or under a new name that a "renamed" row of the log
    records for it; no file is lost, duplicated or overwritten (each holds unique content);
  * the rename log parses: the header, then rows of six fields.

At the end of a trial `quillory undo DAY` must bring every renamed file back to its old name.
Finally a sweep of headless `quillory` gets SIGTERM mid-sweep: it must exit on its own, with
the same checks holding.

A kill falls at a random moment within the time one whole sweep takes on this machine
(measured first, unless --max-delay is given). Each kill lets the sweep get a little further;
when a sweep finishes before its kill, new files are added for the next. The summary counts
only the sweeps actually killed mid-run.

Bounded form (CTest, a few minutes with a sanitizer build):
    fault_injection.py --binary build-tests/quillory --trials 2 --kills 5 --files 150
Full form (by hand, with a Release build; 5 to 15 minutes on two cores, depending on the
load, and several hundred sweeps killed mid-run):
    fault_injection.py --binary build/quillory --trials 40 --kills 20 --files 300
"""
import argparse
import csv
import glob
import os
import random
import shutil
import signal
import subprocess
import sys
import tempfile
import time

HEADER = ["status", "old_path", "new_path", "old_name", "new_name", "run_date"]
FOLDERS = ("Desktop", "Documents", "Downloads")  # the folders tidied by default
FAKE = "+2d"  # files made now look two days old to the sweep
FAKETIME_LIBRARY = (glob.glob("/usr/lib/*/faketime/libfaketime.so.1") + [""])[0]


def environment(home, data):
    env = dict(os.environ)
    env.update({
        "HOME": home,
        "QUILLORY_DATA": data,
        # faketime's library preloaded directly, so that signals reach quillory itself.
        "LD_PRELOAD": FAKETIME_LIBRARY,
        "FAKETIME": FAKE,
        "NO_FAKE_STAT": "1",
        "FAKETIME_DONT_FAKE_MONOTONIC": "1",
        "TZ": "UTC",
        "LC_ALL": "C.UTF-8",
    })
    env.pop("QUILLORY_API_KEY", None)
    # Sanitizer builds: faketime is preloaded ahead of the sanitizer runtime.
    env["ASAN_OPTIONS"] = (env.get("ASAN_OPTIONS", "") + ":verify_asan_link_order=0:detect_leaks=0").lstrip(":")
    return env


def command(binary, *args):
    return [binary, *args]


WORDS = ("garden club budget minutes harbour festival invoice recipe lantern orchard "
         "meeting schedule ticket concert library tenants council ledger").split()


def make_files(home, count, rng, start=0):
    """Writes `count` files with unique contents (numbered from `start`); returns {content:
    original path}."""
    made = {}
    folders = [os.path.join(home, f) for f in FOLDERS]
    for f in folders:
        os.makedirs(f, exist_ok=True)
    for i in range(start, start + count):
        folder = folders[i % len(folders)]
        kind = i % 4
        if kind == 0:
            name = "IMG_%04d.txt" % i  # machine-made: gets a description from its text
        elif kind == 1:
            name = "Untitled %d.txt" % i
        elif kind == 2:
            name = "%08x.txt" % rng.getrandbits(32)
            while os.path.exists(os.path.join(folder, name)):
                name = "%08x.txt" % rng.getrandbits(32)
        else:
            name = "Notes about %s %d.txt" % (rng.choice(WORDS), i)  # a user's name: date only
        content = "%s %s %s note number %d\n" % (rng.choice(WORDS), rng.choice(WORDS), rng.choice(WORDS), i)
        path = os.path.join(folder, name)
        with open(path, "w") as out:
            out.write(content)
        made[content] = path
    return made


def read_log(data):
    path = os.path.join(data, "Rename log.csv")
    if not os.path.exists(path):
        return []
    with open(path, newline="", encoding="utf-8") as f:
        rows = list(csv.reader(f))
    assert rows and rows[0] == HEADER, "log header: %r" % (rows[:1],)
    for row in rows[1:]:
        assert len(row) == 6, "log row of %d fields: %r" % (len(row), row)
    return [dict(zip(HEADER, r)) for r in rows[1:]]


def on_disk(home):
    found = {}
    for root, _, names in (w for f in FOLDERS for w in os.walk(os.path.join(home, f))):
        for n in names:
            p = os.path.join(root, n)
            with open(p) as f:
                content = f.read()
            assert content not in found, "two files hold %r: %s and %s" % (content, found[content], p)
            found[content] = p
    return found


def check(home, data, made, rows=None):
    """Every file of `made` ({content: original path}) is under its old name or under a new one
    that a "renamed" row of the log records; returns the rows (read from `data` unless given)
    and how many files are away from their old names."""
    if rows is None:
        rows = read_log(data)
    renamed = {}
    for r in rows:
        if r["status"] == "renamed":
            renamed.setdefault(r["old_path"], set()).add(r["new_path"])
    found = on_disk(home)
    assert set(found) == set(made), "lost: %r, unknown: %r" % (
        sorted(set(made) - set(found))[:5], sorted(set(found) - set(made))[:5])
    moved = 0
    for content, old in made.items():
        now = found[content]
        if now != old:
            assert now in renamed.get(old, ()), "%s is at %s, which no 'renamed' row records" % (old, now)
            moved += 1
    return rows, moved


def run(binary, env, *args, timeout=600):
    return subprocess.run(command(binary, *args), env=env, capture_output=True, text=True, timeout=timeout)


def trial(binary, number, kills, files, rng, max_delay, work):
    """`kills` attempts to kill a sweep over one home; returns how many sweeps were killed
    mid-run. A sweep that ends before its kill has handled every file, so `files` new files
    are added for the next one."""
    home = os.path.join(work, "home-%d" % number)
    data = os.path.join(work, "data-%d" % number)
    env = environment(home, data)
    made = make_files(home, files, rng)
    survived = 0
    for _ in range(kills):
        proc = subprocess.Popen(command(binary, "sweep"), env=env, stdout=subprocess.DEVNULL,
                                stderr=subprocess.DEVNULL, start_new_session=True)
        time.sleep(rng.uniform(0.0, max_delay))
        finished = proc.poll() is not None
        if not finished:
            os.killpg(proc.pid, signal.SIGKILL)
            survived += 1
        proc.wait()
        status = run(binary, env, "status")
        assert status.returncode == 0, status.stderr
        check(home, data, made)
        if finished:
            made.update(make_files(home, files, rng, start=len(made)))
    # One sweep runs to its end, then the whole day is undone.
    assert run(binary, env, "sweep").returncode == 0
    rows, moved = check(home, data, made)
    assert moved > 0, "no file was renamed"
    days = {r["run_date"] for r in rows if r["status"] == "renamed"}
    for day in sorted(days):
        undo = run(binary, env, "undo", day)
        assert undo.returncode == 0, undo.stderr
    _, left = check(home, data, made)
    assert left == 0, "%d files not back under their old names after undo" % left
    return survived


def sweep_seconds(binary, files, rng, work):
    """How long one whole sweep of `files` files takes here: the span over which kills fall."""
    home, data = os.path.join(work, "home-timing"), os.path.join(work, "data-timing")
    make_files(home, files, rng)
    started = time.monotonic()
    assert run(binary, environment(home, data), "sweep").returncode == 0
    seconds = time.monotonic() - started
    shutil.rmtree(home, ignore_errors=True)
    shutil.rmtree(data, ignore_errors=True)
    return seconds


def headless_term(binary, files, rng, work):
    """SIGTERM to headless quillory while it sweeps: it ends by itself, nothing lost."""
    home = os.path.join(work, "home-term")
    data = os.path.join(work, "data-term")
    env = environment(home, data)
    made = make_files(home, files, rng)
    os.makedirs(data, exist_ok=True)
    # Past the welcome card, and a last sweep long ago: the first tick (after a minute) sweeps.
    with open(os.path.join(data, "settings.json"), "w") as f:
        f.write('{"welcomed": true}')
    with open(os.path.join(data, "state.json"), "w") as f:
        f.write('{"seen":[],"lastRun":"2000-01-01T00:00:00Z","lastResult":""}')
    proc = subprocess.Popen(command(binary), env=env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    deadline = time.time() + 180
    while time.time() < deadline and not os.path.exists(os.path.join(data, "Rename log.csv")):
        time.sleep(0.05)
    proc.send_signal(signal.SIGTERM)
    try:
        proc.wait(timeout=120)
    except subprocess.TimeoutExpired:
        proc.kill()
        raise AssertionError("headless quillory did not stop after SIGTERM")
    _, moved = check(home, data, made)
    return proc.returncode, moved


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--binary", required=True)
    parser.add_argument("--trials", type=int, default=2)
    parser.add_argument("--kills", type=int, default=6)
    parser.add_argument("--files", type=int, default=150)
    parser.add_argument("--max-delay", type=float, default=None,
                        help="longest wait before a kill, in seconds (default: the time of one whole sweep "
                             "of --files files, measured first)")
    parser.add_argument("--seed", type=int, default=None)
    args = parser.parse_args()
    seed = args.seed if args.seed is not None else random.randrange(1 << 30)
    rng = random.Random(seed)
    work = tempfile.mkdtemp(prefix="quillory-faults-")
    binary = os.path.abspath(args.binary)
    try:
        max_delay = args.max_delay if args.max_delay is not None else sweep_seconds(binary, args.files, rng, work)
        started = time.monotonic()
        survived = 0
        for n in range(args.trials):
            survived += trial(binary, n, args.kills, args.files, rng, max_delay, work)
        code, moved = headless_term(binary, args.files, rng, work)
        print("seed %d: %d trials of %d files, kills up to %.2f s into a sweep: %d sweeps killed mid-run, "
              "all files accounted for after each; headless quillory stopped on SIGTERM with status %d after "
              "renaming %d of %d files; %.0f s"
              % (seed, args.trials, args.files, max_delay, survived, code, moved, args.files,
                 time.monotonic() - started))
    except AssertionError as e:
        print("seed %d: FAILED: %s (files kept in %s)" % (seed, e, work))
        return 1
    shutil.rmtree(work, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
