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
        s->setVertexFormat(format);
        s->updateEffect(0, effect(new Pass("sprite", nullptr)));
        s->setLocalData(object(std::string("new Float32Array([") + rect + "])"));
        releaseKept();
        node->setAssembler(s);
        return s;
    }

    VertexFormat* format = nullptr;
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
