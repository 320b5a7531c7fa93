#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "core/Event.h"
#include "core/Vec4.h"
#include "network/Packet.h"
#include "network/Socket.h"

class Arena;
class Character;
class ControllerDummy;
class GameMode;

namespace Network {

// One possible player of the hosted game. Its fighter (rank 2) and dummy controller are
// made once and reused by every client that takes this index.
struct PlayerSlot {
    int32_t flags = 0;    // Server::FLAG_*; READY (7) when all three are set; 0: free or left
    int32_t index = 0;    // the slot's own index = the client id of its connection
    int32_t pid = -1;     // the player's pid; -1 until its CONNECT
    ControllerDummy* controller = nullptr;  // owned; buttons from CONTROLLER_STATE
    Character* character = nullptr;         // owned; loaded from the script its client names
    float timer = 0;      // seconds since the player's last state sync
    uint32_t serial = 0;  // the connection this slot belongs to (0: none seen)
    uint32_t seenAt = 0;  // Clock::ms() when that connection was first seen
};

// The authoritative host of a networked game. It owns the game mode and the arena it runs,
// one PlayerSlot per possible player and the SocketServer through which clients talk to it.
// Each tick, on the game thread, it takes at most one message per client, starts, pauses and
// updates the game mode, sends every ready player's state about every quarter second, and
// forwards the sound requests of server-side scripts (EVENT_SOUND) as PLAY_SOUND.
//
// It listens to its arena and every fighter it hosts; their scripts find it under the
// registry key "_eventlistener".
//
// Outside input is checked: a fighter script path must be "character/<name>/init.lua"
// (<name> of letters, digits, '_' and '-'), anything else is refused as a missing file; a
// connection that has not sent HANDSHAKE within HANDSHAKE_TIMEOUT ms of being seen is
// dropped; a slot whose connection changed (a new serial) first sees the old player leave.
// What is passed on (CONTROLLER_RELAY, CONNECT) is rebuilt in its own eight bytes, whatever
// length the sender gave it.
class Server : public EventListener {
public:
    enum PlayerFlag : int32_t {
        FLAG_HANDSHAKE = 0x1,  // HANDSHAKE taken
        FLAG_CONNECT = 0x2,    // CONNECT taken
        FLAG_CHARACTER = 0x4,  // fighter loaded
        READY = 0x7
    };

    // Seconds between two state syncs of one player.
    static constexpr float SYNC_INTERVAL = 0.25f;
    // Milliseconds a connection may stay without its HANDSHAKE.
    static const uint32_t HANDSHAKE_TIMEOUT = 10000;

    Server() {}
    ~Server() override;
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    // Takes ownership of both (also when the sockets fail to start), opens the socket layer
    // on the port and builds the player slots. False with a fail line when either is null
    // (nothing changed then) or the port cannot be opened.
    bool init(GameMode* gameMode, Arena* arena, int32_t port);
    // One frame: when the socket layer runs, readPackets, update(dt), processEvents.
    void tick(float dt);
    // Tells the connected clients (empty DISCONNECT), stops the socket thread and frees the
    // players, the game mode and the arena.
    void clear() override;

    // At most one message per connected player; a vanished or replaced connection is
    // handled as that player's leave; a silent connection is dropped after the timeout.
    // False when the socket layer does not run.
    bool readPackets();
    // Handles one message of player `index` and frees it.
    void parse(int32_t index, Packet* packet);
    // Starts, pauses and synchronises the game.
    void update(float dt);
    // Sends every queued sound request to all clients and empties the queue.
    void processEvents();

    void send(int32_t id, const Message& message);
    // To every id of the socket layer that holds a connection.
    void sendAll(const Message& message);
    // CHARACTER_STATE of player i to every ready player.
    void sendCharacterState(int32_t i);
    void sendArenaState(int32_t to);
    void sendGameModeState(int32_t to);
    // `to` below 0: to all.
    void sendServerInfo(int32_t to);
    // Only while player i has a connection.
    void sendCharacterInfo(int32_t to, int32_t i);
    void sendArenaInfo(int32_t to);
    void sendSound(float volume, const std::string& name);
    void sendConnect(int32_t to, int32_t i);
    void sendReserved(int32_t first, int32_t second, const std::string& text);
    // Replaces the game mode pointer; nothing else.
    void setGameMode(GameMode* mode);
    // Replaces the arena pointer, sets its rank to 2 and sends ARENA_INFO to all.
    void setArena(Arena* newArena);
    // Speech noise reaches the server; nothing is done with it.
    void onNoise(const Vec4& position, float volume, int32_t speakerId);
    // The data messages: each only logs the player's index (parse drops these types unread).
    void parseDataRaw(int32_t index);
    void parseDataArena(int32_t index);
    void parseDataCharacter(int32_t index);

    bool isRunning();
    bool isStarted() const { return started; }
    int32_t getPort() const { return port; }
    GameMode* getGameMode() const { return gameMode; }
    Arena* getArena() const { return arena; }
    int32_t getPlayerCount() const { return static_cast<int32_t>(slots.size()); }
    // Null for an index out of range.
    const PlayerSlot* getSlot(int32_t index) const;
    SocketServer& getSocketServer() { return socketServer; }

private:
    // Lets go of every button of the player's controller; the ready players hear of it when
    // one was held.
    void releaseButtons(int32_t index);
    void parseControllerState(int32_t index, Packet* packet);
    void parseHandshake(int32_t index);
    void parseDisconnect(int32_t index);
    void parseConnect(int32_t index, Packet* packet);
    void parseCharacterInfo(int32_t index, Packet* packet);
    // The fighter of a slot that failed to load leaves the arena and the game mode.
    void unlist(Character* character);
    // Sends to every ready player, in index order.
    void sendReady(const Message& message);
    // To the connection with that serial at the id (0: whichever is there). During a tick the
    // frames wait in the outbox and go to the socket layer together at its end.
    void post(int32_t id, uint32_t serial, Packet* packet);
    void flush();
    int32_t tableSize();
    void freeSlots();

    int32_t port = 0;
    SocketServer socketServer;
    std::vector<PlayerSlot*> slots;
    GameMode* gameMode = nullptr;
    Arena* arena = nullptr;
    int32_t pidCounter = 1;
    bool started = false;
    // Scratch of readPackets, kept between frames.
    std::vector<uint32_t> expected, serials;
    std::vector<Packet*> fronts;
    std::vector<SocketServer::Outgoing> outbox;
    // Inside a tick: frames wait in the outbox, and the connections and their count are the
    // ones readPackets saw.
    bool batching = false;
    int32_t connected = 0;
};

}  // namespace Network
