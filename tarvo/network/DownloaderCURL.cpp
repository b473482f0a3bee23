/*
 * Runs downloads through the libcurl multi interface on one worker thread per downloader and
 * reports them on the owner's thread through a repeating scheduler tick. startTask queues a task.
 * The worker takes up to countOfMaxProcessingTasks tasks, sends each a header-only probe to learn
 * length, range support and a validator, then reconfigures the same easy handle for the body,
 * resuming a temporary file when allowed. Done tasks move from the processing set to the finished
 * queue, where the tick closes and renames files and calls the finish hook. Impl is shared by the
 * downloader and its worker, and each task's counters sit behind that task's own mutex.
 */
#include "network/DownloaderCURL.h"

#include "base/Scheduler.h"
#include "platform/FileUtils.h"
#include "platform/FileUtilsPlatform.h"

#include <curl/curl.h>
#include <openssl/crypto.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <map>
#include <thread>

namespace tarvo2d {
namespace network {

namespace {

using TaskPair = std::pair<std::shared_ptr<const DownloadTask>, DownloadTaskCURL*>;

std::mutex& filesMutex() {
    static std::mutex mutex;
    return mutex;
}

// Temporary names of live file tasks. Mostly touched on the main thread, but a
// task abandoned by a destroyed downloader dies on its worker thread.
std::set<std::string>& filesBeingWritten() {
    static std::set<std::string> files;
    return files;
}

std::string lowerCase(std::string text) {
    // Each char goes through unsigned char first, because std::tolower on a negative char value is
    // undefined.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

std::string trim(const std::string& text) {
    size_t begin = 0;
    size_t end = text.size();
    // Leading whitespace is only spaces and tabs. Trailing CR and LF are also removed because each
    // header line keeps its "\r" after the split at '\n'. For example, "  ETag: \"a\"\r" yields
    // the name "etag" and the value "\"a\"".
    while (begin < end && (text[begin] == ' ' || text[begin] == '\t')) {
        ++begin;
    }
    while (end > begin && (text[end - 1] == ' ' || text[end - 1] == '\t' || text[end - 1] == '\r' ||
                           text[end - 1] == '\n')) {
        --end;
    }
    return text.substr(begin, end - begin);
}

// What the probe learned from the headers of the last response (earlier
// blocks belong to redirects).
struct ProbeHeaders {
    bool acceptRanges = false;
    std::string validator;
};

ProbeHeaders parseProbeHeaders(const std::string& text) {
    ProbeHeaders result;
    std::string etag;
    std::string lastModified;
    size_t pos = 0;
    // The text is split at '\n'. A final line without a newline is still read, because end falls
    // back to the text size.
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string::npos) {
            end = text.size();
        }
        const std::string line = text.substr(pos, end - pos);
        pos = end + 1;
        if (line.compare(0, 5, "HTTP/") == 0) {
            // Each status line starts a new response block, so only the headers after the last
            // redirect survive.
            result = ProbeHeaders{};
            etag.clear();
            lastModified.clear();
            continue;
        }
        const size_t colon = line.find(':');
        if (colon == std::string::npos) {
            continue;
        }
        const std::string name = lowerCase(trim(line.substr(0, colon)));
        const std::string value = trim(line.substr(colon + 1));
        if (name == "accept-ranges") {
            // Only the value "bytes" (in any case) enables ranges. A later Accept-Ranges in the
            // same block overrides an earlier one.
            result.acceptRanges = lowerCase(value) == "bytes";
        } else if (name == "etag") {
            etag = value;
        } else if (name == "last-modified") {
            lastModified = value;
        }
    }
    // ETag is preferred over Last-Modified. The header name is kept in the string so that the two
    // kinds never compare equal. For example, ETag "v1" gives "ETag: \"v1\"".
    result.validator = !etag.empty() ? "ETag: " + etag : (!lastModified.empty() ? "Last-Modified: " + lastModified : "");
    return result;
}

// The record sits beside the temporary file, for example "a.zip.tmp.validator".
std::string validatorFileName(const std::string& tempFileName) { return tempFileName + ".validator"; }

// Both take the temporary name as fopen takes it.
std::string readValidator(const std::string& tempOpenPath) {
    // At most 1024 bytes are read. A missing record yields an empty string, which never equals the
    // non-empty validator required for a resume.
    const std::string path = validatorFileName(tempOpenPath);
    FILE* file = platform::openFile(path, "rb");
    if (file == nullptr) {
        return {};
    }
    char buffer[1024];
    const size_t count = std::fread(buffer, 1, sizeof buffer, file);
    std::fclose(file);
    return std::string(buffer, count);
}

// False when the record cannot be written; the partial file is then not
// trusted next time (an absent record never matches).
bool writeValidator(const std::string& tempOpenPath, const std::string& validator) {
    const std::string path = validatorFileName(tempOpenPath);
    // With no validator, the record is removed rather than written empty.
    if (validator.empty()) {
        platform::unlinkEntry(path);
        return true;
    }
    FILE* file = platform::openFile(path, "wb");
    if (file == nullptr) {
        return false;
    }
    const bool written = std::fwrite(validator.data(), 1, validator.size(), file) == validator.size();
    // Success needs both the full write and a successful close, since fclose flushes the buffered
    // bytes.
    return std::fclose(file) == 0 && written;
}

}  // namespace

// State shared by the owner thread and the worker. It has three task queues, each under its own
// mutex (requests waiting, transfers running, tasks done), plus the worker registration under
// threadMutex. The worker thread holds a shared_ptr to it, which is why it derives from
// enable_shared_from_this.
class DownloaderCURL::Impl : public std::enable_shared_from_this<DownloaderCURL::Impl> {
public:
    explicit Impl(const DownloaderHints& h) : hints(h) {}

    // A worker holds the record, so the last reference can drop on it.
    ~Impl() {
        if (worker.joinable()) {
            // Joining the calling thread itself throws std::system_error, so that thread is
            // detached instead.
            if (worker.get_id() == std::this_thread::get_id()) {
                worker.detach();
            } else {
                worker.join();
            }
        }
    }

    void addTask(const TaskPair& pair, bool failed) {
        // A task whose init failed never reaches the worker. It goes straight to the finished
        // queue, where the next tick reports its error.
        if (failed) {
            std::lock_guard<std::mutex> lock(finishedMutex);
            finishedQueue.push_back(pair);
        } else {
            std::lock_guard<std::mutex> lock(requestMutex);
            requestQueue.push_back(pair);
        }
    }

    // Called on the thread that owns the downloader. A worker that has
    // unregistered is only freeing its handles: it is joined before the next
    // one starts, so no worker outlives its downloader (a thread still running
    // at exit would leave OpenSSL's per-thread state and its curl handles).
    void startThread() {
        std::thread finished;
        {
            std::lock_guard<std::mutex> lock(threadMutex);
            // A registered worker checks the request queue after every poll. The wakeup only cuts
            // short its wait of up to 1000 ms.
            if (activeWorker != 0) {
                if (wakeMulti != nullptr) {
                    curl_multi_wakeup(wakeMulti);
                }
                return;
            }
            finished = std::move(worker);
        }
        // The join happens outside threadMutex because an ending worker still takes that mutex
        // during its clean-up. Holding it here could deadlock.
        joinWorker(finished);
        std::lock_guard<std::mutex> lock(threadMutex);
        if (activeWorker == 0) {
            // Ids start at 1 and never repeat. A worker whose id no longer matches activeWorker
            // knows it has been replaced or stopped, and it ends.
            activeWorker = ++workerCount;
            // The thread holds its own shared_ptr, so Impl stays alive while the worker runs, even
            // after the DownloaderCURL is gone.
            worker = std::thread(&Impl::runMultiLoop, shared_from_this(), activeWorker);
        }
    }

    // Unregisters the worker, wakes it and waits until it has ended.
    void stopThread() {
        std::thread stopped;
        {
            std::lock_guard<std::mutex> lock(threadMutex);
            // Clearing the registration makes isRegistered false for the worker, and the wakeup
            // ends its poll early. The worker then frees its unfinished handles without reporting
            // them.
            activeWorker = 0;
            if (wakeMulti != nullptr) {
                curl_multi_wakeup(wakeMulti);
            }
            stopped = std::move(worker);
        }
        joinWorker(stopped);
    }

    bool isIdle() {
        std::lock_guard<std::mutex> lock(threadMutex);
        return activeWorker == 0;
    }

    std::vector<TaskPair> getProcessingTasks() {
        std::lock_guard<std::mutex> lock(processMutex);
        // Progress is read from a copy of the set, so the tick's callbacks run without
        // processMutex held.
        return {processSet.begin(), processSet.end()};
    }

    std::vector<TaskPair> takeFinishedTasks() {
        std::lock_guard<std::mutex> lock(finishedMutex);
        // The queue is taken out and emptied in one locked step, so each finished task is handed
        // over exactly once.
        std::vector<TaskPair> tasks(finishedQueue.begin(), finishedQueue.end());
        finishedQueue.clear();
        return tasks;
    }

    DownloaderHints hints;
    std::string caFile;

private:
    using HandleMap = std::map<CURL*, TaskPair>;

    // A downloader destroyed from its own worker (the last task reference
    // dropped there) cannot wait for itself: that worker ends on its own.
    static void joinWorker(std::thread& thread) {
        if (!thread.joinable()) {
            return;
        }
        if (thread.get_id() == std::this_thread::get_id()) {
            thread.detach();
        } else {
            thread.join();
        }
    }

    bool isRegistered(uint64_t id) {
        std::lock_guard<std::mutex> lock(threadMutex);
        return activeWorker == id;
    }

    void finish(CURLM* multi, HandleMap& handles, CURL* handle) {
        auto it = handles.find(handle);
        if (it == handles.end()) {
            return;
        }
        TaskPair pair = it->second;
        handles.erase(it);
        {
            // _bodyHandle is cleared under the task's lock before the handle is freed, so
            // writeData never queries a freed handle.
            std::lock_guard<std::mutex> lock(pair.second->_mutex);
            pair.second->_bodyHandle = nullptr;
        }
        curl_multi_remove_handle(multi, handle);
        curl_easy_cleanup(handle);
        {
            // The task leaves the processing set before it enters the finished queue, so the tick
            // never reports it from both.
            std::lock_guard<std::mutex> lock(processMutex);
            processSet.erase(pair);
        }
        std::lock_guard<std::mutex> lock(finishedMutex);
        finishedQueue.push_back(pair);
    }

    void configureHandle(CURL* handle, const TaskPair& pair, bool forBody) {
        DownloadTaskCURL* task = pair.second;
        curl_easy_setopt(handle, CURLOPT_URL, pair.first->requestURL.c_str());
        // The probe uses CURLOPT_HEADER together with NOBODY, so libcurl sends a HEAD request and
        // delivers the header text to the write callback. The body request writes straight into
        // the task.
        if (forBody) {
            curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, &DownloaderCURL::Impl::bodyWrite);
        } else {
            curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, &DownloaderCURL::Impl::headerWrite);
            curl_easy_setopt(handle, CURLOPT_HEADER, 1L);
            curl_easy_setopt(handle, CURLOPT_NOBODY, 1L);
        }
        // Both callbacks receive the DownloadTaskCURL pointer as their user argument.
        curl_easy_setopt(handle, CURLOPT_WRITEDATA, task);
        curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 1L);
        // FAILONERROR turns HTTP statuses of 400 and above into transfer errors. NOSIGNAL keeps
        // libcurl from using signals for time-outs, which multithreaded programs need.
        curl_easy_setopt(handle, CURLOPT_FAILONERROR, 1L);
        curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
        if (forBody) {
            std::lock_guard<std::mutex> lock(task->_mutex);
            // A resume needs the probe to have allowed ranges and kept some bytes. For example,
            // with 4096 bytes kept, the body request asks for the range starting at offset 4096.
            task->_resumed = task->_acceptRanges && task->_totalBytesReceived > 0;
            task->_bodyStarted = false;
            task->_bodyHandle = handle;
            if (task->_resumed) {
                curl_easy_setopt(handle, CURLOPT_RESUME_FROM_LARGE,
                                 static_cast<curl_off_t>(task->_totalBytesReceived));
            }
        }
        // A value of 0 leaves libcurl's default connection time-out.
        if (hints.timeoutInSeconds != 0) {
            curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT, static_cast<long>(hints.timeoutInSeconds));
        }
        // A transfer slower than 1 byte per second for 10 seconds is aborted as a time-out.
        curl_easy_setopt(handle, CURLOPT_LOW_SPEED_LIMIT, 1L);
        curl_easy_setopt(handle, CURLOPT_LOW_SPEED_TIME, 10L);
        curl_easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, 1L);
        // A value of 2 makes libcurl check that the certificate names the host.
        curl_easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, 2L);
        // caFile is copied from Downloader::getCAFile when the downloader is built.
        if (!caFile.empty()) {
            curl_easy_setopt(handle, CURLOPT_CAINFO, caFile.c_str());
        }
        // Redirects are limited to 5 hops, and both the first URL and any redirect target must be
        // http or https.
        curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 1L);
        curl_easy_setopt(handle, CURLOPT_MAXREDIRS, 5L);
        curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(handle, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    }

    static size_t headerWrite(char* bytes, size_t size, size_t count, void* user) {
        auto* task = static_cast<DownloadTaskCURL*>(user);
        std::lock_guard<std::mutex> lock(task->_mutex);
        task->_header.append(bytes, size * count);
        // The whole count is returned so that libcurl carries on; returning less would abort the
        // probe.
        return size * count;
    }

    static size_t bodyWrite(char* bytes, size_t size, size_t count, void* user) {
        // Returning fewer bytes than offered makes libcurl fail the transfer with a write error.
        return static_cast<DownloadTaskCURL*>(user)->writeData(bytes, size, count);
    }

    // True when the probe is done (the body request may follow).
    bool readHeaderResult(CURL* handle, const TaskPair& pair) {
        DownloadTaskCURL* task = pair.second;
        long code = 0;
        // Any failure to read the status or the length ends the probe with that libcurl code, and
        // the task is finished.
        CURLcode rc = curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &code);
        if (rc != CURLE_OK) {
            task->setError(DownloadTask::ERROR_IMPL_INTERNAL, rc, curl_easy_strerror(rc));
            return false;
        }
        // A status other than 200 is recorded as the task's error along with a message naming the
        // URL and the code.
        if (code != 200) {
            char message[256];
            std::snprintf(message, sizeof message,
                          "When request url(%s) header info, return unexcept http response code(%ld)",
                          pair.first->requestURL.c_str(), code);
            task->setError(DownloadTask::ERROR_IMPL_INTERNAL, 0, message);
        }
        curl_off_t length = -1;
        rc = curl_easy_getinfo(handle, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
        if (rc != CURLE_OK) {
            task->setError(DownloadTask::ERROR_IMPL_INTERNAL, rc, curl_easy_strerror(rc));
            return false;
        }
        std::lock_guard<std::mutex> lock(task->_mutex);
        const ProbeHeaders headers = parseProbeHeaders(task->_header);
        // libcurl reports -1 for an unknown length, and it is stored as 0, which the rest of the
        // code treats as unknown.
        task->_totalBytesExpected = length > 0 ? static_cast<int64_t>(length) : 0;
        task->_acceptRanges = headers.acceptRanges;
        task->_validator = headers.validator;
        task->_headerAchieved = true;
        // Data tasks have no temporary name, so they need no resume decision.
        if (task->_tempFileName.empty() || task->_fp == nullptr) {
            return true;
        }
        // The bytes already in the temporary file count only when the server
        // still names the validator recorded with them.
        std::fseek(task->_fp, 0, SEEK_END);
        const long existing = std::ftell(task->_fp);
        // For example, 4096 bytes on disk, ranges accepted, a matching recorded "ETag: \"v1\"" and
        // 10000 bytes expected keep the bytes and resume at 4096. A changed validator or a file
        // longer than expected discards them.
        const bool keep = existing > 0 && headers.acceptRanges && !headers.validator.empty() &&
                          readValidator(task->_openPath) == headers.validator &&
                          (task->_totalBytesExpected == 0 || existing <= task->_totalBytesExpected);
        if (keep) {
            task->_totalBytesReceived = existing;
            return true;
        }
        // Discarded bytes are removed by reopening the file with "wb". If that fails the task ends
        // with a file error.
        if (!task->truncateFile()) {
            task->_errCode = DownloadTask::ERROR_FILE_OP_FAILED;
            task->_errCodeInternal = 0;
            task->_errDescription = "Can't open file:" + task->_tempFileName;
            return false;
        }
        // A new record is written only when ranges work. Otherwise the record is removed, so a
        // later partial file cannot be resumed.
        writeValidator(task->_openPath, headers.acceptRanges ? headers.validator : std::string());
        return true;
    }

    static void runMultiLoop(std::shared_ptr<Impl> self, uint64_t id) { self->multiLoop(id); }

    void multiLoop(uint64_t id) {
        // The multi handle is made on the worker and published for wakeups only if this worker is
        // still registered.
        CURLM* multi = curl_multi_init();
        {
            std::lock_guard<std::mutex> lock(threadMutex);
            if (activeWorker == id) {
                wakeMulti = multi;
            }
        }
        // A limit of zero or below means there is no limit on running transfers.
        const int32_t maxTasks = hints.countOfMaxProcessingTasks;
        HandleMap handles;
        // The loop ends as soon as this worker is unregistered, or at once when curl_multi_init
        // failed.
        while (multi != nullptr && isRegistered(id)) {
            if (!handles.empty()) {
                // The poll returns on socket activity, on a wakeup or after 1000 ms, and perform
                // then advances every transfer.
                curl_multi_poll(multi, nullptr, 0, 1000, nullptr);
                int running = 0;
                CURLMcode mc = curl_multi_perform(multi, &running);
                if (mc != CURLM_OK) {
                    // Every transfer of this handle is lost: report them.
                    std::vector<CURL*> all;
                    for (auto& entry : handles) {
                        entry.second.second->setError(DownloadTask::ERROR_IMPL_INTERNAL, mc, curl_multi_strerror(mc));
                        all.push_back(entry.first);
                    }
                    for (CURL* handle : all) {
                        finish(multi, handles, handle);
                    }
                }
                int queued = 0;
                // Each completion message describes one easy handle, which is either a finished
                // probe or a finished body.
                while (CURLMsg* message = curl_multi_info_read(multi, &queued)) {
                    if (message->msg != CURLMSG_DONE) {
                        continue;
                    }
                    CURL* handle = message->easy_handle;
                    const CURLcode result = message->data.result;
                    auto it = handles.find(handle);
                    if (it == handles.end()) {
                        continue;
                    }
                    const TaskPair pair = it->second;
                    DownloadTaskCURL* task = pair.second;
                    bool retryWhole = false;
                    if (result == CURLE_RANGE_ERROR) {
                        // A range asked for and not granted: fetch it all.
                        std::lock_guard<std::mutex> lock(task->_mutex);
                        // Only a resumed body request is retried in full, and only once its file
                        // has been emptied. Any other range error takes the error path below.
                        if (task->_resumed && task->truncateFile()) {
                            task->_acceptRanges = false;
                            task->_bytesReceived = 0;
                            task->_totalBytesReceived = 0;
                            retryWhole = true;
                        }
                    }
                    if (retryWhole) {
                        // The handle is reused under the same map key, so its entry in handles and
                        // its task pair stay valid.
                        curl_multi_remove_handle(multi, handle);
                        curl_easy_reset(handle);
                        configureHandle(handle, pair, true);
                        mc = curl_multi_add_handle(multi, handle);
                        if (mc == CURLM_OK) {
                            continue;
                        }
                        task->setError(DownloadTask::ERROR_IMPL_INTERNAL, mc, curl_multi_strerror(mc));
                        finish(multi, handles, handle);
                        continue;
                    }
                    if (result != CURLE_OK) {
                        task->setError(DownloadTask::ERROR_IMPL_INTERNAL, result, curl_easy_strerror(result));
                        finish(multi, handles, handle);
                        continue;
                    }
                    bool probeDone;
                    {
                        std::lock_guard<std::mutex> lock(task->_mutex);
                        // A completion with _headerAchieved still false belongs to the probe. Once
                        // the probe has been read, the next completion is the body and goes
                        // straight to finish.
                        probeDone = task->_headerAchieved;
                    }
                    if (!probeDone && readHeaderResult(handle, pair)) {
                        bool complete;
                        {
                            std::lock_guard<std::mutex> lock(task->_mutex);
                            // The kept bytes already equal the whole file: for example, 10000 kept
                            // of 10000 expected. In that case no body request is sent. A zero
                            // count never counts as complete, even when the length is unknown.
                            complete = task->_totalBytesReceived > 0 &&
                                       task->_totalBytesReceived == task->_totalBytesExpected;
                        }
                        if (!complete) {
                            curl_multi_remove_handle(multi, handle);
                            curl_easy_reset(handle);
                            configureHandle(handle, pair, true);
                            mc = curl_multi_add_handle(multi, handle);
                            if (mc == CURLM_OK) {
                                continue;
                            }
                            task->setError(DownloadTask::ERROR_IMPL_INTERNAL, mc, curl_multi_strerror(mc));
                        }
                    }
                    finish(multi, handles, handle);
                }
            }

            // Free slots are filled from the request queue until the limit is reached or the queue
            // is empty.
            while (maxTasks <= 0 || static_cast<int32_t>(handles.size()) < maxTasks) {
                TaskPair pair;
                {
                    std::lock_guard<std::mutex> lock(requestMutex);
                    if (requestQueue.empty()) {
                        break;
                    }
                    pair = requestQueue.front();
                    requestQueue.pop_front();
                }
                // State left from an earlier attempt is cleared before the probe starts.
                pair.second->resetProgress();
                CURL* handle = curl_easy_init();
                if (handle == nullptr) {
                    // A task that gets no handle is never entered into the processing set. It goes
                    // straight to the finished queue with its error.
                    pair.second->setError(DownloadTask::ERROR_IMPL_INTERNAL, 0, "Alloc curl handle failed.");
                    std::lock_guard<std::mutex> lock(finishedMutex);
                    finishedQueue.push_back(pair);
                    continue;
                }
                configureHandle(handle, pair, false);
                const CURLMcode mc = curl_multi_add_handle(multi, handle);
                if (mc != CURLM_OK) {
                    curl_easy_cleanup(handle);
                    pair.second->setError(DownloadTask::ERROR_IMPL_INTERNAL, mc, curl_multi_strerror(mc));
                    std::lock_guard<std::mutex> lock(finishedMutex);
                    finishedQueue.push_back(pair);
                    continue;
                }
                handles[handle] = pair;
                std::lock_guard<std::mutex> lock(processMutex);
                // The processing set lets the tick report progress for this transfer.
                processSet.insert(pair);
            }

            if (handles.empty()) {
                // End only with the request queue empty: a task queued from
                // now on finds no worker and starts a new one.
                std::lock_guard<std::mutex> lock(threadMutex);
                if (activeWorker == id) {
                    // Checking the queue while holding threadMutex closes the gap with
                    // startThread. A request added before this check keeps this worker running,
                    // and one added after it sees no worker and starts one.
                    std::lock_guard<std::mutex> queueLock(requestMutex);
                    if (!requestQueue.empty()) {
                        continue;
                    }
                    activeWorker = 0;
                }
                break;
            }
        }
        {
            // This also unregisters a worker that left the loop while still registered, for
            // example when curl_multi_init failed.
            std::lock_guard<std::mutex> lock(threadMutex);
            if (wakeMulti == multi) {
                wakeMulti = nullptr;
            }
            if (activeWorker == id) {
                activeWorker = 0;
            }
        }
        // Transfers of a destroyed downloader are abandoned.
        for (auto& entry : handles) {
            {
                // Each task's body handle is cleared before the handle is freed, as in finish.
                // These tasks never reach the finished queue.
                std::lock_guard<std::mutex> lock(entry.second.second->_mutex);
                entry.second.second->_bodyHandle = nullptr;
            }
            curl_multi_remove_handle(multi, entry.first);
            curl_easy_cleanup(entry.first);
        }
        handles.clear();
        if (multi != nullptr) {
            curl_multi_cleanup(multi);
        }
        // OpenSSL keeps random generators per thread; this worker's go now
        // (its thread-exit hook is not relied on: it was seen not to run).
        OPENSSL_thread_stop();
    }

    std::mutex threadMutex;
    uint64_t activeWorker = 0;  // id of the registered worker, 0 for none
    uint64_t workerCount = 0;
    std::thread worker;  // the latest worker, joined before the next starts
    CURLM* wakeMulti = nullptr;  // the registered worker's multi handle

    std::mutex requestMutex;
    // This queue is filled by addTask on the owner thread and drained by the worker.
    std::deque<TaskPair> requestQueue;
    std::mutex processMutex;
    // These are tasks holding a curl handle, removed by finish.
    std::set<TaskPair> processSet;
    std::mutex finishedMutex;
    // These are tasks done or refused, waiting for the tick to report them.
    std::deque<TaskPair> finishedQueue;
};

// ---------------------------------------------------------------------------

DownloadTaskCURL::DownloadTaskCURL() = default;

DownloadTaskCURL::~DownloadTaskCURL() {
    // The temporary name is released only if init registered it and a successful rename has not
    // already released it.
    if (_registered) {
        std::lock_guard<std::mutex> lock(filesMutex());
        filesBeingWritten().erase(_tempFileName);
    }
    if (_fp != nullptr) {
        std::fclose(_fp);
    }
}

bool DownloadTaskCURL::isBeingWritten(const std::string& tempName) {
    std::lock_guard<std::mutex> lock(filesMutex());
    return filesBeingWritten().count(tempName) != 0;
}

bool DownloadTaskCURL::init(const std::string& storagePath, const std::string& suffix) {
    // A data task only reserves a 16 KB buffer for the body.
    if (storagePath.empty()) {
        _buf.reserve(16384);
        return true;
    }
    _fileName = storagePath;
    _tempFileName = storagePath + suffix;
    {
        std::lock_guard<std::mutex> lock(filesMutex());
        // Two live tasks may not share a temporary name, so the second one fails here.
        if (!filesBeingWritten().insert(_tempFileName).second) {
            setError(DownloadTask::ERROR_FILE_OP_FAILED, 0,
                     "More than one download file task write to same file:" + _tempFileName);
            return false;
        }
    }
    // The name is marked registered before the later checks, so the destructor releases it even
    // when init fails further on.
    _registered = true;
    const size_t slash = _tempFileName.find_last_of("/\\");
    if (slash == std::string::npos) {
        setError(DownloadTask::ERROR_INVALID_PARAMS, 0, "Can't find dirname in storagePath.");
        return false;
    }
    // The directory keeps its trailing separator. For example, "/data/a.zip" with ".tmp" gives the
    // directory "/data/".
    const std::string dir = _tempFileName.substr(0, slash + 1);
    FileUtils* files = FileUtils::getInstance();
    if (!files->isDirectoryExist(dir) && !files->createDirectory(dir)) {
        setError(DownloadTask::ERROR_FILE_OP_FAILED, 0, "Can't create dir:" + dir);
        return false;
    }
    _openPath = files->getSuitableFOpen(_tempFileName);
    // Append mode keeps the bytes of an earlier partial download, and the probe decides later
    // whether they stay.
    _fp = platform::openFile(_openPath, "ab");
    if (_fp == nullptr) {
        setError(DownloadTask::ERROR_FILE_OP_FAILED, 0, "Can't open file:" + _tempFileName);
        return false;
    }
    return true;
}

bool DownloadTaskCURL::truncateFile() {
    if (_fp != nullptr) {
        std::fclose(_fp);
    }
    // Reopening with "wb" empties the file. On failure _fp stays null, and writeData then accepts
    // no bytes.
    _fp = platform::openFile(_openPath, "wb");
    return _fp != nullptr;
}

void DownloadTaskCURL::resetProgress() {
    // All per-attempt state is reset here. The open file and the data buffer are left as they are.
    std::lock_guard<std::mutex> lock(_mutex);
    _acceptRanges = false;
    _headerAchieved = false;
    _totalBytesExpected = 0;
    _header.clear();
    _header.reserve(384);
    _bytesReceived = 0;
    _totalBytesReceived = 0;
    _errCode = 0;
    _errCodeInternal = 0;
    _errDescription.clear();
    _resumed = false;
    _bodyStarted = false;
}

size_t DownloadTaskCURL::writeData(const void* bytes, size_t size, size_t count) {
    std::lock_guard<std::mutex> lock(_mutex);
    const size_t total = size * count;
    if (!_bodyStarted) {
        _bodyStarted = true;
        // A range asked for but not granted: the answer is the whole body.
        long code = 0;
        // A resumed request answered with anything other than 206 carries the whole body. For
        // example, when the range starts at 4096 and the server answers 200, the counts go to zero
        // and the file is emptied before this chunk is written.
        if (_resumed && _bodyHandle != nullptr &&
            (curl_easy_getinfo(static_cast<CURL*>(_bodyHandle), CURLINFO_RESPONSE_CODE, &code) != CURLE_OK ||
             code != 206)) {
            _resumed = false;
            _bytesReceived = 0;
            _totalBytesReceived = 0;
            if (!_tempFileName.empty() && !truncateFile()) {
                return 0;
            }
        }
    }
    size_t written;
    // There are three sinks: the open file; nothing when a file task has lost its file; or the
    // memory buffer of a data task.
    if (_fp != nullptr) {
        written = std::fwrite(bytes, 1, total, _fp);
    } else if (!_tempFileName.empty()) {
        written = 0;  // the file could not be reopened
    } else {
        const auto* begin = static_cast<const unsigned char*>(bytes);
        _buf.insert(_buf.end(), begin, begin + total);
        written = total;
    }
    // _bytesReceived is the count since the last report, which the tick resets.
    // _totalBytesReceived is the running total.
    _bytesReceived += static_cast<int64_t>(written);
    _totalBytesReceived += static_cast<int64_t>(written);
    return written;
}

void DownloadTaskCURL::setError(int code, int codeInternal, const std::string& text) {
    std::lock_guard<std::mutex> lock(_mutex);
    // A later error replaces an earlier one.
    _errCode = code;
    _errCodeInternal = codeInternal;
    _errDescription = text;
}

// ---------------------------------------------------------------------------

DownloaderCURL::DownloaderCURL(const DownloaderHints& hints)
    : _impl(std::make_shared<Impl>(hints)), _scheduler(Downloader::currentScheduler()) {
    // curl and OpenSSL set up their global state here, on the owner's thread,
    // once: left to the first curl_easy_init it would run on a worker thread,
    // unguarded, and that worker's OpenSSL thread state would never be freed.
    static const CURLcode globalInit = curl_global_init(CURL_GLOBAL_DEFAULT);
    (void)globalInit;
    // The CA file is read once here, so a later setCAFile affects only downloaders built after it.
    _impl->caFile = Downloader::getCAFile();
    char key[64];
    // The key is unique per instance because it contains this object's address, and it is the key
    // used to unschedule the tick.
    std::snprintf(key, sizeof key, "DownloaderCURL(%p)", static_cast<void*>(this));
    _schedulerKey = key;
    if (std::shared_ptr<Scheduler> scheduler = _scheduler.lock()) {
        // The tick repeats every 0.1 s. startTask resumes it, and it pauses itself once the worker
        // is idle.
        scheduler->schedule([this](float dt) { onMainThreadTick(dt); }, this, 0.1f, true, _schedulerKey);
    }
}

DownloaderCURL::~DownloaderCURL() {
    *_alive = false;
    if (std::shared_ptr<Scheduler> scheduler = _scheduler.lock()) {
        scheduler->unschedule(_schedulerKey, this);
    }
    // Stopping the worker abandons its unfinished tasks, and their callbacks never come.
    _impl->stopThread();
}

IDownloadTask* DownloaderCURL::startTask(std::shared_ptr<const DownloadTask>& task) {
    auto* coTask = new DownloadTaskCURL();
    const bool ready = coTask->init(task->storagePath, _impl->hints.tempFileNameSuffix);
    // A task whose init failed is queued as finished and starts no worker.
    _impl->addTask(TaskPair(task, coTask), !ready);
    if (ready) {
        _impl->startThread();
    }
    if (std::shared_ptr<Scheduler> scheduler = _scheduler.lock()) {
        // The tick is resumed even without a worker, so that a refused task is still reported.
        scheduler->resumeTarget(this);
    }
    return coTask;
}

void DownloaderCURL::onMainThreadTick(float) {
    // A callback may destroy the downloader: the handlers are called through
    // copies, the worker record is held here, and the loop ends once `alive`
    // turns false.
    const std::shared_ptr<bool> alive = _alive;
    const std::shared_ptr<Impl> impl = _impl;
    // The handlers are copied because a callback may replace or destroy them.
    const auto progress = onTaskProgress;
    const auto finish = onTaskFinish;
    for (const TaskPair& pair : impl->getProcessingTasks()) {
        // The counts are read under the task's lock and reported after it:
        // the worker takes that lock for every write, and a report that
        // destroys the downloader waits for the worker.
        DownloadTaskCURL* task = pair.second;
        int64_t received = 0;
        int64_t total = 0;
        int64_t expected = 0;
        {
            std::lock_guard<std::mutex> lock(task->_mutex);
            received = task->_bytesReceived;
            task->_bytesReceived = 0;
            total = task->_totalBytesReceived;
            expected = task->_totalBytesExpected;
        }
        // Only a non-zero change in the count is reported.
        if (received != 0 && progress) {
            progress(*pair.first, received, total, expected);
        }
        if (!*alive) {
            return;
        }
    }
    // The worker queues every finished task before it unregisters, so a look
    // at the idle state first and at the queue after misses none of them.
    const bool idle = impl->isIdle();
    std::vector<TaskPair> finished = impl->takeFinishedTasks();
    // Pausing happens only after the queue has been taken. The next startTask resumes the tick.
    if (idle) {
        if (std::shared_ptr<Scheduler> scheduler = _scheduler.lock()) {
            scheduler->pauseTarget(this);
        }
    }
    FileUtils* files = FileUtils::getInstance();
    for (const TaskPair& pair : finished) {
        if (!*alive) {
            return;  // the rest are abandoned with their downloader
        }
        DownloadTaskCURL* task = pair.second;
        // Finished tasks are no longer on the worker, so their remaining count is reported here
        // without taking their lock.
        if (task->_bytesReceived != 0) {
            const int64_t received = task->_bytesReceived;
            task->_bytesReceived = 0;
            if (progress) {
                progress(*pair.first, received, task->_totalBytesReceived, task->_totalBytesExpected);
            }
            if (!*alive) {
                return;
            }
        }
        if (task->_fp != nullptr) {
            // fclose flushes the file, and a failure counts as a write error only when the task
            // has no earlier error.
            const bool flushed = std::fclose(task->_fp) == 0;
            task->_fp = nullptr;
            if (!flushed && task->_errCode == 0) {
                task->setError(DownloadTask::ERROR_FILE_OP_FAILED, 0, "Can't write file:" + task->_tempFileName);
            }
            // On success any old file is removed, the temporary file takes its name, the validator
            // record is deleted and the name is released. On an error the temporary file and its
            // record stay for a later resume.
            if (task->_errCode == 0 && !task->_fileName.empty()) {
                if (files->isFileExist(task->_fileName) && !files->removeFile(task->_fileName)) {
                    task->setError(DownloadTask::ERROR_FILE_OP_FAILED, 0,
                                   "Can't remove old file: " + task->_fileName);
                } else if (files->renameFile(task->_tempFileName, task->_fileName)) {
                    files->removeFile(validatorFileName(task->_tempFileName));
                    std::lock_guard<std::mutex> lock(filesMutex());
                    filesBeingWritten().erase(task->_tempFileName);
                    task->_registered = false;
                } else {
                    task->setError(DownloadTask::ERROR_FILE_OP_FAILED, 0,
                                   "Can't renamefile from: " + task->_tempFileName + " to: " + task->_fileName);
                }
            }
        }
        if (finish) {
            // The buffer goes out by reference and is empty for file tasks. Downloader's hook
            // decides which public callback receives it.
            finish(*pair.first, task->_errCode, task->_errCodeInternal, task->_errDescription, task->_buf);
        }
    }
}

}  // namespace network
}  // namespace tarvo2d
