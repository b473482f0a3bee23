// One frame end to end through the real GL (Mesa under Xvfb): script-made
// node arrays and render data, the render flow's passes, batching, a mask,
// and the forward renderer; pixels are read back from the camera's frame
// buffer.
#include "gl/gfx/GLContext.h"

#include "editor-support/middleware/MiddlewareManager.h"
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
#include "renderer/scene/StencilManager.h"
#include "renderer/scene/assembler/AssemblerSprite.h"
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

const char* kVert = R"(
attribute vec2 a_position;
attribute vec4 a_color;
uniform mat4 qz_matWorld;
uniform mat4 qz_matViewProj;
varying vec4 v_color;
void main() {
    v_color = a_color;
    gl_Position = qz_matViewProj * qz_matWorld * vec4(a_position, 0.0, 1.0);
}
)";

const char* kFrag = R"(
precision mediump float;
varying vec4 v_color;
void main() { gl_FragColor = v_color; }
)";

class SceneFrameTest : public GLTest {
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
            var n = 4;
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
        for (auto it = owned.rbegin(); it != owned.rend(); ++it) (*it)->release();
        owned.clear();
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
    // A simple sprite on node `index` covering local (l, b, r, t) in `color` (ABGR word).
    template <typename T>
    T* sprite(NodeProxy* node, T* s, const char* rect, const char* color) {
        keep(s);
        auto* list = keep(new RenderDataList());
        const std::string q = std::string("quad(") + color + ")";
        eval("var q = " + q);
        list->updateMesh(0, object("q.v"), object("q.i"));
        s->setRenderDataList(list);
        s->setVertexFormat(format);
        s->updateEffect(0, effect());
        s->setLocalData(object(std::string("new Float32Array([") + rect + "])"));
        for (se::Object* a : kept) a->decRef();
        kept.clear();
        node->setAssembler(s);
        return s;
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
    VertexFormat* format = nullptr;
    NodeProxy* cameraNode = nullptr;
    Camera* camera = nullptr;
    std::vector<Ref*> owned;
    std::vector<se::Object*> kept;
};

TEST_F(SceneFrameTest, SpritesAndAMaskDrawnThroughTheRenderFlow) {
    NodeProxy* root = keep(new NodeProxy(0, 0, "root", "root"));
    NodeProxy* red = keep(new NodeProxy(0, 1, "red", "red"));
    NodeProxy* mask = keep(new NodeProxy(0, 2, "mask", "mask"));
    NodeProxy* green = keep(new NodeProxy(0, 3, "green", "green"));
    eval("u.parent.set([0, 0, 0, 0, 0, 2], 2)");
    red->notifyUpdateParent();
    mask->notifyUpdateParent();
    green->notifyUpdateParent();
    root->updateLevel();
    // Root moved by (-16, 0): every child follows through the world pass.
    eval("u.trs[0] = -16; u.dirty[2] |= 0x200");
    sprite(red, new SimpleSprite2D(), "0, 0, 8, 8", "0xff0000ff");
    // The mask covers x 16..24; the green sprite under it spans 10..30.
    auto* m = sprite(mask, new MaskAssembler(), "16, 0, 24, 8", "0xffffffff");
    m->setImageStencil(true);
    sprite(green, new SimpleSprite2D(), "10, 0, 30, 8", "0xff00ff00");

    flow->render(root, 0.016f, camera);
    // World x = local - 16; pixel = world + 32 (rows 32..40).
    EXPECT_EQ(pixel(20, 36), (Pixel{255, 0, 0, 255})) << "red sprite at world -16..-8";
    EXPECT_EQ(pixel(36, 36), (Pixel{0, 255, 0, 255})) << "green inside the mask";
    EXPECT_EQ(pixel(29, 36), (Pixel{0, 0, 0, 255})) << "green clipped left of the mask";
    EXPECT_EQ(pixel(44, 36), (Pixel{0, 0, 0, 255})) << "green clipped right of the mask";
    EXPECT_EQ(flow->getBatcher()->getModelsUsed(), 3) << "red, mask quad, green (no clear quad)";
    EXPECT_EQ(StencilManager::getInstance()->getMaskDepth(), 0u);
}

}  // namespace
