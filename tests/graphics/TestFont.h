#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "Screen.h"
#include "TestSupport.h"

// A bitmap font for layout tests, written into the working directory as NAME.png and
// NAME.xml. Glyph cells are 8 pixels apart on a 16-pixel high strip; the glyph of byte b
// is an opaque block of colour (b, 200, 100), so a pixel tells which glyph covers it.
// Glyphs are 7 pixels wide (an advance of 8 with the pixel of spacing) unless widths says
// otherwise; the blank (animation 0) is blankW x blankH; the font has glyphs for the bytes
// 33 to 32 + glyphs.
struct TestFont {
    std::string name;
    int blankW = 8, blankH = 16;
    int glyphs = 94;
    std::map<int, int> widths;

    explicit TestFont(const std::string& name) : name(name) {}

    int widthOf(int b) const {
        auto it = widths.find(b);
        return it == widths.end() ? 7 : it->second;
    }

    std::string write() const {
        const int cells = glyphs + 1, w = cells * 8, h = 16;
        std::vector<uint8_t> px(static_cast<size_t>(w) * h * 4, 0);
        std::string xml = "<sprite><image relative=\"1\">" + name + ".png</image>\n";
        for (int a = 0; a < cells; ++a) {
            const int b = a + 32;
            const int gw = a == 0 ? blankW : widthOf(b), gh = a == 0 ? blankH : 16;
            if (a > 0)
                for (int y = 0; y < gh; ++y)
                    for (int x = 0; x < gw; ++x) {
                        uint8_t* p = &px[(static_cast<size_t>(y) * w + a * 8 + x) * 4];
                        p[0] = static_cast<uint8_t>(b);
                        p[1] = 200;
                        p[2] = 100;
                        p[3] = 255;
                    }
            xml += "<anim><dir value=\"down\" spd=\"0\"><frame x=\"" + std::to_string(a * 8) +
                   "\" y=\"0\" w=\"" + std::to_string(gw) + "\" h=\"" + std::to_string(gh) +
                   "\"/></dir></anim>\n";
        }
        xml += "</sprite>\n";
        testsupport::writePng(name + ".png", w, h, px);
        testsupport::writeFile(name + ".xml", xml);
        return name + ".xml";
    }
};
