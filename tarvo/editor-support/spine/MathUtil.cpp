/*
 * Out-of-line parts of MathUtil: each math wrapper widens its floats to double, calls the C
 * library and narrows the result. The file also holds the RTTI name and parent-chain checks and
 * the RTTI root of Updatable.
 */
#include "editor-support/spine/MathUtil.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "editor-support/spine/RTTI.h"
#include "editor-support/spine/Updatable.h"

namespace spine {

float MathUtil::atan2(float y, float x) { return (float)std::atan2((double)y, (double)x); }
float MathUtil::acos(float v) { return (float)std::acos((double)v); }
float MathUtil::sqrt(float v) { return (float)std::sqrt((double)v); }
float MathUtil::pow(float a, float b) { return (float)std::pow((double)a, (double)b); }

float MathUtil::random() { return (float)rand() / (float)RAND_MAX; }

float MathUtil::randomTriangular(float min, float max) { return randomTriangular(min, max, (min + max) * 0.5f); }

float MathUtil::randomTriangular(float min, float max, float mode) {
    float u = random();
    float d = max - min;
    // Inverse of the triangular distribution: u below the share of the range left of mode takes
    // the left branch. With min 0, max 2, mode 1 and u 0.5, the result is 0 + sqrt(2 * 0.5 * 1) =
    // 1.
    if (u <= (mode - min) / d) return min + sqrt(d * u * (mode - min));
    return max - sqrt((1 - u) * d * (max - mode));
}

bool MathUtil::isNan(float v) { return std::isnan(v); }

float MathUtil::wrapDegreesFar(float r) {
    // For r = 540, t is 16382.999…, which truncates to 16382. That gives 2 turns, so the result is
    // 540 - 720 = -180.
    double t = 16384.499999999996 - (double)(r / 360);
    // Values far outside any real angle (or NaN) would overflow the integer turn count.
    if (!(t > -2147483648.0 && t < 2147483647.0)) return std::isnan(r) ? r : fmod(r, 360);
    long long turns = (long long)t;
    return r - (float)((16384LL - turns) * 360);
}

bool RTTI::sameName(const RTTI& other) const { return strcmp(_className, other._className) == 0; }

bool RTTI::instanceOf(const RTTI& other) const {
    // Walks the parent chain and matches by identity or by equal class name.
    for (const RTTI* r = this; r; r = r->_parent)
        if (r == &other || strcmp(r->_className, other._className) == 0) return true;
    return false;
}

SPINE_RTTI_IMPL_ROOT(Updatable)
Updatable::~Updatable() = default;

}  // namespace spine
