/*
 * Runs last-fighter-standing rounds. update counts the living on a timer and then steps through
 * end, respawn and restart; setDisabled sets or clears DISABLED on every listed fighter; draw puts
 * health and air bars under each fighter. checkTimer and endTimer are the whole state block, so
 * serialize and deserialize carry exactly the phase of that cycle.
 */
#include "gameplay/Deathmatch.h"

#include <cmath>

#include "gameplay/Arena.h"
#include "gameplay/Character.h"
#include "graphics/Render.h"

namespace GameModes {

uint8_t* Deathmatch::serialize(int32_t* size) {
    if (size) *size = STATE_SIZE;
    uint8_t* b = stateBlock(STATE_SIZE);
    putF32(b + 0, checkTimer);
    putF32(b + 4, endTimer);
    return b;
}

void Deathmatch::deserialize(const uint8_t* b) {
    checkTimer = getF32(b + 0);
    endTimer = getF32(b + 4);
}

void Deathmatch::init() {
    clear();
    checkTimer = 0;
    endTimer = 0;
}

void Deathmatch::clear() {
    GameMode::clear();
    releaseBlock();
}

void Deathmatch::setDisabled(bool disabled) {
    for (Character* c : characters) {
        if (disabled)
            c->flags |= Character::DISABLED;
        else
            c->flags &= ~static_cast<uint32_t>(Character::DISABLED);
    }
}

void Deathmatch::update(float dt) {
    if (!arena) return;
    arena->update(dt);
    // While checkTimer is -1 the round is over, and the branches below run in turn as endTimer
    // passes RESPAWN_TIME and then RESTART_TIME.
    if (checkTimer >= 0) {
        checkTimer += dt;
        if (checkTimer > CHECK_INTERVAL) {
            checkTimer = 0;
            size_t alive = 0;
            for (const Character* c : characters)
                if (c->hp > 0) ++alive;
            // Two fighters both at hp 0 also end the round, since an alive count of 0 is at most
            // 1.
            if (alive <= 1 && characters.size() >= 2) {
                setDisabled(true);
                checkTimer = -1;
                endTimer = 0;
            }
        }
    } else if (endTimer < RESPAWN_TIME) {
        endTimer += dt;
        if (endTimer >= RESPAWN_TIME) {
            for (Character* c : characters) c->respawn();
            // DISABLED is set again after respawn, whatever respawn left in the flags.
            setDisabled(true);
        }
    } else if (endTimer < RESTART_TIME) {
        endTimer += dt;
    } else {
        checkTimer = 0;
        setDisabled(false);
    }
}

float Deathmatch::barShare(float value, float capacity) {
    // Written as !(capacity > 0) so that a NaN capacity also gives an empty bar.
    if (!(capacity > 0)) return 0;
    const float share = (value > 0 ? value : 0) / capacity;
    return std::isnan(share) ? 0 : share;
}

namespace {

// A filled rectangle; a part of a bar that has no length is not drawn.
void bar(float x, float y, float w, float h) {
    if (w > 0) Render::drawRect(x, y, w, h);
}

}  // namespace

void Deathmatch::draw() {
    if (rank == RANK_SERVER) return;
    if (arena) arena->draw();
    Render::setMode(Render::MODE_SCREEN);
    for (const Character* c : characters) {
        const float x = c->position.x - 0.5f * BAR_WIDTH;
        const float y = c->position.y;
        const float f = barShare(c->hp, c->maxHp);
        const float g = barShare(c->air, c->lungCapacity);
        Render::setColour(255, 0, 0, 192);
        bar(x, y + 4, BAR_WIDTH * f, 8);
        Render::setColour(128, 0, 0, 128);
        // The dark part starts where the filled one ends: f 0.25 gives 24 red and 72 dark pixels;
        // f above 1 gives the dark part a negative width, which bar skips.
        bar(x + BAR_WIDTH * f, y + 4, BAR_WIDTH * (1 - f), 8);
        Render::setColour(0, 128, 255, 192);
        bar(x, y + 12, BAR_WIDTH * g, 4);
        Render::setColour(0, 64, 128, 128);
        bar(x + BAR_WIDTH * g, y + 12, BAR_WIDTH * (1 - g), 4);
    }
    Render::setMode(Render::MODE_WORLD_TEXTURED);
}

}  // namespace GameModes
