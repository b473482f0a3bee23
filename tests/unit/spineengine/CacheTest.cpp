// The skeleton animation cache: frames recorded once at 1/60 s and replayed
// byte for byte like the live render, shared caches, discarding on a skin
// change, the queue and its delay, the recording cap, listeners, and nodes
// following cached bones.
#include "SpineEngineSupport.h"

#include "editor-support/spine/engine/AttachUtil.h"
#include "editor-support/spine/engine/SkeletonCacheAnimation.h"

#include <cmath>
#include <map>
#include <cstring>

namespace spinetest {
namespace {

constexpr float kStep = spine::SkeletonCache::FrameTime;

class SpineCacheTest : public SpineEngineTest {
protected:
    void SetUp() override {
        SpineEngineTest::SetUp();
        registerKite("kite");
    }
    void TearDown() override {
        for (auto it = owned.rbegin(); it != owned.rend(); ++it) (*it)->release();
        owned.clear();
        spine::SkeletonCacheMgr::destroyInstance();
        SpineEngineTest::TearDown();
    }
    spine::SkeletonCacheAnimation* cached(bool shared, renderer::NodeProxy* boundNode = nullptr) {
        auto* animation = own(new spine::SkeletonCacheAnimation("kite", shared));
        animation->bindNodeProxy(boundNode != nullptr ? boundNode : node);
        animation->setEffect(effect);
        return animation;
    }
    std::vector<std::string> events;
};

TEST_F(SpineCacheTest, LoopingReplayEqualsTheLiveRender) {
    // The live node draws first on its own node; the cached one after it.
    auto* liveNode = own(new renderer::NodeProxy());
    auto* liveAssembler = own(new renderer::CustomAssembler());
    liveNode->setAssembler(liveAssembler);
    auto* live = own(new spine::SkeletonAnimation());
    ASSERT_TRUE(live->initWithUUID("kite"));
    live->bindNodeProxy(liveNode);
    live->setEffect(effect);
    live->setUseTint(true);
    live->setAnimation(0, "spin", true);
    spine::SkeletonCacheAnimation* replay = cached(false);
    replay->setUseTint(true);
    replay->setAnimation("spin", true);
    auto* manager = middleware::MiddlewareManager::getInstance();

    // A step a hair longer than 1/60 s lands every update on the next frame.
    const float dt = kStep * 1.0001f;
    int liveUpdates = 0;
    int compared = 0;
    std::map<int, std::vector<uint8_t>> firstLoop;
    for (int k = 0; k < 150; ++k) {
        replay->update(dt);
        const int index = replay->getCurrentFrameIndex();
        ASSERT_GE(index, 0);
        // Frame i holds the pose after i + 1 steps of the recording clock; the
        // live node takes the same steps (within the first loop).
        if (k < 55) {
            while (liveUpdates < index + 1) {
                live->update(kStep);
                ++liveUpdates;
            }
        }
        manager->render(dt);
        middleware::MeshBuffer* mb = mesh(true);
        const uint32_t bytes = mb->getVertexIO().length();
        ASSERT_EQ(bytes % 48, 0u) << "both nodes wrote the same number of vertices";
        const uint32_t half = bytes / 2;
        const uint8_t* v = mb->getVertexIO().getBuffer();
        std::vector<uint8_t> replayed(v + half, v + bytes);
        if (k < 55) {
            ASSERT_EQ(memcmp(v, v + half, half), 0) << "frame " << index;
            const uint32_t indexCount = mb->getIndexIO().length() / 4;
            const auto* ib = reinterpret_cast<const uint16_t*>(mb->getIndexIO().getBuffer());
            for (uint32_t i = 0; i < indexCount; ++i) {
                ASSERT_EQ(ib[indexCount + i], ib[i] + half / 24) << i;
            }
            ASSERT_EQ(assembler->getIACount(), liveAssembler->getIACount());
            for (size_t s = 0; s < assembler->getIACount(); ++s) {
                EXPECT_EQ(assembler->getIA(s)->getCount(), liveAssembler->getIA(s)->getCount());
            }
            firstLoop[index] = replayed;
            ++compared;
        } else if (firstLoop.count(index) != 0) {
            // Later loops replay the first loop's frames.
            ASSERT_EQ(replayed, firstLoop[index]) << "frame " << index;
            ++compared;
        }
    }
    EXPECT_GT(compared, 100);
    spine::CachedAnimation* record = replay->getCurrentAnimation();
    ASSERT_NE(record, nullptr);
    EXPECT_TRUE(record->isComplete);
    EXPECT_GE(record->frames.size(), 59u);
    EXPECT_LE(record->frames.size(), 61u);
    const size_t recorded = record->frames.size();
    for (int k = 0; k < 200; ++k) replay->update(dt);
    EXPECT_EQ(record->frames.size(), recorded) << "later loops record nothing";
}

TEST_F(SpineCacheTest, ListenersStartOnceEndAndCompleteEachLoop) {
    spine::SkeletonCacheAnimation* a = cached(false);
    a->setStartListener([this](std::string name) { events.push_back("start " + name); });
    a->setEndListener([this](std::string name) { events.push_back("end " + name); });
    a->setCompleteListener([this](std::string name) { events.push_back("complete " + name); });
    a->setAnimation("spin", true);
    for (int k = 0; k < 130; ++k) a->update(kStep * 1.0001f);
    EXPECT_EQ(events, (std::vector<std::string>{"start spin", "end spin", "complete spin", "end spin",
                                                "complete spin"}));
    EXPECT_FALSE(a->isAnimationComplete()) << "looping forever";
}

TEST_F(SpineCacheTest, SharedCacheRecordsOnceAndASkinChangeDiscardsEverything) {
    spine::SkeletonCacheAnimation* first = cached(true);
    auto* otherNode = own(new renderer::NodeProxy());
    otherNode->setAssembler(own(new renderer::CustomAssembler()));
    spine::SkeletonCacheAnimation* second = cached(true, otherNode);
    ASSERT_EQ(first->getSkeletonCache(), second->getSkeletonCache());
    first->setAnimation("spin", false);
    for (int k = 0; k < 80; ++k) first->update(kStep * 1.0001f);
    spine::CachedAnimation* spin = first->getCurrentAnimation();
    ASSERT_TRUE(spin->isComplete);
    const size_t frames = spin->frames.size();
    const spine::CachedFrame* firstFrame = spin->frames[0];
    second->setAnimation("spin", false);
    for (int k = 0; k < 80; ++k) second->update(kStep * 1.0001f);
    EXPECT_EQ(second->getCurrentAnimation(), spin);
    EXPECT_EQ(spin->frames.size(), frames);
    EXPECT_EQ(spin->frames[0], firstFrame) << "replayed, not re-recorded";

    second->setAnimation("nod", false);
    for (int k = 0; k < 30; ++k) second->update(kStep * 1.0001f);
    spine::CachedAnimation* nod = second->getCurrentAnimation();
    ASSERT_FALSE(nod->frames.empty());
    first->setSkin("plain");
    EXPECT_TRUE(spin->frames.empty());
    EXPECT_TRUE(nod->frames.empty());
    EXPECT_FALSE(spin->isComplete);
    // The next update records the shown animation again, in the new skin.
    second->setAnimation("spin", false);
    second->update(kStep * 1.0001f);
    EXPECT_FALSE(spin->frames.empty());
}

TEST_F(SpineCacheTest, QueuedAnimationStartsAfterItsDelayHoldingTheLastFrame) {
    spine::SkeletonCacheAnimation* a = cached(false);
    a->setAnimation("nod", false);
    a->addAnimation("spin", true, 0);
    int updates = 0;
    while (!a->isAnimationComplete() && updates < 100) {
        a->update(kStep * 1.0001f);
        ++updates;
    }
    ASSERT_TRUE(a->isAnimationComplete());
    spine::CachedAnimation* nod = a->getCurrentAnimation();
    EXPECT_EQ(a->getCurrentFrameIndex(), static_cast<int>(nod->frames.size()) - 1);
    a->update(kStep);
    ASSERT_NE(a->getCurrentAnimation(), nod) << "a delay of 0 starts on the next update";
    EXPECT_EQ(a->getCurrentAnimation()->animationName, "spin");

    // With a delay, the last frame stays on screen while it runs.
    spine::SkeletonCacheAnimation* b = cached(false);
    b->setAnimation("nod", false);
    b->addAnimation("spin", false, 0.5f);
    for (int k = 0; k < 100 && !b->isAnimationComplete(); ++k) b->update(kStep * 1.0001f);
    ASSERT_TRUE(b->isAnimationComplete());
    const int last = b->getCurrentFrameIndex();
    for (int k = 0; k < 20; ++k) {
        b->update(kStep);
        ASSERT_EQ(b->getCurrentFrameIndex(), last) << k;
        ASSERT_EQ(b->getCurrentAnimation()->animationName, "nod");
    }
    middleware::MiddlewareManager::getInstance()->render(kStep);
    EXPECT_GT(mesh(false)->getVertexIO().length(), 0u) << "the held frame is drawn";
    for (int k = 0; k < 20; ++k) b->update(kStep);
    EXPECT_EQ(b->getCurrentAnimation()->animationName, "spin");
}

TEST_F(SpineCacheTest, RecordingCapHoldsOrLoopsTheLastRecordedFrame) {
    struct Case {
        bool loop;
    };
    for (const Case c : {Case{false}, Case{true}}) {
        spine::SkeletonCacheAnimation* a = cached(false);
        a->setEndListener([this](std::string) { events.push_back("end"); });
        a->setAnimation("drift", c.loop);
        for (int k = 0; k < 13; ++k) a->update(10.0f);
        spine::CachedAnimation* drift = a->getCurrentAnimation();
        ASSERT_FALSE(drift->isComplete) << "the 200 s animation never completes within the cap";
        EXPECT_TRUE(drift->isCapped());
        EXPECT_GE(drift->totalTime, spine::SkeletonCache::MaxCacheTime);
        const int frames = static_cast<int>(drift->frames.size());
        EXPECT_LE(frames, 7202);
        ASSERT_GE(a->getCurrentFrameIndex(), 0);
        EXPECT_LT(a->getCurrentFrameIndex(), frames) << "never past the recorded frames";
        middleware::MiddlewareManager::getInstance()->render(0);
        EXPECT_GT(mesh(false)->getVertexIO().length(), 0u) << "a frame is still drawn";
        EXPECT_EQ(events.size(), 1u);
        if (c.loop) {
            EXPECT_FALSE(a->isAnimationComplete());
            a->update(1.0f);
            EXPECT_LT(a->getCurrentFrameIndex(), 1000) << "playing again from the start";
        } else {
            EXPECT_TRUE(a->isAnimationComplete());
            EXPECT_EQ(a->getCurrentFrameIndex(), frames - 1);
        }
        EXPECT_EQ(static_cast<int>(drift->frames.size()), frames) << "nothing more is recorded";
        a->stopSchedule();
        events.clear();
    }
}

TEST_F(SpineCacheTest, UnknownNamesAndUuidsDrawNothing) {
    spine::SkeletonCacheAnimation* a = cached(false);
    a->setAnimation("missing", true);
    EXPECT_EQ(a->getCurrentAnimation(), nullptr);
    a->update(1);
    frame();
    EXPECT_EQ(mesh(false)->getVertexIO().length(), 0u);
    {
        ScopedLogCapture quiet;
        auto* orphan = own(new spine::SkeletonCacheAnimation("no-such-uuid", true));
        auto* lonely = own(new spine::SkeletonCacheAnimation("no-such-uuid", false));
        EXPECT_EQ(orphan->getSkeletonCache(), nullptr);
        EXPECT_EQ(lonely->getSkeletonCache(), nullptr);
        orphan->setAnimation("spin", true);
        orphan->update(1);
        EXPECT_EQ(orphan->findAnimation("spin"), nullptr);
        EXPECT_TRUE(orphan->setAttachment("a", "b"));
        orphan->setSkin("plain");
    }
    frame();
}

TEST_F(SpineCacheTest, CachedBonesMoveAttachedNodesAndMissingOnesHide) {
    spine::SkeletonCacheAnimation* a = cached(false);
    auto* tree = own(new renderer::NodeProxy());
    tree->setName("ATTACHED_NODE_TREE");
    node->addChild(tree);
    std::vector<renderer::NodeProxy*> nodes;
    renderer::NodeProxy* parent = tree;
    for (const char* bone : {"root", "arm", "hand"}) {
        auto* child = own(new renderer::NodeProxy());
        child->setName(std::string("ATTACHED_NODE:") + bone);
        parent->addChild(child);
        nodes.push_back(child);
        parent = child;
    }
    auto* util = own(new spine::CacheModeAttachUtil());
    util->associateAttachedNode(a->getSkeleton(), node);
    ASSERT_EQ(util->getAttachedNodes().size(), 3u);
    a->setAttachUtil(util);
    a->setAnimation("spin", true);
    a->update(0.25f);
    middleware::MiddlewareManager::getInstance()->render(0);
    // Frame 15 of spin: the arm near 45°, the hand 20 along it.
    const float* hand = nodes[2]->getWorldMatrix().m;
    EXPECT_NEAR(std::sqrt(hand[12] * hand[12] + hand[13] * hand[13]), 20, 1e-3);
    EXPECT_GT(hand[13], 10);

    // A frame with fewer bone records: the extra nodes hide but stay listed.
    spine::CachedFrame frame;
    frame.boneTransforms.resize(1);
    util->syncAttachedNode(node, &frame);
    EXPECT_EQ(util->getAttachedNodes().size(), 3u);
    EXPECT_TRUE(nodes[0]->isVisitEnabled());
    EXPECT_FALSE(nodes[1]->isVisitEnabled());
    EXPECT_FALSE(nodes[2]->isVisitEnabled());
}

}  // namespace
}  // namespace spinetest
