#include "network/Packet.h"

#include <cstring>
#include <new>

#include "core/Clock.h"
#include "core/Log.h"

Packet* Packet::allocate(int32_t type, int32_t length) {
    if (length < 0) length = 0;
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

FrameReceiver::~FrameReceiver() {
    reset();
    delete complete;
}

void FrameReceiver::reset() {
    delete pending;
    pending = nullptr;
    received = 0;
    warned = false;
    unreported = 0;
}

void FrameReceiver::warnLarge(int32_t type, int32_t length, const char* who) {
    uint32_t now = Clock::ms();
    unreported++;
    if (warned && now - lastWarning < WARNING_INTERVAL) return;
    if (unreported == 1)
        Log::fail("%s: Duzy pakiet (typ %d wielkosc %d)", who, type, length);
    else
        Log::fail("%s: Duzy pakiet (typ %d wielkosc %d); takich pakietow: %u", who, type, length, unreported);
    warned = true;
    lastWarning = now;
    unreported = 0;
}

uint8_t* FrameReceiver::room() {
    if (pending) return pending->data() + received;
    return header + received;
}

int32_t FrameReceiver::roomSize() const {
    if (pending) return pending->length - static_cast<int32_t>(received);
    return Frame::HEADER - static_cast<int32_t>(received);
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
    if (bytes < 0 || bytes > roomSize()) bytes = 0;
    received += static_cast<uint32_t>(bytes);
    if (!pending) {
        if (received < static_cast<uint32_t>(Frame::HEADER)) return NEED_MORE;
        int32_t type = headerType();
        int32_t length = headerLength();
        if (length < 0 || length > Frame::MAX_LENGTH) return BAD_LENGTH;
        if (length > Frame::LARGE) warnLarge(type, length, who);
        pending = Packet::allocate(type, length);
        received = 0;
        if (length > 0) return HEADER_DONE;
    }
    if (received < static_cast<uint32_t>(pending->length)) return NEED_MORE;
    delete complete;
    complete = pending;
    pending = nullptr;
    received = 0;
    return COMPLETE;
}

Packet* FrameReceiver::take() {
    Packet* packet = complete;
    complete = nullptr;
    return packet;
}
