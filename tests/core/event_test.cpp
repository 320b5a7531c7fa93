#include "core/Event.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "core/Clock.h"

namespace {

uint32_t now = 0;
uint32_t fakeClock() { return now; }

struct Arrival {
    int type, code;
    uint32_t at;
};
struct Entry {
    int code, start, end;
};

struct EventsTest : ::testing::Test {
    void SetUp() override { Clock::setSource(fakeClock); }
    void TearDown() override { Clock::setSource(nullptr); }
};

struct Provider : EventProvider {};

// A provider that replaces the emit of a whole event, as a fighter does.
struct RecordingProvider : EventProvider {
    using EventProvider::emit;
    void emit(const Event* e) override {
        last = *e;
        ++calls;
        EventProvider::emit(e);
    }
    Event last;
    int calls = 0;
};

}  // namespace

TEST_F(EventsTest, DefaultRuleQueuesChangesOfCode) {
    struct Case {
        const char* name;
        std::vector<Arrival> arrivals;
        std::vector<Entry> queued;
    };
    const Case cases[] = {
        {"first event kept whatever its code", {{EVENT_CHARACTER, 0, 5}}, {{0, 5, 0}}},
        {"repeats stretch one entry",
         {{EVENT_CHARACTER, 64, 100}, {EVENT_CHARACTER, 64, 120}, {EVENT_CHARACTER, 64, 140}},
         {{64, 100, 140}}},
        {"code 0 does not stamp",
         {{EVENT_CHARACTER, 64, 100}, {EVENT_CHARACTER, 0, 110}},
         {{64, 100, 0}, {0, 110, 0}}},
        {"next code stamps the code-0 entry",
         {{EVENT_CHARACTER, 64, 100}, {EVENT_CHARACTER, 0, 110}, {EVENT_CHARACTER, 128, 130}},
         {{64, 100, 0}, {0, 110, 130}, {128, 130, 0}}},
        {"noise after a fighter's code 2 is dropped",
         {{EVENT_CHARACTER, 2, 100}, {EVENT_NOISE, 2, 150}},
         {{2, 100, 150}}},
        {"repeated code-0 entry is not stamped",
         {{EVENT_CHARACTER, 0, 100}, {EVENT_CHARACTER, 0, 200}},
         {{0, 100, 0}}},
        {"a sound after a standing fighter is queued",
         {{EVENT_CHARACTER, 64, 100}, {EVENT_CHARACTER, 0, 110}, {EVENT_SOUND, 0, 120}},
         {{64, 100, 0}, {0, 110, 0}, {0, 0, 0}}},
        {"every sound of a tick is queued",
         {{EVENT_SOUND, 0, 100}, {EVENT_SOUND, 0, 100}, {EVENT_SOUND, 0, 100}},
         {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}}},
        // Other events still meet the rule against whatever is last, a sound included.
        {"a standing fighter after a sound is dropped",
         {{EVENT_CHARACTER, 64, 100}, {EVENT_SOUND, 0, 110}, {EVENT_CHARACTER, 0, 120}},
         {{64, 100, 0}, {0, 0, 0}}},
        {"a move after a sound stamps the sound",
         {{EVENT_SOUND, 0, 100}, {EVENT_CHARACTER, 5, 130}},
         {{0, 0, 130}, {5, 130, 0}}},
    };
    for (const Case& c : cases) {
        EventListener l;
        for (const Arrival& a : c.arrivals) {
            now = a.at;
            Event e;
            if (a.type == EVENT_SOUND) {
                e = Event::sound(1, "say.ogg");
            } else {
                e.type = a.type;
                e.code = a.code;
                e.start = static_cast<int32_t>(a.at);
            }
            l.onEvent(&e);
        }
        ASSERT_EQ(l.queue.size(), c.queued.size()) << c.name;
        size_t i = 0;
        for (const Event& e : l.queue) {
            EXPECT_EQ(e.code, c.queued[i].code) << c.name << " #" << i;
            EXPECT_EQ(e.start, c.queued[i].start) << c.name << " #" << i;
            EXPECT_EQ(e.end, c.queued[i].end) << c.name << " #" << i;
            ++i;
        }
    }
}

TEST_F(EventsTest, QueuedCopiesKeepEveryWord) {
    int owner = 0;
    Event e;
    e.type = EVENT_NOISE;
    e.code = 2;
    e.start = 77;
    e.payload[0].f = 1.5f;
    e.payload[1].f = -2.5f;
    e.payload[2].f = 3;
    e.payload[3].f = 0.25f;
    e.payload[4].p = &owner;
    EventListener l;
    l.onEvent(&e);
    e.payload[0].f = 99;  // the listener keeps its own copy
    ASSERT_EQ(l.queue.size(), 1u);
    const Event& q = l.queue.front();
    EXPECT_EQ(q.type, EVENT_NOISE);
    EXPECT_EQ(q.start, 77);
    EXPECT_EQ(q.payload[0].f, 1.5f);
    EXPECT_EQ(q.payload[1].f, -2.5f);
    EXPECT_EQ(q.payload[3].f, 0.25f);
    EXPECT_EQ(q.payload[4].p, &owner);
    EXPECT_EQ(sizeof(EventWord), sizeof(void*));
}

TEST_F(EventsTest, ProviderSendsToEveryListenerInOrder) {
    Provider p;
    EventListener a, b;
    p.addListener(&a);
    p.addListener(&b);
    p.addListener(&a);  // added twice: receives twice, the rule drops the repeat
    now = 10;
    p.emit(EVENT_CHARACTER, 64);
    now = 20;
    p.emit(EVENT_CHARACTER, 1);
    ASSERT_EQ(a.queue.size(), 2u);
    ASSERT_EQ(b.queue.size(), 2u);
    EXPECT_EQ(a.queue.front().code, 64);
    EXPECT_EQ(a.queue.front().end, 20);
    EXPECT_EQ(b.queue.back().code, 1);
    EXPECT_EQ(b.queue.back().start, 0);
    a.clear();
    EXPECT_TRUE(a.queue.empty());
}

TEST_F(EventsTest, TypeAndCodeGoThroughTheReplacedEmit) {
    RecordingProvider p;
    EventListener l;
    p.addListener(&l);
    p.emit(EVENT_CHARACTER, 1024);
    EXPECT_EQ(p.calls, 1);
    EXPECT_EQ(p.last.type, EVENT_CHARACTER);
    EXPECT_EQ(p.last.code, 1024);
    EXPECT_EQ(p.last.start, 0);
    EXPECT_EQ(p.last.payload[0].p, nullptr);
    EXPECT_EQ(l.queue.size(), 1u);
}

TEST_F(EventsTest, SoundEventCarriesItsOwnName) {
    std::string name = "say.ogg";
    Event e = Event::sound(0.5f, name.c_str());
    name[0] = 'X';
    EXPECT_EQ(e.type, EVENT_SOUND);
    EXPECT_EQ(e.code, 0);
    EXPECT_EQ(e.start, 0);
    EXPECT_EQ(e.payload[0].f, 0.5f);
    EXPECT_STREQ(e.soundName(), "say.ogg");
    Event copy = e;
    EXPECT_STREQ(copy.soundName(), "say.ogg");
    EXPECT_NE(copy.soundName(), e.soundName());
    e.release();
    EXPECT_EQ(e.soundName(), nullptr);
    EXPECT_STREQ(copy.soundName(), "say.ogg");
    EXPECT_STREQ(Event::sound(1, nullptr).soundName(), "");
}

// One sound request reaching two listeners (and one of them twice): every queue holds a
// copy with a name of its own, and the sender keeps its own.
TEST_F(EventsTest, ASoundForSeveralListenersIsCopiedForEach) {
    Provider p;
    EventListener a, b;
    p.addListener(&a);
    p.addListener(&b);
    p.addListener(&a);
    Event s = Event::sound(0.75f, "hit.ogg");
    p.emit(&s);
    ASSERT_EQ(a.queue.size(), 2u);
    ASSERT_EQ(b.queue.size(), 1u);
    std::vector<const char*> names = {s.soundName(), a.queue.front().soundName(), a.queue.back().soundName(),
                                      b.queue.front().soundName()};
    for (size_t i = 0; i < names.size(); ++i) {
        EXPECT_STREQ(names[i], "hit.ogg") << i;
        for (size_t j = 0; j < i; ++j) EXPECT_NE(names[i], names[j]) << i << " " << j;
    }
    EXPECT_EQ(b.queue.front().payload[0].f, 0.75f);
    a.clear();
    EXPECT_STREQ(b.queue.front().soundName(), "hit.ogg");
}

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define EVENTS_LEAK_CHECK 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define EVENTS_LEAK_CHECK 1
#endif

// Every copy of a sound event frees its name once: the queued, the cleared, the ones taken
// out of a queue and the ones still queued at destruction. The sanitizer build runs the
// body again in a child process with leak detection on (the suite itself runs without it);
// a double free fails there as well as here.
TEST_F(EventsTest, SoundNamesAreFreedOncePerCopy) {
#ifdef EVENTS_LEAK_CHECK
    if (testsupport::ranInLeakCheckedChild()) return;
#endif
    Provider p;
    EventListener l, other;
    p.addListener(&l);
    p.addListener(&other);
    for (int i = 0; i < 3; ++i) {
        Event s = Event::sound(1, "a.ogg");
        p.emit(&s);
    }
    ASSERT_EQ(l.queue.size(), 3u);
    l.clear();
    Event s = Event::sound(1, "b.ogg");
    l.onEvent(&s);
    Event fighter;
    fighter.type = EVENT_CHARACTER;
    fighter.code = 64;
    l.onEvent(&fighter);
    s = Event::sound(1, "c.ogg");
    l.onEvent(&s);
    ASSERT_EQ(l.queue.size(), 3u);
    // An owner taking events out: by moving one out, or by freeing the name before removing it.
    Event taken = std::move(l.queue.back());
    l.queue.pop_back();
    EXPECT_STREQ(taken.soundName(), "c.ogg");
    l.queue.front().release();
    l.queue.pop_front();
    taken = l.queue.front();  // assigning over a sound frees the name it held
    EXPECT_EQ(taken.soundName(), nullptr);
}
