// A light: type (directional, point, spot, or 3: a type without shadow
// projection), colour, intensity, range, spot cone and shadow settings, with
// the uniform values derived from them. A shadow-casting light owns a shadow
// map (colour texture + depth buffer in a frame buffer) of its resolution,
// kept while the resolution and shadow type stay, and renders a shadow view
// of its own. Node and shadow resources are retained.
// Threads: main (GL context) thread only.
#pragma once

#include "base/Ref.h"
#include "math/Mat4.h"
#include "math/Vec3.h"

#include <cstdint>
#include <string>
#include <vector>

namespace tarvo2d {
namespace renderer {

class DeviceGraphics;
class FrameBuffer;
class NodeProxy;
class RenderBuffer;
class Texture2D;
class View;

class Light : public Ref {
public:
    enum LightType : int32_t { DIRECTIONAL = 0, POINT = 1, SPOT = 2, AMBIENT = 3 };
    enum ShadowType : int32_t { NONE = 0, HARD = 2, SOFT_PCF3X3 = 3, SOFT_PCF5X5 = 4 };

    Light();
    ~Light() override;

    void setNode(NodeProxy* node);
    NodeProxy* getNode() const { return _node; }
    void setType(int32_t type) { _type = type; }
    int32_t getType() const { return _type; }
    // Colour and intensity give the colour uniform (colour x intensity).
    void setColor(float r, float g, float b);
    const Vec3& getColor() const { return _color; }
    void setIntensity(float intensity);
    float getIntensity() const { return _intensity; }
    void setRange(float range) { _range = range; }
    float getRange() const { return _range; }
    // Radians; the spot uniform's first value is cos(angle / 2).
    void setSpotAngle(float angle);
    float getSpotAngle() const { return _spotAngle; }
    void setSpotExp(float exp);
    float getSpotExp() const { return _spotExp; }
    void setShadowType(int32_t type);
    int32_t getShadowType() const { return _shadowType; }
    void setShadowResolution(int32_t resolution);
    int32_t getShadowResolution() const { return _shadowResolution; }
    void setShadowBias(float value) { _shadowBias = value; }
    float getShadowBias() const { return _shadowBias; }
    void setShadowDarkness(float value) { _shadowDarkness = value; }
    float getShadowDarkness() const { return _shadowDarkness; }
    void setShadowMinDepth(float value) { _shadowMinDepth = value; }
    // 1 for a directional light.
    float getShadowMinDepth() const { return _type == DIRECTIONAL ? 1.0f : _shadowMinDepth; }
    void setShadowMaxDepth(float value) { _shadowMaxDepth = value; }
    float getShadowMaxDepth() const { return _type == DIRECTIONAL ? 1.0f : _shadowMaxDepth; }
    void setShadowDepthScale(float value) { _shadowDepthScale = value; }
    float getShadowDepthScale() const { return _shadowDepthScale; }
    void setFrustumEdgeFalloff(float value) { _frustumEdgeFalloff = value; }
    float getFrustumEdgeFalloff() const { return _frustumEdgeFalloff; }
    void setShadowFrustumSize(float value) { _shadowFrustumSize = value; }
    float getShadowFrustumSize() const { return _shadowFrustumSize; }
    // Stores the matrix and its rotation-translation part.
    void setWorldMatrix(const Mat4& worldMatrix);
    const Mat4& getWorldMatrix() const { return _worldMatrix; }

    const Vec3& getColorUniform() const { return _colorUniform; }
    const Vec3& getDirectionUniform() const { return _directionUniform; }
    const Vec3& getPositionUniform() const { return _positionUniform; }
    // (cos(spot angle / 2), spot exponent).
    const float* getSpotAngleUniform() const { return _spotUniform; }
    const Mat4& getViewProjMatrix() const { return _viewProjMatrix; }
    Texture2D* getShadowMap() const { return _shadowMap; }
    FrameBuffer* getShadowFrameBuffer() const { return _shadowFrameBuffer; }
    bool isShadowDirty() const { return _shadowDirty; }

    // Reads the node's transform into the uniforms; makes, keeps or drops
    // the shadow map as the shadow settings ask.
    void update(DeviceGraphics* device);
    // Fills the shadow view of this light.
    void extractView(View& view, const std::vector<std::string>& stages);

    // Set when the renderer has already warned that this light has no node.
    bool _warnedNoNode = false;

private:
    void updateLightColor();
    void generateShadowMap(DeviceGraphics* device);
    void destroyShadowMap();
    void computeWorldRT();

    int32_t _type = DIRECTIONAL;
    Vec3 _color{1, 1, 1};
    float _intensity = 1;
    float _range = 1;
    float _spotAngle = 1.0471976f;
    float _spotExp = 1;
    Vec3 _directionUniform;
    Vec3 _positionUniform;
    Vec3 _colorUniform;
    float _spotUniform[2] = {0, 1};
    int32_t _shadowType = NONE;
    FrameBuffer* _shadowFrameBuffer = nullptr;
    Texture2D* _shadowMap = nullptr;
    bool _shadowDirty = false;
    RenderBuffer* _shadowDepthBuffer = nullptr;
    int32_t _shadowResolution = 1024;
    float _shadowBias = 0.0005f;
    float _shadowDarkness = 1;
    float _shadowMinDepth = 1;
    float _shadowMaxDepth = 1000;
    float _shadowDepthScale = 50;
    Mat4 _viewProjMatrix;
    float _frustumEdgeFalloff = 1;
    float _shadowFrustumSize = 50;
    Mat4 _worldMatrix;
    Mat4 _worldRT;
    NodeProxy* _node = nullptr;
    Vec3 _forward{0, 0, -1};
};

}  // namespace renderer
}  // namespace tarvo2d
