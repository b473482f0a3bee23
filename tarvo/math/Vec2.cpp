/*
 * Two-dimensional vector arithmetic plus tests between lines and segments through the point pairs
 * A-B and C-D. Every line test first rejects a degenerate pair (A == B or C == D) and uses the
 * denominator from segmentCross. isSegmentIntersect and getIntersectPoint build on the parameters
 * from isLineIntersect. isLineParallel and isSegmentOverlap build on isLineOverlap.
 */
#include "math/Vec2.h"

#include <algorithm>
#include <cmath>

namespace tarvo2d {

const Vec2 Vec2::kZero(0.0f, 0.0f);
const Vec2 Vec2::kOne(1.0f, 1.0f);

namespace {

// Limits one coordinate pair of two collinear segments to their overlap.
bool overlapOneDimension(float a, float b, float c, float d, float* start, float* end) {
    // Intervals [0, 4] and [2, 6] give start 2 and end 4; touching ends such as [0, 4] and [4, 6]
    // still count and give 4 to 4.
    float abMin = std::min(a, b);
    float abMax = std::max(a, b);
    float cdMin = std::min(c, d);
    float cdMax = std::max(c, d);
    if (abMax < cdMin || cdMax < abMin) {
        return false;
    }
    *start = std::max(abMin, cdMin);
    *end = std::min(abMax, cdMax);
    return true;
}

// (D.y - C.y)(B.x - A.x) - (B.y - A.y)(D.x - C.x): zero when AB and CD are parallel.
float segmentCross(const Vec2& A, const Vec2& B, const Vec2& C, const Vec2& D) {
    return (D.y - C.y) * (B.x - A.x) - (B.y - A.y) * (D.x - C.x);
}

}  // namespace

void Vec2::add(const Vec2& v1, const Vec2& v2, Vec2* dst) {
    dst->x = v1.x + v2.x;
    dst->y = v1.y + v2.y;
}

void Vec2::subtract(const Vec2& v1, const Vec2& v2, Vec2* dst) {
    dst->x = v1.x - v2.x;
    dst->y = v1.y - v2.y;
}

void Vec2::clamp(const Vec2& min, const Vec2& max) {
    if (x < min.x) x = min.x;
    if (x > max.x) x = max.x;
    if (y < min.y) y = min.y;
    if (y > max.y) y = max.y;
}

void Vec2::clamp(const Vec2& v, const Vec2& min, const Vec2& max, Vec2* dst) {
    *dst = v;
    dst->clamp(min, max);
}

float Vec2::length() const {
    return std::sqrt(x * x + y * y);
}

float Vec2::distance(const Vec2& v) const {
    return std::sqrt(distanceSquared(v));
}

float Vec2::distanceSquared(const Vec2& v) const {
    float dx = v.x - x;
    float dy = v.y - y;
    return dx * dx + dy * dy;
}

void Vec2::normalize() {
    float n = x * x + y * y;
    // An exact unit length returns early and skips the square root.
    if (n == 1.0f) {
        return;
    }
    n = std::sqrt(n);
    if (n < kMathTolerance) {
        return;
    }
    x /= n;
    y /= n;
}

Vec2 Vec2::getNormalized() const {
    Vec2 v(*this);
    v.normalize();
    return v;
}

float Vec2::angle(const Vec2& v1, const Vec2& v2) {
    float dz = v1.x * v2.y - v1.y * v2.x;
    // kMathSmall keeps the first atan2 argument positive, so the result lies in [0, pi]: about 0
    // for same-direction vectors and about pi for opposite ones.
    return std::atan2(std::fabs(dz) + kMathSmall, dot(v1, v2));
}

float Vec2::getAngle() const {
    return std::atan2(y, x);
}

float Vec2::getAngle(const Vec2& other) const {
    Vec2 a = getNormalized();
    Vec2 b = other.getNormalized();
    // Signed by the cross product: (1, 0) to (0, 1) gives pi / 2, and the reverse gives -pi / 2.
    float result = std::atan2(a.cross(b), a.dot(b));
    if (std::fabs(result) < kMathFloatEpsilon) {
        return 0.0f;
    }
    return result;
}

Vec2 Vec2::forAngle(float a) {
    return Vec2(std::cos(a), std::sin(a));
}

bool Vec2::equals(const Vec2& v) const {
    return std::fabs(x - v.x) < kMathFloatEpsilon && std::fabs(y - v.y) < kMathFloatEpsilon;
}

bool Vec2::fuzzyEquals(const Vec2& v, float variance) const {
    return x - variance <= v.x && v.x <= x + variance && y - variance <= v.y && v.y <= y + variance;
}

void Vec2::rotate(const Vec2& pivot, float angle) {
    float s = std::sin(angle);
    float c = std::cos(angle);
    // At the origin the pivot subtraction and addition are skipped; tx holds the new x because y
    // still needs the old x.
    if (pivot.isZero()) {
        float tx = x * c - y * s;
        y = y * c + x * s;
        x = tx;
    } else {
        float dx = x - pivot.x;
        float dy = y - pivot.y;
        x = dx * c - dy * s + pivot.x;
        y = dy * c + dx * s + pivot.y;
    }
}

Vec2 Vec2::rotateByAngle(const Vec2& pivot, float angle) const {
    // Multiplying by the unit vector forAngle(angle) rotates without changing the length.
    return pivot + (*this - pivot).rotate(forAngle(angle));
}

bool Vec2::isLineIntersect(const Vec2& A, const Vec2& B, const Vec2& C, const Vec2& D, float* s,
                           float* t) {
    if ((A.x == B.x && A.y == B.y) || (C.x == D.x && C.y == D.y)) {
        return false;
    }
    float denom = segmentCross(A, B, C, D);
    if (denom == 0.0f) {
        return false;
    }
    // Example: A(0, 0), B(2, 0), C(1, -1), D(1, 1) give denom 4, s = 0.5 and t = 0.5, which is the
    // point (1, 0) on both segments.
    if (s) {
        *s = ((A.y - C.y) * (D.x - C.x) - (A.x - C.x) * (D.y - C.y)) / denom;
    }
    if (t) {
        *t = ((A.y - C.y) * (B.x - A.x) - (A.x - C.x) * (B.y - A.y)) / denom;
    }
    return true;
}

bool Vec2::isSegmentIntersect(const Vec2& A, const Vec2& B, const Vec2& C, const Vec2& D) {
    float s = 0.0f;
    float t = 0.0f;
    return isLineIntersect(A, B, C, D, &s, &t) && s >= 0.0f && s <= 1.0f && t >= 0.0f && t <= 1.0f;
}

bool Vec2::isLineOverlap(const Vec2& A, const Vec2& B, const Vec2& C, const Vec2& D) {
    if ((A.x == B.x && A.y == B.y) || (C.x == D.x && C.y == D.y)) {
        return false;
    }
    if (segmentCross(A, B, C, D) != 0.0f) {
        return false;
    }
    // With the lines already parallel, both numerators are zero only when A lies on line CD, so
    // the two lines coincide.
    float sNum = (A.y - C.y) * (D.x - C.x) - (A.x - C.x) * (D.y - C.y);
    float tNum = (A.y - C.y) * (B.x - A.x) - (A.x - C.x) * (B.y - A.y);
    return sNum == 0.0f && tNum == 0.0f;
}

bool Vec2::isLineParallel(const Vec2& A, const Vec2& B, const Vec2& C, const Vec2& D) {
    if ((A.x == B.x && A.y == B.y) || (C.x == D.x && C.y == D.y)) {
        return false;
    }
    // Same direction but not the same line.
    return segmentCross(A, B, C, D) == 0.0f && !isLineOverlap(A, B, C, D);
}

bool Vec2::isSegmentOverlap(const Vec2& A, const Vec2& B, const Vec2& C, const Vec2& D, Vec2* start,
                            Vec2* end) {
    if (!isLineOverlap(A, B, C, D)) {
        return false;
    }
    Vec2 s;
    Vec2 e;
    // Checked per axis: A(0, 0)-B(4, 4) against C(2, 2)-D(6, 6) gives start (2, 2) and end (4, 4).
    if (!overlapOneDimension(A.x, B.x, C.x, D.x, &s.x, &e.x) ||
        !overlapOneDimension(A.y, B.y, C.y, D.y, &s.y, &e.y)) {
        return false;
    }
    if (start) *start = s;
    if (end) *end = e;
    return true;
}

Vec2 Vec2::getIntersectPoint(const Vec2& A, const Vec2& B, const Vec2& C, const Vec2& D) {
    float s = 0.0f;
    float t = 0.0f;
    if (isLineIntersect(A, B, C, D, &s, &t)) {
        // The point is found from s along AB alone.
        return Vec2(A.x + s * (B.x - A.x), A.y + s * (B.y - A.y));
    }
    return Vec2::kZero;
}

}  // namespace tarvo2d
