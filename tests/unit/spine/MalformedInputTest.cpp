// Malformed-input corpus and bounded mutation loops (fuzz-style) for the
// binary reader, the JSON reader and the atlas reader. Every input must either
// load or fail with an error text, never reading outside its buffer (run this
// program under the sanitizer build).
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>

#include "SpineTestSupport.h"
#include "editor-support/spine/Animation.h"
#include "editor-support/spine/AnimationState.h"
#include "editor-support/spine/Atlas.h"
#include "editor-support/spine/Skeleton.h"
#include "editor-support/spine/SkeletonBinary.h"
#include "editor-support/spine/SkeletonJson.h"

using namespace spine;

namespace {

// Small deterministic generator so every run mutates the same way.
struct Lcg {
    // Full 32-bit generator state; each next() advances it once, so the seed alone fixes every
    // later value.
    uint32_t state;
    explicit Lcg(uint32_t seed) : state(seed) {}
    uint32_t next() {
        // Unsigned multiply and add wrap modulo 2^32. The low 8 bits are dropped, so next()
        // returns values in [0, 2^24).
        state = state * 1664525u + 1013904223u;
        return state >> 8;
    }
    // Maps next() into [0, n). For example, below(5) is next() % 5. n == 0 yields 0 instead of
    // dividing by zero.
    uint32_t below(uint32_t n) { return n ? next() % n : 0; }
};

// The atlas has an empty directory and a null texture loader. Each test declares it before the
// reader that borrows atlas.get(), so the atlas is destroyed after the reader.
std::unique_ptr<Atlas> heroAtlas() {
    std::string text = spinetest::readFixture("hero.atlas");
    return std::unique_ptr<Atlas>(new Atlas(text.data(), (int)text.size(), "", nullptr));
}

// A loaded skeleton must also be safe to pose and animate.
void exercise(SkeletonData* data) {
    // Accepts null so callers can pass a reader's result straight in, whether or not it loaded.
    if (!data) return;
    Skeleton skeleton(data);
    skeleton.setToSetupPose();
    skeleton.updateWorldTransform();
    // Each skin is applied, followed by a slot reset and a world update, so every skin's
    // attachments get posed at least once.
    for (size_t i = 0; i < data->getSkins().size(); ++i) {
        skeleton.setSkin(data->getSkins()[i]);
        skeleton.setSlotsToSetupPose();
        skeleton.updateWorldTransform();
    }
    AnimationStateData stateData(data);
    AnimationState state(&stateData);
    // At most four animations are played. Each gets three looping 0.3 s steps, so animations
    // shorter than 0.9 s wrap.
    for (size_t i = 0; i < data->getAnimations().size() && i < 4; ++i) {
        state.setAnimation(0, data->getAnimations()[i], true);
        for (int frame = 0; frame < 3; ++frame) {
            state.update(0.3f);
            state.apply(skeleton);
            skeleton.updateWorldTransform();
        }
    }
}

// Copies the input and applies 1 to 4 edits. Each edit picks a position, then one of five kinds:
// flip one bit, write a random byte, write 0xff or 0x00, erase 1 to 8 bytes, or insert a byte.
std::vector<unsigned char> mutate(const std::vector<unsigned char>& input, Lcg& rng) {
    std::vector<unsigned char> out = input;
    int edits = 1 + (int)rng.below(4);
    // Stops once the copy is empty. below(0) would give position 0, and out[0] does not exist
    // then.
    for (int e = 0; e < edits && !out.empty(); ++e) {
        uint32_t at = rng.below((uint32_t)out.size());
        switch (rng.below(5)) {
            case 0: out[at] ^= (unsigned char)(1u << rng.below(8)); break;
            case 1: out[at] = (unsigned char)rng.below(256); break;
            case 2: out[at] = rng.below(2) ? 0xff : 0x00; break;
            // The end is clamped to the size. For example, with size 10, at 7 and a drawn length
            // of 8, the end is min(10, 15) = 10, so 3 bytes are erased.
            case 3: out.erase(out.begin() + at, out.begin() + std::min<size_t>(out.size(), at + 1 + rng.below(8))); break;
            // at is always below size, so an insert goes before an existing byte and never appends
            // at the end.
            default: out.insert(out.begin() + at, (unsigned char)rng.below(256)); break;
        }
    }
    return out;
}

}  // namespace

// Every strict prefix of the valid binary, from 0 bytes to size - 1, must be rejected with error
// text by the one reused reader.
TEST(MalformedBinary, EveryTruncationFailsCleanly) {
    auto atlas = heroAtlas();
    std::vector<unsigned char> bytes = spinetest::heroBinary();
    SkeletonBinary reader(atlas.get());
    for (size_t length = 0; length < bytes.size(); ++length) {
        // Each prefix gets its own allocation ending at the cut, so a read past the cut shows
        // under the sanitizer.
        std::vector<unsigned char> cut(bytes.begin(), bytes.begin() + length);
        // The zero-length prefix is passed as nullptr rather than the data() of an empty vector.
        SkeletonData* data = reader.readSkeletonData(cut.empty() ? nullptr : cut.data(), (int)cut.size());
        EXPECT_EQ(data, nullptr) << "length " << length;
        EXPECT_FALSE(reader.getError().isEmpty()) << "length " << length;
        // Deleting null does nothing; this only frees a result that loaded against the
        // expectation.
        delete data;
    }
}

TEST(MalformedBinary, CorpusOfBadIndexesAndCounts) {
    auto atlas = heroAtlas();
    SkeletonBinary reader(atlas.get());
    struct Case {
        const char* what;
        std::vector<unsigned char> bytes;
    };
    // Writes the fixed-order leading fields shared by most cases below, ending with an empty
    // string table.
    auto header = [](spinetest::BinaryWriter& w) {
        w.str("h");
        w.str("3.8.99");
        w.floats({0, 0, 0, 0});
        w.boolean(false);
        w.varint(0);  // strings
    };
    std::vector<Case> cases;
    {
        spinetest::BinaryWriter w;
        header(w);
        w.varint(0x7fffffff);  // bone count far past the data
        cases.push_back({"huge bone count", w.bytes});
    }
    {
        spinetest::BinaryWriter w;
        header(w);
        // Two bones are declared, but the child names a parent at index 5.
        w.varint(2);
        w.str("root");
        w.floats({0, 0, 0, 1, 1, 0, 0, 0});
        w.varint(0);
        w.boolean(false);
        w.str("child");
        w.varint(5);  // parent index not read yet
        w.floats({0, 0, 0, 1, 1, 0, 0, 0});
        w.varint(0);
        w.boolean(false);
        cases.push_back({"parent index out of range", w.bytes});
    }
    {
        spinetest::BinaryWriter w;
        header(w);
        w.varint(1);
        w.str("root");
        w.floats({0, 0, 0, 1, 1, 0, 0, 0});
        w.varint(9);  // transform mode
        w.boolean(false);
        cases.push_back({"transform mode", w.bytes});
    }
    {
        spinetest::BinaryWriter w;
        header(w);
        w.varint(1);
        w.str("root");
        w.floats({0, 0, 0, 1, 1, 0, 0, 0});
        w.varint(0);
        w.boolean(false);
        w.varint(1);
        w.str("s");
        w.varint(3);  // slot bone
        cases.push_back({"slot bone index", w.bytes});
    }
    {
        spinetest::BinaryWriter w;
        // This case writes its own header so it can declare one table string whose length runs
        // past the buffer.
        w.str("h");
        w.str("v");
        w.floats({0, 0, 0, 0});
        w.boolean(false);
        w.varint(1);
        w.varint(0xffff);  // string longer than the data
        cases.push_back({"string length", w.bytes});
    }
    {
        // A mesh whose triangle refers past its vertices.
        spinetest::BinaryWriter w;
        header(w);
        w.varint(1);
        w.str("root");
        w.floats({0, 0, 0, 1, 1, 0, 0, 0});
        w.varint(0);
        w.boolean(false);
        w.varint(1);
        w.str("s");
        w.varint(0);
        w.color(255, 255, 255, 255);
        w.color(255, 255, 255, 255);
        w.varint(0);
        w.varint(0);
        w.varint(0);
        w.varint(0);
        w.varint(0);
        w.varint(1);  // default skin: one slot
        w.varint(0);
        w.varint(1);
        w.varint(0);
        w.varint(0);
        // The region fields that follow are consumed and dropped, since the atlas lacks the
        // region.
        w.byte(0);  // a region the atlas lacks: its fields are consumed and dropped
        w.varint(0);
        w.floats({0, 0, 0, 1, 1, 10, 10});
        w.color(255, 255, 255, 255);
        // The buffer stops right after this color, so whatever the reader expects next lies past
        // the end.
        cases.push_back({"missing region, then end of data", w.bytes});
    }
    // Unlike the mutation loops, no corpus case may load; each must give a null result and error
    // text.
    for (const Case& c : cases) {
        SkeletonData* data = reader.readSkeletonData(c.bytes.data(), (int)c.bytes.size());
        EXPECT_EQ(data, nullptr) << c.what;
        EXPECT_FALSE(reader.getError().isEmpty()) << c.what;
        delete data;
    }
}

// Runs 3000 mutations of the valid binary from a fixed seed. Loaded results must survive
// exercise(), and failures must leave error text.
TEST(MalformedBinary, MutationLoopRunsClean) {
    auto atlas = heroAtlas();
    std::vector<unsigned char> seed = spinetest::heroBinary();
    SkeletonBinary reader(atlas.get());
    Lcg rng(12345);
    int loaded = 0;
    for (int i = 0; i < 3000; ++i) {
        std::vector<unsigned char> input = mutate(seed, rng);
        SkeletonData* data = reader.readSkeletonData(input.data(), (int)input.size());
        if (data) {
            ++loaded;
            exercise(data);
        } else {
            EXPECT_FALSE(reader.getError().isEmpty());
        }
        delete data;
    }
    // At least one mutant must load, so the exercise() path is actually reached.
    EXPECT_GT(loaded, 0);
}

// The corpus mixes empty and unclosed documents with well-formed ones whose counts disagree. These
// include odd uv counts, a triangle index past three vertices, vertexCount against value count,
// and draw-order offsets beyond two slots. It also has timelines naming unknown constraints and an
// empty key list. Any of these may load, but must then survive exercise().
TEST(MalformedJson, CorpusFailsOrLoadsSafely) {
    auto atlas = heroAtlas();
    SkeletonJson reader(atlas.get());
    const char* corpus[] = {
        "",
        "{",
        "[",
        "\"",
        "{\"bones\":",
        "{\"bones\":[{\"name\":\"a\"}],\"slots\":[{\"name\":\"s\",\"bone\":\"a\"}],\"skins\":[{\"name\":\"default\","
        "\"attachments\":{\"s\":{\"m\":{\"type\":\"mesh\",\"path\":\"blob\",\"uvs\":[0,0,1],\"triangles\":[0,1,2],"
        "\"vertices\":[0,0]}}}}]}",
        "{\"bones\":[{\"name\":\"a\"}],\"slots\":[{\"name\":\"s\",\"bone\":\"a\"}],\"skins\":[{\"name\":\"default\","
        "\"attachments\":{\"s\":{\"m\":{\"type\":\"mesh\",\"path\":\"blob\",\"uvs\":[0,0,1,0,1,1],\"triangles\":[0,1,9],"
        "\"vertices\":[0,0,1,0,1,1]}}}}]}",
        "{\"bones\":[{\"name\":\"a\"}],\"slots\":[{\"name\":\"s\",\"bone\":\"a\"}],\"skins\":[{\"name\":\"default\","
        "\"attachments\":{\"s\":{\"b\":{\"type\":\"boundingbox\",\"vertexCount\":2,\"vertices\":[1,7,0,0,1]}}}}]}",
        "{\"bones\":[{\"name\":\"a\"}],\"slots\":[{\"name\":\"s\",\"bone\":\"a\"}],\"skins\":[{\"name\":\"default\","
        "\"attachments\":{\"s\":{\"b\":{\"type\":\"path\",\"vertexCount\":6,\"vertices\":[0,0,0,0,0,0,0,0,0,0,0,0],"
        "\"lengths\":[1]}}}}]}",
        "{\"bones\":[{\"name\":\"a\"}],\"slots\":[{\"name\":\"s\",\"bone\":\"a\"},{\"name\":\"t\",\"bone\":\"a\"}],"
        "\"animations\":{\"x\":{\"drawOrder\":[{\"offsets\":[{\"slot\":\"t\",\"offset\":5}]}]}}}",
        "{\"bones\":[{\"name\":\"a\"}],\"slots\":[{\"name\":\"s\",\"bone\":\"a\"},{\"name\":\"t\",\"bone\":\"a\"}],"
        "\"animations\":{\"x\":{\"drawOrder\":[{\"offsets\":[{\"slot\":\"t\",\"offset\":-1},{\"slot\":\"s\",\"offset\":0}]}]}}}",
        "{\"bones\":[{\"name\":\"a\"}],\"ik\":[{\"name\":\"i\",\"bones\":[\"a\"],\"target\":\"a\"}],"
        "\"animations\":{\"x\":{\"ik\":{\"nope\":[{\"time\":0}]},\"transform\":{\"nope\":[{}]}}}}",
        "{\"bones\":[{\"name\":\"a\"}],\"animations\":{\"x\":{\"bones\":{\"a\":{\"rotate\":[]}}}}}",
    };
    for (const char* text : corpus) {
        // This overload takes NUL-terminated text; each string literal supplies its own
        // terminator.
        SkeletonData* data = reader.readSkeletonData(text);
        if (!data) {
            EXPECT_FALSE(reader.getError().isEmpty()) << text;
        }
        exercise(data);
        delete data;
    }
}

// Runs 2000 mutations of the JSON fixture. A mutation that inserts a 0 byte ends the text early at
// that point.
TEST(MalformedJson, MutationLoopRunsClean) {
    auto atlas = heroAtlas();
    std::string text = spinetest::readFixture("hero.json");
    std::vector<unsigned char> seed(text.begin(), text.end());
    SkeletonJson reader(atlas.get());
    Lcg rng(777);
    int loaded = 0;
    for (int i = 0; i < 2000; ++i) {
        std::vector<unsigned char> input = mutate(seed, rng);
        input.push_back(0);
        // The pushed 0 byte makes the mutated bytes a valid C string for this overload.
        SkeletonData* data = reader.readSkeletonData(reinterpret_cast<const char*>(input.data()));
        if (data) {
            ++loaded;
            exercise(data);
        } else {
            EXPECT_FALSE(reader.getError().isEmpty());
        }
        delete data;
    }
    EXPECT_GT(loaded, 0);
}

// Covers every prefix, including the full text, then mutations. After each load, the recording
// loader's list must have exactly one entry per page kept.
TEST(MalformedAtlas, TruncationsAndMutationsStayInBounds) {
    std::string text = spinetest::readFixture("hero.atlas");
    std::vector<unsigned char> seed(text.begin(), text.end());
    // The buffer is exactly the bytes given, without a terminator, so any read past it shows under the sanitizer.
    for (size_t length = 0; length <= seed.size(); ++length) {
        std::vector<char> cut(seed.begin(), seed.begin() + length);
        spinetest::RecordingTextureLoader loader;
        // For length 0, cut.data() may be null; the atlas is then given size 0.
        Atlas atlas(cut.data(), (int)cut.size(), "dir", &loader);
        EXPECT_EQ(loader.loaded.size(), atlas.getPages().size());
    }
    Lcg rng(99);
    for (int i = 0; i < 3000; ++i) {
        std::vector<unsigned char> input = mutate(seed, rng);
        std::unique_ptr<char[]> exact(new char[input.size() + 1]);
        memcpy(exact.get(), input.data(), input.size());
        // The length passed is input.size(), so the extra allocated byte is not part of the text
        // handed to the atlas.
        Atlas atlas(exact.get(), (int)input.size(), "", nullptr);
        // Every region the atlas keeps must point at a page, however damaged the text was.
        for (size_t r = 0; r < atlas.getRegions().size(); ++r) EXPECT_TRUE(atlas.getRegions()[r]->page);
    }
}
