#include "scripting/js-bindings/manual/jsb_socketio.h"

#include "network/SocketIO.h"
#include "platform/Log.h"
#include "scripting/js-bindings/jswrapper/SeApi.h"
#include "scripting/js-bindings/manual/jsb_binding.h"

#include <iterator>
#include <memory>
#include <string>
#include <unordered_map>

using tarvo2d::network::SIOClient;
using tarvo2d::network::SocketIO;

namespace {

se::ScriptClass* s_socketIOClass = nullptr;

class JSB_SocketIODelegate : public tarvo2d::Ref, public SocketIO::SIODelegate {
public:
    void onClose(SIOClient* client) override {
        // The client fired "disconnect" already (once per join: from the
        // server's packet or from this close). The listeners stay: they live
        // as long as the client object, and a later send or emit still
        // reports its error to them.
        unrootOnce(client);
        if (getReferenceCount() == 1) {
            autorelease();
        } else {
            release();
        }
    }

    // The close never comes (the queue was dropped by a restart or the
    // exit): its reference is given back. The script object stays rooted
    // until the engine's clean-up, which finalises it; nothing here touches
    // the engine, which may be gone already.
    void onCloseDropped(SIOClient*) override { release(); }

    void onError(SIOClient* client, const std::string& data) override {
        fireEventToScript(client, "error", data);
    }

    void fireEventToScript(SIOClient* client, const std::string& name, const std::string& data) override {
        se::ScriptEngine* engine = se::ScriptEngine::getInstance();
        if (!engine->isValid()) {
            return;
        }
        v8::HandleScope scope(engine->getIsolate());
        se::Object* object = se::Object::getObjectWithPtr(client);
        if (object == nullptr) {
            return;
        }
        auto it = _listeners.find(name);
        if (it != _listeners.end() && it->second != nullptr) {
            // A copy: the listener may replace itself.
            const std::shared_ptr<se::HeldFunction> listener = it->second;
            listener->invoke(nullptr, object, data.empty() ? se::Value::Null : se::Value(data));
        }
        if (name == "disconnect") {
            tarvo2d::log("disconnect ... ");
        }
        object->decRef();
    }

    // The client's script object holds the listener (attached), so the two
    // are collected together; the table only names it. A listener replaced
    // is let go. What is not a function (null, undefined, ...) empties the
    // event's entry: no listener runs for it any more.
    void setListener(se::Object* clientObject, const std::string& name, const se::Value& listener) {
        std::shared_ptr<se::HeldFunction>& slot = _listeners[name];
        se::Object* previous = slot != nullptr ? slot->function() : nullptr;
        if (previous != nullptr && !previous->isReleased()) {
            clientObject->detachObject(previous);
        }
        if (!listener.isObject() || !listener.toObject()->isFunction()) {
            _listeners.erase(name);
            return;
        }
        clientObject->attachObject(listener.toObject());
        slot = se::HeldFunction::make(listener, se::HeldFunction::Keep::kCounted);
    }

    // The client object is gone, and with it every listener.
    void forgetListeners() { _listeners.clear(); }

    void unrootOnce(SIOClient* client) {
        if (!_rooted) {
            return;
        }
        _rooted = false;
        se::ScriptEngine* engine = se::ScriptEngine::getInstance();
        if (!engine->isValid()) {
            return;
        }
        se::Object* object = se::Object::getObjectWithPtr(client);
        if (object != nullptr) {
            object->unroot();
            object->decRef();
        }
    }

    bool _rooted = false;

private:
    std::unordered_map<std::string, std::shared_ptr<se::HeldFunction>> _listeners;
};

#define SIO_SELF(bindingName)                                                                  \
    SIOClient* self = se::bind::nativeThis<SIOClient>(s, SE_BIND_SITE(bindingName));           \
    if (self == nullptr) {                                                                     \
        return false;                                                                          \
    }

JSB_SocketIODelegate* delegateOf(SIOClient* client) {
    return dynamic_cast<JSB_SocketIODelegate*>(client->getDelegate());
}

bool SocketIO_finalize(se::CallState& s) {
    auto* client = static_cast<SIOClient*>(s.nativeThisObject());
    if (client == nullptr) {
        return true;
    }
    client->disconnect();
    JSB_SocketIODelegate* delegate = delegateOf(client);
    if (delegate != nullptr) {
        delegate->forgetListeners();
        delegate->_rooted = false;
        if (delegate->getReferenceCount() == 1) {
            delegate->autorelease();
        } else {
            delegate->release();
        }
    }
    client->release();
    return true;
}

bool SocketIO_connect(se::CallState& s) {
    const auto& args = s.args();
    if (args.empty() || args.size() > 3) {
        SE_REPORT_ERROR("JSB SocketIO.connect: Wrong number of arguments");
        return false;
    }
    const std::string url = args[0].toDisplayString();
    std::string caFile;
    if (args.size() == 2 && args[1].isString()) {
        caFile = args[1].toString();
    } else if (args.size() == 3 && args[2].isString()) {
        caFile = args[2].toString();
    }
    auto* delegate = new JSB_SocketIODelegate();
    SIOClient* client = SocketIO::connect(url, *delegate, caFile);
    if (client == nullptr) {
        delegate->release();
        SE_REPORT_ERROR("SocketIO.connect return nullptr!");
        return false;
    }
    // The new script object holds the binding's reference of the client.
    if (!se::bind::wrapWithClass(client, s_socketIOClass, &s.rval()) || !s.rval().isObject()) {
        delegate->release();
        SE_REPORT_ERROR("SocketIO.connect return nullptr!");
        return false;
    }
    delegate->retain();
    s.rval().toObject()->root();
    delegate->_rooted = true;
    return true;
}

bool SocketIO_close(se::CallState& s) {
    if (!s.args().empty()) {
        SE_REPORT_ERROR("Wrong number of arguments: %d, expected: %d", int(s.args().size()), 0);
        return false;
    }
    return true;
}

bool SocketIO_send(se::CallState& s) {
    SIO_SELF(SocketIO_send)
    if (s.args().size() != 1) {
        SE_REPORT_ERROR("Wrong number of arguments: %d, expected: %d", int(s.args().size()), 1);
        return false;
    }
    self->send(s.args()[0].toDisplayString());
    return true;
}

bool SocketIO_emit(se::CallState& s) {
    SIO_SELF(SocketIO_emit)
    const auto& args = s.args();
    if (args.empty()) {
        SE_REPORT_ERROR("Wrong number of arguments: %d, expected: %d", int(args.size()), 2);
        return false;
    }
    const std::string name = args[0].toDisplayString();
    const std::string payload = args.size() >= 2 && !args[1].isNullOrUndefined() ? args[1].toDisplayString() : "";
    self->emit(name, payload);
    return true;
}

bool SocketIO_disconnect(se::CallState& s) {
    SIO_SELF(SocketIO_disconnect)
    if (!s.args().empty()) {
        SE_REPORT_ERROR("Wrong number of arguments: %d, expected: %d", int(s.args().size()), 0);
        return false;
    }
    self->disconnect();
    return true;
}

bool SocketIO_on(se::CallState& s) {
    SIO_SELF(SocketIO_on)
    const auto& args = s.args();
    if (args.size() != 2) {
        SE_REPORT_ERROR("Wrong number of arguments: %d, expected: %d", int(args.size()), 2);
        return false;
    }
    JSB_SocketIODelegate* delegate = delegateOf(self);
    if (delegate != nullptr) {
        delegate->setListener(s.thisObject(), args[0].toDisplayString(), args[1]);
    }
    return true;
}

bool SocketIO_prop_getTag(se::CallState& s) {
    SIO_SELF(SocketIO_prop_getTag)
    s.rval().setString(self->getTag());
    return true;
}

bool SocketIO_prop_setTag(se::CallState& s) {
    SIO_SELF(SocketIO_prop_setTag)
    if (!s.args().empty()) {
        self->setTag(s.args()[0].toDisplayString().c_str());
    }
    return true;
}

}  // namespace

const se::bind::Member kSocketIOMembers[] = {
    SE_ROW_FINALIZER_FUNC(SocketIO_finalize),
    SE_ROW_PROPERTY_FUNCS("tag", SocketIO_prop_getTag, SocketIO_prop_setTag),
    SE_ROW_FUNC("send", SocketIO_send),
    SE_ROW_FUNC("emit", SocketIO_emit),
    SE_ROW_FUNC("disconnect", SocketIO_disconnect),
    SE_ROW_FUNC("on", SocketIO_on),
};

// SocketIO.connect(url[, options]) and SocketIO.close().
const se::bind::Member kSocketIOStatics[] = {
    SE_ROW_FUNC("connect", SocketIO_connect),
    SE_ROW_FUNC("close", SocketIO_close),
};

bool register_all_socketio(se::Object* global) {
    se::ScriptClass* cls =
        se::bind::createClass("SocketIO", global, nullptr, kSocketIOMembers, std::size(kSocketIOMembers));
    cls->install();
    ClassTypeRegistry::registerClassOf<SIOClient>(cls);
    s_socketIOClass = cls;
    // Connections still in their handshake when the engine goes (exit or
    // restart) end first, as the WebSockets of the others do: their clients
    // hear "disconnect" and their close while the engine is valid, and
    // nothing of the old engine opens a transport later.
    se::ScriptEngine::getInstance()->addBeforeCleanupHook(SocketIO::closeAllConnections);

    se::Value constructor;
    if (global->getProperty("SocketIO", &constructor) && constructor.isObject()) {
        se::bind::defineFunctions(constructor.toObject(), kSocketIOStatics);
    }
    return true;
}
