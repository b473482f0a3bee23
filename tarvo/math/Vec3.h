// Three-component float vector: positions, directions, scales and Euler angles.
// Plain value; any thread.
#pragma once

#include <cstdint>

#include "math/MathBase.h"

namespace tarvo2d {

class Mat4;
class Quaternion;

class Vec3 {
public:
    float x;
    float y;
    float z;

    constexpr Vec3() : x(0.0f), y(0.0f), z(0.0f) {}
    constexpr Vec3(float xx, float yy, float zz) : x(xx), y(yy), z(zz) {}
    // Reads three floats from `array`.
    explicit Vec3(const float* array) : x(array[0]), y(array[1]), z(array[2]) {}
    // The vector from p1 to p2 (p2 - p1).
    Vec3(const Vec3& p1, const Vec3& p2) : x(p2.x - p1.x), y(p2.y - p1.y), z(p2.z - p1.z) {}

    static const Vec3 kZero;
    static const Vec3 kOne;
    static const Vec3 kUnitX;
    static const Vec3 kUnitY;
    static const Vec3 kUnitZ;

    // 0xRRGGBB to (r, g, b) / 255.
    static Vec3 fromColor(uint32_t color);

    void set(float xx, float yy, float zz) { x = xx; y = yy; z = zz; }
    void set(const Vec3& p1, const Vec3& p2) { x = p2.x - p1.x; y = p2.y - p1.y; z = p2.z - p1.z; }
    void setZero() { x = y = z = 0.0f; }

    bool isZero() const { return x == 0.0f && y == 0.0f && z == 0.0f; }
    bool isOne() const { return x == 1.0f && y == 1.0f && z == 1.0f; }

    void add(const Vec3& v) { x += v.x; y += v.y; z += v.z; }
    void add(float xx, float yy, float zz) { x += xx; y += yy; z += zz; }
    static void add(const Vec3& v1, const Vec3& v2, Vec3* dst);
    void subtract(const Vec3& v) { x -= v.x; y -= v.y; z -= v.z; }
    static void subtract(const Vec3& v1, const Vec3& v2, Vec3* dst);
    void negate() { x = -x; y = -y; z = -z; }
    void scale(float s) { x *= s; y *= s; z *= s; }
    // Component-wise product.
    void multiply(const Vec3& v) { x *= v.x; y *= v.y; z *= v.z; }
    static void multiply(const Vec3& v1, const Vec3& v2, Vec3* dst);

    void clamp(const Vec3& min, const Vec3& max);
    static void clamp(const Vec3& v, const Vec3& min, const Vec3& max, Vec3* dst);

    float dot(const Vec3& v) const { return x * v.x + y * v.y + z * v.z; }
    static float dot(const Vec3& v1, const Vec3& v2) { return v1.x * v2.x + v1.y * v2.y + v1.z * v2.z; }
    // this = this x v.
    void cross(const Vec3& v);
    static void cross(const Vec3& v1, const Vec3& v2, Vec3* dst);

    float length() const;
    float lengthSquared() const { return x * x + y * y + z * z; }
    float distance(const Vec3& v) const;
    float distanceSquared(const Vec3& v) const;

    // Divides by the length unless the squared length is exactly 1 or the
    // length is below kMathTolerance (then the vector stays as it is).
    void normalize();
    Vec3 getNormalized() const;

    // Unsigned angle in radians: atan2(|v1 x v2| + kMathSmall, v1 . v2).
    static float angle(const Vec3& v1, const Vec3& v2);

    // When elapsed > 0: this += (target - this) x elapsed / (elapsed + response).
    void smooth(const Vec3& target, float elapsed, float response);

    // p = m (x, y, z, 1); x, y, z divided by p.w unless it is 0.
    void transformMat4(const Mat4& m);
    // x' = m0 x + m3 y + m6 z, y' = m1 x + m4 y + m7 z, z' = m2 x + m5 y + m8 z.
    void transformMat3(const float* m);
    // Rotates by the unit quaternion q (q v q*).
    void transformQuat(const Quaternion& q);

    Vec3 lerp(const Vec3& target, float alpha) const { return *this * (1.0f - alpha) + target * alpha; }

    Vec3 operator+(const Vec3& v) const { return Vec3(x + v.x, y + v.y, z + v.z); }
    Vec3& operator+=(const Vec3& v) { add(v); return *this; }
    Vec3 operator-(const Vec3& v) const { return Vec3(x - v.x, y - v.y, z - v.z); }
    Vec3& operator-=(const Vec3& v) { subtract(v); return *this; }
    Vec3 operator-() const { return Vec3(-x, -y, -z); }
    Vec3 operator*(float s) const { return Vec3(x * s, y * s, z * s); }
    Vec3& operator*=(float s) { scale(s); return *this; }
    Vec3 operator/(float s) const { return Vec3(x / s, y / s, z / s); }
    bool operator==(const Vec3& v) const { return x == v.x && y == v.y && z == v.z; }
    bool operator!=(const Vec3& v) const { return !(*this == v); }
};

inline Vec3 operator*(float s, const Vec3& v) { return v * s; }

}  // namespace tarvo2d
