/*
 * Pixel tests for the graphics device: each test builds buffers, programs, textures or frame
 * buffers through the device, draws or uploads, then reads pixels, texture levels or bindings back
 * with raw GL calls. The fixture renders into a 32 x 32 RGBA texture attached to a frame buffer,
 * cleared to opaque black before every test. Every object passed through keep is released in
 * TearDown, while the device still exists. Uniforms are set on the device by hashed name, and the
 * tests set the vertex buffer and program again before each draw.
 */
#include "gl/support/GLContext.h"

#include "renderer/gfx/FrameBuffer.h"
#include "renderer/gfx/IndexBuffer.h"
#include "renderer/gfx/NameHash.h"
#include "renderer/gfx/Program.h"
#include "renderer/gfx/RenderBuffer.h"
#include "renderer/gfx/Texture2D.h"
#include "renderer/gfx/VertexBuffer.h"
#include "renderer/gfx/VertexFormat.h"

#include <array>
#include <chrono>
#include <numeric>
#include <random>
#include <string>
#include <vector>

using namespace tarvo2d;
using namespace tarvo2d::renderer;
using namespace tarvo2d::renderer::testing;

namespace {

// Side of the render target in pixels; samples two pixels in from a corner stay clear of the edges
// of the corner triangle and of the target.
constexpr int kSize = 32;

// u_scale scales the position about the centre. At 1.0 the corner triangle covers the lower-left
// half of the target; at 0.5 its corners move to clip -0.5 and 0.5, which are pixels 8 and 24.
const char* kColorVert = R"(
attribute vec2 a_position;
attribute vec4 a_color;
uniform float u_scale;
varying vec4 v_color;
void main() {
    gl_Position = vec4(a_position * u_scale, 0.0, 1.0);
    v_color = a_color;
}
)";

// Multiplying by u_tint lets a test recolour the same geometry with one uniform: (255,128,0) times
// (0,1,1,1) gives (0,128,0).
const char* kColorFrag = R"(
varying vec4 v_color;
uniform vec4 u_tint;
void main() {
    gl_FragColor = v_color * u_tint;
}
)";

// Passes uv through unchanged, so texel rows map straight onto the quad's corners.
const char* kTexVert = R"(
attribute vec2 a_position;
attribute vec2 a_uv0;
varying vec2 v_uv;
void main() {
    gl_Position = vec4(a_position, 0.0, 1.0);
    v_uv = a_uv0;
}
)";

const char* kTexFrag = R"(
varying vec2 v_uv;
uniform sampler2D u_texture;
void main() {
    gl_FragColor = texture2D(u_texture, v_uv);
}
)";

// Two floats then four bytes, 12 bytes per vertex with no padding, matching the position plus
// normalised-colour format built in colorTriangle.
struct ColorVertex {
    float x, y;
    uint8_t r, g, b, a;
};

// Position then uv, 16 bytes per vertex, matching the format in texturedQuad.
struct TexVertex {
    float x, y, u, v;
};

using Pixel = std::array<uint8_t, 4>;

// A texture of this size whose pixels are stored as given.
Texture::Options sizedOptions(uint16_t width, uint16_t height, GLenum format) {
    Texture::Options options;
    options.width = width;
    options.height = height;
    options.glFormat = format;
    // With the internal format equal to the external one, a level read back by readLevel in the
    // same format returns the bytes in the layout they were uploaded in.
    options.glInternalFormat = format;
    return options;
}

class GfxPixelTest : public GLTest {
protected:
    // Clearing with flag 1 clears colour only; the tests add 2 when a depth buffer is attached and
    // 4 when a stencil buffer is attached.
    void SetUp() override {
        GLTest::SetUp();
        target = new Texture2D();
        Texture::Options options;
        options.width = options.height = kSize;
        options.glFormat = GL_RGBA;
        options.minFilter = options.magFilter = Texture::Filter::NEAREST;
        target->init(device, options);
        fb = new FrameBuffer();
        fb->init(device, kSize, kSize);
        fb->setColorBuffer(target, 0);
        // An empty log means the device raised no warning on binding;
        // RenderTargetsAndFrameBuffersAreComplete relies on the device logging only for incomplete
        // frame buffers.
        ScopedLogCapture log;
        device->setFrameBuffer(fb);
        EXPECT_EQ(log.out(), "");
        device->setViewport(0, 0, kSize, kSize);
        const float black[4] = {0, 0, 0, 1};
        device->clear(1, black, 1, 0);
    }
    // The frame buffer is unbound before it is released. All objects go before GLTest::TearDown,
    // which destroys the device and then checks glGetError.
    void TearDown() override {
        device->setFrameBuffer(nullptr);
        for (Ref* r : owned) r->release();
        fb->release();
        target->release();
        GLTest::TearDown();
    }
    // Registers an object for release in TearDown and returns it, so creating and registering fit
    // in one expression.
    template <typename T>
    T* keep(T* object) {
        owned.push_back(object);
        return object;
    }
    // Reads from whatever frame buffer is bound, in GL window coordinates with (0,0) at the bottom
    // left, so pixel(2, 2) is in the lower-left corner.
    Pixel pixel(int x, int y) {
        Pixel p{};
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p.data());
        return p;
    }
    // A failed link is reported but does not stop the test; the program is returned either way.
    Program* linked(const char* vert, const char* frag) {
        auto* p = keep(new Program());
        p->init(device, vert, frag);
        p->link();
        EXPECT_TRUE(p->isLinked());
        return p;
    }
    // Covers clip (-1,-1), (1,-1), (-1,1): the lower-left half of the target, below the diagonal
    // where x + y = 0. Colour bytes are normalised, so 255 reaches the shader as 1.0.
    VertexBuffer* colorTriangle(uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
        auto* format = keep(new VertexFormat({{ATTR_POSITION, 2, GL_FLOAT, false},
                                              {ATTR_COLOR, 4, GL_UNSIGNED_BYTE, true}}));
        const ColorVertex v[] = {{-1, -1, r, g, b, a}, {1, -1, r, g, b, a}, {-1, 1, r, g, b, a}};
        auto* vb = keep(new VertexBuffer());
        vb->init(device, format, GL_STATIC_DRAW, v, sizeof v, 3);
        return vb;
    }
    // Corner order (-1,-1), (1,-1), (-1,1), (1,1) draws as two triangles covering the whole target
    // when drawn as a triangle strip. uv (0,0) is at the lower left, so the first texel row
    // uploaded appears at the bottom.
    VertexBuffer* texturedQuad() {
        auto* format = keep(new VertexFormat({{ATTR_POSITION, 2, GL_FLOAT, false},
                                              {ATTR_UV0, 2, GL_FLOAT, false}}));
        const TexVertex v[] = {{-1, -1, 0, 0}, {1, -1, 1, 0}, {-1, 1, 0, 1}, {1, 1, 1, 1}};
        auto* vb = keep(new VertexBuffer());
        vb->init(device, format, GL_STATIC_DRAW, v, sizeof v, 4);
        return vb;
    }

    Texture2D* target = nullptr;
    FrameBuffer* fb = nullptr;
    // Released in insertion order by TearDown.
    std::vector<Ref*> owned;
};

// Hashed once for the file; the device's uniform and texture setters take the hash rather than the
// name.
const size_t kScale = hashName(std::string("u_scale"));
const size_t kTint = hashName(std::string("u_tint"));
const size_t kTexture = hashName(std::string("u_texture"));

TEST_F(GfxPixelTest, TriangleThroughVertexBufferProgramAndDraw) {
    VertexBuffer* vb = colorTriangle(255, 128, 0, 255);
    Program* p = linked(kColorVert, kColorFrag);
    device->setUniformf(kScale, 1.0f);
    device->setUniformf4(kTint, 1, 1, 1, 1);
    device->setVertexBuffer(0, vb);
    device->setProgram(p);
    device->draw(0, 3);
    // Clip coordinates at pixel (30,30) sum to about 1.8, which is past the diagonal, so that
    // pixel stays at the cleared black.
    EXPECT_EQ(pixel(2, 2), (Pixel{255, 128, 0, 255}));       // inside, lower left
    EXPECT_EQ(pixel(kSize - 2, kSize - 2), (Pixel{0, 0, 0, 255}));  // outside, upper right
    // The same state again with a new tint: only the uniform and the draw reach GL.
    device->setUniformf4(kTint, 0, 1, 1, 1);
    device->setVertexBuffer(0, vb);
    device->setProgram(p);
    device->draw(0, 3);
    EXPECT_EQ(pixel(2, 2), (Pixel{0, 128, 0, 255}));
    // A smaller scale leaves the corner uncovered after a clear.
    const float black[4] = {0, 0, 0, 1};
    // A colour clear between draws, so the smaller triangle is checked against black rather than
    // against the previous draw.
    device->clear(1, black, 1, 0);
    device->setUniformf(kScale, 0.5f);
    device->setVertexBuffer(0, vb);
    device->setProgram(p);
    device->draw(0, 3);
    // Pixel (1,1) is near clip -0.9, outside the triangle that now starts at -0.5. Pixel (12,12)
    // is near clip -0.22 and is covered; the tint (0,1,1,1) is still in effect.
    EXPECT_EQ(pixel(1, 1), (Pixel{0, 0, 0, 255}));
    EXPECT_EQ(pixel(kSize / 2 - 4, kSize / 2 - 4), (Pixel{0, 128, 0, 255}));
}

TEST_F(GfxPixelTest, IndexedQuadWithBlending) {
    auto* format = keep(new VertexFormat({{ATTR_POSITION, 2, GL_FLOAT, false},
                                          {ATTR_COLOR, 4, GL_UNSIGNED_BYTE, true}}));
    const ColorVertex v[] = {{-1, -1, 0, 0, 255, 128}, {1, -1, 0, 0, 255, 128},
                             {-1, 1, 0, 0, 255, 128},  {1, 1, 0, 0, 255, 128}};
    auto* vb = keep(new VertexBuffer());
    vb->init(device, format, GL_STATIC_DRAW, v, sizeof v, 4);
    // Only four vertices exist, so index 9 is out of range. Starting the draw at index 3 uses
    // 0,1,2 and 2,1,3: two triangles that cover the whole target.
    const uint16_t indices[] = {9, 9, 9, 0, 1, 2, 2, 1, 3};
    auto* ib = keep(new IndexBuffer());
    ib->init(device, GL_UNSIGNED_SHORT, GL_STATIC_DRAW, indices, sizeof indices, 9);
    Program* p = linked(kColorVert, kColorFrag);
    const float red[4] = {1, 0, 0, 1};
    // A red background makes the blend visible: both output channels depend on the source alpha.
    device->clear(1, red, 1, 0);
    device->enableBlend();
    device->setBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    device->setUniformf(kScale, 1.0f);
    device->setUniformf4(kTint, 1, 1, 1, 1);
    device->setVertexBuffer(0, vb);
    device->setIndexBuffer(ib);
    device->setProgram(p);
    device->draw(3, 6);  // skips the three bogus indices
    const Pixel top = pixel(kSize - 2, kSize - 2);
    const Pixel bottom = pixel(1, 1);
    // Equal pixels from each triangle show that both halves were drawn exactly once; drawing one
    // twice would deepen its blue.
    EXPECT_EQ(top, bottom);
    // With source alpha 128/255 ≈ 0.502, red is 255 × (1 − 0.502) ≈ 127 and blue is 255 × 0.502 ≈
    // 128; the tolerance of 1 allows for rounding.
    EXPECT_NEAR(top[0], 127, 1);
    EXPECT_NEAR(top[2], 128, 1);
}

TEST_F(GfxPixelTest, DepthTestKeepsTheNearerTriangle) {
    RenderBuffer* depth = RenderBuffer::create(device, GL_DEPTH_COMPONENT24, kSize, kSize);
    fb->setDepthBuffer(depth);
    device->setFrameBuffer(nullptr);
    device->setFrameBuffer(fb);
    device->setViewport(0, 0, kSize, kSize);
    const float black[4] = {0, 0, 0, 1};
    // Clears both colour and depth, with depth set to 1.0, so the first triangle passes the depth
    // test everywhere.
    device->clear(1 | 2, black, 1.0, 0);
    // u_scale is used as the clip z here, not as a scale, so one uniform sets the depth of the
    // whole triangle.
    const char* depthVert = R"(
attribute vec2 a_position;
attribute vec4 a_color;
uniform float u_scale;
varying vec4 v_color;
void main() { gl_Position = vec4(a_position, u_scale, 1.0); v_color = a_color; }
)";
    Program* p = linked(depthVert, kColorFrag);
    VertexBuffer* green = colorTriangle(0, 255, 0, 255);
    VertexBuffer* blue = colorTriangle(0, 0, 255, 255);
    device->setUniformf4(kTint, 1, 1, 1, 1);
    auto drawAt = [&](VertexBuffer* vb, float z) {
        device->enableDepthTest();
        device->enableDepthWrite();
        device->setUniformf(kScale, z);
        device->setVertexBuffer(0, vb);
        device->setProgram(p);
        device->draw(0, 3);
    };
    // With the default depth range, z −0.5 maps to window depth 0.25 and z 0.5 to 0.75. Green is
    // written first, so the blue triangle is tested against 0.25 and must not replace green.
    drawAt(green, -0.5f);
    drawAt(blue, 0.5f);  // farther: rejected
    EXPECT_EQ(pixel(2, 2), (Pixel{0, 255, 0, 255}));
}

TEST_F(GfxPixelTest, StencilMaskLimitsDrawing) {
    // A packed depth-stencil render buffer; the test needs its stencil bits.
    RenderBuffer* ds = RenderBuffer::create(device, GL_DEPTH24_STENCIL8, kSize, kSize);
    fb->setDepthStencilBuffer(ds);
    device->setFrameBuffer(nullptr);
    {
        ScopedLogCapture log;
        device->setFrameBuffer(fb);
        EXPECT_EQ(log.out(), "");
    }
    device->setViewport(0, 0, kSize, kSize);
    const float black[4] = {0, 0, 0, 1};
    // Clears colour and stencil, so the stencil starts at 0 everywhere.
    device->clear(1 | 4, black, 1.0, 0);
    Program* p = linked(kColorVert, kColorFrag);
    VertexBuffer* tri = colorTriangle(255, 0, 0, 255);
    device->setUniformf4(kTint, 1, 1, 1, 1);
    // Write 1 into the stencil where the lower-left triangle is.
    device->enableStencilTest();
    // ALWAYS with reference 1 plus REPLACE on the third operation writes 1 into every covered
    // pixel, with all eight stencil bits writable.
    device->setStencilFunc(GL_ALWAYS, 1, 0xFF);
    device->setStencilOp(GL_KEEP, GL_KEEP, GL_REPLACE, 0xFF);
    device->setUniformf(kScale, 1.0f);
    device->setVertexBuffer(0, tri);
    device->setProgram(p);
    device->draw(0, 3);
    // A colour-only clear removes the red mask triangle and keeps the stencil, so only the next
    // pass can colour pixels.
    device->clear(1, black, 1.0, 0);
    // Draw a full quad (two triangles via scale -1 and 1) only where the stencil is 1.
    VertexBuffer* quad = texturedQuad();
    // The quad's uv attribute goes unused; every fragment is yellow, and coverage is decided by
    // the stencil alone.
    const char* plainVert = "attribute vec2 a_position; void main() { gl_Position = vec4(a_position, 0.0, 1.0); }";
    const char* plainFrag = "void main() { gl_FragColor = vec4(1.0, 1.0, 0.0, 1.0); }";
    Program* plain = linked(plainVert, plainFrag);
    device->enableStencilTest();
    device->setStencilFunc(GL_EQUAL, 1, 0xFF);
    // KEEP on every outcome, with no writable bits, leaves the mask unchanged for the whole draw.
    device->setStencilOp(GL_KEEP, GL_KEEP, GL_KEEP, 0x00);
    // The quad's four vertices need a strip to form two triangles.
    device->setPrimitiveType(GL_TRIANGLE_STRIP);
    device->setVertexBuffer(0, quad);
    device->setProgram(plain);
    device->draw(0, 4);
    // Yellow only where the mask triangle wrote 1; the upper right was never marked and stays
    // black.
    EXPECT_EQ(pixel(2, 2), (Pixel{255, 255, 0, 255}));
    EXPECT_EQ(pixel(kSize - 2, kSize - 2), (Pixel{0, 0, 0, 255}));
}

TEST_F(GfxPixelTest, TexturedQuadSamplesTheUploadedTexels) {
    const uint8_t texels[] = {255, 0, 0, 255, 0, 255, 0, 255,     // bottom row: red, green
                              0, 0, 255, 255, 255, 255, 255, 255};  // top row: blue, white
    std::vector<uint8_t> data(texels, texels + sizeof texels);
    auto* texture = keep(new Texture2D());
    Texture::Options options;
    options.width = options.height = 2;
    options.glFormat = GL_RGBA;
    // Nearest filtering maps each quarter of the 32 x 32 target to one texel without mixing. At
    // pixel 2, u = 2.5/32 ≈ 0.08, which samples texel 0.
    options.minFilter = options.magFilter = Texture::Filter::NEAREST;
    options.images = {{data.data(), static_cast<uint32_t>(data.size())}};
    texture->init(device, options);
    Program* p = linked(kTexVert, kTexFrag);
    VertexBuffer* quad = texturedQuad();
    device->setTexture(kTexture, texture, 3);  // any unit works
    device->setPrimitiveType(GL_TRIANGLE_STRIP);
    device->setVertexBuffer(0, quad);
    device->setProgram(p);
    device->draw(0, 4);
    // The four corners sample the four texels: bottom row red and green, top row blue and white.
    EXPECT_EQ(pixel(2, 2), (Pixel{255, 0, 0, 255}));
    EXPECT_EQ(pixel(kSize - 2, 2), (Pixel{0, 255, 0, 255}));
    EXPECT_EQ(pixel(2, kSize - 2), (Pixel{0, 0, 255, 255}));
    EXPECT_EQ(pixel(kSize - 2, kSize - 2), (Pixel{255, 255, 255, 255}));
}

// Reads a level back with glGetTexImage (tightly packed).
std::vector<uint8_t> readLevel(Texture2D* texture, int level, GLenum format, size_t bytes) {
    // Filled with 0xCD, so any byte GL does not write stands out instead of reading as zero.
    std::vector<uint8_t> out(bytes, 0xCD);
    glBindTexture(GL_TEXTURE_2D, texture->getHandle());
    // Pack alignment 1 keeps rows tight, so bytes = width × height × channels. A 3-wide RGB row is
    // 9 bytes; the default alignment of 4 would pad it to 12.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, level, format, GL_UNSIGNED_BYTE, out.data());
    glBindTexture(GL_TEXTURE_2D, 0);
    return out;
}

// GL reports width 0 for a level that was never defined, which tells the no-mipmap case apart.
GLint levelWidth(Texture2D* texture, int level) {
    GLint width = 0;
    glBindTexture(GL_TEXTURE_2D, texture->getHandle());
    glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_WIDTH, &width);
    glBindTexture(GL_TEXTURE_2D, 0);
    return width;
}

TEST_F(GfxPixelTest, TextureUploadsWithAndWithoutMipmaps) {
    // One solid colour, so every mip level averages to the same value and level 3 (8 → 4 → 2 → 1)
    // holds exactly 200, 100, 50, 255.
    std::vector<uint8_t> pixels(8 * 8 * 4);
    for (size_t i = 0; i < pixels.size(); i += 4) {
        pixels[i] = 200;
        pixels[i + 1] = 100;
        pixels[i + 2] = 50;
        pixels[i + 3] = 255;
    }
    struct Case {
        bool mipmap;
        GLint level3Width;
    };
    // With mipmaps the chain reaches level 3 at width 1; without them level 3 is undefined and
    // reports 0.
    for (const Case c : {Case{true, 1}, Case{false, 0}}) {
        auto* texture = keep(new Texture2D());
        std::vector<uint8_t> copy = pixels;
        Texture::Options options;
        options.width = options.height = 8;
        options.glFormat = GL_RGBA;
        options.hasMipmap = c.mipmap;
        options.bpp = 32;
        options.images = {{copy.data(), static_cast<uint32_t>(copy.size())}};
        texture->init(device, options);
        EXPECT_EQ(levelWidth(texture, 0), 8);
        EXPECT_EQ(levelWidth(texture, 3), c.level3Width) << c.mipmap;
        if (c.mipmap) {
            EXPECT_EQ(readLevel(texture, 3, GL_RGBA, 4), (std::vector<uint8_t>{200, 100, 50, 255}));
        }
    }
    // A full chain given by the caller: every level as uploaded.
    std::vector<std::vector<uint8_t>> levels;
    // A 4 x 2 luminance texture with three caller-made levels.
    Texture::Options options = sizedOptions(4, 2, GL_LUMINANCE);
    // Halving with a floor of 1 gives 4 x 2, 2 x 1 and 1 x 1, filled with 10, 20 and 30.
    for (int l = 0, w = 4, h = 2; l < 3; ++l, w = std::max(1, w / 2), h = std::max(1, h / 2)) {
        levels.emplace_back(static_cast<size_t>(w * h), static_cast<uint8_t>(10 * (l + 1)));
    }
    // One image per level, in order; the reads below show that each entry became the level at its
    // position.
    for (auto& level : levels) options.images.push_back({level.data(), static_cast<uint32_t>(level.size())});
    auto* chain = keep(new Texture2D());
    chain->init(device, options);
    EXPECT_EQ(levelWidth(chain, 2), 1);
    EXPECT_EQ(readLevel(chain, 2, GL_LUMINANCE, 1), (std::vector<uint8_t>{30}));
    EXPECT_EQ(readLevel(chain, 1, GL_LUMINANCE, 2), (std::vector<uint8_t>{20, 20}));
}

TEST_F(GfxPixelTest, NpotTexturesUploadExactly) {
    struct Case {
        uint16_t width, height;
        GLenum format;
        int bytesPerPixel;
    };
    // Rows of 9, 20, 14 and 3 bytes. All but the RGBA row are not multiples of 4, so an exact
    // read-back holds only if the rows were uploaded tightly packed.
    const Case cases[] = {{3, 5, GL_RGB, 3}, {5, 3, GL_RGBA, 4}, {7, 2, GL_LUMINANCE_ALPHA, 2}, {3, 3, GL_ALPHA, 1}};
    for (const Case& c : cases) {
        std::vector<uint8_t> pixels(static_cast<size_t>(c.width * c.height * c.bytesPerPixel));
        // Values 1, 2, 3, … (at most 60 bytes here, so no wrap) make any shifted or dropped byte
        // show up in the comparison.
        std::iota(pixels.begin(), pixels.end(), 1);
        const std::vector<uint8_t> expected = pixels;
        auto* texture = keep(new Texture2D());
        Texture::Options options = sizedOptions(c.width, c.height, c.format);
        // REPEAT on a non-power-of-two texture is expected to be replaced by CLAMP_TO_EDGE, as the
        // check after the upload shows; the warning this logs is captured below.
        options.wrapS = GL_REPEAT;
        options.images = {{pixels.data(), static_cast<uint32_t>(pixels.size())}};
        ScopedLogCapture log;  // the NPOT wrap warning
        texture->init(device, options);
        EXPECT_EQ(readLevel(texture, 0, c.format, expected.size()), expected) << c.format;
        GLint wrap = 0;
        glBindTexture(GL_TEXTURE_2D, texture->getHandle());
        glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, &wrap);
        glBindTexture(GL_TEXTURE_2D, 0);
        EXPECT_EQ(wrap, GL_CLAMP_TO_EDGE);
    }
}

TEST_F(GfxPixelTest, FlipYAndPremultiplyTable) {
    struct Case {
        GLenum format;
        uint16_t width, height;
        bool flipY, premultiply;
        std::vector<uint8_t> in;
        std::vector<uint8_t> out;
    };
    // For example, the third row flips a 1 x 2 texture, putting its second row first.
    // Premultiplying turns (255,255,255,0) into zeros and leaves (200,100,50,255) as it is, since
    // alpha is 255. RGB has no alpha, so only the flip shows in its row.
    const Case cases[] = {
        {GL_RGBA, 1, 2, true, false, {1, 2, 3, 4, 5, 6, 7, 8}, {5, 6, 7, 8, 1, 2, 3, 4}},
        {GL_RGBA, 1, 1, false, true, {255, 128, 0, 128}, {128, 65, 0, 128}},
        {GL_RGBA, 1, 2, true, true, {255, 255, 255, 0, 200, 100, 50, 255}, {200, 100, 50, 255, 0, 0, 0, 0}},
        {GL_RGBA, 2, 1, false, false, {1, 2, 3, 4, 5, 6, 7, 8}, {1, 2, 3, 4, 5, 6, 7, 8}},
        {GL_RGB, 1, 3, true, true, {1, 2, 3, 4, 5, 6, 7, 8, 9}, {7, 8, 9, 4, 5, 6, 1, 2, 3}},
        {GL_LUMINANCE_ALPHA, 2, 1, false, true, {200, 100, 10, 255}, {79, 100, 10, 255}},
        {GL_LUMINANCE, 1, 2, true, false, {11, 22}, {22, 11}},
        {GL_ALPHA, 1, 2, true, true, {11, 22}, {22, 11}},
    };
    // Every upload path, each twice with the same bytes: the texels come out
    // the same both times and the caller's bytes stay as written.
    enum Path { kInit, kUpdateImage, kUpdateSubImage };
    // kInit passes flip and premultiply in the options, and round 2 uploads again through update.
    // The other paths upload the whole level twice through their own call, so any processing that
    // changed the caller's bytes would show up in round 2.
    for (const Path path : {kInit, kUpdateImage, kUpdateSubImage}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(::testing::Message() << "path " << path << " format 0x" << std::hex << c.format
                                              << " flip " << c.flipY << " premultiply " << c.premultiply);
            std::vector<uint8_t> pixels = c.in;
            auto* texture = keep(new Texture2D());
            Texture::Options options = sizedOptions(c.width, c.height, c.format);
            ScopedLogCapture log;
            if (path == kInit) {
                options.flipY = c.flipY;
                options.premultiplyAlpha = c.premultiply;
                options.images = {{pixels.data(), static_cast<uint32_t>(pixels.size())}};
            }
            // For the update paths init gets no image, and the level's contents come only from the
            // updates below.
            texture->init(device, options);
            // The whole level as an ImageOption or a SubImageOption.
            const auto level = [&](auto option) {
                option.data = pixels.data();
                option.length = static_cast<uint32_t>(pixels.size());
                option.width = c.width;
                option.height = c.height;
                option.flipY = c.flipY;
                option.premultiplyAlpha = c.premultiply;
                return option;
            };
            for (int round = 1; round <= 2; ++round) {
                // Round 1 of kInit makes no call: it checks the upload done by init itself.
                if (path == kInit && round == 2) {
                    texture->update(options);
                } else if (path == kUpdateImage) {
                    texture->updateImage(level(Texture::ImageOption{}));
                } else if (path == kUpdateSubImage) {
                    texture->updateSubImage(level(Texture::SubImageOption{}));
                }
                EXPECT_EQ(readLevel(texture, 0, c.format, c.out.size()), c.out) << "upload " << round;
                EXPECT_EQ(pixels, c.in) << "the caller's bytes after upload " << round;
            }
        }
    }
}

TEST_F(GfxPixelTest, SubImageUpdatesARectangle) {
    std::vector<uint8_t> zeros(4 * 4 * 4, 0);
    auto* texture = keep(new Texture2D());
    Texture::Options options;
    options.width = options.height = 4;
    options.glFormat = GL_RGBA;
    options.images = {{zeros.data(), static_cast<uint32_t>(zeros.size())}};
    texture->init(device, options);
    // A 2 x 1 patch of 9s at x 1, y 3 covers texels (1,3) and (2,3) of the 4 x 4 level.
    std::vector<uint8_t> patch(2 * 1 * 4, 9);
    Texture::SubImageOption sub;
    sub.x = 1;
    sub.y = 3;
    sub.width = 2;
    sub.height = 1;
    sub.data = patch.data();
    sub.length = static_cast<uint32_t>(patch.size());
    texture->updateSubImage(sub);
    const std::vector<uint8_t> level = readLevel(texture, 0, GL_RGBA, 64);
    // Texel (x,y) starts at byte (y × 4 + x) × 4, so (1,3) starts at byte 52. Byte 59 below is the
    // alpha of (2,3), byte 60 is (3,3) outside the patch, and byte 0 is (0,0).
    EXPECT_EQ(level[(3 * 4 + 1) * 4], 9);
    EXPECT_EQ(level[(3 * 4 + 2) * 4 + 3], 9);
    EXPECT_EQ(level[(3 * 4 + 3) * 4], 0);
    EXPECT_EQ(level[0], 0);
}

TEST_F(GfxPixelTest, RenderTargetsAndFrameBuffersAreComplete) {
    struct Case {
        const char* name;
        bool colorTexture;
        GLenum colorRenderBuffer;
        GLenum depth;
        GLenum depthStencil;
        bool complete;
    };
    // The last case has no attachment, so GL reports it incomplete; the checks below expect the
    // device to log and still bind it.
    const Case cases[] = {
        {"texture colour", true, 0, 0, 0, true},
        {"texture colour + depth", true, 0, GL_DEPTH_COMPONENT16, 0, true},
        {"texture colour + depth-stencil", true, 0, 0, GL_DEPTH24_STENCIL8, true},
        {"render-buffer colour", false, GL_RGBA8, GL_DEPTH_COMPONENT24, 0, true},
        {"nothing attached", false, 0, 0, 0, false},
    };
    for (const Case& c : cases) {
        auto* frame = keep(new FrameBuffer());
        frame->init(device, 16, 16);
        if (c.colorTexture) {
            auto* color = keep(new Texture2D());
            Texture::Options options;
            options.width = options.height = 16;
            options.glFormat = GL_RGBA;
            color->init(device, options);
            frame->setColorBuffers({color});
        } else if (c.colorRenderBuffer) {
            frame->setColorBuffer(RenderBuffer::create(device, c.colorRenderBuffer, 16, 16), 0);
        }
        if (c.depth) frame->setDepthBuffer(RenderBuffer::create(device, c.depth, 16, 16));
        if (c.depthStencil) frame->setDepthStencilBuffer(RenderBuffer::create(device, c.depthStencil, 16, 16));
        ScopedLogCapture log;
        device->setFrameBuffer(frame);
        // A log appears exactly when the frame buffer is incomplete; the message is printed on
        // failure.
        EXPECT_EQ(log.out().empty(), c.complete) << c.name << ": " << log.out();
        EXPECT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE, c.complete) << c.name;
        GLint bound = 0;
        glGetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
        EXPECT_EQ(static_cast<GLuint>(bound), frame->getHandle()) << c.name;
        if (c.complete) {
            device->setViewport(0, 0, 16, 16);
            const float green[4] = {0, 1, 0, 1};
            // Clears all three buffer kinds even when the case lacks depth or stencil; only the
            // colour is read back.
            device->clear(1 | 2 | 4, green, 1.0, 0);
            EXPECT_EQ(pixel(8, 8), (Pixel{0, 255, 0, 255})) << c.name;
        }
    }
    // Unbinding goes back to the device's default frame buffer handle, which is compared instead
    // of 0.
    device->setFrameBuffer(nullptr);
    GLint bound = -1;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
    EXPECT_EQ(static_cast<GLuint>(bound), device->getDefaultFrameBuffer());
}

TEST_F(GfxPixelTest, CapabilitiesOfTheContext) {
    const DeviceGraphics::Capabilities& caps = device->getCapacity();
    // Only lower bounds are checked, so any context with at least these limits passes.
    EXPECT_GE(caps.maxVertexAttributes, 16);
    EXPECT_GE(caps.maxTextureUnits, 16);
    EXPECT_GE(caps.maxColorAttachments, 1);
    EXPECT_GE(caps.maxFragUniforms, 64);
}

// A text written for one stage and given to a program for both: the stage
// it was not written for fails to compile with GL's log, and nothing is
// linked, also when the driver compiled that text before for the stage it
// was written for (its cache, kept across processes, is keyed by the text:
// every text here ends in a comment unique to the run). One row per text.
TEST_F(GfxPixelTest, OneTextForBothStagesFailsToCompileInTheOtherStage) {
    // Clock ticks plus a random number, written as a GLSL comment, make the text unique to this
    // process. Being static, both rows share one suffix within the run.
    static const std::string run = "// run " +
                                   std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()) + " " +
                                   std::to_string(std::random_device{}()) + "\n";
    struct Row {
        const char* what;
        std::string text;
        GLenum stage;      // the stage it was written for
        const char* word;  // what GL's log names for the other stage
    };
    // attribute is allowed only in vertex shaders, and gl_FragDepth only in fragment shaders, so
    // each text fails in the stage it was not written for.
    const Row rows[] = {
        {"a vertex text", std::string(kTexVert) + run, GL_VERTEX_SHADER, "attribute"},
        {"a fragment text, used before as a fragment shader",
         "uniform vec4 u_tint;\nvoid main() {\n    gl_FragDepth = 0.5;\n    gl_FragColor = u_tint;\n}\n" + run,
         GL_FRAGMENT_SHADER, "gl_FragDepth"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        if (row.stage == GL_FRAGMENT_SHADER) {
            linked(kColorVert, row.text.c_str());  // the driver has compiled it now
        }
        auto* p = keep(new Program());
        // The same text is given for both stages.
        p->init(device, row.text.c_str(), row.text.c_str());
        ScopedLogCapture log;
        p->link();
        EXPECT_FALSE(p->isLinked());
        // A failed build leaves no program handle behind.
        EXPECT_EQ(p->getHandle(), 0u);
        const std::string text = log.all();
        EXPECT_NE(text.find("Failed to compile shader"), std::string::npos) << text;
        EXPECT_NE(text.find(row.word), std::string::npos) << text;
        // Compilation fails before linking, so no link message may appear.
        EXPECT_EQ(text.find("Failed to link"), std::string::npos) << text;
    }
}

}  // namespace
