// spine::SkeletonRenderer: the engine node that owns (or borrows) a Skeleton
// and, once per frame inside the middleware manager's render pass, writes
// the skeleton's visible region and mesh attachments as textured triangles
// into the shared middleware mesh buffers (20-byte one-colour vertices, or
// 24-byte two-colour vertices with tint). Consecutive slots with the same
// texture and blend mode form one segment: one input assembler range and
// one effect variant of the bound node's custom assembler. Optional debug
// data (region outlines, mesh triangles, bones) goes to a float32 array
// shared with script.
//
// A renderer started on a skeleton another renderer made (initWithSkeleton
// without ownership) keeps that maker alive until it is destroyed itself,
// and with it the skeleton, its data and atlas: a borrowed skeleton never
// outlives its owner.
//
// Safety: slots whose attachment carries no engine render data, or whose
// texture is missing, are skipped; a renderer built over missing skeleton
// data (null data, unknown uuid) fails its initialisation and draws nothing;
// debug data that does not fit a frame is dropped for that frame only.
//
// Needs: the Spine runtime and its engine glue, the middleware manager and
// mesh buffers, renderer NodeProxy / CustomAssembler / EffectVariant, the
// script engine for the debug array. Threads: main thread only.
#pragma once

#include "base/Ref.h"
#include "editor-support/middleware/MiddlewareManager.h"
#include "editor-support/middleware/SegmentWriter.h"
#include "editor-support/spine/Atlas.h"
#include "editor-support/spine/Attachment.h"
#include "editor-support/spine/Skeleton.h"
#include "editor-support/spine/SkeletonClipping.h"
#include "editor-support/spine/SkeletonData.h"
#include "editor-support/spine/engine/SlotMeshWalk.h"
#include "editor-support/spine/engine/Tarvo2dExtension.h"
#include "editor-support/spine/engine/VertexEffectDelegate.h"

#include <cstdint>
#include <string>

namespace tarvo2d {
namespace middleware {
class IOTypedArray;
}
namespace renderer {
class NodeProxy;
class EffectVariant;
class CustomAssembler;
}  // namespace renderer
}  // namespace tarvo2d

namespace se {
class Object;
}

namespace spine {

class AttachUtilBase;

// Size in bytes of the debug array shared with script (102400 floats).
constexpr uint32_t MAX_DEBUG_BUFFER_SIZE = 409600;

// Debug record types.
enum DebugType { DebugType_None = 0, DebugType_Slots = 1, DebugType_Mesh = 2, DebugType_Bones = 3 };

struct SkeletonRect {
    float x = 0, y = 0, width = 0, height = 0;
};

class SkeletonRenderer : public tarvo2d::middleware::IMiddleware, public tarvo2d::Ref {
public:
    static SkeletonRenderer* create();
    static SkeletonRenderer* createWithSkeleton(Skeleton* skeleton, bool ownsSkeleton = false,
                                                bool ownsSkeletonData = false);
    static SkeletonRenderer* createWithData(SkeletonData* skeletonData, bool ownsSkeletonData = false);
    static SkeletonRenderer* createWithFile(const std::string& skeletonDataFile, Atlas* atlas, float scale = 1);
    static SkeletonRenderer* createWithFile(const std::string& skeletonDataFile, const std::string& atlasFile,
                                            float scale = 1);

    SkeletonRenderer();
    SkeletonRenderer(Skeleton* skeleton, bool ownsSkeleton = false, bool ownsSkeletonData = false,
                     bool ownsAtlas = false);
    SkeletonRenderer(SkeletonData* skeletonData, bool ownsSkeletonData = false);
    SkeletonRenderer(const std::string& skeletonDataFile, Atlas* atlas, float scale = 1);
    SkeletonRenderer(const std::string& skeletonDataFile, const std::string& atlasFile, float scale = 1);
    ~SkeletonRenderer() override;

    // Middleware interface.
    void update(float deltaTime) override;
    void render(float deltaTime) override;
    uint32_t getRenderOrder() const override;

    virtual SkeletonRect getBoundingBox() const;
    virtual void beginSchedule();
    virtual void stopSchedule();
    void onEnable() { beginSchedule(); }
    void onDisable() { stopSchedule(); }

    // Initialisation; each answers whether a skeleton was built.
    bool initWithSkeleton(Skeleton* skeleton, bool ownsSkeleton = false, bool ownsSkeletonData = false,
                          bool ownsAtlas = false);
    bool initWithSkeletonData(SkeletonData* skeletonData, bool ownsSkeletonData = false);
    bool initWithJsonFile(const std::string& skeletonDataFile, Atlas* atlas, float scale = 1);
    bool initWithJsonFile(const std::string& skeletonDataFile, const std::string& atlasFile, float scale = 1);
    bool initWithBinaryFile(const std::string& skeletonDataFile, Atlas* atlas, float scale = 1);
    bool initWithBinaryFile(const std::string& skeletonDataFile, const std::string& atlasFile, float scale = 1);
    bool initWithUUID(const std::string& uuid);
    virtual void initialize();

    Skeleton* getSkeleton() const { return _skeleton; }
    void setTimeScale(float scale) { _timeScale = scale; }
    float getTimeScale() const { return _timeScale; }
    void paused(bool value) { _paused = value; }
    bool isPaused() const { return _paused; }

    void updateWorldTransform();
    void setToSetupPose();
    void setBonesToSetupPose();
    void setSlotsToSetupPose();
    Bone* findBone(const std::string& boneName) const;
    Slot* findSlot(const std::string& slotName) const;
    // An empty name removes the skin; then the slots go to their setup pose.
    void setSkin(const std::string& skinName);
    void setSkin(const char* skinName);
    Attachment* getAttachment(const std::string& slotName, const std::string& attachmentName) const;
    // An empty attachment name clears the slot. True also without a skeleton.
    bool setAttachment(const std::string& slotName, const std::string& attachmentName);
    bool setAttachment(const std::string& slotName, const char* attachmentName);

    void setUseTint(bool enabled) { _useTint = enabled; }
    bool isUseTint() const { return _useTint; }
    void setBatchEnabled(bool enabled) { _batch = enabled; }
    bool isBatchEnabled() const { return _batch; }
    void setDebugBonesEnabled(bool enabled) { _debugBones = enabled; }
    bool getDebugBonesEnabled() const { return _debugBones; }
    void setDebugSlotsEnabled(bool enabled) { _debugSlots = enabled; }
    bool getDebugSlotsEnabled() const { return _debugSlots; }
    void setDebugMeshEnabled(bool enabled) { _debugMesh = enabled; }
    bool getDebugMeshEnabled() const { return _debugMesh; }
    void setOpacityModifyRGB(bool value) { _premultipliedAlpha = value; }
    bool isOpacityModifyRGB() const { return _premultipliedAlpha; }
    // Slot data indexes; -1 for no bound.
    void setSlotsRange(int startSlotIndex, int endSlotIndex);
    // Node colour = each byte / 255.
    void setColor(uint8_t r, uint8_t g, uint8_t b, uint8_t a);
    // The debug array (script typed array), or null when none was made.
    se::Object* getDebugData() const;
    // The debug data as native floats (tests, tools); null when none was made.
    const tarvo2d::middleware::IOTypedArray* getDebugBuffer() const { return _debugBuffer; }

    void setVertexEffectDelegate(VertexEffectDelegate* effectDelegate);
    void bindNodeProxy(tarvo2d::renderer::NodeProxy* node);
    void setEffect(tarvo2d::renderer::EffectVariant* effect);
    void setAttachUtil(AttachUtilBase* attachUtil);
    tarvo2d::renderer::NodeProxy* getNodeProxy() const { return _nodeProxy; }
    const std::string& getUUID() const { return _uuid; }

    // Blend factors (source, destination) of a blend mode.
    static void blendFactors(int blendMode, bool premultipliedAlpha, int& source, int& destination);
    // The look of a segment for the segment writer: the bound effect's hash,
    // the batch, tint and premultiplied flags, the blend mode and its factors
    // and the texture, each whole (its copy's key is worked out from all of
    // them by `tarvo2d::middleware::lookKey`).
    static tarvo2d::middleware::SegmentLook segmentLook(const tarvo2d::renderer::EffectVariant* effect, bool batch,
                                                        bool tint, int blendMode,
                                                        tarvo2d::renderer::Texture2D* texture,
                                                        bool premultipliedAlpha);
    // Writes `count` indices from `source` plus `offset` to `target` (which may be `source`), each
    // wrapping at 16 bits on its own as a one-at-a-time add would.
    static void shiftIndices(uint16_t* target, const uint16_t* source, uint32_t count, uint16_t offset) {
        tarvo2d::middleware::SegmentWriter::shiftIndices(target, source, count, offset);
    }

protected:
    bool buildSkeleton(SkeletonData* skeletonData, bool ownsSkeletonData = false);
    void setSkeleton(Skeleton* skeleton) { _skeleton = skeleton; }
    bool initFromFile(const std::string& skeletonDataFile, Atlas* atlas, bool ownsAtlas, float scale, bool binary);
    // The same with an atlas read from `atlasFile` and owned by this renderer.
    bool initFromAtlasFile(const std::string& skeletonDataFile, const std::string& atlasFile, float scale,
                           bool binary);

    bool _ownsSkeletonData = false;
    bool _ownsSkeleton = false;
    bool _ownsAtlas = false;
    Atlas* _atlas = nullptr;
    AttachmentLoader* _attachmentLoader = nullptr;
    Skeleton* _skeleton = nullptr;
    SkeletonData* _retainedData = nullptr;  // data borrowed from the registry under _uuid
    VertexEffectDelegate* _effectDelegate = nullptr;
    float _timeScale = 1;
    bool _paused = false;
    bool _batch = false;
    bool _debugSlots = false;
    bool _debugBones = false;
    bool _debugMesh = false;
    float _nodeColorR = 1, _nodeColorG = 1, _nodeColorB = 1, _nodeColorA = 1;
    bool _premultipliedAlpha = false;
    SkeletonClipping* _clipper = nullptr;
    bool _useTint = false;
    std::string _uuid;
    int _startSlotIndex = -1;
    int _endSlotIndex = -1;
    tarvo2d::middleware::IOTypedArray* _debugBuffer = nullptr;
    tarvo2d::renderer::NodeProxy* _nodeProxy = nullptr;
    tarvo2d::renderer::EffectVariant* _effect = nullptr;
    AttachUtilBase* _attachUtil = nullptr;

private:
    class DrawSink;
    // The renderer that made the borrowed skeleton, retained while borrowed.
    SkeletonRenderer* _skeletonMaker = nullptr;
    // Writes one float of debug data; drops it when the array is full.
    void debugWrite(float value);
    bool _debugOverflow = false;
    tarvo2d::middleware::SegmentWriter _writer;
    tarvo2d::middleware::AssemblerSegments _segments;
    // What the last frame found the skeleton's slots to draw (its rule of
    // what is kept, marked and compared: SlotMeshWalk.h).
    SlotDrawList _drawList;
};

}  // namespace spine
