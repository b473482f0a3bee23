/*
 * Exercises the quaternion type: Hamilton products and their action on vectors, inversion with its
 * failure cases, normalisation, the three interpolators, and conversion to axis-angle, to Euler
 * angles and back from a rotation matrix. Exact comparisons pin the cases whose arithmetic is
 * exact, and the near helper covers results that carry rounding. q and -q describe the same
 * rotation, so the round-trip and opposite-sign checks flip the result's sign before comparing.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "math/Mat4.h"
#include "math/Quaternion.h"

using namespace tarvo2d;

namespace {

constexpr float kPi = 3.14159265358979323846f;

// Compares component by component, so a result with the opposite sign fails even though it is the
// same rotation. Callers flip the sign first where that can happen.
void expectQuatNear(const Quaternion& a, const Quaternion& b, float tolerance = 1e-5f) {
    EXPECT_NEAR(a.x, b.x, tolerance);
    EXPECT_NEAR(a.y, b.y, tolerance);
    EXPECT_NEAR(a.z, b.z, tolerance);
    EXPECT_NEAR(a.w, b.w, tolerance);
}

// Four-dimensional Euclidean norm, used to check that the slerp output stays unit length.
float length(const Quaternion& q) {
    return std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
}

}  // namespace

TEST(Quaternion, DefaultsAndConstants) {
    EXPECT_TRUE(Quaternion().isIdentity());
    EXPECT_EQ(Quaternion(), Quaternion(0, 0, 0, 1));
    EXPECT_TRUE(Quaternion::zero().isZero());
    EXPECT_TRUE(Quaternion::identity().isIdentity());
    Quaternion q(1, 2, 3, 4);
    q.setIdentity();
    EXPECT_TRUE(q.isIdentity());
}

TEST(Quaternion, FromAxisAngleNormalisesTheAxis) {
    Quaternion q;
    // The axis (0, 0, 2) is normalised to (0, 0, 1), and the half angle pi / 4 must give exactly
    // what std::sin and std::cos compute.
    Quaternion::createFromAxisAngle(Vec3(0, 0, 2), kPi / 2, &q);
    EXPECT_EQ(q.x, 0.0f);
    EXPECT_EQ(q.y, 0.0f);
    EXPECT_EQ(q.z, std::sin(kPi / 4));
    EXPECT_EQ(q.w, std::cos(kPi / 4));
}

TEST(Quaternion, HamiltonProduct) {
    const Quaternion i(1, 0, 0, 0);
    const Quaternion j(0, 1, 0, 0);
    const Quaternion k(0, 0, 1, 0);
    EXPECT_EQ(i * j, k);
    // The product does not commute: swapping i and j flips the sign of k.
    EXPECT_EQ(j * i, Quaternion(0, 0, -1, 0));
    EXPECT_EQ(j * k, i);
    EXPECT_EQ(i * i, Quaternion(0, 0, 0, -1));
    // Composition: (q1 q2) v = q1 (q2 v).
    Quaternion q1(Vec3(0, 0, 1), kPi / 2);
    Quaternion q2(Vec3(1, 0, 0), kPi / 2);
    Vec3 v(0, 1, 0);
    Vec3 composed = (q1 * q2) * v;
    Vec3 stepwise = q1 * (q2 * v);
    EXPECT_NEAR(composed.x, stepwise.x, 1e-6f);
    EXPECT_NEAR(composed.y, stepwise.y, 1e-6f);
    EXPECT_NEAR(composed.z, stepwise.z, 1e-6f);
    Quaternion inPlace = q1;
    // multiply applies q2 on the right, in place, matching q1 * q2.
    inPlace.multiply(q2);
    EXPECT_EQ(inPlace, q1 * q2);
}

TEST(Quaternion, InverseTable) {
    struct Case {
        Quaternion input;
        bool ok;
        Quaternion expected;
    };
    const Case cases[] = {
        {Quaternion(0, 1, 0, 0), true, Quaternion(0, -1, 0, 0)},        // unit: the conjugate
        {Quaternion(0, 0, 0, 2), true, Quaternion(0, 0, 0, 0.5f)},      // divided by the norm 4
        {Quaternion(2, 0, 0, 0), true, Quaternion(-0.5f, 0, 0, 0)},
        {Quaternion(0, 0, 0, 0), false, Quaternion(0, 0, 0, 0)},        // unchanged
        {Quaternion(1e-4f, 0, 0, 0), false, Quaternion(1e-4f, 0, 0, 0)}, // norm below epsilon
    };
    for (const Case& c : cases) {
        Quaternion q = c.input;
        // inverse returns whether it succeeded, and on failure it must leave the quaternion as it
        // was.
        EXPECT_EQ(q.inverse(), c.ok);
        EXPECT_EQ(q, c.expected);
    }
    Quaternion r(Vec3(1, 2, 3), 0.8f);
    // A rotation times its inverse gives identity, within rounding.
    expectQuatNear(r * r.getInversed(), Quaternion::identity(), 1e-6f);
    EXPECT_EQ(Quaternion(1, 2, 3, 4).getConjugated(), Quaternion(-1, -2, -3, 4));
}

TEST(Quaternion, NormalizeLeavesZeroAlone) {
    Quaternion q(0, 0, 0, 2);
    q.normalize();
    EXPECT_EQ(q, Quaternion(0, 0, 0, 1));
    Quaternion z(0, 0, 0, 0);
    z.normalize();
    EXPECT_TRUE(z.isZero());
    // (0, 3, 0, 4) has length 5, so each component is divided by 5.
    EXPECT_EQ(Quaternion(0, 3, 0, 4).getNormalized(), Quaternion(0, 0.6f, 0, 0.8f));
}

TEST(Quaternion, LerpIsComponentWiseWithoutRenormalising) {
    Quaternion a(1, 0, 0, 0);
    Quaternion b(0, 1, 0, 0);
    Quaternion r;
    Quaternion::lerp(a, b, 0.0f, &r);
    EXPECT_EQ(r, a);
    Quaternion::lerp(a, b, 1.0f, &r);
    EXPECT_EQ(r, b);
    Quaternion::lerp(a, b, 0.5f, &r);
    EXPECT_EQ(r, Quaternion(0.5f, 0.5f, 0, 0));  // length 0.707: not renormalised
}

TEST(Quaternion, SlerpEndpointsAndEqualInputsAreExact) {
    Quaternion a(Vec3(0, 1, 0), 0.3f);
    Quaternion b(Vec3(1, 0, 0), 1.2f);
    Quaternion r;
    Quaternion::slerp(a, b, 0.0f, &r);
    // The endpoints must come back bit for bit, not just within a tolerance.
    EXPECT_EQ(r, a);
    Quaternion::slerp(a, b, 1.0f, &r);
    EXPECT_EQ(r, b);
    Quaternion::slerp(a, a, 0.4f, &r);
    EXPECT_EQ(r, a);
}

TEST(Quaternion, SlerpApproximatesTheGreatArc) {
    Quaternion from = Quaternion::identity();
    Quaternion to(Vec3(0, 0, 1), kPi / 2);
    for (float t : {0.1f, 0.25f, 0.5f, 0.75f, 0.9f}) {
        Quaternion r;
        Quaternion::slerp(from, to, t, &r);
        // Each result must match the rotation by t times the full 90 degrees about z, within 1e-4.
        expectQuatNear(r, Quaternion(Vec3(0, 0, 1), t * kPi / 2), 1e-4f);
        EXPECT_NEAR(length(r), 1.0f, 1e-4f);
    }
    // The opposite sign of the target is the same rotation: the short arc is
    // still taken (the result may come out with the other sign).
    Quaternion negTo(-to.x, -to.y, -to.z, -to.w);
    Quaternion r;
    Quaternion::slerp(from, negTo, 0.5f, &r);
    // Flips r to a non-negative w so it can be compared with the expected quaternion, whose w is
    // positive.
    float sign = r.w < 0.0f ? -1.0f : 1.0f;
    expectQuatNear(Quaternion(r.x * sign, r.y * sign, r.z * sign, r.w * sign),
                   Quaternion(Vec3(0, 0, 1), kPi / 4), 1e-4f);
}

TEST(Quaternion, SquadWithEqualControlPointsIsTheExactSlerp) {
    Quaternion from = Quaternion::identity();
    Quaternion to(Vec3(0, 0, 1), kPi / 2);
    Quaternion r;
    Quaternion::squad(from, to, from, to, 0.5f, &r);
    // With the control points equal to the endpoints, squad reduces to slerp, so halfway is 45
    // degrees about z.
    expectQuatNear(r, Quaternion(Vec3(0, 0, 1), kPi / 4), 1e-6f);
    // Identical inputs: |cos| >= 1 gives the first one back.
    Quaternion::squad(to, to, to, to, 0.3f, &r);
    EXPECT_EQ(r, to);
}

TEST(Quaternion, ToAxisAngle) {
    Quaternion q(Vec3(0, 0, 3), kPi / 2);
    Vec3 axis;
    float angle = q.toAxisAngle(&axis);
    EXPECT_NEAR(angle, kPi / 2, 1e-6f);
    // The axis (0, 0, 3) comes back normalised.
    EXPECT_EQ(axis, Vec3(0, 0, 1));
}

TEST(Quaternion, ToEulerBranches) {
    struct Case {
        const char* name;
        Quaternion q;
        Vec3 expected;
    };
    const Case cases[] = {
        // test = x y + z w = 0.5: the first singular branch.
        {"90 about z", Quaternion(Vec3(0, 0, 1), kPi / 2), Vec3(0, 0, 90)},
        {"-90 about z", Quaternion(Vec3(0, 0, 1), -kPi / 2), Vec3(0, 0, -90)},
        {"30 about x", Quaternion(Vec3(1, 0, 0), kPi / 6), Vec3(30, 0, 0)},
        {"40 about y", Quaternion(Vec3(0, 1, 0), 40 * kPi / 180), Vec3(0, 40, 0)},
        {"20 about z", Quaternion(Vec3(0, 0, 1), 20 * kPi / 180), Vec3(0, 0, 20)},
        {"identity", Quaternion(), Vec3(0, 0, 0)},
    };
    for (const Case& c : cases) {
        // toEuler returns degrees, with x, y and z holding the rotation about each axis for these
        // single-axis cases.
        Vec3 e = c.q.toEuler();
        EXPECT_NEAR(e.x, c.expected.x, 1e-4f) << c.name;
        EXPECT_NEAR(e.y, c.expected.y, 1e-4f) << c.name;
        EXPECT_NEAR(e.z, c.expected.z, 1e-4f) << c.name;
    }
    // The singular branch sets the attitude exactly.
    EXPECT_EQ(Quaternion(Vec3(0, 0, 1), kPi / 2).toEuler().z, 90.0f);
    // Singular branch with a heading: 2 atan2(x, w) in degrees.
    Quaternion headed(0.5f, 0.5f, 0.5f, 0.5f);  // test = 0.5
    // x y + z w = 0.25 + 0.25 = 0.5, and 2 atan2(0.5, 0.5) is 2 times 45, which gives 90 for y.
    Vec3 h = headed.toEuler();
    EXPECT_EQ(h.x, 0.0f);
    EXPECT_NEAR(h.y, 90.0f, 1e-4f);
    EXPECT_EQ(h.z, 90.0f);
}

TEST(Quaternion, ToEulerOuterZVariant) {
    Vec3 e;
    // Passing true selects the variant. Each expected value is the plain result (30, 0, 0) moved
    // as noted on its line.
    Quaternion::toEuler(Quaternion(Vec3(1, 0, 0), kPi / 6), &e, true);
    EXPECT_NEAR(e.x, -150.0f, 1e-4f);  // 30 - 180
    EXPECT_NEAR(e.y, -180.0f, 1e-4f);  // 0 moved by -180 (sign of 0 + 1e-6)
    EXPECT_NEAR(e.z, 180.0f, 1e-4f);   // 180 - 0
    // The singular branches have no variant.
    EXPECT_EQ(Quaternion(Vec3(0, 0, 1), kPi / 2).toEuler(true).z, 90.0f);
}

TEST(Quaternion, FromRotationMatrixRoundTrips) {
    Quaternion q(Vec3(1, -2, 0.5f), 2.2f);
    Mat4 m;
    Mat4::createRotation(q, &m);
    Quaternion back(m);
    // q and -q produce the same matrix, so the recovered quaternion is flipped to the sign of q's
    // w before comparing.
    float sign = back.w * q.w < 0.0f ? -1.0f : 1.0f;
    expectQuatNear(Quaternion(back.x * sign, back.y * sign, back.z * sign, back.w * sign), q);
}
