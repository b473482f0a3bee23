/*
 * Runs client WebSocket connections on one shared libwebsockets service thread and hands their
 * events back to the main thread. Each WebSocket owns a Connection record; init registers it in
 * the process-wide Service and queues its connect, and the first socket to do so starts the
 * thread. The thread alternates processQueued (new connects, wake requests) with lws_service, and
 * lwsCallback maps each library event back to its Connection through the id stored as the wsi user
 * data. Connection state, queues and the registry are shared under the service's recursive mutex.
 * The destructor of the last registered socket stops, joins and deletes the service.
 */
#include "network/WebSocket.h"

#include "base/Scheduler.h"
#include "network/HttpClient.h"
#include "network/Uri.h"
#include "platform/FileUtils.h"
#include "platform/Log.h"

#include <libwebsockets.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <unordered_map>

namespace tarvo2d {
namespace network {

namespace {

// Largest payload handed to lws_write in one call, and each protocol's receive buffer size. A
// larger message is sent as a fragmented sequence of frames (see onWritable).
constexpr size_t kFrameBytes = 65536;
// Capacity reserved again for the receive buffer after each finished message is moved out.
constexpr size_t kReceiveReserve = 4096;
// DNS limit on a full host name; connect treats a longer name as unreachable.
constexpr size_t kMaxHostName = 253;
// What the handshake's own fields may take of the library's 4 KB header
// space (the rest is its fixed headers and the key).
constexpr size_t kMaxHandshakeFields = 3072;
// Fallback CA bundle, used only when the socket's own caFile does not exist.
const char kSystemBundle[] = "/etc/ssl/certs/ca-certificates.crt";

// One queued message. issued counts the bytes already passed to lws_write, so a message above
// kFrameBytes goes out over several writable callbacks.
struct Outgoing {
    std::vector<unsigned char> payload;
    bool binary = false;
    size_t issued = 0;
};

// Declared early because vhostFor and threadEntry put it into their protocol tables.
int lwsCallback(lws* wsi, lws_callback_reasons reason, void* user, void* in, size_t len);

// No extension is offered: the deflate extension of the libwebsockets on
// this system (4.1) aborts the process when an empty message is sent
// through it, and scripts may send empty messages. The table stays so that
// a fixed library can offer permessage-deflate again.
const lws_extension kExtensions[] = {
    {nullptr, nullptr, nullptr},
};

}  // namespace

// Per-socket record, held by the socket, by the service's registry and by its connect queue;
// posted events hold it weakly.
struct WebSocket::Connection {
    // 0 until init; after that a process-unique key that travels as the lws user data.
    uint64_t id = 0;
    WebSocket* owner = nullptr;         // main thread
    WebSocket::Delegate* delegate = nullptr;
    std::string url;
    std::string caFile;
    std::vector<std::string> protocols;
    std::string joinedProtocols;
    // Set by the destructor. The flag is shared separately so that a posted event can tell that
    // owner and delegate are gone even while the Connection is still kept alive by a service
    // queue.
    std::shared_ptr<std::atomic<bool>> destroyed = std::make_shared<std::atomic<bool>>(false);
    // Main thread only: the user asked to close (closeAsync, close,
    // closeAllConnections), and the delegate heard onClose.
    bool closeAsked = false;
    bool closeHeard = false;

    // Guarded by the service mutex.
    WebSocket::State state = WebSocket::State::CONNECTING;
    std::deque<Outgoing> sends;
    std::vector<std::string> extensions;
    std::string selectedProtocol;
    std::vector<unsigned char> receive;
    int closeMode = 0;  // 0 none, 1 synchronous close waiting, 2 released, 3 asynchronous
    bool hasCloseReason = false;
    // Used only when hasCloseReason is set.
    int closeCode = 1000;
    std::string closeReason;
    // Set by onClosed during a synchronous close; close() and closeAllConnections wait for it.
    bool serviceClosed = false;
    // Stops the flush of an asynchronous close after a failed lws_write.
    bool writeFailed = false;
    lws* wsi = nullptr;  // service thread
};

namespace {

using Connection = WebSocket::Connection;

// One libwebsockets vhost per distinct pair of sub-protocol list and CA path. names owns the
// strings that table's name pointers point into, and caPath and vhostName back the char pointers
// passed at creation, so entries stay heap-allocated and are never removed while the service
// lives.
struct VhostEntry {
    std::string key;
    std::vector<std::string> names;
    std::vector<lws_protocols> table;
    std::string caPath;
    std::string vhostName;
    lws_vhost* vhost = nullptr;
};

// Process-wide state, created by the first init and deleted by the destructor of the last
// registered socket. mutex guards the registry, both queues and the guarded fields of every
// Connection; it is recursive, so the thread that holds it may take it again.
struct Service {
    std::recursive_mutex mutex;
    // Notified by onClosed when a synchronous close sees its connection close.
    std::condition_variable_any closed;
    std::unordered_map<uint64_t, std::shared_ptr<Connection>> registry;
    // Sockets waiting for connect; processQueued drains them on the service thread.
    std::vector<std::shared_ptr<Connection>> connects;
    // Ids whose socket has something to send or close. Each one becomes a writable request, or a
    // direct close for a socket that has no wsi.
    std::vector<uint64_t> wakeIds;
    // Published by the service thread so that wake can interrupt lws_service from other threads;
    // null before creation and again before destruction.
    std::atomic<lws_context*> context{nullptr};
    std::atomic<bool> stop{false};
    bool contextFailed = false;
    std::thread thread;
    // service thread only
    std::unordered_map<uint64_t, lws*> wsiById;
    std::vector<std::unique_ptr<VhostEntry>> vhosts;
    // The context's own protocol table: one entry with an empty name, then the zero terminator.
    lws_protocols defaultProtocols[2] = {};
};

// Set by init and cleared by the destructor that stops the service; lwsCallback reads it as well.
Service* s_service = nullptr;
std::atomic<int> s_liveSockets{0};
// Starts at 1, so 0 stays the "not initialised" id that init checks.
uint64_t s_nextId = 1;
// Used only on the service thread, by vhostFor.
unsigned int s_nextProtocolId = 1;

// lws_cancel_service makes a blocked lws_service return, so the loop soon reaches processQueued.
// Before the context exists nothing needs doing, because the thread runs processQueued before its
// first service call.
void wake(Service* service) {
    lws_context* context = service->context.load();
    if (context != nullptr) {
        lws_cancel_service(context);
    }
}

// What an event is to the delegate, for the rule of what may still be
// delivered: after the user's close only onError and onClose, after onClose
// nothing.
enum class Kind { kOpenOrMessage, kError, kClose };

// Hands an event to the main thread; dropped when the socket is destroyed
// before it runs, and by the rule above (checked when it runs, so an event
// the service thread posted before the user closed is dropped as well).
void post(const std::shared_ptr<Connection>& connection, Kind kind,
          std::function<void(WebSocket*, WebSocket::Delegate*)> event) {
    // Without a scheduler the event is dropped entirely.
    std::shared_ptr<Scheduler> scheduler = HttpClient::currentScheduler();
    if (!scheduler) {
        return;
    }
    // owner and delegate are copied now as raw pointers; destroyed tells whether they may still be
    // used when the function runs.
    std::shared_ptr<std::atomic<bool>> destroyed = connection->destroyed;
    WebSocket* owner = connection->owner;
    WebSocket::Delegate* delegate = connection->delegate;
    std::weak_ptr<Connection> weak = connection;
    scheduler->performFunctionInMainThread([destroyed, weak, owner, delegate, kind, event] {
        std::shared_ptr<Connection> c = weak.lock();
        if (destroyed->load() || delegate == nullptr || c == nullptr || c->closeHeard) {
            return;
        }
        if (kind == Kind::kOpenOrMessage && c->closeAsked) {
            return;
        }
        // closeHeard is set before the call, so any later onClose, posted or from close(), is
        // skipped.
        if (kind == Kind::kClose) {
            c->closeHeard = true;
        }
        event(owner, delegate);
    });
}

// ---- service thread -------------------------------------------------------------

void onClosed(Service* service, const std::shared_ptr<Connection>& c) {
    // Runs under the service mutex. A connection already CLOSED gets nothing. During a synchronous
    // close (closeMode 1) only the waiter is woken, because close() itself marks CLOSED and calls
    // onClose. Every other case posts onClose, which the delivery rule lets through even after the
    // user's close.
    if (c->state == WebSocket::State::CLOSED) {
        return;
    }
    if (c->state == WebSocket::State::CLOSING && c->closeMode == 1) {
        c->serviceClosed = true;
        service->closed.notify_all();
        return;
    }
    c->state = WebSocket::State::CLOSED;
    post(c, Kind::kClose, [](WebSocket* ws, WebSocket::Delegate* d) { d->onClose(ws); });
}

// Posts onError and then closes through onClosed. Setting CLOSING first means that during a
// synchronous close the waiter is only signalled, instead of a second onClose being posted.
void onConnectionError(Service* service, const std::shared_ptr<Connection>& c) {
    if (c->state == WebSocket::State::CLOSED) {
        return;
    }
    c->state = WebSocket::State::CLOSING;
    post(c, Kind::kError,
         [](WebSocket* ws, WebSocket::Delegate* d) { d->onError(ws, WebSocket::ErrorCode::CONNECTION_FAILURE); });
    onClosed(service, c);
}

// Picks or makes the vhost for a connection. The key joins the sub-protocol list and the resolved
// CA path, so sockets with the same protocols and CA share one vhost. A failed lws_create_vhost is
// still stored, with a null vhost, and connect turns that into a connection error for every socket
// with this key.
VhostEntry* vhostFor(Service* service, const Connection& c) {
    std::string caPath;
    if (!c.caFile.empty() && FileUtils::getInstance()->isFileExist(c.caFile)) {
        caPath = FileUtils::getInstance()->fullPathForFilename(c.caFile);
    } else if (FileUtils::getInstance()->isFileExist(kSystemBundle)) {
        caPath = kSystemBundle;
    }
    const std::string key = c.joinedProtocols + "\n" + caPath;
    for (auto& entry : service->vhosts) {
        if (entry->key == key) {
            return entry.get();
        }
    }
    auto entry = std::make_unique<VhostEntry>();
    entry->key = key;
    entry->caPath = caPath;
    // With no sub-protocols the table gets one entry with an empty name, so it is never just the
    // terminator and local_protocol_name always has a name.
    entry->names = c.protocols.empty() ? std::vector<std::string>{""} : c.protocols;
    for (const std::string& name : entry->names) {
        lws_protocols record = {};
        record.name = name.c_str();
        record.callback = lwsCallback;
        record.rx_buffer_size = kFrameBytes;
        record.id = s_nextProtocolId++;
        entry->table.push_back(record);
    }
    // A zeroed record ends the table, as libwebsockets expects.
    entry->table.push_back(lws_protocols{});
    // Names follow the position in vhosts: "client-0", "client-1", and so on.
    entry->vhostName = "client-" + std::to_string(service->vhosts.size());
    lws_context_creation_info info = {};
    info.port = CONTEXT_PORT_NO_LISTEN;
    info.protocols = entry->table.data();
    info.gid = -1;
    info.uid = -1;
    info.options = LWS_SERVER_OPTION_DO_SSL_GLOBAL_INIT | LWS_SERVER_OPTION_EXPLICIT_VHOSTS;
    info.vhost_name = entry->vhostName.c_str();
    info.extensions = kExtensions;  // what the vhost's clients offer
    if (!entry->caPath.empty()) {
        info.client_ssl_ca_filepath = entry->caPath.c_str();
    }
    entry->vhost = lws_create_vhost(service->context.load(), &info);
    service->vhosts.push_back(std::move(entry));
    return service->vhosts.back().get();
}

void connect(Service* service, const std::shared_ptr<Connection>& c) {
    if (c->state == WebSocket::State::CLOSING || c->state == WebSocket::State::CLOSED) {
        onClosed(service, c);  // closed before it connected
        return;
    }
    // Runs on the service thread under the mutex, called from processQueued.
    const Uri uri = Uri::parse(c->url);
    // A host name longer than DNS allows, or handshake fields (path, host,
    // origin, sub-protocols) that cannot fit the library's header space, fail
    // here like an unreachable host: the library (4.1) loses such a
    // connection attempt (it is never freed, not even with the context).
    const std::string pathEtc = uri.getPathEtc();
    // "/chat?room=1" (12 bytes), authority "example.org:8080" (16, doubled to 32) and protocols
    // "a,b" (3) add up to 47, well under 3072.
    const bool reachable =
        uri.isValid() && !uri.getHostName().empty() && uri.getHostName().size() <= kMaxHostName &&
        pathEtc.size() + 2 * uri.getAuthority().size() + c->joinedProtocols.size() <= kMaxHandshakeFields;
    VhostEntry* vhost = reachable ? vhostFor(service, *c) : nullptr;
    if (vhost == nullptr || vhost->vhost == nullptr) {
        onConnectionError(service, c);
        return;
    }
    const bool secure = uri.isSecure();
    // An empty path with tail becomes "/"; otherwise path, query and fragment are sent as one
    // string.
    const std::string path = uri.getPathEtc().empty() ? std::string("/") : uri.getPathEtc();
    const std::string host = uri.getHostName();
    const std::string origin = uri.getAuthority();
    lws_client_connect_info info = {};
    info.context = service->context.load();
    info.address = host.c_str();
    info.port = uri.getPort() != 0 ? uri.getPort() : (secure ? 443 : 80);
    info.ssl_connection = secure ? LCCSCF_USE_SSL : 0;
    info.path = path.c_str();
    info.host = host.c_str();
    info.origin = origin.c_str();
    info.protocol = c->joinedProtocols.empty() ? nullptr : c->joinedProtocols.c_str();
    info.ietf_version_or_minus_one = -1;
    // The id travels as the user data. lwsCallback looks it up in the registry, so late callbacks
    // for a destroyed socket find no entry.
    info.userdata = reinterpret_cast<void*>(static_cast<uintptr_t>(c->id));
    info.client_exts = kExtensions;
    info.vhost = vhost->vhost;
    info.local_protocol_name = vhost->names.front().c_str();
    lws* wsi = lws_client_connect_via_info(&info);
    if (wsi == nullptr) {
        onConnectionError(service, c);
        return;
    }
    // A connection that is already CLOSED by now keeps no wsi.
    if (c->state != WebSocket::State::CLOSED) {
        c->wsi = wsi;
        service->wsiById[c->id] = wsi;
    }
}

// Sends at most one frame per writable callback and asks for another while data remains. Returning
// -1 makes libwebsockets close the connection; that is how every close is carried out once nothing
// is left to flush. A synchronous close does not flush the queue.
int onWritable(Service* service, const std::shared_ptr<Connection>& c, lws* wsi) {
    (void)service;
    // An asynchronous close first sends what was queued before it.
    const bool flushing = c->state == WebSocket::State::CLOSING && c->closeMode == 3 && !c->writeFailed &&
                          !c->sends.empty();
    if ((c->state == WebSocket::State::CLOSING || c->state == WebSocket::State::CLOSED) && !flushing) {
        if (c->hasCloseReason) {
            lws_close_reason(wsi, lws_close_status(c->closeCode),
                             reinterpret_cast<unsigned char*>(&c->closeReason[0]), c->closeReason.size());
        }
        return -1;
    }
    if (c->sends.empty()) {
        return 0;
    }
    Outgoing& out = c->sends.front();
    const size_t total = out.payload.size();
    const size_t remaining = total - out.issued;
    // A 150000-byte message goes out as 65536 bytes (first frame, NO_FIN), 65536 (continuation,
    // NO_FIN), then 18928 (continuation, final).
    const size_t n = std::min(remaining, kFrameBytes);
    // lws_write needs LWS_PRE bytes of headroom in front of the payload for the frame header.
    std::vector<unsigned char> frame(LWS_PRE + n);
    // An empty message still writes one zero-length frame; only the copy is skipped.
    if (n > 0) {
        std::memcpy(frame.data() + LWS_PRE, out.payload.data() + out.issued, n);
    }
    int flags = 0;
    if (out.issued == 0) {
        flags = out.binary ? LWS_WRITE_BINARY : LWS_WRITE_TEXT;
        if (total > kFrameBytes) {
            flags |= LWS_WRITE_NO_FIN;
        }
    } else {
        flags = LWS_WRITE_CONTINUATION;
        if (remaining > n) {
            flags |= LWS_WRITE_NO_FIN;
        }
    }
    const int written = lws_write(wsi, frame.data() + LWS_PRE, n, lws_write_protocol(flags));
    // A failed write drops that message and becomes an asynchronous close, unless a close is
    // already under way. The extra writable request then returns -1, because writeFailed ends the
    // flush.
    if (written < 0) {
        c->writeFailed = true;
        c->sends.pop_front();
        c->state = WebSocket::State::CLOSING;
        if (c->closeMode == 0) {
            c->closeMode = 3;
        }
        lws_callback_on_writable(wsi);
        return 0;
    }
    out.issued += n;
    if (out.issued >= total) {
        c->sends.pop_front();
    }
    // While flushing, one more callback is requested even after the queue empties; that callback
    // finds nothing to flush and closes.
    if (!c->sends.empty() || flushing) {
        lws_callback_on_writable(wsi);
    }
    return 0;
}

// Gathers partial reads and fragments in c->receive until the final fragment is complete, then
// moves the whole message out.
void onReceive(const std::shared_ptr<Connection>& c, lws* wsi, const void* in, size_t len) {
    if (in != nullptr && len > 0) {
        const auto* bytes = static_cast<const unsigned char*>(in);
        c->receive.insert(c->receive.end(), bytes, bytes + len);
    }
    if (lws_remaining_packet_payload(wsi) != 0 || !lws_is_final_fragment(wsi)) {
        return;
    }
    // The swap moves the data without copying and leaves an empty buffer for the next message.
    auto message = std::make_shared<std::vector<unsigned char>>();
    message->swap(c->receive);
    c->receive.reserve(kReceiveReserve);
    if (c->state != WebSocket::State::OPEN) {
        return;  // closing (by the user, or after a write failure): no message is delivered any more
    }
    const bool binary = lws_frame_is_binary(wsi) != 0;
    // The length is taken before the terminator is added, so a text message's NUL byte is not
    // counted: "hi" arrives with len 2 in 3 bytes of storage.
    const int32_t length = int32_t(message->size());
    if (!binary) {
        message->push_back(0);
    }
    post(c, Kind::kOpenOrMessage, [message, length, binary](WebSocket* ws, WebSocket::Delegate* d) {
        WebSocket::Data data;
        // An empty binary message gives a null pointer; an empty text message still points at its
        // terminator.
        data.bytes = message->empty() ? nullptr : reinterpret_cast<char*>(message->data());
        data.len = length;
        data.isBinary = binary;
        d->onMessage(ws, data);
    });
}

// The extensions the server accepted, from its handshake answer: the name
// of each comma-separated entry (parameters dropped).
void readExtensions(Connection* c, lws* wsi) {
    // A header longer than 4096 bytes is ignored whole. "permessage-deflate;
    // client_max_window_bits, x-foo" gives "permessage-deflate" and "x-foo", and a name is stored
    // only once.
    const int length = lws_hdr_total_length(wsi, WSI_TOKEN_EXTENSIONS);
    if (length <= 0 || length > 4096) {
        return;
    }
    // One extra zeroed byte, so the copy ends in a NUL for the std::string below.
    std::vector<char> text(size_t(length) + 1, '\0');
    if (lws_hdr_copy(wsi, text.data(), length + 1, WSI_TOKEN_EXTENSIONS) < 0) {
        return;
    }
    std::string all(text.data());
    size_t start = 0;
    while (start <= all.size()) {
        size_t end = all.find(',', start);
        if (end == std::string::npos) {
            end = all.size();
        }
        std::string entry = all.substr(start, end - start);
        entry = entry.substr(0, entry.find(';'));
        const size_t first = entry.find_first_not_of(" \t");
        const size_t last = entry.find_last_not_of(" \t");
        if (first != std::string::npos) {
            entry = entry.substr(first, last - first + 1);
            if (std::find(c->extensions.begin(), c->extensions.end(), entry) == c->extensions.end()) {
                c->extensions.push_back(entry);
            }
        }
        start = end + 1;
    }
}

// Entry point for every library event on the service thread. The connection is found through the
// id in the wsi user data, and the whole handler runs under the service mutex, so main-thread
// calls see each event's changes complete.
int lwsCallback(lws* wsi, lws_callback_reasons reason, void* /*user*/, void* in, size_t len) {
    Service* service = s_service;
    if (wsi == nullptr || service == nullptr) {
        return 0;
    }
    void* user = lws_wsi_user(wsi);
    // A wsi with no user data has no id to look up.
    if (user == nullptr) {
        return 0;
    }
    const uint64_t id = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(user));
    std::lock_guard<std::recursive_mutex> lock(service->mutex);
    auto it = service->registry.find(id);
    if (it == service->registry.end()) {
        // A destroyed socket: its connection only closes.
        if (reason == LWS_CALLBACK_WSI_DESTROY) {
            service->wsiById.erase(id);
            return 0;
        }
        // Returning -1 for these reasons makes the library close that connection, so a destroyed
        // socket's connection goes down at its next read, write or establishment.
        return reason == LWS_CALLBACK_CLIENT_WRITEABLE || reason == LWS_CALLBACK_CLIENT_RECEIVE ||
                       reason == LWS_CALLBACK_CLIENT_ESTABLISHED
                   ? -1
                   : 0;
    }
    std::shared_ptr<Connection> c = it->second;
    switch (reason) {
        case LWS_CALLBACK_CLIENT_CONNECTION_ERROR:
            onConnectionError(service, c);
            return 0;
        case LWS_CALLBACK_CLIENT_FILTER_PRE_ESTABLISH:
            readExtensions(c.get(), wsi);  // the answer's headers are still there
            return 0;
        case LWS_CALLBACK_CLIENT_ESTABLISHED: {
            c->wsi = wsi;
            service->wsiById[id] = wsi;
            const lws_protocols* protocol = lws_get_protocol(wsi);
            c->selectedProtocol = protocol != nullptr && protocol->name != nullptr ? protocol->name : "";
            // Requested even for a closing connection: onWritable then sends the close frame and
            // returns -1.
            lws_callback_on_writable(wsi);
            if (c->state == WebSocket::State::CLOSING || c->state == WebSocket::State::CLOSED) {
                return 0;
            }
            c->state = WebSocket::State::OPEN;
            post(c, Kind::kOpenOrMessage, [](WebSocket* ws, WebSocket::Delegate* d) { d->onOpen(ws); });
            return 0;
        }
        case LWS_CALLBACK_CLIENT_RECEIVE:
            onReceive(c, wsi, in, len);
            return 0;
        case LWS_CALLBACK_CLIENT_WRITEABLE:
            return onWritable(service, c, wsi);
        case LWS_CALLBACK_WSI_DESTROY:
            // Both references to the wsi are dropped before onClosed delivers or signals the
            // close.
            service->wsiById.erase(id);
            c->wsi = nullptr;
            onClosed(service, c);
            return 0;
        default:
            return 0;
    }
}

// Runs once per loop turn, before lws_service. Both queues are swapped out and handled from local
// copies. A connect whose socket was destroyed in the meantime has no registry entry and is
// skipped.
void processQueued(Service* service) {
    std::lock_guard<std::recursive_mutex> lock(service->mutex);
    std::vector<std::shared_ptr<Connection>> connects;
    connects.swap(service->connects);
    for (const auto& c : connects) {
        if (service->registry.count(c->id) == 0) {
            continue;
        }
        if (service->contextFailed) {
            onConnectionError(service, c);
        } else {
            connect(service, c);
        }
    }
    std::vector<uint64_t> ids;
    ids.swap(service->wakeIds);
    for (uint64_t id : ids) {
        // An id with a wsi becomes a writable request, and onWritable then sends, flushes or
        // closes. Without a wsi, a socket closing before it ever connected is finished here.
        auto it = service->wsiById.find(id);
        if (it != service->wsiById.end()) {
            lws_callback_on_writable(it->second);
        } else {
            auto reg = service->registry.find(id);
            if (reg != service->registry.end() && reg->second->closeMode != 0 && reg->second->wsi == nullptr &&
                reg->second->state == WebSocket::State::CLOSING) {
                onClosed(service, reg->second);  // never connected
            }
        }
    }
}

void threadEntry(Service* service) {
    // Library logging is limited to errors and warnings and sent to an empty handler, so nothing
    // is printed.
    lws_set_log_level(LLL_ERR | LLL_WARN, [](int, const char*) {});
    service->defaultProtocols[0].name = "";
    service->defaultProtocols[0].callback = lwsCallback;
    service->defaultProtocols[0].rx_buffer_size = kFrameBytes;
    // Id ~0u keeps the context's entry apart from the per-vhost ids, which count up from 1.
    service->defaultProtocols[0].id = ~0u;
    lws_context_creation_info info = {};
    info.port = CONTEXT_PORT_NO_LISTEN;
    info.protocols = service->defaultProtocols;
    info.gid = -1;
    info.uid = -1;
    // With explicit vhosts the context makes no vhost of its own; vhostFor adds one per key.
    info.options = LWS_SERVER_OPTION_DO_SSL_GLOBAL_INIT | LWS_SERVER_OPTION_EXPLICIT_VHOSTS;
    lws_context* context = lws_create_context(&info);
    {
        std::lock_guard<std::recursive_mutex> lock(service->mutex);
        // Published under the mutex. contextFailed makes every queued connect fail in
        // processQueued.
        service->context = context;
        if (context == nullptr) {
            service->contextFailed = true;
            tarvo2d::log("E/WebSocket: Create websocket context failed!");
        }
    }
    // With no context the loop still drains the queues every 3 ms, so each queued connect gets
    // onError and onClose.
    while (!service->stop.load()) {
        processQueued(service);
        if (context == nullptr) {
            std::this_thread::sleep_for(std::chrono::milliseconds(3));
            continue;
        }
        // wake's lws_cancel_service interrupts this call when new work is queued.
        lws_service(context, 0);
    }
    if (context != nullptr) {
        {
            std::lock_guard<std::recursive_mutex> lock(service->mutex);
            // Unpublished first, so wake finds null instead of a context being destroyed.
            service->context = nullptr;
        }
        lws_context_destroy(context);
    }
}

}  // namespace

// ---- the socket -------------------------------------------------------------------

WebSocket::WebSocket() : _connection(std::make_shared<Connection>()) {
    // The back pointer that delegate callbacks receive as the socket.
    _connection->owner = this;
    _connection->receive.reserve(kReceiveReserve);
    // Counts sockets constructed and not yet destroyed; liveCount reports it.
    s_liveSockets.fetch_add(1, std::memory_order_relaxed);
}

int WebSocket::liveCount() {
    return s_liveSockets.load(std::memory_order_relaxed);
}

// Marks the socket destroyed first, so queued main-thread events no longer reach it or its
// delegate. Then it unregisters the connection and asks the service to close it; the last
// registered socket also stops and joins the thread and deletes the service.
WebSocket::~WebSocket() {
    s_liveSockets.fetch_sub(1, std::memory_order_relaxed);
    Service* service = s_service;
    _connection->destroyed->store(true);
    if (service == nullptr) {
        return;
    }
    bool last = false;
    {
        std::lock_guard<std::recursive_mutex> lock(service->mutex);
        // A socket that never ran init has no entry and needs no service work.
        if (service->registry.erase(_connection->id) == 0) {
            return;
        }
        // Pending sends are dropped. The wake id makes the service request a writable callback,
        // which lwsCallback answers with -1 because the id is gone from the registry.
        _connection->sends.clear();
        service->wakeIds.push_back(_connection->id);
        last = service->registry.empty();
        if (last) {
            service->stop = true;
        }
    }
    wake(service);
    // The join waits until the thread leaves its loop and has destroyed the context.
    if (last) {
        if (service->thread.joinable()) {
            service->thread.join();
        }
        s_service = nullptr;
        delete service;
    }
}

// Registers the socket and queues its connect. It returns false only for an empty url or a second
// init. The URL is checked later on the service thread, where a bad one gives onError and onClose
// rather than a false return.
bool WebSocket::init(Delegate& delegate, const std::string& url, const std::vector<std::string>* protocols,
                     const std::string& caFile) {
    _delegate = &delegate;
    Connection& c = *_connection;
    c.delegate = &delegate;
    c.url = url;
    c.caFile = caFile;
    if (url.empty()) {
        return false;
    }
    if (c.id != 0) {
        return false;  // one connection per socket
    }
    // Kept as a list for the vhost table and joined with "," for the handshake: {"chat","v2"}
    // gives "chat,v2".
    if (protocols != nullptr) {
        c.protocols = *protocols;
        for (size_t i = 0; i < protocols->size(); ++i) {
            c.joinedProtocols += (*protocols)[i];
            if (i + 1 < protocols->size()) {
                c.joinedProtocols += ",";
            }
        }
    }
    bool start = false;
    if (s_service == nullptr) {
        s_service = new Service();
        start = true;
    }
    Service* service = s_service;
    {
        std::lock_guard<std::recursive_mutex> lock(service->mutex);
        // The entry is registered under the mutex before the thread starts, so the thread's first
        // loop turn already finds it.
        c.id = s_nextId++;
        service->registry[c.id] = _connection;
        service->connects.push_back(_connection);
    }
    if (start) {
        service->thread = std::thread(threadEntry, service);
    }
    wake(service);
    return true;
}

void WebSocket::send(const std::string& text) {
    send(reinterpret_cast<const unsigned char*>(text.data()), unsigned(text.size()), false);
}

void WebSocket::send(const unsigned char* bytes, unsigned int length) {
    send(bytes, length, true);
}

// Queues a copy only while OPEN; in any other state the message is dropped without notice. A zero
// length or a null pointer queues an empty message, which still goes out as a frame.
void WebSocket::send(const unsigned char* bytes, unsigned int length, bool binary) {
    Service* service = s_service;
    if (service == nullptr) {
        return;
    }
    {
        std::lock_guard<std::recursive_mutex> lock(service->mutex);
        if (_connection->state != State::OPEN) {
            return;
        }
        Outgoing out;
        out.binary = binary;
        if (length > 0 && bytes != nullptr) {
            out.payload.assign(bytes, bytes + length);
        }
        _connection->sends.push_back(std::move(out));
        service->wakeIds.push_back(_connection->id);
    }
    wake(service);
}

// Only the first close request counts, because closeMode keeps its first value. The state becomes
// CLOSING unless already closed. The wake id turns into a writable request, where onWritable
// flushes the queue and sends the close frame, or into a direct close for a socket without a wsi.
void WebSocket::closeAsync() {
    _connection->closeAsked = true;
    Service* service = s_service;
    if (service == nullptr) {
        return;
    }
    {
        std::lock_guard<std::recursive_mutex> lock(service->mutex);
        if (_connection->closeMode != 0) {
            return;
        }
        _connection->closeMode = 3;
        if (_connection->state != State::CLOSED && _connection->state != State::CLOSING) {
            _connection->state = State::CLOSING;
        }
        service->wakeIds.push_back(_connection->id);
    }
    wake(service);
}

void WebSocket::closeAsync(int code, const std::string& reason) {
    Service* service = s_service;
    if (service == nullptr) {
        return;
    }
    {
        std::lock_guard<std::recursive_mutex> lock(service->mutex);
        // Stored only if no close is under way yet, so a later call cannot change the close frame.
        if (_connection->closeMode == 0) {
            _connection->hasCloseReason = true;
            _connection->closeCode = code;
            _connection->closeReason = reason.substr(0, 123);  // what a close frame holds
        }
    }
    closeAsync();
}

// Synchronous close: marks CLOSING, wakes the service and waits up to 5 s for onClosed to set
// serviceClosed. It then marks CLOSED and calls onClose directly on the calling thread, whatever
// the wait gave.
void WebSocket::close() {
    _connection->closeAsked = true;
    Service* service = s_service;
    if (service == nullptr) {
        return;
    }
    {
        std::unique_lock<std::recursive_mutex> lock(service->mutex);
        // Closed already (the delegate heard onClose): nothing to tell again.
        if (_connection->closeMode != 0 || _connection->state == State::CLOSED) {
            return;
        }
        _connection->closeMode = 1;
        if (_connection->state != State::CLOSED) {
            _connection->state = State::CLOSING;
            service->wakeIds.push_back(_connection->id);
            // The lock is released around wake, and the wait releases it again while blocked, so
            // the service thread's callbacks can run.
            lock.unlock();
            wake(service);
            lock.lock();
            service->closed.wait_for(lock, std::chrono::seconds(5), [this] { return _connection->serviceClosed; });
        }
        // From here on the service thread's onClosed finds CLOSED and posts nothing.
        _connection->closeMode = 2;
        _connection->state = State::CLOSED;
    }
    // Skipped when a posted onClose already ran for this socket.
    if (_delegate != nullptr && !_connection->closeHeard) {
        _connection->closeHeard = true;
        _delegate->onClose(this);
    }
}

void WebSocket::closeAllConnections() {
    Service* service = s_service;
    if (service == nullptr) {
        return;
    }
    // Every open socket is told to close at once and the service gets one
    // bounded wait for all of them together (not one per socket); then each
    // delegate hears onClose, newest first. A socket the service closed
    // already, whose onClose is still queued or was dropped with the queue
    // (a restart empties it first), hears it here too: after this call no
    // delegate waits for an onClose that would never come.
    std::vector<std::shared_ptr<Connection>> live;
    std::vector<std::shared_ptr<Connection>> unheard;
    {
        std::unique_lock<std::recursive_mutex> lock(service->mutex);
        for (const auto& entry : service->registry) {
            const std::shared_ptr<Connection>& c = entry.second;
            if (c->destroyed->load() || c->closeHeard) {
                continue;
            }
            if (c->state == State::CLOSED) {
                unheard.push_back(c);
                continue;
            }
            // Sockets inside their own close() (mode 1) or past it (mode 2) are left to that call.
            if (c->closeMode == 1 || c->closeMode == 2) {
                continue;
            }
            c->closeMode = 1;
            c->state = State::CLOSING;
            c->closeAsked = true;
            // Queued messages are dropped, so onWritable closes at once instead of flushing.
            c->sends.clear();
            service->wakeIds.push_back(c->id);
            live.push_back(c);
        }
        if (!live.empty()) {
            lock.unlock();
            wake(service);
            lock.lock();
            // One 2 s wait for all of them; sockets not reported closed by then are marked CLOSED
            // anyway.
            service->closed.wait_for(lock, std::chrono::seconds(2), [&live] {
                return std::all_of(live.begin(), live.end(), [](const auto& c) { return c->serviceClosed; });
            });
            for (const auto& c : live) {
                c->closeMode = 2;
                c->state = State::CLOSED;
            }
        }
    }
    live.insert(live.end(), unheard.begin(), unheard.end());
    // Ids grow with each init, so descending id order is newest first.
    std::sort(live.begin(), live.end(), [](const auto& a, const auto& b) { return a->id > b->id; });
    for (const auto& c : live) {
        if (!c->destroyed->load() && c->delegate != nullptr && !c->closeHeard) {
            c->closeHeard = true;
            c->delegate->onClose(c->owner);
        }
    }
}

// True from the first init until the destruction of the last registered socket.
bool WebSocket::isServiceRunning() {
    return s_service != nullptr;
}

WebSocket::State WebSocket::getReadyState() const {
    Service* service = s_service;
    if (service == nullptr) {
        // With no service there is no other thread that could change the state, so it is read
        // without a lock.
        return _connection->state;
    }
    std::lock_guard<std::recursive_mutex> lock(service->mutex);
    return _connection->state;
}

// Counts bytes not yet handed to lws_write: a 150000-byte message with one 65536-byte frame
// written counts 84464.
size_t WebSocket::getBufferedAmount() const {
    Service* service = s_service;
    if (service == nullptr) {
        return 0;
    }
    std::lock_guard<std::recursive_mutex> lock(service->mutex);
    size_t total = 0;
    for (const Outgoing& out : _connection->sends) {
        total += out.payload.size() - out.issued;
    }
    return total;
}

// The names the server accepted, joined with "; "; empty until the handshake answer has been read.
std::string WebSocket::getExtensions() const {
    Service* service = s_service;
    if (service == nullptr) {
        return std::string();
    }
    std::lock_guard<std::recursive_mutex> lock(service->mutex);
    std::string text;
    for (const std::string& name : _connection->extensions) {
        if (!text.empty()) {
            text += "; ";
        }
        text += name;
    }
    return text;
}

// The name of the protocol entry libwebsockets selected; with no sub-protocols requested it is the
// empty name.
std::string WebSocket::getProtocol() const {
    Service* service = s_service;
    if (service == nullptr) {
        return std::string();
    }
    std::lock_guard<std::recursive_mutex> lock(service->mutex);
    return _connection->selectedProtocol;
}

}  // namespace network
}  // namespace tarvo2d
