// A hidden GLFW window with GLEW for the graphics device's pixel tests
// (default compatibility context; run under `xvfb-run -a`). A program that
// compiles gl/support/GLContext.cpp gets the window as a global test
// environment, made on the main thread before its first case; a program
// may register its own subclass instead.
#pragma once

#include <gtest/gtest.h>

#include "support/HiddenGLWindow.h"

#include "platform/AppWindowPlatform.h"
#include "platform/Log.h"
#include "renderer/gfx/DeviceGraphics.h"
#include "renderer/gfx/FrameBuffer.h"
#include "renderer/gfx/GLStateCache.h"

#include <array>
#include <cstdint>
#include <string>

namespace tarvo2d {
namespace renderer {
namespace testing {

class GLContextEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        std::string error;
        s_window = gltest::openHiddenGLWindow(64, 64, "gfx tests", &error);
        ASSERT_NE(s_window, nullptr) << error;
        // Mesa's software driver keeps a few blocks past the context's end;
        // kept mapped, the leak checker can name (and suppress) them at exit.
        appwindow_platform::keepGLDriverLoaded();
    }
    void TearDown() override { gltest::closeHiddenGLWindow(s_window); }
    static inline GLFWwindow* s_window = nullptr;
};

// Fresh device per test on the shared context.
class GLTest : public ::testing::Test {
protected:
    void SetUp() override {
        GLStateCache::invalidate();
        ScopedLogCapture quiet;
        device = DeviceGraphics::getInstance();
    }
    void TearDown() override {
        device->setFrameBuffer(nullptr);
        DeviceGraphics::destroy();
        GLStateCache::invalidate();
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    }
    DeviceGraphics* device = nullptr;
};

using Pixel = std::array<uint8_t, 4>;

// The RGBA pixel at (x, y) of `fb`'s colour buffer, rows bottom-up; the
// state cache forgets the frame buffer binding this changes.
inline Pixel readPixel(FrameBuffer* fb, int x, int y) {
    Pixel p{};
    glBindFramebuffer(GL_FRAMEBUFFER, fb->getHandle());
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p.data());
    GLStateCache::invalidate();
    return p;
}

}  // namespace testing
}  // namespace renderer
}  // namespace tarvo2d
