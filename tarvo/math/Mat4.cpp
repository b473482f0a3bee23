/*
 * Builds and combines 4 x 4 column-major transforms: static create functions fill a destination
 * from scratch, and the in-place rotate, scale and translate methods build such a matrix and
 * post-multiply it into this one. Products go through a temporary array, so an output may alias an
 * input. determinant, inverse and decompose share one expansion in 2 x 2 minors, and decompose
 * backs the scale, rotation and translation getters.
 */
#include "math/Mat4.h"

#include <cmath>
#include <cstring>

namespace tarvo2d {

const Mat4 Mat4::kIdentity;
const Mat4 Mat4::kZero(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);

void Mat4::createLookAt(const Vec3& eye, const Vec3& target, const Vec3& up, Mat4* dst) {
    Vec3 zaxis;
    // The view's z axis points from the target back to the eye, so the viewer looks down its own
    // -z.
    Vec3::subtract(eye, target, &zaxis);
    zaxis.normalize();

    Vec3 xaxis;
    // up x z and then z x x give a right-handed basis; y is recomputed because the given up need
    // not be perpendicular to z.
    Vec3::cross(up, zaxis, &xaxis);
    xaxis.normalize();

    Vec3 yaxis;
    Vec3::cross(zaxis, xaxis, &yaxis);
    yaxis.normalize();

    float* d = dst->m;
    // The axes go in as rows of the 3 x 3 part (d[0], d[4], d[8] for x), which is the transpose of
    // the camera's rotation and so undoes it; the translation below then moves the eye to the
    // origin.
    d[0] = xaxis.x;
    d[1] = yaxis.x;
    d[2] = zaxis.x;
    d[3] = 0.0f;
    d[4] = xaxis.y;
    d[5] = yaxis.y;
    d[6] = zaxis.y;
    d[7] = 0.0f;
    d[8] = xaxis.z;
    d[9] = yaxis.z;
    d[10] = zaxis.z;
    d[11] = 0.0f;
    d[12] = -Vec3::dot(xaxis, eye);
    d[13] = -Vec3::dot(yaxis, eye);
    d[14] = -Vec3::dot(zaxis, eye);
    d[15] = 1.0f;
}

void Mat4::createPerspective(float fieldOfViewY, float aspectRatio, float zNear, float zFar, Mat4* dst) {
    float theta = fieldOfViewY * kMathDegToRad * 0.5f;
    // Example: a 90 degree field gives theta pi / 4, fmod leaves pi / 4 and factor becomes 1. A
    // 180 degree field gives pi / 2, fmod is near 0 and the function returns. The fabs also covers
    // negative fields, where fmod keeps the sign.
    if (std::fabs(std::fmod(theta, kMathPiOver2)) < kMathEpsilon) {
        // tan() is 0 or infinite here: no usable projection.
        return;
    }
    float factor = 1.0f / std::tan(theta);
    // Zeroing first leaves m[15] at 0, and with m[11] at -1 the clip w becomes -z, so the divide
    // by w gives the perspective.
    std::memset(dst->m, 0, sizeof(dst->m));
    dst->m[0] = factor / aspectRatio;
    dst->m[5] = factor;
    // These two entries map z = -zNear to -1 and z = -zFar to +1 after the divide. Example: zNear
    // 1 and zFar 3 give m[10] = -2 and m[14] = -3, so z = -1 yields -1 / 1 and z = -3 yields 3 /
    // 3.
    dst->m[10] = -(zFar + zNear) / (zFar - zNear);
    dst->m[11] = -1.0f;
    dst->m[14] = -2.0f * zFar * zNear / (zFar - zNear);
}

void Mat4::createOrthographicOffCenter(float left, float right, float bottom, float top, float zNear,
                                       float zFar, Mat4* dst) {
    std::memset(dst->m, 0, sizeof(dst->m));
    // Each axis maps linearly onto -1..1; for example, left 0 and right 4 give m[0] = 0.5 and
    // m[12] = -1, so x = 0 lands on -1 and x = 4 on 1. Depth maps -zNear to -1 and -zFar to 1.
    dst->m[0] = 2.0f / (right - left);
    dst->m[5] = 2.0f / (top - bottom);
    dst->m[10] = 2.0f / (zNear - zFar);
    dst->m[12] = (left + right) / (left - right);
    dst->m[13] = (top + bottom) / (bottom - top);
    dst->m[14] = (zNear + zFar) / (zNear - zFar);
    dst->m[15] = 1.0f;
}

void Mat4::createBillboard(const Vec3& objectPosition, const Vec3& cameraPosition,
                           const Vec3& cameraUpVector, Mat4* dst) {
    createBillboardHelper(objectPosition, cameraPosition, cameraUpVector, nullptr, dst);
}

void Mat4::createBillboard(const Vec3& objectPosition, const Vec3& cameraPosition,
                           const Vec3& cameraUpVector, const Vec3& cameraForwardVector, Mat4* dst) {
    createBillboardHelper(objectPosition, cameraPosition, cameraUpVector, &cameraForwardVector, dst);
}

void Mat4::createBillboardHelper(const Vec3& objectPosition, const Vec3& cameraPosition,
                                 const Vec3& cameraUpVector, const Vec3* cameraForwardVector, Mat4* dst) {
    // The squared length of the vector built from the two positions decides whether the camera is
    // far enough away to look at.
    Vec3 delta(objectPosition, cameraPosition);
    bool farEnough = delta.lengthSquared() > kMathEpsilon;

    dst->setIdentity();
    dst->m[12] = objectPosition.x;
    dst->m[13] = objectPosition.y;
    dst->m[14] = objectPosition.z;

    if (!farEnough && !cameraForwardVector) {
        return;
    }
    // When the object is too close, the target is chosen so that createLookAt's z axis, eye minus
    // target, is the camera's forward vector itself.
    Vec3 target = farEnough ? cameraPosition : objectPosition - *cameraForwardVector;
    // The view matrix looking from the object at the target has the object's
    // axes as the rows of its 3 x 3 part; the billboard's rotation is its
    // transpose, whose z axis points from the target to the object.
    Mat4 lookAt;
    createLookAt(objectPosition, target, cameraUpVector, &lookAt);
    // The 3 x 3 part is copied transposed; m[3], m[7], m[11] and the translation written above
    // stay as set.
    dst->m[0] = lookAt.m[0];
    dst->m[1] = lookAt.m[4];
    dst->m[2] = lookAt.m[8];
    dst->m[4] = lookAt.m[1];
    dst->m[5] = lookAt.m[5];
    dst->m[6] = lookAt.m[9];
    dst->m[8] = lookAt.m[2];
    dst->m[9] = lookAt.m[6];
    dst->m[10] = lookAt.m[10];
}

void Mat4::createScale(const Vec3& scale, Mat4* dst) {
    createScale(scale.x, scale.y, scale.z, dst);
}

void Mat4::createScale(float xScale, float yScale, float zScale, Mat4* dst) {
    *dst = kIdentity;
    dst->m[0] = xScale;
    dst->m[5] = yScale;
    dst->m[10] = zScale;
}

// Unit-quaternion-to-matrix formula; a non-unit q also scales. Example: 90 degrees about z, q =
// (0, 0, 0.7071, 0.7071), gives zz2 = 1 and wz2 = 1, so d[0] = 0, d[1] = 1, d[4] = -1 and d[5] =
// 0, turning the x axis onto y.
void Mat4::createRotation(const Quaternion& q, Mat4* dst) {
    float x2 = q.x + q.x;
    float y2 = q.y + q.y;
    float z2 = q.z + q.z;

    float xx2 = q.x * x2;
    float yy2 = q.y * y2;
    float zz2 = q.z * z2;
    float xy2 = q.x * y2;
    float xz2 = q.x * z2;
    float yz2 = q.y * z2;
    float wx2 = q.w * x2;
    float wy2 = q.w * y2;
    float wz2 = q.w * z2;

    float* d = dst->m;
    d[0] = 1.0f - yy2 - zz2;
    d[1] = xy2 + wz2;
    d[2] = xz2 - wy2;
    d[3] = 0.0f;
    d[4] = xy2 - wz2;
    d[5] = 1.0f - xx2 - zz2;
    d[6] = yz2 + wx2;
    d[7] = 0.0f;
    d[8] = xz2 + wy2;
    d[9] = yz2 - wx2;
    d[10] = 1.0f - xx2 - yy2;
    d[11] = 0.0f;
    d[12] = 0.0f;
    d[13] = 0.0f;
    d[14] = 0.0f;
    d[15] = 1.0f;
}

void Mat4::createRotation(const Vec3& axis, float angle, Mat4* dst) {
    float x = axis.x;
    float y = axis.y;
    float z = axis.z;

    float n = x * x + y * y + z * z;
    if (n != 1.0f) {
        n = std::sqrt(n);
        if (n > kMathEpsilon) {
            x /= n;
            y /= n;
            z /= n;
        }
    }

    // Rodrigues' rotation with the angle in radians. Example: axis (0, 0, 2) at pi / 2 becomes (0,
    // 0, 1); c is about 0, s = 1 and t = 1, so d[1] = 1, d[4] = -1 and d[10] = 1, a quarter turn
    // about z.
    float c = std::cos(angle);
    float s = std::sin(angle);
    float t = 1.0f - c;
    float tx = t * x;
    float ty = t * y;
    float tz = t * z;
    float txy = tx * y;
    float txz = tx * z;
    float tyz = ty * z;
    float sx = s * x;
    float sy = s * y;
    float sz = s * z;

    float* d = dst->m;
    d[0] = c + tx * x;
    d[1] = txy + sz;
    d[2] = txz - sy;
    d[3] = 0.0f;
    d[4] = txy - sz;
    d[5] = c + ty * y;
    d[6] = tyz + sx;
    d[7] = 0.0f;
    d[8] = txz + sy;
    d[9] = tyz - sx;
    d[10] = c + tz * z;
    d[11] = 0.0f;
    d[12] = 0.0f;
    d[13] = 0.0f;
    d[14] = 0.0f;
    d[15] = 1.0f;
}

void Mat4::createRotationX(float angle, Mat4* dst) {
    *dst = kIdentity;
    float c = std::cos(angle);
    float s = std::sin(angle);
    // Column 1 becomes (0, c, s): a positive angle turns y toward +z, counter-clockwise when
    // looking from +x toward the origin.
    dst->m[5] = c;
    dst->m[6] = s;
    dst->m[9] = -s;
    dst->m[10] = c;
}

void Mat4::createRotationY(float angle, Mat4* dst) {
    *dst = kIdentity;
    float c = std::cos(angle);
    float s = std::sin(angle);
    dst->m[0] = c;
    dst->m[2] = -s;
    dst->m[8] = s;
    dst->m[10] = c;
}

void Mat4::createRotationZ(float angle, Mat4* dst) {
    *dst = kIdentity;
    float c = std::cos(angle);
    float s = std::sin(angle);
    dst->m[0] = c;
    dst->m[1] = s;
    dst->m[4] = -s;
    dst->m[5] = c;
}

void Mat4::createTranslation(const Vec3& translation, Mat4* dst) {
    createTranslation(translation.x, translation.y, translation.z, dst);
}

void Mat4::createTranslation(float xTranslation, float yTranslation, float zTranslation, Mat4* dst) {
    *dst = kIdentity;
    dst->m[12] = xTranslation;
    dst->m[13] = yTranslation;
    dst->m[14] = zTranslation;
}

void Mat4::add(float scalar, Mat4* dst) const {
    for (int i = 0; i < 16; ++i) {
        dst->m[i] = m[i] + scalar;
    }
}

void Mat4::add(const Mat4& m1, const Mat4& m2, Mat4* dst) {
    for (int i = 0; i < 16; ++i) {
        dst->m[i] = m1.m[i] + m2.m[i];
    }
}

void Mat4::subtract(const Mat4& m1, const Mat4& m2, Mat4* dst) {
    for (int i = 0; i < 16; ++i) {
        dst->m[i] = m1.m[i] - m2.m[i];
    }
}

void Mat4::multiply(const Mat4& mat, float scalar, Mat4* dst) {
    for (int i = 0; i < 16; ++i) {
        dst->m[i] = mat.m[i] * scalar;
    }
}

void Mat4::negate() {
    for (float& v : m) {
        v = -v;
    }
}

Mat4 Mat4::getNegated() const {
    Mat4 r(*this);
    r.negate();
    return r;
}

void Mat4::multiply(const Mat4& m1, const Mat4& m2, Mat4* dst) {
    const float* a = m1.m;
    const float* b = m2.m;
    // The product is gathered in a local array and copied out only at the end, because dst may be
    // m1 or m2 and early writes would corrupt later terms.
    float product[16];
    for (int col = 0; col < 4; ++col) {
        const float* bc = b + col * 4;
        for (int row = 0; row < 4; ++row) {
            // Entry (row, col) is row `row` of m1 (stride 4) dotted with column `col` of m2.
            // Example: a translation by (5, 0, 0) times a scale by 2 doubles a point and then
            // moves it, so (1, 0, 0) goes to (7, 0, 0).
            product[col * 4 + row] = a[row] * bc[0] + a[4 + row] * bc[1] + a[8 + row] * bc[2] + a[12 + row] * bc[3];
        }
    }
    std::memcpy(dst->m, product, sizeof(product));
}

void Mat4::transpose() {
    *this = getTransposed();
}

Mat4 Mat4::getTransposed() const {
    Mat4 r;
    for (int col = 0; col < 4; ++col) {
        for (int row = 0; row < 4; ++row) {
            r.m[row * 4 + col] = m[col * 4 + row];
        }
    }
    return r;
}

float Mat4::determinant() const {
    // Signed sum of products of complementary 2 x 2 minors; for the identity only a0 and b5 are 1,
    // giving 1.
    float a0 = m[0] * m[5] - m[1] * m[4];
    float a1 = m[0] * m[6] - m[2] * m[4];
    float a2 = m[0] * m[7] - m[3] * m[4];
    float a3 = m[1] * m[6] - m[2] * m[5];
    float a4 = m[1] * m[7] - m[3] * m[5];
    float a5 = m[2] * m[7] - m[3] * m[6];
    float b0 = m[8] * m[13] - m[9] * m[12];
    float b1 = m[8] * m[14] - m[10] * m[12];
    float b2 = m[8] * m[15] - m[11] * m[12];
    float b3 = m[9] * m[14] - m[10] * m[13];
    float b4 = m[9] * m[15] - m[11] * m[13];
    float b5 = m[10] * m[15] - m[11] * m[14];
    return a0 * b5 - a1 * b4 + a2 * b3 + a3 * b2 - a4 * b1 + a5 * b0;
}

bool Mat4::inverse() {
    // 2 x 2 minors of the upper (a) and lower (b) column pairs; the
    // determinant and the adjugate are both built from them.
    float a0 = m[0] * m[5] - m[1] * m[4];
    float a1 = m[0] * m[6] - m[2] * m[4];
    float a2 = m[0] * m[7] - m[3] * m[4];
    float a3 = m[1] * m[6] - m[2] * m[5];
    float a4 = m[1] * m[7] - m[3] * m[5];
    float a5 = m[2] * m[7] - m[3] * m[6];
    float b0 = m[8] * m[13] - m[9] * m[12];
    float b1 = m[8] * m[14] - m[10] * m[12];
    float b2 = m[8] * m[15] - m[11] * m[12];
    float b3 = m[9] * m[14] - m[10] * m[13];
    float b4 = m[9] * m[15] - m[11] * m[13];
    float b5 = m[10] * m[15] - m[11] * m[14];

    float det = a0 * b5 - a1 * b4 + a2 * b3 + a3 * b2 - a4 * b1 + a5 * b0;
    if (std::fabs(det) <= kMathTolerance) {
        return false;
    }

    float adj[16];
    // adj holds the adjugate, column-major like m; each entry is a 3 x 3 cofactor rebuilt from the
    // shared minors, so no minor is computed twice.
    adj[0] = m[5] * b5 - m[6] * b4 + m[7] * b3;
    adj[1] = -m[1] * b5 + m[2] * b4 - m[3] * b3;
    adj[2] = m[13] * a5 - m[14] * a4 + m[15] * a3;
    adj[3] = -m[9] * a5 + m[10] * a4 - m[11] * a3;

    adj[4] = -m[4] * b5 + m[6] * b2 - m[7] * b1;
    adj[5] = m[0] * b5 - m[2] * b2 + m[3] * b1;
    adj[6] = -m[12] * a5 + m[14] * a2 - m[15] * a1;
    adj[7] = m[8] * a5 - m[10] * a2 + m[11] * a1;

    adj[8] = m[4] * b4 - m[5] * b2 + m[7] * b0;
    adj[9] = -m[0] * b4 + m[1] * b2 - m[3] * b0;
    adj[10] = m[12] * a4 - m[13] * a2 + m[15] * a0;
    adj[11] = -m[8] * a4 + m[9] * a2 - m[11] * a0;

    adj[12] = -m[4] * b3 + m[5] * b1 - m[6] * b0;
    adj[13] = m[0] * b3 - m[1] * b1 + m[2] * b0;
    adj[14] = -m[12] * a3 + m[13] * a1 - m[14] * a0;
    adj[15] = m[8] * a3 - m[9] * a1 + m[10] * a0;

    // All of adj is finished before m is overwritten, since every entry reads the original m.
    for (int i = 0; i < 16; ++i) {
        m[i] = adj[i] / det;
    }
    return true;
}

Mat4 Mat4::getInversed() const {
    // The bool from inverse() is not passed on, so for a matrix that inverse() rejects the result
    // equals this matrix.
    Mat4 r(*this);
    r.inverse();
    return r;
}

bool Mat4::decompose(Vec3* scale, Quaternion* rotation, Vec3* translation) const {
    if (translation) {
        translation->x = m[12];
        translation->y = m[13];
        translation->z = m[14];
    }
    if (!scale && !rotation) {
        return true;
    }

    Vec3 xaxis(m[0], m[1], m[2]);
    Vec3 yaxis(m[4], m[5], m[6]);
    Vec3 zaxis(m[8], m[9], m[10]);
    // Each scale is the length of its basis column; for example, createScale(2, 3, -4) gives
    // lengths 2, 3 and 4 and a determinant of -24, so the scale becomes (2, 3, -4).
    float scaleX = xaxis.length();
    float scaleY = yaxis.length();
    float scaleZ = zaxis.length();
    // A reflection shows as a negative determinant; it is given to z.
    if (determinant() < 0.0f) {
        scaleZ = -scaleZ;
    }
    if (scale) {
        scale->x = scaleX;
        scale->y = scaleY;
        scale->z = scaleZ;
    }
    if (!rotation) {
        return true;
    }
    // The axes are divided by the scales next, so a near-zero scale would leave no usable
    // rotation.
    if (scaleX < kMathTolerance || scaleY < kMathTolerance || std::fabs(scaleZ) < kMathTolerance) {
        return false;
    }

    xaxis = xaxis / scaleX;
    yaxis = yaxis / scaleY;
    zaxis = zaxis / scaleZ;

    float trace = xaxis.x + yaxis.y + zaxis.z + 1.0f;
    // The branch follows the largest of the trace and the three diagonal terms, keeping the square
    // root away from zero. For the (2, 3, -4) scale the axes become the identity, the trace is 4,
    // s = 0.25, and the result is w = 1 and x = y = z = 0.
    if (trace > kMathEpsilon) {
        float s = 0.5f / std::sqrt(trace);
        rotation->w = 0.25f / s;
        rotation->x = (yaxis.z - zaxis.y) * s;
        rotation->y = (zaxis.x - xaxis.z) * s;
        rotation->z = (xaxis.y - yaxis.x) * s;
    } else if (xaxis.x > yaxis.y && xaxis.x > zaxis.z) {
        float s = 0.5f / std::sqrt(1.0f + xaxis.x - yaxis.y - zaxis.z);
        rotation->w = (yaxis.z - zaxis.y) * s;
        rotation->x = 0.25f / s;
        rotation->y = (yaxis.x + xaxis.y) * s;
        rotation->z = (zaxis.x + xaxis.z) * s;
    } else if (yaxis.y > zaxis.z) {
        float s = 0.5f / std::sqrt(1.0f + yaxis.y - xaxis.x - zaxis.z);
        rotation->w = (zaxis.x - xaxis.z) * s;
        rotation->x = (yaxis.x + xaxis.y) * s;
        rotation->y = 0.25f / s;
        rotation->z = (zaxis.y + yaxis.z) * s;
    } else {
        float s = 0.5f / std::sqrt(1.0f + zaxis.z - xaxis.x - yaxis.y);
        rotation->w = (xaxis.y - yaxis.x) * s;
        rotation->x = (zaxis.x + xaxis.z) * s;
        rotation->y = (zaxis.y + yaxis.z) * s;
        rotation->z = 0.25f / s;
    }
    return true;
}

void Mat4::getScale(Vec3* scale) const {
    decompose(scale, nullptr, nullptr);
}

bool Mat4::getRotation(Quaternion* rotation) const {
    return decompose(nullptr, rotation, nullptr);
}

void Mat4::getTranslation(Vec3* translation) const {
    decompose(nullptr, nullptr, translation);
}

void Mat4::getUpVector(Vec3* dst) const {
    // The second column is the local y axis in parent space. Down, left, right and back are the
    // negated or plain first and third columns, and forward is the negated third, matching
    // createLookAt's -z viewing direction.
    dst->set(m[4], m[5], m[6]);
}

void Mat4::getDownVector(Vec3* dst) const {
    dst->set(-m[4], -m[5], -m[6]);
}

void Mat4::getLeftVector(Vec3* dst) const {
    dst->set(-m[0], -m[1], -m[2]);
}

void Mat4::getRightVector(Vec3* dst) const {
    dst->set(m[0], m[1], m[2]);
}

void Mat4::getForwardVector(Vec3* dst) const {
    dst->set(-m[8], -m[9], -m[10]);
}

void Mat4::getBackVector(Vec3* dst) const {
    dst->set(m[8], m[9], m[10]);
}

void Mat4::rotate(const Quaternion& q) {
    Mat4 r;
    createRotation(q, &r);
    // Post-multiplying applies the new rotation in local space, before the existing transform:
    // translate(5, 0, 0) and then rotateZ(pi / 2) send (1, 0, 0) to about (5, 1, 0).
    multiply(*this, r, this);
}

void Mat4::rotate(const Vec3& axis, float angle) {
    Mat4 r;
    createRotation(axis, angle, &r);
    multiply(*this, r, this);
}

void Mat4::rotateX(float angle) {
    Mat4 r;
    createRotationX(angle, &r);
    multiply(*this, r, this);
}

void Mat4::rotateY(float angle) {
    Mat4 r;
    createRotationY(angle, &r);
    multiply(*this, r, this);
}

void Mat4::rotateZ(float angle) {
    Mat4 r;
    createRotationZ(angle, &r);
    multiply(*this, r, this);
}

void Mat4::scale(float value) {
    scale(value, value, value);
}

void Mat4::scale(float xScale, float yScale, float zScale) {
    Mat4 s;
    createScale(xScale, yScale, zScale, &s);
    multiply(*this, s, this);
}

void Mat4::scale(const Vec3& s) {
    scale(s.x, s.y, s.z);
}

void Mat4::translate(float x, float y, float z) {
    Mat4 t;
    createTranslation(x, y, z, &t);
    multiply(*this, t, this);
}

void Mat4::translate(const Vec3& t) {
    translate(t.x, t.y, t.z);
}

bool Mat4::isIdentity() const {
    return *this == kIdentity;
}

void Mat4::set(float m11, float m12, float m13, float m14, float m21, float m22, float m23, float m24,
               float m31, float m32, float m33, float m34, float m41, float m42, float m43, float m44) {
    *this = Mat4(m11, m12, m13, m14, m21, m22, m23, m24, m31, m32, m33, m34, m41, m42, m43, m44);
}

void Mat4::set(const float* columnMajor) {
    std::memcpy(m, columnMajor, sizeof(m));
}

void Mat4::setZero() {
    std::memset(m, 0, sizeof(m));
}

void Mat4::transformVector(const Vec4& v, Vec4* dst) const {
    // Results stay in locals until all four are done, so dst may be the same object as v.
    float rx = v.x * m[0] + v.y * m[4] + v.z * m[8] + v.w * m[12];
    float ry = v.x * m[1] + v.y * m[5] + v.z * m[9] + v.w * m[13];
    float rz = v.x * m[2] + v.y * m[6] + v.z * m[10] + v.w * m[14];
    float rw = v.x * m[3] + v.y * m[7] + v.z * m[11] + v.w * m[15];
    dst->x = rx;
    dst->y = ry;
    dst->z = rz;
    dst->w = rw;
}

bool Mat4::operator==(const Mat4& mat) const {
    for (int i = 0; i < 16; ++i) {
        // Plain float comparison: -0 and 0 match, and a NaN entry makes a matrix unequal even to
        // itself.
        if (m[i] != mat.m[i]) {
            return false;
        }
    }
    return true;
}

}  // namespace tarvo2d
