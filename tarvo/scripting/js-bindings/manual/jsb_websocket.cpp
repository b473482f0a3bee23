/*
 * Exposes a native WebSocket to scripts as the WebSocket class, with script handlers called from
 * the native socket's callbacks. The constructor builds the native socket and a
 * JSB_WebSocketDelegate, stores the socket as the script object's private data and roots that
 * object. Each callback finds the script object again through the socket pointer and calls its
 * onopen, onmessage, onerror or onclose handler with an event object. onclose undoes the
 * constructor's root and any attach made by close(), then gives back one reference to the socket
 * and one to the delegate. The finalizer gives back the other reference to each.
 */
#include "scripting/js-bindings/manual/jsb_websocket.h"

#include "network/WebSocket.h"
#include "scripting/js-bindings/jswrapper/SeApi.h"
#include "scripting/js-bindings/manual/jsb_binding.h"

#include <iterator>
#include <string>
#include <vector>

using tarvo2d::network::WebSocket;

namespace {

// Set by register_all_websocket; the constructor row is built with it.
se::ScriptClass* s_webSocketClass = nullptr;

// The native listener of one script socket. It finds the script object
// through the native socket (no reference of its own, no root) and drops
// the constructor's root exactly once, at onclose.
class JSB_WebSocketDelegate : public tarvo2d::Ref, public WebSocket::Delegate {
public:
    void onOpen(WebSocket* ws) override {
        se::Object* object = scriptObject(ws);
        if (object == nullptr) {
            return;
        }
        v8::HandleScope scope(se::ScriptEngine::getInstance()->getIsolate());
        // Set before onopen runs, so the handler reads the protocol the server chose rather than
        // the empty string set in the constructor.
        object->setProperty("protocol", se::Value(ws->getProtocol()));
        dispatch(object, "onopen", "open", nullptr);
        // Gives back the reference scriptObject added; every callback pairs the two.
        object->decRef();
    }

    void onMessage(WebSocket* ws, const WebSocket::Data& data) override {
        se::Object* object = scriptObject(ws);
        if (object == nullptr) {
            return;
        }
        v8::HandleScope scope(se::ScriptEngine::getInstance()->getIsolate());
        se::Value payload;
        // A negative length is read as zero bytes.
        const size_t length = data.len > 0 ? size_t(data.len) : 0;
        if (data.isBinary) {
            se::Object* buffer = se::Object::createArrayBufferObject(data.bytes, length);
            payload.setObject(buffer);
            buffer->decRef();
        } else {
            // Text frames become a string; null bytes give an empty string whatever the length.
            payload.setString(data.bytes != nullptr ? std::string(data.bytes, length) : std::string());
        }
        dispatch(object, "onmessage", "message", &payload);
        object->decRef();
    }

    void onError(WebSocket* ws, const WebSocket::ErrorCode&) override {
        se::Object* object = scriptObject(ws);
        if (object == nullptr) {
            return;
        }
        v8::HandleScope scope(se::ScriptEngine::getInstance()->getIsolate());
        dispatch(object, "onerror", "error", nullptr);
        object->decRef();
    }

    // Order matters: the handler runs before the root and the global attach are dropped, so the
    // object cannot be collected during onclose. The socket and delegate references are given back
    // even when the script object is already gone.
    void onClose(WebSocket* ws) override {
        se::Object* object = scriptObject(ws);
        if (object != nullptr) {
            v8::HandleScope scope(se::ScriptEngine::getInstance()->getIsolate());
            dispatch(object, "onclose", "close", nullptr);
            // The flags make each undo happen at most once, pairing with the constructor's root()
            // and close()'s attachObject().
            if (_rooted) {
                _rooted = false;
                object->unroot();
            }
            if (_attached) {
                _attached = false;
                se::ScriptEngine::getInstance()->getGlobalObject()->detachObject(object);
            }
            object->decRef();
        }
        ws->release();
        release();  // last: may delete this
    }

    // Set by the constructor right after root(), and cleared by onClose when it unroots.
    bool _rooted = false;
    // Set by close() when it attaches the object to the global object, and cleared by onClose when
    // it detaches.
    bool _attached = false;

private:
    // The socket's script object with one added reference, or null when the
    // engine is gone or the object was collected.
    static se::Object* scriptObject(WebSocket* ws) {
        // Once the engine is no longer valid, no handler runs and no script object is touched.
        if (!se::ScriptEngine::getInstance()->isValid()) {
            return nullptr;
        }
        return se::Object::getObjectWithPtr(ws);
    }

    // Calls object[handler]({type, target[, data]}) with the object as this.
    static void dispatch(se::Object* object, const char* handler, const char* type, const se::Value* data) {
        se::Value function;
        // A missing or non-function handler is only logged, so the event is dropped without a
        // script error.
        if (!object->getProperty(handler, &function) || !function.isObject() || !function.toObject()->isFunction()) {
            SE_LOGD("Can't get %s function!\n", handler);
            return;
        }
        se::Object* event = se::Object::createPlainObject();
        event->setProperty("type", se::Value(type));
        event->setProperty("target", se::Value(object));
        if (data != nullptr) {
            event->setProperty("data", *data);
        }
        se::ValueList args;
        args.push_back(se::Value(event));
        // The local reference to the event is given back once it sits in args.
        event->decRef();
        function.toObject()->call(args, object);
    }
};

// Runs when the script object is collected. A socket that is not yet CLOSED is asked to close,
// then the delegate reference and the socket reference taken by the constructor are given back.
// When the socket holds its last reference, autorelease defers the delete instead of releasing it
// at once.
bool WebSocket_finalize(se::CallState& s) {
    auto* ws = static_cast<WebSocket*>(s.nativeThisObject());
    if (ws == nullptr) {
        return true;
    }
    if (ws->getReadyState() != WebSocket::State::CLOSED) {
        ws->closeAsync();
    }
    // getDelegate yields the base Delegate type; only a delegate of this binding's type is
    // released here.
    auto* delegate = dynamic_cast<JSB_WebSocketDelegate*>(ws->getDelegate());
    if (delegate != nullptr) {
        delegate->release();
    }
    if (ws->getReferenceCount() == 1) {
        ws->autorelease();
    } else {
        ws->release();
    }
    return true;
}

// Takes a url, then optional protocols (one string or an array), then an optional CA file path. On
// a failed init, both new objects are released and a script error is reported.
bool WebSocket_constructor(se::CallState& s) {
    const auto& args = s.args();
    const size_t argc = args.size();
    if (argc < 1 || argc > 3) {
        SE_REPORT_ERROR("wrong number of arguments: %d, was expecting 1<= and <=3", int(argc));
        return false;
    }
    se::Object* object = s.thisObject();
    if (object == nullptr) {
        return false;
    }
    const std::string url = args[0].toDisplayString();
    std::vector<std::string> protocols;
    std::string caFile;
    if (argc >= 2) {
        if (args[1].isString()) {
            protocols.push_back(args[1].toString());
        } else if (args[1].isObject() && args[1].toObject()->isArray()) {
            se::Object* list = args[1].toObject();
            uint32_t length = 0;
            if (!list->getArrayLength(&length)) {
                SE_REPORT_ERROR("getArrayLength failed!");
                return false;
            }
            // At most 1024 protocol entries are read; entries that cannot be fetched are skipped.
            for (uint32_t i = 0; i < length && i < 1024; ++i) {
                se::Value element;
                if (list->getArrayElement(i, &element)) {
                    protocols.push_back(element.toDisplayString());
                }
            }
        }
    }
    if (argc == 3) {
        caFile = args[2].toDisplayString();
    }
    auto* ws = new WebSocket();
    auto* delegate = new JSB_WebSocketDelegate();
    // No protocols is passed as null rather than an empty list.
    if (!ws->init(*delegate, url, protocols.empty() ? nullptr : &protocols, caFile)) {
        ws->release();
        delegate->release();
        SE_REPORT_ERROR("WebSocket init failed!");
        return false;
    }
    // These extra references are the ones onClose gives back; the finalizer gives back the others.
    ws->retain();
    delegate->retain();
    object->setProperty("url", args[0]);
    object->setProperty("URL", args[0]);
    object->setProperty("protocol", se::Value(""));
    object->setPrivateData(ws);
    // Keeps the script object alive with no script references until onClose unroots it, so
    // handlers can still fire.
    object->root();
    delegate->_rooted = true;
    return true;
}

// Declares self as the native socket of this call, and fails the call when the object has none.
#define WS_SELF(bindingName)                                                                   \
    WebSocket* self = se::bind::nativeThis<WebSocket>(s, SE_BIND_SITE(bindingName));           \
    if (self == nullptr) {                                                                     \
        return false;                                                                          \
    }

// Strings are sent as text, ArrayBuffer and typed-array contents as binary. Any other object
// reaches send with null bytes and length 0.
bool WebSocket_send(se::CallState& s) {
    WS_SELF(WebSocket_send)
    const auto& args = s.args();
    if (args.size() != 1) {
        SE_REPORT_ERROR("wrong number of arguments: %d, was expecting 1", int(args.size()));
        return false;
    }
    const se::Value& value = args[0];
    if (value.isString()) {
        self->send(value.toString());
        return true;
    }
    if (!value.isObject()) {
        return true;  // numbers, booleans, null, undefined: nothing is sent
    }
    se::Object* object = value.toObject();
    uint8_t* bytes = nullptr;
    size_t length = 0;
    if (object->isArrayBuffer()) {
        if (!object->getArrayBufferData(&bytes, &length)) {
            SE_REPORT_ERROR("getArrayBufferData failed!");
            return false;
        }
    } else if (object->isTypedArray()) {
        if (!object->getTypedArrayData(&bytes, &length)) {
            SE_REPORT_ERROR("getTypedArrayData failed!");
            return false;
        }
    }
    // The length is passed as unsigned, so larger buffers are refused instead of being cut.
    if (length > 0xFFFFFFFFu) {
        SE_REPORT_ERROR("message too large");
        return false;
    }
    self->send(bytes, unsigned(length));
    return true;
}

// Accepted forms: no arguments; a numeric code sent with reason "no_reason"; a string reason sent
// with code 1000; or a code and a reason. Other argument shapes start nothing and still return
// true.
bool WebSocket_close(se::CallState& s) {
    WS_SELF(WebSocket_close)
    const auto& args = s.args();
    bool started = false;
    if (args.empty()) {
        self->closeAsync();
        started = true;
    } else if (args.size() == 1) {
        if (args[0].isNumber()) {
            int32_t code = 0;
            seval_to_int32(args[0], &code);
            self->closeAsync(code, "no_reason");
            started = true;
        } else if (args[0].isString()) {
            self->closeAsync(1000, args[0].toString());  // 1005 cannot be sent
            started = true;
        }
    } else if (args.size() == 2) {
        int32_t code = 0;
        seval_to_int32(args[0], &code);
        self->closeAsync(code, args[1].toDisplayString());
        started = true;
    }
    // While a started close is pending, the object is attached to the global object so it outlives
    // its script references until onClose detaches it. _attached keeps this to one attach per
    // socket.
    if (started && self->getReadyState() != WebSocket::State::CLOSED) {
        auto* delegate = dynamic_cast<JSB_WebSocketDelegate*>(self->getDelegate());
        if (delegate != nullptr && !delegate->_attached) {
            delegate->_attached = true;
            se::ScriptEngine::getInstance()->getGlobalObject()->attachObject(s.thisObject());
        }
    }
    return true;
}

// Shared argument check for the getters, which take no arguments.
bool noArguments(se::CallState& s) {
    if (!s.args().empty()) {
        SE_REPORT_ERROR("wrong number of arguments: %d, was expecting 0", int(s.args().size()));
        return false;
    }
    return true;
}

bool WebSocket_getReadyState(se::CallState& s) {
    WS_SELF(WebSocket_getReadyState)
    if (!noArguments(s)) {
        return false;
    }
    s.rval().setInt32(int32_t(self->getReadyState()));
    return true;
}

bool WebSocket_getBufferedAmount(se::CallState& s) {
    WS_SELF(WebSocket_getBufferedAmount)
    if (!noArguments(s)) {
        return false;
    }
    s.rval().setNumber(double(self->getBufferedAmount()));
    return true;
}

bool WebSocket_getExtensions(se::CallState& s) {
    WS_SELF(WebSocket_getExtensions)
    if (!noArguments(s)) {
        return false;
    }
    s.rval().setString(self->getExtensions());
    return true;
}

// Defines a getter that takes no arguments and always returns the given integer.
#define WS_CONSTANT(name, value)             \
    bool name(se::CallState& s) {            \
        if (!noArguments(s)) {               \
            return false;                    \
        }                                    \
        s.rval().setInt32(value);            \
        return true;                         \
    }

// The four ready-state values, from 0 to 3.
WS_CONSTANT(Websocket_CONNECTING, 0)
WS_CONSTANT(Websocket_OPEN, 1)
WS_CONSTANT(Websocket_CLOSING, 2)
WS_CONSTANT(Websocket_CLOSED, 3)

}  // namespace

// Instance members; the ready-state constants appear here too, so socket.OPEN works as well as
// WebSocket.OPEN.
const se::bind::Member kWebSocketMembers[] = {
    SE_ROW_CONSTRUCTOR_FUNC(WebSocket_constructor, s_webSocketClass),
    SE_ROW_FINALIZER_FUNC(WebSocket_finalize),
    SE_ROW_FUNC("send", WebSocket_send),
    SE_ROW_FUNC("close", WebSocket_close),
    SE_ROW_GETTER_FUNC("readyState", WebSocket_getReadyState),
    SE_ROW_GETTER_FUNC("bufferedAmount", WebSocket_getBufferedAmount),
    SE_ROW_GETTER_FUNC("extensions", WebSocket_getExtensions),
    SE_ROW_GETTER_FUNC("CONNECTING", Websocket_CONNECTING),
    SE_ROW_GETTER_FUNC("CLOSING", Websocket_CLOSING),
    SE_ROW_GETTER_FUNC("OPEN", Websocket_OPEN),
    SE_ROW_GETTER_FUNC("CLOSED", Websocket_CLOSED),
};

// The ready-state constants on the constructor as well (WebSocket.OPEN).
const se::bind::Member kWebSocketConstants[] = {
    SE_ROW_GETTER_FUNC("CONNECTING", Websocket_CONNECTING),
    SE_ROW_GETTER_FUNC("CLOSING", Websocket_CLOSING),
    SE_ROW_GETTER_FUNC("OPEN", Websocket_OPEN),
    SE_ROW_GETTER_FUNC("CLOSED", Websocket_CLOSED),
};

// Creates and installs the class and records it for WebSocket natives and for the constructor row.
// It also hooks closing of all connections before engine clean-up and copies the constants onto
// the constructor.
bool register_all_websocket(se::Object* global) {
    se::ScriptClass* cls =
        se::bind::createClass("WebSocket", global, nullptr, kWebSocketMembers, std::size(kWebSocketMembers));
    cls->install();
    ClassTypeRegistry::registerClassOf<WebSocket>(cls);
    s_webSocketClass = cls;
    // Sockets still open when the engine goes (exit or restart) close first:
    // their onclose runs while the engine is valid and releases their roots,
    // so clean-up frees them and the service thread ends with the last one.
    se::ScriptEngine::getInstance()->addBeforeCleanupHook(WebSocket::closeAllConnections);

    se::Value constructor;
    // The constants are only added when the global WebSocket property is an object.
    if (global->getProperty("WebSocket", &constructor) && constructor.isObject()) {
        se::bind::defineFunctions(constructor.toObject(), kWebSocketConstants);
    }
    return true;
}
