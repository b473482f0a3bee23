#include "scripting/js-bindings/auto/jsb_audioengine_auto.h"

#include "audio/AudioEngine.h"
#include "scripting/js-bindings/jswrapper/MappingUtils.h"
#include "scripting/js-bindings/jswrapper/SeApi.h"
#include "scripting/js-bindings/manual/jsb_binding.h"
#include "scripting/js-bindings/manual/jsb_conversions.h"

#include <memory>
#include <string>
#include <tuple>

using tarvo2d::AudioEngine;
using tarvo2d::AudioProfile;

se::Object* jsb_tarvo2d_AudioProfile_proto = nullptr;
se::ScriptClass* jsb_tarvo2d_AudioProfile_class = nullptr;
se::Object* jsb_tarvo2d_AudioEngine_proto = nullptr;
se::ScriptClass* jsb_tarvo2d_AudioEngine_class = nullptr;

namespace {

// ---- calls into script -----------------------------------------------------------
// Every call of a script function from the audio engine goes through this
// holder: it keeps the function (rooted) and the call's `this` until it is
// destroyed, which happens when the native callback that owns it is
// released (once delivered, or with its sound or cache).
class ScriptCallback {
public:
    ScriptCallback(const se::Value& thisValue, se::Object* function)
        : _this(thisValue.isObject() ? se::Value(thisValue.toObject()) : se::Value()),
          _function(function, true),
          _vmId(se::ScriptEngine::getInstance()->getVMId()) {}

    // Calls the function with `args` (of this engine run only); a throwing
    // function is reported and the audio system goes on.
    void call(const se::ValueList& args) const {
        se::ScriptEngine* engine = se::ScriptEngine::getInstance();
        if (!engine->isValid() || engine->getVMId() != _vmId || !_function.isObject()) {
            return;
        }
        v8::HandleScope scope(engine->getIsolate());
        se::Object* thisObject = _this.isObject() ? _this.toObject() : nullptr;
        if (!_function.toObject()->call(args, thisObject)) {
            engine->clearException();
        }
    }

private:
    se::Value _this;
    se::Value _function;
    uint32_t _vmId;
};

// The function argument at `index` as a callback holder, or null when it is
// no function.
std::shared_ptr<ScriptCallback> callbackArg(se::CallState& s, size_t index) {
    const se::ValueList& args = s.args();
    if (args.size() <= index || !args[index].isObject() || !args[index].toObject()->isFunction()) {
        return nullptr;
    }
    return std::make_shared<ScriptCallback>(s.thisObject() != nullptr ? se::Value(s.thisObject()) : se::Value(),
                                            args[index].toObject());
}

AudioEngine::FinishCallback makeFinishCallback(std::shared_ptr<ScriptCallback> holder) {
    if (!holder) {
        return nullptr;
    }
    return [holder](int id, const std::string& path) {
        se::ValueList args;
        args.push_back(se::Value(static_cast<int32_t>(id)));
        args.push_back(se::Value(path));
        holder->call(args);
    };
}

AudioEngine::PreloadCallback makePreloadCallback(std::shared_ptr<ScriptCallback> holder) {
    if (!holder) {
        return nullptr;
    }
    return [holder](bool success) {
        se::ValueList args;
        args.push_back(se::Value(success));
        holder->call(args);
    };
}

// Wraps an engine-owned profile without taking ownership.
bool profileToValue(AudioProfile* profile, se::Value* out) {
    return se::bind::wrapWithClass(profile, jsb_tarvo2d_AudioProfile_class, out);
}

// ---- glue with the script's argument forms ----------------------------------------

int play2dGlue(const std::string& path, bool loop, float volume, AudioProfile* profile) {
    return AudioEngine::play2d(path, loop, volume, profile);
}

int32_t getStateGlue(int id) {
    return static_cast<int32_t>(AudioEngine::getState(id));
}

void stopAllGlue() {
    AudioEngine::stopAll();
}

#define AUDIO_SITE(name) ::se::bind::Site{#name, __FILE__, __LINE__}

// ---- jsb.AudioProfile -------------------------------------------------------------

SE_FINALIZER(js_tarvo2d_AudioProfile_finalize, AudioProfile)
SE_CONSTRUCTOR_DEFAULT(js_audioengine_AudioProfile_constructor, jsb_tarvo2d_AudioProfile_class,
                       js_tarvo2d_AudioProfile_finalize, AudioProfile)

template <typename T, T AudioProfile::*Field>
bool profileGet(se::CallState& s, const se::bind::Site& site) {
    AudioProfile* self = se::bind::nativeThis<AudioProfile>(s, site);
    if (self == nullptr) {
        return false;
    }
    return se::bind::Ret<T>::to(self->*Field, &s.rval());
}

template <typename T, T AudioProfile::*Field>
bool profileSet(se::CallState& s, const se::bind::Site& site) {
    AudioProfile* self = se::bind::nativeThis<AudioProfile>(s, site);
    if (self == nullptr) {
        return false;
    }
    T value{};
    if (s.args().empty() || !se::bind::Arg<T>::from(s.args()[0], &value)) {
        se::bind::reportBadNewValue(site);
        return false;
    }
    self->*Field = value;
    return true;
}

#define AUDIO_PROFILE_PROPERTY(prop, Type)                                                          \
    static bool js_audioengine_AudioProfile_get_##prop(se::CallState& s) {                          \
        return profileGet<Type, &AudioProfile::prop>(s, AUDIO_SITE(js_audioengine_AudioProfile_get_##prop)); \
    }                                                                                               \
    SE_BIND_PROP_GET(js_audioengine_AudioProfile_get_##prop)                                        \
    static bool js_audioengine_AudioProfile_set_##prop(se::CallState& s) {                          \
        return profileSet<Type, &AudioProfile::prop>(s, AUDIO_SITE(js_audioengine_AudioProfile_set_##prop)); \
    }                                                                                               \
    SE_BIND_PROP_SET(js_audioengine_AudioProfile_set_##prop)

AUDIO_PROFILE_PROPERTY(name, std::string)
AUDIO_PROFILE_PROPERTY(maxInstances, uint32_t)
AUDIO_PROFILE_PROPERTY(minDelay, double)

// ---- jsb.AudioEngine --------------------------------------------------------------

SE_STATIC(js_audioengine_AudioEngine_lazyInit, &AudioEngine::lazyInit)
SE_STATIC(js_audioengine_AudioEngine_setCurrentTime, &AudioEngine::setCurrentTime)
SE_STATIC(js_audioengine_AudioEngine_getVolume, &AudioEngine::getVolume)
SE_STATIC(js_audioengine_AudioEngine_uncache, &AudioEngine::uncache)
SE_STATIC(js_audioengine_AudioEngine_resumeAll, &AudioEngine::resumeAll)
SE_STATIC(js_audioengine_AudioEngine_stopAll, &stopAllGlue)
SE_STATIC(js_audioengine_AudioEngine_pause, &AudioEngine::pause)
SE_STATIC(js_audioengine_AudioEngine_end, &AudioEngine::end)
SE_STATIC(js_audioengine_AudioEngine_getMaxAudioInstance, &AudioEngine::getMaxAudioInstance)
SE_STATIC(js_audioengine_AudioEngine_isEnabled, &AudioEngine::isEnabled)
SE_STATIC(js_audioengine_AudioEngine_getDurationFromFile, &AudioEngine::getDurationFromFile)
SE_STATIC(js_audioengine_AudioEngine_getCurrentTime, &AudioEngine::getCurrentTime)
SE_STATIC(js_audioengine_AudioEngine_setMaxAudioInstance, &AudioEngine::setMaxAudioInstance)
SE_STATIC(js_audioengine_AudioEngine_isLoop, &AudioEngine::isLoop)
SE_STATIC(js_audioengine_AudioEngine_pauseAll, &AudioEngine::pauseAll)
SE_STATIC(js_audioengine_AudioEngine_uncacheAll, &AudioEngine::uncacheAll)
SE_STATIC(js_audioengine_AudioEngine_setVolume, &AudioEngine::setVolume)
SE_STATIC(js_audioengine_AudioEngine_setEnabled, &AudioEngine::setEnabled)
SE_STATIC(js_audioengine_AudioEngine_getState, &getStateGlue)
SE_STATIC(js_audioengine_AudioEngine_resume, &AudioEngine::resume)
SE_STATIC(js_audioengine_AudioEngine_stop, &AudioEngine::stop)
SE_STATIC(js_audioengine_AudioEngine_getDuration, &AudioEngine::getDuration)
SE_STATIC(js_audioengine_AudioEngine_setLoop, &AudioEngine::setLoop)
SE_STATIC(js_audioengine_AudioEngine_getPlayingAudioCount, &AudioEngine::getPlayingAudioCount)

// play2d(path[, loop[, volume[, profile]]])
static bool js_audioengine_AudioEngine_play2d(se::CallState& s) {
    return se::bind::Static<&play2dGlue>::call(s, AUDIO_SITE(js_audioengine_AudioEngine_play2d),
                                               std::make_tuple(false, 1.0f, static_cast<AudioProfile*>(nullptr)));
}
SE_BIND_FUNC(js_audioengine_AudioEngine_play2d)

// getDefaultProfile(): the engine's default record.
static bool js_audioengine_AudioEngine_getDefaultProfile(se::CallState& s) {
    const auto site = AUDIO_SITE(js_audioengine_AudioEngine_getDefaultProfile);
    if (!s.args().empty()) {
        se::bind::reportArgumentCount(site, s.args().size(), 0);
        return false;
    }
    if (!profileToValue(AudioEngine::getDefaultProfile(), &s.rval())) {
        se::bind::reportBadArguments(site);
        return false;
    }
    return true;
}
SE_BIND_FUNC(js_audioengine_AudioEngine_getDefaultProfile)

// getProfile(name): the named record, or null. The argument is always text.
static bool js_audioengine_AudioEngine_getProfile(se::CallState& s) {
    const auto site = AUDIO_SITE(js_audioengine_AudioEngine_getProfile);
    if (s.args().size() != 1) {
        se::bind::reportNoOverload(site, s.args().size());
        return false;
    }
    std::string name;
    if (!seval_to_std_string(s.args()[0], &name)) {
        se::bind::reportBadArguments(site);
        return false;
    }
    AudioProfile* profile = AudioEngine::getProfile(name);
    if (!profileToValue(profile, &s.rval())) {
        se::bind::reportBadArguments(site);
        return false;
    }
    return true;
}
SE_BIND_FUNC(js_audioengine_AudioEngine_getProfile)

// setFinishCallback(id, fn): fn(id, path) once the sound ends by itself.
static bool js_audioengine_AudioEngine_setFinishCallback(se::CallState& s) {
    const auto site = AUDIO_SITE(js_audioengine_AudioEngine_setFinishCallback);
    if (s.args().size() != 2) {
        se::bind::reportArgumentCount(site, s.args().size(), 2);
        return false;
    }
    int32_t id = 0;
    if (!seval_to_int32(s.args()[0], &id)) {
        se::bind::reportBadArguments(site);
        return false;
    }
    AudioEngine::setFinishCallback(id, makeFinishCallback(callbackArg(s, 1)));
    return true;
}
SE_BIND_FUNC(js_audioengine_AudioEngine_setFinishCallback)

// preload(path[, fn]): fn(success) once decoded; a non-function is ignored.
static bool js_audioengine_AudioEngine_preload(se::CallState& s) {
    const auto site = AUDIO_SITE(js_audioengine_AudioEngine_preload);
    if (s.args().size() != 1 && s.args().size() != 2) {
        se::bind::reportNoOverload(site, s.args().size());
        return false;
    }
    std::string path;
    if (!seval_to_std_string(s.args()[0], &path)) {
        se::bind::reportBadArguments(site);
        return false;
    }
    AudioEngine::preload(path, makePreloadCallback(callbackArg(s, 1)));
    return true;
}
SE_BIND_FUNC(js_audioengine_AudioEngine_preload)

// Cuts a script object loose from the default record that `end` deletes.
void releaseProfileWrapper(AudioProfile* profile) {
    if (se::NativeObjectMap::isValid()) {
        se::bind::detachNativeObject(profile);
    }
}

}  // namespace

bool js_register_audioengine_AudioProfile(se::Object* ns) {
    auto* cls = se::ScriptClass::create("AudioProfile", ns, nullptr, _SE(js_audioengine_AudioProfile_constructor));
    cls->defineProperty("name", _SE(js_audioengine_AudioProfile_get_name), _SE(js_audioengine_AudioProfile_set_name));
    cls->defineProperty("maxInstances", _SE(js_audioengine_AudioProfile_get_maxInstances),
                        _SE(js_audioengine_AudioProfile_set_maxInstances));
    cls->defineProperty("minDelay", _SE(js_audioengine_AudioProfile_get_minDelay),
                        _SE(js_audioengine_AudioProfile_set_minDelay));
    cls->defineFinalizeFunction(_SE(js_tarvo2d_AudioProfile_finalize));
    cls->install();
    ClassTypeRegistry::registerClass<AudioProfile>(cls);
    jsb_tarvo2d_AudioProfile_proto = cls->getProto();
    jsb_tarvo2d_AudioProfile_class = cls;
    return true;
}

bool js_register_audioengine_AudioEngine(se::Object* ns) {
    auto* cls = se::ScriptClass::create("AudioEngine", ns, nullptr, nullptr);
    cls->defineStaticFunction("lazyInit", _SE(js_audioengine_AudioEngine_lazyInit));
    cls->defineStaticFunction("setCurrentTime", _SE(js_audioengine_AudioEngine_setCurrentTime));
    cls->defineStaticFunction("getVolume", _SE(js_audioengine_AudioEngine_getVolume));
    cls->defineStaticFunction("uncache", _SE(js_audioengine_AudioEngine_uncache));
    cls->defineStaticFunction("resumeAll", _SE(js_audioengine_AudioEngine_resumeAll));
    cls->defineStaticFunction("stopAll", _SE(js_audioengine_AudioEngine_stopAll));
    cls->defineStaticFunction("pause", _SE(js_audioengine_AudioEngine_pause));
    cls->defineStaticFunction("end", _SE(js_audioengine_AudioEngine_end));
    cls->defineStaticFunction("getMaxAudioInstance", _SE(js_audioengine_AudioEngine_getMaxAudioInstance));
    cls->defineStaticFunction("isEnabled", _SE(js_audioengine_AudioEngine_isEnabled));
    cls->defineStaticFunction("getDurationFromFile", _SE(js_audioengine_AudioEngine_getDurationFromFile));
    cls->defineStaticFunction("getCurrentTime", _SE(js_audioengine_AudioEngine_getCurrentTime));
    cls->defineStaticFunction("setMaxAudioInstance", _SE(js_audioengine_AudioEngine_setMaxAudioInstance));
    cls->defineStaticFunction("isLoop", _SE(js_audioengine_AudioEngine_isLoop));
    cls->defineStaticFunction("pauseAll", _SE(js_audioengine_AudioEngine_pauseAll));
    cls->defineStaticFunction("uncacheAll", _SE(js_audioengine_AudioEngine_uncacheAll));
    cls->defineStaticFunction("setVolume", _SE(js_audioengine_AudioEngine_setVolume));
    cls->defineStaticFunction("preload", _SE(js_audioengine_AudioEngine_preload));
    cls->defineStaticFunction("setEnabled", _SE(js_audioengine_AudioEngine_setEnabled));
    cls->defineStaticFunction("play2d", _SE(js_audioengine_AudioEngine_play2d));
    cls->defineStaticFunction("getState", _SE(js_audioengine_AudioEngine_getState));
    cls->defineStaticFunction("resume", _SE(js_audioengine_AudioEngine_resume));
    cls->defineStaticFunction("stop", _SE(js_audioengine_AudioEngine_stop));
    cls->defineStaticFunction("getDuration", _SE(js_audioengine_AudioEngine_getDuration));
    cls->defineStaticFunction("setLoop", _SE(js_audioengine_AudioEngine_setLoop));
    cls->defineStaticFunction("getDefaultProfile", _SE(js_audioengine_AudioEngine_getDefaultProfile));
    cls->defineStaticFunction("setFinishCallback", _SE(js_audioengine_AudioEngine_setFinishCallback));
    cls->defineStaticFunction("getProfile", _SE(js_audioengine_AudioEngine_getProfile));
    cls->defineStaticFunction("getPlayingAudioCount", _SE(js_audioengine_AudioEngine_getPlayingAudioCount));
    cls->install();
    ClassTypeRegistry::registerClass<AudioEngine>(cls);
    jsb_tarvo2d_AudioEngine_proto = cls->getProto();
    jsb_tarvo2d_AudioEngine_class = cls;
    return true;
}

bool register_all_audioengine(se::Object* global) {
    se::Object* jsb = se::bind::namespaceObject(global, "jsb");
    js_register_audioengine_AudioProfile(jsb);
    js_register_audioengine_AudioEngine(jsb);
    jsb->decRef();
    AudioEngine::setProfileReleaseHook(releaseProfileWrapper);
    return true;
}
