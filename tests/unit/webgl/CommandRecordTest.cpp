// Command-stream record lengths and the image size arithmetic the pixel
// functions check against.
#include <gtest/gtest.h>

#include "scripting/js-bindings/manual/jsb_webgl_manual.h"

#include <cmath>
#include <limits>
#include <vector>

namespace {

using tarvo2d::webgl::commandRecordLength;
using tarvo2d::webgl::imageBytes;

struct RecordCase {
    const char* name;
    std::vector<float> words;
    // The reader may not look past this many words, even when more are stored.
    size_t available;  // words the reader may look at
    size_t expected;   // 0: refused
};

TEST(CommandRecord, LengthsAndRefusals) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Each case pairs a record and the words it may read with the length expected back; any record
    // that is cut short, has a count that is negative, too large or past the end, or has an opcode
    // that is unknown, negative or NaN yields 0.
    const RecordCase cases[] = {
        {"clear", {14, 16384}, 2, 2},
        {"clear cut short", {14}, 1, 0},
        {"finish has no parameters", {42}, 1, 1},
        {"bindFramebuffer", {4, 36160, 0}, 3, 3},
        {"copyTexImage2D", {23, 0, 0, 0, 0, 0, 0, 0, 0}, 9, 9},
        {"vertexAttribPointer", {96, 0, 2, 5126, 0, 0, 0}, 7, 7},
        {"uniform2fv with 4 values", {72, 1, 4, 1, 2, 3, 4}, 7, 7},
        {"uniform2fv count past the end", {72, 1, 5, 1, 2, 3, 4}, 7, 0},
        {"uniform1iv negative count", {70, 1, -1}, 3, 0},
        {"uniform1iv zero count", {70, 1, 0}, 3, 3},
        {"uniformMatrix4fv header cut short", {85, 0, 0}, 3, 0},
        {"vertexAttrib4fv with 4 values", {95, 0, 4, 1, 2, 3, 4}, 7, 7},
        {"vertexAttrib4fv with 3 values", {95, 0, 3, 1, 2, 3}, 6, 0},
        {"vertexAttrib1fv with no value", {92, 0, 0}, 3, 0},
        {"hole opcode 2", {2, 0, 0}, 3, 0},
        {"hole opcode 56", {56, 0, 0, 0, 0}, 5, 0},
        {"opcode 98", {98, 0}, 2, 0},
        {"negative opcode", {-1, 0}, 2, 0},
        {"NaN opcode", {nan, 0}, 2, 0},
        {"huge count", {68, 0, 1e30f}, 3, 0},
        {"nothing available", {14, 0}, 0, 0},
    };
    for (const RecordCase& c : cases) {
        // Names the case in any failure message.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(commandRecordLength(c.words.data(), c.available), c.expected);
    }
    // A record of 20 words whose fourth word is 16 reports 20 when all 20 words are available and
    // is refused when only 19 are.
    std::vector<float> matrix(20, 0.0f);
    matrix[0] = 85;
    matrix[3] = 16;
    EXPECT_EQ(commandRecordLength(matrix.data(), 20), 20u);
    EXPECT_EQ(commandRecordLength(matrix.data(), 19), 0u);
    // A null pointer is refused.
    EXPECT_EQ(commandRecordLength(nullptr, 5), 0u);
}

TEST(CommandRecord, ImageBytes) {
    EXPECT_EQ(imageBytes(4, 4, 4, 4), 64u);
    // Width 3 at 3 bytes per pixel gives 9-byte rows; alignment 4 pads the first row to 12, and
    // the last row stays at 9.
    EXPECT_EQ(imageBytes(3, 2, 3, 4), 12u + 9u);  // rows of 9 padded to 12, last row tight
    EXPECT_EQ(imageBytes(3, 2, 3, 1), 18u);
    EXPECT_EQ(imageBytes(0, 5, 4, 4), 0u);
    // A single row gets no padding, so alignment 8 still gives 2.
    EXPECT_EQ(imageBytes(1, 1, 2, 8), 2u);
    // A negative size yields the largest size_t value.
    EXPECT_EQ(imageBytes(-1, 1, 4, 4), std::numeric_limits<size_t>::max());
    // 2^20 by 2^20 pixels at 4 bytes each is 2^42 bytes, and the result here is the largest size_t
    // value too.
    EXPECT_EQ(imageBytes(1 << 20, 1 << 20, 4, 4), std::numeric_limits<size_t>::max());
}

}  // namespace
