#!/usr/bin/env python3
"""Precision of each label and recall of people on the labelled photo set.

    bench/vision_set.sh /tmp/vision-set
    bench/vision_precision.py build-rel /tmp/vision-set [--records FILE.jsonl] [--wrong]

Runs BUILD/bench/quillory_analyze_files over DEST/photos (or reads its JSON lines from
--records) and compares the labels with DEST/truth.tsv, whose "accept" column lists every label
a careful person takes as right for the photo (its subject, synonyms, natural categories and
what else is clearly in it):
- for each label given (other than people and text labels): how often it was given, how often
  rightly (it is in the photo's accept list), its precision;
- "shown" labels are those a description can use (not GENERIC);
- people: the share of photos with people that come out private (a people label), upright,
  turned without an orientation tag and turned with one, and the share of photos without
  people that come out private;
- named: the share of the photos whose subject can be named in a word or two ("nameable") that
  get at least one right label that names something, neither GENERIC nor BROAD.
--wrong lists every wrong label and every missed or false person with its photo.
"""
import argparse
import collections
import json
import os
import subprocess
import sys

PEOPLE = {"people", "adult", "child", "baby", "crowd"}
NOT_OBJECTS = PEOPLE | {"screenshot", "text", "document", "printed_page"}
# Labels never shown in a description.
GENERIC = {"vehicle", "plant", "sign", "consumer_electronics"}
# Right but too broad to name what a photo shows.
BROAD = {"animal", "mammal", "object", "objects", "thing", "nature", "outdoors", "indoors",
         "outdoor", "indoor", "scenery", "landscape", "background", "texture", "pattern",
         "close_up", "macro", "wildlife", "structure", "architecture", "food", "colorful",
         "photo", "photograph", "image", "white_background"}
VARIANTS = ("upright", "turned", "tagged")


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
        if not line.strip():
            continue
        r = json.loads(line)
        out[os.path.basename(r["path"])] = r["labels"]
    return out


def truth(dest):
    """Rows of DEST/truth.tsv as dicts, by its header (an older set's "labels" reads as accept)."""
    with open(os.path.join(dest, "truth.tsv")) as f:
        head = f.readline().rstrip("\n").split("\t")
        for line in f:
            row = dict(zip(head, line.rstrip("\n").split("\t")))
            good = row.get("accept", row.get("labels", "-"))
            row["accept"] = set() if good in ("", "-") else set(good.split(","))
            row.setdefault("nameable", "yes")
            yield row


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
    named = collections.defaultdict(lambda: [0, 0])  # variant -> [named rightly, nameable]
    wrong = []
    for row in truth(a.dest):
        name, subject, good, variant = row["file"], row["subject"], row["accept"], row["variant"]
        if name not in labels:
            print("no record for", name, file=sys.stderr)
            continue
        got = labels[name]
        has_people = row["people"] == "yes"
        private = any(l in PEOPLE for l in got)
        table = people if has_people else false_private
        table[variant][0] += private
        table[variant][1] += 1
        if has_people and not private:
            wrong.append(f"{name} ({subject}): no people label, {got}")
        if not has_people and private:
            wrong.append(f"{name} ({subject}): private, {got}")
        hit = False
        for l in got:
            if l in NOT_OBJECTS:
                continue
            given[l] += 1
            if l in good:
                right[l] += 1
                hit = hit or (l not in GENERIC and l not in BROAD)
            else:
                wrong.append(f"{name} ({subject}): {l}")
        if row["nameable"] == "yes":
            named[variant][0] += hit
            named[variant][1] += 1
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
    for variant in VARIANTS:
        p, n = people[variant]
        fp, fn = false_private[variant]
        print(f"{variant:8} people {p}/{n} = {p / max(n, 1):.2f}   without people {fp}/{fn} = {fp / max(fn, 1):.2f}")
    print("-- nameable photos with a right label that names something")
    for variant in VARIANTS:
        h, n = named[variant]
        print(f"{variant:8} {h}/{n} = {h / max(n, 1):.2f}")
    if a.wrong:
        print("\n".join(["-- wrong"] + wrong))


if __name__ == "__main__":
    main()
