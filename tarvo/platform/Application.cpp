/*
 * Runs the game's main loop around one AppWindow and forwards window events to the installed
 * AppLifecycle. The constructor publishes the instance, swaps a fresh Scheduler into a
 * process-wide slot guarded by a mutex, points the async task queues at that slot and opens the
 * window. run then starts the lifecycle through startSequence and paces frames with the monotonic
 * counter. Each frame updates the scheduler and calls frame before the buffers are swapped. The
 * locale helpers turn a locale name into a language code and enum, and openURL passes only http
 * and https links to the desktop.
 */
#include "platform/Application.h"

#include "base/AsyncTaskQueues.h"
#include "base/AutoreleasePool.h"
#include "base/Scheduler.h"
#include "platform/ApplicationPlatform.h"
#include "platform/Clock.h"
#include "platform/Log.h"

#include <cctype>
#include <chrono>
#include <mutex>
#include <thread>
#include <utility>

namespace tarvo2d {

// Set by the constructor and cleared at the end of the destructor.
std::atomic<Application*> Application::s_instance{nullptr};

namespace {

// The application's scheduler: replaced by every new application, released
// at process exit. The slot is emptied before the scheduler goes, so what
// the functions it drops give back finds no scheduler instead of one being
// destroyed.
struct SchedulerSlot {
    std::mutex mutex;
    std::shared_ptr<Scheduler> scheduler;
    // The slot is emptied under the lock, and the scheduler is released only after the lock is
    // dropped. Code run by its destruction that calls getScheduler therefore gets null and does
    // not block on this mutex.
    ~SchedulerSlot() {
        std::shared_ptr<Scheduler> last;
        {
            std::lock_guard<std::mutex> lock(mutex);
            last.swap(scheduler);
        }
        last.reset();
    }
};

SchedulerSlot& schedulerSlotHolder() {
    // A function-local static, built on first use, so the slot exists whenever an application
    // first asks for it.
    static SchedulerSlot slot;
    return slot;
}

std::shared_ptr<Scheduler>& schedulerSlot() { return schedulerSlotHolder().scheduler; }

std::mutex& schedulerMutex() { return schedulerSlotHolder().mutex; }

constexpr int kPixelFormatRGBA8 = 2;
constexpr int kDepthFormatD24S8 = 4;
// The pause per loop turn while a restart is pending, about one frame at 60 frames per second.
constexpr auto kRestartPause = std::chrono::milliseconds(16);

// Empties the pool on top of the autorelease stack. run calls it after every swap, and
// startSequence calls it between restart and start.
void clearCurrentPool() {
    AutoreleasePoolStack::instance()->currentPool()->clear();
}

// One entry of the locale table. languageOfLocale compares the lowercased code with code and
// returns type; the codes no, nb and nn all give NORWEGIAN.
struct LanguageRow {
    const char* code;
    Application::LanguageType type;
};

// ISO 639 names of the languages the scripts know; everything else is English.
constexpr LanguageRow kLanguages[] = {
    {"zh", Application::LanguageType::CHINESE},    {"fr", Application::LanguageType::FRENCH},
    {"it", Application::LanguageType::ITALIAN},    {"de", Application::LanguageType::GERMAN},
    {"es", Application::LanguageType::SPANISH},    {"nl", Application::LanguageType::DUTCH},
    {"ru", Application::LanguageType::RUSSIAN},    {"ko", Application::LanguageType::KOREAN},
    {"ja", Application::LanguageType::JAPANESE},   {"hu", Application::LanguageType::HUNGARIAN},
    {"pt", Application::LanguageType::PORTUGUESE}, {"ar", Application::LanguageType::ARABIC},
    {"no", Application::LanguageType::NORWEGIAN},  {"nb", Application::LanguageType::NORWEGIAN},
    {"nn", Application::LanguageType::NORWEGIAN},  {"pl", Application::LanguageType::POLISH},
    {"tr", Application::LanguageType::TURKISH},    {"uk", Application::LanguageType::UKRAINIAN},
    {"ro", Application::LanguageType::ROMANIAN},   {"bg", Application::LanguageType::BULGARIAN},
};

}  // namespace

Application::Application(const std::string& title, int width, int height) {
    s_instance = this;
    std::shared_ptr<Scheduler> replaced = std::make_shared<Scheduler>();
    {
        std::lock_guard<std::mutex> lock(schedulerMutex());
        schedulerSlot().swap(replaced);
    }
    // An earlier application's scheduler drops its queue here, on the main
    // thread and outside the lock (what the dropped functions give back may
    // ask for the scheduler), whoever holds it last.
    if (replaced) {
        replaced->clearMainThreadQueue();
        replaced.reset();
    }
    // The source asks getScheduler when it is called, so it yields whatever scheduler the slot
    // holds at that moment.
    AsyncTaskQueues::setSchedulerSource([] { return Application::getScheduler(); });

    // Defaults that getViewAttributes overwrites: 8/8/8/8 colour, 24-bit depth with 8-bit stencil,
    // and no multisampling.
    int pixelFormat = kPixelFormatRGBA8;
    int depthFormat = kDepthFormatD24S8;
    int multisampleCount = 0;
    getViewAttributes(&pixelFormat, &depthFormat, &multisampleCount);
    _view = std::make_unique<AppWindow>(this, title, 0, 0, width, height, pixelFormat, depthFormat,
                                        multisampleCount);
}

Application::~Application() {
    // The lifecycle is shut down first, while the window and the scheduler still exist. The window
    // goes next, and the instance pointer is cleared last.
    setLifecycle(nullptr);
    // Functions still queued are dropped here, with the scheduler alive and
    // on the main thread: what they hold is given back before the window and
    // the process go (the script engine went with the lifecycle).
    if (std::shared_ptr<Scheduler> scheduler = getScheduler()) {
        scheduler->clearMainThreadQueue();
    }
    _view.reset();
    s_instance = nullptr;
}

void Application::setLifecycle(std::unique_ptr<AppLifecycle> lifecycle) {
    // The old lifecycle gets shutdown before it is destroyed and before the new one is attached.
    // Passing null only ends the old one.
    if (_lifecycle) {
        _lifecycle->shutdown();
        _lifecycle.reset();
    }
    _lifecycle = std::move(lifecycle);
    if (_lifecycle) {
        _lifecycle->attached(*this);
    }
}

void Application::onEnterBackground() {
    if (_lifecycle) {
        _lifecycle->pause();
    }
}

void Application::onEnterForeground() {
    if (_lifecycle) {
        _lifecycle->resume();
    }
}

void Application::getViewAttributes(int* pixelFormat, int* depthFormat, int* multisampleCount) {
    *pixelFormat = kPixelFormatRGBA8;
    *depthFormat = kDepthFormatD24S8;
    *multisampleCount = 0;
}

std::shared_ptr<Scheduler> Application::getScheduler() {
    std::lock_guard<std::mutex> lock(schedulerMutex());
    return schedulerSlot();
}

// Counter ticks per frame. For example, 60 fps at 1000000 ticks per second gives 16666. Zero or
// negative fps gives 0, which makes every loop turn due at once.
int64_t Application::frameInterval(int fps, int64_t frequency) {
    if (fps <= 0) {
        return 0;
    }
    return static_cast<int64_t>(1.0 / fps * static_cast<double>(frequency));
}

// For example, interval 16666, elapsed 6666 and frequency 1000000 give a wait of 10000 * 1000 /
// 1000000 = 10 ms, and 9 is returned. Any wait of 2 ms or less returns 0.
int64_t Application::sleepMilliseconds(int64_t interval, int64_t elapsed, int64_t frequency) {
    if (frequency <= 0 || elapsed >= interval) {
        return 0;
    }
    const int64_t wait = (interval - elapsed) * 1000 / frequency;
    return wait - 1 > 1 ? wait - 1 : 0;
}

// The same inputs as sleepMilliseconds, in exact seconds. For example, 10000 ticks left at 1000000
// per second gives 0.01.
double Application::secondsUntilDue(int64_t interval, int64_t elapsed, int64_t frequency) {
    if (frequency <= 0 || elapsed >= interval) {
        return 0.0;
    }
    return static_cast<double>(interval - elapsed) / static_cast<double>(frequency);
}

bool Application::startSequence() {
    // Queued functions and scheduled callbacks are dropped before restart, so nothing from the
    // previous run fires into the new one. When onLaunch fails, _started stays false and run
    // leaves its loop.
    std::shared_ptr<Scheduler> scheduler = getScheduler();
    scheduler->clearMainThreadQueue();
    scheduler->unscheduleAll();
    if (_lifecycle) {
        _lifecycle->restart();
    }
    clearCurrentPool();
    if (_lifecycle) {
        _lifecycle->start();
    }
    if (!onLaunch()) {
        return false;
    }
    _started = true;
    return true;
}

void Application::run() {
    // Without a window, nothing runs. The loop ends when the window's close flag is set, when
    // termination is requested, or when a start fails.
    if (!_view) {
        return;
    }
    application_platform::installTerminationHandler();
    const int64_t frequency = platform::performanceFrequency();
    int64_t lastFrame = platform::performanceCounter();

    while (!_view->windowShouldClose()) {
        if (application_platform::terminationRequested()) {
            // Another instance (or the user) asked this one to end.
            close();
            break;
        }
        // Recomputed every turn, so a change to _preferredFramesPerSecond applies from the next
        // frame.
        const int64_t interval = frameInterval(_preferredFramesPerSecond, frequency);
        if (!_started && !startSequence()) {
            break;
        }
        // Ticks since the last frame. lastFrame starts at the counter reading taken before the
        // loop.
        const int64_t due = platform::performanceCounter() - lastFrame;
        if (due < interval) {
            // Sleep until the frame is due; the monotonic clock sleeps to
            // the microsecond, so the loop never spins through the last
            // milliseconds. Events wait for the poll before the frame.
            std::this_thread::sleep_for(std::chrono::duration<double>(secondsUntilDue(interval, due, frequency)));
            continue;
        }
        _view->pollEvents();
        if (_lifecycle) {
            _lifecycle->poll();
        }
        if (!_started) {
            // A restart was asked for while events were handled.
            std::this_thread::sleep_for(kRestartPause);
            continue;
        }
        // The counter is read again after polling, so dt covers the sleep and the event handling.
        // For example, 16667 ticks at 1000000 per second gives a dt of about 0.0167.
        const int64_t now = platform::performanceCounter();
        const int64_t elapsed = now - lastFrame;
        lastFrame = now;
        const float dt = static_cast<float>(elapsed) / static_cast<float>(frequency);
        getScheduler()->update(dt);
        if (_lifecycle) {
            _lifecycle->frame(dt, now);
        }
        _view->swapBuffers();
        clearCurrentPool();
    }
}

void Application::close() {
    if (_view) {
        _view->setShouldClose(true);
    }
}

bool Application::openURL(const std::string& url) {
    std::string scheme;
    // Only the text before the first :// counts as the scheme, compared in lowercase. A URL
    // without :// has an empty scheme and is refused.
    const size_t colon = url.find("://");
    if (colon != std::string::npos) {
        scheme = url.substr(0, colon);
        for (char& c : scheme) {
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        }
    }
    if (scheme != "http" && scheme != "https") {
        log("openURL: refused a URL that is not http or https");
        return false;
    }
    return application_platform::openWithDesktop(url);
}

void Application::copyTextToClipboard(const std::string& /*text*/) {}

Application::LanguageType Application::languageOfLocale(const std::string& locale) {
    // Exact match on the whole leading code; any code missing from the table, "en" included, gives
    // ENGLISH.
    const std::string code = languageCodeOfLocale(locale);
    for (const LanguageRow& row : kLanguages) {
        if (code == row.code) {
            return row.type;
        }
    }
    return LanguageType::ENGLISH;
}

std::string Application::languageCodeOfLocale(const std::string& locale) {
    // Takes the leading letters in lowercase. For example, "pt_BR.UTF-8" gives "pt". "C", "POSIX"
    // and a name that starts with no letter give "en".
    std::string code;
    for (char c : locale) {
        if (!std::isalpha(static_cast<unsigned char>(c))) {
            break;
        }
        code.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
    }
    if (code.empty() || code == "c" || code == "posix") {
        return "en";
    }
    return code;
}

Application::LanguageType Application::getCurrentLanguage() const {
    return languageOfLocale(application_platform::localeName());
}

std::string Application::getCurrentLanguageCode() const {
    return languageCodeOfLocale(application_platform::localeName());
}

void Application::updateViewSize(int width, int height) {
    // Stores the size as floats and then tells the lifecycle. The window calls this from its
    // constructor, before any lifecycle can be installed, and on every resize.
    _viewSize.setSize(static_cast<float>(width), static_cast<float>(height));
    if (_lifecycle) {
        _lifecycle->resize(width, height);
    }
}

// The binding the window read at set-up, not whatever GL has bound now.
uint32_t Application::getMainFramebuffer() const { return windowFramebuffer(); }

float Application::getScale() const {
    return _view ? _view->getScale() : 1.0f;
}

}  // namespace tarvo2d
