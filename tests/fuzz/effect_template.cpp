// Effect shader templates: the input is a template source, made into a
// program's source as the program library does it: precision statements
// stripped when the template is defined, then the defines of two passes
// written into it and its loop pragmas unrolled. The unrolled text must stay
// within the cap.
#include "FuzzTarget.h"

#include "platform/Log.h"
#include "renderer/core/ProgramLib.h"

#include <string>

using namespace tarvo2d::renderer;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    tarvo2d::ScopedLogCapture quiet;
    const std::string source(reinterpret_cast<const char*>(data), size);
    static const DefineMap root = {{"USE_TEXTURE", tarvo2d::Value(true)}, {"LIGHTS", tarvo2d::Value(4)},
                                   {"i", tarvo2d::Value(7)}};
    static const DefineMap pass = {{"LIGHTS", tarvo2d::Value(2)}, {"CC_USE_SKINNING", tarvo2d::Value(false)}};
    const DefineList defines = {&root, &pass};
    const std::string stripped = shader_template::stripPrecision(source);
    const std::string substituted = shader_template::substituteDefines(stripped, defines);
    const std::string unrolled = shader_template::unrollLoops(substituted);
    FUZZ_CHECK(unrolled.size() <= substituted.size() + shader_template::kMaxUnrolledBytes);
    (void)shader_template::buildDefineBlock(defines);
    return 0;
}
