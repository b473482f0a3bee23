// Matrix, Transform and angle normalisation.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "editor-support/dragonbones/geom/Geometry.h"

using namespace dragonBones;

namespace {

// PI stays PI while -PI maps to PI, so the range excludes -PI; 1.5·PI wraps back one turn to
// -0.5·PI.
TEST(DragonBonesGeometry, NormalizeRadianWrapsIntoHalfOpenRange) {
    EXPECT_EQ(Transform::normalizeRadian(0.0f), 0.0f);
    EXPECT_FLOAT_EQ(Transform::normalizeRadian(Transform::PI), Transform::PI);
    EXPECT_FLOAT_EQ(Transform::normalizeRadian(-Transform::PI), Transform::PI);
    EXPECT_NEAR(Transform::normalizeRadian(Transform::PI * 1.5f), -Transform::PI * 0.5f, 1e-6);
}

TEST(DragonBonesGeometry, ToMatrixShortcutsAndNegativeZero) {
    Matrix m;
    Transform t;
    t.toMatrix(m);
    EXPECT_EQ(m.a, 1.0f);
    EXPECT_EQ(m.b, 0.0f);
    // The identity matrix's c is negative zero; EXPECT_EQ treats -0 and +0 as equal, so signbit
    // checks the sign.
    EXPECT_TRUE(std::signbit(m.c));
    EXPECT_EQ(m.d, 1.0f);
    t.scaleX = 2.0f;
    t.scaleY = 3.0f;
    t.toMatrix(m);
    EXPECT_EQ(m.a, 2.0f);
    EXPECT_EQ(m.b, 0.0f);
    EXPECT_EQ(m.c, 0.0f);
    EXPECT_TRUE(std::signbit(m.c));
    EXPECT_EQ(m.d, 3.0f);
}

TEST(DragonBonesGeometry, FromMatrixDependsOnPreviousScaleSigns) {
    Matrix m;
    m.a = -1.0f;
    Transform positive;
    // The previous scale signs decide how the same matrix is read: positive scales turn a = -1
    // into rotation -PI and skew PI, while a negative scaleX turns it into a mirror with zero
    // rotation.
    positive.fromMatrix(m);
    EXPECT_EQ(positive.scaleX, 1.0f);
    EXPECT_EQ(positive.scaleY, 1.0f);
    EXPECT_FLOAT_EQ(positive.rotation, -Transform::PI);
    EXPECT_FLOAT_EQ(positive.skew, Transform::PI);
    Transform negative;
    negative.scaleX = -1.0f;
    negative.fromMatrix(m);
    EXPECT_EQ(negative.scaleX, -1.0f);
    EXPECT_EQ(negative.rotation, 0.0f);
    EXPECT_TRUE(std::signbit(negative.rotation));
    EXPECT_EQ(negative.skew, 0.0f);

    Matrix diagonal;
    diagonal.a = 1.0f;
    diagonal.b = 1.0f;
    Transform t;
    t.fromMatrix(diagonal);
    // For a = b = 1 the rotation is exactly QUARTER_PI, and scaleX must equal b over its sine,
    // taken in double and narrowed, bit for bit.
    EXPECT_EQ(t.rotation, Transform::QUARTER_PI);
    EXPECT_EQ(t.scaleX, diagonal.b / static_cast<float>(std::sin(static_cast<double>(t.rotation))));
}

TEST(DragonBonesGeometry, InvertConcatAndTransformPoint) {
    Matrix m;
    m.tx = 5.0f;
    m.ty = -3.0f;
    m.invert();
    EXPECT_EQ(m.tx, -5.0f);
    EXPECT_EQ(m.ty, 3.0f);
    EXPECT_EQ(m.a, 1.0f);
    EXPECT_EQ(m.d, 1.0f);
    Matrix id;
    id.invert();
    EXPECT_EQ(id.a, 1.0f);
    EXPECT_EQ(id.tx, 0.0f);

    Matrix translate, scale;
    translate.tx = 1.0f;
    scale.a = 2.0f;
    scale.d = 2.0f;
    Matrix first = translate;
    // translate.concat(scale) translates first and then scales, so the origin lands at 2; the
    // reverse order lands it at 1.
    first.concat(scale);
    Point p;
    first.transformPoint(0.0f, 0.0f, p);
    EXPECT_EQ(p.x, 2.0f);
    Matrix second = scale;
    second.concat(translate);
    second.transformPoint(0.0f, 0.0f, p);
    EXPECT_EQ(p.x, 1.0f);
    // The true flag drops the translation: (1, 1) is only doubled to (2, 2), not moved on to (3,
    // 2).
    second.transformPoint(1.0f, 1.0f, p, true);
    EXPECT_EQ(p.x, 2.0f);
    EXPECT_EQ(p.y, 2.0f);
}

TEST(DragonBonesGeometry, ColourMultipliersClampToBytes) {
    // Multipliers scale by 255 and truncate, so 0.5 gives 127; large values clamp to 255, and
    // negatives and NaN clamp to 0.
    EXPECT_EQ(ColorTransform::multiplierToByte(1.0f), 255);
    EXPECT_EQ(ColorTransform::multiplierToByte(0.5f), 127);
    EXPECT_EQ(ColorTransform::multiplierToByte(327.67f), 255);
    EXPECT_EQ(ColorTransform::multiplierToByte(-3.0f), 0);
    EXPECT_EQ(ColorTransform::multiplierToByte(std::nanf("")), 0);
}

TEST(DragonBonesGeometry, ConstantsHaveTheirBits) {
    // memcpy reads the raw bits, so the constants are compared exactly, with no float tolerance.
    auto bits = [](float f) {
        uint32_t u;
        std::memcpy(&u, &f, 4);
        return u;
    };
    EXPECT_EQ(bits(Transform::PI), 0x40490FDBu);
    EXPECT_EQ(bits(Transform::TWO_PI), 0x40C90FDBu);
    EXPECT_EQ(bits(Transform::QUARTER_PI), 0x3F490FDBu);
    EXPECT_EQ(bits(Transform::DEG_TO_RAD), 0x3C8EFA35u);
}

}  // namespace
