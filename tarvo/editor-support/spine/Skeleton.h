// Skeleton pose: one posable instance of SkeletonData with bones, slots,
// draw order, constraint instances, the active skin, a position and a scale.
// updateWorldTransform walks the update cache (bones and constraints in order).
// Thread: main thread only.
#pragma once

#include <cstdint>
#include <cstring>

#include "editor-support/spine/SkeletonData.h"
#include "editor-support/spine/Updatable.h"

namespace spine {

class Skeleton;
class IkConstraint;
class TransformConstraint;
class PathConstraint;
class PathAttachment;

class Bone final : public Updatable {
    SPINE_RTTI_DECL
    friend class Skeleton;
    friend class IkConstraint;
    friend class TransformConstraint;
    friend class PathConstraint;

public:
    Bone(BoneData& data, Skeleton& skeleton, Bone* parent = nullptr);
    ~Bone() override;

    static bool isYDown() { return s_yDown; }
    static void setYDown(bool value) { s_yDown = value; }

    void update() override;
    void updateWorldTransform();
    void updateWorldTransform(float x, float y, float rotation, float scaleX, float scaleY, float shearX, float shearY);
    void recomputeAppliedFromWorld();
    void updateAppliedTransform() { recomputeAppliedFromWorld(); }
    void setToSetupPose();
    void localToWorld(float localX, float localY, float& outWorldX, float& outWorldY);
    void worldToLocal(float worldX, float worldY, float& outLocalX, float& outLocalY);
    float getWorldRotationX();
    float getWorldRotationY();
    float getWorldScaleX();
    float getWorldScaleY();
    float getWorldToLocalRotationX();
    float getWorldToLocalRotationY();
    void rotateWorld(float degrees);

    BoneData& getData() { return _data; }
    Skeleton& getSkeleton() { return _skeleton; }
    Bone* getParent() { return _parent; }
    Vector<Bone*>& getChildren() { return _children; }
    SP_PROPERTY(float, X, _x)
    SP_PROPERTY(float, Y, _y)
    SP_PROPERTY(float, Rotation, _rotation)
    SP_PROPERTY(float, ScaleX, _scaleX)
    SP_PROPERTY(float, ScaleY, _scaleY)
    SP_PROPERTY(float, ShearX, _shearX)
    SP_PROPERTY(float, ShearY, _shearY)
    SP_PROPERTY(float, AX, _ax)
    SP_PROPERTY(float, AY, _ay)
    SP_PROPERTY(float, AppliedRotation, _arotation)
    SP_PROPERTY(float, AScaleX, _ascaleX)
    SP_PROPERTY(float, AScaleY, _ascaleY)
    SP_PROPERTY(float, AShearX, _ashearX)
    SP_PROPERTY(float, AShearY, _ashearY)
    SP_PROPERTY(float, A, _a)
    SP_PROPERTY(float, B, _b)
    SP_PROPERTY(float, C, _c)
    SP_PROPERTY(float, D, _d)
    SP_PROPERTY(float, WorldX, _worldX)
    SP_PROPERTY(float, WorldY, _worldY)
    bool isAppliedValid() const { return _appliedValid; }
    void setAppliedValid(bool value) { _appliedValid = value; }
    bool isActive() override { return _active; }
    void setActive(bool value) override { _active = value; }

private:
    /// The world update from the given local transform; inline in the skeleton's update walk.
    inline void worldFromLocal(float x, float y, float rotation, float scaleX, float scaleY, float shearX,
                               float shearY);
    /// cos and sin (degrees) of the two angles of the local axes, rotation + shearX and
    /// rotation + 90 + shearY. A bone whose angles keep their exact bits from one world update to
    /// the next (not animated, or keyed to the same value) reuses the last pair instead of
    /// computing the trigonometry again; the values are the same floats either way.
    void axisTrig(float rotationX, float rotationY) {
        uint32_t keyX, keyY;
        memcpy(&keyX, &rotationX, sizeof keyX);
        memcpy(&keyY, &rotationY, sizeof keyY);
        if (keyX != _trigKeyX || keyY != _trigKeyY) computeAxisTrig(rotationX, rotationY, keyX, keyY);
    }
    void computeAxisTrig(float rotationX, float rotationY, uint32_t keyX, uint32_t keyY);

    static bool s_yDown;
    // In the order a frame touches them: the flags and the local transform the timelines read and
    // write, the links the world update follows, the applied transform and world matrix it writes,
    // the axis trig it keeps; the child list, set when the skeleton is built, last.
    bool _active, _appliedValid, _sorted;
    float _x, _y, _rotation, _scaleX, _scaleY, _shearX, _shearY;
    BoneData& _data;
    Skeleton& _skeleton;
    Bone* _parent;
    float _ax, _ay, _arotation, _ascaleX, _ascaleY, _ashearX, _ashearY;
    float _a, _b, _worldX, _c, _d, _worldY;
    // Bit patterns of the angles the pair below belongs to. They start as a signalling NaN, which
    // no sum of floats gives, so the first update always computes.
    static const uint32_t kNoAngle = 0x7f800001u;
    uint32_t _trigKeyX, _trigKeyY;
    float _cosX, _sinX, _cosY, _sinY;
    Vector<Bone*> _children;
};

class Skeleton;

// A slot value what a renderer keeps of the slots depends on. It has no
// plain assignment: every change goes through `set`, which moves the draw
// version of the skeleton it is given when the value differs, so no writer
// can change it and forget the mark.
template <typename T>
class DrawField {
public:
    explicit DrawField(T value) : _value(value) {}
    DrawField(const DrawField&) = delete;
    DrawField& operator=(const DrawField&) = delete;
    operator T() const { return _value; }
    T get() const { return _value; }
    // Answers whether the value changed.
    inline bool set(T value, Skeleton& skeleton);

private:
    T _value;
};

class Slot : public SpineObject {
    friend class Skeleton;

public:
    Slot(SlotData& data, Bone& bone);
    ~Slot() override;
    void setToSetupPose();
    SlotData& getData() { return _data; }
    Bone& getBone() { return _bone; }
    Skeleton& getSkeleton() { return _skeleton; }
    Color& getColor() { return _color; }
    Color& getDarkColor() { return _darkColor; }
    bool hasDarkColor() const { return _hasDarkColor; }
    Attachment* getAttachment() { return _attachment; }
    /// Shows attachment (owned by a skin); a new one restarts the attachment
    /// time and clears the deform. An attachment destroyed while shown is
    /// taken out first (the slot then shows nothing).
    void setAttachment(Attachment* attachment);
    float getAttachmentTime();
    void setAttachmentTime(float time);
    Vector<float>& getDeform() { return _deform; }

private:
    // What the renderer reads every frame leads: the colour, the attachment,
    // whether there is a dark colour, the deform.
    // The only writer of _attachment; answers whether it changed.
    bool show(Attachment* attachment);

    Color _color;
    DrawField<Attachment*> _attachment;
    bool _hasDarkColor;
    Vector<float> _deform;
    SlotData& _data;
    Bone& _bone;
    Skeleton& _skeleton;
    Color _darkColor;
    float _attachmentTime;
};

/// Takes `attachment`, being destroyed, out of every slot of every
/// skeleton that shows it.
void forgetShownAttachment(Attachment* attachment);

class Skeleton : public SpineObject {
public:
    /// data is borrowed and must outlive the skeleton.
    explicit Skeleton(SkeletonData* data);
    ~Skeleton() override;

    void updateCache();
    void printUpdateCache();
    void updateWorldTransform();
    void setToSetupPose();
    void setBonesToSetupPose();
    void setSlotsToSetupPose();

    // The finds compare the items' data names and answer as a walk from the start of the list would
    // (the first match wins), through name indexes that follow the lists.
    Bone* findBone(const String& name);
    int findBoneIndex(const String& name);
    Slot* findSlot(const String& name);
    int findSlotIndex(const String& name);
    void setSkin(const String& name);
    /// skin is borrowed (it belongs to the skeleton data); null clears the skin.
    void setSkin(Skin* skin);
    Attachment* getAttachment(const String& slotName, const String& attachmentName);
    Attachment* getAttachment(int slotIndex, const String& attachmentName);
    void setAttachment(const String& slotName, const String& attachmentName);
    IkConstraint* findIkConstraint(const String& name);
    TransformConstraint* findTransformConstraint(const String& name);
    PathConstraint* findPathConstraint(const String& name);
    void update(float delta) { _time += delta; }

    Bone* getRootBone() { return _bones.size() == 0 ? nullptr : _bones[0]; }
    SkeletonData* getData() { return _data; }
    Vector<Bone*>& getBones() { return _bones; }
    Vector<Updatable*>& getUpdateCacheList() { return _updateCache; }
    Vector<Slot*>& getSlots() { return _slots; }
    Vector<Slot*>& getDrawOrder() { return _drawOrder; }
    Vector<IkConstraint*>& getIkConstraints() { return _ikConstraints; }
    Vector<PathConstraint*>& getPathConstraints() { return _pathConstraints; }
    Vector<TransformConstraint*>& getTransformConstraints() { return _transformConstraints; }
    Skin* getSkin() { return _skin; }
    Color& getColor() { return _color; }
    /// Changes whenever a slot shows another attachment (its DrawField moves
    /// it, whatever path the change takes): what a renderer keeps of the
    /// slots is then stale. Each value comes from one program-wide counter,
    /// so no two skeletons share one.
    uint64_t getDrawVersion() const { return _drawVersion; }
    void markDrawChanged();
    SP_PROPERTY(float, Time, _time)
    void setPosition(float x, float y) {
        _x = x;
        _y = y;
    }
    SP_PROPERTY(float, X, _x)
    SP_PROPERTY(float, Y, _y)
    float getScaleX() const { return _scaleX; }
    void setScaleX(float value) { _scaleX = value; }
    float getScaleY() const { return Bone::isYDown() ? -_scaleY : _scaleY; }
    void setScaleY(float value) { _scaleY = value; }

private:
    void sortIkConstraint(IkConstraint* constraint);
    void sortPathConstraint(PathConstraint* constraint);
    void sortTransformConstraint(TransformConstraint* constraint);
    void sortPathConstraintAttachment(Skin* skin, size_t slotIndex, Bone& slotBone);
    void sortPathConstraintAttachment(Attachment* attachment, Bone& slotBone);
    void sortBone(Bone* bone);
    static void sortReset(Vector<Bone*>& bones);

    SkeletonData* _data;
    Vector<Bone*> _bones;
    Vector<Slot*> _slots;
    Vector<Slot*> _drawOrder;
    Vector<IkConstraint*> _ikConstraints;
    Vector<TransformConstraint*> _transformConstraints;
    Vector<PathConstraint*> _pathConstraints;
    Vector<Updatable*> _updateCache;
    Vector<Bone*> _updateCacheReset;
    Skin* _skin;
    Color _color;
    uint64_t _drawVersion;
    float _time;
    float _scaleX, _scaleY;
    float _x, _y;

    struct DataName {
        template <typename T>
        const String& operator()(T& item) const {
            return item.getData().getName();
        }
    };
    NameIndex<Bone, DataName> _boneIndex;
    NameIndex<Slot, DataName> _slotIndex;
    NameIndex<IkConstraint, DataName> _ikConstraintIndex;
    NameIndex<TransformConstraint, DataName> _transformConstraintIndex;
    NameIndex<PathConstraint, DataName> _pathConstraintIndex;
};

template <typename T>
bool DrawField<T>::set(T value, Skeleton& skeleton) {
    if (_value == value) {
        return false;
    }
    _value = value;
    skeleton.markDrawChanged();
    return true;
}

}  // namespace spine
