// Damaged skeletons that once crashed posing or animating: a closed
// constant-speed path of no vertices under a path constraint, non-finite or
// unordered key times. Each is refused when read or applied without reading
// outside its data (run under the sanitizer build to see the difference).
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "SpineTestSupport.h"
#include "editor-support/spine/Animation.h"
#include "editor-support/spine/AnimationState.h"
#include "editor-support/spine/Atlas.h"
#include "editor-support/spine/Skeleton.h"
#include "editor-support/spine/SkeletonBinary.h"
#include "editor-support/spine/SkeletonJson.h"

using namespace spine;

namespace {

// The atlas is built from the fixture's text with an empty directory and no loader, which is
// enough for the readers to resolve attachments.
std::unique_ptr<Atlas> heroAtlas() {
    std::string text = spinetest::readFixture("hero.atlas");
    return std::unique_ptr<Atlas>(new Atlas(text.data(), (int)text.size(), "", nullptr));
}

// Poses the skeleton and plays every animation for a few steps.
void poseAndAnimate(SkeletonData* data) {
    // A fresh skeleton and animation state are used for each call, so one damaged file cannot
    // leave state behind for another.
    Skeleton skeleton(data);
    skeleton.setToSetupPose();
    skeleton.updateWorldTransform();
    AnimationStateData stateData(data);
    AnimationState state(&stateData);
    for (size_t i = 0; i < data->getAnimations().size(); ++i) {
        state.setAnimation(0, data->getAnimations()[i], true);
        // The steps 0, 0.25, 0.5 and 1.5 are summed into the track time, so frames before, inside
        // and past the keys are all applied.
        for (float step : {0.0f, 0.25f, 0.5f, 1.5f}) {
            state.update(step);
            state.apply(skeleton);
            skeleton.updateWorldTransform();
        }
    }
}

// The template takes six %s fields, in order: spacing mode, rotate mode, constantSpeed,
// vertexCount, vertices and lengths of a closed path attachment under constraint pc.
const char* const kPathSkeleton =
    "{\"bones\":[{\"name\":\"root\"},{\"name\":\"a\",\"parent\":\"root\",\"length\":10},"
    "{\"name\":\"b\",\"parent\":\"a\",\"length\":10}],"
    "\"slots\":[{\"name\":\"s\",\"bone\":\"root\",\"attachment\":\"p\"}],"
    "\"path\":[{\"name\":\"pc\",\"bones\":[\"a\",\"b\"],\"target\":\"s\",\"spacingMode\":\"%s\","
    "\"rotateMode\":\"%s\"}],"
    "\"skins\":[{\"name\":\"default\",\"attachments\":{\"s\":{\"p\":{\"type\":\"path\",\"closed\":true,"
    "\"constantSpeed\":%s,\"vertexCount\":%s,\"vertices\":%s,\"lengths\":%s}}}}]}";

TEST(HostileSpineData, ClosedPathsWithTooFewVerticesPoseWithoutReadingOutside) {
    auto atlas = heroAtlas();
    SkeletonJson reader(atlas.get());
    struct Case {
        const char* spacing;
        const char* rotate;
        const char* constantSpeed;
        const char* vertexCount;
        const char* vertices;
        const char* lengths;
    };
    // Vertex counts of 0, 1 and 2 are too few for a closed path; they are paired with the
    // constant-speed and plain modes.
    const Case cases[] = {
        {"length", "tangent", "true", "0", "[]", "[]"},
        {"percent", "chainScale", "true", "0", "[]", "[]"},
        {"fixed", "chain", "true", "1", "[0,0]", "[]"},
        {"length", "tangent", "false", "0", "[]", "[]"},
        {"percent", "chain", "true", "2", "[0,0,1,1]", "[]"},
    };
    for (const Case& c : cases) {
        char text[2048];
        // The 2048-byte buffer holds the longest expansion here, and snprintf would cut rather
        // than overrun a longer one.
        snprintf(text, sizeof text, kPathSkeleton, c.spacing, c.rotate, c.constantSpeed, c.vertexCount, c.vertices,
                 c.lengths);
        SCOPED_TRACE(text);
        SkeletonData* data = reader.readSkeletonData(text);
        // The reader may refuse the path, in which case it must say why, or accept it, in which
        // case posing must leave the bones at finite positions.
        if (data == nullptr) {
            EXPECT_FALSE(reader.getError().isEmpty());
            continue;
        }
        Skeleton skeleton(data);
        skeleton.setToSetupPose();
        skeleton.updateWorldTransform();
        for (Bone* bone : {skeleton.findBone("a"), skeleton.findBone("b")}) {
            ASSERT_NE(bone, nullptr);
            EXPECT_TRUE(std::isfinite(bone->getWorldX()));
        }
        // The reader hands over the SkeletonData, so each accepted case deletes it after the
        // skeleton that uses it is gone.
        delete data;
    }
}

TEST(HostileSpineData, JsonKeyTimesBeyondFloatRangeAreRefused) {
    auto atlas = heroAtlas();
    SkeletonJson reader(atlas.get());
    const char* text =
        "{\"bones\":[{\"name\":\"a\"}],\"transform\":[{\"name\":\"t\",\"bones\":[\"a\"],\"target\":\"a\"}],"
        "\"animations\":{\"x\":{\"transform\":{\"t\":[{\"time\":0},{\"time\":1e39}]}}}}";
    SkeletonData* data = reader.readSkeletonData(text);
    // The reader keeps the skeleton and leaves the damaged animation out.
    if (data != nullptr) {
        EXPECT_EQ(data->findAnimation("x"), nullptr);
    }
    // Whether the whole skeleton is refused or only the animation is left out, the error must
    // mention the key time.
    EXPECT_NE(std::string(reader.getError().buffer()).find("key time"), std::string::npos)
        << reader.getError().buffer();
    delete data;
}

TEST(HostileSpineData, DecreasingJsonKeyTimesApplyInsideTheFrames) {
    auto atlas = heroAtlas();
    SkeletonJson reader(atlas.get());
    const char* text =
        "{\"bones\":[{\"name\":\"a\"},{\"name\":\"b\",\"parent\":\"a\"}],"
        "\"transform\":[{\"name\":\"t\",\"bones\":[\"b\"],\"target\":\"a\"}],"
        "\"animations\":{\"x\":{\"transform\":{\"t\":[{\"time\":2},{\"time\":1},{\"time\":0.5},{\"time\":3}]},"
        "\"bones\":{\"b\":{\"rotate\":[{\"time\":1,\"angle\":5},{\"time\":0,\"angle\":9}],"
        "\"translate\":[{\"time\":0.7},{\"time\":0.2,\"x\":4}]}}}}}";
    SkeletonData* data = reader.readSkeletonData(text);
    ASSERT_NE(data, nullptr) << reader.getError().buffer();
    poseAndAnimate(data);
    delete data;
}

// The hero skeleton's transform timeline has keys at 0 and 1; the second
// key's time is made NaN in the binary data.
TEST(HostileSpineData, BinaryNaNKeyTimeIsRefused) {
    std::vector<unsigned char> bytes = spinetest::heroBinary();
    spinetest::BinaryWriter pattern;
    pattern.floats({0, 1, 1, 1, 1});
    pattern.byte(0);
    pattern.floats({1, 0, 0.5f, 0.25f, 0});
    auto at = std::search(bytes.begin(), bytes.end(), pattern.bytes.begin(), pattern.bytes.end());
    ASSERT_NE(at, bytes.end());
    spinetest::BinaryWriter nan;
    nan.f32(std::numeric_limits<float>::quiet_NaN());
    // With four bytes per float, offset 21 skips the five floats and the zero byte and lands on
    // the float after the byte, which is then overwritten with NaN.
    std::copy(nan.bytes.begin(), nan.bytes.end(), at + 21);
    auto atlas = heroAtlas();
    SkeletonBinary reader(atlas.get());
    SkeletonData* data = reader.readSkeletonData(bytes.data(), (int)bytes.size());
    EXPECT_EQ(data, nullptr);
    EXPECT_NE(std::string(reader.getError().buffer()).find("key time"), std::string::npos)
        << reader.getError().buffer();
    delete data;
    // The untouched data still loads.
    std::vector<unsigned char> good = spinetest::heroBinary();
    // The reader is reused on a fresh copy of the data, so one failure must not spoil its next
    // read.
    data = reader.readSkeletonData(good.data(), (int)good.size());
    ASSERT_NE(data, nullptr) << reader.getError().buffer();
    delete data;
}

// Timelines made in code can still hold NaN: the frame search must stay
// inside the frames.
TEST(HostileSpineData, NaNTimesInATimelineStayInsideItsFrames) {
    auto atlas = heroAtlas();
    SkeletonJson reader(atlas.get());
    SkeletonData* data = reader.readSkeletonData(
        "{\"bones\":[{\"name\":\"a\"},{\"name\":\"b\",\"parent\":\"a\"}],"
        "\"transform\":[{\"name\":\"t\",\"bones\":[\"b\"],\"target\":\"a\"}]}");
    ASSERT_NE(data, nullptr) << reader.getError().buffer();
    Skeleton skeleton(data);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Timelines of 1 to 3 frames have a last key time of either NaN or 0; the 0 puts it before the
    // earlier keys whenever there is more than one frame.
    for (int frames : {1, 2, 3}) {
        for (float keyTime : {nan, 0.0f}) {
            // The apply times are NaN, before the first key (−1), between keys (0.5) and after the
            // last key (2).
            for (float time : {nan, -1.0f, 0.5f, 2.0f}) {
                TransformConstraintTimeline timeline(frames);
                // Index 0 is the only transform constraint, t, so the timeline writes to a
                // constraint that exists.
                timeline.setTransformConstraintIndex(0);
                for (int f = 0; f < frames; ++f) {
                    timeline.setFrame(f, f == frames - 1 ? keyTime : (float)f, 1, 1, 1, 1);
                }
                timeline.apply(skeleton, 0, time, nullptr, 1, MixBlend_Replace, MixDirection_In);
            }
        }
    }
    delete data;
}

}  // namespace
