#!/usr/bin/python3
"""Makes the network menu's background, data/bg.jpg (800x600, drawn at the window's corner):

  a night stage in deep blue and violet, the game's title across the top, two fighters in
  the lower corners shouting at each other, the arcs of their voices spreading across the
  stage and crossing in the middle, and a dark panel in the centre where the menu's white
  lines stand (the menu text is centred in the window, five lines at most)

Everything is drawn here with PIL from fixed shapes and a fixed random seed, so a re-run
gives the same file.

Run with Debian's python3 (python3-pil, fonts-dejavu-core):
    /usr/bin/python3 tools/content/menu_bg.py
"""
import math
import os
import random

from PIL import Image, ImageDraw, ImageFilter, ImageFont

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "data")
FACE = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf"
W, H = 800, 600
PANEL = (250, 215, 550, 385)   # behind the menu lines, centred in the window

SKIN = (255, 214, 170)
BODY_LEFT = (52, 120, 200)
BODY_RIGHT = (200, 70, 90)
DARK = (20, 20, 40)
MOUTH_IN = (120, 20, 30)
WAVE_LEFT = (120, 200, 255)
WAVE_RIGHT = (255, 150, 120)


def lerp(a, b, k):
    return tuple(int(a[i] + (b[i] - a[i]) * k) for i in range(len(a)))


def sky(img):
    d = ImageDraw.Draw(img)
    for y in range(H):
        d.line([0, y, W, y], fill=lerp((12, 10, 40), (48, 20, 70), y / float(H)))
    rnd = random.Random(5)
    for _ in range(160):
        x, y = rnd.uniform(0, W), rnd.uniform(0, H * 0.7)
        v = rnd.randint(90, 200)
        r = rnd.choice((0.6, 0.8, 1.2))
        d.ellipse([x - r, y - r, x + r, y + r], fill=(v, v, v + 30 if v < 225 else 255))
    # the stage floor
    d.polygon([(0, 520), (W, 520), (W, H), (0, H)], fill=(30, 18, 45))
    for i in range(9):
        x = 40 + i * 90
        d.line([x, 520, x + (x - W / 2) * 0.3, H], fill=(50, 32, 70), width=2)
    d.line([0, 520, W, 520], fill=(90, 60, 120), width=3)


def waves(img, mouth, colour, towards):
    """Arcs of a voice leaving a mouth, fading as they spread."""
    layer = Image.new("RGBA", (W, H), (0, 0, 0, 0))
    d = ImageDraw.Draw(layer)
    mx, my = mouth
    start = -55 if towards > 0 else 125
    for k in range(14):
        r = 40 + k * 38
        alpha = int(200 * (1 - k / 14.0))
        d.arc([mx - r, my - r, mx + r, my + r], start, start + 110, fill=colour + (alpha,), width=5)
    img.alpha_composite(layer.filter(ImageFilter.GaussianBlur(1.2)))


def fighter(d, fx, fy, body, facing):
    """A big round-headed fighter, feet at (fx, fy), mouth wide open towards facing (+1/-1).
    Gives the mouth's centre."""
    s = 3.2
    def p(x, y):
        return (fx + facing * x * s, fy + y * s)
    def box(x0, y0, x1, y1):
        (ax, ay), (bx, by) = p(x0, y0), p(x1, y1)
        return [min(ax, bx), min(ay, by), max(ax, bx), max(ay, by)]
    # legs, leaning back into the shout
    d.line([p(-2, -14), p(-8, 0)], fill=DARK, width=int(3 * s))
    d.line([p(2, -14), p(7, 0)], fill=DARK, width=int(3 * s))
    # body
    d.rounded_rectangle(box(-9, -32, 7, -12), int(4 * s), fill=body, outline=DARK, width=4)
    # arms thrown back
    d.line([p(-6, -28), p(-17, -36)], fill=DARK, width=int(3 * s))
    d.line([p(4, -28), p(-9, -38)], fill=DARK, width=int(3 * s))
    # head
    d.ellipse(box(-13, -58, 13, -30), fill=SKIN, outline=DARK, width=4)
    d.ellipse(box(-1, -51, 4, -46), fill=DARK)
    # mouth wide open
    mouth = box(2, -44, 12, -34)
    d.ellipse(mouth, fill=MOUTH_IN, outline=DARK, width=3)
    return ((mouth[0] + mouth[2]) / 2.0, (mouth[1] + mouth[3]) / 2.0)


def title(img):
    font = ImageFont.truetype(FACE, 84)
    text = "VESMORA"
    left, top, right, bottom = font.getbbox(text)
    x = (W - (right - left)) / 2 - left
    y = 40 - top
    glow = Image.new("RGBA", (W, H), (0, 0, 0, 0))
    ImageDraw.Draw(glow).text((x, y), text, font=font, fill=(255, 170, 60, 220))
    img.alpha_composite(glow.filter(ImageFilter.GaussianBlur(9)))
    d = ImageDraw.Draw(img)
    d.text((x + 4, y + 5), text, font=font, fill=(40, 10, 40, 255))
    d.text((x, y), text, font=font, fill=(255, 236, 170, 255), stroke_width=2, stroke_fill=(120, 50, 20, 255))
    small = ImageFont.truetype(FACE, 18)
    line = "the voice is the weapon"
    l, t, r, b = small.getbbox(line)
    d.text(((W - (r - l)) / 2 - l, 140), line, font=small, fill=(200, 180, 230, 255))


def panel(img):
    layer = Image.new("RGBA", (W, H), (0, 0, 0, 0))
    d = ImageDraw.Draw(layer)
    d.rounded_rectangle(PANEL, 18, fill=(8, 6, 22, 200), outline=(150, 120, 200, 230), width=3)
    img.alpha_composite(layer)


def background():
    img = Image.new("RGBA", (W, H))
    sky(img)
    # the voices first, so that the fighters stand in front of them
    scratch = ImageDraw.Draw(Image.new("RGB", (W, H)))
    waves(img, fighter(scratch, 120, 560, BODY_LEFT, +1), WAVE_LEFT, +1)
    waves(img, fighter(scratch, 680, 560, BODY_RIGHT, -1), WAVE_RIGHT, -1)
    d = ImageDraw.Draw(img)
    fighter(d, 120, 560, BODY_LEFT, +1)
    fighter(d, 680, 560, BODY_RIGHT, -1)
    title(img)
    panel(img)
    path = os.path.join(ROOT, "bg.jpg")
    img.convert("RGB").save(path, quality=90, optimize=True)


if __name__ == "__main__":
    background()
