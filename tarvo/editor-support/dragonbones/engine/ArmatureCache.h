// Recorded armature animation: instead of animating and skinning an armature
// every frame, `ArmatureCache` plays each animation once at 60 steps per
// second and records per step the finished vertices and indices, the colour
// runs, the render segments and the bone matrices. `QZArmatureCacheDisplay`
// shows recorded frames by copying them into the middleware buffers, with
// "start", "complete" and "loopComplete" events; many displays can share one
// cache through `ArmatureCacheMgr`.
//
// Ownership: caches and cache displays are reference counted. A cache
// retains the display of the armature it plays (and disposes that armature
// when it dies); the manager's map holds one reference per shared cache; a
// cache display retains its cache, node proxy, effect and attach utility,
// and owns the one event object it sends every event with: that object
// goes back to its pool only with the display (`ownsEventObject` lets the
// script bindings refuse to return it earlier).
// Needs: the engine factory singleton (to build the armature), the
// middleware manager and mesh buffers, the renderer's node proxy, custom
// assembler and effect variants.
// Threads: main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/Ref.h"
#include "editor-support/dragonbones/engine/QZArmatureDisplay.h"
#include "editor-support/middleware/IOBuffer.h"
#include "editor-support/middleware/MiddlewareManager.h"
#include "editor-support/middleware/SegmentWriter.h"
#include "math/Color.h"
#include "math/Mat4.h"

namespace dragonBones {

class CacheModeAttachUtil;

class ArmatureCache : public tarvo2d::Ref {
public:
    // Recording step and the longest recording of one animation, in seconds.
    static constexpr float kFrameTime = 1.0f / 60.0f;
    static constexpr float kMaxCacheTime = 120.0f;

    struct CachedColor {
        tarvo2d::Color4F color;       // 0..255: slot red, green, blue; alpha × parent opacity
        uint32_t vertexFloatEnd = 0;  // where the run ends, in floats of the vertex data
    };

    struct CachedSegment {
        CachedSegment() = default;
        ~CachedSegment();
        CachedSegment(const CachedSegment&) = delete;
        CachedSegment& operator=(const CachedSegment&) = delete;
        void setTexture(tarvo2d::middleware::Texture2D* value);

        int32_t blendMode = 0;
        int32_t indexCount = 0;
        int32_t vertexFloatCount = 0;
        tarvo2d::middleware::Texture2D* texture = nullptr;  // retained
    };

    struct CachedFrame {
        CachedFrame();
        ~CachedFrame();
        CachedFrame(const CachedFrame&) = delete;
        CachedFrame& operator=(const CachedFrame&) = delete;

        std::size_t getBoneMatrixCount() const { return boneMatrices.size(); }
        std::size_t getColorCount() const { return colors.size(); }
        std::size_t getSegmentCount() const { return segments.size(); }
        // The entry at index; a new one when index is the count; else null.
        tarvo2d::Mat4* buildBoneMatrix(std::size_t index);
        CachedColor* buildColor(std::size_t index);
        CachedSegment* buildSegment(std::size_t index);

        std::vector<tarvo2d::Mat4*> boneMatrices;
        std::vector<CachedColor*> colors;
        std::vector<CachedSegment*> segments;
        tarvo2d::middleware::IOBuffer indexData;
        tarvo2d::middleware::IOBuffer vertexData;
    };

    struct CachedAnimation {
        CachedAnimation() = default;
        ~CachedAnimation();
        CachedAnimation(const CachedAnimation&) = delete;
        CachedAnimation& operator=(const CachedAnimation&) = delete;

        std::size_t getFrameCount() const { return frames.size(); }
        CachedFrame* getFrame(std::size_t index) const { return index < frames.size() ? frames[index] : nullptr; }
        // Whether frame `frameIndex` (-1: the end) still has to be recorded.
        bool needsMoreFrames(int frameIndex) const;
        void reset();

        std::string name;
        bool isComplete = false;
        float totalTime = 0.0f;
        std::vector<CachedFrame*> frames;
    };

    // Builds the armature through the engine factory singleton (with its
    // display); a name the factory cannot build leaves the cache without one.
    ArmatureCache(const std::string& armatureName, const std::string& dragonBonesName,
                  const std::string& textureAtlasName);
    ~ArmatureCache() override;

    // The recording of `name`, made empty when the armature has that
    // animation; null without display or animation.
    CachedAnimation* buildCachedAnimation(const std::string& name);
    CachedAnimation* findCachedAnimation(const std::string& name) const;
    QZArmatureDisplay* getArmatureDisplay() const { return armatureDisplay; }
    // Records `name` up to `frameIndex` (-1: to its end, or to the cap).
    void cacheToFrame(const std::string& name, int frameIndex);
    void resetAllAnimations();
    void resetAnimation(const std::string& name);
    // Whether `armature` is the one some live cache plays (the cache owns
    // it: script frees of it are refused).
    static bool ownsArmature(const Armature* armature);

    CachedFrame* frameInProgress = nullptr;
    QZArmatureDisplay* armatureDisplay = nullptr;
    std::string currentAnimationName;
    std::map<std::string, CachedAnimation*> animations;

private:
    void recordFrame(CachedAnimation* animation);
    void writeArmature(Armature* armature, float parentOpacity, int depth);
    void recordBones(Armature* armature, int depth);

    // The recorded armature and its child armatures step on this clock of
    // their own (never on the shared one).
    WorldClock _clock;
    tarvo2d::Color4F _lastColor;
    tarvo2d::middleware::SegmentWriter _writer;
    bool _recording = false;
};

class ArmatureCacheMgr {
public:
    static ArmatureCacheMgr* getInstance();
    static void destroyInstance();
    ~ArmatureCacheMgr();

    // The cache stored under `key`, or a new one built with the key as the
    // DragonBones data name (stored and autoreleased).
    ArmatureCache* buildArmatureCache(const std::string& armatureName, const std::string& key,
                                      const std::string& textureAtlasName);
    ArmatureCache* findArmatureCache(const std::string& key) const;
    // Drops every cache whose key contains `text`.
    void removeArmatureCache(const std::string& text);
    void removeAllArmatureCache();

private:
    ArmatureCacheMgr() = default;
    std::unordered_map<std::string, ArmatureCache*> _caches;
};

class QZArmatureCacheDisplay : public tarvo2d::middleware::IMiddleware, public tarvo2d::Ref {
public:
    QZArmatureCacheDisplay(const std::string& armatureName, const std::string& dragonBonesName,
                           const std::string& textureAtlasName, bool isShare);
    ~QZArmatureCacheDisplay() override;

    // IMiddleware.
    void update(float dt) override;
    void render(float dt) override;
    uint32_t getRenderOrder() const override;

    void beginSchedule();
    void stopSchedule();
    void onEnable() { beginSchedule(); }
    void onDisable() { stopSchedule(); }
    // Releases the cache, the event object, the attach utility, the node
    // and the effect, and stops the schedule. Later calls change nothing.
    void dispose();

    void playAnimation(const std::string& name, int playTimes);
    void updateAllAnimationCache();
    void updateAnimationCache(const std::string& name);
    Armature* getArmature() const;
    Animation* getAnimation() const;
    void setTimeScale(float scale) { timeScale = scale; }
    float getTimeScale() const { return timeScale; }
    void setColor(const tarvo2d::Color4B& value);
    void setBatchEnabled(bool enabled) { batchEnabled = enabled; }
    void setOpacityModifyRGB(bool value) { premultipliedAlpha = value; }
    void bindNodeProxy(tarvo2d::renderer::NodeProxy* node);
    void setEffect(tarvo2d::renderer::EffectVariant* value);
    void setAttachUtil(CacheModeAttachUtil* value);
    void addDBEventListener(const std::string& type);
    void removeDBEventListener(const std::string& type);
    void dispatchDBEvent(const std::string& type, EventObject* value);
    void setDBEventCallback(const std::function<void(EventObject*)>& callback) { eventCallback = callback; }
    bool isFinished() const { return finished; }
    int32_t getCurrentFrameIndex() const { return currentFrameIndex; }
    ArmatureCache* getArmatureCache() const { return armatureCache; }
    // Whether some live cache display sends its events with `event`.
    static bool ownsEventObject(const EventObject* event);

    float timeScale = 1.0f;
    int32_t currentFrameIndex = -1;
    float accumulatedTime = 0.0f;
    int32_t playCount = 0;
    int32_t playTimes = 0;
    bool finished = true;
    std::string animationName;
    ArmatureCache::CachedAnimation* cachedAnimation = nullptr;
    std::map<std::string, bool> listenerTypes;
    tarvo2d::Color4F tintColor{1.0f, 1.0f, 1.0f, 1.0f};
    bool batchEnabled = false;
    bool premultipliedAlpha = false;
    std::function<void(EventObject*)> eventCallback;
    tarvo2d::renderer::NodeProxy* nodeProxy = nullptr;
    tarvo2d::renderer::EffectVariant* effect = nullptr;
    tarvo2d::renderer::CustomAssembler* assembler = nullptr;
    ArmatureCache* armatureCache = nullptr;
    EventObject* eventObject = nullptr;
    CacheModeAttachUtil* attachUtil = nullptr;

private:
    void sendEvent(const char* type);
    tarvo2d::middleware::SegmentWriter _writer;
    tarvo2d::middleware::AssemblerSegments _segments;
    bool _scheduled = false;
};

}  // namespace dragonBones
