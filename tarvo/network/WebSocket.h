// WebSocket client (RFC 6455) over libwebsockets.
//
// One service thread owns the library context and serves every socket of the
// process; it exists from the first `init` until the last socket is
// destroyed (then it is joined; a later socket starts a new one). The main
// thread only queues work for it (connects, sends, closes) and wakes it;
// every event comes back to the main thread through the scheduler
// (`HttpClient::currentScheduler`) and reaches the socket's delegate there.
// Events of a socket destroyed before they run are dropped.
//
// What the delegate hears, whatever the order of calls and events: onOpen
// at most once and never after onError; once the user has closed the socket
// (closeAsync, close, closeAllConnections) no onOpen and no onMessage, also
// none the service thread had received before and not yet handed over, only
// onError and onClose; onClose exactly once for a socket that was inited
// and ran until closed, and nothing at all after it.
//
// Messages go out in the order sent, in frames of at most 65536 bytes;
// received fragments are joined into whole messages (a text message is
// followed by one 0 byte that `len` does not count). No extension is
// offered (this system's libwebsockets deflate aborts on empty messages).
//
// Safety: wss peers and host names are verified, against the system CA
// bundle or, when `init` is given an existing CA file, that file. Without a
// library context a connect reports onError then onClose. Queued sends of a
// destroyed socket are dropped, never written for another socket. Virtual
// hosts are made once per (sub-protocols, CA file) and kept with the context.
//
// Needs: libwebsockets, network/Uri.h, network/HttpClient.h (the scheduler
// source). Threads: every public call belongs to the main thread.
#pragma once

#include "base/Ref.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace tarvo2d {
namespace network {

class WebSocket : public Ref {
public:
    enum class State : int32_t { CONNECTING = 0, OPEN = 1, CLOSING = 2, CLOSED = 3 };
    enum class ErrorCode : int32_t { CONNECTION_FAILURE = 1 };

    // One received message (borrowed for the duration of onMessage).
    struct Data {
        char* bytes = nullptr;
        int32_t len = 0;
        int32_t issued = 0;
        bool isBinary = false;
        void* ext = nullptr;
    };

    // Receives the socket's events on the main thread. Not owned by the
    // socket: it must outlive every event.
    class Delegate {
    public:
        virtual ~Delegate() = default;
        virtual void onOpen(WebSocket* ws) = 0;
        virtual void onMessage(WebSocket* ws, const Data& data) = 0;
        virtual void onClose(WebSocket* ws) = 0;
        virtual void onError(WebSocket* ws, const ErrorCode& error) = 0;
    };

    WebSocket();
    // Drops queued sends and undelivered events; the connection is closed by
    // the service thread. The last socket stops and joins the thread.
    ~WebSocket() override;
    WebSocket(const WebSocket&) = delete;
    WebSocket& operator=(const WebSocket&) = delete;

    // Queues the connect; false only for an empty url. The outcome comes as
    // onOpen, or onError then onClose.
    bool init(Delegate& delegate, const std::string& url, const std::vector<std::string>* protocols = nullptr,
              const std::string& caFile = std::string());

    // Ignored unless OPEN.
    void send(const std::string& text);
    void send(const unsigned char* bytes, unsigned int length);

    // Starts closing (once); onClose follows.
    void closeAsync();
    // The same with a close code and reason for the close frame.
    void closeAsync(int code, const std::string& reason);
    // Waits (bounded, 5 s) until the service thread has closed the
    // connection, then calls onClose itself; nothing when already closed.
    void close();
    // Closes every socket not closed yet: all are told at once and the
    // service gets one bounded wait (2 s) for all of them together; then each
    // delegate that has not heard onClose hears it, newest first, also that
    // of a socket the service had closed while its onClose waited in the
    // main-thread queue (or was dropped with it). Sockets whose delegate
    // heard onClose hear nothing again. Run before the script engine goes
    // (exit or restart).
    static void closeAllConnections();
    // True while the service thread (and its library context) exists: from
    // the first init until the last socket is destroyed.
    static bool isServiceRunning();
    // Sockets made and not yet destroyed, in this process (tests).
    static int liveCount();

    State getReadyState() const;
    // Bytes queued and not yet written for this socket.
    size_t getBufferedAmount() const;
    // Confirmed extensions joined with "; ".
    std::string getExtensions() const;
    // The sub-protocol chosen by the server (empty until open).
    std::string getProtocol() const;
    Delegate* getDelegate() const { return _delegate; }

    // For the service thread's bookkeeping (not for users).
    struct Connection;

private:
    void send(const unsigned char* bytes, unsigned int length, bool binary);

    Delegate* _delegate = nullptr;
    std::shared_ptr<Connection> _connection;
};

}  // namespace network
}  // namespace tarvo2d
