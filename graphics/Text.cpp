/*
 * Lays out a string as lines of bitmap-font glyphs inside a box and turns them into quads of a
 * vertex buffer. setText and appendText only mark the text dirty. update then clears the buffer,
 * runs layout (split at line breaks, trim, measure, wrap, cut, drop lines below the box, then trim
 * and measure again) and fill, which places one quad per visible glyph by the alignment flags.
 * advance is the one rule for pen movement, so measuring, wrapping, cutting and filling agree on
 * positions.
 */
#include "graphics/Text.h"

#include <algorithm>

#include "graphics/Alpha.h"
#include "graphics/Render.h"

namespace UI {

namespace {

// Control bytes, byte 0 and space are all blanks: they take room but get no glyph.
bool isBlank(unsigned char b) { return b <= 32; }

}  // namespace

// The default flags 0x349 are LEFT, TOP, WRAP, OVERFLOW_X and OVERFLOW_Y.
Text::Text()
    : dirty(true), width(0), height(0), textWidth(0), textHeight(0), lineHeight(0),
      spaceWidth(0), tabWidth(0), alpha(255), flags(DEFAULT_FLAGS) {}

Text::Text(const std::string& fontName, const std::string& s, int w, int h, int lh, int sw,
           int tw)
    : Text() {
    init(fontName, s, w, h, lh, sw, tw);
}

Text::~Text() { release(); }

void Text::init(const std::string& fontName, const std::string& s, int w, int h, int lh, int sw,
                int tw) {
    width = w;
    height = h;
    lineHeight = lh;
    spaceWidth = sw;
    tabWidth = tw;
    setFont(fontName);
    setText(s);
    initBuffer();
}

void Text::setFont(const std::string& name) {
    font.setSprite(name);
    const Graphics::Sprite* s = font.getSprite();
    const SpriteFrame* blank = s ? s->getFrame(0, DIR_DOWN, 0) : nullptr;
    // Byte 32 is animation 0, so its frame sizes the blank. For example, a blank 8 wide and 12
    // high with all three sizes at -1 gives line height 12, space 8 and tab 32; the tab is set
    // last because it needs the settled space width.
    if (lineHeight < 0) lineHeight = blank ? blank->h : 0;
    if (spaceWidth < 0) spaceWidth = blank ? blank->w : 0;
    if (tabWidth < 0) tabWidth = 4 * spaceWidth;
}

void Text::initBuffer() {
    // A second init releases the buffer's sprite, so the font is given after it.
    buffer.init();
    buffer.setSprite(font);
}

void Text::setText(const std::string& s) {
    dirty = true;
    text = s;
}

void Text::appendText(const std::string& s) { setText(text + s); }

void Text::update() {
    if (!dirty) return;
    dirty = false;
    // The buffer is emptied first because fill only appends.
    buffer.clear();
    layout();
    fill();
}

const SpriteFrame* Text::glyph(unsigned char b) const {
    if (isBlank(b)) return nullptr;
    const Graphics::Sprite* s = font.getSprite();
    return s ? s->getFrame(b - 32, DIR_DOWN, 0) : nullptr;
}

int Text::advance(unsigned char b, int pen) const {
    // A carriage return moves the pen back to the line start and a line feed leaves it where it
    // is. A tab goes to the next multiple of tabWidth, e.g. pen 10 with tabWidth 32 moves 22, and
    // a pen already on a stop moves a full tab; with tabWidth 0 a tab counts as a plain blank.
    if (b == 13) return -pen;
    if (b == 10) return 0;
    if (b == 9 && tabWidth > 0) return (pen / tabWidth + 1) * tabWidth - pen;
    const SpriteFrame* g = glyph(b);
    return g ? g->w + 1 : spaceWidth;
}

int Text::lineWidth(int start, int count) const {
    if (!font.hasSprite()) return 0;
    // The width is the widest pen position, not the final one, since a carriage return can move
    // the pen back.
    int pen = 0, widest = 0;
    const int end = std::min(start + count, static_cast<int>(text.size()));
    for (int i = start; i < end; ++i) {
        unsigned char b = static_cast<unsigned char>(text[i]);
        if (b == 10) break;
        pen += advance(b, pen);
        widest = std::max(widest, pen);
    }
    return widest;
}

int Text::wordWidth(int start, int count) const {
    if (!font.hasSprite()) return 0;
    int sum = 0;
    const int end = std::min(start + count, static_cast<int>(text.size()));
    for (int i = start; i < end; ++i) {
        unsigned char b = static_cast<unsigned char>(text[i]);
        if (isBlank(b)) break;
        sum += advance(b, 0);
    }
    return sum;
}

void Text::trim() {
    for (Line& line : lines) {
        // Centred and right-aligned lines lose leading blanks, left-aligned and centred ones
        // trailing blanks, but a line keeps its last character.
        if (flags & (CENTRE | RIGHT))
            while (line.length > 0 && isBlank(static_cast<unsigned char>(text[line.start]))) {
                ++line.start;
                --line.length;
            }
        if (flags & (LEFT | CENTRE))
            while (line.length > 1 &&
                   isBlank(static_cast<unsigned char>(text[line.start + line.length - 1])))
                --line.length;
    }
}

void Text::measure() {
    for (Line& line : lines) line.width = lineWidth(line.start, line.length);
}

void Text::wrap() {
    for (auto it = lines.begin(); it != lines.end(); ++it) {
        const int end = it->start + it->length;
        int pen = 0;
        for (int i = it->start; i < end; ++i) {
            unsigned char b = static_cast<unsigned char>(text[i]);
            pen += advance(b, pen);
            if (!isBlank(b)) continue;
            // Splits at a blank when the pen past it plus the next word overruns the box. For
            // example, with width 50, glyph advance 10 and space 5, "abc def" is at 35 after the
            // space, and 30 more for "def" makes 65, so "def" moves down. The rest is inserted
            // next, and the outer loop wraps it in turn.
            if (pen + wordWidth(i + 1, end - i - 1) <= width) continue;
            Line rest(i, end - i);
            while (rest.length > 0 && isBlank(static_cast<unsigned char>(text[rest.start]))) {
                ++rest.start;
                --rest.length;
            }
            it->length = i - it->start;  // both parts are measured by the second pass
            lines.insert(std::next(it), rest);
            break;
        }
    }
}

void Text::cut() {
    for (Line& line : lines) {
        int pen = 0;
        for (int i = line.start; i < line.start + line.length; ++i) {
            pen += advance(static_cast<unsigned char>(text[i]), pen);
            // The byte that takes the pen past the width is dropped with the rest, e.g. width 25
            // and advance 10 keep two bytes.
            if (pen > width) {
                line.length = i - line.start;
                break;
            }
        }
    }
}

void Text::measureBlock() {
    // textWidth never falls below the box width; only left-aligned text widens it to its longest
    // line.
    textWidth = width;
    textHeight = static_cast<int>(lines.size()) * lineHeight;
    if (flags & LEFT)
        for (const Line& line : lines) textWidth = std::max(textWidth, line.width);
}

void Text::layout() {
    lines.clear();
    const int n = static_cast<int>(text.size());
    int start = 0;
    // Splits at LF and CRLF, while a lone CR stays in its line. The final push always runs, so
    // empty text still yields one line.
    for (int i = 0; i < n; ++i) {
        if (text[i] == '\n') {
            lines.push_back(Line(start, i - start));
            start = i + 1;
        } else if (text[i] == '\r' && i + 1 < n && text[i + 1] == '\n') {
            lines.push_back(Line(start, i - start));
            start = i + 2;
            ++i;
        }
    }
    lines.push_back(Line(start, n - start));

    trim();
    measure();
    if (flags & WRAP) wrap();
    if (!(flags & OVERFLOW_X)) cut();
    measureBlock();
    if (!(flags & OVERFLOW_Y) && textHeight > height) {
        // No line fits a box without height, nor any line when lines have no height.
        long keep = lineHeight > 0 && height > 0 ? height / lineHeight : 0;
        // For example, height 50 with lineHeight 12 keeps 4 lines.
        keep = std::min<long>(keep, static_cast<long>(lines.size()));
        lines.resize(static_cast<size_t>(keep), Line(0, 0));
        textHeight = static_cast<int>(lines.size()) * lineHeight;
    }
    // Lines that were wrapped or cut are trimmed and measured again.
    if (!(flags & WRAP) && (flags & OVERFLOW_X)) return;
    trim();
    measure();
    measureBlock();
}

void Text::fill() {
    int y = 0;
    // In each direction the first flag set wins. For example, MIDDLE with height 100 and
    // textHeight 36 starts at y 32; with no flag the text starts at 0.
    if (flags & TOP)
        y = 0;
    else if (flags & MIDDLE)
        y = (height - textHeight) / 2;
    else if (flags & BOTTOM)
        y = height - textHeight;
    const uint8_t a = alphaByte(alpha);
    for (const Line& line : lines) {
        int x = 0;
        if (flags & LEFT)
            x = 0;
        else if (flags & CENTRE)
            x = (width - line.width) / 2;
        else if (flags & RIGHT)
            x = width - line.width;
        // The pen counts from the line's start, as the line was measured.
        int pen = 0;
        for (int i = line.start; i < line.start + line.length; ++i) {
            unsigned char b = static_cast<unsigned char>(text[i]);
            // Blanks get no quad but still move the pen.
            if (glyph(b))
                buffer.addFrame(b - 32, DIR_DOWN, 0, static_cast<float>(x + pen),
                                static_cast<float>(y), 0, a, 255, 255, 255);
            pen += advance(b, pen);
        }
        y += lineHeight;
    }
}

void Text::draw(float x, float y, float z, float a) { Render::drawBuffer(&buffer, x, y, z, a); }

void Text::release() {
    // dirty is set so that update after a new init lays the text out again.
    dirty = true;
    buffer.release();
    font.release();
}

}  // namespace UI
