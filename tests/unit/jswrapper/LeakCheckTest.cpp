// LeakSanitizer sees a native object leaked inside a script call: a child
// process (this program again, one case) calls a bound function that makes
// a testbind::Animal (a bound class) and drops it; with the suite's options
// and suppressions its leak report at exit must name the allocating
// function. (With libnode.so in the suppressions, an allocation is hidden
// when the library appears among its recorded frames; the suite records
// three, so only V8's own allocations match, not ours made under a script
// call.) Only the sanitizer build has LeakSanitizer.
#include <gtest/gtest.h>

#include "EngineFixture.h"
#include "TestClasses.h"
#include "scripting/js-bindings/manual/jsb_binding.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#if defined(__SANITIZE_ADDRESS__)
#define TARVO_HAS_LSAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TARVO_HAS_LSAN 1
#endif
#endif

namespace {

constexpr const char* kChildFlag = "TARVO_LEAK_PROBE_CHILD";

// leakNative(name): a new Animal that nothing points to.
testbind::Animal* volatile s_lastLeaked = nullptr;
bool js_leakprobe_leakNative(se::CallState& s) {
    std::string name;
    if (s.args().size() != 1 || !seval_to_std_string(s.args()[0], &name)) {
        return false;
    }
    s_lastLeaked = new testbind::Animal(name);
    s_lastLeaked = nullptr;
    return true;
}

const se::bind::Member kLeakProbeFunctions[] = {
    SE_ROW_FUNC("leakNative", js_leakprobe_leakNative),
};

class LeakProbe : public jswrapper_test::BoundEngineTest {
protected:
    void addRegisterCallbacks() override {
        BoundEngineTest::addRegisterCallbacks();
        _engine->addRegisterCallback(
            [](se::Object* global) { return se::bind::defineFunctions(global, kLeakProbeFunctions); });
    }
};

// The child's part (run only when the parent asks for it).
TEST_F(LeakProbe, ChildLeaksABoundObject) {
    if (std::getenv(kChildFlag) == nullptr) {
        GTEST_SKIP() << "runs only as the child of LeakCheck.ReportNamesALeakMadeInsideAScriptCall";
    }
    bool ok = false;
    eval("leakNative('lost')", &ok);
    ASSERT_TRUE(ok);
    // The script object goes (its finalizer gives back the script's
    // reference); the extra one keeps the Animal, which nothing points to.
    collect();
}

#ifdef TARVO_HAS_LSAN
// The whole output of `command` (stderr joined); `status` its exit status.
std::string run(const std::string& command, int* status) {
    std::string out;
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (pipe == nullptr) {
        *status = -1;
        return out;
    }
    char buffer[4096];
    size_t n = 0;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) {
        out.append(buffer, n);
    }
    *status = pclose(pipe);
    return out;
}
#endif

TEST(LeakCheck, ReportNamesALeakMadeInsideAScriptCall) {
#ifndef TARVO_HAS_LSAN
    GTEST_SKIP() << "LeakSanitizer is only in the sanitizer build (-DTARVO_SANITIZE=ON)";
#else
    if (std::getenv(kChildFlag) != nullptr) {
        GTEST_SKIP() << "the parent's case";
    }
    // The suite's options (scripts/test.sh), so the child sees what the
    // sanitizer run sees; taken from the environment when the suite set them.
    const char* asan = std::getenv("ASAN_OPTIONS");
    const char* lsan = std::getenv("LSAN_OPTIONS");
    const std::string asanOptions = asan != nullptr ? asan : "detect_leaks=1:malloc_context_size=3";
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    const std::string lsanOptions = lsan != nullptr
                                        ? lsan
                                        : std::string("suppressions=") + TARVO_SOURCE_DIR +
                                              "/tests/lsan.supp:print_suppressions=0";
    const std::string command = std::string(kChildFlag) + "=1 ASAN_OPTIONS='" + asanOptions + "' LSAN_OPTIONS='" +
                                lsanOptions + "' '" + self + "' --gtest_filter=LeakProbe.ChildLeaksABoundObject";
    int status = 0;
    const std::string out = run(command, &status);
    EXPECT_NE(status, 0) << out;
    EXPECT_NE(out.find("[       OK ] LeakProbe.ChildLeaksABoundObject"), std::string::npos) << out;
    EXPECT_NE(out.find("ERROR: LeakSanitizer: detected memory leaks"), std::string::npos) << out;
    // The leak is named by the bound function that allocated it.
    EXPECT_NE(out.find("in js_leakprobe_leakNative"), std::string::npos) << out;
#endif
}

}  // namespace
