// The `__gl` command stream: the input's bytes as float words, replayed into
// a real GL context (a hidden window; run under xvfb-run -a). Every record
// is checked before any GL call, so no word may lead GL to read or write
// outside the stream or the objects it names.
#include "FuzzTarget.h"

#include "platform/Log.h"
#include "renderer/gfx/GLStateCache.h"
#include "scripting/js-bindings/manual/jsb_webgl_internal.h"
#include "scripting/js-bindings/manual/jsb_webgl_manual.h"

#include "support/HiddenGLWindow.h"

#include <cstring>
#include <vector>

namespace {
GLFWwindow* s_window = nullptr;
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    s_window = gltest::requireHiddenGLWindow(64, 64, "gl_commands");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    tarvo2d::ScopedLogCapture quiet;
    // Exactly the whole words of the input, in a block of their own.
    const size_t words = size / sizeof(float);
    std::vector<float> stream(words);
    if (words > 0) {
        memcpy(stream.data(), data, words * sizeof(float));
    }
    const uint32_t count = words > 0 ? static_cast<uint32_t>(words) : 0;
    tarvo2d::webgl::replayCommands(stream.data(), stream.size(), count, "fuzz");
    // Every record length the reader accepts lies inside what is left.
    for (size_t at = 0; at < words;) {
        const size_t length = tarvo2d::webgl::commandRecordLength(stream.data() + at, words - at);
        if (length == 0) {
            break;
        }
        FUZZ_CHECK(length <= words - at);
        at += length;
    }
    while (glGetError() != GL_NO_ERROR) {
    }
    tarvo2d::GLStateCache::invalidate();
    return 0;
}
