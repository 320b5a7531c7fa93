#pragma once
#include <string>

#include "core/Controller.h"

// The player's keyboard controllers, numbered as the settings file describes them.
// The module owns them; a number may be an empty slot (null).
//
// Settings keys: "ctrl.count" (integer), "ctrl.<i>" (type word, "keyboard"), and
// "ctrl.<i>.keyboard" + ".up" ".down" ".left" ".right" ".a" ".b" (SDL key codes).
namespace ControllerManager {

// At most this many controllers are read from a file, whatever its count says.
const int MAX_CONTROLLERS = 64;

// Appends the controllers described in the settings file; writes the defaults into
// "config.nvo" first when the file has no count.
void init(const std::string& file);
// The default two-keyboard set-up, into the "config.nvo" database in memory.
void writeDefaults();
void update(float dt);
// Deletes every controller and empties the list.
void clear();
// Null for an empty slot or a number out of range.
Controller* get(int index);
bool anyPressed();
bool isPressed(int button);

}  // namespace ControllerManager
