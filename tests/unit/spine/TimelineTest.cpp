// Timelines: key search, curves, blends and directions, events and draw order.
#include <gtest/gtest.h>

#include <memory>

#include "editor-support/spine/Animation.h"
#include "editor-support/spine/Attachment.h"
#include "editor-support/spine/Constraint.h"
#include "editor-support/spine/SkeletonJson.h"

using namespace spine;

namespace {

// Bone "b" has a setup scaleX of -2, which the scale test uses. The box has ten vertex values for
// a vertexCount of 2 (more than 2 * 2), so it is read as weighted: each vertex is a bone count of
// 1, a bone index, x, y and weight.
const char* kSkeleton = R"({
  "bones":[{"name":"root"},{"name":"b","parent":"root","scaleX":-2}],
  "slots":[{"name":"s0","bone":"root","attachment":"p"},{"name":"s1","bone":"root"},{"name":"s2","bone":"b"}],
  "ik":[{"name":"ik","bones":["b"],"target":"root"}],
  "skins":[{"name":"default","attachments":{"s0":{"p":{"type":"point"},
     "box":{"type":"boundingbox","vertexCount":2,"vertices":[1,1,0,0,1,1,0,2,0,1]}}}}],
  "events":{"e":{}}
})";

// Each test builds its own fixture, so bone, slot and constraint state never carries over between
// tests. A null atlas is enough because the skeleton has only point and bounding box attachments.
struct Fixture {
    Fixture() {
        SkeletonJson reader(static_cast<Atlas*>(nullptr));
        data.reset(reader.readSkeletonData(kSkeleton));
        EXPECT_TRUE(data) << reader.getError().buffer();
        skeleton.reset(new Skeleton(data.get()));
    }
    // Index 1 is bone "b", the bone that every bone timeline in these tests targets.
    Bone& bone() { return *skeleton->getBones()[1]; }
    std::unique_ptr<SkeletonData> data;
    std::unique_ptr<Skeleton> skeleton;
};

// Exposes the protected curve array so a test can write a raw curve type; each frame's type is
// stored at frame * BEZIER_SIZE.
class TypedCurve : public RotateTimeline {
public:
    explicit TypedCurve(int frames) : RotateTimeline(frames) {}
    void setType(size_t frame, float type) { _curves[frame * BEZIER_SIZE] = type; }
};

}  // namespace

// Each translate frame stores time, x and y, so frame i starts at index i * 3. A time equal to key
// 1 gives exactly (10, 20), and 1.5, halfway to key 2, gives x = 10 + (30 - 10) * 0.5 = 20.
TEST(Timeline, KeySearchAndInnerKeyValues) {
    Fixture f;
    TranslateTimeline t(3);
    t.setBoneIndex(1);
    t.setFrame(0, 0, 0, 0);
    t.setFrame(1, 1, 10, 20);
    t.setFrame(2, 2, 30, 40);
    t.apply(*f.skeleton, 0, 1, nullptr, 1, MixBlend_Setup, MixDirection_In);
    EXPECT_EQ(f.bone().getX(), 10);
    EXPECT_EQ(f.bone().getY(), 20);
    t.apply(*f.skeleton, 0, 1.5f, nullptr, 1, MixBlend_Setup, MixDirection_In);
    EXPECT_FLOAT_EQ(f.bone().getX(), 20);
    Vector<float>& frames = t.getFrames();
    // Both searches return the start of the first frame whose time is later than 1, which is frame
    // 2 at index 6; linearSearch returns -1 when no frame is later than 5.
    EXPECT_EQ(Animation::binarySearch(frames, 1, 3), 6);
    EXPECT_EQ(Animation::linearSearch(frames, 1, 3), 6);
    EXPECT_EQ(Animation::linearSearch(frames, 5, 3), -1);
}

// With a single key at time 1, any later time holds the key's value, while earlier times are
// decided by the blend mode.
TEST(Timeline, SingleKeyAndBeforeFirstKey) {
    Fixture f;
    TranslateTimeline t(1);
    t.setBoneIndex(1);
    t.setFrame(0, 1, 5, 5);
    t.apply(*f.skeleton, 0, 7, nullptr, 1, MixBlend_Replace, MixDirection_In);
    EXPECT_EQ(f.bone().getX(), 5);
    // With the bone moved to 9 and a setup x of 0: Replace before the key leaves 9, First moves
    // toward setup by alpha (9 + (0 - 9) * 0.5 = 4.5), and Setup resets to 0.
    f.bone().setX(9);
    t.apply(*f.skeleton, 0, 0.5f, nullptr, 1, MixBlend_Replace, MixDirection_In);
    EXPECT_EQ(f.bone().getX(), 9);
    t.apply(*f.skeleton, 0, 0.5f, nullptr, 0.5f, MixBlend_First, MixDirection_In);
    EXPECT_EQ(f.bone().getX(), 4.5f);
    t.apply(*f.skeleton, 0, 0.5f, nullptr, 0.5f, MixBlend_Setup, MixDirection_In);
    EXPECT_EQ(f.bone().getX(), 0);
}

TEST(CurveTimeline, LinearSteppedBezierAndOtherTypes) {
    TypedCurve t(2);
    // With no curve set, a frame is linear, so the percent comes back unchanged; after setStepped,
    // the result is 0 anywhere before the next key.
    EXPECT_EQ(t.getCurvePercent(0, 0.3f), 0.3f);
    t.setStepped(0);
    EXPECT_EQ(t.getCurvePercent(0, 0.99f), 0);
    t.setCurve(0, 0, 0, 1, 1);
    // Control points (0,0) and (1,1) describe a straight line, so the sampled values match the
    // percent within 1e-5, and a percent of 2 yields 1.
    for (float p = 0; p <= 1; p += 0.1f) EXPECT_NEAR(t.getCurvePercent(0, p), p, 1e-5);
    EXPECT_EQ(t.getCurvePercent(0, 2), 1);
    t.setType(0, 0.5f);  // neither linear nor stepped: read as bezier samples
    EXPECT_NE(t.getCurvePercent(0, 0.5f), 0);
}

// Keys 170 and -170 differ by -340, which wraps to +20. Time 0.5 therefore lands on 180, which may
// be reported as -180 (hence abs), and time 0.25 lands on 170 + 5 = 175.
TEST(RotateTimeline, Wraps170ToMinus170Through180) {
    Fixture f;
    RotateTimeline t(2);
    t.setBoneIndex(1);
    t.setFrame(0, 0, 170);
    t.setFrame(1, 1, -170);
    t.apply(*f.skeleton, 0, 0.5f, nullptr, 1, MixBlend_Setup, MixDirection_In);
    EXPECT_NEAR(MathUtil::abs(f.bone().getRotation()), 180, 1e-3);
    t.apply(*f.skeleton, 0, 0.25f, nullptr, 1, MixBlend_Setup, MixDirection_In);
    EXPECT_NEAR(f.bone().getRotation(), 175, 1e-3);
}

TEST(ScaleTimeline, MixingOutKeepsNegativeSetupSign) {
    Fixture f;
    ScaleTimeline t(1);
    t.setBoneIndex(1);
    t.setFrame(0, 0, 3, 1);
    t.apply(*f.skeleton, 0, 0, nullptr, 0.5f, MixBlend_Setup, MixDirection_Out);
    // b = -2 (setup), keyed magnitude 6: -2 + (6 * -1 - -2) * 0.5 = -4.
    EXPECT_FLOAT_EQ(f.bone().getScaleX(), -4);
    t.apply(*f.skeleton, 0, 0, nullptr, 0.5f, MixBlend_Setup, MixDirection_In);
    // Mixing in: the sign comes from the key (-6): b = 2 * -1 = -2; -2 + (-6 - -2) * 0.5 = -4.
    EXPECT_FLOAT_EQ(f.bone().getScaleX(), -4);
}

TEST(AttachmentTimeline, EmptyNameClearsAndSetupOnMixOut) {
    Fixture f;
    Slot* slot = f.skeleton->getSlots()[0];
    ASSERT_TRUE(slot->getAttachment());
    // Key 0 names "box" and key 1 has an empty name. Time 0.5 shows "box" and time 1 clears the
    // slot, while Setup with MixDirection_Out restores the setup attachment "p".
    AttachmentTimeline t(2);
    t.setSlotIndex(0);
    t.setFrame(0, 0, String("box"));
    t.setFrame(1, 1, String());
    t.apply(*f.skeleton, 0, 0.5f, nullptr, 1, MixBlend_Replace, MixDirection_In);
    EXPECT_STREQ(slot->getAttachment()->getName().buffer(), "box");
    t.apply(*f.skeleton, 0, 1, nullptr, 1, MixBlend_Replace, MixDirection_In);
    EXPECT_EQ(slot->getAttachment(), nullptr);
    t.apply(*f.skeleton, 0, 1, nullptr, 1, MixBlend_Setup, MixDirection_Out);
    EXPECT_STREQ(slot->getAttachment()->getName().buffer(), "p");
}

TEST(EventTimeline, FiresAcrossLoopAndEqualKeys) {
    Fixture f;
    EventData* data = f.data->getEvents()[0];
    Vector<Timeline*> timelines;
    // Keys sit at 0.05, 0.5 and 0.95 in an animation of duration 1. Looping from 0.9 to 1.1 fires
    // 0.95 first, then wraps and fires 0.05, so the int values come out as 2 then 0.
    EventTimeline* events = new EventTimeline(3);
    float times[] = {0.05f, 0.5f, 0.95f};
    for (int i = 0; i < 3; ++i) {
        Event* e = new Event(times[i], *data);
        e->setIntValue(i);
        events->setFrame((size_t)i, e);
    }
    timelines.add(events);
    Animation animation(String("a"), timelines, 1);
    Vector<Event*> fired;
    animation.apply(*f.skeleton, 0.9f, 1.1f, true, &fired, 1, MixBlend_Replace, MixDirection_In);
    ASSERT_EQ(fired.size(), 2u);
    EXPECT_EQ(fired[0]->getIntValue(), 2);
    EXPECT_EQ(fired[1]->getIntValue(), 0);

    // Two keys share time 1. From 0.5 to 1, the key at 0.5 is excluded and both keys at 1 fire in
    // order; from -1 to 0.5, only the key at 0.5 fires.
    EventTimeline same(3);
    float times2[] = {0.5f, 1, 1};
    for (int i = 0; i < 3; ++i) {
        Event* e = new Event(times2[i], *data);
        e->setIntValue(i);
        same.setFrame((size_t)i, e);
    }
    fired.clear();
    same.apply(*f.skeleton, 0.5f, 1, &fired, 1, MixBlend_Replace, MixDirection_In);
    ASSERT_EQ(fired.size(), 2u);
    EXPECT_EQ(fired[0]->getIntValue(), 1);
    EXPECT_EQ(fired[1]->getIntValue(), 2);
    fired.clear();
    same.apply(*f.skeleton, -1, 0.5f, &fired, 1, MixBlend_Replace, MixDirection_In);
    EXPECT_EQ(fired.size(), 1u);
    same.apply(*f.skeleton, 0, 1, nullptr, 1, MixBlend_Replace, MixDirection_In);  // a null list silences it
}

TEST(DrawOrderTimeline, EmptyKeyRestoresSetupOrder) {
    Fixture f;
    // Key 0 reverses the setup slot order, so slot 2 is drawn first; the empty key at time 1
    // restores the setup order.
    DrawOrderTimeline t(2);
    Vector<int> reversed;
    reversed.add(2);
    reversed.add(1);
    reversed.add(0);
    Vector<int> empty;
    t.setFrame(0, 0, reversed);
    t.setFrame(1, 1, empty);
    t.apply(*f.skeleton, 0, 0.5f, nullptr, 1, MixBlend_Replace, MixDirection_In);
    EXPECT_EQ(f.skeleton->getDrawOrder()[0], f.skeleton->getSlots()[2]);
    t.apply(*f.skeleton, 0, 1, nullptr, 1, MixBlend_Replace, MixDirection_In);
    EXPECT_EQ(f.skeleton->getDrawOrder()[0], f.skeleton->getSlots()[0]);
}

TEST(DeformTimeline, WeightedSetupBlendWritesOffsetsTimesAlpha) {
    Fixture f;
    Slot* slot = f.skeleton->getSlots()[0];
    // The JSON box is weighted, with two vertices of one bone each, so its deform holds 2 * 2 = 4
    // values.
    VertexAttachment* box = static_cast<VertexAttachment*>(f.data->getDefaultSkin()->getAttachment(0, String("box")));
    ASSERT_TRUE(box && box->getBones().size() > 0);
    slot->setAttachment(box);
    DeformTimeline t(1);
    t.setSlotIndex(0);
    t.setAttachment(box);
    Vector<float> key;
    key.add(2);
    key.add(4);
    key.add(6);
    key.add(8);
    t.setFrame(0, 0, key);
    // For a weighted attachment, Setup with alpha 0.5 writes key * alpha: 2 becomes 1 and 8
    // becomes 4.
    t.apply(*f.skeleton, 0, 0, nullptr, 0.5f, MixBlend_Setup, MixDirection_In);
    ASSERT_EQ(slot->getDeform().size(), 4u);
    EXPECT_EQ(slot->getDeform()[0], 1);
    EXPECT_EQ(slot->getDeform()[3], 4);
    // Another attachment on the slot is left alone.
    PointAttachment other(String("o"));
    // After the slot switches to a different attachment, applying the timeline bound to box leaves
    // the slot's deform empty.
    slot->setAttachment(&other);
    t.apply(*f.skeleton, 0, 0, nullptr, 1, MixBlend_Setup, MixDirection_In);
    EXPECT_EQ(slot->getDeform().size(), 0u);
    // Detaches the attachment here because other is a stack object and is destroyed before the
    // fixture.
    slot->setAttachment(nullptr);
}

TEST(IkConstraintTimeline, SteppedValuesComeFromThePreviousKey) {
    Fixture f;
    IkConstraintTimeline t(2);
    t.setIkConstraintIndex(0);
    // The third argument is mix, which runs from 0 to 1 and so gives 0.5 at the midpoint. The
    // fifth to seventh arguments are bend direction, compress and stretch, which step and so come
    // from frame 0.
    t.setFrame(0, 0, 0, 0, -1, true, false);
    t.setFrame(1, 1, 1, 0, 1, false, true);
    IkConstraint* ik = f.skeleton->getIkConstraints()[0];
    t.apply(*f.skeleton, 0, 0.5f, nullptr, 1, MixBlend_Setup, MixDirection_In);
    EXPECT_FLOAT_EQ(ik->getMix(), 0.5f);
    EXPECT_EQ(ik->getBendDirection(), -1);
    EXPECT_TRUE(ik->getCompress());
    EXPECT_FALSE(ik->getStretch());
    // Mixing out under Setup takes the stepped fields from the constraint data instead, whose bend
    // direction is 1 and whose compress is false.
    t.apply(*f.skeleton, 0, 0.5f, nullptr, 1, MixBlend_Setup, MixDirection_Out);
    EXPECT_EQ(ik->getBendDirection(), 1);  // the data's
    EXPECT_FALSE(ik->getCompress());
}

TEST(Animation, PropertyIdsAndLoopedApply) {
    Fixture f;
    Vector<Timeline*> timelines;
    TranslateTimeline* t = new TranslateTimeline(2);
    t->setBoneIndex(1);
    t->setFrame(0, 0, 0, 0);
    t->setFrame(1, 2, 20, 0);
    timelines.add(t);
    Animation animation(String("a"), timelines, 2);
    // The property id is the timeline type shifted left 24 bits plus the bone index, so the
    // translate timeline on bone 1 matches and a bare rotate id does not.
    EXPECT_TRUE(animation.hasTimeline((TimelineType_Translate << 24) + 1));
    EXPECT_FALSE(animation.hasTimeline(TimelineType_Rotate << 24));
    // Looping with duration 2 wraps time 5 to 1, halfway between x 0 and x 20, which gives 10.
    animation.apply(*f.skeleton, 0, 5, true, nullptr, 1, MixBlend_Setup, MixDirection_In);
    EXPECT_FLOAT_EQ(f.bone().getX(), 10);
}

TEST(DeformTimeline, UnweightedInterpolatesAbsolutePositionsAndEmptiesBeforeFirstKey) {
    Fixture f;
    Slot* slot = f.skeleton->getSlots()[1];
    // A bounding box with no bones is unweighted, so its deform values are absolute vertex
    // positions rather than offsets.
    BoundingBoxAttachment box(String("plain"));
    box.getVertices().add(0);
    box.getVertices().add(0);
    box.setWorldVerticesLength(2);
    slot->setAttachment(&box);
    DeformTimeline t(2);
    t.setSlotIndex(1);
    t.setAttachment(&box);
    Vector<float> a, b;
    a.add(0);
    a.add(10);
    b.add(4);
    b.add(20);
    t.setFrame(0, 1, a);
    t.setFrame(1, 2, b);
    // Time 1.5 is halfway from key 1 to key 2: (0 + 4) / 2 = 2 and (10 + 20) / 2 = 15. Before the
    // first key, Setup empties the deform.
    t.apply(*f.skeleton, 0, 1.5f, nullptr, 1, MixBlend_Replace, MixDirection_In);
    ASSERT_EQ(slot->getDeform().size(), 2u);
    EXPECT_FLOAT_EQ(slot->getDeform()[0], 2);
    EXPECT_FLOAT_EQ(slot->getDeform()[1], 15);
    t.apply(*f.skeleton, 0, 0.5f, nullptr, 1, MixBlend_Setup, MixDirection_In);
    EXPECT_EQ(slot->getDeform().size(), 0u);
    // Detaches the attachment here because box is a stack object and is destroyed before the
    // fixture.
    slot->setAttachment(nullptr);
}

// Translate and shear keys blend their two bone fields alike: setup values
// (1, 2), current values (5, 7), one key (10, 20) at time 1, alpha 0.5.
TEST(Timeline, TranslateAndShearBlendTable) {
    // Each case expects the same two results from translate and shear, which are checked in
    // separate fixtures.
    struct Case {
        MixBlend blend;
        float time;  // 2: after the key; 0.5: before it
        float first;
        float second;
    };
    // After the key: Setup gives setup + key * alpha (1 + 10 * 0.5 = 6), First and Replace move
    // current toward setup + key (5 + (11 - 5) * 0.5 = 8), and Add gives current + key * alpha (5
    // + 5 = 10). Before the key, Setup resets to (1, 2), First moves toward setup (5 + (1 - 5) *
    // 0.5 = 3), and Replace and Add leave (5, 7).
    const Case cases[] = {
        {MixBlend_Setup, 2, 6, 12},     {MixBlend_First, 2, 8, 14.5f},  {MixBlend_Replace, 2, 8, 14.5f},
        {MixBlend_Add, 2, 10, 17},      {MixBlend_Setup, 0.5f, 1, 2},   {MixBlend_First, 0.5f, 3, 4.5f},
        {MixBlend_Replace, 0.5f, 5, 7}, {MixBlend_Add, 0.5f, 5, 7},
    };
    for (const Case& c : cases) {
        {
            Fixture f;
            // Setting values on the bone data changes the setup values that the blends read, while
            // the current values are set separately on the bone.
            f.bone().getData().setX(1);
            f.bone().getData().setY(2);
            f.bone().setX(5);
            f.bone().setY(7);
            TranslateTimeline t(1);
            t.setBoneIndex(1);
            t.setFrame(0, 1, 10, 20);
            t.apply(*f.skeleton, 0, c.time, nullptr, 0.5f, c.blend, MixDirection_In);
            EXPECT_EQ(c.first, f.bone().getX()) << "translate blend " << c.blend << " time " << c.time;
            EXPECT_EQ(c.second, f.bone().getY()) << "translate blend " << c.blend << " time " << c.time;
        }
        {
            Fixture f;
            f.bone().getData().setShearX(1);
            f.bone().getData().setShearY(2);
            f.bone().setShearX(5);
            f.bone().setShearY(7);
            ShearTimeline t(1);
            t.setBoneIndex(1);
            t.setFrame(0, 1, 10, 20);
            t.apply(*f.skeleton, 0, c.time, nullptr, 0.5f, c.blend, MixDirection_In);
            EXPECT_EQ(c.first, f.bone().getShearX()) << "shear blend " << c.blend << " time " << c.time;
            EXPECT_EQ(c.second, f.bone().getShearY()) << "shear blend " << c.blend << " time " << c.time;
        }
    }
}
