// se::HeldFunction: when a held function may be called (one rule for every
// holder), typed arguments, and a slot replaced during its own delivery.
#include "EngineFixture.h"

#include "scripting/js-bindings/jswrapper/HeldFunction.h"

#include <functional>
#include <memory>

namespace jswrapper_test {
namespace {

// An argument whose conversion makes a script object and counts itself, as
// the bindings' conversions of native objects do.
struct CountedArg {
    int* conversions;
};

}  // namespace
}  // namespace jswrapper_test

namespace se {
template <>
struct CallbackArg<jswrapper_test::CountedArg> {
    static Value to(const jswrapper_test::CountedArg& v) {
        ++*v.conversions;
        se::Object* object = se::Object::createPlainObject();
        Value out(object);
        object->decRef();
        return out;
    }
};
}  // namespace se

namespace jswrapper_test {
namespace {

// A native callback slot holding a script function, as the bindings keep
// them: the callback reads nothing of its captures after the call.
std::function<void()> s_slot;

std::function<void()> slotFor(const se::Value& function) {
    std::shared_ptr<se::HeldFunction> held = se::HeldFunction::make(function, se::HeldFunction::Keep::kRooted);
    return [held]() {
        const std::shared_ptr<se::HeldFunction> running = held;
        running->invoke(nullptr, nullptr);
    };
}

// replaceSlot(fn): the script replaces the slot's function.
bool js_test_replaceSlot(se::CallState& s) {
    if (s.args().size() != 1) {
        return false;
    }
    s_slot = slotFor(s.args()[0]);
    return true;
}
SE_BIND_FUNC(js_test_replaceSlot)

class HeldFunctionTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        eval("var calls = []; function record() {"
             "  calls.push(Array.prototype.slice.call(arguments).map(function (a) { return typeof a + ':' + a; })"
             "  .join(',')); return 5; }");
    }
    std::shared_ptr<se::HeldFunction> hold(const char* name, se::HeldFunction::Keep keep) {
        v8::HandleScope scope(_engine->getIsolate());
        se::Value function;
        global()->getProperty(name, &function);
        return se::HeldFunction::make(function, keep);
    }
    std::string takeCalls() {
        const std::string text = eval("calls.join('|')").toString();
        eval("calls = [];");
        return text;
    }
};

TEST_F(HeldFunctionTest, NoFunctionNoHolder) {
    for (const char* value : {"undefined", "null", "3", "'text'", "({})", "[]"}) {
        v8::HandleScope scope(_engine->getIsolate());
        EXPECT_EQ(se::HeldFunction::make(eval(value), se::HeldFunction::Keep::kRooted), nullptr) << value;
    }
}

TEST_F(HeldFunctionTest, InvokeConvertsNativeArgumentsAndGivesTheResult) {
    auto held = hold("record", se::HeldFunction::Keep::kRooted);
    ASSERT_NE(held, nullptr);
    se::Value result;
    EXPECT_TRUE(held->invoke(&result, nullptr, int32_t{-2}, 0.5, false, std::string("s")));
    EXPECT_EQ(takeCalls(), "number:-2,number:0.5,boolean:false,string:s");
    EXPECT_EQ(result.toInt32(), 5);
}

// The one rule: never inside a finalizer (garbage collection), never in
// another engine run than the one that made the holder.
TEST_F(HeldFunctionTest, NoCallDuringGarbageCollection) {
    auto held = hold("record", se::HeldFunction::Keep::kRooted);
    ASSERT_NE(held, nullptr);
    _engine->setInGarbageCollection(true);
    EXPECT_FALSE(held->isCallable());
    EXPECT_FALSE(held->invoke(nullptr, nullptr, 1));
    _engine->setInGarbageCollection(false);
    EXPECT_EQ(takeCalls(), "");
    EXPECT_TRUE(held->invoke(nullptr, nullptr, 2));
    EXPECT_EQ(takeCalls(), "number:2");
}

// A refused call converts nothing: no script object is made inside a
// finalizer or for a function of an earlier engine run.
TEST_F(HeldFunctionTest, ARefusedCallConvertsNoArgument) {
    auto held = hold("record", se::HeldFunction::Keep::kCounted);
    ASSERT_NE(held, nullptr);
    int conversions = 0;
    _engine->setInGarbageCollection(true);
    EXPECT_FALSE(held->invoke(nullptr, nullptr, CountedArg{&conversions}));
    _engine->setInGarbageCollection(false);
    EXPECT_EQ(conversions, 0);
    EXPECT_TRUE(held->invoke(nullptr, nullptr, CountedArg{&conversions}, 1));
    EXPECT_EQ(conversions, 1);
    EXPECT_EQ(takeCalls(), "object:[object Object],number:1");
    _engine->cleanup();
    ASSERT_TRUE(enginetest::start({[](se::Object*) { return true; }}));
    EXPECT_FALSE(held->invoke(nullptr, nullptr, CountedArg{&conversions}));
    EXPECT_EQ(conversions, 1);
}

TEST_F(HeldFunctionTest, NoCallFromAnEarlierEngineRun) {
    auto held = hold("record", se::HeldFunction::Keep::kCounted);
    ASSERT_NE(held, nullptr);
    _engine->cleanup();
    ASSERT_TRUE(enginetest::start({[](se::Object*) { return true; }}));
    eval("var calls = []; function record() { calls.push('new'); }");
    EXPECT_FALSE(held->isCallable());
    EXPECT_FALSE(held->invoke(nullptr, nullptr, 1));
    EXPECT_EQ(takeCalls(), "");
}

// The only slot holding the function is replaced by the function itself:
// the running function stays until its call is over, the new one serves
// the next event.
TEST_F(HeldFunctionTest, ASlotReplacedDuringItsOwnDeliveryServesTheNextEvent) {
    eval("function first() { replaceSlot(second); calls.push('first ran to its end'); }"
         "function second() { calls.push('second'); }");
    global()->defineFunction("replaceSlot", _SE(js_test_replaceSlot));
    v8::HandleScope scope(_engine->getIsolate());
    s_slot = slotFor(eval("first"));
    s_slot();
    EXPECT_EQ(takeCalls(), "first ran to its end");
    s_slot();
    EXPECT_EQ(takeCalls(), "second");
    s_slot = nullptr;
}

}  // namespace
}  // namespace jswrapper_test
