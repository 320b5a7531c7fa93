// Vec4::dot, inlined into the caller as the game's code inlines it, in the build this program
// is compiled for: plain SSE shuffles (bench_vec_dot) or the SSE4.1 dpps instruction
// (bench_vec_dot_sse41), each against the floor of a scalar dot product over the same data.
// bench_vec_dot runs bench_vec_dot_sse41 beside it afterwards, so one run shows both builds.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/Vec4.h"

namespace {

const int COUNT = 1024;
const int PASSES = 50000;  // 51.2 million dot products per round
const int ROUNDS = 5;

template <class F>
double bestNsPerCall(F body) {
    double best = 1e30;
    for (int r = 0; r < ROUNDS; ++r) {
        auto t0 = std::chrono::steady_clock::now();
        body();
        std::chrono::duration<double, std::nano> t = std::chrono::steady_clock::now() - t0;
        double ns = t.count() / (double(COUNT) * PASSES);
        if (ns < best) best = ns;
    }
    return best;
}

}  // namespace

int main() {
    std::vector<Vec4> a(COUNT), b(COUNT);
    for (int i = 0; i < COUNT; ++i) {
        a[i] = Vec4(i * 0.5f, 1 - i * 0.25f, 3.0f, 0);
        b[i] = Vec4(0.125f, i * 0.75f, -2.0f, 1);
    }
    volatile float sink = 0;

    double dot = bestNsPerCall([&] {
        float acc = 0;
        for (int p = 0; p < PASSES; ++p)
            for (int i = 0; i < COUNT; ++i) {
                Vec4 v = a[i];
                acc += v.dot(b[i]).x;
            }
        sink = acc;
    });
    double scalar = bestNsPerCall([&] {
        float acc = 0;
        for (int p = 0; p < PASSES; ++p)
            for (int i = 0; i < COUNT; ++i) {
                const Vec4 &v = a[i], &w = b[i];
                acc += (v.x * w.x + v.y * w.y) + (v.z * w.z + v.w * w.w);
            }
        sink = acc;
    });
    (void)sink;

#ifdef __SSE4_1__
    const char* build = "SSE4.1 build (dpps)";
#else
    const char* build = "plain build (SSE shuffles)";
#endif
    printf("Vec4::dot, %s: %.2f ns a dot product; floor, scalar: %.2f ns; ratio %.2f\n", build,
           dot, scalar, dot / scalar);
    fflush(stdout);

#ifndef __SSE4_1__
    // The SSE4.1 build of the same program, when it lies beside this one and the CPU has it.
    char self[4096];
    ssize_t n = readlink("/proc/self/exe", self, sizeof(self) - 1);
    if (n > 0 && __builtin_cpu_supports("sse4.1")) {
        self[n] = 0;
        std::string sibling = std::string(self) + "_sse41";
        if (access(sibling.c_str(), X_OK) == 0)
            return system(("'" + sibling + "'").c_str()) == 0 ? 0 : 1;
    }
#endif
    return 0;
}
