/*
 * Tests the renderer's GL resource wrappers (index and vertex buffers, render buffers, frame
 * buffers and 2D textures) against the DeviceTest fixture, whose `rec` records every GL call as a
 * string built with C(...). Tests compare those strings to check exact arguments and call order.
 * Most tests clear the recorder just before the step under test, so setup calls made earlier
 * cannot match. ScopedLogCapture collects renderer log lines, so refusals and warnings are checked
 * by their exact text. Texture::glFilter and Texture2D::imageBytes are static helpers and are
 * checked without a device.
 */
#include "GfxTestUtils.h"

#include "renderer/gfx/FrameBuffer.h"
#include "renderer/gfx/IndexBuffer.h"
#include "renderer/gfx/RenderBuffer.h"
#include "renderer/gfx/Texture2D.h"

#include <numeric>

using namespace tarvo2d;
using namespace tarvo2d::renderer;
using namespace tarvo2d::renderer::testing;

namespace {

using ResourcesTest = DeviceTest;

TEST_F(ResourcesTest, IndexBufferGrowsOnlyAtOffsetZero) {
    auto* ib = keep(new IndexBuffer());
    std::vector<uint8_t> data(64);
    ASSERT_TRUE(ib->init(device, GL_UNSIGNED_SHORT, GL_DYNAMIC_DRAW, data.data(), 8, 4));
    // Bytes are count times index size: 4 indices × 2 bytes for GL_UNSIGNED_SHORT = 8.
    EXPECT_EQ(ib->getBytes(), 8u);
    EXPECT_EQ(ib->getBytesPerIndex(), 2u);
    rec.clear();
    // At offset 0 a larger upload reallocates the whole store with the new data, and the count
    // follows the bytes: 20 / 2 = 10 indices.
    ib->update(0, data.data(), 20);
    EXPECT_EQ(ib->getBytes(), 20u);
    EXPECT_EQ(ib->getCount(), 10u);
    EXPECT_TRUE(rec.has(C("BufferData", GL_ELEMENT_ARRAY_BUFFER, 20, (const void*)data.data(), GL_DYNAMIC_DRAW)));
    rec.clear();
    {
        ScopedLogCapture log;
        // At a nonzero offset the store is never grown: 4 + 20 = 24 exceeds the 20-byte store, so
        // the update is logged and dropped.
        ib->update(4, data.data(), 20);
        EXPECT_EQ(log.out(), "E/renderer (97): Failed to update index buffer data, bytes exceed.\n");
    }
    // The refused update must not reach GL at all.
    EXPECT_TRUE(rec.calls.empty());
    // 4 + 8 = 12 fits in the 20 bytes, so only that sub-range is written and the store keeps its
    // size.
    ib->update(4, data.data(), 8);
    EXPECT_TRUE(rec.has(C("BufferSubData", GL_ELEMENT_ARRAY_BUFFER, 4, 8, (const void*)data.data())));
}

TEST_F(ResourcesTest, FirstUploadAllocatesTheStoreAndCopiesOnlyTheCallersBytes) {
    auto* ib = keep(new IndexBuffer());
    const uint16_t two[2] = {1, 2};
    rec.clear();
    ib->init(device, GL_UNSIGNED_SHORT, GL_STATIC_DRAW, two, sizeof two, 6);
    // The store is sized from the index count, 6 × 2 = 12 bytes, and allocated without data, so GL
    // never reads past the caller's two-element array.
    EXPECT_TRUE(rec.has(C("BufferData", GL_ELEMENT_ARRAY_BUFFER, 12, nullptr, GL_STATIC_DRAW)));
    // Only the 4 bytes the caller actually supplied are copied, at offset 0.
    EXPECT_TRUE(rec.has(C("BufferSubData", GL_ELEMENT_ARRAY_BUFFER, 0, 4, (const void*)two)));
    // Without data the store waits for the first upload.
    auto* empty = keep(new IndexBuffer());
    rec.clear();
    empty->init(device, GL_UNSIGNED_INT, GL_STATIC_DRAW, nullptr, 0, 6);
    // With null data, init makes no buffer-data call; allocation waits for the first upload.
    EXPECT_TRUE(rec.callsStartingWith("Buffer").empty());
    const uint32_t one = 7;
    // The first update allocates 6 × 4 = 24 bytes for GL_UNSIGNED_INT and then writes 4 bytes at
    // offset 8. The offset is allowed here because 8 + 4 = 12 fits in the freshly sized store.
    empty->update(8, &one, 4);
    EXPECT_EQ(rec.callsStartingWith("Buffer"),
              (std::vector<std::string>{C("BufferData", GL_ELEMENT_ARRAY_BUFFER, 24, nullptr, GL_STATIC_DRAW),
                                        C("BufferSubData", GL_ELEMENT_ARRAY_BUFFER, 8, 4, (const void*)&one)}));
}

TEST_F(ResourcesTest, UnknownIndexFormatAndEmptyVertexFormatAreRefused) {
    auto* ib = keep(new IndexBuffer());
    {
        ScopedLogCapture log;
        // GL_FLOAT is not an index format, so init fails, logs the enum in hex and leaves the
        // handle at 0.
        EXPECT_FALSE(ib->init(device, GL_FLOAT, GL_STATIC_DRAW, nullptr, 0, 4));
        EXPECT_NE(log.out().find("Unknown index format: 0x1406"), std::string::npos);
    }
    EXPECT_EQ(ib->getHandle(), 0u);
    // setFormat derives the index size from the format: 4 bytes for GL_UNSIGNED_INT.
    ib->setFormat(GL_UNSIGNED_INT);
    EXPECT_EQ(ib->getBytesPerIndex(), 4u);
    {
        ScopedLogCapture log;
        // An unknown format passed to setFormat is ignored and the previous format stays.
        ib->setFormat(GL_FLOAT);
        EXPECT_EQ(ib->getFormat(), GL_UNSIGNED_INT);
    }
    // A script may zero the index size: growing the store is then refused.
    auto* ib2 = keep(new IndexBuffer());
    const uint8_t idx[8] = {};
    ib2->init(device, GL_UNSIGNED_BYTE, GL_STATIC_DRAW, idx, 2, 2);
    ib2->setBytesPerIndex(0);
    {
        ScopedLogCapture log;
        // 8 bytes at offset 0 would need a larger store, but with an index size of 0 the growth is
        // refused and the store keeps its 2 bytes.
        ib2->update(0, idx, 8);
        EXPECT_NE(log.out().find("refused"), std::string::npos);
        EXPECT_EQ(ib2->getBytes(), 2u);
    }
    // GL_DOUBLE has no component size in VertexFormat, so this format takes 0 bytes. A vertex
    // buffer refuses it, just as it refuses a null format, and creates no GL buffer.
    auto* empty = keep(new VertexFormat({{"a_nothing", 2, GL_DOUBLE, false}}));
    auto* vb = keep(new VertexBuffer());
    ScopedLogCapture log;
    EXPECT_FALSE(vb->init(device, empty, GL_STATIC_DRAW, nullptr, 0, 3));
    EXPECT_FALSE(vb->init(device, nullptr, GL_STATIC_DRAW, nullptr, 0, 3));
    EXPECT_EQ(vb->getHandle(), 0u);
}

TEST_F(ResourcesTest, UpdatesOfDestroyedBuffers) {
    auto* ib = keep(new IndexBuffer());
    ib->init(device, GL_UNSIGNED_BYTE, GL_STATIC_DRAW, nullptr, 0, 4);
    auto* vb = vertexBuffer();
    rec.clear();
    ib->destroy();
    vb->destroy();
    vb->destroy();  // once only
    // destroy also drops the buffer's vertex format.
    EXPECT_EQ(vb->getFormat(), nullptr);
    // One delete per buffer: the second vb->destroy issues none.
    EXPECT_EQ(rec.callsStartingWith("DeleteBuffers").size(), 2u);
    EXPECT_EQ(ib->getHandle(), 0u);
    ScopedLogCapture log;
    // A zero-length update of a destroyed vertex buffer returns without logging.
    vb->update(0, nullptr, 0);
    EXPECT_EQ(log.out(), "");
    // The index buffer reports a destroyed buffer even for an empty update.
    ib->update(0, nullptr, 0);
    EXPECT_EQ(log.out(), "E/renderer (85): The buffer is destroyed\n");
    log.clear();
    const uint8_t data[4] = {};
    // Once real bytes are passed, the vertex buffer also reports that it is destroyed.
    vb->update(0, data, 4);
    EXPECT_EQ(log.out(), "E/renderer (86): The buffer is destroyed\n");
}

TEST_F(ResourcesTest, DestroyForgetsTheCachedBinding) {
    auto* ib = keep(new IndexBuffer());
    const uint8_t idx[3] = {0, 1, 2};
    ib->init(device, GL_UNSIGNED_BYTE, GL_STATIC_DRAW, idx, 3, 3);
    GLStateCache::bindBuffer(GL_ELEMENT_ARRAY_BUFFER, ib->getHandle());
    ib->destroy();
    // Deleting the bound buffer resets the state cache's element-array entry to -1, so the cache
    // no longer reports the deleted handle as bound.
    EXPECT_EQ(GLStateCache::getBoundElementArrayBuffer(), -1);
}

TEST_F(ResourcesTest, VertexBufferUploadUnbindsTheArrayBufferAfterwards) {
    VertexFormat* format = positionColorFormat();
    auto* vb = keep(new VertexBuffer());
    std::vector<uint8_t> data(64);
    rec.clear();
    vb->init(device, format, GL_STATIC_DRAW, data.data(), 48, 3);
    // init retains the format, so its reference count rises to 2.
    EXPECT_EQ(format->getReferenceCount(), 2);
    // The last GL call of init unbinds GL_ARRAY_BUFFER, leaving no array buffer bound after the
    // upload.
    EXPECT_EQ(rec.calls.back(), C("BindBuffer", GL_ARRAY_BUFFER, 0u));
    EXPECT_TRUE(rec.has(C("BufferData", GL_ARRAY_BUFFER, 48, (const void*)data.data(), GL_STATIC_DRAW)));
    // 48 bytes for 3 vertices gives 16 bytes per vertex. Growing at offset 0 to 64 bytes sets the
    // count to 64 / 16 = 4.
    vb->update(0, data.data(), 64);
    EXPECT_EQ(vb->getCount(), 4u);
    {
        ScopedLogCapture log;
        // 16 + 64 = 80 exceeds the 64-byte store, so the update is refused and logged.
        vb->update(16, data.data(), 64);
        EXPECT_EQ(log.out(), "E/renderer (93): Failed to update index buffer data, bytes exceed.\n");
    }
    // Clearing the format releases the buffer's reference, taking the count back to 1.
    vb->setFormat(nullptr);
    EXPECT_EQ(format->getReferenceCount(), 1);
}

TEST_F(ResourcesTest, RenderBufferKeepsTheCallersBinding) {
    // The recorder answers the binding query with 77, so create has to put 77 back after binding
    // its own object.
    rec.integers[GL_RENDERBUFFER_BINDING] = 77;
    rec.clear();
    RenderBuffer* rb = RenderBuffer::create(device, GL_DEPTH_COMPONENT16, 32, 16);
    ASSERT_NE(rb, nullptr);
    rb->retain();
    keep(rb);
    const GLuint id = rb->getHandle();
    // Exactly two binds occur: first the new render buffer for its storage call, then the caller's
    // previous binding.
    EXPECT_EQ(rec.callsStartingWith("BindRenderbuffer"),
              (std::vector<std::string>{C("BindRenderbuffer", GL_RENDERBUFFER, id), C("BindRenderbuffer", GL_RENDERBUFFER, 77u)}));
    EXPECT_TRUE(rec.has(C("RenderbufferStorage", GL_RENDERBUFFER, GL_DEPTH_COMPONENT16, 32, 16)));
    rec.clear();
    // update re-specifies the storage at the new size with the unchanged format.
    rb->update(8, 8);
    EXPECT_TRUE(rec.has(C("RenderbufferStorage", GL_RENDERBUFFER, GL_DEPTH_COMPONENT16, 8, 8)));
    EXPECT_EQ(rb->getWidth(), 8);
    // A render buffer without GL object says so when destroyed.
    ScopedLogCapture log;
    // This render buffer is never initialised and so has no GL object; releasing it logs an error.
    auto* invalid = new RenderBuffer();
    invalid->release();
    // rfind(prefix, 0) == 0 checks that the log starts with the prefix.
    EXPECT_EQ(log.out().rfind("E/renderer (43): The render-buffer (", 0), 0u);
}

TEST_F(ResourcesTest, FrameBufferRetainsItsAttachments) {
    auto* fb = new FrameBuffer();
    fb->init(device, 16, 16);
    auto* a = new RenderBuffer();
    auto* b = new RenderBuffer();
    a->init(device, GL_RGBA4, 16, 16);
    b->init(device, GL_RGBA4, 16, 16);
    fb->setColorBuffers({a, b});
    // Setting index 3 of a two-entry list pads the list with nullptr up to size 4 and retains a
    // again, giving 1 + 2 = 3.
    fb->setColorBuffer(a, 3);
    EXPECT_EQ(fb->getColorBuffers().size(), 4u);
    EXPECT_EQ(fb->getColorBuffers()[2], nullptr);
    EXPECT_EQ(a->getReferenceCount(), 3);
    // Replacing the list releases every old entry, so a loses the references held by slots 0 and
    // 3.
    fb->setColorBuffers({b});
    EXPECT_EQ(a->getReferenceCount(), 1);
    fb->setDepthBuffer(a);
    fb->setStencilBuffer(a);
    fb->setDepthStencilBuffer(a);
    // Each of the three attachment slots retains a separately: 1 + 3 = 4.
    EXPECT_EQ(a->getReferenceCount(), 4);
    // Setting nullptr releases the previous stencil attachment.
    fb->setStencilBuffer(nullptr);
    EXPECT_EQ(a->getReferenceCount(), 3);
    rec.clear();
    // destroy releases the remaining depth and depth-stencil references to a and the color
    // reference to b, then deletes the one GL framebuffer.
    fb->destroy();
    EXPECT_EQ(a->getReferenceCount(), 1);
    EXPECT_EQ(b->getReferenceCount(), 1);
    EXPECT_EQ(rec.callsStartingWith("DeleteFramebuffers").size(), 1u);
    EXPECT_EQ(fb->getHandle(), 0u);
    // These objects were not passed to keep(), so the test drops its own references.
    fb->release();
    a->release();
    b->release();
}

// --- textures ---------------------------------------------------------------

TEST_F(ResourcesTest, TextureWithoutImagesGetsOneEmptyLevel) {
    auto* t = keep(new Texture2D());
    Texture::Options options;
    // init writes back into the caller's options: with no images it adds one level whose data is
    // null.
    ASSERT_TRUE(t->init(device, options));
    ASSERT_EQ(options.images.size(), 1u);
    EXPECT_EQ(options.images[0].data, nullptr);
    // The defaults seen in the upload are a 4×4 size, GL_RGBA internal format and GL_RGB pixel
    // format.
    EXPECT_TRUE(rec.has(C("TexImage2D", GL_TEXTURE_2D, 0, GL_RGBA, 4, 4, 0, GL_RGB, GL_UNSIGNED_BYTE, (const void*)nullptr)));
    EXPECT_EQ(t->getTarget(), static_cast<uint32_t>(GL_TEXTURE_2D));
    ScopedLogCapture log;
    auto* orphan = new Texture2D();
    Texture::Options none;
    // Without a device, init fails before it fills in images, so `none` stays empty.
    EXPECT_FALSE(orphan->init(nullptr, none));
    EXPECT_TRUE(none.images.empty());
    orphan->release();  // never got a GL object
    // The error for a texture without a GL object begins with this prefix; the rest of the message
    // is not checked.
    EXPECT_EQ(log.out().rfind("E/renderer (68): Invalid texture: ", 0), 0u);
}

TEST_F(ResourcesTest, NpotTextureClampsWrapsAndDropsMipFiltering) {
    auto* t = keep(new Texture2D());
    Texture::Options options;
    options.width = 100;
    options.height = 50;
    options.wrapS = GL_REPEAT;
    options.hasMipmap = true;
    options.mipFilter = 1;
    options.minFilter = Texture::Filter::LINEAR;
    ScopedLogCapture log;
    // A 100×50 size is not a power of two. Repeat wrapping is replaced by clamp-to-edge on both
    // axes, and mipmapping is dropped, with one warning for each.
    t->init(device, options);
    EXPECT_EQ(log.out(),
              "W/renderer (270): WebGL1 doesn't support all wrap modes with NPOT textures\n"
              "W/renderer (278): NPOT textures do not support mipmap filter\n");
    EXPECT_EQ(t->getWrapS(), GL_CLAMP_TO_EDGE);
    EXPECT_EQ(t->getWrapT(), GL_CLAMP_TO_EDGE);
    // The mip filter was dropped, so minification is plain GL_LINEAR.
    EXPECT_TRUE(rec.has(C("TexParameteri", GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR)));
    EXPECT_TRUE(rec.has(C("TexParameteri", GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE)));
    // No mipmaps are generated even though hasMipmap was set.
    EXPECT_TRUE(rec.callsStartingWith("GenerateMipmap").empty());
}

TEST_F(ResourcesTest, MipChainWithoutOnePixelLevelIsReportedAndUploaded) {
    auto* t = keep(new Texture2D());
    std::vector<uint8_t> l0(64 * 64 * 4), l1(32 * 32 * 4), l2(16 * 16 * 4);
    Texture::Options options;
    options.width = options.height = 64;
    options.glFormat = GL_RGBA;
    options.hasMipmap = true;
    options.images = {{l0.data(), (uint32_t)l0.size()}, {l1.data(), (uint32_t)l1.size()}, {l2.data(), (uint32_t)l2.size()}};
    ScopedLogCapture log;
    // A 64→32→16 chain ends before 1×1; the problem is logged, but every supplied level is still
    // uploaded.
    t->init(device, options);
    EXPECT_EQ(log.out(), "E/renderer (86): texture-2d mipmap is invalid, should have a 1x1 mipmap.\n");
    EXPECT_EQ(rec.callsStartingWith("TexImage2D"),
              (std::vector<std::string>{
                  C("TexImage2D", GL_TEXTURE_2D, 0, GL_RGBA, 64, 64, 0, GL_RGBA, GL_UNSIGNED_BYTE, (const void*)l0.data()),
                  C("TexImage2D", GL_TEXTURE_2D, 1, GL_RGBA, 32, 32, 0, GL_RGBA, GL_UNSIGNED_BYTE, (const void*)l1.data()),
                  C("TexImage2D", GL_TEXTURE_2D, 2, GL_RGBA, 16, 16, 0, GL_RGBA, GL_UNSIGNED_BYTE, (const void*)l2.data())}));
    // Because levels were supplied, none are generated on the GPU.
    EXPECT_TRUE(rec.callsStartingWith("GenerateMipmap").empty());
}

TEST_F(ResourcesTest, MipLevelSizesNeverReachZero) {
    auto* t = keep(new Texture2D());
    std::vector<uint8_t> pixels(16);
    Texture::Options options;
    options.width = 4;
    options.height = 1;
    options.glFormat = GL_RGBA;
    options.images = {{pixels.data(), 16}, {pixels.data(), 8}, {pixels.data(), 4}};
    t->init(device, options);
    const auto uploads = rec.callsStartingWith("TexImage2D");
    ASSERT_EQ(uploads.size(), 3u);
    // Level sizes halve per level. At level 1 the width 4 becomes 2; the height 1 would halve to 0
    // but stays 1.
    EXPECT_EQ(uploads[1], C("TexImage2D", GL_TEXTURE_2D, 1, GL_RGBA, 2, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, (const void*)pixels.data()));
    // At level 2 the width 2 becomes 1 and the height stays 1.
    EXPECT_EQ(uploads[2], C("TexImage2D", GL_TEXTURE_2D, 2, GL_RGBA, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, (const void*)pixels.data()));
}

TEST_F(ResourcesTest, PotTextureWithOneImageGeneratesMipmaps) {
    auto* t = keep(new Texture2D());
    std::vector<uint8_t> pixels(64 * 64 * 3);
    Texture::Options options;
    options.width = options.height = 64;
    options.hasMipmap = true;
    options.images = {{pixels.data(), (uint32_t)pixels.size()}};
    // A power-of-two texture with one image and hasMipmap builds its chain with GenerateMipmap
    // after a quality hint, and with the default filter options minifies trilinearly.
    t->init(device, options);
    EXPECT_TRUE(rec.has(C("Hint", GL_GENERATE_MIPMAP_HINT, GL_NICEST)));
    EXPECT_TRUE(rec.has(C("GenerateMipmap", GL_TEXTURE_2D)));
    EXPECT_TRUE(rec.has(C("TexParameteri", GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR)));
}

TEST_F(ResourcesTest, ShortPixelDataIsRefused) {
    struct Case {
        uint16_t width, height;
        GLenum format, type;
        uint8_t bpp;
        bool mipmap;
        uint32_t length;
        bool uploaded;
    };
    // Each case lists size, format, type, bpp, mipmap flag, supplied length and whether upload
    // happens. The needed length is the padded image size: 2×2 RGBA bytes need 16, 3×3
    // GL_UNSIGNED_SHORT_5_6_5 needs 9 × 2 = 18, and 2×2 RGBA floats need 64. A format with no
    // known size is refused whatever the length.
    const Case cases[] = {
        {2, 2, GL_RGBA, GL_UNSIGNED_BYTE, 0, false, 16, true},
        {2, 2, GL_RGBA, GL_UNSIGNED_BYTE, 0, false, 15, false},
        {3, 3, GL_RGB, GL_UNSIGNED_BYTE, 0, false, 27, true},         // alignment 1
        {3, 3, GL_RGB, GL_UNSIGNED_SHORT_5_6_5, 0, false, 18, true},
        {3, 3, GL_RGB, GL_UNSIGNED_SHORT_5_6_5, 0, false, 17, false},
        // bpp 32 asks for alignment 4: 9-byte rows padded to 12, so 12 + 9 bytes.
        {3, 2, GL_RGB, GL_UNSIGNED_BYTE, 32, true, 20, false},
        {3, 2, GL_RGB, GL_UNSIGNED_BYTE, 32, true, 21, true},
        {2, 2, GL_RGBA, GL_FLOAT, 0, false, 63, false},
        {2, 2, 0x1234, GL_UNSIGNED_BYTE, 0, false, 1000, false},       // unknown format
    };
    for (const Case& c : cases) {
        auto* t = keep(new Texture2D());
        // The vector has 8 spare bytes, so the declared length, not the allocation, decides
        // whether the upload happens.
        std::vector<uint8_t> pixels(c.length + 8);
        Texture::Options options;
        options.width = c.width;
        options.height = c.height;
        options.glFormat = c.format;
        options.glType = c.type;
        options.bpp = c.bpp;
        options.hasMipmap = c.mipmap;
        options.images = {{pixels.data(), c.length}};
        rec.clear();
        ScopedLogCapture log;
        t->init(device, options);
        EXPECT_EQ(rec.callsStartingWith("TexImage2D").size(), c.uploaded ? 1u : 0u) << c.width << "x" << c.height << " " << c.length;
        // A refused upload must log an error, and an accepted one must log none.
        EXPECT_EQ(log.out().find("E/renderer") == std::string::npos, c.uploaded) << log.out();
    }
}

TEST_F(ResourcesTest, CompressedUploadsNeedAtLeastOneBlock) {
    auto* t = keep(new Texture2D());
    std::vector<uint8_t> blocks(16);
    Texture::Options options;
    options.width = options.height = 4;
    options.compressed = true;
    options.glInternalFormat = 0x83F3;  // DXT5: 16-byte blocks
    options.images = {{blocks.data(), 8}};
    ScopedLogCapture log;
    // 8 bytes are less than the single 16-byte block a 4×4 image needs, so nothing is uploaded.
    t->init(device, options);
    EXPECT_TRUE(rec.callsStartingWith("CompressedTexImage2D").empty());
    options.images = {{blocks.data(), 16}};
    // With the full block supplied, update uploads level 0 as a compressed image.
    t->update(options);
    EXPECT_TRUE(rec.has(C("CompressedTexImage2D", GL_TEXTURE_2D, 0, 0x83F3u, 4, 4, 0, 16, (const void*)blocks.data())));
}

TEST_F(ResourcesTest, UnpackAlignmentFollowsTheRowBytes) {
    struct Case {
        uint16_t width;
        uint8_t bpp;
        bool mipmap;
        int alignment;
    };
    // Row bytes are width × bpp / 8, and the expected alignment is the largest of 8, 4, 2 and 1
    // that divides them. For example, 2 × 4 = 8 gives 8, 3 × 4 = 12 gives 4, 3 × 2 = 6 gives 2 and
    // 3 × 3 = 9 gives 1. Without mipmaps, or with bpp 0, it stays 1.
    const Case cases[] = {
        {2, 32, true, 8}, {3, 32, true, 4}, {3, 16, true, 2}, {3, 24, true, 1},
        {2, 32, false, 1}, {2, 0, true, 1},
    };
    for (const Case& c : cases) {
        // Resetting the state cache each round lets every case produce its own PixelStorei call.
        GLStateCache::invalidate();
        auto* t = keep(new Texture2D());
        std::vector<uint8_t> pixels(256);
        Texture::Options options;
        options.width = c.width;
        options.height = 1;
        options.glFormat = GL_RGBA;
        options.bpp = c.bpp;
        options.hasMipmap = c.mipmap;
        options.images = {{pixels.data(), 256}};
        rec.clear();
        t->init(device, options);
        EXPECT_TRUE(rec.has(C("PixelStorei", GL_UNPACK_ALIGNMENT, c.alignment))) << c.width << " " << int(c.bpp);
    }
}

TEST_F(ResourcesTest, FlipAndPremultiplyUploadACopyAndLeaveTheCallersBytes) {
    struct Case {
        bool flipY;
        bool premultiply;
    };
    const Case cases[] = {{false, false}, {true, false}, {false, true}, {true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "flip " << c.flipY << " premultiply " << c.premultiply);
        auto* t = keep(new Texture2D());
        std::vector<uint8_t> pixels(2 * 3 * 4);
        std::iota(pixels.begin(), pixels.end(), 1);
        const std::vector<uint8_t> written = pixels;
        Texture::Options options;
        options.width = 2;
        options.height = 3;
        options.glFormat = GL_RGBA;
        options.flipY = c.flipY;
        options.premultiplyAlpha = c.premultiply;
        options.images = {{pixels.data(), (uint32_t)pixels.size()}};
        rec.clear();
        t->init(device, options);
        // The caller's pixels are left unchanged whatever the flags.
        EXPECT_EQ(pixels, written);
        // Without a flag GL reads the caller's bytes themselves: nothing is copied.
        const std::string own =
            C("TexImage2D", GL_TEXTURE_2D, 0, GL_RGBA, 2, 3, 0, GL_RGBA, GL_UNSIGNED_BYTE, (const void*)pixels.data());
        ASSERT_EQ(rec.callsStartingWith("TexImage2D").size(), 1u);
        // With either flag set, GL is handed a different buffer, so the call carrying the caller's
        // pointer appears only when both flags are off.
        EXPECT_EQ(rec.has(own), !c.flipY && !c.premultiply);
    }
}

TEST_F(ResourcesTest, SubImageUploadsARectangle) {
    auto* t = keep(new Texture2D());
    Texture::Options options;
    options.width = options.height = 8;
    options.glFormat = GL_RGBA;
    t->init(device, options);
    std::vector<uint8_t> pixels(2 * 2 * 4, 255);
    Texture::SubImageOption sub;
    sub.x = 1;
    sub.y = 2;
    sub.width = sub.height = 2;
    sub.data = pixels.data();
    sub.length = 16;
    rec.clear();
    t->updateSubImage(sub);
    // The update first selects texture unit 0.
    EXPECT_EQ(rec.calls.front(), C("ActiveTexture", GL_TEXTURE0));
    EXPECT_TRUE(rec.has(C("TexSubImage2D", GL_TEXTURE_2D, 0, 1, 2, 2, 2, GL_RGBA, GL_UNSIGNED_BYTE, (const void*)pixels.data())));
    // A 2×2 RGBA rectangle needs 16 bytes, so 15 is refused with no upload.
    sub.length = 15;
    rec.clear();
    ScopedLogCapture log;
    t->updateSubImage(sub);
    EXPECT_TRUE(rec.callsStartingWith("TexSubImage2D").empty());
    Texture::ImageOption image;
    image.width = image.height = 2;
    image.level = 1;
    image.data = pixels.data();
    image.length = 16;
    // updateImage re-specifies a whole level, here level 1 at 2×2.
    t->updateImage(image);
    EXPECT_TRUE(rec.has(C("TexImage2D", GL_TEXTURE_2D, 1, GL_RGBA, 2, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, (const void*)pixels.data())));
}

TEST(TextureFilter, TableAndUnknownValues) {
    struct Case {
        uint8_t filter, mip;
        GLenum result;
        const char* message;
    };
    // Filter 0 and 1 pick nearest and linear, and mip 0 and 1 pick the mipmap variant, while mip
    // 255 yields the non-mipmap filter. An unknown filter falls back to linear and an unknown mip
    // filter to GL_LINEAR_MIPMAP_LINEAR, each with a warning.
    const Case cases[] = {
        {0, 255, GL_NEAREST, ""},
        {0, 0, GL_NEAREST_MIPMAP_NEAREST, ""},
        {0, 1, GL_NEAREST_MIPMAP_LINEAR, ""},
        {1, 255, GL_LINEAR, ""},
        {1, 0, GL_LINEAR_MIPMAP_NEAREST, ""},
        {1, 1, GL_LINEAR_MIPMAP_LINEAR, ""},
        {2, 255, GL_LINEAR, "W/renderer (106): Unknown filter: 2\n"},
        {2, 0, GL_LINEAR_MIPMAP_LINEAR, "W/renderer (106): Unknown filter: 2\n"},
        {0, 7, GL_LINEAR_MIPMAP_LINEAR, "W/renderer (112): Unknown mipFilter: 7\n"},
    };
    for (const Case& c : cases) {
        ScopedLogCapture log;
        EXPECT_EQ(Texture::glFilter(c.filter, c.mip), c.result) << int(c.filter) << " " << int(c.mip);
        EXPECT_EQ(log.out(), c.message);
    }
}

TEST(TextureBytes, ImageBytesFollowRowAlignment) {
    // Rows except the last are padded to the alignment: 9-byte RGB rows become 12, so 12 + 9 = 21.
    EXPECT_EQ(Texture2D::imageBytes(3, 2, GL_RGB, GL_UNSIGNED_BYTE, 4), 12u + 9u);
    EXPECT_EQ(Texture2D::imageBytes(3, 2, GL_RGB, GL_UNSIGNED_BYTE, 1), 18u);
    // A single row is never padded, so even alignment 8 leaves 1 byte.
    EXPECT_EQ(Texture2D::imageBytes(1, 1, GL_ALPHA, GL_UNSIGNED_BYTE, 8), 1u);
    EXPECT_EQ(Texture2D::imageBytes(2, 2, GL_LUMINANCE_ALPHA, GL_UNSIGNED_BYTE, 1), 8u);
    // Packed 16-bit types take 2 bytes per pixel whatever the format: 2 × 2 × 2 = 8.
    EXPECT_EQ(Texture2D::imageBytes(2, 2, GL_RGBA, GL_UNSIGNED_SHORT_4_4_4_4, 1), 8u);
    // An unknown pixel type gives 0 bytes.
    EXPECT_EQ(Texture2D::imageBytes(2, 2, GL_RGBA, 0x9999, 1), 0u);
}

}  // namespace
