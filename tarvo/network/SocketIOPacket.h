// Socket.IO wire texts of protocol 0.9 and 1.x (Engine.IO revision 2): the
// handshake answer, the packets the client sends, and the reading of the
// packets it receives.
//
// Every reader accepts any bytes: positions are checked before every cut,
// and a malformed packet reads as `Incoming::Kind::Drop`.
//
// Needs: RapidJSON. Threads: any (pure functions).
#pragma once

#include <string>
#include <vector>

namespace tarvo2d {
namespace network {

enum class SocketIOVersion { V09x = 0, V10x = 1 };

struct SocketIOHandshake {
    SocketIOVersion version = SocketIOVersion::V09x;
    std::string sessionId;
    // Seconds between heartbeats as the server announced them (fractions kept).
    double heartbeat = 0.0;
    // 1.x: packets the server put behind the open packet in the same answer
    // ("<length>:<packet>" each), to be read as received messages.
    std::vector<std::string> pending;
};

// Reads the answer to the handshake request: "sid:heartbeat:timeout:transports"
// (0.9) or an Engine.IO open packet holding {"sid", "pingInterval", ...}
// (1.x, possibly behind a length prefix). False when neither form reads.
bool parseSocketIOHandshake(const std::string& body, SocketIOHandshake* out);

// The texts the client sends (endpoint "/" is the root namespace).
std::string socketIOHeartbeat(SocketIOVersion version);
std::string socketIOConnect(SocketIOVersion version, const std::string& endpoint);
std::string socketIOLeave(SocketIOVersion version, const std::string& endpoint);
std::string socketIODisconnect(SocketIOVersion version);
std::string socketIOEvent(SocketIOVersion version, const std::string& endpoint, const std::string& name,
                          const std::string& payload);
std::string socketIOMessage(SocketIOVersion version, const std::string& endpoint, const std::string& payload);

// One received text, read.
struct SocketIOIncoming {
    enum class Kind {
        Drop,        // nothing to do (unknown, malformed, or handled by `reply`)
        Connect,     // the namespace `endpoint` joined
        Disconnect,  // the namespace `endpoint` left
        Message,     // `data` for the namespace (0.9 message)
        Json,        // `data` for the namespace (0.9 json)
        Event,       // event `name` with `data` (the arguments' JSON text)
        Error,       // `data`
    };
    Kind kind = Kind::Drop;
    std::string endpoint = "/";
    std::string name;
    std::string data;
    // A text to send back at once (1.x ping and probe answers); may be set
    // with kind Drop.
    std::string reply;
};

SocketIOIncoming parseSocketIOMessage(SocketIOVersion version, const std::string& text);

}  // namespace network
}  // namespace tarvo2d
