"""Runs the calling photo label tool inside a Python venv that has the packages of
tools/photo_label_embeddings_packages.txt: /opt/clipenv when it exists, else one made in
~/.cache/quillory-clipenv. Call ensure() before importing torch."""
import os
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
PACKAGES = os.path.join(HERE, "photo_label_embeddings_packages.txt")


def ensure():
    try:
        import open_clip  # noqa: F401
        import timm  # noqa: F401
        import nltk  # noqa: F401
        return
    except ImportError:
        pass
    venv = "/opt/clipenv"
    if not os.path.exists(os.path.join(venv, "bin", "python")):
        venv = os.path.join(os.path.expanduser("~/.cache"), "quillory-clipenv")
        py = os.path.join(venv, "bin", "python")
        if not os.path.exists(py):
            subprocess.run([sys.executable, "-m", "venv", venv], check=True)
        subprocess.run([py, "-m", "pip", "install", "-q", "-r", PACKAGES], check=True)
    py = os.path.join(venv, "bin", "python")
    if os.path.realpath(sys.executable) == os.path.realpath(py):
        raise SystemExit(f"{py} lacks the packages of {PACKAGES}")
    os.execv(py, [py, *sys.argv])
