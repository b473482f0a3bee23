// FMOD-style sound kit: the low-level calls the game's sound player makes.
//
// A system plays sounds on channels; every channel belongs to a channel
// group, groups hang under the master group, and a group's volume and mute
// apply to everything below it. Channels and the listener are placed in a
// left-handed 3D space (+Z forward); reverb instance 0 takes a set of reverb
// properties (EFX/I3DL2 style).
//
// This build's kit (LocalFmod.cpp) renders through OpenAL Soft: one OpenAL
// device and context per system (bound per call with alcSetThreadContext),
// one source per channel, one EFX effect slot for reverb instance 0, and the
// handedness turned into OpenAL's (z negated). Sounds are decoded by the
// decoder the application installs with `setSoundDecoder` (the game installs
// one over the engine's audio decoders and a WAVE reader); without one, or
// for bytes it refuses, createSound fails with FMOD_ERR_FORMAT. When no OpenAL device
// can be opened, channels still run for their sound's length without output
// (virtual channels), so the API behaves the same. The 3D level is kept and
// decides between 2D (level 0) and 3D rendering. Not implemented: DSP
// buffer settings (accepted and ignored), Doppler (stored only).
//
// Threads: a system and its objects may be used from any thread; calls are
// serialised by the system's lock.
#pragma once

#include <AL/efx-presets.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

enum FMOD_RESULT : int {
    FMOD_OK = 0,
    FMOD_ERR_FILE_NOTFOUND = 1,
    FMOD_ERR_FORMAT = 2,
    FMOD_ERR_INVALID_PARAM = 3,
    FMOD_ERR_INVALID_HANDLE = 4,
    FMOD_ERR_OUTPUT_INIT = 5,
    FMOD_ERR_UNINITIALIZED = 6,
};

typedef unsigned int FMOD_MODE;
constexpr FMOD_MODE FMOD_DEFAULT = 0x0;
constexpr FMOD_MODE FMOD_LOOP_OFF = 0x1;
constexpr FMOD_MODE FMOD_LOOP_NORMAL = 0x2;
constexpr FMOD_MODE FMOD_2D = 0x8;
constexpr FMOD_MODE FMOD_3D = 0x10;
constexpr FMOD_MODE FMOD_OPENMEMORY = 0x800;
constexpr FMOD_MODE FMOD_OPENONLY = 0x2000;
constexpr FMOD_MODE FMOD_3D_LINEARROLLOFF = 0x200000;
constexpr unsigned FMOD_INIT_NORMAL = 0;

struct FMOD_VECTOR {
    float x = 0, y = 0, z = 0;
};

struct FMOD_CREATESOUNDEXINFO {
    int cbsize = sizeof(FMOD_CREATESOUNDEXINFO);
    unsigned int length = 0;  // bytes of an FMOD_OPENMEMORY sound
};

// Reverb properties: the EFX form of the I3DL2 environments.
typedef EFXEAXREVERBPROPERTIES FMOD_REVERB_PROPERTIES;

// 16-bit PCM, interleaved, as a decoder hands it over.
struct FMOD_DECODED_SOUND {
    int channels = 0;     // 1 or 2
    int sampleRate = 0;
    std::vector<int16_t> samples;
};
// Decodes the encoded bytes of a sound file; false for bytes it cannot read.
using FMOD_SOUND_DECODER = std::function<bool(const uint8_t* bytes, size_t size, FMOD_DECODED_SOUND* out)>;
// Installs the process's decoder (empty: none). Any thread.
void setSoundDecoder(FMOD_SOUND_DECODER decoder);

namespace FMOD {

class System;
class Channel;
class ChannelGroup;

class Sound {
public:
    FMOD_RESULT release();
    FMOD_RESULT setMode(FMOD_MODE mode);
    FMOD_RESULT getMode(FMOD_MODE* mode);
    FMOD_RESULT set3DMinMaxDistance(float minDistance, float maxDistance);
    FMOD_RESULT getLength(unsigned int* milliseconds);

private:
    friend class System;
    friend class Channel;
    explicit Sound(System* system) : m_system(system) {}
    ~Sound();
    System* m_system;
    FMOD_MODE m_mode = 0;
    float m_min = 1.0f, m_max = 10000.0f;
    unsigned m_buffer = 0;  // OpenAL buffer, 0 without output
    double m_seconds = 0;
    bool m_released = false;
};

class ChannelControl {
public:
    FMOD_RESULT isPlaying(bool* playing);
    FMOD_RESULT stop();
    FMOD_RESULT setPaused(bool paused);
    FMOD_RESULT setVolume(float volume);
    FMOD_RESULT getVolume(float* volume);
    FMOD_RESULT setPitch(float pitch);
    FMOD_RESULT setPan(float pan);
    FMOD_RESULT setMute(bool mute);
    FMOD_RESULT getMute(bool* mute);
    FMOD_RESULT set3DLevel(float level);
    FMOD_RESULT get3DLevel(float* level);
    FMOD_RESULT set3DMinMaxDistance(float minDistance, float maxDistance);
    // Null vectors are left as they are.
    FMOD_RESULT set3DAttributes(const FMOD_VECTOR* position, const FMOD_VECTOR* velocity);
    FMOD_RESULT get3DAttributes(FMOD_VECTOR* position, FMOD_VECTOR* velocity);

protected:
    explicit ChannelControl(System* system) : m_system(system) {}
    virtual ~ChannelControl() = default;
    virtual Channel* asChannel() { return nullptr; }
    friend class System;
    System* m_system;
    float m_volume = 1.0f;
    float m_pitch = 1.0f;
    float m_pan = 0.0f;
    bool m_mute = false;
    bool m_paused = false;
    float m_level = 1.0f;
    float m_min = 1.0f, m_max = 10000.0f;
    FMOD_VECTOR m_position, m_velocity;
};

class ChannelGroup : public ChannelControl {
public:
    // Hangs `group` under this one (a group has one parent: a later call
    // moves it).
    FMOD_RESULT addGroup(ChannelGroup* group, bool propagateDspClock = true, void** connection = nullptr);
    const char* name() const { return m_name.c_str(); }

private:
    friend class System;
    friend class ChannelControl;
    using ChannelControl::ChannelControl;
    std::string m_name;
    ChannelGroup* m_parent = nullptr;
};

class Channel : public ChannelControl {
public:
    FMOD_RESULT setChannelGroup(ChannelGroup* group);
    FMOD_RESULT getChannelGroup(ChannelGroup** group);

private:
    friend class System;
    friend class ChannelControl;
    friend class Sound;
    using ChannelControl::ChannelControl;
    Channel* asChannel() override { return this; }
    Sound* m_sound = nullptr;
    ChannelGroup* m_group = nullptr;
    unsigned m_source = 0;  // OpenAL source, 0 without output
    bool m_stopped = false;
    double m_virtualStart = 0;  // seconds on the system clock (virtual channels)
    double m_virtualPlayed = 0;
};

class System {
public:
    FMOD_RESULT init(int maxChannels, unsigned flags, void* extraDriverData);
    FMOD_RESULT close();
    FMOD_RESULT release();
    FMOD_RESULT update();
    FMOD_RESULT setDSPBufferSize(unsigned int bufferLength, int numBuffers);
    FMOD_RESULT createSound(const char* nameOrData, FMOD_MODE mode, FMOD_CREATESOUNDEXINFO* exinfo, Sound** sound);
    FMOD_RESULT createStream(const char* nameOrData, FMOD_MODE mode, FMOD_CREATESOUNDEXINFO* exinfo, Sound** sound);
    FMOD_RESULT createChannelGroup(const char* name, ChannelGroup** group);
    FMOD_RESULT getMasterChannelGroup(ChannelGroup** group);
    FMOD_RESULT playSound(Sound* sound, ChannelGroup* group, bool paused, Channel** channel);
    FMOD_RESULT set3DSettings(float dopplerScale, float distanceFactor, float rolloffScale);
    FMOD_RESULT set3DListenerAttributes(int listener, const FMOD_VECTOR* position, const FMOD_VECTOR* velocity,
                                        const FMOD_VECTOR* forward, const FMOD_VECTOR* up);
    FMOD_RESULT get3DListenerAttributes(int listener, FMOD_VECTOR* position, FMOD_VECTOR* velocity,
                                        FMOD_VECTOR* forward, FMOD_VECTOR* up);
    // Null switches reverb instance 0 off.
    FMOD_RESULT setReverbProperties(int instance, const FMOD_REVERB_PROPERTIES* properties);

    // This build's view, for tests.
    bool hasOutput() const { return m_context != nullptr; }
    bool reverbOn() const { return m_reverbOn; }
    float reverbDensity() const { return m_reverb.flDensity; }
    float reverbDecayTime() const { return m_reverb.flDecayTime; }
    int liveChannels() const { return static_cast<int>(m_channels.size()); }
    // The gain the channel's source gets: its volume times every group's
    // above it, 0 when any of them is muted.
    float effectiveGain(Channel* channel);

private:
    friend FMOD_RESULT System_Create(System** system);
    friend class ChannelControl;
    friend class Channel;
    friend class ChannelGroup;
    friend class Sound;
    System() = default;
    ~System();
    void applyChannel(Channel* channel);
    void applyAll();
    void stopChannel(Channel* channel);
    bool channelPlaying(Channel* channel);
    FMOD_RESULT makeSound(const uint8_t* bytes, size_t size, FMOD_MODE mode, Sound** sound);
    struct Lock;
    std::recursive_mutex m_mutex;

    void* m_device = nullptr;   // ALCdevice*
    void* m_context = nullptr;  // ALCcontext*
    unsigned m_effect = 0, m_slot = 0;
    bool m_reverbOn = false;
    FMOD_REVERB_PROPERTIES m_reverb{};
    int m_maxChannels = 0;
    bool m_initialized = false;
    ChannelGroup* m_master = nullptr;
    std::vector<ChannelGroup*> m_groups;
    std::vector<Channel*> m_channels;
    std::vector<Sound*> m_sounds;
    FMOD_VECTOR m_listenerPosition, m_listenerVelocity, m_listenerUp;
    FMOD_VECTOR m_listenerForward;
    float m_doppler = 1, m_distanceFactor = 1, m_rolloff = 1;
};

FMOD_RESULT System_Create(System** system);

}  // namespace FMOD
