#!/usr/bin/env python3
"""Process start-up of quillory's commands, side by side in one run.

    bench/startup.py --build BUILD_DIR [--reference BINARY] [--rounds N] [--file FILE]

Runs `true` and, for BUILD_DIR/quillory and (with --reference) another build of quillory,
`--version`, `status`, `history` and `describe FILE` (default: a small PNG Debian installs),
on an empty home and data directory, without a display. The rounds are interleaved (every
command once per round, in turn) and each line gives the median wall time and the median
peak resident memory (of the largest process in the command, as GNU time reports it: Debian
package "time"). Then, once per command, how many shared objects the dynamic loader loaded
(LD_DEBUG=libs, across exec: quillory-app and the content-date module count when used).
"""
import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

DEFAULT_FILE = "/usr/share/pixmaps/debian-logo.png"


def run_once(argv, env):
    """Wall seconds and peak RSS in KiB of one run of argv; fails loudly on a non-zero exit.

    GNU time starts the command: a child's peak RSS starts from its parent's (Linux keeps
    the high-water mark across exec), and time's is about 1 MB where Python's is 15."""
    with tempfile.NamedTemporaryFile("r") as mem:
        start = time.perf_counter()
        done = subprocess.run(["/usr/bin/time", "-q", "-o", mem.name, "-f", "%M"] + argv, env=env,
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        wall = time.perf_counter() - start
        if done.returncode != 0:
            sys.exit(f"{' '.join(argv)} exited with {done.returncode}")
        return wall, int(mem.read().split()[-1])


def loaded_objects(argv, env):
    """Shared objects the dynamic loader loads for argv (across exec), by LD_DEBUG=libs."""
    e = dict(env, LD_DEBUG="libs")
    out = subprocess.run(argv, env=e, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True).stderr
    return sum(1 for line in out.splitlines() if "calling init:" in line)


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--build", required=True, help="build directory holding quillory")
    ap.add_argument("--reference", help="another quillory binary to run side by side (e.g. main's build)")
    ap.add_argument("--rounds", type=int, default=21)
    ap.add_argument("--file", default=DEFAULT_FILE, help="the one small file `describe` analyses")
    args = ap.parse_args()
    if not os.access("/usr/bin/time", os.X_OK):
        sys.exit("needs GNU time: apt-get install time")

    programs = [("this", os.path.abspath(os.path.join(args.build, "quillory")))]
    if args.reference:
        programs.append(("reference", os.path.abspath(args.reference)))
    for _, p in programs:
        if not os.access(p, os.X_OK):
            sys.exit(f"not an executable: {p}")

    home = tempfile.mkdtemp(prefix="quillory-startup-")
    try:
        measure(args, programs, home)
    finally:
        shutil.rmtree(home, ignore_errors=True)


def measure(args, programs, home):
    env = {"PATH": "/usr/bin:/bin", "HOME": home, "QUILLORY_DATA": os.path.join(home, "data"),
           "XDG_CONFIG_HOME": os.path.join(home, ".config"), "XDG_DATA_HOME": os.path.join(home, ".local/share"),
           "LANG": "C.UTF-8", "QUILLORY_API_KEY": ""}
    commands = [("true", ["/bin/true"])]
    for label, p in programs:
        for cmd in (["--version"], ["status"], ["history"], ["describe", args.file]):
            commands.append((f"{label} {cmd[0]}", [p] + cmd))

    for _, argv in commands:  # warm the page cache and fail early
        run_once(argv, env)
    walls = {name: [] for name, _ in commands}
    rss = {name: [] for name, _ in commands}
    for _ in range(args.rounds):
        for name, argv in commands:
            w, m = run_once(argv, env)
            walls[name].append(w)
            rss[name].append(m)

    print(f"{args.rounds} interleaved rounds, median wall time and peak RSS; empty home {home}")
    print(f"{'command':<22} {'ms':>8} {'x true':>7} {'MB':>7} {'objects':>8}")
    base = statistics.median(walls["true"])
    for name, argv in commands:
        ms = statistics.median(walls[name]) * 1000
        mb = statistics.median(rss[name]) / 1024
        print(f"{name:<22} {ms:8.1f} {ms / 1000 / base:7.1f} {mb:7.1f} {loaded_objects(argv, env):8d}")


if __name__ == "__main__":
    main()
