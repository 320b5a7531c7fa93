/*
 * Runs short-lived drawables on a countdown. init turns milliseconds into duration and remaining
 * in seconds, update subtracts each frame's dt, and left() gives the fraction that draw methods
 * turn into opacity or position. Speech bubbles follow a speaker through a weak pointer to its
 * lifetime token and end when that token expires. Slides interpolate between points that setup
 * derives from the frame and window sizes. Particles integrate acceleration into velocity and
 * position, and text particles also draw a text that fades with them.
 */
#include "graphics/Effect.h"

#include <cstdlib>

#include "graphics/Alpha.h"
#include "graphics/Render.h"

Effect::~Effect() { Effect::release(); }

void Effect::init(const std::string& spriteName, int durationMs) {
    sprite.setSprite(spriteName);
    // 1500 ms gives 1.5 s. A zero or negative duration makes the effect finished at once, and
    // left() then gives 0.
    duration = remaining = durationMs / 1000.0f;
}

void Effect::update(float dt) { remaining -= dt; }

void Effect::release() { sprite.release(); }

bool Effect::isFinished() { return remaining <= 0; }

float Effect::left() const { return duration > 0 ? remaining / duration : 0; }

namespace Effects {

void SpeechBubble::init(Speaker* speaker, int durationMs) {
    owner = speaker;
    // The weak pointer lets ownerAlive tell a destroyed speaker from a live one without touching
    // owner, which may by then point at freed memory.
    ownerLife = speaker ? speaker->lifetime() : std::weak_ptr<char>();
    if (speaker)
        sprite.setSprite(speaker->speakerSpeech());
    else
        sprite.release();
    duration = remaining = durationMs / 1000.0f;
    // Must follow the sprite change, since the animation count belongs to the new sprite; with no
    // animations the current one stays.
    pickAnimation();
}

void SpeechBubble::init(const std::string&, int durationMs) {
    init(static_cast<Speaker*>(nullptr), durationMs);
}

void SpeechBubble::pickAnimation() {
    const unsigned count = sprite.getAnimationCount();
    // rand() is taken as unsigned so the modulo gives an index in [0, count).
    if (count > 0) sprite.setAnimation(static_cast<int>(static_cast<unsigned>(rand()) % count));
}

void SpeechBubble::update(float dt) {
    remaining -= dt;
    // A vanished speaker sets remaining to 0, so left() is 0 from then on.
    if (!ownerAlive()) remaining = 0;
    sprite.update(dt);
}

bool SpeechBubble::isFinished() { return !ownerAlive() || remaining <= 0; }

void SpeechBubble::draw() {
    if (!ownerAlive()) return;
    // t runs from 0 to 1. Alpha rises as t*4*255 below 0.25 and falls as left()*4*255 above 0.75:
    // t 0.1 and t 0.9 both give about 102.
    const float t = 1 - left();
    int ax = 0, ay = 0;
    owner->speakerBody().getFrameAnchor(ax, ay);
    Vec4 p = owner->speakerPosition();
    // The mouth is the body frame's anchor offset from the speaker's position. Drawing at y - z
    // lifts the bubble by the speaker's height above the floor.
    p.add(Vec4(static_cast<float>(ax), static_cast<float>(ay), 0, 0));
    bool faded = false;
    if (t < 0.25f) {
        Render::setAlpha(alphaByte(t * 4 * 255));
        faded = true;
    } else if (t > 0.75f) {
        Render::setAlpha(alphaByte(left() * 4 * 255));
        faded = true;
    }
    Render::drawSprite(&sprite, p.x, p.y - p.z, 0, 0);
    // Alpha is reset only when it was changed, so later draws get full opacity.
    if (faded) Render::setAlpha(255);
}

void Slide::init(const std::string& spriteName, int durationMs) {
    Effect::init(spriteName, durationMs);
    // setup reads mode and the frame size, so it must run after the sprite is set, and again
    // whenever mode changes.
    setup();
}

void Slide::setup() {
    if (!sprite.hasSprite()) return;
    const float w = static_cast<float>(sprite.getFrameWidth());
    const float h = static_cast<float>(sprite.getFrameHeight());
    const float sx = static_cast<float>(sprite.getFrameOriginX());
    const float sy = static_cast<float>(sprite.getFrameOriginY());
    const float W = static_cast<float>(Render::getWidth());
    const float H = static_cast<float>(Render::getHeight());
    // Each mode starts just off one window edge and ends just past the opposite one. In mode 0,
    // with frame width 64 and window width 800, x goes from sx-64 to sx+800.
    switch (mode) {
    case 0:
        from = Vec4(sx - w, sy, 0, 0);
        to = Vec4(sx + W, sy, 0, 0);
        break;
    case 1:
        from = Vec4(sx + W, sy, 0, 0);
        to = Vec4(sx - w, sy, 0, 0);
        break;
    case 2:
        from = Vec4(sx, sy - h, 0, 0);
        to = Vec4(sx, sy + H, 0, 0);
        break;
    case 3:
        from = Vec4(sx, sy + H, 0, 0);
        to = Vec4(sx, sy - h, 0, 0);
        break;
    // Any other mode leaves from and to as they were.
    default:
        break;
    }
}

void Slide::update(float dt) { remaining -= dt; }

void Slide::draw() {
    const float t = 1 - left();
    float p = t;
    if (eased) {
        const float d = t - 0.5f;
        // d runs from -0.5 to 0.5, and p = (8d^3+1)/2. t 0 gives 0, t 0.25 gives 0.4375, t 0.5
        // gives 0.5 and t 1 gives 1.
        p = (8 * d * d * d + 1) * 0.5f;
    }
    // point = from + (to - from) * p, computed on copies so from and to keep their values.
    Vec4 point = Vec4(to).sub(from).mul(Vec4(p)).add(from);
    Render::drawSprite(&sprite, point.x, point.y, point.z, 0);
}

void Particle::update(float dt) {
    remaining -= dt;
    // Velocity is advanced before position, so each step already moves with the updated velocity.
    velocity.add(Vec4(acceleration).mul(Vec4(dt)));
    position.add(Vec4(velocity).mul(Vec4(dt)));
}

void Particle::draw() {
    // Opacity falls linearly from 255 at birth to 0 at the end of life.
    Render::setAlpha(alphaByte(left() * 255));
    Render::drawSprite(&sprite, position.x, position.y - position.z, 0, 0);
    Render::setAlpha(255);
}

void Particle::setVelocity(float angle, float speed) {
    float s, c;
    sinCos(angle, &s, &c);
    // x takes the cosine and y the sine; with screen y growing downward, angle pi/2 points down.
    velocity = Vec4(speed * c, speed * s, 0, 0);
}

void TextParticle::init(const std::string& spriteName, int durationMs) {
    Effect::init(spriteName, durationMs);
    text.dirty = true;
    // The low 10 bits of flags are cleared and replaced by centring and overflow flags; higher
    // bits keep their value.
    text.flags = (text.flags & ~0x3ff) | UI::Text::CENTRE | UI::Text::MIDDLE |
                 UI::Text::OVERFLOW_X | UI::Text::OVERFLOW_Y;
}

void TextParticle::setFont(const std::string& fontName) {
    // The text box is the sprite's frame, so the sprite must already be set by init.
    text.width = sprite.getFrameWidth();
    text.height = sprite.getFrameHeight();
    text.dirty = true;
    // Line height, blank and tab widths are the font's own.
    text.lineHeight = text.spaceWidth = text.tabWidth = -1;
    text.setFont(fontName);
    text.initBuffer();
}

void TextParticle::setText(const std::string& s) { text.setText(s); }

void TextParticle::draw() {
    Particle::draw();
    const float a = left() * 255;
    text.alpha = a;
    // A changed text is laid out (and filled) once; otherwise the quads are refilled
    // with the new opacity, replacing those of the last draw.
    if (text.dirty)
        text.update();
    else
        text.fill();
    text.draw(position.x, position.y - position.z, 0, a);
}

void TextParticle::release() {
    // Both the sprite and the text's buffers are let go.
    Effect::release();
    text.release();
}

}  // namespace Effects
