/*
 * Quaternion arithmetic for rotations: building from axis-angle or a matrix, inversion, the
 * Hamilton product, normalisation, conversion back to axis-angle and Euler degrees, and three
 * interpolations. Constructors forward to the static create functions. The member forms
 * getInversed and getNormalized copy the value and run the in-place version. squad is layered on
 * the private exact slerpForSquad, while slerp is a separate polynomial approximation.
 */
#include "math/Quaternion.h"

#include <cmath>

#include "math/Mat4.h"

namespace tarvo2d {

const Quaternion Quaternion::kIdentity(0.0f, 0.0f, 0.0f, 1.0f);
const Quaternion Quaternion::kZero(0.0f, 0.0f, 0.0f, 0.0f);

Quaternion::Quaternion(const Mat4& m) {
    createFromRotationMatrix(m, this);
}

Quaternion::Quaternion(const Vec3& axis, float angle) {
    createFromAxisAngle(axis, angle, this);
}

void Quaternion::createFromRotationMatrix(const Mat4& m, Quaternion* dst) {
    // Only the rotation output of Mat4::decompose is requested; scale and translation are passed
    // as null.
    m.decompose(nullptr, dst, nullptr);
}

// The axis is normalised first, so its length never scales the result: axis (0, 0, 2) with angle
// pi gives about (0, 0, 1, 0).
void Quaternion::createFromAxisAngle(const Vec3& axis, float angle, Quaternion* dst) {
    float halfAngle = angle * 0.5f;
    float sinHalf = std::sin(halfAngle);
    Vec3 normal(axis);
    normal.normalize();
    dst->x = normal.x * sinHalf;
    dst->y = normal.y * sinHalf;
    dst->z = normal.z * sinHalf;
    dst->w = std::cos(halfAngle);
}

bool Quaternion::inverse() {
    float n = x * x + y * y + z * z + w * w;
    // A squared norm of exactly 1 takes the cheap path, since the inverse of a unit quaternion is
    // its conjugate.
    if (n == 1.0f) {
        conjugate();
        return true;
    }
    if (n < kMathEpsilon) {
        return false;
    }
    // Conjugate over the squared norm: (0, 0, 0, 2) has n = 4 and becomes (0, 0, 0, 0.5).
    x = -x / n;
    y = -y / n;
    z = -z / n;
    w = w / n;
    return true;
}

Quaternion Quaternion::getInversed() const {
    Quaternion q(*this);
    q.inverse();
    return q;
}

void Quaternion::multiply(const Quaternion& q1, const Quaternion& q2, Quaternion* dst) {
    // Results go to temporaries first so that dst may be q1 or q2, as the one-argument multiply
    // relies on.
    float rx = q2.w * q1.x + q2.x * q1.w + q1.y * q2.z - q1.z * q2.y;
    float ry = q1.w * q2.y - q2.z * q1.x + q2.w * q1.y + q1.z * q2.x;
    float rz = q1.w * q2.z + q2.y * q1.x - q2.x * q1.y + q2.w * q1.z;
    float rw = q2.w * q1.w - q2.x * q1.x - q1.y * q2.y - q1.z * q2.z;
    dst->x = rx;
    dst->y = ry;
    dst->z = rz;
    dst->w = rw;
}

void Quaternion::normalize() {
    float n = x * x + y * y + z * z + w * w;
    if (n == 1.0f) {
        return;
    }
    n = std::sqrt(n);
    if (n < kMathEpsilon) {
        return;
    }
    x /= n;
    y /= n;
    z /= n;
    w /= n;
}

Quaternion Quaternion::getNormalized() const {
    Quaternion q(*this);
    q.normalize();
    return q;
}

float Quaternion::toAxisAngle(Vec3* axis) const {
    // Works on a normalised copy, and w = cos(theta / 2) gives theta back; for example w = 0
    // yields pi.
    Quaternion q(*this);
    q.normalize();
    axis->x = q.x;
    axis->y = q.y;
    axis->z = q.z;
    axis->normalize();
    return 2.0f * std::acos(q.w);
}

Vec3 Quaternion::toEuler(bool outerZ) const {
    Vec3 v;
    toEuler(*this, &v, outerZ);
    return v;
}

namespace {

float signOf(float v) {
    return v > 0.0f ? 1.0f : (v < 0.0f ? -1.0f : 0.0f);
}

}  // namespace

void Quaternion::toEuler(const Quaternion& q, Vec3* dst, bool outerZ) {
    const float x = q.x;
    const float y = q.y;
    const float z = q.z;
    const float w = q.w;
    float bank = 0.0f;
    float heading = 0.0f;
    float attitude = 0.0f;
    // test is half the sine of the attitude. Beyond +-0.499999 the rotation sits at a pole where
    // bank and heading merge, so bank is set to 0 and the whole turn goes into heading.
    float test = x * y + z * w;
    if (test > 0.499999f) {
        bank = 0.0f;
        heading = 2.0f * std::atan2(x, w) * kMathRadToDeg;
        attitude = 90.0f;
    } else if (test < -0.499999f) {
        bank = 0.0f;
        heading = -2.0f * std::atan2(x, w) * kMathRadToDeg;
        attitude = -90.0f;
    } else {
        float sqx = x * x;
        float sqy = y * y;
        float sqz = z * z;
        bank = std::atan2(2.0f * x * w - 2.0f * y * z, 1.0f - 2.0f * sqx - 2.0f * sqz) * kMathRadToDeg;
        heading = std::atan2(2.0f * y * w - 2.0f * x * z, 1.0f - 2.0f * sqy - 2.0f * sqz) * kMathRadToDeg;
        attitude = std::asin(2.0f * test) * kMathRadToDeg;
        // The mirrored solution: identity gives (0, 0, 0) normally and (-180, -180, 180) here; the
        // 1e-6 bias makes an exact zero count as positive.
        if (outerZ) {
            bank = -180.0f * signOf(bank + 1e-6f) + bank;
            heading = -180.0f * signOf(heading + 1e-6f) + heading;
            attitude = 180.0f * signOf(attitude + 1e-6f) - attitude;
        }
    }
    dst->x = bank;
    dst->y = heading;
    dst->z = attitude;
}

void Quaternion::lerp(const Quaternion& q1, const Quaternion& q2, float t, Quaternion* dst) {
    if (t == 0.0f) {
        *dst = q1;
        return;
    }
    if (t == 1.0f) {
        *dst = q2;
        return;
    }
    float t1 = 1.0f - t;
    dst->x = t1 * q1.x + t * q2.x;
    dst->y = t1 * q1.y + t * q2.y;
    dst->z = t1 * q1.z + t * q2.z;
    dst->w = t1 * q1.w + t * q2.w;
}

void Quaternion::slerp(const Quaternion& q1, const Quaternion& q2, float t, Quaternion* dst) {
    if (t == 0.0f) {
        *dst = q1;
        return;
    }
    if (t == 1.0f) {
        *dst = q2;
        return;
    }
    if (q1 == q2) {
        *dst = q1;
        return;
    }

    // Polynomial interpolation with no division, trigonometry or square root.
    // The angle is folded to the shorter arc and the interval bisected at
    // t = 0.5, so both series below are evaluated on [0, 1].
    float cosTheta = q1.w * q2.w + q1.x * q2.x + q1.y * q2.y + q1.z * q2.z;
    // alpha negates q1's weight when the dot product is negative, taking the shorter arc.
    float alpha = cosTheta >= 0.0f ? 1.0f : -1.0f;
    float halfY = 1.0f + alpha * cosTheta;

    // Splits t at 0.5. For t < 0.5 this leaves f1 = 2t, f2a = 1 - 2t, f2b = 0; for t >= 0.5 it
    // leaves f1 = 2 - 2t, f2a = 0, f2b = 2t - 1. At t = 0.25: f1 = 0.5, f2a = 0.5.
    float f2b = t - 0.5f;
    float u = f2b >= 0.0f ? f2b : -f2b;
    float f2a = u - f2b;
    f2b += u;
    u += u;
    float f1 = 1.0f - u;

    // One Newton step for 1 / (2 cos(theta / 2)), then 1 - cos(theta / 2).
    float halfSecHalfTheta = 1.09f - (0.476537f - 0.0903321f * halfY) * halfY;
    halfSecHalfTheta *= 1.5f - halfY * halfSecHalfTheta * halfSecHalfTheta;
    float versHalfTheta = 1.0f - halfY * halfSecHalfTheta;

    float sqNotU = f1 * f1;
    float ratio2 = 4.409171e-5f * versHalfTheta;
    float ratio1 = -0.0015873016f + (sqNotU - 16.0f) * ratio2;
    ratio1 = 0.033333335f + ratio1 * (sqNotU - 9.0f) * versHalfTheta;
    ratio1 = -0.33333334f + ratio1 * (sqNotU - 4.0f) * versHalfTheta;
    ratio1 = 1.0f + ratio1 * (sqNotU - 1.0f) * versHalfTheta;

    float sqU = u * u;
    ratio2 = -0.0015873016f + (sqU - 16.0f) * ratio2;
    ratio2 = 0.033333335f + ratio2 * (sqU - 9.0f) * versHalfTheta;
    ratio2 = -0.33333334f + ratio2 * (sqU - 4.0f) * versHalfTheta;
    ratio2 = 1.0f + ratio2 * (sqU - 1.0f) * versHalfTheta;

    // f1 weights both ends through the half-angle term, f2a weights only q1 and f2b only q2, so
    // alpha and beta become the final weights of q1 and q2.
    f1 *= ratio1 * halfSecHalfTheta;
    f2a *= ratio2;
    f2b *= ratio2;
    alpha *= f1 + f2a;
    float beta = f1 + f2b;

    float rw = alpha * q1.w + beta * q2.w;
    float rx = alpha * q1.x + beta * q2.x;
    float ry = alpha * q1.y + beta * q2.y;
    float rz = alpha * q1.z + beta * q2.z;

    // First-order renormalisation: also absorbs small errors in the inputs.
    f1 = 1.5f - 0.5f * (rw * rw + rx * rx + ry * ry + rz * rz);
    dst->w = rw * f1;
    dst->x = rx * f1;
    dst->y = ry * f1;
    dst->z = rz * f1;
}

void Quaternion::slerpForSquad(const Quaternion& q1, const Quaternion& q2, float t, Quaternion* dst) {
    float c = q1.x * q2.x + q1.y * q2.y + q1.z * q2.z + q1.w * q2.w;
    if (std::fabs(c) >= 1.0f) {
        *dst = q1;
        return;
    }
    float omega = std::acos(c);
    float s = std::sqrt(1.0f - c * c);
    if (std::fabs(s) <= 0.00001f) {
        *dst = q1;
        return;
    }
    // Weights sin((1 - t) omega) / sin(omega) and sin(t omega) / sin(omega), so t = 0 returns q1
    // and t = 1 returns q2.
    float r1 = std::sin((1.0f - t) * omega) / s;
    float r2 = std::sin(t * omega) / s;
    dst->x = q1.x * r1 + q2.x * r2;
    dst->y = q1.y * r1 + q2.y * r2;
    dst->z = q1.z * r1 + q2.z * r2;
    dst->w = q1.w * r1 + q2.w * r2;
}

void Quaternion::squad(const Quaternion& q1, const Quaternion& q2, const Quaternion& s1,
                       const Quaternion& s2, float t, Quaternion* dst) {
    Quaternion a;
    Quaternion b;
    slerpForSquad(q1, q2, t, &a);
    slerpForSquad(s1, s2, t, &b);
    // The blend weight 2t(1 - t) is 0 at both ends and 0.5 at t = 0.5, so the curve starts at q1
    // and ends at q2 while s1 and s2 bend it in between.
    slerpForSquad(a, b, 2.0f * t * (1.0f - t), dst);
}

Vec3 Quaternion::operator*(const Vec3& v) const {
    Vec3 r(v);
    r.transformQuat(*this);
    return r;
}

}  // namespace tarvo2d
