// File and memory downloads.
//
// `tarvo2d::network::Downloader` fetches URLs into memory (data tasks) or into
// files (file tasks), several at a time, without blocking the main thread. A
// file task writes "<storage path><tempFileNameSuffix>" and renames it to the
// storage path once complete; a partly written temporary file is resumed with
// a byte range when the server accepts ranges and its validator (ETag or
// Last-Modified) still matches the one recorded with the partial file.
// Progress, success and failure reach the four callbacks, always on the main
// thread. Only http and https URLs are fetched; TLS peers are verified against
// the system bundle, or against the file given to `setCAFile`.
//
// Task error codes: 0 none; -1 invalid parameters; -2 a file operation failed
// (internal code 0); -3 the transfer failed (internal code: the libcurl easy
// or multi result, or 0).
//
// Needs: libcurl (multi interface, network/DownloaderCURL), the scheduler of
// the application (or of `setSchedulerSource`), platform/FileUtils.
//
// Threads: create calls, `abort` and destruction on the main thread; one
// transfer thread per downloader while it has work. Destroying a downloader
// abandons its unfinished tasks: their callbacks never come.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace tarvo2d {

class Scheduler;

namespace network {

class IDownloadTask;
class IDownloaderImpl;

struct DownloaderHints {
    // Most transfers running at once; 0 means no limit.
    int32_t countOfMaxProcessingTasks = 6;
    // Connection time-out of each transfer in seconds; 0 leaves libcurl's own.
    int32_t timeoutInSeconds = 45;
    // Appended to a file task's storage path while the file downloads.
    std::string tempFileNameSuffix = ".tmp";
};

class DownloadTask final {
public:
    static constexpr int ERROR_NO_ERROR = 0;
    static constexpr int ERROR_INVALID_PARAMS = -1;
    static constexpr int ERROR_FILE_OP_FAILED = -2;
    static constexpr int ERROR_IMPL_INTERNAL = -3;

    DownloadTask();
    ~DownloadTask();
    DownloadTask(const DownloadTask&) = delete;
    DownloadTask& operator=(const DownloadTask&) = delete;

    std::string identifier;
    std::string requestURL;
    std::string storagePath;  // empty for a data task
    // Kept for callers that name headers; the transfer sends none of them.
    std::map<std::string, std::string> header;

private:
    friend class Downloader;
    std::unique_ptr<IDownloadTask> _coTask;  // null when the task was refused
};

class Downloader final {
public:
    Downloader();
    explicit Downloader(const DownloaderHints& hints);
    ~Downloader();
    Downloader(const Downloader&) = delete;
    Downloader& operator=(const Downloader&) = delete;

    // Empty URL: the error callback gets -1 "URL or is empty." at once and the
    // result is empty.
    std::shared_ptr<const DownloadTask> createDownloadDataTask(const std::string& srcUrl,
                                                               const std::string& identifier = "");
    // Empty URL or storage path: -1 "URL or storage path is empty." at once,
    // empty result. Other failures arrive later through the error callback.
    std::shared_ptr<const DownloadTask> createDownloadFileTask(const std::string& srcUrl,
                                                               const std::string& storagePath,
                                                               const std::string& identifier = "");
    // Hands the task to the back end's abort hook. A transfer that was
    // created still runs to its end and is reported as usual.
    void abort(const std::shared_ptr<const DownloadTask>& task);

    std::function<void(const DownloadTask& task, std::vector<unsigned char>& data)> onDataTaskSuccess;
    std::function<void(const DownloadTask& task)> onFileTaskSuccess;
    std::function<void(const DownloadTask& task, int64_t bytesReceived, int64_t totalBytesReceived,
                       int64_t totalBytesExpected)>
        onTaskProgress;
    std::function<void(const DownloadTask& task, int errorCode, int errorCodeInternal, const std::string& errorStr)>
        onTaskError;

    // Any thread. Where new downloaders take their scheduler; without a source
    // they take the application's.
    static void setSchedulerSource(std::function<std::shared_ptr<Scheduler>()> source);
    static std::shared_ptr<Scheduler> currentScheduler();

    // Any thread. CA bundle (PEM) against which transfers started from now on
    // verify their peers; empty: the system bundle.
    static void setCAFile(const std::string& path);
    static std::string getCAFile();

private:
    std::unique_ptr<IDownloaderImpl> _impl;
};

}  // namespace network
}  // namespace tarvo2d
