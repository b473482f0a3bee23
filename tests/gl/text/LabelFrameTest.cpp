// A script label drawn end to end through the real GL (Mesa under Xvfb): a
// jsb.LabelRenderer made and driven from script (records, `string`,
// `fontPath`, update flags, render), its node's custom assembler filled with
// one input assembler per atlas texture, the render flow and the forward
// renderer; pixels read back and checked by rule (where ink lands, its
// colour, glyph runs, the shadow's offset), not by exact glyph pixels.
#include "gl/gfx/GLContext.h"

#include "2d/LabelRenderer.h"
#include "2d/TTFLabelAtlasCache.h"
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
#include "renderer/scene/assembler/CustomAssembler.h"
#include "scripting/js-bindings/auto/jsb_tarvo2dx_auto.h"
#include "scripting/js-bindings/jswrapper/SeApi.h"
#include "scripting/js-bindings/manual/jsb_tarvo2dx_manual.h"

#include <dlfcn.h>

#include <algorithm>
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

constexpr int kSize = 128;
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

// Glyph coverage of at least one half draws the vertex colour.
const char* kFrag = R"(
uniform sampler2D texture;
varying vec2 v_uv;
varying vec4 v_color;
void main() {
    if (texture2D(texture, v_uv).a < 0.5) discard;
    gl_FragColor = vec4(v_color.rgb, 1.0);
}
)";

struct Box {
    int minX = kSize, minY = kSize, maxX = -1, maxY = -1, count = 0;
    void add(int x, int y) {
        minX = std::min(minX, x);
        maxX = std::max(maxX, x);
        minY = std::min(minY, y);
        maxY = std::max(maxY, y);
        ++count;
    }
};

class LabelFrameTest : public GLTest {
protected:
    void SetUp() override {
        GLTest::SetUp();
        engine = se::ScriptEngine::getInstance();
        engine->addBeforeInitHook([] { ClassTypeRegistry::init(); });
        engine->addAfterCleanupHook([] { ClassTypeRegistry::destroy(); });
        engine->addRegisterCallback(registerEngineClasses);
        engine->addRegisterCallback(registerEngineManualBindings);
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
        templates[0] = {0, "label", kVert, kFrag, {}};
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
        eval(R"(
            var n = 2;
            var u = {dirty: new Uint32Array(n).fill(0x80 | 0x4 | 0x20), trs: new Float32Array(n * 10),
                     local: new Float32Array(n * 16), world: new Float32Array(n * 16), parent: new Int32Array(n * 2),
                     z: new Int32Array(n), mask: new Int32Array(n).fill(1), opacity: new Uint8Array(n).fill(255),
                     is3D: new Uint8Array(n), node: new Float64Array(n), skew: new Float32Array(n * 2),
                     data: new Uint16Array([0, n]), sign: new Uint16Array(n * 2).fill(1)};
            for (var i = 0; i < n; ++i) u.trs.set([0, 0, 0, 0, 0, 0, 1, 1, 1, 1], i * 10);
        )");
        const char* names[NODE_SLOT_COUNT] = {"dirty", "trs",     "local", "world", "parent", "z",
                                              "mask",  "opacity", "is3D",  "node",  "skew"};
        std::vector<se::Object*> arrays;
        for (size_t i = 0; i < NODE_SLOT_COUNT; ++i) arrays.push_back(object(std::string("u.") + names[i]));
        pool->updateNodeData(0, arrays.data());
        se::Object* data = object("u.data");
        se::Object* sign = object("u.sign");
        pool->updateCommonData(0, data, sign);
        for (se::Object* a : arrays) a->decRef();
        data->decRef();
        sign->decRef();
        root = keep(new NodeProxy(0, 0, "root", "root"));
        labelNode = keep(new NodeProxy(0, 1, "label", "label"));
        eval("u.parent.set([0, 0], 2)");  // proxies start without a parent
        labelNode->notifyUpdateParent();
        root->updateLevel();
        assembler = keep(new CustomAssembler());
        labelNode->setAssembler(assembler);
        Pass* pass = new Pass("label", nullptr);
        pass->setStage("opaque");
        Technique* technique = new Technique("t", {pass});
        pass->release();
        Effect* effect = keep(new Effect());
        effect->init({technique});
        technique->release();
        // Label quads run top-left, top-right, bottom-left, bottom-right:
        // both faces draw.
        effect->setCullMode(GL_NONE);
        variant = keep(new EffectVariant(effect));
    }
    void TearDown() override {
        eval("r = null; comp = null");
        engine->cleanup();
        for (auto it = owned.rbegin(); it != owned.rend(); ++it) (*it)->release();
        owned.clear();
        delete flow;
        pool->release();
        TTFLabelAtlasCache::getInstance()->purge(true);
        middleware::MiddlewareManager::destroyInstance();
        GLTest::TearDown();
    }
    template <typename T>
    T* keep(T* object) {
        owned.push_back(object);
        return object;
    }
    se::Value eval(const std::string& code) {
        se::Value v;
        EXPECT_TRUE(engine->evalString(code.c_str(), -1, &v, "label.js")) << code;
        return v;
    }
    se::Object* object(const std::string& code) {
        se::Value v = eval(code);
        se::Object* o = v.toObject();
        o->incRef();
        return o;
    }
    // A script label renderer bound to the label node and the effect.
    LabelRenderer* makeLabel(const std::string& setup) {
        eval(R"(
            var comp = {node: {setContentSize: function(w, h) { this.size = [w, h]; }}};
            var r = new jsb.LabelRenderer();
            r.init(comp);
            var F = jsb.LabelRenderer._layoutFields, C = jsb.LabelRenderer._cfgFields;
            var cfg = new DataView(r._cfg), lay = new DataView(r._layout);
            function color(field, rgba) { for (var i = 0; i < 4; ++i) lay.setUint8(F[field].offset + i, rgba[i]); }
            cfg.setFloat32(C.fontSize.offset, 32, true);
            lay.setFloat32(F.lineHeight.offset, 40, true);
            color('color', [255, 255, 255, 255]);
            r.fontPath = '/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf';
        )" + setup);
        se::Value r = eval("r");
        auto* label = static_cast<LabelRenderer*>(r.toObject()->getPrivateData());
        label->bindNodeProxy(labelNode);
        label->setEffect(variant);
        return label;
    }
    void frame() {
        eval("r.render()");
        flow->render(root, 0.016f, camera);
    }
    // Ink of exactly `color` read back from the target (rows bottom-up).
    Box ink(Pixel color, std::vector<int>* columns = nullptr) {
        std::vector<uint8_t> pixels(kSize * kSize * 4);
        glBindFramebuffer(GL_FRAMEBUFFER, fb->getHandle());
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, kSize, kSize, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        GLStateCache::invalidate();
        Box box;
        if (columns != nullptr) columns->assign(kSize, 0);
        for (int y = 0; y < kSize; ++y) {
            for (int x = 0; x < kSize; ++x) {
                const uint8_t* p = &pixels[(y * kSize + x) * 4];
                if (p[0] == color[0] && p[1] == color[1] && p[2] == color[2]) {
                    box.add(x, y);
                    if (columns != nullptr) ++(*columns)[x];
                }
            }
        }
        return box;
    }
    static int runs(const std::vector<int>& columns) {
        int count = 0;
        for (size_t x = 0; x < columns.size(); ++x) {
            if (columns[x] > 0 && (x == 0 || columns[x - 1] == 0)) ++count;
        }
        return count;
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
    NodeProxy* root = nullptr;
    NodeProxy* labelNode = nullptr;
    CustomAssembler* assembler = nullptr;
    EffectVariant* variant = nullptr;
    std::vector<Ref*> owned;
};

const Pixel kWhite{255, 255, 255, 255};
const Pixel kRed{255, 0, 0, 255};

TEST_F(LabelFrameTest, ALabelIsDrawnCentredOnItsNodeAndFollowsItsText) {
    LabelRenderer* label = makeLabel("r.string = 'HI';");
    frame();
    std::vector<int> columns;
    const Box text = ink(kWhite, &columns);
    ASSERT_GT(text.count, 50) << "the label drew ink";
    EXPECT_EQ(runs(columns), 2) << "two glyphs, a gap between them";
    // Centred on the node (pixel = world + 64): the ink straddles the centre.
    EXPECT_LT(text.minX, 64);
    EXPECT_GT(text.maxX, 64);
    EXPECT_LT(text.minY, 64 + 20);
    EXPECT_GT(text.maxY, 64 - 20);
    // Within the content size the label reported (widest row x rows x line height).
    const se::Value size = eval("comp.node.size.join(',')");
    float w = 0, h = 0;
    ASSERT_EQ(std::sscanf(size.toString().c_str(), "%f,%f", &w, &h), 2) << size.toString();
    EXPECT_EQ(h, 40.0f);
    EXPECT_GE(text.minX, 64 - static_cast<int>(w / 2) - 2);
    EXPECT_LE(text.maxX, 64 + static_cast<int>(w / 2) + 2);
    EXPECT_EQ(assembler->getIACount(), 1u) << "one texture, one input assembler, no shadow";
    EXPECT_EQ(ink(kRed).count, 0);

    // New text (flag 1): one glyph now.
    eval("r.string = 'I'; cfg.setInt32(C.updateFlags.offset, 1, true)");
    frame();
    const Box one = ink(kWhite, &columns);
    EXPECT_EQ(runs(columns), 1);
    EXPECT_LT(one.count, text.count);
    EXPECT_EQ(eval("cfg.getInt32(C.updateFlags.offset, true)").toInt32(), 0) << "flags cleared";
    const TextRenderGroupItem* item = label->getTextGroup()->item(0);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->getQuadCount(), 1u);
    EXPECT_EQ(item->getIndexedQuads(), 2u) << "indices of the earlier, longer text are kept for reuse";
    EXPECT_EQ(assembler->getIA(0)->getCount(), 6);
    EXPECT_NE(label->getLayout(), nullptr);
}

TEST_F(LabelFrameTest, ShadowDrawsFirstAtItsOffsetInItsColour) {
    makeLabel(R"(
        r.string = 'H';
        lay.setInt32(F.shadowBlur.offset, 0, true);
        lay.setFloat32(F.shadowX.offset, 6, true);
        lay.setFloat32(F.shadowY.offset, -6, true);
        color('shadowColor', [255, 0, 0, 255]);
    )");
    frame();
    const Box text = ink(kWhite);
    const Box shadow = ink(kRed);
    ASSERT_GT(text.count, 20);
    ASSERT_GT(shadow.count, 20);
    // The text covers the shadow where they overlap; the shadow sticks out
    // 6 pixels right and 6 down.
    EXPECT_EQ(shadow.maxX - text.maxX, 6);
    EXPECT_EQ(text.minY - shadow.minY, 6);
    EXPECT_EQ(assembler->getIACount(), 2u) << "shadow, then text";

    // Shadow off and the font flag set: the layout is made again without it.
    eval("lay.setInt32(F.shadowBlur.offset, -1, true); cfg.setInt32(C.updateFlags.offset, 2, true)");
    frame();
    EXPECT_EQ(ink(kRed).count, 0);
    EXPECT_GT(ink(kWhite).count, 20);
}

TEST_F(LabelFrameTest, OutlineSettingsReachEachInputAssemblersEffect) {
    makeLabel(R"(
        r.string = 'O';
        lay.setFloat32(F.outlineSize.offset, 2, true);
        color('outlineColor', [0, 255, 0, 255]);
        lay.setInt32(F.shadowBlur.offset, 0, true);
        color('shadowColor', [255, 0, 0, 255]);
    )");
    frame();
    ASSERT_EQ(assembler->getIACount(), 2u);
    const auto floats = [this](size_t index, const char* name) {
        const TechniqueParameter* p = assembler->getEffect(index)->getProperty(name);
        return p != nullptr ? static_cast<const float*>(p->getValue()) : nullptr;
    };
    for (size_t i = 0; i < 2; ++i) {
        ASSERT_NE(floats(i, "outlineSize"), nullptr);
        EXPECT_EQ(floats(i, "outlineSize")[0], 2.0f);
    }
    const float* shadow = floats(0, "outlineColor");
    const float* text = floats(1, "outlineColor");
    ASSERT_NE(shadow, nullptr);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ((std::array<float, 4>{shadow[0], shadow[1], shadow[2], shadow[3]}),
              (std::array<float, 4>{1, 0, 0, 1})) << "the shadow is outlined in its own colour";
    EXPECT_EQ((std::array<float, 4>{text[0], text[1], text[2], text[3]}),
              (std::array<float, 4>{0, 1, 0, 1}));
    EXPECT_GT(ink(kWhite).count + ink(Pixel{0, 255, 0, 255}).count, 0) << "drawn from the distance-field atlas";

    // The label's effect takes a define: the next fill copies it again.
    EffectBase* before = assembler->getEffect(1);
    const uint32_t oldKey = before->getPasses().at(0)->getDefinesKey();
    variant->define("LABEL_TEST", Value(true));
    ASSERT_NE(variant->getPasses().at(0)->getDefinesKey(), oldKey);
    eval("r.string = 'OO'; cfg.setInt32(C.updateFlags.offset, 1, true)");
    frame();
    EXPECT_EQ(assembler->getEffect(1)->getPasses().at(0)->getDefinesKey(),
              variant->getPasses().at(0)->getDefinesKey());
}

TEST_F(LabelFrameTest, TheRendererHoldsTheRecordsScriptsLetGoOf) {
    LabelRenderer* label = makeLabel("r.string = 'H';");
    frame();
    // Script replaces the records and drops every view of the old ones; the
    // renderer keeps reading what it holds (the sanitizer run checks).
    eval("r._cfg = new ArrayBuffer(12); r._layout = new ArrayBuffer(60); cfg = null; lay = null");
    engine->getIsolate()->LowMemoryNotification();
    engine->pumpTasks();
    engine->getIsolate()->LowMemoryNotification();
    ASSERT_NE(label->getConfig(), nullptr);
    EXPECT_EQ(label->getConfig()->fontSize, 32.0f);
    EXPECT_EQ(label->getLayoutInfo()->lineHeight, 40.0f);
    label->getConfig()->updateFlags = LabelRenderer::kTextChanged;
    eval("r.string = 'HH'");
    frame();
    std::vector<int> columns;
    ink(kWhite, &columns);
    EXPECT_EQ(runs(columns), 2) << "two glyphs now";
}

TEST_F(LabelFrameTest, ALongLabelLosesNoGlyph) {
    // 400 letters in rows that wrap: every glyph gets its quad (the buffers
    // grow before each quad).
    LabelRenderer* label = makeLabel(R"(
        r.string = new Array(401).join('x');
        lay.setInt8(F.overflow.offset, 3);
        lay.setFloat32(F.width.offset, 100, true);
    )");
    frame();
    size_t quads = 0;
    const TextRenderGroup* group = label->getTextGroup();
    ASSERT_NE(group, nullptr);
    for (size_t i = 0; i < group->itemCount(); ++i) quads += group->item(i)->getQuadCount();
    EXPECT_EQ(quads, 400u);
    EXPECT_GT(ink(kWhite).count, 0);
}

}  // namespace
