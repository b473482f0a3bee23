/*
 * Keeps a slot's shown display object, its display records, deform vertices and transforms in step
 * with its armature. Setters such as `setDisplayIndex`, `setDisplayList` and `setDisplay` set
 * dirty flags and call `_updateDisplayData`, which resolves display data, raw data, texture,
 * bounding box, pivot and origin for the current index. `update` then drains the flags in a fixed
 * order: display swap, local matrix, z order, frame cache, visibility, blend, colour, mesh, and
 * finally the global matrix. Objects entering the display list are initialized; those leaving are
 * disposed, or returned to the pool when they are child armatures. `_dataFileHolds` is kept on the
 * data files of every record the slot can reach.
 */
#include "editor-support/dragonbones/armature/Slot.h"

#include <algorithm>
#include <cmath>

#include "editor-support/dragonbones/animation/Animation.h"
#include "editor-support/dragonbones/armature/Armature.h"
#include "editor-support/dragonbones/armature/Constraint.h"
#include "editor-support/dragonbones/core/DragonBones.h"
#include "editor-support/dragonbones/model/TextureAtlasData.h"

namespace dragonBones {

// A slot not bound to an armature has nothing to report.
void markSlotLayoutChanged(Slot* slot) {
    if (slot->_armature != nullptr) {
        slot->_armature->markLayoutChanged();
    }
}

void Slot::onClear() {
    TransformObject::onClear();
    // Distinct display objects are gathered first, so an object listed at several indices is
    // disposed once. The raw and mesh displays are excluded here and handled below.
    std::vector<DisplayEntry> disposed;
    for (const DisplayEntry& entry : _displayList) {
        if (entry.first != nullptr && entry.first != _rawDisplay && entry.first != _meshDisplay &&
            std::find(disposed.begin(), disposed.end(), entry) == disposed.end()) {
            disposed.push_back(entry);
        }
    }
    for (const DisplayEntry& entry : disposed) {
        if (entry.second == DisplayType::Armature) {
            // Child armatures go back to their pool instead of through `_disposeDisplay`.
            static_cast<Armature*>(entry.first)->returnToPool();
        } else {
            _disposeDisplay(entry.first, true);
        }
    }
    if (_deformVertices != nullptr) {
        _deformVertices->returnToPool();
    }
    // The mesh display is disposed only when it is a separate object from the raw display, so a
    // shared object is not disposed twice.
    if (_meshDisplay != nullptr && _meshDisplay != _rawDisplay) {
        _disposeDisplay(_meshDisplay, false);
    }
    if (_rawDisplay != nullptr) {
        _disposeDisplay(_rawDisplay, false);
    }
    displayController.clear();
    _colorDirty = false;
    _blendMode = 0;
    _zOrder = 0;
    _pivotX = 0.0f;
    _pivotY = 0.0f;
    _colorTransform.identity();
    _slotData = nullptr;
    _displayData = nullptr;
    _deformVertices = nullptr;
    _rawDisplay = nullptr;
    _meshDisplay = nullptr;
    _cachedFrameIndices = nullptr;
    _displayDirty = false;
    _zOrderDirty = false;
    _blendModeDirty = false;
    _transformDirty = false;
    _visible = true;
    _displayIndex = -1;
    _animationDisplayIndex = -1;
    _cachedFrameIndex = -1;
    _localMatrix.identity();
    _displayDatas.clear();
    _displayList.clear();
    _rawDisplayDatas = nullptr;
    _rawDisplayDataList.clear();
    _rawDisplayDatasSource = nullptr;
    _rawDisplayData = nullptr;
    // Releases every data file the slot held; the setters and `_updateDisplayData` take holds
    // again after reuse.
    _dataFileHolds.releaseAll();
    _dataFileHoldsStale = false;
    _boundingBoxData = nullptr;
    _textureData = nullptr;
    _display = nullptr;
    _childArmature = nullptr;
    _parent = nullptr;
}

void Slot::init(const SlotData* slotData, Armature* armatureValue, void* rawDisplay, void* meshDisplay) {
    // Runs once per pooled life: a slot that already has data, or a call without data or armature,
    // changes nothing.
    if (_slotData != nullptr || slotData == nullptr || armatureValue == nullptr) {
        return;
    }
    _slotData = slotData;
    // These flags make the first `update` push blend mode and colour to the display object;
    // visibility is forced as well.
    _visibleDirty = true;
    _blendModeDirty = true;
    _colorDirty = true;
    _blendMode = slotData->blendMode;
    _zOrder = slotData->zOrder;
    if (slotData->color != nullptr) {
        _colorTransform.copyFrom(*slotData->color);
    }
    _rawDisplay = rawDisplay;
    _meshDisplay = meshDisplay;
    _armature = armatureValue;
    if (slotData->parent != nullptr) {
        // The parent bone is found by name; a missing bone leaves `_parent` null, and the global
        // matrix is then the local matrix alone.
        _parent = armatureValue->getBone(slotData->parent->name);
    }
    armatureValue->_addSlot(this);
    _initDisplay(_rawDisplay, false);
    // The mesh display is initialized only when it is a distinct object, so a shared object is
    // initialized once.
    if (_meshDisplay != _rawDisplay) {
        _initDisplay(_meshDisplay, false);
    }
    _onUpdateDisplay();
    _addDisplay();
}

// Falls back to the default skin's record for this slot's name at this index. It returns null when
// there is no default skin, no list for the slot, or the index is past the list.
DisplayData* Slot::_getDefaultRawDisplayData(unsigned displayIndex) const {
    const ArmatureData* armatureData = _armature->getArmatureData();
    if (armatureData == nullptr || armatureData->defaultSkin == nullptr) {
        return nullptr;
    }
    const std::vector<DisplayData*>* list = armatureData->defaultSkin->getDisplays(_slotData->name);
    if (list == nullptr || displayIndex >= list->size()) {
        return nullptr;
    }
    return (*list)[displayIndex];
}

void Slot::setRawDisplayDatas(const std::vector<DisplayData*>* value) {
    // The caller's vector is compared by address and then copied. Edits made later to the same
    // vector are not seen until a different pointer, or null, is passed.
    if (_rawDisplayDatasSource == value) {
        return;
    }
    _displayDirty = true;
    _rawDisplayDatasSource = value;
    if (value != nullptr) {
        _rawDisplayDataList = *value;
        _rawDisplayDatas = &_rawDisplayDataList;
        value = _rawDisplayDatas;
    } else {
        _rawDisplayDataList.clear();
        _rawDisplayDatas = nullptr;
    }
    if (value != nullptr) {
        _displayDatas.resize(value->size());
        for (std::size_t i = 0; i < value->size(); ++i) {
            DisplayData* rawDisplayData = (*value)[i];
            if (rawDisplayData == nullptr) {
                // A null entry in the raw list is filled from the default skin at the same index.
                rawDisplayData = _getDefaultRawDisplayData(static_cast<unsigned>(i));
            }
            _displayDatas[i] = rawDisplayData;
        }
    } else {
        _displayDatas.clear();
    }
    // Holds are taken now; the stale flag makes `_updateDisplayData` take them again once it
    // resolves different records.
    _holdDataFiles();
    _dataFileHoldsStale = true;
}

// Collects the data file of every record in `_displayDatas` and `_rawDisplayDataList`, plus the
// two currently resolved records, and replaces the held set in one `assign`.
void Slot::_holdDataFiles() {
    std::vector<DragonBonesData*> files;
    files.reserve(_displayDatas.size() + _rawDisplayDataList.size() + 1);
    for (const DisplayData* display : _displayDatas) {
        files.push_back(dataFileOf(display));
    }
    for (const DisplayData* display : _rawDisplayDataList) {
        files.push_back(dataFileOf(display));
    }
    // What the last display update read, until the next one picks again.
    files.push_back(dataFileOf(_displayData));
    files.push_back(dataFileOf(_rawDisplayData));
    _dataFileHolds.assign(files);
}

bool Slot::allowsDisplayIndex(int displayIndex, const char* operation) const {
    // Any index below `kMaxDisplayCount` passes. A larger index passes only when both lists
    // already reach it, so the cap limits growth and not existing lists. With both lists of size N
    // above the cap, index N-1 passes and N is refused with a warning.
    if (displayIndex < kMaxDisplayCount || (static_cast<std::size_t>(displayIndex) < _displayDatas.size() &&
                                            static_cast<std::size_t>(displayIndex) < _displayList.size())) {
        return true;
    }
    warn("dragonBones: slot \"%s\": %s at display index %d refused (a slot holds at most %d displays)",
         _slotData != nullptr ? _slotData->name.c_str() : "", operation, displayIndex, kMaxDisplayCount);
    return false;
}

void Slot::replaceDisplayData(DisplayData* value, int displayIndex) {
    // A negative index means the currently shown index, or 0 when none is shown.
    if (displayIndex < 0) {
        displayIndex = _displayIndex < 0 ? 0 : _displayIndex;
    }
    if (!allowsDisplayIndex(displayIndex, "replaceDisplayData")) {
        return;
    }
    // `_displayDatas` grows with null entries up to the index.
    if (_displayDatas.size() <= static_cast<std::size_t>(displayIndex)) {
        _displayDatas.resize(static_cast<std::size_t>(displayIndex) + 1, nullptr);
    }
    // The shown display is not re-resolved here; the new record takes effect the next time
    // `_updateDisplayData` runs.
    _displayDatas[static_cast<std::size_t>(displayIndex)] = value;
    _holdDataFiles();
    _dataFileHoldsStale = true;
}

void Slot::_forgetTextureData() {
    // Clears the texture-derived state, marks mesh vertices for rebuild, and tells both the update
    // pass and the armature layout that something changed.
    _textureData = nullptr;
    // As the display data step leaves a slot without texture.
    _pivotX = 0.0f;
    _pivotY = 0.0f;
    if (_deformVertices != nullptr) {
        _deformVertices->verticesDirty = true;
    }
    invalidUpdate();
    markSlotLayoutChanged(this);
}

void Slot::_updateDisplayData() {
    // The previous records are captured so that the recalculation below runs only when one of them
    // changed.
    const DisplayData* prevDisplayData = _displayData;
    const DisplayData* prevRawDisplayData = _rawDisplayData;
    const VerticesData* prevVerticesData = _deformVertices != nullptr ? _deformVertices->verticesData : nullptr;
    const TextureData* prevTextureData = _textureData;
    DisplayData* rawDisplayData = nullptr;
    const VerticesData* currentVerticesData = nullptr;
    // Every resolved field starts cleared, so an index of -1 or one past the lists leaves no
    // display data, texture or bounding box.
    _displayData = nullptr;
    _boundingBoxData = nullptr;
    _textureData = nullptr;

    if (_displayIndex >= 0) {
        const std::size_t index = static_cast<std::size_t>(_displayIndex);
        // Raw data comes from the raw list at the index, otherwise from the default skin.
        if (_rawDisplayDatas != nullptr && index < _rawDisplayDatas->size()) {
            rawDisplayData = (*_rawDisplayDatas)[index];
        }
        if (rawDisplayData == nullptr) {
            rawDisplayData = _getDefaultRawDisplayData(static_cast<unsigned>(_displayIndex));
        }
        if (index < _displayDatas.size()) {
            _displayData = _displayDatas[index];
        }
        if (_displayData != nullptr) {
            // Vertices come from the display data when it is a mesh. Otherwise they come from the
            // raw record when that is a mesh and the display type is not 4.
            if (_displayData->type == static_cast<int>(DisplayType::Mesh)) {
                currentVerticesData = &static_cast<MeshDisplayData*>(_displayData)->vertices;
            } else if (_displayData->type != 4 && rawDisplayData != nullptr &&
                       rawDisplayData->type == static_cast<int>(DisplayType::Mesh)) {
                currentVerticesData = &static_cast<MeshDisplayData*>(rawDisplayData)->vertices;
            }
            // A texture is taken only from image or mesh display data.
            if (_displayData->type == static_cast<int>(DisplayType::Image)) {
                _textureData = static_cast<ImageDisplayData*>(_displayData)->texture;
            } else if (_displayData->type == static_cast<int>(DisplayType::Mesh)) {
                _textureData = static_cast<MeshDisplayData*>(_displayData)->texture;
            }
        }
        // A bounding box on the display data wins over one on the raw record.
        if (_displayData != nullptr && _displayData->type == static_cast<int>(DisplayType::BoundingBox)) {
            _boundingBoxData = static_cast<BoundingBoxDisplayData*>(_displayData)->boundingBox;
        } else if (rawDisplayData != nullptr && rawDisplayData->type == static_cast<int>(DisplayType::BoundingBox)) {
            _boundingBoxData = static_cast<BoundingBoxDisplayData*>(rawDisplayData)->boundingBox;
        }
    }
    // A mesh without vertex data (an unresolved shared mesh) shows nothing.
    if (currentVerticesData != nullptr && currentVerticesData->data == nullptr) {
        currentVerticesData = nullptr;
    }

    _rawDisplayData = rawDisplayData;

    // A new raw definition is read again too: `origin` must not stay in one
    // the slot no longer holds.
    if (_displayData != prevDisplayData || rawDisplayData != prevRawDisplayData ||
        currentVerticesData != prevVerticesData || _textureData != prevTextureData) {
        // A pivot is computed only for a textured display without vertices: the normalized pivot
        // times the frame size (region size, swapped when rotated without a frame) times the
        // armature and atlas scales.
        if (currentVerticesData == nullptr && _textureData != nullptr) {
            const auto* imageDisplayData = static_cast<const ImageDisplayData*>(_displayData);
            const float scale = _armature->getArmatureData()->scale *
                                (_textureData->parent != nullptr ? _textureData->parent->scale : 1.0f);
            const Rectangle* frame = _textureData->frame;
            _pivotX = imageDisplayData->pivot.x;
            _pivotY = imageDisplayData->pivot.y;
            const Rectangle& rect = frame != nullptr ? *frame : _textureData->region;
            float width = rect.width;
            float height = rect.height;
            if (_textureData->rotated && frame == nullptr) {
                width = rect.height;
                height = rect.width;
            }
            // Worked example: pivot 0.5, 0.5 with region 100x40, scale 1 and no frame gives 50,
            // 20; the flip below then makes y 40 - 20 = 20.
            _pivotX *= width * scale;
            _pivotY *= height * scale;
            // A trimmed frame's x, y offset moves the pivot by the same scaled amount.
            if (frame != nullptr) {
                _pivotX += frame->x * scale;
                _pivotY += frame->y * scale;
            }
            // When display and raw records differ, the pivot is shifted by where the raw
            // transform's inverse sends the origin, minus where the display transform's inverse
            // sends it.
            if (_displayData != nullptr && rawDisplayData != nullptr && _displayData != rawDisplayData) {
                rawDisplayData->transform.toMatrix(_helpMatrix);
                _helpMatrix.invert();
                _helpMatrix.transformPoint(0.0f, 0.0f, _helpPoint);
                _pivotX -= _helpPoint.x;
                _pivotY -= _helpPoint.y;
                _displayData->transform.toMatrix(_helpMatrix);
                _helpMatrix.invert();
                _helpMatrix.transformPoint(0.0f, 0.0f, _helpPoint);
                _pivotX += _helpPoint.x;
                _pivotY += _helpPoint.y;
            }
            // Y is flipped against the scaled region height, or the region width when the texture
            // is rotated.
            _pivotY = (_textureData->rotated ? _textureData->region.width : _textureData->region.height) * scale -
                      _pivotY;
        } else {
            _pivotX = 0.0f;
            _pivotY = 0.0f;
        }
        // `origin` prefers the raw record's transform; `update` builds the local matrix from it
        // plus `offset`.
        if (rawDisplayData != nullptr) {
            origin = &rawDisplayData->transform;
        } else if (_displayData != nullptr) {
            origin = &_displayData->transform;
        } else {
            origin = nullptr;
        }
        // Deform vertices are borrowed on first need and reinitialized only when the vertex record
        // changes; a texture change alone just marks them dirty.
        if (currentVerticesData != prevVerticesData) {
            if (_deformVertices == nullptr) {
                _deformVertices = BaseObject::borrowObject<DeformVertices>();
            }
            _deformVertices->init(currentVerticesData, _armature);
        } else if (_deformVertices != nullptr && _textureData != prevTextureData) {
            _deformVertices->verticesDirty = true;
        }
        // These flags make the next `update` swap the display and rebuild the local matrix from
        // the new origin.
        _displayDirty = true;
        _transformDirty = true;
    }
    // Holds are refreshed here only after a setter marked them stale and the resolved records
    // actually changed.
    if (_dataFileHoldsStale && (_displayData != prevDisplayData || rawDisplayData != prevRawDisplayData)) {
        _dataFileHoldsStale = false;
        _holdDataFiles();
    }
}

void Slot::_updateDisplay() {
    // A null display counts as the raw display on both sides, so switching between a null entry
    // and the raw display is not a change.
    void* prevDisplay = _display != nullptr ? _display : _rawDisplay;
    Armature* prevChildArmature = _childArmature;
    if (_displayIndex >= 0 && static_cast<std::size_t>(_displayIndex) < _displayList.size()) {
        const DisplayEntry& entry = _displayList[static_cast<std::size_t>(_displayIndex)];
        _display = entry.first;
        if (_display != nullptr && entry.second == DisplayType::Armature) {
            // A child armature entry shows the child's own display object.
            _childArmature = static_cast<Armature*>(entry.first);
            _display = _childArmature->getDisplay();
        } else {
            _childArmature = nullptr;
        }
    } else {
        _display = nullptr;
        _childArmature = nullptr;
    }
    void* currentDisplay = _display != nullptr ? _display : _rawDisplay;
    // On a change the engine objects are swapped, and every appearance flag is set so the new
    // object receives visibility, blend mode, transform and colour.
    if (currentDisplay != prevDisplay) {
        _onUpdateDisplay();
        _replaceDisplay(prevDisplay, prevChildArmature != nullptr);
        _visibleDirty = true;
        _blendModeDirty = true;
        _transformDirty = true;
        _colorDirty = true;
    }
    // The frame is refreshed only when the raw or mesh display is the one shown.
    if (currentDisplay == _rawDisplay || currentDisplay == _meshDisplay) {
        _updateFrame();
    }
    if (_childArmature != prevChildArmature) {
        // A child leaving the slot is detached and loses its clock; its animation is reset when it
        // inherits animation.
        if (prevChildArmature != nullptr) {
            prevChildArmature->_parent = nullptr;
            prevChildArmature->setClock(nullptr);
            if (prevChildArmature->inheritAnimation && prevChildArmature->getAnimation() != nullptr) {
                prevChildArmature->getAnimation()->reset();
            }
        }
        if (_childArmature != nullptr) {
            _childArmature->_parent = this;
            _childArmature->setClock(_armature->getClock());
            if (_childArmature->inheritAnimation && _childArmature->getArmatureData() != nullptr) {
                // A child without its own cache frame rate takes the parent armature's rate, if
                // that rate is nonzero.
                if (_childArmature->getArmatureData()->cacheFrameRate == 0) {
                    const unsigned cacheFrameRate = _armature->getArmatureData()->cacheFrameRate;
                    if (cacheFrameRate != 0) {
                        _childArmature->setCacheFrameRate(cacheFrameRate);
                    }
                }
                // Actions come from the display data when it is an armature display, otherwise
                // from the raw record or the default skin's record at the index.
                const std::vector<ActionData*>* actions = nullptr;
                if (_displayData != nullptr && _displayData->type == static_cast<int>(DisplayType::Armature)) {
                    actions = &static_cast<ArmatureDisplayData*>(_displayData)->actions;
                } else if (_displayIndex >= 0 && _rawDisplayDatas != nullptr) {
                    DisplayData* rawDisplayData =
                        static_cast<std::size_t>(_displayIndex) < _rawDisplayDatas->size()
                            ? (*_rawDisplayDatas)[static_cast<std::size_t>(_displayIndex)]
                            : nullptr;
                    if (rawDisplayData == nullptr) {
                        rawDisplayData = _getDefaultRawDisplayData(static_cast<unsigned>(_displayIndex));
                    }
                    if (rawDisplayData != nullptr && rawDisplayData->type == static_cast<int>(DisplayType::Armature)) {
                        actions = &static_cast<ArmatureDisplayData*>(rawDisplayData)->actions;
                    }
                }
                // Each action is turned into an event tagged with this slot and buffered on the
                // parent armature. With no actions, the child's animation `play` is called with an
                // empty name and -1.
                if (actions != nullptr && !actions->empty()) {
                    for (const ActionData* action : *actions) {
                        auto* eventObject = BaseObject::borrowObject<EventObject>();
                        EventObject::actionDataToInstance(action, eventObject, _armature);
                        eventObject->slot = this;
                        _armature->_bufferAction(eventObject, false);
                    }
                } else if (_childArmature->getAnimation() != nullptr) {
                    _childArmature->getAnimation()->play("", -1);
                }
            }
        }
    }
}

void Slot::_updateGlobalTransformMatrix(bool isCache) {
    // With `isCache` the global transform is decomposed at once so it can be stored in the frame
    // cache; otherwise `_globalDirty` defers that decomposition.
    globalTransformMatrix.copyFrom(_localMatrix);
    if (_parent != nullptr) {
        globalTransformMatrix.concat(_parent->globalTransformMatrix);
    }
    if (isCache) {
        global.fromMatrix(globalTransformMatrix);
    } else {
        _globalDirty = true;
    }
}

bool Slot::_setDisplayIndex(int value, bool isAnimation) {
    // An animation request equal to the animation's last value is ignored, so an index the user
    // set stays until the animation picks a different one.
    if (isAnimation) {
        if (_animationDisplayIndex == value) {
            return false;
        }
        _animationDisplayIndex = value;
    }
    if (_displayIndex == value) {
        return false;
    }
    _displayIndex = value;
    _displayDirty = true;
    _updateDisplayData();
    // `_displayDirty` was set just above and `_updateDisplayData` only ever sets it, so an actual
    // index change reports true.
    return _displayDirty;
}

bool Slot::_setZorder(int value) {
    _zOrder = value;
    _zOrderDirty = true;
    return true;
}

bool Slot::_setColor(const ColorTransform& value) {
    _colorTransform.copyFrom(value);
    _colorDirty = true;
    return true;
}

// Ownership follows the list: child armatures in the old list lose this slot as owner, and those
// in the new list gain it.
bool Slot::_setDisplayList(const std::vector<DisplayEntry>& value) {
    // Child armatures leaving the list are no longer this slot's; those in
    // the new list are (the caller returns the ones that left).
    for (const DisplayEntry& entry : _displayList) {
        if (entry.first != nullptr && entry.second == DisplayType::Armature &&
            static_cast<Armature*>(entry.first)->_ownerSlot == this) {
            static_cast<Armature*>(entry.first)->_ownerSlot = nullptr;
        }
    }
    for (const DisplayEntry& entry : value) {
        if (entry.first != nullptr && entry.second == DisplayType::Armature) {
            static_cast<Armature*>(entry.first)->_ownerSlot = this;
        }
    }
    // An empty list clears everything; otherwise the list is resized (padded with null Image
    // entries) and overwritten entry by entry.
    if (!value.empty()) {
        if (_displayList.size() != value.size()) {
            _displayList.resize(value.size(), DisplayEntry(nullptr, DisplayType::Image));
        }
        for (std::size_t i = 0; i < value.size(); ++i) {
            const DisplayEntry& entry = value[i];
            // The `find` searches the list mid-copy: positions before i already hold new entries
            // and positions from i on still hold old ones. An object found there is not
            // initialized again.
            if (entry.first != nullptr && entry.first != _rawDisplay && entry.first != _meshDisplay &&
                entry.second != DisplayType::Armature &&
                std::find(_displayList.begin(), _displayList.end(), entry) == _displayList.end()) {
                _initDisplay(entry.first, true);
            }
            _displayList[i] = entry;
        }
    } else {
        _displayList.clear();
    }
    // Dirty means the object at the current index differs from the one shown; an index outside the
    // list is dirty only when something is shown.
    if (_displayIndex >= 0 && static_cast<std::size_t>(_displayIndex) < _displayList.size()) {
        _displayDirty = _display != _displayList[static_cast<std::size_t>(_displayIndex)].first;
    } else {
        _displayDirty = _display != nullptr;
    }
    _updateDisplayData();
    return _displayDirty;
}

void Slot::setDisplayList(const std::vector<DisplayEntry>& value) {
    // The old list is copied so that entries which left can be disposed after `update(-1)` has
    // swapped the shown display away from them.
    const std::vector<DisplayEntry> prevDisplayList = _displayList;
    if (_setDisplayList(value)) {
        update(-1);
    }
    std::vector<DisplayEntry> disposeDisplayList;
    for (const DisplayEntry& entry : prevDisplayList) {
        // Each distinct object missing from the new list, other than the raw and mesh displays, is
        // disposed once; child armatures return to their pool.
        if (entry.first != nullptr && entry.first != _rawDisplay && entry.first != _meshDisplay &&
            std::find(_displayList.begin(), _displayList.end(), entry) == _displayList.end() &&
            std::find(disposeDisplayList.begin(), disposeDisplayList.end(), entry) == disposeDisplayList.end()) {
            disposeDisplayList.push_back(entry);
        }
    }
    for (const DisplayEntry& entry : disposeDisplayList) {
        if (entry.second == DisplayType::Armature) {
            static_cast<Armature*>(entry.first)->returnToPool();
        } else {
            _disposeDisplay(entry.first, true);
        }
    }
}

void Slot::setDisplay(void* value, DisplayType displayType) {
    if (_display == value) {
        return;
    }
    // An empty slot with no index starts at index 0. A negative index otherwise, or one refused by
    // `allowsDisplayIndex`, changes nothing.
    if (_displayIndex < 0 && _displayList.empty()) {
        _displayIndex = 0;
    }
    if (_displayIndex < 0 || !allowsDisplayIndex(_displayIndex, "setDisplay")) {
        return;
    }
    // The list is copied, padded up to the index and passed through `setDisplayList`, so
    // initialization, ownership and disposal follow the usual path.
    std::vector<DisplayEntry> list = _displayList;
    if (list.size() <= static_cast<std::size_t>(_displayIndex)) {
        list.resize(static_cast<std::size_t>(_displayIndex) + 1, DisplayEntry(nullptr, DisplayType::Image));
    }
    list[static_cast<std::size_t>(_displayIndex)] = DisplayEntry(value, displayType);
    setDisplayList(list);
}

void Slot::setChildArmature(Armature* value) {
    if (_childArmature == value) {
        return;
    }
    setDisplay(value, DisplayType::Armature);
}

bool Slot::acceptsChildArmature(const Armature* armature) const {
    // Refuses a child that already has a parent or owner, has no data, or is disposed. It also
    // refuses this armature or any armature above it through parent slots, which would make a
    // loop: with A's slot holding B, a slot of B asked to take A walks B, then A, and refuses.
    if (armature == nullptr || armature->_parent != nullptr || armature->_ownerSlot != nullptr ||
        armature->getArmatureData() == nullptr || armature->isDisposed()) {
        return false;
    }
    for (const Armature* up = _armature; up != nullptr; up = up->_parent != nullptr ? up->_parent->_armature : nullptr) {
        if (up == armature) {
            return false;
        }
    }
    return true;
}

void Slot::_letGoOfChildArmature(Armature* child) {
    // Only a child this slot owns is let go. Its entries become null Armature entries so other
    // indices stay put, and `_setDisplayList` clears its owner.
    if (child == nullptr || child->_ownerSlot != this) {
        return;
    }
    const bool shown = _childArmature == child;
    std::vector<DisplayEntry> list = _displayList;
    for (DisplayEntry& entry : list) {
        if (entry.first == child) {
            entry = DisplayEntry(nullptr, DisplayType::Armature);
        }
    }
    _setDisplayList(list);
    // A child without a display object of its own leaves `_display` as it
    // was: the shown child is let go of all the same.
    if (shown) {
        _displayDirty = true;
    }
    if (_displayDirty) {
        update(-1);
    }
}

void Slot::setDisplayIndex(int value) {
    if (_setDisplayIndex(value, false)) {
        update(-1);
    }
}

void Slot::setVisible(bool value) {
    if (_visible == value) {
        return;
    }
    // Visibility is pushed at once rather than through `_visibleDirty`.
    _visible = value;
    _updateVisible();
}

void Slot::update(int cacheFrameIndex) {
    // The display is swapped first, so that the local matrix is built from the origin
    // `_updateDisplayData` chose, plus `offset` or `offset` alone.
    if (_displayDirty) {
        _displayDirty = false;
        _updateDisplay();
        if (_transformDirty) {
            if (origin != nullptr) {
                global.copyFrom(*origin);
                global.add(offset);
            } else {
                global.copyFrom(offset);
            }
            global.toMatrix(_localMatrix);
        }
    }
    if (_zOrderDirty) {
        _zOrderDirty = false;
        _updateZOrder();
    }
    // A parent that moved its children forces a transform recompute even when this slot itself is
    // clean.
    const bool parentMoved = _parent != nullptr && _parent->_childrenTransformDirty;
    const bool cacheUsable = cacheFrameIndex >= 0 && _cachedFrameIndices != nullptr &&
                             static_cast<std::size_t>(cacheFrameIndex) < _cachedFrameIndices->size();
    // Frame-cache cases: an entry equal to the held index needs nothing; another entry at 0 or
    // above is loaded; with no entry, movement forces a compute; an unmoved slot reuses its held
    // index. If frame 3 stored index 7, frame 4 with entry -1 and no movement copies 7 into its
    // entry.
    if (cacheUsable) {
        const int cachedFrameIndex = (*_cachedFrameIndices)[cacheFrameIndex];
        if (cachedFrameIndex >= 0 && _cachedFrameIndex == cachedFrameIndex) {
            _transformDirty = false;
        } else if (cachedFrameIndex >= 0) {
            _transformDirty = true;
            _cachedFrameIndex = cachedFrameIndex;
        } else if (_transformDirty || parentMoved) {
            _transformDirty = true;
            _cachedFrameIndex = -1;
        } else if (_cachedFrameIndex >= 0) {
            _transformDirty = false;
            (*_cachedFrameIndices)[cacheFrameIndex] = _cachedFrameIndex;
        } else {
            _transformDirty = true;
            _cachedFrameIndex = -1;
        }
    } else if (_transformDirty || parentMoved) {
        cacheFrameIndex = -1;
        _transformDirty = true;
        _cachedFrameIndex = -1;
    }
    // With no display object nothing is pushed, and `_transformDirty` stays set for a later
    // update.
    if (_display == nullptr) {
        return;
    }
    if (_visibleDirty) {
        _visibleDirty = false;
        _updateVisible();
    }
    if (_blendModeDirty) {
        _blendModeDirty = false;
        _updateBlendMode();
    }
    if (_colorDirty) {
        _colorDirty = false;
        _updateColor();
    }
    // Mesh work happens only while the mesh display is shown. A skinned mesh is rebuilt when its
    // vertices are dirty or any skinning bone moved, and it returns before the slot transform
    // because skinning already places its vertices.
    if (_deformVertices != nullptr && _deformVertices->verticesData != nullptr && _display == _meshDisplay) {
        const bool isSkinned = _deformVertices->verticesData->weight != nullptr;
        if (_deformVertices->verticesDirty || (isSkinned && _deformVertices->isBonesUpdate())) {
            _deformVertices->verticesDirty = false;
            _updateMesh();
        }
        if (isSkinned) {
            return;
        }
    }
    if (_transformDirty) {
        _transformDirty = false;
        // A negative cached index means compute. When caching, the result is stored in the
        // armature data and its index recorded for this frame; otherwise the cached matrix is
        // loaded.
        if (_cachedFrameIndex < 0) {
            const bool isCache = cacheFrameIndex >= 0;
            _updateGlobalTransformMatrix(isCache);
            if (isCache && cacheUsable) {
                _cachedFrameIndex = const_cast<ArmatureData*>(_armature->getArmatureData())
                                        ->storeCacheFrame(globalTransformMatrix, global);
                (*_cachedFrameIndices)[cacheFrameIndex] = _cachedFrameIndex;
            }
        } else {
            _armature->getArmatureData()->loadCacheFrame(globalTransformMatrix, global,
                                                         static_cast<unsigned>(_cachedFrameIndex));
        }
        _updateTransform();
    }
}

// Brings the global matrix up to date on demand, as the hit tests need between updates; the frame
// cache is not used here.
void Slot::updateTransformAndMatrix() {
    if (_transformDirty) {
        _transformDirty = false;
        _updateGlobalTransformMatrix(false);
    }
}

// The point is mapped into slot space by the inverse global matrix and tested against the bounding
// box there.
bool Slot::containsPoint(float x, float y) {
    if (_boundingBoxData == nullptr) {
        return false;
    }
    updateTransformAndMatrix();
    _helpMatrix.copyFrom(globalTransformMatrix);
    _helpMatrix.invert();
    _helpMatrix.transformPoint(x, y, _helpPoint);
    return _boundingBoxData->containsPoint(_helpPoint.x, _helpPoint.y);
}

// Both segment ends are mapped into slot space, the bounding box answers there, and the results
// are mapped back through the global matrix.
int Slot::intersectsSegment(float xA, float yA, float xB, float yB, Point* intersectionPointA,
                            Point* intersectionPointB, Point* normalRadians) {
    if (_boundingBoxData == nullptr) {
        return 0;
    }
    updateTransformAndMatrix();
    _helpMatrix.copyFrom(globalTransformMatrix);
    _helpMatrix.invert();
    _helpMatrix.transformPoint(xA, yA, _helpPoint);
    xA = _helpPoint.x;
    yA = _helpPoint.y;
    _helpMatrix.transformPoint(xB, yB, _helpPoint);
    xB = _helpPoint.x;
    yB = _helpPoint.y;
    const int intersectionCount = _boundingBoxData->intersectsSegment(xA, yA, xB, yB, intersectionPointA,
                                                                      intersectionPointB, normalRadians);
    if (intersectionCount > 0) {
        // For counts 1 and 2 only one point is mapped back: A when given, and then copied into B;
        // otherwise B.
        if (intersectionCount == 1 || intersectionCount == 2) {
            if (intersectionPointA != nullptr) {
                globalTransformMatrix.transformPoint(intersectionPointA->x, intersectionPointA->y,
                                                     *intersectionPointA);
                if (intersectionPointB != nullptr) {
                    intersectionPointB->x = intersectionPointA->x;
                    intersectionPointB->y = intersectionPointA->y;
                }
            } else if (intersectionPointB != nullptr) {
                globalTransformMatrix.transformPoint(intersectionPointB->x, intersectionPointB->y,
                                                     *intersectionPointB);
            }
        } else {
            if (intersectionPointA != nullptr) {
                globalTransformMatrix.transformPoint(intersectionPointA->x, intersectionPointA->y,
                                                     *intersectionPointA);
            }
            if (intersectionPointB != nullptr) {
                globalTransformMatrix.transformPoint(intersectionPointB->x, intersectionPointB->y,
                                                     *intersectionPointB);
            }
        }
        // Each normal angle is carried as a unit vector through the global matrix, with the final
        // `true` argument, and read back with `atan2`, so the slot's rotation, scale and flip
        // change it.
        if (normalRadians != nullptr) {
            for (float* angle : {&normalRadians->x, &normalRadians->y}) {
                globalTransformMatrix.transformPoint(static_cast<float>(std::cos(static_cast<double>(*angle))),
                                                     static_cast<float>(std::sin(static_cast<double>(*angle))),
                                                     _helpPoint, true);
                *angle = static_cast<float>(
                    std::atan2(static_cast<double>(_helpPoint.y), static_cast<double>(_helpPoint.x)));
            }
        }
    }
    return intersectionCount;
}

}  // namespace dragonBones
