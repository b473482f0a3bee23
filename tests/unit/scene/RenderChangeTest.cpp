// Several renders in one frame: a node's move or opacity change reaches its
// assembler's vertices and colours in whichever render next draws the node,
// whatever renders ran before it (another root of the flow, another flow, a
// frame that did not draw it), for every way a traversal reaches an
// assembler: a kept child's quad, a direct leaf, a sliced sprite, a mask's
// own quad, the default assembler's colours, and the visit traversal.
#include "SceneFixture.h"

#include "../gfx/GLRecorder.h"

#include "renderer/scene/ModelBatcher.h"
#include "renderer/scene/assembler/Assembler.h"
#include "renderer/scene/assembler/AssemblerSprite.h"

#include <string>
#include <vector>

namespace tarvo2d {
namespace renderer {
namespace testing {
namespace {

constexpr uint32_t kNodes = 16;

// Root X (node 0, a sprite below it at node 1) is drawn first in every
// frame. Root Y (node 2) has nine children, so the traversal keeps them:
// 3 a simple sprite, 4 a sliced sprite, 5 a mask drawing its own quad, 6 the
// default assembler, 7-11 simple sprites. Root Z (12) has one child, a
// simple sprite (13); root V (14) is walked by the visit traversal, with a
// simple sprite below it (15).
class RenderChangeTest : public SpriteSceneTest {
protected:
    void SetUp() override {
        SpriteSceneTest::SetUp();
        effect = scenefixture::newSpriteEffect();
        defineQuads();
        eval(R"(
            // Sixteen vertices of the sliced sprite, colour 0xffc86432.
            function grid() {
                var v = new Float32Array(80), c = new Uint32Array(v.buffer), i = [];
                for (var k = 0; k < 16; ++k) c[k * 5 + 4] = 0xffc86432;
                for (var r = 0; r < 3; ++r) {
                    for (var k = 0; k < 3; ++k) {
                        var a = r * 4 + k;
                        i.push(a, a + 1, a + 4, a + 1, a + 5, a + 4);
                    }
                }
                var q = {v: v, i: new Uint16Array(i)};
                quads.push(q);
                return q;
            })");
        makeUnit(kNodes);
        eval("units[0].cullingMask.fill(1)");
        const int parents[kNodes] = {-1, 0, -1, 2, 2, 2, 2, 2, 2, 2, 2, 2, -1, 12, -1, 14};
        for (uint32_t i = 0; i < kNodes; ++i) nodes.push_back(proxy(0, i));
        for (uint32_t i = 0; i < kNodes; ++i) {
            if (parents[i] >= 0) setParent(nodes[i], 0, parents[i]);
            nodes[i]->updateLevel();
        }
        for (uint32_t i : {1u, 3u, 7u, 8u, 9u, 10u, 11u, 13u, 15u}) give(i, new SimpleSprite2D(), "quad(0, 0)");
        give(4, new SlicedSprite2D(), "grid()");
        auto* mask = new MaskAssembler();
        mask->setImageStencil(true);
        give(5, mask, "quad(0, 0)");
        eval("units[0].dirty[5] |= 0x200");
        give(6, new Assembler(), "quad(0, 0)");
        nodes[14]->switchTraverseToVisit();
    }
    void releaseEffects() override { effect->release(); }

    // Ways a commit can fill nothing for node i's assembler: `on` takes its
    // effect, render data, own quad or local rectangle away, else gives it
    // back. Too few indices only stop a simple sprite's quad (the other
    // kinds draw them); only sprites have a local rectangle.
    enum class SkipWay { NoEffect, NoRenderData, ShortIndices, ShortLocalData, MaskSubHandle };
    void skip(SkipWay way, uint32_t i, bool on) {
        Assembler* a = assemblers[i];
        const std::string q = "quads[" + std::to_string(quadOf[i]) + "]";
        switch (way) {
            case SkipWay::NoEffect:
                a->updateEffect(0, on ? nullptr : effect);
                break;
            case SkipWay::NoRenderData:
                a->setRenderDataList(on ? nullptr : lists[i]);
                break;
            case SkipWay::ShortIndices: {
                // The same vertices (their colours stay the node's).
                se::Value v = eval(q + ".v");
                se::Value idx = eval(on ? "new Uint16Array(3)" : q + ".i");
                lists[i]->updateMesh(0, v.toObject(), idx.toObject());
                break;
            }
            case SkipWay::ShortLocalData:
                if (on) {
                    se::Value data = eval("new Float32Array(2)");
                    static_cast<AssemblerSprite*>(a)->setLocalData(data.toObject());
                } else {
                    giveLocal(static_cast<AssemblerSprite*>(a));
                }
                break;
            case SkipWay::MaskSubHandle: {
                auto* mask = static_cast<MaskAssembler*>(a);
                if (on) mask->setRenderSubHandle(assemblers[1]);
                mask->setImageStencil(!on);
                break;
            }
        }
    }

    // Gives node i the assembler `a` over the quad `quad` makes (script
    // variable quads[q[i]]).
    void give(uint32_t i, Assembler* a, const std::string& quad) {
        auto* list = new RenderDataList();
        owned.push_back(list);
        owned.push_back(a);
        se::Value q = eval(quad);
        se::Value v, idx;
        q.toObject()->getProperty("v", &v);
        q.toObject()->getProperty("i", &idx);
        list->updateMesh(0, v.toObject(), idx.toObject());
        if (auto* sprite = dynamic_cast<AssemblerSprite*>(a)) giveLocal(sprite);
        se::Value dirty = eval("new Uint32Array([2])");
        a->setDirty(dirty.toObject());
        a->setRenderDataList(list);
        a->setVertexFormat(format);
        a->updateEffect(0, effect);
        nodes[i]->setAssembler(a);
        quadOf[i] = static_cast<int>(eval("quads.length - 1").toNumber());
        assemblers[i] = a;
        lists[i] = list;
    }
    // The sprite's local rectangle (the sliced kind's grid).
    void giveLocal(AssemblerSprite* sprite) {
        const char* local = dynamic_cast<SlicedSprite2D*>(sprite) != nullptr ? "[-5, -5, 0, 0, 5, 5, 10, 10]"
                                                                          : "[-5, -5, 5, 10]";
        se::Value data = eval(std::string("new Float32Array(") + local + ")");
        sprite->setLocalData(data.toObject());
    }
    // One frame: root X by the flow, then each of `roots` by `drawing`.
    void frame(RenderFlow* drawing, const std::vector<uint32_t>& roots) {
        flow->render(nodes[0], 0.016f);
        for (uint32_t r : roots) drawing->render(nodes[r], 0.016f);
    }
    // Float `k` of vertex 0 of node i's render data, and its alpha byte.
    double vertex(uint32_t i, int k) {
        return eval("quads[" + std::to_string(quadOf[i]) + "].v[" + std::to_string(k) + "]").toNumber();
    }
    double alpha(uint32_t i) {
        return eval("new Uint8Array(quads[" + std::to_string(quadOf[i]) + "].v.buffer)[19]").toNumber();
    }

    GLRecorder rec;
    Effect* effect = nullptr;
    std::vector<NodeProxy*> nodes;
    int quadOf[kNodes] = {};
    Assembler* assemblers[kNodes] = {};
    RenderDataList* lists[kNodes] = {};
};

// The nodes each kind of node is read at (the default assembler moves its
// vertices at the copy: only its colours are kept).
struct Reader {
    uint32_t node;
    const char* how;
    bool keptVertices;
};
const Reader kReaders[] = {{3, "a kept child's quad", true},   {4, "a sliced sprite", true},
                           {5, "a mask's own quad", true},      {6, "the default assembler", false},
                           {13, "a direct leaf", true},         {15, "a sprite below a visited root", true}};

TEST_F(RenderChangeTest, EveryRenderFillsWhatMovedSinceItsNodesWereLastDrawn) {
    RenderFlow* other = new RenderFlow(DeviceGraphics::getInstance(), scene, nullptr);
    struct Sequence {
        const char* what;
        RenderFlow* drawing;
        bool skipOneFrame;  // a frame drawing root X alone follows the change
    };
    const Sequence sequences[] = {{"root X, then the others by the same flow", flow, false},
                                  {"root X, then the others by another flow", other, false},
                                  {"a frame of root X alone first", flow, true}};
    const std::vector<uint32_t> roots = {2, 12, 14};
    frame(flow, roots);
    float x = 0;
    uint8_t opacity = 255;
    for (const Sequence& s : sequences) {
        SCOPED_TRACE(s.what);
        x += 16;
        opacity -= 40;
        for (uint32_t r : roots) {
            eval("units[0].trs[" + std::to_string(r * 10) + "] = " + std::to_string(x) + "; units[0].dirty[" +
                 std::to_string(r) + "] |= 0x4");
        }
        for (const Reader& reader : kReaders) {
            eval("units[0].opacity[" + std::to_string(reader.node) + "] = " + std::to_string(opacity) +
                 "; units[0].dirty[" + std::to_string(reader.node) + "] |= 0x20");
        }
        if (s.skipOneFrame) frame(s.drawing, {});
        frame(s.drawing, roots);
        for (const Reader& reader : kReaders) {
            if (reader.keptVertices) {
                EXPECT_EQ(vertex(reader.node, 0), x - 5) << reader.how << ": corner x";
                EXPECT_EQ(vertex(reader.node, 1), -5) << reader.how << ": corner y";
            }
            EXPECT_EQ(alpha(reader.node), opacity) << reader.how << ": colour";
        }
        EXPECT_EQ(nodes[3]->getDirtyFlag() & NODE_UNFILLED, 0u) << "drawn: the change was taken";
    }
    EXPECT_GT(NodeProxy::keptChildrenMade(), 0u);
    delete other;
}

// A move and an opacity change made while a node's assembler filled
// nothing wait for the fill that takes them: for every way a traversal
// reaches an assembler, and every way a commit can fill nothing (no effect,
// no render data, a quad or local rectangle it cannot read, a mask drawn
// through its render sub-handle), the frame after the assembler is given back writes the
// corner and the colour of the node's new state.
TEST_F(RenderChangeTest, AChangeWaitsForTheFillThatTakesIt) {
    struct Way {
        SkipWay way;
        const char* what;
    };
    const Way ways[] = {{SkipWay::NoEffect, "effect set to null"},
                        {SkipWay::NoRenderData, "render data list removed"},
                        {SkipWay::ShortIndices, "a quad with too few indices to read"},
                        {SkipWay::ShortLocalData, "local data too short to read"},
                        {SkipWay::MaskSubHandle, "drawn through its render sub-handle"}};
    const std::vector<uint32_t> roots = {2, 12, 14};
    frame(flow, roots);
    float x = 0;
    uint8_t opacity = 255;
    for (const Way& way : ways) {
        for (const Reader& reader : kReaders) {
            if (way.way == SkipWay::MaskSubHandle && reader.node != 5) continue;
            if (way.way == SkipWay::ShortIndices && (reader.node == 4 || reader.node == 6)) continue;
            if (way.way == SkipWay::ShortLocalData && reader.node == 6) continue;
            SCOPED_TRACE(std::string(reader.how) + ", " + way.what);
            x += 16;
            opacity = static_cast<uint8_t>(opacity == 255 ? 100 : opacity + 5);
            skip(way.way, reader.node, true);
            frame(flow, roots);
            for (uint32_t r : roots) {
                eval("units[0].trs[" + std::to_string(r * 10) + "] = " + std::to_string(x) + "; units[0].dirty[" +
                     std::to_string(r) + "] |= 0x4");
            }
            eval("units[0].opacity[" + std::to_string(reader.node) + "] = " + std::to_string(opacity) +
                 "; units[0].dirty[" + std::to_string(reader.node) + "] |= 0x20");
            frame(flow, roots);
            skip(way.way, reader.node, false);
            frame(flow, roots);
            if (reader.keptVertices) {
                EXPECT_EQ(vertex(reader.node, 0), x - 5) << "corner x";
                EXPECT_EQ(vertex(reader.node, 1), -5) << "corner y";
            }
            EXPECT_EQ(alpha(reader.node), static_cast<int>(opacity)) << "colour";
        }
    }
}

}  // namespace
}  // namespace testing
}  // namespace renderer
}  // namespace tarvo2d
