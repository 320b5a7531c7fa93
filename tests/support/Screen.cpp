/*
 * Copies the OpenGL framebuffer into a top-row-first RGBA buffer that tests sample with at and
 * compare with near, and writes pictures as PNG files for inspection. writePng assembles the file
 * by hand: the scanlines are zlib-compressed into one IDAT chunk between IHDR and IEND, and chunk
 * frames each one with a big-endian length and a CRC. saveArtifact goes through savePng, which
 * hands the pixels on to writePng.
 */
#include "Screen.h"

#include <GL/gl.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace testsupport {

Screenshot::Screenshot(int width, int height)
    : width_(width), height_(height), pixels_(static_cast<size_t>(width) * height * 4) {
    std::vector<uint8_t> raw(pixels_.size());
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    // Pack alignment 1 keeps rows unpadded, so width*4 is the stride. glReadPixels fills the
    // bottom row first, so the loop flips the rows: with height 3, row 0 of pixels_ gets raw row
    // 2.
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, raw.data());
    size_t row = static_cast<size_t>(width) * 4;
    for (int y = 0; y < height; ++y)
        std::copy(raw.begin() + (height - 1 - y) * row, raw.begin() + (height - y) * row,
                  pixels_.begin() + y * row);
}

Rgba Screenshot::at(int x, int y) const {
    // There is no bounds check: x must lie in [0, width) and y in [0, height), with y counted from
    // the top.
    const uint8_t* p = &pixels_[(static_cast<size_t>(y) * width_ + x) * 4];
    return Rgba{p[0], p[1], p[2], p[3]};
}

namespace {

void put32(std::vector<uint8_t>& out, uint32_t v) {
    for (int s = 24; s >= 0; s -= 8) out.push_back(static_cast<uint8_t>(v >> s));
}

void chunk(std::vector<uint8_t>& out, const char* type, const std::vector<uint8_t>& data) {
    put32(out, static_cast<uint32_t>(data.size()));
    // The length counts only the data, while the CRC covers the type and the data, so start marks
    // where the type begins.
    size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    uLong crc = crc32(0, out.data() + start, static_cast<uInt>(out.size() - start));
    put32(out, static_cast<uint32_t>(crc));
}

}  // namespace

bool writePng(const std::string& path, int width, int height, const std::vector<uint8_t>& rgba) {
    std::vector<uint8_t> rows;
    rows.reserve(static_cast<size_t>(height) * (width * 4 + 1));
    for (int y = 0; y < height; ++y) {
        // Each scanline starts with a filter-type byte, so a 2-pixel row takes 9 bytes.
        rows.push_back(0);  // no filter
        const uint8_t* row = &rgba[static_cast<size_t>(y) * width * 4];
        rows.insert(rows.end(), row, row + width * 4);
    }
    uLongf packedSize = compressBound(rows.size());
    std::vector<uint8_t> packed(packedSize);
    if (compress(packed.data(), &packedSize, rows.data(), rows.size()) != Z_OK) return false;
    packed.resize(packedSize);

    std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    std::vector<uint8_t> header;
    put32(header, static_cast<uint32_t>(width));
    put32(header, static_cast<uint32_t>(height));
    header.insert(header.end(), {8, 6, 0, 0, 0});  // 8-bit RGBA
    chunk(png, "IHDR", header);
    chunk(png, "IDAT", packed);
    chunk(png, "IEND", {});

    FILE* f = fopen(path.c_str(), "wb");
    if (!f) return false;
    bool ok = fwrite(png.data(), 1, png.size(), f) == png.size();
    return fclose(f) == 0 && ok;
}

bool Screenshot::savePng(const std::string& path) const {
    std::vector<uint8_t> opaque(pixels_);
    // Alpha is forced to 255 so that framebuffer alpha cannot make pixels in the file transparent.
    for (size_t i = 3; i < opaque.size(); i += 4) opaque[i] = 255;
    return writePng(path, width_, height_, opaque);
}

bool near(const Rgba& a, const Rgba& b, int tolerance) {
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance &&
           std::abs(a.b - b.b) <= tolerance;
}

std::string describe(const Rgba& c) {
    char text[64];
    snprintf(text, sizeof(text), "(%d, %d, %d, %d)", c.r, c.g, c.b, c.a);
    return text;
}

void saveArtifact(const Screenshot& shot, const std::string& name) {
    const char* dir = getenv("VESMORA_ARTIFACTS");
    // An unset or empty variable falls back to test-artifacts under the current directory, and
    // errors from creating the folder are ignored.
    std::string folder = dir && *dir ? dir : "test-artifacts";
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    std::string file = name;  // parameterised tests have slashes in their names
    for (char& c : file)
        if (c == '/') c = '.';
    shot.savePng(folder + "/" + file + ".png");
}

}  // namespace testsupport
