// The script class WebSocket: a browser-like WebSocket over
// tarvo2d::network::WebSocket.
//
// `new WebSocket(url[, protocols][, caFile])`, handler properties onopen,
// onmessage, onerror, onclose (read at each event, called with an event
// object {type, target[, data]}), `send`, `close`, `readyState`,
// `bufferedAmount`, `extensions` and the constants CONNECTING, OPEN,
// CLOSING, CLOSED (on the class and on instances).
//
// Lifetime: the script object is rooted once from construction until
// onclose, so an open socket is never collected and a closed one is; the
// native listener refers to it without rooting it. A close with only a
// reason closes with 1000 and that reason.
//
// Needs: network/WebSocket.h, the se layer. Threads: the main thread only.
#pragma once

namespace se {
class Object;
}

bool register_all_websocket(se::Object* global);
