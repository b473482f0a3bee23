// LiveSet: references to objects that others do not own, and addresses
// freed and taken again by a new object of the same kind.
#include "base/LiveSet.h"

#include <gtest/gtest.h>

#include <new>

namespace tarvo2d {
namespace {

// Each Thing registers itself with one function-local static LiveSet when built and removes itself
// when destroyed, so that single set is shared by every test here and each test's locals leave it
// when they go out of scope.
struct Thing {
    static LiveSet<Thing>& live() {
        static LiveSet<Thing> set;
        return set;
    }
    explicit Thing(int v) : value(v) { live().add(this); }
    ~Thing() { live().remove(this); }
    int value;
};

TEST(LiveSet, AReferenceOutlivesItsObjectButNeverNamesTheNextOneAtTheSameAddress) {
    // Raw aligned storage lets a second Thing be built at exactly the address of the first, the
    // case a plain pointer comparison cannot tell apart.
    alignas(Thing) unsigned char storage[sizeof(Thing)];
    Thing* first = new (storage) Thing(1);
    const LiveRef<Thing> firstRef = Thing::live().refTo(first);
    EXPECT_EQ(Thing::live().get(firstRef), first);

    first->~Thing();
    EXPECT_EQ(Thing::live().get(firstRef), nullptr);
    EXPECT_FALSE(Thing::live().contains(storage));

    Thing* second = new (storage) Thing(2);
    ASSERT_EQ(static_cast<void*>(second), static_cast<void*>(first));
    EXPECT_TRUE(Thing::live().contains(storage));  // an object of the kind lives there
    // The address matches a live Thing, but the reference's serial belongs to the destroyed one,
    // so get still gives null.
    EXPECT_EQ(Thing::live().get(firstRef), nullptr);  // but not the one the reference was taken of
    const LiveRef<Thing> secondRef = Thing::live().refTo(second);
    EXPECT_EQ(Thing::live().get(secondRef), second);
    // Each registration gets its own serial, which is what tells the two objects at one address
    // apart.
    EXPECT_NE(secondRef.serial, firstRef.serial);
    second->~Thing();
    EXPECT_EQ(Thing::live().get(secondRef), nullptr);
    EXPECT_EQ(Thing::live().size(), 0u);
}

TEST(LiveSet, EmptyAndUnregisteredReferencesNameNothing) {
    Thing kept(3);
    Thing outside(4);
    // outside stays alive but is no longer in the set, so a reference taken to it names nothing.
    Thing::live().remove(&outside);  // as if never registered
    struct Case {
        const char* what;
        LiveRef<Thing> ref;
    } cases[] = {
        {"default", LiveRef<Thing>{}},
        {"null", Thing::live().refTo(nullptr)},
        {"unregistered", Thing::live().refTo(&outside)},
        {"address without serial", LiveRef<Thing>{&kept, 0}},
        {"wrong serial", LiveRef<Thing>{&kept, Thing::live().refTo(&kept).serial + 1}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Thing::live().get(c.ref), nullptr) << c.what;
    }
    EXPECT_EQ(Thing::live().get(Thing::live().refTo(&kept)), &kept);
    EXPECT_EQ(Thing::live().objects(), std::vector<Thing*>{&kept});
}

TEST(LiveSet, RegisteringAgainMakesOlderReferencesStale) {
    Thing thing(5);
    const LiveRef<Thing> before = Thing::live().refTo(&thing);
    // Adding an already registered object gives it a new serial, so the reference taken before
    // stops working.
    Thing::live().add(&thing);
    EXPECT_EQ(Thing::live().get(before), nullptr);
    EXPECT_EQ(Thing::live().get(Thing::live().refTo(&thing)), &thing);
}

TEST(LiveSet, ClearingForgetsEveryObjectAndMakesTheirReferencesStale) {
    Thing a(6);
    Thing b(7);
    const LiveRef<Thing> refA = Thing::live().refTo(&a);
    int visited = 0;
    Thing::live().forEach([&visited](Thing* thing) { visited += thing->value; });
    // 6 + 7 is 13, so forEach visited each of the two registered objects once.
    EXPECT_EQ(visited, 13);
    Thing::live().clear();
    EXPECT_TRUE(Thing::live().empty());
    EXPECT_EQ(Thing::live().get(refA), nullptr);
    EXPECT_FALSE(Thing::live().contains(&b));
    // Re-adding after clear hands out a new serial, so refA, taken before the clear, stays stale.
    Thing::live().add(&a);  // the same object again: the old reference stays stale
    EXPECT_EQ(Thing::live().get(refA), nullptr);
    Thing::live().forEach([](Thing* thing) { EXPECT_EQ(thing->value, 6); });
}

}  // namespace
}  // namespace tarvo2d
