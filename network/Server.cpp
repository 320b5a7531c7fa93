/*
 * Runs the authoritative side of a match. init takes ownership of the game mode and arena, starts
 * the socket layer and makes one slot per possible player, each with a fighter of server rank
 * driven by a dummy controller that remote messages press. Each tick reads at most one message per
 * connection and applies it. update then starts the game once every handshaken slot is READY and
 * periodically sends each ready player fighter, arena and game-mode state, and the frame's
 * collected messages leave in one flush. A slot is tied to one connection by its serial, so a
 * newcomer at a reused index inherits nothing.
 */
#include "network/Server.h"

#include <SDL/SDL.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>

#include "core/Clock.h"
#include "core/Controller.h"
#include "core/Log.h"
#include "core/Resource.h"
#include "gameplay/Arena.h"
#include "gameplay/Character.h"
#include "gameplay/GameMode.h"
#include "gameplay/LuaFuncs.h"
#include "network/ContentPath.h"
#include "network/Protocol.h"

namespace Network {

namespace {

// clear lets the socket thread write the goodbyes before it stops it: until every queue is
// written, or for as many passes as writing a full queue takes, so a client that takes
// nothing holds it no longer. Should the thread make no passes, it is not waited for
// beyond GOODBYE_HANG.
const uint32_t GOODBYE_PASSES = Frame::QUEUE_LIMIT / SocketServer::WRITE_BYTES + 2;
const std::chrono::milliseconds GOODBYE_HANG(10000);

}  // namespace

Server::~Server() { clear(); }

bool Server::init(GameMode* mode, Arena* ground, int32_t listenPort) {
    if (!mode) {
        Log::fail("Server.init: NULL gamemode");
        return false;
    }
    if (!ground) {
        Log::fail("Server.init: NULL arena");
        return false;
    }
    // clear deletes any game mode and arena held before. From here on the server owns mode and
    // ground, and clear frees them even when the socket fails to start below.
    clear();
    // A server that ran before lets go of its port first.
    socketServer.close();
    port = listenPort;
    gameMode = mode;
    arena = ground;
    // pidCounter is incremented before use, so the first pid handed out is 2.
    pidCounter = 1;
    started = false;
    if (!socketServer.init(static_cast<uint16_t>(port), gameMode->getMaxPlayers())) {
        Log::fail("Server.init: Nie udalo sie uruchomic socketa");
        return false;
    }
    // A negative maximum gives no slots.
    int32_t count = std::max(0, gameMode->getMaxPlayers());
    slots.resize(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i) {
        PlayerSlot* slot = new PlayerSlot;
        slot->index = i;
        slot->controller = new ControllerDummy();
        slot->character = new Character();
        slot->character->rank = RANK_SERVER;
        slots[static_cast<size_t>(i)] = slot;
    }
    gameMode->arena = arena;
    // The server listens to the arena and its script, so their events reach the queue that
    // processEvents drains.
    arena->addListener(this);
    arena->rank = RANK_SERVER;
    LuaFuncs::setEventListener(arena->lua, this);
    return true;
}

void Server::tick(float dt) {
    // One look at the socket layer for the frame's messages and one to hand it the frame's
    // messages: the socket thread is left alone in between.
    batching = true;
    // When the socket layer gives no snapshot, the frame neither reads nor updates, but whatever
    // was posted is still flushed.
    if (readPackets()) {
        update(dt);
        processEvents();
    }
    batching = false;
    flush();
}

int32_t Server::tableSize() {
    // Inside a tick this is the index count of readPackets' snapshot, so sendAll reaches exactly
    // the indexes the frame read.
    return batching ? static_cast<int32_t>(serials.size()) : socketServer.getTableSize();
}

void Server::post(int32_t id, uint32_t serial, Packet* packet) {
    // The packet now waits in the outbox; outside a tick it is handed to the socket layer at once.
    outbox.push_back({id, serial, packet});
    if (!batching) flush();
}

void Server::flush() { socketServer.sendPackets(outbox); }

void Server::clear() {
    batching = false;
    // Anything already posted is flushed first, so the goodbye follows it.
    flush();
    if (socketServer.isRunning()) {
        sendAll(Protocol::disconnect());
        const uint32_t first = socketServer.getPasses();
        const std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
        for (;;) {
            bool pending = false;
            int32_t size = socketServer.getTableSize();
            for (int32_t id = 0; id < size && !pending; ++id) {
                SocketServer::ClientInfo info;
                // Any connection with frames still queued keeps the wait going.
                if (socketServer.getInfo(id, info) && info.outgoingFrames > 0) pending = true;
            }
            if (!pending || socketServer.getPasses() - first >= GOODBYE_PASSES ||
                std::chrono::steady_clock::now() - start >= GOODBYE_HANG)
                break;
            // The loop sleeps one millisecond per check instead of spinning while the socket
            // thread writes.
            SDL_Delay(1);
        }
        socketServer.stop();
    }
    // Slots are freed before the game mode and arena, because freeSlots empties their fighter
    // lists first.
    freeSlots();
    delete gameMode;
    gameMode = nullptr;
    delete arena;
    arena = nullptr;
    EventListener::clear();
}

void Server::freeSlots() {
    // The game mode and the arena may still list the fighters: they are emptied first.
    if (gameMode) gameMode->characters.clear();
    if (arena)
        for (PlayerSlot* slot : slots) arena->removeCharacter(slot->character);
    for (PlayerSlot* slot : slots) {
        delete slot->character;
        delete slot->controller;
        delete slot;
    }
    slots.clear();
}

bool Server::isRunning() { return socketServer.isRunning(); }

const PlayerSlot* Server::getSlot(int32_t index) const {
    if (index < 0 || static_cast<size_t>(index) >= slots.size()) return nullptr;
    return slots[static_cast<size_t>(index)];
}

bool Server::readPackets() {
    // expected holds the serial each slot knows, so that takeFronts can withhold the messages of a
    // connection its slot has not met yet.
    expected.resize(slots.size());
    for (size_t i = 0; i < slots.size(); ++i) expected[i] = slots[i]->serial;
    // The connection at every index, and the next message of each one that is still the
    // connection its slot knows.
    if (!socketServer.takeFronts(expected, serials, fronts)) return false;
    // Indexes with serial 0 have no connection; every other index counts as connected, handshake
    // or not.
    connected = static_cast<int32_t>(serials.size() - std::count(serials.begin(), serials.end(), 0u));
    uint32_t now = Clock::ms();
    for (size_t i = 0; i < slots.size(); ++i) {
        PlayerSlot* slot = slots[i];
        int32_t index = static_cast<int32_t>(i);
        uint32_t serial = i < serials.size() ? serials[i] : 0;
        Packet* packet = fronts[i];
        if (serial != slot->serial) {
            // The player who had this index is gone (maybe replaced at once by a newcomer): it
            // leaves before anything of the new connection is read, from the next frame on.
            if (slot->flags & FLAG_HANDSHAKE) parseDisconnect(index);
            slot->flags = 0;
            slot->serial = serial;
            // seenAt starts the handshake clock for the new connection.
            slot->seenAt = now;
            // A newcomer starts with no button held, and so does its fighter's mirror everywhere.
            if (serial != 0) releaseButtons(index);
        }
        if (serial == 0) continue;
        // The waiting message is handled first: a HANDSHAKE that arrived in time counts, however
        // long the frame that reads it was held up.
        if (packet) parse(index, packet);
        if (!(slot->flags & FLAG_HANDSHAKE) && now - slot->seenAt >= HANDSHAKE_TIMEOUT &&
            socketServer.getSerial(index) == serial) {
            Log::info("Server.readPackets[%02d]: Brak HANDSHAKE; rozlaczono", index);
            socketServer.disconnect(index, serial);
        }
    }
    return true;
}

void Server::parse(int32_t index, Packet* packet) {
    switch (packet->type) {
    case CONTROLLER_STATE:
    case CONTROLLER_RELAY:
        parseControllerState(index, packet);
        break;
    case HANDSHAKE:
        parseHandshake(index);
        break;
    case CONNECT:
        parseConnect(index, packet);
        break;
    case CHARACTER_INFO:
        parseCharacterInfo(index, packet);
        break;
    default:
        // DISCONNECT, the data messages and unknown types: nothing.
        break;
    }
    delete packet;
}

void Server::parseControllerState(int32_t index, Packet* packet) {
    Protocol::Controller state;
    // A short payload is dropped. The message's own index field is not used, because the
    // connection's index names the player.
    if (!Protocol::readController(*packet, state)) return;
    ControllerDummy* controller = slots[static_cast<size_t>(index)]->controller;
    // Bit b of the word is button b. Bits from BUTTON_COUNT up do not reach the controller but are
    // relayed as they came.
    for (int b = 0; b < BUTTON_COUNT; ++b) controller->buttons[b] = (state.bits >> b) & 1;
    // The relay carries its own layout, whatever the sender added behind it.
    sendReady(Protocol::controllerRelay(index, state.bits));
}

void Server::releaseButtons(int32_t index) {
    ControllerDummy* controller = slots[static_cast<size_t>(index)]->controller;
    bool held = false;
    for (int b = 0; b < BUTTON_COUNT; ++b) {
        // held records whether any button was down, so a relay of 0 is sent only when it changes
        // something.
        held = held || controller->buttons[b];
        controller->buttons[b] = false;
    }
    if (held) sendReady(Protocol::controllerRelay(index, 0));
}

void Server::parseHandshake(int32_t index) {
    Log::info("Server.parse[%02d]: HANDSHAKE", index);
    PlayerSlot* slot = slots[static_cast<size_t>(index)];
    slot->flags |= FLAG_HANDSHAKE;
    // The handshake is echoed to this connection alone.
    send(index, Protocol::handshake());
}

void Server::parseDisconnect(int32_t index) {
    Log::info("Server.parse[%02d]: DISCONNECT", index);
    PlayerSlot* slot = slots[static_cast<size_t>(index)];
    // Only the connection this player had: a newcomer at the same index stays.
    if (slot->serial != 0) socketServer.disconnect(index, slot->serial);
    slot->flags = 0;
    // Every connection hears that the player at this index left, including whichever connection
    // now holds the index.
    sendAll(Protocol::disconnect(index));
}

void Server::parseConnect(int32_t index, Packet* packet) {
    Log::info("Server.parse[%02d]: CONNECT", index);
    Protocol::Connect connect;
    if (!Protocol::readConnect(*packet, connect)) return;
    PlayerSlot* slot = slots[static_cast<size_t>(index)];
    // A pid of 0 or below asks for a new one. With pidCounter at 1, the first client gets 2; it is
    // told to that client alone with index -1, before the announcement to all.
    if (connect.pid <= 0) {
        pidCounter++;
        connect.pid = pidCounter;
        send(index, Protocol::connect(Protocol::NO_INDEX, connect.pid));
    }
    slot->pid = connect.pid;
    // Passed on in its own eight bytes, whatever length it arrived with.
    sendAll(Protocol::connect(index, connect.pid));
    sendServerInfo(index);
    sendArenaInfo(index);
    // The newcomer learns of every loaded fighter; sendCharacterInfo skips those whose connection
    // is gone.
    for (PlayerSlot* other : slots)
        if (other->flags & FLAG_CHARACTER) sendCharacterInfo(index, other->index);
    slot->flags |= FLAG_CONNECT;
    // A newcomer joining a game that has started is told at once.
    if (started) send(index, Protocol::gameStart());
}

void Server::parseCharacterInfo(int32_t index, Packet* packet) {
    Protocol::CharacterInfo info;
    if (!Protocol::readCharacterInfo(*packet, info)) return;
    std::string shown = ContentPath::printable(info.path);
    Log::info("Server.parse[%02d]: CHARACTER_INFO: path: \"%s\"", index, shown.c_str());
    PlayerSlot* slot = slots[static_cast<size_t>(index)];
    Character* character = slot->character;
    // A path outside the fighters' folders goes exactly the way of a missing file.
    bool allowed = ContentPath::isFighterScript(info.path);
    bool loaded;
    if (allowed) {
        loaded = character->init(info.path);
    } else {
        character->clear();
        ContentPath::logMissingScript(info.path);
        loaded = false;
    }
    if (loaded) {
        Log::ok("Server.parse[%02d]: CHARACTER_INFO: Wczytano postac \"%s\"", index, shown.c_str());
        // The fighter takes the slot's index as its id and the slot's dummy controller, so the
        // buttons set by parseControllerState drive it. Its path is then announced to every
        // connection.
        character->id = index;
        character->arena = arena;
        character->controller = slot->controller;
        character->addListener(this);
        LuaFuncs::setEventListener(character->lua, this);
        arena->addCharacter(character);
        gameMode->addCharacter(character);
        sendCharacterInfo(-1, index);
        slot->flags |= FLAG_CHARACTER;
        if (started) send(index, Protocol::gameStart());
        return;
    }
    Log::fail("Server.parse[%02d]: CHARACTER_INFO: Nie udalo sie wczytac postaci \"%s\"", index, shown.c_str());
    // The fighter this slot had before is no longer one.
    unlist(character);
    slot->flags &= ~FLAG_CHARACTER;
    // A fighter script that exists but failed to load keeps the connection; a refused or missing
    // one ends it through parseDisconnect.
    if (allowed && Resource::exists(info.path)) return;
    Log::fail("Server.parse[%02d]: CHARACTER_INFO: Nie znaleziono postaci \"%s\"", index, shown.c_str());
    Log::fail("Server.parse[%02d]: CHARACTER_INFO: Trzeba bedzie pobrac ja od niesfornego klienta, ktory uzywa "
              "niestandardowych.",
              index);
    Log::fail("Server.parse[%02d]: CHARACTER_INFO: Problem w tym, ze autorowi sie nie chcialo tego "
              "zaimplementowac.",
              index);
    Log::fail("Server.parse[%02d]: CHARACTER_INFO: Mozesz go pogonic, moze to cos da.", index);
    Log::fail("Server.parse[%02d]: CHARACTER_INFO: A poki co... Zegnaj, kliencie~", index);
    parseDisconnect(index);
}

void Server::unlist(Character* character) {
    if (arena) arena->removeCharacter(character);
    if (gameMode) {
        std::vector<Character*>& listed = gameMode->characters;
        // Every occurrence of the fighter is removed from the list.
        listed.erase(std::remove(listed.begin(), listed.end(), character), listed.end());
    }
}

void Server::update(float dt) {
    if (!gameMode) return;
    int32_t min = gameMode->getMinPlayers();
    // Inside a tick this is the connection count from readPackets' snapshot.
    int32_t count = batching ? connected : socketServer.getCount();
    if (started) {
        if (!gameMode->running) started = false;
        // While fewer than the minimum are connected, GAME_PAUSE goes to the ready players every
        // frame and the game mode is not updated.
        if (count < min) {
            started = true;
            sendReady(Protocol::gamePause());
            return;
        }
    } else {
        if (count < min) return;
        // Somebody must be ready: a connection whose HANDSHAKE has not been read yet is
        // counted, but starts nothing by itself.
        bool anyReady = false;
        for (const PlayerSlot* slot : slots) {
            // Any slot that has handshaken but is not exactly READY holds the start back.
            if ((slot->flags & FLAG_HANDSHAKE) && slot->flags != READY) return;
            if (slot->flags == READY) anyReady = true;
        }
        if (!anyReady) return;
        Log::info("Server.update: Startowanie gamemode");
        if (!gameMode->running) gameMode->start();
        started = true;
        float n = static_cast<float>(slots.size());
        for (PlayerSlot* slot : slots) {
            if (slot->flags != READY) continue;
            // The first syncs are staggered: with 4 slots, slot 2 starts half an interval in, so
            // state sends fall on different frames.
            slot->timer = static_cast<float>(slot->index) / n * SYNC_INTERVAL;
            sendCharacterState(slot->index);
            sendArenaState(slot->index);
            sendGameModeState(slot->index);
        }
        sendReady(Protocol::gameStart());
    }
    gameMode->update(dt);
    for (PlayerSlot* slot : slots) {
        if (slot->flags != READY) continue;
        slot->timer += dt;
        if (slot->timer >= SYNC_INTERVAL) {
            // The timer restarts at a random fraction of one frame's dt, so slots do not line up
            // again.
            slot->timer = dt * (static_cast<float>(rand() % 32768) / 32768.0f);
            sendCharacterState(slot->index);
            sendArenaState(slot->index);
            sendGameModeState(slot->index);
        }
    }
}

void Server::processEvents() {
    while (!queue.empty()) {
        Event event = std::move(queue.front());
        queue.pop_front();
        // Every queued event is drained. Sounds go to every connection, and noises go to onNoise
        // with the speaker's id, or -1 without a speaker.
        if (event.type == EVENT_SOUND) {
            const char* name = event.soundName();
            sendSound(event.payload[0].f, name ? name : "");
        } else if (event.type == EVENT_NOISE) {
            const Character* speaker = static_cast<const Character*>(event.payload[4].p);
            onNoise(Vec4(event.payload[0].f, event.payload[1].f, event.payload[2].f, 0), event.payload[3].f,
                    speaker ? speaker->id : -1);
        }
    }
}

void Server::send(int32_t id, const Message& message) {
    // A negative id sends nothing.
    if (id < 0) return;
    const PlayerSlot* slot = getSlot(id);
    // The slot's serial ties the packet to the connection the slot knows; an index beyond the
    // slots gets 0.
    post(id, slot ? slot->serial : 0, Packet::create(message.type, message.length(), message.data()));
}

void Server::sendAll(const Message& message) {
    // Each index gets a packet of its own.
    for (int32_t id = 0, size = tableSize(); id < size; ++id)
        post(id, 0, Packet::create(message.type, message.length(), message.data()));
}

void Server::sendReady(const Message& message) {
    // Only slots whose flags equal READY exactly receive the message.
    for (const PlayerSlot* slot : slots)
        if (slot->flags == READY)
            post(slot->index, slot->serial, Packet::create(message.type, message.length(), message.data()));
}

void Server::sendCharacterState(int32_t i) {
    // i names the fighter whose state is sent, and the state goes to every ready player.
    const PlayerSlot* slot = getSlot(i);
    if (!slot) return;
    int32_t size = 0;
    uint8_t* block = slot->character->serialize(&size);
    sendReady(Protocol::characterState(i, block, size));
}

void Server::sendArenaState(int32_t to) {
    if (!arena) return;
    int32_t size = 0;
    uint8_t* block = arena->serialize(&size);
    // No message is sent when the arena gives no block.
    if (block) send(to, Protocol::arenaState(block, size));
}

void Server::sendGameModeState(int32_t to) {
    if (!gameMode) return;
    int32_t size = 0;
    uint8_t* block = gameMode->serialize(&size);
    if (block) send(to, Protocol::gameModeState(block, size));
}

void Server::sendServerInfo(int32_t to) {
    if (!gameMode) return;
    Message message = Protocol::serverInfo(gameMode->getMaxPlayers(), gameMode->getType());
    // A `to` below 0 sends to every connection.
    if (to < 0)
        sendAll(message);
    else
        send(to, message);
}

void Server::sendCharacterInfo(int32_t to, int32_t i) {
    const PlayerSlot* slot = getSlot(i);
    if (!slot) return;
    // Inside a tick the connections readPackets saw: only the player's own, not a newcomer's.
    bool present = batching ? static_cast<size_t>(i) < serials.size() && serials[static_cast<size_t>(i)] != 0 &&
                                  serials[static_cast<size_t>(i)] == slot->serial
                            : socketServer.hasClient(i);
    if (!present) return;
    Message message = Protocol::characterInfo(i, slot->character->path);
    if (to < 0)
        sendAll(message);
    else
        send(to, message);
}

void Server::sendArenaInfo(int32_t to) {
    if (!arena) return;
    Message message = Protocol::arenaInfo(arena->path);
    if (to < 0)
        sendAll(message);
    else
        send(to, message);
}

void Server::sendSound(float volume, const std::string& name) { sendAll(Protocol::playSound(volume, name)); }

void Server::sendConnect(int32_t to, int32_t i) {
    const PlayerSlot* slot = getSlot(i);
    if (!slot) return;
    send(to, Protocol::connect(i, slot->pid));
}

void Server::sendReserved(int32_t first, int32_t second, const std::string& text) {
    sendAll(Protocol::reserved10(first, second, text));
}

void Server::setGameMode(GameMode* mode) { gameMode = mode; }

void Server::setArena(Arena* newArena) {
    // A non-null arena is marked server-side and its path announced to every connection.
    arena = newArena;
    if (!arena) return;
    arena->rank = RANK_SERVER;
    sendArenaInfo(-1);
}

void Server::onNoise(const Vec4&, float, int32_t) {}

void Server::parseDataRaw(int32_t index) { Log::info("Server.parse[%02d]: DATA_RAW", index); }

void Server::parseDataArena(int32_t index) { Log::info("Server.parse[%02d]: DATA_ARENA", index); }

void Server::parseDataCharacter(int32_t index) { Log::info("Server.parse[%02d]: DATA_CHARACTER", index); }

}  // namespace Network
