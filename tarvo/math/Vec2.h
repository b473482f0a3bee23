// Two-component float vector: points, directions and segment tests in 2D.
// Plain value; any thread.
#pragma once

#include "math/MathBase.h"

namespace tarvo2d {

class Vec2 {
public:
    float x;
    float y;

    constexpr Vec2() : x(0.0f), y(0.0f) {}
    constexpr Vec2(float xx, float yy) : x(xx), y(yy) {}
    // Reads two floats from `array`.
    explicit Vec2(const float* array) : x(array[0]), y(array[1]) {}
    // The vector from p1 to p2.
    Vec2(const Vec2& p1, const Vec2& p2) : x(p2.x - p1.x), y(p2.y - p1.y) {}

    static const Vec2 kZero;
    static const Vec2 kOne;

    void set(float xx, float yy) { x = xx; y = yy; }
    void setZero() { x = y = 0.0f; }

    bool isZero() const { return x == 0.0f && y == 0.0f; }
    bool isOne() const { return x == 1.0f && y == 1.0f; }

    void add(const Vec2& v) { x += v.x; y += v.y; }
    static void add(const Vec2& v1, const Vec2& v2, Vec2* dst);
    void subtract(const Vec2& v) { x -= v.x; y -= v.y; }
    static void subtract(const Vec2& v1, const Vec2& v2, Vec2* dst);
    void negate() { x = -x; y = -y; }
    void scale(float s) { x *= s; y *= s; }
    void scale(const Vec2& s) { x *= s.x; y *= s.y; }

    // Each component limited to [min, max] of the same component.
    void clamp(const Vec2& min, const Vec2& max);
    static void clamp(const Vec2& v, const Vec2& min, const Vec2& max, Vec2* dst);

    float dot(const Vec2& v) const { return x * v.x + y * v.y; }
    static float dot(const Vec2& v1, const Vec2& v2) { return v1.x * v2.x + v1.y * v2.y; }
    // z of the 3D cross product: x * v.y - y * v.x.
    float cross(const Vec2& v) const { return x * v.y - y * v.x; }

    float length() const;
    float lengthSquared() const { return x * x + y * y; }
    float distance(const Vec2& v) const;
    float distanceSquared(const Vec2& v) const;

    // Divides by the length unless the squared length is exactly 1 or the
    // length is below kMathTolerance (then the vector stays as it is).
    void normalize();
    Vec2 getNormalized() const;

    // Unsigned angle in radians: atan2(|a x b| + kMathSmall, a . b).
    static float angle(const Vec2& v1, const Vec2& v2);
    // Angle of this vector from the x axis.
    float getAngle() const;
    // Signed angle from this vector to `other` (normalised first); 0 when its
    // magnitude is below kMathFloatEpsilon.
    float getAngle(const Vec2& other) const;
    // (cos a, sin a).
    static Vec2 forAngle(float a);

    // Both |differences| below kMathFloatEpsilon.
    bool equals(const Vec2& v) const;
    // a - variance <= b <= a + variance for both components.
    bool fuzzyEquals(const Vec2& v, float variance) const;

    // Rotates this point about `pivot` (about the origin when pivot is zero) by
    // `angle` radians, in place.
    void rotate(const Vec2& pivot, float angle);
    // Complex multiplication: rotates by the angle of `other` and scales by its length.
    Vec2 rotate(const Vec2& other) const { return Vec2(x * other.x - y * other.y, x * other.y + y * other.x); }
    // pivot + (this - pivot) rotated by `angle` radians.
    Vec2 rotateByAngle(const Vec2& pivot, float angle) const;

    Vec2 lerp(const Vec2& other, float alpha) const { return *this * (1.0f - alpha) + other * alpha; }

    // Line A-B against line C-D. False when A == B, C == D or the lines are
    // parallel (denominator 0). Otherwise writes the hit parameter along AB to
    // *s and along CD to *t (each only when given) and returns true.
    static bool isLineIntersect(const Vec2& A, const Vec2& B, const Vec2& C, const Vec2& D,
                                float* s = nullptr, float* t = nullptr);
    // As isLineIntersect with the hit inside both segments (0 <= S, T <= 1).
    static bool isSegmentIntersect(const Vec2& A, const Vec2& B, const Vec2& C, const Vec2& D);
    // Both lines are the same line (neither segment degenerate).
    static bool isLineOverlap(const Vec2& A, const Vec2& B, const Vec2& C, const Vec2& D);
    // Parallel and not the same line (neither segment degenerate).
    static bool isLineParallel(const Vec2& A, const Vec2& B, const Vec2& C, const Vec2& D);
    // Collinear segments whose x ranges and y ranges overlap; the overlap goes
    // to *start and *end when given.
    static bool isSegmentOverlap(const Vec2& A, const Vec2& B, const Vec2& C, const Vec2& D,
                                 Vec2* start = nullptr, Vec2* end = nullptr);
    // A + S (B - A) when the lines intersect, else (0, 0).
    static Vec2 getIntersectPoint(const Vec2& A, const Vec2& B, const Vec2& C, const Vec2& D);

    Vec2 operator+(const Vec2& v) const { return Vec2(x + v.x, y + v.y); }
    Vec2& operator+=(const Vec2& v) { add(v); return *this; }
    Vec2 operator-(const Vec2& v) const { return Vec2(x - v.x, y - v.y); }
    Vec2& operator-=(const Vec2& v) { subtract(v); return *this; }
    Vec2 operator-() const { return Vec2(-x, -y); }
    Vec2 operator*(float s) const { return Vec2(x * s, y * s); }
    Vec2& operator*=(float s) { scale(s); return *this; }
    Vec2 operator/(float s) const { return Vec2(x / s, y / s); }
    // Exact comparisons.
    bool operator==(const Vec2& v) const { return x == v.x && y == v.y; }
    bool operator!=(const Vec2& v) const { return !(*this == v); }
    // Orders by x, then y (for sorted containers).
    bool operator<(const Vec2& v) const { return x == v.x ? y < v.y : x < v.x; }
};

inline Vec2 operator*(float s, const Vec2& v) { return v * s; }

}  // namespace tarvo2d
