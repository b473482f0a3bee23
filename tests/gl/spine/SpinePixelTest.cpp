// One skeleton drawn end to end through the real GL (Mesa under Xvfb): the
// kite fixture loaded through the engine glue with its page textures, drawn
// by a skeleton animation node through the middleware buffers, the render
// flow, the batcher and the forward renderer; pixels are read back.
#include "gl/support/GLFrameFixture.h"

#include "editor-support/spine/engine/SkeletonAnimation.h"
#include "editor-support/spine/SkeletonJson.h"
#include "editor-support/spine/engine/Tarvo2dExtension.h"
#include "renderer/core/RendererUtils.h"

#include <cstring>
#include <map>
#include <string>
#include <vector>

using namespace tarvo2d;
using namespace tarvo2d::renderer;
using namespace tarvo2d::renderer::testing;

namespace {

constexpr int kSize = 64;

const char* kFrag = R"(
varying vec2 v_uv;
varying vec4 v_color;
uniform sampler2D texture;
void main() { gl_FragColor = texture2D(texture, v_uv) * v_color; }
)";

std::map<std::string, middleware::Texture2D*> s_pages;

middleware::Texture2D* lookup(const char* path) {
    std::string name(path);
    name = name.substr(name.find_last_of('/') + 1);
    auto found = s_pages.find(name);
    return found != s_pages.end() ? found->second : nullptr;
}

class SpinePixelTest : public GLFrameTest {
protected:
    SpinePixelTest() : GLFrameTest(kSize, "spine", kTexturedVert, kFrag) {}
    void TearDown() override {
        releaseOwned();
        for (auto& page : s_pages) page.second->release();
        s_pages.clear();
        delete skeletonData;
        delete loader;
        delete atlas;
        GLFrameTest::TearDown();
    }
    // A page texture of one colour per 16 × 16 block, as the fixture PNGs hold them.
    void page(const std::string& name, int size, const std::vector<Pixel>& blocks) {
        std::vector<uint8_t> pixels(static_cast<size_t>(size * size * 4));
        const int perRow = size / 16;
        for (int y = 0; y < size; ++y) {
            for (int x = 0; x < size; ++x) {
                const Pixel& p = blocks[static_cast<size_t>((y / 16) * perRow + x / 16)];
                memcpy(&pixels[static_cast<size_t>((y * size + x) * 4)], p.data(), 4);
            }
        }
        auto* texture = new middleware::Texture2D();
        texture->setNativeTexture(rgbaTexture(size, &pixels));
        texture->setPixelsWide(size);
        texture->setPixelsHigh(size);
        s_pages[name] = texture;
    }
    EffectVariant* skeletonEffect() {
        Pass::Properties properties;
        properties.emplace(hashString("texture"), TechniqueParameter("texture", TechniqueParameter::TEXTURE_2D));
        Pass* pass = new Pass("spine", properties, {});
        // Skeleton quads wind either way: the skeleton material draws both faces.
        pass->setCullMode(GL_NONE);
        return keep(new EffectVariant(effect(pass)));
    }

    spine::Tarvo2dTextureLoader textureLoader;
    spine::Atlas* atlas = nullptr;
    spine::Tarvo2dAtlasAttachmentLoader* loader = nullptr;
    spine::SkeletonData* skeletonData = nullptr;
};

TEST_F(SpinePixelTest, KiteDrawnThroughTheRenderFlow) {
    const Pixel red{255, 0, 0, 255}, green{0, 255, 0, 255}, white{255, 255, 255, 255}, clear{0, 0, 0, 0},
        blue{0, 0, 255, 255}, black{0, 0, 0, 255};
    page("kite.png", 32, {red, green, white, clear});
    page("kite2.png", 16, {blue});
    const std::string dir = std::string(TARVO_TEST_FIXTURES) + "/spine/";
    spine::setTextureLookupCallback(&lookup);
    atlas = new spine::Atlas((dir + "kite.atlas").c_str(), &textureLoader);
    spine::setTextureLookupCallback(nullptr);
    loader = new spine::Tarvo2dAtlasAttachmentLoader(atlas);
    spine::SkeletonJson json(loader);
    skeletonData = json.readSkeletonDataFile((dir + "kite.json").c_str());
    ASSERT_NE(skeletonData, nullptr);

    rootWithChild("kite");
    auto* kite = keep(new spine::SkeletonAnimation());
    ASSERT_TRUE(kite->initWithSkeletonData(skeletonData, false));
    kite->bindNodeProxy(child);
    kite->setEffect(skeletonEffect());

    flow->render(root, 0.016f, camera);
    // World (x, y) is pixel (x + 32, y + 32).
    EXPECT_EQ(pixel(32, 32), red) << "the back region around the root";
    EXPECT_EQ(pixel(46, 29), green) << "the body mesh along the arm";
    EXPECT_EQ(pixel(54, 32), white) << "the additive glow on the hand";
    EXPECT_EQ(pixel(7, 7), blue) << "the tail inside the clipping mask";
    EXPECT_EQ(pixel(15, 15), black) << "the tail outside the mask is clipped away";
    EXPECT_EQ(assembler->getIACount(), 3u);

    // The arm turns a quarter: the body now stands above the root.
    kite->setAnimation(0, "spin", false);
    flow->render(root, 0.5f, camera);
    EXPECT_EQ(pixel(32 + 3, 32 + 14), green) << "the body after a quarter turn";
    EXPECT_EQ(pixel(46, 29), black);
    kite->stopSchedule();
}

}  // namespace
