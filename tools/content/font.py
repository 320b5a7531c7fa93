#!/usr/bin/python3
"""Makes the game's bitmap font in data/font/:

  font_02.png   white glyphs on transparency (alpha is the glyph's coverage)
  font_02.xml   its sprite description: animation N is the glyph of byte N + 32, one
                frame in the "down" direction, so the 95 animations cover every
                printable ASCII character from the blank (32) to the tilde (126)

Every glyph frame is one line high (ascent + descent of the face); its width is the
glyph's advance less the one pixel of spacing that the text layout adds after each
glyph, widened where the ink reaches further. The blank's frame gives the width of a
blank and the line height. Drawn from DejaVu Sans Bold at 16 pixels, so a re-run gives
the same files.

Run with Debian's python3 (python3-pil, fonts-dejavu-core):
    /usr/bin/python3 tools/content/font.py
"""
import os

from PIL import Image, ImageDraw, ImageFont

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "data")
FACE = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf"
SIZE = 16
SHEET_WIDTH = 256
PAD = 1  # empty pixels between glyphs on the sheet


def glyph_box(font, ch):
    """Left offset of the ink (>= 0) and frame width of one glyph."""
    advance = int(round(font.getlength(ch)))
    left, _, right, _ = font.getbbox(ch)
    shift = max(0, -left)
    width = max(1, advance - 1, right + shift)
    return shift, width


def main():
    font = ImageFont.truetype(FACE, SIZE)
    ascent, descent = font.getmetrics()
    line = ascent + descent

    glyphs = []  # (character, shift, width)
    for code in range(32, 127):
        ch = chr(code)
        if ch == " ":
            glyphs.append((ch, 0, int(round(font.getlength(ch)))))
        else:
            shift, width = glyph_box(font, ch)
            glyphs.append((ch, shift, width))

    # rows of glyphs, left to right
    places, x, y = [], 0, 0
    for ch, shift, width in glyphs:
        if x + width > SHEET_WIDTH:
            x, y = 0, y + line + PAD
        places.append((x, y))
        x += width + PAD
    height = y + line
    sheet_height = 1
    while sheet_height < height:
        sheet_height *= 2

    sheet = Image.new("RGBA", (SHEET_WIDTH, sheet_height), (255, 255, 255, 0))
    mask = Image.new("L", sheet.size, 0)
    draw = ImageDraw.Draw(mask)
    for (ch, shift, width), (gx, gy) in zip(glyphs, places):
        if ch != " ":
            draw.text((gx + shift, gy), ch, fill=255, font=font)
    sheet.putalpha(mask)

    folder = os.path.join(ROOT, "font")
    os.makedirs(folder, exist_ok=True)
    sheet.save(os.path.join(folder, "font_02.png"))

    out = ['<?xml version="1.0"?>',
           "<!-- Bitmap font: animation N is the glyph of byte N + 32. Made by",
           "     tools/content/font.py from DejaVu Sans Bold, %d px; line height %d. -->"
           % (SIZE, line),
           "<sprite>",
           '  <image relative="1">font_02.png</image>']
    for (ch, shift, width), (gx, gy) in zip(glyphs, places):
        out.append('  <anim><dir value="down" spd="0"><frame x="%d" y="%d" w="%d" h="%d"/>'
                   "</dir></anim>" % (gx, gy, width, line))
    out.append("</sprite>")
    with open(os.path.join(folder, "font_02.xml"), "w") as f:
        f.write("\n".join(out) + "\n")


if __name__ == "__main__":
    main()
