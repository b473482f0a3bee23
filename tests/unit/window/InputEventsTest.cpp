// The platform side reaches the scripts only through the installed input
// listener: with another listener the reports go there, with none they are
// dropped, and no script engine is needed for either.
#include <gtest/gtest.h>

#include "platform/InputEvents.h"
#include "platform/TextInputBox.h"

#include <string>
#include <vector>

namespace {

// Turns each callback into a string in calls, so a test can check both the order and the contents
// of the reports with one vector comparison.
class RecordingListener final : public tarvo2d::InputEventListener {
public:
    void onKeyboardEvent(const tarvo2d::KeyboardEvent& event) override {
        calls.push_back("key " + std::to_string(event.key));
    }
    void onMouseEvent(const tarvo2d::MouseEvent&) override { calls.push_back("mouse"); }
    void onResizeEvent(int32_t w, int32_t h) override {
        calls.push_back("resize " + std::to_string(w) + "x" + std::to_string(h));
    }
    void onTextInputEvent(const char* eventName, const std::string& text) override {
        calls.push_back(std::string(eventName) + ":" + text);
    }
    std::vector<std::string> calls;
};

// Installs a listener for the scope and restores the previously installed one on destruction, so a
// failing test cannot leave its stack-allocated recorder installed for later tests.
class InputListenerScope {
public:
    explicit InputListenerScope(tarvo2d::InputEventListener* listener)
        : _previous(tarvo2d::getInputEventListener()) {
        tarvo2d::setInputEventListener(listener);
    }
    ~InputListenerScope() { tarvo2d::setInputEventListener(_previous); }

private:
    tarvo2d::InputEventListener* _previous;
};

// Each typed character reports the whole text so far as "input", and complete reports the final
// text once. Show and hide add no report of their own.
TEST(InputEvents, TextBoxReportsGoToTheInstalledListener) {
    RecordingListener recorder;
    InputListenerScope scope(&recorder);
    TextInputBox::ShowOptions options;
    options.width = 200;
    options.height = 40;
    TextInputBox::show(options);
    TextInputBox::handleChar('h');
    TextInputBox::handleChar('i');
    TextInputBox::complete();
    TextInputBox::hide();
    EXPECT_EQ((std::vector<std::string>{"input:h", "input:hi", "complete:hi"}), recorder.calls);
}

TEST(InputEvents, WithoutAListenerReportsAreDropped) {
    InputListenerScope scope(nullptr);
    TextInputBox::ShowOptions options;
    options.width = 200;
    options.height = 40;
    TextInputBox::show(options);
    // handleChar still returns true because the shown box consumed the character, even though no
    // listener hears of it.
    EXPECT_TRUE(TextInputBox::handleChar('x'));  // still edits the box
    EXPECT_EQ("x", TextInputBox::getText());
    TextInputBox::complete();
    TextInputBox::hide();
}

}  // namespace
