// [SocketIOPacket] handshake answers, the texts sent, and the reading of
// received packets of both versions, malformed ones included (table and
// mutation loop).
#include "network/SocketIOPacket.h"

#include "support/DeepJson.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

using namespace tarvo2d::network;

TEST(SocketIOPacket, Handshakes) {
    SocketIOHandshake h;
    ASSERT_TRUE(parseSocketIOHandshake("abc:15:10:websocket,xhr-polling", &h));
    EXPECT_EQ(h.version, SocketIOVersion::V09x);
    EXPECT_EQ(h.sessionId, "abc");
    EXPECT_DOUBLE_EQ(h.heartbeat, 15.0);
    ASSERT_TRUE(parseSocketIOHandshake(
        "97:0{\"sid\":\"xyz\",\"upgrades\":[\"websocket\"],\"pingInterval\":25000,\"pingTimeout\":60000}", &h));
    EXPECT_EQ(h.version, SocketIOVersion::V10x);
    EXPECT_EQ(h.sessionId, "xyz");
    EXPECT_DOUBLE_EQ(h.heartbeat, 25.0);
    EXPECT_TRUE(h.pending.empty());
    ASSERT_TRUE(parseSocketIOHandshake("0{\"sid\":\"s\",\"pingInterval\":750}", &h));
    EXPECT_DOUBLE_EQ(h.heartbeat, 0.75);  // fractions kept
    // Packets behind the open packet are kept for reading; a bad length ends them.
    ASSERT_TRUE(parseSocketIOHandshake("29:0{\"sid\":\"s\",\"pingInterval\":1}2:4015:42[\"w\",{\"a\":1}]9:x", &h));
    EXPECT_EQ(h.pending, (std::vector<std::string>{"40", "42[\"w\",{\"a\":1}]"}));
    for (const char* bad : {"", "abc", ":15:10", "abc:x:1", "0{\"sid\":1,\"pingInterval\":5}", "0{\"sid\":\"s\"}",
                            "0{\"sid\":\"s\",\"pingInterval\":-1}", "0{broken", "}{", "abc:1e99:1"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(parseSocketIOHandshake(bad, &h));
    }
}

TEST(SocketIOPacket, TextsSent) {
    const auto v09 = SocketIOVersion::V09x;
    const auto v10 = SocketIOVersion::V10x;
    EXPECT_EQ(socketIOHeartbeat(v09), "2:::");
    EXPECT_EQ(socketIOHeartbeat(v10), "2");
    EXPECT_EQ(socketIOConnect(v09, "/chat"), "1::/chat:");
    EXPECT_EQ(socketIOConnect(v10, "/chat"), "40/chat,");
    EXPECT_EQ(socketIOEvent(v09, "/", "E", "P"), "5:::{\"name\":\"E\",\"args\":[\"P\"]}");
    EXPECT_EQ(socketIOEvent(v09, "/chat", "E", "P"), "5::/chat:{\"name\":\"E\",\"args\":[\"P\"]}");
    EXPECT_EQ(socketIOEvent(v10, "/", "E", "P"), "42[\"E\",\"P\"]");
    EXPECT_EQ(socketIOEvent(v10, "/chat", "E", "P"), "42/chat,[\"E\",\"P\"]");
    EXPECT_EQ(socketIOMessage(v09, "/", "P"), "3:::P");
    EXPECT_EQ(socketIOMessage(v09, "/chat", "P"), "3::/chat:P");
    EXPECT_EQ(socketIOMessage(v10, "/chat", "P"), "42/chat,[\"message\",\"P\"]");
    EXPECT_EQ(socketIOLeave(v09, "/chat"), "0::/chat");
    EXPECT_EQ(socketIOLeave(v10, "/chat"), "41/chat,");
    EXPECT_EQ(socketIODisconnect(v09), "0::");
    EXPECT_EQ(socketIODisconnect(v10), "41");
    EXPECT_EQ(socketIOEvent(v10, "/", "chat", "{\"a\":\"\\\n\"}"), "42[\"chat\",\"{\\\"a\\\":\\\"\\\\\\n\\\"}\"]");
    // A payload that is not valid UTF-8 still goes out as valid JSON text.
    EXPECT_EQ(socketIOEvent(v10, "/", "chat", "a\xFF" "b\x7F"), "42[\"chat\",\"a\xEF\xBF\xBD" "b\\u007f\"]");
}

TEST(SocketIOPacket, Received) {
    using K = SocketIOIncoming::Kind;
    struct Case {
        SocketIOVersion version;
        const char* text;
        K kind;
        const char* endpoint;
        const char* name;
        const char* data;
        const char* reply;
    };
    const auto v09 = SocketIOVersion::V09x;
    const auto v10 = SocketIOVersion::V10x;
    const Case cases[] = {
        {v10, "2hello", K::Drop, "/", "", "", "3hello"},
        {v10, "3probe", K::Drop, "/", "", "", "5"},
        {v10, "3other", K::Drop, "/", "", "", ""},
        {v10, "40", K::Connect, "/", "", "", ""},
        {v10, "40/chat", K::Connect, "/chat", "", "", ""},
        {v10, "40/chat,", K::Connect, "/chat", "", "", ""},
        {v10, "41/chat,", K::Disconnect, "/chat", "", "", ""},
        {v10, "42[\"chat\",{\"a\":1}]", K::Event, "/", "chat", "{\"a\":1}", ""},
        {v10, "42/chat,[\"news\",\"x\"]", K::Event, "/chat", "news", "\"x\"", ""},
        {v10, "4212[\"ack\",1]", K::Event, "/", "ack", "1", ""},
        {v10, "44\"bad\"", K::Error, "/", "", "\"bad\"", ""},
        {v09, "1::", K::Connect, "/", "", "", ""},
        {v09, "1::/chat", K::Connect, "/chat", "", "", ""},
        {v09, "0::/chat", K::Disconnect, "/chat", "", "", ""},
        {v09, "3:::hello", K::Message, "/", "", "hello", ""},
        {v09, "3:1:/chat:a:b", K::Message, "/chat", "", "a:b", ""},
        {v09, "4:::{\"j\":1}", K::Json, "/", "", "{\"j\":1}", ""},
        {v09, "5:::{\"name\":\"chat\",\"args\":[{\"a\":1}]}", K::Event, "/", "chat", "{\"a\":1}", ""},
        {v09, "7:::oops", K::Error, "/", "", "oops", ""},
        // malformed: dropped
        {v10, "", K::Drop, "/", "", "", ""},
        {v10, "x42", K::Drop, "/", "", "", ""},
        {v10, "4", K::Drop, "/", "", "", ""},
        {v10, "42", K::Drop, "/", "", "", ""},
        {v10, "42[", K::Drop, "/", "", "", ""},
        {v10, "42[1,2]", K::Drop, "/", "", "", ""},
        {v10, "42[]", K::Drop, "/", "", "", ""},
        {v10, "42\"", K::Drop, "/", "", "", ""},
        {v10, "42/chat[\"x\"]", K::Drop, "/", "", "", ""},
        {v10, "49", K::Drop, "/", "", "", ""},
        {v09, "5", K::Drop, "/", "", "", ""},
        {v09, "5:", K::Drop, "/", "", "", ""},
        {v09, "5:::", K::Drop, "/", "", "", ""},
        {v09, "5:::{\"args\":[]}", K::Drop, "/", "", "", ""},
        {v09, "5:::[1]", K::Drop, "/", "", "", ""},
        {v09, "3", K::Drop, "/", "", "", ""},
        {v09, "9:::x", K::Drop, "/", "", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const SocketIOIncoming in = parseSocketIOMessage(c.version, c.text);
        EXPECT_EQ(int(in.kind), int(c.kind));
        EXPECT_EQ(in.endpoint, c.endpoint);
        EXPECT_EQ(in.name, c.name);
        EXPECT_EQ(in.data, c.data);
        EXPECT_EQ(in.reply, c.reply);
    }
    // Text after a 0 byte is not read.
    EXPECT_EQ(parseSocketIOMessage(v10, std::string("2a\0b", 4)).reply, "3a");
}

TEST(SocketIOPacket, MutatedPacketsAreSafe) {
    const std::vector<std::string> seeds = {"42[\"chat\",{\"a\":1}]", "42/chat,[\"news\",\"x\"]", "40/chat,",
                                            "5:::{\"name\":\"chat\",\"args\":[{\"a\":1}]}", "3:1:/chat:a:b",
                                            "0{\"sid\":\"s\",\"pingInterval\":750}", "abc:15:10:websocket"};
    const char alphabet[] = "0123456789:/,[]{}\"\\ \0ab";
    std::mt19937 rng(99);
    int events = 0;
    for (int i = 0; i < 40000; ++i) {
        std::string text = seeds[size_t(i) % seeds.size()];
        const int edits = 1 + int(rng() % 4);
        for (int e = 0; e < edits && !text.empty(); ++e) {
            const size_t at = rng() % text.size();
            switch (rng() % 3) {
                case 0:
                    text[at] = alphabet[rng() % (sizeof(alphabet) - 1)];
                    break;
                case 1:
                    text.erase(at, 1 + rng() % 3);
                    break;
                default:
                    text.insert(at, 1, alphabet[rng() % (sizeof(alphabet) - 1)]);
                    break;
            }
        }
        for (SocketIOVersion version : {SocketIOVersion::V09x, SocketIOVersion::V10x}) {
            const SocketIOIncoming in = parseSocketIOMessage(version, text);
            if (in.kind == SocketIOIncoming::Kind::Event) {
                ++events;
            }
            ASSERT_FALSE(in.endpoint.empty());
        }
        SocketIOHandshake h;
        if (parseSocketIOHandshake(text, &h)) {
            ASSERT_GE(h.heartbeat, 0.0);
        }
    }
    EXPECT_GT(events, 100);
}

// A server's deeply nested JSON (handshake answer, event of either version)
// is refused like any malformed packet; moderately nested data still reads.
TEST(SocketIOPacket, DeeplyNestedJsonIsRefused) {
    using tarvo_test::nestedArrays;
    const std::string deep = nestedArrays(tarvo_test::kDeepJson);
    SocketIOHandshake h;
    EXPECT_FALSE(parseSocketIOHandshake("0{\"sid\":\"s\",\"pingInterval\":1,\"x\":" + deep + "}", &h));
    EXPECT_FALSE(parseSocketIOHandshake("0" + deep, &h));
    const std::string v09 = "5:::{\"name\":\"chat\",\"args\":[" + deep + "]}";
    const std::string v10 = "42[\"chat\"," + deep + "]";
    EXPECT_EQ(int(parseSocketIOMessage(SocketIOVersion::V09x, v09).kind), int(SocketIOIncoming::Kind::Drop));
    EXPECT_EQ(int(parseSocketIOMessage(SocketIOVersion::V10x, v10).kind), int(SocketIOIncoming::Kind::Drop));

    const std::string fifty = nestedArrays(50, "1");
    const SocketIOIncoming in = parseSocketIOMessage(SocketIOVersion::V10x, "42[\"chat\"," + fifty + "]");
    EXPECT_EQ(int(in.kind), int(SocketIOIncoming::Kind::Event));
    EXPECT_EQ(in.data, fifty);
    EXPECT_TRUE(parseSocketIOHandshake("0{\"sid\":\"s\",\"pingInterval\":1,\"x\":" + fifty + "}", &h));
}
