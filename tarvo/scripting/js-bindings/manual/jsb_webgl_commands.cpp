// The packed float command stream of `__gl._flushCommands`: every record is
// checked against the words left and its own ranges before any GL call.
#include "renderer/gfx/GLDispatch.h"
#include "renderer/gfx/GLStateCache.h"
#include "scripting/js-bindings/manual/jsb_webgl_internal.h"

#include <cstdlib>
#include <vector>

namespace tarvo2d {
namespace webgl {

using renderer::gl;

namespace {

// Fixed record lengths by opcode (0: no record); vector records are marked
// kVec3 (3 + n words, n in word 2) or kVec4 (4 + n, n in word 3).
constexpr uint8_t kVec3 = 200;
constexpr uint8_t kVec4 = 201;
constexpr uint32_t kMaxOpcode = 97;

// Each entry is the whole record length in words, opcode word included; for example, opcode 7
// (BlendColor) has length 5, the opcode plus four float arguments, and opcode 23 (CopyTexImage2D)
// has 9, the opcode plus eight arguments.
constexpr uint8_t kRecordLength[kMaxOpcode + 1] = {
    2, 3, 0, 3, 3, 3, 3, 5, 2, 3,                                 // 0-9
    3, 5, 0, 0, 2, 5, 2, 2, 5, 0,                                 // 10-19
    2, 0, 0, 9, 9, 2, 2, 2, 2, 2,                                 // 20-29
    2, 2, 2, 2, 3, 3, 2, 2, 4, 5,                                 // 30-39
    2, 2, 1, 1, 5, 6, 2, 2, 3, 2,                                 // 40-49
    2, 3, 3, 5, 3, 5, 0, 4, 5, 2,                                 // 50-59
    3, 4, 5, 0, 4, 4, 0, 3, kVec3, 3,                             // 60-69
    kVec3, 4, kVec3, 4, kVec3, 5, kVec3, 5, kVec3, 6,             // 70-79
    kVec3, 6, kVec3, kVec4, kVec4, kVec4, 2, 2, 3, 4,             // 80-89
    5, 6, kVec3, kVec3, kVec3, kVec3, 7, 5,                       // 90-97
};

// Argument words are floats; u and i turn them into unsigned and signed GL integers through the
// script number conversions, and b keeps only the low eight bits of the signed value, so 1 gives
// GL_TRUE while 256 gives 0.
inline uint32_t u(float f) { return se::toUint32Js(static_cast<double>(f)); }
inline int32_t i(float f) { return se::toInt32Js(static_cast<double>(f)); }
inline GLboolean b(float f) { return static_cast<GLboolean>(i(f) & 0xff); }

// Only these five pixel-store names reach GL from a record; any other name makes opcode 51 refuse
// the record with GL_INVALID_ENUM.
bool isAcceptedPixelStore(GLenum pname) {
    switch (pname) {
        case GL_UNPACK_ALIGNMENT:
        case GL_PACK_ALIGNMENT:
        case GLStateCache::kUnpackFlipYWebGL:
        case GLStateCache::kUnpackPremultiplyAlphaWebGL:
        case GLStateCache::kUnpackColorspaceConversionWebGL:
            return true;
        default:
            return false;
    }
}

// Unlinks the script-side object that holds the name (unless the name is the type's empty id),
// deletes the GL name by type, and then erases the name from the tracking tables; an unknown type
// returns before anything is erased.
void deleteName(WebGLObject::Type type, GLuint name) {
    // The empty id has no tracked object to unlink, but its GL delete and erase still run.
    if (name != emptyId(type)) {
        unlinkDeleted(type, findObject(type, name));
    }
    switch (type) {
        case WebGLObject::kBuffer:
            // Buffers and programs are deleted through GLStateCache so that its cached bindings
            // follow the deletion; the other types go straight to GL.
            GLStateCache::deleteBuffers(1, &name);
            break;
        case WebGLObject::kFramebuffer:
            gl().DeleteFramebuffers(1, &name);
            break;
        case WebGLObject::kProgram:
            GLStateCache::deleteProgram(name);
            break;
        case WebGLObject::kRenderbuffer:
            gl().DeleteRenderbuffers(1, &name);
            break;
        case WebGLObject::kShader:
            gl().DeleteShader(name);
            break;
        case WebGLObject::kTexture:
            gl().DeleteTextures(1, &name);
            break;
        default:
            return;
    }
    eraseName(type, name);
}

// Integer vector records: n words by rule i into a temporary array.
template <typename F>
void withInts(const float* w, int32_t n, F&& call) {
    // n is never negative here, because commandRecordLength refuses negative counts before the
    // record is replayed.
    std::vector<GLint> values(static_cast<size_t>(n));
    for (int32_t k = 0; k < n; ++k) {
        values[static_cast<size_t>(k)] = i(w[k]);
    }
    call(values.data());
}

}  // namespace

// Returns the number of words the record at `words` uses, or 0 when it is malformed. A record is
// malformed when its opcode has no entry, its count word is bad, or the record would run past the
// `available` words left.
size_t commandRecordLength(const float* words, size_t available) {
    if (words == nullptr || available == 0) {
        return 0;
    }
    // NaN, negative and too large words name no opcode.
    if (!(words[0] >= 0.0f && words[0] < static_cast<float>(kMaxOpcode + 1))) {
        return 0;
    }
    // The range check above keeps op below kMaxOpcode + 1, so it always indexes inside
    // kRecordLength.
    const uint32_t op = u(words[0]);
    const uint8_t fixed = kRecordLength[op];
    size_t length = 0;
    if (fixed == kVec3 || fixed == kVec4) {
        const size_t header = fixed == kVec3 ? 3 : 4;
        if (available < header) {
            return 0;
        }
        // NaN, negative and counts beyond the words left are refused
        // before any integer conversion.
        const float count = words[header - 1];
        if (!(count >= 0.0f && count <= static_cast<float>(available))) {
            return 0;
        }
        // count is at most `available` here, so header + n cannot wrap around; a record that still
        // runs past the end is refused below.
        const int32_t n = i(count);
        // The attribute vector records need the N values GL reads.
        if (op >= 92 && op <= 95 && n < static_cast<int32_t>(op - 91)) {
            return 0;
        }
        // For example, opcode 68 with words [68, location, 4, a, b, c, d] has header 3 and n = 4,
        // giving length 7.
        length = header + static_cast<size_t>(n);
    } else {
        length = fixed;
    }
    // A zero here is an opcode whose table entry is 0, such as 2, 12 or 56. A length beyond
    // `available` is a record cut off by the end of the stream.
    if (length == 0 || length > available) {
        return 0;
    }
    return length;
}

// Replays the first wordCount words of an array holding arrayWords words, one record at a time and
// in order. On the first bad or refused record it logs the location, sets a pending GL error and
// returns false; records before it have already run, and none after it run.
bool replayCommands(const float* words, size_t arrayWords, uint32_t wordCount, const char* function) {
    if (wordCount == 0) {
        return true;
    }
    // This is checked before any record is read, so a count larger than the array can never make
    // the loop read past it.
    if (words == nullptr || wordCount > arrayWords) {
        WEBGL_LOCATION(function);
        SE_LOGE("_flushCommands: %u words asked of an array of %zu\n", wordCount, arrayWords);
        setPendingError(GL_INVALID_VALUE);
        return false;
    }
    const size_t end = wordCount;
    size_t pos = 0;
    while (pos < end) {
        const float* w = words + pos;
        // Each record is measured only against the words still left before `end`, so the argument
        // reads in the switch below stay inside the stream.
        const size_t length = commandRecordLength(w, end - pos);
        if (length == 0) {
            WEBGL_LOCATION(function);
            SE_LOGE("_flushCommands: malformed record (opcode word %g) at word %zu\n", static_cast<double>(w[0]),
                    pos);
            setPendingError(GL_INVALID_VALUE);
            return false;
        }
        const uint32_t op = u(w[0]);
        // refused holds a GL error code; any non-zero value ends the replay after the switch.
        int32_t refused = 0;
        switch (op) {
            case 0: GLStateCache::activeTexture(u(w[1])); break;
            case 1: gl().AttachShader(u(w[1]), u(w[2])); break;
            case 3: GLStateCache::bindBuffer(u(w[1]), u(w[2])); break;
            case 4: {
                // A target other than GL_FRAMEBUFFER ends the replay at once with GL_INVALID_ENUM.
                // This path does not write the log line used for other refusals.
                if (u(w[1]) != GL_FRAMEBUFFER) {
                    WEBGL_LOCATION(function);
                    setPendingError(GL_INVALID_ENUM);
                    return false;
                }
                const GLuint fb = u(w[2]);
                // Script framebuffer 0 means the default framebuffer, which is bound by its own id
                // from defaultFramebufferId rather than GL name 0.
                GLStateCache::bindFramebuffer(GL_FRAMEBUFFER, fb == 0 ? defaultFramebufferId() : fb);
                break;
            }
            case 5: gl().BindRenderbuffer(u(w[1]), u(w[2])); break;
            case 6: GLStateCache::bindTexture(u(w[1]), u(w[2])); break;
            case 7: gl().BlendColor(w[1], w[2], w[3], w[4]); break;
            case 8: gl().BlendEquation(u(w[1])); break;
            case 9: gl().BlendEquationSeparate(u(w[1]), u(w[2])); break;
            case 10: gl().BlendFunc(u(w[1]), u(w[2])); break;
            case 11: gl().BlendFuncSeparate(u(w[1]), u(w[2]), u(w[3]), u(w[4])); break;
            case 14: gl().Clear(u(w[1])); break;
            case 15: gl().ClearColor(w[1], w[2], w[3], w[4]); break;
            case 16: gl().ClearDepth(w[1]); break;
            case 17: gl().ClearStencil(i(w[1])); break;
            case 18: gl().ColorMask(b(w[1]), b(w[2]), b(w[3]), b(w[4])); break;
            case 20: gl().CompileShader(u(w[1])); break;
            case 23: gl().CopyTexImage2D(u(w[1]), i(w[2]), u(w[3]), i(w[4]), i(w[5]), i(w[6]), i(w[7]), i(w[8])); break;
            case 24: {
                // When the sub-rectangle check fails, the error becomes pending and the copy is
                // skipped, but the replay goes on with the next record.
                const GLenum error = checkSubRectangle(u(w[1]), i(w[2]), i(w[3]), i(w[4]), i(w[7]), i(w[8]));
                if (error != 0) {
                    setPendingError(error);
                    break;
                }
                gl().CopyTexSubImage2D(u(w[1]), i(w[2]), i(w[3]), i(w[4]), i(w[5]), i(w[6]), i(w[7]), i(w[8]));
                break;
            }
            case 25: gl().CullFace(u(w[1])); break;
            case 26: deleteName(WebGLObject::kBuffer, u(w[1])); break;
            case 27: deleteName(WebGLObject::kFramebuffer, u(w[1])); break;
            case 28: deleteName(WebGLObject::kProgram, u(w[1])); break;
            case 29: deleteName(WebGLObject::kRenderbuffer, u(w[1])); break;
            case 30: deleteName(WebGLObject::kShader, u(w[1])); break;
            case 31: deleteName(WebGLObject::kTexture, u(w[1])); break;
            case 32: gl().DepthFunc(u(w[1])); break;
            case 33: gl().DepthMask(b(w[1])); break;
            case 34: gl().DepthRange(w[1], w[2]); break;
            case 35: gl().DetachShader(u(w[1]), u(w[2])); break;
            case 36: gl().Disable(u(w[1])); break;
            case 37: GLStateCache::disableVertexAttribArray(u(w[1])); break;
            case 38:
                // The draw runs only when checkDrawArrays, given first and count, returns 0;
                // otherwise its code ends the replay.
                refused = checkDrawArrays(i(w[2]), i(w[3]));
                if (refused == 0) {
                    gl().DrawArrays(u(w[1]), i(w[2]), i(w[3]));
                }
                break;
            case 39:
                refused = checkDrawElements(u(w[3]), i(w[2]), i(w[4]));
                if (refused == 0) {
                    // The byte offset word becomes the pointer argument; GL reads it as an offset
                    // into the bound element array buffer.
                    gl().DrawElements(u(w[1]), i(w[2]), u(w[3]),
                                      reinterpret_cast<const void*>(static_cast<uintptr_t>(i(w[4]))));
                }
                break;
            case 40: gl().Enable(u(w[1])); break;
            case 41: GLStateCache::enableVertexAttribArray(u(w[1])); break;
            case 42: gl().Finish(); break;
            case 43: gl().Flush(); break;
            case 44:
                framebufferRenderbuffer(u(w[1]), u(w[2]), u(w[3]), u(w[4]));
                // The attachment is recorded on the script side after the GL call, so that later
                // deletions can unlink it.
                linkAttachment(u(w[1]), u(w[2]), WebGLObject::kRenderbuffer, u(w[4]));
                break;
            case 45:
                gl().FramebufferTexture2D(u(w[1]), u(w[2]), u(w[3]), u(w[4]), i(w[5]));
                linkAttachment(u(w[1]), u(w[2]), WebGLObject::kTexture, u(w[4]));
                break;
            case 46: gl().FrontFace(u(w[1])); break;
            case 47: gl().GenerateMipmap(u(w[1])); break;
            case 48: gl().Hint(u(w[1]), u(w[2])); break;
            case 49: gl().LineWidth(w[1]); break;
            case 50: GLStateCache::linkProgram(u(w[1])); break;
            case 51:
                if (!isAcceptedPixelStore(u(w[1]))) {
                    refused = GL_INVALID_ENUM;
                } else {
                    GLStateCache::pixelStorei(u(w[1]), i(w[2]));
                }
                break;
            case 52: gl().PolygonOffset(w[1], w[2]); break;
            case 53: {
                // A GL_DEPTH_STENCIL format is turned into GL_DEPTH24_STENCIL8; every other format
                // passes through unchanged.
                const GLenum format = u(w[2]) == GL_DEPTH_STENCIL ? GL_DEPTH24_STENCIL8 : u(w[2]);
                gl().RenderbufferStorage(u(w[1]), format, i(w[3]), i(w[4]));
                break;
            }
            case 54: gl().SampleCoverage(w[1], b(w[2])); break;
            case 55: GLStateCache::scissor(i(w[1]), i(w[2]), i(w[3]), i(w[4])); break;
            case 57: gl().StencilFunc(u(w[1]), i(w[2]), u(w[3])); break;
            case 58: gl().StencilFuncSeparate(u(w[1]), u(w[2]), i(w[3]), u(w[4])); break;
            case 59: gl().StencilMask(u(w[1])); break;
            case 60: gl().StencilMaskSeparate(u(w[1]), u(w[2])); break;
            case 61: gl().StencilOp(u(w[1]), u(w[2]), u(w[3])); break;
            case 62: gl().StencilOpSeparate(u(w[1]), u(w[2]), u(w[3]), u(w[4])); break;
            case 64: gl().TexParameterf(u(w[1]), u(w[2]), w[3]); break;
            case 65: gl().TexParameteri(u(w[1]), u(w[2]), i(w[3])); break;
            case 67: gl().Uniform1f(i(w[1]), w[2]); break;
            case 68: gl().Uniform1fv(i(w[1]), i(w[2]), w + 3); break;
            case 69: gl().Uniform1i(i(w[1]), i(w[2])); break;
            // Integer vector uniforms copy their n words into GLints first, because the stream
            // holds floats. Uniform1iv passes n as the count, one int per element.
            case 70: withInts(w + 3, i(w[2]), [&](const GLint* v) { gl().Uniform1iv(i(w[1]), i(w[2]), v); }); break;
            case 71: gl().Uniform2f(i(w[1]), w[2], w[3]); break;
            // w[2] counts float words, not vectors, so the count is divided by the component
            // count; for example, n = 6 gives three vec2 values. A remainder is dropped.
            case 72: gl().Uniform2fv(i(w[1]), i(w[2]) / 2, w + 3); break;
            case 73: gl().Uniform2i(i(w[1]), i(w[2]), i(w[3])); break;
            case 74: withInts(w + 3, i(w[2]), [&](const GLint* v) { gl().Uniform2iv(i(w[1]), i(w[2]) / 2, v); }); break;
            case 75: gl().Uniform3f(i(w[1]), w[2], w[3], w[4]); break;
            case 76: gl().Uniform3fv(i(w[1]), i(w[2]) / 3, w + 3); break;
            case 77: gl().Uniform3i(i(w[1]), i(w[2]), i(w[3]), i(w[4])); break;
            case 78: withInts(w + 3, i(w[2]), [&](const GLint* v) { gl().Uniform3iv(i(w[1]), i(w[2]) / 3, v); }); break;
            case 79: gl().Uniform4f(i(w[1]), w[2], w[3], w[4], w[5]); break;
            case 80: gl().Uniform4fv(i(w[1]), i(w[2]) / 4, w + 3); break;
            case 81: gl().Uniform4i(i(w[1]), i(w[2]), i(w[3]), i(w[4]), i(w[5])); break;
            case 82: withInts(w + 3, i(w[2]), [&](const GLint* v) { gl().Uniform4iv(i(w[1]), i(w[2]) / 4, v); }); break;
            // Matrix records carry transpose in w[2] and the word count in w[3], with the values
            // from w + 4; for example, 8 words give two 2x2 matrices.
            case 83: gl().UniformMatrix2fv(i(w[1]), i(w[3]) / 4, b(w[2]), w + 4); break;
            case 84: gl().UniformMatrix3fv(i(w[1]), i(w[3]) / 9, b(w[2]), w + 4); break;
            case 85: gl().UniformMatrix4fv(i(w[1]), i(w[3]) / 16, b(w[2]), w + 4); break;
            case 86: GLStateCache::useProgram(u(w[1])); break;
            case 87: gl().ValidateProgram(u(w[1])); break;
            case 88: gl().VertexAttrib1f(u(w[1]), w[2]); break;
            case 89: gl().VertexAttrib2f(u(w[1]), w[2], w[3]); break;
            case 90: gl().VertexAttrib3f(u(w[1]), w[2], w[3], w[4]); break;
            case 91: gl().VertexAttrib4f(u(w[1]), w[2], w[3], w[4], w[5]); break;
            // The record length check ensures at least as many values follow w + 3 as this call
            // reads.
            case 92: gl().VertexAttrib1fv(static_cast<GLuint>(i(w[1])), w + 3); break;
            case 93: gl().VertexAttrib2fv(static_cast<GLuint>(i(w[1])), w + 3); break;
            case 94: gl().VertexAttrib3fv(static_cast<GLuint>(i(w[1])), w + 3); break;
            case 95: gl().VertexAttrib4fv(static_cast<GLuint>(i(w[1])), w + 3); break;
            case 96: {
                // A negative offset is refused with GL_INVALID_VALUE before checkPointerBuffer
                // sees it; a valid offset goes to GLStateCache as an unsigned 32-bit value.
                refused = i(w[6]) < 0 ? GL_INVALID_VALUE : checkPointerBuffer(i(w[6]));
                if (refused == 0) {
                    GLStateCache::vertexAttribPointer(u(w[1]), i(w[2]), u(w[3]), b(w[4]), i(w[5]),
                                                      static_cast<uintptr_t>(static_cast<uint32_t>(i(w[6]))));
                }
                break;
            }
            case 97: GLStateCache::viewport(i(w[1]), i(w[2]), i(w[3]), i(w[4])); break;
            default:
                refused = GL_INVALID_VALUE;  // not reached: the length table has no record
                break;
        }
        // Both kinds of refusal reach this point: records rejected by their own checks, and the
        // default case.
        if (refused != 0) {
            WEBGL_LOCATION(function);
            SE_LOGE("_flushCommands: record refused (opcode %u) at word %zu\n", op, pos);
            setPendingError(refused);
            return false;
        }
        // pos only ever advances by a length that commandRecordLength checked, so it never passes
        // end.
        pos += length;
    }
    return true;
}

}  // namespace webgl
}  // namespace tarvo2d
