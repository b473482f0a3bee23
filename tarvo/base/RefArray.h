// RefArray and ValueArray: small growable C arrays.
//
// `RefArray` retains every object it stores and releases it on removal
// (unless a call says otherwise). No engine code uses either array today
// (the scheduler keeps its timers in standard containers); only their own
// tests do.
// `ValueArray` is the same array of plain pointer-sized values without
// reference counting, used as a free list. Both are a malloc-ed record of
// count, capacity and items, handled through free functions.
//
// Every index argument is checked: an index outside the array leaves it
// unchanged. Appends always make room, so nothing is written past the end.
//
// Threads: main thread only (RefArray touches reference counts); a ValueArray
// belongs to one thread at a time.
#pragma once

#include "base/Ref.h"

#include <cstdint>

namespace tarvo2d {

struct RefArray {
    int32_t count;
    int32_t capacity;
    Ref** items;
};

// A new array owned by the caller (free it with refArrayFree). A capacity of
// 0 (or less) becomes 7; the items are zero-filled.
RefArray* refArrayNew(int32_t capacity);
// Removes (releases) every object, frees the array and sets `array` to null.
// Nothing happens for a null array.
void refArrayFree(RefArray*& array);
// Doubles the capacity.
void refArrayDoubleCapacity(RefArray* array);
// Doubles the capacity until count + extra fits.
void refArrayEnsureExtraCapacity(RefArray* array, int32_t extra);
// Shrinks the capacity to the count (at least 1).
void refArrayShrink(RefArray* array);
// First index holding `object`, else -1.
int32_t refArrayGetIndexOfObject(const RefArray* array, const Ref* object);
bool refArrayContainsObject(const RefArray* array, const Ref* object);
// Retains `object` and stores it at the end. The caller is expected to have
// made room; when it has not, the array grows anyway.
void refArrayAppendObject(RefArray* array, Ref* object);
// Makes room for one more, then appends.
void refArrayAppendObjectWithResize(RefArray* array, Ref* object);
// Appends (and retains) each object of `plusArray`.
void refArrayAppendArray(RefArray* array, const RefArray* plusArray);
// Makes room for all of `plusArray`, then appends it.
void refArrayAppendArrayWithResize(RefArray* array, const RefArray* plusArray);
// Inserts `object` at `index` (0..count), moving the tail up; retains it.
void refArrayInsertObjectAtIndex(RefArray* array, Ref* object, int32_t index);
// Releases every object, from the last to the first; count becomes 0.
void refArrayRemoveAllObjects(RefArray* array);
// Removes the object at `index`, keeping the order of the rest; releases it
// when `releaseObject` is set.
void refArrayRemoveObjectAtIndex(RefArray* array, int32_t index, bool releaseObject = true);
// Removes and releases the object at `index`; the last object takes its slot.
void refArrayFastRemoveObjectAtIndex(RefArray* array, int32_t index);
// Fast removal of the first slot holding `object`, when present.
void refArrayFastRemoveObject(RefArray* array, Ref* object);
// Removal of the first slot holding `object`, when present.
void refArrayRemoveObject(RefArray* array, Ref* object, bool releaseObject = true);
// Removes (and releases) one slot for each object of `minusArray`.
void refArrayRemoveArray(RefArray* array, const RefArray* minusArray);
// Keeps, in order, only the objects not present in `minusArray`; releases
// the dropped ones.
void refArrayFullRemoveArray(RefArray* array, const RefArray* minusArray);
// Exchanges two slots.
void refArraySwapObjectsAtIndexes(RefArray* array, int32_t index1, int32_t index2);

struct ValueArray {
    int32_t count;
    int32_t capacity;
    void** items;
};

// The same operations on plain values, without retain or release. Append
// keeps a free slot after every call (it doubles once count reaches the
// capacity); insert doubles first when count + 1 reaches the capacity.
ValueArray* valueArrayNew(int32_t capacity);
void valueArrayFree(ValueArray*& array);
void valueArrayDoubleCapacity(ValueArray* array);
void valueArrayEnsureExtraCapacity(ValueArray* array, int32_t extra);
void valueArrayShrink(ValueArray* array);
int32_t valueArrayGetIndexOfValue(const ValueArray* array, const void* value);
bool valueArrayContainsValue(const ValueArray* array, const void* value);
void valueArrayAppendValue(ValueArray* array, void* value);
void valueArrayAppendValueWithResize(ValueArray* array, void* value);
void valueArrayAppendArray(ValueArray* array, const ValueArray* plusArray);
void valueArrayAppendArrayWithResize(ValueArray* array, const ValueArray* plusArray);
void valueArrayInsertValueAtIndex(ValueArray* array, void* value, int32_t index);
void valueArrayRemoveAllValues(ValueArray* array);
void valueArrayRemoveValueAtIndex(ValueArray* array, int32_t index);
void valueArrayFastRemoveValueAtIndex(ValueArray* array, int32_t index);
void valueArrayFastRemoveValue(ValueArray* array, void* value);
void valueArrayRemoveValue(ValueArray* array, void* value);
void valueArrayRemoveArray(ValueArray* array, const ValueArray* minusArray);
void valueArrayFullRemoveArray(ValueArray* array, const ValueArray* minusArray);
void valueArraySwapValuesAtIndexes(ValueArray* array, int32_t index1, int32_t index2);

}  // namespace tarvo2d
