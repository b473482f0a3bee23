// Stencil masks through the real GL (Mesa under Xvfb): mask frames built on
// the render flow (masks with image stencils or render sub-handles, clear
// quads, nested and inverted masks, sprites inside and after them) whose
// quads draw with effects that are all distinct or shared in every way a
// game shares them (one effect object, one variant object, two variants of
// one effect with an equal hash). Every frame is read back and compared
// pixel by pixel with a model of what each mask clips: a draw must use the
// stencil state of the mask stage it was batched in, whatever else draws
// with its effect.
#include "gl/support/GLFrameFixture.h"

#include "renderer/core/Technique.h"
#include "renderer/gfx/VertexFormat.h"
#include "renderer/scene/RenderDataList.h"
#include "renderer/scene/StencilManager.h"
#include "renderer/scene/assembler/AssemblerSprite.h"

#include <algorithm>
#include <cstring>
#include <random>
#include <sstream>
#include <string>
#include <vector>

using namespace tarvo2d;
using namespace tarvo2d::renderer;
using namespace tarvo2d::renderer::testing;

namespace {

constexpr int kSize = 64;
constexpr int kHalf = kSize / 2;
constexpr int kNodes = 16;  // node 0 is the root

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

// Colours as the vertex words hold them (ABGR).
constexpr uint32_t kBlack = 0xff000000;
constexpr uint32_t kRed = 0xff0000ff;
constexpr uint32_t kGreen = 0xff00ff00;
constexpr uint32_t kBlue = 0xffff0000;
constexpr uint32_t kWhite = 0xffffffff;
constexpr uint32_t kYellow = 0xff00ffff;

// A quad: world rectangle [l, r) x [b, t) (pixel = world + kHalf), its
// colour and the effect slot it draws with.
struct QuadDef {
    int l, b, r, t;
    uint32_t color;
    int effect;
};
// A node below the root, given in traversal order: its parent (an earlier
// node, or -1 for the root) and what it draws: a sprite, or a mask whose
// shape is its own quad (image stencil) or its render sub-handle's, with a
// clear quad or none.
struct NodeDef {
    int parent;
    bool mask;
    QuadDef quad;
    bool inverted = false;
    bool image = true;
    bool hasClear = true;
    QuadDef clear{-kHalf, -kHalf, kHalf, kHalf, kWhite, 0};
};
// The effect slots of a frame: slot i is a plain effect of its own
// (variantOf < 0), or a variant of plain slot `variantOf` with `hash`.
struct EffectSlot {
    int variantOf;
    double hash;
};

// What the masks let through, as the stencil bits a game's masks mean: a
// mask at level n owns bit n - 1; its clear quad sets that bit to its
// inverted flag, its shape to the opposite; what it holds is drawn where
// the bits of every open level are set. Outside masks everything is drawn.
class MaskModel {
public:
    explicit MaskModel(const std::vector<NodeDef>& nodes) : _nodes(nodes) {
        colors.assign(kSize * kSize, kBlack);
        _stencil.assign(kSize * kSize, 0);
        for (size_t i = 0; i < nodes.size(); ++i) {
            if (nodes[i].parent < 0) visit(i, 0);
        }
    }
    std::vector<uint32_t> colors;  // rows bottom-up

private:
    template <typename F>
    void cover(const QuadDef& q, F f) {
        for (int y = std::max(q.b, -kHalf); y < std::min(q.t, kHalf); ++y) {
            for (int x = std::max(q.l, -kHalf); x < std::min(q.r, kHalf); ++x) {
                f(_stencil[(y + kHalf) * kSize + x + kHalf], colors[(y + kHalf) * kSize + x + kHalf]);
            }
        }
    }
    void visit(size_t i, int level) {
        const NodeDef& node = _nodes[i];
        int inner = level;
        if (!node.mask) {
            const uint8_t open = static_cast<uint8_t>((1u << level) - 1);
            cover(node.quad, [&](uint8_t& s, uint32_t& c) {
                if ((s & open) == open) c = node.quad.color;
            });
        } else {
            inner = level + 1;
            const uint8_t bit = static_cast<uint8_t>(1u << level);
            const auto set = [bit](uint8_t& s, bool on) { s = on ? (s | bit) : (s & ~bit); };
            if (node.hasClear) cover(node.clear, [&](uint8_t& s, uint32_t&) { set(s, node.inverted); });
            cover(node.quad, [&](uint8_t& s, uint32_t&) { set(s, !node.inverted); });
        }
        for (size_t k = i + 1; k < _nodes.size(); ++k) {
            if (_nodes[k].parent == static_cast<int>(i)) visit(k, inner);
        }
    }

    const std::vector<NodeDef>& _nodes;
    std::vector<uint8_t> _stencil;
};

std::string colorName(uint32_t c) {
    switch (c) {
        case kBlack: return "black";
        case kRed: return "red";
        case kGreen: return "green";
        case kBlue: return "blue";
        case kWhite: return "white";
        case kYellow: return "yellow";
        default: {
            std::ostringstream out;
            out << std::hex << c;
            return out.str();
        }
    }
}

std::string describe(const std::vector<NodeDef>& nodes, const std::vector<EffectSlot>& slots) {
    std::ostringstream out;
    for (size_t i = 0; i < slots.size(); ++i) {
        out << "  effect " << i << ": ";
        if (slots[i].variantOf < 0) {
            out << "plain\n";
        } else {
            out << "variant of " << slots[i].variantOf << ", hash " << slots[i].hash << "\n";
        }
    }
    const auto quad = [&out](const QuadDef& q) {
        out << "[" << q.l << ", " << q.b << ", " << q.r << ", " << q.t << ") " << colorName(q.color) << " effect "
            << q.effect;
    };
    for (size_t i = 0; i < nodes.size(); ++i) {
        const NodeDef& n = nodes[i];
        out << "  node " << i + 1 << " below " << n.parent + 1 << ": " << (n.mask ? "mask " : "sprite ");
        quad(n.quad);
        if (n.mask) {
            out << (n.inverted ? ", inverted" : "") << (n.image ? ", image stencil" : ", shape sub-handle");
            if (n.hasClear) {
                out << ", clear ";
                quad(n.clear);
            }
        }
        out << "\n";
    }
    return out.str();
}

class MaskPixelTest : public GLFrameTest {
protected:
    MaskPixelTest() : GLFrameTest(kSize, "sprite", kVert, kVertexColorFrag, kNodes) {}
    void SetUp() override {
        GLFrameTest::SetUp();
        if (HasFatalFailure()) return;
        format = keep(new VertexFormat({{ATTR_POSITION, 2, GL_FLOAT, false},
                                        {ATTR_UV0, 2, GL_FLOAT, false},
                                        {ATTR_COLOR, 4, GL_UNSIGNED_BYTE, true}}));
        // Colour, depth and stencil cleared every frame (stencil to 0).
        camera->setClearFlags(7);
        camera->setStencil(0);
        root = keep(new NodeProxy(0, 0, "root", "root"));
        for (int i = 1; i < kNodes; ++i) {
            const std::string name = "n" + std::to_string(i);
            nodes.push_back(keep(new NodeProxy(0, static_cast<uint32_t>(i), name, name)));
        }
    }
    void TearDown() override {
        dropFrame();
        GLFrameTest::TearDown();
    }

    // A script typed array of `bytes` bytes filled from `data`; the caller
    // hands it to a native setter (which keeps it) and lets go.
    static se::Object* typedArray(se::Object::TypedArrayType type, const void* data, size_t bytes) {
        return se::Object::createTypedArray(type, data, bytes);
    }
    // A simple sprite (or mask) of the quad, asking for its vertices.
    template <typename T>
    T* quadAssembler(const QuadDef& q) {
        T* s = new T();
        frameObjects.push_back(s);
        auto* list = new RenderDataList();
        float vertices[20] = {};
        for (int v = 0; v < 4; ++v) memcpy(&vertices[v * 5 + 4], &q.color, 4);
        const uint16_t indices[6] = {0, 1, 2, 1, 3, 2};
        const float local[4] = {static_cast<float>(q.l), static_cast<float>(q.b), static_cast<float>(q.r),
                                static_cast<float>(q.t)};
        const uint32_t dirty = ASSEMBLER_VERTICES;
        se::Object* v = typedArray(se::Object::TypedArrayType::FLOAT32, vertices, sizeof vertices);
        se::Object* i = typedArray(se::Object::TypedArrayType::UINT16, indices, sizeof indices);
        se::Object* l = typedArray(se::Object::TypedArrayType::FLOAT32, local, sizeof local);
        se::Object* d = typedArray(se::Object::TypedArrayType::UINT32, &dirty, sizeof dirty);
        list->updateMesh(0, v, i);
        s->setRenderDataList(list);
        list->release();
        s->setVertexFormat(format);
        s->updateEffect(0, effects.at(static_cast<size_t>(q.effect)));
        s->setLocalData(l);
        s->setDirty(d);
        for (se::Object* o : {v, i, l, d}) o->decRef();
        return s;
    }

    void makeEffects(const std::vector<EffectSlot>& slots) {
        for (const EffectSlot& slot : slots) {
            if (slot.variantOf < 0) {
                Pass* pass = new Pass("sprite", nullptr);
                pass->setStage("opaque");
                Technique* technique = new Technique("t", {pass});
                pass->release();
                auto* e = new Effect();
                e->init({technique});
                technique->release();
                effects.push_back(e);
            } else {
                auto* base = static_cast<Effect*>(effects.at(static_cast<size_t>(slot.variantOf)));
                auto* v = new EffectVariant(base);
                v->updateHash(slot.hash);
                effects.push_back(v);
            }
        }
    }

    // The frame's tree on the nodes (node i + 1 draws def i), every other
    // node off the tree; its effects from `slots`.
    void buildFrame(const std::vector<NodeDef>& defs, const std::vector<EffectSlot>& slots) {
        dropFrame();
        makeEffects(slots);
        eval("u.parent.fill(-1); u.parent.set([-1, -1], 0)");
        for (NodeProxy* n : nodes) {
            n->notifyUpdateParent();
            n->clearAssembler();
        }
        root->notifyUpdateParent();
        std::string parents = "u.parent.set([";
        for (size_t i = 0; i < defs.size(); ++i) {
            parents += (i ? ", " : "") + std::string("0, ") + std::to_string(defs[i].parent + 1);
        }
        eval(parents + "], 2)");
        std::string flags;
        for (size_t i = 0; i < nodes.size(); ++i) {
            const bool mask = i < defs.size() && defs[i].mask;
            flags += "u.dirty[" + std::to_string(i + 1) + "] " + (mask ? "|= 0x200; " : "&= ~0x200; ");
        }
        eval(flags);
        for (size_t i = 0; i < defs.size(); ++i) {
            const NodeDef& def = defs[i];
            NodeProxy* node = nodes.at(i);
            node->notifyUpdateParent();
            if (!def.mask) {
                node->setAssembler(quadAssembler<SimpleSprite2D>(def.quad));
                continue;
            }
            auto* mask = quadAssembler<MaskAssembler>(def.quad);
            mask->setMaskInverted(def.inverted);
            mask->setImageStencil(def.image);
            if (!def.image) {
                ASSERT_TRUE(mask->setRenderSubHandle(quadAssembler<SimpleSprite2D>(def.quad)));
            }
            if (def.hasClear) {
                mask->setClearSubHandle(quadAssembler<SimpleSprite2D>(def.clear));
            }
            node->setAssembler(mask);
        }
        root->updateLevel();
    }
    void dropFrame() {
        for (Ref* o : frameObjects) o->release();
        frameObjects.clear();
        for (EffectBase* e : effects) e->release();
        effects.clear();
    }

    // Draws the frame and compares it with the model; "" when they agree,
    // else the first differences.
    std::string drawAndCompare(const std::vector<NodeDef>& defs) {
        flow->render(root, 0.016f, camera);
        const std::vector<uint8_t> pixels = readBack();
        const MaskModel model(defs);
        std::ostringstream out;
        int wrong = 0;
        for (int y = 0; y < kSize; ++y) {
            for (int x = 0; x < kSize; ++x) {
                uint32_t got;
                memcpy(&got, &pixels[static_cast<size_t>((y * kSize + x) * 4)], 4);
                const uint32_t want = model.colors[static_cast<size_t>(y * kSize + x)];
                if (got != want && ++wrong <= 4) {
                    out << "pixel (" << x << ", " << y << ") world (" << x - kHalf << ", " << y - kHalf << "): "
                        << colorName(got) << ", the masks make it " << colorName(want) << "\n";
                }
            }
        }
        if (wrong > 0) out << wrong << " pixels differ\n";
        EXPECT_EQ(StencilManager::getInstance()->getMaskDepth(), 0u);
        return out.str();
    }
    uint32_t pixelAt(int worldX, int worldY) {
        const Pixel p = pixel(worldX + kHalf, worldY + kHalf);
        uint32_t word;
        memcpy(&word, p.data(), 4);
        return word;
    }

    VertexFormat* format = nullptr;
    NodeProxy* root = nullptr;
    std::vector<NodeProxy*> nodes;
    std::vector<Ref*> frameObjects;
    std::vector<EffectBase*> effects;
};

// The scene of a scroll view: a mask (node 1, shape [-10, 10) square, clear
// quad over the window) over a red sprite twice its size (node 2), and a
// green sprite drawn after the mask's subtree (node 3) at the bottom left.
// Effect slots: 0 the shape, 1 the clear quad, 2 the red sprite, 3 the
// green one; each case says which of them are one.
struct ShareCase {
    const char* what;
    std::vector<EffectSlot> slots;
    int shape, clear, red, green;
    bool image;
};

std::vector<NodeDef> scrollView(const ShareCase& c) {
    NodeDef mask{-1, true, {-10, -10, 10, 10, kWhite, c.shape}};
    mask.image = c.image;
    mask.clear.effect = c.clear;
    return {mask, {0, false, {-20, -20, 20, 20, kRed, c.red}}, {-1, false, {-30, -30, -22, -22, kGreen, c.green}}};
}

TEST_F(MaskPixelTest, AMaskClipsItsSpriteWhateverSharesItsEffects) {
    const std::vector<EffectSlot> four = {{-1, 0}, {-1, 0}, {-1, 0}, {-1, 0}};
    const std::vector<EffectSlot> variants = {{-1, 0}, {0, 5}, {0, 5}, {0, 5}, {0, 6}};
    const ShareCase cases[] = {
        {"all effects distinct", four, 0, 1, 2, 3, true},
        {"a sprite after the mask has the masked sprite's effect", four, 0, 1, 2, 2, true},
        {"a sprite after the mask has the masked sprite's variant object", variants, 4, 0, 1, 1, true},
        {"a sprite after the mask has a variant of equal hash", variants, 4, 0, 1, 2, true},
        {"shape and masked sprite share one effect", four, 0, 1, 0, 3, true},
        {"shape and masked sprite are variants of one effect with equal hash", variants, 1, 0, 2, 4, true},
        {"shape sub-handle and masked sprite share one effect", four, 0, 1, 0, 3, false},
        {"clear quad and shape share one effect", four, 0, 0, 2, 3, true},
        {"clear quad and shape are variants with equal hash", variants, 1, 2, 4, 0, true},
        {"every quad draws with one variant", variants, 1, 1, 1, 1, true},
        {"every quad draws with one variant, shape sub-handle", variants, 1, 1, 1, 1, false},
    };
    for (const ShareCase& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<NodeDef> defs = scrollView(c);
        buildFrame(defs, c.slots);
        if (HasFatalFailure()) return;
        EXPECT_EQ(drawAndCompare(defs), "");
        EXPECT_EQ(colorName(pixelAt(0, 0)), "red") << "the centre shows the masked sprite";
        EXPECT_EQ(colorName(pixelAt(15, 0)), "black") << "the sprite is clipped outside the mask";
        EXPECT_EQ(colorName(pixelAt(-26, -26)), "green") << "the sprite after the mask is drawn";
    }
}

// Nested and inverted masks, with effects shared across levels.
TEST_F(MaskPixelTest, NestedAndInvertedMasksClipTheirContent) {
    struct Case {
        const char* what;
        std::vector<NodeDef> defs;
        std::vector<EffectSlot> slots;
        std::vector<std::pair<std::pair<int, int>, uint32_t>> probes;
    };
    const std::vector<EffectSlot> one = {{-1, 0}};
    const std::vector<EffectSlot> distinct(10, EffectSlot{-1, 0});
    NodeDef outer{-1, true, {-16, -16, 16, 16, kWhite, 0}};
    NodeDef inner{0, true, {0, -24, 24, 24, kWhite, 0}};
    NodeDef innerRed{1, false, {-30, -30, 30, 30, kRed, 0}};
    NodeDef redBelowFirst{0, false, {-30, -30, 30, 30, kRed, 0}};
    NodeDef outerBlue{0, false, {-30, -30, 30, 30, kBlue, 0}};
    NodeDef after{-1, false, {-30, 24, -20, 30, kGreen, 0}};
    NodeDef inverted = outer;
    inverted.inverted = true;
    NodeDef invertedInner = inner;
    invertedInner.inverted = true;
    invertedInner.image = false;
    auto spread = [](std::vector<NodeDef> defs) {
        int e = 0;
        for (NodeDef& s : defs) {
            s.quad.effect = e++;
            s.clear.effect = e++;
        }
        return defs;
    };
    const Case cases[] = {
        {"two levels, one effect", {outer, inner, innerRed, after}, one,
         {{{8, 0}, kRed}, {{-8, 0}, kBlack}, {{20, 0}, kBlack}, {{-25, 27}, kGreen}}},
        {"two levels, distinct effects", spread({outer, inner, innerRed, after}), distinct,
         {{{8, 0}, kRed}, {{-8, 0}, kBlack}, {{20, 0}, kBlack}}},
        {"content on both levels, one effect", {outer, inner, innerRed, outerBlue, after}, one,
         {{{8, 0}, kBlue}, {{-8, 0}, kBlue}, {{20, 0}, kBlack}}},
        {"inverted mask, one effect", {inverted, redBelowFirst, after}, one,
         {{{0, 0}, kBlack}, {{20, 0}, kRed}, {{-25, 27}, kGreen}}},
        {"inverted mask inside a mask, one effect", {outer, invertedInner, innerRed, after}, one,
         {{{8, 0}, kBlack}, {{-8, 0}, kRed}, {{20, 0}, kBlack}}},
        {"inverted mask inside a mask, distinct effects", spread({outer, invertedInner, innerRed, after}), distinct,
         {{{8, 0}, kBlack}, {{-8, 0}, kRed}, {{20, 0}, kBlack}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        buildFrame(c.defs, c.slots);
        if (HasFatalFailure()) return;
        EXPECT_EQ(drawAndCompare(c.defs), "") << describe(c.defs, c.slots);
        for (const auto& probe : c.probes) {
            EXPECT_EQ(colorName(pixelAt(probe.first.first, probe.first.second)), colorName(probe.second))
                << "at world (" << probe.first.first << ", " << probe.first.second << ")";
        }
    }
}

// Seeded random mask frames: up to 12 nodes, masks nested up to three deep,
// inverted or not, image stencils or shape sub-handles, clear quads over the
// window, over part of it or none, effects plain or variants whose hashes
// are often equal, shared at random.
TEST_F(MaskPixelTest, RandomMaskFramesDrawWhatTheMasksLetThrough) {
    std::mt19937 random(20261215);
    const uint32_t palette[] = {kRed, kGreen, kBlue, kYellow, kWhite};
    const auto below = [&random](int n) { return static_cast<int>(random() % static_cast<uint32_t>(n)); };
    int wrongFrames = 0;
    std::string first;
    const int frames = 150;
    for (int frame = 0; frame < frames; ++frame) {
        std::vector<EffectSlot> slots = {{-1, 0}, {-1, 0}, {-1, 0}};
        for (int v = 0; v < 4; ++v) slots.push_back({below(2), static_cast<double>(1 + below(2))});
        const auto quad = [&]() {
            QuadDef q;
            q.l = below(kSize - 4) - kHalf;
            q.b = below(kSize - 4) - kHalf;
            q.r = q.l + 4 + below(kHalf);
            q.t = q.b + 4 + below(kHalf);
            q.color = palette[below(5)];
            q.effect = below(static_cast<int>(slots.size()));
            return q;
        };
        std::vector<NodeDef> defs;
        std::vector<int> depth;
        const int count = 3 + below(10);
        for (int i = 0; i < count; ++i) {
            int parent = below(3) == 0 ? -1 : below(i + 1) - 1;
            if (parent >= 0 && depth[static_cast<size_t>(parent)] >= 3) parent = -1;
            NodeDef n{parent, below(5) < 2, quad()};
            n.inverted = below(3) == 0;
            n.image = below(2) == 0;
            n.hasClear = below(7) != 0;
            n.clear = below(3) == 0 ? quad() : QuadDef{-kHalf, -kHalf, kHalf, kHalf, kWhite, below(7)};
            const int above = parent < 0 ? 0 : depth[static_cast<size_t>(parent)];
            depth.push_back(above + (n.mask ? 1 : 0));
            defs.push_back(n);
        }
        buildFrame(defs, slots);
        if (HasFatalFailure()) return;
        const std::string diff = drawAndCompare(defs);
        if (!diff.empty() && wrongFrames++ == 0) {
            first = "frame " + std::to_string(frame) + ":\n" + describe(defs, slots) + diff;
        }
    }
    EXPECT_EQ(wrongFrames, 0) << "of " << frames << " frames; the first:\n" << first;
}

}  // namespace
