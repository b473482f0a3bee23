// Native events into script.
//
// `ScriptEventDispatcher` turns the window's input and the application's
// life cycle into calls of handler functions on the script's `jsb` object
// (onKeyDown, onMouseMove, onResize, onPause, ...) and calls the global
// `gameTick` every frame. Each event kind reuses one rooted script object.
// It also keeps the registry of native listeners of named custom events
// (`tarvo2d::CustomEvent`), unaffected by script restarts.
// `CleanupTask` defers a native clean-up to the end of the current frame.
//
// Needs: the se layer, base/Ref.h and the autorelease pool. Threads: the main
// thread only (window callbacks, frame loop); nothing is locked.
#pragma once

#include "base/Ref.h"
#include "platform/InputEvents.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace tarvo2d {

// A named event for native listeners.
class CustomEvent {
public:
    explicit CustomEvent(std::string eventName = std::string()) : name(std::move(eventName)) {}
    virtual ~CustomEvent() = default;
    std::string name;
};

}  // namespace tarvo2d

class ScriptEventDispatcher {
public:
    using Listener = std::function<void(const tarvo2d::CustomEvent&)>;

    // Adds the before-clean-up hook that drops the cached script objects and
    // installs the window's input listener (tarvo2d::setInputEventListener)
    // that forwards to the dispatch functions below.
    static void init();
    // Unroots and releases the cached event objects and touch pool.
    static void destroy();

    static void dispatchKeyboardEvent(const tarvo2d::KeyboardEvent& event);
    static void dispatchMouseEvent(const tarvo2d::MouseEvent& event);
    static void dispatchTouchEvent(const tarvo2d::TouchEvent& event);
    static void dispatchResizeEvent(int32_t width, int32_t height);
    // Calls jsb.onTextInput(eventName, text) when it is a function; the
    // handler is looked up once and kept rooted until the next clean-up.
    static void dispatchTextInputEvent(const char* eventName, const std::string& text);
    static void dispatchOrientationChangeEvent(int32_t rotation);
    static void dispatchOnPauseEvent();
    static void dispatchOnResumeEvent();
    // Calls the global gameTick with the milliseconds since the engine started.
    static void dispatchTickEvent(float dt);
    // Calls jsb[name]() without arguments when it is a function.
    static void callJsbFunction(const std::string& name);

    // Returns the listener's id (never 0).
    static uint32_t addCustomEventListener(const std::string& eventName, const Listener& listener);
    // Nothing for an empty name or the id 0.
    static void removeCustomEventListener(const std::string& eventName, uint32_t listenerId);
    static void removeCustomEventListeners(const std::string& eventName);
    // Calls the listeners of the event's name in order of addition; a
    // listener removed during the dispatch is not called.
    static void dispatchCustomEvent(const tarvo2d::CustomEvent& event);
};

// Runs its function when destroyed: deferUntilPoolDrain hands it to the
// current autorelease pool, so the function runs when the pool is emptied
// after the frame (or when the last reference goes, whichever is later).
class CleanupTask : public tarvo2d::Ref {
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
