// DragonBones runtime benchmarks, each beside a baseline:
// - per-frame update of 50, 200 and 500 armatures playing a walk cycle,
//   live against the same scene with the runtime's frame cache built (the
//   engine's armature cache of baked frames is a later piece), and against a
//   flat loop doing only the arithmetic a frame needs (interpolate each
//   bone's key frames, build its matrix, concatenate with the parent);
// - parsing: the JSON parser and the binary parser against a RapidJSON DOM
//   parse of the same text (bytes per second);
// - skinning: world positions of a weighted mesh per vertex-bone pair,
//   against a flat loop over pre-flattened weights.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include <rapidjson/document.h>

#include "../tests/unit/dragonbones/BinaryConverter.h"
#include "BenchRatio.h"
#include "editor-support/dragonbones/animation/Animation.h"
#include "editor-support/dragonbones/armature/Armature.h"
#include "editor-support/dragonbones/armature/Constraint.h"
#include "editor-support/dragonbones/armature/Skinning.h"
#include "editor-support/dragonbones/armature/Slot.h"
#include "editor-support/dragonbones/parser/BinaryDataParser.h"
#include "editor-support/dragonbones/parser/JSONDataParser.h"

using namespace dragonBones;

namespace {

// Twenty-four bones in one chain, and a 64-vertex mesh with four bone influences per vertex, so
// skinning covers 256 vertex-bone pairs.
constexpr int kBones = 24;
constexpr int kMeshVertices = 64;
constexpr int kBonesPerVertex = 4;

// A chain of bones with a walk cycle on every bone, one image slot per bone
// and a mesh weighted over four bones per vertex; `extraAnimations` copies of
// the walk make the file larger for the parse benchmarks.
std::string makeSkeleton(int extraAnimations) {
    // The root bone has no parent and no transform. Every later bone hangs off the one before, 10
    // units along x, with skew i % 7; bone 9 gets skX = skY = 2.
    std::string bones = "{\"name\":\"b0\"}";
    std::string slots;
    std::string skins;
    for (int i = 1; i < kBones; ++i) {
        bones += ",{\"name\":\"b" + std::to_string(i) + "\",\"parent\":\"b" + std::to_string(i - 1) +
                 "\",\"length\":10,\"transform\":{\"x\":10,\"skX\":" + std::to_string(i % 7) + ",\"skY\":" +
                 std::to_string(i % 7) + "}}";
    }
    // One slot per bone, named s0..s23, each showing the same image display "img".
    for (int i = 0; i < kBones; ++i) {
        if (i > 0) {
            slots += ",";
            skins += ",";
        }
        slots += "{\"name\":\"s" + std::to_string(i) + "\",\"parent\":\"b" + std::to_string(i) + "\"}";
        skins += "{\"name\":\"s" + std::to_string(i) + "\",\"display\":[{\"name\":\"img\"}]}";
    }
    std::string vertices, uvs, triangles, weights, bonePose;
    for (int v = 0; v < kMeshVertices; ++v) {
        // The vertices lie on an 8 × 8 grid 5 units apart; v = 9 sits at (5, 5).
        vertices += (v ? "," : "") + std::to_string(v % 8 * 5) + "," + std::to_string(v / 8 * 5);
        uvs += (v ? "," : "") + std::string("0.5,0.5");
        // Each vertex's weights are written as a bone count followed by (bone index, weight)
        // pairs. Four weights of 0.25 sum to one, and vertex 22 uses bones 22, 23, 0 and 1.
        weights += (v ? "," : "") + std::to_string(kBonesPerVertex);
        for (int b = 0; b < kBonesPerVertex; ++b) {
            weights += "," + std::to_string((v + b) % kBones) + ",0.25";
        }
    }
    // t steps by three while t + 2 < 64. That gives 21 triangles, the last being 60, 61, 62, so
    // vertex 63 is in none.
    for (int t = 0; t + 2 < kMeshVertices; t += 3) {
        triangles += (t ? "," : "") + std::to_string(t) + "," + std::to_string(t + 1) + "," + std::to_string(t + 2);
    }
    for (int b = 0; b < kBones; ++b) {
        // Per bone: its index, then six matrix numbers that differ only in the translation b × 10.
        bonePose += (b ? "," : "") + std::to_string(b) + ",1,0,0,1," + std::to_string(b * 10) + ",0";
    }
    // The mesh slot is added after the 24 bone slots and hangs on b0, so the armature has 25
    // slots.
    slots += ",{\"name\":\"mesh\",\"parent\":\"b0\"}";
    skins += ",{\"name\":\"mesh\",\"display\":[{\"type\":\"mesh\",\"name\":\"m\",\"vertices\":[" + vertices +
             "],\"uvs\":[" + uvs + "],\"triangles\":[" + triangles + "],\"weights\":[" + weights +
             "],\"slotPose\":[1,0,0,1,0,0],\"bonePose\":[" + bonePose + "]}]}";
    // Every bone gets the same 30-frame cycle: x goes 0 → 4 → 0 over two 15-frame tweens, and
    // rotation goes −10 → 15 → −10. The first rotation key eases along a curve.
    auto walk = [](const std::string& name) {
        std::string timelines;
        for (int i = 0; i < kBones; ++i) {
            timelines += (i ? "," : "") + std::string("{\"name\":\"b") + std::to_string(i) +
                         "\",\"translateFrame\":[{\"duration\":15,\"tweenEasing\":0,\"x\":0},{\"duration\":15,\"tweenEasing\":0,\"x\":4},{\"duration\":0,\"x\":0}]"
                         ",\"rotateFrame\":[{\"duration\":10,\"curve\":[0.3,0,0.7,1],\"rotate\":-10},{\"duration\":20,\"tweenEasing\":0,\"rotate\":15},{\"duration\":0,\"rotate\":-10}]}";
        }
        // At the file's frameRate of 30, a duration of 30 frames is one second.
        return "{\"name\":\"" + name + "\",\"duration\":30,\"playTimes\":0,\"bone\":[" + timelines + "]}";
    };
    std::string animations = walk("walk");
    // The copies are named walk0, walk1, … and only enlarge the text. build() plays only "walk".
    for (int i = 0; i < extraAnimations; ++i) {
        animations += "," + walk("walk" + std::to_string(i));
    }
    return "{\"version\":\"5.5\",\"frameRate\":30,\"armature\":[{\"name\":\"a\",\"bone\":[" + bones +
           "],\"slot\":[" + slots + "],\"skin\":[{\"slot\":[" + skins + "]}],\"animation\":[" + animations + "]}]}";
}

// Events are ignored and nothing is drawn. The proxy only keeps the armature between dbInit and
// dbClear so getArmature and getAnimation can answer.
class BenchProxy : public IArmatureProxy {
public:
    Armature* armature = nullptr;
    bool hasDBEventListener(const std::string&) const override { return false; }
    void dispatchDBEvent(const std::string&, EventObject*) override {}
    void addDBEventListener(const std::string&, const std::function<void(EventObject*)>&) override {}
    void removeDBEventListener(const std::string&, const std::function<void(EventObject*)>&) override {}
    void dbInit(Armature* value) override { armature = value; }
    void dbClear() override { armature = nullptr; }
    void dbUpdate() override {}
    void dbRender() override {}
    void dispose(bool) override {}
    Armature* getArmature() const override { return armature; }
    Animation* getAnimation() const override { return armature != nullptr ? armature->getAnimation() : nullptr; }
    uint32_t getRenderOrder() const override { return 0; }
};

// Every display hook is empty, so a frame costs only the runtime's own arithmetic. raw and mesh
// are never read; their addresses serve as the display objects.
class BenchSlot : public Slot {
    BIND_CLASS_TYPE_A(BenchSlot);

public:
    char raw = 'r';
    char mesh = 'm';
    void _initDisplay(void*, bool) override {}
    void _disposeDisplay(void*, bool) override {}
    void _onUpdateDisplay() override {}
    void _addDisplay() override {}
    void _replaceDisplay(void*, bool) override {}
    void _removeDisplay() override {}
    void _updateZOrder() override {}
    void _updateFrame() override {}
    void _updateMesh() override {}
    void _updateTransform() override {}
    void _identityTransform() override {}
    void _updateVisible() override {}
    void _updateBlendMode() override {}
    void _updateColor() override {}
};

// One parsed skeleton shared by all runtime benchmarks. proxies owns each built armature's proxy
// and must be cleared only after those armatures are returned to the pool.
struct World {
    std::string text;
    std::vector<char> binary;
    DragonBonesData* data = nullptr;
    DragonBones runtime{nullptr};
    std::vector<std::unique_ptr<BenchProxy>> proxies;

    // Builds one armature by hand: bones in sortedBones order, then each slot with its
    // default-skin displays.
    Armature* build(bool cached) {
        ArmatureData* armatureData = data->getArmature("a");
        proxies.push_back(std::make_unique<BenchProxy>());
        auto* armature = BaseObject::borrowObject<Armature>();
        // The same proxy object is passed in both proxy roles.
        armature->init(armatureData, proxies.back().get(), proxies.back().get(), &runtime);
        for (BoneData* boneData : armatureData->sortedBones) {
            BaseObject::borrowObject<Bone>()->init(boneData, armature);
        }
        for (SlotData* slotData : armatureData->sortedSlots) {
            auto* slot = BaseObject::borrowObject<BenchSlot>();
            slot->init(slotData, armature, &slot->raw, &slot->mesh);
            const auto* displays = armatureData->defaultSkin->getDisplays(slotData->name);
            slot->setRawDisplayDatas(displays);
            std::vector<DisplayEntry> list;
            for (DisplayData* display : *displays) {
                // Mesh displays point at the slot's mesh char and all others at its raw char, so
                // each display entry has a distinct non-null object.
                list.push_back(display->getType() == DisplayType::Mesh ? DisplayEntry(&slot->mesh, DisplayType::Mesh)
                                                                       : DisplayEntry(&slot->raw, DisplayType::Image));
            }
            slot->_setDisplayList(list);
            // Shows display 0, the only display each slot has.
            slot->_setDisplayIndex(0, true);
        }
        // Marks the whole armature for update and runs a zero-length step, so the bind pose is
        // computed before any frame cache is set or the walk starts.
        armature->invalidUpdate("", true);
        armature->advanceTime(0.0f);
        if (cached) {
            // A cache rate of 30 matches the file's frame rate. Only the frame-cache benchmark
            // sets it.
            armature->setCacheFrameRate(30);
        }
        armature->getAnimation()->play("walk", 0);
        return armature;
    }
};

World& world() {
    // The world is created once, on first use, and never freed, so armatures built in any
    // benchmark share one parsed DragonBonesData.
    static World* w = [] {
        auto* created = new World();
        created->text = makeSkeleton(0);
        JSONDataParser parser;
        created->data = parser.parseDragonBonesData(created->text.c_str());
        return created;
    }();
    return *w;
}

void updateScene(benchmark::State& state, bool cached) {
    World& w = world();
    std::vector<Armature*> armatures;
    // state.range(0) is the armature count: 50, 200 or 500 as registered below.
    for (int i = 0; i < state.range(0); ++i) {
        armatures.push_back(w.build(cached));
    }
    // Warm the frame cache over one loop (and the live scene alike).
    for (int f = 0; f < 60; ++f) {
        for (Armature* a : armatures) {
            a->advanceTime(1.0f / 60.0f);
        }
    }
    for (auto _ : state) {
        for (Armature* a : armatures) {
            // One iteration is one 1/60 s frame of every armature, so the time per iteration is
            // the per-frame cost of the whole scene.
            a->advanceTime(1.0f / 60.0f);
        }
        benchmark::ClobberMemory();
    }
    state.counters["armatures"] = static_cast<double>(armatures.size());
    // The armatures are returned before the proxies they point to are freed.
    for (Armature* a : armatures) {
        a->returnToPool();
    }
    w.proxies.clear();
}

void BM_DragonBonesUpdateLive(benchmark::State& state) { updateScene(state, false); }
void BM_DragonBonesUpdateFrameCache(benchmark::State& state) { updateScene(state, true); }

// The arithmetic of one frame without the runtime: per bone, interpolate a
// translation and a rotation between two key frames, build the local matrix
// and concatenate it with the parent's.
void BM_FlatPoseBaseline(benchmark::State& state) {
    struct Rig {
        // Every bone gets the same four numbers: x from 10 to 14 and rotation from −0.17 to 0.26.
        std::vector<float> keys;   // x0, x1, r0, r1 per bone
        std::vector<Matrix> world;
        float time = 0.0f;
    };
    std::vector<Rig> rigs(static_cast<std::size_t>(state.range(0)));
    for (Rig& rig : rigs) {
        for (int b = 0; b < kBones; ++b) {
            rig.keys.insert(rig.keys.end(), {10.0f, 14.0f, -0.17f, 0.26f});
        }
        rig.world.resize(kBones);
    }
    for (auto _ : state) {
        for (Rig& rig : rigs) {
            rig.time += 1.0f / 60.0f;
            // The phase wraps after about 60 steps of 1/60, so p stays in [0, 1).
            if (rig.time >= 1.0f) {
                rig.time -= 1.0f;
            }
            const float p = rig.time;
            for (int b = 0; b < kBones; ++b) {
                const float* k = rig.keys.data() + b * 4;
                Transform t;
                // Linear interpolation; at p = 0.5, x = 10 + 4 × 0.5 = 12.
                t.x = k[0] + (k[1] - k[0]) * p;
                t.rotation = k[2] + (k[3] - k[2]) * p;
                Matrix local;
                t.toMatrix(local);
                // Each bone's parent is the previous bone, so its world matrix is its local matrix
                // concatenated with the world matrix just written for bone b − 1.
                if (b > 0) {
                    local.concat(rig.world[static_cast<std::size_t>(b - 1)]);
                }
                rig.world[static_cast<std::size_t>(b)] = local;
            }
        }
        benchmark::ClobberMemory();
    }
}

void BM_DragonBonesParseJson(benchmark::State& state) {
    // Forty extra walk copies give 41 animations, which makes the text long enough for a steady
    // bytes-per-second figure.
    static const std::string text = makeSkeleton(40);
    JSONDataParser parser;
    for (auto _ : state) {
        DragonBonesData* data = parser.parseDragonBonesData(text.c_str());
        benchmark::DoNotOptimize(data);
        // Each parse's data goes back to the pool inside the loop, so pooled objects are reused
        // across iterations.
        data->returnToPool();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}

void BM_DragonBonesParseBinary(benchmark::State& state) {
    static const std::string text = makeSkeleton(40);
    static dbtest::BinaryImage image;
    // The static image is converted on the first run only; later runs reuse its bytes.
    if (image.bytes.empty()) {
        dbtest::toBinary(text, image);
    }
    BinaryDataParser parser;
    for (auto _ : state) {
        DragonBonesData* data = parser.parseDragonBonesData(image.bytes.data(), image.bytes.size(), 1.0f);
        benchmark::DoNotOptimize(data);
        data->returnToPool();
    }
    // Counted against the JSON text's size: the same content.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}

void BM_RapidJsonDomBaseline(benchmark::State& state) {
    static const std::string text = makeSkeleton(40);
    for (auto _ : state) {
        rapidjson::Document document;
        document.Parse(text.c_str());
        // Only IsObject() is handed to DoNotOptimize, so the DOM is built but never walked.
        benchmark::DoNotOptimize(document.IsObject());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}

void BM_DragonBonesSkinning(benchmark::State& state) {
    World& w = world();
    // The armature is built but never advanced after build(), so the bones keep the pose computed
    // there.
    Armature* armature = w.build(false);
    const Slot* slot = armature->getSlot("mesh");
    // Two floats, x and y, for each of the 64 mesh vertices.
    std::vector<float> out(kMeshVertices * 2);
    for (auto _ : state) {
        benchmark::DoNotOptimize(computeMeshVertices(*slot, out.data(), out.size()));
        benchmark::ClobberMemory();
    }
    // kIsRate with kInvert turns the count of 256 pairs per iteration into time per vertex-bone
    // pair, comparable with the flat loop's counter.
    state.counters["ns_per_pair"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * kMeshVertices * kBonesPerVertex,
        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    armature->returnToPool();
    w.proxies.clear();
}

// The same sums over flat arrays: bone index, weight and bind-space point per
// pair, matrices in one array.
void BM_FlatSkinningBaseline(benchmark::State& state) {
    // Each bone's matrix has its tx set to the bone index, so the bones' matrices are not all the
    // same.
    std::vector<Matrix> matrices(kBones);
    for (int b = 0; b < kBones; ++b) {
        matrices[static_cast<std::size_t>(b)].tx = static_cast<float>(b);
    }
    std::vector<int> bone(kMeshVertices * kBonesPerVertex);
    std::vector<float> records(kMeshVertices * kBonesPerVertex * 3);
    // Per pair: weight 0.25, then a bind-space x of i % 9 and y of i % 5. Pair 30 uses bone 6 and
    // the point (3, 0).
    for (int i = 0; i < kMeshVertices * kBonesPerVertex; ++i) {
        bone[static_cast<std::size_t>(i)] = i % kBones;
        records[static_cast<std::size_t>(i) * 3] = 0.25f;
        records[static_cast<std::size_t>(i) * 3 + 1] = static_cast<float>(i % 9);
        records[static_cast<std::size_t>(i) * 3 + 2] = static_cast<float>(i % 5);
    }
    std::vector<float> out(kMeshVertices * 2);
    for (auto _ : state) {
        std::size_t pair = 0;
        for (int v = 0; v < kMeshVertices; ++v) {
            float x = 0.0f, y = 0.0f;
            // pair is not reset per vertex: vertex v reads pairs 4v to 4v + 3 from the flat
            // arrays.
            for (int b = 0; b < kBonesPerVertex; ++b, ++pair) {
                const Matrix& m = matrices[static_cast<std::size_t>(bone[pair])];
                const float* r = records.data() + pair * 3;
                // Transforms the bind-space point by the bone's matrix and scales it by the
                // weight. The four results summed give the vertex.
                x += (m.a * r[1] + m.c * r[2] + m.tx) * r[0];
                y += (m.b * r[1] + m.d * r[2] + m.ty) * r[0];
            }
            out[static_cast<std::size_t>(v) * 2] = x;
            out[static_cast<std::size_t>(v) * 2 + 1] = y;
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.counters["ns_per_pair"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * kMeshVertices * kBonesPerVertex,
        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

BENCHMARK(BM_DragonBonesUpdateLive)->Arg(50)->Arg(200)->Arg(500)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DragonBonesUpdateFrameCache)->Arg(50)->Arg(200)->Arg(500)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FlatPoseBaseline)->Arg(50)->Arg(200)->Arg(500)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DragonBonesParseJson)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DragonBonesParseBinary)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RapidJsonDomBaseline)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DragonBonesSkinning);
BENCHMARK(BM_FlatSkinningBaseline);

}  // namespace

int main(int argc, char** argv) {
    tarvo2d::bench::RatioReporter reporter({
        {"BM_DragonBonesUpdateLive/50", "BM_DragonBonesUpdateFrameCache/50"},
        {"BM_DragonBonesUpdateLive/200", "BM_DragonBonesUpdateFrameCache/200"},
        {"BM_DragonBonesUpdateLive/500", "BM_DragonBonesUpdateFrameCache/500"},
        {"BM_DragonBonesUpdateLive/50", "BM_FlatPoseBaseline/50"},
        {"BM_DragonBonesUpdateLive/200", "BM_FlatPoseBaseline/200"},
        {"BM_DragonBonesUpdateLive/500", "BM_FlatPoseBaseline/500"},
        {"BM_DragonBonesParseJson", "BM_RapidJsonDomBaseline"},
        {"BM_DragonBonesParseBinary", "BM_RapidJsonDomBaseline"},
        {"BM_DragonBonesSkinning", "BM_FlatSkinningBaseline"},
    });
    return tarvo2d::bench::runWithRatios(argc, argv, reporter, [] { world(); });
}
