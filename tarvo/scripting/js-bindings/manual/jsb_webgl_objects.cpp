// WebGL native objects, their id maps, the pending error, and the pure
// helpers (shader rewrite, image sizes). No script engine calls here except
// logging.
#include "platform/AppWindow.h"
#include "renderer/core/ShaderText.h"
#include "renderer/gfx/GLDispatch.h"
#include "renderer/gfx/GLStateCache.h"
#include "scripting/js-bindings/jswrapper/Log.h"
#include "scripting/js-bindings/manual/jsb_webgl_internal.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>
#include <unordered_map>
#include <vector>

namespace tarvo2d {

using renderer::gl;

namespace webgl {
namespace {

using IdMap = std::unordered_map<GLuint, WebGLObject*>;

// Program-wide; never destroyed, so objects released late at exit still find
// their map.
IdMap& idMap(WebGLObject::Type type) {
    static IdMap* maps = new IdMap[WebGLObject::kTypeCount];
    return maps[type];
}

int32_t s_pendingError = 0;

}  // namespace

WebGLObject* findObject(WebGLObject::Type type, GLuint name) {
    IdMap& map = idMap(type);
    auto it = map.find(name);
    return it != map.end() ? it->second : nullptr;
}

GLuint emptyId(WebGLObject::Type type) { return type == WebGLObject::kFramebuffer ? defaultFramebufferId() : 0; }

void eraseName(WebGLObject::Type type, GLuint name) {
    IdMap& map = idMap(type);
    auto it = map.find(name);
    if (it == map.end()) {
        return;
    }
    it->second->_id = emptyId(type);
    map.erase(it);
}

size_t mapSize(WebGLObject::Type type) { return idMap(type).size(); }

GLuint defaultFramebufferId() { return static_cast<GLuint>(windowFramebuffer()); }

int32_t pendingError() { return s_pendingError; }
void setPendingError(int32_t error) { s_pendingError = error; }

// ---- shader source rewrite ----------------------------------------------------

namespace {

using renderer::shader_text::isBlank;
using renderer::shader_text::isDigit;
using renderer::shader_text::isIdentifierChar;
using renderer::shader_text::isSpace;
using renderer::shader_text::qualifierAt;

// Removes "precision\s+(lowp|mediump|highp).*?;" matches: the statement ends
// at the first semicolon on the qualifier's line ('.' stops at a line feed).
// The line breaks between the word precision and its qualifier stay, so
// every line keeps its number.
std::string removeDefaultPrecision(const std::string& in) {
    static const char kWord[] = "precision";
    const size_t wordLength = sizeof(kWord) - 1;
    std::string out;
    out.reserve(in.size());
    // The end of the last line found to hold no semicolon after a qualifier:
    // a statement starting before it has none either (each line is read
    // once, however many statements start on it).
    size_t unterminatedUntil = 0;
    size_t i = 0;
    while (i < in.size()) {
        if (in[i] == 'p' && in.compare(i, wordLength, kWord) == 0) {
            size_t j = i + wordLength;
            const size_t spaceStart = j;
            while (j < in.size() && isSpace(in[j])) {
                ++j;
            }
            const size_t q = j > spaceStart ? qualifierAt(in, j) : 0;
            if (q != 0 && j + q >= unterminatedUntil) {
                size_t k = j + q;
                while (k < in.size() && in[k] != ';' && in[k] != '\n' && in[k] != '\r') {
                    ++k;
                }
                unterminatedUntil = k;
                if (k < in.size() && in[k] == ';') {
                    for (size_t b = spaceStart; b < j; ++b) {
                        if (in[b] == '\n' || in[b] == '\r') {
                            out.push_back(in[b]);
                        }
                    }
                    i = k + 1;
                    continue;
                }
            }
        }
        out.push_back(in[i]);
        ++i;
    }
    return out;
}

// Whether the word that ends at text[end] (exclusive) is `word`.
bool wordEndsAt(const std::string& text, size_t end, const char* word) {
    const size_t n = std::char_traits<char>::length(word);
    return end >= n && text.compare(end - n, n, word) == 0 && (end == n || !isIdentifierChar(text[end - n - 1]));
}

// Whether the word at text[at] is a macro name: the name a #define, #undef,
// #ifdef or #ifndef directive or a `defined` operator names.
bool isMacroName(const std::string& text, size_t at) {
    size_t end = at;
    while (end > 0 && isBlank(text[end - 1])) {
        --end;
    }
    if (end > 0 && text[end - 1] == '(') {
        --end;
        while (end > 0 && isBlank(text[end - 1])) {
            --end;
        }
        return wordEndsAt(text, end, "defined");
    }
    for (const char* word : {"define", "undef", "ifdef", "ifndef", "defined"}) {
        if (wordEndsAt(text, end, word)) {
            return true;
        }
    }
    return false;
}

// Removes every precision qualifier word (lowp, mediump, highp), which GLSL
// 1.20 reserves, with one white-space character after it. A qualifier
// between two white-space characters leaves one space. Line breaks always
// stay: a declaration never joins the line before it (a comment or a
// directive) and every line keeps its number. A qualifier that is a macro
// name stays, so a text may define the words away itself ("#define lowp").
std::string removeQualifiers(const std::string& in) {
    std::string out;
    out.reserve(in.size());
    size_t i = 0;
    while (i < in.size()) {
        const size_t q = i == 0 || !isIdentifierChar(in[i - 1]) ? qualifierAt(in, i) : 0;
        if (q == 0 || (i + q < in.size() && isIdentifierChar(in[i + q])) || isMacroName(in, i)) {
            out.push_back(in[i]);
            ++i;
            continue;
        }
        i += q;
        if (i < in.size() && isBlank(in[i])) {
            ++i;
            if (!out.empty() && isBlank(out.back())) {
                out.back() = ' ';
            }
        }
    }
    return out;
}

// Whether `word` stands at text[i] as a whole word.
bool wordAt(const std::string& text, size_t i, const char* word) {
    const size_t n = std::char_traits<char>::length(word);
    return text.compare(i, n, word) == 0 && (i + n == text.size() || !isIdentifierChar(text[i + n]));
}

size_t skipBlanks(const std::string& text, size_t i) {
    while (i < text.size() && isBlank(text[i])) {
        ++i;
    }
    return i;
}

// The first position from `i` that is neither white space nor inside a
// comment; the end of the text when nothing else follows or a block comment
// is left open.
size_t skipSpaceAndComments(const std::string& text, size_t i) {
    while (i < text.size()) {
        if (isSpace(text[i])) {
            ++i;
        } else if (text.compare(i, 2, "//") == 0) {
            i = text.find('\n', i);
        } else if (text.compare(i, 2, "/*") == 0) {
            const size_t end = text.find("*/", i + 2);
            i = end == std::string::npos ? end : end + 2;
        } else {
            break;
        }
    }
    return std::min(i, text.size());
}

// The version directive of a text: only white space and comments may come
// before it.
struct VersionDirective {
    bool found = false;
    size_t number = 0;        // where its version number starts
    size_t numberLength = 0;  // digits
    bool es = false;          // the number is followed by the "es" profile
};

VersionDirective findVersionDirective(const std::string& text) {
    VersionDirective directive;
    size_t i = skipSpaceAndComments(text, 0);
    if (i == text.size() || text[i] != '#') {
        return directive;
    }
    i = skipBlanks(text, i + 1);
    if (!wordAt(text, i, "version")) {
        return directive;
    }
    directive.found = true;
    i = skipBlanks(text, i + 7);
    directive.number = i;
    while (i < text.size() && isDigit(text[i])) {
        ++i;
    }
    directive.numberLength = i - directive.number;
    directive.es = wordAt(text, skipBlanks(text, i), "es");
    return directive;
}

// Whether a line break (line feed or carriage return) is at text[i].
bool lineBreakAt(const std::string& text, size_t i) {
    return i < text.size() && (text[i] == '\n' || text[i] == '\r');
}

// The length of the line break at text[i]: 2 for CR LF, 1 for LF or CR, 0
// for none.
size_t lineBreakLength(const std::string& text, size_t i) {
    if (!lineBreakAt(text, i)) {
        return 0;
    }
    return text.compare(i, 2, "\r\n") == 0 ? 2 : 1;
}

// The length of a backslash that continues its line with the line break
// after it, at text[i]; 0 when there is none.
size_t continuationAt(const std::string& text, size_t i) {
    return text[i] == '\\' && lineBreakAt(text, i + 1) ? 1 + lineBreakLength(text, i + 1) : 0;
}

// The first position from `i` that is neither a blank nor inside a block
// comment: the white space between the words of a directive, where a
// comment counts as a space. A comment left open is no white space.
size_t skipDirectiveSpace(const std::string& text, size_t i) {
    while (i < text.size()) {
        if (isBlank(text[i])) {
            ++i;
            continue;
        }
        if (text.compare(i, 2, "/*") != 0) {
            break;
        }
        const size_t end = text.find("*/", i + 2);
        if (end == std::string::npos) {
            break;
        }
        i = end + 2;
    }
    return i;
}

// The end of the directive that starts at text[hash], a '#' first on its
// line, when it reads "#extension GL_OES_standard_derivatives : <behaviour>"
// with a behaviour GLSL ES knows, followed on its line by nothing but white
// space and a comment; 0 for any other directive. Reads no further than its
// line and the block comments that line holds.
size_t derivativesDirectiveEnd(const std::string& text, size_t hash) {
    static const char kExtension[] = "extension";
    static const char kName[] = "GL_OES_standard_derivatives";
    size_t i = skipDirectiveSpace(text, hash + 1);
    if (!wordAt(text, i, kExtension)) {
        return 0;
    }
    i = skipDirectiveSpace(text, i + sizeof(kExtension) - 1);
    if (!wordAt(text, i, kName)) {
        return 0;
    }
    i = skipDirectiveSpace(text, i + sizeof(kName) - 1);
    if (i == text.size() || text[i] != ':') {
        return 0;
    }
    i = skipDirectiveSpace(text, i + 1);
    for (const char* behaviour : {"require", "enable", "warn", "disable"}) {
        if (!wordAt(text, i, behaviour)) {
            continue;
        }
        const size_t end = i + std::char_traits<char>::length(behaviour);
        const size_t rest = skipDirectiveSpace(text, end);
        const bool lineEnds = rest == text.size() || lineBreakAt(text, rest) || text.compare(rest, 2, "//") == 0;
        return lineEnds ? end : 0;
    }
    return 0;
}

// Removes every "#extension GL_OES_standard_derivatives : <behaviour>"
// directive, from its '#' to its behaviour but for the line breaks of the
// comments within it: its line is left empty but for what came before the
// '#' and a comment after it, and every line keeps its number. Desktop GLSL
// has the derivative functions built in (in fragment shaders, as WebGL 1
// has them) and knows no extension of that name: required, it would fail
// the compile of a text that asks for what the runtime offers; enabled, it
// would leave a warning that it is unsupported. Directives are found as the
// GLSL preprocessor finds them: first on their line outside comments, a
// backslash before a line break continuing the line, a comment counting as
// a space. One inside a group an #if leaves out goes too; it would do
// nothing there. Every other directive stays for GL to answer. The text is
// edited where it stands (it only shrinks); one that does not name the
// extension is left untouched, without a copy.
void removeDerivativesDirectives(std::string& text) {
    if (text.find("GL_OES_standard_derivatives") == std::string::npos) {
        return;
    }
    size_t kept = 0;    // text[0, kept) is the result so far
    size_t copied = 0;  // text[copied, i) is still to be kept
    // Moves text[from, from + length) down to the end of the result.
    const auto keep = [&text, &kept](size_t from, size_t length) {
        if (kept != from) {
            std::copy(text.begin() + from, text.begin() + from + length, text.begin() + kept);
        }
        kept += length;
    };
    bool lineStart = true;
    size_t i = 0;
    while (i < text.size()) {
        if (const size_t continuation = continuationAt(text, i)) {
            i += continuation;
        } else if (lineBreakAt(text, i)) {
            lineStart = true;
            ++i;
        } else if (isBlank(text[i])) {
            ++i;
        } else if (text.compare(i, 2, "//") == 0) {
            // To the line's end; a continued line goes on.
            i += 2;
            while (i < text.size() && !lineBreakAt(text, i)) {
                const size_t continuation = continuationAt(text, i);
                i += continuation != 0 ? continuation : 1;
            }
        } else if (text.compare(i, 2, "/*") == 0) {
            // White space: a directive may follow on the line.
            const size_t end = text.find("*/", i + 2);
            i = end == std::string::npos ? text.size() : end + 2;
        } else {
            const size_t end = text[i] == '#' && lineStart ? derivativesDirectiveEnd(text, i) : 0;
            if (end != 0) {
                keep(copied, i - copied);
                for (; i < end; ++i) {
                    if (lineBreakAt(text, i)) {
                        keep(i, 1);
                    }
                }
                copied = end;
            } else {
                ++i;
            }
            lineStart = false;
        }
    }
    keep(copied, text.size() - copied);
    text.resize(kept);
}

}  // namespace

std::string rewriteShaderSource(const std::string& source) {
    const VersionDirective version = findVersionDirective(source);
    if (version.es) {
        // GLSL ES 3.00 and later: kept in its own language, which needs the
        // default float precision of a fragment shader; GL answers its
        // extension directives in that language.
        return source;
    }
    std::string text = source;
    if (version.found) {
        // GLSL ES 1.00, the language WebGL 1 texts are written in with or
        // without this line, compiles as GLSL 1.20 like a text without it
        // (the two are linked together); on its own line, so GL's log
        // numbers the lines as the script does.
        if (text.compare(version.number, version.numberLength, "100") == 0) {
            text.replace(version.number, version.numberLength, "120");
        }
    } else if (source.find('\n') != std::string::npos) {
        text = "#version 120\n" + source;
    }
    removeDerivativesDirectives(text);
    return removeQualifiers(removeDefaultPrecision(text));
}

size_t imageBytes(int width, int height, int bytesPerPixel, int alignment) {
    if (width < 0 || height < 0 || bytesPerPixel < 0 || alignment <= 0) {
        return std::numeric_limits<size_t>::max();
    }
    if (width == 0 || height == 0) {
        return 0;
    }
    const uint64_t row = static_cast<uint64_t>(width) * static_cast<uint64_t>(bytesPerPixel);
    const uint64_t align = static_cast<uint64_t>(alignment);
    const uint64_t padded = (row + align - 1) / align * align;
    const uint64_t total = padded * static_cast<uint64_t>(height - 1) + row;
    if (total > static_cast<uint64_t>(std::numeric_limits<int32_t>::max())) {
        return std::numeric_limits<size_t>::max();
    }
    return static_cast<size_t>(total);
}

}  // namespace webgl

// ---- native objects ------------------------------------------------------------

WebGLObject::WebGLObject(GLuint id, Type type) : _id(id), _type(type) { webgl::idMap(type).emplace(id, this); }

WebGLObject::~WebGLObject() {
    const Type type = static_cast<Type>(_type);
    if (_id == webgl::emptyId(type)) {
        return;
    }
    GLuint id = _id;
    switch (type) {
        case kTexture:
            SE_LOGD_AT(252, "Destroy WebGLTexture (%u) by GC\n", id);
            gl().DeleteTextures(1, &id);
            break;
        case kBuffer:
            SE_LOGD_AT(271, "Destroy WebGLBuffer (%u) by GC\n", id);
            GLStateCache::deleteBuffers(1, &id);
            break;
        case kRenderbuffer:
            SE_LOGD_AT(290, "Destroy WebGLRenderbuffer (%u) by GC\n", id);
            gl().DeleteRenderbuffers(1, &id);
            break;
        case kFramebuffer:
            SE_LOGD_AT(309, "Destroy WebGLFramebuffer (%u) by GC\n", id);
            gl().DeleteFramebuffers(1, &id);
            break;
        case kProgram:
            SE_LOGD_AT(328, "Destroy WebGLProgram (%u) by GC\n", id);
            GLStateCache::deleteProgram(id);
            break;
        case kShader:
            SE_LOGD_AT(347, "Destroy WebGLShader (%u) by GC\n", id);
            gl().DeleteShader(id);
            break;
        default:
            return;
    }
    webgl::eraseName(type, id);
}

}  // namespace tarvo2d
