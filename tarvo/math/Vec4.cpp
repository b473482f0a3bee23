/*
 * Out-of-line parts of the four-component float vector: the shared constants, colour unpacking,
 * clamping, lengths, normalization and an angle measure. The static add and subtract forms build
 * the result before assigning it to dst, so dst may be one of the inputs.
 */
#include "math/Vec4.h"

#include <cmath>

namespace tarvo2d {

const Vec4 Vec4::kZero(0.0f, 0.0f, 0.0f, 0.0f);
const Vec4 Vec4::kOne(1.0f, 1.0f, 1.0f, 1.0f);

Vec4 Vec4::fromColor(uint32_t color) {
    // The top byte becomes x. For example, 0xFF800040 gives (1, 128/255 ≈ 0.502, 0, 64/255 ≈
    // 0.251).
    return Vec4(static_cast<float>((color >> 24) & 0xFF) / 255.0f,
                static_cast<float>((color >> 16) & 0xFF) / 255.0f,
                static_cast<float>((color >> 8) & 0xFF) / 255.0f,
                static_cast<float>(color & 0xFF) / 255.0f);
}

void Vec4::add(const Vec4& v1, const Vec4& v2, Vec4* dst) {
    *dst = v1 + v2;
}

void Vec4::subtract(const Vec4& v1, const Vec4& v2, Vec4* dst) {
    *dst = v1 - v2;
}

void Vec4::clamp(const Vec4& min, const Vec4& max) {
    // Each component is checked against min first and then max, so when min.x > max.x the result
    // is max.x.
    if (x < min.x) x = min.x;
    if (x > max.x) x = max.x;
    if (y < min.y) y = min.y;
    if (y > max.y) y = max.y;
    if (z < min.z) z = min.z;
    if (z > max.z) z = max.z;
    if (w < min.w) w = min.w;
    if (w > max.w) w = max.w;
}

void Vec4::clamp(const Vec4& v, const Vec4& min, const Vec4& max, Vec4* dst) {
    *dst = v;
    dst->clamp(min, max);
}

float Vec4::length() const {
    return std::sqrt(lengthSquared());
}

float Vec4::distance(const Vec4& v) const {
    return std::sqrt(distanceSquared(v));
}

float Vec4::distanceSquared(const Vec4& v) const {
    float dx = v.x - x;
    float dy = v.y - y;
    float dz = v.z - z;
    float dw = v.w - w;
    return dx * dx + dy * dy + dz * dz + dw * dw;
}

void Vec4::normalize() {
    float n = x * x + y * y + z * z + w * w;
    // A vector already of unit length skips the square root and the division.
    if (n == 1.0f) {
        return;
    }
    n = std::sqrt(n);
    // This keeps a zero or near-zero vector from being divided into infinities or NaN. For
    // example, (3, 0, 4, 0) gives n = 25, then 5, and the result is (0.6, 0, 0.8, 0).
    if (n < kMathTolerance) {
        return;
    }
    x /= n;
    y /= n;
    z /= n;
    w /= n;
}

Vec4 Vec4::getNormalized() const {
    Vec4 v(*this);
    v.normalize();
    return v;
}

float Vec4::angle(const Vec4& v1, const Vec4& v2) {
    float dx = v2.y * v1.w - v1.y * v2.w - v1.z * v2.x + v2.z * v1.x;
    float dy = v2.x * v1.w - v1.x * v2.w - v2.z * v1.y + v2.y * v1.z;
    float dz = v2.z * v1.w - v1.z * v2.w - v2.y * v1.x + v1.y * v2.x;
    // kMathSmall keeps the first atan2 argument above zero, so the result lies in (0, π].
    return std::atan2(std::sqrt(dx * dx + dy * dy + dz * dz) + kMathSmall, dot(v1, v2));
}

}  // namespace tarvo2d
