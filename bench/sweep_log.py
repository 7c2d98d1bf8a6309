#!/usr/bin/env python3
"""The rename log under load, for one quillory binary or two side by side in one run.

  1. A whole `quillory sweep` of a tree made by quillory_make_tree (FILES files, of which
     the sweep takes about half as candidates): wall time and peak memory of the sweep.
  2. `quillory sweep` of 20 new files with an empty log, then with a log of LOG_GB gigabytes
     (rows of earlier days), and a second sweep of 20 more files (which finds what the first
     left in the data directory): wall time and peak memory; then `quillory undo` of the day.

Every run gets a fresh home and data directory; the sweeps run under libfaketime two days
ahead, so that the files just made are old enough. Peak memory is the sweep process's own
(its analysis workers are apart).

  bench/sweep_log.py --build build-rel [--files 100000] [--log-gb 2] [--reference OTHER_BINARY]

--reference runs a second binary (say, one built from the commit before) on the same inputs,
alternating with the first, so both see the same load.
"""
import argparse
import glob
import os
import resource
import shutil
import subprocess
import sys
import tempfile
import time

FAKETIME = (glob.glob("/usr/lib/*/faketime/libfaketime.so.1") + [""])[0]


def environment(home, data):
    env = dict(os.environ)
    env.update({"HOME": home, "QUILLORY_DATA": data, "LD_PRELOAD": FAKETIME, "FAKETIME": "+2d",
                "NO_FAKE_STAT": "1", "FAKETIME_DONT_FAKE_MONOTONIC": "1", "TZ": "UTC", "LC_ALL": "C.UTF-8"})
    env.pop("QUILLORY_API_KEY", None)
    env.pop("DISPLAY", None)
    env.pop("WAYLAND_DISPLAY", None)
    return env


def measured(args, env):
    """Runs `args`; returns (seconds, peak resident MB, last line of output)."""
    started = time.monotonic()
    proc = subprocess.Popen(args, env=env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    out = proc.stdout.read()
    _, status, usage = os.wait4(proc.pid, 0)
    seconds = time.monotonic() - started
    if status != 0:
        raise SystemExit("%s ended with status %d" % (" ".join(args), status))
    lines = out.strip().splitlines()
    return seconds, usage.ru_maxrss / 1024.0, lines[-1] if lines else ""


def big_log(path, gigabytes):
    """A log of earlier days' rows, `gigabytes` large, written in big blocks."""
    header = "status,old_path,new_path,old_name,new_name,run_date\n"
    rows = []
    for i in range(1000):
        rows.append('renamed,"/home/u/Documents/Receipt, Acme %d.pdf","/home/u/Documents/2020-01-01 Receipt, Acme %d.pdf",'
                    '"Receipt, Acme %d.pdf","2020-01-01 Receipt, Acme %d.pdf",2020-01-01\n' % (i, i, i, i))
    block = "".join(rows).encode()
    target = int(gigabytes * (1 << 30))
    with open(path, "wb") as f:
        f.write(header.encode())
        written = len(header)
        while written < target:
            f.write(block)
            written += len(block)


def tree_sweep(binary, make_tree, files, work, label):
    home, data = os.path.join(work, "home-" + label), os.path.join(work, "data-" + label)
    subprocess.run([make_tree, home, str(files)], check=True, stdout=subprocess.DEVNULL)
    seconds, mb, message = measured([binary, "sweep"], environment(home, data))
    shutil.rmtree(home, ignore_errors=True)
    shutil.rmtree(data, ignore_errors=True)
    return seconds, mb, message


def log_sweep(binary, log_template, work, label):
    """20 files swept with the log `log_template` (None: no log yet), then 20 more in a second
    sweep (which finds what the first left in the data directory), then the day undone."""
    home, data = os.path.join(work, "home-" + label), os.path.join(work, "data-" + label)
    os.makedirs(os.path.join(home, "Documents"))
    os.makedirs(data)

    def make(start):
        for i in range(start, start + 20):
            with open(os.path.join(home, "Documents", "Meeting notes, part %d.txt" % i), "w") as f:
                f.write("notes %d\n" % i)

    if log_template:
        os.link(log_template, os.path.join(data, "Rename log.csv"))  # no copy: the template is appended to
    env = environment(home, data)
    make(0)
    first = measured([binary, "sweep"], env)
    make(20)
    second = measured([binary, "sweep"], env)
    day = time.strftime("%Y-%m-%d", time.gmtime(time.time() + 2 * 86400))
    undo = measured([binary, "undo", day], env)
    shutil.rmtree(home, ignore_errors=True)
    shutil.rmtree(data, ignore_errors=True)
    return first, second, undo


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", required=True, help="a build directory configured with -DQUILLORY_BENCH=ON")
    parser.add_argument("--binary", help="the quillory to measure (default BUILD/quillory)")
    parser.add_argument("--reference", help="another quillory to measure side by side")
    parser.add_argument("--files", type=int, default=100000)
    parser.add_argument("--log-gb", type=float, default=2.0)
    parser.add_argument("--skip-tree", action="store_true")
    parser.add_argument("--skip-log", action="store_true")
    args = parser.parse_args()
    make_tree = os.path.join(args.build, "bench", "quillory_make_tree")
    binaries = [("this", os.path.abspath(args.binary or os.path.join(args.build, "quillory")))]
    if args.reference:
        binaries.append(("reference", os.path.abspath(args.reference)))
    work = tempfile.mkdtemp(prefix="quillory-sweep-log-")
    try:
        print("== %d cores, load %.1f" % (os.cpu_count(), os.getloadavg()[0]))
        if not args.skip_tree:
            for label, binary in binaries:
                seconds, mb, message = tree_sweep(binary, make_tree, args.files, work, label)
                print("%-9s sweep of a %d-file tree: %7.1f s, peak %6.0f MB  (%s)"
                      % (label, args.files, seconds, mb, message), flush=True)
        if not args.skip_log:
            template = os.path.join(work, "big log.csv")
            big_log(template, args.log_gb)
            for label, binary in binaries:
                for name, log in (("empty log", None), ("%.0f GB log" % args.log_gb, template)):
                    # The big log is appended to by each run; a fresh copy would cost minutes.
                    runs = log_sweep(binary, log, work, label)
                    print("%-9s %-9s: " % (label, name) + "; ".join(
                        "%s %.1f s, peak %.0f MB" % (what, s, mb)
                        for what, (s, mb, _) in zip(("sweep of 20", "next sweep of 20", "undo"), runs))
                        + " (%s)" % runs[2][2], flush=True)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
