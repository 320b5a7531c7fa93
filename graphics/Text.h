#pragma once
#include <list>
#include <string>

#include "graphics/Buffer.h"
#include "graphics/SpriteInstance.h"

namespace UI {

// A text box drawn with a bitmap font. The text is split into lines, trimmed, wrapped, cut
// and aligned inside the box (width x height pixels) according to the flags; each glyph
// becomes one quad of a vertex buffer that is built when the text changes and drawn every
// frame. The opacity is baked into the quads when they are built.
//
// A font is a sprite: animation N is the glyph of byte N + 32, frame 0 of direction slot 2.
// Bytes 0 to 32 are blanks; a byte whose glyph the font lacks is drawn as a blank too.
//
// Owners change text and flags freely (setting dirty with the flags), then call update
// before drawing; an owner that only changes alpha sets it and calls fill.
class Text {
public:
    enum {
        LEFT = 0x1,
        CENTRE = 0x2,
        RIGHT = 0x4,
        TOP = 0x8,
        MIDDLE = 0x10,
        BOTTOM = 0x20,
        WRAP = 0x40,
        OVERFLOW_X = 0x100,  // lines wider than the box stay whole (else they are cut)
        OVERFLOW_Y = 0x200,  // lines below the box stay (else they are dropped)
        DEFAULT_FLAGS = 0x349
    };

    // Index range of one laid-out line in the text, and its width in pixels.
    struct Line {
        int start;
        int length;
        int width;
        Line(int start, int length) : start(start), length(length), width(0) {}
        ~Line() {}
    };

    Text();
    Text(const std::string& font, const std::string& text, int width, int height,
         int lineHeight, int spaceWidth, int tabWidth);
    virtual ~Text();
    Text(const Text&) = delete;
    Text& operator=(const Text&) = delete;

    // Sizes in pixels; a negative size takes the font's own value (see setFont).
    void init(const std::string& font, const std::string& text, int width, int height,
              int lineHeight, int spaceWidth, int tabWidth);
    // Negative sizes from the blank glyph: lineHeight its height, spaceWidth its width,
    // tabWidth four blanks; without such a glyph they become 0.
    void setFont(const std::string& name);
    void initBuffer();
    void setText(const std::string& s);
    void appendText(const std::string& s);
    // Lays out and fills again when dirty.
    void update();
    void layout();
    // Appends the quads of the current lines with the current alpha.
    void fill();
    // The box's top-left corner at (x, y).
    void draw(float x, float y, float z, float alpha);
    void release();

    // Pen movement of byte b with the pen at pen pixels from the line start.
    int advance(unsigned char b, int pen) const;
    int lineWidth(int start, int count) const;
    int wordWidth(int start, int count) const;

    bool dirty;
    int width;
    int height;
    int textWidth;
    int textHeight;
    int lineHeight;
    int spaceWidth;
    int tabWidth;
    float alpha;
    std::string text;
    std::list<Line> lines;
    int flags;
    Render::Buffer2D buffer;
    SpriteInstance font;

private:
    // The glyph of byte b, or none for blanks and bytes the font lacks.
    const SpriteFrame* glyph(unsigned char b) const;
    void trim();
    void measure();
    void wrap();
    void cut();
    void measureBlock();
};

}  // namespace UI
