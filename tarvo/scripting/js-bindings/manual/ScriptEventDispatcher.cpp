#include "scripting/js-bindings/manual/ScriptEventDispatcher.h"

#include "scripting/js-bindings/jswrapper/SeApi.h"

#include <chrono>
#include <list>
#include <unordered_map>

namespace {

struct CustomListener {
    uint32_t id;
    ScriptEventDispatcher::Listener callback;
};

se::Object* s_keyboardEvent = nullptr;
se::Object* s_mouseEvent = nullptr;
se::Object* s_resizeEvent = nullptr;
se::Object* s_orientationEvent = nullptr;
se::Object* s_touchArray = nullptr;
std::vector<se::Object*>* s_touchPool = nullptr;
se::Value* s_tickFunc = nullptr;
uint32_t s_listenerCounter = 0;

std::unordered_map<std::string, std::list<CustomListener>>& listeners() {
    static auto* map = new std::unordered_map<std::string, std::list<CustomListener>>();
    return *map;
}

se::Value& tickFunc() {
    if (s_tickFunc == nullptr) {
        s_tickFunc = new se::Value();
    }
    return *s_tickFunc;
}

se::Object* rootedPlainObject(se::Object** slot) {
    if (*slot == nullptr) {
        *slot = se::Object::createPlainObject();
        if (*slot != nullptr) {
            (*slot)->root();
        }
    }
    return *slot;
}

void dropObject(se::Object** slot) {
    if (*slot != nullptr) {
        (*slot)->unroot();
        (*slot)->decRef();
        *slot = nullptr;
    }
}

// The handler jsb[name] when it is a function.
bool findJsbHandler(const char* name, se::Value* handler) {
    se::Object* global = se::ScriptEngine::getInstance()->getGlobalObject();
    se::Value jsb;
    if (global == nullptr || !global->getProperty("jsb", &jsb) || !jsb.isObject()) {
        return false;
    }
    return jsb.toObject()->getProperty(name, handler) && handler->isObject() && handler->toObject()->isFunction();
}

void callHandler(const se::Value& handler, se::Object* argument) {
    se::ValueList args;
    if (argument != nullptr) {
        args.push_back(se::Value(argument));
    }
    handler.toObject()->call(args, nullptr);
}

bool engineReady() { return se::ScriptEngine::getInstance()->isValid(); }

}  // namespace

namespace {

// The cached jsb.onTextInput; leaked on purpose so that nothing touches the
// script engine during static destruction.
se::Value& textInputHandler() {
    static auto* value = new se::Value();
    return *value;
}

// The window's input, forwarded to the dispatch functions.
class ScriptInputListener final : public tarvo2d::InputEventListener {
public:
    void onKeyboardEvent(const tarvo2d::KeyboardEvent& event) override {
        ScriptEventDispatcher::dispatchKeyboardEvent(event);
    }
    void onMouseEvent(const tarvo2d::MouseEvent& event) override { ScriptEventDispatcher::dispatchMouseEvent(event); }
    void onResizeEvent(int32_t width, int32_t height) override {
        ScriptEventDispatcher::dispatchResizeEvent(width, height);
    }
    void onTextInputEvent(const char* eventName, const std::string& text) override {
        ScriptEventDispatcher::dispatchTextInputEvent(eventName, text);
    }
};

}  // namespace

void ScriptEventDispatcher::init() {
    static ScriptInputListener s_inputListener;
    tarvo2d::setInputEventListener(&s_inputListener);
    se::ScriptEngine::getInstance()->addBeforeCleanupHook(ScriptEventDispatcher::destroy);
}

void ScriptEventDispatcher::destroy() {
    dropObject(&s_keyboardEvent);
    dropObject(&s_mouseEvent);
    dropObject(&s_resizeEvent);
    dropObject(&s_orientationEvent);
    dropObject(&s_touchArray);
    if (s_touchPool != nullptr) {
        for (se::Object*& obj : *s_touchPool) {
            dropObject(&obj);
        }
        s_touchPool->clear();
    }
    tickFunc().setUndefined();
    textInputHandler().setUndefined();
}

void ScriptEventDispatcher::dispatchTextInputEvent(const char* eventName, const std::string& text) {
    if (!engineReady()) {
        return;
    }
    se::ScriptEngine* engine = se::ScriptEngine::getInstance();
    v8::HandleScope scope(engine->getIsolate());
    se::Value& cached = textInputHandler();
    if (cached.isUndefined()) {
        se::Value jsb;
        if (engine->getGlobalObject()->getProperty("jsb", &jsb) && jsb.isObject()) {
            se::Value found;
            jsb.toObject()->getProperty("onTextInput", &found);
            if (found.isObject()) {
                cached.setObject(found.toObject(), true);  // rooted while cached
            } else {
                cached = found;
            }
        }
    }
    if (cached.isObject() && cached.toObject()->isFunction()) {
        se::ValueList args;
        args.push_back(se::Value(eventName));
        args.push_back(se::Value(text));
        cached.toObject()->call(args, nullptr);
    }
}

void ScriptEventDispatcher::dispatchKeyboardEvent(const tarvo2d::KeyboardEvent& event) {
    if (!engineReady()) {
        return;
    }
    se::ScriptEngine* engine = se::ScriptEngine::getInstance();
    v8::HandleScope scope(engine->getIsolate());
    const char* name = nullptr;
    bool repeat = false;
    switch (event.action) {
        case tarvo2d::KeyboardEvent::Action::PRESS:
            name = "onKeyDown";
            break;
        case tarvo2d::KeyboardEvent::Action::REPEAT:
            name = "onKeyDown";
            repeat = true;
            break;
        case tarvo2d::KeyboardEvent::Action::RELEASE:
            name = "onKeyUp";
            break;
        default:
            return;  // no other action comes from the window
    }
    se::Object* obj = rootedPlainObject(&s_keyboardEvent);
    se::Value handler;
    if (obj == nullptr || !findJsbHandler(name, &handler)) {
        return;
    }
    obj->setProperty("altKey", se::Value(event.altKeyActive));
    obj->setProperty("ctrlKey", se::Value(event.ctrlKeyActive));
    obj->setProperty("metaKey", se::Value(event.metaKeyActive));
    obj->setProperty("shiftKey", se::Value(event.shiftKeyActive));
    obj->setProperty("repeat", se::Value(repeat));
    obj->setProperty("keyCode", se::Value(event.key));
    callHandler(handler, obj);
}

void ScriptEventDispatcher::dispatchMouseEvent(const tarvo2d::MouseEvent& event) {
    if (!engineReady()) {
        return;
    }
    se::ScriptEngine* engine = se::ScriptEngine::getInstance();
    v8::HandleScope scope(engine->getIsolate());
    se::Object* obj = rootedPlainObject(&s_mouseEvent);
    if (obj == nullptr) {
        return;
    }
    const char* name = nullptr;
    switch (event.type) {
        case tarvo2d::MouseEvent::Type::DOWN:
        case tarvo2d::MouseEvent::Type::UP:
            obj->setProperty("button", se::Value(event.button));
            obj->setProperty("x", se::Value(event.x));
            obj->setProperty("y", se::Value(event.y));
            name = event.type == tarvo2d::MouseEvent::Type::DOWN ? "onMouseDown" : "onMouseUp";
            break;
        case tarvo2d::MouseEvent::Type::MOVE:
            obj->setProperty("x", se::Value(event.x));
            obj->setProperty("y", se::Value(event.y));
            name = "onMouseMove";
            break;
        case tarvo2d::MouseEvent::Type::WHEEL:
            obj->setProperty("wheelDeltaX", se::Value(event.x));
            obj->setProperty("wheelDeltaY", se::Value(event.y));
            name = "onMouseWheel";
            break;
        default:
            return;
    }
    se::Value handler;
    if (findJsbHandler(name, &handler)) {
        callHandler(handler, obj);
    }
}

void ScriptEventDispatcher::dispatchTouchEvent(const tarvo2d::TouchEvent& event) {
    if (!engineReady()) {
        return;
    }
    se::ScriptEngine* engine = se::ScriptEngine::getInstance();
    v8::HandleScope scope(engine->getIsolate());
    static const char* const kNames[] = {"onTouchStart", "onTouchMove", "onTouchEnd", "onTouchCancel"};
    const size_t kind = static_cast<size_t>(event.type);
    if (kind >= sizeof(kNames) / sizeof(kNames[0])) {
        return;
    }
    if (s_touchArray == nullptr) {
        s_touchArray = se::Object::createArrayObject(0);
        if (s_touchArray == nullptr) {
            return;
        }
        s_touchArray->root();
    }
    if (s_touchPool == nullptr) {
        s_touchPool = new std::vector<se::Object*>();
    }
    s_touchArray->setProperty("length", se::Value(static_cast<uint32_t>(event.touches.size())));
    while (s_touchPool->size() < event.touches.size()) {
        se::Object* touch = se::Object::createPlainObject();
        if (touch == nullptr) {
            return;
        }
        touch->root();
        s_touchPool->push_back(touch);
    }
    for (size_t i = 0; i < event.touches.size(); ++i) {
        const tarvo2d::TouchInfo& info = event.touches[i];
        se::Object* touch = (*s_touchPool)[i];
        touch->setProperty("identifier", se::Value(info.index));
        touch->setProperty("clientX", se::Value(info.x));
        touch->setProperty("clientY", se::Value(info.y));
        touch->setProperty("pageX", se::Value(info.x));
        touch->setProperty("pageY", se::Value(info.y));
        s_touchArray->setArrayElement(static_cast<uint32_t>(i), se::Value(touch));
    }
    se::Value handler;
    if (findJsbHandler(kNames[kind], &handler)) {
        callHandler(handler, s_touchArray);
    }
}

void ScriptEventDispatcher::dispatchResizeEvent(int32_t width, int32_t height) {
    if (!engineReady()) {
        return;
    }
    v8::HandleScope scope(se::ScriptEngine::getInstance()->getIsolate());
    se::Object* obj = rootedPlainObject(&s_resizeEvent);
    se::Value handler;
    if (obj == nullptr || !findJsbHandler("onResize", &handler)) {
        return;
    }
    obj->setProperty("width", se::Value(width));
    obj->setProperty("height", se::Value(height));
    callHandler(handler, obj);
}

void ScriptEventDispatcher::dispatchOrientationChangeEvent(int32_t rotation) {
    if (!engineReady()) {
        return;
    }
    v8::HandleScope scope(se::ScriptEngine::getInstance()->getIsolate());
    se::Object* obj = rootedPlainObject(&s_orientationEvent);
    se::Value handler;
    if (obj == nullptr || !findJsbHandler("onOrientationChanged", &handler)) {
        return;
    }
    obj->setProperty("rotation", se::Value(rotation));
    callHandler(handler, obj);
}

void ScriptEventDispatcher::dispatchOnPauseEvent() {
    dispatchCustomEvent(tarvo2d::CustomEvent("event_on_pause"));
    callJsbFunction("onPause");
}

void ScriptEventDispatcher::dispatchOnResumeEvent() {
    dispatchCustomEvent(tarvo2d::CustomEvent("event_on_resume"));
    callJsbFunction("onResume");
}

void ScriptEventDispatcher::dispatchTickEvent(float /*dt*/) {
    if (!engineReady()) {
        return;
    }
    se::ScriptEngine* engine = se::ScriptEngine::getInstance();
    v8::HandleScope scope(engine->getIsolate());
    se::Value& tick = tickFunc();
    if (tick.isUndefined()) {
        engine->getGlobalObject()->getProperty("gameTick", &tick);
    }
    if (!tick.isObject() || !tick.toObject()->isFunction()) {
        return;
    }
    const int64_t now = std::chrono::duration_cast<std::chrono::nanoseconds>(
                            std::chrono::steady_clock::now().time_since_epoch())
                            .count();
    const int64_t micros = (now - engine->getStartTime()) / 1000;
    se::ValueList args;
    args.push_back(se::Value(static_cast<double>(micros) * 0.001));
    tick.toObject()->call(args, nullptr);
}

void ScriptEventDispatcher::callJsbFunction(const std::string& name) {
    if (!engineReady()) {
        return;
    }
    v8::HandleScope scope(se::ScriptEngine::getInstance()->getIsolate());
    se::Value handler;
    if (findJsbHandler(name.c_str(), &handler)) {
        callHandler(handler, nullptr);
    }
}

uint32_t ScriptEventDispatcher::addCustomEventListener(const std::string& eventName, const Listener& listener) {
    ++s_listenerCounter;
    if (s_listenerCounter == 0) {
        s_listenerCounter = 1;
    }
    listeners()[eventName].push_back(CustomListener{s_listenerCounter, listener});
    return s_listenerCounter;
}

void ScriptEventDispatcher::removeCustomEventListener(const std::string& eventName, uint32_t listenerId) {
    if (eventName.empty() || listenerId == 0) {
        return;
    }
    auto it = listeners().find(eventName);
    if (it == listeners().end()) {
        return;
    }
    it->second.remove_if([listenerId](const CustomListener& l) { return l.id == listenerId; });
    if (it->second.empty()) {
        listeners().erase(it);
    }
}

void ScriptEventDispatcher::removeCustomEventListeners(const std::string& eventName) { listeners().erase(eventName); }

void ScriptEventDispatcher::dispatchCustomEvent(const tarvo2d::CustomEvent& event) {
    auto it = listeners().find(event.name);
    if (it == listeners().end()) {
        return;
    }
    // A snapshot of the ids: listeners may add or remove listeners (even
    // themselves) while the event is dispatched; removed ones are skipped.
    std::vector<uint32_t> ids;
    for (const CustomListener& l : it->second) {
        ids.push_back(l.id);
    }
    for (uint32_t id : ids) {
        auto current = listeners().find(event.name);
        if (current == listeners().end()) {
            return;
        }
        Listener callback;
        for (const CustomListener& l : current->second) {
            if (l.id == id) {
                callback = l.callback;  // a copy: the listener may remove itself
                break;
            }
        }
        if (callback) {
            callback(event);
        }
    }
}

CleanupTask* CleanupTask::deferUntilPoolDrain(const std::function<void()>& func) {
    CleanupTask* task = new CleanupTask();
    task->_func = func;
    task->autorelease();
    return task;
}

CleanupTask::~CleanupTask() {
    if (_func) {
        _func();
    }
}
