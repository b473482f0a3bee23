/*
 * Tests the reference counting of Ref through TrackedRef, which adds its name to the given vector
 * when it is destroyed, and the autorelease pools. autorelease puts an object in the current pool
 * of the AutoreleasePoolStack, creating the stack and a pool named "autorelease pool" when none
 * exists, and clear releases each entry once in the order added. A constructed AutoreleasePool
 * becomes the current pool, and destroying it releases its objects and hands the current role
 * back, even when pools go out of order. The fixture destroys the whole stack around every test,
 * so each starts with no pools.
 */
#include <gtest/gtest.h>

#include "TrackedRef.h"
#include "base/AutoreleasePool.h"
#include "base/Ref.h"

#include <string>
#include <vector>

using tarvo2d::AutoreleasePool;
using tarvo2d::AutoreleasePoolStack;
using tarvo2d::Ref;
using tarvo2d_test::TrackedRef;

namespace {

// Each test starts and ends without a pool stack.
class AutoreleasePoolTest : public ::testing::Test {
protected:
    void SetUp() override { AutoreleasePoolStack::destroy(); }
    // Destroying the stack here releases leftover objects while the deleted vector they write to
    // is still alive.
    void TearDown() override { AutoreleasePoolStack::destroy(); }
    std::vector<std::string> deleted;
};

// Autoreleases a new object from its destructor, as objects that hand out
// temporaries while dying do.
class SpawnsOnDelete : public Ref {
public:
    SpawnsOnDelete(std::vector<std::string>* deleted) : _deleted(deleted) {}
    // The spawned object is autoreleased while a pool is being cleared, the case tested below.
    ~SpawnsOnDelete() override { (new TrackedRef(_deleted, "spawned"))->autorelease(); }

private:
    std::vector<std::string>* _deleted;
};

}  // namespace

TEST(Ref, CountsReferences) {
    std::vector<std::string> deleted;
    auto* object = new TrackedRef(&deleted, "a");
    EXPECT_EQ(1, object->getReferenceCount());
    object->retain();
    EXPECT_EQ(2, object->getReferenceCount());
    object->release();
    EXPECT_EQ(1, object->getReferenceCount());
    EXPECT_TRUE(deleted.empty());
    object->release();
    EXPECT_EQ(std::vector<std::string>{"a"}, deleted);
}

TEST(Ref, CopyStartsWithItsOwnReference) {
    std::vector<std::string> deleted;
    auto* a = new TrackedRef(&deleted, "a");
    a->retain();
    auto* b = new TrackedRef(*a);
    // A copy starts with its own single reference and does not take a's count of 2; assignment
    // keeps it at 1 too.
    EXPECT_EQ(1, b->getReferenceCount());
    *b = *a;
    EXPECT_EQ(1, b->getReferenceCount());
    b->release();
    a->release();
    a->release();
    // a needed two releases, one for new and one for its retain, before both objects were gone.
    EXPECT_EQ(2u, deleted.size());
}

TEST_F(AutoreleasePoolTest, FirstPoolIsNamedAndCurrent) {
    AutoreleasePoolStack* stack = AutoreleasePoolStack::instance();
    // instance and getInstance return the same stack.
    EXPECT_EQ(stack, AutoreleasePoolStack::getInstance());
    EXPECT_EQ(1u, stack->getPoolCount());
    ASSERT_NE(nullptr, stack->currentPool());
    EXPECT_EQ("autorelease pool", stack->currentPool()->getName());
    EXPECT_EQ(stack->currentPool(), stack->getCurrentPool());
}

TEST_F(AutoreleasePoolTest, AutoreleaseCreatesTheStack) {
    auto* object = new TrackedRef(&deleted, "a");
    EXPECT_EQ(object, object->autorelease());
    AutoreleasePool* pool = AutoreleasePoolStack::instance()->currentPool();
    EXPECT_EQ("autorelease pool", pool->getName());
    EXPECT_TRUE(pool->contains(object));
    pool->clear();
    EXPECT_EQ(std::vector<std::string>{"a"}, deleted);
    EXPECT_EQ(0u, pool->getObjectCount());
}

TEST_F(AutoreleasePoolTest, RetainedObjectSurvivesTheFrame) {
    auto* object = new TrackedRef(&deleted, "kept");
    object->autorelease();
    object->retain();
    // The clear drops only the reference handed to the pool; the retain keeps the object alive
    // with a count of 1.
    AutoreleasePoolStack::instance()->currentPool()->clear();
    EXPECT_TRUE(deleted.empty());
    EXPECT_EQ(1, object->getReferenceCount());
    object->release();
    EXPECT_EQ(1u, deleted.size());
}

TEST_F(AutoreleasePoolTest, TwiceAutoreleasedIsReleasedTwice) {
    auto* object = new TrackedRef(&deleted, "a");
    object->retain();
    object->autorelease();
    object->autorelease();
    AutoreleasePool* pool = AutoreleasePoolStack::instance()->currentPool();
    // Autoreleasing twice makes two pool entries, one release each.
    EXPECT_EQ(2u, pool->getObjectCount());
    EXPECT_EQ(2, object->getReferenceCount());
    pool->clear();
    // The two entries balance the count of 2, so the object is destroyed by this clear.
    EXPECT_EQ(std::vector<std::string>{"a"}, deleted);
}

TEST_F(AutoreleasePoolTest, ClearReleasesInOrderOfAddition) {
    for (const char* name : {"first", "second", "third"}) {
        (new TrackedRef(&deleted, name))->autorelease();
    }
    AutoreleasePoolStack::instance()->currentPool()->clear();
    EXPECT_EQ((std::vector<std::string>{"first", "second", "third"}), deleted);
}

TEST_F(AutoreleasePoolTest, ObjectsAutoreleasedDuringClearWaitForTheNextClear) {
    (new SpawnsOnDelete(&deleted))->autorelease();
    AutoreleasePool* pool = AutoreleasePoolStack::instance()->currentPool();
    // The object spawned by the destructor lands in the pool during this clear but is not released
    // until the next one.
    pool->clear();
    EXPECT_TRUE(deleted.empty());
    EXPECT_EQ(1u, pool->getObjectCount());
    pool->clear();
    EXPECT_EQ(std::vector<std::string>{"spawned"}, deleted);
}

TEST_F(AutoreleasePoolTest, InnerPoolIsCurrentUntilDestroyed) {
    AutoreleasePoolStack* stack = AutoreleasePoolStack::instance();
    AutoreleasePool* outer = stack->currentPool();
    auto* kept = new TrackedRef(&deleted, "outer");
    kept->autorelease();
    {
        AutoreleasePool inner("inner");
        EXPECT_EQ(&inner, stack->currentPool());
        EXPECT_EQ(2u, stack->getPoolCount());
        auto* temporary = new TrackedRef(&deleted, "inner");
        temporary->autorelease();
        EXPECT_TRUE(inner.contains(temporary));
        EXPECT_FALSE(outer->contains(temporary));
        EXPECT_TRUE(stack->anyPoolContains(temporary));
        EXPECT_TRUE(stack->anyPoolContains(kept));
    }
    EXPECT_EQ(std::vector<std::string>{"inner"}, deleted);
    EXPECT_EQ(outer, stack->currentPool());
    EXPECT_EQ(1u, stack->getPoolCount());
    AutoreleasePool unnamed;
    // An unnamed pool's name is empty.
    EXPECT_EQ("", unnamed.getName());
}

TEST_F(AutoreleasePoolTest, DestroyReleasesEveryPool) {
    (new TrackedRef(&deleted, "bottom"))->autorelease();
    // Made on the heap and not deleted here, because destroying the stack deletes it.
    auto* inner = new AutoreleasePool("inner");  // deleted by destroy
    EXPECT_EQ(inner, AutoreleasePoolStack::instance()->currentPool());
    (new TrackedRef(&deleted, "top"))->autorelease();
    AutoreleasePoolStack::destroy();
    // The top pool is released first, then the bottom one.
    EXPECT_EQ((std::vector<std::string>{"top", "bottom"}), deleted);
    // A new stack starts afresh.
    EXPECT_EQ(1u, AutoreleasePoolStack::instance()->getPoolCount());
    EXPECT_EQ("autorelease pool", AutoreleasePoolStack::instance()->currentPool()->getName());
}

TEST_F(AutoreleasePoolTest, ThereIsAlwaysACurrentPool) {
    AutoreleasePoolStack* stack = AutoreleasePoolStack::instance();
    // Deleting the only pool leaves the stack empty, and the next autorelease makes a new default
    // pool.
    delete stack->currentPool();
    EXPECT_EQ(0u, stack->getPoolCount());
    auto* object = new TrackedRef(&deleted, "a");
    object->autorelease();
    EXPECT_EQ("autorelease pool", stack->currentPool()->getName());
    EXPECT_TRUE(stack->anyPoolContains(object));
}

TEST_F(AutoreleasePoolTest, PoolsDestroyedOutOfOrderLeaveTheOthers) {
    AutoreleasePoolStack* stack = AutoreleasePoolStack::instance();
    auto* a = new AutoreleasePool("a");
    auto* b = new AutoreleasePool("b");
    // Deleting the pool below the top leaves the top one, b, current; the count of 2 is the
    // default pool and b.
    delete a;
    EXPECT_EQ(b, stack->currentPool());
    EXPECT_EQ(2u, stack->getPoolCount());
    delete b;
    EXPECT_EQ("autorelease pool", stack->currentPool()->getName());
}
