#!/usr/bin/env python3
"""Cuts the power under sweeps and undos and checks that every rename stays undoable.

Each trial fills a fresh home folder with files of unique content and runs the real binary
over it: `quillory sweep`, `quillory undo DAY`, a second sweep (which offers the files put
back again) and a second undo, all under the preloaded library write_trace.c, which records
in order every change they make to the files under the trial's folder and every flush
(fsync, fdatasync) among them.

From that record the script rebuilds what the disk may hold after a power cut at many
points: just before every flush, at the end of every command, and at points spread over the
commands that flush nothing. At each cut everything flushed before it is kept; of the rest
each variant keeps another part, as a file system may:

  * strict: each file's unflushed writes kept only up to some point (the last one perhaps
    torn), each folder's unflushed changes of names (files made, renamed, linked, removed)
    kept only up to some point, every file and folder on its own (a file's flush keeps its
    content, not its name; a folder's flush its names);
  * ordered, as ext4 with data=ordered: changes of names and cuts of files kept in the order
    they were made, all of those before any flush and some after; each file's unflushed
    writes kept only up to some point;

each as little as allowed, as much as made, or a random part. The files of the home folder
keep their inodes (the rebuilt home links the very files), so a rename's recorded identity
still holds. On every rebuilt disk the real binary runs the next commands, and the script
checks:

  * after `quillory history`: the rename log parses (its header, then rows of six fields;
    only a row cut short by the cut in its write, which readers leave out, may be
    incomplete) and every file is under its
    old name or under a new one that a "renamed" row of the log records for it; no file is
    lost or doubled;
  * after `quillory undo DAY` of every day with renames: every file is under its old name.

Bounded form (CTest, a sanitizer build, a few minutes on two cores):
    power_cut.py --binary build-tests/quillory --trace-library build-tests/tests/libquillory_write_trace.so \\
        --trials 1 --files 70 --random 2
Full form (by hand, a Release build; several hundred cuts):
    power_cut.py --binary build-rel/quillory --trace-library build-rel/tests/libquillory_write_trace.so \\
        --trials 4 --files 150 --random 2
"""
import argparse
import csv
import io
import os
import random
import re
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from fault_injection import FAKETIME_LIBRARY, FOLDERS, HEADER, WORDS, check as check_files  # noqa: E402

DAY = re.compile(r"\d{4}-\d{2}-\d{2}")


def environment(home, data, preload=None):
    """The commands' environment; with `preload` (a list of libraries), also faketime, so that
    files made now look two days old to a sweep. Commands after a cut need no clock of their
    own: their day is given."""
    env = dict(os.environ)
    env.update({"HOME": home, "QUILLORY_DATA": data, "TZ": "UTC", "LC_ALL": "C.UTF-8"})
    env.pop("LD_PRELOAD", None)
    if preload is not None:
        env.update({
            "LD_PRELOAD": ":".join(list(preload) + [FAKETIME_LIBRARY]),
            "FAKETIME": "+2d",
            "NO_FAKE_STAT": "1",
            "FAKETIME_DONT_FAKE_MONOTONIC": "1",
        })
    for name in ("QUILLORY_API_KEY", "DISPLAY", "WAYLAND_DISPLAY"):
        env.pop(name, None)
    env["ASAN_OPTIONS"] = (env.get("ASAN_OPTIONS", "") + ":verify_asan_link_order=0:detect_leaks=0").lstrip(":")
    return env


def make_files(home, count, rng):
    """Files with names a user chose (they get a date only), each of unique content; returns
    {content: path}."""
    made = {}
    for i in range(count):
        folder = os.path.join(home, FOLDERS[i % len(FOLDERS)])
        os.makedirs(folder, exist_ok=True)
        name = "%s %s, part %d.txt" % (rng.choice(WORDS).capitalize(), rng.choice(WORDS), i)
        content = "%s note %d\n" % (rng.choice(WORDS), i)
        path = os.path.join(folder, name)
        with open(path, "w") as out:
            out.write(content)
        made[content] = path
    return made


# ---- the trace ---------------------------------------------------------------------------

class Op:
    """One recorded change. `obj` names the file it changes (an inode between its making and
    its removal); `dirs` the folders whose names it changes."""
    __slots__ = ("kind", "obj", "a", "b", "offset", "data", "length", "dirs")

    def __init__(self, kind):
        self.kind, self.obj, self.a, self.b = kind, None, None, None
        self.offset, self.data, self.length, self.dirs = 0, b"", 0, ()


def read_trace(path, initial):
    """The ops of the trace and the indices where each command began. `initial` maps the
    inode of every file there before the first command to its object."""
    current = dict(initial)  # inode -> object now
    ops, phases = [], []
    made = 0
    with open(path, "rb") as f:
        for raw in f:
            fields = raw.rstrip(b"\n").decode("utf-8", "surrogateescape").split("\t")
            kind = fields[0]
            if kind == "P":
                phases.append((len(ops), fields[1]))
                continue
            op = Op(kind)
            if kind == "C":
                made += 1
                op.obj = ("made", made)
                current[int(fields[1])] = op.obj
                op.a = fields[2]
                op.dirs = (os.path.dirname(op.a),)
            elif kind in ("W", "T", "S"):
                ino = int(fields[1])
                op.obj = current.setdefault(ino, ("unknown", ino))
                if kind == "W":
                    op.offset, op.data = int(fields[2]), bytes.fromhex(fields[3])
                elif kind == "T":
                    op.length = int(fields[2])
            elif kind in ("R", "L"):
                ino = int(fields[1])
                op.obj = current.setdefault(ino, ("unknown", ino))
                op.a, op.b = fields[2], fields[3]
                op.dirs = tuple(sorted({os.path.dirname(op.a), os.path.dirname(op.b)}))
            elif kind == "U":
                ino = int(fields[1])
                op.obj = current.get(ino, ("unknown", ino))
                op.a = fields[2]
                op.dirs = (os.path.dirname(op.a),)
            elif kind in ("M", "D", "Y"):
                op.a = fields[1]
                op.dirs = (os.path.dirname(op.a),) if kind != "Y" else ()
            else:
                raise AssertionError("unknown trace record %r" % raw[:40])
            ops.append(op)
    return ops, phases


# ---- what a cut leaves ---------------------------------------------------------------------

NAMES = ("C", "R", "L", "U", "M", "D")


def kept_ops(ops, cut, model, how, rng):
    """{index: op} of the ops before `cut` that the disk keeps (a torn write as a shorter
    op), under `model` ("strict" or "ordered") and `how` ("least", "most", "random")."""
    synced_file, synced_dir, any_sync = {}, {}, -1
    for i in range(cut):
        op = ops[i]
        if op.kind == "S":
            synced_file[op.obj] = i
            any_sync = i
        elif op.kind == "Y":
            synced_dir[op.a] = i
            any_sync = i

    streams = {}  # stream key -> indices of its unflushed ops, in order
    kept = {}
    for i in range(cut):
        op = ops[i]
        if op.kind in ("S", "Y"):
            continue
        if model == "ordered" and (op.kind in NAMES or op.kind == "T"):
            if i < any_sync:
                kept[i] = op
            else:
                streams.setdefault(("meta",), []).append(i)
        elif op.kind in ("W", "T"):
            if i < synced_file.get(op.obj, -1):
                kept[i] = op
            else:
                streams.setdefault(("file", op.obj), []).append(i)
        else:  # a change of names, in each of its folders
            if all(i < synced_dir.get(d, -1) for d in op.dirs):
                kept[i] = op
            else:
                for d in op.dirs:
                    streams.setdefault(("dir", d), []).append(i)

    within = {}  # index -> how many of its streams keep it
    for key, indices in streams.items():
        if how == "least":
            k = 0
        elif how == "most":
            k = len(indices)
        else:
            k = rng.randint(0, len(indices))
        for i in indices[:k]:
            within[i] = within.get(i, 0) + 1
        # The first write dropped may be torn: a part of it reached the disk.
        if how == "random" and k < len(indices) and ops[indices[k]].kind == "W" and rng.random() < 0.5:
            op = ops[indices[k]]
            torn = Op("W")
            torn.obj, torn.offset = op.obj, op.offset
            torn.data = op.data[:rng.randint(0, len(op.data))]
            kept[indices[k]] = torn
    for i, count in within.items():
        op = ops[i]
        if op.kind in NAMES and model == "strict" and count < len(op.dirs):
            continue  # kept in one of its folders only: a rename across folders is one change
        kept[i] = op
    return kept


def replay(initial_names, initial_data, initial_dirs, ops, kept, cut):
    names = dict(initial_names)
    data = {obj: bytearray(content) for obj, content in initial_data.items()}
    dirs = set(initial_dirs)
    for i in range(cut):
        op = kept.get(i)
        if op is None:
            continue
        if op.kind == "C":
            data[op.obj] = bytearray()
            names[op.a] = op.obj
        elif op.kind == "W":
            d = data.get(op.obj)
            if d is None:
                continue
            if len(d) < op.offset:
                d.extend(b"\0" * (op.offset - len(d)))
            d[op.offset:op.offset + len(op.data)] = op.data
        elif op.kind == "T":
            d = data.get(op.obj)
            if d is not None:
                del d[op.length:]
                d.extend(b"\0" * (op.length - len(d)))
        elif op.kind == "R":
            if names.get(op.a) == op.obj:
                names[op.b] = names.pop(op.a)
        elif op.kind == "L":
            if names.get(op.a) == op.obj:
                names[op.b] = op.obj
        elif op.kind == "U":
            if names.get(op.a) == op.obj:
                del names[op.a]
        elif op.kind == "M":
            dirs.add(op.a)
        elif op.kind == "D":
            dirs.discard(op.a)
    return names, data, dirs


# ---- one trial --------------------------------------------------------------------------------

def snapshot(root):
    names, data, dirs = {}, {}, set()
    for folder, subdirs, files in os.walk(root):
        dirs.add(folder)
        for n in files:
            p = os.path.join(folder, n)
            st = os.lstat(p)
            obj = ("initial", st.st_ino)
            names[p] = obj
            with open(p, "rb") as f:
                data[obj] = f.read()
    return names, data, dirs


def materialize(root, home, stash, names, data, dirs):
    """Makes the folder `root` hold what the cut left; files of the home folder there before
    the first command are the very files (links to their inodes in `stash`)."""
    shutil.rmtree(root)
    for d in sorted(dirs, key=len):
        os.makedirs(d, exist_ok=True)
    for path, obj in names.items():
        os.makedirs(os.path.dirname(path), exist_ok=True)
        if obj[0] == "initial" and path.startswith(home + "/"):
            os.link(os.path.join(stash, str(obj[1])), path)
        else:
            with open(path, "wb") as f:
                f.write(bytes(data.get(obj, b"")))
            os.chmod(path, 0o600)


def read_log(data_dir, written=()):
    """The rows of the log. A row cut short by the cut in its write (a prefix of a line the
    trace wrote, perhaps closed by the next append, which readers leave out) is passed over;
    any other row that is not six fields with a day fails."""
    path = os.path.join(data_dir, "Rename log.csv")
    if not os.path.exists(path):
        return []
    with open(path, "rb") as f:
        text = f.read().decode("utf-8")
    lines = text.split("\n")
    assert lines[0] == ",".join(HEADER), "log header: %r" % lines[0][:80]
    rows = []
    for line in lines[1:]:
        if not line:
            continue
        row = next(csv.reader([line]), [])
        if len(row) == 6 and DAY.fullmatch(row[5]):
            rows.append(dict(zip(HEADER, row)))
            continue
        # The next append closes such a row, and its open quote with it.
        cut = line[:-1] if line.endswith('"') else line
        assert any(w.startswith(cut) and w != line for w in written), "log row of %d fields: %r" % (len(row), line)
    return rows


def check(home, data_dir, made, written=()):
    """The file check of fault_injection, over the log as a cut may leave it."""
    return check_files(home, data_dir, made, rows=read_log(data_dir, written))


def run(binary, env, *args):
    return subprocess.run([binary, *args], env=env, capture_output=True, text=True, timeout=600)


def cut_points(ops, phases, spread):
    """Just before every flush, the end of every command, and `spread` points over each
    command that flushes nothing."""
    points = {len(ops)}
    bounds = [start for start, _ in phases] + [len(ops)]
    for n, (start, end) in enumerate(zip(bounds, bounds[1:])):
        points.add(end)
        syncs = [i for i in range(start, end) if ops[i].kind in ("S", "Y")]
        points.update(syncs)
        if not syncs and end > start:
            step = max(1, (end - start) // spread)
            points.update(range(start + step, end, step))
    return sorted(points)


def trial(binary, library, number, files, randoms, rng, work, counts, keep_going):
    """Adds the trial's cut points and disks checked to `counts`; raises AssertionError on the
    first disk that fails."""
    base = os.path.join(work, "trial-%d" % number)
    root, stash, trace = os.path.join(base, "root"), os.path.join(base, "stash"), os.path.join(base, "trace")
    home, data_dir = os.path.join(root, "home"), os.path.join(root, "data")
    os.makedirs(data_dir)
    os.makedirs(stash)
    made = make_files(home, files, rng)
    initial_names, initial_data, initial_dirs = snapshot(root)
    for path, obj in initial_names.items():
        os.link(path, os.path.join(stash, str(obj[1])))

    env = environment(home, data_dir)
    traced = environment(home, data_dir, [library])
    traced.update({"WRITE_TRACE_ROOT": root, "WRITE_TRACE_FILE": trace})
    day = None
    for step in ("sweep", "undo", "sweep", "undo"):
        with open(trace, "a") as t:
            t.write("P\t%s\n" % step)
        if step == "sweep":
            done = run(binary, traced, "sweep")
            assert done.returncode == 0, "sweep: %s" % done.stderr[-2000:]
            days = {r["run_date"] for r in read_log(data_dir) if r["status"] == "renamed"}
            assert len(days) == 1, "renames of %r" % (days,)
            day = days.pop()
        else:
            done = run(binary, traced, "undo", day)
            assert done.returncode == 0 and done.stdout.startswith("Moved back "), \
                "undo: %s %s" % (done.stdout, done.stderr[-2000:])

    initial = {obj[1]: obj for obj in initial_names.values()}
    ops, phases = read_trace(trace, initial)
    assert any(op.kind == "R" for op in ops), "the trace shows no rename"
    points = cut_points(ops, phases, spread=8)
    written = {line for op in ops if op.kind == "W" for line in op.data.decode("utf-8", "replace").split("\n")}
    variants = [("strict", "least"), ("ordered", "least"), ("strict", "most")]
    variants += [(model, "random") for model in ("strict", "ordered") for _ in range(randoms)]
    counts["cuts"] += len(points)
    for cut in points:
        phase = [name for start, name in phases if start <= cut][-1] if phases else "?"
        for model, how in variants:
            kept = kept_ops(ops, cut, model, how, rng)
            names, data, dirs = replay(initial_names, initial_data, initial_dirs, ops, kept, cut)
            materialize(root, home, stash, names, data, dirs)
            where = "cut at op %d of %d (during %s), %s, %s" % (cut, len(ops), phase, model, how)
            shown = run(binary, env, "history", "--json")
            assert shown.returncode == 0, "%s: history: %s" % (where, shown.stderr[-2000:])
            try:
                rows, _ = check(home, data_dir, made, written)
                for d in sorted({r["run_date"] for r in rows if r["status"] == "renamed"}):
                    back = run(binary, env, "undo", d)
                    assert back.returncode == 0, "undo: %s" % back.stderr[-2000:]
                _, away = check(home, data_dir, made, written)
                assert away == 0, "%d files not back under their old names after undo" % away
            except AssertionError as e:
                counts["failed"].append("%s: %s" % (where, e))
                if not keep_going:
                    raise AssertionError(counts["failed"][-1])
            counts["disks"] += 1


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--binary", required=True)
    parser.add_argument("--trace-library", required=True, help="libquillory_write_trace.so")
    parser.add_argument("--trials", type=int, default=1)
    parser.add_argument("--files", type=int, default=70)
    parser.add_argument("--random", type=int, default=1, help="random variants per model and cut")
    parser.add_argument("--seed", type=int, default=None)
    parser.add_argument("--keep-going", action="store_true", help="check every disk, then list those that failed")
    args = parser.parse_args()
    seed = args.seed if args.seed is not None else random.randrange(1 << 30)
    rng = random.Random(seed)
    work = tempfile.mkdtemp(prefix="quillory-power-cut-")
    binary, library = os.path.abspath(args.binary), os.path.abspath(args.trace_library)
    started = time.monotonic()
    counts = {"cuts": 0, "disks": 0, "failed": []}
    try:
        for n in range(args.trials):
            trial(binary, library, n, args.files, args.random, rng, work, counts, args.keep_going)
    except AssertionError as e:
        print("seed %d: FAILED after %d disks checked: %s (files kept in %s)" % (seed, counts["disks"], e, work))
        return 1
    cuts, disks = counts["cuts"], counts["disks"]
    if counts["failed"]:
        for line in counts["failed"][:10]:
            print(line)
        print("seed %d: FAILED: %d of %d rebuilt disks at %d cut points (files kept in %s)"
              % (seed, len(counts["failed"]), disks, cuts, work))
        return 1
    print("seed %d: %d trials of %d files (sweep, undo, sweep, undo): %d cut points, %d rebuilt disks, "
          "every rename recorded and undone on each; %.0f s"
          % (seed, args.trials, args.files, cuts, disks, time.monotonic() - started))
    shutil.rmtree(work, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
