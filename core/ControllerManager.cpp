/*
 * Builds keyboard controllers from a settings database and keeps them in a module-wide list that
 * this module owns. Button queries are answered across every non-null slot. init appends to the
 * list, so calling it twice without clear doubles it.
 */
#include "core/ControllerManager.h"

#include <vector>

#include "core/Database.h"
#include "core/Log.h"

namespace ControllerManager {

namespace {

std::vector<Controller*> controllers;

const char* const DEFAULT_FILE = "config.nvo";

// Writes the type word under "ctrl.<index>" and the codes under "ctrl.<index>.keyboard.up" and so
// on, which is the prefix init builds from the key, a dot and the type.
void writeKeyboard(Database* db, int index, const int codes[BUTTON_COUNT]) {
    std::string key = "ctrl." + std::to_string(index);
    db->setStr(key, "keyboard");
    for (int b = 0; b < BUTTON_COUNT; ++b)
        db->setVal(key + ".keyboard" + BUTTON_KEY_SUFFIX[b], codes[b]);
}

}  // namespace

void init(const std::string& file) {
    Database* db = Database::get(file);
    int n = db->getVal("ctrl.count");
    // A count of 0 (also what a missing key reads as) triggers the defaults and a second read.
    if (n < 1) {
        writeDefaults();
        n = db->getVal("ctrl.count");
    }
    if (n > 16) Log::info("ControllerManager.init: Liczba kontrolerow >16 (%d)", n);
    if (n > MAX_CONTROLLERS) {
        Log::fail("ControllerManager.init: Wczytano tylko %d kontrolerow z %d", MAX_CONTROLLERS, n);
        n = MAX_CONTROLLERS;
    }
    // Only a negative count still reaches this point; it yields no controllers.
    if (n < 0) n = 0;
    controllers.reserve(controllers.size() + n);
    for (int i = 0; i < n; ++i) {
        std::string key = "ctrl." + std::to_string(i);
        std::string type = db->getStr(key);
        std::string prefix = key + "." + type;
        Log::debug("ControllerManager.init: Prefix: \"%s\"", prefix.c_str());
        // An empty type word, for example a missing "ctrl.3", becomes a null slot, so get(3)
        // returns null and the loops below skip it.
        if (type.empty()) {
            controllers.push_back(nullptr);
        } else if (type != "keyboard") {
            Log::fail("ControllerManager.init: Nieznany typ kontrolera: \"%s\" (plik \"%s\")",
                      type.c_str(), file.c_str());
        } else {
            ControllerKeyboard* keyboard = new ControllerKeyboard();
            keyboard->load(file, prefix);
            controllers.push_back(keyboard);
        }
    }
}

void writeDefaults() {
    Database* db = Database::get(DEFAULT_FILE);
    db->setVal("ctrl.count", 2);
    // Controller 0 gets the arrow keys with right Shift and right Ctrl as A and B; controller 1
    // gets W, S, A and D with F and G.
    const int arrows[BUTTON_COUNT] = {SDLK_UP, SDLK_DOWN, SDLK_LEFT, SDLK_RIGHT, SDLK_RSHIFT, SDLK_RCTRL};
    const int letters[BUTTON_COUNT] = {SDLK_w, SDLK_s, SDLK_a, SDLK_d, SDLK_f, SDLK_g};
    writeKeyboard(db, 0, arrows);
    writeKeyboard(db, 1, letters);
}

void update(float dt) {
    for (Controller* c : controllers)
        if (c) c->update(dt);
}

void clear() {
    // Deleting a null slot does nothing; pointers handed out by get dangle afterwards.
    for (Controller* c : controllers) delete c;
    controllers.clear();
}

Controller* get(int index) {
    if (index < 0 || static_cast<size_t>(index) >= controllers.size()) return nullptr;
    return controllers[index];
}

bool anyPressed() {
    for (Controller* c : controllers) {
        if (!c) continue;
        for (int b = 0; b < BUTTON_COUNT; ++b)
            if (c->isPressed(b)) return true;
    }
    return false;
}

bool isPressed(int button) {
    for (Controller* c : controllers)
        if (c && c->isPressed(button)) return true;
    return false;
}

}  // namespace ControllerManager
