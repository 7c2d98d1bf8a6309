#!/usr/bin/env python3
"""Calibrates the photo classifier's thresholds on the labelled real photos.

    bench/vision_set.sh /tmp/vision-set
    BUILD/bench/quillory_photo_scores /tmp/vision-set/photos/* > /tmp/scores.jsonl
    BUILD/bench/quillory_analyze_files --no-signals /tmp/vision-set/photos/* > /tmp/records.jsonl  # without the model
    bench/photo_calibration.py /tmp/vision-set /tmp/scores.jsonl /tmp/records.jsonl [--write]

Reads each photo's embedding (quillory_photo_scores), the labels the analysis gives it without
the photo classifier (to know where the detector and the face search already found people),
and DEST/truth.tsv. For each photo the labels' probabilities are CLIP's zero-shot ones against
models/photo_label_embeddings.bin (cosines times 100, a softmax over the vocabulary), and the
labels a description shows are simulated as the analysis gives them (photo_labels.cpp and
labels.cpp): labels from their thresholds, most confident first, three at most, the first two
that are not generic shown; none on a photo the analysis makes private.

Thresholds: one default for every label; a label that is the likeliest of three photos or more
below it, and right on each, is lowered to where it is still right 9 times in 10; then every
label shown less often right than 9 times in 10 gets its own threshold, raised until it is right 9 times in 10, or is never given. The
photos are split in two halves (a photo and its turned copies on one side); each half is
calibrated so and judged with the thresholds of the other, and the default is the lowest whose
share of photos with a wrong label, so judged, stays under --wrong-share. The figures printed
for "held out" are those of photos the thresholds never saw. People: the lowest threshold of the people labels that makes no photo without
people private among those the analysis left public.

--write replaces models/photo_label_thresholds.tsv.
"""
import argparse
import collections
import csv
import json
import math
import os
import random
import struct
import sys

import numpy as np

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
# The generic labels that descriptions never show (local.cpp's list).
GENERIC = {"structure", "document", "screenshot", "people", "adult", "material", "conveyance", "wood_processed",
           "container", "printed_page", "sign", "textile", "machine", "consumer_electronics", "handwriting",
           "vehicle", "tool", "art", "decoration", "portal", "crowd", "child", "baby", "outdoor", "land", "plant",
           "foliage", "sticky_note", "chart", "diagram", "text", "clothing"}
PEOPLE = {"people", "adult", "child", "baby", "crowd"}
# Names too broad to name a photo by ("Wales holiday - mammal image"): they only gather the
# probabilities of the labels below them and are never given.
BROAD = {"animal", "mammal", "object", "objects", "thing", "nature", "outdoors", "indoors", "scenery", "landscape",
         "background", "texture", "pattern", "close_up", "macro", "wildlife", "architecture", "colorful", "photo",
         "photograph", "image", "organism", "artifact"}
GIVEN = 3
# A label's threshold is lowered only on this much evidence, and never below this.
LOWER_MIN = 3
LOWER_FLOOR = 0.25
# CLIP's logit scale.
SCALE = 100.0
NEVER = 1.01
LOWEST = 0.26


def vocabulary():
    with open(os.path.join(ROOT, "models", "photo_labels.tsv")) as f:
        rows = [line.rstrip("\n").split("\t") for line in f if line.strip() and not line.startswith("#")][1:]
    names = [r[0] for r in rows]
    groups = [r[1] for r in rows]
    with open(os.path.join(ROOT, "models", "photo_label_embeddings.bin"), "rb") as f:
        data = f.read()
    assert data[:8] == b"QLEMB\x01\x00\x00", "not an embeddings file"
    count, dim = struct.unpack("<II", data[8:16])
    assert count == len(names), "the embeddings and the labels disagree"
    e = np.frombuffer(data[16:], dtype="<f4").reshape(count, dim)
    index = {n: i for i, n in enumerate(names)}
    parent = [-1] * len(names)
    path = os.path.join(ROOT, "models", "photo_label_parents.tsv")
    if os.path.exists(path):
        with open(path) as f:
            for line in list(f)[1:]:
                cells = line.rstrip("\n").split("\t")
                if len(cells) >= 2 and cells[1]:
                    parent[index[cells[0]]] = index[cells[1]]
    return names, groups, e, parent


def load(dest, scores, records):
    with open(os.path.join(dest, "truth.tsv")) as f:
        truth = {r["file"]: r for r in csv.DictReader(f, delimiter="\t")}
    emb, screen = {}, {}
    with open(scores) as f:
        for line in f:
            r = json.loads(line)
            name = os.path.basename(r["path"])
            if "e" in r and r["e"]:
                emb[name] = np.array(r["e"], dtype=np.float32)
                screen[name] = r.get("screen", False)
    before = {}
    with open(records) as f:
        for line in f:
            r = json.loads(line)
            before[os.path.basename(r["path"])] = r["labels"]
    photos = []
    for name, t in truth.items():
        if name not in emb:
            continue
        photos.append({
            "file": name,
            "subject": t.get("subject", ""),
            "accept": {x.strip() for x in t.get("accept", "").split(",") if x.strip()},
            "people": t["people"] == "yes",
            "nameable": t.get("nameable", "yes") == "yes",
            "variant": t.get("variant", "upright"),
            "e": emb[name],
            "screen": screen[name],
            "private_before": any(l in PEOPLE for l in before.get(name, [])),
        })
    return photos


def base_name(file):
    stem = os.path.splitext(file)[0]
    return stem.split("-turn")[0]


class Model:
    def __init__(self, names, groups, e, parent):
        self.names, self.groups, self.e, self.parent = names, groups, e, parent
        self.ancestors = []
        for i in range(len(names)):
            chain, at = [], parent[i]
            while at >= 0:
                chain.append(at)
                at = parent[at]
            self.ancestors.append(chain)
        self.people_label = names.index("people")
        self.people_idx = [i for i, g in enumerate(groups) if g == "people"]
        self.content_idx = [i for i, g in enumerate(groups) if g not in ("people", "document")]

    def probabilities(self, photo):
        """Each label's probability with those below it (photo_labels.cpp)."""
        if "p" not in photo:
            x = SCALE * (self.e @ photo["e"])
            x = np.exp(x - x.max())
            p = x / x.sum()
            s = p.copy()
            for i, chain in enumerate(self.ancestors):
                for a in chain:
                    s[a] += p[i]
            photo["raw"] = p
            photo["p"] = s
            photo["people_p"] = float(sum(p[i] for i in self.people_idx))
        return photo["p"]

    def given(self, photo, thr):
        """The labels the analysis gives: [(name, confidence)], and whether people were added."""
        s = self.probabilities(photo)
        people = photo["people_p"] >= thr[self.people_label]
        sure = [i for i in self.content_idx if thr[i] <= 1 and s[i] >= thr[i]]
        covered = {a for i in sure for a in self.ancestors[i]}
        out = []
        for i in sure:
            if i in covered:
                continue
            t = thr[i]
            conf = min(1.0, LOWEST + (1.0 - LOWEST) * (s[i] - t) / (1.0 - t))
            out.append((self.names[i], conf))
        out.sort(key=lambda x: -x[1])
        return out[:GIVEN], people

    def shown(self, photo, thr):
        """What a description shows: None for a private photo, else up to two labels."""
        if photo["private_before"] or photo["screen"]:
            return None
        labels, people = self.given(photo, thr)
        if people:
            return None
        return [n for n, _ in labels if n not in GENERIC][:2]


def grade(model, photos, thr):
    g = collections.Counter()
    given, right = collections.Counter(), collections.Counter()
    for ph in photos:
        s = model.shown(ph, thr)
        if ph["people"]:
            g["people private" if s is None else "people named"] += 1
            continue
        if s is None:
            g["PRIVATE" if not ph["screen"] else "screen"] += 1
            continue
        for n in s:
            given[n] += 1
            right[n] += n in ph["accept"]
        if not ph["nameable"]:
            g["unnameable"] += 1
        elif not s:
            g["NONE"] += 1
        elif all(n in ph["accept"] for n in s):
            g["GOOD"] += 1
        else:
            g["WRONG"] += 1
    return g, given, right


def nameable_count(g):
    return sum(g[k] for k in ("GOOD", "WRONG", "NONE", "PRIVATE"))


def lower_thresholds(model, photos, thr):
    """Lowers the threshold of a label that is the photo's likeliest label at least LOWER_MIN
    times below its threshold (from LOWER_FLOOR) and right every time there: to the lowest
    probability from which it is right at least 9 times in 10, LOWER_MIN times or more."""
    givable = [i for i in model.content_idx if thr[i] <= 1]
    below = collections.defaultdict(list)  # label -> [(p, right)]
    for ph in photos:
        if ph["people"] or ph["private_before"] or ph["screen"]:
            continue
        s = model.probabilities(ph)
        raw = ph["raw"]
        top = max(givable, key=lambda i: raw[i])
        if LOWER_FLOOR <= s[top] < thr[top]:
            below[top].append((float(s[top]), model.names[top] in ph["accept"]))
    for i, seen in below.items():
        seen.sort(reverse=True)
        lowest, right = None, 0
        for k, (p, ok) in enumerate(seen):
            right += ok
            if k + 1 >= LOWER_MIN and right >= 0.9 * (k + 1):
                lowest = p
        if lowest is not None and all(ok for p, ok in seen if p >= lowest):
            thr[i] = min(thr[i], lowest - 1e-6)


def raise_thresholds(model, photos, default, people_thr):
    """Thresholds from `default`: labels that are right every time below it lowered
    (lower_thresholds), then each label shown less often right than 9 times in 10 raised until
    it is right 9 times in 10 on `photos`, or never given."""
    n = len(model.names)
    thr = np.full(n, default)
    for i in model.people_idx:
        thr[i] = people_thr
    for i, name in enumerate(model.names):
        if name in BROAD:
            thr[i] = NEVER
    lower_thresholds(model, photos, thr)
    index = {name: i for i, name in enumerate(model.names)}
    for _ in range(100):
        changed = False
        shown_at = collections.defaultdict(list)  # label -> [(p, right)]
        for ph in photos:
            if ph["people"]:
                continue
            s = model.shown(ph, thr)
            if not s:
                continue
            p = model.probabilities(ph)
            for name in s:
                shown_at[name].append((float(p[index[name]]), name in ph["accept"]))
        for name, seen in shown_at.items():
            if sum(1 for _, ok in seen if ok) >= 0.9 * len(seen):
                continue
            # The lowest threshold above which the label is right 9 times in 10.
            seen.sort()
            new = NEVER
            for k in range(len(seen)):
                rest = seen[k + 1:]
                if rest and sum(1 for _, ok in rest if ok) >= 0.9 * len(rest):
                    new = (seen[k][0] + rest[0][0]) / 2 if rest[0][0] > seen[k][0] else seen[k][0] + 1e-6
                    break
            thr[index[name]] = max(thr[index[name]], new)
            changed = True
        if not changed:
            break
    return thr


def held_out(model, folds, default):
    """The grades of each half under the thresholds calibrated on the other."""
    held = collections.Counter()
    given, right = collections.Counter(), collections.Counter()
    for k in (0, 1):
        train, test = folds[k], folds[1 - k]
        thr = raise_thresholds(model, train, default, people_threshold(model, train))
        g, gv, rt = grade(model, test, thr)
        held.update(g)
        given.update(gv)
        right.update(rt)
    return held, given, right


def people_threshold(model, photos):
    """The lowest people threshold that makes no public photo without people private."""
    worst = 0.0
    for ph in photos:
        if ph["people"] or ph["private_before"] or ph["screen"]:
            continue
        model.probabilities(ph)
        worst = max(worst, ph["people_p"])
    return min(NEVER, worst * 1.25 + 1e-4)


def report(title, g, given, right):
    total = nameable_count(g)
    print(f"{title}: nameable photos without people {total}: " +
          ", ".join(f"{k} {g[k]} ({100.0 * g[k] / max(1, total):.1f}%)" for k in ("GOOD", "WRONG", "NONE", "PRIVATE")))
    print(f"  people photos private {g['people private']}, named {g['people named']}; screens {g['screen']}; "
          f"unnameable {g['unnameable']}")
    low = [(n, right[n], c) for n, c in given.items() if right[n] < 0.9 * c]
    print(f"  labels shown {sum(given.values())}, right {sum(right.values())}; under 0.9: " +
          ", ".join(f"{n} {r}/{c}" for n, r, c in sorted(low, key=lambda x: -x[2])))


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("dest")
    ap.add_argument("scores")
    ap.add_argument("records")
    ap.add_argument("--wrong-share", type=float, default=0.02)
    ap.add_argument("--write", action="store_true")
    ap.add_argument("--list", action="store_true", help="every photo's shown labels")
    a = ap.parse_args()
    names, groups, e, parent = vocabulary()
    model = Model(names, groups, e, parent)
    photos = load(a.dest, a.scores, a.records)
    print(f"{len(photos)} photos ({sum(1 for p in photos if p['variant'] == 'upright')} upright)")

    # Held out: two halves by subject, each calibrated on the other. The default threshold is
    # the lowest whose held-out share of photos with a wrong label stays under --wrong-share.
    subjects = sorted({base_name(p["file"]) for p in photos})
    random.Random(7).shuffle(subjects)
    half = set(subjects[: len(subjects) // 2])
    folds = [[p for p in photos if base_name(p["file"]) in half], [p for p in photos if base_name(p["file"]) not in half]]
    default = None
    for candidate in [x / 100.0 for x in range(30, 91, 2)]:
        held, given, right = held_out(model, folds, candidate)
        if held["WRONG"] <= a.wrong_share * nameable_count(held):
            default = candidate
            break
    if default is None:
        sys.exit("no default threshold keeps the wrong labels under --wrong-share")
    report(f"held out (default threshold {default})", held, given, right)

    pt = people_threshold(model, photos)
    thr = raise_thresholds(model, photos, default, pt)
    g, given, right = grade(model, photos, thr)
    report(f"all photos (default threshold {default}, people {pt:.4f})", g, given, right)
    own = {names[i]: thr[i] for i in range(len(names)) if thr[i] != (pt if groups[i] == "people" else default)}
    print(f"  labels with thresholds of their own: {len(own)}")
    if a.list:
        for ph in photos:
            print(ph["file"], ph["subject"], model.shown(ph, thr))
    if a.write:
        path = os.path.join(ROOT, "models", "photo_label_thresholds.tsv")
        with open(path, "w") as f:
            f.write("# The probability from which each label of photo_labels.tsv is given (bench/photo_calibration.py\n"
                    "# on bench/vision_set.tsv); \"*\" for labels without a row of their own, 1.01 for never.\n")
            f.write("label\tthreshold\n")
            # Four decimals, rounded down: a photo the calibration names keeps its label.
            down = lambda x: math.floor(min(NEVER, x) * 1e4) / 1e4
            f.write(f"*\t{down(default):.4f}\n")
            for i, name in enumerate(names):
                if groups[i] == "people":
                    f.write(f"{name}\t{down(pt):.4f}\n")
            for name in sorted(own):
                if groups[names.index(name)] != "people":
                    f.write(f"{name}\t{down(own[name]):.4f}\n")
        print("wrote " + path)


if __name__ == "__main__":
    sys.exit(main())
