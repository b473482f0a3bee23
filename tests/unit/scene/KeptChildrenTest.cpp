// A parent with many children keeps, between frames, what its render
// traversal reads of each child. Every change a script or native code can
// make to a kept field, right after a frame drawn from the kept copy, must
// reach the next frame: that frame has to equal, byte for byte, the same
// frame drawn by the general walk, which keeps nothing (vertex and index
// buffers of both vertex formats, the draw list, the render order, the
// assemblers' dirty words left behind).
#include "SceneFixture.h"

#include "../gfx/GLRecorder.h"

#include "renderer/core/Effect.h"
#include "renderer/gfx/VertexFormat.h"
#include "renderer/scene/Model.h"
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

// Node 0: the root; 1-25 its children; 26 joins later; 27 is node 2's child.
constexpr uint32_t kNodes = 28;
// Counts the root's children made in SetUp, nodes 1 to 25. Node 26 is not counted because it joins
// the root only in the "child added" case. Node 27 is not counted because it sits one level lower,
// under node 2.
constexpr uint32_t kChildren = 25;

// One unit of 28 nodes whose root has 25 children, each child with its own assembler, dirty word
// and render data list. frame() turns everything a frame drew or left behind into one byte string.
// saveWords and restoreWords let the same state be drawn twice, once through each walk.
class KeptChildrenTest : public SpriteSceneTest {
protected:
    // The order matters. The script array locals must exist before makeSprite writes locals[i],
    // and the unit must exist before proxy() wraps its nodes.
    void SetUp() override {
        SpriteSceneTest::SetUp();
        effect = scenefixture::newSpriteEffect();
        defineQuads();
        // formats starts with the fixture's format only, so frame() reads that one buffer until
        // the test adds another.
        formats.push_back(format);
        eval(R"(
            var locals = [];)");
        makeUnit(kNodes);
        // Each node's ten trs floats are position, a z rotation quaternion and scale. For example,
        // node 10 gets position (-10, 0), half-angle sin/cos of 1.0, x scale 1.333 and opacity
        // 225. Offset 12 is node 6's skew pair.
        eval(R"(
            var u = units[0];
            u.cullingMask.fill(1);
            for (var i = 0; i < )" + std::to_string(kNodes) + R"(; ++i) {
                var angle = i * 0.2;
                u.trs.set([i * 5 - 60, 20 - i * 2, 0, 0, 0, Math.sin(angle / 2), Math.cos(angle / 2),
                           1 + i / 30, 1, 1], i * 10);
                u.opacity[i] = 255 - i * 3;
            }
            u.skew.set([12, 0], 6 * 2);  // drawn skewed only by the visit traversal
        )");
        // nodes[i] wraps node i of unit 0, so an index into nodes is the node's id.
        for (uint32_t i = 0; i < kNodes; ++i) nodes.push_back(proxy(0, i));
        // Parented in id order, the children keep the order 1 to 25.
        for (uint32_t i = 1; i <= kChildren; ++i) setParent(nodes[i], 0, 0);
        // The third argument names the parent node: node 2 here, and -1 detaches in a later case.
        setParent(nodes[27], 0, 2);
        // Called once, after every parent link is in place.
        nodes[0]->updateLevel();
        // Sprites everywhere but on node 1 (the default assembler) and node
        // 20 (none).
        for (uint32_t i = 1; i < kNodes; ++i) {
            // Node 20 keeps no assembler so one case can give it its first. The root gets none
            // because the loop starts at 1.
            if (i == 20) continue;
            // Node 1 takes the plain Assembler, so the kept copy holds a default assembler among
            // the sprites.
            nodes[i]->setAssembler(i == 1 ? static_cast<Assembler*>(makeDefault(i)) : makeSprite(i));
        }
    }
    // Only the fixture effect is released here; otherEffect goes through owned.
    void releaseEffects() override { effect->release(); }

    // Mesh 0 is quad(i, 3i), e.g. node 4's quad at (4, 12). lists[i] is overwritten, so a second
    // call for the same i leaves the node's assembler on the earlier list.
    RenderDataList* makeList(uint32_t i) {
        auto* list = new RenderDataList();
        owned.push_back(list);
        se::Value q = eval("quad(" + std::to_string(i) + ", " + std::to_string(i * 3) + ")");
        se::Value v, idx;
        q.toObject()->getProperty("v", &v);
        q.toObject()->getProperty("i", &idx);
        list->updateMesh(0, v.toObject(), idx.toObject());
        lists[i] = list;
        return list;
    }
    // Every assembler starts with the value 2 in a Uint32Array of its own, a new list, the
    // fixture's format, and the fixture effect in range 0. Listing it in assemblers puts its dirty
    // word into frame(), even for assemblers not yet on a node.
    void giveArrays(Assembler* a, uint32_t i) {
        owned.push_back(a);
        se::Value dirty = eval("new Uint32Array([2])");
        a->setDirty(dirty.toObject());
        a->setRenderDataList(makeList(i));
        a->setVertexFormat(format);
        a->updateEffect(0, effect);
        assemblers.push_back(a);
    }
    // The local rectangle [-h, -h, h, h] is stored in locals[i] so a case can edit it in place.
    // The default gives [-5, -5, 5, 5]; makeSprite(3, 8) gives [-8, -8, 8, 8] and replaces
    // locals[3].
    SimpleSprite2D* makeSprite(uint32_t i, float half = 5) {
        auto* sprite = new SimpleSprite2D();
        const std::string h = std::to_string(half);
        se::Value local = eval("locals[" + std::to_string(i) + "] = new Float32Array([-" + h + ", -" + h + ", " +
                               h + ", " + h + "])");
        sprite->setLocalData(local.toObject());
        giveArrays(sprite, i);
        return sprite;
    }
    Assembler* makeDefault(uint32_t i) {
        auto* a = new Assembler();
        giveArrays(a, i);
        return a;
    }
    // Used only on nodes whose assembler came from makeSprite.
    SimpleSprite2D* spriteOf(uint32_t i) { return static_cast<SimpleSprite2D*>(nodes[i]->getAssembler()); }

    // Only the bytes written this frame are copied: vertices up to the byte offset, and indices
    // times 2 because they are 16-bit. The separator keeps bytes that move from one buffer into
    // the next from comparing equal.
    static void appendBuffer(std::string& out, ModelBatcher* batcher, VertexFormat* f) {
        MeshBuffer* buffer = batcher->getBuffer(f);
        out.append(reinterpret_cast<const char*>(buffer->getVertexData()), buffer->getByteOffset());
        out.append(reinterpret_cast<const char*>(buffer->getIndexData()), buffer->getIndexOffset() * 2u);
        out.push_back('|');
    }
    // Raw bytes, so pointers compare by address and a matrix by all its floats.
    template <class T>
    static void appendValue(std::string& out, const T& value) {
        out.append(reinterpret_cast<const char*>(&value), sizeof value);
    }
    // What a frame drew.
    std::string frame() {
        // The whole tree is drawn from the root, so the kept walk and the general walk see the
        // same input.
        flow->render(nodes[0], 0.016f);
        std::string out;
        ModelBatcher* batcher = flow->getBatcher();
        for (VertexFormat* f : formats) appendBuffer(out, batcher, f);
        // Models are appended in scene order, so a draw list that differs only in order still
        // differs.
        for (Model* model : scene->getModels()) {
            InputAssembler& ia = model->getInputAssembler();
            appendValue(out, model->getEffect());
            appendValue(out, model->getNode());
            appendValue(out, model->getCullingMask());
            appendValue(out, model->getWorldMatrix());
            appendValue(out, ia.getVertexBuffer());
            appendValue(out, ia.getStart());
            appendValue(out, ia.getCount());
        }
        for (NodeProxy* n : nodes) appendValue(out, n->getRenderOrder());
        // What the frame left for the next one.
        for (Assembler* a : assemblers) appendValue(out, a->getDirtyWord() != nullptr ? *a->getDirtyWord() : 0);
        return out;
    }

    // What a frame consumes or rewrites (node and assembler dirty words,
    // the sprites' vertices), to draw the same frame twice.
    struct Words {
        std::vector<uint32_t> node;
        std::vector<uint32_t> assembler;
    };
    // The root's dirty pointer is read as the unit's array of kNodes words. Vertices are snapshot
    // in script because sprites rewrite their quads during a frame.
    Words saveWords() {
        Words w;
        w.node.assign(nodes[0]->dirtyPtr(), nodes[0]->dirtyPtr() + kNodes);
        for (Assembler* a : assemblers) w.assembler.push_back(a->getDirtyWord() != nullptr ? *a->getDirtyWord() : 0);
        eval("var savedVertices = quads.map(function (q) { return q.v.slice(); })");
        return w;
    }
    // Without this, the scratch frame would start with flags already cleared and vertices already
    // rewritten by the kept frame, and could not equal it.
    void restoreWords(const Words& w) {
        std::copy(w.node.begin(), w.node.end(), nodes[0]->dirtyPtr());
        for (size_t i = 0; i < assemblers.size(); ++i) {
            if (uint32_t* word = assemblers[i]->getDirtyWord()) *word = w.assembler[i];
        }
        eval("quads.forEach(function (q, i) { q.v.set(savedVertices[i]); })");
    }

    GLRecorder rec;
    Effect* effect = nullptr;
    std::vector<VertexFormat*> formats;  // the buffers a frame is read from
    std::vector<NodeProxy*> nodes;
    std::vector<Assembler*> assemblers;
    // An entry can name a list no assembler uses any more; see makeList(19).
    RenderDataList* lists[kNodes] = {};  // the last list made for each node
};

// The cases run in order on one scene, so each starts from what the earlier ones left. For
// example, node 5 is disabled and then enabled again, and node 16 goes through use-model on,
// matrix set, matrix cleared, use-model off.
TEST_F(KeptChildrenTest, EveryChangeOfAKeptFieldReachesTheNextFrame) {
    struct Case {
        const char* what;
        std::function<void()> change;
        // The change alters what is drawn (a stale copy would then show).
        bool drawsOtherwise;
    };
    // What the changes put in place is made first: each change below is
    // the one call under test.
    SimpleSprite2D* replacement = makeSprite(3, 8);
    // Node 20 has no assembler until its case, so this sprite only adds a dirty word to the frames
    // before then.
    SimpleSprite2D* newcomer = makeSprite(20);
    Effect* otherEffect = scenefixture::newSpriteEffect();
    owned.push_back(otherEffect);
    // Position and uv as two floats each plus four normalized colour bytes. Pushing it into
    // formats makes frame() serialize its buffer too.
    auto* otherFormat = new VertexFormat({{ATTR_POSITION, 2, GL_FLOAT, false},
                                          {ATTR_UV0, 2, GL_FLOAT, false},
                                          {ATTR_COLOR, 4, GL_UNSIGNED_BYTE, true}});
    owned.push_back(otherFormat);
    formats.push_back(otherFormat);
    // Holds 2, the same starting word giveArrays uses.
    se::Value otherDirty = eval("new Uint32Array([2])");
    se::Value otherLocal = eval("new Float32Array([-2, -3, 4, 6])");
    // Replaces lists[19] now, but node 19's sprite keeps its first list until its case runs.
    RenderDataList* otherList = makeList(19);
    se::Value otherQuad = eval("quad(-50, 40)");
    se::Value otherVertices, otherIndices;
    otherQuad.toObject()->getProperty("v", &otherVertices);
    otherQuad.toObject()->getProperty("i", &otherIndices);
    // A (3, 4) shift, so the custom matrix visibly moves node 16's draw.
    Mat4 translation;
    Mat4::createTranslation(3, 4, 0, &translation);

    const Case cases[] = {
        {"assembler replaced", [&] { nodes[3]->setAssembler(replacement); }, true},
        {"assembler set on a child without one", [&] { nodes[20]->setAssembler(newcomer); }, true},
        {"assembler cleared", [&] { nodes[4]->clearAssembler(); }, true},
        {"visit disabled", [&] { nodes[5]->disableVisit(); }, true},
        {"visit enabled again", [&] { nodes[5]->enableVisit(true); }, true},
        {"traverse handle to visit", [&] { nodes[6]->switchTraverseToVisit(); }, true},
        {"traverse handle back to render", [&] { nodes[6]->switchTraverseToRender(); }, false},
        {"child added",
         [&] {
             setParent(nodes[26], 0, 0);
             nodes[26]->updateLevel();
         },
         true},
        {"child removed",
         [&] {
             // Detaches node 7 from the root.
             setParent(nodes[7], 0, -1);
             nodes[7]->updateLevel();
         },
         true},
        {"children re-sorted", [&] { nodes[8]->setLocalZOrder(-1); }, true},
        {"effect replaced", [&] { spriteOf(9)->updateEffect(0, otherEffect); }, true},
        {"a second range", [&] { spriteOf(10)->updateEffect(1, effect); }, true},
        {"mesh index of the range", [&] { spriteOf(11)->updateMeshIndex(0, 1); }, false},
        {"vertex and index windows of the range",
         [&] {
             // These windows cover the whole quad, which is why nothing drawn changes.
             spriteOf(12)->updateVerticesRange(0, 0, 4);
             spriteOf(12)->updateIndicesRange(0, 0, 6);
         },
         false},
        {"vertex format replaced", [&] { spriteOf(13)->setVertexFormat(otherFormat); }, true},
        {"dirty array replaced",
         [&] {
             // The edit sits in the sprite's current local array. Only the new dirty array's word,
             // 2, decides whether the next frame reads it.
             eval("locals[14][2] = 9");  // changed in place: drawn once asked for
             spriteOf(14)->setDirty(otherDirty.toObject());
         },
         true},
        {"local data replaced",
         [&] {
             *spriteOf(15)->getDirtyWord() |= ASSEMBLER_VERTICES;
             // The vertices flag goes on the old word, the one still attached, so the new
             // rectangle is written this frame.
             spriteOf(15)->setLocalData(otherLocal.toObject());
         },
         true},
        {"use-model on", [&] { spriteOf(16)->setUseModel(true); }, true},
        {"custom world matrix", [&] { spriteOf(16)->setCustomWorldMatrix(translation); }, true},
        {"custom world matrix cleared", [&] { spriteOf(16)->clearCustomWorldMatrix(); }, true},
        {"use-model off", [&] { spriteOf(16)->setUseModel(false); }, true},
        {"opacity flag ignored",
         [&] {
             // With the flag ignored, the opacity request made just below must leave the drawing
             // as it was.
             spriteOf(17)->ignoreOpacityFlag();
             eval("units[0].opacity[17] = 40; units[0].dirty[17] |= 0x20");
         },
         false},
        {"node destroyed", [&] { nodes[18]->destroyImmediately(); }, true},
        {"render data list replaced", [&] { spriteOf(19)->setRenderDataList(otherList); }, true},
        {"render data arrays replaced",
         [&] {
             *spriteOf(21)->getDirtyWord() |= ASSEMBLER_VERTICES;
             // Same list object, new mesh arrays. The assembler is asked to rewrite vertices so
             // the new quad is written rather than merely copied.
             lists[21]->updateMesh(0, otherVertices.toObject(), otherIndices.toObject());
         },
         true},
    };
    // Builds the first kept copy.
    frame();
    for (const Case& c : cases) {
        // Absorbs whatever the previous case left dirty, so the next frame is a steady one.
        frame();
        const uint64_t made = NodeProxy::keptChildrenMade();
        const std::string before = frame();
        ASSERT_EQ(NodeProxy::keptChildrenMade(), made) << c.what << ": a steady frame keeps the copy";
        c.change();
        // Saved after the change, because the kept frame consumes the words the change set.
        const Words words = saveWords();
        const std::string kept = frame();
        restoreWords(words);
        // Switches every parent to the general walk, which keeps nothing.
        NodeProxy::setChildrenKept(false);
        const std::string scratch = frame();
        NodeProxy::setChildrenKept(true);
        // Compared as whole strings, so any differing byte fails the case.
        EXPECT_TRUE(kept == scratch) << c.what;
        if (c.drawsOtherwise) {
            EXPECT_FALSE(kept == before) << c.what << ": the change must show in the frame";
        }
    }
}

// A sprite whose render data falls below a quad draws nothing, but the
// opacity asked for is still written into its vertices and the request
// cleared, as the general walk does: the quad that arrives next, opaque and
// with no request, is drawn opaque.
TEST_F(KeptChildrenTest, AQuadThatCannotBeDrawnStillTakesTheOpacityWrite) {
    // Three five-float vertices with a colour word in slot 4: too few for a quad.
    eval(R"(
        function tri() {
            var v = new Float32Array(15), c = new Uint32Array(v.buffer);
            for (var i = 0; i < 3; ++i) c[i * 5 + 4] = 0xffc86432;
            return {v: v, i: new Uint16Array([0, 1, 2])};
        })");
    struct Case {
        const char* walk;
        bool kept;
        uint32_t node;
    };
    // Each walk gets its own node, so the opacity write done by the first cannot satisfy the
    // second.
    const Case cases[] = {{"the general walk", false, 22}, {"kept children", true, 23}};
    for (const Case& c : cases) {
        NodeProxy::setChildrenKept(c.kept);
        const std::string n = std::to_string(c.node);
        eval("units[0].opacity[" + n + "] = 128; units[0].dirty[" + n + "] |= 0x20");
        // These two frames consume the node's opacity request, so the request made below is the
        // assembler's own.
        frame();
        frame();
        se::Value small = eval("tri()");
        se::Value v, i;
        small.toObject()->getProperty("v", &v);
        small.toObject()->getProperty("i", &i);
        lists[c.node]->updateMesh(0, v.toObject(), i.toObject());
        *spriteOf(c.node)->getDirtyWord() |= ASSEMBLER_OPACITY;
        frame();
        // The flag must be cleared even though nothing was drawn.
        EXPECT_EQ(*spriteOf(c.node)->getDirtyWord() & ASSEMBLER_OPACITY, 0u) << c.walk << ": the request is done";
        // Arrives with no request, so any alpha below 255 could only come from a write left over
        // from before. Bytes 19, 39, 59 and 79 are the last byte of each 20-byte vertex's fifth
        // word.
        se::Value opaque = eval("var opaque = quad(0, 0); opaque");
        opaque.toObject()->getProperty("v", &v);
        opaque.toObject()->getProperty("i", &i);
        lists[c.node]->updateMesh(0, v.toObject(), i.toObject());
        frame();
        EXPECT_EQ(eval("var b = new Uint8Array(opaque.v.buffer); [b[19], b[39], b[59], b[79]].join()").toString(),
                  "255,255,255,255")
            << c.walk << ": the opaque quad is drawn opaque";
    }
    // Restores kept children for the tests that follow.
    NodeProxy::setChildrenKept(true);
}

// Scripts and the skeleton runtimes hand the same values to these setters
// frame after frame: the kept copy must stay, or every parent would make its
// copy again each frame.
TEST_F(KeptChildrenTest, SettingWhatIsAlreadySetKeepsTheCopy) {
    SimpleSprite2D* sprite = spriteOf(9);
    // A fresh array holding 0, used only by the final check.
    se::Value dirtyView = eval("new Uint32Array([0])");
    struct Case {
        const char* what;
        std::function<void()> change;
    };
    const Case cases[] = {
        {"the same assembler", [&] { nodes[9]->setAssembler(sprite); }},
        {"visit already enabled", [&] { nodes[9]->enableVisit(true); }},
        {"already the render traversal", [&] { nodes[9]->switchTraverseToRender(); }},
        {"the same effect", [&] { sprite->updateEffect(0, effect); }},
        {"the same windows",
         [&] {
             // Counts of -1 are treated as what the range already has, so the copy must stay.
             sprite->updateVerticesRange(0, 0, -1);
             sprite->updateIndicesRange(0, 0, -1);
         }},
        {"the same vertex format", [&] { sprite->setVertexFormat(format); }},
        {"the same render data list", [&] { sprite->setRenderDataList(lists[9]); }},
        {"the same local data", [&] { sprite->setLocalData(eval("locals[9]").toObject()); }},
        {"use-model already off", [&] { sprite->setUseModel(false); }},
        {"no custom matrix to clear", [&] { sprite->clearCustomWorldMatrix(); }},
        {"a re-sort of children already in order", [&] { nodes[0]->addDirtyFlag(NODE_REORDER_CHILDREN); }},
        {"a custom matrix (read only with use-model)", [&] { sprite->setCustomWorldMatrix(Mat4()); }},
    };
    // Builds the kept copy that every case below must leave in place.
    frame();
    for (const Case& c : cases) {
        const uint64_t made = NodeProxy::keptChildrenMade();
        // Each change is drawn before the counter is read, so a remake caused during the frame
        // would be counted.
        c.change();
        frame();
        EXPECT_EQ(NodeProxy::keptChildrenMade(), made) << c.what;
    }
    // A new dirty array is a change.
    const uint64_t made = NodeProxy::keptChildrenMade();
    // A different array object, even one holding 0, must cost exactly one new copy.
    sprite->setDirty(dirtyView.toObject());
    frame();
    EXPECT_EQ(NodeProxy::keptChildrenMade(), made + 1) << "a new dirty array";
}

}  // namespace
}  // namespace testing
}  // namespace renderer
}  // namespace tarvo2d
