// Input reaching the scripts and the owner through the GLFW callbacks the
// window installed.
#include "WindowFixture.h"

namespace window_test {
namespace {

// Each test starts with a default window open. host.calls is cleared so the "size 320x240" from
// set-up does not appear in any check.
class WindowInput : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        open();
        host.calls.clear();
    }
};

// Each string reads keyCode, repeat, alt, ctrl, meta and shift, as the fixture's rec records them.
// F5 gives 116, and a repeat is a down with repeat true. Keypad 5 gives 10053. Right shift gives
// 20016 while left shift gives 16. Insert has no code and gives -1. Alt+Ctrl+Super on A sets alt,
// ctrl and meta.
TEST_F(WindowInput, KeysWithCodesActionsAndModifiers) {
    GLFWwindow* w = glfw();
    callbacks->key(w, GLFW_KEY_F5, 0, GLFW_PRESS, 0);
    callbacks->key(w, GLFW_KEY_F5, 0, GLFW_REPEAT, 0);
    callbacks->key(w, GLFW_KEY_F5, 0, GLFW_RELEASE, 0);
    callbacks->key(w, GLFW_KEY_KP_5, 0, GLFW_PRESS, 0);
    // shiftKey comes only from the GLFW_MOD_SHIFT bit passed in, not from which key was pressed.
    callbacks->key(w, GLFW_KEY_RIGHT_SHIFT, 0, GLFW_PRESS, GLFW_MOD_SHIFT);
    callbacks->key(w, GLFW_KEY_LEFT_SHIFT, 0, GLFW_PRESS, GLFW_MOD_SHIFT);
    callbacks->key(w, GLFW_KEY_INSERT, 0, GLFW_PRESS, 0);
    callbacks->key(w, GLFW_KEY_A, 0, GLFW_PRESS, GLFW_MOD_ALT | GLFW_MOD_CONTROL | GLFW_MOD_SUPER);
    callbacks->key(w, GLFW_KEY_A, 0, 5, 0);  // not an action GLFW reports: no handler runs
    EXPECT_EQ("down 116 false false false false false|"
              "down 116 true false false false false|"
              "up 116 false false false false false|"
              "down 10053 false false false false false|"
              "down 20016 false false false false true|"
              "down 16 false false false false true|"
              "down -1 false false false false false|"
              "down 65 false true true true false",
              takeEvents());
}

// With no text box shown, a character produces no script event.
TEST_F(WindowInput, CharactersAloneReachNoScript) {
    callbacks->character(glfw(), 'a');
    EXPECT_EQ("", takeEvents());
}

// Buttons carry the last cursor position. Left is 0, middle 1, right 2 and button 4 is 3. An
// action of 9 is dropped. getCursorX and getCursorY keep the last move.
TEST_F(WindowInput, MoveThenClickReportsTheMovedToPosition) {
    GLFWwindow* w = glfw();
    callbacks->cursor(w, 30.75, 40.0);
    callbacks->button(w, GLFW_MOUSE_BUTTON_LEFT, GLFW_PRESS, 0);
    callbacks->button(w, GLFW_MOUSE_BUTTON_LEFT, GLFW_RELEASE, 0);
    callbacks->button(w, GLFW_MOUSE_BUTTON_RIGHT, GLFW_PRESS, 0);
    callbacks->button(w, GLFW_MOUSE_BUTTON_MIDDLE, GLFW_PRESS, 0);
    callbacks->button(w, GLFW_MOUSE_BUTTON_4, GLFW_PRESS, 0);
    callbacks->button(w, GLFW_MOUSE_BUTTON_LEFT, 9, 0);  // no event
    EXPECT_EQ("move 30.75 40|mousedown 0 30.75 40|mouseup 0 30.75 40|mousedown 2 30.75 40|"
              "mousedown 1 30.75 40|mousedown 3 30.75 40",
              takeEvents());
    EXPECT_FLOAT_EQ(30.75f, window->getCursorX());
    EXPECT_FLOAT_EQ(40.0f, window->getCursorY());
}

// Before any cursor callback, the position is (0, 0).
TEST_F(WindowInput, ClickBeforeAnyMoveIsAtTheOrigin) {
    callbacks->button(glfw(), GLFW_MOUSE_BUTTON_LEFT, GLFW_PRESS, 0);
    EXPECT_EQ("mousedown 0 0 0", takeEvents());
}

TEST_F(WindowInput, WheelCarriesTheOffsets) {
    callbacks->scroll(glfw(), 1.5, -2.0);
    EXPECT_EQ("wheel 1.5 -2", takeEvents());
}

// One size callback both tells the host and raises resize with the same width and height.
TEST_F(WindowInput, ResizeUpdatesTheViewThenTheScripts) {
    callbacks->size(glfw(), 640, 480);
    EXPECT_EQ(std::vector<std::string>{"size 640x480"}, host.calls);
    EXPECT_EQ("resize 640 480", takeEvents());
}

// Iconifying goes to the host alone: GLFW_TRUE means background and GLFW_FALSE means foreground.
// The scripts see nothing.
TEST_F(WindowInput, IconifyGoesToBackgroundAndBack) {
    callbacks->iconify(glfw(), GLFW_TRUE);
    callbacks->iconify(glfw(), GLFW_FALSE);
    EXPECT_EQ((std::vector<std::string>{"background", "foreground"}), host.calls);
    EXPECT_EQ("", takeEvents());
}

// While the edit box is active, the move and the wheel reach no script. A press first completes
// the box with its text "hi", then reaches the scripts at the held-back position (5, 6). Once
// inactive, moves pass again.
TEST_F(WindowInput, EditBoxActiveHoldsBackMovesAndWheelAndCompletesOnClick) {
    TextInputBox::ShowOptions o;
    o.defaultValue = "hi";
    TextInputBox::show(o);  // zero-sized: never under the cursor
    window->setEditBoxActive(true);
    EXPECT_TRUE(window->isEditBoxActive());
    GLFWwindow* w = glfw();
    callbacks->cursor(w, 5, 6);
    callbacks->scroll(w, 0, 1);
    callbacks->button(w, GLFW_MOUSE_BUTTON_RIGHT, GLFW_PRESS, 0);
    EXPECT_EQ("complete:hi|mousedown 2 5 6", takeEvents());
    window->setEditBoxActive(false);
    callbacks->cursor(w, 7, 8);
    EXPECT_EQ("move 7 8", takeEvents());
}

// The wait is at most 200 rounds of 10 ms, ending as soon as the host records a call. find is used
// because other events may arrive alongside the resize.
TEST_F(WindowInput, RealEventsArriveThroughPolling) {
    // The window system's own resize arrives in pollEvents.
    glfwSetWindowSize(glfw(), 200, 150);
    for (int i = 0; i < 200 && host.calls.empty(); ++i) {
        glfwWaitEventsTimeout(0.01);
    }
    ASSERT_FALSE(host.calls.empty());
    EXPECT_EQ("size 200x150", host.calls.back());
    EXPECT_NE(std::string::npos, takeEvents().find("resize 200 150"));
}

// Replacing jsb with an empty object removes every handler, so each callback must skip without
// producing an event.
TEST_F(WindowInput, EventsWithoutHandlersDoNothing) {
    eval("jsb = {};");
    GLFWwindow* w = glfw();
    callbacks->key(w, GLFW_KEY_A, 0, GLFW_PRESS, 0);
    callbacks->cursor(w, 1, 2);
    callbacks->button(w, GLFW_MOUSE_BUTTON_LEFT, GLFW_PRESS, 0);
    callbacks->scroll(w, 1, 1);
    callbacks->size(w, 100, 100);
    EXPECT_EQ("", takeEvents());
}

}  // namespace
}  // namespace window_test
