/*
 * Keeps the renderer's scene lists: cameras, lights and views in RefVectors, models in a plain
 * vector, and one debug camera. Adders skip null, and removers drop only the first match and
 * ignore an absent object. Destruction tells RenderFlow the scene is going before it releases the
 * debug camera.
 */
#include "renderer/scene/Scene.h"

#include "renderer/scene/RenderFlow.h"

#include <algorithm>

namespace tarvo2d {
namespace renderer {

// Room for 500 model pointers up front, so adding up to that many models needs no reallocation.
Scene::Scene() { _models.reserve(500); }

Scene::~Scene() {
    RenderFlow::sceneDestroyed(this);
    safeRelease(_debugCamera);
}

void Scene::addCamera(Camera* camera) {
    if (camera != nullptr) {
        _cameras.pushBack(camera);
    }
}

void Scene::removeCamera(Camera* camera) {
    const long index = _cameras.getIndex(camera);
    if (index >= 0) {
        _cameras.erase(static_cast<size_t>(index));
    }
}

Camera* Scene::getCamera(size_t index) const {
    return index < _cameras.size() ? _cameras[index] : nullptr;
}

void Scene::sortCameras() {
    std::vector<Camera*> sorted(_cameras.begin(), _cameras.end());
    std::stable_sort(sorted.begin(), sorted.end(), [](const Camera* a, const Camera* b) {
        return a->getPriority() < b->getPriority();
    });
    // Same objects, new order: the references stay as they are.
    for (size_t i = 0; i < sorted.size(); ++i) {
        // Positions before i already hold sorted[0..i-1], so the camera sought sits at i or later,
        // and one swap fixes slot i. With priorities A=3, B=1, C=2, sorted is B, C, A. At i=0, B
        // is swapped from 1, giving B, A, C. At i=1, C is swapped from 2, giving B, C, A. At i=2,
        // A is already in place.
        const long at = _cameras.getIndex(sorted[i]);
        if (static_cast<size_t>(at) != i) {
            _cameras.swap(i, static_cast<size_t>(at));
        }
    }
}

void Scene::addLight(Light* light) {
    if (light != nullptr) {
        _lights.pushBack(light);
    }
}

void Scene::removeLight(Light* light) {
    const long index = _lights.getIndex(light);
    if (index >= 0) {
        _lights.erase(static_cast<size_t>(index));
    }
}

Light* Scene::getLight(size_t index) const {
    return index < _lights.size() ? _lights[index] : nullptr;
}

void Scene::addView(View* view) {
    if (view != nullptr) {
        _views.pushBack(view);
    }
}

void Scene::removeView(View* view) {
    const long index = _views.getIndex(view);
    if (index >= 0) {
        _views.erase(static_cast<size_t>(index));
    }
}

void Scene::addModel(Model* model) {
    if (model != nullptr) {
        _models.push_back(model);
    }
}

void Scene::removeModel(Model* model) {
    const auto found = std::find(_models.begin(), _models.end(), model);
    if (found != _models.end()) {
        _models.erase(found);
    }
}

Model* Scene::getModel(size_t index) const {
    return index < _models.size() ? _models[index] : nullptr;
}

void Scene::setDebugCamera(Camera* camera) {
    assignRetained(_debugCamera, camera);
}

void Scene::reset() {
    for (Model* model : _models) {
        model->setCullingMask(-1);
    }
}

}  // namespace renderer
}  // namespace tarvo2d
