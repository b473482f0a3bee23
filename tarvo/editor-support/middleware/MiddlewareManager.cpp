/*
 * Keeps the list of producers, calls their update and render each frame, and owns one MeshBuffer
 * per vertex layout. Removals asked for during update or render are queued, skipped for the rest
 * of the pass and applied at its end. render resets every mesh buffer, lets the producers write,
 * uploads all buffers, then re-sorts the producers by render order when any came after a larger
 * one.
 */
#include "editor-support/middleware/MiddlewareManager.h"

#include <algorithm>

namespace tarvo2d {
namespace middleware {

namespace {
// The global instance; managers from createDetached are separate from it.
MiddlewareManager* s_instance = nullptr;
uint8_t s_moduleId = 0;
}  // namespace

MiddlewareManager* MiddlewareManager::getInstance() {
    if (s_instance == nullptr) {
        s_instance = new MiddlewareManager();
    }
    return s_instance;
}

// The destructor resets s_instance, so getInstance can create a fresh one afterwards.
void MiddlewareManager::destroyInstance() { delete s_instance; }

MiddlewareManager* MiddlewareManager::peekInstance() { return s_instance; }

MiddlewareManager* MiddlewareManager::createDetached() { return new MiddlewareManager(); }

void MiddlewareManager::destroyDetached(MiddlewareManager* manager) {
    // The global instance is never deleted through this path.
    if (manager != s_instance) {
        delete manager;
    }
}

// Pre-increment makes the first ID 1; being 8-bit, the 256th call returns 0.
uint8_t MiddlewareManager::generateModuleID() { return ++s_moduleId; }

MiddlewareManager::~MiddlewareManager() {
    for (auto& entry : _meshBuffers) {
        delete entry.second;
    }
    _meshBuffers.clear();
    _lastBuffer = nullptr;
    // Only the instance clears the global that points at it.
    if (s_instance == this) {
        s_instance = nullptr;
    }
}

// Creates the buffer for a layout on first request, then reuses it.
MeshBuffer* MiddlewareManager::findMeshBuffer(int vertexFormat) {
    auto found = _meshBuffers.find(vertexFormat);
    MeshBuffer* buffer = found != _meshBuffers.end() ? found->second : nullptr;
    if (buffer == nullptr) {
        buffer = new MeshBuffer(vertexFormat);
        _meshBuffers[vertexFormat] = buffer;
    }
    _lastFormat = vertexFormat;
    _lastBuffer = buffer;
    return buffer;
}

void MiddlewareManager::addMiddleware(IMiddleware* producer) {
    if (producer == nullptr) {
        return;
    }
    // A removal asked for earlier in this pass is cancelled.
    _removeList.erase(std::remove(_removeList.begin(), _removeList.end(), producer), _removeList.end());
    // A producer already in the list is not added again.
    if (std::find(_updateList.begin(), _updateList.end(), producer) == _updateList.end()) {
        _updateList.push_back(producer);
    }
}

void MiddlewareManager::removeMiddleware(IMiddleware* producer) {
    // During a pass the list is not erased, so the loop indices stay valid.
    if (_isUpdating || _isRendering) {
        _removeList.push_back(producer);
        return;
    }
    auto found = std::find(_updateList.begin(), _updateList.end(), producer);
    if (found != _updateList.end()) {
        _updateList.erase(found);
    }
}

bool MiddlewareManager::isRemoved(IMiddleware* producer) const {
    // The empty check skips the search in the usual case.
    return !_removeList.empty() && std::find(_removeList.begin(), _removeList.end(), producer) != _removeList.end();
}

void MiddlewareManager::applyRemoveList() {
    for (IMiddleware* producer : _removeList) {
        auto found = std::find(_updateList.begin(), _updateList.end(), producer);
        if (found != _updateList.end()) {
            _updateList.erase(found);
        }
    }
    _removeList.clear();
}

void MiddlewareManager::update(float dt) {
    _isUpdating = true;
    const size_t count = _updateList.size();
    // Producers added during the pass are not visited until the next pass.
    for (size_t i = 0; i < count && i < _updateList.size(); ++i) {
        IMiddleware* producer = _updateList[i];
        if (isRemoved(producer)) {
            continue;
        }
        producer->update(dt);
    }
    _isUpdating = false;
    applyRemoveList();
}

void MiddlewareManager::render(float dt) {
    for (auto& entry : _meshBuffers) {
        entry.second->reset();
    }
    _isRendering = true;
    // needSort example: orders 2, 5, 3 give 5 > 3 at the third producer, so the list is sorted
    // after the pass.
    uint32_t maxOrder = 0;
    bool needSort = false;
    const size_t count = _updateList.size();
    for (size_t i = 0; i < count && i < _updateList.size(); ++i) {
        IMiddleware* producer = _updateList[i];
        if (isRemoved(producer)) {
            continue;
        }
        producer->render(dt);
        // A producer that removed itself may be gone already.
        if (isRemoved(producer)) {
            continue;
        }
        const uint32_t order = producer->getRenderOrder();
        if (maxOrder > order) {
            needSort = true;
        }
        maxOrder = std::max(maxOrder, order);
    }
    _isRendering = false;
    // Uploads happen once all producers have written for this frame.
    for (auto& entry : _meshBuffers) {
        entry.second->uploadIB();
        entry.second->uploadVB();
    }
    // Removals are applied before sorting, so removed producers are not compared.
    applyRemoveList();
    if (needSort) {
        // std::sort is not stable, so producers with equal render order may change places.
        std::sort(_updateList.begin(), _updateList.end(),
                  [](IMiddleware* a, IMiddleware* b) { return a->getRenderOrder() < b->getRenderOrder(); });
    }
}

}  // namespace middleware
}  // namespace tarvo2d
