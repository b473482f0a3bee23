/*
 * Records, transfers, plays and transcribes voice messages through a voice kit for script.
 * `GCloudMsgWrapper` is a lazily made singleton that holds the kit engine and a download folder
 * under the local application data folder. `init` configures the kit once and asks for a message
 * key. Recording, upload, download, playback and speech-to-text then run only while `ready()`
 * holds. Completions arrive at `GCloudMsgNotify`, which marks the key ready or queues the result
 * text for the `txGvoice` script methods. The global `GCloudMsgNative` gives script nine
 * functions, and its `poll` passes through to the kit's `Poll` once the service is ready.
 */
#include "gcloudmsg_jsb.h"

#include "ServiceSupport.h"
#include "jsb_module_register.h"

#include "platform/FileUtilsPlatform.h"
#include "platform/Log.h"
#include "platform/MachineIdentity.h"
#include "scripting/js-bindings/manual/jsb_binding.h"

#include <cstdlib>
#include <functional>
#include <utility>

namespace {

// These are the only codes each completion below treats as success. Any other code takes the
// failure branch.
constexpr int kCodeMessageKeyApplied = 12289;  // 0x3001
constexpr int kCodeUploadDone = 12293;         // 0x3005
constexpr int kCodeDownloadDone = 12295;       // 0x3007
constexpr int kCodePlaybackDone = 12297;       // 0x3009
constexpr int kCodeSpeechToTextDone = 16385;   // 0x4001

// The script object `txGvoice` and its completion methods, called with
// `this` the global object and looked up at delivery (scripts replace or
// delete them at will; a missing one gets no call).
using Completion = se::ScriptCallback<std::string>;
constexpr se::CallbackThis kThis = se::CallbackThis::kGlobal;
constexpr se::CallbackLookup kLookup = se::CallbackLookup::kEveryCall;
Completion s_onUploaded{"txGvoice", "gvoice_OnUploadReccordFileComplete", kThis, kLookup};
Completion s_onDownloaded{"txGvoice", "OnDownloadRecordFileComplete", kThis, kLookup};
Completion s_onPlayed{"txGvoice", "OnPlayRecordFilComplete", kThis, kLookup};
Completion s_onSpeechText{"txGvoice", "OnSpeechToTextFilComplete", kThis, kLookup};

// Logs show a null kit string as "null" rather than passing null to `%s`.
const char* shown(const char* text) {
    return text != nullptr ? text : "null";
}

bool isEmpty(const char* text) {
    return text == nullptr || text[0] == '\0';
}

// An environment variable that is unset or set to empty text both give the fallback.
std::string setting(const char* name, const char* fallback) {
    const char* value = std::getenv(name);
    return value != nullptr && value[0] != '\0' ? value : fallback;
}

// True when `name` can only name an entry of the folder it is put in.
bool isPlainFileName(const std::string& name) {
    // Slashes, backslashes, control bytes and DEL are rejected. Bytes of 0x80 and above pass, so
    // multibyte UTF-8 names are allowed. For example, "ab/cd" gives false and "abcd" gives true.
    for (char c : name) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '/' || c == '\\' || byte < 0x20 || byte == 0x7f) {
            return false;
        }
    }
    return true;
}

}  // namespace

std::string gcloudMsgAppId() {
    return setting("TARVO_GCLOUD_APP_ID", GCloudMsgWrapper::kDefaultAppId);
}

std::string gcloudMsgAppKey() {
    return setting("TARVO_GCLOUD_APP_KEY", GCloudMsgWrapper::kDefaultAppKey);
}

// ---------------------------------------------------------------------------
// Completions from the kit.

void GCloudMsgNotify::OnApplyMessageKey(int code) {
    tarvo2d::log("[pc][GCloud] OnApplyMessageKey code=%d", code);
    // Only this exact code marks the key ready. Any other code leaves the ready state as it was.
    if (code == kCodeMessageKeyApplied) {
        GCloudMsgWrapper::getInstance()->setKeyReady();
        tarvo2d::log("[pc][GCloud] OnApplyMessageKey success, m_keyReady=true");
    } else {
        tarvo2d::log("[pc][GCloud] OnApplyMessageKey failed, code=%d", code);
    }
}

void GCloudMsgNotify::OnUploadFile(int code, const char* filePath, const char* fileID) {
    tarvo2d::log("[pc][GCloud] OnUploadFile code=%d, filePath=%s, fileID=%s", code, shown(filePath), shown(fileID));
    // Script hears of the upload only on success with a non-empty fileID. On failure,
    // `gvoice_OnUploadReccordFileComplete` is never called.
    if (code == kCodeUploadDone && !isEmpty(fileID)) {
        tarvo2d::log("[pc][GCloud] OnUploadFile success, callback JS fileID=%s", fileID);
        postScriptCallback(s_onUploaded, fileID);
    } else {
        tarvo2d::log("[pc][GCloud] OnUploadFile failed or fileID empty, skip JS callback");
    }
}

void GCloudMsgNotify::OnDownloadFile(int code, const char* filePath, const char* fileID) {
    tarvo2d::log("[pc][GCloud] OnDownloadFile code=%d, filePath=%s, fileID=%s", code, shown(filePath),
                 shown(fileID));
    // On success script receives the local file path, not the fileID.
    if (code == kCodeDownloadDone && !isEmpty(filePath)) {
        tarvo2d::log("[pc][GCloud] OnDownloadFile success, callback JS fp=%s", filePath);
        postScriptCallback(s_onDownloaded, filePath);
    } else {
        tarvo2d::log("[pc][GCloud] OnDownloadFile failed or path empty, skip JS callback");
    }
}

void GCloudMsgNotify::OnPlayRecordedFile(int code, const char* filePath) {
    tarvo2d::log("[pc][GCloud] OnPlayRecordedFile code=%d, filePath=%s", code, shown(filePath));
    if (code == kCodePlaybackDone) {
        tarvo2d::log("[pc][GCloud] OnPlayRecordedFile done, callback JS");
    } else {
        tarvo2d::log("[pc][GCloud] OnPlayRecordedFile not done normally, code=%d", code);
    }
    // Unlike upload and download, playback always reaches script whatever the code. A null path
    // arrives as empty text.
    postScriptCallback(s_onPlayed, filePath != nullptr ? filePath : "");
}

void GCloudMsgNotify::OnSpeechToText(int code, const char* fileID, const char* result) {
    tarvo2d::log("[pc][GCloud] OnSpeechToText code=%d, fileID=%s, result=%s", code, shown(fileID), shown(result));
    std::string text;
    if (code == kCodeSpeechToTextDone && !isEmpty(result)) {
        text = result;
        tarvo2d::log("[pc][GCloud] OnSpeechToText success, text=%s", result);
    } else {
        tarvo2d::log("[pc][GCloud] OnSpeechToText failed or result empty, code=%d", code);
    }
    // This is always posted. A failure or empty result reaches script as empty text, so script
    // cannot tell the two apart.
    postScriptCallback(s_onSpeechText, text);
}

// ---------------------------------------------------------------------------
// The service.

GCloudMsgWrapper* GCloudMsgWrapper::getInstance() {
    // A function-local static is initialised once even when several threads call this first, and
    // the instance is never deleted.
    static GCloudMsgWrapper* instance = [] {
        tarvo2d::log("[pc][GCloud] getInstance: creating singleton");
        const std::string home = tarvo2d::platform::localApplicationDataFolder();
        // Without a known data folder the files stay beside the game.
        const std::string folder = home.empty() ? "GVoice/" : home + "/GVoice/";
        return new GCloudMsgWrapper(gcloud_voice::GetVoiceEngine(), folder);
    }();
    return instance;
}

GCloudMsgWrapper::GCloudMsgWrapper(gcloud_voice::IGCloudVoiceEngine* engine, std::string downloadDir)
    : m_engine(engine), m_notify(std::make_unique<GCloudMsgNotify>()), m_downloadDir(std::move(downloadDir)) {
    // One level only: a missing parent or an existing folder is not reported.
    std::string folder = m_downloadDir;
    // Trailing slashes are removed before the directory call, but at least one character is kept.
    // "GVoice/" becomes "GVoice", and "/" stays "/".
    while (folder.size() > 1 && folder.back() == '/') {
        folder.pop_back();
    }
    tarvo2d::platform::makeDirectory(folder);
    tarvo2d::log("[pc][GCloud] GCloudMsgWrapper constructed, downloadDir=%s", m_downloadDir.c_str());
}

void GCloudMsgWrapper::init() {
    // The machine's identifier itself never leaves the machine.
    initWithMachineGuid(tarvo2d::platform::applicationMachineId(kOpenIdApplication));
}

void GCloudMsgWrapper::initWithMachineGuid(const std::string& machineGuid) {
    // An empty machine identifier falls back to `kFallbackOpenId`, so the kit always receives a
    // non-empty openId.
    init(gcloudMsgAppId(), gcloudMsgAppKey(), machineGuid.empty() ? kFallbackOpenId : machineGuid);
}

void GCloudMsgWrapper::init(const std::string& appId, const std::string& appKey, const std::string& openId) {
    tarvo2d::log("[pc][GCloud] init begin, appId=%s openId=%s", maskedId(appId).c_str(), maskedId(openId).c_str());
    // Without an engine, or after one successful call, init does nothing. A later init with
    // different ids is ignored.
    if (m_engine == nullptr || m_inited) {
        tarvo2d::log("[pc][GCloud] init skipped: m_engine=%p m_inited=%d", static_cast<void*>(m_engine),
                     m_inited ? 1 : 0);
        return;
    }
    m_engine->SetAppInfo(appId.c_str(), appKey.c_str(), openId.c_str());
    tarvo2d::log("[pc][GCloud] Init ret=%d", m_engine->Init());
    // The notify object is installed before `ApplyMessageKey`, so its completion can reach
    // `OnApplyMessageKey`.
    m_engine->SetNotify(m_notify.get());
    m_engine->SetMode(kMessageMode);
    tarvo2d::log("[pc][GCloud] ApplyMessageKey ret=%d", m_engine->ApplyMessageKey(kMessageKeyTimeoutMs));
    // The kit's answers are only reported: the service counts as started.
    m_inited = true;
    tarvo2d::log("[pc][GCloud] init done, m_inited=true");
}

int GCloudMsgWrapper::startRecord() {
    tarvo2d::log("[pc][GCloud] startRecord begin");
    if (!ready()) {
        tarvo2d::log("[pc][GCloud] startRecord failed: engine not ready m_engine=%p m_inited=%d",
                     static_cast<void*>(m_engine), m_inited ? 1 : 0);
        return -1;
    }
    // The path is always the same, so each recording replaces the last one. It is set even if
    // `StartRecording` fails.
    m_recordPath = m_downloadDir + kRecordFileName;
    tarvo2d::log("[pc][GCloud] startRecord path=%s", m_recordPath.c_str());
    const int ret = m_engine->StartRecording(m_recordPath.c_str(), 0, 0);
    tarvo2d::log("[pc][GCloud] StartRecording ret=%d", ret);
    return ret;
}

std::string GCloudMsgWrapper::stopRecord() {
    tarvo2d::log("[pc][GCloud] stopRecord begin");
    if (!ready()) {
        tarvo2d::log("[pc][GCloud] stopRecord failed: engine not ready");
        return std::string();
    }
    const int ret = m_engine->StopRecording(0);
    tarvo2d::log("[pc][GCloud] StopRecording ret=%d", ret);
    // The path is returned only when the kit stopped cleanly. Otherwise script gets empty text.
    const std::string path = ret == 0 ? m_recordPath : std::string();
    tarvo2d::log("[pc][GCloud] stopRecord return path=%s", path.empty() ? "(empty)" : path.c_str());
    return path;
}

int GCloudMsgWrapper::uploadRecordedFile(const std::string& filePath) {
    tarvo2d::log("[pc][GCloud] uploadRecordedFile begin, filePath=%s", filePath.c_str());
    return kitOperation("uploadRecordedFile", "UploadRecordedFile", [&] {
        return m_engine->UploadRecordedFile(filePath.c_str(), kTransferTimeoutMs, 0, 0);
    });
}

int GCloudMsgWrapper::downloadRecordedFile(const std::string& fileID) {
    tarvo2d::log("[pc][GCloud] downloadRecordedFile begin, fileID=%s", fileID.c_str());
    if (!ready()) {
        tarvo2d::log("[pc][GCloud] downloadRecordedFile failed: engine not ready");
        return -1;
    }
    // Only the first `kFileIdNameLength` characters name the saved file, and a shorter fileID is
    // used whole. The kit still receives the full fileID.
    const std::string name = fileID.substr(0, kFileIdNameLength);
    if (!isPlainFileName(name)) {
        tarvo2d::log("[pc][GCloud] downloadRecordedFile failed: fileID is not a plain file name");
        return -1;
    }
    // For example, the name "abc" is saved as "<downloadDir>dl_abc.dat".
    const std::string savePath = m_downloadDir + "dl_" + name + ".dat";
    tarvo2d::log("[pc][GCloud] downloadRecordedFile savePath=%s", savePath.c_str());
    const int ret = m_engine->DownloadRecordedFile(fileID.c_str(), savePath.c_str(), kTransferTimeoutMs, 0);
    tarvo2d::log("[pc][GCloud] DownloadRecordedFile ret=%d", ret);
    return ret;
}

int GCloudMsgWrapper::playRecordedFile(const std::string& filePath) {
    tarvo2d::log("[pc][GCloud] playRecordedFile begin, filePath=%s", filePath.c_str());
    return kitOperation("playRecordedFile", "PlayRecordedFile",
                        [&] { return m_engine->PlayRecordedFile(filePath.c_str(), 0); });
}

int GCloudMsgWrapper::stopPlayFile() {
    tarvo2d::log("[pc][GCloud] stopPlayFile begin");
    return kitOperation("stopPlayFile", "StopPlayFile", [&] { return m_engine->StopPlayFile(); });
}

int GCloudMsgWrapper::speechToText(const std::string& fileID) {
    tarvo2d::log("[pc][GCloud] speechToText begin, fileID=%s", fileID.c_str());
    return kitOperation("speechToText", "SpeechToText",
                        [&] { return m_engine->SpeechToText(fileID.c_str(), kTransferTimeoutMs, 0); });
}

// This is the shared guard for the kit calls. When not ready it returns -1 without calling the
// kit. Otherwise it returns the kit's result and logs it under the kit's function name. The
// lambdas capture by reference, which works because `call` runs before this returns.
int GCloudMsgWrapper::kitOperation(const char* operation, const char* kitName, const std::function<int()>& call) {
    if (!ready()) {
        tarvo2d::log("[pc][GCloud] %s failed: engine not ready", operation);
        return -1;
    }
    const int ret = call();
    tarvo2d::log("[pc][GCloud] %s ret=%d", kitName, ret);
    return ret;
}

void GCloudMsgWrapper::poll() {
    // Polling before the service is ready does nothing.
    if (ready()) {
        m_engine->Poll();
    }
}

// ---------------------------------------------------------------------------
// Script functions of GCloudMsgNative.

namespace {

// The argument's display text; a missing argument is the empty text.
std::string textArgument(const se::ValueList& args, size_t index) {
    return index < args.size() ? args[index].toDisplayString() : std::string();
}

bool js_gcloudmsg_init(se::CallState& s) {
    const se::ValueList& args = s.args();
    if (args.size() < 3) {
        // Fewer than three arguments fail without reporting a count to the script engine.
        return false;
    }
    GCloudMsgWrapper::getInstance()->init(textArgument(args, 0), textArgument(args, 1), textArgument(args, 2));
    return true;
}

bool js_gcloudmsg_startRecord(se::CallState& s) {
    s.rval().setInt32(GCloudMsgWrapper::getInstance()->startRecord());
    return true;
}

bool js_gcloudmsg_stopRecord(se::CallState& s) {
    // Script gets the recorded path, or empty text when stopping failed.
    s.rval().setString(GCloudMsgWrapper::getInstance()->stopRecord());
    return true;
}

// The operations that take one text and answer a number.
using TextOperation = int (GCloudMsgWrapper::*)(const std::string&);
// A missing argument becomes empty text, and the number returned is -1 or the kit's code.
bool callWithText(se::CallState& s, TextOperation operation) {
    s.rval().setInt32((GCloudMsgWrapper::getInstance()->*operation)(textArgument(s.args(), 0)));
    return true;
}

bool js_gcloudmsg_uploadRecordedFile(se::CallState& s) {
    return callWithText(s, &GCloudMsgWrapper::uploadRecordedFile);
}

bool js_gcloudmsg_downloadRecordedFile(se::CallState& s) {
    return callWithText(s, &GCloudMsgWrapper::downloadRecordedFile);
}

bool js_gcloudmsg_playRecordedFile(se::CallState& s) {
    return callWithText(s, &GCloudMsgWrapper::playRecordedFile);
}

bool js_gcloudmsg_stopPlayFile(se::CallState& s) {
    s.rval().setInt32(GCloudMsgWrapper::getInstance()->stopPlayFile());
    return true;
}

bool js_gcloudmsg_speechToText(se::CallState& s) {
    return callWithText(s, &GCloudMsgWrapper::speechToText);
}

// Arguments are ignored and no value is returned to script.
bool js_gcloudmsg_poll(se::CallState& /*s*/) {
    GCloudMsgWrapper::getInstance()->poll();
    return true;
}

const se::bind::Member kNativeMembers[] = {
    SE_ROW_FUNC("init", js_gcloudmsg_init),
    SE_ROW_FUNC("startRecord", js_gcloudmsg_startRecord),
    SE_ROW_FUNC("stopRecord", js_gcloudmsg_stopRecord),
    SE_ROW_FUNC("uploadRecordedFile", js_gcloudmsg_uploadRecordedFile),
    SE_ROW_FUNC("downloadRecordedFile", js_gcloudmsg_downloadRecordedFile),
    SE_ROW_FUNC("playRecordedFile", js_gcloudmsg_playRecordedFile),
    SE_ROW_FUNC("stopPlayFile", js_gcloudmsg_stopPlayFile),
    SE_ROW_FUNC("speechToText", js_gcloudmsg_speechToText),
    SE_ROW_FUNC("poll", js_gcloudmsg_poll),
};

}  // namespace

bool registerGCloudMsgNative(se::Object* global) {
    se::Object* native = se::Object::createPlainObject();
    se::bind::defineFunctions(native, kNativeMembers);
    global->setProperty("GCloudMsgNative", se::Value(native));
    // The creation reference is dropped once the global property holds the object.
    native->decRef();
    return true;
}
