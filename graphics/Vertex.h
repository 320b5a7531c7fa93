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

enum {
    VERTEX_STRIDE = 32,
    VERTEX_OFFSET_POSITION = 0,
    VERTEX_OFFSET_TEXCOORD = 12,
    VERTEX_OFFSET_COLOUR = 20
};
