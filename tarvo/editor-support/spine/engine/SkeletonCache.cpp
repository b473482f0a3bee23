#include "editor-support/spine/engine/SkeletonCache.h"

#include "editor-support/middleware/ColorBytes.h"
#include "editor-support/middleware/SegmentWriter.h"
#include "editor-support/spine/engine/AttachUtil.h"
#include "renderer/gfx/Texture2D.h"

#include <cstring>

using tarvo2d::middleware::saturatedColorByte;

namespace spine {

using tarvo2d::middleware::IOBuffer;

namespace {

constexpr uint32_t kVertexBytes = sizeof(TwoColorTexturedVertex);
constexpr size_t kVertexFloats = kVertexBytes / sizeof(float);
constexpr uint32_t kMaxSlotVertices = 65535;

AttachmentVertices* drawableVertices(void* rendererObject) {
    if (!isAttachmentVertices(rendererObject)) {
        return nullptr;
    }
    auto* vertices = static_cast<AttachmentVertices*>(rendererObject);
    if (vertices->_texture == nullptr || vertices->_texture->getNativeTexture() == nullptr) {
        return nullptr;
    }
    return vertices;
}

}  // namespace

// ---- records ----------------------------------------------------------------

CachedSegment::~CachedSegment() { setTexture(nullptr); }

void CachedSegment::setTexture(tarvo2d::middleware::Texture2D* texture) {
    tarvo2d::assignRetained(_texture, texture);
}

CachedFrame::CachedFrame() : indices(1024), vertices(1024) {}

CachedFrame::~CachedFrame() {
    for (CachedSegment* segment : segments) {
        delete segment;
    }
    segments.clear();
}

CachedAnimation::~CachedAnimation() { reset(); }

bool CachedAnimation::needsUpdate(int targetFrameIndex) const {
    if (isComplete || totalTime > SkeletonCache::MaxCacheTime) {
        return false;
    }
    return targetFrameIndex == -1 || frames.size() < static_cast<size_t>(targetFrameIndex) + 1;
}

bool CachedAnimation::isCapped() const { return !isComplete && totalTime > SkeletonCache::MaxCacheTime; }

void CachedAnimation::reset() {
    for (CachedFrame* frame : frames) {
        delete frame;
    }
    frames.clear();
    totalTime = 0;
    isComplete = false;
}

// ---- cache ------------------------------------------------------------------

SkeletonCache::SkeletonCache() = default;

SkeletonCache::~SkeletonCache() {
    for (auto& entry : _animationCaches) {
        delete entry.second;
    }
    _animationCaches.clear();
}

void SkeletonCache::update(float deltaTime) {
    if (_skeleton == nullptr || _state == nullptr) {
        return;
    }
    if (_ownsSkeleton) {
        _skeleton->update(deltaTime);
    }
    _state->update(deltaTime);
    _state->apply(*_skeleton);
    _skeleton->updateWorldTransform();
}

void SkeletonCache::render(float) {}
void SkeletonCache::beginSchedule() {}
void SkeletonCache::stopSchedule() {}

void SkeletonCache::handleStateEvent(TrackEntry* entry, EventType type, Event* event) {
    SkeletonAnimation::handleStateEvent(entry, type, event);
    if (type != EventType_Complete || entry == nullptr || entry->getAnimation() == nullptr) {
        return;
    }
    const String& name = entry->getAnimation()->getName();
    if (name.buffer() != nullptr && _curAnimationName == name.buffer()) {
        CachedAnimation* record = getAnimationRecord(_curAnimationName);
        if (record != nullptr) {
            record->isComplete = true;
        }
    }
}

CachedAnimation* SkeletonCache::getAnimationRecord(const std::string& animationName) const {
    auto found = _animationCaches.find(animationName);
    return found != _animationCaches.end() ? found->second : nullptr;
}

CachedAnimation* SkeletonCache::getOrCreateAnimationRecord(const std::string& animationName) {
    CachedAnimation* record = getAnimationRecord(animationName);
    if (record != nullptr) {
        return record;
    }
    if (findAnimation(animationName) == nullptr) {
        return nullptr;
    }
    record = new CachedAnimation();
    record->animationName = animationName;
    _animationCaches[animationName] = record;
    return record;
}

void SkeletonCache::advanceToFrame(const std::string& animationName, int toFrameIndex) {
    CachedAnimation* record = getAnimationRecord(animationName);
    if (record == nullptr || !record->needsUpdate(toFrameIndex)) {
        return;
    }
    if (animationName != _curAnimationName) {
        // The animation being recorded is finished first, so each record is
        // one uninterrupted run of its animation.
        if (!_curAnimationName.empty()) {
            advanceToFrame(_curAnimationName, -1);
        }
        _curAnimationName = animationName;
    }
    if (record->frames.empty()) {
        setAnimation(0, animationName, false);
    }
    do {
        update(FrameTime);
        recordFrame(*record);
        record->totalTime += FrameTime;
    } while (record->needsUpdate(toFrameIndex));
}

namespace {

// The recorded frame's own segment list: texture, blend mode and counts.
class FrameSegments : public tarvo2d::middleware::SegmentSink {
public:
    explicit FrameSegments(CachedFrame& frame) : _frame(frame) {}
    void openSegment(std::size_t, const tarvo2d::middleware::SegmentLook& look, uint32_t) override {
        auto* segment = new CachedSegment();
        segment->setTexture(static_cast<tarvo2d::middleware::Texture2D*>(look.source));
        segment->blendMode = look.blendMode;
        _frame.segments.push_back(segment);
    }
    void closeSegment(std::size_t index, uint32_t, uint32_t indexCount, uint32_t vertexCount) override {
        if (index < _frame.segments.size()) {
            _frame.segments[index]->indexCount = static_cast<int>(indexCount);
            _frame.segments[index]->vertexFloatCount = static_cast<int>(vertexCount * kVertexFloats);
        }
    }

private:
    CachedFrame& _frame;
};

}  // namespace

void SkeletonCache::recordFrame(CachedAnimation& record) {
    auto* frame = new CachedFrame();
    record.frames.push_back(frame);
    if (_skeleton == nullptr) {
        return;
    }
    Color& skeletonColor = _skeleton->getColor();
    if (skeletonColor.a == 0) {
        return;
    }
    Vector<Bone*>& bones = _skeleton->getBones();
    frame->boneTransforms.resize(bones.size());
    for (size_t i = 0; i < bones.size(); ++i) {
        AttachUtilBase::boneMatrix(*bones[i], frame->boneTransforms[i].matrix);
    }

    IOBuffer& vb = frame->vertices;
    IOBuffer& ib = frame->indices;
    CachedColor previous;
    previous.lightR = previous.lightG = previous.lightB = previous.lightA = -1;
    previous.darkR = previous.darkG = previous.darkB = previous.darkA = -1;
    FrameSegments segments(*frame);
    tarvo2d::middleware::SegmentWriter writer;
    writer.begin(vb, ib, kVertexBytes, segments, true);
    if (_clipper == nullptr) {
        _clipper = new SkeletonClipping();
    }

    Vector<Slot*>& drawOrder = _skeleton->getDrawOrder();
    for (size_t slotIndex = 0; slotIndex < drawOrder.size(); ++slotIndex) {
        Slot* slot = drawOrder[slotIndex];
        if (slot == nullptr || !slot->getBone().isActive()) {
            continue;
        }
        Attachment* attachment = slot->getAttachment();
        if (attachment == nullptr || slot->getColor().a == 0) {
            _clipper->endClipAtSlot(*slot);
            continue;
        }
        AttachmentVertices* renderData = nullptr;
        Color* attachmentColor = nullptr;
        uint32_t vertexCount = 0;
        const RTTI& type = attachment->getRTTI();
        if (type.isExactly(RegionAttachment::rtti)) {
            auto* region = static_cast<RegionAttachment*>(attachment);
            renderData = drawableVertices(region->getRendererObject());
            if (renderData == nullptr || renderData->_triangles->vertCount != 4 || region->getColor().a == 0) {
                _clipper->endClipAtSlot(*slot);
                continue;
            }
            attachmentColor = &region->getColor();
            vertexCount = 4;
            // Both buffers first: when either moves on to a fresh GPU pair,
            // both restart at 0 and nothing written for this slot is lost.
            writer.reserve(vertexCount * kVertexBytes, static_cast<uint32_t>(renderData->_triangles->indexCount) * 2);
            auto* out = reinterpret_cast<TwoColorTexturedVertex*>(writer.vertexTarget());
            for (uint32_t i = 0; i < vertexCount; ++i) {
                out[i] = TwoColorTexturedVertex();
                out[i].u = renderData->_triangles->verts[i].u;
                out[i].v = renderData->_triangles->verts[i].v;
            }
            region->writeWorldVertices(slot->getBone(), reinterpret_cast<float*>(out), 0, kVertexFloats);
        } else if (type.isExactly(MeshAttachment::rtti)) {
            auto* mesh = static_cast<MeshAttachment*>(attachment);
            renderData = drawableVertices(mesh->getRendererObject());
            if (renderData == nullptr || mesh->getColor().a == 0 ||
                static_cast<size_t>(renderData->_triangles->vertCount) * 2 != mesh->getWorldVerticesLength() ||
                static_cast<uint32_t>(renderData->_triangles->vertCount) > kMaxSlotVertices) {
                _clipper->endClipAtSlot(*slot);
                continue;
            }
            attachmentColor = &mesh->getColor();
            vertexCount = static_cast<uint32_t>(renderData->_triangles->vertCount);
            writer.reserve(vertexCount * kVertexBytes, static_cast<uint32_t>(renderData->_triangles->indexCount) * 2);
            auto* out = reinterpret_cast<TwoColorTexturedVertex*>(writer.vertexTarget());
            for (uint32_t i = 0; i < vertexCount; ++i) {
                out[i] = TwoColorTexturedVertex();
                out[i].u = renderData->_triangles->verts[i].u;
                out[i].v = renderData->_triangles->verts[i].v;
            }
            mesh->writeWorldVertices(*slot, 0, mesh->getWorldVerticesLength(), reinterpret_cast<float*>(out), 0,
                                     kVertexFloats);
        } else if (type.isExactly(ClippingAttachment::rtti)) {
            _clipper->startClip(*slot, static_cast<ClippingAttachment*>(attachment));
            continue;
        } else {
            _clipper->endClipAtSlot(*slot);
            continue;
        }
        uint32_t indexCount = static_cast<uint32_t>(renderData->_triangles->indexCount);
        // A mesh of damaged data may have no triangles (and no index block).
        if (indexCount > 0) {
            memcpy(writer.indexTarget(), renderData->_triangles->indices, indexCount * sizeof(uint16_t));
        }

        const float alpha = skeletonColor.a * slot->getColor().a * attachmentColor->a * 255;
        if (alpha == 0) {
            _clipper->endClipAtSlot(*slot);
            continue;
        }
        const float red = skeletonColor.r * attachmentColor->r * 255;
        const float green = skeletonColor.g * attachmentColor->g * 255;
        const float blue = skeletonColor.b * attachmentColor->b * 255;
        CachedColor color;
        color.lightR = slot->getColor().r * red;
        color.lightG = slot->getColor().g * green;
        color.lightB = slot->getColor().b * blue;
        color.lightA = alpha;
        if (slot->hasDarkColor()) {
            color.darkR = slot->getDarkColor().r * red;
            color.darkG = slot->getDarkColor().g * green;
            color.darkB = slot->getDarkColor().b * blue;
        }
        color.darkA = 0;

        if (_clipper->isClipping()) {
            float* vertices = reinterpret_cast<float*>(writer.vertexTarget());
            _clipper->clipTriangleList(vertices, writer.indexTarget(), indexCount, vertices + 2, kVertexFloats);
            Vector<unsigned short>& clippedTriangles = _clipper->getClippedTriangles();
            if (clippedTriangles.size() == 0) {
                _clipper->endClipAtSlot(*slot);
                continue;
            }
            Vector<float>& clippedVertices = _clipper->getClippedVertices();
            Vector<float>& clippedUVs = _clipper->getClippedUVs();
            vertexCount = static_cast<uint32_t>(clippedVertices.size() / 2);
            indexCount = static_cast<uint32_t>(clippedTriangles.size());
            writer.reserve(vertexCount * kVertexBytes, indexCount * sizeof(uint16_t));
            auto* out = reinterpret_cast<TwoColorTexturedVertex*>(writer.vertexTarget());
            for (uint32_t i = 0; i < vertexCount; ++i) {
                out[i] = TwoColorTexturedVertex();
                out[i].x = clippedVertices[i * 2];
                out[i].y = clippedVertices[i * 2 + 1];
                out[i].u = clippedUVs[i * 2];
                out[i].v = clippedUVs[i * 2 + 1];
            }
            memcpy(writer.indexTarget(), clippedTriangles.buffer(), indexCount * sizeof(uint16_t));
        }
        auto* out = reinterpret_cast<TwoColorTexturedVertex*>(writer.vertexTarget());
        for (uint32_t i = 0; i < vertexCount; ++i) {
            out[i].color = {saturatedColorByte(color.lightR), saturatedColorByte(color.lightG), saturatedColorByte(color.lightB), saturatedColorByte(color.lightA)};
            out[i].color2 = {saturatedColorByte(color.darkR), saturatedColorByte(color.darkG), saturatedColorByte(color.darkB), saturatedColorByte(color.darkA)};
        }

        // Colour runs.
        if (color.lightR != previous.lightR || color.lightG != previous.lightG || color.lightB != previous.lightB ||
            color.lightA != previous.lightA || color.darkR != previous.darkR || color.darkG != previous.darkG ||
            color.darkB != previous.darkB || color.darkA != previous.darkA) {
            if (!frame->colors.empty()) {
                frame->colors.back().vertexFloatOffset = static_cast<int>(vb.getCurPos() / sizeof(float));
            }
            frame->colors.push_back(color);
            previous = color;
        }

        // Segments: one per run of texture and blend mode.
        const int64_t textureHandle = static_cast<int64_t>(renderData->_texture->getNativeTexture()->getHandle());
        const int blendMode = static_cast<int>(slot->getData().getBlendMode());
        if (writer.needsSegment(textureHandle, blendMode)) {
            tarvo2d::middleware::SegmentLook look;
            look.texture = textureHandle;
            look.blendMode = blendMode;
            look.source = renderData->_texture;
            writer.openSegment(look);
        }
        writer.commit(vertexCount, indexCount);
        _clipper->endClipAtSlot(*slot);
    }
    _clipper->endClip();
    writer.finish();
    if (!frame->colors.empty()) {
        frame->colors.back().vertexFloatOffset = static_cast<int>(vb.getCurPos() / sizeof(float));
    }
}

void SkeletonCache::discardAnimationFrames(const std::string& animationName) {
    CachedAnimation* record = getAnimationRecord(animationName);
    if (record != nullptr) {
        record->reset();
    }
}

void SkeletonCache::discardAllFrames() {
    for (auto& entry : _animationCaches) {
        entry.second->reset();
    }
}

// ---- manager ------------------------------------------------------------------

namespace {
SkeletonCacheMgr* s_cacheMgr = nullptr;
}

SkeletonCacheMgr* SkeletonCacheMgr::getInstance() {
    if (s_cacheMgr == nullptr) {
        s_cacheMgr = new SkeletonCacheMgr();
    }
    return s_cacheMgr;
}

void SkeletonCacheMgr::destroyInstance() {
    delete s_cacheMgr;
    s_cacheMgr = nullptr;
}

SkeletonCacheMgr::~SkeletonCacheMgr() {
    for (auto& entry : _caches) {
        entry.second->release();
    }
    _caches.clear();
}

SkeletonCache* SkeletonCacheMgr::buildSkeletonCache(const std::string& uuid) {
    auto found = _caches.find(uuid);
    if (found != _caches.end()) {
        return found->second;
    }
    auto* cache = new SkeletonCache();
    if (!cache->initWithUUID(uuid)) {
        cache->release();
        return nullptr;
    }
    _caches[uuid] = cache;
    return cache;
}

void SkeletonCacheMgr::removeSkeletonCache(const std::string& uuid) {
    auto found = _caches.find(uuid);
    if (found != _caches.end()) {
        SkeletonCache* cache = found->second;
        _caches.erase(found);
        cache->release();
    }
}

// ---- cached-frame attach utility ------------------------------------------------

CacheModeAttachUtil::~CacheModeAttachUtil() = default;

void CacheModeAttachUtil::syncAttachedNode(tarvo2d::renderer::NodeProxy* nodeProxy, CachedFrame* frame) {
    syncFromFrame(nodeProxy, frame);
}

void AttachUtilBase::syncFromFrame(tarvo2d::renderer::NodeProxy* nodeProxy, CachedFrame* frame) {
    if (frame == nullptr) {
        return;
    }
    const std::vector<CachedBoneTransform>& bones = frame->boneTransforms;
    syncNodes(
        nodeProxy,
        [&bones](size_t i, tarvo2d::Mat4& out) {
            if (i >= bones.size()) {
                return false;
            }
            out = bones[i].matrix;
            return true;
        },
        false);
}

}  // namespace spine
