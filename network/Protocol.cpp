/*
 * Turns each message into its payload and back. The builders chain a Writer that appends fields in
 * host byte order, which Packet.h requires to be little-endian, and then pair the bytes with the
 * type in a Message. Each reader function wraps the packet in a Reader over its payload, reads its
 * fields in order and returns the reader's ok() after the last one, so a single short field makes
 * the whole result false.
 */
#include "network/Protocol.h"

#include <cstring>
#include <utility>

#include "core/ByteReader.h"

namespace {

// Builds a payload of little-endian fields.
class Writer {
public:
    Writer& i32(int32_t value) { return raw(&value, 4); }
    Writer& u32(uint32_t value) { return raw(&value, 4); }
    Writer& f32(float value) { return raw(&value, 4); }
    // Copies the bytes as they lie in memory; a count of zero or less appends nothing.
    Writer& raw(const void* data, int32_t count) {
        if (count > 0) {
            const uint8_t* bytes = static_cast<const uint8_t*>(data);
            out.insert(out.end(), bytes, bytes + count);
        }
        return *this;
    }
    // A null block is written as zeros.
    Writer& block(const uint8_t* data, int32_t count) { return data ? raw(data, count) : zeros(count); }
    // The text's bytes up to its first zero byte, then one zero byte.
    Writer& text(const std::string& value) {
        // strlen on c_str stops at the first zero byte, so a string with an embedded zero is cut
        // there and the receiver still finds a terminator.
        raw(value.c_str(), static_cast<int32_t>(strlen(value.c_str())));
        out.push_back(0);
        return *this;
    }
    Writer& zeros(int32_t count) {
        if (count > 0) out.insert(out.end(), static_cast<size_t>(count), 0);
        return *this;
    }
    std::vector<uint8_t> take() { return std::move(out); }

private:
    std::vector<uint8_t> out;
};

// Reads the fields of one packet's payload; every read is checked by the byte reader.
class Reader {
public:
    // A negative packet length is read as an empty payload.
    explicit Reader(const Packet& packet)
        : base(packet.data()), size(packet.length > 0 ? static_cast<size_t>(packet.length) : 0), in(base, size) {}

    int32_t i32() { return in.i32(); }
    uint32_t u32() { return in.u32(); }
    float f32() {
        uint32_t bits = in.u32();
        float value;
        memcpy(&value, &bits, 4);
        return value;
    }
    // `count` bytes in place, or null.
    const uint8_t* block(int32_t count) {
        // The address is taken before the skip, so on success it points at the first of the
        // `count` bytes inside the packet.
        const uint8_t* at = base + in.pos();
        if (count < 0 || !in.skip(static_cast<uint64_t>(count))) return nullptr;
        return at;
    }
    // A text whose zero byte lies inside the payload.
    std::string text() {
        size_t at = static_cast<size_t>(in.pos());
        // The zero byte is looked for only among the bytes left in the payload; a reader that has
        // already failed, or one at the end, finds none.
        const void* end = in.ok() && at < size ? memchr(base + at, 0, size - at) : nullptr;
        if (!end) {
            in.fail();
            return std::string();
        }
        // The text is the bytes before the zero, which is then skipped so that the next field
        // starts after it.
        std::string value = in.string(static_cast<const uint8_t*>(end) - (base + at));
        in.skip(1);
        return value;
    }
    bool ok() const { return in.ok(); }

private:
    const uint8_t* base;
    size_t size;
    ByteReader in;
};

}  // namespace

namespace {

// The payload is moved into the message, not copied.
Message message(MessageType type, std::vector<uint8_t> payload = {}) {
    Message out;
    out.type = type;
    out.payload = std::move(payload);
    return out;
}

}  // namespace

Message Protocol::ping(uint32_t clock) { return message(PING, Writer().u32(clock).take()); }

Message Protocol::clientPing(uint32_t clock) { return message(CLIENT_PING, Writer().u32(clock).take()); }

Message Protocol::controllerState(int32_t index, int32_t bits) {
    return message(CONTROLLER_STATE, Writer().i32(index).i32(bits).take());
}

Message Protocol::controllerRelay(int32_t index, int32_t bits) {
    return message(CONTROLLER_RELAY, Writer().i32(index).i32(bits).take());
}

Message Protocol::characterState(int32_t index, const uint8_t* data, int32_t size) {
    // With the default size this is 4 index bytes, the 48-byte block and 4 spare zeros, so 56
    // bytes. A null block becomes `size` zeros.
    return message(CHARACTER_STATE, Writer().i32(index).block(data, size).zeros(4).take());
}

Message Protocol::arenaState(const uint8_t* data, int32_t size) {
    return message(ARENA_STATE, Writer().block(data, size).take());
}

Message Protocol::gameModeState(const uint8_t* data, int32_t size) {
    return message(GAMEMODE_STATE, Writer().block(data, size).take());
}

Message Protocol::gameStart() { return message(GAME_START); }

Message Protocol::gamePause() { return message(GAME_PAUSE); }

Message Protocol::reserved10(int32_t first, int32_t second, const std::string& text) {
    // 4 + 4 + text + its zero + 4 spare, so a 5-byte text gives 18 bytes (len + 13).
    return message(RESERVED_10, Writer().i32(first).i32(second).text(text).zeros(4).take());
}

Message Protocol::playSound(float volume, const std::string& name) {
    // 4 volume bytes + name + its zero + 8 spare, so a 7-byte name gives 20 bytes (len + 13).
    return message(PLAY_SOUND, Writer().f32(volume).text(name).zeros(8).take());
}

Message Protocol::handshake() { return message(HANDSHAKE); }

Message Protocol::disconnect() { return message(DISCONNECT); }

Message Protocol::disconnect(int32_t index) { return message(DISCONNECT, Writer().i32(index).take()); }

Message Protocol::connect(int32_t index, int32_t pid) { return message(CONNECT, Writer().i32(index).i32(pid).take()); }

Message Protocol::serverInfo(int32_t maxClients, int32_t gameModeType) {
    return message(SERVER_INFO, Writer().i32(maxClients).i32(gameModeType).take());
}

Message Protocol::characterInfo(int32_t index, const std::string& path) {
    // 4 + path + its zero + 4 spare, so a 10-byte path gives 19 bytes (len + 9).
    return message(CHARACTER_INFO, Writer().i32(index).text(path).zeros(4).take());
}

// The path's zero and one spare zero make len + 2.
Message Protocol::arenaInfo(const std::string& path) { return message(ARENA_INFO, Writer().text(path).zeros(1).take()); }

bool Protocol::readPing(const Packet& packet, uint32_t& clock) {
    Reader in(packet);
    clock = in.u32();
    return in.ok();
}

bool Protocol::readController(const Packet& packet, Controller& out) {
    Reader in(packet);
    out.index = in.i32();
    out.bits = in.i32();
    return in.ok();
}

bool Protocol::readCharacterState(const Packet& packet, CharacterState& out) {
    Reader in(packet);
    out.index = in.i32();
    // Only the 52 bytes of index and block are required; the 4 spare bytes may be missing.
    out.block = in.block(CHARACTER_BLOCK);
    return in.ok();
}

bool Protocol::readArenaState(const Packet& packet, const uint8_t*& data, int32_t size) {
    Reader in(packet);
    data = in.block(size);
    return in.ok();
}

bool Protocol::readGameModeState(const Packet& packet, const uint8_t*& data, int32_t size) {
    Reader in(packet);
    data = in.block(size);
    return in.ok();
}

bool Protocol::readReserved10(const Packet& packet, Reserved10& out) {
    Reader in(packet);
    out.first = in.i32();
    out.second = in.i32();
    out.text = in.text();
    return in.ok();
}

bool Protocol::readPlaySound(const Packet& packet, PlaySound& out) {
    Reader in(packet);
    out.volume = in.f32();
    out.name = in.text();
    return in.ok();
}

bool Protocol::readDisconnect(const Packet& packet, int32_t& index) {
    index = NO_INDEX;
    // An empty notice is valid and keeps -1. A payload of 1 to 3 bytes fails and also gives -1,
    // and bytes after the first four are ignored.
    if (packet.length == 0) return true;
    Reader in(packet);
    index = in.i32();
    if (!in.ok()) index = NO_INDEX;
    return in.ok();
}

bool Protocol::readConnect(const Packet& packet, Connect& out) {
    Reader in(packet);
    out.index = in.i32();
    out.pid = in.i32();
    return in.ok();
}

bool Protocol::readServerInfo(const Packet& packet, ServerInfo& out) {
    Reader in(packet);
    out.maxClients = in.i32();
    out.gameModeType = in.i32();
    return in.ok();
}

bool Protocol::readCharacterInfo(const Packet& packet, CharacterInfo& out) {
    Reader in(packet);
    out.index = in.i32();
    out.path = in.text();
    return in.ok();
}

bool Protocol::readArenaInfo(const Packet& packet, std::string& path) {
    Reader in(packet);
    path = in.text();
    return in.ok();
}

bool Protocol::writeInt(Packet& packet, int32_t offset, int32_t value) {
    // The value needs four bytes inside the payload. With length 8, offsets 0 to 4 are accepted; a
    // payload shorter than 4 bytes accepts no offset.
    if (offset < 0 || offset > packet.length - 4) return false;
    memcpy(packet.data() + offset, &value, 4);
    return true;
}
