#pragma once
#include <memory>
#include <string>

#include "core/Vec4.h"
#include "graphics/SpriteInstance.h"
#include "graphics/Text.h"

// A short-lived drawable with its own sprite and a lifetime. Its owner (an arena) calls
// update every frame, deletes it once isFinished, and draws the others.
// Progress t = 1 - remaining / duration runs from 0 at the start to 1 at the end.
class Effect {
public:
    Effect() : duration(0), remaining(0) {}
    virtual ~Effect();
    Effect(const Effect&) = delete;
    Effect& operator=(const Effect&) = delete;

    // The sprite by file name; the lifetime in milliseconds.
    virtual void init(const std::string& spriteName, int durationMs);
    virtual void update(float dt);
    virtual void draw() = 0;
    virtual void release();
    virtual bool isFinished();

    SpriteInstance sprite;
    float duration;   // seconds
    float remaining;  // seconds left

protected:
    // remaining / duration; 0 for an effect without a lifetime.
    float left() const;
};

namespace Effects {

// What a speech bubble needs of the fighter it follows: its position (z the height above
// the floor), the body whose current frame's anchor marks the mouth, and the speech sprite.
// A follower notices when its speaker is destroyed and ends at once.
class Speaker {
public:
    Speaker() : life(std::make_shared<char>(0)) {}
    Speaker(const Speaker&) : life(std::make_shared<char>(0)) {}
    Speaker& operator=(const Speaker&) { return *this; }

    virtual const Vec4& speakerPosition() const = 0;
    virtual const SpriteInstance& speakerBody() const = 0;
    virtual const SpriteInstance& speakerSpeech() const = 0;

    // Expires when the speaker is destroyed.
    std::weak_ptr<char> lifetime() const { return life; }

protected:
    ~Speaker() {}

private:
    std::shared_ptr<char> life;
};

// Shows one random animation of the speaker's speech sprite at its mouth, fading in over
// the first quarter of its life and out over the last.
class SpeechBubble : public Effect {
public:
    SpeechBubble() : owner(nullptr) {}

    // The one way to speak: follows the speaker, with the sprite its speech instance holds.
    void init(Speaker* speaker, int durationMs);
    void update(float dt) override;
    void draw() override;
    // Over once its time is up or its speaker is gone.
    bool isFinished() override;

    Speaker* getOwner() const { return owner; }

private:
    // A file name gives no speaker to follow: reached only through Effect, it makes a bubble
    // without a speaker, which shows nothing and is over at once.
    void init(const std::string& spriteName, int durationMs) override;
    void pickAnimation();
    bool ownerAlive() const { return owner && !ownerLife.expired(); }
    Speaker* owner;  // not owned; set with its lifetime, by init only
    std::weak_ptr<char> ownerLife;
};

// A sprite crossing the window: mode 0 left to right, 1 right to left, 2 top to bottom,
// 3 bottom to top; eased (non-zero) starts and ends slowly.
class Slide : public Effect {
public:
    Slide() : mode(0), eased(0) {}

    void init(const std::string& spriteName, int durationMs) override;
    void setup();
    void update(float dt) override;
    void draw() override;

    int mode;
    int eased;
    Vec4 from, to;
};

// A sprite moving under constant acceleration, fading out over its life.
class Particle : public Effect {
public:
    void update(float dt) override;
    void draw() override;
    // Velocity of the given speed in the direction angle (radians; pi/2 points down).
    void setVelocity(float angle, float speed);

    Vec4 position, velocity, acceleration;
};

// A particle that also draws a bitmap text centred in the box of its sprite's frame.
class TextParticle : public Particle {
public:
    void init(const std::string& spriteName, int durationMs) override;
    void setFont(const std::string& fontName);
    void setText(const std::string& s);
    void draw() override;
    void release() override;

    UI::Text text;
};

}  // namespace Effects
