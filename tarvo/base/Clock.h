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

}  // namespace platform
}  // namespace tarvo2d
