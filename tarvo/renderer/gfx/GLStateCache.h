// GL state cache.
//
// Free functions and process-wide state between OpenGL and its callers (the
// window, the graphics device, the GPU buffers and the WebGL-style script
// bindings). It remembers buffer, vertex-array and texture bindings, the
// enabled vertex attribute arrays with their pointers and the unpack
// alignment, so that redundant GL calls are skipped, and it emulates the
// WebGL pixel-store parameters desktop GL lacks (flip rows and premultiply
// alpha on upload, on a copy of the caller's pixels).
//
// GL calls made around the cache are not seen by it; `invalidate` forgets
// what GL may have been told behind its back (the frame loop calls it before
// every launch). Callers that issue GL state calls of their own (the script
// GL context) call `noteOutsideCalls`, so that the graphics device, which
// keeps its own record of blend, depth, program and the like, writes its
// state again before it next draws.
//
// Needs: a current GL context (calls go through the renderer's GL dispatch
// table). Threads: the GL context thread only; no locks.
#pragma once

#include <GL/glew.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tarvo2d {
namespace GLStateCache {

// WebGL pixel-store names emulated by `pixelStorei`.
constexpr GLenum kUnpackFlipYWebGL = 0x9240;
constexpr GLenum kUnpackPremultiplyAlphaWebGL = 0x9241;
constexpr GLenum kUnpackColorspaceConversionWebGL = 0x9243;

constexpr int kMaxTextureUnits = 32;
constexpr int kMaxVertexAttributes = 16;

struct TextureUnit {
    uint32_t target = GL_TEXTURE_2D;
    uint32_t id = 0;
};

// What the cache knows of one vertex attribute pointer.
struct VertexAttributeRecord {
    uint32_t index = 0;
    uint32_t buffer = 0;  // GL_ARRAY_BUFFER the cache believed bound when the pointer was set
    int32_t size = 0;
    uint32_t type = GL_UNSIGNED_BYTE;
    bool normalized = false;
    int32_t stride = 0;
    uintptr_t offset = 0;  // byte offset (or client pointer value)
};

// Sets the 32 texture-unit records to (GL_TEXTURE_2D, 0); also run during
// static initialisation.
void initTextureUnits();

// Forgets buffer, vertex-array, attribute, program (with what each program
// reads), buffer-size and unpack-alignment state and turns the emulated
// pixel-store flags off. Texture-unit records are kept.
void invalidate();

// Marks that GL state may have been changed by calls the graphics device
// did not make; `outsideCallsMark` changes with every such mark (and with
// `invalidate`).
void noteOutsideCalls();
uint32_t outsideCallsMark();

// Records the unit (when below 32) and always calls glActiveTexture.
void activeTexture(GLenum unit);
// Records (target, id) for the current unit and always calls glBindTexture.
void bindTexture(GLenum target, GLuint id);
// The record of a unit; an index outside 0..31 gives a (GL_TEXTURE_2D, 0) record.
const TextureUnit& getTextureUnit(int index);

// GL_ARRAY_BUFFER and GL_ELEMENT_ARRAY_BUFFER binds are skipped when cached;
// any other target always reaches GL.
void bindBuffer(GLenum target, GLuint id);
// Forgets cached bindings, sizes and attribute sources of the deleted ids,
// then glDeleteBuffers.
void deleteBuffers(GLsizei count, const GLuint* ids);
// glBufferData on the buffer bound at `target`; the cache forgets that
// buffer's size and reads it back from GL the next time it is asked.
void bufferData(GLenum target, GLsizeiptr size, const void* data, GLenum usage);
int32_t getBoundArrayBuffer();
int32_t getBoundElementArrayBuffer();
int32_t getBoundVertexArray();
// Switching the vertex array forgets the attribute records and the element
// buffer binding (both belong to the vertex array).
void bindVertexArray(GLuint id);

// glUseProgram through the cache (always reaches GL). A non-zero program is
// recorded as "to be confirmed": GL keeps the old one when it refuses it.
void useProgram(GLuint id);
// glLinkProgram through the cache, which then records the attribute arrays
// the program reads: the locations of its active attributes (a matrix or an
// array takes one location per column or element). A built-in input such as
// gl_Vertex, which drivers feed from generic arrays, and a program linked
// without a vertex shader (the fixed-function stage reads the arrays) count
// as reading all 16. A failed link records that the program has no
// executable; a program in use keeps the executable it had (GL's rule), and
// with it what it reads. A successful relink of the program in use puts the
// new one in use.
void linkProgram(GLuint id);
// glDeleteProgram through the cache: forgets what was recorded of the
// program. A program in use stays in use (and readable by the draw check)
// until another one is.
void deleteProgram(GLuint id);

// Attribute arrays 0..15; higher indices are ignored without a GL call.
void enableVertexAttribArray(GLuint index);
void disableVertexAttribArray(GLuint index);
// A pointer GL refuses (a size, stride or type it does not take) is passed on
// for GL to report and leaves the record as it was, as GL leaves the array.
void vertexAttribPointer(GLuint index, GLint size, GLenum type, GLboolean normalized,
                         GLsizei stride, uintptr_t offset);
// The record of an enabled attribute below 16, else null. Borrowed; valid
// until the next call that changes that attribute. Exact only after
// `syncDrawState` (until then an attribute set around the cache may be
// missing).
const VertexAttributeRecord* getVertexAttrib(GLuint index);
// Bit i set when attribute array i is enabled (valid after `syncDrawState`).
uint32_t getEnabledVertexAttribs();

// What a draw reads, as GL has it: makes the current program (and the arrays
// its executable reads), the array and element buffer bindings and the 16
// attribute records exact, asking GL only for what the cache has not seen set
// since the last `invalidate` (or vertex array switch). When everything is
// known, as in steady drawing, no GL call is made.
void syncDrawState();
// The current program (exact after `syncDrawState`; -1 before when unknown).
int32_t getCurrentProgram();
// Bit i set when the executable in use reads attribute array i (valid after
// `syncDrawState`; 0 without a program). Known from the links made through
// the cache; a program linked around it is asked once, when it is first
// found in use (and read as using every array when its last link failed or
// it has no active attribute, since what its executable reads is then not
// known).
uint32_t getProgramVertexAttribs();
// Bytes in the data store of buffer `id` (0 for id 0 or a name that is no
// buffer); asks GL once after the buffer's data was (re)specified.
int64_t getBufferSize(GLuint id);
// Bytes one vertex of the array takes: size x component bytes (a packed
// type counts its 4 bytes once); -1 for a type the cache does not know.
int64_t vertexAttribElementBytes(const VertexAttributeRecord& record);

// Emulates the WebGL pixel-store names, caches GL_UNPACK_ALIGNMENT and passes
// every other name to GL.
void pixelStorei(GLenum pname, GLint param);
bool isFlipY();
bool isPremultiplyAlpha();

// Bytes of one pixel of GL_UNSIGNED_BYTE-style (format, type) data, including
// the packed 16-bit types; 0 for combinations it does not know.
int pixelBytes(GLenum format, GLenum type);

// The pixels GL is to read for one upload, as `preprocessPixels` prepared
// them. While it lives, `data()` stays valid: the caller's own bytes, or a
// flipped and premultiplied copy in a scratch buffer that this object holds
// and hands back to the cache when destroyed (so steady uploads allocate
// nothing). Keep it alive until the GL upload call has returned. Move-only.
class [[nodiscard]] UploadPixels {
public:
    UploadPixels() = default;
    UploadPixels(UploadPixels&& other) noexcept;
    UploadPixels(const UploadPixels&) = delete;
    UploadPixels& operator=(const UploadPixels&) = delete;
    UploadPixels& operator=(UploadPixels&&) = delete;
    ~UploadPixels();

    // What to pass to glTexImage2D or glTexSubImage2D; null when the caller
    // gave null.
    const void* data() const { return _data; }
    // True when `data` is a processed copy, not the caller's bytes.
    bool isCopy() const { return !_scratch.empty(); }

private:
    friend UploadPixels preprocessPixels(GLenum, GLenum, int, int, int, size_t, const uint8_t*);
    const void* _data = nullptr;
    std::vector<uint8_t> _scratch;
};

// Emulates the two WebGL unpack flags for one upload of width x height
// pixels of (format, type) at `data` (`length` bytes, borrowed, never
// written), whose rows GL reads `alignment` bytes aligned (the
// GL_UNPACK_ALIGNMENT of the upload: 1, 2, 4 or 8; below 1 counts as 1).
// With the flip-Y flag on, the rows come in reverse order; with the
// premultiply flag on, the colour bytes of GL_RGBA and GL_LUMINANCE_ALPHA
// GL_UNSIGNED_BYTE pixels are multiplied by their alpha ((a x c + 254) /
// 255). Both work on a copy laid out as GL reads it (row padding carried
// over); the caller's bytes never change, so the same array uploads to the
// same texels every time. When neither flag changes anything (both off, a
// single row with only flip-Y on, premultiplying a format or type without
// alpha bytes), when the pixels do not fit into `length`, or for a format or
// type it does not know, the result is `data` itself: nothing is copied.
UploadPixels preprocessPixels(GLenum format, GLenum type, int width, int height, int alignment,
                              size_t length, const uint8_t* data);

// Multiplies the colour bytes of GL_RGBA or GL_LUMINANCE_ALPHA byte pixels by
// their alpha ((a x c + 254) / 255); `source` and `destination` may be equal.
void premultiplyPixels(const uint8_t* source, uint8_t* destination, GLenum format, int width,
                       int height);

// The frame buffer that replaces the application's main frame buffer while
// the application renders through its off-screen (down-sampling) target.
void setDefaultFramebuffer(GLuint id);
// Set by the application: whether it renders through its off-screen target,
// and the id of its main frame buffer.
void setFramebufferRedirect(bool active, GLuint mainFramebuffer);
// glBindFramebuffer, with the main frame buffer redirected as above.
void bindFramebuffer(GLenum target, GLuint id);

void viewport(GLint x, GLint y, GLsizei width, GLsizei height);
void scissor(GLint x, GLint y, GLsizei width, GLsizei height);

}  // namespace GLStateCache
}  // namespace tarvo2d
