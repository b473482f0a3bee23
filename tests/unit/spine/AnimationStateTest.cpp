// Animation state: queueing, delays, mixing, notifications and their order.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "editor-support/spine/AnimationState.h"
#include "editor-support/spine/Skeleton.h"
#include "editor-support/spine/SkeletonJson.h"

using namespace spine;

namespace {

// "one" rotates b from 0 to 90 degrees over 1 s and fires "e" with int 1 at 0.5 s and int 2 at 1
// s; "two" has keys only at time 0; "zero" has no timelines at all.
const char* kSkeleton = R"({
  "bones":[{"name":"root"},{"name":"b","parent":"root"}],
  "events":{"e":{}},
  "animations":{
    "one":{"bones":{"b":{"rotate":[{"time":0},{"time":1,"angle":90}]}},
           "events":[{"time":0.5,"name":"e","int":1},{"time":1,"name":"e","int":2}]},
    "two":{"bones":{"b":{"rotate":[{"time":0,"angle":10}],"translate":[{"time":0,"x":5}]}}},
    "zero":{}
  }
})";

// The log is shared by every listener call, and each Fixture clears it on construction, so a test
// reads only what happened after its own fixture was built.
std::vector<std::string> g_log;
AnimationState* g_reentrant = nullptr;

// The array is indexed by the enum value, so its order has to follow the declaration order of
// EventType.
const char* typeName(EventType type) {
    static const char* names[] = {"start", "interrupt", "end", "complete", "dispose", "event"};
    return names[type];
}

// Each notification becomes one line such as "start one" or "event one 2", with the event's int
// value added only for events.
void record(AnimationState*, EventType type, TrackEntry* entry, Event* event) {
    std::string line = std::string(typeName(type)) + " " + entry->getAnimation()->getName().buffer();
    if (event) line += " " + std::to_string(event->getIntValue());
    g_log.push_back(line);
}

void recordAndRestart(AnimationState* state, EventType type, TrackEntry* entry, Event* event) {
    record(state, type, entry, event);
    if (type == EventType_Complete && g_reentrant) {
        AnimationState* s = g_reentrant;
        // The pointer is cleared before calling setAnimation, so only the first complete restarts
        // the track; later completes, including any raised by the new entry, just record.
        g_reentrant = nullptr;
        s->setAnimation(0, String("two"), false);
    }
}

struct Fixture {
    Fixture() {
        g_log.clear();
        // No atlas is needed because the skeleton JSON has no skins or attachments.
        SkeletonJson reader(static_cast<Atlas*>(nullptr));
        data.reset(reader.readSkeletonData(kSkeleton));
        EXPECT_TRUE(data) << reader.getError().buffer();
        skeleton.reset(new Skeleton(data.get()));
        stateData.reset(new AnimationStateData(data.get()));
        state.reset(new AnimationState(stateData.get()));
        state->setListener(record);
    }
    // A step runs update and then apply, as a frame would, and the tests rely on both halves of
    // that pair.
    void step(float delta) {
        state->update(delta);
        state->apply(*skeleton);
    }
    // Members are destroyed in reverse order: the state goes before its state data, and the
    // skeleton goes before the skeleton data it was built from.
    std::unique_ptr<SkeletonData> data;
    std::unique_ptr<Skeleton> skeleton;
    std::unique_ptr<AnimationStateData> stateData;
    std::unique_ptr<AnimationState> state;
};

}  // namespace

TEST(AnimationState, UnknownNamesAndTrackBound) {
    Fixture f;
    EXPECT_EQ(f.state->setAnimation(0, String("nope"), true), nullptr);
    EXPECT_EQ(f.state->addAnimation(0, String("nope"), true, 0), nullptr);
    EXPECT_EQ(f.state->getTracks().size(), 0u);
    EXPECT_TRUE(g_log.empty());
    testing::internal::CaptureStdout();
    // kMaxTracks is one past the last allowed index, so the call prints a message, returns null
    // and creates no track.
    EXPECT_EQ(f.state->setAnimation(AnimationState::kMaxTracks, String("one"), true), nullptr);
    std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_NE(printed.find("track index"), std::string::npos);
    EXPECT_EQ(f.state->getTracks().size(), 0u);
    // Asking for a track that was never created returns null rather than indexing past the track
    // list.
    EXPECT_EQ(f.state->getCurrent(5), nullptr);
}

// "one" lasts 1 s and loops. After 2.3 s, queuing "two" gives a delay of the next loop end (3.0)
// minus the 0.2 s mix, which is 2.8. The switch compares the previous update's track time with
// that delay, so it trails by one step: 2.3 to 2.7 to 2.9, and it happens only on the step after
// 2.9.
TEST(AnimationState, AddAnimationDelayCountsFromLoopEndLessMix) {
    Fixture f;
    f.stateData->setMix(String("one"), String("two"), 0.2f);
    TrackEntry* first = f.state->setAnimation(0, String("one"), true);
    f.step(0);
    f.step(2.3f);
    TrackEntry* next = f.state->addAnimation(0, String("two"), false, 0);
    EXPECT_FLOAT_EQ(next->getDelay(), 2.8f);
    EXPECT_FLOAT_EQ(next->getMixDuration(), 0.2f);
    f.step(0.4f);
    EXPECT_EQ(f.state->getCurrent(0), first);
    f.step(0.2f);  // trackLast reaches 2.7: not yet
    f.step(0.2f);  // trackLast 2.9 >= 2.8
    EXPECT_EQ(f.state->getCurrent(0), next);
    EXPECT_EQ(next->getMixingFrom(), first);
}

// "zero" has no duration and so no loop end to count from, so the delay becomes the current track
// time, 0.75.
TEST(AnimationState, AddAfterZeroDurationStartsAtCurrentTrackTime) {
    Fixture f;
    f.state->setAnimation(0, String("zero"), false);
    f.step(0.75f);
    TrackEntry* next = f.state->addAnimation(0, String("one"), false, 0);
    EXPECT_FLOAT_EQ(next->getDelay(), 0.75f);
}

// "one" is replaced before any apply, so it is interrupted, ended and disposed at once, and "zero"
// mixes from "two", the last entry that was actually applied.
TEST(AnimationState, SetTwiceBeforeApplyDisposesTheFirst) {
    Fixture f;
    TrackEntry* base = f.state->setAnimation(0, String("two"), true);
    f.step(0.1f);
    g_log.clear();
    f.state->setAnimation(0, String("one"), true);
    TrackEntry* second = f.state->setAnimation(0, String("zero"), true);
    std::vector<std::string> expected = {"interrupt two", "start one", "interrupt one", "end one", "dispose one",
                                         "start zero"};
    EXPECT_EQ(g_log, expected);
    EXPECT_EQ(second->getMixingFrom(), base);
}

// After two steps the track time is 0.6, past trackEnd 0.5, yet end and dispose appear only on the
// third step, when the previous time has also passed it.
TEST(AnimationState, NonLoopingEntryEndsAtTrackEnd) {
    Fixture f;
    TrackEntry* entry = f.state->setAnimation(0, String("two"), false);
    entry->setTrackEnd(0.5f);
    f.step(0.3f);
    f.step(0.3f);
    g_log.clear();
    f.step(0.1f);
    std::vector<std::string> expected = {"end two", "dispose two"};
    EXPECT_EQ(g_log, expected);
    EXPECT_EQ(f.state->getCurrent(0), nullptr);
}

// Four steps of 0.6 s take "one" to 2.4 s and cross loop ends at 1 s and 2 s, so there are two
// completes. A zero-length looping animation completes on every apply, which gives three for three
// steps.
TEST(AnimationState, LoopCompletesAndZeroDurationCompletesEveryApply) {
    Fixture f;
    f.state->setAnimation(0, String("one"), true);
    f.step(0);
    f.step(0.6f);
    f.step(0.6f);
    f.step(0.6f);
    f.step(0.6f);
    int completes = 0;
    for (const std::string& line : g_log)
        if (line == "complete one") ++completes;
    EXPECT_EQ(completes, 2);

    // Building the second fixture clears the log, so the later count sees only "zero".
    Fixture z;
    z.state->setAnimation(0, String("zero"), true);
    for (int i = 0; i < 3; ++i) z.step(0.1f);
    completes = 0;
    for (const std::string& line : g_log)
        if (line == "complete zero") ++completes;
    EXPECT_EQ(completes, 3);
}

// Without looping, a 1.2 s step passes both keys (0.5 s and 1 s), and both events are logged
// before the complete.
TEST(AnimationState, EventsAtTheEndComeBeforeComplete) {
    Fixture f;
    f.state->setAnimation(0, String("one"), false);
    f.step(0);
    g_log.clear();
    f.step(1.2f);
    std::vector<std::string> expected = {"event one 1", "event one 2", "complete one"};
    EXPECT_EQ(g_log, expected);
}

TEST(AnimationState, EventsAcrossALoopKeepKeyOrderAroundComplete) {
    Fixture f;
    f.state->setAnimation(0, String("one"), true);
    f.step(0);
    f.step(0.9f);
    g_log.clear();
    f.step(0.7f);  // 0.9 -> 1.6: the key at 1.0, complete, then the key at 0.5 of the next loop
    std::vector<std::string> expected = {"event one 2", "complete one", "event one 1"};
    EXPECT_EQ(g_log, expected);
}

// With a 1 s default mix, "one" is only 0.2 s into mixing out when it crosses its 0.5 s key, and
// the test expects no event line for it.
TEST(AnimationState, OutgoingEventsOnlyBelowThreshold) {
    Fixture f;
    f.stateData->setDefaultMix(1);
    f.state->setAnimation(0, String("one"), true);
    f.step(0);
    f.step(0.4f);
    f.state->setAnimation(0, String("two"), true);
    g_log.clear();
    f.step(0.2f);  // "one" passes its event at 0.5 while mixing out
    for (const std::string& line : g_log) EXPECT_EQ(line.find("event"), std::string::npos) << line;
}

TEST(AnimationState, HoldPreviousKeepsOlderPropertiesAtFullAlpha) {
    Fixture f;
    f.stateData->setDefaultMix(1);
    f.state->setAnimation(0, String("two"), true);
    f.step(0);
    TrackEntry* next = f.state->setAnimation(0, String("one"), true);
    // Set before the first apply, so the mix from "two" already holds the earlier entry's
    // properties.
    next->setHoldPrevious(true);
    f.step(0.5f);
    // "two" translates b by 5 and is held at full alpha while "one" (no translate) mixes in.
    EXPECT_FLOAT_EQ(f.skeleton->getBones()[1]->getX(), 5);
}

TEST(AnimationState, ListenerSetAnimationOnCompleteDeliversInSameDrain) {
    Fixture f;
    f.state->setListener(recordAndRestart);
    g_reentrant = f.state.get();
    f.state->setAnimation(0, String("zero"), true);
    f.step(0);
    // The complete of "zero" triggers setAnimation inside the listener, and the resulting
    // interrupt and start are delivered in the same drain. Only the first four lines are compared
    // because further notifications may follow.
    std::vector<std::string> expected = {"start zero", "complete zero", "interrupt zero", "start two"};
    ASSERT_GE(g_log.size(), expected.size());
    EXPECT_EQ(std::vector<std::string>(g_log.begin(), g_log.begin() + 4), expected);
}

TEST(AnimationState, ClearTracksWithDisabledQueueWaitsForEnable) {
    Fixture f;
    f.state->setAnimation(0, String("one"), true);
    f.step(0);
    g_log.clear();
    // With the queue disabled, clearTracks leaves its end and dispose pending instead of
    // delivering them. They arrive on the first step after enableQueue.
    f.state->disableQueue();
    f.state->clearTracks();
    EXPECT_TRUE(g_log.empty());
    EXPECT_GT(f.state->pendingNotifications(), 0u);
    f.state->enableQueue();
    f.step(0);
    std::vector<std::string> expected = {"end one", "dispose one"};
    EXPECT_EQ(g_log, expected);
}

TEST(AnimationState, PooledEntryKeepsItsMixBlendAndEmptyAnimations) {
    Fixture f;
    TrackEntry* entry = f.state->setAnimation(0, String("one"), true);
    entry->setMixBlend(MixBlend_Add);
    // Clearing the track returns its entry to a pool, so the next setAnimation on that track hands
    // back the same pointer.
    f.state->clearTrack(0);
    TrackEntry* reused = f.state->setAnimation(0, String("two"), true);
    EXPECT_EQ(reused, entry);
    EXPECT_EQ(reused->getMixBlend(), MixBlend_Add);
    // The empty animation's trackEnd equals the mix duration passed in, 0.3.
    TrackEntry* empty = f.state->setEmptyAnimation(0, 0.3f);
    EXPECT_STREQ(empty->getAnimation()->getName().buffer(), "<empty>");
    EXPECT_FLOAT_EQ(empty->getTrackEnd(), 0.3f);
}

// The higher track is applied last, so its rotation of 10 replaces track 0's rotation and its
// translate x of 5 is added on top.
TEST(AnimationState, TwoTracksMixAndApply) {
    Fixture f;
    f.state->setAnimation(0, String("one"), true);
    f.state->setAnimation(1, String("two"), true);
    f.step(0.5f);
    EXPECT_TRUE(f.state->apply(*f.skeleton));
    // Track 1 replaces the rotation of track 0 and adds its translation.
    EXPECT_FLOAT_EQ(f.skeleton->getBones()[1]->getRotation(), 10);
    EXPECT_FLOAT_EQ(f.skeleton->getBones()[1]->getX(), 5);
}
