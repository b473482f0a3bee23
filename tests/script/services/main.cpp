// script_services_runner: runs the game-service script tests
// (tests/script/services_*.js) in a headless engine with an application
// object, so that postScriptCallback reaches script as in the game.
//
// Besides the shared helpers (test, assert, assertEqual, captureLog,
// collectGarbage) it defines:
//   runMainThreadQueue()      one scheduler update of the application
//   waitFor(fn, timeoutMs)    updates until fn() is true (true) or time is up (false)
//   tempPath(name)            a path in a folder removed when the runner ends
//                             (also the working directory, with a "msc" folder)
//   writeTextFile(path, text) writes a file (true when written)
//   rtcKit.error(code, msg) / rtcKit.userJoined(uid) / rtcKit.userOffline(uid, reason)
//   rtcKit.rejoin() / rtcKit.drain() / rtcKit.state() / rtcKit.setInitializeResult(n)
//   wwiseKit.settle(ms) / wwiseKit.state() (JSON text) / wwiseKit.liveCookies()
// and registers the game's service modules (AgoraNative, qz.ZemWwiseEngine
// and the others built into game_services).
#include "harness/ScriptHarness.h"

#include "OtherTestBrask.h"
#include "ZemSpeecher.h"
#include "ZemWwiseEngine.h"
#include "agora_jsb.h"
#include "agorartc/AgoraRtc.h"
#include "wwise/WwiseSound.h"

#include "base/Scheduler.h"
#include "platform/Application.h"
#include "scripting/js-bindings/manual/ScriptAppLifecycle.h"
#include "scripting/js-bindings/manual/jsb_binding.h"
#include "scripting/js-bindings/manual/jsb_global.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

// Runs the game-service script tests in a headless engine beside an Application whose scheduler
// the script helpers drive. rtcKit and wwiseKit are plain global objects whose functions forward
// to the injection and snapshot calls of the local RTC and Wwise modules, with state returned as
// JSON text. main creates the application, a per-process temporary folder with a "msc" subfolder,
// makes every test path absolute and only then moves the working directory into that folder. Each
// file runs through runFile with prepareFile adding the callbacks; afterwards the working
// directory is restored, the folder removed and the engine destroyed before the application.
std::filesystem::path s_tempDir;

void update() {
    // Every update passes 0.0 as the elapsed time.
    tarvo2d::Application::getScheduler()->update(0.0f);
}

bool js_services_runMainThreadQueue(se::CallState&) {
    update();
    return true;
}

// Each round updates the scheduler, pumps engine tasks and calls fn; an exception in fn ends the
// wait by returning false to the engine. The timeout is 10000 ms when the second argument is
// missing or not a number, and at least one round always runs: waitFor(fn, 0) answers whatever fn
// returned on its first call.
bool js_services_waitFor(se::CallState& s) {
    const auto& args = s.args();
    if (args.empty() || !args[0].isObject() || !args[0].toObject()->isFunction()) {
        SE_REPORT_ERROR("waitFor expects a function");
        return false;
    }
    const double timeoutMs = args.size() > 1 && args[1].isNumber() ? args[1].toNumber() : 10000.0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double, std::milli>(timeoutMs);
    for (;;) {
        update();
        se::ScriptEngine::getInstance()->pumpTasks();
        se::Value done;
        if (!args[0].toObject()->call(se::EmptyValueArray, nullptr, &done)) {
            return false;
        }
        // The answer is fn's truthiness, so a fn that turns true on the round that also reaches
        // the deadline still yields true.
        if (done.toBoolean() || std::chrono::steady_clock::now() >= deadline) {
            s.rval().setBoolean(done.toBoolean());
            return true;
        }
        // A 1 ms pause between rounds keeps the loop from spinning.
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

// Joins name onto the temporary folder; by std::filesystem rules an absolute name replaces the
// folder entirely.
bool js_services_tempPath(se::CallState& s) {
    const std::string name = s.args().empty() ? std::string() : s.args()[0].toDisplayString();
    s.rval().setString((s_tempDir / name).string());
    return true;
}

bool js_services_writeTextFile(se::CallState& s) {
    // With fewer than two arguments this returns false to the engine and sets no result.
    if (s.args().size() < 2) {
        return false;
    }
    // A relative path resolves against the working directory, which main sets to the temporary
    // folder; an existing file is overwritten. The answer is the stream's state after the write.
    std::ofstream out(s.args()[0].toDisplayString(), std::ios::binary | std::ios::trunc);
    out << s.args()[1].toDisplayString();
    s.rval().setBoolean(static_cast<bool>(out));
    return true;
}

// A missing or non-number argument reads as 0, so rtcKit.userJoined() injects uid 0.
double numberArg(se::CallState& s, size_t i) {
    return i < s.args().size() && s.args()[i].isNumber() ? s.args()[i].toNumber() : 0;
}

bool js_rtc_error(se::CallState& s) {
    // A missing or non-string message is passed as nullptr, which differs from an empty string.
    const bool hasText = s.args().size() > 1 && s.args()[1].isString();
    const std::string text = hasText ? s.args()[1].toString() : std::string();
    agora::rtc::injectError(static_cast<int>(numberArg(s, 0)), hasText ? text.c_str() : nullptr);
    return true;
}

bool js_rtc_userJoined(se::CallState& s) {
    agora::rtc::injectUserJoined(static_cast<agora::rtc::uid_t>(numberArg(s, 0)));
    return true;
}

bool js_rtc_userOffline(se::CallState& s) {
    agora::rtc::injectUserOffline(static_cast<agora::rtc::uid_t>(numberArg(s, 0)), static_cast<int>(numberArg(s, 1)));
    return true;
}

bool js_rtc_rejoin(se::CallState&) {
    agora::rtc::injectRejoin();
    return true;
}

bool js_rtc_drain(se::CallState&) {
    agora::rtc::drainEvents();
    return true;
}

bool js_rtc_setInitializeResult(se::CallState& s) {
    agora::rtc::setInitializeResult(static_cast<int>(numberArg(s, 0)));
    return true;
}

bool js_rtc_state(se::CallState& s) {
    const agora::rtc::LocalRtcState st = agora::rtc::localRtcState();
    char json[512];
    // Ten fields of booleans and integers, whose longest form stays far below the 512-byte buffer.
    std::snprintf(json, sizeof json,
                  "{\"alive\":%s,\"inChannel\":%s,\"uid\":%u,\"localAudioEnabled\":%s,\"localMuted\":%s,"
                  "\"allRemoteMuted\":%s,\"recordingVolume\":%d,\"playbackVolume\":%d,\"mutedRemoteCount\":%d,"
                  "\"createdEngines\":%d}",
                  st.alive ? "true" : "false", st.inChannel ? "true" : "false", st.uid,
                  st.localAudioEnabled ? "true" : "false", st.localMuted ? "true" : "false",
                  st.allRemoteMuted ? "true" : "false", st.recordingVolume, st.playbackVolume, st.mutedRemoteCount,
                  st.createdEngines);
    s.rval().setString(json);
    return true;
}

bool js_wwise_settle(se::CallState& s) {
    // With no argument the settle time is 5000; a non-number argument becomes 0 through numberArg.
    s.rval().setBoolean(AK::Local::settle(s.args().empty() ? 5000 : static_cast<int>(numberArg(s, 0))));
    return true;
}

bool js_wwise_liveCookies(se::CallState& s) {
    s.rval().setInt32(wwiseLiveCookies());
    return true;
}

bool js_wwise_state(se::CallState& s) {
    const AK::Local::Snapshot snap = AK::Local::snapshot();
    // Builds the JSON by hand: booleans and counts first, then the default listeners as a number
    // array.
    std::string json = "{\"sound\":" + std::string(snap.sound ? "true" : "false") +
                       ",\"stream\":" + (snap.stream ? "true" : "false") +
                       ",\"suspended\":" + (snap.suspended ? "true" : "false") +
                       ",\"renderCount\":" + std::to_string(snap.renderCount) +
                       ",\"playing\":" + std::to_string(snap.playing) + ",\"listeners\":[";
    for (size_t i = 0; i < snap.defaultListeners.size(); ++i) {
        json += (i ? "," : "") + std::to_string(snap.defaultListeners[i]);
    }
    json += "],\"positions\":{";
    bool first = true;
    for (const auto& p : snap.positions) {
        char item[256];
        // Each position entry is keyed by its 64-bit id as a string and holds nine numbers:
        // position, front orientation and top orientation, each as X, Y, Z.
        std::snprintf(item, sizeof item, "%s\"%llu\":[%g,%g,%g,%g,%g,%g,%g,%g,%g]", first ? "" : ",",
                      static_cast<unsigned long long>(p.first), p.second.position.X, p.second.position.Y,
                      p.second.position.Z, p.second.orientationFront.X, p.second.orientationFront.Y,
                      p.second.orientationFront.Z, p.second.orientationTop.X, p.second.orientationTop.Y,
                      p.second.orientationTop.Z);
        json += item;
        first = false;
    }
    json += "},\"states\":{";
    first = true;
    for (const auto& st : snap.states) {
        json += (first ? "\"" : ",\"") + st.first + "\":\"" + st.second + "\"";
        first = false;
    }
    json += "},\"switches\":{";
    first = true;
    for (const auto& sw : snap.switches) {
        // Switch and RTPC keys join the pair as "first/second", so a key of 12 and "Surface" is
        // written as "12/Surface".
        json += (first ? "\"" : ",\"") + std::to_string(sw.first.first) + "/" + sw.first.second + "\":\"" + sw.second +
                "\"";
        first = false;
    }
    json += "},\"rtpc\":{";
    first = true;
    for (const auto& r : snap.rtpc) {
        json += (first ? "\"" : ",\"") + std::to_string(r.first.first) + "/" + r.first.second +
                "\":" + std::to_string(r.second);
        first = false;
    }
    json += "},\"actions\":[";
    for (size_t i = 0; i < snap.actions.size(); ++i) {
        json += (i ? ",\"" : "\"") + snap.actions[i] + "\"";
    }
    json += "],\"banks\":[";
    for (size_t i = 0; i < snap.banks.size(); ++i) {
        json += (i ? ",\"" : "\"") + snap.banks[i] + "\"";
    }
    json += "]}";
    s.rval().setString(json);
    return true;
}

// The returned object still holds its creation reference, which the caller drops once it is filled
// (as below); the global property keeps it alive.
se::Object* defineObject(se::Object* global, const char* name) {
    se::Object* obj = se::Object::createPlainObject();
    global->setProperty(name, se::Value(obj));
    return obj;
}

bool registerServicesRunnerFunctions(se::Object* global) {
    static const se::bind::Member kGlobalFunctions[] = {
        SE_ROW_FUNC("runMainThreadQueue", js_services_runMainThreadQueue),
        SE_ROW_FUNC("waitFor", js_services_waitFor),
        SE_ROW_FUNC("tempPath", js_services_tempPath),
        SE_ROW_FUNC("writeTextFile", js_services_writeTextFile),
    };
    se::bind::defineFunctions(global, kGlobalFunctions);
    se::Object* rtc = defineObject(global, "rtcKit");
    static const se::bind::Member kRtcFunctions[] = {
        SE_ROW_FUNC("error", js_rtc_error),
        SE_ROW_FUNC("userJoined", js_rtc_userJoined),
        SE_ROW_FUNC("userOffline", js_rtc_userOffline),
        SE_ROW_FUNC("rejoin", js_rtc_rejoin),
        SE_ROW_FUNC("drain", js_rtc_drain),
        SE_ROW_FUNC("state", js_rtc_state),
        SE_ROW_FUNC("setInitializeResult", js_rtc_setInitializeResult),
    };
    se::bind::defineFunctions(rtc, kRtcFunctions);
    rtc->decRef();
    se::Object* wwise = defineObject(global, "wwiseKit");
    static const se::bind::Member kWwiseFunctions[] = {
        SE_ROW_FUNC("settle", js_wwise_settle),
        SE_ROW_FUNC("state", js_wwise_state),
        SE_ROW_FUNC("liveCookies", js_wwise_liveCookies),
    };
    se::bind::defineFunctions(wwise, kWwiseFunctions);
    wwise->decRef();
    return true;
}

// Called for each file before runFile starts the engine, so the service modules are registered in
// every fresh engine.
void prepareFile() {
    se::ScriptEngine* engine = se::ScriptEngine::getInstance();
    engine->addRegisterCallback(registerServicesRunnerFunctions);
    engine->addRegisterCallback(registerZemWwiseEngineModule);
    engine->addRegisterCallback(registerAgoraNative);
    engine->addRegisterCallback(registerOtherTestBraskModule);
    engine->addRegisterCallback(registerZemSpeecherModule);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s file.js [more.js ...]\n", argv[0]);
        return 2;
    }
    // The application exists before any file runs, since update reaches the scheduler through
    // Application::getScheduler.
    auto app = std::make_unique<tarvo2d::Application>("services", 64, 64);
    app->setLifecycle(std::make_unique<tarvo2d::ScriptAppLifecycle>());
    s_tempDir = std::filesystem::temp_directory_path() / ("script_services-" + std::to_string(getpid()));
    std::error_code ignored;
    std::filesystem::create_directories(s_tempDir, ignored);

    // The services write beside the working directory ("./msc" for speech):
    // the tests run in the temporary folder.
    std::vector<std::string> files;
    for (int i = 1; i < argc; ++i) {
        // Paths are made absolute before the working directory changes, or relative arguments
        // would no longer resolve.
        files.push_back(std::filesystem::absolute(argv[i]).string());
    }
    std::filesystem::create_directories(s_tempDir / "msc", ignored);
    const std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::current_path(s_tempDir);

    scripttest::Totals totals;
    for (const std::string& file : files) {
        scripttest::runFile(file, prepareFile, nullptr, &totals);
    }
    // The previous working directory is restored before the temporary folder is removed.
    std::filesystem::current_path(previous);
    const int status = scripttest::report(totals);
    std::filesystem::remove_all(s_tempDir, ignored);
    // The engine is destroyed while the application still exists; the application goes last.
    se::ScriptEngine::destroyInstance();
    app.reset();
    return status;
}
