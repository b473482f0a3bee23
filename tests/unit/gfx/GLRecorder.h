// A GL call recorder for the graphics device tests and benchmarks.
//
// While a `GLRecorder` lives, the renderer's GL dispatch table points at
// recording entry points: every call is appended to `calls` as text such as
// "BindBuffer(34962, 5)" (formatted by `GLRecorder::call`, so tests build the
// expected lines the same way). Each call is then passed on to `next` when a
// forward table is given (the real GL, to count calls on a driver), or else
// answered by a small fake GL: ids from a counter, integer queries from
// `integers`, shader compiles that fail when the source contains
// `failMarker`, every non-zero name a program, the shaders attached to each
// (with their types), and one fixed list of active attributes and uniforms
// for every linked program.
#pragma once

#include "renderer/gfx/GLDispatch.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <deque>
#include <map>
#include <string>
#include <type_traits>
#include <vector>

namespace tarvo2d {
namespace renderer {
namespace testing {

// Describes one active attribute or uniform. The fake GL reports the same list for every linked
// program: `size` and `type` come back from GetActiveAttrib/GetActiveUniform, and `location` is
// what a location query for `name` returns.
struct FakeVariable {
    std::string name;  // as GL reports it ("u_colors[0]" for an array)
    GLint size = 1;
    GLenum type = GL_FLOAT;
    GLint location = 0;
};

// Recorders nest like a stack. Construction saves the previous active recorder and dispatch table,
// and destruction restores both, so recorders must be destroyed in the reverse order of their
// construction.
class GLRecorder {
public:
    // Records and answers with the fake GL.
    GLRecorder() : GLRecorder(nullptr) {}
    // Records and forwards every call to `next` (borrowed; copied).
    explicit GLRecorder(const GLApi* next) {
        if (next) {
            _next = *next;
            _forward = true;
        }
        // Limits and bindings the device code may query; a test can overwrite any entry before the
        // query (the device tests set GL_FRAMEBUFFER_BINDING to 9). A pname with no entry reads 0.
        integers[GL_MAX_VERTEX_TEXTURE_IMAGE_UNITS] = 16;
        integers[GL_MAX_FRAGMENT_UNIFORM_COMPONENTS] = 1024;
        integers[GL_MAX_TEXTURE_IMAGE_UNITS] = 16;
        integers[GL_MAX_VERTEX_ATTRIBS] = 16;
        integers[GL_MAX_COLOR_ATTACHMENTS] = 8;
        integers[GL_MAX_DRAW_BUFFERS] = 8;
        integers[GL_FRAMEBUFFER_BINDING] = 0;
        integers[GL_RENDERBUFFER_BINDING] = 0;
        // This recorder is made active before its table is installed, so a call through the new
        // table finds it in `active()`.
        _previousActive = active();
        active() = this;
        _previousApi = setGLApi(recordingApi());
    }
    ~GLRecorder() {
        // Undoes construction in reverse order: first the table, then the active slot.
        setGLApi(_previousApi);
        active() = _previousActive;
    }
    GLRecorder(const GLRecorder&) = delete;
    GLRecorder& operator=(const GLRecorder&) = delete;

    // Formats one call the way the recorder writes it.
    template <typename... Args>
    static std::string call(const char* name, Args... args) {
        // Each argument is formatted by its C++ type, so an expected line must pass the same types
        // the entry point receives. For example, call("BindBuffer", GL_ARRAY_BUFFER, 5u) gives
        // "BindBuffer(34962, 5)", while -1 passed as a signed value prints as -1 and not as a
        // large unsigned number.
        std::string text = name;
        text += '(';
        bool first = true;
        (appendArg(text, first, args), ...);
        (void)first;
        text += ')';
        return text;
    }

    // Resets only the log. The fake GL state (`nextId`, shader maps, `integers`) is kept, so ids
    // keep counting across clears.
    void clear() {
        calls.clear();
        count = 0;
    }
    // Calls whose text starts with `prefix` ("Draw" finds both draw calls).
    std::vector<std::string> callsStartingWith(const std::string& prefix) const {
        // An empty prefix matches every call. A prefix longer than a call never matches it.
        std::vector<std::string> out;
        for (const std::string& c : calls) {
            if (c.compare(0, prefix.size(), prefix) == 0) out.push_back(c);
        }
        return out;
    }
    bool has(const std::string& line) const {
        // Matches whole lines only, so the arguments must match exactly.
        return std::find(calls.begin(), calls.end(), line) != calls.end();
    }

    std::vector<std::string> calls;
    // Counted even when `keepText` is false.
    size_t count = 0;       // calls since the last clear
    bool keepText = true;   // false: only count (benchmarks)

    // Fake GL answers.
    std::map<GLenum, GLint> integers;
    // Returned for every CheckFramebufferStatus call, whatever the target.
    GLenum framebufferStatus = GL_FRAMEBUFFER_COMPLETE;
    // Queued errors. Each GetError takes one from the front, and GL_NO_ERROR is returned once the
    // queue is empty.
    std::deque<GLenum> errors;
    // LinkProgram has no fake, so nothing happens at link time; this flag is read each time
    // LINK_STATUS is queried.
    bool linkSucceeds = true;
    std::string failMarker = "#error";
    std::vector<FakeVariable> attributes;
    std::vector<FakeVariable> uniforms;
    // Keyed by shader id and filled by ShaderSource. Reading an unknown id inserts an empty
    // source, which compiles unless `failMarker` is empty.
    std::map<GLuint, std::string> shaderSources;
    std::map<GLuint, GLenum> shaderTypes;
    std::map<GLuint, std::vector<GLuint>> attachedShaders;
    // One counter for buffers, textures, frame buffers, render buffers, shaders and programs, so
    // no two objects share a name. It starts at 1, so 0 is never handed out.
    GLuint nextId = 1;

private:
    // The branch is chosen at compile time. nullptr and null pointers print as "null", other
    // pointers as %p, floats as %g and signed integers as %lld. Everything else, including bool,
    // GLboolean and enums, prints as an unsigned number.
    template <typename T>
    static void appendArg(std::string& text, bool& first, T value) {
        if (!first) text += ", ";
        first = false;
        char buffer[64];
        if constexpr (std::is_null_pointer_v<T>) {
            text += "null";
            return;
        } else if constexpr (std::is_pointer_v<T>) {
            if (value == nullptr) {
                text += "null";
                return;
            }
            snprintf(buffer, sizeof buffer, "%p", reinterpret_cast<const void*>(value));
        } else if constexpr (std::is_floating_point_v<T>) {
            snprintf(buffer, sizeof buffer, "%g", static_cast<double>(value));
        } else if constexpr (std::is_signed_v<T>) {
            snprintf(buffer, sizeof buffer, "%lld", static_cast<long long>(value));
        } else {
            snprintf(buffer, sizeof buffer, "%llu", static_cast<unsigned long long>(value));
        }
        text += buffer;
    }

    // One slot shared by all recorders. The static `rec*` entry points get no object, so they find
    // the recorder here.
    static GLRecorder*& active() {
        static GLRecorder* recorder = nullptr;
        return recorder;
    }

    template <typename... Args>
    void record(const char* name, Args... args) {
        ++count;
        if (keepText) calls.push_back(call(name, args...));
    }

    // With `cutSubscript`, "u_colors[0]" answers both "u_colors" and "u_colors[0]", cut at the
    // last '['. Attributes are looked up with their full name only.
    static const FakeVariable* findVariable(const std::vector<FakeVariable>& list,
                                            const char* name, bool cutSubscript) {
        for (const FakeVariable& v : list) {
            std::string n = v.name;
            if (cutSubscript) {
                const size_t bracket = n.rfind('[');
                if (bracket != std::string::npos) n.resize(bracket);
            }
            if (n == name || v.name == name) return &v;
        }
        return nullptr;
    }

    void genIds(GLsizei n, GLuint* ids) {
        // A null `ids` array gets nothing written, and `nextId` does not advance.
        for (GLsizei i = 0; ids && i < n; ++i) ids[i] = nextId++;
    }

    // Copies at most bufSize - 1 characters and terminates the string; `length` excludes the
    // terminator. For example, "fake link error" (15 characters) with bufSize 8 gives 7 characters
    // and length 7. A null or empty buffer leaves `length` unset.
    static void copyString(const std::string& s, GLsizei bufSize, GLsizei* length, GLchar* out) {
        if (!out || bufSize <= 0) return;
        const size_t n = std::min(s.size(), static_cast<size_t>(bufSize - 1));
        memcpy(out, s.data(), n);
        out[n] = '\0';
        if (length) *length = static_cast<GLsizei>(n);
    }

    static GLint maxNameLength(const std::vector<FakeVariable>& list) {
        GLint length = 0;
        // Counts the terminator: for example, "a_pos" gives 6. An empty list gives 0.
        for (const FakeVariable& v : list) length = std::max<GLint>(length, v.name.size() + 1);
        return length;
    }

    // Answers of the fake GL, by entry point.
    GLenum fakeCheckFramebufferStatus(GLenum) { return framebufferStatus; }
    GLenum fakeGetError() {
        if (errors.empty()) return GL_NO_ERROR;
        const GLenum e = errors.front();
        errors.pop_front();
        return e;
    }
    GLuint fakeCreateProgram() { return nextId++; }
    // Any non-zero name counts, including deleted programs and shader or buffer ids.
    GLboolean fakeIsProgram(GLuint id) { return id != 0 ? GL_TRUE : GL_FALSE; }
    GLuint fakeCreateShader(GLenum type) {
        // The type is stored under the id that is about to be returned, before the counter moves
        // on.
        shaderTypes[nextId] = type;
        return nextId++;
    }
    void fakeAttachShader(GLuint program, GLuint shader) { attachedShaders[program].push_back(shader); }
    void fakeDetachShader(GLuint program, GLuint shader) {
        // Removes every copy of `shader`. An unknown program gets an empty list created.
        std::vector<GLuint>& list = attachedShaders[program];
        list.erase(std::remove(list.begin(), list.end(), shader), list.end());
    }
    void fakeGetAttachedShaders(GLuint program, GLsizei maxCount, GLsizei* count, GLuint* shaders) {
        const std::vector<GLuint>& list = attachedShaders[program];
        GLsizei n = 0;
        // Copies at most `maxCount` ids, and `count` reports how many were copied, not the total.
        for (; n < maxCount && static_cast<size_t>(n) < list.size(); ++n) {
            if (shaders) shaders[n] = list[static_cast<size_t>(n)];
        }
        if (count) *count = n;
    }
    void fakeGenBuffers(GLsizei n, GLuint* ids) { genIds(n, ids); }
    void fakeGenFramebuffers(GLsizei n, GLuint* ids) { genIds(n, ids); }
    void fakeGenRenderbuffers(GLsizei n, GLuint* ids) { genIds(n, ids); }
    void fakeGenTextures(GLsizei n, GLuint* ids) { genIds(n, ids); }
    void fakeGetIntegerv(GLenum pname, GLint* data) {
        auto it = integers.find(pname);
        if (data) *data = it == integers.end() ? 0 : it->second;
    }
    void fakeShaderSource(GLuint shader, GLsizei count, const GLchar* const* strings,
                          const GLint*) {
        std::string source;
        // The lengths argument is ignored, so each string must be null-terminated.
        for (GLsizei i = 0; strings && i < count; ++i) source += strings[i];
        shaderSources[shader] = source;
    }
    void fakeGetShaderiv(GLuint shader, GLenum pname, GLint* params) {
        const std::string& source = shaderSources[shader];
        if (!params) return;
        switch (pname) {
            case GL_COMPILE_STATUS:
                *params = source.find(failMarker) == std::string::npos ? GL_TRUE : GL_FALSE;
                break;
            case GL_SHADER_SOURCE_LENGTH:
                *params = static_cast<GLint>(source.size() + 1);
                break;
            case GL_INFO_LOG_LENGTH:
                *params = static_cast<GLint>(sizeof("fake compile error"));
                break;
            case GL_SHADER_TYPE:
                *params = static_cast<GLint>(shaderTypes[shader]);
                break;
            default:
                *params = 0;
        }
    }
    void fakeGetShaderSource(GLuint shader, GLsizei bufSize, GLsizei* length, GLchar* out) {
        copyString(shaderSources[shader], bufSize, length, out);
    }
    void fakeGetShaderInfoLog(GLuint, GLsizei bufSize, GLsizei* length, GLchar* out) {
        copyString("fake compile error", bufSize, length, out);
    }
    void fakeGetProgramInfoLog(GLuint, GLsizei bufSize, GLsizei* length, GLchar* out) {
        copyString("fake link error", bufSize, length, out);
    }
    void fakeGetProgramiv(GLuint program, GLenum pname, GLint* params) {
        if (!params) return;
        switch (pname) {
            // The only answer that depends on `program`. Active attributes and uniforms are the
            // same lists for every program.
            case GL_ATTACHED_SHADERS: *params = static_cast<GLint>(attachedShaders[program].size()); break;
            case GL_LINK_STATUS: *params = linkSucceeds ? GL_TRUE : GL_FALSE; break;
            case GL_INFO_LOG_LENGTH: *params = static_cast<GLint>(sizeof("fake link error")); break;
            case GL_ACTIVE_ATTRIBUTES: *params = static_cast<GLint>(attributes.size()); break;
            case GL_ACTIVE_ATTRIBUTE_MAX_LENGTH: *params = maxNameLength(attributes); break;
            case GL_ACTIVE_UNIFORMS: *params = static_cast<GLint>(uniforms.size()); break;
            case GL_ACTIVE_UNIFORM_MAX_LENGTH: *params = maxNameLength(uniforms); break;
            default: *params = 0;
        }
    }
    void activeVariable(const std::vector<FakeVariable>& list, GLuint index, GLsizei bufSize,
                        GLsizei* length, GLint* size, GLenum* type, GLchar* name) {
        // An index past the list leaves every output untouched.
        if (index >= list.size()) return;
        const FakeVariable& v = list[index];
        copyString(v.name, bufSize, length, name);
        if (size) *size = v.size;
        if (type) *type = v.type;
    }
    void fakeGetActiveAttrib(GLuint, GLuint index, GLsizei bufSize, GLsizei* length, GLint* size,
                             GLenum* type, GLchar* name) {
        activeVariable(attributes, index, bufSize, length, size, type, name);
    }
    void fakeGetActiveUniform(GLuint, GLuint index, GLsizei bufSize, GLsizei* length, GLint* size,
                              GLenum* type, GLchar* name) {
        activeVariable(uniforms, index, bufSize, length, size, type, name);
    }
    GLint fakeGetAttribLocation(GLuint, const GLchar* name) {
        const FakeVariable* v = findVariable(attributes, name, false);
        // -1 for a name not in `attributes`.
        return v ? v->location : -1;
    }
    GLint fakeGetUniformLocation(GLuint, const GLchar* name) {
        const FakeVariable* v = findVariable(uniforms, name, true);
        return v ? v->location : -1;
    }

    // Picks the fake answer for the entry points above, nothing for the rest.
#define TARVO_REC_HAS_FAKE(name)                                                          \
    template <typename T, typename = void>                                                \
    struct HasFake##name : std::false_type {};                                            \
    template <typename T>                                                                 \
    struct HasFake##name<T, std::void_t<decltype(&T::fake##name)>> : std::true_type {};
// For each GL entry point, defines HasFake<name>, which is true when GLRecorder has a member named
// fake<name>. The trait is tested through the generic lambda's parameter type in each entry point,
// so the test waits until instantiation, when the class is complete, and a fake call is only
// compiled where the member exists.
#define TARVO_REC_TRAITS(ret, name, params, args) TARVO_REC_HAS_FAKE(name)
    TARVO_GL_FUNCTIONS(TARVO_REC_TRAITS)
#undef TARVO_REC_TRAITS
#undef TARVO_REC_HAS_FAKE

#define TARVO_REC_ENTRY(ret, name, params, args)                             \
    static ret rec##name params {                                            \
        GLRecorder* self = active();                                         \
        self->record(#name TARVO_REC_COMMA args);                            \
        if (self->_forward) return self->_next.name args;                    \
        return [&](auto* s) -> ret {                                         \
            using Self = std::remove_pointer_t<decltype(s)>;                 \
            if constexpr (HasFake##name<Self>::value) {                      \
                return s->fake##name args;                                   \
            } else {                                                         \
                return ret();                                                \
            }                                                                \
        }(self);                                                             \
    }
#define TARVO_REC_COMMA_UNPACK(...) __VA_OPT__(, ) __VA_ARGS__
#define TARVO_REC_COMMA TARVO_REC_COMMA_UNPACK
    TARVO_GL_FUNCTIONS(TARVO_REC_ENTRY)
#undef TARVO_REC_ENTRY
#undef TARVO_REC_COMMA
#undef TARVO_REC_COMMA_UNPACK

    static GLApi recordingApi() {
        // Every entry in the list gets its recording function. A call first records itself, then
        // forwards to `_next` or answers with its fake; an entry point with no fake returns a
        // value-initialized result (0 or null).
        GLApi api;
#define TARVO_REC_ASSIGN(ret, name, params, args) api.name = &GLRecorder::rec##name;
        TARVO_GL_FUNCTIONS(TARVO_REC_ASSIGN)
#undef TARVO_REC_ASSIGN
        return api;
    }

    // Copy of the forwarded table, read only when `_forward` is set.
    GLApi _next;
    bool _forward = false;
    // The table that was in place before this recorder, put back by the destructor.
    GLApi _previousApi;
    // The recorder that was active before this one, made active again by the destructor.
    GLRecorder* _previousActive = nullptr;
};

}  // namespace testing
}  // namespace renderer
}  // namespace tarvo2d
