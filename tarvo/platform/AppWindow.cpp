/*
 * Creates the single GLFW window with a compatibility OpenGL context, refuses drivers older than
 * the minimum version, loads entry points through GLEW, and turns GLFW callbacks into the engine's
 * input records and host calls. The constructor sets a file-scope pointer to the live window, and
 * the destructor clears it. Each static callback first resolves its GLFWwindow through that
 * pointer and ignores any other handle. Keyboard, character and mouse input go to the text input
 * box first while it is shown; anything it does not take goes to the installed input event
 * listener. Minimise and resize reach the AppWindowHost. The mapping helpers for format bits, key,
 * action and button codes, and the version and extension checks keep no state.
 */
#include "platform/AppWindow.h"

#include <GL/glew.h>
#include <GLFW/glfw3.h>

#include "base/StringUtils.h"
#include "platform/AppWindowPlatform.h"
#include "platform/InputEvents.h"
#include "platform/Log.h"
#include "platform/TextInputBox.h"

#include <cstdio>
#include <cstring>

namespace tarvo2d {

namespace {

// The live window. The constructor sets it before any callback is installed, and only the
// destructor of that same window clears it. Every callback reaches it through windowOf.
AppWindow* s_window = nullptr;
// The id that windowFramebuffer hands out. The constructor stores the binding it reads after
// set-up; it stays 0 when no window got that far.
uint32_t s_windowFramebuffer = 0;

constexpr GLenum kVertexProgramPointSize = 0x8642;
constexpr GLenum kMultisample = 0x809D;
constexpr GLenum kFramebufferBinding = 0x8CA6;

// Prints one line to standard output (through the engine's log sink).
void printLine(const char* text) {
    // Appends the newline to a copy so the text and its end reach the log sink in one write of
    // known length.
    std::string line(text);
    line += '\n';
    writeLogText(LogStream::Out, line.data(), line.size());
}

// Maps a GLFW handle back to the AppWindow. It returns null when no window is live or the handle
// is not the one that window owns, so events from any other handle are dropped.
AppWindow* windowOf(GLFWwindow* window) {
    if (s_window == nullptr || window != s_window->getGLFWWindow()) {
        return nullptr;
    }
    return s_window;
}

// Looks up one frame-buffer entry point of the current context under `name`
// plus `suffix` and stores it in GLEW's pointer.
template <typename Proc>
void loadProc(Proc& slot, const char* name, const char* suffix) {
    // For example, name glBindFramebuffer with suffix EXT looks up glBindFramebufferEXT, and an
    // empty suffix looks up the plain name. A name the driver lacks leaves the slot null.
    std::string full(name);
    full += suffix;
    slot = reinterpret_cast<Proc>(appwindow_platform::getGLProcAddress(full.c_str()));
}

// Overwrites every GLEW frame-buffer pointer listed here, glGenerateMipmap included, using one
// suffix, so the whole set comes from the same extension.
void loadFramebufferProcs(const char* suffix) {
    loadProc(glIsRenderbuffer, "glIsRenderbuffer", suffix);
    loadProc(glBindRenderbuffer, "glBindRenderbuffer", suffix);
    loadProc(glDeleteRenderbuffers, "glDeleteRenderbuffers", suffix);
    loadProc(glGenRenderbuffers, "glGenRenderbuffers", suffix);
    loadProc(glRenderbufferStorage, "glRenderbufferStorage", suffix);
    loadProc(glGetRenderbufferParameteriv, "glGetRenderbufferParameteriv", suffix);
    loadProc(glIsFramebuffer, "glIsFramebuffer", suffix);
    loadProc(glBindFramebuffer, "glBindFramebuffer", suffix);
    loadProc(glDeleteFramebuffers, "glDeleteFramebuffers", suffix);
    loadProc(glGenFramebuffers, "glGenFramebuffers", suffix);
    loadProc(glCheckFramebufferStatus, "glCheckFramebufferStatus", suffix);
    loadProc(glFramebufferTexture1D, "glFramebufferTexture1D", suffix);
    loadProc(glFramebufferTexture2D, "glFramebufferTexture2D", suffix);
    loadProc(glFramebufferTexture3D, "glFramebufferTexture3D", suffix);
    loadProc(glFramebufferRenderbuffer, "glFramebufferRenderbuffer", suffix);
    loadProc(glGetFramebufferAttachmentParameteriv, "glGetFramebufferAttachmentParameteriv", suffix);
    loadProc(glGenerateMipmap, "glGenerateMipmap", suffix);
}

}  // namespace

// Unknown codes give all-zero bits, which the constructor passes to GLFW as hints unchanged.
PixelFormatBits pixelFormatBits(int pixelFormat) {
    switch (pixelFormat) {
        case 0: return {8, 8, 8, 0};
        case 1: return {5, 6, 5, 0};
        case 2: return {8, 8, 8, 8};
        default: return {0, 0, 0, 0};
    }
}

// Code 0 falls to the default and requests neither a depth nor a stencil buffer.
DepthFormatBits depthFormatBits(int depthFormat) {
    switch (depthFormat) {
        case 1: return {16, 0};
        case 2: return {24, 0};
        case 3: return {32, 0};
        case 4: return {24, 8};
        case 5: return {32, 8};
        case 6: return {0, 8};
        default: return {0, 0};
    }
}

// Space, digits and letters keep their GLFW code. F1 to F12 and the keypad digits are shifted by a
// fixed offset, the remaining keys are looked up one by one, and -1 marks a key with no script
// code.
int32_t scriptKeyCode(int key) {
    if (key == GLFW_KEY_SPACE || (key >= GLFW_KEY_0 && key <= GLFW_KEY_9) ||
        (key >= GLFW_KEY_A && key <= GLFW_KEY_Z)) {
        return key;
    }
    // GLFW_KEY_F1 is 290, so F1 becomes 290 - 178 = 112, and F12 (301) becomes 123.
    if (key >= GLFW_KEY_F1 && key <= GLFW_KEY_F12) {
        return key - 178;
    }
    // GLFW_KEY_KP_0 is 320, so keypad 0 becomes 320 + 9728 = 10048 and keypad 9 becomes 10057.
    if (key >= GLFW_KEY_KP_0 && key <= GLFW_KEY_KP_9) {
        return key + 9728;
    }
    switch (key) {
        case GLFW_KEY_APOSTROPHE: return 222;
        case GLFW_KEY_COMMA: return 188;
        case GLFW_KEY_MINUS: return 189;
        case GLFW_KEY_PERIOD: return 190;
        case GLFW_KEY_SLASH: return 191;
        case GLFW_KEY_SEMICOLON: return 186;
        case GLFW_KEY_EQUAL: return 187;
        case GLFW_KEY_LEFT_BRACKET: return 219;
        case GLFW_KEY_BACKSLASH: return 220;
        case GLFW_KEY_RIGHT_BRACKET: return 221;
        case GLFW_KEY_GRAVE_ACCENT: return 192;
        case GLFW_KEY_ESCAPE: return 27;
        case GLFW_KEY_ENTER: return 13;
        case GLFW_KEY_TAB: return 9;
        case GLFW_KEY_BACKSPACE: return 8;
        case GLFW_KEY_DELETE: return 46;
        case GLFW_KEY_RIGHT: return 39;
        case GLFW_KEY_LEFT: return 37;
        case GLFW_KEY_DOWN: return 40;
        case GLFW_KEY_UP: return 38;
        case GLFW_KEY_PAGE_UP: return 33;
        case GLFW_KEY_PAGE_DOWN: return 34;
        case GLFW_KEY_HOME: return 36;
        case GLFW_KEY_END: return 35;
        case GLFW_KEY_CAPS_LOCK: return 20;
        case GLFW_KEY_NUM_LOCK: return 12;
        case GLFW_KEY_F13: return 124;
        case GLFW_KEY_KP_DECIMAL: return 110;
        case GLFW_KEY_KP_DIVIDE: return 111;
        case GLFW_KEY_KP_MULTIPLY: return 106;
        case GLFW_KEY_KP_SUBTRACT: return 109;
        case GLFW_KEY_KP_ADD: return 107;
        case GLFW_KEY_KP_ENTER: return 20013;
        case GLFW_KEY_LEFT_SHIFT: return 16;
        case GLFW_KEY_LEFT_CONTROL: return 17;
        case GLFW_KEY_LEFT_ALT: return 18;
        case GLFW_KEY_LEFT_SUPER: return 91;
        case GLFW_KEY_RIGHT_SHIFT: return 20016;
        case GLFW_KEY_RIGHT_CONTROL: return 20017;
        case GLFW_KEY_RIGHT_ALT: return 20018;
        case GLFW_KEY_RIGHT_SUPER: return 93;
        case GLFW_KEY_MENU: return 20093;
        default: return -1;
    }
}

// onKey casts the result straight to KeyboardEvent::Action, so these numbers are read as that
// type's values.
uint8_t scriptKeyAction(int glfwAction) {
    switch (glfwAction) {
        case GLFW_PRESS: return 0;
        case GLFW_RELEASE: return 1;
        case GLFW_REPEAT: return 2;
        default: return 3;
    }
}

// GLFW numbers the right button 1 and the middle button 2; here middle becomes 1 and right becomes
// 2. Negative codes give 0xFFFF rather than wrapping, and button 3 and above keep their number.
uint16_t scriptMouseButton(int glfwButton) {
    switch (glfwButton) {
        case GLFW_MOUSE_BUTTON_LEFT: return 0;
        case GLFW_MOUSE_BUTTON_MIDDLE: return 1;
        case GLFW_MOUSE_BUTTON_RIGHT: return 2;
        default: return glfwButton < 0 ? 0xFFFF : static_cast<uint16_t>(glfwButton);
    }
}

uint32_t windowFramebuffer() { return s_windowFramebuffer; }

void setWindowFramebuffer(uint32_t id) { s_windowFramebuffer = id; }

// A null text counts as unsupported before the parser is reached.
bool isGLVersionSupported(const char* versionText) {
    return versionText != nullptr && parseDouble(versionText) >= kMinimumGLVersion;
}

// A plain substring search over the whole extension text. ARB is tested first, so a driver
// offering both gets the ARB set, loaded without a suffix.
FramebufferExtension detectFramebufferExtension(const char* extensions) {
    if (extensions == nullptr) {
        return FramebufferExtension::None;
    }
    if (std::strstr(extensions, "ARB_framebuffer_object") != nullptr) {
        return FramebufferExtension::ARB;
    }
    if (std::strstr(extensions, "EXT_framebuffer_object") != nullptr) {
        return FramebufferExtension::EXT;
    }
    return FramebufferExtension::None;
}

// The instance pointer is set before glfwInit so the callbacks installed below can resolve this
// window. On either failure the constructor returns early with _window null, which
// windowShouldClose reports as true.
AppWindow::AppWindow(AppWindowHost* application, const std::string& title, int /*x*/, int /*y*/,
                     int width, int height, int pixelFormat, int depthFormat, int multisampleCount)
    : _application(application) {
    s_window = this;
    // Installed before glfwInit, so failures of initialisation itself are printed too.
    glfwSetErrorCallback(&AppWindow::onGlfwError);
    glfwInit();

    // Resets any earlier hints so only the ones set below apply to this window.
    glfwDefaultWindowHints();
    // The default context: compatibility (the engine relies on GLSL 1.20 and
    // LUMINANCE/ALPHA formats, which a core profile lacks).
    glfwWindowHint(GLFW_CLIENT_API, GLFW_OPENGL_API);
    glfwWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_ANY_PROFILE);
    // The format codes become GLFW bit-count hints. For example, pixel format 2 with depth format
    // 4 asks for 8/8/8/8 colour bits, 24 depth bits and 8 stencil bits.
    const PixelFormatBits colour = pixelFormatBits(pixelFormat);
    const DepthFormatBits depth = depthFormatBits(depthFormat);
    glfwWindowHint(GLFW_RED_BITS, colour.red);
    glfwWindowHint(GLFW_GREEN_BITS, colour.green);
    glfwWindowHint(GLFW_BLUE_BITS, colour.blue);
    glfwWindowHint(GLFW_ALPHA_BITS, colour.alpha);
    glfwWindowHint(GLFW_DEPTH_BITS, depth.depth);
    glfwWindowHint(GLFW_STENCIL_BITS, depth.stencil);
    glfwWindowHint(GLFW_SAMPLES, multisampleCount);

    // Windowed mode with no shared context; the size is in window coordinates.
    _window = glfwCreateWindow(width, height, title.c_str(), nullptr, nullptr);
    if (_window == nullptr) {
        printLine("Can't create window");
        return;
    }

    // The context has to be current before the gl calls in setUpContext and before GLEW looks up
    // entry points.
    glfwMakeContextCurrent(_window);
    glfwSetMouseButtonCallback(_window, &AppWindow::onMouseButton);
    glfwSetCursorPosCallback(_window, &AppWindow::onCursorPosition);
    glfwSetScrollCallback(_window, &AppWindow::onScroll);
    glfwSetCharCallback(_window, &AppWindow::onChar);
    glfwSetKeyCallback(_window, &AppWindow::onKey);
    glfwSetWindowIconifyCallback(_window, &AppWindow::onIconify);
    glfwSetWindowSizeCallback(_window, &AppWindow::onWindowSize);

    if (!setUpContext(multisampleCount)) {
        // Too old to run the engine: reported, and treated as a failed
        // creation so that the frame loop ends at once.
        glfwDestroyWindow(_window);
        _window = nullptr;
        return;
    }

    // _scale stays 1 unless both widths are positive. For example, a 1600-pixel frame buffer on an
    // 800-wide window gives 2.
    int windowWidth = 0;
    int windowHeight = 0;
    int framebufferWidth = 0;
    int framebufferHeight = 0;
    glfwGetWindowSize(_window, &windowWidth, &windowHeight);
    glfwGetFramebufferSize(_window, &framebufferWidth, &framebufferHeight);
    if (windowWidth > 0 && framebufferWidth > 0) {
        _scale = static_cast<float>(framebufferWidth) / static_cast<float>(windowWidth);
    }

    // Read once, right after set-up. windowFramebuffer hands out this binding from then on as the
    // window's own frame buffer, whatever GL binds later.
    GLint binding = 0;
    glGetIntegerv(kFramebufferBinding, &binding);
    _defaultFramebuffer = binding;
    setWindowFramebuffer(static_cast<uint32_t>(binding));

    // Uses the width and height that were asked for, not the size the window got, scaled to
    // frame-buffer pixels. The host learns the view size before the first frame.
    if (_application != nullptr) {
        _application->updateViewSize(static_cast<int>(static_cast<float>(width) * _scale),
                                     static_cast<int>(static_cast<float>(height) * _scale));
    }
}

bool AppWindow::setUpContext(int multisampleCount) {
    const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    if (!isGLVersionSupported(version)) {
        // snprintf cuts a driver version text that does not fit the 256 bytes short instead of
        // writing past them.
        char message[256];
        std::snprintf(message, sizeof(message),
                      "OpenGL 1.5 or higher is required (your version is %s). Please upgrade the "
                      "driver of your video card.",
                      version != nullptr ? version : "unknown");
        printLine(message);
        return false;
    }

    initGlew();

    // Point size from shaders is always enabled; multisampling is enabled only when samples were
    // requested.
    glEnable(kVertexProgramPointSize);
    if (multisampleCount > 0) {
        glEnable(kMultisample);
    }
    return true;
}

AppWindow::~AppWindow() {
    // Hides the box first; then the window is destroyed before glfwTerminate. The instance pointer
    // is cleared only while it still names this window.
    TextInputBox::hide();
    if (_window != nullptr) {
        glfwDestroyWindow(_window);
        _window = nullptr;
    }
    if (s_window == this) {
        s_window = nullptr;
    }
    glfwTerminate();
}

AppWindow* AppWindow::getInstance() { return s_window; }

void AppWindow::pollEvents() { glfwPollEvents(); }

void AppWindow::swapBuffers() {
    if (_window == nullptr) {
        return;
    }
    // The box is drawn into the back buffer after the frame, so it sits above what was rendered,
    // and is then shown by the swap.
    if (TextInputBox::isShown()) {
        TextInputBox::draw();
    }
    glfwSwapBuffers(_window);
}

bool AppWindow::windowShouldClose() const { return _window == nullptr || glfwWindowShouldClose(_window) != 0; }

void AppWindow::setShouldClose(bool value) {
    if (_window != nullptr) {
        glfwSetWindowShouldClose(_window, value ? GLFW_TRUE : GLFW_FALSE);
    }
}

// Either out pointer may be null. Without a window, both outputs are 0.
void AppWindow::getClientSize(int* width, int* height) const {
    int w = 0;
    int h = 0;
    if (_window != nullptr) {
        glfwGetWindowSize(_window, &w, &h);
    }
    if (width != nullptr) {
        *width = w;
    }
    if (height != nullptr) {
        *height = h;
    }
}

// Needs a current context. A failed glewInit is logged and returns before any entry point is
// checked. The GLSL and OpenGL 2.0 checks below only log; only missing frame-buffer functions make
// this return false.
bool AppWindow::initGlew() {
    glewExperimental = GL_TRUE;  // entry points of every version the context reports
    const GLenum result = glewInit();
    if (result != GLEW_OK) {
        log("%s", reinterpret_cast<const char*>(glewGetErrorString(result)));
        return false;
    }
    glGetError();  // GLEW may leave an error behind on some drivers
    appwindow_platform::keepGLDriverLoaded();

    if (GLEW_ARB_vertex_shader && GLEW_ARB_fragment_shader) {
        log("Ready for GLSL");
    } else {
        log("Not totally ready :(");
    }
    if (glewIsSupported("GL_VERSION_2_0")) {
        log("Ready for OpenGL 2.0");
    } else {
        log("OpenGL 2.0 not supported");
    }
    if (!loadFramebufferFunctions()) {
        log("No OpenGL framebuffer support. Please upgrade the driver of your video card.");
        return false;
    }
    return true;
}

// A non-null glGenFramebuffers, from core GL or an earlier load, is taken to mean the set is
// present. Otherwise every pointer is reloaded from the extension that was found.
bool AppWindow::loadFramebufferFunctions() {
    if (glGenFramebuffers != nullptr) {
        return true;
    }
    log("OpenGL: glGenFramebuffers is nullptr, try to detect an extension");
    const char* extensions = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
    switch (detectFramebufferExtension(extensions)) {
        case FramebufferExtension::ARB:
            log("OpenGL: ARB_framebuffer_object is supported");
            loadFramebufferProcs("");
            return true;
        case FramebufferExtension::EXT:
            log("OpenGL: EXT_framebuffer_object is supported");
            loadFramebufferProcs("EXT");
            return true;
        case FramebufferExtension::None:
            break;
    }
    log("OpenGL: No framebuffers extension is supported");
    log("OpenGL: Any call to Fbo will crash!");
    return false;
}

void AppWindow::onGlfwError(int errorCode, const char* description) {
    // A description too long for the 1024-byte buffer is cut short.
    char message[1024];
    std::snprintf(message, sizeof(message), "GLFWError #%d Happen, %s\n", errorCode,
                  description != nullptr ? description : "");
    writeLogText(LogStream::Out, message, std::strlen(message));
}

void AppWindow::onMouseButton(GLFWwindow* window, int button, int action, int /*mods*/) {
    AppWindow* self = windowOf(window);
    if (self == nullptr) {
        return;
    }
    // A click on the shown text box belongs to the box; a left click
    // elsewhere completes and removes it and still reaches the scripts.
    if (TextInputBox::isShown() &&
        TextInputBox::handleMouseButton(button, action, self->_cursorX, self->_cursorY)) {
        return;
    }
    // Any press or release that the box did not take completes the box while the flag is set,
    // whatever the button.
    if (self->_editBoxActive) {
        TextInputBox::complete();
    }
    MouseEvent event;
    // Only presses and releases become events; any other action returns here, after the box was
    // already completed.
    if (action == GLFW_PRESS) {
        event.type = MouseEvent::Type::DOWN;
    } else if (action == GLFW_RELEASE) {
        event.type = MouseEvent::Type::UP;
    } else {
        return;
    }
    event.button = scriptMouseButton(button);
    // The position stored by the cursor callback, in window coordinates and not multiplied by
    // _scale.
    event.x = self->_cursorX;
    event.y = self->_cursorY;
    if (tarvo2d::InputEventListener* listener = tarvo2d::getInputEventListener()) {
        listener->onMouseEvent(event);
    }
}

void AppWindow::onCursorPosition(GLFWwindow* window, double x, double y) {
    AppWindow* self = windowOf(window);
    if (self == nullptr) {
        return;
    }
    // Stored before the filters below, so a later click uses the latest position even while moves
    // are not passed on.
    self->_cursorX = static_cast<float>(x);
    self->_cursorY = static_cast<float>(y);
    if (self->_editBoxActive) {
        return;
    }
    // Moves over the shown text box are the box's.
    if (TextInputBox::isShown() && TextInputBox::contains(x, y)) {
        return;
    }
    MouseEvent event;
    event.type = MouseEvent::Type::MOVE;
    event.button = 0;
    event.x = self->_cursorX;
    event.y = self->_cursorY;
    if (tarvo2d::InputEventListener* listener = tarvo2d::getInputEventListener()) {
        listener->onMouseEvent(event);
    }
}

void AppWindow::onScroll(GLFWwindow* window, double x, double y) {
    AppWindow* self = windowOf(window);
    if (self == nullptr || self->_editBoxActive) {
        return;
    }
    MouseEvent event;
    event.type = MouseEvent::Type::WHEEL;
    event.button = 0;
    // Here x and y carry the wheel offsets, not a cursor position.
    event.x = static_cast<float>(x);
    event.y = static_cast<float>(y);
    if (tarvo2d::InputEventListener* listener = tarvo2d::getInputEventListener()) {
        listener->onMouseEvent(event);
    }
}

void AppWindow::onChar(GLFWwindow* window, unsigned int codepoint) {
    if (windowOf(window) == nullptr) {
        return;
    }
    // Characters matter only to the text box; the scripts see key codes.
    if (TextInputBox::isShown()) {
        TextInputBox::handleChar(codepoint);
    }
}

// Keys the box did not take, and every key while no box is shown, reach the scripts, including
// keys whose code is -1.
void AppWindow::onKey(GLFWwindow* window, int key, int /*scancode*/, int action, int mods) {
    if (windowOf(window) == nullptr) {
        return;
    }
    // The shown text box has the keyboard.
    if (TextInputBox::isShown() && TextInputBox::handleKey(key, action, mods)) {
        return;
    }
    KeyboardEvent event;
    event.key = scriptKeyCode(key);
    event.action = static_cast<KeyboardEvent::Action>(scriptKeyAction(action));
    event.shiftKeyActive = (mods & GLFW_MOD_SHIFT) != 0;
    event.ctrlKeyActive = (mods & GLFW_MOD_CONTROL) != 0;
    event.altKeyActive = (mods & GLFW_MOD_ALT) != 0;
    event.metaKeyActive = (mods & GLFW_MOD_SUPER) != 0;
    if (tarvo2d::InputEventListener* listener = tarvo2d::getInputEventListener()) {
        listener->onKeyboardEvent(event);
    }
}

void AppWindow::onIconify(GLFWwindow* window, int iconified) {
    AppWindow* self = windowOf(window);
    if (self == nullptr || self->_application == nullptr) {
        return;
    }
    // Minimising calls onEnterBackground; any other value, such as a restore, calls
    // onEnterForeground.
    if (iconified == GLFW_TRUE) {
        self->_application->onEnterBackground();
    } else {
        self->_application->onEnterForeground();
    }
}

void AppWindow::onWindowSize(GLFWwindow* window, int width, int height) {
    AppWindow* self = windowOf(window);
    if (self == nullptr) {
        return;
    }
    // The window-coordinate size times _scale gives frame-buffer pixels; for example, 1024 x 768
    // at scale 1.5 gives 1536 x 1152. The host and the listener get the same numbers.
    const int w = static_cast<int>(static_cast<float>(width) * self->_scale);
    const int h = static_cast<int>(static_cast<float>(height) * self->_scale);
    if (self->_application != nullptr) {
        self->_application->updateViewSize(w, h);
    }
    if (tarvo2d::InputEventListener* listener = tarvo2d::getInputEventListener()) {
        listener->onResizeEvent(w, h);
    }
}

}  // namespace tarvo2d
