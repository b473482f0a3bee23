// The parsed skeleton data: one DragonBonesData per file with its armatures,
// bones, slots, IK constraints, skins, displays, animations, timelines,
// actions and user values. Immutable after loading except the frame caches.
//
// Ownership: a DragonBonesData owns its armatures, its binary block and its
// user data; an ArmatureData owns its bones, slots, constraints, skins,
// animations, actions, canvas and user data; a SkinData owns its displays;
// an AnimationData owns its timelines. Every other pointer is a reference.
// The add operations keep the first object of a name and return a rejected
// one to its pool (the caller must not use it afterwards: they answer false).
//
// Threads: main thread only.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "editor-support/dragonbones/core/BaseObject.h"
#include "editor-support/dragonbones/geom/Geometry.h"
#include "editor-support/dragonbones/model/BoundingBoxData.h"

namespace dragonBones {

class TextureData;
class ArmatureData;
class SkinData;
class DragonBonesData;

enum class DisplayType { Image = 0, Armature = 1, Mesh = 2, BoundingBox = 3 };
enum class ArmatureType { Armature = 0, MovieClip = 1, Stage = 2 };
enum class ActionType { Play = 0, Frame = 10, Sound = 11 };
enum class TimelineType {
    Action = 0,
    ZOrder = 1,
    BoneAll = 10,
    BoneTranslate = 11,
    BoneRotate = 12,
    BoneScale = 13,
    SlotDisplay = 20,
    SlotColor = 21,
    SlotDeform = 22,
    IKConstraint = 30,
};
enum class TweenType { None = 0, Line = 1, Curve = 2, QuadIn = 3, QuadOut = 4, QuadInOut = 5 };
enum class BlendMode {
    Normal = 0, Add, Alpha, Darken, Difference, Erase, HardLight, Invert, Layer, Lighten, Multiply, Overlay, Screen,
    Subtract
};

// The stored object under `name`, or null.
template <class T>
T* findInMap(const std::map<std::string, T*>& map, const std::string& name) {
    auto it = map.find(name);
    return it == map.end() ? nullptr : it->second;
}
// The stored list under `name`, or null.
template <class T>
std::vector<T>* findInMap(std::map<std::string, std::vector<T>>& map, const std::string& name) {
    auto it = map.find(name);
    return it == map.end() ? nullptr : &it->second;
}
template <class T>
int indexOf(const std::vector<T>& list, const T& value) {
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (list[i] == value) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

class UserData : public BaseObject {
    BIND_CLASS_TYPE_A(UserData);

public:
    std::vector<int> ints;
    std::vector<float> floats;
    std::vector<std::string> strings;
    // The object that owns this record (a setter refuses one owned elsewhere).
    const void* owner = nullptr;

    void addInt(int value) { ints.push_back(value); }
    void addFloat(float value) { floats.push_back(value); }
    void addString(std::string value) { strings.push_back(std::move(value)); }
    int getInt(unsigned index) const { return index < ints.size() ? ints[index] : 0; }
    float getFloat(unsigned index) const { return index < floats.size() ? floats[index] : 0.0f; }
    std::string getString(unsigned index) const { return index < strings.size() ? strings[index] : std::string(); }
    const std::vector<int>& getInts() const { return ints; }
    const std::vector<float>& getFloats() const { return floats; }
    const std::vector<std::string>& getStrings() const { return strings; }

protected:
    void onClear() override;
};

// Attaches an owned user record: releases the replaced one, refuses one that
// another object owns. Answers whether `slot` now holds `value`.
bool setOwnedUserData(UserData*& slot, UserData* value, const void* owner);

class ActionData : public BaseObject {
    BIND_CLASS_TYPE_A(ActionData);

public:
    int type;
    std::string name;
    const class BoneData* bone;
    const class SlotData* slot;
    UserData* data = nullptr;

protected:
    void onClear() override;
};

class CanvasData : public BaseObject {
    BIND_CLASS_TYPE_A(CanvasData);

public:
    bool hasBackground;
    int color;
    Rectangle aabb;

protected:
    void onClear() override;
};

class BoneData : public BaseObject {
    BIND_CLASS_TYPE_A(BoneData);

public:
    bool inheritTranslation;
    bool inheritRotation;
    bool inheritScale;
    bool inheritReflection;
    float length;
    std::string name;
    Transform transform;
    UserData* userData = nullptr;
    BoneData* parent = nullptr;

    // Sets the parent unless that would make the bone its own ancestor.
    bool setParent(BoneData* value);
    BoneData* getParent() const { return parent; }
    Transform* getTransform() { return &transform; }
    UserData* getUserData() const { return userData; }
    bool setUserData(UserData* value) { return setOwnedUserData(userData, value, this); }

protected:
    void onClear() override;
};

class SlotData : public BaseObject {
    BIND_CLASS_TYPE_A(SlotData);

public:
    static ColorTransform* getDefaultColor();
    static ColorTransform* createColor() { return new ColorTransform(); }

    int blendMode;
    int displayIndex;
    int zOrder;
    std::string name;
    ColorTransform* color = nullptr;
    UserData* userData = nullptr;
    BoneData* parent = nullptr;

    BoneData* getParent() const { return parent; }
    void setParent(BoneData* value) { parent = value; }
    UserData* getUserData() const { return userData; }
    bool setUserData(UserData* value) { return setOwnedUserData(userData, value, this); }

protected:
    void onClear() override;
};

class ConstraintData : public BaseObject {
public:
    std::string name;
    const BoneData* target = nullptr;
    const BoneData* root = nullptr;
    const BoneData* bone = nullptr;

protected:
    void onClear() override {
        name.clear();
        target = nullptr;
        root = nullptr;
        bone = nullptr;
    }
};

class IKConstraintData : public ConstraintData {
    BIND_CLASS_TYPE_A(IKConstraintData);

public:
    bool scaleEnabled;
    bool bendPositive;
    float weight;

protected:
    void onClear() override;
};

class WeightData : public BaseObject {
    BIND_CLASS_TYPE_A(WeightData);

public:
    unsigned count;
    unsigned offset;
    std::vector<BoneData*> bones;

    void addBone(BoneData* value) { bones.push_back(value); }

protected:
    void onClear() override;
};

class VerticesData {
public:
    bool isShared = false;
    bool inheritDeform = false;
    unsigned offset = 0;
    DragonBonesData* data = nullptr;
    WeightData* weight = nullptr;

    void clear();
    void shareFrom(const VerticesData& value);
};

class DisplayData : public BaseObject {
public:
    int type = 0;
    std::string name;
    std::string path;
    Transform transform;
    SkinData* parent = nullptr;

    DisplayType getType() const { return static_cast<DisplayType>(type); }

protected:
    void onClear() override {
        name.clear();
        path.clear();
        transform.identity();
        parent = nullptr;
    }
};

class ImageDisplayData : public DisplayData {
    BIND_CLASS_TYPE_A(ImageDisplayData);

public:
    Point pivot;
    TextureData* texture = nullptr;

protected:
    void onClear() override;
};

class ArmatureDisplayData : public DisplayData {
    BIND_CLASS_TYPE_A(ArmatureDisplayData);

public:
    bool inheritAnimation;
    std::vector<ActionData*> actions;
    ArmatureData* armature = nullptr;

    void addAction(ActionData* value) { actions.push_back(value); }

protected:
    void onClear() override;
};

class MeshDisplayData : public DisplayData {
    BIND_CLASS_TYPE_A(MeshDisplayData);

public:
    VerticesData vertices;
    TextureData* texture = nullptr;

protected:
    void onClear() override;
};

class BoundingBoxDisplayData : public DisplayData {
    BIND_CLASS_TYPE_A(BoundingBoxDisplayData);

public:
    BoundingBoxData* boundingBox = nullptr;

protected:
    void onClear() override;
};

class SkinData : public BaseObject {
    BIND_CLASS_TYPE_A(SkinData);

public:
    std::string name;
    std::map<std::string, std::vector<DisplayData*>> displays;
    ArmatureData* parent = nullptr;

    void addDisplay(const std::string& slotName, DisplayData* value);
    DisplayData* getDisplay(const std::string& slotName, const std::string& displayName);
    std::vector<DisplayData*>* getDisplays(const std::string& slotName) { return findInMap(displays, slotName); }
    // The first mesh display of that name under any slot (shared meshes name
    // only the mesh and its skin).
    MeshDisplayData* findMesh(const std::string& displayName);

protected:
    void onClear() override;
};

class TimelineData : public BaseObject {
    BIND_CLASS_TYPE_A(TimelineData);

public:
    int type;
    int headerOffset;
    int frameIndexBase;
    const void* owner = nullptr;

protected:
    void onClear() override;
};

class AnimationData : public BaseObject {
    BIND_CLASS_TYPE_A(AnimationData);

public:
    unsigned keyIntBase;
    unsigned keyFloatBase;
    unsigned keyRecordBase;
    unsigned frameCount;
    unsigned playTimes;
    float duration;
    float scale;
    float fadeInTime;
    float cacheFrameRate;
    std::string name;
    std::vector<bool> frameCacheFlags;
    std::map<std::string, std::vector<TimelineData*>> boneTimelines;
    std::map<std::string, std::vector<TimelineData*>> slotTimelines;
    std::map<std::string, std::vector<TimelineData*>> constraintTimelines;
    std::map<std::string, std::vector<int>> boneCachedFrameIndices;
    std::map<std::string, std::vector<int>> slotCachedFrameIndices;
    TimelineData* actionTimeline = nullptr;
    TimelineData* zOrderTimeline = nullptr;
    ArmatureData* parent = nullptr;

    void cacheFrames(unsigned frameRate);
    void addBoneTimeline(const BoneData* bone, TimelineData* value);
    void addSlotTimeline(const SlotData* slot, TimelineData* value);
    void addConstraintTimeline(const ConstraintData* constraint, TimelineData* value);
    std::vector<TimelineData*>* getBoneTimelines(const std::string& name) { return findInMap(boneTimelines, name); }
    std::vector<TimelineData*>* getSlotTimelines(const std::string& name) { return findInMap(slotTimelines, name); }
    std::vector<TimelineData*>* getConstraintTimelines(const std::string& name) {
        return findInMap(constraintTimelines, name);
    }
    std::vector<int>* getBoneCachedFrameIndices(const std::string& name) {
        return findInMap(boneCachedFrameIndices, name);
    }
    std::vector<int>* getSlotCachedFrameIndices(const std::string& name) {
        return findInMap(slotCachedFrameIndices, name);
    }
    TimelineData* getActionTimeline() const { return actionTimeline; }
    bool setActionTimeline(TimelineData* value) { return setOwnedTimeline(actionTimeline, value); }
    TimelineData* getZOrderTimeline() const { return zOrderTimeline; }
    bool setZOrderTimeline(TimelineData* value) { return setOwnedTimeline(zOrderTimeline, value); }
    ArmatureData* getParent() const { return parent; }
    void setParent(ArmatureData* value) { parent = value; }

protected:
    void onClear() override;

private:
    bool setOwnedTimeline(TimelineData*& slot, TimelineData* value);
};

class ArmatureData : public BaseObject {
    BIND_CLASS_TYPE_A(ArmatureData);

public:
    int type;
    unsigned frameRate;
    unsigned cacheFrameRate;
    float scale;
    std::string name;
    Rectangle aabb;
    std::vector<std::string> animationNames;
    std::vector<BoneData*> sortedBones;
    std::vector<SlotData*> sortedSlots;
    std::vector<ActionData*> defaultActions;
    std::vector<ActionData*> actions;
    std::map<std::string, BoneData*> bones;
    std::map<std::string, SlotData*> slots;
    std::map<std::string, ConstraintData*> constraints;
    std::map<std::string, SkinData*> skins;
    std::map<std::string, AnimationData*> animations;
    SkinData* defaultSkin = nullptr;
    AnimationData* defaultAnimation = nullptr;
    CanvasData* canvas = nullptr;
    UserData* userData = nullptr;
    DragonBonesData* parent = nullptr;

    // Orders the bones parents first (and IK roots after their targets).
    // Always terminates: bones that cannot be placed (cycles) keep their
    // order of addition at the end.
    void sortBones();
    void cacheFrames(unsigned frameRate);
    int storeCacheFrame(const Matrix& globalTransformMatrix, const Transform& transform);
    void loadCacheFrame(Matrix& globalTransformMatrix, Transform& transform, unsigned arrayOffset) const;

    bool addBone(BoneData* value);
    bool addSlot(SlotData* value);
    bool addConstraint(ConstraintData* value);
    bool addSkin(SkinData* value);
    bool addAnimation(AnimationData* value);
    void addAction(ActionData* value, bool isDefault);

    BoneData* getBone(const std::string& boneName) const { return findInMap(bones, boneName); }
    SlotData* getSlot(const std::string& slotName) const { return findInMap(slots, slotName); }
    ConstraintData* getConstraint(const std::string& constraintName) const {
        return findInMap(constraints, constraintName);
    }
    SkinData* getSkin(const std::string& skinName) const { return findInMap(skins, skinName); }
    MeshDisplayData* getMesh(const std::string& skinName, const std::string& slotName,
                             const std::string& meshName) const;
    AnimationData* getAnimation(const std::string& animationName) const {
        return findInMap(animations, animationName);
    }

    Rectangle* getAABB() { return &aabb; }
    const std::vector<std::string>& getAnimationNames() const { return animationNames; }
    SkinData* getDefaultSkin() const { return defaultSkin; }
    void setDefaultSkin(SkinData* value) { defaultSkin = value; }
    AnimationData* getDefaultAnimation() const { return defaultAnimation; }
    void setDefaultAnimation(AnimationData* value) { defaultAnimation = value; }
    int getType() const { return type; }
    void setType(int value) { type = value; }
    DragonBonesData* getParent() const { return parent; }
    void setParent(DragonBonesData* value) { parent = value; }
    UserData* getUserData() const { return userData; }
    bool setUserData(UserData* value) { return setOwnedUserData(userData, value, this); }

protected:
    void onClear() override;
};

// Who keeps a data file. A file goes back to its pool only once it has been
// disposed (removeDragonBonesData or clear asked to dispose, dispose()) and
// nothing counts on it any more. What counts, one each:
// - a registration: a name in a factory's registry (the same file under two
//   names, or in two factories, counts twice);
// - an armature built from the file, until the armature is cleared;
// - a hold (DataFileHolds) of a runtime object that points into the file
//   from an armature of any file: a slot holds the files of the display
//   definitions it can reach (its display list, the raw list of its skin,
//   the display it shows and the definitions its origin, mesh and bounding
//   box were taken from), an animation those of the animations it was given.
// A disposal asked for while any of these stands is remembered and done
// when the last one lets go; a script's returnToPool of a file in use is
// refused. No runtime object keeps a pointer into a file without one of
// these. A file whose last use ends while a call is under way (a
// DataCallScope is open) also counts as in use until that call returns:
// what a call was handed or has read stays alive however many uses end
// inside it.
class DragonBonesData : public BaseObject {
    BIND_CLASS_TYPE_A(DragonBonesData);

public:
    bool searchable;
    unsigned frameRate;
    std::string version;
    std::string name;
    std::vector<unsigned> frameIndices;
    std::vector<float> cacheFrameRecords;
    std::vector<std::string> armatureNames;
    std::map<std::string, ArmatureData*> armatures;
    // The block holding the six animation arrays (owned, freed with
    // std::free); its size in bytes and the element counts of the arrays.
    char* binaryBlock = nullptr;
    std::size_t binaryBlockSize;
    const int16_t* staticInts;
    const float* staticFloats = nullptr;
    const int16_t* keyInts;
    const float* keyFloats = nullptr;
    const int16_t* keyRecords;
    const uint16_t* timelineHeaders;
    std::size_t staticIntsLength;
    std::size_t staticFloatsLength;
    std::size_t keyIntsLength;
    std::size_t keyFloatsLength;
    std::size_t keyRecordsLength;
    std::size_t timelineHeadersLength;
    UserData* userData = nullptr;

    // Armatures built from this data and not yet cleared (kept by them).
    unsigned liveArmatures = 0;
    // Holds of runtime objects that show or play definitions of this data
    // (a slot's displays, a skin put on a slot, an armature's animations),
    // whichever data their armature was built from: each keeps the data as
    // an armature built from it does.
    unsigned liveHolds = 0;
    // Names this data is registered under, in every factory.
    unsigned registrations = 0;
    bool disposePending = false;
    // Set while the disposal waits for the calls under way to return.
    bool disposalDeferred = false;

    // Whether a registration, an armature, a hold or a call under way still
    // uses the data.
    bool inUse() const {
        return liveArmatures != 0 || liveHolds != 0 || registrations != 0 || disposalDeferred;
    }
    // Returns the data to its pool now, or, while it is in use, when the
    // last registration, armature or hold lets go of it.
    void dispose();
    void hold() { ++liveHolds; }
    void releaseHold();
    // Called by an armature built from the data when it is cleared.
    void releaseArmature();
    // Called by a factory registry for each name it adds and removes.
    void addRegistration() { ++registrations; }
    void releaseRegistration();

    bool addArmature(ArmatureData* value);
    ArmatureData* getArmature(const std::string& armatureName) const { return findInMap(armatures, armatureName); }
    const std::vector<std::string>& getArmatureNames() const { return armatureNames; }
    std::vector<unsigned>* getFrameIndices() { return &frameIndices; }
    UserData* getUserData() const { return userData; }
    bool setUserData(UserData* value) { return setOwnedUserData(userData, value, this); }

protected:
    void onClear() override;

private:
    friend class DataCallScope;
    // Returns the disposed data to its pool once nothing uses it (at the
    // end of the calls under way when one is).
    void disposeIfDue();
};

// One runtime call under way (a factory operation, a script call into the
// runtime), for as long as it lives. While any is open, a disposed data file
// whose last registration, armature or hold goes stays out of its pool; when
// the outermost one closes, each such file goes back unless something took
// it up again meanwhile. Calls nest; main thread only.
class [[nodiscard]] DataCallScope {
public:
    DataCallScope();
    ~DataCallScope();
    DataCallScope(const DataCallScope&) = delete;
    DataCallScope& operator=(const DataCallScope&) = delete;

    static bool isOpen();

private:
    friend class DragonBonesData;
    static void defer(DragonBonesData* data);
};

// The data file a definition belongs to (null for one outside any file).
DragonBonesData* dataFileOf(const DisplayData* display);
DragonBonesData* dataFileOf(const AnimationData* animation);

// The data files one runtime object holds (see DragonBonesData::hold).
class DataFileHolds {
public:
    DataFileHolds() = default;
    DataFileHolds(const DataFileHolds&) = delete;
    DataFileHolds& operator=(const DataFileHolds&) = delete;

    // Holds exactly the distinct non-null files of `files`: the new holds
    // are taken before the old ones are let go of.
    void assign(const std::vector<DragonBonesData*>& files);
    void releaseAll() { assign({}); }
    const std::vector<DragonBonesData*>& files() const { return _files; }

private:
    std::vector<DragonBonesData*> _files;
};

}  // namespace dragonBones
