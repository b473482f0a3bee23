/*
 * Three-component vector arithmetic, RGB unpacking from a packed integer, cross products and
 * angles, smoothing, and transforms by a 4x4 matrix, a 3x3 float array or a quaternion. Static
 * forms write to dst and member forms work in place. Each transform computes the new components
 * into temporaries before writing, since every component reads all the old ones.
 */
#include "math/Vec3.h"

#include <cmath>

#include "math/Mat4.h"
#include "math/Quaternion.h"

namespace tarvo2d {

const Vec3 Vec3::kZero(0.0f, 0.0f, 0.0f);
const Vec3 Vec3::kOne(1.0f, 1.0f, 1.0f);
const Vec3 Vec3::kUnitX(1.0f, 0.0f, 0.0f);
const Vec3 Vec3::kUnitY(0.0f, 1.0f, 0.0f);
const Vec3 Vec3::kUnitZ(0.0f, 0.0f, 1.0f);

Vec3 Vec3::fromColor(uint32_t color) {
    // Bits 16-23 become red, 8-15 green and 0-7 blue, each scaled to [0, 1], and the top byte is
    // ignored: 0xFF8000 gives (1, about 0.502, 0).
    return Vec3(static_cast<float>((color >> 16) & 0xFF) / 255.0f,
                static_cast<float>((color >> 8) & 0xFF) / 255.0f,
                static_cast<float>(color & 0xFF) / 255.0f);
}

void Vec3::add(const Vec3& v1, const Vec3& v2, Vec3* dst) {
    dst->x = v1.x + v2.x;
    dst->y = v1.y + v2.y;
    dst->z = v1.z + v2.z;
}

void Vec3::subtract(const Vec3& v1, const Vec3& v2, Vec3* dst) {
    dst->x = v1.x - v2.x;
    dst->y = v1.y - v2.y;
    dst->z = v1.z - v2.z;
}

void Vec3::multiply(const Vec3& v1, const Vec3& v2, Vec3* dst) {
    dst->x = v1.x * v2.x;
    dst->y = v1.y * v2.y;
    dst->z = v1.z * v2.z;
}

void Vec3::clamp(const Vec3& min, const Vec3& max) {
    if (x < min.x) x = min.x;
    if (x > max.x) x = max.x;
    if (y < min.y) y = min.y;
    if (y > max.y) y = max.y;
    if (z < min.z) z = min.z;
    if (z > max.z) z = max.z;
}

void Vec3::clamp(const Vec3& v, const Vec3& min, const Vec3& max, Vec3* dst) {
    *dst = v;
    dst->clamp(min, max);
}

void Vec3::cross(const Vec3& v) {
    cross(*this, v, this);
}

void Vec3::cross(const Vec3& v1, const Vec3& v2, Vec3* dst) {
    // Temporaries let dst be v1 or v2, which the in-place cross relies on.
    float cx = v1.y * v2.z - v1.z * v2.y;
    float cy = v1.z * v2.x - v1.x * v2.z;
    float cz = v1.x * v2.y - v1.y * v2.x;
    dst->x = cx;
    dst->y = cy;
    dst->z = cz;
}

float Vec3::length() const {
    return std::sqrt(x * x + y * y + z * z);
}

float Vec3::distance(const Vec3& v) const {
    return std::sqrt(distanceSquared(v));
}

float Vec3::distanceSquared(const Vec3& v) const {
    float dx = v.x - x;
    float dy = v.y - y;
    float dz = v.z - z;
    return dx * dx + dy * dy + dz * dz;
}

void Vec3::normalize() {
    float n = x * x + y * y + z * z;
    if (n == 1.0f) {
        return;
    }
    n = std::sqrt(n);
    if (n < kMathTolerance) {
        return;
    }
    x /= n;
    y /= n;
    z /= n;
}

Vec3 Vec3::getNormalized() const {
    Vec3 v(*this);
    v.normalize();
    return v;
}

float Vec3::angle(const Vec3& v1, const Vec3& v2) {
    float dx = v1.y * v2.z - v1.z * v2.y;
    float dy = v1.z * v2.x - v1.x * v2.z;
    float dz = v1.x * v2.y - v1.y * v2.x;
    return std::atan2(std::sqrt(dx * dx + dy * dy + dz * dz) + kMathSmall, dot(v1, v2));
}

void Vec3::smooth(const Vec3& target, float elapsed, float response) {
    if (elapsed > 0.0f) {
        *this += (target - *this) * elapsed / (elapsed + response);
    }
}

void Vec3::transformMat4(const Mat4& m) {
    const float* e = m.m;
    // The matrix is read by columns, with translation in elements 12-14. pw is 1 for an affine
    // matrix, and the division is skipped when pw is 0.
    float px = e[0] * x + e[4] * y + e[8] * z + e[12];
    float py = e[1] * x + e[5] * y + e[9] * z + e[13];
    float pz = e[2] * x + e[6] * y + e[10] * z + e[14];
    float pw = e[3] * x + e[7] * y + e[11] * z + e[15];
    if (pw != 0.0f) {
        px /= pw;
        py /= pw;
        pz /= pw;
    }
    x = px;
    y = py;
    z = pz;
}

void Vec3::transformMat3(const float* m) {
    float tx = m[0] * x + m[3] * y + m[6] * z;
    float ty = m[1] * x + m[4] * y + m[7] * z;
    float tz = m[2] * x + m[5] * y + m[8] * z;
    x = tx;
    y = ty;
    z = tz;
}

void Vec3::transformQuat(const Quaternion& q) {
    // t = q * (v, 0)
    float ix = q.w * x + q.y * z - q.z * y;
    float iy = q.w * y + q.z * x - q.x * z;
    float iz = q.w * z + q.x * y - q.y * x;
    float iw = -q.x * x - q.y * y - q.z * z;
    // v' = t * conjugate(q)
    x = ix * q.w + iw * -q.x + iy * -q.z - iz * -q.y;
    y = iy * q.w + iw * -q.y + iz * -q.x - ix * -q.z;
    z = iz * q.w + iw * -q.z + ix * -q.y - iy * -q.x;
}

}  // namespace tarvo2d
