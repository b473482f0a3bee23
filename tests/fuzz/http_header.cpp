// HTTP response header lines as libcurl hands them over: the input is cut at
// every "\n" and each line is read as a status line and as a header field.
#include "FuzzTarget.h"

#include "network/HttpHeaderLines.h"

#include <string>

using namespace tarvo2d::network;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    size_t start = 0;
    while (start <= input.size()) {
        size_t end = input.find('\n', start);
        if (end == std::string::npos) {
            end = input.size();
        }
        const std::string line = input.substr(start, end - start);
        int code = 0;
        std::string reason;
        if (parseStatusLine(line, &code, &reason)) {
            FUZZ_CHECK(reason.size() <= line.size());
            (void)httpStatusText(code);
        }
        std::string name;
        std::string value;
        if (parseHeaderField(line, &name, &value)) {
            FUZZ_CHECK(!name.empty() && name.size() + value.size() < line.size());
            for (char c : name) {
                FUZZ_CHECK(c < 'A' || c > 'Z');
            }
        }
        start = end + 1;
    }
    return 0;
}
