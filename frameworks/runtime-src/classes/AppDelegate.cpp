/*
 * Implements the launch step declared in AppDelegate.h, plus two helpers for the desktop entry of
 * the URL scheme. Each run of onLaunch keeps a fixed order: claim the single-instance lock,
 * configure and start the script engine, run both startup scripts inside one handle scope, start
 * the voice-message wrapper, then pass a launch URL to the scripts as generated code.
 * registerUrlProtocol builds a desktop-entry description whose working directory comes from
 * executableDirectory.
 */
#include "AppDelegate.h"

#include "LaunchUrl.h"
#include "gcloudmsg_jsb.h"
#include "jsb_module_register.h"

#include "platform/ApplicationPlatform.h"
#include "platform/DesktopEntry.h"
#include "platform/Log.h"
#include "platform/SingleInstance.h"
#include "scripting/js-bindings/jswrapper/SeApi.h"
#include "scripting/js-bindings/manual/ScriptAppLifecycle.h"
#include "scripting/js-bindings/manual/jsb_global.h"

#include <memory>
#include <vector>

AppDelegate::AppDelegate(int width, int height) : tarvo2d::Application("Tarvo Game", width, height) {
    setLifecycle(std::make_unique<tarvo2d::ScriptAppLifecycle>());
}

AppDelegate::~AppDelegate() = default;

bool AppDelegate::onLaunch() {
    tarvo2d::SingleInstance::ensure(kSingleInstanceName);

    se::ScriptEngine* engine = se::ScriptEngine::getInstance();
    setScriptCipherKey("");
    initFileOperationDelegate();
    // Installed before the engine starts, so exceptions thrown while starting and while the
    // startup scripts run are logged with location, message and stack.
    engine->setExceptionCallback([](const char* location, const char* message, const char* stack) {
        tarvo2d::log("\nUncaught Exception:\n - location :  %s\n - msg : %s\n - detail : \n      %s\n", location,
                     message, stack);
    });
    // Modules are registered before start() so their bindings already exist when the scripts run.
    registerAllNativeModules();
    engine->start();

    v8::HandleScope scope(engine->getIsolate());
    runScriptFile("jsb-adapter/jsb-builtin.js");
    runScriptFile("main.js");
    engine->addAfterCleanupHook([] { ClassTypeRegistry::destroy(); });
    // After "main.js", so that an identity the scripts chose is kept.
    GCloudMsgWrapper* voiceMessages = GCloudMsgWrapper::getInstance();
    voiceMessages->init();

    const std::vector<std::string> arguments = tarvo2d::application_platform::commandLineArguments();
    // Element 0 is the program itself, so only the argument after it is taken as a launch URL; it
    // is evaluated after main.js has run.
    if (arguments.size() >= 2) {
        const std::string& url = arguments[1];
        tarvo2d::log("[AppDelegate] 从 URL Scheme 收到启动参数: %s\n", launch_url::loggableForm(url).c_str());
        const std::string script = launch_url::callbackScript(url);
        engine->evalString(script.c_str(), static_cast<ssize_t>(script.size()));
    }
    return true;
}

// Example: "/opt/game/bin/run" gives "/opt/game/bin". Only '/' counts as a separator, so a path
// that uses only backslashes gives ".".
std::string executableDirectory(const std::string& executablePath) {
    const size_t slash = executablePath.rfind('/');
    if (slash == std::string::npos) {
        return ".";
    }
    if (slash == 0) {
        return "/";
    }
    return executablePath.substr(0, slash);
}

void registerUrlProtocol(const std::string& executablePath) {
    // An empty path writes nothing.
    if (executablePath.empty()) {
        return;
    }
    tarvo2d::DesktopEntry::Description description;
    description.scheme = AppDelegate::kUrlScheme;
    description.name = AppDelegate::kUrlSchemeName;
    description.executablePath = executablePath;
    description.workingDirectory = executableDirectory(executablePath);
    tarvo2d::DesktopEntry::write(description);
}
