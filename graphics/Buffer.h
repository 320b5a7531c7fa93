#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "graphics/SpriteInstance.h"
#include "graphics/Vertex.h"

namespace Render {

// Quads collected once and drawn many times in one call (Render::drawBuffer). The vertices
// wait in memory until the first draw uploads them into an OpenGL buffer object; without
// one (no name, or a driver without buffer objects) they are drawn from memory each time.
// Either way, vertices added after a draw start a new set that replaces the drawn one.
// A buffer owns its buffer name, so it is never copied.
class Buffer {
public:
    Buffer() : id(0), count(0), ready(false), drawn(false) {}
    virtual ~Buffer();
    Buffer(const Buffer&) = delete;
    Buffer& operator=(const Buffer&) = delete;

    // Obtains a buffer name; false (with a log line) when there is none.
    virtual bool init();
    // Back to the initial state.
    virtual void release();
    // Empties the pending vertices; nothing is drawn until vertices are added again.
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

    // Called by the drawing: the pending vertices are in the buffer object now, so the
    // memory copy goes and count stays.
    void uploaded();
    // Called by the drawing without a buffer object: the pending vertices were drawn from
    // memory and stay for the next draw; the next addition starts a new set.
    void drawnFromMemory() { drawn = true; }

protected:
    unsigned id;  // 0: no buffer object
    int count;
    bool ready;
    bool drawn;
    std::vector<Vertex> vertices;

private:
    void releaseBuffer();
};

// A buffer of sprite frames: the sprite supplies the texture and the frames.
class Buffer2D : public Buffer {
public:
    void release() override;
    void bind() override;

    // SpriteInstance::setSprite by file name.
    void setSprite(const std::string& name);
    // Takes that instance's sprite.
    void setSprite(const SpriteInstance& instance);
    const SpriteInstance& getSprite() const { return sprite; }

    // One quad of the frame (animation, direction slot, frame index) whose origin (sx, sy)
    // is an offset from (x, y), turned by angle radians about (x, y). Nothing without a
    // sprite, an image or such a frame.
    void addFrame(int animation, int direction, int frame, float x, float y, float angle,
                  uint8_t a, uint8_t r, uint8_t g, uint8_t b);

private:
    SpriteInstance sprite;
};

// A buffer that binds nothing; nothing creates one.
class Buffer3D : public Buffer {
public:
    void release() override {}
    void bind() override {}
};

}  // namespace Render
