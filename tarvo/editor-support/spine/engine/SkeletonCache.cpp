/*
 * Records Spine animations as fixed-step frames so they can be replayed without running the
 * skeleton. advanceToFrame steps the cache's own AnimationState by FrameTime, and recordFrame
 * captures each step. A step is recorded as bone matrices for attached nodes plus vertex and index
 * buffers. The buffers are split into texture and blend-mode segments with colour runs.
 * FrameSegments and FrameRecorder receive this data through a SegmentWriter while walkSlotMeshes
 * visits the slots. A record stops growing once its animation's complete notification arrives or
 * its time passes MaxCacheTime. SkeletonCacheMgr is a lazily created singleton keeping one
 * retained cache per uuid. The cached-frame attach step feeds recorded bone matrices to syncNodes.
 */
#include "editor-support/spine/engine/SkeletonCache.h"

#include "editor-support/middleware/SegmentWriter.h"
#include "editor-support/spine/engine/AttachUtil.h"
#include "editor-support/spine/engine/SlotMeshWalk.h"
#include "renderer/gfx/Texture2D.h"

#include <cstring>

namespace spine {

using tarvo2d::middleware::IOBuffer;

namespace {

// Floats per vertex follow from the vertex struct's size, so offsets in floats stay correct if the
// vertex layout changes.
constexpr uint32_t kVertexBytes = sizeof(TwoColorTexturedVertex);
constexpr size_t kVertexFloats = kVertexBytes / sizeof(float);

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

// -1 asks for the whole animation. Example: target 5 with 3 frames gives 3 < 6, so more steps are
// needed. With 6 frames it needs none.
bool CachedAnimation::needsUpdate(int targetFrameIndex) const {
    if (isComplete || totalTime > SkeletonCache::MaxCacheTime) {
        return false;
    }
    return targetFrameIndex == -1 || frames.size() < static_cast<size_t>(targetFrameIndex) + 1;
}

// True when recording stopped at the time cap rather than at completion.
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

// Unlike SkeletonAnimation::update, no time scale or pause applies, so each FrameTime step
// advances exactly one recorded frame.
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

// The cache is never drawn or scheduled itself; its frames are replayed elsewhere.
void SkeletonCache::render(float) {}
void SkeletonCache::beginSchedule() {}
void SkeletonCache::stopSchedule() {}

// Base listeners run first. A record is marked complete only when the completing animation is the
// one being recorded.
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
    // Only animations known to the skeleton data get a record. For an unknown name nothing is
    // inserted.
    if (findAnimation(animationName) == nullptr) {
        return nullptr;
    }
    record = new CachedAnimation();
    record->animationName = animationName;
    _animationCaches[animationName] = record;
    return record;
}

// It does not create records, so getOrCreateAnimationRecord must have run for the name.
void SkeletonCache::advanceToFrame(const std::string& animationName, int toFrameIndex) {
    CachedAnimation* record = getAnimationRecord(animationName);
    if (record == nullptr || !record->needsUpdate(toFrameIndex)) {
        return;
    }
    if (animationName != _curAnimationName) {
        // The animation being recorded is finished first, so each record is
        // one uninterrupted run of its animation.
        if (!_curAnimationName.empty()) {
            // Here the name equals _curAnimationName, so the nested call does not recurse again.
            // It records until completion or the cap.
            advanceToFrame(_curAnimationName, -1);
        }
        _curAnimationName = animationName;
    }
    if (record->frames.empty()) {
        // Track 0 and no looping, so the complete notification ends the record. A partly recorded
        // record resumes from the state's current position.
        setAnimation(0, animationName, false);
    }
    // needsUpdate was true above, so at least one step is recorded.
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
    // The index is ignored. Segments are assumed to open in order, so the index given to
    // closeSegment matches the position in segments.
    void openSegment(std::size_t, const tarvo2d::middleware::SegmentLook& look, uint32_t) override {
        auto* segment = new CachedSegment();
        segment->setTexture(static_cast<tarvo2d::middleware::Texture2D*>(look.source));
        segment->blendMode = look.blendMode;
        _frame.segments.push_back(segment);
    }
    void closeSegment(std::size_t index, uint32_t, uint32_t indexCount, uint32_t vertexCount) override {
        if (index < _frame.segments.size()) {
            _frame.segments[index]->indexCount = static_cast<int>(indexCount);
            // Example: 4 vertices with a vertex of 6 floats give 24.
            _frame.segments[index]->vertexFloatCount = static_cast<int>(vertexCount * kVertexFloats);
        }
    }

private:
    CachedFrame& _frame;
};

// Records each walked slot into the frame: its colour run, its segment
// (texture, blend mode) and its vertices and segment-relative indices.
class FrameRecorder : public SlotMeshSink {
public:
    FrameRecorder(CachedFrame& frame, tarvo2d::middleware::SegmentWriter& writer) : _frame(frame), _writer(writer) {
        // Every channel starts at -1, so the first slot normally opens a colour run.
        _previous.lightR = _previous.lightG = _previous.lightB = _previous.lightA = -1;
        _previous.darkR = _previous.darkG = _previous.darkB = _previous.darkA = -1;
    }

    void slotWritten(const SlotMesh& slotMesh) override {
        const SlotColors& c = slotMesh.colors;
        CachedColor color;
        color.lightR = c.lr;
        color.lightG = c.lg;
        color.lightB = c.lb;
        color.lightA = c.la;
        color.darkR = c.dr;
        color.darkG = c.dg;
        color.darkB = c.db;
        color.darkA = c.da;
        // Colour runs.
        if (color.lightR != _previous.lightR || color.lightG != _previous.lightG ||
            color.lightB != _previous.lightB || color.lightA != _previous.lightA || color.darkR != _previous.darkR ||
            color.darkG != _previous.darkG || color.darkB != _previous.darkB || color.darkA != _previous.darkA) {
            // A run's vertexFloatOffset marks where it ends, so the previous run is closed at the
            // current write position. Example: 96 bytes written gives offset 24.
            if (!_frame.colors.empty()) {
                _frame.colors.back().vertexFloatOffset = static_cast<int>(_frame.vertices.getCurPos() / sizeof(float));
            }
            _frame.colors.push_back(color);
            _previous = color;
        }

        // Segments: one per run of texture and blend mode.
        const int64_t textureHandle =
            static_cast<int64_t>(slotMesh.renderData->_texture->getNativeTexture()->getHandle());
        const int blendMode = static_cast<int>(slotMesh.slot->getData().getBlendMode());
        // A new segment opens only when the texture handle or blend mode differs from the open
        // one.
        if (_writer.needsSegment(textureHandle, blendMode)) {
            tarvo2d::middleware::SegmentLook look;
            look.texture = textureHandle;
            look.blendMode = blendMode;
            look.source = slotMesh.renderData->_texture;
            _writer.openSegment(look);
        }
        // Written after any new segment opens, so the slot's vertices and indices land in it.
        commitSlot(_writer, slotMesh);
    }

private:
    CachedFrame& _frame;
    tarvo2d::middleware::SegmentWriter& _writer;
    CachedColor _previous;
};

}  // namespace

// The frame is pushed before the early returns, so a skipped step still adds an empty frame and
// frame indices keep counting steps.
void SkeletonCache::recordFrame(CachedAnimation& record) {
    auto* frame = new CachedFrame();
    record.frames.push_back(frame);
    if (_skeleton == nullptr) {
        return;
    }
    Color& skeletonColor = _skeleton->getColor();
    // With zero skeleton alpha no bones or meshes are stored. syncFromFrame then finds no matrices
    // and hides every attached node.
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
    FrameSegments segments(*frame);
    tarvo2d::middleware::SegmentWriter writer;
    writer.begin(vb, ib, kVertexBytes, segments, true);
    if (_clipper == nullptr) {
        // The clipper is made on first use and reused for later frames.
        _clipper = new SkeletonClipping();
    }
    SlotMeshWalkOptions options;
    options.twoColors = true;
    FrameRecorder recorder(*frame, writer);
    walkSlotMeshes(*_skeleton, *_clipper, writer, options, recorder);
    writer.finish();
    // Closes the last colour run at the end of the vertex data.
    if (!frame->colors.empty()) {
        frame->colors.back().vertexFloatOffset = static_cast<int>(vb.getCurPos() / sizeof(float));
    }
}

// The record is kept but emptied, so the next advance sets the animation again from its start.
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

// An existing cache is returned as is. A cache whose init fails is released and not stored.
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
        // Erased before release, so the map never holds a released pointer.
        _caches.erase(found);
        cache->release();
    }
}

// ---- cached-frame attach utility ------------------------------------------------

CacheModeAttachUtil::~CacheModeAttachUtil() = default;

void CacheModeAttachUtil::syncAttachedNode(tarvo2d::renderer::NodeProxy* nodeProxy, CachedFrame* frame) {
    syncFromFrame(nodeProxy, frame);
}

// Cached form: dropMissing is false, so nodes beyond the frame's bone count are hidden but kept
// for frames that have them.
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
