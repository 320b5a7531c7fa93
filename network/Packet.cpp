/*
 * Builds packets as single heap blocks and cuts a byte stream into whole packets. FrameReceiver
 * reads into a 16 KB stage buffer and splits it into headers and bodies, or it reads straight into
 * the pending packet while at least STAGE body bytes remain. Completed packets wait in `complete`
 * until take hands them out, and large ones are reported at most once per WARNING_INTERVAL.
 */
#include "network/Packet.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "core/Clock.h"
#include "core/Log.h"

Packet* Packet::allocate(int32_t type, int32_t length) {
    if (length < 0) length = 0;
    // Header and payload share one block, and data() is the first byte after the two header words,
    // so a length of 10 takes 18 bytes.
    Packet* packet = static_cast<Packet*>(::operator new(sizeof(Packet) + static_cast<size_t>(length)));
    packet->type = type;
    packet->length = length;
    return packet;
}

Packet* Packet::create(int32_t type, int32_t length, const void* data) {
    if (!data || length < 0) length = 0;
    Packet* packet = allocate(type, length);
    if (length > 0) memcpy(packet->data(), data, static_cast<size_t>(length));
    return packet;
}

void Packet::operator delete(void* block) { ::operator delete(block); }

FrameReceiver::~FrameReceiver() { reset(); }

void FrameReceiver::reset() {
    delete pending;
    pending = nullptr;
    received = 0;
    headerRead = 0;
    // Frames before `taken` already belong to whoever took them, so only the ones never handed out
    // are freed here.
    for (size_t i = taken; i < complete.size(); ++i) delete complete[i];
    complete.clear();
    taken = 0;
    warned = false;
    unreported = 0;
}

void FrameReceiver::warnLarge(int32_t type, int32_t length, const char* who) {
    uint32_t now = Clock::ms();
    unreported++;
    // Inside the interval only the count grows, and the next line written reports it. Unsigned
    // subtraction keeps the test right across a clock wraparound.
    if (warned && now - lastWarning < WARNING_INTERVAL) return;
    if (unreported == 1)
        Log::fail("%s: Duzy pakiet (typ %d wielkosc %d)", who, type, length);
    else
        Log::fail("%s: Duzy pakiet (typ %d wielkosc %d); takich pakietow: %u", who, type, length, unreported);
    warned = true;
    lastWarning = now;
    unreported = 0;
}

bool FrameReceiver::direct() const {
    // A 60000-byte body is read in place until fewer than 16384 bytes remain. Its tail then comes
    // through the stage together with whatever follows it.
    return pending && pending->length - static_cast<int32_t>(received) >= STAGE;
}

uint8_t* FrameReceiver::room() {
    if (direct()) return pending->data() + received;
    if (stage.empty()) stage.resize(STAGE);
    return stage.data();
}

int32_t FrameReceiver::roomSize() const {
    return direct() ? pending->length - static_cast<int32_t>(received) : STAGE;
}

int32_t FrameReceiver::roomSize(size_t costLeft) const {
    if (direct()) return roomSize();
    // Empty frames hold the most per byte read: one header each.
    size_t bytes = costLeft / Frame::queuedCost(0) * Frame::HEADER;
    return bytes < static_cast<size_t>(STAGE) ? static_cast<int32_t>(bytes) : STAGE;
}

int32_t FrameReceiver::headerType() const {
    int32_t type;
    memcpy(&type, header, 4);
    return type;
}

int32_t FrameReceiver::headerLength() const {
    int32_t length;
    memcpy(&length, header + 4, 4);
    return length;
}

FrameReceiver::Result FrameReceiver::advance(int32_t bytes, const char* who) {
    // A count outside the room just offered is ignored and still reported as OK.
    if (bytes <= 0 || bytes > roomSize()) return OK;
    if (taken == complete.size()) {
        complete.clear();
        taken = 0;
    }
    if (direct()) {
        received += static_cast<uint32_t>(bytes);
    } else {
        const uint8_t* in = stage.data();
        const uint8_t* end = in + bytes;
        while (in < end) {
            if (!pending) {
                size_t n = std::min<size_t>(Frame::HEADER - headerRead, static_cast<size_t>(end - in));
                memcpy(header + headerRead, in, n);
                headerRead += static_cast<uint32_t>(n);
                in += n;
                if (headerRead < static_cast<uint32_t>(Frame::HEADER)) break;
                headerRead = 0;
                int32_t type = headerType();
                int32_t length = headerLength();
                if (length < 0 || length > Frame::MAX_LENGTH) return BAD_LENGTH;
                if (length > Frame::LARGE) warnLarge(type, length, who);
                pending = Packet::allocate(type, length);
                received = 0;
            } else {
                size_t n = std::min<size_t>(static_cast<size_t>(pending->length) - received,
                                            static_cast<size_t>(end - in));
                memcpy(pending->data() + received, in, n);
                received += static_cast<uint32_t>(n);
                in += n;
            }
            // An empty body completes as soon as its header does. A 20-byte read holding a header
            // of length 4, its 4 bytes and then a header of length 0 yields two frames and leaves
            // nothing pending.
            if (pending->length == static_cast<int32_t>(received)) {
                complete.push_back(pending);
                pending = nullptr;
                received = 0;
            }
        }
        return OK;
    }
    if (pending->length == static_cast<int32_t>(received)) {
        complete.push_back(pending);
        pending = nullptr;
        received = 0;
    }
    return OK;
}

Packet* FrameReceiver::take() { return taken < complete.size() ? complete[taken++] : nullptr; }
