/*
 * Defines the script classes jsb.AudioProfile and jsb.AudioEngine. Profile fields are bound
 * through getter and setter templates, and most engine statics are bound through table rows that
 * point at engine functions or small glue wrappers. Calls that need more than a direct conversion
 * have hand-written handlers that check the argument count, report bad input and return false:
 * optional play2d arguments, profile lookups, and finish and preload callbacks. Script callbacks
 * live as rooted held functions inside the native callbacks the engine stores.
 * register_all_audioengine defines both classes under the jsb namespace object and installs the
 * hook that detaches wrappers from profiles the engine deletes.
 */
#include "scripting/js-bindings/auto/jsb_audioengine_auto.h"

#include "audio/AudioEngine.h"
#include "scripting/js-bindings/jswrapper/HeldFunction.h"
#include "scripting/js-bindings/jswrapper/MappingUtils.h"
#include "scripting/js-bindings/jswrapper/ScriptCallback.h"
#include "scripting/js-bindings/jswrapper/SeApi.h"
#include "scripting/js-bindings/manual/jsb_binding.h"
#include "scripting/js-bindings/manual/jsb_conversions.h"

#include <memory>
#include <string>
#include <tuple>
#include <type_traits>

using tarvo2d::AudioEngine;
using tarvo2d::AudioProfile;

// Written by defineLazyClass through the address passed at registration; profileToValue wraps
// engine profiles with this class.
se::ScriptClass* jsb_tarvo2d_AudioProfile_class = nullptr;
se::ScriptClass* jsb_tarvo2d_AudioEngine_class = nullptr;

namespace {

// ---- calls into script -----------------------------------------------------------
// A script function handed to the audio engine as an argument (finish and
// preload callbacks) is a se::HeldFunction: rooted, with the call's `this`,
// until the native callback that owns it is released (once delivered, or
// with its sound or cache). A throwing function is reported and the audio
// system goes on.

// The function argument at `index` as a held function, or null when it is
// no function.
std::shared_ptr<se::HeldFunction> callbackArg(se::CallState& s, size_t index) {
    const se::ValueList& args = s.args();
    // Too few arguments means no callback: preload(path) has a single argument, so index 1 finds
    // nothing.
    if (args.size() <= index) {
        return nullptr;
    }
    // The call's this object is stored with the function so that a later invoke runs with it.
    return se::HeldFunction::make(args[index], se::HeldFunction::Keep::kRooted, s.thisObject());
}

// The call may replace the callback that holds the function: the lambdas
// read nothing of their captures after it.
AudioEngine::FinishCallback makeFinishCallback(std::shared_ptr<se::HeldFunction> held) {
    if (!held) {
        return nullptr;
    }
    return [held](int id, const std::string& path) {
        // The shared pointer is copied into a local before invoking, because the script function
        // may replace this callback and destroy the lambda and its capture; the local keeps the
        // held function alive until invoke returns.
        const std::shared_ptr<se::HeldFunction> function = held;
        function->invoke(nullptr, nullptr, static_cast<int32_t>(id), path);
    };
}

AudioEngine::PreloadCallback makePreloadCallback(std::shared_ptr<se::HeldFunction> held) {
    if (!held) {
        return nullptr;
    }
    return [held](bool success) {
        // Same local copy as in the finish callback, for the same reason.
        const std::shared_ptr<se::HeldFunction> function = held;
        function->invoke(nullptr, nullptr, success);
    };
}

// Wraps an engine-owned profile without taking ownership.
bool profileToValue(AudioProfile* profile, se::Value* out) {
    return se::bind::wrapWithClass(profile, jsb_tarvo2d_AudioProfile_class, out);
}

// ---- glue with the script's argument forms ----------------------------------------

int play2dGlue(const std::string& path, bool loop, float volume, AudioProfile* profile) {
    // Plain free functions give the table rows a fixed signature to point at.
    return AudioEngine::play2d(path, loop, volume, profile);
}

int32_t getStateGlue(int id) {
    // Converts the engine's state value to int32 so it can be handed to script.
    return static_cast<int32_t>(AudioEngine::getState(id));
}

void stopAllGlue() {
    AudioEngine::stopAll();
}

// ---- jsb.AudioProfile -------------------------------------------------------------

template <typename T, T AudioProfile::*Field>
bool profileGet(se::CallState& s, const se::bind::Site& site) {
    AudioProfile* self = se::bind::nativeThis<AudioProfile>(s, site);
    // A script object with no native profile behind it makes the accessor fail.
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
    // The field is written only after the conversion succeeds, so a bad assignment keeps the old
    // value.
    T value{};
    if (s.args().empty() || !se::bind::Arg<T>::from(s.args()[0], &value)) {
        se::bind::reportBadNewValue(site);
        return false;
    }
    self->*Field = value;
    return true;
}

// Expands to one static getter and one static setter per field, each instantiating the templates
// with that field's member pointer; these names are what the property rows in kAudioProfileMembers
// refer to.
#define AUDIO_PROFILE_PROPERTY(prop, Type)                                                          \
    static bool js_audioengine_AudioProfile_get_##prop(se::CallState& s) {                          \
        return profileGet<Type, &AudioProfile::prop>(s, SE_BIND_SITE(js_audioengine_AudioProfile_get_##prop)); \
    }                                                                                               \
    static bool js_audioengine_AudioProfile_set_##prop(se::CallState& s) {                          \
        return profileSet<Type, &AudioProfile::prop>(s, SE_BIND_SITE(js_audioengine_AudioProfile_set_##prop)); \
    }

// Each type must match the field's declared type, or the member pointer template argument will not
// compile.
AUDIO_PROFILE_PROPERTY(name, std::string)
AUDIO_PROFILE_PROPERTY(maxInstances, uint32_t)
AUDIO_PROFILE_PROPERTY(minDelay, double)

// ---- jsb.AudioEngine --------------------------------------------------------------


// play2d(path[, loop[, volume[, profile]]])
static bool js_audioengine_AudioEngine_play2d(se::CallState& s) {
    // The tuple supplies trailing arguments the script leaves out: play2d(path) plays once at
    // volume 1 with no profile, and play2d(path, true) loops at volume 1 with no profile.
    return se::bind::Static<&play2dGlue>::call(s, SE_BIND_SITE(js_audioengine_AudioEngine_play2d),
                                               std::make_tuple(false, 1.0f, static_cast<AudioProfile*>(nullptr)));
}

// getDefaultProfile(): the engine's default record.
static bool js_audioengine_AudioEngine_getDefaultProfile(se::CallState& s) {
    const auto site = SE_BIND_SITE(js_audioengine_AudioEngine_getDefaultProfile);
    // Any argument is an error, reported against an expected count of 0.
    if (!s.args().empty()) {
        se::bind::reportArgumentCount(site, s.args().size(), 0);
        return false;
    }
    // profileToValue does not take ownership, so the script wrapper never deletes the engine's
    // record; a failed wrap is reported and fails the call.
    if (!profileToValue(AudioEngine::getDefaultProfile(), &s.rval())) {
        se::bind::reportBadArguments(site);
        return false;
    }
    return true;
}

// getProfile(name): the named record, or null. The argument is always text.
static bool js_audioengine_AudioEngine_getProfile(se::CallState& s) {
    const auto site = SE_BIND_SITE(js_audioengine_AudioEngine_getProfile);
    // Any count other than one is reported as no matching overload rather than as a wrong count.
    if (s.args().size() != 1) {
        se::bind::reportNoOverload(site, s.args().size());
        return false;
    }
    std::string name;
    // A failed conversion to text is reported and stops before the lookup.
    if (!seval_to_std_string(s.args()[0], &name)) {
        se::bind::reportBadArguments(site);
        return false;
    }
    AudioProfile* profile = AudioEngine::getProfile(name);
    // The lookup result goes to profileToValue as is, including a null for an unknown name.
    if (!profileToValue(profile, &s.rval())) {
        se::bind::reportBadArguments(site);
        return false;
    }
    return true;
}

// setFinishCallback(id, fn): fn(id, path) once the sound ends by itself.
static bool js_audioengine_AudioEngine_setFinishCallback(se::CallState& s) {
    const auto site = SE_BIND_SITE(js_audioengine_AudioEngine_setFinishCallback);
    // Exactly two arguments are required.
    if (s.args().size() != 2) {
        se::bind::reportArgumentCount(site, s.args().size(), 2);
        return false;
    }
    int32_t id = 0;
    // A bad id stops the call before any function is held.
    if (!seval_to_int32(s.args()[0], &id)) {
        se::bind::reportBadArguments(site);
        return false;
    }
    // The held function made here is owned by the returned std::function from then on.
    AudioEngine::setFinishCallback(id, makeFinishCallback(callbackArg(s, 1)));
    return true;
}

// preload(path[, fn]): fn(success) once decoded; a non-function is ignored.
static bool js_audioengine_AudioEngine_preload(se::CallState& s) {
    const auto site = SE_BIND_SITE(js_audioengine_AudioEngine_preload);
    // One or two arguments; any other count is reported as no overload.
    if (s.args().size() != 1 && s.args().size() != 2) {
        se::bind::reportNoOverload(site, s.args().size());
        return false;
    }
    std::string path;
    if (!seval_to_std_string(s.args()[0], &path)) {
        se::bind::reportBadArguments(site);
        return false;
    }
    // With only a path, callbackArg finds no index 1, so the engine gets an empty callback.
    AudioEngine::preload(path, makePreloadCallback(callbackArg(s, 1)));
    return true;
}

// Cuts a script object loose from the default record that `end` deletes.
void releaseProfileWrapper(AudioProfile* profile) {
    // Detaches only while the native-object map is still valid, so a release that comes after the
    // map has gone does nothing here.
    if (se::NativeObjectMap::isValid()) {
        se::bind::detachNativeObject(profile);
    }
}

}  // namespace

namespace {

// The constructor row builds a default AudioProfile for script-made objects, and the finalizer row
// handles their end.
const se::bind::Member kAudioProfileMembers[] = {
    SE_ROW_CONSTRUCTOR_DEFAULT(js_audioengine_AudioProfile_constructor, jsb_tarvo2d_AudioProfile_class, AudioProfile),
    SE_ROW_PROPERTY_FUNCS("name", js_audioengine_AudioProfile_get_name, js_audioengine_AudioProfile_set_name),
    SE_ROW_PROPERTY_FUNCS("maxInstances", js_audioengine_AudioProfile_get_maxInstances,
                          js_audioengine_AudioProfile_set_maxInstances),
    SE_ROW_PROPERTY_FUNCS("minDelay", js_audioengine_AudioProfile_get_minDelay,
                          js_audioengine_AudioProfile_set_minDelay),
    SE_ROW_FINALIZER(js_tarvo2d_AudioProfile_finalize, AudioProfile),
};

// Most rows bind directly to engine statics or glue functions; the STATIC_FUNC rows point at the
// hand-written handlers above, which do their own argument checks.
const se::bind::Member kAudioEngineMembers[] = {
    SE_ROW_STATIC("lazyInit", js_audioengine_AudioEngine_lazyInit, &AudioEngine::lazyInit),
    SE_ROW_STATIC("setCurrentTime", js_audioengine_AudioEngine_setCurrentTime, &AudioEngine::setCurrentTime),
    SE_ROW_STATIC("getVolume", js_audioengine_AudioEngine_getVolume, &AudioEngine::getVolume),
    SE_ROW_STATIC("uncache", js_audioengine_AudioEngine_uncache, &AudioEngine::uncache),
    SE_ROW_STATIC("resumeAll", js_audioengine_AudioEngine_resumeAll, &AudioEngine::resumeAll),
    SE_ROW_STATIC("stopAll", js_audioengine_AudioEngine_stopAll, &stopAllGlue),
    SE_ROW_STATIC("pause", js_audioengine_AudioEngine_pause, &AudioEngine::pause),
    SE_ROW_STATIC("end", js_audioengine_AudioEngine_end, &AudioEngine::end),
    SE_ROW_STATIC("getMaxAudioInstance", js_audioengine_AudioEngine_getMaxAudioInstance,
                  &AudioEngine::getMaxAudioInstance),
    SE_ROW_STATIC("isEnabled", js_audioengine_AudioEngine_isEnabled, &AudioEngine::isEnabled),
    SE_ROW_STATIC("getDurationFromFile", js_audioengine_AudioEngine_getDurationFromFile,
                  &AudioEngine::getDurationFromFile),
    SE_ROW_STATIC("getCurrentTime", js_audioengine_AudioEngine_getCurrentTime, &AudioEngine::getCurrentTime),
    SE_ROW_STATIC("setMaxAudioInstance", js_audioengine_AudioEngine_setMaxAudioInstance,
                  &AudioEngine::setMaxAudioInstance),
    SE_ROW_STATIC("isLoop", js_audioengine_AudioEngine_isLoop, &AudioEngine::isLoop),
    SE_ROW_STATIC("pauseAll", js_audioengine_AudioEngine_pauseAll, &AudioEngine::pauseAll),
    SE_ROW_STATIC("uncacheAll", js_audioengine_AudioEngine_uncacheAll, &AudioEngine::uncacheAll),
    SE_ROW_STATIC("setVolume", js_audioengine_AudioEngine_setVolume, &AudioEngine::setVolume),
    SE_ROW_STATIC_FUNC("preload", js_audioengine_AudioEngine_preload),
    SE_ROW_STATIC("setEnabled", js_audioengine_AudioEngine_setEnabled, &AudioEngine::setEnabled),
    SE_ROW_STATIC_FUNC("play2d", js_audioengine_AudioEngine_play2d),
    SE_ROW_STATIC("getState", js_audioengine_AudioEngine_getState, &getStateGlue),
    SE_ROW_STATIC("resume", js_audioengine_AudioEngine_resume, &AudioEngine::resume),
    SE_ROW_STATIC("stop", js_audioengine_AudioEngine_stop, &AudioEngine::stop),
    SE_ROW_STATIC("getDuration", js_audioengine_AudioEngine_getDuration, &AudioEngine::getDuration),
    SE_ROW_STATIC("setLoop", js_audioengine_AudioEngine_setLoop, &AudioEngine::setLoop),
    SE_ROW_STATIC_FUNC("getDefaultProfile", js_audioengine_AudioEngine_getDefaultProfile),
    SE_ROW_STATIC_FUNC("setFinishCallback", js_audioengine_AudioEngine_setFinishCallback),
    SE_ROW_STATIC_FUNC("getProfile", js_audioengine_AudioEngine_getProfile),
    SE_ROW_STATIC("getPlayingAudioCount", js_audioengine_AudioEngine_getPlayingAudioCount,
                  &AudioEngine::getPlayingAudioCount),
};

}  // namespace

bool js_register_audioengine_AudioProfile(se::Object* ns) {
    // The created class is stored through the last argument, which makes it the one profileToValue
    // wraps with.
    return se::bind::defineLazyClass<AudioProfile>("AudioProfile", ns, nullptr, kAudioProfileMembers,
                                                   &jsb_tarvo2d_AudioProfile_class);
}

bool js_register_audioengine_AudioEngine(se::Object* ns) {
    return se::bind::defineLazyClass<AudioEngine>("AudioEngine", ns, nullptr, kAudioEngineMembers,
                                                  &jsb_tarvo2d_AudioEngine_class);
}

bool register_all_audioengine(se::Object* global) {
    // The namespace object is held only while both classes are defined on it and is released by
    // the decRef below.
    se::Object* jsb = se::bind::namespaceObject(global, "jsb");
    js_register_audioengine_AudioProfile(jsb);
    js_register_audioengine_AudioEngine(jsb);
    jsb->decRef();
    // From here on the engine calls releaseProfileWrapper for the profiles it releases, so
    // wrappers handed out by getDefaultProfile are cut loose before their record is deleted.
    AudioEngine::setProfileReleaseHook(releaseProfileWrapper);
    return true;
}
