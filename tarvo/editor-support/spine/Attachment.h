// Attachments: the drawable and geometric items a skin places in a slot
// (regions, meshes, bounding boxes, clipping polygons, paths, points), the
// loaders that create them for the skeleton readers, and the pending
// linked-mesh record. Thread: main thread only.
//
// Who owns what in the Spine runtime, and how every other link is kept:
// - Skeleton data owns its setup records (bones, slots, constraints,
//   events, animations with their timelines) and its skins. A skeleton
//   borrows its data, which outlives it (the engine's data registry holds
//   the data for every node made from it).
// - Attachments are shared by count: every skin that lists one holds one
//   count, and so does every script reference; the last to let go deletes
//   it. A skin may list attachments of other data; they live on with it.
// - A link to an attachment that is not one of those counts is a checked
//   handle (AttachmentLink): a mesh's parent, a vertex attachment's deform
//   attachment, a deform timeline's attachment. It answers null once the
//   attachment is destroyed; what is made from the linking object (copies,
//   linked meshes) reads only live lists. Comparing two links needs no
//   lookup (deform keys apply by link).
// - A slot shows an attachment without a count; an attachment destroyed
//   while shown takes itself out of every slot first (the slot shows
//   nothing).
// - Setup records of other data that a skin lists (bones, constraints
//   merged from another data's skin), a constraint targets (a bone, a slot)
//   or a clipping attachment ends at (a slot) are let go of by the data
//   that owns them when it is destroyed.
// - What a call was handed or has read stays alive until the call returns:
//   nothing a call frees on its way (an attachment let go of by a skin, a
//   node's state) is read after it. A link a call keeps to another object's
//   data either holds it or is refused: a track and a mix table take only
//   animations of their own skeleton data; a skeleton node holds the mix
//   table (AnimationStateData) it plays over by count (a table a node made
//   goes with the last node holding it) and refuses one of other skeleton
//   data.
// - An attachment owns its renderer object when it was given a dispose
//   function; a copy gets one of its own when the object came with a copy
//   function (render data made from the attachment's lists), else shares
//   it without owning it.
#pragma once

#include "editor-support/spine/Color.h"
#include "editor-support/spine/HasRendererObject.h"
#include "editor-support/spine/RTTI.h"
#include "editor-support/spine/SkeletonData.h"
#include "base/LiveSet.h"

namespace spine {

class Atlas;
class AtlasRegion;
class Bone;
class Slot;

class Attachment : public SpineObject {
    SPINE_RTTI_DECL_ROOT
    friend class Slot;

public:
    explicit Attachment(const String& name);
    ~Attachment() override;
    const String& getName() const { return _name; }
    /// A new attachment owned by the caller.
    virtual Attachment* copy() = 0;
    int getRefCount() const { return _refCount; }
    void reference() { ++_refCount; }
    void dereference() { --_refCount; }

    /// A handle on `attachment` while it lives (empty for null).
    static tarvo2d::LiveRef<Attachment> handleOf(Attachment* attachment);
    /// The attachment `handle` was taken of, or null once it is destroyed.
    static Attachment* live(const tarvo2d::LiveRef<Attachment>& handle);
    /// Calls `visit(Attachment*)` for every attachment alive now; `visit`
    /// neither makes nor destroys attachments.
    template <typename Visit>
    static void forEachLive(Visit&& visit) {
        liveAttachments().forEach(visit);
    }

private:
    static tarvo2d::LiveSet<Attachment>& liveAttachments();

    String _name;
    int _refCount;
    // How many slots show it (kept by Slot): a destroyed attachment with
    // any first takes itself out of them.
    int _shownBy = 0;
};

/// A link to an attachment that the linking object does not own (a
/// checked handle): it answers the attachment while it lives and null
/// once it is destroyed, whatever is made at its address afterwards.
template <typename T>
class AttachmentLink {
public:
    AttachmentLink() = default;
    T* get() const { return static_cast<T*>(Attachment::live(_handle)); }
    void set(T* attachment) { _handle = Attachment::handleOf(attachment); }
    /// Whether both links were set to the same attachment (or both to
    /// none), alive or not; no lookup.
    template <typename U>
    bool sameAs(const AttachmentLink<U>& other) const {
        return _handle.serial == other.handle().serial;
    }
    const tarvo2d::LiveRef<Attachment>& handle() const { return _handle; }

private:
    tarvo2d::LiveRef<Attachment> _handle;
};

class VertexAttachment : public Attachment {
    SPINE_RTTI_DECL
public:
    explicit VertexAttachment(const String& name);
    ~VertexAttachment() override;

    /// World positions of the vertex range [start, start + count) (float indexes) written at offset with stride.
    void computeWorldVertices(Slot& slot, size_t start, size_t count, float* worldVertices, size_t offset, size_t stride = 2);
    void computeWorldVertices(Slot& slot, size_t start, size_t count, Vector<float>& worldVertices, size_t offset, size_t stride = 2);
    void writeWorldVertices(Slot& slot, size_t start, size_t count, float* out, size_t offset, size_t stride = 2) {
        computeWorldVertices(slot, start, count, out, offset, stride);
    }
    void writeWorldVertices(Slot& slot, size_t start, size_t count, Vector<float>& out, size_t offset, size_t stride = 2) {
        computeWorldVertices(slot, start, count, out.buffer(), offset, stride);
    }
    void writeWorldVertices(Slot& slot, Vector<float>& out) {
        computeWorldVertices(slot, 0, _worldVerticesLength, out.buffer(), 0, 2);
    }
    void writeWorldVertices(Slot& slot, float* out) { computeWorldVertices(slot, 0, _worldVerticesLength, out, 0, 2); }
    /// The local (x, y) pairs of an attachment weighted to no bones, which
    /// computeWorldVertices puts through the slot's bone alone: the slot's
    /// deform when it has one, else the attachment's own. Null for a weighted
    /// attachment, or when the pairs are fewer than the world vertices.
    const float* rigidVertices(Slot& slot);

    int getId() const { return _id; }
    Vector<size_t>& getBones() { return _bones; }
    Vector<float>& getVertices() { return _vertices; }
    size_t getWorldVerticesLength() const { return _worldVerticesLength; }
    void setWorldVerticesLength(size_t value) { _worldVerticesLength = value; }
    /// The attachment whose deform keys apply to this one (itself when
    /// made); null once that attachment is destroyed.
    VertexAttachment* getDeformAttachment() const { return _deformAttachment.get(); }
    void setDeformAttachment(VertexAttachment* attachment) { _deformAttachment.set(attachment); }
    const AttachmentLink<VertexAttachment>& getDeformLink() const { return _deformAttachment; }
    void copyTo(VertexAttachment* other);

    /// Restarts the process-wide id counter (tests only).
    static void resetIdCounter();

protected:
    Vector<size_t> _bones;
    Vector<float> _vertices;
    size_t _worldVerticesLength;
    AttachmentLink<VertexAttachment> _deformAttachment;
    int _id;
};

class RegionAttachment : public Attachment, public HasRendererObject {
    SPINE_RTTI_DECL
public:
    explicit RegionAttachment(const String& name);
    ~RegionAttachment() override;

    void updateOffset();
    void setUVs(float u, float v, float u2, float v2, bool rotate);
    /// Four corners in world space at offset, offset + stride, ... (pairs with UV pairs 0..3).
    void computeWorldVertices(Bone& bone, float* worldVertices, size_t offset, size_t stride = 2);
    void computeWorldVertices(Bone& bone, Vector<float>& worldVertices, size_t offset, size_t stride = 2);
    void writeWorldVertices(Bone& bone, float* out, size_t offset, size_t stride = 2) {
        computeWorldVertices(bone, out, offset, stride);
    }

    SP_PROPERTY(float, X, _x)
    SP_PROPERTY(float, Y, _y)
    SP_PROPERTY(float, Rotation, _rotation)
    SP_PROPERTY(float, ScaleX, _scaleX)
    SP_PROPERTY(float, ScaleY, _scaleY)
    SP_PROPERTY(float, Width, _width)
    SP_PROPERTY(float, Height, _height)
    SP_PROPERTY(float, RegionOffsetX, _regionOffsetX)
    SP_PROPERTY(float, RegionOffsetY, _regionOffsetY)
    SP_PROPERTY(float, RegionWidth, _regionWidth)
    SP_PROPERTY(float, RegionHeight, _regionHeight)
    SP_PROPERTY(float, RegionOriginalWidth, _regionOriginalWidth)
    SP_PROPERTY(float, RegionOriginalHeight, _regionOriginalHeight)
    const String& getPath() const { return _path; }
    void setPath(const String& path) { _path = path; }
    Color& getColor() { return _color; }
    Vector<float>& getOffset() { return _offset; }
    Vector<float>& getUVs() { return _uvs; }
    Attachment* copy() override;

private:
    float _x, _y, _rotation, _scaleX, _scaleY, _width, _height;
    float _regionOffsetX, _regionOffsetY, _regionWidth, _regionHeight, _regionOriginalWidth, _regionOriginalHeight;
    Vector<float> _offset;
    Vector<float> _uvs;
    String _path;
    Color _color;
};

class MeshAttachment : public VertexAttachment, public HasRendererObject {
    SPINE_RTTI_DECL
    friend class SkeletonBinary;
    friend class SkeletonJson;

public:
    explicit MeshAttachment(const String& name);
    ~MeshAttachment() override;

    /// Works out the UVs from the region UVs and the region, then refreshes
    /// the render data made from the mesh.
    void updateUVs();
    SP_PROPERTY(float, RegionU, _regionU)
    SP_PROPERTY(float, RegionV, _regionV)
    SP_PROPERTY(float, RegionU2, _regionU2)
    SP_PROPERTY(float, RegionV2, _regionV2)
    SP_PROPERTY(bool, RegionRotate, _regionRotate)
    SP_PROPERTY(int, RegionDegrees, _regionDegrees)
    SP_PROPERTY(float, RegionOffsetX, _regionOffsetX)
    SP_PROPERTY(float, RegionOffsetY, _regionOffsetY)
    SP_PROPERTY(float, RegionWidth, _regionWidth)
    SP_PROPERTY(float, RegionHeight, _regionHeight)
    SP_PROPERTY(float, RegionOriginalWidth, _regionOriginalWidth)
    SP_PROPERTY(float, RegionOriginalHeight, _regionOriginalHeight)
    SP_PROPERTY(float, Width, _width)
    SP_PROPERTY(float, Height, _height)
    SP_PROPERTY(int, HullLength, _hullLength)
    const String& getPath() const { return _path; }
    void setPath(const String& path) { _path = path; }
    Color& getColor() { return _color; }
    Vector<float>& getUVs() { return _uvs; }
    Vector<float>& getRegionUVs() { return _regionUVs; }
    Vector<unsigned short>& getTriangles() { return _triangles; }
    Vector<unsigned short>& getEdges() { return _edges; }
    /// The parent while it lives: null when there is none or once it is
    /// destroyed (the mesh keeps the copies it took).
    MeshAttachment* getParentMesh() const { return _parentMesh.get(); }
    /// Links the parent (a checked handle, not owned) and takes copies of its
    /// shared data (its lists may move); the render data made from the mesh
    /// is refreshed.
    void setParentMesh(MeshAttachment* parentMesh);
    /// A new mesh (owned by the caller) sharing this mesh's region and its
    /// live parent (this mesh when it has none), with render data of its own.
    MeshAttachment* newLinkedMesh();
    Attachment* copy() override;

private:
    void computeUVs();

    float _regionOffsetX, _regionOffsetY, _regionWidth, _regionHeight, _regionOriginalWidth, _regionOriginalHeight;
    AttachmentLink<MeshAttachment> _parentMesh;
    Vector<float> _uvs;
    Vector<float> _regionUVs;
    Vector<unsigned short> _triangles;
    Vector<unsigned short> _edges;
    String _path;
    float _regionU, _regionV, _regionU2, _regionV2;
    float _width, _height;
    Color _color;
    int _hullLength;
    bool _regionRotate;
    int _regionDegrees;
};

class BoundingBoxAttachment : public VertexAttachment {
    SPINE_RTTI_DECL
public:
    explicit BoundingBoxAttachment(const String& name) : VertexAttachment(name) {}
    Attachment* copy() override;
};

class ClippingAttachment : public VertexAttachment {
    SPINE_RTTI_DECL
public:
    explicit ClippingAttachment(const String& name) : VertexAttachment(name), _endSlot(nullptr) {}
    SP_PROPERTY(SlotData*, EndSlot, _endSlot)
    Attachment* copy() override;

private:
    SlotData* _endSlot;
};

class PathAttachment : public VertexAttachment {
    SPINE_RTTI_DECL
public:
    explicit PathAttachment(const String& name) : VertexAttachment(name), _closed(false), _constantSpeed(false) {}
    Vector<float>& getLengths() { return _lengths; }
    bool isClosed() const { return _closed; }
    void setClosed(bool value) { _closed = value; }
    bool isConstantSpeed() const { return _constantSpeed; }
    void setConstantSpeed(bool value) { _constantSpeed = value; }
    Attachment* copy() override;

private:
    Vector<float> _lengths;
    bool _closed, _constantSpeed;
};

class PointAttachment : public Attachment {
    SPINE_RTTI_DECL
public:
    explicit PointAttachment(const String& name) : Attachment(name), _x(0), _y(0), _rotation(0) {}
    void computeWorldPosition(Bone& bone, float& ox, float& oy);
    void worldPosition(Bone& bone, float& ox, float& oy) { computeWorldPosition(bone, ox, oy); }
    float computeWorldRotation(Bone& bone);
    float worldRotation(Bone& bone) { return computeWorldRotation(bone); }
    SP_PROPERTY(float, X, _x)
    SP_PROPERTY(float, Y, _y)
    SP_PROPERTY(float, Rotation, _rotation)
    Attachment* copy() override;

private:
    float _x, _y, _rotation;
};

/// Factory through which the skeleton readers create attachments. New attachments are owned by the caller.
class AttachmentLoader : public SpineObject {
    SPINE_RTTI_DECL_ROOT
public:
    AttachmentLoader() = default;
    ~AttachmentLoader() override;
    virtual RegionAttachment* newRegionAttachment(Skin& skin, const String& name, const String& path) = 0;
    virtual MeshAttachment* newMeshAttachment(Skin& skin, const String& name, const String& path) = 0;
    virtual BoundingBoxAttachment* newBoundingBoxAttachment(Skin& skin, const String& name) = 0;
    virtual PathAttachment* newPathAttachment(Skin& skin, const String& name) = 0;
    virtual PointAttachment* newPointAttachment(Skin& skin, const String& name) = 0;
    virtual ClippingAttachment* newClippingAttachment(Skin& skin, const String& name) = 0;
    virtual void configureAttachment(Attachment* attachment) = 0;
};

/// Resolves region and mesh images in an atlas (borrowed; it must outlive the loaded data).
class AtlasAttachmentLoader : public AttachmentLoader {
    SPINE_RTTI_DECL
public:
    explicit AtlasAttachmentLoader(Atlas* atlas) : _atlas(atlas) {}
    RegionAttachment* newRegionAttachment(Skin& skin, const String& name, const String& path) override;
    MeshAttachment* newMeshAttachment(Skin& skin, const String& name, const String& path) override;
    BoundingBoxAttachment* newBoundingBoxAttachment(Skin& skin, const String& name) override;
    PathAttachment* newPathAttachment(Skin& skin, const String& name) override;
    PointAttachment* newPointAttachment(Skin& skin, const String& name) override;
    ClippingAttachment* newClippingAttachment(Skin& skin, const String& name) override;
    void configureAttachment(Attachment* attachment) override;
    AtlasRegion* findRegion(const String& name);
    Atlas* getAtlas() const { return _atlas; }

private:
    Atlas* _atlas;
};

/// A mesh whose parent is named but not read yet (kept by the skeleton readers).
class LinkedMesh : public SpineObject {
public:
    LinkedMesh(MeshAttachment* mesh, const String& skin, size_t slotIndex, const String& parent, bool inheritDeform)
        : _mesh(mesh), _skin(skin), _slotIndex(slotIndex), _parent(parent), _inheritDeform(inheritDeform) {}
    ~LinkedMesh() override;
    MeshAttachment* _mesh;
    String _skin;
    size_t _slotIndex;
    String _parent;
    bool _inheritDeform;
};

}  // namespace spine
