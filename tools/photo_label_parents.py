#!/usr/bin/env python3
"""Builds models/photo_label_parents.tsv, the parent of each photo label.

    /opt/clipenv/bin/python tools/photo_label_parents.py [--check]

The classifier adds the probabilities of a label's descendants to the label and reports the most
specific label that is sure enough, so "duck 0.49 / goose 0.46" still gives "bird". The parent
of a label is the nearest other label of models/photo_labels.tsv that is a more general name for
it:

- each label gets one WordNet 3.0 noun sense (Debian's wordnet-base, through
  tools/photo_wordnet.py): for a label made from ImageNet classes (tools/photo_vocabulary.py),
  the sense of the class that kept its name, or the label's own sense that is a hypernym of its
  classes; otherwise the first sense whose lexicographer file fits the label's group column
  (an "animal" mouse is mouse.n.01, never the computer mouse). SENSE overrides that choice;
- the parent is the label of the nearest hypernym (the fewest steps over all hypernym paths,
  instance hypernyms included). ALIAS lets a WordNet synset stand for a label whose own sense is
  a different synset (swine.n.01 is our "pig", edible_fruit.n.01 our "fruit");
- PARENT, our own table, overrides the result where WordNet is wrong for a photo or has no
  path ("" for no parent).

A label's rows keep the order of photo_labels.tsv; the parent column is empty when there is
none. Parents never form a cycle. --check rebuilds and compares with the committed file.
"""
import argparse
import os
import sys
from collections import Counter

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
LABELS = os.path.join(ROOT, "models", "photo_labels.tsv")
OUT = os.path.join(ROOT, "models", "photo_label_parents.tsv")
sys.path.insert(0, HERE)
from photo_wordnet import open_wordnet  # noqa: E402
from photo_vocabulary import imagenet_map, norm  # noqa: E402

# Labels so general that the classifier never reports them alone; they only collect probability.
BROAD = {"animal", "mammal", "object", "food", "plant", "thing", "artifact", "structure",
         "vehicle", "organism", "conveyance", "material", "outdoor", "land"}

# Lexicographer files that fit each group of photo_labels.tsv, best first.
GROUP_LEX = {
    "animal": ["noun.animal"],
    "plant": ["noun.plant", "noun.object"],
    "food": ["noun.food", "noun.plant"],
    "vehicle": ["noun.artifact"],
    "building": ["noun.artifact", "noun.location"],
    "landscape": ["noun.object", "noun.location", "noun.phenomenon", "noun.state"],
    "scene": ["noun.location", "noun.artifact", "noun.event", "noun.act", "noun.object"],
    "object": ["noun.artifact"],
    "people": ["noun.person", "noun.group"],
    "art": ["noun.artifact", "noun.communication"],
    "document": ["noun.communication", "noun.artifact"],
}

# Our table: label -> WordNet sense, where the rules above pick the wrong one.
SENSE = {
    "plant": "plant.n.02", "conveyance": "conveyance.n.03", "cow": "cow.n.01",
    "hedgehog": "hedgehog.n.02", "elk": "wapiti.n.01", "dolphin": "dolphin.n.02",
    "toad": "toad.n.01", "excavator": "power_shovel.n.01", "crane": "crane.n.04",
    "carriage": "carriage.n.02", "coach": "bus.n.01", "lorry": "lorry.n.02", "oak": "oak.n.02",
    "birch": "birch.n.02", "maple": "maple.n.02", "bamboo": "bamboo.n.02", "corn": "corn.n.03",
    "carrot": "carrot.n.03", "cereal": "cereal.n.03", "chocolate": "chocolate.n.02",
    "cake": "cake.n.03", "doughnut": "doughnut.n.02", "field": "field.n.01",
    "cup": "cup.n.01", "beer": "beer.n.01", "trainers": "gym_shoe.n.01",
    "notebook": "notebook.n.01", "paper": "paper.n.01", "girl": "female_child.n.01",
    "icon": "", "drink": "beverage.n.01", "room": "room.n.01",
}

# Our table: WordNet synset -> the label it stands for when it is some label's hypernym.
ALIAS = {
    "swine.n.01": "pig", "edible_fruit.n.01": "fruit", "food.n.01": "food",
}

# WordNet hypernym links that do not hold for a photo (a wheeled vehicle is no container).
IGNORE = {("wheeled_vehicle.n.01", "container.n.01")}

# Our table: label -> parent, overriding WordNet ("" for no parent).
PARENT = {
    # animals
    "hen": "chicken", "calf": "cattle", "lamb": "sheep", "foal": "horse", "kitten": "cat",
    "koi": "fish", "fossil": "", "panda": "bear", "peacock": "bird", "falcon": "bird_of_prey",
    "caterpillar": "insect", "alpaca": "mammal", "mandrill": "monkey", "dolphin": "mammal",
    # vehicles
    "crane": "machine", "van": "vehicle", "caravan": "vehicle", "cable_car": "vehicle",
    "steam_train": "train", "fishing_boat": "boat", "yacht": "boat", "sailing_ship": "ship",
    "sailing_boat": "boat", "aircraft_carrier": "ship", "submarine": "vehicle",
    "fighter_jet": "jet", "hot_air_balloon": "balloon", "horse_carriage": "carriage",
    "ambulance": "vehicle", "kayak": "boat",
    # plants
    "rapeseed_field": "field", "acorn": "nuts", "chestnut": "nuts", "cherry_blossom": "flower",
    "violet_flower": "flower", "autumn_leaves": "leaves", "leaves": "foliage", "hedge": "plant",
    "rose": "flower", "hydrangea": "flower", "hibiscus": "flower", "lilac": "flower",
    "camellia": "flower", "azalea": "flower", "lavender": "flower", "tulip": "flower",
    "lily": "flower", "daffodil": "flower", "iris": "flower", "chrysanthemum": "flower",
    "pansy": "flower", "bluebell": "flower", "crocus": "flower", "geranium": "flower",
    "dandelion": "flower", "magnolia": "flower", "water_lily": "flower", "lotus": "flower",
    "wildflowers": "flower", "bamboo": "plant",
    # food
    "nuts": "food", "coconut": "fruit", "ramen": "noodles", "roast_chicken": "food",
    "meatloaf": "food", "popcorn": "snack", "coffee_cup": "cup", "mug": "cup",
    "cup_of_tea": "tea", "cookie": "food", "biscuit": "food", "muffin": "food",
    # buildings, landscapes and scenes
    "plaque": "", "chapel": "church", "monastery": "building", "cabin": "house",
    "fort": "building", "arch_bridge": "bridge", "aqueduct": "structure", "city_wall": "wall",
    "stone_wall": "wall", "gate": "portal", "door": "portal", "doorway": "portal",
    "treehouse": "structure", "jetty": "pier", "tundra": "", "autumn_forest": "forest",
    "snowy_mountain": "mountain", "wheat_field": "field", "lavender_field": "field",
    "sunflower_field": "field", "flower_field": "field", "rocky_coast": "coast",
    "rice_terrace": "farmland", "night_sky": "sky", "traffic_jam": "", "fireworks": "",
    "aquarium": "", "night_city": "city", "football_pitch": "sports_field",
    # objects
    "christmas_stocking": "decoration", "sock": "clothing", "toilet": "",
    "magnifying_glass": "", "match": "", "punching_bag": "", "swing": "", "vase": "container",
    "slide_rule": "", "website": "", "ladder": "", "vending_machine": "machine",
    "stop_sign": "traffic_sign", "road_sign": "sign", "traffic_sign": "sign",
    "wine_glass": "glass", "smartphone": "mobile_phone", "toy_car": "toy", "toy_boat": "toy",
    "bicycle_helmet": "helmet", "christmas_decoration": "decoration", "high_chair": "chair",
    "bracelet": "jewellery", "ring": "jewellery", "cushion": "", "figurine": "sculpture",
    "playing_cards": "", "shorts": "clothing", "seat_belt": "", "spoon": "", "ladle": "",
    "doughnut": "food", "thimble": "", "pinwheel": "", "curtain": "", "water_tower": "tower",
    "beaker": "container", "hose": "", "wallpaper": "",
    # art and documents
    "collage": "art", "emblem": "", "watercolour": "painting", "comic": "",
    "letter": "document", "ticket_stub": "ticket", "slide": "", "handwritten_note": "note",
    "scanned_document": "document",
    # people
    "hands": "", "runner": "athlete", "soldier": "", "boy": "child", "bride": "woman",
    "wedding_couple": "couple", "elderly_person": "adult",
    # more animals
    "orca": "whale",
    # mid-level names. A castle, a palace, a prison, a factory and a hut are buildings
    # (WordNet: a fortification, a residence, institutions, a shelter); ruins need not be one.
    # An office, an attic, a basement and a home cinema are photographed as rooms. Zebu and
    # yak are domestic cattle (WordNet: a brahman, a wild ox); a puma counts among the big cats
    # (WordNet: a wildcat); juice is a drink (WordNet: a foodstuff). Water stays under food: its
    # prompts also match lakes and the sea, which must not become "drink".
    "castle": "building", "palace": "building", "prison": "building", "factory": "building",
    "hut": "building", "ruins": "structure", "office": "room", "attic": "room",
    "basement": "room", "home_cinema": "room", "zebu": "cattle", "yak": "cattle",
    "puma": "big_cat", "juice": "drink",
}


def read_labels():
    with open(LABELS) as f:
        next(f)
        return [tuple(line.rstrip("\n").split("\t")[:2]) for line in f]


def ancestors(s):
    """{synset: fewest hypernym steps from s}, s itself excluded."""
    dist, frontier, d = {}, [s], 0
    while frontier:
        d += 1
        nxt = []
        for x in frontier:
            for h in x.hypernyms() + x.instance_hypernyms():
                if (x.name(), h.name()) in IGNORE:
                    continue
                if h not in dist and h != s:
                    dist[h] = d
                    nxt.append(h)
        frontier = nxt
    return dist


def fits(s, group):
    if group == "vehicle":
        hyper = {h.name() for p in s.hypernym_paths() for h in p}
        return bool(hyper & {"conveyance.n.03", "vehicle.n.01", "craft.n.02"})
    return s.lexname() in GROUP_LEX.get(group, [s.lexname()])


def choose_senses(wn, rows):
    classes = {}  # label -> [(synset, kept its own name)]
    for wnid, name, label in imagenet_map(wn):
        syn = wn.synset_from_pos_and_offset("n", int(wnid[1:]))
        classes.setdefault(label, []).append((syn, norm(name.split(",")[0]) == label))
    sense, how = {}, {}
    for label, group in rows:
        if label in SENSE:
            sense[label], how[label] = (wn.synset(SENSE[label]) if SENSE[label] else None), "table"
            continue
        cands = wn.synsets(label, "n")
        own = classes.get(label, [])
        kept = [s for s, k in own if k]
        if kept:
            sense[label], how[label] = kept[0], "imagenet"
            continue
        above = [c for c in cands if any(c == s or c in ancestors(s) for s, _ in own)]
        if above:
            # The most specific of the label's senses that covers its classes.
            sense[label] = max(above, key=lambda c: c.min_depth())
            how[label] = "imagenet"
            continue
        fit = [c for c in cands if fits(c, group)]
        if fit:
            lex = GROUP_LEX.get(group)
            if lex:
                fit.sort(key=lambda c: lex.index(c.lexname()) if c.lexname() in lex else 0)
            sense[label], how[label] = fit[0], "group"
        elif own:
            sense[label], how[label] = own[0][0], "imagenet"
        elif cands:
            sense[label], how[label] = cands[0], "first"
        else:
            sense[label], how[label] = None, "none"
    return sense, how


def build(wn, rows):
    order = {l: i for i, (l, _) in enumerate(rows)}
    sense, how = choose_senses(wn, rows)
    stands = {}  # synset -> labels it stands for
    for label, _ in rows:
        if sense[label] is not None:
            stands.setdefault(sense[label], []).append(label)
    for syn, label in ALIAS.items():
        assert label in order, label
        stands.setdefault(wn.synset(syn), []).append(label)
    parent, source = {}, {}
    for label, _ in rows:
        if label in PARENT:
            parent[label], source[label] = PARENT[label], "table"
            continue
        s = sense[label]
        best = None
        if s is not None:
            hits = []
            for a, d in ancestors(s).items():
                for other in stands.get(a, []):
                    if other != label:
                        hits.append((d, other in BROAD, order[other], other))
            # The nearest label that is not broad; else the most specific broad one.
            narrow = [h for h in hits if not h[1]]
            if narrow:
                best = min(narrow)[3]
            elif hits:
                best = max(hits, key=lambda h: (sense[h[3]].min_depth(), -h[0]))[3]
        parent[label], source[label] = best or "", "wordnet" if best else ""
    return parent, source, sense, how


def check_tree(rows, parent):
    names = {l for l, _ in rows}
    problems = []
    for label, _ in rows:
        p = parent[label]
        if p and (p not in names or p == label):
            problems.append(f"{label}: parent {p!r} is not another label")
        seen, x = {label}, p
        while x:
            if x in seen:
                problems.append(f"{label}: cycle through {x}")
                break
            seen.add(x)
            x = parent.get(x, "")
    return problems


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--check", action="store_true", help="compare with the committed file")
    ap.add_argument("--verbose", action="store_true", help="print each label's sense and parent")
    a = ap.parse_args()
    wn = open_wordnet()
    rows = read_labels()
    parent, source, sense, how = build(wn, rows)
    problems = check_tree(rows, parent)
    for p in problems:
        print("error:", p, file=sys.stderr)
    if problems:
        return 1
    text = "label\tparent\n" + "".join(f"{l}\t{parent[l]}\n" for l, _ in rows)
    if a.verbose:
        for l, g in rows:
            s = sense[l]
            print(f"{g}\t{l}\t{s.name() if s else '-'}\t{how[l]}\t{parent[l]}\t{source[l]}")
    if a.check:
        same = os.path.exists(OUT) and open(OUT).read() == text
        print("up to date" if same else f"{OUT} differs from a rebuild")
        return 0 if same else 1
    with open(OUT, "w") as f:
        f.write(text)
    have = sum(1 for l, _ in rows if parent[l])
    children = Counter(parent[l] for l, _ in rows if parent[l])
    print(f"{len(rows)} labels, {have} with a parent, {len(rows) - have} without; "
          f"{sum(1 for l, _ in rows if source[l] == 'table')} parents from our table, "
          f"{len(SENSE)} senses and {len(ALIAS)} aliases from our table; in {OUT}")
    print("parents with most children:")
    for p, n in children.most_common(40):
        print(f"  {p}: {n}")
    broad = [(l, parent[l]) for l, _ in rows if parent[l] in BROAD]
    print(f"labels whose parent is broad ({len(broad)}):")
    for p in sorted({p for _, p in broad}):
        print(f"  {p}: " + " ".join(l for l, q in broad if q == p))
    return 0


if __name__ == "__main__":
    sys.exit(main())
