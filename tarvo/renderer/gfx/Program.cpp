#include "renderer/gfx/Program.h"

#include "renderer/gfx/GFXLog.h"
#include "renderer/gfx/GLDispatch.h"
#include "renderer/gfx/NameHash.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <unordered_map>

namespace tarvo2d {
namespace renderer {

namespace {

uint32_t s_nextProgramId = 0;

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

const GLfloat* asFloats(const void* value, UniformElementType type, size_t scalars) {
    if (type == UniformElementType::FLOAT) {
        return static_cast<const GLfloat*>(value);
    }
    std::vector<GLfloat>& out = floatScratch();
    out.resize(scalars);
    const GLint* in = static_cast<const GLint*>(value);
    for (size_t i = 0; i < scalars; ++i) out[i] = static_cast<GLfloat>(in[i]);
    return out.data();
}

const GLint* asInts(const void* value, UniformElementType type, size_t scalars) {
    if (type == UniformElementType::INT) {
        return static_cast<const GLint*>(value);
    }
    std::vector<GLint>& out = intScratch();
    out.resize(scalars);
    const GLfloat* in = static_cast<const GLfloat*>(value);
    for (size_t i = 0; i < scalars; ++i) out[i] = floatToInt(in[i]);
    return out.data();
}

size_t scalars(GLsizei count, int components) {
    return static_cast<size_t>(count) * static_cast<size_t>(components);
}

void setInt1(GLint location, GLsizei, const void* value, UniformElementType type) {
    gl().Uniform1i(location, asInts(value, type, 1)[0]);
}
void setFloat1(GLint location, GLsizei, const void* value, UniformElementType type) {
    gl().Uniform1f(location, asFloats(value, type, 1)[0]);
}
void setInt1v(GLint location, GLsizei count, const void* value, UniformElementType type) {
    gl().Uniform1iv(location, count, asInts(value, type, scalars(count, 1)));
}
void setFloat1v(GLint location, GLsizei count, const void* value, UniformElementType type) {
    gl().Uniform1fv(location, count, asFloats(value, type, scalars(count, 1)));
}
void setFloat2v(GLint location, GLsizei count, const void* value, UniformElementType type) {
    gl().Uniform2fv(location, count, asFloats(value, type, scalars(count, 2)));
}
void setFloat3v(GLint location, GLsizei count, const void* value, UniformElementType type) {
    gl().Uniform3fv(location, count, asFloats(value, type, scalars(count, 3)));
}
void setFloat4v(GLint location, GLsizei count, const void* value, UniformElementType type) {
    gl().Uniform4fv(location, count, asFloats(value, type, scalars(count, 4)));
}
void setInt2v(GLint location, GLsizei count, const void* value, UniformElementType type) {
    gl().Uniform2iv(location, count, asInts(value, type, scalars(count, 2)));
}
void setInt3v(GLint location, GLsizei count, const void* value, UniformElementType type) {
    gl().Uniform3iv(location, count, asInts(value, type, scalars(count, 3)));
}
void setInt4v(GLint location, GLsizei count, const void* value, UniformElementType type) {
    gl().Uniform4iv(location, count, asInts(value, type, scalars(count, 4)));
}
void setMat2(GLint location, GLsizei count, const void* value, UniformElementType type) {
    gl().UniformMatrix2fv(location, count, GL_FALSE, asFloats(value, type, scalars(count, 4)));
}
void setMat3(GLint location, GLsizei count, const void* value, UniformElementType type) {
    gl().UniformMatrix3fv(location, count, GL_FALSE, asFloats(value, type, scalars(count, 9)));
}
void setMat4(GLint location, GLsizei count, const void* value, UniformElementType type) {
    gl().UniformMatrix4fv(location, count, GL_FALSE, asFloats(value, type, scalars(count, 16)));
}

using SetterTable = std::unordered_map<GLenum, Program::UniformSetter>;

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

int Program::Uniform::componentsOf(GLenum type) {
    switch (type) {
        case GL_FLOAT_VEC2:
        case GL_INT_VEC2:
        case GL_BOOL_VEC2:
            return 2;
        case GL_FLOAT_VEC3:
        case GL_INT_VEC3:
        case GL_BOOL_VEC3:
            return 3;
        case GL_FLOAT_VEC4:
        case GL_INT_VEC4:
        case GL_BOOL_VEC4:
        case GL_FLOAT_MAT2:
            return 4;
        case GL_FLOAT_MAT3:
            return 9;
        case GL_FLOAT_MAT4:
            return 16;
        default:
            return 1;
    }
}

void Program::Uniform::setUniform(const void* value, UniformElementType elementType, size_t count,
                                  size_t bytes) const {
    if (setter == nullptr || value == nullptr) {
        return;
    }
    size_t n = count;
    if (size == -1) {
        n = 1;
    } else if (size >= 1) {
        n = std::min(static_cast<size_t>(size), count);
    }
    const size_t elementBytes = static_cast<size_t>(componentsOf(type)) * 4;
    n = std::min(n, bytes / elementBytes);
    if (n == 0 || n > static_cast<size_t>(INT_MAX)) {
        return;
    }
    setter(location, static_cast<GLsizei>(n), value, elementType);
}

Program::Program() = default;

Program::~Program() { gl().DeleteProgram(_glID); }

bool Program::init(DeviceGraphics* device, const char* vertSource, const char* fragSource) {
    _device = device;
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
    if (status) {
        return shader;
    }
    GLint length = 0;
    gl().GetShaderiv(shader, GL_SHADER_SOURCE_LENGTH, &length);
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
    if (_linked) {
        return;
    }
    const GLuint vert = compile(GL_VERTEX_SHADER, _vertSource);
    if (vert == 0) {
        return;
    }
    const GLuint frag = compile(GL_FRAGMENT_SHADER, _fragSource);
    if (frag == 0) {
        gl().DeleteShader(vert);
        return;
    }
    const GLuint program = gl().CreateProgram();
    gl().AttachShader(program, vert);
    gl().AttachShader(program, frag);
    gl().LinkProgram(program);
    GLint status = GL_TRUE;
    gl().GetProgramiv(program, GL_LINK_STATUS, &status);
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
        gl().DeleteProgram(program);
        return;
    }
    gl().DeleteShader(vert);
    gl().DeleteShader(frag);
    _glID = program;
    _attributes.clear();
    _uniforms.clear();

    GLint count = 0;
    gl().GetProgramiv(program, GL_ACTIVE_ATTRIBUTES, &count);
    if (count > 0) {
        GLint maxLength = 0;
        gl().GetProgramiv(program, GL_ACTIVE_ATTRIBUTE_MAX_LENGTH, &maxLength);
        if (maxLength > 0) {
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
                if (maxLength > 3) {
                    const size_t bracket = uniformName.rfind('[');
                    if (bracket != std::string::npos) {
                        uniformName.resize(bracket);
                        isArray = true;
                    }
                }
                Uniform uniform;
                uniform.location = gl().GetUniformLocation(program, uniformName.c_str());
                const GLenum error = gl().GetError();
                if (error != GL_NO_ERROR) {
                    gfxLog("E/renderer (371): error: 0x%x  uniformName: %s\n", error,
                           uniformName.c_str());
                }
                uniform.hashName = hashName(uniformName);
                uniform.name = std::move(uniformName);
                uniform.type = type;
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
