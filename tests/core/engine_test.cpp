/*
 * Exercises Engine's stack of game states and its frame timing. Recorder states append each
 * lifecycle call to the shared journal, and each entry notes which state is on top when the call
 * runs, so the tests can check the order of pause, init, resume, leave and delete. Each test
 * starts from a cleared journal and a fresh Engine::init, and TearDown clears the engine. The last
 * test drives Engine::measureFrame with a scripted tick source and a delay recorder, with no real
 * clock.
 */
#include "core/Engine.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/GameState.h"

namespace {

// Every Recorder writes here. Tests clear it between phases so that each expectation compares only
// the calls made by the step under test.
std::vector<std::string> journal;

// Records every call; getType of the top state is noted during resume.
class Recorder : public GameState {
public:
    // The type defaults to STATE_MENU. Resume records the top state's type as a number, so the
    // tests can tell which state was on top at that moment.
    Recorder(const std::string& name, int type = STATE_MENU) : name_(name), type_(type) {}
    // Logging the destruction shows when Engine deletes a popped state. Clear never deletes, which
    // is why that test can use stack objects.
    ~Recorder() override { journal.push_back(name_ + ".delete"); }
    void init() override { journal.push_back(name_ + ".init top=" + topName()); }
    void update(float dt) override {
        journal.push_back(name_ + ".update " + std::to_string(dt));
        // This lets a state pop itself from inside its own update, as the last-state test needs.
        if (popInUpdate) Engine::popState();
    }
    void draw() override { journal.push_back(name_ + ".draw"); }
    void leave() override { journal.push_back(name_ + ".leave"); }
    void pause() override { journal.push_back(name_ + ".pause top=" + topName()); }
    void resume() override {
        journal.push_back(name_ + ".resume topType=" + std::to_string(Engine::topState()->getType()));
        if (pushInResume) {
            // The field is reset after the push, so a later resume of the same state pushes
            // nothing. The second pop in the resume-push test relies on this.
            Engine::pushState(pushInResume);
            pushInResume = nullptr;
        }
    }
    int getType() override { return type_; }
    bool popInUpdate = false;
    GameState* pushInResume = nullptr;

    static std::string topName() {
        // The dynamic_cast of an empty top yields null, so "none" stands for both an empty stack
        // and a top that is not a Recorder.
        Recorder* r = dynamic_cast<Recorder*>(Engine::topState());
        return r ? r->name_ : "none";
    }

private:
    std::string name_;
    int type_;
};

struct EngineTest : ::testing::Test {
    void SetUp() override {
        journal.clear();
        Engine::init();
    }
    void TearDown() override {
        Engine::clear();
        journal.clear();
    }
};

}  // namespace

// The first push logs "a.init top=a", so a state is already on the stack when its init runs. In
// the same way, a.pause already sees b on top.
TEST_F(EngineTest, PushCallsPauseBelowWithTheNewStateOnTopThenInit) {
    Engine::pushState(new Recorder("a"));
    EXPECT_EQ(journal, (std::vector<std::string>{"a.init top=a"}));
    journal.clear();
    Engine::pushState(new Recorder("b"));
    EXPECT_EQ(journal, (std::vector<std::string>{"a.pause top=b", "b.init top=b"}));
}

// The type recorded during a.resume is b's STATE_ARENA_SELECT, so b is still on top while the
// state below resumes. Only after that does b leave and get deleted.
TEST_F(EngineTest, PopResumesBelowWhileTheFinishingStateIsStillOnTop) {
    Engine::pushState(new Recorder("a"));
    Engine::pushState(new Recorder("b", STATE_ARENA_SELECT));
    journal.clear();
    Engine::popState();
    EXPECT_EQ(journal, (std::vector<std::string>{"a.resume topType=3", "b.leave", "b.delete"}));
    EXPECT_TRUE(Engine::isRunning());
    EXPECT_EQ(Recorder::topName(), "a");
}

// The state that finishes is the one that was on top when the pop began, even when the
// state below pushes another screen from its resume.
TEST_F(EngineTest, PopEndsTheFinishingStateWhenTheResumePushesANewOne) {
    // Here a pushes c from its resume. At that moment b is still on top, so b is paused; then c
    // inits. After that, b (not c) leaves and is deleted, because b is the state that was on top
    // when the pop began.
    Recorder* a = new Recorder("a");
    Engine::pushState(a);
    Engine::pushState(new Recorder("b", STATE_DUEL));
    a->pushInResume = new Recorder("c");
    journal.clear();
    Engine::popState();
    EXPECT_EQ(journal, (std::vector<std::string>{"a.resume topType=5", "b.pause top=c", "c.init top=c",
                                                 "b.leave", "b.delete"}));
    EXPECT_EQ(Recorder::topName(), "c");
    journal.clear();
    Engine::popState();
    EXPECT_EQ(journal, (std::vector<std::string>{"a.resume topType=1", "c.leave", "c.delete"}));
    EXPECT_EQ(Recorder::topName(), "a");
    EXPECT_TRUE(Engine::isRunning());
}

// The state pops itself during update. The engine then stops running, and the draw in the same
// frame reaches no state and writes nothing.
TEST_F(EngineTest, PoppingTheLastStateStopsTheLoopAndLaterCallsDoNothing) {
    Recorder* a = new Recorder("a");
    a->popInUpdate = true;
    Engine::pushState(a);
    journal.clear();
    Engine::update(0.5f);
    Engine::draw();  // same frame: nothing left to draw
    EXPECT_EQ(journal, (std::vector<std::string>{"a.update 0.500000", "a.leave", "a.delete"}));
    EXPECT_FALSE(Engine::isRunning());
    EXPECT_EQ(Engine::topState(), nullptr);
}

// Popping with no states pushed is a no-op. It must not clear the running flag the way popping the
// last state does.
TEST_F(EngineTest, PopOfAnEmptyStackChangesNothing) {
    Engine::popState();
    EXPECT_TRUE(Engine::isRunning());
    EXPECT_TRUE(journal.empty());
}

TEST_F(EngineTest, ClearLeavesTopDownWithoutResumeOrDelete) {
    // These are stack objects, not heap objects, because clear calls leave on each state from the
    // top down but never deletes it or resumes the ones below.
    Recorder a("a"), b("b"), c("c");  // clear does not delete them
    Engine::pushState(&a);
    Engine::pushState(&b);
    Engine::pushState(&c);
    journal.clear();
    Engine::clear();
    EXPECT_EQ(journal, (std::vector<std::string>{"c.leave", "b.leave", "a.leave"}));
    EXPECT_EQ(Engine::topState(), nullptr);
    journal.clear();
}

// With b above a, update and draw reach b alone, and nothing is logged for a. Quit then only
// clears the running flag.
TEST_F(EngineTest, QuitClearsRunningAndOnlyTheTopStateRuns) {
    Engine::pushState(new Recorder("a"));
    Engine::pushState(new Recorder("b"));
    journal.clear();
    Engine::update(0.25f);
    Engine::draw();
    EXPECT_EQ(journal, (std::vector<std::string>{"b.update 0.250000", "b.draw"}));
    Engine::quit();
    EXPECT_FALSE(Engine::isRunning());
}

namespace {

// A scripted tick source: successive calls return successive values.
std::vector<uint32_t> tickValues;
size_t tickIndex = 0;
std::vector<uint32_t> delays;
// Returns the ticks in order and keeps returning the last one once they run out. A single-tick
// case therefore answers any further reading with that same value.
uint32_t scriptedTicks() { return tickValues[tickIndex < tickValues.size() - 1 ? tickIndex++ : tickIndex]; }
void recordDelay(uint32_t ms) { delays.push_back(ms); }

// t0 is the start tick. expected is the frame length in seconds, and sleeps says whether exactly
// one 1 ms delay is requested.
struct FrameCase {
    uint32_t t0;
    std::vector<uint32_t> ticks;  // values of the tick counter at each reading
    float expected;
    bool sleeps;
};

}  // namespace

TEST(FrameMeasureTest, Table) {
    // Traced from the cases: the elapsed time is tick minus t0 in milliseconds. At 1 ms or less,
    // the code sleeps 1 ms and reads again. The first reading is capped at 250 ms, but a re-read
    // is not capped (1400-1000 gives 0.4). The unsigned subtraction across the wrap gives
    // 0x10-0xFFFFFFF0 = 0x20 = 32 ms, which is 0.032 s.
    const FrameCase cases[] = {
        {1000, {1000, 1001}, 0.001f, true},     // 0 ms: sleep, measure again
        {1000, {1001, 1002}, 0.002f, true},     // exactly 1 ms still counts as too short
        {1000, {1002}, 0.002f, false},          // 2 ms passes as it is
        {1000, {1300}, 0.25f, false},           // 300 ms is cut
        {1000, {1250}, 0.25f, false},           // 250 ms stays
        {1000, {1001, 1400}, 0.4f, true},       // the re-measured value is not cut
        {0xFFFFFFF0u, {0x00000010u}, 0.032f, false},  // across the wrap of the counter
    };
    for (const FrameCase& c : cases) {
        tickValues = c.ticks;
        tickIndex = 0;
        delays.clear();
        // The scripted source and delays are reset per case, so one case's leftover readings or
        // sleeps cannot leak into the next.
        float d = Engine::measureFrame(c.t0, scriptedTicks, recordDelay);
        EXPECT_FLOAT_EQ(d, c.expected) << "t0=" << c.t0 << " first=" << c.ticks[0];
        EXPECT_EQ(delays, c.sleeps ? std::vector<uint32_t>{1} : std::vector<uint32_t>{});
    }
}
