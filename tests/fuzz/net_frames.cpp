// Arbitrary bytes through the frame receiver, in reads of arbitrary sizes, and every frame
// that completes through every message reader.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "FuzzClock.h"
#include "core/Log.h"
#include "network/Packet.h"
#include "network/Protocol.h"

namespace {

void readAll(const Packet& packet) {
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
    volatile uint32_t sink = 0;
    if (Protocol::readPing(packet, clock)) sink = sink + clock;
    if (Protocol::readController(packet, controller)) sink = sink + static_cast<uint32_t>(controller.bits);
    if (Protocol::readCharacterState(packet, character))
        sink = sink + character.block[0] + character.block[Protocol::CHARACTER_BLOCK - 1];
    if (Protocol::readArenaState(packet, block)) sink = sink + block[Protocol::ARENA_BLOCK - 1];
    if (Protocol::readGameModeState(packet, block)) sink = sink + block[Protocol::GAMEMODE_BLOCK - 1];
    if (Protocol::readReserved10(packet, reserved)) sink = sink + static_cast<uint32_t>(reserved.text.size());
    if (Protocol::readPlaySound(packet, sound)) sink = sink + static_cast<uint32_t>(sound.name.size());
    if (Protocol::readDisconnect(packet, index)) sink = sink + static_cast<uint32_t>(index);
    if (Protocol::readConnect(packet, connect)) sink = sink + static_cast<uint32_t>(connect.pid);
    if (Protocol::readServerInfo(packet, info)) sink = sink + static_cast<uint32_t>(info.maxClients);
    if (Protocol::readCharacterInfo(packet, characterInfo)) sink = sink + static_cast<uint32_t>(characterInfo.path.size());
    if (Protocol::readArenaInfo(packet, path)) sink = sink + static_cast<uint32_t>(path.size());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool quiet = (Log::setLevel(0), true);
    (void)quiet;
    if (size == 0) return 0;
    fuzzclock::restart();
    // The first byte seeds the chunk sizes; the rest is the stream.
    uint32_t seed = data[0] | 1u;
    size_t at = 1;
    FrameReceiver receiver;
    while (at < size) {
        seed = seed * 1103515245u + 12345u;
        // Now and then a read whose frames must stay within a small cost; when that leaves no
        // room, the reader would wait for its queue to shrink.
        size_t costLeft = (seed >> 8) % 4 == 0 ? (seed >> 4) % 512 : Frame::QUEUE_LIMIT;
        int32_t room = receiver.roomSize(costLeft);
        if (room <= 0) room = receiver.roomSize();
        size_t chunk = std::min({static_cast<size_t>(1 + (seed >> 16) % 64), size - at, static_cast<size_t>(room)});
        memcpy(receiver.room(), data + at, chunk);
        at += chunk;
        FrameReceiver::Result result = receiver.advance(static_cast<int32_t>(chunk), "fuzz");
        while (Packet* taken = receiver.take()) {
            std::unique_ptr<Packet> packet(taken);
            readAll(*packet);
        }
        if (result == FrameReceiver::BAD_LENGTH) receiver.reset();
    }
    return 0;
}
