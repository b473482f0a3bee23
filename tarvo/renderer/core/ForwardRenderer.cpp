/*
 * Drives each frame in order: it resets the per-frame pools, advances the time uniform and gathers
 * lights, which also queues one shadow view per light that has a shadow framebuffer. It then turns
 * each camera with a node into a view, renders every queued view in queue order and clears the
 * scene's models. The stage callbacks registered in init upload view, light and shadow uniforms
 * and then draw the stage's items; the transparent stage sorts its items first. updateDefines
 * rebuilds the light defines and their hash every frame, so programs chosen by that key match the
 * lights in use.
 */
#include "renderer/core/ForwardRenderer.h"

#include "math/Vec4.h"
#include "platform/Application.h"
#include "renderer/gfx/DeviceGraphics.h"
#include "renderer/gfx/Texture2D.h"
#include "renderer/scene/Scene.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace tarvo2d {
namespace renderer {

namespace names = uniform_names;

namespace {

// Define names read by shaders; the two count entries exist in _defines from construction on.
const std::string kNumLights = "QZ_NUM_LIGHTS";
const std::string kNumShadowLights = "QZ_NUM_SHADOW_LIGHTS";
const std::string kCastingShadow = "QZ_CASTING_SHADOW";

// A float truncated into int32, saturating (NaN gives 0).
int32_t toSortKey(float value) {
    // NaN is the only float not equal to itself.
    if (!(value == value)) {
        return 0;
    }
    // Bounds are checked before the cast because converting an out-of-range float to int32 is
    // undefined behaviour. Example: 3.9f gives 3, -3.9f gives -3 and 1e12f gives INT32_MAX.
    if (value >= 2147483647.0f) {
        return std::numeric_limits<int32_t>::max();
    }
    if (value <= -2147483648.0f) {
        return std::numeric_limits<int32_t>::min();
    }
    return static_cast<int32_t>(value);
}

bool isLightTypeDefine(const std::string& name) {
    // sizeof counts the terminating zero, hence the minus one. compare returns 0 only when the
    // name starts with the whole prefix, so shorter names never match.
    static const char kLight[] = "QZ_LIGHT_";
    static const char kShadow[] = "QZ_SHADOW_";
    return name.compare(0, sizeof kLight - 1, kLight) == 0 ||
           name.compare(0, sizeof kShadow - 1, kShadow) == 0;
}

}  // namespace

ForwardRenderer::ForwardRenderer() {
    // Pool of 16-float scratch arrays for light uniforms, recycled by resetFrame.
    _arrayPool = new RecyclePool<FloatArray>([] { return new FloatArray(); }, 8);
    _defines[kNumLights] = Value(0);
    _defines[kNumShadowLights] = Value(0);
    _definesKey = 0;
}

ForwardRenderer::~ForwardRenderer() { delete _arrayPool; }

bool ForwardRenderer::init(DeviceGraphics* device, std::vector<ProgramLib::Template>& programTemplates,
                           Texture2D* defaultTexture, int /*width*/, int /*height*/) {
    BaseRenderer::init(device, programTemplates, defaultTexture);
    registerStage("opaque", [this](const View& view, std::vector<StageItem>& items) {
        opaqueStage(view, items);
    });
    registerStage("shadowcast", [this](const View& view, std::vector<StageItem>& items) {
        shadowStage(view, items);
    });
    registerStage("transparent", [this](const View& view, std::vector<StageItem>& items) {
        transparentStage(view, items);
    });
    return true;
}

void ForwardRenderer::resetFrame() {
    // Both pools are reset before lights and cameras request views and arrays, so nothing queued
    // in the previous frame is rendered or uploaded again.
    _viewPool->reset();
    _arrayPool->reset();
}

void ForwardRenderer::getViewSize(int& width, int& height) const {
    // Both sizes must be positive for the explicit size to be used. Otherwise the application's
    // view size is used, or 0 by 0 when there is no application.
    if (_viewWidth > 0 && _viewHeight > 0) {
        width = _viewWidth;
        height = _viewHeight;
        return;
    }
    width = 0;
    height = 0;
    if (const Application* app = Application::getInstance()) {
        width = static_cast<int>(app->getViewSize().width);
        height = static_cast<int>(app->getViewSize().height);
    }
}

void ForwardRenderer::render(Scene* scene, float deltaTime) {
    if (scene == nullptr) {
        return;
    }
    if (!deviceInService()) {
        scene->removeModels();  // as after a frame: the batcher's models are this frame's only
        return;
    }
    resetFrame();
    // _time holds the total elapsed time, the last delta and a frame counter; its fourth slot
    // stays 0.
    _time[0] += deltaTime;
    _time[1] = deltaTime;
    _time[2] += 1;
    _device->setUniformfv(names::kTime, 4, _time);

    // Lights run first because updateLights queues the shadow views, which are then rendered
    // before the camera views queued below.
    updateLights(scene);
    scene->sortCameras();
    int width = 0;
    int height = 0;
    getViewSize(width, height);
    for (Camera* camera : scene->getCameras()) {
        extractCameraView(camera, width, height);
    }
    renderViews(scene);
}

void ForwardRenderer::renderCamera(Camera* camera, Scene* scene) {
    if (scene == nullptr || camera == nullptr) {
        return;
    }
    if (!deviceInService()) {
        scene->removeModels();
        return;
    }
    // Unlike render, this leaves _time as the last render call set it and does not sort cameras.
    resetFrame();
    updateLights(scene);
    int width = 0;
    int height = 0;
    getViewSize(width, height);
    extractCameraView(camera, width, height);
    renderViews(scene);
}

void ForwardRenderer::extractCameraView(Camera* camera, int width, int height) {
    if (camera->getNode() == nullptr) {
        // The flag lives on the camera, so each camera warns only once.
        if (!camera->_warnedNoNode) {
            camera->_warnedNoNode = true;
            gfxLog("W/renderer (%d): A camera without a node is not rendered\n", __LINE__);
        }
        return;
    }
    View* view = requestView();
    camera->extractView(*view, width, height);
}

void ForwardRenderer::renderViews(Scene* scene) {
    const size_t views = _viewPool->getLength();
    for (size_t i = 0; i < views; ++i) {
        _render(*_viewPool->get(i), scene);
    }
    // Models are removed only after all views, so every camera and shadow view of the frame draws
    // the same models.
    scene->removeModels();
}

void ForwardRenderer::updateLights(Scene* scene) {
    _lights.clear();
    _shadowLights.clear();
    for (Light* light : scene->getLights()) {
        if (light->getNode() == nullptr) {
            if (!light->_warnedNoNode) {
                light->_warnedNoNode = true;
                gfxLog("W/renderer (%d): A light without a node is not used\n", __LINE__);
            }
            continue;
        }
        light->update(_device);
        // Lights without shadows go to the back of _lights, while shadow lights are inserted at
        // the front. As a result, shadow lights come first in _lights, in reverse scene order.
        if (light->getShadowType() == Light::NONE) {
            _lights.pushBack(light);
            continue;
        }
        // Only the first kMaxShadowLights shadow lights met enter _shadowLights, each ahead of the
        // earlier one. Later shadow lights still get a shadow view and still join _lights.
        if (_shadowLights.size() < kMaxShadowLights) {
            _shadowLights.insert(0, light);
        }
        // Without a shadow map (it could not be made) the shadow view would
        // draw into the screen: none is rendered.
        if (light->getShadowFrameBuffer() != nullptr) {
            View* view = requestView();
            light->extractView(*view, _shadowStages);
        }
        _lights.insert(0, light);
    }
    // Every frame, also down to no light: the defines and the program key
    // must describe the lights actually drawn with.
    updateDefines();
    // Kept apart from _lights; drawItems uses it to decide whether shadow maps are bound at all.
    _sceneLightCount = static_cast<int32_t>(scene->getLightCount());
}

void ForwardRenderer::updateDefines() {
    std::string text;
    // Entries of lights that are gone would make programs of one key differ.
    for (auto it = _defines.begin(); it != _defines.end();) {
        if (isLightTypeDefine(it->first)) {
            it = _defines.erase(it);
        } else {
            ++it;
        }
    }
    // Example: two lights add QZ_LIGHT_0_TYPE, QZ_SHADOW_0_TYPE, QZ_LIGHT_1_TYPE and
    // QZ_SHADOW_1_TYPE. The key text is each light's type and shadow type in turn, followed by the
    // two list sizes.
    for (size_t i = 0; i < _lights.size(); ++i) {
        const Light* light = _lights[i];
        const std::string index = std::to_string(i);
        _defines["QZ_LIGHT_" + index + "_TYPE"] = Value(static_cast<int>(light->getType()));
        _defines["QZ_SHADOW_" + index + "_TYPE"] = Value(static_cast<int>(light->getShadowType()));
        text += std::to_string(light->getType());
        text += std::to_string(light->getShadowType());
    }
    // The count defines are capped at kMaxLights, but the key text uses the uncapped sizes. So
    // five and six lights give different keys although both define four.
    _defines[kNumLights] = Value(static_cast<int>(std::min(_lights.size(), kMaxLights)));
    _defines[kNumShadowLights] = Value(static_cast<int>(std::min(_shadowLights.size(), kMaxLights)));
    text += std::to_string(_lights.size());
    text += std::to_string(_shadowLights.size());
    _definesText = text;
    _definesKey = hashString(text);
}

void ForwardRenderer::setViewUniforms(const View& view) {
    _device->setUniformMat4(names::kMatView, view.matView);
    _device->setUniformMat4(names::kMatViewInv, view.matViewInv);
    _device->setUniformMat4(names::kMatProj, view.matProj);
    _device->setUniformMat4(names::kMatViewProj, view.matViewProj);
    Vec3 position;
    view.getPosition(&position);
    _device->setUniformVec4(names::kCameraPos, Vec4(position.x, position.y, position.z, 0));
}

void ForwardRenderer::submitLightsUniforms() {
    // At most kMaxLights lights are uploaded, 4 floats each per array, so four lights exactly fill
    // the 16 floats of a pooled FloatArray.
    const size_t count = std::min(_lights.size(), kMaxLights);
    if (count == 0) {
        return;
    }
    float* directions = _arrayPool->add()->values;
    float* colors = _arrayPool->add()->values;
    float* positions = _arrayPool->add()->values;
    for (size_t i = 0; i < count; ++i) {
        const Light* light = _lights[i];
        const bool spot = light->getType() == Light::SPOT;
        const Vec3& direction = light->getDirectionUniform();
        const Vec3& color = light->getColorUniform();
        const Vec3& position = light->getPositionUniform();
        float* d = directions + i * 4;
        d[0] = direction.x;
        d[1] = direction.y;
        d[2] = direction.z;
        // The w components carry the spot angle and spot exponent for spot lights and 0 for other
        // lights; the position's w carries the range for every light.
        d[3] = spot ? light->getSpotAngleUniform()[0] : 0;
        float* c = colors + i * 4;
        c[0] = color.x;
        c[1] = color.y;
        c[2] = color.z;
        c[3] = spot ? light->getSpotExp() : 0;
        float* p = positions + i * 4;
        p[0] = position.x;
        p[1] = position.y;
        p[2] = position.z;
        p[3] = light->getRange();
    }
    _device->setUniformfv(names::kLightDirection, count * 4, directions);
    _device->setUniformfv(names::kLightColor, count * 4, colors);
    _device->setUniformfv(names::kLightPositionAndRange, count * 4, positions);
}

void ForwardRenderer::submitShadowLightsUniforms() {
    // Static buffers, so each call overwrites the same memory; only count entries are filled and
    // sent.
    static float s_matrices[16 * kMaxLights];
    static float s_info[4 * kMaxLights];
    const size_t count = std::min(_shadowLights.size(), kMaxLights);
    if (count == 0) {
        return;
    }
    for (size_t i = 0; i < count; ++i) {
        const Light* light = _shadowLights[i];
        std::copy(light->getViewProjMatrix().m, light->getViewProjMatrix().m + 16, s_matrices + i * 16);
        float* info = s_info + i * 4;
        info[0] = light->getShadowMinDepth();
        info[1] = light->getShadowMaxDepth();
        info[2] = static_cast<float>(light->getShadowResolution());
        info[3] = light->getShadowDarkness();
    }
    _device->setUniformfv(names::kShadowLightViewProjMatrix, count * 16, s_matrices);
    _device->setUniformfv(names::kShadowInfo, count * 4, s_info);
}

void ForwardRenderer::drawItems(std::vector<StageItem>& items) {
    // With no shadow lights and no lights in the scene, items are drawn without binding any shadow
    // map.
    if (_shadowLights.empty() && _sceneLightCount == 0) {
        for (const StageItem& item : items) {
            _draw(item);
        }
        return;
    }
    for (const StageItem& item : items) {
        // Shadow maps are bound again before every item. Light i goes to the i-th shadow-map
        // uniform with a newly allocated texture unit, and a light without a map leaves its slot
        // unbound.
        for (size_t i = 0; i < _shadowLights.size(); ++i) {
            Texture2D* map = _shadowLights[i]->getShadowMap();
            if (map != nullptr) {
                _device->setTexture(names::kShadowMap[i], map, allocTextureUnit());
            }
        }
        _draw(item);
    }
}

void ForwardRenderer::opaqueStage(const View& view, std::vector<StageItem>& items) {
    setViewUniforms(view);
    submitLightsUniforms();
    submitShadowLightsUniforms();
    drawItems(items);
}

void ForwardRenderer::transparentStage(const View& view, std::vector<StageItem>& items) {
    setViewUniforms(view);
    submitLightsUniforms();
    submitShadowLightsUniforms();
    Vec3 cameraPosition;
    view.getPosition(&cameraPosition);
    Vec3 forward;
    view.getForward(&forward);
    // key = -(offset dot forward). Example: items whose offsets dot forward to 10 and 2 get keys
    // -10 and -2, and the item with -2 sorts first.
    for (StageItem& item : items) {
        Vec3 position(0, 0, 0);
        // An item without a model or node is treated as being at the origin.
        if (item.model != nullptr && item.model->getNode() != nullptr) {
            item.model->getNode()->getWorldPosition(&position);
        }
        const Vec3 offset(position.x - cameraPosition.x, position.y - cameraPosition.y,
                          position.z - cameraPosition.z);
        item.sortKey = toSortKey(-offset.dot(forward));
    }
    // Stable: items at one depth with one pass count (every 2D sprite of a
    // scene, and the stages of a mask) keep the order they were batched in.
    std::stable_sort(items.begin(), items.end(), [](const StageItem& a, const StageItem& b) {
        // Items with more passes come first; among equal pass counts, larger sort keys come first.
        if (a.passes.size() != b.passes.size()) {
            return a.passes.size() > b.passes.size();
        }
        return a.sortKey > b.sortKey;
    });
    drawItems(items);
}

void ForwardRenderer::shadowStage(const View& view, std::vector<StageItem>& items) {
    static float s_info[4];
    const Light* light = view.shadowLight;
    // Only views made for a light carry shadowLight; for any other view this stage draws nothing.
    if (light == nullptr) {
        return;
    }
    _device->setUniformMat4(names::kShadowMapLightViewProjMatrix, view.matViewProj);
    s_info[0] = light->getShadowMinDepth();
    s_info[1] = light->getShadowMaxDepth();
    s_info[2] = light->getShadowDepthScale();
    s_info[3] = light->getShadowDarkness();
    _device->setUniformfv(names::kShadowMapInfo, 4, s_info);
    _device->setUniformf(names::kShadowMapBias, light->getShadowBias());
    for (const StageItem& item : items) {
        // Only items whose effect defines QZ_CASTING_SHADOW as true are drawn into the shadow map.
        // With the default -1, the define is searched through every pass.
        const Value* casting = item.effect != nullptr ? item.effect->getDefine(kCastingShadow) : nullptr;
        if (casting != nullptr && casting->asBool()) {
            _draw(item);
        }
    }
}

}  // namespace renderer
}  // namespace tarvo2d
