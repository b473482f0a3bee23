// Setup data of a skeleton: bones, slots, events, skins, animations and
// constraints, as the JSON and binary readers build it. Immutable in normal
// use and shared by every Skeleton made from it. Thread: main thread only.
#pragma once

#include "editor-support/spine/Color.h"
#include "editor-support/spine/NameIndex.h"
#include "editor-support/spine/SpineString.h"
#include "editor-support/spine/Vector.h"

#include <cstdint>

// Generates a by-value getter and setter. It suits scalars and pointers; strings and vectors get
// hand-written accessors elsewhere in this header.
#define SP_PROPERTY(Type, Name, field) \
    Type get##Name() const { return field; } \
    void set##Name(Type value) { field = value; }

namespace spine {

class Animation;
class Attachment;
class Skeleton;
class Skin;

// Each of these enums starts at 0 and counts up in declared order, so reordering values changes
// their numbers.
enum TransformMode {
    TransformMode_Normal = 0,
    TransformMode_OnlyTranslation,
    TransformMode_NoRotationOrReflection,
    TransformMode_NoScale,
    TransformMode_NoScaleOrReflection
};

enum BlendMode { BlendMode_Normal = 0, BlendMode_Additive, BlendMode_Multiply, BlendMode_Screen };
enum PositionMode { PositionMode_Fixed = 0, PositionMode_Percent };
enum SpacingMode { SpacingMode_Length = 0, SpacingMode_Fixed, SpacingMode_Percent };
enum RotateMode { RotateMode_Tangent = 0, RotateMode_Chain, RotateMode_ChainScale };

class BoneData : public SpineObject {
public:
    // Index, name and parent are fixed at construction, and a null parent is the default. Scale
    // defaults to 1 and every other transform value to 0.
    BoneData(int index, const String& name, BoneData* parent = nullptr)
        : _index(index), _name(name), _parent(parent), _length(0), _x(0), _y(0), _rotation(0), _scaleX(1),
          _scaleY(1), _shearX(0), _shearY(0), _transformMode(TransformMode_Normal), _skinRequired(false) {}
    int getIndex() const { return _index; }
    const String& getName() const { return _name; }
    BoneData* getParent() const { return _parent; }
    SP_PROPERTY(float, Length, _length)
    SP_PROPERTY(float, X, _x)
    SP_PROPERTY(float, Y, _y)
    SP_PROPERTY(float, Rotation, _rotation)
    SP_PROPERTY(float, ScaleX, _scaleX)
    SP_PROPERTY(float, ScaleY, _scaleY)
    SP_PROPERTY(float, ShearX, _shearX)
    SP_PROPERTY(float, ShearY, _shearY)
    SP_PROPERTY(TransformMode, TransformMode, _transformMode)
    bool isSkinRequired() const { return _skinRequired; }
    void setSkinRequired(bool value) { _skinRequired = value; }

private:
    int _index;
    String _name;
    BoneData* _parent;
    float _length, _x, _y, _rotation, _scaleX, _scaleY, _shearX, _shearY;
    TransformMode _transformMode;
    bool _skinRequired;
};

class SlotData : public SpineObject {
public:
    // SlotData holds a reference to its bone data, so the bone data must outlive it, and the
    // reference also makes SlotData non-assignable. The default colour is opaque white; the dark
    // colour is all zero, with hasDarkColor false.
    SlotData(int index, const String& name, BoneData& boneData)
        : _index(index), _name(name), _boneData(boneData), _color(1, 1, 1, 1), _darkColor(0, 0, 0, 0),
          _hasDarkColor(false), _blendMode(BlendMode_Normal) {}
    int getIndex() const { return _index; }
    const String& getName() const { return _name; }
    BoneData& getBoneData() const { return _boneData; }
    Color& getColor() { return _color; }
    Color& getDarkColor() { return _darkColor; }
    bool hasDarkColor() const { return _hasDarkColor; }
    void setHasDarkColor(bool value) { _hasDarkColor = value; }
    const String& getAttachmentName() const { return _attachmentName; }
    void setAttachmentName(const String& name) { _attachmentName = name; }
    BlendMode getBlendMode() const { return _blendMode; }
    // The counter moves only on a real change. For example, Normal to Additive, then Additive
    // again, bumps it once. A reader can store the count and compare it later to learn that some
    // slot's blend mode changed.
    void setBlendMode(BlendMode value) {
        if (_blendMode != value) {
            _blendMode = value;
            ++s_blendModeChanges;
        }
    }
    /// Moves on whenever any slot data's blend mode changes (the field's
    /// only writer is setBlendMode).
    static uint64_t blendModeChanges() { return s_blendModeChanges; }

private:
    // An inline static (C++17) is defined in the header yet is a single object across translation
    // units.
    static inline uint64_t s_blendModeChanges = 0;
    int _index;
    String _name;
    BoneData& _boneData;
    Color _color;
    Color _darkColor;
    bool _hasDarkColor;
    String _attachmentName;
    BlendMode _blendMode;
};

class EventData : public SpineObject {
public:
    // Volume defaults to 1 and balance to 0; the numeric values start at 0 and the strings start
    // empty.
    explicit EventData(const String& name) : _name(name), _intValue(0), _floatValue(0), _volume(1), _balance(0) {}
    const String& getName() const { return _name; }
    SP_PROPERTY(int, IntValue, _intValue)
    SP_PROPERTY(float, FloatValue, _floatValue)
    const String& getStringValue() const { return _stringValue; }
    void setStringValue(const String& value) { _stringValue = value; }
    const String& getAudioPath() const { return _audioPath; }
    void setAudioPath(const String& value) { _audioPath = value; }
    SP_PROPERTY(float, Volume, _volume)
    SP_PROPERTY(float, Balance, _balance)

private:
    String _name;
    int _intValue;
    float _floatValue;
    String _stringValue;
    String _audioPath;
    float _volume, _balance;
};

/// One firing of an event; the event timeline fills the payload.
class Event : public SpineObject {
public:
    // The event keeps a reference to its EventData, which must outlive it. The time is fixed; the
    // payload starts at the same defaults as EventData rather than being copied from it.
    Event(float time, const EventData& data)
        : _data(data), _time(time), _intValue(0), _floatValue(0), _volume(1), _balance(0) {}
    const EventData& getData() const { return _data; }
    float getTime() const { return _time; }
    SP_PROPERTY(int, IntValue, _intValue)
    SP_PROPERTY(float, FloatValue, _floatValue)
    const String& getStringValue() const { return _stringValue; }
    void setStringValue(const String& value) { _stringValue = value; }
    SP_PROPERTY(float, Volume, _volume)
    SP_PROPERTY(float, Balance, _balance)

private:
    const EventData& _data;
    float _time;
    int _intValue;
    float _floatValue;
    String _stringValue;
    float _volume, _balance;
};

class ConstraintData : public SpineObject {
public:
    // Order defaults to 0. The destructor is defined out of line, as a default, in the .cpp.
    explicit ConstraintData(const String& name) : _name(name), _order(0), _skinRequired(false) {}
    ~ConstraintData() override;
    const String& getName() const { return _name; }
    SP_PROPERTY(size_t, Order, _order)
    bool isSkinRequired() const { return _skinRequired; }
    void setSkinRequired(bool value) { _skinRequired = value; }

private:
    String _name;
    size_t _order;
    bool _skinRequired;
};

class IkConstraintData : public ConstraintData {
    friend class SkeletonBinary;
    friend class SkeletonJson;

public:
    // Bend direction and mix default to 1; compress, stretch, uniform and softness start off or at
    // zero.
    explicit IkConstraintData(const String& name)
        : ConstraintData(name), _target(nullptr), _bendDirection(1), _compress(false), _stretch(false),
          _uniform(false), _mix(1), _softness(0) {}
    Vector<BoneData*>& getBones() { return _bones; }
    // The target is not owned. SkeletonData's destructor sets it to null in any live data whose
    // target bone belonged to the data being destroyed.
    SP_PROPERTY(BoneData*, Target, _target)
    SP_PROPERTY(int, BendDirection, _bendDirection)
    SP_PROPERTY(bool, Compress, _compress)
    SP_PROPERTY(bool, Stretch, _stretch)
    SP_PROPERTY(bool, Uniform, _uniform)
    SP_PROPERTY(float, Mix, _mix)
    SP_PROPERTY(float, Softness, _softness)

private:
    Vector<BoneData*> _bones;
    BoneData* _target;
    int _bendDirection;
    bool _compress, _stretch, _uniform;
    float _mix, _softness;
};

class TransformConstraintData : public ConstraintData {
    friend class SkeletonBinary;
    friend class SkeletonJson;

public:
    // Only getters are public, so values are set through the friend readers. Every mix and offset
    // defaults to 0.
    explicit TransformConstraintData(const String& name)
        : ConstraintData(name), _target(nullptr), _rotateMix(0), _translateMix(0), _scaleMix(0), _shearMix(0),
          _offsetRotation(0), _offsetX(0), _offsetY(0), _offsetScaleX(0), _offsetScaleY(0), _offsetShearY(0),
          _relative(false), _local(false) {}
    Vector<BoneData*>& getBones() { return _bones; }
    BoneData* getTarget() const { return _target; }
    float getRotateMix() const { return _rotateMix; }
    float getTranslateMix() const { return _translateMix; }
    float getScaleMix() const { return _scaleMix; }
    float getShearMix() const { return _shearMix; }
    float getOffsetRotation() const { return _offsetRotation; }
    float getOffsetX() const { return _offsetX; }
    float getOffsetY() const { return _offsetY; }
    float getOffsetScaleX() const { return _offsetScaleX; }
    float getOffsetScaleY() const { return _offsetScaleY; }
    float getOffsetShearY() const { return _offsetShearY; }
    bool isRelative() const { return _relative; }
    bool isLocal() const { return _local; }

private:
    Vector<BoneData*> _bones;
    BoneData* _target;
    float _rotateMix, _translateMix, _scaleMix, _shearMix;
    float _offsetRotation, _offsetX, _offsetY, _offsetScaleX, _offsetScaleY, _offsetShearY;
    bool _relative, _local;
};

class PathConstraintData : public ConstraintData {
    friend class SkeletonBinary;
    friend class SkeletonJson;

public:
    explicit PathConstraintData(const String& name)
        : ConstraintData(name), _target(nullptr), _positionMode(PositionMode_Fixed), _spacingMode(SpacingMode_Length),
          _rotateMode(RotateMode_Tangent), _offsetRotation(0), _position(0), _spacing(0), _rotateMix(0),
          _translateMix(0) {}
    Vector<BoneData*>& getBones() { return _bones; }
    // The target is a slot, not a bone, and is not owned. It is nulled by SkeletonData's
    // destructor when that slot's data is destroyed.
    SP_PROPERTY(SlotData*, Target, _target)
    SP_PROPERTY(PositionMode, PositionMode, _positionMode)
    SP_PROPERTY(SpacingMode, SpacingMode, _spacingMode)
    SP_PROPERTY(RotateMode, RotateMode, _rotateMode)
    SP_PROPERTY(float, OffsetRotation, _offsetRotation)
    SP_PROPERTY(float, Position, _position)
    SP_PROPERTY(float, Spacing, _spacing)
    SP_PROPERTY(float, RotateMix, _rotateMix)
    SP_PROPERTY(float, TranslateMix, _translateMix)

private:
    Vector<BoneData*> _bones;
    SlotData* _target;
    PositionMode _positionMode;
    SpacingMode _spacingMode;
    RotateMode _rotateMode;
    float _offsetRotation, _position, _spacing, _rotateMix, _translateMix;
};

/// Attachments keyed by (slot index, name). A skin holds one reference on each attachment it lists.
class Skin : public SpineObject {
public:
    /// Slot indexes from this bound up are refused (they come from outside data).
    static const size_t kMaxSlotIndex = 65535;

    // A vector of buckets indexed by slot index; each bucket is a list of entries searched
    // linearly by name. Buckets below the highest used slot index may be empty.
    class AttachmentMap : public SpineObject {
    public:
        struct Entry {
            Entry() : _slotIndex(0), _attachment(nullptr) {}
            Entry(size_t slotIndex, const String& name, Attachment* attachment)
                : _slotIndex(slotIndex), _name(name), _attachment(attachment) {}
            // This repeats the bucket position, so an entry read through Entries still tells its
            // slot index.
            size_t _slotIndex;
            String _name;
            Attachment* _attachment;
        };

        /// Walks all entries: buckets in slot-index order, entries in bucket order.
        class Entries {
        public:
            explicit Entries(Vector<Vector<Entry> >& buckets) : _buckets(buckets), _slot(0), _index(0) {}
            // Skips empty buckets and leaves _slot and _index on the next entry. For example, with
            // bucket sizes [0, 2] and _slot 0, it moves to slot 1, index 0, and returns true.
            bool hasNext() {
                while (_slot < _buckets.size()) {
                    if (_index < _buckets[_slot].size()) return true;
                    ++_slot;
                    _index = 0;
                }
                return false;
            }
            Entry& next() {
                // Positions past empty buckets first, so next works even without a preceding
                // hasNext call.
                hasNext();
                return _buckets[_slot][_index++];
            }

        private:
            // This holds a reference to the map's buckets, not a copy, so an Entries object is
            // only usable while its map lives.
            Vector<Vector<Entry> >& _buckets;
            size_t _slot, _index;
        };

        bool put(size_t slotIndex, const String& name, Attachment* attachment);
        Attachment* get(size_t slotIndex, const String& name);
        void remove(size_t slotIndex, const String& name);
        Entries getEntries() { return Entries(_buckets); }
        ~AttachmentMap() override;

    private:
        int findInBucket(Vector<Entry>& bucket, const String& name);
        Vector<Vector<Entry> > _buckets;
    };

    // The constructor registers the skin in the live set and the destructor unregisters it, so a
    // SkeletonData destructor can strip its bones and constraints from any live skin.
    explicit Skin(const String& name);
    ~Skin() override;

    const String& getName() const { return _name; }
    // These pointers are not owned: the Skin destructor does not delete them, and SkeletonData's
    // destructor removes them when their owning data dies.
    Vector<BoneData*>& getBones() { return _bones; }
    Vector<ConstraintData*>& getConstraints() { return _constraints; }

    /// Stores attachment under (slotIndex, name) and takes a reference on it. Returns false (and
    /// takes nothing) when the slot index is out of range.
    bool setAttachment(size_t slotIndex, const String& name, Attachment* attachment);
    Attachment* getAttachment(size_t slotIndex, const String& name);
    void removeAttachment(size_t slotIndex, const String& name);
    void findNamesForSlot(size_t slotIndex, Vector<String>& names);
    void findAttachmentsForSlot(size_t slotIndex, Vector<Attachment*>& attachments);
    AttachmentMap::Entries getAttachments() { return _attachments.getEntries(); }
    void attachAll(Skeleton& skeleton, Skin& oldSkin);
    void addSkin(Skin* other);
    void copySkin(Skin* other);

private:
    String _name;
    // This member is destroyed after the ~Skin body runs, and that releases the skin's reference
    // on each stored attachment.
    AttachmentMap _attachments;
    Vector<BoneData*> _bones;
    Vector<ConstraintData*> _constraints;
};

class IkConstraintData;
// SkeletonData owns every item in its lists and deletes them in its destructor. The default skin
// pointer is cleared there, not deleted separately.
class SkeletonData : public SpineObject {
    friend class SkeletonBinary;
    friend class SkeletonJson;

public:
    SkeletonData();
    ~SkeletonData() override;

    // The finds answer as a walk from the start of the list would (the first match wins), through name
    // indexes that follow the lists as they grow.
    BoneData* findBone(const String& name);
    int findBoneIndex(const String& name);
    SlotData* findSlot(const String& name);
    int findSlotIndex(const String& name);
    Skin* findSkin(const String& name);
    EventData* findEvent(const String& name);
    Animation* findAnimation(const String& name);
    IkConstraintData* findIkConstraint(const String& name);
    TransformConstraintData* findTransformConstraint(const String& name);
    PathConstraintData* findPathConstraint(const String& name);
    int findPathConstraintIndex(const String& name);

    const String& getName() const { return _name; }
    void setName(const String& name) { _name = name; }
    Vector<BoneData*>& getBones() { return _bones; }
    Vector<SlotData*>& getSlots() { return _slots; }
    Vector<Skin*>& getSkins() { return _skins; }
    SP_PROPERTY(Skin*, DefaultSkin, _defaultSkin)
    Vector<EventData*>& getEvents() { return _events; }
    Vector<Animation*>& getAnimations() { return _animations; }
    Vector<IkConstraintData*>& getIkConstraints() { return _ikConstraints; }
    Vector<TransformConstraintData*>& getTransformConstraints() { return _transformConstraints; }
    Vector<PathConstraintData*>& getPathConstraints() { return _pathConstraints; }
    SP_PROPERTY(float, X, _x)
    SP_PROPERTY(float, Y, _y)
    SP_PROPERTY(float, Width, _width)
    SP_PROPERTY(float, Height, _height)
    const String& getVersion() const { return _version; }
    void setVersion(const String& value) { _version = value; }
    const String& getHash() const { return _hash; }
    void setHash(const String& value) { _hash = value; }
    SP_PROPERTY(float, Fps, _fps)
    const String& getImagesPath() const { return _imagesPath; }
    void setImagesPath(const String& value) { _imagesPath = value; }
    const String& getAudioPath() const { return _audioPath; }
    void setAudioPath(const String& value) { _audioPath = value; }
    // Raw character buffers owned by this data and released with SpineExtension::free in the
    // destructor.
    Vector<char*>& getStrings() { return _strings; }

private:
    String _name;
    Vector<BoneData*> _bones;
    Vector<SlotData*> _slots;
    Vector<Skin*> _skins;
    Skin* _defaultSkin;
    Vector<EventData*> _events;
    Vector<Animation*> _animations;
    Vector<IkConstraintData*> _ikConstraints;
    Vector<TransformConstraintData*> _transformConstraints;
    Vector<PathConstraintData*> _pathConstraints;
    float _x, _y, _width, _height;
    String _version;
    String _hash;
    Vector<char*> _strings;
    float _fps;
    String _imagesPath;
    String _audioPath;

    // This functor hands NameIndex each item's name. Being a template, one functor serves every
    // item type that has getName.
    struct ItemName {
        template <typename T>
        const String& operator()(T& item) const {
            return item.getName();
        }
    };
    // Each index serves only the list passed with it to find; the lookup functions in the .cpp
    // always pair an index with its own list.
    NameIndex<BoneData, ItemName> _boneIndex;
    NameIndex<SlotData, ItemName> _slotIndex;
    NameIndex<Skin, ItemName> _skinIndex;
    NameIndex<EventData, ItemName> _eventIndex;
    NameIndex<Animation, ItemName> _animationIndex;
    NameIndex<IkConstraintData, ItemName> _ikConstraintIndex;
    NameIndex<TransformConstraintData, ItemName> _transformConstraintIndex;
    NameIndex<PathConstraintData, ItemName> _pathConstraintIndex;
};

}  // namespace spine
