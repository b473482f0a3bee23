/*
 * Runs text-to-speech requests: each one is synthesized by the kit into one wave file while a
 * process-wide lock is held, then handed to the current SpeechPlayer. SpeakStart takes a new
 * request number, makes it current, copies the shared instance's settings and starts a thread.
 * synthesizeAndPlay compares its number with the current one on entry, before synthesis and before
 * playback, so an older request stops at its next check. Finished threads are joined at the next
 * SpeakStart, and the rest by joinSpeechRequests, which registration hooks into engine clean-up.
 * Atomics carry the last sound id and a busy flag back to the script getters.
 */
#include "ZemSpeecher.h"

#include "KavAudio.h"
#include "ServiceSupport.h"

#include "msc/SpeechSynthesis.h"
#include "platform/FileUtilsPlatform.h"
#include "platform/Log.h"
#include "scripting/js-bindings/manual/jsb_binding.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// Cap on the audio bytes one wave file may hold (256 MiB). It also keeps 36 + dataSize, which goes
// into the header, inside 32 bits.
constexpr uint32_t kLargestSpeechBytes = 256u * 1024u * 1024u;

// Process-wide state. The lock and the thread list are never destroyed, so
// a request thread can never outlive them.
std::mutex& synthesisLock() {
    static std::mutex* lock = new std::mutex();
    return *lock;
}
// s_requestCounter hands out request numbers starting at 1. s_currentRequest holds the newest
// number, and every request compares its own number against it.
std::atomic<int32_t> s_requestCounter{0};
std::atomic<int32_t> s_currentRequest{0};
// Sound id from the last request thread that started playback. SpeakStart stops that sound and
// resets the id to 0 before it starts the next request.
std::atomic<int32_t> s_lastPlayId{0};
// Each request thread sets and clears this flag, so overlapping threads share one flag. getPlaying
// reports it.
std::atomic<bool> s_busy{false};
// Guards s_instance. getInstance, destroy and the script destroy binding all take this lock.
std::mutex s_instanceMutex;
ZemSpeecher* s_instance = nullptr;

// A started request thread and its done flag. The lambda shares the flag, so reapFinishedRequests
// can spot a finished thread without blocking on join.
struct RequestThread {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> done;
};
std::mutex& requestsMutex() {
    static std::mutex* m = new std::mutex();
    return *m;
}
std::vector<RequestThread>& requests() {
    static auto* list = new std::vector<RequestThread>();
    return *list;
}

// Both request threads and the main thread fetch the player, so it is guarded. speechPlayer
// creates it on first use.
std::mutex s_playerMutex;
std::shared_ptr<SpeechPlayer> s_player;

// Login text for the kit: the app id from TARVO_TTS_APP_ID or the default, with the working
// directory as work_dir. With no setting this gives "appid = a3e2d91f, work_dir = .".
std::string loginParameters() {
    return "appid = " + serviceSetting("TARVO_TTS_APP_ID", ZemSpeecher::kDefaultAppId) + ", work_dir = .";
}

// Writes value little-endian at offset; for example, 100 becomes the bytes 100, 0, 0, 0. It
// patches the header's size fields once the data size is known.
void putLE32(std::FILE* file, long offset, uint32_t value) {
    const unsigned char b[4] = {static_cast<unsigned char>(value), static_cast<unsigned char>(value >> 8),
                                static_cast<unsigned char>(value >> 16), static_cast<unsigned char>(value >> 24)};
    std::fseek(file, offset, SEEK_SET);
    std::fwrite(b, 1, 4, file);
}

// Body of a request thread: it marks busy, runs the request, and stores the sound id only when
// playback started (result > 0). A superseded or failed request leaves s_lastPlayId as it is.
void speakThreadProc(std::string text, int n, SpeechSettings settings) {
    s_busy = true;
    const int result = ZemSpeecher::synthesizeAndPlay(text, n, settings);
    if (result > 0) {
        s_lastPlayId = result;
    }
    s_busy = false;
}

// Joins the request threads that have ended.
void reapFinishedRequests() {
    // The join under the lock is short, because only threads whose done flag is set get joined,
    // and that flag is the lambda's last step.
    std::lock_guard<std::mutex> lock(requestsMutex());
    auto& list = requests();
    for (auto it = list.begin(); it != list.end();) {
        if (it->done->load()) {
            it->thread.join();
            it = list.erase(it);
        } else {
            ++it;
        }
    }
}

}  // namespace

// getInstance runs first so the facade exists before the static playMusic call. The facade's sound
// id is passed through unchanged.
int FmodSpeechPlayer::playMusic(const std::string& path, const std::string& group, bool loop) {
    ZemAudioEngine::getInstance();
    return ZemAudioEngine::playMusic(path.c_str(), group.c_str(), loop);
}

void FmodSpeechPlayer::stop(int id) {
    ZemAudioEngine::stop(id);
}

bool FmodSpeechPlayer::isPlaying(int id) {
    return ZemAudioEngine::isPlaying(id);
}

void FmodSpeechPlayer::set3DPosition(int id, float x, float y, float z) {
    ZemAudioEngine::set3DPosition(id, x, y, z);
}

// A null player is stored as given. speechPlayer then builds a fresh FmodSpeechPlayer on its next
// call.
void setSpeechPlayer(std::shared_ptr<SpeechPlayer> player) {
    std::lock_guard<std::mutex> lock(s_playerMutex);
    s_player = std::move(player);
}

// Hands out a shared_ptr copy, so a caller keeps its player even if setSpeechPlayer replaces it
// meanwhile.
std::shared_ptr<SpeechPlayer> speechPlayer() {
    std::lock_guard<std::mutex> lock(s_playerMutex);
    if (!s_player) {
        s_player = std::make_shared<FmodSpeechPlayer>();
    }
    return s_player;
}

// The list is swapped out under the lock and joined outside it, so SpeakStart and
// reapFinishedRequests are not held up by the joins. Requests started after the swap are not
// waited for.
void joinSpeechRequests() {
    std::vector<RequestThread> list;
    {
        std::lock_guard<std::mutex> lock(requestsMutex());
        list.swap(requests());
    }
    for (RequestThread& r : list) {
        r.thread.join();
    }
}

// Creates the sound facade up front, before any request plays.
ZemSpeecher::ZemSpeecher() {
    ZemAudioEngine::getInstance();
}

ZemSpeecher* ZemSpeecher::getInstance() {
    std::lock_guard<std::mutex> lock(s_instanceMutex);
    if (s_instance == nullptr) {
        s_instance = new ZemSpeecher();
    }
    return s_instance;
}

// A later getInstance builds a new instance with default settings.
void ZemSpeecher::destroy() {
    std::lock_guard<std::mutex> lock(s_instanceMutex);
    delete s_instance;  // requests hold copies of its settings
    s_instance = nullptr;
}

// The bool and the three ints are accepted for the script signature and ignored. The method always
// returns 0 at once, and the sound id shows up later through getId. Example: the third call gets n
// = 3 and makes 3 current, so a request 2 that is still synthesizing skips playback.
int32_t ZemSpeecher::SpeakStart(const std::string& text, bool, int32_t, int32_t, int32_t) {
    // The previous request's sound is stopped before the new text is even synthesized.
    const int32_t last = s_lastPlayId.load();
    if (last > 0) {
        speechPlayer()->stop(last);
        s_lastPlayId = 0;
    }
    // fetch_add returns the old value, so numbers start at 1.
    const int32_t n = s_requestCounter.fetch_add(1) + 1;
    s_currentRequest.exchange(n);
    // Settings are copied here on the calling thread, so later setters affect only later requests.
    // This also creates the shared instance if none exists.
    const SpeechSettings settings = getInstance()->settings();
    // Joins earlier finished threads before adding another, so the list does not grow with every
    // call.
    reapFinishedRequests();
    auto done = std::make_shared<std::atomic<bool>>(false);
    // text, n, settings and done are captured by value, so the thread touches no state of the
    // caller.
    std::thread thread([text, n, settings, done] {
        speakThreadProc(text, n, settings);
        done->store(true);
    });
    std::lock_guard<std::mutex> lock(requestsMutex());
    requests().push_back(RequestThread{std::move(thread), done});
    return 0;
}

// Runs on the calling thread with the current request number, so it plays unless a SpeakStart
// makes a newer request current meanwhile. It uses this instance's live settings rather than a
// copy, does not update getId, and returns the sound id or 0.
int32_t ZemSpeecher::speak(const std::string& text, bool, int32_t, int32_t, int32_t) {
    return synthesizeAndPlay(text, s_currentRequest.load(), m_settings);
}

void ZemSpeecher::stop(int32_t id) {
    speechPlayer()->stop(id);
}

bool ZemSpeecher::isSpeaking(int32_t id) {
    return speechPlayer()->isPlaying(id);
}

void ZemSpeecher::setPosition(int32_t id, float x, float y, float z) {
    speechPlayer()->set3DPosition(id, x, y, z);
}

// The id stored by the last request thread that started playback. It is 0 after SpeakStart stopped
// that sound and before the new one plays.
int32_t ZemSpeecher::getId() {
    return s_lastPlayId.load();
}

bool ZemSpeecher::getPlaying() {
    return s_busy.load();
}

std::string ZemSpeecher::sessionParameters(const SpeechSettings& s) {
    const char* voice = s.speaker == 2 ? "xiaofeng" : "xiaoyan";
    char buffer[1024] = {};
    std::snprintf(buffer, sizeof buffer,
                  "engine_type = local, voice_name = %s, tts_res_path = fo|res/tts/%s.jet;fo|res/tts/common.jet, "
                  "text_encoding = %s, sample_rate = 16000, speed = %d, volume = %d, pitch = %d, rdn = 0, rcn = 1, "
                  "speed_increase = %d",
                  voice, voice, "UTF8", s.speed, s.volume, s.pitch, 1);
    return buffer;
}

// The whole request, from login to playback, runs under synthesisLock, so only one synthesis
// writes the wave file at a time. A request superseded while it waited returns 0 without touching
// the kit. Logout runs even when login failed. The result is the player's sound id, or 0 when
// superseded, on any kit or file error, or when playback fails.
int ZemSpeecher::synthesizeAndPlay(const std::string& text, int n, const SpeechSettings& settings) {
    std::lock_guard<std::mutex> lock(synthesisLock());
    if (n != s_currentRequest.load()) {
        return 0;
    }
    const std::string params = sessionParameters(settings);
    int result = 0;
    // Logs in with no user or password, only the app parameters.
    if (msc::MSPLogin(nullptr, nullptr, loginParameters().c_str()) == 0) {
        if (n == s_currentRequest.load() && synthesizeToWaveFile(text.c_str(), kSpeechFile, params.c_str()) == 0 &&
            n == s_currentRequest.load()) {
            result = speechPlayer()->playMusic(kSpeechFile, kGroup, false);
        }
    }
    msc::MSPLogout();
    return result;
}

// Writes a 44-byte wave header, appends each chunk the kit returns until it reports the end, then
// fills in the header's two size fields. Every early return ends the session (once one was begun)
// and closes the file, and the partial file stays on disk.
int ZemSpeecher::synthesizeToWaveFile(const char* text, const char* path, const char* params) {
    if (text == nullptr || path == nullptr) {
        tarvo2d::log("params is error!");
        return -1;
    }
    std::FILE* file = tarvo2d::platform::openFile(path, "wb");
    if (file == nullptr) {
        tarvo2d::log("open %s error.", path);
        return -1;
    }
    int error = 0;
    // On failure it returns the kit's code, or -1 when the code was 0 but no session came back.
    const char* session = msc::QTTSSessionBegin(params, &error);
    if (error != 0 || session == nullptr) {
        tarvo2d::log("QTTSSessionBegin failed, error code: %d.", error);
        std::fclose(file);
        return error != 0 ? error : -1;
    }
    // The length is in bytes of the UTF-8 text, not in characters.
    const size_t length = std::strlen(text);
    error = msc::QTTSTextPut(session, text, static_cast<unsigned int>(length), nullptr);
    if (error != 0) {
        tarvo2d::log("QTTSTextPut failed, error code: %d.", error);
        msc::QTTSSessionEnd(session, "TextPutError");
        std::fclose(file);
        return error;
    }
    // Both size fields, at offsets 4 and 40, start as zero and are patched after the loop.
    static const unsigned char kHeader[44] = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ',
                                              16, 0, 0, 0, 1, 0, 1, 0, 0x80, 0x3E, 0, 0, 0x00, 0x7D, 0, 0,
                                              2, 0, 16, 0, 'd', 'a', 't', 'a', 0, 0, 0, 0};
    // A failed header write is only remembered: the session still runs to its end, and the call
    // reports -1 afterwards.
    bool written = std::fwrite(kHeader, 1, sizeof kHeader, file) == sizeof kHeader;
    uint32_t dataSize = 0;
    int status = msc::kSynthesisContinue;
    // Polls until the kit reports finished. A chunk may be empty (null or 0 bytes) while synthesis
    // continues.
    while (status != msc::kSynthesisFinished) {
        unsigned int got = 0;
        const void* audio = msc::QTTSAudioGet(session, &got, &status, &error);
        if (error != 0) {
            tarvo2d::log("QTTSAudioGet failed, error code: %d.", error);
            msc::QTTSSessionEnd(session, "AudioGetError");
            std::fclose(file);
            return error;
        }
        if (audio != nullptr && got > 0) {
            // The check is written as got > cap - dataSize so the sum cannot wrap, and since
            // dataSize never exceeds the cap, the subtraction cannot wrap either. For example,
            // with dataSize at the cap, any further nonzero chunk fails with -1.
            if (got > kLargestSpeechBytes - dataSize) {
                tarvo2d::log("QTTSAudioGet failed, error code: %d.", -1);
                msc::QTTSSessionEnd(session, "AudioGetError");
                std::fclose(file);
                return -1;
            }
            // After a failed write no further writes are tried, but dataSize still counts the
            // bytes and the loop keeps draining the kit.
            written = written && std::fwrite(audio, 1, got, file) == got;
            dataSize += got;
        }
    }
    // The first field is the data size plus the 36 header bytes that follow it. For example, 32000
    // audio bytes give 32036 and 32000.
    putLE32(file, 4, 36 + dataSize);
    putLE32(file, 40, dataSize);
    // fclose is checked as well, since buffered data may only reach the disk here.
    written = std::fclose(file) == 0 && written;
    // On the success path the session ends after the file is closed. An error from ending the
    // session is returned ahead of a write error.
    error = msc::QTTSSessionEnd(session, "Normal");
    if (error != 0) {
        tarvo2d::log("QTTSSessionEnd failed, error code: %d.", error);
        return error;
    }
    if (!written) {
        // A short write (a full disk) is no speech file: reported as a failure.
        tarvo2d::log("write %s error.", path);
        return -1;
    }
    return 0;
}

// ---------------------------------------------------------------------------
// Script class qz.ZemSpeecher.

namespace {

// Filled in by registerZemSpeecherModule; the constructor row refers to it.
se::ScriptClass* jsb_ZemSpeecher_class = nullptr;

using Z = ZemSpeecher;

// Only the shared instance's script object is cut loose.
bool js_ZemSpeecher_ZemSpeecher_destroy(se::CallState& s) {
    // Takes no arguments; any argument is reported and the call fails.
    if (!s.args().empty()) {
        se::bind::reportArgumentCount(SE_BIND_SITE(js_ZemSpeecher_ZemSpeecher_destroy), s.args().size(), 0);
        return false;
    }
    // The pointer is read under the lock, but detach and destroy run after the lock is released,
    // because destroy takes the same non-recursive mutex itself.
    ZemSpeecher* instance = nullptr;
    {
        std::lock_guard<std::mutex> lock(s_instanceMutex);
        instance = s_instance;
    }
    if (instance != nullptr) {
        // Detached before the delete so the script object no longer refers to the native instance.
        se::bind::detachNativeObject(instance);
        ZemSpeecher::destroy();
    }
    return true;
}

}  // namespace

// One row per script member: the default constructor, instance methods bound to the member
// functions, static destroy, the shared-instance getter and the finalizer.
const se::bind::Member kZemSpeecherMembers[] = {
    SE_ROW_CONSTRUCTOR_DEFAULT(js_ZemSpeecher_constructor, jsb_ZemSpeecher_class, ZemSpeecher),
    SE_ROW_METHOD("setSpeecher", js_ZemSpeecher_ZemSpeecher_setSpeecher, &Z::setSpeecher),
    SE_ROW_METHOD("SpeakStart", js_ZemSpeecher_ZemSpeecher_SpeakStart, &Z::SpeakStart),
    SE_ROW_METHOD("getVolume", js_ZemSpeecher_ZemSpeecher_getVolume, &Z::getVolume),
    SE_ROW_METHOD("isSpeaking", js_ZemSpeecher_ZemSpeecher_isSpeaking, &Z::isSpeaking),
    SE_ROW_METHOD("getSpeed", js_ZemSpeecher_ZemSpeecher_getSpeed, &Z::getSpeed),
    SE_ROW_METHOD("stop", js_ZemSpeecher_ZemSpeecher_stop, &Z::stop),
    SE_ROW_METHOD("getSpeecher", js_ZemSpeecher_ZemSpeecher_getSpeecher, &Z::getSpeecher),
    SE_ROW_METHOD("getId", js_ZemSpeecher_ZemSpeecher_getId, &Z::getId),
    SE_ROW_METHOD("setSpeed", js_ZemSpeecher_ZemSpeecher_setSpeed, &Z::setSpeed),
    SE_ROW_METHOD("getPlaying", js_ZemSpeecher_ZemSpeecher_getPlaying, &Z::getPlaying),
    SE_ROW_METHOD("setPitch", js_ZemSpeecher_ZemSpeecher_setPitch, &Z::setPitch),
    SE_ROW_METHOD("speak", js_ZemSpeecher_ZemSpeecher_speak, &Z::speak),
    SE_ROW_METHOD("setPosition", js_ZemSpeecher_ZemSpeecher_setPosition, &Z::setPosition),
    SE_ROW_METHOD("getPitch", js_ZemSpeecher_ZemSpeecher_getPitch, &Z::getPitch),
    SE_ROW_METHOD("setVolume", js_ZemSpeecher_ZemSpeecher_setVolume, &Z::setVolume),
    SE_ROW_STATIC_FUNC("destroy", js_ZemSpeecher_ZemSpeecher_destroy),
    SE_ROW_SINGLETON_GETTER("getInstance", js_ZemSpeecher_ZemSpeecher_getInstance, &Z::getInstance),
    SE_ROW_FINALIZER(js_ZemSpeecher_finalize, ZemSpeecher),
};

// Installs the class under the qz namespace, registers the C++ type for it, and drops the
// namespace reference that namespaceObject handed out.
bool registerZemSpeecherModule(se::Object* global) {
    se::Object* ns = se::bind::namespaceObject(global, "qz");
    se::ScriptClass* cls =
        se::bind::createClass("ZemSpeecher", ns, nullptr, kZemSpeecherMembers, std::size(kZemSpeecherMembers));
    cls->install();
    ClassTypeRegistry::registerClass<ZemSpeecher>(cls);
    jsb_ZemSpeecher_class = cls;
    ns->decRef();
    // No request may still run once the engine is gone.
    se::ScriptEngine::getInstance()->addBeforeCleanupHook(joinSpeechRequests);
    return true;
}
