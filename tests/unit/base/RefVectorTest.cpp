/*
 * Checks that a RefVector of TrackedRef pointers takes one reference for each slot an element
 * fills and gives it back when the slot goes, across push, insert, erase, replace, pop, copy,
 * move, assignment and clear. The fixture makes three named objects and keeps its own reference on
 * each, so counts() reads 1 for any object no vector holds, and every expected list is in a, b, c
 * order. Objects add their names to deleted as they are destroyed, which lets a test see the order
 * of release. TearDown gives back the fixture's reference only for objects whose count is still
 * above zero.
 */
#include <gtest/gtest.h>

#include "TrackedRef.h"
#include "base/RefVector.h"

#include <string>
#include <utility>
#include <vector>

using tarvo2d::RefVector;
using tarvo2d_test::TrackedRef;

namespace {

class RefVectorTest : public ::testing::Test {
protected:
    // Three objects, each with the test's own reference.
    void SetUp() override {
        for (const char* name : {"a", "b", "c"}) {
            objects.push_back(new TrackedRef(&deleted, name));
        }
    }
    void TearDown() override {
        for (TrackedRef* object : objects) {
            if (object->getReferenceCount() > 0) {
                object->release();
            }
        }
    }
    // Reference counts of the fixture's objects in a, b, c order, whatever order they sit in a
    // vector.
    std::vector<int> counts() const {
        std::vector<int> result;
        for (TrackedRef* object : objects) {
            result.push_back(object->getReferenceCount());
        }
        return result;
    }
    // Names in the vector's own iteration order, so duplicates and position changes show up.
    std::vector<std::string> names(const RefVector<TrackedRef*>& v) const {
        std::vector<std::string> result;
        for (TrackedRef* object : v) {
            result.push_back(object->name());
        }
        return result;
    }
    std::vector<std::string> deleted;
    std::vector<TrackedRef*> objects;
};

}  // namespace

TEST_F(RefVectorTest, HoldsOneReferencePerElement) {
    {
        RefVector<TrackedRef*> v;
        for (TrackedRef* object : objects) {
            v.pushBack(object);
        }
        // Pushing a again takes a second reference, because slots are counted and not distinct
        // objects; that gives a count of 3 for a and a size of 4.
        v.pushBack(objects[0]);
        EXPECT_EQ((std::vector<int>{3, 2, 2}), counts());
        EXPECT_EQ(4u, v.size());
    }
    // The destructor released every element.
    EXPECT_EQ((std::vector<int>{1, 1, 1}), counts());
}

TEST_F(RefVectorTest, ClearReleasesInOrder) {
    RefVector<TrackedRef*> v;
    for (TrackedRef* object : objects) {
        v.pushBack(object);
        object->release();  // the vector is now the only owner
    }
    v.clear();
    EXPECT_TRUE(v.empty());
    // Release follows element order, so each object is destroyed as its slot is cleared, first to
    // last.
    EXPECT_EQ((std::vector<std::string>{"a", "b", "c"}), deleted);
    // The three objects are gone, so the list is emptied to keep TearDown from reading their
    // counts.
    objects.clear();
}

TEST_F(RefVectorTest, CopiesRetainAgainMovesDoNot) {
    RefVector<TrackedRef*> v;
    v.pushBack(objects[0]);
    v.pushBack(objects[1]);
    RefVector<TrackedRef*> copy(v);
    EXPECT_EQ((std::vector<int>{3, 3, 1}), counts());
    // A move hands over the references without retaining them and leaves the source empty.
    RefVector<TrackedRef*> moved(std::move(copy));
    EXPECT_TRUE(copy.empty());
    EXPECT_EQ((std::vector<int>{3, 3, 1}), counts());
    RefVector<TrackedRef*> assigned;
    assigned.pushBack(objects[2]);
    assigned = v;  // drops c, takes a and b
    EXPECT_EQ((std::vector<int>{4, 4, 1}), counts());
    // Move assignment releases assigned's own a and b and takes moved's without retaining, so each
    // count drops by one.
    assigned = std::move(moved);
    EXPECT_EQ((std::vector<int>{3, 3, 1}), counts());
    // Self-assignment must neither release nor retain.
    assigned = assigned;
    EXPECT_EQ((std::vector<int>{3, 3, 1}), counts());
}

TEST_F(RefVectorTest, InsertEraseAndReplaceKeepCounts) {
    RefVector<TrackedRef*> v;
    v.pushBack(objects[0]);
    v.pushBack(objects[2]);
    v.insert(1, objects[1]);
    EXPECT_EQ((std::vector<std::string>{"a", "b", "c"}), names(v));
    EXPECT_EQ((std::vector<int>{2, 2, 2}), counts());
    EXPECT_EQ(1, v.getIndex(objects[1]));
    EXPECT_TRUE(v.contains(objects[2]));

    // Erasing releases the element at that index, and getIndex then reports -1 for it.
    v.erase(0);
    EXPECT_EQ((std::vector<std::string>{"b", "c"}), names(v));
    EXPECT_EQ((std::vector<int>{1, 2, 2}), counts());
    EXPECT_EQ(-1, v.getIndex(objects[0]));

    // replace retains the new element and releases the one it displaces: a goes up and b goes
    // down.
    v.replace(0, objects[0]);
    EXPECT_EQ((std::vector<std::string>{"a", "c"}), names(v));
    EXPECT_EQ((std::vector<int>{2, 1, 2}), counts());

    v.popBack();
    EXPECT_EQ((std::vector<int>{2, 1, 1}), counts());
    v.popBack();
    v.popBack();  // empty: nothing
    EXPECT_EQ((std::vector<int>{1, 1, 1}), counts());
}

TEST_F(RefVectorTest, EraseObjectFirstOrAll) {
    RefVector<TrackedRef*> v;
    v.pushBack(objects[0]);
    v.pushBack(objects[1]);
    v.pushBack(objects[0]);
    // Without the flag only the first a is removed, so the later one stays.
    v.eraseObject(objects[0]);
    EXPECT_EQ((std::vector<std::string>{"b", "a"}), names(v));
    v.pushBack(objects[0]);
    v.eraseObject(objects[0], true);
    EXPECT_EQ((std::vector<std::string>{"b"}), names(v));
    v.eraseObject(objects[2]);  // absent
    // In the end a has only the fixture's reference, b has the fixture's plus one slot, and c was
    // never touched.
    EXPECT_EQ((std::vector<int>{1, 2, 1}), counts());
}

TEST_F(RefVectorTest, AppendingItselfDoublesTheElements) {
    RefVector<TrackedRef*> v;
    v.pushBack(objects[0]);
    v.pushBack(objects[1]);
    // Appending the vector to itself copies its two elements once, and each gains one reference.
    v.pushBack(v);
    EXPECT_EQ((std::vector<std::string>{"a", "b", "a", "b"}), names(v));
    EXPECT_EQ((std::vector<int>{3, 3, 1}), counts());
    // Swapping the ends of a, b, a, b gives b, b, a, a.
    v.swap(0, 3);
    EXPECT_EQ("b", v.front()->name());
    EXPECT_EQ("a", v.back()->name());
}
