/*
 * Turns the camera's settings and placement into view and projection matrices and copies them,
 * with the clear values and target, into a View for the renderer. It also maps points between
 * screen pixels and world space. Placement comes from the node when one is set, and otherwise from
 * setWorldMatrix. Every public method that needs the matrices reruns computeMatrices for the size
 * it is given, so the cached matrices match the most recent call.
 */
#include "renderer/scene/Camera.h"

#include "math/Vec4.h"
#include "renderer/core/View.h"
#include "renderer/gfx/FrameBuffer.h"
#include "renderer/scene/NodeProxy.h"

namespace tarvo2d {
namespace renderer {

namespace {
// Used only to turn the radian field of view into degrees for createPerspective.
constexpr float kPi = 3.1415926f;

// `point` through `matrix` with the division by w (skipped when w is 0).
Vec3 transformProjective(const Mat4& matrix, float x, float y, float z) {
    Vec4 v(x, y, z, 1.0f);
    matrix.transformVector(&v);
    // A w of 0 would divide by zero, so the components are returned undivided.
    if (v.w != 0.0f) {
        return Vec3(v.x / v.w, v.y / v.w, v.z / v.w);
    }
    return Vec3(v.x, v.y, v.z);
}
}  // namespace

Camera::~Camera() {
    safeRelease(_node);
    safeRelease(_frameBuffer);
}

void Camera::setNode(NodeProxy* node) {
    assignRetained(_node, node);
    // Cleared so the renderer can warn again if this camera later has no node.
    _warnedNoNode = false;
}

void Camera::setColor(float r, float g, float b, float a) {
    _color[0] = r;
    _color[1] = g;
    _color[2] = b;
    _color[3] = a;
}

void Camera::setFrameBuffer(FrameBuffer* frameBuffer) {
    assignRetained(_frameBuffer, frameBuffer);
}

void Camera::setRect(float x, float y, float w, float h) {
    _rect[0] = x;
    _rect[1] = y;
    _rect[2] = w;
    _rect[3] = h;
}

void Camera::setWorldMatrix(const Mat4& worldMatrix) {
    // _temp keeps the full translation; screenToWorld uses it as the camera position.
    worldMatrix.getTranslation(&_temp);
    Vec3 scale;
    Quaternion rotation;
    Vec3 translation;
    // Scale is dropped and _worldRT becomes translation times rotation. When decompose fails, only
    // the translation is kept.
    if (worldMatrix.decompose(&scale, &rotation, &translation)) {
        Mat4::createTranslation(translation, &_worldRT);
        Mat4 r;
        Mat4::createRotation(rotation, &r);
        _worldRT.multiply(r);
    } else {
        Mat4::createTranslation(_temp, &_worldRT);
    }
    _worldRTInv = _worldRT.getInversed();
}

void Camera::computeMatrices(int width, int height) {
    // A node overrides any matrix given to setWorldMatrix every time the matrices are computed.
    if (_node != nullptr) {
        _node->getWorldRT(&_worldRT);
        _node->getWorldPosition(&_temp);
    }
    _matView = _worldRT.getInversed();
    _worldRTInv = _matView;
    // A height of 0 falls back to aspect 1. For 1280x720 with orthoHeight 10, x is about 17.78,
    // giving a box from -17.78 to 17.78 by -10 to 10, so orthoHeight is a half height.
    const float aspect = height != 0 ? static_cast<float>(width) / static_cast<float>(height) : 1.0f;
    if (_type != PERSPECTIVE) {
        const float x = aspect * _orthoHeight;
        Mat4::createOrthographicOffCenter(-x, x, -_orthoHeight, _orthoHeight, _near, _far,
                                          &_matProj);
    } else {
        // For example, the default 0.7853982 radians becomes 45 degrees.
        Mat4::createPerspective(_fov / kPi * 180.0f, aspect, _near, _far, &_matProj);
    }
    Mat4::multiply(_matProj, _matView, &_matViewProj);
    _matInvViewProj = _matViewProj.getInversed();
}

void Camera::extractView(View& view, int width, int height) {
    // A target frame buffer's size replaces the size passed in.
    if (_frameBuffer != nullptr) {
        width = _frameBuffer->getWidth();
        height = _frameBuffer->getHeight();
    }
    // The rect fractions become pixels: with x 0.5 and a width of 800, the view starts at 400.
    view.rect[0] = _rect[0] * width;
    view.rect[1] = _rect[1] * height;
    view.rect[2] = _rect[2] * width;
    view.rect[3] = _rect[3] * height;
    for (int i = 0; i < 4; ++i) {
        view.color[i] = _color[i];
    }
    view.depth = static_cast<int32_t>(_depth);
    view.stencil = _stencil;
    view.clearFlags = _clearFlags;

    computeMatrices(width, height);
    view.matView = _matView;
    // The inverse view is the camera-to-world rotation-translation.
    view.matViewInv = _worldRT;
    view.matProj = _matProj;
    view.matViewProj = _matViewProj;
    view.matInvViewProj = _matInvViewProj;

    view.stages = _stages;
    view.frameBuffer = _frameBuffer;
    view.cullingMask = _cullingMask;
    // Null marks this as a camera view; a light's extractView sets itself here instead.
    view.shadowLight = nullptr;
}

void Camera::screenToWorld(Vec3& out, const Vec3& screenPos, int width, int height) {
    computeMatrices(width, height);
    const float cx = _rect[0] * width;
    const float cy = _rect[1] * height;
    const float cw = _rect[2] * width;
    const float ch = _rect[3] * height;
    // Pixels inside the camera rect map to the -1 to 1 range. With a full rect 800 wide, x 600
    // gives 600 * 2 / 800 - 1 = 0.5.
    const float nx = (screenPos.x - cx) * 2.0f / cw - 1.0f;
    const float ny = (screenPos.y - cy) * 2.0f / ch - 1.0f;
    if (_type != PERSPECTIVE) {
        // Orthographic: the 0 to 1 depth maps to -1 to 1 and the point is unprojected directly.
        out = transformProjective(_matInvViewProj, nx, ny, screenPos.z * 2.0f - 1.0f);
        return;
    }
    // Perspective: the point on the far plane is unprojected, then blended from the camera
    // position. t is near/far at z 0 (0.00001 with the defaults) and 1 at z 1.
    const Vec3 farPoint = transformProjective(_matInvViewProj, nx, ny, 1.0f);
    const float z = screenPos.z;
    const float t = (1.0f - z) * _near / _far + z;
    out.x = _temp.x * (1.0f - t) + farPoint.x * t;
    out.y = _temp.y * (1.0f - t) + farPoint.y * t;
    out.z = _temp.z * (1.0f - t) + farPoint.z * t;
}

void Camera::worldToScreen(Vec3& out, const Vec3& worldPos, int width, int height) {
    computeMatrices(width, height);
    const Vec3 p = transformProjective(_matViewProj, worldPos.x, worldPos.y, worldPos.z);
    // For example, p.x 0 with a full rect on an 800-pixel target gives 400.
    out.x = (p.x + 1.0f) * 0.5f * _rect[2] * width + _rect[0] * width;
    out.y = (p.y + 1.0f) * 0.5f * _rect[3] * height + _rect[1] * height;
    // Depth is moved from -1 to 1 into 0 to 1.
    out.z = p.z * 0.5f + 0.5f;
}

void Camera::worldMatrixToScreen(Mat4& out, const Mat4& worldMatrix, int width, int height) {
    computeMatrices(width, height);
    Mat4::multiply(_matViewProj, worldMatrix, &out);
    // Integer halves: a width of 801 gives 400.
    const int halfWidth = width / 2;
    const int halfHeight = height / 2;
    Mat4 t;
    t.translate(static_cast<float>(halfWidth), static_cast<float>(halfHeight), 0);
    t.scale(static_cast<float>(halfWidth), static_cast<float>(halfHeight), 1);
    // The result maps clip x and y from -1 to 1 onto 0 to width and 0 to height, without the
    // camera rect and before any division by w.
    Mat4::multiply(t, out, &out);
}

}  // namespace renderer
}  // namespace tarvo2d
