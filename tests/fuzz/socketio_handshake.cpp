// The answer to the Socket.IO handshake request, read by both protocol
// versions' rules ("sid:heartbeat:timeout:transports" for 0.9, an Engine.IO
// open packet, possibly with more packets behind it, for 1.x); the packets
// that came with it are read as the client then reads them.
#include "FuzzTarget.h"

#include "network/SocketIOPacket.h"

#include <string>

using namespace tarvo2d::network;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string body(reinterpret_cast<const char*>(data), size);
    SocketIOHandshake handshake;
    if (!parseSocketIOHandshake(body, &handshake)) {
        return 0;
    }
    FUZZ_CHECK(handshake.sessionId.size() <= size);
    size_t pendingBytes = 0;
    for (const std::string& packet : handshake.pending) {
        pendingBytes += packet.size();
        (void)parseSocketIOMessage(handshake.version, packet);
    }
    FUZZ_CHECK(pendingBytes <= size);
    return 0;
}
