#include "network/LocalPlayers.h"

#include "core/Controller.h"
#include "core/ControllerManager.h"
#include "core/Log.h"
#include "network/Client.h"

Controller* LocalPlayers::controller(int32_t i, std::vector<ControllerDummy*>& spares, const char* who) {
    Controller* keyboard = ControllerManager::get(i);
    if (keyboard) return keyboard;
    Log::fail("%s: Brak kontrolera %d; gracz %d stoi w miejscu", who, i, i + 1);
    spares.push_back(new ControllerDummy);
    return spares.back();
}

void LocalPlayers::free(std::vector<Client*>& clients, std::vector<ControllerDummy*>& spares) {
    for (Client* c : clients) {
        if (!c) continue;
        // Each client is closed before it is deleted; null entries are skipped.
        c->close();
        delete c;
    }
    clients.clear();
    for (ControllerDummy* d : spares) delete d;
    spares.clear();
}
