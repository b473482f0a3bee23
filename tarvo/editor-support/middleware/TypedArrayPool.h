// Script typed arrays that middleware producers write into, so scripts read
// the output without a copy: `IOTypedArray` is an IOBuffer whose storage is a
// rooted script typed array, and `TypedArrayPool` keeps given-back arrays
// (up to 50 per type and size, sizes rounded up to whole kilobytes) for the
// next producer. Pooled arrays are dropped when the script engine cleans up,
// so none outlives an engine restart.
//
// Needs: a started se::ScriptEngine for creating arrays. Threads: the script
// engine's thread only.
#pragma once

#include "editor-support/middleware/IOBuffer.h"
#include "renderer/scene/TypedArraySlot.h"

#include <map>
#include <vector>

namespace tarvo2d {
namespace middleware {

class TypedArrayPool {
public:
    using ArrayType = se::Object::TypedArrayType;

    // Created on first use; lives for the process (its engine hooks point at it).
    static TypedArrayPool* getInstance();

    // A rooted typed array of `size` rounded up to a multiple of 1024 bytes,
    // from the pool when one is kept, else new. The caller owns one reference
    // and the root; null when the engine cannot make one.
    se::Object* pop(ArrayType type, uint32_t size);
    // Gives `array` back (the caller's reference and root move to the pool).
    // Kept when pushes are allowed, the list has fewer than 50 and the array
    // is not already in it; otherwise unrooted and dropped.
    void push(ArrayType type, uint32_t size, se::Object* array);

    // Arrays kept for (type, size); for tests and tools.
    size_t countOf(ArrayType type, uint32_t size) const;

    static constexpr size_t kMaxPerList = 50;

private:
    TypedArrayPool();
    void onCleanup();
    void onInit();
    void clearPool();

    std::map<ArrayType, std::map<uint32_t, std::vector<se::Object*>>> _pool;
    bool _allowPush = true;
};

class IOTypedArray : public IOBuffer {
public:
    using ArrayType = se::Object::TypedArrayType;

    // A typed array of `size` bytes, from the pool (rounded size) or new.
    IOTypedArray(ArrayType arrayType, uint32_t size, bool usePool = false);
    ~IOTypedArray() override;

    // Grows by replacing the array with a larger one (the old bytes copied
    // when asked); the old array is given back.
    void resize(uint32_t newSize, bool copyOld) override;

    // The script array, borrowed: hand it to script, retain it to keep it.
    se::Object* getTypeArray() const { return _typeArray; }

private:
    se::Object* makeArray(uint32_t size);
    void giveBack(se::Object* array);

    ArrayType _arrayType;
    se::Object* _typeArray = nullptr;
    bool _usePool = false;
};

}  // namespace middleware
}  // namespace tarvo2d
