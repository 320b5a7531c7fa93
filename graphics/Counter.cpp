/*
 * Clamps and animates a bar gauge cut out of a sprite. update pulls value into [min, max] and lets
 * shown fall toward it. draw paints the background frame, then the translucent lost part between
 * value and shown, then the opaque filled part from the bar frame.
 */
#include "graphics/Counter.h"

#include <algorithm>

#include "graphics/Render.h"

void ClassicCounter::setSprite(const std::string& name) { sprite.setSprite(name); }

void ClassicCounter::release() { sprite.release(); }

void ClassicCounter::update(float dt) {
    // Min is checked first, so if min is above max the value ends at max.
    if (min > value) value = min;
    if (value > max) value = max;
    if (shown > max) shown = max;
    if (value >= shown)
        shown = value;
    else
        shown -= (max - min) * dt * 0.5f;
}

void ClassicCounter::draw(float x, float y) {
    Graphics::Sprite* s = sprite.getSprite();
    if (!s) return;
    Render::drawSpriteFrame(s, x, y, 0, 0, 0, DIR_RIGHT, 0);

    const SpriteFrame* f = s->getFrame(1, DIR_DOWN, 0);
    const float range = max - min;
    if (!f || !(range > 0)) return;  // no bar, or no range to divide

    // The filled part counts from the minimum; both parts stay inside the bar.
    const float w = static_cast<float>(f->w);
    // With a 100-pixel bar, min 0, max 200 and value 50, fill is 25. Lost is capped at w - fill,
    // so the two parts never pass the bar's end.
    const float fill = std::min(std::max(w * (value - min) / range, 0.0f), w);
    const float lost = std::min(std::max(w * (shown - value) / range, 0.0f), w - fill);
    const float ox = static_cast<float>(f->sx), oy = static_cast<float>(f->sy);
    Graphics::Image* image = s->getImage();
    auto region = [&](float at, float srcX, float srcW) {
        Render::drawImageRegion(image, at, y, 0, static_cast<int>(srcX), f->y,
                                static_cast<int>(srcW), f->h, 0, ox, oy);
    };
    if (!mirrored) {
        if (lost > 0) {
            Render::setColour(255, 255, 255, 64);
            region(x + fill, f->x + fill, lost);
        }
        Render::setColour(255, 255, 255, 255);
        region(x, static_cast<float>(f->x), fill);
    } else {
        if (lost > 0) {
            Render::setColour(255, 255, 255, 64);
            region(x + w - fill - lost - 1, f->x + w - fill - lost, lost);
        }
        Render::setColour(255, 255, 255, 255);
        region(x + w - fill - 0.5f, f->x + w - fill, fill);
    }
}
