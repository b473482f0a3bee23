/*
 * Turns a view of a scene into device draw calls. `init` retains the device and default texture
 * and rebuilds the program library. `_render` binds the target and clears, then gathers draw items
 * from models whose culling mask meets the view's. It groups their passes under each of the view's
 * stages and hands every group to that stage's registered callback. Callbacks call `_draw` per
 * item, which resolves each pass's program, uploads the parameters through `setProperty`, applies
 * render state and draws, handing texture units out from zero for every pass.
 */
#include "renderer/core/BaseRenderer.h"

#include "renderer/gfx/DeviceGraphics.h"
#include "renderer/gfx/Program.h"
#include "renderer/gfx/Texture2D.h"
#include "renderer/scene/Scene.h"

#include <cstring>

namespace tarvo2d {
namespace renderer {

namespace uniform_names {
// Keys compared with `Program::Uniform::hashName` and passed to the device's uniform setters in
// place of the names.
const uint32_t kMatWorld = hashString("qz_matWorld");
const uint32_t kMatWorldIT = hashString("qz_matWorldIT");
const uint32_t kMatView = hashString("qz_matView");
const uint32_t kMatViewInv = hashString("qz_matViewInv");
const uint32_t kMatProj = hashString("qz_matProj");
const uint32_t kMatViewProj = hashString("qz_matViewProj");
const uint32_t kCameraPos = hashString("qz_cameraPos");
const uint32_t kTime = hashString("qz_time");
const uint32_t kLightDirection = hashString("qz_lightDirection");
const uint32_t kLightColor = hashString("qz_lightColor");
const uint32_t kLightPositionAndRange = hashString("qz_lightPositionAndRange");
const uint32_t kShadowLightViewProjMatrix = hashString("qz_shadow_lightViewProjMatrix");
const uint32_t kShadowInfo = hashString("qz_shadow_info");
// One name per shadow map slot, indexed 0 to 3.
const uint32_t kShadowMap[4] = {hashString("qz_shadow_map_0"), hashString("qz_shadow_map_1"),
                                hashString("qz_shadow_map_2"), hashString("qz_shadow_map_3")};
const uint32_t kShadowMapLightViewProjMatrix = hashString("qz_shadow_map_lightViewProjMatrix");
const uint32_t kShadowMapInfo = hashString("qz_shadow_map_info");
const uint32_t kShadowMapBias = hashString("qz_shadow_map_bias");
}  // namespace uniform_names

using Parameter = Technique::Parameter;

namespace {
// Shared by every renderer in the process; null means no one is told before a library is deleted.
BaseRenderer::ProgramLibFreeCallback s_programLibFree = nullptr;
}  // namespace

void BaseRenderer::setProgramLibFreeCallback(ProgramLibFreeCallback callback) { s_programLibFree = callback; }

// The callback runs before `delete`, while the library is still whole. Nulling the pointer keeps a
// later `init` or the destructor from deleting it twice.
void BaseRenderer::deleteProgramLib() {
    if (_programLib != nullptr && s_programLibFree != nullptr) {
        s_programLibFree(_programLib);
    }
    delete _programLib;
    _programLib = nullptr;
}

BaseRenderer::BaseRenderer() {
    // Each pool builds objects with its lambda and reuses them after `reset`, so a pooled object
    // keeps whatever an earlier frame left in it.
    _drawItemPool = new RecyclePool<DrawItem>([] { return new DrawItem(); }, 100);
    _stageInfoPool = new RecyclePool<StageInfo>([] { return new StageInfo(); }, 10);
    _viewPool = new RecyclePool<View>([] { return new View(); }, 8);
}

BaseRenderer::~BaseRenderer() {
    // The library goes first, while the device it was built with is still retained.
    deleteProgramLib();
    safeRelease(_device);
    safeRelease(_defaultTexture);
    delete _drawItemPool;
    delete _stageInfoPool;
    // Views are reference counted (a stage may have retained one).
    delete _viewPool;
}

bool BaseRenderer::init(DeviceGraphics* device, std::vector<ProgramLib::Template>& programTemplates) {
    return init(device, programTemplates, nullptr);
}

bool BaseRenderer::init(DeviceGraphics* device, std::vector<ProgramLib::Template>& programTemplates,
                        Texture2D* defaultTexture) {
    assignRetained(_device, device);
    // A fresh init re-arms the one-time warning in `deviceInService`.
    _outOfServiceReported = false;
    assignRetained(_defaultTexture, defaultTexture);
    // The old library is deleted (and the callback told) before the new one is built on `device`;
    // init never fails.
    deleteProgramLib();
    _programLib = new ProgramLib(device, programTemplates);
    return true;
}

void BaseRenderer::registerStage(const std::string& name, const StageCallback& callback) {
    _stages.emplace(name, callback);
}

View* BaseRenderer::requestView() { return _viewPool->add(); }

bool BaseRenderer::deviceInService() {
    // Without a device this returns false silently; the warning is only for a device that exists
    // but is out of service.
    if (_device == nullptr) {
        return false;
    }
    if (_device->inService()) {
        return true;
    }
    if (!_outOfServiceReported) {
        _outOfServiceReported = true;
        gfxLog("W/renderer (%d): The renderer's graphics device was destroyed: it draws nothing until it "
               "is initialised with gfx.Device.getInstance()\n",
               __LINE__);
    }
    return false;
}

int BaseRenderer::allocTextureUnit() {
    // With no device the limit is 0, so every call logs.
    const int limit = _device != nullptr ? _device->getCapacity().maxTextureUnits : 0;
    const int unit = _usedTextureUnits;
    // Past the limit this only logs and still hands out the unit. With a limit of 8, the ninth
    // call in one pass returns 8 and warns.
    if (unit >= limit) {
        gfxLog("W/renderer (376): Trying to use %d texture uints while this GPU only supports %d\n",
               unit, limit);
    }
    ++_usedTextureUnits;
    return unit;
}

void BaseRenderer::_render(const View& view, Scene* scene) {
    if (_device == nullptr) {
        return;
    }
    _device->setFrameBuffer(view.frameBuffer);
    // The float rect components are truncated toward zero by the casts.
    _device->setViewport(static_cast<int>(view.rect[0]), static_cast<int>(view.rect[1]),
                         static_cast<int>(view.rect[2]), static_cast<int>(view.rect[3]));
    float color[4] = {0, 0, 0, 0};
    // `view.color` is used only when bit value 1 of `clearFlags` is set; otherwise zeros go to
    // `clear`.
    if ((view.clearFlags & 1) != 0) {
        for (int i = 0; i < 4; ++i) {
            color[i] = view.color[i];
        }
    }
    _device->clear(view.clearFlags, color, static_cast<double>(view.depth), view.stencil);

    // Items from the previous call are dropped before refilling.
    _drawItemPool->reset();
    if (scene != nullptr) {
        for (Model* model : scene->getModels()) {
            // A model joins only if its mask shares a bit with the view's: 0b0100 against 0b0110
            // joins, 0b0001 does not.
            if (model != nullptr && (model->getCullingMask() & view.cullingMask) != 0) {
                model->extractDrawItem(*_drawItemPool->add());
            }
        }
    }

    _stageInfoPool->reset();
    const size_t drawItems = _drawItemPool->getLength();
    // One `StageInfo` per stage name, in the view's order. One draw item can land in several
    // stages, each holding only the passes tagged with that stage.
    for (const std::string& stage : view.stages) {
        StageInfo* info = _stageInfoPool->add();
        info->stage = stage;
        // Needed because a pooled `StageInfo` still holds the items of its last use.
        info->items.clear();
        for (size_t i = 0; i < drawItems; ++i) {
            DrawItem* drawItem = _drawItemPool->get(i);
            // Items without an effect, or with no pass for this stage, are left out of the stage's
            // list; `sortKey` keeps its default -1.
            if (drawItem->effect == nullptr) {
                continue;
            }
            StageItem stageItem;
            for (Pass* pass : drawItem->effect->getPasses()) {
                if (pass->getStage() == stage) {
                    stageItem.passes.push_back(pass);
                }
            }
            if (stageItem.passes.empty()) {
                continue;
            }
            stageItem.model = drawItem->model;
            stageItem.ia = drawItem->ia;
            stageItem.effect = drawItem->effect;
            info->items.push_back(std::move(stageItem));
        }
    }

    const size_t infos = _stageInfoPool->getLength();
    for (size_t i = 0; i < infos; ++i) {
        StageInfo* info = _stageInfoPool->get(i);
        // Stage names without a registered callback are skipped without a message. The callback
        // receives the list mutably.
        const auto found = _stages.find(info->stage);
        if (found != _stages.end()) {
            found->second(view, info->items);
        }
    }
}

void BaseRenderer::_draw(const StageItem& item) {
    // Any missing piece skips the whole item without touching device state.
    if (_device == nullptr || item.model == nullptr || item.ia == nullptr) {
        return;
    }
    const Mat4& world = item.model->getWorldMatrix();
    _device->setUniformMat4(uniform_names::kMatWorld, world);
    // Consecutive items often share a world matrix (identity for batched 2D
    // geometry): the inverse-transpose is worked out again only on a change.
    if (!_worldITValid || memcmp(_lastWorld.m, world.m, sizeof world.m) != 0) {
        // The cache lives across items and frames; only this branch sets `_worldITValid`.
        _lastWorld = world;
        _tmpMat4 = world.getInversed();
        _tmpMat4.transpose();
        _worldITValid = true;
    }
    _device->setUniformMat4(uniform_names::kMatWorldIT, _tmpMat4);

    const InputAssembler& ia = *item.ia;
    for (Pass* pass : item.passes) {
        // Buffers and primitive type are set for every pass, not once per item. A skipped pass
        // calls `resetNextState`, so each pass needs its own full set.
        _device->setVertexBuffer(0, ia.getVertexBuffer(), 0);
        if (ia.getIndexBuffer() != nullptr) {
            _device->setIndexBuffer(ia.getIndexBuffer());
        }
        _device->setPrimitiveType(ia.getPrimitiveType());

        // A local copy lets the pass fold its defines into the key while `_definesKey` stays the
        // renderer's base. The list is a reused member, hence the clear.
        uint32_t definesKey = _definesKey;
        _defineList.clear();
        pass->extractDefines(definesKey, _defineList);
        _defineList.push_back(&_defines);

        _program = _programLib->getProgram(pass->getHashName(), definesKey, _defineList);
        if (_program == nullptr) {
            // `insert(...).second` is true only the first time a hash name fails, so each template
            // warns once.
            if (_missingPrograms.insert(pass->getHashName()).second) {
                gfxLog("W/renderer (%d): No program for shader %s: pass skipped\n", __LINE__,
                       pass->getProgramName().c_str());
            }
            // Drops what was queued for this pass (buffers, world matrices). It also restarts
            // texture units, as after a draw.
            _device->resetNextState();
            _usedTextureUnits = 0;
            continue;
        }
        _device->setProgram(_program);

        // Only uniforms the program declares are looked up; pass properties the program does not
        // use are never uploaded.
        for (const Program::Uniform& uniform : _program->getUniforms()) {
            const Parameter* parameter = pass->getProperty(static_cast<uint32_t>(uniform.hashName));
            if (parameter != nullptr) {
                setProperty(*parameter);
            }
        }

        std::array<int32_t, Pass::STATE_COUNT>& st = _states;
        pass->getStates(st);
        // The stencil state is the draw's own (the mask stage it was batched
        // in), not whatever the effect it shares with other draws says.
        item.model->getStencilState().applyTo(st);
        // State slots are stored as `int32_t`; these narrow them to the 16- and 8-bit widths the
        // device calls take.
        const auto u16 = [&st](size_t i) { return static_cast<uint16_t>(st[i]); };
        const auto u8 = [&st](size_t i) { return static_cast<uint8_t>(st[i]); };
        _device->setCullMode(u16(Pass::CULL_MODE));
        // For blend, depth test, depth write and stencil, a zero slot means no call is made here,
        // so nothing enables that state for this draw.
        if (st[Pass::BLEND] != 0) {
            _device->enableBlend();
            _device->setBlendFuncSeparate(u16(Pass::BLEND_SRC), u16(Pass::BLEND_DST),
                                          u16(Pass::BLEND_SRC_ALPHA), u16(Pass::BLEND_DST_ALPHA));
            _device->setBlendEquationSeparate(u16(Pass::BLEND_EQ), u16(Pass::BLEND_ALPHA_EQ));
            _device->setBlendColor(static_cast<uint32_t>(st[Pass::BLEND_COLOR]));
        }
        if (st[Pass::DEPTH_TEST] != 0) {
            _device->enableDepthTest();
            _device->setDepthFunc(u16(Pass::DEPTH_FUNC));
        }
        if (st[Pass::DEPTH_WRITE] != 0) {
            _device->enableDepthWrite();
        }
        // Any value but 0 turns the stencil test on (the default 2 included).
        if (st[Pass::STENCIL_TEST] != 0) {
            _device->enableStencilTest();
            // The stencil reference value is passed unnarrowed, unlike the masks.
            _device->setStencilFuncFront(u16(Pass::STENCIL_FUNC_FRONT), st[Pass::STENCIL_REF_FRONT],
                                         u8(Pass::STENCIL_MASK_FRONT));
            _device->setStencilOpFront(u16(Pass::STENCIL_FAIL_OP_FRONT), u16(Pass::STENCIL_ZFAIL_OP_FRONT),
                                       u16(Pass::STENCIL_ZPASS_OP_FRONT), u8(Pass::STENCIL_WRITE_MASK_FRONT));
            _device->setStencilFuncBack(u16(Pass::STENCIL_FUNC_BACK), st[Pass::STENCIL_REF_BACK],
                                        u8(Pass::STENCIL_MASK_BACK));
            _device->setStencilOpBack(u16(Pass::STENCIL_FAIL_OP_BACK), u16(Pass::STENCIL_ZFAIL_OP_BACK),
                                      u16(Pass::STENCIL_ZPASS_OP_BACK), u8(Pass::STENCIL_WRITE_MASK_BACK));
        }

        _device->draw(ia.getStart(), ia.getPrimitiveCount());
        // The next pass allocates texture units from 0 again.
        _usedTextureUnits = 0;
    }
}

void BaseRenderer::setProperty(const Parameter& parameter) {
    const uint8_t type = parameter.getType();
    if (type == Parameter::UNKNOWN) {
        gfxLog("W/renderer (209): Failed to set technique property, type unknown\n");
        return;
    }
    const Parameter* param = &parameter;
    Parameter fallback;
    if (param->getData() == nullptr) {
        if (type == Parameter::TEXTURE_2D) {
            fallback = Parameter(parameter.getName(), Parameter::TEXTURE_2D,
                                 static_cast<Texture*>(_defaultTexture));
        } else {
            fallback = Parameter(parameter.getName(), static_cast<Parameter::Type>(type));
        }
        param = &fallback;
    }
    void* data = param->getData();
    if (data == nullptr) {
        gfxLog("W/renderer (225): Failed to set technique property %s, value not found\n",
               parameter.getName().c_str());
        return;
    }
    const size_t hash = parameter.getHashName();
    if (type == Parameter::TEXTURE_2D || type == Parameter::TEXTURE_CUBE) {
        const uint32_t count = param->getCount();
        // A count of 0 uploads nothing.
        if (count == 1) {
            _device->setTexture(hash, static_cast<Texture*>(data), allocTextureUnit());
        } else if (count > 1) {
            // Each texture gets the next consecutive unit: with 2 units in use, three textures get
            // units 2, 3 and 4.
            const std::vector<Texture*> textures = param->getTextureArray();
            std::vector<int> units;
            units.reserve(textures.size());
            for (size_t i = 0; i < textures.size(); ++i) {
                units.push_back(allocTextureUnit());
            }
            _device->setTextureArray(hash, textures, units);
        }
        return;
    }
    // The size in 4-byte scalars: a 3-float vector of 12 bytes gives 3 values.
    const size_t values = param->getBytes() / 4;
    // Types from `INT` to `INT4` in enum order upload as integers; every other type, matrices
    // included, uploads as floats.
    if (type >= Parameter::INT && type <= Parameter::INT4) {
        _device->setUniformiv(hash, values, static_cast<const int32_t*>(data));
    } else {
        _device->setUniformfv(hash, values, static_cast<const float*>(data));
    }
}

}  // namespace renderer
}  // namespace tarvo2d
