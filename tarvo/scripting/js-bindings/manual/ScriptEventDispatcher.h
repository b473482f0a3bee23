// Native events into script.
//
// `ScriptEventDispatcher` turns the window's input and the application's
// life cycle into calls of handler functions on the script's `jsb` object
// (onKeyDown, onMouseMove, onResize, onPause, ...) and calls the global
// `gameTick` every frame. Each event kind reuses one rooted script object.
// Pause and resume are also raised as the named events "event_on_pause" and
// "event_on_resume" of base/CustomEvents.h, before the script handler runs.
//
// Needs: the se layer and base/CustomEvents.h. Threads: the main
// thread only (window callbacks, frame loop); nothing is locked.
#pragma once

#include "platform/InputEvents.h"

#include <cstdint>
#include <string>

class ScriptEventDispatcher {
public:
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
    // Calls the global gameTick with the milliseconds since the engine
    // started, measured to `nowNanoseconds`: the frame loop's counter reading
    // for this frame in nanoseconds (platform::counterNanoseconds), the clock
    // the engine's start time was taken on.
    static void dispatchTickEvent(int64_t nowNanoseconds);
    // Calls jsb[name]() without arguments when it is a function.
    static void callJsbFunction(const std::string& name);
};
