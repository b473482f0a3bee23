// Draws and setters the device refuses, and objects that outlive it: a
// buffer without a GL object, ranges beyond the bound buffers, streams past
// the attribute limit, uploads after the device was destroyed.
#include "GfxTestUtils.h"

#include "renderer/gfx/IndexBuffer.h"
#include "renderer/gfx/Texture2D.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace tarvo2d {
namespace renderer {
namespace testing {
namespace {

class DeviceRefusalTest : public DeviceTest {
protected:
    IndexBuffer* indexBuffer(uint32_t indices) {
        auto* ib = keep(new IndexBuffer());
        std::vector<uint16_t> data(indices, 0);
        ib->init(device, GL_UNSIGNED_SHORT, GL_STATIC_DRAW, data.data(), data.size() * 2, indices);
        return ib;
    }
    size_t draws() const {
        return rec.callsStartingWith("DrawArrays").size() + rec.callsStartingWith("DrawElements").size();
    }
};

TEST_F(DeviceRefusalTest, RefusedDrawsReachNoGLDrawAndResetTheNextState) {
    struct Case {
        const char* what;
        std::function<void()> setUp;
        int base;
        int count;
        const char* message;
    };
    const std::vector<Case> cases = {
        {"vertex buffer never initialised, with a format",
         [this] {
             auto* vb = keep(new VertexBuffer());
             vb->setFormat(positionColorFormat());
             device->setVertexBuffer(0, vb);
         },
         0, 3, "vertex buffer without GL buffer"},
        {"vertex buffer destroyed, then given a format again",
         [this] {
             VertexBuffer* vb = vertexBuffer();
             vb->destroy();
             vb->setFormat(positionColorFormat());
             device->setVertexBuffer(0, vb);
         },
         0, 3, "vertex buffer without GL buffer"},
        {"index buffer never initialised",
         [this] {
             device->setVertexBuffer(0, vertexBuffer());
             auto* ib = keep(new IndexBuffer());
             ib->setBytesPerIndex(2);
             device->setIndexBuffer(ib);
         },
         4096, 3, "index buffer without GL buffer"},
        {"index buffer destroyed",
         [this] {
             device->setVertexBuffer(0, vertexBuffer());
             IndexBuffer* ib = indexBuffer(6);
             ib->destroy();
             device->setIndexBuffer(ib);
         },
         0, 6, "index buffer without GL buffer"},
        {"negative count", [this] { device->setVertexBuffer(0, vertexBuffer()); }, 0, -1,
         "refused"},
        {"negative base", [this] { device->setVertexBuffer(0, vertexBuffer()); }, -1, 3,
         "refused"},
        {"count beyond the vertices", [this] { device->setVertexBuffer(0, vertexBuffer()); },
         0, 2147483647, "stream 0 holds 48 bytes"},
        {"start vertex and count beyond the vertices",
         [this] { device->setVertexBuffer(0, vertexBuffer(), 2); }, 0, 2,
         "stream 0 holds 48 bytes"},
        {"indices beyond the index buffer",
         [this] {
             device->setVertexBuffer(0, vertexBuffer());
             device->setIndexBuffer(indexBuffer(6));
         },
         4, 3, "the index buffer holds 12 bytes"},
        {"bytes per index set apart from a wider index type",
         [this] {
             device->setVertexBuffer(0, vertexBuffer());
             IndexBuffer* ib = indexBuffer(6);
             ib->setFormat(GL_UNSIGNED_INT);
             ib->setBytesPerIndex(1);
             device->setIndexBuffer(ib);
         },
         0, 6, "the index buffer holds 12 bytes"},
    };
    Program* p = program();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        rec.clear();
        ScopedLogCapture log;
        c.setUp();
        device->setProgram(p);
        device->enableBlend();
        device->draw(c.base, c.count);
        EXPECT_EQ(draws(), 0u);
        EXPECT_NE(log.out().find(c.message), std::string::npos) << log.out();
        EXPECT_EQ(device->getNextState().program, nullptr);
        EXPECT_FALSE(device->getNextState().blend);
    }
    // The same device still draws what fits.
    rec.clear();
    basics(vertexBuffer(), p);
    device->setIndexBuffer(indexBuffer(6));
    device->draw(3, 3);
    EXPECT_EQ(rec.calls.back(), C("DrawElements", GL_TRIANGLES, 3, GL_UNSIGNED_SHORT, (const void*)6));
    basics(vertexBuffer(), p);
    device->draw(0, 3);
    EXPECT_EQ(rec.calls.back(), C("DrawArrays", GL_TRIANGLES, 0, 3));
}

TEST_F(DeviceRefusalTest, StreamsAtOrPastTheAttributeLimitAreRefused) {
    VertexBuffer* vb = vertexBuffer();
    for (int stream : {16, 17, 2147483647, -1}) {
        ScopedLogCapture log;
        device->setVertexBuffer(stream, vb);
        EXPECT_NE(log.out().find("Vertex stream " + std::to_string(stream) + " refused"), std::string::npos);
    }
    EXPECT_EQ(device->getNextState().maxStream, -1);
    EXPECT_LE(device->getNextState().vertexBuffers.size(), 16u);
    device->setVertexBuffer(15, vb);
    EXPECT_EQ(device->getNextState().maxStream, 15);
}

// Buffers and textures keep the device they were made with; once it is
// destroyed their uploads must not reach it (the sanitizer build reports a
// use after free otherwise).
TEST_F(DeviceRefusalTest, UploadsAfterTheDeviceWasDestroyedDoNotReachIt) {
    auto* ib = new IndexBuffer();
    const uint16_t indices[] = {0, 1, 2};
    ib->init(device, GL_UNSIGNED_SHORT, GL_STATIC_DRAW, indices, sizeof indices, 3);
    auto* texture = new Texture2D();
    Texture::Options options;
    ASSERT_TRUE(texture->init(device, options));
    DeviceGraphics::destroy();
    device = nullptr;
    rec.clear();
    ib->update(0, indices, sizeof indices);
    EXPECT_FALSE(rec.callsStartingWith("Buffer").empty());
    Texture::ImageOption image;
    std::vector<uint8_t> pixels(4 * 4 * 4);
    image.data = pixels.data();
    image.length = static_cast<uint32_t>(pixels.size());
    texture->updateImage(image);
    EXPECT_FALSE(rec.callsStartingWith("TexImage2D").empty());
    ib->release();
    texture->release();
    // A new device is a different one: the old objects do not restore into it.
    device = DeviceGraphics::getInstance();
    EXPECT_FALSE(DeviceGraphics::isLive(nullptr));
    EXPECT_TRUE(DeviceGraphics::isLive(device));
}

// A texture made with a destroyed device never takes the next device for
// its own, also when the allocator gives the new device the old address:
// after its upload the device in service binds back what it recorded
// (nothing at unit 0 yet), from its own record.
TEST_F(DeviceRefusalTest, ANewDeviceAtTheOldAddressIsNotTheOneATextureWasMadeWith) {
    auto* texture = new Texture2D();
    Texture::Options options;
    ASSERT_TRUE(texture->init(device, options));
    const LiveRef<DeviceGraphics> madeWith = DeviceGraphics::refTo(device);
    DeviceGraphics::destroy();
    device = DeviceGraphics::getInstance();
    EXPECT_EQ(DeviceGraphics::find(madeWith), nullptr);
    EXPECT_EQ(DeviceGraphics::find(DeviceGraphics::refTo(device)), device);
    rec.clear();
    Texture::ImageOption image;
    std::vector<uint8_t> pixels(4 * 4 * 4);
    image.data = pixels.data();
    image.length = static_cast<uint32_t>(pixels.size());
    texture->updateImage(image);
    EXPECT_EQ(rec.callsStartingWith("BindTexture"),
              (std::vector<std::string>{C("BindTexture", GL_TEXTURE_2D, texture->getHandle()),
                                        C("BindTexture", GL_TEXTURE_2D, 0u)}))
        << "its own bind, then the new device's record of unit 0";
    texture->release();
}

}  // namespace
}  // namespace testing
}  // namespace renderer
}  // namespace tarvo2d
