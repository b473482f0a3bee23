/*
 * Implements the out-of-line parts of the 2D math types. It builds the angle constants from fixed
 * float bit patterns, inverts and applies the affine matrix, and wraps angles. It also converts
 * between a Transform's position, rotation, skew and scale and a Matrix, where fromMatrix reads
 * the previous scale signs to choose between equal decompositions.
 */
#include "editor-support/dragonbones/geom/Geometry.h"

#include <cmath>
#include <cstring>

namespace dragonBones {

namespace {
// Copies the bits with memcpy, which reads a fixed pattern as a float without pointer aliasing.
float fromBits(uint32_t bits) {
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}
float fsin(float v) { return static_cast<float>(std::sin(static_cast<double>(v))); }
float fcos(float v) { return static_cast<float>(std::cos(static_cast<double>(v))); }
float fatan(float v) { return static_cast<float>(std::atan(static_cast<double>(v))); }
}  // namespace

const float Transform::PI = fromBits(0x40490FDBu);
const float Transform::TWO_PI = fromBits(0x40C90FDBu);
const float Transform::QUARTER_PI = fromBits(0x3F490FDBu);
const float Transform::DEG_TO_RAD = fromBits(0x3C8EFA35u);

void Matrix::invert() {
    const float aa = a, bb = b, cc = c, dd = d, x = tx, y = ty;
    const float n = dd * aa - cc * bb;
    a = dd / n;
    b = -(bb / n);
    c = -(cc / n);
    d = aa / n;
    tx = (y * cc - x * dd) / n;
    ty = -((y * aa - x * bb) / n);
}

// With delta true only the linear part is applied, so an offset or direction is mapped without the
// translation.
void Matrix::transformPoint(float x, float y, Point& result, bool delta) const {
    const float rx = a * x + c * y;
    const float ry = b * x + d * y;
    result.x = rx;
    result.y = ry;
    if (!delta) {
        result.x = rx + tx;
        result.y = ry + ty;
    }
}

// Example: 3PI/2 gives fmod(5PI/2, 2PI) = PI/2, which is positive, so the result is -PI/2. fmod
// keeps the sign of value + PI, so negative inputs take the r + PI branch.
float Transform::normalizeRadian(float value) {
    const float r = static_cast<float>(std::fmod(static_cast<double>(value + PI), static_cast<double>(PI * 2.0f)));
    return r > 0.0f ? r - PI : r + PI;
}

Transform& Transform::fromMatrix(const Matrix& matrix) {
    const float prevScaleX = scaleX, prevScaleY = scaleY;
    x = matrix.tx;
    y = matrix.ty;
    rotation = fatan(matrix.b / matrix.a);
    float t = fatan(-(matrix.c / matrix.d));
    // Divides by cos within 45 degrees of the axis and by sin elsewhere, so the divisor's
    // magnitude stays at least about 0.707.
    if (-QUARTER_PI < rotation && rotation < QUARTER_PI) {
        scaleX = matrix.a / fcos(rotation);
    } else {
        scaleX = matrix.b / fsin(rotation);
    }
    if (-QUARTER_PI < t && t < QUARTER_PI) {
        scaleY = matrix.d / fcos(t);
    } else {
        scaleY = -(matrix.c / fsin(t));
    }
    // A scale that turns negative while the previous one was not is folded into a half-turn,
    // keeping the scale positive; a previous negative scale keeps its sign.
    if (prevScaleX >= 0.0f && scaleX < 0.0f) {
        scaleX = -scaleX;
        rotation = rotation - PI;
    }
    if (prevScaleY >= 0.0f && scaleY < 0.0f) {
        scaleY = -scaleY;
        t = t - PI;
    }
    skew = t - rotation;
    return *this;
}

const Transform& Transform::toMatrix(Matrix& matrix) const {
    // Zero angles take exact 1 and 0 instead of rounded cos and sin results.
    if (rotation == 0.0f) {
        matrix.a = 1.0f;
        matrix.b = 0.0f;
    } else {
        matrix.a = fcos(rotation);
        matrix.b = fsin(rotation);
    }
    if (skew == 0.0f) {
        matrix.c = -matrix.b;
        matrix.d = matrix.a;
    } else {
        const float s = skew + rotation;
        matrix.c = -fsin(s);
        matrix.d = fcos(s);
    }
    if (scaleX != 1.0f) {
        matrix.a *= scaleX;
        matrix.b *= scaleX;
    }
    if (scaleY != 1.0f) {
        matrix.c *= scaleY;
        matrix.d *= scaleY;
    }
    matrix.tx = x;
    matrix.ty = y;
    return *this;
}

}  // namespace dragonBones
