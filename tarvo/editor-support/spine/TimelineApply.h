// The bodies of the rotate and translate timelines and the key helpers they share, inline in the
// timelines' own apply and in the animation state's track loops (included by those two sources
// only). Thread: main thread only.
#pragma once

#include "editor-support/spine/Animation.h"
#include "editor-support/spine/Skeleton.h"

namespace spine {
namespace timelinebody {

inline Bone* activeBone(Skeleton& skeleton, int index) {
    if (index < 0 || (size_t)index >= skeleton.getBones().size()) return nullptr;
    Bone* bone = skeleton.getBones()[index];
    return bone->isActive() ? bone : nullptr;
}

// Key offset k of the first key after time, and the eased fraction from the previous key.
// Inline in every timeline: it runs for each keyed value of each frame.
__attribute__((always_inline)) inline float keyPercent(CurveTimeline& timeline, Vector<float>& frames, float time,
                                                       int entries, int& frame) {
    frame = Animation::binarySearch(frames, time, entries);
    float frameTime = frames[frame];
    return timeline.getCurvePercent((size_t)frame / (size_t)entries - 1,  // frame >= entries
                                    1 - (time - frameTime) / (frames[frame - entries] - frameTime));
}

// The N values of the key in effect at `time`, which is at or after the
// first key (a key is its time followed by its N values): after the last key
// its values, else the previous key's values moved toward the next key's by
// the curve.
template <size_t N>
__attribute__((always_inline)) inline void keyValuesAt(CurveTimeline& timeline, Vector<float>& frames, float time,
                                                        float (&out)[N]) {
    const size_t entries = N + 1;
    if (!(time < frames[frames.size() - entries])) {
        for (size_t k = 0; k < N; ++k) out[k] = frames[frames.size() - N + k];
        return;
    }
    int frame;
    float percent = keyPercent(timeline, frames, time, static_cast<int>(entries), frame);
    for (size_t k = 0; k < N; ++k) {
        out[k] = frames[frame - N + k];
        out[k] += (frames[frame + 1 + k] - out[k]) * percent;
    }
}

// Keyed pair (x, y) of a 3-entry timeline at time; false before the first key.
__attribute__((always_inline)) inline bool pairAt(CurveTimeline& timeline, Vector<float>& frames, float time, float& x,
                                                  float& y) {
    if (time < frames[0]) return false;
    float v[2];
    keyValuesAt(timeline, frames, time, v);
    x = v[0];
    y = v[1];
    return true;
}

// Translate and shear keys blend two bone fields in the same way.
struct BoneFieldPair {
    float (Bone::*get1)() const;
    void (Bone::*set1)(float);
    float (Bone::*get2)() const;
    void (Bone::*set2)(float);
    float (BoneData::*setup1)() const;
    float (BoneData::*setup2)() const;
};

inline constexpr BoneFieldPair kTranslateFields = {&Bone::getX, &Bone::setX, &Bone::getY, &Bone::setY,
                                                   &BoneData::getX, &BoneData::getY};
inline constexpr BoneFieldPair kShearFields = {&Bone::getShearX, &Bone::setShearX, &Bone::getShearY,
                                               &Bone::setShearY, &BoneData::getShearX, &BoneData::getShearY};

// The pair is a template argument so its accessors are known here and inline.
template <const BoneFieldPair& f>
__attribute__((always_inline)) inline void blendBonePair(Bone* bone, bool keyed, float x, float y, float alpha,
                                                         MixBlend blend) {
    const BoneData& data = bone->getData();
    const float setup1 = (data.*f.setup1)();
    const float setup2 = (data.*f.setup2)();
    if (!keyed) {
        if (blend == MixBlend_Setup) {
            (bone->*f.set1)(setup1);
            (bone->*f.set2)(setup2);
        } else if (blend == MixBlend_First) {
            (bone->*f.set1)((bone->*f.get1)() + (setup1 - (bone->*f.get1)()) * alpha);
            (bone->*f.set2)((bone->*f.get2)() + (setup2 - (bone->*f.get2)()) * alpha);
        }
        return;
    }
    switch (blend) {
        case MixBlend_Setup:
            (bone->*f.set1)(setup1 + x * alpha);
            (bone->*f.set2)(setup2 + y * alpha);
            break;
        case MixBlend_First:
        case MixBlend_Replace:
            (bone->*f.set1)((bone->*f.get1)() + (setup1 + x - (bone->*f.get1)()) * alpha);
            (bone->*f.set2)((bone->*f.get2)() + (setup2 + y - (bone->*f.get2)()) * alpha);
            break;
        case MixBlend_Add:
            (bone->*f.set1)((bone->*f.get1)() + x * alpha);
            (bone->*f.set2)((bone->*f.get2)() + y * alpha);
            break;
    }
}

// The body of RotateTimeline::apply, inline in it and in the timeline loop.
__attribute__((always_inline)) inline void applyRotate(RotateTimeline& timeline, Skeleton& skeleton, float time,
                                                       float alpha, MixBlend blend) {
    Vector<float>& frames = timeline.getFrames();
    Bone* bone = activeBone(skeleton, timeline.getBoneIndex());
    if (!bone || frames.size() == 0) return;
    const int ENTRIES = RotateTimeline::ENTRIES;
    float setup = bone->getData().getRotation();
    if (time < frames[0]) {
        switch (blend) {
            case MixBlend_Setup:
                bone->setRotation(setup);
                return;
            case MixBlend_First: {
                float r = MathUtil::wrapDegrees(setup - bone->getRotation());
                bone->setRotation(bone->getRotation() + r * alpha);
                return;
            }
            default:
                return;
        }
    }
    if (!(time < frames[frames.size() - ENTRIES])) {
        float r = frames[frames.size() - 1];
        switch (blend) {
            case MixBlend_Setup:
                bone->setRotation(setup + r * alpha);
                break;
            case MixBlend_First:
            case MixBlend_Replace:
                r += setup - bone->getRotation();
                r = MathUtil::wrapDegrees(r);
                bone->setRotation(bone->getRotation() + r * alpha);
                break;
            case MixBlend_Add:
                bone->setRotation(bone->getRotation() + r * alpha);
                break;
        }
        return;
    }
    int frame;
    float percent = keyPercent(timeline, frames, time, ENTRIES, frame);
    float prevRotation = frames[frame - 1];
    float r = MathUtil::wrapDegrees(frames[frame + 1] - prevRotation);
    r = prevRotation + r * percent;
    switch (blend) {
        case MixBlend_Setup:
            bone->setRotation(setup + MathUtil::wrapDegrees(r) * alpha);
            break;
        case MixBlend_First:
        case MixBlend_Replace:
            r += setup - bone->getRotation();
            bone->setRotation(bone->getRotation() + MathUtil::wrapDegrees(r) * alpha);
            break;
        case MixBlend_Add:
            bone->setRotation(bone->getRotation() + MathUtil::wrapDegrees(r) * alpha);
            break;
    }
}

// The body of TranslateTimeline::apply, inline in it and in the timeline loop.
__attribute__((always_inline)) inline void applyTranslate(TranslateTimeline& timeline, Skeleton& skeleton, float time,
                                                          float alpha, MixBlend blend) {
    Vector<float>& frames = timeline.getFrames();
    Bone* bone = activeBone(skeleton, timeline.getBoneIndex());
    if (!bone || frames.size() == 0) return;
    float x = 0, y = 0;
    const bool keyed = pairAt(timeline, frames, time, x, y);
    blendBonePair<kTranslateFields>(bone, keyed, x, y, alpha, blend);
}

}  // namespace timelinebody
}  // namespace spine
