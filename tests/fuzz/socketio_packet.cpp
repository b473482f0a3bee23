// Socket.IO packets as a server sends them, read by both protocol versions
// (0.9 "type:id:endpoint:data" texts and 1.x Engine.IO/Socket.IO packets).
#include "FuzzTarget.h"

#include "network/SocketIOPacket.h"

#include <string>

using namespace tarvo2d::network;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    for (SocketIOVersion version : {SocketIOVersion::V09x, SocketIOVersion::V10x}) {
        const SocketIOIncoming packet = parseSocketIOMessage(version, text);
        // An event's name is read out of the packet (arguments are written
        // again as JSON and may grow).
        FUZZ_CHECK(packet.name.size() <= size && packet.endpoint.size() <= size + 1);
    }
    return 0;
}
