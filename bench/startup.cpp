// Start-up to the first frame: the game program started in a copy of the game folder until
// its first buffer swap, against the floor of a bare SDL window with an OpenGL context opened
// the same way (bench_startup_bare). Both are timed from the fork to the swap, which a
// preloaded library (bench_first_frame) reports before it ends the process. Needs a display
// (run under Xvfb) and the assembled game folder:
//     bench_startup [GAME_FOLDER]        (default: ../game beside this program)
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
typedef std::chrono::steady_clock Time;

const int RUNS = 9;
const int TIMEOUT_MS = 20000;

std::string beside(const char* name) {
    char self[4096];
    ssize_t n = readlink("/proc/self/exe", self, sizeof(self) - 1);
    if (n <= 0) return name;
    self[n] = 0;
    std::string path(self);
    return path.substr(0, path.rfind('/') + 1) + name;
}

// Milliseconds from the fork to the program's first swap, or a negative value when it ended
// or hung without one.
double firstFrameMs(const std::string& program, const std::string& folder) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return -1;
    Time::time_point t0 = Time::now();
    pid_t pid = fork();
    if (pid == 0) {
        // The write end as descriptor 3, the only one the program inherits besides stdio.
        if (fds[1] == 3)
            fcntl(3, F_SETFD, 0);
        else
            dup2(fds[1], 3);
        setenv("VESMORA_FIRST_FRAME_FD", "3", 1);
        setenv("LD_PRELOAD", VESMORA_FIRST_FRAME_LIB, 1);
        int null = open("/dev/null", O_WRONLY);  // the figures only
        dup2(null, 1);
        dup2(null, 2);
        if (chdir(folder.c_str()) != 0) _exit(127);
        execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    close(fds[1]);
    double ms = -1;
    if (pid > 0) {
        pollfd p = {fds[0], POLLIN, 0};
        char byte;
        if (poll(&p, 1, TIMEOUT_MS) == 1 && read(fds[0], &byte, 1) == 1)
            ms = std::chrono::duration<double, std::milli>(Time::now() - t0).count();
        else
            kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
    close(fds[0]);
    return ms;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    const std::string source = argc > 1 ? argv[1] : beside("../game");
    const char* files[] = {"data.ini", "lang.ini", "vesmora.res"};
    for (const char* f : files)
        if (!fs::exists(fs::path(source) / f)) {
            fprintf(stderr, "bench_startup: no game folder at %s\n", source.c_str());
            return 1;
        }
    // The game writes its log and settings where it starts: a folder of its own.
    char pattern[] = "/tmp/vesmora-startup-XXXXXX";
    if (!mkdtemp(pattern)) return 1;
    const std::string folder = pattern;
    for (const char* f : files)
        fs::create_symlink(fs::absolute(fs::path(source) / f), fs::path(folder) / f);

    std::vector<double> game, bare;
    bool failed = false;
    for (int i = 0; i < RUNS && !failed; ++i) {
        double b = firstFrameMs(VESMORA_BARE_EXE, folder);
        double g = firstFrameMs(VESMORA_EXE, folder);
        failed = b < 0 || g < 0;
        bare.push_back(b);
        game.push_back(g);
    }
    std::error_code ignored;
    fs::remove_all(folder, ignored);
    if (failed) {
        fprintf(stderr, "bench_startup: no first frame (%s); run it under Xvfb\n",
                bare.back() < 0 ? "bare window" : "game");
        return 1;
    }
    double g = median(game), b = median(bare);
    printf("start-up to the first frame, game: %.1f ms (median of %d)\n", g, RUNS);
    printf("floor, bare SDL window with an OpenGL context: %.1f ms; ratio %.2f\n", b, g / b);
    return 0;
}
