// Armatures and bones: one live instance of a skeleton (bones, slots,
// constraints, the animation player and the engine proxy), advanced by a
// world clock every frame.
//
// Ownership: an armature owns its bones, slots, constraints, queued actions
// and animation; a child armature belongs to the slot whose display list
// holds it (`_ownerSlot`), shown or not, and that slot alone returns it to
// its pool. Disposing a child armature makes its slot let go of it first,
// as `setChildArmature(null)` would (the slot shows nothing, the parent's
// layout version moves); it then goes back to its pool at the next step as
// a top-level armature. So nothing that reaches a child through its parent
// (the parent's slots, animation or kept layout) ever meets a pooled one.
// Bone parents come from the data; bones are updated parents first.
// Threads: main thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "editor-support/dragonbones/armature/GeometryArena.h"
#include "editor-support/dragonbones/armature/IArmatureProxy.h"
#include "editor-support/dragonbones/armature/TransformObject.h"
#include "editor-support/dragonbones/core/DragonBones.h"
#include "editor-support/dragonbones/model/DragonBonesData.h"

namespace dragonBones {

class Slot;
class Constraint;
class Animation;
class TextureAtlasData;

enum class OffsetMode { None = 0, Additive = 1, Override = 2 };

// Weight bookkeeping of one bone within one frame (layers share the weight).
struct BlendState {
    bool dirty = false;
    int layer = 0;
    float leftWeight = 0.0f;
    float layerWeight = 0.0f;
    float blendWeight = 0.0f;

    // 1: first contribution this frame, 2: blend on top, 0: no weight left.
    // Runs once per animated bone and state every frame: inline.
    int update(float weight, int p_layer) {
        if (!dirty) {
            dirty = true;
            layer = p_layer;
            layerWeight = weight;
            leftWeight = 1.0f;
            blendWeight = weight;
            return 1;
        }
        if (leftWeight <= 0.0f) {
            return 0;
        }
        if (p_layer != layer) {
            if (layerWeight >= leftWeight) {
                leftWeight = 0.0f;
                return 0;
            }
            layer = p_layer;
            leftWeight -= layerWeight;
            layerWeight = 0.0f;
        }
        weight *= leftWeight;
        layerWeight += weight;
        blendWeight = weight;
        return 2;
    }
    void clear() {
        dirty = false;
        layer = 0;
        leftWeight = 0.0f;
        layerWeight = 0.0f;
        blendWeight = 0.0f;
    }
};

class Bone : public TransformObject {
    BIND_CLASS_TYPE_A(Bone);

public:
    int offsetMode;
    Transform animationPose;
    bool _transformDirty;
    bool _childrenTransformDirty;
    bool _hasConstraint;
    BlendState _blendState;
    const BoneData* _boneData = nullptr;
    std::vector<int>* _cachedFrameIndices;
    bool _localDirty;
    bool _visible;
    int _cachedFrameIndex;
    Bone* _parent = nullptr;

    void init(const BoneData* boneData, Armature* armatureValue);
    void update(int cacheFrameIndex);
    void updateByConstraint();
    void invalidUpdate() { _transformDirty = true; }
    bool contains(const Bone* value) const;
    bool getVisible() const { return _visible; }
    void setVisible(bool value);
    const std::string& getName() const { return _boneData->name; }
    Bone* getParent() const { return _parent; }
    const BoneData* getBoneData() const { return _boneData; }
    int getOffsetMode() const { return offsetMode; }
    void setOffsetMode(int value) { offsetMode = value; }

protected:
    void onClear() override;

private:
    void _updateGlobalTransformMatrix(bool isCache);
};

class Armature : public BaseObject, public virtual IAnimatable {
    BIND_CLASS_TYPE_B(Armature);

public:
    Armature() { Armature::onClear(); }
    ~Armature() override { Armature::onClear(); }

    bool inheritAnimation = false;
    int _cacheFrameIndex = -1;
    const ArmatureData* _armatureData = nullptr;
    DragonBones* _dragonBones = nullptr;
    // The slot showing this armature (null when not shown).
    Slot* _parent = nullptr;
    // The slot whose display list holds this armature, shown or not (null
    // for a top-level armature). Kept by `Slot::_setDisplayList`.
    Slot* _ownerSlot = nullptr;
    // A number given out afresh whenever what the engine side draws from
    // this armature's slots may have changed: their order, and each slot's
    // visibility, blend mode, child armature and vertex and index counts
    // (see `LayoutField`); the texture is not covered. No two changes, in any armature, get the same
    // number, so an engine side that kept a layout at one number knows the
    // layout holds while the number does. It sits beside `_parent`: a kept
    // layout checks both for every armature it passed.
    uint64_t _layoutVersion = 0;
    TextureAtlasData* _replaceTextureAtlasData = nullptr;
    std::vector<Constraint*> _constraints;
    bool _lockUpdate = false;
    // Set by dispose(): the armature waits for its return to its pool.
    bool _disposed = false;
    bool _slotsDirty = false;
    bool _zOrderDirty = false;
    bool _flipX = false;
    bool _flipY = false;
    std::vector<Bone*> _bones;
    std::vector<Slot*> _slots;
    std::vector<EventObject*> _actions;
    Animation* _animation = nullptr;
    IArmatureProxy* _proxy = nullptr;
    void* _display = nullptr;
    WorldClock* _clock = nullptr;
    // A texture meant to replace the atlas texture of the slots (the slots
    // do not draw with it; `getReplacedTexture` hands it out). Held with
    // `_replacedTextureHold` while set.
    void* _replacedTexture = nullptr;
    // The hold the replaced texture was taken with; null when it is only
    // borrowed (no hold was installed when it was set).
    void (*_replacedTextureHold)(void* texture, bool hold) = nullptr;
    // The data file this armature was built from, kept alive until it goes.
    DragonBonesData* _dataFile = nullptr;
    // The vertex and index arrays of this armature's engine slots; released
    // when the armature is cleared, after its slots.
    GeometryArena _slotGeometry;

    void init(const ArmatureData* armatureData, IArmatureProxy* proxy, void* display, DragonBones* dragonBones);
    void advanceTime(float passedTime) override;
    void render() override;
    WorldClock* getClock() const override { return _clock; }
    void setClock(WorldClock* value) override;
    uint32_t getRenderOrder() const override;
    uint32_t renderInOrder() override;

    // Stops the armature now and returns it to its pool at the next step.
    // A child armature is first let go of by its slot (see Ownership).
    void dispose();
    // Whether dispose() was called: no slot may take the armature any more.
    bool isDisposed() const { return _disposed; }
    void invalidUpdate(const std::string& boneName = "", bool updateSlot = false);
    Slot* containsPoint(float x, float y) const;
    Slot* intersectsSegment(float xA, float yA, float xB, float yB, Point* intersectionPointA = nullptr,
                            Point* intersectionPointB = nullptr, Point* normalRadians = nullptr) const;
    Bone* getBone(const std::string& name) const;
    Bone* getBoneByDisplay(void* display) const;
    Slot* getSlot(const std::string& name) const;
    Slot* getSlotByDisplay(void* display) const;

    void _addBone(Bone* value);
    void _addSlot(Slot* value);
    void _addConstraint(Constraint* value);
    void _bufferAction(EventObject* action, bool append);
    void _sortZOrder(const int16_t* slotIndices, unsigned offset);
    void markLayoutChanged();
    uint64_t getLayoutVersion() const { return _layoutVersion; }

    unsigned getCacheFrameRate() const { return _armatureData->cacheFrameRate; }
    void setCacheFrameRate(unsigned value);
    bool getFlipX() const { return _flipX; }
    void setFlipX(bool value) {
        _flipX = value;
        invalidUpdate();
    }
    bool getFlipY() const { return _flipY; }
    void setFlipY(bool value) {
        _flipY = value;
        invalidUpdate();
    }
    void* getReplacedTexture() const { return _replacedTexture; }
    // Sets the replaced texture: the armature holds `value` (through
    // `replacedTextureHold`) until it is replaced, or the armature is
    // cleared or goes back to its pool.
    void setReplacedTexture(void* value);

    // Called at the start of every armature's clear hook (it goes back to
    // its pool, or is made or destroyed), while its bones and slots still
    // stand: the engine side drops its own links into it. Installed by the
    // engine side (the attach utilities); null by default.
    static void (*onClearing)(const Armature* armature);

    // Takes (hold true) or gives back (false) one reference to a texture
    // handed to `setReplacedTexture`. Installed by the engine side, whose
    // texture type it knows; without one a replaced texture is borrowed.
    static void (*replacedTextureHold)(void* texture, bool hold);

    const std::string& getName() const { return _armatureData->name; }
    const ArmatureData* getArmatureData() const { return _armatureData; }
    Animation* getAnimation() const { return _animation; }
    IArmatureProxy* getProxy() const { return _proxy; }
    IEventDispatcher* getEventDispatcher() const { return _proxy; }
    IAnimatable* getAnimatable() { return this; }
    Slot* getParent() const { return _parent; }
    void* getDisplay() const { return _display; }
    const std::vector<Bone*>& getBones() const { return _bones; }
    const std::vector<Slot*>& getSlots() const { return _slots; }

protected:
    void onClear() override;

private:
    // Gives the replaced texture back (with the hold it was taken with).
    void releaseReplacedTexture();
};

}  // namespace dragonBones
