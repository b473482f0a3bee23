// Creating the window: the requested attributes, the compatibility context,
// what set-up reports, and the two failed creations.
#include "WindowFixture.h"

#include "platform/Device.h"

#include <cstdlib>

namespace window_test {
namespace {

using AppWindowCreation = WindowTest;

// Reads one integer of GL state. The -1 start means a name the driver leaves unwritten reads as
// -1, so the expected 8 or 24 below cannot pass on a leftover value.
GLint integer(GLenum name) {
    GLint value = -1;
    glGetIntegerv(name, &value);
    return value;
}

// The fixture's defaults (pixel format 2, depth format 4, no samples) must give RGBA8, 24-bit
// depth and 8-bit stencil. Set-up must also report the size to the host exactly once, with scale
// 1.
TEST_F(AppWindowCreation, DefaultAttributesAndSetUp) {
    open(320, 240);
    EXPECT_EQ(window.get(), tarvo2d::AppWindow::getInstance());
    EXPECT_EQ(glfw(), glfwGetCurrentContext());
    EXPECT_FALSE(window->windowShouldClose());

    EXPECT_EQ(8, integer(GL_RED_BITS));
    EXPECT_EQ(8, integer(GL_GREEN_BITS));
    EXPECT_EQ(8, integer(GL_BLUE_BITS));
    EXPECT_EQ(8, integer(GL_ALPHA_BITS));
    EXPECT_EQ(24, integer(GL_DEPTH_BITS));
    EXPECT_EQ(8, integer(GL_STENCIL_BITS));
    EXPECT_EQ(0, integer(GL_SAMPLE_BUFFERS));  // no multisampling asked for
    EXPECT_TRUE(glIsEnabled(GL_VERTEX_PROGRAM_POINT_SIZE));

    EXPECT_FLOAT_EQ(1.0f, window->getScale());
    // 0 is GL's own default framebuffer; the failed creation below expects -1 instead.
    EXPECT_EQ(0, window->getDefaultFramebuffer());
    EXPECT_EQ(std::vector<std::string>{"size 320x240"}, host.calls);
    int w = 0;
    int h = 0;
    window->getClientSize(&w, &h);
    EXPECT_EQ(320, w);
    EXPECT_EQ(240, h);

    // openLog holds what open() captured while the window was made. GLEW's findings must be there
    // and nothing about framebuffers, yet the framebuffer entry point must still be loaded.
    EXPECT_NE(std::string::npos, openLog.find("Ready for GLSL\n")) << openLog;
    EXPECT_NE(std::string::npos, openLog.find("Ready for OpenGL 2.0\n")) << openLog;
    EXPECT_EQ(std::string::npos, openLog.find("framebuffer")) << openLog;
    EXPECT_NE(nullptr, glGenFramebuffers);
    EXPECT_EQ(static_cast<GLenum>(GL_NO_ERROR), glGetError());
}

// A core context is ruled out twice: by GLFW's profile attribute, and by the context's own profile
// mask where that exists.
TEST_F(AppWindowCreation, ContextIsCompatibilityNeverCore) {
    open();
    EXPECT_NE(GLFW_OPENGL_CORE_PROFILE, glfwGetWindowAttrib(glfw(), GLFW_OPENGL_PROFILE));
    // GL_CONTEXT_PROFILE_MASK exists only from GL 3.2, so older contexts skip the query.
    if (GLEW_VERSION_3_2) {
        EXPECT_NE(0, integer(GL_CONTEXT_PROFILE_MASK) & GL_CONTEXT_COMPATIBILITY_PROFILE_BIT);
    }
    // Compatibility-only formats and GLSL 1.20 work.
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    const uint8_t pixels[4] = {1, 2, 3, 4};
    // A 2x2 one-byte image has 2-byte rows, so alignment 1 keeps the upload within the 4-byte
    // array. The default 4 is put back afterwards for later tests.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    // Luminance and alpha formats exist only outside core profiles, so uploading both without a GL
    // error shows the compatibility context.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_LUMINANCE, 2, 2, 0, GL_LUMINANCE, GL_UNSIGNED_BYTE, pixels);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_ALPHA, 2, 2, 0, GL_ALPHA, GL_UNSIGNED_BYTE, pixels);
    EXPECT_EQ(static_cast<GLenum>(GL_NO_ERROR), glGetError());
    glBindTexture(GL_TEXTURE_2D, 0);
    glDeleteTextures(1, &texture);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);

    // A #version 120 shader writing gl_FragColor must compile.
    const char* source = "#version 120\nvoid main() { gl_FragColor = vec4(gl_FragCoord.xy, 0.0, 1.0); }\n";
    GLuint shader = glCreateShader(GL_FRAGMENT_SHADER);
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    GLint compiled = 0;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &compiled);
    EXPECT_EQ(GL_TRUE, compiled);
    glDeleteShader(shader);
}

// Asking for 4 samples must leave GL_MULTISAMPLE enabled.
TEST_F(AppWindowCreation, MultisamplingEnabledWhenAsked) {
    open(64, 64, 2, 4, 4);
    EXPECT_TRUE(glIsEnabled(GL_MULTISAMPLE));
}

// Mesa reads its version override once per process, when the driver first
// loads; earlier tests of this program have loaded it already. The checks run
// in a freshly started copy of this program (gtest's threadsafe death-test
// style re-executes the binary for just this statement).
void checkTooOldOpenGLIsAFailedCreation(RecordingHost& host) {
    // With the driver reporting GL 1.4, the constructor logs the requirement and makes no GLFW
    // window. The object still answers every call: it reports close, framebuffer -1, and the host
    // hears nothing.
    tarvo2d::ScopedLogCapture capture;
    auto window = std::make_unique<tarvo2d::AppWindow>(&host, "Tarvo Game", 0, 0, 320, 240, 2, 4, 0);
    const std::string out = capture.out();
    // A find result of 0 means the message starts the capture, so nothing was logged before it.
    EXPECT_EQ(0u, out.find("OpenGL 1.5 or higher is required (your version is 1.4"));
    EXPECT_NE(std::string::npos, out.find(". Please upgrade the driver of your video card.\n")) << out;
    EXPECT_EQ(nullptr, window->getGLFWWindow());
    EXPECT_TRUE(window->windowShouldClose());
    EXPECT_EQ(-1, window->getDefaultFramebuffer());
    EXPECT_TRUE(host.calls.empty());
    EXPECT_EQ(std::string::npos, out.find("Ready for GLSL"));  // GLEW never started
    // The close flag stays set even after setShouldClose(false), because there is no window to
    // hold a different value.
    window->swapBuffers();  // harmless without a window
    window->setShouldClose(false);
    EXPECT_TRUE(window->windowShouldClose());
}

TEST_F(AppWindowCreation, TooOldOpenGLIsAFailedCreation) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    ASSERT_EQ(0, setenv("MESA_GL_VERSION_OVERRIDE", "1.4", 1));
    // The child turns any failure it saw into exit code 1, so the parent's ExitedWithCode(0)
    // catches it. The empty pattern accepts any stderr.
    EXPECT_EXIT(
        {
            checkTooOldOpenGLIsAFailedCreation(host);
            std::exit(::testing::Test::HasFailure() ? 1 : 0);
        },
        ::testing::ExitedWithCode(0), "");
    unsetenv("MESA_GL_VERSION_OVERRIDE");
}

// A 0x0 size makes GLFW refuse the window. GLFW's error line comes first in the log, at position
// 0, followed by the window's own message. No size ever reaches the host.
TEST_F(AppWindowCreation, WindowThatCannotBeMadeIsReported) {
    tarvo2d::ScopedLogCapture capture;
    window = std::make_unique<tarvo2d::AppWindow>(&host, "Tarvo Game", 0, 0, 0, 0, 2, 4, 0);
    EXPECT_EQ(nullptr, window->getGLFWWindow());
    EXPECT_TRUE(window->windowShouldClose());
    const std::string out = capture.out();
    EXPECT_EQ(0u, out.find("GLFWError #")) << out;
    // The error line has the form "GLFWError #<code> Happen, <description>", as checked exactly in
    // ErrorCallbackLine.
    EXPECT_NE(std::string::npos, out.find(" Happen, ")) << out;
    EXPECT_NE(std::string::npos, out.find("\nCan't create window\n")) << out;
    EXPECT_TRUE(host.calls.empty());
}

TEST_F(AppWindowCreation, ShouldCloseFlagAndInstanceLifetime) {
    open();
    window->setShouldClose(true);
    EXPECT_TRUE(window->windowShouldClose());
    window->setShouldClose(false);
    EXPECT_FALSE(window->windowShouldClose());
    // Polling and swapping run on a live window before destroying it.
    window->pollEvents();
    window->swapBuffers();
    // Destroying the window clears the instance that getInstance returns.
    window.reset();
    EXPECT_EQ(nullptr, tarvo2d::AppWindow::getInstance());
}

TEST_F(AppWindowCreation, ErrorCallbackLine) {
    tarvo2d::ScopedLogCapture capture;
    // The callback is static, so it can be called with no window at all.
    tarvo2d::AppWindow::onGlfwError(65544, "Platform error");
    EXPECT_EQ("GLFWError #65544 Happen, Platform error\n", capture.out());
}

// The expected density comes from the primary monitor's pixel width and physical width in
// millimetres. The window must have stored it, and it must still be there after the window is
// gone.
TEST_F(AppWindowCreation, ScreenDensityFromTheMonitor) {
    open();
    GLFWmonitor* monitor = glfwGetPrimaryMonitor();
    ASSERT_NE(nullptr, monitor);
    int mm = 0;
    // Only the width in millimetres is needed; GLFW accepts null for the height.
    glfwGetMonitorPhysicalSize(monitor, &mm, nullptr);
    const int expected = tarvo2d::Device::computeDPI(glfwGetVideoMode(monitor)->width, mm);
    EXPECT_EQ(expected, tarvo2d::Device::getDPI());
    EXPECT_GT(expected, 0);
    window.reset();
    EXPECT_EQ(expected, tarvo2d::Device::getDPI());  // measured once, then cached
}

}  // namespace
}  // namespace window_test
