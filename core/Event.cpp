#include "core/Event.h"

#include <cstring>

#include "core/Clock.h"

Event Event::sound(float volume, const char* name) {
    Event e;
    e.type = EVENT_SOUND;
    e.payload[0].f = volume;
    size_t n = name ? strlen(name) : 0;
    char* copy = new char[n + 1];
    if (n) memcpy(copy, name, n);
    copy[n] = '\0';
    e.payload[1].p = copy;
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

EventListener::~EventListener() {
    for (Event& e : queue) e.release();
}

void EventListener::clear() {
    for (Event& e : queue) e.release();
    queue.clear();
}

void EventListener::onEvent(const Event* e) {
    if (!e) return;
    if (!queue.empty()) {
        Event& last = queue.back();
        if (e->code != 0) last.end = static_cast<int32_t>(Clock::ms());
        if (last.code == e->code) {
            Event dropped = *e;
            dropped.release();
            return;
        }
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
