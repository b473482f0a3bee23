// Binding tables of the renderer (see the header for the pattern and the
// checks the glue adds).
#include "scripting/js-bindings/auto/jsb_renderer_auto.h"

#include "renderer/core/BaseRenderer.h"
#include "renderer/core/Effect.h"
#include "renderer/core/ForwardRenderer.h"
#include "renderer/core/ProgramLib.h"
#include "renderer/core/View.h"
#include "renderer/gfx/DeviceGraphics.h"
#include "renderer/gfx/FrameBuffer.h"
#include "renderer/gfx/IndexBuffer.h"
#include "renderer/gfx/Texture2D.h"
#include "renderer/gfx/VertexBuffer.h"
#include "renderer/gfx/VertexFormat.h"
#include "renderer/scene/Camera.h"
#include "renderer/scene/Light.h"
#include "renderer/scene/MemPool.h"
#include "renderer/scene/NodeProxy.h"
#include "renderer/scene/RenderDataList.h"
#include "renderer/scene/RenderFlow.h"
#include "renderer/scene/Scene.h"
#include "renderer/scene/assembler/Assembler.h"
#include "renderer/scene/assembler/AssemblerBase.h"
#include "renderer/scene/assembler/AssemblerSprite.h"
#include "renderer/scene/assembler/CustomAssembler.h"
#include "renderer/scene/assembler/MoreAssemblers.h"
#include "scripting/js-bindings/manual/jsb_global_functions.h"
#include "scripting/js-bindings/manual/jsb_interior.h"
#include "scripting/js-bindings/manual/jsb_renderer_conversions.h"
#include "scripting/js-bindings/manual/jsb_renderer_helpers.h"

#include <algorithm>
#include <array>
#include <string>
#include <vector>

using namespace tarvo2d::renderer;  // NOLINT: every bound class lives there
using se::bind::Required;
using se::bind::Site;

// Defines one global class pointer per bound native type, all starting null; registration stores
// the made class into each through its address, and C_ later reads these as parents.
#define JSB_RENDERER_CLASS_DEF_(Name) se::ScriptClass* jsb_renderer_##Name##_class = nullptr;

JSB_RENDERER_CLASS_DEF_(ProgramLib)
JSB_RENDERER_CLASS_DEF_(EffectBase)
JSB_RENDERER_CLASS_DEF_(Camera)
JSB_RENDERER_CLASS_DEF_(AssemblerBase)
JSB_RENDERER_CLASS_DEF_(Assembler)
JSB_RENDERER_CLASS_DEF_(AssemblerSprite)
JSB_RENDERER_CLASS_DEF_(SimpleSprite3D)
JSB_RENDERER_CLASS_DEF_(MemPool)
JSB_RENDERER_CLASS_DEF_(NodeProxy)
JSB_RENDERER_CLASS_DEF_(SimpleSprite2D)
JSB_RENDERER_CLASS_DEF_(SlicedSprite3D)
JSB_RENDERER_CLASS_DEF_(Effect)
JSB_RENDERER_CLASS_DEF_(CustomAssembler)
JSB_RENDERER_CLASS_DEF_(MeshAssembler)
JSB_RENDERER_CLASS_DEF_(MaskAssembler)
JSB_RENDERER_CLASS_DEF_(Light)
JSB_RENDERER_CLASS_DEF_(NodeMemPool)
JSB_RENDERER_CLASS_DEF_(TiledMapAssembler)
JSB_RENDERER_CLASS_DEF_(Particle3DAssembler)
JSB_RENDERER_CLASS_DEF_(BaseRenderer)
JSB_RENDERER_CLASS_DEF_(ForwardRenderer)
JSB_RENDERER_CLASS_DEF_(View)
JSB_RENDERER_CLASS_DEF_(RenderFlow)
JSB_RENDERER_CLASS_DEF_(SlicedSprite2D)
JSB_RENDERER_CLASS_DEF_(EffectVariant)
JSB_RENDERER_CLASS_DEF_(Scene)
JSB_RENDERER_CLASS_DEF_(RenderDataList)
#undef JSB_RENDERER_CLASS_DEF_

namespace se {
namespace bind {
// Lets the generic row machinery convert a script value into a list of program templates, as
// forwardInit's parameter needs, by delegating to the manual conversion and passing its success
// flag back.
template <>
struct Arg<std::vector<ProgramLib::Template>> {
    static bool from(const Value& v, std::vector<ProgramLib::Template>* out) {
        return seval_to_std_vector_ProgramLib_Template(v, out);
    }
};
}  // namespace bind
}  // namespace se

namespace {

// ---- glue --------------------------------------------------------------------------

template <typename T>
se::Value refVectorToScript(const tarvo2d::RefVector<T*>& list) {
    // Wrapping can run no script, but keep the elements alive all the same.
    const tarvo2d::RefVector<T*> copy(list);
    // The array gets one slot per element, filled in the list's order; an empty list gives an
    // empty script array rather than null.
    se::RootedObject array(se::Object::createArrayObject(copy.size()));
    for (size_t i = 0; i < copy.size(); ++i) {
        se::Value element;
        nativePtrToScriptValue(copy[i], &element);
        array->setArrayElement(static_cast<uint32_t>(i), element);
    }
    return se::Value(array.get());
}

// EffectBase
se::Value effectGetDefine(EffectBase* self, std::string name, int32_t passIdx) {
    // A name with no define for that pass comes back as a null pointer; both that and a value the
    // conversion cannot express reach script as null. The row lists -1 for passIdx.
    const tarvo2d::Value* value = self->getDefine(name, passIdx);
    se::Value out;
    if (value == nullptr || !qzvalue_to_seval(*value, &out)) {
        out.setNull();
    }
    return out;
}

// A parameter as script sees it: {name, type, count, value}.
se::Value parameterDescription(const TechniqueParameter& parameter) {
    // Built as a plain object with four properties; type is the parameter's type value cast to a
    // 32-bit integer, and value is whatever TechniqueParameter_to_seval produces.
    se::RootedObject obj(se::Object::createPlainObject());
    obj->setProperty("name", se::Value(parameter.getName()));
    obj->setProperty("type", se::Value(static_cast<int32_t>(parameter.getType())));
    obj->setProperty("count", se::Value(parameter.getCount()));
    se::Value value;
    TechniqueParameter_to_seval(parameter, &value);
    obj->setProperty("value", value);
    return se::Value(obj.get());
}

se::Value effectGetProperty(EffectBase* self, std::string name, int32_t passIdx) {
    const TechniqueParameter* parameter = self->getProperty(name, passIdx);
    // An unknown property answers script null instead of a description object.
    if (parameter == nullptr) {
        se::Value out;
        out.setNull();
        return out;
    }
    return parameterDescription(*parameter);
}

// A pass as script sees it: {programName, stage, defines, states (27 entries
// as the renderer resolves them)}.
se::Value effectGetPasses(EffectBase* self) {
    // Holds its own counted copy of the pass list so every Pass stays alive while the loop wraps
    // it.
    const tarvo2d::RefVector<Pass*> passes(self->getPasses());
    se::RootedObject array(se::Object::createArrayObject(passes.size()));
    for (size_t i = 0; i < passes.size(); ++i) {
        Pass* pass = passes[i];
        se::RootedObject obj(se::Object::createPlainObject());
        obj->setProperty("programName", se::Value(pass->getProgramName()));
        obj->setProperty("stage", se::Value(pass->getStage()));
        // The pass's defines are copied into a tarvo2d::ValueMap, the form qzvaluemap_to_seval
        // takes, and converted once per pass.
        tarvo2d::ValueMap defines(pass->getDefines().begin(), pass->getDefines().end());
        se::Value definesValue;
        qzvaluemap_to_seval(defines, &definesValue);
        obj->setProperty("defines", definesValue);
        // Zero-filled first, so any slot getStates leaves untouched reads 0 in script.
        std::array<int32_t, Pass::STATE_COUNT> states{};
        pass->getStates(states);
        se::RootedObject stateArray(se::Object::createArrayObject(states.size()));
        // Each state lands at the same index in a plain number array.
        for (size_t k = 0; k < states.size(); ++k) {
            stateArray->setArrayElement(static_cast<uint32_t>(k), se::Value(states[k]));
        }
        obj->setProperty("states", se::Value(stateArray.get()));
        // Pass i becomes element i of the result array.
        array->setArrayElement(static_cast<uint32_t>(i), se::Value(obj.get()));
    }
    return se::Value(array.get());
}

// Forwards unchanged; the row lists -1 for passIdx, as it does for the other EffectBase helpers.
void effectDefine(EffectBase* self, std::string name, tarvo2d::Value value, int32_t passIdx) {
    self->define(name, value, passIdx);
}
// Script numbers arrive as int32_t and are narrowed to uint16_t: values 0 to 65535 pass unchanged,
// others wrap modulo 65536, e.g. 65537 becomes 1. The color stays a full uint32_t.
void effectSetBlend(EffectBase* self, bool enabled, int32_t eq, int32_t src, int32_t dst, int32_t alphaEq,
                    int32_t srcAlpha, int32_t dstAlpha, uint32_t color, int32_t passIdx) {
    self->setBlend(enabled, static_cast<uint16_t>(eq), static_cast<uint16_t>(src), static_cast<uint16_t>(dst),
                   static_cast<uint16_t>(alphaEq), static_cast<uint16_t>(srcAlpha), static_cast<uint16_t>(dstAlpha),
                   color, passIdx);
}
// mode takes the same uint16_t narrowing as the blend values.
void effectSetCullMode(EffectBase* self, int32_t mode, int32_t passIdx) {
    self->setCullMode(static_cast<uint16_t>(mode), passIdx);
}
void effectSetDepth(EffectBase* self, bool test, bool write, int32_t func, int32_t passIdx) {
    self->setDepth(test, write, static_cast<uint16_t>(func), passIdx);
}
// ref arrives unsigned and is passed on as int32_t, so 2147483648 or more turns negative
// (4294967295 becomes -1); mask and writeMask already arrive as uint8_t.
void effectSetStencil(EffectBase* self, int32_t func, uint32_t ref, uint8_t mask, int32_t failOp, int32_t zFailOp,
                      int32_t zPassOp, uint8_t writeMask, int32_t passIdx) {
    self->setStencil(static_cast<uint16_t>(func), static_cast<int32_t>(ref), mask, static_cast<uint16_t>(failOp),
                     static_cast<uint16_t>(zFailOp), static_cast<uint16_t>(zPassOp), writeMask, passIdx);
}
void effectSetStencilTest(EffectBase* self, bool enabled, int32_t passIdx) {
    // The native takes an integer flag: true becomes 1, false 0.
    self->setStencilTest(enabled ? 1 : 0, passIdx);
}

// EffectNative
void effectCopy(Effect* self, Required<Effect> other) { self->copy(other); }
// A negative index is dropped without any error; any other index goes to switchTechnique with no
// check here against the number of techniques.
void effectSwitchTechnique(Effect* self, int32_t index) {
    if (index >= 0) {
        self->switchTechnique(static_cast<size_t>(index));
    }
}

// EffectVariant: the variant's script object keeps its effect's alive, so
// getEffect answers the same wrapper while the variant lives.
void keepEffectOf(EffectVariant* variant) {
    // Stores the wrapper of the variant's current effect under "effect" on the variant's own
    // wrapper, replacing the previous one; setEffect, copy and the one-argument constructor each
    // call it after their change.
    keepScriptObject(scriptObjectOf(variant), "effect", scriptObjectOf(variant->getEffect()));
}
void variantSetEffect(EffectVariant* self, Required<Effect> effect) {
    // Native change first, so the link taken next reads the new effect.
    self->setEffect(effect);
    keepEffectOf(self);
}
void variantCopy(EffectVariant* self, Required<EffectVariant> other) {
    // Same order as variantSetEffect: copy, then relink to whatever effect the copy left.
    self->copy(other);
    keepEffectOf(self);
}
Effect* variantGetEffect(EffectVariant* self) { return self->getEffect(); }

// Camera
void cameraSetType(Camera* self, int32_t type) { self->setType(static_cast<uint8_t>(type)); }
// Returns the stage names by value for conversion to a script array.
std::vector<std::string> cameraGetStages(Camera* self) { return self->getStages(); }

// Scene
void sceneAddCamera(Scene* self, Required<Camera> camera) { self->addCamera(camera); }
void sceneAddLight(Scene* self, Required<Light> light) { self->addLight(light); }
void sceneAddView(Scene* self, Required<View> view) { self->addView(view); }
// The index goes straight to the scene with no range check here.
Camera* sceneGetCamera(Scene* self, uint32_t index) { return self->getCamera(index); }
Light* sceneGetLight(Scene* self, uint32_t index) { return self->getLight(index); }
// Counts are narrowed from the native size type to uint32_t for script.
uint32_t sceneGetCameraCount(Scene* self) { return static_cast<uint32_t>(self->getCameraCount()); }
uint32_t sceneGetLightCount(Scene* self) { return static_cast<uint32_t>(self->getLightCount()); }
// Each call answers a fresh script array of camera or light wrappers built by refVectorToScript.
se::Value sceneGetCameras(Scene* self) { return refVectorToScript(self->getCameras()); }
se::Value sceneGetLights(Scene* self) { return refVectorToScript(self->getLights()); }

// Light
tarvo2d::Color3F lightGetColor(Light* self) {
    // Color components x, y and z become r, g and b.
    const tarvo2d::Vec3& c = self->getColor();
    return tarvo2d::Color3F(c.x, c.y, c.z);
}
// Only the first float of the spot angle uniform is handed to script.
float lightGetSpotAngleUniform(Light* self) { return self->getSpotAngleUniform()[0]; }
uint32_t lightGetShadowResolution(Light* self) { return static_cast<uint32_t>(self->getShadowResolution()); }
void lightSetShadowResolution(Light* self, uint32_t size) {
    // Clamped before the signed cast: 3000000000 becomes 2147483647 instead of wrapping to a
    // negative resolution.
    self->setShadowResolution(static_cast<int32_t>(std::min<uint32_t>(size, INT32_MAX)));
}
// The native float is cut to a whole number toward zero, e.g. 2.9 answers 2.
uint32_t lightGetFrustumEdgeFalloff(Light* self) { return static_cast<uint32_t>(self->getFrustumEdgeFalloff()); }
void lightSetFrustumEdgeFalloff(Light* self, uint32_t falloff) {
    // Script gives a whole number that becomes a float; values above 16777216 may round, e.g.
    // 16777217 gives 16777216.
    self->setFrustumEdgeFalloff(static_cast<float>(falloff));
}
// The node's world matrix; a light without a node answers its own.
tarvo2d::Mat4 lightGetWorldMatrix(Light* self) {
    NodeProxy* node = self->getNode();
    return node != nullptr ? node->getWorldMatrix() : self->getWorldMatrix();
}
void lightUpdate(Light* self, Required<DeviceGraphics> device) { self->update(device); }

// ForwardRenderer
bool forwardInit(ForwardRenderer* self, Required<DeviceGraphics> device, std::vector<ProgramLib::Template> templates,
                 Texture2D* defaultTexture, int32_t width, int32_t height) {
    // init replaces the program library: its old wrapper is cut loose as it
    // goes (cutLibraryLoose).
    return self->init(device, templates, defaultTexture, width, height);
}
// The row lists 0.0f for dt.
void forwardRender(ForwardRenderer* self, Required<Scene> scene, float dt) { self->render(scene, dt); }
void forwardRenderCamera(ForwardRenderer* self, Required<Camera> camera, Required<Scene> scene) {
    self->renderCamera(camera, scene);
}

// Assemblers
void assemblerSetDirty(AssemblerBase* self, se::Object* array) { self->setDirty(array); }
void assemblerUpdateEffect(Assembler* self, size_t index, EffectBase* effect) { self->updateEffect(index, effect); }
// Space values keep only their low 8 bits, e.g. 258 becomes 2; setTrailSpace below does the same.
void particle3DSetParticleSpace(Particle3DAssembler* self, int32_t space) {
    self->setParticleSpace(static_cast<uint8_t>(space));
}
void particle3DSetTrailSpace(Particle3DAssembler* self, int32_t space) {
    self->setTrailSpace(static_cast<uint8_t>(space));
}
void customUpdateEffect(CustomAssembler* self, size_t index, EffectBase* effect) { self->updateEffect(index, effect); }
// A mask holds its sub-handles natively (counted; one that would lead back
// to the mask is refused), so their script objects need no link: the
// native objects live as long as the mask. A mesh assembler's node is only
// referred to natively (it may be the node that holds the mesh); the
// node's script object lives as long as the mesh's, through a link the
// script engine's collector sees (so a cycle of them is collected).
void maskSetRenderSubHandle(MaskAssembler* self, AssemblerBase* handle) { self->setRenderSubHandle(handle); }
void maskSetClearSubHandle(MaskAssembler* self, Assembler* handle) { self->setClearSubHandle(handle); }
// Native node set first; then the node's wrapper is stored under "node" on this assembler's
// wrapper, replacing any earlier one.
void meshSetNode(MeshAssembler* self, NodeProxy* node) {
    self->setNode(node);
    keepScriptObject(scriptObjectOf(self), "node", scriptObjectOf(node));
}

// RenderFlow: one frame at a time (a script called from inside the frame,
// a particle callback for one, cannot start another).
bool s_flowRendering = false;

bool js_renderer_RenderFlow_render(se::CallState& s) {
    const Site site = SE_BIND_SITE(js_renderer_RenderFlow_render);
    RenderFlow* self = se::bind::nativeThis<RenderFlow>(s, site);
    if (self == nullptr) {
        return false;
    }
    // The tuple holds a null Camera* for the trailing camera parameter, the value used when script
    // leaves the camera out.
    return se::bind::invoke<void, NodeProxy*, float, Camera*>(
        s, site,
        [self](NodeProxy* root, float dt, Camera* camera) {
            // A nested call logs and returns without rendering; the lambda has no result through
            // which to report the refusal.
            if (s_flowRendering) {
                se::logError("E/jswrapper (%d): js_renderer_RenderFlow_render : a frame is already being rendered\n",
                             __LINE__);
                return;
            }
            // The flag is set only around the native render and cleared once render returns, so a
            // script run from inside the frame sees it set.
            s_flowRendering = true;
            self->render(root, dt, camera);
            s_flowRendering = false;
        },
        std::make_tuple(static_cast<Camera*>(nullptr)));
}

// ---- hand-written constructors and bodies ---------------------------------------

bool js_renderer_ProgramLib_constructor(se::CallState& s) {
    // Takes a device and a template list; arguments past the second are ignored, and any failed
    // conversion reports one bad-arguments error.
    const Site site = SE_BIND_SITE(js_renderer_ProgramLib_constructor);
    const se::ValueList& args = s.args();
    Required<DeviceGraphics> device;
    std::vector<ProgramLib::Template> templates;
    if (args.size() < 2 || !se::bind::Arg<Required<DeviceGraphics>>::from(args[0], &device) ||
        !seval_to_std_vector_ProgramLib_Template(args[1], &templates)) {
        se::bind::reportBadArguments(site);
        return false;
    }
    se::Object* self = s.thisObject();
    // The native is made only after both conversions succeed, so a failure leaves the script
    // object without private data.
    auto* lib = new ProgramLib(device, templates);
    self->setPrivateData(lib);
    // Entered into se::NonRefObjectMap with true, as the Downloader and RenderFlow constructors
    // also do.
    se::NonRefObjectMap::emplace(lib, true);
    return true;
}

// A renderer's library is inside the renderer: freed with it or when init
// replaces it, whatever the collector has done with the library's script
// object so far. Its script object is cut loose as it goes (the one detach
// for objects freed under their script objects), so a later library at the
// same address is never handed it.
void cutLibraryLoose(ProgramLib* lib) { se::bind::detachWithInterior(lib, se::bind::NativeGone::kFreed); }

// getProgramLib: the library stays the renderer's; its wrapper keeps the
// renderer's script object (and so the renderer) alive.
bool js_renderer_BaseRenderer_getProgramLib(se::CallState& s) {
    const Site site = SE_BIND_SITE(js_renderer_BaseRenderer_getProgramLib);
    BaseRenderer* self = se::bind::nativeThis<BaseRenderer>(s, site);
    if (self == nullptr) {
        return false;
    }
    // Takes no arguments; any argument is refused with a count error naming 0 expected.
    if (!s.args().empty()) {
        se::bind::reportArgumentCount(site, s.args().size(), 0);
        return false;
    }
    // The library stays owned by the renderer; wrapWithClass gives it a script object of the
    // ProgramLib class.
    ProgramLib* lib = self->getProgramLib();
    if (!se::bind::wrapWithClass(lib, jsb_renderer_ProgramLib_class, &s.rval())) {
        se::bind::reportBadArguments(site);
        return false;
    }
    // Only an object result can carry the link; a non-object result is returned as it is.
    if (s.rval().isObject()) {
        keepScriptObject(s.rval().toObject(), "renderer", s.thisObject());
    }
    return true;
}

// Base.init(device, templates, defaultTexture) or (device, templates).
bool js_renderer_BaseRenderer_init(se::CallState& s) {
    const Site site = SE_BIND_SITE(js_renderer_BaseRenderer_init);
    BaseRenderer* self = se::bind::nativeThis<BaseRenderer>(s, site);
    if (self == nullptr) {
        return false;
    }
    const se::ValueList& args = s.args();
    Required<DeviceGraphics> device;
    std::vector<ProgramLib::Template> templates;
    Texture2D* texture = nullptr;
    // Accepts two or three arguments; the texture is converted only when a third is given and
    // otherwise stays null. Any failure reports that no overload fits the count.
    if ((args.size() != 2 && args.size() != 3) ||
        !se::bind::Arg<Required<DeviceGraphics>>::from(args[0], &device) ||
        !seval_to_std_vector_ProgramLib_Template(args[1], &templates) ||
        (args.size() == 3 && !scriptValueToNativePtr(args[2], &texture))) {
        se::bind::reportNoOverload(site, args.size());
        return false;
    }
    // Script gets init's boolean result; the call itself succeeds even when init answers false.
    s.rval().setBoolean(self->init(device, templates, texture));
    return true;
}

bool js_renderer_EffectVariant_constructor(se::CallState& s) {
    const Site site = SE_BIND_SITE(js_renderer_EffectVariant_constructor);
    const se::ValueList& args = s.args();
    se::Object* self = s.thisObject();
    // With no arguments the variant starts without an effect and gets no "effect" link.
    if (args.empty()) {
        self->setPrivateData(new EffectVariant());
        return true;
    }
    Required<Effect> effect;
    // Exactly one argument, an Effect, is the only other accepted form.
    if (args.size() != 1 || !se::bind::Arg<Required<Effect>>::from(args[0], &effect)) {
        se::bind::reportNoOverload(site, args.size());
        return false;
    }
    auto* variant = new EffectVariant(effect);
    self->setPrivateData(variant);
    // Links the effect's wrapper only after setPrivateData has attached the variant to this script
    // object.
    keepEffectOf(variant);
    return true;
}

// NodeProxy(unitID, index, id, name): made only for a node the current pool
// holds arrays for, with a render flow present; otherwise nothing is made.
bool js_renderer_NodeProxy_constructor(se::CallState& s) {
    const Site site = SE_BIND_SITE(js_renderer_NodeProxy_constructor);
    const se::ValueList& args = s.args();
    size_t unitID = 0;
    size_t index = 0;
    std::string id;
    std::string name;
    // Each conversion runs before the && with ok, so all four are attempted even after one fails,
    // and one error is reported either way. Arguments past the fourth are ignored.
    bool ok = args.size() >= 4;
    if (ok) {
        ok = seval_to_size(args[0], &unitID) && ok;
        ok = seval_to_size(args[1], &index) && ok;
        ok = seval_to_std_string(args[2], &id) && ok;
        ok = seval_to_std_string(args[3], &name) && ok;
    }
    if (!ok) {
        se::bind::reportBadArguments(site);
        return false;
    }
    // Checks run in this order and only the first failing one is logged; any refusal leaves the
    // script object without a native.
    NodeMemPool* pool = NodeMemPool::getInstance();
    const char* refusal = nullptr;
    if (pool == nullptr) {
        refusal = "there is no node pool";
    } else if (RenderFlow::getInstance() == nullptr) {
        refusal = "there is no render flow";
    } else if (unitID > UINT32_MAX || pool->getNodeUnit(static_cast<uint32_t>(unitID)) == nullptr) {
        refusal = "the unit has no node data";
    } else if (index >= pool->getNodeUnit(static_cast<uint32_t>(unitID))->capacity()) {
        refusal = "the index lies past the unit's arrays";
    }
    // Refusals are logged with unit and index and return false without the bad-arguments report
    // used for conversion failures.
    if (refusal != nullptr) {
        se::logError("E/jswrapper (%d): js_renderer_NodeProxy_constructor : %s (unit %zu, index %zu)\n", __LINE__,
                     refusal, unitID, index);
        return false;
    }
    // unitID was bounded to UINT32_MAX above, so its cast keeps the value.
    s.thisObject()->setPrivateData(
        new NodeProxy(static_cast<uint32_t>(unitID), static_cast<uint32_t>(index), id, name));
    return true;
}

bool js_renderer_RenderFlow_constructor(se::CallState& s) {
    const Site site = SE_BIND_SITE(js_renderer_RenderFlow_constructor);
    const se::ValueList& args = s.args();
    Required<DeviceGraphics> device;
    Required<Scene> scene;
    Required<ForwardRenderer> forward;
    // Same pattern as the NodeProxy constructor: all three conversions are tried, extras past the
    // third are ignored, and one bad-arguments report covers any failure.
    bool ok = args.size() >= 3;
    if (ok) {
        ok = se::bind::Arg<Required<DeviceGraphics>>::from(args[0], &device) && ok;
        ok = se::bind::Arg<Required<Scene>>::from(args[1], &scene) && ok;
        ok = se::bind::Arg<Required<ForwardRenderer>>::from(args[2], &forward) && ok;
    }
    if (!ok) {
        se::bind::reportBadArguments(site);
        return false;
    }
    se::Object* self = s.thisObject();
    // Built only after every conversion succeeded, then registered in se::NonRefObjectMap like the
    // ProgramLib constructor's library.
    auto* flow = new RenderFlow(device, scene, forward);
    self->setPrivateData(flow);
    se::NonRefObjectMap::emplace(flow, true);
    // The flow uses all three every frame: their wrappers live as long.
    keepScriptObject(self, "device", scriptObjectOf(device.ptr));
    keepScriptObject(self, "scene", scriptObjectOf(scene.ptr));
    // Each link has its own property name, so the three coexist on the flow's wrapper.
    keepScriptObject(self, "renderer", scriptObjectOf(forward.ptr));
    return true;
}

// updateNodeData(unitID, eleven typed arrays): each array must be a typed
// array holding as many nodes as the dirty array.
bool js_renderer_NodeMemPool_updateNodeData(se::CallState& s) {
    const Site site = SE_BIND_SITE(js_renderer_NodeMemPool_updateNodeData);
    NodeMemPool* self = se::bind::nativeThis<NodeMemPool>(s, site);
    if (self == nullptr) {
        return false;
    }
    const se::ValueList& args = s.args();
    // The count must be exact, one unit id plus one array per node slot; fewer or more is refused
    // before any conversion.
    if (args.size() != NODE_SLOT_COUNT + 1) {
        se::bind::reportArgumentCount(site, args.size(), NODE_SLOT_COUNT + 1);
        return false;
    }
    size_t unitID = 0;
    // The unit id must fit in 32 bits so the later cast keeps it; 4294967296 is refused.
    bool ok = seval_to_size(args[0], &unitID) && unitID <= UINT32_MAX;
    se::Object* arrays[NODE_SLOT_COUNT] = {};
    size_t nodes[NODE_SLOT_COUNT] = {};
    // Every slot is checked even after a failure; a bad slot leaves its array null and its node
    // count 0, and ok being false stops before either is used.
    for (size_t i = 0; i < NODE_SLOT_COUNT; ++i) {
        const se::Value& v = args[i + 1];
        uint8_t* data = nullptr;
        size_t bytes = 0;
        // Only objects that are typed arrays whose data pointer and byte length can be read are
        // accepted.
        if (!v.isObject() || !v.toObject()->isTypedArray() || !v.toObject()->getTypedArrayData(&data, &bytes)) {
            ok = false;
            continue;
        }
        arrays[i] = v.toObject();
        // Whole nodes only: with 8 bytes per node, a 100-byte array holds 12 nodes and its last 4
        // bytes go unused.
        nodes[i] = bytes / kNodeSlotBytes[i];
    }
    if (!ok) {
        se::bind::reportBadArguments(site);
        return false;
    }
    // Slot 0 sets the count and each other slot must hold at least as many nodes, more being
    // allowed; e.g. 10 in slot 0 and 9 in slot 3 logs "array 4 holds 9 nodes, the unit 10" and
    // refuses the update.
    for (size_t i = 1; i < NODE_SLOT_COUNT; ++i) {
        if (nodes[i] < nodes[0]) {
            se::logError(
                "E/jswrapper (%d): js_renderer_NodeMemPool_updateNodeData : array %zu holds %zu nodes, the unit %zu\n",
                __LINE__, i + 1, nodes[i], nodes[0]);
            return false;
        }
    }
    // The pool receives the script array objects themselves, in slot order.
    self->updateNodeData(static_cast<uint32_t>(unitID), arrays);
    return true;
}

// ---- tables --------------------------------------------------------------------------

using BaseProgramLibGetter = ProgramLib* (BaseRenderer::*)() const;

// ProgramLib uses the hand-written constructor; define is bound straight to the native method.
const se::bind::Member kProgramLibMembers[] = {
    SE_ROW_CONSTRUCTOR_FUNC(js_renderer_ProgramLib_constructor, jsb_renderer_ProgramLib_class),
    SE_ROW_METHOD("define", js_renderer_ProgramLib_define, &ProgramLib::define),
    SE_ROW_FINALIZER(js_tarvo2d_renderer_ProgramLib_finalize, ProgramLib),
};

// No constructor row here. Each _DEFAULTS row lists one value per trailing parameter in type and
// order, e.g. setDepth's false, false, 513, -1 line up with test, write, func and passIdx, and
// setBlend lists one for every parameter after self.
const se::bind::Member kEffectBaseMembers[] = {
    SE_ROW_METHOD_FN_DEFAULTS("define", js_renderer_EffectBase_define, &effectDefine, int32_t(-1)),
    SE_ROW_METHOD_FN_DEFAULTS("getDefine", js_renderer_EffectBase_getDefine, &effectGetDefine, int32_t(-1)),
    // One form only, as an overload: another count logs the short wrong-number line.
    SE_ROW_OVERLOADS("getPasses", js_renderer_EffectBase_getPasses, &effectGetPasses),
    SE_ROW_METHOD_FN_DEFAULTS("getProperty", js_renderer_EffectBase_getProperty, &effectGetProperty, int32_t(-1)),
    SE_ROW_METHOD_FN_DEFAULTS("setBlend", js_renderer_EffectBase_setBlend, &effectSetBlend, false, int32_t(32774),
                              int32_t(1), int32_t(0), int32_t(32774), int32_t(1), int32_t(0), uint32_t(4294967295u),
                              int32_t(-1)),
    SE_ROW_METHOD_FN_DEFAULTS("setCullMode", js_renderer_EffectBase_setCullMode, &effectSetCullMode, int32_t(-1)),
    SE_ROW_METHOD_FN_DEFAULTS("setDepth", js_renderer_EffectBase_setDepth, &effectSetDepth, false, false,
                              int32_t(513), int32_t(-1)),
    SE_ROW_METHOD_FN_DEFAULTS("setStencil", js_renderer_EffectBase_setStencil, &effectSetStencil, int32_t(519),
                              uint32_t(0), uint8_t(255), int32_t(7680), int32_t(7680), int32_t(7680), uint8_t(255),
                              int32_t(-1)),
    SE_ROW_METHOD_FN_DEFAULTS("setStencilTest", js_renderer_EffectBase_setStencilTest, &effectSetStencilTest,
                              int32_t(-1)),
};

// Most rows bind Camera methods directly; getStages and setType go through helpers, the latter
// keeping only the low 8 bits of the type, so 258 becomes 2.
const se::bind::Member kCameraMembers[] = {
    SE_ROW_CONSTRUCTOR_DEFAULT(js_renderer_Camera_constructor, jsb_renderer_Camera_class, Camera),
    SE_ROW_METHOD("getClearFlags", js_renderer_Camera_getClearFlags, &Camera::getClearFlags),
    SE_ROW_METHOD("setClearFlags", js_renderer_Camera_setClearFlags, &Camera::setClearFlags),
    SE_ROW_METHOD("getCullingMask", js_renderer_Camera_getCullingMask, &Camera::getCullingMask),
    SE_ROW_METHOD("setCullingMask", js_renderer_Camera_setCullingMask, &Camera::setCullingMask),
    SE_ROW_METHOD("getDepth", js_renderer_Camera_getDepth, &Camera::getDepth),
    SE_ROW_METHOD("setDepth", js_renderer_Camera_setDepth, &Camera::setDepth),
    SE_ROW_METHOD("getFar", js_renderer_Camera_getFar, &Camera::getFar),
    SE_ROW_METHOD("setFar", js_renderer_Camera_setFar, &Camera::setFar),
    SE_ROW_METHOD("getFov", js_renderer_Camera_getFov, &Camera::getFov),
    SE_ROW_METHOD("setFov", js_renderer_Camera_setFov, &Camera::setFov),
    SE_ROW_METHOD("getFrameBuffer", js_renderer_Camera_getFrameBuffer, &Camera::getFrameBuffer),
    SE_ROW_METHOD("setFrameBuffer", js_renderer_Camera_setFrameBuffer, &Camera::setFrameBuffer),
    SE_ROW_METHOD("getNear", js_renderer_Camera_getNear, &Camera::getNear),
    SE_ROW_METHOD("setNear", js_renderer_Camera_setNear, &Camera::setNear),
    SE_ROW_METHOD("getOrthoHeight", js_renderer_Camera_getOrthoHeight, &Camera::getOrthoHeight),
    SE_ROW_METHOD("setOrthoHeight", js_renderer_Camera_setOrthoHeight, &Camera::setOrthoHeight),
    SE_ROW_METHOD("getPriority", js_renderer_Camera_getPriority, &Camera::getPriority),
    SE_ROW_METHOD("setPriority", js_renderer_Camera_setPriority, &Camera::setPriority),
    SE_ROW_METHOD_FN("getStages", js_renderer_Camera_getStages, &cameraGetStages),
    SE_ROW_METHOD("setStages", js_renderer_Camera_setStages, &Camera::setStages),
    SE_ROW_METHOD("getStencil", js_renderer_Camera_getStencil, &Camera::getStencil),
    SE_ROW_METHOD("setStencil", js_renderer_Camera_setStencil, &Camera::setStencil),
    SE_ROW_METHOD("getType", js_renderer_Camera_getType, &Camera::getType),
    SE_ROW_METHOD_FN("setType", js_renderer_Camera_setType, &cameraSetType),
    SE_ROW_METHOD("setColor", js_renderer_Camera_setColor, &Camera::setColor),
    SE_ROW_METHOD("setRect", js_renderer_Camera_setRect, &Camera::setRect),
    SE_ROW_METHOD("setWorldMatrix", js_renderer_Camera_setWorldMatrix, &Camera::setWorldMatrix),
    SE_ROW_FINALIZER(js_tarvo2d_renderer_Camera_finalize, Camera),
};

// Every assembler class: constructor, `ctor`, finalizer.
#define ASSEMBLER_ROWS_(Native)                                                                              \
    SE_ROW_CONSTRUCTOR_DEFAULT(js_renderer_##Native##_constructor, jsb_renderer_##Native##_class, Native),  \
        SE_ROW_CTOR_METHOD("ctor", js_renderer_##Native##_constructor, jsb_renderer_##Native##_class, Native), \
        SE_ROW_FINALIZER(js_tarvo2d_renderer_##Native##_finalize, Native)

// The three rows from ASSEMBLER_ROWS_ come first in each assembler table; the "ctor" row binds the
// same constructor function as a script method as well.
const se::bind::Member kAssemblerBaseMembers[] = {
    ASSEMBLER_ROWS_(AssemblerBase),
    SE_ROW_METHOD_FN("setDirty", js_renderer_AssemblerBase_setDirty, &assemblerSetDirty),
    SE_ROW_METHOD("disableDirty", js_renderer_AssemblerBase_disableDirty, &AssemblerBase::disableDirty),
    SE_ROW_METHOD("isDirty", js_renderer_AssemblerBase_isDirty, &AssemblerBase::isDirty),
    SE_ROW_METHOD("setUseModel", js_renderer_AssemblerBase_setUseModel, &AssemblerBase::setUseModel),
    SE_ROW_METHOD("reset", js_renderer_AssemblerBase_reset, &AssemblerBase::reset),
};

// updateEffect goes through assemblerUpdateEffect; the other rows bind Assembler methods directly.
const se::bind::Member kAssemblerMembers[] = {
    ASSEMBLER_ROWS_(Assembler),
    SE_ROW_METHOD("setRenderDataList", js_renderer_Assembler_setRenderDataList, &Assembler::setRenderDataList),
    SE_ROW_METHOD("setVertexFormat", js_renderer_Assembler_setVertexFormat, &Assembler::setVertexFormat),
    SE_ROW_METHOD_FN("updateEffect", js_renderer_Assembler_updateEffect, &assemblerUpdateEffect),
    SE_ROW_METHOD("updateVerticesRange", js_renderer_Assembler_updateVerticesRange, &Assembler::updateVerticesRange),
    SE_ROW_METHOD("updateIndicesRange", js_renderer_Assembler_updateIndicesRange, &Assembler::updateIndicesRange),
    SE_ROW_METHOD("updateMeshIndex", js_renderer_Assembler_updateMeshIndex, &Assembler::updateMeshIndex),
    SE_ROW_METHOD("ignoreOpacityFlag", js_renderer_Assembler_ignoreOpacityFlag, &Assembler::ignoreOpacityFlag),
    SE_ROW_METHOD("isIgnoreOpacityFlag", js_renderer_Assembler_isIgnoreOpacityFlag, &Assembler::isIgnoreOpacityFlag),
    SE_ROW_METHOD("ignoreWorldMatrix", js_renderer_Assembler_ignoreWorldMatrix, &Assembler::ignoreWorldMatrix),
};

// AssemblerSprite adds setLocalData on top of the shared rows.
const se::bind::Member kAssemblerSpriteMembers[] = {
    ASSEMBLER_ROWS_(AssemblerSprite),
    SE_ROW_METHOD("setLocalData", js_renderer_AssemblerSprite_setLocalData, &AssemblerSprite::setLocalData),
};

// These four tables hold only the shared rows; their other members come from the parent class
// given at registration.
const se::bind::Member kSimpleSprite3DMembers[] = {ASSEMBLER_ROWS_(SimpleSprite3D)};
const se::bind::Member kSimpleSprite2DMembers[] = {ASSEMBLER_ROWS_(SimpleSprite2D)};
const se::bind::Member kSlicedSprite3DMembers[] = {ASSEMBLER_ROWS_(SlicedSprite3D)};
const se::bind::Member kSlicedSprite2DMembers[] = {ASSEMBLER_ROWS_(SlicedSprite2D)};

// updateCommonData is bound with its return and parameter types spelled out: void, a uint32_t and
// two script objects.
const se::bind::Member kMemPoolMembers[] = {
    SE_ROW_CONSTRUCTOR_DEFAULT(js_renderer_MemPool_constructor, jsb_renderer_MemPool_class, MemPool),
    SE_ROW_METHOD_AS("updateCommonData", js_renderer_MemPool_updateCommonData, &MemPool::updateCommonData, void,
                     uint32_t, se::Object*, se::Object*),
    SE_ROW_METHOD("removeCommonData", js_renderer_MemPool_removeCommonData, &MemPool::removeCommonData),
    SE_ROW_FINALIZER(js_tarvo2d_renderer_MemPool_finalize, MemPool),
};

// The constructor row points at the checking constructor above; the other rows bind NodeProxy
// methods directly.
const se::bind::Member kNodeProxyMembers[] = {
    SE_ROW_CONSTRUCTOR_FUNC(js_renderer_NodeProxy_constructor, jsb_renderer_NodeProxy_class),
    SE_ROW_METHOD("setAssembler", js_renderer_NodeProxy_setAssembler, &NodeProxy::setAssembler),
    SE_ROW_METHOD("clearAssembler", js_renderer_NodeProxy_clearAssembler, &NodeProxy::clearAssembler),
    SE_ROW_METHOD("destroyImmediately", js_renderer_NodeProxy_destroyImmediately, &NodeProxy::destroyImmediately),
    SE_ROW_METHOD("notifyUpdateParent", js_renderer_NodeProxy_notifyUpdateParent, &NodeProxy::notifyUpdateParent),
    SE_ROW_METHOD("enableVisit", js_renderer_NodeProxy_enableVisit, &NodeProxy::enableVisit),
    SE_ROW_METHOD("disableVisit", js_renderer_NodeProxy_disableVisit, &NodeProxy::disableVisit),
    SE_ROW_METHOD("switchTraverseToRender", js_renderer_NodeProxy_switchTraverseToRender,
                  &NodeProxy::switchTraverseToRender),
    SE_ROW_METHOD("switchTraverseToVisit", js_renderer_NodeProxy_switchTraverseToVisit,
                  &NodeProxy::switchTraverseToVisit),
    SE_ROW_METHOD("isValid", js_renderer_NodeProxy_isValid, &NodeProxy::isValid),
    SE_ROW_METHOD("getLocalMatrix", js_renderer_NodeProxy_getLocalMatrix, &NodeProxy::getLocalMatrix),
    SE_ROW_METHOD("setName", js_renderer_NodeProxy_setName, &NodeProxy::setName),
    SE_ROW_FINALIZER(js_tarvo2d_renderer_NodeProxy_finalize, NodeProxy),
};

// Bound under the script name EffectNative; copy and switchTechnique go through helpers, the
// latter dropping negative indices.
const se::bind::Member kEffectMembers[] = {
    SE_ROW_CONSTRUCTOR_DEFAULT(js_renderer_Effect_constructor, jsb_renderer_Effect_class, Effect),
    SE_ROW_METHOD("clear", js_renderer_Effect_clear, &Effect::clear),
    SE_ROW_METHOD_FN("copy", js_renderer_Effect_copy, &effectCopy),
    SE_ROW_METHOD_FN("switchTechnique", js_renderer_Effect_switchTechnique, &effectSwitchTechnique),
    SE_ROW_FINALIZER(js_tarvo2d_renderer_Effect_finalize, Effect),
};

// updateEffect goes through its helper here too, as in the Assembler table.
const se::bind::Member kCustomAssemblerMembers[] = {
    ASSEMBLER_ROWS_(CustomAssembler),
    SE_ROW_METHOD_FN("updateEffect", js_renderer_CustomAssembler_updateEffect, &customUpdateEffect),
    SE_ROW_METHOD("updateIABuffer", js_renderer_CustomAssembler_updateIABuffer, &CustomAssembler::updateIABuffer),
    SE_ROW_METHOD("clearEffect", js_renderer_CustomAssembler_clearEffect, &CustomAssembler::clearEffect),
};

// setNode goes through meshSetNode so the node's wrapper gets linked.
const se::bind::Member kMeshAssemblerMembers[] = {
    ASSEMBLER_ROWS_(MeshAssembler),
    SE_ROW_METHOD_FN("setNode", js_renderer_MeshAssembler_setNode, &meshSetNode),
    SE_ROW_METHOD("updateIAData", js_renderer_MeshAssembler_updateIAData, &MeshAssembler::updateIAData),
};

// The sub-handle setters go through helpers that add no script link.
const se::bind::Member kMaskAssemblerMembers[] = {
    ASSEMBLER_ROWS_(MaskAssembler),
    SE_ROW_METHOD("setMaskInverted", js_renderer_MaskAssembler_setMaskInverted, &MaskAssembler::setMaskInverted),
    SE_ROW_METHOD("getMaskInverted", js_renderer_MaskAssembler_getMaskInverted, &MaskAssembler::getMaskInverted),
    SE_ROW_METHOD("setImageStencil", js_renderer_MaskAssembler_setImageStencil, &MaskAssembler::setImageStencil),
    SE_ROW_METHOD_FN("setClearSubHandle", js_renderer_MaskAssembler_setClearSubHandle, &maskSetClearSubHandle),
    SE_ROW_METHOD_FN("setRenderSubHandle", js_renderer_MaskAssembler_setRenderSubHandle, &maskSetRenderSubHandle),
};

// getViewProjMatrix and getViewPorjMatrix are two script names for the same native method; the _FN
// rows use the light helpers above for conversions and for the node's world matrix.
const se::bind::Member kLightMembers[] = {
    SE_ROW_CONSTRUCTOR_DEFAULT(js_renderer_Light_constructor, jsb_renderer_Light_class, Light),
    SE_ROW_METHOD("getType", js_renderer_Light_getType, &Light::getType),
    SE_ROW_METHOD("setType", js_renderer_Light_setType, &Light::setType),
    SE_ROW_METHOD_FN("getColor", js_renderer_Light_getColor, &lightGetColor),
    SE_ROW_METHOD("setColor", js_renderer_Light_setColor, &Light::setColor),
    SE_ROW_METHOD("getIntensity", js_renderer_Light_getIntensity, &Light::getIntensity),
    SE_ROW_METHOD("setIntensity", js_renderer_Light_setIntensity, &Light::setIntensity),
    SE_ROW_METHOD("getRange", js_renderer_Light_getRange, &Light::getRange),
    SE_ROW_METHOD("setRange", js_renderer_Light_setRange, &Light::setRange),
    SE_ROW_METHOD("getSpotAngle", js_renderer_Light_getSpotAngle, &Light::getSpotAngle),
    SE_ROW_METHOD("setSpotAngle", js_renderer_Light_setSpotAngle, &Light::setSpotAngle),
    SE_ROW_METHOD("getSpotExp", js_renderer_Light_getSpotExp, &Light::getSpotExp),
    SE_ROW_METHOD("setSpotExp", js_renderer_Light_setSpotExp, &Light::setSpotExp),
    SE_ROW_METHOD("getShadowType", js_renderer_Light_getShadowType, &Light::getShadowType),
    SE_ROW_METHOD("setShadowType", js_renderer_Light_setShadowType, &Light::setShadowType),
    SE_ROW_METHOD_FN("getShadowResolution", js_renderer_Light_getShadowResolution, &lightGetShadowResolution),
    SE_ROW_METHOD_FN("setShadowResolution", js_renderer_Light_setShadowResolution, &lightSetShadowResolution),
    SE_ROW_METHOD("getShadowBias", js_renderer_Light_getShadowBias, &Light::getShadowBias),
    SE_ROW_METHOD("setShadowBias", js_renderer_Light_setShadowBias, &Light::setShadowBias),
    SE_ROW_METHOD("getShadowDarkness", js_renderer_Light_getShadowDarkness, &Light::getShadowDarkness),
    SE_ROW_METHOD("setShadowDarkness", js_renderer_Light_setShadowDarkness, &Light::setShadowDarkness),
    SE_ROW_METHOD("getShadowMinDepth", js_renderer_Light_getShadowMinDepth, &Light::getShadowMinDepth),
    SE_ROW_METHOD("setShadowMinDepth", js_renderer_Light_setShadowMinDepth, &Light::setShadowMinDepth),
    SE_ROW_METHOD("getShadowMaxDepth", js_renderer_Light_getShadowMaxDepth, &Light::getShadowMaxDepth),
    SE_ROW_METHOD("setShadowMaxDepth", js_renderer_Light_setShadowMaxDepth, &Light::setShadowMaxDepth),
    SE_ROW_METHOD("getShadowDepthScale", js_renderer_Light_getShadowDepthScale, &Light::getShadowDepthScale),
    SE_ROW_METHOD("setShadowDepthScale", js_renderer_Light_setShadowDepthScale, &Light::setShadowDepthScale),
    SE_ROW_METHOD_FN("getFrustumEdgeFalloff", js_renderer_Light_getFrustumEdgeFalloff, &lightGetFrustumEdgeFalloff),
    SE_ROW_METHOD_FN("setFrustumEdgeFalloff", js_renderer_Light_setFrustumEdgeFalloff, &lightSetFrustumEdgeFalloff),
    SE_ROW_METHOD("setShadowFrustumSize", js_renderer_Light_setShadowFrustumSize, &Light::setShadowFrustumSize),
    SE_ROW_METHOD("getColorUniform", js_renderer_Light_getColorUniform, &Light::getColorUniform),
    SE_ROW_METHOD("getDirectionUniform", js_renderer_Light_getDirectionUniform, &Light::getDirectionUniform),
    SE_ROW_METHOD("getPositionUniform", js_renderer_Light_getPositionUniform, &Light::getPositionUniform),
    SE_ROW_METHOD_FN("getSpotAngleUniform", js_renderer_Light_getSpotAngleUniform, &lightGetSpotAngleUniform),
    SE_ROW_METHOD("getViewProjMatrix", js_renderer_Light_getViewProjMatrix, &Light::getViewProjMatrix),
    SE_ROW_METHOD("getViewPorjMatrix", js_renderer_Light_getViewPorjMatrix, &Light::getViewProjMatrix),
    SE_ROW_METHOD_FN("getWorldMatrix", js_renderer_Light_getWorldMatrix, &lightGetWorldMatrix),
    SE_ROW_METHOD("setWorldMatrix", js_renderer_Light_setWorldMatrix, &Light::setWorldMatrix),
    SE_ROW_METHOD("getShadowMap", js_renderer_Light_getShadowMap, &Light::getShadowMap),
    SE_ROW_METHOD_FN("update", js_renderer_Light_update, &lightUpdate),
    SE_ROW_FINALIZER(js_tarvo2d_renderer_Light_finalize, Light),
};

// updateNodeData is a raw function row because its body checks the arguments itself.
const se::bind::Member kNodeMemPoolMembers[] = {
    SE_ROW_CONSTRUCTOR_DEFAULT(js_renderer_NodeMemPool_constructor, jsb_renderer_NodeMemPool_class, NodeMemPool),
    SE_ROW_FUNC("updateNodeData", js_renderer_NodeMemPool_updateNodeData),
    SE_ROW_METHOD("removeNodeData", js_renderer_NodeMemPool_removeNodeData, &NodeMemPool::removeNodeData),
    SE_ROW_FINALIZER(js_tarvo2d_renderer_NodeMemPool_finalize, NodeMemPool),
};

const se::bind::Member kTiledMapAssemblerMembers[] = {
    ASSEMBLER_ROWS_(TiledMapAssembler),
    SE_ROW_METHOD("updateNodes", js_renderer_TiledMapAssembler_updateNodes, &TiledMapAssembler::updateNodes),
    SE_ROW_METHOD("clearNodes", js_renderer_TiledMapAssembler_clearNodes, &TiledMapAssembler::clearNodes),
};

const se::bind::Member kParticle3DAssemblerMembers[] = {
    ASSEMBLER_ROWS_(Particle3DAssembler),
    SE_ROW_METHOD_FN("setParticleSpace", js_renderer_Particle3DAssembler_setParticleSpace, &particle3DSetParticleSpace),
    SE_ROW_METHOD_FN("setTrailSpace", js_renderer_Particle3DAssembler_setTrailSpace, &particle3DSetTrailSpace),
    SE_ROW_METHOD("setTrailModuleEnable", js_renderer_Particle3DAssembler_setTrailModuleEnable,
                  &Particle3DAssembler::setTrailModuleEnable),
    SE_ROW_METHOD("setTrailVertexFormat", js_renderer_Particle3DAssembler_setTrailVertexFormat,
                  &Particle3DAssembler::setTrailVertexFormat),
};

// Both methods are hand-written functions; the class is named Base in script.
const se::bind::Member kBaseRendererMembers[] = {
    SE_ROW_CONSTRUCTOR_DEFAULT(js_renderer_BaseRenderer_constructor, jsb_renderer_BaseRenderer_class, BaseRenderer),
    SE_ROW_FUNC("getProgramLib", js_renderer_BaseRenderer_getProgramLib),
    SE_ROW_FUNC("init", js_renderer_BaseRenderer_init),
    SE_ROW_FINALIZER(js_tarvo2d_renderer_BaseRenderer_finalize, BaseRenderer),
};

// init goes through forwardInit with device, templates, default texture, width and height; render
// lists 0.0f for dt.
const se::bind::Member kForwardRendererMembers[] = {
    SE_ROW_CONSTRUCTOR_DEFAULT(js_renderer_ForwardRenderer_constructor, jsb_renderer_ForwardRenderer_class,
                               ForwardRenderer),
    SE_ROW_METHOD_FN("init", js_renderer_ForwardRenderer_init, &forwardInit),
    SE_ROW_METHOD_FN_DEFAULTS("render", js_renderer_ForwardRenderer_render, &forwardRender, 0.0f),
    SE_ROW_METHOD_FN("renderCamera", js_renderer_ForwardRenderer_renderCamera, &forwardRenderCamera),
    SE_ROW_FINALIZER(js_tarvo2d_renderer_ForwardRenderer_finalize, ForwardRenderer),
};

const se::bind::Member kViewMembers[] = {
    SE_ROW_CONSTRUCTOR_DEFAULT(js_renderer_View_constructor, jsb_renderer_View_class, View),
    SE_ROW_FINALIZER(js_tarvo2d_renderer_View_finalize, View),
};

// render is the guarded raw function above, not a method row.
const se::bind::Member kRenderFlowMembers[] = {
    SE_ROW_CONSTRUCTOR_FUNC(js_renderer_RenderFlow_constructor, jsb_renderer_RenderFlow_class),
    SE_ROW_FUNC("render", js_renderer_RenderFlow_render),
    SE_ROW_FINALIZER(js_tarvo2d_renderer_RenderFlow_finalize, RenderFlow),
};

// copy and setEffect refresh the "effect" link after the native change; getEffect answers the
// current effect.
const se::bind::Member kEffectVariantMembers[] = {
    SE_ROW_CONSTRUCTOR_FUNC(js_renderer_EffectVariant_constructor, jsb_renderer_EffectVariant_class),
    SE_ROW_METHOD_FN("copy", js_renderer_EffectVariant_copy, &variantCopy),
    SE_ROW_METHOD_FN("getEffect", js_renderer_EffectVariant_getEffect, &variantGetEffect),
    SE_ROW_METHOD_FN("setEffect", js_renderer_EffectVariant_setEffect, &variantSetEffect),
    SE_ROW_METHOD("updateHash", js_renderer_EffectVariant_updateHash, &EffectVariant::updateHash),
    SE_ROW_FINALIZER(js_tarvo2d_renderer_EffectVariant_finalize, EffectVariant),
};

// The add, get and count members go through helpers; remove, reset, setDebugCamera and sortCameras
// bind directly.
const se::bind::Member kSceneMembers[] = {
    SE_ROW_CONSTRUCTOR_DEFAULT(js_renderer_Scene_constructor, jsb_renderer_Scene_class, Scene),
    SE_ROW_METHOD_FN("addCamera", js_renderer_Scene_addCamera, &sceneAddCamera),
    SE_ROW_METHOD_FN("addLight", js_renderer_Scene_addLight, &sceneAddLight),
    SE_ROW_METHOD_FN("addView", js_renderer_Scene_addView, &sceneAddView),
    SE_ROW_METHOD_FN("getCamera", js_renderer_Scene_getCamera, &sceneGetCamera),
    SE_ROW_METHOD_FN("getCameraCount", js_renderer_Scene_getCameraCount, &sceneGetCameraCount),
    SE_ROW_METHOD_FN("getCameras", js_renderer_Scene_getCameras, &sceneGetCameras),
    SE_ROW_METHOD_FN("getLight", js_renderer_Scene_getLight, &sceneGetLight),
    SE_ROW_METHOD_FN("getLightCount", js_renderer_Scene_getLightCount, &sceneGetLightCount),
    SE_ROW_METHOD_FN("getLights", js_renderer_Scene_getLights, &sceneGetLights),
    SE_ROW_METHOD("removeCamera", js_renderer_Scene_removeCamera, &Scene::removeCamera),
    SE_ROW_METHOD("removeLight", js_renderer_Scene_removeLight, &Scene::removeLight),
    SE_ROW_METHOD("removeView", js_renderer_Scene_removeView, &Scene::removeView),
    SE_ROW_METHOD("reset", js_renderer_Scene_reset, &Scene::reset),
    SE_ROW_METHOD("setDebugCamera", js_renderer_Scene_setDebugCamera, &Scene::setDebugCamera),
    SE_ROW_METHOD("sortCameras", js_renderer_Scene_sortCameras, &Scene::sortCameras),
    SE_ROW_FINALIZER(js_tarvo2d_renderer_Scene_finalize, Scene),
};

const se::bind::Member kRenderDataListMembers[] = {
    SE_ROW_CONSTRUCTOR_DEFAULT(js_renderer_RenderDataList_constructor, jsb_renderer_RenderDataList_class,
                               RenderDataList),
    SE_ROW_METHOD("updateMesh", js_renderer_RenderDataList_updateMesh, &RenderDataList::updateMesh),
    SE_ROW_METHOD("clear", js_renderer_RenderDataList_clear, &RenderDataList::clear),
    SE_ROW_FINALIZER(js_tarvo2d_renderer_RenderDataList_finalize, RenderDataList),
};

#undef ASSEMBLER_ROWS_

// N is deduced from the table, so each row array passes with its length; extend also runs
// defineClassExtend for the class under "renderer", which register_all_renderer asks for only on
// the assembler classes.
template <typename T, size_t N>
void defineRendererClass(const char* name, se::Object* ns, se::ScriptClass* parent, const se::bind::Member (&rows)[N],
                         se::ScriptClass** cls, bool extend) {
    se::bind::defineLazyClass<T>(name, ns, parent, rows, cls);
    if (extend) {
        defineClassExtend("renderer", name);
    }
}

}  // namespace

bool register_all_renderer(se::Object* global) {
    se::Object* ns = se::bind::namespaceObject(global, "renderer");
    // The free callback is installed before any class is defined, so a library freed by its
    // renderer from here on is cut loose from its script object.
    BaseRenderer::setProgramLibFreeCallback(&cutLibraryLoose);
    // Every class is installed lazily: made when a script or native code
    // first reaches it (the manual bindings' additions with it).
#define R_(Native, Script, Parent, Rows, Extend) \
    defineRendererClass<Native>(Script, ns, Parent, Rows, &jsb_renderer_##Native##_class, Extend)
#define C_(Native) jsb_renderer_##Native##_class
    // Each parent appears on an earlier line than its children, e.g. AssemblerBase before
    // Assembler before AssemblerSprite; C_ reads the parent pointer's value at the moment of the
    // call, so the order matters when moving lines.
    R_(ProgramLib, "ProgramLib", nullptr, kProgramLibMembers, false);
    R_(EffectBase, "EffectBase", nullptr, kEffectBaseMembers, false);
    R_(Camera, "Camera", nullptr, kCameraMembers, false);
    R_(AssemblerBase, "AssemblerBase", nullptr, kAssemblerBaseMembers, true);
    R_(Assembler, "Assembler", C_(AssemblerBase), kAssemblerMembers, true);
    R_(AssemblerSprite, "AssemblerSprite", C_(Assembler), kAssemblerSpriteMembers, true);
    R_(SimpleSprite3D, "SimpleSprite3D", C_(AssemblerSprite), kSimpleSprite3DMembers, true);
    R_(MemPool, "MemPool", nullptr, kMemPoolMembers, false);
    R_(NodeProxy, "NodeProxy", nullptr, kNodeProxyMembers, false);
    R_(SimpleSprite2D, "SimpleSprite2D", C_(AssemblerSprite), kSimpleSprite2DMembers, true);
    R_(SlicedSprite3D, "SlicedSprite3D", C_(AssemblerSprite), kSlicedSprite3DMembers, true);
    // Effect is exposed as EffectNative, under EffectBase.
    R_(Effect, "EffectNative", C_(EffectBase), kEffectMembers, false);
    R_(CustomAssembler, "CustomAssembler", C_(AssemblerBase), kCustomAssemblerMembers, true);
    R_(MeshAssembler, "MeshAssembler", C_(CustomAssembler), kMeshAssemblerMembers, true);
    // MaskAssembler derives from SimpleSprite2D in script, not straight from AssemblerSprite.
    R_(MaskAssembler, "MaskAssembler", C_(SimpleSprite2D), kMaskAssemblerMembers, true);
    R_(Light, "Light", nullptr, kLightMembers, false);
    R_(NodeMemPool, "NodeMemPool", C_(MemPool), kNodeMemPoolMembers, false);
    R_(TiledMapAssembler, "TiledMapAssembler", C_(Assembler), kTiledMapAssemblerMembers, true);
    R_(Particle3DAssembler, "Particle3DAssembler", C_(Assembler), kParticle3DAssemblerMembers, true);
    // BaseRenderer is exposed as Base; ForwardRenderer below names it as parent.
    R_(BaseRenderer, "Base", nullptr, kBaseRendererMembers, false);
    R_(ForwardRenderer, "ForwardRenderer", C_(BaseRenderer), kForwardRendererMembers, false);
    R_(View, "View", nullptr, kViewMembers, false);
    R_(RenderFlow, "RenderFlow", nullptr, kRenderFlowMembers, false);
    R_(SlicedSprite2D, "SlicedSprite2D", C_(AssemblerSprite), kSlicedSprite2DMembers, true);
    // EffectVariant also derives from EffectBase.
    R_(EffectVariant, "EffectVariant", C_(EffectBase), kEffectVariantMembers, false);
    R_(Scene, "Scene", nullptr, kSceneMembers, false);
    R_(RenderDataList, "RenderDataList", nullptr, kRenderDataListMembers, false);
#undef C_
#undef R_
    // Releases the reference to the renderer namespace object once every class is defined.
    ns->decRef();
    return true;
}
