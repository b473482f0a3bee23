/*
 * Tests the 4×4 float matrix. Its constructor takes values in row order and stores them
 * column-major, products apply the right operand first, and in-place edits multiply on the right.
 * Inverse and decompose report failure and leave their outputs untouched. Builders for
 * translation, rotation, scale, perspective, orthographic, look-at and billboard matrices are
 * checked by transforming sample points. Most results are compared exactly, and the
 * `expectMatNear`/`expectVec3Near` helpers are used where trigonometry or an inverse adds
 * rounding.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "math/Mat4.h"

using namespace tarvo2d;

namespace {

constexpr float kPi = 3.14159265358979323846f;

// Compares all 16 stored elements within the tolerance and reports the failing index.
void expectMatNear(const Mat4& actual, const Mat4& expected, float tolerance = 1e-5f) {
    for (int i = 0; i < 16; ++i) {
        EXPECT_NEAR(actual.m[i], expected.m[i], tolerance) << "element " << i;
    }
}

void expectVec3Near(const Vec3& actual, const Vec3& expected, float tolerance = 1e-5f) {
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}

// Rows 1..16.
Mat4 countingMatrix() {
    // These arguments are read as rows, so the stored array starts 1, 5, 9, 13, as 531 checks.
    return Mat4(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16);
}

}  // namespace

TEST(Mat4, DefaultIsIdentityAndRowsAreStoredColumnMajor) {
    Mat4 id;
    EXPECT_TRUE(id.isIdentity());
    EXPECT_EQ(id, Mat4::kIdentity);
    Mat4 m = countingMatrix();
    EXPECT_FALSE(m.isIdentity());
    const float expected[16] = {1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15, 4, 8, 12, 16};
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(m.m[i], expected[i]) << i;
    }
    EXPECT_EQ(Mat4(expected), m);  // column-major array constructor
    Mat4 z;
    z.setZero();
    EXPECT_EQ(z, Mat4::kZero);
}

TEST(Mat4, MultiplyIsTheColumnMajorProduct) {
    Mat4 a = countingMatrix();
    Mat4 b(2, 0, 1, 3, 1, 1, 0, 2, 0, 4, 1, 1, 3, 0, 2, 1);
    // Element 0 is row (1, 2, 3, 4) of `a` times column (2, 1, 0, 3) of `b`: 2 + 2 + 0 + 12 = 16.
    Mat4 expected(16, 14, 12, 14, 40, 34, 28, 42, 64, 54, 44, 70, 88, 74, 60, 98);
    Mat4 dst;
    Mat4::multiply(a, b, &dst);
    EXPECT_EQ(dst, expected);
    EXPECT_EQ(a * b, expected);
    // The output may be one of the inputs.
    Mat4 inPlace = a;
    // The destination may alias either input, here the left and at 554 the right, without
    // corrupting the product.
    Mat4::multiply(inPlace, b, &inPlace);
    EXPECT_EQ(inPlace, expected);
    Mat4 right = b;
    Mat4::multiply(a, right, &right);
    EXPECT_EQ(right, expected);
}

TEST(Mat4, RightOperandIsAppliedFirst) {
    Mat4 t;
    Mat4::createTranslation(10, 0, 0, &t);
    Mat4 s;
    Mat4::createScale(2, 2, 2, &s);
    Vec3 p(1, 1, 1);
    (t * s).transformPoint(&p);  // scale, then translate
    // The scale turns (1, 1, 1) into (2, 2, 2), then the translation adds 10 to x. In the reverse
    // order at 567, the translation gives (11, 1, 1) and the scale doubles it to (22, 2, 2).
    EXPECT_EQ(p, Vec3(12, 2, 2));
    Vec3 q(1, 1, 1);
    (s * t).transformPoint(&q);  // translate, then scale
    EXPECT_EQ(q, Vec3(22, 2, 2));
}

TEST(Mat4, InPlaceOperationsMultiplyOnTheRight) {
    Mat4 m;
    Mat4::createScale(2, 3, 4, &m);
    m.translate(1, 1, 1);  // m = S x T: translation scaled
    // With S × T, the translation column is S × (1, 1, 1) = (2, 3, 4).
    EXPECT_EQ(m.m[12], 2.0f);
    EXPECT_EQ(m.m[13], 3.0f);
    EXPECT_EQ(m.m[14], 4.0f);

    Mat4 r;
    r.rotateZ(kPi / 2);
    Mat4 expected;
    Mat4::createRotationZ(kPi / 2, &expected);
    EXPECT_EQ(r, expected);

    Mat4 sc;
    sc.scale(2.0f);
    EXPECT_EQ(sc.m[0], 2.0f);
    EXPECT_EQ(sc.m[5], 2.0f);
    EXPECT_EQ(sc.m[10], 2.0f);
    // The uniform scale touches only the three diagonal axis elements. w stays 1.
    EXPECT_EQ(sc.m[15], 1.0f);
}

TEST(Mat4, ElementWiseArithmetic) {
    Mat4 a = countingMatrix();
    Mat4 sum = a + a;
    Mat4 twice = a * 2.0f;
    EXPECT_EQ(sum, twice);
    EXPECT_EQ(sum - a, a);
    Mat4 plusOne;
    // Adds the scalar to every element: m[0] is 1 + 1 and m[15] is 16 + 1.
    a.add(1.0f, &plusOne);
    EXPECT_EQ(plusOne.m[0], 2.0f);
    EXPECT_EQ(plusOne.m[15], 17.0f);
    Mat4 neg = -a;
    // m[4] is row 1, column 2 of the counting matrix, which holds 2.
    EXPECT_EQ(neg.m[4], -2.0f);
    EXPECT_EQ(neg + a, Mat4::kZero);
}

TEST(Mat4, TransposeSwapsRowsAndColumns) {
    Mat4 t = countingMatrix().getTransposed();
    EXPECT_EQ(t, Mat4(1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15, 4, 8, 12, 16));
    t.transpose();
    EXPECT_EQ(t, countingMatrix());
}

TEST(Mat4, DeterminantTable) {
    struct Case {
        Mat4 m;
        float det;
    };
    const Case cases[] = {
        {Mat4(), 1.0f},
        {countingMatrix(), 0.0f},
        {Mat4(2, 0, 1, 3, 1, 1, 0, 2, 0, 4, 1, 1, 3, 0, 2, 1), -20.0f},
        {Mat4(2, 1, 0, 3, 1, 3, 2, 0, 0, 1, 4, 1, 2, 0, 1, 5), 8.0f},
        {Mat4(2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 4, 0, 1, 2, 3, 1), 24.0f},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.m.determinant(), c.det);
    }
}

TEST(Mat4, InverseOfSingularMatrixFailsAndLeavesIt) {
    Mat4 m = countingMatrix();
    // A singular matrix returns false and is left as it was. At 636, `getInversed` likewise
    // returns an unchanged copy.
    EXPECT_FALSE(m.inverse());
    EXPECT_EQ(m, countingMatrix());
    EXPECT_EQ(countingMatrix().getInversed(), countingMatrix());
    Mat4 zero = Mat4::kZero;
    EXPECT_FALSE(zero.inverse());
    EXPECT_EQ(zero, Mat4::kZero);
}

TEST(Mat4, InverseOfRegularMatrices) {
    Mat4 m(2, 1, 0, 3, 1, 3, 2, 0, 0, 1, 4, 1, 2, 0, 1, 5);
    Mat4 inv = m;
    ASSERT_TRUE(inv.inverse());
    expectMatNear(m * inv, Mat4::kIdentity);
    expectMatNear(inv * m, Mat4::kIdentity);

    Mat4 t;
    Mat4::createTranslation(3, -4, 5, &t);
    ASSERT_TRUE(t.inverse());
    Mat4 expectedT;
    Mat4::createTranslation(-3, 4, -5, &expectedT);
    EXPECT_EQ(t, expectedT);

    Mat4 s;
    Mat4::createScale(2, 4, 8, &s);
    ASSERT_TRUE(s.inverse());
    Mat4 expectedS;
    Mat4::createScale(0.5f, 0.25f, 0.125f, &expectedS);
    EXPECT_EQ(s, expectedS);

    // The singularity tolerance is tiny: a determinant of 1e-30 still inverts.
    Mat4 tiny;
    Mat4::createScale(1e-10f, 1e-10f, 1e-10f, &tiny);
    EXPECT_TRUE(tiny.inverse());
    EXPECT_FLOAT_EQ(tiny.m[0], 1e10f);
}

TEST(Mat4, TransformPointVectorAndVec4) {
    Mat4 m;
    Mat4::createTranslation(1, 2, 3, &m);
    // Setting m[0] to 2 doubles x, so (1, 1, 1) becomes (2 + 1, 1 + 2, 1 + 3) = (3, 3, 4).
    m.m[0] = 2.0f;
    Vec3 p(1, 1, 1);
    m.transformPoint(&p);
    EXPECT_EQ(p, Vec3(3, 3, 4));
    Vec3 d;
    m.transformVector(Vec3(1, 1, 1), &d);  // w = 0: no translation
    EXPECT_EQ(d, Vec3(2, 1, 1));
    Vec4 h(1, 1, 1, 2);
    // The translation is scaled by w = 2: x = 2 + 1×2 = 4, y = 1 + 2×2 = 5, z = 1 + 3×2 = 7.
    m.transformVector(&h);
    EXPECT_EQ(h, Vec4(4, 5, 7, 2));
    // transformPoint never divides by w.
    Mat4 proj;
    proj.m[15] = 4.0f;
    Vec3 q(1, 2, 3);
    proj.transformPoint(&q);
    EXPECT_EQ(q, Vec3(1, 2, 3));
}

TEST(Mat4, PerspectiveAtDegenerateAnglesLeavesOutputAlone) {
    for (float fov : {180.0f, 0.0f, 360.0f}) {
        Mat4 out = countingMatrix();
        // For 180, 0 and 360 degrees, the call writes nothing, so the sentinel counting matrix
        // survives.
        Mat4::createPerspective(fov, 1.5f, 1.0f, 100.0f, &out);
        EXPECT_EQ(out, countingMatrix()) << fov;
    }
}

TEST(Mat4, PerspectiveElements) {
    Mat4 p = countingMatrix();
    Mat4::createPerspective(90.0f, 2.0f, 1.0f, 3.0f, &p);
    // f is 1/tan of half the field of view in radians. m[0] divides it by the aspect ratio, 2.
    float f = 1.0f / std::tan(90.0f * 0.017453292f * 0.5f);
    EXPECT_EQ(p.m[0], f / 2.0f);
    EXPECT_EQ(p.m[5], f);
    EXPECT_EQ(p.m[10], -2.0f);  // -(3 + 1) / (3 - 1)
    EXPECT_EQ(p.m[11], -1.0f);
    EXPECT_EQ(p.m[14], -3.0f);  // -2 x 3 x 1 / (3 - 1)
    for (int i : {1, 2, 3, 4, 6, 7, 8, 9, 12, 13, 15}) {
        EXPECT_EQ(p.m[i], 0.0f) << i;
    }
}

TEST(Mat4, OrthographicOffCenterMapsTheBoxToClipSpace) {
    Mat4 o;
    Mat4::createOrthographicOffCenter(-2, 2, -1, 1, 1, 3, &o);
    // 2/(right − left) = 2/4 = 0.5. m[5] is 2/(top − bottom) = 1, and m[10] is −2/(far − near) =
    // −1.
    EXPECT_EQ(o.m[0], 0.5f);
    EXPECT_EQ(o.m[5], 1.0f);
    EXPECT_EQ(o.m[10], -1.0f);
    EXPECT_EQ(o.m[12], 0.0f);
    EXPECT_EQ(o.m[13], 0.0f);
    // −(far + near)/(far − near) = −4/2 = −2. The far corner at z = −3 then maps to −1 × −3 − 2 =
    // 1.
    EXPECT_EQ(o.m[14], -2.0f);
    EXPECT_EQ(o.m[15], 1.0f);
    Vec3 corner(2, 1, -3);  // right, top, far
    o.transformPoint(&corner);
    EXPECT_EQ(corner, Vec3(1, 1, 1));
    Mat4 off;
    Mat4::createOrthographicOffCenter(0, 100, 0, 50, -1, 1, &off);
    Vec3 origin(0, 0, 1);  // left, bottom, near
    // x: 2×0/100 − 100/100 = −1, and y likewise. z: −2/2 × 1 − 0 = −1, giving the near-left-bottom
    // clip corner.
    off.transformPoint(&origin);
    EXPECT_EQ(origin, Vec3(-1, -1, -1));
}

TEST(Mat4, LookAtBuildsTheViewMatrix) {
    Mat4 v;
    // An eye on +z looking at the origin with y up needs no rotation, so the view is a pure
    // translation by −eye.
    Mat4::createLookAt(Vec3(0, 0, 5), Vec3(0, 0, 0), Vec3(0, 1, 0), &v);
    Mat4 expected;
    Mat4::createTranslation(0, 0, -5, &expected);
    EXPECT_EQ(v, expected);

    Mat4 side;
    Mat4::createLookAt(Vec3(5, 0, 0), Vec3(0, 0, 0), Vec3(0, 1, 0), &side);
    Vec3 eyeInView(5, 0, 0);
    side.transformPoint(&eyeInView);
    // The eye maps to the view origin. The target lies 5 units straight down −z.
    expectVec3Near(eyeInView, Vec3(0, 0, 0));
    Vec3 target(0, 0, 0);
    side.transformPoint(&target);
    expectVec3Near(target, Vec3(0, 0, -5));  // straight ahead
}

TEST(Mat4, RotationConstructorsAgree) {
    Mat4 z;
    Mat4::createRotationZ(kPi / 2, &z);
    Vec3 x(1, 0, 0);
    z.transformPoint(&x);
    expectVec3Near(x, Vec3(0, 1, 0));

    // The axis is normalised first: an axis of length 2 gives the same matrix.
    Mat4 axis;
    Mat4::createRotation(Vec3(0, 0, 2), kPi / 2, &axis);
    expectMatNear(axis, z, 1e-7f);
    Mat4 unit;
    Mat4::createRotation(Vec3(0, 0, 1), kPi / 2, &unit);
    // Unit and length-2 axes give identical elements, not just close ones.
    EXPECT_EQ(axis, unit);

    Mat4 fromQuat;
    Mat4::createRotation(Quaternion(Vec3(0, 0, 1), kPi / 2), &fromQuat);
    expectMatNear(fromQuat, z, 1e-6f);

    Mat4 rx;
    Mat4::createRotationX(kPi / 2, &rx);
    Vec3 y(0, 1, 0);
    rx.transformPoint(&y);
    expectVec3Near(y, Vec3(0, 0, 1));

    Mat4 ry;
    Mat4::createRotationY(kPi / 2, &ry);
    Vec3 zz(0, 0, 1);
    ry.transformPoint(&zz);
    expectVec3Near(zz, Vec3(1, 0, 0));

    Mat4 general;
    Mat4::createRotation(Vec3(1, 1, 1), 2.0f * kPi / 3.0f, &general);  // cycles the axes
    Vec3 e(1, 0, 0);
    general.transformPoint(&e);
    expectVec3Near(e, Vec3(0, 1, 0));
}

TEST(Mat4, DecomposeTranslationRotationScale) {
    Quaternion q(Vec3(0, 1, 0), 0.7f);
    Mat4 m;
    Mat4::createTranslation(1, 2, 3, &m);
    // Builds T × R × S, so decompose should return exactly these three parts.
    m.rotate(q);
    m.scale(2, 3, 4);

    Vec3 scale;
    Quaternion rotation;
    Vec3 translation;
    ASSERT_TRUE(m.decompose(&scale, &rotation, &translation));
    EXPECT_EQ(translation, Vec3(1, 2, 3));
    expectVec3Near(scale, Vec3(2, 3, 4));
    EXPECT_NEAR(rotation.x, q.x, 1e-5f);
    EXPECT_NEAR(rotation.y, q.y, 1e-5f);
    EXPECT_NEAR(rotation.z, q.z, 1e-5f);
    EXPECT_NEAR(rotation.w, q.w, 1e-5f);

    Vec3 t2;
    m.getTranslation(&t2);
    EXPECT_EQ(t2, translation);
    Vec3 s2;
    m.getScale(&s2);
    EXPECT_EQ(s2, scale);
}

TEST(Mat4, DecomposeNegativeDeterminantAndZeroScale) {
    Mat4 mirror;
    // A mirrored axis is reported as a negative z scale, with an identity rotation. The rotation
    // starts as (1, 2, 3, 4) to show it gets overwritten.
    Mat4::createScale(1, 1, -2, &mirror);
    Vec3 scale;
    Quaternion rotation(1, 2, 3, 4);
    EXPECT_TRUE(mirror.decompose(&scale, &rotation, nullptr));
    EXPECT_EQ(scale, Vec3(1, 1, -2));
    EXPECT_TRUE(rotation.isIdentity());

    Mat4 flat;
    Mat4::createScale(1, 0, 1, &flat);
    Quaternion untouched(1, 2, 3, 4);
    // A zero scale axis makes the rotation unrecoverable, so `getRotation` returns false and
    // leaves its output as it was.
    EXPECT_FALSE(flat.getRotation(&untouched));
    EXPECT_EQ(untouched, Quaternion(1, 2, 3, 4));
    EXPECT_TRUE(flat.decompose(&scale, nullptr, nullptr));  // scale alone still works
    EXPECT_EQ(scale, Vec3(1, 0, 1));
}

TEST(Mat4, DecomposeHalfTurnsTakeTheDiagonalBranches) {
    // A half turn has trace 0, so the quaternion comes from the largest
    // diagonal element.
    const Vec3 axes[] = {Vec3(1, 0, 0), Vec3(0, 1, 0), Vec3(0, 0, 1)};
    for (const Vec3& axis : axes) {
        Mat4 m;
        Mat4::createRotation(axis, kPi, &m);
        Quaternion q;
        ASSERT_TRUE(m.getRotation(&q));
        // q and −q are the same rotation, so the sign is aligned with the axis before comparing.
        float sign = (q.x * axis.x + q.y * axis.y + q.z * axis.z) < 0.0f ? -1.0f : 1.0f;
        EXPECT_NEAR(q.x * sign, axis.x, 1e-5f);
        EXPECT_NEAR(q.y * sign, axis.y, 1e-5f);
        EXPECT_NEAR(q.z * sign, axis.z, 1e-5f);
        EXPECT_NEAR(q.w, 0.0f, 1e-5f);
    }
}

TEST(Mat4, DirectionVectorsReadTheColumns) {
    Mat4 m = countingMatrix();
    Vec3 v;
    m.getUpVector(&v);
    // "Up" reads column 1, (2, 6, 10). "Right" at 857 reads column 0 and "back" at 861 reads
    // column 2. Down, left and forward are their negations.
    EXPECT_EQ(v, Vec3(2, 6, 10));
    m.getDownVector(&v);
    EXPECT_EQ(v, Vec3(-2, -6, -10));
    m.getRightVector(&v);
    EXPECT_EQ(v, Vec3(1, 5, 9));
    m.getLeftVector(&v);
    EXPECT_EQ(v, Vec3(-1, -5, -9));
    m.getBackVector(&v);
    EXPECT_EQ(v, Vec3(3, 7, 11));
    m.getForwardVector(&v);
    EXPECT_EQ(v, Vec3(-3, -7, -11));
}

TEST(Mat4, BillboardFacesTheCameraFromTheObjectsPosition) {
    Vec3 object(1, 2, 3);
    Mat4 b;
    // The camera sits on +z from the object, so the local −z axis must turn toward +z.
    Mat4::createBillboard(object, Vec3(1, 2, 10), Vec3(0, 1, 0), &b);
    // The object's position is the translation.
    EXPECT_EQ(b.m[12], 1.0f);
    EXPECT_EQ(b.m[13], 2.0f);
    EXPECT_EQ(b.m[14], 3.0f);
    EXPECT_EQ(b.m[3], 0.0f);
    EXPECT_EQ(b.m[7], 0.0f);
    EXPECT_EQ(b.m[11], 0.0f);
    EXPECT_EQ(b.m[15], 1.0f);
    // Like a camera, it looks along its local -z: at the camera.
    Vec3 forward(0, 0, -1);
    b.transformVector(&forward);
    expectVec3Near(forward, Vec3(0, 0, 1));

    Mat4 side;
    Mat4::createBillboard(Vec3(0, 0, 0), Vec3(10, 0, 0), Vec3(0, 1, 0), &side);
    Vec3 toCamera(0, 0, -1);
    side.transformVector(&toCamera);
    // With the camera on +x, local −z turns to +x.
    expectVec3Near(toCamera, Vec3(1, 0, 0));
}

TEST(Mat4, BillboardTooCloseToTheCamera) {
    Vec3 object(1, 2, 3);
    Mat4 plain;
    // When the camera sits at the object, there is no direction to face, so only the translation
    // is built.
    Mat4::createBillboard(object, object, Vec3(0, 1, 0), &plain);
    Mat4 expected;
    Mat4::createTranslation(object, &expected);
    EXPECT_EQ(plain, expected);  // no rotation without a forward vector

    // With a forward vector it looks at object - forward.
    Mat4 facing;
    // The object looks at object − forward = object + (1, 0, 0), so local −z turns to +x.
    Mat4::createBillboard(object, object, Vec3(0, 1, 0), Vec3(-1, 0, 0), &facing);
    Vec3 forward(0, 0, -1);
    facing.transformVector(&forward);
    expectVec3Near(forward, Vec3(1, 0, 0));
    EXPECT_EQ(facing.m[12], 1.0f);
}
