/*
 * Gives the performance counter from std::chrono::steady_clock. The counter is the tick count
 * since the clock's epoch, and the frequency is ticks per second (den / num of the period), so
 * nanosecond ticks give 1000000000.
 */
#include "base/Clock.h"

#include <chrono>
#include <ratio>

namespace tarvo2d {
namespace platform {

namespace {
using Clock = std::chrono::steady_clock;
static_assert(Clock::is_steady, "the counter must be monotonic");
static_assert(Clock::period::num == 1, "one tick must be a whole fraction of a second");
}  // namespace

int64_t performanceCounter() {
    return static_cast<int64_t>(Clock::now().time_since_epoch().count());
}

int64_t performanceFrequency() {
    return static_cast<int64_t>(Clock::period::den / Clock::period::num);
}

}  // namespace platform
}  // namespace tarvo2d
