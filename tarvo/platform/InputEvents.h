// Input events of the window and the listener that receives them.
//
// The window (and its text input box) fill these records from the
// operating system's input and hand them to the one installed
// `InputEventListener`; the script side installs the listener that turns them
// into calls of the scripts' handlers. The platform layer so never depends on
// the script bindings.
//
// Threads: main thread only (window callbacks); nothing is locked.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tarvo2d {

struct KeyboardEvent {
    enum class Action : uint8_t { PRESS = 0, RELEASE = 1, REPEAT = 2 };
    int32_t key = 0;
    Action action = Action::PRESS;
    bool altKeyActive = false;
    bool ctrlKeyActive = false;
    bool metaKeyActive = false;
    bool shiftKeyActive = false;
};

struct MouseEvent {
    enum class Type : uint8_t { DOWN = 0, UP = 1, MOVE = 2, WHEEL = 3 };
    float x = 0.0f;
    float y = 0.0f;
    uint16_t button = 0;
    Type type = Type::DOWN;
};

struct TouchInfo {
    float x = 0.0f;
    float y = 0.0f;
    int32_t index = 0;
};

struct TouchEvent {
    enum class Type : uint8_t { BEGAN = 0, MOVED = 1, ENDED = 2, CANCELLED = 3 };
    std::vector<TouchInfo> touches;
    Type type = Type::BEGAN;
};

// Receives the window's input.
class InputEventListener {
public:
    virtual ~InputEventListener() = default;
    virtual void onKeyboardEvent(const KeyboardEvent& event) = 0;
    virtual void onMouseEvent(const MouseEvent& event) = 0;
    virtual void onResizeEvent(int32_t width, int32_t height) = 0;
    // The text input box's reports: "input" with the text so far, "complete"
    // with the final text.
    virtual void onTextInputEvent(const char* eventName, const std::string& text) = 0;
};

// Installs the listener (borrowed: it must outlive its installation); null
// removes it. Events without a listener are dropped.
void setInputEventListener(InputEventListener* listener);
InputEventListener* getInputEventListener();

}  // namespace tarvo2d
