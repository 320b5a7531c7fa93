#pragma once
#include <cstdint>
#include <list>
#include <vector>

enum EventType { EVENT_CHARACTER = 1, EVENT_NOISE = 2, EVENT_SOUND = 3 };

// One payload word: a 32-bit int, a 32-bit float or a pointer. Events live only in
// memory, so a word is as wide as a pointer.
union EventWord {
    void* p;
    int32_t i;
    float f;
};

// Nine words copied by value. Payload by type (payload[0] is word 4):
//   EVENT_CHARACTER  code: action bits, start: clock
//                    [0] p source Character*, [2] i the fighter's comboRef
//   EVENT_NOISE      code 2, start: clock
//                    [0..3] f x, y, z, volume; [4] p speaking Character*
//   EVENT_SOUND      code 0, start 0
//                    [0] f volume, [1] p name: a new[] char array
// Times are Clock::ms() milliseconds.
//
// A sound event owns its name, and so does every copy of it: copying copies the name,
// destroying frees it. So a sound event handed to any number of listeners, queued, taken
// out of a queue or dropped is freed exactly once per copy. Build sound events only with
// Event::sound (never by storing a pointer into payload[1]). The destructor is not trivial:
// in a Lua C function, let an Event die before anything that can raise a Lua error.
struct Event {
    int32_t type = 0;
    int32_t code = 0;
    int32_t start = 0;
    int32_t end = 0;
    EventWord payload[5] = {};

    Event() = default;
    Event(const Event& other);
    Event(Event&& other) noexcept;
    Event& operator=(const Event& other);
    Event& operator=(Event&& other) noexcept;
    ~Event() { release(); }

    // A sound request carrying its own copy of the name (a null name: an empty one).
    static Event sound(float volume, const char* name);
    const char* soundName() const;
    // Frees the name now (a sound event) and clears the pointer; destruction then frees nothing.
    void release();
};

// Keeps a queue of copies of the events it accepts, oldest first. The owner reads the
// queue from the front and removes what it has read; each copy frees what it owns.
class EventListener {
public:
    EventListener() {}
    virtual ~EventListener();
    EventListener(const EventListener&) = delete;
    EventListener& operator=(const EventListener&) = delete;

    // Empties the queue.
    virtual void clear();
    // Default rule: a sound event is always appended. For every other event, when the
    // queue is not empty, a non-zero code stamps the end of the last queued event with
    // the clock, and an event whose code equals the last queued one's is dropped.
    // Anything else is appended.
    virtual void onEvent(const Event* e);

    std::list<Event> queue;
};

// Sends events synchronously to the listeners added to it, in order. It does not own
// them; they must outlive their place in the list. A subclass that replaces the emit of
// a whole event should say `using EventProvider::emit;` to keep emit(type, code).
class EventProvider {
public:
    EventProvider() {}

    virtual void addListener(EventListener* listener);
    virtual void emit(const Event* e);
    // Builds an event of that type and code (everything else 0) and passes it to the
    // virtual emit of a whole event.
    virtual void emit(int type, int code);

    std::vector<EventListener*> listeners;

protected:
    ~EventProvider() {}
};
