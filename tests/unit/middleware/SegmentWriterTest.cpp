// The segment writer shared by the skeletal-animation renderers and their
// caches: segment cuts, index shifts, buffers that move on, and the effect
// copies it keeps in a custom assembler.
#include "editor-support/middleware/SegmentWriter.h"

#include "renderer/core/Effect.h"
#include "renderer/core/Pass.h"
#include "renderer/core/Technique.h"
#include "renderer/scene/assembler/CustomAssembler.h"

#include <gtest/gtest.h>

#include <algorithm>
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
    SegmentLook look(uint16_t src, double effectHash = 100.0, bool force = false) {
        SegmentLook l;
        l.effectHash = effectHash;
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

// [AssemblerSegments] one effect copy per segment, set up again only for another look or when forced
TEST_F(AssemblerSegmentsTest, EffectCopiesAreSetUpOnlyForAnotherLookOrWhenForced) {
    sink->begin(assembler, nullptr, bound);
    sink->openSegment(0, look(1), 0);
    renderer::EffectVariant* first = variantAt(0);
    ASSERT_NE(first, nullptr);
    EXPECT_NE(first, bound);
    EXPECT_EQ(first->getHash(), lookKey(look(1)));
    EXPECT_EQ(blendSource(0), 1);

    // Before each step the copy's blend source is changed by hand: a copy
    // that is set up again loses that change.
    constexpr uint16_t kByHand = 0x0304;
    struct Step {
        const char* what;
        SegmentLook look;
        int blendAfter;
    };
    const Step steps[] = {
        {"the same look: left as it is", look(1), kByHand},
        {"an effect hash 0.005 apart: another look", look(1, 100.005), 1},
        {"other blend factors: another look", look(0x0302, 100.005), 0x0302},
        {"forced", look(0x0302, 100.005, true), 0x0302},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        first->setBlend(true, 0x8006, kByHand, 0x0303, 0x8006, kByHand, 0x0303, 0, -1);
        sink->openSegment(0, step.look, 0);
        EXPECT_EQ(variantAt(0), first);
        EXPECT_EQ(blendSource(0), step.blendAfter);
        EXPECT_EQ(first->getHash(), lookKey(step.look));
    }
}

// [lookKey] looks that differ in any one field have keys of their own; equal looks share theirs
TEST(LookKey, EveryFieldOfALookTellsItsKeyApart) {
    int textures[2] = {0, 0};
    SegmentLook base;
    base.texture = 7;
    base.blendMode = 1;
    base.effectHash = 3.0;
    base.nativeTexture = &textures[0];
    base.blendSrc = 770;
    base.blendDst = 1;
    base.blendColor = 0xFFFFFFFFu;
    struct Change {
        const char* what;
        void (*apply)(SegmentLook&, void*);
    };
    const Change changes[] = {
        {"texture handle 2^16 above", [](SegmentLook& l, void*) { l.texture += 0x10000; }},
        {"texture handle 2^32 above", [](SegmentLook& l, void*) { l.texture += int64_t(1) << 32; }},
        {"GL texture", [](SegmentLook& l, void* other) { l.nativeTexture = other; }},
        {"blend mode 256 above", [](SegmentLook& l, void*) { l.blendMode += 256; }},
        {"effect hash 128 above", [](SegmentLook& l, void*) { l.effectHash += 128.0; }},
        {"effect hash 2^32 above", [](SegmentLook& l, void*) { l.effectHash += 4294967296.0; }},
        {"effect hash by a fraction", [](SegmentLook& l, void*) { l.effectHash += 0.5; }},
        {"blend source", [](SegmentLook& l, void*) { l.blendSrc = 1; }},
        {"blend destination", [](SegmentLook& l, void*) { l.blendDst = 771; }},
        {"blend colour", [](SegmentLook& l, void*) { l.blendColor = 0; }},
        {"batched", [](SegmentLook& l, void*) { l.batched = true; }},
        {"tinted", [](SegmentLook& l, void*) { l.tinted = true; }},
        {"premultiplied", [](SegmentLook& l, void*) { l.premultiplied = true; }},
    };
    const double key = lookKey(base);
    SegmentLook same = base;
    same.force = true;           // how it is applied, not the look
    same.source = &textures[1];  // passed through only
    EXPECT_EQ(lookKey(same), key);
    std::vector<double> seen = {key};
    for (const Change& change : changes) {
        SCOPED_TRACE(change.what);
        SegmentLook other = base;
        change.apply(other, &textures[1]);
        const double otherKey = lookKey(other);
        EXPECT_EQ(std::count(seen.begin(), seen.end(), otherKey), 0);
        EXPECT_EQ(lookKey(other), otherKey);
        seen.push_back(otherKey);
    }
    EXPECT_EQ(lookKey(base), key);
}

// [AssemblerSegments] an effect put at a segment's index by someone else is replaced by a fresh copy
TEST_F(AssemblerSegmentsTest, AForeignEffectAtTheIndexIsReplaced) {
    sink->begin(assembler, nullptr, bound);
    sink->openSegment(0, look(1), 0);
    renderer::EffectVariant* known = variantAt(0);
    auto* plain = new renderer::Effect();
    plain->copy(base);
    assembler->updateEffect(0, plain);
    plain->release();
    sink->openSegment(0, look(1), 0);
    renderer::EffectVariant* fresh = variantAt(0);
    ASSERT_NE(fresh, nullptr);
    EXPECT_NE(fresh, known);
    EXPECT_EQ(fresh->getHash(), lookKey(look(1)));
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
