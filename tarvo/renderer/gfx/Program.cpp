/*
 * Turns a pair of shader sources into a linked GL program and records its active attributes and
 * uniforms, each keyed by `hashName`. `init` only stores the sources and takes the next program
 * number. `link` compiles, links through the state cache so the cache learns which attribute
 * arrays the program reads, and then lists the attributes and uniforms. Each uniform gets a setter
 * from one of two tables keyed by GL type, one for single values and one for arrays. A setter
 * passes values straight to GL, or through a scratch conversion when they are stored as the other
 * scalar kind.
 */
#include "renderer/gfx/Program.h"

#include "renderer/gfx/GFXLog.h"
#include "renderer/gfx/GLDispatch.h"
#include "renderer/gfx/GLStateCache.h"
#include "renderer/gfx/NameHash.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <unordered_map>

namespace tarvo2d {
namespace renderer {

namespace {

// Incremented by every `init`; being unsigned, it wraps to 0 after 2^32 programs.
uint32_t s_nextProgramId = 0;

// Clamps before casting, because converting a float outside the int range is undefined behaviour.
// For example, 3.7 gives 3, -3.7 gives -3, 1e10 gives INT_MAX and NaN gives 0.
GLint floatToInt(float v) {
    if (std::isnan(v)) return 0;
    if (v >= 2147483520.0f) return INT_MAX;
    if (v <= -2147483648.0f) return INT_MIN;
    return static_cast<GLint>(v);  // toward zero
}

// Scratch for converted elements (main thread only); grows once and stays.
std::vector<GLfloat>& floatScratch() {
    static std::vector<GLfloat> scratch;
    return scratch;
}
std::vector<GLint>& intScratch() {
    static std::vector<GLint> scratch;
    return scratch;
}

// Element conversions for a value stored as the other kind of scalar. Kept
// out of line so the setters' common path (no conversion) is a tail call.
[[gnu::noinline]] const GLfloat* intsToFloats(const void* value, size_t scalars) {
    std::vector<GLfloat>& out = floatScratch();
    // Reuses the capacity of earlier calls, so the next conversion to floats overwrites the
    // returned data. GL copies uniform values during the call, which is all the setters need.
    out.resize(scalars);
    const GLint* in = static_cast<const GLint*>(value);
    for (size_t i = 0; i < scalars; ++i) out[i] = static_cast<GLfloat>(in[i]);
    return out.data();
}

[[gnu::noinline]] const GLint* floatsToInts(const void* value, size_t scalars) {
    std::vector<GLint>& out = intScratch();
    out.resize(scalars);
    const GLfloat* in = static_cast<const GLfloat*>(value);
    for (size_t i = 0; i < scalars; ++i) out[i] = floatToInt(in[i]);
    return out.data();
}

size_t scalars(GLsizei count, int components) {
    return static_cast<size_t>(count) * static_cast<size_t>(components);
}

// The count is ignored and exactly one element is read. A stored float is truncated toward zero,
// so 2.9 given for a sampler selects unit 2.
void setInt1(GLint location, GLsizei, const void* value, UniformElementType type) {
    if (type == UniformElementType::INT) {
        return gl().Uniform1i(location, *static_cast<const GLint*>(value));
    }
    gl().Uniform1i(location, floatToInt(*static_cast<const GLfloat*>(value)));
}
void setFloat1(GLint location, GLsizei, const void* value, UniformElementType type) {
    if (type == UniformElementType::FLOAT) {
        return gl().Uniform1f(location, *static_cast<const GLfloat*>(value));
    }
    gl().Uniform1f(location, static_cast<GLfloat>(*static_cast<const GLint*>(value)));
}

// One setter per GL entry point taking (location, count, elements). The
// conversion path is a separate function, so the common path stays a bare
// jump to GL.
#define TARVO_SETTER(name, Stored, Scalar, convert, call, components, ...)                     \
    [[gnu::noinline]] void name##Converted(GLint location, GLsizei count, const void* value) { \
        gl().call(location, count, __VA_ARGS__ convert(value, scalars(count, components)));     \
    }                                                                                          \
    void name(GLint location, GLsizei count, const void* value, UniformElementType type) {     \
        if (type != UniformElementType::Stored) {                                              \
            return name##Converted(location, count, value);                                    \
        }                                                                                      \
        gl().call(location, count, __VA_ARGS__ static_cast<const Scalar*>(value));              \
    }
#define TARVO_FLOAT_SETTER(name, call, components) \
    TARVO_SETTER(name, FLOAT, GLfloat, intsToFloats, call, components, )
#define TARVO_INT_SETTER(name, call, components) \
    TARVO_SETTER(name, INT, GLint, floatsToInts, call, components, )
// The trailing `GL_FALSE,` becomes the transpose argument, so the call is (location, count,
// GL_FALSE, pointer). The component count is the number of floats in the matrix.
#define TARVO_MATRIX_SETTER(name, call, components) \
    TARVO_SETTER(name, FLOAT, GLfloat, intsToFloats, call, components, GL_FALSE, )
// Each line defines a setter and its out-of-line `Converted` twin. The component count sizes the
// conversion: setMat3 with a count of 2 converts 18 scalars.
TARVO_INT_SETTER(setInt1v, Uniform1iv, 1)
TARVO_FLOAT_SETTER(setFloat1v, Uniform1fv, 1)
TARVO_FLOAT_SETTER(setFloat2v, Uniform2fv, 2)
TARVO_FLOAT_SETTER(setFloat3v, Uniform3fv, 3)
TARVO_FLOAT_SETTER(setFloat4v, Uniform4fv, 4)
TARVO_INT_SETTER(setInt2v, Uniform2iv, 2)
TARVO_INT_SETTER(setInt3v, Uniform3iv, 3)
TARVO_INT_SETTER(setInt4v, Uniform4iv, 4)
TARVO_MATRIX_SETTER(setMat2, UniformMatrix2fv, 4)
TARVO_MATRIX_SETTER(setMat3, UniformMatrix3fv, 9)
TARVO_MATRIX_SETTER(setMat4, UniformMatrix4fv, 16)
#undef TARVO_FLOAT_SETTER
#undef TARVO_INT_SETTER
#undef TARVO_MATRIX_SETTER
#undef TARVO_SETTER

using SetterTable = std::unordered_map<GLenum, Program::UniformSetter>;

// Only the scalar int, bool, sampler and float entries differ between the tables: single setters
// send one value, and array setters pass the count on. Bools use the int calls, and samplers use
// Uniform1i(v) with their unit. A type left out of the tables gets a null setter from `lookup`.
SetterTable makeTable(bool arrays) {
    SetterTable table;
    for (GLenum t : {GL_INT, GL_BOOL, GL_SAMPLER_2D, GL_SAMPLER_CUBE}) {
        table[t] = arrays ? &setInt1v : &setInt1;
    }
    table[GL_FLOAT] = arrays ? &setFloat1v : &setFloat1;
    table[GL_FLOAT_VEC2] = &setFloat2v;
    table[GL_FLOAT_VEC3] = &setFloat3v;
    table[GL_FLOAT_VEC4] = &setFloat4v;
    table[GL_INT_VEC2] = &setInt2v;
    table[GL_INT_VEC3] = &setInt3v;
    table[GL_INT_VEC4] = &setInt4v;
    table[GL_BOOL_VEC2] = &setInt2v;
    table[GL_BOOL_VEC3] = &setInt3v;
    table[GL_BOOL_VEC4] = &setInt4v;
    table[GL_FLOAT_MAT2] = &setMat2;
    table[GL_FLOAT_MAT3] = &setMat3;
    table[GL_FLOAT_MAT4] = &setMat4;
    return table;
}

const SetterTable& singleTable() {
    static const SetterTable table = makeTable(false);
    return table;
}
const SetterTable& arrayTable() {
    static const SetterTable table = makeTable(true);
    return table;
}

// Both tables are built before main, as the programs expect.
[[maybe_unused]] const bool s_tablesReady = (singleTable(), arrayTable(), true);

Program::UniformSetter lookup(const SetterTable& table, GLenum type) {
    auto it = table.find(type);
    return it == table.end() ? nullptr : it->second;
}

}  // namespace

Program::UniformSetter Program::singleSetter(GLenum type) { return lookup(singleTable(), type); }
Program::UniformSetter Program::arraySetter(GLenum type) { return lookup(arrayTable(), type); }

Program::Program() = default;

// Deleted through the cache so its record of the program is dropped. An id of 0, left by a program
// that was never linked, is ignored by glDeleteProgram.
Program::~Program() { GLStateCache::deleteProgram(_glID); }

// Null sources become empty strings. Clearing `_linked` makes the next `link` compile these
// sources; no GL call is made until then.
bool Program::init(DeviceGraphics* /*device*/, const char* vertSource, const char* fragSource) {
    _vertSource = vertSource ? vertSource : "";
    _fragSource = fragSource ? fragSource : "";
    _id = s_nextProgramId++;
    _linked = false;
    return true;
}

GLuint Program::compile(GLenum type, const std::string& source) {
    const GLuint shader = gl().CreateShader(type);
    const GLchar* text = source.c_str();
    gl().ShaderSource(shader, 1, &text, nullptr);
    gl().CompileShader(shader);
    GLint status = GL_FALSE;
    gl().GetShaderiv(shader, GL_COMPILE_STATUS, &status);
    // On success the caller owns the shader. On failure, the source as GL holds it and the info
    // log are logged, the shader is deleted and 0 is returned.
    if (status) {
        return shader;
    }
    GLint length = 0;
    gl().GetShaderiv(shader, GL_SHADER_SOURCE_LENGTH, &length);
    // The extra zero byte keeps the text terminated even when GL reports a length of 0 or less and
    // nothing is read.
    std::vector<GLchar> shown(static_cast<size_t>(std::max(length, 0)) + 1, '\0');
    if (length > 0) {
        gl().GetShaderSource(shader, length, nullptr, shown.data());
    }
    gfxLog("E/renderer (86): ERROR: Failed to compile shader:\n%s\n", shown.data());
    GLint logLength = 0;
    gl().GetShaderiv(shader, GL_INFO_LOG_LENGTH, &logLength);
    std::vector<GLchar> log(static_cast<size_t>(std::max(logLength, 0)) + 1, '\0');
    if (logLength > 0) {
        gl().GetShaderInfoLog(shader, logLength, nullptr, log.data());
    }
    gfxLog("E/renderer (89): %s\n", log.data());
    gl().DeleteShader(shader);
    return 0;
}

void Program::link() {
    // A linked program is never relinked. A failed link leaves `_linked` false, so each later call
    // compiles again.
    if (_linked) {
        return;
    }
    const GLuint vert = compile(GL_VERTEX_SHADER, _vertSource);
    if (vert == 0) {
        return;
    }
    const GLuint frag = compile(GL_FRAGMENT_SHADER, _fragSource);
    // Deleting the vertex shader here keeps a fragment compile failure from leaking it.
    if (frag == 0) {
        gl().DeleteShader(vert);
        return;
    }
    const GLuint program = gl().CreateProgram();
    gl().AttachShader(program, vert);
    gl().AttachShader(program, frag);
    GLStateCache::linkProgram(program);
    GLint status = GL_TRUE;
    gl().GetProgramiv(program, GL_LINK_STATUS, &status);
    // On failure the program and both shaders are deleted, and every earlier record, `_glID`
    // included, stays as it was.
    if (!status) {
        gfxLog("E/renderer (293): ERROR: Failed to link program: %u\n", program);
        GLint logLength = 0;
        gl().GetProgramiv(program, GL_INFO_LOG_LENGTH, &logLength);
        std::vector<GLchar> log(static_cast<size_t>(std::max(logLength, 0)) + 1, '\0');
        if (logLength > 0) {
            gl().GetProgramInfoLog(program, logLength, nullptr, log.data());
        }
        gfxLog("E/renderer (295): %s\n", log.data());
        gl().DeleteShader(vert);
        gl().DeleteShader(frag);
        GLStateCache::deleteProgram(program);
        return;
    }
    // The shaders are still attached, so GL only flags them for deletion and frees them with the
    // program.
    gl().DeleteShader(vert);
    gl().DeleteShader(frag);
    _glID = program;
    // The lists and both layout markers start empty again, so nothing recorded for an earlier
    // program survives.
    _attributes.clear();
    _uniforms.clear();
    _uniformValues.clear();
    _uniformValuesLayout = 0;
    _attributeElements.clear();
    _attributeElementsFormat = 0;

    GLint count = 0;
    gl().GetProgramiv(program, GL_ACTIVE_ATTRIBUTES, &count);
    if (count > 0) {
        GLint maxLength = 0;
        gl().GetProgramiv(program, GL_ACTIVE_ATTRIBUTE_MAX_LENGTH, &maxLength);
        if (maxLength > 0) {
            // GL's maximum length counts the terminator. The extra byte and the write below keep
            // each name terminated whatever the driver writes.
            std::vector<GLchar> name(static_cast<size_t>(maxLength) + 1, '\0');
            for (GLint i = 0; i < count; ++i) {
                GLint size = 0;
                GLenum type = 0;
                gl().GetActiveAttrib(program, static_cast<GLuint>(i), maxLength, nullptr, &size,
                                     &type, name.data());
                name[static_cast<size_t>(maxLength)] = '\0';
                Attribute attribute;
                attribute.name = name.data();
                attribute.hashName = hashName(attribute.name);
                attribute.size = size;
                // The active index is not the location, so the location is asked for by name. The
                // size is the array length, and 1 for a plain attribute.
                attribute.location = gl().GetAttribLocation(program, name.data());
                attribute.type = type;
                _attributes.push_back(std::move(attribute));
            }
        }
    }

    count = 0;
    gl().GetProgramiv(program, GL_ACTIVE_UNIFORMS, &count);
    if (count > 0) {
        GLint maxLength = 0;
        gl().GetProgramiv(program, GL_ACTIVE_UNIFORM_MAX_LENGTH, &maxLength);
        if (maxLength > 0) {
            std::vector<GLchar> name(static_cast<size_t>(maxLength) + 1, '\0');
            for (GLint i = 0; i < count; ++i) {
                GLint size = 0;
                GLenum type = 0;
                gl().GetActiveUniform(program, static_cast<GLuint>(i), maxLength, nullptr, &size,
                                      &type, name.data());
                name[static_cast<size_t>(maxLength)] = '\0';
                std::string uniformName = name.data();
                bool isArray = false;
                // GL reports an array uniform as its first element, for example "lights[0]".
                // Cutting at the last '[' leaves "lights", whose location GL resolves to element
                // 0. A maximum length of 3 or less, terminator included, cannot hold a name plus
                // "[0]".
                if (maxLength > 3) {
                    const size_t bracket = uniformName.rfind('[');
                    if (bracket != std::string::npos) {
                        uniformName.resize(bracket);
                        isArray = true;
                    }
                }
                Uniform uniform;
                uniform.location = gl().GetUniformLocation(program, uniformName.c_str());
                // glGetError returns the oldest pending error and clears it, so this also reports
                // an error left by any earlier call.
                const GLenum error = gl().GetError();
                if (error != GL_NO_ERROR) {
                    gfxLog("E/renderer (371): error: 0x%x  uniformName: %s\n", error,
                           uniformName.c_str());
                }
                uniform.hashName = hashName(uniformName);
                uniform.name = std::move(uniformName);
                uniform.type = type;
                // Each scalar is stored in 4 bytes, as a GLint or a GLfloat, so a 3-component type
                // takes 12 bytes.
                uniform.elementBytes = static_cast<uint32_t>(Uniform::componentsOf(type)) * 4;
                if (isArray) {
                    uniform.size = size;
                    uniform.setter = arraySetter(type);
                } else {
                    uniform.size = -1;
                    uniform.setter = singleSetter(type);
                }
                _uniforms.push_back(std::move(uniform));
            }
        }
    }
    _linked = true;
}

}  // namespace renderer
}  // namespace tarvo2d
