// [SocketIO] the client against a socket.io 1.7.4 server: connect, events
// both ways, a namespace on the shared connection, heartbeats, disconnects
// from either side, a refused handshake, one "connect" and one "disconnect"
// per join. Against a socket.io 0.9.19 server:
// connect, events (one asking for an acknowledgement), messages and JSON
// messages, namespaces joined, refused, left by either side, heartbeats and
// disconnects. Against both: one root join per connection, whenever the
// root client is made.
#include "net/LocalPeer.h"
#include "net/PeerSuite.h"

#include "base/Scheduler.h"
#include "network/HttpClient.h"
#include "network/SocketIO.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace tarvo2d::network;

namespace {

struct Listener : SocketIO::SIODelegate {
    std::vector<std::string> events;  // "name data"
    std::vector<std::string> errors;
    std::vector<std::string> messages;
    int closes = 0;
    // Runs inside every event and error, as a script listener would.
    std::function<void(const std::string& name)> during;
    void onMessage(SIOClient*, const std::string& data) override { messages.push_back(data); }
    void onClose(SIOClient*) override { ++closes; }
    void onError(SIOClient*, const std::string& data) override {
        errors.push_back(data);
        if (during) {
            during("error");
        }
    }
    void fireEventToScript(SIOClient*, const std::string& name, const std::string& data) override {
        events.push_back(name + " " + data);
        if (during) {
            during(name);
        }
    }
    bool has(const std::string& entry) const {
        for (const auto& e : events) {
            if (e == entry) {
                return true;
            }
        }
        return false;
    }
    // How many events `name` came.
    long count(const std::string& name) const {
        return std::count_if(events.begin(), events.end(),
                             [&name](const std::string& e) { return e.compare(0, name.size() + 1, name + " ") == 0; });
    }
    // The data of the last event `name`, or "-" when there was none.
    std::string last(const std::string& name) const {
        for (auto it = events.rbegin(); it != events.rend(); ++it) {
            if (it->compare(0, name.size() + 1, name + " ") == 0) {
                return it->substr(name.size() + 1);
            }
        }
        return "-";
    }
};

// A scheduler standing in for the application's, pumped by the tests.
class SocketIOPump : public ::testing::Test {
protected:
    void SetUp() override {
        _scheduler = std::make_shared<tarvo2d::Scheduler>();
        std::weak_ptr<tarvo2d::Scheduler> weak = _scheduler;
        HttpClient::setSchedulerSource([weak] { return weak.lock(); });
    }
    void TearDown() override {
        pumpFor(50);
        SocketIO::destroyInstance();
        HttpClient::destroyInstance();
        pumpFor(50);
        HttpClient::setSchedulerSource(nullptr);
        _scheduler.reset();
    }
    bool pumpUntil(const std::function<bool()>& done, int seconds = 10) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        auto last = std::chrono::steady_clock::now();
        while (!done()) {
            const auto now = std::chrono::steady_clock::now();
            if (now > deadline) {
                return false;
            }
            _scheduler->update(std::chrono::duration<float>(now - last).count());
            last = now;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }
    void pumpFor(int ms) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        pumpUntil([end] { return std::chrono::steady_clock::now() >= end; });
    }

    // A way a join ends, on a connection with a root and a /chat client.
    struct JoinEnd {
        const char* how;
        std::function<void(SIOClient* root, SIOClient* chat)> end;
    };
    // Each row on a fresh connection: both clients join, the row ends one or
    // both joins, then the root client leaves (if still there). Every client
    // hears "disconnect" once, as its last event, and is closed once; the
    // close comes last, so nothing can follow it.
    void expectOneDisconnectPerJoin(const std::string& rootUrl, const std::string& chatUrl,
                                    const std::vector<JoinEnd>& rows) {
        for (const JoinEnd& row : rows) {
            SCOPED_TRACE(row.how);
            Listener root;
            SIOClient* rootClient = SocketIO::connect(rootUrl, root);
            rootClient->retain();
            Listener chat;
            SIOClient* chatClient = SocketIO::connect(chatUrl, chat);
            chatClient->retain();
            ASSERT_TRUE(pumpUntil([&] { return root.last("connect") != "-" && chat.last("connect") != "-"; }));
            row.end(rootClient, chatClient);
            ASSERT_TRUE(pumpUntil([&] { return root.closes + chat.closes > 0; }));
            rootClient->disconnect();
            ASSERT_TRUE(pumpUntil([&] { return root.closes > 0 && chat.closes > 0; }));
            for (const Listener* listener : {&root, &chat}) {
                const std::string who = listener == &root ? "root: " : "chat: ";
                std::string seen;
                for (const auto& e : listener->events) {
                    seen += e + " | ";
                }
                EXPECT_EQ(listener->count("disconnect"), 1) << who << seen;
                EXPECT_TRUE(!listener->events.empty() && listener->events.back().compare(0, 11, "disconnect ") == 0)
                    << who << seen;
                EXPECT_EQ(listener->closes, 1) << who << seen;
            }
            EXPECT_FALSE(rootClient->isConnected());
            EXPECT_FALSE(chatClient->isConnected());
            rootClient->release();
            chatClient->release();
        }
    }

    // When a root client is made on a connection its /chat client opened.
    enum class RootMade {
        kAsTheTransportOpens,     // the server's own root join not arrived yet
        kOnceChatJoined,          // the root namespace joined long before
        kInChatsConnect,          // inside the /chat client's "connect"
        kAfterANamespaceLeft,     // /chat left; a /private client keeps the connection
        kAfterAnotherRootClient,  // a root client joined: the new one ends it and gets a connection of its own
    };
    // Each row on a fresh connection: the root client hears "connect" once,
    // then three echoes once each; the server counts one root join on its
    // connection (a second root join makes a 1.x server a second root
    // socket, and runs a 0.9 server's connection handler again, which then
    // answers every event twice).
    void expectOneRootJoin(const std::string& base, const std::vector<std::pair<const char*, RootMade>>& rows) {
        const std::string authority = Uri::parse(base + "/").getAuthority();
        for (const auto& row : rows) {
            SCOPED_TRACE(row.first);
            const RootMade when = row.second;
            Listener chat;
            Listener root;
            Listener other;  // the /private client, or the first root client
            SIOClient* rootClient = nullptr;
            SIOClient* otherClient = nullptr;
            auto makeRoot = [&] {
                rootClient = SocketIO::connect(base + "/", root);
                rootClient->retain();
            };
            if (when == RootMade::kInChatsConnect) {
                chat.during = [&](const std::string& name) {
                    if (name == "connect" && rootClient == nullptr) {
                        makeRoot();
                    }
                };
            }
            SIOClient* chatClient = SocketIO::connect(base + "/chat", chat);
            chatClient->retain();
            SIOClientImpl* connection = SocketIO::getInstance()->getSocket(authority);
            ASSERT_NE(connection, nullptr);
            if (when == RootMade::kAfterANamespaceLeft) {
                otherClient = SocketIO::connect(base + "/private", other);
                otherClient->retain();
            }
            switch (when) {
                case RootMade::kAsTheTransportOpens:
                    // Stops in the main-thread turn right after the transport opened.
                    ASSERT_TRUE(pumpUntil([connection] { return connection->isConnected(); }));
                    makeRoot();
                    break;
                case RootMade::kOnceChatJoined:
                    ASSERT_TRUE(pumpUntil([&chat] { return chat.has("connect "); }));
                    makeRoot();
                    break;
                case RootMade::kInChatsConnect:
                    ASSERT_TRUE(pumpUntil([&rootClient] { return rootClient != nullptr; }));
                    break;
                case RootMade::kAfterANamespaceLeft:
                    ASSERT_TRUE(pumpUntil([&] { return chat.has("connect ") && other.count("error") > 0; }));
                    chatClient->disconnect();
                    ASSERT_TRUE(pumpUntil([&chat] { return chat.closes == 1; }));
                    makeRoot();
                    break;
                case RootMade::kAfterAnotherRootClient:
                    otherClient = SocketIO::connect(base + "/", other);
                    otherClient->retain();
                    ASSERT_TRUE(pumpUntil([&] { return chat.has("connect ") && other.has("connect "); }));
                    makeRoot();
                    break;
            }
            ASSERT_TRUE(pumpUntil([&root] { return root.has("connect "); }));
            EXPECT_TRUE(rootClient->isConnected());
            for (const char* data : {"one", "two", "three"}) {
                rootClient->emit("echo", data);
            }
            // The server answers in order: once "roots" is back, every echo
            // (and any second "connect") is here too.
            rootClient->emit("roots", "");
            ASSERT_TRUE(pumpUntil([&root] { return root.count("roots") > 0; }));
            std::string seen;
            for (const auto& e : root.events) {
                seen += e + " | ";
            }
            EXPECT_EQ(root.count("connect"), 1) << seen;
            EXPECT_EQ(root.count("echo"), 3) << seen;
            for (const char* echo : {"echo \"one\"", "echo \"two\"", "echo \"three\""}) {
                EXPECT_EQ(std::count(root.events.begin(), root.events.end(), echo), 1) << echo << " in " << seen;
            }
            EXPECT_EQ(root.last("roots"), "1") << seen;
            EXPECT_EQ(chat.count("connect"), 1);
            EXPECT_FALSE(chat.has("echo \"one\""));
            rootClient->disconnect();
            ASSERT_TRUE(pumpUntil([&] { return root.closes == 1 && chat.closes == 1; }));
            if (otherClient != nullptr) {
                ASSERT_TRUE(pumpUntil([&other] { return other.closes == 1; }));
                EXPECT_EQ(other.count("disconnect"), 1);
                otherClient->release();
            }
            EXPECT_EQ(root.count("disconnect"), 1);
            chat.during = nullptr;
            rootClient->release();
            chatClient->release();
        }
    }
    const std::vector<std::pair<const char*, RootMade>> kRootRows{
        {"made as the transport opens", RootMade::kAsTheTransportOpens},
        {"made once /chat joined", RootMade::kOnceChatJoined},
        {"made in /chat's connect", RootMade::kInChatsConnect},
        {"made after /chat left", RootMade::kAfterANamespaceLeft},
        {"made after another root client", RootMade::kAfterAnotherRootClient},
    };

    std::shared_ptr<tarvo2d::Scheduler> _scheduler;
};

// The pump with one peer for the whole suite.
template <class Peer>
class SocketIOPeerTest : public nettest::PeerSuite<Peer, SocketIOPump> {
protected:
    void SetUp() override {
        ASSERT_TRUE(this->s_peer->plainReady());
        SocketIOPump::SetUp();
    }
};

using SocketIOTest = SocketIOPeerTest<nettest::SocketIOPeer>;
using SocketIO09Test = SocketIOPeerTest<nettest::SocketIO09Peer>;

}  // namespace

TEST_F(SocketIOTest, ConnectEventsNamespaceHeartbeatDisconnect) {
    Listener root;
    SIOClient* client = SocketIO::connect(s_peer->http("/"), root);
    client->retain();
    client->emit("echo", "too early");
    EXPECT_EQ(root.errors, std::vector<std::string>{"Client not yet connected"});
    ASSERT_TRUE(pumpUntil([&root] { return root.has("welcome {\"hello\":\"world\"}"); }));
    EXPECT_TRUE(root.has("connect "));
    EXPECT_TRUE(client->isConnected());

    // A payload that is JSON text travels as a string.
    client->emit("echo", "{\"a\":1}");
    ASSERT_TRUE(pumpUntil([&root] { return root.has("echo \"{\\\"a\\\":1}\""); }));
    client->send("hi");
    ASSERT_TRUE(pumpUntil([&root] { return root.has("message-back \"hi\""); }));

    // A namespace shares the connection.
    Listener chat;
    SIOClient* chatClient = SocketIO::connect(s_peer->http("/chat"), chat);
    chatClient->retain();
    ASSERT_TRUE(pumpUntil([&chat] { return chat.has("connect "); }));
    chatClient->emit("echo", "x");
    ASSERT_TRUE(pumpUntil([&chat] { return chat.has("news \"x\""); }));
    EXPECT_FALSE(root.has("news \"x\""));

    // Heartbeats keep the connection past the server's ping time-out.
    pumpFor(3500);
    client->emit("echo", "still here");
    ASSERT_TRUE(pumpUntil([&root] { return root.has("echo \"still here\""); }));
    EXPECT_EQ(root.closes, 0);

    // Leaving from the root closes the connection and every client.
    client->disconnect();
    ASSERT_TRUE(pumpUntil([&] { return root.closes == 1 && chat.closes == 1; }));
    EXPECT_FALSE(client->isConnected());
    client->release();
    chatClient->release();
}

TEST_F(SocketIOTest, ServerDisconnect) {
    Listener root;
    SIOClient* client = SocketIO::connect(s_peer->http("/"), root);
    ASSERT_TRUE(pumpUntil([&root] { return root.has("connect "); }));
    client->emit("bye", "");
    ASSERT_TRUE(pumpUntil([&root] { return root.closes == 1; }));
    EXPECT_TRUE(root.has("disconnect "));
}

TEST_F(SocketIOTest, EveryJoinEndsWithOneDisconnect) {
    expectOneDisconnectPerJoin(
        s_peer->http("/"), s_peer->http("/chat"),
        {{"the server lets the root client go", [](SIOClient* root, SIOClient*) { root->emit("bye", ""); }},
         {"the root client leaves", [](SIOClient* root, SIOClient*) { root->disconnect(); }},
         {"the /chat client leaves", [](SIOClient*, SIOClient* chat) { chat->disconnect(); }}});
}

// A root client joining a connection whose transport has just opened (the
// server's own join of the root namespace not arrived yet), and one joining
// an open connection whose root namespace was joined long ago, each hear
// "connect" once and their own packets only.
TEST_F(SocketIOTest, ARootClientJoiningAnOpenConnectionHearsConnectOnce) {
    const std::string authority = Uri::parse(s_peer->http("/")).getAuthority();
    for (bool rootAlreadyJoined : {false, true}) {
        SCOPED_TRACE(rootAlreadyJoined ? "root namespace joined before" : "transport just opened");
        Listener chat;
        SIOClient* chatClient = SocketIO::connect(s_peer->http("/chat"), chat);
        chatClient->retain();
        SIOClientImpl* connection = SocketIO::getInstance()->getSocket(authority);
        ASSERT_NE(connection, nullptr);
        connection->retain();
        // Stops in the main-thread turn right after the transport opened.
        ASSERT_TRUE(pumpUntil([connection] { return connection->isConnected(); }));
        if (rootAlreadyJoined) {
            ASSERT_TRUE(pumpUntil([&chat] { return chat.has("connect "); }));
        }
        Listener root;
        SIOClient* rootClient = SocketIO::connect(s_peer->http("/"), root);
        rootClient->retain();
        ASSERT_EQ(SocketIO::getInstance()->getSocket(authority), connection);
        ASSERT_TRUE(pumpUntil([&root] { return root.has("connect "); }));
        // The server answers in order: once the echo is back, any second
        // "connect" would be here too.
        rootClient->emit("echo", "once");
        ASSERT_TRUE(pumpUntil([&root] { return root.has("echo \"once\""); }));
        ASSERT_TRUE(pumpUntil([&chat] { return chat.has("connect "); }));
        EXPECT_EQ(std::count(root.events.begin(), root.events.end(), "connect "), 1);
        EXPECT_EQ(std::count(root.events.begin(), root.events.end(), "echo \"once\""), 1);
        EXPECT_EQ(std::count(chat.events.begin(), chat.events.end(), "connect "), 1);
        EXPECT_FALSE(chat.has("echo \"once\""));
        rootClient->disconnect();
        ASSERT_TRUE(pumpUntil([&] { return root.closes == 1 && chat.closes == 1; }));
        rootClient->release();
        chatClient->release();
        connection->release();
    }
}

// The root namespace is joined once per connection (by the server, at
// open), whenever the root client is made.
TEST_F(SocketIOTest, ARootClientNeverJoinsTheRootNamespaceASecondTime) {
    expectOneRootJoin(s_peer->http(""), kRootRows);
}

// A connection that ends runs its clients' "error" and "disconnect" out of
// the socket table: a client made inside them (as a game reconnects) gets a
// connection of its own, hears "connect" or "error", and at its end
// "disconnect" and its close; the ended connection is gone.
TEST_F(SocketIOTest, AClientMadeWhileItsConnectionEndsGetsANewOne) {
    struct Row {
        const char* how;
        std::string first;   // the url of the first client
        std::string second;  // the url of the client made inside the end
        const char* during;  // the first client's event it is made in
        std::function<void(SIOClient*)> end;
        const char* hears;  // what the second client hears first
    };
    const std::string refused = "http://127.0.0.1:1";
    const std::vector<Row> rows{
        {"the transport is cut", s_peer->http("/"), s_peer->http("/chat"), "disconnect",
         [](SIOClient* first) { first->emit("cut", ""); }, "connect"},
        {"the server lets the client go", s_peer->http("/"), s_peer->http("/chat"), "disconnect",
         [](SIOClient* first) { first->emit("bye", ""); }, "connect"},
        {"the client leaves", s_peer->http("/"), s_peer->http("/"), "disconnect",
         [](SIOClient* first) { first->disconnect(); }, "connect"},
        {"the handshake failed (in disconnect)", refused + "/", refused + "/chat", "disconnect", nullptr, "error"},
        {"the handshake failed (in error)", refused + "/", refused + "/chat", "error", nullptr, "error"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.how);
        const std::string authority = Uri::parse(row.first).getAuthority();
        Listener first;
        Listener second;
        SIOClient* firstClient = SocketIO::connect(row.first, first);
        firstClient->retain();
        SIOClientImpl* ending = SocketIO::getInstance()->getSocket(authority);
        ASSERT_NE(ending, nullptr);
        ending->retain();
        SIOClient* secondClient = nullptr;
        SIOClientImpl* secondConnection = nullptr;
        first.during = [&](const std::string& name) {
            if (name != row.during || secondClient != nullptr) {
                return;
            }
            EXPECT_NE(SocketIO::getInstance()->getSocket(authority), ending) << "the ending connection is in the table";
            secondClient = SocketIO::connect(row.second, second);
            secondClient->retain();
            secondConnection = SocketIO::getInstance()->getSocket(authority);
        };
        if (row.end) {
            ASSERT_TRUE(pumpUntil([&first] { return first.has("connect "); }));
            row.end(firstClient);
        }
        ASSERT_TRUE(pumpUntil([&] { return first.closes == 1 && secondClient != nullptr; }));
        EXPECT_NE(secondConnection, ending);
        // The second client is heard: it joins its new connection or reports
        // the failed handshake, then hears its end once.
        const bool heard = pumpUntil([&] {
            return std::string(row.hears) == "error" ? !second.errors.empty() : second.count(row.hears) > 0;
        });
        std::string seen;
        for (const auto& e : second.events) {
            seen += e + " | ";
        }
        EXPECT_TRUE(heard) << "the second client heard: " << seen;
        if (heard && std::string(row.hears) == "connect") {
            EXPECT_TRUE(secondClient->isConnected());
            secondClient->emit("echo", "new");
            const std::string echo = secondClient->getPath() == "/" ? "echo \"new\"" : "news \"new\"";
            EXPECT_TRUE(pumpUntil([&] { return second.has(echo); })) << seen;
            secondClient->disconnect();
        }
        EXPECT_TRUE(pumpUntil([&second] { return second.closes == 1; })) << seen;
        EXPECT_EQ(second.count("disconnect"), 1) << seen;
        EXPECT_EQ(SocketIO::getInstance()->getSocket(authority), nullptr);
        first.during = nullptr;
        if (secondClient != nullptr) {
            secondClient->release();
        }
        firstClient->release();
        ending->release();
    }
}

TEST_F(SocketIOTest, RefusedHandshake) {
    Listener root;
    SocketIO::connect("http://127.0.0.1:1/", root);
    ASSERT_TRUE(pumpUntil([&root] { return root.closes == 1; }));
    ASSERT_EQ(root.errors.size(), 1u);
    EXPECT_FALSE(root.errors[0].empty());
}

TEST_F(SocketIO09Test, ConnectEventsAcksMessagesNamespacesHeartbeatDisconnect) {
    Listener root;
    SIOClient* client = SocketIO::connect(s_peer->http("/"), root);
    client->retain();
    client->send("too early");
    EXPECT_EQ(root.errors, std::vector<std::string>{"Client not yet connected"});
    ASSERT_TRUE(pumpUntil([&root] { return root.has("welcome {\"hello\":\"world\"}"); }));
    EXPECT_EQ(root.last("connect"), "");
    EXPECT_TRUE(client->isConnected());
    // An event that asks for an acknowledgement (packet id "1+") arrives
    // like any other; the client never answers it (see the report below).
    ASSERT_TRUE(pumpUntil([&root] { return root.has("ask {\"q\":1}"); }));

    // Events: a payload that is JSON text travels as a string.
    client->emit("echo", "{\"a\":1}");
    ASSERT_TRUE(pumpUntil([&root] { return root.has("echo \"{\\\"a\\\":1}\""); }));
    // Messages: the data keeps its colons; a JSON message is "json".
    client->send("hi:there");
    ASSERT_TRUE(pumpUntil([&root] { return root.has("json {\"got\":\"hi:there\"}"); }));
    EXPECT_TRUE(root.has("message back:hi:there"));
    EXPECT_EQ(root.messages, (std::vector<std::string>{"back:hi:there", "{\"got\":\"hi:there\"}"}));

    // A namespace shares the connection; a refused one reports the error,
    // which the server names by its index in its table (2: unauthorized).
    Listener chat;
    SIOClient* chatClient = SocketIO::connect(s_peer->http("/chat"), chat);
    chatClient->retain();
    Listener secret;
    SIOClient* secretClient = SocketIO::connect(s_peer->http("/private"), secret);
    secretClient->retain();
    ASSERT_TRUE(pumpUntil([&chat] { return chat.last("connect") != "-"; }));
    ASSERT_TRUE(pumpUntil([&secret] { return secret.has("error 2"); }));
    EXPECT_FALSE(secretClient->isConnected());
    EXPECT_TRUE(chatClient->isConnected());
    chatClient->emit("echo", "x");
    ASSERT_TRUE(pumpUntil([&chat] { return chat.has("news \"x\""); }));
    EXPECT_FALSE(root.has("news \"x\""));

    // Heartbeats (every 1.8 s) keep the connection past the server's 2 s
    // time-out.
    pumpFor(4000);
    client->emit("echo", "still here");
    ASSERT_TRUE(pumpUntil([&root] { return root.has("echo \"still here\""); }));
    EXPECT_EQ(root.closes + chat.closes + secret.closes, 0);

    // The server leaves /chat: the client hears "disconnect", answers with
    // its own leave packet and is closed; the others stay.
    chatClient->emit("kick", "");
    ASSERT_TRUE(pumpUntil([&chat] { return chat.last("disconnect") != "-"; }));
    EXPECT_FALSE(chatClient->isConnected());
    ASSERT_TRUE(pumpUntil([&chat] { return chat.closes == 1; }));
    chatClient->emit("echo", "left");
    EXPECT_EQ(chat.errors, std::vector<std::string>{"Client not yet connected"});
    client->emit("echo", "after kick");
    ASSERT_TRUE(pumpUntil([&root] { return root.has("echo \"after kick\""); }));

    // Joining /chat again, then leaving it from the client side.
    Listener again;
    SIOClient* againClient = SocketIO::connect(s_peer->http("/chat"), again);
    againClient->retain();
    ASSERT_TRUE(pumpUntil([&again] { return again.last("connect") != "-"; }));
    againClient->disconnect();
    EXPECT_FALSE(againClient->isConnected());
    ASSERT_TRUE(pumpUntil([&again] { return again.closes == 1; }));
    // The server saw the joins, its own leave of /chat and the client's
    // answering leave packet, the client's own leave, and no acknowledgement.
    client->emit("report", "");
    ASSERT_TRUE(pumpUntil([&root] { return root.last("report") != "-"; }));
    EXPECT_EQ(root.last("report"),
              "\"join /;join /chat;leave /chat booted;leave /chat packet;join /chat;leave /chat packet\"");

    // Leaving from the root closes the connection and every client left in it.
    client->disconnect();
    ASSERT_TRUE(pumpUntil([&] { return root.closes == 1 && secret.closes == 1; }));
    EXPECT_FALSE(client->isConnected());
    EXPECT_EQ(chat.closes, 1);
    EXPECT_EQ(again.closes, 1);
    // Clients that left earlier never reach the closed connection.
    chatClient->emit("echo", "after close");
    againClient->send("after close");
    EXPECT_EQ(chat.errors.size(), 2u);
    EXPECT_EQ(again.errors, std::vector<std::string>{"Client not yet connected"});
    client->release();
    chatClient->release();
    secretClient->release();
    againClient->release();
}

TEST_F(SocketIO09Test, ServerDisconnect) {
    Listener root;
    SIOClient* client = SocketIO::connect(s_peer->http("/"), root);
    ASSERT_TRUE(pumpUntil([&root] { return root.has("connect "); }))
        << "closes " << root.closes << ", first error: " << (root.errors.empty() ? "" : root.errors[0]);
    client->emit("bye", "");
    ASSERT_TRUE(pumpUntil([&root] { return root.closes == 1; }));
    EXPECT_TRUE(root.has("disconnect "));
}

TEST_F(SocketIO09Test, EveryJoinEndsWithOneDisconnect) {
    expectOneDisconnectPerJoin(
        s_peer->http("/"), s_peer->http("/chat"),
        {{"the server lets the root client go", [](SIOClient* root, SIOClient*) { root->emit("bye", ""); }},
         {"the server leaves /chat", [](SIOClient*, SIOClient* chat) { chat->emit("kick", ""); }},
         {"the /chat client leaves", [](SIOClient*, SIOClient* chat) { chat->disconnect(); }}});
}

TEST_F(SocketIO09Test, ARootClientNeverJoinsTheRootNamespaceASecondTime) {
    expectOneRootJoin(s_peer->http(""), kRootRows);
}
