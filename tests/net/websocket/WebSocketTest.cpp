// [WebSocket] the client against the npm "ws" peer: echo of every message
// kind, fragments, large messages, bufferedAmount, close codes both ways,
// refused connections, wss verification, sub-protocols, nothing but close
// after a close, and the service thread's life.
#include "net/LocalPeer.h"
#include "net/PeerSuite.h"

#include "base/Scheduler.h"
#include "network/HttpClient.h"
#include "network/WebSocket.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using tarvo2d::network::WebSocket;

namespace {

struct Recorder : WebSocket::Delegate {
    std::vector<std::string> events;
    std::vector<std::string> messages;
    std::vector<bool> binary;
    bool textEndsWithZero = true;

    void onOpen(WebSocket*) override { events.push_back("open"); }
    void onMessage(WebSocket*, const WebSocket::Data& data) override {
        events.push_back("message");
        messages.emplace_back(data.bytes != nullptr ? data.bytes : "", size_t(data.len));
        binary.push_back(data.isBinary);
        if (!data.isBinary && data.bytes != nullptr && data.bytes[data.len] != '\0') {
            textEndsWithZero = false;
        }
    }
    void onClose(WebSocket*) override { events.push_back("close"); }
    void onError(WebSocket*, const WebSocket::ErrorCode& code) override {
        events.push_back("error" + std::to_string(int(code)));
    }
    bool has(const std::string& name) const {
        for (const auto& e : events) {
            if (e == name) {
                return true;
            }
        }
        return false;
    }
};

class WebSocketTest : public nettest::PeerSuite<nettest::WsPeer> {
protected:
    void SetUp() override {
        ASSERT_TRUE(s_peer->ready());
        _scheduler = std::make_shared<tarvo2d::Scheduler>();
        std::weak_ptr<tarvo2d::Scheduler> weak = _scheduler;
        tarvo2d::network::HttpClient::setSchedulerSource([weak] { return weak.lock(); });
    }
    void TearDown() override {
        tarvo2d::network::HttpClient::setSchedulerSource(nullptr);
        _scheduler.reset();
    }
    bool pumpUntil(const std::function<bool()>& done, int seconds = 15) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline) {
                return false;
            }
            _scheduler->update(0.0f);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }
    void pumpFor(int ms) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (std::chrono::steady_clock::now() < end) {
            _scheduler->update(0.0f);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    // Opens `ws` on `url`; true when onOpen came.
    bool open(WebSocket* ws, Recorder* r, const std::string& url,
              const std::vector<std::string>* protocols = nullptr, const std::string& ca = std::string()) {
        if (!ws->init(*r, url, protocols, ca)) {
            return false;
        }
        return pumpUntil([r] { return r->has("open") || r->has("close"); }) && r->has("open");
    }

    std::shared_ptr<tarvo2d::Scheduler> _scheduler;
};

std::string pattern(size_t n) {
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i) {
        s[i] = char((i * 131) % 251);
    }
    return s;
}

}  // namespace

TEST_F(WebSocketTest, EchoOfEveryKind) {
    Recorder r;
    auto* ws = new WebSocket();
    EXPECT_EQ(ws->getReadyState(), WebSocket::State::CONNECTING);
    ASSERT_TRUE(open(ws, &r, s_peer->ws("/echo")));
    EXPECT_EQ(ws->getReadyState(), WebSocket::State::OPEN);
    EXPECT_EQ(ws->getExtensions(), "");  // none offered
    const std::string withZero("a\0b", 3);
    const std::string bytes = pattern(1000);
    ws->send(std::string("hello"));
    ws->send(std::string());
    ws->send(withZero);
    ws->send(reinterpret_cast<const unsigned char*>(bytes.data()), unsigned(bytes.size()));
    ws->send(nullptr, 0);
    ASSERT_TRUE(pumpUntil([&r] { return r.messages.size() == 5; }));
    EXPECT_EQ(r.messages, (std::vector<std::string>{"hello", "", withZero, bytes, ""}));
    EXPECT_EQ(r.binary, (std::vector<bool>{false, false, false, true, true}));
    EXPECT_TRUE(r.textEndsWithZero);
    ws->closeAsync();
    ASSERT_TRUE(pumpUntil([&r] { return r.has("close"); }));
    EXPECT_EQ(ws->getReadyState(), WebSocket::State::CLOSED);
    EXPECT_EQ(r.events.front(), "open");
    EXPECT_EQ(r.events.back(), "close");
    ws->release();
}

TEST_F(WebSocketTest, FragmentsJoinIntoOneMessage) {
    Recorder r;
    auto* ws = new WebSocket();
    ASSERT_TRUE(open(ws, &r, s_peer->ws("/fragments")));
    ws->send(std::string("go"));
    ASSERT_TRUE(pumpUntil([&r] { return !r.messages.empty(); }));
    pumpFor(100);
    EXPECT_EQ(r.messages, std::vector<std::string>{"abcdef"});
    ws->release();
}

TEST_F(WebSocketTest, LargeMessagesAndBufferedAmount) {
    Recorder r;
    auto* ws = new WebSocket();
    ASSERT_TRUE(open(ws, &r, s_peer->ws("/echo")));
    const std::string big = pattern(1 << 20);
    const std::string exact(65536, 't');  // text must be UTF-8
    const std::string oneMore = pattern(65537);
    ws->send(reinterpret_cast<const unsigned char*>(big.data()), unsigned(big.size()));
    ws->send(exact);
    ws->send(reinterpret_cast<const unsigned char*>(oneMore.data()), unsigned(oneMore.size()));
    EXPECT_LE(ws->getBufferedAmount(), big.size() + exact.size() + oneMore.size());
    ASSERT_TRUE(pumpUntil([&r] { return r.messages.size() == 3; }, 30));
    EXPECT_EQ(ws->getBufferedAmount(), 0u);
    EXPECT_TRUE(r.messages[0] == big);
    EXPECT_TRUE(r.messages[1] == exact);
    EXPECT_TRUE(r.messages[2] == oneMore);
    EXPECT_EQ(r.binary, (std::vector<bool>{true, false, true}));
    ws->release();
}

// A peer that reads nothing: what the connection could not hand to it stays
// counted in bufferedAmount (a peer that reads at once may take everything
// before the count is read), and all of it goes once the peer reads again.
TEST_F(WebSocketTest, BufferedAmountCountsWhatThePeerHasNotTaken) {
    Recorder r;
    auto* ws = new WebSocket();
    ASSERT_TRUE(open(ws, &r, s_peer->ws("/hold")));
    // Far more than the loopback socket buffers of both ends hold (a few MB).
    const std::string big = pattern(size_t(24) << 20);
    const std::string small(65536, 't');
    ws->send(reinterpret_cast<const unsigned char*>(big.data()), unsigned(big.size()));
    ws->send(small);
    const size_t total = big.size() + small.size();
    EXPECT_LE(ws->getBufferedAmount(), total);
    pumpFor(300);
    EXPECT_GT(ws->getBufferedAmount(), small.size()) << "part of the large message still waits";
    EXPECT_LE(ws->getBufferedAmount(), total);

    Recorder releaser;
    auto* release = new WebSocket();
    ASSERT_TRUE(open(release, &releaser, s_peer->ws("/release")));
    ASSERT_TRUE(pumpUntil([&r] { return r.messages.size() == 2; }, 60));
    EXPECT_EQ(r.messages, (std::vector<std::string>{std::to_string(big.size()), std::to_string(small.size())}));
    EXPECT_EQ(ws->getBufferedAmount(), 0u);
    ASSERT_TRUE(pumpUntil([&releaser] { return releaser.has("close"); }));
    release->release();
    ws->release();
}

TEST_F(WebSocketTest, CloseCodesBothWays) {
    {
        Recorder r;
        auto* ws = new WebSocket();
        ASSERT_TRUE(open(ws, &r, s_peer->ws("/echo")));
        ws->closeAsync(4001, "done");
        ws->closeAsync(4009, "ignored");  // a close is already under way
        ASSERT_TRUE(pumpUntil([&r] { return r.has("close"); }));
        ws->release();
    }
    {
        Recorder r;
        auto* ws = new WebSocket();
        ASSERT_TRUE(open(ws, &r, s_peer->ws("/lastclose")));
        ASSERT_TRUE(pumpUntil([&r] { return !r.messages.empty(); }));
        EXPECT_EQ(r.messages[0], "{\"code\":4001,\"reason\":\"done\"}");
        ws->release();
    }
    {
        Recorder r;
        auto* ws = new WebSocket();
        ASSERT_TRUE(ws->init(r, s_peer->ws("/close/4002")));
        ASSERT_TRUE(pumpUntil([&r] { return r.has("close"); }));
        EXPECT_FALSE(r.has("error1"));
        EXPECT_EQ(ws->getReadyState(), WebSocket::State::CLOSED);
        ws->send(std::string("after close"));  // dropped
        EXPECT_EQ(ws->getBufferedAmount(), 0u);
        ws->release();
    }
}

TEST_F(WebSocketTest, RefusedConnectionAndBadUrls) {
    for (const std::string& url : {std::string("ws://127.0.0.1:1/"), std::string("ws://host:abc/")}) {
        SCOPED_TRACE(url);
        Recorder r;
        auto* ws = new WebSocket();
        ASSERT_TRUE(ws->init(r, url));
        ASSERT_TRUE(pumpUntil([&r] { return r.has("close"); }));
        EXPECT_EQ(r.events, (std::vector<std::string>{"error1", "close"}));
        ws->release();
    }
    Recorder r;
    WebSocket empty;
    EXPECT_FALSE(empty.init(r, ""));
    EXPECT_EQ(empty.getReadyState(), WebSocket::State::CONNECTING);
}

TEST_F(WebSocketTest, WssVerifiesThePeer) {
    {
        Recorder r;
        auto* ws = new WebSocket();
        ASSERT_TRUE(ws->init(r, s_peer->wss("/echo")));
        ASSERT_TRUE(pumpUntil([&r] { return r.has("close"); }));
        EXPECT_EQ(r.events, (std::vector<std::string>{"error1", "close"}));
        ws->release();
    }
    Recorder r;
    auto* ws = new WebSocket();
    ASSERT_TRUE(open(ws, &r, s_peer->wss("/echo"), nullptr, s_peer->caFile()));
    ws->send(std::string("secure"));
    ASSERT_TRUE(pumpUntil([&r] { return !r.messages.empty(); }));
    EXPECT_EQ(r.messages[0], "secure");
    ws->release();
}

TEST_F(WebSocketTest, SubProtocols) {
    Recorder r;
    auto* ws = new WebSocket();
    const std::vector<std::string> protocols = {"chat", "superchat"};
    ASSERT_TRUE(open(ws, &r, s_peer->ws("/protocol"), &protocols));
    EXPECT_EQ(ws->getProtocol(), "chat");
    ws->release();
}

TEST_F(WebSocketTest, CloseWhileConnectingAndSynchronousClose) {
    Recorder r;
    auto* ws = new WebSocket();
    ASSERT_TRUE(ws->init(r, s_peer->ws("/echo")));
    ws->closeAsync();
    ASSERT_TRUE(pumpUntil([&r] { return r.has("close"); }));
    pumpFor(100);
    EXPECT_EQ(r.events, std::vector<std::string>{"close"});
    ws->release();

    Recorder s;
    auto* sync = new WebSocket();
    ASSERT_TRUE(open(sync, &s, s_peer->ws("/echo")));
    sync->close();
    EXPECT_EQ(s.events.back(), "close");  // delivered before close() returned
    EXPECT_EQ(sync->getReadyState(), WebSocket::State::CLOSED);
    pumpFor(100);
    EXPECT_EQ(s.events, (std::vector<std::string>{"open", "close"}));
    sync->release();
}

TEST_F(WebSocketTest, DestroyedSocketsGetNoEventsAndTheThreadRestarts) {
    Recorder r;
    auto* ws = new WebSocket();
    ASSERT_TRUE(open(ws, &r, s_peer->ws("/echo")));
    ws->send(std::string("never seen"));
    ws->release();  // the last socket: the service thread is joined here
    pumpFor(200);
    EXPECT_EQ(r.events, std::vector<std::string>{"open"});
    // A new socket starts a new service thread.
    Recorder again;
    auto* next = new WebSocket();
    ASSERT_TRUE(open(next, &again, s_peer->ws("/echo")));
    next->send(std::string("x"));
    ASSERT_TRUE(pumpUntil([&again] { return !again.messages.empty(); }));
    next->release();
}

TEST_F(WebSocketTest, CloseAllConnections) {
    Recorder a;
    Recorder b;
    auto* first = new WebSocket();
    auto* second = new WebSocket();
    ASSERT_TRUE(open(first, &a, s_peer->ws("/echo")));
    ASSERT_TRUE(open(second, &b, s_peer->ws("/echo")));
    WebSocket::closeAllConnections();
    EXPECT_EQ(a.events.back(), "close");
    EXPECT_EQ(b.events.back(), "close");
    first->release();
    second->release();
}

// Sockets in every state at once (open, connecting with odd protocol lists,
// refused, a host name longer than DNS allows, closed already): one bounded
// wait closes them all, each delegate hears onClose exactly once (a socket
// closed before hears nothing again), and destroying them ends the service.
TEST_F(WebSocketTest, CloseAllConnectionsClosesEveryStateOnceAndTheServiceEnds) {
    const std::string longHost = "ws://" + std::string(300, 'x') + ".example/";
    const std::vector<std::string> odd = {"", "a b", std::string(70000, 'p'), "chat", "chat"};
    const std::vector<std::string> big = {std::string(1 << 20, 'x')};
    struct Case {
        std::string url;
        const std::vector<std::string>* protocols;
        bool waitForClose;  // closed by the service before closeAllConnections
    };
    const std::vector<Case> cases = {
        {s_peer->ws("/echo"), nullptr, false},
        {s_peer->ws("/echo"), &odd, false},
        {s_peer->ws("/echo"), &big, true},
        {"ws://127.0.0.1:1/", &odd, true},
        {longHost, nullptr, true},
        {std::string(1 << 20, 'x'), &big, true},
        {s_peer->ws("/" + std::string(1 << 20, 'q')), nullptr, true},
    };
    std::vector<std::unique_ptr<Recorder>> recorders;
    std::vector<WebSocket*> sockets;
    for (const Case& c : cases) {
        recorders.push_back(std::make_unique<Recorder>());
        sockets.push_back(new WebSocket());
        ASSERT_TRUE(sockets.back()->init(*recorders.back(), c.url, c.protocols));
    }
    ASSERT_TRUE(pumpUntil([&] {
        for (size_t i = 0; i < cases.size(); ++i) {
            if (cases[i].waitForClose && !recorders[i]->has("close")) {
                return false;
            }
        }
        return true;
    }));
    for (size_t i : {2, 4, 5, 6}) {  // beyond what a handshake can carry: fail like an unreachable host
        EXPECT_EQ(recorders[i]->events, (std::vector<std::string>{"error1", "close"})) << i;
    }
    const auto start = std::chrono::steady_clock::now();
    WebSocket::closeAllConnections();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));  // one wait, not one per socket
    pumpFor(100);
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(std::count(recorders[i]->events.begin(), recorders[i]->events.end(), "close"), 1);
        EXPECT_EQ(sockets[i]->getReadyState(), WebSocket::State::CLOSED);
        sockets[i]->close();  // closed already: no second onClose
        EXPECT_EQ(std::count(recorders[i]->events.begin(), recorders[i]->events.end(), "close"), 1);
    }
    EXPECT_TRUE(WebSocket::isServiceRunning());
    for (WebSocket* ws : sockets) {
        ws->release();
    }
    EXPECT_FALSE(WebSocket::isServiceRunning());  // thread joined, context destroyed
}

// A socket the service closed while its onClose waited in the main-thread
// queue, and the queue was dropped (a restart empties it before the engine
// goes): closeAllConnections gives the delegate its onClose, once, so that
// nothing waits for a close that would never come. Each row: how the socket
// was closed; none of its queued events runs.
TEST_F(WebSocketTest, CloseAllConnectionsDeliversACloseDroppedFromTheQueue) {
    struct Row {
        const char* how;
        std::string url;
        bool closeAsync;  // opened, then closed by the user
        std::vector<std::string> heard;
    };
    const std::vector<Row> rows = {
        {"closed by the server", s_peer->ws("/close/4000"), false, {"close"}},
        {"refused", "ws://127.0.0.1:1/", false, {"close"}},
        {"closed by the user", s_peer->ws("/echo"), true, {"open", "close"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.how);
        Recorder r;
        auto* ws = new WebSocket();
        ASSERT_TRUE(ws->init(r, row.url));
        if (row.closeAsync) {
            ASSERT_TRUE(pumpUntil([&r] { return r.has("open"); }));
            ws->closeAsync();
        }
        // No turn runs: the close is reported and its event queued.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (ws->getReadyState() != WebSocket::State::CLOSED && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ASSERT_EQ(ws->getReadyState(), WebSocket::State::CLOSED);
        _scheduler->clearMainThreadQueue();
        WebSocket::closeAllConnections();
        pumpFor(50);
        WebSocket::closeAllConnections();  // heard already: nothing again
        EXPECT_EQ(r.events, row.heard);
        ws->release();
    }
}

namespace {

// The text of the first message the peer sends on `path` (a probe socket,
// pumped until it closes).
class PeerProbe {
public:
    template <class Pump>
    static std::string ask(const std::string& url, Pump pump) {
        Recorder r;
        WebSocket ws;
        if (!ws.init(r, url)) {
            return "";
        }
        pump([&r] { return r.has("close"); });
        return r.messages.empty() ? "" : r.messages.front();
    }
};

}  // namespace

// After the user's close a socket delivers no open and no message, only
// error and close: also for what the service thread had received before the
// close (delivered later on the main thread), and for what arrives with the
// opening handshake of a socket closed while it was connecting. The peer
// holds the handshake until told, then answers it with three messages in
// the same write.
TEST_F(WebSocketTest, NothingButCloseIsDeliveredAfterClose) {
    struct Case {
        const char* name;
        bool closeWhileConnecting;  // else: once the service opened it, before its events ran
    };
    const Case cases[] = {{"closed while connecting", true}, {"closed with its open and messages queued", false}};
    auto pump = [this](const std::function<bool()>& done) { return pumpUntil(done); };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Recorder r;
        WebSocket ws;
        ASSERT_TRUE(ws.init(r, s_peer->ws("/hold-open/3")));
        bool held = false;
        for (int i = 0; i < 200 && !held; ++i) {
            held = PeerProbe::ask(s_peer->ws("/held-opens"), pump) == "1";
        }
        ASSERT_TRUE(held);
        ASSERT_EQ(ws.getReadyState(), WebSocket::State::CONNECTING);
        ASSERT_TRUE(r.events.empty());
        if (c.closeWhileConnecting) {
            ws.closeAsync(4000, "early");
        }
        // Released by a probe the main thread does not pump: the socket's
        // events wait in the main-thread queue.
        Recorder releaser;
        WebSocket release;
        ASSERT_TRUE(release.init(releaser, s_peer->ws("/release-open")));
        if (!c.closeWhileConnecting) {
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            while (ws.getReadyState() == WebSocket::State::CONNECTING && std::chrono::steady_clock::now() < deadline) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            ASSERT_EQ(ws.getReadyState(), WebSocket::State::OPEN);
            ws.closeAsync(4000, "early");
        }
        ASSERT_TRUE(pumpUntil([&] { return r.has("close") && releaser.has("close"); }));
        EXPECT_EQ(releaser.messages, std::vector<std::string>{"1"});
        EXPECT_EQ(r.events, std::vector<std::string>{"close"});
        pumpFor(100);
        EXPECT_EQ(r.events, std::vector<std::string>{"close"});
    }
}
