// Test-side helpers: a writer of the binary skeleton format, the hand-made
// "hero" skeleton in that format (the same skeleton as fixtures/spine/hero.json),
// fixture loading and a texture loader that records its calls.
#pragma once

#include <cstdint>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "editor-support/spine/Atlas.h"

namespace spinetest {

// Joins the build-defined TARVO_TEST_FIXTURES directory with "/spine/" and the name, so
// "hero.json" becomes "<fixtures>/spine/hero.json"; this file only compiles if the build defines
// that macro as a string.
inline std::string fixturePath(const std::string& name) { return std::string(TARVO_TEST_FIXTURES) + "/spine/" + name; }

// Reads the whole file in binary mode, so bytes arrive without newline translation. If the file
// cannot be opened, the stream copy inserts nothing and the result is an empty string rather than
// an error.
inline std::string readFixture(const std::string& name) {
    std::ifstream in(fixturePath(name), std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Appends values to bytes in the order they are called, with multi-byte numbers written most
// significant byte first. It has no reading side, so each call sequence must follow exactly the
// field order a reader of the format expects.
class BinaryWriter {
public:
    std::vector<unsigned char> bytes;

    // Keeps only the low eight bits, so byte(0x1ff) writes 0xff; i32 and shorts rely on this
    // truncation after shifting.
    void byte(unsigned v) { bytes.push_back((unsigned char)v); }
    void boolean(bool v) { byte(v ? 1 : 0); }
    // Big-endian, so 0x9b9b9bff is written as the bytes 9b 9b 9b ff.
    void i32(uint32_t v) {
        byte(v >> 24);
        byte((v >> 16) & 0xff);
        byte((v >> 8) & 0xff);
        byte(v & 0xff);
    }
    // Copies the float's IEEE bit pattern with memcpy and writes it through i32, so 1.0f becomes
    // 3f 80 00 00; the 4-byte copy assumes a 32-bit float.
    void f32(float f) {
        uint32_t bits;
        memcpy(&bits, &f, 4);
        i32(bits);
    }
    // Seven bits per byte, lowest group first, with the high bit set on every byte except the
    // last. For example, 300 becomes ac 02, any value below 0x80 takes one byte, and 0xfffffffe
    // takes five.
    void varint(uint32_t v) {
        while (v >= 0x80) {
            byte((v & 0x7f) | 0x80);
            v >>= 7;
        }
        byte(v);
    }
    // Zigzag-encodes a signed value before the varint so that small negatives stay short: 0, -1,
    // 1, -2 map to 0, 1, 2, 3, so svarint(3) writes 6 and svarint(-1) writes 1.
    void svarint(int v) { varint(((uint32_t)v << 1) ^ (uint32_t)(v >> 31)); }
    // Writes length + 1 as the prefix, so 0 can mark a null string and 1 an empty one; "ab"
    // becomes 03 61 62, with no terminator.
    void str(const char* s) {
        if (!s) {
            varint(0);
            return;
        }
        size_t n = strlen(s);
        varint((uint32_t)n + 1);
        bytes.insert(bytes.end(), s, s + n);
    }
    // Writes each value through f32 with no count, so the reader must already know how many values
    // follow.
    void floats(std::initializer_list<float> values) {
        for (float f : values) f32(f);
    }
    // Unlike floats, writes a varint count first; each value is then two big-endian bytes, so
    // anything above 0xffff loses its high bits.
    void shorts(std::initializer_list<unsigned> values) {
        varint((uint32_t)values.size());
        for (unsigned v : values) {
            byte(v >> 8);
            byte(v & 0xff);
        }
    }
    // Writes four raw bytes in the given order with no prefix, byte for byte the same as i32 of
    // the packed 0xRRGGBBAA value used for bone colours.
    void color(unsigned r, unsigned g, unsigned b, unsigned a) {
        byte(r);
        byte(g);
        byte(b);
        byte(a);
    }
};

// String table of the hero binary; a reference is the index + 1.
enum HeroString { S_body = 1, S_blob, S_hit, S_curve, S_mask, S_tipPoint, S_body_alt, S_alt, S_sound };

// The hero skeleton of fixtures/spine/hero.json in the binary format. version replaces "3.8.99" when given.
inline std::vector<unsigned char> heroBinary(const char* version = "3.8.99") {
    // Every count written below must equal the number of entries that follow it; a mismatch shifts
    // every later field and the rest of the stream misreads.
    BinaryWriter w;
    w.str("h4sh");
    // A null version is written by str as the 0 marker, so callers can build a stream that differs
    // from the default only in its version field.
    w.str(version);
    w.floats({-10, -20, 100, 200});
    w.boolean(true);  // nonessential
    w.f32(24);
    w.str("./images/");
    w.str("./audio/");
    const char* strings[] = {"body", "blob", "hit", "curve", "mask", "tipPoint", "body_alt", "alt", "sound"};
    // The count must match the nine entries, and their order defines HeroString: S_body = 1 is
    // "body" and S_sound = 9 is "sound", while a reference of 0 means no string.
    w.varint(9);
    for (const char* s : strings) w.str(s);

    // Bones: name, parent, rotation, x, y, scaleX, scaleY, shearX, shearY, length, mode, skin, colour.
    w.varint(5);
    // The root bone writes no parent index. Every later bone writes one right after its name; for
    // example, "b" writes 1, which is bone "a".
    w.str("root");
    w.floats({0, 0, 0, 1, 1, 0, 0, 0});
    w.varint(0);
    w.boolean(false);
    w.i32(0x9b9b9bff);
    w.str("a");
    w.varint(0);
    w.floats({30, 5, 0, 1, 1, 0, 0, 10});
    w.varint(0);
    w.boolean(false);
    w.i32(0);
    w.str("b");
    w.varint(1);
    w.floats({0, 10, 0, 1.5f, 1, 0, 0, 8});
    w.varint(0);
    w.boolean(false);
    w.i32(0);
    w.str("c");
    w.varint(0);
    w.floats({0, -5, 3, 1, 1, 4, -2, 0});
    w.varint(3);
    w.boolean(false);
    w.i32(0);
    w.str("d");
    w.varint(3);
    w.floats({0, 0, 2, 1, 1, 0, 0, 4});
    w.varint(1);
    // Bone "d" is the only bone whose skin flag is written true; the "alt" skin below lists bone
    // index 4, which is "d".
    w.boolean(true);
    w.i32(0);

    // Slots: name, bone, colour, dark colour, attachment, blend.
    w.varint(6);
    // Attachment names are string-table references, so S_body here and S_blob below point into the
    // table above instead of repeating the text.
    w.str("body"); w.varint(1); w.color(0xff, 0x80, 0x80, 0xff); w.color(0xff, 0xff, 0xff, 0xff); w.varint(S_body); w.varint(0);
    w.str("mesh"); w.varint(2); w.color(0xff, 0xff, 0xff, 0xff); w.color(0x10, 0x20, 0x30, 0x00); w.varint(S_blob); w.varint(1);
    w.str("hitbox"); w.varint(0); w.color(0xff, 0xff, 0xff, 0xff); w.color(0xff, 0xff, 0xff, 0xff); w.varint(S_hit); w.varint(0);
    w.str("track"); w.varint(0); w.color(0xff, 0xff, 0xff, 0xff); w.color(0xff, 0xff, 0xff, 0xff); w.varint(S_curve); w.varint(0);
    w.str("clip"); w.varint(0); w.color(0xff, 0xff, 0xff, 0xff); w.color(0xff, 0xff, 0xff, 0xff); w.varint(S_mask); w.varint(0);
    w.str("tip"); w.varint(2); w.color(0xff, 0xff, 0xff, 0xff); w.color(0xff, 0xff, 0xff, 0xff); w.varint(S_tipPoint); w.varint(3);

    // IK.
    w.varint(1);
    // After the name, order and skin flag come a bone count of 2 (indices 1 and 2) and a target
    // index of 3.
    w.str("ik1"); w.varint(0); w.boolean(false);
    w.varint(2); w.varint(1); w.varint(2);
    w.varint(3);
    w.f32(0.9f); w.f32(0.5f); w.byte(0xff); w.boolean(false); w.boolean(true); w.boolean(false);
    // Transform.
    w.varint(1);
    w.str("tc1"); w.varint(1); w.boolean(true);
    w.varint(1); w.varint(4);
    w.varint(1);
    w.boolean(false); w.boolean(false);
    w.floats({10, 1, 2, 0.5f, 0, 5, 0.5f, 0.25f, 0, 1});
    // Path.
    w.varint(1);
    w.str("pc1"); w.varint(2); w.boolean(false);
    w.varint(1); w.varint(3);
    w.varint(3);
    w.varint(1); w.varint(0); w.varint(0);
    w.floats({0, 0.5f, 0, 0, 1});

    // Default skin.
    w.varint(6);
    w.varint(0); w.varint(1); w.varint(S_body);
    w.varint(0); w.byte(0); w.varint(0);
    w.floats({10, 1, 2, 1, 1, 20, 10});
    w.color(0xff, 0xff, 0xff, 0xff);

    w.varint(1); w.varint(1); w.varint(S_blob);
    w.varint(0); w.byte(2); w.varint(0);
    w.color(0xff, 0xff, 0xff, 0xff);
    w.varint(4);
    w.floats({0, 0, 1, 0, 1, 1, 0, 1});
    w.shorts({0, 1, 2, 0, 2, 3});
    w.boolean(true);
    // Weighted mesh: each of the four vertices gives a bone count, then a bone index, x, y and
    // weight per bone. The second vertex splits 0.5 and 0.5 between bones 1 and 2, so each
    // vertex's weights sum to 1.
    w.varint(1); w.varint(1); w.floats({0, 0, 1});
    w.varint(2); w.varint(1); w.floats({10, 0, 0.5f}); w.varint(2); w.floats({0, 0, 0.5f});
    w.varint(1); w.varint(2); w.floats({8, 0, 1});
    w.varint(1); w.varint(1); w.floats({0, 5, 1});
    w.varint(2);
    w.shorts({0, 2, 2, 4, 4, 6, 6, 0});
    w.f32(32); w.f32(32);

    w.varint(2); w.varint(1); w.varint(S_hit);
    w.varint(0); w.byte(1); w.varint(4);
    w.boolean(false); w.floats({-5, -5, 5, -5, 5, 5, -5, 5});
    w.i32(0);

    w.varint(3); w.varint(1); w.varint(S_curve);
    w.varint(0); w.byte(4); w.boolean(false); w.boolean(false); w.varint(6);
    // Six path vertices take twelve floats, and the lengths that follow number one per three
    // vertices, so 6 / 3 = 2 values.
    w.boolean(false); w.floats({-10, 0, 0, 0, 25, 0, 75, 0, 100, 0, 110, 0});
    w.floats({100, 100});
    w.i32(0);

    w.varint(4); w.varint(1); w.varint(S_mask);
    w.varint(0); w.byte(6); w.varint(1); w.varint(4);
    w.boolean(false); w.floats({0, 0, 10, 0, 10, 10, 0, 10});
    w.i32(0);

    w.varint(5); w.varint(1); w.varint(S_tipPoint);
    w.varint(0); w.byte(5); w.floats({45, 3, 0});
    w.i32(0);

    // Named skins.
    w.varint(1);
    w.varint(S_alt);
    // "alt" lists one bone (index 4), no IK constraints, one transform constraint (index 0) and no
    // path constraints, and then its two slot entries.
    w.varint(1); w.varint(4);
    w.varint(0);
    w.varint(1); w.varint(0);
    w.varint(0);
    w.varint(2);
    w.varint(0); w.varint(1); w.varint(S_body);
    w.varint(0); w.byte(0); w.varint(S_body_alt);
    w.floats({0, 0, 0, 1, 1, 20, 10});
    w.color(0xff, 0xff, 0xff, 0xff);
    w.varint(1); w.varint(1); w.varint(S_blob);
    // This entry carries no vertices of its own: after the colour it names skin 0 and the parent
    // S_blob, then a flag and the two size floats.
    w.varint(0); w.byte(3); w.varint(0);
    w.color(0xff, 0xff, 0xff, 0xff);
    w.varint(0); w.varint(S_blob); w.boolean(true);
    w.f32(32); w.f32(32);

    // Events.
    w.varint(2);
    // The "hit" event's audio string is null, so no volume or balance follows it. "sound" has
    // "step.ogg", so its two extra floats (0.8, -0.5) are written.
    w.varint(S_hit); w.svarint(3); w.f32(1.5f); w.str("boom"); w.str(nullptr);
    w.varint(S_sound); w.svarint(0); w.f32(0); w.str(nullptr); w.str("step.ogg"); w.f32(0.8f); w.f32(-0.5f);

    // Animations.
    w.varint(2);
    w.str("all");
    w.varint(2);
    w.varint(0); w.varint(2);
    w.byte(0); w.varint(2); w.f32(0); w.varint(S_body); w.f32(0.5f); w.varint(0);
    // A curve byte sits only between two frames: one follows frame 0 and none follows the last
    // frame. It is 1 here, while the value 2 on the rotate key below brings four control floats
    // with it.
    w.byte(1); w.varint(2); w.f32(0); w.i32(0xffffffff); w.byte(1); w.f32(1); w.i32(0xff000080);
    w.varint(1); w.varint(1);
    w.byte(2); w.varint(2); w.f32(0); w.i32(0xffffffff); w.i32(0x00000000); w.byte(0); w.f32(1); w.i32(0x80808080); w.i32(0x00ff0000);
    w.varint(2);
    w.varint(1); w.varint(2);
    w.byte(0); w.varint(2); w.floats({0, 170}); w.byte(2); w.floats({0.25f, 0, 0.75f, 1}); w.floats({1, -170});
    w.byte(1); w.varint(2); w.floats({0, 0, 0}); w.byte(0); w.floats({1, 10, 5});
    w.varint(2); w.varint(2);
    w.byte(2); w.varint(2); w.floats({0, 1, 1}); w.byte(0); w.floats({1, 2, 0.5f});
    w.byte(3); w.varint(2); w.floats({0, 0, 0}); w.byte(0); w.floats({1, 10, -5});
    w.varint(1);
    w.varint(0); w.varint(2);
    w.floats({0, 1, 0}); w.byte(0xff); w.boolean(false); w.boolean(false); w.byte(0);
    w.floats({1, 0.5f, 2}); w.byte(1); w.boolean(true); w.boolean(true);
    w.varint(1);
    w.varint(0); w.varint(2); w.floats({0, 1, 1, 1, 1}); w.byte(0); w.floats({1, 0, 0.5f, 0.25f, 0});
    w.varint(1);
    w.varint(0); w.varint(3);
    w.byte(0); w.varint(2); w.floats({0, 0.1f}); w.byte(0); w.floats({1, 0.9f});
    w.byte(1); w.varint(2); w.floats({0, 1}); w.byte(0); w.floats({1, 2});
    w.byte(2); w.varint(2); w.floats({0, 0, 1}); w.byte(0); w.floats({1, 1, 0});
    w.varint(1);
    w.varint(0); w.varint(1); w.varint(1); w.varint(1);
    w.varint(S_blob); w.varint(2);
    w.f32(0); w.varint(0); w.byte(0);
    w.f32(1); w.varint(4); w.varint(2); w.floats({1, 1, 2, 2});
    w.varint(2);
    w.f32(0); w.varint(1); w.varint(5); w.varint(0xfffffffe);
    w.f32(1); w.varint(0);
    w.varint(3);
    w.f32(0.25f); w.varint(0); w.svarint(3); w.f32(1.5f); w.boolean(false);
    // This key references event 1, which has an audio path, so volume and balance (0.5, 0) follow
    // the "step" string; the keys that reference event 0 end after their boolean.
    w.f32(0.75f); w.varint(1); w.svarint(0); w.f32(0); w.boolean(true); w.str("step"); w.f32(0.5f); w.f32(0);
    w.f32(1); w.varint(0); w.svarint(7); w.f32(1.5f); w.boolean(false);

    w.str("short");
    w.varint(0);
    w.varint(1); w.varint(2); w.varint(1);
    w.byte(0); w.varint(2); w.floats({0, 0}); w.byte(0); w.floats({0.5f, 45});
    // "short" writes zero for each remaining timeline group, so its only data are one bone
    // timeline and one event key at 0.4.
    w.varint(0); w.varint(0); w.varint(0); w.varint(0); w.varint(0);
    w.varint(1);
    w.f32(0.4f); w.varint(0); w.svarint(3); w.f32(1.5f); w.boolean(false);
    return w.bytes;
}

// Records page loads and releases; gives each page a fake texture.
class RecordingTextureLoader : public spine::TextureLoader {
public:
    // Records the path, using an empty string when the buffer is null, and stores the page's own
    // address as its renderer object. This way, released later receives page addresses that a test
    // can compare.
    void loadPageTexture(spine::AtlasPage& page, const spine::String& path) override {
        loaded.push_back(path.buffer() ? path.buffer() : "");
        page.setRendererObject(&page);
    }
    void releasePageTexture(void* texture) override { released.push_back(texture); }
    std::vector<std::string> loaded;
    std::vector<void*> released;
};

}  // namespace spinetest
