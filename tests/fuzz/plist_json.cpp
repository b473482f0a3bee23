// Property lists as the scripts' PlistParser.parse sees them: XML text turned
// into JSON text. Whatever the input, the text holds no raw control
// character (strings are escaped, line breaks included).
#include "FuzzTarget.h"

#include "platform/Log.h"
#include "scripting/js-bindings/manual/jsb_tarvo2dx_manual.h"

#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    tarvo2d::ScopedLogCapture quiet;
    const std::string json = plistToJsonText(std::string(reinterpret_cast<const char*>(data), size));
    for (unsigned char c : json) {
        if (c < 0x20) {
            std::abort();
        }
    }
    return 0;
}
