// A frame after a script change draws what a frame recomputing everything
// draws: the render flow skips the world matrices of nodes nothing asked it
// to recompute and keeps its per-level records between frames, so every
// kind of change a script makes (one deep node's flag, a parent moved over
// clean children, opacity alone, render data alone, nodes added, removed or
// re-parented, vertices rewritten in place) is checked against a frame
// where every node is marked dirty.
#include "SceneFixture.h"

#include "../gfx/GLRecorder.h"

#include "renderer/core/Effect.h"
#include "renderer/core/Pass.h"
#include "renderer/core/Technique.h"
#include "renderer/gfx/DeviceGraphics.h"
#include "renderer/gfx/GLStateCache.h"
#include "renderer/scene/ModelBatcher.h"
#include "renderer/scene/Scene.h"
#include "renderer/scene/assembler/Assembler.h"
#include "renderer/scene/assembler/AssemblerSprite.h"

#include <GL/glew.h>

#include <functional>

namespace tarvo2d {
namespace renderer {
namespace testing {
namespace {

constexpr uint32_t kNodes = 16;

class IncrementalFrameTest : public SpriteSceneTest {
protected:
    void SetUp() override {
        SpriteSceneTest::SetUp();
        effect = scenefixture::newSpriteEffect();
        defineQuads();
        eval(R"(
            var dirties = [];
            // A transform of its own for every node: translation, a turn
            // about z and a scale.
            function place(unit, i) {
                var angle = i * 0.3, s = 1 + i / 20;
                units[unit].trs.set([i * 7 - 40, 30 - i * 3, 0, 0, 0, Math.sin(angle / 2), Math.cos(angle / 2),
                                     s, 2 - s / 2, 1], i * 10);
                units[unit].opacity[i] = 255 - i * 9;
                units[unit].dirty[i] |= 0x4 | 0x20 | 0x80;
            })");
        makeUnit(kNodes);
        eval("units[0].cullingMask.fill(1); for (var i = 0; i < " + std::to_string(kNodes) + "; ++i) place(0, i)");
        // Levels up to 4: 0 → {1, 2, 3}; 1 → {4, 5}; 2 → {6}; 3 → {7, 8};
        // 4 → {9}; 9 → {10}; 6 → {11}. Nodes 12-15 join later.
        const int parents[] = {-1, 0, 0, 0, 1, 1, 2, 3, 3, 4, 9, 6};
        for (uint32_t i = 0; i < kNodes; ++i) nodes.push_back(proxy(0, i));
        for (uint32_t i = 0; i < 12; ++i) {
            if (parents[i] >= 0) setParent(nodes[i], 0, parents[i]);
            nodes[i]->updateLevel();
            joined[i] = true;
            if (i > 0) giveAssembler(i);
        }
        for (uint32_t i = 12; i < kNodes; ++i) giveAssembler(i);
    }
    void releaseEffects() override { effect->release(); }

    // Even nodes: the game's sprite (world corners kept in its render
    // data); odd nodes: the default assembler (moved to world at the copy).
    void giveAssembler(uint32_t i) {
        auto* list = new RenderDataList();
        owned.push_back(list);
        se::Value q = eval("quad(" + std::to_string(i) + ", " + std::to_string(i * 2) + ")");
        se::Value v, idx;
        q.toObject()->getProperty("v", &v);
        q.toObject()->getProperty("i", &idx);
        list->updateMesh(0, v.toObject(), idx.toObject());
        Assembler* a = nullptr;
        if (i % 2 == 0) {
            auto* sprite = new SimpleSprite2D();
            se::Value local = eval("new Float32Array([-5, -5, 5, 10])");
            sprite->setLocalData(local.toObject());
            a = sprite;
        } else {
            a = new Assembler();
        }
        owned.push_back(a);
        // The assembler's dirty word, as the game's scripts give one.
        se::Value dirty = eval("dirties[" + std::to_string(i) + "] = new Uint32Array(1)");
        a->setDirty(dirty.toObject());
        a->setRenderDataList(list);
        a->setVertexFormat(format);
        a->updateEffect(0, effect);
        nodes[i]->setAssembler(a);
        renderData[i] = list;
    }

    // What a frame drew: the vertex and index bytes of the batch, the world
    // matrices and the real opacities.
    std::string frame() {
        flow->render(nodes[0], 0.016f);
        std::string bytes;
        MeshBuffer* buffer = flow->getBatcher()->getBuffer(format);
        bytes.append(reinterpret_cast<const char*>(buffer->getVertexData()), buffer->getByteOffset());
        bytes.append(reinterpret_cast<const char*>(buffer->getIndexData()), buffer->getIndexOffset() * 2u);
        for (NodeProxy* n : nodes) {
            if (!n->isValid()) continue;
            bytes.append(reinterpret_cast<const char*>(n->getWorldMatrix().m), 64);
            bytes.push_back(static_cast<char>(n->getRealOpacity()));
        }
        bytes.append(std::to_string(scene->getModelCount()));
        return bytes;
    }
    // Every live node's matrices and real opacity follow from its trs, its
    // opacity and its parent's, computed here without the render flow.
    void expectTreeConsistent(const char* what) {
        for (NodeProxy* n : nodes) {
            if (!n->isValid() || !joined[n->getIndex()]) continue;
            Mat4 local;
            composeLocalMatrix(n->trsPtr(), false, local.m);
            EXPECT_EQ(n->getLocalMatrix(), local) << what << ": local matrix of node " << n->getIndex();
            NodeProxy* parent = n->getParent();
            const Mat4 world = parent != nullptr ? parent->getWorldMatrix() * local : local;
            EXPECT_EQ(n->getWorldMatrix(), world) << what << ": world matrix of node " << n->getIndex();
            const uint8_t real = parent != nullptr ? static_cast<uint8_t>(static_cast<float>(n->getOpacity()) *
                                                                          parent->getRealOpacity() / 255.0f)
                                                   : n->getOpacity();
            EXPECT_EQ(n->getRealOpacity(), real) << what << ": real opacity of node " << n->getIndex();
        }
    }
    // The same frame again with every node asking for everything.
    std::string frameFromScratch() {
        eval("for (var i = 0; i < " + std::to_string(kNodes) + "; ++i) units[0].dirty[i] |= 0x4 | 0x20");
        return frame();
    }

    GLRecorder rec;
    Effect* effect = nullptr;
    std::vector<NodeProxy*> nodes;
    RenderDataList* renderData[kNodes] = {};
    bool joined[kNodes] = {};  // placed in the tree (updateLevel) by the test
};

TEST_F(IncrementalFrameTest, EveryScriptChangeDrawsWhatAFullRecomputeDraws) {
    struct Case {
        const char* what;
        std::function<void()> change;
    };
    const Case cases[] = {
        {"nothing", [] {}},
        {"one deep child's flag and trs",
         [&] { eval("units[0].trs[10 * 10] += 3; units[0].dirty[10] |= 0x4"); }},
        {"a parent moved, its children clean", [&] { eval("units[0].trs[1 * 10 + 1] -= 6; units[0].dirty[1] |= 0x4"); }},
        {"the root moved", [&] { eval("units[0].trs[0] += 1.5; units[0].dirty[0] |= 0x4"); }},
        {"opacity of a parent only", [&] { eval("units[0].opacity[3] = 90; units[0].dirty[3] |= 0x20"); }},
        {"opacity of a leaf only", [&] { eval("units[0].opacity[11] = 30; units[0].dirty[11] |= 0x20"); }},
        {"render data replaced, nothing moved",
         [&] {
             se::Value q = eval("quad(70, 80)");
             se::Value v, idx;
             q.toObject()->getProperty("v", &v);
             q.toObject()->getProperty("i", &idx);
             renderData[5]->updateMesh(0, v.toObject(), idx.toObject());
             eval("dirties[5][0] |= 1");  // new colours: the script asks for opacity again
         }},
        {"vertices rewritten in place with the same count",
         [&] {
             // uv of a sprite (its positions are the native side's) and the
             // positions of a default-assembler node.
             eval("quads[6 - 1].v[2] = 0.75; quads[6 - 1].v[8] = 0.125; quads[7 - 1].v[0] = -33");
         }},
        {"indices rewritten in place", [&] { eval("quads[8 - 1].i.set([3, 2, 1, 0, 1, 2])"); }},
        {"a node added under a deep node",
         [&] {
             setParent(nodes[12], 0, 10);
             nodes[12]->updateLevel();
             joined[12] = true;
         }},
        {"a node added under the root, then moved in the same frame",
         [&] {
             setParent(nodes[13], 0, 0);
             nodes[13]->updateLevel();
             joined[13] = true;
             eval("units[0].trs[13 * 10] += 4; units[0].dirty[13] |= 0x4");
         }},
        {"a subtree re-parented",
         [&] {
             setParent(nodes[9], 0, 8);
             nodes[9]->updateLevel();
             eval("units[0].dirty[9] |= 0x4 | 0x20");  // as the scripts do on a new parent
         }},
        {"a node removed from its parent", [&] { nodes[7]->destroyImmediately(); }},
        {"a parent removed with its subtree",
         [&] {
             setParent(nodes[2], 0, -1);
             nodes[2]->updateLevel();
             eval("units[0].dirty[2] |= 0x4 | 0x20");
         }},
        {"the render bit turned off and on",
         [&] { eval("units[0].dirty[4] &= ~0x80; units[0].dirty[8] &= ~0x80"); }},
        {"render bit back", [&] { eval("units[0].dirty[4] |= 0x80; units[0].dirty[8] |= 0x80"); }},
    };
    frame();  // everything settles
    for (const Case& c : cases) {
        c.change();
        const std::string incremental = frame();
        expectTreeConsistent(c.what);
        const std::string scratch = frameFromScratch();
        ASSERT_EQ(incremental.size(), scratch.size()) << c.what;
        EXPECT_TRUE(incremental == scratch) << c.what;
        // A steady frame after it draws the same again.
        EXPECT_TRUE(frame() == scratch) << c.what << " (the frame after)";
    }
}

}  // namespace
}  // namespace testing
}  // namespace renderer
}  // namespace tarvo2d
