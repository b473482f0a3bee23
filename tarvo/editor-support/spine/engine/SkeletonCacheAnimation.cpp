/*
 * Replays the recorded frames of a SkeletonCache through the middleware manager, which calls
 * update and then render on each registered node. update runs the node's own clock, turns elapsed
 * time into a frame index at SkeletonCache::FrameTime, has the cache record up to that index while
 * the animation is incomplete, and handles looping, play counts, the delay queue and the
 * listeners. render copies the chosen frame's vertices and indices segment by segment into the
 * manager's mesh buffer, recolouring and transforming them as the node's settings require. Skin
 * and attachment changes go to the cache and drop all its frames, so every node sharing that cache
 * records again.
 */
#include "editor-support/spine/engine/SkeletonCacheAnimation.h"

#include "editor-support/middleware/ColorBytes.h"
#include "editor-support/middleware/MeshBuffer.h"
#include "editor-support/spine/engine/AttachUtil.h"
#include "renderer/core/Effect.h"
#include "renderer/gfx/Texture2D.h"
#include "renderer/scene/NodeProxy.h"
#include "renderer/scene/assembler/CustomAssembler.h"

#include <cmath>
#include <cstring>

using tarvo2d::middleware::saturatedColorByte;

namespace spine {

using tarvo2d::Mat4;
using tarvo2d::middleware::IOBuffer;
using tarvo2d::middleware::MeshBuffer;
using tarvo2d::middleware::MiddlewareManager;
using tarvo2d::renderer::CustomAssembler;
using tarvo2d::renderer::EffectVariant;
using tarvo2d::renderer::NodeProxy;

// A shared cache is borrowed from the manager and retained here. A private one is released at once
// when init fails. Either way the node may end up with no cache, which is why the methods below
// check for null.
SkeletonCacheAnimation::SkeletonCacheAnimation(const std::string& uuid, bool isShare) {
    if (isShare) {
        _skeletonCache = SkeletonCacheMgr::getInstance()->buildSkeletonCache(uuid);
        if (_skeletonCache != nullptr) {
            _skeletonCache->retain();
        }
    } else {
        _skeletonCache = new SkeletonCache();
        if (!_skeletonCache->initWithUUID(uuid)) {
            _skeletonCache->release();
            _skeletonCache = nullptr;
        }
    }
    // Registering with the manager is what makes update and render run, so a new node is driven
    // from the next tick.
    beginSchedule();
}

SkeletonCacheAnimation::~SkeletonCacheAnimation() {
    // Unregistering comes first so the manager can no longer call update or render while the
    // members below are being released.
    stopSchedule();
    if (_skeletonCache != nullptr) {
        _skeletonCache->release();
        _skeletonCache = nullptr;
    }
    // Queued entries and the head entry are raw pointers owned by this node.
    for (QueuedAnimation* queued : _animationQueue) {
        delete queued;
    }
    _animationQueue.clear();
    delete _headAnimation;
    _headAnimation = nullptr;
    if (_attachUtil != nullptr) {
        _attachUtil->release();
    }
    if (_nodeProxy != nullptr) {
        _nodeProxy->release();
    }
    if (_effect != nullptr) {
        _effect->release();
    }
}

void SkeletonCacheAnimation::beginSchedule() { MiddlewareManager::getInstance()->addMiddleware(this); }
void SkeletonCacheAnimation::stopSchedule() { MiddlewareManager::getInstance()->removeMiddleware(this); }

uint32_t SkeletonCacheAnimation::getRenderOrder() const {
    if (_nodeProxy == nullptr) {
        return 0;
    }
    const int32_t order = _nodeProxy->getRenderOrder();
    // Negative proxy orders are clamped to zero, so an order of -3 reports 0.
    return order > 0 ? static_cast<uint32_t>(order) : 0;
}

void SkeletonCacheAnimation::bindNodeProxy(NodeProxy* node) {
    // Setting the object already held returns early, so its count is not touched. A null argument
    // only drops the one held.
    if (node == _nodeProxy) return;
    if (node != nullptr) node->retain();
    if (_nodeProxy != nullptr) _nodeProxy->release();
    _nodeProxy = node;
}

void SkeletonCacheAnimation::setEffect(EffectVariant* effect) {
    if (effect == _effect) return;
    if (effect != nullptr) effect->retain();
    if (_effect != nullptr) _effect->release();
    _effect = effect;
}

void SkeletonCacheAnimation::setAttachUtil(AttachUtilBase* attachUtil) {
    if (attachUtil == _attachUtil) return;
    if (attachUtil != nullptr) attachUtil->retain();
    if (_attachUtil != nullptr) _attachUtil->release();
    _attachUtil = attachUtil;
}

void SkeletonCacheAnimation::setColor(uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
    // Stored as 0-1 factors, so 128 becomes about 0.502. Alpha is overwritten from the proxy's
    // opacity on every render.
    _nodeColorR = r / 255.f;
    _nodeColorG = g / 255.f;
    _nodeColorB = b / 255.f;
    _nodeColorA = a / 255.f;
}

// ---- playback -----------------------------------------------------------------

void SkeletonCacheAnimation::setAnimation(const std::string& name, bool loop) {
    // A looping animation gets _playTimes 0, which never ends play because the end check needs
    // _playTimes > 0. The record is null when there is no cache or no such animation; update then
    // does nothing.
    _playTimes = loop ? 0 : 1;
    _animationName = name;
    _animationData = _skeletonCache != nullptr ? _skeletonCache->getOrCreateAnimationRecord(name) : nullptr;
    _accTime = 0;
    _isAniComplete = false;
    _playCount = 0;
    _curFrameIndex = 0;
}

void SkeletonCacheAnimation::addAnimation(const std::string& name, bool loop, float delay) {
    // This only queues. The entry starts after the current animation completes and its delay has
    // passed.
    auto* queued = new QueuedAnimation();
    queued->animationName = name;
    queued->loop = loop;
    queued->delay = delay;
    _animationQueue.push_back(queued);
}

void SkeletonCacheAnimation::update(float dt) {
    if (_paused) {
        return;
    }
    // Effective step is dt times the node scale times the global scale. For example, dt 1/60 with
    // scale 2 gives 1/30, which advances two frames per tick.
    const float delta = dt * _timeScale * SkeletonAnimation::getGlobalTimeScale();
    if (_isAniComplete) {
        if (_animationQueue.empty() && _headAnimation == nullptr) {
            // With nothing queued, a finished node still lets the cache keep recording (target
            // -1), so later plays find more of the animation recorded.
            if (_animationData != nullptr && !_animationData->isComplete && _skeletonCache != nullptr) {
                _skeletonCache->advanceToFrame(_animationName, -1);
            }
            return;
        }
        if (_headAnimation == nullptr) {
            _headAnimation = _animationQueue.front();
            _animationQueue.pop_front();
        }
        // _accTime was zeroed at completion, so the delay counts from the end of the previous
        // animation. Because the test is strict, a delay of 0 starts on the first tick with a
        // positive step.
        _accTime += delta;
        if (_accTime > _headAnimation->delay) {
            const std::string name = _headAnimation->animationName;
            const bool loop = _headAnimation->loop;
            delete _headAnimation;
            _headAnimation = nullptr;
            setAnimation(name, loop);
        }
        // Waiting for the delay: the last frame stays on screen.
        return;
    }
    if (_animationData == nullptr || _skeletonCache == nullptr) {
        return;
    }
    // The start listener fires only at zero time on the first play. Loop wraps raise _playCount,
    // so it fires once per setAnimation. The copy keeps the callback alive even if it replaces its
    // own listener.
    if (_accTime <= 0.00001f && _playCount == 0 && _startListener) {
        { AniCallback callback = _startListener; callback(_animationName); }
    }
    _accTime += delta;
    // For example, _accTime 0.05 s divided by 1/60 gives 3. A negative time scale can make this
    // negative, and it is clamped to 0.
    int frameIndex = static_cast<int>(std::floor(_accTime / SkeletonCache::FrameTime));
    if (frameIndex < 0) {
        frameIndex = 0;
    }
    if (!_animationData->isComplete) {
        _skeletonCache->advanceToFrame(_animationName, frameIndex);
    }
    // A listener may have discarded the frames; the record may be gone from
    // under a changed skin, never from under this node.
    const int lastFrame = static_cast<int>(_animationData->frames.size()) - 1;
    // An animation that stopped recording at the cap ends at its last
    // recorded frame as a completed one would.
    const bool finished = _animationData->isComplete || _animationData->isCapped();
    // For a complete animation of 30 frames, lastFrame is 29, and reaching index 29 ends a play. A
    // looping animation restarts at 0. A one-shot has _playCount reach 1, holds frame 29 and marks
    // itself complete.
    if (finished && lastFrame >= 0 && frameIndex >= lastFrame) {
        ++_playCount;
        _accTime = 0;
        if (_playTimes > 0 && _playCount >= _playTimes) {
            frameIndex = lastFrame;
            _playCount = 0;
            _isAniComplete = true;
        } else {
            frameIndex = 0;
        }
        // The name is copied because a listener may call setAnimation and change _animationName.
        // Both listeners are told on every wrap, not only at the final play.
        const std::string name = _animationName;
        if (_endListener) {
            { AniCallback callback = _endListener; callback(name); }
        }
        if (_completeListener) {
            { AniCallback callback = _completeListener; callback(name); }
        }
    }
    _curFrameIndex = frameIndex;
}

void SkeletonCacheAnimation::render(float) {
    if (_nodeProxy == nullptr || _effect == nullptr) {
        return;
    }
    auto* assembler = dynamic_cast<CustomAssembler*>(_nodeProxy->getAssembler());
    if (assembler == nullptr) {
        return;
    }
    // The assembler is reset before any early return below, so a node with no usable frame draws
    // nothing instead of last tick's segments. When batching, the positions are moved to world
    // space here, so the model matrix is turned off.
    assembler->reset();
    assembler->setUseModel(!_batch);
    if (_animationData == nullptr || _curFrameIndex < 0 ||
        static_cast<size_t>(_curFrameIndex) >= _animationData->frames.size()) {
        return;
    }
    CachedFrame* frame = _animationData->frames[static_cast<size_t>(_curFrameIndex)];
    if (frame == nullptr || frame->segments.empty() || frame->colors.empty()) {
        return;
    }
    MiddlewareManager* manager = MiddlewareManager::getInstance();
    if (!manager->isRendering()) {
        return;
    }

    // Node alpha comes from the proxy's opacity, which overrides the alpha given to setColor.
    _nodeColorA = _nodeProxy->getOpacity() / 255.f;
    // With tint, the two-colour vertex format is used, a straight copy of the cache. Without it,
    // the single-colour format is used and each dark colour is dropped.
    MeshBuffer* mb = manager->getMeshBuffer(_useTint ? tarvo2d::middleware::VF_XYUVCC : tarvo2d::middleware::VF_XYUVC);
    IOBuffer& vb = mb->getVertexIO();
    IOBuffer& ib = mb->getIndexIO();
    const uint32_t stride = _useTint ? sizeof(TwoColorTexturedVertex) : sizeof(TexturedVertex);
    constexpr uint32_t kSourceStride = sizeof(TwoColorTexturedVertex);
    constexpr int kSourceFloats = kSourceStride / sizeof(float);
    const Mat4& worldMatrix = _nodeProxy->getWorldMatrix();

    size_t colorIndex = 0;
    const CachedColor* color = &frame->colors[0];
    uint8_t light[4];
    uint8_t dark[4];
    // finalAlpha is lightA (0-255) scaled by node alpha. With premultiplied alpha the colour
    // factor is also scaled by finalAlpha/255. For example, lightA 128 and lightR 200 at full node
    // colour give about 100 red and 128 alpha.
    auto deriveColor = [&](const CachedColor& c) {
        const float finalAlpha = _nodeColorA * c.lightA;
        const float multiplier = _premultipliedAlpha ? finalAlpha / 255.f : 1.f;
        const float r = _nodeColorR * multiplier;
        const float g = _nodeColorG * multiplier;
        const float b = _nodeColorB * multiplier;
        light[0] = saturatedColorByte(r * c.lightR);
        light[1] = saturatedColorByte(g * c.lightG);
        light[2] = saturatedColorByte(b * c.lightB);
        light[3] = saturatedColorByte(finalAlpha);
        dark[0] = saturatedColorByte(r * c.darkR);
        dark[1] = saturatedColorByte(g * c.darkG);
        dark[2] = saturatedColorByte(b * c.darkB);
        dark[3] = _premultipliedAlpha ? 255 : 0;
    };
    deriveColor(*color);
    // Recorded colours are kept as they are unless the node colour is not white or premultiplied
    // alpha is on. In those cases every vertex colour is rebuilt from the CachedColor runs.
    const bool colorPass = std::fabs(_nodeColorR - 1) > 0.0001f || std::fabs(_nodeColorG - 1) > 0.0001f ||
                           std::fabs(_nodeColorB - 1) > 0.0001f || std::fabs(_nodeColorA - 1) > 0.0001f ||
                           _premultipliedAlpha;

    const uint8_t* source = frame->vertices.getBuffer();
    const uint32_t sourceBytes = frame->vertices.getCurPos();
    const uint8_t* sourceIndices = frame->indices.getBuffer();
    const uint32_t sourceIndexBytes = frame->indices.getCurPos();
    uint32_t sourceFloat = 0;
    uint32_t sourceIndex = 0;
    _segments.begin(assembler, mb, _effect);
    _writer.begin(vb, ib, stride, _segments);
    // The loop stops at the first segment whose counts overrun the recorded buffers or whose
    // texture is missing. Segments already written are still drawn.
    for (size_t i = 0; i < frame->segments.size(); ++i) {
        CachedSegment* segment = frame->segments[i];
        // vertexFloatCount is in floats of the two-colour vertex, so 24 floats make 4 vertices.
        const uint32_t vertexCount = static_cast<uint32_t>(segment->vertexFloatCount / kSourceFloats);
        const uint32_t indexCount = static_cast<uint32_t>(segment->indexCount);
        if ((sourceFloat + static_cast<uint32_t>(segment->vertexFloatCount)) * sizeof(float) > sourceBytes ||
            (sourceIndex + indexCount) * sizeof(uint16_t) > sourceIndexBytes || segment->getTexture() == nullptr ||
            segment->getTexture()->getNativeTexture() == nullptr) {
            break;
        }
        // Every recorded segment is a segment of its own.
        _writer.reserve(vertexCount * stride, indexCount * sizeof(uint16_t));
        tarvo2d::renderer::Texture2D* texture = segment->getTexture()->getNativeTexture();
        _writer.openSegment(SkeletonRenderer::segmentLook(_effect, _batch, _useTint, segment->blendMode, texture,
                                                          _premultipliedAlpha));
        uint8_t* dst = _writer.vertexTarget();
        const uint8_t* src = source + static_cast<size_t>(sourceFloat) * sizeof(float);
        if (_useTint) {
            memcpy(dst, src, static_cast<size_t>(vertexCount) * kSourceStride);
        } else {
            // The single-colour vertex is the cached one without its dark colour (a fixed-size copy).
            for (uint32_t v = 0; v < vertexCount; ++v) {
                memcpy(dst + static_cast<size_t>(v) * sizeof(TexturedVertex), src + static_cast<size_t>(v) * kSourceStride,
                       sizeof(TexturedVertex));
            }
        }
        // Batched nodes get world-space positions on the CPU, which is why the model matrix was
        // turned off above.
        if (_batch) {
            tarvo2d::middleware::SegmentWriter::transformPositions(dst, vertexCount, stride, worldMatrix.m);
        }
        if (colorPass) {
            for (uint32_t v = 0; v < vertexCount; ++v) {
                // The colour run moves on once the vertex's float offset reaches the run's end
                // offset. With offsets 12 and 30, the vertex at float 12 takes the second run. The
                // index never passes the last run.
                const int position = static_cast<int>(sourceFloat + v * kSourceFloats);
                while (position >= color->vertexFloatOffset && colorIndex + 1 < frame->colors.size()) {
                    color = &frame->colors[++colorIndex];
                    deriveColor(*color);
                }
                // The colour bytes sit 16 bytes in, after the x, y, u and v floats. The light
                // colour comes first and the dark colour follows it.
                uint8_t* c = dst + static_cast<size_t>(v) * stride + 16;
                memcpy(c, light, 4);
                if (_useTint) {
                    memcpy(c + 4, dark, 4);
                }
            }
        }

        // Indices are passed as recorded, relative to the segment's first vertex, together with
        // the count of vertices just written.
        _writer.commitIndices(vertexCount, reinterpret_cast<const uint16_t*>(sourceIndices) + sourceIndex,
                              indexCount);
        sourceFloat += static_cast<uint32_t>(segment->vertexFloatCount);
        sourceIndex += indexCount;
    }
    _writer.finish();

    if (_attachUtil != nullptr) {
        // Attached nodes follow the bone matrices of the frame being shown, not a live skeleton.
        _attachUtil->syncFromFrame(_nodeProxy, frame);
    }
}

// ---- forwarded ----------------------------------------------------------------

Animation* SkeletonCacheAnimation::findAnimation(const std::string& name) const {
    return _skeletonCache != nullptr ? _skeletonCache->findAnimation(name) : nullptr;
}

void SkeletonCacheAnimation::setSkin(const std::string& skinName) {
    if (_skeletonCache == nullptr) return;
    // Recorded vertices depend on the skin, so every frame of the cache is dropped, including
    // frames used by other nodes sharing it.
    _skeletonCache->setSkin(skinName);
    _skeletonCache->discardAllFrames();
}

bool SkeletonCacheAnimation::setAttachment(const std::string& slotName, const std::string& attachmentName) {
    // With no cache this reports true. With a cache, the frames are dropped whatever the result.
    if (_skeletonCache == nullptr) return true;
    const bool result = _skeletonCache->setAttachment(slotName, attachmentName);
    _skeletonCache->discardAllFrames();
    return result;
}

void SkeletonCacheAnimation::updateAllAnimationCache() {
    if (_skeletonCache != nullptr) _skeletonCache->discardAllFrames();
}

void SkeletonCacheAnimation::updateAnimationCache(const std::string& animationName) {
    if (_skeletonCache != nullptr) _skeletonCache->discardAnimationFrames(animationName);
}

Skeleton* SkeletonCacheAnimation::getSkeleton() const {
    // The skeleton is the cache's own. Nodes built shared from the same uuid all see the same one.
    return _skeletonCache != nullptr ? _skeletonCache->getSkeleton() : nullptr;
}

Bone* SkeletonCacheAnimation::findBone(const std::string& boneName) const {
    return _skeletonCache != nullptr ? _skeletonCache->findBone(boneName) : nullptr;
}

Slot* SkeletonCacheAnimation::findSlot(const std::string& slotName) const {
    return _skeletonCache != nullptr ? _skeletonCache->findSlot(slotName) : nullptr;
}

Attachment* SkeletonCacheAnimation::getAttachment(const std::string& slotName,
                                                  const std::string& attachmentName) const {
    return _skeletonCache != nullptr ? _skeletonCache->getAttachment(slotName, attachmentName) : nullptr;
}

void SkeletonCacheAnimation::setToSetupPose() {
    // Unlike setSkin, the setup-pose calls leave recorded frames in place.
    if (_skeletonCache != nullptr) _skeletonCache->setToSetupPose();
}

void SkeletonCacheAnimation::setBonesToSetupPose() {
    if (_skeletonCache != nullptr) _skeletonCache->setBonesToSetupPose();
}

void SkeletonCacheAnimation::setSlotsToSetupPose() {
    if (_skeletonCache != nullptr) _skeletonCache->setSlotsToSetupPose();
}

}  // namespace spine
