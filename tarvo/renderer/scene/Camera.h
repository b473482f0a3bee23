// A camera: projection (perspective or orthographic), clear values, culling
// mask, stage list, optional target frame buffer and the scene node whose
// world transform places it. The forward renderer turns each camera into a
// view per frame. Node and frame buffer are retained.
// Threads: main thread only.
#pragma once

#include "base/Ref.h"
#include "math/Mat4.h"
#include "math/Vec3.h"

#include <cstdint>
#include <string>
#include <vector>

namespace tarvo2d {
namespace renderer {

class FrameBuffer;
class NodeProxy;
class View;

class Camera : public Ref {
public:
    enum Type : int32_t { PERSPECTIVE = 0, ORTHO = 1 };

    Camera() = default;
    ~Camera() override;

    void setNode(NodeProxy* node);
    NodeProxy* getNode() const { return _node; }
    void setType(int32_t type) { _type = type; }
    int32_t getType() const { return _type; }
    void setColor(float r, float g, float b, float a);
    const float* getColor() const { return _color; }
    void setDepth(float depth) { _depth = depth; }
    float getDepth() const { return _depth; }
    void setStencil(int32_t stencil) { _stencil = stencil; }
    int32_t getStencil() const { return _stencil; }
    void setCullingMask(int32_t mask) { _cullingMask = mask; }
    int32_t getCullingMask() const { return _cullingMask; }
    void setClearFlags(uint8_t flags) { _clearFlags = flags; }
    uint8_t getClearFlags() const { return _clearFlags; }
    void setStages(const std::vector<std::string>& stages) { _stages = stages; }
    const std::vector<std::string>& getStages() const { return _stages; }
    void setFrameBuffer(FrameBuffer* frameBuffer);
    FrameBuffer* getFrameBuffer() const { return _frameBuffer; }
    void setNear(float value) { _near = value; }
    float getNear() const { return _near; }
    void setFar(float value) { _far = value; }
    float getFar() const { return _far; }
    // Radians.
    void setFov(float value) { _fov = value; }
    float getFov() const { return _fov; }
    // x, y, w, h as fractions of the target.
    void setRect(float x, float y, float w, float h);
    const float* getRect() const { return _rect; }
    void setOrthoHeight(float value) { _orthoHeight = value; }
    float getOrthoHeight() const { return _orthoHeight; }
    void setPriority(int32_t priority) { _priority = priority; }
    int32_t getPriority() const { return _priority; }

    // Fills `view` for a target of width x height (the frame buffer's size
    // when the camera has one).
    void extractView(View& view, int width, int height);
    void screenToWorld(Vec3& out, const Vec3& screenPos, int width, int height);
    void worldToScreen(Vec3& out, const Vec3& worldPos, int width, int height);
    void worldMatrixToScreen(Mat4& out, const Mat4& worldMatrix, int width, int height);
    // Stores the matrix's translation and its inverse rotation-translation;
    // the node's transform replaces both whenever the matrices are computed.
    void setWorldMatrix(const Mat4& worldMatrix);

    const Mat4& getViewMatrix() const { return _matView; }
    const Mat4& getProjMatrix() const { return _matProj; }
    const Mat4& getViewProjMatrix() const { return _matViewProj; }
    const Mat4& getInvViewProjMatrix() const { return _matInvViewProj; }

    // Set when the renderer has already warned that this camera has no node.
    bool _warnedNoNode = false;

private:
    void computeMatrices(int width, int height);

    NodeProxy* _node = nullptr;
    int32_t _type = PERSPECTIVE;
    float _color[4] = {0.2f, 0.3f, 0.47f, 1.0f};
    float _depth = 1;
    int32_t _stencil = 1;
    int32_t _cullingMask = 1;
    uint8_t _clearFlags = 3;
    std::vector<std::string> _stages;
    FrameBuffer* _frameBuffer = nullptr;
    float _near = 0.01f;
    float _far = 1000.0f;
    float _fov = 0.7853982f;
    float _rect[4] = {0, 0, 1, 1};
    float _orthoHeight = 10;
    Mat4 _worldRTInv;
    Mat4 _matView;
    Mat4 _matProj;
    Mat4 _matViewProj;
    Mat4 _matInvViewProj;
    Vec3 _temp;
    Mat4 _worldRT;
    int32_t _priority = 0;
};

}  // namespace renderer
}  // namespace tarvo2d
