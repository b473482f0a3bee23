// The script class SocketIO over tarvo2d::network::SocketIO.
//
// `SocketIO.connect(url[, options or caFile][, caFile])` returns a client
// object with `on(name, fn)`, `emit(name[, payload])`, `send(payload)`,
// `disconnect()` and the property `tag`; `SocketIO.close()` does nothing.
// Listeners are called with the event's text (null when empty) and the
// client object as `this`.
//
// Lifetime: the client object is rooted once from connect until the
// connection closes (unrooted exactly once, then collectable); listeners are
// held until then and dropped at the close, so a listener that refers to its
// client does not keep it alive afterwards. The class is registered for the
// native client type.
//
// Needs: network/SocketIO.h, the se layer. Threads: the main thread only.
#pragma once

namespace se {
class Object;
}

bool register_all_socketio(se::Object* global);
