#pragma once
#include <cstdint>

class GameState;

// The stack of game states and the running flag of the main loop.
namespace Engine {

// Sets the running flag and creates the keyboard controllers from "config.nvo".
bool init();
// Updates the controllers, sound and the top state.
void update(float dt);
void draw();

// The stack owns a pushed state until popState deletes it.
void pushState(GameState* state);
// Resumes the state below, leaves and deletes the top; popping the last state stops the loop.
// The state ended is the top one when the pop begins, even if that resume pushes another.
// A state may pop itself from its own update and must return at once afterwards.
void popState();
GameState* topState();
// Leaves every state from the top down (without deleting them), empties the stack and
// deletes the keyboard controllers.
void clear();

void quit();
bool isRunning();

// Duration of a frame that started at t0, in seconds, as the main loop hands it to the next
// update: a frame of 0 or 1 ms sleeps 1 ms and is measured again (that value is used as it is);
// otherwise anything above a quarter of a second counts as 0.25.
float measureFrame(uint32_t t0, uint32_t (*ticks)(), void (*delay)(uint32_t));

}  // namespace Engine
