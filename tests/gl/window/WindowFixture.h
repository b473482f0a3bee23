// A real window (under `xvfb-run -a`) on top of the scripted fixture: the
// owner's calls are recorded by a test host, the script handlers by `events`,
// and the GLFW callbacks the window installed are fetched so that tests can
// drive them as GLFW would.
#pragma once

#include <GL/glew.h>
#include <GLFW/glfw3.h>

#include "platform/AppWindow.h"
#include "unit/window/ScriptFixture.h"

#include <dlfcn.h>
#include <link.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace window_test {

class RecordingHost : public tarvo2d::AppWindowHost {
public:
    void updateViewSize(int width, int height) override {
        calls.push_back("size " + std::to_string(width) + "x" + std::to_string(height));
    }
    void onEnterBackground() override { calls.push_back("background"); }
    void onEnterForeground() override { calls.push_back("foreground"); }
    std::vector<std::string> calls;
};

// The callbacks a window installed (taken out and put back).
struct InstalledCallbacks {
    GLFWkeyfun key = nullptr;
    GLFWcharfun character = nullptr;
    GLFWmousebuttonfun button = nullptr;
    GLFWcursorposfun cursor = nullptr;
    GLFWscrollfun scroll = nullptr;
    GLFWwindowsizefun size = nullptr;
    GLFWwindowiconifyfun iconify = nullptr;

    explicit InstalledCallbacks(GLFWwindow* w) {
        key = glfwSetKeyCallback(w, nullptr);
        glfwSetKeyCallback(w, key);
        character = glfwSetCharCallback(w, nullptr);
        glfwSetCharCallback(w, character);
        button = glfwSetMouseButtonCallback(w, nullptr);
        glfwSetMouseButtonCallback(w, button);
        cursor = glfwSetCursorPosCallback(w, nullptr);
        glfwSetCursorPosCallback(w, cursor);
        scroll = glfwSetScrollCallback(w, nullptr);
        glfwSetScrollCallback(w, scroll);
        size = glfwSetWindowSizeCallback(w, nullptr);
        glfwSetWindowSizeCallback(w, size);
        iconify = glfwSetWindowIconifyCallback(w, nullptr);
        glfwSetWindowIconifyCallback(w, iconify);
    }
};

// Keeps the GL driver's libraries loaded for the rest of the process. Closing
// GLFW unloads them, and the leak checker then cannot name (nor suppress)
// what the driver keeps for the life of the process.
inline void pinGLDriverLibraries() {
    static bool pinned = false;
    if (pinned) {
        return;
    }
    pinned = true;
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void*) {
            const char* name = info->dlpi_name;
            if (name != nullptr && (std::strstr(name, "_dri.so") != nullptr || std::strstr(name, "libGLX_mesa") != nullptr ||
                                    std::strstr(name, "libLLVM") != nullptr || std::strstr(name, "libgallium") != nullptr)) {
                dlopen(name, RTLD_LAZY | RTLD_NOLOAD);
            }
            return 0;
        },
        nullptr);
}

class WindowTest : public ScriptTest {
protected:
    void SetUp() override {
        ScriptTest::SetUp();
        eval("function rec(name, fields) { return function(e) {"
             "  var parts = [name]; for (var i = 0; i < fields.length; ++i) parts.push(e[fields[i]]);"
             "  events.push(parts.join(' ')); }; }"
             "var keyFields = ['keyCode', 'repeat', 'altKey', 'ctrlKey', 'metaKey', 'shiftKey'];"
             "jsb.onKeyDown = rec('down', keyFields); jsb.onKeyUp = rec('up', keyFields);"
             "jsb.onMouseDown = rec('mousedown', ['button', 'x', 'y']);"
             "jsb.onMouseUp = rec('mouseup', ['button', 'x', 'y']);"
             "jsb.onMouseMove = rec('move', ['x', 'y']);"
             "jsb.onMouseWheel = rec('wheel', ['wheelDeltaX', 'wheelDeltaY']);"
             "jsb.onResize = rec('resize', ['width', 'height']);");
    }

    void TearDown() override {
        window.reset();
        ScriptTest::TearDown();
    }

    // Creates the window (quietly: GLEW's findings are logged).
    void open(int width = 320, int height = 240, int pixelFormat = 2, int depthFormat = 4, int samples = 0) {
        tarvo2d::ScopedLogCapture quiet;
        window = std::make_unique<tarvo2d::AppWindow>(&host, "Tarvo Game", 0, 0, width, height, pixelFormat,
                                                      depthFormat, samples);
        openLog = quiet.out();
        ASSERT_NE(nullptr, window->getGLFWWindow()) << openLog;
        pinGLDriverLibraries();
        callbacks = std::make_unique<InstalledCallbacks>(window->getGLFWWindow());
    }

    GLFWwindow* glfw() const { return window->getGLFWWindow(); }

    RecordingHost host;
    std::unique_ptr<tarvo2d::AppWindow> window;
    std::unique_ptr<InstalledCallbacks> callbacks;
    std::string openLog;
};

}  // namespace window_test
