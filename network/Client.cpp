/*
 * Mirrors a game run by a server: a socket that reconnects by itself, packets parsed into an
 * arena, a deathmatch mode and one slot per player, and the local buttons sent back. init makes
 * the arena, and for a bot client also a bot driving its own dummy pad. update then connects,
 * handshakes, parses messages within a time budget and, while the game runs, steps the bot,
 * controller and game mode. Replies build on each other: HANDSHAKE leads to CONNECT, which gives
 * the pid and slot index, and SERVER_INFO creates the slots that later CHARACTER_INFO, state and
 * controller packets fill by index.
 */
#include "network/Client.h"

#include <algorithm>
#include <chrono>

#include "core/Controller.h"
#include "core/Log.h"
#include "core/Sound.h"
#include "gameplay/Arena.h"
#include "gameplay/Bot.h"
#include "gameplay/Character.h"
#include "gameplay/Deathmatch.h"
#include "network/ContentPath.h"
#include "network/Protocol.h"

namespace {

// Replaceable source of microseconds for the message budget; null means the steady clock.
Client::MessageClock messageClock = nullptr;

uint64_t messageNow() {
    if (messageClock) return messageClock();
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::microseconds>(
                                     std::chrono::steady_clock::now().time_since_epoch())
                                     .count());
}

}  // namespace

void Client::setMessageClock(MessageClock clock) { messageClock = clock; }

Client::~Client() { close(); }

bool Client::init(const std::string& serverHost, int32_t serverPort) {
    // A second init first frees the previous game. The reconnect timer starts full, so the first
    // update tries to connect at once.
    close();
    host = serverHost;
    port = serverPort;
    reconnectTimer = RECONNECT_TIME;
    failures = 0;
    arena = new Arena();
    arena->rank = RANK_MIRROR;
    // A bot client owns a dummy pad that its bot presses; setController leaves it in place and
    // close deletes it.
    if (kind == KIND_BOT) {
        ControllerDummy* pad = new ControllerDummy();
        bot = new Bot();
        bot->init();
        bot->setArena(arena);
        bot->setController(pad);
        controller = pad;
    }
    return true;
}

void Client::close() {
    if (socketClient.isConnected()) socketClient.send(Protocol::disconnect());
    socketClient.close();
    flags = 0;
    // Slots go before the game mode, arena and bot, because unlisting each fighter still uses
    // them.
    freeSlots();
    delete gameMode;
    gameMode = nullptr;
    delete arena;
    arena = nullptr;
    delete character;
    character = nullptr;
    if (bot) {
        bot->clear();
        // Only a bot's controller is owned and deleted here; any other controller is just dropped.
        delete controller;
        delete bot;
    }
    bot = nullptr;
    controller = nullptr;
    myId = -1;
    myPid = -1;
    lastButtons = 0;
    reconnectTimer = 0;
}

void Client::update(float dt) {
    // Nothing to play before init.
    if (!arena) return;
    if (socketClient.isConnecting()) {
        // The timer also runs while connecting and is reset only when an attempt starts, so time
        // spent connecting counts toward the wait before the next one.
        reconnectTimer += dt;
        SocketClient::Status status = socketClient.poll();
        if (status == SocketClient::CONNECTING) return;
        if (status == SocketClient::NOT_CONNECTED) {
            failures++;
            return;
        }
        // A finished connection clears the failure count and opens with a handshake.
        failures = 0;
        socketClient.send(Protocol::handshake());
    }
    if (!socketClient.isConnected()) {
        if (reconnectTimer < RECONNECT_TIME) {
            reconnectTimer += dt;
            return;
        }
        reconnectTimer = 0;
        // A failed start counts as a failure, and the next try waits another RECONNECT_TIME.
        if (!socketClient.init(host.c_str(), static_cast<uint16_t>(port))) failures++;
        return;
    }

    socketClient.update();
    // The messages that have arrived, in order, within the frame's time for them: a client
    // that took one a frame would fall behind a busy game for ever, one that took them all
    // would freeze under a flood. Measured in real time, not on the replaceable game clock.
    const uint64_t start = messageNow();
    // The budget is in microseconds, e.g. a MESSAGE_TIME of 0.005 gives 5000. The check follows
    // each parse, so a frame with waiting messages always handles at least one.
    const uint64_t budget = static_cast<uint64_t>(MESSAGE_TIME * 1e6f);
    while (Packet* packet = socketClient.take()) {
        parse(packet);
        delete packet;
        if (messageNow() - start >= budget) break;
    }

    // The bot, input and game mode run only between GAME_START and GAME_PAUSE or GAME_STOP.
    if (gameState != RUNNING) return;
    if (bot) bot->update(dt);
    sendControllerState(dt);
    if (gameMode) {
        // The game mode is started on its first running frame.
        if (!gameMode->running) gameMode->start();
        gameMode->update(dt);
    }
}

void Client::draw() {
    if (gameMode) gameMode->draw();
}

void Client::setCharacter(Character* c) {
    // The client owns its character: the old one is freed unless it is passed in again.
    if (c != character) delete character;
    character = c;
    sendCharacterInfo();
}

void Client::setController(Controller* c) {
    if (kind == KIND_BOT) return;
    controller = c;
}

// Starts an attempt at once, without waiting for the reconnect timer.
bool Client::reconnect() { return socketClient.init(host.c_str(), static_cast<uint16_t>(port)); }

// Unlike close, this keeps the arena, slots and game mode, so update reconnects once the timer
// allows.
void Client::disconnect() {
    if (socketClient.isConnected()) socketClient.send(Protocol::disconnect());
    socketClient.close();
    flags = 0;
}

void Client::send(const Message& message) { socketClient.send(message); }

ControllerDummy* Client::getController(int32_t index) const {
    // Indices come from the server, so a negative or too large one gives null.
    if (index < 0 || static_cast<size_t>(index) >= slots.size()) return nullptr;
    return slots[static_cast<size_t>(index)]->controller;
}

Character* Client::getCharacter(int32_t index) const {
    if (index < 0 || static_cast<size_t>(index) >= slots.size()) return nullptr;
    return slots[static_cast<size_t>(index)]->character;
}

// Sends the pid from an earlier CONNECT, or -1 before any.
void Client::sendConnect() { socketClient.send(Protocol::connect(Protocol::NO_INDEX, myPid)); }

void Client::sendControllerState(float dt) {
    if (!controller) return;
    controller->update(dt);
    int32_t bits = 0;
    for (int b = 0; b < BUTTON_COUNT; ++b)
        if (controller->isPressed(b)) bits |= 1 << b;
    if (bits == lastButtons) return;
    lastButtons = bits;
    socketClient.send(Protocol::controllerState(Protocol::NO_INDEX, bits));
}

void Client::sendCharacterInfo() {
    // Sent only once the handshake is done and the character has a script path; SERVER_INFO tries
    // again.
    if (!character || character->path.empty() || !(flags & FLAG_HANDSHAKE)) return;
    Log::info("Client.sendCharacterInfo: CHARACTER_INFO: path \"%s\"", character->path.c_str());
    socketClient.send(Protocol::characterInfo(Protocol::NO_INDEX, character->path));
    flags |= FLAG_CHARACTER;
}

void Client::unlist(Character* c) {
    // Removes the fighter from the arena, every copy of it from the game mode's list, and from the
    // bot, so it can be deleted or left unused.
    if (!c) return;
    if (arena) arena->removeCharacter(c);
    if (gameMode) {
        std::vector<Character*>& listed = gameMode->characters;
        listed.erase(std::remove(listed.begin(), listed.end(), c), listed.end());
    }
    if (bot) bot->forget(c);
}

void Client::freeSlots() {
    for (ClientSlot* slot : slots) {
        unlist(slot->character);
        delete slot->character;
        delete slot->controller;
        delete slot;
    }
    slots.clear();
}

void Client::parse(Packet* packet) {
    // Each packet type goes to its reader; reserved and data types are ignored. The caller deletes
    // the packet.
    switch (packet->type) {
    case CONTROLLER_STATE:
    case CONTROLLER_RELAY:
        parseControllerState(packet);
        break;
    case CHARACTER_STATE:
        parseCharacterState(packet);
        break;
    case ARENA_STATE:
        parseArenaState(packet);
        break;
    case GAMEMODE_STATE:
        parseGameModeState(packet);
        break;
    case GAME_START:
        parseGameStart();
        break;
    case GAME_PAUSE:
        parseGamePause();
        break;
    case GAME_STOP:
        parseGameStop();
        break;
    case RESERVED_10:
    case RESERVED_11:
    case RESERVED_90:
    case DATA_RAW:
    case DATA_ARENA:
    case DATA_CHARACTER:
        break;
    case PLAY_SOUND:
        parsePlaySound(packet);
        break;
    case HANDSHAKE:
        parseHandshake();
        break;
    case DISCONNECT:
        parseDisconnect(packet);
        break;
    case CONNECT:
        parseConnect(packet);
        break;
    case SERVER_INFO:
        parseServerInfo(packet);
        break;
    case CHARACTER_INFO:
        parseCharacterInfo(packet);
        break;
    case ARENA_INFO:
        parseArenaInfo(packet);
        break;
    default:
        Log::info("Client.parse: Nieznany typ pakietu (type %d, size %u)", packet->type,
                  static_cast<unsigned>(packet->length));
        break;
    }
}

void Client::parseControllerState(Packet* packet) {
    Protocol::Controller state;
    if (!Protocol::readController(*packet, state)) return;
    ControllerDummy* pad = getController(state.index);
    if (!pad) {
        Log::debug("Client.parseControllerState: id %d; players %u", state.index, static_cast<unsigned>(slots.size()));
        return;
    }
    // Unpacks the bits into the slot's dummy pad, bit b into button b.
    for (int b = 0; b < BUTTON_COUNT; ++b) pad->buttons[b] = (state.bits >> b) & 1;
}

void Client::parseCharacterState(Packet* packet) {
    Protocol::CharacterState state;
    if (!Protocol::readCharacterState(*packet, state)) return;
    Character* c = getCharacter(state.index);
    if (!c) {
        Log::debug("Client.parseCharacterState: id %d; players %u", state.index, static_cast<unsigned>(slots.size()));
        return;
    }
    c->deserialize(state.block);
}

void Client::parseArenaState(Packet* packet) {
    const uint8_t* block = nullptr;
    // update returns before parsing when there is no arena, so one is present here.
    if (Protocol::readArenaState(*packet, block, Arena::STATE_SIZE)) arena->deserialize(block);
}

void Client::parseGameModeState(Packet* packet) {
    const uint8_t* block = nullptr;
    // Game mode state is ignored until SERVER_INFO creates the mode.
    if (gameMode && Protocol::readGameModeState(*packet, block, GameModes::Deathmatch::STATE_SIZE))
        gameMode->deserialize(block);
}

void Client::parseGameStart() {
    Log::info("Client.parse: GAME_START");
    gameState = RUNNING;
}

void Client::parseGamePause() {
    Log::info("Client.parse: GAME_PAUSE");
    gameState = PAUSED;
}

void Client::parseGameStop() {
    Log::info("Client.parse: Gra zatrzymana");
    gameState = STOPPED;
}

void Client::parsePlaySound(Packet* packet) {
    // Only the primary client plays sounds; other kinds drop them.
    if (kind != KIND_PRIMARY) return;
    Protocol::PlaySound sound;
    if (!Protocol::readPlaySound(*packet, sound)) return;
    // A name outside the game folder is played as a file that does not exist.
    if (ContentPath::isSoundName(sound.name))
        Sound::play(sound.name, sound.volume);
    else
        ContentPath::logMissingSound(sound.name);
}

void Client::parseHandshake() {
    Log::info("Client.parse: HANDSHAKE");
    // The flag lets sendCharacterInfo send, and the CONNECT request follows.
    flags |= FLAG_HANDSHAKE;
    sendConnect();
}

void Client::parseDisconnect(Packet* packet) {
    int32_t index = Protocol::NO_INDEX;
    // Only logs; the connection and game stay as they are.
    if (Protocol::readDisconnect(*packet, index) && packet->length == 0)
        Log::info("Client.parse: DISCONNECT; Serwer zakonczyl gre");
    else
        Log::info("Client.parse: DISCONNECT; Klient %d rozlaczyl sie", index);
}

void Client::parseConnect(Packet* packet) {
    Protocol::Connect connect;
    if (!Protocol::readConnect(*packet, connect)) return;
    Log::info("Client.parse: CONNECT; id: %d (max %u); pid: %d", connect.index, static_cast<unsigned>(slots.size()),
              connect.pid);
    // A negative index hands this client its pid. A later CONNECT with that pid gives its slot
    // index, and connects for other pids are only logged.
    if (connect.index < 0) {
        myPid = connect.pid;
        Log::info("Client.parse: CONNECT; new pid: %d", myPid);
    } else if (connect.pid == myPid) {
        myId = connect.index;
        Log::info("Client.parse: CONNECT; my id: %d", myId);
        // The host's controller of a new connection holds nothing: after a reconnect the
        // buttons still held go to it again.
        lastButtons = 0;
    }
}

void Client::parseServerInfo(Packet* packet) {
    Protocol::ServerInfo info;
    if (!Protocol::readServerInfo(*packet, info)) return;
    Log::info("Client.parse: SERVER_INFO; max_clients: %d; gamemode: %d", info.maxClients, info.gameModeType);
    // A player count outside 1 to MAX_PLAYERS leaves the current game untouched.
    if (info.maxClients < 1 || info.maxClients > MAX_PLAYERS) {
        Log::fail("Client.parse: SERVER_INFO; Zla liczba graczy (%d)", info.maxClients);
        return;
    }
    // The previous mirror game (a reconnect) goes: its fighters leave the arena, the game
    // mode and the bot before they are freed.
    freeSlots();
    delete gameMode;
    gameMode = nullptr;
    GameModes::Deathmatch* mode = new GameModes::Deathmatch();
    mode->rank = RANK_MIRROR;
    mode->init();
    gameMode = mode;
    // One slot per player, each with a dummy pad that relayed buttons press and a mirror fighter.
    slots.resize(static_cast<size_t>(info.maxClients));
    for (ClientSlot*& slot : slots) {
        slot = new ClientSlot;
        slot->controller = new ControllerDummy();
        slot->character = new Character();
        slot->character->rank = RANK_MIRROR;
    }
    // Sends the local fighter's path if the handshake is done.
    sendCharacterInfo();
}

void Client::parseCharacterInfo(Packet* packet) {
    Protocol::CharacterInfo info;
    if (!Protocol::readCharacterInfo(*packet, info)) return;
    std::string shown = ContentPath::printable(info.path);
    Log::info("Client.parse: CHARACTER_INFO; id: %d; path: \"%s\"", info.index, shown.c_str());
    if (info.index < 0 || static_cast<size_t>(info.index) >= slots.size()) {
        Log::debug("Client.parseCharacterInfo: id %d; players %u", info.index, static_cast<unsigned>(slots.size()));
        return;
    }
    ClientSlot* slot = slots[static_cast<size_t>(info.index)];
    Character* c = slot->character;
    bool loaded;
    // Only paths accepted as fighter scripts are loaded; any other clears the slot's fighter.
    if (ContentPath::isFighterScript(info.path)) {
        loaded = c->init(info.path);
    } else {
        c->clear();
        ContentPath::logMissingScript(info.path);
        loaded = false;
    }
    if (!loaded) {
        Log::fail("Client.parse: Nie udalo sie zainicjowac postaci %d (\"%s\")", info.index, shown.c_str());
        // The fighter this index had before is no longer one.
        unlist(c);
        return;
    }
    // A loaded fighter joins the arena and game mode with its slot's pad. The bot steers it only
    // when it is this client's own index.
    c->id = info.index;
    c->arena = arena;
    c->controller = slot->controller;
    arena->addCharacter(c);
    if (gameMode) gameMode->addCharacter(c);
    if (info.index == myId && bot) bot->setCharacter(c);
}

void Client::parseArenaInfo(Packet* packet) {
    std::string path;
    if (!Protocol::readArenaInfo(*packet, path)) return;
    std::string shown = ContentPath::printable(path);
    Log::info("Client.parse: ARENA_INFO; path: \"%s\"", shown.c_str());
    bool loaded;
    // Only arena script paths are loaded. A failure clears the arena, unhooks it from the game
    // mode and drops FLAG_ARENA.
    if (ContentPath::isArenaScript(path)) {
        loaded = arena->init(path);
    } else {
        arena->clear();
        ContentPath::logMissingScript(path);
        loaded = false;
    }
    if (loaded) {
        if (gameMode) gameMode->arena = arena;
        flags |= FLAG_ARENA;
        return;
    }
    Log::fail("Client.parse: Nie udalo sie zainicjowac areny (\"%s\")", shown.c_str());
    if (gameMode) gameMode->arena = nullptr;
    flags &= ~FLAG_ARENA;
}
