#pragma once
#include <SDL/SDL.h>

#include <string>

// The six buttons of every controller, in the order of the network's button bits.
enum Button {
    BUTTON_UP = 0,
    BUTTON_DOWN = 1,
    BUTTON_LEFT = 2,
    BUTTON_RIGHT = 3,
    BUTTON_A = 4,
    BUTTON_B = 5,
    BUTTON_COUNT = 6
};

enum ControllerType { CONTROLLER_DUMMY = 0, CONTROLLER_KEYBOARD = 1 };

// An input device with six buttons, asked every frame which of them are held.
class Controller {
public:
    virtual ~Controller() {}
    virtual void update(float dt) = 0;
    // Hooks for a device that needs to be woken or put to rest; every controller leaves
    // them empty and nothing calls them yet.
    virtual void activate() = 0;
    virtual void deactivate() = 0;
    // A button outside 0..5 reads as not pressed.
    virtual bool isPressed(int button) = 0;
    virtual int getType() = 0;
};

// Reads SDL's key-state array, which SDL refreshes whenever events are pumped.
class ControllerKeyboard : public Controller {
public:
    ControllerKeyboard();

    void update(float dt) override {}
    void activate() override {}
    void deactivate() override {}
    bool isPressed(int button) override;
    int getType() override { return CONTROLLER_KEYBOARD; }

    // Reads the key codes under prefix + ".up", ".down", ".left", ".right", ".a", ".b"
    // from the settings database of the file (0 for a missing key).
    void load(const std::string& file, const std::string& prefix);
    // Copies six key codes in button order.
    bool setKeys(const int codes[BUTTON_COUNT]);

    int keys[BUTTON_COUNT];  // SDLKey code of each button
    Uint8* keyState;         // SDL's key-state array
    int keyCount;            // its number of entries

private:
    void takeKeyState();
};

// Six flags written directly by the owner (a bot or the network code).
class ControllerDummy : public Controller {
public:
    ControllerDummy();

    void update(float dt) override {}
    void activate() override {}
    void deactivate() override {}
    bool isPressed(int button) override;
    int getType() override { return CONTROLLER_DUMMY; }

    bool buttons[BUTTON_COUNT];
};

// Suffixes of the settings keys of the buttons, indexed by button.
extern const char* const BUTTON_KEY_SUFFIX[BUTTON_COUNT];
