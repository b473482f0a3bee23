// Per-frame driver of the middleware producers (skeletal animation,
// particles): each frame `update` advances every registered producer, then
// `render` resets the shared mesh buffers, lets every producer write its
// vertices and indices, and uploads the buffers to the GPU. Producers render
// in ascending render order (the list is re-sorted after a frame that found
// them out of order). A producer may remove itself, or another, while the
// manager updates or renders: it is skipped for the rest of that pass and
// erased at its end; adding it again in the same pass cancels the removal.
//
// Needs: the graphics device. Threads: main thread only; nothing is locked.
#pragma once

#include "editor-support/middleware/MeshBuffer.h"

#include <cstdint>
#include <map>
#include <vector>

namespace tarvo2d {
namespace middleware {

class IMiddleware {
public:
    virtual ~IMiddleware() = default;
    virtual void update(float dt) = 0;
    virtual void render(float dt) = 0;
    virtual uint32_t getRenderOrder() const = 0;
};

class MiddlewareManager {
public:
    // Created on first use; destroyInstance deletes it and its mesh buffers.
    static MiddlewareManager* getInstance();
    static void destroyInstance();
    // The singleton when it exists (never creates it).
    static MiddlewareManager* peekInstance();
    // A manager of its own, apart from the singleton (made by script
    // constructors; nothing registers with it unless told to), and its end.
    static MiddlewareManager* createDetached();
    static void destroyDetached(MiddlewareManager* manager);
    // 1, 2, 3, ... wrapping after 255 (then 0, 1, ...).
    static uint8_t generateModuleID();

    // Producers are borrowed: one must be removed before it is deleted.
    void addMiddleware(IMiddleware* producer);
    void removeMiddleware(IMiddleware* producer);

    // The mesh buffer of a layout (3, 5 or 6 words per vertex), made on first
    // use; owned by the manager.
    MeshBuffer* getMeshBuffer(int vertexFormat) {
        return vertexFormat == _lastFormat && _lastBuffer != nullptr ? _lastBuffer : findMeshBuffer(vertexFormat);
    }

    void update(float dt);
    void render(float dt);

    bool isUpdating() const { return _isUpdating; }
    bool isRendering() const { return _isRendering; }
    const std::vector<IMiddleware*>& getUpdateList() const { return _updateList; }

private:
    MiddlewareManager() = default;
    ~MiddlewareManager();
    bool isRemoved(IMiddleware* producer) const;
    MeshBuffer* findMeshBuffer(int vertexFormat);
    void applyRemoveList();

    bool _isRendering = false;
    bool _isUpdating = false;
    std::vector<IMiddleware*> _updateList;
    std::vector<IMiddleware*> _removeList;
    std::map<int, MeshBuffer*> _meshBuffers;
    // The buffer last asked for (buffers live as long as the manager).
    int _lastFormat = 0;
    MeshBuffer* _lastBuffer = nullptr;
};

}  // namespace middleware
}  // namespace tarvo2d
