// Single running instance of the game.
//
// A newly started game ends the instance that is already running, then runs
// normally itself. The lock is an exclusive advisory lock on a file (in the
// user's runtime folder, else the temp folder) that holds the owner's process
// id. When the lock is held, the holder is ended only after checking that it
// runs the very same executable file as this process (a copy under another
// name, or any other program, is never ended): it is asked to terminate and
// given a bounded time to let go of the lock; then start-up continues either
// way.
//
// Needs: nothing but the OS. Threads: `ensure` on the main thread; the lock is
// taken once per process and held until the process ends.
#pragma once

#include <cstdint>
#include <string>

namespace tarvo2d {

class SingleInstance {
public:
    enum class Outcome {
        Acquired,        // nobody held the lock; this process holds it now
        EndedOther,      // the older instance was ended and the lock taken over
        OtherNotEnded,   // held by another program, or it did not end in time
        AlreadyHeld,     // this process took the lock before
        Failed,          // the lock file could not be opened
    };

    // Main thread. Takes the process-wide lock named `name` once per process;
    // later calls return AlreadyHeld without doing anything.
    static Outcome ensure(const std::string& name);

    // The lock file of `name`: "$XDG_RUNTIME_DIR/<name>.lock", or in the temp
    // folder "<tmp>/<name>-<uid>.lock" when there is no runtime folder.
    static std::string lockPathFor(const std::string& name);

    // Tries to take the lock at `lockPath` (see the banner), waiting at most
    // `waitMilliseconds` for an ended holder to let go. On success *fdOut is
    // the open lock descriptor, which the caller keeps open (closing it
    // releases the lock); otherwise it is -1.
    static Outcome acquire(const std::string& lockPath, int waitMilliseconds, int* fdOut);

    // True when process `pid` runs the same executable file as this process
    // (same file identity, not just the same name). False for this process
    // itself and for processes that do not exist.
    static bool isSameExecutable(int64_t pid);

    // Releases a descriptor returned by `acquire`.
    static void release(int fd);

    // The bounded wait of `ensure` for an ended instance to let go.
    static constexpr int kEndWaitMilliseconds = 3000;
};

}  // namespace tarvo2d
