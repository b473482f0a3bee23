// A script label drawn end to end through the real GL (Mesa under Xvfb): a
// jsb.LabelRenderer made and driven from script (records, `string`,
// `fontPath`, update flags, render), its node's custom assembler filled with
// one input assembler per atlas texture, the render flow and the forward
// renderer; pixels read back and checked by rule (where ink lands, its
// colour, glyph runs, the shadow's offset), not by exact glyph pixels; a
// font of bitmap strikes only is checked against its pictures.
#include "gl/support/GLFrameFixture.h"

#include "2d/LabelRenderer.h"
#include "2d/TTFLabelAtlasCache.h"
#include "base/Log.h"
#include "renderer/core/Technique.h"
#include "scripting/js-bindings/auto/jsb_renderer_auto.h"
#include "scripting/js-bindings/auto/jsb_tarvo2dx_auto.h"
#include "scripting/js-bindings/manual/jsb_renderer_manual.h"
#include "scripting/js-bindings/manual/jsb_tarvo2dx_manual.h"
#include "support/PixelFont.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <string>
#include <vector>

using namespace tarvo2d;
using namespace tarvo2d::renderer;
using namespace tarvo2d::renderer::testing;

namespace {

constexpr int kSize = 128;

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

class LabelFrameTest : public GLFrameTest {
protected:
    LabelFrameTest() : GLFrameTest(kSize, "label", kTexturedVert, kFrag) {}
    void registerBindings() override {
        engine->addBeforeInitHook([] { ClassTypeRegistry::init(); });
        engine->addAfterCleanupHook([] { ClassTypeRegistry::destroy(); });
        engine->addRegisterCallback(registerEngineClasses);
        engine->addRegisterCallback(registerEngineManualBindings);
        engine->addRegisterCallback(register_all_renderer);
        engine->addRegisterCallback(register_all_renderer_manual);
    }
    void SetUp() override {
        GLFrameTest::SetUp();
        if (HasFatalFailure()) return;
        rootWithChild("label");
        Effect* base = effect(new Pass("label", nullptr));
        // Label quads run top-left, top-right, bottom-left, bottom-right:
        // both faces draw.
        base->setCullMode(GL_NONE);
        variant = keep(new EffectVariant(base));
    }
    void TearDown() override {
        // The script's label goes first, while the nodes and effect it uses stand.
        eval("r = null; comp = null");
        engine->cleanup();
        GLFrameTest::TearDown();
    }
    void releaseBeforeMiddleware() override { TTFLabelAtlasCache::getInstance()->purge(true); }
    // A script label renderer bound to the label node and (unless the
    // script sets its own) the effect.
    LabelRenderer* makeLabel(const std::string& setup, bool nativeEffect = true) {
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
        label->bindNodeProxy(child);
        if (nativeEffect) label->setEffect(variant);
        return label;
    }
    void frame() {
        eval("r.render()");
        flow->render(root, 0.016f, camera);
    }
    // Ink of exactly `color` read back from the target (rows bottom-up).
    Box ink(Pixel color, std::vector<int>* columns = nullptr) {
        const std::vector<uint8_t> pixels = readBack();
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

    EffectVariant* variant = nullptr;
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

TEST_F(LabelFrameTest, ALabelDrawsWithANativeEffectOrAVariantGivenByScript) {
    const char* effects[] = {"e", "new renderer.EffectVariant(e)"};
    for (const char* given : effects) {
        LabelRenderer* label = makeLabel(R"(
            r.string = 'HI';
            var e = new renderer.EffectNative();
            e.init([{_name: 'label', _passes: [{_programName: 'label', _stage: 'opaque', _cullMode: 0}]}]);
        )", false);
        {
            ScopedLogCapture log;
            eval(std::string("r.setEffect(") + given + ")");
            EXPECT_EQ(log.all(), "") << given;
        }
        ASSERT_NE(label->getEffect(), nullptr) << given;
        frame();
        std::vector<int> columns;
        const Box text = ink(kWhite, &columns);
        EXPECT_GT(text.count, 50) << given << ": the label lays out and draws";
        EXPECT_EQ(runs(columns), 2) << given;
        EXPECT_EQ(eval("comp.node.size.join(',')").toString().empty(), false) << given << ": laid out";
        // The effect can be dropped again: nothing more is drawn.
        eval("r.setEffect(null); r.string = 'H'; cfg.setInt32(C.updateFlags.offset, 1, true)");
        EXPECT_EQ(label->getEffect(), nullptr);
        eval("r = null; comp = null; e = null");
        assembler->reset();
    }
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

TEST_F(LabelFrameTest, TheContentSizeGoesToTheNodeTheComponentHasWhenTheRenderIsDone) {
    makeLabel("r.string = 'HI';");
    // Node and function are looked up at the call: replaced ones are called,
    // with the node as `this`, once the update flags are cleared.
    eval(R"(
        var calls = [], first = comp.node;
        function recorder(tag) {
            return {setContentSize: function(w, h) {
                calls.push([tag, this === r.getJsComponent().node, cfg.getInt32(C.updateFlags.offset, true), w, h]);
            }};
        }
        comp.node = recorder('replaced node');
    )");
    frame();
    EXPECT_EQ(eval("JSON.stringify(calls.map(function(c) { return c.slice(0, 3); }))").toString(),
              R"([["replaced node",true,0]])");
    EXPECT_EQ(eval("calls[0][4]").toNumber(), 40.0);
    EXPECT_GT(eval("calls[0][3]").toNumber(), 0.0);
    EXPECT_TRUE(eval("first.size === undefined").toBoolean()) << "the node it had before is not called";

    // Another component, and a function replaced on the node: the new one
    // gets the next size; a layout that asks for no new size calls nothing.
    eval(R"(
        calls = [];
        var other = {node: recorder('unused')};
        other.node.setContentSize = recorder('replaced function').setContentSize;
        r.setJsComponent(other);
        r.string = 'I'; cfg.setInt32(C.updateFlags.offset, 1, true);
    )");
    frame();
    frame();
    EXPECT_EQ(eval("calls.map(function(c) { return c[0] + ':' + c[1]; }).join()").toString(), "replaced function:true");
    EXPECT_TRUE(eval("r.__jsComponent === other").toBoolean());
}

TEST_F(LabelFrameTest, TheComponentLivesAsLongAsTheLabelKeepsIt) {
    makeLabel("r.string = 'HI';");
    // The only path to the component is the renderer; the size callback
    // drops it for another one while it runs.
    eval(R"(
        var sizes = [];
        (function() {
            r.setJsComponent({node: {setContentSize: function(w, h) {
                sizes.push('kept ' + h);
                r.setJsComponent({node: {setContentSize: function(w, h) { sizes.push('next ' + h); }}});
            }}});
        })();
        comp = null;
    )");
    engine->getIsolate()->LowMemoryNotification();
    engine->pumpTasks();
    engine->getIsolate()->LowMemoryNotification();
    frame();
    engine->getIsolate()->LowMemoryNotification();
    eval("r.string = 'I'; cfg.setInt32(C.updateFlags.offset, 1, true)");
    frame();
    EXPECT_EQ(eval("sizes.join()").toString(), "kept 40,next 40");
}

// A component given by native code: retained while kept and while it is
// told the size (it may drop itself from the label then).
TEST_F(LabelFrameTest, ANativeComponentIsRetainedWhileKeptAndWhileItIsCalled) {
    struct Component : LabelComponent {
        LabelRenderer* label = nullptr;
        std::vector<std::string>* seen = nullptr;
        void setContentSize(float /*width*/, float height) override {
            seen->push_back(std::to_string(getReferenceCount()) + " " + std::to_string(static_cast<int>(height)));
            label->setComponent(nullptr);
            seen->push_back(std::to_string(getReferenceCount()));
        }
    };
    LabelRenderer* label = makeLabel("r.string = 'HI'; r.setJsComponent(null);");
    std::vector<std::string> seen;
    auto* component = new Component();
    component->label = label;
    component->seen = &seen;
    label->setComponent(component);
    EXPECT_EQ(component->getReferenceCount(), 2);
    EXPECT_EQ(label->getComponent(), component);
    frame();
    EXPECT_EQ(seen, (std::vector<std::string>{"3 40", "2"}));
    EXPECT_EQ(component->getReferenceCount(), 1) << "given back after the call";
    EXPECT_EQ(label->getComponent(), nullptr);
    EXPECT_EQ(eval("r.getJsComponent()").isNull(), true) << "script sees no component";
    component->release();
}

TEST_F(LabelFrameTest, ALabelInAFontOfBitmapStrikesDrawsItsPictures) {
    // PixelTest.otb has no outlines; its 16 px strike is 1 bit a pixel.
    const std::vector<pixelfont::Strike> strikes = pixelfont::readStrikes();
    const pixelfont::Strike* strike = pixelfont::findStrike(strikes, 16);
    ASSERT_NE(strike, nullptr);
    makeLabel("r.string = 'Hello'; cfg.setFloat32(C.fontSize.offset, 16, true); r.fontPath = '" +
              pixelfont::fontPath() + "';");
    frame();
    const Box text = ink(kWhite);
    ASSERT_GT(text.count, 0) << "the label drew ink";
    // The pictures side by side (rows top first) and their ink.
    const int W = 5 * pixelfont::kAdvance, H = pixelfont::kCellHeight;
    const std::vector<int> cells = pixelfont::paint(*strike, "Hello", 0, pixelfont::kAscent, W, H);
    Box want;
    for (int y = 0; y < H; ++y) {
        for (int x = 0; x < W; ++x) {
            if (cells[y * W + x] > 0) want.add(x, y);
        }
    }
    // A glyph's quad shows its atlas cell with half a texel around it and
    // this effect drops pixels of less than half coverage, so a row or
    // column of a picture may be lost or doubled: the ink is checked to a
    // pixel. The whole is as wide and as tall as the pictures' ink; each
    // glyph has ink; no ink lies further than a pixel from the pictures'
    // ink, placed at the drawn ink's top left (read back rows run bottom up).
    EXPECT_NEAR(text.maxX - text.minX, want.maxX - want.minX, 1);
    EXPECT_NEAR(text.maxY - text.minY, want.maxY - want.minY, 1);
    const std::vector<uint8_t> pixels = readBack();
    const int dx = text.minX - want.minX, dy = (kSize - 1 - text.maxY) - want.minY;
    const auto nearInk = [&](int x, int y) {
        for (int oy = -1; oy <= 1; ++oy) {
            for (int ox = -1; ox <= 1; ++ox) {
                const int px = x + ox, py = y + oy;
                if (px >= 0 && py >= 0 && px < W && py < H && cells[py * W + px] > 0) return true;
            }
        }
        return false;
    };
    int stray = 0;
    std::array<int, 5> perGlyph{};
    for (int y = 0; y < kSize; ++y) {
        for (int x = 0; x < kSize; ++x) {
            const uint8_t* p = &pixels[(y * kSize + x) * 4];
            if (!(p[0] == 255 && p[1] == 255 && p[2] == 255)) continue;
            const int cx = x - dx, cy = (kSize - 1 - y) - dy;
            if (!nearInk(cx, cy)) {
                ++stray;
            } else if (cx >= 0 && cx < W) {
                ++perGlyph[static_cast<size_t>(cx / pixelfont::kAdvance)];
            }
        }
    }
    EXPECT_EQ(stray, 0) << "ink away from the glyphs";
    for (size_t i = 0; i < perGlyph.size(); ++i) EXPECT_GT(perGlyph[i], 4) << "Hello"[i];
    // Centred on the node (pixel = world + 64), sized to its glyphs' ink.
    EXPECT_NEAR((text.minX + text.maxX + 1) / 2.0, 64.0, 1.0);
    EXPECT_NEAR((text.minY + text.maxY + 1) / 2.0, 64.0, 1.0);
    EXPECT_EQ(eval("comp.node.size.join(',')").toString(), std::to_string(want.maxX + 1 - want.minX) + ",40");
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
