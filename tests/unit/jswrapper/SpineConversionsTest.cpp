// Spine string vectors to and from script values.
#include "EngineFixture.h"

#include "editor-support/spine/SpineString.h"
#include "editor-support/spine/Vector.h"
#include "scripting/js-bindings/manual/jsb_conversions.h"

#include <string>
#include <vector>

namespace jswrapper_test {
namespace {

using SpineConversions = EngineTest;

// A String with no buffer shows as "<null>", so it can be told apart from an empty string.
std::vector<std::string> texts(const spine::Vector<spine::String>& v) {
    std::vector<std::string> out;
    for (size_t i = 0; i < v.size(); ++i) out.push_back(v[i].buffer() ? v[i].buffer() : "<null>");
    return out;
}

TEST_F(SpineConversions, FromScriptTable) {
    struct Case {
        const char* script;  // null: Undefined
        bool ok;
        std::vector<std::string> strings;  // the vector afterwards, starting from {"old"}
    };
    // A successful conversion appends after the existing "old" entry. Any failure leaves the
    // vector empty: a non-string element, null, a boxed String, an array-like object, a
    // non-object, or undefined.
    const Case cases[] = {
        {"['idle', 'walk', '']", true, {"old", "idle", "walk", ""}},  // appended after what was there
        {"[]", true, {"old"}},
        {"['idle', 1]", false, {}},
        {"['idle', null]", false, {}},
        {"[new String('boxed')]", false, {}},
        {"({length: 1, 0: 'a'})", false, {}},  // not an array
        {"'idle'", false, {}},                 // not an object
        {"7", false, {}},
        {"null", false, {}},
        {nullptr, false, {}},
    };
    for (const Case& c : cases) {
        spine::Vector<spine::String> v;
        v.add(spine::String("old"));
        // A null script stands for a default se::Value, which is undefined.
        const se::Value value = c.script ? eval(c.script) : se::Value();
        EXPECT_EQ(c.ok, seval_to_spine_Vector_String(value, &v)) << (c.script ? c.script : "undefined");
        EXPECT_EQ(c.strings, texts(v)) << (c.script ? c.script : "undefined");
    }
}

TEST_F(SpineConversions, FromScriptCopiesTheText) {
    spine::Vector<spine::String> v;
    // 'é' arrives as the two UTF-8 bytes C3 A9, so three characters make four bytes.
    ASSERT_TRUE(seval_to_spine_Vector_String(eval("var names = ['a\u00e9b']; names"), &v));
    // Changing the script array afterwards does not touch the native copy.
    eval("names[0] = 'changed'");
    ASSERT_EQ(1u, v.size());
    EXPECT_EQ(std::string("a\xc3\xa9" "b"), v[0].buffer());
    EXPECT_EQ(4u, v[0].length());
}

TEST_F(SpineConversions, FromScriptGetterThrowingClearsTheVector) {
    tarvo2d::ScopedLogCapture quiet;
    spine::Vector<spine::String> v;
    v.add(spine::String("old"));
    EXPECT_FALSE(seval_to_spine_Vector_String(
        eval("var a = ['x', 'y']; Object.defineProperty(a, 1, {get() { throw new Error('no'); }}); a"), &v));
    // The earlier "old" entry is cleared as well, not only the partly read elements.
    EXPECT_EQ(0u, v.size());
    // The engine still evaluates afterwards, so the thrown error does not stay pending.
    EXPECT_EQ(2, eval("1 + 1").toInt32());
}

TEST_F(SpineConversions, ToScript) {
    spine::Vector<spine::String> v;
    v.add(spine::String("idle"));
    v.add(spine::String());  // no buffer
    v.add(spine::String(""));
    v.add(spine::String("run"));
    se::Value out;
    ASSERT_TRUE(spine_Vector_String_to_seval(v, &out));
    ASSERT_TRUE(out.isObject());
    ASSERT_TRUE(out.toObject()->isArray());
    global()->setProperty("names", out);
    // A String without a buffer becomes null, while an empty String stays a script string.
    EXPECT_EQ("[\"idle\",null,\"\",\"run\"]", eval("JSON.stringify(names)").toString());
    EXPECT_EQ("string", eval("typeof names[2]").toString());
    EXPECT_EQ(4u, v.size());  // the source is untouched
    EXPECT_EQ(std::string("idle"), v[0].buffer());

    spine::Vector<spine::String> empty;
    ASSERT_TRUE(spine_Vector_String_to_seval(empty, &out));
    global()->setProperty("none", out);
    EXPECT_EQ("[]", eval("JSON.stringify(none)").toString());
}

TEST_F(SpineConversions, RoundTrip) {
    spine::Vector<spine::String> v;
    for (int i = 0; i < 20; ++i) v.add(spine::String(("anim" + std::to_string(i)).c_str()));  // grows past 8
    se::Value out;
    ASSERT_TRUE(spine_Vector_String_to_seval(v, &out));
    spine::Vector<spine::String> back;
    ASSERT_TRUE(seval_to_spine_Vector_String(out, &back));
    // The elements come back in the same order with the same text.
    EXPECT_EQ(texts(v), texts(back));
}

}  // namespace
}  // namespace jswrapper_test
