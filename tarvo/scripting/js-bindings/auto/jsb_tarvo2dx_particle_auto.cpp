// Binding table of the particle simulator (see the header).
#include "scripting/js-bindings/auto/jsb_tarvo2dx_particle_auto.h"

#include "particle/ParticleSimulator.h"
#include "renderer/core/Effect.h"
#include "renderer/scene/NodeProxy.h"
#include "scripting/js-bindings/jswrapper/HeldFunction.h"
#include "scripting/js-bindings/manual/jsb_binding.h"
#include "scripting/js-bindings/manual/jsb_global_functions.h"

#include <memory>
#include <type_traits>

using tarvo2d::ParticleSimulator;
using se::bind::Site;

// Written by defineLazyClass through its address in register_all_tarvo2dx_particle and null before
// that call. The constructor and ctor rows of kSimulatorMembers name it.
se::ScriptClass* jsb_tarvo2d_ParticleSimulator_class = nullptr;

namespace {

// ---- properties: one field each ----

// A count: a number only (a boolean is refused).
bool countFromScript(const se::Value& v, uint32_t* out) {
    // The value goes through a size_t first and is narrowed only afterwards, so whatever
    // seval_to_size accepts decides what counts as a count. When the conversion fails, *out is
    // left untouched and setField reports a bad new value instead of writing the field.
    size_t count = 0;
    if (!seval_to_size(v, &count)) {
        return false;
    }
    *out = static_cast<uint32_t>(count);
    return true;
}

template <typename T>
bool fieldFromScript(const se::Value& v, T* out) {
    // The converter Field falls back to when no Convert is given: the field type's own
    // se::bind::Arg specialisation. Every property except totalParticles therefore accepts exactly
    // what that specialisation accepts for its type.
    return se::bind::Arg<T>::from(v, out);
}

// The getter body shared by all 31 property rows. It resolves the script receiver to the native
// simulator and returns false, leaving the result value untouched, when that fails.
template <typename T, T ParticleSimulator::*Field>
bool getField(se::CallState& s, const Site& site) {
    ParticleSimulator* self = se::bind::nativeThis<ParticleSimulator>(s, site);
    if (self == nullptr) {
        return false;
    }
    // The field is read through the pointer-to-member F and converted by the Ret specialisation of
    // its type. The getter's result is that conversion's result.
    return se::bind::Ret<T>::to(self->*Field, &s.rval());
}

// The setter body. It needs exactly one argument, converted by Convert into a default-initialised
// local. The field is assigned only after the conversion succeeds, so zero arguments, two
// arguments or a refused value all leave the simulator unchanged.
template <typename T, T ParticleSimulator::*Field, bool (*Convert)(const se::Value&, T*)>
bool setField(se::CallState& s, const Site& site) {
    ParticleSimulator* self = se::bind::nativeThis<ParticleSimulator>(s, site);
    if (self == nullptr) {
        return false;
    }
    T value{};
    // The count is tested first, so args()[0] is never read from an empty list. A wrong count and
    // a refused value produce the same "bad new value" report.
    if (s.args().size() != 1 || !Convert(s.args()[0], &value)) {
        se::bind::reportBadNewValue(site);
        return false;
    }
    // This is the only write, done through the pointer-to-member once the value has been fully
    // converted.
    self->*Field = value;
    return true;
}

// The property binder of a simulator field: read as it is, written from the
// value converted by Convert (default: the field type's own conversion).
template <auto F, auto Convert = nullptr>
struct Field;

// A partial specialisation that deduces T from the pointer-to-member F. For example,
// Field<&ParticleSimulator::totalParticles, &countFromScript> compiles only because
// countFromScript writes a uint32_t*, which forces T to uint32_t for both get and set.
template <typename T, T ParticleSimulator::*F, auto Convert>
struct Field<F, Convert> {
    static bool get(se::CallState& s, const Site& site) { return getField<T, F>(s, site); }
    static bool set(se::CallState& s, const Site& site) {
        // The branch is chosen at compile time from the type of Convert. The default nullptr has
        // type std::nullptr_t, so the other branch is discarded, and a real function pointer is
        // never checked against fieldFromScript's signature.
        if constexpr (std::is_null_pointer<decltype(Convert)>::value) {
            return setField<T, F, fieldFromScript<T>>(s, site);
        } else {
            return setField<T, F, Convert>(s, site);
        }
    }
};

// ---- callbacks ----

// A script function the simulator calls: `this` the simulator's script
// object (not kept alive by the callback), the function rooted while any
// copy of the callback lives; only in the engine run that made it.
ParticleSimulator::Callback callbackArg(se::CallState& s) {
    // Only the first argument is read; setCallback has already checked that there is exactly one.
    // Any non-function yields an empty Callback, which the setter then stores, so passing null, a
    // number or an object clears the slot.
    const se::Value& arg = s.args()[0];
    if (!arg.isObject() || !arg.toObject()->isFunction()) {
        return nullptr;
    }
    // Attaches the function to the simulator's script object, which keeps it reachable from there
    // as long as that object lives. This is in addition to the root the held function takes on the
    // next line.
    s.thisObject()->attachObject(arg.toObject());
    // kRooted, with the simulator's script object as the receiver of every call. The held function
    // roots the function only, not the receiver.
    auto held = se::HeldFunction::make(arg, se::HeldFunction::Keep::kRooted, s.thisObject());
    // The lambda captures the shared holder by value, so every copy of the returned Callback
    // shares one held function and its root.
    return [held]() {
        // Held for the call: the function may replace the callback that holds this.
        const std::shared_ptr<se::HeldFunction> keep = held;
        keep->invoke(nullptr, nullptr);
    };
}

// One body serves both callback setters, parameterised by the member-function pointer. The
// receiver is resolved before the count is checked, and the Callback is built and handed to the
// simulator in one step.
template <void (ParticleSimulator::*Setter)(ParticleSimulator::Callback)>
bool setCallback(se::CallState& s, const Site& site) {
    ParticleSimulator* self = se::bind::nativeThis<ParticleSimulator>(s, site);
    if (self == nullptr) {
        return false;
    }
    // A wrong count is reported with 1 as the expected number. The simulator's current callback is
    // left as it was.
    if (s.args().size() != 1) {
        se::bind::reportArgumentCount(site, s.args().size(), 1);
        return false;
    }
    (self->*Setter)(callbackArg(s));
    return true;
}

// The script entry for setStopCallback. The site names this function in error reports.
bool js_tarvo2dx_particle_ParticleSimulator_setStopCallback(se::CallState& s) {
    return setCallback<&ParticleSimulator::setStopCallback>(
        s, SE_BIND_SITE(js_tarvo2dx_particle_ParticleSimulator_setStopCallback));
}
// The script entry for setFinishedCallback; it has the same rules as setStopCallback.
bool js_tarvo2dx_particle_ParticleSimulator_setFinishedCallback(se::CallState& s) {
    return setCallback<&ParticleSimulator::setFinishedCallback>(
        s, SE_BIND_SITE(js_tarvo2dx_particle_ParticleSimulator_setFinishedCallback));
}

// ---- glue ----

void simulatorSetEffect(ParticleSimulator* self, tarvo2d::renderer::EffectBase* effect) { self->setEffect(effect); }
// The particle count is narrowed to uint32_t for script by static_cast.
uint32_t simulatorGetParticleCount(ParticleSimulator* self) {
    return static_cast<uint32_t>(self->getParticleCount());
}
// These free functions adapt simulator members to the (self, args...) shape SE_ROW_METHOD_FN
// binds. updateUVs receives the script array as a std::vector and emitParticle a Vec3, both by
// value, so each argument is fully converted before the simulator is touched.
void simulatorUpdateUVs(ParticleSimulator* self, std::vector<float> uvs) { self->updateUVs(uvs); }
void simulatorEmitParticle(ParticleSimulator* self, tarvo2d::Vec3 position) { self->emitParticle(position); }
void simulatorUpdate(ParticleSimulator* self, float dt) { self->update(dt); }
void simulatorRender(ParticleSimulator* self, float dt) { self->render(dt); }

// The table holds the constructor, ctor, 31 property rows built from Field, the methods, the two
// callback functions and the finalizer. Only totalParticles uses a converter of its own
// (countFromScript); every other property uses its field type's own.
const se::bind::Member kSimulatorMembers[] = {
    SE_ROW_CONSTRUCTOR_DEFAULT(js_tarvo2dx_particle_ParticleSimulator_constructor, jsb_tarvo2d_ParticleSimulator_class,
                               ParticleSimulator),
    SE_ROW_CTOR_METHOD("ctor", js_tarvo2dx_particle_ParticleSimulator_constructor, jsb_tarvo2d_ParticleSimulator_class,
                       ParticleSimulator),
    SE_ROW_PROPERTY_CALLS("positionType", js_tarvo2dx_particle_ParticleSimulator_get_positionType,
                          js_tarvo2dx_particle_ParticleSimulator_set_positionType,
                          Field<&ParticleSimulator::positionType>),
    SE_ROW_PROPERTY_CALLS("emissionRate", js_tarvo2dx_particle_ParticleSimulator_get_emissionRate,
                          js_tarvo2dx_particle_ParticleSimulator_set_emissionRate,
                          Field<&ParticleSimulator::emissionRate>),
    SE_ROW_PROPERTY_CALLS("totalParticles", js_tarvo2dx_particle_ParticleSimulator_get_totalParticles,
                          js_tarvo2dx_particle_ParticleSimulator_set_totalParticles,
                          Field<&ParticleSimulator::totalParticles, &countFromScript>),
    SE_ROW_PROPERTY_CALLS("duration", js_tarvo2dx_particle_ParticleSimulator_get_duration,
                          js_tarvo2dx_particle_ParticleSimulator_set_duration, Field<&ParticleSimulator::duration>),
    SE_ROW_PROPERTY_CALLS("emitterMode", js_tarvo2dx_particle_ParticleSimulator_get_emitterMode,
                          js_tarvo2dx_particle_ParticleSimulator_set_emitterMode,
                          Field<&ParticleSimulator::emitterMode>),
    SE_ROW_PROPERTY_CALLS("life", js_tarvo2dx_particle_ParticleSimulator_get_life,
                          js_tarvo2dx_particle_ParticleSimulator_set_life, Field<&ParticleSimulator::life>),
    SE_ROW_PROPERTY_CALLS("lifeVar", js_tarvo2dx_particle_ParticleSimulator_get_lifeVar,
                          js_tarvo2dx_particle_ParticleSimulator_set_lifeVar, Field<&ParticleSimulator::lifeVar>),
    SE_ROW_PROPERTY_CALLS("startSize", js_tarvo2dx_particle_ParticleSimulator_get_startSize,
                          js_tarvo2dx_particle_ParticleSimulator_set_startSize, Field<&ParticleSimulator::startSize>),
    SE_ROW_PROPERTY_CALLS("startSizeVar", js_tarvo2dx_particle_ParticleSimulator_get_startSizeVar,
                          js_tarvo2dx_particle_ParticleSimulator_set_startSizeVar,
                          Field<&ParticleSimulator::startSizeVar>),
    SE_ROW_PROPERTY_CALLS("endSize", js_tarvo2dx_particle_ParticleSimulator_get_endSize,
                          js_tarvo2dx_particle_ParticleSimulator_set_endSize, Field<&ParticleSimulator::endSize>),
    SE_ROW_PROPERTY_CALLS("endSizeVar", js_tarvo2dx_particle_ParticleSimulator_get_endSizeVar,
                          js_tarvo2dx_particle_ParticleSimulator_set_endSizeVar, Field<&ParticleSimulator::endSizeVar>),
    SE_ROW_PROPERTY_CALLS("startSpin", js_tarvo2dx_particle_ParticleSimulator_get_startSpin,
                          js_tarvo2dx_particle_ParticleSimulator_set_startSpin, Field<&ParticleSimulator::startSpin>),
    SE_ROW_PROPERTY_CALLS("startSpinVar", js_tarvo2dx_particle_ParticleSimulator_get_startSpinVar,
                          js_tarvo2dx_particle_ParticleSimulator_set_startSpinVar,
                          Field<&ParticleSimulator::startSpinVar>),
    SE_ROW_PROPERTY_CALLS("endSpin", js_tarvo2dx_particle_ParticleSimulator_get_endSpin,
                          js_tarvo2dx_particle_ParticleSimulator_set_endSpin, Field<&ParticleSimulator::endSpin>),
    SE_ROW_PROPERTY_CALLS("endSpinVar", js_tarvo2dx_particle_ParticleSimulator_get_endSpinVar,
                          js_tarvo2dx_particle_ParticleSimulator_set_endSpinVar, Field<&ParticleSimulator::endSpinVar>),
    SE_ROW_PROPERTY_CALLS("angle", js_tarvo2dx_particle_ParticleSimulator_get_angle,
                          js_tarvo2dx_particle_ParticleSimulator_set_angle, Field<&ParticleSimulator::angle>),
    SE_ROW_PROPERTY_CALLS("angleVar", js_tarvo2dx_particle_ParticleSimulator_get_angleVar,
                          js_tarvo2dx_particle_ParticleSimulator_set_angleVar, Field<&ParticleSimulator::angleVar>),
    SE_ROW_PROPERTY_CALLS("speed", js_tarvo2dx_particle_ParticleSimulator_get_speed,
                          js_tarvo2dx_particle_ParticleSimulator_set_speed, Field<&ParticleSimulator::speed>),
    SE_ROW_PROPERTY_CALLS("speedVar", js_tarvo2dx_particle_ParticleSimulator_get_speedVar,
                          js_tarvo2dx_particle_ParticleSimulator_set_speedVar, Field<&ParticleSimulator::speedVar>),
    SE_ROW_PROPERTY_CALLS("radialAccel", js_tarvo2dx_particle_ParticleSimulator_get_radialAccel,
                          js_tarvo2dx_particle_ParticleSimulator_set_radialAccel,
                          Field<&ParticleSimulator::radialAccel>),
    SE_ROW_PROPERTY_CALLS("radialAccelVar", js_tarvo2dx_particle_ParticleSimulator_get_radialAccelVar,
                          js_tarvo2dx_particle_ParticleSimulator_set_radialAccelVar,
                          Field<&ParticleSimulator::radialAccelVar>),
    SE_ROW_PROPERTY_CALLS("tangentialAccel", js_tarvo2dx_particle_ParticleSimulator_get_tangentialAccel,
                          js_tarvo2dx_particle_ParticleSimulator_set_tangentialAccel,
                          Field<&ParticleSimulator::tangentialAccel>),
    SE_ROW_PROPERTY_CALLS("tangentialAccelVar", js_tarvo2dx_particle_ParticleSimulator_get_tangentialAccelVar,
                          js_tarvo2dx_particle_ParticleSimulator_set_tangentialAccelVar,
                          Field<&ParticleSimulator::tangentialAccelVar>),
    SE_ROW_PROPERTY_CALLS("rotationIsDir", js_tarvo2dx_particle_ParticleSimulator_get_rotationIsDir,
                          js_tarvo2dx_particle_ParticleSimulator_set_rotationIsDir,
                          Field<&ParticleSimulator::rotationIsDir>),
    SE_ROW_PROPERTY_CALLS("startRadius", js_tarvo2dx_particle_ParticleSimulator_get_startRadius,
                          js_tarvo2dx_particle_ParticleSimulator_set_startRadius,
                          Field<&ParticleSimulator::startRadius>),
    SE_ROW_PROPERTY_CALLS("startRadiusVar", js_tarvo2dx_particle_ParticleSimulator_get_startRadiusVar,
                          js_tarvo2dx_particle_ParticleSimulator_set_startRadiusVar,
                          Field<&ParticleSimulator::startRadiusVar>),
    SE_ROW_PROPERTY_CALLS("endRadius", js_tarvo2dx_particle_ParticleSimulator_get_endRadius,
                          js_tarvo2dx_particle_ParticleSimulator_set_endRadius, Field<&ParticleSimulator::endRadius>),
    SE_ROW_PROPERTY_CALLS("endRadiusVar", js_tarvo2dx_particle_ParticleSimulator_get_endRadiusVar,
                          js_tarvo2dx_particle_ParticleSimulator_set_endRadiusVar,
                          Field<&ParticleSimulator::endRadiusVar>),
    SE_ROW_PROPERTY_CALLS("rotatePerS", js_tarvo2dx_particle_ParticleSimulator_get_rotatePerS,
                          js_tarvo2dx_particle_ParticleSimulator_set_rotatePerS, Field<&ParticleSimulator::rotatePerS>),
    SE_ROW_PROPERTY_CALLS("rotatePerSVar", js_tarvo2dx_particle_ParticleSimulator_get_rotatePerSVar,
                          js_tarvo2dx_particle_ParticleSimulator_set_rotatePerSVar,
                          Field<&ParticleSimulator::rotatePerSVar>),
    SE_ROW_PROPERTY_CALLS("aspectRatio", js_tarvo2dx_particle_ParticleSimulator_get_aspectRatio,
                          js_tarvo2dx_particle_ParticleSimulator_set_aspectRatio,
                          Field<&ParticleSimulator::aspectRatio>),
    SE_ROW_METHOD("onEnable", js_tarvo2dx_particle_ParticleSimulator_onEnable, &ParticleSimulator::onEnable),
    SE_ROW_METHOD("onDisable", js_tarvo2dx_particle_ParticleSimulator_onDisable, &ParticleSimulator::onDisable),
    SE_ROW_METHOD("bindNodeProxy", js_tarvo2dx_particle_ParticleSimulator_bindNodeProxy,
                  &ParticleSimulator::bindNodeProxy),
    SE_ROW_METHOD_FN("setEffect", js_tarvo2dx_particle_ParticleSimulator_setEffect, &simulatorSetEffect),
    SE_ROW_METHOD_FN("updateUVs", js_tarvo2dx_particle_ParticleSimulator_updateUVs, &simulatorUpdateUVs),
    SE_ROW_METHOD("setGravity", js_tarvo2dx_particle_ParticleSimulator_setGravity, &ParticleSimulator::setGravity),
    SE_ROW_METHOD("setSourcePos", js_tarvo2dx_particle_ParticleSimulator_setSourcePos, &ParticleSimulator::setSourcePos),
    SE_ROW_METHOD("setPosVar", js_tarvo2dx_particle_ParticleSimulator_setPosVar, &ParticleSimulator::setPosVar),
    SE_ROW_METHOD("setStartColor", js_tarvo2dx_particle_ParticleSimulator_setStartColor,
                  &ParticleSimulator::setStartColor),
    SE_ROW_METHOD("setStartColorVar", js_tarvo2dx_particle_ParticleSimulator_setStartColorVar,
                  &ParticleSimulator::setStartColorVar),
    SE_ROW_METHOD("setEndColor", js_tarvo2dx_particle_ParticleSimulator_setEndColor, &ParticleSimulator::setEndColor),
    SE_ROW_METHOD("setEndColorVar", js_tarvo2dx_particle_ParticleSimulator_setEndColorVar,
                  &ParticleSimulator::setEndColorVar),
    SE_ROW_METHOD_FN("emitParticle", js_tarvo2dx_particle_ParticleSimulator_emitParticle, &simulatorEmitParticle),
    SE_ROW_METHOD_FN("getParticleCount", js_tarvo2dx_particle_ParticleSimulator_getParticleCount,
                     &simulatorGetParticleCount),
    SE_ROW_METHOD("active", js_tarvo2dx_particle_ParticleSimulator_active, &ParticleSimulator::active),
    SE_ROW_METHOD("reset", js_tarvo2dx_particle_ParticleSimulator_reset, &ParticleSimulator::reset),
    SE_ROW_METHOD("stop", js_tarvo2dx_particle_ParticleSimulator_stop, &ParticleSimulator::stop),
    SE_ROW_METHOD_FN("update", js_tarvo2dx_particle_ParticleSimulator_update, &simulatorUpdate),
    SE_ROW_METHOD_FN("render", js_tarvo2dx_particle_ParticleSimulator_render, &simulatorRender),
    SE_ROW_FUNC("setStopCallback", js_tarvo2dx_particle_ParticleSimulator_setStopCallback),
    SE_ROW_FUNC("setFinishedCallback", js_tarvo2dx_particle_ParticleSimulator_setFinishedCallback),
    SE_ROW_FINALIZER(js_tarvo2d_ParticleSimulator_finalize, ParticleSimulator),
};

}  // namespace

// Gets or creates the "middleware" namespace object and places ParticleSimulator on it. The class
// is installed lazily and recorded in jsb_tarvo2d_ParticleSimulator_class.
bool register_all_tarvo2dx_particle(se::Object* global) {
    se::Object* ns = se::bind::namespaceObject(global, "middleware");
    se::bind::defineLazyClass<ParticleSimulator>("ParticleSimulator", ns, nullptr, kSimulatorMembers,
                                                 &jsb_tarvo2d_ParticleSimulator_class);
    // Adds the `extend` helper to the class, found by its namespace and class names.
    defineClassExtend("middleware", "ParticleSimulator");
    // Drops this function's reference to the namespace object once the class has been placed on
    // it.
    ns->decRef();
    return true;
}
