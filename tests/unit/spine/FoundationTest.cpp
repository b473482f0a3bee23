// Runtime foundation: allocation hooks, String, Vector, HashMap, Pool, RTTI,
// Color and MathUtil.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "editor-support/spine/Animation.h"
#include "editor-support/spine/Attachment.h"
#include "editor-support/spine/HashMap.h"
#include "editor-support/spine/Pool.h"
#include "editor-support/spine/SpineString.h"
#include "editor-support/spine/Vector.h"

using namespace spine;

// The test checks the default allocation hooks at their edges: a zero-byte request from either
// allocate or allocateZeroed yields null rather than a block.
TEST(SpineExtension, DefaultHooksEdgeCases) {
    DefaultSpineExtension ext;
    EXPECT_EQ(ext.allocate(0, __FILE__, __LINE__), nullptr);
    EXPECT_EQ(ext.allocateZeroed(0, __FILE__, __LINE__), nullptr);
    void* block = ext.allocate(16, __FILE__, __LINE__);
    ASSERT_TRUE(block);
    EXPECT_EQ(ext.reallocate(block, 0, __FILE__, __LINE__), nullptr);  // the block stays allocated
    // Writing all 16 bytes after the zero-size reallocate shows the original block is still usable
    // before it is freed.
    memset(block, 1, 16);
    ext.freeMemory(block, __FILE__, __LINE__);
    unsigned char* zeroed = static_cast<unsigned char*>(ext.allocateZeroed(32, __FILE__, __LINE__));
    for (int i = 0; i < 32; ++i) EXPECT_EQ(zeroed[i], 0);
    ext.freeMemory(zeroed, __FILE__, __LINE__);
}

// The test creates the file itself so that it starts empty, then refills it, and removes it at the
// end.
TEST(SpineExtension, ReadWholeFile) {
    DefaultSpineExtension ext;
    std::string path = std::string(TARVO_BINARY_DIR) + "/spine_empty_file.txt";
    FILE* f = fopen(path.c_str(), "wb");
    ASSERT_TRUE(f);
    fclose(f);
    int length = 0;
    // An empty file counts as nothing read: the result is null while length is still set, to 0.
    EXPECT_EQ(ext.readWholeFile(String(path.c_str()), &length), nullptr);
    EXPECT_EQ(length, 0);
    f = fopen(path.c_str(), "wb");
    fputs("abc", f);
    fclose(f);
    char* data = ext.readWholeFile(String(path.c_str()), &length);
    ASSERT_TRUE(data);
    EXPECT_EQ(length, 3);
    EXPECT_EQ(std::string(data, 3), "abc");
    // The buffer is released through the global extension instance rather than the local ext.
    SpineExtension::getInstance()->freeMemory(data, __FILE__, __LINE__);
    // A sentinel value shows that a failed open leaves length untouched instead of zeroing it.
    length = 77;
    EXPECT_EQ(ext.readWholeFile(String("/nonexistent/file"), &length), nullptr);
    EXPECT_EQ(length, 77);
    remove(path.c_str());
}

TEST(SpineString, ConstructionEqualityAndAppend) {
    // A default String and one built from null compare equal and both hold a null buffer, so the
    // empty state has no allocation.
    String empty1, empty2((const char*)nullptr);
    EXPECT_TRUE(empty1 == empty2);
    EXPECT_EQ(empty1.buffer(), nullptr);
    String a("text"), b("text"), c("other");
    EXPECT_TRUE(a == b);
    // Equal text does not mean a shared buffer: each String owns its own copy.
    EXPECT_NE(a.buffer(), b.buffer());
    EXPECT_FALSE(a == empty1);
    EXPECT_TRUE(a != c);
    String copy(empty1);
    EXPECT_EQ(copy.buffer(), nullptr);
    // Appending a String to itself must read the source before the buffer is replaced, giving
    // "texttext" with length 8.
    a.append(a);
    EXPECT_STREQ(a.buffer(), "texttext");
    EXPECT_EQ(a.length(), 8u);
    a = a;
    EXPECT_STREQ(a.buffer(), "texttext");
    a = (const char*)nullptr;
    EXPECT_TRUE(a.isEmpty());
    char* owned = SpineExtension::alloc<char>(3, __FILE__, __LINE__);
    strcpy(owned, "ok");
    // Passing true makes the String keep the given pointer, with no copy, as the buffer check
    // below shows.
    String adopted(owned, true);
    EXPECT_EQ(adopted.buffer(), owned);
}

// The expected capacities follow one rule: a first add reserves 8, and each later growth
// multiplies the capacity by 1.75 and truncates, e.g. 8 to 14, then 14 × 1.75 = 24.5 to 24, then
// 42, 73, 127 and 222.
TEST(SpineVector, GrowthRule) {
    Vector<int> v;
    v.add(1);
    EXPECT_EQ(v.getCapacity(), 8u);
    for (int i = 2; i <= 9; ++i) v.add(i);
    EXPECT_EQ(v.getCapacity(), 14u);
    size_t expected[] = {24, 42, 73, 127, 222};
    for (size_t cap : expected) {
        while (v.size() < v.getCapacity()) v.add(0);
        v.add(0);
        EXPECT_EQ(v.getCapacity(), cap);
    }
    Vector<float> r;
    // Sizing straight to 10 applies the same factor to the new size: 10 × 1.75 = 17.5, truncated
    // to 17.
    r.setSize(10, 2.5f);
    EXPECT_EQ(r.getCapacity(), 17u);
    for (size_t i = 0; i < 10; ++i) EXPECT_EQ(r[i], 2.5f);
}

TEST(SpineVector, SelfAppendWhileFullAndRemoveAtKeepsOrder) {
    Vector<String> strings;
    for (int i = 0; i < 8; ++i) strings.add(String(std::to_string(i).c_str()));
    ASSERT_EQ(strings.size(), strings.getCapacity());
    // The vector is full, so this add grows the storage while its argument refers to an element
    // inside that storage; the copy at index 8 must still read "3".
    strings.add(strings[3]);
    EXPECT_STREQ(strings[8].buffer(), "3");
    Vector<String> abc;
    abc.add("A");
    abc.add("B");
    abc.add("C");
    // Removing the middle element shifts the later ones down rather than swapping in the last, so
    // the order A, C is kept.
    abc.removeAt(1);
    ASSERT_EQ(abc.size(), 2u);
    EXPECT_STREQ(abc[0].buffer(), "A");
    EXPECT_STREQ(abc[1].buffer(), "C");
    Vector<String> copy(abc);
    EXPECT_STREQ(copy[1].buffer(), "C");
    // A copy keeps the source's capacity, not just its size.
    EXPECT_EQ(copy.getCapacity(), abc.getCapacity());
}

TEST(SpineHashMap, PutReplacesAndNewestFirst) {
    HashMap<int, bool> map;
    map.put(1, true);
    map.put(2, false);
    // Putting an existing key replaces its value in place: the size stays 2 and key 1 keeps its
    // position behind the newer key 2.
    map.put(1, false);
    EXPECT_EQ(map.size(), 2u);
    EXPECT_FALSE(map.find(1)->value);
    EXPECT_EQ(map.head()->key, 2);
    EXPECT_EQ(map.head()->next->key, 1);
    EXPECT_EQ(map.find(3), nullptr);
    map.clear();
    EXPECT_EQ(map.size(), 0u);
}

TEST(SpinePool, ReleaseTwiceKeepsOneCopy) {
    Pool<Vector<float> > pool;
    Vector<float>* a = pool.obtain();
    // Releasing the same object twice must not queue it twice, or two later obtains would hand out
    // one object to two owners.
    pool.release(a);
    pool.release(a);
    EXPECT_EQ(pool.freeCount(), 1u);
    EXPECT_EQ(pool.obtain(), a);
    Vector<float>* b = pool.obtain();
    EXPECT_NE(b, a);
    // Objects handed out by obtain belong to the caller again, so the test deletes them itself.
    delete a;
    delete b;
}

TEST(SpineRtti, InstanceOfWalksParents) {
    // Each instanceOf check walks the parent chain from ScaleTimeline through TranslateTimeline
    // and CurveTimeline to Timeline, while isExactly matches only the class itself.
    ScaleTimeline scale(1);
    const RTTI& t = scale.getRTTI();
    EXPECT_TRUE(t.instanceOf(TranslateTimeline::rtti));
    EXPECT_TRUE(t.instanceOf(CurveTimeline::rtti));
    EXPECT_TRUE(t.instanceOf(Timeline::rtti));
    EXPECT_FALSE(t.instanceOf(Attachment::rtti));
    EXPECT_TRUE(t.isExactly(ScaleTimeline::rtti));
    EXPECT_FALSE(t.isExactly(TranslateTimeline::rtti));
    EXPECT_STREQ(MeshAttachment::rtti.getClassName(), "MeshAttachment");
}

TEST(SpineMath, ClampColourNanAndRandom) {
    EXPECT_EQ(MathUtil::clamp(1.5f, 0, 1), 1);
    EXPECT_EQ(MathUtil::clamp(-2, 0, 1), 0);
    // A NaN input passes through clamp unchanged instead of being pinned to a bound.
    EXPECT_TRUE(std::isnan(MathUtil::clamp(NAN, 0, 1)));
    // The Color constructor clamps each channel into 0..1, so 2 becomes 1 and -1 becomes 0.
    Color c(2, -1, 0.5f, 1);
    EXPECT_EQ(c.r, 1);
    EXPECT_EQ(c.g, 0);
    EXPECT_EQ(c.b, 0.5f);
    // The volatile operand keeps 0/0 from being folded at compile time, so a real NaN reaches
    // isNan at run time.
    volatile float zero = 0;
    EXPECT_TRUE(MathUtil::isNan(zero / zero));
    EXPECT_FALSE(MathUtil::isNan(1));
    EXPECT_FALSE(MathUtil::isNan(INFINITY));
    EXPECT_EQ(MathUtil::sign(-3), -1);
    EXPECT_EQ(MathUtil::sign(0), 0);
    // A fixed seed makes the 1000 random draws repeatable from run to run.
    srand(1);
    for (int i = 0; i < 1000; ++i) {
        float r = MathUtil::random();
        EXPECT_GE(r, 0);
        EXPECT_LE(r, 1);
        float t = MathUtil::randomTriangular(-2, 2);
        EXPECT_GE(t, -2);
        EXPECT_LE(t, 2);
    }
}

// fmod is std::fmod bit for bit: at and next to whole multiples, for signed zeros, tiny and huge
// values, quotients on both sides of the inline range's edge, infinite and zero divisors, NaN, and over
// sweeps of angles and track times.
TEST(SpineMath, FmodIsTheLibraryRemainderBitForBit) {
    // Comparing bit patterns makes -0 and +0 count as different, so a sign lost on a zero
    // remainder fails.
    auto bits = [](float f) {
        uint32_t u;
        memcpy(&u, &f, sizeof u);
        return u;
    };
    std::vector<std::pair<float, float> > cases;
    const float divisors[] = {360.0f, -360.0f, 1.0f, 0.1f, 0.7333333f, 1.5f, 3e-39f, 1e-30f, 1e30f, 0.0f, -0.0f,
                              INFINITY, -INFINITY, NAN};
    const float values[] = {0.0f, -0.0f, 1e-45f, -1e-45f, 1e-30f, 0.1f, 0.3f, 359.99997f, 360.0f, 360.00003f,
                            -360.0f, -720.0f, 6039797.5f, 6039798.0f, 6039798.5f, 16777215.0f, 16777216.0f,
                            16777218.0f, 1e9f, -1e9f, 1e30f, FLT_MAX, -FLT_MAX, INFINITY, -INFINITY, NAN};
    for (float b : divisors) {
        for (float a : values) cases.emplace_back(a, b);
        // Exact multiples only make sense for a finite, nonzero divisor; the other divisors get
        // only the plain value list.
        if (!std::isfinite(b) || b == 0) continue;
        for (int k = -40; k <= 40; ++k) {
            // Each multiple k·b from -40 to 40 is tested along with its two float neighbours,
            // where rounding of the quotient decides the remainder.
            const float m = b * (float)k;
            cases.emplace_back(m, b);
            cases.emplace_back(std::nextafter(m, INFINITY), b);
            cases.emplace_back(std::nextafter(m, -INFINITY), b);
        }
        // Quotients around 2^24 = 16777216 sit where floats stop holding every integer.
        for (float q : {16777215.0f, 16777216.0f, 16777217.0f, 33554432.0f}) {
            cases.emplace_back(b * q, b);
            cases.emplace_back(std::nextafter(b * q, INFINITY), b);
            cases.emplace_back(-b * q, b);
        }
    }
    for (float a = -5000; a < 5000; a += 0.73f) cases.emplace_back(a, 360.0f);
    for (float a = 0; a < 100; a += 1.0f / 60) cases.emplace_back(a, 0.7333333f);
    for (const auto& c : cases) {
        const float expected = std::fmod(c.first, c.second);
        const float got = MathUtil::fmod(c.first, c.second);
        // NaN results are checked only as NaN, since their bit patterns may differ.
        if (std::isnan(expected)) {
            EXPECT_TRUE(std::isnan(got)) << c.first << " % " << c.second;
        } else {
            EXPECT_EQ(bits(got), bits(expected)) << c.first << " % " << c.second;
        }
    }
}

// wrapDegrees is the formula r - (16384 - trunc(16384.499999999996 - r / 360)) * 360, bit for bit: at the
// half turns (which way a tie goes), next to them, at the inline range's edges and beyond, for tiny and
// signed-zero angles, and over a sweep of floats around the real angles.
TEST(SpineMath, WrapDegreesIsTheFormulaBitForBit) {
    // The reference formula works in double; when t falls outside the int range it falls back to a
    // double fmod, and a NaN angle is returned as it is.
    auto formula = [](float r) {
        const double t = 16384.499999999996 - (double)(r / 360);
        if (!(t > -2147483648.0 && t < 2147483647.0)) return std::isnan(r) ? r : (float)std::fmod((double)r, 360.0);
        const long long turns = (long long)t;
        // Worked case: r = 180 gives t = 16383.999999999996, turns = 16383, so 180 − 1 × 360 =
        // −180; r = −180 gives turns = 16384 and stays −180, so a positive half turn goes to −180.
        return r - (float)((16384LL - turns) * 360);
    };
    auto bits = [](float f) {
        uint32_t u;
        memcpy(&u, &f, sizeof u);
        return u;
    };
    std::vector<float> cases = {0.0f, -0.0f, 1e-30f, -1e-30f, 1e-7f, -1e-7f, 179.99998f, 180.0f, 180.00002f,
                                -180.0f, -179.99998f, -180.00002f, 359.99997f, 360.0f, 540.0f, -540.0f, 900.0f,
                                -900.0f, 2949119.8f, 2949120.0f, 2949300.0f, -2949120.0f, -2949300.0f,
                                5898060.0f, -5898060.0f, 5898240.0f, 5898420.0f, 1e9f, -1e9f, 1e30f, -1e30f,
                                FLT_MAX, -FLT_MAX, INFINITY, -INFINITY};
    // Each odd multiple of 180 up to 1e6, for both signs, is tested along with its neighbours
    // toward zero and away from it.
    for (float half = 180; half < 1e6f; half += 360) {
        for (float sign : {1.0f, -1.0f}) {
            const float h = sign * half;
            cases.push_back(h);
            cases.push_back(std::nextafter(h, 0.0f));
            cases.push_back(std::nextafter(h, h * 2));
        }
    }
    for (float r = -3000; r < 3000; r += 0.37f) cases.push_back(r);
    for (float r : cases) {
        EXPECT_EQ(bits(MathUtil::wrapDegrees(r)), bits(formula(r))) << "r = " << r;
    }
    // NaN is checked on its own, since bit equality with the formula's NaN is not required.
    EXPECT_TRUE(std::isnan(MathUtil::wrapDegrees(NAN)));
}
