/*
 * Implements the keyframe timelines of a skeletal animation and the Animation that applies them to
 * a Skeleton. Most timelines keep their keys in one flat float array, with each key's time
 * followed by its values, and CurveTimeline holds the curve data used to interpolate between
 * neighbouring keys. On apply a timeline finds the keys around the requested time, computes the
 * keyed value, and blends it into a bone, slot, draw order or constraint according to alpha, the
 * MixBlend mode and the MixDirection. Animation gathers its timelines' property ids, sorted and
 * deduplicated for lookup. It applies its timelines either through the rotate, translate and other
 * grouping built by regroup, or in list order through Timeline::applyAll.
 */
#include "editor-support/spine/Animation.h"

#include <algorithm>
#include <cfloat>

#include "editor-support/spine/Attachment.h"
#include "editor-support/spine/Constraint.h"
#include "editor-support/spine/Skeleton.h"
#include "editor-support/spine/TimelineApply.h"

namespace spine {

using timelinebody::activeBone;
using timelinebody::applyRotate;
using timelinebody::applyTranslate;
using timelinebody::blendBonePair;
using timelinebody::keyPercent;
using timelinebody::keyValuesAt;
using timelinebody::kShearFields;
using timelinebody::kTranslateFields;
using timelinebody::pairAt;

namespace {

// Returns the slot only when the index is inside the slot list and the slot's bone is active;
// otherwise it returns nullptr, and every caller in this file then returns without touching the
// skeleton.
Slot* activeSlot(Skeleton& skeleton, int index) {
    if (index < 0 || (size_t)index >= skeleton.getSlots().size()) return nullptr;
    Slot* slot = skeleton.getSlots()[index];
    return slot->getBone().isActive() ? slot : nullptr;
}

// Returns the same null-or-active answer for an IK, transform or path constraint list, so a bad
// index or an inactive constraint skips the timeline.
template <typename T>
T* activeConstraint(Vector<T*>& list, int index) {
    if (index < 0 || (size_t)index >= list.size()) return nullptr;
    T* constraint = list[index];
    return constraint->isActive() ? constraint : nullptr;
}

}  // namespace

SPINE_RTTI_IMPL_ROOT(Timeline)
SPINE_RTTI_IMPL(CurveTimeline, Timeline)
SPINE_RTTI_IMPL(RotateTimeline, CurveTimeline)
SPINE_RTTI_IMPL(TranslateTimeline, CurveTimeline)
SPINE_RTTI_IMPL(ScaleTimeline, TranslateTimeline)
SPINE_RTTI_IMPL(ShearTimeline, TranslateTimeline)
SPINE_RTTI_IMPL(ColorTimeline, CurveTimeline)
SPINE_RTTI_IMPL(TwoColorTimeline, CurveTimeline)
SPINE_RTTI_IMPL(AttachmentTimeline, Timeline)
SPINE_RTTI_IMPL(DeformTimeline, CurveTimeline)
SPINE_RTTI_IMPL(EventTimeline, Timeline)
SPINE_RTTI_IMPL(DrawOrderTimeline, Timeline)
SPINE_RTTI_IMPL(IkConstraintTimeline, CurveTimeline)
SPINE_RTTI_IMPL(TransformConstraintTimeline, CurveTimeline)
SPINE_RTTI_IMPL(PathConstraintPositionTimeline, CurveTimeline)
SPINE_RTTI_IMPL(PathConstraintSpacingTimeline, PathConstraintPositionTimeline)
SPINE_RTTI_IMPL(PathConstraintMixTimeline, CurveTimeline)

Timeline::~Timeline() = default;

// ---- CurveTimeline ----

CurveTimeline::CurveTimeline(int frameCount) {
    // One block of BEZIER_SIZE floats per gap between consecutive keys, so 4 keys give 3 blocks;
    // with one key or none there is no gap and the array stays empty, which makes the setters
    // below no-ops and getCurveType report LINEAR.
    if (frameCount > 1) _curves.setSize((size_t)(frameCount - 1) * BEZIER_SIZE, 0);
}

// The first float of a key's block is its curve type; out-of-range indexes, including the last
// key, which begins no block, are ignored.
void CurveTimeline::setLinear(size_t frameIndex) {
    if (frameIndex * BEZIER_SIZE < _curves.size()) _curves[frameIndex * BEZIER_SIZE] = LINEAR;
}

void CurveTimeline::setStepped(size_t frameIndex) {
    if (frameIndex * BEZIER_SIZE < _curves.size()) _curves[frameIndex * BEZIER_SIZE] = STEPPED;
}

// An index past the stored blocks reads as LINEAR instead of reading outside the array.
float CurveTimeline::getCurveType(size_t frameIndex) {
    size_t index = frameIndex * BEZIER_SIZE;
    return index < _curves.size() ? _curves[index] : LINEAR;
}

// Samples the curve with control points (cx1, cy1) and (cx2, cy2) into the key's block by forward
// differencing: the marker goes first and x, y pairs follow, each pair stepping by a first
// difference that grows by a second difference, which grows by a third. A block that would run
// past the array is left untouched.
void CurveTimeline::setCurve(size_t frameIndex, float cx1, float cy1, float cx2, float cy2) {
    size_t i = frameIndex * BEZIER_SIZE;
    if (i + BEZIER_SIZE > _curves.size()) return;
    float tmpx = (-cx1 * 2 + cx2) * 0.03f, tmpy = (-cy1 * 2 + cy2) * 0.03f;
    float dddfx = ((cx1 - cx2) * 3 + 1) * 0.006f, dddfy = ((cy1 - cy2) * 3 + 1) * 0.006f;
    float ddfx = tmpx * 2 + dddfx, ddfy = tmpy * 2 + dddfy;
    float dfx = cx1 * 0.3f + tmpx + dddfx * 0.16666667f, dfy = cy1 * 0.3f + tmpy + dddfy * 0.16666667f;
    float x = dfx, y = dfy;
    _curves[i++] = BEZIER;
    // After the marker, i has moved one slot on, so n marks the end of the block and the loop
    // fills the rest of it two floats at a time.
    for (size_t n = i + BEZIER_SIZE - 1; i < n; i += 2) {
        _curves[i] = x;
        _curves[i + 1] = y;
        dfx += ddfx;
        dfy += ddfy;
        ddfx += dddfx;
        ddfy += dddfy;
        x += dfx;
        y += dfy;
    }
}

// ---- Rotate ----

RotateTimeline::RotateTimeline(int frameCount) : CurveTimeline(frameCount), _boneIndex(0) {
    // The kind tag lets applyAll and applyGrouped call applyRotate directly instead of going
    // through the virtual apply.
    _kind = Kind_Rotate;
    _frames.setSize((size_t)frameCount * ENTRIES, 0);
}

void RotateTimeline::setFrame(int frameIndex, float time, float degrees) {
    // Doubling the index addresses pairs: key 3 writes its time to slot 6 and its angle to slot 7.
    frameIndex <<= 1;
    _frames[frameIndex] = time;
    _frames[frameIndex + 1] = degrees;
}

// The type sits in the top byte and the bone index is added below it, so ids of different types
// stay apart while the index is below 2^24; Animation sorts and deduplicates these ids.
int RotateTimeline::getPropertyId() { return ((int)TimelineType_Rotate << 24) + _boneIndex; }

void RotateTimeline::apply(Skeleton& skeleton, float, float time, Vector<Event*>*, float alpha, MixBlend blend,
                           MixDirection) {
    // Only time, alpha and blend reach applyRotate; lastTime, events and direction play no part
    // for this timeline.
    applyRotate(*this, skeleton, time, alpha, blend);
}

// ---- Translate, scale, shear ----

TranslateTimeline::TranslateTimeline(int frameCount) : CurveTimeline(frameCount), _boneIndex(0) {
    _kind = Kind_Translate;
    _frames.setSize((size_t)frameCount * ENTRIES, 0);
}

void TranslateTimeline::setFrame(int frameIndex, float time, float x, float y) {
    // Key k starts at k * ENTRIES and holds time, x, y in that order.
    frameIndex *= ENTRIES;
    _frames[frameIndex] = time;
    _frames[frameIndex + 1] = x;
    _frames[frameIndex + 2] = y;
}

int TranslateTimeline::getPropertyId() { return ((int)TimelineType_Translate << 24) + _boneIndex; }
int ScaleTimeline::getPropertyId() { return ((int)TimelineType_Scale << 24) + _boneIndex; }
int ShearTimeline::getPropertyId() { return ((int)TimelineType_Shear << 24) + _boneIndex; }

void TranslateTimeline::apply(Skeleton& skeleton, float, float time, Vector<Event*>*, float alpha, MixBlend blend,
                              MixDirection) {
    // The same helper is called directly from applyAll and applyGrouped, so this virtual path and
    // those fast paths give the same result.
    applyTranslate(*this, skeleton, time, alpha, blend);
}

void ShearTimeline::apply(Skeleton& skeleton, float, float time, Vector<Event*>*, float alpha, MixBlend blend,
                          MixDirection) {
    Bone* bone = activeBone(skeleton, _boneIndex);
    // Skips inactive or out-of-range bones and timelines that have no keys.
    if (!bone || _frames.size() == 0) return;
    // x and y start at zero so they hold defined values even when pairAt reports no key value;
    // that result is passed on as keyed.
    float x = 0, y = 0;
    const bool keyed = pairAt(*this, _frames, time, x, y);
    blendBonePair<kShearFields>(bone, keyed, x, y, alpha, blend);
}

// Keyed scales are multipliers of the setup scale. When alpha is below one, the blend is arranged
// so the value never has to pass through zero.
void ScaleTimeline::apply(Skeleton& skeleton, float, float time, Vector<Event*>*, float alpha, MixBlend blend,
                          MixDirection direction) {
    Bone* bone = activeBone(skeleton, _boneIndex);
    if (!bone || _frames.size() == 0) return;
    BoneData& data = bone->getData();
    float x, y;
    // With no key value at time, Setup restores the setup scale, First eases toward it by alpha,
    // and Replace and Add leave the bone alone.
    if (!pairAt(*this, _frames, time, x, y)) {
        if (blend == MixBlend_Setup) {
            bone->setScaleX(data.getScaleX());
            bone->setScaleY(data.getScaleY());
        } else if (blend == MixBlend_First) {
            bone->setScaleX(bone->getScaleX() + (data.getScaleX() - bone->getScaleX()) * alpha);
            bone->setScaleY(bone->getScaleY() + (data.getScaleY() - bone->getScaleY()) * alpha);
        }
        return;
    }
    // Example: a keyed 2 on a bone whose setup scale X is 0.5 gives an absolute scale of 1.
    x *= data.getScaleX();
    y *= data.getScaleY();
    if (alpha == 1) {
        // Add stacks the keyed change on what earlier timelines wrote: current 1.2, keyed 1 and
        // setup 0.5 give 1.2 + 1 - 0.5 = 1.7.
        if (blend == MixBlend_Add) {
            bone->setScaleX(bone->getScaleX() + x - data.getScaleX());
            bone->setScaleY(bone->getScaleY() + y - data.getScaleY());
        } else {
            bone->setScaleX(x);
            bone->setScaleY(y);
        }
        return;
    }
    float bx, by;
    // Mixing out keeps the base's sign and takes only the keyed magnitude: base -1, keyed 2 and
    // alpha 0.5 give -1 + (-2 + 1) * 0.5 = -1.5.
    if (direction == MixDirection_Out) {
        switch (blend) {
            case MixBlend_Setup:
                bx = data.getScaleX();
                by = data.getScaleY();
                bone->setScaleX(bx + (MathUtil::abs(x) * MathUtil::sign(bx) - bx) * alpha);
                bone->setScaleY(by + (MathUtil::abs(y) * MathUtil::sign(by) - by) * alpha);
                break;
            case MixBlend_First:
            case MixBlend_Replace:
                bx = bone->getScaleX();
                by = bone->getScaleY();
                bone->setScaleX(bx + (MathUtil::abs(x) * MathUtil::sign(bx) - bx) * alpha);
                bone->setScaleY(by + (MathUtil::abs(y) * MathUtil::sign(by) - by) * alpha);
                break;
            case MixBlend_Add:
                bx = bone->getScaleX();
                by = bone->getScaleY();
                bone->setScaleX(bx + (MathUtil::abs(x) * MathUtil::sign(bx) - data.getScaleX()) * alpha);
                bone->setScaleY(by + (MathUtil::abs(y) * MathUtil::sign(by) - data.getScaleY()) * alpha);
                break;
        }
        return;
    }
    // Mixing in gives the base the keyed value's sign before interpolating: setup 1, keyed -2 and
    // alpha 0.5 make the base -1, then -1 + (-2 + 1) * 0.5 = -1.5.
    switch (blend) {
        case MixBlend_Setup:
            bx = MathUtil::abs(data.getScaleX()) * MathUtil::sign(x);
            by = MathUtil::abs(data.getScaleY()) * MathUtil::sign(y);
            bone->setScaleX(bx + (x - bx) * alpha);
            bone->setScaleY(by + (y - by) * alpha);
            break;
        case MixBlend_First:
        case MixBlend_Replace:
            bx = MathUtil::abs(bone->getScaleX()) * MathUtil::sign(x);
            by = MathUtil::abs(bone->getScaleY()) * MathUtil::sign(y);
            bone->setScaleX(bx + (x - bx) * alpha);
            bone->setScaleY(by + (y - by) * alpha);
            break;
        // Add applies the sign rule to both the current scale and the setup offset it removes,
        // then adds the alpha-scaled difference.
        case MixBlend_Add:
            bx = MathUtil::sign(x);
            by = MathUtil::sign(y);
            bone->setScaleX(MathUtil::abs(bone->getScaleX()) * bx + (x - MathUtil::abs(data.getScaleX()) * bx) * alpha);
            bone->setScaleY(MathUtil::abs(bone->getScaleY()) * by + (y - MathUtil::abs(data.getScaleY()) * by) * alpha);
            break;
    }
}

// ---- Colour ----

ColorTimeline::ColorTimeline(int frameCount) : CurveTimeline(frameCount), _slotIndex(0) {
    // Colour keys are the time followed by r, g, b, a, a layout the static_assert in apply checks.
    _frames.setSize((size_t)frameCount * ENTRIES, 0);
}

void ColorTimeline::setFrame(int frameIndex, float time, float r, float g, float b, float a) {
    frameIndex *= ENTRIES;
    _frames[frameIndex] = time;
    _frames[frameIndex + 1] = r;
    _frames[frameIndex + 2] = g;
    _frames[frameIndex + 3] = b;
    _frames[frameIndex + 4] = a;
}

int ColorTimeline::getPropertyId() { return ((int)TimelineType_Color << 24) + _slotIndex; }

void ColorTimeline::apply(Skeleton& skeleton, float, float time, Vector<Event*>*, float alpha, MixBlend blend,
                          MixDirection) {
    Slot* slot = activeSlot(skeleton, _slotIndex);
    if (!slot || _frames.size() == 0) return;
    Color& color = slot->getColor();
    Color& setup = slot->getData().getColor();
    // Before the first key, Setup snaps to the slot's setup colour, First eases toward it by
    // alpha, and the other blends keep the current colour.
    if (time < _frames[0]) {
        if (blend == MixBlend_Setup)
            color.set(setup);
        else if (blend == MixBlend_First)
            color.add((setup.r - color.r) * alpha, (setup.g - color.g) * alpha, (setup.b - color.b) * alpha,
                      (setup.a - color.a) * alpha);
        return;
    }
    static_assert(ENTRIES == 5, "a colour key is its time and four values");
    // keyValuesAt writes the four channels for time into v, in key order.
    float v[4];
    keyValuesAt(*this, _frames, time, v);
    const float r = v[0], g = v[1], b = v[2], a = v[3];
    // Full alpha replaces the colour under every blend, Add included. Otherwise Setup first resets
    // to setup so the mix starts there: setup r 1, keyed r 0 and alpha 0.25 give 0.75.
    if (alpha == 1) {
        color.set(r, g, b, a);
    } else {
        if (blend == MixBlend_Setup) color.set(setup);
        color.add((r - color.r) * alpha, (g - color.g) * alpha, (b - color.b) * alpha, (a - color.a) * alpha);
    }
}

TwoColorTimeline::TwoColorTimeline(int frameCount) : CurveTimeline(frameCount), _slotIndex(0) {
    _frames.setSize((size_t)frameCount * ENTRIES, 0);
}

void TwoColorTimeline::setFrame(int frameIndex, float time, float r, float g, float b, float a, float r2, float g2,
                                float b2) {
    frameIndex *= ENTRIES;
    _frames[frameIndex] = time;
    _frames[frameIndex + 1] = r;
    _frames[frameIndex + 2] = g;
    _frames[frameIndex + 3] = b;
    _frames[frameIndex + 4] = a;
    _frames[frameIndex + 5] = r2;
    _frames[frameIndex + 6] = g2;
    _frames[frameIndex + 7] = b2;
}

int TwoColorTimeline::getPropertyId() { return ((int)TimelineType_TwoColor << 24) + _slotIndex; }

void TwoColorTimeline::apply(Skeleton& skeleton, float, float time, Vector<Event*>*, float alpha, MixBlend blend,
                             MixDirection) {
    Slot* slot = activeSlot(skeleton, _slotIndex);
    if (!slot || _frames.size() == 0) return;
    Color& light = slot->getColor();
    // The dark colour has no keyed alpha: full alpha forces it to 1, and mixing adds 0 to it, so
    // it keeps its current value.
    Color& dark = slot->getDarkColor();
    Color& setupLight = slot->getData().getColor();
    Color& setupDark = slot->getData().getDarkColor();
    if (time < _frames[0]) {
        if (blend == MixBlend_Setup) {
            light.set(setupLight);
            dark.set(setupDark);
        } else if (blend == MixBlend_First) {
            // First eases all four light channels but only the three dark ones toward setup.
            light.r += (setupLight.r - light.r) * alpha;
            light.g += (setupLight.g - light.g) * alpha;
            light.b += (setupLight.b - light.b) * alpha;
            light.a += (setupLight.a - light.a) * alpha;
            dark.r += (setupDark.r - dark.r) * alpha;
            dark.g += (setupDark.g - dark.g) * alpha;
            dark.b += (setupDark.b - dark.b) * alpha;
        }
        return;
    }
    static_assert(ENTRIES == 8, "a two-colour key is its time and seven values");
    float v[7];
    keyValuesAt(*this, _frames, time, v);
    const float r = v[0], g = v[1], b = v[2], a = v[3], r2 = v[4], g2 = v[5], b2 = v[6];
    if (alpha == 1) {
        light.set(r, g, b, a);
        dark.set(r2, g2, b2, 1);
    } else {
        if (blend == MixBlend_Setup) {
            light.set(setupLight);
            dark.set(setupDark);
        }
        light.add((r - light.r) * alpha, (g - light.g) * alpha, (b - light.b) * alpha, (a - light.a) * alpha);
        dark.add((r2 - dark.r) * alpha, (g2 - dark.g) * alpha, (b2 - dark.b) * alpha, 0);
    }
}

// ---- Attachment ----

AttachmentTimeline::AttachmentTimeline(int frameCount) : _slotIndex(0) {
    // Attachment keys are one time each, with names in a parallel list filled with empty strings,
    // which setAttachment reads as no attachment.
    _frames.setSize((size_t)frameCount, 0);
    _attachmentNames.ensureCapacity((size_t)frameCount);
    for (int i = 0; i < frameCount; ++i) _attachmentNames.add(String());
}

void AttachmentTimeline::setFrame(int frameIndex, float time, const String& attachmentName) {
    _frames[frameIndex] = time;
    _attachmentNames[frameIndex] = attachmentName;
}

int AttachmentTimeline::getPropertyId() { return ((int)TimelineType_Attachment << 24) + _slotIndex; }

// A null or empty name clears the slot; any other name is looked up by slot index on the skeleton.
// apply calls this only after activeSlot has accepted the index.
void AttachmentTimeline::setAttachment(Skeleton& skeleton, int slotIndex, const String* name) {
    Slot* slot = skeleton.getSlots()[slotIndex];
    if (!name || name->length() == 0)
        slot->setAttachment(nullptr);
    else
        slot->setAttachment(skeleton.getAttachment(slotIndex, *name));
}

// Alpha is never read: attachments switch outright rather than blend.
void AttachmentTimeline::apply(Skeleton& skeleton, float, float time, Vector<Event*>*, float, MixBlend blend,
                               MixDirection direction) {
    Slot* slot = activeSlot(skeleton, _slotIndex);
    if (!slot || _frames.size() == 0) return;
    // Mixing out under Setup restores the setup attachment at any time, even after the keys.
    if (direction == MixDirection_Out && blend == MixBlend_Setup) {
        setAttachment(skeleton, _slotIndex, &slot->getData().getAttachmentName());
        return;
    }
    // Before the first key, only Setup and First restore the setup attachment; Replace and Add
    // keep the current one.
    if (time < _frames[0]) {
        if (blend == MixBlend_Setup || blend == MixBlend_First)
            setAttachment(skeleton, _slotIndex, &slot->getData().getAttachmentName());
        return;
    }
    size_t frameIndex;
    // At or past the last key, its name holds; otherwise one less than the search result is the
    // key applied.
    if (!(time < _frames[_frames.size() - 1]))
        frameIndex = _frames.size() - 1;
    else
        frameIndex = (size_t)(Animation::binarySearch(_frames, time, 1) - 1);
    setAttachment(skeleton, _slotIndex, &_attachmentNames[frameIndex]);
}

// ---- Deform ----

DeformTimeline::DeformTimeline(int frameCount) : CurveTimeline(frameCount), _slotIndex(0), _attachmentId(0) {
    // One time per key; each key's vertex list sits in _frameVertices at the same index.
    _frames.setSize((size_t)frameCount, 0);
    _frameVertices.ensureCapacity((size_t)frameCount);
    for (int i = 0; i < frameCount; ++i) _frameVertices.add(Vector<float>());
}

void DeformTimeline::setFrame(int frameIndex, float time, Vector<float>& vertices) {
    _frames[frameIndex] = time;
    _frameVertices[frameIndex].clearAndAddAll(vertices);
}

void DeformTimeline::setAttachment(VertexAttachment* attachment) {
    _attachment.set(attachment);
    // _attachmentId feeds getPropertyId, and a null attachment gives 0.
    _attachmentId = attachment != nullptr ? attachment->getId() : 0;
}

int DeformTimeline::getPropertyId() { return ((int)TimelineType_Deform << 24) + _slotIndex + _attachmentId; }

void DeformTimeline::apply(Skeleton& skeleton, float, float time, Vector<Event*>*, float alpha, MixBlend blend,
                           MixDirection) {
    Slot* slot = activeSlot(skeleton, _slotIndex);
    if (!slot || _frames.size() == 0) return;
    Attachment* slotAttachment = slot->getAttachment();
    // Only vertex attachments carry deform data; with no attachment, or any other kind, the slot
    // is left unchanged.
    if (!slotAttachment || !slotAttachment->getRTTI().instanceOf(VertexAttachment::rtti)) return;
    VertexAttachment* attachment = static_cast<VertexAttachment*>(slotAttachment);
    // Both links compared as they were set (a destroyed attachment matches
    // only what was linked to it, never one made at its address later).
    if (!attachment->getDeformLink().sameAs(_attachment)) return;

    Vector<float>& deform = slot->getDeform();
    // An empty deform list has nothing to blend from, so the blend is forced to Setup.
    if (deform.size() == 0) blend = MixBlend_Setup;
    // The first key's size sets how many floats are written. Unweighted keys are blended against
    // the setup vertices; weighted keys are blended against zero.
    size_t vertexCount = _frameVertices[0].size();
    bool weighted = attachment->getBones().size() > 0;
    Vector<float>& setupVertices = attachment->getVertices();
    // Unweighted blends read setup vertex i for every written i, so a shorter setup list makes the
    // timeline skip.
    if (!weighted && setupVertices.size() < vertexCount) return;

    // Before the first key, Setup clears deform, and so does First at full alpha. A partial First
    // eases unweighted vertices toward setup and scales weighted ones by 1 - alpha toward zero.
    // Replace and Add do nothing.
    if (time < _frames[0]) {
        switch (blend) {
            case MixBlend_Setup:
                deform.clear();
                return;
            case MixBlend_First:
                if (alpha == 1) {
                    deform.clear();
                    return;
                }
                deform.setSize(vertexCount, 0);
                if (!weighted) {
                    for (size_t i = 0; i < vertexCount; i++) deform[i] += (setupVertices[i] - deform[i]) * alpha;
                } else {
                    alpha = 1 - alpha;
                    for (size_t i = 0; i < vertexCount; i++) deform[i] *= alpha;
                }
                return;
            default:
                return;
        }
    }

    // The list is grown with zeros or trimmed to the vertex count before any index is written.
    deform.setSize(vertexCount, 0);
    // The keyed value of vertex i: the last key's, or interpolated between two keys (nothing is allocated).
    const float* last = nullptr;
    const float* prev = nullptr;
    const float* next = nullptr;
    float percent = 0;
    // At or past the last key, its vertices apply unchanged; a key shorter than the first key
    // stops the timeline before anything is blended.
    if (!(time < _frames[_frames.size() - 1])) {
        Vector<float>& key = _frameVertices[_frames.size() - 1];
        if (key.size() < vertexCount) return;
        last = key.buffer();
    } else {
        int frame = Animation::binarySearch(_frames, time);
        Vector<float>& prevKey = _frameVertices[frame - 1];
        Vector<float>& nextKey = _frameVertices[frame];
        if (prevKey.size() < vertexCount || nextKey.size() < vertexCount) return;
        prev = prevKey.buffer();
        next = nextKey.buffer();
        float frameTime = _frames[frame];
        // The percent counts from the earlier key: keys at 1 and 2 with time 1.25 give 1 - (1.25 -
        // 2) / (1 - 2) = 0.25. getCurvePercent then receives it with segment frame - 1.
        percent = getCurvePercent((size_t)(frame - 1), 1 - (time - frameTime) / (_frames[frame - 1] - frameTime));
    }
    // When last is set the last key is read directly; otherwise prev, next and percent have all
    // been set by the search branch.
    auto keyed = [&](size_t i) { return last ? last[i] : prev[i] + (next[i] - prev[i]) * percent; };
    // Full alpha under Add stacks the keyed change on the current deform; every other blend
    // overwrites it.
    if (alpha == 1) {
        if (blend == MixBlend_Add) {
            if (!weighted)
                for (size_t i = 0; i < vertexCount; i++) deform[i] += keyed(i) - setupVertices[i];
            else
                for (size_t i = 0; i < vertexCount; i++) deform[i] += keyed(i);
        } else {
            for (size_t i = 0; i < vertexCount; i++) deform[i] = keyed(i);
        }
        return;
    }
    // Partial alpha under Setup interpolates from the baseline (setup 10, keyed 20 and alpha 0.5
    // give 15). First and Replace interpolate from the current values, and Add adds the
    // alpha-scaled change.
    switch (blend) {
        case MixBlend_Setup:
            if (!weighted)
                for (size_t i = 0; i < vertexCount; i++)
                    deform[i] = setupVertices[i] + (keyed(i) - setupVertices[i]) * alpha;
            else
                for (size_t i = 0; i < vertexCount; i++) deform[i] = keyed(i) * alpha;
            break;
        case MixBlend_First:
        case MixBlend_Replace:
            for (size_t i = 0; i < vertexCount; i++) deform[i] += (keyed(i) - deform[i]) * alpha;
            break;
        case MixBlend_Add:
            if (!weighted)
                for (size_t i = 0; i < vertexCount; i++) deform[i] += (keyed(i) - setupVertices[i]) * alpha;
            else
                for (size_t i = 0; i < vertexCount; i++) deform[i] += keyed(i) * alpha;
            break;
    }
}

// ---- Event ----

EventTimeline::EventTimeline(int frameCount) {
    // Each key holds one time and one Event, all null until setFrame fills them.
    _frames.setSize((size_t)frameCount, 0);
    _events.setSize((size_t)frameCount, nullptr);
}

EventTimeline::~EventTimeline() { deleteOwned(_events); }

void EventTimeline::setFrame(size_t frameIndex, Event* event) {
    // The key time comes from the event. The timeline owns its events: a different event already
    // in the slot is deleted, passing the same one again keeps it, and the destructor frees the
    // rest through deleteOwned.
    _frames[frameIndex] = event->getTime();
    if (_events[frameIndex] && _events[frameIndex] != event) delete _events[frameIndex];
    _events[frameIndex] = event;
}

int EventTimeline::getPropertyId() { return (int)TimelineType_Event << 24; }

// Appends to events, in key order, the events of the keys between lastTime and time; alpha, blend
// and direction are only forwarded to the recursive call. With no output list or no keys, nothing
// happens.
void EventTimeline::apply(Skeleton& skeleton, float lastTime, float time, Vector<Event*>* events, float alpha,
                          MixBlend blend, MixDirection direction) {
    if (!events || _frames.size() == 0) return;
    size_t frameCount = _frames.size();
    // lastTime above time means the loop wrapped. The tail is scanned by recursing with FLT_MAX,
    // then lastTime becomes -1 so the head is scanned from key 0. Example: keys at 0.5 and 1.0,
    // lastTime 0.9 and time 0.2: the recursion scans from 0.9 onward, and the head adds nothing
    // because 0.2 is before 0.5.
    if (lastTime > time) {
        apply(skeleton, lastTime, FLT_MAX, events, alpha, blend, direction);
        lastTime = -1.0f;
    } else if (lastTime >= _frames[frameCount - 1]) {
        return;
    }
    // Nothing fires before the first key.
    if (time < _frames[0]) return;
    size_t frame;
    // A lastTime before the first key, including the -1 set after a wrap, starts the scan at key
    // 0.
    if (lastTime < _frames[0])
        frame = 0;
    else
        frame = (size_t)Animation::binarySearch(_frames, lastTime);
    // The list receives pointers to the timeline's own events, so they are valid only while the
    // timeline lives.
    for (; frame < frameCount && time >= _frames[frame]; ++frame) events->add(_events[frame]);
}

// ---- Draw order ----

DrawOrderTimeline::DrawOrderTimeline(int frameCount) {
    // One time per key, with a slot-index list per key in _drawOrders.
    _frames.setSize((size_t)frameCount, 0);
    _drawOrders.ensureCapacity((size_t)frameCount);
    for (int i = 0; i < frameCount; ++i) _drawOrders.add(Vector<int>());
}

void DrawOrderTimeline::setFrame(size_t frameIndex, float time, Vector<int>& drawOrder) {
    _frames[frameIndex] = time;
    _drawOrders[frameIndex].clearAndAddAll(drawOrder);
}

int DrawOrderTimeline::getPropertyId() { return (int)TimelineType_DrawOrder << 24; }

// Alpha is never read: draw order switches outright.
void DrawOrderTimeline::apply(Skeleton& skeleton, float, float time, Vector<Event*>*, float, MixBlend blend,
                              MixDirection direction) {
    if (_frames.size() == 0) return;
    Vector<Slot*>& drawOrder = skeleton.getDrawOrder();
    Vector<Slot*>& slots = skeleton.getSlots();
    // Mixing out under Setup restores setup order, which is the slots in list order.
    if (direction == MixDirection_Out && blend == MixBlend_Setup) {
        drawOrder.clearAndAddAll(slots);
        return;
    }
    // Before the first key, Setup and First restore setup order; Replace and Add keep the current
    // one.
    if (time < _frames[0]) {
        if (blend == MixBlend_Setup || blend == MixBlend_First) drawOrder.clearAndAddAll(slots);
        return;
    }
    size_t frame;
    if (!(time < _frames[_frames.size() - 1]))
        frame = _frames.size() - 1;
    else
        frame = (size_t)(Animation::binarySearch(_frames, time) - 1);
    Vector<int>& order = _drawOrders[frame];
    // An empty key also means setup order.
    if (order.size() == 0) {
        drawOrder.clearAndAddAll(slots);
        return;
    }
    // Key entry i names the slot drawn at position i. Entries past either list's end, and indices
    // outside the slots, are skipped and leave those positions as they were.
    for (size_t i = 0; i < order.size() && i < drawOrder.size(); ++i) {
        int index = order[i];
        if (index >= 0 && (size_t)index < slots.size()) drawOrder[i] = slots[index];
    }
}

// ---- IK ----

IkConstraintTimeline::IkConstraintTimeline(int frameCount) : CurveTimeline(frameCount), _ikConstraintIndex(0) {
    // IK keys are time, mix, softness, bend direction, compress and stretch, with the two flags
    // stored as 1 or 0.
    _frames.setSize((size_t)frameCount * ENTRIES, 0);
}

void IkConstraintTimeline::setFrame(int frameIndex, float time, float mix, float softness, int bendDirection,
                                    bool compress, bool stretch) {
    frameIndex *= ENTRIES;
    _frames[frameIndex] = time;
    _frames[frameIndex + 1] = mix;
    _frames[frameIndex + 2] = softness;
    _frames[frameIndex + 3] = (float)bendDirection;
    _frames[frameIndex + 4] = compress ? 1 : 0;
    _frames[frameIndex + 5] = stretch ? 1 : 0;
}

int IkConstraintTimeline::getPropertyId() { return ((int)TimelineType_IkConstraint << 24) + _ikConstraintIndex; }

void IkConstraintTimeline::apply(Skeleton& skeleton, float, float time, Vector<Event*>*, float alpha, MixBlend blend,
                                 MixDirection direction) {
    IkConstraint* constraint = activeConstraint(skeleton.getIkConstraints(), _ikConstraintIndex);
    if (!constraint || _frames.size() == 0) return;
    IkConstraintData& data = constraint->getData();
    // Before the first key, Setup restores every setup value. First eases mix and softness by
    // alpha but snaps the bend and the flags, since those cannot be interpolated.
    if (time < _frames[0]) {
        switch (blend) {
            case MixBlend_Setup:
                constraint->setMix(data.getMix());
                constraint->setSoftness(data.getSoftness());
                constraint->setBendDirection(data.getBendDirection());
                constraint->setCompress(data.getCompress());
                constraint->setStretch(data.getStretch());
                return;
            case MixBlend_First:
                constraint->setMix(constraint->getMix() + (data.getMix() - constraint->getMix()) * alpha);
                constraint->setSoftness(constraint->getSoftness() +
                                        (data.getSoftness() - constraint->getSoftness()) * alpha);
                constraint->setBendDirection(data.getBendDirection());
                constraint->setCompress(data.getCompress());
                constraint->setStretch(data.getStretch());
                return;
            default:
                return;
        }
    }
    float mix, softness;
    size_t stepped;  // offset of the key whose stepped values apply
    // The last key starts at size - ENTRIES; at or past its time, its values apply unchanged.
    if (!(time < _frames[_frames.size() - ENTRIES])) {
        stepped = _frames.size() - ENTRIES;
        mix = _frames[stepped + 1];
        softness = _frames[stepped + 2];
    } else {
        int frame;
        // As used here, keyPercent returns the interpolation percent and sets frame to the offset
        // of the following key, so frame - ENTRIES is the key at or before time.
        float percent = keyPercent(*this, _frames, time, ENTRIES, frame);
        stepped = (size_t)(frame - ENTRIES);
        mix = _frames[stepped + 1];
        softness = _frames[stepped + 2];
        mix += (_frames[frame + 1] - mix) * percent;
        softness += (_frames[frame + 2] - softness) * percent;
    }
    // The bend and the flags never interpolate; they come from the key at or before time.
    int bend = (int)_frames[stepped + 3];
    bool compress = _frames[stepped + 4] != 0, stretch = _frames[stepped + 5] != 0;
    // Setup interpolates mix and softness from setup values. The discrete fields take the keyed
    // values only when mixing in; mixing out restores them from setup.
    if (blend == MixBlend_Setup) {
        constraint->setMix(data.getMix() + (mix - data.getMix()) * alpha);
        constraint->setSoftness(data.getSoftness() + (softness - data.getSoftness()) * alpha);
        if (direction == MixDirection_Out) {
            constraint->setBendDirection(data.getBendDirection());
            constraint->setCompress(data.getCompress());
            constraint->setStretch(data.getStretch());
        } else {
            constraint->setBendDirection(bend);
            constraint->setCompress(compress);
            constraint->setStretch(stretch);
        }
    } else {
        // Other blends interpolate from the current values and change the discrete fields only
        // when mixing in; otherwise the current ones stay.
        constraint->setMix(constraint->getMix() + (mix - constraint->getMix()) * alpha);
        constraint->setSoftness(constraint->getSoftness() + (softness - constraint->getSoftness()) * alpha);
        if (direction == MixDirection_In) {
            constraint->setBendDirection(bend);
            constraint->setCompress(compress);
            constraint->setStretch(stretch);
        }
    }
}

// ---- Transform constraint ----

TransformConstraintTimeline::TransformConstraintTimeline(int frameCount)
    : CurveTimeline(frameCount), _transformConstraintIndex(0) {
    // Keys are the time followed by rotate, translate, scale and shear mixes.
    _frames.setSize((size_t)frameCount * ENTRIES, 0);
}

void TransformConstraintTimeline::setFrame(size_t frameIndex, float time, float rotateMix, float translateMix,
                                           float scaleMix, float shearMix) {
    frameIndex *= ENTRIES;
    _frames[frameIndex] = time;
    _frames[frameIndex + 1] = rotateMix;
    _frames[frameIndex + 2] = translateMix;
    _frames[frameIndex + 3] = scaleMix;
    _frames[frameIndex + 4] = shearMix;
}

int TransformConstraintTimeline::getPropertyId() {
    return ((int)TimelineType_TransformConstraint << 24) + _transformConstraintIndex;
}

void TransformConstraintTimeline::apply(Skeleton& skeleton, float, float time, Vector<Event*>*, float alpha,
                                        MixBlend blend, MixDirection) {
    TransformConstraint* constraint = activeConstraint(skeleton.getTransformConstraints(), _transformConstraintIndex);
    if (!constraint || _frames.size() == 0) return;
    TransformConstraintData& data = constraint->getData();
    // Before the first key, Setup snaps the four mixes to setup and First eases them by alpha;
    // Replace and Add leave them.
    if (time < _frames[0]) {
        if (blend == MixBlend_Setup) {
            constraint->setRotateMix(data.getRotateMix());
            constraint->setTranslateMix(data.getTranslateMix());
            constraint->setScaleMix(data.getScaleMix());
            constraint->setShearMix(data.getShearMix());
        } else if (blend == MixBlend_First) {
            constraint->setRotateMix(constraint->getRotateMix() + (data.getRotateMix() - constraint->getRotateMix()) * alpha);
            constraint->setTranslateMix(constraint->getTranslateMix() +
                                        (data.getTranslateMix() - constraint->getTranslateMix()) * alpha);
            constraint->setScaleMix(constraint->getScaleMix() + (data.getScaleMix() - constraint->getScaleMix()) * alpha);
            constraint->setShearMix(constraint->getShearMix() + (data.getShearMix() - constraint->getShearMix()) * alpha);
        }
        return;
    }
    static_assert(ENTRIES == 5, "a transform-constraint key is its time and four mixes");
    float v[4];
    // keyValuesAt writes the four mixes for time into v, in key order.
    keyValuesAt(*this, _frames, time, v);
    const float rotate = v[0], translate = v[1], scale = v[2], shear = v[3];
    // Setup interpolates from the setup mixes; every other blend interpolates from the current
    // ones, Add included.
    if (blend == MixBlend_Setup) {
        constraint->setRotateMix(data.getRotateMix() + (rotate - data.getRotateMix()) * alpha);
        constraint->setTranslateMix(data.getTranslateMix() + (translate - data.getTranslateMix()) * alpha);
        constraint->setScaleMix(data.getScaleMix() + (scale - data.getScaleMix()) * alpha);
        constraint->setShearMix(data.getShearMix() + (shear - data.getShearMix()) * alpha);
    } else {
        constraint->setRotateMix(constraint->getRotateMix() + (rotate - constraint->getRotateMix()) * alpha);
        constraint->setTranslateMix(constraint->getTranslateMix() + (translate - constraint->getTranslateMix()) * alpha);
        constraint->setScaleMix(constraint->getScaleMix() + (scale - constraint->getScaleMix()) * alpha);
        constraint->setShearMix(constraint->getShearMix() + (shear - constraint->getShearMix()) * alpha);
    }
}

// ---- Path constraint ----

PathConstraintPositionTimeline::PathConstraintPositionTimeline(int frameCount)
    : CurveTimeline(frameCount), _pathConstraintIndex(0) {
    // Keys are the time and one value; the spacing timeline reuses this layout and setFrame.
    _frames.setSize((size_t)frameCount * ENTRIES, 0);
}

void PathConstraintPositionTimeline::setFrame(int frameIndex, float time, float value) {
    frameIndex *= ENTRIES;
    _frames[frameIndex] = time;
    _frames[frameIndex + 1] = value;
}

int PathConstraintPositionTimeline::getPropertyId() {
    return ((int)TimelineType_PathConstraintPosition << 24) + _pathConstraintIndex;
}

int PathConstraintSpacingTimeline::getPropertyId() {
    return ((int)TimelineType_PathConstraintSpacing << 24) + _pathConstraintIndex;
}

namespace {
// Single absolute value of a 2-entry timeline blended into current.
void applySingle(CurveTimeline& timeline, Vector<float>& frames, float time, float alpha, MixBlend blend, float setup,
                 float& current) {
    // Before the first key, Setup snaps to setup and First eases toward it; Replace and Add keep
    // the current value.
    if (time < frames[0]) {
        if (blend == MixBlend_Setup)
            current = setup;
        else if (blend == MixBlend_First)
            current += (setup - current) * alpha;
        return;
    }
    float v[1];
    keyValuesAt(timeline, frames, time, v);
    const float value = v[0];
    // Example: setup 0, keyed 10 and alpha 0.3 give 3 under Setup; with current 5, any other blend
    // gives 5 + (10 - 5) * 0.3 = 6.5.
    if (blend == MixBlend_Setup)
        current = setup + (value - setup) * alpha;
    else
        current += (value - current) * alpha;
}
}  // namespace

void PathConstraintPositionTimeline::apply(Skeleton& skeleton, float, float time, Vector<Event*>*, float alpha,
                                           MixBlend blend, MixDirection) {
    PathConstraint* constraint = activeConstraint(skeleton.getPathConstraints(), _pathConstraintIndex);
    if (!constraint || _frames.size() == 0) return;
    // The current value goes into a local, is blended, and is written back, so applySingle serves
    // both position and spacing.
    float value = constraint->getPosition();
    applySingle(*this, _frames, time, alpha, blend, constraint->getData().getPosition(), value);
    constraint->setPosition(value);
}

void PathConstraintSpacingTimeline::apply(Skeleton& skeleton, float, float time, Vector<Event*>*, float alpha,
                                          MixBlend blend, MixDirection) {
    PathConstraint* constraint = activeConstraint(skeleton.getPathConstraints(), _pathConstraintIndex);
    if (!constraint || _frames.size() == 0) return;
    // Same flow as the position timeline, reading and writing the spacing instead.
    float value = constraint->getSpacing();
    applySingle(*this, _frames, time, alpha, blend, constraint->getData().getSpacing(), value);
    constraint->setSpacing(value);
}

PathConstraintMixTimeline::PathConstraintMixTimeline(int frameCount)
    : CurveTimeline(frameCount), _pathConstraintIndex(0) {
    // Keys are the time followed by rotate and translate mixes.
    _frames.setSize((size_t)frameCount * ENTRIES, 0);
}

void PathConstraintMixTimeline::setFrame(int frameIndex, float time, float rotateMix, float translateMix) {
    frameIndex *= ENTRIES;
    _frames[frameIndex] = time;
    _frames[frameIndex + 1] = rotateMix;
    _frames[frameIndex + 2] = translateMix;
}

int PathConstraintMixTimeline::getPropertyId() {
    return ((int)TimelineType_PathConstraintMix << 24) + _pathConstraintIndex;
}

void PathConstraintMixTimeline::apply(Skeleton& skeleton, float, float time, Vector<Event*>*, float alpha,
                                      MixBlend blend, MixDirection) {
    PathConstraint* constraint = activeConstraint(skeleton.getPathConstraints(), _pathConstraintIndex);
    if (!constraint || _frames.size() == 0) return;
    PathConstraintData& data = constraint->getData();
    // Before the first key, Setup snaps both mixes to setup and First eases them by alpha.
    if (time < _frames[0]) {
        if (blend == MixBlend_Setup) {
            constraint->setRotateMix(data.getRotateMix());
            constraint->setTranslateMix(data.getTranslateMix());
        } else if (blend == MixBlend_First) {
            constraint->setRotateMix(constraint->getRotateMix() + (data.getRotateMix() - constraint->getRotateMix()) * alpha);
            constraint->setTranslateMix(constraint->getTranslateMix() +
                                        (data.getTranslateMix() - constraint->getTranslateMix()) * alpha);
        }
        return;
    }
    static_assert(ENTRIES == 3, "a path-mix key is its time and two mixes");
    float v[2];
    keyValuesAt(*this, _frames, time, v);
    const float rotate = v[0], translate = v[1];
    // Setup interpolates from the setup mixes; other blends interpolate from the current ones.
    if (blend == MixBlend_Setup) {
        constraint->setRotateMix(data.getRotateMix() + (rotate - data.getRotateMix()) * alpha);
        constraint->setTranslateMix(data.getTranslateMix() + (translate - data.getTranslateMix()) * alpha);
    } else {
        constraint->setRotateMix(constraint->getRotateMix() + (rotate - constraint->getRotateMix()) * alpha);
        constraint->setTranslateMix(constraint->getTranslateMix() + (translate - constraint->getTranslateMix()) * alpha);
    }
}

// ---- Animation ----

Animation::Animation(const String& name, Vector<Timeline*>& timelines, float duration)
    : _timelines(timelines), _duration(duration), _name(name) {
    // Collects one property id per timeline, then sorts and deduplicates them in place: ids 5, 3,
    // 5 become 3, 5.
    _timelineIds.ensureCapacity(_timelines.size());
    for (size_t i = 0; i < _timelines.size(); ++i) _timelineIds.add(_timelines[i]->getPropertyId());
    int* ids = _timelineIds.buffer();
    size_t count = _timelineIds.size();
    // An empty list skips the sort; unique returns the new end, and setSize drops the leftovers
    // behind it.
    if (count > 0) {
        std::sort(ids, ids + count);
        count = (size_t)(std::unique(ids, ids + count) - ids);
    }
    _timelineIds.setSize(count, 0);
    // regroup reads _timelines, so it must run after the list is set.
    regroup();
}

// Binary search holds because the constructor left the ids sorted and unique.
bool Animation::hasTimeline(int id) const {
    const int* ids = _timelineIds.buffer();
    return _timelineIds.size() > 0 && std::binary_search(ids, ids + _timelineIds.size(), id);
}

// The animation owns its timelines and frees them on destruction.
Animation::~Animation() { deleteOwned(_timelines); }

void Animation::apply(Skeleton& skeleton, float lastTime, float time, bool loop, Vector<Event*>* events, float alpha,
                      MixBlend blend, MixDirection direction) {
    // Looping wraps times into the duration (duration 2, time 5 gives 1); lastTime wraps only when
    // positive, so a -1 start value stays below every key. A zero duration is left unwrapped.
    if (loop && _duration != 0) {
        time = MathUtil::fmod(time, _duration);
        if (lastTime > 0) lastTime = MathUtil::fmod(lastTime, _duration);
    }
    // groupByKind chooses between the kind-grouped order and plain list order.
    if (groupByKind())
        applyGrouped(skeleton, lastTime, time, events, alpha, blend, direction);
    else
        Timeline::applyAll(_timelines, skeleton, lastTime, time, events, alpha, blend, direction);
}

namespace {
// The timeline classes whose apply reads no bone's rotation or position.
bool isBuiltInTimeline(const RTTI& type) {
    // isExactly matches only these exact classes, so a class derived from one of them does not
    // count.
    static const RTTI* const kClasses[] = {
        &RotateTimeline::rtti,           &TranslateTimeline::rtti,
        &ScaleTimeline::rtti,            &ShearTimeline::rtti,
        &ColorTimeline::rtti,            &TwoColorTimeline::rtti,
        &AttachmentTimeline::rtti,       &DeformTimeline::rtti,
        &EventTimeline::rtti,            &DrawOrderTimeline::rtti,
        &IkConstraintTimeline::rtti,     &TransformConstraintTimeline::rtti,
        &PathConstraintPositionTimeline::rtti, &PathConstraintSpacingTimeline::rtti,
        &PathConstraintMixTimeline::rtti};
    for (const RTTI* known : kClasses)
        if (type.isExactly(*known)) return true;
    return false;
}
}  // namespace

// Builds _byKind, a list of timeline indexes: rotate kinds first, then translate kinds, then the
// rest, each group in list order. Kinds Other, Rotate, Translate, Rotate give 1, 3, 2, 0, with a
// rotate count of 2 and a translate count of 1.
void Animation::regroup() {
    const size_t count = _timelines.size();
    _byKind.setSize(count, 0);
    _rotateCount = 0;
    _translateCount = 0;
    bool builtIn = true;
    // The scan stops at the first timeline that is not one of the listed classes.
    for (size_t i = 0; i < count && builtIn; ++i) builtIn = isBuiltInTimeline(_timelines[i]->getRTTI());
    int* order = _byKind.buffer();
    size_t at = 0;
    if (builtIn) {
        for (size_t i = 0; i < count; ++i)
            if (_timelines[i]->getKind() == Timeline::Kind_Rotate) order[at++] = (int)i;
        _rotateCount = at;
        for (size_t i = 0; i < count; ++i)
            if (_timelines[i]->getKind() == Timeline::Kind_Translate) order[at++] = (int)i;
        _translateCount = at - _rotateCount;
        for (size_t i = 0; i < count; ++i)
            if (_timelines[i]->getKind() == Timeline::Kind_Other) order[at++] = (int)i;
    } else {
        // If any timeline is of another class, the order stays the identity and both counts stay
        // zero, so applyGrouped applies every timeline in list order.
        for (size_t i = 0; i < count; ++i) order[at++] = (int)i;
    }
}

// A timeline keeps its kind for life, but a list entry can be replaced in place: each part checks the
// kind and applies any other timeline through its own apply.
template <MixBlend blend>
void Animation::applyGrouped(Skeleton& skeleton, float lastTime, float time, Vector<Event*>* events, float alpha,
                             MixDirection direction) {
    // The two counts split order into the rotate range, the translate range and the remainder.
    Timeline* const* timelines = _timelines.buffer();
    const int* order = _byKind.buffer();
    size_t i = 0;
    for (const size_t end = _rotateCount; i < end; ++i) {
        Timeline* timeline = timelines[order[i]];
        if (timeline->getKind() == Timeline::Kind_Rotate)
            applyRotate(*static_cast<RotateTimeline*>(timeline), skeleton, time, alpha, blend);
        else
            timeline->apply(skeleton, lastTime, time, events, alpha, blend, direction);
    }
    // The translate range starts where the rotate range ended.
    for (const size_t end = i + _translateCount; i < end; ++i) {
        Timeline* timeline = timelines[order[i]];
        if (timeline->getKind() == Timeline::Kind_Translate)
            applyTranslate(*static_cast<TranslateTimeline*>(timeline), skeleton, time, alpha, blend);
        else
            timeline->apply(skeleton, lastTime, time, events, alpha, blend, direction);
    }
    // The remainder runs through each timeline's own apply.
    for (const size_t end = _byKind.size(); i < end; ++i)
        timelines[order[i]]->apply(skeleton, lastTime, time, events, alpha, blend, direction);
}

void Animation::applyGrouped(Skeleton& skeleton, float lastTime, float time, Vector<Event*>* events, float alpha,
                             MixBlend blend, MixDirection direction) {
    // The runtime blend picks a template instance, so each group's calls receive a constant blend;
    // any other value falls back to applyAll.
    switch (blend) {
        case MixBlend_Setup:
            applyGrouped<MixBlend_Setup>(skeleton, lastTime, time, events, alpha, direction);
            break;
        case MixBlend_First:
            applyGrouped<MixBlend_First>(skeleton, lastTime, time, events, alpha, direction);
            break;
        case MixBlend_Replace:
            applyGrouped<MixBlend_Replace>(skeleton, lastTime, time, events, alpha, direction);
            break;
        case MixBlend_Add:
            applyGrouped<MixBlend_Add>(skeleton, lastTime, time, events, alpha, direction);
            break;
        default:
            Timeline::applyAll(_timelines, skeleton, lastTime, time, events, alpha, blend, direction);
            break;
    }
}

void Timeline::applyAll(Vector<Timeline*>& timelines, Skeleton& skeleton, float lastTime, float time,
                        Vector<Event*>* events, float alpha, MixBlend blend, MixDirection direction) {
    // Rotate and translate kinds go straight to their helpers, which take no lastTime, events or
    // direction; all other kinds use their virtual apply.
    for (size_t i = 0, n = timelines.size(); i < n; ++i) {
        Timeline* timeline = timelines[i];
        switch (timeline->_kind) {
            case Kind_Rotate:
                applyRotate(*static_cast<RotateTimeline*>(timeline), skeleton, time, alpha, blend);
                break;
            case Kind_Translate:
                applyTranslate(*static_cast<TranslateTimeline*>(timeline), skeleton, time, alpha, blend);
                break;
            default:
                timeline->apply(skeleton, lastTime, time, events, alpha, blend, direction);
                break;
        }
    }
}

// Callers take the last key when the time is not before it (written
// `!(time < last)`, so a NaN time or key time takes it too); the search then
// runs on two keys or more and stays inside them whatever their order.
int Animation::binarySearch(Vector<float>& values, float target) { return binarySearch(values, target, 1); }

// Scans every step-th value from 0 and returns the first index whose value exceeds target, or -1.
// last = size - step keeps i inside the array. Example: values 0, 5, 1, 7 with step 2 and target
// 0.5 check 0 and then 1, and return 2.
int Animation::linearSearch(Vector<float>& values, float target, int step) {
    for (int i = 0, last = (int)values.size() - step; i <= last; i += step)
        if (values[i] > target) return i;
    return -1;
}

}  // namespace spine
