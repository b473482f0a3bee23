// The five 2D value types of the DragonBones runtime: Matrix, Transform,
// Point, Rectangle and ColorTransform. Single precision; trigonometry and
// fmod are evaluated in double and rounded back to float.
//
// Needs: nothing. Threads: value types, any thread.
#pragma once

#include <cstdint>

namespace dragonBones {

struct Point {
    float x = 0.0f;
    float y = 0.0f;
};

struct Rectangle {
    float x = 0.0f;
    float y = 0.0f;
    float width = 0.0f;
    float height = 0.0f;
    void clear() { x = y = width = height = 0.0f; }
};

class Matrix {
public:
    float a = 1.0f, b = 0.0f, c = 0.0f, d = 1.0f, tx = 0.0f, ty = 0.0f;

    void identity() { a = 1.0f; b = 0.0f; c = 0.0f; d = 1.0f; tx = 0.0f; ty = 0.0f; }
    void copyFrom(const Matrix& value) { *this = value; }
    // This matrix becomes: first this one, then `value`. Inline: every bone
    // and slot runs it every frame.
    void concat(const Matrix& value) {
        const float aa = a * value.a, ab = a * value.b, ba = b * value.c, bb = b * value.d;
        const float ca = c * value.a, cb = c * value.b, da = d * value.c, db = d * value.d;
        const float txa = tx * value.a + ty * value.c + value.tx;
        const float tyb = tx * value.b + ty * value.d + value.ty;
        a = aa + ba;
        b = ab + bb;
        c = ca + da;
        d = cb + db;
        tx = txa;
        ty = tyb;
    }
    void invert();
    void transformPoint(float x, float y, Point& result, bool delta = false) const;
};

class Transform {
public:
    static const float PI;
    static const float TWO_PI;
    static const float QUARTER_PI;
    static const float DEG_TO_RAD;

    // Wraps into (-PI, PI].
    static float normalizeRadian(float value);

    float x = 0.0f, y = 0.0f, skew = 0.0f, rotation = 0.0f, scaleX = 1.0f, scaleY = 1.0f;

    Transform& identity() {
        x = y = skew = rotation = 0.0f;
        scaleX = scaleY = 1.0f;
        return *this;
    }
    void copyFrom(const Transform& value) { *this = value; }
    void add(const Transform& value) {
        x += value.x;
        y += value.y;
        skew += value.skew;
        rotation += value.rotation;
        scaleX *= value.scaleX;
        scaleY *= value.scaleY;
    }
    Transform& fromMatrix(const Matrix& matrix);
    const Transform& toMatrix(Matrix& matrix) const;
};

class ColorTransform {
public:
    float alphaMultiplier = 1.0f, redMultiplier = 1.0f, greenMultiplier = 1.0f, blueMultiplier = 1.0f;
    int32_t alphaOffset = 0, redOffset = 0, greenOffset = 0, blueOffset = 0;

    void identity() {
        alphaMultiplier = redMultiplier = greenMultiplier = blueMultiplier = 1.0f;
        alphaOffset = redOffset = greenOffset = blueOffset = 0;
    }
    void copyFrom(const ColorTransform& value) { *this = value; }

    // A multiplier as a colour byte: value x 255, clamped to 0..255 (data may
    // hold multipliers far outside 0..1, and NaN gives 0).
    static uint8_t multiplierToByte(float multiplier) {
        const float value = multiplier * 255.0f;
        if (!(value > 0.0f)) {
            return 0;
        }
        return value >= 255.0f ? 255 : static_cast<uint8_t>(value);
    }
};

}  // namespace dragonBones
