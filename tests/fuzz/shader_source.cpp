// Script shader sources: the input is a text given to `__gl.shaderSource`,
// rewritten for desktop GLSL 1.20. The rewrite keeps every line (one line
// more when it puts a version line in front) and leaves no precision
// qualifier word in a text it rewrites but the names of macros.
#include "FuzzTarget.h"

#include "renderer/core/ShaderText.h"
#include "scripting/js-bindings/manual/jsb_webgl_manual.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <string>

namespace {

using tarvo2d::renderer::shader_text::isIdentifierChar;

// How many times the words stand in the text as whole words.
size_t countWords(const std::string& text, std::initializer_list<const char*> words) {
    size_t count = 0;
    for (const char* word : words) {
        const size_t n = strlen(word);
        for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) {
            const bool left = at == 0 || !isIdentifierChar(text[at - 1]);
            const bool right = at + n == text.size() || !isIdentifierChar(text[at + n]);
            count += left && right ? 1 : 0;
        }
    }
    return count;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string source(reinterpret_cast<const char*>(data), size);
    const std::string text = tarvo2d::webgl::rewriteShaderSource(source);
    const auto lines = [](const std::string& s) { return std::count(s.begin(), s.end(), '\n'); };
    const auto added = lines(text) - lines(source);
    FUZZ_CHECK(added == 0 || (added == 1 && text.compare(0, 13, "#version 120\n") == 0));
    FUZZ_CHECK(text.size() <= source.size() + 13);
    // A qualifier word stays only as the name of a macro, each after its own
    // #define, #undef, #ifdef, #ifndef or `defined`.
    FUZZ_CHECK(text == source || countWords(text, {"lowp", "mediump", "highp"}) <=
                                     countWords(text, {"define", "undef", "ifdef", "ifndef", "defined"}));
    return 0;
}
