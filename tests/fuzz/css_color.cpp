// CSS colour text.
#include "FuzzTarget.h"

#include "base/CSSColorParser.h"

#include <string>

// Reads the whole input, NUL bytes included, as colour text, and aborts unless the parsed alpha
// lies within 0 to 1.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const tarvo2d::CssColor color = tarvo2d::parseCssColor(text);
    FUZZ_CHECK(color.a >= 0.0f && color.a <= 1.0f);
    return 0;
}
