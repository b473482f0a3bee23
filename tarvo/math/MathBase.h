// Math types: shared tolerances and scalar helpers.
//
// The engine's geometry and colour value types (Vec2, Vec3, Vec4, Size, Rect,
// Mat4, Quaternion and the colours) are plain records of 32-bit floats or
// bytes with no virtual functions; they need nothing but the C math library.
// Every function here works on values only and may be called from any thread.
#pragma once

#include <cstdint>

namespace tarvo2d {

// Below this length a vector is left as it is when normalised; a matrix whose
// |determinant| is at most this is not inverted; decomposition fails below it.
constexpr float kMathTolerance = 2e-37f;
// Added to cross-product lengths so that angles between parallel vectors are
// well defined.
constexpr float kMathSmall = 1e-37f;
// Quaternion normalisation and inversion, rotation axes, billboards and the
// perspective angle test.
constexpr float kMathEpsilon = 1e-6f;
// The float machine epsilon: Vec2 and Size equality, Vec2 signed angles.
constexpr float kMathFloatEpsilon = 1.1920929e-7f;

constexpr float kMathPi = 3.14159265358979323846f;
constexpr float kMathPiOver2 = 1.57079632679489661923f;
// Degrees to radians as the engine computes it (fovY x this).
constexpr float kMathDegToRad = 0.017453292f;
// Radians to degrees for Euler angles.
constexpr float kMathRadToDeg = 57.29578f;

// from x (1 - alpha) + to x alpha.
inline float lerp(float from, float to, float alpha) {
    return from * (1.0f - alpha) + to * alpha;
}

// Joins `value` into `seed` (32-bit): seed ^= value + 0x9E3779B9 + (seed << 6) + (seed >> 2).
inline void hashCombine(uint32_t& seed, uint32_t value) {
    seed ^= value + 0x9E3779B9u + (seed << 6) + (seed >> 2);
}

// Moves *x toward target: when elapsed > 0, x += (target - x) x elapsed / (elapsed + response).
inline void smooth(float* x, float target, float elapsed, float response) {
    if (elapsed > 0.0f) {
        *x += (target - *x) * elapsed / (elapsed + response);
    }
}

// As smooth() with response = riseTime when target > *x, else fallTime.
inline void smooth(float* x, float target, float elapsed, float riseTime, float fallTime) {
    if (elapsed > 0.0f) {
        float response = target > *x ? riseTime : fallTime;
        *x += (target - *x) * elapsed / (elapsed + response);
    }
}

}  // namespace tarvo2d
