/*
 * Gives sound events value semantics over their heap-allocated name: copies duplicate it, moves
 * transfer it and clear the source, and release frees it. Listeners queue copies of the events
 * they receive, dropping repeated codes.
 */
#include "core/Event.h"

#include <cstring>
#include <utility>

#include "core/Clock.h"

namespace {

// A null name still gets a one-byte array that holds only the terminator.
char* copyName(const char* name) {
    size_t n = name ? strlen(name) : 0;
    char* copy = new char[n + 1];
    if (n) memcpy(copy, name, n);
    copy[n] = '\0';
    return copy;
}

}  // namespace

Event::Event(const Event& other)
    : type(other.type), code(other.code), start(other.start), end(other.end) {
    for (int i = 0; i < 5; ++i) payload[i] = other.payload[i];
    if (type == EVENT_SOUND && other.payload[1].p)
        payload[1].p = copyName(static_cast<const char*>(other.payload[1].p));
}

Event::Event(Event&& other) noexcept
    : type(other.type), code(other.code), start(other.start), end(other.end) {
    for (int i = 0; i < 5; ++i) payload[i] = other.payload[i];
    // Clearing the source's pointer keeps its destructor from freeing the name this event now
    // owns.
    if (other.type == EVENT_SOUND) other.payload[1].p = nullptr;
}

Event& Event::operator=(const Event& other) {
    if (this != &other) {
        // Copying first means a failed allocation leaves this event unchanged, before the move
        // frees the old name.
        Event copy(other);
        *this = std::move(copy);
    }
    return *this;
}

Event& Event::operator=(Event&& other) noexcept {
    if (this != &other) {
        // The old name is freed before the other event's words overwrite the pointer.
        release();
        type = other.type;
        code = other.code;
        start = other.start;
        end = other.end;
        for (int i = 0; i < 5; ++i) payload[i] = other.payload[i];
        if (other.type == EVENT_SOUND) other.payload[1].p = nullptr;
    }
    return *this;
}

Event Event::sound(float volume, const char* name) {
    Event e;
    e.type = EVENT_SOUND;
    e.payload[0].f = volume;
    e.payload[1].p = copyName(name);
    return e;
}

const char* Event::soundName() const {
    return type == EVENT_SOUND ? static_cast<const char*>(payload[1].p) : nullptr;
}

void Event::release() {
    if (type == EVENT_SOUND) {
        delete[] static_cast<char*>(payload[1].p);
        payload[1].p = nullptr;
    }
}

EventListener::~EventListener() {}

void EventListener::clear() { queue.clear(); }

void EventListener::onEvent(const Event* e) {
    if (!e) return;
    if (e->type != EVENT_SOUND && !queue.empty()) {
        Event& last = queue.back();
        // The stamp lands on the last queued event even when that is a sound event, and it comes
        // before the duplicate check: with last code 5 and e code 5, last.end is set and e is
        // dropped.
        if (e->code != 0) last.end = static_cast<int32_t>(Clock::ms());
        if (last.code == e->code) return;
    }
    queue.push_back(*e);
}

void EventProvider::addListener(EventListener* listener) { listeners.push_back(listener); }

void EventProvider::emit(const Event* e) {
    for (EventListener* l : listeners) l->onEvent(e);
}

void EventProvider::emit(int type, int code) {
    Event e;
    e.type = type;
    e.code = code;
    emit(&e);
}
