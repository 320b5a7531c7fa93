#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace testsupport {

struct Rgba {
    int r, g, b, a;
};

// The current OpenGL read buffer (the back buffer before the swap), top row first.
class Screenshot {
public:
    // Reads the whole window of the given size.
    Screenshot(int width, int height);
    Rgba at(int x, int y) const;
    int width() const { return width_; }
    int height() const { return height_; }
    // Writes an RGB PNG; false when the file cannot be written.
    bool savePng(const std::string& path) const;

private:
    int width_, height_;
    std::vector<uint8_t> pixels_;  // RGBA, top row first
};

// Writes an 8-bit RGBA PNG of pixels given top row first, 4 bytes each.
bool writePng(const std::string& path, int width, int height, const std::vector<uint8_t>& rgba);

// True when every channel of a is within tolerance of b (alpha is not compared).
bool near(const Rgba& a, const Rgba& b, int tolerance = 1);
std::string describe(const Rgba& c);

// Saves the shot as <name>.png under $VESMORA_ARTIFACTS (created when missing).
void saveArtifact(const Screenshot& shot, const std::string& name);

}  // namespace testsupport
