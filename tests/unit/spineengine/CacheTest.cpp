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

// These tests create SkeletonCacheAnimation nodes for the "kite" UUID that SetUp registers, bound
// to the fixture's node and effect through cached(). Most of them step with update at a hair over
// FrameTime, so each call moves the cached frame index forward by one. They then render through
// the MiddlewareManager and read the shared mesh buffer and the assembler's segments. The parity
// tests compare those buffers byte for byte with a live SkeletonAnimation or with a frame recorded
// by hand. TearDown releases every owned object, newest first, and only then destroys the
// SkeletonCacheMgr singleton, so the next test starts without shared caches.
constexpr float kStep = spine::SkeletonCache::FrameTime;

class SpineCacheTest : public SpineEngineTest {
protected:
    void SetUp() override {
        SpineEngineTest::SetUp();
        registerKite("kite");
    }
    void TearDown() override {
        // Newest first, so objects made later, such as nodes bound to an earlier node, are
        // released before what they use; the list is emptied afterwards.
        for (auto it = owned.rbegin(); it != owned.rend(); ++it) (*it)->release();
        owned.clear();
        // Dropping the manager's shared caches keeps one test's recorded frames out of the next.
        spine::SkeletonCacheMgr::destroyInstance();
        SpineEngineTest::TearDown();
    }
    // Without a node argument the fixture's node is used; the shared-cache test passes a second
    // node so two caches can draw side by side.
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
    // Counts the kStep updates given to the live node so it can be caught up to the replayed
    // frame.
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
            // Frame index i is the pose after i + 1 steps, so the live node is stepped until it
            // has had index + 1 updates.
            while (liveUpdates < index + 1) {
                live->update(kStep);
                ++liveUpdates;
            }
        }
        manager->render(dt);
        // The live node wrote the first half of the buffer and the replay wrote the second.
        middleware::MeshBuffer* mb = mesh(true);
        const uint32_t bytes = mb->getVertexIO().length();
        // Each vertex is 24 bytes, and both nodes add the same count, so the total is a multiple
        // of 48.
        ASSERT_EQ(bytes % 48, 0u) << "both nodes wrote the same number of vertices";
        const uint32_t half = bytes / 2;
        const uint8_t* v = mb->getVertexIO().getBuffer();
        std::vector<uint8_t> replayed(v + half, v + bytes);
        // The first 55 updates stay inside the first loop of the one-second spin (60 frames),
        // where the live node's clock still lines up with the recording.
        if (k < 55) {
            ASSERT_EQ(memcmp(v, v + half, half), 0) << "frame " << index;
            // The length is in bytes, and halving the uint16 count gives the live node's indices;
            // 48 bytes, say, hold 24 indices, so 12 belong to the live node.
            const uint32_t indexCount = mb->getIndexIO().length() / 4;
            const auto* ib = reinterpret_cast<const uint16_t*>(mb->getIndexIO().getBuffer());
            for (uint32_t i = 0; i < indexCount; ++i) {
                // Replayed indices come after the live vertices in the same buffer, so each is the
                // live index plus half / 24 vertices.
                ASSERT_EQ(ib[indexCount + i], ib[i] + half / 24) << i;
            }
            // Both assemblers must have the same number of draw segments with the same index
            // counts.
            ASSERT_EQ(assembler->getIACount(), liveAssembler->getIACount());
            for (size_t s = 0; s < assembler->getIACount(); ++s) {
                EXPECT_EQ(assembler->getIA(s)->getCount(), liveAssembler->getIA(s)->getCount());
            }
            // Kept so that later loops can be compared with the same frame index.
            firstLoop[index] = replayed;
            ++compared;
        } else if (firstLoop.count(index) != 0) {
            // Later loops replay the first loop's frames.
            ASSERT_EQ(replayed, firstLoop[index]) << "frame " << index;
            ++compared;
        }
    }
    // More than 100 of the 150 updates must have been checked.
    EXPECT_GT(compared, 100);
    spine::CachedAnimation* record = replay->getCurrentAnimation();
    ASSERT_NE(record, nullptr);
    EXPECT_TRUE(record->isComplete);
    // One second at 1/60 s is about 60 frames; the range allows one frame either way at the end of
    // the loop.
    EXPECT_GE(record->frames.size(), 59u);
    EXPECT_LE(record->frames.size(), 61u);
    const size_t recorded = record->frames.size();
    for (int k = 0; k < 200; ++k) replay->update(dt);
    EXPECT_EQ(record->frames.size(), recorded) << "later loops record nothing";
}

// Skeletons that mix regions and meshes under clipping: a recorded frame
// holds the same vertex bytes, segments and (segment-relative) indices as a
// two-colour live render of the same pose.
struct ParityFixture {
    // Shown in the SCOPED_TRACE so a failure names the fixture.
    const char* name;
    const char* json;
    size_t firstSegments;  // segments of the first frame
};

// Each fixture is parsed with SkeletonJson and registered under its own UUID by the test below.
const ParityFixture kParityFixtures[] = {
    {"regions and a mesh under one clip",
     R"({"skeleton":{},"bones":[{"name":"root"},{"name":"arm","parent":"root","rotation":10,"length":20}],)"
     R"("slots":[{"name":"back","bone":"root","attachment":"back"},)"
     R"({"name":"clip","bone":"root","attachment":"mask"},)"
     R"({"name":"body","bone":"arm","color":"ffe0c0ff","attachment":"body"},)"
     R"({"name":"glow","bone":"arm","attachment":"glow","blend":"additive"},)"
     R"({"name":"tail","bone":"root","color":"ffffffc0","dark":"204060","attachment":"tail"}],)"
     R"("skins":[{"name":"default","attachments":{)"
     R"("back":{"back":{"width":20,"height":20}},)"
     R"("clip":{"mask":{"type":"clipping","end":"tail","vertexCount":4,"vertices":[-6,-6,18,-4,14,14,-4,10]}},)"
     R"("body":{"body":{"type":"mesh","hull":4,"uvs":[0,1,1,1,1,0,0,0],"triangles":[0,1,2,2,3,0],)"
     R"("vertices":[0,-5,24,-5,24,5,0,5]}},)"
     R"("glow":{"glow":{"x":15,"width":8,"height":8}},)"
     R"("tail":{"tail":{"x":4,"y":4,"width":20,"height":20}}}}],)"
     R"("animations":{"move":{"bones":{"arm":{"rotate":[{"time":0},{"time":0.5,"angle":120}]}}}}})",
     3},
    {"a weighted, deformed mesh under a concave clip",
     R"({"skeleton":{},"bones":[{"name":"root"},{"name":"a","parent":"root"},{"name":"b","parent":"a","x":10}],)"
     R"("slots":[{"name":"clip","bone":"root","attachment":"mask"},)"
     R"({"name":"skin","bone":"a","color":"ff804080","attachment":"skin"},)"
     R"({"name":"over","bone":"b","attachment":"glow","blend":"multiply"}],)"
     R"("skins":[{"name":"default","attachments":{)"
     R"("clip":{"mask":{"type":"clipping","end":"skin","vertexCount":6,)"
     R"("vertices":[-10,-10,20,-10,20,0,5,0,5,20,-10,20]}},)"
     R"("skin":{"skin":{"type":"mesh","path":"body","color":"ffffffe0","hull":4,"uvs":[0,1,1,1,1,0,0,0],)"
     R"("triangles":[0,1,2,2,3,0],"vertices":[2,1,-5,-5,0.5,2,-15,-5,0.5,2,1,15,-5,0.5,2,5,-5,0.5,)"
     R"(2,1,15,15,0.5,2,5,15,0.5,2,1,-5,15,0.5,2,-15,15,0.5]}},)"
     R"("over":{"glow":{"width":6,"height":6}}}}],)"
     R"("animations":{"move":{"bones":{"b":{"rotate":[{"time":0},{"time":0.5,"angle":60}]},)"
     R"("a":{"translate":[{"time":0},{"time":0.5,"x":3,"y":-2}]}},)"
     R"("deform":{"default":{"skin":{"skin":[{"time":0},{"time":0.5,"vertices":[3,3,3,3,-2,1]}]}}}}}})",
     2},
    {"a clip ending mid-order, a region clipped away, two pages",
     R"({"skeleton":{},"bones":[{"name":"root"},{"name":"arm","parent":"root","length":20}],)"
     R"("slots":[{"name":"clip","bone":"root","attachment":"mask"},)"
     R"({"name":"gone","bone":"root","attachment":"back"},)"
     R"({"name":"mid","bone":"arm","attachment":"body"},)"
     R"({"name":"after","bone":"root","dark":"102030","attachment":"tail"},)"
     R"({"name":"last","bone":"arm","color":"80ff80ff","dark":"405060","attachment":"body"}],)"
     R"("skins":[{"name":"default","attachments":{)"
     R"("clip":{"mask":{"type":"clipping","end":"mid","vertexCount":3,"vertices":[-10,-10,30,-10,0,20]}},)"
     R"("gone":{"back":{"x":100,"width":10,"height":10}},)"
     R"("mid":{"body":{"type":"mesh","hull":4,"uvs":[0,1,1,1,1,0,0,0],"triangles":[0,1,2,2,3,0],)"
     R"("vertices":[-4,-8,26,-8,26,8,-4,8]}},)"
     R"("after":{"tail":{"width":12,"height":12}},)"
     R"("last":{"body":{"type":"mesh","hull":4,"uvs":[0,1,1,1,1,0,0,0],"triangles":[0,1,2,2,3,0],)"
     R"("vertices":[0,0,8,0,8,8,0,8]}}}}],)"
     R"("animations":{"move":{"bones":{"arm":{"rotate":[{"time":0},{"time":0.5,"angle":90}]},)"
     R"("root":{"translate":[{"time":0},{"time":0.5,"x":5}]}}}}})",
     3},
};

TEST_F(SpineCacheTest, RecordedFramesEqualTheLiveRenderOfClippedMixedSkeletons) {
    auto* manager = middleware::MiddlewareManager::getInstance();
    int fixtureIndex = 0;
    for (const ParityFixture& fixture : kParityFixtures) {
        SCOPED_TRACE(fixture.name);
        // A separate UUID per fixture, "parity0" and so on, so the registrations do not clash.
        const std::string uuid = "parity" + std::to_string(fixtureIndex++);
        // Loading the kite provides an atlas and a loader; the kite data itself is deleted right
        // after.
        ASSERT_NE(loadKite(), nullptr);
        spine::SkeletonJson reader(loader);
        spine::SkeletonData* parsed = reader.readSkeletonData(fixture.json);
        ASSERT_NE(parsed, nullptr) << reader.getError().buffer();
        delete data;
        data = nullptr;
        // The registry is handed the parsed data, atlas and loader, and the fixture's pointers are
        // cleared so the fixture no longer refers to them.
        spine::SkeletonDataMgr::getInstance()->registerSkeletonData(uuid, parsed, atlas, loader, {1, 2});
        atlas = nullptr;
        loader = nullptr;

        auto* live = own(new spine::SkeletonAnimation());
        ASSERT_TRUE(live->initWithUUID(uuid));
        live->bindNodeProxy(node);
        live->setEffect(effect);
        live->setUseTint(true);
        live->setAnimation(0, "move", false);
        // A bare cache with no node, so the render below draws only the live node, and frames are
        // recorded by hand with recordFrame.
        auto* cache = own(new spine::SkeletonCache());
        ASSERT_TRUE(cache->initWithUUID(uuid));
        cache->setAnimation(0, "move", false);
        // Collects the recorded frames; each step compares the newest one.
        spine::CachedAnimation record;

        for (int step = 0; step < 6; ++step) {
            SCOPED_TRACE("step " + std::to_string(step));
            live->update(0.1f);
            cache->update(0.1f);
            manager->render(0);
            cache->recordFrame(record);
            const spine::CachedFrame& recorded = *record.frames.back();

            middleware::MeshBuffer* mb = mesh(true);
            const uint32_t bytes = mb->getVertexIO().length();
            ASSERT_GT(bytes, 0u);
            ASSERT_EQ(recorded.vertices.length(), bytes);
            // The recorded vertex bytes must match the live render exactly.
            ASSERT_EQ(memcmp(recorded.vertices.getBuffer(), mb->getVertexIO().getBuffer(), bytes), 0);

            if (step == 0) {
                ASSERT_EQ(recorded.segments.size(), fixture.firstSegments);
            }
            ASSERT_EQ(assembler->getIACount(), recorded.segments.size());
            const auto* liveIndices = reinterpret_cast<const uint16_t*>(mb->getIndexIO().getBuffer());
            const auto* cachedIndices = reinterpret_cast<const uint16_t*>(recorded.indices.getBuffer());
            ASSERT_EQ(recorded.indices.length(), mb->getIndexIO().length());
            int firstIndex = 0;
            int firstVertex = 0;
            for (size_t s = 0; s < recorded.segments.size(); ++s) {
                const spine::CachedSegment& segment = *recorded.segments[s];
                renderer::InputAssembler* ia = assembler->getIA(s);
                // Each live segment starts where the indices of the earlier segments end.
                ASSERT_EQ(ia->getStart(), firstIndex);
                ASSERT_EQ(ia->getCount(), segment.indexCount);
                auto* variant = dynamic_cast<renderer::EffectVariant*>(assembler->getEffect(s));
                ASSERT_NE(variant, nullptr);
                const renderer::TechniqueParameter* texture = variant->getPasses().at(0)->getProperty("texture");
                ASSERT_NE(texture, nullptr);
                // Each segment's texture must be the one bound in the live segment's pass.
                EXPECT_EQ(texture->getValue(), segment.getTexture()->getNativeTexture());
                for (int i = firstIndex; i < firstIndex + segment.indexCount; ++i) {
                    // Recorded indices are relative to their segment: if the first segment holds
                    // 24 floats, that is 4 vertices, so cached index 0 in the second segment
                    // equals live index 4.
                    ASSERT_EQ(liveIndices[i], cachedIndices[i] + firstVertex) << "index " << i;
                }
                firstIndex += segment.indexCount;
                // Six floats per vertex, the same 24 bytes per vertex as the buffer.
                firstVertex += segment.vertexFloatCount / 6;
            }
            // The segments together must cover every vertex byte in the buffer.
            EXPECT_EQ(static_cast<uint32_t>(firstVertex) * 24, bytes);
        }
        live->stopSchedule();
    }
}

TEST_F(SpineCacheTest, ListenersStartOnceEndAndCompleteEachLoop) {
    spine::SkeletonCacheAnimation* a = cached(false);
    a->setStartListener([this](std::string name) { events.push_back("start " + name); });
    a->setEndListener([this](std::string name) { events.push_back("end " + name); });
    a->setCompleteListener([this](std::string name) { events.push_back("complete " + name); });
    a->setAnimation("spin", true);
    // 130 steps is about 2.17 s of a one-second loop: one start, then an end and a complete for
    // each of the two loops.
    for (int k = 0; k < 130; ++k) a->update(kStep * 1.0001f);
    EXPECT_EQ(events, (std::vector<std::string>{"start spin", "end spin", "complete spin", "end spin",
                                                "complete spin"}));
    // A looping animation never reports completion.
    EXPECT_FALSE(a->isAnimationComplete()) << "looping forever";
}

TEST_F(SpineCacheTest, SharedCacheRecordsOnceAndASkinChangeDiscardsEverything) {
    spine::SkeletonCacheAnimation* first = cached(true);
    auto* otherNode = own(new renderer::NodeProxy());
    otherNode->setAssembler(own(new renderer::CustomAssembler()));
    spine::SkeletonCacheAnimation* second = cached(true, otherNode);
    // Both shared nodes point to the same cache object.
    ASSERT_EQ(first->getSkeletonCache(), second->getSkeletonCache());
    first->setAnimation("spin", false);
    // 80 steps is more than the roughly 60 frames of spin, so recording finishes and isComplete is
    // set.
    for (int k = 0; k < 80; ++k) first->update(kStep * 1.0001f);
    spine::CachedAnimation* spin = first->getCurrentAnimation();
    ASSERT_TRUE(spin->isComplete);
    const size_t frames = spin->frames.size();
    // Keeps the first frame's pointer so that a re-recording would show up as a different frame.
    const spine::CachedFrame* firstFrame = spin->frames[0];
    second->setAnimation("spin", false);
    for (int k = 0; k < 80; ++k) second->update(kStep * 1.0001f);
    EXPECT_EQ(second->getCurrentAnimation(), spin);
    EXPECT_EQ(spin->frames.size(), frames);
    EXPECT_EQ(spin->frames[0], firstFrame) << "replayed, not re-recorded";

    second->setAnimation("nod", false);
    // 30 steps record only part of nod.
    for (int k = 0; k < 30; ++k) second->update(kStep * 1.0001f);
    spine::CachedAnimation* nod = second->getCurrentAnimation();
    ASSERT_FALSE(nod->frames.empty());
    // The skin is changed through the first node, yet the shared cache discards every animation,
    // including the nod recorded by the second node.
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
    // A delay of 0 queues spin to start as soon as nod completes.
    a->addAnimation("spin", true, 0);
    int updates = 0;
    // The bound of 100 updates keeps the loop finite if nod never completes.
    while (!a->isAnimationComplete() && updates < 100) {
        a->update(kStep * 1.0001f);
        ++updates;
    }
    ASSERT_TRUE(a->isAnimationComplete());
    spine::CachedAnimation* nod = a->getCurrentAnimation();
    // On completion the node rests on nod's last recorded frame.
    EXPECT_EQ(a->getCurrentFrameIndex(), static_cast<int>(nod->frames.size()) - 1);
    a->update(kStep);
    ASSERT_NE(a->getCurrentAnimation(), nod) << "a delay of 0 starts on the next update";
    EXPECT_EQ(a->getCurrentAnimation()->animationName, "spin");

    // With a delay, the last frame stays on screen while it runs.
    spine::SkeletonCacheAnimation* b = cached(false);
    b->setAnimation("nod", false);
    // With a 0.5 s delay, nod's last frame is held for that long before spin takes over.
    b->addAnimation("spin", false, 0.5f);
    for (int k = 0; k < 100 && !b->isAnimationComplete(); ++k) b->update(kStep * 1.0001f);
    ASSERT_TRUE(b->isAnimationComplete());
    const int last = b->getCurrentFrameIndex();
    // Twenty steps of 1/60 s is about 0.33 s, still within the 0.5 s delay.
    for (int k = 0; k < 20; ++k) {
        b->update(kStep);
        ASSERT_EQ(b->getCurrentFrameIndex(), last) << k;
        ASSERT_EQ(b->getCurrentAnimation()->animationName, "nod");
    }
    middleware::MiddlewareManager::getInstance()->render(kStep);
    EXPECT_GT(mesh(false)->getVertexIO().length(), 0u) << "the held frame is drawn";
    // Twenty more brings the time to about 0.67 s, past the delay.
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
        // Thirteen updates of 10 s add up to 130 s, well into the 200 s animation.
        for (int k = 0; k < 13; ++k) a->update(10.0f);
        spine::CachedAnimation* drift = a->getCurrentAnimation();
        // The recording stops at the cap, before the animation's end.
        ASSERT_FALSE(drift->isComplete) << "the 200 s animation never completes within the cap";
        EXPECT_TRUE(drift->isCapped());
        EXPECT_GE(drift->totalTime, spine::SkeletonCache::MaxCacheTime);
        const int frames = static_cast<int>(drift->frames.size());
        // Recording stops at the cap, so the frame count stays bounded.
        EXPECT_LE(frames, 7202);
        ASSERT_GE(a->getCurrentFrameIndex(), 0);
        EXPECT_LT(a->getCurrentFrameIndex(), frames) << "never past the recorded frames";
        middleware::MiddlewareManager::getInstance()->render(0);
        EXPECT_GT(mesh(false)->getVertexIO().length(), 0u) << "a frame is still drawn";
        // One end is logged in both the looping and the non-looping case.
        EXPECT_EQ(events.size(), 1u);
        if (c.loop) {
            EXPECT_FALSE(a->isAnimationComplete());
            // The looping node starts again from an early frame instead of waiting for the missing
            // part.
            a->update(1.0f);
            EXPECT_LT(a->getCurrentFrameIndex(), 1000) << "playing again from the start";
        } else {
            EXPECT_TRUE(a->isAnimationComplete());
            // The non-looping node stays on the last recorded frame.
            EXPECT_EQ(a->getCurrentFrameIndex(), frames - 1);
        }
        EXPECT_EQ(static_cast<int>(drift->frames.size()), frames) << "nothing more is recorded";
        a->stopSchedule();
        // Clears the log so the second case counts its own end.
        events.clear();
    }
}

TEST_F(SpineCacheTest, UnknownNamesAndUuidsDrawNothing) {
    spine::SkeletonCacheAnimation* a = cached(false);
    a->setAnimation("missing", true);
    // An unknown animation name yields no current animation, so nothing is drawn.
    EXPECT_EQ(a->getCurrentAnimation(), nullptr);
    a->update(1);
    frame();
    EXPECT_EQ(mesh(false)->getVertexIO().length(), 0u);
    {
        // Silences the log messages for the unknown UUID.
        ScopedLogCapture quiet;
        auto* orphan = own(new spine::SkeletonCacheAnimation("no-such-uuid", true));
        auto* lonely = own(new spine::SkeletonCacheAnimation("no-such-uuid", false));
        // An unknown UUID gives no cache in both the shared and the unshared case; the calls below
        // must still do nothing.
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
    // The tree node and its children use the name prefixes that associateAttachedNode looks for.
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
    // One attached node for each of the three bones in the chain.
    ASSERT_EQ(util->getAttachedNodes().size(), 3u);
    a->setAttachUtil(util);
    a->setAnimation("spin", true);
    // 0.25 s at 60 frames per second lands on frame 15.
    a->update(0.25f);
    middleware::MiddlewareManager::getInstance()->render(0);
    // Frame 15 of spin: the arm near 45°, the hand 20 along it.
    const float* hand = nodes[2]->getWorldMatrix().m;
    // The hand sits 20 from the origin along the arm; turned about 45°, its y is near 20 × sin 45°
    // ≈ 14, above 10.
    EXPECT_NEAR(std::sqrt(hand[12] * hand[12] + hand[13] * hand[13]), 20, 1e-3);
    EXPECT_GT(hand[13], 10);

    // A frame with fewer bone records: the extra nodes hide but stay listed.
    spine::CachedFrame frame;
    // Only one bone transform, so only the first node, root, stays visible.
    frame.boneTransforms.resize(1);
    util->syncAttachedNode(node, &frame);
    EXPECT_EQ(util->getAttachedNodes().size(), 3u);
    EXPECT_TRUE(nodes[0]->isVisitEnabled());
    EXPECT_FALSE(nodes[1]->isVisitEnabled());
    EXPECT_FALSE(nodes[2]->isVisitEnabled());
}

}  // namespace
}  // namespace spinetest
