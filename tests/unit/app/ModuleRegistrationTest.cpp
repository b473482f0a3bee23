#include "AppTestSupport.h"

#include "scripting/js-bindings/manual/jsb_global_functions.h"

#include <unistd.h>

#include <vector>

using app_test::ModulesEngineTest;

namespace {

std::vector<std::string>& events() {
    static std::vector<std::string> list;
    return list;
}

// A table of 28 rows that record their calls and what they see.
NativeModuleTable recordingTable() {
    NativeModuleTable table = nativeModuleTable();
    for (size_t i = 0; i < table.size(); ++i) {
        const std::string name = table[i].name;
        table[i].callback = [name](se::Object* global) {
            se::Value browser;
            global->getProperty("openSystemBrowser", &browser);
            events().push_back(name + (ClassTypeRegistry::isValid() ? "" : " !registry") +
                               (browser.isObject() ? "" : " !browser"));
            return true;
        };
    }
    return table;
}

void addProbeHooks(se::ScriptEngine* engine) {
    engine->addBeforeCleanupHook([] {
        events().push_back(std::string("beforeCleanup") + (ClassTypeRegistry::isValid() ? "" : " !registry"));
    });
    engine->addAfterCleanupHook([] {
        events().push_back(std::string("afterCleanup") + (ClassTypeRegistry::isValid() ? " registry" : ""));
    });
    engine->addAfterInitHook([] { events().push_back("afterInit"); });
}

}  // namespace

TEST(ModuleRegistration, TableHasTheFixedOrder) {
    const NativeModuleTable& table = nativeModuleTable();
    // Every row, in order.
    const char* const kNames[kNativeModuleCount] = {
        "registerGlobalBindings", "register_all_webgl", "registerEngineClasses", "registerEngineManualBindings",
        "registerLoadFont", "register_all_network", "register_all_network_manual", "register_all_xmlhttprequest",
        "register_all_extension", "registerZemWwiseEngineModule", "registerZemSpeecherModule",
        "registerOtherTestBraskModule", "registerGCloudMsgNative", "registerAgoraNative", "register_all_gfx",
        "register_all_gfx_manual", "register_all_renderer", "register_all_renderer_manual",
        "register_all_audioengine", "register_all_websocket", "register_all_socketio",
        "register_all_tarvo2dx_editor_support", "js_register_tarvo2dx_spine_all", "js_register_spine_manual",
        "register_all_tarvo2dx_dragonbones", "register_all_dragonbones_manual", "register_all_tarvo2dx_particle",
        "registerNativeUtil"};
    for (size_t i = 0; i < kNativeModuleCount; ++i) {
        EXPECT_STREQ(table[i].name, kNames[i]) << "row " << i + 1;
    }
    // The modules of this build that exist already.
    for (const char* built : {"registerGlobalBindings", "register_all_webgl", "registerGCloudMsgNative",
                              "register_all_gfx", "register_all_gfx_manual", "registerNativeUtil"}) {
        size_t row = 0;
        while (row < kNativeModuleCount && std::string(table[row].name) != built) {
            ++row;
        }
        ASSERT_LT(row, kNativeModuleCount) << built;
        EXPECT_TRUE(static_cast<bool>(table[row].callback)) << built;
    }
    EXPECT_TRUE(static_cast<bool>(table[0].callback));
    EXPECT_TRUE(static_cast<bool>(table[27].callback));
}

TEST(ModuleRegistration, CallbacksRunInTableOrderOncePerStartAcrossARestart) {
    se::ScriptEngine* engine = se::ScriptEngine::getInstance();
    const NativeModuleTable table = recordingTable();
    std::vector<std::string> expectedStart;
    // The after-init script runs before any module: hooks of the test added
    // first run first.
    expectedStart.push_back("afterInit");
    for (const NativeModuleEntry& row : table) {
        expectedStart.push_back(row.name);
    }
    for (int run = 0; run < 2; ++run) {
        events().clear();
        addProbeHooks(engine);
        registerNativeModules(table);
        ASSERT_TRUE(enginetest::start({}, enginetest::Registry::kWithout));
        EXPECT_EQ(events(), expectedStart) << "run " << run;
        EXPECT_TRUE(ClassTypeRegistry::isValid());
        events().clear();
        engine->cleanup();
        // The module's after-clean-up hook runs after the test's (added
        // first) and destroys the registry.
        const std::vector<std::string> expectedCleanup{"beforeCleanup", "afterCleanup registry"};
        EXPECT_EQ(events(), expectedCleanup) << "run " << run;
        EXPECT_FALSE(ClassTypeRegistry::isValid());
    }
}

TEST(ModuleRegistration, FalseCallbackStopsTheWalk) {
    se::ScriptEngine* engine = se::ScriptEngine::getInstance();
    NativeModuleTable table = recordingTable();
    table[3].callback = [](se::Object*) {
        events().push_back("fails");
        return false;
    };
    events().clear();
    registerNativeModules(table);
    EXPECT_FALSE(enginetest::start({}, enginetest::Registry::kWithout));
    ASSERT_EQ(events().size(), 4u);
    EXPECT_EQ(events().back(), "fails");
    engine->cleanup();
}

class GameModulesTest : public ModulesEngineTest {};

TEST_F(GameModulesTest, GlobalsOfTheFirstAndLastModulesExist) {
    EXPECT_EQ(eval("typeof jsb.nativeUtil.writeLogToFile").toString(), "function");
    EXPECT_TRUE(eval("__gl instanceof WebGLRenderingContext").toBoolean());
    EXPECT_EQ(eval("typeof require + typeof requireModule").toString(), "functionfunction");
    EXPECT_EQ(eval("__getOS()").toString(), "Windows");
    EXPECT_EQ(eval("__getPlatform()").toInt32(), 0);
    EXPECT_EQ(eval("__getOSVersion()").toString(), "unknown Windows version");
    EXPECT_EQ(eval("typeof performance.now()").toString(), "number");
    EXPECT_NE(getJsbObject(), nullptr);
    EXPECT_NE(getWebGLContextObject(), nullptr);
    EXPECT_NE(getImageThreadPool(), nullptr);
}

TEST_F(GameModulesTest, RestartMakesNewJsbGlAndPool) {
    eval("jsb.marker = 1;");
    se::Object* oldGl = getWebGLContextObject();
    _engine->cleanup();
    EXPECT_EQ(getJsbObject(), nullptr);
    EXPECT_EQ(getWebGLContextObject(), nullptr);
    EXPECT_EQ(getImageThreadPool(), nullptr);
    ASSERT_TRUE(app_test::startWithGameModules());
    EXPECT_EQ(eval("typeof jsb.marker").toString(), "undefined");
    EXPECT_NE(getWebGLContextObject(), nullptr);
    (void)oldGl;
    EXPECT_TRUE(eval("__gl instanceof WebGLRenderingContext").toBoolean());
    EXPECT_NE(getImageThreadPool(), nullptr);
}

TEST_F(GameModulesTest, OpenSystemBrowserWithoutQzReturnsFalse) {
    // The game's service modules make `qz`; take it away again.
    EXPECT_TRUE(eval("typeof qz.ZemWwiseEngine === 'function' && delete globalThis.qz").toBoolean());
    tarvo2d::ScopedLogCapture capture;
    EXPECT_FALSE(eval("window.openSystemBrowser('x')").toBoolean());
    EXPECT_NE(capture.all().find("[openSystemBrowser] Opening: x"), std::string::npos);
    EXPECT_NE(capture.all().find("[openSystemBrowser] Error: "), std::string::npos);
}

TEST_F(GameModulesTest, OpenSystemBrowserPassesTheUrlToQz) {
    eval("var got = null; var qz = { sys: { openURL: function (u) { got = u; } } };");
    EXPECT_TRUE(eval("window.openSystemBrowser('https://a/b?c=\\'d')").toBoolean());
    EXPECT_EQ(eval("got").toString(), "https://a/b?c='d");
}

TEST_F(GameModulesTest, WriteLogToFileAppendsCrLfBytes) {
    app_test::TempFolder temp;
    char previous[4096];
    ASSERT_NE(getcwd(previous, sizeof(previous)), nullptr);
    ASSERT_EQ(chdir(temp.path().c_str()), 0);
    const std::string file = temp.path() + "/game_log.txt";
    bool exists = true;

    EXPECT_TRUE(eval("jsb.nativeUtil.writeLogToFile(42) === undefined").toBoolean());
    eval("jsb.nativeUtil.writeLogToFile()");
    app_test::readFile(file, &exists);
    EXPECT_FALSE(exists) << "wrong arguments leave the file untouched";

    eval("jsb.nativeUtil.writeLogToFile('first\\nsecond')");
    eval("jsb.nativeUtil.writeLogToFile('\\u00e9\\n', 'ignored')");
    eval("jsb.nativeUtil.writeLogToFile(7)");
    EXPECT_EQ(app_test::readFile(file), "first\r\nsecond\xC3\xA9\r\n");
    ASSERT_EQ(chdir(previous), 0);
}

TEST_F(GameModulesTest, DefineClassExtendNeedsEveryPiece) {
    EXPECT_FALSE(defineClassExtend("nothere", "Foo"));
    eval("var ns = { Foo: function () {} };");
    EXPECT_FALSE(defineClassExtend("ns", "Foo")) << "no qz.Class.extend yet";
    eval("var qz = { Class: { extend: function () { return 'ext'; } } };");
    EXPECT_FALSE(defineClassExtend("ns", "Bar"));
    EXPECT_TRUE(defineClassExtend("ns", "Foo"));
    EXPECT_TRUE(eval("ns.Foo.extend === qz.Class.extend").toBoolean());
}

TEST_F(GameModulesTest, GetOrCreatePlainObjectReusesAnExistingObject) {
    se::Object* first = nullptr;
    ASSERT_TRUE(getOrCreatePlainObject("holder", global(), &first));
    eval("holder.mark = 7;");
    se::Object* second = nullptr;
    ASSERT_TRUE(getOrCreatePlainObject("holder", global(), &second));
    EXPECT_TRUE(first->strictEquals(second));
    se::Object* jsb = nullptr;
    getOrCreatePlainObject("jsb", global(), &jsb);
    EXPECT_TRUE(jsb->strictEquals(getJsbObject()));
    first->decRef();
    second->decRef();
    jsb->decRef();
}
