"""WordNet 3.0 for the photo label tools, read from Debian's wordnet-base files.

Debian ships WordNet's database files in /usr/share/wordnet (package wordnet-base) but not the
`lexnames` table that NLTK's reader wants, and NLTK reads only from its own data folders. This
module copies the files into a cache folder, writes the table and an empty sense-key index (the 45 lexicographer files of
WordNet 3.0, as listed in lexnames(5WN)) and opens it with NLTK. The synset offsets are those of
ImageNet's class ids (n02084071 is dog.n.01).
"""
import os
import shutil
import subprocess

LEXNAMES = ("adj.all adj.pert adv.all noun.Tops noun.act noun.animal noun.artifact noun.attribute "
            "noun.body noun.cognition noun.communication noun.event noun.feeling noun.food noun.group "
            "noun.location noun.motive noun.object noun.person noun.phenomenon noun.plant "
            "noun.possession noun.process noun.quantity noun.relation noun.shape noun.state "
            "noun.substance noun.time verb.body verb.change verb.cognition verb.communication "
            "verb.competition verb.consumption verb.contact verb.creation verb.emotion verb.motion "
            "verb.perception verb.possession verb.social verb.stative verb.weather adj.ppl").split()
SOURCE = "/usr/share/wordnet"


def open_wordnet():
    if not os.path.exists(os.path.join(SOURCE, "data.noun")):
        subprocess.run(["apt-get", "install", "-y", "--no-install-recommends", "wordnet-base"],
                       check=True, env={**os.environ, "DEBIAN_FRONTEND": "noninteractive"})
    root = os.path.join(os.path.expanduser("~/.cache"), "quillory-nltk")
    dest = os.path.join(root, "corpora", "wordnet")
    if not os.path.exists(os.path.join(dest, "lexnames")):
        os.makedirs(dest, exist_ok=True)
        for name in os.listdir(SOURCE):
            shutil.copyfile(os.path.join(SOURCE, name), os.path.join(dest, name))
        pos = {"adj": 3, "adv": 4, "noun": 1, "verb": 2}
        with open(os.path.join(dest, "lexnames"), "w") as f:
            for i, name in enumerate(LEXNAMES):
                f.write(f"{i:02d}\t{name}\t{pos[name.split('.')[0]]}\n")
        # Sense keys are not used here; the reader only wants the file to exist.
        open(os.path.join(dest, "index.sense"), "w").close()
    import nltk
    nltk.data.path.insert(0, root)
    from nltk.corpus.reader.wordnet import WordNetCorpusReader
    return WordNetCorpusReader(dest, None)
