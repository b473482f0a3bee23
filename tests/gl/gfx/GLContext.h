// A hidden GLFW window with GLEW for the graphics device's pixel tests
// (default compatibility context; run under `xvfb-run -a`).
#pragma once

#include <GL/glew.h>
#include <GLFW/glfw3.h>

#include <gtest/gtest.h>

#include "platform/Log.h"
#include "renderer/gfx/DeviceGraphics.h"
#include "renderer/gfx/GLStateCache.h"

namespace tarvo2d {
namespace renderer {
namespace testing {

class GLContextEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        ASSERT_TRUE(glfwInit()) << "no display: run under xvfb-run -a";
        glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
        s_window = glfwCreateWindow(64, 64, "gfx tests", nullptr, nullptr);
        ASSERT_NE(s_window, nullptr);
        glfwMakeContextCurrent(s_window);
        glewExperimental = GL_TRUE;
        ASSERT_EQ(glewInit(), GLEW_OK);
        glGetError();  // GLEW may leave an error behind
    }
    void TearDown() override {
        if (s_window) glfwDestroyWindow(s_window);
        glfwTerminate();
    }
    static GLFWwindow* s_window;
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

}  // namespace testing
}  // namespace renderer
}  // namespace tarvo2d
