// One armature drawn end to end through the real GL (Mesa under Xvfb): the
// engine factory builds the knight fixture, the render flow runs the
// middleware manager, the display writes its segments into the shared mesh
// buffer and the forward renderer draws them; pixels are read back.
#include "gl/gfx/GLContext.h"

#include "base/AutoreleasePool.h"
#include "editor-support/dragonbones/engine/QZFactory.h"
#include "editor-support/middleware/MiddlewareManager.h"
#include "platform/FileUtils.h"
#include "renderer/core/Effect.h"
#include "renderer/core/ForwardRenderer.h"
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

const char* kFrag = R"(
precision mediump float;
varying vec4 v_color;
void main() { gl_FragColor = v_color; }
)";

class ArmaturePixelTest : public GLTest {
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
        templates[0] = {0, "sprite", kVert, kFrag, {}};
        forward = keep(new ForwardRenderer());
        forward->init(device, templates, nullptr, kSize, kSize);
        forward->setViewSize(kSize, kSize);
        format = keep(new VertexFormat({{ATTR_POSITION, 2, GL_FLOAT, false},
                                        {ATTR_UV0, 2, GL_FLOAT, false},
                                        {ATTR_COLOR, 4, GL_UNSIGNED_BYTE, true}}));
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
        eval(R"(
            var n = 2;
            var u = {dirty: new Uint32Array(n).fill(0x80 | 0x4 | 0x20), trs: new Float32Array(n * 10),
                     local: new Float32Array(n * 16), world: new Float32Array(n * 16), parent: new Int32Array(n * 2),
                     z: new Int32Array(n), mask: new Int32Array(n).fill(1), opacity: new Uint8Array(n).fill(255),
                     is3D: new Uint8Array(n), node: new Float64Array(n), skew: new Float32Array(n * 2),
                     data: new Uint16Array([0, n]), sign: new Uint16Array(n * 2).fill(1)};
            for (var i = 0; i < n; ++i) u.trs.set([0, 0, 0, 0, 0, 0, 1, 1, 1, 1], i * 10);
            function quad(color) {
                var v = new Float32Array(20), c = new Uint32Array(v.buffer);
                for (var i = 0; i < 4; ++i) c[i * 5 + 4] = color;
                return {v: v, i: new Uint16Array([0, 1, 2, 1, 3, 2])};
            })");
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
        if (display != nullptr) {
            display->dispose();
            dragonBones::QZFactory::getFactory()->update(0.0f);
            display->release();
        }
        dragonBones::QZFactory::getFactory()->clear(true);
        for (auto it = owned.rbegin(); it != owned.rend(); ++it) (*it)->release();
        owned.clear();
        delete flow;
        pool->release();
        dragonBones::QZFactory::destroyFactory();
        dragonBones::BaseObject::clearPool();
        AutoreleasePoolStack::getInstance()->getCurrentPool()->clear();
        middleware::MiddlewareManager::destroyInstance();
        engine->cleanup();
        GLTest::TearDown();
    }
    template <typename T>
    T* keep(T* object) {
        owned.push_back(object);
        return object;
    }
    se::Value eval(const std::string& code) {
        se::Value v;
        engine->evalString(code.c_str(), -1, &v, "frame.js");
        return v;
    }
    se::Object* object(const std::string& code) {
        se::Value v = eval(code);
        se::Object* o = v.toObject();
        o->incRef();
        kept.push_back(o);
        return o;
    }
    EffectBase* effect() {
        Pass* pass = new Pass("sprite", nullptr);
        pass->setStage("opaque");
        Technique* technique = new Technique("t", {pass});
        pass->release();
        Effect* e = keep(new Effect());
        e->init({technique});
        technique->release();
        return e;
    }
    Pixel pixel(int x, int y) {
        Pixel p{};
        glBindFramebuffer(GL_FRAMEBUFFER, fb->getHandle());
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p.data());
        GLStateCache::invalidate();
        return p;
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

    se::ScriptEngine* engine = nullptr;
    Scene scene;
    NodeMemPool* pool = nullptr;
    RenderFlow* flow = nullptr;
    ForwardRenderer* forward = nullptr;
    Texture2D* target = nullptr;
    FrameBuffer* fb = nullptr;
    VertexFormat* format = nullptr;
    NodeProxy* cameraNode = nullptr;
    Camera* camera = nullptr;
    dragonBones::QZArmatureDisplay* display = nullptr;
    std::vector<Ref*> owned;
    std::vector<se::Object*> kept;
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

    NodeProxy* root = keep(new NodeProxy(0, 0, "root", "root"));
    NodeProxy* armatureNode = keep(new NodeProxy(0, 1, "knight", "knight"));
    eval("u.parent.set([0, 0], 2)");
    armatureNode->notifyUpdateParent();
    root->updateLevel();
    auto* assembler = keep(new CustomAssembler());
    armatureNode->setAssembler(assembler);

    display = factory->buildArmatureDisplay("knight", "knight");
    ASSERT_NE(display, nullptr);
    display->retain();
    display->bindNodeProxy(armatureNode);
    auto* pass = new Pass("sprite", nullptr);
    pass->setStage("opaque");
    auto* technique = new Technique("t", {pass});
    pass->release();
    auto* base = keep(new Effect());
    base->init({technique});
    technique->release();
    display->setEffect(keep(new EffectVariant(base)));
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
