#include "platform/Application.h"

#include "audio/AudioEngine.h"
#include "base/AsyncTaskQueues.h"
#include "base/AutoreleasePool.h"
#include "base/Scheduler.h"
#include "platform/ApplicationPlatform.h"
#include "platform/Clock.h"
#include "platform/Log.h"
#include "renderer/gfx/GLStateCache.h"
#include "scripting/js-bindings/jswrapper/SeApi.h"
#include "scripting/js-bindings/manual/ScriptEventDispatcher.h"

#include <GL/glew.h>

#include <cctype>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <thread>
#include <utility>

namespace tarvo2d {

std::atomic<Application*> Application::s_instance{nullptr};

namespace {

// Released only at process exit; replaced by every new application.
std::shared_ptr<Scheduler>& schedulerSlot() {
    static std::shared_ptr<Scheduler> scheduler;
    return scheduler;
}

std::mutex& schedulerMutex() {
    static std::mutex mutex;
    return mutex;
}

constexpr int kPixelFormatRGBA8 = 2;
constexpr int kDepthFormatD24S8 = 4;
constexpr auto kRestartPause = std::chrono::milliseconds(16);

void clearCurrentPool() {
    AutoreleasePoolStack::instance()->currentPool()->clear();
}

// Tells a freshly started script engine the window size; the first register
// callback of every start.
bool onViewResized(se::Object* /*global*/) {
    Application* app = Application::getInstance();
    if (app == nullptr) {
        return true;
    }
    uint8_t scale = static_cast<uint8_t>(static_cast<int>(app->getScale()));
    if (scale == 0) {
        scale = 1;  // a scale below 1 would divide by zero
    }
    const Size& size = app->getViewSize();
    const int width = static_cast<int>(size.width / scale);
    const int height = static_cast<int>(size.height / scale);
    char text[200];
    std::snprintf(text, sizeof(text), "window.innerWidth = %d; window.innerHeight = %d;", width, height);
    se::ScriptEngine::getInstance()->evalString(text);
    AppWindow* view = app->getView();
    if (view != nullptr && view->getGLFWWindow() != nullptr) {
        GLStateCache::viewport(0, 0, static_cast<GLsizei>(size.width), static_cast<GLsizei>(size.height));
        glDepthMask(GL_TRUE);
    }
    return true;
}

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
    {
        std::lock_guard<std::mutex> lock(schedulerMutex());
        schedulerSlot() = std::make_shared<Scheduler>();
    }
    AsyncTaskQueues::setSchedulerSource([] { return Application::getScheduler(); });

    int pixelFormat = kPixelFormatRGBA8;
    int depthFormat = kDepthFormatD24S8;
    int multisampleCount = 0;
    getViewAttributes(&pixelFormat, &depthFormat, &multisampleCount);
    _view = std::make_unique<AppWindow>(this, title, 0, 0, width, height, pixelFormat, depthFormat,
                                        multisampleCount);
    // The off-screen down-sampling target is never enabled here: the main
    // frame buffer is never redirected.
    GLStateCache::setFramebufferRedirect(false, getMainFramebuffer());

    ScriptEventDispatcher::init();
    se::ScriptEngine::getInstance();
}

Application::~Application() {
    // Sound first: its callbacks hold script functions and its listeners sit
    // in the event dispatcher.
    AudioEngine::end();
    ScriptEventDispatcher::destroy();
    se::ScriptEngine::destroyInstance();
    _view.reset();
    s_instance = nullptr;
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

int64_t Application::frameInterval(int fps, int64_t frequency) {
    if (fps <= 0) {
        return 0;
    }
    return static_cast<int64_t>(1.0 / fps * static_cast<double>(frequency));
}

int64_t Application::sleepMilliseconds(int64_t interval, int64_t elapsed, int64_t frequency) {
    if (frequency <= 0 || elapsed >= interval) {
        return 0;
    }
    const int64_t wait = (interval - elapsed) * 1000 / frequency;
    return wait - 1 > 1 ? wait - 1 : 0;
}

double Application::secondsUntilDue(int64_t interval, int64_t elapsed, int64_t frequency) {
    if (frequency <= 0 || elapsed >= interval) {
        return 0.0;
    }
    return static_cast<double>(interval - elapsed) / static_cast<double>(frequency);
}

bool Application::startSequence() {
    std::shared_ptr<Scheduler> scheduler = getScheduler();
    scheduler->clearMainThreadQueue();
    scheduler->unscheduleAll();
    se::ScriptEngine* engine = se::ScriptEngine::getInstance();
    engine->cleanup();
    clearCurrentPool();
    ScriptEventDispatcher::init();
    GLStateCache::invalidate();
    // The clean-up emptied the register callbacks: this one runs first.
    engine->addRegisterCallback(onViewResized);
    if (!onLaunch()) {
        return false;
    }
    _started = true;
    return true;
}

void Application::run() {
    if (!_view) {
        return;
    }
    application_platform::installTerminationHandler();
    const int64_t frequency = platform::performanceFrequency();
    int64_t lastFrame = platform::performanceCounter();
    se::ScriptEngine* engine = se::ScriptEngine::getInstance();

    while (!_view->windowShouldClose()) {
        if (application_platform::terminationRequested()) {
            // Another instance (or the user) asked this one to end.
            close();
            break;
        }
        const int64_t interval = frameInterval(_preferredFramesPerSecond, frequency);
        if (!_started && !startSequence()) {
            break;
        }
        _view->pollEvents();
        if (engine->isValid()) {
            engine->pumpTasks();
        }
        if (!_started) {
            // A restart was asked for while events were handled.
            std::this_thread::sleep_for(kRestartPause);
            continue;
        }
        const int64_t now = platform::performanceCounter();
        const int64_t elapsed = now - lastFrame;
        if (elapsed >= interval) {
            lastFrame = now;
            const float dt = static_cast<float>(elapsed) / static_cast<float>(frequency);
            getScheduler()->update(dt);
            ScriptEventDispatcher::dispatchTickEvent(dt);
            _view->swapBuffers();
            clearCurrentPool();
        } else {
            // Sleep until the frame is due, woken early only by window
            // events (handled here; the next turn polls once more before
            // its frame). The monotonic clock sleeps to the microsecond, so
            // the loop never spins through the last milliseconds.
            _view->waitEvents(secondsUntilDue(interval, elapsed, frequency));
        }
    }
}

void Application::close() {
    if (_view) {
        _view->setShouldClose(true);
    }
}

bool Application::openURL(const std::string& url) {
    std::string scheme;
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
    const std::string code = languageCodeOfLocale(locale);
    for (const LanguageRow& row : kLanguages) {
        if (code == row.code) {
            return row.type;
        }
    }
    return LanguageType::ENGLISH;
}

std::string Application::languageCodeOfLocale(const std::string& locale) {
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
    _viewSize.setSize(static_cast<float>(width), static_cast<float>(height));
}

uint32_t Application::getMainFramebuffer() const {
    if (!_view || _view->getDefaultFramebuffer() < 0) {
        return 0;
    }
    return static_cast<uint32_t>(_view->getDefaultFramebuffer());
}

float Application::getScale() const {
    return _view ? _view->getScale() : 1.0f;
}

bool Application::isDisplayStats() {
    se::ScriptEngine* engine = se::ScriptEngine::getInstance();
    if (!engine->isValid()) {
        return false;
    }
    v8::HandleScope scope(engine->getIsolate());
    se::Value result;
    if (engine->evalString("qz.debug.isDisplayStats();", -1, &result) && result.isBoolean()) {
        return result.toBoolean();
    }
    return false;
}

void Application::setDisplayStats(bool displayStats) {
    se::ScriptEngine* engine = se::ScriptEngine::getInstance();
    if (!engine->isValid()) {
        return;
    }
    v8::HandleScope scope(engine->getIsolate());
    char text[64];
    std::snprintf(text, sizeof(text), "qz.debug.setDisplayStats(%s);", displayStats ? "true" : "false");
    engine->evalString(text);
}

}  // namespace tarvo2d
