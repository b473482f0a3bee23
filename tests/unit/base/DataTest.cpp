/*
 * Checks the byte buffer Data: it starts null, copy puts its own duplicate of the given bytes in a
 * buffer it owns, and adoptBuffer and takeBuffer hand a malloc'd block in and out of it. Copy
 * construction and assignment duplicate the bytes, while move construction and assignment pass the
 * same buffer on and leave the source null. Tests read state through getBytes, getSize and isNull,
 * and contents turns the bytes into a string so two buffers can be compared by value.
 */
#include <gtest/gtest.h>

#include "base/Data.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

using tarvo2d::Data;

namespace {

const unsigned char kBytes[] = {1, 2, 3, 4, 5};

std::string contents(const Data& d) {
    // Builds the string from exactly getSize bytes rather than stopping at a zero, so byte values
    // such as the 1 to 5 of kBytes compare correctly; a null Data gives an empty string.
    return std::string(reinterpret_cast<const char*>(d.getBytes()), static_cast<size_t>(d.getSize()));
}

unsigned char* mallocCopy(const char* text) {
    const size_t n = strlen(text);
    // Copies only the n characters, with no terminator, into a malloc'd block, because adoptBuffer
    // takes the block over and takeBuffer's result is released here with free.
    auto* p = static_cast<unsigned char*>(malloc(n));
    memcpy(p, text, n);
    return p;
}

}  // namespace

TEST(Data, StartsEmpty) {
    Data d;
    EXPECT_EQ(nullptr, d.getBytes());
    EXPECT_EQ(0, d.getSize());
    EXPECT_TRUE(d.isNull());
    EXPECT_TRUE(Data::Null.isNull());
}

TEST(Data, CopyTakesItsOwnBytes) {
    unsigned char source[] = {9, 8, 7};
    Data d;
    d.copy(source, 3);
    source[0] = 0;
    ASSERT_EQ(3, d.getSize());
    EXPECT_NE(source, d.getBytes());
    EXPECT_EQ(9, d.getBytes()[0]);
    EXPECT_FALSE(d.isNull());
}

TEST(Data, CopyWithSizeZeroOrLessLeavesItEmpty) {
    // A negative size is handled like zero: both leave the Data null after freeing what it held.
    for (int32_t size : {0, -1}) {
        Data d;
        d.copy(kBytes, 5);
        d.copy(kBytes, size);  // frees the old buffer too
        EXPECT_EQ(nullptr, d.getBytes()) << size;
        EXPECT_EQ(0, d.getSize()) << size;
        EXPECT_TRUE(d.isNull()) << size;
    }
}

TEST(Data, IsNullForAPointerWithSizeZero) {
    Data d;
    d.adoptBuffer(static_cast<unsigned char*>(malloc(4)), 0);
    EXPECT_NE(nullptr, d.getBytes());
    // isNull is true although getBytes is not null, so it depends on the size being zero and not
    // only on the pointer.
    EXPECT_TRUE(d.isNull());
}

TEST(Data, CopyConstructionIsDeep) {
    Data a;
    a.copy(kBytes, 5);
    Data b(a);
    EXPECT_NE(a.getBytes(), b.getBytes());
    EXPECT_EQ(contents(a), contents(b));
    b.getBytes()[0] = 42;
    EXPECT_EQ(1, a.getBytes()[0]);
}

TEST(Data, MoveLeavesTheSourceEmpty) {
    Data a;
    a.copy(kBytes, 5);
    unsigned char* bytes = a.getBytes();
    Data b(std::move(a));
    EXPECT_EQ(bytes, b.getBytes());
    EXPECT_TRUE(a.isNull());
    EXPECT_EQ(nullptr, a.getBytes());

    Data c;
    c.copy(kBytes, 2);
    c = std::move(b);  // the old two bytes are freed
    EXPECT_EQ(bytes, c.getBytes());
    EXPECT_EQ(5, c.getSize());
    EXPECT_TRUE(b.isNull());
}

TEST(Data, SelfAssignmentKeepsTheBytes) {
    Data d;
    d.copy(kBytes, 5);
    unsigned char* bytes = d.getBytes();
    Data& alias = d;
    // Assigning a Data to itself through an alias keeps the very same buffer and its five bytes.
    d = alias;
    EXPECT_EQ(bytes, d.getBytes());
    EXPECT_EQ(std::string("\1\2\3\4\5"), contents(d));
    d = std::move(alias);
    EXPECT_EQ(std::string("\1\2\3\4\5"), contents(d));
}

TEST(Data, CopyAssignmentReplaces) {
    Data a;
    a.copy(kBytes, 5);
    Data b;
    b.copy(kBytes, 1);
    b = a;
    EXPECT_EQ(contents(a), contents(b));
    EXPECT_NE(a.getBytes(), b.getBytes());
    Data empty;
    b = empty;
    EXPECT_TRUE(b.isNull());
}

TEST(Data, AdoptAndTakeBuffer) {
    Data d;
    d.copy(kBytes, 5);
    unsigned char* block = mallocCopy("hello");
    d.adoptBuffer(block, 5);  // the old copy is freed
    EXPECT_EQ(block, d.getBytes());
    EXPECT_EQ("hello", contents(d));

    int32_t size = -1;
    // takeBuffer reports the size through the pointer and gives up the block, so the caller must
    // free it and the Data is left null.
    unsigned char* taken = d.takeBuffer(&size);
    EXPECT_EQ(block, taken);
    EXPECT_EQ(5, size);
    EXPECT_TRUE(d.isNull());
    EXPECT_EQ(nullptr, d.getBytes());
    free(taken);

    // On a null Data, takeBuffer with no size pointer returns null.
    EXPECT_EQ(nullptr, d.takeBuffer());
}

TEST(Data, ClearFrees) {
    Data d;
    d.copy(kBytes, 5);
    d.clear();
    EXPECT_EQ(nullptr, d.getBytes());
    EXPECT_EQ(0, d.getSize());
    // A second clear on a Data that is already empty leaves it null.
    d.clear();
    EXPECT_TRUE(d.isNull());
}
