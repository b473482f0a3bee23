// The text input box inside a real window: placement, keyboard and clicks
// taken from the scripts, and what it draws.
#include "WindowFixture.h"

#include <array>

namespace window_test {
namespace {

class TextBoxInWindow : public WindowTest {
protected:
    TextInputBox::ShowOptions box(int32_t x, int32_t y, int32_t width, int32_t height, const std::string& text = "") {
        TextInputBox::ShowOptions o;
        o.defaultValue = text;
        o.x = x;
        o.y = y;
        o.width = width;
        o.height = height;
        return o;
    }
};

TEST_F(TextBoxInWindow, PlacedFromTheBottomOfTheClientArea) {
    open(1920, 1080);
    TextInputBox::show(box(0, 0, 300, 40));
    EXPECT_EQ(1040, TextInputBox::getRect().top);
    EXPECT_EQ(0, TextInputBox::getRect().left);
    TextInputBox::updateRect(100, 500, 200, 30);
    const TextInputBox::Rect r = TextInputBox::getRect();
    EXPECT_EQ(100, r.left);
    EXPECT_EQ(1080 - 500 - 30, r.top);
    EXPECT_EQ(200, r.width);
    EXPECT_EQ(30, r.height);
}

TEST_F(TextBoxInWindow, TypingThenClickingTheGameCompletesAndRemoves) {
    open(400, 300);
    GLFWwindow* w = glfw();
    TextInputBox::show(box(10, 10, 200, 40));  // top 250
    callbacks->key(w, GLFW_KEY_A, 0, GLFW_PRESS, 0);
    callbacks->character(w, 'a');
    callbacks->key(w, GLFW_KEY_A, 0, GLFW_RELEASE, 0);
    callbacks->character(w, 'b');
    EXPECT_EQ("input:a|input:ab", takeEvents());  // keys went to the box only

    callbacks->cursor(w, 50, 260);  // over the box: the box's
    callbacks->button(w, GLFW_MOUSE_BUTTON_LEFT, GLFW_PRESS, 0);
    callbacks->button(w, GLFW_MOUSE_BUTTON_LEFT, GLFW_RELEASE, 0);
    EXPECT_EQ("", takeEvents());
    EXPECT_TRUE(TextInputBox::isShown());

    callbacks->cursor(w, 50, 100);
    callbacks->button(w, GLFW_MOUSE_BUTTON_LEFT, GLFW_PRESS, 0);
    EXPECT_EQ("move 50 100|complete:ab|mousedown 0 50 100", takeEvents());
    EXPECT_FALSE(TextInputBox::isShown());

    callbacks->key(w, GLFW_KEY_B, 0, GLFW_PRESS, 0);  // the scripts have the keyboard again
    EXPECT_EQ("down 66 false false false false false", takeEvents());
}

TEST_F(TextBoxInWindow, ClickInsidePlacesTheCaret) {
    open(400, 300);
    TextInputBox::show(box(0, 0, 300, 40, "abcdef"));
    EXPECT_EQ(6u, TextInputBox::getCaret());
    callbacks->cursor(glfw(), 1, 280);  // left edge of the text
    callbacks->button(glfw(), GLFW_MOUSE_BUTTON_LEFT, GLFW_PRESS, 0);
    EXPECT_EQ(0u, TextInputBox::getCaret());
    callbacks->character(glfw(), 'X');
    EXPECT_EQ("Xabcdef", TextInputBox::getText());
}

TEST_F(TextBoxInWindow, PasteFromTheClipboard) {
    open(400, 300);
    glfwSetClipboardString(glfw(), "one\ntwo");
    TextInputBox::show(box(0, 0, 300, 40, "x"));
    callbacks->key(glfw(), GLFW_KEY_V, 0, GLFW_PRESS, GLFW_MOD_CONTROL);
    EXPECT_EQ("xone", TextInputBox::getText());  // one line takes the first line
    EXPECT_EQ("input:xone", takeEvents());
}

struct Pixel {
    uint8_t r, g, b, a;
};

Pixel readPixel(int x, int y) {
    Pixel p{};
    glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, &p);
    return p;
}

// Dark pixels on row band [y0, y1) between x0 and x1 (framebuffer coordinates).
int darkPixels(int x0, int x1, int y0, int y1) {
    std::vector<uint8_t> rgba(static_cast<size_t>(x1 - x0) * (y1 - y0) * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(x0, y0, x1 - x0, y1 - y0, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    int dark = 0;
    for (size_t i = 0; i < rgba.size(); i += 4) {
        dark += rgba[i] < 100 && rgba[i + 1] < 100 && rgba[i + 2] < 100;
    }
    return dark;
}

TEST_F(TextBoxInWindow, DrawsTheBoxAndTextAndLeavesGLStateAlone) {
    open(200, 100);
    glReadBuffer(GL_BACK);
    // Script-side state that drawing the box must not disturb.
    glClearColor(0.0f, 0.0f, 1.0f, 1.0f);
    glDisable(GL_SCISSOR_TEST);
    glClear(GL_COLOR_BUFFER_BIT);
    glEnable(GL_DEPTH_TEST);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glScissor(1, 2, 3, 4);

    TextInputBox::show(box(20, 30, 150, 40, "WWWW"));  // rows 30..70 from the bottom
    TextInputBox::draw();

    const Pixel outside = readPixel(5, 5);
    EXPECT_EQ(0, outside.r);
    EXPECT_EQ(255, outside.b);
    const Pixel background = readPixel(160, 50);  // right part of the box, past the text
    EXPECT_EQ(255, background.r);
    EXPECT_EQ(255, background.g);
    EXPECT_EQ(255, background.b);
    const Pixel frame = readPixel(20, 50);
    EXPECT_LT(frame.r, 200);
    EXPECT_EQ(frame.r, frame.b);
    const int dark = darkPixels(24, 96, 34, 66);
    EXPECT_GT(dark, 150) << "the glyphs of WWWW";
    EXPECT_LT(dark, 72 * 32 / 2);

    std::array<GLfloat, 4> clear{};
    glGetFloatv(GL_COLOR_CLEAR_VALUE, clear.data());
    EXPECT_EQ(1.0f, clear[2]);
    EXPECT_FALSE(glIsEnabled(GL_SCISSOR_TEST));
    EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
    GLint value[4] = {};
    glGetIntegerv(GL_UNPACK_ALIGNMENT, value);
    EXPECT_EQ(4, value[0]);
    glGetIntegerv(GL_SCISSOR_BOX, value);
    EXPECT_EQ(1, value[0]);
    EXPECT_EQ(4, value[3]);
    EXPECT_EQ(static_cast<GLenum>(GL_NO_ERROR), glGetError());
    glDisable(GL_DEPTH_TEST);
}

TEST_F(TextBoxInWindow, PasswordIsDrawnMasked) {
    open(200, 100);
    glReadBuffer(GL_BACK);
    auto drawn = [&](const std::string& text, const std::string& inputType) {
        glClear(GL_COLOR_BUFFER_BIT);
        TextInputBox::ShowOptions o = box(20, 30, 150, 40, text);
        o.inputType = inputType;
        // The caret blinks from the moment the box is shown: with the clock
        // held still in between, every frame shows it, however slow the
        // machine.
        glfwSetTime(100.0);
        TextInputBox::show(o);
        glfwSetTime(100.0);
        TextInputBox::draw();
        TextInputBox::hide();
        std::vector<uint8_t> rgba(150 * 40 * 4);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(20, 30, 150, 40, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
        return rgba;
    };
    // The mask hides which letters were typed: two different passwords of
    // one length look the same, and unlike either text shown plainly.
    const auto maskedA = drawn("WWW", "password");
    const auto maskedB = drawn("iii", "password");
    const auto plain = drawn("WWW", "text");
    EXPECT_EQ(maskedA, maskedB);
    EXPECT_NE(maskedA, plain);
}

TEST_F(TextBoxInWindow, MultiLineTextIsDrawnLineUnderLine) {
    open(200, 100);
    glReadBuffer(GL_BACK);
    TextInputBox::ShowOptions o = box(10, 10, 180, 80, "WW");
    o.isMultiline = true;
    TextInputBox::show(o);
    TextInputBox::draw();
    const int firstLineOnly = darkPixels(14, 186, 14, 50);  // lower half of the box
    EXPECT_LT(firstLineOnly, 20) << "only the caret may reach the lower half";
    callbacks->key(glfw(), GLFW_KEY_ENTER, 0, GLFW_PRESS, 0);
    callbacks->character(glfw(), 'W');
    callbacks->character(glfw(), 'W');
    EXPECT_EQ("WW\nWW", TextInputBox::getText());
    glClear(GL_COLOR_BUFFER_BIT);
    TextInputBox::draw();
    EXPECT_GT(darkPixels(14, 186, 14, 72), firstLineOnly + 100) << "the second line";
}

TEST_F(TextBoxInWindow, SwapDrawsOnlyAShownBox) {
    open(200, 100);
    TextInputBox::show(box(0, 0, 50, 20, "a"));
    window->swapBuffers();
    TextInputBox::hide();
    window->swapBuffers();
    EXPECT_EQ(static_cast<GLenum>(GL_NO_ERROR), glGetError());
}

}  // namespace
}  // namespace window_test
