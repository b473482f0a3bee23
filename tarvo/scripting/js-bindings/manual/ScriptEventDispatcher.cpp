/*
 * Keeps one lazily made, rooted script object per event kind (key, mouse, resize, orientation,
 * plus a touch array and a growing pool of touch objects) and refills it for each window event
 * before calling the matching jsb handler. init installs a listener that forwards window input
 * here and registers destroy as the engine's before-clean-up hook. That hook unroots and releases
 * those objects and drops the two once-looked-up callbacks, so the next engine start begins with
 * empty slots. The keyboard, mouse, touch, resize, orientation and tick dispatchers do nothing
 * while the engine is not valid.
 */
#include "scripting/js-bindings/manual/ScriptEventDispatcher.h"

#include "base/CustomEvents.h"
#include "scripting/js-bindings/jswrapper/SeApi.h"

#include <vector>

namespace {

// Each of these slots is null until the first event of its kind and is reset to null by destroy.
se::Object* s_keyboardEvent = nullptr;
se::Object* s_mouseEvent = nullptr;
se::Object* s_resizeEvent = nullptr;
se::Object* s_orientationEvent = nullptr;
// One array is passed to every touch handler; its length is set per event, so entries past the
// current touch count are cut off.
se::Object* s_touchArray = nullptr;
// Index i holds the object placed at array index i, and the pool only grows: after a 3-touch event
// then a 1-touch event it still holds 3 rooted objects, and only the first is refilled.
std::vector<se::Object*>* s_touchPool = nullptr;
// Creates and roots the object on first use so it survives garbage collection between events; it
// returns null only when creation fails, leaving the slot empty so the next event tries again.
se::Object* rootedPlainObject(se::Object** slot) {
    if (*slot == nullptr) {
        *slot = se::Object::createPlainObject();
        if (*slot != nullptr) {
            (*slot)->root();
        }
    }
    return *slot;
}

// Unroots and releases the reference taken at creation, then clears the slot so rootedPlainObject
// makes a fresh object after an engine restart; an empty slot is left alone.
void dropObject(se::Object** slot) {
    if (*slot != nullptr) {
        (*slot)->unroot();
        (*slot)->decRef();
        *slot = nullptr;
    }
}

// The jsb handlers: scripts replace and delete them at will, so they are
// looked up at every event.
using JsbHandler = se::ScriptCallback<se::Object*>;
constexpr se::CallbackLookup kEveryCall = se::CallbackLookup::kEveryCall;
constexpr se::CallbackThis kNoThis = se::CallbackThis::kNone;
JsbHandler s_onKeyDown{"jsb", "onKeyDown", kNoThis, kEveryCall};
JsbHandler s_onKeyUp{"jsb", "onKeyUp", kNoThis, kEveryCall};
JsbHandler s_onMouseDown{"jsb", "onMouseDown", kNoThis, kEveryCall};
JsbHandler s_onMouseUp{"jsb", "onMouseUp", kNoThis, kEveryCall};
JsbHandler s_onMouseMove{"jsb", "onMouseMove", kNoThis, kEveryCall};
JsbHandler s_onMouseWheel{"jsb", "onMouseWheel", kNoThis, kEveryCall};
JsbHandler s_onTouch[] = {
    {"jsb", "onTouchStart", kNoThis, kEveryCall},
    {"jsb", "onTouchMove", kNoThis, kEveryCall},
    {"jsb", "onTouchEnd", kNoThis, kEveryCall},
    {"jsb", "onTouchCancel", kNoThis, kEveryCall},
};
JsbHandler s_onResize{"jsb", "onResize", kNoThis, kEveryCall};
JsbHandler s_onOrientationChanged{"jsb", "onOrientationChanged", kNoThis, kEveryCall};
se::ScriptCallback<> s_onPause{"jsb", "onPause", kNoThis, kEveryCall};
se::ScriptCallback<> s_onResume{"jsb", "onResume", kNoThis, kEveryCall};
// Found once each engine start, then kept until the clean-up.
se::ScriptCallback<const char*, std::string> s_onTextInput{"jsb", "onTextInput"};
// Uses the default lookup, as s_onTextInput does, and is dropped by destroy before each clean-up.
se::ScriptCallback<double> s_gameTick{"", "gameTick"};

bool engineReady() { return se::ScriptEngine::getInstance()->isValid(); }

}  // namespace

namespace {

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
    // As a function-local static, the listener lives for the whole program, so the pointer handed
    // to the window stays valid across engine restarts.
    static ScriptInputListener s_inputListener;
    tarvo2d::setInputEventListener(&s_inputListener);
    // Running destroy before each clean-up keeps the rooted event objects from outliving the
    // engine they were made in.
    se::ScriptEngine::getInstance()->addBeforeCleanupHook(ScriptEventDispatcher::destroy);
}

void ScriptEventDispatcher::destroy() {
    dropObject(&s_keyboardEvent);
    dropObject(&s_mouseEvent);
    dropObject(&s_resizeEvent);
    dropObject(&s_orientationEvent);
    dropObject(&s_touchArray);
    // The vector itself is kept and only emptied; the pool refills on the next touch event.
    if (s_touchPool != nullptr) {
        for (se::Object*& obj : *s_touchPool) {
            dropObject(&obj);
        }
        s_touchPool->clear();
    }
    // Dropping these makes both callbacks be looked up again after the next engine start.
    s_onTextInput.drop();
    s_gameTick.drop();
}

void ScriptEventDispatcher::dispatchTextInputEvent(const char* eventName, const std::string& text) {
    // Unlike the object-building dispatchers, this one has no engine-validity check of its own.
    s_onTextInput.call(eventName, text);
}

void ScriptEventDispatcher::dispatchKeyboardEvent(const tarvo2d::KeyboardEvent& event) {
    if (!engineReady()) {
        return;
    }
    se::ScriptEngine* engine = se::ScriptEngine::getInstance();
    // The handle scope releases the local handles made while setting properties once the dispatch
    // returns.
    v8::HandleScope scope(engine->getIsolate());
    JsbHandler* handler = nullptr;
    bool repeat = false;
    switch (event.action) {
        case tarvo2d::KeyboardEvent::Action::PRESS:
            handler = &s_onKeyDown;
            break;
        // A held key reaches onKeyDown again, with repeat set to true.
        case tarvo2d::KeyboardEvent::Action::REPEAT:
            handler = &s_onKeyDown;
            repeat = true;
            break;
        case tarvo2d::KeyboardEvent::Action::RELEASE:
            handler = &s_onKeyUp;
            break;
        default:
            return;  // no other action comes from the window
    }
    se::Object* obj = rootedPlainObject(&s_keyboardEvent);
    // The object is made even when no handler exists, but its properties are filled only when one
    // is present.
    if (obj == nullptr || !handler->exists()) {
        return;
    }
    obj->setProperty("altKey", se::Value(event.altKeyActive));
    obj->setProperty("ctrlKey", se::Value(event.ctrlKeyActive));
    obj->setProperty("metaKey", se::Value(event.metaKeyActive));
    obj->setProperty("shiftKey", se::Value(event.shiftKeyActive));
    obj->setProperty("repeat", se::Value(repeat));
    obj->setProperty("keyCode", se::Value(event.key));
    handler->call(obj);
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
    JsbHandler* handler = nullptr;
    // The object is reused across types, so a move or wheel event still carries properties left by
    // earlier events, such as button.
    switch (event.type) {
        case tarvo2d::MouseEvent::Type::DOWN:
        case tarvo2d::MouseEvent::Type::UP:
            obj->setProperty("button", se::Value(event.button));
            obj->setProperty("x", se::Value(event.x));
            obj->setProperty("y", se::Value(event.y));
            handler = event.type == tarvo2d::MouseEvent::Type::DOWN ? &s_onMouseDown : &s_onMouseUp;
            break;
        case tarvo2d::MouseEvent::Type::MOVE:
            obj->setProperty("x", se::Value(event.x));
            obj->setProperty("y", se::Value(event.y));
            handler = &s_onMouseMove;
            break;
        case tarvo2d::MouseEvent::Type::WHEEL:
            obj->setProperty("wheelDeltaX", se::Value(event.x));
            obj->setProperty("wheelDeltaY", se::Value(event.y));
            handler = &s_onMouseWheel;
            break;
        default:
            return;
    }
    handler->call(obj);
}

void ScriptEventDispatcher::dispatchTouchEvent(const tarvo2d::TouchEvent& event) {
    if (!engineReady()) {
        return;
    }
    se::ScriptEngine* engine = se::ScriptEngine::getInstance();
    v8::HandleScope scope(engine->getIsolate());
    // The event type indexes s_onTouch directly (start, move, end, cancel in that order); a type
    // beyond the table is dropped.
    const size_t kind = static_cast<size_t>(event.type);
    if (kind >= sizeof(s_onTouch) / sizeof(s_onTouch[0])) {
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
    // Length is set before the elements, so an array that held 3 touches shrinks to 1 for a
    // single-touch event before element 0 is refilled.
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
        // The page coordinates repeat the client ones.
        touch->setProperty("pageX", se::Value(info.x));
        touch->setProperty("pageY", se::Value(info.y));
        s_touchArray->setArrayElement(static_cast<uint32_t>(i), se::Value(touch));
    }
    s_onTouch[kind].call(s_touchArray);
}

void ScriptEventDispatcher::dispatchResizeEvent(int32_t width, int32_t height) {
    if (!engineReady()) {
        return;
    }
    v8::HandleScope scope(se::ScriptEngine::getInstance()->getIsolate());
    se::Object* obj = rootedPlainObject(&s_resizeEvent);
    if (obj == nullptr || !s_onResize.exists()) {
        return;
    }
    obj->setProperty("width", se::Value(width));
    obj->setProperty("height", se::Value(height));
    s_onResize.call(obj);
}

void ScriptEventDispatcher::dispatchOrientationChangeEvent(int32_t rotation) {
    if (!engineReady()) {
        return;
    }
    v8::HandleScope scope(se::ScriptEngine::getInstance()->getIsolate());
    se::Object* obj = rootedPlainObject(&s_orientationEvent);
    if (obj == nullptr || !s_onOrientationChanged.exists()) {
        return;
    }
    obj->setProperty("rotation", se::Value(rotation));
    s_onOrientationChanged.call(obj);
}

void ScriptEventDispatcher::dispatchOnPauseEvent() {
    // Native listeners hear the named event before the script handler runs.
    tarvo2d::custom_events::dispatch(tarvo2d::CustomEvent("event_on_pause"));
    s_onPause.call();
}

void ScriptEventDispatcher::dispatchOnResumeEvent() {
    tarvo2d::custom_events::dispatch(tarvo2d::CustomEvent("event_on_resume"));
    s_onResume.call();
}

void ScriptEventDispatcher::dispatchTickEvent(int64_t nowNanoseconds) {
    se::ScriptEngine* engine = se::ScriptEngine::getInstance();
    if (!engine->isValid()) {
        return;
    }
    // Example: 2,500,000 ns after the start time gives 2500 µs, passed as 2.5 ms; the integer
    // division drops anything under a microsecond.
    const int64_t micros = (nowNanoseconds - engine->getStartTime()) / 1000;
    s_gameTick.call(static_cast<double>(micros) * 0.001);
}

void ScriptEventDispatcher::callJsbFunction(const std::string& name) {
    // A fresh callback is built on each call with every-call lookup, so any jsb name can be called
    // without a cached entry.
    se::ScriptCallback<> handler("jsb", name.c_str(), kNoThis, kEveryCall);
    handler.call();
}
