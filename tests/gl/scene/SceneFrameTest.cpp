// One frame end to end through the real GL (Mesa under Xvfb): script-made
// node arrays and render data, the render flow's passes, batching, a mask,
// and the forward renderer; pixels are read back from the camera's frame
// buffer.
#include "gl/support/GLFrameFixture.h"

#include "renderer/core/Technique.h"
#include "renderer/scene/ModelBatcher.h"
#include "renderer/scene/StencilManager.h"
#include "renderer/scene/assembler/AssemblerSprite.h"

#include <string>

using namespace tarvo2d;
using namespace tarvo2d::renderer;
using namespace tarvo2d::renderer::testing;

namespace {

constexpr int kSize = 64;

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

class SceneFrameTest : public GLFrameTest {
protected:
    SceneFrameTest() : GLFrameTest(kSize, "sprite", kVert, kVertexColorFrag, 4) {}
    void SetUp() override {
        GLFrameTest::SetUp();
        if (HasFatalFailure()) return;
        format = keep(new VertexFormat({{ATTR_POSITION, 2, GL_FLOAT, false},
                                        {ATTR_UV0, 2, GL_FLOAT, false},
                                        {ATTR_COLOR, 4, GL_UNSIGNED_BYTE, true}}));
        eval(R"(
            function quad(color) {
                var v = new Float32Array(20), c = new Uint32Array(v.buffer);
                for (var i = 0; i < 4; ++i) c[i * 5 + 4] = color;
                return {v: v, i: new Uint16Array([0, 1, 2, 1, 3, 2])};
            })");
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
        lastList = list;
        s->setVertexFormat(format);
        s->updateEffect(0, effect(new Pass("sprite", nullptr)));
        s->setLocalData(object(std::string("new Float32Array([") + rect + "])"));
        releaseKept();
        node->setAssembler(s);
        return s;
    }

    VertexFormat* format = nullptr;
    RenderDataList* lastList = nullptr;  // the list `sprite` made last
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

// Every render of a frame draws what moved before it, whatever renders ran
// in the frame before it: the sprite of root `checked` is moved by 16 to the
// right before frame 1, and after the last frame its corner vertex and its
// pixels stand at the new place. Root A (node 0) holds a red sprite (node
// 1) at world y 0..8, root B (node 2) a green one (node 3) at y -16..-8;
// each render clears the target, so the picture is the last root's.
struct Draw {
    int flow;  // 0: the fixture's flow; 1: a second flow on the same scene
    char root;
    bool camera;  // render(root, dt, camera)
};
struct SecondRenderCase {
    const char* name;
    std::vector<std::vector<Draw>> frames;
    char checked;
};

TEST_F(SceneFrameTest, EveryRenderOfAFrameDrawsTheSpritesMovedBeforeIt) {
    const Draw a{0, 'A', false}, b{0, 'B', false};
    const SecondRenderCase cases[] = {
        {"one flow renders root A, then root B", {{a, b}, {a, b}}, 'B'},
        {"one flow renders root B through a camera, then root A", {{{0, 'B', true}, a}, {{0, 'B', true}, a}}, 'A'},
        {"flow 0 renders root A twice, then flow 1 root B", {{a, a, {1, 'B', false}}, {a, a, {1, 'B', false}}}, 'B'},
        {"root A every frame, root B every other frame, B's sprite moved in a frame without B",
         {{a, b}, {a}, {a, b}},
         'B'},
    };
    for (const SecondRenderCase& c : cases) {
        SCOPED_TRACE(c.name);
        NodeProxy* roots[2] = {new NodeProxy(0, 0, "A", "A"), new NodeProxy(0, 2, "B", "B")};
        NodeProxy* sprites[2] = {new NodeProxy(0, 1, "a", "a"), new NodeProxy(0, 3, "b", "b")};
        eval("u.dirty.fill(0x80 | 0x4 | 0x20); u.parent.set([-1, -1, 0, 0, -1, -1, 0, 2]);"
             "for (var i = 0; i < 4; ++i) u.trs.set([0, 0, 0, 0, 0, 0, 1, 1, 1, 1], i * 10)");
        for (NodeProxy* s : sprites) s->notifyUpdateParent();
        for (NodeProxy* r : roots) r->updateLevel();
        sprite(sprites[0], new SimpleSprite2D(), "0, 0, 8, 8", "0xff0000ff");
        eval("var quads = [q]");
        sprite(sprites[1], new SimpleSprite2D(), "0, -16, 8, -8", "0xff00ff00");
        eval("quads.push(q)");
        RenderFlow* second = new RenderFlow(device, &scene, forward);
        RenderFlow* flows[2] = {flow, second};
        const int moved = c.checked == 'A' ? 0 : 1;
        for (size_t f = 0; f < c.frames.size(); ++f) {
            if (f == 1) {
                eval("u.trs[" + std::to_string((moved * 2 + 1) * 10) + "] = 16; u.dirty[" +
                     std::to_string(moved * 2 + 1) + "] |= 0x4");
            }
            for (const Draw& d : c.frames[f]) {
                NodeProxy* r = roots[d.root == 'A' ? 0 : 1];
                if (d.camera) {
                    flows[d.flow]->render(r, 0.016f, camera);
                } else {
                    flows[d.flow]->render(r, 0.016f);
                }
            }
        }
        // The corner (left, bottom) of the moved sprite's quad, in its
        // render data, and the pixels: world + 32, rows 32..40 for A,
        // 16..24 for B.
        const std::string corner = "quads[" + std::to_string(moved) + "].v";
        EXPECT_EQ(eval(corner + "[0]").toNumber(), 16.0) << "corner x";
        EXPECT_EQ(eval(corner + "[1]").toNumber(), moved == 0 ? 0.0 : -16.0) << "corner y";
        const int row = moved == 0 ? 36 : 20;
        const Pixel color = moved == 0 ? Pixel{255, 0, 0, 255} : Pixel{0, 255, 0, 255};
        EXPECT_EQ(pixel(52, row), color) << "the new place";
        EXPECT_EQ(pixel(36, row), (Pixel{0, 0, 0, 255})) << "the old place";
        delete second;
        for (NodeProxy* n : sprites) {
            n->destroyImmediately();
            n->release();
        }
        for (NodeProxy* n : roots) {
            n->destroyImmediately();
            n->release();
        }
    }
}

// A sprite whose fill was skipped in the frame its parent moved stands at
// the new place once it draws again: the move waits for a fill that takes
// it. Root (node 0) holds parent P (node 1, at x 0) and P the red sprite S
// (node 2, local 0..8 x 0..8). Frame 1 draws S; S then draws nothing (`off`)
// for frame 2; P moves 16 to the right; frame 3; S is given back (`on`);
// frame 4. For the mask, S is a mask node drawing its own quad (image
// stencil) with a green child G (node 3, local -8..16), moved while the mask
// is drawn through a render sub-handle (a quad over -8..16), then switched
// back to its own quad: G (local -24..16) shows only inside the mask's new
// place.
struct SkippedFillCase {
    const char* name;
    bool mask;
    void (*off)(SimpleSprite2D* s, RenderDataList* list, Effect* effect);
    void (*on)(SimpleSprite2D* s, RenderDataList* list, Effect* effect);
};

TEST_F(SceneFrameTest, ASpriteMovedWhileItsFillWasSkippedDrawsAtTheNewPlace) {
    const SkippedFillCase cases[] = {
        {"effect set to null, then given back", false,
         [](SimpleSprite2D* s, RenderDataList*, Effect*) { s->updateEffect(0, nullptr); },
         [](SimpleSprite2D* s, RenderDataList*, Effect* e) { s->updateEffect(0, e); }},
        {"render data list removed, then given back", false,
         [](SimpleSprite2D* s, RenderDataList*, Effect*) { s->setRenderDataList(nullptr); },
         [](SimpleSprite2D* s, RenderDataList* list, Effect*) { s->setRenderDataList(list); }},
        {"mask drawn through its render sub-handle, then by its own quad", true,
         [](SimpleSprite2D* s, RenderDataList*, Effect*) { static_cast<MaskAssembler*>(s)->setImageStencil(false); },
         [](SimpleSprite2D* s, RenderDataList*, Effect*) { static_cast<MaskAssembler*>(s)->setImageStencil(true); }},
    };
    // Every render clears the stencil too (to 0): no clear quad is drawn, and
    // each frame's mask is its own.
    camera->setClearFlags(1 | 2 | 4);
    camera->setStencil(0);
    for (const SkippedFillCase& c : cases) {
        SCOPED_TRACE(c.name);
        NodeProxy* nodes[4] = {new NodeProxy(0, 0, "root", "root"), new NodeProxy(0, 1, "P", "P"),
                               new NodeProxy(0, 2, "S", "S"), c.mask ? new NodeProxy(0, 3, "G", "G") : nullptr};
        eval("u.dirty.fill(0x80 | 0x4 | 0x20); u.parent.set([-1, -1, 0, 0, 0, 1, 0, 2]);"
             "for (var i = 0; i < 4; ++i) u.trs.set([0, 0, 0, 0, 0, 0, 1, 1, 1, 1], i * 10)");
        for (NodeProxy* n : nodes) {
            if (n != nullptr) n->notifyUpdateParent();
        }
        SimpleSprite2D* s = nullptr;
        if (c.mask) {
            eval("u.dirty[2] |= 0x200");
            auto* m = sprite(nodes[2], new MaskAssembler(), "0, 0, 8, 8", "0xffffffff");
            eval("var quads = [q]");
            m->setImageStencil(true);
            auto* sub = keep(new SimpleSprite2D());
            auto* subList = keep(new RenderDataList());
            eval("var sq = quad(0xffffffff)");
            subList->updateMesh(0, object("sq.v"), object("sq.i"));
            sub->setRenderDataList(subList);
            sub->setVertexFormat(format);
            sub->updateEffect(0, m->getEffect(0));
            sub->setLocalData(object("new Float32Array([-8, 0, 16, 8])"));
            releaseKept();
            m->setRenderSubHandle(sub);
            sprite(nodes[3], new SimpleSprite2D(), "-24, 0, 16, 8", "0xff00ff00");
            s = m;
        } else {
            s = sprite(nodes[2], new SimpleSprite2D(), "0, 0, 8, 8", "0xff0000ff");
            eval("var quads = [q]");
        }
        nodes[0]->updateLevel();
        Effect* e = static_cast<Effect*>(s->getEffect(0));
        RenderDataList* own = c.mask ? nullptr : lastList;
        flow->render(nodes[0], 0.016f, camera);
        c.off(s, own, e);
        flow->render(nodes[0], 0.016f, camera);
        eval("u.trs[10] = 16; u.dirty[1] |= 0x4");
        flow->render(nodes[0], 0.016f, camera);
        c.on(s, own, e);
        flow->render(nodes[0], 0.016f, camera);
        // Pixel = world + 32; S covers rows 32..40.
        EXPECT_EQ(eval("quads[0].v[0]").toNumber(), 16.0) << "corner x";
        EXPECT_EQ(eval("quads[0].v[1]").toNumber(), 0.0) << "corner y";
        const Pixel shown = c.mask ? Pixel{0, 255, 0, 255} : Pixel{255, 0, 0, 255};
        const Pixel black{0, 0, 0, 255};
        EXPECT_EQ(pixel(52, 36), shown) << "the new place";
        EXPECT_EQ(pixel(36, 36), black) << "the old place";
        for (NodeProxy* n : nodes) {
            if (n == nullptr) continue;
            n->destroyImmediately();
            n->release();
        }
    }
}
