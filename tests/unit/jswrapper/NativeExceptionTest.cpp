// [Native exceptions] a C++ exception that leaves native code under a script
// call (a library's bad_alloc, length_error or out_of_range, or anything
// else) is that call's failure: the native-exception line and the binding's
// failure line are logged, the call throws a script Error naming the binding
// and the exception, and the script (which may catch it) and the engine go
// on; uncaught, it reaches the game's error handler. Every kind of row
// (method, static, hand-written function, getter, setter, constructor, ctor
// method, finalizer) and a lazy class's installer are driven with every
// kind of exception, through the same rows the engine's bindings use.
#include "EngineFixture.h"

#include "scripting/js-bindings/manual/jsb_binding.h"

#include <new>
#include <stdexcept>
#include <string>
#include <vector>

namespace jswrapper_test {
namespace {

// Not a std::exception.
struct Oddity {
    int code;
};

// What each kind number makes the native code do: 0 returns normally; the
// others throw, the library ones from a real library call.
void failWith(int kind) {
    switch (kind) {
        case 1:
            throw std::bad_alloc();
        case 2: {
            std::vector<int> list;
            volatile std::size_t huge = list.max_size() + 1;
            list.reserve(huge);  // std::length_error
            break;
        }
        case 3: {
            const std::vector<int> list;
            (void)list.at(5);  // std::out_of_range
            break;
        }
        case 4:
            throw Oddity{4};
        default:
            break;
    }
}

struct Thrower {
    Thrower() = default;
    explicit Thrower(int kind) { failWith(kind); }
    int fail(int kind) {
        failWith(kind);
        return 7;
    }
    int getArmed() const {
        failWith(armed);
        return armed;
    }
    void setArmed(int kind) {
        failWith(kind);
        armed = kind;
    }
    void arm(int kind) { armed = kind; }
    int armed = 0;
};

int failStatic(int kind) {
    failWith(kind);
    return 8;
}

int s_nextKind = 0;
void setNextKind(int kind) { s_nextKind = kind; }

bool js_test_Thrower_failHandWritten(se::CallState& s) {
    failWith(s_nextKind);
    s.rval().setInt32(9);
    return true;
}

// Deletes the object as the ordinary finalizer does, then fails as told.
int s_finalizeKind = 0;
bool js_test_Thrower_finalize(se::CallState& s) {
    se::bind::finalize<Thrower>(s);
    failWith(s_finalizeKind);
    return true;
}

se::ScriptClass* js_test_Thrower_class = nullptr;

const se::bind::Member kThrowerMembers[] = {
    SE_ROW_CONSTRUCTOR(js_test_Thrower_constructor, js_test_Thrower_class, Thrower, int),
    SE_ROW_CTOR_METHOD("ctor", js_test_Thrower_constructor, js_test_Thrower_class, Thrower, int),
    SE_ROW_METHOD("fail", js_test_Thrower_fail, &Thrower::fail),
    SE_ROW_STATIC("failStatic", js_test_Thrower_failStatic, &failStatic),
    SE_ROW_FUNC("failHandWritten", js_test_Thrower_failHandWritten),
    SE_ROW_STATIC("setNextKind", js_test_Thrower_setNextKind, &setNextKind),
    SE_ROW_METHOD("arm", js_test_Thrower_arm, &Thrower::arm),
    SE_ROW_PROPERTY("armed", js_test_Thrower_get_armed, &Thrower::getArmed, js_test_Thrower_set_armed,
                    &Thrower::setArmed),
    SE_ROW_FINALIZER_FUNC(js_test_Thrower_finalize),
};

// A lazily made class whose installer (a hand-written addition) fails.
struct Lazy {};
se::ScriptClass* js_test_Lazy_class = nullptr;
int s_lazyKind = 0;
const se::bind::Member kLazyMembers[] = {
    SE_ROW_CONSTRUCTOR_DEFAULT(js_test_Lazy_constructor, js_test_Lazy_class, Lazy),
    SE_ROW_FINALIZER(js_test_Lazy_finalize, Lazy),
};

bool registerThrowers(se::Object* global) {
    se::Object* ns = se::bind::namespaceObject(global, "throwers");
    bool ok = se::bind::defineClass<Thrower>("Thrower", ns, nullptr, kThrowerMembers, &js_test_Thrower_class,
                                             nullptr);
    ok = se::bind::defineLazyClass<Lazy>("Lazy", ns, nullptr, kLazyMembers, &js_test_Lazy_class) && ok;
    if (ok) {
        js_test_Lazy_class->extendWhenMade(
            se::ScriptClass::ExtendTarget::kPrototype,
            [](se::Object*, const void*, size_t) { failWith(s_lazyKind); }, nullptr, 0);
    }
    ns->decRef();
    return ok;
}

struct ExceptionKind {
    int kind;
    const char* what;  // how the log line and the script Error name it
};

const ExceptionKind kExceptionKinds[] = {
    {1, "native exception: std::bad_alloc"},
    {2, "native exception: vector::reserve"},
    {3, "native exception: vector::_M_range_check"},
    {4, "native exception: an exception of type jswrapper_test::(anonymous namespace)::Oddity"},
};

class NativeExceptions : public EngineTest {
protected:
    void addRegisterCallbacks() override { _engine->addRegisterCallback(registerThrowers); }

    void TearDown() override {
        s_nextKind = 0;
        s_finalizeKind = 0;
        s_lazyKind = 0;
        EngineTest::TearDown();
    }

    // Runs `code` (which would leave its answer in `r`) in a try block and
    // then one more statement; checks the script caught the call's Error,
    // `r` was never assigned, and both lines were logged once.
    void expectFailure(const std::string& code, const ExceptionKind& e, const std::string& binding) {
        const std::string script = "(function () { var r = 'unset', caught = 'nothing'; try { " + code +
                                   "; } catch (error) { caught = (error instanceof Error) + ':' + error.message; }"
                                   " var after = 'next'; return String(r) + '|' + caught + '|' + after; })()";
        tarvo2d::ScopedLogCapture capture;
        bool ok = false;
        const se::Value result = eval(script, &ok);
        const std::string where = code + " / " + e.what;
        EXPECT_TRUE(ok) << where;
        // r|the caught Error|next; the Error's message is the binding's name
        // and the exception's text (the logged one begins the same way).
        const std::string answer = result.isString() ? result.toString() : "?";
        const std::string prefix = "unset|true:" + binding + ": " + e.what;
        EXPECT_EQ(prefix, answer.substr(0, prefix.size())) << where;
        EXPECT_EQ("|next", answer.substr(answer.size() - 5)) << where << ": " << answer;
        const std::string line = binding + " : " + e.what;
        const std::string err = capture.err();
        EXPECT_NE(std::string::npos, err.find(line)) << where << "\n" << err;
        EXPECT_EQ(err.find(line), err.rfind(line)) << where << ": logged once\n" << err;
        EXPECT_NE(std::string::npos, err.find("[ERROR] Failed to invoke " + binding)) << where << "\n" << err;
    }
};

TEST_F(NativeExceptions, EveryKindOfRowTurnsEveryExceptionIntoTheCallsFailure) {
    struct Row {
        const char* code;  // `$K` is replaced by the exception's kind number
        const char* binding;
    };
    const Row rows[] = {
        {"r = new throwers.Thrower(0).fail($K)", "js_test_Thrower_fail"},
        {"r = throwers.Thrower.failStatic($K)", "js_test_Thrower_failStatic"},
        {"throwers.Thrower.setNextKind($K); r = new throwers.Thrower(0).failHandWritten()",
         "js_test_Thrower_failHandWritten"},
        {"var t = new throwers.Thrower(0); t.armed = $K; r = t.armed", "js_test_Thrower_set_armed"},
        {"var t = new throwers.Thrower(0); t.arm($K); r = t.armed", "js_test_Thrower_get_armed"},
        {"r = typeof new throwers.Thrower($K)", "js_test_Thrower_constructor"},
        {"var t = Object.create(throwers.Thrower.prototype); t.ctor($K); r = typeof t",
         "js_test_Thrower_constructor"},
    };
    for (const Row& row : rows) {
        for (const ExceptionKind& e : kExceptionKinds) {
            std::string code = row.code;
            const std::size_t at = code.find("$K");
            code.replace(at, 2, std::to_string(e.kind));
            expectFailure(code, e, row.binding);
        }
    }
    // The engine still runs bindings and script as before.
    bool ok = false;
    EXPECT_EQ(7, eval("new throwers.Thrower(0).fail(0)", &ok).toInt32());
    EXPECT_TRUE(ok);
    EXPECT_EQ(8, eval("throwers.Thrower.failStatic(0) + [1, 2].length - 2").toInt32());
}

TEST_F(NativeExceptions, AFinalizerThatThrowsLeavesTheCollectionStateAndTheEngineRunning) {
    for (const ExceptionKind& e : kExceptionKinds) {
        eval("(function () { for (var i = 0; i < 3; ++i) new throwers.Thrower(0); })()");
        s_finalizeKind = e.kind;
        tarvo2d::ScopedLogCapture capture;
        collect();
        s_finalizeKind = 0;
        EXPECT_NE(std::string::npos, capture.err().find(std::string("js_test_Thrower_finalize : ") + e.what))
            << e.what << "\n" << capture.err();
        EXPECT_FALSE(_engine->isInGarbageCollection()) << e.what;
        EXPECT_EQ(7, eval("new throwers.Thrower(0).fail(0)").toInt32()) << e.what;
    }
}

TEST_F(NativeExceptions, AnUncaughtOneReachesTheErrorHandlerAndTheNextCallRuns) {
    eval("var seen = []; globalThis.__errorHandler = function (file, line, message) { seen.push(message); };");
    tarvo2d::ScopedLogCapture capture;
    bool ok = true;
    eval("throwers.Thrower.failStatic(1); seen.push('not reached');", &ok);
    EXPECT_FALSE(ok);
    const se::Value seen = eval("seen.join('/')");
    EXPECT_NE(std::string::npos,
              (seen.isString() ? seen.toString() : "").find("js_test_Thrower_failStatic: native exception: std::bad_alloc"))
        << (seen.isString() ? seen.toString() : "?");
    EXPECT_EQ(std::string::npos, (seen.isString() ? seen.toString() : "").find("not reached"));
    EXPECT_EQ(8, eval("throwers.Thrower.failStatic(0)").toInt32());
}

TEST_F(NativeExceptions, ALazyClassWhoseInstallerThrowsFailsItsReadAndTheScriptGoesOn) {
    s_lazyKind = 2;
    tarvo2d::ScopedLogCapture capture;
    bool ok = false;
    const se::Value result = eval(
        "var caught = 'nothing'; try { throwers.Lazy; } catch (error) { caught = error.message; } caught + ',next'",
        &ok);
    EXPECT_TRUE(ok);
    EXPECT_EQ("se::ScriptClass::lazyConstructorGetter: native exception: vector::reserve,next",
              result.isString() ? result.toString() : "?");
    EXPECT_NE(std::string::npos,
              capture.err().find("se::ScriptClass::lazyConstructorGetter : native exception: vector::reserve"))
        << capture.err();
}

}  // namespace
}  // namespace jswrapper_test
