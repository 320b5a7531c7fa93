#include "core/Log.h"

#include <gtest/gtest.h>
#include <SDL/SDL.h>

#include <regex>
#include <thread>

#include "TestSupport.h"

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

struct LogTest : ::testing::Test {
    void SetUp() override { Log::setLevel(7); }
    void TearDown() override {
        Log::setTimeSource(nullptr);
        Log::setLevel(7);
    }
};

}  // namespace

TEST_F(LogTest, LevelsWriteTheirTags) {
    fakeNow = localTime(2026, 3, 4, 10, 11, 12);
    Log::setTimeSource(fakeTime);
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
    EXPECT_TRUE(std::regex_match(out.text(), std::regex(R"(\[\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\] FAIL: yes\n)")));
    EXPECT_EQ(Log::getLevel(), LOG_FAIL);
}

TEST_F(LogTest, FullDateOnFirstLineAndOnDayChange) {
    Log::setTimeSource(fakeTime);
    StdoutCapture out;
    fakeNow = localTime(2026, 12, 13, 23, 59, 59);
    Log::info("one");
    Log::info("two");
    fakeNow = localTime(2026, 12, 14, 0, 0, 1);
    Log::info("three");
    Log::info("four");
    EXPECT_EQ(out.text(),
              "[2026-12-13 23:59:59] INFO: one\n"
              "[23:59:59] INFO: two\n"
              "[2026-12-14 00:00:01] INFO: three\n"
              "[00:00:01] INFO: four\n");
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
