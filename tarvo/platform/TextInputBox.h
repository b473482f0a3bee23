// Text input box.
//
// `TextInputBox` lets the scripts ask the player for text: a one-line (or
// multi-line) text field drawn inside the game window at a rectangle the
// scripts give (`jsb.showInputBox`, `jsb.hideInputBox`,
// `jsb.updateInputBoxRect`). While it is shown it takes the keyboard: the
// window hands it GLFW key and character events, and a click on the game
// window outside the box completes and removes it. Every change of the text is
// reported as "input" with the text, the end of the input as "complete", to
// the installed `InputEventListener` (the script side calls
// `jsb.onTextInput(name, text)`).
//
// Needs: the window (client size, clipboard), the input event listener. Threads: the main thread only; the input functions run inside
// the window's event polling.
#pragma once

#include <cstdint>
#include <string>

class TextInputBox {
public:
    // What `jsb.showInputBox` passes. The confirm type and confirm hold have
    // no use on the desktop.
    struct ShowOptions {
        std::string defaultValue;
        std::string confirmType;
        std::string inputType;  // "password" masks the text
        int32_t maxLength = 0;  // UTF-16 units the player may type; 0 or below: no limit
        int32_t x = 0;          // client pixels from the left
        int32_t y = 0;          // client pixels from the bottom edge to the box's bottom
        int32_t width = 0;
        int32_t height = 0;
        bool confirmHold = false;
        bool isMultiline = false;
    };

    // Shows the box (or adjusts the one shown: its password and multi-line
    // style stay those of the first show) with the default text, the limit and
    // the place, and gives it the keyboard.
    static void show(const ShowOptions& options);
    // Removes the box; nothing when none is shown.
    static void hide();
    // Places the shown box, y counting from the bottom as in ShowOptions.
    static void updateRect(int32_t x, int32_t y, int32_t width, int32_t height);
    // Reports the current text with the event name "complete" (also when no
    // box is shown: the text is then empty).
    static void complete();

    // Queries, mostly for the window and tests.
    static bool isShown();
    // The box's text as typed (UTF-8), password or not.
    static std::string getText();
    // The caret's place in code points from the start of the text.
    static size_t getCaret();
    // The box in client coordinates with a top-left origin.
    struct Rect {
        int32_t left = 0;
        int32_t top = 0;
        int32_t width = 0;
        int32_t height = 0;
    };
    static Rect getRect();
    // True when client point (x, y) (top-left origin) lies on the box.
    static bool contains(double x, double y);

    // Input from the window (GLFW codes). Each returns true when the box took
    // the event, so the window does not pass it on to the scripts.
    static bool handleKey(int glfwKey, int glfwAction, int glfwMods);
    static bool handleChar(unsigned int codepoint);
    // A left press outside the box completes and hides it and is not taken;
    // presses on the box are taken (and place the caret).
    static bool handleMouseButton(int glfwButton, int glfwAction, double x, double y);

    // Draws the shown box over the frame (the window calls it before the
    // buffer swap); GL state is left as it was.
    static void draw();

private:
    static void report(const char* eventName, const std::string& text);
};
