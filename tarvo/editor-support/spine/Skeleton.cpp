/*
 * Computes and keeps the pose of one skeleton instance: each Bone turns its local transform into a
 * 2x2 world matrix and a world position, each Slot tracks the attachment it shows and when it
 * began, and the Skeleton owns the bones, the slots and the constraints. updateCache orders bones
 * and active constraints into one list, with parents ahead of children and the bones a constraint
 * reads ahead of it. updateWorldTransform walks that list each frame. Attachment changes pass
 * through a DrawField that moves a program-wide draw version. A registry of live skeletons lets a
 * destroyed attachment be taken out of every slot. setSkin reruns updateCache, because the skin
 * decides which bones and constraints are active.
 */
#include "editor-support/spine/Skeleton.h"

#include <cstdio>
#include <cstring>

#include "editor-support/spine/Attachment.h"
#include "editor-support/spine/Constraint.h"

namespace spine {

namespace {
// Multiplies an atan2 result in radians to give degrees, the unit every applied rotation and world
// angle here is kept in.
const float kRadDeg = 57.295776f;
}

// Defines Bone::rtti with the class name "Bone" and Updatable's record as parent, plus the getRTTI
// override that printUpdateCache tests with isExactly.
SPINE_RTTI_IMPL(Bone, Updatable)

bool Bone::s_yDown = false;

// ---- Bone ----

Bone::Bone(BoneData& data, Skeleton& skeleton, Bone* parent)
    : _active(false), _appliedValid(false), _sorted(false), _x(0), _y(0), _rotation(0), _scaleX(0), _scaleY(0),
      _shearX(0), _shearY(0), _data(data), _skeleton(skeleton), _parent(parent), _ax(0), _ay(0), _arotation(0),
      _ascaleX(0), _ascaleY(0), _ashearX(0), _ashearY(0), _a(1), _b(0), _worldX(0), _c(0), _d(1), _worldY(0),
      _trigKeyX(kNoAngle), _trigKeyY(kNoAngle), _cosX(1), _sinX(0), _cosY(0), _sinY(1) {
    _isBone = true;
    // Only the local transform comes from the data here. The world matrix stays the identity set
    // above until the first world update, and the trig keys start at kNoAngle so that first update
    // computes.
    setToSetupPose();
}

Bone::~Bone() = default;

// Stores the pair together with the bit keys it was computed for, so the next axisTrig call with
// the same angle bits skips all four calls.
inline void Bone::computeAxisTrig(float rotationX, float rotationY, uint32_t keyX, uint32_t keyY) {
    _cosX = MathUtil::cosDeg(rotationX);
    _sinX = MathUtil::sinDeg(rotationX);
    _cosY = MathUtil::cosDeg(rotationY);
    _sinY = MathUtil::sinDeg(rotationY);
    _trigKeyX = keyX;
    _trigKeyY = keyY;
}

// Records the given values as the applied transform, then builds the world position and the matrix
// columns (a, c) and (b, d) for the x and y axes. Example for a root bone with rotation 30, no
// shear, unit scale and skeleton scale 1: rotationX 30 and rotationY 120 give a 0.866, b -0.5, c
// 0.5, d 0.866.
__attribute__((always_inline)) inline void Bone::worldFromLocal(float x, float y, float rotation, float scaleX,
                                                                float scaleY, float shearX, float shearY) {
    _ax = x;
    _ay = y;
    _arotation = rotation;
    _ascaleX = scaleX;
    _ascaleY = scaleY;
    _ashearX = shearX;
    _ashearY = shearY;
    _appliedValid = true;

    // getScaleY negates the skeleton's Y scale when Bone::isYDown, so a y-down flip enters every
    // bone's matrix through sy.
    float sx = _skeleton.getScaleX();
    float sy = _skeleton.getScaleY();
    float rotationX = rotation + shearX;
    float rotationY = rotation + 90 + shearY;

    // A root bone folds the skeleton scale and position in directly and returns before the scaling
    // at the end, which would otherwise apply the scale twice.
    if (!_parent) {
        axisTrig(rotationX, rotationY);
        _a = _cosX * scaleX * sx;
        _b = _cosY * scaleY * sx;
        _c = _sinX * scaleX * sy;
        _d = _sinY * scaleY * sy;
        _worldX = x * sx + _skeleton.getX();
        _worldY = y * sy + _skeleton.getY();
        return;
    }

    // The parent's world matrix must already be current this frame. sortBone puts every parent
    // ahead of its children in the update cache, which gives that order.
    float pa = _parent->_a, pb = _parent->_b, pc = _parent->_c, pd = _parent->_d;
    _worldX = pa * x + pb * y + _parent->_worldX;
    _worldY = pc * x + pd * y + _parent->_worldY;

    switch (_data.getTransformMode()) {
        // The local matrix is multiplied by the parent's matrix, which already carries the
        // skeleton scale. The case returns rather than breaks so the final scaling is skipped.
        case TransformMode_Normal: {
            axisTrig(rotationX, rotationY);
            float la = _cosX * scaleX;
            float lb = _cosY * scaleY;
            float lc = _sinX * scaleX;
            float ld = _sinY * scaleY;
            _a = pa * la + pb * lc;
            _b = pa * lb + pb * ld;
            _c = pc * la + pd * lc;
            _d = pc * lb + pd * ld;
            return;
        }
        // Only the parent's position, used above, reaches this bone. Its rotation and scale are
        // not used, so the matrix is the local one, and the break lets the skeleton scale apply
        // below.
        case TransformMode_OnlyTranslation: {
            axisTrig(rotationX, rotationY);
            _a = _cosX * scaleX;
            _b = _cosY * scaleY;
            _c = _sinX * scaleX;
            _d = _sinY * scaleY;
            break;
        }
        // The parent matrix is rebuilt with its x axis kept and its y axis made perpendicular,
        // with length taken from |det|, so the determinant is positive. prx is then taken off the
        // local angles. Example: a parent at rotation 90 with unit scale gives pa 0, pc 1, pb 1,
        // pd 0 and prx 90. A child at rotation 0 then gets the identity, so its world rotation
        // stays 0.
        case TransformMode_NoRotationOrReflection: {
            float s = pa * pa + pc * pc;
            float prx;
            if (s > 0.0001f) {
                s = MathUtil::abs(pa * pd - pb * pc) / s;
                pb = pc * s;
                pd = pa * s;
                prx = MathUtil::atan2(pc, pa) * kRadDeg;
            } else {
                pa = 0;
                pc = 0;
                prx = 90 - MathUtil::atan2(pd, pb) * kRadDeg;
            }
            float rx = rotation + shearX - prx;
            float ry = rotation + shearY - prx + 90;
            float la = MathUtil::cosDeg(rx) * scaleX;
            float lb = MathUtil::cosDeg(ry) * scaleY;
            float lc = MathUtil::sinDeg(rx) * scaleX;
            float ld = MathUtil::sinDeg(ry) * scaleY;
            _a = pa * la - pb * lc;
            _b = pa * lb - pb * ld;
            _c = pc * la + pd * lc;
            _d = pc * lb + pd * ld;
            break;
        }
        // The parent's axes are turned by the local rotation, the skeleton scale is divided out,
        // and the result is normalised to unit length. This keeps the parent's direction and drops
        // its scale. The shear and scale applied next are the bone's own.
        case TransformMode_NoScale:
        case TransformMode_NoScaleOrReflection: {
            float cos = MathUtil::cosDeg(rotation);
            float sin = MathUtil::sinDeg(rotation);
            float za = (pa * cos + pb * sin) / sx;
            float zc = (pc * cos + pd * sin) / sy;
            float s = MathUtil::sqrt(za * za + zc * zc);
            // When the length is at or below the threshold, s keeps its tiny value rather than
            // being inverted, so no division by zero occurs.
            if (s > 0.00001f) s = 1 / s;
            za *= s;
            zc *= s;
            s = MathUtil::sqrt(za * za + zc * zc);
            // Only NoScale keeps reflection. It negates the y axis when the parent's determinant
            // sign differs from the reflection the skeleton scale alone gives. NoScaleOrReflection
            // never flips.
            if (_data.getTransformMode() == TransformMode_NoScale &&
                ((pa * pd - pb * pc < 0) != ((sx < 0) != (sy < 0))))
                s = -s;
            // atan2 returns radians and the plain cos and sin below take radians, so a quarter
            // turn is added in radians to get the perpendicular y axis.
            float r = MathUtil::atan2(zc, za) + 3.1415927f * 0.5f;
            float zb = MathUtil::cos(r) * s;
            float zd = MathUtil::sin(r) * s;
            float la = MathUtil::cosDeg(shearX) * scaleX;
            float lb = MathUtil::cosDeg(90 + shearY) * scaleY;
            float lc = MathUtil::sinDeg(shearX) * scaleX;
            float ld = MathUtil::sinDeg(90 + shearY) * scaleY;
            _a = za * la + zb * lc;
            _b = za * lb + zb * ld;
            _c = zc * la + zd * lc;
            _d = zc * lb + zd * ld;
            break;
        }
    }
    // Every parented mode that breaks out of the switch reaches this line. Those modes built their
    // matrix without the parent's scaled matrix, so the skeleton scale is applied here, with X
    // scale on the top row and Y scale on the bottom row.
    _a *= sx;
    _b *= sx;
    _c *= sy;
    _d *= sy;
}

// The Updatable entry point uses the current local transform. It gives the same result as the
// inline call Skeleton::updateWorldTransform makes for bones.
void Bone::update() { worldFromLocal(_x, _y, _rotation, _scaleX, _scaleY, _shearX, _shearY); }

void Bone::updateWorldTransform() { worldFromLocal(_x, _y, _rotation, _scaleX, _scaleY, _shearX, _shearY); }

// The given values become the applied transform only. The local _x, _rotation and the rest stay as
// they were.
void Bone::updateWorldTransform(float x, float y, float rotation, float scaleX, float scaleY, float shearX,
                                float shearY) {
    worldFromLocal(x, y, rotation, scaleX, scaleY, shearX, shearY);
}

// The world matrix is left as it is until the next world update.
void Bone::setToSetupPose() {
    _x = _data.getX();
    _y = _data.getY();
    _rotation = _data.getRotation();
    _scaleX = _data.getScaleX();
    _scaleY = _data.getScaleY();
    _shearX = _data.getShearX();
    _shearY = _data.getShearY();
}

// Derives the applied transform back from the world matrix, for example after rotateWorld. The
// result always has zero shearX, so any skew lands in shearY. A root bone takes the world position
// and matrix directly, without removing the skeleton's position or scale.
void Bone::recomputeAppliedFromWorld() {
    _appliedValid = true;
    if (!_parent) {
        _ax = _worldX;
        _ay = _worldY;
        _arotation = MathUtil::atan2(_c, _a) * kRadDeg;
        _ascaleX = MathUtil::sqrt(_a * _a + _c * _c);
        _ascaleY = MathUtil::sqrt(_b * _b + _d * _d);
        _ashearX = 0;
        _ashearY = MathUtil::atan2(_a * _b + _c * _d, _a * _d - _b * _c) * kRadDeg;
        return;
    }
    float pa = _parent->_a, pb = _parent->_b, pc = _parent->_c, pd = _parent->_d;
    // The parent's matrix is inverted by its determinant. Both the offset from the parent and this
    // bone's matrix are then taken into the parent's frame.
    float pid = 1 / (pa * pd - pb * pc);
    float dx = _worldX - _parent->_worldX, dy = _worldY - _parent->_worldY;
    _ax = (dx * pd * pid - dy * pb * pid);
    _ay = (dy * pa * pid - dx * pc * pid);
    float ia = pid * pd;
    float id = pid * pa;
    float ib = pid * pb;
    float ic = pid * pc;
    // r is the inverse parent matrix times this bone's world matrix, so it is the local matrix to
    // decompose. Example: with an identity parent and world columns (0, 1) and (-1, 0), r is the
    // same matrix, giving scales 1 and 1, shearY 0 and rotation 90.
    float ra = ia * _a - ib * _c;
    float rb = ia * _b - ib * _d;
    float rc = id * _c - ic * _a;
    float rd = id * _d - ic * _b;
    _ashearX = 0;
    _ascaleX = MathUtil::sqrt(ra * ra + rc * rc);
    if (_ascaleX > 0.0001f) {
        float det = ra * rd - rb * rc;
        _ascaleY = det / _ascaleX;
        _ashearY = MathUtil::atan2(ra * rb + rc * rd, det) * kRadDeg;
        _arotation = MathUtil::atan2(rc, ra) * kRadDeg;
    } else {
        _ascaleX = 0;
        _ascaleY = MathUtil::sqrt(rb * rb + rd * rd);
        _ashearY = 0;
        _arotation = 90 - MathUtil::atan2(rd, rb) * kRadDeg;
    }
}

// Applies the world matrix and adds the world position. The result includes the skeleton's scale
// and position, because the matrix carries them.
void Bone::localToWorld(float localX, float localY, float& outWorldX, float& outWorldY) {
    outWorldX = localX * _a + localY * _b + _worldX;
    outWorldY = localX * _c + localY * _d + _worldY;
}

// Inverts the world mapping. Example: an identity matrix at world (10, 0) maps world (12, 3) to
// local (2, 3).
void Bone::worldToLocal(float worldX, float worldY, float& outLocalX, float& outLocalY) {
    float invDet = 1 / (_a * _d - _b * _c);
    float x = worldX - _worldX, y = worldY - _worldY;
    outLocalX = (x * _d * invDet - y * _b * invDet);
    outLocalY = (y * _a * invDet - x * _c * invDet);
}

// These read the angle in degrees and the length of the world x and y axes, so any skeleton scale
// is part of the result.
float Bone::getWorldRotationX() { return MathUtil::atan2(_c, _a) * kRadDeg; }
float Bone::getWorldRotationY() { return MathUtil::atan2(_d, _b) * kRadDeg; }
float Bone::getWorldScaleX() { return MathUtil::sqrt(_a * _a + _c * _c); }
float Bone::getWorldScaleY() { return MathUtil::sqrt(_b * _b + _d * _d); }

// Maps this bone's world x axis (a, c) through the adjugate of the parent's matrix and returns its
// angle. A root bone returns the applied rotation instead.
float Bone::getWorldToLocalRotationX() {
    if (!_parent) return _arotation;
    Bone* p = _parent;
    return MathUtil::atan2(p->_a * _c - p->_c * _a, p->_d * _a - p->_b * _c) * kRadDeg;
}

float Bone::getWorldToLocalRotationY() {
    if (!_parent) return _arotation;
    Bone* p = _parent;
    return MathUtil::atan2(p->_a * _d - p->_c * _b, p->_d * _b - p->_b * _d) * kRadDeg;
}

// Multiplies the matrix by a rotation on the left, which turns both world axes and leaves the
// world position unchanged.
void Bone::rotateWorld(float degrees) {
    float a = _a, b = _b, c = _c, d = _d;
    float cos = MathUtil::cosDeg(degrees), sin = MathUtil::sinDeg(degrees);
    _a = cos * a - sin * c;
    _b = cos * b - sin * d;
    _c = sin * a + cos * c;
    _d = sin * b + cos * d;
    // The applied transform no longer matches the world matrix. It stays stale until
    // recomputeAppliedFromWorld runs or the next world update writes it.
    _appliedValid = false;
}

// ---- Slot ----

Slot::Slot(SlotData& data, Bone& bone)
    : _color(1, 1, 1, 1), _attachment(nullptr), _hasDarkColor(data.hasDarkColor()), _data(data), _bone(bone),
      _skeleton(bone.getSkeleton()), _darkColor(0, 0, 0, 0), _attachmentTime(0) {
    // _attachment starts null, so the setup attachment is shown through a real change and its
    // _shownBy count rises.
    setToSetupPose();
}

Slot::~Slot() {
    // Keeps _shownBy in balance with show(), which counts each slot that shows the attachment.
    if (Attachment* attachment = _attachment) --attachment->_shownBy;
}

bool Slot::show(Attachment* attachment) {
    Attachment* old = _attachment;
    // The old pointer is read before set overwrites it. When set reports no change, the counts and
    // the draw version stay as they were.
    if (!_attachment.set(attachment, _skeleton)) return false;
    if (old != nullptr) --old->_shownBy;
    if (attachment != nullptr) ++attachment->_shownBy;
    return true;
}

void Slot::setToSetupPose() {
    _color.set(_data.getColor());
    // The dark colour is copied only when the slot data has one. Otherwise it keeps the zero
    // colour from the constructor.
    if (_hasDarkColor) {
        _darkColor.set(_data.getDarkColor());
    }
    const String& name = _data.getAttachmentName();
    if (name.length() == 0) {
        setAttachment(nullptr);
    } else {
        // Shown afresh even when it stays: the time restarts, the deform is cleared.
        show(nullptr);
        // If the lookup finds nothing, the slot stays empty, and setAttachment's early return
        // leaves the time and deform as they were.
        setAttachment(_skeleton.getAttachment(_data.getIndex(), name));
    }
}

void Slot::setAttachment(Attachment* attachment) {
    // Showing the attachment already shown does nothing: the time keeps running and the deform is
    // kept.
    if (!show(attachment)) return;
    _attachmentTime = _skeleton.getTime();
    _deform.clear();
}

// Elapsed time since the attachment was shown. Example: skeleton time 5 with a stamp of 3 gives 2,
// and setAttachmentTime(2) at time 5 stores 3.
float Slot::getAttachmentTime() { return _skeleton.getTime() - _attachmentTime; }
void Slot::setAttachmentTime(float time) { _attachmentTime = _skeleton.getTime() - time; }

// ---- Skeleton ----

namespace {
// A program-wide counter that is incremented before use, so the first version handed out is 1.
uint64_t s_lastDrawVersion = 0;

// Every skeleton between its construction and its destruction.
tarvo2d::LiveSet<Skeleton>& liveSkeletons() {
    // Built on its first call, so it exists before the first skeleton registers itself.
    static tarvo2d::LiveSet<Skeleton> s_live;
    return s_live;
}
}  // namespace

// Visits every slot of every live skeleton. Clearing goes through setAttachment and show, so
// _shownBy drops and that skeleton's draw version moves.
void forgetShownAttachment(Attachment* attachment) {
    liveSkeletons().forEach([attachment](Skeleton* skeleton) {
        Vector<Slot*>& slots = skeleton->getSlots();
        for (size_t i = 0; i < slots.size(); ++i) {
            if (slots[i]->getAttachment() == attachment) slots[i]->setAttachment(nullptr);
        }
    });
}

// Takes the next value of the shared counter rather than adding one to its own value, so versions
// stay unique across skeletons. Example: skeletons A and B are built with 1 and 2, and a later
// change to A gives 3.
void Skeleton::markDrawChanged() { _drawVersion = ++s_lastDrawVersion; }

Skeleton::Skeleton(SkeletonData* data)
    : _data(data), _skin(nullptr), _color(1, 1, 1, 1), _drawVersion(++s_lastDrawVersion), _time(0), _scaleX(1),
      _scaleY(1), _x(0), _y(0) {
    // Registered before any slot exists, so forgetShownAttachment can reach this skeleton for its
    // whole life.
    liveSkeletons().add(this);
    Vector<BoneData*>& boneData = _data->getBones();
    _bones.ensureCapacity(boneData.size());
    for (size_t i = 0; i < boneData.size(); ++i) {
        BoneData* data = boneData[i];
        Bone* bone;
        if (!data->getParent()) {
            bone = new (__FILE__, __LINE__) Bone(*data, *this, nullptr);
        } else {
            // The parent is looked up by index in the bones built so far, which relies on every
            // parent appearing earlier in the data's bone list. Children are added to their
            // parent's list in data order.
            Bone* parent = _bones[data->getParent()->getIndex()];
            bone = new (__FILE__, __LINE__) Bone(*data, *this, parent);
            parent->getChildren().add(bone);
        }
        _bones.add(bone);
    }

    // Slot i here matches slot data index i. Skeleton::setAttachment relies on this when it uses
    // one index for both _slots and getAttachment. The draw order holds the same pointers and does
    // not own them.
    Vector<SlotData*>& slotData = _data->getSlots();
    _slots.ensureCapacity(slotData.size());
    _drawOrder.ensureCapacity(slotData.size());
    for (size_t i = 0; i < slotData.size(); ++i) {
        SlotData* data = slotData[i];
        Bone* bone = _bones[data->getBoneData().getIndex()];
        Slot* slot = new (__FILE__, __LINE__) Slot(*data, *bone);
        _slots.add(slot);
        _drawOrder.add(slot);
    }

    Vector<IkConstraintData*>& ik = _data->getIkConstraints();
    _ikConstraints.ensureCapacity(ik.size());
    for (size_t i = 0; i < ik.size(); ++i) _ikConstraints.add(new (__FILE__, __LINE__) IkConstraint(*ik[i], *this));

    Vector<TransformConstraintData*>& tc = _data->getTransformConstraints();
    _transformConstraints.ensureCapacity(tc.size());
    for (size_t i = 0; i < tc.size(); ++i)
        _transformConstraints.add(new (__FILE__, __LINE__) TransformConstraint(*tc[i], *this));

    Vector<PathConstraintData*>& pc = _data->getPathConstraints();
    _pathConstraints.ensureCapacity(pc.size());
    for (size_t i = 0; i < pc.size(); ++i)
        _pathConstraints.add(new (__FILE__, __LINE__) PathConstraint(*pc[i], *this));

    // Must follow the creation of every bone and constraint, because updateWorldTransform only
    // walks the list that this call builds.
    updateCache();
}

Skeleton::~Skeleton() {
    // Removed before anything is freed, so forgetShownAttachment never visits a skeleton that is
    // partly destroyed.
    liveSkeletons().remove(this);
    // The draw order, update cache and reset list only borrow these pointers, so just the owning
    // lists are freed.
    deleteOwned(_bones);
    deleteOwned(_slots);
    deleteOwned(_ikConstraints);
    deleteOwned(_transformConstraints);
    deleteOwned(_pathConstraints);
}

void Skeleton::updateCache() {
    _updateCache.clear();
    _updateCacheReset.clear();

    for (size_t i = 0; i < _bones.size(); ++i) {
        Bone* bone = _bones[i];
        // A bone that needs the skin starts marked sorted and inactive, so sortBone never lists it
        // unless the skin code below clears the mark.
        bone->_sorted = bone->_data.isSkinRequired();
        bone->_active = !bone->_sorted;
    }

    if (_skin) {
        Vector<BoneData*>& skinBones = _skin->getBones();
        for (size_t i = 0; i < skinBones.size(); ++i) {
            int index = skinBones[i]->getIndex();
            // Indices outside the bone list are skipped. Each valid skin bone is activated
            // together with all of its ancestors.
            if (index < 0 || (size_t)index >= _bones.size()) continue;
            Bone* bone = _bones[index];
            do {
                bone->_sorted = false;
                bone->_active = true;
                bone = bone->_parent;
            } while (bone);
        }
    }

    // Constraints are placed by their data order value. For each value i, the IK list is searched
    // first, then the transform list, then the path list, and the first match wins. Example: an IK
    // constraint with order 1 and a transform constraint with order 0 puts the transform
    // constraint first. A second constraint with the same value is never sorted.
    size_t ikCount = _ikConstraints.size(), transformCount = _transformConstraints.size(),
           pathCount = _pathConstraints.size();
    size_t constraintCount = ikCount + transformCount + pathCount;
    for (size_t i = 0; i < constraintCount; ++i) {
        bool found = false;
        for (size_t ii = 0; ii < ikCount; ++ii) {
            IkConstraint* constraint = _ikConstraints[ii];
            if (constraint->getData().getOrder() == i) {
                sortIkConstraint(constraint);
                found = true;
                break;
            }
        }
        if (found) continue;
        for (size_t ii = 0; ii < transformCount; ++ii) {
            TransformConstraint* constraint = _transformConstraints[ii];
            if (constraint->getData().getOrder() == i) {
                sortTransformConstraint(constraint);
                found = true;
                break;
            }
        }
        if (found) continue;
        for (size_t ii = 0; ii < pathCount; ++ii) {
            PathConstraint* constraint = _pathConstraints[ii];
            if (constraint->getData().getOrder() == i) {
                sortPathConstraint(constraint);
                break;
            }
        }
    }

    // Bones that no constraint placed are added last, in bone order, with parents first.
    for (size_t i = 0; i < _bones.size(); ++i) sortBone(_bones[i]);
}

namespace {
// With no skin, a constraint that needs a skin is never active.
bool skinHolds(Skin* skin, ConstraintData* data) { return skin && skin->getConstraints().contains(data); }

bool updatableListed(Vector<Updatable*>& list, Bone* bone) {
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i] == bone) return true;
    return false;
}
}  // namespace

void Skeleton::sortIkConstraint(IkConstraint* constraint) {
    // An inactive constraint returns before adding anything, and so does one with no bones.
    constraint->_active = constraint->_target && constraint->_target->isActive() &&
                          (!constraint->_data.isSkinRequired() || skinHolds(_skin, &constraint->_data));
    if (!constraint->_active) return;
    Vector<Bone*>& constrained = constraint->getBones();
    if (constrained.size() == 0) return;
    sortBone(constraint->_target);
    Bone* parent = constrained[0];
    sortBone(parent);
    if (constrained.size() > 1) {
        Bone* child = constrained[constrained.size() - 1];
        // A child bone not yet in the cache goes on the reset list, so its applied transform is
        // reset from its local transform at the start of each world update.
        if (!updatableListed(_updateCache, child)) _updateCacheReset.add(child);
    }
    _updateCache.add(constraint);
    sortReset(parent->getChildren());
    constrained[constrained.size() - 1]->_sorted = true;
}

void Skeleton::sortPathConstraint(PathConstraint* constraint) {
    Slot* slot = constraint->getTarget();
    constraint->_active = slot && slot->getBone().isActive() &&
                          (!constraint->_data.isSkinRequired() || skinHolds(_skin, &constraint->_data));
    if (!constraint->_active) return;
    size_t slotIndex = (size_t)slot->getData().getIndex();
    Bone& slotBone = slot->getBone();
    // Path bones can come from the active skin, from the default skin when it differs, and from
    // every skin in the data. The last loop repeats the first two, but sortBone skips bones
    // already sorted.
    if (_skin) sortPathConstraintAttachment(_skin, slotIndex, slotBone);
    if (_data->getDefaultSkin() && _data->getDefaultSkin() != _skin)
        sortPathConstraintAttachment(_data->getDefaultSkin(), slotIndex, slotBone);
    for (size_t i = 0; i < _data->getSkins().size(); ++i)
        sortPathConstraintAttachment(_data->getSkins()[i], slotIndex, slotBone);

    Attachment* attachment = slot->getAttachment();
    if (attachment && attachment->getRTTI().instanceOf(PathAttachment::rtti))
        sortPathConstraintAttachment(attachment, slotBone);

    Vector<Bone*>& constrained = constraint->getBones();
    for (size_t i = 0; i < constrained.size(); ++i) sortBone(constrained[i]);
    _updateCache.add(constraint);
    for (size_t i = 0; i < constrained.size(); ++i) sortReset(constrained[i]->getChildren());
    for (size_t i = 0; i < constrained.size(); ++i) constrained[i]->_sorted = true;
}

void Skeleton::sortTransformConstraint(TransformConstraint* constraint) {
    constraint->_active = constraint->_target && constraint->_target->isActive() &&
                          (!constraint->_data.isSkinRequired() || skinHolds(_skin, &constraint->_data));
    if (!constraint->_active) return;
    sortBone(constraint->_target);
    Vector<Bone*>& constrained = constraint->getBones();
    // In local mode only the parents of the constrained bones are sorted ahead of the constraint,
    // and constrained bones not yet listed are reset each frame. In world mode the constrained
    // bones themselves go first.
    if (constraint->_data.isLocal()) {
        for (size_t i = 0; i < constrained.size(); ++i) {
            Bone* child = constrained[i];
            if (child->getParent()) sortBone(child->getParent());
            if (!updatableListed(_updateCache, child)) _updateCacheReset.add(child);
        }
    } else {
        for (size_t i = 0; i < constrained.size(); ++i) sortBone(constrained[i]);
    }
    _updateCache.add(constraint);
    for (size_t i = 0; i < constrained.size(); ++i) sortReset(constrained[i]->getChildren());
    for (size_t i = 0; i < constrained.size(); ++i) constrained[i]->_sorted = true;
}

void Skeleton::sortPathConstraintAttachment(Skin* skin, size_t slotIndex, Bone& slotBone) {
    // Walks every entry of the skin and keeps only those for the given slot index.
    Skin::AttachmentMap::Entries entries = skin->getAttachments();
    while (entries.hasNext()) {
        Skin::AttachmentMap::Entry& entry = entries.next();
        if (entry._slotIndex == slotIndex) sortPathConstraintAttachment(entry._attachment, slotBone);
    }
}

// A path attachment with no bone list sorts only the slot's bone. Otherwise the list holds groups
// of a count followed by that many bone indices. Example: [2, 4, 7, 1, 3] sorts bones 4 and 7,
// then bone 3. Out-of-range indices are skipped, and i < n stops a group that runs past the end.
void Skeleton::sortPathConstraintAttachment(Attachment* attachment, Bone& slotBone) {
    if (!attachment || !attachment->getRTTI().instanceOf(PathAttachment::rtti)) return;
    Vector<size_t>& pathBones = static_cast<PathAttachment*>(attachment)->getBones();
    if (pathBones.size() == 0) {
        sortBone(&slotBone);
        return;
    }
    for (size_t i = 0, n = pathBones.size(); i < n;) {
        size_t nn = pathBones[i++];
        nn += i;
        while (i < nn && i < n) {
            size_t index = pathBones[i++];
            if (index < _bones.size()) sortBone(_bones[index]);
        }
    }
}

void Skeleton::sortBone(Bone* bone) {
    // Ancestors are listed before the bone through recursion. The mark is set before the add, so
    // each bone appears in the cache at most once per build.
    if (!bone || bone->_sorted) return;
    if (bone->_parent) sortBone(bone->_parent);
    bone->_sorted = true;
    _updateCache.add(bone);
}

void Skeleton::sortReset(Vector<Bone*>& bones) {
    for (size_t i = 0; i < bones.size(); ++i) {
        Bone* bone = bones[i];
        // Inactive bones are skipped along with their subtrees. The walk descends only through
        // bones that were sorted, and it clears each visited bone's mark.
        if (!bone->_active) continue;
        if (bone->_sorted) sortReset(bone->getChildren());
        bone->_sorted = false;
    }
}

void Skeleton::printUpdateCache() {
    for (size_t i = 0; i < _updateCache.size(); ++i) {
        Updatable* updatable = _updateCache[i];
        const RTTI& type = updatable->getRTTI();
        // isExactly matches the record or the class name, so only these four kinds print. Any
        // other item in the cache prints nothing.
        if (type.isExactly(Bone::rtti)) {
            printf("bone %s\n", static_cast<Bone*>(updatable)->getData().getName().buffer());
        } else if (type.isExactly(TransformConstraint::rtti)) {
            printf("transform constraint %s\n",
                   static_cast<TransformConstraint*>(updatable)->getData().getName().buffer());
        } else if (type.isExactly(IkConstraint::rtti)) {
            printf("ik constraint %s\n", static_cast<IkConstraint*>(updatable)->getData().getName().buffer());
        } else if (type.isExactly(PathConstraint::rtti)) {
            printf("path constraint %s\n", static_cast<PathConstraint*>(updatable)->getData().getName().buffer());
        }
    }
}

void Skeleton::updateWorldTransform() {
    // Reset-list bones get their applied transform copied from their local transform before any
    // cache item runs, so the constraints that follow read it.
    for (size_t i = 0; i < _updateCacheReset.size(); ++i) {
        Bone* bone = _updateCacheReset[i];
        bone->_ax = bone->_x;
        bone->_ay = bone->_y;
        bone->_arotation = bone->_rotation;
        bone->_ascaleX = bone->_scaleX;
        bone->_ascaleY = bone->_scaleY;
        bone->_ashearX = bone->_shearX;
        bone->_ashearY = bone->_shearY;
        bone->_appliedValid = true;
    }
    for (size_t i = 0; i < _updateCache.size(); ++i) {
        Updatable* item = _updateCache[i];
        // Bones take the inline world update directly. Constraints run through their virtual
        // update, in cache order.
        if (item->isBone()) {
            Bone* bone = static_cast<Bone*>(item);
            bone->worldFromLocal(bone->_x, bone->_y, bone->_rotation, bone->_scaleX, bone->_scaleY, bone->_shearX,
                                 bone->_shearY);
        } else {
            item->update();
        }
    }
}

void Skeleton::setToSetupPose() {
    setBonesToSetupPose();
    setSlotsToSetupPose();
}

// Resets the local transforms and the constraint mix values from the data. World matrices change
// only at the next updateWorldTransform.
void Skeleton::setBonesToSetupPose() {
    for (size_t i = 0; i < _bones.size(); ++i) _bones[i]->setToSetupPose();
    for (size_t i = 0; i < _ikConstraints.size(); ++i) {
        IkConstraint* c = _ikConstraints[i];
        IkConstraintData& d = c->getData();
        c->_mix = d.getMix();
        c->_softness = d.getSoftness();
        c->_bendDirection = d.getBendDirection();
        c->_compress = d.getCompress();
        c->_stretch = d.getStretch();
    }
    for (size_t i = 0; i < _transformConstraints.size(); ++i) {
        TransformConstraint* c = _transformConstraints[i];
        TransformConstraintData& d = c->getData();
        c->_rotateMix = d.getRotateMix();
        c->_translateMix = d.getTranslateMix();
        c->_scaleMix = d.getScaleMix();
        c->_shearMix = d.getShearMix();
    }
    for (size_t i = 0; i < _pathConstraints.size(); ++i) {
        PathConstraint* c = _pathConstraints[i];
        PathConstraintData& d = c->getData();
        c->_position = d.getPosition();
        c->_spacing = d.getSpacing();
        c->_rotateMix = d.getRotateMix();
        c->_translateMix = d.getTranslateMix();
    }
}

void Skeleton::setSlotsToSetupPose() {
    // The draw order is rebuilt in slot order before each slot resets its colour and attachment.
    _drawOrder.clear();
    for (size_t i = 0; i < _slots.size(); ++i) _drawOrder.add(_slots[i]);
    for (size_t i = 0; i < _slots.size(); ++i) _slots[i]->setToSetupPose();
}

namespace {
template <typename T, typename Index>
T* itemAt(Vector<T*>& list, Index& index, const String& name) {
    int i = index.find(list, name);
    // A negative index from the name index means no match, which maps to nullptr.
    return i < 0 ? nullptr : list[(size_t)i];
}
}  // namespace

Bone* Skeleton::findBone(const String& name) { return itemAt(_bones, _boneIndex, name); }
int Skeleton::findBoneIndex(const String& name) { return _boneIndex.find(_bones, name); }
Slot* Skeleton::findSlot(const String& name) { return itemAt(_slots, _slotIndex, name); }
int Skeleton::findSlotIndex(const String& name) { return _slotIndex.find(_slots, name); }

// Whatever findSkin returns is passed on, and a null result clears the skin.
void Skeleton::setSkin(const String& name) { setSkin(_data->findSkin(name)); }

void Skeleton::setSkin(Skin* newSkin) {
    // Setting the same skin skips the cache rebuild as well.
    if (_skin == newSkin) return;
    if (newSkin) {
        if (_skin) {
            newSkin->attachAll(*this, *_skin);
        } else {
            // With no previous skin, each slot whose setup attachment name the new skin resolves
            // for its slot index shows that attachment. Other slots keep what they show. A null
            // skin changes no slot.
            for (size_t i = 0; i < _slots.size(); ++i) {
                Slot* slot = _slots[i];
                const String& name = slot->getData().getAttachmentName();
                if (name.length() > 0) {
                    Attachment* attachment = newSkin->getAttachment(i, name);
                    if (attachment) slot->setAttachment(attachment);
                }
            }
        }
    }
    _skin = newSkin;
    // Which skin-required bones and constraints are active depends on the skin, so the update
    // order is rebuilt after every change.
    updateCache();
}

Attachment* Skeleton::getAttachment(const String& slotName, const String& attachmentName) {
    return getAttachment(_data->findSlotIndex(slotName), attachmentName);
}

Attachment* Skeleton::getAttachment(int slotIndex, const String& attachmentName) {
    // An empty name or a negative slot index finds nothing. Otherwise the active skin is searched
    // first and the default skin is the fallback.
    if (attachmentName.length() == 0 || slotIndex < 0) return nullptr;
    if (_skin) {
        Attachment* attachment = _skin->getAttachment((size_t)slotIndex, attachmentName);
        if (attachment) return attachment;
    }
    if (_data->getDefaultSkin()) return _data->getDefaultSkin()->getAttachment((size_t)slotIndex, attachmentName);
    return nullptr;
}

void Skeleton::setAttachment(const String& slotName, const String& attachmentName) {
    int i = findSlotIndex(slotName);
    if (i >= 0) {
        Attachment* attachment = nullptr;
        // An empty name clears the slot, and so does a name that neither skin resolves.
        if (attachmentName.length() > 0) attachment = getAttachment(i, attachmentName);
        _slots[(size_t)i]->setAttachment(attachment);
        return;
    }
    // An unknown slot changes nothing; only this message is printed, with no line break.
    printf("Slot not found: %s", slotName.buffer() ? slotName.buffer() : "");
}

IkConstraint* Skeleton::findIkConstraint(const String& name) {
    return itemAt(_ikConstraints, _ikConstraintIndex, name);
}

TransformConstraint* Skeleton::findTransformConstraint(const String& name) {
    return itemAt(_transformConstraints, _transformConstraintIndex, name);
}

PathConstraint* Skeleton::findPathConstraint(const String& name) {
    return itemAt(_pathConstraints, _pathConstraintIndex, name);
}

}  // namespace spine
