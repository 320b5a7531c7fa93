/*
 * Keyboard controllers map each button to a key code and look that code up in SDL's key-state
 * array; dummy controllers only report six flags their owner sets.
 */
#include "core/Controller.h"

#include "core/Database.h"

const char* const BUTTON_KEY_SUFFIX[BUTTON_COUNT] = {".up", ".down", ".left", ".right", ".a", ".b"};

ControllerKeyboard::ControllerKeyboard() : keys(), keyState(nullptr), keyCount(0) {
    takeKeyState();
}

// A null array also sets keyCount to 0, so every isPressed reads false.
void ControllerKeyboard::takeKeyState() {
    keyState = SDL_GetKeyState(&keyCount);
    if (!keyState) keyCount = 0;
}

void ControllerKeyboard::load(const std::string& file, const std::string& prefix) {
    Database* db = Database::get(file);
    for (int i = 0; i < BUTTON_COUNT; ++i) keys[i] = db->getVal(prefix + BUTTON_KEY_SUFFIX[i]);
    takeKeyState();
}

bool ControllerKeyboard::setKeys(const int codes[BUTTON_COUNT]) {
    for (int i = 0; i < BUTTON_COUNT; ++i) keys[i] = codes[i];
    return true;
}

bool ControllerKeyboard::isPressed(int button) {
    if (button < 0 || button >= BUTTON_COUNT || !keyState) return false;
    int key = keys[button];
    // Negative codes and codes past the array's end read as released instead of indexing outside
    // the array.
    if (key < 0 || key >= keyCount) return false;
    return keyState[key] != 0;
}

ControllerDummy::ControllerDummy() : buttons() {}

bool ControllerDummy::isPressed(int button) {
    if (button < 0 || button >= BUTTON_COUNT) return false;
    return buttons[button];
}
