// libcurl back end of the downloader.
//
// `DownloaderCURL` runs the transfers of one `Downloader` through one libcurl
// multi handle on one worker thread and hands progress and completion to the
// main thread through a scheduler tick every 0.1 s (paused while the worker is
// idle). Each transfer first asks for the headers only (a probe) to learn the
// length, whether the server accepts byte ranges ("Accept-Ranges: bytes") and
// its validator (ETag, else Last-Modified), then fetches the body. A file task
// writes into "<storage path><suffix>"; the validator of a partial file is kept
// beside it in "<temp name>.validator", and the partial bytes are used again
// only while the server names the same validator. A resumed request must be
// answered with 206, otherwise the file restarts from zero.
//
// Needs: libcurl, base/Scheduler, platform/FileUtils.
//
// Threads: construction, `startTask`, the tick and destruction on the main
// thread; `Impl::runMultiLoop` on the worker thread. Queue, set, thread and
// task mutexes are never held two at a time, except the thread mutex around
// a look at the request queue when the worker decides to end.
#pragma once

#include "network/Downloader.h"

#include <atomic>
#include <cstdio>
#include <deque>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace tarvo2d {

class Scheduler;

namespace network {

class IDownloadTask {
public:
    virtual ~IDownloadTask() = default;
};

class IDownloaderImpl {
public:
    virtual ~IDownloaderImpl() = default;
    virtual IDownloadTask* createCoTask(std::shared_ptr<const DownloadTask>& task) = 0;
    virtual void abort(const std::unique_ptr<IDownloadTask>& task) = 0;

    std::function<void(const DownloadTask& task, int64_t bytesReceived, int64_t totalBytesReceived,
                       int64_t totalBytesExpected)>
        onTaskProgress;
    std::function<void(const DownloadTask& task, int errorCode, int errorCodeInternal, const std::string& errorStr,
                       std::vector<unsigned char>& data)>
        onTaskFinish;
};

class DownloadTaskCURL;

class DownloaderCURL final : public IDownloaderImpl {
public:
    explicit DownloaderCURL(const DownloaderHints& hints);
    ~DownloaderCURL() override;

    IDownloadTask* createCoTask(std::shared_ptr<const DownloadTask>& task) override { return startTask(task); }
    IDownloadTask* startTask(std::shared_ptr<const DownloadTask>& task);
    // Nothing stops a queued transfer.
    void abort(const std::unique_ptr<IDownloadTask>&) override {}

    void onMainThreadTick(float dt);

    class Impl;

private:
    std::shared_ptr<Impl> _impl;
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
    std::string _schedulerKey;
    std::weak_ptr<Scheduler> _scheduler;
};

// The back end's record of one transfer.
class DownloadTaskCURL final : public IDownloadTask {
public:
    DownloadTaskCURL();
    ~DownloadTaskCURL() override;

    // Prepares a file task's temporary file; false with the error recorded.
    bool init(const std::string& storagePath, const std::string& suffix);
    void resetProgress();
    size_t writeData(const void* bytes, size_t size, size_t count);
    void setError(int code, int codeInternal, const std::string& text);

    // Temporary names that a live file task has registered.
    static bool isBeingWritten(const std::string& tempName);

private:
    friend class DownloaderCURL;
    friend class DownloaderCURL::Impl;
    std::mutex _mutex;
    bool _acceptRanges = false;
    bool _headerAchieved = false;
    int64_t _totalBytesExpected = 0;
    std::string _header;
    int64_t _bytesReceived = 0;
    int64_t _totalBytesReceived = 0;
    int _errCode = 0;
    int _errCodeInternal = 0;
    std::string _errDescription;
    std::string _fileName;
    std::string _tempFileName;
    std::string _validator;      // of the current probe
    bool _resumed = false;       // the body request asked for a range
    bool _bodyStarted = false;   // the body's first bytes arrived
    void* _bodyHandle = nullptr; // easy handle of the body request (worker only)
    bool _registered = false;
    std::string _openPath;       // the temporary name as fopen takes it
    bool truncateFile();         // reopens the temporary file empty; task mutex held
    std::vector<unsigned char> _buf;
    FILE* _fp = nullptr;
};

}  // namespace network
}  // namespace tarvo2d
