// WebGL native objects, their id maps, the pending error, and the pure
// helpers (shader rewrite, image sizes). No script engine calls here except
// logging.
#include "platform/AppWindow.h"
#include "renderer/gfx/GLDispatch.h"
#include "renderer/gfx/GLStateCache.h"
#include "scripting/js-bindings/jswrapper/Log.h"
#include "scripting/js-bindings/manual/jsb_webgl_internal.h"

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

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// Length of a precision qualifier word at text[i], else 0.
size_t qualifierAt(const std::string& text, size_t i) {
    static const char* const kWords[] = {"lowp", "mediump", "highp"};
    for (const char* word : kWords) {
        const size_t n = std::char_traits<char>::length(word);
        if (text.compare(i, n, word) == 0) {
            return n;
        }
    }
    return 0;
}

// Removes "precision\s+(lowp|mediump|highp).*?;" matches: the statement ends
// at the first semicolon on the qualifier's line ('.' stops at a line feed).
std::string removeDefaultPrecision(const std::string& in) {
    static const char kWord[] = "precision";
    const size_t wordLength = sizeof(kWord) - 1;
    std::string out;
    out.reserve(in.size());
    size_t i = 0;
    while (i < in.size()) {
        if (in.compare(i, wordLength, kWord) == 0) {
            size_t j = i + wordLength;
            const size_t spaceStart = j;
            while (j < in.size() && isSpace(in[j])) {
                ++j;
            }
            const size_t q = j > spaceStart ? qualifierAt(in, j) : 0;
            if (q != 0) {
                size_t k = j + q;
                while (k < in.size() && in[k] != ';' && in[k] != '\n' && in[k] != '\r') {
                    ++k;
                }
                if (k < in.size() && in[k] == ';') {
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

// Replaces "\s(lowp|mediump|highp)\s" matches (non-overlapping, left to
// right) by one space.
std::string replaceQualifiers(const std::string& in) {
    std::string out;
    out.reserve(in.size());
    size_t i = 0;
    while (i < in.size()) {
        if (isSpace(in[i])) {
            const size_t q = qualifierAt(in, i + 1);
            if (q != 0 && i + 1 + q < in.size() && isSpace(in[i + 1 + q])) {
                out.push_back(' ');
                i += q + 2;
                continue;
            }
        }
        out.push_back(in[i]);
        ++i;
    }
    return out;
}

}  // namespace

std::string rewriteShaderSource(const std::string& source) {
    std::string text;
    const size_t lineEnd = source.find('\n');
    if (lineEnd != std::string::npos && source.substr(0, lineEnd).find("#version") == std::string::npos) {
        text = "#version 120\n" + source;
    } else {
        text = source;
    }
    return replaceQualifiers(removeDefaultPrecision(text));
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
            gl().DeleteProgram(id);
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
