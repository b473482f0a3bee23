// Reporting of the text input box; the box itself is the platform's
// (platform/<os>/TextInputBox-<os>.cpp).
#include "platform/TextInputBox.h"

#include "platform/InputEvents.h"

void TextInputBox::complete() { report("complete", getText()); }

void TextInputBox::report(const char* eventName, const std::string& text) {
    if (tarvo2d::InputEventListener* listener = tarvo2d::getInputEventListener()) {
        listener->onTextInputEvent(eventName, text);
    }
}
