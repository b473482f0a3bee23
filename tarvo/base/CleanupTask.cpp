/*
 * Holds a function and calls it from the destructor; deferUntilPoolDrain creates the task and
 * autoreleases it, so draining the pool destroys the task and runs the function.
 */
#include "base/CleanupTask.h"

namespace tarvo2d {

CleanupTask* CleanupTask::deferUntilPoolDrain(const std::function<void()>& func) {
    CleanupTask* task = new CleanupTask();
    task->_func = func;
    task->autorelease();
    return task;
}

CleanupTask::~CleanupTask() {
    if (_func) {
        _func();
    }
}

}  // namespace tarvo2d
