// The skeleton-data registry: use counts, the destroy callback per texture
// index, and a re-registered uuid whose old data stays alive for its users.
#include "SpineEngineSupport.h"

namespace spinetest {
namespace {

class SpineDataMgrTest : public SpineEngineTest {
protected:
    void SetUp() override {
        SpineEngineTest::SetUp();
        mgr = spine::SkeletonDataMgr::getInstance();
        // The callback captures this fixture, so SetUp installs a fresh one for each test on the
        // shared manager before any entry is released.
        mgr->setDestroyCallback([this](int index) { destroyed.push_back(index); });
    }
    spine::SkeletonDataMgr* mgr = nullptr;
    std::vector<int> destroyed;
};

// Registering counts as one use: with two retains on top there are three uses, so only the third
// release reaches zero and hands back the indices 7, 3 and 9 in the order they were registered.
TEST_F(SpineDataMgrTest, LastReleaseDestroysOncePerTextureIndexInOrder) {
    registerKite("u1", {7, 3, 9});
    ASSERT_TRUE(mgr->hasSkeletonData("u1"));
    spine::SkeletonData* first = mgr->retainSkeletonData("u1");
    ASSERT_NE(first, nullptr);
    // A second retain gives the same pointer and adds one more use rather than making new data.
    EXPECT_EQ(mgr->retainSkeletonData("u1"), first);
    middleware::Texture2D* kite = PageTextures::map()["kite.png"];
    // The page texture's count is taken while the data, atlas and loader still hold it, so a drop
    // after the last release shows they were freed.
    const int held = kite->getReferenceCount();
    mgr->releaseSkeletonData("u1");
    mgr->releaseSkeletonData("u1");
    EXPECT_TRUE(destroyed.empty());
    EXPECT_TRUE(mgr->hasSkeletonData("u1"));
    mgr->releaseSkeletonData("u1");
    EXPECT_EQ(destroyed, (std::vector<int>{7, 3, 9}));
    EXPECT_FALSE(mgr->hasSkeletonData("u1"));
    EXPECT_LT(kite->getReferenceCount(), held) << "data, atlas and loader were deleted";
    // A release after the entry is gone finds nothing and destroys nothing again.
    mgr->releaseSkeletonData("u1");
    EXPECT_EQ(destroyed.size(), 3u);
}

TEST_F(SpineDataMgrTest, ACallbackReplacedOrClearedWhileRunningHearsNoMore) {
    std::vector<std::string> heard;
    // The manager looks up the current callback before each index, so the replacement set while
    // index 1 runs is the one that hears indices 2 and 3.
    mgr->setDestroyCallback([&](int index) {
        heard.push_back("old " + std::to_string(index));
        mgr->setDestroyCallback([&](int later) { heard.push_back("new " + std::to_string(later)); });
    });
    registerKite("u1", {1, 2, 3});
    mgr->releaseSkeletonData("u1");
    EXPECT_EQ(heard, (std::vector<std::string>{"old 1", "new 2", "new 3"}));
    heard.clear();
    // A callback that clears itself hears only the first index; 5 and the later entry's 6 reach no
    // callback.
    mgr->setDestroyCallback([&](int index) {
        heard.push_back("clearing " + std::to_string(index));
        mgr->setDestroyCallback(nullptr);
    });
    registerKite("u2", {4, 5});
    mgr->releaseSkeletonData("u2");
    registerKite("u3", {6});
    mgr->releaseSkeletonData("u3");
    EXPECT_EQ(heard, (std::vector<std::string>{"clearing 4"}));
}

TEST_F(SpineDataMgrTest, UnknownUuidsRetainNothingAndReleaseNothing) {
    // A uuid never registered gives null, and releasing it neither throws nor calls the callback.
    EXPECT_EQ(mgr->retainSkeletonData("nope"), nullptr);
    mgr->releaseSkeletonData("nope");
    EXPECT_FALSE(mgr->hasSkeletonData("nope"));
    EXPECT_TRUE(destroyed.empty());
}

TEST_F(SpineDataMgrTest, ReRegisteringAnUnusedUuidReplacesItAtOnce) {
    // Re-registering drops the registrant's use on the old entry; with no other user it is
    // destroyed at once and nothing is kept aside as retired.
    registerKite("u", {1});
    registerKite("u", {2});
    EXPECT_EQ(destroyed, (std::vector<int>{1}));
    EXPECT_EQ(mgr->retiredCount(), 0u);
    mgr->releaseSkeletonData("u");
    EXPECT_EQ(destroyed, (std::vector<int>{1, 2}));
}

TEST_F(SpineDataMgrTest, ReRegisteringAUuidInUseKeepsTheOldDataForItsUser) {
    registerKite("u", {1});
    // The retain leaves the old entry with a user besides its registrant, so re-registering must
    // keep it alive.
    spine::SkeletonData* old = mgr->retainSkeletonData("u");
    ASSERT_NE(old, nullptr);
    registerKite("u", {2});
    EXPECT_TRUE(destroyed.empty()) << "the old entry still has a user";
    EXPECT_EQ(mgr->retiredCount(), 1u);
    // The user's data is intact and the uuid now gives the new data.
    EXPECT_NE(old->findAnimation("spin"), nullptr);
    spine::SkeletonData* fresh = mgr->retainSkeletonData("u");
    EXPECT_NE(fresh, old);
    // The old user lets go: only the old textures are handed back.
    mgr->releaseSkeletonData("u", old);
    EXPECT_EQ(destroyed, (std::vector<int>{1}));
    EXPECT_EQ(mgr->retiredCount(), 0u);
    // The new entry has the registrant's use and one retain, so it takes two releases to destroy
    // index 2.
    mgr->releaseSkeletonData("u", fresh);
    mgr->releaseSkeletonData("u");
    EXPECT_EQ(destroyed, (std::vector<int>{1, 2}));
    EXPECT_FALSE(mgr->hasSkeletonData("u"));
}

TEST_F(SpineDataMgrTest, UuidOnlyReleaseFallsBackToTheOldEntry) {
    // Here the old entry keeps only the retain's use after re-registering, and the new entry only
    // its registrant's.
    registerKite("u", {1});
    mgr->retainSkeletonData("u");
    registerKite("u", {2});
    mgr->releaseSkeletonData("u");  // the new entry's registrant
    EXPECT_EQ(destroyed, (std::vector<int>{2}));
    mgr->releaseSkeletonData("u");  // no current entry: the old one's user
    EXPECT_EQ(destroyed, (std::vector<int>{2, 1}));
}

}  // namespace
}  // namespace spinetest
