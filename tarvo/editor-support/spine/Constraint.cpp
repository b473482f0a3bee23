/*
 * Implements three per-frame skeleton constraints: two-bone or one-bone IK, transform (world or
 * local, absolute or relative) and path. Each constructor looks up its bones, and its target bone
 * or slot, by name in the given skeleton and skips names it cannot find; update() does nothing
 * without a target. The world variants write bone matrices directly and then clear _appliedValid.
 * The local variants and IK first rebuild the applied local values from the world matrix and end
 * in updateWorldTransform. For paths, update fills _spaces, samplePathPositions turns them into x,
 * y, rotation triples in _positions, and update reads those back to move, scale and turn the
 * bones.
 */
#include "editor-support/spine/Constraint.h"

#include "editor-support/spine/Attachment.h"

namespace spine {

namespace {
// Degree/radian conversion factors and half and full turns in radians, used by the matrix-based
// constraints, which work in radians.
const float kRadDeg = 57.2957763671875f;
const float kDegRad = 0.017453292f;
const float kPi = 3.1415927f;
const float kPi2 = 6.2831855f;

// Moves an angle by at most one full turn toward [-pi, pi], so a mixed rotation takes the short
// way round; for example 4 becomes 4 - 6.2831855 = -2.283.
float wrapPi(float r) {
    if (r > kPi)
        r -= kPi2;
    else if (r < -kPi)
        r += kPi2;
    return r;
}

float wrapDegrees(float r) { return MathUtil::wrapDegrees(r); }

// The parent matrix of a bone; a root bone uses an identity parent carrying the skeleton's scale.
struct ParentFrame {
    float a, b, c, d, worldX, worldY;
};

ParentFrame parentFrame(Bone& bone) {
    Bone* p = bone.getParent();
    if (p) return ParentFrame{p->getA(), p->getB(), p->getC(), p->getD(), p->getWorldX(), p->getWorldY()};
    Skeleton& s = bone.getSkeleton();
    // A root bone gets the skeleton's scale on the diagonal and the skeleton's position as origin,
    // so the inverse-matrix steps below work the same for root and child bones.
    return ParentFrame{s.getScaleX(), 0, 0, s.getScaleY(), s.getX(), s.getY()};
}
}  // namespace

SPINE_RTTI_IMPL(IkConstraint, Updatable)
SPINE_RTTI_IMPL(TransformConstraint, Updatable)
SPINE_RTTI_IMPL(PathConstraint, Updatable)

// ---- IK ----

IkConstraint::IkConstraint(IkConstraintData& data, Skeleton& skeleton)
    : _data(data), _bendDirection(data.getBendDirection()), _compress(data.getCompress()),
      _stretch(data.getStretch()), _mix(data.getMix()), _softness(data.getSoftness()), _target(nullptr),
      _active(false) {
    // Bones missing from this skeleton are dropped, so _bones may be shorter than the data's list;
    // update() only acts when exactly one or two bones were found.
    _bones.ensureCapacity(data.getBones().size());
    for (size_t i = 0; i < data.getBones().size(); ++i) {
        Bone* bone = skeleton.findBone(data.getBones()[i]->getName());
        if (bone) _bones.add(bone);
    }
    if (data.getTarget()) _target = skeleton.findBone(data.getTarget()->getName());
}

IkConstraint::~IkConstraint() = default;

// With no target bone resolved, the constraint leaves every bone untouched.
void IkConstraint::update() {
    if (!_target) return;
    // One bone is aimed (with optional compress/stretch), two bones are solved as a bend chain,
    // and any other count is ignored.
    switch (_bones.size()) {
        case 1:
            apply(*_bones[0], _target->getWorldX(), _target->getWorldY(), _compress, _stretch, _data.getUniform(), _mix);
            break;
        case 2:
            apply(*_bones[0], *_bones[1], _target->getWorldX(), _target->getWorldY(), _bendDirection, _stretch,
                  _softness, _mix);
            break;
        default:
            break;
    }
}

void IkConstraint::apply(Bone& bone, float targetX, float targetY, bool compress, bool stretch, bool uniform,
                         float alpha) {
    ParentFrame p = parentFrame(bone);
    float pa = p.a, pb = p.b, pc = p.c, pd = p.d;
    // Starts from the negated applied rotation and shearX, so once the target's angle is added the
    // value is the rotation change needed, not an absolute angle.
    float rotationIK = -bone._ashearX - bone._arotation;
    float tx, ty;
    // A world-writing constraint that ran earlier clears _appliedValid; the applied values read
    // below must be rebuilt from the world matrix first.
    if (!bone._appliedValid) bone.recomputeAppliedFromWorld();
    switch (bone._data.getTransformMode()) {
        // Translation-only bones do not inherit the parent's rotation or scale, so the plain world
        // difference from the bone is the aim vector.
        case TransformMode_OnlyTranslation:
            tx = targetX - bone._worldX;
            ty = targetY - bone._worldY;
            break;
        // Adds the parent's rotation back into the result and rebuilds the parent's second column
        // perpendicular to the first with length |det| / |first column|. The rebuilt matrix then
        // has a positive determinant, so the inverse below drops any reflection. The case then
        // falls through to the shared inverse step.
        case TransformMode_NoRotationOrReflection: {
            rotationIK += MathUtil::atan2(pc, pa) * kRadDeg;
            float ps = MathUtil::abs(pa * pd - pb * pc) / (pa * pa + pc * pc);
            pb = -ps * pc;
            pd = ps * pa;
        }
        // fall through
        default: {
            // Puts the target into the parent's local frame through the inverse 2x2 matrix,
            // relative to the bone's applied position. For example, an identity parent at the
            // origin, bone at (0, 0) and target (0, 10) gives tx = 0, ty = 10, an aim angle of 90.
            float x = targetX - p.worldX, y = targetY - p.worldY;
            float d = pa * pd - pb * pc;
            tx = (x * pd - y * pb) / d - bone._ax;
            ty = (y * pa - x * pc) / d - bone._ay;
        }
    }
    rotationIK += MathUtil::atan2(ty, tx) * kRadDeg;
    // A negative scaleX points the bone's x axis backwards, so the aim is turned half a turn to
    // compensate.
    if (bone._ascaleX < 0) rotationIK += 180;
    // Keeps the change within [-180, 180], so alpha mixes it along the shorter way round.
    if (rotationIK > 180)
        rotationIK -= 360;
    else if (rotationIK < -180)
        rotationIK += 360;
    float sx = bone._ascaleX, sy = bone._ascaleY;
    if (compress || stretch) {
        switch (bone._data.getTransformMode()) {
            // For bones that do not inherit scale, the reach is measured on the world difference
            // from the bone instead of the parent-local one.
            case TransformMode_NoScale:
            case TransformMode_NoScaleOrReflection:
                tx = targetX - bone._worldX;
                ty = targetY - bone._worldY;
                break;
            default:
                break;
        }
        float b = bone._data.getLength() * sx, dd = MathUtil::sqrt(tx * tx + ty * ty);
        // Scales only when the target is closer (compress) or farther (stretch) than the scaled
        // bone length, and the length is not near zero. For example, length 10, sx 1, distance 15,
        // alpha 1 and stretch give s = 1.5; with uniform the y scale follows.
        if (((compress && dd < b) || (stretch && dd > b)) && b > 0.0001f) {
            float s = (dd / b - 1) * alpha + 1;
            sx *= s;
            if (uniform) sy *= s;
        }
    }
    // The rotation change is mixed in by alpha; position and shear stay at their applied values.
    bone.updateWorldTransform(bone._ax, bone._ay, bone._arotation + rotationIK * alpha, sx, sy, bone._ashearX,
                              bone._ashearY);
}

void IkConstraint::apply(Bone& parent, Bone& child, float targetX, float targetY, int bendDir, bool stretch,
                         float softness, float alpha) {
    // With no mix the parent is left as it is and only the child's world transform is refreshed
    // from its local values.
    if (alpha == 0) {
        child.updateWorldTransform();
        return;
    }
    // Both bones' applied values are read below, so each is rebuilt from its world matrix when a
    // world-writing constraint made it stale.
    if (!parent._appliedValid) parent.recomputeAppliedFromWorld();
    if (!child._appliedValid) child.recomputeAppliedFromWorld();
    float px = parent._ax, py = parent._ay, psx = parent._ascaleX, sx = psx, psy = parent._ascaleY,
          csx = child._ascaleX;
    int os1, os2, s2;
    // Negative scales are folded into offsets: a flipped parent x adds 180 to the parent angle and
    // flips s2, a flipped parent y flips s2 again, and a flipped child x adds 180 to the child
    // angle.
    if (psx < 0) {
        psx = -psx;
        os1 = 180;
        s2 = -1;
    } else {
        os1 = 0;
        s2 = 1;
    }
    if (psy < 0) {
        psy = -psy;
        s2 = -s2;
    }
    if (csx < 0) {
        csx = -csx;
        os2 = 180;
    } else {
        os2 = 0;
    }
    float cx = child._ax, cy, cwx, cwy, a = parent._a, b = parent._b, c = parent._c, d = parent._d;
    // Treats the parent as uniformly scaled when its two scale magnitudes differ by at most
    // 0.0001; the exact law-of-cosines solve below depends on this.
    bool u = MathUtil::abs(psx - psy) <= 0.0001f;
    // For non-uniform parent scale the child's y offset is dropped (cy = 0), so the child sits on
    // the parent's x axis and the ellipse solve below applies.
    if (!u) {
        cy = 0;
        cwx = a * cx + parent._worldX;
        cwy = c * cx + parent._worldY;
    } else {
        cy = child._ay;
        cwx = a * cx + b * cy + parent._worldX;
        cwy = c * cx + d * cy + parent._worldY;
    }
    ParentFrame pp = parentFrame(parent);
    a = pp.a;
    b = pp.b;
    c = pp.c;
    d = pp.d;
    // id is the inverse determinant of the grandparent frame. The child's world position is
    // brought into that frame relative to the parent's applied position, giving the first
    // segment's vector.
    float id = 1 / (a * d - b * c), x = cwx - pp.worldX, y = cwy - pp.worldY;
    float dx = (x * d - y * b) * id - px, dy = (y * a - x * c) * id - py;
    // l1 is the parent-to-child distance in the parent's frame. l2 is the child's length times its
    // unsigned scaleX.
    float l1 = MathUtil::sqrt(dx * dx + dy * dy), l2 = child._data.getLength() * csx, a1, a2;
    // When the child sits on the parent's origin there is no bend to solve: the parent is aimed
    // alone and the child keeps its local transform with zero rotation.
    if ((double)l1 < 0.0001) {
        apply(parent, targetX, targetY, false, stretch, false, alpha);
        child.updateWorldTransform(cx, cy, 0, child._ascaleX, child._ascaleY, child._ashearX, child._ashearY);
        return;
    }
    // The target goes into the same grandparent frame, relative to the parent's position.
    x = targetX - pp.worldX;
    y = targetY - pp.worldY;
    float tx = (x * d - y * b) * id - px, ty = (y * a - x * c) * id - py;
    float dd = tx * tx + ty * ty;
    // Softness eases the chain toward full reach by pulling the target in when it is near the
    // limit. For example, l1 = l2 = 10, psx = csx = 1, softness 2 and target distance 21 give sd =
    // 3, p = -0.25, then p = 1.125 / 21. The target moves in by 1.125, to 19.875.
    if (softness != 0) {
        softness *= psx * (csx + 1) * 0.5f;
        float td = MathUtil::sqrt(dd), sd = td - l1 - l2 * psx + softness;
        if (sd > 0) {
            float p = MathUtil::min(1.0f, sd / (softness * 2)) - 1;
            p = (sd - softness * (1 - p * p)) / td;
            tx -= p * tx;
            ty -= p * ty;
            dd = tx * tx + ty * ty;
        }
    }
    bool solved = false;
    if (u) {
        l2 *= psx;
        // Law of cosines for the child's bend angle. For example, l1 = l2 = 10 with the target 10
        // away gives cos = (100 - 200) / 200 = -0.5, a bend of 120 degrees in the bend direction.
        float cos = (dd - l1 * l1 - l2 * l2) / (2 * l1 * l2);
        if (cos < -1) {
            cos = -1;
        } else if (cos > 1) {
            cos = 1;
            // Out of reach with stretch on: the parent's x scale grows toward the ratio of target
            // distance to full chain length, mixed by alpha.
            if (stretch) sx *= (MathUtil::sqrt(dd) / (l1 + l2) - 1) * alpha + 1;
        }
        a2 = MathUtil::acos(cos) * bendDir;
        a = l1 + l2 * cos;
        b = l2 * MathUtil::sin(a2);
        // Parent angle: the target's angle minus the angle the bent child arm adds, folded into a
        // single atan2.
        a1 = MathUtil::atan2(ty * a - tx * b, tx * a + ty * b);
        solved = true;
    } else {
        // With non-uniform scale the child's reach traces an ellipse with semi-axes psx * l2 and
        // psy * l2. The code looks for the point where that ellipse, centred at distance l1, meets
        // the circle of the target's distance.
        a = psx * l2;
        b = psy * l2;
        float aa = a * a, bb = b * b, ta = MathUtil::atan2(ty, tx);
        // Coefficients of the quadratic c2 * r^2 + c1 * r + c = 0 in r, the x coordinate of that
        // meeting point along the parent's axis.
        c = bb * l1 * l1 + aa * dd - aa * bb;
        float c1 = -2 * bb * l1, c2 = bb - aa;
        d = c1 * c1 - 4 * c2 * c;
        if (d >= 0) {
            // Numerically stable quadratic roots (q taken with the sign of c1, then roots q / c2
            // and c / q), avoiding cancellation between nearly equal terms. The root of smaller
            // magnitude is kept.
            float q = MathUtil::sqrt(d);
            if (c1 < 0) q = -q;
            q = -(c1 + q) * 0.5f;
            float r0 = q / c2, r1 = c / q;
            float r = MathUtil::abs(r0) < MathUtil::abs(r1) ? r0 : r1;
            // The root is only usable when it lies within the target's distance, so a real y
            // exists on the circle.
            if (r * r <= dd) {
                y = MathUtil::sqrt(dd - r * r) * bendDir;
                a1 = ta - MathUtil::atan2(y, r);
                a2 = MathUtil::atan2(y / psy, (r - l1) / psx);
                solved = true;
            }
        }
        // No meeting point: the target is unreachable. Candidates for the nearest and farthest
        // reachable points are the ellipse ends at angles pi and 0, plus the stationary angle
        // acos(-a * l1 / (aa - bb)) when it is in range.
        if (!solved) {
            float minAngle = kPi, minX = l1 - a, minDist = minX * minX, minY = 0;
            float maxAngle = 0, maxX = l1 + a, maxDist = maxX * maxX, maxY = 0;
            c = -a * l1 / (aa - bb);
            if (c >= -1 && c <= 1) {
                c = MathUtil::acos(c);
                x = a * MathUtil::cos(c) + l1;
                y = b * MathUtil::sin(c);
                d = x * x + y * y;
                if (d < minDist) {
                    minAngle = c;
                    minDist = d;
                    minX = x;
                    minY = y;
                }
                if (d > maxDist) {
                    maxAngle = c;
                    maxDist = d;
                    maxX = x;
                    maxY = y;
                }
            }
            // Takes the nearest pose when the target's squared distance is at or below the
            // midpoint of the extreme squared distances, otherwise the farthest.
            if (dd <= (minDist + maxDist) * 0.5f) {
                a1 = ta - MathUtil::atan2(minY * bendDir, minX);
                a2 = minAngle * bendDir;
            } else {
                a1 = ta - MathUtil::atan2(maxY * bendDir, maxX);
                a2 = maxAngle * bendDir;
            }
        }
    }
    // os is the angle of the child's offset from the parent's axis, sign-corrected by s2. It is
    // removed from the parent angle and added to the child angle.
    float os = MathUtil::atan2(cy, cx) * s2;
    float rotation = parent._arotation;
    // Converts to degrees, adds the parent's flip offset, subtracts the current applied rotation
    // to get a change, then wraps it so alpha mixes along the shorter way round.
    a1 = (a1 - os) * kRadDeg + os1 - rotation;
    if (a1 > 180)
        a1 -= 360;
    else if (a1 < -180)
        a1 += 360;
    // The parent gets the solved rotation change and the (possibly stretched) x scale; its shear
    // is passed as zero.
    parent.updateWorldTransform(px, py, parent._rotation + a1 * alpha, sx, parent._ascaleY, 0, 0);
    rotation = child._arotation;
    // The child angle takes out the child's shearX, applies the sign from negative scales, and
    // adds its flip offset before it becomes a change from its applied rotation.
    a2 = ((a2 + os) * kRadDeg - child._ashearX) * s2 + os2 - rotation;
    if (a2 > 180)
        a2 -= 360;
    else if (a2 < -180)
        a2 += 360;
    child.updateWorldTransform(cx, cy, rotation + a2 * alpha, child._ascaleX, child._ascaleY, child._ashearX,
                               child._ashearY);
}

// ---- Transform ----

TransformConstraint::TransformConstraint(TransformConstraintData& data, Skeleton& skeleton)
    : _data(data), _target(nullptr), _rotateMix(data.getRotateMix()), _translateMix(data.getTranslateMix()),
      _scaleMix(data.getScaleMix()), _shearMix(data.getShearMix()), _active(false) {
    // The target and bones are looked up by name in this skeleton; unresolved bones are dropped
    // and a null target makes update() a no-op.
    if (data.getTarget()) _target = skeleton.findBone(data.getTarget()->getName());
    _bones.ensureCapacity(data.getBones().size());
    for (size_t i = 0; i < data.getBones().size(); ++i) {
        Bone* bone = skeleton.findBone(data.getBones()[i]->getName());
        if (bone) _bones.add(bone);
    }
}

TransformConstraint::~TransformConstraint() = default;

// Picks one of four variants: local or world space, absolute (pull toward the target's values) or
// relative (add the target's values).
void TransformConstraint::update() {
    if (!_target) return;
    if (_data.isLocal()) {
        if (_data.isRelative())
            applyRelativeLocal();
        else
            applyAbsoluteLocal();
    } else {
        if (_data.isRelative())
            applyRelativeWorld();
        else
            applyAbsoluteWorld();
    }
}

void TransformConstraint::applyAbsoluteWorld() {
    float rotateMix = _rotateMix, translateMix = _translateMix, scaleMix = _scaleMix, shearMix = _shearMix;
    Bone& target = *_target;
    float ta = target._a, tb = target._b, tc = target._c, td = target._d;
    // If the target's matrix is reflected (negative determinant), the degree offsets are negated
    // so they turn the same visible way.
    float degRadReflect = ta * td - tb * tc > 0 ? kDegRad : -kDegRad;
    float offsetRotation = _data.getOffsetRotation() * degRadReflect;
    float offsetShearY = _data.getOffsetShearY() * degRadReflect;
    for (size_t i = 0; i < _bones.size(); ++i) {
        Bone& bone = *_bones[i];
        bool modified = false;
        if (rotateMix != 0) {
            float a = bone._a, b = bone._b, c = bone._c, d = bone._d;
            // Turns the bone's matrix by the mixed angle between the target's and the bone's x
            // axes, plus the offset; the bone's scale and shear are kept.
            float r = MathUtil::atan2(tc, ta) - MathUtil::atan2(c, a) + offsetRotation;
            r = wrapPi(r);
            r *= rotateMix;
            float cos = MathUtil::cos(r), sin = MathUtil::sin(r);
            bone._a = cos * a - sin * c;
            bone._b = cos * b - sin * d;
            bone._c = sin * a + cos * c;
            bone._d = sin * b + cos * d;
            modified = true;
        }
        if (translateMix != 0) {
            float tx, ty;
            // The offset point in the target's local space, taken to world, is the position the
            // bone moves toward by translateMix.
            target.localToWorld(_data.getOffsetX(), _data.getOffsetY(), tx, ty);
            bone._worldX += (tx - bone._worldX) * translateMix;
            bone._worldY += (ty - bone._worldY) * translateMix;
            modified = true;
        }
        if (scaleMix > 0) {
            // Each axis length is blended toward the target's axis length plus offset, and the
            // axis is then multiplied by the ratio. For example, bone axis 1, target axis 2,
            // offset 0, mix 0.5 give factor 1.5. Near-zero axes are not divided.
            float s = MathUtil::sqrt(bone._a * bone._a + bone._c * bone._c);
            float ts = MathUtil::sqrt(ta * ta + tc * tc);
            if (s > 0.00001f) s = (s + (ts - s + _data.getOffsetScaleX()) * scaleMix) / s;
            bone._a *= s;
            bone._c *= s;
            s = MathUtil::sqrt(bone._b * bone._b + bone._d * bone._d);
            ts = MathUtil::sqrt(tb * tb + td * td);
            if (s > 0.00001f) s = (s + (ts - s + _data.getOffsetScaleY()) * scaleMix) / s;
            bone._b *= s;
            bone._d *= s;
            modified = true;
        }
        // Blends the angle between the bone's y and x axes toward the target's, plus the offset,
        // and rebuilds the y axis at its old length.
        if (shearMix > 0) {
            float b = bone._b, d = bone._d;
            float by = MathUtil::atan2(d, b);
            float r = MathUtil::atan2(td, tb) - MathUtil::atan2(tc, ta) - (by - MathUtil::atan2(bone._c, bone._a));
            r = wrapPi(r);
            r = by + (r + offsetShearY) * shearMix;
            float s = MathUtil::sqrt(b * b + d * d);
            bone._b = MathUtil::cos(r) * s;
            bone._d = MathUtil::sin(r) * s;
            modified = true;
        }
        // The world matrix was written directly, so the bone's applied local values are now stale.
        // Readers such as IK and the local modes rebuild them before use.
        if (modified) bone._appliedValid = false;
    }
}

void TransformConstraint::applyRelativeWorld() {
    float rotateMix = _rotateMix, translateMix = _translateMix, scaleMix = _scaleMix, shearMix = _shearMix;
    Bone& target = *_target;
    float ta = target._a, tb = target._b, tc = target._c, td = target._d;
    float degRadReflect = ta * td - tb * tc > 0 ? kDegRad : -kDegRad;
    float offsetRotation = _data.getOffsetRotation() * degRadReflect;
    float offsetShearY = _data.getOffsetShearY() * degRadReflect;
    for (size_t i = 0; i < _bones.size(); ++i) {
        Bone& bone = *_bones[i];
        bool modified = false;
        if (rotateMix != 0) {
            float a = bone._a, b = bone._b, c = bone._c, d = bone._d;
            // Relative mode adds the target's full world rotation (plus offset) on top of the
            // bone's own, mixed by rotateMix.
            float r = MathUtil::atan2(tc, ta) + offsetRotation;
            r = wrapPi(r);
            r *= rotateMix;
            float cos = MathUtil::cos(r), sin = MathUtil::sin(r);
            bone._a = cos * a - sin * c;
            bone._b = cos * b - sin * d;
            bone._c = sin * a + cos * c;
            bone._d = sin * b + cos * d;
            modified = true;
        }
        if (translateMix != 0) {
            float tx, ty;
            target.localToWorld(_data.getOffsetX(), _data.getOffsetY(), tx, ty);
            // Adds the target's world offset point to the bone's position instead of moving the
            // bone toward it.
            bone._worldX += tx * translateMix;
            bone._worldY += ty * translateMix;
            modified = true;
        }
        if (scaleMix > 0) {
            // Multiplies each axis by the target's axis length, offset and mixed around 1. For
            // example, target axis 2, offset 0, mix 1 doubles the bone's axis; mix 0.5 gives 1.5.
            float s = (MathUtil::sqrt(ta * ta + tc * tc) - 1 + _data.getOffsetScaleX()) * scaleMix + 1;
            bone._a *= s;
            bone._c *= s;
            s = (MathUtil::sqrt(tb * tb + td * td) - 1 + _data.getOffsetScaleY()) * scaleMix + 1;
            bone._b *= s;
            bone._d *= s;
            modified = true;
        }
        if (shearMix > 0) {
            float r = MathUtil::atan2(td, tb) - MathUtil::atan2(tc, ta);
            r = wrapPi(r);
            float b = bone._b, d = bone._d;
            // The target's shear is its axis angle minus a right angle. That amount, plus offset
            // and mixed, is added to the angle of the bone's y axis.
            r = MathUtil::atan2(d, b) + (r - kPi * 0.5f + offsetShearY) * shearMix;
            float s = MathUtil::sqrt(b * b + d * d);
            bone._b = MathUtil::cos(r) * s;
            bone._d = MathUtil::sin(r) * s;
            modified = true;
        }
        if (modified) bone._appliedValid = false;
    }
}

void TransformConstraint::applyAbsoluteLocal() {
    float rotateMix = _rotateMix, translateMix = _translateMix, scaleMix = _scaleMix, shearMix = _shearMix;
    Bone& target = *_target;
    // The local modes work on applied values, so the target and each bone are rebuilt from world
    // first when stale.
    if (!target._appliedValid) target.recomputeAppliedFromWorld();
    for (size_t i = 0; i < _bones.size(); ++i) {
        Bone& bone = *_bones[i];
        if (!bone._appliedValid) bone.recomputeAppliedFromWorld();
        float rotation = bone._arotation;
        if (rotateMix != 0) {
            // Wrapping the degree difference makes the mix take the shorter way round, for example
            // 350 becomes -10.
            float r = target._arotation - rotation + _data.getOffsetRotation();
            r = wrapDegrees(r);
            rotation += r * rotateMix;
        }
        float x = bone._ax, y = bone._ay;
        if (translateMix != 0) {
            x += (target._ax - x + _data.getOffsetX()) * translateMix;
            y += (target._ay - y + _data.getOffsetY()) * translateMix;
        }
        float scaleX = bone._ascaleX, scaleY = bone._ascaleY;
        if (scaleMix != 0) {
            // The quotient itself becomes the scale (kept as existing art relies on it).
            if (scaleX > 0.00001f) scaleX = (scaleX + (target._ascaleX - scaleX + _data.getOffsetScaleX()) * scaleMix) / scaleX;
            if (scaleY > 0.00001f) scaleY = (scaleY + (target._ascaleY - scaleY + _data.getOffsetScaleY()) * scaleMix) / scaleY;
        }
        float shearY = bone._ashearY;
        if (shearMix != 0) {
            float r = target._ashearY - shearY + _data.getOffsetShearY();
            r = wrapDegrees(r);
            shearY += r * shearMix;
        }
        // Unlike the world modes, the result goes through the bone's normal world update from its
        // new local values.
        bone.updateWorldTransform(x, y, rotation, scaleX, scaleY, bone._ashearX, shearY);
    }
}

void TransformConstraint::applyRelativeLocal() {
    float rotateMix = _rotateMix, translateMix = _translateMix, scaleMix = _scaleMix, shearMix = _shearMix;
    Bone& target = *_target;
    if (!target._appliedValid) target.recomputeAppliedFromWorld();
    for (size_t i = 0; i < _bones.size(); ++i) {
        Bone& bone = *_bones[i];
        if (!bone._appliedValid) bone.recomputeAppliedFromWorld();
        float rotation = bone._arotation;
        // Adds the target's applied rotation, plus offset, to the bone's own, mixed; nothing is
        // wrapped here.
        if (rotateMix != 0) rotation += (target._arotation + _data.getOffsetRotation()) * rotateMix;
        float x = bone._ax, y = bone._ay;
        if (translateMix != 0) {
            x += (target._ax + _data.getOffsetX()) * translateMix;
            y += (target._ay + _data.getOffsetY()) * translateMix;
        }
        float scaleX = bone._ascaleX, scaleY = bone._ascaleY;
        if (scaleMix != 0) {
            // Multiplies by the target's scale, offset and mixed around 1. For example, target
            // scaleX 3, offset 0, mix 0.5 gives a factor of 2. Near-zero bone scales are left
            // alone.
            if (scaleX > 0.00001f) scaleX *= ((target._ascaleX - 1 + _data.getOffsetScaleX()) * scaleMix) + 1;
            if (scaleY > 0.00001f) scaleY *= ((target._ascaleY - 1 + _data.getOffsetScaleY()) * scaleMix) + 1;
        }
        float shearY = bone._ashearY;
        if (shearMix != 0) shearY += (target._ashearY + _data.getOffsetShearY()) * shearMix;
        bone.updateWorldTransform(x, y, rotation, scaleX, scaleY, bone._ashearX, shearY);
    }
}

// ---- Path ----

PathConstraint::PathConstraint(PathConstraintData& data, Skeleton& skeleton)
    : _data(data), _target(nullptr), _position(data.getPosition()), _spacing(data.getSpacing()),
      _rotateMix(data.getRotateMix()), _translateMix(data.getTranslateMix()), _active(false) {
    // Bones are resolved by name and unresolved ones dropped; the target is a slot, since the path
    // comes from the attachment it shows.
    _bones.ensureCapacity(data.getBones().size());
    for (size_t i = 0; i < data.getBones().size(); ++i) {
        Bone* bone = skeleton.findBone(data.getBones()[i]->getName());
        if (bone) _bones.add(bone);
    }
    if (data.getTarget()) _target = skeleton.findSlot(data.getTarget()->getName());
    // _segments holds the ten cumulative segment lengths of one curve, used by the constant-speed
    // sampler.
    _segments.setSize(10, 0);
}

PathConstraint::~PathConstraint() = default;

void PathConstraint::update() {
    if (!_target) return;
    Attachment* baseAttachment = _target->getAttachment();
    // Nothing happens unless the target slot currently shows a path attachment.
    if (!baseAttachment || !baseAttachment->getRTTI().instanceOf(PathAttachment::rtti)) return;
    PathAttachment* attachment = static_cast<PathAttachment*>(baseAttachment);
    float rotateMix = _rotateMix, translateMix = _translateMix;
    bool translate = translateMix > 0, rotate = rotateMix > 0;
    // Both mixes at or below zero leave every bone as it is.
    if (!translate && !rotate) return;

    PathConstraintData& data = _data;
    bool percentSpacing = data.getSpacingMode() == SpacingMode_Percent;
    RotateMode rotateMode = data.getRotateMode();
    bool tangents = rotateMode == RotateMode_Tangent, scale = rotateMode == RotateMode_ChainScale;
    size_t boneCount = _bones.size();
    if (boneCount == 0) return;
    // Tangent mode needs one position per bone. The other modes need one extra position for the
    // last bone's tip, whose direction gives that bone's rotation.
    size_t spacesCount = tangents ? boneCount : boneCount + 1;
    _spaces.setSize(spacesCount, 0);
    float spacing = _spacing;
    // Spacing is worked out per bone when chain scale needs each bone's world length, or when
    // spacing is not a percentage.
    if (scale || !percentSpacing) {
        if (scale) _lengths.setSize(boneCount, 0);
        bool lengthSpacing = data.getSpacingMode() == SpacingMode_Length;
        for (size_t i = 0, n = spacesCount - 1; i < n; ++i) {
            Bone* bone = _bones[i];
            float setupLength = bone->_data.getLength();
            // A zero-length bone adds no space and, for chain scale, records no length, so it
            // cannot scale.
            if (setupLength < 0.00001f) {
                if (scale) _lengths[i] = 0;
                _spaces[i + 1] = 0;
            } else if (percentSpacing) {
                if (scale) {
                    float x = setupLength * bone->_a, y = setupLength * bone->_c;
                    _lengths[i] = MathUtil::sqrt(x * x + y * y);
                }
                _spaces[i + 1] = spacing;
            } else {
                float x = setupLength * bone->_a, y = setupLength * bone->_c;
                float length = MathUtil::sqrt(x * x + y * y);
                if (scale) _lengths[i] = length;
                // Length mode adds the spacing to the bone's setup length; fixed mode uses the
                // spacing alone. Either is then scaled by the bone's world-to-setup length ratio.
                // For example, setup 10, world 20, spacing 2 in length mode give 24.
                _spaces[i + 1] = (lengthSpacing ? setupLength + spacing : spacing) * length / setupLength;
            }
        }
    } else {
        // Percent spacing without chain scale uses the raw percentage; the sampler multiplies it
        // by the path length.
        for (size_t i = 1; i < spacesCount; ++i) _spaces[i] = spacing;
    }

    // Returns the x, y, rotation triples, one per space, starting with the first bone's base
    // point.
    Vector<float>& positions = samplePathPositions(*attachment, (int)spacesCount, tangents,
                                                   data.getPositionMode() == PositionMode_Percent, percentSpacing);
    float boneX = positions[0], boneY = positions[1], offsetRotation = data.getOffsetRotation();
    bool tip;
    // With no rotation offset, chain mode keeps each next bone starting at the rotated tip of the
    // previous one. A non-zero offset is instead turned to radians and negated when the slot's
    // bone is reflected.
    if (offsetRotation == 0) {
        tip = rotateMode == RotateMode_Chain;
    } else {
        tip = false;
        Bone& p = _target->getBone();
        offsetRotation *= p._a * p._d - p._b * p._c > 0 ? kDegRad : -kDegRad;
    }
    // Bone i takes position triple i as its base, and the next triple (at p) as the point it aims
    // at.
    for (size_t i = 0, p = 3; i < boneCount; i++, p += 3) {
        Bone& bone = *_bones[i];
        bone._worldX += (boneX - bone._worldX) * translateMix;
        bone._worldY += (boneY - bone._worldY) * translateMix;
        float x = positions[p], y = positions[p + 1], dx = x - boneX, dy = y - boneY;
        // Chain scale stretches the bone's x axis to the distance between its two path points. For
        // example, length 10, distance 15, rotateMix 1 give s = 1.5.
        if (scale) {
            float length = _lengths[i];
            if (length >= 0.00001f) {
                float s = (MathUtil::sqrt(dx * dx + dy * dy) / length - 1) * rotateMix + 1;
                bone._a *= s;
                bone._c *= s;
            }
        }
        boneX = x;
        boneY = y;
        if (rotate) {
            float a = bone._a, b = bone._b, c = bone._c, d = bone._d, r, cos, sin;
            // Tangent mode uses the sampled tangent. With a zero space the two points coincide, so
            // the next point's stored rotation is used instead of a zero-length direction.
            if (tangents)
                r = positions[p - 1];
            else if (_spaces[i + 1] < 0.00001f)
                r = positions[p + 2];
            else
                r = MathUtil::atan2(dy, dx);
            r -= MathUtil::atan2(c, a);
            // In chain-tip mode the next base point is moved toward where this bone's tip lands
            // after rotating, mixed by rotateMix.
            if (tip) {
                cos = MathUtil::cos(r);
                sin = MathUtil::sin(r);
                float length = bone._data.getLength();
                boneX += (length * (cos * a - sin * c) - dx) * rotateMix;
                boneY += (length * (sin * a + cos * c) - dy) * rotateMix;
            } else {
                r += offsetRotation;
            }
            r = wrapPi(r);
            r *= rotateMix;
            cos = MathUtil::cos(r);
            sin = MathUtil::sin(r);
            bone._a = cos * a - sin * c;
            bone._b = cos * b - sin * d;
            bone._c = sin * a + cos * c;
            bone._d = sin * b + cos * d;
        }
        // The matrix was written directly, so applied local values must be rebuilt by any later
        // reader.
        bone._appliedValid = false;
    }
}

Vector<float>& PathConstraint::samplePathPositions(PathAttachment& path, int spacesCount, bool tangents,
                                                   bool percentPosition, bool percentSpacing) {
    Slot& target = *_target;
    float position = _position;
    // Three floats per space (x, y, rotation). The extra two let tangent mode read x, y one slot
    // past the last triple.
    _positions.setSize(spacesCount * 3 + 2, 0);
    Vector<float>& out = _positions;
    Vector<float>& world = _world;
    bool closed = path.isClosed();
    int verticesLength = (int)path.getWorldVerticesLength();
    // Each path vertex is three (x, y) pairs, 6 floats: handle in, point, handle out. So
    // verticesLength / 6 is the number of points.
    int curveCount = verticesLength / 6;
    int prevCurve = -1;
    float pathLength;

    // Without constant speed the stored per-curve cumulative lengths are used and t is taken
    // linearly within each curve.
    if (!path.isConstantSpeed()) {
        Vector<float>& lengths = path.getLengths();
        // Turns the point count into the index of the last curve: a closed path has as many curves
        // as points, an open one one fewer. lengths[curveCount] is then the total length.
        curveCount -= closed ? 1 : 2;
        if (curveCount < 0 || (size_t)curveCount >= lengths.size()) return out;
        pathLength = lengths[curveCount];
        // Percent position and spacing become absolute distances along the path.
        if (percentPosition) position *= pathLength;
        if (percentSpacing) {
            for (int i = 1; i < spacesCount; ++i) _spaces[i] *= pathLength;
        }
        world.setSize(8, 0);
        for (int i = 0, o = 0, curve = 0; i < spacesCount; i++, o += 3) {
            float space = _spaces[i];
            position += space;
            float p = position;
            // Closed paths wrap the distance into [0, pathLength), and the curve search restarts
            // from the first curve.
            if (closed) {
                p = MathUtil::fmod(p, pathLength);
                if (p < 0) p += pathLength;
                curve = 0;
            } else if (p < 0) {
                if (prevCurve != -2) {
                    prevCurve = -2;
                    path.computeWorldVertices(target, 2, 4, world, 0, 2);
                }
                addBeforePosition(p, world, 0, out, o);
                continue;
            } else if (p > pathLength) {
                if (prevCurve != -3) {
                    prevCurve = -3;
                    path.computeWorldVertices(target, verticesLength - 6, 4, world, 0, 2);
                }
                addAfterPosition(p - pathLength, world, 0, out, o);
                continue;
            }
            // The search goes on from the curve found for the previous space; a position at or before that
            // curve's start (a closed path wrapped, or the spacing is negative) searches from the first curve.
            if (curve > 0 && p <= lengths[curve - 1]) curve = 0;
            for (;; curve++) {
                if (curve > curveCount) {
                    curve = curveCount;
                    break;
                }
                float length = lengths[curve];
                if (p > length) continue;
                if (curve == 0) {
                    p /= length;
                } else {
                    float prev = lengths[curve - 1];
                    p = (p - prev) / (length - prev);
                }
                break;
            }
            // A curve's world points are fetched only when the curve changes: the point, its out
            // handle, the next in handle and the next point.
            if (curve != prevCurve) {
                prevCurve = curve;
                // The closing curve of a closed path joins the last point and out handle with the
                // first in handle and point.
                if (closed && curve == curveCount) {
                    path.computeWorldVertices(target, verticesLength - 4, 4, world, 0, 2);
                    path.computeWorldVertices(target, 0, 4, world, 4, 2);
                } else {
                    path.computeWorldVertices(target, curve * 6 + 2, 8, world, 0, 2);
                }
            }
            // A zero space after the first gets its tangent computed, since its direction cannot
            // come from the distance to the previous point.
            addCurvePosition(p, world[0], world[1], world[2], world[3], world[4], world[5], world[6], world[7], out, o,
                             tangents || (i > 0 && space < 0.00001f));
        }
        return out;
    }

    // A closed path needs one whole curve (six values); a path read with
    // fewer vertices has nothing to sample.
    if (closed && curveCount <= 0) return out;
    // Builds world as point, out, in, point, ... for the whole path, with the first in handle and
    // first point appended at the end, so the closing curve reads like any other.
    if (closed) {
        verticesLength += 2;
        world.setSize(verticesLength, 0);
        path.computeWorldVertices(target, 2, verticesLength - 4, world, 0, 2);
        path.computeWorldVertices(target, 0, 2, world, verticesLength - 4, 2);
        world[verticesLength - 2] = world[0];
        world[verticesLength - 1] = world[1];
    } else {
        // An open path drops the first in handle and the last out handle; the six values per curve
        // then follow the first point.
        curveCount--;
        verticesLength -= 4;
        if (verticesLength < 0) return out;
        world.setSize(verticesLength, 0);
        path.computeWorldVertices(target, 2, verticesLength, world, 0, 2);
    }
    if (curveCount <= 0) return out;

    // _curves holds cumulative approximate curve lengths, each measured as four chords.
    _curves.setSize(curveCount, 0);
    pathLength = 0;
    float x1 = world[0], y1 = world[1], cx1 = 0, cy1 = 0, cx2 = 0, cy2 = 0, x2 = 0, y2 = 0;
    float tmpx, tmpy, dddfx, dddfy, ddfx, ddfy, dfx, dfy;
    for (int i = 0, w = 2; i < curveCount; i++, w += 6) {
        cx1 = world[w];
        cy1 = world[w + 1];
        cx2 = world[w + 2];
        cy2 = world[w + 3];
        x2 = world[w + 4];
        y2 = world[w + 5];
        // Forward differencing of the cubic at step h = 1/4: 3h^2 = 0.1875, 6h^3 = 0.09375, 3h =
        // 0.75. The four chord lengths are summed.
        tmpx = (x1 - cx1 * 2 + cx2) * 0.1875f;
        tmpy = (y1 - cy1 * 2 + cy2) * 0.1875f;
        dddfx = ((cx1 - cx2) * 3 - x1 + x2) * 0.09375f;
        dddfy = ((cy1 - cy2) * 3 - y1 + y2) * 0.09375f;
        ddfx = tmpx * 2 + dddfx;
        ddfy = tmpy * 2 + dddfy;
        dfx = (cx1 - x1) * 0.75f + tmpx + dddfx * 0.16666667f;
        dfy = (cy1 - y1) * 0.75f + tmpy + dddfy * 0.16666667f;
        pathLength += MathUtil::sqrt(dfx * dfx + dfy * dfy);
        dfx += ddfx;
        dfy += ddfy;
        ddfx += dddfx;
        ddfy += dddfy;
        pathLength += MathUtil::sqrt(dfx * dfx + dfy * dfy);
        dfx += ddfx;
        dfy += ddfy;
        pathLength += MathUtil::sqrt(dfx * dfx + dfy * dfy);
        dfx += ddfx + dddfx;
        dfy += ddfy + dddfy;
        pathLength += MathUtil::sqrt(dfx * dfx + dfy * dfy);
        _curves[i] = pathLength;
        x1 = x2;
        y1 = y2;
    }
    // Percent position scales by the measured length. Otherwise the setup-length position is
    // scaled by current over setup length, for example 10 on a path grown from 100 to 200 becomes
    // 20.
    if (percentPosition) {
        position *= pathLength;
    } else {
        Vector<float>& lengths = path.getLengths();
        if ((size_t)curveCount <= lengths.size() && curveCount > 0) position *= pathLength / lengths[curveCount - 1];
    }
    if (percentSpacing) {
        for (int i = 1; i < spacesCount; ++i) _spaces[i] *= pathLength;
    }

    // Within the located curve the sampler builds a finer table of ten segments so that equal
    // distances give equal spacing.
    float curveLength = 0;
    for (int i = 0, o = 0, curve = 0, segment = 0; i < spacesCount; i++, o += 3) {
        float space = _spaces[i];
        position += space;
        float p = position;
        if (closed) {
            p = MathUtil::fmod(p, pathLength);
            if (p < 0) p += pathLength;
            curve = 0;
        } else if (p < 0) {
            addBeforePosition(p, world, 0, out, o);
            continue;
        } else if (p > pathLength) {
            addAfterPosition(p - pathLength, world, verticesLength - 4, out, o);
            continue;
        }
        if (curve > 0 && p <= _curves[curve - 1]) curve = 0;  // as above: only forward searches go on
        for (;; curve++) {
            if (curve >= curveCount) {
                curve = curveCount - 1;
                break;
            }
            float length = _curves[curve];
            if (p > length) continue;
            if (curve == 0) {
                p /= length;
            } else {
                float prev = _curves[curve - 1];
                p = (p - prev) / (length - prev);
            }
            break;
        }
        if (curve != prevCurve) {
            prevCurve = curve;
            // Six floats per curve in world: the curve's start point, two handles and end point
            // begin at curve * 6.
            int ii = curve * 6;
            x1 = world[ii];
            y1 = world[ii + 1];
            cx1 = world[ii + 2];
            cy1 = world[ii + 3];
            cx2 = world[ii + 4];
            cy2 = world[ii + 5];
            x2 = world[ii + 6];
            y2 = world[ii + 7];
            // Same forward differencing at step h = 1/10: 3h^2 = 0.03, 6h^3 = 0.006, 3h = 0.3. The
            // ten cumulative chord lengths go into _segments[0..9].
            tmpx = (x1 - cx1 * 2 + cx2) * 0.03f;
            tmpy = (y1 - cy1 * 2 + cy2) * 0.03f;
            dddfx = ((cx1 - cx2) * 3 - x1 + x2) * 0.006f;
            dddfy = ((cy1 - cy2) * 3 - y1 + y2) * 0.006f;
            ddfx = tmpx * 2 + dddfx;
            ddfy = tmpy * 2 + dddfy;
            dfx = (cx1 - x1) * 0.3f + tmpx + dddfx * 0.16666667f;
            dfy = (cy1 - y1) * 0.3f + tmpy + dddfy * 0.16666667f;
            curveLength = MathUtil::sqrt(dfx * dfx + dfy * dfy);
            _segments[0] = curveLength;
            for (ii = 1; ii < 8; ii++) {
                dfx += ddfx;
                dfy += ddfy;
                ddfx += dddfx;
                ddfy += dddfy;
                curveLength += MathUtil::sqrt(dfx * dfx + dfy * dfy);
                _segments[ii] = curveLength;
            }
            dfx += ddfx;
            dfy += ddfy;
            curveLength += MathUtil::sqrt(dfx * dfx + dfy * dfy);
            _segments[8] = curveLength;
            dfx += ddfx + dddfx;
            dfy += ddfy + dddfy;
            curveLength += MathUtil::sqrt(dfx * dfx + dfy * dfy);
            _segments[9] = curveLength;
            segment = 0;
        }
        // p was the fraction of the curve's length; multiplying gives a distance to look up in the
        // segment table.
        p *= curveLength;
        // Within the same curve the segment search goes on from the segment found last, unless the position is
        // at or before that segment's start (a closed path wrapping within one curve, a negative spacing).
        if (segment > 0 && p <= _segments[segment - 1]) segment = 0;
        for (;; segment++) {
            if (segment >= 10) {
                segment = 9;
                break;
            }
            float length = _segments[segment];
            if (p > length) continue;
            if (segment == 0) {
                p /= length;
            } else {
                float prev = _segments[segment - 1];
                p = segment + (p - prev) / (length - prev);
            }
            break;
        }
        // p is now segment index plus fraction (0..10), so times 0.1 gives the curve parameter t
        // in 0..1.
        addCurvePosition(p * 0.1f, x1, y1, cx1, cy1, cx2, cy2, x2, y2, out, o, tangents || (i > 0 && space < 0.00001f));
    }
    return out;
}

// Places a point p units (negative before the start) along the line from temp[i] toward temp[i +
// 2], storing that line's angle as rotation.
void PathConstraint::addBeforePosition(float p, Vector<float>& temp, int i, Vector<float>& output, int o) {
    float x1 = temp[i], y1 = temp[i + 1], dx = temp[i + 2] - x1, dy = temp[i + 3] - y1,
          r = MathUtil::atan2(dy, dx);
    output[o] = x1 + p * MathUtil::cos(r);
    output[o + 1] = y1 + p * MathUtil::sin(r);
    output[o + 2] = r;
}

// Places a point p units past temp[i + 2], continuing the line from temp[i] through it, with that
// line's angle as rotation.
void PathConstraint::addAfterPosition(float p, Vector<float>& temp, int i, Vector<float>& output, int o) {
    float x1 = temp[i + 2], y1 = temp[i + 3], dx = x1 - temp[i], dy = y1 - temp[i + 1], r = MathUtil::atan2(dy, dx);
    output[o] = x1 + p * MathUtil::cos(r);
    output[o + 1] = y1 + p * MathUtil::sin(r);
    output[o + 2] = r;
}

void PathConstraint::addCurvePosition(float p, float x1, float y1, float cx1, float cy1, float cx2, float cy2,
                                      float x2, float y2, Vector<float>& output, int o, bool tangents) {
    // At t near zero, or NaN from a zero-length curve or segment, the start point is used, with
    // the direction toward the first handle.
    if (p < 0.00001f || MathUtil::isNan(p)) {
        output[o] = x1;
        output[o + 1] = y1;
        output[o + 2] = MathUtil::atan2(cy1 - y1, cx1 - x1);
        return;
    }
    // Evaluates the cubic Bezier with Bernstein weights (1-t)^3, 3(1-t)^2 t, 3(1-t) t^2, t^3.
    float tt = p * p, ttt = tt * p, u = 1 - p, uu = u * u, uuu = uu * u;
    float ut = u * p, ut3 = ut * 3, uut3 = u * ut3, utt3 = ut3 * p;
    float x = x1 * uuu + cx1 * uut3 + cx2 * utt3 + x2 * ttt, y = y1 * uuu + cy1 * uut3 + cy2 * utt3 + y2 * ttt;
    output[o] = x;
    output[o + 1] = y;
    // The tangent is the direction from the quadratic through the first three control points at t
    // to the curve point, which lies along the cubic's tangent. Near t = 0 the first handle
    // direction is used instead.
    if (tangents) {
        if ((double)p < 0.001)
            output[o + 2] = MathUtil::atan2(cy1 - y1, cx1 - x1);
        else
            output[o + 2] = MathUtil::atan2(y - (y1 * uu + cy1 * ut * 2 + cy2 * tt),
                                            x - (x1 * uu + cx1 * ut * 2 + cx2 * tt));
    }
}

}  // namespace spine
