#!/usr/bin/env python3
"""The renaming itself under load: a `quillory sweep` of FILES files with names a user chose
(each gets a date only, so nothing is analysed and the sweep is its scan, its moves, the
journal, the log and the state), for one binary or two side by side in one run.

For each run and binary, alternating so both see the same load:

  1. the sweep of a fresh home of FILES files: wall time and its message;
  2. a second sweep right after (nothing new: every file is dated now), which reads the
     state the first left, its `seen` list holding every renamed file's new path;
  3. the same second sweep once more with `seen` emptied in the state file, to tell what
     those paths cost; and the state file's size.

  bench/rename_sweep.py --binary build-rel/quillory [--reference OTHER] [--files 100000] [--runs 2]
"""
import argparse
import glob
import json
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

FAKETIME = (glob.glob("/usr/lib/*/faketime/libfaketime.so.1") + [""])[0]


def environment(home, data):
    env = dict(os.environ)
    env.update({"HOME": home, "QUILLORY_DATA": data, "LD_PRELOAD": FAKETIME, "FAKETIME": "+2d",
                "NO_FAKE_STAT": "1", "FAKETIME_DONT_FAKE_MONOTONIC": "1", "TZ": "UTC", "LC_ALL": "C.UTF-8"})
    for name in ("QUILLORY_API_KEY", "DISPLAY", "WAYLAND_DISPLAY"):
        env.pop(name, None)
    return env


def make_home(home, files):
    for i in range(files):
        folder = os.path.join(home, ("Desktop", "Documents", "Downloads")[i % 3], "folder %d" % (i // 3000))
        if i % 3000 < 3:
            os.makedirs(folder, exist_ok=True)
        with open(os.path.join(folder, "Meeting notes, part %d.txt" % i), "w") as f:
            f.write("notes %d\n" % i)


def timed(binary, env, *args):
    started = time.monotonic()
    done = subprocess.run([binary, *args], env=env, capture_output=True, text=True)
    seconds = time.monotonic() - started
    if done.returncode != 0:
        raise SystemExit("%s %s ended with status %d: %s" % (binary, " ".join(args), done.returncode, done.stderr[-500:]))
    lines = done.stdout.strip().splitlines()
    return seconds, lines[-1] if lines else ""


def one_run(binary, files, work):
    home, data = os.path.join(work, "home"), os.path.join(work, "data")
    make_home(home, files)
    env = environment(home, data)
    first, message = timed(binary, env, "sweep")
    again, _ = timed(binary, env, "sweep")
    state_path = os.path.join(data, "state.json")
    size = os.path.getsize(state_path)
    with open(state_path) as f:
        state = json.load(f)
    state["seen"] = []
    with open(state_path, "w") as f:
        json.dump(state, f)
    emptied, _ = timed(binary, env, "sweep")
    shutil.rmtree(home)
    shutil.rmtree(data)
    return first, again, emptied, size, message


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--binary", required=True)
    parser.add_argument("--reference")
    parser.add_argument("--files", type=int, default=100000)
    parser.add_argument("--runs", type=int, default=2)
    args = parser.parse_args()
    binaries = [("this", os.path.abspath(args.binary))]
    if args.reference:
        binaries.append(("reference", os.path.abspath(args.reference)))
    work = tempfile.mkdtemp(prefix="quillory-rename-sweep-")
    results = {label: [] for label, _ in binaries}
    try:
        print("== %d cores, load %.1f, %d files" % (os.cpu_count(), os.getloadavg()[0], args.files), flush=True)
        for run in range(args.runs):
            for label, binary in binaries if run % 2 == 0 else list(reversed(binaries)):
                r = one_run(binary, args.files, work)
                results[label].append(r)
                print("%-9s run %d: sweep %.1f s (%s); next sweep %.2f s with the state as left (%.1f MB), "
                      "%.2f s with seen emptied" % (label, run + 1, r[0], r[4], r[1], r[3] / 1e6, r[2]), flush=True)
        for label, _ in binaries:
            rs = results[label]
            print("%-9s median of %d: sweep %.1f s; next sweep %.2f s, with seen emptied %.2f s"
                  % (label, len(rs), statistics.median(r[0] for r in rs), statistics.median(r[1] for r in rs),
                     statistics.median(r[2] for r in rs)))
    finally:
        shutil.rmtree(work, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
