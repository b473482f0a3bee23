/*
 * Checks the 2-, 3- and 4-component vector types: zero and one detection, normalisation with its
 * tiny-length cutoff, products, lengths and angles, clamping and smoothing, and colour unpacking.
 * It also covers transforms by 3x3 and 4x4 matrices and by quaternions, and the 2D line and
 * segment queries with their degenerate cases. Most checks compare exactly because the chosen
 * numbers are exact in float, while rotations and trigonometry use tolerances. The line queries
 * report their parameters through optional out-pointers that are written only when an intersection
 * is found.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "math/Mat4.h"
#include "math/Quaternion.h"
#include "math/Vec2.h"
#include "math/Vec3.h"
#include "math/Vec4.h"

using namespace tarvo2d;

namespace {

constexpr float kPi = 3.14159265358979323846f;

// Per-component check with a default tolerance of 1e-6, used where a rotation leaves a rounding
// residue.
void expectVec3Near(const Vec3& actual, const Vec3& expected, float tolerance = 1e-6f) {
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}

}  // namespace

TEST(Vec, DefaultsAreZero) {
    EXPECT_TRUE(Vec2().isZero());
    EXPECT_TRUE(Vec3().isZero());
    EXPECT_TRUE(Vec4().isZero());
    EXPECT_TRUE(Vec3(1, 1, 1).isOne());
    // isOne needs every component, w included, to be 1.
    EXPECT_FALSE(Vec4(1, 1, 1, 0).isOne());
}

TEST(Vec3, NormalizeTable) {
    struct Case {
        Vec3 input;
        Vec3 expected;
    };
    const Case cases[] = {
        {Vec3(0, 0, 0), Vec3(0, 0, 0)},        // zero stays zero (no division)
        {Vec3(0, 0, 1), Vec3(0, 0, 1)},        // squared length exactly 1: untouched
        {Vec3(3, 4, 0), Vec3(0.6f, 0.8f, 0)},  // divided by 5
        {Vec3(0, -2, 0), Vec3(0, -1, 0)},
        // Squared length underflows to 0: the length is below the tolerance.
        {Vec3(1e-38f, 0, 0), Vec3(1e-38f, 0, 0)},
        // Length 2^-70 is far above the tolerance of 2e-37: normalised, even
        // though its square (2^-140) is subnormal.
        {Vec3(std::ldexp(1.0f, -70), 0, 0), Vec3(1, 0, 0)},
    };
    for (const Case& c : cases) {
        Vec3 v = c.input;
        // The in-place form and the returning form must give the same result for every row.
        v.normalize();
        EXPECT_EQ(v, c.expected) << c.input.x << "," << c.input.y << "," << c.input.z;
        EXPECT_EQ(c.input.getNormalized(), c.expected);
    }
}

TEST(Vec2, NormalizeMatchesVec3Rules) {
    Vec2 zero;
    // A zero-length vector is left alone rather than divided.
    zero.normalize();
    EXPECT_TRUE(zero.isZero());
    Vec2 v(3, 4);
    v.normalize();
    EXPECT_EQ(v, Vec2(0.6f, 0.8f));
    Vec4 w(0, 0, 0, 2);
    w.normalize();
    // Vec4 follows the same rule: (0, 0, 0, 2) is divided by its length 2.
    EXPECT_EQ(w, Vec4(0, 0, 0, 1));
    Vec4 z;
    z.normalize();
    EXPECT_TRUE(z.isZero());
}

TEST(Vec3, CrossDotAndLengths) {
    Vec3 a(1, 2, 3);
    Vec3 b(4, 5, 6);
    Vec3 c;
    Vec3::cross(a, b, &c);
    // (2*6 - 3*5, 3*4 - 1*6, 1*5 - 2*4) = (-3, 6, -3).
    EXPECT_EQ(c, Vec3(-3, 6, -3));
    a.cross(b);  // in place, aliasing itself
    EXPECT_EQ(a, Vec3(-3, 6, -3));
    // 1*4 + 2*5 + 3*6 = 32.
    EXPECT_EQ(Vec3::dot(Vec3(1, 2, 3), b), 32.0f);
    // sqrt(4 + 9 + 36) = 7. The distance checks below use the same difference (2, 3, 6).
    EXPECT_EQ(Vec3(2, 3, 6).length(), 7.0f);
    EXPECT_EQ(Vec3(1, 1, 1).distance(Vec3(3, 4, 7)), 7.0f);
    EXPECT_EQ(Vec3(1, 1, 1).distanceSquared(Vec3(3, 4, 7)), 49.0f);
    Vec3 m(1, 2, 3);
    m.multiply(Vec3(2, 3, 4));
    EXPECT_EQ(m, Vec3(2, 6, 12));
    // The two-point constructor takes the second point minus the first: (4-1, 6-2, 8-3).
    EXPECT_EQ(Vec3(Vec3(1, 2, 3), Vec3(4, 6, 8)), Vec3(3, 4, 5));  // from two points
}

TEST(Vec3, AngleIsUnsignedAndDefinedForParallelVectors) {
    EXPECT_FLOAT_EQ(Vec3::angle(Vec3(1, 0, 0), Vec3(0, 1, 0)), kPi / 2);
    EXPECT_FLOAT_EQ(Vec3::angle(Vec3(0, 1, 0), Vec3(1, 0, 0)), kPi / 2);
    float same = Vec3::angle(Vec3(1, 0, 0), Vec3(2, 0, 0));
    // Parallel inputs must not produce NaN. The 1e-30 tolerance demands essentially 0, not a
    // rounding residue.
    EXPECT_FALSE(std::isnan(same));
    EXPECT_NEAR(same, 0.0f, 1e-30f);
    EXPECT_FLOAT_EQ(Vec3::angle(Vec3(1, 0, 0), Vec3(-1, 0, 0)), kPi);
}

TEST(Vec4, AngleOfPerpendicularAndEqualVectors) {
    EXPECT_FLOAT_EQ(Vec4::angle(Vec4(1, 0, 0, 0), Vec4(0, 1, 0, 0)), kPi / 2);
    // Equal vectors are held to the same near-zero requirement in four dimensions.
    EXPECT_NEAR(Vec4::angle(Vec4(1, 2, 3, 4), Vec4(1, 2, 3, 4)), 0.0f, 1e-30f);
}

TEST(Vec3, ClampPerComponent) {
    Vec3 v(-5, 0.5f, 9);
    v.clamp(Vec3(0, 0, 0), Vec3(1, 1, 1));
    EXPECT_EQ(v, Vec3(0, 0.5f, 1));
    Vec2 w;
    // The static form writes into the out-pointer: -1 rises to 0 and 7 drops to 5.
    Vec2::clamp(Vec2(-1, 7), Vec2(0, 0), Vec2(5, 5), &w);
    EXPECT_EQ(w, Vec2(0, 5));
}

TEST(Vec3, SmoothOnlyWithPositiveElapsed) {
    Vec3 v(0, 0, 0);
    v.smooth(Vec3(10, 20, 30), 0.0f, 1.0f);
    EXPECT_TRUE(v.isZero());
    // Elapsed 1 and response time 1 move each component half the gap, as the scalar smooth does.
    v.smooth(Vec3(10, 20, 30), 1.0f, 1.0f);
    EXPECT_EQ(v, Vec3(5, 10, 15));
}

TEST(Vec, FromColorDividesBytesBy255) {
    // Each byte is divided by 255, so 0xFF gives 1 and 0x33 (51) gives 0.2. Vec3 reads the three
    // bytes as red, green and blue.
    EXPECT_EQ(Vec3::fromColor(0xFF0033), Vec3(1.0f, 0.0f, 0.2f));
    // Vec4 reads four bytes, with alpha in the lowest: 0x66 is 102, giving 0.4, and 0x99 is 153,
    // giving 0.6.
    EXPECT_EQ(Vec4::fromColor(0x336699FF), Vec4(0.2f, 0.4f, 0.6f, 1.0f));
    EXPECT_EQ(Vec4::fromColor(0x000000FF), Vec4(0, 0, 0, 1));
}

TEST(Vec3, TransformByThreeByThreeMatrix) {
    // Columns (1,2,3), (4,5,6), (7,8,9).
    const float m[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    Vec3 v(1, 10, 100);
    v.transformMat3(m);
    // The array is read column by column: the result is x times the first column, plus y times the
    // second, plus z times the third.
    EXPECT_EQ(v, Vec3(1 + 40 + 700, 2 + 50 + 800, 3 + 60 + 900));
}

TEST(Vec3, TransformMat4DividesByNonZeroW) {
    Mat4 m;  // identity with w' = 2
    m.m[15] = 2.0f;
    Vec3 v(2, 4, 6);
    // The rest of the matrix is identity, so w' = 2 divides (2, 4, 6) down to (1, 2, 3).
    v.transformMat4(m);
    EXPECT_EQ(v, Vec3(1, 2, 3));

    Mat4 flat;  // bottom row zero: w' = 0, no division
    flat.m[15] = 0.0f;
    // In this column order m[12] is the x translation, which adds 1 to x for a point with w = 1.
    flat.m[12] = 1.0f;
    Vec3 p(2, 4, 6);
    p.transformMat4(flat);
    // w' is 0, so the result is left undivided and only the translation shows.
    EXPECT_EQ(p, Vec3(3, 4, 6));
}

TEST(Vec3, RotateByQuaternion) {
    Quaternion q(Vec3(0, 0, 1), kPi / 2);
    Vec3 v(1, 0, 0);
    v.transformQuat(q);
    expectVec3Near(v, Vec3(0, 1, 0));
    // The operator form rotates too: 90 degrees about z sends y to -x.
    expectVec3Near(q * Vec3(0, 1, 0), Vec3(-1, 0, 0));
    Vec3 u(1, 2, 3);
    u.transformQuat(Quaternion::identity());
    // The identity rotation must leave the vector unchanged bit for bit.
    EXPECT_EQ(u, Vec3(1, 2, 3));
}

TEST(Vec2, UnsignedAndSignedAngles) {
    EXPECT_FLOAT_EQ(Vec2::angle(Vec2(1, 0), Vec2(0, 1)), kPi / 2);
    EXPECT_FLOAT_EQ(Vec2::angle(Vec2(0, 1), Vec2(1, 0)), kPi / 2);
    EXPECT_FLOAT_EQ(Vec2(1, 0).getAngle(Vec2(0, 1)), kPi / 2);
    // getAngle is signed: counterclockwise from the receiver is positive and clockwise is
    // negative.
    EXPECT_FLOAT_EQ(Vec2(0, 1).getAngle(Vec2(1, 0)), -kPi / 2);
    // Below the float epsilon the signed angle is exactly 0.
    EXPECT_EQ(Vec2(1, 0).getAngle(Vec2(1, 1e-8f)), 0.0f);
    // Parallel vectors of different lengths also give exactly 0.
    EXPECT_EQ(Vec2(2, 0).getAngle(Vec2(5, 0)), 0.0f);
    // forAngle builds (cos a, sin a). cos(pi/2) in float leaves a tiny residue, hence the near
    // check.
    Vec2 f = Vec2::forAngle(kPi / 2);
    EXPECT_NEAR(f.x, 0.0f, 1e-7f);
    EXPECT_FLOAT_EQ(f.y, 1.0f);
}

TEST(Vec2, EqualsUsesFloatEpsilonAndFuzzyEqualsAVariance) {
    // equals allows a float-epsilon difference: 1e-8 is within it and 0.001 is not.
    EXPECT_TRUE(Vec2(1, 1).equals(Vec2(1 + 1e-8f, 1)));
    EXPECT_FALSE(Vec2(1, 1).equals(Vec2(1.001f, 1)));
    // 1.0000001f rounds to the next float above 1, and operator== treats that one-step difference
    // as unequal.
    EXPECT_FALSE(Vec2(1, 1) == Vec2(1.0000001f, 1));
    EXPECT_TRUE(Vec2(1, 1).fuzzyEquals(Vec2(1.5f, 0.5f), 0.5f));  // edges included
    // 0.4 lies 0.6 from 1, past the variance of 0.5.
    EXPECT_FALSE(Vec2(1, 1).fuzzyEquals(Vec2(1.5f, 0.4f), 0.5f));
}

TEST(Vec2, RotateAboutOriginAndPivot) {
    Vec2 v(1, 0);
    // Rotating about the zero pivot turns (1, 0) by 90 degrees to (0, 1).
    v.rotate(Vec2::kZero, kPi / 2);
    EXPECT_NEAR(v.x, 0.0f, 1e-7f);
    EXPECT_FLOAT_EQ(v.y, 1.0f);

    Vec2 p(2, 1);
    // The offset from the pivot, (1, 0), turned by pi becomes (-1, 0), which lands at (0, 1).
    p.rotate(Vec2(1, 1), kPi);
    EXPECT_FLOAT_EQ(p.x, 0.0f);
    EXPECT_NEAR(p.y, 1.0f, 1e-6f);

    // rotateByAngle returns the rotated point: the offset (1, 0) turned 90 degrees becomes (0, 1),
    // giving (1, 2).
    Vec2 r = Vec2(2, 1).rotateByAngle(Vec2(1, 1), kPi / 2);
    EXPECT_NEAR(r.x, 1.0f, 1e-6f);
    EXPECT_FLOAT_EQ(r.y, 2.0f);
}

TEST(Vec2, LineIntersectionTable) {
    struct Case {
        const char* name;
        Vec2 A, B, C, D;
        bool intersects;
        float s, t;
    };
    const Case cases[] = {
        {"crossing at the middle", {0, 0}, {2, 2}, {0, 2}, {2, 0}, true, 0.5f, 0.5f},
        {"lines meet beyond the segments", {0, 0}, {1, 0}, {3, -1}, {3, 1}, true, 3.0f, 0.5f},
        {"parallel", {0, 0}, {1, 0}, {0, 1}, {1, 1}, false, 0, 0},
        {"same line", {0, 0}, {1, 0}, {2, 0}, {3, 0}, false, 0, 0},
        {"A equals B", {1, 1}, {1, 1}, {0, 2}, {2, 0}, false, 0, 0},
        {"C equals D", {0, 0}, {2, 2}, {3, 3}, {3, 3}, false, 0, 0},
    };
    // s runs along AB and t along CD, each 0 at the first point and 1 at the second. In the second
    // row the lines meet at (3, 0), three lengths along AB and halfway along CD. The -99 sentinels
    // show whether the outputs were written.
    for (const Case& c : cases) {
        float s = -99.0f;
        float t = -99.0f;
        EXPECT_EQ(Vec2::isLineIntersect(c.A, c.B, c.C, c.D, &s, &t), c.intersects) << c.name;
        if (c.intersects) {
            EXPECT_FLOAT_EQ(s, c.s) << c.name;
            EXPECT_FLOAT_EQ(t, c.t) << c.name;
        } else {
            EXPECT_EQ(s, -99.0f) << c.name << ": outputs untouched";
            EXPECT_EQ(t, -99.0f) << c.name;
        }
    }
    // Outputs are optional.
    EXPECT_TRUE(Vec2::isLineIntersect(Vec2(0, 0), Vec2(2, 2), Vec2(0, 2), Vec2(2, 0)));
}

TEST(Vec2, SegmentTestsAndIntersectPoint) {
    EXPECT_TRUE(Vec2::isSegmentIntersect(Vec2(0, 0), Vec2(2, 2), Vec2(0, 2), Vec2(2, 0)));
    // The lines meet at s = 3, outside AB, so the segments do not intersect.
    EXPECT_FALSE(Vec2::isSegmentIntersect(Vec2(0, 0), Vec2(1, 0), Vec2(3, -1), Vec2(3, 1)));
    EXPECT_EQ(Vec2::getIntersectPoint(Vec2(0, 0), Vec2(2, 2), Vec2(0, 2), Vec2(2, 0)), Vec2(1, 1));
    // For parallel lines the returned point is the zero vector.
    EXPECT_EQ(Vec2::getIntersectPoint(Vec2(0, 0), Vec2(1, 0), Vec2(0, 1), Vec2(1, 1)), Vec2(0, 0));

    // Collinear lines count as overlapping, not as parallel.
    EXPECT_TRUE(Vec2::isLineOverlap(Vec2(0, 0), Vec2(1, 0), Vec2(2, 0), Vec2(3, 0)));
    EXPECT_FALSE(Vec2::isLineParallel(Vec2(0, 0), Vec2(1, 0), Vec2(2, 0), Vec2(3, 0)));
    EXPECT_TRUE(Vec2::isLineParallel(Vec2(0, 0), Vec2(1, 0), Vec2(0, 1), Vec2(1, 1)));
    EXPECT_FALSE(Vec2::isLineOverlap(Vec2(0, 0), Vec2(1, 0), Vec2(0, 1), Vec2(1, 1)));
    // A zero-length segment defines no line, so neither test holds for it.
    EXPECT_FALSE(Vec2::isLineOverlap(Vec2(0, 0), Vec2(0, 0), Vec2(0, 0), Vec2(1, 0)));  // degenerate
    EXPECT_FALSE(Vec2::isLineParallel(Vec2(0, 0), Vec2(0, 0), Vec2(0, 1), Vec2(1, 1)));

    Vec2 start;
    Vec2 end;
    // CD is given from (5, 5) to (2, 2), yet the shared part is reported from (2, 2) to (4, 4).
    EXPECT_TRUE(Vec2::isSegmentOverlap(Vec2(0, 0), Vec2(4, 4), Vec2(5, 5), Vec2(2, 2), &start, &end));
    EXPECT_EQ(start, Vec2(2, 2));
    EXPECT_EQ(end, Vec2(4, 4));
    // Same line, disjoint segments.
    EXPECT_FALSE(Vec2::isSegmentOverlap(Vec2(0, 0), Vec2(1, 1), Vec2(2, 2), Vec2(3, 3)));
}

TEST(Vec, OperatorsAreComponentWise) {
    EXPECT_EQ(Vec2(1, 2) + Vec2(3, 4), Vec2(4, 6));
    EXPECT_EQ(Vec3(1, 2, 3) - Vec3(3, 2, 1), Vec3(-2, 0, 2));
    EXPECT_EQ(-Vec4(1, -2, 3, -4), Vec4(-1, 2, -3, 4));
    EXPECT_EQ(Vec3(1, 2, 3) * 2.0f, Vec3(2, 4, 6));
    EXPECT_EQ(2.0f * Vec2(1, 2), Vec2(2, 4));
    EXPECT_EQ(Vec4(2, 4, 6, 8) / 2.0f, Vec4(1, 2, 3, 4));
    EXPECT_TRUE(Vec2(1, 2) < Vec2(1, 3));
    // < orders by x first and looks at y only when the x values tie.
    EXPECT_TRUE(Vec2(0, 9) < Vec2(1, 0));
}
