/*
 * Each Vec4 operation loads its operands unaligned into SSE registers, computes all four lanes at
 * once and stores the result back into the called-on vector, returning a copy.
 */
#include "core/Vec4.h"

#include <cmath>

namespace {

using VecLanes::dot4;

inline __m128 load(const Vec4& v) { return _mm_loadu_ps(&v.x); }

inline Vec4 store(Vec4& v, __m128 r) {
    _mm_storeu_ps(&v.x, r);
    return v;
}

}  // namespace

Vec4 Vec4::add(const Vec4& b) { return store(*this, _mm_add_ps(load(*this), load(b))); }
Vec4 Vec4::sub(const Vec4& b) { return store(*this, _mm_sub_ps(load(*this), load(b))); }
Vec4 Vec4::mul(const Vec4& b) { return store(*this, _mm_mul_ps(load(*this), load(b))); }
Vec4 Vec4::div(const Vec4& b) { return store(*this, _mm_div_ps(load(*this), load(b))); }

Vec4 Vec4::normalize() {
    __m128 v = load(*this);
    return store(*this, _mm_mul_ps(v, _mm_rsqrt_ps(dot4(v, v))));
}

Vec4 Vec4::length() {
    __m128 v = load(*this);
    return store(*this, _mm_sqrt_ps(dot4(v, v)));
}

Vec4 Vec4::cross(const Vec4& b) {
    __m128 a = load(*this), c = load(b);
    // The shuffles give (y, z, x, w) and (z, x, y, w); a.yzx*c.zxy - a.zxy*c.yzx is the cross
    // product, e.g. (1,0,0) x (0,1,0) has z = 1*1 - 0*0 = 1, and w = a.w*c.w - a.w*c.w.
    __m128 aYzx = _mm_shuffle_ps(a, a, _MM_SHUFFLE(3, 0, 2, 1));
    __m128 aZxy = _mm_shuffle_ps(a, a, _MM_SHUFFLE(3, 1, 0, 2));
    __m128 cYzx = _mm_shuffle_ps(c, c, _MM_SHUFFLE(3, 0, 2, 1));
    __m128 cZxy = _mm_shuffle_ps(c, c, _MM_SHUFFLE(3, 1, 0, 2));
    return store(*this, _mm_sub_ps(_mm_mul_ps(aYzx, cZxy), _mm_mul_ps(aZxy, cYzx)));
}

Vec4 Vec4::clamp(const Vec4& lo, const Vec4& hi) {
    return store(*this, _mm_max_ps(_mm_min_ps(load(*this), load(hi)), load(lo)));
}

Vec4 Vec4::transform(const float* m) const {
    __m128 r = _mm_setzero_ps();
    // Each coordinate scales one matrix row and the four rows are summed.
    r = _mm_add_ps(r, _mm_mul_ps(_mm_set1_ps(x), _mm_loadu_ps(m)));
    r = _mm_add_ps(r, _mm_mul_ps(_mm_set1_ps(y), _mm_loadu_ps(m + 4)));
    r = _mm_add_ps(r, _mm_mul_ps(_mm_set1_ps(z), _mm_loadu_ps(m + 8)));
    r = _mm_add_ps(r, _mm_mul_ps(_mm_set1_ps(w), _mm_loadu_ps(m + 12)));
    Vec4 out;
    _mm_storeu_ps(&out.x, r);
    return out;
}

// sincosf is the GNU libm extension.
void sinCos(float angle, float* s, float* c) { ::sincosf(angle, s, c); }
