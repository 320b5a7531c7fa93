// Built twice: against the plain game library and against the SSE4.1 one.
#include "core/Vec4.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>

namespace {

// One in-place operation: op changes the vector it is given and returns a result, and both must
// equal expected.
struct Case {
    const char* name;
    Vec4 start;
    std::function<Vec4(Vec4&)> op;
    Vec4 expected;  // both the returned value and the vector afterwards
};

// Compares lane by lane with ==; a lane expected to be NaN only needs a NaN, since NaN never
// equals itself, and +0 and -0 pass as equal.
void expectBits(const Vec4& got, const Vec4& want, const char* name) {
    const float g[4] = {got.x, got.y, got.z, got.w};
    const float w[4] = {want.x, want.y, want.z, want.w};
    for (int i = 0; i < 4; ++i) {
        if (std::isnan(w[i]))
            EXPECT_TRUE(std::isnan(g[i])) << name << " lane " << i;
        else
            EXPECT_EQ(g[i], w[i]) << name << " lane " << i;
    }
}

const float INF = INFINITY;
const float NaN = NAN;

}  // namespace

TEST(Vec4, OperationsChangeTheVectorAndReturnIt) {
    // Worked values: dot is 1*5+2*6+3*7+4*8 = 70 in every lane; the general cross is (2*6-3*5,
    // 3*4-1*6, 1*5-2*4) = (-3, 6, -3) with w set to 0 whatever the w inputs are; div gives -2/0 =
    // -INF and 0/0 = NaN; with lo above hi every lane comes out as lo; normalizing zero divides 0
    // by 0 in each lane.
    const Case cases[] = {
        {"add", {1, 2, 3, 0}, [](Vec4& v) { return v.add({1, 1, 1, 1}); }, {2, 3, 4, 1}},
        {"sub", {1, 2, 3, 4}, [](Vec4& v) { return v.sub({4, 3, 2, 1}); }, {-3, -1, 1, 3}},
        {"mul", {1, 2, 3, 4}, [](Vec4& v) { return v.mul({2, 0.5f, -1, 0}); }, {2, 1, -3, 0}},
        {"div", {1, -2, 0, 6}, [](Vec4& v) { return v.div({2, 0, 0, 3}); }, {0.5f, -INF, NaN, 2}},
        {"length", {3, 4, 0, 0}, [](Vec4& v) { return v.length(); }, Vec4(5)},
        {"length counts w", {0, 0, 3, 4}, [](Vec4& v) { return v.length(); }, Vec4(5)},
        {"length of zero", {0, 0, 0, 0}, [](Vec4& v) { return v.length(); }, Vec4(0)},
        {"dot", {1, 2, 3, 4}, [](Vec4& v) { return v.dot({5, 6, 7, 8}); }, Vec4(70)},
        {"cross x y", {1, 0, 0, 0}, [](Vec4& v) { return v.cross({0, 1, 0, 0}); }, {0, 0, 1, 0}},
        {"cross y x", {0, 1, 0, 0}, [](Vec4& v) { return v.cross({1, 0, 0, 0}); }, {0, 0, -1, 0}},
        {"cross general", {1, 2, 3, 9}, [](Vec4& v) { return v.cross({4, 5, 6, 7}); }, {-3, 6, -3, 0}},
        {"clamp", {5, -5, 0.5f, 2}, [](Vec4& v) { return v.clamp(Vec4(0), Vec4(1)); }, {1, 0, 0.5f, 1}},
        {"clamp lo above hi", {0, 9, -9, 0}, [](Vec4& v) { return v.clamp(Vec4(2), Vec4(1)); }, Vec4(2)},
        {"normalize zero", {0, 0, 0, 0}, [](Vec4& v) { return v.normalize(); }, Vec4(NaN)},
    };
    // Each case starts from its own copy of start.
    for (const Case& c : cases) {
        Vec4 v = c.start;
        Vec4 r = c.op(v);
        expectBits(r, c.expected, c.name);
        expectBits(v, c.expected, c.name);
    }
}

TEST(Vec4, Construction) {
    expectBits(Vec4(), {0, 0, 0, 0}, "default");
    expectBits(Vec4(2.5f), {2.5f, 2.5f, 2.5f, 2.5f}, "broadcast");
    // a is changed after the assignment to check that b holds its own copy.
    Vec4 a(1, 2, 3, 4), b;
    b = a;
    a.add(Vec4(1));
    expectBits(b, {1, 2, 3, 4}, "copy is independent");
}

TEST(Vec4, NormalizeIsWithinTheApproximationError) {
    // Relative tolerance of 1.5/4096 of each exact lane; a lane that is exactly 0, like y of {3,
    // 0, 4, 0}, gets tolerance 0 and must come out exactly 0.
    const float tol = 1.5f / 4096;
    const Vec4 inputs[] = {{3, 0, 4, 0}, {1, 1, 1, 1}, {-7, 0.25f, 100, 0}, {1e-3f, 2e-3f, 0, 0}};
    for (const Vec4& in : inputs) {
        // Exact length in double: {3, 0, 4, 0} gives 5, so its exact lanes are 0.6, 0, 0.8 and 0.
        double len = std::sqrt(double(in.x) * in.x + double(in.y) * in.y + double(in.z) * in.z +
                               double(in.w) * in.w);
        Vec4 v = in;
        Vec4 r = v.normalize();
        const float got[4] = {r.x, r.y, r.z, r.w};
        const float src[4] = {in.x, in.y, in.z, in.w};
        for (int i = 0; i < 4; ++i) {
            double exact = src[i] / len;
            EXPECT_NEAR(got[i], exact, std::fabs(exact) * tol) << i;
        }
        // normalize also leaves its result in v.
        expectBits(v, r, "in place");
    }
}

// Both builds must give exactly the value of the scalar grouping
// (x*bx + y*by) + (z*bz + w*bw), so they agree with each other bit for bit.
TEST(Vec4, DotAndLengthMatchTheScalarGroupingExactly) {
    // A fixed seed gives the same 20000 pairs on every run and in both builds.
    srand(12345);
    // Each value is multiplied by a random power of two from 1 to 2^19, so lanes of very different
    // size meet in one sum, where the grouping changes the rounding.
    auto rnd = [] { return (rand() / 16384.0f - 1.0f) * float(1 << (rand() % 20)); };
    for (int n = 0; n < 20000; ++n) {
        Vec4 a(rnd(), rnd(), rnd(), rnd()), b(rnd(), rnd(), rnd(), rnd());
        // volatile makes each product and partial sum be stored as a float, so the compiler can
        // neither fuse, reorder nor keep them wider, and want is exactly the grouped float sum.
        volatile float p0 = a.x * b.x, p1 = a.y * b.y, p2 = a.z * b.z, p3 = a.w * b.w;
        volatile float s01 = p0 + p1, s23 = p2 + p3;
        float want = s01 + s23;
        Vec4 d = a;
        d.dot(b);
        ASSERT_EQ(d.x, want) << n;
        // dot puts its result in all four lanes.
        ASSERT_TRUE(d.x == d.y && d.y == d.z && d.z == d.w) << n;

        volatile float q0 = a.x * a.x, q1 = a.y * a.y, q2 = a.z * a.z, q3 = a.w * a.w;
        volatile float t01 = q0 + q1, t23 = q2 + q3;
        Vec4 l = a;
        l.length();
        // length is the float square root of the same grouping of squares.
        ASSERT_EQ(l.x, std::sqrt(float(t01 + t23))) << n;
    }
}

TEST(Vec4, TransformReturnsANewVector) {
    // The 16 floats act as four rows, and the result is x times row 0 plus y times row 1 and so
    // on: translate gives (1+4*10, 2+4*20, 3+4*30, 4) = (41, 82, 123, 4), and mixed gives x =
    // 1+2*5+3*9+4*13 = 90.
    const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    const float translate[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 10, 20, 30, 1};
    const float mixed[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    Vec4 v(1, 2, 3, 4);
    expectBits(v.transform(identity), {1, 2, 3, 4}, "identity");
    expectBits(v.transform(translate), {41, 82, 123, 4}, "translate");
    expectBits(v.transform(mixed), {90, 100, 110, 120}, "rows");
    expectBits(v, {1, 2, 3, 4}, "unchanged");
}

TEST(Vec4, SinCos) {
    float s = -1, c = -1;
    sinCos(0, &s, &c);
    EXPECT_EQ(s, 0.0f);
    EXPECT_EQ(c, 1.0f);
    // The float nearest pi/2 lies just above it, so sin rounds to exactly 1 and cos is a small
    // negative, about -4.37e-8, checked to within 1e-10.
    sinCos(1.5707964f, &s, &c);
    EXPECT_EQ(s, 1.0f);
    EXPECT_NEAR(c, -4.37e-8, 0.01e-8);
    sinCos(-2.5f, &s, &c);
    // EXPECT_FLOAT_EQ allows four units in the last place against the standard library.
    EXPECT_FLOAT_EQ(s, std::sin(-2.5f));
    EXPECT_FLOAT_EQ(c, std::cos(-2.5f));
}

// The SSE4.1 library's dot product is the dpps instruction; the plain library has none.
TEST(Vec4, DotInstructionMatchesTheBuild) {
#ifdef __SSE4_1__
    const bool sse41 = true;
#else
    const bool sse41 = false;
#endif
    // The build's own flag must agree with what the compiler targets.
    EXPECT_EQ(sse41, VESMORA_VEC_SSE41 != 0);
    // Disassembles the library the test was linked against, as named by the build.
    std::string cmd = std::string("objdump -d --no-show-raw-insn '") + VESMORA_VEC_LIBRARY + "'";
    FILE* p = popen(cmd.c_str(), "r");
    ASSERT_NE(p, nullptr);
    char line[4096];
    bool inVec4 = false, sawVec4 = false;
    int dppsVec4 = 0, dppsAll = 0;
    while (fgets(line, sizeof line, p)) {
        // Each object in the archive begins with a line holding "file format", so inVec4 tells
        // whether the lines that follow belong to Vec4.cpp.o.
        if (strstr(line, "file format")) {
            inVec4 = strstr(line, "Vec4.cpp.o") != nullptr;
            sawVec4 = sawVec4 || inVec4;
        }
        // The tab before the mnemonic matches only the instruction column.
        if (strstr(line, "\tdpps ")) {
            ++dppsAll;
            if (inVec4) ++dppsVec4;
        }
    }
    // A nonzero close status means objdump failed, and without a Vec4.cpp.o in the library the
    // counts below would say nothing about Vec4.
    ASSERT_EQ(pclose(p), 0) << cmd;
    ASSERT_TRUE(sawVec4);
    // The SSE4.1 build needs at least one dpps in Vec4's own code; the plain build must have none
    // anywhere in the library.
    if (sse41)
        EXPECT_GE(dppsVec4, 1);
    else
        EXPECT_EQ(dppsAll, 0);
}
