// Small shared pieces of the renderer core: the hash combiner, the
// renderer's log line and the recycle pool of per-frame objects.
//
// Needs: renderer/gfx/GFXLog.h. Threads: main (GL context) thread only.
#pragma once

#include "renderer/gfx/GFXLog.h"
#include "renderer/gfx/NameHash.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace tarvo2d {
namespace renderer {

// seed ^= value + 0x9e3779b9 + (seed << 6) + (seed >> 2), on 32 bits.
inline void hashCombine(uint32_t& seed, uint32_t value) {
    seed ^= value + 0x9e3779b9u + (seed << 6) + (seed >> 2);
}

// 32-bit FNV-1a of a string.
inline uint32_t hashString(const std::string& text) {
    return static_cast<uint32_t>(hashName(text.data(), text.size()));
}

// A pool of reusable items: `add` hands out the item at the current count
// (growing by doubling with new items from the factory), `reset` makes every
// item available again. The pool owns and deletes its items.
template <typename T>
class RecyclePool {
public:
    using Factory = std::function<T*()>;

    RecyclePool(Factory factory, size_t size) : _factory(std::move(factory)) {
        _data.reserve(size);
        for (size_t i = 0; i < size; ++i) {
            _data.push_back(_factory());
        }
    }
    ~RecyclePool() {
        for (T* item : _data) {
            delete item;
        }
    }
    RecyclePool(const RecyclePool&) = delete;
    RecyclePool& operator=(const RecyclePool&) = delete;

    T* add() {
        if (_count >= _data.size()) {
            const size_t grown = _data.empty() ? 1 : _data.size() * 2;
            while (_data.size() < grown) {
                _data.push_back(_factory());
            }
        }
        return _data[_count++];
    }
    // The item at `index` while in use, else a log line and null.
    T* get(size_t index) const {
        if (index >= _count) {
            gfxLog("W/renderer (66): Failed to get data %zu, index not found.\n", index);
            return nullptr;
        }
        return _data[index];
    }
    void reset() { _count = 0; }
    size_t getLength() const { return _count; }
    size_t getCapacity() const { return _data.size(); }

private:
    Factory _factory;
    std::vector<T*> _data;
    size_t _count = 0;
};

}  // namespace renderer
}  // namespace tarvo2d
