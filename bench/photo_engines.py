#!/usr/bin/env python3
"""Zero-shot CLIP against ResNet-50 on the labelled photos, and CLIP's prompt wordings.

    bench/vision_set.sh /tmp/vision-set
    bench/photo_engines.py /tmp/vision-set [--variants upright] [--timing 20]

Engines (the Python references of what the product runs):
- clip: CLIP ViT-B/32 (OpenAI's weights, timm/vit_base_patch32_clip_224.openai at the commit
  tools/photo_label_embeddings.py pins), scored against every label of models/photo_labels.tsv;
  each prompt wording (TEMPLATE_SETS) and each preprocessing (crop: CLIP's own, shorter side
  to 224 bicubic and the centre 224 x 224; squash: the whole photo to 224 x 224; pad: the
  whole photo centred on a square of CLIP's mean colour, then 224 x 224);
- resnet50: timm's resnet50.a1_in1k (ImageNet-1k classes), its own preprocessing; each class
  maps to a label as tools/photo_vocabulary.py maps it (WordNet hypernyms to the first of its
  COLLAPSE synsets, else our IMAGENET_LABEL table, else the class's own name), a label's
  probability the sum of its classes'.

Truth: DEST/truth.tsv's free-text subject mapped to the labels that would be right in a file
name (SUBJECT_LABELS, by judgement after looking at the photos; subjects not in it are matched
to label names word by word, longest first, and WordNet parents in PARENTS are accepted too;
photos of people also accept any label of the people group). Photos whose subject no label
names are left out of top-1/top-3 (listed with --list).

Reports, per engine: top-1 and top-3 hit rate over the photos with a nameable subject; the
precision/coverage curve (for each cut of the top label's confidence, the share of photos
given a label and the share of those labels that are right), on softmax(100 x cosine) over
the whole vocabulary and on the raw cosine; how often the top label is a generic one; and the
time per photo on one thread.
"""
import argparse
import collections
import hashlib
import os
import re
import statistics
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
sys.path.insert(0, os.path.join(ROOT, "tools"))
import photo_venv  # noqa: E402

photo_venv.ensure()
import numpy as np  # noqa: E402
import torch  # noqa: E402
from PIL import Image  # noqa: E402

import photo_label_embeddings as ple  # noqa: E402
import photo_vocabulary as voc  # noqa: E402

GROUP_WORD = {"animal": "animal", "plant": "plant", "food": "food", "vehicle": "vehicle",
              "building": "building", "landscape": "landscape", "scene": "place",
              "object": "object", "art": "art", "document": "document", "people": "person"}
TEMPLATE_SETS = {
    "single": ["a photo of a {}."],
    "ensemble": voc.TEMPLATES,
    "type_of": ["a photo of a {}, a type of {g}."],
    "ensemble+type_of": voc.TEMPLATES + ["a photo of a {}, a type of {g}."],
}

# Subject -> right labels, where word matching would miss or mislead ([] = nothing nameable).
SUBJECT_LABELS = {
    "35 mm camera": ["camera"], "Chinese junk under sail": ["sailing_ship", "boat", "sailing_boat"],
    "abalone": ["seashell"], "abbey on a tidal island": ["monastery", "island", "castle", "church"],
    "angelfish over a reef": ["tropical_fish", "fish", "coral_reef"], "apple_red": ["apple"],
    "bark with lichen": ["tree_bark", "lichen"], "blurred spider's web": ["spider_web"],
    "boots and rifle memorial": ["memorial", "boot", "rifle"], "building": ["apartment_building", "office_building", "hotel", "building"],
    "building with birds": ["palace", "mosque", "temple", "facade", "building", "bird", "pigeon"], "burnt bark": ["tree_bark", "log"],
    "cameraman": ["camera"], "capybara": ["capybara"], "caribou": ["reindeer", "deer"],
    "cat playing with a ball of wool": ["cat", "kitten", "yarn"],
    "chamois": ["goat", "ibex", "antelope"], "chateau over a river": ["castle", "palace"],
    "close-up of a green leaf": ["leaves", "foliage"], "coffee cup": ["coffee_cup", "cup", "coffee", "mug"],
    "cups": ["cup", "mug", "coffee_cup"], "mug": ["mug", "cup", "coffee_cup"],
    "dandelion clocks in a meadow": ["dandelion", "meadow", "wildflowers"],
    "dandelion seeds before orange flowers": ["dandelion", "flower", "wildflowers"],
    "dingo": ["dog", "dingo"], "doe": ["deer"], "domed building and arch at night": ["dome", "mosque", "monument", "palace"],
    "drinking glass": ["glass", "wine_glass"], "dromedary": ["camel"], "dump truck": ["truck", "lorry"],
    "fallen leaves": ["leaves", "autumn_leaves"], "field of daisies": ["daisy", "field", "flower_field", "meadow", "wildflowers"],
    "four photos of one face under different light": [], "fruit bat hanging": ["bat"],
    "fruits": ["fruit"], "gears of an old machine": ["gears", "machine"], "glittery blurred texture": [],
    "gosling walking on grass": ["goose", "bird"], "grid of face photos": [],
    "honey bee on an aster": ["bee", "flower"], "horse on a snowy plain": ["horse", "snow"],
    "ibex": ["ibex", "goat"], "jumbo jet": ["airplane", "jet"], "kangaroo with a joey": ["kangaroo"],
    "kitten on a stone": ["kitten", "cat"], "letter blocks A B C": ["toy"],
    "looking up at redwoods": ["tree", "forest"], "macaque": ["monkey"], "mandrill": ["mandrill", "baboon", "monkey"],
    "man's face with marked points": ["face"], "mariachi band": ["musician"],
    "minaret seen through an arch": ["mosque", "tower"], "mossy log": ["log", "moss"],
    "mudstone surface": ["rock_formation"], "multimeter": ["multimeter"],
    "narwhals at the sea surface": ["narwhal", "whale"],
    "newspaper page with photos of giraffes and a man": ["newspaper"],
    "nuthatch on a tree trunk": ["bird"], "objects on a table": [],
    "old brick pavilion": ["pavilion"], "open hand": ["hands"], "open hand, palm up": ["hands"],
    "opera house at night": ["opera_house"], "orange flower close up": ["flower"],
    "orchestra in a concert hall": ["concert", "orchestra", "musician"], "paint brushes": ["paintbrush", "brush"],
    "paratrooper under a parachute": ["parachute"], "parthenon": ["temple", "ruins"],
    "path through maize": ["corn", "field", "farmland"], "pebbles": ["pebbles"],
    "pika on a rock": ["pika"], "pitcher": ["jug"], "pliers": ["pliers"], "potted plant": ["houseplant", "flowerpot"],
    "power lines over a field": ["field", "farmland"], "ram": ["sheep"],
    "red sports convertible": ["car", "racing_car"], "renaissance chateau and lawn": ["castle", "palace"],
    "ring-tailed lemurs": ["lemur"], "scarlet macaw": ["parrot", "bird"], "sea lion": ["sea_lion", "seal"],
    "sickle": ["sickle"], "sledgehammer": ["hammer"], "slices of citrus fruit": ["fruit", "orange", "lemon", "lime"],
    "solar panels on a roof": ["solar_collector", "roof"], "sun behind a cloud": ["cloud", "sky", "sunset"],
    "swans with cygnets": ["swan"], "teddy bear": ["teddy_bear"], "toy boat in a walnut shell": ["toy_boat", "boat", "toy"],
    "toys": ["toy"], "two jaguars on rocks": ["jaguar", "leopard"], "wapiti": ["elk", "deer"],
    "water drop splash": ["water"], "water splash": ["water"], "weir on a river": ["river", "dam", "waterfall"],
    "wood grain close up": ["wood_processed", "tree_bark"], "wrasse underwater": ["tropical_fish", "fish"],
    "yak": ["yak", "cow"], "zebu": ["zebu", "cow", "bull"], "sweets": ["sweets", "candy"],
    "honey": ["honey"], "beetle car": ["car", "vintage_car"], "cables over a beach": ["beach"],
    "tower with a golden ball": ["tower"], "medieval walled city": ["city", "city_wall", "town", "castle"],
    "tree foliage against the sky": ["tree", "foliage", "leaves"], "sunlit leaves": ["leaves", "foliage"],
    "leaves with raindrops": ["leaves", "foliage"], "notebook": ["notebook", "book"],
    "lamb": ["lamb", "sheep"], "calf": ["calf", "cow"], "bull": ["bull", "cow"],
    "sheep grazing far away on a plain": ["sheep", "field", "meadow", "grassland"],
    "statue of liberty": ["statue", "monument"], "giant panda": ["panda"], "pink flamingo": ["flamingo", "bird"],
    "wild boar": ["boar", "pig"], "rowing boats on a shore": ["rowing_boat", "boat", "shore", "beach"],
}
# WordNet parents that are also right names (a pelican is rightly "bird").
PARENTS = ["bird", "fish", "flower", "tree", "dog", "cat", "monkey", "insect", "deer", "car",
           "truck", "boat", "ship", "bear", "antelope", "snake", "lizard", "mushroom", "fruit",
           "house", "church", "castle", "bridge", "duck", "seashell", "whale", "cow", "sheep", "goat"]


def load_vocab():
    rows = ple.read_labels(os.path.join(ROOT, "models", "photo_labels.tsv"))
    return [r[0] for r in rows], [r[1] for r in rows]


def words_to_labels(subject, vocab):
    w = re.findall(r"[a-z]+", subject.lower().replace("-", " "))
    used = [False] * len(w)
    found = []
    for n in (3, 2, 1):
        for i in range(len(w) - n + 1):
            if any(used[i:i + n]):
                continue
            g = "_".join(w[i:i + n])
            for c in (g, g[:-1] if g.endswith("s") else None, g[:-2] if g.endswith("es") else None):
                if c and c in vocab:
                    found.append(c)
                    used[i:i + n] = [True] * n
                    break
    return found


def truth(dest, vocab, groups, variants):
    """[(file, subject, right labels by accept, right labels by subject)] of nameable photos
    and [(file, subject, set(), set())] of the others."""
    wn = voc.open_wordnet()
    parents = {p: wn.synsets(p, "n")[0] for p in PARENTS}
    vocab_set = set(vocab)
    out = []
    with open(os.path.join(dest, "truth.tsv")) as f:
        head = next(f).rstrip("\n").split("\t")
        for line in f:
            r = dict(zip(head, line.rstrip("\n").split("\t")))
            if r["variant"] not in variants:
                continue
            subject = r["subject"]
            strict = list(SUBJECT_LABELS.get(subject, words_to_labels(subject, vocab_set)))
            for label in list(strict):
                syns = wn.synsets(label, "n")
                if syns:
                    hyper = {h for p in syns[0].hypernym_paths() for h in p}
                    strict += [p for p, s in parents.items() if s in hyper]
            strict = {g for g in strict if g in vocab_set}
            accept = {g for g in r.get("accept", "").split(",") if g in vocab_set} | strict
            if r.get("nameable", "yes") != "yes":
                accept, strict = set(), set()
            out.append((r["file"], subject, accept, strict))
    return out


def load_rgb(path):
    im = Image.open(path)
    im.load()
    if im.mode in ("RGBA", "LA", "P"):
        im = im.convert("RGBA")
        bg = Image.new("RGB", im.size, (255, 255, 255))
        bg.paste(im, mask=im.split()[3])
        return bg
    return im.convert("RGB")


MEAN = np.array((0.48145466, 0.4578275, 0.40821073), dtype=np.float32)
STD = np.array((0.26862954, 0.26130258, 0.27577711), dtype=np.float32)


def clip_tensor(im, mode):
    if mode == "crop":
        w, h = im.size
        s = 224 / min(w, h)
        im = im.resize((max(224, round(w * s)), max(224, round(h * s))), Image.BICUBIC)
        w, h = im.size
        l, t = (w - 224) // 2, (h - 224) // 2
        im = im.crop((l, t, l + 224, t + 224))
    elif mode == "squash":
        im = im.resize((224, 224), Image.BICUBIC)
    elif mode == "pad":
        w, h = im.size
        side = max(w, h)
        bg = Image.new("RGB", (side, side), tuple(round(255 * m) for m in MEAN))
        bg.paste(im, ((side - w) // 2, (side - h) // 2))
        im = bg.resize((224, 224), Image.BICUBIC)
    a = (np.asarray(im, dtype=np.float32) / 255 - MEAN) / STD
    return torch.from_numpy(a.transpose(2, 0, 1).copy())


def text_embeddings(model, tokenizer, vocab, groups, templates, cache):
    key = hashlib.sha256(repr((vocab, groups, templates)).encode()).hexdigest()[:16]
    path = os.path.join(cache, f"text-{key}.npy")
    if os.path.exists(path):
        return np.load(path)
    sets = [[t.format(n, g=GROUP_WORD.get(g, "thing")) for n in voc.names_of(l) for t in templates]
            for l, g in zip(vocab, groups)]
    e = ple.embed_prompt_sets(model, tokenizer, sets).numpy()
    np.save(path, e)
    return e


def softmax(x, axis=-1):
    x = x - x.max(axis=axis, keepdims=True)
    e = np.exp(x)
    return e / e.sum(axis=axis, keepdims=True)


def evaluate(name, scores, conf, vocab, groups, items, cuts):
    """scores: [photos, labels] to rank by; conf: [photos] the top label's confidence."""
    order = np.argsort(-scores, axis=1)[:, :3]
    named = [i for i, it in enumerate(items) if it[2]]
    top1 = sum(vocab[order[i, 0]] in items[i][2] for i in named)
    strict = [i for i in named if items[i][3]]
    top1s = sum(vocab[order[i, 0]] in items[i][3] for i in strict)
    top3s = sum(any(vocab[j] in items[i][3] for j in order[i]) for i in strict)
    top3 = sum(any(vocab[j] in items[i][2] for j in order[i]) for i in named)
    generic = sum(groups[order[i, 0]] == "generic" for i in range(len(items)))
    curve = []
    for c in cuts:
        given = [i for i in named if conf[i] >= c]
        right = sum(vocab[order[i, 0]] in items[i][2] for i in given)
        curve.append((c, len(given) / len(named), right / len(given) if given else float("nan")))
    return {"name": name, "n": len(named), "top1": top1 / len(named), "top3": top3 / len(named),
            "top1s": top1s / len(strict), "top3s": top3s / len(strict), "ns": len(strict),
            "generic": generic / len(items), "curve": curve, "order": order}


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("dest")
    ap.add_argument("--variants", default="upright", help="comma-separated truth.tsv variants")
    ap.add_argument("--timing", type=int, default=20, help="photos timed on one thread")
    ap.add_argument("--threads", type=int, default=os.cpu_count())
    ap.add_argument("--cache", default=os.path.join(os.path.expanduser("~/.cache"), "quillory-photo-engines"))
    ap.add_argument("--list", action="store_true", help="print each photo's top labels and truth")
    a = ap.parse_args()
    os.makedirs(a.cache, exist_ok=True)
    torch.set_grad_enabled(False)
    torch.set_num_threads(a.threads)
    vocab, groups = load_vocab()
    items = truth(a.dest, vocab, groups, set(a.variants.split(",")))
    photos = [os.path.join(a.dest, "photos", it[0]) for it in items]
    print(f"{len(items)} photos, {sum(1 for i in items if i[2])} with a nameable subject; "
          f"{len(vocab)} labels\n")
    images = [load_rgb(p) for p in photos]

    model, tokenizer, _ = ple.load_clip()
    results = []
    img = {}
    for mode in ("crop", "squash", "pad"):
        batch = torch.stack([clip_tensor(im, mode) for im in images])
        e = torch.cat([model.encode_image(batch[i:i + 64]) for i in range(0, len(batch), 64)])
        img[mode] = (e / e.norm(dim=-1, keepdim=True)).numpy()
    texts = {k: text_embeddings(model, tokenizer, vocab, groups, t, a.cache)
             for k, t in TEMPLATE_SETS.items()}
    prob_cuts = [0, 0.05, 0.1, 0.2, 0.3, 0.4, 0.5, 0.6, 0.7, 0.8, 0.9]
    cos_cuts = [0, 0.22, 0.24, 0.26, 0.28, 0.30, 0.32, 0.34]
    for mode in ("crop", "squash", "pad"):
        for k in TEMPLATE_SETS:
            cos = img[mode] @ texts[k].T
            p = softmax(100 * cos)
            results.append(evaluate(f"clip {k} {mode}", cos, p.max(1), vocab, groups, items, prob_cuts))
            if k == "ensemble":
                results.append(evaluate(f"clip {k} {mode} (raw cosine)", cos, cos.max(1), vocab,
                                        groups, items, cos_cuts))

    import timm
    rn = timm.create_model("resnet50.a1_in1k", pretrained=True).eval()
    cfg = timm.data.resolve_data_config({}, model=rn)
    tf = timm.data.create_transform(**cfg)
    wn_map = voc.imagenet_map(voc.open_wordnet())
    index = {l: i for i, l in enumerate(vocab)}
    cls_to_label = np.array([index[l] for _, _, l in wn_map])
    missing = sorted({l for _, _, l in wn_map if l not in index})
    assert not missing, missing
    batch = torch.stack([tf(im) for im in images])
    logits = torch.cat([rn(batch[i:i + 32]) for i in range(0, len(batch), 32)])
    pc = torch.softmax(logits, dim=-1).numpy()
    pl = np.zeros((len(items), len(vocab)), dtype=np.float32)
    for c in range(1000):
        pl[:, cls_to_label[c]] += pc[:, c]
    results.append(evaluate("resnet50", pl, pl.max(1), vocab, groups, items, prob_cuts))

    # Time per photo on one thread: decoding excluded, preprocessing and the model included.
    torch.set_num_threads(1)
    timing = {}
    sample = images[:a.timing]
    label_mat = torch.from_numpy(texts["ensemble"])

    def clip_one(im):
        e = model.encode_image(clip_tensor(im, "crop")[None])
        return (e / e.norm()) @ label_mat.T

    for name, fn in (("clip", clip_one), ("resnet50", lambda im: rn(tf(im)[None]))):
        fn(sample[0])
        ts = []
        for im in sample:
            t0 = time.perf_counter()
            fn(im)
            ts.append(time.perf_counter() - t0)
        timing[name] = statistics.median(ts) * 1000

    print("| engine / prompts / preprocessing | top-1 | top-3 | top-1 subject | top-3 subject | top label generic |")
    print("| --- | ---: | ---: | ---: | ---: | ---: |")
    for r in results:
        print(f"| {r['name']} | {r['top1']:.1%} | {r['top3']:.1%} | {r['top1s']:.1%} | "
              f"{r['top3s']:.1%} | {r['generic']:.1%} |")
    print(f"\n(top-1/top-3: right when in the photo's accept list, over the {results[0]['n']} "
          f"nameable photos; subject: right when it names the subject, over the "
          f"{results[0]['ns']} whose subject a label names; generic share over all {len(items)})\n")
    for r in results:
        if r["name"] in ("clip ensemble crop", "clip ensemble squash", "clip ensemble pad",
                         "clip ensemble crop (raw cosine)", "resnet50"):
            print(f"{r['name']}: confidence cut -> share labelled, share right")
            print("  " + "; ".join(f"{c:g}: {cov:.0%} {prec:.0%}" for c, cov, prec in r["curve"]))
    print("\n| engine | ms per photo, one thread (median of %d) |" % len(sample))
    print("| --- | ---: |")
    for k, v in timing.items():
        print(f"| {k} | {v:.0f} |")
    if a.list:
        best = next(r for r in results if r["name"] == "clip ensemble crop")
        rr = results[-1]
        for i, (n, s, good, _) in enumerate(items):
            c = [vocab[j] for j in best["order"][i]]
            r = [vocab[j] for j in rr["order"][i]]
            mark = "ok" if c[0] in good else ("--" if not good else "xx")
            print(f"{mark} {n} [{s}] clip={c} resnet={r} subject={sorted(items[i][3])[:6]}")


if __name__ == "__main__":
    main()
