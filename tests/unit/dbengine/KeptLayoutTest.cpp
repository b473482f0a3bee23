// The real-time display keeps the layout of its last full write and reuses
// it while nothing it read has changed. Two knights are fed the same seeded
// run of changes (slots, draw order, child armatures, animation, the
// display's settings and effect, textures losing and getting back their GL
// texture, displays returned and built again on the same node, geometry
// swapped, the atlas removed): one display keeps its layout, the other
// writes every frame from scratch and sets every effect copy up again. After
// every frame both must leave the same drawing: the same vertex and index
// bytes (indices counted from each display's first vertex) and the same
// draw list (ranges, blend factors, texture and key of each effect copy).
// No range may be drawn without a GL texture.
#include "EngineFixture.h"

#include "renderer/core/RendererUtils.h"
#include "renderer/core/Technique.h"

#include <algorithm>
#include <cstring>
#include <sstream>

namespace dbengine {
namespace {

QZSlot* slotOf(Armature* armature, const std::string& name) { return static_cast<QZSlot*>(armature->getSlot(name)); }

// A small generator of its own, so a seed gives the same run everywhere.
class Random {
public:
    explicit Random(uint64_t seed) : _state(seed * 0x9E3779B97F4A7C15ull + 1) {}
    uint32_t next() {
        _state ^= _state << 13;
        _state ^= _state >> 7;
        _state ^= _state << 17;
        return static_cast<uint32_t>(_state >> 16);
    }
    uint32_t below(uint32_t n) { return next() % n; }
    bool coin() { return (next() & 1u) != 0; }

private:
    uint64_t _state;
};

// What one display leaves for drawing.
struct Drawing {
    std::vector<uint8_t> vertices;   // from its first vertex to its last
    std::vector<uint16_t> indices;   // counted from its first vertex
    std::vector<int64_t> draws;      // per range: buffers, count, copy's look
    std::string problem;             // a range without a GL texture, or spread over buffers
};

bool operator==(const Drawing& a, const Drawing& b) {
    return a.vertices == b.vertices && a.indices == b.indices && a.draws == b.draws;
}

std::string describe(const Drawing& d) {
    std::ostringstream out;
    out << d.vertices.size() / 20 << " vertices, " << d.indices.size() << " indices, draws:";
    for (int64_t value : d.draws) out << ' ' << value;
    return out.str();
}

// The engine fixture with an effect whose pass has a texture property, so
// each effect copy shows the GL texture it was set up with, and a second
// effect of another hash.
class TexturedEffectTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        Pass::Properties properties;
        properties.emplace(tarvo2d::renderer::hashString("texture"),
                           tarvo2d::renderer::TechniqueParameter("texture",
                                                                 tarvo2d::renderer::TechniqueParameter::TEXTURE_2D));
        useEffectOf(new Pass("sprite", properties, {}));
        knightNative = knightTexture->getNativeTexture();
        swordNative = swordTexture->getNativeTexture();
        knightNative->retain();
        swordNative->retain();
        otherEffect = new EffectVariant(baseEffect);
        otherEffect->updateHash(9.0);
    }

    void TearDown() override {
        knightTexture->setNativeTexture(knightNative);
        swordTexture->setNativeTexture(swordNative);
        knightNative->release();
        swordNative->release();
        otherEffect->release();
        EngineTest::TearDown();
    }

    // The GL texture an effect copy was set up with.
    const void* textureOf(NodeProxy* n, size_t index) {
        EffectVariant* copy = variant(n, index);
        const tarvo2d::renderer::TechniqueParameter* texture =
            copy != nullptr ? copy->getProperty("texture") : nullptr;
        return texture != nullptr ? texture->getValue() : nullptr;
    }

    tarvo2d::renderer::Texture2D* knightNative = nullptr;
    tarvo2d::renderer::Texture2D* swordNative = nullptr;
    EffectVariant* otherEffect = nullptr;
};

class KeptLayoutDifferentialTest : public TexturedEffectTest, public ::testing::WithParamInterface<uint64_t> {
protected:
    // One side of the comparison: a node and the knight drawn on it.
    struct World {
        NodeProxy* node = nullptr;
        QZArmatureDisplay* display = nullptr;
        Armature* sword = nullptr;  // the weapon slot's child armature as built
        bool keep = true;
    };

    void build(World& world) {
        world.display = knight(world.node);
        world.display->setLayoutKeeping(world.keep);
        world.sword = slotOf(world.display->getArmature(), "weapon")->getChildArmature();
    }

    // The display goes back (its armature disposed) and a new one is built
    // on the same node.
    void rebuild(World& world) {
        auto found = std::find(displays.begin(), displays.end(), world.display);
        world.display->dispose();
        world.display->release();
        displays.erase(found);
        build(world);
    }

    Drawing drawingOf(const World& world) {
        Drawing out;
        CustomAssembler* assembler = assemblerOf(world.node);
        MeshBuffer* mb = mesh();
        const uint8_t* vb = mb->getVertexIO().getBuffer();
        const auto* ib = reinterpret_cast<const uint16_t*>(mb->getIndexIO().getBuffer());
        const uint32_t vertexBytes = mb->getVertexIO().getCurPos();
        const uint32_t indexCount = mb->getIndexIO().getCurPos() / 2;
        uint32_t first = UINT32_MAX;
        uint32_t last = 0;
        for (size_t k = 0; k < assembler->getIACount(); ++k) {
            const tarvo2d::renderer::InputAssembler* ia = assembler->getIA(k);
            if (ia->getVertexBuffer() != mb->getGLVertexBuffers()[0] ||
                ia->getIndexBuffer() != mb->getGLIndexBuffers()[0]) {
                out.problem = "a range outside the first buffer pair";
                return out;
            }
            const uint32_t start = static_cast<uint32_t>(ia->getStart());
            const uint32_t count = static_cast<uint32_t>(ia->getCount());
            if (start + count > indexCount) {
                out.problem = "a range beyond the written indices";
                return out;
            }
            for (uint32_t i = start; i < start + count; ++i) {
                first = std::min<uint32_t>(first, ib[i]);
                last = std::max<uint32_t>(last, ib[i]);
            }
        }
        if (first == UINT32_MAX) {
            first = last = 0;
        } else if ((last + 1) * 20u > vertexBytes) {
            out.problem = "an index beyond the written vertices";
            return out;
        } else {
            out.vertices.assign(vb + first * 20u, vb + (last + 1) * 20u);
        }
        out.draws.push_back(assembler->getUseModel());
        for (size_t k = 0; k < assembler->getIACount(); ++k) {
            const tarvo2d::renderer::InputAssembler* ia = assembler->getIA(k);
            const uint32_t start = static_cast<uint32_t>(ia->getStart());
            for (uint32_t i = start; i < start + static_cast<uint32_t>(ia->getCount()); ++i) {
                out.indices.push_back(static_cast<uint16_t>(ib[i] - first));
            }
            out.draws.push_back(ia->getCount());
            EffectVariant* copy = variant(world.node, k);
            if (copy == nullptr) {
                out.draws.push_back(-1);
                continue;
            }
            out.draws.push_back(static_cast<int64_t>(copy->getHash()));
            out.draws.push_back(copy->getEffect() == baseEffect ? 1 : 0);
            for (size_t state : {Pass::BLEND_SRC, Pass::BLEND_DST, Pass::BLEND_SRC_ALPHA, Pass::BLEND_DST_ALPHA,
                                 Pass::BLEND_EQ, Pass::BLEND_COLOR}) {
                out.draws.push_back(blendState(world.node, k, state));
            }
            const void* native = textureOf(world.node, k);
            out.draws.push_back(native == knightNative ? 1 : native == swordNative ? 2 : native == nullptr ? 0 : 3);
            if (native == nullptr && ia->getCount() > 0) {
                out.problem = "a range drawn without a GL texture";
            }
        }
        return out;
    }

    // Runs `steps` random changes from `seed`; answers the first step whose
    // frame differed (or -1), with what happened in `log`.
    int run(uint64_t seed, int steps, std::string& log) {
        World worlds[2];
        worlds[0].node = node;
        worlds[1].node = makeNode();
        worlds[1].keep = false;
        for (World& w : worlds) build(w);
        Random random(seed);
        const int16_t orders[3][5] = {{4, 3, 2, 1, 0}, {1, 0, 4, 2, 3}, {2, 4, 0, 3, 1}};
        const char* animations[3] = {"walk", "idle", ""};
        const int blendModes[5] = {0, 1, 10, 12, 13};
        bool atlasRemoved = false;
        std::ostringstream trail;
        for (int step = 0; step < steps; ++step) {
            const uint32_t op = random.below(20);
            const uint32_t a = random.next();
            const uint32_t b = random.next();
            float dt = 0.0f;
            trail << step << ":" << op << " ";
            for (World& w : worlds) {
                Armature* armature = w.display->getArmature();
                std::vector<QZSlot*> slots;
                for (Slot* slot : armature->getSlots()) slots.push_back(static_cast<QZSlot*>(slot));
                for (Slot* slot : w.sword->getSlots()) slots.push_back(static_cast<QZSlot*>(slot));
                QZSlot* slot = slots[a % slots.size()];
                QZSlot* shield = slotOf(armature, "shield");
                QZSlot* weapon = slotOf(armature, "weapon");
                switch (op) {
                    case 0: slot->setVisible(b % 3 != 0); break;
                    case 1: slot->setDisplayIndex(b % 3 == 0 ? -1 : 0); break;
                    case 2: {
                        ColorTransform color;
                        color.alphaMultiplier = static_cast<float>(b % 5) / 4.0f;
                        color.redMultiplier = static_cast<float>((b >> 4) % 3) / 2.0f;
                        slot->_setColor(color);
                        break;
                    }
                    case 3: slot->_blendMode = blendModes[b % 5]; break;
                    case 4: armature->_sortZOrder(b % 4 == 3 ? nullptr : orders[b % 4], 0); break;
                    case 5: weapon->_childArmature = b % 2 == 0 ? nullptr : w.sword; break;
                    case 6: {
                        const char* name = animations[b % 3];
                        if (*name != '\0') {
                            w.display->getAnimation()->play(name);
                        } else {
                            w.sword->getAnimation()->play("spin");
                        }
                        break;
                    }
                    case 7: case 8: dt = static_cast<float>(b % 4) / 60.0f; break;
                    case 9: w.display->setOpacityModifyRGB(b % 2 == 0); break;
                    case 10: w.display->setEffect(b % 2 == 0 ? effect : otherEffect); break;
                    case 11: w.display->setColor(tarvo2d::Color4B(255, b % 256, 128, (b >> 8) % 256)); break;
                    case 12: w.display->setBatchEnabled(b % 2 == 0); break;
                    case 13: *w.node->realOpacityPtr() = static_cast<uint8_t>(b % 3 == 0 ? 255 : b); break;
                    case 14: rebuild(w); break;
                    case 15: {
                        // A mesh of another size: the arrays replaced (grown)
                        // or cut down in place.
                        const uint32_t vertices = 3 + b % 6;
                        const uint32_t indices = 3 * (1 + (b >> 3) % 4);
                        shield->ensureVertexCapacity(vertices, indices);
                        for (uint32_t k = 0; k < vertices; ++k) {
                            shield->localVertices[k].x = static_cast<float>(k * 3 + b % 7);
                            shield->localVertices[k].y = static_cast<float>(k * 2);
                            shield->localVertices[k].u = static_cast<float>(k) / 8.0f;
                            shield->localVertices[k].v = 0.5f;
                        }
                        for (uint32_t k = 0; k < indices; ++k) {
                            shield->indices[k] = static_cast<uint16_t>((k * 5 + 1) % vertices);
                        }
                        break;
                    }
                    case 16: shield->_textureData = b % 2 == 0 ? slotOf(w.sword, "blade")->_textureData
                                                               : weapon->_textureData != nullptr
                                                                     ? weapon->_textureData
                                                                     : slotOf(armature, "body")->_textureData;
                        break;
                    default: break;
                }
            }
            // Changes outside the two armatures, made once for both.
            if (op == 17) {
                const bool lost = b % 2 == 0;
                (a % 2 == 0 ? knightTexture : swordTexture)
                    ->setNativeTexture(lost ? nullptr : a % 2 == 0 ? knightNative : swordNative);
            } else if (op == 18) {
                effect->updateHash(static_cast<double>(b % 3));
                otherEffect->updateHash(static_cast<double>(9 + b % 2));
            } else if (op == 19 && !atlasRemoved && step >= steps / 2 && b % 2 == 0) {
                // Late in the run, so most of it draws from the atlas.
                factory->removeTextureAtlasData("knight");
                atlasRemoved = true;
            }
            frame(dt);
            const Drawing kept = drawingOf(worlds[0]);
            const Drawing written = drawingOf(worlds[1]);
            if (!kept.problem.empty() || !written.problem.empty() || !(kept == written)) {
                std::ostringstream out;
                out << "step " << step << " (op " << op << "): kept " << kept.problem << " " << describe(kept)
                    << "\n  written " << written.problem << " " << describe(written) << "\n  ops " << trail.str();
                log = out.str();
                return step;
            }
        }
        return -1;
    }
};

TEST_P(KeptLayoutDifferentialTest, KeptFramesEqualFramesWrittenFromScratch) {
    std::string log;
    const uint64_t keptBefore = QZArmatureDisplay::keptFramesDrawn();
    EXPECT_EQ(run(GetParam(), 400, log), -1) << log;
    // The keeping display drew many of its frames (about 250 of 400) from
    // its kept layout.
    EXPECT_GT(QZArmatureDisplay::keptFramesDrawn() - keptBefore, 100u);
}

INSTANTIATE_TEST_SUITE_P(Seeds, KeptLayoutDifferentialTest, ::testing::Values(1u, 2u, 3u, 5u, 8u, 13u, 21u, 34u));

// A display that drew with premultiplied alpha goes away and a new one of the
// same armature is built on the same node without it: the effect copies the
// node's assembler still holds must be set up again for straight alpha, and
// the other way round.
TEST_F(TexturedEffectTest, ANewDisplayOnTheSameNodeBlendsByItsOwnPremultipliedFlag) {
    struct Case {
        bool before;
        bool after;
        int normalSource;  // the blend source of normal and add segments
    };
    const Case cases[] = {{true, false, 770}, {false, true, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.before ? "premultiplied, then straight" : "straight, then premultiplied");
        node = makeNode();
        QZArmatureDisplay* first = knight(node);
        first->setOpacityModifyRGB(c.before);
        frame(0.0f);
        frame(0.0f);
        first->dispose();
        frame(0.0f);
        QZArmatureDisplay* second = knight(node);
        second->setOpacityModifyRGB(c.after);
        for (int k = 0; k < 2; ++k) {
            frame(0.0f);
            ASSERT_GE(assemblerOf(node)->getIACount(), 3u);
            // Segments: body and cape (normal), arm (add), blade (normal), shield.
            for (size_t i = 0; i < assemblerOf(node)->getIACount(); ++i) {
                SCOPED_TRACE("segment " + std::to_string(i));
                EXPECT_EQ(blendState(node, i, Pass::BLEND_SRC), c.normalSource);
                EXPECT_EQ(blendState(node, i, Pass::BLEND_SRC_ALPHA), c.normalSource);
            }
            EXPECT_EQ(blendState(node, 1, Pass::BLEND_DST), 1);  // the arm adds
        }
        second->dispose();
        frame(0.0f);
    }
}

// Two looks of the first segment (the knight's body) that differ in one
// field, or in two fields whose bits a key packed into 32 bits would mix: the
// segment's effect copy must be set up for the look drawn now (its texture
// and blend factors), and carry a hash of its own (the batcher joins draws
// of equal hashes); the first look drawn again gets its hash back, so equal
// looks still batch. Real-time displays and cached displays alike.
TEST_F(TexturedEffectTest, EachLookOfASegmentHasAnEffectCopySetUpForIt) {
    // GL textures whose handles lie 2^16 and 2^24 above the knight's.
    auto nativeAt = [this](GLuint handle) {
        rec.nextId = handle;
        auto* native = new tarvo2d::renderer::Texture2D();
        tarvo2d::renderer::Texture::Options options;
        options.width = 64;
        options.height = 64;
        native->init(device, options);
        EXPECT_EQ(native->getHandle(), handle);
        return native;
    };
    const GLuint knightHandle = knightNative->getHandle();
    tarvo2d::renderer::Texture2D* natives[4] = {knightNative, swordNative, nativeAt(knightHandle + 0x10000u),
                                                 nativeAt(knightHandle + 0x1000000u)};
    struct Look {
        double effectHash = 0.0;
        int blendMode = 0;  // the body slot's
        bool premultiplied = false;
        bool batched = false;
        int texture = 0;  // in `natives`: the knight's, the sword's, 2^16 above, 2^24 above
    };
    struct Row {
        const char* what;
        Look a;
        Look b;
        bool cachedToo;  // the cache records blend modes: only rows that keep the body's
    };
    auto hashed = [](double hash) { Look look; look.effectHash = hash; return look; };
    auto blended = [](int mode, int texture = 0) { Look look; look.blendMode = mode; look.texture = texture; return look; };
    Look premultiplied;
    premultiplied.premultiplied = true;
    Look batched;
    batched.batched = true;
    Look batchedKnight = batched;
    Look spilledIntoBatch;
    spilledIntoBatch.texture = 3;
    const Row rows[] = {
        {"effect hash differing above its seventh bit", hashed(1.0), hashed(129.0), true},
        {"effect hash differing in its fraction", hashed(4.25), hashed(4.5), true},
        {"blend mode differing above 0xFF (add)", blended(1), blended(257), false},
        {"blend mode differing above 0xFF (multiply)", blended(10), blended(266), false},
        {"premultiplied flag", Look(), premultiplied, true},
        {"batching", Look(), batched, true},
        {"texture", Look(), blended(0, 1), true},
        {"texture 2^16 above, where the blend mode is one more", blended(1, 0), blended(0, 2), false},
        {"texture 2^24 above, where batching is on", batchedKnight, spilledIntoBatch, true},
    };
    auto factorsOf = [](const Look& look) {
        const int normalSource = look.premultiplied ? 1 : 770;
        switch (look.blendMode) {
            case 1: return std::make_pair(normalSource, 1);
            case 10: return std::make_pair(774, 771);
            case 12: return std::make_pair(1, 769);
            default: return std::make_pair(normalSource, 771);
        }
    };
    const double effectHash = effect->getHash();
    for (bool cachedDisplay : {false, true}) {
        for (const Row& row : rows) {
            if (cachedDisplay && !row.cachedToo) continue;
            SCOPED_TRACE(std::string(cachedDisplay ? "cached display: " : "real-time display: ") + row.what);
            node = makeNode();
            QZArmatureDisplay* live = cachedDisplay ? nullptr : knight(node);
            QZArmatureCacheDisplay* recorded = cachedDisplay ? cached("knight", false, node) : nullptr;
            if (recorded != nullptr) recorded->playAnimation("idle", 0);
            auto draw = [&](const Look& look) {
                effect->updateHash(look.effectHash);
                knightTexture->setNativeTexture(natives[look.texture]);
                if (live != nullptr) {
                    slotOf(live->getArmature(), "body")->_blendMode = look.blendMode;
                    live->setOpacityModifyRGB(look.premultiplied);
                    live->setBatchEnabled(look.batched);
                } else {
                    recorded->setOpacityModifyRGB(look.premultiplied);
                    recorded->setBatchEnabled(look.batched);
                }
                frame(0.0f);
                frame(0.0f);  // a second frame, kept where the display keeps
                EXPECT_EQ(textureOf(node, 0), natives[look.texture]);
                EXPECT_EQ(blendState(node, 0, Pass::BLEND_SRC), factorsOf(look).first);
                EXPECT_EQ(blendState(node, 0, Pass::BLEND_DST), factorsOf(look).second);
                EffectVariant* copy = variant(node, 0);
                return copy != nullptr ? copy->getHash() : 0.0;
            };
            const double first = draw(row.a);
            const double second = draw(row.b);
            EXPECT_NE(first, second) << "two looks carry one hash";
            EXPECT_EQ(draw(row.a), first);
            if (live != nullptr) {
                live->dispose();
            } else {
                recorded->dispose();
            }
            frame(0.0f);
        }
    }
    effect->updateHash(effectHash);
    natives[2]->release();
    natives[3]->release();
}

// Slots whose texture has lost its GL texture draw nothing, in a frame
// written from scratch and in one that kept its layout, and draw again when
// it comes back; no range is left with an effect copy without a texture.
TEST_F(TexturedEffectTest, SlotsWhoseTextureHasNoGLTextureAreNotDrawn) {
    for (bool keep : {true, false}) {
        SCOPED_TRACE(keep ? "layout kept" : "written from scratch");
        node = makeNode();
        QZArmatureDisplay* display = knight(node);
        display->setLayoutKeeping(keep);
        frame(0.0f);
        frame(0.0f);
        const size_t allVertices = vertices().size();
        ASSERT_EQ(allVertices, 20u);  // four quads and the blade's quad

        knightTexture->setNativeTexture(nullptr);
        for (int k = 0; k < 2; ++k) {
            frame(0.0f);
            // Only the blade, from the sword texture, is drawn.
            EXPECT_EQ(vertices().size(), 4u);
            EXPECT_EQ(indices().size(), 6u);
            ASSERT_EQ(assemblerOf(node)->getIACount(), 1u);
            EXPECT_EQ(textureOf(node, 0), swordNative);
        }
        knightTexture->setNativeTexture(knightNative);
        frame(0.0f);
        EXPECT_EQ(vertices().size(), allVertices);
        for (size_t i = 0; i < assemblerOf(node)->getIACount(); ++i) {
            EXPECT_NE(textureOf(node, i), nullptr) << "segment " << i;
        }
        display->dispose();
        frame(0.0f);
    }
}

}  // namespace
}  // namespace dbengine
