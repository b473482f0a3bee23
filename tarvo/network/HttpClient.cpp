/*
 * Runs HTTP requests through libcurl easy handles, either queued on one detached worker thread
 * (`send`) or each on a thread of its own (`sendOnOwnThread`), and hands each finished job to the
 * main thread through the scheduler, where the request's callback runs. Everything the threads
 * touch lives in `Shared`, held by `shared_ptr`, so a running thread or a pending delivery keeps
 * it alive after the client is deleted. A job's two references are given back after delivery, when
 * the scheduler drops the delivery, or as orphans that the next call into the client or
 * `destroyInstance` releases. Header lines and URLs are checked before libcurl sees them.
 */
#include "network/HttpClient.h"

#include "base/Scheduler.h"
#include "platform/Application.h"
#include "platform/FileUtils.h"
#include "platform/Log.h"

#include <curl/curl.h>

#include <cmath>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace tarvo2d {
namespace network {

namespace {

// A request and its response, each holding one reference owned by the
// client until the callback has run.
struct Job {
    // Both stay null in a default `Job`; the worker loop fills one from the queue before it is
    // used.
    HttpRequest* request = nullptr;
    HttpResponse* response = nullptr;
};

// Main thread only: drops the client's references of a finished job.
void releaseJob(const Job& job) {
    job.response->release();
    job.request->release();
}

// Guards only `s_schedulerSource`; `s_instance` is set by `getInstance` and cleared by
// `destroyInstance`.
std::mutex s_sourceMutex;
HttpClient::SchedulerSource s_schedulerSource;
HttpClient* s_instance = nullptr;

}  // namespace

// Shared by the client, the worker thread, single-request threads and pending deliveries; the last
// holder to let go destroys it.
struct HttpClient::Shared {
    // Main thread only: null once the instance is destroyed (no callbacks).
    HttpClient* client = nullptr;

    std::mutex requestMutex;
    std::condition_variable requestReady;
    std::deque<Job> requests;
    bool stopping = false;

    std::mutex schedulerMutex;
    std::weak_ptr<Scheduler> scheduler;

    mutable std::mutex pathMutex;
    std::string caFile;
    std::string cookieFile;

    // Jobs whose hand-over could not happen (no scheduler; a delivery that
    // the scheduler dropped gives its job back at once). Released on the
    // main thread at the next call into the client, or when this state goes.
    std::mutex orphanMutex;
    std::vector<Job> orphans;

    // May run on a worker thread when that thread holds the last reference.
    ~Shared() {
        for (const Job& job : orphans) {
            releaseJob(job);
        }
    }

    void addOrphan(const Job& job) {
        std::lock_guard<std::mutex> lock(orphanMutex);
        orphans.push_back(job);
    }

    // Main thread.
    void releaseOrphans() {
        // Swapped out under the lock and released outside it, so `addOrphan` from another thread
        // is not blocked by the releases.
        std::vector<Job> taken;
        {
            std::lock_guard<std::mutex> lock(orphanMutex);
            taken.swap(orphans);
        }
        for (const Job& job : taken) {
            releaseJob(job);
        }
    }
};

namespace {

// A finished job on its way to the main thread. When the scheduler drops the
// function unrun, the job becomes an orphan instead of leaking.
struct PendingJob {
    // Keeps `Shared` alive, so the destructor can still call `addOrphan` after the client has been
    // deleted.
    std::shared_ptr<HttpClient::Shared> shared;
    Job job;
    // Set by whichever of `deliver` or `drop` ran; if neither did, the destructor turns the job
    // into an orphan.
    bool delivered = false;

    ~PendingJob() {
        if (!delivered) {
            shared->addOrphan(job);
        }
    }

    // Main thread: the scheduler dropped the delivery unrun (a restart, the
    // exit). The job is given back at once, its callback unheard: what the
    // callback holds goes with it.
    void drop() {
        delivered = true;
        releaseJob(job);
    }

    // Main thread.
    void deliver() {
        delivered = true;
        // Null after `destroyInstance`, so a late delivery skips the callback but still gives back
        // both references.
        HttpClient* client = shared->client;
        const HttpResponseCallback& callback = job.request->getResponseCallback();
        if (client != nullptr && callback) {
            // A copy: the callback may replace the request's own.
            HttpResponseCallback call = callback;
            call(client, job.response);
        }
        releaseJob(job);
    }
};

// Both closures share one `PendingJob`. Whichever closure the scheduler runs marks it delivered;
// the destructor runs once both closures are gone. Posting under `schedulerMutex` means a delivery
// is either posted before `destroyInstance` resets the scheduler or finds none and is orphaned.
void handOver(const std::shared_ptr<HttpClient::Shared>& shared, const Job& job) {
    auto pending = std::make_shared<PendingJob>();
    pending->shared = shared;
    pending->job = job;
    std::lock_guard<std::mutex> lock(shared->schedulerMutex);
    std::shared_ptr<Scheduler> scheduler = shared->scheduler.lock();
    if (scheduler) {
        scheduler->postToMainThread([pending] { pending->deliver(); }, [pending] { pending->drop(); });
    }
    // Without a scheduler `pending` goes here and the job becomes an orphan.
}

// ---- transfers ----------------------------------------------------------------

bool isTokenChar(unsigned char c) {
    if ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) {
        return true;
    }
    // `strchr` with 0 would find the terminator, so NUL is excluded explicitly.
    return std::strchr("!#$%&'*+-.^_`|~", c) != nullptr && c != 0;
}

bool hasControlCharacters(const std::string& text) {
    for (unsigned char c : text) {
        // Covers CR, LF, tab and the other C0 controls, plus DEL.
        if (c < 0x20 || c == 0x7f) {
            return true;
        }
    }
    return false;
}

// Used for both body and headers, so both targets must be `std::vector<char>`. Returning the full
// byte count tells libcurl that everything was taken; any smaller count would abort the transfer.
size_t appendBytes(char* data, size_t size, size_t count, void* target) {
    const size_t bytes = size * count;
    auto* out = static_cast<std::vector<char>*>(target);
    out->insert(out->end(), data, data + bytes);
    return bytes;
}

struct TransferSettings {
    std::string caFile;
    std::string cookieFile;
};

// One easy handle and its header list, cleaned up on every path.
class CurlHandle {
public:
    CurlHandle() : _curl(curl_easy_init()) {}
    ~CurlHandle() {
        if (_curl != nullptr) {
            curl_easy_cleanup(_curl);
        }
        if (_headers != nullptr) {
            curl_slist_free_all(_headers);
        }
    }
    CurlHandle(const CurlHandle&) = delete;
    CurlHandle& operator=(const CurlHandle&) = delete;

    template <typename T>
    bool set(CURLoption option, T value) {
        return curl_easy_setopt(_curl, option, value) == CURLE_OK;
    }

    bool init(const HttpRequest& request, HttpResponse* response, const TransferSettings& settings,
              char* errorBuffer) {
        if (_curl == nullptr) {
            return false;
        }
        if (!set(CURLOPT_ERRORBUFFER, errorBuffer)) {
            return false;
        }
        // libcurl takes whole seconds, where 0 means no limit. Examples: NaN gives 0, 0.5 gives 1,
        // 2.7 gives 2 and 2e6 gives 1000000.
        float timeout = request.getTimeout();
        long seconds = 0;
        if (std::isnan(timeout)) {
            seconds = 0;
        } else if (timeout > 1.0e6f) {
            seconds = 1000000;
        } else if (timeout > 0.0f && timeout < 1.0f) {
            seconds = 1;  // whole seconds, but a short time-out never means none
        } else {
            seconds = long(timeout);
        }
        // The same limit applies both to connecting and to the whole transfer.
        if (!set(CURLOPT_TIMEOUT, seconds) || !set(CURLOPT_CONNECTTIMEOUT, seconds)) {
            return false;
        }
        set(CURLOPT_SSL_VERIFYPEER, 1L);
        set(CURLOPT_SSL_VERIFYHOST, 2L);
        if (!settings.caFile.empty()) {
            // The caller's file replaces the system bundle and folder.
            if (!set(CURLOPT_CAINFO, settings.caFile.c_str()) ||
                !set(CURLOPT_CAPATH, static_cast<const char*>(nullptr))) {
                return false;
            }
        }
        set(CURLOPT_NOSIGNAL, 1L);
        set(CURLOPT_ACCEPT_ENCODING, "");
        // Keeps the first URL and every redirect to http and https.
        if (!set(CURLOPT_PROTOCOLS_STR, "http,https") || !set(CURLOPT_REDIR_PROTOCOLS_STR, "http,https")) {
            return false;
        }
        // `_headers` advances only when an append succeeds, so the destructor frees whatever list
        // was built.
        for (const std::string& line : request.getHeaders()) {
            curl_slist* list = curl_slist_append(_headers, line.c_str());
            if (list == nullptr) {
                return false;
            }
            _headers = list;
        }
        if (_headers != nullptr && !set(CURLOPT_HTTPHEADER, _headers)) {
            return false;
        }
        if (!settings.cookieFile.empty()) {
            if (!set(CURLOPT_COOKIEFILE, settings.cookieFile.c_str()) ||
                !set(CURLOPT_COOKIEJAR, settings.cookieFile.c_str())) {
                return false;
            }
        }
        return set(CURLOPT_URL, request.getUrl().c_str()) && set(CURLOPT_WRITEFUNCTION, appendBytes) &&
               set(CURLOPT_WRITEDATA, static_cast<void*>(response->getResponseDataTarget())) &&
               set(CURLOPT_HEADERFUNCTION, appendBytes) &&
               set(CURLOPT_HEADERDATA, static_cast<void*>(response->getResponseHeaderTarget()));
    }

    // The body options of POST, PUT and HEAD (an empty body is sent as such,
    // never read from elsewhere).
    bool setBody(const HttpRequest& request) {
        const std::vector<char>& data = request.getRequestData();
        // libcurl reads this buffer during the transfer without copying it; the job's reference
        // keeps the request, and so the buffer, alive until then.
        return set(CURLOPT_POSTFIELDSIZE, long(data.size())) &&
               set(CURLOPT_POSTFIELDS, data.empty() ? "" : data.data());
    }

    bool setMethod(const HttpRequest& request) {
        switch (request.getRequestType()) {
            case HttpRequest::Type::GET:
                // Only GET and DELETE follow redirects.
                return set(CURLOPT_FOLLOWLOCATION, 1L);
            case HttpRequest::Type::POST:
                return set(CURLOPT_POST, 1L) && setBody(request);
            case HttpRequest::Type::PUT:
                return set(CURLOPT_CUSTOMREQUEST, "PUT") && setBody(request);
            case HttpRequest::Type::HEAD:
                return set(CURLOPT_NOBODY, 1L) && setBody(request);
            case HttpRequest::Type::DELETE:
                return set(CURLOPT_CUSTOMREQUEST, "DELETE") && set(CURLOPT_FOLLOWLOCATION, 1L);
            default:
                return false;
        }
    }

    bool perform(long* code) {
        if (curl_easy_perform(_curl) != CURLE_OK) {
            return false;
        }
        if (curl_easy_getinfo(_curl, CURLINFO_RESPONSE_CODE, code) != CURLE_OK) {
            return false;
        }
        // A completed transfer outside 2xx, such as 404, still records its code but reports
        // failure with an empty error text.
        return *code >= 200 && *code <= 299;
    }

private:
    CURL* _curl;
    curl_slist* _headers = nullptr;
};

// Any thread: performs the request into the response.
void performRequest(const HttpClient::Shared& shared, HttpResponse* response) {
    const HttpRequest& request = *response->getHttpRequest();
    char errorBuffer[CURL_ERROR_SIZE];
    std::memset(errorBuffer, 0, sizeof(errorBuffer));
    long code = -1;
    bool ok = false;
    const HttpRequest::Type type = request.getRequestType();
    // Types outside 0–4 skip the transfer and leave the code at -1.
    const bool knownType = int32_t(type) >= 0 && int32_t(type) <= 4;
    bool refused = false;
    // The scan stops at the first bad line; a refused request never creates a handle.
    for (const std::string& line : request.getHeaders()) {
        if (!isValidHeaderLine(line)) {
            refused = true;
            tarvo2d::log("HttpClient: refused a request header (name not a token, or CR, LF or NUL in the line)");
            std::snprintf(errorBuffer, sizeof(errorBuffer), "invalid request header");
            break;
        }
    }
    if (!refused && hasControlCharacters(request.getUrl())) {
        refused = true;
        tarvo2d::log("HttpClient: refused a URL holding control characters");
        std::snprintf(errorBuffer, sizeof(errorBuffer), "invalid URL");
    }
    if (knownType && !refused) {
        TransferSettings settings;
        {
            // A snapshot taken under the lock, so setters called during a transfer take effect
            // from the next transfer on.
            std::lock_guard<std::mutex> lock(shared.pathMutex);
            settings.caFile = shared.caFile;
            settings.cookieFile = shared.cookieFile;
        }
        CurlHandle handle;
        ok = handle.init(request, response, settings, errorBuffer) && handle.setMethod(request) &&
             handle.perform(&code);
    }
    response->setResponseCode(code);
    response->setSucceed(ok);
    if (!ok) {
        // Ensures the text is terminated whatever libcurl wrote.
        errorBuffer[sizeof(errorBuffer) - 1] = '\0';
        response->setErrorBuffer(errorBuffer);
    }
}

void runWorkerLoop(std::shared_ptr<HttpClient::Shared> shared) {
    for (;;) {
        Job job;
        {
            std::unique_lock<std::mutex> lock(shared->requestMutex);
            // The predicate guards against spurious wakeups; `stopping` is checked first, so a
            // stop wins over queued work.
            shared->requestReady.wait(lock, [&shared] { return shared->stopping || !shared->requests.empty(); });
            if (shared->stopping) {
                break;  // destroyInstance took what was queued
            }
            job = shared->requests.front();
            shared->requests.pop_front();
        }
        // A job taken before a stop is still performed and handed over; with the client gone it is
        // released unheard.
        performRequest(*shared, job.response);
        handOver(shared, job);
    }
}

// The same steps with no queue, so such requests have no order among themselves or with queued
// ones.
void runSingleRequest(std::shared_ptr<HttpClient::Shared> shared, Job job) {
    performRequest(*shared, job.response);
    handOver(shared, job);
}

}  // namespace

// Checks that the name before the first colon is non-empty and made of token characters, and that
// the whole line holds no CR, LF or NUL. "X-Id: 5" passes; ": 5" and "Bad Name: 5" fail.
bool isValidHeaderLine(const std::string& line) {
    const size_t colon = line.find(':');
    if (colon == std::string::npos || colon == 0) {
        return false;
    }
    for (size_t i = 0; i < colon; ++i) {
        if (!isTokenChar(static_cast<unsigned char>(line[i]))) {
            return false;
        }
    }
    // The explicit length 3 puts the NUL into the set; without it the literal would end at the
    // NUL.
    return line.find_first_of(std::string("\r\n\0", 3)) == std::string::npos;
}

// ---- the client -----------------------------------------------------------------

HttpClient::HttpClient() : _shared(std::make_shared<Shared>()) {
    // libcurl's global setup, done before this client creates any easy handle.
    curl_global_init(CURL_GLOBAL_DEFAULT);
    _shared->client = this;
    // Taken at construction; `setSchedulerSource` replaces it later.
    _shared->scheduler = currentScheduler();
}

HttpClient::~HttpClient() = default;

HttpClient* HttpClient::getInstance() {
    if (s_instance == nullptr) {
        s_instance = new HttpClient();
    }
    // Each call gives back orphaned jobs on the calling (main) thread.
    s_instance->_shared->releaseOrphans();
    return s_instance;
}

// The order matters. Clearing `client` stops callbacks of pending deliveries. Resetting the
// scheduler turns later hand-overs into orphans. Setting `stopping` ends the worker. Finally the
// queued jobs and orphans are released.
void HttpClient::destroyInstance() {
    HttpClient* client = s_instance;
    if (client == nullptr) {
        return;
    }
    s_instance = nullptr;
    std::shared_ptr<Shared> shared = client->_shared;
    shared->client = nullptr;
    {
        std::lock_guard<std::mutex> lock(shared->schedulerMutex);
        std::shared_ptr<Scheduler> scheduler = shared->scheduler.lock();
        if (scheduler) {
            scheduler->unscheduleAllForTarget(client);
        }
        shared->scheduler.reset();
    }
    std::deque<Job> queued;
    {
        std::lock_guard<std::mutex> lock(shared->requestMutex);
        shared->stopping = true;
        // Swapped out so that the queued jobs are released outside the lock.
        queued.swap(shared->requests);
    }
    shared->requestReady.notify_all();
    for (const Job& job : queued) {
        releaseJob(job);
    }
    shared->releaseOrphans();
    delete client;
}

void HttpClient::setSchedulerSource(SchedulerSource source) {
    {
        std::lock_guard<std::mutex> lock(s_sourceMutex);
        s_schedulerSource = std::move(source);
    }
    if (s_instance != nullptr) {
        std::lock_guard<std::mutex> lock(s_instance->_shared->schedulerMutex);
        // Replaces the running instance's scheduler at once, under the same lock that `handOver`
        // uses.
        s_instance->_shared->scheduler = currentScheduler();
    }
}

std::shared_ptr<Scheduler> HttpClient::currentScheduler() {
    SchedulerSource source;
    {
        std::lock_guard<std::mutex> lock(s_sourceMutex);
        source = s_schedulerSource;
    }
    // Without a source, the application's scheduler is used.
    return source ? source() : Application::getScheduler();
}

void HttpClient::startWorkerThread() {
    if (_workerStarted) {
        return;
    }
    // The detached thread holds its own reference to `Shared`; `_workerStarted` keeps this to one
    // worker per client.
    std::thread(runWorkerLoop, _shared).detach();
    _workerStarted = true;
}

void HttpClient::send(HttpRequest* request) {
    _shared->releaseOrphans();
    startWorkerThread();
    if (request == nullptr) {
        return;
    }
    // Matched by `releaseJob`; the new response carries the client's other reference.
    request->retain();
    Job job{request, new HttpResponse(request)};
    {
        std::lock_guard<std::mutex> lock(_shared->requestMutex);
        _shared->requests.push_back(job);
    }
    _shared->requestReady.notify_one();
}

void HttpClient::sendOnOwnThread(HttpRequest* request) {
    _shared->releaseOrphans();
    if (request == nullptr) {
        return;
    }
    request->retain();
    Job job{request, new HttpResponse(request)};
    // The worker thread is not started here, and the request bypasses the queue.
    std::thread(runSingleRequest, _shared, job).detach();
}

void HttpClient::setSslCaFile(const std::string& path) {
    std::lock_guard<std::mutex> lock(_shared->pathMutex);
    _shared->caFile = path;
}

std::string HttpClient::getSslCaFile() const {
    std::lock_guard<std::mutex> lock(_shared->pathMutex);
    return _shared->caFile;
}

void HttpClient::setCookieFile(const char* path) {
    // A null path means the default `cookieFile.txt` under the writable path.
    std::string value = path != nullptr ? std::string(path) : FileUtils::getInstance()->getWritablePath() + "cookieFile.txt";
    std::lock_guard<std::mutex> lock(_shared->pathMutex);
    _shared->cookieFile = std::move(value);
}

std::string HttpClient::getCookieFile() const {
    std::lock_guard<std::mutex> lock(_shared->pathMutex);
    return _shared->cookieFile;
}

}  // namespace network
}  // namespace tarvo2d
