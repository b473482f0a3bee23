// What the forward renderer draws: cameras, lights and views (retained),
// and the per-frame list of models (borrowed; refilled by the batcher every
// frame). Getters with an index out of range answer null.
// Threads: main thread only.
#pragma once

#include "base/RefVector.h"
#include "renderer/core/View.h"
#include "renderer/scene/Camera.h"
#include "renderer/scene/Light.h"
#include "renderer/scene/Model.h"

#include <cstddef>
#include <vector>

namespace tarvo2d {
namespace renderer {

class Scene {
public:
    Scene();
    ~Scene();
    Scene(const Scene&) = delete;
    Scene& operator=(const Scene&) = delete;

    void addCamera(Camera* camera);
    void removeCamera(Camera* camera);
    Camera* getCamera(size_t index) const;
    size_t getCameraCount() const { return _cameras.size(); }
    const RefVector<Camera*>& getCameras() const { return _cameras; }
    // By priority, ascending.
    void sortCameras();

    void addLight(Light* light);
    void removeLight(Light* light);
    Light* getLight(size_t index) const;
    size_t getLightCount() const { return _lights.size(); }
    const RefVector<Light*>& getLights() const { return _lights; }

    void addView(View* view);
    void removeView(View* view);
    const RefVector<View*>& getViews() const { return _views; }

    void addModel(Model* model);
    void removeModel(Model* model);
    Model* getModel(size_t index) const;
    size_t getModelCount() const { return _models.size(); }
    const std::vector<Model*>& getModels() const { return _models; }
    void removeModels() { _models.clear(); }

    void setDebugCamera(Camera* camera);
    Camera* getDebugCamera() const { return _debugCamera; }

    // Sets every model's culling mask to all bits.
    void reset();

private:
    RefVector<Camera*> _cameras;
    RefVector<Light*> _lights;
    std::vector<Model*> _models;
    RefVector<View*> _views;
    Camera* _debugCamera = nullptr;
};

}  // namespace renderer
}  // namespace tarvo2d
