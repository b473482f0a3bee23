// The high-resolution monotonic counter.
//
// A tick counter that only moves forward and its tick rate, the pair that the
// frame loop paces frames with and that `getTimeOfDay` turns into seconds. The
// origin is arbitrary (on Linux the monotonic clock's, usually boot time).
//
// Declared here so every layer may read the clock; the operating system's
// form is implemented behind platform (platform/linux/Clock-linux.cpp).
//
// Threads: any.
#pragma once

#include <cstdint>

namespace tarvo2d {
namespace platform {

// Current value of the counter, in ticks since its origin. Never decreases.
int64_t performanceCounter();

// Ticks per second of `performanceCounter`; constant for the process, > 0.
int64_t performanceFrequency();

// Whole nanoseconds of `ticks` counter ticks (rounded down; exact when the
// counter counts nanoseconds, as on Linux). Everything that measures time
// since an earlier counter reading in nanoseconds goes through it.
inline int64_t counterNanoseconds(int64_t ticks) {
    const int64_t frequency = performanceFrequency();
    return ticks / frequency * 1000000000 + ticks % frequency * 1000000000 / frequency;
}

}  // namespace platform
}  // namespace tarvo2d
