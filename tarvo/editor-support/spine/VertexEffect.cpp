/*
 * Moves vertices for two effects: jitter adds random offsets, and swirl rotates points near a
 * centre fixed in begin, using easing curves defined here.
 */
#include "editor-support/spine/VertexEffect.h"

#include "editor-support/spine/Skeleton.h"

namespace spine {

void JitterVertexEffect::transform(float& x, float& y, float&, float&, Color&, Color&) {
    x += MathUtil::randomTriangular(-_jitterX, _jitterX);
    y += MathUtil::randomTriangular(-_jitterY, _jitterY);
}

void SwirlVertexEffect::begin(Skeleton& skeleton) {
    _worldX = skeleton.getX() + _centerX;
    _worldY = skeleton.getY() + _centerY;
}

void SwirlVertexEffect::transform(float& x, float& y, float&, float&, Color&, Color&) {
    float x0 = x - _worldX;
    float y0 = y - _worldY;
    float dist = MathUtil::sqrt(x0 * x0 + y0 * y0);
    // Progress runs from 0 at the radius to 1 at the centre; for example, radius 100 and distance
    // 25 give 0.75.
    if (dist < _radius) {
        float theta = _interpolation.interpolate(0, _angle, (_radius - dist) / _radius);
        float cos = MathUtil::cos(theta), sin = MathUtil::sin(theta);
        x = cos * x0 - sin * y0 + _worldX;
        y = sin * x0 + cos * y0 + _worldY;
    }
}

float PowInterpolation::apply(float a) {
    if (a <= 0.5f) return MathUtil::pow(a * 2, (float)_power) / 2;
    // Even powers give a positive term, hence the negative divisor; power 2 at 0.75 gives 0.25 /
    // -2 + 1 = 0.875.
    return MathUtil::pow((a - 1) * 2, (float)_power) / (_power % 2 == 0 ? -2.0f : 2.0f) + 1;
}

float PowOutInterpolation::apply(float a) {
    return MathUtil::pow(a - 1, (float)_power) * (_power % 2 == 0 ? -1.0f : 1.0f) + 1;
}

}  // namespace spine
