// 4 x 4 float matrix, column-major: m[0..3] is the first column and the
// translation lives in m[12], m[13], m[14]. Vectors are columns, so in
// multiply(a, b) the matrix b is applied to a vector first. Plain value; any
// thread.
#pragma once

#include "math/MathBase.h"
#include "math/Quaternion.h"
#include "math/Vec3.h"
#include "math/Vec4.h"

namespace tarvo2d {

class Mat4 {
public:
    float m[16];

    // The identity.
    constexpr Mat4() : m{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1} {}
    // Sixteen values given row by row (mRC is row R, column C), stored column-major.
    constexpr Mat4(float m11, float m12, float m13, float m14, float m21, float m22, float m23, float m24,
                   float m31, float m32, float m33, float m34, float m41, float m42, float m43, float m44)
        : m{m11, m21, m31, m41, m12, m22, m32, m42, m13, m23, m33, m43, m14, m24, m34, m44} {}
    // Sixteen values in column-major order.
    explicit Mat4(const float* columnMajor) { set(columnMajor); }

    static const Mat4 kIdentity;
    static const Mat4 kZero;

    // Builders: each writes the whole of *dst.
    static void createLookAt(const Vec3& eye, const Vec3& target, const Vec3& up, Mat4* dst);
    // Leaves *dst untouched when half the field of view is a multiple of pi / 2.
    static void createPerspective(float fieldOfViewY, float aspectRatio, float zNear, float zFar, Mat4* dst);
    static void createOrthographicOffCenter(float left, float right, float bottom, float top, float zNear,
                                            float zFar, Mat4* dst);
    // Identity translated to the object (m12, m13, m14) and, when object and
    // camera are far enough apart, turned so that its local -z looks at the
    // camera (the rotation part of createLookAt(object, camera, up), transposed).
    static void createBillboard(const Vec3& objectPosition, const Vec3& cameraPosition,
                                const Vec3& cameraUpVector, Mat4* dst);
    // As above; when the object is too close to the camera it looks at
    // objectPosition - cameraForwardVector instead.
    static void createBillboard(const Vec3& objectPosition, const Vec3& cameraPosition,
                                const Vec3& cameraUpVector, const Vec3& cameraForwardVector, Mat4* dst);
    static void createScale(const Vec3& scale, Mat4* dst);
    static void createScale(float xScale, float yScale, float zScale, Mat4* dst);
    static void createRotation(const Quaternion& quat, Mat4* dst);
    static void createRotation(const Vec3& axis, float angle, Mat4* dst);
    static void createRotationX(float angle, Mat4* dst);
    static void createRotationY(float angle, Mat4* dst);
    static void createRotationZ(float angle, Mat4* dst);
    static void createTranslation(const Vec3& translation, Mat4* dst);
    static void createTranslation(float xTranslation, float yTranslation, float zTranslation, Mat4* dst);

    // Element-wise.
    void add(float scalar) { add(scalar, this); }
    void add(float scalar, Mat4* dst) const;
    void add(const Mat4& mat) { add(*this, mat, this); }
    static void add(const Mat4& m1, const Mat4& m2, Mat4* dst);
    void subtract(const Mat4& mat) { subtract(*this, mat, this); }
    static void subtract(const Mat4& m1, const Mat4& m2, Mat4* dst);
    void multiply(float scalar) { multiply(*this, scalar, this); }
    void multiply(float scalar, Mat4* dst) const { multiply(*this, scalar, dst); }
    static void multiply(const Mat4& mat, float scalar, Mat4* dst);
    void negate();
    Mat4 getNegated() const;

    // this = this x mat.
    void multiply(const Mat4& mat) { multiply(*this, mat, this); }
    // dst = m1 x m2; dst may be either input.
    static void multiply(const Mat4& m1, const Mat4& m2, Mat4* dst);

    void transpose();
    Mat4 getTransposed() const;

    float determinant() const;
    // Replaces this by its inverse; when |determinant| <= kMathTolerance it
    // stays as it is and false is returned.
    bool inverse();
    Mat4 getInversed() const;

    // Splits into scale, rotation and translation; any output may be null.
    // False when a rotation is asked for and a scale is below kMathTolerance.
    bool decompose(Vec3* scale, Quaternion* rotation, Vec3* translation) const;
    void getScale(Vec3* scale) const;
    bool getRotation(Quaternion* rotation) const;
    void getTranslation(Vec3* translation) const;
    void getUpVector(Vec3* dst) const;
    void getDownVector(Vec3* dst) const;
    void getLeftVector(Vec3* dst) const;
    void getRightVector(Vec3* dst) const;
    void getForwardVector(Vec3* dst) const;
    void getBackVector(Vec3* dst) const;

    // In place: this = this x (the created matrix).
    void rotate(const Quaternion& q);
    void rotate(const Vec3& axis, float angle);
    void rotateX(float angle);
    void rotateY(float angle);
    void rotateZ(float angle);
    void scale(float value);
    void scale(float xScale, float yScale, float zScale);
    void scale(const Vec3& s);
    void translate(float x, float y, float z);
    void translate(const Vec3& t);

    bool isIdentity() const;
    void set(float m11, float m12, float m13, float m14, float m21, float m22, float m23, float m24,
             float m31, float m32, float m33, float m34, float m41, float m42, float m43, float m44);
    void set(const float* columnMajor);
    void set(const Mat4& mat) { *this = mat; }
    void setIdentity() { *this = kIdentity; }
    void setZero();

    // (M (x, y, z, 1)).xyz, in place, without division by w.
    void transformPoint(Vec3* point) const { transformVector(point->x, point->y, point->z, 1.0f, point); }
    void transformPoint(const Vec3& point, Vec3* dst) const { transformVector(point.x, point.y, point.z, 1.0f, dst); }
    // (M (x, y, z, 0)).xyz.
    void transformVector(Vec3* vector) const { transformVector(vector->x, vector->y, vector->z, 0.0f, vector); }
    void transformVector(const Vec3& vector, Vec3* dst) const { transformVector(vector.x, vector.y, vector.z, 0.0f, dst); }
    // (M (x, y, z, w)).xyz.
    void transformVector(float x, float y, float z, float w, Vec3* dst) const {
        float rx = x * m[0] + y * m[4] + z * m[8] + w * m[12];
        float ry = x * m[1] + y * m[5] + z * m[9] + w * m[13];
        float rz = x * m[2] + y * m[6] + z * m[10] + w * m[14];
        dst->x = rx;
        dst->y = ry;
        dst->z = rz;
    }
    // M v.
    void transformVector(Vec4* vector) const { transformVector(*vector, vector); }
    void transformVector(const Vec4& vector, Vec4* dst) const;

    Mat4 operator+(const Mat4& mat) const { Mat4 r; add(*this, mat, &r); return r; }
    Mat4& operator+=(const Mat4& mat) { add(mat); return *this; }
    Mat4 operator-(const Mat4& mat) const { Mat4 r; subtract(*this, mat, &r); return r; }
    Mat4& operator-=(const Mat4& mat) { subtract(mat); return *this; }
    Mat4 operator-() const { return getNegated(); }
    Mat4 operator*(const Mat4& mat) const { Mat4 r; multiply(*this, mat, &r); return r; }
    Mat4& operator*=(const Mat4& mat) { multiply(mat); return *this; }
    Mat4 operator*(float scalar) const { Mat4 r; multiply(*this, scalar, &r); return r; }
    bool operator==(const Mat4& mat) const;
    bool operator!=(const Mat4& mat) const { return !(*this == mat); }

private:
    static void createBillboardHelper(const Vec3& objectPosition, const Vec3& cameraPosition,
                                      const Vec3& cameraUpVector, const Vec3* cameraForwardVector, Mat4* dst);
};

inline Vec4 operator*(const Mat4& m, const Vec4& v) {
    Vec4 r;
    m.transformVector(v, &r);
    return r;
}

}  // namespace tarvo2d
