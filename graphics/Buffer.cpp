#include <GL/glew.h>

#include "graphics/Buffer.h"

#include "core/Log.h"
#include "core/Vec4.h"
#include "graphics/Image.h"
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

void Buffer::clear() {
    vertices.clear();
    count = 0;
    drawn = false;
}

void Buffer::uploaded() {
    vertices.clear();
    drawn = false;
}

void Buffer::addVertex(float x, float y, float z, float u, float v, uint8_t a, uint8_t r,
                       uint8_t g, uint8_t b) {
    addVertex(Vertex(x, y, z, u, v, a, r, g, b));
}

void Buffer::addVertex(const Vertex& vertex) {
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
    const SpriteAnimation* anim = s->getAnimation(animation);
    const SpriteDirection* dir = anim ? anim->getDirection(direction) : nullptr;
    const SpriteFrame* f = dir ? dir->getFrame(frame) : nullptr;
    if (!f || !image || image->getWidth() <= 0 || image->getHeight() <= 0) return;

    float sn, cs;
    sinCos(angle, &sn, &cs);
    const float sx = static_cast<float>(f->sx), sy = static_cast<float>(f->sy);
    const float w = static_cast<float>(f->w), h = static_cast<float>(f->h);
    const float corners[4][2] = {{sx, sy}, {sx + w, sy}, {sx + w, sy + h}, {sx, sy + h}};
    const float iw = static_cast<float>(image->getWidth());
    const float ih = static_cast<float>(image->getHeight());
    const float u0 = f->x / iw, v0 = f->y / ih, u1 = (f->x + f->w) / iw, v1 = (f->y + f->h) / ih;
    const float tex[4][2] = {{u0, v0}, {u1, v0}, {u1, v1}, {u0, v1}};
    for (int i = 0; i < 4; ++i) {
        const float dx = corners[i][0], dy = corners[i][1];
        addVertex(x + dx * cs - dy * sn, y + dx * sn + dy * cs, 0, tex[i][0], tex[i][1], a, r, g,
                  b);
    }
}

}  // namespace Render
