// A vertex format and the render data arrays an assembler writes by its
// element offsets (opacity into the colour bytes, world and local positions
// as floats) must fit each other: every element a writer writes lies inside
// the vertex with the type the writer writes, and every vertex and index a
// frame touches lies inside its array. A pair that does not fit draws
// nothing, says so in one log line and writes nothing; a pair that fits
// draws as before. Every array is drawn twice: as a view on the front of a
// larger buffer whose tail is a guard (a write past the array shows there in
// any build), and on a buffer of its own size (the sanitizer build reports a
// write past it).
#include "SceneFixture.h"

#include "../gfx/GLRecorder.h"

#include "renderer/core/Effect.h"
#include "renderer/gfx/VertexFormat.h"
#include "renderer/scene/Model.h"
#include "renderer/scene/ModelBatcher.h"
#include "renderer/scene/Scene.h"
#include "renderer/scene/assembler/Assembler.h"
#include "renderer/scene/assembler/AssemblerSprite.h"
#include "renderer/scene/assembler/MoreAssemblers.h"

#include <GL/glew.h>

#include <algorithm>
#include <string>
#include <vector>

namespace tarvo2d {
namespace renderer {
namespace testing {
namespace {

// Every kind of assembler that reads render data by a vertex format. `Kept`:
// simple sprites drawn as the kept children of a wide parent.
enum Kind : uint32_t { Default, Tiled, Particles, Simple, Sliced, Simple3D, Sliced3D, Mask, Kept, Mesh, KindCount };
const char* const kKindNames[KindCount] = {"default", "tiled map", "3D particles", "simple sprite",
                                           "sliced sprite", "simple 3D sprite", "sliced 3D sprite", "mask",
                                           "kept simple sprites", "mesh"};
constexpr uint32_t bit(Kind k) { return 1u << k; }
constexpr uint32_t kAll = (1u << KindCount) - 1;
// The kinds that draw the vertices and indices of their ranges.
constexpr uint32_t kRangeReaders = bit(Default) | bit(Tiled) | bit(Particles) | bit(Sliced) | bit(Simple3D) |
                                   bit(Sliced3D);
// The kinds that write no element of a vertex by its offset apart from the
// colour (3D particles), or none at all (meshes).
constexpr uint32_t kNoPositionWriters = bit(Particles) | bit(Mesh);

bool is3D(Kind k) { return k == Simple3D || k == Sliced3D; }
bool isSliced(Kind k) { return k == Sliced || k == Sliced3D; }
uint32_t verticesOf(Kind k) { return isSliced(k) ? 16 : 4; }

using Infos = std::vector<VertexFormat::Info>;
constexpr uint16_t kNoType = 0x140A;  // GL_DOUBLE: outside the table, an element of no bytes

struct Row {
    const char* what;
    // The format for a kind whose positions have `dims` components.
    Infos (*infos)(uint32_t dims);
    // The kinds that still draw with this row.
    uint32_t draws;
    // The format itself does not fit: nothing at all may be written.
    bool formatMisfit = false;
    uint32_t verticesShort = 0;  // the vertex array holds that many vertices fewer
    bool vertexRangePastEnd = false;
    bool indexRangePastEnd = false;
};

const Row kRows[] = {
    {"position, uv and colour bytes",
     [](uint32_t d) { return Infos{{ATTR_POSITION, d, GL_FLOAT, false}, {ATTR_UV0, 2, GL_FLOAT, false},
                                   {ATTR_COLOR, 4, GL_UNSIGNED_BYTE, true}}; },
     kAll},
    {"no uv",
     [](uint32_t d) { return Infos{{ATTR_POSITION, d, GL_FLOAT, false}, {ATTR_COLOR, 4, GL_UNSIGNED_BYTE, true}}; },
     kAll},
    {"uv of two unsigned shorts",
     [](uint32_t d) { return Infos{{ATTR_POSITION, d, GL_FLOAT, false}, {ATTR_UV0, 2, GL_UNSIGNED_SHORT, true},
                                   {ATTR_COLOR, 4, GL_UNSIGNED_BYTE, true}}; },
     kAll},
    {"a_color of two bytes, last",
     [](uint32_t d) { return Infos{{ATTR_POSITION, d, GL_FLOAT, false}, {ATTR_UV0, 2, GL_FLOAT, false},
                                   {ATTR_COLOR, 2, GL_UNSIGNED_BYTE, true}}; },
     bit(Mesh), true},
    {"a_position and a_color of two bytes each (4-byte vertices)",
     [](uint32_t d) { return Infos{{ATTR_POSITION, d, GL_UNSIGNED_BYTE, false}, {ATTR_COLOR, 2, GL_UNSIGNED_BYTE, true}}; },
     bit(Mesh), true},
    {"a_position of unsigned bytes (4-byte vertices)",
     [](uint32_t d) { return Infos{{ATTR_POSITION, d, GL_UNSIGNED_BYTE, false}, {ATTR_UV0, 2, GL_UNSIGNED_BYTE, true}}; },
     kNoPositionWriters, true},
    {"uv of one byte: vertices not whole floats",
     [](uint32_t d) { return Infos{{ATTR_POSITION, d, GL_FLOAT, false}, {ATTR_UV0, 1, GL_UNSIGNED_BYTE, true},
                                   {ATTR_COLOR, 4, GL_UNSIGNED_BYTE, true}}; },
     kNoPositionWriters, true},
    {"a_color of a type of no bytes: stride short of the colour",
     [](uint32_t d) { return Infos{{ATTR_POSITION, d, GL_FLOAT, false}, {ATTR_COLOR, 4, kNoType, false}}; },
     bit(Mesh), true},
    {"a_position of a type of no bytes",
     [](uint32_t d) { return Infos{{ATTR_POSITION, d, kNoType, false}, {ATTR_COLOR, 4, GL_UNSIGNED_BYTE, true}}; },
     kNoPositionWriters, true},
    {"vertex array one vertex short",
     [](uint32_t d) { return Infos{{ATTR_POSITION, d, GL_FLOAT, false}, {ATTR_UV0, 2, GL_FLOAT, false},
                                   {ATTR_COLOR, 4, GL_UNSIGNED_BYTE, true}}; },
     0, false, 1},
    {"vertex range past the array",
     [](uint32_t d) { return Infos{{ATTR_POSITION, d, GL_FLOAT, false}, {ATTR_UV0, 2, GL_FLOAT, false},
                                   {ATTR_COLOR, 4, GL_UNSIGNED_BYTE, true}}; },
     kAll & ~kRangeReaders, false, 0, true},
    {"index range past the array",
     [](uint32_t d) { return Infos{{ATTR_POSITION, d, GL_FLOAT, false}, {ATTR_UV0, 2, GL_FLOAT, false},
                                   {ATTR_COLOR, 4, GL_UNSIGNED_BYTE, true}}; },
     kAll & ~kRangeReaders, false, 0, false, true},
};

class VertexFitTest : public SpriteSceneTest {
protected:
    void SetUp() override {
        SpriteSceneTest::SetUp();
        effect = scenefixture::newSpriteEffect();
        eval(R"(
            var cases = [];
            // Vertex bytes (filled with 0x3c) at the front of a buffer whose
            // last `guard` bytes are a guard (0xa5), and indices.
            function arrays(bytes, indices, guard) {
                var buf = new ArrayBuffer(bytes + guard);
                new Uint8Array(buf).fill(0xa5);
                var v = new Uint8Array(buf, 0, bytes);
                v.fill(0x3c);
                var c = {buf: buf, v: v, i: new Uint16Array(indices), dirty: new Uint32Array([3])};
                cases.push(c);
                return c;
            }
            function guardKept(c) { return new Uint8Array(c.buf, c.v.length).every(function (b) { return b == 0xa5; }); }
            function untouched(c) { return c.v.every(function (b) { return b == 0x3c; }); }
        )");
    }
    void releaseEffects() override { effect->release(); }

    // Makes case arrays in script; answers their index in `cases`.
    uint32_t makeArrays(size_t bytes, Kind kind, uint32_t guard) {
        const char* indices = isSliced(kind) ? "[0, 1, 4, 1, 5, 4]" : "[0, 1, 2, 1, 3, 2]";
        se::Value c = eval("arrays(" + std::to_string(bytes) + ", " + indices + ", " + std::to_string(guard) +
                           "); cases.length - 1");
        return static_cast<uint32_t>(c.toNumber());
    }
    se::Value caseArray(uint32_t c, const char* name) { return eval("cases[" + std::to_string(c) + "]." + name); }

    // One assembler of `kind` over case arrays `c` in `fmt`.
    AssemblerBase* makeAssembler(Kind kind, VertexFormat* fmt, uint32_t c, const Row& row) {
        if (kind == Mesh) {
            auto* mesh = new MeshAssembler();
            owned.push_back(mesh);
            mesh->updateEffect(0, effect);
            se::Value v = caseArray(c, "v"), i = caseArray(c, "i");
            mesh->updateIAData(0, fmt, v.toObject(), i.toObject());
            return mesh;
        }
        Assembler* a = nullptr;
        switch (kind) {
            case Default: a = new Assembler(); break;
            case Tiled: a = new TiledMapAssembler(); break;
            case Particles: a = new Particle3DAssembler(); break;
            case Simple:
            case Kept: a = new SimpleSprite2D(); break;
            case Sliced: a = new SlicedSprite2D(); break;
            case Simple3D: a = new SimpleSprite3D(); break;
            case Sliced3D: a = new SlicedSprite3D(); break;
            case Mask: {
                auto* mask = new MaskAssembler();
                mask->setImageStencil(true);
                a = mask;
                break;
            }
            default: break;
        }
        owned.push_back(a);
        if (auto* sprite = dynamic_cast<AssemblerSprite*>(a)) {
            se::Value local = eval(isSliced(kind) ? "new Float32Array([-5, -5, -2, -2, 2, 2, 5, 5])"
                                                  : "new Float32Array([-5, -5, 5, 5])");
            sprite->setLocalData(local.toObject());
        }
        auto* list = new RenderDataList();
        owned.push_back(list);
        se::Value v = caseArray(c, "v"), i = caseArray(c, "i"), dirty = caseArray(c, "dirty");
        list->updateMesh(0, v.toObject(), i.toObject());
        a->setDirty(dirty.toObject());
        a->setRenderDataList(list);
        a->setVertexFormat(fmt);
        a->updateEffect(0, effect);
        if (row.vertexRangePastEnd) a->updateVerticesRange(0, 1, static_cast<int32_t>(verticesOf(kind)));
        if (row.indexRangePastEnd) a->updateIndicesRange(0, 0, 7);
        return a;
    }

    GLRecorder rec;
    Effect* effect = nullptr;
};

TEST_F(VertexFitTest, AFormatOrArrayThatDoesNotFitTheWritesDrawsNothingAndWritesNothing) {
    for (const uint32_t guard : {16u, 0u}) {
        for (const Row& row : kRows) {
            for (uint32_t k = 0; k < KindCount; ++k) {
                const Kind kind = static_cast<Kind>(k);
                SCOPED_TRACE(std::string(row.what) + " / " + kKindNames[k] +
                             (guard != 0 ? " / guarded array" : " / array of its own"));
                VertexFormat* fmt;
                {
                    ScopedLogCapture quiet;  // the unknown type's line at construction
                    fmt = new VertexFormat(row.infos(is3D(kind) ? 3 : 2));
                }
                owned.push_back(fmt);
                const bool draws = (row.draws & bit(kind)) != 0;
                const uint32_t sprites = kind == Kept ? 9 : 1;
                const size_t bytes = static_cast<size_t>(verticesOf(kind) - row.verticesShort) * fmt->getBytes();

                ScopedLogCapture capture;
                const uint32_t unit = makeUnit(sprites + 1);
                eval("units[" + std::to_string(unit) + "].cullingMask.fill(1)");
                NodeProxy* root = proxy(unit, 0);
                std::vector<uint32_t> arrays;
                for (uint32_t s = 0; s < sprites; ++s) {
                    arrays.push_back(makeArrays(bytes, kind, guard));
                    NodeProxy* node = root;
                    if (kind == Kept) {
                        node = proxy(unit, s + 1);
                        root->addChild(node);
                    }
                    node->setAssembler(makeAssembler(kind, fmt, arrays.back(), row));
                }
                root->updateLevel();
                const uint64_t keptBefore = NodeProxy::keptChildrenMade();
                size_t models[2];
                for (size_t& m : models) {
                    eval("cases.forEach(function (c) { c.dirty[0] = 3; })");
                    eval("units[" + std::to_string(unit) + "].dirty.forEach(function (d, i, a) { a[i] |= 0x24; })");
                    flow->render(root, 0.016f);
                    m = scene->getModelCount();
                }
                if (kind == Kept) {
                    EXPECT_GT(NodeProxy::keptChildrenMade(), keptBefore) << "drawn as kept children";
                }
                for (uint32_t c : arrays) {
                    EXPECT_TRUE(eval("guardKept(cases[" + std::to_string(c) + "])").toBoolean())
                        << "written past the vertex array";
                    if (row.formatMisfit && !draws) {
                        EXPECT_TRUE(eval("untouched(cases[" + std::to_string(c) + "])").toBoolean())
                            << "written into a vertex array it does not fit";
                    }
                }
                const std::string text = capture.all();
                const size_t lines = static_cast<size_t>(std::count(text.begin(), text.end(), '\n'));
                if (draws) {
                    EXPECT_GT(models[0], 0u);
                    EXPECT_GT(models[1], 0u);
                    EXPECT_EQ(lines, 0u) << text;
                } else {
                    EXPECT_EQ(models[0], 0u);
                    EXPECT_EQ(models[1], 0u);
                    EXPECT_EQ(lines, sprites) << "one line for each assembler, not one each frame:\n" << text;
                }
            }
        }
    }
}

}  // namespace
}  // namespace testing
}  // namespace renderer
}  // namespace tarvo2d
