#include "core/Log.h"

#include <gtest/gtest.h>
#include <SDL/SDL.h>

#include <atomic>
#include <regex>
#include <thread>

#include "TestSupport.h"
#include "core/Lua.h"

using namespace testsupport;

namespace {

time_t fakeNow = 0;
time_t fakeTime() { return fakeNow; }

time_t localTime(int year, int mon, int day, int h, int m, int s) {
    struct tm t = {};
    t.tm_year = year - 1900;
    t.tm_mon = mon - 1;
    t.tm_mday = day;
    t.tm_hour = h;
    t.tm_min = m;
    t.tm_sec = s;
    t.tm_isdst = -1;
    return mktime(&t);
}

// Every test runs on a clock of its own, so the day of the month is an input of the test and
// never the day on which it runs; setting the clock starts the stamps afresh.
struct LogTest : ::testing::Test {
    void SetUp() override {
        Log::setLevel(7);
        fakeNow = localTime(2026, 5, 20, 8, 0, 0);
        Log::setTimeSource(fakeTime);
    }
    void TearDown() override {
        Log::setTimeSource(nullptr);
        Log::setLevel(7);
    }
};

}  // namespace

TEST_F(LogTest, LevelsWriteTheirTags) {
    fakeNow = localTime(2026, 3, 4, 10, 11, 12);
    StdoutCapture out;
    Log::setLevel(15);
    Log::info("a %d", 1);
    Log::fail("b");
    Log::ok("c");
    Log::debug("d %s", "x");
    EXPECT_EQ(out.text(),
              "[2026-03-04 10:11:12] INFO: a 1\n"
              "[10:11:12] FAIL: b\n"
              "[10:11:12] OK  : c\n"
              "[10:11:12] DEBUG INFO: d x\n");
}

TEST_F(LogTest, MaskSelectsLevels) {
    StdoutCapture out;
    Log::debug("hidden by the default mask");
    Log::setLevel(0);
    Log::info("x");
    Log::fail("x");
    Log::ok("x");
    Log::debug("x");
    EXPECT_EQ(out.text(), "");
    Log::setLevel(LOG_FAIL);
    Log::info("no");
    Log::fail("yes");
    // Nothing written earlier touched the stamp day: this first line has the full date.
    EXPECT_EQ(out.text(), "[2026-05-20 08:00:00] FAIL: yes\n");
    EXPECT_EQ(Log::getLevel(), LOG_FAIL);
}

TEST_F(LogTest, FullDateOnFirstLineAndOnDayChange) {
    struct Case {
        time_t first, later;
        const char* expected;
    } cases[] = {
        {localTime(2026, 12, 13, 23, 59, 59), localTime(2026, 12, 14, 0, 0, 1),
         "[2026-12-13 23:59:59] INFO: one\n[23:59:59] INFO: two\n"
         "[2026-12-14 00:00:01] INFO: three\n[00:00:01] INFO: four\n"},
        {localTime(2026, 3, 3, 12, 0, 0), localTime(2026, 3, 4, 12, 0, 0),
         "[2026-03-03 12:00:00] INFO: one\n[12:00:00] INFO: two\n"
         "[2026-03-04 12:00:00] INFO: three\n[12:00:00] INFO: four\n"},
        // Only the day of the month counts: the 4th of the next month is the same day.
        {localTime(2026, 1, 4, 9, 0, 0), localTime(2026, 2, 4, 9, 30, 0),
         "[2026-01-04 09:00:00] INFO: one\n[09:00:00] INFO: two\n"
         "[09:30:00] INFO: three\n[09:30:00] INFO: four\n"},
        {localTime(2026, 12, 31, 23, 0, 0), localTime(2027, 1, 1, 1, 0, 0),
         "[2026-12-31 23:00:00] INFO: one\n[23:00:00] INFO: two\n"
         "[2027-01-01 01:00:00] INFO: three\n[01:00:00] INFO: four\n"},
    };
    for (const Case& c : cases) {
        Log::setTimeSource(fakeTime);  // a new run of the log: its first line has the date
        StdoutCapture out;
        fakeNow = c.first;
        Log::info("one");
        Log::info("two");
        fakeNow = c.later;
        Log::info("three");
        Log::info("four");
        EXPECT_EQ(out.text(), c.expected);
    }
}

TEST_F(LogTest, MessageEndingInLineFeedLeavesAnEmptyLine) {
    StdoutCapture out;
    Log::info("x\n");
    auto l = lines(out.text());
    ASSERT_EQ(l.size(), 2u);
    EXPECT_EQ(l[1], "");
}

TEST_F(LogTest, SetOutNullIsRefusedUnderTheMutex) {
    Log::createMutex();  // recursive: the refusal logs while the mutex is held
    StdoutCapture out;
    Log::setOut(nullptr);
    EXPECT_TRUE(contains(out.text(), "FAIL: Log.setOut: NULL\n"));
    Log::destroyMutex();
}

TEST_F(LogTest, CloseKeepsLaterLinesOffTheClosedStream) {
    TempDir dir;
    FILE* f = fopen("other.txt", "w");
    ASSERT_NE(f, nullptr);
    Log::setOut(f);
    Log::info("to file");
    StdoutCapture out;
    Log::close();
    Log::info("after close");
    EXPECT_TRUE(contains(readFile("other.txt"), "INFO: to file\n"));
    EXPECT_FALSE(contains(readFile("other.txt"), "after close"));
    EXPECT_TRUE(contains(out.text(), "INFO: after close\n"));
}

TEST_F(LogTest, LinesFromTwoThreadsNeverInterleave) {
    TempDir dir;
    FILE* f = fopen("log.txt", "w");
    ASSERT_NE(f, nullptr);
    Log::createMutex();
    Log::setOut(f);
    const int perThread = 3000;
    auto writer = [](char tag) {
        std::string body(40, tag);
        for (int i = 0; i < perThread; ++i) Log::info("%s %d", body.c_str(), i);
    };
    std::thread a(writer, 'a'), b(writer, 'b');
    a.join();
    b.join();
    Log::close();
    Log::destroyMutex();
    auto l = lines(readFile("log.txt"));
    ASSERT_EQ(l.size(), 2u * perThread);
    std::regex line(R"(\[[0-9: -]+\] INFO: (a{40}|b{40}) \d+)");
    for (const auto& s : l) ASSERT_TRUE(std::regex_match(s, line)) << s;
}

// Lua's print writes a line in pieces straight to standard output; a log line from another
// thread never lands between the pieces of its own stamp, tag and message.
TEST_F(LogTest, LinesStayWholeBesideUnloggedPrintsOfAnotherThread) {
    Log::setTimeSource(nullptr);
    Log::createMutex();
    StdoutCapture out;
    static std::atomic<bool> printing{false}, done{false};
    printing = false;
    done = false;
    std::thread script([] {
        Lua lua;
        lua.init();
        lua.regFunc([](lua_State* L) {
            printing = true;
            lua_pushboolean(L, !done);
            return 1;
        }, "more");
        lua.doString("while more() do print('~~', '~~', '~~') end");
    });
    ASSERT_TRUE(waitUntil([] { return printing.load(); }));
    const int count = 3000;
    std::string body(40, 'a');
    for (int i = 0; i < count; ++i) Log::info("%s %d", body.c_str(), i);
    done = true;
    script.join();
    Log::destroyMutex();
    std::string text = out.text();
    std::regex line(R"(\[[0-9: -]+\] INFO: a{40} (\d+)\n)");
    int whole = 0;
    for (std::sregex_iterator it(text.begin(), text.end(), line), end; it != end; ++it)
        if (std::stoi((*it)[1]) == whole) ++whole;
    EXPECT_EQ(whole, count);
    EXPECT_TRUE(contains(text, "~~\t~~\t~~\n"));
}
