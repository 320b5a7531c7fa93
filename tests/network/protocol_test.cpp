/*
 * Checks the wire protocol in four layers: the builders' payload bytes and the readers' parsing of
 * them, then Packet's in-memory wire layout, then FrameReceiver rebuilding packets from a byte
 * stream however it is split. One test sends every message through a real SocketServer or
 * SocketClient and reads it back raw with a FakePeer, so header type and length are checked as
 * they actually leave a socket. The other tests need no network and build packets directly with
 * packetOf. Reader tests keep any packet whose data a reader hands back as a pointer, because that
 * pointer points into the packet.
 */
#include "network/Protocol.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <string>

#include "NetFixture.h"
#include "network/Socket.h"

using namespace nettest;

namespace {

using Bytes = std::vector<uint8_t>;
using PacketPtr = std::unique_ptr<Packet>;

// Embedded zero bytes survive only when the string itself was built with an explicit length, as in
// std::string("\x02\x00\x00\x00", 4); a plain literal would stop at its first zero.
Bytes bytes(const std::string& s) { return Bytes(s.begin(), s.end()); }

// The length comes from the payload vector, and the unique_ptr frees the packet when the test's
// expression or scope ends.
PacketPtr packetOf(int32_t type, const Bytes& payload) {
    return PacketPtr(Packet::create(type, static_cast<int32_t>(payload.size()), payload.data()));
}

}  // namespace

// The type and length words of every message as they leave a real socket: client messages
// through a SocketClient, server messages through a SocketServer.
TEST_F(NetTest, MessagesCarryTheirTypesOnTheWire) {
    // Expected header values per message; the payload itself is compared with the message's own
    // bytes. For example, play sound's 22 is the 4-byte volume, 10 bytes of "hit01.ogg" with its
    // terminator and 8 zero bytes, as the layout test below spells out.
    const struct {
        const char* name;
        Message message;
        bool fromClient;
        int32_t type;
        int32_t length;
    } cases[] = {
        {"ping", Protocol::ping(7), false, 0, 4},
        {"client ping", Protocol::clientPing(7), true, -1, 4},
        {"controller state", Protocol::controllerState(-1, 20), true, 1, 8},
        {"controller relay", Protocol::controllerRelay(3, 20), false, 2, 8},
        {"character state", Protocol::characterState(2, nullptr), false, 3, 56},
        {"arena state", Protocol::arenaState(nullptr), false, 4, 4},
        {"game mode state", Protocol::gameModeState(nullptr), false, 5, 8},
        {"game start", Protocol::gameStart(), false, 6, 0},
        {"game pause", Protocol::gamePause(), false, 7, 0},
        {"reserved 10", Protocol::reserved10(1, 2, "ab"), false, 10, 15},
        {"play sound", Protocol::playSound(1.0f, "hit01.ogg"), false, 12, 22},
        {"handshake from a client", Protocol::handshake(), true, 50, 0},
        {"handshake answer", Protocol::handshake(), false, 50, 0},
        {"goodbye", Protocol::disconnect(), true, 51, 0},
        {"player left", Protocol::disconnect(1), false, 51, 4},
        {"connect from a client", Protocol::connect(-1, 2), true, 52, 8},
        {"connect broadcast", Protocol::connect(0, 2), false, 52, 8},
        {"server info", Protocol::serverInfo(64, 0), false, 53, 8},
        {"character info from a client", Protocol::characterInfo(-1, "character/default/init.lua"), true, 54, 35},
        {"character info from the server", Protocol::characterInfo(0, "character/default/init.lua"), false, 54, 35},
        {"arena info", Protocol::arenaInfo("arena/osmiornica/init.lua"), false, 55, 27},
    };

    // No pings between the frames: the clock stands still.
    useFakeClock();
    SocketServer server;
    // Closing after a failed init leaves the server closed before the next candidate port is
    // tried.
    uint16_t serverPort = openOnSomePort([&](uint16_t p) {
        if (server.init(p, 2)) return true;
        server.close();
        return false;
    });
    ASSERT_NE(serverPort, 0);
    FakePeer client;  // a client as the server sees it
    ASSERT_TRUE(client.connect(serverPort));
    // Messages go to connection index 0, so the server must have taken this connection before any
    // case is sent.
    ASSERT_TRUE(eventually([&] { return server.getCount() == 1; }));

    // For client-side messages the roles swap: the SocketClient connects to a listener the test
    // owns, and `host` reads what it sends.
    FakeListener listener;
    uint16_t listenPort = listener.open();
    ASSERT_NE(listenPort, 0);
    SocketClient sender;
    ASSERT_TRUE(connectNow(sender, "127.0.0.1", listenPort));
    FakePeer host;  // the server as the client sees it
    ASSERT_TRUE(listener.accept(host));

    // All cases share the same two connections in order, so each case must consume exactly its own
    // bytes or the next case reads a shifted header.
    for (const auto& c : cases) {
        if (c.fromClient)
            sender.send(c.message);
        else
            server.send(0, c.message);
        FakePeer& peer = c.fromClient ? host : client;
        std::vector<uint8_t> header, payload;
        ASSERT_TRUE(peer.readBytes(8, header)) << c.name;
        int32_t type, length;
        memcpy(&type, header.data(), 4);
        memcpy(&length, header.data() + 4, 4);
        EXPECT_EQ(type, c.type) << c.name;
        EXPECT_EQ(length, c.length) << c.name;
        // Reads as many bytes as the message holds rather than what the header claimed, so a wrong
        // length is reported on this case without making later cases read mid-frame.
        ASSERT_TRUE(peer.readBytes(static_cast<size_t>(c.message.length()), payload)) << c.name;
        EXPECT_EQ(payload, c.message.payload) << c.name;
    }
    sender.close();
    server.close();
}

// Integers go out least significant byte first: 0x01020304 becomes 04 03 02 01. Floats are IEEE
// single precision in the same order, so 1.0f is 00 00 80 3f.
TEST(Protocol, BuildersWriteTheExactLayouts) {
    // Distinct byte values (0x80 to 0xaf) make a shifted, truncated or reordered copy of the block
    // visible.
    Bytes fighter(48);
    for (int i = 0; i < 48; ++i) fighter[i] = static_cast<uint8_t>(0x80 + i);
    const uint8_t arena[4] = {1, 2, 3, 4};
    const uint8_t mode[8] = {9, 8, 7, 6, 5, 4, 3, 2};

    // Index 2 as four bytes, then the 48-byte block, then four zero bytes: 56 in all, the length
    // the wire test expects.
    Bytes characterState = bytes(std::string("\x02\x00\x00\x00", 4));
    characterState.insert(characterState.end(), fighter.begin(), fighter.end());
    characterState.insert(characterState.end(), 4, 0);

    const struct {
        const char* name;
        Bytes built;
        Bytes expected;
    } cases[] = {
        {"ping", Protocol::ping(0x01020304).payload, bytes(std::string("\x04\x03\x02\x01", 4))},
        // Buttons left and a pressed: bits 2 and 4.
        {"controller", Protocol::controllerState(-1, 20).payload, bytes(std::string("\xff\xff\xff\xff\x14\x00\x00\x00", 8))},
        {"character state", Protocol::characterState(2, fighter.data()).payload, characterState},
        {"arena state", Protocol::arenaState(arena).payload, Bytes({1, 2, 3, 4})},
        {"game mode state", Protocol::gameModeState(mode).payload, Bytes({9, 8, 7, 6, 5, 4, 3, 2})},
        {"reserved 10", Protocol::reserved10(1, -2, "ab").payload,
         bytes(std::string("\x01\x00\x00\x00\xfe\xff\xff\xff" "ab\x00" "\x00\x00\x00\x00", 15))},
        {"play sound", Protocol::playSound(1.0f, "hit01.ogg").payload,
         bytes(std::string("\x00\x00\x80\x3f" "hit01.ogg\x00" "\x00\x00\x00\x00\x00\x00\x00\x00", 22))},
        {"disconnect", Protocol::disconnect(3).payload, Bytes({3, 0, 0, 0})},
        {"connect", Protocol::connect(-1, 2).payload, bytes(std::string("\xff\xff\xff\xff\x02\x00\x00\x00", 8))},
        {"server info", Protocol::serverInfo(8, 0).payload, Bytes({8, 0, 0, 0, 0, 0, 0, 0})},
        {"character info", Protocol::characterInfo(-1, "character/default/init.lua").payload,
         bytes(std::string("\xff\xff\xff\xff" "character/default/init.lua\x00" "\x00\x00\x00\x00", 35))},
        {"arena info", Protocol::arenaInfo("arena/osmiornica/init.lua").payload,
         bytes(std::string("arena/osmiornica/init.lua\x00\x00", 27))},
    };
    for (const auto& c : cases) EXPECT_EQ(c.built, c.expected) << c.name;
    // A null block still yields the full 56 bytes, all zero.
    EXPECT_EQ(Protocol::characterState(0, nullptr).payload, Bytes(56, 0));
}

TEST(Protocol, ReadersTakeTheFields) {
    uint32_t clock = 0;
    // Packets given only to readers that return values are temporaries, freed at the end of the
    // statement.
    EXPECT_TRUE(Protocol::readPing(*packetOf(PING, {0x04, 0x03, 0x02, 0x01}), clock));
    EXPECT_EQ(clock, 0x01020304u);

    Protocol::Controller controller{};
    EXPECT_TRUE(Protocol::readController(*packetOf(CONTROLLER_RELAY, Bytes({5, 0, 0, 0, 0x21, 0, 0, 0})), controller));
    EXPECT_EQ(controller.index, 5);
    EXPECT_EQ(controller.bits, 0x21);

    Bytes state(56, 0);
    state[0] = 7;
    state[4] = 0xaa;
    state[51] = 0xbb;
    PacketPtr statePacket = packetOf(CHARACTER_STATE, state);
    Protocol::CharacterState character{};
    EXPECT_TRUE(Protocol::readCharacterState(*statePacket, character));
    EXPECT_EQ(character.index, 7);
    // The reader points into the packet at offset 4 instead of copying, so `block` is valid only
    // while statePacket lives.
    EXPECT_EQ(character.block, statePacket->data() + 4);
    EXPECT_EQ(character.block[0], 0xaa);
    EXPECT_EQ(character.block[47], 0xbb);

    const uint8_t* block = nullptr;
    PacketPtr arena = packetOf(ARENA_STATE, {1, 2, 3, 4});
    EXPECT_TRUE(Protocol::readArenaState(*arena, block));
    EXPECT_EQ(block, arena->data());
    PacketPtr mode = packetOf(GAMEMODE_STATE, Bytes(8, 3));
    EXPECT_TRUE(Protocol::readGameModeState(*mode, block));
    EXPECT_EQ(block, mode->data());

    Protocol::Reserved10 reserved{};
    // Round trip: the reader takes back exactly what the builder wrote.
    EXPECT_TRUE(Protocol::readReserved10(*packetOf(RESERVED_10, Protocol::reserved10(4, 5, "tekst").payload), reserved));
    EXPECT_EQ(reserved.first, 4);
    EXPECT_EQ(reserved.second, 5);
    EXPECT_EQ(reserved.text, "tekst");

    Protocol::PlaySound sound{};
    // 00 00 00 3f is 0.5f; the eight bytes after the name's terminator do not reach the name.
    EXPECT_TRUE(Protocol::readPlaySound(
        *packetOf(PLAY_SOUND, bytes(std::string("\x00\x00\x00\x3f" "hit01.ogg\x00" "12345678", 22))), sound));
    EXPECT_EQ(sound.volume, 0.5f);
    EXPECT_EQ(sound.name, "hit01.ogg");

    int32_t index = 0;
    // An empty payload is accepted and gives index -1, while a payload of 1 to 3 bytes is refused
    // (see the short-payload test).
    EXPECT_TRUE(Protocol::readDisconnect(*packetOf(DISCONNECT, {}), index));
    EXPECT_EQ(index, -1);
    EXPECT_TRUE(Protocol::readDisconnect(*packetOf(DISCONNECT, {2, 0, 0, 0}), index));
    EXPECT_EQ(index, 2);

    Protocol::Connect connect{};
    EXPECT_TRUE(Protocol::readConnect(*packetOf(CONNECT, Bytes({1, 0, 0, 0, 3, 0, 0, 0})), connect));
    EXPECT_EQ(connect.index, 1);
    EXPECT_EQ(connect.pid, 3);

    Protocol::ServerInfo info{};
    EXPECT_TRUE(Protocol::readServerInfo(*packetOf(SERVER_INFO, Bytes({8, 0, 0, 0, 0, 0, 0, 0})), info));
    EXPECT_EQ(info.maxClients, 8);
    EXPECT_EQ(info.gameModeType, 0);

    Protocol::CharacterInfo characterInfo{};
    // Bytes after the path's terminator are present but do not reach the path.
    EXPECT_TRUE(Protocol::readCharacterInfo(
        *packetOf(CHARACTER_INFO,
                  bytes(std::string("\xff\xff\xff\xff" "character/default/init.lua\x00" "\x01\x02\x03\x04", 35))),
        characterInfo));
    EXPECT_EQ(characterInfo.index, -1);
    EXPECT_EQ(characterInfo.path, "character/default/init.lua");

    std::string path;
    EXPECT_TRUE(Protocol::readArenaInfo(*packetOf(ARENA_INFO, bytes(std::string("arena/osmiornica/init.lua\x00\x00", 27))),
                                        path));
    EXPECT_EQ(path, "arena/osmiornica/init.lua");
}

// Each payload is one byte short of its fixed part or lacks the terminator its text needs. For
// example, character state needs 4 index bytes plus a 48-byte block, 52 in all, and gets 51.
TEST(Protocol, ReadersRefuseShortPayloads) {
    uint32_t clock;
    Protocol::Controller controller;
    Protocol::CharacterState character;
    const uint8_t* block;
    Protocol::Reserved10 reserved;
    Protocol::PlaySound sound;
    int32_t index;
    Protocol::Connect connect;
    Protocol::ServerInfo info;
    Protocol::CharacterInfo characterInfo;
    std::string path;

    // Each reader is wrapped in a lambda that captures its output by reference, so one loop can
    // drive readers of different signatures.
    const struct {
        const char* name;
        Bytes payload;
        std::function<bool(const Packet&)> read;
    } cases[] = {
        {"ping of 3 bytes", Bytes(3, 1), [&](const Packet& p) { return Protocol::readPing(p, clock); }},
        {"controller of 7 bytes", Bytes(7, 1), [&](const Packet& p) { return Protocol::readController(p, controller); }},
        {"character state without its whole block", Bytes(51, 1),
         [&](const Packet& p) { return Protocol::readCharacterState(p, character); }},
        {"arena state of 3 bytes", Bytes(3, 1), [&](const Packet& p) { return Protocol::readArenaState(p, block); }},
        {"game mode state of 7 bytes", Bytes(7, 1),
         [&](const Packet& p) { return Protocol::readGameModeState(p, block); }},
        {"reserved 10 with an unterminated text", bytes(std::string("\x01\x00\x00\x00\x02\x00\x00\x00" "abc", 11)),
         [&](const Packet& p) { return Protocol::readReserved10(p, reserved); }},
        {"play sound without a name", Bytes(4, 0), [&](const Packet& p) { return Protocol::readPlaySound(p, sound); }},
        {"play sound with an unterminated name", bytes(std::string("\x00\x00\x80\x3f" "hit", 7)),
         [&](const Packet& p) { return Protocol::readPlaySound(p, sound); }},
        {"disconnect of 2 bytes", Bytes(2, 1), [&](const Packet& p) { return Protocol::readDisconnect(p, index); }},
        {"connect of 4 bytes", Bytes(4, 1), [&](const Packet& p) { return Protocol::readConnect(p, connect); }},
        {"server info of 6 bytes", Bytes(6, 1), [&](const Packet& p) { return Protocol::readServerInfo(p, info); }},
        {"character info of an index only", Bytes(4, 0xff),
         [&](const Packet& p) { return Protocol::readCharacterInfo(p, characterInfo); }},
        {"character info with an unterminated path", bytes(std::string("\xff\xff\xff\xff" "character/x", 15)),
         [&](const Packet& p) { return Protocol::readCharacterInfo(p, characterInfo); }},
        {"empty arena info", Bytes(), [&](const Packet& p) { return Protocol::readArenaInfo(p, path); }},
        {"arena info with an unterminated path", bytes("arena/x"),
         [&](const Packet& p) { return Protocol::readArenaInfo(p, path); }},
    };
    for (const auto& c : cases) {
        // The payload sits at the very end of its own heap block: a read past it would be caught.
        PacketPtr packet = packetOf(1, c.payload);
        EXPECT_FALSE(c.read(*packet)) << c.name;
    }
}

TEST(Protocol, FieldsChangeInPlace) {
    // Nine bytes: room for 4-byte writes at offsets 0 through 5.
    PacketPtr connect = packetOf(CONNECT, Bytes({0, 0, 0, 0, 0, 0, 0, 0, 9}));
    EXPECT_TRUE(Protocol::writeInt(*connect, 0, -1));
    EXPECT_TRUE(Protocol::writeInt(*connect, 4, 4));
    // Offset 6 would need bytes 6 to 9 of a 9-byte payload and is refused. The final compare shows
    // that refused writes change nothing, the trailing 9 included.
    EXPECT_FALSE(Protocol::writeInt(*connect, 6, 1));
    EXPECT_FALSE(Protocol::writeInt(*connect, -1, 1));
    EXPECT_EQ(Bytes(connect->data(), connect->data() + connect->length), Bytes({0xff, 0xff, 0xff, 0xff, 4, 0, 0, 0, 9}));
}

TEST(Packet, LaidOutAsOnTheWire) {
    PacketPtr p(Packet::create(54, 3, "abc"));
    // 8 header bytes (type, then length, each little-endian) plus the 3 payload bytes.
    EXPECT_EQ(p->wireSize(), 11);
    EXPECT_EQ(Bytes(p->wire(), p->wire() + 11), Bytes({54, 0, 0, 0, 3, 0, 0, 0, 'a', 'b', 'c'}));
    // With no data, the packet is empty whatever length was asked for.
    PacketPtr empty(Packet::create(6, 12, nullptr));
    EXPECT_EQ(empty->length, 0);
}

TEST(FrameReceiver, AssemblesAnyChunking) {
    // Frames of every kind, one with a body long enough to be read straight into its frame.
    const std::pair<int32_t, size_t> frames[] = {{3, 8}, {0, 0}, {-1, 4}, {7, 40000}, {9, 0}, {5, 1}};
    Bytes stream;
    for (const auto& f : frames) {
        int32_t type = f.first;
        int32_t length = static_cast<int32_t>(f.second);
        stream.insert(stream.end(), reinterpret_cast<uint8_t*>(&type), reinterpret_cast<uint8_t*>(&type) + 4);
        stream.insert(stream.end(), reinterpret_cast<uint8_t*>(&length), reinterpret_cast<uint8_t*>(&length) + 4);
        // Each body byte is its type plus its position, truncated to 8 bits, so a byte landing in
        // the wrong frame or place fails the check below.
        for (int32_t i = 0; i < length; ++i) stream.push_back(static_cast<uint8_t>(type + i));
    }
    // A chunk of 1 feeds byte by byte, 3 and 5 split header words, and 70000 exceeds the whole
    // 40061-byte stream (48 header bytes plus 40013 body bytes), so there only the receiver's room
    // limits each read.
    for (size_t chunk : {1u, 3u, 5u, 64u, 70000u}) {
        FrameReceiver receiver;
        std::vector<int32_t> types;
        size_t at = 0;
        while (at < stream.size()) {
            // Never more than the receiver offers: its room, not the chunk, bounds each copy.
            int32_t n = static_cast<int32_t>(std::min({chunk, stream.size() - at, static_cast<size_t>(receiver.roomSize())}));
            memcpy(receiver.room(), stream.data() + at, static_cast<size_t>(n));
            at += static_cast<size_t>(n);
            ASSERT_EQ(receiver.advance(n, "test"), FrameReceiver::OK);
            // Every packet that advance completed is drained before the next copy. take hands over
            // ownership, hence the PacketPtr.
            while (Packet* taken = receiver.take()) {
                PacketPtr p(taken);
                types.push_back(p->type);
                for (int32_t i = 0; i < p->length; ++i) ASSERT_EQ(p->data()[i], static_cast<uint8_t>(p->type + i));
            }
        }
        EXPECT_EQ(types, std::vector<int32_t>({3, 0, -1, 7, 9, 5})) << "chunk " << chunk;
    }
}

// roomSize takes a budget of queued cost and returns how many bytes may be read now: nothing for a
// budget of 0, three headers for the cost of three empty frames, and STAGE once the budget is
// QUEUE_LIMIT.
TEST(FrameReceiver, RoomLeavesFramesWithinTheirCost) {
    FrameReceiver receiver;
    EXPECT_EQ(receiver.roomSize(0), 0);
    EXPECT_EQ(receiver.roomSize(Frame::queuedCost(0) * 3), 3 * Frame::HEADER);
    EXPECT_EQ(receiver.roomSize(Frame::QUEUE_LIMIT), FrameReceiver::STAGE);

    // Three empty frames fill that room exactly and cost no more than allowed.
    Bytes empties;
    for (int i = 0; i < 3; ++i) {
        // Type 6 and length 0: a complete 8-byte frame with no body.
        Bytes f(8, 0);
        f[0] = 6;
        empties.insert(empties.end(), f.begin(), f.end());
    }
    int32_t room = receiver.roomSize(Frame::queuedCost(0) * 3);
    // The room here is 24 bytes, exactly the three frames.
    memcpy(receiver.room(), empties.data(), static_cast<size_t>(room));
    ASSERT_EQ(receiver.advance(room, "test"), FrameReceiver::OK);
    int frames = 0;
    while (PacketPtr p{receiver.take()}) frames++;
    EXPECT_EQ(frames, 3);

    // The rest of a large body is read whatever the queue holds: its frame exists already.
    Bytes header = {4, 0, 0, 0, 0, 0, 1, 0};  // 65536 bytes
    memcpy(receiver.room(), header.data(), header.size());
    ASSERT_EQ(receiver.advance(8, "test"), FrameReceiver::OK);
    // Even with a budget of 0, the room is the whole 65536-byte body, because the header already
    // created its frame.
    EXPECT_EQ(receiver.roomSize(0), 65536);
}
