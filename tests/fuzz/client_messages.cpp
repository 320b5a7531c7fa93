// Arbitrary frames from a server through a game client's message handlers: its tables, the
// mirror game mode, arena and fighters, and its bot. The first byte picks the client's kind;
// a small fighter and arena are preloaded under names the messages can give. Everything set
// up is cleared when the process ends.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "FuzzClock.h"
#include "core/Log.h"
#include "core/Resource.h"
#include "core/Sound.h"
#include "network/Client.h"
#include "network/Packet.h"

namespace {

void preload(const char* name, const char* text) {
    size_t n = strlen(text);
    char* copy = new char[n + 1];
    memcpy(copy, text, n + 1);
    Resource::preload(name, static_cast<uint32_t>(n), copy);
}

// The sounds the messages played, then the preloaded files.
void tearDown() {
    Sound::clear();
    Resource::clear();
}

bool setUp() {
    Log::setLevel(0);
    // Script errors are printed straight to standard output: dropped as well.
    if (!freopen("/dev/null", "w", stdout)) abort();
    preload("character/f/init.lua", "function init() setCharacter{hp = 10, moveSpeed = 100} end\n");
    preload("arena/a/init.lua", "function init() setArenaSize(0, 300, 800, 300) end\n");
    preload("character/b/init.lua", "function init() error('no') end\n");
    atexit(tearDown);
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool ready = setUp();
    (void)ready;
    if (size == 0) return 0;
    fuzzclock::restart();
    Client client(data[0] % 3);
    client.init("127.0.0.1", 1);
    FrameReceiver receiver;
    size_t at = 1;
    while (at < size) {
        int32_t room = receiver.roomSize();
        size_t n = static_cast<size_t>(room) < size - at ? static_cast<size_t>(room) : size - at;
        memcpy(receiver.room(), data + at, n);
        at += n;
        if (receiver.advance(static_cast<int32_t>(n), "fuzz") != FrameReceiver::OK) break;
        while (Packet* packet = receiver.take()) {
            client.parse(packet);
            delete packet;
        }
    }
    client.close();
    return 0;
}
