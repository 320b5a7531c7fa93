#pragma once
#include <string>

#include "graphics/SpriteInstance.h"

namespace UI {

// A bounded gauge: a value between a minimum and a maximum.
class Counter {
public:
    Counter() : min(0), max(100), value(50) {}
    virtual ~Counter() { Counter::release(); }

    // Stored as given; update brings the value into range.
    virtual void set(float lo, float hi, float v) {
        min = lo;
        max = hi;
        value = v;
    }
    virtual void update(float dt) = 0;
    virtual void draw(float x, float y) = 0;
    virtual void release() {}

    float min;
    float max;
    float value;
};

}  // namespace UI

// A gauge drawn as a horizontal bar cut out of a sprite, with a lagging lost part: when the
// value drops, the part between it and the value shown before stays, translucent, and
// shrinks by half the range per second; a rising value shows at once. Mirrored bars fill
// from the right.
//
// Sprite: animation 0 (slot 0, frame 0) is the background; animation 1 (slot 2, frame 0)
// the full bar, of which the filled part is drawn.
class ClassicCounter : public UI::Counter {
public:
    ClassicCounter() : mirrored(0), shown(0) {}
    ~ClassicCounter() override { sprite.release(); }

    void update(float dt) override;
    void draw(float x, float y) override;
    void release() override;
    virtual void setSprite(const std::string& name);

    int getWidth() const { return sprite.getFrameWidth(); }
    int getHeight() const { return sprite.getFrameHeight(); }

    SpriteInstance sprite;
    int mirrored;
    float shown;  // the value the bar shows, lagging behind a drop
};
