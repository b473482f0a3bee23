// Quaternion (x, y, z, w) for rotations; w is the scalar part. Plain value;
// any thread.
#pragma once

#include "math/MathBase.h"
#include "math/Vec3.h"

namespace tarvo2d {

class Mat4;

class Quaternion {
public:
    float x;
    float y;
    float z;
    float w;

    // The identity rotation (0, 0, 0, 1).
    constexpr Quaternion() : x(0.0f), y(0.0f), z(0.0f), w(1.0f) {}
    constexpr Quaternion(float xx, float yy, float zz, float ww) : x(xx), y(yy), z(zz), w(ww) {}
    // Reads x, y, z, w from `array`.
    explicit Quaternion(const float* array) : x(array[0]), y(array[1]), z(array[2]), w(array[3]) {}
    // The rotation part of `m` (see Mat4::decompose).
    explicit Quaternion(const Mat4& m);
    // Rotation of `angle` radians about `axis`.
    Quaternion(const Vec3& axis, float angle);

    static const Quaternion kIdentity;
    static const Quaternion kZero;
    static const Quaternion& identity() { return kIdentity; }
    static const Quaternion& zero() { return kZero; }

    bool isIdentity() const { return x == 0.0f && y == 0.0f && z == 0.0f && w == 1.0f; }
    bool isZero() const { return x == 0.0f && y == 0.0f && z == 0.0f && w == 0.0f; }

    static void createFromRotationMatrix(const Mat4& m, Quaternion* dst);
    // (normalised axis x sin(angle / 2), cos(angle / 2)).
    static void createFromAxisAngle(const Vec3& axis, float angle, Quaternion* dst);

    void set(float xx, float yy, float zz, float ww) { x = xx; y = yy; z = zz; w = ww; }
    void setIdentity() { x = y = z = 0.0f; w = 1.0f; }

    // (-x, -y, -z, w).
    void conjugate() { x = -x; y = -y; z = -z; }
    Quaternion getConjugated() const { return Quaternion(-x, -y, -z, w); }

    // Conjugate divided by the squared norm n; when n == 1 just the conjugate;
    // when n < kMathEpsilon the quaternion stays as it is and false is returned.
    bool inverse();
    Quaternion getInversed() const;

    // this = this q (Hamilton product).
    void multiply(const Quaternion& q) { multiply(*this, q, this); }
    static void multiply(const Quaternion& q1, const Quaternion& q2, Quaternion* dst);

    // Divides by the length unless the squared length is exactly 1 or the
    // length is below kMathEpsilon.
    void normalize();
    Quaternion getNormalized() const;

    // Writes the normalised rotation axis to *axis; returns the angle in radians.
    float toAxisAngle(Vec3* axis) const;

    // Euler angles in degrees (x: bank, y: heading, z: attitude). With
    // `outerZ` the alternative solution with z beyond +-90 degrees is returned.
    Vec3 toEuler(bool outerZ = false) const;
    static void toEuler(const Quaternion& q, Vec3* dst, bool outerZ = false);

    // t == 0: q1; t == 1: q2; else (1 - t) q1 + t q2 component-wise, not renormalised.
    static void lerp(const Quaternion& q1, const Quaternion& q2, float t, Quaternion* dst);
    // Fast approximate spherical interpolation (no trigonometry), renormalised.
    static void slerp(const Quaternion& q1, const Quaternion& q2, float t, Quaternion* dst);
    // Spherical cubic interpolation built on exact spherical interpolation.
    static void squad(const Quaternion& q1, const Quaternion& q2, const Quaternion& s1,
                      const Quaternion& s2, float t, Quaternion* dst);

    Quaternion operator*(const Quaternion& q) const {
        Quaternion r;
        multiply(*this, q, &r);
        return r;
    }
    Quaternion& operator*=(const Quaternion& q) { multiply(q); return *this; }
    // Rotates `v` by this (unit) quaternion.
    Vec3 operator*(const Vec3& v) const;
    bool operator==(const Quaternion& q) const { return x == q.x && y == q.y && z == q.z && w == q.w; }
    bool operator!=(const Quaternion& q) const { return !(*this == q); }

private:
    // Exact spherical interpolation; q1 when |cos| >= 1 or sin of the angle <= 1e-5.
    static void slerpForSquad(const Quaternion& q1, const Quaternion& q2, float t, Quaternion* dst);
};

}  // namespace tarvo2d
