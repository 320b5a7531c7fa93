#!/usr/bin/python3
"""Makes the game's own pictures and their sprite descriptions in data/:

  icon.bmp                          32x32 window icon: a shouting mouth
  arena/default/bg.png, bg.xml      the default arena: 800x600 hall with sound panels
  arena/default/bg.spr, bg.txt      the same background as a text description
  character/default/character.png   the default fighter's sheet, 64x64 cells
  character/default/character.xml   its animations, facing right and left
  character/default/shadow.png      a soft ellipse under the fighter
  character/default/shadow.xml      its description; shadow.spr and shadow.txt the same
                                    as a text description

The fighter is a round-headed figure whose weapon is its voice: a big mouth, sound arcs
when it speaks, hands over the mouth when it defends. Everything is drawn here with PIL
from fixed shapes, so a re-run gives the same files.

Run with Debian's python3 (python3-pil): /usr/bin/python3 tools/content/graphics.py
"""
import math
import os

from PIL import Image, ImageDraw

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "data")
CELL = 64            # fighter frame size
ORIGIN = (32, 62)    # the feet: the point drawn at the fighter's position
MOUTH = (11, -42)    # anchor of speech bubbles, from the feet, facing right

SKIN = (255, 214, 170, 255)
BODY = (52, 120, 200, 255)
DARK = (30, 40, 70, 255)
MOUTH_IN = (120, 20, 30, 255)
WAVE = (255, 240, 90, 255)


def out(path):
    full = os.path.join(ROOT, path)
    os.makedirs(os.path.dirname(full), exist_ok=True)
    return full


# --- the fighter -------------------------------------------------------------------

def figure(d, ox, oy, pose, t):
    """Draws one right-facing frame into the cell whose top-left corner is (ox, oy)."""
    fx, fy = ox + ORIGIN[0], oy + ORIGIN[1]  # feet
    if pose == "dead":
        # lying on the back, mouth open to the sky
        d.rounded_rectangle([fx - 22, fy - 12, fx + 10, fy - 2], 4, fill=BODY, outline=DARK)
        d.ellipse([fx + 8, fy - 18, fx + 26, fy], fill=SKIN, outline=DARK)
        d.ellipse([fx + 14, fy - 16, fx + 20, fy - 12], fill=MOUTH_IN)
        d.line([fx - 22, fy - 4, fx - 30, fy - 2], fill=DARK, width=3)
        return
    bob = [0, 1][t % 2] if pose == "standing" else 0
    lift = -6 if pose == "falling" else 0
    top = fy - 36 + bob + lift
    # legs
    if pose == "moving":
        swing = [-7, -2, 7, 2][t % 4]
    elif pose == "falling":
        swing = 5
    else:
        swing = 3
    d.line([fx, top + 20, fx - swing, fy + lift], fill=DARK, width=4)
    d.line([fx, top + 20, fx + swing, fy + lift], fill=DARK, width=4)
    # body
    d.rounded_rectangle([fx - 9, top, fx + 9, top + 22], 6, fill=BODY, outline=DARK)
    # head
    hx, hy = fx + 2, top - 10
    d.ellipse([hx - 11, hy - 11, hx + 11, hy + 11], fill=SKIN, outline=DARK)
    d.ellipse([hx + 1, hy - 6, hx + 4, hy - 3], fill=DARK)  # eye
    # mouth: closed, open, wide open
    if pose == "speaking":
        h = [3, 6, 4][t % 3]
        d.ellipse([hx + 3, hy + 1, hx + 11, hy + 1 + h], fill=MOUTH_IN, outline=DARK)
        for k in range(1 + t % 3):
            r = 8 + 6 * k
            d.arc([hx + 6 - r, hy + 3 - r, hx + 6 + r + 8, hy + 3 + r], -40, 40, fill=WAVE, width=2)
    else:
        d.line([hx + 4, hy + 4, hx + 10, hy + 4], fill=MOUTH_IN, width=2)
    # arms
    if pose == "defending":
        # both hands over the mouth, elbows out
        d.line([fx - 6, top + 6, hx + 10, hy + 5], fill=SKIN, width=4)
        d.line([fx + 6, top + 8, hx + 10, hy + 7], fill=SKIN, width=4)
        d.rectangle([hx + 8, hy + 1, hx + 13, hy + 9], fill=(220, 230, 240, 255), outline=DARK)
    elif pose == "falling":
        d.line([fx - 6, top + 4, fx - 14, top - 8], fill=SKIN, width=4)
        d.line([fx + 6, top + 4, fx + 14, top - 8], fill=SKIN, width=4)
    elif pose == "speaking":
        d.line([fx + 6, top + 6, fx + 18, top + 2], fill=SKIN, width=4)
        d.line([fx - 6, top + 6, fx - 10, top + 18], fill=SKIN, width=4)
    else:
        reach = [-3, 3, -3, 3][t % 4] if pose == "moving" else 0
        d.line([fx - 6, top + 6, fx - 10 + reach, top + 18], fill=SKIN, width=4)
        d.line([fx + 6, top + 6, fx + 10 - reach, top + 18], fill=SKIN, width=4)


# index 0 is what a fighter shows when nothing else applies (and while rising)
ANIMATIONS = [
    ("standing", 2, 2.0),
    ("moving", 4, 8.0),
    ("falling", 1, 1.0),
    ("speaking", 3, 8.0),
    ("defending", 1, 1.0),
    ("dead", 1, 1.0),
]


def fighter():
    sheet = Image.new("RGBA", (512, 512), (0, 0, 0, 0))
    d = ImageDraw.Draw(sheet)
    for row, (pose, frames, _) in enumerate(ANIMATIONS):
        for t in range(frames):
            figure(d, t * CELL, row * CELL, pose, t)
    # facing left: the right half of the sheet holds every cell mirrored
    right = sheet.crop((0, 0, 256, 512))
    for row, (_, frames, _) in enumerate(ANIMATIONS):
        for t in range(frames):
            cell = right.crop((t * CELL, row * CELL, (t + 1) * CELL, (row + 1) * CELL))
            sheet.paste(cell.transpose(Image.FLIP_LEFT_RIGHT), (256 + t * CELL, row * CELL))
    sheet.save(out("character/default/character.png"))

    lines = ['<?xml version="1.0"?>',
             "<!-- The default fighter: 64x64 cells, feet at (32, 62), mouth anchor for",
             "     speech bubbles. Right-facing cells on the left half of the sheet,",
             "     the same cells mirrored on the right half. -->",
             "<sprite>",
             '  <image relative="1">character.png</image>']
    for row, (pose, frames, speed) in enumerate(ANIMATIONS):
        lines.append('  <anim name="%s">' % pose)
        for side in ("right", "left"):
            lines.append('    <dir value="%s" spd="%g">' % (side, speed))
            for t in range(frames):
                if side == "right":
                    x, sx, ax = t * CELL, ORIGIN[0], MOUTH[0]
                else:
                    x, sx, ax = 256 + t * CELL, CELL - ORIGIN[0], -MOUTH[0]
                lines.append('      <frame x="%d" y="%d" w="%d" h="%d" sx="%d" sy="%d" ax="%d" ay="%d"/>'
                             % (x, row * CELL, CELL, CELL, sx, ORIGIN[1], ax, MOUTH[1]))
            lines.append("    </dir>")
        lines.append("  </anim>")
    lines.append("</sprite>")
    with open(out("character/default/character.xml"), "w") as f:
        f.write("\n".join(lines) + "\n")


def shadow():
    img = Image.new("RGBA", (48, 16), (0, 0, 0, 0))
    for y in range(16):
        for x in range(48):
            dx, dy = (x + 0.5 - 24) / 22.0, (y + 0.5 - 8) / 7.0
            r = dx * dx + dy * dy
            if r < 1:
                img.putpixel((x, y), (0, 0, 0, int(150 * (1 - r) ** 0.7)))
    img.save(out("character/default/shadow.png"))
    with open(out("character/default/shadow.xml"), "w") as f:
        f.write('<?xml version="1.0"?>\n'
                "<!-- A soft ellipse centred on the fighter's feet. -->\n"
                "<sprite>\n"
                '  <image relative="1">shadow.png</image>\n'
                '  <anim name="shadow">\n'
                '    <dir value="down" spd="0"><frame x="0" y="0" w="48" h="16" sx="24" sy="8"/></dir>\n'
                "  </anim>\n"
                "</sprite>\n")
    # the same as a text description: image ; animation file ; line end
    with open(out("character/default/shadow.spr"), "w") as f:
        f.write("character/default/shadow.png;character/default/shadow.txt;\n")
    with open(out("character/default/shadow.txt"), "w") as f:
        f.write("-- a soft ellipse centred on the fighter's feet\n"
                "anim 0 0 shadow\n"
                "frame 1 0 0 48 16 24 8\n")


# --- the arena -----------------------------------------------------------------------

def background():
    w, h = 800, 600
    img = Image.new("RGBA", (w, h))
    d = ImageDraw.Draw(img)
    # wall: a dusky gradient
    for y in range(380):
        k = y / 380.0
        d.line([0, y, w, y], fill=(int(40 + 50 * k), int(30 + 40 * k), int(80 + 40 * k), 255))
    # sound panels on the wall: rows of rounded tiles with ripple rings
    for i in range(7):
        cx = 60 + i * 113
        d.rounded_rectangle([cx - 40, 70, cx + 40, 250], 10, fill=(70, 60, 120, 255),
                            outline=(110, 100, 170, 255), width=2)
        for r in (10, 20, 30):
            d.ellipse([cx - r, 160 - r, cx + r, 160 + r], outline=(140, 120, 200, 255), width=2)
    # floor: warm boards in perspective
    for y in range(380, h):
        k = (y - 380) / 220.0
        d.line([0, y, w, y], fill=(int(150 - 40 * k), int(100 - 30 * k), int(60 - 20 * k), 255))
    for i in range(-8, 17):
        x0 = 400 + (i * 50 - 400) * 0.55
        x1 = 400 + (i * 50 - 400) * 1.6
        d.line([x0, 380, x1, h], fill=(110, 70, 40, 255), width=2)
    for y in (410, 450, 505, 570):
        d.line([0, y, w, y], fill=(120, 78, 45, 255), width=1)
    d.line([0, 380, w, 380], fill=(60, 40, 30, 255), width=4)
    img.convert("RGB").save(out("arena/default/bg.png"), optimize=True)
    with open(out("arena/default/bg.xml"), "w") as f:
        f.write('<?xml version="1.0"?>\n'
                "<!-- The default arena: one 800x600 picture drawn at the window's corner. -->\n"
                "<sprite>\n"
                '  <image relative="1">bg.png</image>\n'
                '  <anim name="background">\n'
                '    <dir value="down" spd="0"><frame x="0" y="0" w="800" h="600"/></dir>\n'
                "  </anim>\n"
                "</sprite>\n")
    with open(out("arena/default/bg.spr"), "w") as f:
        f.write("arena/default/bg.png;arena/default/bg.txt;\n")
    with open(out("arena/default/bg.txt"), "w") as f:
        f.write("-- the default arena as a strip of one frame\n"
                "1 0 0 800 600 0 0\n")


# --- the icon --------------------------------------------------------------------------

def icon():
    img = Image.new("RGB", (32, 32), (52, 120, 200))
    d = ImageDraw.Draw(img)
    d.ellipse([3, 5, 21, 27], fill=SKIN[:3], outline=DARK[:3])
    d.ellipse([11, 14, 20, 22], fill=MOUTH_IN[:3], outline=DARK[:3])
    for r in (5, 9):
        d.arc([18 - r, 18 - r, 18 + r + 4, 18 + r], -45, 45, fill=WAVE[:3], width=2)
    img.save(out("icon.bmp"))


if __name__ == "__main__":
    fighter()
    shadow()
    background()
    icon()
