// Slots: the drawable parts of an armature. A slot hangs on a bone, shows at
// most one display (image, mesh or child armature) chosen by its display
// index, carries a colour, blend mode and draw order, keeps the deformed
// vertices of its mesh, and tells the engine side what changed through the
// hooks below (the engine slot implements them).
//
// Ownership: child armatures in the display list belong to the slot (their
// `_ownerSlot`): one leaving the list goes back to its pool, except through
// `_letGoOfChildArmature`; other display objects are handed to
// `_disposeDisplay` when they leave.
// Threads: main thread only.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "editor-support/dragonbones/armature/TransformObject.h"
#include "editor-support/dragonbones/model/DragonBonesData.h"

namespace dragonBones {

class Bone;
class DeformVertices;
class TextureData;

// One display-list entry: the engine object (or child armature) and its kind.
using DisplayEntry = std::pair<void*, DisplayType>;

// The most display entries (and display data entries) a slot holds: indices
// 0 to kMaxDisplayCount - 1. Real armatures use a handful per slot; a caller
// index that would grow a slot's lists past this (`replaceDisplayData`,
// `setDisplay` at such a display index, the factory's display replacement)
// is refused with a log line and changes nothing, so a script number can
// never size a runaway allocation.
constexpr int kMaxDisplayCount = 65536;

class Slot;
// Marks the layout of the armature that holds `slot` changed (nothing while
// the slot belongs to none).
void markSlotLayoutChanged(Slot* slot);

// A slot field the engine side lays its drawing out from (which slots draw,
// with what blend mode and counts). It reads as its value; a write
// that changes the value marks the slot's armature's layout changed, so a
// layout kept from an earlier frame is never reused past it.
template <typename T>
class LayoutField {
public:
    LayoutField(Slot* owner, T value) : _owner(owner), _value(value) {}
    LayoutField(const LayoutField&) = delete;
    LayoutField& operator=(const LayoutField& other) { return *this = other._value; }
    LayoutField& operator=(T value) {
        if (!(_value == value)) {
            _value = value;
            markSlotLayoutChanged(_owner);
        }
        return *this;
    }
    operator T() const { return _value; }
    T get() const { return _value; }
    // Pointer fields only.
    T operator->() const { return _value; }

private:
    Slot* const _owner;
    T _value;
};

class Slot : public TransformObject {
public:
    // What `update` reads every frame comes first, right after the
    // transforms, so that a slot's per-frame work touches few cache lines.
    Bone* _parent = nullptr;
    void* _display = nullptr;
    void* _meshDisplay = nullptr;
    DeformVertices* _deformVertices = nullptr;
    std::vector<int>* _cachedFrameIndices = nullptr;
    bool _displayDirty = false;
    bool _zOrderDirty = false;
    bool _visibleDirty = false;
    bool _blendModeDirty = false;
    bool _colorDirty = false;
    bool _transformDirty = false;
    LayoutField<bool> _visible{this, true};
    int _cachedFrameIndex = -1;
    Matrix _localMatrix;
    std::string displayController;
    LayoutField<int> _blendMode{this, 0};
    int _zOrder = 0;
    float _pivotX = 0.0f;
    float _pivotY = 0.0f;
    ColorTransform _colorTransform;
    const SlotData* _slotData = nullptr;
    DisplayData* _displayData = nullptr;
    void* _rawDisplay = nullptr;
    int _displayIndex = -1;
    int _animationDisplayIndex = -1;
    std::vector<DisplayData*> _displayDatas;
    std::vector<DisplayEntry> _displayList;
    // The slot's own copy of the raw display list it was given (or null for
    // none): the list it was copied from may go with its data file.
    const std::vector<DisplayData*>* _rawDisplayDatas = nullptr;
    std::vector<DisplayData*> _rawDisplayDataList;
    const void* _rawDisplayDatasSource = nullptr;
    // The raw definition the last display data step read: `origin`, the
    // vertices of an image shown over a mesh definition and the bounding box
    // point into it until the step runs again, also after the raw list it
    // came from was replaced.
    const DisplayData* _rawDisplayData = nullptr;
    // The data files of the display definitions this slot shows or may show
    // (its display list, raw list, current display and the raw definition
    // above): kept alive until the slot lets go of them, whichever file its
    // armature was built from.
    DataFileHolds _dataFileHolds;
    bool _dataFileHoldsStale = false;
    BoundingBoxData* _boundingBoxData = nullptr;
    TextureData* _textureData = nullptr;
    LayoutField<Armature*> _childArmature{this, nullptr};

    void init(const SlotData* slotData, Armature* armatureValue, void* rawDisplay, void* meshDisplay);
    void update(int cacheFrameIndex);
    void updateTransformAndMatrix();
    void invalidUpdate() {
        _displayDirty = true;
        _transformDirty = true;
    }
    bool _setDisplayIndex(int value, bool isAnimation = false);
    bool _setZorder(int value);
    bool _setColor(const ColorTransform& value);
    bool _setDisplayList(const std::vector<DisplayEntry>& value);
    void setDisplayList(const std::vector<DisplayEntry>& value);
    // Refused (logged, nothing changes) when the display index is not
    // allowed (allowsDisplayIndex).
    void setDisplay(void* value, DisplayType displayType);
    void setChildArmature(Armature* value);
    // Whether `armature` may become a child armature of this slot: it is
    // free (no slot shows it or keeps it in its display list), built from
    // data and not disposed, and it is neither this slot's armature nor one
    // of its ancestors. A slot that took any other would show, advance or
    // return an armature someone else owns or its pool frees.
    bool acceptsChildArmature(const Armature* armature) const;
    // Lets go of a child armature this slot owns without returning it to
    // its pool: every display list entry holding it becomes empty, as
    // `setChildArmature(null)` leaves the shown one, and the slot updates.
    // The armature is top-level afterwards (its caller disposes it).
    void _letGoOfChildArmature(Armature* child);
    // A negative index means the shown index (0 when none is shown). Refused
    // (logged, nothing changes) when the index is not allowed
    // (allowsDisplayIndex).
    void replaceDisplayData(DisplayData* value, int displayIndex = -1);
    // Lets go of the texture data, which is going back to its pool with its
    // atlas: the slot shows no texture (and draws nothing) until a display
    // change gives it another, and its armature's layout is marked changed.
    void _forgetTextureData();
    void setRawDisplayDatas(const std::vector<DisplayData*>* value);
    // Whether a caller may put a display at `displayIndex` (>= 0): true below
    // kMaxDisplayCount or inside both lists already; otherwise logs that
    // `operation` is refused and answers false.
    bool allowsDisplayIndex(int displayIndex, const char* operation) const;
    bool containsPoint(float x, float y);
    int intersectsSegment(float xA, float yA, float xB, float yB, Point* intersectionPointA = nullptr,
                          Point* intersectionPointB = nullptr, Point* normalRadians = nullptr);

    int getDisplayIndex() const { return _displayIndex; }
    void setDisplayIndex(int value);
    bool getVisible() const { return _visible; }
    void setVisible(bool value);
    const std::string& getName() const { return _slotData->name; }
    const SlotData* getSlotData() const { return _slotData; }
    Bone* getParent() const { return _parent; }
    Armature* getChildArmature() const { return _childArmature; }
    BoundingBoxData* getBoundingBoxData() const { return _boundingBoxData; }
    void* getDisplay() const { return _display; }
    const std::vector<DisplayEntry>& getDisplayList() const { return _displayList; }

    // The engine side's hooks.
    virtual void _initDisplay(void* value, bool isRetain) = 0;
    virtual void _disposeDisplay(void* value, bool isRelease) = 0;
    virtual void _onUpdateDisplay() = 0;
    virtual void _addDisplay() = 0;
    virtual void _replaceDisplay(void* value, bool isArmatureDisplay) = 0;
    virtual void _removeDisplay() = 0;
    virtual void _updateZOrder() = 0;
    virtual void _updateFrame() = 0;
    virtual void _updateMesh() = 0;
    virtual void _updateTransform() = 0;
    virtual void _identityTransform() = 0;
    virtual void _updateVisible() = 0;
    virtual void _updateBlendMode() = 0;
    virtual void _updateColor() = 0;

protected:
    void onClear() override;
    DisplayData* _getDefaultRawDisplayData(unsigned displayIndex) const;
    void _updateDisplayData();
    void _updateDisplay();
    void _updateGlobalTransformMatrix(bool isCache);
    void _holdDataFiles();
};

}  // namespace dragonBones
