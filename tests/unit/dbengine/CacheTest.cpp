// The armature cache and the cached display: recording at 60 steps per
// second, playback events and loops, shared caches, recolouring and the
// segments copied into the mesh buffers.
#include "EngineFixture.h"

namespace dbengine {
namespace {

// Registers listeners for start, complete and loopComplete and returns an empty list for the
// caller to fill from its callback.
std::vector<std::string> listen(QZArmatureCacheDisplay* display) {
    for (const char* type : {EventObject::START, EventObject::COMPLETE, EventObject::LOOP_COMPLETE}) {
        display->addDBEventListener(type);
    }
    return {};
}

TEST_F(EngineTest, CachePlaysTwiceWithEventsAndKeepsTheLastFrame) {
    QZArmatureCacheDisplay* display = cached();
    std::vector<std::string> events = listen(display);
    display->setDBEventCallback([&](EventObject* event) { events.push_back(event->type); });
    display->playAnimation("idle", 2);  // 12 frames at 30 per second: 24 recorded steps
    // Capped at 200 frames so that a display that never finishes fails the assertion below instead
    // of hanging.
    for (int i = 0; i < 200 && !display->isFinished(); ++i) {
        frame();
    }
    ASSERT_TRUE(display->isFinished());
    // Two plays give one start, then a complete and a loopComplete for each play.
    EXPECT_EQ(events, (std::vector<std::string>{"start", "complete", "loopComplete", "complete", "loopComplete"}));
    ASSERT_NE(display->cachedAnimation, nullptr);
    EXPECT_TRUE(display->cachedAnimation->isComplete);
    const int32_t frames = static_cast<int32_t>(display->cachedAnimation->getFrameCount());
    // 24 steps are expected; the range allows up to two extra steps at the end of the recording.
    EXPECT_GE(frames, 24);
    EXPECT_LE(frames, 26);
    EXPECT_EQ(display->getCurrentFrameIndex(), frames - 1);
    // One more frame after finishing still draws the final frame's 20 vertices and sends no
    // further events.
    frame();
    EXPECT_EQ(vertices().size(), 20u);  // the last frame stays shown
    EXPECT_EQ(events.size(), 5u);
}

TEST_F(EngineTest, CacheLoopsForeverWithPlayTimesZero) {
    QZArmatureCacheDisplay* display = cached();
    std::vector<std::string> events = listen(display);
    std::vector<int32_t> frameAtComplete;
    display->setDBEventCallback([&](EventObject* event) {
        events.push_back(event->type);
        // Notes which frame index is shown when each complete arrives.
        if (event->type == EventObject::COMPLETE) frameAtComplete.push_back(display->getCurrentFrameIndex());
    });
    display->playAnimation("idle", 0);
    for (int i = 0; i < 100; ++i) {
        frame();
    }
    EXPECT_FALSE(display->isFinished());
    ASSERT_GE(frameAtComplete.size(), 3u);
    // With playTimes 0 every complete arrives once the index has wrapped back to the first frame.
    for (int32_t index : frameAtComplete) EXPECT_EQ(index, 0);
    // One loopComplete per complete, and start only once over many loops.
    EXPECT_EQ(std::count(events.begin(), events.end(), "loopComplete"), static_cast<long>(frameAtComplete.size()));
    EXPECT_EQ(std::count(events.begin(), events.end(), "start"), 1);
}

TEST_F(EngineTest, CacheRecordsTheHalfDoneAnimationBeforeTheNext) {
    QZArmatureCacheDisplay* display = cached();
    display->playAnimation("walk", 1);
    // Ten frames record only part of "walk", so the cached animation is still incomplete.
    for (int i = 0; i < 10; ++i) frame();
    ArmatureCache::CachedAnimation* walk = display->getArmatureCache()->findCachedAnimation("walk");
    ASSERT_NE(walk, nullptr);
    EXPECT_FALSE(walk->isComplete);
    EXPECT_LT(walk->getFrameCount(), 20u);
    // Switching to "idle" finishes recording the rest of "walk" (at least 60 steps) before "idle"
    // becomes current.
    display->playAnimation("idle", 1);
    frame();
    EXPECT_TRUE(walk->isComplete);
    EXPECT_GE(walk->getFrameCount(), 60u);
    EXPECT_EQ(display->getArmatureCache()->currentAnimationName, "idle");

    // Unknown animations leave nothing to play and send nothing.
    int sent = 0;
    // The returned list is discarded; only the listener registration is needed here.
    listen(display);
    display->setDBEventCallback([&](EventObject*) { ++sent; });
    display->playAnimation("nope", 1);
    EXPECT_EQ(display->cachedAnimation, nullptr);
    frame();
    EXPECT_EQ(sent, 0);
    // Nothing was handed to the assembler, so nothing is drawn.
    EXPECT_EQ(assemblerOf(node)->getIACount(), 0u);
}

TEST_F(EngineTest, CacheSharingAndRemovalByKeyText) {
    QZArmatureCacheDisplay* a = cached("knight", true);
    QZArmatureCacheDisplay* b = cached("sword", true, makeNode());
    // The two shared displays get one cache, which the manager also finds under "knight"; the
    // unshared display below gets its own.
    EXPECT_EQ(a->getArmatureCache(), b->getArmatureCache());
    EXPECT_EQ(ArmatureCacheMgr::getInstance()->findArmatureCache("knight"), a->getArmatureCache());
    QZArmatureCacheDisplay* own = cached("knight", false, makeNode());
    EXPECT_NE(own->getArmatureCache(), a->getArmatureCache());

    ArmatureCacheMgr* manager = ArmatureCacheMgr::getInstance();
    for (const char* key : {"hero#1", "superhero", "villain"}) {
        EXPECT_NE(manager->buildArmatureCache("knight", key, ""), nullptr);
    }
    drainPool();
    EXPECT_EQ(manager->findArmatureCache("hero#1")->getArmatureDisplay(), nullptr);  // no such data
    EXPECT_EQ(manager->findArmatureCache("hero#1")->buildCachedAnimation("idle"), nullptr);
    // Removal matches by text within the key: "hero" drops "hero#1" and "superhero" but keeps
    // "villain".
    manager->removeArmatureCache("hero");
    EXPECT_EQ(manager->findArmatureCache("hero#1"), nullptr);
    EXPECT_EQ(manager->findArmatureCache("superhero"), nullptr);
    EXPECT_NE(manager->findArmatureCache("villain"), nullptr);
    // A display keeps its shared cache alive after the manager drops it.
    manager->removeArmatureCache("knight");
    a->playAnimation("idle", 1);
    frame();
    EXPECT_NE(a->getArmatureCache()->findCachedAnimation("idle"), nullptr);
}

TEST_F(EngineTest, CacheSegmentsAreRelativeAndRebasedWhenDrawn) {
    QZArmatureCacheDisplay* display = cached();
    display->playAnimation("idle", 1);
    frame();
    const ArmatureCache::CachedFrame* recorded = display->cachedAnimation->getFrame(0);
    ASSERT_NE(recorded, nullptr);
    ASSERT_EQ(recorded->segments.size(), 4u);
    // 40 floats are 8 vertices, since each vertex takes 5 floats (20 bytes, as the memcpy below
    // reads).
    EXPECT_EQ(recorded->segments[0]->indexCount, 12);
    EXPECT_EQ(recorded->segments[0]->vertexFloatCount, 40);
    EXPECT_EQ(recorded->segments[1]->blendMode, 1);
    EXPECT_EQ(recorded->segments[2]->texture, swordTexture);
    // Bones: the knight's four, then the sword's two.
    EXPECT_EQ(recorded->boneMatrices.size(), 6u);
    uint16_t bladeIndices[6];
    // Skips the first 24 indices, 2 bytes each, to read the next segment's 6 indices.
    std::memcpy(bladeIndices, recorded->indexData.getBuffer() + 24 * 2, sizeof(bladeIndices));
    EXPECT_EQ(*std::max_element(bladeIndices, bladeIndices + 6), 3);  // relative to the blade's first vertex

    const std::vector<uint16_t> drawn = indices();
    ASSERT_EQ(drawn.size(), 30u);
    // When drawn, indices are rebased by their segment's first vertex: indices 24 to 29 start at
    // vertex 16 and 18 to 23 at vertex 12.
    EXPECT_EQ(*std::min_element(drawn.begin() + 24, drawn.begin() + 30), 16);
    EXPECT_EQ(*std::min_element(drawn.begin() + 18, drawn.begin() + 24), 12);
    CustomAssembler* assembler = assemblerOf(node);
    ASSERT_EQ(assembler->getIACount(), 4u);
    // The fourth input assembler starts after the first 24 indices.
    EXPECT_EQ(assembler->getIA(3)->getStart(), 24);
    // The second segment's recorded blend mode reaches the pass's destination blend state.
    EXPECT_EQ(blendState(node, 1, Pass::BLEND_DST), 1);
    // A white tint at full opacity draws the recorded colours unchanged.
    const std::vector<Vertex> plain = vertices();
    Vertex recordedBlade;
    // Vertex 12 starts at byte 12 × 20 of the recorded vertex data.
    std::memcpy(&recordedBlade, recorded->vertexData.getBuffer() + 12 * 20, 20);
    EXPECT_EQ(plain[12].a, recordedBlade.a);
    EXPECT_NEAR(plain[12].a, 127, 1);
    EXPECT_EQ(plain[0].a, 255);
}

TEST_F(EngineTest, CacheRecolouringFollowsRunsAcrossChildArmatures) {
    QZArmatureCacheDisplay* display = cached();
    display->playAnimation("idle", 1);
    *node->realOpacityPtr() = 128;
    frame();
    const ArmatureCache::CachedFrame* recorded = display->cachedAnimation->getFrame(0);
    // Runs: knight slots (255), the blade (alpha 127), the shield (255 again).
    ASSERT_EQ(recorded->colors.size(), 3u);
    const std::vector<Vertex> drawn = vertices();
    ASSERT_EQ(drawn.size(), 20u);
    const float opacity = 128.0f / 255.0f;
    for (size_t i = 0; i < drawn.size(); ++i) {
        // Vertices 12 to 15 belong to the second run; all others use alpha 255.
        const float runAlpha = (i >= 12 && i < 16) ? recorded->colors[1]->color.a : 255.0f;
        // The tinted alpha is truncated to an integer: a run alpha of 255 gives 128.
        EXPECT_EQ(drawn[i].a, static_cast<uint8_t>(static_cast<int>(opacity * runAlpha))) << i;
        EXPECT_EQ(drawn[i].r, 255) << i;
    }
    display->setOpacityModifyRGB(true);
    frame();
    const std::vector<Vertex> premultiplied = vertices();
    // Premultiplied: red × (tinted alpha / 255).
    EXPECT_EQ(premultiplied[16].r, static_cast<uint8_t>(static_cast<int>(opacity * 255.0f / 255.0f * 255.0f)));
    EXPECT_EQ(premultiplied[16].a, 128);
}

TEST_F(EngineTest, CacheRecolouringPassesEmptyRuns) {
    QZArmatureCacheDisplay* display = cached();
    display->playAnimation("idle", 1);
    *node->realOpacityPtr() = 128;
    frame();
    // With the time scale at 0 the shown frame stays the same, so the run inserted below is read
    // on the next frame.
    display->setTimeScale(0.0f);  // hold the frame
    ArmatureCache::CachedFrame* shown =
        display->cachedAnimation->frames[static_cast<size_t>(display->getCurrentFrameIndex())];
    ASSERT_EQ(shown->colors.size(), 3u);
    // An empty run where the blade's run begins must not colour the blade.
    auto* empty = new ArmatureCache::CachedColor();
    empty->color = tarvo2d::Color4F(0.0f, 0.0f, 0.0f, 10.0f);
    // Ending where the first run ends, this run covers no vertices; once inserted, the second run
    // moves to index 2.
    empty->vertexFloatEnd = shown->colors[0]->vertexFloatEnd;
    shown->colors.insert(shown->colors.begin() + 1, empty);
    frame();
    const std::vector<Vertex> drawn = vertices();
    ASSERT_EQ(drawn.size(), 20u);
    // Computed from index 2 because of the inserted run.
    const int bladeAlpha = static_cast<int>(128.0f / 255.0f * shown->colors[2]->color.a);
    for (size_t i = 12; i < 16; ++i) {
        EXPECT_EQ(drawn[i].a, bladeAlpha) << i;
        EXPECT_EQ(drawn[i].r, 255) << i;
    }
    // Vertex 16, past the modified runs, keeps the unchanged alpha of 128.
    EXPECT_EQ(drawn[16].a, 128);
}

TEST_F(EngineTest, CacheRecordsHiddenChildArmatureBones) {
    QZArmatureCacheDisplay* display = cached();
    // Hiding this bone hides the weapon slot, as checked below.
    display->getArmature()->getBone("hand")->setVisible(false);
    display->playAnimation("idle", 1);
    frame();
    const ArmatureCache::CachedFrame* recorded = display->cachedAnimation->getFrame(0);
    ASSERT_NE(recorded, nullptr);
    // The hidden child armature's bones are still recorded: all 6 matrices.
    EXPECT_EQ(recorded->boneMatrices.size(), 6u);
    EXPECT_FALSE(display->getArmature()->getSlot("weapon")->getVisible());
    EXPECT_EQ(recorded->segments.size(), 3u);  // body+cape, arm, shield: no blade
}

TEST_F(EngineTest, CacheRecordingMovesChildArmatures) {
    QZArmatureCacheDisplay* display = cached();
    Armature* sword = display->getArmature()->getSlot("weapon")->getChildArmature();
    ASSERT_NE(sword, nullptr);
    // The child armature plays its own animation while the parent plays "idle".
    sword->getAnimation()->play("spin");
    display->playAnimation("idle", 1);
    for (int i = 0; i < 10; ++i) frame();
    const ArmatureCache::CachedFrame* first = display->cachedAnimation->getFrame(0);
    // Frame 8 is compared against frame 0 to show the child's bone moved between recorded steps.
    const ArmatureCache::CachedFrame* later = display->cachedAnimation->getFrame(8);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(later, nullptr);
    // Bone 5 is the blade of the sword, spinning on its own animation.
    EXPECT_NE(first->boneMatrices[5]->m[0], later->boneMatrices[5]->m[0]);
    // The cache's armature is not on the shared clock.
    EXPECT_NE(display->getArmature()->getClock(), QZFactory::getClock());
}

TEST_F(EngineTest, CacheCompletesAtTheCapAndLoops) {
    const std::string longAnimation = R"({"version":"5.5","name":"long","frameRate":30,"armature":[{"name":"long",
        "bone":[{"name":"b"}],"slot":[{"name":"s","parent":"b"}],
        "skin":[{"slot":[{"name":"s","display":[{"name":"body"}]}]}],
        "animation":[{"name":"forever","duration":3700,
          "bone":[{"name":"b","translateFrame":[{"duration":3700,"tweenEasing":0,"x":0},{"duration":0,"x":100}]}]}]}]})";
    ASSERT_NE(factory->parseDragonBonesData(longAnimation.c_str(), "long"), nullptr);
    auto* display = new QZArmatureCacheDisplay("long", "long", "knight", false);
    displays.push_back(display);
    display->bindNodeProxy(node);
    display->setEffect(effect);
    std::vector<std::string> events = listen(display);
    display->setDBEventCallback([&](EventObject* event) { events.push_back(event->type); });
    display->playAnimation("forever", 0);
    frame();
    // One 121-second update passes the point where recording stops.
    display->update(121.0f);
    ASSERT_NE(display->cachedAnimation, nullptr);
    EXPECT_TRUE(display->cachedAnimation->isComplete);
    const size_t frames = display->cachedAnimation->getFrameCount();
    // Recording stops at about 7200 steps (120 seconds at 60 per second), short of the animation's
    // length, and the animation counts as complete.
    EXPECT_GE(frames, 7200u);
    EXPECT_LE(frames, 7202u);
    // After the capped recording the display has looped back to the first frame.
    EXPECT_EQ(display->getCurrentFrameIndex(), 0);
    EXPECT_NE(std::find(events.begin(), events.end(), "loopComplete"), events.end());
    frame();
    // One slot with one image draws 4 vertices.
    EXPECT_EQ(vertices().size(), 4u);
}

TEST_F(EngineTest, CacheDisplayAfterDisposeDoesNothing) {
    QZArmatureCacheDisplay* display = cached();
    display->playAnimation("idle", 1);
    frame();
    // After dispose the display gives null for its cache, armature and animation, and every later
    // call below must return without effect.
    display->dispose();
    EXPECT_EQ(display->getArmatureCache(), nullptr);
    EXPECT_EQ(display->getArmature(), nullptr);
    EXPECT_EQ(display->getAnimation(), nullptr);
    display->playAnimation("idle", 1);
    display->update(0.1f);
    display->render(0.1f);
    display->updateAllAnimationCache();
    display->updateAnimationCache("idle");
    display->bindNodeProxy(makeNode());
    display->beginSchedule();
    frame();
    const auto& list = MiddlewareManager::getInstance()->getUpdateList();
    // The disposed display is no longer in the middleware update list.
    EXPECT_EQ(std::find(list.begin(), list.end(), display), list.end());
    // A second dispose is also expected to be harmless.
    display->dispose();
}

TEST_F(EngineTest, CacheResetRecordsAgainOnDemand) {
    QZArmatureCacheDisplay* display = cached();
    display->playAnimation("idle", 0);
    for (int i = 0; i < 30; ++i) frame();
    ASSERT_TRUE(display->cachedAnimation->isComplete);
    // Resetting "idle" clears its recorded frames, and the next frame records them again.
    display->updateAnimationCache("idle");
    EXPECT_EQ(display->cachedAnimation->getFrameCount(), 0u);
    frame();
    EXPECT_GT(display->cachedAnimation->getFrameCount(), 0u);
    display->updateAllAnimationCache();
    // Resetting all caches marks the cached animation incomplete again.
    EXPECT_FALSE(display->cachedAnimation->isComplete);
}

}  // namespace
}  // namespace dbengine
