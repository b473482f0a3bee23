// The speech synthesizer of this build: deterministic tones per code point,
// with injectable failures, delays and a latch. See SpeechSynthesis.h.
#include "msc/SpeechSynthesis.h"

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace msc {
namespace {

// Upper bound in bytes on the length passed to QTTSTextPut; longer text gets kErrorTextTooLong
// before any decoding.
constexpr unsigned kLongestText = 8192;
// Chunk length at the default speed; makeChunk scales it inversely with speed.
constexpr int kChunkMsAtSpeed50 = 80;

// Per-session settings and progress, owned by the map in State through a unique_ptr, so the id
// string's characters stay in place while the session exists and the pointer QTTSSessionBegin
// returns stays usable until QTTSSessionEnd erases the entry.
struct Session {
    std::string id;
    int sampleRate = 16000;
    int speed = 50;
    int volume = 50;
    int pitch = 50;
    double voiceHz = 220.0;
    std::vector<uint32_t> codePoints;
    // Index of the next code point to voice; each successful QTTSAudioGet consumes one.
    size_t next = 0;
    // Until text has been put, QTTSAudioGet reports the session as an invalid handle.
    bool textPut = false;
    // Reused buffer for the latest chunk; QTTSAudioGet returns its data, so the next call on the
    // same session overwrites what the caller got before.
    std::vector<int16_t> chunk;
};

// An armed failure: `skip` counts the calls still let through before `code` is returned.
struct Failure {
    int code = 0;
    int skip = 0;
};

// All process-wide state; every entry point takes `mutex` before touching any of it.
struct State {
    std::mutex mutex;
    // Waited on by sessions held at the latch; notified both when the latch opens and when a new
    // session arrives at it.
    std::condition_variable latchChanged;
    // A count, not a flag: each login adds one and each logout removes one, so sessions can begin
    // until there have been as many logouts as logins.
    int loggedIn = 0;
    std::map<std::string, std::unique_ptr<Session>> sessions;
    int nextSession = 1;
    std::map<local::Call, Failure> failures;
    int chunkDelayMs = 0;
    bool held = false;
    // Sessions blocked at the latch right now, as reported by heldSessions.
    int waiting = 0;
    local::Counters counters;
};

State& state() {
    static State* s = new State();  // lives to the end of the process
    return *s;
}

// The failure code for `call`, used up; 0 when the call goes through.
int takeFailure(State& s, local::Call call) {
    // Example: after failNext(TextPut, 10106, 2) the first two TextPut calls return 0 while skip
    // counts down to 0, the third returns 10106 and removes the entry, and later calls go through
    // again.
    auto it = s.failures.find(call);
    if (it == s.failures.end()) {
        return 0;
    }
    if (it->second.skip > 0) {
        --it->second.skip;
        return 0;
    }
    const int code = it->second.code;
    s.failures.erase(it);
    return code;
}

// The value of `key` in "key = value, key = value" text, or "".
std::string param(const std::string& params, const std::string& key) {
    // Items are split at every ',', so a value cannot contain a comma; keys and values are trimmed
    // of spaces and tabs, an item without '=' is ignored, and the first matching key wins.
    // Example: "appid = a1,  voice_name=xiaoyan" gives "xiaoyan" for "voice_name".
    size_t pos = 0;
    while (pos < params.size()) {
        size_t end = params.find(',', pos);
        if (end == std::string::npos) {
            end = params.size();
        }
        const std::string item = params.substr(pos, end - pos);
        const size_t eq = item.find('=');
        if (eq != std::string::npos) {
            auto trim = [](std::string t) {
                const size_t b = t.find_first_not_of(" \t");
                const size_t e = t.find_last_not_of(" \t");
                return b == std::string::npos ? std::string() : t.substr(b, e - b + 1);
            };
            if (trim(item.substr(0, eq)) == key) {
                return trim(item.substr(eq + 1));
            }
        }
        pos = end + 1;
    }
    return std::string();
}

int intParam(const std::string& params, const std::string& key, int fallback, int low, int high) {
    // Gives `fallback` when the key is missing or its value is empty, and -1 when the value is not
    // a whole decimal number or lies outside [low, high], e.g. "speed = 120" or "speed = 5x".
    // Callers treat any negative result as invalid, which works because every `low` used here is
    // at least 0.
    const std::string text = param(params, key);
    if (text.empty()) {
        return fallback;
    }
    char* end = nullptr;
    const long value = std::strtol(text.c_str(), &end, 10);
    if (end == text.c_str() || *end != '\0' || value < low || value > high) {
        return -1;
    }
    return static_cast<int>(value);
}

// Code points of UTF-8 text (invalid bytes count as U+FFFD).
std::vector<uint32_t> decode(const std::string& text) {
    std::vector<uint32_t> out;
    for (size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        // Sequence length from the lead byte: 1 for ASCII, 2, 3 or 4 for the 110xxxxx, 1110xxxx
        // and 11110xxx patterns, 0 for a continuation byte or any other lead.
        size_t n = c < 0x80 ? 1 : (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 0;
        uint32_t code = n == 1 ? c : n == 2 ? (c & 0x1F) : n == 3 ? (c & 0x0F) : (c & 0x07);
        // Example: bytes C3 A9 give n = 2 and a start of 0x03, then (0x03 << 6) | 0x29 = 0xE9. A
        // lone continuation byte, a bad continuation or a sequence cut off by the end of the text
        // yields U+FFFD and skips only one byte, so decoding resumes at the next byte.
        bool valid = n != 0 && i + n <= text.size();
        for (size_t k = 1; valid && k < n; ++k) {
            const auto b = static_cast<unsigned char>(text[i + k]);
            valid = (b & 0xC0) == 0x80;
            code = (code << 6) | (b & 0x3F);
        }
        out.push_back(valid ? code : 0xFFFD);
        i += valid ? n : 1;
    }
    return out;
}

void makeChunk(Session& s, uint32_t codePoint) {
    // Example: speed 50 gives 80 ms and speed 100 gives 40 ms; speeds below 10 count as 10, so
    // speed 0 gives 400 ms. At 16000 Hz an 80 ms chunk holds 16000 * 80 / 1000 = 1280 samples.
    const int ms = kChunkMsAtSpeed50 * 50 / std::max(10, s.speed);
    const size_t samples = static_cast<size_t>(s.sampleRate) * static_cast<size_t>(ms) / 1000;
    s.chunk.assign(samples, 0);
    // Whitespace yields a silent chunk of full length, so pauses still take time.
    if (codePoint == ' ' || codePoint == '\t' || codePoint == '\n') {
        return;  // a pause
    }
    // Example: 'A' (65) with a 220 Hz voice and pitch 50: 65 % 32 = 1, factor 0.75 + 1/64 =
    // 0.765625, pitch factor 1.0, about 168.4 Hz. Code points 32 apart get the same tone.
    const double hz = s.voiceHz * (0.75 + (codePoint % 32) / 64.0) * (0.5 + s.pitch / 100.0);
    const double amplitude = 300.0 * s.volume;  // at most 30000
    for (size_t i = 0; i < samples; ++i) {
        const double t = static_cast<double>(i) / s.sampleRate;
        // Linear ramp over the first and last 160 samples, so each chunk starts and ends at zero;
        // a chunk shorter than 320 samples never reaches full amplitude.
        const double envelope = std::min(1.0, std::min(i, samples - i) / 160.0);
        s.chunk[i] = static_cast<int16_t>(std::lround(amplitude * envelope * std::sin(2.0 * M_PI * hz * t)));
    }
}

}  // namespace

int MSPLogin(const char* /*user*/, const char* /*password*/, const char* params) {
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    // An injected failure is returned ahead of the appid check and is not counted as a login.
    if (const int code = takeFailure(s, local::Call::Login)) {
        return code;
    }
    if (params == nullptr || param(params, "appid").empty()) {
        return kErrorInvalidParameter;
    }
    ++s.loggedIn;
    ++s.counters.logins;
    return 0;
}

int MSPLogout() {
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    // Never drives the count below zero, yet every call is counted as a logout.
    if (s.loggedIn > 0) {
        --s.loggedIn;
    }
    ++s.counters.logouts;
    return 0;
}

const char* QTTSSessionBegin(const char* params, int* errorCode) {
    State& s = state();
    std::unique_lock<std::mutex> lock(s.mutex);
    // The count rises before the wait so heldSessions sees the blocked session, and the notify
    // wakes any thread waiting on latchChanged for that change.
    ++s.waiting;
    s.latchChanged.notify_all();
    s.latchChanged.wait(lock, [&] { return !s.held; });
    --s.waiting;
    // Taken after the latch, so a held session consumes its injected failure only once released.
    int code = takeFailure(s, local::Call::SessionBegin);
    auto session = std::make_unique<Session>();
    const std::string text = params != nullptr ? params : "";
    // An injected failure is reported in preference to the login check; in both cases no session
    // is created.
    if (code == 0 && s.loggedIn == 0) {
        code = kErrorNotLoggedIn;
    }
    if (code == 0) {
        session->sampleRate = intParam(text, "sample_rate", 16000, 8000, 48000);
        session->speed = intParam(text, "speed", 50, 0, 100);
        session->volume = intParam(text, "volume", 50, 0, 100);
        session->pitch = intParam(text, "pitch", 50, 0, 100);
        const std::string voice = param(text, "voice_name");
        // Any number out of range (intParam gave -1) or a missing voice_name rejects the session;
        // lastVoice is still recorded below, even for a rejected one.
        if (session->sampleRate < 0 || session->speed < 0 || session->volume < 0 || session->pitch < 0 ||
            voice.empty()) {
            code = kErrorInvalidParameter;
        }
        // "xiaofeng" selects a lower base tone; every other voice name uses 220 Hz.
        session->voiceHz = voice == "xiaofeng" ? 120.0 : 220.0;
        s.counters.lastVoice = voice;
    }
    if (errorCode != nullptr) {
        *errorCode = code;
    }
    if (code != 0) {
        return nullptr;
    }
    // Ids are numbered upward from 1 and are not reused while the process runs.
    session->id = "local-tts-" + std::to_string(s.nextSession++);
    ++s.counters.sessions;
    // Taken before the move; it points into the heap Session, which moving the unique_ptr does not
    // relocate.
    const char* id = session->id.c_str();
    s.sessions[session->id] = std::move(session);
    return id;
}

int QTTSTextPut(const char* session, const char* text, unsigned int length, const char* /*params*/) {
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    // A null handle is treated like an unknown one.
    auto it = session != nullptr ? s.sessions.find(session) : s.sessions.end();
    if (it == s.sessions.end()) {
        return kErrorInvalidHandle;
    }
    // A TextPut failure is consumed only by a call with a valid handle.
    if (const int code = takeFailure(s, local::Call::TextPut)) {
        return code;
    }
    if (text == nullptr || length == 0) {
        return kErrorInvalidParameter;
    }
    if (length > kLongestText) {
        return kErrorTextTooLong;
    }
    // The length is used as given, so the text may contain NUL bytes and need not be terminated.
    const std::string bytes(text, length);
    it->second->codePoints = decode(bytes);
    it->second->textPut = true;
    s.counters.lastText = bytes;
    return 0;
}

const void* QTTSAudioGet(const char* session, unsigned int* length, int* status, int* errorCode) {
    State& s = state();
    // The delay is read under the lock but slept outside it, so a slow chunk on one session does
    // not block calls on others.
    int delay = 0;
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        delay = s.chunkDelayMs;
    }
    if (delay > 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(delay));
    }
    std::lock_guard<std::mutex> lock(s.mutex);
    auto set = [&](unsigned int len, int st, int err) {
        if (length != nullptr) *length = len;
        if (status != nullptr) *status = st;
        if (errorCode != nullptr) *errorCode = err;
    };
    auto it = session != nullptr ? s.sessions.find(session) : s.sessions.end();
    // Before any text has been put, the handle is reported invalid with status continue.
    if (it == s.sessions.end() || !it->second->textPut) {
        set(0, kSynthesisContinue, kErrorInvalidHandle);
        return nullptr;
    }
    if (const int code = takeFailure(s, local::Call::AudioGet)) {
        set(0, kSynthesisContinue, code);
        return nullptr;
    }
    Session& ses = *it->second;
    // Once every code point has been voiced, further calls return null with kSynthesisFinished and
    // error 0.
    if (ses.next >= ses.codePoints.size()) {
        set(0, kSynthesisFinished, 0);
        return nullptr;
    }
    // Length is twice the sample count because samples are 16-bit, and the status turns finished
    // on the chunk that uses the last code point. Example: "Hi" gives two chunks, the second
    // marked finished.
    makeChunk(ses, ses.codePoints[ses.next++]);
    set(static_cast<unsigned int>(ses.chunk.size() * 2),
        ses.next >= ses.codePoints.size() ? kSynthesisFinished : kSynthesisContinue, 0);
    return ses.chunk.data();
}

int QTTSSessionEnd(const char* session, const char* /*hint*/) {
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    auto it = session != nullptr ? s.sessions.find(session) : s.sessions.end();
    if (it == s.sessions.end()) {
        return kErrorInvalidHandle;
    }
    // Erased and counted before the injected failure is taken, so an end that reports failure
    // still removes the session.
    s.sessions.erase(it);
    ++s.counters.sessionsEnded;
    if (const int code = takeFailure(s, local::Call::SessionEnd)) {
        return code;
    }
    return 0;
}

namespace local {

void failNext(Call call, int code, int skip) {
    std::lock_guard<std::mutex> lock(state().mutex);
    // Arming a call again replaces any failure still pending for it.
    state().failures[call] = Failure{code, skip};
}

void setChunkDelay(int ms) {
    std::lock_guard<std::mutex> lock(state().mutex);
    state().chunkDelayMs = ms;
}

void holdSessions() {
    std::lock_guard<std::mutex> lock(state().mutex);
    state().held = true;
}

void releaseSessions() {
    {
        // The flag is cleared under the lock and waiters are notified after it is released, so
        // woken sessions can take the lock at once.
        std::lock_guard<std::mutex> lock(state().mutex);
        state().held = false;
    }
    state().latchChanged.notify_all();
}

int heldSessions() {
    std::lock_guard<std::mutex> lock(state().mutex);
    return state().waiting;
}

void reset() {
    // Opens the latch first, through releaseSessions, which takes the lock itself; sessions, the
    // login count and session numbering are left as they are.
    releaseSessions();
    std::lock_guard<std::mutex> lock(state().mutex);
    state().failures.clear();
    state().chunkDelayMs = 0;
    state().counters = Counters();
}

Counters counters() {
    std::lock_guard<std::mutex> lock(state().mutex);
    return state().counters;
}

}  // namespace local
}  // namespace msc
