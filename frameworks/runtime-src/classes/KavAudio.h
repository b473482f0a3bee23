// The game's sound player over the FMOD-style kit (kits/fmod): sound files,
// in-memory sounds and music on channels, each routed into a named channel
// group under the master group; 3D placement of sounds and the listener;
// volume, pitch, pan; muting groups; reverb instance 0 set to one of 21
// named presets; sounds released once their channel has ended.
//
// `KavAudio` is the player (ids 1, 2, ... never reused; 0 is a failed
// play); `ZemAudioEngine` is the static facade the text-to-speech service
// and the game call, which also remembers the last listener position (a
// coordinate of -10000 in set3DPosition means "the listener's").
//
// Sound files are decoded by the decoder the player installs in the kit as
// it starts (KavSoundDecoder.h: Ogg Vorbis, MP3 and 8/16-bit PCM WAVE,
// recognised by their bytes); a file it cannot read makes the play answer 0.
//
// Threads: any; one lock guards every operation of the player and the
// facade (the main thread and speech request threads call in).
#pragma once

#include "fmod/FmodSound.h"

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>

struct KavSound {
    FMOD::Sound* sound = nullptr;
    FMOD::Channel* channel = nullptr;
    std::string kind;  // "3d", "2d", "music" or the caller's form text
};

class KavAudio {
public:
    static KavAudio* getInstance();
    static void destroyInstance();

    int playSound(const std::string& path, const std::string& form, const std::string& group, bool loop,
                  bool defaultRolloff, float minDistance, float maxDistance);
    int playFromMemory(const uint8_t* data, int length, const std::string& group, bool loop, bool defaultRolloff,
                       float minDistance, float maxDistance);
    int playMusic(const std::string& path, const std::string& group, bool loop);
    bool isPlaying(int id);
    void stop(int id);
    void setVolume(int id, float volume);
    void setPitch(int id, float pitch);
    void setPan(int id, float pan);
    void set3DLevel(int id, float level);
    void set3DMinMaxDistance(int id, float minDistance, float maxDistance);
    void set3DPosition(int id, float x, float y, float z);
    void set3DVelocity(int id, float x, float y, float z);
    void set3DSettings(float doppler, float distanceFactor, float rolloff);
    void setListenerPosition(float x, float y, float z);
    void setListenerVelocity(float x, float y, float z);
    void setListenerForward(float x, float y, float z);
    void setListenerAngle(float degrees);
    void setGroupMute(bool mute, const std::string& group);
    void setReverbPreset(const std::string& name);
    // Releases finished sounds, sets the distance levels of "2d" sounds and
    // updates the kit; the kit's result.
    virtual int update();
    virtual ~KavAudio();

    // For tests: the kit's system, a sound's channel, the group of a name.
    FMOD::System* system() { return m_system; }
    FMOD::Channel* channelOf(int id);
    FMOD::ChannelGroup* groupOf(const std::string& name);
    size_t soundCount();

    // The listener's forward vector for an angle in degrees ((0,0,0)
    // outside [0, 360)).
    static FMOD_VECTOR forwardForAngle(float degrees);
    // The 3D level of a "2d" sound at `distance` from the listener.
    static float levelForDistance(float distance);
    // The reverb preset of a name (exact, case-sensitive), or null.
    static const FMOD_REVERB_PROPERTIES* reverbPreset(const std::string& name);

private:
    KavAudio();
    int play(FMOD::Sound* sound, const std::string& kind, const std::string& group, bool loop, bool setDistances,
             float minDistance, float maxDistance, bool startPaused);
    FMOD::ChannelGroup* makeGroup(const std::string& name);
    void updateDistanceLevels();
    KavSound* find(int id);

    FMOD::System* m_system = nullptr;
    std::map<int32_t, std::shared_ptr<KavSound>> m_sounds;
    std::map<std::string, FMOD::ChannelGroup*> m_groups;
    int32_t m_nextId = 1;
};

// The one lock of the sound player and its facade.
std::recursive_mutex& kavAudioLock();

class ZemAudioEngine {
public:
    static ZemAudioEngine* getInstance();
    static void destroyInstance();

    static bool isPlaying(int id);
    static int playMusic(const char* path, const char* group, bool loop);
    static int playSound(const char* path, const char* group, bool loop, bool defaultRolloff, float minDistance,
                         float maxDistance);
    static int playFromMemory(const uint8_t* data, int length, const char* group, bool loop, bool defaultRolloff,
                              float minDistance, float maxDistance);
    static void muteGroup(const char* name);
    static void unmuteGroup(const char* name);
    static void setVolume(int id, float value);
    static void setPitch(int id, float value);
    static void setPan(int id, float value);
    static void set3DLevel(int id, float value);
    static void set3DMinMaxDistance(int id, float minDistance, float maxDistance);
    static void set3DPosition(int id, float x, float y, float z);
    static void set3DVelocity(int id, float x, float y, float z);
    static void set3DSettings(float doppler, float distanceFactor, float rolloff);
    static void setListenerPosition(float x, float y, float z);
    static void setListenerVelocity(float x, float y, float z);
    static void setListenerForward(float x, float y, float z);
    static void setListenerAngle(float degrees);
    static void setReverbPreset(const char* name);
    static void stop(int id);

    virtual ~ZemAudioEngine() = default;

private:
    ZemAudioEngine() = default;
    float m_listener[3] = {0, 0, 0};
};
