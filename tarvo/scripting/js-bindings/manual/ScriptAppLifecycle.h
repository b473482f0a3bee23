// The application's life cycle wired to the script engine, the renderer and
// audio.
//
// `ScriptAppLifecycle` is the `tarvo2d::AppLifecycle` the game's program
// installs on its application (Application::setLifecycle):
// - attached: the main frame buffer is never redirected; the event dispatch
//   and the script engine exist from here on;
// - restart: cleans the script engine up (its before-clean-up hooks drop the
//   cached event objects);
// - start: the event dispatch again, the GL state cache forgotten, and the
//   first register callback of the coming engine start, which tells the
//   scripts the window size (`window.innerWidth`, `window.innerHeight`, in
//   pixels divided by the window's whole scale) and sets the viewport;
// - poll: the engine's platform tasks; frame: the scripts' `gameTick`, timed
//   on the loop's own counter reading; pause / resume: the pause and resume
//   events; shutdown: audio ends, then the event dispatch and the engine.
// It also asks and tells the scripts' debug layer ("qz.debug").
//
// Threads: the main thread only.
#pragma once

#include "platform/AppLifecycle.h"

namespace tarvo2d {

class ScriptAppLifecycle final : public AppLifecycle {
public:
    void attached(Application& app) override;
    void restart() override;
    void start() override;
    void poll() override;
    void frame(float dt, int64_t now) override;
    void pause() override;
    void resume() override;
    void shutdown() override;

    // qz.debug.isDisplayStats() when it returns a boolean; false otherwise
    // or without a valid engine.
    static bool isDisplayStats();
    // qz.debug.setDisplayStats(displayStats); nothing without a valid engine.
    static void setDisplayStats(bool displayStats);
};

}  // namespace tarvo2d
