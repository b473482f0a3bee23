// spine::MathUtil: float math of the runtime (computed in double, returned as float).
// Thread: any; random draws from the C library's generator.
#pragma once

#include <cmath>

#include "editor-support/spine/SpineObject.h"

namespace spine {

class MathUtil : public SpineObject {
public:
    static constexpr float Pi = 3.1415927f;
    static constexpr float Pi_2 = 6.2831855f;
    static constexpr float HalfPi = 1.5707964f;
    static constexpr float Deg_Rad = 0.017453292f;
    static constexpr float Rad_Deg = 57.295776f;

    static float abs(float v) { return v < 0 ? -v : v; }
    static float sign(float v) { return v > 0 ? 1.0f : (v < 0 ? -1.0f : 0.0f); }
    static float clamp(float value, float min, float max) {
        if (value < min) return min;
        if (max < value) return max;
        return value;
    }
    /// The exact remainder, as std::fmod. A dividend smaller than the divisor is its own remainder
    /// (also for an infinite divisor). Inline for quotients below 2^24: there the double quotient
    /// truncates to the true one (it is at least 2^-24 from the next whole number, its rounding error
    /// at most 2^-29), n * b is exact in double and so is a - n * b, a float; zero keeps a's sign.
    static float fmod(float a, float b) {
        if (abs(a) < abs(b)) return a;  // false for a NaN on either side
        const double q = (double)a / (double)b;
        if (q > -16777216.0 && q < 16777216.0 && b - b == 0) {  // also refuses NaN, infinite b, b = 0
            const float r = (float)((double)a - (double)(long long)q * (double)b);
            return r == 0 ? std::copysign(0.0f, a) : r;
        }
        return std::fmod(a, b);
    }
    static float atan2(float y, float x);
    static float acos(float v);
    // Inline, so a sine and cosine of one angle become one sincos call (same values).
    static float sin(float v) { return (float)std::sin((double)v); }
    static float cos(float v) { return (float)std::cos((double)v); }
    static float sqrt(float v);
    static float pow(float a, float b);
    static float sinDeg(float degrees) { return (float)std::sin((double)(degrees * Deg_Rad)); }
    static float cosDeg(float degrees) { return (float)std::cos((double)(degrees * Deg_Rad)); }
    /// rand() / RAND_MAX as a float in 0..1.
    static float random();
    static float randomTriangular(float min, float max);
    static float randomTriangular(float min, float max, float mode);
    static bool isNan(float v);
    /// Brings degrees into -180..180: r - (16384 - trunc(16384.499999999996 - r / 360)) * 360.
    /// Inline in float for every real angle: there the turn count is floor(r / 360 + 0.5), found
    /// exactly from the float quotient, and the result is the same float as the formula's.
    /// The floor is a truncation of q + 8192.5 in double, which is exact (q has at most 24
    /// significant bits, none below 2^-39 once |q| >= 2^-16; a smaller q lies far from any
    /// whole number), so no rounding mode or compare-and-adjust step enters.
    /// An angle already in [-180, 180) has no whole turn to remove and is returned as it is.
    static float wrapDegrees(float r) {
        if (r >= -180.0f && r < 180.0f) return r;
        const float q = r / 360;
        if (!(q > -8192.0f && q < 8192.0f)) return wrapDegreesFar(r);  // also NaN
        const int turns = (int)((double)q + 8192.5) - 8192;
        return r - (float)(turns * 360);
    }
    template <typename T>
    static T min(T a, T b) { return a < b ? a : b; }
    template <typename T>
    static T max(T a, T b) { return a > b ? a : b; }

private:
    /// wrapDegrees() for quotients beyond the inline range (and NaN), by the formula itself.
    static float wrapDegreesFar(float r);
};

}  // namespace spine
