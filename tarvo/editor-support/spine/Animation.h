// Animations and timelines: keyed values for one property of one target of a
// skeleton, applied to the live pose with an alpha, a blend mode and a
// direction. Thread: main thread only.
#pragma once

#include "editor-support/spine/Attachment.h"
#include "editor-support/spine/HashMap.h"
#include "editor-support/spine/MathUtil.h"
#include "editor-support/spine/RTTI.h"
#include "editor-support/spine/SkeletonData.h"

namespace spine {

// Only declared here; the timeline apply methods take a skeleton by reference.
class Skeleton;
class VertexAttachment;

// The pose loops in AnimationState handle these modes as follows. Setup starts from the bone's
// setup value. Before the first key, First mixes from the current value toward setup. Replace and
// Add leave a bone untouched before the first key. Add also makes AnimationState apply the whole
// list with one blend and no per-timeline modes.
enum MixBlend { MixBlend_Setup = 0, MixBlend_First, MixBlend_Replace, MixBlend_Add };
// AnimationState passes In for the entry being mixed in. It passes Out for an entry fading out,
// except for some attachment and draw-order timelines applied from setup.
enum MixDirection { MixDirection_In = 0, MixDirection_Out };
enum TimelineType {
    TimelineType_Rotate = 0,
    TimelineType_Translate,
    TimelineType_Scale,
    TimelineType_Shear,
    TimelineType_Attachment,
    TimelineType_Color,
    TimelineType_Deform,
    TimelineType_Event,
    TimelineType_DrawOrder,
    TimelineType_IkConstraint,
    TimelineType_TransformConstraint,
    TimelineType_PathConstraintPosition,
    TimelineType_PathConstraintSpacing,
    TimelineType_PathConstraintMix,
    TimelineType_TwoColor
};

// Timelines are owned by the Animation whose list holds them (its constructor takes ownership).
// The RTTI root lets AnimationState test for exact attachment, draw-order and event timeline
// classes.
class Timeline : public SpineObject {
    SPINE_RTTI_DECL_ROOT
public:
    Timeline() = default;
    ~Timeline() override;
    /// Writes the pose at time; fired events are appended to events (may be null).
    virtual void apply(Skeleton& skeleton, float lastTime, float time, Vector<Event*>* events, float alpha,
                       MixBlend blend, MixDirection direction) = 0;
    // AnimationState compares these ids across track entries to decide whether a timeline is the
    // first to key its property. Two timelines with equal ids count as keying the same property.
    virtual int getPropertyId() = 0;

    /// The timelines the pose loops apply by a direct call instead of the virtual one: exactly the
    /// rotate and translate timelines (scale and shear, which derive from translate, are Other).
    enum Kind : unsigned char { Kind_Other = 0, Kind_Rotate, Kind_Translate };
    Kind getKind() const { return _kind; }

    /// Applies each timeline of the list in order with the same time, alpha, blend and direction.
    static void applyAll(Vector<Timeline*>& timelines, Skeleton& skeleton, float lastTime, float time,
                         Vector<Event*>* events, float alpha, MixBlend blend, MixDirection direction);

protected:
    // Left as Other unless a subclass constructor sets it. Only Kind_Rotate and Kind_Translate
    // make the pose loops cast the timeline and call the body directly.
    Kind _kind = Kind_Other;
};

// Holds one curve record of BEZIER_SIZE floats per gap between keys. With 4 keys there are 3
// records, 57 floats, and getFrameCount gives 57 / 19 + 1 = 4.
class CurveTimeline : public Timeline {
    SPINE_RTTI_DECL
public:
    // The curve type codes, stored in the first float of each curve record and compared as floats
    // by getCurvePercent.
    static constexpr float LINEAR = 0;
    static constexpr float STEPPED = 1;
    static constexpr float BEZIER = 2;
    // One type slot plus nine sampled (x, y) points: 1 + 18 = 19 floats.
    static const int BEZIER_SIZE = 19;

    explicit CurveTimeline(int frameCount);
    size_t getFrameCount() { return _curves.size() / BEZIER_SIZE + 1; }
    void setLinear(size_t frameIndex);
    void setStepped(size_t frameIndex);
    void setCurve(size_t frameIndex, float cx1, float cy1, float cx2, float cy2);
    /// Inline: it runs for every keyed value of every frame.
    float getCurvePercent(size_t frameIndex, float percent) {
        percent = MathUtil::clamp(percent, 0, 1);
        size_t i = frameIndex * BEZIER_SIZE;
        // A frame index with no stored curve record, including every index when _curves is empty,
        // is treated as linear.
        if (i + BEZIER_SIZE > _curves.size()) return percent;
        const float* curves = _curves.buffer();
        float type = curves[i];
        if (type == LINEAR) return percent;
        // Stepped keeps the earlier key's value for the whole gap.
        if (type == STEPPED) return 0;
        i++;
        float x = 0;
        // Samples are scanned in stored order. The first sample whose x reaches percent is
        // interpolated against the sample before it, or against the origin for the first sample.
        for (size_t start = i, n = i + BEZIER_SIZE - 1; i < n; i += 2) {
            x = curves[i];
            if (x >= percent) {
                float prevX, prevY;
                if (i == start) {
                    prevX = 0;
                    prevY = 0;
                } else {
                    prevX = curves[i - 2];
                    prevY = curves[i - 1];
                }
                return prevY + (curves[i + 1] - prevY) * (percent - prevX) / (x - prevX);
            }
        }
        // Percent lies past every sample. The loop has left i just after the last sample, so
        // curves[i - 1] is its y and x is its x, and the value is interpolated toward (1,1).
        float y = curves[i - 1];
        return y + (1 - y) * (percent - x) / (1 - x);
    }
    float getCurveType(size_t frameIndex);

protected:
    // Flat array of curve records, BEZIER_SIZE floats per key gap, indexed by the earlier key's
    // index.
    Vector<float> _curves;
};

class RotateTimeline : public CurveTimeline {
    SPINE_RTTI_DECL
public:
    // Each key is stored as [time, degrees]. The degrees are offsets from the bone's setup
    // rotation, since applyRotateTimeline adds the setup value.
    static const int ENTRIES = 2;
    explicit RotateTimeline(int frameCount);
    void apply(Skeleton& skeleton, float lastTime, float time, Vector<Event*>* events, float alpha, MixBlend blend,
               MixDirection direction) override;
    int getPropertyId() override;
    void setFrame(int frameIndex, float time, float degrees);
    SP_PROPERTY(int, BoneIndex, _boneIndex)
    Vector<float>& getFrames() { return _frames; }

private:
    // applyRotateTimeline bounds-checks this against the skeleton's bones and does nothing when it
    // is out of range.
    int _boneIndex;
    // Key times must ascend, because Animation::binarySearch depends on that order.
    Vector<float> _frames;
};

class TranslateTimeline : public CurveTimeline {
    SPINE_RTTI_DECL
public:
    // ENTRIES floats per key: the time and the x and y that setFrame takes.
    static const int ENTRIES = 3;
    explicit TranslateTimeline(int frameCount);
    void apply(Skeleton& skeleton, float lastTime, float time, Vector<Event*>* events, float alpha, MixBlend blend,
               MixDirection direction) override;
    int getPropertyId() override;
    void setFrame(int frameIndex, float time, float x, float y);
    SP_PROPERTY(int, BoneIndex, _boneIndex)
    Vector<float>& getFrames() { return _frames; }

protected:
    // Protected so ScaleTimeline and ShearTimeline store their keys in the same [time, x, y]
    // layout.
    int _boneIndex;
    Vector<float> _frames;
};

class ScaleTimeline : public TranslateTimeline {
    SPINE_RTTI_DECL
public:
    // Overrides whatever kind the translate base constructor set. This keeps the pose loops from
    // sending a scale timeline to the translate body.
    explicit ScaleTimeline(int frameCount) : TranslateTimeline(frameCount) { _kind = Kind_Other; }
    void apply(Skeleton& skeleton, float lastTime, float time, Vector<Event*>* events, float alpha, MixBlend blend,
               MixDirection direction) override;
    int getPropertyId() override;
};

class ShearTimeline : public TranslateTimeline {
    SPINE_RTTI_DECL
public:
    // As for ScaleTimeline: a shear timeline must not take the translate fast path.
    explicit ShearTimeline(int frameCount) : TranslateTimeline(frameCount) { _kind = Kind_Other; }
    void apply(Skeleton& skeleton, float lastTime, float time, Vector<Event*>* events, float alpha, MixBlend blend,
               MixDirection direction) override;
    int getPropertyId() override;
};

class ColorTimeline : public CurveTimeline {
    SPINE_RTTI_DECL
public:
    // ENTRIES floats per key: the time plus the four color channels setFrame takes.
    static const int ENTRIES = 5;
    explicit ColorTimeline(int frameCount);
    void apply(Skeleton& skeleton, float lastTime, float time, Vector<Event*>* events, float alpha, MixBlend blend,
               MixDirection direction) override;
    int getPropertyId() override;
    void setFrame(int frameIndex, float time, float r, float g, float b, float a);
    SP_PROPERTY(int, SlotIndex, _slotIndex)
    Vector<float>& getFrames() { return _frames; }

private:
    int _slotIndex;
    Vector<float> _frames;
};

class TwoColorTimeline : public CurveTimeline {
    SPINE_RTTI_DECL
public:
    // ENTRIES floats per key: the time, the four channels of the first color and the three of the
    // second.
    static const int ENTRIES = 8;
    explicit TwoColorTimeline(int frameCount);
    void apply(Skeleton& skeleton, float lastTime, float time, Vector<Event*>* events, float alpha, MixBlend blend,
               MixDirection direction) override;
    int getPropertyId() override;
    void setFrame(int frameIndex, float time, float r, float g, float b, float a, float r2, float g2, float b2);
    SP_PROPERTY(int, SlotIndex, _slotIndex)
    Vector<float>& getFrames() { return _frames; }

private:
    int _slotIndex;
    Vector<float> _frames;
};

// Has no curves. Each key is a single time in _frames, paired by position with a name in
// _attachmentNames. AnimationState special-cases this class by exact RTTI match.
class AttachmentTimeline : public Timeline {
    SPINE_RTTI_DECL
public:
    explicit AttachmentTimeline(int frameCount);
    void apply(Skeleton& skeleton, float lastTime, float time, Vector<Event*>* events, float alpha, MixBlend blend,
               MixDirection direction) override;
    int getPropertyId() override;
    void setFrame(int frameIndex, float time, const String& attachmentName);
    // One float per key, so the key count is the array size itself, unlike the curve timelines.
    size_t getFrameCount() { return _frames.size(); }
    SP_PROPERTY(int, SlotIndex, _slotIndex)
    Vector<float>& getFrames() { return _frames; }
    Vector<String>& getAttachmentNames() { return _attachmentNames; }

private:
    void setAttachment(Skeleton& skeleton, int slotIndex, const String* name);
    int _slotIndex;
    Vector<float> _frames;
    // Parallel to _frames: name k belongs to the key at time _frames[k].
    Vector<String> _attachmentNames;
};

class DeformTimeline : public CurveTimeline {
    SPINE_RTTI_DECL
public:
    explicit DeformTimeline(int frameCount);
    void apply(Skeleton& skeleton, float lastTime, float time, Vector<Event*>* events, float alpha, MixBlend blend,
               MixDirection direction) override;
    int getPropertyId() override;
    void setFrame(int frameIndex, float time, Vector<float>& vertices);
    SP_PROPERTY(int, SlotIndex, _slotIndex)
    Vector<float>& getFrames() { return _frames; }
    Vector<Vector<float> >& getVertices() { return _frameVertices; }
    /// The attachment keyed (a checked handle): null once it is destroyed;
    /// the timeline then deforms nothing.
    VertexAttachment* getAttachment() { return _attachment.get(); }
    void setAttachment(VertexAttachment* attachment);

private:
    int _slotIndex;
    Vector<float> _frames;
    // Parallel to _frames: one vertex list per key.
    Vector<Vector<float> > _frameVertices;
    AttachmentLink<VertexAttachment> _attachment;
    // The keyed attachment's id, as it was set (part of the property id).
    int _attachmentId;
};

// Not a curve timeline: one time per key in _frames, paired by position with an owned event in
// _events.
class EventTimeline : public Timeline {
    SPINE_RTTI_DECL
public:
    explicit EventTimeline(int frameCount);
    ~EventTimeline() override;
    void apply(Skeleton& skeleton, float lastTime, float time, Vector<Event*>* events, float alpha, MixBlend blend,
               MixDirection direction) override;
    int getPropertyId() override;
    /// Takes ownership of event.
    void setFrame(size_t frameIndex, Event* event);
    size_t getFrameCount() { return _frames.size(); }
    Vector<float>& getFrames() { return _frames; }
    Vector<Event*>& getEvents() { return _events; }

private:
    Vector<float> _frames;
    // Parallel to _frames. The events are owned here once passed to setFrame.
    Vector<Event*> _events;
};

class DrawOrderTimeline : public Timeline {
    SPINE_RTTI_DECL
public:
    explicit DrawOrderTimeline(int frameCount);
    void apply(Skeleton& skeleton, float lastTime, float time, Vector<Event*>* events, float alpha, MixBlend blend,
               MixDirection direction) override;
    int getPropertyId() override;
    void setFrame(size_t frameIndex, float time, Vector<int>& drawOrder);
    size_t getFrameCount() { return _frames.size(); }
    Vector<float>& getFrames() { return _frames; }
    Vector<Vector<int> >& getDrawOrders() { return _drawOrders; }

private:
    Vector<float> _frames;
    // Parallel to _frames: one draw-order list per key.
    Vector<Vector<int> > _drawOrders;
};

class IkConstraintTimeline : public CurveTimeline {
    SPINE_RTTI_DECL
public:
    // ENTRIES floats per key, as many as setFrame takes: the time plus five values. The int and
    // bool arguments are packed into the floats.
    static const int ENTRIES = 6;
    explicit IkConstraintTimeline(int frameCount);
    void apply(Skeleton& skeleton, float lastTime, float time, Vector<Event*>* events, float alpha, MixBlend blend,
               MixDirection direction) override;
    int getPropertyId() override;
    void setFrame(int frameIndex, float time, float mix, float softness, int bendDirection, bool compress,
                  bool stretch);
    SP_PROPERTY(int, IkConstraintIndex, _ikConstraintIndex)
    Vector<float>& getFrames() { return _frames; }

private:
    int _ikConstraintIndex;
    Vector<float> _frames;
};

class TransformConstraintTimeline : public CurveTimeline {
    SPINE_RTTI_DECL
public:
    // ENTRIES floats per key: the time and the four mixes setFrame takes.
    static const int ENTRIES = 5;
    explicit TransformConstraintTimeline(int frameCount);
    void apply(Skeleton& skeleton, float lastTime, float time, Vector<Event*>* events, float alpha, MixBlend blend,
               MixDirection direction) override;
    int getPropertyId() override;
    void setFrame(size_t frameIndex, float time, float rotateMix, float translateMix, float scaleMix, float shearMix);
    SP_PROPERTY(int, TransformConstraintIndex, _transformConstraintIndex)
    Vector<float>& getFrames() { return _frames; }

private:
    int _transformConstraintIndex;
    Vector<float> _frames;
};

class PathConstraintPositionTimeline : public CurveTimeline {
    SPINE_RTTI_DECL
public:
    // ENTRIES floats per key: [time, value].
    static const int ENTRIES = 2;
    explicit PathConstraintPositionTimeline(int frameCount);
    void apply(Skeleton& skeleton, float lastTime, float time, Vector<Event*>* events, float alpha, MixBlend blend,
               MixDirection direction) override;
    int getPropertyId() override;
    void setFrame(int frameIndex, float time, float value);
    SP_PROPERTY(int, PathConstraintIndex, _pathConstraintIndex)
    Vector<float>& getFrames() { return _frames; }

protected:
    int _pathConstraintIndex;
    // Protected so PathConstraintSpacingTimeline keeps its keys in the same [time, value] layout.
    Vector<float> _frames;
};

class PathConstraintSpacingTimeline : public PathConstraintPositionTimeline {
    SPINE_RTTI_DECL
public:
    explicit PathConstraintSpacingTimeline(int frameCount) : PathConstraintPositionTimeline(frameCount) {}
    void apply(Skeleton& skeleton, float lastTime, float time, Vector<Event*>* events, float alpha, MixBlend blend,
               MixDirection direction) override;
    int getPropertyId() override;
};

class PathConstraintMixTimeline : public CurveTimeline {
    SPINE_RTTI_DECL
public:
    // ENTRIES floats per key: the time plus the rotate and translate mixes.
    static const int ENTRIES = 3;
    explicit PathConstraintMixTimeline(int frameCount);
    void apply(Skeleton& skeleton, float lastTime, float time, Vector<Event*>* events, float alpha, MixBlend blend,
               MixDirection direction) override;
    int getPropertyId() override;
    void setFrame(int frameIndex, float time, float rotateMix, float translateMix);
    SP_PROPERTY(int, PathConstraintIndex, _pathConstraintIndex)
    Vector<float>& getFrames() { return _frames; }

private:
    int _pathConstraintIndex;
    Vector<float> _frames;
};

// Owns its timelines. AnimationState is a friend so its pose loops can read _timelines, _byKind
// and the kind counts directly.
class Animation : public SpineObject {
    friend class AnimationState;

public:
    /// Takes ownership of the timelines in the list.
    Animation(const String& name, Vector<Timeline*>& timelines, float duration);
    ~Animation() override;

    void apply(Skeleton& skeleton, float lastTime, float time, bool loop, Vector<Event*>* events, float alpha,
               MixBlend blend, MixDirection direction);
    const String& getName() const { return _name; }
    Vector<Timeline*>& getTimelines() { return _timelines; }
    // AnimationState's computeHold uses this to ask whether the entry mixing in keys the same
    // property id.
    bool hasTimeline(int id) const;
    float getDuration() const { return _duration; }
    // Track entries copy the duration into their animation end when they are created. Setting it
    // later does not change entries that already exist.
    void setDuration(float duration) { _duration = duration; }

    /// Offset of the first key after target; needs at least two keys and first <= target < last.
    static int binarySearch(Vector<float>& values, float target, int step) {
        int low = 0;
        int high = (int)(values.size() / (size_t)step) - 2;  // step > 0: the key count, unsigned
        // With exactly two keys high is 0, and the only possible answer is the second key.
        if (high <= 0) return step;
        const float* keys = values.buffer();
        int current = high >> 1;
        for (;;) {
            // The answer always lies among keys low + 1 through high + 1. Each step halves that
            // range until a single key remains.
            if (keys[(current + 1) * step] <= target)
                low = current + 1;
            else
                high = current;
            if (low == high) return (low + 1) * step;
            current = (low + high) >> 1;
        }
    }
    static int binarySearch(Vector<float>& values, float target);
    static int linearSearch(Vector<float>& values, float target, int step);

private:
    /// The list positions kind by kind: the rotate timelines, then the translate timelines, then
    /// the rest, each part in list order. A rotate or translate timeline writes only its bone's
    /// rotation or position and no built-in timeline reads either, so applying the parts one after
    /// another poses exactly as the list order does. With a timeline of another class in the list
    /// (it might read them) everything stays in the last part, in list order. Built again whenever
    /// the list's length has changed; returns false when nothing is grouped.
    bool groupByKind() {
        // _byKind holds one list index per timeline, so a length mismatch shows that timelines
        // were added or removed since the last grouping.
        if (_byKind.size() != _timelines.size()) regroup();
        return _rotateCount + _translateCount > 0;
    }
    void regroup();

    /// Applies each timeline with the same time, alpha and direction, kind by kind.
    template <MixBlend blend>
    void applyGrouped(Skeleton& skeleton, float lastTime, float time, Vector<Event*>* events, float alpha,
                      MixDirection direction);
    void applyGrouped(Skeleton& skeleton, float lastTime, float time, Vector<Event*>* events, float alpha,
                      MixBlend blend, MixDirection direction);

    Vector<Timeline*> _timelines;
    // Indices into _timelines in grouped order. The first _rotateCount are rotate timelines, the
    // next _translateCount are translate timelines, and the rest follow. AnimationState::apply
    // walks it in exactly that order.
    Vector<int> _byKind;
    size_t _rotateCount = 0, _translateCount = 0;
    Vector<int> _timelineIds;  // the timelines' property ids, ascending, each once
    // Copied into each track entry's animation end when the entry is created.
    float _duration;
    String _name;
};

}  // namespace spine
