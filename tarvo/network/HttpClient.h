// HTTP client: every HTTP request of the engine, over libcurl's easy
// interface.
//
// Two roads, both ending in the request's callback on the main thread
// (through the scheduler's main-thread queue):
//   send            queued: one worker thread performs the requests in order,
//                   callbacks come in the order of sending;
//   sendOnOwnThread immediate: every request gets a detached thread.
// Each request gets a fresh easy handle and its own error buffer; nothing
// (connection, cookies in memory) is kept between requests.
//
// Safety: TLS peers and host names are always verified, against the
// system's CA bundle or, once `setSslCaFile` names one, against that file
// alone. Only http and https are fetched, redirects included (GET and
// DELETE follow redirects). Header lines with a name that is not a token or
// text holding CR, LF or NUL, and URLs holding control characters, fail the
// request with a log line and nothing is sent.
//
// Needs: libcurl, base/Scheduler.h, platform/Application.h (the default
// scheduler). Threads: every public call belongs to the main thread; request
// and response reference counts change only there. The transfer threads only
// read the request and fill the response.
#pragma once

#include "network/HttpRequest.h"

#include <functional>
#include <memory>
#include <string>

namespace tarvo2d {

class Scheduler;

namespace network {

class HttpClient {
public:
    using SchedulerSource = std::function<std::shared_ptr<Scheduler>()>;

    // The one instance, made on first use. Main thread.
    static HttpClient* getInstance();
    // Forgets the instance: queued requests are dropped (released without a
    // call) and no later response reaches a callback. Main thread.
    static void destroyInstance();

    // Where the client hands results to the main thread; default: the
    // application's scheduler. Read when the instance is made (tests and
    // tools without an application set their own first). Main thread.
    static void setSchedulerSource(SchedulerSource source);
    // The scheduler the source gives now (may be null).
    static std::shared_ptr<Scheduler> currentScheduler();

    // Queued road; a null request is ignored. The client holds the request
    // until after its callback.
    void send(HttpRequest* request);
    // Immediate road; a null request is ignored.
    void sendOnOwnThread(HttpRequest* request);

    // A CA file that replaces the system bundle for every later request;
    // empty: the system bundle.
    void setSslCaFile(const std::string& path);
    std::string getSslCaFile() const;

    // Cookie file read and written by every later request; null: the
    // writable folder's "cookieFile.txt". Empty (the default): none.
    void setCookieFile(const char* path);
    std::string getCookieFile() const;

    // The state the transfer threads share with the client (public only so
    // the threads' functions can name it).
    struct Shared;

private:
    HttpClient();
    ~HttpClient();
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    void startWorkerThread();

    std::shared_ptr<Shared> _shared;
    bool _workerStarted = false;
};

// Exposed for tests: checks one header line "Name: value" (name a token,
// no CR, LF or NUL anywhere).
bool isValidHeaderLine(const std::string& line);

}  // namespace network
}  // namespace tarvo2d
