/*
 * Builds and reads the Socket.IO wire texts of both protocols, with no state shared between calls.
 * `parseSocketIOHandshake` reads the handshake answer: colon fields for 0.9, or a 1.x open packet.
 * In 1.x, any packets that follow the open packet are kept in `pending`. The `socketIO*` builders
 * write outgoing packets and leave out the namespace prefix for the root. `parseSocketIOMessage`
 * turns one received text into a `SocketIOIncoming`, and returns a default value (kind Drop,
 * endpoint "/") for anything it cannot read.
 */
#include "network/SocketIOPacket.h"

#include "base/JsonText.h"

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <cstdlib>

namespace tarvo2d {
namespace network {

namespace {

// Event names and payloads of both protocols pass through this, so each goes on the wire as one
// JSON string argument built by appendJsonString.
std::string jsonString(const std::string& text) {
    std::string out;
    appendJsonString(&out, text);
    return out;
}

// Both "" and "/" count as the root, and most builders then write no namespace:
// socketIOConnect(V10x, "/") gives "40", while "/chat" gives "40/chat,".
bool isRoot(const std::string& endpoint) { return endpoint.empty() || endpoint == "/"; }

// The JSON text of a value.
std::string jsonText(const rapidjson::Value& value) {
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    value.Accept(writer);
    return std::string(buffer.GetString(), buffer.GetSize());
}

}  // namespace

bool parseSocketIOHandshake(const std::string& body, SocketIOHandshake* out) {
    // A body with no '{' at all is read as the 0.9 form; any brace selects the 1.x reading.
    const size_t brace = body.find('{');
    if (brace == std::string::npos) {
        // 0.9: sid:heartbeat:closeTimeout:transports
        const size_t first = body.find(':');
        // An empty session id (a leading colon) is refused. For "abc:25:60:websocket" the id is
        // "abc" and the heartbeat field is "25".
        if (first == std::string::npos || first == 0) {
            return false;
        }
        const size_t second = body.find(':', first + 1);
        // With no second colon the heartbeat field runs to the end, so "abc:25" still reads 25.
        const std::string beat = body.substr(first + 1, second == std::string::npos ? std::string::npos : second - first - 1);
        char* end = nullptr;
        const double seconds = std::strtod(beat.c_str(), &end);
        // The test !(seconds >= 0) refuses negatives and NaN; the 1e6 cap keeps the interval
        // finite. Text after the number is ignored, so "25x" reads as 25.
        if (beat.empty() || end == beat.c_str() || !(seconds >= 0) || seconds > 1.0e6) {
            return false;
        }
        out->version = SocketIOVersion::V09x;
        out->sessionId = body.substr(0, first);
        out->heartbeat = seconds;
        return true;
    }
    // "<length>:<packet>" entries (or the open packet alone); the first is
    // the open packet, the rest are read later as received messages.
    std::vector<std::string> packets;
    size_t at = 0;
    while (at < body.size()) {
        size_t colon = at;
        size_t length = 0;
        // The length <= body.size() guard stops the digits from growing once the length can no
        // longer fit, so size_t cannot overflow. The next check then finds no ':' after the digits
        // and breaks out.
        while (colon < body.size() && body[colon] >= '0' && body[colon] <= '9' && length <= body.size()) {
            length = length * 10 + size_t(body[colon] - '0');
            ++colon;
        }
        // The comparison is written as a subtraction, after colon < size is known, so it cannot
        // wrap. "96:0{...}2:40" yields the packets "0{...}" and "40".
        if (colon == at || colon >= body.size() || body[colon] != ':' || length > body.size() - colon - 1) {
            break;  // not (or no longer) length-prefixed
        }
        packets.push_back(body.substr(colon + 1, length));
        at = colon + 1 + length;
    }
    // An answer without a length prefix is taken whole as the open packet, e.g. "0{\"sid\":...}".
    if (packets.empty()) {
        packets.push_back(body);
    }
    const std::string& open = packets.front();
    // Starting at the first brace skips the Engine.IO type character ("0") before the JSON.
    const size_t openBrace = open.find('{');
    if (openBrace == std::string::npos) {
        return false;
    }
    rapidjson::Document document;
    if (!parseOutsideJson(document, open.data() + openBrace, open.size() - openBrace) || !document.IsObject()) {
        return false;
    }
    auto sid = document.FindMember("sid");
    auto interval = document.FindMember("pingInterval");
    if (sid == document.MemberEnd() || !sid->value.IsString() || interval == document.MemberEnd() ||
        !interval->value.IsNumber()) {
        return false;
    }
    // pingInterval is in milliseconds: 25000 becomes 25.0 seconds, with fractions kept.
    const double ms = interval->value.GetDouble();
    if (!(ms >= 0) || ms > 1.0e9) {
        return false;
    }
    out->version = SocketIOVersion::V10x;
    out->sessionId.assign(sid->value.GetString(), sid->value.GetStringLength());
    out->heartbeat = ms / 1000.0;
    // Packets after the open packet are left for the caller to read as received messages.
    out->pending.assign(packets.begin() + 1, packets.end());
    return true;
}

std::string socketIOHeartbeat(SocketIOVersion version) {
    // 0.9 sends a heartbeat packet; 1.x sends an Engine.IO ping, type 2 with no payload.
    return version == SocketIOVersion::V09x ? "2:::" : "2";
}

std::string socketIOConnect(SocketIOVersion version, const std::string& endpoint) {
    if (version == SocketIOVersion::V09x) {
        // "/chat" gives "1::/chat:" and the root gives "1:::".
        return "1::" + (isRoot(endpoint) ? std::string() : endpoint) + ":";
    }
    return "40" + (isRoot(endpoint) ? std::string() : endpoint + ",");
}

std::string socketIOLeave(SocketIOVersion version, const std::string& endpoint) {
    if (version == SocketIOVersion::V09x) {
        // The endpoint is written as given here, with no root check; "/chat" gives "0::/chat".
        return "0::" + endpoint;
    }
    return "41" + (isRoot(endpoint) ? std::string() : endpoint + ",");
}

// Leaves the whole connection, so no endpoint is written.
std::string socketIODisconnect(SocketIOVersion version) {
    return version == SocketIOVersion::V09x ? "0::" : "41";
}

std::string socketIOEvent(SocketIOVersion version, const std::string& endpoint, const std::string& name,
                          const std::string& payload) {
    if (version == SocketIOVersion::V09x) {
        return "5::" + (isRoot(endpoint) ? std::string() : endpoint) + ":{\"name\":" + jsonString(name) +
               ",\"args\":[" + jsonString(payload) + "]}";
    }
    // "/chat" with name n gives "42/chat,[n,payload]", where both elements are the JSON strings
    // from jsonString.
    return "42" + (isRoot(endpoint) ? std::string() : endpoint + ",") + "[" + jsonString(name) + "," +
           jsonString(payload) + "]";
}

std::string socketIOMessage(SocketIOVersion version, const std::string& endpoint, const std::string& payload) {
    if (version == SocketIOVersion::V09x) {
        return "3::" + (isRoot(endpoint) ? std::string() : endpoint) + ":" + payload;
    }
    // 1.x has no plain message packet, so a message is sent as the event "message".
    return socketIOEvent(version, endpoint, "message", payload);
}

SocketIOIncoming parseSocketIOMessage(SocketIOVersion version, const std::string& raw) {
    SocketIOIncoming in;
    // Only the text before the first NUL byte is read.
    const std::string text = raw.substr(0, raw.find('\0'));
    if (text.empty() || text[0] < '0' || text[0] > '9') {
        return in;
    }
    // The first digit is the 0.9 packet type, or in 1.x the Engine.IO packet type.
    const int control = text[0] - '0';
    std::string rest = text.substr(1);

    if (version == SocketIOVersion::V09x) {
        // type:id:endpoint[:data]
        if (rest.empty() || rest[0] != ':') {
            return in;
        }
        rest.erase(0, 1);
        const size_t idEnd = rest.find(':');
        if (idEnd == std::string::npos) {
            return in;
        }
        rest.erase(0, idEnd + 1);
        const size_t endpointEnd = rest.find(':');
        std::string endpoint = endpointEnd == std::string::npos ? rest : rest.substr(0, endpointEnd);
        const std::string data = endpointEnd == std::string::npos ? std::string() : rest.substr(endpointEnd + 1);
        in.endpoint = endpoint.empty() ? "/" : endpoint;
        in.data = data;
        switch (control) {
            case 0:
                in.kind = SocketIOIncoming::Kind::Disconnect;
                break;
            case 1:
                in.kind = SocketIOIncoming::Kind::Connect;
                break;
            case 3:
                in.kind = SocketIOIncoming::Kind::Message;
                break;
            case 4:
                in.kind = SocketIOIncoming::Kind::Json;
                break;
            case 5: {
                rapidjson::Document document;
                // The 0.9 event data is an object {"name", "args"}; an unreadable object or a
                // missing name drops the whole packet.
                if (!parseOutsideJson(document, data.data(), data.size()) || !document.IsObject()) {
                    return SocketIOIncoming();
                }
                auto name = document.FindMember("name");
                if (name == document.MemberEnd() || !name->value.IsString()) {
                    return SocketIOIncoming();
                }
                in.kind = SocketIOIncoming::Kind::Event;
                in.name.assign(name->value.GetString(), name->value.GetStringLength());
                // Holds the raw JSON until now; it is cleared so that an event without an args
                // array gets empty data.
                in.data.clear();
                auto args = document.FindMember("args");
                if (args != document.MemberEnd() && args->value.IsArray()) {
                    std::string joined;
                    // Each argument is written back out as JSON and joined with commas, with no
                    // brackets: args ["a",1] gives "\"a\",1".
                    for (rapidjson::SizeType i = 0; i < args->value.Size(); ++i) {
                        if (i > 0) {
                            joined += ",";
                        }
                        joined += jsonText(args->value[i]);
                    }
                    in.data = joined;
                }
                break;
            }
            case 7:
                in.kind = SocketIOIncoming::Kind::Error;
                break;
            // Any other type, including 0.9 heartbeats (type 2), reads as Drop.
            default:
                return SocketIOIncoming();
        }
        return in;
    }

    // 1.x: an Engine.IO packet.
    if (control == 2) {
        // An Engine.IO ping "2x" is answered with the pong "3x", which echoes its payload.
        in.reply = "3" + rest;
        return in;
    }
    if (control == 3) {
        // Only the "probe" pong gets an answer ("5"); any other pong is dropped.
        if (rest == "probe") {
            in.reply = "5";
        }
        return in;
    }
    // Only Engine.IO type 4 carries Socket.IO packets; open, close and the rest read as Drop.
    if (control != 4 || rest.empty()) {
        return in;
    }
    const char kind = rest[0];
    std::string payload = rest.substr(1);
    // [/namespace,]payload
    if (!payload.empty() && payload[0] == '/') {
        const size_t comma = payload.find(',');
        const size_t bracket = payload.find_first_of("[\"{");
        if (comma != std::string::npos && (bracket == std::string::npos || comma < bracket)) {
            in.endpoint = payload.substr(0, comma);
            payload.erase(0, comma + 1);
        } else if (bracket == std::string::npos) {
            in.endpoint = payload;
            payload.clear();
        } else {
            return SocketIOIncoming();
        }
    }
    // An optional acknowledgement id before the data.
    size_t digits = 0;
    while (digits < payload.size() && payload[digits] >= '0' && payload[digits] <= '9') {
        ++digits;
    }
    // Leading digits are removed only when something follows them: "17[...]" becomes "[...]", but
    // a payload made only of digits is kept whole.
    if (digits > 0 && digits < payload.size()) {
        payload.erase(0, digits);
    }
    // Socket.IO types: '0' connect, '1' disconnect, '2' event, '4' error; acks and binary types
    // read as Drop.
    switch (kind) {
        case '0':
            in.kind = SocketIOIncoming::Kind::Connect;
            in.data = payload;
            return in;
        case '1':
            in.kind = SocketIOIncoming::Kind::Disconnect;
            in.data = payload;
            return in;
        case '2': {
            rapidjson::Document document;
            if (!parseOutsideJson(document, payload.data(), payload.size()) || !document.IsArray() ||
                document.Size() == 0 || !document[0].IsString()) {
                return SocketIOIncoming();
            }
            in.kind = SocketIOIncoming::Kind::Event;
            in.name.assign(document[0].GetString(), document[0].GetStringLength());
            std::string joined;
            // The arguments start at element 1: ["msg","a",{"b":1}] gives name "msg" and data
            // "\"a\",{\"b\":1}", and an event with no arguments gets empty data.
            for (rapidjson::SizeType i = 1; i < document.Size(); ++i) {
                if (i > 1) {
                    joined += ",";
                }
                joined += jsonText(document[i]);
            }
            in.data = joined;
            return in;
        }
        case '4':
            in.kind = SocketIOIncoming::Kind::Error;
            in.data = payload;
            return in;
        default:
            return SocketIOIncoming();
    }
}

}  // namespace network
}  // namespace tarvo2d
