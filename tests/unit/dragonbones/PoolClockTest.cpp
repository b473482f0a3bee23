// Object pools, the world clock and the runtime's deferred returns.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "editor-support/dragonbones/core/DragonBones.h"
#include "editor-support/dragonbones/model/DragonBonesData.h"

using namespace dragonBones;

namespace {

// Looks the object up by linear search in the runtime-wide list of created objects; pooled objects
// stay in this list until they are destroyed.
bool listed(const BaseObject* object) {
    const auto& all = BaseObject::getAllObjects();
    return std::find(all.begin(), all.end(), object) != all.end();
}

// Keeps the (hash code, code) pair of every destroy-callback call in order, so a test can check an
// object's fate after it may be gone.
struct CallbackLog {
    std::vector<std::pair<uint32_t, int>> calls;
};

TEST(DragonBonesPool, BorrowGivesBackTheLastReturnedObjectCleared) {
    // Emptying the pool first makes both borrows construct fresh objects and keeps the counts
    // below exact.
    BaseObject::clearPool(UserData::getTypeIndex());
    auto* first = BaseObject::borrowObject<UserData>();
    auto* second = BaseObject::borrowObject<UserData>();
    second->addInt(7);
    first->returnToPool();
    second->returnToPool();
    EXPECT_TRUE(second->isInPool);
    EXPECT_EQ(BaseObject::pooledCount(UserData::getTypeIndex()), 2u);
    // The pool hands back the most recently returned object: second went in after first, so it
    // comes out first.
    auto* again = BaseObject::borrowObject<UserData>();
    EXPECT_EQ(again, second);
    EXPECT_FALSE(again->isInPool);
    // The int added before the return is gone because returning clears the object's data.
    EXPECT_TRUE(again->ints.empty());
    again->returnToPool();
    // A second return clears again but does not list the object twice.
    again->returnToPool();
    // again left the pool (one pooled), came back (two), and the repeated return kept the count at
    // two.
    EXPECT_EQ(BaseObject::pooledCount(UserData::getTypeIndex()), 2u);
    BaseObject::clearPool(UserData::getTypeIndex());
    EXPECT_EQ(BaseObject::pooledCount(UserData::getTypeIndex()), 0u);
}

TEST(DragonBonesPool, TypeIndicesDifferAndAreNeverZero) {
    // No class may use index 0, because setMaxCount and clearPool take 0 to mean every class, as
    // the next test relies on; the nested loop compares each pair of the five once, ten checks in
    // all.
    const std::vector<std::size_t> indices = {UserData::getTypeIndex(), ActionData::getTypeIndex(),
                                              BoneData::getTypeIndex(), EventObject::getTypeIndex(),
                                              TimelineData::getTypeIndex()};
    for (std::size_t i = 0; i < indices.size(); ++i) {
        EXPECT_NE(indices[i], 0u);
        for (std::size_t j = i + 1; j < indices.size(); ++j) {
            EXPECT_NE(indices[i], indices[j]);
        }
    }
}

TEST(DragonBonesPool, LimitsDestroyOrKeepReturnedObjects) {
    CallbackLog log;
    const std::size_t type = ActionData::getTypeIndex();
    BaseObject::clearPool(type);
    // A limit of 0 destroys every returned object of the class.
    BaseObject::setMaxCount(type, 0);
    BaseObject::setDestroyCallback([&log](BaseObject* object, int code) { log.calls.push_back({object->hashCode, code}); });
    auto* action = BaseObject::borrowObject<ActionData>();
    // The hash is read now because, with a limit of 0, the return destroys the object and it must
    // not be touched afterwards.
    const uint32_t hash = action->hashCode;
    action->returnToPool();
    ASSERT_EQ(log.calls.size(), 1u);
    EXPECT_EQ(log.calls[0], std::make_pair(hash, BaseObject::kDestroyed));
    EXPECT_EQ(BaseObject::pooledCount(type), 0u);
    // With the size check off the object is pooled (code 0).
    DragonBones::poolSizeCheck = false;
    action = BaseObject::borrowObject<ActionData>();
    action->returnToPool();
    DragonBones::poolSizeCheck = true;
    EXPECT_EQ(log.calls.back().second, BaseObject::kEnteredPool);
    EXPECT_EQ(BaseObject::pooledCount(type), 1u);
    EXPECT_TRUE(listed(action));
    BaseObject::setMaxCount(type, 3000);

    // Default limit 10 trims a pool of 50 and every existing class limit.
    std::vector<UserData*> many;
    for (int i = 0; i < 50; ++i) {
        many.push_back(BaseObject::borrowObject<UserData>());
    }
    // With the check off every return lands in the pool, so the count reaches exactly 50 whatever
    // the UserData limit is.
    DragonBones::poolSizeCheck = false;
    for (auto* object : many) {
        object->returnToPool();
    }
    DragonBones::poolSizeCheck = true;
    EXPECT_EQ(BaseObject::pooledCount(UserData::getTypeIndex()), 50u);
    // Setting the default through index 0 trims at once: the UserData pool falls from 50 to 10,
    // while the single pooled ActionData is already under the limit and stays.
    BaseObject::setMaxCount(0, 10);
    EXPECT_EQ(BaseObject::pooledCount(UserData::getTypeIndex()), 10u);
    EXPECT_EQ(BaseObject::pooledCount(type), 1u);
    BaseObject::setMaxCount(0, 3000);

    // clearPool(0) destroys every pooled object; live ones stay.
    auto* live = BaseObject::borrowObject<UserData>();
    BaseObject::clearPool(0);
    EXPECT_EQ(BaseObject::pooledCount(UserData::getTypeIndex()), 0u);
    EXPECT_EQ(BaseObject::pooledCount(type), 0u);
    EXPECT_TRUE(listed(live));
    live->returnToPool();
    // The callback captures the local log by reference, so it is removed before the final clear
    // and before the log goes out of scope.
    BaseObject::setDestroyCallback(nullptr);
    BaseObject::clearPool(0);
}

// The list of live objects stays exact whatever order objects go in, and
// after someone outside has emptied it.
TEST(DragonBonesPool, LiveListFollowsDestructionInAnyOrder) {
    // Emptying every pool makes the 40 borrows below construct new objects, so the list grows by
    // exactly 40 over before.
    BaseObject::clearPool(0);
    const std::size_t before = BaseObject::getAllObjects().size();
    std::vector<UserData*> objects;
    for (int i = 0; i < 40; ++i) {
        objects.push_back(BaseObject::borrowObject<UserData>());
    }
    ASSERT_EQ(BaseObject::getAllObjects().size(), before + 40);
    // Destroy the first, the last, and a scattered half in between.
    std::vector<bool> gone(objects.size(), false);
    // Indices 0 and 39 are the first and last borrowed and 7 and 8 are neighbours, so removal is
    // tried at both ends and on adjacent entries.
    for (std::size_t i : {std::size_t{0}, std::size_t{39}, std::size_t{7}, std::size_t{8}, std::size_t{20}, std::size_t{38}}) {
        delete objects[i];
        gone[i] = true;
    }
    // Every third index from 1 (1, 4, ..., 37) goes too, skipping 7, which is already gone: 12
    // more, 18 destroyed in all, 22 kept.
    for (std::size_t i = 1; i < objects.size(); i += 3) {
        if (!gone[i]) {
            delete objects[i];
            gone[i] = true;
        }
    }
    std::size_t kept = 0;
    for (std::size_t i = 0; i < objects.size(); ++i) {
        if (!gone[i]) {
            ++kept;
            const auto& all = BaseObject::getAllObjects();
            // A count of exactly 1 checks both that the survivor is still listed and that no entry
            // was duplicated while others were removed.
            EXPECT_EQ(std::count(all.begin(), all.end(), objects[i]), 1) << "object " << i;
        }
    }
    EXPECT_EQ(BaseObject::getAllObjects().size(), before + kept);
    // Returned to the pool and destroyed with it: listed until then.
    for (std::size_t i = 0; i < objects.size(); ++i) {
        if (!gone[i]) {
            objects[i]->returnToPool();
            EXPECT_TRUE(listed(objects[i]));
        }
    }
    // Clearing the UserData pool destroys the 22 returned objects, bringing the list back to its
    // size at the start.
    BaseObject::clearPool(UserData::getTypeIndex());
    EXPECT_EQ(BaseObject::getAllObjects().size(), before);

    // A full cleanup empties the list itself before destroying: objects that
    // go afterwards find themselves missing and leave the rest alone.
    auto* first = BaseObject::borrowObject<UserData>();
    auto* second = BaseObject::borrowObject<UserData>();
    // A copy of the list is kept so it can be put back once the cleared-list case has been tried.
    std::vector<BaseObject*> saved = BaseObject::getAllObjects();
    BaseObject::getAllObjects().clear();
    auto* third = BaseObject::borrowObject<UserData>();
    delete first;
    delete second;
    ASSERT_EQ(BaseObject::getAllObjects().size(), 1u);
    EXPECT_EQ(BaseObject::getAllObjects()[0], third);
    delete third;
    EXPECT_TRUE(BaseObject::getAllObjects().empty());
    // first and second are destroyed, so they are taken out of the copy before it is restored;
    // third was never in it.
    saved.erase(std::remove(saved.begin(), saved.end(), first), saved.end());
    saved.erase(std::remove(saved.begin(), saved.end(), second), saved.end());
    BaseObject::getAllObjects() = saved;
}

// A hand-driven animatable that records every step it receives and counts renders; onAdvance runs
// inside a step so a test can add or remove entries while the clock is iterating.
class Counter : public IAnimatable {
public:
    std::vector<float> steps;
    WorldClock* clock = nullptr;
    uint32_t order = 0;
    std::function<void()> onAdvance;
    int renders = 0;
    void advanceTime(float t) override {
        steps.push_back(t);
        if (onAdvance) {
            onAdvance();
        }
    }
    void render() override { ++renders; }
    WorldClock* getClock() const override { return clock; }
    void setClock(WorldClock* value) override {
        if (value == clock) {
            return;
        }
        WorldClock* old = clock;
        // The field is assigned before either clock is told, so if a clock calls setClock back
        // with the same value the guard above returns at once instead of looping.
        clock = value;
        if (old != nullptr) {
            old->remove(this);
        }
        if (value != nullptr) {
            value->add(this);
        }
    }
    uint32_t getRenderOrder() const override { return order; }
};

TEST(DragonBonesClock, StepsScaleAndRejectNegativeOrNaN) {
    WorldClock clock;
    Counter a;
    clock.add(&a);
    clock.add(&a);
    EXPECT_EQ(clock.getAnimatables().size(), 1u);
    for (float step : {-1.0f, std::numeric_limits<float>::quiet_NaN(), 0.0f}) {
        clock.advanceTime(step);
    }
    EXPECT_TRUE(a.steps.empty());
    clock.timeScale = -2.0f;
    clock.advanceTime(0.5f);
    ASSERT_EQ(a.steps.size(), 1u);
    // The child receives the step times the scale, 0.5 × -2 = -1, while the clock's own time reads
    // 1.
    EXPECT_FLOAT_EQ(a.steps[0], -1.0f);
    EXPECT_FLOAT_EQ(clock.time, 1.0f);
    clock.remove(&a);
}

TEST(DragonBonesClock, RemovalDuringStepIsCompactedAndAdditionsWait) {
    WorldClock clock;
    Counter a, b, c, late;
    clock.add(&a);
    clock.add(&b);
    clock.add(&c);
    // During its own step b leaves the clock and adds late; a and c must still be stepped once
    // each, and late must wait for the next step.
    b.onAdvance = [&] {
        clock.remove(&b);
        clock.add(&late);
    };
    clock.advanceTime(0.1f);
    EXPECT_EQ(a.steps.size(), 1u);
    EXPECT_EQ(b.steps.size(), 1u);
    EXPECT_EQ(c.steps.size(), 1u);
    EXPECT_TRUE(late.steps.empty());
    EXPECT_EQ(b.clock, nullptr);
    b.onAdvance = nullptr;
    // The second step reaches late, and the list is compacted to a, c, late in order of addition,
    // with b's entry gone.
    clock.advanceTime(0.1f);
    EXPECT_EQ(late.steps.size(), 1u);
    const auto& list = clock.getAnimatables();
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0], &a);
    EXPECT_EQ(list[1], &c);
    EXPECT_EQ(list[2], &late);
    clock.clear();  // the counters go before the clock
}

TEST(DragonBonesClock, RenderSortsStablyWithoutNulls) {
    WorldClock clock;
    Counter a, b, c, d;
    a.order = 5;
    b.order = 1;
    c.order = 5;
    d.order = 0;
    for (Counter* x : {&a, &b, &c, &d}) {
        clock.add(x);
    }
    clock.remove(&d);  // leaves a null entry
    // Orders 5, 1, 5, 0 with d removed sort ascending to b (1), then a and c (both 5), and the
    // null entry is dropped.
    clock.render();
    const auto& list = clock.getAnimatables();
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0], &b);
    EXPECT_EQ(list[1], &a);  // equal orders keep the order of addition
    EXPECT_EQ(list[2], &c);
    EXPECT_EQ(a.renders, 1);
    clock.clear();
}

TEST(DragonBonesClock, ContainsFollowsNestedClocks) {
    WorldClock outer;
    WorldClock* inner = new WorldClock();
    Counter a;
    // Adding a clock to a clock sets its parent, which getClock reports; contains then searches
    // child clocks, so a is found through inner, while outer itself and null are not.
    outer.add(inner);
    inner->add(&a);
    EXPECT_EQ(inner->getClock(), &outer);
    EXPECT_TRUE(outer.contains(&a));
    EXPECT_TRUE(outer.contains(inner));
    EXPECT_FALSE(outer.contains(&outer));
    EXPECT_FALSE(outer.contains(nullptr));
    outer.advanceTime(0.25f);
    EXPECT_EQ(a.steps.size(), 1u);
    delete inner;  // leaves its parent and detaches its children
    EXPECT_EQ(a.clock, nullptr);
    outer.advanceTime(0.25f);
    EXPECT_TRUE(outer.getAnimatables().empty());
}

TEST(DragonBonesRuntime, QueuedObjectsReturnNextStepAndDestroyedOnesAreForgotten) {
    DragonBones runtime(nullptr);
    auto* kept = BaseObject::borrowObject<UserData>();
    auto* gone = BaseObject::borrowObject<UserData>();
    // bufferObject queues an object for return to its pool on the next step; the repeated request
    // and the null are ignored, giving a queue of two.
    runtime.bufferObject(kept);
    runtime.bufferObject(kept);
    runtime.bufferObject(gone);
    runtime.bufferObject(nullptr);
    EXPECT_EQ(runtime.queuedObjectCount(), 2u);
    delete gone;  // an owner deleted it while queued
    // Deleting a queued object takes it out of the queue, so the step below returns only kept.
    EXPECT_EQ(runtime.queuedObjectCount(), 1u);
    // A zero step is enough to empty the queue.
    runtime.advanceTime(0.0f);
    EXPECT_TRUE(kept->isInPool);
    EXPECT_EQ(runtime.queuedObjectCount(), 0u);
    runtime.bufferObject(kept);  // already pooled: ignored
    EXPECT_EQ(runtime.queuedObjectCount(), 0u);
    BaseObject::clearPool(0);
}


}  // namespace
