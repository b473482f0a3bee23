// spine::SkeletonCacheAnimation: the scene node that replays the frames of
// a SkeletonCache (shared by uuid, or private) into the middleware mesh
// buffers with its own timing, play count, queue and listeners, without
// touching the skeleton. Frames are recorded lazily as playback reaches
// them. While a queued animation waits for its delay the node keeps showing
// the last frame; an animation that reaches the recording cap without
// completing holds its last recorded frame (or loops, when looping).
//
// Needs: SkeletonCache, the middleware manager, renderer NodeProxy /
// CustomAssembler / EffectVariant. Threads: main thread only.
#pragma once

#include "base/Ref.h"
#include "editor-support/middleware/MiddlewareManager.h"
#include "editor-support/middleware/SegmentWriter.h"
#include "editor-support/spine/engine/SkeletonCache.h"

#include <deque>
#include <functional>
#include <string>

namespace spine {

class SkeletonCacheAnimation : public tarvo2d::middleware::IMiddleware, public tarvo2d::Ref {
public:
    typedef std::function<void(std::string animationName)> AniCallback;

    struct QueuedAnimation {
        std::string animationName;
        bool loop = false;
        float delay = 0;
    };

    // shared: the manager's cache of `uuid`; otherwise a private one.
    SkeletonCacheAnimation(const std::string& uuid, bool isShare);
    ~SkeletonCacheAnimation() override;

    void update(float dt) override;
    void render(float dt) override;
    uint32_t getRenderOrder() const override;

    void beginSchedule();
    void stopSchedule();
    void onEnable() { beginSchedule(); }
    void onDisable() { stopSchedule(); }

    void setAnimation(const std::string& name, bool loop);
    void addAnimation(const std::string& name, bool loop, float delay = 0);
    Animation* findAnimation(const std::string& name) const;
    void setSkin(const std::string& skinName);
    bool setAttachment(const std::string& slotName, const std::string& attachmentName);
    void updateAllAnimationCache();
    void updateAnimationCache(const std::string& animationName);

    Skeleton* getSkeleton() const;
    Bone* findBone(const std::string& boneName) const;
    Slot* findSlot(const std::string& slotName) const;
    Attachment* getAttachment(const std::string& slotName, const std::string& attachmentName) const;
    void setToSetupPose();
    void setBonesToSetupPose();
    void setSlotsToSetupPose();

    void setColor(uint8_t r, uint8_t g, uint8_t b, uint8_t a);
    void setOpacityModifyRGB(bool value) { _premultipliedAlpha = value; }
    bool isOpacityModifyRGB() const { return _premultipliedAlpha; }
    void setBatchEnabled(bool enabled) { _batch = enabled; }
    void setUseTint(bool enabled) { _useTint = enabled; }
    void setTimeScale(float scale) { _timeScale = scale; }
    float getTimeScale() const { return _timeScale; }
    void paused(bool value) { _paused = value; }

    void bindNodeProxy(tarvo2d::renderer::NodeProxy* node);
    void setEffect(tarvo2d::renderer::EffectVariant* effect);
    void setAttachUtil(AttachUtilBase* attachUtil);
    void setStartListener(const AniCallback& listener) { _startListener = listener; }
    void setEndListener(const AniCallback& listener) { _endListener = listener; }
    void setCompleteListener(const AniCallback& listener) { _completeListener = listener; }

    // For tests and tools.
    SkeletonCache* getSkeletonCache() const { return _skeletonCache; }
    int getCurrentFrameIndex() const { return _curFrameIndex; }
    CachedAnimation* getCurrentAnimation() const { return _animationData; }
    bool isAnimationComplete() const { return _isAniComplete; }

private:
    float _timeScale = 1;
    bool _paused = false;
    bool _batch = false;
    float _nodeColorR = 1, _nodeColorG = 1, _nodeColorB = 1, _nodeColorA = 1;
    bool _premultipliedAlpha = false;
    bool _useTint = false;
    tarvo2d::renderer::NodeProxy* _nodeProxy = nullptr;
    tarvo2d::renderer::EffectVariant* _effect = nullptr;
    AttachUtilBase* _attachUtil = nullptr;
    AniCallback _startListener;
    AniCallback _endListener;
    AniCallback _completeListener;
    SkeletonCache* _skeletonCache = nullptr;
    CachedAnimation* _animationData = nullptr;
    int _curFrameIndex = -1;
    float _accTime = 0;
    int _playCount = 0;
    int _playTimes = 0;
    bool _isAniComplete = true;
    std::string _animationName;
    std::deque<QueuedAnimation*> _animationQueue;
    QueuedAnimation* _headAnimation = nullptr;
    tarvo2d::middleware::SegmentWriter _writer;
    tarvo2d::middleware::AssemblerSegments _segments;
};

}  // namespace spine
