#pragma once
#include <cstdint>

// One vertex of the quad batch and of the vertex buffers, handed to OpenGL as
// interleaved arrays with a stride of 32 bytes:
//   offset  0  x, y, z   3 x f32   position
//   offset 12  u, v      2 x f32   texture coordinates (0 to 1 across the image)
//   offset 20  r, g, b, a 4 x u8   colour, in this byte order
//   offset 24  8 bytes             unused
struct Vertex {
    float x, y, z;
    float u, v;
    uint8_t r, g, b, a;
    uint8_t unused[8];

    Vertex() : x(0), y(0), z(0), u(0), v(0), r(0), g(0), b(0), a(0), unused() {}
    // Alpha comes first, then red, green and blue.
    Vertex(float x, float y, float z, float u, float v, uint8_t a, uint8_t r, uint8_t g, uint8_t b)
        : x(x), y(y), z(z), u(u), v(v), r(r), g(g), b(b), a(a), unused() {}
};

static_assert(sizeof(Vertex) == 32, "Vertex must be 32 bytes");

// The four vertices of a textured quad, in drawing order: the rectangle (srcX, srcY, srcW,
// srcH) of a picture iw x ih pixels, its top-left corner placed at (left, top) from (x, y)
// and the whole turned about (x, y) by the angle whose sine and cosine are s and c.
// Texture coordinates are computed without integer overflow for any rectangle.
inline void quadVertices(Vertex out[4], float x, float y, float z, float left, float top,
                         int srcX, int srcY, int srcW, int srcH, float iw, float ih, float s,
                         float c, uint8_t a, uint8_t r, uint8_t g, uint8_t b) {
    const float w = static_cast<float>(srcW), h = static_cast<float>(srcH);
    const float corners[4][2] = {{left, top}, {left + w, top}, {left + w, top + h}, {left, top + h}};
    const float u0 = static_cast<float>(srcX) / iw, v0 = static_cast<float>(srcY) / ih;
    const float u1 = static_cast<float>(static_cast<int64_t>(srcX) + srcW) / iw;
    const float v1 = static_cast<float>(static_cast<int64_t>(srcY) + srcH) / ih;
    const float tex[4][2] = {{u0, v0}, {u1, v0}, {u1, v1}, {u0, v1}};
    for (int i = 0; i < 4; ++i) {
        const float dx = corners[i][0], dy = corners[i][1];
        out[i] = Vertex(x + dx * c - dy * s, y + dx * s + dy * c, z, tex[i][0], tex[i][1], a, r,
                        g, b);
    }
}

enum {
    VERTEX_STRIDE = 32,
    VERTEX_OFFSET_POSITION = 0,
    VERTEX_OFFSET_TEXCOORD = 12,
    VERTEX_OFFSET_COLOUR = 20
};
