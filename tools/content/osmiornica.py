#!/usr/bin/python3
"""Makes the arena "osmiornica" (the octopus) in data/arena/osmiornica/:

  bg.png    800x600 background: a sunken hall under the sea, a great octopus on the back
            wall listening with its tentacles spread, and a sandy floor where the fighters
            stand (the arena's bounds, set by its script, are x 40 to 760, y 330 to 580)
  bg.xml    its sprite description, one frame drawn at the window's corner

Everything is drawn here with PIL from fixed shapes and a fixed random seed, so a re-run
gives the same files.

Run with Debian's python3 (python3-pil): /usr/bin/python3 tools/content/osmiornica.py
"""
import math
import os
import random

from PIL import Image, ImageDraw

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "data")
W, H = 800, 600
WALL_FOOT = 300          # where the back wall meets the floor
BOUNDS = (40, 330, 760, 580)

OCTOPUS = (150, 70, 150, 255)
OCTOPUS_DARK = (100, 40, 110, 255)
SUCKER = (230, 170, 210, 255)
EYE = (250, 240, 200, 255)


def out(path):
    full = os.path.join(ROOT, path)
    os.makedirs(os.path.dirname(full), exist_ok=True)
    return full


def lerp(a, b, k):
    return tuple(int(a[i] + (b[i] - a[i]) * k) for i in range(len(a)))


def wall(d):
    for y in range(WALL_FOOT):
        d.line([0, y, W, y], fill=lerp((10, 30, 70, 255), (20, 80, 120, 255), y / float(WALL_FOOT)))
    # light from the surface
    for i, x in enumerate((120, 330, 560, 700)):
        d.polygon([(x - 20, 0), (x + 20, 0), (x + 70 - 15 * i, WALL_FOOT), (x - 10 - 15 * i, WALL_FOOT)],
                  fill=(60, 130, 170, 255))
    # stone blocks of the sunken hall
    for row, y in enumerate(range(40, WALL_FOOT, 52)):
        d.line([0, y, W, y], fill=(15, 50, 90, 255), width=2)
        for x in range(-60 + 50 * (row % 2), W, 100):
            d.line([x, y, x, min(y + 52, WALL_FOOT)], fill=(15, 50, 90, 255), width=2)


def tentacle(d, x0, y0, angle, length, curl, width):
    points = []
    a = angle
    x, y = x0, y0
    steps = 30
    for i in range(steps + 1):
        points.append((x, y, width * (1 - 0.8 * i / steps)))
        a += curl / steps
        x += math.cos(a) * length / steps
        y += math.sin(a) * length / steps
    for (x, y, r) in points:
        d.ellipse([x - r, y - r, x + r, y + r], fill=OCTOPUS, outline=None)
    for i, (x, y, r) in enumerate(points):
        if i % 3 == 1 and r > 4:
            d.ellipse([x - r * 0.35, y - r * 0.35, x + r * 0.35, y + r * 0.35], fill=SUCKER)


def octopus(d):
    cx, cy = 400, 120
    # tentacles spread over the wall, curling at the ends
    for k, (angle, curl) in enumerate([(2.9, -1.6), (2.5, -1.9), (2.1, 1.7), (1.75, 1.4),
                                       (1.4, -1.4), (1.05, -1.7), (0.65, 1.9), (0.25, 1.6)]):
        tentacle(d, cx + 40 * math.cos(angle), cy + 30 + 20 * math.sin(angle), angle, 230 - 10 * (k % 3),
                 curl, 16)
    # head and mantle
    d.ellipse([cx - 70, cy - 95, cx + 70, cy + 55], fill=OCTOPUS, outline=OCTOPUS_DARK, width=3)
    for (sx, sy, r) in [(-30, -50, 9), (25, -65, 6), (40, -25, 7), (-45, -10, 5)]:
        d.ellipse([cx + sx - r, cy + sy - r, cx + sx + r, cy + sy + r], fill=OCTOPUS_DARK)
    # eyes and a small round mouth: it listens
    for ex in (-28, 28):
        d.ellipse([cx + ex - 16, cy + 5, cx + ex + 16, cy + 33], fill=EYE, outline=OCTOPUS_DARK, width=2)
        d.rectangle([cx + ex - 3, cy + 12, cx + ex + 3, cy + 28], fill=(20, 20, 30, 255))
    d.ellipse([cx - 7, cy + 38, cx + 7, cy + 50], fill=OCTOPUS_DARK)


def floor(d):
    for y in range(WALL_FOOT, H):
        k = (y - WALL_FOOT) / float(H - WALL_FOOT)
        d.line([0, y, W, y], fill=lerp((150, 140, 100, 255), (200, 180, 120, 255), k))
    # ripples of light on the sand
    rnd = random.Random(7)
    for _ in range(140):
        x = rnd.uniform(0, W)
        y = rnd.uniform(WALL_FOOT + 10, H)
        w = 8 + 30 * (y - WALL_FOOT) / (H - WALL_FOOT)
        d.arc([x - w, y - 3, x + w, y + 3], 200, 340, fill=(225, 210, 150, 255), width=2)
    # the ring where the fighters stand: a rope of the arena's bounds
    x0, y0, x1, y1 = BOUNDS
    d.rounded_rectangle([x0 - 8, y0 - 8, x1 + 8, y1 + 8], 18, outline=(120, 80, 50, 255), width=4)
    d.line([0, WALL_FOOT, W, WALL_FOOT], fill=(40, 60, 70, 255), width=4)


def weeds_and_bubbles(d):
    rnd = random.Random(11)
    for x in (20, 70, 735, 780):
        for k in range(3):
            xs = x + 8 * k
            pts = [(xs + 10 * math.sin(i / 2.0 + k), WALL_FOOT + 20 - 14 * i) for i in range(12)]
            d.line(pts, fill=(40, 140, 70, 255), width=5)
    for _ in range(40):
        x = rnd.uniform(0, W)
        y = rnd.uniform(0, WALL_FOOT - 10)
        r = rnd.uniform(2, 7)
        d.ellipse([x - r, y - r, x + r, y + r], outline=(180, 220, 240, 255), width=1)


def background():
    img = Image.new("RGBA", (W, H))
    d = ImageDraw.Draw(img)
    wall(d)
    octopus(d)
    floor(d)
    weeds_and_bubbles(d)
    img.convert("RGB").save(out("arena/osmiornica/bg.png"), optimize=True)
    with open(out("arena/osmiornica/bg.xml"), "w") as f:
        f.write('<?xml version="1.0"?>\n'
                "<!-- The arena \"osmiornica\": one 800x600 picture drawn at the window's corner. -->\n"
                "<sprite>\n"
                '  <image relative="1">bg.png</image>\n'
                '  <anim name="background">\n'
                '    <dir value="down" spd="0"><frame x="0" y="0" w="800" h="600"/></dir>\n'
                "  </anim>\n"
                "</sprite>\n")


if __name__ == "__main__":
    background()
