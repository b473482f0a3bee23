#include "renderer/gfx/GLStateCache.h"

#include "renderer/gfx/GLDispatch.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace tarvo2d {
namespace GLStateCache {

using renderer::gl;

namespace {

constexpr uint32_t kAllAttributes = (1u << kMaxVertexAttributes) - 1;

struct ProgramArrays {
    int32_t program = -1;
    bool linked = false;
    uint32_t attributes = 0;  // bit i: the executable reads attribute array i
};

struct State {
    std::array<TextureUnit, kMaxTextureUnits> textureUnits;
    int32_t currentTextureUnit = 0;
    int32_t arrayBuffer = -1;
    int32_t elementArrayBuffer = -1;
    int32_t vertexArray = -1;
    uint32_t enabledAttributes = 0;
    // Attributes whose enabled bit, and whose pointer record, are known to
    // match GL (set through the cache or read back from GL).
    uint32_t knownEnabled = 0;
    uint32_t knownPointers = 0;
    std::array<VertexAttributeRecord, kMaxVertexAttributes> attributes;
    int32_t currentProgram = -1;  // -1: not known
    // What each program's last link through the cache left: whether it
    // linked and, if so, the arrays its executable reads.
    std::unordered_map<uint32_t, ProgramArrays> programs;
    // The executable in use (as of the last `syncDrawState`), and the one the
    // last `useProgram` asked for when the cache knew it linked; program -1
    // where not known.
    ProgramArrays inUse;
    ProgramArrays requested;
    // Data-store sizes of buffers, read from GL once after each (re)specification.
    std::unordered_map<uint32_t, int64_t> bufferSizes;
    int32_t unpackAlignment = -1;
    bool flipY = false;
    bool premultiplyAlpha = false;
    // The copy flipped and premultiplied uploads hand to GL, between uploads.
    std::vector<uint8_t> scratch;
    GLuint defaultFramebuffer = 0;
    bool redirectActive = false;
    GLuint mainFramebuffer = 0;
    uint32_t outsideCalls = 0;
};

State& state() {
    static State s;
    return s;
}

// Scratch buffers up to this size (a 2048 x 2048 RGBA level) are kept for
// the next flipped or premultiplied upload; larger ones are freed after
// their upload.
constexpr size_t kKeptScratchBytes = 16u << 20;

// Texture units are set before main, as the window and renderer expect.
[[maybe_unused]] const bool s_textureUnitsReady = (initTextureUnits(), true);

const std::array<uint8_t, 65536>& premultiplyTable() {
    static const std::array<uint8_t, 65536> table = [] {
        std::array<uint8_t, 65536> t{};
        for (int a = 0; a < 256; ++a) {
            for (int c = 0; c < 256; ++c) {
                t[static_cast<size_t>(a * 256 + c)] = static_cast<uint8_t>((a * c + 254) / 255);
            }
        }
        return t;
    }();
    return table;
}

int formatComponents(GLenum format) {
    switch (format) {
        case GL_ALPHA:
        case GL_LUMINANCE:
        case GL_RED:
        case GL_DEPTH_COMPONENT:
            return 1;
        case GL_LUMINANCE_ALPHA:
        case GL_RG:
        case GL_DEPTH_STENCIL:
            return 2;
        case GL_RGB:
        case GL_BGR:
            return 3;
        case GL_RGBA:
        case GL_BGRA:
            return 4;
        default:
            return 0;
    }
}

}  // namespace

void initTextureUnits() {
    for (TextureUnit& unit : state().textureUnits) {
        unit = TextureUnit{};
    }
}

void invalidate() {
    State& s = state();
    s.arrayBuffer = -1;
    s.elementArrayBuffer = -1;
    s.vertexArray = -1;
    s.enabledAttributes = 0;
    s.knownEnabled = 0;
    s.knownPointers = 0;
    s.attributes.fill(VertexAttributeRecord{});
    s.currentProgram = -1;
    s.programs.clear();
    s.inUse = ProgramArrays{};
    s.requested = ProgramArrays{};
    s.bufferSizes.clear();
    s.unpackAlignment = -1;
    s.flipY = false;
    s.premultiplyAlpha = false;
    ++s.outsideCalls;
}

void noteOutsideCalls() { ++state().outsideCalls; }

uint32_t outsideCallsMark() { return state().outsideCalls; }

void activeTexture(GLenum unit) {
    const uint32_t index = unit - GL_TEXTURE0;
    if (index < static_cast<uint32_t>(kMaxTextureUnits)) {
        state().currentTextureUnit = static_cast<int32_t>(index);
    }
    gl().ActiveTexture(unit);
}

void bindTexture(GLenum target, GLuint id) {
    State& s = state();
    s.textureUnits[static_cast<size_t>(s.currentTextureUnit)] = TextureUnit{target, id};
    gl().BindTexture(target, id);
}

const TextureUnit& getTextureUnit(int index) {
    static const TextureUnit kNone{};
    if (index < 0 || index >= kMaxTextureUnits) {
        return kNone;
    }
    return state().textureUnits[static_cast<size_t>(index)];
}

void bindBuffer(GLenum target, GLuint id) {
    State& s = state();
    int32_t* cached = nullptr;
    if (target == GL_ARRAY_BUFFER) {
        cached = &s.arrayBuffer;
    } else if (target == GL_ELEMENT_ARRAY_BUFFER) {
        cached = &s.elementArrayBuffer;
    }
    if (cached) {
        if (*cached == static_cast<int32_t>(id)) {
            return;
        }
        *cached = static_cast<int32_t>(id);
    }
    gl().BindBuffer(target, id);
}

void deleteBuffers(GLsizei count, const GLuint* ids) {
    State& s = state();
    for (GLsizei i = 0; ids && i < count; ++i) {
        const int32_t id = static_cast<int32_t>(ids[i]);
        // A name may be bound at both targets: each binding is forgotten.
        if (id == s.arrayBuffer) {
            s.arrayBuffer = -1;
        }
        if (id == s.elementArrayBuffer) {
            s.elementArrayBuffer = -1;
        }
        s.bufferSizes.erase(ids[i]);
        // GL detaches a deleted buffer from the attributes of the bound vertex array.
        for (VertexAttributeRecord& record : s.attributes) {
            if (ids[i] != 0 && record.buffer == ids[i]) {
                record.buffer = 0;
            }
        }
    }
    gl().DeleteBuffers(count, ids);
}

void bufferData(GLenum target, GLsizeiptr size, const void* data, GLenum usage) {
    State& s = state();
    const int32_t bound = target == GL_ARRAY_BUFFER           ? s.arrayBuffer
                          : target == GL_ELEMENT_ARRAY_BUFFER ? s.elementArrayBuffer
                                                              : -1;
    if (bound >= 0) {
        s.bufferSizes.erase(static_cast<uint32_t>(bound));
    } else {
        s.bufferSizes.clear();
    }
    gl().BufferData(target, size, data, usage);
}

int32_t getBoundArrayBuffer() { return state().arrayBuffer; }
int32_t getBoundElementArrayBuffer() { return state().elementArrayBuffer; }
int32_t getBoundVertexArray() { return state().vertexArray; }

void bindVertexArray(GLuint id) {
    State& s = state();
    if (s.vertexArray == static_cast<int32_t>(id)) {
        return;
    }
    s.vertexArray = static_cast<int32_t>(id);
    s.knownEnabled = 0;
    s.knownPointers = 0;
    s.elementArrayBuffer = -1;
    gl().BindVertexArray(id);
}

namespace {

// Attribute locations one active attribute of `type` takes per element: one
// per matrix column, two per column of three or four doubles.
int attributeSlots(GLenum type) {
    switch (type) {
        case GL_FLOAT_MAT2:
        case GL_FLOAT_MAT2x3:
        case GL_FLOAT_MAT2x4:
        case GL_DOUBLE_MAT2:
        case GL_DOUBLE_VEC3:
        case GL_DOUBLE_VEC4:
            return 2;
        case GL_FLOAT_MAT3:
        case GL_FLOAT_MAT3x2:
        case GL_FLOAT_MAT3x4:
        case GL_DOUBLE_MAT3x2:
            return 3;
        case GL_FLOAT_MAT4:
        case GL_FLOAT_MAT4x2:
        case GL_FLOAT_MAT4x3:
        case GL_DOUBLE_MAT4x2:
        case GL_DOUBLE_MAT2x3:
        case GL_DOUBLE_MAT2x4:
            return 4;
        case GL_DOUBLE_MAT3:
        case GL_DOUBLE_MAT3x4:
            return 6;
        case GL_DOUBLE_MAT4:
        case GL_DOUBLE_MAT4x3:
            return 8;
        default:
            return 1;
    }
}

// The arrays the linked program `id` reads, asked of GL; `count` receives the
// number of its active attributes.
uint32_t activeAttributeArrays(GLuint id, GLint& count) {
    GLint maxLength = 0;
    count = 0;
    gl().GetProgramiv(id, GL_ACTIVE_ATTRIBUTES, &count);
    gl().GetProgramiv(id, GL_ACTIVE_ATTRIBUTE_MAX_LENGTH, &maxLength);
    std::string name(static_cast<size_t>(std::max(maxLength, 1)), '\0');
    uint32_t read = 0;
    for (GLint i = 0; i < count; ++i) {
        GLsizei length = 0;
        GLint size = 0;
        GLenum type = 0;
        name[0] = '\0';
        gl().GetActiveAttrib(id, static_cast<GLuint>(i), static_cast<GLsizei>(name.size()), &length, &size,
                             &type, &name[0]);
        const GLint location = gl().GetAttribLocation(id, name.c_str());
        if (location < 0) {
            // A built-in input (gl_Vertex and the like): the compatibility
            // profile feeds it from generic arrays too.
            return kAllAttributes;
        }
        const int64_t slots = static_cast<int64_t>(std::max(size, 1)) * attributeSlots(type);
        for (int64_t slot = location; slot < location + slots && slot < kMaxVertexAttributes; ++slot) {
            read |= 1u << slot;
        }
    }
    return read;
}

// Whether a vertex shader is attached to program `id`. Linked without one,
// the compatibility profile runs the fixed-function vertex stage, which
// reads gl_Vertex and the other built-in inputs from the arrays.
bool hasVertexShader(GLuint id) {
    GLint attached = 0;
    gl().GetProgramiv(id, GL_ATTACHED_SHADERS, &attached);
    if (attached <= 0) {
        return false;
    }
    std::vector<GLuint> shaders(static_cast<size_t>(attached));
    GLsizei count = 0;
    gl().GetAttachedShaders(id, attached, &count, shaders.data());
    for (GLsizei i = 0; i < count && i < attached; ++i) {
        GLint type = 0;
        gl().GetShaderiv(shaders[static_cast<size_t>(i)], GL_SHADER_TYPE, &type);
        if (type == GL_VERTEX_SHADER) {
            return true;
        }
    }
    return false;
}

// What the executable of the program in use reads when the cache has not
// seen that program linked: asked of GL once. A program whose last link
// failed may still run an earlier executable, of which GL tells nothing, and
// a program without active attributes may run the fixed-function vertex
// stage (its shaders may have been attached or detached since its link):
// either is taken as reading every array.
ProgramArrays arraysOfUnrecorded(State& s, GLuint id) {
    ProgramArrays found{static_cast<int32_t>(id), false, 0};
    if (id == 0) {
        return found;
    }
    const auto recorded = s.programs.find(id);
    if (recorded != s.programs.end()) {
        found = recorded->second;
    } else {
        GLint linked = GL_FALSE;
        gl().GetProgramiv(id, GL_LINK_STATUS, &linked);
        found.linked = linked != GL_FALSE;
        if (found.linked) {
            GLint count = 0;
            found.attributes = activeAttributeArrays(id, count);
            if (count == 0) {
                found.attributes = kAllAttributes;
            }
        }
        s.programs[id] = found;
    }
    if (!found.linked) {
        found.attributes = kAllAttributes;
    }
    return found;
}

}  // namespace

void useProgram(GLuint id) {
    State& s = state();
    s.currentProgram = id == 0 ? 0 : -1;
    if (id == 0) {
        s.inUse = ProgramArrays{0, false, 0};
        s.requested = ProgramArrays{};
    } else {
        // A program known to have linked is what GL takes; any other one GL
        // may refuse, keeping what it took before (which stays asked for).
        const auto recorded = s.programs.find(id);
        if (recorded != s.programs.end() && recorded->second.linked) {
            s.requested = recorded->second;
        }
    }
    gl().UseProgram(id);
}

void linkProgram(GLuint id) {
    gl().LinkProgram(id);
    State& s = state();
    if (id == 0 || gl().IsProgram(id) == GL_FALSE) {
        return;  // no program: GL refused the link, and a question would add an error of its own
    }
    GLint linked = GL_FALSE;
    gl().GetProgramiv(id, GL_LINK_STATUS, &linked);
    ProgramArrays record{static_cast<int32_t>(id), linked != GL_FALSE, 0};
    if (!record.linked) {
        // The program in use (and one asked for before) keeps its executable.
        s.programs[id] = record;
        return;
    }
    GLint count = 0;
    record.attributes = hasVertexShader(id) ? activeAttributeArrays(id, count) : kAllAttributes;
    s.programs[id] = record;
    // A relinked program in use runs its new executable at once.
    if (s.inUse.program == record.program) {
        s.inUse = record;
    }
    if (s.requested.program == record.program) {
        s.requested = record;
    }
}

void deleteProgram(GLuint id) {
    state().programs.erase(id);
    gl().DeleteProgram(id);
}

void enableVertexAttribArray(GLuint index) {
    if (index >= static_cast<GLuint>(kMaxVertexAttributes)) {
        return;
    }
    State& s = state();
    const uint32_t bit = 1u << index;
    if ((s.enabledAttributes & bit) && (s.knownEnabled & bit)) {
        return;
    }
    s.enabledAttributes |= bit;
    s.knownEnabled |= bit;
    gl().EnableVertexAttribArray(index);
}

void disableVertexAttribArray(GLuint index) {
    if (index >= static_cast<GLuint>(kMaxVertexAttributes)) {
        return;
    }
    State& s = state();
    const uint32_t bit = 1u << index;
    if (!(s.enabledAttributes & bit) && (s.knownEnabled & bit)) {
        return;
    }
    gl().DisableVertexAttribArray(index);
    s.enabledAttributes &= ~bit;
    s.knownEnabled |= bit;
}

namespace {

// Whether GL takes these pointer arguments (when it does not, it reports
// an error and leaves the array as it was).
bool pointerAccepted(GLint size, GLenum type, GLboolean normalized, GLsizei stride) {
    VertexAttributeRecord probe;
    probe.size = size;
    probe.type = type;
    if (stride < 0 || vertexAttribElementBytes(probe) < 0) {
        return false;
    }
    const bool packed = type == GL_INT_2_10_10_10_REV || type == GL_UNSIGNED_INT_2_10_10_10_REV;
    if (size == GL_BGRA) {
        return normalized != GL_FALSE && (type == GL_UNSIGNED_BYTE || packed);
    }
    if (packed) {
        return size == 4;
    }
    if (type == GL_UNSIGNED_INT_10F_11F_11F_REV) {
        return size == 3;
    }
    return size >= 1 && size <= 4;
}

}  // namespace

void vertexAttribPointer(GLuint index, GLint size, GLenum type, GLboolean normalized,
                         GLsizei stride, uintptr_t offset) {
    if (index >= static_cast<GLuint>(kMaxVertexAttributes)) {
        return;
    }
    if (!pointerAccepted(size, type, normalized, stride)) {
        gl().VertexAttribPointer(index, size, type, normalized, stride,
                                 reinterpret_cast<const void*>(offset));
        return;
    }
    State& s = state();
    VertexAttributeRecord& record = s.attributes[index];
    record.index = index;
    record.buffer = static_cast<uint32_t>(s.arrayBuffer);
    record.size = size;
    record.type = type;
    record.normalized = normalized != GL_FALSE;
    record.stride = stride;
    record.offset = offset;
    // Known only when the cache knew which buffer was bound.
    if (s.arrayBuffer >= 0) {
        s.knownPointers |= 1u << index;
    } else {
        s.knownPointers &= ~(1u << index);
    }
    gl().VertexAttribPointer(index, size, type, normalized, stride,
                             reinterpret_cast<const void*>(offset));
}

const VertexAttributeRecord* getVertexAttrib(GLuint index) {
    if (index >= static_cast<GLuint>(kMaxVertexAttributes)) {
        return nullptr;
    }
    const State& s = state();
    if (!(s.enabledAttributes & (1u << index))) {
        return nullptr;
    }
    return &s.attributes[index];
}

uint32_t getEnabledVertexAttribs() { return state().enabledAttributes; }

namespace {

GLint vertexAttribParameter(GLuint index, GLenum pname) {
    GLint value = 0;
    gl().GetVertexAttribiv(index, pname, &value);
    return value;
}

int32_t bindingFromGL(GLenum pname) {
    GLint value = 0;
    gl().GetIntegerv(pname, &value);
    return value > 0 ? value : 0;
}

}  // namespace

void syncDrawState() {
    State& s = state();
    if (s.currentProgram < 0) {
        s.currentProgram = bindingFromGL(GL_CURRENT_PROGRAM);
    }
    if (s.inUse.program != s.currentProgram) {
        s.inUse = s.requested.program == s.currentProgram
                      ? s.requested
                      : arraysOfUnrecorded(s, static_cast<GLuint>(s.currentProgram));
    }
    if (s.arrayBuffer < 0) {
        s.arrayBuffer = bindingFromGL(GL_ARRAY_BUFFER_BINDING);
    }
    if (s.elementArrayBuffer < 0) {
        s.elementArrayBuffer = bindingFromGL(GL_ELEMENT_ARRAY_BUFFER_BINDING);
    }
    constexpr uint32_t kAll = (1u << kMaxVertexAttributes) - 1;
    if ((s.knownEnabled & kAll) == kAll && (s.enabledAttributes & ~s.knownPointers & kAll) == 0) {
        return;
    }
    for (GLuint index = 0; index < static_cast<GLuint>(kMaxVertexAttributes); ++index) {
        const uint32_t bit = 1u << index;
        if (!(s.knownEnabled & bit)) {
            if (vertexAttribParameter(index, GL_VERTEX_ATTRIB_ARRAY_ENABLED) != 0) {
                s.enabledAttributes |= bit;
            } else {
                s.enabledAttributes &= ~bit;
            }
            s.knownEnabled |= bit;
        }
        if (!(s.enabledAttributes & bit) || (s.knownPointers & bit)) {
            continue;
        }
        VertexAttributeRecord& record = s.attributes[index];
        record.index = index;
        const GLint buffer = vertexAttribParameter(index, GL_VERTEX_ATTRIB_ARRAY_BUFFER_BINDING);
        record.buffer = buffer > 0 ? static_cast<uint32_t>(buffer) : 0;
        record.size = vertexAttribParameter(index, GL_VERTEX_ATTRIB_ARRAY_SIZE);
        record.type = static_cast<uint32_t>(vertexAttribParameter(index, GL_VERTEX_ATTRIB_ARRAY_TYPE));
        record.normalized = vertexAttribParameter(index, GL_VERTEX_ATTRIB_ARRAY_NORMALIZED) != 0;
        record.stride = vertexAttribParameter(index, GL_VERTEX_ATTRIB_ARRAY_STRIDE);
        void* pointer = nullptr;
        gl().GetVertexAttribPointerv(index, GL_VERTEX_ATTRIB_ARRAY_POINTER, &pointer);
        record.offset = reinterpret_cast<uintptr_t>(pointer);
        s.knownPointers |= bit;
    }
}

int32_t getCurrentProgram() { return state().currentProgram; }

uint32_t getProgramVertexAttribs() {
    const State& s = state();
    return s.inUse.program == s.currentProgram && s.currentProgram > 0 ? s.inUse.attributes : 0;
}

int64_t getBufferSize(GLuint id) {
    if (id == 0) {
        return 0;
    }
    State& s = state();
    const auto found = s.bufferSizes.find(id);
    if (found != s.bufferSizes.end()) {
        return found->second;
    }
    GLint size = 0;
    if (static_cast<int32_t>(id) == s.elementArrayBuffer) {
        gl().GetBufferParameteriv(GL_ELEMENT_ARRAY_BUFFER, GL_BUFFER_SIZE, &size);
    } else if (static_cast<int32_t>(id) == s.arrayBuffer) {
        gl().GetBufferParameteriv(GL_ARRAY_BUFFER, GL_BUFFER_SIZE, &size);
    } else if (gl().IsBuffer(id) != GL_FALSE) {
        // Not bound where it can be asked: bound for the question only.
        if (s.arrayBuffer < 0) {
            s.arrayBuffer = bindingFromGL(GL_ARRAY_BUFFER_BINDING);
        }
        gl().BindBuffer(GL_ARRAY_BUFFER, id);
        gl().GetBufferParameteriv(GL_ARRAY_BUFFER, GL_BUFFER_SIZE, &size);
        gl().BindBuffer(GL_ARRAY_BUFFER, static_cast<GLuint>(s.arrayBuffer));
    }
    const int64_t bytes = size > 0 ? size : 0;
    s.bufferSizes[id] = bytes;
    return bytes;
}

int64_t vertexAttribElementBytes(const VertexAttributeRecord& record) {
    switch (record.type) {
        case GL_INT_2_10_10_10_REV:
        case GL_UNSIGNED_INT_2_10_10_10_REV:
        case GL_UNSIGNED_INT_10F_11F_11F_REV:
            return 4;
        default:
            break;
    }
    const int64_t components = record.size == GL_BGRA ? 4 : record.size;
    switch (record.type) {
        case GL_BYTE:
        case GL_UNSIGNED_BYTE:
            return components;
        case GL_SHORT:
        case GL_UNSIGNED_SHORT:
        case GL_HALF_FLOAT:
            return components * 2;
        case GL_INT:
        case GL_UNSIGNED_INT:
        case GL_FLOAT:
        case GL_FIXED:
            return components * 4;
        case GL_DOUBLE:
            return components * 8;
        default:
            return -1;
    }
}

void pixelStorei(GLenum pname, GLint param) {
    State& s = state();
    switch (pname) {
        case kUnpackFlipYWebGL:
            s.flipY = param != 0;
            return;
        case kUnpackPremultiplyAlphaWebGL:
            s.premultiplyAlpha = param != 0;
            return;
        case kUnpackColorspaceConversionWebGL:
            return;
        case GL_UNPACK_ALIGNMENT:
            if (param == s.unpackAlignment) {
                return;
            }
            s.unpackAlignment = param;
            gl().PixelStorei(pname, param);
            return;
        default:
            gl().PixelStorei(pname, param);
            return;
    }
}

bool isFlipY() { return state().flipY; }
bool isPremultiplyAlpha() { return state().premultiplyAlpha; }

int pixelBytes(GLenum format, GLenum type) {
    const int components = formatComponents(format);
    switch (type) {
        case GL_UNSIGNED_BYTE:
        case GL_BYTE:
            return components;
        case GL_UNSIGNED_SHORT_5_6_5:
        case GL_UNSIGNED_SHORT_4_4_4_4:
        case GL_UNSIGNED_SHORT_5_5_5_1:
            return components ? 2 : 0;
        case GL_UNSIGNED_SHORT:
        case GL_SHORT:
        case GL_HALF_FLOAT:
        case 0x8D61:  // HALF_FLOAT_OES
            return components * 2;
        case GL_UNSIGNED_INT:
        case GL_INT:
        case GL_FLOAT:
            return components * 4;
        case GL_UNSIGNED_INT_24_8:
            return components ? 4 : 0;
        default:
            return 0;
    }
}

UploadPixels::UploadPixels(UploadPixels&& other) noexcept
    : _data(other._data), _scratch(std::move(other._scratch)) {
    other._data = nullptr;
}

UploadPixels::~UploadPixels() {
    // The buffer goes back for the next upload unless it is larger than the
    // cache keeps, or the cache got a larger one meanwhile.
    std::vector<uint8_t>& kept = state().scratch;
    if (_scratch.capacity() <= kKeptScratchBytes && _scratch.capacity() > kept.capacity()) {
        kept = std::move(_scratch);
    }
}

UploadPixels preprocessPixels(GLenum format, GLenum type, int width, int height, int alignment,
                              size_t length, const uint8_t* data) {
    UploadPixels out;
    out._data = data;
    State& s = state();
    if (!data || width <= 0 || height <= 0) {
        return out;
    }
    const int bytes = pixelBytes(format, type);
    if (bytes <= 0) {
        return out;
    }
    const bool flip = s.flipY && height > 1;
    const bool premultiply = s.premultiplyAlpha && type == GL_UNSIGNED_BYTE &&
                             (format == GL_RGBA || format == GL_LUMINANCE_ALPHA);
    if (!flip && !premultiply) {
        return out;
    }
    // Rows as GL reads them: each starts `pitch` bytes after the one before;
    // the last one is not padded.
    const size_t rowBytes = static_cast<size_t>(width) * static_cast<size_t>(bytes);
    const size_t align = alignment > 1 ? static_cast<size_t>(alignment) : 1;
    const size_t pitch = (rowBytes + align - 1) / align * align;
    const size_t rows = static_cast<size_t>(height);
    if (length < rowBytes || (rows - 1) > (length - rowBytes) / pitch) {
        return out;  // the pixels do not fit into the caller's bytes
    }
    const size_t total = (rows - 1) * pitch + rowBytes;
    out._scratch = std::move(s.scratch);
    s.scratch = std::vector<uint8_t>();
    if (out._scratch.size() < total) {
        out._scratch.resize(total);
    }
    uint8_t* target = out._scratch.data();
    for (size_t row = 0; row < rows; ++row) {
        const uint8_t* from = data + (flip ? rows - 1 - row : row) * pitch;
        uint8_t* to = target + row * pitch;
        if (premultiply) {
            premultiplyPixels(from, to, format, width, 1);
        } else {
            std::memcpy(to, from, rowBytes);
        }
    }
    out._data = target;
    return out;
}

void premultiplyPixels(const uint8_t* source, uint8_t* destination, GLenum format, int width,
                       int height) {
    if (!source || !destination || width <= 0 || height <= 0) {
        return;
    }
    const size_t pixels = static_cast<size_t>(width) * static_cast<size_t>(height);
    const std::array<uint8_t, 65536>& table = premultiplyTable();
    if (format == GL_RGBA) {
        for (size_t i = 0; i < pixels; ++i) {
            const uint8_t* in = source + i * 4;
            uint8_t* out = destination + i * 4;
            const size_t row = static_cast<size_t>(in[3]) * 256;
            const uint8_t a = in[3];
            out[0] = table[row + in[0]];
            out[1] = table[row + in[1]];
            out[2] = table[row + in[2]];
            out[3] = a;
        }
    } else if (format == GL_LUMINANCE_ALPHA) {
        for (size_t i = 0; i < pixels; ++i) {
            const uint8_t* in = source + i * 2;
            uint8_t* out = destination + i * 2;
            const uint8_t a = in[1];
            out[0] = table[static_cast<size_t>(a) * 256 + in[0]];
            out[1] = a;
        }
    }
}

void setDefaultFramebuffer(GLuint id) { state().defaultFramebuffer = id; }

void setFramebufferRedirect(bool active, GLuint mainFramebuffer) {
    state().redirectActive = active;
    state().mainFramebuffer = mainFramebuffer;
}

void bindFramebuffer(GLenum target, GLuint id) {
    const State& s = state();
    if (s.redirectActive && target == GL_FRAMEBUFFER && id == s.mainFramebuffer) {
        id = s.defaultFramebuffer;
    }
    gl().BindFramebuffer(target, id);
}

void viewport(GLint x, GLint y, GLsizei width, GLsizei height) {
    gl().Viewport(x, y, width, height);
}

void scissor(GLint x, GLint y, GLsizei width, GLsizei height) {
    gl().Scissor(x, y, width, height);
}

}  // namespace GLStateCache
}  // namespace tarvo2d
