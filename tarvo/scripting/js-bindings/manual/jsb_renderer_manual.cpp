/*
 * Hand-written script bindings for the renderer: stage registration by name, effect initialisation
 * and property setting, camera and light node attachment, camera coordinate conversion and view
 * vectors. Each binding takes its native `this` through se::bind::nativeThis, checks the argument
 * count and converts the arguments. Where a conversion can run script, several bindings look
 * `this` up again before touching the native object. register_all_renderer_manual puts the
 * functions on the `renderer` namespace and on the prototypes of the generated classes, and
 * defines the Config class lazily.
 */
#include "scripting/js-bindings/manual/jsb_renderer_manual.h"

#include "renderer/core/Config.h"
#include "renderer/core/Effect.h"
#include "renderer/core/View.h"
#include "renderer/scene/Camera.h"
#include "renderer/scene/Light.h"
#include "renderer/scene/NodeProxy.h"
#include "scripting/js-bindings/auto/jsb_renderer_auto.h"
#include "scripting/js-bindings/manual/jsb_renderer_conversions.h"
#include "scripting/js-bindings/manual/jsb_renderer_helpers.h"

#include <cstdint>
#include <string>
#include <vector>

using namespace tarvo2d::renderer;  // NOLINT
using se::bind::Site;

// Class slot handed to defineLazyClass for Config; null until that class is set up.
se::ScriptClass* jsb_renderer_Config_class = nullptr;

namespace {

// Reports the count and fails unless exactly `expected` arguments came; e.g. setProperty given 3
// arguments reports 3 against 4 and returns false.
bool exactCount(se::CallState& s, const Site& site, size_t expected) {
    if (s.args().size() != expected) {
        se::bind::reportArgumentCount(site, s.args().size(), expected);
        return false;
    }
    return true;
}

// Logs the call site, then which argument failed, as a 0-based index matching s.args(); the log
// tag reuses the site's line number.
void convertFailed(const Site& site, int index) {
    se::logError("E/jswrapper (%d): jsb: ERROR: File %s: Line: %d, Function: %s\n", site.line, site.file, site.line,
                 site.name);
    se::logError("E/jswrapper (%d): Convert arg%d failed!\n", site.line, index);
}

// Writes x, y, z into the out object and returns it.
bool returnVec3(se::CallState& s, se::Object* out, const tarvo2d::Vec3& v) {
    out->setProperty("x", se::Value(v.x));
    out->setProperty("y", se::Value(v.y));
    out->setProperty("z", se::Value(v.z));
    // The result is the argument object itself, so script gets back the very object it passed,
    // with x, y and z overwritten.
    s.rval().setObject(out);
    return true;
}

// ---- stages ----

bool stageName(se::CallState& s, const Site& site, std::string* name) {
    // Shared first step of the stage bindings: exactly one argument, read as a string; a failed
    // string conversion returns false with no convertFailed message.
    return exactCount(s, site, 1) && seval_to_std_string(s.args()[0], name);
}

bool js_renderer_Config_addStage(se::CallState& s) {
    std::string name;
    if (!stageName(s, SE_BIND_SITE(js_renderer_Config_addStage), &name)) {
        return false;
    }
    // Same native call as the namespace's addStage below; this one is reached as the static
    // Config.addStage.
    Config::addStage(name);
    return true;
}

bool js_renderer_addStage(se::CallState& s) {
    std::string name;
    if (!stageName(s, SE_BIND_SITE(js_renderer_addStage), &name)) {
        return false;
    }
    Config::addStage(name);
    return true;
}

bool js_renderer_getStageID(se::CallState& s) {
    std::string name;
    if (!stageName(s, SE_BIND_SITE(js_renderer_getStageID), &name)) {
        return false;
    }
    s.rval().setInt32(Config::getStageID(name));
    return true;
}

bool js_renderer_getStageIDs(se::CallState& s) {
    const Site site = SE_BIND_SITE(js_renderer_getStageIDs);
    if (!exactCount(s, site, 1)) {
        return false;
    }
    std::vector<std::string> names;
    if (!seval_to_std_vector_string(s.args()[0], &names)) {
        convertFailed(site, 0);
        return false;
    }
    // One value for the whole list of names, returned as an unsigned 32-bit number.
    s.rval().setUint32(Config::getStageIDs(names));
    return true;
}

// ---- effects ----

bool js_renderer_Effect_init(se::CallState& s) {
    const Site site = SE_BIND_SITE(js_renderer_Effect_init);
    Effect* self = se::bind::nativeThis<Effect>(s, site);
    if (self == nullptr) {
        return false;
    }
    tarvo2d::RefVector<Technique*> techniques;
    // A missing first argument and a description that fails to convert both report bad arguments;
    // techniques converted before a failure stay in `techniques` and go with it.
    if (s.args().empty() || !seval_to_EffectAsset(s.args()[0], &techniques)) {
        se::bind::reportBadArguments(site);
        return false;
    }
    // Reading the description can run script: `this` is checked again.
    if (se::bind::nativeThis<Effect>(s, site) != self) {
        return false;
    }
    // init gets a plain vector of the same pointers, while `techniques` still holds its references
    // until this function returns.
    self->init(std::vector<Technique*>(techniques.begin(), techniques.end()));
    return true;
}

// The full address of the native effect, as a double (exact up to 2^53,
// which every user-space address on the supported platforms is below).
bool js_renderer_Effect_self(se::CallState& s) {
    Effect* self = se::bind::nativeThis<Effect>(s, SE_BIND_SITE(js_renderer_Effect_self));
    if (self == nullptr) {
        return false;
    }
    s.rval().setNumber(static_cast<double>(reinterpret_cast<uintptr_t>(self)));
    return true;
}

bool js_renderer_EffectBase_setProperty(se::CallState& s) {
    const Site site = SE_BIND_SITE(js_renderer_EffectBase_setProperty);
    EffectBase* self = se::bind::nativeThis<EffectBase>(s, site);
    if (self == nullptr || !exactCount(s, site, 4)) {
        return false;
    }
    const se::ValueList& args = s.args();
    std::string name;
    seval_to_std_string(args[0], &name);
    int32_t passIndex = 0;
    // -1 selects every pass (see seval_to_Effect_setProperty); a value that is no int32 is refused
    // before anything is set.
    if (!seval_to_int32(args[2], &passIndex)) {
        se::logError("E/jswrapper (%d): jsb: ERROR: File %s: Line: %d, Function: %s\n", site.line, site.file,
                     site.line, site.name);
        se::logError("E/jswrapper (%d): js_renderer_EffectBase_setProperty : passIdx Error\n", site.line);
        return false;
    }
    // Starts false; a fourth argument that does not read as a boolean leaves property writes
    // copying the value.
    bool directly = false;
    seval_to_boolean(args[3], &directly);
    // The conversions above can run script that replaces or frees the wrapped effect, so `this` is
    // taken again.
    if (se::bind::nativeThis<EffectBase>(s, site) != self) {
        return false;
    }
    // Reading array values can run script: the effect stays alive meanwhile.
    self->retain();
    const bool ok = seval_to_Effect_setProperty(name, args[1], self, passIndex, directly);
    self->release();
    // The conversion leaves the pass as it was on failure, so only the bad-arguments report is
    // needed here.
    if (!ok) {
        se::bind::reportBadArguments(site);
        return false;
    }
    return true;
}

// ---- camera and light nodes ----

// The node proxy of a script node ({_proxy: NodeProxy}); false after the
// messages when the node has none or it is no proxy.
bool nodeProxyOf(se::CallState& s, const Site& site, const char* name, NodeProxy** out) {
    // Callers have already checked the argument count, so args[0] exists.
    const se::Value& node = s.args()[0];
    se::Value proxy;
    if (!node.isObject() || !node.toObject()->getProperty("_proxy", &proxy)) {
        se::logError("E/jswrapper (%d): jsb: ERROR: File %s: Line: %d, Function: %s\n", site.line, site.file,
                     site.line, site.name);
        se::logError("E/jswrapper (%d): %s : Cannot find node proxy form Node\n", site.line, name);
        return false;
    }
    // scriptValueToNativePtr does the class check, so a `_proxy` of any other class fails here.
    if (!scriptValueToNativePtr(proxy, out)) {
        se::logError("E/jswrapper (%d): jsb: ERROR: File %s: Line: %d, Function: %s\n", site.line, site.file,
                     site.line, site.name);
        se::logError("E/jswrapper (%d): %s : Invalid Node Proxy\n", site.line, name);
        return false;
    }
    return true;
}

bool js_renderer_Camera_setNode(se::CallState& s) {
    const Site site = SE_BIND_SITE(js_renderer_Camera_setNode);
    Camera* self = se::bind::nativeThis<Camera>(s, site);
    NodeProxy* proxy = nullptr;
    if (self == nullptr || !exactCount(s, site, 1) ||
        !nodeProxyOf(s, site, "js_renderer_Camera_setNode", &proxy)) {
        return false;
    }
    // Reading `_proxy` is a property get, which can run script; `this` is looked up again before
    // setNode.
    if (se::bind::nativeThis<Camera>(s, site) != self) {
        return false;
    }
    self->setNode(proxy);
    return true;
}

bool js_renderer_Light_setNode(se::CallState& s) {
    const Site site = SE_BIND_SITE(js_renderer_Light_setNode);
    Light* self = se::bind::nativeThis<Light>(s, site);
    NodeProxy* proxy = nullptr;
    if (self == nullptr || !exactCount(s, site, 1) || !nodeProxyOf(s, site, "js_renderer_Light_setNode", &proxy)) {
        return false;
    }
    if (se::bind::nativeThis<Light>(s, site) != self) {
        return false;
    }
    self->setNode(proxy);
    return true;
}

// The script node behind the camera's proxy (its `_owner`), or null.
bool js_renderer_Camera_getNode(se::CallState& s) {
    const Site site = SE_BIND_SITE(js_renderer_Camera_getNode);
    Camera* self = se::bind::nativeThis<Camera>(s, site);
    if (self == nullptr) {
        return false;
    }
    // Null is set first, so each early return below answers null rather than an unset value.
    s.rval().setNull();
    NodeProxy* proxy = self->getNode();
    se::Value proxyValue;
    // The proxy is mapped back to its script object; a failed mapping or a value that is no object
    // also leaves null.
    if (proxy == nullptr || !nativePtrToScriptValue(proxy, &proxyValue) || !proxyValue.isObject()) {
        return true;
    }
    se::Value owner;
    if (proxyValue.toObject()->getProperty("_owner", &owner) && owner.isObject()) {
        s.rval() = owner;
    }
    return true;
}

// One body for both directions, kToWorld choosing screenToWorld or worldToScreen at compile time.
// Arguments are (out, point, width, height); e.g. screenToWorld(out, {x: 10, y: 20, z: 0}, 800,
// 600) fills out.x, out.y, out.z and returns out.
template <bool kToWorld>
bool cameraConvert(se::CallState& s, const Site& site) {
    Camera* self = se::bind::nativeThis<Camera>(s, site);
    if (self == nullptr || !exactCount(s, site, 4)) {
        return false;
    }
    const se::ValueList& args = s.args();
    tarvo2d::Vec3 point;
    int32_t width = 0;
    int32_t height = 0;
    if (!seval_to_Vec3(args[1], &point)) {
        convertFailed(site, 1);
        return false;
    }
    if (!seval_to_int32(args[2], &width)) {
        convertFailed(site, 2);
        return false;
    }
    if (!seval_to_int32(args[3], &height)) {
        convertFailed(site, 3);
        return false;
    }
    // Tested after the inputs; only its being an object is required, not its class.
    if (!args[0].isObject()) {
        convertFailed(site, 0);
        return false;
    }
    // seval_to_Vec3 reads properties, which can run script, so `this` is taken again before the
    // camera is used.
    if (se::bind::nativeThis<Camera>(s, site) != self) {
        return false;
    }
    tarvo2d::Vec3 result;
    if (kToWorld) {
        self->screenToWorld(result, point, width, height);
    } else {
        self->worldToScreen(result, point, width, height);
    }
    return returnVec3(s, args[0].toObject(), result);
}

bool js_renderer_Camera_screenToWorld(se::CallState& s) {
    return cameraConvert<true>(s, SE_BIND_SITE(js_renderer_Camera_screenToWorld));
}
bool js_renderer_Camera_worldToScreen(se::CallState& s) {
    return cameraConvert<false>(s, SE_BIND_SITE(js_renderer_Camera_worldToScreen));
}

// ---- views ----

template <bool kForward>
bool viewVector(se::CallState& s, const Site& site) {
    // Same pattern for views: kForward chooses getForward or getPosition, and the one argument is
    // the object that receives x, y and z.
    View* self = se::bind::nativeThis<View>(s, site);
    if (self == nullptr || !exactCount(s, site, 1)) {
        return false;
    }
    if (!s.args()[0].isObject()) {
        convertFailed(site, 0);
        return false;
    }
    tarvo2d::Vec3 result;
    if (kForward) {
        self->getForward(&result);
    } else {
        self->getPosition(&result);
    }
    return returnVec3(s, s.args()[0].toObject(), result);
}

bool js_renderer_View_getForward(se::CallState& s) {
    return viewVector<true>(s, SE_BIND_SITE(js_renderer_View_getForward));
}
bool js_renderer_View_getPosition(se::CallState& s) {
    return viewVector<false>(s, SE_BIND_SITE(js_renderer_View_getPosition));
}

bool js_renderer_Light_extractView(se::CallState& s) {
    const Site site = SE_BIND_SITE(js_renderer_Light_extractView);
    Light* self = se::bind::nativeThis<Light>(s, site);
    if (self == nullptr || !exactCount(s, site, 2)) {
        return false;
    }
    se::bind::Required<View> view;
    // Required<View> refuses null and undefined as well as objects of another class, so view.ptr
    // is non-null when extractView dereferences it.
    if (!se::bind::Arg<se::bind::Required<View>>::from(s.args()[0], &view)) {
        convertFailed(site, 0);
        return false;
    }
    std::vector<std::string> stages;
    // The stage names are read after the view and passed on as a list of strings.
    if (!seval_to_std_vector_string(s.args()[1], &stages)) {
        convertFailed(site, 1);
        return false;
    }
    self->extractView(*view.ptr, stages);
    return true;
}

}  // namespace

bool register_all_renderer_manual(se::Object* global) {
    // Gets the `renderer` namespace object; the reference this function holds is dropped at the
    // end.
    se::Object* ns = se::bind::namespaceObject(global, "renderer");
    // The member tables are static, so they exist for the life of the program rather than this
    // call.
    static const se::bind::Member kConfigMembers[] = {
        SE_ROW_STATIC_FUNC("addStage", js_renderer_Config_addStage),
    };
    // Config gets only the static addStage here, defined lazily with jsb_renderer_Config_class as
    // its class slot.
    se::bind::defineLazyClass<Config>("Config", ns, nullptr, kConfigMembers, &jsb_renderer_Config_class);
    static const se::bind::Member kEffectSelf[] = {SE_ROW_FUNC("self", js_renderer_Effect_self)};
    static const se::bind::Member kLightRows[] = {
        SE_ROW_FUNC("extractView", js_renderer_Light_extractView),
        SE_ROW_FUNC("setNode", js_renderer_Light_setNode),
    };
    static const se::bind::Member kViewRows[] = {
        SE_ROW_FUNC("getForward", js_renderer_View_getForward),
        SE_ROW_FUNC("getPosition", js_renderer_View_getPosition),
    };
    static const se::bind::Member kNamespaceRows[] = {
        SE_ROW_FUNC("addStage", js_renderer_addStage),
        SE_ROW_FUNC("stageIDs", js_renderer_getStageIDs),
        SE_ROW_FUNC("stageID", js_renderer_getStageID),
    };
    static const se::bind::Member kCameraRows[] = {
        SE_ROW_FUNC("setNode", js_renderer_Camera_setNode),
        SE_ROW_FUNC("getNode", js_renderer_Camera_getNode),
        SE_ROW_FUNC("screenToWorld", js_renderer_Camera_screenToWorld),
        SE_ROW_FUNC("worldToScreen", js_renderer_Camera_worldToScreen),
    };
    static const se::bind::Member kEffectInit[] = {SE_ROW_FUNC("init", js_renderer_Effect_init)};
    static const se::bind::Member kEffectBaseRows[] = {
        SE_ROW_FUNC("setProperty", js_renderer_EffectBase_setProperty),
    };
    // Added to each prototype when its class is first reached.
    se::bind::extendPrototype(jsb_renderer_Effect_class, kEffectSelf);
    se::bind::extendPrototype(jsb_renderer_Light_class, kLightRows);
    se::bind::extendPrototype(jsb_renderer_View_class, kViewRows);
    // These go on `renderer` itself, as renderer.addStage, renderer.stageIDs and renderer.stageID.
    se::bind::defineFunctions(ns, kNamespaceRows);
    se::bind::extendPrototype(jsb_renderer_Camera_class, kCameraRows);
    // Effect's prototype is extended a second time, now with init, after self above.
    se::bind::extendPrototype(jsb_renderer_Effect_class, kEffectInit);
    se::bind::extendPrototype(jsb_renderer_EffectBase_class, kEffectBaseRows);
    // Drops this function's reference to the namespace object.
    ns->decRef();
    return true;
}
