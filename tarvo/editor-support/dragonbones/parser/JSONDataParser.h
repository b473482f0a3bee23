// Skeleton JSON and texture-atlas JSON into DragonBonesData and
// TextureAtlasData, with the six animation arrays built for JSON input.
//
// Every count, index and range of the input is checked (vertex, uv and
// triangle lists, weights, z-order lists, 16-bit array entries, key-frame
// positions, slots without a parent bone, bone parent cycles): a bad file
// gives null, after everything borrowed for it went back to the pools.
// Negative or huge durations fall back to their default; frame counts and
// positions above 32767 are refused.
//
// Needs: RapidJSON. Threads: main thread only; one parser object must not be
// used by two calls at once (it keeps working state).
#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

#include <rapidjson/document.h>

#include "editor-support/dragonbones/model/DragonBonesData.h"
#include "editor-support/dragonbones/model/TextureAtlasData.h"

namespace dragonBones {

class DataParser {
public:
    static const char* const DATA_VERSION_4_0;
    static const char* const DATA_VERSION_4_5;
    static const char* const DATA_VERSION_5_0;
    static const char* const DATA_VERSION_5_5;
    static const std::vector<std::string>& acceptedVersions();

    // Largest frame count or key-frame position a file may hold.
    static constexpr unsigned kMaxFrames = 32767;

    virtual ~DataParser() = default;
    // Returns a new DragonBonesData owned by the caller, or null.
    virtual DragonBonesData* parseDragonBonesData(const char* rawData, float scale = 1.0f) = 0;
    // Fills `textureAtlasData` from atlas JSON; null text reads the next
    // embedded atlas of the last skeleton. False for invalid JSON or when no
    // embedded atlas is left.
    virtual bool parseTextureAtlasData(const char* rawData, TextureAtlasData& textureAtlasData,
                                       float scale = 1.0f) = 0;
};

class JSONDataParser : public DataParser {
public:
    using Value = rapidjson::Value;

    JSONDataParser() = default;
    ~JSONDataParser() override = default;
    JSONDataParser(const JSONDataParser&) = delete;
    JSONDataParser& operator=(const JSONDataParser&) = delete;

    DragonBonesData* parseDragonBonesData(const char* rawData, float scale = 1.0f) override;
    bool parseTextureAtlasData(const char* rawData, TextureAtlasData& textureAtlasData,
                               float scale = 1.0f) override;

    // Value readers (public for the binary parser and the tests).
    static bool readBoolean(const Value& raw, const char* key, bool defaultValue);
    static int readInteger(const Value& raw, const char* key, int defaultValue);
    static unsigned readUnsigned(const Value& raw, const char* key, unsigned defaultValue);
    static float readFloat(const Value& raw, const char* key, float defaultValue);
    static std::string readString(const Value& raw, const char* key, const std::string& defaultValue);

    // One easing curve sampled at (i + 1) / (count + 1), i = 0 .. count - 1.
    // False when the curve is not 4 + 6k numbers.
    bool sampleCurve(const std::vector<float>& curve, std::vector<float>& samples);

protected:
    using FrameReader = unsigned (JSONDataParser::*)(const Value& rawData, unsigned frameStart,
                                                     unsigned frameCount);

    virtual ArmatureData* readArmature(const Value& rawData, float scale);
    virtual BoneData* readBone(const Value& rawData);
    virtual ConstraintData* readIKConstraint(const Value& rawData);
    virtual SlotData* readSlot(const Value& rawData, int zOrder);
    virtual SkinData* readSkin(const Value& rawData);
    virtual DisplayData* readDisplay(const Value& rawData);
    virtual void readPivot(const Value& rawData, ImageDisplayData& display);
    virtual void readMesh(const Value& rawData, MeshDisplayData& mesh);
    virtual BoundingBoxData* readBoundingBox(const Value& rawData);
    virtual PolygonBoundingBoxData* readPolygonBoundingBox(const Value& rawData);
    virtual AnimationData* readAnimation(const Value& rawData);
    virtual TimelineData* readTimeline(const Value& rawData, const char* framesKey, TimelineType type,
                                       bool addIntOffset, bool addFloatOffset, unsigned frameValueCount,
                                       FrameReader frameParser);
    virtual void readBoneTimeline(const Value& rawData);
    virtual void readSlotTimeline(const Value& rawData);
    virtual unsigned readFrame(const Value& rawData, unsigned frameStart, unsigned frameCount);
    virtual unsigned readTweenFrame(const Value& rawData, unsigned frameStart, unsigned frameCount);
    virtual unsigned writeActionFrame(const std::pair<unsigned, std::vector<unsigned>>& frame,
                                      unsigned frameStart, unsigned frameCount);
    virtual unsigned readZOrderFrame(const Value& rawData, unsigned frameStart, unsigned frameCount);
    virtual unsigned readBoneAllFrame(const Value& rawData, unsigned frameStart, unsigned frameCount);
    virtual unsigned readBoneTranslateFrame(const Value& rawData, unsigned frameStart, unsigned frameCount);
    virtual unsigned readBoneRotateFrame(const Value& rawData, unsigned frameStart, unsigned frameCount);
    virtual unsigned readBoneScaleFrame(const Value& rawData, unsigned frameStart, unsigned frameCount);
    virtual unsigned readSlotDisplayFrame(const Value& rawData, unsigned frameStart, unsigned frameCount);
    virtual unsigned readSlotColorFrame(const Value& rawData, unsigned frameStart, unsigned frameCount);
    virtual unsigned readSlotDeformFrame(const Value& rawData, unsigned frameStart, unsigned frameCount);
    virtual unsigned readIKConstraintFrame(const Value& rawData, unsigned frameStart, unsigned frameCount);
    virtual const std::vector<ActionData*>& readActions(const Value& rawData, int type, const BoneData* bone,
                                                        const SlotData* slot);
    virtual void readTransform(const Value& rawData, Transform& transform, float scale);
    virtual void readColorTransform(const Value& rawData, ColorTransform& color);
    virtual void prepareArrays(const Value& rawData);
    virtual DragonBonesData* readDragonBonesData(const Value& rawData, float scale);
    virtual void readTextureAtlas(const Value& rawData, TextureAtlasData& textureAtlasData, float scale);

    void readActionsInFrame(const Value& rawData, unsigned frameStart, const BoneData* bone, const SlotData* slot);
    void mergeActionFrame(const Value& rawData, unsigned frameStart, int type, const BoneData* bone,
                          const SlotData* slot);
    unsigned writeActionFrame(const std::pair<unsigned, std::vector<unsigned>>& frame);
    void bezierPoint(float t, float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4);

    // Marks the parse as failed; every step stops early and the result is null.
    void fail() { _failed = true; }
    bool failed() const { return _failed; }
    // Appends to an int16 array; a value outside the range fails the parse.
    bool pushSigned(std::vector<int16_t>& array, long long value);
    bool pushUnsigned(std::vector<int16_t>& array, long long value);
    bool pushHeader(long long value);

    unsigned embeddedAtlasIndex = 0;
    std::vector<BoneData*> armatureBones;
    DragonBonesData* currentData = nullptr;
    ArmatureData* currentArmature = nullptr;
    BoneData* currentBone = nullptr;
    SlotData* currentSlot = nullptr;
    SkinData* currentSkin = nullptr;
    MeshDisplayData* currentMesh = nullptr;
    AnimationData* currentAnimation = nullptr;
    TimelineData* currentTimeline = nullptr;
    // The "TextureAtlas" array of the last skeleton, copied.
    rapidjson::Document embeddedAtlases;
    int defaultColorIndex = -1;
    int prevClockwise = 0;
    float prevRotation = 0.0f;
    Matrix scratchMatrix;
    Matrix scratchBoneMatrix;
    Transform scratchTransform;
    ColorTransform scratchColor;
    Point scratchPoint;
    std::vector<float> curveSamples;
    std::vector<int16_t> staticInts;
    std::vector<float> staticFloats;
    std::vector<int16_t> keyInts;
    std::vector<float> keyFloats;
    std::vector<int16_t> keyRecords;
    std::vector<uint16_t> timelineHeaders;
    std::vector<const Value*> sharedMeshRaws;
    std::vector<MeshDisplayData*> sharedMeshes;
    std::vector<std::pair<unsigned, std::vector<unsigned>>> actionFrames;
    // Slot and bone poses of each weighted mesh, by its vertices offset.
    std::map<unsigned, const Value*> meshSlotPoses;
    std::map<unsigned, const Value*> meshBonePoses;
    std::map<std::string, std::vector<BoneData*>> orphanBones;
    std::map<std::string, std::vector<ActionData*>> slotActions;
    std::vector<ActionData*> actionScratch;
    bool _failed = false;
};

}  // namespace dragonBones
