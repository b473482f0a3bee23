// Speech-synthesis kit: the calls the game's text-to-speech service makes.
//
// A login frames the work; a session is begun with a parameter text
// ("key = value" pairs separated by ","), given the UTF-8 text, and then
// asked for audio until it reports that synthesis is finished
// (kSynthesisFinished); the audio is 16-bit mono PCM at the session's
// "sample_rate". Results are 0 for success or an error code.
//
// This build's synthesizer (LocalSynthesizer.cpp) speaks no language: it
// turns every code point of the text into one chunk of a tone (80 ms at
// speed 50, shorter when faster) whose pitch follows the code point, the
// voice and the "pitch" parameter, and whose loudness follows "volume". The
// same text and parameters always give the same bytes. For tests it can
// fail any call with a chosen code, wait before every chunk, and hold every
// session at its start until released (a latch).
//
// Threads: any; sessions are independent, login state is process-wide.
#pragma once

#include <string>

namespace msc {

constexpr int kSynthesisContinue = 1;
constexpr int kSynthesisFinished = 2;

constexpr int kErrorNotLoggedIn = 10108;
constexpr int kErrorInvalidParameter = 10106;
constexpr int kErrorInvalidHandle = 10103;
constexpr int kErrorTextTooLong = 10109;

// `params` must hold a non-empty "appid".
int MSPLogin(const char* user, const char* password, const char* params);
int MSPLogout();
// A new session (null and *errorCode set on failure).
const char* QTTSSessionBegin(const char* params, int* errorCode);
int QTTSTextPut(const char* session, const char* text, unsigned int length, const char* params);
// The next chunk (valid until the next call on the session) or null when
// there is none yet; *length its size in bytes.
const void* QTTSAudioGet(const char* session, unsigned int* length, int* status, int* errorCode);
int QTTSSessionEnd(const char* session, const char* hint);

// ---- this build's controls (not part of a vendor kit) ----------------------
namespace local {

enum class Call { Login, SessionBegin, TextPut, AudioGet, SessionEnd };
// The next `call` (after `skip` successful ones) fails with `code`.
void failNext(Call call, int code, int skip = 0);
// Every chunk waits `ms` first.
void setChunkDelay(int ms);
// While held, every session waits inside QTTSSessionBegin.
void holdSessions();
void releaseSessions();
// Sessions waiting at the latch now.
int heldSessions();
// Forgets failures, delay, latch and counters.
void reset();

struct Counters {
    int logins = 0;
    int logouts = 0;
    int sessions = 0;
    int sessionsEnded = 0;
    std::string lastText;    // the text of the last TextPut
    std::string lastVoice;   // "voice_name" of the last session
};
Counters counters();

}  // namespace local
}  // namespace msc
