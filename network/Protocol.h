#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "network/Packet.h"

// The game's messages: the frame type of each and its payload. Integers are i32 LE unless
// marked, floats f32 LE, fields without gaps. A text is its bytes and one zero byte (both in
// the payload; `len` below counts the bytes without the zero). Spare bytes are sent as zero and
// ignored on receipt. A player index is the server's client id of that player; -1: none yet.
//
//  type name              payload (offset: field)                                  length
//    0  PING              0: u32 server clock (ms)                                  4
//   -1  CLIENT_PING       0: u32 client clock (ms); every negative type is one      4
//    1  CONTROLLER_STATE  0: index (-1 from a client)  4: button bits                8
//    2  CONTROLLER_RELAY  0: index                     4: button bits                8
//    3  CHARACTER_STATE   0: index  4: fighter block (48)  52: 4 spare              56
//    4  ARENA_STATE       0: arena block (4)                                         4
//    5  GAMEMODE_STATE    0: game mode block (deathmatch: 8)                         8
//    6  GAME_START        -                                                          0
//    7  GAME_PAUSE        -                                                          0
//    8  GAME_STOP         - (never sent)                                             0
//   10  RESERVED_10       0: first  4: second  8: text  then 4 spare                len + 13
//   11  RESERVED_11       - (no sender)
//   12  PLAY_SOUND        0: f32 volume  4: sound file name (text)  then 8 spare    len + 13
//   50  HANDSHAKE         -                                                          0
//   51  DISCONNECT        from a client or a closing server: -; a player left:      0 or 4
//                         0: that player's index
//   52  CONNECT           0: index (-1: none)  4: pid (0 or below: none)             8
//   53  SERVER_INFO       0: max clients  4: game mode type (deathmatch 0)           8
//   54  CHARACTER_INFO    0: index (-1 from a client)  4: script path (text)        len + 9
//                         then 4 spare
//   55  ARENA_INFO        0: script path (text)  then 1 spare                        len + 2
//   90  RESERVED_90, 100 DATA_RAW, 101 DATA_ARENA, 102 DATA_CHARACTER: no sender
//
// Button bits: bit b set while button b is pressed (0 up, 1 down, 2 left, 3 right, 4 a, 5 b).
enum MessageType : int32_t {
    CLIENT_PING = -1,
    PING = 0,
    CONTROLLER_STATE = 1,
    CONTROLLER_RELAY = 2,
    CHARACTER_STATE = 3,
    ARENA_STATE = 4,
    GAMEMODE_STATE = 5,
    GAME_START = 6,
    GAME_PAUSE = 7,
    GAME_STOP = 8,
    RESERVED_10 = 10,
    RESERVED_11 = 11,
    PLAY_SOUND = 12,
    HANDSHAKE = 50,
    DISCONNECT = 51,
    CONNECT = 52,
    SERVER_INFO = 53,
    CHARACTER_INFO = 54,
    ARENA_INFO = 55,
    RESERVED_90 = 90,
    DATA_RAW = 100,
    DATA_ARENA = 101,
    DATA_CHARACTER = 102,
};

namespace Protocol {

// State blocks carried unchanged.
const int32_t CHARACTER_BLOCK = 48;
const int32_t ARENA_BLOCK = 4;
const int32_t GAMEMODE_BLOCK = 8;

const int32_t NO_INDEX = -1;

// Builders: each gives the whole message, its type and its payload, ready to send.
Message ping(uint32_t clock);
Message clientPing(uint32_t clock);
Message controllerState(int32_t index, int32_t bits);
Message controllerRelay(int32_t index, int32_t bits);
// A null block is sent as zeros.
Message characterState(int32_t index, const uint8_t* block, int32_t size = CHARACTER_BLOCK);
Message arenaState(const uint8_t* block, int32_t size = ARENA_BLOCK);
Message gameModeState(const uint8_t* block, int32_t size = GAMEMODE_BLOCK);
Message gameStart();
Message gamePause();
Message reserved10(int32_t first, int32_t second, const std::string& text);
Message playSound(float volume, const std::string& name);
Message handshake();
// A closing client's goodbye and a closing server's notice carry nothing.
Message disconnect();
// The server's notice that a player left.
Message disconnect(int32_t index);
Message connect(int32_t index, int32_t pid);
Message serverInfo(int32_t maxClients, int32_t gameModeType);
Message characterInfo(int32_t index, const std::string& path);
Message arenaInfo(const std::string& path);

// Readers: true when the payload holds every field, texts ending inside it; spare bytes are
// not required. Nothing is read beyond the payload. Blocks point into the packet.
struct Controller {
    int32_t index;
    int32_t bits;
};
struct CharacterState {
    int32_t index;
    const uint8_t* block;  // CHARACTER_BLOCK bytes
};
struct Reserved10 {
    int32_t first;
    int32_t second;
    std::string text;
};
struct PlaySound {
    float volume;
    std::string name;
};
struct Connect {
    int32_t index;
    int32_t pid;
};
struct ServerInfo {
    int32_t maxClients;
    int32_t gameModeType;
};
struct CharacterInfo {
    int32_t index;
    std::string path;
};

bool readPing(const Packet& packet, uint32_t& clock);
bool readController(const Packet& packet, Controller& out);
bool readCharacterState(const Packet& packet, CharacterState& out);
bool readArenaState(const Packet& packet, const uint8_t*& block, int32_t size = ARENA_BLOCK);
bool readGameModeState(const Packet& packet, const uint8_t*& block, int32_t size = GAMEMODE_BLOCK);
bool readReserved10(const Packet& packet, Reserved10& out);
bool readPlaySound(const Packet& packet, PlaySound& out);
// An empty notice gives index -1.
bool readDisconnect(const Packet& packet, int32_t& index);
bool readConnect(const Packet& packet, Connect& out);
bool readServerInfo(const Packet& packet, ServerInfo& out);
bool readCharacterInfo(const Packet& packet, CharacterInfo& out);
bool readArenaInfo(const Packet& packet, std::string& path);

// Overwrites the i32 at `offset` of the payload (a message passed on with changed fields);
// false when it does not lie inside the payload.
bool writeInt(Packet& packet, int32_t offset, int32_t value);

}  // namespace Protocol
