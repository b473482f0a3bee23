/*
 * Evaluates bone poses each frame and runs the lifecycle of an armature that owns its bones,
 * slots, constraints, queued actions and animation. Armature::advanceTime drives one step. The
 * animation advances first, then slots are re-sorted if their z-order changed, then bones and then
 * slots update against the current cache frame index. Queued Play actions run next with updates
 * locked, and finally the proxy is told to update. Bone::update uses its dirty flags and the
 * per-frame cache table to decide whether to recompute its global transform, load it from the
 * armature data's cache, or keep it, and it flags its children when it changes. The layout version
 * is renewed on each slot-order, slot-membership or clear change, so the engine side can tell
 * whether a kept layout still holds.
 */
#include "editor-support/dragonbones/armature/Armature.h"

#include <algorithm>
#include <cmath>

#include "editor-support/dragonbones/animation/Animation.h"
#include "editor-support/dragonbones/armature/Constraint.h"
#include "editor-support/dragonbones/armature/Slot.h"
#include "editor-support/dragonbones/model/TextureAtlasData.h"

namespace dragonBones {

Matrix TransformObject::_helpMatrix;
Point TransformObject::_helpPoint;

namespace {
// Bones and slots are separate pooled objects: each one's fields are asked
// for from memory two steps before it is updated.
template <typename T>
void updateInOrder(const std::vector<T*>& items, int cacheFrameIndex) {
    const std::size_t count = items.size();
    for (std::size_t i = 0; i < count; ++i) {
        // With fewer than three items nothing is prefetched, and the guard keeps the prefetch
        // index inside the vector.
        if (i + 2 < count) {
            prefetchObject(items[i + 2]);
        }
        // Items update in vector order; the header states bones are kept parents first, so a
        // parent's globalTransformMatrix is final before any child reads it.
        items[i]->update(cacheFrameIndex);
    }
}
}  // namespace

// ---- Bone --------------------------------------------------------------------

void Bone::onClear() {
    TransformObject::onClear();
    offsetMode = static_cast<int>(OffsetMode::Additive);
    animationPose.identity();
    _transformDirty = false;
    _childrenTransformDirty = false;
    _hasConstraint = false;
    _blendState.clear();
    _boneData = nullptr;
    _cachedFrameIndices = nullptr;
    // Starting with _localDirty true and no loaded cache frame makes the first update compute the
    // transform from scratch.
    _localDirty = true;
    _visible = true;
    _cachedFrameIndex = -1;
    _parent = nullptr;
}

void Bone::init(const BoneData* boneData, Armature* armatureValue) {
    // A bone is initialised once per pooled life; a bone that already has data, or a call with
    // null data or a null armature, is left unchanged.
    if (_boneData != nullptr || boneData == nullptr || armatureValue == nullptr) {
        return;
    }
    _boneData = boneData;
    _armature = armatureValue;
    if (boneData->parent != nullptr) {
        // The parent is found by name among bones already added, so it must be initialised before
        // this bone, or _parent stays null.
        _parent = armatureValue->getBone(boneData->parent->name);
    }
    armatureValue->_addBone(this);
    // origin points into the bone data and is read on every recompute.
    origin = &boneData->transform;
}

bool Bone::contains(const Bone* value) const {
    // Returns true only when this bone is a strict ancestor of value: for root, arm, hand,
    // root.contains(hand) walks hand, arm, root and succeeds.
    if (value == this) {
        return false;
    }
    // Bounded walk: bone parents form no cycles, but be safe with any data.
    const Bone* ancestor = value;
    for (int depth = 0; ancestor != nullptr && depth < 100000; ++depth) {
        if (ancestor == this) {
            return true;
        }
        ancestor = ancestor->_parent;
    }
    return false;
}

void Bone::setVisible(bool value) {
    // Only a real change reaches the slots; just slots whose parent is this bone are asked to
    // refresh their visibility.
    if (_visible == value) {
        return;
    }
    _visible = value;
    for (Slot* slot : _armature->getSlots()) {
        if (slot->getParent() == this) {
            slot->_updateVisible();
        }
    }
}

// Builds global from origin, offset and animationPose according to offsetMode, then combines it
// with the parent's matrix as the bone data's inherit flags say, and writes globalTransformMatrix.
// With isCache the inherited-scale path decodes global back from the matrix at once; otherwise it
// only marks _globalDirty.
void Bone::_updateGlobalTransformMatrix(bool isCache) {
    const bool flipX = _armature->getFlipX();
    const bool flipY = _armature->getFlipY() == DragonBones::yDown;
    bool inherit = _parent != nullptr;
    float rotation = 0.0f;
    const float PI = Transform::PI;

    // Additive adds x but subtracts the offset's y, skew and rotation, and multiplies scales:
    // origin.x 10, offset.x 2, pose.x 1 gives 13; scaleX 2, 0.5, 1 gives 1.
    if (offsetMode == static_cast<int>(OffsetMode::Additive)) {
        if (origin != nullptr) {
            global.x = origin->x + offset.x + animationPose.x;
            global.y = origin->y - offset.y + animationPose.y;
            global.skew = origin->skew - offset.skew + animationPose.skew;
            global.rotation = origin->rotation - offset.rotation + animationPose.rotation;
            global.scaleX = origin->scaleX * offset.scaleX * animationPose.scaleX;
            global.scaleY = origin->scaleY * offset.scaleY * animationPose.scaleY;
        } else {
            // Without an origin the offset is copied with the same sign flips as above before the
            // pose is added.
            global.copyFrom(offset);
            global.y = -global.y;
            global.skew = -global.skew;
            global.rotation = -global.rotation;
            global.add(animationPose);
        }
    } else if (offsetMode == static_cast<int>(OffsetMode::None)) {
        if (origin != nullptr) {
            global.copyFrom(*origin);
            global.add(animationPose);
        } else {
            global.copyFrom(animationPose);
        }
    } else {
        // Any other mode, such as Override, ignores origin and pose and drops parent inheritance,
        // placing the bone from the offset alone.
        inherit = false;
        global.copyFrom(offset);
        global.y = -global.y;
        global.skew = -global.skew;
        global.rotation = -global.rotation;
    }

    if (inherit) {
        const Matrix& parentMatrix = _parent->globalTransformMatrix;
        // With inheritScale the whole parent matrix is concatenated. Without inheritRotation, the
        // parent's rotation is first taken out of the local one so the concatenation restores the
        // bone's own rotation; the sign and the PI term depend on the flipped axes.
        if (_boneData->inheritScale) {
            if (!_boneData->inheritRotation) {
                // The parent's global rotation is read next, and the non-cache path may have left
                // the parent's global only marked dirty, so it is brought up to date first.
                _parent->updateGlobalTransform();
                if (flipX && flipY) {
                    rotation = global.rotation - (_parent->global.rotation + PI);
                } else if (flipX) {
                    rotation = global.rotation + _parent->global.rotation + PI;
                } else if (flipY) {
                    rotation = global.rotation + _parent->global.rotation;
                } else {
                    rotation = global.rotation - _parent->global.rotation;
                }
                global.rotation = rotation;
            }
            global.toMatrix(globalTransformMatrix);
            globalTransformMatrix.concat(parentMatrix);
            // Without inheritTranslation the concatenated translation is discarded and the local
            // x, y stand as the armature-space position.
            if (_boneData->inheritTranslation) {
                global.x = globalTransformMatrix.tx;
                global.y = globalTransformMatrix.ty;
            } else {
                globalTransformMatrix.tx = global.x;
                globalTransformMatrix.ty = global.y;
            }
            // A cached frame stores global too, so it must be exact now rather than left dirty.
            if (isCache) {
                global.fromMatrix(globalTransformMatrix);
            } else {
                _globalDirty = true;
            }
            return;
        }
        // Without inheritScale the parent matrix moves only the position: with a=2, d=2, tx=5,
        // b=c=0 and local x=3, y=0, global.x becomes 11. Rotation and skew are combined by hand
        // below, so parent scale never reaches the bone.
        if (_boneData->inheritTranslation) {
            const float x = global.x;
            const float y = global.y;
            global.x = parentMatrix.a * x + parentMatrix.c * y + parentMatrix.tx;
            global.y = parentMatrix.b * x + parentMatrix.d * y + parentMatrix.ty;
        } else {
            // When the parent does not carry the position, flips mirror it directly.
            if (flipX) {
                global.x = -global.x;
            }
            if (flipY) {
                global.y = -global.y;
            }
        }
        if (_boneData->inheritRotation) {
            _parent->updateGlobalTransform();
            if (_parent->global.scaleX < 0.0f) {
                rotation = global.rotation + _parent->global.rotation + PI;
            } else {
                rotation = global.rotation + _parent->global.rotation;
            }
            // A negative determinant means the parent mirrors. The rotation then becomes parent
            // minus local, and skew is negated after an extra half turn when exactly one axis is
            // flipped or the bone inherits reflection.
            if (parentMatrix.a * parentMatrix.d - parentMatrix.b * parentMatrix.c < 0.0f) {
                rotation -= global.rotation * 2.0f;
                if (flipX != flipY || _boneData->inheritReflection) {
                    global.skew += PI;
                }
                global.skew = -global.skew;
            }
            global.rotation = rotation;
        } else if (flipX || flipY) {
            if (flipX && flipY) {
                rotation = global.rotation + PI;
            } else {
                if (flipX) {
                    rotation = PI - global.rotation;
                } else {
                    rotation = -global.rotation;
                }
                global.skew += PI;
            }
            global.rotation = rotation;
        }
        global.toMatrix(globalTransformMatrix);
    } else {
        if (flipX || flipY) {
            if (flipX) {
                global.x = -global.x;
            }
            if (flipY) {
                global.y = -global.y;
            }
            if (flipX && flipY) {
                rotation = global.rotation + PI;
            } else {
                if (flipX) {
                    rotation = PI - global.rotation;
                } else {
                    rotation = -global.rotation;
                }
                global.skew += PI;
            }
            global.rotation = rotation;
        }
        global.toMatrix(globalTransformMatrix);
    }
}

// cacheFrameIndex indexes _cachedFrameIndices, whose entry is the armature-data cache slot already
// stored for that frame, or negative when none is. The bone either keeps its transform, loads a
// stored one, or computes afresh.
void Bone::update(int cacheFrameIndex) {
    // Clearing this lets the first state that blends into the bone on the next step start fresh,
    // since BlendState::update then returns 1.
    _blendState.dirty = false;
    const ArmatureData* armatureData = _armature->getArmatureData();
    // Constraints rooted at this bone run only when no stored frame decides the result, and before
    // the dirty check, so any _transformDirty they set is seen by it.
    auto runConstraints = [this]() {
        if (!_hasConstraint) {
            return;
        }
        for (Constraint* constraint : _armature->_constraints) {
            if (constraint->_root == this) {
                constraint->update();
            }
        }
    };
    // The table is used only when an index is given, the bone has a table and the index lies
    // inside it.
    const bool cacheUsable = cacheFrameIndex >= 0 && _cachedFrameIndices != nullptr &&
                             static_cast<std::size_t>(cacheFrameIndex) < _cachedFrameIndices->size();
    if (cacheUsable) {
        const int cachedFrameIndex = (*_cachedFrameIndices)[cacheFrameIndex];
        // The same stored frame as last time means nothing to do; a different stored frame is
        // loaded below.
        if (cachedFrameIndex >= 0 && _cachedFrameIndex == cachedFrameIndex) {
            _transformDirty = false;
        } else if (cachedFrameIndex >= 0) {
            _transformDirty = true;
            _cachedFrameIndex = cachedFrameIndex;
        } else {
            runConstraints();
            // No stored frame yet for this index. If neither this bone nor its parent changed and
            // a stored frame is current, that frame is recorded for this index too; otherwise the
            // transform is computed afresh.
            if (_transformDirty || (_parent != nullptr && _parent->_childrenTransformDirty)) {
                _transformDirty = true;
                _cachedFrameIndex = -1;
            } else if (_cachedFrameIndex >= 0) {
                _transformDirty = false;
                (*_cachedFrameIndices)[cacheFrameIndex] = _cachedFrameIndex;
            } else {
                _transformDirty = true;
                _cachedFrameIndex = -1;
            }
        }
    } else {
        runConstraints();
        if (_transformDirty || (_parent != nullptr && _parent->_childrenTransformDirty)) {
            // Dropping the index makes isCache false below, so an uncached step writes nothing to
            // the cache.
            cacheFrameIndex = -1;
            _transformDirty = true;
            _cachedFrameIndex = -1;
        }
    }

    if (_transformDirty) {
        _transformDirty = false;
        // Children, updated after their parent, see this flag through
        // _parent->_childrenTransformDirty and recompute in the same step.
        _childrenTransformDirty = true;
        if (_cachedFrameIndex < 0) {
            const bool isCache = cacheFrameIndex >= 0;
            // _localDirty false means updateByConstraint already computed the matrix in this step,
            // so it is not computed twice.
            if (_localDirty) {
                _updateGlobalTransformMatrix(isCache);
            }
            // A freshly computed cached frame is stored in the armature data, and its slot is
            // recorded for this frame index.
            if (isCache && cacheUsable) {
                _cachedFrameIndex = const_cast<ArmatureData*>(armatureData)
                                        ->storeCacheFrame(globalTransformMatrix, global);
                (*_cachedFrameIndices)[cacheFrameIndex] = _cachedFrameIndex;
            }
        } else {
            armatureData->loadCacheFrame(globalTransformMatrix, global, static_cast<unsigned>(_cachedFrameIndex));
        }
    } else if (_childrenTransformDirty) {
        // A clean step clears the flag set in the previous one, so children stop recomputing.
        _childrenTransformDirty = false;
    }
    // This is re-armed every step, so the next solve or update computes from the new pose.
    _localDirty = true;
}

// A constraint solves from the bone's own pose every time, never from its
// previous result: a weighted solve on an unchanged pose gives the same
// result again instead of creeping towards the target.
void Bone::updateByConstraint() {
    // This computes at most once per step, with isCache so the constraint can read global at once.
    // _transformDirty then makes the following update treat the bone as changed.
    if (_localDirty) {
        _localDirty = false;
        _updateGlobalTransformMatrix(true);
        _transformDirty = true;
    }
}

// ---- Armature ----------------------------------------------------------------

void (*Armature::onClearing)(const Armature*) = nullptr;

// This runs from the constructor, the destructor and pool return. The engine hook and the clock
// see the armature while its bones and slots still stand, and slot geometry is released only after
// the slots go back.
void Armature::onClear() {
    if (onClearing != nullptr) {
        onClearing(this);
    }
    if (_clock != nullptr) {
        _clock->remove(this);
    }
    if (_dragonBones != nullptr) {
        // Undispatched events of this armature must not reach it later.
        _dragonBones->scrubArmature(this);
    }
    for (Bone* bone : _bones) {
        bone->returnToPool();
    }
    for (Slot* slot : _slots) {
        slot->returnToPool();
    }
    _slotGeometry.release();
    for (Constraint* constraint : _constraints) {
        constraint->returnToPool();
    }
    for (EventObject* action : _actions) {
        action->returnToPool();
    }
    if (_animation != nullptr) {
        _animation->returnToPool();
    }
    if (_proxy != nullptr) {
        _proxy->dbClear();
    }
    if (_replaceTextureAtlasData != nullptr) {
        _replaceTextureAtlasData->returnToPool();
    }
    // The texture is given back with the same hold it was taken with.
    releaseReplacedTexture();
    inheritAnimation = true;
    _cacheFrameIndex = -1;
    _armatureData = nullptr;
    _dragonBones = nullptr;
    _parent = nullptr;
    _ownerSlot = nullptr;
    _replaceTextureAtlasData = nullptr;
    _constraints.clear();
    _lockUpdate = false;
    _disposed = false;
    _slotsDirty = false;
    _zOrderDirty = false;
    _flipX = false;
    _flipY = false;
    _bones.clear();
    _slots.clear();
    _actions.clear();
    _animation = nullptr;
    _proxy = nullptr;
    _renderHint = nullptr;
    _display = nullptr;
    _clock = nullptr;
    // A fresh version makes any layout the engine side kept for the old number stale.
    markLayoutChanged();
    DragonBonesData* dataFile = _dataFile;
    // _dataFile is cleared before releaseArmature runs, so whatever that call triggers finds no
    // file linked here.
    _dataFile = nullptr;
    if (dataFile != nullptr) {
        dataFile->releaseArmature();
    }
}

void Armature::init(const ArmatureData* armatureData, IArmatureProxy* proxy, void* display,
                    DragonBones* dragonBones) {
    // An armature is initialised once; null data is ignored.
    if (_armatureData != nullptr || armatureData == nullptr) {
        return;
    }
    _armatureData = armatureData;
    _dataFile = armatureData->parent;
    if (_dataFile != nullptr) {
        // This counts the armature as alive on its data file; onClear balances it with
        // releaseArmature.
        _dataFile->liveArmatures++;
    }
    _animation = BaseObject::borrowObject<Animation>();
    _display = display;
    _proxy = proxy;
    _renderHint = proxy;
    _dragonBones = dragonBones;
    if (_proxy != nullptr) {
        _proxy->dbInit(this);
    }
    _animation->init(this);
    _animation->setAnimations(armatureData->animations);
}

void Armature::advanceTime(float passedTime) {
    // The lock is set while actions run and after dispose, so re-entrant or late calls do nothing.
    if (_lockUpdate) {
        return;
    }
    if (_armatureData == nullptr || _armatureData->parent == nullptr) {
        return;
    }
    // This lets bones and slots skip the update when caching keeps the same frame, for example
    // index 4 both before and after. A negative index always updates.
    const int prevCacheFrameIndex = _cacheFrameIndex;
    _animation->advanceTime(passedTime);
    if (_slotsDirty) {
        _slotsDirty = false;
        // The stable sort keeps slots with equal _zOrder in their current relative order.
        std::stable_sort(_slots.begin(), _slots.end(), [](const Slot* a, const Slot* b) { return a->_zOrder < b->_zOrder; });
        markLayoutChanged();
    }
    if (_cacheFrameIndex < 0 || _cacheFrameIndex != prevCacheFrameIndex) {
        updateInOrder(_bones, _cacheFrameIndex);
        updateInOrder(_slots, _cacheFrameIndex);
    }
    if (!_actions.empty()) {
        // Locking makes any advanceTime reached from fadeIn below return at once.
        _lockUpdate = true;
        // Actions queued while these run wait for the next step.
        std::vector<EventObject*> actions;
        actions.swap(_actions);
        for (EventObject* action : actions) {
            const ActionData* actionData = action->actionData;
            if (actionData != nullptr && actionData->type == static_cast<int>(ActionType::Play)) {
                // The action names the slot or bone it was queued for (a
                // child armature's start actions carry their slot).
                if (action->slot != nullptr) {
                    Slot* slot = action->slot;
                    // A Play action on a slot starts the named animation on that slot's child
                    // armature; slots without a child are skipped.
                    if (slot->getChildArmature() != nullptr) {
                        slot->getChildArmature()->getAnimation()->fadeIn(actionData->name, -1.0f, -1, 0, "", 3);
                    }
                } else if (action->bone != nullptr) {
                    // A bone action reaches every slot on that bone that holds a child armature.
                    for (Slot* slot : _slots) {
                        if (slot->getParent() == action->bone && slot->getChildArmature() != nullptr) {
                            slot->getChildArmature()->getAnimation()->fadeIn(actionData->name, -1.0f, -1, 0, "", 3);
                        }
                    }
                } else {
                    // An action naming neither a slot nor a bone plays on this armature's own
                    // animation.
                    _animation->fadeIn(actionData->name, -1.0f, -1, 0, "", 3);
                }
            }
            // Every action goes back to its pool, Play or not.
            action->returnToPool();
        }
        _lockUpdate = false;
    }
    if (_proxy != nullptr) {
        _proxy->dbUpdate();
    }
}

void Armature::render() {
    if (_proxy != nullptr) {
        _proxy->dbRender();
    }
}

uint32_t Armature::renderInOrder() {
    // Without a proxy nothing is drawn and the order is 0.
    if (_proxy == nullptr) {
        return 0;
    }
    _proxy->dbRender();
    // The render may have let go of the proxy.
    return _proxy != nullptr ? _proxy->getRenderOrder() : 0;
}

uint32_t Armature::getRenderOrder() const {
    return _proxy != nullptr ? _proxy->getRenderOrder() : 0;
}

void Armature::dispose() {
    // An armature without data, either never initialised or already cleared, is left alone.
    if (_armatureData == nullptr) {
        return;
    }
    if (_ownerSlot != nullptr) {
        // The slot that owns it lets go first: it must not show, advance or
        // return an armature that goes back to its pool without it.
        _ownerSlot->_letGoOfChildArmature(this);
    }
    // Locking and marking before the hand-off keeps it from advancing or being taken by a slot
    // while it waits.
    _lockUpdate = true;
    _disposed = true;
    if (_dragonBones != nullptr) {
        // With a DragonBones instance the return is buffered until the next step; without one it
        // happens now.
        _dragonBones->bufferObject(this);
    } else {
        returnToPool();
    }
}

void Armature::setClock(WorldClock* value) {
    if (_clock == value) {
        return;
    }
    if (_clock != nullptr) {
        WorldClock* previous = _clock;
        previous->remove(this);  // calls back setClock(null)
        _clock = nullptr;
    }
    _clock = value;
    if (_clock != nullptr) {
        _clock->add(this);
    }
    // Child armatures always follow this armature's clock, including to null.
    for (Slot* slot : _slots) {
        if (slot->getChildArmature() != nullptr) {
            slot->getChildArmature()->setClock(_clock);
        }
    }
}

void Armature::invalidUpdate(const std::string& boneName, bool updateSlot) {
    // With a name, only that bone (and, with updateSlot, its slots) is marked, and an unknown name
    // does nothing. An empty name marks every bone and optionally every slot.
    if (!boneName.empty()) {
        Bone* bone = getBone(boneName);
        if (bone == nullptr) {
            return;
        }
        bone->invalidUpdate();
        if (updateSlot) {
            for (Slot* slot : _slots) {
                if (slot->getParent() == bone) {
                    slot->invalidUpdate();
                }
            }
        }
        return;
    }
    for (Bone* bone : _bones) {
        bone->invalidUpdate();
    }
    if (updateSlot) {
        for (Slot* slot : _slots) {
            slot->invalidUpdate();
        }
    }
}

Slot* Armature::containsPoint(float x, float y) const {
    // Returns the first hit in _slots order, which is ascending _zOrder after a sort.
    for (Slot* slot : _slots) {
        if (slot->containsPoint(x, y)) {
            return slot;
        }
    }
    return nullptr;
}

Slot* Armature::intersectsSegment(float xA, float yA, float xB, float yB, Point* intersectionPointA,
                                  Point* intersectionPointB, Point* normalRadians) const {
    // Each slot writes its hits into the caller's points. The nearest A hit and the farthest B hit
    // across slots are kept and written back at the end. With no output points, the first slot hit
    // is returned.
    const bool isV = xA == xB;
    float dMin = 0.0f, dMax = 0.0f;
    float intXA = 0.0f, intYA = 0.0f, intXB = 0.0f, intYB = 0.0f;
    float intAN = 0.0f, intBN = 0.0f;
    Slot* intSlotA = nullptr;
    Slot* intSlotB = nullptr;
    for (Slot* slot : _slots) {
        const int count =
            slot->intersectsSegment(xA, yA, xB, yB, intersectionPointA, intersectionPointB, normalRadians);
        if (count <= 0) {
            continue;
        }
        if (intersectionPointA == nullptr && intersectionPointB == nullptr) {
            return slot;
        }
        if (intersectionPointA != nullptr) {
            // A vertical segment measures along y: with xA 0, hits at x 5 and then x -3 give
            // distances 5 and 3, so the second is kept.
            float d = isV ? intersectionPointA->y - yA : intersectionPointA->x - xA;
            if (d < 0.0f) {
                d = -d;
            }
            if (intSlotA == nullptr || d < dMin) {
                dMin = d;
                intXA = intersectionPointA->x;
                intYA = intersectionPointA->y;
                intSlotA = slot;
                if (normalRadians != nullptr) {
                    intAN = normalRadians->x;
                }
            }
        }
        if (intersectionPointB != nullptr) {
            float d = intersectionPointB->x - xA;
            if (d < 0.0f) {
                d = -d;
            }
            if (intSlotB == nullptr || d > dMax) {
                dMax = d;
                intXB = intersectionPointB->x;
                intYB = intersectionPointB->y;
                intSlotB = slot;
                if (normalRadians != nullptr) {
                    intBN = normalRadians->y;
                }
            }
        }
    }
    if (intSlotA != nullptr && intersectionPointA != nullptr) {
        intersectionPointA->x = intXA;
        intersectionPointA->y = intYA;
        if (normalRadians != nullptr) {
            normalRadians->x = intAN;
        }
    }
    if (intSlotB != nullptr && intersectionPointB != nullptr) {
        intersectionPointB->x = intXB;
        intersectionPointB->y = intYB;
        if (normalRadians != nullptr) {
            normalRadians->y = intBN;
        }
    }
    // This returns null when no A point was requested, even if B hits were found.
    return intSlotA;
}

Bone* Armature::getBone(const std::string& name) const {
    // This is a linear search by name, and the first match wins.
    for (Bone* bone : _bones) {
        if (bone->getName() == name) {
            return bone;
        }
    }
    return nullptr;
}

Bone* Armature::getBoneByDisplay(void* display) const {
    // Finds the slot showing the display, then returns that slot's bone.
    Slot* slot = getSlotByDisplay(display);
    return slot != nullptr ? slot->getParent() : nullptr;
}

Slot* Armature::getSlot(const std::string& name) const {
    for (Slot* slot : _slots) {
        if (slot->getName() == name) {
            return slot;
        }
    }
    return nullptr;
}

Slot* Armature::getSlotByDisplay(void* display) const {
    // A null display never matches a slot.
    if (display == nullptr) {
        return nullptr;
    }
    for (Slot* slot : _slots) {
        if (slot->getDisplay() == display) {
            return slot;
        }
    }
    return nullptr;
}

void Armature::_addBone(Bone* value) {
    // Adding the same bone twice is ignored.
    if (std::find(_bones.begin(), _bones.end(), value) == _bones.end()) {
        _bones.push_back(value);
    }
}

void Armature::_addSlot(Slot* value) {
    if (std::find(_slots.begin(), _slots.end(), value) == _slots.end()) {
        _slots.push_back(value);
        // A new slot changes what the engine side draws, so the layout version moves.
        markLayoutChanged();
    }
}

void Armature::_addConstraint(Constraint* value) {
    if (std::find(_constraints.begin(), _constraints.end(), value) == _constraints.end()) {
        _constraints.push_back(value);
    }
}

void Armature::_bufferAction(EventObject* action, bool append) {
    // An action already queued is not queued again; with append false it goes to the front and
    // runs first.
    if (std::find(_actions.begin(), _actions.end(), action) != _actions.end()) {
        return;
    }
    if (append) {
        _actions.push_back(action);
    } else {
        _actions.insert(_actions.begin(), action);
    }
}

void Armature::_sortZOrder(const int16_t* slotIndices, unsigned offset) {
    // slotIndices, read from offset, lists sorted-slot indices in draw order, so [2,0,1] gives
    // slot data 2 z-order 0, data 0 z-order 1 and data 1 z-order 2. Null restores data order, but
    // only after a custom order was applied.
    if (!_zOrderDirty && slotIndices == nullptr) {
        return;
    }
    const auto& slotDatas = _armatureData->sortedSlots;
    const int count = static_cast<int>(slotDatas.size());
    for (int i = 0; i < count; ++i) {
        const int slotIndex = slotIndices != nullptr ? slotIndices[offset + static_cast<unsigned>(i)] : i;
        // Out-of-range indices are skipped, leaving those slots' z-order unchanged.
        if (slotIndex < 0 || slotIndex >= count) {
            continue;
        }
        Slot* slot = getSlot(slotDatas[static_cast<std::size_t>(slotIndex)]->name);
        if (slot != nullptr) {
            slot->_setZorder(i);
        }
    }
    _slotsDirty = true;
    // This remembers whether a custom order is in force, so a later null call knows to restore the
    // default.
    _zOrderDirty = slotIndices != nullptr;
}

void Armature::markLayoutChanged() {
    // Main thread only, as the whole runtime.
    static uint64_t lastVersion = 0;
    // One counter is shared by all armatures, so no two changes anywhere get the same number.
    _layoutVersion = ++lastVersion;
}

void Armature::setCacheFrameRate(unsigned value) {
    // _armatureData must be set. A child armature with no cache rate of its own takes the new one
    // recursively.
    if (_armatureData->cacheFrameRate == value) {
        return;
    }
    const_cast<ArmatureData*>(_armatureData)->cacheFrames(value);
    for (Slot* slot : _slots) {
        Armature* child = slot->getChildArmature();
        if (child != nullptr && child->getArmatureData()->cacheFrameRate == 0) {
            child->setCacheFrameRate(value);
        }
    }
}

void (*Armature::replacedTextureHold)(void*, bool) = nullptr;

void Armature::releaseReplacedTexture() {
    void* texture = _replacedTexture;
    auto* const hold = _replacedTextureHold;
    // Both fields are cleared before the hold callback runs, so anything it reaches sees no
    // texture.
    _replacedTexture = nullptr;
    _replacedTextureHold = nullptr;
    // A borrowed texture, taken without a hold, is not given back.
    if (texture != nullptr && hold != nullptr) {
        hold(texture, false);
    }
}

void Armature::setReplacedTexture(void* value) {
    if (_replacedTexture == value) {
        return;
    }
    // Any replacement atlas data is returned to its pool when the texture changes.
    if (_replaceTextureAtlasData != nullptr) {
        _replaceTextureAtlasData->returnToPool();
        _replaceTextureAtlasData = nullptr;
    }
    // The new texture is held before the old one goes: giving the old one
    // back may free objects the new one shares.
    auto* const hold = value != nullptr ? replacedTextureHold : nullptr;
    if (hold != nullptr) {
        hold(value, true);
    }
    releaseReplacedTexture();
    _replacedTexture = value;
    _replacedTextureHold = hold;
    for (Slot* slot : _slots) {
        slot->invalidUpdate();
        // Index -1 makes each slot refresh without reusing a cached frame.
        slot->update(-1);
    }
}

}  // namespace dragonBones
