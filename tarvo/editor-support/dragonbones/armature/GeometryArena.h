// Storage for the geometry of one armature's slots (vertex and index
// arrays), so that what a frame writes from lies together in memory rather
// than in many small allocations. Blocks are handed out in sequence from a
// few large chunks and are never given back one by one: a block that is
// outgrown stays unused until the whole arena is released, or until its
// holder moves the live blocks into a fresh arena and swaps it in.
//
// Ownership: the arena owns its chunks; a block stays valid until
// `release()`, a `swap` that hands its chunk away (the chunk dies with the
// other arena), or the arena's destruction. Threads: main thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace dragonBones {

class GeometryArena {
public:
    // Every block starts on this boundary.
    static constexpr std::size_t kAlignment = 16;

    GeometryArena() = default;
    GeometryArena(const GeometryArena&) = delete;
    GeometryArena& operator=(const GeometryArena&) = delete;

    static std::size_t rounded(std::size_t bytes) { return (bytes + kAlignment - 1) & ~(kAlignment - 1); }

    // A block of `bytes` (at least one), aligned to kAlignment, contents
    // unspecified.
    void* allocate(std::size_t bytes) {
        bytes = rounded(bytes == 0 ? 1 : bytes);
        if (_chunks.empty() || _chunks.back().size - _chunks.back().used < bytes) {
            reserve(bytes);
        }
        Chunk& chunk = _chunks.back();
        void* block = chunk.data + chunk.used;
        chunk.used += bytes;
        return block;
    }
    // Starts a chunk with room for at least `bytes`; later blocks come from
    // it in sequence while they fit.
    void reserve(std::size_t bytes) {
        const std::size_t last = _chunks.empty() ? 0 : _chunks.back().size;
        std::size_t size = last * 2 > kMinChunk ? last * 2 : kMinChunk;
        if (size < bytes) {
            size = rounded(bytes);
        }
        Chunk chunk;
        // The chunk's own start is aligned by hand: new[] of bytes promises less.
        chunk.storage.reset(new uint8_t[size + kAlignment - 1]);
        const auto address = reinterpret_cast<std::uintptr_t>(chunk.storage.get());
        chunk.data = chunk.storage.get() + (rounded(address) - address);
        chunk.size = size;
        _chunks.push_back(std::move(chunk));
    }
    // Frees every block.
    void release() { _chunks.clear(); }
    void swap(GeometryArena& other) noexcept { _chunks.swap(other._chunks); }
    // True when `block` lies in one of the arena's chunks.
    bool owns(const void* block) const {
        const auto* p = static_cast<const uint8_t*>(block);
        for (const Chunk& chunk : _chunks) {
            if (p >= chunk.data && p < chunk.data + chunk.size) {
                return true;
            }
        }
        return false;
    }
    std::size_t chunkCount() const { return _chunks.size(); }

private:
    static constexpr std::size_t kMinChunk = 512;
    struct Chunk {
        std::unique_ptr<uint8_t[]> storage;
        uint8_t* data = nullptr;
        std::size_t size = 0;
        std::size_t used = 0;
    };
    std::vector<Chunk> _chunks;
};

}  // namespace dragonBones
