/*
 * Implements the engine glue: render data that registers itself in a live set and moves a global
 * epoch when it is destroyed, a runtime extension whose frees notify a callback on the thread that
 * installed it, a page-texture loader fed by an installed lookup, and an attachment loader that
 * gives region and mesh attachments their render data. Each attachment receives its render data
 * with dispose, refresh and copy hooks, so a copy owns data of its own and a mesh re-fills when
 * its lists change. The callback thread and scheduler source sit behind one mutex. The free
 * callback is atomic because frees arrive from any thread.
 */
#include "editor-support/spine/engine/Tarvo2dExtension.h"

#include "base/Data.h"
#include "base/LiveSet.h"
#include "base/Scheduler.h"
#include "platform/Application.h"
#include "platform/FileUtils.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

namespace spine {

namespace {

using tarvo2d::LiveSet;

constexpr int kGLNearest = 0x2600;
constexpr int kGLLinear = 0x2601;
constexpr int kGLNearestMipmapNearest = 0x2700;
constexpr int kGLLinearMipmapNearest = 0x2701;
constexpr int kGLNearestMipmapLinear = 0x2702;
constexpr int kGLLinearMipmapLinear = 0x2703;
constexpr int kGLRepeat = 0x2901;
constexpr int kGLClampToEdge = 0x812F;

// Shared by every region's render data as its index list; the indices are not owned, so this table
// must outlive them, which a namespace-scope array does.
unsigned short s_quadTriangles[6] = {0, 1, 2, 2, 3, 0};

TextureLookupCallback s_textureLookup = nullptr;
// Read without the mutex from any freeing thread and again inside tasks queued to the main thread.
std::atomic<ObjectFreeCallback> s_freeCallback{nullptr};
std::mutex s_ownerMutex;
// Written by setObjectFreeCallback and compared by onCallbackThread, both under s_ownerMutex.
std::thread::id s_callbackThread;
std::function<std::shared_ptr<tarvo2d::Scheduler>()> s_schedulerSource;

// The source is copied under the lock and called after it is released, so the source runs without
// the mutex held; with no source the application's scheduler is used.
std::shared_ptr<tarvo2d::Scheduler> freeScheduler() {
    std::function<std::shared_ptr<tarvo2d::Scheduler>()> source;
    {
        std::lock_guard<std::mutex> lock(s_ownerMutex);
        source = s_schedulerSource;
    }
    return source ? source() : tarvo2d::Application::getScheduler();
}

// A function-local static is built on first use, so it exists before the first render data adds
// itself.
LiveSet<AttachmentVertices>& liveVertices() {
    static LiveSet<AttachmentVertices> s_live;
    return s_live;
}

// Starts at 1 and is only incremented, so a kept epoch of 0 never matches a current one.
uint64_t s_verticesEpoch = 1;

void disposeAttachmentVertices(void* object) { delete static_cast<AttachmentVertices*>(object); }

bool onCallbackThread() {
    std::lock_guard<std::mutex> lock(s_ownerMutex);
    return std::this_thread::get_id() == s_callbackThread;
}

}  // namespace

// Negative counts become 0. The uvs are zero-initialised by the trailing `()`, and the vertices
// take TexturedVertex's member defaults. The triangle indices are borrowed, not copied.
AttachmentVertices::AttachmentVertices(tarvo2d::middleware::Texture2D* texture, int verticesCount,
                                       unsigned short* triangles, int trianglesCount)
    : _texture(texture), _triangles(new Triangles()) {
    if (texture != nullptr) {
        texture->retain();
    }
    if (verticesCount < 0) {
        verticesCount = 0;
    }
    _triangles->verts = new TexturedVertex[static_cast<size_t>(verticesCount)];
    _uvs = new float[static_cast<size_t>(verticesCount) * 2]();
    _triangles->vertCount = verticesCount;
    _triangles->indices = triangles;
    _triangles->indexCount = trianglesCount;
    liveVertices().add(this);
}

// With the same count the existing buffers and UVs stay. Otherwise every UV is lost, so callers
// must set them again, as fillMeshVertices does right after.
void AttachmentVertices::setVertexCount(int verticesCount) {
    if (verticesCount < 0) {
        verticesCount = 0;
    }
    if (verticesCount == _triangles->vertCount) {
        return;
    }
    delete[] _triangles->verts;
    delete[] _uvs;
    _triangles->verts = new TexturedVertex[static_cast<size_t>(verticesCount)];
    _uvs = new float[static_cast<size_t>(verticesCount) * 2]();
    // The uvs moved: a renderer's kept copy of their address is dropped
    // along with the count.
    _triangles->vertCount = verticesCount;
}

// Membership is by address: the destructor removes the address first, so freed render data stops
// matching even before the address is reused.
bool isAttachmentVertices(const void* object) {
    return object != nullptr && liveVertices().contains(object);
}

uint64_t attachmentVerticesEpoch() { return s_verticesEpoch; }

void markAttachmentVerticesChanged() { ++s_verticesEpoch; }

// Removing from the live set and moving the epoch come before the buffers are freed, so any
// renderer copy keyed on this address is dropped. `_triangles.get()` yields the raw pointer held
// by the field.
AttachmentVertices::~AttachmentVertices() {
    liveVertices().remove(this);
    markAttachmentVerticesChanged();
    delete[] _triangles->verts;
    delete[] _uvs;
    delete _triangles.get();
    if (_texture != nullptr) {
        _texture->release();
    }
}

void setTextureLookupCallback(TextureLookupCallback callback) { s_textureLookup = callback; }
TextureLookupCallback getTextureLookupCallback() { return s_textureLookup; }

// The extension is installed before the callback is published, so freeMemory sees the callback
// only through the engine extension. The thread is recorded even when a null callback clears it.
void setObjectFreeCallback(ObjectFreeCallback callback) {
    if (callback != nullptr) {
        installEngineExtension();
    }
    {
        std::lock_guard<std::mutex> lock(s_ownerMutex);
        s_callbackThread = std::this_thread::get_id();
    }
    s_freeCallback.store(callback);
}
ObjectFreeCallback getObjectFreeCallback() { return s_freeCallback.load(); }

void setFreeSchedulerSource(std::function<std::shared_ptr<tarvo2d::Scheduler>()> source) {
    std::lock_guard<std::mutex> lock(s_ownerMutex);
    s_schedulerSource = std::move(source);
}

// MipMap and MipMapLinearLinear both map to linear-mipmap-linear; any other unlisted value falls
// back to linear.
int filterToGL(int textureFilter) {
    switch (textureFilter) {
        case TextureFilter_Nearest:
            return kGLNearest;
        case TextureFilter_Linear:
            return kGLLinear;
        case TextureFilter_MipMap:
        case TextureFilter_MipMapLinearLinear:
            return kGLLinearMipmapLinear;
        case TextureFilter_MipMapNearestNearest:
            return kGLNearestMipmapNearest;
        case TextureFilter_MipMapLinearNearest:
            return kGLLinearMipmapNearest;
        case TextureFilter_MipMapNearestLinear:
            return kGLNearestMipmapLinear;
        default:
            return kGLLinear;
    }
}

int wrapToGL(int textureWrap) { return textureWrap == TextureWrap_ClampToEdge ? kGLClampToEdge : kGLRepeat; }

Tarvo2dExtension::Tarvo2dExtension() = default;
Tarvo2dExtension::~Tarvo2dExtension() = default;

// There are three paths. On the installing thread the callback runs and the block is freed at
// once. On another thread both steps are queued to the main thread. With no scheduler the block is
// freed without notice.
void Tarvo2dExtension::freeMemory(void* ptr, const char* file, int line) {
    if (ptr == nullptr) {
        return;
    }
    ObjectFreeCallback callback = s_freeCallback.load();
    if (callback == nullptr) {
        DefaultSpineExtension::freeMemory(ptr, file, line);
        return;
    }
    if (onCallbackThread()) {
        callback(ptr);
        DefaultSpineExtension::freeMemory(ptr, file, line);
        return;
    }
    // The notification touches the script side's maps, which belong to the
    // installing thread: announce and free there. Until then the block stays
    // allocated, so its address cannot be reused and announced twice.
    std::shared_ptr<tarvo2d::Scheduler> scheduler = freeScheduler();
    if (scheduler) {
        // The callback is loaded again when the task runs, so one removed in the meantime is not
        // called; the block is still freed.
        scheduler->performFunctionInMainThread([ptr]() {
            ObjectFreeCallback current = s_freeCallback.load();
            if (current != nullptr) {
                current(ptr);
            }
            ::free(ptr);
        });
        return;
    }
    // No main thread left to hand over to (the application is gone): the
    // script side is gone with it, so nothing is left to notify.
    DefaultSpineExtension::freeMemory(ptr, file, line);
}

// Length is zeroed first, so every failure path reports 0. An empty file makes malloc(0) the
// allocation, and when that returns null the result is null with length 0.
char* Tarvo2dExtension::readWholeFile(const String& path, int* length) {
    if (length != nullptr) {
        *length = 0;
    }
    if (path.buffer() == nullptr || length == nullptr) {
        return nullptr;
    }
    tarvo2d::FileUtils* files = tarvo2d::FileUtils::getInstance();
    const std::string fullPath = files->fullPathForFilename(path.buffer());
    tarvo2d::Data data = files->getDataFromFile(fullPath);
    if (data.isNull()) {
        return nullptr;
    }
    char* bytes = static_cast<char*>(::malloc(static_cast<size_t>(data.getSize())));
    if (bytes == nullptr) {
        return nullptr;
    }
    memcpy(bytes, data.getBytes(), static_cast<size_t>(data.getSize()));
    *length = static_cast<int>(data.getSize());
    return bytes;
}

// The function-local static is created once, and its initialisation is thread-safe under C++11
// rules.
void installEngineExtension() {
    // Never deleted: runtime objects may still be freed through it while
    // the process ends.
    static Tarvo2dExtension* const s_engineExtension = new Tarvo2dExtension();
    // Comparing first keeps repeated installs from replacing the instance with itself.
    if (SpineExtension::getInstance() != s_engineExtension) {
        SpineExtension::setInstance(s_engineExtension);
    }
}

Tarvo2dTextureLoader::~Tarvo2dTextureLoader() = default;

// Without a lookup, or when the lookup returns null, the page keeps no renderer object and its
// width and height are left as they were. A null path is looked up as the empty string.
void Tarvo2dTextureLoader::loadPageTexture(AtlasPage& page, const String& path) {
    if (s_textureLookup == nullptr) {
        return;
    }
    tarvo2d::middleware::Texture2D* texture = s_textureLookup(path.buffer() != nullptr ? path.buffer() : "");
    if (texture == nullptr) {
        return;
    }
    // This retain is balanced by releasePageTexture when the atlas drops the page.
    texture->retain();
    texture->setTexParameters(filterToGL(page.minFilter), filterToGL(page.magFilter), wrapToGL(page.uWrap),
                              wrapToGL(page.vWrap));
    page.setRendererObject(texture);
    page.width = texture->getPixelsWide();
    page.height = texture->getPixelsHigh();
}

void Tarvo2dTextureLoader::releasePageTexture(void* texture) {
    if (texture != nullptr) {
        static_cast<tarvo2d::middleware::Texture2D*>(texture)->release();
    }
}

Tarvo2dAtlasAttachmentLoader::Tarvo2dAtlasAttachmentLoader(Atlas* atlas) : AtlasAttachmentLoader(atlas) {}
Tarvo2dAtlasAttachmentLoader::~Tarvo2dAtlasAttachmentLoader() = default;

namespace {

// The atlas region a fresh attachment points at, or null when its renderer
// object is not one of this atlas's regions (already configured, or made by
// another loader).
AtlasRegion* regionOf(Atlas* atlas, void* rendererObject) {
    if (atlas == nullptr || rendererObject == nullptr) {
        return nullptr;
    }
    Vector<AtlasRegion*>& regions = atlas->getRegions();
    // A linear scan over the atlas regions runs once per configured attachment.
    for (size_t i = 0; i < regions.size(); ++i) {
        if (regions[i] == rendererObject) {
            return regions[i];
        }
    }
    return nullptr;
}

tarvo2d::middleware::Texture2D* pageTexture(AtlasRegion* region) {
    if (region == nullptr || region->page == nullptr) {
        return nullptr;
    }
    return static_cast<tarvo2d::middleware::Texture2D*>(region->page->getRendererObject());
}

// Makes a mesh's render data what the mesh's lists are now: a vertex per
// world vertex pair, the mesh's own triangle list (where it is now) and the
// mesh's UVs.
void fillMeshVertices(AttachmentVertices& vertices, MeshAttachment& mesh) {
    // The count is the number of x, y pairs: a world vertex length of 9 gives 4 vertices, and the
    // odd float is ignored.
    const int count = static_cast<int>(mesh.getWorldVerticesLength() / 2);
    vertices.setVertexCount(count);
    Vector<unsigned short>& triangles = mesh.getTriangles();
    vertices._triangles->indices = triangles.buffer();
    // Triangles that name a vertex the mesh does not have would make the
    // renderer read past the vertices: such a mesh draws nothing.
    int indexCount = static_cast<int>(triangles.size());
    // For example, 7 indices are not whole triangles, so the count becomes 0; with 4 vertices, an
    // index of 5 also makes it 0.
    if (triangles.size() % 3 != 0) {
        indexCount = 0;
    }
    // The loop stops at the first bad index, because the count is then already 0.
    for (size_t i = 0; i < triangles.size() && indexCount > 0; ++i) {
        if (static_cast<int>(triangles[i]) >= count) {
            indexCount = 0;
        }
    }
    vertices._triangles->indexCount = indexCount;
    Vector<float>& uvs = mesh.getUVs();
    for (int i = 0; i < count; ++i) {
        const size_t ui = static_cast<size_t>(i) * 2;
        // UV pairs missing from a short list are written as 0, 0.
        vertices.setUV(i, ui + 1 < uvs.size() ? uvs[ui] : 0.f, ui + 1 < uvs.size() ? uvs[ui + 1] : 0.f);
    }
}

// The mesh's lists changed (they may have moved): its render data follows.
void refreshMeshVertices(void* object, HasRendererObject& holder) {
    fillMeshVertices(*static_cast<AttachmentVertices*>(object), static_cast<MeshAttachment&>(holder));
}

// A copy of a region draws what the region draws, from render data of its
// own (the region may go first).
void* copyRegionVertices(void* object, HasRendererObject&) {
    // The new data retains the source texture again in its constructor, so either side can be
    // released first.
    auto* source = static_cast<AttachmentVertices*>(object);
    auto* vertices = new AttachmentVertices(source->_texture, 4, s_quadTriangles, 6);
    const int sourceCount = source->_triangles->vertCount;
    // At most four UV pairs are copied; a source with fewer leaves the rest at 0.
    const int count = sourceCount < 4 ? sourceCount : 4;
    for (int i = 0; i < count; ++i) {
        vertices->setUV(i, source->uvs()[i * 2], source->uvs()[i * 2 + 1]);
    }
    return vertices;
}

// A copy of a mesh draws its own lists (it may be given another parent)
// from render data of its own, on the same texture.
void* copyMeshVertices(void* object, HasRendererObject& copy) {
    auto* source = static_cast<AttachmentVertices*>(object);
    auto& mesh = static_cast<MeshAttachment&>(copy);
    // The copy is sized from its own world vertices, so the setVertexCount inside fillMeshVertices
    // returns early.
    auto* vertices =
        new AttachmentVertices(source->_texture, static_cast<int>(mesh.getWorldVerticesLength() / 2), nullptr, 0);
    fillMeshVertices(*vertices, mesh);
    return vertices;
}

}  // namespace

void Tarvo2dAtlasAttachmentLoader::configureAttachment(Attachment* attachment) {
    if (attachment == nullptr) {
        return;
    }
    // isExactly skips subclasses, which keep whatever renderer object they have.
    if (attachment->getRTTI().isExactly(RegionAttachment::rtti)) {
        auto* region = static_cast<RegionAttachment*>(attachment);
        AtlasRegion* atlasRegion = regionOf(getAtlas(), region->getRendererObject());
        if (atlasRegion == nullptr) {
            return;
        }
        auto* vertices = new AttachmentVertices(pageTexture(atlasRegion), 4, s_quadTriangles, 6);
        Vector<float>& uvs = region->getUVs();
        for (int i = 0; i < 4; ++i) {
            const size_t ui = static_cast<size_t>(i) * 2;
            vertices->setUV(i, ui + 1 < uvs.size() ? uvs[ui] : 0.f, ui + 1 < uvs.size() ? uvs[ui + 1] : 0.f);
        }
        // A region gets no refresh hook: its four UVs are set here once.
        region->setRendererObject(vertices, disposeAttachmentVertices, nullptr, copyRegionVertices);
    } else if (attachment->getRTTI().isExactly(MeshAttachment::rtti)) {
        auto* mesh = static_cast<MeshAttachment*>(attachment);
        AtlasRegion* atlasRegion = regionOf(getAtlas(), mesh->getRendererObject());
        if (atlasRegion == nullptr) {
            return;
        }
        auto* vertices = new AttachmentVertices(pageTexture(atlasRegion),
                                                static_cast<int>(mesh->getWorldVerticesLength() / 2), nullptr, 0);
        fillMeshVertices(*vertices, *mesh);
        // A mesh gets the refresh hook so its render data re-fills whenever the mesh's lists
        // change.
        mesh->setRendererObject(vertices, disposeAttachmentVertices, refreshMeshVertices, copyMeshVertices);
    }
}

}  // namespace spine
