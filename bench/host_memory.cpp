// The memory of a hosted game: the real program (build/vesmora) in a copy of the game folder,
// on an Xvfb display of its own, driven by key presses (xdotool). Its resident memory
// idle at its first screen (the floor), then hosting a game of 2 local players and 8 bots
// chosen through the menu, once every client plays. Needs port 16700 free.
//
//   bench_host_memory [game folder] [program]
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Returns everything the command wrote to standard output, or an empty string when popen fails; it
// reads until the command closes its output.
std::string run(const std::string& command) {
    std::string out;
    FILE* p = popen(command.c_str(), "r");
    if (!p) return out;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    pclose(p);
    return out;
}

// A missing file yields an empty string, so searches in it find nothing instead of failing.
std::string readAll(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

// Checks `done` before each 20 ms sleep, so a condition that already holds returns true at once;
// false once the seconds have passed.
bool waitFor(const std::function<bool()>& done, int seconds) {
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

// A field of /proc/<pid>/status in kB ("VmRSS", "VmHWM"), or -1.
long statusKb(pid_t pid, const char* field) {
    std::istringstream s(readAll("/proc/" + std::to_string(pid) + "/status"));
    std::string line;
    // A line matches only when the field name is followed directly by ':'; atol skips the spaces
    // and stops at " kB", so "VmRSS:   51234 kB" gives 51234.
    while (std::getline(s, line))
        if (line.compare(0, strlen(field), field) == 0 && line[strlen(field)] == ':') return atol(line.c_str() + strlen(field) + 1);
    return -1;
}

// The largest resident size seen over a few seconds of the program's life.
long residentOver(pid_t pid, double seconds) {
    // Stays -1 if the status can never be read; sampling every 100 ms, 3 seconds gives about 30
    // samples.
    long most = -1;
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(static_cast<int>(seconds * 1000));
    while (std::chrono::steady_clock::now() < end) {
        long kb = statusKb(pid, "VmRSS");
        if (kb > most) most = kb;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return most;
}

size_t count(const std::string& text, const std::string& what) {
    size_t n = 0;
    // Each search restarts one character after the last hit, so overlapping occurrences count too.
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

struct Xvfb {
    pid_t pid = -1;
    std::string display;
    bool start() {
        int fds[2];
        // With -displayfd, Xvfb writes its chosen display number and a newline to the pipe once it
        // is ready.
        if (pipe(fds) != 0) return false;
        pid = fork();
        if (pid == 0) {
            close(fds[0]);
            int devnull = open("/dev/null", O_WRONLY);
            dup2(devnull, 1);
            dup2(devnull, 2);
            std::string fd = std::to_string(fds[1]);
            execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1024x768x24", "-nolisten", "tcp",
                   "-noreset", static_cast<char*>(nullptr));
            _exit(127);
        }
        close(fds[1]);
        std::string number;
        char c;
        while (read(fds[0], &c, 1) == 1 && c != '\n') number += c;
        close(fds[0]);
        display = ":" + number;
        return !number.empty();
    }
    // pid is above 0 only in the parent after a fork; the server is terminated and reaped.
    ~Xvfb() {
        if (pid > 0) {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
        }
    }
};

}  // namespace

int main(int argc, char** argv) {
    char self[4096];
    ssize_t n = readlink("/proc/self/exe", self, sizeof(self) - 1);
    if (n <= 0) return 1;
    self[n] = 0;
    const fs::path here = fs::path(self).parent_path();
    // The defaults sit next to the benchmark's own executable: ../game and ../vesmora.
    const fs::path gameFolder = argc > 1 ? fs::path(argv[1]) : here / ".." / "game";
    const fs::path program = fs::absolute(argc > 2 ? fs::path(argv[2]) : here / ".." / "vesmora");
    if (!fs::exists(gameFolder / "data.ini") || !fs::exists(program)) {
        fprintf(stderr, "bench_host_memory: no game folder at %s or no program at %s\n", gameFolder.c_str(),
                program.c_str());
        return 1;
    }
    // ss lists listening TCP sockets on that port; any line containing ":16700" counts as taken.
    if (run("ss -Hltn 'sport = :16700'").find(":16700") != std::string::npos) {
        fprintf(stderr, "bench_host_memory: port 16700 is taken\n");
        return 1;
    }

    char pattern[] = "/tmp/vesmora-bench-XXXXXX";
    if (!mkdtemp(pattern)) return 1;
    const fs::path dir = pattern;
    // The game appends its log.txt to its working directory, so a fresh copy gives a log holding
    // only this run, which the waits below read.
    for (const char* file : {"data.ini", "vesmora.res", "lang.ini"}) fs::copy_file(gameFolder / file, dir / file);

    Xvfb x;
    if (!x.start()) {
        fprintf(stderr, "bench_host_memory: Xvfb did not start\n");
        return 1;
    }
    pid_t game = fork();
    if (game == 0) {
        // Exit code 126 marks a failed chdir and 127 a failed exec.
        if (chdir(dir.c_str()) != 0) _exit(126);
        setenv("DISPLAY", x.display.c_str(), 1);
        setenv("SDL_VIDEODRIVER", "x11", 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    const std::string xdotool = "DISPLAY=" + x.display + " xdotool ";
    // --sync waits for a visible window titled exactly "Vesmora"; only the first id is kept and
    // its newline is stripped.
    std::string window = run(xdotool + "search --sync --onlyvisible --name '^Vesmora$' 2>/dev/null | head -1");
    while (!window.empty() && (window.back() == '\n')) window.pop_back();
    const std::string log = (dir / "log.txt").string();
    int code = 0;
    // Each key is held for 0.2 s and followed by a 0.15 s pause after focusing the window, so the
    // game's per-frame polling sees both the press and the release.
    auto press = [&](const std::vector<std::string>& keys) {
        for (const std::string& k : keys)
            run(xdotool + "windowfocus --sync " + window + " keydown " + k + " sleep 0.2 keyup " + k + " sleep 0.15");
    };

    // "main: init" is logged by Program::started once start-up is done.
    if (window.empty() || !waitFor([&] { return readAll(log).find("main: init") != std::string::npos; }, 20)) {
        fprintf(stderr, "bench_host_memory: the game did not start\n");
        code = 1;
    } else {
        const long idle = residentOver(game, 3.0);
        // host list: 2 players, 8 bots, start
        press({"Return", "Right", "Down", "Right", "Right", "Right", "Right", "Right", "Right", "Right", "Right",
               "Down", "Return"});
        // Done once GAME_START appears ten times, one for each of the 2 local players and 8 bots.
        bool playing = waitFor([&] { return count(readAll(log), "INFO: Client.parse: GAME_START") >= 10; }, 60);
        if (!playing) {
            fprintf(stderr, "bench_host_memory: the hosted game did not start for all 10 players\n");
            code = 1;
        } else {
            const long hosting = residentOver(game, 5.0);
            printf("resident memory, idle at the network menu:            %8ld kB\n", idle);
            printf("resident memory, hosting 2 local players and 8 bots:  %8ld kB\n", hosting);
            printf("ratio hosting / idle: %.2f (%+ld kB)\n", static_cast<double>(hosting) / idle, hosting - idle);
        }
        press({"Escape", "Escape", "Escape"});
    }
    // After the Escape presses, waits up to 15 s for the program to exit, then kills and reaps it.
    if (!waitFor([&] { return waitpid(game, nullptr, WNOHANG) == game; }, 15)) {
        kill(game, SIGKILL);
        waitpid(game, nullptr, 0);
    }
    std::error_code ec;
    // The error_code overload keeps a failed removal from throwing.
    fs::remove_all(dir, ec);
    return code;
}
