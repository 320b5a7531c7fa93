/*
 * Keeps a buffer's OpenGL buffer name and its pending vertices, and fills a sprite buffer with
 * rotated quads of sprite frames. init obtains a name through glGenBuffers only where
 * hasBufferObjects allows it, and judges the result by glGetError after draining older errors.
 * release empties the vertices and deletes the name. addVertex appends a vertex and keeps count
 * equal to the pending size. Buffer2D takes its texture and its frames from its SpriteInstance.
 */
#include <GL/glew.h>

#include "graphics/Buffer.h"

#include "core/Log.h"
#include "core/Vec4.h"
#include "graphics/Image.h"
#include "graphics/Render.h"

namespace Render {

Buffer::~Buffer() { releaseBuffer(); }

bool Buffer::init() {
    // A ready buffer is released first, which drops its vertices and its name.
    if (ready) release();
    // Clears earlier errors so the check below reflects only this call.
    drainErrors();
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

void Buffer::clear() {
    vertices.clear();
    count = 0;
    drawn = false;
}

// count is kept so the uploaded vertices can still be drawn after the memory copy is gone.
void Buffer::uploaded() {
    vertices.clear();
    drawn = false;
}

void Buffer::addVertex(float x, float y, float z, float u, float v, uint8_t a, uint8_t r,
                       uint8_t g, uint8_t b) {
    addVertex(Vertex(x, y, z, u, v, a, r, g, b));
}

void Buffer::addVertex(const Vertex& vertex) {
    // After a draw from memory, the first new vertex drops the drawn set, so count restarts at 1.
    if (drawn) {
        vertices.clear();
        drawn = false;
    }
    vertices.push_back(vertex);
    count = static_cast<int>(vertices.size());
}

void Buffer2D::release() {
    sprite.release();
    Buffer::release();
}

void Buffer2D::bind() {
    Graphics::Sprite* s = sprite.getSprite();
    Graphics::Image* image = s ? s->getImage() : nullptr;
    bindTexture(image ? image->getTexture() : 0);
}

void Buffer2D::setSprite(const std::string& name) { sprite.setSprite(name); }

void Buffer2D::setSprite(const SpriteInstance& instance) { sprite.setSprite(instance); }

void Buffer2D::addFrame(int animation, int direction, int frame, float x, float y, float angle,
                        uint8_t a, uint8_t r, uint8_t g, uint8_t b) {
    Graphics::Sprite* s = sprite.getSprite();
    if (!s) return;
    Graphics::Image* image = s->getImage();
    const SpriteFrame* f = s->getFrame(animation, direction, frame);
    // An image of zero or negative size gives no quad.
    if (!f || !image || image->getWidth() <= 0 || image->getHeight() <= 0) return;

    float sn, cs;
    // The sine and cosine are computed once for all four corners.
    sinCos(angle, &sn, &cs);
    Vertex quad[4];
    quadVertices(quad, x, y, 0, static_cast<float>(f->sx), static_cast<float>(f->sy), f->x, f->y,
                 f->w, f->h, static_cast<float>(image->getWidth()),
                 static_cast<float>(image->getHeight()), sn, cs, a, r, g, b);
    for (const Vertex& v : quad) addVertex(v);
}

}  // namespace Render
