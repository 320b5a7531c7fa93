#include "core/Engine.h"

#include <algorithm>
#include <iterator>
#include <vector>

#include "core/ControllerManager.h"
#include "core/GameState.h"
#include "core/Sound.h"

namespace {

std::vector<GameState*> stack;
bool running = false;

}  // namespace

bool Engine::init() {
    stack.reserve(8);
    running = true;
    ControllerManager::init("config.nvo");
    return true;
}

void Engine::update(float dt) {
    ControllerManager::update(dt);
    Sound::update(dt);
    if (!stack.empty()) stack.back()->update(dt);
}

void Engine::draw() {
    if (!stack.empty()) stack.back()->draw();
}

void Engine::pushState(GameState* state) {
    stack.push_back(state);
    if (stack.size() >= 2) stack[stack.size() - 2]->pause();
    state->init();
}

void Engine::popState() {
    if (stack.empty()) return;
    // Taken before the resume below, which may push a state of its own over it.
    GameState* top = stack.back();
    if (stack.size() >= 2) stack[stack.size() - 2]->resume();
    auto at = std::find(stack.rbegin(), stack.rend(), top);
    if (at == stack.rend()) return;  // the resume popped it already
    top->leave();
    delete top;
    stack.erase(std::next(at).base());
    if (stack.empty()) running = false;
}

GameState* Engine::topState() { return stack.empty() ? nullptr : stack.back(); }

void Engine::clear() {
    while (!stack.empty()) {
        stack.back()->leave();
        stack.pop_back();
    }
    ControllerManager::clear();
}

void Engine::quit() { running = false; }

bool Engine::isRunning() { return running; }

float Engine::measureFrame(uint32_t t0, uint32_t (*ticks)(), void (*delay)(uint32_t)) {
    uint32_t ms = ticks() - t0;
    // The threshold is the float nearest 0.001, slightly above it: exactly 1 ms is too short.
    if (ms / 1000.0 < 0.001f) {
        delay(1);
        return (ticks() - t0) / 1000.0f;
    }
    float seconds = ms / 1000.0f;
    return seconds > 0.25f ? 0.25f : seconds;
}
