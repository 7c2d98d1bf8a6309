#!/usr/bin/env python3
"""Embeds the labels of models/photo_labels.tsv with CLIP ViT-B/32's text tower.

    tools/photo_label_embeddings.py [--tsv models/photo_labels.tsv] [--out models/photo_label_embeddings.bin]

The model is OpenAI's CLIP ViT-B/32 as published on huggingface.co in timm's repo
timm/vit_base_patch32_clip_224.openai, pinned to commit REVISION; the file
open_clip_model.safetensors is checked against WEIGHTS_SHA256 before use and read with
open_clip (model "ViT-B-32", quick_gelu, as that repo's open_clip_config.json says). Each
label's prompts (the TSV's third column, " | " between them) are tokenised with CLIP's
tokenizer, embedded, each embedding normalised to unit length, the label's average normalised
again.

Output: 8-byte magic "QLEMB\\x01\\x00\\x00", uint32 LE count, uint32 LE dim (512), then count x dim
float32 LE, one unit row per label in the TSV's order. One thread, so the bytes are the same
on every run with the same packages; the SHA-256 is printed.

The vocabulary's sources are in tools/photo_vocabulary.py (ImageNet-1k's classes through
WordNet 3.0, COCO's 80 classes, our own lists of scenes, buildings, plants, food, objects,
documents and art, and the product's own labels). Requirements:
tools/photo_label_embeddings_packages.txt (made into a venv when /opt/clipenv is absent).
"""
import argparse
import hashlib
import os
import struct
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
sys.path.insert(0, HERE)
import photo_venv  # noqa: E402

REPO = "timm/vit_base_patch32_clip_224.openai"
REVISION = "a6f597a30f7b82c51704746581f9a4e41421e878"
WEIGHTS = "open_clip_model.safetensors"
WEIGHTS_SHA256 = "e6d1bd7789aa45192b3bf90570a789b478bae1b74ebcce7eddd908e83a2b7c31"
MAGIC = b"QLEMB\x01\x00\x00"


def sha256(path):
    h = hashlib.sha256()
    with open(path, "rb") as f:
        for block in iter(lambda: f.read(1 << 20), b""):
            h.update(block)
    return h.hexdigest()


def load_clip():
    """(model, tokenizer, preprocess) of the pinned checkpoint, on the CPU, in eval mode."""
    import open_clip
    import torch
    from huggingface_hub import hf_hub_download
    path = hf_hub_download(REPO, WEIGHTS, revision=REVISION)
    if sha256(path) != WEIGHTS_SHA256:
        raise SystemExit(f"{path}: SHA-256 is not {WEIGHTS_SHA256}")
    model, _, preprocess = open_clip.create_model_and_transforms(
        "ViT-B-32", pretrained=path, force_quick_gelu=True)
    model.eval()
    tokenizer = open_clip.get_tokenizer("ViT-B-32")
    torch.set_grad_enabled(False)
    return model, tokenizer, preprocess


def read_labels(tsv):
    rows = []
    with open(tsv) as f:
        header = next(f).rstrip("\n").split("\t")
        assert header == ["label", "group", "prompts"], header
        for line in f:
            label, group, prompts = line.rstrip("\n").split("\t")
            rows.append((label, group, prompts.split(" | ")))
    return rows


def encode_text(model, tokens):
    """open_clip's encode_text on the tokens up to the longest end token only: the text tower's
    attention is causal and it reads the end token's output, so the padding after it changes
    nothing but the time (77 positions against some 20)."""
    from open_clip.transformer import text_global_pool
    n = int(tokens.argmax(dim=-1).max()) + 1
    tokens = tokens[:, :n]
    x = model.token_embedding(tokens) + model.positional_embedding[:n]
    x = model.transformer(x, attn_mask=model.attn_mask[:n, :n])
    x = model.ln_final(x)
    x = text_global_pool(x, tokens, model.text_pool_type)
    return x @ model.text_projection


def embed_prompt_sets(model, tokenizer, prompt_sets, batch=256):
    """One unit vector per set: the normalised mean of its normalised prompt embeddings."""
    import torch
    flat = [p for ps in prompt_sets for p in ps]
    out = []
    for i in range(0, len(flat), batch):
        e = encode_text(model, tokenizer(flat[i:i + batch]))
        out.append(e / e.norm(dim=-1, keepdim=True))
    flat_e = torch.cat(out)
    rows, at = [], 0
    for ps in prompt_sets:
        m = flat_e[at:at + len(ps)].mean(0)
        rows.append(m / m.norm())
        at += len(ps)
    return torch.stack(rows)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--tsv", default=os.path.join(ROOT, "models", "photo_labels.tsv"))
    ap.add_argument("--out", default=os.path.join(ROOT, "models", "photo_label_embeddings.bin"))
    a = ap.parse_args()
    photo_venv.ensure()
    import numpy as np
    import torch
    torch.set_num_threads(1)
    rows = read_labels(a.tsv)
    model, tokenizer, _ = load_clip()
    emb = embed_prompt_sets(model, tokenizer, [ps for _, _, ps in rows]).numpy().astype("<f4")
    assert emb.shape == (len(rows), 512)
    assert np.allclose(np.linalg.norm(emb, axis=1), 1, atol=1e-5)
    with open(a.out, "wb") as f:
        f.write(MAGIC + struct.pack("<II", *emb.shape) + emb.tobytes())
    print(f"{len(rows)} labels x 512 in {a.out}")
    print(f"SHA-256 {sha256(a.out)}")


if __name__ == "__main__":
    main()
