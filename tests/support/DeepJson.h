// Hostile JSON for the readers of outside text: `depth` arrays, one inside
// the other, around `inner` ("[[[inner]]]").
#pragma once

#include <cstddef>
#include <string>

namespace tarvo_test {

// Deeper than any stack: 100,000 levels overflowed every recursive reader.
constexpr std::size_t kDeepJson = 100000;

inline std::string nestedArrays(std::size_t depth, const std::string& inner = "") {
    return std::string(depth, '[') + inner + std::string(depth, ']');
}

}  // namespace tarvo_test
