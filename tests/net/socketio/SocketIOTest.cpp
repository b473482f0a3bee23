// [SocketIO] the client against a socket.io 1.7.4 server: connect, events
// both ways, a namespace on the shared connection, heartbeats, disconnects
// from either side, a refused handshake.
#include "net/LocalPeer.h"

#include "base/Scheduler.h"
#include "network/HttpClient.h"
#include "network/SocketIO.h"

#include <gtest/gtest.h>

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
    int closes = 0;
    void onClose(SIOClient*) override { ++closes; }
    void onError(SIOClient*, const std::string& data) override { errors.push_back(data); }
    void fireEventToScript(SIOClient*, const std::string& name, const std::string& data) override {
        events.push_back(name + " " + data);
    }
    bool has(const std::string& entry) const {
        for (const auto& e : events) {
            if (e == entry) {
                return true;
            }
        }
        return false;
    }
};

class SocketIOTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { s_peer = new nettest::SocketIOPeer(); }
    static void TearDownTestSuite() {
        delete s_peer;
        s_peer = nullptr;
    }
    void SetUp() override {
        ASSERT_TRUE(s_peer->plainReady());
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

    static nettest::SocketIOPeer* s_peer;
    std::shared_ptr<tarvo2d::Scheduler> _scheduler;
};

nettest::SocketIOPeer* SocketIOTest::s_peer = nullptr;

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
    pumpFor(2500);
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

TEST_F(SocketIOTest, RefusedHandshake) {
    Listener root;
    SocketIO::connect("http://127.0.0.1:1/", root);
    ASSERT_TRUE(pumpUntil([&root] { return root.closes == 1; }));
    ASSERT_EQ(root.errors.size(), 1u);
    EXPECT_FALSE(root.errors[0].empty());
}
