// Application object and frame loop.
//
// `tarvo2d::Application` is the engine's application object. It owns the
// desktop window and the scheduler, runs the frame loop (paced with the
// monotonic counter of platform/Clock.h), performs the start sequence before
// the first frame and again after every script restart, and answers a few
// platform questions for the script bindings (language, OS, opening a URL,
// closing the window, frame rate). The game derives its delegate from it and
// overrides `onLaunch`. One application exists per process.
//
// It knows nothing above platform: what the script engine, the renderer and
// audio must do at each step reaches them through the one `AppLifecycle`
// (platform/AppLifecycle.h) that the program installs.
//
// Needs: the window (platform/AppWindow.h), the scheduler, the autorelease
// pool.
//
// Threads: everything here runs on the main thread, except `getInstance`,
// `getScheduler` and the pure pacing helpers, which any thread may call.
// Other threads reach the main thread only through the scheduler's queue.
#pragma once

#include "math/Geometry.h"
#include "platform/AppLifecycle.h"
#include "platform/AppWindow.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

namespace tarvo2d {

class Scheduler;

class Application : public AppWindowHost {
public:
    // Language codes of `getCurrentLanguage` (script language table order).
    enum class LanguageType {
        ENGLISH = 0,
        CHINESE,
        FRENCH,
        ITALIAN,
        GERMAN,
        SPANISH,
        DUTCH,
        RUSSIAN,
        KOREAN,
        JAPANESE,
        HUNGARIAN,
        PORTUGUESE,
        ARABIC,
        NORWEGIAN,
        POLISH,
        TURKISH,
        UKRAINIAN,
        ROMANIAN,
        BULGARIAN,
    };

    // Platform number reported to the scripts (the desktop value they expect).
    static constexpr int kPlatformDesktop = 0;
    static constexpr int kDefaultFramesPerSecond = 60;

    // Main thread. Sets the instance, creates the scheduler (replacing any
    // earlier one) and the window (title, width, height and the attributes
    // of getViewAttributes).
    Application(const std::string& title, int width, int height);
    // Main thread. Shuts the lifecycle down and deletes it, drops the
    // functions still queued for the main thread (what they hold is given
    // back), deletes the window (terminating GLFW) and clears the instance.
    ~Application() override;
    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;

    // The launch step, run before the first frame and after every restart.
    // False ends the frame loop.
    virtual bool onLaunch() { return true; }
    // Minimise and restore: the lifecycle's pause and resume.
    void onEnterBackground() override;
    void onEnterForeground() override;

    // Main thread. Installs the lifecycle the shell drives from now on (the
    // application owns it) and calls its `attached`; a lifecycle installed
    // earlier is shut down and deleted first. Null removes it.
    void setLifecycle(std::unique_ptr<AppLifecycle> lifecycle);
    // The installed lifecycle; null when none. Borrowed.
    AppLifecycle* getLifecycle() const { return _lifecycle.get(); }
    // Pixel format 2 (RGBA8), depth format 4 (depth 24, stencil 8), no
    // multisampling. Called by the constructor before the window exists.
    virtual void getViewAttributes(int* pixelFormat, int* depthFormat, int* multisampleCount);

    // The application, null when none exists. Borrowed.
    static Application* getInstance() { return s_instance.load(); }
    // Any thread: a new shared reference to the scheduler (null before the
    // first application was made).
    static std::shared_ptr<Scheduler> getScheduler();

    // Main thread: the frame loop; returns when the window should close or a
    // launch step failed.
    void run();
    // Clears the started flag; the loop runs the start sequence again.
    void restartVM() { _started = false; }
    bool isStarted() const { return _started; }
    // Sets the window's should-close flag; the loop ends at its next check.
    void close();

    // Used from the next turn; 0 or below makes every turn a frame.
    void setPreferredFramesPerSecond(int fps) { _preferredFramesPerSecond = fps; }
    int getPreferredFramesPerSecond() const { return _preferredFramesPerSecond; }

    // Opens an http or https URL in the desktop's browser (xdg-open, no
    // shell). Anything else is logged and refused. True when started.
    bool openURL(const std::string& url);
    // Has no effect on this platform.
    void copyTextToClipboard(const std::string& text);

    // From the locale environment (LC_ALL, LC_MESSAGES, LANG).
    LanguageType getCurrentLanguage() const;
    // ISO 639 name of the locale's language ("en" when none is set).
    std::string getCurrentLanguageCode() const;
    std::string getOSVersion() const { return "unknown Windows version"; }
    int getPlatform() const { return kPlatformDesktop; }

    const Size& getViewSize() const { return _viewSize; }
    void updateViewSize(int width, int height) override;
    // The window's default frame-buffer id (0 without a window).
    uint32_t getMainFramebuffer() const;
    float getScale() const;
    // The window, null when none was created. Borrowed.
    AppWindow* getView() const { return _view.get(); }

    // Pacing helpers (pure; any thread).
    // Counter ticks of one frame; 0 when `fps` is 0 or below.
    static int64_t frameInterval(int fps, int64_t frequency);
    // Whole milliseconds to sleep when `elapsed` of `interval` ticks passed:
    // the remaining milliseconds minus one when that is more than 1, else 0
    // (poll again at once).
    static int64_t sleepMilliseconds(int64_t interval, int64_t elapsed, int64_t frequency);
    // Seconds from `elapsed` ticks to the end of `interval`: how long the
    // loop waits for window events before the frame is due (0 when due).
    static double secondsUntilDue(int64_t interval, int64_t elapsed, int64_t frequency);

    // Language code of a locale name such as "nl_NL.UTF-8" (pure).
    static LanguageType languageOfLocale(const std::string& locale);
    // The language part of a locale name ("nl"); "en" for "", "C", "POSIX".
    static std::string languageCodeOfLocale(const std::string& locale);

protected:
    // The start sequence: queue, timers, the lifecycle's restart, pool, the
    // lifecycle's start and the launch step.
    bool startSequence();

private:
    std::unique_ptr<AppWindow> _view;
    std::unique_ptr<AppLifecycle> _lifecycle;
    int _preferredFramesPerSecond = kDefaultFramesPerSecond;
    bool _started = false;
    Size _viewSize;

    static std::atomic<Application*> s_instance;
};

}  // namespace tarvo2d
