/*
 * Tests the retaining pointer array RefArray and the plain pointer array ValueArray. The fixture
 * owns five TrackedRef objects a to e, each holding one reference that TearDown releases; arrays
 * built by make retain each object they take, so a reference count of 2 means the object sits in
 * one array slot. names turns an array into its letters and counts lists every object's reference
 * count, so a test checks both the order of items and that retains and releases balance.
 * ValueArray tests store integers cast to pointers and check how capacity grows.
 */
#include <gtest/gtest.h>

#include "TrackedRef.h"
#include "base/RefArray.h"

#include <cstdint>
#include <string>
#include <vector>

using namespace tarvo2d;
using tarvo2d_test::TrackedRef;

namespace {

// Five named objects a..e owned by the test, and helpers to read arrays.
class RefArrayTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* name : {"a", "b", "c", "d", "e"}) {
            // Each object starts with one reference, the one TearDown releases.
            objects.push_back(new TrackedRef(&deleted, name));
        }
    }
    void TearDown() override {
        // array may still be null when a test never set it or freed it itself; refArrayFree
        // accepts a null array.
        refArrayFree(array);
        for (TrackedRef* object : objects) {
            object->release();
        }
    }
    // A new array holding the named objects in order.
    RefArray* make(const std::string& names) {
        RefArray* result = refArrayNew(0);
        for (char name : names) {
            // The letter picks the object by offset from 'a': "c" gives index 2.
            refArrayAppendObjectWithResize(result, objects[static_cast<size_t>(name - 'a')]);
        }
        return result;
    }
    static std::string names(const RefArray* a) {
        std::string result;
        for (int32_t i = 0; i < a->count; ++i) {
            // Items are untyped pointers, cast back to TrackedRef to read each name.
            result += static_cast<TrackedRef*>(a->items[i])->name();
        }
        return result;
    }
    std::vector<int> counts() const {
        std::vector<int> result;
        for (TrackedRef* object : objects) {
            result.push_back(object->getReferenceCount());
        }
        return result;
    }
    std::vector<std::string> deleted;
    std::vector<TrackedRef*> objects;
    RefArray* array = nullptr;
};

}  // namespace

TEST_F(RefArrayTest, NewWithCapacityZeroGivesSevenThenDoubles) {
    array = refArrayNew(0);
    EXPECT_EQ(7, array->capacity);
    EXPECT_EQ(0, array->count);
    // Every slot of a new array starts null, not only the counted ones.
    for (int32_t i = 0; i < array->capacity; ++i) {
        EXPECT_EQ(nullptr, array->items[i]);
    }
    for (int i = 0; i < 7; ++i) {
        refArrayAppendObjectWithResize(array, objects[0]);
    }
    EXPECT_EQ(7, array->capacity);
    // The eighth append finds all seven slots used and doubles the capacity to 14.
    refArrayAppendObjectWithResize(array, objects[1]);
    EXPECT_EQ(14, array->capacity);
    EXPECT_EQ(8, array->count);
    // a went in seven times, so its count is 1 + 7 = 8; b is in one slot, so 2.
    EXPECT_EQ((std::vector<int>{8, 2, 1, 1, 1}), counts());

    RefArray* sized = refArrayNew(3);
    EXPECT_EQ(3, sized->capacity);
    refArrayFree(sized);
    // refArrayFree also sets the caller's pointer to null.
    EXPECT_EQ(nullptr, sized);
}

TEST_F(RefArrayTest, RemoveAndFastRemoveAtIndex) {
    struct Case {
        const char* start;
        int32_t index;
        bool fast;
        const char* expected;
    };
    const std::vector<Case> cases = {
        {"abcd", 2, false, "abd"},
        {"abcd", 2, true, "abd"},
        {"abcde", 1, false, "acde"},
        {"abcde", 1, true, "aecd"},
        {"abcde", 4, true, "abcd"},
        {"abcde", 0, false, "bcde"},
        {"a", 0, true, ""},
        {"abc", 3, false, "abc"},   // out of range: unchanged
        {"abc", -1, true, "abc"},
    };
    for (const auto& c : cases) {
        RefArray* a = make(c.start);
        const std::vector<int> before = counts();
        if (c.fast) {
            // Fast removal fills the hole with the last item instead of shifting the tail: "abcde"
            // without index 1 becomes "aecd".
            refArrayFastRemoveObjectAtIndex(a, c.index);
        } else {
            refArrayRemoveObjectAtIndex(a, c.index);
        }
        EXPECT_EQ(c.expected, names(a)) << c.start << " at " << c.index << (c.fast ? " fast" : "");
        // Out-of-range cases leave the letters unchanged and are skipped here, so c.start[c.index]
        // is never read at index 3 or -1.
        if (std::string(c.start) != c.expected) {
            // The removed object lost the array's reference.
            const size_t removed = static_cast<size_t>(c.start[c.index] - 'a');
            EXPECT_EQ(before[removed] - 1, objects[removed]->getReferenceCount());
        }
        refArrayFree(a);
    }
    // Freeing each array released every slot, so all counts are back to the fixture's one
    // reference.
    EXPECT_EQ((std::vector<int>{1, 1, 1, 1, 1}), counts());
}

TEST_F(RefArrayTest, RemoveWithoutReleaseKeepsTheReference) {
    array = make("abc");
    // false removes the slot without releasing, so b keeps the array's reference (count 2) until
    // the caller releases it.
    refArrayRemoveObjectAtIndex(array, 1, false);
    EXPECT_EQ("ac", names(array));
    EXPECT_EQ(2, objects[1]->getReferenceCount());
    objects[1]->release();  // the caller took the array's reference
    refArrayRemoveObject(array, objects[0], false);
    EXPECT_EQ(2, objects[0]->getReferenceCount());
    objects[0]->release();
    // Removing an object the array no longer holds changes nothing.
    refArrayRemoveObject(array, objects[0]);  // absent: nothing
    EXPECT_EQ("c", names(array));
}

TEST_F(RefArrayTest, IndexOfAndContains) {
    array = make("abca");
    // a is at slots 0 and 3; the lookup gives the first.
    EXPECT_EQ(0, refArrayGetIndexOfObject(array, objects[0]));
    EXPECT_EQ(2, refArrayGetIndexOfObject(array, objects[2]));
    EXPECT_EQ(-1, refArrayGetIndexOfObject(array, objects[4]));
    EXPECT_TRUE(refArrayContainsObject(array, objects[1]));
    EXPECT_FALSE(refArrayContainsObject(array, objects[3]));
}

TEST_F(RefArrayTest, InsertMovesTheTailUp) {
    array = refArrayNew(2);
    refArrayInsertObjectAtIndex(array, objects[2], 0);
    refArrayInsertObjectAtIndex(array, objects[0], 0);
    refArrayInsertObjectAtIndex(array, objects[1], 1);
    // Index 3 equals the count, so the object goes at the end.
    refArrayInsertObjectAtIndex(array, objects[3], 3);
    // 9 is past the count of 4, so e is not inserted and keeps only its one reference.
    refArrayInsertObjectAtIndex(array, objects[4], 9);  // out of range: ignored
    EXPECT_EQ("abcd", names(array));
    // Capacity grew from 2 to 4 as the third insert arrived.
    EXPECT_EQ(4, array->capacity);
    EXPECT_EQ((std::vector<int>{2, 2, 2, 2, 1}), counts());
}

TEST_F(RefArrayTest, AppendArrays) {
    array = make("ab");
    RefArray* plus = make("cde");
    refArrayAppendArrayWithResize(array, plus);
    EXPECT_EQ("abcde", names(array));
    // Appending the array to itself doubles its contents.
    refArrayAppendArray(array, array);  // itself
    EXPECT_EQ("abcdeabcde", names(array));
    // a and b are in two slots of array, and c, d and e also in one slot of plus, which is still
    // alive, hence 3 and 4.
    EXPECT_EQ((std::vector<int>{3, 3, 4, 4, 4}), counts());
    refArrayFree(plus);
}

TEST_F(RefArrayTest, RemoveArrayAgainstFullRemoveArray) {
    RefArray* minus = make("ac");
    array = make("abacd");
    // Only the first a and the first c of "abacd" go, leaving "bad".
    refArrayRemoveArray(array, minus);  // one slot per object of minus
    EXPECT_EQ("bad", names(array));
    refArrayFree(array);

    array = make("abacd");
    // Every slot holding a or c goes, leaving "bd"; a and c keep 2 because minus still holds them.
    refArrayFullRemoveArray(array, minus);  // every slot of them
    EXPECT_EQ("bd", names(array));
    EXPECT_EQ((std::vector<int>{2, 2, 2, 2, 1}), counts());
    // Removing the array from itself empties it.
    refArrayFullRemoveArray(array, array);
    EXPECT_EQ("", names(array));
    refArrayFree(minus);
    EXPECT_EQ((std::vector<int>{1, 1, 1, 1, 1}), counts());
}

TEST_F(RefArrayTest, RemoveAllReleasesFromTheLast) {
    std::vector<std::string> order;
    array = refArrayNew(0);
    for (const char* name : {"x", "y", "z"}) {
        auto* object = new TrackedRef(&order, name);
        // After release the array holds each object's only reference, so removing it destroys the
        // object.
        refArrayAppendObject(array, object);
        object->release();
    }
    refArrayRemoveAllObjects(array);
    // Objects are released from the last slot to the first.
    EXPECT_EQ((std::vector<std::string>{"z", "y", "x"}), order);
    EXPECT_EQ(0, array->count);
}

TEST_F(RefArrayTest, FreeReleasesAndForgets) {
    array = make("ab");
    objects[0]->retain();
    // A matching retain and release leave the count where it was.
    objects[0]->release();
    refArrayFree(array);
    EXPECT_EQ(nullptr, array);
    EXPECT_EQ((std::vector<int>{1, 1, 1, 1, 1}), counts());
    refArrayFree(array);  // null: nothing
}

TEST_F(RefArrayTest, ShrinkAndSwap) {
    array = make("abc");
    refArrayShrink(array);
    EXPECT_EQ(3, array->capacity);
    // After the shrink to 3 the array is full, so this append doubles the capacity to 6.
    refArrayAppendObject(array, objects[3]);  // full after the shrink: grows
    EXPECT_EQ("abcd", names(array));
    EXPECT_EQ(6, array->capacity);
    refArraySwapObjectsAtIndexes(array, 0, 3);
    EXPECT_EQ("dbca", names(array));
    // Index 4 is past the last item, so nothing is swapped.
    refArraySwapObjectsAtIndexes(array, 0, 4);  // out of range: unchanged
    EXPECT_EQ("dbca", names(array));

    refArrayRemoveAllObjects(array);
    refArrayShrink(array);
    // Shrinking an empty array leaves one slot, not zero, and shrinking again keeps that.
    EXPECT_EQ(1, array->capacity);
    refArrayShrink(array);
    EXPECT_EQ(1, array->capacity);
    refArrayEnsureExtraCapacity(array, 5);
    // From one slot, asking for five more ends at 8 rather than 5.
    EXPECT_EQ(8, array->capacity);
}

TEST_F(RefArrayTest, FastRemoveObjectByValue) {
    array = make("abcde");
    // Removal by value also moves the last item into the hole.
    refArrayFastRemoveObject(array, objects[1]);
    EXPECT_EQ("aecd", names(array));
    refArrayFastRemoveObject(array, objects[1]);  // absent
    EXPECT_EQ("aecd", names(array));
}

namespace {

// Stores a plain integer as a pointer so ValueArray contents can be compared as numbers.
void* value(intptr_t v) {
    return reinterpret_cast<void*>(v);
}

std::vector<intptr_t> values(const ValueArray* a) {
    std::vector<intptr_t> result;
    for (int32_t i = 0; i < a->count; ++i) {
        result.push_back(reinterpret_cast<intptr_t>(a->items[i]));
    }
    return result;
}

}  // namespace

TEST(ValueArray, AppendKeepsAFreeSlot) {
    ValueArray* a = valueArrayNew(0);
    EXPECT_EQ(7, a->capacity);
    for (intptr_t i = 1; i <= 6; ++i) {
        valueArrayAppendValue(a, value(i));
    }
    EXPECT_EQ(7, a->capacity);
    // Unlike RefArray, which used all seven slots before growing, ValueArray doubles as soon as
    // the count reaches the capacity, so one slot always stays free.
    valueArrayAppendValue(a, value(7));  // count reaches the capacity: doubles
    EXPECT_EQ(14, a->capacity);
    EXPECT_EQ(7, a->count);
    EXPECT_EQ((std::vector<intptr_t>{1, 2, 3, 4, 5, 6, 7}), values(a));
    valueArrayFree(a);
    EXPECT_EQ(nullptr, a);
}

TEST(ValueArray, InsertDoublesWhenTheNextSlotIsTheLast) {
    ValueArray* a = valueArrayNew(2);
    valueArrayInsertValueAtIndex(a, value(2), 0);
    EXPECT_EQ(2, a->capacity);
    // With two slots, the second insert makes count + 1 equal the capacity, which doubles it to 4.
    valueArrayInsertValueAtIndex(a, value(1), 0);  // count + 1 == capacity
    EXPECT_EQ(4, a->capacity);
    valueArrayInsertValueAtIndex(a, value(3), 2);
    EXPECT_EQ((std::vector<intptr_t>{1, 2, 3}), values(a));
    valueArrayFree(a);
}

TEST(ValueArray, ShrunkFullArrayStillTakesValues) {
    ValueArray* a = valueArrayNew(0);
    for (intptr_t i = 1; i <= 3; ++i) {
        valueArrayAppendValue(a, value(i));
    }
    valueArrayShrink(a);
    EXPECT_EQ(3, a->capacity);
    valueArrayAppendValue(a, value(4));
    valueArrayShrink(a);
    valueArrayInsertValueAtIndex(a, value(0), 0);
    EXPECT_EQ((std::vector<intptr_t>{0, 1, 2, 3, 4}), values(a));
    // Even after shrinking to exactly its count, the array grew when values were added, leaving a
    // free slot.
    EXPECT_GT(a->capacity, a->count);
    valueArrayFree(a);
}

TEST(ValueArray, RemovalsAndArrays) {
    ValueArray* a = valueArrayNew(0);
    for (intptr_t i : {1, 2, 3, 4, 5}) {
        valueArrayAppendValue(a, value(i));
    }
    valueArrayFastRemoveValueAtIndex(a, 1);
    // The last value, 5, moved into index 1.
    EXPECT_EQ((std::vector<intptr_t>{1, 5, 3, 4}), values(a));
    valueArrayRemoveValueAtIndex(a, 1);
    EXPECT_EQ((std::vector<intptr_t>{1, 3, 4}), values(a));
    valueArrayRemoveValue(a, value(9));
    valueArrayFastRemoveValue(a, value(1));
    // 1 was at index 0, so the last value, 4, took its place.
    EXPECT_EQ((std::vector<intptr_t>{4, 3}), values(a));
    EXPECT_EQ(1, valueArrayGetIndexOfValue(a, value(3)));
    EXPECT_FALSE(valueArrayContainsValue(a, value(1)));

    ValueArray* other = valueArrayNew(1);
    valueArrayAppendValue(other, value(3));
    valueArrayAppendArrayWithResize(a, other);
    valueArrayAppendArray(a, a);
    // 3 from other, then the whole array appended to itself.
    EXPECT_EQ((std::vector<intptr_t>{4, 3, 3, 4, 3, 3}), values(a));
    valueArrayRemoveArray(a, other);
    // Only the first 3 is removed; the full removal below takes every 3.
    EXPECT_EQ((std::vector<intptr_t>{4, 3, 4, 3, 3}), values(a));
    valueArrayFullRemoveArray(a, other);
    EXPECT_EQ((std::vector<intptr_t>{4, 4}), values(a));
    valueArraySwapValuesAtIndexes(a, 0, 1);
    valueArrayRemoveAllValues(a);
    EXPECT_EQ(0, a->count);
    valueArrayFree(other);
    valueArrayFree(a);
}
