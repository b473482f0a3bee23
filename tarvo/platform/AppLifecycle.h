// What the application shell tells the layers above it.
//
// `Application` (platform/Application.h) owns the window, the scheduler and
// the frame loop and knows nothing of the script engine, the renderer or
// audio. The program that builds the game installs one `AppLifecycle` on it
// and wires these calls to those parts. Every call has an empty default.
//
// Order of calls: `attached` once when installed; per start (the first and
// each one after a restart request), after the scheduler was emptied:
// `restart`, the autorelease pool emptied, `start`, the launch step; per loop
// turn after window events: `poll`; per frame, after the scheduler's update
// with the same `dt`: `frame`, then the buffers are swapped and the pool
// emptied. `resize`, `pause` and `resume` come from window events; `shutdown`
// when the application is destroyed, while the window still exists.
//
// Threads: every call is made on the main thread.
#pragma once

#include <cstdint>

namespace tarvo2d {

class Application;

class AppLifecycle {
public:
    virtual ~AppLifecycle() = default;

    // Installed on `app`, whose window exists (its GLFW window may be null).
    virtual void attached(Application& /*app*/) {}
    // Before every start: ends what the previous run left behind (there is
    // nothing before the first start).
    virtual void restart() {}
    // Every start, after `restart` and the pool, before the launch step.
    virtual void start() {}
    // Every loop turn, after window events were handled.
    virtual void poll() {}
    // One frame: `dt` seconds since the previous frame, measured on the
    // monotonic counter (base/Clock.h) up to its reading `now`; the scheduler
    // was updated with the same `dt`.
    virtual void frame(float /*dt*/, int64_t /*now*/) {}
    // The window's frame buffer changed size (pixels).
    virtual void resize(int /*width*/, int /*height*/) {}
    // The window was minimised / restored.
    virtual void pause() {}
    virtual void resume() {}
    // The application is going; the window still exists.
    virtual void shutdown() {}
};

}  // namespace tarvo2d
