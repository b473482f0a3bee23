/*
 * Implements the attachment kinds and the atlas-based loader that creates them. Every Attachment
 * joins a process-wide live set in its constructor and leaves it in its destructor, so a handle
 * from handleOf resolves through live() only while its target exists. A vertex attachment holds
 * either plain x,y pairs or, when _bones is non-empty, per-bone weighted entries, and
 * computeWorldVertices transforms them with the slot's bone or the skeleton's bones plus the
 * slot's deform offsets. Region and mesh attachments turn atlas-region placement into UVs, and a
 * mesh with a parent takes its geometry from it and is copied as a linked mesh.
 * AtlasAttachmentLoader builds region and mesh attachments from the region found by path,
 * returning null when there is none.
 */
#include "editor-support/spine/Attachment.h"

#include "editor-support/spine/Atlas.h"
#include "editor-support/spine/Skeleton.h"

namespace spine {

namespace {
// Shared by every VertexAttachment. It is advanced by each constructor and set back to 0 by
// resetIdCounter.
int s_nextVertexAttachmentId = 0;
}

SPINE_RTTI_IMPL_ROOT(Attachment)
SPINE_RTTI_IMPL(VertexAttachment, Attachment)
SPINE_RTTI_IMPL(RegionAttachment, Attachment)
SPINE_RTTI_IMPL(MeshAttachment, VertexAttachment)
SPINE_RTTI_IMPL(BoundingBoxAttachment, VertexAttachment)
SPINE_RTTI_IMPL(ClippingAttachment, VertexAttachment)
SPINE_RTTI_IMPL(PathAttachment, VertexAttachment)
SPINE_RTTI_IMPL(PointAttachment, Attachment)
SPINE_RTTI_IMPL_ROOT(AttachmentLoader)
SPINE_RTTI_IMPL(AtlasAttachmentLoader, AttachmentLoader)

// Every attachment between its construction and its destruction: what the
// links between attachments are checked against.
tarvo2d::LiveSet<Attachment>& Attachment::liveAttachments() {
    // A function-local static is built on first use, so attachments created during static
    // initialisation still find the set.
    static tarvo2d::LiveSet<Attachment> s_live;
    return s_live;
}

Attachment::Attachment(const String& name) : _name(name), _refCount(0) { liveAttachments().add(this); }

Attachment::~Attachment() {
    // While _shownBy is positive, forgetShownAttachment runs before the attachment leaves the live
    // set.
    if (_shownBy > 0) forgetShownAttachment(this);
    liveAttachments().remove(this);
}

tarvo2d::LiveRef<Attachment> Attachment::handleOf(Attachment* attachment) {
    // Null gives an empty handle without touching the set.
    return attachment != nullptr ? liveAttachments().refTo(attachment) : tarvo2d::LiveRef<Attachment>{};
}

Attachment* Attachment::live(const tarvo2d::LiveRef<Attachment>& handle) { return liveAttachments().get(handle); }
AttachmentLoader::~AttachmentLoader() = default;
LinkedMesh::~LinkedMesh() = default;

// ---- VertexAttachment ----

VertexAttachment::VertexAttachment(const String& name)
    : Attachment(name), _worldVerticesLength(0), _id((s_nextVertexAttachmentId & 0xFFFF) << 11) {
    // Each vertex attachment starts as its own deform attachment.
    _deformAttachment.set(this);
    // Incremented after the id is taken. Counter 5 gives (5 & 0xFFFF) << 11 = 10240, and counter
    // 65536 masks back to id 0.
    ++s_nextVertexAttachmentId;
}

VertexAttachment::~VertexAttachment() = default;

void VertexAttachment::resetIdCounter() { s_nextVertexAttachmentId = 0; }

void VertexAttachment::computeWorldVertices(Slot& slot, size_t start, size_t count, Vector<float>& worldVertices,
                                            size_t offset, size_t stride) {
    // Writes through the raw buffer, so the vector must already be large enough.
    computeWorldVertices(slot, start, count, worldVertices.buffer(), offset, stride);
}

void VertexAttachment::computeWorldVertices(Slot& slot, size_t start, size_t count, float* worldVertices, size_t offset,
                                            size_t stride) {
    // count becomes an end index in the output. With start 0, count 8, offset 0 and stride 2, it
    // becomes 8, and four vertices are written at 0, 2, 4 and 6.
    count = offset + (count >> 1) * stride;
    Skeleton& skeleton = slot.getBone().getSkeleton();
    Vector<float>& deformArray = slot.getDeform();
    Vector<float>* vertices = &_vertices;
    Vector<size_t>& bones = _bones;
    // In the unweighted case one bone transforms every pair, and a non-empty deform list replaces
    // the stored vertices instead of adding to them.
    if (bones.size() == 0) {
        if (deformArray.size() > 0) vertices = &deformArray;
        Bone& bone = slot.getBone();
        float x = bone.getWorldX(), y = bone.getWorldY();
        float a = bone.getA(), b = bone.getB(), c = bone.getC(), d = bone.getD();
        // start counts floats, so start 4 begins at the third vertex.
        const float* local = vertices->buffer() + start;
        for (size_t w = offset; w < count; local += 2, w += stride) {
            float vx = local[0], vy = local[1];
            worldVertices[w] = vx * a + vy * b + x;
            worldVertices[w + 1] = vx * c + vy * d + y;
        }
        return;
    }

    // _bones holds, for each vertex, a count n followed by n bone indices, and _vertices holds x,
    // y and weight for each of those entries. This loop skips start/2 vertices. With _bones
    // [2,0,1,1,3] and start 2, v ends at 3 and skip at 2, so reading begins at float 6.
    size_t v = 0, skip = 0;
    for (size_t i = 0; i < start; i += 2) {
        size_t n = bones[v];
        v += n + 1;
        skip += n;
    }
    Vector<Bone*>& skeletonBones = skeleton.getBones();
    if (deformArray.size() == 0) {
        for (size_t w = offset, b = skip * 3; w < count; w += stride) {
            float wx = 0, wy = 0;
            // Each world position is the weight-scaled sum of the vertex as placed by every listed
            // bone.
            size_t n = bones[v++];
            n += v;
            for (; v < n; v++, b += 3) {
                // A weight on a bone the skeleton lacks (an attachment of other data) counts nothing.
                if (bones[v] >= skeletonBones.size()) continue;
                Bone* bone = skeletonBones[bones[v]];
                float vx = _vertices[b], vy = _vertices[b + 1], weight = _vertices[b + 2];
                wx += (vx * bone->getA() + vy * bone->getB() + bone->getWorldX()) * weight;
                wy += (vx * bone->getC() + vy * bone->getD() + bone->getWorldY()) * weight;
            }
            worldVertices[w] = wx;
            worldVertices[w + 1] = wy;
        }
    } else {
        // Deform offsets are two floats per bone entry, so f starts at skip * 2 and is added to
        // the bone-local x,y before transforming.
        for (size_t w = offset, b = skip * 3, f = skip << 1; w < count; w += stride) {
            float wx = 0, wy = 0;
            size_t n = bones[v++];
            n += v;
            for (; v < n; v++, b += 3, f += 2) {
                if (bones[v] >= skeletonBones.size()) continue;
                Bone* bone = skeletonBones[bones[v]];
                float vx = _vertices[b] + deformArray[f], vy = _vertices[b + 1] + deformArray[f + 1],
                      weight = _vertices[b + 2];
                wx += (vx * bone->getA() + vy * bone->getB() + bone->getWorldX()) * weight;
                wy += (vx * bone->getC() + vy * bone->getD() + bone->getWorldY()) * weight;
            }
            worldVertices[w] = wx;
            worldVertices[w + 1] = wy;
        }
    }
}

const float* VertexAttachment::rigidVertices(Slot& slot) {
    // Weighted vertices have no single local list to hand out.
    if (_bones.size() != 0) {
        return nullptr;
    }
    Vector<float>& deformArray = slot.getDeform();
    const Vector<float>& vertices = deformArray.size() > 0 ? deformArray : _vertices;
    // Returns null rather than a list shorter than _worldVerticesLength, so a caller never reads
    // past the end of the list it gets.
    return vertices.size() >= _worldVerticesLength ? vertices.buffer() : nullptr;
}

void VertexAttachment::copyTo(VertexAttachment* other) {
    other->_bones.clearAndAddAll(_bones);
    other->_vertices.clearAndAddAll(_vertices);
    other->_worldVerticesLength = _worldVerticesLength;
    // The copy shares the deform attachment of the original, not itself.
    other->_deformAttachment = _deformAttachment;
}

// ---- RegionAttachment ----

RegionAttachment::RegionAttachment(const String& name)
    : Attachment(name), _x(0), _y(0), _rotation(0), _scaleX(1), _scaleY(1), _width(0), _height(0),
      _regionOffsetX(0), _regionOffsetY(0), _regionWidth(0), _regionHeight(0), _regionOriginalWidth(0),
      _regionOriginalHeight(0), _color(1, 1, 1, 1) {
    // Four corners, each an x,y pair.
    _offset.setSize(8, 0);
    _uvs.setSize(8, 0);
}

RegionAttachment::~RegionAttachment() = default;

void RegionAttachment::updateOffset() {
    // Scales from the region's untrimmed original size to the attachment's size. With width 100,
    // original width 50 and scaleX 1, regionScaleX is 2, so localX = -50 + offsetX * 2. The
    // trimmed rectangle is then rotated by _rotation and moved by _x, _y.
    float regionScaleX = _width / _regionOriginalWidth * _scaleX;
    float regionScaleY = _height / _regionOriginalHeight * _scaleY;
    float localX = -_width * 0.5f * _scaleX + _regionOffsetX * regionScaleX;
    float localY = -_height * 0.5f * _scaleY + _regionOffsetY * regionScaleY;
    float localX2 = localX + _regionWidth * regionScaleX;
    float localY2 = localY + _regionHeight * regionScaleY;
    float cos = MathUtil::cosDeg(_rotation);
    float sin = MathUtil::sinDeg(_rotation);
    auto corner = [&](int pair, float cx, float cy) {
        _offset[pair * 2] = cx * cos - cy * sin + _x;
        _offset[pair * 2 + 1] = cx * sin + cy * cos + _y;
    };
    corner(0, localX, localY);
    corner(1, localX, localY2);
    corner(2, localX2, localY2);
    corner(3, localX2, localY);
}

void RegionAttachment::setUVs(float u, float v, float u2, float v2, bool rotate) {
    // UV pairs follow the vertex order computeWorldVertices writes, not _offset's order.
    // Unrotated, output vertex 0 is corner (localX2, localY) and gets (u2, v2). A rotated region
    // takes the same corners turned by one step.
    if (rotate) {
        _uvs[0] = u2; _uvs[1] = v;
        _uvs[2] = u2; _uvs[3] = v2;
        _uvs[4] = u; _uvs[5] = v2;
        _uvs[6] = u; _uvs[7] = v;
    } else {
        _uvs[0] = u2; _uvs[1] = v2;
        _uvs[2] = u; _uvs[3] = v2;
        _uvs[4] = u; _uvs[5] = v;
        _uvs[6] = u2; _uvs[7] = v;
    }
}

void RegionAttachment::computeWorldVertices(Bone& bone, Vector<float>& worldVertices, size_t offset, size_t stride) {
    computeWorldVertices(bone, worldVertices.buffer(), offset, stride);
}

void RegionAttachment::computeWorldVertices(Bone& bone, float* worldVertices, size_t offset, size_t stride) {
    float x = bone.getWorldX(), y = bone.getWorldY();
    float a = bone.getA(), b = bone.getB(), c = bone.getC(), d = bone.getD();
    // Emitting corner 3 first makes world vertex k line up with UV pair k from setUVs.
    const int order[4] = {3, 0, 1, 2};
    for (int k = 0; k < 4; ++k) {
        float ox = _offset[order[k] * 2], oy = _offset[order[k] * 2 + 1];
        worldVertices[offset] = ox * a + oy * b + x;
        worldVertices[offset + 1] = ox * c + oy * d + y;
        offset += stride;
    }
}

Attachment* RegionAttachment::copy() {
    RegionAttachment* copy = new (__FILE__, __LINE__) RegionAttachment(getName());
    copy->_regionOffsetX = _regionOffsetX;
    copy->_regionOffsetY = _regionOffsetY;
    copy->_regionWidth = _regionWidth;
    copy->_regionHeight = _regionHeight;
    copy->_regionOriginalWidth = _regionOriginalWidth;
    copy->_regionOriginalHeight = _regionOriginalHeight;
    copy->_path = _path;
    copy->_x = _x;
    copy->_y = _y;
    copy->_scaleX = _scaleX;
    copy->_scaleY = _scaleY;
    copy->_rotation = _rotation;
    copy->_width = _width;
    copy->_height = _height;
    copy->_uvs.clearAndAddAll(_uvs);
    copy->_offset.clearAndAddAll(_offset);
    copy->_color.set(_color);
    copyRendererObjectTo(*copy);
    return copy;
}

// ---- MeshAttachment ----

MeshAttachment::MeshAttachment(const String& name)
    : VertexAttachment(name), _regionOffsetX(0), _regionOffsetY(0), _regionWidth(0), _regionHeight(0),
      _regionOriginalWidth(0), _regionOriginalHeight(0), _regionU(0), _regionV(0),
      _regionU2(0), _regionV2(0), _width(0), _height(0), _color(1, 1, 1, 1), _hullLength(0),
      _regionRotate(false), _regionDegrees(0) {}

MeshAttachment::~MeshAttachment() = default;

void MeshAttachment::updateUVs() {
    computeUVs();
    rendererObjectSourceChanged();
}

void MeshAttachment::computeUVs() {
    // Keeps _uvs the same length as _regionUVs.
    if (_uvs.size() != _regionUVs.size()) _uvs.setSize(_regionUVs.size(), 0);
    size_t n = _regionUVs.size();
    float u = _regionU, v = _regionV;
    float width = 0, height = 0;
    switch (_regionDegrees) {
        case 90: {
            // A region lying at 90 degrees in the texture has its axes swapped, so height runs
            // along u and width along v.
            float textureWidth = _regionHeight / (_regionU2 - _regionU);
            float textureHeight = _regionWidth / (_regionV2 - _regionV);
            u -= (_regionOriginalHeight - _regionOffsetY - _regionHeight) / textureWidth;
            v -= (_regionOriginalWidth - _regionOffsetX - _regionWidth) / textureHeight;
            width = _regionOriginalHeight / textureWidth;
            height = _regionOriginalWidth / textureHeight;
            // i + 1 < n skips a trailing unpaired value.
            for (size_t i = 0; i + 1 < n; i += 2) {
                _uvs[i] = u + _regionUVs[i + 1] * width;
                _uvs[i + 1] = v + (1 - _regionUVs[i]) * height;
            }
            return;
        }
        case 180: {
            float textureWidth = _regionWidth / (_regionU2 - _regionU);
            float textureHeight = _regionHeight / (_regionV2 - _regionV);
            u -= (_regionOriginalWidth - _regionOffsetX - _regionWidth) / textureWidth;
            v -= _regionOffsetY / textureHeight;
            width = _regionOriginalWidth / textureWidth;
            height = _regionOriginalHeight / textureHeight;
            for (size_t i = 0; i + 1 < n; i += 2) {
                _uvs[i] = u + (1 - _regionUVs[i]) * width;
                _uvs[i + 1] = v + (1 - _regionUVs[i + 1]) * height;
            }
            return;
        }
        case 270: {
            float textureWidth = _regionWidth / (_regionU2 - _regionU);
            float textureHeight = _regionHeight / (_regionV2 - _regionV);
            u -= _regionOffsetY / textureWidth;
            v -= _regionOffsetX / textureHeight;
            width = _regionOriginalHeight / textureWidth;
            height = _regionOriginalWidth / textureHeight;
            for (size_t i = 0; i + 1 < n; i += 2) {
                _uvs[i] = u + (1 - _regionUVs[i + 1]) * width;
                _uvs[i + 1] = v + _regionUVs[i] * height;
            }
            return;
        }
        // Maps each region UV (0..1 over the untrimmed image) into texture space. A region 32 px
        // wide spanning u 0.25 to 0.375 gives textureWidth 256. An offsetX of 8 moves u back by
        // 8/256, and an original width of 48 makes the span 48/256 = 0.1875.
        default: {
            float textureWidth = _regionWidth / (_regionU2 - _regionU);
            float textureHeight = _regionHeight / (_regionV2 - _regionV);
            u -= _regionOffsetX / textureWidth;
            v -= (_regionOriginalHeight - _regionOffsetY - _regionHeight) / textureHeight;
            width = _regionOriginalWidth / textureWidth;
            height = _regionOriginalHeight / textureHeight;
            for (size_t i = 0; i + 1 < n; i += 2) {
                _uvs[i] = u + _regionUVs[i] * width;
                _uvs[i + 1] = v + _regionUVs[i + 1] * height;
            }
        }
    }
}

void MeshAttachment::setParentMesh(MeshAttachment* parentMesh) {
    _parentMesh.set(parentMesh);
    // Only the geometry comes from the parent. Region placement and color stay this mesh's own,
    // and a null parent clears the link without changing any data.
    if (parentMesh) {
        _bones.clearAndAddAll(parentMesh->_bones);
        _vertices.clearAndAddAll(parentMesh->_vertices);
        _worldVerticesLength = parentMesh->_worldVerticesLength;
        _regionUVs.clearAndAddAll(parentMesh->_regionUVs);
        _triangles.clearAndAddAll(parentMesh->_triangles);
        _hullLength = parentMesh->_hullLength;
        _edges.clearAndAddAll(parentMesh->_edges);
        _width = parentMesh->_width;
        _height = parentMesh->_height;
        rendererObjectSourceChanged();
    }
}

MeshAttachment* MeshAttachment::newLinkedMesh() {
    MeshAttachment* copy = new (__FILE__, __LINE__) MeshAttachment(getName());
    copy->_regionU = _regionU;
    copy->_regionV = _regionV;
    copy->_regionU2 = _regionU2;
    copy->_regionV2 = _regionV2;
    copy->_regionRotate = _regionRotate;
    copy->_regionDegrees = _regionDegrees;
    copy->_regionOffsetX = _regionOffsetX;
    copy->_regionOffsetY = _regionOffsetY;
    copy->_regionWidth = _regionWidth;
    copy->_regionHeight = _regionHeight;
    copy->_regionOriginalWidth = _regionOriginalWidth;
    copy->_regionOriginalHeight = _regionOriginalHeight;
    copy->_path = _path;
    copy->_color.set(_color);
    // The linked copy deforms through the same deform attachment as this mesh.
    copy->_deformAttachment = _deformAttachment;
    // The parent as it is now: a destroyed one is never read.
    MeshAttachment* parent = getParentMesh();
    // Linking to this mesh's parent when there is one keeps every chain one level deep.
    copy->setParentMesh(parent != nullptr ? parent : this);
    // Runs after setParentMesh, because the UVs are computed from the region UVs just taken from
    // the parent.
    copy->updateUVs();
    // Render data of its own, made from its own lists.
    copyRendererObjectTo(*copy);
    return copy;
}

Attachment* MeshAttachment::copy() {
    // A mesh with a parent is copied as a new linked mesh rather than as an independent one.
    if (getParentMesh() != nullptr) return newLinkedMesh();
    MeshAttachment* copy = new (__FILE__, __LINE__) MeshAttachment(getName());
    copy->_regionU = _regionU;
    copy->_regionV = _regionV;
    copy->_regionU2 = _regionU2;
    copy->_regionV2 = _regionV2;
    copy->_regionRotate = _regionRotate;
    copy->_regionDegrees = _regionDegrees;
    copy->_regionOffsetX = _regionOffsetX;
    copy->_regionOffsetY = _regionOffsetY;
    copy->_regionWidth = _regionWidth;
    copy->_regionHeight = _regionHeight;
    copy->_regionOriginalWidth = _regionOriginalWidth;
    copy->_regionOriginalHeight = _regionOriginalHeight;
    copy->_path = _path;
    copy->_color.set(_color);
    copyTo(copy);
    copy->_regionUVs.clearAndAddAll(_regionUVs);
    copy->_uvs.clearAndAddAll(_uvs);
    copy->_triangles.clearAndAddAll(_triangles);
    copy->_hullLength = _hullLength;
    copy->_edges.clearAndAddAll(_edges);
    copy->_width = _width;
    copy->_height = _height;
    copyRendererObjectTo(*copy);
    return copy;
}

// ---- other kinds ----

Attachment* BoundingBoxAttachment::copy() {
    BoundingBoxAttachment* copy = new (__FILE__, __LINE__) BoundingBoxAttachment(getName());
    copyTo(copy);
    return copy;
}

Attachment* ClippingAttachment::copy() {
    ClippingAttachment* copy = new (__FILE__, __LINE__) ClippingAttachment(getName());
    copyTo(copy);
    copy->_endSlot = _endSlot;
    return copy;
}

Attachment* PathAttachment::copy() {
    PathAttachment* copy = new (__FILE__, __LINE__) PathAttachment(getName());
    copyTo(copy);
    copy->_lengths.clearAndAddAll(_lengths);
    copy->_closed = _closed;
    copy->_constantSpeed = _constantSpeed;
    return copy;
}

// Places the point's local _x, _y in world space through the bone's transform.
void PointAttachment::computeWorldPosition(Bone& bone, float& ox, float& oy) { bone.localToWorld(_x, _y, ox, oy); }

float PointAttachment::computeWorldRotation(Bone& bone) {
    float cos = MathUtil::cosDeg(_rotation);
    float sin = MathUtil::sinDeg(_rotation);
    // Rotates a unit vector at _rotation by the bone's 2x2 matrix. With an identity bone, a
    // rotation of 30 comes back as 30.
    float ix = cos * bone.getA() + sin * bone.getB();
    float iy = cos * bone.getC() + sin * bone.getD();
    // The factor turns the atan2 angle into degrees, matching the degree-based cosDeg and sinDeg
    // input.
    return MathUtil::atan2(iy, ix) * 57.2957763671875f;
}

Attachment* PointAttachment::copy() {
    PointAttachment* copy = new (__FILE__, __LINE__) PointAttachment(getName());
    copy->_x = _x;
    copy->_y = _y;
    copy->_rotation = _rotation;
    return copy;
}

// ---- AtlasAttachmentLoader ----

AtlasRegion* AtlasAttachmentLoader::findRegion(const String& name) { return _atlas ? _atlas->findRegion(name) : nullptr; }

RegionAttachment* AtlasAttachmentLoader::newRegionAttachment(Skin&, const String& name, const String& path) {
    // The region is looked up by path, not by the attachment's name.
    AtlasRegion* region = findRegion(path);
    if (!region) return nullptr;
    RegionAttachment* attachment = new (__FILE__, __LINE__) RegionAttachment(name);
    // The attachment keeps a pointer to a region owned by the atlas.
    attachment->setRendererObject(region);
    attachment->setUVs(region->u, region->v, region->u2, region->v2, region->rotate);
    attachment->setRegionOffsetX(region->offsetX);
    attachment->setRegionOffsetY(region->offsetY);
    attachment->setRegionWidth((float)region->width);
    attachment->setRegionHeight((float)region->height);
    attachment->setRegionOriginalWidth((float)region->originalWidth);
    attachment->setRegionOriginalHeight((float)region->originalHeight);
    return attachment;
}

// UVs are not computed here. computeUVs needs _regionUVs, which this loader does not set.
MeshAttachment* AtlasAttachmentLoader::newMeshAttachment(Skin&, const String& name, const String& path) {
    AtlasRegion* region = findRegion(path);
    if (!region) return nullptr;
    MeshAttachment* attachment = new (__FILE__, __LINE__) MeshAttachment(name);
    attachment->setRendererObject(region);
    attachment->setRegionU(region->u);
    attachment->setRegionV(region->v);
    attachment->setRegionU2(region->u2);
    attachment->setRegionV2(region->v2);
    attachment->setRegionRotate(region->rotate);
    attachment->setRegionDegrees(region->degrees);
    attachment->setRegionOffsetX(region->offsetX);
    attachment->setRegionOffsetY(region->offsetY);
    attachment->setRegionWidth((float)region->width);
    attachment->setRegionHeight((float)region->height);
    attachment->setRegionOriginalWidth((float)region->originalWidth);
    attachment->setRegionOriginalHeight((float)region->originalHeight);
    return attachment;
}

BoundingBoxAttachment* AtlasAttachmentLoader::newBoundingBoxAttachment(Skin&, const String& name) {
    return new (__FILE__, __LINE__) BoundingBoxAttachment(name);
}

PathAttachment* AtlasAttachmentLoader::newPathAttachment(Skin&, const String& name) {
    return new (__FILE__, __LINE__) PathAttachment(name);
}

PointAttachment* AtlasAttachmentLoader::newPointAttachment(Skin&, const String& name) {
    return new (__FILE__, __LINE__) PointAttachment(name);
}

ClippingAttachment* AtlasAttachmentLoader::newClippingAttachment(Skin&, const String& name) {
    return new (__FILE__, __LINE__) ClippingAttachment(name);
}

// Intentionally empty: attachments made by this loader need no extra step.
void AtlasAttachmentLoader::configureAttachment(Attachment*) {}

}  // namespace spine
