// A clean-up deferred to the end of the frame.
//
// `CleanupTask` runs its function when destroyed: `deferUntilPoolDrain` hands
// it to the current autorelease pool, so the function runs when the pool is
// emptied after the frame (or when the last reference goes, whichever is
// later).
//
// Threads: the main thread only (the autorelease pool's thread).
#pragma once

#include "base/Ref.h"

#include <functional>

namespace tarvo2d {

class CleanupTask : public Ref {
public:
    // The new task, already autoreleased (the pool owns it).
    static CleanupTask* deferUntilPoolDrain(const std::function<void()>& func);
    static CleanupTask* pushTaskToAutoReleasePool(const std::function<void()>& func) {
        return deferUntilPoolDrain(func);
    }
    ~CleanupTask() override;

private:
    CleanupTask() = default;
    std::function<void()> _func;
};

}  // namespace tarvo2d
