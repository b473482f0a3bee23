/*
 * Tests VertexFormat's layout. Elements are packed in declaration order, each offset is the sum of
 * the bytes before it, and every element carries the total size as its stride. Elements are found
 * through the FNV-1a hash of their name. componentBytes gives 0 for a type it does not know, such
 * as GL_DOUBLE, so such an element takes no room.
 */
#include "renderer/gfx/VertexFormat.h"

#include "platform/Log.h"

#include <gtest/gtest.h>

using namespace tarvo2d;
using namespace tarvo2d::renderer;

namespace {

TEST(VertexFormat, NameHashIsFnv1a) {
    // The empty string hashes to the FNV-1a 32-bit offset basis.
    EXPECT_EQ(hashName(std::string("")), 2166136261u);
    EXPECT_EQ(hashName(std::string("a")), 0xe40c292cu);
    EXPECT_EQ(hashName(std::string("foobar")), 0xbf9cf968u);
    EXPECT_EQ(ATTR_POSITION_HASH, hashName(std::string("a_position")));
    EXPECT_EQ(ATTR_UV7_HASH, hashName(std::string("a_uv7")));
}

TEST(VertexFormat, ElementsAreLaidOutInOrder) {
    // Offsets add up: 3 floats = 12 bytes at 0, 2 floats = 8 at 12, and 4 unsigned bytes = 4 at
    // 20, for a stride of 24.
    auto* format = new VertexFormat({{ATTR_POSITION, 3, GL_FLOAT, false},
                                     {ATTR_UV0, 2, GL_FLOAT, false},
                                     {ATTR_COLOR, 4, GL_UNSIGNED_BYTE, true}});
    struct Expect {
        size_t hash;
        uint32_t offset, bytes, num;
        bool normalize;
    };
    const Expect expected[] = {
        {ATTR_POSITION_HASH, 0, 12, 3, false},
        {ATTR_UV0_HASH, 12, 8, 2, false},
        {ATTR_COLOR_HASH, 20, 4, 4, true},
    };
    for (const Expect& e : expected) {
        const VertexFormat::Element* element = format->getElement(e.hash);
        ASSERT_NE(element, nullptr);
        EXPECT_EQ(element->offset, e.offset);
        EXPECT_EQ(element->bytes, e.bytes);
        EXPECT_EQ(element->num, e.num);
        EXPECT_EQ(element->stride, 24u);
        EXPECT_EQ(element->stream, -1);
        EXPECT_EQ(element->normalize, e.normalize);
    }
    EXPECT_EQ(format->getBytes(), 24u);
    EXPECT_EQ(format->getNames(), (std::vector<std::string>{"a_position", "a_uv0", "a_color"}));
    EXPECT_EQ(format->getElement(ATTR_NORMAL_HASH), nullptr);
    format->release();
}

TEST(VertexFormat, ComponentSizes) {
    const std::pair<uint16_t, uint32_t> cases[] = {
        {GL_BYTE, 1}, {GL_UNSIGNED_BYTE, 1}, {GL_SHORT, 2}, {GL_UNSIGNED_SHORT, 2},
        {GL_INT, 4},  {GL_UNSIGNED_INT, 4},  {GL_FLOAT, 4}, {GL_DOUBLE, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(VertexFormat::componentBytes(c.first), c.second) << c.first;
    }
}

TEST(VertexFormat, UnknownTypeIsLoggedAndTakesNoBytes) {
    ScopedLogCapture log;
    // The weights element logs a warning and takes 0 bytes, so a_uv starts at offset 0 and the
    // total is 8.
    auto* format = new VertexFormat({{"a_weights", 2, GL_DOUBLE, false}, {ATTR_UV, 2, GL_FLOAT, false}});
    EXPECT_EQ(log.out(), "W/renderer (47): Unknown ATTR_TYPE: 5130\n");
    const VertexFormat::Element* weights = format->getElement(ATTR_WEIGHTS_HASH);
    ASSERT_NE(weights, nullptr);
    EXPECT_EQ(weights->bytes, 0u);
    EXPECT_EQ(format->getElement(ATTR_UV_HASH)->offset, 0u);
    EXPECT_EQ(format->getBytes(), 8u);
    format->release();
}

TEST(VertexFormat, DuplicateNameFindsTheLaterElement) {
    // Both elements are laid out (8 bytes, then 4 at offset 8, total 12), but a lookup by hash
    // returns the later one.
    auto* format = new VertexFormat({{ATTR_UV, 2, GL_FLOAT, false}, {ATTR_UV, 4, GL_UNSIGNED_BYTE, true}});
    const VertexFormat::Element* element = format->getElement(ATTR_UV_HASH);
    ASSERT_NE(element, nullptr);
    EXPECT_EQ(element->offset, 8u);
    EXPECT_EQ(element->num, 4u);
    EXPECT_EQ(format->getBytes(), 12u);
    EXPECT_EQ(format->getNames().size(), 2u);
    format->release();
}

}  // namespace
