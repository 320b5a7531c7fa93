/*
 * Gives tests a set of OS-level helpers. These rerun a test in a leak-checked child and give it a
 * temporary working directory. They capture stdout by redirecting descriptor 1, poll conditions
 * with waitUntil, and start Xvfb and program processes tied to the test's lifetime. They also
 * drive the game window: findGameWindow finds its id on a PrivateDisplay, and GameWindow sends
 * keys with xdotool and compares raw screenshots from import to tell when a key was taken.
 */
#include "TestSupport.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include <gtest/gtest.h>

#include "core/Resource.h"

namespace fs = std::filesystem;

namespace testsupport {

bool ranInLeakCheckedChild() {
    // In the child the variable is set, so returning false lets the test body run there. The
    // parent reruns only this test with leak detection and returns true so its caller skips the
    // body.
    if (getenv("VESMORA_LEAK_CHILD")) return false;
    char self[4096] = {};
    // readlink writes no terminating NUL, so the zeroed buffer and the size minus one keep the
    // path terminated.
    EXPECT_GT(readlink("/proc/self/exe", self, sizeof self - 1), 0);
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string cmd = std::string("VESMORA_LEAK_CHILD=1 ASAN_OPTIONS=detect_leaks=1 '") + self +
                      "' --gtest_filter=" + test->test_suite_name() + "." + test->name();
    EXPECT_EQ(system(cmd.c_str()), 0);
    return true;
}

TempDir::TempDir() {
    std::string pattern = (fs::temp_directory_path() / "vesmora-test-XXXXXX").string();
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    // mkdtemp replaces the XXXXXX in place, so it needs this writable, NUL-terminated copy.
    if (!mkdtemp(buf.data())) throw std::runtime_error("mkdtemp failed");
    path_ = buf.data();
    previous_ = fs::current_path().string();
    fs::current_path(path_);
}

TempDir::~TempDir() {
    std::error_code ec;
    // The destructor leaves the directory before removing it, and the error codes keep it from
    // throwing.
    fs::current_path(previous_, ec);
    fs::remove_all(path_, ec);
}

StdoutCapture::StdoutCapture() {
    // Flushing first keeps earlier buffered output out of the capture file.
    fflush(stdout);
    char name[] = "/tmp/vesmora-stdout-XXXXXX";
    int fd = mkstemp(name);
    if (fd < 0) throw std::runtime_error("mkstemp failed");
    file_ = name;
    // saved_ keeps the real stdout so the destructor can restore it; after dup2, descriptor 1
    // refers to the file, so fd can be closed.
    saved_ = dup(1);
    dup2(fd, 1);
    ::close(fd);
}

StdoutCapture::~StdoutCapture() {
    fflush(stdout);
    dup2(saved_, 1);
    ::close(saved_);
    unlink(file_.c_str());
}

std::string StdoutCapture::text() {
    fflush(stdout);
    return readFile(file_);
}

void writeFile(const std::string& path, const std::string& bytes) {
    fs::path p(path);
    if (p.has_parent_path()) fs::create_directories(p.parent_path());
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string readFile(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

bool contains(const std::string& haystack, const std::string& needle) {
    return haystack.find(needle) != std::string::npos;
}

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream s(text);
    std::string line;
    while (std::getline(s, line)) out.push_back(line);
    return out;
}

bool waitUntil(const std::function<bool()>& predicate, std::chrono::milliseconds timeout) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    // The predicate is checked before the deadline, so one that already holds succeeds even with a
    // zero timeout; after that it is polled every millisecond.
    while (!predicate()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

static std::string envOr(const char* name, const char* fallback) {
    const char* v = std::getenv(name);
    // A variable that is set but empty is returned as it is rather than the fallback.
    return v ? v : fallback;
}

std::string gameDir() { return envOr("VESMORA_GAME_DIR", VESMORA_DEFAULT_GAME_DIR); }
std::string sourceDir() { return envOr("VESMORA_SOURCE_DIR", VESMORA_DEFAULT_SOURCE_DIR); }

}  // namespace testsupport

#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>

namespace testsupport {

namespace {

// In a child right after fork: it dies with the test process, also when that was gone
// before this line ran.
void dieWithParent(pid_t parent) {
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != parent) _exit(127);
}

}  // namespace

// Xvfb picks a free display number itself (-displayfd), taking its lock atomically, so tests
// started together never share or steal a display.
PrivateDisplay::PrivateDisplay() {
    // Makes up to five tries, each with a fresh pipe and server; a failing pipe ends the tries and
    // leads to the throw.
    for (int attempt = 0; attempt < 5; ++attempt) {
        int fds[2];
        if (pipe(fds) != 0) break;
        const pid_t parent = getpid();
        pid_t pid = fork();
        if (pid == 0) {
            dieWithParent(parent);
            close(fds[0]);
            int devnull = open("/dev/null", O_WRONLY);
            dup2(devnull, 1);
            dup2(devnull, 2);
            std::string fd = std::to_string(fds[1]);
            // execlp searches PATH, and -displayfd gets the number of the pipe's write end as
            // text.
            execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1024x768x24", "-nolisten", "tcp",
                   "-noreset", static_cast<char*>(nullptr));
            // This line runs only if exec failed, and _exit keeps the child from running the
            // test's code.
            _exit(127);
        }
        close(fds[1]);
        // Xvfb writes the number and a newline once it accepts connections.
        std::string number;
        // Non-blocking reads keep the predicate from stalling, and number builds up across polls
        // until a whole line such as "99\n" has arrived.
        fcntl(fds[0], F_SETFL, O_NONBLOCK);
        bool up = waitUntil([&] {
            char buf[16];
            ssize_t n;
            while ((n = read(fds[0], buf, sizeof buf)) > 0) number.append(buf, static_cast<size_t>(n));
            if (!number.empty() && number.back() == '\n') return true;
            int status;
            return waitpid(pid, &status, WNOHANG) == pid;  // died: try again
        }, std::chrono::milliseconds(60000));  // a busy machine's server may take its time
        close(fds[0]);
        int status;
        // The server must also still be alive; "99\n" then becomes the display name ":99".
        if (up && !number.empty() && number.back() == '\n' && waitpid(pid, &status, WNOHANG) == 0) {
            number.pop_back();
            name_ = ":" + number;
            pid_ = pid;
            return;
        }
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
    }
    throw std::runtime_error("could not start Xvfb");
}

PrivateDisplay::~PrivateDisplay() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    int status;
    // The server gets five seconds, scaled by SLOWDOWN, to exit on SIGTERM; after that it gets
    // SIGKILL, and the blocking waitpid reaps it.
    if (!waitUntil([&] { return waitpid(pid_, &status, WNOHANG) == pid_; }, std::chrono::milliseconds(5000 * SLOWDOWN))) {
        kill(pid_, SIGKILL);
        waitpid(pid_, &status, 0);
    }
}

Process::Process(const std::vector<std::string>& argv, const std::string& cwd,
                 const std::vector<std::string>& env) {
    const pid_t parent = getpid();
    pid_ = fork();
    if (pid_ == 0) {
        dieWithParent(parent);
        // Exit code 126 reports a bad working directory and 127 a failed exec.
        if (chdir(cwd.c_str()) != 0) _exit(126);
        // putenv keeps the pointer, which stays valid because the strings live until execv
        // replaces the process.
        for (const std::string& kv : env) putenv(const_cast<char*>(kv.c_str()));
        std::vector<char*> args;
        for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        // execv does no PATH search, so argv[0] must be a path to the program.
        execv(args[0], args.data());
        _exit(127);
    }
}

Process::~Process() {
    if (running()) {
        kill(pid_, SIGKILL);
        wait(std::chrono::milliseconds(5000 * SLOWDOWN));
    }
}

bool Process::running() {
    // A failed fork leaves pid_ non-positive. Once status_ is filled in, the child is already
    // reaped and is not waited for again.
    if (pid_ <= 0 || status_ != -1) return false;
    int status;
    pid_t r = waitpid(pid_, &status, WNOHANG);
    if (r == pid_) {
        // A normal exit gives its code and a signal gives 128 plus its number, so SIGKILL gives
        // 137.
        status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        return false;
    }
    return r == 0;
}

int Process::wait(std::chrono::milliseconds timeout) {
    waitUntil([&] { return !running(); }, timeout);
    return status_;
}

std::string shell(const std::string& command, int* code) {
    std::string out;
    FILE* p = popen(command.c_str(), "r");
    if (!p) {
        if (code) *code = -1;
        return out;
    }
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof(buf), p)) > 0) out.append(buf, n);
    int status = pclose(p);
    // code becomes -1 when popen fails or the command did not exit normally; a null code is
    // allowed.
    if (code) *code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return out;
}

GameFolder::GameFolder() {
    char cwd[4096];
    // If getcwd or chdir fails, previous_ stays empty so the destructor changes no directory, and
    // ok_ is not set here.
    if (!getcwd(cwd, sizeof(cwd))) return;
    previous_ = cwd;
    if (chdir(gameDir().c_str()) != 0) {
        previous_.clear();
        return;
    }
    ok_ = Resource::open("data.ini");
}

GameFolder::~GameFolder() {
    // Resources are cleared before leaving the folder, and a failed return is reported without
    // stopping the test.
    Resource::clear();
    if (!previous_.empty() && chdir(previous_.c_str()) != 0) ADD_FAILURE() << "could not return to " << previous_;
}

std::string findGameWindow(const PrivateDisplay& display, Process* process) {
    // A search can end early on an X error while SDL is still making its windows: again.
    std::string id;
    waitUntil([&] {
        // --sync blocks until a matching window appears, timeout limits each try to 5 s, and head
        // keeps the first id.
        id = shell("DISPLAY=" + display.name() +
                   " timeout 5 xdotool search --sync --onlyvisible --name '^Vesmora$' 2>/dev/null | head -1");
        while (!id.empty() && (id.back() == '\n' || id.back() == '\r')) id.pop_back();
        // If the game process has exited, the wait ends early with an empty id.
        return !id.empty() || (process && !process->running());
    }, std::chrono::milliseconds(20000 * SLOWDOWN));
    return id;
}

namespace {

// How long a tapped key is held: less than the shortest repeat delay of a menu's cursor, its
// choices and its default slider (0.125 s).
const char* const TAP_SECONDS = "0.1";
// A picture that stays the same this long is standing still: longer than a slow frame.
const std::chrono::milliseconds STILL(1000 * SLOWDOWN);
// How long a menu may take to show a key it took; with nothing changed at all after this
// time, the key fell between two frames.
const std::chrono::milliseconds TAKEN_WAIT(10000 * SLOWDOWN);
const int TAPS = 4;

void sleepMs(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

}  // namespace

std::string GameWindow::capture() const {
    int code = 1;
    // import writes the window's raw 8-bit RGBA bytes to stdout. Only a zero exit counts, so a
    // failure gives an empty string.
    std::string pixels = shell("timeout " + std::to_string(10 * SLOWDOWN) + " /usr/bin/import -display " + display_ +
                                   " -window " + id_ + " -depth 8 rgba:- 2>/dev/null",
                               &code);
    return code == 0 ? pixels : std::string();
}

std::string GameWindow::still() const {
    std::string last;
    auto since = std::chrono::steady_clock::now();
    std::string picture;
    waitUntil([&] {
        auto taken = std::chrono::steady_clock::now();
        std::string now = capture();
        // An empty capture also restarts the run, so a failing capture never counts as still.
        // since marks the first capture of the current run of equal pictures.
        if (now.empty() || now != last) {
            last = now;
            since = taken;
        } else if (taken - since >= STILL) {
            picture = now;
            return true;
        }
        sleepMs(100);
        return false;
    }, std::chrono::milliseconds(30000 * SLOWDOWN));
    return picture;
}

::testing::AssertionResult GameWindow::xdotool(const std::string& args) const {
    int code = 1;
    std::string out = shell("DISPLAY=" + display_ + " timeout " + std::to_string(10 * SLOWDOWN) + " xdotool " + args +
                            " 2>&1", &code);
    if (code == 0) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "xdotool " << args << " on " << display_ << " ended with " << code << ": "
                                         << out;
}

::testing::AssertionResult GameWindow::focus() const {
    // Focusing can fail with a passing X error on a loaded machine: try again.
    ::testing::AssertionResult focused = ::testing::AssertionFailure();
    for (int attempt = 0; attempt < 3 && !focused; ++attempt) focused = xdotool("windowfocus --sync " + id_);
    return focused;
}

::testing::AssertionResult GameWindow::press(const std::string& keys) const {
    ::testing::AssertionResult done = focus();
    if (!done) return done;
    // Down, pause and up run in one xdotool call, so the hold lasts TAP_SECONDS however slowly the
    // process starts.
    done = xdotool("keydown " + keys + " sleep " + TAP_SECONDS + " keyup " + keys);
    // After a failure the keys are released anyway, so later input is not seen as held.
    if (!done) xdotool("keyup " + keys);  // never left held
    return done;
}

::testing::AssertionResult GameWindow::holdUntil(const std::string& keys, const std::function<bool()>& done,
                                                 std::chrono::milliseconds timeout) const {
    ::testing::AssertionResult result = focus();
    if (result) result = xdotool("keydown " + keys);
    if (result && !waitUntil(done, timeout))
        result = ::testing::AssertionFailure() << "held " << keys << " for " << timeout.count()
                                               << " ms and it did not do what it should";
    ::testing::AssertionResult up = xdotool("keyup " + keys);
    // keyup is always sent, but its failure is reported only when the hold itself succeeded, so
    // the first failure is the one returned.
    return result && !up ? up : result;
}

::testing::AssertionResult GameWindow::quitWith(const std::string& keys, Process& process) const {
    return holdUntil(keys, [&] { return !process.running(); }, std::chrono::milliseconds(30000 * SLOWDOWN));
}

::testing::AssertionResult GameWindow::tap(const std::string& key, const std::function<bool()>& taken) const {
    // The reference picture is taken once, before the first press, so every tap is compared with
    // that same picture.
    const std::string before = still();
    if (before.empty()) return ::testing::AssertionFailure() << "before " << key << ": the window never stood still";
    for (int n = 0; n < TAPS; ++n) {
        ::testing::AssertionResult pressed = press(key);
        if (!pressed) return pressed;
        bool changed = false;
        bool done = waitUntil([&] {
            if (taken && taken()) return true;
            if (!changed) {
                std::string now = capture();
                changed = !now.empty() && now != before;
            }
            sleepMs(50);
            // With a taken check, success needs that check to hold, and a changed window only
            // stops further captures. Without one, any difference from before counts as success.
            return changed && !taken;
        }, TAKEN_WAIT);
        if (done) return ::testing::AssertionSuccess();
        // A retry follows only when nothing changed at all, the case TAKEN_WAIT's note calls a key
        // lost between frames. Once the window has changed, the key counts as received.
        if (changed)
            return ::testing::AssertionFailure() << "the window changed after " << key
                                                 << ", but what the key should have done did not follow";
    }
    return ::testing::AssertionFailure() << "the window did not change after " << TAPS << " taps of " << key;
}

}  // namespace testsupport
