// Binding table of the particle simulator (see the header).
#include "scripting/js-bindings/auto/jsb_tarvo2dx_particle_auto.h"

#include "particle/ParticleSimulator.h"
#include "renderer/core/Effect.h"
#include "renderer/scene/NodeProxy.h"
#include "scripting/js-bindings/jswrapper/HeldFunction.h"
#include "scripting/js-bindings/manual/jsb_binding.h"
#include "scripting/js-bindings/manual/jsb_global_functions.h"

#include <memory>

using tarvo2d::ParticleSimulator;
using se::bind::Site;

se::Object* jsb_tarvo2d_ParticleSimulator_proto = nullptr;
se::ScriptClass* jsb_tarvo2d_ParticleSimulator_class = nullptr;

namespace {

// ---- properties: one field each ----

// A count: a number only (a boolean is refused).
bool countFromScript(const se::Value& v, uint32_t* out) {
    size_t count = 0;
    if (!seval_to_size(v, &count)) {
        return false;
    }
    *out = static_cast<uint32_t>(count);
    return true;
}

template <typename T>
bool fieldFromScript(const se::Value& v, T* out) {
    return se::bind::Arg<T>::from(v, out);
}

template <typename T, T ParticleSimulator::*Field>
bool getField(se::CallState& s, const Site& site) {
    ParticleSimulator* self = se::bind::nativeThis<ParticleSimulator>(s, site);
    if (self == nullptr) {
        return false;
    }
    return se::bind::Ret<T>::to(self->*Field, &s.rval());
}

template <typename T, T ParticleSimulator::*Field, bool (*Convert)(const se::Value&, T*)>
bool setField(se::CallState& s, const Site& site) {
    ParticleSimulator* self = se::bind::nativeThis<ParticleSimulator>(s, site);
    if (self == nullptr) {
        return false;
    }
    T value{};
    if (s.args().size() != 1 || !Convert(s.args()[0], &value)) {
        se::bind::reportBadNewValue(site);
        return false;
    }
    self->*Field = value;
    return true;
}

#define PARTICLE_FIELD_(field, Type, convert)                                                                 \
    bool js_tarvo2dx_particle_ParticleSimulator_get_##field(se::CallState& s) {                              \
        return getField<Type, &ParticleSimulator::field>(s, SE_BIND_SITE(js_tarvo2dx_particle_ParticleSimulator_get_##field)); \
    }                                                                                                         \
    bool js_tarvo2dx_particle_ParticleSimulator_set_##field(se::CallState& s) {                              \
        return setField<Type, &ParticleSimulator::field, convert>(                                            \
            s, SE_BIND_SITE(js_tarvo2dx_particle_ParticleSimulator_set_##field));                             \
    }
#define FLOAT_FIELD_(field) PARTICLE_FIELD_(field, float, fieldFromScript<float>)

PARTICLE_FIELD_(positionType, int32_t, fieldFromScript<int32_t>)
FLOAT_FIELD_(emissionRate)
PARTICLE_FIELD_(totalParticles, uint32_t, countFromScript)
FLOAT_FIELD_(duration)
PARTICLE_FIELD_(emitterMode, int32_t, fieldFromScript<int32_t>)
FLOAT_FIELD_(life)
FLOAT_FIELD_(lifeVar)
FLOAT_FIELD_(startSize)
FLOAT_FIELD_(startSizeVar)
FLOAT_FIELD_(endSize)
FLOAT_FIELD_(endSizeVar)
FLOAT_FIELD_(startSpin)
FLOAT_FIELD_(startSpinVar)
FLOAT_FIELD_(endSpin)
FLOAT_FIELD_(endSpinVar)
FLOAT_FIELD_(angle)
FLOAT_FIELD_(angleVar)
FLOAT_FIELD_(speed)
FLOAT_FIELD_(speedVar)
FLOAT_FIELD_(radialAccel)
FLOAT_FIELD_(radialAccelVar)
FLOAT_FIELD_(tangentialAccel)
FLOAT_FIELD_(tangentialAccelVar)
PARTICLE_FIELD_(rotationIsDir, bool, fieldFromScript<bool>)
FLOAT_FIELD_(startRadius)
FLOAT_FIELD_(startRadiusVar)
FLOAT_FIELD_(endRadius)
FLOAT_FIELD_(endRadiusVar)
FLOAT_FIELD_(rotatePerS)
FLOAT_FIELD_(rotatePerSVar)
FLOAT_FIELD_(aspectRatio)
#undef FLOAT_FIELD_
#undef PARTICLE_FIELD_

// ---- callbacks ----

// A script function the simulator calls: `this` the simulator's script
// object (not kept alive by the callback), the function rooted while any
// copy of the callback lives; only in the engine run that made it.
ParticleSimulator::Callback callbackArg(se::CallState& s) {
    const se::Value& arg = s.args()[0];
    if (!arg.isObject() || !arg.toObject()->isFunction()) {
        return nullptr;
    }
    s.thisObject()->attachObject(arg.toObject());
    auto held = se::HeldFunction::make(arg, se::HeldFunction::Keep::kRooted, s.thisObject());
    return [held]() {
        // Held for the call: the function may replace the callback that holds this.
        const std::shared_ptr<se::HeldFunction> keep = held;
        se::Value result;
        keep->call(se::EmptyValueArray, &result);
    };
}

template <void (ParticleSimulator::*Setter)(ParticleSimulator::Callback)>
bool setCallback(se::CallState& s, const Site& site) {
    ParticleSimulator* self = se::bind::nativeThis<ParticleSimulator>(s, site);
    if (self == nullptr) {
        return false;
    }
    if (s.args().size() != 1) {
        se::bind::reportArgumentCount(site, s.args().size(), 1);
        return false;
    }
    (self->*Setter)(callbackArg(s));
    return true;
}

bool js_tarvo2dx_particle_ParticleSimulator_setStopCallback(se::CallState& s) {
    return setCallback<&ParticleSimulator::setStopCallback>(
        s, SE_BIND_SITE(js_tarvo2dx_particle_ParticleSimulator_setStopCallback));
}
bool js_tarvo2dx_particle_ParticleSimulator_setFinishedCallback(se::CallState& s) {
    return setCallback<&ParticleSimulator::setFinishedCallback>(
        s, SE_BIND_SITE(js_tarvo2dx_particle_ParticleSimulator_setFinishedCallback));
}

// ---- glue ----

void simulatorSetEffect(ParticleSimulator* self, tarvo2d::renderer::EffectBase* effect) { self->setEffect(effect); }
uint32_t simulatorGetParticleCount(ParticleSimulator* self) {
    return static_cast<uint32_t>(self->getParticleCount());
}
void simulatorUpdateUVs(ParticleSimulator* self, std::vector<float> uvs) { self->updateUVs(uvs); }
void simulatorEmitParticle(ParticleSimulator* self, tarvo2d::Vec3 position) { self->emitParticle(position); }
void simulatorUpdate(ParticleSimulator* self, float dt) { self->update(dt); }
void simulatorRender(ParticleSimulator* self, float dt) { self->render(dt); }

#define FIELD_ROW_(field)                                                         \
    SE_ROW_PROPERTY_FUNCS(#field, js_tarvo2dx_particle_ParticleSimulator_get_##field, \
                          js_tarvo2dx_particle_ParticleSimulator_set_##field)

const se::bind::Member kSimulatorMembers[] = {
    SE_ROW_CONSTRUCTOR_DEFAULT(js_tarvo2dx_particle_ParticleSimulator_constructor, jsb_tarvo2d_ParticleSimulator_class,
                               ParticleSimulator),
    SE_ROW_CTOR_METHOD("ctor", js_tarvo2dx_particle_ParticleSimulator_constructor, jsb_tarvo2d_ParticleSimulator_class,
                       ParticleSimulator),
    FIELD_ROW_(positionType), FIELD_ROW_(emissionRate), FIELD_ROW_(totalParticles), FIELD_ROW_(duration),
    FIELD_ROW_(emitterMode), FIELD_ROW_(life), FIELD_ROW_(lifeVar), FIELD_ROW_(startSize), FIELD_ROW_(startSizeVar),
    FIELD_ROW_(endSize), FIELD_ROW_(endSizeVar), FIELD_ROW_(startSpin), FIELD_ROW_(startSpinVar), FIELD_ROW_(endSpin),
    FIELD_ROW_(endSpinVar), FIELD_ROW_(angle), FIELD_ROW_(angleVar), FIELD_ROW_(speed), FIELD_ROW_(speedVar),
    FIELD_ROW_(radialAccel), FIELD_ROW_(radialAccelVar), FIELD_ROW_(tangentialAccel), FIELD_ROW_(tangentialAccelVar),
    FIELD_ROW_(rotationIsDir), FIELD_ROW_(startRadius), FIELD_ROW_(startRadiusVar), FIELD_ROW_(endRadius),
    FIELD_ROW_(endRadiusVar), FIELD_ROW_(rotatePerS), FIELD_ROW_(rotatePerSVar), FIELD_ROW_(aspectRatio),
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
#undef FIELD_ROW_

}  // namespace

bool register_all_tarvo2dx_particle(se::Object* global) {
    se::Object* ns = se::bind::namespaceObject(global, "middleware");
    se::bind::defineClass<ParticleSimulator>("ParticleSimulator", ns, nullptr, kSimulatorMembers,
                                             &jsb_tarvo2d_ParticleSimulator_class, &jsb_tarvo2d_ParticleSimulator_proto);
    defineClassExtend("middleware", "ParticleSimulator");
    ns->decRef();
    return true;
}
