/*
 * Downloads and installs a newer version of the assets that a local manifest describes, working
 * through one state machine in `_state`. Check and update requests fetch the version file, then
 * the remote manifest, through one shared downloader; the `@version` and `@manifest` ids keep
 * those two tasks apart from asset tasks, which carry the asset key. `prepareUpdate` diffs the
 * local manifest against the remote one and turns each added or changed asset into a download unit
 * in the temp folder. Each unit's state is recorded in a temp manifest on disk, so a broken run
 * can resume. Each finished file is verified, and archives are unzipped off the caller's path.
 * Once every unit is in place, `finishSuccessfulUpdate` moves the temp folder's files into storage
 * and makes the remote manifest the local one. `_pendingRequest` keeps a second request from
 * starting while one runs, and every outcome is reported through `dispatchEvent`.
 */
#include "assets-manager/AssetsManagerEx.h"

#include "base/AsyncTaskQueues.h"
#include "base/AutoreleasePool.h"
#include "base/StringUtils.h"
#include "network/Downloader.h"
#include "platform/FileUtils.h"
#include "platform/FileUtilsPlatform.h"
#include "platform/ZipArchive.h"

#include <minizip/unzip.h>
#include <openssl/evp.h>

#include <algorithm>
#include <cctype>
#include <cstdio>

namespace tarvo2d {
namespace extension {

namespace {

// These ids tag the version and manifest download tasks, so that onDownloadSuccess,
// onDownloadError and onDownloadProgress can tell them from asset tasks.
const char* const kVersionId = "@version";
const char* const kManifestId = "@manifest";
// The version file and the temp manifest live in the temp folder. project.manifest in storage is
// the cached manifest that loadLocalManifest prefers over the package's.
const char* const kVersionFileName = "version.manifest";
const char* const kTempManifestFileName = "project.manifest.temp";
const char* const kManifestFileName = "project.manifest";

using Code = EventAssetsManagerEx::EventCode;

// An empty path stays empty, so setStoragePath can fall back to "_temp/"; "a/b" becomes "a/b/".
std::string ensureTrailingSlash(const std::string& path) {
    if (!path.empty() && path.back() != '/') {
        return path + "/";
    }
    return path;
}

// Cuts at the last separator of either kind: "x/y/z.png" gives "x/y". A path with no separator is
// returned whole.
std::string directoryOf(const std::string& path) {
    const size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(0, slash);
}

// Accepts 32 hex digits of either case. Any other md5 text makes verifyAgainstManifest skip the
// hash check.
bool isMd5Hex(const std::string& text) {
    if (text.size() != 32) {
        return false;
    }
    for (char c : text) {
        if (!std::isxdigit(static_cast<unsigned char>(c))) {
            return false;
        }
    }
    return true;
}

// Lower-case hex MD5 of a file; empty when it cannot be read.
std::string md5OfFile(const std::string& path) {
    // Any failure to open, initialise, read or finish gives the empty string.
    // verifyAgainstManifest compares it against 32 hex digits, so such a file never verifies.
    FILE* file = platform::openFile(FileUtils::getInstance()->getSuitableFOpen(path), "rb");
    if (file == nullptr) {
        return {};
    }
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    bool ok = ctx != nullptr && EVP_DigestInit_ex(ctx, EVP_md5(), nullptr) == 1;
    unsigned char buffer[16384];
    size_t count;
    while (ok && (count = std::fread(buffer, 1, sizeof buffer, file)) > 0) {
        ok = EVP_DigestUpdate(ctx, buffer, count) == 1;
    }
    // A read error also ends the loop as end of file would; ferror tells the two apart.
    ok = ok && !std::ferror(file);
    std::fclose(file);
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    ok = ok && EVP_DigestFinal_ex(ctx, digest, &length) == 1;
    EVP_MD_CTX_free(ctx);
    if (!ok) {
        return {};
    }
    static const char* const kHex = "0123456789abcdef";
    std::string hex;
    for (unsigned int i = 0; i < length; ++i) {
        // Each digest byte becomes two digits, high nibble first: 0xA7 gives "a7". The 16 bytes of
        // MD5 give 32 characters.
        hex += kHex[digest[i] >> 4];
        hex += kHex[digest[i] & 15];
    }
    return hex;
}

std::string lowerCase(std::string text) {
    for (char& c : text) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return text;
}

}  // namespace

// ---------------------------------------------------------------------------

EventAssetsManagerEx::EventAssetsManagerEx(const std::string& /*eventName*/, AssetsManagerEx* manager,
                                           EventCode code, const std::string& assetId, const std::string& message,
                                           int curleCode, int curlmCode)
    : _code(code),
      _manager(manager),
      _message(message),
      _assetId(assetId),
      _curleCode(curleCode),
      _curlmCode(curlmCode),
      _downloadedBytes(manager != nullptr ? manager->getDownloadedBytes() : 0),
      _totalBytes(manager != nullptr ? manager->getTotalBytes() : 0),
      _totalFiles(manager != nullptr ? manager->getTotalFiles() : 0),
      _downloadedFiles(manager != nullptr ? manager->getDownloadedFiles() : 0),
      _resuming(manager != nullptr && manager->isResuming()) {
    // The event keeps the manager alive until the event is destroyed, because listeners may query
    // it. The destructor below drops that reference.
    if (_manager != nullptr) {
        _manager->retain();
    }
}

EventAssetsManagerEx::~EventAssetsManagerEx() {
    if (_manager != nullptr) {
        _manager->release();
    }
}

float EventAssetsManagerEx::getPercent() const {
    // Zero when no byte total is known, so an event made before sizes are collected does not
    // divide by zero.
    return _totalBytes > 0 ? static_cast<float>(_downloadedBytes / _totalBytes) : 0.0f;
}

float EventAssetsManagerEx::getPercentByFile() const {
    // A fraction, not a percentage: 3 of 12 files gives 0.25.
    return _totalFiles > 0 ? static_cast<float>(_downloadedFiles) / static_cast<float>(_totalFiles) : 0.0f;
}

// ---------------------------------------------------------------------------

AssetsManagerEx::AssetsManagerEx(const std::string& manifestUrl, const std::string& storagePath) {
    initialize(manifestUrl, storagePath);
}

AssetsManagerEx::AssetsManagerEx(const std::string& manifestUrl, const std::string& storagePath,
                                 VersionCompareHandle handle)
    : _versionCompareHandle(std::move(handle)) {
    initialize(manifestUrl, storagePath);
}

AssetsManagerEx* AssetsManagerEx::create(const std::string& manifestUrl, const std::string& storagePath) {
    // The manager is autoreleased, so a caller that does not retain it loses it when the current
    // pool is drained.
    auto* manager = new AssetsManagerEx(manifestUrl, storagePath);
    manager->autorelease();
    return manager;
}

AssetsManagerEx::~AssetsManagerEx() {
    // These callbacks capture this raw pointer. Clearing them leaves the downloader nothing that
    // reaches the destroyed manager.
    _downloader->onTaskError = nullptr;
    _downloader->onTaskProgress = nullptr;
    _downloader->onFileTaskSuccess = nullptr;
    // The temp manifest can be the very object held as the local or remote manifest (prepareUpdate
    // assigns it). It is released only when it is separate, so no object is released twice.
    if (_tempManifest != nullptr && _tempManifest != _localManifest && _tempManifest != _remoteManifest) {
        _tempManifest->release();
    }
    if (_localManifest != nullptr) {
        _localManifest->release();
    }
    if (_remoteManifest != nullptr) {
        _remoteManifest->release();
    }
}

void AssetsManagerEx::initialize(const std::string& manifestUrl, const std::string& storagePath) {
    // The downloader is built with the same cap on concurrent tasks that scheduleNextDownloads
    // enforces.
    network::DownloaderHints hints{_maxConcurrentTask, 45, ".tmp"};
    _downloader = std::make_shared<network::Downloader>(hints);
    _downloader->onTaskError = [this](const network::DownloadTask& task, int code, int internal,
                                      const std::string& text) { onDownloadError(task, code, internal, text); };
    _downloader->onTaskProgress = [this](const network::DownloadTask& task, int64_t, int64_t received,
                                         int64_t expected) {
        // The downloader reports (received, expected); onDownloadProgress takes the total first.
        onDownloadProgress(static_cast<double>(expected), static_cast<double>(received), task.requestURL,
                           task.identifier);
    };
    _downloader->onFileTaskSuccess = [this](const network::DownloadTask& task) {
        onDownloadSuccess(task.requestURL, task.storagePath, task.identifier);
    };
    // The storage paths are set before the manifest loads, because loadLocalManifest reads
    // _cacheManifestPath.
    setStoragePath(storagePath);
    if (!manifestUrl.empty()) {
        loadLocalManifest(manifestUrl);
    }
}

void AssetsManagerEx::setStoragePath(const std::string& storagePath) {
    // For "/data/res" this gives storage "/data/res/", temp "/data/res_temp/", version file
    // "/data/res_temp/version.manifest", cached manifest "/data/res/project.manifest" and temp
    // manifest "/data/res_temp/project.manifest.temp".
    _storagePath = ensureTrailingSlash(storagePath);
    FileUtils::getInstance()->createDirectory(_storagePath);
    _tempStoragePath = _storagePath.empty() ? std::string("_temp/")
                                            : _storagePath.substr(0, _storagePath.size() - 1) + "_temp/";
    FileUtils::getInstance()->createDirectory(_tempStoragePath);
    _cacheVersionPath = _tempStoragePath + kVersionFileName;
    _cacheManifestPath = _storagePath + kManifestFileName;
    _tempManifestPath = _tempStoragePath + kTempManifestFileName;
}

void AssetsManagerEx::dispatchEvent(Code code, const std::string& assetId, const std::string& message, int curleCode,
                                    int curlmCode) {
    // Every outcome event ends the pending request, so a new check or update can start.
    // NewVersionFound ends only a check, because an update goes on to download. Progress and
    // per-asset events leave the request open.
    switch (code) {
        case Code::NewVersionFound:
            if (_pendingRequest == PendingRequest::CheckRequested) {
                _pendingRequest = PendingRequest::NoRequest;
            }
            break;
        case Code::UpdateProgression:
        case Code::AssetUpdated:
            break;
        default:
            _pendingRequest = PendingRequest::NoRequest;
            break;
    }
    if (_eventCallback) {
        auto* event = new EventAssetsManagerEx("", this, code, assetId, message, curleCode, curlmCode);
        const EventCallback callback = _eventCallback;  // may be replaced by the call
        retain();  // the callback may release the manager
        callback(event);
        // The event is released after the callback returns; a listener that keeps it must retain
        // it.
        event->release();
        release();
    }
}

void AssetsManagerEx::applyLocalSearchPaths() {
    if (_localManifest != nullptr && _localManifest->isLoaded()) {
        _localManifest->prependSearchPaths();
    }
}

void AssetsManagerEx::releaseTempManifest() {
    // Only a separately owned temp manifest is released, but the pointer is always cleared.
    if (_tempManifest != nullptr && _tempManifest != _localManifest && _tempManifest != _remoteManifest) {
        _tempManifest->release();
    }
    _tempManifest = nullptr;
}

// Takes over one reference from the caller, either a new manifest or one the caller retained.
void AssetsManagerEx::setRemoteManifest(Manifest* manifest) {
    _failedUnits.clear();  // they were files of the manifest being replaced
    if (_remoteManifest != nullptr) {
        // The alias is cleared first, so the temp manifest does not point at a released object.
        if (_tempManifest == _remoteManifest) {
            _tempManifest = nullptr;
        }
        _remoteManifest->release();
    }
    _remoteManifest = manifest;
}

void AssetsManagerEx::createWorkManifests() {
    // A new work cycle clears the cancel flag left by an earlier batch.
    _inited = true;
    _canceled = false;
    releaseTempManifest();
    _tempManifest = new Manifest();
    // This temp manifest stays in memory even after the manifest download overwrites its file.
    // prepareUpdate uses it to resume.
    _tempManifest->parseFile(_tempManifestPath);
    // If a temp manifest file exists but does not parse, the temp folder is discarded whole and
    // recreated empty.
    if (FileUtils::getInstance()->isFileExist(_tempManifestPath) && !_tempManifest->isLoaded()) {
        FileUtils::getInstance()->removeDirectory(_tempStoragePath);
        _tempManifest->release();
        _tempManifest = nullptr;
        FileUtils::getInstance()->createDirectory(_tempStoragePath);
    }
    // This manifest stays empty until the version file or the remote manifest is parsed into it.
    setRemoteManifest(new Manifest());
}

// A cached manifest from an earlier update replaces the package's unless the
// package is newer. Answers whether a cached manifest was taken or refused.
bool AssetsManagerEx::resolveCachedManifest(Manifest* package) {
    if (!FileUtils::getInstance()->isFileExist(_cacheManifestPath)) {
        return false;
    }
    auto* cached = new Manifest();
    cached->parseFile(_cacheManifestPath);
    if (!cached->isLoaded()) {
        FileUtils::getInstance()->removeFile(_cacheManifestPath);
        cached->release();
        return false;
    }
    // If the package is strictly newer, the files of the older update in storage are discarded. If
    // the cached version is equal or newer, the cached manifest becomes the local one.
    if (package->versionGreater(cached, _versionCompareHandle)) {
        FileUtils::getInstance()->removeDirectory(_storagePath);
        FileUtils::getInstance()->createDirectory(_storagePath);
        cached->release();
    } else {
        _localManifest->release();
        _localManifest = cached;
    }
    return true;
}

bool AssetsManagerEx::loadLocalManifest(const std::string& manifestUrl) {
    // Only an uninitialised manager loads, so a second call cannot swap manifests in the middle of
    // an update.
    if (manifestUrl.empty() || _state != State::NotInitialised) {
        return false;
    }
    _manifestUrl = manifestUrl;
    if (_localManifest != nullptr) {
        _localManifest->release();
    }
    _localManifest = new Manifest();

    Manifest* cached = nullptr;
    if (FileUtils::getInstance()->isFileExist(_cacheManifestPath)) {
        cached = new Manifest();
        cached->parseFile(_cacheManifestPath);
        // An unreadable cached manifest is deleted, so it is not tried again.
        if (!cached->isLoaded()) {
            FileUtils::getInstance()->removeFile(_cacheManifestPath);
            cached->release();
            cached = nullptr;
        }
    }
    const std::vector<std::string> searchPaths = FileUtils::getInstance()->getSearchPaths();
    if (cached != nullptr) {
        // The package's manifest must not be found in the update storage.
        std::vector<std::string> trimmed = searchPaths;
        for (const std::string& path : cached->getSearchPaths()) {
            auto it = std::find(trimmed.begin(), trimmed.end(), path);
            if (it != trimmed.end()) {
                trimmed.erase(it);
            }
        }
        FileUtils::getInstance()->setSearchPaths(trimmed);
    }
    _localManifest->parseFile(manifestUrl);
    if (cached != nullptr) {
        // The full search paths are restored as soon as the package manifest is parsed.
        FileUtils::getInstance()->setSearchPaths(searchPaths);
    }
    if (_localManifest->isLoaded() && cached != nullptr) {
        // This is the same rule as resolveCachedManifest: a strictly newer package wipes storage,
        // and otherwise the cached manifest wins.
        if (_localManifest->versionGreater(cached, _versionCompareHandle)) {
            FileUtils::getInstance()->removeDirectory(_storagePath);
            FileUtils::getInstance()->createDirectory(_storagePath);
            cached->release();
        } else {
            _localManifest->release();
            _localManifest = cached;
        }
    } else if (cached != nullptr) {
        cached->release();
    }
    // NoLocalManifest is reported when neither the package nor the cached manifest could be read.
    if (!_localManifest->isLoaded()) {
        dispatchEvent(Code::NoLocalManifest);
        return false;
    }
    applyLocalSearchPaths();
    createWorkManifests();
    _state = State::Unchecked;
    return true;
}

bool AssetsManagerEx::loadLocalManifest(Manifest* localManifest, const std::string& storagePath) {
    // The manifest object must already be loaded. It is retained here and released when it is
    // replaced or the manager is destroyed.
    if (_state != State::NotInitialised || localManifest == nullptr || !localManifest->isLoaded()) {
        return false;
    }
    _inited = true;
    _canceled = false;
    if (!storagePath.empty()) {
        setStoragePath(storagePath);
    }
    localManifest->retain();
    if (_localManifest != nullptr) {
        _localManifest->release();
    }
    _localManifest = localManifest;
    resolveCachedManifest(localManifest);
    applyLocalSearchPaths();
    createWorkManifests();
    if (!_inited) {
        return false;
    }
    _state = State::Unchecked;
    return true;
}

bool AssetsManagerEx::loadRemoteManifest(Manifest* remoteManifest) {
    // States are compared by their order in the enum: any state after Unchecked refuses a manifest
    // handed in from outside.
    if (!_inited || static_cast<int>(_state) > static_cast<int>(State::Unchecked) || remoteManifest == nullptr ||
        !remoteManifest->isLoaded()) {
        return false;
    }
    remoteManifest->retain();
    setRemoteManifest(remoteManifest);
    // If the local version is equal or greater, the temp folder from any earlier attempt is
    // removed.
    if (_localManifest->versionGreaterOrEqual(_remoteManifest, _versionCompareHandle)) {
        _state = State::UpToDate;
        FileUtils::getInstance()->removeDirectory(_tempStoragePath);
        dispatchEvent(Code::AlreadyUpToDate);
    } else {
        _state = State::NeedUpdate;
        dispatchEvent(Code::NewVersionFound);
    }
    return true;
}

void AssetsManagerEx::checkUpdate() {
    // A call while a check or update is still running is dropped without an event.
    if (_pendingRequest != PendingRequest::NoRequest) {
        return;
    }
    if (!_inited || _localManifest == nullptr || !_localManifest->isLoaded()) {
        dispatchEvent(Code::NoLocalManifest);
        return;
    }
    _pendingRequest = PendingRequest::CheckRequested;
    switch (_state) {
        case State::NeedUpdate:
        case State::ReadyToUpdate:  // prepared and waiting: still a new version
            dispatchEvent(Code::NewVersionFound);
            break;
        case State::UpToDate:
            dispatchEvent(Code::AlreadyUpToDate);
            break;
        case State::FailedToUpdate:
            // After a failed update the version file is fetched afresh.
            _state = State::Unchecked;
            fetchVersionFile();
            break;
        case State::Unchecked:
        case State::PreDownloadVersion:
            fetchVersionFile();
            break;
        default:
            break;
    }
}

void AssetsManagerEx::update() {
    // Each call moves the state machine on from wherever the last step stopped; each branch picks
    // up from that point.
    if (_pendingRequest != PendingRequest::NoRequest) {
        return;
    }
    if (!_inited || _localManifest == nullptr || !_localManifest->isLoaded()) {
        dispatchEvent(Code::NoLocalManifest);
        return;
    }
    _pendingRequest = PendingRequest::UpdateRequested;
    switch (_state) {
        case State::Unchecked:
            _state = State::PreDownloadVersion;
            fetchVersionFile();
            break;
        case State::PreDownloadVersion:
            fetchVersionFile();
            break;
        case State::VersionLoaded:
            onVersionFileLoaded();
            break;
        case State::ManifestLoaded:
            onRemoteManifestLoaded();
            break;
        case State::FailedToUpdate:
            // Prepare again: the temp manifest resumes what is left.
            if (_remoteManifest != nullptr && _remoteManifest->isLoaded()) {
                _state = State::NeedUpdate;
                beginUpdate();
            } else {
                _state = State::PreDownloadManifest;
                fetchRemoteManifest();
            }
            break;
        case State::NeedUpdate:
        case State::ReadyToUpdate:
            if (_remoteManifest != nullptr && _remoteManifest->isLoaded()) {
                beginUpdate();
            } else {
                _state = State::PreDownloadManifest;
                fetchRemoteManifest();
            }
            break;
        case State::PreDownloadManifest:
            fetchRemoteManifest();
            break;
        // Nothing is started, and no outcome event will follow, so the request is cleared here.
        case State::Updating:
        case State::Reserved:
        case State::UpToDate:
            _pendingRequest = PendingRequest::NoRequest;
            break;
        default:
            break;
    }
}

void AssetsManagerEx::fetchVersionFile() {
    // Nothing is fetched once the version file is downloading or a later step is reached.
    if (static_cast<int>(_state) > static_cast<int>(State::PreDownloadVersion)) {
        return;
    }
    const std::string& url = _localManifest->getVersionFileUrl();
    if (!url.empty()) {
        _state = State::DownloadingVersion;
        _downloader->createDownloadFileTask(url, _cacheVersionPath, kVersionId);
    } else {
        _state = State::PreDownloadManifest;
        fetchRemoteManifest();
    }
}

void AssetsManagerEx::onVersionFileLoaded() {
    if (_state != State::VersionLoaded) {
        return;
    }
    // Only the version is parsed into the still empty remote manifest. If it cannot be read, the
    // full manifest is downloaded instead of failing.
    _remoteManifest->parseVersionFile(_cacheVersionPath);
    if (_remoteManifest->isVersionLoaded() &&
        _localManifest->versionGreaterOrEqual(_remoteManifest, _versionCompareHandle)) {
        _state = State::UpToDate;
        FileUtils::getInstance()->removeDirectory(_tempStoragePath);
        dispatchEvent(Code::AlreadyUpToDate);
    } else {
        _state = State::PreDownloadManifest;
        fetchRemoteManifest();
    }
}

void AssetsManagerEx::fetchRemoteManifest() {
    if (_state != State::PreDownloadManifest) {
        return;
    }
    const std::string& url = _localManifest->getManifestFileUrl();
    if (!url.empty()) {
        _state = State::DownloadingManifest;
        // The remote manifest is downloaded over the temp manifest file. The earlier temp manifest
        // survives only in memory in _tempManifest, and prepareUpdate writes it back when it
        // resumes.
        _downloader->createDownloadFileTask(url, _tempManifestPath, kManifestId);
    } else {
        // dispatchEvent clears the pending request, and the state drops back so a later call can
        // try again.
        dispatchEvent(Code::ManifestDownloadFailed);
        _state = State::Unchecked;
    }
}

void AssetsManagerEx::onRemoteManifestLoaded() {
    if (_state != State::ManifestLoaded) {
        return;
    }
    _remoteManifest->parseFile(_tempManifestPath);
    if (!_remoteManifest->isLoaded()) {
        dispatchEvent(Code::ManifestParseFailed);
        _state = State::Unchecked;
        return;
    }
    if (_localManifest->versionGreaterOrEqual(_remoteManifest, _versionCompareHandle)) {
        _state = State::UpToDate;
        FileUtils::getInstance()->removeDirectory(_tempStoragePath);
        dispatchEvent(Code::AlreadyUpToDate);
        return;
    }
    _state = State::NeedUpdate;
    retain();  // an event callback may drop the manager
    // An update request goes on to download. A check only prepares, so a later update() starts
    // from ReadyToUpdate.
    if (_pendingRequest == PendingRequest::UpdateRequested) {
        beginUpdate();
    } else if (_pendingRequest == PendingRequest::CheckRequested) {
        prepareUpdate();
    }
    dispatchEvent(Code::NewVersionFound);
    release();
}

bool AssetsManagerEx::saveTempManifest() {
    // False when there is no temp manifest, as well as when the write fails.
    return _tempManifest != nullptr && _tempManifest->saveToFile(_tempManifestPath);
}

void AssetsManagerEx::setTempAssetState(const std::string& key, Manifest::DownloadState state) {
    if (_tempManifest != nullptr) {
        _tempManifest->setAssetDownloadState(key, state);
    }
}

void AssetsManagerEx::prepareUpdate() {
    if (_state != State::NeedUpdate) {
        return;
    }
    // Every counter of an earlier batch is reset before the units are rebuilt.
    _failedUnits.clear();
    _downloadUnits.clear();
    _downloadedSize.clear();
    _totalToDownload = _totalWaitToDownload = 0;
    _nextSavePoint = 0;
    _percent = _percentByFile = 0;
    _sizeCollected = 0;
    _totalSize = _totalDownloaded = 0;
    _downloadResumed = false;
    _totalEnabled = false;

    // The batch resumes only when the temp manifest read from disk was marked as updating for the
    // same version as the remote manifest.
    if (_tempManifest != nullptr && _tempManifest->isLoaded() && _tempManifest->isUpdating() &&
        _tempManifest->versionEquals(_remoteManifest)) {
        // The in-memory temp manifest, with its download states, is written back over the
        // downloaded remote manifest file.
        if (!saveTempManifest()) {
            failBatch("Unable to save the temporary manifest");
            return;
        }
        // Only the assets not recorded as done become units, and only known positive sizes are
        // summed.
        _tempManifest->collectUnfinishedAssets(_downloadUnits);
        _totalToDownload = _totalWaitToDownload = static_cast<int>(_downloadUnits.size());
        _downloadResumed = true;
        for (const auto& entry : _downloadUnits) {
            if (entry.second.size > 0) {
                _totalSize += entry.second.size;
            }
        }
    } else {
        if (_tempManifest != nullptr) {
            // A stale temp manifest is discarded with its folder, and the remote manifest becomes
            // the new temp manifest file.
            FileUtils::getInstance()->removeDirectory(_tempStoragePath);
            releaseTempManifest();
            FileUtils::getInstance()->createDirectory(_tempStoragePath);
            _remoteManifest->saveToFile(_tempManifestPath);
        }
        // From here the temp manifest is the remote manifest object, which is why releases check
        // for aliasing.
        _tempManifest = _remoteManifest;
        const auto diff = _localManifest->diffAgainst(_remoteManifest);
        // If no asset differs, the new manifest is installed at once with nothing to download.
        if (diff.empty()) {
            finishSuccessfulUpdate();
            return;
        }
        for (const auto& entry : diff) {
            // Deleted assets have nothing to download; installDownloadedFiles removes them from
            // storage.
            if (entry.second.type == AssetDiff::Kind::Deleted) {
                continue;
            }
            const ManifestAsset& asset = entry.second.asset;
            _downloadUnits.emplace(entry.first, unitFor(entry.first, asset));
            setTempAssetState(entry.first, Manifest::DownloadState::NotStarted);
            _totalSize += asset.size;
        }
        // The updating flag is saved, so an interrupted run takes the resume branch next time.
        _tempManifest->setUpdating(true);
        if (!saveTempManifest()) {
            failBatch("Unable to save the temporary manifest");
            return;
        }
        _totalToDownload = _totalWaitToDownload = static_cast<int>(_downloadUnits.size());
    }
    _state = State::ReadyToUpdate;
}

void AssetsManagerEx::beginUpdate() {
    if (_state == State::NeedUpdate) {
        // Preparing can end in ReadyToUpdate, or it can fail or finish the update. In the last two
        // cases the check below stops here.
        prepareUpdate();
    }
    if (_state != State::ReadyToUpdate) {
        return;
    }
    _state = State::Updating;
    _canceled = false;  // a new request after a cancelled batch
    // startBatchDownload sums the unit sizes again, so the sum from prepareUpdate would otherwise
    // be counted twice.
    _totalSize = 0;
    const std::string message =
        _downloadResumed
            ? formatString("Resuming from previous unfinished update, %d files remains to be finished.",
                           _totalToDownload)
            : formatString("Start to update %d files from remote package.", _totalToDownload);
    dispatchEvent(Code::UpdateProgression, "", message);
    startBatchDownload();
}

void AssetsManagerEx::startBatchDownload() {
    _queue.clear();
    for (const auto& entry : _downloadUnits) {
        // For example, with 10 units of which 7 have sizes, _sizeCollected becomes 7. Byte
        // progress is enabled only after onDownloadProgress learns the other 3.
        if (entry.second.size > 0) {
            ++_sizeCollected;
            _totalSize += entry.second.size;
        }
        _queue.push_back(entry.first);
    }
    if (_sizeCollected == _totalToDownload) {
        _totalEnabled = true;
    }
    scheduleNextDownloads();
}

void AssetsManagerEx::scheduleNextDownloads() {
    // The batch ends when no unit is waiting, or when a cancel has left no task running.
    if (_totalWaitToDownload == 0 || (_canceled && _currConcurrentTask == 0)) {
        onAllDownloadsDone();
        return;
    }
    while (_currConcurrentTask < _maxConcurrentTask && !_queue.empty() && !_canceled) {
        const std::string key = _queue.back();
        _queue.pop_back();
        ++_currConcurrentTask;
        const DownloadUnit& unit = _downloadUnits[key];
        FileUtils::getInstance()->createDirectory(directoryOf(unit.storagePath));
        auto task = _downloader->createDownloadFileTask(unit.srcUrl, unit.storagePath, unit.customId);
        // Running tasks are recorded by key, so cancelUpdate can abort them.
        _downloadingTasks.emplace(key, task);
        setTempAssetState(key, Manifest::DownloadState::Downloading);
    }
    // _percentByFile runs from 0 to 100, and the save point rises by 0.1 per save. At 25% three
    // successive calls save before the point passes 0.25.
    if (_percentByFile / 100 > _nextSavePoint) {
        saveTempManifest();
        _nextSavePoint += 0.1f;
    }
}

void AssetsManagerEx::onDownloadSuccess(const std::string& /*srcUrl*/, const std::string& storagePath,
                                        const std::string& customId) {
    if (customId == kVersionId) {
        _state = State::VersionLoaded;
        onVersionFileLoaded();
        return;
    }
    if (customId == kManifestId) {
        _state = State::ManifestLoaded;
        onRemoteManifestLoaded();
        return;
    }
    // The task is forgotten before the outcome, so a later cancel does not abort a finished task.
    _downloadingTasks.erase(customId);
    const ManifestAsset* asset = nullptr;
    if (_remoteManifest != nullptr) {
        auto it = _remoteManifest->getAssets().find(customId);
        if (it != _remoteManifest->getAssets().end()) {
            asset = &it->second;
        }
    }
    if (asset == nullptr) {
        // Only units of the remote manifest are downloaded: an unknown key
        // cannot be verified and is not installed.
        onAssetFailed(customId, "Asset file verification failed after downloaded", 0, 0);
        return;
    }
    // A custom verify callback replaces the built-in size and MD5 check entirely.
    const bool verified =
        _verifyCallback ? _verifyCallback(storagePath, *asset) : verifyAgainstManifest(storagePath, *asset);
    if (!verified) {
        onAssetFailed(customId, "Asset file verification failed after downloaded", 0, 0);
        return;
    }
    if (asset->compressed) {
        // An archive counts as done only after it has been extracted.
        decompressAsync(customId, storagePath);
    } else {
        onAssetSucceeded(customId, storagePath);
    }
}

void AssetsManagerEx::onDownloadError(const network::DownloadTask& task, int errorCode, int errorCodeInternal,
                                      const std::string& errorText) {
    if (task.identifier == kVersionId) {
        // A failed version file is not fatal: the full manifest is tried instead.
        _state = State::PreDownloadManifest;
        fetchRemoteManifest();
        return;
    }
    if (task.identifier == kManifestId) {
        // The failure event ends the pending request; update() then refetches the manifest.
        _state = State::FailedToUpdate;
        dispatchEvent(Code::ManifestDownloadFailed, kManifestId, errorText, errorCode, errorCodeInternal);
        return;
    }
    const std::string id = task.identifier;
    _downloadingTasks.erase(id);
    onAssetFailed(id, errorText, errorCode, errorCodeInternal);
}

void AssetsManagerEx::onDownloadProgress(double total, double downloaded, const std::string& /*url*/,
                                         const std::string& customId) {
    if (customId == kVersionId || customId == kManifestId) {
        // For the version file or manifest, the percentage covers only that one file.
        _percent = total > 0 ? static_cast<float>(100.0 * downloaded / total) : 0.0f;
        dispatchEvent(Code::UpdateProgression, customId);
        return;
    }
    auto found = _downloadedSize.find(customId);
    if (found == _downloadedSize.end()) {
        setTempAssetState(customId, Manifest::DownloadState::Downloading);
        _downloadedSize.emplace(customId, downloaded);
        DownloadUnit& unit = _downloadUnits[customId];
        // A unit whose size the manifest did not give learns it from its first report. The batch
        // total is enabled once every unit's size is known.
        if (unit.size == 0) {
            _totalSize += total;
            ++_sizeCollected;
            if (_sizeCollected == _totalToDownload) {
                _totalEnabled = true;
            }
        }
    } else {
        found->second = downloaded;
    }
    // Summed after the entry is in place: the first report of a file counts.
    _totalDownloaded = 0;
    for (const auto& entry : _downloadedSize) {
        _totalDownloaded += entry.second;
    }
    if (_totalEnabled && _state == State::Updating) {
        const float p = _totalSize > 0 ? static_cast<float>(100.0 * _totalDownloaded / _totalSize) : 0.0f;
        // An event is sent only when the whole percentage changes: 41.2 to 41.9 sends none, and
        // 41.9 to 42.0 sends one. This keeps the event count near 100.
        if (static_cast<int>(p) != static_cast<int>(_percent)) {
            _percent = p;
            dispatchEvent(Code::UpdateProgression, customId);
        }
    }
}

void AssetsManagerEx::onAssetSucceeded(const std::string& customId, const std::string& /*storagePath*/) {
    setTempAssetState(customId, Manifest::DownloadState::Done);
    // A successful retry takes the unit off the failed list.
    _failedUnits.erase(customId);
    if (_downloadUnits.count(customId) != 0) {
        --_totalWaitToDownload;
        // With 20 units of which 5 are still waiting, this gives 75.
        _percentByFile = _totalToDownload > 0 ? 100.0f * static_cast<float>(_totalToDownload - _totalWaitToDownload) /
                                                    static_cast<float>(_totalToDownload)
                                              : 0.0f;
        dispatchEvent(Code::UpdateProgression);
    }
    dispatchEvent(Code::AssetUpdated, customId);
    // The task slot is freed before scheduling, which may start the next unit or end the batch.
    _currConcurrentTask = std::max(0, _currConcurrentTask - 1);
    scheduleNextDownloads();
}

void AssetsManagerEx::onAssetFailed(const std::string& customId, const std::string& message, int curleCode,
                                    int curlmCode) {
    auto unit = _downloadUnits.find(customId);
    if (unit != _downloadUnits.end()) {
        --_totalWaitToDownload;
        // A failed unit still stops waiting, so the batch can end. It is kept for
        // downloadFailedAssets, and its state goes back to NotStarted so a resume fetches it
        // again.
        _failedUnits.emplace(customId, unit->second);
    }
    dispatchEvent(Code::AssetUpdateError, customId, message, curleCode, curlmCode);
    setTempAssetState(customId, Manifest::DownloadState::NotStarted);
    _currConcurrentTask = std::max(0, _currConcurrentTask - 1);
    scheduleNextDownloads();
}

void AssetsManagerEx::failBatch(const std::string& message) {
    // The failure event clears the pending request, and update() resumes from FailedToUpdate.
    _state = State::FailedToUpdate;
    dispatchEvent(Code::UpdateFailed, "", message);
}

void AssetsManagerEx::onAllDownloadsDone() {
    // Units a cancelled batch never started count as failed: the update is
    // not complete without them.
    for (const std::string& key : _queue) {
        auto unit = _downloadUnits.find(key);
        if (unit != _downloadUnits.end() && _failedUnits.count(key) == 0) {
            _failedUnits.emplace(key, unit->second);
            --_totalWaitToDownload;
        }
    }
    _queue.clear();
    // The manifest is saved before the outcome is chosen, so the recorded download states survive
    // a failure.
    const bool saved = saveTempManifest();
    // Failed units decide the outcome first, then a failed save. Only a batch still in Updating
    // installs.
    if (!_failedUnits.empty()) {
        failBatch("");
    } else if (!saved && _tempManifest != nullptr) {
        failBatch("Unable to save the temporary manifest");
    } else if (_state == State::Updating) {
        finishSuccessfulUpdate();
    }
}

// Moves every downloaded file into the storage folder and deletes the assets
// the new version dropped. False, with the cause, at the first failure.
bool AssetsManagerEx::installDownloadedFiles(std::string* failure) {
    // Deleted entries of this diff are removed from storage after the move. The loop drops any
    // entry whose path now holds a new file.
    auto diff = _localManifest->diffAgainst(_remoteManifest);
    if (FileUtils::getInstance()->isDirectoryExist(_tempStoragePath)) {
        std::vector<std::string> files;
        FileUtils::getInstance()->listFilesRecursively(_tempStoragePath, &files);
        for (const std::string& entry : files) {
            // Paths are made relative to the temp folder: "T/img/a.png" with temp folder "T/"
            // moves to storage + "img/a.png".
            if (entry.compare(0, _tempStoragePath.size(), _tempStoragePath) != 0) {
                continue;
            }
            const std::string relative = entry.substr(_tempStoragePath.size());
            const std::string destination = _storagePath + relative;
            if (!relative.empty() && relative.back() == '/') {
                if (!FileUtils::getInstance()->isDirectoryExist(destination) &&
                    !FileUtils::getInstance()->createDirectory(destination)) {
                    *failure = "Unable to create folder " + destination;
                    return false;
                }
            } else {
                if (relative == kVersionFileName) {
                    continue;  // the version manifest is not part of the installation
                }
                // An existing file is removed first, because the move does not replace it.
                if (FileUtils::getInstance()->isFileExist(destination) &&
                    !FileUtils::getInstance()->removeFile(destination)) {
                    *failure = "Unable to remove " + destination;
                    return false;
                }
                if (!FileUtils::getInstance()->renameFile(entry, destination)) {
                    *failure = "Unable to move " + entry + " to " + destination;
                    return false;
                }
            }
            // A deleted asset whose path now holds a new file stays.
            for (auto it = diff.begin(); it != diff.end();) {
                if (it->second.type == AssetDiff::Kind::Deleted && it->second.asset.path == relative) {
                    it = diff.erase(it);
                } else {
                    ++it;
                }
            }
        }
    }
    for (const auto& entry : diff) {
        if (entry.second.type != AssetDiff::Kind::Deleted) {
            continue;
        }
        // A deleted asset that is already absent is not a failure.
        const std::string path = _storagePath + entry.second.asset.path;
        if (FileUtils::getInstance()->isFileExist(path) && !FileUtils::getInstance()->removeFile(path)) {
            *failure = "Unable to remove " + path;
            return false;
        }
    }
    return true;
}

DownloadUnit AssetsManagerEx::unitFor(const std::string& key, const ManifestAsset& asset) const {
    DownloadUnit unit;
    unit.customId = key;
    // With package URL "P/", path "img/a.png" and md5 "abc", the source is "P/img/a.png?md5=abc".
    // The file lands at the same relative path in the temp folder.
    unit.srcUrl = _remoteManifest->getPackageUrl() + asset.path + "?md5=" + asset.md5;
    unit.storagePath = _tempStoragePath + asset.path;
    unit.size = asset.size;
    return unit;
}

// The added and changed files of the remote version that are not in place:
// not recorded as done (downloaded and verified, or extracted) by the temp
// manifest of that very version, or, for a file that is not an archive, not
// in the temp folder.
std::vector<std::string> AssetsManagerEx::missingFiles() const {
    std::vector<std::string> missing;
    if (_localManifest == nullptr || _remoteManifest == nullptr || !_remoteManifest->isLoaded()) {
        return missing;
    }
    const bool recorded = _tempManifest != nullptr && _tempManifest->isLoaded() &&
                          (_tempManifest == _remoteManifest || _tempManifest->versionEquals(_remoteManifest));
    const int done = static_cast<int>(Manifest::DownloadState::Done);
    for (const auto& entry : _localManifest->diffAgainst(_remoteManifest)) {
        if (entry.second.type == AssetDiff::Kind::Deleted) {
            continue;
        }
        bool inPlace = false;
        if (recorded) {
            auto it = _tempManifest->getAssets().find(entry.first);
            inPlace = it != _tempManifest->getAssets().end() && it->second.downloadState == done;
        }
        // An archive is deleted after extraction, so for it only the recorded state counts. Any
        // other file must also still exist.
        if (inPlace && !entry.second.asset.compressed) {
            inPlace = FileUtils::getInstance()->isFileExist(_tempStoragePath + entry.second.asset.path);
        }
        if (!inPlace) {
            missing.push_back(entry.first);
        }
    }
    // The keys are sorted, so the failure message lists them in a stable order.
    std::sort(missing.begin(), missing.end());
    return missing;
}

void AssetsManagerEx::finishSuccessfulUpdate() {
    // A version is installed only whole: every added and changed file of it
    // must be in place. Those missing become the failed units (a retry with
    // downloadFailedAssets, or update, fetches them).
    const std::vector<std::string> missing = missingFiles();
    if (!missing.empty()) {
        std::string names;
        for (const std::string& key : missing) {
            names += (names.empty() ? "" : ", ") + key;
            auto asset = _remoteManifest->getAssets().find(key);
            if (asset != _remoteManifest->getAssets().end()) {
                _failedUnits.emplace(key, unitFor(key, asset->second));
            }
            setTempAssetState(key, Manifest::DownloadState::NotStarted);
        }
        // The reset states are saved, so a resume downloads these files again.
        saveTempManifest();
        failBatch(formatString("%d files of version %s are not in place: ", static_cast<int>(missing.size()),
                               _remoteManifest->getVersion().c_str()) +
                  names);
        return;
    }
    if (_tempManifest != nullptr) {
        _tempManifest->setUpdating(false);
        // The installed manifest must not claim an update in progress.
        if (_tempManifest->isLoaded() && !_tempManifest->saveToFile(_tempManifestPath)) {
            failBatch("Unable to save the temporary manifest");
            return;
        }
    }
    // The temp manifest is renamed inside the temp folder, so installDownloadedFiles moves it into
    // storage with the files, where it becomes the cached manifest.
    if (FileUtils::getInstance()->isFileExist(_tempManifestPath) &&
        !FileUtils::getInstance()->renameFile(_tempStoragePath, kTempManifestFileName, kManifestFileName)) {
        failBatch("Unable to rename the temporary manifest");
        return;
    }
    std::string failure;
    if (!installDownloadedFiles(&failure)) {
        // The temp folder stays: the next update resumes from it.
        if (FileUtils::getInstance()->isFileExist(_tempStoragePath + kManifestFileName)) {
            // The name is put back, so the next attempt finds the temp manifest where
            // createWorkManifests reads it.
            FileUtils::getInstance()->renameFile(_tempStoragePath, kManifestFileName, kTempManifestFileName);
        }
        failBatch(failure);
        return;
    }
    if (_localManifest != nullptr) {
        _localManifest->release();
    }
    // Ownership passes from the remote slot to the local slot. Clearing the remote pointer keeps
    // the destructor from releasing the object twice.
    _localManifest = _remoteManifest;
    _localManifest->setManifestRoot(_storagePath);
    _remoteManifest = nullptr;
    applyLocalSearchPaths();
    _state = State::UpToDate;
    // The manager is kept alive through the callback, because the temp folder is removed after the
    // event.
    retain();
    dispatchEvent(Code::UpdateFinished);
    FileUtils::getInstance()->removeDirectory(_tempStoragePath);
    release();
}

bool AssetsManagerEx::verifyAgainstManifest(const std::string& path, const ManifestAsset& asset) {
    FileUtils* files = FileUtils::getInstance();
    if (!files->isFileExist(path)) {
        return false;
    }
    // The size is compared as a float, and a recorded size of 0 skips the check. A file then
    // passes on its hash alone, or on existence when the md5 is not 32 hex digits.
    if (asset.size > 0 && static_cast<float>(files->getFileSize(path)) != asset.size) {
        return false;
    }
    if (isMd5Hex(asset.md5)) {
        return md5OfFile(path) == lowerCase(asset.md5);
    }
    return true;
}

bool AssetsManagerEx::unzipArchive(const std::string& zipPath) {
    const size_t slash = zipPath.find_last_of("/\\");
    if (slash == std::string::npos) {
        return false;
    }
    // Entries are extracted next to the archive: "t/img/pack.zip" gives the root "t/img/".
    const std::string root = zipPath.substr(0, slash + 1);
    FileUtils* files = FileUtils::getInstance();
    unzFile zip = platform::openZipArchive(files->getSuitableFOpen(zipPath));
    if (zip == nullptr) {
        return false;
    }
    unz_global_info info;
    if (unzGetGlobalInfo(zip, &info) != UNZ_OK) {
        unzClose(zip);
        return false;
    }
    for (uLong i = 0; i < info.number_entry; ++i) {
        // The name is read at the length the entry gives (up to 65535
        // bytes), so no name is cut short or read past its end.
        unz_file_info entryInfo;
        // The first call learns only the name length, and the second reads the name at that
        // length.
        if (unzGetCurrentFileInfo(zip, &entryInfo, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK) {
            unzClose(zip);
            return false;
        }
        std::string entryName(entryInfo.size_filename, '\0');
        if (!entryName.empty() && unzGetCurrentFileInfo(zip, &entryInfo, entryName.data(), entryName.size(), nullptr, 0,
                                                        nullptr, 0) != UNZ_OK) {
            unzClose(zip);
            return false;
        }
        // An entry must stay next to the archive.
        if (!isContainedRelativePath(entryName)) {
            unzClose(zip);
            return false;
        }
        const std::string full = root + entryName;
        if (entryName.back() == '/' || entryName.back() == '\\') {
            // For the entry "sub/", directoryOf("t/img/sub/") gives "t/img/sub".
            const std::string dir = directoryOf(full);
            if (!files->isDirectoryExist(dir) && !files->createDirectory(dir)) {
                unzClose(zip);
                return false;
            }
        } else {
            const std::string dir = directoryOf(full);
            if (!files->isDirectoryExist(dir) && !files->createDirectory(dir)) {
                unzClose(zip);
                return false;
            }
            // The file is made only for an entry that can be read and opens;
            // the archive fails unless the entry was read whole, with the
            // size and CRC-32 the archive records.
            FILE* out = nullptr;
            const bool read = platform::readCurrentZipEntry(
                zip,
                [&](uint64_t /*size*/) {
                    out = platform::openFile(files->getSuitableFOpen(full), "wb");
                    return out != nullptr;
                },
                [&](const unsigned char* bytes, size_t count) { return std::fwrite(bytes, 1, count, out) == count; });
            // When no file was opened, there is nothing to close, and that counts as closed.
            const bool closed = out == nullptr || std::fclose(out) == 0;
            if (!read || !closed) {
                unzClose(zip);
                return false;
            }
        }
        // The archive advances after every entry but the last. At the end minizip returns
        // UNZ_END_OF_LIST_OF_FILE, not UNZ_OK.
        if (i + 1 < info.number_entry && unzGoToNextFile(zip) != UNZ_OK) {
            unzClose(zip);
            return false;
        }
    }
    unzClose(zip);
    return true;
}

void AssetsManagerEx::decompressAsync(const std::string& customId, const std::string& storagePath) {
    auto* job = new DecompressJob{customId, storagePath, false};
    // This retain is balanced by exactly one release: in the completion, in the drop handler, or
    // in the refusal path below.
    retain();  // the completion runs on this manager
    const bool queued = AsyncTaskQueues::getInstance()->enqueue(
        2,
        [this](void* parameter) {
            auto* done = static_cast<DecompressJob*>(parameter);
            if (done->succeeded) {
                onAssetSucceeded(done->customId, done->zipPath);
            } else {
                const std::string message = "Unable to decompress file " + done->zipPath;
                FileUtils::getInstance()->removeFile(done->zipPath);
                dispatchEvent(Code::DecompressionFailed, "", message);
                onAssetFailed(done->customId, message, 0, 0);
            }
            delete done;
            release();
        },
        job,
        [job] {
            // The archive is removed whether or not extraction succeeded.
            job->succeeded = unzipArchive(job->zipPath);
            FileUtils::getInstance()->removeFile(job->zipPath);
        },
        // The completion dropped unrun (a restart or the exit came first):
        // the job and the reference go without an event.
        [this](void* parameter) {
            delete static_cast<DecompressJob*>(parameter);
            release();
        });
    // If the queue refuses the job, it is undone and the unit is treated as a failed download.
    if (!queued) {
        delete job;
        release();
        onAssetFailed(customId, "Unable to decompress file " + storagePath, 0, 0);
    }
}

void AssetsManagerEx::downloadFailedAssets() {
    if (_inited && _failedUnits.empty()) {
        // No file of an earlier batch of this version failed: what a game
        // asking to retry wants is the version, so the whole update runs
        // (resuming what an earlier batch finished), as update() would.
        update();
        return;
    }
    // Without initialisation, updateWithUnits reports NoLocalManifest.
    updateWithUnits(_failedUnits);
}

void AssetsManagerEx::updateWithUnits(const DownloadUnits& units) {
    if (!_inited) {
        dispatchEvent(Code::NoLocalManifest);
        return;
    }
    // The call is ignored without an event while a batch runs, or without both manifests loaded.
    if (_state == State::Updating || _localManifest == nullptr || !_localManifest->isLoaded() ||
        _remoteManifest == nullptr || !_remoteManifest->isLoaded()) {
        return;
    }
    // The argument is usually _failedUnits, which the batch itself changes, so it is copied first.
    const DownloadUnits copy = units;
    _state = State::Updating;
    _canceled = false;
    _downloadUnits.clear();
    _downloadedSize.clear();
    _percent = _percentByFile = 0;
    _sizeCollected = 0;
    _totalSize = _totalDownloaded = 0;
    _nextSavePoint = 0;
    _totalEnabled = false;
    _totalToDownload = _totalWaitToDownload = static_cast<int>(copy.size());
    if (!copy.empty()) {
        _downloadUnits = copy;
        startBatchDownload();
    } else {
        // An empty set goes straight to onAllDownloadsDone. Since the state is Updating, that
        // checks completeness and installs.
        onAllDownloadsDone();
    }
}

void AssetsManagerEx::cancelUpdate() {
    // A repeated cancel does nothing. The flag is cleared again by beginUpdate, updateWithUnits
    // and createWorkManifests.
    if (_canceled) {
        return;
    }
    _canceled = true;
    // Queued units are never started. Once a report leaves no task running, scheduleNextDownloads
    // ends the batch, and the units that never started count as failed.
    for (const auto& entry : _downloadingTasks) {
        _downloader->abort(entry.second);
    }
    _downloadingTasks.clear();
}

}  // namespace extension
}  // namespace tarvo2d
