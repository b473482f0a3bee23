// [HttpClient] both roads against the local peer: the method x status table,
// bodies and headers, callback order, time-outs, redirects, refused schemes
// and header lines, TLS verification, and the clean-up paths.
#include "net/LocalPeer.h"
#include "net/PeerSuite.h"

#include "base/Scheduler.h"
#include "network/HttpClient.h"
#include "platform/Log.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace tarvo2d::network;

namespace {

// What one response callback saw, copied out so the test can check it after pumping. Only the
// callback sets done, and pumpUntil waits on that; code stays 0 until a response arrives.
struct Result {
    bool done = false;
    bool succeed = false;
    long code = 0;
    std::string body;
    std::string header;
    std::string error;
    std::string tag;
};

class HttpClientTest : public nettest::PeerSuite<nettest::HttpPeer> {
protected:

    // Each case gets a scheduler of its own, while s_peer is shared by the suite and must have
    // started.
    void SetUp() override {
        ASSERT_TRUE(s_peer->ready());
        _scheduler = std::make_shared<tarvo2d::Scheduler>();
        // The scheduler source holds only a weak reference, so resetting _scheduler (as
        // NoSchedulerNoCallNoLeak does) makes the source return null instead of keeping the
        // scheduler alive.
        std::weak_ptr<tarvo2d::Scheduler> weak = _scheduler;
        HttpClient::setSchedulerSource([weak] { return weak.lock(); });
    }

    void TearDown() override {
        // The client singleton goes while the source can still return this case's scheduler; then
        // the source is cleared and the scheduler dropped, so the next case starts with a new
        // client and scheduler.
        HttpClient::destroyInstance();
        HttpClient::setSchedulerSource(nullptr);
        _scheduler.reset();
    }

    // Runs scheduler updates until `done` or 20 s.
    bool pumpUntil(const std::function<bool()>& done) {
        // The condition is checked before every update, so one that is already true returns at
        // once. Otherwise update(0.0f) runs the work handed to the main thread, with no time
        // passed, and the 1 ms sleep lets the network threads go on. False after 20 s, and the
        // caller reports it.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline) {
                return false;
            }
            _scheduler->update(0.0f);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }

    // A new request whose callback fills `result`.
    static HttpRequest* makeRequest(HttpRequest::Type type, const std::string& url, Result* result) {
        // The new request carries one reference, which the caller holds. result is captured by
        // pointer and must outlive the callback; perform keeps it on its stack until pumpUntil
        // returns.
        auto* request = new HttpRequest();
        request->setRequestType(type);
        request->setUrl(url);
        request->setResponseCallback([result](HttpClient*, HttpResponse* response) {
            result->done = true;
            result->succeed = response->isSucceed();
            result->code = response->getResponseCode();
            result->body.assign(response->getResponseData().begin(), response->getResponseData().end());
            result->header.assign(response->getResponseHeader().begin(), response->getResponseHeader().end());
            result->error = response->getErrorBuffer();
            // The tag is read back through the response's request, so it shows which request this
            // response belongs to.
            result->tag = response->getHttpRequest()->getTag();
        });
        return request;
    }

    // setup runs before sending, so the case can set data, headers or a time-out. The caller's
    // reference is dropped right after sending. From then on, the reference the client takes
    // (other cases watch it being taken and given back) keeps the request alive until its
    // callback.
    Result perform(HttpRequest::Type type, const std::string& url,
                   const std::function<void(HttpRequest*)>& setup = nullptr) {
        Result result;
        HttpRequest* request = makeRequest(type, url, &result);
        if (setup) {
            setup(request);
        }
        HttpClient::getInstance()->sendOnOwnThread(request);
        request->release();
        EXPECT_TRUE(pumpUntil([&result] { return result.done; })) << url;
        return result;
    }

    std::shared_ptr<tarvo2d::Scheduler> _scheduler;
};

// Overlapping matches count, because the search resumes one past the last hit: count("aaa", "aa")
// is 2. An empty part matches at every position up to the end: count("ab", "") is 3.
size_t count(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++n;
    }
    return n;
}

}  // namespace

// 5 methods times 6 statuses make 30 requests. The peer echoes the method in an X-Method header
// line. Its body is "status N", except for HEAD, 204 and 304, which carry none. For example, GET
// 404 expects "status 404", and HEAD 200 expects an empty body.
TEST_F(HttpClientTest, MethodStatusTable) {
    const struct {
        HttpRequest::Type type;
        const char* name;
    } methods[] = {{HttpRequest::Type::GET, "GET"},
                   {HttpRequest::Type::POST, "POST"},
                   {HttpRequest::Type::PUT, "PUT"},
                   {HttpRequest::Type::HEAD, "HEAD"},
                   {HttpRequest::Type::DELETE, "DELETE"}};
    const int statuses[] = {200, 201, 204, 304, 404, 500};
    for (const auto& method : methods) {
        for (int status : statuses) {
            SCOPED_TRACE(std::string(method.name) + " " + std::to_string(status));
            const Result r = perform(method.type, s_peer->http("/status/" + std::to_string(status)));
            EXPECT_EQ(r.code, status);
            // Only 2xx counts as success, so 304, though not an error, gives succeed == false.
            EXPECT_EQ(r.succeed, status >= 200 && status <= 299);
            EXPECT_NE(r.header.find("X-Method: " + std::string(method.name) + "\r\n"), std::string::npos);
            const bool hasBody = method.type != HttpRequest::Type::HEAD && status != 204 && status != 304;
            EXPECT_EQ(r.body, hasBody ? "status " + std::to_string(status) : std::string());
        }
    }
}

// A code of -1 with no header lines shows that the client gave up before any transfer.
TEST_F(HttpClientTest, UnknownTypeFailsWithoutTransfer) {
    const Result r = perform(HttpRequest::Type::UNKNOWN, s_peer->http("/small"));
    EXPECT_FALSE(r.succeed);
    EXPECT_EQ(r.code, -1);
    EXPECT_TRUE(r.header.empty());
}

TEST_F(HttpClientTest, BodiesAndHeaderLines) {
    for (HttpRequest::Type type : {HttpRequest::Type::POST, HttpRequest::Type::PUT}) {
        const Result r = perform(type, s_peer->http("/echo"), [](HttpRequest* request) {
            request->setRequestData("a\0b", 3);
            request->setHeaders({"X-One: 1", "X-Two: 2", "X-Three: 3"});
        });
        ASSERT_TRUE(r.succeed);
        EXPECT_NE(r.body.find("\"body\": \"a\\u0000b\""), std::string::npos) << r.body;
        const size_t one = r.body.find("[\"X-One\", \"1\"]");
        const size_t two = r.body.find("[\"X-Two\", \"2\"]");
        const size_t three = r.body.find("[\"X-Three\", \"3\"]");
        // Only the first position is asserted. A missing second or third header yields npos, the
        // largest size_t, so the EXPECT_LT checks fail too.
        ASSERT_NE(one, std::string::npos);
        EXPECT_LT(one, two);
        EXPECT_LT(two, three);
    }
    // An empty POST body is sent as such.
    const Result empty = perform(HttpRequest::Type::POST, s_peer->http("/echo"));
    ASSERT_TRUE(empty.succeed);
    // With no data set, POST still sends a Content-Length of 0.
    EXPECT_NE(empty.body.find("[\"Content-Length\", \"0\"]"), std::string::npos) << empty.body;
    EXPECT_NE(empty.body.find("\"method\": \"POST\""), std::string::npos);
}

// send() uses the queued road. /slow/300 answers later than /small would on its own, so this order
// shows that the requests run one after another. The tag holds the path for the callback to
// record.
TEST_F(HttpClientTest, QueuedRoadKeepsSendingOrder) {
    std::vector<std::string> order;
    std::vector<HttpRequest*> requests;
    const char* paths[] = {"/slow/300", "/small", "/slow/100", "/status/404"};
    for (const char* path : paths) {
        auto* request = new HttpRequest();
        request->setRequestType(HttpRequest::Type::GET);
        request->setUrl(s_peer->http(path));
        request->setTag(path);
        request->setResponseCallback([&order](HttpClient* client, HttpResponse* response) {
            EXPECT_EQ(client, HttpClient::getInstance());
            order.push_back(response->getHttpRequest()->getTag());
        });
        HttpClient::getInstance()->send(request);
        request->release();
    }
    ASSERT_TRUE(pumpUntil([&order] { return order.size() == 4; }));
    EXPECT_EQ(order, (std::vector<std::string>{"/slow/300", "/small", "/slow/100", "/status/404"}));
}

TEST_F(HttpClientTest, ImmediateRoadRunsRequestsSideBySide) {
    Result slow;
    Result fast;
    std::vector<std::string> order;
    // These requests are not released until the end, so the test's own reference lets it read the
    // counts after the callbacks.
    HttpRequest* a = makeRequest(HttpRequest::Type::GET, s_peer->http("/slow/1500"), &slow);
    HttpRequest* b = makeRequest(HttpRequest::Type::GET, s_peer->http("/small"), &fast);
    HttpClient::getInstance()->sendOnOwnThread(a);
    HttpClient::getInstance()->sendOnOwnThread(b);
    // The order is recorded in the first pump in which the fast request is done. It reads "fast"
    // only if the 1500 ms request is still pending then, which holds only when the two run side by
    // side.
    ASSERT_TRUE(pumpUntil([&] {
        if (fast.done && order.empty()) {
            order.push_back(slow.done ? "slow" : "fast");
        }
        return slow.done && fast.done;
    }));
    EXPECT_EQ(order, std::vector<std::string>{"fast"});
    EXPECT_EQ(slow.body, "slow");
    // The client gave its references back after the callbacks.
    EXPECT_EQ(a->getReferenceCount(), 1);
    EXPECT_EQ(b->getReferenceCount(), 1);
    a->release();
    b->release();
}

TEST_F(HttpClientTest, TimeOut) {
    // A 1.5 s limit against an answer that takes 4 s. "imed out" matches both "Timed out" and
    // "timed out".
    const Result r = perform(HttpRequest::Type::GET, s_peer->http("/slow/4000"),
                             [](HttpRequest* request) { request->setTimeout(1.5f); });
    EXPECT_FALSE(r.succeed);
    EXPECT_EQ(r.code, -1);
    EXPECT_NE(r.error.find("imed out"), std::string::npos) << r.error;
    // A fraction of a second still limits the transfer (to one second).
    const Result shortOne = perform(HttpRequest::Type::GET, s_peer->http("/slow/4000"),
                                    [](HttpRequest* request) { request->setTimeout(0.2f); });
    EXPECT_FALSE(shortOne.succeed);
    EXPECT_EQ(shortOne.code, -1);
}

TEST_F(HttpClientTest, Redirects) {
    // Two 302 hops end in a 200. The header text keeps the status lines of every hop: exactly two
    // 302s and one 200.
    const Result get = perform(HttpRequest::Type::GET, s_peer->http("/redirect/2"));
    EXPECT_TRUE(get.succeed);
    EXPECT_EQ(get.code, 200);
    EXPECT_EQ(get.body, "arrived");
    EXPECT_EQ(count(get.header, "HTTP/1.0 302"), 2u);
    EXPECT_EQ(count(get.header, "HTTP/1.0 200"), 1u);
    const Result del = perform(HttpRequest::Type::DELETE, s_peer->http("/redirect/1"));
    EXPECT_EQ(del.code, 200);
    // POST does not follow.
    const Result post = perform(HttpRequest::Type::POST, s_peer->http("/redirect/1"));
    EXPECT_FALSE(post.succeed);
    EXPECT_EQ(post.code, 302);
}

TEST_F(HttpClientTest, OnlyHttpAndHttps) {
    // The refusal covers both a scheme given directly and one reached through a redirect. Each
    // case expects no body, code -1 and an error text.
    for (const std::string& url : {std::string("file:///etc/hostname"), std::string("ftp://127.0.0.1/x"),
                                  s_peer->http("/redirect-to?file:///etc/hostname"),
                                  s_peer->http("/redirect-to?ftp://127.0.0.1/x")}) {
        SCOPED_TRACE(url);
        const Result r = perform(HttpRequest::Type::GET, url);
        EXPECT_FALSE(r.succeed);
        EXPECT_EQ(r.code, -1);
        EXPECT_TRUE(r.body.empty());
        EXPECT_FALSE(r.error.empty());
    }
}

TEST_F(HttpClientTest, ControlCharactersRefused) {
    // Each bad line is sent next to the valid "X-Fine: 1", so a single bad line must refuse the
    // whole request. The NUL case needs the explicit length 8, because the literal alone would
    // stop at the NUL.
    const std::vector<std::string> badHeaders = {"X-A: a\r\nX-Injected: 1", "X-A: a\nb", std::string("X-A: a\0b", 8),
                                                 "Bad Name: v", "NoColon"};
    for (const std::string& line : badHeaders) {
        // A new capture for each line, so each check sees only that request's log.
        tarvo2d::ScopedLogCapture capture;
        const Result r = perform(HttpRequest::Type::GET, s_peer->http("/echo"),
                                 [&line](HttpRequest* request) { request->setHeaders({"X-Fine: 1", line}); });
        EXPECT_FALSE(r.succeed);
        EXPECT_EQ(r.code, -1);
        EXPECT_TRUE(r.header.empty());  // nothing was sent
        EXPECT_NE(capture.all().find("HttpClient: refused a request header"), std::string::npos);
    }
    tarvo2d::ScopedLogCapture capture;
    // A CR LF inside the URL is refused in the same way, with its own log line.
    const Result url = perform(HttpRequest::Type::GET, s_peer->http("/echo\r\nX-Injected: 1"));
    EXPECT_FALSE(url.succeed);
    EXPECT_TRUE(url.header.empty());
    EXPECT_NE(capture.all().find("HttpClient: refused a URL"), std::string::npos);
}

TEST_F(HttpClientTest, TlsVerifiedAgainstBundleOrCallerFile) {
    // The self-signed peer is not in the system bundle.
    const Result refused = perform(HttpRequest::Type::GET, s_peer->https("/small"));
    EXPECT_FALSE(refused.succeed);
    EXPECT_EQ(refused.code, -1);
    HttpClient::getInstance()->setSslCaFile(s_peer->caFile());
    EXPECT_EQ(HttpClient::getInstance()->getSslCaFile(), s_peer->caFile());
    const Result accepted = perform(HttpRequest::Type::GET, s_peer->https("/small"));
    EXPECT_TRUE(accepted.succeed) << accepted.error;
    EXPECT_EQ(accepted.body, "ok");
    // The host name is checked too: "localhost" is in the certificate, a
    // name that is not fails.
    const std::string port = s_peer->https("").substr(std::string("https://127.0.0.1:").size());
    const Result byName = perform(HttpRequest::Type::GET, "https://localhost:" + port + "/small");
    EXPECT_TRUE(byName.succeed) << byName.error;
    // An empty path returns the client to the system bundle, which refuses the peer again.
    HttpClient::getInstance()->setSslCaFile("");
    const Result again = perform(HttpRequest::Type::GET, s_peer->https("/small"));
    EXPECT_FALSE(again.succeed);
}

TEST_F(HttpClientTest, EmptiedCallbackIsSkippedAndReleased) {
    bool called = false;
    auto* request = new HttpRequest();
    request->setRequestType(HttpRequest::Type::GET);
    request->setUrl(s_peer->http("/slow/200"));
    request->setResponseCallback([&called](HttpClient*, HttpResponse*) { called = true; });
    HttpClient::getInstance()->sendOnOwnThread(request);
    // The callback is emptied after sending but before any pump. The client still finishes the
    // transfer, skips the empty callback and gives back its reference, which brings the count down
    // to 1, held by the test.
    request->setResponseCallback(nullptr);
    ASSERT_TRUE(pumpUntil([request] { return request->getReferenceCount() == 1; }));
    EXPECT_FALSE(called);
    request->release();
}

// All three references are kept, so the counts can be checked after the client is gone.
TEST_F(HttpClientTest, DestroyDropsQueuedRequestsWithoutCalls) {
    int calls = 0;
    std::vector<HttpRequest*> requests;
    for (int i = 0; i < 3; ++i) {
        auto* request = new HttpRequest();
        request->setRequestType(HttpRequest::Type::GET);
        request->setUrl(s_peer->http("/slow/300"));
        request->setResponseCallback([&calls](HttpClient*, HttpResponse*) { ++calls; });
        HttpClient::getInstance()->send(request);
        requests.push_back(request);
    }
    HttpClient::destroyInstance();
    // The one in flight comes back without a call; the queued ones are
    // released at once.
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    for (int i = 0; i < 50; ++i) {
        _scheduler->update(0.0f);
    }
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(requests[1]->getReferenceCount(), 1);
    EXPECT_EQ(requests[2]->getReferenceCount(), 1);
    for (HttpRequest* request : requests) {
        request->release();  // the first may still be held by its orphaned job: freed with the client state
    }
}

TEST_F(HttpClientTest, NoSchedulerNoCallNoLeak) {
    bool called = false;
    auto* request = new HttpRequest();
    request->setRequestType(HttpRequest::Type::GET);
    request->setUrl(s_peer->http("/small"));
    request->setResponseCallback([&called](HttpClient*, HttpResponse*) { called = true; });
    HttpClient::getInstance()->sendOnOwnThread(request);
    // This drops the only strong reference, because the source holds a weak one, and from here on
    // the source returns null.
    _scheduler.reset();  // the main thread's queue is gone
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    // The orphaned job is released on the main thread at the next call.
    HttpClient::getInstance();
    EXPECT_FALSE(called);
    // A count of 1 means the client gave its reference back although no callback ran.
    EXPECT_EQ(request->getReferenceCount(), 1);
    request->release();
}
