/*
 * Keeps one borrowed listener pointer in a file-local variable; setting replaces it without
 * locking.
 */
#include "platform/InputEvents.h"

namespace tarvo2d {

namespace {
InputEventListener* s_listener = nullptr;
}  // namespace

void setInputEventListener(InputEventListener* listener) { s_listener = listener; }

InputEventListener* getInputEventListener() { return s_listener; }

}  // namespace tarvo2d
