// The Wwise-style kit of this build: text banks, event clocks on an audio
// thread, and kept parameters; no sound and no network. See WwiseSound.h.
#include "wwise/WwiseSound.h"

#include "platform/FileUtilsPlatform.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <sstream>
#include <thread>
#include <utility>

// The single stream manager pointer; StreamMgr::Create sets it and StreamManager::Destroy clears
// it.
AK::IAkStreamMgr* AK::IAkStreamMgr::m_pStreamMgr = nullptr;

namespace {

using Clock = std::chrono::steady_clock;
namespace platform = tarvo2d::platform;

// Largest bank file readSmallFile accepts: 1 MiB.
constexpr int64_t kLargestBank = 1024 * 1024;
// Longest event length a bank may declare: one day in milliseconds.
constexpr int64_t kLongestEventMs = 24 * 3600 * 1000;
constexpr size_t kMostMarkers = 256;
constexpr size_t kLongestName = 256;

// 32-bit FNV-1a over the name with ASCII letters lowercased, so "Play_Music" and "play_music" give
// the same id; event, trigger, bank and package ids all come from it.
uint32_t hashName(const std::string& name) {
    uint32_t hash = 2166136261u;
    for (char c : name) {
        const auto byte = static_cast<unsigned char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
        hash ^= byte;
        hash *= 16777619u;
    }
    return hash;
}

std::string text(const char* t) {
    return t != nullptr ? t : "";
}

// wchar_t text (UTF-32 here) as UTF-8.
std::string toUtf8(const wchar_t* wide) {
    std::string out;
    if (wide == nullptr) {
        return out;
    }
    for (; *wide != 0; ++wide) {
        auto c = static_cast<uint32_t>(*wide);
        // Surrogate halves and values past U+10FFFF become U+FFFD. Example: U+00E9 is below 0x800
        // and gives the two bytes C3 A9.
        if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
            c = 0xFFFD;
        }
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
        } else if (c < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (c >> 6)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else if (c < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (c >> 12)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (c >> 18)));
            out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
    }
    return out;
}

// False when the platform cannot open the file, when its size is negative or over kLargestBank, or
// when fewer bytes are read than the size.
bool readSmallFile(const std::string& path, std::string* bytes) {
    std::unique_ptr<platform::ReadableFile> file = platform::openFileForReading(path);
    if (!file) {
        return false;
    }
    const int64_t size = file->size();
    if (size < 0 || size > kLargestBank) {
        return false;
    }
    bytes->resize(static_cast<size_t>(size));
    return file->read(&(*bytes)[0], bytes->size()) == bytes->size();
}

struct Marker {
    int64_t ms;
    std::string label;
};

struct EventDef {
    std::string name;
    int64_t lengthMs = 0;
    std::vector<Marker> markers;  // by time
};

struct Bank {
    std::string name;
    std::vector<uint32_t> events;
    std::vector<uint32_t> triggers;
};

// Parses a text bank; false on any malformed line.
bool parseBank(const std::string& bytes, std::vector<EventDef>* events, std::vector<std::string>* triggers) {
    // Format: blank lines and text after '#' are ignored; "trigger <name>" adds a trigger and
    // "event <name> <lengthMs> [<ms> <label>]..." adds an event. Example: "event Step 500 100 left
    // 300 right" gives length 500 with markers at 100 and 300.
    std::istringstream lines(bytes);
    std::string line;
    while (std::getline(lines, line)) {
        const size_t hash = line.find('#');
        if (hash != std::string::npos) {
            line.erase(hash);
        }
        std::istringstream words(line);
        std::string kind;
        if (!(words >> kind)) {
            continue;
        }
        std::string name;
        // Every non-empty line needs a name; a kind without one fails the whole bank.
        if (!(words >> name) || name.size() > kLongestName) {
            return false;
        }
        if (kind == "trigger") {
            triggers->push_back(name);
            continue;
        }
        if (kind != "event") {
            return false;
        }
        EventDef def;
        def.name = name;
        if (!(words >> def.lengthMs) || def.lengthMs < 0 || def.lengthMs > kLongestEventMs) {
            return false;
        }
        Marker marker;
        // Pairs are read until a number fails to parse; a time past the event's end, more than
        // kMostMarkers markers, an over-long label or a time without its label is rejected.
        while (words >> marker.ms) {
            if (!(words >> marker.label) || marker.ms < 0 || marker.ms > def.lengthMs ||
                def.markers.size() >= kMostMarkers || marker.label.size() > kLongestName) {
                return false;
            }
            def.markers.push_back(marker);
        }
        // Extraction stops either at the end of the line or at a token that is not a number; only
        // the first is accepted, so "event X 500 loud" fails.
        if (!words.eof()) {
            return false;
        }
        // Stable, so markers at the same time keep their order from the line; collectDue depends
        // on the ascending order when it walks markers by index.
        std::stable_sort(def.markers.begin(), def.markers.end(),
                         [](const Marker& a, const Marker& b) { return a.ms < b.ms; });
        events->push_back(std::move(def));
    }
    return true;
}

// One playing event. Its position is elapsedMs plus the time since runningSince while it runs; the
// shared definition keeps it working after its bank is unloaded.
struct Instance {
    AkPlayingID id;
    AkGameObjectID object;
    uint32_t eventId;
    std::string eventName;
    std::shared_ptr<const EventDef> def;
    AkUInt32 flags;
    AkCallbackFunc callback;
    void* cookie;
    int64_t elapsedMs = 0;         // before the current run
    Clock::time_point runningSince;
    bool paused = false;
    bool ended = false;            // stopped: deliver the end now
    // Index of the first marker not yet passed; it only grows, so a marker is never revisited.
    size_t nextMarker = 0;
};

// Holds the resolver and language for the StreamMgr functions, which reach it through the global
// pointer under the kit lock.
class StreamManager final : public AK::IAkStreamMgr {
public:
    void Destroy() override;
    IAkFileLocationResolver* resolver = nullptr;
    std::wstring language;
};

// The kit's whole state, under one lock.
struct Kit {
    // Guards every field here and the stream manager's fields; the audio thread holds it except
    // while running callbacks.
    std::mutex mutex;
    // Wakes the audio thread early from its 2 ms wait.
    std::condition_variable wake;
    // Notified by the audio thread after each pass; settle waits on it.
    std::condition_variable settled;
    bool memory = false, sound = false, music = false, spatial = false, comm = false;
    bool suspended = false;
    // When the clocks froze; read only while suspended is true.
    Clock::time_point suspendedAt;
    int renderCount = 0;
    std::map<uint32_t, std::shared_ptr<const EventDef>> events;
    std::map<uint32_t, std::string> triggerNames;
    std::vector<Bank> banks;
    std::map<AkGameObjectID, std::string> gameObjects;
    std::vector<AkGameObjectID> defaultListeners;
    std::map<AkGameObjectID, AkSoundPosition> positions;
    std::map<std::string, std::string> states;
    std::map<std::pair<AkGameObjectID, std::string>, std::string> switches;
    std::map<std::pair<AkGameObjectID, std::string>, float> rtpc;
    std::map<std::pair<AkGameObjectID, AkGameObjectID>, float> busVolumes;
    std::vector<std::string> triggers;
    std::vector<std::string> actions;
    // Instances in post order; the audio thread removes each once its end has been collected.
    std::vector<Instance> playing;
    // Next id to hand out; wraps past AK_INVALID_PLAYING_ID back to 1.
    AkPlayingID nextPlayingId = 1;
    // True while callbacks run without the lock, so settle does not report idle mid-delivery.
    bool delivering = false;
    // Tells the audio thread to return once playing is empty.
    bool stopping = false;
    std::thread audio;
};

Kit& kit() {
    static Kit* instance = new Kit();  // lives to the end of the process
    return *instance;
}

StreamManager* streamManager() {
    return static_cast<StreamManager*>(AK::IAkStreamMgr::m_pStreamMgr);
}

int64_t elapsedOf(const Instance& i, const Kit& k, Clock::time_point now) {
    if (i.paused) {
        return i.elapsedMs;
    }
    // While suspended the clock stops at suspendedAt, or at runningSince for an instance started
    // during the suspension, so that instance gains nothing. Example: 100 ms stored, running since
    // t, suspended at t + 50 ms gives 150 ms however late `now` is.
    const Clock::time_point until = k.suspended ? std::max(k.suspendedAt, i.runningSince) : now;
    return i.elapsedMs + std::chrono::duration_cast<std::chrono::milliseconds>(until - i.runningSince).count();
}

struct Delivery {
    AkCallbackFunc callback;
    AkCallbackType type;
    AkMarkerCallbackInfo info;
    std::string label;
};

// Collects the callbacks due now and drops ended instances. Under the lock.
std::vector<Delivery> collectDue(Kit& k, Clock::time_point now) {
    // Each Delivery copies what its callback needs, since callbacks run after the lock is
    // released, when the instance may already be gone.
    std::vector<Delivery> due;
    for (auto it = k.playing.begin(); it != k.playing.end();) {
        Instance& i = *it;
        const int64_t elapsed = elapsedOf(i, k, now);
        auto base = [&](AkCallbackType type) {
            Delivery d{i.callback, type, AkMarkerCallbackInfo(), std::string()};
            d.info.pCookie = i.cookie;
            d.info.gameObjID = i.object;
            d.info.playingID = i.id;
            d.info.eventID = i.eventId;
            return d;
        };
        if (!i.ended) {
            // Every marker reached since the last pass is taken now, in time order; without
            // AK_Marker or a callback they are still passed over, so they are not delivered later
            // either.
            while (i.nextMarker < i.def->markers.size() && i.def->markers[i.nextMarker].ms <= elapsed) {
                const Marker& m = i.def->markers[i.nextMarker];
                if ((i.flags & AK_Marker) != 0 && i.callback != nullptr) {
                    Delivery d = base(AK_Marker);
                    // Identifiers are 1-based positions in the sorted marker list; uPosition is
                    // the marker's time in ms.
                    d.info.uIdentifier = static_cast<AkUInt32>(i.nextMarker + 1);
                    d.info.uPosition = static_cast<AkUInt32>(m.ms);
                    d.label = m.label;
                    due.push_back(std::move(d));
                }
                ++i.nextMarker;
            }
        }
        // An ended instance skips its remaining markers but still gets its end-of-event callback
        // if it asked for one; either way it leaves `playing` here.
        if (i.ended || elapsed >= i.def->lengthMs) {
            if ((i.flags & AK_EndOfEvent) != 0 && i.callback != nullptr) {
                due.push_back(base(AK_EndOfEvent));
            }
            it = k.playing.erase(it);
        } else {
            ++it;
        }
    }
    return due;
}

void deliver(std::vector<Delivery>& due) {
    for (Delivery& d : due) {
        if (d.type == AK_Marker) {
            // The label pointer is set only now because Delivery objects move while the vector is
            // built, and a moved string may relocate its characters; `due` outlives the loop.
            d.info.strLabel = d.label.c_str();
        }
        // Runs without the kit lock (see audioThread), so a callback can call back into the kit
        // without blocking on the non-recursive mutex.
        d.callback(d.type, &d.info);
    }
}

// The same tests as collectDue, without changing anything; settle uses it.
bool anythingDue(Kit& k, Clock::time_point now) {
    for (const Instance& i : k.playing) {
        const int64_t elapsed = elapsedOf(i, k, now);
        if (i.ended || elapsed >= i.def->lengthMs ||
            (i.nextMarker < i.def->markers.size() && i.def->markers[i.nextMarker].ms <= elapsed)) {
            return true;
        }
    }
    return false;
}

void audioThread() {
    Kit& k = kit();
    std::unique_lock<std::mutex> lock(k.mutex);
    for (;;) {
        // Each pass collects under the lock, then delivers with the lock released; `delivering`
        // marks that window.
        std::vector<Delivery> due = collectDue(k, Clock::now());
        if (!due.empty()) {
            k.delivering = true;
            lock.unlock();
            deliver(due);
            lock.lock();
            k.delivering = false;
        }
        k.settled.notify_all();
        // Returns only after a pass has emptied `playing`, so the ends Term marked are delivered
        // first.
        if (k.stopping && k.playing.empty()) {
            return;
        }
        // Wakes at least every 2 ms even without a notify; that polling is what moves markers and
        // ends forward, so timing is only as fine as about 2 ms.
        k.wake.wait_for(lock, std::chrono::milliseconds(2));
    }
}

// Ends the instances that `match` picks (their end is delivered next tick).
template <typename Match>
int endInstances(Kit& k, Match match) {
    // Only marks; removal and callbacks happen on the audio thread, so callers never run callbacks
    // themselves. Returns the number marked.
    int count = 0;
    for (Instance& i : k.playing) {
        if (match(i)) {
            i.ended = true;
            ++count;
        }
    }
    if (count > 0) {
        k.wake.notify_all();
    }
    return count;
}

void StreamManager::Destroy() {
    std::lock_guard<std::mutex> lock(kit().mutex);
    // Clears the global only when it still points here, then frees this object.
    if (AK::IAkStreamMgr::m_pStreamMgr == this) {
        AK::IAkStreamMgr::m_pStreamMgr = nullptr;
    }
    delete this;
}

}  // namespace

namespace AK {

namespace MemoryMgr {
void GetDefaultSettings(AkMemSettings& settings) {
    settings = AkMemSettings();
}
AKRESULT Init(AkMemSettings* /*settings*/) {
    std::lock_guard<std::mutex> lock(kit().mutex);
    // A second Init before Term reports AK_AlreadyInitialized and changes nothing.
    if (kit().memory) {
        return AK_AlreadyInitialized;
    }
    kit().memory = true;
    return AK_Success;
}
bool IsInitialized() {
    std::lock_guard<std::mutex> lock(kit().mutex);
    return kit().memory;
}
void Term() {
    std::lock_guard<std::mutex> lock(kit().mutex);
    kit().memory = false;
}
}  // namespace MemoryMgr

namespace StreamMgr {
void GetDefaultSettings(AkStreamMgrSettings& settings) {
    settings = AkStreamMgrSettings();
}
void GetDefaultDeviceSettings(AkDeviceSettings& settings) {
    settings = AkDeviceSettings();
}
IAkStreamMgr* Create(const AkStreamMgrSettings& /*settings*/) {
    std::lock_guard<std::mutex> lock(kit().mutex);
    // Needs the memory manager and allows one manager at a time; otherwise null.
    if (!kit().memory || IAkStreamMgr::m_pStreamMgr != nullptr) {
        return nullptr;
    }
    IAkStreamMgr::m_pStreamMgr = new StreamManager();
    return IAkStreamMgr::m_pStreamMgr;
}
void SetFileLocationResolver(IAkFileLocationResolver* resolver) {
    std::lock_guard<std::mutex> lock(kit().mutex);
    if (StreamManager* m = streamManager()) {
        m->resolver = resolver;
    }
}
IAkFileLocationResolver* GetFileLocationResolver() {
    std::lock_guard<std::mutex> lock(kit().mutex);
    return streamManager() != nullptr ? streamManager()->resolver : nullptr;
}
AKRESULT SetCurrentLanguage(const wchar_t* language) {
    std::lock_guard<std::mutex> lock(kit().mutex);
    // A missing manager or a null or empty language gives AK_Fail.
    if (streamManager() == nullptr || language == nullptr || language[0] == 0) {
        return AK_Fail;
    }
    streamManager()->language = language;
    return AK_Success;
}
const std::wstring& GetCurrentLanguage() {
    // Returned when no manager exists.
    static const std::wstring none;
    std::lock_guard<std::mutex> lock(kit().mutex);
    return streamManager() != nullptr ? streamManager()->language : none;
}
}  // namespace StreamMgr

namespace SoundEngine {

void GetDefaultInitSettings(AkInitSettings& settings) {
    settings = AkInitSettings();
}
void GetDefaultPlatformInitSettings(AkPlatformInitSettings& settings) {
    settings = AkPlatformInitSettings();
}

AKRESULT Init(AkInitSettings* /*settings*/, AkPlatformInitSettings* /*platformSettings*/) {
    Kit& k = kit();
    std::lock_guard<std::mutex> lock(k.mutex);
    if (k.sound) {
        return AK_AlreadyInitialized;
    }
    // Order required: MemoryMgr::Init, then StreamMgr::Create, then this call, which starts the
    // audio thread.
    if (!k.memory || IAkStreamMgr::m_pStreamMgr == nullptr) {
        return AK_Fail;
    }
    k.sound = true;
    k.stopping = false;
    k.suspended = false;
    k.audio = std::thread(audioThread);
    return AK_Success;
}

bool IsInitialized() {
    std::lock_guard<std::mutex> lock(kit().mutex);
    return kit().sound;
}

void Term() {
    Kit& k = kit();
    // The thread is moved out under the lock and joined after releasing it, because the audio
    // thread needs the lock to deliver the ends and exit.
    std::thread audio;
    {
        std::lock_guard<std::mutex> lock(k.mutex);
        if (!k.sound) {
            return;
        }
        // Suspension is lifted and every instance marked ended, so the next pass delivers each end
        // and lets the thread return.
        k.suspended = false;
        endInstances(k, [](const Instance&) { return true; });
        k.stopping = true;
        audio = std::move(k.audio);
    }
    k.wake.notify_all();
    audio.join();  // every end delivered
    std::lock_guard<std::mutex> lock(k.mutex);
    // Banks, events, triggers, game objects, listeners and positions are dropped; states,
    // switches, RTPC values, bus volumes, the trigger and action logs and the render count are
    // kept and stay visible through snapshot.
    k.sound = false;
    k.events.clear();
    k.triggerNames.clear();
    k.banks.clear();
    k.gameObjects.clear();
    k.defaultListeners.clear();
    k.positions.clear();
}

// Declares `k` and the lock in the caller's scope and returns AK_NotInitialized before the engine
// is up, so it fits only functions returning AKRESULT.
#define KIT_READY(k)          \
    Kit& k = kit();           \
    std::lock_guard<std::mutex> lock(k.mutex); \
    if (!k.sound) return AK_NotInitialized

AKRESULT RegisterGameObj(AkGameObjectID id, const char* name) {
    KIT_READY(k);
    // Registering an id again just replaces its name.
    k.gameObjects[id] = text(name);
    return AK_Success;
}

AKRESULT UnregisterGameObj(AkGameObjectID id) {
    KIT_READY(k);
    if (k.gameObjects.erase(id) == 0) {
        return AK_IDNotFound;
    }
    // Forgets the object's position and ends its instances; its switches, RTPC values and bus
    // volumes stay.
    k.positions.erase(id);
    endInstances(k, [id](const Instance& i) { return i.object == id; });
    return AK_Success;
}

AKRESULT UnregisterAllGameObj() {
    KIT_READY(k);
    k.gameObjects.clear();
    k.positions.clear();
    endInstances(k, [](const Instance&) { return true; });
    return AK_Success;
}

AKRESULT SetDefaultListeners(const AkGameObjectID* listeners, AkUInt32 count) {
    KIT_READY(k);
    // A null list with count 0 clears the default listeners.
    if (listeners == nullptr && count > 0) {
        return AK_InvalidParameter;
    }
    k.defaultListeners.assign(listeners, listeners + count);
    return AK_Success;
}

AKRESULT SetPosition(AkGameObjectID id, const AkSoundPosition& position) {
    KIT_READY(k);
    if (k.gameObjects.count(id) == 0) {
        return AK_IDNotFound;
    }
    k.positions[id] = position;
    return AK_Success;
}

AKRESULT SetGameObjectOutputBusVolume(AkGameObjectID emitter, AkGameObjectID listener, float volume) {
    KIT_READY(k);
    if (k.gameObjects.count(emitter) == 0) {
        return AK_IDNotFound;
    }
    k.busVolumes[{emitter, listener}] = volume;
    return AK_Success;
}

AKRESULT SetObjectObstructionAndOcclusion(AkGameObjectID emitter, AkGameObjectID /*listener*/, float obstruction,
                                          float occlusion) {
    KIT_READY(k);
    if (k.gameObjects.count(emitter) == 0) {
        return AK_IDNotFound;
    }
    // Written as negated ranges so NaN is rejected; valid values are checked but not stored.
    if (!(obstruction >= 0 && obstruction <= 1) || !(occlusion >= 0 && occlusion <= 1)) {
        return AK_InvalidParameter;
    }
    return AK_Success;
}

AkUniqueID GetIDFromString(const char* name) {
    return hashName(text(name));
}

AKRESULT LoadBank(const char* name, AkBankID& outBankId) {
    const std::string bankName = text(name);
    // The resolver is fetched and called before KIT_READY takes the lock, since
    // GetFileLocationResolver locks the same non-recursive mutex. A name without a '.' gets
    // ".bnk", so "Main" resolves "Main.bnk".
    IAkFileLocationResolver* resolver = StreamMgr::GetFileLocationResolver();
    std::string path;
    if (!bankName.empty() && resolver != nullptr) {
        path = resolver->resolve(bankName.find('.') == std::string::npos ? bankName + ".bnk" : bankName);
    }
    KIT_READY(k);
    if (bankName.empty()) {
        return AK_InvalidParameter;
    }
    outBankId = hashName(bankName);
    // Loaded banks are matched by hash, so a name differing only in case counts as loaded and is
    // not read again.
    for (const Bank& b : k.banks) {
        if (hashName(b.name) == outBankId) {
            return AK_Success;  // already loaded
        }
    }
    std::string bytes;
    if (path.empty() || !readSmallFile(path, &bytes)) {
        return AK_FileNotFound;
    }
    std::vector<EventDef> events;
    std::vector<std::string> triggers;
    // A bank that fails to parse registers nothing, because the kit changes only after parsing
    // succeeds.
    if (!parseBank(bytes, &events, &triggers)) {
        return AK_Fail;
    }
    Bank bank;
    bank.name = bankName;
    for (EventDef& def : events) {
        const uint32_t id = hashName(def.name);
        bank.events.push_back(id);
        // An event or trigger name already known from another bank is overwritten by this one.
        k.events[id] = std::make_shared<const EventDef>(std::move(def));
    }
    for (const std::string& t : triggers) {
        bank.triggers.push_back(hashName(t));
        k.triggerNames[hashName(t)] = t;
    }
    k.banks.push_back(std::move(bank));
    return AK_Success;
}

AKRESULT UnloadBank(const char* name, const void* /*memory*/) {
    KIT_READY(k);
    const uint32_t id = hashName(text(name));
    for (auto it = k.banks.begin(); it != k.banks.end(); ++it) {
        if (hashName(it->name) == id) {
            for (uint32_t e : it->events) {
                k.events.erase(e);  // playing instances keep their definition
            }
            for (uint32_t t : it->triggers) {
                k.triggerNames.erase(t);
            }
            k.banks.erase(it);
            return AK_Success;
        }
    }
    return AK_IDNotFound;
}

AkPlayingID PostEvent(const char* name, AkGameObjectID gameObject, AkUInt32 flags, AkCallbackFunc callback,
                      void* cookie, AkUInt32 /*externalCount*/, void* /*externals*/, AkPlayingID /*playingId*/) {
    // Not KIT_READY, because failure here is AK_INVALID_PLAYING_ID rather than an AKRESULT; an
    // uninitialized engine, an unknown event and an unregistered game object all give it.
    Kit& k = kit();
    std::lock_guard<std::mutex> lock(k.mutex);
    const uint32_t eventId = hashName(text(name));
    auto def = k.events.find(eventId);
    if (!k.sound || def == k.events.end() || k.gameObjects.count(gameObject) == 0) {
        return AK_INVALID_PLAYING_ID;
    }
    Instance i{};
    i.id = k.nextPlayingId++;
    if (k.nextPlayingId == AK_INVALID_PLAYING_ID) {
        k.nextPlayingId = 1;
    }
    i.object = gameObject;
    i.eventId = eventId;
    i.eventName = def->second->name;
    i.def = def->second;
    i.flags = flags;
    i.callback = callback;
    i.cookie = cookie;
    i.runningSince = Clock::now();
    k.playing.push_back(std::move(i));
    // Wakes the audio thread so a zero-length event or a marker at 0 is handled at once.
    k.wake.notify_all();
    return k.playing.back().id;
}

AKRESULT PostTrigger(const char* trigger, AkGameObjectID gameObject) {
    KIT_READY(k);
    if (k.triggerNames.count(hashName(text(trigger))) == 0) {
        return AK_IDNotFound;
    }
    // Logged as "name@object", e.g. "Jump@7"; the game object is not checked.
    k.triggers.push_back(text(trigger) + "@" + std::to_string(gameObject));
    return AK_Success;
}

AKRESULT ExecuteActionOnEvent(const char* name, int action, AkGameObjectID gameObject, AkTimeMs transitionMs,
                              AkCurveInterpolation curve, AkPlayingID playingId) {
    KIT_READY(k);
    const uint32_t eventId = hashName(text(name));
    // The event must still be loaded, even when instances of it keep playing from an unloaded
    // bank.
    if (k.events.count(eventId) == 0) {
        return AK_IDNotFound;
    }
    // Action 0 stops, 1 pauses, 2 resumes; a playingId of 0 applies to every instance of the event
    // on that object.
    if (action < 0 || action > 2) {
        return AK_InvalidParameter;
    }
    const Clock::time_point now = Clock::now();
    for (Instance& i : k.playing) {
        if (i.eventId != eventId || i.object != gameObject || (playingId != 0 && i.id != playingId)) {
            continue;
        }
        if (action == 0) {
            i.ended = true;
        } else if (action == 1 && !i.paused) {
            // Pausing folds the running time into elapsedMs and resuming restarts the run at now,
            // so paused time does not count; a repeated pause or resume does nothing.
            i.elapsedMs = elapsedOf(i, k, now);
            i.paused = true;
        } else if (action == 2 && i.paused) {
            i.paused = false;
            i.runningSince = now;
        }
    }
    // Logged whether or not any instance matched, e.g. "1 Music 5 200 0".
    k.actions.push_back(std::to_string(action) + " " + text(name) + " " + std::to_string(gameObject) + " " +
                        std::to_string(transitionMs) + " " + std::to_string(static_cast<int>(curve)));
    k.wake.notify_all();
    return AK_Success;
}

void StopPlayingID(AkPlayingID playingId, AkTimeMs /*transitionMs*/, AkCurveInterpolation /*curve*/) {
    Kit& k = kit();
    std::lock_guard<std::mutex> lock(k.mutex);
    // StopPlayingID and StopAll skip the initialized check; without an engine there are no
    // instances to mark.
    endInstances(k, [playingId](const Instance& i) { return i.id == playingId; });
}

void StopAll(AkGameObjectID gameObject) {
    Kit& k = kit();
    std::lock_guard<std::mutex> lock(k.mutex);
    endInstances(k, [gameObject](const Instance& i) { return i.object == gameObject; });
}

AKRESULT GetSourcePlayPosition(AkPlayingID playingId, AkTimeMs* position, bool /*extrapolate*/) {
    KIT_READY(k);
    for (const Instance& i : k.playing) {
        // Found only when the instance was posted with AK_EnableGetSourcePlayPosition; the
        // position is clamped to the event length, and a missing instance, a missing flag or a
        // null `position` gives AK_Fail.
        if (i.id == playingId && (i.flags & AK_EnableGetSourcePlayPosition) != 0 && position != nullptr) {
            *position = static_cast<AkTimeMs>(std::min(elapsedOf(i, k, Clock::now()), i.def->lengthMs));
            return AK_Success;
        }
    }
    return AK_Fail;
}

AKRESULT SetState(const char* group, const char* state) {
    KIT_READY(k);
    if (text(group).empty() || text(state).empty()) {
        return AK_InvalidParameter;
    }
    k.states[text(group)] = text(state);
    return AK_Success;
}

AKRESULT SetSwitch(const char* group, const char* value, AkGameObjectID gameObject) {
    KIT_READY(k);
    if (text(group).empty() || text(value).empty()) {
        return AK_InvalidParameter;
    }
    if (k.gameObjects.count(gameObject) == 0) {
        return AK_IDNotFound;
    }
    k.switches[{gameObject, text(group)}] = text(value);
    return AK_Success;
}

AKRESULT SetRTPCValue(const char* name, AkRtpcValue value, AkGameObjectID gameObject, AkTimeMs /*transitionMs*/,
                      AkCurveInterpolation /*curve*/, bool /*bypass*/) {
    KIT_READY(k);
    if (text(name).empty()) {
        return AK_InvalidParameter;
    }
    // Unlike SetSwitch, the game object need not be registered.
    k.rtpc[{gameObject, text(name)}] = value;
    return AK_Success;
}

AKRESULT RenderAudio(bool /*allowSyncRender*/) {
    KIT_READY(k);
    // Only counted; the audio thread runs on its own timer and is merely woken here.
    ++k.renderCount;
    k.wake.notify_all();
    return AK_Success;
}

AKRESULT Suspend(bool /*renderAnyway*/) {
    KIT_READY(k);
    // A repeated Suspend keeps the first freeze time.
    if (!k.suspended) {
        k.suspended = true;
        k.suspendedAt = Clock::now();
    }
    return AK_Success;
}

AKRESULT WakeupFromSuspend() {
    KIT_READY(k);
    if (k.suspended) {
        const Clock::time_point now = Clock::now();
        // Folds each running instance's frozen position into elapsedMs and restarts it now.
        // Example: 100 ms played before a 5 s suspension is still 100 ms just after waking.
        for (Instance& i : k.playing) {
            if (!i.paused) {
                i.elapsedMs = elapsedOf(i, k, now);
                i.runningSince = now;
            }
        }
        k.suspended = false;
    }
    k.wake.notify_all();
    return AK_Success;
}

#undef KIT_READY

}  // namespace SoundEngine

namespace MusicEngine {
void GetDefaultInitSettings(AkMusicSettings& settings) {
    settings = AkMusicSettings();
}
AKRESULT Init(AkMusicSettings* /*settings*/) {
    std::lock_guard<std::mutex> lock(kit().mutex);
    // Requires SoundEngine::Init; Term only clears the flag.
    if (!kit().sound) {
        return AK_NotInitialized;
    }
    kit().music = true;
    return AK_Success;
}
void Term() {
    std::lock_guard<std::mutex> lock(kit().mutex);
    kit().music = false;
}
}  // namespace MusicEngine

namespace SpatialAudio {
AKRESULT Init(const AkSpatialAudioInitSettings& /*settings*/) {
    std::lock_guard<std::mutex> lock(kit().mutex);
    if (!kit().sound) {
        return AK_NotInitialized;
    }
    kit().spatial = true;
    return AK_Success;
}
}  // namespace SpatialAudio

namespace Comm {
void GetDefaultInitSettings(AkCommSettings& settings) {
    settings = AkCommSettings();
}
AKRESULT Init(const AkCommSettings& /*settings*/) {
    std::lock_guard<std::mutex> lock(kit().mutex);
    // No prerequisite, unlike the music engine and spatial audio.
    kit().comm = true;
    return AK_Success;
}
void Term() {
    std::lock_guard<std::mutex> lock(kit().mutex);
    kit().comm = false;
}
}  // namespace Comm

namespace Local {
Snapshot snapshot() {
    // A copy taken under the lock, so the caller can inspect it while the audio thread keeps
    // running.
    Kit& k = kit();
    std::lock_guard<std::mutex> lock(k.mutex);
    Snapshot s;
    s.memory = k.memory;
    s.stream = IAkStreamMgr::m_pStreamMgr != nullptr;
    s.sound = k.sound;
    s.music = k.music;
    s.spatial = k.spatial;
    s.comm = k.comm;
    s.suspended = k.suspended;
    s.renderCount = k.renderCount;
    for (const Bank& b : k.banks) {
        s.banks.push_back(b.name);
    }
    s.gameObjects = k.gameObjects;
    s.defaultListeners = k.defaultListeners;
    s.positions = k.positions;
    s.states = k.states;
    s.switches = k.switches;
    s.rtpc = k.rtpc;
    s.busVolumes = k.busVolumes;
    s.triggers = k.triggers;
    s.actions = k.actions;
    s.playing = static_cast<int>(k.playing.size());
    if (streamManager() != nullptr) {
        s.language = streamManager()->language;
    }
    return s;
}

bool settle(int timeoutMs) {
    Kit& k = kit();
    // Waits until no callback is being delivered and nothing is due, re-checking after each audio
    // pass; true once idle, otherwise the state at the deadline. With no engine it answers at once
    // with the current state.
    std::unique_lock<std::mutex> lock(k.mutex);
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (k.delivering || anythingDue(k, Clock::now())) {
        if (!k.sound || k.settled.wait_until(lock, deadline) == std::cv_status::timeout) {
            return !k.delivering && !anythingDue(k, Clock::now());
        }
    }
    return true;
}
}  // namespace Local

}  // namespace AK

// ---------------------------------------------------------------------------
// The IO object.

CAkFilePackageLowLevelIOBlocking::~CAkFilePackageLowLevelIOBlocking() {
    Term();
}

AKRESULT CAkFilePackageLowLevelIOBlocking::Init(const AkDeviceSettings& settings, bool /*asyncOpen*/) {
    // Needs a stream manager; installs this object as resolver only when none is set, so a
    // resolver set earlier stays.
    if (AK::IAkStreamMgr::m_pStreamMgr == nullptr) {
        return AK_Fail;
    }
    if (AK::StreamMgr::GetFileLocationResolver() == nullptr) {
        AK::StreamMgr::SetFileLocationResolver(this);
    }
    m_streamCache = settings.bUseStreamCache;
    m_initialized = true;
    return AK_Success;
}

void CAkFilePackageLowLevelIOBlocking::Term() {
    m_packages.clear();
    // Uninstalls itself only while it is still the resolver.
    if (AK::StreamMgr::GetFileLocationResolver() == this) {
        AK::StreamMgr::SetFileLocationResolver(nullptr);
    }
    m_initialized = false;
}

AKRESULT CAkFilePackageLowLevelIOBlocking::AddBasePath(const wchar_t* path) {
    std::string folder = toUtf8(path);
    // The folder must exist as a directory; a '/' is appended so names join directly.
    if (folder.empty() || platform::pathKind(folder) != platform::PathKind::Directory) {
        return AK_Fail;
    }
    if (folder.back() != '/') {
        folder.push_back('/');
    }
    m_basePaths.push_back(folder);
    return AK_Success;
}

std::string CAkFilePackageLowLevelIOBlocking::resolve(const std::string& name) {
    // Plain names only: a name never leaves the base paths.
    if (name.empty() || name[0] == '/' || name.find("..") != std::string::npos || name.find('\\') != std::string::npos) {
        // Any name containing "..", even "Main..bnk", is refused.
        return std::string();
    }
    // Later base paths are searched first, so one added afterwards overrides. Example: with "a/"
    // then "b/", "Main.bnk" tries "b/Main.bnk" before "a/Main.bnk".
    for (auto it = m_basePaths.rbegin(); it != m_basePaths.rend(); ++it) {
        const std::string path = *it + name;
        if (platform::pathKind(path) == platform::PathKind::File) {
            return path;
        }
    }
    return std::string();
}

AKRESULT CAkFilePackageLowLevelIOBlocking::LoadFilePackage(const wchar_t* name, AkUInt32& outPackageId) {
    const std::string packageName = toUtf8(name);
    // Only checks that the file exists under a base path; the package is recorded by the hash of
    // its name and its contents are not read.
    if (resolve(packageName).empty()) {
        return AK_FileNotFound;
    }
    outPackageId = hashName(packageName);
    m_packages[outPackageId] = packageName;
    return AK_Success;
}

AKRESULT CAkFilePackageLowLevelIOBlocking::UnloadFilePackage(AkUInt32 packageId) {
    // An unknown id gives AK_IDNotFound.
    return m_packages.erase(packageId) > 0 ? AK_Success : AK_IDNotFound;
}

AKRESULT CAkFilePackageLowLevelIOBlocking::UnloadAllFilePackages() {
    m_packages.clear();
    return AK_Success;
}
