#include "network/SocketIO.h"

#include "base/Scheduler.h"
#include "network/HttpClient.h"

#include <algorithm>
#include <atomic>

namespace tarvo2d {
namespace network {

namespace {

const char kHeartbeatKey[] = "heartbeat";
constexpr float kMinHeartbeatSeconds = 0.5f;
SocketIO* s_instance = nullptr;
std::atomic<int> s_liveClients{0};
std::atomic<int> s_liveConnections{0};

// Every connection made and not yet destroyed (main thread). Never
// destroyed itself: connections may go after static destruction began.
std::vector<SIOClientImpl*>& allConnections() {
    static auto* connections = new std::vector<SIOClientImpl*>();
    return *connections;
}

}  // namespace

// ---- SocketIO ---------------------------------------------------------------------

SocketIO* SocketIO::getInstance() {
    if (s_instance == nullptr) {
        s_instance = new SocketIO();
    }
    return s_instance;
}

void SocketIO::destroyInstance() {
    delete s_instance;
    s_instance = nullptr;
}

SocketIO::~SocketIO() {
    std::unordered_map<std::string, SIOClientImpl*> sockets;
    sockets.swap(_sockets);
    for (auto& entry : sockets) {
        entry.second->release();
    }
}

void SocketIO::closeAllConnections() {
    std::vector<Retained<SIOClientImpl>> waiting;
    for (SIOClientImpl* connection : allConnections()) {
        waiting.emplace_back(connection);
    }
    for (const Retained<SIOClientImpl>& connection : waiting) {
        connection->closeUnopened();
    }
}

void SocketIO::addSocket(const std::string& key, SIOClientImpl* connection) {
    connection->retain();
    auto it = _sockets.find(key);
    if (it != _sockets.end()) {
        SIOClientImpl* old = it->second;
        _sockets.erase(it);
        old->release();
    }
    _sockets[key] = connection;
}

void SocketIO::removeSocket(const std::string& key) {
    auto it = _sockets.find(key);
    if (it != _sockets.end()) {
        SIOClientImpl* old = it->second;
        _sockets.erase(it);
        old->release();
    }
}

SIOClientImpl* SocketIO::getSocket(const std::string& key) const {
    auto it = _sockets.find(key);
    return it != _sockets.end() ? it->second : nullptr;
}

SIOClient* SocketIO::connect(const std::string& uriText, SIODelegate& delegate, const std::string& caFile) {
    const Uri uri = Uri::parse(uriText);
    const std::string key = uri.getAuthority();
    const std::string path = uri.getPath().empty() ? std::string("/") : uri.getPath();
    SocketIO* io = getInstance();
    SIOClientImpl* connection = io->getSocket(key);
    if (connection != nullptr) {
        SIOClient* existing = connection->getClient(path);
        if (existing == nullptr) {
            auto* client = new SIOClient(path, connection, delegate);
            connection->addClient(path, client);
            connection->joinLater(path);
            return client;
        }
        existing->disconnect();
    }
    connection = new SIOClientImpl(uri, caFile);  // its creation reference goes with its close
    auto* client = new SIOClient(path, connection, delegate);
    connection->addClient(path, client);
    io->addSocket(key, connection);
    connection->requestHandshake();
    return client;
}

// ---- SIOClient --------------------------------------------------------------------

SIOClient::SIOClient(const std::string& path, SIOClientImpl* impl, SocketIO::SIODelegate& delegate)
    : _path(path), _socket(impl), _delegate(&delegate) {
    s_liveClients.fetch_add(1, std::memory_order_relaxed);
}

SIOClient::~SIOClient() {
    s_liveClients.fetch_sub(1, std::memory_order_relaxed);
}

int SIOClient::liveCount() {
    return s_liveClients.load(std::memory_order_relaxed);
}

void SIOClient::send(const std::string& payload) {
    if (!_connected || _socket == nullptr) {
        _delegate->onError(this, "Client not yet connected");
        return;
    }
    _socket->send(_path, payload);
}

void SIOClient::emit(const std::string& eventName, const std::string& payload) {
    if (!_connected || _socket == nullptr) {
        _delegate->onError(this, "Client not yet connected");
        return;
    }
    _socket->emit(_path, eventName, payload);
}

void SIOClient::disconnect() {
    if (!_connected || _socket == nullptr) {
        return;
    }
    _connected = false;
    _socket->disconnectFromEndpoint(_path);
}

void SIOClient::on(const std::string& eventName, const EventCallback& callback) {
    _events[eventName] = callback;
}

void SIOClient::onOpen() {
    if (_path != "/" && _socket != nullptr) {
        _socket->connectToEndpoint(_path);
    }
}

void SIOClient::onDisconnected(const std::string& data) {
    if (_joinEnded) {
        return;
    }
    _joinEnded = true;
    _connected = false;
    dispatch("disconnect", data);
}

void SIOClient::onClose() {
    onDisconnected(std::string());
    _delegate->onClose(this);
    release();  // the creation reference; last
}

void SIOClient::onLeft() {
    _connected = false;
    _socket = nullptr;
    // The pending close holds the client; dropped unrun, it still gives
    // back the creation reference, without a word to script.
    Retained<SIOClient> self(this);
    std::shared_ptr<Scheduler> scheduler = HttpClient::currentScheduler();
    if (scheduler) {
        scheduler->postToMainThread([self] { self->onClose(); }, [self] { self->onCloseDropped(); });
    } else {
        onClose();
    }
}

void SIOClient::onCloseDropped() {
    _joinEnded = true;
    _connected = false;
    _delegate->onCloseDropped(this);
    release();  // the creation reference; last
}

void SIOClient::fireEvent(const std::string& eventName, const std::string& data) {
    if (_joinEnded) {
        return;
    }
    dispatch(eventName, data);
}

void SIOClient::dispatch(const std::string& eventName, const std::string& data) {
    _delegate->fireEventToScript(this, eventName, data);
    auto it = _events.find(eventName);
    if (it != _events.end() && it->second) {
        EventCallback callback = it->second;
        callback(this, data);
    }
}

// ---- SIOClientImpl ------------------------------------------------------------------

SIOClientImpl::SIOClientImpl(const Uri& uri, const std::string& caFile) : _uri(uri), _caFile(caFile) {
    s_liveConnections.fetch_add(1, std::memory_order_relaxed);
    allConnections().push_back(this);
}

int SIOClientImpl::liveCount() {
    return s_liveConnections.load(std::memory_order_relaxed);
}

SIOClientImpl::~SIOClientImpl() {
    s_liveConnections.fetch_sub(1, std::memory_order_relaxed);
    std::vector<SIOClientImpl*>& connections = allConnections();
    connections.erase(std::remove(connections.begin(), connections.end(), this), connections.end());
    std::shared_ptr<Scheduler> scheduler = HttpClient::currentScheduler();
    if (scheduler) {
        scheduler->unscheduleAllForTarget(this);
    }
    for (auto& entry : _clients) {
        entry.second->release();
    }
    if (_ws != nullptr) {
        _ws->release();
    }
}

void SIOClientImpl::addClient(const std::string& endpoint, SIOClient* client) {
    client->retain();
    removeClient(endpoint);
    _clients.emplace_back(endpoint, client);
}

void SIOClientImpl::removeClient(const std::string& endpoint) {
    for (auto it = _clients.begin(); it != _clients.end(); ++it) {
        if (it->first == endpoint) {
            SIOClient* client = it->second;
            _clients.erase(it);
            client->release();
            return;
        }
    }
}

SIOClient* SIOClientImpl::getClient(const std::string& endpoint) const {
    for (const auto& entry : _clients) {
        if (entry.first == endpoint) {
            return entry.second;
        }
    }
    return nullptr;
}

void SIOClientImpl::requestHandshake() {
    const std::string url = std::string(_uri.isSecure() ? "https://" : "http://") + _uri.getAuthority() +
                            "/socket.io/1/?EIO=2&transport=polling&b64=true";
    auto* request = new HttpRequest();
    request->setRequestType(HttpRequest::Type::GET);
    request->setUrl(url);
    request->setTag("handshake");
    // Alive until the answer, or until the answer is dropped unheard.
    Retained<SIOClientImpl> self(this);
    request->setResponseCallback(
        [self](HttpClient*, HttpResponse* response) { self->onHandshakeResponse(response); });
    if (_uri.isSecure() && !_caFile.empty()) {
        HttpClient::getInstance()->setSslCaFile(_caFile);
    }
    HttpClient::getInstance()->send(request);
    request->release();
}

void SIOClientImpl::onHandshakeResponse(HttpResponse* response) {
    if (_closed) {
        return;
    }
    SocketIOHandshake handshake;
    std::string error;
    if (!response->isSucceed() || response->getResponseCode() >= 400) {
        error = response->getErrorBuffer().empty() ? "handshake failed with status " +
                                                         std::to_string(response->getResponseCode())
                                                   : response->getErrorBuffer();
    } else {
        const std::vector<char>& body = response->getResponseData();
        if (!parseSocketIOHandshake(std::string(body.begin(), body.end()), &handshake)) {
            error = "invalid handshake answer";
        }
    }
    if (!error.empty()) {
        // Ends before the clients hear of it: a client made in their "error"
        // gets a connection of its own.
        beginEnd();
        std::vector<SIOClient*> clients;
        for (auto& entry : _clients) {
            clients.push_back(entry.second);
            entry.second->retain();
        }
        for (SIOClient* client : clients) {
            client->getDelegate()->onError(client, error);
            client->release();
        }
        onClose(nullptr);
        return;
    }
    _version = handshake.version;
    _sessionId = handshake.sessionId;
    _heartbeatInterval = std::max(float(handshake.heartbeat * 0.9), kMinHeartbeatSeconds);
    _pending = handshake.pending;
    openSocket();
}

void SIOClientImpl::openSocket() {
    std::string url = std::string(_uri.isSecure() ? "wss://" : "ws://") + _uri.getAuthority();
    url += _version == SocketIOVersion::V09x ? "/socket.io/1/websocket/" + _sessionId
                                             : "/socket.io/1/websocket/?EIO=2&transport=websocket&sid=" + _sessionId;
    _ws = new WebSocket();
    if (!_ws->init(*this, url, nullptr, _caFile)) {
        _ws->release();
        _ws = nullptr;
        onClose(nullptr);
    }
}

void SIOClientImpl::onOpen(WebSocket*) {
    _connected = true;
    if (!_ending && SocketIO::getInstance()->getSocket(_uri.getAuthority()) != this) {
        SocketIO::getInstance()->addSocket(_uri.getAuthority(), this);
    }
    if (_version == SocketIOVersion::V10x) {
        sendText("5");
    }
    std::shared_ptr<Scheduler> scheduler = HttpClient::currentScheduler();
    if (scheduler) {
        scheduler->schedule([this](float) { sendHeartbeat(); }, this, _heartbeatInterval, false, kHeartbeatKey);
    }
    std::vector<SIOClient*> clients;
    for (auto& entry : _clients) {
        clients.push_back(entry.second);
    }
    for (SIOClient* client : clients) {
        client->onOpen();
    }
    std::vector<std::string> pending;
    pending.swap(_pending);
    for (const std::string& text : pending) {
        onText(text);
    }
}

void SIOClientImpl::onMessage(WebSocket*, const WebSocket::Data& data) {
    if (data.isBinary || data.bytes == nullptr || data.len <= 0) {
        return;
    }
    onText(std::string(data.bytes, size_t(data.len)));
}

void SIOClientImpl::onText(const std::string& text) {
    if (_closed) {
        return;
    }
    const SocketIOIncoming in = parseSocketIOMessage(_version, text);
    if (!in.reply.empty()) {
        sendText(in.reply);
    }
    SIOClient* client = getClient(in.endpoint);
    if (client != nullptr) {
        client->retain();  // kept through events that remove it from the table
    }
    // Messages and events for the namespace before the client's "connect"
    // were sent to an earlier join of it (the server's own root join, before
    // this client was added), not to this client.
    SIOClient* joined = client != nullptr && client->isConnected() ? client : nullptr;
    switch (in.kind) {
        case SocketIOIncoming::Kind::Connect:
            if (in.endpoint == "/") {
                _rootJoined = true;
            }
            // One "connect" per join: a client already connected hears no
            // second one.
            if (client != nullptr && !client->isConnected()) {
                client->onConnected();
                client->fireEvent("connect", in.data);
            }
            break;
        case SocketIOIncoming::Kind::Disconnect:
            if (in.endpoint == "/") {
                _rootJoined = false;
            }
            disconnectFromEndpoint(in.endpoint);
            if (client != nullptr) {
                client->onDisconnected(in.data);  // its close that follows fires nothing more
            }
            break;
        case SocketIOIncoming::Kind::Message:
        case SocketIOIncoming::Kind::Json:
            if (joined != nullptr) {
                joined->getDelegate()->onMessage(joined, in.data);
                joined->fireEvent(in.kind == SocketIOIncoming::Kind::Message ? "message" : "json", in.data);
            }
            break;
        case SocketIOIncoming::Kind::Event:
            if (joined != nullptr) {
                joined->fireEvent(in.name, in.data);
                if (_version == SocketIOVersion::V10x) {
                    joined->getDelegate()->onMessage(joined, in.data);
                }
            }
            break;
        case SocketIOIncoming::Kind::Error:
            if (client != nullptr) {
                client->fireEvent("error", in.data);
            }
            break;
        case SocketIOIncoming::Kind::Drop:
            break;
    }
    if (client != nullptr) {
        client->release();
    }
}

void SIOClientImpl::onClose(WebSocket*) {
    if (_closed) {
        return;
    }
    _closed = true;
    retain();  // alive to the end of this call
    // Out of the socket table before any client hears "disconnect": a client
    // made in it gets a new connection, not this closed one.
    beginEnd();
    std::vector<std::pair<std::string, SIOClient*>> clients;
    clients.swap(_clients);
    for (auto& entry : clients) {
        entry.second->onClose();
    }
    for (auto& entry : clients) {
        entry.second->release();  // the table's references
    }
    release();  // the creation reference
    release();
}

void SIOClientImpl::closeUnopened() {
    if (!_closed && _ws == nullptr) {
        onClose(nullptr);
    }
}

void SIOClientImpl::onError(WebSocket*, const WebSocket::ErrorCode&) {
    // the close follows
}

void SIOClientImpl::connectToEndpoint(const std::string& endpoint) {
    sendText(socketIOConnect(_version, endpoint));
}

void SIOClientImpl::joinLater(const std::string& endpoint) {
    if (!_connected) {
        return;  // joined when the transport opens
    }
    if (endpoint != "/") {
        connectToEndpoint(endpoint);
        return;
    }
    // The server joins every connection to the root namespace by itself, and
    // the root namespace is never joined twice: a join packet would make a
    // 1.x server a second root socket on this connection and run a 0.9
    // server's connection handler again (each event then handled twice).
    // Before the server's "connect" has come, it connects this client;
    // after, the client is connected on a later main-thread turn (its
    // listeners are set by then), as if that "connect" were its own. (The
    // root namespace is left only with the whole connection, so a root
    // client never needs a join of its own.)
    if (_rootJoined) {
        connectRootLater();
    }
}

void SIOClientImpl::connectRootLater() {
    SIOClient* client = getClient("/");
    if (client == nullptr) {
        return;
    }
    // Both held by the function, also when it is dropped unrun.
    auto connect = [self = Retained<SIOClientImpl>(this), held = Retained<SIOClient>(client)] {
        SIOClient* root = held.get();
        // Still this connection's root client, the connection still open and
        // its root namespace joined; not connected by a "connect" of the
        // server meanwhile.
        if (self->_connected && self->_rootJoined && self->getClient("/") == root && !root->isConnected()) {
            root->onConnected();
            if (root->isConnected()) {
                root->fireEvent("connect", std::string());
            }
        }
    };
    std::shared_ptr<Scheduler> scheduler = HttpClient::currentScheduler();
    if (scheduler) {
        scheduler->performFunctionInMainThread(connect);
    } else {
        connect();
    }
}

void SIOClientImpl::disconnectFromEndpoint(const std::string& endpoint) {
    if (_clients.size() == 1 || endpoint == "/") {
        if (_connected) {
            disconnect();
        }
        return;
    }
    sendText(socketIOLeave(_version, endpoint));
    // A client out of the table is closed: nothing else would ever close it
    // or give back its creation reference, and it must not reach this
    // connection after the connection's own close.
    SIOClient* client = getClient(endpoint);
    if (client != nullptr) {
        client->retain();
        removeClient(endpoint);
        client->onLeft();
        client->release();
    }
}

void SIOClientImpl::disconnect() {
    if (_ws != nullptr && _ws->getReadyState() == WebSocket::State::OPEN) {
        sendText(socketIODisconnect(_version));
    }
    beginEnd();  // not the last reference: the creation one stays until the close
    if (_ws != nullptr) {
        _ws->closeAsync();
    }
}

void SIOClientImpl::beginEnd() {
    _ending = true;
    _connected = false;
    std::shared_ptr<Scheduler> scheduler = HttpClient::currentScheduler();
    if (scheduler) {
        scheduler->unscheduleAllForTarget(this);
    }
    if (s_instance != nullptr && s_instance->getSocket(_uri.getAuthority()) == this) {
        s_instance->removeSocket(_uri.getAuthority());
    }
}

void SIOClientImpl::send(const std::string& endpoint, const std::string& payload) {
    sendText(socketIOMessage(_version, endpoint, payload));
}

void SIOClientImpl::emit(const std::string& endpoint, const std::string& eventName, const std::string& payload) {
    sendText(socketIOEvent(_version, endpoint, eventName, payload));
}

void SIOClientImpl::sendHeartbeat() {
    sendText(socketIOHeartbeat(_version));
}

void SIOClientImpl::sendText(const std::string& text) {
    if (_ws != nullptr && (_connected || text == socketIODisconnect(_version))) {
        _ws->send(text);
    }
}

}  // namespace network
}  // namespace tarvo2d
