#pragma once
#include <xmmintrin.h>
#ifdef __SSE4_1__
#include <smmintrin.h>
#endif

// Four single-precision lanes x, y, z, w: x to the right, y downwards, z the height above
// the floor, w usually 0. Every operation except transform changes the vector it is called
// on and returns the new value, so chains read left to right:
//     float d = Vec4(a).sub(b).length().x;
// Values are loaded and stored unaligned; a Vec4 can sit anywhere a float can.
struct Vec4 {
    float x, y, z, w;

    Vec4() : x(0), y(0), z(0), w(0) {}
    Vec4(float x, float y, float z, float w) : x(x), y(y), z(z), w(w) {}
    explicit Vec4(float s) : x(s), y(s), z(s), w(s) {}

    Vec4 add(const Vec4& b);
    Vec4 sub(const Vec4& b);
    Vec4 mul(const Vec4& b);
    // No check for zero lanes: they give an infinity or a NaN in that lane.
    Vec4 div(const Vec4& b);

    // S = (x*x + y*y) + (z*z + w*w), all four lanes; w counts, so keep it 0 for 3D values.
    // Every lane times the approximate 1/sqrt(S) (relative error up to 1.5 * 2^-12);
    // a zero vector gives NaN in every lane.
    Vec4 normalize();
    // Every lane := sqrt(S).
    Vec4 length();
    // Every lane := (x*b.x + y*b.y) + (z*b.z + w*b.w). Defined below, so that callers
    // inline it (one dpps in the SSE4.1 build).
    Vec4 dot(const Vec4& b);
    // Three-component cross product; w := 0 for finite lanes.
    Vec4 cross(const Vec4& b);
    // Lane-wise min with hi, then max with lo: a lane whose lo exceeds its hi ends at lo.
    Vec4 clamp(const Vec4& lo, const Vec4& hi);
    // This vector as a row times m, a 4x4 matrix stored row after row (an OpenGL
    // column-major matrix applied to a column vector). The vector is not changed.
    Vec4 transform(const float* m) const;
};

static_assert(sizeof(Vec4) == 4 * sizeof(float), "Vec4 is four packed floats");

namespace VecLanes {

// (a.x*b.x + a.y*b.y) + (a.z*b.z + a.w*b.w) in every lane.
inline __m128 dot4(__m128 a, __m128 b) {
#ifdef __SSE4_1__
    return _mm_dp_ps(a, b, 0xFF);
#else
    __m128 p = _mm_mul_ps(a, b);
    __m128 pairs = _mm_add_ps(p, _mm_shuffle_ps(p, p, _MM_SHUFFLE(2, 3, 0, 1)));
    return _mm_add_ps(pairs, _mm_shuffle_ps(pairs, pairs, _MM_SHUFFLE(1, 0, 3, 2)));
#endif
}

}  // namespace VecLanes

inline Vec4 Vec4::dot(const Vec4& b) {
    _mm_storeu_ps(&x, VecLanes::dot4(_mm_loadu_ps(&x), _mm_loadu_ps(&b.x)));
    return *this;
}

// Sine and cosine of one angle in radians, from one combined evaluation.
void sinCos(float angle, float* s, float* c);
