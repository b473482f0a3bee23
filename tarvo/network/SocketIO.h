// Socket.IO client for servers of protocol 0.9 and 1.x (Engine.IO revision 2).
//
// `SocketIO::connect` returns the `SIOClient` of the URI's namespace on the
// one connection (`SIOClientImpl`) kept per server authority: the first
// connect asks for a session with an HTTP request on the HTTP client's queued
// road, then opens the WebSocket transport; every later exchange, heartbeats
// included, goes over the WebSocket. Events reach the client's delegate on
// the main thread.
//
// Safety: received packets are read with bounds-checked cuts and JSON
// parsing; malformed ones are dropped without a log line. Heartbeats keep
// fractional seconds, never faster than every 0.5 s. wss and https verify the peer (see HttpClient and
// WebSocket); a CA file given to connect applies to this connection's
// transport and, as before, to the shared HTTP client. A client whose
// namespace is left (by the client or by the server) is closed like the
// clients of a closed connection: unconnected at once, its delegate's onClose
// on a later turn, its creation reference given back.
//
// A client hears only the packets of the connection it is in and of its own
// join, and "connect" once per join: a "connect" packet for a client already
// connected is dropped; messages and events for its namespace that come
// before its "connect" (sent to the server's own join of the root namespace,
// before the client was added) are dropped. The root namespace is joined
// once per connection, by the server at open; a root client never sends a
// join of its own: the server's "connect" connects it, or, when that came
// before the client was added, it is connected (and hears "connect") on a
// later main-thread turn. Leaving the root namespace ends the connection, so
// it is never joined again on the same one.
//
// A client hears "disconnect" once, as the last event of its join, whoever
// ends it and in whatever order the ends come: the server's "disconnect"
// packet for its namespace (with the packet's data), or its close (the
// connection's close, or the close after it left its namespace; with empty
// data; so a client that leaves by itself hears it at its close). The first
// of them ends the join (`SIOClient::onDisconnected`): the client is
// unconnected and hears nothing more of its connection; a later one only
// closes it.
//
// Work a connection or a client queued for a later main-thread turn (a root
// client's connect, a left client's close, the handshake's answer) holds
// them only until it runs or is dropped: a restart or an exit that empties
// the queue first frees them, and a left client's dropped close still gives
// back its creation reference (the delegate's onCloseDropped stands in for
// onClose, without a word to script). Connections still in their handshake
// when the script engine goes end with it (closeAllConnections); the others
// end with their WebSocket.
//
// A connection in the socket table is never one that is ending: every road
// to its end (the disconnect of the connection, by a client or by the
// server's packet; its transport's close, also a transport that failed to
// open; a failed handshake) takes it out of the table first, before any of
// its clients hears "error" or "disconnect". So a `connect` made from those
// events, or later, for the same server never joins the dying connection: it
// gets a new connection of its own, and its client hears "connect" or
// "error", then "disconnect" at its end, as every client does.
//
// Needs: network/HttpClient.h, network/WebSocket.h, network/Uri.h.
// Threads: the main thread only.
#pragma once

#include "base/Ref.h"
#include "network/SocketIOPacket.h"
#include "network/Uri.h"
#include "network/WebSocket.h"

#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

namespace tarvo2d {
namespace network {

class HttpClient;
class HttpResponse;
class SIOClient;
class SIOClientImpl;

class SocketIO {
public:
    class SIODelegate {
    public:
        virtual ~SIODelegate() = default;
        virtual void onConnect(SIOClient*) {}
        virtual void onMessage(SIOClient*, const std::string&) {}
        virtual void onClose(SIOClient* client) = 0;
        virtual void onError(SIOClient* client, const std::string& data) = 0;
        // Every event of the client (before the client's own callbacks).
        virtual void fireEventToScript(SIOClient*, const std::string&, const std::string&) {}
        // The client's close was dropped unrun (the main-thread queue was
        // emptied: a restart, the exit): onClose never comes. Gives back
        // what the delegate holds for the close; must not call into script
        // (the script engine may be gone).
        virtual void onCloseDropped(SIOClient*) {}
    };

    // Ends every connection whose transport is not made yet (its handshake
    // in flight), as a transport that failed to open ends: its clients hear
    // "disconnect" and their close; the handshake's answer, when it comes,
    // finds it closed. Connections with a WebSocket end with
    // WebSocket::closeAllConnections. Run before the script engine goes
    // (exit or restart). Main thread.
    static void closeAllConnections();

    static SocketIO* getInstance();
    // Releases every connection still in the table (for tests and tools).
    static void destroyInstance();

    // The client of the uri's namespace ("/" when the path is empty); held by
    // its connection's table (retain it to keep it).
    static SIOClient* connect(const std::string& uri, SIODelegate& delegate, const std::string& caFile = "");

    void addSocket(const std::string& key, SIOClientImpl* connection);
    void removeSocket(const std::string& key);
    SIOClientImpl* getSocket(const std::string& key) const;

private:
    SocketIO() = default;
    ~SocketIO();
    std::unordered_map<std::string, SIOClientImpl*> _sockets;
};

class SIOClient : public Ref {
public:
    using EventCallback = std::function<void(SIOClient*, const std::string&)>;

    SIOClient(const std::string& path, SIOClientImpl* impl, SocketIO::SIODelegate& delegate);
    ~SIOClient() override;

    // Clients made and not yet destroyed, in this process (tests).
    static int liveCount();

    // A "message" / an event to the namespace; when not connected the
    // delegate's onError gets "Client not yet connected".
    void send(const std::string& payload);
    void emit(const std::string& eventName, const std::string& payload);
    // Leaves the namespace (the whole connection for the root or the last one).
    void disconnect();
    void on(const std::string& eventName, const EventCallback& callback);

    const std::string& getPath() const { return _path; }
    const std::string& getTag() const { return _tag; }
    void setTag(const char* tag) { _tag = tag != nullptr ? tag : ""; }
    bool isConnected() const { return _connected; }
    SocketIO::SIODelegate* getDelegate() const { return _delegate; }

    // Called by the connection.
    void onOpen();
    // The server's "connect" for the namespace (nothing once the join ended).
    void onConnected() { _connected = !_joinEnded; }
    // Ends the client's join, once (later calls do nothing): unconnected,
    // then "disconnect" with `data` is fired; every later event of its
    // connection is dropped. The one place a client hears "disconnect".
    void onDisconnected(const std::string& data);
    // Ends the join (when not ended yet), then the delegate's onClose and the
    // release of the creation reference.
    void onClose();
    // The connection dropped the client from its table (the namespace was
    // left, by either side): the client is unconnected and cut from the
    // connection at once; its delegate's onClose and the release of its
    // creation reference follow on a later main-thread turn, as for a
    // connection's close. When that turn never comes (the queue is dropped
    // by a restart or the exit), onCloseDropped stands in for the close.
    void onLeft();
    // The close that was never run: the join ends silently, the delegate's
    // onCloseDropped, the creation reference given back. Nothing reaches
    // script.
    void onCloseDropped();
    // An event of the connection (dropped once the join ended).
    void fireEvent(const std::string& eventName, const std::string& data);

private:
    void dispatch(const std::string& eventName, const std::string& data);

    std::string _path;
    std::string _tag;
    bool _connected = false;
    bool _joinEnded = false;  // "disconnect" was fired
    SIOClientImpl* _socket;  // not retained; null once the client left its connection
    SocketIO::SIODelegate* _delegate;
    std::unordered_map<std::string, EventCallback> _events;
};

class SIOClientImpl : public Ref, public WebSocket::Delegate {
public:
    SIOClientImpl(const Uri& uri, const std::string& caFile);
    ~SIOClientImpl() override;

    // Connections made and not yet destroyed, in this process (tests).
    static int liveCount();

    void requestHandshake();
    void connectToEndpoint(const std::string& endpoint);
    // Joins the namespace of a client just added to the table: at once when
    // the transport is open, else when it opens. The root namespace is
    // joined by the server alone: a root client is connected by the
    // server's "connect", or, when that came before the client was added,
    // on a later main-thread turn without a packet.
    void joinLater(const std::string& endpoint);
    void disconnectFromEndpoint(const std::string& endpoint);
    void disconnect();
    void send(const std::string& endpoint, const std::string& payload);
    void emit(const std::string& endpoint, const std::string& eventName, const std::string& payload);

    void addClient(const std::string& endpoint, SIOClient* client);
    void removeClient(const std::string& endpoint);
    SIOClient* getClient(const std::string& endpoint) const;
    bool isConnected() const { return _connected; }
    SocketIOVersion getVersion() const { return _version; }
    const std::string& getSessionId() const { return _sessionId; }
    // Seconds between the heartbeats sent (0 before the handshake).
    float getHeartbeatInterval() const { return _heartbeatInterval; }
    const Uri& getUri() const { return _uri; }

    // WebSocket::Delegate (main thread).
    void onOpen(WebSocket* ws) override;
    void onMessage(WebSocket* ws, const WebSocket::Data& data) override;
    void onClose(WebSocket* ws) override;
    void onError(WebSocket* ws, const WebSocket::ErrorCode& error) override;

    // Ends the connection as a transport that failed to open, when its
    // transport is not made yet; nothing otherwise.
    void closeUnopened();

private:
    void onHandshakeResponse(HttpResponse* response);
    void openSocket();
    // Connects the root client on a later main-thread turn (the root
    // namespace is joined already).
    void connectRootLater();
    void sendHeartbeat();
    void sendText(const std::string& text);
    void onText(const std::string& text);
    // The connection ends (the disconnect of it, its transport's close, a
    // failed handshake): unconnected, heartbeat stopped, and out of the
    // socket table before any script hears of the end. Called first on
    // every road to the end.
    void beginEnd();

    float _heartbeatInterval = 0.0f;
    std::string _sessionId;
    Uri _uri;
    std::string _caFile;
    bool _connected = false;
    bool _closed = false;
    bool _ending = false;  // out of the socket table for good (beginEnd)
    bool _rootJoined = false;  // the server's "connect" of the root namespace came
    SocketIOVersion _version = SocketIOVersion::V09x;
    WebSocket* _ws = nullptr;
    std::vector<std::pair<std::string, SIOClient*>> _clients;  // each retained
    std::vector<std::string> _pending;  // packets that came with the handshake answer
};

}  // namespace network
}  // namespace tarvo2d
