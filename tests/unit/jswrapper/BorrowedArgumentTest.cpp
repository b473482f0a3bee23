// Object arguments of native calls are borrowed for the call: no root, no
// persistent handle unless native code keeps them. These tests take the
// paths where that could go wrong: an argument kept beyond its call, an
// argument collected after its call, a wrapped native object dropped after
// being passed, and calls nested through script with the same object.
#include "EngineFixture.h"

#include "scripting/js-bindings/jswrapper/MappingUtils.h"

#include <string>
#include <vector>

namespace jswrapper_test {
namespace {

using testbind::Animal;

// What the native functions below keep between calls.
se::Value s_kept;
se::Object* s_held = nullptr;  // one reference, no root
std::vector<std::string> s_seen;
bool s_argAutoRoot = false;
bool s_argRootedDuringCall = true;
int s_attached = 0;

std::string tagOf(se::Object* obj) {
    se::Value tag;
    if (obj == nullptr || !obj->getProperty("tag", &tag)) {
        return "<none>";
    }
    return tag.toDisplayString();
}

// keep(x): stores a copy of the argument value.
bool js_test_keep(se::CallState& s) {
    if (s.args().size() != 1) {
        return false;
    }
    s_argAutoRoot = s.args()[0].isAutoRoot();
    s_argRootedDuringCall = s.args()[0].isObject() && s.args()[0].toObject()->isRooted();
    s_kept = s.args()[0];
    return true;
}
SE_BIND_FUNC(js_test_keep)

// hold(x): takes one reference of the argument's wrapper, roots nothing.
bool js_test_hold(se::CallState& s) {
    if (s.args().size() != 1 || !s.args()[0].isObject()) {
        return false;
    }
    s_held = s.args()[0].toObject();
    s_held->incRef();
    return true;
}
SE_BIND_FUNC(js_test_hold)

// keepMoved(x): moves the argument value out of the call's list.
bool js_test_keepMoved(se::CallState& s) {
    if (s.args().size() != 1) {
        return false;
    }
    s_kept = std::move(const_cast<se::Value&>(s.args()[0]));
    return true;
}
SE_BIND_FUNC(js_test_keepMoved)

// echo(x): the argument as native text, handed back.
std::string s_echoed;
bool js_test_echo(se::CallState& s) {
    s_echoed = s.args().empty() ? std::string("<none>") : s.args()[0].toString();
    s.rval().setString(s_echoed);
    return true;
}
SE_BIND_FUNC(js_test_echo)

// holdRooted(x): takes one reference and one root of the argument's wrapper.
bool js_test_holdRooted(se::CallState& s) {
    if (!js_test_hold(s)) {
        return false;
    }
    s_held->root();
    return true;
}
SE_BIND_FUNC(js_test_holdRooted)

// peek(x): reads the argument's tag and keeps nothing.
bool js_test_peek(se::CallState& s) {
    s_seen.push_back(s.args().empty() || !s.args()[0].isObject() ? "<none>" : tagOf(s.args()[0].toObject()));
    return true;
}
SE_BIND_FUNC(js_test_peek)

// outer(x, fn): calls fn(x) back in script, then reads x again.
bool js_test_outer(se::CallState& s) {
    if (s.args().size() != 2 || !s.args()[0].isObject() || !s.args()[1].isObject()) {
        return false;
    }
    se::Object* arg = s.args()[0].toObject();
    s_seen.push_back("outer before " + tagOf(arg));
    se::ValueList callArgs{s.args()[0]};
    se::Value result;
    if (!s.args()[1].toObject()->call(callArgs, nullptr, &result)) {
        return false;
    }
    s_seen.push_back("outer after " + tagOf(arg) + " " + result.toDisplayString());
    s.rval() = result;
    return true;
}
SE_BIND_FUNC(js_test_outer)

// attach(x): gives the argument a native pointer; the map owns the
// reference handed to it here.
bool js_test_attach(se::CallState& s) {
    if (s.args().size() != 1 || !s.args()[0].isObject()) {
        return false;
    }
    se::Object* obj = s.args()[0].toObject();
    obj->incRef();
    obj->setPrivateData(&s_attached);
    return true;
}
SE_BIND_FUNC(js_test_attach)

class BorrowedArguments : public BoundEngineTest {
protected:
    void SetUp() override {
        BoundEngineTest::SetUp();
        global()->defineFunction("keep", _SE(js_test_keep));
        global()->defineFunction("hold", _SE(js_test_hold));
        global()->defineFunction("keepMoved", _SE(js_test_keepMoved));
        global()->defineFunction("echo", _SE(js_test_echo));
        global()->defineFunction("holdRooted", _SE(js_test_holdRooted));
        global()->defineFunction("peek", _SE(js_test_peek));
        global()->defineFunction("outer", _SE(js_test_outer));
        global()->defineFunction("attach", _SE(js_test_attach));
        s_seen.clear();
    }
    void TearDown() override {
        s_kept.setUndefined();
        if (s_held != nullptr) {
            s_held->decRef();
            s_held = nullptr;
        }
        BoundEngineTest::TearDown();
    }
};

// A stored argument stays alive and usable through collections, whatever
// kind of object it is; releasing it lets the object go.
TEST_F(BorrowedArguments, StoredArgumentSurvivesCollection) {
    struct Case {
        const char* make;
        const char* check;  // evaluated on the kept value, set as global `k`
    };
    const Case cases[] = {
        {"({tag: 'plain'})", "k.tag === 'plain'"},
        {"[1, 2, 3]", "k.length === 3 && k[2] === 3"},
        {"new Float32Array([0.5, 1.5])", "k[1] === 1.5"},
        {"(function () { return 'fn'; })", "k() === 'fn'"},
        {"new jsb.Animal('kept')", "k.getName() === 'kept'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.make);
        eval(std::string("keep(") + c.make + ")");
        EXPECT_TRUE(s_argAutoRoot);           // argument values still report autoRoot
        EXPECT_FALSE(s_argRootedDuringCall);  // but root nothing while borrowed
        ASSERT_TRUE(s_kept.isObject());
        EXPECT_TRUE(s_kept.toObject()->isRooted());
        EXPECT_FALSE(s_kept.toObject()->isBorrowed());
        collect();
        ASSERT_FALSE(s_kept.toObject()->isReleased());
        global()->setProperty("k", s_kept);
        EXPECT_TRUE(eval(c.check).toBoolean());
        eval("k = undefined");
        s_kept.setUndefined();
        collect();
    }
}

// A value moved out of the argument list is an ordinary rooted value.
TEST_F(BorrowedArguments, MovedArgumentIsRooted) {
    eval("keepMoved({tag: 'moved'})");
    ASSERT_TRUE(s_kept.isObject());
    EXPECT_TRUE(s_kept.toObject()->isRooted());
    collect();
    EXPECT_EQ("moved", tagOf(s_kept.toObject()));
}

// Text arguments arrive as the same UTF-8 bytes V8 writes for them (short,
// long, multi-byte, astral and lone-surrogate texts).
TEST_F(BorrowedArguments, TextArgumentsArriveAsUtf8) {
    const char* const texts[] = {"''", "'abc'", "'h\\u00e9llo'", "'\\ud83d\\ude00'", "'x'.repeat(200)",
                                 "'a\\ud800b'", "'nul\\u0000inside'"};
    for (const char* text : texts) {
        SCOPED_TRACE(text);
        eval(std::string("echo(") + text + ")");
        v8::Isolate* isolate = _engine->getIsolate();
        v8::HandleScope scope(isolate);
        v8::Local<v8::Value> value;
        ASSERT_TRUE(v8::Script::Compile(isolate->GetCurrentContext(),
                                        v8::String::NewFromUtf8(isolate, text).ToLocalChecked())
                        .ToLocalChecked()
                        ->Run(isolate->GetCurrentContext())
                        .ToLocal(&value));
        v8::String::Utf8Value expected(isolate, value);
        EXPECT_EQ(std::string(*expected, static_cast<size_t>(expected.length())), s_echoed);
    }
}

// The typed array's bytes stay readable from native code after the call.
TEST_F(BorrowedArguments, StoredTypedArrayKeepsItsBytes) {
    eval("keep(new Uint8Array([7, 8, 9]))");
    collect();
    ASSERT_TRUE(s_kept.isObject());
    uint8_t* data = nullptr;
    size_t length = 0;
    ASSERT_TRUE(s_kept.toObject()->getTypedArrayData(&data, &length));
    ASSERT_EQ(3u, length);
    EXPECT_EQ(9, data[2]);
}

// A wrapper native code holds by reference only becomes an ordinary weak
// wrapper: valid while script keeps the object, released once collected.
TEST_F(BorrowedArguments, HeldWrapperIsWeakAfterTheCall) {
    eval("var o = {tag: 'held'}; hold(o)");
    ASSERT_NE(nullptr, s_held);
    EXPECT_FALSE(s_held->isBorrowed());
    EXPECT_FALSE(s_held->isRooted());
    collect();
    EXPECT_EQ("held", tagOf(s_held));  // script still has it
    eval("o = null");
    collect();
    EXPECT_TRUE(s_held->isReleased());
    se::Value tag;
    EXPECT_FALSE(s_held->getProperty("tag", &tag));  // safe to use, just empty
}

// An argument nothing keeps is collected after its call, and its wrapper
// is reused by later calls without carrying anything over.
TEST_F(BorrowedArguments, UnkeptArgumentIsCollectedAndWrapperReused) {
    eval("(function () { for (var i = 0; i < 100; ++i) peek({tag: i}); })()");
    ASSERT_EQ(100u, s_seen.size());
    EXPECT_EQ("0", s_seen.front());
    EXPECT_EQ("99", s_seen.back());
    const int live = se::Object::liveObjectCount();
    collect();
    EXPECT_EQ(live, se::Object::liveObjectCount());
    eval("peek({})");
    EXPECT_EQ("<none>", s_seen.back());  // no tag left from an earlier object
}

// A wrapped native object passed as an argument, then dropped by script,
// is finalized; the object that received it is unaffected.
TEST_F(BorrowedArguments, WrappedNativeArgumentDroppedIsFinalized) {
    const int before = Animal::s_alive;
    eval("var a = new jsb.Animal('a'); var b = new jsb.Animal('b');");
    ASSERT_EQ(before + 2, Animal::s_alive);
    EXPECT_FALSE(eval("a.sameAs(b)").toBoolean());
    EXPECT_TRUE(eval("a.sameAs(a)").toBoolean());
    eval("peek(b); b = null;");
    collect();
    EXPECT_EQ(before + 1, Animal::s_alive);
    EXPECT_EQ("a", eval("a.getName()").toString());
    eval("a = null");
    collect();
    EXPECT_EQ(before, Animal::s_alive);
}

// A native call whose argument calls back into script, which calls native
// code again with the same object: each level sees the object, and it is
// still valid for the outer level afterwards.
TEST_F(BorrowedArguments, ReentrantCallsShareTheArgument) {
    const std::string result = eval(
        "outer({tag: 'r'}, function (x) {"
        "  peek(x);"
        "  return outer(x, function (y) { peek(y); keep(y); return y.tag + '!'; });"
        "})").toDisplayString();
    EXPECT_EQ("r!", result);
    const std::vector<std::string> expected = {"outer before r", "r",           "outer before r",
                                               "r",              "outer after r r!", "outer after r r!"};
    EXPECT_EQ(expected, s_seen);
    collect();
    ASSERT_TRUE(s_kept.isObject());
    EXPECT_EQ("r", tagOf(s_kept.toObject()));
}

TEST_F(BorrowedArguments, ReentrantCallsWithAWrappedNativeObject) {
    const int before = Animal::s_alive;
    EXPECT_TRUE(eval("var d = new jsb.Dog('d');"
                     "outer(d, function (x) { return x.sameAs(x) && outer(x, function (y) { return d.sameAs(y); }); })")
                    .toBoolean());
    eval("d = null");
    collect();
    EXPECT_EQ(before, Animal::s_alive);
}

// Attaching a native pointer to a borrowed argument gives it a real handle:
// the mapping holds until the script object is collected.
TEST_F(BorrowedArguments, PrivateDataOnAnArgumentOutlivesTheCall) {
    eval("var p = {}; attach(p)");
    auto it = se::NativeObjectMap::find(&s_attached);
    ASSERT_NE(se::NativeObjectMap::end(), it);
    EXPECT_FALSE(it->second->isBorrowed());
    collect();
    it = se::NativeObjectMap::find(&s_attached);
    ASSERT_NE(se::NativeObjectMap::end(), it);
    // The same script object still maps to the pointer.
    eval("hold(p)");
    ASSERT_NE(nullptr, s_held);
    EXPECT_EQ(&s_attached, s_held->getPrivateData());
    s_held->decRef();
    s_held = nullptr;
    eval("p = null");
    collect();
    EXPECT_EQ(se::NativeObjectMap::end(), se::NativeObjectMap::find(&s_attached));
}

// Rooting an argument during the call keeps it after the call; unrooting
// lets it go.
TEST_F(BorrowedArguments, ArgumentRootedDuringTheCallStaysAlive) {
    eval("holdRooted({tag: 'rooted'})");
    ASSERT_NE(nullptr, s_held);
    EXPECT_TRUE(s_held->isRooted());
    collect();
    EXPECT_EQ("rooted", tagOf(s_held));
    s_held->unroot();
    collect();
    EXPECT_TRUE(s_held->isReleased());
}

}  // namespace
}  // namespace jswrapper_test
