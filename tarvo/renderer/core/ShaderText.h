// Character classes and the precision qualifier words of GLSL text, shared by
// the scanners that edit shader sources (the program library's templates and
// the script shader source rewrite).
//
// Header only. Threads: any.
#pragma once

#include <cstddef>
#include <string>

namespace tarvo2d {
namespace renderer {
namespace shader_text {

inline bool isIdentifierChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

inline bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// White space within a line: neither a line feed nor a carriage return.
inline bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\f' || c == '\v'; }

inline bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The length of the precision qualifier word (lowp, mediump, highp) that
// starts at text[at], or 0; only its start is looked at, not what follows.
inline size_t qualifierAt(const std::string& text, size_t at) {
    if (at >= text.size()) {
        return 0;
    }
    const char first = text[at];
    if (first != 'l' && first != 'm' && first != 'h') {
        return 0;
    }
    static const char* const kQualifiers[] = {"lowp", "mediump", "highp"};
    for (const char* word : kQualifiers) {
        const size_t length = std::char_traits<char>::length(word);
        if (text.compare(at, length, word) == 0) {
            return length;
        }
    }
    return 0;
}

}  // namespace shader_text
}  // namespace renderer
}  // namespace tarvo2d
