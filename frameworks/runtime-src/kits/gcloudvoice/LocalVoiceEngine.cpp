// The voice-message engine of this build: messages live in a folder of the
// user's data folder ("GVoiceService/<application id>/<file id>"), uploads
// and downloads are copies, recordings are silence, playback is timed
// without sound and there is no speech recogniser. See GCloudVoice.h.
#include "gcloudvoice/LocalVoiceEngine.h"
#include "gcloudvoice/WaveFile.h"

#include "platform/FileUtilsPlatform.h"

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace gcloud_voice {
namespace {

namespace platform = tarvo2d::platform;
using Clock = std::chrono::steady_clock;

// Upper bound in seconds for every recording, used both when maxSeconds is 0 and when it asks for
// more.
constexpr int kRecordingCapSeconds = 60;
constexpr int kRecordingSampleRate = 16000;
// readWholeFile refuses anything larger (16 MiB), so uploads, downloads and playback never load
// more than this.
constexpr int64_t kLargestMessage = 16 * 1024 * 1024;
// Longest file id accepted from callers; ids this engine makes are 40 characters.
constexpr size_t kLongestFileId = 128;

bool isEmpty(const char* text) {
    return text == nullptr || text[0] == '\0';
}

// Letters, digits, '-' and '_' only: names that are safe as one path
// component on every file system.
bool isPlainName(const std::string& text, size_t longest) {
    // With '.' and '/' excluded, an application id or file id can never be ".." or hold a
    // separator, so appending it to the store folder stays inside that folder.
    if (text.empty() || text.size() > longest) {
        return false;
    }
    for (char c : text) {
        const bool plain = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                           c == '-' || c == '_';
        if (!plain) {
            return false;
        }
    }
    return true;
}

// False when the file cannot be opened, is empty, exceeds kLargestMessage or reads short, so an
// empty file counts as unreadable.
bool readWholeFile(const std::string& path, std::vector<uint8_t>* bytes) {
    std::unique_ptr<platform::ReadableFile> file = platform::openFileForReading(path);
    if (!file) {
        return false;
    }
    const int64_t size = file->size();
    if (size <= 0 || size > kLargestMessage) {
        return false;
    }
    bytes->resize(static_cast<size_t>(size));
    return file->read(bytes->data(), bytes->size()) == bytes->size();
}

// Creates `path` and the folders above it that are missing.
void makeDirectories(const std::string& path) {
    // Starting the search at 1 skips a leading '/': "/a/b/c" makes "/a", then "/a/b", then the
    // final call makes "/a/b/c". Results of makeDirectory are not checked here.
    for (size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1)) {
        platform::makeDirectory(path.substr(0, slash));
    }
    platform::makeDirectory(path);
}

// 64-bit FNV-1a starting from `hash`, with the standard FNV prime as multiplier; fileIdFor runs it
// from two different starting values.
uint64_t fnv1a64(const std::vector<uint8_t>& bytes, uint64_t hash) {
    for (uint8_t b : bytes) {
        hash ^= b;
        hash *= 1099511628211ull;
    }
    return hash;
}

// 40 lowercase hexadecimal digits naming the content: two 64-bit hashes
// and the length, so equal messages share one id.
std::string fileIdFor(const std::vector<uint8_t>& bytes) {
    char text[41];
    // Each %016llx fills exactly 16 digits and the length is masked to 32 bits so %08llx fills 8,
    // giving 40 characters plus the terminator; a 100-byte message ends in "00000064".
    std::snprintf(text, sizeof text, "%016llx%016llx%08llx",
                  static_cast<unsigned long long>(fnv1a64(bytes, 14695981039346656037ull)),
                  static_cast<unsigned long long>(fnv1a64(bytes, 0x84222325cbf29ce4ull)),
                  static_cast<unsigned long long>(bytes.size() & 0xffffffffu));
    return text;
}

// Message operations open up only after SetAppInfo, Init, SetMode(kModeMessages), ApplyMessageKey
// and then a Poll; reports of started work wait in _completions until Poll delivers them.
class LocalVoiceEngine final : public IGCloudVoiceEngine {
public:
    int SetAppInfo(const char* appID, const char* appKey, const char* openID) override {
        // Only the application id is kept, and it must be a plain name because it becomes a folder
        // name; the key and open id are only checked for being non-empty.
        if (isEmpty(appID) || isEmpty(appKey) || isEmpty(openID) || !isPlainName(appID, 64)) {
            return kErrorParameter;
        }
        _appId = appID;
        _hasAppInfo = true;
        return kResultOk;
    }

    int Init() override {
        if (!_hasAppInfo) {
            return kErrorNotInitialised;
        }
        const std::string home = platform::userDataHome();
        if (home.empty()) {
            return kErrorFile;
        }
        // Home "/data/u" and id "game1" give "/data/u/GVoiceService/game1/"; the trailing slash
        // lets file ids be appended directly, and it is dropped for makeDirectories.
        _storeDir = home + "/GVoiceService/" + _appId + "/";
        makeDirectories(_storeDir.substr(0, _storeDir.size() - 1));
        _initialised = true;
        return kResultOk;
    }

    int SetNotify(IGCloudVoiceNotify* notify) override {
        _notify = notify;
        return kResultOk;
    }

    int SetMode(int mode) override {
        if (mode != kModeRealTime && mode != kModeMessages) {
            return kErrorParameter;
        }
        _mode = mode;
        return kResultOk;
    }

    // Nothing is requested; the key counts as applied when the queued completion runs in a later
    // Poll, so message operations answer kErrorNoMessageKey until then. Each call queues another
    // completion.
    int ApplyMessageKey(int /*msTimeout*/) override {
        if (!_initialised) {
            return kErrorNotInitialised;
        }
        if (_mode != kModeMessages) {
            return kErrorWrongMode;
        }
        queue([this](IGCloudVoiceNotify* notify) {
            // Set inside the completion, so it happens even when no notify object is set at Poll
            // time.
            _keyApplied = true;
            if (notify != nullptr) {
                notify->OnApplyMessageKey(kMessageKeyApplied);
            }
        });
        return kResultOk;
    }

    int Poll() override {
        // Checked before draining, so a playback that has just ended is reported in this same
        // Poll.
        if (_playing && Clock::now() >= _playbackEnd) {
            _playing = false;
            const std::string path = _playbackPath;
            queue([path](IGCloudVoiceNotify* notify) {
                if (notify != nullptr) {
                    notify->OnPlayRecordedFile(kPlaybackDone, path.c_str());
                }
            });
        }
        // A notification may start new work; that waits for the next Poll.
        std::deque<Completion> due;
        due.swap(_completions);
        for (Completion& completion : due) {
            // The notify object is read now, not when the work was queued, so whatever SetNotify
            // set last receives it; with null, each completion still runs.
            completion(_notify);
        }
        return kResultOk;
    }

    int StartRecording(const char* filePath, int maxSeconds, int /*flags*/) override {
        // Readiness is checked before the arguments, so a not-ready engine reports that reason
        // even for a null path.
        if (const int refused = messageReady()) {
            return refused;
        }
        if (isEmpty(filePath) || maxSeconds < 0) {
            return kErrorParameter;
        }
        if (_recording) {
            return kErrorBusy;
        }
        _recording = true;
        _recordPath = filePath;
        _recordStart = Clock::now();
        // 0 or anything above 60 becomes 60: maxSeconds 90 gives 60, while 10 stays 10.
        _recordCap = maxSeconds == 0 || maxSeconds > kRecordingCapSeconds ? kRecordingCapSeconds : maxSeconds;
        return kResultOk;
    }

    int StopRecording(int /*flags*/) override {
        if (!_recording) {
            return kErrorNotRecording;
        }
        // Cleared before writing, so a failed write still ends the recording; nothing is queued,
        // the result is immediate.
        _recording = false;
        const double seconds = std::chrono::duration<double>(Clock::now() - _recordStart).count();
        const double kept = seconds < _recordCap ? seconds : _recordCap;
        // Elapsed time is clipped to the cap: 75 s against a 60 s cap gives 960000 frames, a
        // 1,920,044-byte file.
        const auto frames = static_cast<uint32_t>(kept * kRecordingSampleRate);
        const std::vector<uint8_t> wave = makeSilentWave(kRecordingSampleRate, frames);
        return platform::writeFileReplacing(_recordPath, wave.data(), wave.size()) ? kResultOk : kErrorFile;
    }

    int UploadRecordedFile(const char* filePath, int /*msTimeout*/, int /*permanent*/, int /*flags*/) override {
        if (const int refused = messageReady()) {
            return refused;
        }
        if (isEmpty(filePath)) {
            return kErrorParameter;
        }
        std::vector<uint8_t> bytes;
        // Unreadable, empty or oversized files are refused at once and produce no callback.
        if (!readWholeFile(filePath, &bytes)) {
            return kErrorFile;
        }
        const std::string fileId = fileIdFor(bytes);
        // The copy happens now; only the report waits for Poll. Equal contents map to one id, so
        // uploading the same message again rewrites the same stored file.
        const bool stored = platform::writeFileReplacing(_storeDir + fileId, bytes.data(), bytes.size());
        // Copied into the closure because the caller's pointer need not live until Poll.
        const std::string path = filePath;
        queue([path, fileId, stored](IGCloudVoiceNotify* notify) {
            if (notify != nullptr) {
                notify->OnUploadFile(stored ? kUploadDone : kUploadFailed, path.c_str(),
                                     stored ? fileId.c_str() : "");
            }
        });
        return kResultOk;
    }

    int DownloadRecordedFile(const char* fileID, const char* downloadFilePath, int /*msTimeout*/,
                             int /*flags*/) override {
        if (const int refused = messageReady()) {
            return refused;
        }
        // The id must be a plain name before it is appended to _storeDir.
        if (isEmpty(fileID) || isEmpty(downloadFilePath) || !isPlainName(fileID, kLongestFileId)) {
            return kErrorParameter;
        }
        std::vector<uint8_t> bytes;
        // The write is tried only after the read succeeds; either failure comes back as
        // kDownloadFailed from Poll, not as an immediate code.
        const bool copied = readWholeFile(_storeDir + fileID, &bytes) &&
                            platform::writeFileReplacing(downloadFilePath, bytes.data(), bytes.size());
        const std::string path = downloadFilePath;
        const std::string fileId = fileID;
        queue([path, fileId, copied](IGCloudVoiceNotify* notify) {
            if (notify != nullptr) {
                notify->OnDownloadFile(copied ? kDownloadDone : kDownloadFailed, path.c_str(), fileId.c_str());
            }
        });
        return kResultOk;
    }

    int PlayRecordedFile(const char* filePath, int /*flags*/) override {
        // Playback needs only Init, not message mode or a message key.
        if (!_initialised) {
            return kErrorNotInitialised;
        }
        if (isEmpty(filePath)) {
            return kErrorParameter;
        }
        std::vector<uint8_t> bytes;
        WaveInfo info;
        // The length comes from the data chunk: 1,920,000 bytes of 16 kHz 16-bit mono play for 60
        // s.
        if (!readWholeFile(filePath, &bytes) || !readWaveInfo(bytes.data(), bytes.size(), &info)) {
            return kErrorFile;
        }
        // A new playback replaces the current one, which reports nothing.
        _playing = true;
        _playbackPath = filePath;
        // Fractional seconds are converted to steady-clock ticks; Poll compares the clock against
        // this point.
        _playbackEnd = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                          std::chrono::duration<double>(info.seconds));
        return kResultOk;
    }

    int StopPlayFile() override {
        if (!_playing) {
            return kErrorNotPlaying;
        }
        // With _playing false, Poll never queues kPlaybackDone for this file.
        _playing = false;
        return kResultOk;
    }

    int SpeechToText(const char* fileID, int /*msTimeout*/, int /*language*/) override {
        if (const int refused = messageReady()) {
            return refused;
        }
        if (isEmpty(fileID) || !isPlainName(fileID, kLongestFileId)) {
            return kErrorParameter;
        }
        const std::string fileId = fileID;
        // Every accepted request completes with kSpeechToTextFailed and an empty text.
        queue([fileId](IGCloudVoiceNotify* notify) {
            if (notify != nullptr) {
                notify->OnSpeechToText(kSpeechToTextFailed, fileId.c_str(), "");
            }
        });
        return kResultOk;
    }

private:
    using Completion = std::function<void(IGCloudVoiceNotify*)>;

    void queue(Completion completion) { _completions.push_back(std::move(completion)); }

    // kResultOk when message operations may run, else the reason.
    int messageReady() const {
        // Reasons are checked in order: Init, then mode, then key.
        if (!_initialised) {
            return kErrorNotInitialised;
        }
        if (_mode != kModeMessages) {
            return kErrorWrongMode;
        }
        return _keyApplied ? kResultOk : kErrorNoMessageKey;
    }

    IGCloudVoiceNotify* _notify = nullptr;
    // Completions queued by operations, run in order and emptied by Poll.
    std::deque<Completion> _completions;
    std::string _appId;
    std::string _storeDir;
    bool _hasAppInfo = false;
    bool _initialised = false;
    bool _keyApplied = false;
    int _mode = kModeRealTime;

    bool _recording = false;
    std::string _recordPath;
    Clock::time_point _recordStart;
    // Seconds, from 1 to kRecordingCapSeconds once StartRecording has set it.
    int _recordCap = kRecordingCapSeconds;

    bool _playing = false;
    std::string _playbackPath;
    Clock::time_point _playbackEnd;
};

}  // namespace

// Each call makes an independent engine with its own queue and state; engines with the same
// application id share only the store folder on disk.
std::unique_ptr<IGCloudVoiceEngine> makeLocalVoiceEngine() {
    return std::make_unique<LocalVoiceEngine>();
}

IGCloudVoiceEngine* GetVoiceEngine() {
    // Lives until the process ends, as the kit's engine does.
    static IGCloudVoiceEngine* engine = makeLocalVoiceEngine().release();
    return engine;
}

}  // namespace gcloud_voice
