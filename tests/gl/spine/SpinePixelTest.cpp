// One skeleton drawn end to end through the real GL (Mesa under Xvfb): the
// kite fixture loaded through the engine glue with its page textures, drawn
// by a skeleton animation node through the middleware buffers, the render
// flow, the batcher and the forward renderer; pixels are read back.
#include "gl/gfx/GLContext.h"

#include "editor-support/middleware/MiddlewareManager.h"
#include "editor-support/spine/SkeletonAnimation.h"
#include "editor-support/spine/SkeletonJson.h"
#include "editor-support/spine/Tarvo2dExtension.h"
#include "renderer/core/Effect.h"
#include "renderer/core/ForwardRenderer.h"
#include "renderer/core/RendererUtils.h"
#include "renderer/core/Technique.h"
#include "renderer/gfx/FrameBuffer.h"
#include "renderer/gfx/RenderBuffer.h"
#include "renderer/gfx/Texture2D.h"
#include "renderer/scene/Camera.h"
#include "renderer/scene/MemPool.h"
#include "renderer/scene/ModelBatcher.h"
#include "renderer/scene/NodeProxy.h"
#include "renderer/scene/RenderFlow.h"
#include "renderer/scene/Scene.h"
#include "renderer/scene/assembler/CustomAssembler.h"
#include "scripting/js-bindings/jswrapper/SeApi.h"

#include <dlfcn.h>

#include <array>
#include <map>
#include <string>
#include <vector>

using namespace tarvo2d;
using namespace tarvo2d::renderer;
using namespace tarvo2d::renderer::testing;

GLFWwindow* GLContextEnvironment::s_window = nullptr;

namespace {

[[maybe_unused]] void* const s_driver =
    dlopen("/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so", RTLD_NOW | RTLD_NODELETE);

[[maybe_unused]] ::testing::Environment* const s_env =
    ::testing::AddGlobalTestEnvironment(new GLContextEnvironment);

constexpr int kSize = 64;
using Pixel = std::array<uint8_t, 4>;

const char* kVert = R"(
attribute vec2 a_position;
attribute vec2 a_uv0;
attribute vec4 a_color;
uniform mat4 qz_matWorld;
uniform mat4 qz_matViewProj;
varying vec2 v_uv;
varying vec4 v_color;
void main() {
    v_uv = a_uv0;
    v_color = a_color;
    gl_Position = qz_matViewProj * qz_matWorld * vec4(a_position, 0.0, 1.0);
}
)";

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

class SpinePixelTest : public GLTest {
protected:
    void SetUp() override {
        GLTest::SetUp();
        engine = se::ScriptEngine::getInstance();
        engine->addRegisterCallback([](se::Object*) { return true; });
        ASSERT_TRUE(engine->start());
        target = keep(new Texture2D());
        Texture::Options options;
        options.width = options.height = kSize;
        options.glFormat = GL_RGBA;
        options.minFilter = options.magFilter = Texture::Filter::NEAREST;
        target->init(device, options);
        fb = keep(new FrameBuffer());
        fb->init(device, kSize, kSize);
        fb->setColorBuffer(target, 0);
        auto* depth = keep(new RenderBuffer());
        depth->init(device, GL_DEPTH24_STENCIL8, kSize, kSize);
        fb->setDepthStencilBuffer(depth);
        std::vector<ProgramLib::Template> templates(1);
        templates[0] = {0, "spine", kVert, kFrag, {}};
        forward = keep(new ForwardRenderer());
        forward->init(device, templates, nullptr, kSize, kSize);
        forward->setViewSize(kSize, kSize);
        pool = new NodeMemPool();
        flow = new RenderFlow(device, &scene, forward);
        cameraNode = keep(new NodeProxy());
        Mat4 m;
        Mat4::createTranslation(0, 0, 10, &m);
        cameraNode->setWorldMatrix(m);
        camera = keep(new Camera());
        camera->setNode(cameraNode);
        camera->setType(Camera::ORTHO);
        camera->setOrthoHeight(kSize / 2);
        camera->setColor(0, 0, 0, 1);
        camera->setStages({"opaque"});
        camera->setFrameBuffer(fb);
        scene.addCamera(camera);
        // Two script nodes: the root and the skeleton's node under it.
        se::Value v;
        engine->evalString(R"(
            var n = 2;
            var u = {dirty: new Uint32Array(n).fill(0x80 | 0x4 | 0x20), trs: new Float32Array(n * 10),
                     local: new Float32Array(n * 16), world: new Float32Array(n * 16), parent: new Int32Array(n * 2),
                     z: new Int32Array(n), mask: new Int32Array(n).fill(1), opacity: new Uint8Array(n).fill(255),
                     is3D: new Uint8Array(n), node: new Float64Array(n), skew: new Float32Array(n * 2),
                     data: new Uint16Array([0, n]), sign: new Uint16Array(n * 2).fill(1)};
            for (var i = 0; i < n; ++i) u.trs.set([0, 0, 0, 0, 0, 0, 1, 1, 1, 1], i * 10);
)", -1, &v, "spine.js");
        const char* names[NODE_SLOT_COUNT] = {"dirty", "trs",     "local", "world", "parent", "z",
                                              "mask",  "opacity", "is3D",  "node",  "skew"};
        se::Object* arrays[NODE_SLOT_COUNT];
        for (size_t i = 0; i < NODE_SLOT_COUNT; ++i) arrays[i] = object(std::string("u.") + names[i]);
        pool->updateNodeData(0, arrays);
        pool->updateCommonData(0, object("u.data"), object("u.sign"));
        for (se::Object* a : kept) a->decRef();
        kept.clear();
    }
    void TearDown() override {
        for (auto it = owned.rbegin(); it != owned.rend(); ++it) (*it)->release();
        owned.clear();
        for (auto& page : s_pages) page.second->release();
        s_pages.clear();
        delete skeletonData;
        delete loader;
        delete atlas;
        delete flow;
        pool->release();
        middleware::MiddlewareManager::destroyInstance();
        engine->cleanup();
        GLTest::TearDown();
    }
    template <typename T>
    T* keep(T* object) {
        owned.push_back(object);
        return object;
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
        auto* native = keep(new Texture2D());
        Texture::Options options;
        options.width = options.height = static_cast<uint16_t>(size);
        options.glFormat = GL_RGBA;
        options.minFilter = options.magFilter = Texture::Filter::NEAREST;
        options.images.push_back({pixels.data(), static_cast<uint32_t>(pixels.size())});
        native->init(device, options);
        auto* texture = new middleware::Texture2D();
        texture->setNativeTexture(native);
        texture->setPixelsWide(size);
        texture->setPixelsHigh(size);
        s_pages[name] = texture;
    }
    EffectVariant* effect() {
        Pass::Properties properties;
        properties.emplace(hashString("texture"), TechniqueParameter("texture", TechniqueParameter::TEXTURE_2D));
        Pass* pass = new Pass("spine", properties, {});
        pass->setStage("opaque");
        // Skeleton quads wind either way: the skeleton material draws both faces.
        pass->setCullMode(GL_NONE);
        Technique* technique = new Technique("t", {pass});
        pass->release();
        Effect* e = keep(new Effect());
        e->init({technique});
        technique->release();
        return keep(new EffectVariant(e));
    }
    se::Object* object(const std::string& code) {
        se::Value v;
        engine->evalString(code.c_str(), -1, &v, "spine.js");
        se::Object* o = v.toObject();
        o->incRef();
        kept.push_back(o);
        return o;
    }
    Pixel pixel(int x, int y) {
        Pixel p{};
        glBindFramebuffer(GL_FRAMEBUFFER, fb->getHandle());
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p.data());
        GLStateCache::invalidate();
        return p;
    }

    se::ScriptEngine* engine = nullptr;
    Scene scene;
    NodeMemPool* pool = nullptr;
    RenderFlow* flow = nullptr;
    ForwardRenderer* forward = nullptr;
    Texture2D* target = nullptr;
    FrameBuffer* fb = nullptr;
    NodeProxy* cameraNode = nullptr;
    Camera* camera = nullptr;
    spine::Tarvo2dTextureLoader textureLoader;
    spine::Atlas* atlas = nullptr;
    spine::Tarvo2dAtlasAttachmentLoader* loader = nullptr;
    spine::SkeletonData* skeletonData = nullptr;
    std::vector<Ref*> owned;
    std::vector<se::Object*> kept;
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

    NodeProxy* root = keep(new NodeProxy(0, 0, "root", "root"));
    NodeProxy* kiteNode = keep(new NodeProxy(0, 1, "kite", "kite"));
    se::Value ignored;
    engine->evalString("u.parent.set([0, 0], 2)", -1, &ignored, "spine.js");
    kiteNode->notifyUpdateParent();
    root->updateLevel();
    auto* assembler = keep(new CustomAssembler());
    kiteNode->setAssembler(assembler);
    auto* kite = keep(new spine::SkeletonAnimation());
    ASSERT_TRUE(kite->initWithSkeletonData(skeletonData, false));
    kite->bindNodeProxy(kiteNode);
    kite->setEffect(effect());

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
