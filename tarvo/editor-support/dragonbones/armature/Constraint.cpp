/*
 * Turns bones toward a target bone with inverse kinematics, for one bone (root only) or a two-bone
 * chain (root plus `_bone`), blended by `_weight`. It also sizes a slot's deform-offset buffer and
 * its skinning bone list. `IKConstraint::init` looks bones up by name once. `update` then
 * refreshes the chain and calls `_computeA` or `_computeB`, which rewrite `global.rotation` and
 * rebuild each bone's `globalTransformMatrix`.
 */
#include "editor-support/dragonbones/armature/Constraint.h"

#include <cmath>

#include "editor-support/dragonbones/armature/Armature.h"

namespace dragonBones {

namespace {
float fatan2(float y, float x) { return static_cast<float>(std::atan2(static_cast<double>(y), static_cast<double>(x))); }
float fsqrt(float v) { return static_cast<float>(std::sqrt(static_cast<double>(v))); }
float fcos(float v) { return static_cast<float>(std::cos(static_cast<double>(v))); }
float fsin(float v) { return static_cast<float>(std::sin(static_cast<double>(v))); }
}  // namespace

void IKConstraint::onClear() {
    Constraint::onClear();
    _bendPositive = false;
    _weight = 1.0f;
}

void IKConstraint::init(const ConstraintData* constraintData, Armature* armature) {
    // Init runs once per pooled life: a constraint that already holds data is left alone until
    // `onClear` nulls `_constraintData`.
    if (_constraintData != nullptr || constraintData == nullptr || armature == nullptr) {
        return;
    }
    _constraintData = constraintData;
    _armature = armature;
    // Bones are found by name in this armature, so a data bone the armature lacks leaves the
    // member null and `update` then does nothing.
    _target = constraintData->target != nullptr ? armature->getBone(constraintData->target->name) : nullptr;
    _root = constraintData->root != nullptr ? armature->getBone(constraintData->root->name) : nullptr;
    _bone = constraintData->bone != nullptr ? armature->getBone(constraintData->bone->name) : nullptr;
    const auto* ik = static_cast<const IKConstraintData*>(constraintData);
    _bendPositive = ik->bendPositive;
    _weight = ik->weight;
    if (_root != nullptr) {
        _root->_hasConstraint = true;
    }
}

void IKConstraint::update() {
    if (_root == nullptr || _target == nullptr) {
        return;  // a constraint whose bones the armature lacks does nothing
    }
    // The root is refreshed before the child because `_computeB` reads the root's global position
    // as the chain's pivot.
    _root->updateByConstraint();
    if (_bone != nullptr) {
        _bone->updateByConstraint();
        _computeB();
    } else {
        _computeA();
    }
}

void IKConstraint::invalidUpdate() {
    if (_root != nullptr) {
        _root->invalidUpdate();
    }
    if (_bone != nullptr) {
        _bone->invalidUpdate();
    }
}

void IKConstraint::_computeA() {
    const Transform& ikGlobal = _target->global;
    Transform& global = _root->global;
    Matrix& globalTransformMatrix = _root->globalTransformMatrix;
    float radian = fatan2(ikGlobal.y - global.y, ikGlobal.x - global.x);
    // A bone flipped by negative `scaleX` points opposite to its rotation, so half a turn is added
    // to aim its visible side at the target.
    if (global.scaleX < 0.0f) {
        radian += Transform::PI;
    }
    // `normalizeRadian` takes the short way round. With rotation 3.0 and radian -3.0 the raw
    // difference is -6.0, which normalizes to about 0.28, so weight 0.5 turns about 0.14 rather
    // than -3.0.
    global.rotation += Transform::normalizeRadian(radian - global.rotation) * _weight;
    global.toMatrix(globalTransformMatrix);
}

void IKConstraint::_computeB() {
    const float boneLength = _bone->getBoneData()->length;
    const Bone* parent = _root;
    const Transform& ikGlobal = _target->global;
    Transform& parentGlobal = _root->global;
    Transform& global = _bone->global;
    Matrix& globalTransformMatrix = _bone->globalTransformMatrix;

    // The bone length is projected through the matrix's `a` and `b`, so `lL` includes the bone's
    // global scale.
    const float x = globalTransformMatrix.a * boneLength;
    const float y = globalTransformMatrix.b * boneLength;
    const float lLL = x * x + y * y;
    const float lL = fsqrt(lLL);
    float dX = global.x - parentGlobal.x;
    float dY = global.y - parentGlobal.y;
    const float lPP = dX * dX + dY * dY;
    const float lP = fsqrt(lPP);
    const float rawRadian = global.rotation;
    const float rawParentRadian = parentGlobal.rotation;
    const float rawRadianA = fatan2(dY, dX);

    dX = ikGlobal.x - parentGlobal.x;
    dY = ikGlobal.y - parentGlobal.y;
    const float lTT = dX * dX + dY * dY;
    const float lT = fsqrt(lTT);

    float radianA = 0.0f;
    // The triangle rule fails when one side is at least the sum of the other two. In that case no
    // elbow exists and the upper segment simply aims along the target line.
    if (lL + lP <= lT || lT + lL <= lP || lT + lP <= lL) {
        radianA = fatan2(ikGlobal.y - parentGlobal.y, ikGlobal.x - parentGlobal.x);
        if (lL + lP <= lT) {
            // out of reach: both bones line up towards the target
        } else if (lP < lL) {
            // The target is too close and the upper segment is the shorter one, so it points away.
            // With lP 3, lL 10, lT 2, lT+lP = 5 <= 10, so the root turns half a turn from the
            // target.
            radianA += Transform::PI;
        }
    } else {
        // `h` is the fraction along root-to-target where the elbow's foot lies. With lP 3, lL 4,
        // lT 5: h = (9-16+25)/50 = 0.36 and r = sqrt(9-3.24)/5 = 0.48, so the elbow sits 1.8 along
        // and 2.4 aside.
        const float h = (lPP - lLL + lTT) / (2.0f * lTT);
        const float r = fsqrt(lPP - h * h * lTT) / lT;
        const float hX = parentGlobal.x + (dX * h);
        const float hY = parentGlobal.y + (dY * h);
        const float rX = -dY * r;
        const float rY = dX * r;
        bool isPPR = false;
        const Bone* parentParent = parent->getParent();
        if (parentParent != nullptr) {
            const Matrix& m = parentParent->globalTransformMatrix;
            // A negative determinant means the grandparent's space is mirrored, which swaps which
            // of the two mirror elbows counts as a positive bend.
            isPPR = m.a * m.d - m.b * m.c < 0.0f;
        }
        if (isPPR != _bendPositive) {
            global.x = hX - rX;
            global.y = hY - rY;
        } else {
            global.x = hX + rX;
            global.y = hY + rY;
        }
        // The elbow written into `global.x`/`global.y` serves only for this angle; both are
        // overwritten below from the blended angle.
        radianA = fatan2(global.y - parentGlobal.y, global.x - parentGlobal.x);
    }
    const float dR = Transform::normalizeRadian(radianA - rawRadianA);
    parentGlobal.rotation = rawParentRadian + dR * _weight;
    parentGlobal.toMatrix(_root->globalTransformMatrix);
    const float currentRadianA = rawRadianA + dR * _weight;
    // The child origin is placed on a circle of radius lP about the root at the blended angle, so
    // below weight 1 the elbow lies between the old and solved positions.
    global.x = parentGlobal.x + fcos(currentRadianA) * lP;
    global.y = parentGlobal.y + fsin(currentRadianA) * lP;
    float radianB = fatan2(ikGlobal.y - global.y, ikGlobal.x - global.x);
    if (global.scaleX < 0.0f) {
        radianB += Transform::PI;
    }
    // `dR` is subtracted because the child already inherits the root's turn through
    // `parentGlobal.rotation`; `dB` is only its own extra turn.
    const float dB = Transform::normalizeRadian(radianB - dR - rawRadian);
    global.rotation = parentGlobal.rotation + rawRadian - rawParentRadian + dB * _weight;
    global.toMatrix(globalTransformMatrix);
}

void DeformVertices::onClear() {
    verticesDirty = false;
    vertices.clear();
    bones.clear();
    verticesData = nullptr;
}

void DeformVertices::init(const VerticesData* value, Armature* armature) {
    verticesData = value;
    // `verticesData` is set first and nulled again here, so a null or dataless record leaves the
    // object empty and not dirty.
    if (value == nullptr || value->data == nullptr) {
        verticesDirty = false;
        vertices.clear();
        bones.clear();
        verticesData = nullptr;
        return;
    }
    unsigned vertexCount = 0;
    // A weighted mesh takes its count from the weight table; otherwise the first int of the record
    // is used, and a count of zero or less gives zero. Two zeroed floats are kept per vertex (12
    // vertices give 24).
    if (value->weight != nullptr) {
        vertexCount = value->weight->count;
    } else if (value->data->staticInts != nullptr && value->offset < value->data->staticIntsLength) {
        const int16_t count = value->data->staticInts[value->offset];
        vertexCount = count > 0 ? static_cast<unsigned>(count) : 0u;
    }
    verticesDirty = true;
    vertices.assign(static_cast<std::size_t>(vertexCount) * 2, 0.0f);
    bones.clear();
    if (value->weight != nullptr) {
        for (const BoneData* boneData : value->weight->bones) {
            // Missing bones keep their place so table indices still match.
            bones.push_back(armature != nullptr && boneData != nullptr ? armature->getBone(boneData->name) : nullptr);
        }
    }
}

bool DeformVertices::isBonesUpdate() const {
    for (const Bone* bone : bones) {
        // Null placeholders are skipped; any present bone whose children's transform is dirty
        // means the skinned mesh must be recomputed.
        if (bone != nullptr && bone->_childrenTransformDirty) {
            return true;
        }
    }
    return false;
}

}  // namespace dragonBones
