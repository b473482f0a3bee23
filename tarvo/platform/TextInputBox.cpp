// Reporting of the text input box to script; the box itself is the
// platform's (platform/<os>/TextInputBox-<os>.cpp).
#include "platform/TextInputBox.h"

#include "scripting/js-bindings/jswrapper/SeApi.h"

namespace {

// The cached jsb.onTextInput; leaked on purpose so that nothing touches the
// script engine during static destruction.
se::Value& handler() {
    static auto* value = new se::Value();
    return *value;
}

bool s_resetHookAdded = false;

}  // namespace

void TextInputBox::resetHandler() {
    handler().setUndefined();
    s_resetHookAdded = false;
}

void TextInputBox::complete() { report("complete", getText()); }

void TextInputBox::report(const char* eventName, const std::string& text) {
    se::ScriptEngine* engine = se::ScriptEngine::getInstance();
    if (engine == nullptr || !engine->isValid() || engine->getGlobalObject() == nullptr) {
        return;
    }
    v8::HandleScope scope(engine->getIsolate());
    se::Value& cached = handler();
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
            if (!s_resetHookAdded) {
                s_resetHookAdded = true;
                engine->addBeforeCleanupHook(&TextInputBox::resetHandler);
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
