#include "renderer/gfx/GLStateCache.h"

#include "GLRecorder.h"
#include "renderer/gfx/GLDispatch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

using tarvo2d::renderer::testing::GLRecorder;
namespace cache = tarvo2d::GLStateCache;

namespace {

class GLStateCacheTest : public ::testing::Test {
protected:
    void SetUp() override {
        cache::invalidate();
        cache::setFramebufferRedirect(false, 0);
        cache::setDefaultFramebuffer(0);
        rec.clear();
    }
    void TearDown() override { cache::invalidate(); }
    // Program `id` of the fake GL given a vertex shader (linked without
    // one, a program runs the fixed-function vertex stage).
    static void attachVertexShader(GLuint id) {
        using tarvo2d::renderer::gl;
        gl().AttachShader(id, gl().CreateShader(GL_VERTEX_SHADER));
    }
    // What the executable in use reads, as the next draw finds it.
    static uint32_t readAtDraw() {
        cache::syncDrawState();
        return cache::getProgramVertexAttribs();
    }
    GLRecorder rec;
};

TEST_F(GLStateCacheTest, ArrayAndElementBindsAreSkippedWhenCached) {
    cache::bindBuffer(GL_ARRAY_BUFFER, 5);
    cache::bindBuffer(GL_ARRAY_BUFFER, 5);
    cache::bindBuffer(GL_ELEMENT_ARRAY_BUFFER, 5);
    cache::bindBuffer(GL_ELEMENT_ARRAY_BUFFER, 5);
    EXPECT_EQ(rec.calls, (std::vector<std::string>{
                             GLRecorder::call("BindBuffer", GL_ARRAY_BUFFER, 5u),
                             GLRecorder::call("BindBuffer", GL_ELEMENT_ARRAY_BUFFER, 5u)}));
    EXPECT_EQ(cache::getBoundArrayBuffer(), 5);
    EXPECT_EQ(cache::getBoundElementArrayBuffer(), 5);
}

TEST_F(GLStateCacheTest, DeletingTheBoundBufferForgetsTheBinding) {
    cache::bindBuffer(GL_ARRAY_BUFFER, 5);
    const GLuint ids[] = {5};
    cache::deleteBuffers(1, ids);
    EXPECT_EQ(cache::getBoundArrayBuffer(), -1);
    rec.clear();
    cache::bindBuffer(GL_ARRAY_BUFFER, 5);
    EXPECT_EQ(rec.calls, (std::vector<std::string>{GLRecorder::call("BindBuffer", GL_ARRAY_BUFFER, 5u)}));
}

TEST_F(GLStateCacheTest, DeleteForgetsEveryBindingOfTheId) {
    // The same id cached for both targets, bound in either order: GL unbinds
    // it from both, so both cached bindings go and a later bind of the name
    // (GL may give it to a new buffer) reaches GL.
    for (const GLenum first : {GL_ARRAY_BUFFER, GL_ELEMENT_ARRAY_BUFFER}) {
        SCOPED_TRACE(first);
        cache::invalidate();
        cache::bindBuffer(first, 7);
        cache::bindBuffer(first == GL_ARRAY_BUFFER ? GL_ELEMENT_ARRAY_BUFFER : GL_ARRAY_BUFFER, 7);
        const GLuint ids[] = {7};
        cache::deleteBuffers(1, ids);
        EXPECT_EQ(cache::getBoundArrayBuffer(), -1);
        EXPECT_EQ(cache::getBoundElementArrayBuffer(), -1);
        rec.clear();
        cache::bindBuffer(GL_ELEMENT_ARRAY_BUFFER, 7);
        EXPECT_EQ(rec.calls, (std::vector<std::string>{GLRecorder::call("BindBuffer", GL_ELEMENT_ARRAY_BUFFER, 7u)}));
    }
    const GLuint ids[] = {7};
    // Zero ids still reach GL.
    rec.clear();
    cache::deleteBuffers(0, ids);
    EXPECT_EQ(rec.count, 1u);
}

TEST_F(GLStateCacheTest, OtherBufferTargetsAlwaysReachGL) {
    cache::bindBuffer(GL_UNIFORM_BUFFER, 5);
    cache::bindBuffer(GL_UNIFORM_BUFFER, 5);
    EXPECT_EQ(rec.count, 2u);
}

TEST_F(GLStateCacheTest, VertexArrayBindsAreCached) {
    cache::bindVertexArray(3);
    cache::bindVertexArray(3);
    EXPECT_EQ(rec.calls, (std::vector<std::string>{GLRecorder::call("BindVertexArray", 3u)}));
    EXPECT_EQ(cache::getBoundVertexArray(), 3);
    cache::invalidate();
    EXPECT_EQ(cache::getBoundVertexArray(), -1);
}

TEST_F(GLStateCacheTest, AttributeArraysSwitchOnlyOnChange) {
    cache::enableVertexAttribArray(2);
    cache::enableVertexAttribArray(2);
    cache::disableVertexAttribArray(2);
    cache::disableVertexAttribArray(2);
    EXPECT_EQ(rec.calls, (std::vector<std::string>{GLRecorder::call("EnableVertexAttribArray", 2u),
                                                   GLRecorder::call("DisableVertexAttribArray", 2u)}));
}

TEST_F(GLStateCacheTest, AttributeIndicesFromSixteenAreIgnored) {
    cache::enableVertexAttribArray(16);
    cache::disableVertexAttribArray(16);
    cache::vertexAttribPointer(16, 3, GL_FLOAT, GL_FALSE, 12, 0);
    EXPECT_EQ(rec.count, 0u);
    EXPECT_EQ(cache::getVertexAttrib(16), nullptr);
}

TEST_F(GLStateCacheTest, AttributePointerIsRecordedWithTheCachedBuffer) {
    cache::bindBuffer(GL_ARRAY_BUFFER, 9);
    cache::enableVertexAttribArray(1);
    cache::vertexAttribPointer(1, 2, GL_FLOAT, GL_TRUE, 20, 8);
    EXPECT_TRUE(rec.has(GLRecorder::call("VertexAttribPointer", 1u, 2, GL_FLOAT, (GLboolean)GL_TRUE,
                                         20, reinterpret_cast<const void*>(8))));
    const cache::VertexAttributeRecord* record = cache::getVertexAttrib(1);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->buffer, 9u);
    EXPECT_EQ(record->size, 2);
    EXPECT_EQ(record->type, static_cast<uint32_t>(GL_FLOAT));
    EXPECT_TRUE(record->normalized);
    EXPECT_EQ(record->stride, 20);
    EXPECT_EQ(record->offset, 8u);
    // A set-up but disabled attribute is not reported.
    cache::vertexAttribPointer(4, 2, GL_FLOAT, GL_FALSE, 8, 0);
    EXPECT_EQ(cache::getVertexAttrib(4), nullptr);
}

// GL refuses a pointer it does not take and leaves the array as it was: so
// does the record the draw check reads. What GL takes is recorded, with the
// bytes one vertex of it takes.
TEST_F(GLStateCacheTest, APointerGLRefusesLeavesTheRecordAsItWas) {
    struct Case {
        GLint size;
        GLenum type;
        GLboolean normalized;
        GLsizei stride;
        int64_t element;  // -1: GL refuses it
    };
    const Case cases[] = {
        {2, GL_FLOAT, GL_FALSE, 0, 8},
        {3, GL_UNSIGNED_BYTE, GL_TRUE, 4, 3},
        {2, GL_HALF_FLOAT, GL_FALSE, 0, 4},
        {3, GL_DOUBLE, GL_FALSE, 0, 24},
        {GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, 0, 4},
        {4, GL_INT_2_10_10_10_REV, GL_FALSE, 0, 4},
        {3, GL_UNSIGNED_INT_10F_11F_11F_REV, GL_FALSE, 0, 4},
        {5, GL_FLOAT, GL_FALSE, 0, -1},
        {0, GL_FLOAT, GL_FALSE, 0, -1},
        {2, GL_FLOAT, GL_FALSE, -4, -1},
        {2, 0x1234, GL_FALSE, 0, -1},
        {GL_BGRA, GL_FLOAT, GL_TRUE, 0, -1},
        {GL_BGRA, GL_UNSIGNED_BYTE, GL_FALSE, 0, -1},
        {3, GL_INT_2_10_10_10_REV, GL_FALSE, 0, -1},
        {4, GL_UNSIGNED_INT_10F_11F_11F_REV, GL_FALSE, 0, -1},
    };
    cache::enableVertexAttribArray(1);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "size " << c.size << " type 0x" << std::hex << c.type);
        cache::bindBuffer(GL_ARRAY_BUFFER, 9);
        cache::vertexAttribPointer(1, 1, GL_FLOAT, GL_FALSE, 0, 4);
        cache::bindBuffer(GL_ARRAY_BUFFER, 10);
        rec.clear();
        cache::vertexAttribPointer(1, c.size, c.type, c.normalized, c.stride, 8);
        EXPECT_EQ(rec.count, 1u) << "GL is called either way (and reports what it refuses)";
        const cache::VertexAttributeRecord* record = cache::getVertexAttrib(1);
        ASSERT_NE(record, nullptr);
        if (c.element < 0) {
            EXPECT_EQ(record->buffer, 9u);
            EXPECT_EQ(record->size, 1);
            EXPECT_EQ(record->offset, 4u);
        } else {
            EXPECT_EQ(record->buffer, 10u);
            EXPECT_EQ(record->size, c.size);
            EXPECT_EQ(record->offset, 8u);
            EXPECT_EQ(cache::vertexAttribElementBytes(*record), c.element);
        }
    }
}

// What the executable in use reads: recorded when the program links through
// the cache (a matrix takes a location per column, an array one per
// element; linked without a vertex shader, every array), kept by a failed
// relink and by a delete while in use, replaced by a successful relink at
// once; no GL question in steady drawing.
TEST_F(GLStateCacheTest, TheArraysAProgramReadsFollowItsLinksAndTheExecutableInUse) {
    rec.attributes = {};
    cache::linkProgram(6);
    cache::useProgram(6);
    rec.integers[GL_CURRENT_PROGRAM] = 6;
    EXPECT_EQ(readAtDraw(), 0xFFFFu) << "no vertex shader: the fixed-function stage";
    attachVertexShader(7);
    attachVertexShader(8);
    rec.attributes = {{"a_pos", 1, GL_FLOAT_VEC2, 0},
                      {"a_uv", 1, GL_FLOAT_VEC2, 3},
                      {"a_world", 1, GL_FLOAT_MAT4, 5},
                      {"a_pair", 2, GL_FLOAT_VEC2, 10},
                      {"a_far", 1, GL_FLOAT_MAT3, 14}};  // columns 14, 15 (16 is not tracked)
    const uint32_t all = 1u << 0 | 1u << 3 | 0xFu << 5 | 3u << 10 | 3u << 14;
    cache::linkProgram(7);
    cache::useProgram(7);
    rec.integers[GL_CURRENT_PROGRAM] = 7;
    EXPECT_EQ(readAtDraw(), all);
    rec.clear();
    EXPECT_EQ(readAtDraw(), all);
    EXPECT_EQ(rec.count, 0u) << "steady drawing asks GL nothing";
    // A failed relink: the executable in use stays, also when GL refuses to
    // make the program current again.
    rec.linkSucceeds = false;
    rec.attributes = {{"a_pos", 1, GL_FLOAT_VEC2, 0}};
    cache::linkProgram(7);
    EXPECT_EQ(readAtDraw(), all);
    cache::useProgram(7);
    EXPECT_EQ(readAtDraw(), all);
    // A successful relink of the program in use is in use at once.
    rec.linkSucceeds = true;
    cache::linkProgram(7);
    EXPECT_EQ(readAtDraw(), 1u);
    // Deleted while in use: still in use, and read.
    cache::deleteProgram(7);
    EXPECT_EQ(readAtDraw(), 1u);
    // Another program, linked through the cache, then none.
    rec.attributes = {{"a", 1, GL_FLOAT, 2}};
    cache::linkProgram(8);
    cache::useProgram(8);
    rec.integers[GL_CURRENT_PROGRAM] = 8;
    EXPECT_EQ(readAtDraw(), 1u << 2);
    cache::useProgram(0);
    EXPECT_EQ(readAtDraw(), 0u);
}

// A program asked for while another was in use: what it reads is the one it
// had when asked for, also when its link fails before the draw (GL took it
// when it was asked for); a program GL refused leaves the one in use.
TEST_F(GLStateCacheTest, TheProgramAskedForIsConfirmedWithItsExecutable) {
    attachVertexShader(4);
    attachVertexShader(5);
    rec.attributes = {{"a", 1, GL_FLOAT_VEC2, 1}};
    cache::linkProgram(4);
    rec.attributes = {{"b", 1, GL_FLOAT_VEC2, 6}};
    cache::linkProgram(5);
    cache::useProgram(4);
    rec.integers[GL_CURRENT_PROGRAM] = 4;
    EXPECT_EQ(readAtDraw(), 1u << 1);
    cache::useProgram(5);
    rec.linkSucceeds = false;
    cache::linkProgram(5);
    rec.integers[GL_CURRENT_PROGRAM] = 5;
    EXPECT_EQ(readAtDraw(), 1u << 6);
    // 4 relinked with nothing it reads, then refused: 5 stays in use.
    cache::linkProgram(4);
    cache::useProgram(4);
    cache::syncDrawState();
    EXPECT_EQ(cache::getCurrentProgram(), 5);
    EXPECT_EQ(cache::getProgramVertexAttribs(), 1u << 6);
    // Asked for, its relink failed, asked for again (refused): the first
    // request stands, with its executable.
    rec.linkSucceeds = true;
    rec.attributes = {{"c", 1, GL_FLOAT_VEC2, 9}};
    cache::linkProgram(4);
    cache::useProgram(4);
    rec.linkSucceeds = false;
    cache::linkProgram(4);
    cache::useProgram(4);
    rec.integers[GL_CURRENT_PROGRAM] = 4;
    EXPECT_EQ(readAtDraw(), 1u << 9);
}

// A program found in use that was not linked through the cache (after
// `invalidate`) is asked of GL once. A built-in input, fed from generic
// arrays by the compatibility profile, a program without active attributes
// (it may run the fixed-function vertex stage) and a program whose last
// link failed (its executable unknown) count as reading every array.
TEST_F(GLStateCacheTest, AProgramLinkedAroundTheCacheIsAskedOnce) {
    using tarvo2d::renderer::testing::FakeVariable;
    struct Case {
        const char* what;
        std::vector<FakeVariable> attributes;
        bool linked;
        uint32_t read;
    };
    const Case cases[] = {
        {"two attributes", {{"a", 1, GL_FLOAT_VEC4, 2}, {"b", 1, GL_FLOAT_VEC2, 9}}, true, 1u << 2 | 1u << 9},
        {"no attribute", {}, true, 0xFFFFu},
        {"gl_Vertex", {{"gl_Vertex", 1, GL_FLOAT_VEC4, -1}, {"b", 1, GL_FLOAT, 1}}, true, 0xFFFFu},
        {"last link failed", {{"a", 1, GL_FLOAT_VEC4, 2}}, false, 0xFFFFu},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        cache::invalidate();
        rec.attributes = c.attributes;
        rec.linkSucceeds = c.linked;
        rec.integers[GL_CURRENT_PROGRAM] = 9;
        EXPECT_EQ(readAtDraw(), c.read);
        rec.clear();
        EXPECT_EQ(readAtDraw(), c.read);
        EXPECT_EQ(rec.count, 0u) << "asked once";
    }
}

TEST_F(GLStateCacheTest, UnpackAlignmentIsCachedUntilInvalidate) {
    cache::pixelStorei(GL_UNPACK_ALIGNMENT, 4);
    cache::pixelStorei(GL_UNPACK_ALIGNMENT, 4);
    EXPECT_EQ(rec.count, 1u);
    cache::invalidate();
    cache::pixelStorei(GL_UNPACK_ALIGNMENT, 4);
    EXPECT_EQ(rec.count, 2u);
    // Other names always reach GL.
    cache::pixelStorei(GL_PACK_ALIGNMENT, 4);
    cache::pixelStorei(GL_PACK_ALIGNMENT, 4);
    EXPECT_EQ(rec.count, 4u);
}

TEST_F(GLStateCacheTest, WebGLPixelStoreNamesAreEmulated) {
    struct Case {
        GLenum pname;
        GLint param;
        bool flip;
        bool premultiply;
    };
    const Case cases[] = {
        {cache::kUnpackFlipYWebGL, 1, true, false},
        {cache::kUnpackPremultiplyAlphaWebGL, 7, true, true},
        {cache::kUnpackColorspaceConversionWebGL, 1, true, true},
        {cache::kUnpackFlipYWebGL, 0, false, true},
        {cache::kUnpackPremultiplyAlphaWebGL, 0, false, false},
    };
    for (const Case& c : cases) {
        cache::pixelStorei(c.pname, c.param);
        EXPECT_EQ(cache::isFlipY(), c.flip) << std::hex << c.pname;
        EXPECT_EQ(cache::isPremultiplyAlpha(), c.premultiply) << std::hex << c.pname;
    }
    EXPECT_EQ(rec.count, 0u);
    cache::pixelStorei(cache::kUnpackFlipYWebGL, 1);
    cache::pixelStorei(cache::kUnpackPremultiplyAlphaWebGL, 1);
    cache::invalidate();
    EXPECT_FALSE(cache::isFlipY());
    EXPECT_FALSE(cache::isPremultiplyAlpha());
}

TEST_F(GLStateCacheTest, TextureUnitsRecordBindsPerUnit) {
    EXPECT_EQ(cache::getTextureUnit(5).target, static_cast<uint32_t>(GL_TEXTURE_2D));
    cache::activeTexture(GL_TEXTURE0 + 3);
    cache::bindTexture(GL_TEXTURE_CUBE_MAP, 11);
    cache::bindTexture(GL_TEXTURE_CUBE_MAP, 11);  // always reaches GL
    EXPECT_EQ(rec.count, 3u);
    EXPECT_EQ(cache::getTextureUnit(3).target, static_cast<uint32_t>(GL_TEXTURE_CUBE_MAP));
    EXPECT_EQ(cache::getTextureUnit(3).id, 11u);
    // A unit beyond 32 still reaches GL but keeps the recorded unit.
    cache::activeTexture(GL_TEXTURE0 + 40);
    cache::bindTexture(GL_TEXTURE_2D, 12);
    EXPECT_EQ(cache::getTextureUnit(3).id, 12u);
    EXPECT_EQ(cache::getTextureUnit(99).id, 0u);
    // invalidate keeps texture units.
    cache::invalidate();
    EXPECT_EQ(cache::getTextureUnit(3).id, 12u);
    cache::initTextureUnits();
    EXPECT_EQ(cache::getTextureUnit(3).id, 0u);
    cache::activeTexture(GL_TEXTURE0);
}

TEST_F(GLStateCacheTest, FramebufferRedirectOnlyForTheMainFramebuffer) {
    cache::setDefaultFramebuffer(42);
    cache::bindFramebuffer(GL_FRAMEBUFFER, 7);  // redirect off
    cache::setFramebufferRedirect(true, 7);
    cache::bindFramebuffer(GL_FRAMEBUFFER, 7);
    cache::bindFramebuffer(GL_FRAMEBUFFER, 8);
    cache::bindFramebuffer(GL_READ_FRAMEBUFFER, 7);
    EXPECT_EQ(rec.calls, (std::vector<std::string>{
                             GLRecorder::call("BindFramebuffer", GL_FRAMEBUFFER, 7u),
                             GLRecorder::call("BindFramebuffer", GL_FRAMEBUFFER, 42u),
                             GLRecorder::call("BindFramebuffer", GL_FRAMEBUFFER, 8u),
                             GLRecorder::call("BindFramebuffer", GL_READ_FRAMEBUFFER, 7u)}));
}

TEST_F(GLStateCacheTest, ViewportAndScissorAreNotCached) {
    cache::viewport(0, 0, 10, 10);
    cache::viewport(0, 0, 10, 10);
    cache::scissor(1, 2, 3, 4);
    EXPECT_EQ(rec.calls, (std::vector<std::string>{GLRecorder::call("Viewport", 0, 0, 10, 10),
                                                   GLRecorder::call("Viewport", 0, 0, 10, 10),
                                                   GLRecorder::call("Scissor", 1, 2, 3, 4)}));
}

// --- pixel pre-processing -------------------------------------------------

std::vector<uint8_t> sequence(size_t n) {
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>(i);
    return v;
}

// The first `n` bytes GL would read from an upload.
std::vector<uint8_t> received(const cache::UploadPixels& upload, size_t n) {
    const uint8_t* p = static_cast<const uint8_t*>(upload.data());
    return std::vector<uint8_t>(p, p + n);
}

TEST_F(GLStateCacheTest, FlipSwapsRowsPerFormat) {
    struct Case {
        GLenum format;
        GLenum type;
        int bytesPerPixel;
    };
    // Every format is flipped with its own row size, GL_ALPHA included.
    const Case cases[] = {
        {GL_RGBA, GL_UNSIGNED_BYTE, 4},          {GL_RGB, GL_UNSIGNED_BYTE, 3},
        {GL_LUMINANCE, GL_UNSIGNED_BYTE, 1},     {GL_LUMINANCE_ALPHA, GL_UNSIGNED_BYTE, 2},
        {GL_ALPHA, GL_UNSIGNED_BYTE, 1},         {GL_RGB, GL_UNSIGNED_SHORT_5_6_5, 2},
        {GL_RGBA, GL_UNSIGNED_SHORT_4_4_4_4, 2}, {GL_RGBA, GL_FLOAT, 16},
    };
    cache::pixelStorei(cache::kUnpackFlipYWebGL, 1);
    for (const Case& c : cases) {
        const size_t row = 2 * static_cast<size_t>(c.bytesPerPixel);
        const std::vector<uint8_t> pixels = sequence(row * 3);
        // Twice from the same bytes: the same rows reach GL both times.
        for (int round = 0; round < 2; ++round) {
            const cache::UploadPixels upload =
                cache::preprocessPixels(c.format, c.type, 2, 3, 1, pixels.size(), pixels.data());
            ASSERT_TRUE(upload.isCopy()) << c.format;
            const std::vector<uint8_t> got = received(upload, pixels.size());
            EXPECT_TRUE(std::equal(got.begin(), got.begin() + row, pixels.begin() + 2 * row)) << c.format;
            EXPECT_TRUE(std::equal(got.begin() + row, got.begin() + 2 * row, pixels.begin() + row));
            EXPECT_TRUE(std::equal(got.begin() + 2 * row, got.end(), pixels.begin()));
        }
        EXPECT_EQ(pixels, sequence(row * 3)) << c.format;
    }
}

TEST_F(GLStateCacheTest, FlipOfRgbaTwoByThreeSwapsRowsZeroAndTwo) {
    cache::pixelStorei(cache::kUnpackFlipYWebGL, 1);
    const std::vector<uint8_t> pixels = sequence(24);
    const cache::UploadPixels upload =
        cache::preprocessPixels(GL_RGBA, GL_UNSIGNED_BYTE, 2, 3, 4, pixels.size(), pixels.data());
    const std::vector<uint8_t> expected = {16, 17, 18, 19, 20, 21, 22, 23, 8, 9, 10, 11,
                                           12, 13, 14, 15, 0, 1, 2, 3, 4, 5, 6, 7};
    EXPECT_EQ(received(upload, 24), expected);
    EXPECT_EQ(pixels, sequence(24));
}

TEST_F(GLStateCacheTest, FlipWithOddRowCountKeepsTheMiddleRow) {
    cache::pixelStorei(cache::kUnpackFlipYWebGL, 1);
    const std::vector<uint8_t> pixels = sequence(15);  // 5 rows of 3 bytes (not a multiple of 4)
    const cache::UploadPixels upload =
        cache::preprocessPixels(GL_RGB, GL_UNSIGNED_BYTE, 1, 5, 1, pixels.size(), pixels.data());
    EXPECT_EQ(received(upload, 15), (std::vector<uint8_t>{12, 13, 14, 9, 10, 11, 6, 7, 8, 3, 4, 5, 0, 1, 2}));
}

// Where nothing would change, GL reads the caller's bytes themselves.
TEST_F(GLStateCacheTest, PreprocessHandsBackTheCallersBytesWhenNothingChanges) {
    const std::vector<uint8_t> pixels = sequence(24);
    struct Case {
        const char* what;
        bool flip, premultiply;
        GLenum format, type;
        int width, height;
        size_t length;
    };
    const Case cases[] = {
        {"both flags off", false, false, GL_RGBA, GL_UNSIGNED_BYTE, 2, 3, 24},
        {"one row, flip only", true, false, GL_RGBA, GL_UNSIGNED_BYTE, 6, 1, 24},
        {"premultiply of RGB", false, true, GL_RGB, GL_UNSIGNED_BYTE, 2, 3, 24},
        {"premultiply of a packed type", false, true, GL_RGBA, GL_UNSIGNED_SHORT_4_4_4_4, 2, 3, 24},
        {"one byte short", true, true, GL_RGBA, GL_UNSIGNED_BYTE, 2, 3, 23},
        {"unknown type", true, true, GL_RGBA, 0x1234, 2, 3, 24},
        {"negative width", true, true, GL_RGBA, GL_UNSIGNED_BYTE, -2, 3, 24},
    };
    for (const Case& c : cases) {
        cache::pixelStorei(cache::kUnpackFlipYWebGL, c.flip);
        cache::pixelStorei(cache::kUnpackPremultiplyAlphaWebGL, c.premultiply);
        const cache::UploadPixels upload =
            cache::preprocessPixels(c.format, c.type, c.width, c.height, 4, c.length, pixels.data());
        EXPECT_EQ(upload.data(), pixels.data()) << c.what;
        EXPECT_FALSE(upload.isCopy()) << c.what;
    }
    const cache::UploadPixels none = cache::preprocessPixels(GL_RGBA, GL_UNSIGNED_BYTE, 2, 3, 4, 0, nullptr);
    EXPECT_EQ(none.data(), nullptr);
    EXPECT_EQ(pixels, sequence(24));
}

TEST_F(GLStateCacheTest, PremultiplyRoundsUp) {
    struct Case {
        GLenum format;
        std::vector<uint8_t> in;
        std::vector<uint8_t> out;
    };
    const Case cases[] = {
        {GL_RGBA, {255, 128, 0, 128}, {128, 65, 0, 128}},
        {GL_RGBA, {255, 255, 255, 0}, {0, 0, 0, 0}},
        {GL_RGBA, {1, 200, 255, 255}, {1, 200, 255, 255}},
        {GL_RGBA, {1, 1, 1, 1}, {1, 1, 1, 1}},  // (1 + 254) / 255 = 1
        {GL_LUMINANCE_ALPHA, {200, 100, 10, 255}, {79, 100, 10, 255}},
        {GL_RGB, {200, 100, 10}, {200, 100, 10}},
        {GL_ALPHA, {200}, {200}},
    };
    cache::pixelStorei(cache::kUnpackPremultiplyAlphaWebGL, 1);
    for (const Case& c : cases) {
        const std::vector<uint8_t> pixels = c.in;
        const int width = c.format == GL_LUMINANCE_ALPHA ? 2 : 1;
        // Twice from the same bytes: the colours are not darkened again.
        for (int round = 0; round < 2; ++round) {
            const cache::UploadPixels upload =
                cache::preprocessPixels(c.format, GL_UNSIGNED_BYTE, width, 1, 1, pixels.size(), pixels.data());
            EXPECT_EQ(received(upload, pixels.size()), c.out) << c.format;
        }
        EXPECT_EQ(pixels, c.in) << c.format;
    }
    // Packed 16-bit types are not premultiplied.
    const std::vector<uint8_t> packed = {0x12, 0x34};
    const cache::UploadPixels upload =
        cache::preprocessPixels(GL_RGBA, GL_UNSIGNED_SHORT_4_4_4_4, 1, 1, 1, packed.size(), packed.data());
    EXPECT_EQ(received(upload, 2), (std::vector<uint8_t>{0x12, 0x34}));
}

// GL reads rows padded to the unpack alignment (all but the last): the flip
// moves whole padded rows and the premultiply finds each row's pixels where
// GL reads them.
TEST_F(GLStateCacheTest, FlipAndPremultiplyFollowTheRowsGLReads) {
    struct Case {
        GLenum format;
        int bytesPerPixel;
        int width, height, alignment;
    };
    const Case cases[] = {
        {GL_RGB, 3, 3, 2, 4},              // 9-byte rows every 12 bytes
        {GL_RGBA, 4, 1, 3, 8},             // 4-byte rows every 8 bytes
        {GL_LUMINANCE_ALPHA, 2, 1, 2, 4},  // 2-byte rows every 4 bytes
        {GL_LUMINANCE, 1, 3, 3, 2},        // 3-byte rows every 4 bytes
        {GL_RGBA, 4, 3, 2, 8},             // 12-byte rows every 16 bytes
    };
    cache::pixelStorei(cache::kUnpackFlipYWebGL, 1);
    cache::pixelStorei(cache::kUnpackPremultiplyAlphaWebGL, 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "format 0x" << std::hex << c.format << std::dec << " width " << c.width
                                          << " alignment " << c.alignment);
        const size_t row = static_cast<size_t>(c.width * c.bytesPerPixel);
        const size_t pitch = (row + c.alignment - 1) / c.alignment * c.alignment;
        const size_t length = pitch * (c.height - 1) + row;
        std::vector<uint8_t> pixels(length);
        for (size_t i = 0; i < length; ++i) pixels[i] = static_cast<uint8_t>(100 + 7 * i);
        const std::vector<uint8_t> written = pixels;
        const cache::UploadPixels upload = cache::preprocessPixels(c.format, GL_UNSIGNED_BYTE, c.width, c.height,
                                                                   c.alignment, length, pixels.data());
        const std::vector<uint8_t> got = received(upload, length);
        for (int r = 0; r < c.height; ++r) {
            const uint8_t* from = written.data() + (c.height - 1 - r) * pitch;
            for (int x = 0; x < c.width; ++x) {
                const uint8_t* in = from + x * c.bytesPerPixel;
                const uint8_t* out = got.data() + r * pitch + x * c.bytesPerPixel;
                const bool alpha = c.format == GL_RGBA || c.format == GL_LUMINANCE_ALPHA;
                const int a = alpha ? in[c.bytesPerPixel - 1] : 255;
                for (int k = 0; k < c.bytesPerPixel; ++k) {
                    const bool colour = alpha && k < c.bytesPerPixel - 1;
                    EXPECT_EQ(out[k], colour ? (a * in[k] + 254) / 255 : in[k]) << "row " << r << " pixel " << x;
                }
            }
        }
        EXPECT_EQ(pixels, written);
    }
}

TEST_F(GLStateCacheTest, TheCopyOfOneUploadIsReusedByTheNext) {
    cache::pixelStorei(cache::kUnpackFlipYWebGL, 1);
    const std::vector<uint8_t> pixels = sequence(64 * 64 * 4);
    const void* first = nullptr;
    {
        const cache::UploadPixels upload =
            cache::preprocessPixels(GL_RGBA, GL_UNSIGNED_BYTE, 64, 64, 4, pixels.size(), pixels.data());
        first = upload.data();
    }
    const cache::UploadPixels smaller =
        cache::preprocessPixels(GL_RGBA, GL_UNSIGNED_BYTE, 32, 32, 4, pixels.size(), pixels.data());
    EXPECT_EQ(smaller.data(), first);
    // Held by `smaller`: an upload made meanwhile gets a buffer of its own.
    const cache::UploadPixels meanwhile =
        cache::preprocessPixels(GL_RGBA, GL_UNSIGNED_BYTE, 32, 32, 4, pixels.size(), pixels.data());
    EXPECT_NE(meanwhile.data(), smaller.data());
    EXPECT_EQ(received(meanwhile, 32 * 4), received(smaller, 32 * 4));
}

TEST_F(GLStateCacheTest, PremultiplyTableMatchesTheFormulaEverywhere) {
    std::vector<uint8_t> pixels(256 * 256 * 4);
    for (int a = 0; a < 256; ++a) {
        for (int c = 0; c < 256; ++c) {
            uint8_t* p = &pixels[static_cast<size_t>(a * 256 + c) * 4];
            p[0] = p[1] = p[2] = static_cast<uint8_t>(c);
            p[3] = static_cast<uint8_t>(a);
        }
    }
    cache::premultiplyPixels(pixels.data(), pixels.data(), GL_RGBA, 256, 256);
    for (int a = 0; a < 256; ++a) {
        for (int c = 0; c < 256; ++c) {
            const uint8_t* p = &pixels[static_cast<size_t>(a * 256 + c) * 4];
            ASSERT_EQ(p[0], (a * c + 254) / 255) << a << " " << c;
            ASSERT_EQ(p[3], a);
        }
    }
}

}  // namespace

TEST_F(GLStateCacheTest, DrawStateIsAskedOnceThenKeptFromTheCallsThroughTheCache) {
    rec.integers[GL_CURRENT_PROGRAM] = 3;
    rec.integers[GL_ARRAY_BUFFER_BINDING] = 4;
    // After invalidate nothing is known: GL is asked.
    cache::syncDrawState();
    EXPECT_GT(rec.count, 0u);
    EXPECT_EQ(cache::getCurrentProgram(), 3);
    EXPECT_EQ(cache::getBoundArrayBuffer(), 4);
    cache::enableVertexAttribArray(1);
    cache::vertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, 8, 0);
    rec.clear();
    // Steady drawing: everything recorded, one size question per store.
    cache::syncDrawState();
    cache::getBufferSize(4);
    cache::getBufferSize(4);
    ASSERT_EQ(rec.count, 1u);
    EXPECT_EQ(rec.calls[0].rfind("GetBufferParameteriv(34962, 34660, ", 0), 0u) << rec.calls[0];
    ASSERT_NE(cache::getVertexAttrib(1), nullptr);
    EXPECT_EQ(cache::getVertexAttrib(1)->buffer, 4u);
    // A re-specified store is asked again; a deleted buffer leaves its attribute without one.
    cache::bufferData(GL_ARRAY_BUFFER, 16, nullptr, GL_STATIC_DRAW);
    rec.clear();
    cache::getBufferSize(4);
    EXPECT_EQ(rec.count, 1u);
    const GLuint ids[] = {4};
    cache::deleteBuffers(1, ids);
    EXPECT_EQ(cache::getVertexAttrib(1)->buffer, 0u);
    // A non-zero program is confirmed with GL once; program 0 needs no question.
    cache::useProgram(7);
    rec.integers[GL_CURRENT_PROGRAM] = 7;
    rec.integers[GL_ARRAY_BUFFER_BINDING] = 0;
    cache::syncDrawState();
    rec.clear();
    cache::syncDrawState();
    EXPECT_EQ(rec.count, 0u);
    EXPECT_EQ(cache::getCurrentProgram(), 7);
    cache::useProgram(0);
    rec.clear();
    cache::syncDrawState();
    EXPECT_EQ(rec.count, 0u);
    EXPECT_EQ(cache::getCurrentProgram(), 0);
}

TEST_F(GLStateCacheTest, AfterInvalidateDisablingAnAttributeReachesGL) {
    // GL may still have the array enabled from before: the call is not skipped.
    cache::disableVertexAttribArray(2);
    EXPECT_EQ(rec.calls, (std::vector<std::string>{GLRecorder::call("DisableVertexAttribArray", 2u)}));
    rec.clear();
    cache::disableVertexAttribArray(2);
    EXPECT_EQ(rec.count, 0u);
}
