// Four-component float vector: homogeneous points and RGBA values.
// Plain value; any thread.
#pragma once

#include <cstdint>

#include "math/MathBase.h"

namespace tarvo2d {

class Vec4 {
public:
    float x;
    float y;
    float z;
    float w;

    constexpr Vec4() : x(0.0f), y(0.0f), z(0.0f), w(0.0f) {}
    constexpr Vec4(float xx, float yy, float zz, float ww) : x(xx), y(yy), z(zz), w(ww) {}
    // Reads four floats from `array`.
    explicit Vec4(const float* array) : x(array[0]), y(array[1]), z(array[2]), w(array[3]) {}
    // The vector from p1 to p2 (p2 - p1).
    Vec4(const Vec4& p1, const Vec4& p2) : x(p2.x - p1.x), y(p2.y - p1.y), z(p2.z - p1.z), w(p2.w - p1.w) {}

    static const Vec4 kZero;
    static const Vec4 kOne;

    // 0xRRGGBBAA to (r, g, b, a) / 255.
    static Vec4 fromColor(uint32_t color);

    void set(float xx, float yy, float zz, float ww) { x = xx; y = yy; z = zz; w = ww; }
    void setZero() { x = y = z = w = 0.0f; }

    bool isZero() const { return x == 0.0f && y == 0.0f && z == 0.0f && w == 0.0f; }
    bool isOne() const { return x == 1.0f && y == 1.0f && z == 1.0f && w == 1.0f; }

    void add(const Vec4& v) { x += v.x; y += v.y; z += v.z; w += v.w; }
    static void add(const Vec4& v1, const Vec4& v2, Vec4* dst);
    void subtract(const Vec4& v) { x -= v.x; y -= v.y; z -= v.z; w -= v.w; }
    static void subtract(const Vec4& v1, const Vec4& v2, Vec4* dst);
    void negate() { x = -x; y = -y; z = -z; w = -w; }
    void scale(float s) { x *= s; y *= s; z *= s; w *= s; }

    void clamp(const Vec4& min, const Vec4& max);
    static void clamp(const Vec4& v, const Vec4& min, const Vec4& max, Vec4* dst);

    float dot(const Vec4& v) const { return x * v.x + y * v.y + z * v.z + w * v.w; }
    static float dot(const Vec4& v1, const Vec4& v2) { return v1.dot(v2); }

    float length() const;
    float lengthSquared() const { return x * x + y * y + z * z + w * w; }
    float distance(const Vec4& v) const;
    float distanceSquared(const Vec4& v) const;

    // Divides by the length unless the squared length is exactly 1 or the
    // length is below kMathTolerance (then the vector stays as it is).
    void normalize();
    Vec4 getNormalized() const;

    // Unsigned angle in radians between two four-component vectors.
    static float angle(const Vec4& v1, const Vec4& v2);

    Vec4 operator+(const Vec4& v) const { return Vec4(x + v.x, y + v.y, z + v.z, w + v.w); }
    Vec4& operator+=(const Vec4& v) { add(v); return *this; }
    Vec4 operator-(const Vec4& v) const { return Vec4(x - v.x, y - v.y, z - v.z, w - v.w); }
    Vec4& operator-=(const Vec4& v) { subtract(v); return *this; }
    Vec4 operator-() const { return Vec4(-x, -y, -z, -w); }
    Vec4 operator*(float s) const { return Vec4(x * s, y * s, z * s, w * s); }
    Vec4& operator*=(float s) { scale(s); return *this; }
    Vec4 operator/(float s) const { return Vec4(x / s, y / s, z / s, w / s); }
    bool operator==(const Vec4& v) const { return x == v.x && y == v.y && z == v.z && w == v.w; }
    bool operator!=(const Vec4& v) const { return !(*this == v); }
};

inline Vec4 operator*(float s, const Vec4& v) { return v * s; }

}  // namespace tarvo2d
