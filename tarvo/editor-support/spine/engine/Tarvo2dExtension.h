// Engine glue of the Spine runtime: the engine extension (memory through the
// C allocator with a free notification, files through FileUtils), the atlas
// page texture loader (textures come from a lookup installed by the script
// bindings) and the attachment loader that gives every region and mesh
// attachment its ready-made render data (`AttachmentVertices`: texture,
// vertices with the attachment's UVs, triangle indices).
//
// Needs: the Spine runtime, middleware::Texture2D, FileUtils, the
// application's scheduler (for frees that arrive on other threads).
// Threads: main thread. A block freed on another thread while a free
// notification is installed is handed to the main thread and announced and
// freed there, so the notification only ever runs on the thread that
// installed it.
#pragma once

#include "editor-support/middleware/MiddlewareTypes.h"
#include "editor-support/spine/Atlas.h"
#include "editor-support/spine/Attachment.h"
#include "editor-support/spine/SpineObject.h"

#include <cstdint>
#include <functional>
#include <memory>

namespace tarvo2d {
class Scheduler;
}

namespace spine {

// One-colour vertex of the middleware mesh buffers (format 5), 20 bytes.
struct Color4B {
    uint8_t r = 0, g = 0, b = 0, a = 0;
};

struct TexturedVertex {
    float x = 0, y = 0;
    float u = 0, v = 0;
    Color4B color;
};
static_assert(sizeof(TexturedVertex) == 20, "one-colour vertex is 20 bytes");

// Two-colour vertex (format 6), 24 bytes: light colour then dark colour.
struct TwoColorTexturedVertex {
    float x = 0, y = 0;
    float u = 0, v = 0;
    Color4B color;
    Color4B color2;
};
static_assert(sizeof(TwoColorTexturedVertex) == 24, "two-colour vertex is 24 bytes");

// Moves the render-data epoch on (attachmentVerticesEpoch).
void markAttachmentVerticesChanged();

// A field of render data that a renderer keeps a copy of between frames.
// Assigning a different value moves the render-data epoch on, so every
// copy kept is dropped; no writer has to remember it.
template <typename T>
class RenderDataField {
public:
    RenderDataField(T value = T()) : _value(value) {}  // NOLINT: implicit, as the plain field was
    RenderDataField(const RenderDataField&) = default;
    RenderDataField& operator=(const RenderDataField& other) { return *this = other._value; }
    RenderDataField& operator=(T value) {
        if (!(_value == value)) {
            _value = value;
            markAttachmentVerticesChanged();
        }
        return *this;
    }
    operator T() const { return _value; }
    T get() const { return _value; }
    // Pointer fields only.
    T operator->() const { return _value; }

private:
    T _value;
};

struct Triangles {
    TexturedVertex* verts = nullptr;  // owned by the holder
    RenderDataField<unsigned short*> indices = nullptr;  // not owned
    RenderDataField<int> vertCount = 0;
    RenderDataField<int> indexCount = 0;
};

// Render data of one region or mesh attachment (its renderer object). A
// mesh's reads the mesh's own triangle list; the attachment loader gives it
// to the mesh with a refresh, so whenever the mesh's lists change (another
// parent, UVs worked out again) it takes them up again before the next
// frame and never reads a list that has moved. Copies and linked meshes
// made from an attachment get render data of their own (a copy function
// given with it): a region's copy draws what the region draws, a mesh's
// copy its own lists, and neither depends on the attachment it came from.
class AttachmentVertices {
public:
    // Retains `texture` when not null; allocates `verticesCount` vertices.
    AttachmentVertices(tarvo2d::middleware::Texture2D* texture, int verticesCount, unsigned short* triangles,
                       int trianglesCount);
    virtual ~AttachmentVertices();
    AttachmentVertices(const AttachmentVertices&) = delete;
    AttachmentVertices& operator=(const AttachmentVertices&) = delete;

    // Sets vertex `index`'s texture coordinates (both copies below).
    void setUV(int index, float u, float v) {
        _triangles->verts[index].u = u;
        _triangles->verts[index].v = v;
        _uvs[index * 2] = u;
        _uvs[index * 2 + 1] = v;
    }
    // The u, v pairs of the vertices, one after another: what the renderer
    // reads each frame (a third of the bytes of the vertices).
    const float* uvs() const { return _uvs; }
    // Makes room for `verticesCount` vertices (their texture coordinates 0)
    // when the count differs; the old vertices and uvs are freed.
    void setVertexCount(int verticesCount);

    // A renderer keeps both (and the triangles' indices and counts) between
    // frames: a change moves the render-data epoch on.
    RenderDataField<tarvo2d::middleware::Texture2D*> _texture = nullptr;
    RenderDataField<Triangles*> _triangles = nullptr;

private:
    float* _uvs = nullptr;
};

// Whether `object` is live render data made by the attachment loader (a
// renderer object of another kind is never read as such).
bool isAttachmentVertices(const void* object);
// Moves on (never 0) whenever render data is destroyed or one of its kept
// fields (RenderDataField) changes: an address found to be live render data
// while this is unchanged still is, with the same texture, triangles,
// indices and counts.
uint64_t attachmentVerticesEpoch();

using TextureLookupCallback = tarvo2d::middleware::Texture2D* (*)(const char* path);
using ObjectFreeCallback = void (*)(void* address);

// Installs (null removes) the process-wide page-texture lookup.
void setTextureLookupCallback(TextureLookupCallback callback);
TextureLookupCallback getTextureLookupCallback();
// Installs (null removes) the free notification. The calling thread becomes
// the one on which notifications run. Installing one also installs the
// engine extension (installEngineExtension), which delivers it: the script
// side installs its notification when the engine starts the Spine module.
void setObjectFreeCallback(ObjectFreeCallback callback);
ObjectFreeCallback getObjectFreeCallback();
// Where frees from other threads are handed over; the application's
// scheduler unless replaced (tests). Null source restores the default.
void setFreeSchedulerSource(std::function<std::shared_ptr<tarvo2d::Scheduler>()> source);

// GL filter of an atlas page filter (unknown → GL_LINEAR).
int filterToGL(int textureFilter);
// GL wrap of an atlas wrap: clamp-to-edge → GL_CLAMP_TO_EDGE, else GL_REPEAT.
int wrapToGL(int textureWrap);

class Tarvo2dExtension : public DefaultSpineExtension {
public:
    Tarvo2dExtension();
    ~Tarvo2dExtension() override;
    // Announces the block to the free notification (when installed), then frees it.
    void freeMemory(void* ptr, const char* file, int line) override;
    // The file's bytes through FileUtils, in a block from the C allocator; null and length 0 when unreadable.
    char* readWholeFile(const String& path, int* length) override;
};

// Makes the engine extension the runtime's extension, unless it already is
// (one instance for the life of the process). Blocks the runtime allocated
// before come from the same C allocator, so they are freed through it
// unchanged.
void installEngineExtension();

class Tarvo2dTextureLoader : public TextureLoader {
public:
    Tarvo2dTextureLoader() = default;
    ~Tarvo2dTextureLoader() override;
    void loadPageTexture(AtlasPage& page, const String& path) override;
    void releasePageTexture(void* texture) override;
};

class Tarvo2dAtlasAttachmentLoader : public AtlasAttachmentLoader {
public:
    explicit Tarvo2dAtlasAttachmentLoader(Atlas* atlas);
    ~Tarvo2dAtlasAttachmentLoader() override;
    void configureAttachment(Attachment* attachment) override;
};

}  // namespace spine
