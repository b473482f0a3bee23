// The device in service and the devices before it: `destroy` leaves a device
// to the holders that retained it, a device out of service never reaches GL,
// GL objects made with an earlier device keep the record of the device in
// service true, a new device finds no attribute array or frame buffer of
// the old one left on, and every device draws to the window's frame buffer
// whatever is bound when it is made.
#include "GfxTestUtils.h"

#include "platform/AppWindow.h"
#include "renderer/gfx/FrameBuffer.h"
#include "renderer/gfx/IndexBuffer.h"
#include "renderer/gfx/Texture2D.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace tarvo2d {
namespace renderer {
namespace testing {
namespace {

class DeviceServiceTest : public DeviceTest {
protected:
    IndexBuffer* indexBuffer(uint32_t indices) {
        auto* ib = keep(new IndexBuffer());
        std::vector<uint16_t> data(indices, 0);
        ib->init(device, GL_UNSIGNED_SHORT, GL_STATIC_DRAW, data.data(), data.size() * 2, indices);
        return ib;
    }
    Texture2D* texture() {
        auto* texture = keep(new Texture2D());
        Texture::Options options;
        EXPECT_TRUE(texture->init(device, options));
        return texture;
    }
    // A new device in service in place of the current one.
    void renew() {
        ScopedLogCapture quiet;
        DeviceGraphics::destroy();
        device = DeviceGraphics::getInstance();
    }
    // The last recorded call starting with `prefix`, or "".
    std::string last(const std::string& prefix) const {
        const std::vector<std::string> found = rec.callsStartingWith(prefix);
        return found.empty() ? std::string() : found.back();
    }
};

TEST_F(DeviceServiceTest, DestroyLeavesTheDeviceToItsHoldersAndOutOfServiceItReachesNoGL) {
    DeviceGraphics* old = device;
    old->retain();  // a renderer's hold
    VertexBuffer* vb = vertexBuffer();
    Program* p = program();
    FrameBuffer* fb = keep(new FrameBuffer());
    fb->init(old, 4, 4);
    renew();
    ASSERT_NE(device, old);
    EXPECT_EQ(DeviceGraphics::current(), device);
    EXPECT_FALSE(old->inService());
    EXPECT_TRUE(device->inService());
    EXPECT_EQ(old->getReferenceCount(), 1) << "only the holder's reference is left";
    EXPECT_EQ(DeviceGraphics::find(DeviceGraphics::refTo(old)), old) << "alive for its holder";

    const float color[4] = {1, 0, 0, 1};
    const std::vector<std::pair<const char*, std::function<void()>>> reachingGL = {
        {"draw", [&] { basics(vb, p); old->draw(0, 3); }},
        {"clear", [&] { old->clear(7, color, 1.0, 0); }},
        {"viewport", [&] { old->setViewport(1, 2, 3, 4); }},
        {"scissor", [&] { old->setScissor(1, 2, 3, 4); }},
        {"frame buffer", [&] { old->setFrameBuffer(fb); }},
        {"texture restore", [&] { old->restoreTexture(0); }},
        {"index buffer restore", [&] { old->restoreIndexBuffer(); }},
    };
    ScopedLogCapture log;
    for (const auto& c : reachingGL) {
        rec.clear();
        c.second();
        EXPECT_TRUE(rec.calls.empty()) << c.first << ": " << (rec.calls.empty() ? "" : rec.calls.front());
    }
    EXPECT_EQ(old->getFrameBuffer(), nullptr);
    EXPECT_EQ(old->getNextState().program, nullptr) << "a refused draw drops what was set for it";
    // Setters only write the device's own memory, which its holder keeps.
    old->setUniformfv(hashName(std::string("u_color")), 4, color);
    EXPECT_NE(old->getUniform(hashName(std::string("u_color"))), nullptr);
    EXPECT_NE(log.out().find("out of service"), std::string::npos) << log.out();
    // The new device draws as usual.
    rec.clear();
    basics(vb, p);
    device->draw(0, 3);
    EXPECT_EQ(rec.callsStartingWith("DrawArrays").size(), 1u);
    const LiveRef<DeviceGraphics> ref = DeviceGraphics::refTo(old);
    old->release();  // the holder goes: the device is freed
    EXPECT_EQ(DeviceGraphics::find(ref), nullptr);
}

// A texture or an index buffer uploads by binding itself; the device in
// service binds back what it recorded, also for objects made with an earlier
// device, or its next draw would read the uploaded object in place of its own.
TEST_F(DeviceServiceTest, ObjectsOfAnEarlierDeviceLeaveTheBindingsOfTheDeviceInServiceTrue) {
    IndexBuffer* oldIndices = indexBuffer(3);
    Texture2D* oldTexture = texture();
    renew();
    VertexBuffer* vb = vertexBuffer();
    Program* p = program();
    IndexBuffer* indices = indexBuffer(3);
    Texture2D* own = texture();
    auto drawOwn = [&] {
        basics(vb, p);
        device->setIndexBuffer(indices);
        device->setTexture(hashName(std::string("u_tex")), own, 0);
        device->draw(0, 3);
    };
    drawOwn();
    const std::string ownIndices = C("BindBuffer", GL_ELEMENT_ARRAY_BUFFER, indices->getHandle());
    const std::string ownTexture = C("BindTexture", GL_TEXTURE_2D, own->getHandle());

    rec.clear();
    const uint16_t data[] = {0, 1, 2};
    oldIndices->update(0, data, sizeof data);
    EXPECT_EQ(last("BindBuffer(" + std::to_string(GL_ELEMENT_ARRAY_BUFFER)), ownIndices);
    Texture::ImageOption image;
    std::vector<uint8_t> pixels(4 * 4 * 4);
    image.data = pixels.data();
    image.length = static_cast<uint32_t>(pixels.size());
    image.width = 4;
    image.height = 4;
    oldTexture->updateImage(image);
    EXPECT_EQ(last("BindTexture"), ownTexture);

    // The next draw with the same objects sets nothing again, and GL holds them.
    rec.clear();
    drawOwn();
    EXPECT_TRUE(rec.callsStartingWith("BindBuffer").empty());
    EXPECT_TRUE(rec.callsStartingWith("BindTexture").empty());
    EXPECT_EQ(rec.callsStartingWith("DrawElements").size(), 1u);
}

// The old device's attribute arrays point into its buffers; left on, a draw
// of the new device whose program reads fewer attributes would make GL read
// through them. Its frame buffer left bound would become the new device's
// default one.
TEST_F(DeviceServiceTest, ANewDeviceFindsNoAttributeArrayOrFrameBufferOfTheOldOneOn) {
    VertexBuffer* vb = vertexBuffer();  // a_position and a_color
    Program* both = program();
    FrameBuffer* fb = keep(new FrameBuffer());
    fb->init(device, 4, 4);
    device->setFrameBuffer(fb);
    basics(vb, both);
    device->draw(0, 3);
    ASSERT_TRUE(rec.has(C("EnableVertexAttribArray", 1u)));
    rec.clear();
    renew();
    rec.attributes = {{"a_position", 1, GL_FLOAT_VEC3, 0}};
    Program* positionOnly = program();
    basics(vb, positionOnly);
    device->draw(0, 3);
    const auto disable = std::find(rec.calls.begin(), rec.calls.end(), C("DisableVertexAttribArray", 1u));
    const auto draw = std::find(rec.calls.begin(), rec.calls.end(), C("DrawArrays", GL_TRIANGLES, 0, 3));
    ASSERT_NE(draw, rec.calls.end());
    EXPECT_LT(disable, draw) << "attribute 1 still on at the draw";
    const auto unbind = std::find(rec.calls.begin(), rec.calls.end(), C("BindFramebuffer", GL_FRAMEBUFFER, 0u));
    EXPECT_LT(unbind, draw) << "the old frame buffer still bound at the new device's draw";
    EXPECT_EQ(device->getDefaultFrameBuffer(), 0u);
}

// The window's frame buffer for the length of a test: a window whose
// default frame buffer is not 0 (as some platforms' windows have).
class ScopedWindowFramebuffer {
public:
    explicit ScopedWindowFramebuffer(uint32_t id) : _previous(windowFramebuffer()) { setWindowFramebuffer(id); }
    ~ScopedWindowFramebuffer() { setWindowFramebuffer(_previous); }
    ScopedWindowFramebuffer(const ScopedWindowFramebuffer&) = delete;
    ScopedWindowFramebuffer& operator=(const ScopedWindowFramebuffer&) = delete;

private:
    uint32_t _previous;
};

// Every device, however GL is bound when it is made, binds the window's
// frame buffer (7 here) for a camera without one, after script GL calls and
// when it is retired: never the frame buffer a script left bound (9) when
// the device was made.
TEST_F(DeviceServiceTest, EveryDeviceBindsTheWindowsFrameBufferWhateverWasBoundWhenItWasMade) {
    const ScopedWindowFramebuffer window(7);
    const std::string bindWindow = C("BindFramebuffer", GL_FRAMEBUFFER, 7u);
    const std::vector<std::pair<const char*, std::function<void()>>> cases = {
        {"no frame buffer after one", [&] {
             FrameBuffer* fb = keep(new FrameBuffer());
             fb->init(device, 4, 4);
             device->setFrameBuffer(fb);
             rec.clear();
             device->setFrameBuffer(nullptr);
         }},
        {"the next draw after script GL calls", [&] {
             VertexBuffer* vb = vertexBuffer();
             Program* p = program();
             GLStateCache::noteOutsideCalls();
             rec.clear();
             basics(vb, p);
             device->draw(0, 3);
         }},
        {"retired without a frame buffer of its own", [&] {
             rec.clear();
             DeviceGraphics::destroy();
         }},
        {"retired with a frame buffer of its own", [&] {
             FrameBuffer* fb = keep(new FrameBuffer());
             fb->init(device, 4, 4);
             device->setFrameBuffer(fb);
             rec.clear();
             DeviceGraphics::destroy();
         }},
    };
    for (const auto& c : cases) {
        for (const GLint boundAtConstruction : {0, 9}) {
            rec.integers[GL_FRAMEBUFFER_BINDING] = boundAtConstruction;
            renew();
            rec.integers[GL_FRAMEBUFFER_BINDING] = 0;
            EXPECT_EQ(device->getDefaultFrameBuffer(), 7u) << c.first;
            c.second();
            EXPECT_EQ(last("BindFramebuffer"), bindWindow)
                << c.first << ", " << boundAtConstruction << " bound when the device was made";
        }
    }
}

}  // namespace
}  // namespace testing
}  // namespace renderer
}  // namespace tarvo2d
