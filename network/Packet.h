#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

// One frame of the TCP stream, kept in memory exactly as it travels:
//
//   offset  width   field
//   0       4       type    i32 LE: > 0 game message, 0 PING, < 0 CLIENT_PING
//   4       4       length  i32 LE: payload bytes that follow
//   8       length  payload
//
// No magic, version or checksum: frames simply follow each other on the stream.
// A Packet is one heap block; whoever holds it frees it with `delete`.
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "frames are written in host order");

struct Packet {
    int32_t type;
    int32_t length;

    uint8_t* data() { return reinterpret_cast<uint8_t*>(this + 1); }
    const uint8_t* data() const { return reinterpret_cast<const uint8_t*>(this + 1); }
    // The whole frame, header included: 8 + length bytes.
    const uint8_t* wire() const { return reinterpret_cast<const uint8_t*>(this); }
    int32_t wireSize() const { return 8 + length; }

    // A packet with a copy of the payload; null data means an empty payload (length 0),
    // a negative length counts as 0.
    static Packet* create(int32_t type, int32_t length, const void* data);
    // A packet whose payload is left for the caller to fill; length must be 0 or more.
    static Packet* allocate(int32_t type, int32_t length);

    static void operator delete(void* block);
};
static_assert(sizeof(Packet) == 8, "the header is two 32-bit words");

// One message to send, as the protocol's builders make it: its type and its payload together.
struct Message {
    int32_t type = 0;
    std::vector<uint8_t> payload;

    int32_t length() const { return static_cast<int32_t>(payload.size()); }
    const uint8_t* data() const { return payload.data(); }
};

namespace Frame {

const int32_t HEADER = 8;
// Frames above this size are reported but still delivered.
const int32_t LARGE = 4096;
// Frames above this size (or with a negative length) are refused and end the connection.
const int32_t MAX_LENGTH = 64 * 1024;
// Heap bytes that the frames in one queue of one connection may hold (see `queuedCost`).
const size_t QUEUE_LIMIT = 1024 * 1024;

// What one queued frame of that payload length really holds on the heap: its block as the
// allocator hands it out (an 8-byte header, rounded up to 16 bytes, 32 at least) and its slot
// in the queue. An empty frame costs 40 bytes, not the 8 it takes on the wire.
inline size_t queuedCost(int32_t length) {
    size_t block = 8 + (length > 0 ? static_cast<size_t>(length) : 0) + 8;
    block = (block + 15) & ~static_cast<size_t>(15);
    return (block < 32 ? 32 : block) + sizeof(void*);
}

}  // namespace Frame

// The receive state of one stream: assembles frames from reads of any size.
// The owner reads into `room()` at most `roomSize()` bytes and hands the count to `advance`,
// then takes every frame that completed. A read goes into a buffer of the receiver's own, so
// that one read brings every frame that has arrived; the rest of a large body is read
// straight into its frame.
class FrameReceiver {
public:
    enum Result {
        OK,          // every byte taken; completed frames wait for `take`
        BAD_LENGTH,  // a header carries a negative or oversized length; the stream is lost
    };

    static constexpr int32_t STAGE = 16 * 1024;
    static constexpr uint32_t WARNING_INTERVAL = 1000;  // ms

    FrameReceiver() = default;
    ~FrameReceiver();
    FrameReceiver(const FrameReceiver&) = delete;
    FrameReceiver& operator=(const FrameReceiver&) = delete;

    uint8_t* room();
    int32_t roomSize() const;
    // As much room as a read may fill without completing frames that hold more than `costLeft`
    // heap bytes (Frame::queuedCost) beyond the frame already being received.
    int32_t roomSize(size_t costLeft) const;
    // `who` prefixes the large-frame warning, e.g. "SocketServer.updateClientIn". The warning
    // is written at most once a second; a line that stands for more than one frame says how many.
    Result advance(int32_t bytes, const char* who);
    // The next completed frame in arrival order, now owned by the caller, or null.
    Packet* take();
    // Type and length of the last header read (after BAD_LENGTH: the refused one).
    int32_t headerType() const;
    int32_t headerLength() const;
    // Frees the frames held and starts over with an empty header.
    void reset();

private:
    bool direct() const;
    void warnLarge(int32_t type, int32_t length, const char* who);

    std::vector<uint8_t> stage;  // made on the first read
    uint8_t header[Frame::HEADER] = {};
    uint32_t headerRead = 0;
    Packet* pending = nullptr;   // the frame whose body is being read
    uint32_t received = 0;       // bytes of its body read so far
    std::vector<Packet*> complete;
    size_t taken = 0;            // frames of `complete` already handed out
    bool warned = false;
    uint32_t lastWarning = 0;  // clock of the last warning line
    uint32_t unreported = 0;   // large frames since then
};
