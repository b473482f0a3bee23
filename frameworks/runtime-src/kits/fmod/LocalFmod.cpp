// The FMOD-style kit of this build over OpenAL Soft. See FmodSound.h.
#define AL_ALEXT_PROTOTYPES
#include "fmod/FmodSound.h"

#include "platform/FileUtilsPlatform.h"

#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>
#include <AL/efx.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>

namespace {

// Files larger than 256 MiB, or empty ones, are refused with FMOD_ERR_FORMAT before any bytes are
// read.
constexpr int64_t kLargestSoundFile = 256 * 1024 * 1024;

// This lock is separate from any system's lock, so a decoder can be installed before any system
// exists and from any thread.
std::mutex s_decoderMutex;
FMOD_SOUND_DECODER s_decoder;

// Only differences of this value are used, to time virtual channels.
double nowSeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// FMOD's left-handed space to OpenAL's right-handed one.
void toAl(const FMOD_VECTOR& v, ALfloat out[3]) {
    out[0] = v.x;
    out[1] = v.y;
    // For example, FMOD (1, 2, 3) becomes OpenAL (1, 2, -3). +Z forward in FMOD is -Z forward in
    // OpenAL.
    out[2] = -v.z;
}

}  // namespace

void setSoundDecoder(FMOD_SOUND_DECODER decoder) {
    std::lock_guard<std::mutex> lock(s_decoderMutex);
    s_decoder = std::move(decoder);
}

namespace FMOD {

// Holds the system's lock and makes its OpenAL context current on this
// thread for the call, restoring the thread's previous one.
struct System::Lock {
    // The guard is declared first, so it is locked before the context swap and unlocked only after
    // the destructor has restored the previous context. Being recursive, it lets locked methods
    // such as release() call other locking methods such as close().
    explicit Lock(System* s) : guard(s->m_mutex), system(s) {
        if (system->m_context != nullptr) {
            previous = alcGetThreadContext();
            alcSetThreadContext(static_cast<ALCcontext*>(system->m_context));
        }
    }
    ~Lock() {
        if (system->m_context != nullptr) {
            alcSetThreadContext(previous);
        }
    }
    std::lock_guard<std::recursive_mutex> guard;
    System* system;
    ALCcontext* previous = nullptr;
};

// A null argument creates nothing.
FMOD_RESULT System_Create(System** system) {
    if (system == nullptr) {
        return FMOD_ERR_INVALID_PARAM;
    }
    *system = new System();
    return FMOD_OK;
}

// After release() has closed the system, this close() finds it uninitialised and returns at once.
System::~System() {
    close();
}

// A second init is a no-op and keeps the first channel limit. A limit of 0 or less becomes 1.
FMOD_RESULT System::init(int maxChannels, unsigned /*flags*/, void* /*extra*/) {
    Lock lock(this);
    if (m_initialized) {
        return FMOD_OK;
    }
    m_maxChannels = std::max(1, maxChannels);
    m_listenerForward.z = 1;
    m_listenerUp.y = 1;
    m_master = new ChannelGroup(this);
    m_master->m_name = "Master";
    m_initialized = true;
    // The default device is opened. When it or the context fails, the system stays initialized
    // with virtual channels only.
    ALCdevice* device = alcOpenDevice(nullptr);
    if (device == nullptr) {
        return FMOD_OK;  // virtual channels only
    }
    // One auxiliary send per source, which playSound uses to route sources into the reverb slot.
    const ALCint attributes[] = {ALC_MAX_AUXILIARY_SENDS, 1, 0};
    ALCcontext* context = alcCreateContext(device, attributes);
    if (context == nullptr) {
        alcCloseDevice(device);
        return FMOD_OK;
    }
    m_device = device;
    m_context = context;
    ALCcontext* previous = alcGetThreadContext();
    alcSetThreadContext(context);
    // Each source can then use its own distance model: AL_NONE for 2D and clamped models for 3D.
    alEnable(AL_SOURCE_DISTANCE_MODEL);
    // EFX is optional. With m_slot left at 0, reverb properties are only stored.
    if (alcIsExtensionPresent(device, "ALC_EXT_EFX")) {
        alGenEffects(1, &m_effect);
        alGenAuxiliaryEffectSlots(1, &m_slot);
        if (alGetError() != AL_NO_ERROR) {
            m_effect = m_slot = 0;
        }
    }
    alcSetThreadContext(previous);
    return FMOD_OK;
}

FMOD_RESULT System::close() {
    Lock lock(this);
    if (!m_initialized) {
        return FMOD_OK;
    }
    // Sources are deleted before the sounds' buffers, because a buffer still attached to a source
    // cannot be deleted.
    for (Channel* c : m_channels) {
        stopChannel(c);
        delete c;
    }
    m_channels.clear();
    for (Sound* s : m_sounds) {
        delete s;
    }
    m_sounds.clear();
    for (ChannelGroup* g : m_groups) {
        delete g;
    }
    m_groups.clear();
    delete m_master;
    m_master = nullptr;
    if (m_context != nullptr) {
        if (m_slot != 0) {
            alDeleteAuxiliaryEffectSlots(1, &m_slot);
        }
        if (m_effect != 0) {
            alDeleteEffects(1, &m_effect);
        }
        m_slot = m_effect = 0;
        // The context is unbound from this thread before it is destroyed.
        alcSetThreadContext(nullptr);
        alcDestroyContext(static_cast<ALCcontext*>(m_context));
        alcCloseDevice(static_cast<ALCdevice*>(m_device));
        m_context = m_device = nullptr;
    }
    // The system can be initialised again after close.
    m_initialized = false;
    return FMOD_OK;
}

FMOD_RESULT System::release() {
    close();
    delete this;
    return FMOD_OK;
}

FMOD_RESULT System::setDSPBufferSize(unsigned int, int) {
    return FMOD_OK;
}

// For a real source, AL_INITIAL counts as playing, so a channel started paused and never resumed
// is still playing. For a virtual channel, a looping sound never ends. Otherwise the play time is
// compared with length over pitch: a 2 s sound at pitch 2 ends after 1 s.
bool System::channelPlaying(Channel* c) {
    if (c->m_stopped || c->m_sound == nullptr) {
        return false;
    }
    if (c->m_source != 0) {
        ALint state = AL_STOPPED;
        alGetSourcei(c->m_source, AL_SOURCE_STATE, &state);
        return state == AL_PLAYING || state == AL_PAUSED || state == AL_INITIAL;
    }
    if ((c->m_sound->m_mode & FMOD_LOOP_NORMAL) != 0) {
        return true;
    }
    // Time is accumulated over earlier unpaused spans plus the current one if running.
    const double played = c->m_virtualPlayed + (c->m_paused ? 0 : nowSeconds() - c->m_virtualStart);
    return played < c->m_sound->m_seconds / std::max(0.01f, c->m_pitch);
}

// The source is freed at once, but the Channel record stays until update() removes it, so callers'
// handles stay valid.
void System::stopChannel(Channel* c) {
    if (c->m_source != 0) {
        alSourceStop(c->m_source);
        alDeleteSources(1, &c->m_source);
        c->m_source = 0;
    }
    c->m_stopped = true;
}

FMOD_RESULT System::update() {
    Lock lock(this);
    if (!m_initialized) {
        return FMOD_ERR_UNINITIALIZED;
    }
    // Channels that ended give back their source; ended channels whose sound
    // is released are forgotten.
    for (auto it = m_channels.begin(); it != m_channels.end();) {
        Channel* c = *it;
        // Ended channels are stopped first, so a sound released in the same pass can have its
        // channels removed in this same loop.
        if (!c->m_stopped && !channelPlaying(c)) {
            stopChannel(c);
        }
        // Stopped channels of a sound still alive are kept, so their handles keep answering.
        if (c->m_stopped && (c->m_sound == nullptr || c->m_sound->m_released)) {
            delete c;
            it = m_channels.erase(it);
        } else {
            ++it;
        }
    }
    // This runs after the channel loop, so channels erased just now no longer hold their sound.
    for (auto it = m_sounds.begin(); it != m_sounds.end();) {
        Sound* s = *it;
        const bool used = std::any_of(m_channels.begin(), m_channels.end(), [s](Channel* c) { return c->m_sound == s; });
        if (s->m_released && !used) {
            delete s;
            it = m_sounds.erase(it);
        } else {
            ++it;
        }
    }
    return FMOD_OK;
}

FMOD_RESULT System::makeSound(const uint8_t* bytes, size_t size, FMOD_MODE mode, Sound** sound) {
    // The decoder is copied under its mutex and run without any lock. Decoding does not block the
    // system, and a concurrent setSoundDecoder does not affect this call.
    FMOD_SOUND_DECODER decoder;
    {
        std::lock_guard<std::mutex> guard(s_decoderMutex);
        decoder = s_decoder;
    }
    FMOD_DECODED_SOUND pcm;
    // Accepted output is mono or stereo, a positive rate, non-empty, and whole frames. For
    // example, 3 stereo samples are refused.
    if (!decoder || !decoder(bytes, size, &pcm) || (pcm.channels != 1 && pcm.channels != 2) || pcm.sampleRate <= 0 ||
        pcm.samples.empty() || pcm.samples.size() % static_cast<size_t>(pcm.channels) != 0) {
        return FMOD_ERR_FORMAT;
    }
    Lock lock(this);
    if (!m_initialized) {
        return FMOD_ERR_UNINITIALIZED;
    }
    auto* made = new Sound(this);
    made->m_mode = mode;
    // Length is frames over rate: 88200 stereo samples at 44100 Hz give 44100 frames, or 1 s.
    made->m_seconds = static_cast<double>(pcm.samples.size() / static_cast<size_t>(pcm.channels)) / pcm.sampleRate;
    if (m_context != nullptr) {
        alGenBuffers(1, &made->m_buffer);
        alBufferData(made->m_buffer, pcm.channels == 1 ? AL_FORMAT_MONO16 : AL_FORMAT_STEREO16, pcm.samples.data(),
                     static_cast<ALsizei>(pcm.samples.size() * sizeof(int16_t)), pcm.sampleRate);
        // A failed upload still yields a sound, with buffer 0. Its channels then run virtually for
        // m_seconds.
        if (alGetError() != AL_NO_ERROR) {
            alDeleteBuffers(1, &made->m_buffer);
            made->m_buffer = 0;
        }
    }
    m_sounds.push_back(made);
    *sound = made;
    return FMOD_OK;
}

FMOD_RESULT System::createSound(const char* nameOrData, FMOD_MODE mode, FMOD_CREATESOUNDEXINFO* exinfo,
                                Sound** sound) {
    if (nameOrData == nullptr || sound == nullptr) {
        return FMOD_ERR_INVALID_PARAM;
    }
    *sound = nullptr;
    // Here nameOrData points at the encoded bytes themselves, and exinfo->length gives their size.
    if ((mode & FMOD_OPENMEMORY) != 0) {
        if (exinfo == nullptr || exinfo->length == 0) {
            return FMOD_ERR_INVALID_PARAM;
        }
        return makeSound(reinterpret_cast<const uint8_t*>(nameOrData), exinfo->length, mode, sound);
    }
    std::unique_ptr<tarvo2d::platform::ReadableFile> file = tarvo2d::platform::openFileForReading(nameOrData);
    if (!file) {
        return FMOD_ERR_FILE_NOTFOUND;
    }
    const int64_t size = file->size();
    if (size <= 0 || size > kLargestSoundFile) {
        return FMOD_ERR_FORMAT;
    }
    std::vector<uint8_t> bytes(static_cast<size_t>(size));
    // A short read is reported as FMOD_ERR_FILE_NOTFOUND, not as a format error.
    if (file->read(bytes.data(), bytes.size()) != bytes.size()) {
        return FMOD_ERR_FILE_NOTFOUND;
    }
    return makeSound(bytes.data(), bytes.size(), mode, sound);
}

FMOD_RESULT System::createStream(const char* nameOrData, FMOD_MODE mode, FMOD_CREATESOUNDEXINFO* exinfo,
                                 Sound** sound) {
    // Decoded whole: streams and sounds behave alike here.
    return createSound(nameOrData, mode, exinfo, sound);
}

FMOD_RESULT System::createChannelGroup(const char* name, ChannelGroup** group) {
    Lock lock(this);
    // A null output pointer is also reported as FMOD_ERR_UNINITIALIZED.
    if (!m_initialized || group == nullptr) {
        return FMOD_ERR_UNINITIALIZED;
    }
    auto* made = new ChannelGroup(this);
    made->m_name = name != nullptr ? name : "";
    m_groups.push_back(made);
    *group = made;
    return FMOD_OK;
}

FMOD_RESULT System::getMasterChannelGroup(ChannelGroup** group) {
    Lock lock(this);
    if (!m_initialized || group == nullptr) {
        return FMOD_ERR_UNINITIALIZED;
    }
    *group = m_master;
    return FMOD_OK;
}

FMOD_RESULT System::playSound(Sound* sound, ChannelGroup* group, bool paused, Channel** channel) {
    Lock lock(this);
    if (!m_initialized || sound == nullptr || sound->m_released) {
        return FMOD_ERR_INVALID_PARAM;
    }
    // Stopped records waiting for update() do not count. With maxChannels 1, a second play fails
    // only while the first channel is unstopped.
    int live = 0;
    for (Channel* c : m_channels) {
        live += c->m_stopped ? 0 : 1;
    }
    if (live >= m_maxChannels) {
        return FMOD_ERR_INVALID_PARAM;
    }
    auto* c = new Channel(this);
    c->m_sound = sound;
    c->m_group = group != nullptr ? group : m_master;
    c->m_paused = paused;
    c->m_min = sound->m_min;
    c->m_max = sound->m_max;
    // FMOD_3D sounds start fully 3D and others fully 2D. set3DLevel can change this later.
    c->m_level = (sound->m_mode & FMOD_3D) != 0 ? 1.0f : 0.0f;
    // The virtual clock starts even when a source exists, so channelPlaying can fall back to it if
    // the source is missing.
    c->m_virtualStart = nowSeconds();
    if (m_context != nullptr && sound->m_buffer != 0) {
        alGenSources(1, &c->m_source);
        if (alGetError() != AL_NO_ERROR) {
            c->m_source = 0;
        } else {
            alSourcei(c->m_source, AL_BUFFER, static_cast<ALint>(sound->m_buffer));
            if (m_slot != 0) {
                // Every source feeds the reverb slot. The slot carries no effect until
                // setReverbProperties gives it one.
                alSource3i(c->m_source, AL_AUXILIARY_SEND_FILTER, static_cast<ALint>(m_slot), 0, AL_FILTER_NULL);
            }
        }
    }
    m_channels.push_back(c);
    // Settings are applied before alSourcePlay, so the first samples already have the right gain
    // and position.
    applyChannel(c);
    if (c->m_source != 0 && !paused) {
        alSourcePlay(c->m_source);
    }
    if (channel != nullptr) {
        *channel = c;
    }
    return FMOD_OK;
}

// For example, channel 0.5 under a group at 0.8 under master at 1.0 gives 0.4. A muted link
// anywhere gives 0. The walk stops at a group with no parent.
float System::effectiveGain(Channel* c) {
    float gain = c->m_mute ? 0.0f : c->m_volume;
    for (ChannelGroup* g = c->m_group; g != nullptr; g = g->m_parent) {
        gain *= g->m_mute ? 0.0f : g->m_volume;
    }
    return gain;
}

void System::applyChannel(Channel* c) {
    // Virtual channels only keep their values.
    if (c->m_source == 0) {
        return;
    }
    const ALuint s = c->m_source;
    alSourcef(s, AL_GAIN, effectiveGain(c));
    alSourcef(s, AL_PITCH, std::max(0.01f, c->m_pitch));
    alSourcei(s, AL_LOOPING, (c->m_sound->m_mode & FMOD_LOOP_NORMAL) != 0 ? AL_TRUE : AL_FALSE);
    // Any level above 0 selects full 3D rendering, and level 0 selects 2D. Intermediate levels are
    // not blended.
    const bool threeD = (c->m_sound->m_mode & FMOD_3D) != 0 && c->m_level > 0.0f;
    if (threeD) {
        ALfloat p[3], v[3];
        toAl(c->m_position, p);
        toAl(c->m_velocity, v);
        alSourcei(s, AL_SOURCE_RELATIVE, AL_FALSE);
        alSourcefv(s, AL_POSITION, p);
        alSourcefv(s, AL_VELOCITY, v);
        alSourcef(s, AL_REFERENCE_DISTANCE, c->m_min);
        alSourcef(s, AL_MAX_DISTANCE, c->m_max);
        alSourcef(s, AL_ROLLOFF_FACTOR, m_rolloff);
        alSourcei(s, AL_DISTANCE_MODEL, (c->m_sound->m_mode & FMOD_3D_LINEARROLLOFF) != 0
                                              ? AL_LINEAR_DISTANCE_CLAMPED
                                              : AL_INVERSE_DISTANCE_CLAMPED);
    } else {
        // 2D: pan on a half circle in front of the listener.
        const float pan = std::max(-1.0f, std::min(1.0f, c->m_pan));
        alSourcei(s, AL_SOURCE_RELATIVE, AL_TRUE);
        // Pan -1 places the source at (-1, 0, 0), left. Pan 0 places it at (0, 0, -1), straight
        // ahead. The distance is always 1, and AL_NONE stops it from attenuating.
        alSource3f(s, AL_POSITION, pan, 0.0f, -std::sqrt(1.0f - pan * pan));
        alSourcei(s, AL_DISTANCE_MODEL, AL_NONE);
    }
}

// Stopped channels are skipped because their source is already gone.
void System::applyAll() {
    for (Channel* c : m_channels) {
        if (!c->m_stopped) {
            applyChannel(c);
        }
    }
}

FMOD_RESULT System::set3DSettings(float dopplerScale, float distanceFactor, float rolloffScale) {
    Lock lock(this);
    m_doppler = dopplerScale;
    m_distanceFactor = distanceFactor;
    m_rolloff = rolloffScale;
    if (m_context != nullptr) {
        // The stored value is raw, but OpenAL gets 0 for a negative scale.
        alDopplerFactor(std::max(0.0f, dopplerScale));
    }
    // Pushes the new rolloff to every live 3D source.
    applyAll();
    return FMOD_OK;
}

FMOD_RESULT System::set3DListenerAttributes(int listener, const FMOD_VECTOR* position, const FMOD_VECTOR* velocity,
                                            const FMOD_VECTOR* forward, const FMOD_VECTOR* up) {
    Lock lock(this);
    if (listener != 0) {
        return FMOD_ERR_INVALID_PARAM;
    }
    if (position != nullptr) m_listenerPosition = *position;
    if (velocity != nullptr) m_listenerVelocity = *velocity;
    if (forward != nullptr) m_listenerForward = *forward;
    if (up != nullptr) m_listenerUp = *up;
    if (m_context != nullptr) {
        ALfloat p[3], v[3], f[3], u[3];
        toAl(m_listenerPosition, p);
        toAl(m_listenerVelocity, v);
        toAl(m_listenerForward, f);
        toAl(m_listenerUp, u);
        // OpenAL takes forward then up, both converted like positions.
        const ALfloat orientation[6] = {f[0], f[1], f[2], u[0], u[1], u[2]};
        alListenerfv(AL_POSITION, p);
        alListenerfv(AL_VELOCITY, v);
        alListenerfv(AL_ORIENTATION, orientation);
    }
    return FMOD_OK;
}

FMOD_RESULT System::get3DListenerAttributes(int listener, FMOD_VECTOR* position, FMOD_VECTOR* velocity,
                                            FMOD_VECTOR* forward, FMOD_VECTOR* up) {
    Lock lock(this);
    if (listener != 0) {
        return FMOD_ERR_INVALID_PARAM;
    }
    if (position != nullptr) *position = m_listenerPosition;
    if (velocity != nullptr) *velocity = m_listenerVelocity;
    if (forward != nullptr) *forward = m_listenerForward;
    if (up != nullptr) *up = m_listenerUp;
    return FMOD_OK;
}

FMOD_RESULT System::setReverbProperties(int instance, const FMOD_REVERB_PROPERTIES* properties) {
    Lock lock(this);
    if (instance != 0) {
        return FMOD_ERR_INVALID_PARAM;
    }
    // Stored even without an EFX slot, so reverbOn() and the getters report what was set.
    m_reverbOn = properties != nullptr;
    m_reverb = properties != nullptr ? *properties : FMOD_REVERB_PROPERTIES{};
    if (m_slot == 0) {
        return FMOD_OK;
    }
    if (properties == nullptr) {
        // Detaches the effect from the slot. Sources keep their sends, which then carry nothing.
        alAuxiliaryEffectSloti(m_slot, AL_EFFECTSLOT_EFFECT, AL_EFFECT_NULL);
        return FMOD_OK;
    }
    const FMOD_REVERB_PROPERTIES& r = *properties;
    // The type is set first, since the reverb parameters that follow belong to it.
    alEffecti(m_effect, AL_EFFECT_TYPE, AL_EFFECT_REVERB);
    alEffectf(m_effect, AL_REVERB_DENSITY, r.flDensity);
    alEffectf(m_effect, AL_REVERB_DIFFUSION, r.flDiffusion);
    alEffectf(m_effect, AL_REVERB_GAIN, r.flGain);
    alEffectf(m_effect, AL_REVERB_GAINHF, r.flGainHF);
    alEffectf(m_effect, AL_REVERB_DECAY_TIME, r.flDecayTime);
    alEffectf(m_effect, AL_REVERB_DECAY_HFRATIO, r.flDecayHFRatio);
    alEffectf(m_effect, AL_REVERB_REFLECTIONS_GAIN, r.flReflectionsGain);
    alEffectf(m_effect, AL_REVERB_REFLECTIONS_DELAY, r.flReflectionsDelay);
    alEffectf(m_effect, AL_REVERB_LATE_REVERB_GAIN, r.flLateReverbGain);
    alEffectf(m_effect, AL_REVERB_LATE_REVERB_DELAY, r.flLateReverbDelay);
    alEffectf(m_effect, AL_REVERB_AIR_ABSORPTION_GAINHF, r.flAirAbsorptionGainHF);
    alEffectf(m_effect, AL_REVERB_ROOM_ROLLOFF_FACTOR, r.flRoomRolloffFactor);
    alEffecti(m_effect, AL_REVERB_DECAY_HFLIMIT, r.iDecayHFLimit);
    // Reloading the effect into the slot is what makes the changed parameters take effect.
    alAuxiliaryEffectSloti(m_slot, AL_EFFECTSLOT_EFFECT, static_cast<ALint>(m_effect));
    return FMOD_OK;
}

// ---- sounds ------------------------------------------------------------------

Sound::~Sound() {
    // This runs from close() or update() under the system's Lock, so the system's context is
    // current when it has one.
    if (m_buffer != 0) {
        alDeleteBuffers(1, &m_buffer);
    }
}

FMOD_RESULT Sound::release() {
    System::Lock lock(m_system);
    // Channels still playing it are stopped; the record goes at the next update.
    for (Channel* c : m_system->m_channels) {
        if (c->m_sound == this && !c->m_stopped) {
            m_system->stopChannel(c);
        }
    }
    // Only a mark: playSound refuses the sound from now on, and update() deletes it once no
    // channel record refers to it.
    m_released = true;
    return FMOD_OK;
}

FMOD_RESULT Sound::setMode(FMOD_MODE mode) {
    System::Lock lock(m_system);
    // Only the loop bits change, and other bits in mode are ignored. For example,
    // FMOD_3D|FMOD_LOOP_OFF with setMode(FMOD_LOOP_NORMAL) becomes FMOD_3D|FMOD_LOOP_NORMAL. Live
    // sources take the new looping at their next applyChannel.
    if ((mode & (FMOD_LOOP_NORMAL | FMOD_LOOP_OFF)) != 0) {
        m_mode = (m_mode & ~(FMOD_LOOP_NORMAL | FMOD_LOOP_OFF)) | (mode & (FMOD_LOOP_NORMAL | FMOD_LOOP_OFF));
    }
    return FMOD_OK;
}

FMOD_RESULT Sound::getMode(FMOD_MODE* mode) {
    System::Lock lock(m_system);
    if (mode != nullptr) {
        *mode = m_mode;
    }
    return FMOD_OK;
}

FMOD_RESULT Sound::set3DMinMaxDistance(float minDistance, float maxDistance) {
    System::Lock lock(m_system);
    // Negated comparisons also reject NaN.
    if (!(minDistance > 0) || !(maxDistance >= minDistance)) {
        return FMOD_ERR_INVALID_PARAM;
    }
    // Only channels started later use these, because playSound copies them.
    m_min = minDistance;
    m_max = maxDistance;
    return FMOD_OK;
}

FMOD_RESULT Sound::getLength(unsigned int* milliseconds) {
    System::Lock lock(m_system);
    if (milliseconds != nullptr) {
        *milliseconds = static_cast<unsigned int>(m_seconds * 1000.0);
    }
    return FMOD_OK;
}

// ---- channels and groups ------------------------------------------------------

#define CONTROL_CHANGE(body)                                          \
    System::Lock lock(m_system);                                      \
    body;                                                             \
    m_system->applyAll();                                             \
    return FMOD_OK

// A group plays when any channel whose chain of groups passes through it is playing.
FMOD_RESULT ChannelControl::isPlaying(bool* playing) {
    System::Lock lock(m_system);
    bool result = false;
    if (auto* c = asChannel()) {
        result = m_system->channelPlaying(c);
    } else {
        for (Channel* c : m_system->m_channels) {
            for (ChannelGroup* g = c->m_group; g != nullptr && !result; g = g->m_parent) {
                result = g == this && m_system->channelPlaying(c);
            }
        }
    }
    if (playing != nullptr) {
        *playing = result;
    }
    return FMOD_OK;
}

// A channel matches only itself. A group matches every channel whose chain of groups includes it.
FMOD_RESULT ChannelControl::stop() {
    System::Lock lock(m_system);
    for (Channel* c : m_system->m_channels) {
        bool below = c == this;
        for (ChannelGroup* g = c->m_group; g != nullptr && !below; g = g->m_parent) {
            below = g == this;
        }
        if (below) {
            m_system->stopChannel(c);
        }
    }
    return FMOD_OK;
}

// For a group only the flag is stored, and channels below it keep playing.
FMOD_RESULT ChannelControl::setPaused(bool paused) {
    System::Lock lock(m_system);
    if (auto* c = asChannel()) {
        if (c->m_paused != paused && !c->m_stopped) {
            const double now = nowSeconds();
            if (paused) {
                // Pausing banks the elapsed time, and resuming restarts the clock, so virtual play
                // time excludes pauses.
                c->m_virtualPlayed += now - c->m_virtualStart;
            } else {
                c->m_virtualStart = now;
            }
            if (c->m_source != 0) {
                paused ? alSourcePause(c->m_source) : alSourcePlay(c->m_source);
            }
        }
    }
    m_paused = paused;
    return FMOD_OK;
}

FMOD_RESULT ChannelControl::setVolume(float volume) {
    // Negative volumes become 0. Every channel is reapplied because a group's volume reaches all
    // channels below it.
    CONTROL_CHANGE(m_volume = std::max(0.0f, volume));
}

FMOD_RESULT ChannelControl::getVolume(float* volume) {
    System::Lock lock(m_system);
    if (volume != nullptr) *volume = m_volume;
    return FMOD_OK;
}

FMOD_RESULT ChannelControl::setPitch(float pitch) {
    // Stored as given. applyChannel and channelPlaying use at least 0.01.
    CONTROL_CHANGE(m_pitch = pitch);
}

FMOD_RESULT ChannelControl::setPan(float pan) {
    CONTROL_CHANGE(m_pan = pan);
}

FMOD_RESULT ChannelControl::setMute(bool mute) {
    CONTROL_CHANGE(m_mute = mute);
}

FMOD_RESULT ChannelControl::getMute(bool* mute) {
    System::Lock lock(m_system);
    if (mute != nullptr) *mute = m_mute;
    return FMOD_OK;
}

FMOD_RESULT ChannelControl::set3DLevel(float level) {
    // Clamped to 0..1.
    CONTROL_CHANGE(m_level = std::max(0.0f, std::min(1.0f, level)));
}

FMOD_RESULT ChannelControl::get3DLevel(float* level) {
    System::Lock lock(m_system);
    if (level != nullptr) *level = m_level;
    return FMOD_OK;
}

FMOD_RESULT ChannelControl::set3DMinMaxDistance(float minDistance, float maxDistance) {
    // Checked before the lock is taken. NaN fails both tests.
    if (!(minDistance > 0) || !(maxDistance >= minDistance)) {
        return FMOD_ERR_INVALID_PARAM;
    }
    CONTROL_CHANGE((m_min = minDistance, m_max = maxDistance));
}

FMOD_RESULT ChannelControl::set3DAttributes(const FMOD_VECTOR* position, const FMOD_VECTOR* velocity) {
    // The comma expression fits two optional assignments into the macro's single body argument.
    CONTROL_CHANGE((position != nullptr ? (void)(m_position = *position) : (void)0,
                    velocity != nullptr ? (void)(m_velocity = *velocity) : (void)0));
}

FMOD_RESULT ChannelControl::get3DAttributes(FMOD_VECTOR* position, FMOD_VECTOR* velocity) {
    System::Lock lock(m_system);
    if (position != nullptr) *position = m_position;
    if (velocity != nullptr) *velocity = m_velocity;
    return FMOD_OK;
}

#undef CONTROL_CHANGE

FMOD_RESULT ChannelGroup::addGroup(ChannelGroup* group, bool, void** connection) {
    System::Lock lock(m_system);
    if (group == nullptr || group == this) {
        return FMOD_ERR_INVALID_PARAM;
    }
    // Walks from this group to the root. If group is this group or one of its ancestors, hanging
    // it here would make a loop. For example, with master above A, A.addGroup(master) is refused.
    for (ChannelGroup* g = this; g != nullptr; g = g->m_parent) {
        if (g == group) {
            return FMOD_ERR_INVALID_PARAM;  // would make a loop
        }
    }
    group->m_parent = this;
    if (connection != nullptr) {
        *connection = nullptr;
    }
    // Moving a group changes the gain of every channel below it.
    m_system->applyAll();
    return FMOD_OK;
}

FMOD_RESULT Channel::setChannelGroup(ChannelGroup* group) {
    System::Lock lock(m_system);
    // Null means the master group, and only this channel is reapplied.
    m_group = group != nullptr ? group : m_system->m_master;
    m_system->applyChannel(this);
    return FMOD_OK;
}

FMOD_RESULT Channel::getChannelGroup(ChannelGroup** group) {
    System::Lock lock(m_system);
    if (group != nullptr) *group = m_group;
    return FMOD_OK;
}

}  // namespace FMOD
