// Animations sampled once and replayed by many nodes. `SkeletonCache`
// records an animation at a fixed step of 1/60 s as it is played and keeps,
// for every frame, the finished two-colour vertices, segment-relative
// indices, colour runs, segments (texture, blend mode) and bone matrices;
// `SkeletonCacheMgr` shares one cache per skeleton-data uuid. Frames stay
// until a skin or attachment change discards them. A cache is never
// registered with the middleware manager: its skeleton advances only while
// it records.
//
// Needs: the skeleton animation node, the middleware IOBuffer. Threads: main
// thread only.
#pragma once

#include "editor-support/middleware/IOBuffer.h"
#include "editor-support/middleware/MiddlewareTypes.h"
#include "editor-support/spine/engine/SkeletonAnimation.h"
#include "math/Mat4.h"

#include <map>
#include <string>
#include <vector>

namespace spine {

class CachedBoneTransform {
public:
    tarvo2d::Mat4 matrix;  // identity but 0 = a, 1 = c, 4 = b, 5 = d, 12 = world x, 13 = world y
};

class CachedColor {
public:
    float lightR = 0, lightG = 0, lightB = 0, lightA = 0;  // 0-255
    float darkR = 0, darkG = 0, darkB = 0, darkA = 0;
    int vertexFloatOffset = 0;  // where the run of vertices in this colour ends (floats)
};

class CachedSegment {
public:
    CachedSegment() = default;
    ~CachedSegment();
    CachedSegment(const CachedSegment&) = delete;
    CachedSegment& operator=(const CachedSegment&) = delete;
    // Retains the new texture and releases the old one.
    void setTexture(tarvo2d::middleware::Texture2D* texture);
    tarvo2d::middleware::Texture2D* getTexture() const { return _texture; }

    int indexCount = 0;
    int vertexFloatCount = 0;  // 6 floats per vertex
    int blendMode = 0;

private:
    tarvo2d::middleware::Texture2D* _texture = nullptr;
};

class CachedFrame {
public:
    CachedFrame();
    ~CachedFrame();
    CachedFrame(const CachedFrame&) = delete;
    CachedFrame& operator=(const CachedFrame&) = delete;

    std::vector<CachedBoneTransform> boneTransforms;
    std::vector<CachedColor> colors;
    std::vector<CachedSegment*> segments;  // owned
    tarvo2d::middleware::IOBuffer indices;   // uint16, relative to their segment's first vertex
    tarvo2d::middleware::IOBuffer vertices;  // TwoColorTexturedVertex
};

class CachedAnimation {
public:
    CachedAnimation() = default;
    ~CachedAnimation();
    CachedAnimation(const CachedAnimation&) = delete;
    CachedAnimation& operator=(const CachedAnimation&) = delete;

    // Not complete, within the recording cap, and (target -1) or fewer than target + 1 frames.
    bool needsUpdate(int targetFrameIndex) const;
    // Whether recording stopped at the cap without the animation completing.
    bool isCapped() const;
    void reset();

    std::string animationName;
    bool isComplete = false;
    float totalTime = 0;
    std::vector<CachedFrame*> frames;  // owned
};

class SkeletonCache : public SkeletonAnimation {
public:
    static constexpr float FrameTime = 1.0f / 60.0f;
    static constexpr float MaxCacheTime = 120.0f;

    SkeletonCache();
    ~SkeletonCache() override;

    void update(float deltaTime) override;
    void render(float deltaTime) override;
    void beginSchedule() override;
    void stopSchedule() override;
    void handleStateEvent(TrackEntry* entry, EventType type, Event* event) override;

    // The record of `name`, made empty when the data has such an animation; else null.
    CachedAnimation* getOrCreateAnimationRecord(const std::string& animationName);
    CachedAnimation* getAnimationRecord(const std::string& animationName) const;
    void advanceToFrame(const std::string& animationName, int toFrameIndex);
    void recordFrame(CachedAnimation& record);
    void discardAnimationFrames(const std::string& animationName);
    void discardAllFrames();
    const std::string& getCurrentAnimationName() const { return _curAnimationName; }

private:
    std::string _curAnimationName;
    std::map<std::string, CachedAnimation*> _animationCaches;
};

class SkeletonCacheMgr {
public:
    static SkeletonCacheMgr* getInstance();
    static void destroyInstance();

    // The shared cache of `uuid` (borrowed; retain to keep), made on first
    // use; null when no skeleton data is registered under `uuid`.
    SkeletonCache* buildSkeletonCache(const std::string& uuid);
    void removeSkeletonCache(const std::string& uuid);

private:
    SkeletonCacheMgr() = default;
    ~SkeletonCacheMgr();

    std::map<std::string, SkeletonCache*> _caches;
};

}  // namespace spine
