/*
 * Implements the direction slots of SpriteAnimation and the animation list and name map of Sprite.
 * An animation owns its directions, and one direction can fill several slots, so setDirection and
 * clear check for sharing before they delete. A Sprite holds a counted reference to its image and
 * owns its animations. It deletes an animation in clear and when setAnimation replaces it, and
 * names holds the same pointers, so names must be pruned whenever one is deleted.
 */
#include "graphics/Sprite.h"

#include <iterator>

#include "graphics/Image.h"
#include "graphics/ImageManager.h"

SpriteAnimation::SpriteAnimation() {
    for (int i = 0; i < DIR_SLOTS; ++i) slots[i] = nullptr;
}

SpriteAnimation::~SpriteAnimation() { clear(); }

// Example: on an empty animation, setDirection(4, d) puts d in all eight slots, because slot 2 is
// empty. A later setDirection(2, e) takes d out of slot 2 and keeps d alive, because other slots
// still hold it; only slot 2 gets e, since no slot is empty.
void SpriteAnimation::setDirection(int slot, SpriteDirection* direction) {
    if (slot < 0 || slot >= DIR_SLOTS) return;
    if (!slots[DIR_DOWN])
        for (int i = 0; i < DIR_SLOTS; ++i) slots[i] = direction;
    SpriteDirection* old = slots[slot];
    // The slot is emptied before the sharing scan so that the slot being replaced does not count
    // as a holder.
    slots[slot] = nullptr;
    if (old && old != direction) {
        bool shared = false;
        for (int i = 0; i < DIR_SLOTS; ++i) shared = shared || slots[i] == old;
        if (!shared) delete old;
    }
    // A new default also fills any slot left empty, for instance after reset.
    if (slot == DIR_DOWN)
        for (int i = 0; i < DIR_SLOTS; ++i)
            if (!slots[i]) slots[i] = direction;
    slots[slot] = direction;
}

SpriteDirection* SpriteAnimation::getDirection(int slot) const {
    return slot >= 0 && slot < DIR_SLOTS ? slots[slot] : nullptr;
}

// Each distinct direction is deleted once: every later slot holding the same pointer is nulled
// before the delete, so the loop never meets that pointer again.
void SpriteAnimation::clear() {
    for (int i = 0; i < DIR_SLOTS; ++i) {
        SpriteDirection* direction = slots[i];
        if (!direction) continue;
        for (int j = i; j < DIR_SLOTS; ++j)
            if (slots[j] == direction) slots[j] = nullptr;
        delete direction;
    }
}

void SpriteAnimation::reset() {
    for (int i = 0; i < DIR_SLOTS; ++i) slots[i] = nullptr;
}

namespace Graphics {

Sprite::Sprite(const std::string& name) : image(nullptr), name(name) {}

Sprite::~Sprite() { clear(); }

// The new image is grabbed before the old one is dropped, so setting the same image again cannot
// bring its count to 0 and have it freed.
void Sprite::setImage(Image* newImage) {
    if (newImage) newImage->grab();
    if (image) {
        image->drop();
        if (image->getRefs() < 1) ImageManager::free(image);
    }
    image = newImage;
}

// Any index at or past the end appends at the end, whatever its value. Passing the animation
// already at the index replaces nothing but still enters the name.
void Sprite::setAnimation(unsigned index, SpriteAnimation* animation, const std::string& key) {
    if (index >= animations.size()) {
        animations.push_back(animation);
    } else if (animations[index] != animation) {
        // names of the animation that goes would point at nothing
        for (auto it = names.begin(); it != names.end();)
            it = it->second == animations[index] ? names.erase(it) : std::next(it);
        delete animations[index];
        animations[index] = animation;
    }
    // Names shorter than two characters, the empty one included, are not entered; a name already
    // present is pointed at the new animation.
    if (key.size() >= 2) names[key] = animation;
}

int Sprite::addAnimation(SpriteAnimation* animation, const std::string& key) {
    setAnimation(getAnimationCount(), animation, key);
    // setAnimation appended the animation last, so the new count minus one is its index.
    return static_cast<int>(getAnimationCount()) - 1;
}

SpriteAnimation* Sprite::getAnimation(int index) const {
    return index >= 0 && index < static_cast<int>(animations.size()) ? animations[index] : nullptr;
}

SpriteAnimation* Sprite::getAnimation(const std::string& key) const {
    std::map<std::string, SpriteAnimation*>::const_iterator it = names.find(key);
    return it == names.end() ? nullptr : it->second;
}

const SpriteFrame* Sprite::getFrame(int animation, int direction, int frame) const {
    const SpriteAnimation* a = getAnimation(animation);
    const SpriteDirection* d = a ? a->getDirection(direction) : nullptr;
    return d ? d->getFrame(frame) : nullptr;
}

// The first match is returned; a miss also gives 0, the same value as the first animation's index.
int Sprite::getAnimationIndex(const SpriteAnimation* animation) const {
    for (size_t i = 0; i < animations.size(); ++i)
        if (animations[i] == animation) return static_cast<int>(i);
    return 0;
}

int Sprite::getAnimationIndex(const std::string& key) const {
    SpriteAnimation* animation = getAnimation(key);
    return animation ? getAnimationIndex(animation) : 0;
}

// The image is let go first; each deleted animation then deletes its own directions.
void Sprite::clear() {
    setImage(nullptr);
    for (size_t i = 0; i < animations.size(); ++i) delete animations[i];
    animations.clear();
    names.clear();
}

}  // namespace Graphics
