#pragma once
#include <cstdint>
#include <vector>

#include "graphics/Vertex.h"

namespace Render {

// Quads collected once and drawn many times in one call (Render::drawBuffer). The vertices
// wait in memory until the first draw uploads them into an OpenGL buffer object; without
// one (no name, or a driver without buffer objects) they are drawn from memory each time.
class Buffer {
public:
    Buffer() : id(0), count(0), ready(false) {}
    virtual ~Buffer();

    // Obtains a buffer name; false (with a log line) when there is none.
    virtual bool init();
    // Back to the initial state, count aside.
    virtual void release();
    // Empties the pending vertices; count stays.
    virtual void clear();
    // Binds what the buffer draws with (its texture).
    virtual void bind() = 0;

    void addVertex(float x, float y, float z, float u, float v, uint8_t a, uint8_t r, uint8_t g,
                   uint8_t b);
    void addVertex(const Vertex& vertex);

    unsigned getId() const { return id; }
    bool isEmpty() const { return vertices.empty(); }
    // Vertices to draw.
    int getCount() const { return count; }
    const Vertex* getData() const { return vertices.data(); }
    int getPendingCount() const { return static_cast<int>(vertices.size()); }

protected:
    unsigned id;  // 0: no buffer object
    int count;
    bool ready;
    std::vector<Vertex> vertices;

private:
    void releaseBuffer();
};

}  // namespace Render
