// Forward renderer: the concrete renderer drawn once per frame. It registers
// the "opaque", "shadowcast" and "transparent" stages, collects the scene's
// lights (shadow-casting lights first, each with a shadow map and a shadow
// view of its own), publishes light counts and types to the shaders as
// renderer defines (refreshed every frame, so the program key always matches
// the light set), turns each camera into a view and renders every view.
//
// Cameras and lights without a node are skipped with one warning each.
// Ownership: retains the lights of the current frame.
// Threads: main (GL context) thread only.
#pragma once

#include "base/RefVector.h"
#include "renderer/core/BaseRenderer.h"
#include "renderer/scene/Camera.h"
#include "renderer/scene/Light.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace tarvo2d {
namespace renderer {

class Scene;
class Texture2D;

class ForwardRenderer : public BaseRenderer {
public:
    static constexpr size_t kMaxLights = 4;
    static constexpr size_t kMaxShadowLights = 2;

    ForwardRenderer();
    ~ForwardRenderer() override;

    // Width and height are not used.
    bool init(DeviceGraphics* device, std::vector<ProgramLib::Template>& programTemplates,
              Texture2D* defaultTexture, int width, int height);
    // One frame: lights, every camera's view, then every view.
    void render(Scene* scene, float deltaTime);
    // One camera: lights and that camera's view, without the time update.
    void renderCamera(Camera* camera, Scene* scene);

    // The size camera views are made for; 0 (the default) uses the
    // application's view size.
    void setViewSize(int width, int height) {
        _viewWidth = width;
        _viewHeight = height;
    }

    const RefVector<Light*>& getLights() const { return _lights; }
    const RefVector<Light*>& getShadowLights() const { return _shadowLights; }
    const float* getTime() const { return _time; }

private:
    struct FloatArray {
        float values[16] = {};
    };

    void resetFrame();
    void updateLights(Scene* scene);
    void updateDefines();
    void getViewSize(int& width, int& height) const;
    void extractCameraView(Camera* camera, int width, int height);
    void renderViews(Scene* scene);

    void setViewUniforms(const View& view);
    void submitLightsUniforms();
    void submitShadowLightsUniforms();
    void drawItems(std::vector<StageItem>& items);
    void opaqueStage(const View& view, std::vector<StageItem>& items);
    void transparentStage(const View& view, std::vector<StageItem>& items);
    void shadowStage(const View& view, std::vector<StageItem>& items);

    RefVector<Light*> _lights;
    RefVector<Light*> _shadowLights;
    float _time[4] = {0, 0, 0, 0};
    RecyclePool<FloatArray>* _arrayPool = nullptr;
    int32_t _sceneLightCount = 0;
    int _viewWidth = 0;
    int _viewHeight = 0;
    std::vector<std::string> _shadowStages{"shadowcast"};
};

}  // namespace renderer
}  // namespace tarvo2d
