// Batching tables: sprites written into script render data, committed
// through the render traversal, and the models the batcher emits.
#include "SceneFixture.h"

#include "../gfx/GLRecorder.h"

#include "renderer/core/Effect.h"
#include "renderer/core/Pass.h"
#include "renderer/core/Technique.h"
#include "renderer/gfx/DeviceGraphics.h"
#include "renderer/gfx/GLStateCache.h"
#include "renderer/scene/ModelBatcher.h"
#include "renderer/scene/Scene.h"
#include "renderer/scene/StencilManager.h"
#include "renderer/scene/assembler/Assembler.h"
#include "renderer/scene/assembler/AssemblerSprite.h"
#include "renderer/scene/assembler/CustomAssembler.h"
#include "renderer/scene/assembler/MoreAssemblers.h"

#include <GL/glew.h>

#include <cmath>
#include <functional>

namespace tarvo2d {
namespace renderer {
namespace testing {
namespace {

class BatcherTest : public SpriteSceneTest {
protected:
    void SetUp() override {
        SpriteSceneTest::SetUp();
        effectA = variant(1.0);
        effectB = variant(1.0);  // same hash: batches with A
        effectC = variant(2.0);
        eval(R"(
            function quad(x, y) {
                var v = new Float32Array(20), c = new Uint32Array(v.buffer);
                var pos = [[x, y], [x + 10, y], [x, y + 10], [x + 10, y + 10]];
                for (var i = 0; i < 4; ++i) { v[i * 5] = pos[i][0]; v[i * 5 + 1] = pos[i][1]; c[i * 5 + 4] = 0xffc86432; }
                return {v: v, i: new Uint16Array([0, 1, 2, 1, 3, 2])};
            })");
    }
    void releaseEffects() override {
        effectA->release();
        effectB->release();
        effectC->release();
    }
    EffectVariant* variant(double hash) {
        Effect* effect = scenefixture::newSpriteEffect();
        auto* v = new EffectVariant(effect);
        effect->release();
        v->updateHash(hash);
        return v;
    }
    // A sprite node under `parent` drawing a quad at (x, y) with `effect`.
    // A render data list (owned by the test) whose mesh 0 is the quad that
    // `code` evaluates to.
    RenderDataList* quadList(const std::string& code) {
        auto* list = new RenderDataList();
        owned.push_back(list);
        se::Value q = eval(code);
        se::Value v, i;
        q.toObject()->getProperty("v", &v);
        q.toObject()->getProperty("i", &i);
        list->updateMesh(0, v.toObject(), i.toObject());
        return list;
    }
    Assembler* sprite(NodeProxy* node, EffectBase* effect, float x, float y) {
        RenderDataList* list = quadList("quad(" + std::to_string(x) + "," + std::to_string(y) + ")");
        auto* a = new Assembler();
        owned.push_back(a);
        a->setRenderDataList(list);
        a->setVertexFormat(format);
        a->updateEffect(0, effect);
        node->setAssembler(a);
        return a;
    }
    // One root and `count` sprite children in unit 0.
    std::vector<NodeProxy*> sprites(uint32_t count, std::function<EffectBase*(uint32_t)> effectOf) {
        makeUnit(count + 1);
        eval("units[0].cullingMask.fill(1)");
        NodeProxy* root = proxy(0, 0, "root");
        root->updateLevel();
        std::vector<NodeProxy*> out{root};
        for (uint32_t n = 1; n <= count; ++n) {
            NodeProxy* node = proxy(0, n);
            root->addChild(node);
            node->updateLevel();
            sprite(node, effectOf(n), static_cast<float>(n % 100), static_cast<float>(n / 100));
            out.push_back(node);
        }
        return out;
    }

    GLRecorder rec;
    EffectVariant *effectA, *effectB, *effectC;
};

TEST_F(BatcherTest, TenThousandSpritesOfOneEffectAreOneModel) {
    std::vector<NodeProxy*> nodes = sprites(10000, [&](uint32_t n) -> EffectBase* { return n % 2 ? effectA : effectB; });
    flow->render(nodes[0], 0.016f);
    // 40000 vertices fit one 16-bit buffer pair: one draw.
    ASSERT_EQ(scene->getModelCount(), 1u);
    Model* model = scene->getModel(0);
    EXPECT_EQ(model->getInputAssembler().getCount(), 60000);
    EXPECT_EQ(model->getNode(), nullptr);
    // World positions: the root's translation moves every quad.
    eval("units[0].trs[0] = 1000; units[0].dirty[0] |= 0x4");
    flow->render(nodes[0], 0.016f);
    ASSERT_EQ(scene->getModelCount(), 1u);
    MeshBuffer* buffer = flow->getBatcher()->getBuffer(format);
    const float* v = reinterpret_cast<const float*>(buffer->getVertexData());
    EXPECT_EQ(v[0], 1000 + 1.0f);  // node 1 at x = 1
    const uint16_t* idx = buffer->getIndexData();
    EXPECT_EQ(idx[6], 4);  // second quad's indices shifted by 4
}

// Script objects are finalized in any order: a scene can go before the
// flow that draws it. The flow lets go of it then, keeps batching without
// handing models to it, and its own end never reaches back into it.
TEST_F(BatcherTest, FlowOutlivingItsSceneNeverTouchesIt) {
    std::vector<NodeProxy*> nodes = sprites(3, [&](uint32_t) -> EffectBase* { return effectA; });
    flow->render(nodes[0], 0.016f);
    ASSERT_EQ(scene->getModelCount(), 1u);
    delete scene;
    scene = nullptr;
    EXPECT_EQ(flow->getScene(), nullptr);
    EXPECT_EQ(flow->getBatcher()->getScene(), nullptr);
    flow->render(nodes[0], 0.016f);  // batches into its buffers; nothing to draw into
    delete flow;                     // the batcher's reset skips the scene
    flow = nullptr;
    // A second flow over a new scene is not disturbed by the first's end.
    scene = new Scene();
    flow = new RenderFlow(DeviceGraphics::getInstance(), scene, nullptr);
    flow->render(nodes[0], 0.016f);
    EXPECT_EQ(scene->getModelCount(), 1u);
}

TEST_F(BatcherTest, EffectHashAndCullingMaskBreakBatches) {
    std::vector<NodeProxy*> nodes = sprites(4, [&](uint32_t n) -> EffectBase* { return n == 3 ? effectC : effectA; });
    flow->render(nodes[0], 0.016f);
    EXPECT_EQ(scene->getModelCount(), 3u);  // A, C, A
    eval("units[0].cullingMask[2] = 2");
    flow->render(nodes[0], 0.016f);
    EXPECT_EQ(scene->getModelCount(), 4u);  // A, A(mask 2), C, A
}

TEST_F(BatcherTest, SixteenThousandFourHundredSpritesSwitchBufferPairs) {
    std::vector<NodeProxy*> nodes = sprites(16400, [&](uint32_t) -> EffectBase* { return effectA; });
    flow->render(nodes[0], 0.016f);
    ASSERT_EQ(scene->getModelCount(), 2u);
    EXPECT_EQ(scene->getModel(0)->getInputAssembler().getCount(), 16383 * 6);
    EXPECT_EQ(scene->getModel(1)->getInputAssembler().getCount(), 17 * 6);
    EXPECT_NE(scene->getModel(0)->getInputAssembler().getVertexBuffer(),
              scene->getModel(1)->getInputAssembler().getVertexBuffer());
}

TEST_F(BatcherTest, UseModelRangesAreDrawsOfTheirOwnWithTheNodeMatrix) {
    std::vector<NodeProxy*> nodes = sprites(1, [&](uint32_t) -> EffectBase* { return effectA; });
    auto* a = static_cast<Assembler*>(nodes[1]->getAssembler());
    a->setUseModel(true);
    a->updateEffect(1, effectA);
    a->updateEffect(2, effectA);
    a->updateMeshIndex(1, 0);
    a->updateMeshIndex(2, 0);
    eval("units[0].trs[10] = 7; units[0].dirty[1] |= 0x4");
    flow->render(nodes[0], 0.016f);
    ASSERT_EQ(scene->getModelCount(), 3u);
    for (Model* m : scene->getModels()) {
        EXPECT_EQ(m->getNode(), nodes[1]);
        EXPECT_EQ(m->getWorldMatrix().m[12], 7);
    }
    // Positions were copied untransformed.
    EXPECT_EQ(reinterpret_cast<const float*>(flow->getBatcher()->getBuffer(format)->getVertexData())[0], 1.0f);
}

TEST_F(BatcherTest, RangesThatDoNotFitTheirDataAreSkipped) {
    std::vector<NodeProxy*> nodes = sprites(2, [&](uint32_t) -> EffectBase* { return effectA; });
    auto* a = static_cast<Assembler*>(nodes[1]->getAssembler());
    struct Case {
        int32_t vs, vc, is, ic;
        bool drawn;
    };
    const Case cases[] = {{0, -1, 0, -1, true}, {1, 3, 0, -1, false}, {0, 5, 0, 6, false},
                          {0, 4, 3, 6, false},  {-1, 4, 0, 6, false}, {0, 4, 0, 3, true},
                          {2, 2, 0, 0, true}};
    for (const Case& c : cases) {
        a->updateVerticesRange(0, c.vs, c.vc);
        a->updateIndicesRange(0, c.is, c.ic);
        ScopedLogCapture capture;
        flow->render(nodes[0], 0.016f);
        const int32_t count = scene->getModelCount() == 1 ? scene->getModel(0)->getInputAssembler().getCount() : -1;
        const int32_t expected = 6 + (c.drawn ? (c.ic < 0 ? 6 : c.ic) : 0);
        EXPECT_EQ(count, expected) << c.vs << "," << c.vc << "," << c.is << "," << c.ic;
        if (!c.drawn) {
            EXPECT_NE(capture.all().find("skipped"), std::string::npos);
        }
    }
    // Indices naming vertices outside the range are refused too.
    a->updateVerticesRange(0, 0, 2);
    a->updateIndicesRange(0, 0, 3);
    ScopedLogCapture capture;
    flow->render(nodes[0], 0.016f);
    EXPECT_NE(capture.all().find("outside it"), std::string::npos);
}

// The assembler keeps its ranges' arrays resolved between frames: every way
// script can change what a range reads shows in the next frame.
TEST_F(BatcherTest, RenderDataChangedBetweenFramesIsReadAfresh) {
    std::vector<NodeProxy*> nodes = sprites(1, [&](uint32_t) -> EffectBase* { return effectA; });
    auto* a = static_cast<Assembler*>(nodes[1]->getAssembler());
    RenderDataList* list = static_cast<RenderDataList*>(owned[0]);
    auto* other = new RenderDataList();
    owned.push_back(other);
    // Mesh `index` of `target` becomes a quad at x (vertices only when
    // `onlyVertices`, on the mesh's render data).
    auto quadAt = [&](RenderDataList* target, size_t index, float x, bool onlyVertices = false) {
        se::Value q = eval("quad(" + std::to_string(x) + ", 0)");
        se::Value v, i;
        q.toObject()->getProperty("v", &v);
        q.toObject()->getProperty("i", &i);
        if (onlyVertices) {
            target->getRenderData(index)->setVertices(v.toObject());
        } else {
            target->updateMesh(index, v.toObject(), i.toObject());
        }
    };
    struct Case {
        const char* what;
        std::function<void()> change;
        float firstX;  // NaN: nothing drawn
    };
    const float none = std::nanf("");
    const Case cases[] = {
        {"unchanged", [] {}, 1.0f},
        {"new arrays for the mesh", [&] { quadAt(list, 0, 20); }, 20.0f},
        {"new vertices set on the render data", [&] { quadAt(list, 0, 30, true); }, 30.0f},
        {"vertices too short for the indices",
         [&] {
             se::Value shortArray = eval("new Float32Array(5)");
             list->getRenderData(0)->setVertices(shortArray.toObject());
         },
         none},
        {"second mesh chosen",
         [&] {
             quadAt(list, 1, 40);
             a->updateMeshIndex(0, 1);
         },
         40.0f},
        {"list emptied", [&] { list->clear(); }, none},
        {"another list",
         [&] {
             quadAt(other, 1, 50);  // the range still reads mesh 1
             a->setRenderDataList(other);
         },
         50.0f},
    };
    for (const Case& c : cases) {
        c.change();
        ScopedLogCapture quiet;
        flow->render(nodes[0], 0.016f);
        if (std::isnan(c.firstX)) {
            EXPECT_EQ(scene->getModelCount(), 0u) << c.what;
            continue;
        }
        ASSERT_EQ(scene->getModelCount(), 1u) << c.what;
        EXPECT_EQ(reinterpret_cast<const float*>(flow->getBatcher()->getBuffer(format)->getVertexData())[0],
                  c.firstX)
            << c.what;
    }
    // Script writes into the array the range reads: the next frame copies it.
    eval("var q = quad(60, 0)");
    {
        se::Value v = eval("q.v"), i = eval("q.i");
        other->updateMesh(1, v.toObject(), i.toObject());
    }
    flow->render(nodes[0], 0.016f);
    eval("q.v[0] = 61");
    flow->render(nodes[0], 0.016f);
    EXPECT_EQ(reinterpret_cast<const float*>(flow->getBatcher()->getBuffer(format)->getVertexData())[0], 61.0f);
}

TEST_F(BatcherTest, PremultipliedOpacityScalesColour) {
    std::vector<NodeProxy*> nodes = sprites(1, [&](uint32_t) -> EffectBase* { return effectA; });
    effectA->getPasses().at(0)->setBlend(true, GL_FUNC_ADD, GL_ONE, GL_ONE_MINUS_SRC_ALPHA, GL_FUNC_ADD, GL_ONE,
                                         GL_ONE_MINUS_SRC_ALPHA, 0);
    eval("units[0].opacity[1] = 128; units[0].dirty[1] |= 0x20");
    flow->render(nodes[0], 0.016f);
    const uint8_t* colour = flow->getBatcher()->getBuffer(format)->getVertexData() + 16;
    EXPECT_EQ(std::vector<int>(colour, colour + 4), (std::vector<int>{25, 50, 100, 128}));
}

TEST_F(BatcherTest, InputAssemblersMergeWhenContiguous) {
    makeUnit(3);
    NodeProxy* root = proxy(0, 0);
    root->updateLevel();
    VertexBuffer* vb = new VertexBuffer();
    IndexBuffer* ib = new IndexBuffer();
    owned.push_back(vb);
    owned.push_back(ib);
    for (uint32_t n = 1; n <= 2; ++n) {
        NodeProxy* node = proxy(0, n);
        root->addChild(node);
        auto* custom = new CustomAssembler();
        owned.push_back(custom);
        custom->updateEffect(0, effectA);
        custom->updateIABuffer(0, vb, ib);
        custom->updateIARange(0, static_cast<int32_t>((n - 1) * 6), 6);
        node->setAssembler(custom);
    }
    flow->render(root, 0.016f);
    ASSERT_EQ(scene->getModelCount(), 1u);
    EXPECT_EQ(scene->getModel(0)->getInputAssembler().getCount(), 12);
    ScopedLogCapture capture;
    static_cast<CustomAssembler*>(root->getChildren()[0]->getAssembler())->updateIA(5);
    EXPECT_NE(capture.all().find("CustomAssembler:updateIA index:5 is out of range"), std::string::npos);
}

// A draw keeps the stencil state of the mask stage it was batched in; the
// effect it draws with is never written.
TEST_F(BatcherTest, OpenMasksGiveEachDrawItsStencil) {
    std::vector<NodeProxy*> nodes = sprites(1, [&](uint32_t) -> EffectBase* { return effectA; });
    flow->getBatcher()->startBatch();
    StencilManager::getInstance()->pushMask(false);
    StencilManager::getInstance()->enableMask();
    NodeProxy::render(nodes[0], flow->getBatcher(), scene);
    flow->getBatcher()->terminateBatch();
    ASSERT_EQ(scene->getModelCount(), 1u);
    const StencilState& state = scene->getModel(0)->getStencilState();
    EXPECT_EQ(state.mode, StencilState::ON);
    EXPECT_EQ(state.func, GL_EQUAL);
    EXPECT_EQ(state.ref, 1);
    Pass* pass = effectA->getPasses().at(0);
    EXPECT_EQ(pass->getOwnState(Pass::STENCIL_TEST), -1) << "the effect is not written";
    EXPECT_EQ(pass->getOwnState(Pass::STENCIL_FUNC_FRONT), -1);
    // A frame without masks draws with the test off.
    flow->render(nodes[0], 0.016f);
    ASSERT_EQ(scene->getModelCount(), 1u);
    EXPECT_EQ(scene->getModel(0)->getStencilState().mode, StencilState::OFF);
}

// Leaf sprites under one parent skip the virtual steps only when their
// assembler is exactly the default one or the simple sprite: classes derived
// from either keep every step of their own.
TEST_F(BatcherTest, DerivedAssemblersKeepTheirOwnStepsAsLeaves) {
    struct Counts {
        int fill = 0, handle = 0, post = 0;
    };
    struct CountingRange : Assembler {
        Counts* counts = nullptr;
        void fillBuffers(NodeProxy* node, ModelBatcher* batcher, size_t index) override {
            ++counts->fill;
            Assembler::fillBuffers(node, batcher, index);
        }
    };
    struct CountingSprite : SimpleSprite2D {
        Counts* counts = nullptr;
        void handle(NodeProxy* node, ModelBatcher* batcher, Scene* scene) override {
            ++counts->handle;
            SimpleSprite2D::handle(node, batcher, scene);
        }
        void postHandle(NodeProxy*, ModelBatcher*, Scene*) override { ++counts->post; }
    };
    Counts counts;
    std::vector<NodeProxy*> nodes = sprites(4, [&](uint32_t) -> EffectBase* { return effectA; });
    auto* range = new CountingRange();
    auto* sprite = new CountingSprite();
    auto* plain = new SimpleSprite2D();
    range->counts = sprite->counts = &counts;
    owned.insert(owned.end(), {range, sprite, plain});
    se::Value local = eval("new Float32Array([0, 0, 10, 10])");
    sprite->setLocalData(local.toObject());
    plain->setLocalData(local.toObject());
    Assembler* replacements[] = {range, sprite, plain};
    for (int k = 0; k < 3; ++k) {
        replacements[k]->setRenderDataList(quadList("quad(0, 0)"));
        replacements[k]->setVertexFormat(format);
        replacements[k]->updateEffect(0, effectA);
        nodes[static_cast<size_t>(k) + 1]->setAssembler(replacements[k]);
    }
    eval("units[0].dirty[2] |= 0x200");  // post-render asked of the derived sprite
    for (int frame = 1; frame <= 2; ++frame) {
        flow->render(nodes[0], 0.016f);
        EXPECT_EQ(counts.fill, frame);
        EXPECT_EQ(counts.handle, frame);
        EXPECT_EQ(counts.post, frame);
        ASSERT_EQ(scene->getModelCount(), 1u);
        EXPECT_EQ(scene->getModel(0)->getInputAssembler().getCount(), 24) << "all four quads drawn";
    }
}

// A simple sprite writes its world corners into the render data when the
// node moved, then copies them as they are.
TEST_F(BatcherTest, SimpleSpriteWritesWorldCornersFromLocalData) {
    makeUnit(1);
    NodeProxy* node = proxy(0, 0);
    node->updateLevel();
    auto* list = new RenderDataList();
    owned.push_back(list);
    se::Value q = eval("var q = quad(0, 0); q");
    se::Value v, i, local;
    q.toObject()->getProperty("v", &v);
    q.toObject()->getProperty("i", &i);
    list->updateMesh(0, v.toObject(), i.toObject());
    auto* sprite = new SimpleSprite2D();
    owned.push_back(sprite);
    sprite->setRenderDataList(list);
    sprite->setVertexFormat(format);
    sprite->updateEffect(0, effectA);
    local = eval("new Float32Array([0, 0, 10, 20])");
    sprite->setLocalData(local.toObject());
    node->setAssembler(sprite);
    EXPECT_NE(node->getDirtyFlag() & NODE_SPRITE_ASSEMBLER, 0u);
    eval("units[0].trs.set([100, 50], 0); units[0].dirty[0] = 0x80 | 0x4; units[0].cullingMask[0] = 1");
    flow->render(node, 0.016f);
    ASSERT_EQ(scene->getModelCount(), 1u);
    const float* out = reinterpret_cast<const float*>(flow->getBatcher()->getBuffer(format)->getVertexData());
    const float expected[4][2] = {{100, 50}, {110, 50}, {100, 70}, {110, 70}};
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(out[k * 5], expected[k][0]);
        EXPECT_EQ(out[k * 5 + 1], expected[k][1]);
    }
    EXPECT_EQ(eval("q.v[15]").toNumber(), 110.0) << "written back into the script's render data";

    // New arrays for mesh 0 after a frame: the next frame writes and copies
    // those (the node moved again), and a range reading another mesh still
    // draws mesh 0.
    eval("var q2 = quad(0, 0)");
    {
        se::Value v2 = eval("q2.v"), i2 = eval("q2.i");
        list->updateMesh(0, v2.toObject(), i2.toObject());
    }
    eval("units[0].trs.set([200, 50], 0); units[0].dirty[0] |= 0x4");
    flow->render(node, 0.016f);
    ASSERT_EQ(scene->getModelCount(), 1u);
    EXPECT_EQ(out[0], 200.0f);
    EXPECT_EQ(eval("q2.v[0]").toNumber(), 200.0) << "the new render data took the corners";
    sprite->updateMeshIndex(0, 1);
    eval("q2.v[0] = 7");
    flow->render(node, 0.016f);
    ASSERT_EQ(scene->getModelCount(), 1u);
    EXPECT_EQ(out[0], 7.0f);
    list->clear();
    flow->render(node, 0.016f);
    EXPECT_EQ(scene->getModelCount(), 0u);
}

// A quad written after a range of three vertices starts at byte 60 of the
// buffer, no 16-byte boundary: it is copied whole all the same.
TEST_F(BatcherTest, SimpleSpriteQuadAfterAnOddVertexCountIsCopiedWhole) {
    std::vector<NodeProxy*> nodes = sprites(2, [&](uint32_t) { return effectA; });
    RenderDataList* tri = quadList(R"((function () {
        var v = new Float32Array(15), c = new Uint32Array(v.buffer);
        for (var i = 0; i < 3; ++i) { v[i * 5] = i; c[i * 5 + 4] = 0xff0000ff; }
        return {v: v, i: new Uint16Array([0, 1, 2])};
    })())");
    static_cast<Assembler*>(nodes[1]->getAssembler())->setRenderDataList(tri);
    auto* quad = new SimpleSprite2D();
    owned.push_back(quad);
    quad->setRenderDataList(quadList("var q = quad(30, 40); q"));
    quad->setVertexFormat(format);
    quad->updateEffect(0, effectA);
    nodes[2]->setAssembler(quad);
    eval("units[0].dirty.fill(0x80)");
    flow->render(nodes[0], 0.016f);
    MeshBuffer* buffer = flow->getBatcher()->getBuffer(format);
    ASSERT_EQ(buffer->getByteOffset(), 7u * SimpleSprite2D::kVertexBytes);
    se::Value expected = eval("Array.from(new Uint8Array(q.v.buffer)).join()");
    std::string drawn;
    for (uint32_t b = 3 * SimpleSprite2D::kVertexBytes; b < 7 * SimpleSprite2D::kVertexBytes; ++b) {
        drawn += (drawn.empty() ? "" : ",") + std::to_string(buffer->getVertexData()[b]);
    }
    EXPECT_EQ(drawn, expected.toString());
}

// A mask with image stencil: the clear quad, the mask quad and the masked
// child each get the stencil state of their stage, also when all three draw
// with effects of one hash (each stage ends the batch).
TEST_F(BatcherTest, MaskStagesGiveEachDrawItsStencil) {
    makeUnit(2);
    eval("units[0].cullingMask.fill(1); units[0].dirty[0] |= 0x200");
    NodeProxy* maskNode = proxy(0, 0);
    NodeProxy* child = proxy(0, 1);
    maskNode->addChild(child);
    maskNode->updateLevel();
    auto makeSprite = [&](SimpleSprite2D* s, EffectBase* effect) {
        s->setRenderDataList(quadList("quad(0, 0)"));
        s->setVertexFormat(format);
        s->updateEffect(0, effect);
        owned.push_back(s);
    };
    auto* mask = new MaskAssembler();
    makeSprite(mask, effectB);
    auto* clearQuad = new SimpleSprite2D();
    makeSprite(clearQuad, effectC);
    mask->setClearSubHandle(clearQuad);
    mask->setImageStencil(true);
    maskNode->setAssembler(mask);
    auto* content = new SimpleSprite2D();
    makeSprite(content, variant(9.0));
    content->getEffect(0)->release();  // the range holds it
    child->setAssembler(content);

    auto stencilOf = [this](size_t model) {
        const StencilState& st = scene->getModel(model)->getStencilState();
        return std::vector<int32_t>{st.mode, st.func, st.failOp, st.ref, st.mask, st.writeMask};
    };
    const std::vector<int32_t> clearStage{StencilState::ON, GL_NEVER, GL_ZERO, 1, 1, 1};
    const std::vector<int32_t> enterStage{StencilState::ON, GL_NEVER, GL_REPLACE, 1, 1, 1};
    const std::vector<int32_t> enabledStage{StencilState::ON, GL_EQUAL, GL_KEEP, 1, 1, 1};
    flow->render(maskNode, 0.016f);
    ASSERT_EQ(scene->getModelCount(), 3u);
    EXPECT_EQ(scene->getModel(0)->getEffect(), effectC);
    EXPECT_EQ(stencilOf(0), clearStage);
    EXPECT_EQ(scene->getModel(1)->getEffect(), effectB);
    EXPECT_EQ(stencilOf(1), enterStage);
    EXPECT_EQ(scene->getModel(2)->getEffect(), content->getEffect(0));
    EXPECT_EQ(stencilOf(2), enabledStage);
    EXPECT_EQ(StencilManager::getInstance()->getMaskDepth(), 0u) << "the mask closed after its children";

    // One effect for all three (and variants of one hash): still three draws.
    EffectVariant* one = variant(9.0);
    owned.push_back(one);
    for (Assembler* a : std::initializer_list<Assembler*>{mask, clearQuad, content}) a->updateEffect(0, one);
    flow->render(maskNode, 0.016f);
    ASSERT_EQ(scene->getModelCount(), 3u);
    EXPECT_EQ(stencilOf(0), clearStage);
    EXPECT_EQ(stencilOf(1), enterStage);
    EXPECT_EQ(stencilOf(2), enabledStage);
    EffectVariant* same = variant(9.0);
    owned.push_back(same);
    clearQuad->updateEffect(0, same);
    flow->render(maskNode, 0.016f);
    ASSERT_EQ(scene->getModelCount(), 3u);
    EXPECT_EQ(stencilOf(0), clearStage);
    EXPECT_EQ(stencilOf(1), enterStage);
    EXPECT_EQ(stencilOf(2), enabledStage);
}

// A mask holds its sub-handles and hands its node to its render
// sub-handle's handle: a sub-handle of either kind that is the mask, or
// whose sub-handles lead back to it, is refused with a log line (the links
// set before stay), and the frame draws.
TEST_F(BatcherTest, MaskSubHandlesLeadingBackToTheMaskAreRefused) {
    makeUnit(2);
    eval("units[0].cullingMask.fill(1); units[0].dirty[0] |= 0x200");
    NodeProxy* maskNode = proxy(0, 0);
    NodeProxy* child = proxy(0, 1);
    maskNode->addChild(child);
    maskNode->updateLevel();
    sprite(child, effectC, 0, 0);
    struct Link {
        size_t mask, sub;
        bool clear;  // a clear sub-handle, else a render sub-handle
    };
    struct Case {
        const char* name;
        size_t masks;
        // In order; the last closes a loop.
        std::vector<Link> links;
    };
    const Case cases[] = {
        {"the mask itself", 1, {{0, 0, false}}},
        {"the mask itself as its clear quad", 1, {{0, 0, true}}},
        {"two masks naming each other", 2, {{0, 1, false}, {1, 0, false}}},
        {"two masks naming each other as clear quads", 2, {{0, 1, true}, {1, 0, true}}},
        {"a chain of four back to its start", 4, {{0, 1, false}, {1, 2, false}, {2, 3, false}, {3, 0, false}}},
        {"a chain of both kinds back to its start", 4, {{0, 1, true}, {1, 2, false}, {2, 3, true}, {3, 0, false}}},
        {"a chain closed in its middle", 3, {{1, 2, false}, {2, 0, false}, {0, 1, false}}},
        {"a chain closed in its middle by a clear quad", 3, {{1, 2, false}, {2, 0, true}, {0, 1, true}}},
    };
    const auto link = [](std::vector<MaskAssembler*>& masks, const Link& l) {
        return l.clear ? masks[l.mask]->setClearSubHandle(masks[l.sub]) : masks[l.mask]->setRenderSubHandle(masks[l.sub]);
    };
    for (const Case& c : cases) {
        std::vector<MaskAssembler*> masks;
        for (size_t i = 0; i < c.masks; ++i) {
            auto* mask = new MaskAssembler();
            owned.push_back(mask);
            mask->setRenderDataList(quadList("quad(0, 0)"));
            mask->setVertexFormat(format);
            mask->updateEffect(0, effectB);
            masks.push_back(mask);
        }
        ScopedLogCapture capture;
        for (size_t l = 0; l + 1 < c.links.size(); ++l) {
            EXPECT_TRUE(link(masks, c.links[l])) << c.name;
        }
        EXPECT_EQ(capture.all().find("leads back"), std::string::npos) << c.name << ": " << capture.all();
        EXPECT_FALSE(link(masks, c.links.back())) << c.name;
        const std::string refused = std::string("MaskAssembler: ") + (c.links.back().clear ? "clear" : "render") +
                                    " sub-handle refused: it leads back to the mask";
        ASSERT_NE(capture.all().find(refused), std::string::npos) << c.name << ": " << capture.all();
        maskNode->setAssembler(masks[0]);
        flow->render(maskNode, 0.016f);
        bool contentDrawn = false;
        for (size_t m = 0; m < scene->getModelCount(); ++m) {
            contentDrawn = contentDrawn || scene->getModel(m)->getEffect() == effectC;
        }
        EXPECT_TRUE(contentDrawn) << c.name;
    }
}

// A mask holds its sub-handles for as long as it lives, and refuses those
// that would lead back to it, so these holds keep nothing alive past its
// holders. A mesh assembler's node only refers to what it names: a link
// back to its holder keeps nothing alive, and a node gone reads as none.
// An object that sets *gone when destroyed (the flag must outlive it).
template <typename T>
struct Watched : T {
    explicit Watched(bool* gone) : gone(gone) { *gone = false; }
    ~Watched() override { *gone = true; }
    bool* gone;
};

TEST_F(BatcherTest, MaskSubHandlesLiveWithTheMaskAndAMeshNodeKeepsNothingAlive) {
    bool aGone = false, bGone = false, clearGone = false;
    auto* a = new Watched<MaskAssembler>(&aGone);
    auto* b = new Watched<MaskAssembler>(&bGone);
    auto* clear = new Watched<SimpleSprite2D>(&clearGone);
    {
        ScopedLogCapture refusals;
        EXPECT_FALSE(a->setClearSubHandle(a));
        EXPECT_TRUE(a->setRenderSubHandle(b));
        EXPECT_FALSE(b->setClearSubHandle(a));
        EXPECT_TRUE(b->setClearSubHandle(clear));
    }
    clear->release();
    b->release();
    EXPECT_FALSE(bGone) << "a holds b";
    EXPECT_FALSE(clearGone) << "b holds its clear quad";
    EXPECT_EQ(a->getRenderSubHandle(), b);
    EXPECT_EQ(b->getClearSubHandle(), clear);
    a->release();
    EXPECT_TRUE(aGone) << "a refused link would have held it";
    EXPECT_TRUE(bGone);
    EXPECT_TRUE(clearGone);

    makeUnit(3);
    eval("units[0].cullingMask.fill(1)");
    // A mesh on the node it names, and nothing else: both go together.
    bool loneGone = false;
    NodeProxy* lone = new NodeProxy(0, 2, "lone", "lone");
    auto* loneMesh = new Watched<MeshAssembler>(&loneGone);
    loneMesh->setNode(lone);
    lone->setAssembler(loneMesh);
    loneMesh->release();
    lone->release();
    EXPECT_TRUE(loneGone) << "node -> mesh -> node kept both";

    // A mesh drawn on one node with another node of its own.
    NodeProxy* own = new NodeProxy(0, 0, "own", "own");
    NodeProxy* drawn = proxy(0, 1, "drawn");
    drawn->updateLevel();
    bool meshGone = false;
    auto* mesh = new Watched<MeshAssembler>(&meshGone);
    mesh->updateEffect(0, effectA);
    se::Value v = eval("var mq = quad(0, 0); mq.v"), i = eval("mq.i");
    mesh->updateIAData(0, format, v.toObject(), i.toObject());
    mesh->setNode(own);
    own->setAssembler(mesh);
    drawn->setAssembler(mesh);
    mesh->release();
    flow->render(drawn, 0.016f);
    ASSERT_EQ(scene->getModelCount(), 1u);
    EXPECT_EQ(scene->getModel(0)->getNode(), own);
    own->release();  // the frame's model holds it until the next frame starts
    flow->render(drawn, 0.016f);
    ASSERT_EQ(scene->getModelCount(), 1u);
    EXPECT_EQ(scene->getModel(0)->getNode(), drawn) << "a node gone draws as none set";
    EXPECT_FALSE(meshGone);
    drawn->clearAssembler();
    EXPECT_TRUE(meshGone);
}

// A tiled map draws its child nodes from its own handle only. Committed
// from elsewhere (a mask's clear sub-handle, here on the very child the map
// draws, and later after the map's node is gone) it copies its ranges.
TEST_F(BatcherTest, ATiledMapDrawsItsChildNodesOnlyFromItsOwnHandle) {
    makeUnit(3);
    eval("units[0].cullingMask.fill(1); units[0].dirty[1] |= 0x200");
    NodeProxy* mapNode = new NodeProxy(0, 0, "map", "map");
    NodeProxy* hero = proxy(0, 1, "hero");
    NodeProxy* other = proxy(0, 2, "other");
    mapNode->addChild(hero);
    mapNode->updateLevel();
    other->updateLevel();
    auto* map = new TiledMapAssembler();
    owned.push_back(map);
    map->setRenderDataList(quadList("quad(0, 0)"));
    map->setVertexFormat(format);
    map->updateEffect(0, effectA);
    map->updateNodes(0, {"hero"});
    mapNode->setAssembler(map);
    auto* mask = new MaskAssembler();
    owned.push_back(mask);
    mask->setRenderDataList(quadList("quad(0, 0)"));
    mask->setVertexFormat(format);
    mask->updateEffect(0, effectB);
    mask->setClearSubHandle(map);
    hero->setAssembler(mask);
    flow->render(mapNode, 0.016f);
    // the hero's clear quad (the map's range), then the map's own range
    ASSERT_EQ(flow->getBatcher()->getModelsUsed(), 2);
    EXPECT_EQ(scene->getModel(0)->getEffect(), effectA);

    // The map's node goes; the mask, now on another node, still commits the map.
    mapNode->removeChild(hero);
    mapNode->release();
    hero->setAssembler(nullptr);
    other->setAssembler(mask);
    eval("units[0].dirty[2] |= 0x200");
    flow->render(other, 0.016f);
    EXPECT_EQ(flow->getBatcher()->getModelsUsed(), 1) << "the clear quad only";
}

TEST_F(BatcherTest, MeshAssemblerUploadsScriptMeshesAndDrawsWithTheNodeMatrix) {
    makeUnit(1);
    eval("units[0].cullingMask[0] = 1; units[0].trs[0] = 5; units[0].dirty[0] |= 0x4");
    NodeProxy* node = proxy(0, 0);
    node->updateLevel();
    auto* mesh = new MeshAssembler();
    owned.push_back(mesh);
    mesh->updateEffect(0, effectA);
    eval("var mq = quad(0, 0)");
    se::Value v = eval("mq.v"), i = eval("mq.i");
    mesh->updateIAData(0, format, v.toObject(), i.toObject());
    ASSERT_NE(mesh->getIA(0), nullptr);
    EXPECT_EQ(mesh->getIA(0)->getCount(), 6);
    EXPECT_EQ(mesh->getIA(0)->getVertexBuffer()->getCount(), 4u);
    node->setAssembler(mesh);
    flow->render(node, 0.016f);
    ASSERT_EQ(flow->getBatcher()->getModelsUsed(), 1);
    EXPECT_EQ(scene->getModel(0)->getWorldMatrix().m[12], 5);
    EXPECT_EQ(scene->getModel(0)->getNode(), node);
    // Indices naming no vertex are not uploaded.
    ScopedLogCapture capture;
    se::Value bad = eval("new Uint16Array([0, 1, 9])");
    mesh->updateIAData(1, format, v.toObject(), bad.toObject());
    EXPECT_NE(capture.all().find("names no vertex"), std::string::npos);
    EXPECT_EQ(mesh->getIA(1)->getVertexBuffer(), nullptr);
    // Mesh 0's vertex buffer keeps the 20-byte format it was made with: its
    // 80 bytes are 4 vertices whatever smaller format a later update names,
    // so vertex 9 is none of them.
    capture.clear();
    auto* narrow = new VertexFormat({{ATTR_POSITION, 2, GL_FLOAT, false}});
    owned.push_back(narrow);
    se::Value far = eval("new Uint16Array([0, 1, 9])");
    mesh->updateIAData(0, narrow, v.toObject(), far.toObject());
    EXPECT_NE(capture.all().find("names no vertex"), std::string::npos);
    EXPECT_EQ(mesh->getIA(0)->getCount(), 6) << "the indices of the last upload stay";
}

TEST_F(BatcherTest, TiledMapDrawsChildNodesBetweenItsLayers) {
    makeUnit(2);
    eval("units[0].cullingMask.fill(1)");
    NodeProxy* mapNode = proxy(0, 0, "map");
    NodeProxy* child = proxy(0, 1, "hero");
    mapNode->addChild(child);
    mapNode->updateLevel();
    auto* map = new TiledMapAssembler();
    owned.push_back(map);
    auto* list = new RenderDataList();
    owned.push_back(list);
    for (int layer = 0; layer < 2; ++layer) {
        se::Value q = eval("quad(" + std::to_string(layer * 20) + ", 0)");
        se::Value v, i;
        q.toObject()->getProperty("v", &v);
        q.toObject()->getProperty("i", &i);
        list->updateMesh(static_cast<size_t>(layer), v.toObject(), i.toObject());
    }
    map->setRenderDataList(list);
    map->setVertexFormat(format);
    map->updateEffect(0, effectA);
    map->updateEffect(1, effectA);
    mapNode->setAssembler(map);
    sprite(child, effectC, 7, 7);
    map->updateNodes(1, {"hero"});
    flow->render(mapNode, 0.016f);
    // Layer 0, the hero (drawn before layer 1), layer 1; the hero is not drawn twice.
    ASSERT_EQ(flow->getBatcher()->getModelsUsed(), 3);
    EXPECT_EQ(scene->getModel(0)->getEffect(), effectA);
    EXPECT_EQ(scene->getModel(1)->getEffect(), effectC);
    EXPECT_EQ(scene->getModel(2)->getEffect(), effectA);
    EXPECT_FALSE(child->isVisitEnabled());
}

TEST_F(BatcherTest, ThreeDimensionalSpritesAndParticleTrails) {
    makeUnit(2);
    eval("units[0].cullingMask.fill(1); units[0].trs[0] = 3; units[0].dirty[0] |= 0x4");
    NodeProxy* node = proxy(0, 0);
    node->updateLevel();
    auto* format3 = new VertexFormat({{ATTR_POSITION, 3, GL_FLOAT, false}, {ATTR_COLOR, 4, GL_UNSIGNED_BYTE, true}});
    owned.push_back(format3);
    auto* sprite3 = new SimpleSprite3D();
    owned.push_back(sprite3);
    auto* list = new RenderDataList();
    owned.push_back(list);
    se::Value v = eval("var v3 = new Float32Array(16).fill(9); v3"), i = eval("new Uint16Array([0, 1, 2, 1, 3, 2])");
    list->updateMesh(0, v.toObject(), i.toObject());
    sprite3->setRenderDataList(list);
    sprite3->setVertexFormat(format3);
    sprite3->updateEffect(0, effectA);
    se::Value local = eval("new Float32Array([1, 2, 5, 6])");
    sprite3->setLocalData(local.toObject());
    node->setAssembler(sprite3);
    flow->render(node, 0.016f);
    // Corners (1,2,0) .. (5,6,0) moved by the node's x of 3, written back.
    EXPECT_EQ(eval("Array.from(v3.slice(0, 3)).join()").toString(), "4,2,0");
    EXPECT_EQ(eval("Array.from(v3.slice(12, 15)).join()").toString(), "8,6,0");

    auto* particles = new Particle3DAssembler();
    owned.push_back(particles);
    particles->setRenderDataList(list);
    particles->setVertexFormat(format3);
    particles->setTrailVertexFormat(format);
    particles->updateEffect(0, effectA);
    particles->updateEffect(1, effectA);
    particles->updateMeshIndex(1, 0);  // range 1 reads mesh 0 laid out as the trail format
    particles->updateVerticesRange(1, 0, 3);
    particles->updateIndicesRange(1, 0, 3);
    node->setAssembler(particles);
    flow->render(node, 0.016f);
    EXPECT_EQ(flow->getBatcher()->getBuffer(format)->getVertexOffset(), 3u);
    const float* trail = reinterpret_cast<const float*>(flow->getBatcher()->getBuffer(format)->getVertexData());
    EXPECT_EQ(trail[0], 4.0f) << "copied without a world transform";
}

}  // namespace
}  // namespace testing
}  // namespace renderer
}  // namespace tarvo2d
