// The segment writer shared by the skeletal-animation renderers and their
// caches: segment cuts, index shifts, buffers that move on, and the effect
// copies it keeps in a custom assembler.
#include "editor-support/middleware/SegmentWriter.h"

#include "renderer/core/Effect.h"
#include "renderer/core/Pass.h"
#include "renderer/core/Technique.h"
#include "renderer/scene/assembler/CustomAssembler.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace tarvo2d {
namespace middleware {
namespace {

struct Closed {
    std::size_t index;
    uint32_t start, count, vertices;
    bool operator==(const Closed& o) const {
        return index == o.index && start == o.start && count == o.count && vertices == o.vertices;
    }
};

class RecordingSink : public SegmentSink {
public:
    void openSegment(std::size_t index, const SegmentLook& look, uint32_t indexStart) override {
        opened.push_back({index, indexStart, static_cast<uint32_t>(look.texture), static_cast<uint32_t>(look.blendMode)});
    }
    void closeSegment(std::size_t index, uint32_t indexStart, uint32_t indexCount, uint32_t vertexCount) override {
        closed.push_back({index, indexStart, indexCount, vertexCount});
    }
    std::vector<Closed> opened;  // start = index start, count = texture, vertices = blend
    std::vector<Closed> closed;
};

struct Slot {
    int64_t texture;
    int blend;
    uint32_t vertices;
    std::vector<uint16_t> indices;  // slot-local
};

// Writes the slots as a renderer does: room, segment check, bytes, commit.
std::size_t writeSlots(SegmentWriter& writer, const std::vector<Slot>& slots, uint32_t vertexBytes) {
    for (const Slot& slot : slots) {
        writer.reserve(slot.vertices * vertexBytes, static_cast<uint32_t>(slot.indices.size()) * 2);
        if (writer.needsSegment(slot.texture, slot.blend)) {
            SegmentLook look;
            look.texture = slot.texture;
            look.blendMode = slot.blend;
            writer.openSegment(look);
        }
        std::memset(writer.vertexTarget(), 0xAB, slot.vertices * vertexBytes);
        std::memcpy(writer.indexTarget(), slot.indices.data(), slot.indices.size() * 2);
        writer.commit(slot.vertices, static_cast<uint32_t>(slot.indices.size()));
    }
    return writer.finish();
}

std::vector<uint16_t> indicesOf(const IOBuffer& ib) {
    std::vector<uint16_t> out(ib.getCurPos() / 2);
    std::memcpy(out.data(), ib.getBuffer(), out.size() * 2);
    return out;
}

const std::vector<Slot> kSlots = {
    {7, 0, 4, {0, 1, 2, 1, 3, 2}},
    {7, 0, 3, {0, 1, 2}},  // joins the first
    {8, 0, 3, {2, 1, 0}},  // another texture
    {8, 1, 4, {0, 1, 2, 2, 3, 0}},  // another blend
};

// [SegmentWriter] segments break where texture or blend change; indices follow their vertices
TEST(SegmentWriterTest, SegmentsBreakOnTextureOrBlendAndIndicesFollowTheirVertices) {
    struct Case {
        bool segmentRelative;
        std::vector<uint16_t> indices;
    };
    const Case cases[] = {
        {false, {0, 1, 2, 1, 3, 2, 4, 5, 6, 9, 8, 7, 10, 11, 12, 12, 13, 10}},
        {true, {0, 1, 2, 1, 3, 2, 4, 5, 6, 2, 1, 0, 0, 1, 2, 2, 3, 0}},
    };
    for (const Case& c : cases) {
        IOBuffer vb(64);
        IOBuffer ib(8);
        RecordingSink sink;
        SegmentWriter writer;
        writer.begin(vb, ib, 20, sink, c.segmentRelative);
        EXPECT_EQ(writeSlots(writer, kSlots, 20), 3u);
        EXPECT_EQ(indicesOf(ib), c.indices) << c.segmentRelative;
        EXPECT_EQ(vb.getCurPos(), 14u * 20);
        const std::vector<Closed> opened = {{0, 0, 7, 0}, {1, 9, 8, 0}, {2, 12, 8, 1}};
        const std::vector<Closed> closed = {{0, 0, 9, 7}, {1, 9, 3, 3}, {2, 12, 6, 4}};
        EXPECT_EQ(sink.opened, opened);
        EXPECT_EQ(sink.closed, closed);
    }
}

// [SegmentWriter] a buffer that moves on to fresh GPU buffers opens a new segment there
TEST(SegmentWriterTest, ABufferThatMovesOnOpensANewSegment) {
    struct Case {
        uint32_t vertexMax;  // bytes
        uint32_t indexMax;
        std::size_t movesAtSlot;
    };
    // Three slots of one look: 4 vertices (80 bytes) and 6 indices (12 bytes) each.
    const Case cases[] = {
        {200, 0, 2},  // the vertex buffer fills at the third slot
        {0, 30, 2},   // the index buffer fills first
        {0, 0, 3},    // nothing fills: one segment
    };
    for (const Case& c : cases) {
        IOBuffer vb(16);
        IOBuffer ib(16);
        int moves = 0;
        // As the mesh buffer does: what was written goes up, both restart.
        auto full = [&] {
            ++moves;
            vb.reset();
            ib.reset();
        };
        vb.setMaxSize(c.vertexMax);
        ib.setMaxSize(c.indexMax);
        vb.setFullCallback(full);
        ib.setFullCallback(full);
        RecordingSink sink;
        SegmentWriter writer;
        writer.begin(vb, ib, 20, sink);
        const Slot quad{5, 0, 4, {0, 1, 2, 1, 3, 2}};
        writeSlots(writer, {quad, quad, quad}, 20);
        const std::vector<Closed> closed = c.movesAtSlot < 3 ? std::vector<Closed>{{0, 0, 12, 8}, {1, 0, 6, 4}}
                                                             : std::vector<Closed>{{0, 0, 18, 12}};
        EXPECT_EQ(moves, c.movesAtSlot < 3 ? 1 : 0);
        EXPECT_EQ(sink.closed, closed) << c.vertexMax << " " << c.indexMax;
        // The slot after the move starts at vertex 0 of the fresh buffers.
        EXPECT_EQ(indicesOf(ib), (c.movesAtSlot < 3 ? std::vector<uint16_t>{0, 1, 2, 1, 3, 2}
                                                      : std::vector<uint16_t>{0, 1, 2, 1, 3, 2, 4, 5, 6, 5, 7, 6,
                                                                              8, 9, 10, 9, 11, 10}));
    }
}

// [SegmentWriter] shifted indices wrap at 16 bits each, in place or copied
TEST(SegmentWriterTest, ShiftedIndicesWrapEachOnItsOwn) {
    const std::vector<uint16_t> source = {0, 1, 0x7FFF, 0x8000, 0xFFFF, 0xFFFE, 3};
    for (uint16_t offset : {uint16_t(0), uint16_t(1), uint16_t(0x8001), uint16_t(0xFFFF)}) {
        std::vector<uint16_t> copied(source.size());
        std::vector<uint16_t> inPlace = source;
        SegmentWriter::shiftIndices(copied.data(), source.data(), static_cast<uint32_t>(source.size()), offset);
        SegmentWriter::shiftIndices(inPlace.data(), inPlace.data(), static_cast<uint32_t>(source.size()), offset);
        for (std::size_t i = 0; i < source.size(); ++i) {
            EXPECT_EQ(copied[i], static_cast<uint16_t>(source[i] + offset)) << i << " " << offset;
        }
        EXPECT_EQ(inPlace, copied);
    }
}

class AssemblerSegmentsTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto* pass = new renderer::Pass("sprite", nullptr);
        auto* technique = new renderer::Technique("t", {pass});
        pass->release();
        base = new renderer::Effect();
        base->init({technique});
        technique->release();
        bound = new renderer::EffectVariant(base);
        assembler = new renderer::CustomAssembler();
    }
    void TearDown() override {
        delete sink;
        assembler->release();
        bound->release();
        base->release();
    }
    renderer::EffectVariant* variantAt(std::size_t index) {
        return dynamic_cast<renderer::EffectVariant*>(assembler->getEffect(index));
    }
    int blendSource(std::size_t index) {
        return static_cast<int>(variantAt(index)->getPasses().at(0)->getState(renderer::Pass::BLEND_SRC));
    }
    SegmentLook look(double key, uint16_t src, bool force = false) {
        SegmentLook l;
        l.key = key;
        l.blendSrc = src;
        l.blendDst = 0x0303;
        l.nativeTexture = &textureStandIn;
        l.force = force;
        return l;
    }

    renderer::Effect* base = nullptr;
    renderer::EffectVariant* bound = nullptr;
    renderer::CustomAssembler* assembler = nullptr;
    AssemblerSegments* sink = new AssemblerSegments();
    int textureStandIn = 0;
};

// [AssemblerSegments] one effect copy per segment, set up again only when its key changes or when forced
TEST_F(AssemblerSegmentsTest, EffectCopiesAreSetUpOnlyWhenTheirKeyChangesOrWhenForced) {
    sink->begin(assembler, nullptr, bound);
    sink->openSegment(0, look(100, 1), 0);
    renderer::EffectVariant* first = variantAt(0);
    ASSERT_NE(first, nullptr);
    EXPECT_NE(first, bound);
    EXPECT_EQ(first->getHash(), 100);
    EXPECT_EQ(blendSource(0), 1);

    struct Step {
        double key;
        uint16_t src;
        bool force;
        int blendAfter;
    };
    const Step steps[] = {
        {100, 0x0302, false, 1},       // same key: left as it is
        {100.005, 0x0302, false, 1},   // within 0.01: the same key
        {101, 0x0302, false, 0x0302},  // new key: set up again
        {101, 1, true, 1},             // forced
    };
    for (const Step& step : steps) {
        sink->openSegment(0, look(step.key, step.src, step.force), 0);
        EXPECT_EQ(variantAt(0), first) << step.key;
        EXPECT_EQ(blendSource(0), step.blendAfter) << step.key;
        EXPECT_EQ(first->getHash(), step.key);
    }
}

// [AssemblerSegments] an effect put at a segment's index by someone else is replaced by a fresh copy
TEST_F(AssemblerSegmentsTest, AForeignEffectAtTheIndexIsReplaced) {
    sink->begin(assembler, nullptr, bound);
    sink->openSegment(0, look(5, 1), 0);
    renderer::EffectVariant* known = variantAt(0);
    auto* plain = new renderer::Effect();
    plain->copy(base);
    assembler->updateEffect(0, plain);
    plain->release();
    sink->openSegment(0, look(5, 1), 0);
    renderer::EffectVariant* fresh = variantAt(0);
    ASSERT_NE(fresh, nullptr);
    EXPECT_NE(fresh, known);
    EXPECT_EQ(fresh->getHash(), 5);
    EXPECT_EQ(blendSource(0), 1);
    // The copy outlives the sink while the assembler holds it.
    fresh->retain();
    delete sink;
    sink = nullptr;
    EXPECT_EQ(fresh->getReferenceCount(), 2u);
    fresh->release();
}

}  // namespace
}  // namespace middleware
}  // namespace tarvo2d
