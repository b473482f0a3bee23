// Hot-update manager.
//
// `tarvo2d::extension::AssetsManagerEx` keeps the game's resources current
// from an update server: it compares the local manifest (packaged, or cached
// by an earlier update in "<storage>/project.manifest") with the server's
// version and full manifests, downloads added and changed assets into the
// temp folder ("<storage>_temp/"), verifies each file, extracts compressed
// assets off the main thread, and installs the whole set into the storage
// folder only once every file arrived and was verified. An interrupted update
// resumes after a restart from "<temp>/project.manifest.temp".
//
// Verification: a script or native verify callback decides when one is set;
// otherwise a file must have the manifest's size (when given) and, when the
// manifest's "md5" is 32 hex digits, that MD5. Installation checks every
// move and delete: a failure reports UpdateFailed and keeps the temp folder,
// so the next update resumes. A cancelled batch reports the units it never
// started as failed. A manager stuck in ReadyToUpdate answers a check with
// NewVersionFound; one in FailedToUpdate prepares the update again when asked
// to update.
//
// A version is installed (its manifest made the local one, UpdateFinished)
// only when every added and changed file of it is in place: downloaded and
// verified (or extracted) for that version, as its temp manifest records,
// and present in the temp folder; otherwise the batch fails with the missing
// files as its failed units. `downloadFailedAssets` retries the failed files
// of the last batch of the current remote version; with none, it runs the
// whole update as `update` does.
//
// Everything is reported to one event callback. Events are snapshots: they
// keep their manager alive and copy its counters when made.
//
// Needs: network/Downloader, assets-manager/Manifest, minizip, OpenSSL (MD5),
// base/AsyncTaskQueues (queue 2 extracts archives), platform/FileUtils.
// Threads: main thread, except archive extraction on the task queue.
#pragma once

#include "assets-manager/Manifest.h"
#include "base/Ref.h"

#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace tarvo2d {

namespace network {
class Downloader;
class DownloadTask;
}  // namespace network

namespace extension {

class AssetsManagerEx;

class EventAssetsManagerEx : public Ref {
public:
    enum class EventCode : int32_t {
        NoLocalManifest = 0,
        ManifestDownloadFailed = 1,
        ManifestParseFailed = 2,
        NewVersionFound = 3,
        AlreadyUpToDate = 4,
        UpdateProgression = 5,
        AssetUpdated = 6,
        AssetUpdateError = 7,
        UpdateFinished = 8,
        UpdateFailed = 9,
        DecompressionFailed = 10,
    };

    EventAssetsManagerEx(const std::string& eventName, AssetsManagerEx* manager, EventCode code,
                         const std::string& assetId = "", const std::string& message = "", int curleCode = 0,
                         int curlmCode = 0);
    ~EventAssetsManagerEx() override;

    EventCode getEventCode() const { return _code; }
    AssetsManagerEx* getAssetsManagerEx() const { return _manager; }
    const std::string& getMessage() const { return _message; }
    const std::string& getAssetId() const { return _assetId; }
    int getCURLECode() const { return _curleCode; }
    int getCURLMCode() const { return _curlmCode; }
    double getDownloadedBytes() const { return _downloadedBytes; }
    double getTotalBytes() const { return _totalBytes; }
    int getTotalFiles() const { return _totalFiles; }
    int getDownloadedFiles() const { return _downloadedFiles; }
    bool isResuming() const { return _resuming; }
    // 0 to 1; 0 while the total is 0.
    float getPercent() const;
    float getPercentByFile() const;

private:
    EventCode _code;
    AssetsManagerEx* _manager;  // retained
    std::string _message;
    std::string _assetId;
    int _curleCode;
    int _curlmCode;
    double _downloadedBytes;
    double _totalBytes;
    int _totalFiles;
    int _downloadedFiles;
    bool _resuming;
};

class AssetsManagerEx : public Ref {
public:
    enum class State : int32_t {
        NotInitialised = 0,
        Unchecked,
        PreDownloadVersion,
        DownloadingVersion,
        VersionLoaded,
        PreDownloadManifest,
        DownloadingManifest,
        ManifestLoaded,
        NeedUpdate,
        ReadyToUpdate,
        Updating,
        Reserved,
        UpToDate,
        FailedToUpdate,
    };

    using VersionCompareHandle = std::function<int(const std::string&, const std::string&)>;
    using VerifyCallback = std::function<bool(const std::string&, ManifestAsset)>;
    using EventCallback = std::function<void(EventAssetsManagerEx*)>;

    AssetsManagerEx(const std::string& manifestUrl, const std::string& storagePath);
    AssetsManagerEx(const std::string& manifestUrl, const std::string& storagePath, VersionCompareHandle handle);
    ~AssetsManagerEx() override;
    static AssetsManagerEx* create(const std::string& manifestUrl, const std::string& storagePath);

    void checkUpdate();
    void update();
    void prepareUpdate();
    void downloadFailedAssets();
    void cancelUpdate();

    bool loadLocalManifest(const std::string& manifestUrl);
    bool loadLocalManifest(Manifest* localManifest, const std::string& storagePath);
    bool loadRemoteManifest(Manifest* remoteManifest);
    Manifest* getLocalManifest() const { return _localManifest; }
    Manifest* getRemoteManifest() const { return _remoteManifest; }

    void setEventCallback(EventCallback callback) { _eventCallback = std::move(callback); }
    void setVerifyCallback(VerifyCallback callback) { _verifyCallback = std::move(callback); }
    void setVersionCompareHandle(VersionCompareHandle handle) { _versionCompareHandle = std::move(handle); }
    void setMaxConcurrentTask(int max) { _maxConcurrentTask = max; }
    int getMaxConcurrentTask() const { return _maxConcurrentTask; }
    State getState() const { return _state; }
    const std::string& getStoragePath() const { return _storagePath; }
    double getTotalBytes() const { return _totalSize; }
    double getDownloadedBytes() const { return _totalDownloaded; }
    int getTotalFiles() const { return _totalToDownload; }
    int getDownloadedFiles() const { return _totalToDownload - _totalWaitToDownload; }
    bool isResuming() const { return _downloadResumed; }

    // The default check of a downloaded file: size, and MD5 when the digest
    // is 32 hex digits.
    static bool verifyAgainstManifest(const std::string& path, const ManifestAsset& asset);
    // Extracts the archive next to itself; entries that are absolute or hold
    // ".." fail the extraction.
    static bool unzipArchive(const std::string& zipPath);

protected:
    virtual void onDownloadError(const network::DownloadTask& task, int errorCode, int errorCodeInternal,
                                 const std::string& errorText);
    virtual void onDownloadProgress(double total, double downloaded, const std::string& url,
                                    const std::string& customId);
    virtual void onDownloadSuccess(const std::string& srcUrl, const std::string& storagePath,
                                   const std::string& customId);

private:
    enum class PendingRequest : uint8_t { NoRequest = 0, CheckRequested = 1, UpdateRequested = 2 };
    struct DecompressJob {
        std::string customId;
        std::string zipPath;
        bool succeeded = false;
    };

    void initialize(const std::string& manifestUrl, const std::string& storagePath);
    void setStoragePath(const std::string& storagePath);
    void dispatchEvent(EventAssetsManagerEx::EventCode code, const std::string& assetId = "",
                       const std::string& message = "", int curleCode = 0, int curlmCode = 0);
    void applyLocalSearchPaths();
    void createWorkManifests();
    void releaseTempManifest();
    void setRemoteManifest(Manifest* manifest);
    bool resolveCachedManifest(Manifest* localOrPackage);
    void fetchVersionFile();
    void onVersionFileLoaded();
    void fetchRemoteManifest();
    void onRemoteManifestLoaded();
    void beginUpdate();
    void startBatchDownload();
    void scheduleNextDownloads();
    void onAssetSucceeded(const std::string& customId, const std::string& storagePath);
    void onAssetFailed(const std::string& customId, const std::string& message, int curleCode, int curlmCode);
    void onAllDownloadsDone();
    void failBatch(const std::string& message);
    void finishSuccessfulUpdate();
    std::vector<std::string> missingFiles() const;
    DownloadUnit unitFor(const std::string& key, const ManifestAsset& asset) const;
    bool installDownloadedFiles(std::string* failure);
    void decompressAsync(const std::string& customId, const std::string& storagePath);
    void updateWithUnits(const DownloadUnits& units);
    bool saveTempManifest();
    void setTempAssetState(const std::string& key, Manifest::DownloadState state);

    State _state = State::NotInitialised;
    std::shared_ptr<network::Downloader> _downloader;
    std::string _storagePath;
    std::string _tempStoragePath;
    std::string _cacheVersionPath;
    std::string _cacheManifestPath;
    std::string _tempManifestPath;
    std::string _manifestUrl;
    Manifest* _localManifest = nullptr;
    Manifest* _tempManifest = nullptr;
    Manifest* _remoteManifest = nullptr;
    PendingRequest _pendingRequest = PendingRequest::NoRequest;
    DownloadUnits _downloadUnits;
    DownloadUnits _failedUnits;
    std::vector<std::string> _queue;
    bool _downloadResumed = false;
    int _maxConcurrentTask = 32;
    int _currConcurrentTask = 0;
    float _percent = 0;
    float _percentByFile = 0;
    bool _totalEnabled = false;
    int _sizeCollected = 0;
    double _totalSize = 0;
    double _totalDownloaded = 0;
    std::unordered_map<std::string, double> _downloadedSize;
    int _totalToDownload = 0;
    int _totalWaitToDownload = 0;
    float _nextSavePoint = 0;
    VersionCompareHandle _versionCompareHandle;
    VerifyCallback _verifyCallback;
    EventCallback _eventCallback;
    bool _inited = false;
    bool _canceled = false;
    std::unordered_map<std::string, std::shared_ptr<const network::DownloadTask>> _downloadingTasks;
};

}  // namespace extension
}  // namespace tarvo2d
