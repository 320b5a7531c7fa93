// Vec4::dot per call, in the build this program links: the plain game library
// (bench_vec_dot) or the SSE4.1 one (bench_vec_dot_sse41, the dpps instruction). Run both
// to compare them; each prints its figure next to the floor of an inlined scalar dot
// product over the same data.
#include <chrono>
#include <cstdio>
#include <vector>

#include "core/Vec4.h"

namespace {

const int COUNT = 1024;
const int PASSES = 50000;  // 51.2 million calls per round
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
    printf("Vec4::dot, %s: %.2f ns per call\n", build, dot);
    printf("floor, inlined scalar dot product:  %.2f ns per vector\n", scalar);
    return 0;
}
