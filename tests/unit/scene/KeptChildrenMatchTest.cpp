// A parent with many children draws them from what its render traversal
// kept of them; the general walk reads every child afresh. Fed the same
// random sequence of changes (node opacity, colours, visibility and flags,
// assemblers replaced, cleared and rebuilt, effects, vertex formats, render
// data replaced and shrunk below a quad, local data, use-model,
// ignore-opacity, ranges, children added, removed and re-sorted, nodes
// destroyed and made again in their pool slot), both must draw the same
// bytes every frame: the buffers of every vertex format, the draw list and
// the render order; and leave the same assembler dirty words behind.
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

#include <algorithm>
#include <map>
#include <random>

namespace tarvo2d {
namespace renderer {
namespace testing {
namespace {

// Slot 0: the root; 1-20 its children at the start (more than the eight
// from which a parent keeps them); 21-27 wait outside the tree.
constexpr uint32_t kSlots = 28;
// build() puts slots 1 to 20 under the root; slots 21-27 get a node and an assembler but join the
// tree only through change cases 17 or 19.
constexpr uint32_t kFirstChildren = 20;
// Each step makes one change or one script write, sometimes with a second write, then draws a
// frame; a play is 300 frames.
constexpr int kSteps = 300;

// What one play of a sequence drew: one record per frame and the change
// made before it.
struct Play {
    // One record per step, as frame() wrote it.
    std::vector<std::string> frames;
    // Step descriptions; the two plays of a seed must match here before their frames are compared,
    // and the last few are printed on a mismatch.
    std::vector<std::string> changes;
    uint64_t keptMade = 0;  // kept children made during the play
};

// Plays each seeded sequence twice, once with parents keeping children and once walking them
// afresh; build() and finish() reset all per-play state so the second play starts where the first
// did.
class KeptChildrenMatchTest : public SpriteSceneTest {
protected:
    void SetUp() override {
        SpriteSceneTest::SetUp();
        defineQuads();
        // Each vertex is five 4-byte words: x, y, two uv values and a colour written through a
        // Uint32Array on the same buffer, so word i*5+4 is vertex i's colour.
        eval(R"(
            // A triangle: fewer vertices than a quad (no sprite draws it).
            function tri(x, y) {
                var v = new Float32Array(15), c = new Uint32Array(v.buffer);
                var pos = [[x, y], [x + 10, y], [x, y + 10]];
                for (var i = 0; i < 3; ++i) {
                    v[i * 5] = pos[i][0]; v[i * 5 + 1] = pos[i][1];
                    v[i * 5 + 2] = i / 3; v[i * 5 + 3] = 1 - i / 3; c[i * 5 + 4] = 0xff3264c8;
                }
                return {v: v, i: new Uint16Array([0, 1, 2])};
            })");
        // The same layout as `format` under another object, and one
        // without colour.
        formats = {format,
                   new VertexFormat({{ATTR_POSITION, 2, GL_FLOAT, false},
                                     {ATTR_UV0, 2, GL_FLOAT, false},
                                     {ATTR_COLOR, 4, GL_UNSIGNED_BYTE, true}}),
                   new VertexFormat({{ATTR_POSITION, 2, GL_FLOAT, false}, {ATTR_UV0, 2, GL_FLOAT, false}})};
        // Only the two formats made here go to owned; formats[0] is the fixture's.
        owned.push_back(formats[1]);
        owned.push_back(formats[2]);
    }
    void TearDown() override {
        // The switch is static, so a play with kept == false would leave it off for later tests.
        NodeProxy::setChildrenKept(true);
        SpriteSceneTest::TearDown();
    }

    // One play of the sequence of `seed`, parents keeping their children
    // or not.
    Play play(uint32_t seed, bool kept) {
        // Set before build() so every node of the play is made under the same setting.
        NodeProxy::setChildrenKept(kept);
        // The same seed makes both plays draw the same random numbers in the same order, so long
        // as every branch that consumes them goes the same way in both.
        random.seed(seed);
        build();
        Play out;
        // keptChildrenMade() is a running total, so the play's share is the difference across its
        // steps.
        const uint64_t keptBefore = NodeProxy::keptChildrenMade();
        for (int step = 0; step < kSteps; ++step) {
            // Half the steps change the scene; the others only write what
            // script writes every frame (which makes frames rewrite
            // vertices and opacity, so that a field kept stale shows).
            std::string what = coin() ? change() : scriptWrite();
            // About a quarter of steps add a second script write after the first.
            if (pick(4) == 0) what += "; " + scriptWrite();
            out.changes.push_back(what);
            out.frames.push_back(frame());
        }
        out.keptMade = NodeProxy::keptChildrenMade() - keptBefore;
        // Every node is destroyed before returning, so the next play builds into an empty scene.
        finish();
        return out;
    }

    // Returns a value in [0, n); n must not be zero. For example, pick(25) picks one of change()'s
    // cases 0 to 24.
    uint32_t pick(uint32_t n) { return static_cast<uint32_t>(random() % n); }
    bool coin() { return pick(2) == 0; }
    // A child slot (1 and up).
    uint32_t anyChild() { return 1 + pick(kSlots - 1); }
    // Script expression for this play's unit, the index makeUnit returned in build().
    std::string unitOf() const { return "units[" + std::to_string(unit) + "]"; }
    // A new script value `name` = `code`, kept by the play's table `P`.
    se::Value keep(const std::string& code) {
        // Each value gets its own entry, P[0], P[1] and so on; build() resets both P and the
        // counter at the start of a play.
        const std::string name = "P[" + std::to_string(made++) + "]";
        return eval(name + " = " + code);
    }

    RenderDataList* makeList(const std::string& mesh0, bool secondMesh) {
        auto* list = new RenderDataList();
        lists.push_back(list);
        // The name is taken before keep() advances made, so it names the entry that keep() writes
        // next: with made at 5, meshOf gets "P[5]", keep() writes P[5] and made becomes 6.
        meshOf[list] = "P[" + std::to_string(made) + "]";
        se::Value q = keep(mesh0);
        se::Value v, i;
        q.toObject()->getProperty("v", &v);
        q.toObject()->getProperty("i", &i);
        list->updateMesh(0, v.toObject(), i.toObject());
        if (secondMesh) {
            // A second mesh at x 0 to 89, y -40; its entry is not recorded in meshOf, so colour
            // writes reach only mesh 0.
            se::Value q1 = keep("quad(" + std::to_string(pick(90)) + ", -40)");
            q1.toObject()->getProperty("v", &v);
            q1.toObject()->getProperty("i", &i);
            list->updateMesh(1, v.toObject(), i.toObject());
        }
        return list;
    }
    std::string someQuad() {
        // x runs from -60 to 59 and y from -40 to 39.
        const int x = static_cast<int>(pick(120)) - 60;
        const int y = static_cast<int>(pick(80)) - 40;
        return "quad(" + std::to_string(x) + ", " + std::to_string(y) + ")";
    }
    void giveArrays(Assembler* a) {
        // Each assembler starts with its own one-word dirty array holding 2.
        a->setDirty(keep("new Uint32Array([2])").toObject());
        listFor[a] = makeList(someQuad(), pick(3) == 0);
        a->setRenderDataList(listFor[a]);
        // A quarter get the same layout under another object; the colourless format arrives only
        // through change case 8.
        a->setVertexFormat(formats[pick(4) == 0 ? 1 : 0]);
        a->updateEffect(0, effects[pick(static_cast<uint32_t>(effects.size()))]);
        // Only sprite kinds take local data: four floats -h, -h, h, h+1 with h from 2 to 7.
        if (auto* sprite = dynamic_cast<AssemblerSprite*>(a)) {
            const int half = 2 + static_cast<int>(pick(6));
            sprite->setLocalData(keep("new Float32Array([-" + std::to_string(half) + ", -" + std::to_string(half) +
                                      ", " + std::to_string(half) + ", " + std::to_string(half + 1) + "])")
                                     .toObject());
        }
    }
    // Kinds: mostly the game's sprite; the default copy now and then.
    Assembler* makeAssembler() {
        // One in six is the default Assembler, the rest sprites; every assembler made stays in the
        // list, replaced ones too, so frame() and finish() reach it.
        Assembler* a = pick(6) == 0 ? new Assembler() : static_cast<Assembler*>(new SimpleSprite2D());
        assemblers.push_back(a);
        giveArrays(a);
        return a;
    }
    Assembler* assemblerOf(uint32_t slot) {
        return nodes[slot] != nullptr ? static_cast<Assembler*>(nodes[slot]->getAssembler()) : nullptr;
    }
    void placeUnder(uint32_t slot, int32_t parent) {
        // A negative parent also passes -1 as the unit, detaching the node.
        setParent(nodes[slot], parent < 0 ? -1 : static_cast<int32_t>(unit), parent);
        nodes[slot]->updateLevel();
    }
    void makeNode(uint32_t slot) {
        nodes[slot] = proxy(unit, slot);
        // A fresh node, also one remade by case 19, starts with the bits the moves (0x4), opacity
        // writes (0x20) and render flag toggle (0x80) use, and culling mask 1.
        eval("var u = " + unitOf() + "; u.dirty[" + std::to_string(slot) + "] = 0x4 | 0x20 | 0x80; u.cullingMask[" +
             std::to_string(slot) + "] = 1;");
        // The root, slot 0, never has an assembler.
        if (slot != 0) {
            nodes[slot]->setAssembler(makeAssembler());
        }
    }

    void build() {
        eval("var P = {};");
        made = 0;
        unit = makeUnit(kSlots);
        // Each slot gets a translation, a turn of i*0.3 about z, an x scale of 1+i/25 and opacity
        // 255-5i (slot 27 gets 120); every slot but the root gets two skew values.
        eval("var u = " + unitOf() + R"(;
            u.cullingMask.fill(1);
            for (var i = 0; i < )" + std::to_string(kSlots) + R"(; ++i) {
                var angle = i * 0.3;
                u.trs.set([i * 4 - 40, 15 - i * 2, 0, 0, 0, Math.sin(angle / 2), Math.cos(angle / 2),
                           1 + i / 25, 1, 1], i * 10);
                u.opacity[i] = 255 - i * 5;
            }
            // Drawn skewed by the visit traversal only.
            for (var k = 1; k < )" + std::to_string(kSlots) + R"(; ++k) u.skew.set([k % 7, -5], k * 2);)");
        effects.clear();
        // Three fresh effects per play, all handed to owned.
        for (int i = 0; i < 3; ++i) {
            effects.push_back(scenefixture::newSpriteEffect());
            owned.push_back(effects.back());
        }
        nodes.assign(kSlots, nullptr);
        for (uint32_t i = 0; i < kSlots; ++i) makeNode(i);
        for (uint32_t i = 1; i <= kFirstChildren; ++i) placeUnder(i, 0);
        // The root's level is updated once all 20 children are placed.
        nodes[0]->updateLevel();
    }
    void finish() {
        for (NodeProxy* n : nodes) n->destroyImmediately();
        nodes.clear();
        // Everything made during the play goes to owned; the maps are cleared because their keys
        // belong to this play only.
        for (Ref* r : assemblers) owned.push_back(r);
        for (Ref* r : lists) owned.push_back(r);
        assemblers.clear();
        lists.clear();
        listFor.clear();
        meshOf.clear();
    }

    // A write of script into the arrays (no setter runs), described.
    std::string scriptWrite() {
        // A slot from 1 to 27, so any child, joined or waiting.
        const uint32_t slot = anyChild();
        const std::string s = std::to_string(slot);
        Assembler* a = assemblerOf(slot);
        switch (pick(3)) {
            case 0:
                // No assembler, or its dirty array set to null by case 21: nothing is written and
                // "no write on" is returned.
                if (a == nullptr || a->getDirtyWord() == nullptr) break;
                *a->getDirtyWord() |= ASSEMBLER_OPACITY | ASSEMBLER_VERTICES;
                return "opacity and vertices asked for on " + s;
            case 1:
                // XOR with 0x55 always changes the value, e.g. 255 becomes 170.
                eval(unitOf() + ".opacity[" + s + "] ^= 0x55; " + unitOf() + ".dirty[" + s + "] |= 0x20");
                return "opacity written on " + s;
            default:
                // Index slot*10+1 is the second of the slot's ten trs values, written by build()
                // as its second translation coordinate.
                eval(unitOf() + ".trs[" + std::to_string(slot * 10 + 1) + "] += 3; " + unitOf() + ".dirty[" + s +
                     "] |= 0x4");
                return "moved " + s;
        }
        return "no write on " + s;
    }

    // One change to the scene, described.
    std::string change() {
        // Every case draws its random numbers in a fixed order; a case whose needs are not met
        // breaks out and the step is "nothing on".
        const uint32_t slot = anyChild();
        const std::string s = std::to_string(slot);
        const std::string u = unitOf();
        NodeProxy* node = nodes[slot];
        Assembler* a = assemblerOf(slot);
        switch (pick(25)) {
            case 0: {
                static const uint8_t kOpacity[] = {0, 40, 128, 200, 255};
                const uint8_t o = kOpacity[pick(5)];
                node->setOpacity(o);
                return "opacity " + std::to_string(o) + " on " + s;
            }
            case 1: {
                // A vertex colour written in place by script.
                RenderDataList* list = listOf(a);
                if (list == nullptr) break;
                // pick(3)*5+4 is word 4, 9 or 14, the colour of vertex 0, 1 or 2, which a triangle
                // also has.
                eval("new Uint32Array(" + meshOf[list] + ".v.buffer)[" + std::to_string(pick(3) * 5 + 4) + "] = 0x" +
                     (coin() ? "80ff00ff" : "ff00ff80"));
                return "colour written on " + s;
            }
            case 2:
                node->enableVisit(!node->isVisitEnabled());
                return std::string(node->isVisitEnabled() ? "visit on " : "visit off ") + s;
            case 3:
                eval(u + ".dirty[" + s + "] ^= 0x80");
                return "render flag toggled on " + s;
            case 4:
                // The offset runs from -4 to 4 and may be 0; the dirty bit is set either way.
                eval(u + ".trs[" + std::to_string(slot * 10) + "] += " + std::to_string(int(pick(9)) - 4) + "; " + u +
                     ".dirty[" + s + "] |= 0x4");
                return "moved " + s;
            case 5:
                // The replaced assembler stays in assemblers, so frame() still records its dirty
                // word.
                node->setAssembler(makeAssembler());
                return "assembler replaced on " + s;
            case 6:
                node->clearAssembler();
                return "assembler cleared on " + s;
            case 7: {
                if (a == nullptr) break;
                // Range 1 in a fifth of cases; a null effect in one in six.
                const size_t range = pick(5) == 0 ? 1 : 0;
                Effect* effect = pick(6) == 0 ? nullptr : effects[pick(3)];
                a->updateEffect(range, effect);
                return "effect on " + s;
            }
            case 8:
                if (a == nullptr) break;
                // A null format in one in six, otherwise any of the three, the colourless one
                // included.
                a->setVertexFormat(pick(6) == 0 ? nullptr : formats[pick(3)]);
                return "vertex format on " + s;
            case 9:
            case 10:
            case 11: {
                RenderDataList* list = listOf(a);
                if (list == nullptr) break;
                const bool shrink = coin();
                // Taken before keep(), as in makeList(), so meshOf follows the new mesh 0 and
                // later colour writes reach it.
                const std::string name = "P[" + std::to_string(made) + "]";
                se::Value q = keep(shrink ? "tri(" + std::to_string(pick(50)) + ", 5)" : someQuad());
                se::Value v, i;
                q.toObject()->getProperty("v", &v);
                q.toObject()->getProperty("i", &i);
                list->updateMesh(0, v.toObject(), i.toObject());
                meshOf[list] = name;
                return (shrink ? "render data shrunk to a triangle on " : "render data a quad again on ") + s;
            }
            case 12:
                if (a == nullptr || a->getDirtyWord() == nullptr) break;
                *a->getDirtyWord() |= ASSEMBLER_OPACITY;
                return "opacity bit on " + s;
            case 13: {
                auto* sprite = dynamic_cast<AssemblerSprite*>(a);
                if (sprite == nullptr) break;
                if (coin()) {
                    sprite->setLocalData(keep(coin() ? "new Float32Array([-3, -4, 6, " + std::to_string(pick(9)) + "])"
                                                     : "new Float32Array([1, 2])")
                                             .toObject());
                    // The coin is drawn only when a word exists; both plays agree on that while
                    // their scenes match, so the sequence stays in step.
                    if (uint32_t* word = sprite->getDirtyWord(); word != nullptr && coin()) *word |= ASSEMBLER_VERTICES;
                    return "local data replaced on " + s;
                }
                if (uint32_t* word = sprite->getDirtyWord()) *word |= ASSEMBLER_VERTICES;
                return "vertices asked for on " + s;
            }
            case 14:
                if (a == nullptr) break;
                a->setUseModel(pick(3) == 0);
                return "use-model on " + s;
            case 15:
                // Only a third of the draws go on; with no assembler, pick() is not called at all.
                if (a == nullptr || pick(3) != 0) break;
                a->ignoreOpacityFlag();
                eval(u + ".opacity[" + s + "] ^= 0x55; " + u + ".dirty[" + s + "] |= 0x20");
                return "opacity ignored on " + s + ", then its opacity written";
            case 16: {
                if (a == nullptr) break;
                const uint32_t which = pick(3);
                const size_t range = pick(4) == 0 ? 1 : 0;
                const bool all = coin();
                // Vertices 0 to 4 or all (-1), indices 0 to 6 or all, or mesh index -1, 0 or 1.
                if (which == 0) {
                    a->updateVerticesRange(range, 0, all ? -1 : 4);
                } else if (which == 1) {
                    a->updateIndicesRange(range, 0, all ? -1 : 6);
                } else {
                    a->updateMeshIndex(range, static_cast<int32_t>(pick(3)) - 1);
                }
                return "range on " + s;
            }
            case 17: {
                // A child is removed; a detached node is added under the root, or in about a
                // quarter of cases under another direct child of the root, but only if it has no
                // children of its own.
                if (node->getParent() != nullptr) {
                    placeUnder(slot, -1);
                    return "removed " + s;
                }
                // Now and then below another child, which then has a child of
                // its own.
                const uint32_t other = anyChild();
                if (pick(4) == 0 && other != slot && nodes[other]->getParent() == nodes[0] &&
                    node->getChildren().empty()) {
                    placeUnder(slot, static_cast<int32_t>(other));
                    return "added " + s + " below " + std::to_string(other);
                }
                placeUnder(slot, 0);
                return "added " + s;
            }
            case 18:
                node->setLocalZOrder(static_cast<int32_t>(pick(7)) - 3);
                return "z order of " + s;
            case 19: {
                const bool wasChild = node->getParent() != nullptr;
                node->destroyImmediately();
                // A fresh node and assembler in the same slot; it rejoins under the root if it had
                // any parent, even another child.
                makeNode(slot);
                if (wasChild) placeUnder(slot, 0);
                return "node made again in slot " + s;
            }
            case 20:
                if (a == nullptr) break;
                // Rebuilt: reset, then new arrays, list, format, effect and, for sprites, local
                // data.
                a->reset();
                giveArrays(a);
                return "assembler rebuilt on " + s;
            case 24:
                if (a == nullptr) break;
                a->reset();
                return "assembler reset on " + s;
            case 21:
                if (a == nullptr) break;
                // Half the time the dirty array is removed, otherwise a new word of 0 to 3.
                a->setDirty(coin() ? nullptr : keep("new Uint32Array([" + std::to_string(pick(4)) + "])").toObject());
                return "dirty array on " + s;
            case 22:
                if (a == nullptr) break;
                // A null list in a fifth; listFor is updated too, so listOf() and case 1 see the
                // same list.
                listFor[a] = pick(5) == 0 ? nullptr : makeList(someQuad(), coin());
                a->setRenderDataList(listFor[a]);
                return "render data list on " + s;
            case 23:
                if (coin()) {
                    node->switchTraverseToVisit();
                } else {
                    node->switchTraverseToRender();
                }
                return "traverse handle on " + s;
        }
        return "nothing on " + s;
    }

    // The render data list an assembler was last given here, or null.
    RenderDataList* listOf(Assembler* a) {
        // Null when the assembler is null or its list was set to null.
        auto found = listFor.find(a);
        return found != listFor.end() ? found->second : nullptr;
    }

    // What a frame drew.
    std::string frame() {
        // Per format, vertex and index bytes (two bytes an index) then '|'; per model, its effect,
        // node, mask, world matrix, buffer, start and count; then '|', each slot's render order
        // and each assembler's dirty word.
        flow->render(nodes[0], 0.016f);
        std::string out;
        ModelBatcher* batcher = flow->getBatcher();
        std::vector<const void*> buffers;
        for (VertexFormat* f : formats) {
            MeshBuffer* buffer = batcher->getBuffer(f);
            // Each play allocates its own objects, so buffers, effects and nodes are written as
            // positions in these tables, not as addresses.
            buffers.push_back(buffer->getVertexBuffer());
            out.append(reinterpret_cast<const char*>(buffer->getVertexData()), buffer->getByteOffset());
            out.append(reinterpret_cast<const char*>(buffer->getIndexData()), buffer->getIndexOffset() * 2u);
            out.push_back('|');
        }
        const std::vector<const void*> effectTable(effects.begin(), effects.end());
        const std::vector<const void*> nodeTable(nodes.begin(), nodes.end());
        for (Model* model : scene->getModels()) {
            InputAssembler& ia = model->getInputAssembler();
            appendValue(out, indexOf(model->getEffect(), effectTable));
            appendValue(out, indexOf(model->getNode(), nodeTable));
            appendValue(out, model->getCullingMask());
            appendValue(out, model->getWorldMatrix());
            appendValue(out, indexOf(ia.getVertexBuffer(), buffers));
            appendValue(out, ia.getStart());
            appendValue(out, ia.getCount());
        }
        out.push_back('|');
        for (NodeProxy* n : nodes) appendValue(out, n->getRenderOrder());
        // An assembler without a dirty word writes 0xdead in its place.
        for (Assembler* a : assemblers) appendValue(out, a->getDirtyWord() != nullptr ? *a->getDirtyWord() : 0xdeadu);
        return out;
    }
    template <class T>
    static void appendValue(std::string& out, const T& value) {
        out.append(reinterpret_cast<const char*>(&value), sizeof value);
    }
    static int32_t indexOf(const void* p, const std::vector<const void*>& table) {
        auto found = std::find(table.begin(), table.end(), p);
        // Null gives -1 and a pointer outside the table gives -2; nodes[3] in nodeTable gives 3.
        return found != table.end() ? static_cast<int32_t>(found - table.begin()) : (p == nullptr ? -1 : -2);
    }

    GLRecorder rec;
    std::vector<VertexFormat*> formats;
    // Seeded again at the start of each play.
    std::mt19937 random;
    uint32_t unit = 0;
    // Counts the P entries made so far; it names the next one.
    uint32_t made = 0;
    std::vector<NodeProxy*> nodes;
    std::vector<Effect*> effects;
    std::vector<Assembler*> assemblers;
    std::vector<RenderDataList*> lists;
    std::map<Assembler*, RenderDataList*> listFor;  // the list each assembler was given last
    std::map<RenderDataList*, std::string> meshOf;  // the script name of each list's mesh 0 {v, i}
};

TEST_F(KeptChildrenMatchTest, KeptChildrenDrawWhatTheGeneralWalkDraws) {
    // Each seed plays the general walk first, then the kept children.
    const uint32_t seeds[] = {1, 2, 3, 17, 99, 2024};
    for (uint32_t seed : seeds) {
        const Play general = play(seed, false);
        const Play kept = play(seed, true);
        // Fatal on a mismatch: with different changes, the frames would compare different scenes.
        ASSERT_EQ(general.changes, kept.changes) << "seed " << seed << ": the two plays made other changes";
        // Only the second play kept children, and it made them again and
        // again as the changes came.
        EXPECT_EQ(general.keptMade, 0u) << "seed " << seed;
        // More than ten shows the kept path was rebuilt often, not just once at the start.
        EXPECT_GT(kept.keptMade, 10u) << "seed " << seed;
        for (size_t step = 0; step < general.frames.size(); ++step) {
            if (general.frames[step] != kept.frames[step]) {
                std::string recent;
                // Up to four changes, the failing step's and the three before it; only the first
                // differing frame of each seed is reported.
                for (size_t k = step >= 3 ? step - 3 : 0; k <= step; ++k) {
                    recent += "\n  step " + std::to_string(k) + ": " + kept.changes[k];
                }
                ADD_FAILURE() << "seed " << seed << ": the kept children drew another frame at step " << step
                              << " of " << general.frames.size() << "; the changes up to it:" << recent;
                break;
            }
        }
    }
}

}  // namespace
}  // namespace testing
}  // namespace renderer
}  // namespace tarvo2d
