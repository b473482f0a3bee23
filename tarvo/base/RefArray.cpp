/*
 * Implements both pointer arrays with one set of templates over a malloc-ed record of count,
 * capacity and items. A policy chosen per array either retains and releases each stored object or
 * does nothing. Room grows only by doubling. Every allocation failure, and any capacity that would
 * pass INT32_MAX, prints a message and aborts, so no operation returns with a null items buffer.
 * Slots from count up to capacity are kept null: new room is zero-filled and every removal clears
 * the slot it frees. Removals release an object only after the array is consistent again, so code
 * run by a destructor sees a valid array.
 */
#include "base/RefArray.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace tarvo2d {

namespace {

// Capacity used by arrayNew when asked for zero or a negative one.
constexpr int32_t kDefaultCapacity = 7;

// Both arrays share one implementation; the policy says whether stored
// items are retained and released.
struct RetainPolicy {
    static void retain(Ref* object) { object->retain(); }
    static void release(Ref* object) { object->release(); }
};

// Used by ValueArray: the stored values are not objects, so nothing is counted.
struct PlainPolicy {
    static void retain(void*) {}
    static void release(void*) {}
};

// Never returns; every growth path calls it instead of reporting failure, so callers can index
// items right after growing.
[[noreturn]] void outOfMemory() {
    fputs("RefArray: out of memory\n", stderr);
    abort();
}

template <class Array, class Item>
void setCapacity(Array* array, int32_t capacity) {
    // realloc keeps the first min(old, new) items; a smaller capacity drops the tail, which shrink
    // only asks for beyond count.
    auto* items = static_cast<Item*>(realloc(array->items, static_cast<size_t>(capacity) * sizeof(Item)));
    if (items == nullptr) {
        outOfMemory();
    }
    // Zero-filling the new slots keeps every slot at or past count null; e.g. growing 7 to 14
    // clears slots 7 to 13.
    if (capacity > array->capacity) {
        memset(items + array->capacity, 0, static_cast<size_t>(capacity - array->capacity) * sizeof(Item));
    }
    array->items = items;
    array->capacity = capacity;
}

template <class Array, class Item>
Array* arrayNew(int32_t capacity) {
    if (capacity <= 0) {
        capacity = kDefaultCapacity;
    }
    auto* array = static_cast<Array*>(malloc(sizeof(Array)));
    // calloc gives the zero-filled items; either allocation failing aborts, so the record never
    // exists without its buffer.
    auto* items = static_cast<Item*>(calloc(static_cast<size_t>(capacity), sizeof(Item)));
    if (array == nullptr || items == nullptr) {
        outOfMemory();
    }
    array->count = 0;
    array->capacity = capacity;
    array->items = items;
    return array;
}

template <class Array, class Item>
void doubleCapacity(Array* array) {
    // Doubling a capacity above INT32_MAX / 2 would overflow int32_t, so it aborts instead; e.g. 7
    // grows to 14, 28, 56.
    if (array->capacity > INT32_MAX / 2) {
        outOfMemory();
    }
    setCapacity<Array, Item>(array, array->capacity * 2);
}

template <class Array, class Item>
void ensureExtraCapacity(Array* array, int32_t extra) {
    // A negative extra asks for nothing and is ignored.
    if (extra < 0) {
        return;
    }
    // Summed in 64 bits so count + extra cannot overflow; e.g. count 7, capacity 7 and extra 10
    // need 17, and the loop doubles 7 to 14 to 28.
    const int64_t needed = static_cast<int64_t>(array->count) + extra;
    if (needed > INT32_MAX) {
        outOfMemory();
    }
    while (needed > array->capacity) {
        doubleCapacity<Array, Item>(array);
    }
}

template <class Array, class Item>
void shrink(Array* array) {
    // Skips a full array and an empty one already at capacity 1; otherwise the capacity becomes
    // the count, or 1 for an empty array, so realloc is never asked for zero bytes.
    if (array->count < array->capacity && (array->count != 0 || array->capacity != 1)) {
        setCapacity<Array, Item>(array, array->count > 0 ? array->count : 1);
    }
}

template <class Array>
int32_t indexOf(const Array* array, const void* item) {
    // Compares pointers only, in a linear scan from the front, so a duplicate is found at its
    // first slot.
    for (int32_t i = 0; i < array->count; ++i) {
        if (array->items[i] == item) {
            return i;
        }
    }
    return -1;
}

// Rejects negatives and count itself; insert uses its own 0..count check because count is a valid
// insert position.
bool validIndex(int32_t count, int32_t index) {
    return index >= 0 && index < count;
}

template <class Array, class Item, class Policy>
void removeAll(Array* array) {
    // From the last to the first; the count follows each release so a
    // destructor that looks at the array sees only live objects.
    while (array->count > 0) {
        Item item = array->items[--array->count];
        // Keeps the freed slot null, as every slot past count must be.
        array->items[array->count] = nullptr;
        Policy::release(item);
    }
}

template <class Array, class Item, class Policy>
void arrayFree(Array*& array) {
    // A null array is a no-op; on return the caller's pointer is null, so a second free does
    // nothing.
    if (array == nullptr) {
        return;
    }
    removeAll<Array, Item, Policy>(array);
    free(array->items);
    free(array);
    array = nullptr;
}

template <class Array, class Item, class Policy>
void insertAt(Array* array, Item item, int32_t index) {
    // Callers check 0 <= index <= count and make room first; the items from index on move up one,
    // e.g. count 3 and index 1 move items 1 and 2 to slots 2 and 3.
    const int32_t tail = array->count - index;
    memmove(array->items + index + 1, array->items + index, static_cast<size_t>(tail) * sizeof(Item));
    Policy::retain(item);
    array->items[index] = item;
    array->count++;
}

template <class Array, class Item, class Policy>
void removeAt(Array* array, int32_t index, bool release) {
    // An index outside 0..count-1 leaves the array unchanged and releases nothing.
    if (!validIndex(array->count, index)) {
        return;
    }
    Item item = array->items[index];
    // Example: [a, b, c] at index 0 moves b and c down to [b, c], clears slot 2, then releases a;
    // with release false the caller keeps the array's reference.
    array->count--;
    const int32_t tail = array->count - index;
    memmove(array->items + index, array->items + index + 1, static_cast<size_t>(tail) * sizeof(Item));
    array->items[array->count] = nullptr;
    if (release) {
        Policy::release(item);
    }
}

template <class Array, class Item, class Policy>
void fastRemoveAt(Array* array, int32_t index) {
    if (!validIndex(array->count, index)) {
        return;
    }
    Item item = array->items[index];
    // The last item fills the hole, so order is lost but nothing else moves: [a, b, c] at index 0
    // gives [c, b]. At the last index it copies onto itself and is then cleared.
    const int32_t last = --array->count;
    array->items[index] = array->items[last];
    array->items[last] = nullptr;
    Policy::release(item);
}

template <class Array, class Item, class Policy>
void fullRemoveArray(Array* array, const Array* minusArray) {
    // Collect the dropped objects first and release them after the array is
    // consistent again.
    int32_t kept = 0;
    int32_t dropped = 0;
    Item* droppedItems = nullptr;
    // No buffer is needed for an empty array, since nothing can be dropped.
    if (array->count > 0) {
        droppedItems = static_cast<Item*>(malloc(static_cast<size_t>(array->count) * sizeof(Item)));
        if (droppedItems == nullptr) {
            outOfMemory();
        }
    }
    // Every occurrence found in minusArray is dropped, not one per entry: [a, b, a, c] minus [a]
    // keeps [b, c] and releases a twice. Each item scans minusArray, so the cost is the product of
    // both counts.
    for (int32_t i = 0; i < array->count; ++i) {
        Item item = array->items[i];
        if (indexOf(minusArray, item) != -1) {
            droppedItems[dropped++] = item;
        } else {
            array->items[kept++] = item;
        }
    }
    for (int32_t i = kept; i < array->count; ++i) {
        array->items[i] = nullptr;
    }
    array->count = kept;
    for (int32_t i = 0; i < dropped; ++i) {
        Policy::release(droppedItems[i]);
    }
    free(droppedItems);
}

template <class Array>
void swapAt(Array* array, int32_t index1, int32_t index2) {
    // Either index out of range does nothing; equal indexes leave the array as it was.
    if (!validIndex(array->count, index1) || !validIndex(array->count, index2)) {
        return;
    }
    auto item = array->items[index1];
    array->items[index1] = array->items[index2];
    array->items[index2] = item;
}

// A snapshot of another array's items, so appending or removing an array
// from itself works.
template <class Item, class Array>
Item* snapshot(const Array* other, int32_t& count) {
    // A null array counts as empty; with no items it returns null, which the callers then pass to
    // free, where null does nothing.
    count = other != nullptr ? other->count : 0;
    if (count == 0) {
        return nullptr;
    }
    auto* items = static_cast<Item*>(malloc(static_cast<size_t>(count) * sizeof(Item)));
    if (items == nullptr) {
        outOfMemory();
    }
    memcpy(items, other->items, static_cast<size_t>(count) * sizeof(Item));
    return items;
}

}  // namespace

// ---- RefArray ----

RefArray* refArrayNew(int32_t capacity) {
    return arrayNew<RefArray, Ref*>(capacity);
}

void refArrayFree(RefArray*& array) {
    // RetainPolicy releases every stored object before the buffers are freed.
    arrayFree<RefArray, Ref*, RetainPolicy>(array);
}

void refArrayDoubleCapacity(RefArray* array) {
    doubleCapacity<RefArray, Ref*>(array);
}

void refArrayEnsureExtraCapacity(RefArray* array, int32_t extra) {
    ensureExtraCapacity<RefArray, Ref*>(array, extra);
}

void refArrayShrink(RefArray* array) {
    shrink<RefArray, Ref*>(array);
}

int32_t refArrayGetIndexOfObject(const RefArray* array, const Ref* object) {
    return indexOf(array, object);
}

bool refArrayContainsObject(const RefArray* array, const Ref* object) {
    return indexOf(array, object) != -1;
}

void refArrayAppendObject(RefArray* array, Ref* object) {
    // Grows when full, so this append never writes past the capacity.
    ensureExtraCapacity<RefArray, Ref*>(array, 1);
    // Retained before storing; the array owns this new reference until removal.
    object->retain();
    array->items[array->count++] = object;
}

void refArrayAppendObjectWithResize(RefArray* array, Ref* object) {
    ensureExtraCapacity<RefArray, Ref*>(array, 1);
    refArrayAppendObject(array, object);
}

void refArrayAppendArray(RefArray* array, const RefArray* plusArray) {
    int32_t count = 0;
    Ref** items = snapshot<Ref*>(plusArray, count);
    // Reads the copy, so growth cannot move the items being read, and appending an array to itself
    // doubles it once: [a, b] becomes [a, b, a, b].
    for (int32_t i = 0; i < count; ++i) {
        refArrayAppendObject(array, items[i]);
    }
    free(items);
}

void refArrayAppendArrayWithResize(RefArray* array, const RefArray* plusArray) {
    // Pre-sizing for all of plusArray lets the appends that follow skip doubling one by one.
    ensureExtraCapacity<RefArray, Ref*>(array, plusArray->count);
    refArrayAppendArray(array, plusArray);
}

void refArrayInsertObjectAtIndex(RefArray* array, Ref* object, int32_t index) {
    // index may equal count, which appends; anything outside 0..count does nothing and retains
    // nothing.
    if (index < 0 || index > array->count) {
        return;
    }
    ensureExtraCapacity<RefArray, Ref*>(array, 1);
    insertAt<RefArray, Ref*, RetainPolicy>(array, object, index);
}

void refArrayRemoveAllObjects(RefArray* array) {
    removeAll<RefArray, Ref*, RetainPolicy>(array);
}

void refArrayRemoveObjectAtIndex(RefArray* array, int32_t index, bool releaseObject) {
    removeAt<RefArray, Ref*, RetainPolicy>(array, index, releaseObject);
}

void refArrayFastRemoveObjectAtIndex(RefArray* array, int32_t index) {
    fastRemoveAt<RefArray, Ref*, RetainPolicy>(array, index);
}

void refArrayFastRemoveObject(RefArray* array, Ref* object) {
    const int32_t index = indexOf(array, object);
    if (index != -1) {
        refArrayFastRemoveObjectAtIndex(array, index);
    }
}

void refArrayRemoveObject(RefArray* array, Ref* object, bool releaseObject) {
    const int32_t index = indexOf(array, object);
    if (index != -1) {
        // With releaseObject false, the removed slot's reference passes to the caller.
        refArrayRemoveObjectAtIndex(array, index, releaseObject);
    }
}

void refArrayRemoveArray(RefArray* array, const RefArray* minusArray) {
    int32_t count = 0;
    Ref** items = snapshot<Ref*>(minusArray, count);
    // Each entry removes only the first slot holding it: [a, b, a] minus [a] gives [b, a]. The
    // snapshot stays readable when both arguments are the same array.
    for (int32_t i = 0; i < count; ++i) {
        refArrayRemoveObject(array, items[i], true);
    }
    free(items);
}

void refArrayFullRemoveArray(RefArray* array, const RefArray* minusArray) {
    // An array minus itself drops every item; this path releases them from the last to the first.
    if (array == minusArray) {
        refArrayRemoveAllObjects(array);
        return;
    }
    fullRemoveArray<RefArray, Ref*, RetainPolicy>(array, minusArray);
}

void refArraySwapObjectsAtIndexes(RefArray* array, int32_t index1, int32_t index2) {
    swapAt(array, index1, index2);
}

// ---- ValueArray ----

ValueArray* valueArrayNew(int32_t capacity) {
    return arrayNew<ValueArray, void*>(capacity);
}

void valueArrayFree(ValueArray*& array) {
    // PlainPolicy turns the removals into plain clears; the values themselves are never freed.
    arrayFree<ValueArray, void*, PlainPolicy>(array);
}

void valueArrayDoubleCapacity(ValueArray* array) {
    doubleCapacity<ValueArray, void*>(array);
}

void valueArrayEnsureExtraCapacity(ValueArray* array, int32_t extra) {
    ensureExtraCapacity<ValueArray, void*>(array, extra);
}

void valueArrayShrink(ValueArray* array) {
    shrink<ValueArray, void*>(array);
}

int32_t valueArrayGetIndexOfValue(const ValueArray* array, const void* value) {
    return indexOf(array, value);
}

bool valueArrayContainsValue(const ValueArray* array, const void* value) {
    return indexOf(array, value) != -1;
}

void valueArrayAppendValue(ValueArray* array, void* value) {
    // After a shrink the array may be full; make the slot first.
    if (array->count >= array->capacity) {
        doubleCapacity<ValueArray, void*>(array);
    }
    array->items[array->count++] = value;
    // Doubles as soon as the array fills, keeping one free slot: with capacity 7 and count 6, the
    // seventh value is stored and the capacity grows to 14.
    if (array->count == array->capacity) {
        doubleCapacity<ValueArray, void*>(array);
    }
}

void valueArrayAppendValueWithResize(ValueArray* array, void* value) {
    ensureExtraCapacity<ValueArray, void*>(array, 1);
    valueArrayAppendValue(array, value);
}

void valueArrayAppendArray(ValueArray* array, const ValueArray* plusArray) {
    int32_t count = 0;
    void** items = snapshot<void*>(plusArray, count);
    for (int32_t i = 0; i < count; ++i) {
        // Each append keeps its own free slot, so no pre-sizing is needed here.
        valueArrayAppendValue(array, items[i]);
    }
    free(items);
}

void valueArrayAppendArrayWithResize(ValueArray* array, const ValueArray* plusArray) {
    ensureExtraCapacity<ValueArray, void*>(array, plusArray->count);
    valueArrayAppendArray(array, plusArray);
}

void valueArrayInsertValueAtIndex(ValueArray* array, void* value, int32_t index) {
    if (index < 0 || index > array->count) {
        return;
    }
    // The usual rule doubles when count + 1 reaches the capacity; a shrunk,
    // full array needs the room as well.
    if (array->count + 1 >= array->capacity) {
        // e.g. count 6 and capacity 7 double to 14 before the insert; count 5 inserts without
        // growing and still leaves a free slot.
        doubleCapacity<ValueArray, void*>(array);
    }
    insertAt<ValueArray, void*, PlainPolicy>(array, value, index);
}

void valueArrayRemoveAllValues(ValueArray* array) {
    removeAll<ValueArray, void*, PlainPolicy>(array);
}

void valueArrayRemoveValueAtIndex(ValueArray* array, int32_t index) {
    // The release flag has no effect under PlainPolicy, so it is passed as false.
    removeAt<ValueArray, void*, PlainPolicy>(array, index, false);
}

void valueArrayFastRemoveValueAtIndex(ValueArray* array, int32_t index) {
    fastRemoveAt<ValueArray, void*, PlainPolicy>(array, index);
}

void valueArrayFastRemoveValue(ValueArray* array, void* value) {
    const int32_t index = indexOf(array, value);
    if (index != -1) {
        valueArrayFastRemoveValueAtIndex(array, index);
    }
}

void valueArrayRemoveValue(ValueArray* array, void* value) {
    const int32_t index = indexOf(array, value);
    if (index != -1) {
        valueArrayRemoveValueAtIndex(array, index);
    }
}

void valueArrayRemoveArray(ValueArray* array, const ValueArray* minusArray) {
    int32_t count = 0;
    void** items = snapshot<void*>(minusArray, count);
    for (int32_t i = 0; i < count; ++i) {
        valueArrayRemoveValue(array, items[i]);
    }
    free(items);
}

void valueArrayFullRemoveArray(ValueArray* array, const ValueArray* minusArray) {
    // As in refArrayFullRemoveArray, an array minus itself is simply emptied.
    if (array == minusArray) {
        valueArrayRemoveAllValues(array);
        return;
    }
    fullRemoveArray<ValueArray, void*, PlainPolicy>(array, minusArray);
}

void valueArraySwapValuesAtIndexes(ValueArray* array, int32_t index1, int32_t index2) {
    swapAt(array, index1, index2);
}

}  // namespace tarvo2d
