// The one name hash of the renderer: 32-bit FNV-1a (offset basis 2166136261,
// prime 16777619) over the bytes of a name. Vertex-format elements, program
// attributes and uniforms and the device's stored uniform values all meet by
// this value. Threads: any.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace tarvo2d {
namespace renderer {

constexpr uint32_t kNameHashOffset = 2166136261u;
constexpr uint32_t kNameHashPrime = 16777619u;

constexpr size_t hashName(const char* bytes, size_t length) {
    uint32_t hash = kNameHashOffset;
    for (size_t i = 0; i < length; ++i) {
        hash ^= static_cast<uint8_t>(bytes[i]);
        hash *= kNameHashPrime;
    }
    return hash;
}

inline size_t hashName(const std::string& name) { return hashName(name.data(), name.size()); }

}  // namespace renderer
}  // namespace tarvo2d
