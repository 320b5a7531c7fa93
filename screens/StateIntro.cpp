#include "screens/StateIntro.h"

#include <cstdint>

#include "core/Engine.h"
#include "graphics/Render.h"
#include "screens/StateMenu.h"

StateIntro::StateIntro() : timer(0), pending(true) {}

StateIntro::~StateIntro() {}

void StateIntro::init() {
    timer = 0;
    pending = true;
}

void StateIntro::update(float dt) {
    if (pending) {
        // The menu covers the intro from now on; its update runs again once the menu is gone.
        Engine::pushState(new StateMenu);
        return;
    }
    timer -= dt;
}

void StateIntro::draw() {
    if (pending) return;
    Render::setMode(Render::MODE_SCREEN);
    uint8_t alpha;
    if (timer < 0) {
        Engine::quit();
        alpha = 255;
    } else {
        alpha = static_cast<uint8_t>(static_cast<int>((1 - 2 * timer) * 255) & 0xff);
    }
    Render::setColour(0, 0, 0, alpha);
    Render::drawRect(0, 0, static_cast<float>(Render::getWidth()),
                     static_cast<float>(Render::getHeight()));
    Render::setMode(Render::MODE_WORLD_TEXTURED);
}

void StateIntro::leave() {}

void StateIntro::pause() {}

void StateIntro::resume() {
    // The stack resumes before it removes the popped state: the main menu is still the top.
    GameState* top = Engine::topState();
    if (top && top->getType() == STATE_MENU) {
        pending = false;
        timer = 0.5f;
    }
}

int StateIntro::getType() { return STATE_INTRO; }
