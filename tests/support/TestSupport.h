#pragma once
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace testsupport {

// A fresh temporary directory that becomes the working directory while it lives.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return path_; }

private:
    std::string path_;
    std::string previous_;
};

// Captures everything written to standard output (file descriptor 1) while it lives.
class StdoutCapture {
public:
    StdoutCapture();
    ~StdoutCapture();
    StdoutCapture(const StdoutCapture&) = delete;
    StdoutCapture& operator=(const StdoutCapture&) = delete;
    // Everything captured so far.
    std::string text();

private:
    int saved_ = -1;
    std::string file_;
};

void writeFile(const std::string& path, const std::string& bytes);
std::string readFile(const std::string& path);
bool contains(const std::string& haystack, const std::string& needle);
std::vector<std::string> lines(const std::string& text);

// How many times slower the sanitizer builds run: limits on how long something may take
// are multiplied by it, so those builds check memory and threads, the regular one timing.
// ThreadSanitizer (tools/tsan.sh) runs some 5 to 15 times slower; VESMORA_SANITIZED also
// turns on the leak checks, which only the AddressSanitizer build has.
#if defined(VESMORA_THREAD_SANITIZED)
constexpr int SLOWDOWN = 10;
#elif defined(VESMORA_SANITIZED)
constexpr int SLOWDOWN = 4;
#else
constexpr int SLOWDOWN = 1;
#endif

// Polls the predicate until it holds or the deadline passes; true when it held.
bool waitUntil(const std::function<bool()>& predicate,
               std::chrono::milliseconds timeout = std::chrono::milliseconds(5000 * SLOWDOWN));

// Leak checks: the sanitizer suite runs without leak detection, so a test that checks for
// leaks runs itself again in a child process with it on. True in the parent once the child
// has run (the child's result is the test's); false in the child, which goes on with the body.
bool ranInLeakCheckedChild();

// Directory of the assembled game folder and of the source tree (set by CTest).
std::string gameDir();
std::string sourceDir();

}  // namespace testsupport

namespace testsupport {

// A private Xvfb display for one test (a program's windows and key presses are then its own).
// The server is killed when the test process ends, however that ends.
class PrivateDisplay {
public:
    PrivateDisplay();
    ~PrivateDisplay();
    PrivateDisplay(const PrivateDisplay&) = delete;
    PrivateDisplay& operator=(const PrivateDisplay&) = delete;
    const std::string& name() const { return name_; }  // e.g. ":214"

private:
    std::string name_;
    int pid_ = -1;
};

// A child process started with extra environment variables in a working directory. It is
// killed when the test process ends, however that ends.
class Process {
public:
    Process(const std::vector<std::string>& argv, const std::string& cwd,
            const std::vector<std::string>& env = {});
    ~Process();  // kills the process if it still runs
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;
    // The exit code (128 + signal when killed by one), or -1 when the deadline passed.
    int wait(std::chrono::milliseconds timeout = std::chrono::milliseconds(15000 * SLOWDOWN));
    bool running();
    int pid() const { return pid_; }

private:
    int pid_ = -1;
    int status_ = -1;
};

// While it lives, the assembled game folder is the working directory with its archives open
// (as the game sees them at start); then the archives are closed and the previous
// directory comes back.
class GameFolder {
public:
    GameFolder();
    ~GameFolder();
    GameFolder(const GameFolder&) = delete;
    GameFolder& operator=(const GameFolder&) = delete;
    // Entered the folder and opened "data.ini" with every archive it lists.
    bool ok() const { return ok_; }

private:
    std::string previous_;
    bool ok_ = false;
};

// The id of the game's visible window "Vesmora" on the display; empty when none came
// within the time, or when the process, if given, ended first.
std::string findGameWindow(const PrivateDisplay& display, Process* process = nullptr);

// A program's window on a private display: its pixels as the X server has them, and real
// key presses (xdotool names, e.g. "Return" or "alt+F4") into it.
class GameWindow {
public:
    GameWindow(const PrivateDisplay& display, const std::string& id) : display_(display.name()), id_(id) {}
    const std::string& id() const { return id_; }

    // The window's pixels (RGBA, top row first); empty when the capture failed.
    std::string capture() const;
    // Waits until the window has shown the same picture for longer than a slow frame, and
    // gives that picture; empty when it never stood still within the time.
    std::string still() const;

    ::testing::AssertionResult focus() const;
    // Presses the keys for a tenth of a second: enough for a program that takes them as
    // events, which are never lost.
    ::testing::AssertionResult press(const std::string& keys) const;
    // Holds the keys down until done() holds, then lets them go; fails when it did not
    // hold within the time.
    ::testing::AssertionResult holdUntil(const std::string& keys, const std::function<bool()>& done,
                                         std::chrono::milliseconds timeout) const;
    // Holds the keys until the process has ended.
    ::testing::AssertionResult quitWith(const std::string& keys, Process& process) const;
    // Hands one key to a menu, which reads the keys held once a frame: a press that falls
    // between two frames is lost, and one held over two frames a repeat delay apart acts
    // twice. So the window must stand still first; the key is held for a tenth of a second,
    // shorter than the menus' repeat delays (a slider with a shorter one may step twice),
    // and pressed again only when nothing changed at all for a long while. Taken means the
    // picture changed, or taken() holds when given (the picture must not change without it).
    ::testing::AssertionResult tap(const std::string& key, const std::function<bool()>& taken = nullptr) const;

private:
    ::testing::AssertionResult xdotool(const std::string& args) const;
    std::string display_;
    std::string id_;
};

// Runs a shell command; returns its standard output, and its exit code through *code.
std::string shell(const std::string& command, int* code = nullptr);

}  // namespace testsupport
