// What an event object names and what the runtime's return queues hold when
// the objects behind them go back to their pools, are destroyed, or the
// runtime itself goes.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "unit/dragonbones/ArmatureTestSupport.h"

using namespace dragonBones;

namespace {

// Tells whether the object is still in the global list of objects; clearPool takes destroyed
// objects out of that list.
bool listed(const BaseObject* object) {
    const auto& all = BaseObject::getAllObjects();
    return std::find(all.begin(), all.end(), object) != all.end();
}

// One kind of object an event names: how to borrow one, and how the event
// reads it back (through the getter scripts call, and through the field).
struct LinkCase {
    const char* what;
    std::function<BaseObject*()> borrow;
    // Each writer casts to the named class before storing, so the field keeps that class's
    // address, and for TestSlot that address is the one reached through Slot.
    std::function<void(EventObject*, BaseObject*)> link;
    std::function<const void*(const EventObject*)> viaGetter;
    std::function<const void*(const EventObject*)> viaField;
};

// There are six cases, and action data has no getter of its own, so both of its readers read the
// field.
std::vector<LinkCase> linkCases() {
    return {
        {"armature", [] { return BaseObject::borrowObject<Armature>(); },
         [](EventObject* e, BaseObject* o) { e->armature = static_cast<Armature*>(o); },
         [](const EventObject* e) -> const void* { return e->getArmature(); },
         [](const EventObject* e) -> const void* { return static_cast<Armature*>(e->armature); }},
        {"bone", [] { return BaseObject::borrowObject<Bone>(); },
         [](EventObject* e, BaseObject* o) { e->bone = static_cast<Bone*>(o); },
         [](const EventObject* e) -> const void* { return e->getBone(); },
         [](const EventObject* e) -> const void* { return static_cast<Bone*>(e->bone); }},
        {"slot", [] { return BaseObject::borrowObject<dbtest::TestSlot>(); },
         [](EventObject* e, BaseObject* o) { e->slot = static_cast<Slot*>(static_cast<dbtest::TestSlot*>(o)); },
         [](const EventObject* e) -> const void* { return e->getSlot(); },
         [](const EventObject* e) -> const void* { return static_cast<Slot*>(e->slot); }},
        {"animation state", [] { return BaseObject::borrowObject<AnimationState>(); },
         [](EventObject* e, BaseObject* o) { e->animationState = static_cast<AnimationState*>(o); },
         [](const EventObject* e) -> const void* { return e->getAnimationState(); },
         [](const EventObject* e) -> const void* { return static_cast<AnimationState*>(e->animationState); }},
        {"user data", [] { return BaseObject::borrowObject<UserData>(); },
         [](EventObject* e, BaseObject* o) { e->data = static_cast<UserData*>(o); },
         [](const EventObject* e) -> const void* { return e->getData(); },
         [](const EventObject* e) -> const void* { return static_cast<UserData*>(e->data); }},
        {"action data", [] { return BaseObject::borrowObject<ActionData>(); },
         [](EventObject* e, BaseObject* o) { e->actionData = static_cast<ActionData*>(o); },
         [](const EventObject* e) -> const void* { return static_cast<const ActionData*>(e->actionData); },
         [](const EventObject* e) -> const void* { return static_cast<const ActionData*>(e->actionData); }},
    };
}

const void* addressOf(BaseObject* object, const LinkCase& c) {
    // The address the event keeps is the named class's, not BaseObject's.
    EventObject probe;
    // Linking to and reading from a throwaway stack event gives the address the field stores,
    // which can differ from the BaseObject pointer because of the casts.
    c.link(&probe, object);
    return c.viaField(&probe);
}

// For each kind of object, the event's link reads null once the target is pooled, stays null when
// the same memory is borrowed again, works again after relinking, and reads null after delete.
TEST(DragonBonesEventLinks, AnEventNamesAnObjectOnlyWhileItIsOutOfItsPool) {
    for (const LinkCase& c : linkCases()) {
        SCOPED_TRACE(c.what);
        auto* event = BaseObject::borrowObject<EventObject>();
        BaseObject* target = c.borrow();
        const void* address = addressOf(target, c);
        c.link(event, target);
        EXPECT_EQ(c.viaGetter(event), address);
        EXPECT_EQ(c.viaField(event), address);

        // The field reads null as well as the getter, so the link itself is gone and not just
        // hidden by the getter.
        target->returnToPool();
        EXPECT_EQ(c.viaGetter(event), nullptr) << "pooled";
        EXPECT_EQ(c.viaField(event), nullptr) << "pooled";

        // The same memory borrowed again is another object.
        BaseObject* again = c.borrow();
        // ASSERT here because every check that follows assumes the pool handed back the same
        // memory.
        ASSERT_EQ(again, target);
        EXPECT_EQ(c.viaGetter(event), nullptr) << "borrowed again";
        EXPECT_EQ(c.viaField(event), nullptr) << "borrowed again";

        c.link(event, again);
        EXPECT_EQ(c.viaGetter(event), address) << "linked again";
        // Destroying with delete, and not only returning to a pool, clears the event's link.
        delete again;
        EXPECT_EQ(c.viaGetter(event), nullptr) << "destroyed";
        EXPECT_EQ(c.viaField(event), nullptr) << "destroyed";

        event->returnToPool();
        EXPECT_EQ(c.viaField(event), nullptr);
    }
    // Pooled objects left over from the loop are destroyed here, so they are not carried into
    // later tests.
    BaseObject::clearPool(0);
}

TEST(DragonBonesRuntimeQueues, TheRuntimeGoingReturnsEveryQueuedObject) {
    std::vector<std::pair<const BaseObject*, int>> calls;
    // The callback records each object with its code, and the loop below looks for a kEnteredPool
    // call for each queued object.
    BaseObject::setDestroyCallback([&calls](BaseObject* object, int code) { calls.emplace_back(object, code); });
    auto* runtime = new DragonBones(nullptr);
    auto* delivered = BaseObject::borrowObject<EventObject>();
    auto* undelivered = BaseObject::borrowObject<EventObject>();
    auto* state = BaseObject::borrowObject<AnimationState>();
    // The undelivered event names the state, and the state is also queued on its own.
    undelivered->animationState = state;
    runtime->bufferObject(delivered);
    runtime->bufferObject(state);
    runtime->bufferEvent(undelivered);
    // All three objects are still queued when the runtime is deleted; advanceTime is never called.
    delete runtime;
    for (const BaseObject* object : {static_cast<const BaseObject*>(delivered),
                                     static_cast<const BaseObject*>(undelivered),
                                     static_cast<const BaseObject*>(state)}) {
        EXPECT_TRUE(object->isInPool);
        EXPECT_NE(std::find(calls.begin(), calls.end(), std::make_pair(object, BaseObject::kEnteredPool)),
                  calls.end())
            << "its script side is told";
    }
    // The callback captures the local calls by reference, so it has to be cleared before calls
    // goes out of scope.
    BaseObject::setDestroyCallback(nullptr);
    BaseObject::clearPool(0);
}

// clearPool first returns and destroys the queued objects, except a state that an undelivered
// event still names, which stays alive, out of its pool and queued.
TEST(DragonBonesRuntimeQueues, EmptyingThePoolsFirstReturnsWhatIsQueued) {
    DragonBones runtime(nullptr);
    auto* delivered = BaseObject::borrowObject<EventObject>();
    auto* state = BaseObject::borrowObject<AnimationState>();
    auto* named = BaseObject::borrowObject<AnimationState>();
    auto* undelivered = BaseObject::borrowObject<EventObject>();
    delivered->animationState = state;
    undelivered->animationState = named;
    runtime.bufferObject(delivered);
    runtime.bufferObject(state);
    runtime.bufferObject(named);
    runtime.bufferEvent(undelivered);

    BaseObject::clearPool(0);
    EXPECT_FALSE(listed(delivered)) << "returned, then destroyed with its pool";
    EXPECT_FALSE(listed(state));
    // A state an undelivered event names waits for the dispatch.
    ASSERT_TRUE(listed(named));
    EXPECT_FALSE(named->isInPool);
    EXPECT_EQ(undelivered->getAnimationState(), named);
    // Only named is still in the object queue.
    EXPECT_EQ(runtime.queuedObjectCount(), 1u);
    runtime.advanceTime(0.0f);  // the event goes out (to no armature), the state after it
    EXPECT_TRUE(named->isInPool);
    // The undelivered event itself goes back to its pool one step after the state it named.
    runtime.advanceTime(0.0f);
    EXPECT_TRUE(undelivered->isInPool);
    BaseObject::clearPool(0);
}

// Objects that were returned to their pools directly drop out of both queues, so the runtime's
// next step does not pool them again after they have been borrowed for new uses.
TEST(DragonBonesRuntimeQueues, AnObjectPooledByAnotherRoadLeavesTheQueues) {
    DragonBones runtime(nullptr);
    auto* event = BaseObject::borrowObject<EventObject>();
    auto* state = BaseObject::borrowObject<AnimationState>();
    auto* undelivered = BaseObject::borrowObject<EventObject>();
    runtime.bufferObject(event);
    runtime.bufferObject(state);
    runtime.bufferEvent(undelivered);
    undelivered->returnToPool();
    event->returnToPool();
    state->returnToPool();
    EXPECT_EQ(runtime.queuedObjectCount(), 0u);
    EXPECT_EQ(runtime.queuedEventCount(), 0u);

    // The same objects serve new uses before the runtime's next step.
    auto* again = BaseObject::borrowObject<EventObject>();
    auto* stateAgain = BaseObject::borrowObject<AnimationState>();
    ASSERT_EQ(again, event);
    ASSERT_EQ(stateAgain, state);
    // The step runs after the reborrow, and because these objects already left the queues it
    // leaves them in their new use.
    runtime.advanceTime(0.0f);
    EXPECT_FALSE(again->isInPool) << "its new use keeps it";
    EXPECT_FALSE(stateAgain->isInPool) << "its new use keeps it";
    again->returnToPool();
    stateAgain->returnToPool();
    BaseObject::clearPool(0);
}

}  // namespace
