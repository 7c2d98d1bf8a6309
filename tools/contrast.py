#!/usr/bin/env python3
"""Contrast of some of the panel's controls, measured in the pictures tools/screenshots.sh
writes (build/screenshots/, with places.txt saying where each control is drawn).

For each control: its background is the colour that covers most of the ring of pixels just
around it (for a check box) or most of its own rectangle (for text); what is drawn on it is
the pixel inside that differs most from that background. The WCAG ratio of the two is the
figure; text needs 4.5 and a control's edge 3.

    tools/contrast.py [build/screenshots]      (needs Pillow: python3-pil)
"""
import collections
import sys
from pathlib import Path

from PIL import Image


def luminance(rgb):
    def channel(v):
        v /= 255
        return v / 12.92 if v <= 0.04045 else ((v + 0.055) / 1.055) ** 2.4
    r, g, b = rgb[:3]
    return 0.2126 * channel(r) + 0.7152 * channel(g) + 0.0722 * channel(b)


def ratio(a, b):
    la, lb = luminance(a), luminance(b)
    return (max(la, lb) + 0.05) / (min(la, lb) + 0.05)


def main():
    folder = Path(sys.argv[1] if len(sys.argv) > 1 else "build/screenshots")
    tray(folder)
    for line in (folder / "places.txt").read_text().splitlines():
        picture, name, x, y, w, h = line.split()
        x, y, w, h = map(int, (x, y, w, h))
        img = Image.open(folder / f"{picture}.png").convert("RGB")
        inside = [img.getpixel((i, j)) for i in range(x, x + w) for j in range(y, y + h)]
        if name == "loginItem":  # an empty check box: its edge against what is around it
            ring = [img.getpixel((i, j)) for i in range(max(0, x - 3), min(img.width, x + w + 3))
                    for j in (max(0, y - 3), min(img.height - 1, y + h + 2))]
            background = collections.Counter(ring).most_common(1)[0][0]
            need = 3.0
        else:
            background = collections.Counter(inside).most_common(1)[0][0]
            need = 4.5
        drawn = max(inside, key=lambda p: ratio(p, background))
        figure = ratio(drawn, background)
        print(f"{picture:12} {name:14} {figure:5.2f}:1  (needs {need}) {'ok' if figure >= need else 'LOW'}"
              f"  #{''.join(f'{c:02x}' for c in drawn)} on #{''.join(f'{c:02x}' for c in background)}")


def tray(folder):
    """The tray symbols picture: four bars of 40 rows (light bar and light theme, dark and dark,
    dark bar with a light theme's symbol, light bar with a dark theme's)."""
    img = Image.open(folder / "30-tray-symbols.png").convert("RGB")
    for row, what in enumerate(("light bar, light theme", "dark bar, dark theme", "dark bar, light theme",
                                "light bar, dark theme")):
        pixels = [img.getpixel((i, j)) for i in range(img.width) for j in range(row * 40, row * 40 + 40)]
        background = collections.Counter(pixels).most_common(1)[0][0]
        drawn = max(pixels, key=lambda p: ratio(p, background))
        print(f"tray symbol  {what:24} {ratio(drawn, background):5.2f}:1  (needs 3.0)")


if __name__ == "__main__":
    main()
