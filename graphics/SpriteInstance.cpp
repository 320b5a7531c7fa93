/*
 * Tracks one play position in a shared sprite. The sprite is counted through grab and
 * SpriteManager::free, and the chosen animation and direction are cached as pointers resolved from
 * their indices. setSprite selects animation 0, setAnimation resolves the direction again for the
 * current slot, and update advances time, whose whole part getFrame uses as the frame index.
 * Copies take only the sprite.
 */
#include "graphics/SpriteInstance.h"

#include <cmath>

#include "graphics/SpriteManager.h"

// The direction slot starts at the default slot 2 and is kept across sprite and animation changes.
SpriteInstance::SpriteInstance()
    : sprite(nullptr), animationIndex(0), directionIndex(DIR_DOWN), animation(nullptr),
      direction(nullptr), time(0) {}

SpriteInstance::SpriteInstance(Graphics::Sprite* s) : SpriteInstance() { setSprite(s); }

SpriteInstance::SpriteInstance(const SpriteInstance& other) : SpriteInstance() {
    setSprite(other.sprite);
}

SpriteInstance::SpriteInstance(const std::string& name) : SpriteInstance() { setSprite(name); }

SpriteInstance::~SpriteInstance() { release(); }

SpriteInstance& SpriteInstance::operator=(const SpriteInstance& other) {
    if (this != &other) setSprite(other.sprite);
    return *this;
}

void SpriteInstance::release() { setSprite(static_cast<Graphics::Sprite*>(nullptr)); }

// The new sprite is grabbed before the old one is given back, so passing the sprite already held
// cannot delete it.
void SpriteInstance::setSprite(Graphics::Sprite* s) {
    if (s) s->grab();
    if (sprite) SpriteManager::free(sprite);  // drops, and deletes it when nobody holds it
    sprite = s;
    if (!sprite) {
        animation = nullptr;
        direction = nullptr;
        return;
    }
    // -1 makes setAnimation(0) run even when index 0 was already selected, because setAnimation
    // returns early on an equal index.
    animationIndex = -1;
    setAnimation(0);
}

void SpriteInstance::setSprite(const SpriteInstance& other) { setSprite(other.sprite); }

void SpriteInstance::setSprite(const std::string& name) { setSprite(SpriteManager::get(name)); }

void SpriteInstance::setAnimation(int index) {
    if (index == animationIndex) return;
    // An index the sprite lacks selects nothing: nothing is drawn until a valid one.
    animation = sprite ? sprite->getAnimation(index) : nullptr;
    animationIndex = index;
    time = 0;
    // The slot is saved and directionIndex set to -1 so that setDirection resolves the same slot
    // in the new animation instead of returning early.
    int slot = directionIndex;
    directionIndex = -1;
    setDirection(slot);
}

void SpriteInstance::setAnimation(const std::string& name) {
    // A name the sprite lacks gives index 0, the first animation.
    setAnimation(sprite ? sprite->getAnimationIndex(name) : 0);
}

void SpriteInstance::setDirection(int slot) {
    if (slot == directionIndex) return;
    direction = animation ? animation->getDirection(slot) : nullptr;
    directionIndex = slot;
    time = 0;
}

void SpriteInstance::update(float dt) {
    if (!direction) return;
    float count = static_cast<float>(direction->getFrameCount());
    if (count == 0) {
        time = 0;
        return;
    }
    time += direction->getSpeed() * dt;
    // An infinite or NaN result, such as from an infinite speed or dt, starts the play again at 0.
    if (!std::isfinite(time)) {
        time = 0;
    } else if (time >= count) {
        time = std::fmod(time, count);
    } else if (time < 0) {
        // played backwards: wrap from the first frame to the last
        time = std::fmod(time, count) + count;
        // A tiny negative remainder plus count can round to count itself in float; 0 keeps time
        // below count.
        if (time >= count) time = 0;
    }
}

const SpriteFrame* SpriteInstance::getFrame() const {
    return direction ? direction->getFrame(getFrameIndex()) : nullptr;
}

int SpriteInstance::getFrameIndex() const {
    // Only a non-negative time below the bound is cast; NaN fails the comparison and gives 0.
    if (!(time >= 0 && time < 2147483520.0f)) return 0;
    return static_cast<int>(time);
}

void SpriteInstance::getFrameSize(int& w, int& h) const {
    w = getFrameWidth();
    h = getFrameHeight();
}

int SpriteInstance::getFrameWidth() const {
    const SpriteFrame* f = getFrame();
    return f ? f->w : 0;
}

int SpriteInstance::getFrameHeight() const {
    const SpriteFrame* f = getFrame();
    return f ? f->h : 0;
}

void SpriteInstance::getFrameOrigin(int& x, int& y) const {
    x = getFrameOriginX();
    y = getFrameOriginY();
}

int SpriteInstance::getFrameOriginX() const {
    const SpriteFrame* f = getFrame();
    return f ? f->sx : 0;
}

int SpriteInstance::getFrameOriginY() const {
    const SpriteFrame* f = getFrame();
    return f ? f->sy : 0;
}

void SpriteInstance::getFrameAnchor(int& x, int& y) const {
    x = getFrameAnchorX();
    y = getFrameAnchorY();
}

int SpriteInstance::getFrameAnchorX() const {
    const SpriteFrame* f = getFrame();
    return f ? f->ax : 0;
}

int SpriteInstance::getFrameAnchorY() const {
    const SpriteFrame* f = getFrame();
    return f ? f->ay : 0;
}

unsigned SpriteInstance::getAnimationCount() const {
    return sprite ? sprite->getAnimationCount() : 0;
}

unsigned SpriteInstance::getFrameCount() const { return direction ? direction->getFrameCount() : 0; }
