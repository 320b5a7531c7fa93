#!/usr/bin/python3
"""Makes the default fighter's speech bubbles in data/character/default/:

  speech.png    a sheet of bubbles, 80x48 cells: one row per animation, two frames each
  speech.xml    its description: the animations "ha", "hej" and "fala" (sound waves)

A bubble is drawn with its frame origin at the fighter's mouth: the tip of its tail sits at
(6, 46) of the cell and the bubble rises up and to the right of it. The two frames of an
animation differ a little (a wobble), so a bubble seems to shake while it is shown.

Run with Debian's python3 (python3-pil): /usr/bin/python3 tools/content/speech.py
"""
import os

from PIL import Image, ImageDraw, ImageFont

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "data")
CELL_W, CELL_H = 80, 48
TIP = (6, 46)
FONT = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf"

PAPER = (255, 255, 245, 255)
INK = (30, 40, 70, 255)
LOUD = (200, 30, 40, 255)
WAVE = (230, 150, 20, 255)

# name, text (None: sound waves), frames
ANIMATIONS = [("ha", "HA!"), ("hej", "HEJ!"), ("fala", None)]


def out(path):
    full = os.path.join(ROOT, path)
    os.makedirs(os.path.dirname(full), exist_ok=True)
    return full


def bubble(d, ox, oy, text, frame, font):
    wob = frame  # 0 or 1 pixel
    box = [ox + 10, oy + 2 + wob, ox + CELL_W - 3, oy + 34 - wob]
    # the tail, from the mouth up into the bubble
    d.polygon([(ox + TIP[0], oy + TIP[1]), (ox + 16, oy + 30), (ox + 28, oy + 32)], fill=PAPER, outline=INK)
    d.rounded_rectangle(box, 10, fill=PAPER, outline=INK, width=2)
    d.line([ox + 17, oy + 30, ox + 27, oy + 31], fill=PAPER, width=3)  # tail joins the bubble
    cx, cy = (box[0] + box[2]) / 2.0, (box[1] + box[3]) / 2.0
    if text:
        w, h = d.textbbox((0, 0), text, font=font)[2:]
        d.text((cx - w / 2.0 + wob, cy - h / 2.0 - 1), text, font=font, fill=LOUD)
    else:
        for k in range(3):
            r = 5 + 6 * k + 2 * wob
            d.arc([cx - 18 - r, cy - r, cx - 18 + r, cy + r], -50, 50, fill=WAVE, width=3)


def speech():
    font = ImageFont.truetype(FONT, 17)
    sheet = Image.new("RGBA", (CELL_W * 2, CELL_H * len(ANIMATIONS)), (0, 0, 0, 0))
    d = ImageDraw.Draw(sheet)
    for row, (_, text) in enumerate(ANIMATIONS):
        for frame in range(2):
            bubble(d, frame * CELL_W, row * CELL_H, text, frame, font)
    sheet.save(out("character/default/speech.png"))
    lines = ['<?xml version="1.0"?>',
             "<!-- The default fighter's speech bubbles: the frame origin is the tip of the",
             "     tail, drawn at the fighter's mouth. One animation is picked per speech. -->",
             "<sprite>",
             '  <image relative="1">speech.png</image>']
    for row, (name, _) in enumerate(ANIMATIONS):
        lines.append('  <anim name="%s">' % name)
        lines.append('    <dir value="down" spd="6">')
        for frame in range(2):
            lines.append('      <frame x="%d" y="%d" w="%d" h="%d" sx="%d" sy="%d"/>'
                         % (frame * CELL_W, row * CELL_H, CELL_W, CELL_H, TIP[0], TIP[1]))
        lines.append("    </dir>")
        lines.append("  </anim>")
    lines.append("</sprite>")
    with open(out("character/default/speech.xml"), "w") as f:
        f.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    speech()
