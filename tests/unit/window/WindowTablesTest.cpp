// The window's fixed tables: key codes, actions, buttons, the requested
// pixel and depth formats, the GL version check and the frame-buffer
// extension choice. No display needed.
#include <gtest/gtest.h>

#include <GLFW/glfw3.h>

#include "platform/AppWindow.h"

namespace {

using tarvo2d::scriptKeyCode;

// One row of the key table: a GLFW key code and the script key code that scriptKeyCode must return
// for it.
struct KeyCase {
    int glfwKey;
    int32_t expected;
};

// Space, digits and letters keep their code (32, 48 to 57, 65 to 90). Other keys move to different
// codes. The rows sample the ends of runs, such as 290 to 301 giving 112 to 123 and 320 to 329
// giving 10048 to 10057, so an off-by-one error anywhere in a run shows up.
TEST(AppWindowKeys, TableRows) {
    const KeyCase cases[] = {
        {32, 32},        {48, 48},        {57, 57},        {65, 65},        {90, 90},
        {39, 222},       {44, 188},       {45, 189},       {46, 190},       {47, 191},
        {59, 186},       {61, 187},       {91, 219},       {92, 220},       {93, 221},
        {96, 192},       {256, 27},       {257, 13},       {258, 9},        {259, 8},
        {261, 46},       {262, 39},       {263, 37},       {264, 40},       {265, 38},
        {266, 33},       {267, 34},       {268, 36},       {269, 35},       {280, 20},
        {282, 12},       {290, 112},      {294, 116},      {301, 123},      {302, 124},
        {320, 10048},    {325, 10053},    {329, 10057},    {330, 110},      {331, 111},
        {332, 106},      {333, 109},      {334, 107},      {335, 20013},    {340, 16},
        {341, 17},       {342, 18},       {343, 91},       {344, 20016},    {345, 20017},
        {346, 20018},    {347, 93},       {348, 20093},
    };
    for (const KeyCase& c : cases) {
        EXPECT_EQ(c.expected, scriptKeyCode(c.glfwKey)) << "GLFW key " << c.glfwKey;
    }
}

// Keys with no table row must give -1 rather than a neighbour's code. These include named GLFW
// keys and raw codes next to mapped ones: 31 and 33 around 32, 64 before 65, 94, 303 and 0.
TEST(AppWindowKeys, UnknownKeysAreMinusOne) {
    const int unknown[] = {GLFW_KEY_UNKNOWN, GLFW_KEY_INSERT, GLFW_KEY_SCROLL_LOCK, GLFW_KEY_PRINT_SCREEN,
                           GLFW_KEY_PAUSE,   GLFW_KEY_F14,    GLFW_KEY_F25,         GLFW_KEY_KP_EQUAL,
                           GLFW_KEY_WORLD_1, GLFW_KEY_WORLD_2, 31,                  33,
                           64,               91 + 3,          300 + 3,              0};
    for (int key : unknown) {
        EXPECT_EQ(-1, scriptKeyCode(key)) << "GLFW key " << key;
    }
}

// PRESS, RELEASE and REPEAT map to 0, 1 and 2, and any other action value, such as 7, gives 3. The
// left, middle and right buttons map to 0, 1 and 2 even though GLFW numbers right before middle.
TEST(AppWindowKeys, ActionsAndButtons) {
    EXPECT_EQ(0, tarvo2d::scriptKeyAction(GLFW_PRESS));
    EXPECT_EQ(1, tarvo2d::scriptKeyAction(GLFW_RELEASE));
    EXPECT_EQ(2, tarvo2d::scriptKeyAction(GLFW_REPEAT));
    EXPECT_EQ(3, tarvo2d::scriptKeyAction(7));
    EXPECT_EQ(0, tarvo2d::scriptMouseButton(GLFW_MOUSE_BUTTON_LEFT));
    EXPECT_EQ(1, tarvo2d::scriptMouseButton(GLFW_MOUSE_BUTTON_MIDDLE));
    EXPECT_EQ(2, tarvo2d::scriptMouseButton(GLFW_MOUSE_BUTTON_RIGHT));
    // Further buttons never pose as one of the first three.
    EXPECT_EQ(3, tarvo2d::scriptMouseButton(GLFW_MOUSE_BUTTON_4));
    EXPECT_EQ(7, tarvo2d::scriptMouseButton(GLFW_MOUSE_BUTTON_8));
}

// Pixel codes 0 to 2 give their red, green, blue and alpha bit counts, while 3 and -1 give all
// zeros. Depth codes 0 to 6 give depth and stencil bits, and 7 and -3 give none.
TEST(AppWindowFormats, PixelAndDepthTables) {
    struct Pixel {
        int code, r, g, b, a;
    };
    const Pixel pixels[] = {{0, 8, 8, 8, 0}, {1, 5, 6, 5, 0}, {2, 8, 8, 8, 8}, {3, 0, 0, 0, 0}, {-1, 0, 0, 0, 0}};
    for (const Pixel& p : pixels) {
        const tarvo2d::PixelFormatBits bits = tarvo2d::pixelFormatBits(p.code);
        EXPECT_EQ(p.r, bits.red) << p.code;
        EXPECT_EQ(p.g, bits.green) << p.code;
        EXPECT_EQ(p.b, bits.blue) << p.code;
        EXPECT_EQ(p.a, bits.alpha) << p.code;
    }
    struct Depth {
        int code, depth, stencil;
    };
    const Depth depths[] = {{0, 0, 0},  {1, 16, 0}, {2, 24, 0}, {3, 32, 0}, {4, 24, 8},
                            {5, 32, 8}, {6, 0, 8},  {7, 0, 0},  {-3, 0, 0}};
    for (const Depth& d : depths) {
        const tarvo2d::DepthFormatBits bits = tarvo2d::depthFormatBits(d.code);
        EXPECT_EQ(d.depth, bits.depth) << d.code;
        EXPECT_EQ(d.stencil, bits.stencil) << d.code;
    }
}

// Supported means at least 1.5, judged by the leading major.minor. Text after a space does not
// matter, and a two-digit major such as 10 ranks above 1. Empty, non-numeric and null text is
// refused.
TEST(AppWindowGL, VersionCheck) {
    struct Case {
        const char* text;
        bool supported;
    };
    const Case cases[] = {
        {"1.5", true},
        {"1.4", false},
        {"1.4.0 - Build 8.15.10", false},
        {"1.10", false},  // 1.1, not "one point ten"
        {"2.1 Mesa 10.0", true},
        {"4.5 (Compatibility Profile) Mesa 22.3.6", true},
        {"10.0", true},
        {"", false},
        {"garbage", false},
        {nullptr, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.supported, tarvo2d::isGLVersionSupported(c.text)) << (c.text ? c.text : "(null)");
    }
}

// ARB wins whenever both names appear, whatever their order, and EXT alone gives EXT. A name that
// only shares a prefix, like GL_EXT_framebuffer_blit, does not count, and an empty or null list
// gives None.
TEST(AppWindowGL, FramebufferExtensionChoice) {
    using tarvo2d::FramebufferExtension;
    using tarvo2d::detectFramebufferExtension;
    EXPECT_EQ(FramebufferExtension::ARB, detectFramebufferExtension("GL_EXT_framebuffer_object GL_ARB_framebuffer_object"));
    EXPECT_EQ(FramebufferExtension::EXT, detectFramebufferExtension("GL_ARB_multitexture GL_EXT_framebuffer_object"));
    EXPECT_EQ(FramebufferExtension::None, detectFramebufferExtension("GL_ARB_multitexture GL_EXT_framebuffer_blit"));
    EXPECT_EQ(FramebufferExtension::None, detectFramebufferExtension(""));
    EXPECT_EQ(FramebufferExtension::None, detectFramebufferExtension(nullptr));
}

}  // namespace
