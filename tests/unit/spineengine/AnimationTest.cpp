// The skeleton animation node: time scales, pause, immediate apply, the
// order of per-track and node-wide listeners, listener records freed with
// their entries, borrowed skeletons, and destruction.
#include "SpineEngineSupport.h"

#include "editor-support/spine/engine/SkeletonAnimation.h"

#include <algorithm>
#include <cmath>

namespace spinetest {
namespace {

// Each test builds a SkeletonAnimation over the fixture's kite data with kite(), which keeps the
// node in the fixture's owned list. Most tests drive it by calling update directly, and the last
// one runs it through the middleware manager with frame(). Listeners installed by listenNode and
// listenTrack append strings to the shared events vector, so a test checks both which
// notifications fired and in what order. TearDown puts the static global time scale back to 1,
// because one test sets it to 0.5 and that value would otherwise carry into every later test.
class SpineAnimationTest : public SpineEngineTest {
protected:
    void TearDown() override {
        spine::SkeletonAnimation::setGlobalTimeScale(1);
        SpineEngineTest::TearDown();
    }
    spine::SkeletonAnimation* kite() {
        // EXPECT rather than ASSERT, because gtest's ASSERT macros only compile in functions
        // returning void and this helper returns the node.
        EXPECT_NE(loadKite(), nullptr);
        auto* animation = own(new spine::SkeletonAnimation());
        EXPECT_TRUE(animation->initWithSkeletonData(data, false));
        return animation;
    }
    // Node-wide listeners that log "node <kind>".
    void listenNode(spine::SkeletonAnimation* a) {
        a->setStartListener([this](spine::TrackEntry*) { events.push_back("node start"); });
        a->setInterruptListener([this](spine::TrackEntry*) { events.push_back("node interrupt"); });
        a->setEndListener([this](spine::TrackEntry*) { events.push_back("node end"); });
        a->setCompleteListener([this](spine::TrackEntry*) { events.push_back("node complete"); });
        a->setDisposeListener([this](spine::TrackEntry*) { events.push_back("node dispose"); });
        a->setEventListener([this](spine::TrackEntry*, spine::Event*) { events.push_back("node event"); });
    }
    // The tag tells entries apart in one log; the interrupt test passes "first" so its entry's
    // records can be found later.
    void listenTrack(spine::SkeletonAnimation* a, spine::TrackEntry* e, const std::string& tag = "track") {
        a->setTrackStartListener(e, [this, tag](spine::TrackEntry*) { events.push_back(tag + " start"); });
        a->setTrackInterruptListener(e, [this, tag](spine::TrackEntry*) { events.push_back(tag + " interrupt"); });
        a->setTrackEndListener(e, [this, tag](spine::TrackEntry*) { events.push_back(tag + " end"); });
        a->setTrackCompleteListener(e, [this, tag](spine::TrackEntry*) { events.push_back(tag + " complete"); });
        a->setTrackDisposeListener(e, [this, tag](spine::TrackEntry*) { events.push_back(tag + " dispose"); });
        a->setTrackEventListener(e, [this, tag](spine::TrackEntry*, spine::Event*) { events.push_back(tag + " event"); });
    }
    // The log shared by every listener; tests clear it after setup so only the steps under test
    // are compared.
    std::vector<std::string> events;
};

TEST_F(SpineAnimationTest, TimeScalesMultiply) {
    spine::SkeletonAnimation* a = kite();
    spine::TrackEntry* entry = a->setAnimation(0, "spin", true);
    ASSERT_NE(entry, nullptr);
    a->setTimeScale(2);
    spine::SkeletonAnimation::setGlobalTimeScale(0.5f);
    // The effective scale is the node's 2 times the global 0.5, which is 1, so a 0.1 s update
    // becomes 0.1 s of track time.
    a->update(0.1f);
    EXPECT_NEAR(entry->getTrackTime(), 0.1f, 1e-6);
    EXPECT_NEAR(a->getSkeleton()->getTime(), 0.1f, 1e-6) << "an owned skeleton's clock advances";
    // The pose follows: arm at 0.1 of a 0→90° half second.
    EXPECT_NEAR(a->findBone("arm")->getRotation(), 18, 1e-3);
}

TEST_F(SpineAnimationTest, PausedNodeKeepsItsPoseAndFiresNothing) {
    spine::SkeletonAnimation* a = kite();
    listenNode(a);
    a->setAnimation(0, "spin", false);
    a->update(0.25f);
    const float rotation = a->findBone("arm")->getRotation();
    // setAnimation already logged "node start"; clearing it leaves only what happens while paused.
    events.clear();
    a->paused(true);
    // A full second would finish the non-looping spin and fire complete and end if the pause were
    // not honoured.
    a->update(1.0f);
    EXPECT_EQ(a->findBone("arm")->getRotation(), rotation);
    EXPECT_TRUE(events.empty());
}

TEST_F(SpineAnimationTest, SetAnimationAppliesAtOnceAddAnimationDoesNot) {
    spine::SkeletonAnimation* a = kite();
    a->findBone("arm")->setRotation(45);
    // addAnimation only queues the entry, here on track 1, so the arm keeps the 45° set by hand.
    a->addAnimation(1, "spin", false, 0);
    EXPECT_EQ(a->findBone("arm")->getRotation(), 45);
    a->setAnimation(0, "spin", false);
    EXPECT_EQ(a->findBone("arm")->getRotation(), 0) << "the animation's first frame is already applied";
    // Captures the log so the warning for the unknown name can be checked.
    ScopedLogCapture log;
    EXPECT_EQ(a->setAnimation(0, "missing", true), nullptr);
    EXPECT_EQ(a->addAnimation(0, "missing", true, 0), nullptr);
    EXPECT_NE(log.all().find("Spine: Animation not found: missing"), std::string::npos);
    // A negative track index is refused with nullptr, and reading one also gives nullptr.
    EXPECT_EQ(a->setAnimation(-1, "spin", true), nullptr);
    EXPECT_EQ(a->getCurrent(-5), nullptr);
}

TEST_F(SpineAnimationTest, TrackListenersRunBeforeNodeListeners) {
    spine::SkeletonAnimation* a = kite();
    listenNode(a);
    spine::TrackEntry* entry = a->setAnimation(0, "spin", false);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(events, (std::vector<std::string>{"node start"})) << "the start is delivered by setAnimation";
    // The track listeners go on only after setAnimation returned the entry, so they never see its
    // start.
    listenTrack(a, entry);
    events.clear();
    a->update(0.6f);  // the beat at 0.5
    a->update(0.5f);  // complete at 1.0
    // Clearing the track ends and disposes the completed entry, producing the last four records.
    a->clearTrack(0);
    // For every kind the entry's own listener runs first and the node-wide one right after it.
    EXPECT_EQ(events, (std::vector<std::string>{"track event", "node event", "track complete", "node complete",
                                                "track end", "node end", "track dispose", "node dispose"}));
}

TEST_F(SpineAnimationTest, InterruptedEntryNotifiesInOrderAndItsRecordGoesWithIt) {
    spine::SkeletonAnimation* a = kite();
    listenNode(a);
    spine::TrackEntry* first = a->setAnimation(0, "spin", true);
    listenTrack(a, first, "first");
    events.clear();
    a->update(0.1f);
    // Replacing the looping entry with no mix set interrupts the first one at once.
    spine::TrackEntry* second = a->setAnimation(0, "nod", true);
    ASSERT_NE(second, nullptr);
    // A few short updates let the first entry's end and dispose come through.
    for (int i = 0; i < 3; ++i) a->update(0.01f);
    // The first entry is interrupted, then (without a mix) ended and disposed.
    ASSERT_GE(events.size(), 4u) << ::testing::PrintToString(events);
    EXPECT_EQ(events[0], "first interrupt");
    EXPECT_EQ(events[1], "node interrupt");
    EXPECT_NE(std::find(events.begin(), events.end(), "first dispose"), events.end());
    const auto firstDispose = std::find(events.begin(), events.end(), "first dispose");
    // The node-wide dispose comes directly after the track dispose, as in the order test.
    EXPECT_EQ(*(firstDispose + 1), "node dispose");
    // A pooled entry that is reused starts without the old record.
    a->clearTrack(0);
    events.clear();
    spine::TrackEntry* third = a->setAnimation(0, "spin", false);
    a->setTrackEndListener(third, [this](spine::TrackEntry*) { events.push_back("third end"); });
    // Two seconds runs the one-second spin to completion, so end fires when the track is cleared.
    a->update(2.0f);
    a->clearTrack(0);
    // No "first" records appear, which shows the old listeners did not stay on a reused entry.
    EXPECT_EQ(std::count(events.begin(), events.end(), "first complete"), 0);
    EXPECT_EQ(std::count(events.begin(), events.end(), "first end"), 0);
    EXPECT_EQ(std::count(events.begin(), events.end(), "third end"), 1);
}

TEST_F(SpineAnimationTest, BorrowedSkeletonClockStandsStill) {
    ASSERT_NE(loadKite(), nullptr);
    // A skeleton on the stack, handed to the node as a borrowed skeleton.
    spine::Skeleton skeleton(data);
    auto* a = own(new spine::SkeletonAnimation());
    ASSERT_TRUE(a->initWithSkeleton(&skeleton, false, false));
    ASSERT_NE(a->setAnimation(0, "spin", true), nullptr);
    a->update(0.25f);
    // The borrowed skeleton's clock is not advanced, unlike the owned one in the time-scale test.
    EXPECT_EQ(skeleton.getTime(), 0);
    // 0.25 s of the 0→90° half second is 0.25 / 0.5 × 90 = 45°.
    EXPECT_NEAR(skeleton.findBone("arm")->getRotation(), 45, 1e-3) << "the pose still animates";
    a->stopSchedule();
}

TEST_F(SpineAnimationTest, DestructionEndsTracksForTrackListenersOnly) {
    spine::SkeletonAnimation* a = kite();
    listenNode(a);
    listenTrack(a, a->setAnimation(0, "spin", true));
    events.clear();
    // Taken out of the owned list so that this release is the only one and is done here.
    owned.pop_back();
    a->release();
    // Only the track listeners hear the looping entry end on destruction; the node-wide ones log
    // nothing.
    EXPECT_EQ(events, (std::vector<std::string>{"track end", "track dispose"}));
}

TEST_F(SpineAnimationTest, UpdatesRunThroughTheManagerEachFrame) {
    spine::SkeletonAnimation* a = kite();
    // Binding a node proxy and an effect lets frame() update and draw the node through the
    // manager.
    a->bindNodeProxy(node);
    a->setEffect(effect);
    a->setAnimation(0, "spin", true);
    frame(0.25f);
    EXPECT_NEAR(a->findBone("arm")->getRotation(), 45, 1e-3);
    Recorded r = record(false);
    // The arm turned 45°: the body mesh's first corner (10, -5) moved.
    const float c = std::cos(45 * 3.14159265f / 180), s = std::sin(45 * 3.14159265f / 180);
    EXPECT_NEAR(r.vertices[4].x, 10 * c + 5 * s, 1e-3);
    EXPECT_NEAR(r.vertices[4].y, 10 * s - 5 * c, 1e-3);
    // Null state data is refused; a node without skeleton does nothing.
    a->setAnimationStateData(nullptr);
    // The earlier state stays in place after nullptr is refused.
    EXPECT_NE(a->getState(), nullptr);
    // A node that was never initialised has no skeleton; each call below must return nullptr or do
    // nothing.
    auto* bare = own(new spine::SkeletonAnimation());
    EXPECT_EQ(bare->setAnimation(0, "spin", true), nullptr);
    bare->update(1);
    bare->setMix("a", "b", 1);
    bare->clearTracks();
}

}  // namespace
}  // namespace spinetest
