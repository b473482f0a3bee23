// Text-to-speech for the game: a text is synthesized into the wave file
// "./msc/tts_sample.wav" (working directory) by the speech-synthesis kit
// (kits/msc) and played in the sound group "tts".
//
// `SpeakStart` runs one request on a thread of its own and stops the speech
// of the previous one; the newest request wins (an older one gives up at its
// next check, before login, before synthesis or before playback). `speak`
// synthesizes and plays on the calling thread. One process-wide lock lets
// one synthesis run at a time. A request copies the shared instance's
// settings when it starts; request threads are tracked and joined
// (`joinSpeechRequests`, also at every script-engine clean-up).
//
// Playback goes through a `SpeechPlayer`; the default, `FmodSpeechPlayer`,
// plays the wave file through ZemAudioEngine (the FMOD-style sound player)
// in the group "tts". Tests may put a player of their own in its place.
//
// The kit's application id is the setting TARVO_TTS_APP_ID (the game's own
// id by default). Script class `qz.ZemSpeecher` (register callback
// `registerZemSpeecherModule`). Threads: script calls on the main thread;
// requests on their own threads.
#pragma once

#include "scripting/js-bindings/jswrapper/SeApi.h"

#include <cstdint>
#include <memory>
#include <string>

// Plays speech files. Implementations are called from request threads and
// the main thread at once and must guard themselves.
class SpeechPlayer {
public:
    virtual ~SpeechPlayer() = default;
    // A sound id > 0, or 0 when the file cannot be played.
    virtual int playMusic(const std::string& path, const std::string& group, bool loop) = 0;
    virtual void stop(int id) = 0;
    virtual bool isPlaying(int id) = 0;
    // -10000 for a coordinate keeps the listener's.
    virtual void set3DPosition(int id, float x, float y, float z) = 0;
};
// Plays speech through the FMOD-style facade (ZemAudioEngine), creating the
// facade when needed. The default player.
class FmodSpeechPlayer final : public SpeechPlayer {
public:
    int playMusic(const std::string& path, const std::string& group, bool loop) override;
    void stop(int id) override;
    bool isPlaying(int id) override;
    void set3DPosition(int id, float x, float y, float z) override;
};
// Replaces the player (null restores the default). Main thread.
void setSpeechPlayer(std::shared_ptr<SpeechPlayer> player);
std::shared_ptr<SpeechPlayer> speechPlayer();

struct SpeechSettings {
    int32_t speaker = 1;  // 2: "xiaofeng", else "xiaoyan"
    int32_t volume = 50;
    int32_t pitch = 50;
    int32_t speed = 70;
};

class ZemSpeecher {
public:
    static constexpr const char* kSpeechFile = "./msc/tts_sample.wav";
    static constexpr const char* kGroup = "tts";
    static constexpr const char* kDefaultAppId = "a3e2d91f";

    static ZemSpeecher* getInstance();
    static void destroy();

    // Makes sure the sound facade exists.
    ZemSpeecher();

    int32_t SpeakStart(const std::string& text, bool unused, int32_t a, int32_t b, int32_t c);
    int32_t speak(const std::string& text, bool unused, int32_t a, int32_t b, int32_t c);
    void stop(int32_t id);
    bool isSpeaking(int32_t id);
    void setPosition(int32_t id, float x, float y, float z);
    int32_t getId();
    bool getPlaying();

    int32_t getSpeecher() { return m_settings.speaker; }
    void setSpeecher(int32_t v) { m_settings.speaker = v; }
    int32_t getVolume() { return m_settings.volume; }
    void setVolume(int32_t v) { m_settings.volume = v; }
    int32_t getPitch() { return m_settings.pitch; }
    void setPitch(int32_t v) { m_settings.pitch = v; }
    int32_t getSpeed() { return m_settings.speed; }
    void setSpeed(int32_t v) { m_settings.speed = v; }
    const SpeechSettings& settings() const { return m_settings; }

    // Synthesizes `text` as request `n` with `settings` and plays it; the
    // sound id or 0.
    static int synthesizeAndPlay(const std::string& text, int n, const SpeechSettings& settings);
    // Writes the wave file; 0, -1 (no text or path, or the file cannot be
    // opened) or the kit's error code.
    static int synthesizeToWaveFile(const char* text, const char* path, const char* params);
    // The session parameter text for `settings`.
    static std::string sessionParameters(const SpeechSettings& settings);

private:
    SpeechSettings m_settings;
};

// Waits for every request thread started so far. Main thread.
void joinSpeechRequests();

// Register callback: `qz.ZemSpeecher`.
bool registerZemSpeecherModule(se::Object* global);
