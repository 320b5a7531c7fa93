#include <GL/glew.h>

#include "graphics/Buffer.h"

#include "core/Log.h"
#include "graphics/Render.h"

namespace Render {

Buffer::~Buffer() { releaseBuffer(); }

bool Buffer::init() {
    if (ready) release();
    if (hasBufferObjects()) glGenBuffers(1, &id);
    GLenum error = glGetError();
    if (id != 0 && error == GL_NO_ERROR) {
        ready = true;
        return true;
    }
    Log::fail("Buffer.init: Nie udalo sie dostac bufora (%d, %d)", static_cast<int>(id),
              static_cast<int>(error));
    ready = false;
    return false;
}

void Buffer::release() {
    clear();
    releaseBuffer();
}

void Buffer::releaseBuffer() {
    ready = false;
    if (id != 0) glDeleteBuffers(1, &id);
    id = 0;
}

void Buffer::clear() { vertices.clear(); }

void Buffer::addVertex(float x, float y, float z, float u, float v, uint8_t a, uint8_t r,
                       uint8_t g, uint8_t b) {
    addVertex(Vertex(x, y, z, u, v, a, r, g, b));
}

void Buffer::addVertex(const Vertex& vertex) {
    vertices.push_back(vertex);
    count = static_cast<int>(vertices.size());
}

}  // namespace Render
