// The vertex and index arrays of an armature's slots live in one block per
// armature, laid out in draw order by the display. Each case changes that
// storage under a display that kept its layout (arrays grown, slots hidden
// and shown, the order re-sorted, a child armature replaced, an armature
// returned to its pool and built again) and checks the frames after it
// against the same state written by a knight built from scratch, and that
// every slot's arrays are still in its armature's block.
#include "EngineFixture.h"

#include <algorithm>
#include <functional>
#include <map>

namespace dbengine {
namespace {

QZSlot* slotOf(Armature* armature, const std::string& name) { return static_cast<QZSlot*>(armature->getSlot(name)); }

// The values `reshape` gives a slot's arrays.
struct Shape {
    uint32_t vertices = 0;
    uint32_t indices = 0;
    float seed = 0.0f;
    SlotVertex vertex(uint32_t i) const {
        const float k = static_cast<float>(i);
        SlotVertex out;
        out.x = seed + 3.0f * k;
        out.y = seed - 2.0f * k;
        out.u = k / 16.0f;
        out.v = 1.0f - k / 32.0f;
        return out;
    }
    uint16_t index(uint32_t i) const { return static_cast<uint16_t>((i * 7 + 1) % vertices); }
};

bool sameVertex(const SlotVertex& a, const SlotVertex& b) {
    return a.x == b.x && a.y == b.y && a.u == b.u && a.v == b.v;
}

// A slot's arrays as far as its counts reach.
struct SlotArrays {
    std::vector<SlotVertex> vertices;
    std::vector<uint16_t> indices;
};

struct Output {
    std::vector<Vertex> vertices;
    std::vector<uint16_t> indices;
    std::vector<int> ranges;
};

bool operator==(const Output& a, const Output& b) {
    return a.vertices.size() == b.vertices.size() &&
           std::memcmp(a.vertices.data(), b.vertices.data(), a.vertices.size() * sizeof(Vertex)) == 0 &&
           a.indices == b.indices && a.ranges == b.ranges;
}

class SlotGeometryTest : public EngineTest {
protected:
    // Gives `slot` room for `vertices` and `indices` and fills them with
    // values of its own (a triangle list over its vertices), as a new mesh
    // would; the values are remembered for `expectGeometryKept`.
    void reshape(QZSlot* slot, uint32_t vertices, uint32_t indices, float seed) {
        const Shape shape{vertices, indices, seed};
        slot->ensureVertexCapacity(vertices, indices);
        for (uint32_t i = 0; i < vertices; ++i) {
            const SlotVertex v = shape.vertex(i);
            slot->localVertices[i].x = v.x;
            slot->localVertices[i].y = v.y;
            slot->localVertices[i].u = v.u;
            slot->localVertices[i].v = v.v;
        }
        for (uint32_t i = 0; i < indices; ++i) {
            slot->indices[i] = shape.index(i);
        }
        shapes[slot] = shape;
    }

    // The arrays of every slot of `armature` and its children, by path.
    void arraysOf(Armature* armature, const std::string& prefix, std::map<std::string, SlotArrays>& out) {
        for (Slot* base : armature->getSlots()) {
            auto* slot = static_cast<QZSlot*>(base);
            SlotArrays& arrays = out[prefix + slot->getName()];
            if (slot->localVertices != nullptr) {
                arrays.vertices.assign(slot->localVertices, slot->localVertices + slot->vertexCount);
            }
            if (slot->indices != nullptr) {
                arrays.indices.assign(slot->indices, slot->indices + slot->indexCount);
            }
            if (slot->getChildArmature() != nullptr) {
                arraysOf(slot->getChildArmature(), prefix + slot->getName() + "/", out);
            }
        }
    }

    // Every slot reshaped holds what `reshape` wrote; every other slot holds
    // (as far as its counts now reach) what it held in `before`.
    void expectGeometryKept(Armature* armature, const std::map<std::string, SlotArrays>& before,
                            const std::string& prefix = "") {
        for (Slot* base : armature->getSlots()) {
            auto* slot = static_cast<QZSlot*>(base);
            const std::string path = prefix + slot->getName();
            SCOPED_TRACE(path);
            auto shape = shapes.find(slot);
            if (shape != shapes.end()) {
                ASSERT_EQ(slot->vertexCount, shape->second.vertices);
                ASSERT_EQ(slot->indexCount, shape->second.indices);
                for (uint32_t i = 0; i < slot->vertexCount; ++i) {
                    EXPECT_TRUE(sameVertex(slot->localVertices[i], shape->second.vertex(i))) << "vertex " << i;
                }
                for (uint32_t i = 0; i < slot->indexCount; ++i) {
                    EXPECT_EQ(slot->indices[i], shape->second.index(i)) << "index " << i;
                }
            } else if (before.count(path) != 0) {
                const SlotArrays& was = before.at(path);
                ASSERT_LE(slot->vertexCount, was.vertices.size());
                ASSERT_LE(slot->indexCount, was.indices.size());
                for (uint32_t i = 0; i < slot->vertexCount; ++i) {
                    EXPECT_TRUE(sameVertex(slot->localVertices[i], was.vertices[i])) << "vertex " << i;
                }
                for (uint32_t i = 0; i < slot->indexCount; ++i) {
                    EXPECT_EQ(slot->indices[i], was.indices[i]) << "index " << i;
                }
            }
            if (slot->getChildArmature() != nullptr) {
                expectGeometryKept(slot->getChildArmature(), before, path + "/");
            }
        }
    }

    // A still frame of the one display on `node`.
    Output still() {
        frame(0.0f);
        Output out;
        out.vertices = vertices();
        out.indices = indices();
        CustomAssembler* assembler = assemblerOf(node);
        for (size_t k = 0; k < assembler->getIACount(); ++k) {
            out.ranges.push_back(assembler->getIA(k)->getStart());
            out.ranges.push_back(assembler->getIA(k)->getCount());
        }
        return out;
    }

    // Every engine slot of `armature` and its child armatures has its arrays
    // in its own armature's block.
    void expectArraysInTheirBlock(Armature* armature) {
        for (Slot* base : armature->getSlots()) {
            auto* slot = static_cast<QZSlot*>(base);
            SCOPED_TRACE(slot->getName());
            if (slot->localVertices != nullptr) {
                EXPECT_TRUE(armature->_slotGeometry.owns(slot->localVertices));
            }
            if (slot->indices != nullptr) {
                EXPECT_TRUE(armature->_slotGeometry.owns(slot->indices));
            }
            if (slot->getChildArmature() != nullptr) {
                expectArraysInTheirBlock(slot->getChildArmature());
            }
        }
    }

    std::map<const QZSlot*, Shape> shapes;

    // Disposes `display` and empties the object pools, so the next knight
    // is built from new objects.
    void dropAll(QZArmatureDisplay* display) {
        display->dispose();
        frame(0.0f);
        BaseObject::clearPool();
    }

    // The still frame of a new knight with `change` made to it.
    Output fromScratch(const std::function<void(Armature*)>& change) {
        QZArmatureDisplay* fresh = knight(node);
        change(fresh->getArmature());
        const Output out = still();
        dropAll(fresh);
        shapes.clear();
        return out;
    }
};

TEST_F(SlotGeometryTest, ChangedGeometryUnderAKeptLayoutMatchesAKnightBuiltWithIt) {
    const int16_t reversed[5] = {4, 3, 2, 1, 0};
    struct Case {
        const char* change;
        // Made to the kept knight only, with a frame after it.
        std::function<void(Armature*)> before;
        // Made to both knights.
        std::function<void(Armature*)> change2;
    };
    const std::vector<Case> cases = {
        {"shield grown", nullptr, [this](Armature* a) { reshape(slotOf(a, "shield"), 9, 24, 5.0f); }},
        {"body grown, cape shrunk",
         nullptr,
         [this](Armature* a) {
             reshape(slotOf(a, "body"), 7, 15, -3.0f);
             slotOf(a, "cape")->ensureVertexCapacity(3, 3);
         }},
        {"shield grown while the cape was hidden, then the cape shown and the arm grown",
         [this](Armature* a) {
             slotOf(a, "cape")->_visible = false;
             reshape(slotOf(a, "shield"), 9, 24, 5.0f);
         },
         [this](Armature* a) {
             slotOf(a, "cape")->_visible = true;
             reshape(slotOf(a, "shield"), 9, 24, 5.0f);
             reshape(slotOf(a, "arm"), 12, 30, 8.0f);
         }},
        {"shield without display while the body grew, then back",
         [this](Armature* a) {
             slotOf(a, "shield")->setDisplayIndex(-1);
             reshape(slotOf(a, "body"), 6, 12, 2.0f);
         },
         [this](Armature* a) {
             slotOf(a, "shield")->setDisplayIndex(0);
             reshape(slotOf(a, "body"), 6, 12, 2.0f);
         }},
        {"draw order reversed and the arm grown",
         nullptr,
         [this, &reversed](Armature* a) {
             a->_sortZOrder(reversed, 0);
             reshape(slotOf(a, "arm"), 10, 18, 1.0f);
         }},
        {"child armature's slot grown",
         nullptr,
         [this](Armature* a) { reshape(slotOf(slotOf(a, "weapon")->getChildArmature(), "blade"), 8, 21, 4.0f); }},
        {"child armature replaced by a new one, its slot grown",
         nullptr,
         [this](Armature* a) {
             Armature* sword = factory->buildArmature("sword", "knight");
             ASSERT_NE(sword, nullptr);
             slotOf(a, "weapon")->setChildArmature(sword);
             reshape(slotOf(sword, "blade"), 5, 9, 6.0f);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.change);
        QZArmatureDisplay* kept = knight(node);
        still();
        const Output unchanged = still();  // the layout of the frame before holds
        std::map<std::string, SlotArrays> before;
        arraysOf(kept->getArmature(), "", before);
        if (c.before) {
            c.before(kept->getArmature());
            still();
            still();
            expectArraysInTheirBlock(kept->getArmature());
        }
        c.change2(kept->getArmature());
        const Output changed = still();
        const Output keptAfter = still();
        expectArraysInTheirBlock(kept->getArmature());
        expectGeometryKept(kept->getArmature(), before);
        dropAll(kept);
        shapes.clear();

        const Output want = fromScratch(c.change2);
        EXPECT_FALSE(unchanged == want);
        EXPECT_TRUE(changed == want);
        EXPECT_TRUE(keptAfter == want);
    }
}

// A disposed knight's armature and slots go back to their pools and make
// up the next knight built; the arrays it gets must be its own.
TEST_F(SlotGeometryTest, ArmatureBuiltAgainFromThePoolDrawsItsOwnGeometry) {
    const auto grown = [this](Armature* a) { reshape(slotOf(a, "shield"), 9, 24, 5.0f); };
    const Output plain = fromScratch([](Armature*) {});
    const Output shieldGrown = fromScratch(grown);

    QZArmatureDisplay* first = knight(node);
    still();
    still();
    grown(first->getArmature());
    EXPECT_TRUE(still() == shieldGrown);
    Armature* firstArmature = first->getArmature();
    first->dispose();
    frame(0.0f);  // back to the pools, not emptied

    QZArmatureDisplay* second = knight(node);
    EXPECT_EQ(second->getArmature(), firstArmature);  // the pooled armature is reused
    EXPECT_TRUE(still() == plain);
    EXPECT_TRUE(still() == plain);
    expectArraysInTheirBlock(second->getArmature());
    grown(second->getArmature());
    EXPECT_TRUE(still() == shieldGrown);
    EXPECT_TRUE(still() == shieldGrown);
    expectArraysInTheirBlock(second->getArmature());
}

// Arrays grown one slot after another land where the display left room for
// none: the block is laid out again, in draw order, once per change.
TEST_F(SlotGeometryTest, ArraysFollowTheDrawOrderInOneBlock) {
    QZArmatureDisplay* display = knight(node);
    Armature* armature = display->getArmature();
    still();
    reshape(slotOf(armature, "cape"), 11, 27, 9.0f);
    still();
    ASSERT_EQ(armature->_slotGeometry.chunkCount(), 1u);
    const uint8_t* end = nullptr;
    for (Slot* base : armature->getSlots()) {
        auto* slot = static_cast<QZSlot*>(base);
        SCOPED_TRACE(slot->getName());
        if (slot->localVertices == nullptr) continue;
        const auto* vertices = reinterpret_cast<const uint8_t*>(slot->localVertices);
        const auto* indices = reinterpret_cast<const uint8_t*>(slot->indices);
        if (end != nullptr) {
            EXPECT_EQ(vertices, end);
        }
        EXPECT_EQ(indices, vertices + GeometryArena::rounded(slot->vertexCount * sizeof(SlotVertex)));
        end = indices + GeometryArena::rounded(slot->indexCount * sizeof(uint16_t));
    }
}

}  // namespace
}  // namespace dbengine
