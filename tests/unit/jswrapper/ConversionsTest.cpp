/*
 * Tests the conversion functions that carry values between script values and native scalars,
 * strings, engine values, math types, byte buffers, vectors and string maps, in both directions.
 * Script inputs come from the fixture's eval or are built as se::Value directly; script-side
 * outputs are placed on the global object and read back with eval. Most tests also check what a
 * failing conversion leaves in its output: some reset it to a default, some clear it, and some
 * leave it untouched. A ScopedLogCapture is opened just before a call whose log line is checked.
 */
#include "EngineFixture.h"

#include "scripting/js-bindings/manual/jsb_conversions.h"

#include <cmath>

namespace jswrapper_test {
namespace {

using Conversions = EngineTest;

TEST(ScalarConversions, FromScriptTable) {
    struct Case {
        se::Value in;
        bool int32Ok;
        int32_t int32;
        bool longOk;
        bool floatOk;
        bool boolean;
    };
    const Case cases[] = {
        {se::Value(true), true, 1, false, false, true},
        {se::Value("5"), false, 0, false, false, true},
        {se::Value(""), false, 0, false, false, false},
        {se::Value(0.5), true, 0, true, true, false},
        {se::Value(-3.9), true, -3, true, true, true},
        {se::Value(std::nan("")), true, 0, true, false, false},
        {se::Value(), false, 0, false, false, false},
        {se::Value::Null, false, 0, false, false, false},
    };
    for (const Case& c : cases) {
        // The starting value of 99 proves that a failing int32 read writes 0, because every
        // failing row expects 0 here.
        int32_t i = 99;
        EXPECT_EQ(c.int32Ok, seval_to_int32(c.in, &i)) << c.in.toDisplayString();
        EXPECT_EQ(c.int32, i) << c.in.toDisplayString();
        long l = 99;
        EXPECT_EQ(c.longOk, seval_to_long(c.in, &l)) << c.in.toDisplayString();
        float f = 99;
        EXPECT_EQ(c.floatOk, seval_to_float(c.in, &f)) << c.in.toDisplayString();
        if (!c.floatOk) {
            EXPECT_EQ(0.0f, f);
        }
        // Starting from the opposite of the expected value proves that seval_to_boolean really
        // wrote its result.
        bool b = !c.boolean;
        EXPECT_TRUE(seval_to_boolean(c.in, &b));
        EXPECT_EQ(c.boolean, b) << c.in.toDisplayString();
    }
    double d = 1;
    EXPECT_FALSE(seval_to_double(se::Value(std::nan("")), &d));
    EXPECT_EQ(0.0, d);
    uint8_t u8 = 0;
    // 300 wraps modulo 256 into a uint8: 300 - 256 = 44.
    EXPECT_TRUE(seval_to_uint8(se::Value(300), &u8));
    EXPECT_EQ(44, u8);
    uint32_t u32 = 0;
    // -1 wraps to 2^32 - 1 = 4294967295 in a uint32.
    EXPECT_TRUE(seval_to_uint32(se::Value(-1), &u32));
    EXPECT_EQ(4294967295u, u32);
    std::string s;
    EXPECT_TRUE(seval_to_std_string(se::Value(1.5), &s));
    EXPECT_EQ("1.5", s);
}

TEST(ScalarConversions, SizesTravelExactly) {
    // 2^53 - 1 is the largest integer a JS number (a double) holds exactly, so this is the biggest
    // size that can round-trip without loss.
    const size_t big = (size_t(1) << 53) - 1;
    se::Value v;
    ASSERT_TRUE(size_to_seval(big, &v));
    size_t back = 0;
    ASSERT_TRUE(seval_to_size(v, &back));
    EXPECT_EQ(big, back);
    long long ll = 0;
    ASSERT_TRUE(longlong_to_seval(-(1LL << 40), &v));
    ASSERT_TRUE(seval_to_longlong(v, &ll));
    EXPECT_EQ(-(1LL << 40), ll);
}

// Reads script values into tarvo2d::Value and its containers. Undefined becomes a null Value and
// the read still succeeds. A JS number arrives as DOUBLE even when it is a whole number.
TEST_F(Conversions, EngineValuesFromScript) {
    tarvo2d::Value value(5);
    ASSERT_TRUE(seval_to_qzvalue(se::Value(), &value));
    EXPECT_TRUE(value.isNull());
    ASSERT_TRUE(seval_to_qzvalue(eval("[1, 'a']"), &value));
    ASSERT_EQ(tarvo2d::Value::Type::VECTOR, value.getType());
    ASSERT_EQ(2u, value.asValueVector().size());
    EXPECT_EQ(tarvo2d::Value::Type::DOUBLE, value.asValueVector()[0].getType());
    EXPECT_EQ("a", value.asValueVector()[1].asString());
    ASSERT_TRUE(seval_to_qzvalue(eval("({a: {b: true}})"), &value));
    EXPECT_TRUE(value.asValueMap().at("a").asValueMap().at("b").asBool());

    tarvo2d::ValueMapIntKey intMap;
    tarvo2d::ScopedLogCapture capture;
    // The non-numeric key x is skipped with a debug log, and the conversion still returns true
    // with only key 3 kept.
    ASSERT_TRUE(seval_to_qzvaluemapintkey(eval("({3: 'three', x: 'skip'})"), &intMap));
    ASSERT_EQ(1u, intMap.size());
    EXPECT_EQ("three", intMap.at(3).asString());
    EXPECT_NE(std::string::npos, capture.out().find("D/jswrapper (641): seval_to_qzvaluemapintkey, found not numeric key: x"));

    tarvo2d::ValueMap map;
    map["stale"] = tarvo2d::Value(1);
    // Null counts as an empty map: the stale entry is cleared and the call succeeds. A plain
    // number is refused.
    EXPECT_TRUE(seval_to_qzvaluemap(se::Value::Null, &map));
    EXPECT_TRUE(map.empty());
    EXPECT_FALSE(seval_to_qzvaluemap(se::Value(3), &map));
}

// A self-referencing object or array makes the conversion fail instead of recursing without end.
// The output is reset, to null or to an empty vector.
TEST_F(Conversions, CyclicObjectsFailInsteadOfOverflowing) {
    tarvo2d::Value value;
    EXPECT_FALSE(seval_to_qzvalue(eval("var o = {}; o.self = o; o"), &value));
    EXPECT_TRUE(value.isNull());
    tarvo2d::ValueVector vec;
    EXPECT_FALSE(seval_to_qzvaluevector(eval("var a = []; a.push(a); a"), &vec));
    EXPECT_TRUE(vec.empty());
}

TEST_F(Conversions, EngineValuesToScript) {
    tarvo2d::ValueMap map;
    map["n"] = tarvo2d::Value(3);
    map["s"] = tarvo2d::Value("t");
    map[""] = tarvo2d::Value(1);
    // The null Value in the vector becomes JS null, which join prints as empty; that is why the
    // expected text is "true,".
    map["v"] = tarvo2d::Value(tarvo2d::ValueVector{tarvo2d::Value(true), tarvo2d::Value()});
    se::Value out;
    ASSERT_TRUE(qzvaluemap_to_seval(map, &out));
    global()->setProperty("m", out);
    // The empty key is a key like any other.
    EXPECT_EQ(",n,s,v", eval("Object.keys(m).sort().join()").toString());
    EXPECT_EQ(1, eval("m['']").toNumber());
    EXPECT_EQ("true,", eval("m.v.join()").toString());
    EXPECT_TRUE(eval("m.v[1] === null").toBoolean());

    tarvo2d::ValueMapIntKey intMap;
    // The integer key 7 becomes the property name '7'. 1.5 is exactly representable as a float, so
    // the number comes back equal.
    intMap[7] = tarvo2d::Value(1.5f);
    ASSERT_TRUE(qzvaluemapintkey_to_seval(intMap, &out));
    global()->setProperty("im", out);
    EXPECT_EQ(1.5, eval("im['7']").toNumber());

    tarvo2d::ScopedLogCapture capture;
    // A Value holding an unsigned char has no script form. The scalar writer logs an error and
    // fails, and the vector writer fails as a whole and leaves out as undefined.
    EXPECT_FALSE(qzvalue_to_seval(tarvo2d::Value(static_cast<unsigned char>(9)), &out));
    EXPECT_NE(std::string::npos,
              capture.err().find("E/jswrapper (2471): Could not the way to convert tarvo2d::Value::Type (1) type!"));
    EXPECT_FALSE(qzvaluevector_to_seval(tarvo2d::ValueVector{tarvo2d::Value(static_cast<unsigned char>(1))}, &out));
    EXPECT_TRUE(out.isUndefined());
}

TEST_F(Conversions, MathReadersTable) {
    tarvo2d::Color4B c4b;
    // Without an a field the Color4B read fails and resets the colour to (0, 0, 0, 255). With all
    // four fields present, 300 wraps to 44 just as it does for uint8.
    EXPECT_FALSE(seval_to_Color4B(eval("({r: 1, g: 2, b: 3})"), &c4b));
    EXPECT_EQ(tarvo2d::Color4B(0, 0, 0, 255), c4b);
    EXPECT_TRUE(seval_to_Color4B(eval("({r: 300, g: 2, b: 3, a: 4})"), &c4b));
    EXPECT_EQ(tarvo2d::Color4B(44, 2, 3, 4), c4b);

    tarvo2d::Color4F c4f;
    // The non-numeric g makes the read fail; the colour is reset, so r is 0 and a is 1.
    EXPECT_FALSE(seval_to_Color4F(eval("({r: 1, g: 'x', b: 3, a: 1})"), &c4f));
    EXPECT_EQ(1.0f, c4f.a);
    EXPECT_EQ(0.0f, c4f.r);

    tarvo2d::Rect rect;
    // seval_to_Rect reads only w/h. The width/height form fails, and that is the form
    // Rect_to_seval writes, as the writer table below shows.
    EXPECT_TRUE(seval_to_Rect(eval("({x: 1, y: 2, w: 3, h: 4})"), &rect));
    EXPECT_EQ(3.0f, rect.size.width);
    EXPECT_FALSE(seval_to_Rect(eval("({x: 1, y: 2, width: 3, height: 4})"), &rect));

    tarvo2d::Vec3 v3(9, 9, 9);
    tarvo2d::ScopedLogCapture capture;
    // Unlike the readers above, a failed Vec3 read leaves its output as it was. The error log
    // names the source file by its path under the source root.
    EXPECT_FALSE(seval_to_Vec3(se::Value(5), &v3));
    EXPECT_EQ(9.0f, v3.x);  // untouched
    // The file is named relative to the source root, never by the build machine's folders.
    EXPECT_NE(std::string::npos,
              capture.err().find("E/jswrapper (277): jsb: ERROR: File tarvo/scripting/js-bindings/manual/"
                                 "jsb_conversions.cpp: Line: "));
    EXPECT_NE(std::string::npos, capture.err().find("Function: seval_to_Vec3\n"));
    EXPECT_NE(std::string::npos, capture.err().find("E/jswrapper (277): Convert parameter to Vec3 failed!"));

    tarvo2d::BlendFunc blend;
    // With dst missing the read fails and resets the blend to src 1, dst 0.
    EXPECT_FALSE(seval_to_blendfunc(eval("({src: 770})"), &blend));
    EXPECT_EQ(1u, blend.src);
    EXPECT_EQ(0u, blend.dst);
    EXPECT_TRUE(seval_to_blendfunc(eval("({src: 770, dst: 771})"), &blend));
    EXPECT_EQ(771u, blend.dst);
}

// A getter that throws makes the read fail and resets the Vec2, so x is 0 even though x itself was
// readable. The exception reaches the engine's exception callback, and the final eval shows the
// engine still runs.
TEST_F(Conversions, ThrowingGettersFailTheConversionAndAreReported) {
    std::string reported;
    _engine->setExceptionCallback([&](const char*, const char* m, const char*) { reported = m; });
    tarvo2d::Vec2 v(7, 7);
    tarvo2d::ScopedLogCapture quiet;
    EXPECT_FALSE(seval_to_Vec2(eval("({x: 1, get y() { throw new Error('getter'); }})"), &v));
    EXPECT_EQ(0.0f, v.x);
    EXPECT_EQ("Uncaught Error: getter", reported);
    EXPECT_EQ(2, eval("1 + 1").toInt32());
}

// Reading and writing matrices. An object missing entries resets the matrix to identity and fails.
// A Float32Array shorter than 16 is copied into the first elements and the rest stays identity:
// m[0] becomes 5 and m[1] becomes 6, while m[2] keeps identity's off-diagonal 0.
TEST_F(Conversions, MatricesTable) {
    tarvo2d::Mat4 m;
    EXPECT_FALSE(seval_to_Mat4(eval("({m00: 2})"), &m));
    EXPECT_EQ(tarvo2d::Mat4::kIdentity, m);
    EXPECT_TRUE(seval_to_Mat4(eval("new Float32Array([5, 6])"), &m));
    EXPECT_EQ(5.0f, m.m[0]);
    EXPECT_EQ(6.0f, m.m[1]);
    EXPECT_EQ(0.0f, m.m[2]);  // the rest of the identity stays
    tarvo2d::ScopedLogCapture capture;
    // The loop builds keys m00 to m09 and then m10 to m15, each set to its index. Replacing m03
    // with a string makes the read fail with the logged type error.
    EXPECT_FALSE(seval_to_Mat4(eval("var o = {}; for (var i = 0; i < 16; ++i) o['m' + (i < 10 ? '0' : '') + i] = i; o.m03 = 'x'; o"), &m));
    EXPECT_NE(std::string::npos, capture.err().find("E/jswrapper (378): [ERROR] ("));
    EXPECT_NE(std::string::npos, capture.err().find(", 378): 3, not supported type in matrix\n"));
    // With m03 numeric again, every key reads, so m[15] holds o.m15, which is 15.
    EXPECT_TRUE(seval_to_Mat4(eval("o.m03 = 3; o"), &m));
    EXPECT_EQ(15.0f, m.m[15]);

    se::Value out;
    ASSERT_TRUE(Mat4_to_seval(m, &out));
    global()->setProperty("mm", out);
    EXPECT_EQ(16, eval("mm.length").toInt32());
    float raw[3] = {1, 2, 3};
    // For a raw array of n floats the writer produces an object keyed m00, m01 and so on, and
    // seval_to_mat reads that same shape back.
    ASSERT_TRUE(matrix_to_seval(raw, 3, &out));
    global()->setProperty("mx", out);
    EXPECT_EQ("m00,m01,m02", eval("Object.keys(mx).join()").toString());
    float back[3] = {};
    EXPECT_TRUE(seval_to_mat(out, 3, back));
    EXPECT_EQ(3.0f, back[2]);
}

// Each writer's result is serialised with JSON.stringify and compared with the expected text.
// Color3B gains an a of 255, and RectWH writes w/h where Rect writes width/height.
TEST_F(Conversions, MathWritersTable) {
    struct Case {
        std::function<bool(se::Value*)> write;
        const char* expected;
    };
    const Case cases[] = {
        {[](se::Value* v) { return Vec2_to_seval(tarvo2d::Vec2(1, 2), v); }, "{\"x\":1,\"y\":2}"},
        {[](se::Value* v) { return Vec3_to_seval(tarvo2d::Vec3(1, 2, 3), v); }, "{\"x\":1,\"y\":2,\"z\":3}"},
        {[](se::Value* v) { return Size_to_seval(tarvo2d::Size(4, 5), v); }, "{\"width\":4,\"height\":5}"},
        {[](se::Value* v) { return Rect_to_seval(tarvo2d::Rect(1, 2, 3, 4), v); },
         "{\"x\":1,\"y\":2,\"width\":3,\"height\":4}"},
        {[](se::Value* v) { return RectWH_to_seval(1, 2, 3, 4, v); }, "{\"x\":1,\"y\":2,\"w\":3,\"h\":4}"},
        {[](se::Value* v) { return Color3B_to_seval(tarvo2d::Color3B(1, 2, 3), v); },
         "{\"r\":1,\"g\":2,\"b\":3,\"a\":255}"},
        {[](se::Value* v) {
             tarvo2d::BlendFunc b;
             b.src = 770;
             b.dst = 771;
             return blendfunc_to_seval(b, v);
         },
         "{\"src\":770,\"dst\":771}"},
    };
    for (const Case& c : cases) {
        se::Value out;
        ASSERT_TRUE(c.write(&out));
        // None of these writers returns an auto-rooted value; Data_to_seval below does.
        EXPECT_FALSE(out.isAutoRoot());
        global()->setProperty("w", out);
        EXPECT_EQ(c.expected, eval("JSON.stringify(w)").toString());
    }
}

TEST_F(Conversions, DataBuffers) {
    tarvo2d::Data data;
    // Empty Data becomes null, replacing the earlier 1.
    se::Value out(1);
    ASSERT_TRUE(Data_to_seval(data, &out));
    EXPECT_TRUE(out.isNull());
    const unsigned char bytes[] = {7, 8, 9};
    data.copy(bytes, 3);
    ASSERT_TRUE(Data_to_seval(data, &out));
    EXPECT_TRUE(out.isAutoRoot());
    global()->setProperty("d", out);
    EXPECT_EQ("Uint8Array:7,8,9", eval("d.constructor.name + ':' + Array.from(d).join()").toString());

    tarvo2d::Data back;
    // The view starts at byte offset 1 with length 3 over the bytes 1 to 5, so the copy must
    // honour the offset: it gets 2, 3 and 4.
    ASSERT_TRUE(seval_to_Data(eval("new Uint8Array(new Uint8Array([1,2,3,4,5]).buffer, 1, 3)"), &back));
    ASSERT_EQ(3, back.getSize());
    EXPECT_EQ(2, back.getBytes()[0]);
    tarvo2d::ScopedLogCapture capture;
    EXPECT_FALSE(seval_to_Data(eval("[1, 2]"), &back));
    EXPECT_NE(std::string::npos, capture.err().find("E/jswrapper (1067): Convert parameter to Data failed!"));
}

// Vector readers accept plain arrays and some typed arrays. A plain array truncates its numbers,
// so 1.9 reads as 1, and any non-number element fails the read and clears the vector. A plain
// object reads as an empty vector. Typed-array kinds that a reader does not handle fail with a log
// line.
TEST_F(Conversions, VectorsTable) {
    std::vector<int> ints;
    ASSERT_TRUE(seval_to_std_vector_int(eval("new Int8Array([-1, 2])"), &ints));
    EXPECT_EQ((std::vector<int>{-1, 2}), ints);  // sign-extended
    ASSERT_TRUE(seval_to_std_vector_int(eval("new Uint8Array([255])"), &ints));
    EXPECT_EQ((std::vector<int>{255}), ints);
    ASSERT_TRUE(seval_to_std_vector_int(eval("new Int16Array([-2])"), &ints));
    EXPECT_EQ((std::vector<int>{-2}), ints);
    ASSERT_TRUE(seval_to_std_vector_int(eval("[1.9, -7]"), &ints));
    EXPECT_EQ((std::vector<int>{1, -7}), ints);
    EXPECT_FALSE(seval_to_std_vector_int(eval("[1, 'x']"), &ints));
    EXPECT_TRUE(ints.empty());
    ASSERT_TRUE(seval_to_std_vector_int(eval("({})"), &ints));
    EXPECT_TRUE(ints.empty());
    {
        tarvo2d::ScopedLogCapture capture;
        EXPECT_FALSE(seval_to_std_vector_int(eval("new Float32Array(4)"), &ints));
        EXPECT_EQ("E/jswrapper (790): Unsupported typed array: 8\n", capture.err());
    }
    std::vector<uint16_t> shorts;
    ASSERT_TRUE(seval_to_std_vector_uint16(eval("new Uint16Array([1, 65535])"), &shorts));
    EXPECT_EQ((std::vector<uint16_t>{1, 65535}), shorts);
    {
        tarvo2d::ScopedLogCapture capture;
        EXPECT_FALSE(seval_to_std_vector_uint16(eval("new Int32Array(2)"), &shorts));
        EXPECT_EQ("E/jswrapper (850): Unsupported typed array: 3\n", capture.err());
    }
    std::vector<std::string> strings;
    ASSERT_TRUE(seval_to_std_vector_string(eval("['a', 'b']"), &strings));
    EXPECT_EQ((std::vector<std::string>{"a", "b"}), strings);
    EXPECT_FALSE(seval_to_std_vector_string(eval("['a', 1]"), &strings));
    {
        tarvo2d::ScopedLogCapture capture;
        // Unlike the int reader, the string reader refuses a plain object.
        EXPECT_FALSE(seval_to_std_vector_string(eval("({})"), &strings));
        EXPECT_NE(std::string::npos, capture.err().find("E/jswrapper (720): Convert parameter to vector of String failed!"));
    }
    std::vector<float> floats;
    ASSERT_TRUE(seval_to_std_vector_float(eval("[0.5, 2]"), &floats));
    EXPECT_EQ((std::vector<float>{0.5f, 2.0f}), floats);
    std::vector<tarvo2d::Vec2> points;
    ASSERT_TRUE(seval_to_std_vector_Vec2(eval("[{x: 1, y: 2}]"), &points));
    EXPECT_EQ(2.0f, points[0].y);
    // An element without y fails the whole read and clears the vector.
    EXPECT_FALSE(seval_to_std_vector_Vec2(eval("[{x: 1}]"), &points));
    EXPECT_TRUE(points.empty());

    se::Value out;
    ASSERT_TRUE(std_vector_string_to_seval({"x", "y"}, &out));
    global()->setProperty("vs", out);
    EXPECT_EQ("x|y", eval("vs.join('|')").toString());
    ASSERT_TRUE(std_vector_uint16_to_seval({3, 4}, &out));
    global()->setProperty("vu", out);
    EXPECT_EQ(7, eval("vu[0] + vu[1]").toInt32());
}

TEST_F(Conversions, StringMaps) {
    std::map<std::string, std::string> map;
    // Each value is turned into text, so 1 becomes "1" and null becomes "null". Undefined reads as
    // an empty map, while a bare string is refused.
    ASSERT_TRUE(seval_to_std_map_string_string(eval("({a: 1, b: 'two', c: null})"), &map));
    EXPECT_EQ("1", map["a"]);
    EXPECT_EQ("two", map["b"]);
    EXPECT_EQ("null", map["c"]);
    ASSERT_TRUE(seval_to_std_map_string_string(se::Value(), &map));
    EXPECT_TRUE(map.empty());
    EXPECT_FALSE(seval_to_std_map_string_string(se::Value("str"), &map));
    se::Value out;
    // The entry with the empty key is left out of the script object, unlike qzvaluemap_to_seval
    // above, which keeps its empty key.
    ASSERT_TRUE(std_map_string_string_to_seval({{"k", "v"}, {"", "dropped"}}, &out));
    global()->setProperty("sm", out);
    EXPECT_EQ("{\"k\":\"v\"}", eval("JSON.stringify(sm)").toString());
}

}  // namespace
}  // namespace jswrapper_test
