// Desktop window, GL context and input.
//
// `tarvo2d::AppWindow` is the game's one desktop window: a GLFW window with a
// compatibility OpenGL context (never a core profile: the engine uses GLSL
// 1.20 style shaders and LUMINANCE/ALPHA formats), its GL entry points loaded
// through GLEW. Its GLFW callbacks turn keyboard, mouse, scroll, resize and
// minimise events into input event records for the installed
// `InputEventListener` (platform/InputEvents.h) and into the owner's life-cycle calls
// (`AppWindowHost`); while the text input box is shown, keys and characters
// go to the box, and clicks and cursor moves over the box are the box's.
//
// Needs: GLFW, GLEW, the input event listener, the text input box and the
// engine log. Threads: the main thread only; every callback runs inside
// `pollEvents`.
#pragma once

#include <cstdint>
#include <string>

struct GLFWwindow;

namespace tarvo2d {

// What the window needs of the application that owns it. The application
// implements it (its `updateViewSize`, `onEnterBackground` and
// `onEnterForeground` have these signatures); tests pass their own.
class AppWindowHost {
public:
    virtual ~AppWindowHost() = default;
    // Stores the view size in pixels (frame-buffer size).
    virtual void updateViewSize(int width, int height) = 0;
    // The window was minimised / restored.
    virtual void onEnterBackground() = 0;
    virtual void onEnterForeground() = 0;
};

// Colour bits requested for a pixel-format code (0: 8/8/8/0, 1: 5/6/5/0,
// 2: 8/8/8/8, any other: all 0).
struct PixelFormatBits {
    int red = 0;
    int green = 0;
    int blue = 0;
    int alpha = 0;
};
PixelFormatBits pixelFormatBits(int pixelFormat);

// Depth and stencil bits requested for a depth-format code (1: 16/0, 2: 24/0,
// 3: 32/0, 4: 24/8, 5: 32/8, 6: 0/8, 0 and any other: 0/0).
struct DepthFormatBits {
    int depth = 0;
    int stencil = 0;
};
DepthFormatBits depthFormatBits(int depthFormat);

// The script key code of a GLFW key code; -1 for keys the scripts do not know.
int32_t scriptKeyCode(int glfwKey);
// The keyboard record's action for a GLFW action (press 0, release 1,
// repeat 2, anything else 3).
uint8_t scriptKeyAction(int glfwAction);
// The script's button number for a GLFW mouse button: left 0, middle 1,
// right 2; every further button keeps its GLFW number (3 and up), which no
// script handler confuses with the first three.
uint16_t scriptMouseButton(int glfwButton);

// The lowest OpenGL version the engine runs on.
constexpr double kMinimumGLVersion = 1.5;
// True when the GL_VERSION text (parsed with the engine's decimal parser)
// is at least kMinimumGLVersion. A null text is too old.
bool isGLVersionSupported(const char* versionText);

// Which frame-buffer entry points an extension string offers.
enum class FramebufferExtension { None, ARB, EXT };
// "ARB_framebuffer_object" wins over "EXT_framebuffer_object"; a null text
// offers none.
FramebufferExtension detectFramebufferExtension(const char* extensions);

// The window's default frame buffer: the GL frame-buffer binding the window
// read once, when it made its context current. It is a fact of the window,
// never of what GL has bound later: whatever binds "the window's frame
// buffer" (the graphics device for cameras without a frame buffer and when a
// device is retired, the script GL context for a null frame buffer, the
// application's main frame buffer) binds this one. 0 until a window sets it,
// which is the default frame buffer of every GLFW context; programs that
// make their context without an AppWindow (tests, tools) set it themselves
// when theirs differs.
uint32_t windowFramebuffer();
void setWindowFramebuffer(uint32_t id);

class AppWindow {
public:
    // Creates the window and its context and installs the callbacks. x and y
    // are not used. `application` is borrowed and must outlive the window.
    // When the window cannot be created, or its OpenGL is older than 1.5, the
    // failure is printed and the window stays null (windowShouldClose is
    // then true). Main thread; one window per process.
    AppWindow(AppWindowHost* application, const std::string& title, int x, int y, int width,
              int height, int pixelFormat, int depthFormat, int multisampleCount);
    // Destroys the window and terminates GLFW.
    ~AppWindow();
    AppWindow(const AppWindow&) = delete;
    AppWindow& operator=(const AppWindow&) = delete;

    // The one window, null when none exists. Borrowed.
    static AppWindow* getInstance();

    // Runs the callbacks of pending events (main thread).
    void pollEvents();
    // Draws the text input box when shown, then swaps the buffers.
    void swapBuffers();
    // True when there is no window or its should-close flag is set.
    bool windowShouldClose() const;
    // Sets the should-close flag; the frame loop ends at its next check.
    void setShouldClose(bool value);

    // Frame-buffer width divided by window width (1 on this platform).
    float getScale() const { return _scale; }
    // The GL frame-buffer binding read after set-up (windowFramebuffer());
    // -1 until then.
    int32_t getDefaultFramebuffer() const { return _defaultFramebuffer; }
    // The GLFW handle, null when creation failed. Borrowed.
    GLFWwindow* getGLFWWindow() const { return _window; }
    // The client area in window coordinates; 0 x 0 without a window.
    void getClientSize(int* width, int* height) const;
    // Last cursor position seen by the cursor callback.
    float getCursorX() const { return _cursorX; }
    float getCursorY() const { return _cursorY; }

    // While true, a mouse button first completes the text input box, and
    // cursor moves and wheel turns are not passed on.
    void setEditBoxActive(bool active) { _editBoxActive = active; }
    bool isEditBoxActive() const { return _editBoxActive; }

    // glewInit and the frame-buffer entry points; logs what it finds.
    static bool initGlew();
    // Makes sure GLEW's frame-buffer entry points are set, from the ARB or
    // EXT extension when the core ones are missing.
    static bool loadFramebufferFunctions();

    // Prints "GLFWError #%d Happen, %s" to standard output.
    static void onGlfwError(int errorCode, const char* description);

private:
    static void onMouseButton(GLFWwindow* window, int button, int action, int mods);
    static void onCursorPosition(GLFWwindow* window, double x, double y);
    static void onScroll(GLFWwindow* window, double x, double y);
    static void onChar(GLFWwindow* window, unsigned int codepoint);
    static void onKey(GLFWwindow* window, int key, int scancode, int action, int mods);
    static void onIconify(GLFWwindow* window, int iconified);
    static void onWindowSize(GLFWwindow* window, int width, int height);

    bool setUpContext(int multisampleCount);

    GLFWwindow* _window = nullptr;
    int32_t _defaultFramebuffer = -1;
    AppWindowHost* _application = nullptr;
    float _cursorX = 0.0f;
    float _cursorY = 0.0f;
    float _scale = 1.0f;
    bool _editBoxActive = false;
};

}  // namespace tarvo2d
