#!/usr/bin/env python3
"""Precision of each label and recall of people on the labelled photo set.

    bench/vision_set.sh /tmp/vision-set
    bench/vision_precision.py build-rel /tmp/vision-set [--records FILE.jsonl]

Runs BUILD/bench/quillory_analyze_files over DEST/photos (or reads its JSON lines from
--records) and compares the labels with DEST/truth.tsv:
- for each object label (animals, "food", and the generic "vehicle", "plant", "sign",
  "consumer_electronics"): how often it was given, how often rightly, its precision;
- "shown" labels are those a description can use (not generic);
- people: the share of photos with people that come out private (a people label), upright,
  turned without an orientation tag and turned with one, and the share of photos without
  people that come out private.
"""
import argparse
import collections
import json
import os
import subprocess
import sys

PEOPLE = {"people", "adult", "child", "baby", "crowd"}
NOT_OBJECTS = PEOPLE | {"screenshot", "text", "document", "printed_page"}
GENERIC = {"vehicle", "plant", "sign", "consumer_electronics"}


def records(build, dest, saved):
    if saved:
        lines = open(saved).read().splitlines()
    else:
        photos = sorted(os.path.join(dest, "photos", f) for f in os.listdir(os.path.join(dest, "photos")))
        tool = os.path.join(build, "bench", "quillory_analyze_files")
        lines = subprocess.run([tool, "--no-signals", *photos], check=True, capture_output=True,
                               text=True).stdout.splitlines()
    out = {}
    for line in lines:
        r = json.loads(line)
        out[os.path.basename(r["path"])] = r["labels"]
    return out


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("build")
    ap.add_argument("dest")
    ap.add_argument("--records")
    ap.add_argument("--wrong", action="store_true", help="list every wrong label and missed person")
    a = ap.parse_args()
    labels = records(a.build, a.dest, a.records)
    given = collections.Counter()
    right = collections.Counter()
    people = collections.defaultdict(lambda: [0, 0])  # variant -> [private, all]
    false_private = collections.defaultdict(lambda: [0, 0])
    wrong = []
    with open(os.path.join(a.dest, "truth.tsv")) as f:
        next(f)
        for line in f:
            name, subject, good, has_people, variant = line.rstrip("\n").split("\t")
            if name not in labels:
                print("no record for", name, file=sys.stderr)
                continue
            got = labels[name]
            good = set() if good == "-" else set(good.split(","))
            private = any(l in PEOPLE for l in got)
            table = people if has_people == "yes" else false_private
            table[variant][0] += private
            table[variant][1] += 1
            if has_people == "yes" and not private:
                wrong.append(f"{name} ({subject}): no people label, {got}")
            if has_people == "no" and private:
                wrong.append(f"{name} ({subject}): private, {got}")
            for l in got:
                if l in NOT_OBJECTS:
                    continue
                given[l] += 1
                if l in good:
                    right[l] += 1
                else:
                    wrong.append(f"{name} ({subject}): {l}")
    print(f"{'label':22} {'given':>5} {'right':>5} {'precision':>9}")
    for shown in (True, False):
        print("-- shown in descriptions" if shown else "-- generic (never shown)")
        total_g = total_r = 0
        for l in sorted(given):
            if (l in GENERIC) == shown:
                continue
            total_g += given[l]
            total_r += right[l]
            print(f"{l:22} {given[l]:5} {right[l]:5} {right[l] / given[l]:9.2f}")
        if total_g:
            print(f"{'all':22} {total_g:5} {total_r:5} {total_r / total_g:9.2f}")
    print("-- people: photos that come out private")
    for variant in ("upright", "turned", "tagged"):
        p, n = people[variant]
        fp, fn = false_private[variant]
        print(f"{variant:8} people {p}/{n} = {p / max(n, 1):.2f}   without people {fp}/{fn} = {fp / max(fn, 1):.2f}")
    if a.wrong:
        print("\n".join(["-- wrong"] + wrong))


if __name__ == "__main__":
    main()
