// The version of what the render traversal keeps copied between frames: a
// parent with many children keeps, in child order, the fields each child's
// commit reads (node flags, assembler and its resolved arrays, effect,
// vertex layout), so a frame streams through one array instead of following
// each child's proxy, assembler and range record. Every setter that can
// alter one of those fields or the tree's order calls `changed()`; a kept
// copy made at another version is made again before it is read.
//
// Needs: nothing. Threads: main thread only.
#pragma once

#include <cstdint>

namespace tarvo2d {
namespace renderer {

class WalkCopy {
public:
    static void changed() { ++s_version; }
    static uint64_t version() { return s_version; }

private:
    static inline uint64_t s_version = 1;
};

}  // namespace renderer
}  // namespace tarvo2d
