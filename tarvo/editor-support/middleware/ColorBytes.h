// Colour channels (0..255 as float) to the bytes the skeletal renderers and
// their caches write into vertices. The two runtimes keep their own rules:
// Spine saturates, DragonBones truncates toward zero and keeps the low 8 bits.
//
// Needs: nothing. Threads: any.
#pragma once

#include <cmath>
#include <cstdint>

namespace tarvo2d {
namespace middleware {

// 0 for anything not above 0 (NaN included), 255 from 255 up, else truncated.
inline uint8_t saturatedColorByte(float value) {
    if (!(value > 0)) {
        return 0;
    }
    if (value >= 255) {
        return 255;
    }
    return static_cast<uint8_t>(static_cast<int>(value));
}

// Truncated toward zero to an integer, low 8 bits kept; 0 outside int32
// range (NaN included).
inline uint8_t wrappedColorByte(float value) {
    if (!(std::fabs(value) < 2147483648.0f)) {
        return 0;
    }
    return static_cast<uint8_t>(static_cast<int32_t>(value) & 0xFF);
}

}  // namespace middleware
}  // namespace tarvo2d
