// Base64 text: both decoders; the sizes they promise hold.
#include "FuzzTarget.h"

#include "base/Base64.h"

#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    unsigned char* out = nullptr;
    const size_t length = tarvo2d::base64Decode(data, size, &out);
    FUZZ_CHECK(length <= (size / 4) * 3 + 1);
    if (out != nullptr && length > 0) {
        volatile unsigned char last = out[length - 1];
        (void)last;
    }
    free(out);
    // Exactly the promised capacity, and one byte less.
    for (size_t shrink = 0; shrink < 2; ++shrink) {
        const size_t capacity = (size / 4) * 3 + 1 - (shrink <= (size / 4) * 3 ? shrink : 0);
        std::vector<unsigned char> buffer(capacity);
        size_t written = 0;
        tarvo2d::base64DecodeInto(data, size, buffer.data(), buffer.size(), &written);
        FUZZ_CHECK(written <= capacity);
    }
    return 0;
}
