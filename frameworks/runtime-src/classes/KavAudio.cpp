/*
 * Plays sounds through an FMOD system held by two singletons. KavAudio owns the system, a map from
 * integer ids to KavSound records (sound, channel, kind) and a map of named channel groups.
 * ZemAudioEngine is a C-string facade that forwards to it and remembers the last listener
 * position. Every call that touches this state takes one recursive lock, so facade calls, player
 * calls and the update sweep can nest. A created sound goes through play(), which stores it under
 * an id; later calls address its channel by that id until update() sweeps the record out once the
 * channel stops playing.
 */
#include "KavAudio.h"
#include "KavSoundDecoder.h"

#include <cmath>

namespace {

// Created lazily by getInstance and cleared by destroyInstance; both run under the lock.
KavAudio* s_player = nullptr;
// Set only by ZemAudioEngine::getInstance; while it is null, every forwarded facade call returns
// its fallback.
ZemAudioEngine* s_facade = nullptr;

// A null C string becomes empty; for group names this selects the master channel group.
std::string text(const char* t) {
    return t != nullptr ? t : "";
}

struct Preset {
    const char* name;
    FMOD_REVERB_PROPERTIES properties;
};

// Searched by exact, case-sensitive name in reverbPreset. Names are kept as spelled, e.g.
// "carpettedhallway".
const Preset kPresets[] = {
    {"room", EFX_REVERB_PRESET_ROOM},
    {"bathroom", EFX_REVERB_PRESET_BATHROOM},
    {"livingroom", EFX_REVERB_PRESET_LIVINGROOM},
    {"stoneroom", EFX_REVERB_PRESET_STONEROOM},
    {"auditorium", EFX_REVERB_PRESET_AUDITORIUM},
    {"concerthall", EFX_REVERB_PRESET_CONCERTHALL},
    {"cave", EFX_REVERB_PRESET_CAVE},
    {"arena", EFX_REVERB_PRESET_ARENA},
    {"hangar", EFX_REVERB_PRESET_HANGAR},
    {"carpettedhallway", EFX_REVERB_PRESET_CARPETEDHALLWAY},
    {"hallway", EFX_REVERB_PRESET_HALLWAY},
    {"stonecorridor", EFX_REVERB_PRESET_STONECORRIDOR},
    {"alley", EFX_REVERB_PRESET_ALLEY},
    {"forest", EFX_REVERB_PRESET_FOREST},
    {"city", EFX_REVERB_PRESET_CITY},
    {"mountains", EFX_REVERB_PRESET_MOUNTAINS},
    {"quarry", EFX_REVERB_PRESET_QUARRY},
    {"plain", EFX_REVERB_PRESET_PLAIN},
    {"parkinglot", EFX_REVERB_PRESET_PARKINGLOT},
    {"sewerpipe", EFX_REVERB_PRESET_SEWERPIPE},
    {"underwater", EFX_REVERB_PRESET_UNDERWATER},
};
static_assert(sizeof(kPresets) / sizeof(kPresets[0]) == 21, "one row per named preset");

FMOD_VECTOR vec(float x, float y, float z) {
    FMOD_VECTOR v;
    v.x = x, v.y = y, v.z = z;
    return v;
}

}  // namespace

// Allocated on the heap and never freed, so it stays usable while static objects are destroyed. It
// is recursive because locked methods call other locked methods, e.g. playSound → play → update.
std::recursive_mutex& kavAudioLock() {
    static std::recursive_mutex* lock = new std::recursive_mutex();
    return *lock;
}

#define KAV_LOCK std::lock_guard<std::recursive_mutex> kavLock(kavAudioLock())

KavAudio* KavAudio::getInstance() {
    KAV_LOCK;
    if (s_player == nullptr) {
        s_player = new KavAudio();
    }
    return s_player;
}

// Deleting the player releases the FMOD system. A later getInstance builds a fresh, empty player,
// so ids handed out earlier no longer find a record.
void KavAudio::destroyInstance() {
    KAV_LOCK;
    delete s_player;
    s_player = nullptr;
}

KavAudio::KavAudio() {
    installSoundDecoder();
    FMOD::System_Create(&m_system);
    m_system->init(4095, FMOD_INIT_NORMAL, nullptr);
    m_system->setDSPBufferSize(40960, 16);
}

KavAudio::~KavAudio() {
    m_groups.clear();
    m_sounds.clear();
    m_system->release();  // closes: every sound, channel and group goes
}

// The pointer points into a record owned by the map; it is valid only until stop or update erases
// that record.
KavSound* KavAudio::find(int id) {
    auto it = m_sounds.find(id);
    return it != m_sounds.end() ? it->second.get() : nullptr;
}

// Each call with a non-empty name creates a new group under the master, even when the name is
// already known. Because play calls this for every sound, a name maps to the group of the latest
// sound played under it. An empty name or a failed creation yields the master group.
FMOD::ChannelGroup* KavAudio::makeGroup(const std::string& name) {
    FMOD::ChannelGroup* master = nullptr;
    m_system->getMasterChannelGroup(&master);
    if (name.empty()) {
        return master;
    }
    FMOD::ChannelGroup* group = nullptr;
    if (m_system->createChannelGroup(name.c_str(), &group) != FMOD_OK) {
        return master;
    }
    master->addGroup(group, true, nullptr);
    m_groups[name] = group;  // an earlier group of that name stays under the master
    return group;
}

// The record is stored before playing. If playSound yields no channel, the update() below finds
// nothing playing, so it releases the sound and erases the record; the returned id then names
// nothing. m_nextId advances only after the record is stored under its current value.
int KavAudio::play(FMOD::Sound* sound, const std::string& kind, const std::string& group, bool loop,
                   bool setDistances, float minDistance, float maxDistance, bool startPaused) {
    auto record = std::make_shared<KavSound>();
    record->sound = sound;
    record->kind = kind;
    const int id = m_nextId;
    m_sounds[id] = record;
    FMOD::ChannelGroup* target = makeGroup(group);
    if (loop) {
        sound->setMode(FMOD_LOOP_NORMAL);
    }
    if (setDistances) {
        // Distances are set on the sound itself, not on the channel.
        sound->set3DMinMaxDistance(minDistance, maxDistance);
    }
    m_system->playSound(sound, nullptr, startPaused, &record->channel);
    if (record->channel != nullptr) {
        record->channel->setChannelGroup(target);
        // Starting paused lets the channel be moved into its group before it is heard; it is
        // unpaused only after that.
        if (startPaused) {
            record->channel->setPaused(false);
        }
    }
    update();
    ++m_nextId;
    return id;
}

int KavAudio::playSound(const std::string& path, const std::string& form, const std::string& group, bool loop,
                        bool defaultRolloff, float minDistance, float maxDistance) {
    KAV_LOCK;
    // Example: form "3d" with defaultRolloff false gives FMOD_3D | FMOD_3D_LINEARROLLOFF. Any form
    // other than "3d" or "2d" uses FMOD_DEFAULT. The form is also stored as the record's kind,
    // which updateDistanceLevels reads. Returns 0 when the sound cannot be created.
    FMOD_MODE mode = form == "3d" ? FMOD_3D : form == "2d" ? FMOD_2D : FMOD_DEFAULT;
    if (!defaultRolloff) {
        mode |= FMOD_3D_LINEARROLLOFF;
    }
    FMOD::Sound* sound = nullptr;
    if (m_system->createSound(path.c_str(), mode, nullptr, &sound) != FMOD_OK) {
        return 0;
    }
    return play(sound, form, group, loop, true, minDistance, maxDistance, false);
}

int KavAudio::playFromMemory(const uint8_t* data, int length, const std::string& group, bool loop,
                             bool defaultRolloff, float minDistance, float maxDistance) {
    KAV_LOCK;
    // Null data or a length of zero or less returns 0 before FMOD is touched.
    if (data == nullptr || length <= 0) {
        return 0;
    }
    FMOD_MODE mode = FMOD_3D | FMOD_OPENMEMORY | FMOD_OPENONLY;
    if (!defaultRolloff) {
        mode |= FMOD_3D_LINEARROLLOFF;
    }
    FMOD_CREATESOUNDEXINFO info;
    info.length = static_cast<unsigned int>(length);
    FMOD::Sound* sound = nullptr;
    if (m_system->createStream(reinterpret_cast<const char*>(data), mode, &info, &sound) != FMOD_OK) {
        return 0;
    }
    // The kind "3d" keeps this sound out of the distance-level sweep.
    return play(sound, "3d", group, loop, true, minDistance, maxDistance, false);
}

int KavAudio::playMusic(const std::string& path, const std::string& group, bool loop) {
    KAV_LOCK;
    FMOD::Sound* sound = nullptr;
    if (m_system->createSound(path.c_str(), FMOD_DEFAULT, nullptr, &sound) != FMOD_OK) {
        return 0;
    }
    // Music is stored as kind "music", has no distances set and starts paused so its group is
    // assigned first.
    return play(sound, "music", group, loop, false, 0, 0, true);
}

// An unknown id or a record without a channel reports false.
bool KavAudio::isPlaying(int id) {
    KAV_LOCK;
    KavSound* s = find(id);
    bool playing = false;
    if (s != nullptr && s->channel != nullptr) {
        s->channel->isPlaying(&playing);
    }
    return playing;
}

// Unlike update(), this runs only the FMOD system update, so other finished sounds stay until the
// next sweep.
void KavAudio::stop(int id) {
    KAV_LOCK;
    KavSound* s = find(id);
    if (s == nullptr) {
        return;
    }
    if (s->channel != nullptr) {
        s->channel->stop();
    }
    s->sound->release();
    m_sounds.erase(id);
    m_system->update();
}

// Shared body of the per-channel setters. An unknown id or a missing channel is ignored. After the
// change only the FMOD system is updated, not the sweep in update().
#define KAV_CHANNEL_CALL(call)                       \
    KAV_LOCK;                                        \
    KavSound* s = find(id);                          \
    if (s == nullptr || s->channel == nullptr) {     \
        return;                                      \
    }                                                \
    s->channel->call;                                \
    m_system->update()

void KavAudio::setVolume(int id, float volume) {
    KAV_CHANNEL_CALL(setVolume(volume));
}

void KavAudio::setPitch(int id, float pitch) {
    KAV_CHANNEL_CALL(setPitch(pitch));
}

void KavAudio::setPan(int id, float pan) {
    KAV_CHANNEL_CALL(setPan(pan));
}

void KavAudio::set3DLevel(int id, float level) {
    KAV_CHANNEL_CALL(set3DLevel(level));
}

void KavAudio::set3DMinMaxDistance(int id, float minDistance, float maxDistance) {
    KAV_CHANNEL_CALL(set3DMinMaxDistance(minDistance, maxDistance));
}

#undef KAV_CHANNEL_CALL

void KavAudio::set3DPosition(int id, float x, float y, float z) {
    KAV_LOCK;
    KavSound* s = find(id);
    if (s == nullptr || s->channel == nullptr) {
        return;
    }
    const FMOD_VECTOR position = vec(x, y, z);
    // Passing null for velocity leaves the channel's velocity as it was. The full update() below
    // also sweeps finished sounds and recomputes distance levels.
    s->channel->set3DAttributes(&position, nullptr);
    update();
}

void KavAudio::set3DVelocity(int id, float x, float y, float z) {
    KAV_LOCK;
    KavSound* s = find(id);
    if (s == nullptr || s->channel == nullptr) {
        return;
    }
    const FMOD_VECTOR velocity = vec(x, y, z);
    s->channel->set3DAttributes(nullptr, &velocity);
    update();
}

void KavAudio::set3DSettings(float doppler, float distanceFactor, float rolloff) {
    KAV_LOCK;
    m_system->set3DSettings(doppler, distanceFactor, rolloff);
}

void KavAudio::setListenerPosition(float x, float y, float z) {
    KAV_LOCK;
    const FMOD_VECTOR v = vec(x, y, z);
    // Only listener 0 is ever set or read in this file.
    m_system->set3DListenerAttributes(0, &v, nullptr, nullptr, nullptr);
    update();
}

void KavAudio::setListenerVelocity(float x, float y, float z) {
    KAV_LOCK;
    const FMOD_VECTOR v = vec(x, y, z);
    m_system->set3DListenerAttributes(0, nullptr, &v, nullptr, nullptr);
    update();
}

void KavAudio::setListenerForward(float x, float y, float z) {
    KAV_LOCK;
    const FMOD_VECTOR v = vec(x, y, z);
    m_system->set3DListenerAttributes(0, nullptr, nullptr, &v, nullptr);
    update();
}

// Maps degrees to a unit forward vector in the x–z plane. Example: 135 gives t = 45° in radians,
// so s = c ≈ 0.707; the 90–180 branch returns (0.707, 0, -0.707). 0 gives (0, 0, 1) and 90 gives
// (1, 0, 0).
FMOD_VECTOR KavAudio::forwardForAngle(float a) {
    // The negated test also sends NaN to the zero vector; 360 itself counts as out of range.
    if (!(a >= 0.0f && a < 360.0f)) {
        return vec(0, 0, 0);
    }
    const double t = std::fmod(static_cast<double>(a), 90.0) * 3.1415926 / 180.0;
    const auto s = static_cast<float>(std::sin(t));
    const auto c = static_cast<float>(std::cos(t));
    if (a < 90.0f) {
        return vec(s, 0, c);
    }
    if (a < 180.0f) {
        return vec(c, 0, -s);
    }
    if (a < 270.0f) {
        return vec(-s, 0, -c);
    }
    return vec(-c, 0, s);
}

void KavAudio::setListenerAngle(float degrees) {
    KAV_LOCK;
    const FMOD_VECTOR forward = forwardForAngle(degrees);
    m_system->set3DListenerAttributes(0, nullptr, nullptr, &forward, nullptr);
    update();
}

// An empty name mutes the master group. An unknown name does nothing. A known name reaches only
// the latest group created under it.
void KavAudio::setGroupMute(bool mute, const std::string& name) {
    KAV_LOCK;
    FMOD::ChannelGroup* group = nullptr;
    if (name.empty()) {
        m_system->getMasterChannelGroup(&group);
    } else {
        auto it = m_groups.find(name);
        if (it == m_groups.end()) {
            return;
        }
        group = it->second;
    }
    group->setMute(mute);
    m_system->update();
}

// An unknown name yields nullptr, and setReverbPreset passes that on unchanged.
const FMOD_REVERB_PROPERTIES* KavAudio::reverbPreset(const std::string& name) {
    for (const Preset& p : kPresets) {
        if (name == p.name) {
            return &p.properties;
        }
    }
    return nullptr;
}

void KavAudio::setReverbPreset(const std::string& name) {
    KAV_LOCK;
    m_system->setReverbProperties(0, reverbPreset(name));
    update();
}

// Examples: d = 15 gives 0.5; d = 25 gives 1.5, capped to 1; d = 10.5 gives 0.05, below 0.1, so 0.
// Any distance of 10 or less also gives 0.
float KavAudio::levelForDistance(float d) {
    float level = (d - 10.0f) * 0.1f;
    if (level > 1.0f) {
        level = 1.0f;
    }
    if (level < 0.1f) {
        level = 0.0f;
    }
    return level;
}

// Takes no lock of its own; it runs only from update() while the lock is held. Only playing
// records of kind "2d" are adjusted, by their distance to listener 0.
void KavAudio::updateDistanceLevels() {
    FMOD_VECTOR listener;
    m_system->get3DListenerAttributes(0, &listener, nullptr, nullptr, nullptr);
    for (auto& entry : m_sounds) {
        KavSound& s = *entry.second;
        bool playing = false;
        if (s.kind != "2d" || s.channel == nullptr || s.channel->isPlaying(&playing) != FMOD_OK || !playing) {
            continue;
        }
        FMOD_VECTOR position;
        s.channel->get3DAttributes(&position, nullptr);
        const float dx = position.x - listener.x, dy = position.y - listener.y, dz = position.z - listener.z;
        s.channel->set3DLevel(levelForDistance(std::sqrt(dx * dx + dy * dy + dz * dz)));
    }
}

// Sweeps every record whose channel is missing or no longer playing: it stops the channel,
// releases the sound and erases the record. It then refreshes the distance levels and returns
// FMOD's result code of the final system update (FMOD_OK is 0).
int KavAudio::update() {
    KAV_LOCK;
    for (auto it = m_sounds.begin(); it != m_sounds.end();) {
        KavSound& s = *it->second;
        bool playing = false;
        if (s.channel != nullptr) {
            s.channel->isPlaying(&playing);
        }
        if (!playing) {
            if (s.channel != nullptr) {
                s.channel->stop();
            }
            s.sound->release();
            it = m_sounds.erase(it);
            m_system->update();
        } else {
            ++it;
        }
    }
    updateDistanceLevels();
    return m_system->update();
}

// Returns nullptr for an unknown id. The channel belongs to FMOD and can go stale after the next
// sweep.
FMOD::Channel* KavAudio::channelOf(int id) {
    KAV_LOCK;
    KavSound* s = find(id);
    return s != nullptr ? s->channel : nullptr;
}

// Returns the latest group created under the name. The master group is never stored here, so an
// empty name gives nullptr.
FMOD::ChannelGroup* KavAudio::groupOf(const std::string& name) {
    KAV_LOCK;
    auto it = m_groups.find(name);
    return it != m_groups.end() ? it->second : nullptr;
}

size_t KavAudio::soundCount() {
    KAV_LOCK;
    return m_sounds.size();
}

// ---------------------------------------------------------------------------
// The facade.

ZemAudioEngine* ZemAudioEngine::getInstance() {
    KAV_LOCK;
    if (s_facade == nullptr) {
        s_facade = new ZemAudioEngine();
    }
    return s_facade;
}

// Destroys the player together with the facade. Calling it again is a no-op.
void ZemAudioEngine::destroyInstance() {
    KAV_LOCK;
    if (s_facade == nullptr) {
        return;
    }
    KavAudio::destroyInstance();
    delete s_facade;
    s_facade = nullptr;
}

// Runs `body` with the player while the facade exists.
#define ZEM_FORWARD(fallback, body)          \
    KAV_LOCK;                                \
    if (s_facade == nullptr) {               \
        return fallback;                     \
    }                                        \
    KavAudio* player = KavAudio::getInstance(); \
    body

bool ZemAudioEngine::isPlaying(int id) {
    ZEM_FORWARD(false, return player->isPlaying(id));
}

int ZemAudioEngine::playMusic(const char* path, const char* group, bool loop) {
    ZEM_FORWARD(0, return player->playMusic(text(path), text(group), loop));
}

int ZemAudioEngine::playSound(const char* path, const char* group, bool loop, bool defaultRolloff, float minDistance,
                              float maxDistance) {
    // Always passes form "3d", so sounds started here never get distance levels from the sweep.
    ZEM_FORWARD(0, return player->playSound(text(path), "3d", text(group), loop, defaultRolloff, minDistance,
                                            maxDistance));
}

int ZemAudioEngine::playFromMemory(const uint8_t* data, int length, const char* group, bool loop,
                                   bool defaultRolloff, float minDistance, float maxDistance) {
    ZEM_FORWARD(0, return player->playFromMemory(data, length, text(group), loop, defaultRolloff, minDistance,
                                                 maxDistance));
}

void ZemAudioEngine::muteGroup(const char* name) {
    // A null or empty name mutes the master group, which holds every other group.
    ZEM_FORWARD(, player->setGroupMute(true, text(name)));
}

void ZemAudioEngine::unmuteGroup(const char* name) {
    ZEM_FORWARD(, player->setGroupMute(false, text(name)));
}

void ZemAudioEngine::setVolume(int id, float value) {
    ZEM_FORWARD(, player->setVolume(id, value));
}

void ZemAudioEngine::setPitch(int id, float value) {
    ZEM_FORWARD(, player->setPitch(id, value));
}

void ZemAudioEngine::setPan(int id, float value) {
    ZEM_FORWARD(, player->setPan(id, value));
}

void ZemAudioEngine::set3DLevel(int id, float value) {
    ZEM_FORWARD(, player->set3DLevel(id, value));
}

void ZemAudioEngine::set3DMinMaxDistance(int id, float minDistance, float maxDistance) {
    ZEM_FORWARD(, player->set3DMinMaxDistance(id, minDistance, maxDistance));
}

void ZemAudioEngine::set3DPosition(int id, float x, float y, float z) {
    ZEM_FORWARD(, );
    // Each coordinate equal to -10000 is replaced by the stored listener coordinate. Example: with
    // the listener at (1, 2, 3), (-10000, 5, -10000) becomes (1, 5, 3).
    const float* last = s_facade->m_listener;
    player->set3DPosition(id, x == -10000.0f ? last[0] : x, y == -10000.0f ? last[1] : y,
                          z == -10000.0f ? last[2] : z);
}

void ZemAudioEngine::set3DVelocity(int id, float x, float y, float z) {
    ZEM_FORWARD(, player->set3DVelocity(id, x, y, z));
}

void ZemAudioEngine::set3DSettings(float doppler, float distanceFactor, float rolloff) {
    ZEM_FORWARD(, player->set3DSettings(doppler, distanceFactor, rolloff));
}

void ZemAudioEngine::setListenerPosition(float x, float y, float z) {
    ZEM_FORWARD(, );
    // Stored first so that set3DPosition can substitute these values. The stored values change
    // only through this facade call.
    s_facade->m_listener[0] = x;
    s_facade->m_listener[1] = y;
    s_facade->m_listener[2] = z;
    player->setListenerPosition(x, y, z);
}

void ZemAudioEngine::setListenerVelocity(float x, float y, float z) {
    ZEM_FORWARD(, player->setListenerVelocity(x, y, z));
}

void ZemAudioEngine::setListenerForward(float x, float y, float z) {
    ZEM_FORWARD(, player->setListenerForward(x, y, z));
}

void ZemAudioEngine::setListenerAngle(float degrees) {
    ZEM_FORWARD(, player->setListenerAngle(degrees));
}

void ZemAudioEngine::setReverbPreset(const char* name) {
    ZEM_FORWARD(, player->setReverbPreset(text(name)));
}

void ZemAudioEngine::stop(int id) {
    ZEM_FORWARD(, player->stop(id));
}
