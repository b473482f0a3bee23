// One armature drawn end to end through the real GL (Mesa under Xvfb): the
// engine factory builds the knight fixture, the render flow runs the
// middleware manager, the display writes its segments into the shared mesh
// buffer and the forward renderer draws them; pixels are read back.
#include "gl/support/GLFrameFixture.h"

#include "base/AutoreleasePool.h"
#include "editor-support/dragonbones/engine/QZFactory.h"
#include "platform/FileUtils.h"
#include "renderer/core/Technique.h"

#include <string>

using namespace tarvo2d;
using namespace tarvo2d::renderer;
using namespace tarvo2d::renderer::testing;

namespace {

constexpr int kSize = 64;

// Colour only: the smoke test checks geometry, blending and tint.
const char* kVert = R"(
attribute vec2 a_position;
attribute vec2 a_uv0;
attribute vec4 a_color;
uniform mat4 qz_matWorld;
uniform mat4 qz_matViewProj;
varying vec4 v_color;
void main() {
    v_color = a_color;
    gl_Position = qz_matViewProj * qz_matWorld * vec4(a_position + a_uv0 * 0.0, 0.0, 1.0);
}
)";

class ArmaturePixelTest : public GLFrameTest {
protected:
    ArmaturePixelTest() : GLFrameTest(kSize, "sprite", kVert, kVertexColorFrag) {}
    void TearDown() override {
        if (display != nullptr) {
            display->dispose();
            dragonBones::QZFactory::getFactory()->update(0.0f);
            display->release();
        }
        dragonBones::QZFactory::getFactory()->clear(true);
        GLFrameTest::TearDown();
    }
    void releaseBeforeMiddleware() override {
        dragonBones::QZFactory::destroyFactory();
        dragonBones::BaseObject::clearPool();
        AutoreleasePoolStack::getInstance()->getCurrentPool()->clear();
    }
    middleware::Texture2D* texture(int size, int index) {
        auto* native = keep(new Texture2D());
        Texture::Options options;
        options.width = options.height = static_cast<uint16_t>(size);
        native->init(device, options);
        auto* t = keep(new middleware::Texture2D());
        t->setPixelsWide(size);
        t->setPixelsHigh(size);
        t->setRealTextureIndex(index);
        t->setNativeTexture(native);
        return t;
    }

    dragonBones::QZArmatureDisplay* display = nullptr;
};

TEST_F(ArmaturePixelTest, KnightIsDrawnThroughTheRenderFlow) {
    using namespace dragonBones;
    const std::string dir = std::string(TARVO_TEST_FIXTURES) + "/dragonbones/";
    QZFactory* factory = QZFactory::getFactory();
    ASSERT_NE(factory->parseDragonBonesFile(dir + "knight_ske.json", "knight"), nullptr);
    auto* atlas = static_cast<QZTextureAtlasData*>(factory->parseTextureAtlasFile(dir + "knight_tex.json", "knight"));
    ASSERT_NE(atlas, nullptr);
    atlas->setRenderTexture(texture(64, 1));
    const std::string sword = FileUtils::getInstance()->getStringFromFile(dir + "sword_tex.json");
    factory->parseTextureAtlasData(sword.c_str(), texture(32, 2), "knight");

    rootWithChild("knight");

    display = factory->buildArmatureDisplay("knight", "knight");
    ASSERT_NE(display, nullptr);
    display->retain();
    display->bindNodeProxy(child);
    display->setEffect(keep(new EffectVariant(effect(new Pass("sprite", nullptr)))));
    display->setColor(Color4B(255, 0, 0, 255));
    factory->add(display->getArmature());

    flow->render(root, 0.016f, camera);
    EXPECT_GE(assembler->getIACount(), 3u);
    int red = 0;
    int halfRed = 0;  // the blade: its slot's alpha is one half
    int other = 0;
    for (int y = 0; y < kSize; ++y) {
        for (int x = 0; x < kSize; ++x) {
            const Pixel p = pixel(x, y);
            if (p[1] > 30 || p[2] > 30) {
                ++other;
            } else if (p[0] > 200) {
                ++red;
            } else if (p[0] > 100 && p[0] < 160) {
                ++halfRed;
            }
        }
    }
    // The body alone covers 16 x 32 pixels; nothing is drawn in another colour.
    EXPECT_GE(red, 16 * 32);
    EXPECT_LT(red, kSize * kSize);
    EXPECT_GT(halfRed, 0);
    EXPECT_EQ(other, 0);
    EXPECT_EQ(pixel(0, kSize - 1), (Pixel{0, 0, 0, 255}));
}

}  // namespace
