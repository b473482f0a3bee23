/*
 * Keeps a light's shader uniforms, its world placement and its shadow map. Setters refresh the
 * color and spot uniforms at once and mark the shadow map dirty when it must be rebuilt. update
 * takes the world matrix from the node when one is set, derives the direction and position
 * uniforms, and creates, keeps or frees the texture, depth buffer and frame buffer of the shadow
 * map. extractView then reads _worldRT and _shadowFrameBuffer as update left them, so it shows
 * current values only after update has run.
 */
#include "renderer/scene/Light.h"

#include "math/Vec4.h"
#include "renderer/core/RendererUtils.h"
#include "renderer/core/View.h"
#include "renderer/gfx/FrameBuffer.h"
#include "renderer/gfx/RenderBuffer.h"
#include "renderer/gfx/Texture2D.h"
#include "renderer/scene/NodeProxy.h"

#include <cmath>

namespace tarvo2d {
namespace renderer {

namespace {
// Used only to convert the spot angle to degrees for createPerspective.
constexpr float kPi = 3.1415926f;
// Shadow maps beyond this size are not made (the light stays without one).
constexpr int32_t kMaxShadowResolution = 16384;
}  // namespace

// The setters are not called here, so the uniforms are filled from the field defaults.
Light::Light() {
    updateLightColor();
    _spotUniform[0] = std::cos(_spotAngle * 0.5f);
    _spotUniform[1] = _spotExp;
}

Light::~Light() {
    destroyShadowMap();
    safeRelease(_node);
}

void Light::setNode(NodeProxy* node) {
    assignRetained(_node, node);
    _warnedNoNode = false;
}

void Light::updateLightColor() {
    // Intensity is folded in: color (1, 0.5, 0) at intensity 2 gives (2, 1, 0).
    _colorUniform.set(_color.x * _intensity, _color.y * _intensity, _color.z * _intensity);
}

void Light::setColor(float r, float g, float b) {
    _color.set(r, g, b);
    updateLightColor();
}

void Light::setIntensity(float intensity) {
    _intensity = intensity;
    updateLightColor();
}

void Light::setSpotAngle(float angle) {
    _spotAngle = angle;
    // Stores the cosine of half the cone angle: an angle of pi/2 gives cos(pi/4), about 0.707.
    _spotUniform[0] = std::cos(angle * 0.5f);
}

void Light::setSpotExp(float exp) {
    _spotExp = exp;
    _spotUniform[1] = exp;
}

void Light::setShadowType(int32_t type) {
    // Only a switch away from NONE marks the map dirty; a change between two shadow types keeps
    // the map.
    if (_shadowType == NONE && type != NONE) {
        _shadowDirty = true;
    }
    _shadowType = type;
}

void Light::setShadowResolution(int32_t resolution) {
    if (_shadowResolution != resolution) {
        _shadowDirty = true;
    }
    _shadowResolution = resolution;
}

void Light::computeWorldRT() {
    Vec3 scale;
    Quaternion rotation;
    Vec3 translation;
    // Scale is dropped, and a failed decompose keeps only the translation.
    if (_worldMatrix.decompose(&scale, &rotation, &translation)) {
        Mat4::createTranslation(translation, &_worldRT);
        Mat4 r;
        Mat4::createRotation(rotation, &r);
        _worldRT.multiply(r);
    } else {
        _worldMatrix.getTranslation(&translation);
        Mat4::createTranslation(translation, &_worldRT);
    }
}

void Light::setWorldMatrix(const Mat4& worldMatrix) {
    _worldMatrix = worldMatrix;
    computeWorldRT();
}

void Light::destroyShadowMap() {
    safeRelease(_shadowFrameBuffer);
    safeRelease(_shadowMap);
    safeRelease(_shadowDepthBuffer);
    _shadowFrameBuffer = nullptr;
    _shadowMap = nullptr;
    _shadowDepthBuffer = nullptr;
}

void Light::generateShadowMap(DeviceGraphics* device) {
    // Cleared first so a refused or failed attempt leaves the flag clear. update still tries again
    // on each call because the map stays null.
    _shadowDirty = false;
    // A resolution of 0, a negative one or one above 16384 leaves the light with no map.
    if (device == nullptr || _shadowResolution < 1 || _shadowResolution > kMaxShadowResolution) {
        return;
    }
    const uint16_t size = static_cast<uint16_t>(_shadowResolution);
    Texture2D* map = new Texture2D();
    Texture::Options options;
    options.width = size;
    options.height = size;
    options.glInternalFormat = GL_RGBA;
    options.glFormat = GL_RGBA;
    options.glType = GL_UNSIGNED_BYTE;
    options.wrapS = GL_CLAMP_TO_EDGE;
    options.wrapT = GL_CLAMP_TO_EDGE;
    // Each failure releases what was built so far. The members stay null because update freed the
    // old map before calling this.
    if (!map->init(device, options)) {
        map->release();
        return;
    }
    RenderBuffer* depth = new RenderBuffer();
    if (!depth->init(device, GL_DEPTH_COMPONENT16, size, size)) {
        map->release();
        depth->release();
        return;
    }
    FrameBuffer* frameBuffer = new FrameBuffer();
    if (!frameBuffer->init(device, size, size)) {
        map->release();
        depth->release();
        frameBuffer->release();
        return;
    }
    frameBuffer->setColorBuffer(map, 0);
    frameBuffer->setDepthBuffer(depth);
    // The members take over the references from new; destroyShadowMap releases them.
    _shadowMap = map;
    _shadowDepthBuffer = depth;
    _shadowFrameBuffer = frameBuffer;
}

void Light::update(DeviceGraphics* device) {
    if (_node != nullptr) {
        _worldMatrix = _node->getWorldMatrix();
        computeWorldRT();
    }
    // A w of 0 applies rotation and scale but not translation, so this gives a direction.
    Vec4 forward(_forward.x, _forward.y, _forward.z, 0.0f);
    _worldMatrix.transformVector(&forward);
    _directionUniform.set(forward.x, forward.y, forward.z);
    _worldMatrix.getTranslation(&_positionUniform);

    // With no shadow, any existing map is freed on every update.
    if (_shadowType == NONE) {
        destroyShadowMap();
        return;
    }
    // The map is kept while its size holds; anything else makes a new one.
    const bool keep = !_shadowDirty && _shadowMap != nullptr &&
                      _shadowMap->getWidth() == _shadowResolution;
    if (!keep) {
        destroyShadowMap();
        generateShadowMap(device);
    }
    _shadowDirty = false;
}

void Light::extractView(View& view, const std::vector<std::string>& stages) {
    // Marks the view as this light's shadow view; camera views set null.
    view.shadowLight = this;
    view.rect[0] = 0;
    view.rect[1] = 0;
    // The viewport covers the whole square map in pixels.
    view.rect[2] = static_cast<float>(_shadowResolution);
    view.rect[3] = static_cast<float>(_shadowResolution);
    for (float& c : view.color) {
        c = 1;
    }
    view.depth = 1;
    view.stencil = 1;
    view.clearFlags = 3;
    view.stages = stages;
    view.frameBuffer = _shadowFrameBuffer;

    switch (_type) {
        case DIRECTIONAL: {
            view.matViewInv = _worldRT;
            view.matView = _worldRT.getInversed();
            // The box is centered on the light. For example, a frustum size of 50 gives -25 to 25
            // on both axes.
            const float s = _shadowFrustumSize * 0.5f;
            // The stored depths (the getters answer 1 for a directional light,
            // which would make an empty depth range).
            Mat4::createOrthographicOffCenter(-s, s, -s, s, _shadowMinDepth, _shadowMaxDepth,
                                              &view.matProj);
            break;
        }
        case SPOT:
            view.matViewInv = _worldRT;
            view.matView = _worldRT.getInversed();
            // Field of view in degrees: a falloff of 1.2 on a pi/3 (60 degree) spot gives 72
            // degrees. The aspect is 1 because the map is square.
            Mat4::createPerspective(_frustumEdgeFalloff * _spotAngle / kPi * 180.0f, 1.0f,
                                    _shadowMinDepth, _shadowMaxDepth, &view.matProj);
            break;
        case POINT:
        // These types leave the view's matView and matProj as passed in, and those are still
        // multiplied below.
        case AMBIENT:
            break;
        default:
            gfxLog("W/renderer (167): Shadow of this light type is not supported\n");
            break;
    }
    Mat4::multiply(view.matProj, view.matView, &view.matViewProj);
    view.matInvViewProj = view.matViewProj.getInversed();
    // Keeps the light's view-projection for later use.
    _viewProjMatrix = view.matViewProj;
    // All bits set.
    view.cullingMask = -1;
}

}  // namespace renderer
}  // namespace tarvo2d
