// Text layout of any bytes: the first bytes choose the font's glyph widths and count, the
// box, the sizes and the flags; the rest is the text. Every laid-out line must lie inside the
// text and hold no line feed.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "graphics/Sprite.h"
#include "graphics/Text.h"

namespace {

const size_t HEADER = 12;

Graphics::Sprite* makeFont(const uint8_t* widths, int glyphs) {
    Graphics::Sprite* sprite = new Graphics::Sprite("");
    for (int a = 0; a <= glyphs; ++a) {
        SpriteDirection* d = new SpriteDirection(0, 0);
        d->addFrame(SpriteFrame(0, 0, widths[a % 4] % 17, 16, 0, 0, 0, 0));
        SpriteAnimation* anim = new SpriteAnimation();
        anim->setDirection(DIR_DOWN, d);
        sprite->addAnimation(anim, "");
    }
    return sprite;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < HEADER) return 0;
    UI::Text t;
    t.width = static_cast<int8_t>(data[4]) * 4;
    t.height = static_cast<int8_t>(data[5]) * 4;
    t.lineHeight = static_cast<int8_t>(data[6]) % 20;
    t.spaceWidth = static_cast<int8_t>(data[7]) % 12;
    t.tabWidth = static_cast<int8_t>(data[8]) % 40;
    t.flags = data[9] | (data[10] << 8);
    t.font.setSprite(makeFont(data, data[11] % 100));
    t.setText(std::string(reinterpret_cast<const char*>(data) + HEADER, size - HEADER));
    t.layout();
    t.fill();
    for (const UI::Text::Line& line : t.lines) {
        if (line.start < 0 || line.length < 0 ||
            static_cast<size_t>(line.start) + line.length > t.text.size())
            abort();
        if (t.text.substr(line.start, line.length).find('\n') != std::string::npos) abort();
    }
    return 0;
}
