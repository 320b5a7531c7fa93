#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "network/Packet.h"
#include "network/Socket.h"

class Arena;
class Bot;
class Character;
class Controller;
class ControllerDummy;
class GameMode;

// The mirror of one player index of the server's game.
struct ClientSlot {
    int32_t flags = 0;
    int32_t id = -1;
    int32_t pid = -1;
    ControllerDummy* controller = nullptr;  // owned: the buttons relayed for that player
    Character* character = nullptr;         // owned: the mirror fighter, rank 1
};

// One player of a networked game as seen from the machine that plays it. It connects to a
// game server (and tries again every RECONNECT_TIME seconds of frames while it is not
// connected), goes through the connection sequence, and mirrors the server's game: a game
// mode, an arena and one fighter per player index, all of rank 1, corrected by the state
// messages and driven between them by the relayed buttons. It sends its own player's
// buttons when they change and names the script of the fighter it wants to play.
//
// Kinds: 0 primary (the only kind that plays the host's sounds), 1 a further local player,
// 2 driven by a Bot of its own that plays the client's own mirror fighter.
//
// Use: construct (or set `kind`), init(host, port), setCharacter, setController (kinds 0
// and 1; without a controller nothing is sent), then update every frame and draw.
//
// Each frame handles the messages that have arrived, in order, for at most MESSAGE_TIME
// seconds (at least one message); the rest waits for the next frames.
// Paths and names the host sends are checked: only "character/<name>/init.lua",
// "arena/<name>/init.lua" and sound names inside the game folder are used; anything else
// is refused as a file that does not exist.
class Client {
public:
    enum Kind : int32_t { KIND_PRIMARY = 0, KIND_LOCAL = 1, KIND_BOT = 2 };
    enum Flag : int32_t {
        FLAG_HANDSHAKE = 0x1,  // the server's HANDSHAKE arrived
        FLAG_ARENA = 0x2,      // the mirror arena loaded
        FLAG_CHARACTER = 0x4   // the own CHARACTER_INFO was sent
    };
    enum GameState : int32_t { STOPPED = 0, RUNNING = 1, PAUSED = 2 };

    // Seconds of frames between two connection attempts.
    static constexpr float RECONNECT_TIME = 5.0f;
    // Seconds of one update that may go to handling messages: a flood from the host is
    // worked off over several frames instead of freezing one.
    static constexpr float MESSAGE_TIME = 0.004f;
    // The most players a SERVER_INFO may announce.
    static const int32_t MAX_PLAYERS = 64;

    // The clock of the message time: microseconds, real time unless a test replaces it
    // (null: the steady clock again).
    typedef uint64_t (*MessageClock)();
    static void setMessageClock(MessageClock clock);

    explicit Client(int32_t kind = KIND_PRIMARY) : kind(kind) {}
    ~Client();
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;

    // Forgets everything (close), keeps host and port and prepares the mirror arena (and,
    // for kind 2, the bot and its controller). Nothing connects yet: the first update tries.
    // Always true.
    bool init(const std::string& host, int32_t port);
    // Says goodbye when connected (empty DISCONNECT) and frees every mirror object, the
    // local fighter and the bot. Kind, host, port, failures and the game state stay.
    void close();
    // One frame: connect or keep connecting, or take the messages that have arrived, then
    // while the game runs update the bot, send the buttons and update the mirror game.
    void update(float dt);
    // The mirror game mode's draw, when there is one.
    void draw();

    // Takes ownership of the fighter (deleting the previous one) and names its script to
    // the server when it can.
    void setCharacter(Character* c);
    // Not owned. Ignored for kind 2, which always sends its bot's buttons.
    void setController(Controller* c);

    // The own fighter's script to the server, once the handshake is done and the path is
    // not empty.
    void sendCharacterInfo();
    // Handles one message from the server (the caller keeps the packet).
    void parse(Packet* packet);

    bool reconnect();
    void disconnect();
    void send(const Message& message);

    // Null for an index outside the mirror table.
    ControllerDummy* getController(int32_t index) const;
    Character* getCharacter(int32_t index) const;

    bool isConnected() const { return socketClient.isConnected(); }
    int32_t getFailures() const { return failures; }
    int32_t getFlags() const { return flags; }
    int32_t getMyId() const { return myId; }
    int32_t getMyPid() const { return myPid; }
    int32_t getGameState() const { return gameState; }
    int32_t getPlayerCount() const { return static_cast<int32_t>(slots.size()); }
    GameMode* getGameMode() const { return gameMode; }
    Arena* getArena() const { return arena; }
    Bot* getBot() const { return bot; }
    Character* getLocalCharacter() const { return character; }
    Controller* getSendController() const { return controller; }
    SocketClient& getSocketClient() { return socketClient; }

    int32_t kind = KIND_PRIMARY;
    // Failed connection attempts since the last success.
    int32_t failures = 0;

private:
    void parseControllerState(Packet* packet);
    void parseCharacterState(Packet* packet);
    void parseArenaState(Packet* packet);
    void parseGameModeState(Packet* packet);
    void parseGameStart();
    void parseGamePause();
    void parseGameStop();
    void parsePlaySound(Packet* packet);
    void parseHandshake();
    void parseDisconnect(Packet* packet);
    void parseConnect(Packet* packet);
    void parseServerInfo(Packet* packet);
    void parseCharacterInfo(Packet* packet);
    void parseArenaInfo(Packet* packet);
    void sendConnect();
    void sendControllerState(float dt);
    // Frees every mirror slot; the arena, game mode and bot forget their fighters first.
    void freeSlots();
    // The fighter leaves the arena, the game mode and the bot (it is not freed).
    void unlist(Character* c);

    SocketClient socketClient;
    float reconnectTimer = 0;
    std::vector<ClientSlot*> slots;
    GameMode* gameMode = nullptr;  // owned
    Arena* arena = nullptr;        // owned
    int32_t flags = 0;
    int32_t myId = -1;
    int32_t myPid = -1;
    Character* character = nullptr;    // owned: the local fighter, only named to the server
    Bot* bot = nullptr;                // owned, kind 2 only
    Controller* controller = nullptr;  // the buttons to send; owned only for kind 2
    int32_t lastButtons = 0;
    int32_t gameState = STOPPED;
    std::string host;
    int32_t port = 0;
};
