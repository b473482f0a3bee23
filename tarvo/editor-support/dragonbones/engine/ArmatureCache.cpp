/*
 * Records an armature's animations as per-frame vertex, index, colour-run and bone-matrix data,
 * and plays those recordings back without running the armature on every frame. ArmatureCache owns
 * one armature on its own clock. Its cacheToFrame method steps that armature one fixed frame time
 * at a time, and recordFrame and writeArmature write each step into a CachedFrame.
 * ArmatureCacheMgr shares caches between displays by key. Each QZArmatureCacheDisplay holds one
 * cache, advances its own play time in update (recording only as far as the frame it needs), and
 * in render copies that frame into the shared mesh buffer, re-tinting and transforming it. The two
 * live sets let other code ask whether an armature or event object belongs to a cache or display
 * that still exists.
 */
#include "editor-support/dragonbones/engine/ArmatureCache.h"

#include <cmath>
#include <cstring>

#include "base/AutoreleasePool.h"
#include "base/LiveSet.h"
#include "editor-support/dragonbones/animation/Animation.h"
#include "editor-support/dragonbones/engine/AttachUtil.h"
#include "editor-support/dragonbones/engine/QZFactory.h"
#include "editor-support/middleware/ColorBytes.h"
#include "platform/Log.h"
#include "renderer/gfx/Texture2D.h"
#include "renderer/scene/NodeProxy.h"
#include "renderer/scene/assembler/CustomAssembler.h"

using tarvo2d::middleware::wrappedColorByte;

namespace dragonBones {

using tarvo2d::Mat4;
using tarvo2d::middleware::IOBuffer;
using tarvo2d::middleware::MeshBuffer;
using tarvo2d::middleware::MiddlewareManager;

namespace {

// Each vertex is four floats followed by four colour bytes at byte offset 16: five 4-byte slots,
// 20 bytes.
constexpr uint32_t kVertexBytes = 20;
constexpr uint32_t kVertexFloats = 5;
// Deepest child-armature nesting that recordBones and writeArmature descend into; anything nested
// deeper is left out of the frame.
constexpr int kMaxNesting = 64;
// Segment indices are 16-bit and count from the segment's first vertex.
constexpr int32_t kMaxSegmentVertices = 65535;

// Fills out from the bone's global transform through the attach utility's conversion.
void boneMatrix(const Bone* bone, Mat4* out) { AttachUtilBase::boneMatrixOf(bone->globalTransformMatrix, out); }

// Set lazily by getInstance and cleared by destroyInstance.
ArmatureCacheMgr* s_cacheMgr = nullptr;

// Every cache and cache display between its construction and its
// destruction; on the heap and never destroyed, so one a static destructor
// releases still finds them.
tarvo2d::LiveSet<QZArmatureCacheDisplay>& liveCacheDisplays() {
    static auto* displays = new tarvo2d::LiveSet<QZArmatureCacheDisplay>();
    return *displays;
}
tarvo2d::LiveSet<ArmatureCache>& liveCaches() {
    static auto* caches = new tarvo2d::LiveSet<ArmatureCache>();
    return *caches;
}

}  // namespace

// ---- recorded data -----------------------------------------------------------

ArmatureCache::CachedSegment::~CachedSegment() { tarvo2d::safeRelease(texture); }

// The segment holds a counted reference to its texture, and the destructor drops it.
void ArmatureCache::CachedSegment::setTexture(tarvo2d::middleware::Texture2D* value) {
    tarvo2d::assignRetained(texture, value);
}

ArmatureCache::CachedFrame::CachedFrame() : indexData(0), vertexData(0) {}

// The frame owns every matrix, colour run and segment it lists.
ArmatureCache::CachedFrame::~CachedFrame() {
    for (Mat4* matrix : boneMatrices) {
        delete matrix;
    }
    for (CachedColor* color : colors) {
        delete color;
    }
    for (CachedSegment* segment : segments) {
        delete segment;
    }
}

// Grows the list by one only when index equals its size; a lower index returns the existing entry
// and a higher one returns null. Example: with 3 matrices, index 3 appends a fourth and index 5
// gives null. Callers here pass the current size, so each call appends.
Mat4* ArmatureCache::CachedFrame::buildBoneMatrix(std::size_t index) {
    if (index > boneMatrices.size()) {
        return nullptr;
    }
    if (index == boneMatrices.size()) {
        boneMatrices.push_back(new Mat4());
    }
    return boneMatrices[index];
}

// Same growth rule as buildBoneMatrix: one new colour run per call at index == size.
ArmatureCache::CachedColor* ArmatureCache::CachedFrame::buildColor(std::size_t index) {
    if (index > colors.size()) {
        return nullptr;
    }
    if (index == colors.size()) {
        colors.push_back(new CachedColor());
    }
    return colors[index];
}

// Same growth rule; FrameSegments calls it with the writer's segment index.
ArmatureCache::CachedSegment* ArmatureCache::CachedFrame::buildSegment(std::size_t index) {
    if (index > segments.size()) {
        return nullptr;
    }
    if (index == segments.size()) {
        segments.push_back(new CachedSegment());
    }
    return segments[index];
}

ArmatureCache::CachedAnimation::~CachedAnimation() { reset(); }

// A frameIndex of -1 means record to the end. Otherwise more frames are needed only while frame
// frameIndex is missing. Example: frameIndex 3 with 2 frames gives true, and with 4 frames gives
// false. A complete or time-capped animation never needs more.
bool ArmatureCache::CachedAnimation::needsMoreFrames(int frameIndex) const {
    if (isComplete || totalTime > kMaxCacheTime) {
        return false;
    }
    if (frameIndex == -1) {
        return true;
    }
    return frameIndex >= 0 && frames.size() < static_cast<std::size_t>(frameIndex) + 1;
}

// Clearing isComplete and totalTime lets cacheToFrame record the animation again from its start,
// since it calls play when the frame list is empty.
void ArmatureCache::CachedAnimation::reset() {
    for (CachedFrame* frame : frames) {
        delete frame;
    }
    frames.clear();
    totalTime = 0.0f;
    isComplete = false;
}

// ---- ArmatureCache -----------------------------------------------------------

ArmatureCache::ArmatureCache(const std::string& armatureName, const std::string& dragonBonesName,
                             const std::string& textureAtlasName) {
    // The factory may give no display; every later use checks for null.
    armatureDisplay = QZFactory::getFactory()->buildArmatureDisplay(armatureName, dragonBonesName, "",
                                                                     textureAtlasName);
    tarvo2d::safeRetain(armatureDisplay);
    if (armatureDisplay != nullptr && armatureDisplay->getArmature() != nullptr) {
        // The armature is put on this cache's own clock so that cacheToFrame can step it, together
        // with its child armatures, independently of other clocks.
        _clock.add(armatureDisplay->getArmature());
    }
    liveCaches().add(this);
}

// Scans every live cache, so an armature is reported as owned only while the cache holding it
// exists.
bool ArmatureCache::ownsArmature(const Armature* armature) {
    if (armature == nullptr) {
        return false;
    }
    bool owned = false;
    liveCaches().forEach([armature, &owned](ArmatureCache* cache) {
        owned = owned || (cache->armatureDisplay != nullptr && cache->armatureDisplay->getArmature() == armature);
    });
    return owned;
}

ArmatureCache::~ArmatureCache() {
    liveCaches().remove(this);
    if (armatureDisplay != nullptr) {
        // The armature plays for this cache only: it goes with it.
        if (armatureDisplay->getArmature() != nullptr) {
            _clock.remove(armatureDisplay->getArmature());
        }
        armatureDisplay->dispose();
        armatureDisplay->release();
        armatureDisplay = nullptr;
    }
    // Each CachedAnimation is owned by the cache and deleted with it.
    for (auto& pair : animations) {
        delete pair.second;
    }
    animations.clear();
}

// Entries are created lazily and start with no frames; frames are added only by cacheToFrame.
// Returns null when there is no armature or it has no animation of that name.
ArmatureCache::CachedAnimation* ArmatureCache::buildCachedAnimation(const std::string& name) {
    if (armatureDisplay == nullptr || armatureDisplay->getArmature() == nullptr) {
        return nullptr;
    }
    auto found = animations.find(name);
    if (found != animations.end()) {
        return found->second;
    }
    Animation* animation = armatureDisplay->getArmature()->getAnimation();
    if (animation == nullptr || !animation->hasAnimation(name)) {
        return nullptr;
    }
    auto* entry = new CachedAnimation();
    entry->name = name;
    animations[name] = entry;
    return entry;
}

ArmatureCache::CachedAnimation* ArmatureCache::findCachedAnimation(const std::string& name) const {
    auto found = animations.find(name);
    return found != animations.end() ? found->second : nullptr;
}

// Records frames until needsMoreFrames(frameIndex) is false. Each pass advances the armature by
// kFrameTime and appends one frame. Names without an entry from buildCachedAnimation are ignored.
void ArmatureCache::cacheToFrame(const std::string& name, int frameIndex) {
    auto found = animations.find(name);
    if (found == animations.end() || found->second == nullptr || !found->second->needsMoreFrames(frameIndex)) {
        return;
    }
    // Recording advances the armature: a nested call (from an event of the
    // armature) does not start another recording inside this one.
    if (_recording || armatureDisplay == nullptr || armatureDisplay->getArmature() == nullptr) {
        return;
    }
    CachedAnimation* entry = found->second;
    // The armature is shared by all of this cache's animations, so the previous one is recorded to
    // its end (or the time cap) before switching. Afterwards any animation switched back to is
    // either complete, and returns early, or was reset and has no frames.
    if (currentAnimationName != name) {
        cacheToFrame(currentAnimationName, -1);
        currentAnimationName = name;
    }
    Armature* armature = armatureDisplay->getArmature();
    Animation* animation = armature->getAnimation();
    if (entry->frames.empty()) {
        // Playing once per recording; an animation with frames already recorded is only continued.
        animation->play(name, 1);
    }
    _recording = true;
    do {
        // Through the clock, so that child armatures move as well.
        if (armature->getClock() == &_clock) {
            _clock.advanceTime(kFrameTime);
        } else {
            armature->advanceTime(kFrameTime);
        }
        recordFrame(entry);
        entry->totalTime += kFrameTime;
        // At the time cap the recording is complete as it stands, so that
        // playback loops over what was recorded.
        if (animation->isCompleted() || entry->totalTime > kMaxCacheTime) {
            entry->isComplete = true;
        }
    } while (entry->needsMoreFrames(frameIndex));
    _recording = false;
}

void ArmatureCache::resetAllAnimations() {
    for (auto& pair : animations) {
        pair.second->reset();
    }
}

void ArmatureCache::resetAnimation(const std::string& name) {
    for (auto& pair : animations) {
        if (pair.second->name == name) {
            pair.second->reset();
            return;
        }
    }
}

namespace {

// The recorded frame's own segment list: texture, blend mode and counts.
class FrameSegments : public tarvo2d::middleware::SegmentSink {
public:
    explicit FrameSegments(ArmatureCache::CachedFrame& frame) : _frame(frame) {}
    // Stores the texture and blend mode on the recorded segment when the writer starts a new one.
    void openSegment(std::size_t index, const tarvo2d::middleware::SegmentLook& look, uint32_t) override {
        ArmatureCache::CachedSegment* segment = _frame.buildSegment(index);
        if (segment != nullptr) {
            segment->setTexture(static_cast<tarvo2d::middleware::Texture2D*>(look.source));
            segment->blendMode = look.blendMode;
        }
    }
    // Counts arrive when the writer ends a segment; vertices are stored as floats. Example: 4
    // vertices give 20 floats, which render reads back as 80 bytes.
    void closeSegment(std::size_t index, uint32_t, uint32_t indexCount, uint32_t vertexCount) override {
        if (index < _frame.segments.size()) {
            _frame.segments[index]->indexCount = static_cast<int32_t>(indexCount);
            _frame.segments[index]->vertexFloatCount = static_cast<int32_t>(vertexCount * kVertexFloats);
        }
    }

private:
    ArmatureCache::CachedFrame& _frame;
};

}  // namespace

void ArmatureCache::recordFrame(CachedAnimation* animation) {
    // The new frame is appended before writing; writeArmature and recordBones write into it
    // through frameInProgress.
    frameInProgress = new CachedFrame();
    animation->frames.push_back(frameInProgress);
    FrameSegments segments(*frameInProgress);
    _writer.begin(frameInProgress->vertexData, frameInProgress->indexData, kVertexBytes, segments, true);
    // An impossible colour, so the first drawn slot always starts a colour run.
    _lastColor = tarvo2d::Color4F(-1.0f, -1.0f, -1.0f, -1.0f);
    writeArmature(armatureDisplay->getArmature(), 1.0f, 0);
    _writer.finish();
    if (!frameInProgress->colors.empty()) {
        // Closes the last colour run at the frame's total float count (bytes / 4).
        frameInProgress->colors.back()->vertexFloatEnd = frameInProgress->vertexData.getCurPos() / 4;
    }
    frameInProgress = nullptr;
}

// Adds only bone matrices, in the same depth-first order writeArmature uses, for child armatures
// that are not drawn.
void ArmatureCache::recordBones(Armature* armature, int depth) {
    if (armature == nullptr || depth > kMaxNesting) {
        return;
    }
    for (Bone* bone : armature->getBones()) {
        boneMatrix(bone, frameInProgress->buildBoneMatrix(frameInProgress->boneMatrices.size()));
    }
    for (Slot* slot : armature->getSlots()) {
        if (slot->_childArmature != nullptr) {
            recordBones(slot->_childArmature, depth + 1);
        }
    }
}

// Writes this armature's bone matrices first, then each slot in order: visible child armatures
// recurse with their combined opacity, and textured slots append vertices and indices. The matrix
// list is therefore depth-first in slot order.
void ArmatureCache::writeArmature(Armature* armature, float parentOpacity, int depth) {
    if (armature == nullptr || depth > kMaxNesting) {
        return;
    }
    CachedFrame* frame = frameInProgress;
    IOBuffer& vb = frame->vertexData;
    for (Bone* bone : armature->getBones()) {
        boneMatrix(bone, frame->buildBoneMatrix(frame->boneMatrices.size()));
    }
    for (Slot* baseSlot : armature->getSlots()) {
        auto* slot = static_cast<QZSlot*>(baseSlot);
        if (!slot->_visible) {
            // The bones of a hidden child armature are recorded too, so that
            // the matrices keep the order the attach utility binds in.
            if (slot->_childArmature != nullptr) {
                recordBones(slot->_childArmature, depth + 1);
            }
            continue;
        }
        slot->updateWorldMatrix();
        if (slot->_childArmature != nullptr) {
            // parentOpacity stays a 0..1 factor: the slot alpha (0..255) times the parent factor,
            // divided by 255.
            writeArmature(slot->_childArmature, slot->color.a * parentOpacity / 255.0f, depth + 1);
            continue;
        }
        tarvo2d::middleware::Texture2D* texture = slot->getTexture();
        if (texture == nullptr || slot->vertexCount == 0 || slot->worldVertices == nullptr) {
            continue;
        }
        if (slot->vertexCount > static_cast<uint32_t>(kMaxSegmentVertices)) {
            continue;  // the real-time display logs this case
        }
        // Makes room for the slot's vertex bytes and its 16-bit indices before the segment check.
        _writer.reserve(slot->vertexCount * kVertexBytes, slot->indexCount * 2);
        // Segment indices are 16-bit and count from the segment's first vertex.
        const int64_t textureId = texture->getNativeHandle();
        // A new segment starts on a texture or blend change, or when the slot would push the
        // segment past the 16-bit limit. Example: 65000 vertices in the segment plus a 600-vertex
        // slot gives 65600, so a new segment opens.
        if (_writer.needsSegment(textureId, slot->_blendMode) ||
            _writer.segmentVertices() + slot->vertexCount > static_cast<uint32_t>(kMaxSegmentVertices)) {
            tarvo2d::middleware::SegmentLook look;
            look.texture = textureId;
            look.blendMode = slot->_blendMode;
            look.source = texture;
            _writer.openSegment(look);
        }
        const tarvo2d::Color4F color(slot->color.r, slot->color.g, slot->color.b, slot->color.a * parentOpacity);
        // Slots sharing a colour share one run. A changed colour closes the current run at the
        // present float position and starts a new one, which render uses to re-tint.
        if (color != _lastColor) {
            _lastColor = color;
            if (!frame->colors.empty()) {
                frame->colors.back()->vertexFloatEnd = vb.getCurPos() / 4;
            }
            CachedColor* run = frame->buildColor(frame->colors.size());
            run->color = color;
        }
        // The recorded vertices carry the slot's colour, so an untinted render can copy them
        // unchanged.
        const uint8_t r = wrappedColorByte(color.r);
        const uint8_t g = wrappedColorByte(color.g);
        const uint8_t b = wrappedColorByte(color.b);
        const uint8_t a = wrappedColorByte(color.a);
        slot->writeWorldVertices(slot->worldMatrix.m, r, g, b, a, _writer.vertexTarget());
        _writer.commitIndices(slot->vertexCount, slot->indices, slot->indexCount);
    }
}

// ---- ArmatureCacheMgr --------------------------------------------------------

ArmatureCacheMgr* ArmatureCacheMgr::getInstance() {
    // Created on first use and never on its own destroyed; destroyInstance ends it.
    if (s_cacheMgr == nullptr) {
        s_cacheMgr = new ArmatureCacheMgr();
    }
    return s_cacheMgr;
}

// The pointer is cleared before deletion, so a getInstance call made while the old manager is
// being destroyed builds a new one.
void ArmatureCacheMgr::destroyInstance() {
    ArmatureCacheMgr* manager = s_cacheMgr;
    s_cacheMgr = nullptr;
    delete manager;
}

ArmatureCacheMgr::~ArmatureCacheMgr() { removeAllArmatureCache(); }

ArmatureCache* ArmatureCacheMgr::buildArmatureCache(const std::string& armatureName, const std::string& key,
                                                    const std::string& textureAtlasName) {
    // Lookup uses the key alone: a later call with the same key but another armature or atlas name
    // gets the first cache.
    auto found = _caches.find(key);
    if (found != _caches.end()) {
        return found->second;
    }
    auto* cache = new ArmatureCache(armatureName, key, textureAtlasName);
    _caches[key] = cache;
    cache->retain();
    // The constructor's count goes with the pool; the map keeps its own.
    cache->autorelease();
    return cache;
}

ArmatureCache* ArmatureCacheMgr::findArmatureCache(const std::string& key) const {
    auto found = _caches.find(key);
    return found != _caches.end() ? found->second : nullptr;
}

// Removes every key containing text as a substring. Example: "hero" removes both "hero" and
// "superhero", and an empty text removes all keys. Releases happen only after the map is updated,
// so a cache destroyed by its release never sees a half-edited map.
void ArmatureCacheMgr::removeArmatureCache(const std::string& text) {
    std::vector<ArmatureCache*> removed;
    for (auto it = _caches.begin(); it != _caches.end();) {
        if (it->first.find(text) != std::string::npos) {
            removed.push_back(it->second);
            it = _caches.erase(it);
        } else {
            ++it;
        }
    }
    for (ArmatureCache* cache : removed) {
        cache->release();
    }
}

void ArmatureCacheMgr::removeAllArmatureCache() {
    std::unordered_map<std::string, ArmatureCache*> caches;
    // The map is emptied before any release runs, for the same reason.
    caches.swap(_caches);
    for (auto& pair : caches) {
        pair.second->release();
    }
}

// ---- QZArmatureCacheDisplay --------------------------------------------------

QZArmatureCacheDisplay::QZArmatureCacheDisplay(const std::string& armatureName, const std::string& dragonBonesName,
                                               const std::string& textureAtlasName, bool isShare) {
    // A shared cache gets one extra count for this display; a private one keeps its constructor
    // count. Either way dispose drops exactly one.
    if (isShare) {
        armatureCache =
            ArmatureCacheMgr::getInstance()->buildArmatureCache(armatureName, dragonBonesName, textureAtlasName);
        armatureCache->retain();
    } else {
        armatureCache = new ArmatureCache(armatureName, dragonBonesName, textureAtlasName);
    }
    // One pooled event object is reused for every event this display sends, and dispose returns it
    // to the pool.
    eventObject = BaseObject::borrowObject<EventObject>();
    liveCacheDisplays().add(this);
    beginSchedule();
}

QZArmatureCacheDisplay::~QZArmatureCacheDisplay() {
    dispose();
    liveCacheDisplays().remove(this);
}

// True only for the event object of a display still in the live set.
bool QZArmatureCacheDisplay::ownsEventObject(const EventObject* event) {
    if (event == nullptr) {
        return false;
    }
    bool owned = false;
    liveCacheDisplays().forEach([event, &owned](QZArmatureCacheDisplay* display) {
        owned = owned || display->eventObject == event;
    });
    return owned;
}

// Registers the display with the middleware manager; a disposed display is not registered again.
void QZArmatureCacheDisplay::beginSchedule() {
    if (armatureCache == nullptr) {
        return;  // disposed
    }
    MiddlewareManager::getInstance()->addMiddleware(this);
    _scheduled = true;
}

void QZArmatureCacheDisplay::stopSchedule() {
    if (_scheduled) {
        _scheduled = false;
        MiddlewareManager::getInstance()->removeMiddleware(this);
    }
}

// Safe to call more than once: each reference is dropped and nulled, and stopSchedule acts only
// while scheduled. The destructor calls it as well.
void QZArmatureCacheDisplay::dispose() {
    cachedAnimation = nullptr;
    finished = true;
    tarvo2d::safeRelease(armatureCache);
    armatureCache = nullptr;
    if (eventObject != nullptr) {
        EventObject* event = eventObject;
        eventObject = nullptr;
        event->returnToPool();
    }
    tarvo2d::safeRelease(attachUtil);
    tarvo2d::safeRelease(nodeProxy);
    tarvo2d::safeRelease(effect);
    attachUtil = nullptr;
    nodeProxy = nullptr;
    effect = nullptr;
    stopSchedule();
}

uint32_t QZArmatureCacheDisplay::getRenderOrder() const {
    return nodeProxy != nullptr ? static_cast<uint32_t>(nodeProxy->getRenderOrder()) : 0u;
}

// Restarts playback from frame 0. An unknown name leaves cachedAnimation null, so update does
// nothing. A times value of 0 or less loops without end.
void QZArmatureCacheDisplay::playAnimation(const std::string& name, int times) {
    if (armatureCache == nullptr) {
        return;
    }
    playTimes = times;
    animationName = name;
    cachedAnimation = armatureCache->buildCachedAnimation(name);
    finished = false;
    accumulatedTime = 0.0f;
    playCount = 0;
    currentFrameIndex = 0;
}

void QZArmatureCacheDisplay::updateAllAnimationCache() {
    if (armatureCache != nullptr) {
        armatureCache->resetAllAnimations();
    }
}

void QZArmatureCacheDisplay::updateAnimationCache(const std::string& name) {
    if (armatureCache != nullptr) {
        armatureCache->resetAnimation(name);
    }
}

Armature* QZArmatureCacheDisplay::getArmature() const {
    if (armatureCache == nullptr || armatureCache->getArmatureDisplay() == nullptr) {
        return nullptr;
    }
    return armatureCache->getArmatureDisplay()->getArmature();
}

Animation* QZArmatureCacheDisplay::getAnimation() const {
    Armature* armature = getArmature();
    return armature != nullptr ? armature->getAnimation() : nullptr;
}

// Converts to 0..1; render later replaces the alpha with the node's opacity.
void QZArmatureCacheDisplay::setColor(const tarvo2d::Color4B& value) {
    tintColor.r = value.r / 255.0f;
    tintColor.g = value.g / 255.0f;
    tintColor.b = value.b / 255.0f;
    tintColor.a = value.a / 255.0f;
}

// Ignored once disposed. assignRetained keeps one counted reference, which dispose drops.
void QZArmatureCacheDisplay::bindNodeProxy(tarvo2d::renderer::NodeProxy* node) {
    if (node == nodeProxy || armatureCache == nullptr) {
        return;
    }
    tarvo2d::assignRetained(nodeProxy, node);
}

void QZArmatureCacheDisplay::setEffect(tarvo2d::renderer::EffectVariant* value) {
    if (value == effect || armatureCache == nullptr) {
        return;
    }
    tarvo2d::assignRetained(effect, value);
}

void QZArmatureCacheDisplay::setAttachUtil(CacheModeAttachUtil* value) {
    if (value == attachUtil || armatureCache == nullptr) {
        return;
    }
    tarvo2d::assignRetained(attachUtil, value);
}

void QZArmatureCacheDisplay::addDBEventListener(const std::string& type) { listenerTypes[type] = true; }

void QZArmatureCacheDisplay::removeDBEventListener(const std::string& type) { listenerTypes.erase(type); }

void QZArmatureCacheDisplay::dispatchDBEvent(const std::string& type, EventObject* value) {
    if (listenerTypes.count(type) == 0 || !eventCallback) {
        return;
    }
    // A copy runs, so a callback that replaces eventCallback does not destroy the function while
    // it executes.
    const std::function<void(EventObject*)> callback = eventCallback;
    callback(value);
}

void QZArmatureCacheDisplay::sendEvent(const char* type) {
    if (eventObject == nullptr) {
        return;
    }
    // The shared event object's type is overwritten before each dispatch.
    eventObject->type = type;
    dispatchDBEvent(type, eventObject);
}

void QZArmatureCacheDisplay::update(float dt) {
    if (armatureCache == nullptr) {
        return;
    }
    // A callback may drop the last outside reference, dispose this display
    // or reset the recording: every step below checks again.
    QZFactory::PassScope pass;
    // Keeps the display alive until the end of this update even if a callback drops the last
    // outside reference.
    retain();
    // Both this display's timeScale and the factory-wide one scale dt.
    const float step = timeScale * QZFactory::getSharedTimeScale() * dt;
    if (finished || cachedAnimation == nullptr) {
        // An idle display still records the rest of an incomplete animation in one go.
        if (cachedAnimation != nullptr && !cachedAnimation->isComplete) {
            armatureCache->cacheToFrame(animationName, -1);
        }
        release();
        return;
    }
    // START fires only on the first update after playAnimation: the time is still about zero and
    // no loop has ended.
    if (accumulatedTime <= 0.00001f && playCount == 0) {
        sendEvent(EventObject::START);
    }
    // The START callback may have disposed the display or changed its animation.
    if (cachedAnimation == nullptr || armatureCache == nullptr) {
        release();
        return;
    }
    accumulatedTime += step;
    const float position = accumulatedTime / ArmatureCache::kFrameTime;
    // Example: accumulatedTime of 2.5 frame times gives frame 2. Negative or very large positions
    // give frame 0, which keeps the float-to-int cast in range.
    int32_t frameIndex = position >= 0.0f && position < 2147483520.0f ? static_cast<int32_t>(position) : 0;
    if (!cachedAnimation->isComplete) {
        armatureCache->cacheToFrame(animationName, frameIndex);
    }
    const int32_t frameCount = static_cast<int32_t>(cachedAnimation->getFrameCount());
    // Reaching the last recorded frame ends a loop. Example with 10 frames and times 2: the first
    // end shows frame 0 again, and the second shows frame 9 and sets finished. A complete
    // animation with 0 frames ends a loop on every update.
    if (cachedAnimation->isComplete && frameIndex >= frameCount - 1) {
        accumulatedTime = 0.0f;
        ++playCount;
        if (playTimes > 0 && playCount >= playTimes) {
            playCount = 0;
            frameIndex = frameCount > 0 ? frameCount - 1 : 0;
            finished = true;
        } else {
            frameIndex = 0;
        }
        // Set before the events so callbacks see the frame that will be shown.
        currentFrameIndex = frameIndex;
        sendEvent(EventObject::COMPLETE);
        sendEvent(EventObject::LOOP_COMPLETE);
    }
    currentFrameIndex = frameIndex;
    release();
}

// Copies the current recorded frame into the shared mesh buffer, one output segment per recorded
// segment. It re-tints vertices when needed and moves positions into world space when batching.
void QZArmatureCacheDisplay::render(float) {
    if (nodeProxy == nullptr || effect == nullptr) {
        return;
    }
    assembler = dynamic_cast<tarvo2d::renderer::CustomAssembler*>(nodeProxy->getAssembler());
    if (assembler == nullptr) {
        return;
    }
    // The assembler is cleared first, so nothing is drawn when there is no frame to show.
    assembler->reset();
    // When batching, positions are transformed on the CPU with the node's world matrix; otherwise
    // the model matrix is used.
    assembler->setUseModel(!batchEnabled);
    if (cachedAnimation == nullptr || currentFrameIndex < 0) {
        return;
    }
    const ArmatureCache::CachedFrame* frame = cachedAnimation->getFrame(static_cast<std::size_t>(currentFrameIndex));
    MiddlewareManager* manager = MiddlewareManager::getInstance();
    if (frame == nullptr || !manager->isRendering() || frame->segments.empty() || frame->colors.empty()) {
        return;
    }
    QZFactory::PassScope pass;
    // Node opacity replaces any alpha given to setColor.
    tintColor.a = nodeProxy->getRealOpacity() / 255.0f;
    MeshBuffer* mb = manager->getMeshBuffer(tarvo2d::middleware::VF_XYUVC);
    IOBuffer& vb = mb->getVertexIO();
    IOBuffer& ib = mb->getIndexIO();
    // Recorded colour bytes are copied as they are when the tint is white and opaque and alpha is
    // not premultiplied; otherwise every vertex gets its run's colour again.
    const bool recolour = std::fabs(tintColor.r - 1.0f) > 0.0001f || std::fabs(tintColor.g - 1.0f) > 0.0001f ||
                          std::fabs(tintColor.b - 1.0f) > 0.0001f || std::fabs(tintColor.a - 1.0f) > 0.0001f ||
                          premultipliedAlpha;
    // runIndex persists across segments, because run ends are float offsets into the whole frame's
    // vertex data.
    std::size_t runIndex = 0;
    uint8_t runBytes[4] = {0, 0, 0, 0};
    // Run colours are 0..255 and the tint is 0..1. Example: tint alpha 0.5 and run (255, 128, 0,
    // 255) give fa 127.5; with premultiplied alpha m is 0.5, so RGB become 127.5, 64, 0 before the
    // byte conversion.
    auto colourOf = [&](const ArmatureCache::CachedColor* run) {
        const float fa = tintColor.a * run->color.a;
        const float m = premultipliedAlpha ? fa / 255.0f : 1.0f;
        runBytes[0] = wrappedColorByte(tintColor.r * m * run->color.r);
        runBytes[1] = wrappedColorByte(tintColor.g * m * run->color.g);
        runBytes[2] = wrappedColorByte(tintColor.b * m * run->color.b);
        runBytes[3] = wrappedColorByte(fa);
    };
    colourOf(frame->colors[0]);
    const Mat4& nodeWorld = nodeProxy->getWorldMatrix();
    const uint8_t* sourceVertices = frame->vertexData.getBuffer();
    const uint8_t* sourceIndices = frame->indexData.getBuffer();
    const uint32_t sourceVertexBytes = frame->vertexData.getCurPos();
    const uint32_t sourceIndexBytes = frame->indexData.getCurPos();
    // Read offsets into the recorded buffers, advanced by every segment, skipped ones included.
    uint32_t vertexSource = 0;  // bytes
    uint32_t indexSource = 0;   // bytes
    _segments.begin(assembler, mb, effect);
    _writer.begin(vb, ib, kVertexBytes, _segments);
    for (std::size_t i = 0; i < frame->segments.size(); ++i) {
        const ArmatureCache::CachedSegment* segment = frame->segments[i];
        const uint32_t bytes = static_cast<uint32_t>(segment->vertexFloatCount) * 4;
        const uint32_t indexBytes = static_cast<uint32_t>(segment->indexCount) * 2;
        if (segment->vertexFloatCount < 0 || segment->indexCount < 0 || vertexSource + bytes > sourceVertexBytes ||
            indexSource + indexBytes > sourceIndexBytes) {
            break;  // never recorded that way; nothing past here is trusted
        }
        // A texture without its GL texture draws nothing.
        if (bytes / kVertexBytes > static_cast<uint32_t>(kMaxSegmentVertices) || segment->texture == nullptr ||
            segment->texture->getNativeTexture() == nullptr) {
            // Source offsets still advance so that later segments stay aligned with their data.
            vertexSource += bytes;
            indexSource += indexBytes;
            continue;
        }
        // Both buffers are made room in before the copy: when either moves
        // on to a fresh GPU buffer pair, this segment starts at 0 in it.
        _writer.reserve(bytes, indexBytes);
        // Checked after reserve: if the buffers still lack room, drawing stops at this segment.
        if (static_cast<uint64_t>(vb.getCurPos()) + bytes > vb.getCapacity() ||
            static_cast<uint64_t>(ib.getCurPos()) + indexBytes > ib.getCapacity()) {
            break;  // the buffers could not grow
        }
        // Every recorded segment is a segment of its own.
        _writer.openSegment(
            segmentLookOf(effect, batchEnabled, premultipliedAlpha, segment->blendMode, segment->texture, false));
        uint8_t* target = _writer.vertexTarget();
        std::memcpy(target, sourceVertices + vertexSource, bytes);
        const uint32_t count = bytes / kVertexBytes;
        if (batchEnabled) {
            tarvo2d::middleware::SegmentWriter::transformPositions(target, count, kVertexBytes, nodeWorld.m);
        }
        if (recolour) {
            for (uint32_t k = 0; k < count; ++k) {
                // Float offset of vertex k in the frame. Example: a segment starting at byte 160
                // is float 40, so k = 2 is float 50; if run 0 ends at 45, run 1 applies.
                const uint32_t position = vertexSource / 4 + kVertexFloats * k;
                // Runs that end before this vertex (empty ones included) are passed.
                bool advanced = false;
                while (position >= frame->colors[runIndex]->vertexFloatEnd && runIndex + 1 < frame->colors.size()) {
                    ++runIndex;
                    advanced = true;
                }
                if (advanced) {
                    colourOf(frame->colors[runIndex]);
                }
                // Overwrites the four colour bytes at offset 16 of the vertex.
                std::memcpy(target + k * kVertexBytes + 16, runBytes, 4);
            }
        }
        // Recorded indices are 16-bit and relative to the segment's first vertex.
        _writer.commitIndices(count, reinterpret_cast<const uint16_t*>(sourceIndices + indexSource),
                              static_cast<uint32_t>(segment->indexCount));
        vertexSource += bytes;
        indexSource += indexBytes;
    }
    _writer.finish();
    if (attachUtil != nullptr) {
        // Passes the frame, with its recorded bone matrices, for attached nodes to follow.
        attachUtil->syncAttachedNode(nodeProxy, frame);
    }
}

}  // namespace dragonBones
