#!/usr/bin/env python3
"""Names of the labelled real photos, as a user gets them from a holiday folder.

    bench/vision_set.sh /tmp/vision-set
    bench/photo_naming.py build/quillory /tmp/vision-set [--folder "Wales holiday"] [--wrong]

Puts every photo of DEST/photos under a camera's name (IMG_0001.jpg ...) in one folder named
after a holiday inside a watched folder, runs `quillory preview --json` two days in the future
(libfaketime, so every file is old enough), and grades each proposed name against
DEST/truth.tsv:

- a photo without people whose subject can be named ("nameable"): GOOD when the name shows
  at least one label and every label it shows is in the photo's `accept` list; WRONG when a
  label it shows is not; PRIVATE when it is named "Personal photo"; NONE when it gets no name;
- a photo with people: private when named "Personal photo", else named from its content.

The photo classifier is the one installed for the user running this (their model cache, or
QUILLORY_MODELS): the preview runs with that folder named in QUILLORY_MODELS.
"""
import argparse
import collections
import csv
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile

KIND = re.compile(r" (image|screenshot)$")


def model_folder():
    if os.environ.get("QUILLORY_MODELS"):
        return os.environ["QUILLORY_MODELS"]
    cache = os.environ.get("XDG_CACHE_HOME") or os.path.expanduser("~/.cache")
    return os.path.join(cache, "quillory", "models")


def preview(binary, tmp, photos_dir, folder, truth, no_model):
    home = os.path.join(tmp, "home")
    data = os.path.join(tmp, "data")
    root = os.path.join(home, "Pictures")
    holiday = os.path.join(root, folder)
    os.makedirs(holiday)
    os.makedirs(data)
    names = {}
    for i, row in enumerate(truth, 1):
        src = os.path.join(photos_dir, row["file"])
        ext = os.path.splitext(row["file"])[1].lower()
        name = "IMG_%04d%s" % (i, ext)
        shutil.copyfile(src, os.path.join(holiday, name))
        names[name] = row
    with open(os.path.join(data, "settings.json"), "w") as f:
        json.dump({"folders": [root], "minAgeHours": 24, "useAI": False, "addFolderContext": True,
                   "describeAutoNamed": True, "tidyNamedFiles": True, "addDate": False}, f)
    env = {k: v for k, v in os.environ.items()
           if not k.startswith("QUILLORY_") and k not in ("DISPLAY", "WAYLAND_DISPLAY", "DBUS_SESSION_BUS_ADDRESS")}
    env.update(HOME=home, QUILLORY_DATA=data, XDG_DATA_HOME=os.path.join(home, ".local/share"),
               XDG_CONFIG_HOME=os.path.join(home, ".config"), XDG_CACHE_HOME=os.path.join(home, ".cache"),
               NO_FAKE_STAT="1", FAKETIME_DONT_FAKE_MONOTONIC="1",
               DBUS_SESSION_BUS_ADDRESS="unix:path=" + os.path.join(tmp, "no-bus"))
    if not no_model:
        env["QUILLORY_MODELS"] = model_folder()
    proc = subprocess.run(["faketime", "-f", "+2d", os.path.abspath(binary), "preview", "--json"],
                          env=env, capture_output=True, text=True, timeout=3600)
    if proc.returncode != 0:
        sys.exit(f"photo_naming: preview failed ({proc.returncode}): {proc.stderr.strip()}")
    out = {}
    for r in json.loads(proc.stdout):
        out[os.path.basename(r["oldPath"])] = r.get("newName") or ""
    return names, out


def shown_labels(description, folder):
    d = os.path.splitext(description)[0]
    d = re.sub(r" \d+$", "", d)  # the number of equal descriptions in one folder
    prefix = folder + " - "
    if not d.startswith(prefix):
        return None
    d = KIND.sub("", d[len(prefix):])
    return [w.strip().replace(" ", "_").lower() for w in d.split(" and ")]


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("binary")
    ap.add_argument("dest")
    ap.add_argument("--folder", default="Wales holiday")
    ap.add_argument("--wrong", action="store_true", help="list every WRONG name and false private photo")
    ap.add_argument("--all", action="store_true", help="list every photo's name")
    ap.add_argument("--no-model", action="store_true", help="as without the photo classifier installed")
    ap.add_argument("--upright", action="store_true", help="only the photos as their packages ship them")
    a = ap.parse_args()
    if not shutil.which("faketime"):
        sys.exit("photo_naming: faketime is missing (Debian package faketime)")
    with open(os.path.join(a.dest, "truth.tsv")) as f:
        truth = list(csv.DictReader(f, delimiter="\t"))
    if a.upright:
        truth = [r for r in truth if r.get("variant", "upright") == "upright"]
    with tempfile.TemporaryDirectory() as tmp:
        names, proposed = preview(a.binary, tmp, os.path.join(a.dest, "photos"), a.folder, truth, a.no_model)
    grades = collections.Counter()
    people = collections.Counter()
    label_given = collections.Counter()
    label_right = collections.Counter()
    listing = []
    for name, row in names.items():
        new = proposed.get(name, "")
        accept = {x.strip() for x in row.get("accept", "").split(",") if x.strip()}
        has_people = row["people"] == "yes"
        private = "Personal photo" in new
        if has_people:
            people["private" if private else "named"] += 1
            if not private:
                listing.append(("PEOPLE NAMED", row["file"], new))
            continue
        if private:
            grades["PRIVATE"] += 1
            listing.append(("PRIVATE", row["file"], new))
            continue
        labels = shown_labels(new, a.folder) if new else None
        if not labels:
            grade = "NONE"
        else:
            wrong = [l for l in labels if l not in accept]
            for l in labels:
                label_given[l] += 1
                label_right[l] += l in accept
            grade = "WRONG" if wrong else "GOOD"
        if row.get("nameable", "yes") == "yes":
            grades[grade] += 1
        else:
            grades["unnameable " + grade] += 1
        if grade == "WRONG" or a.all:
            listing.append((grade, row["file"] + " (" + row.get("subject", "") + ")", new))
    nameable = sum(grades[g] for g in ("GOOD", "WRONG", "NONE", "PRIVATE"))
    print(f"photos without people whose subject can be named: {nameable}")
    for g in ("GOOD", "WRONG", "NONE", "PRIVATE"):
        print(f"  {g:8} {grades[g]:4}  {100.0 * grades[g] / max(1, nameable):5.1f}%")
    rest = {g: n for g, n in grades.items() if g.startswith("unnameable")}
    if rest:
        print("photos whose subject cannot be named: " + ", ".join(f"{g[11:]} {n}" for g, n in sorted(rest.items())))
    total_people = people["private"] + people["named"]
    print(f"photos with people: {total_people}, private {people['private']}, named from their content {people['named']}")
    shown = sum(label_given.values())
    print(f"labels shown: {shown}, right {sum(label_right.values())}")
    low = [(l, label_right[l], n) for l, n in label_given.items() if label_right[l] < 0.9 * n]
    if low:
        print("labels right less than 9 times in 10: " +
              ", ".join(f"{l} {r}/{n}" for l, r, n in sorted(low, key=lambda x: -x[2])))
    if a.wrong or a.all:
        for grade, what, new in sorted(listing):
            print(f"{grade:12} {what} -> {new}")


if __name__ == "__main__":
    main()
