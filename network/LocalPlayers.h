#pragma once
#include <cstdint>
#include <vector>

class Client;
class Controller;
class ControllerDummy;

// What the host and join states share about the players at this machine's keyboard.
namespace LocalPlayers {

// Keyboard controller i. When the controller set-up has none with that number, a new
// dummy controller whose buttons nobody presses is added to `spares` (the caller owns it)
// and returned, with a fail line naming `who`: that player's fighter stands still, and its
// client is never left without a controller.
Controller* controller(int32_t i, std::vector<ControllerDummy*>& spares, const char* who);

// Closes and frees every client, then the spare controllers they used; both become empty.
void free(std::vector<Client*>& clients, std::vector<ControllerDummy*>& spares);

}  // namespace LocalPlayers
