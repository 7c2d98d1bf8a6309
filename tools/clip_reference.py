#!/usr/bin/env python3
"""Reference embeddings of CLIP ViT-B/32's image tower for the photo classifier's tests.

    tools/clip_reference.py > tests/fixtures/clip/reference_embeddings.tsv

Runs open_clip's own model and preprocessing (the pinned hub commit of
timm/vit_base_patch32_clip_224.openai) on photos that Debian's python3-skimage ships, and
prints one row per photo: its path, then the 512 numbers of its unit embedding. The tests
embed the same photos with our code and compare. Needs the packages of
tools/clip_reference_packages.txt (PyPI) in a virtual environment.
"""
import sys

import open_clip
import torch
from PIL import Image

MODEL = "hf-hub:timm/vit_base_patch32_clip_224.openai"
PHOTOS = [
    "/usr/lib/python3/dist-packages/skimage/data/chelsea.png",
    "/usr/lib/python3/dist-packages/skimage/data/coffee.png",
    "/usr/lib/python3/dist-packages/skimage/data/astronaut.png",
]


def main():
    model, _, preprocess = open_clip.create_model_and_transforms(MODEL)
    model.eval()
    print("# path\tembedding (open_clip %s, %s)" % (open_clip.__version__, MODEL))
    with torch.no_grad():
        for path in PHOTOS:
            x = preprocess(Image.open(path).convert("RGB")).unsqueeze(0)
            e = model.encode_image(x)
            e = (e / e.norm(dim=-1, keepdim=True))[0]
            print(path + "\t" + " ".join("%.7g" % float(v) for v in e))


if __name__ == "__main__":
    sys.exit(main())
