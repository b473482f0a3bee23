// Base renderer: turns a `View` of a scene into draw calls on the graphics
// device. It owns the program library and a default texture, keeps the
// registry of named stages (functions a concrete renderer registers), and
// per view: binds frame buffer and viewport, clears, collects a draw item
// from each model whose culling mask meets the view's, groups the passes by
// stage and runs the stages in the view's order. A stage calls `_draw` per
// item, which picks each pass's program, uploads the pass parameters and
// render state and draws.
//
// A pass whose template is unknown (no program) is skipped with one warning
// per template, and the device state set for it is dropped.
//
// Ownership: retains the device and the default texture; owns the program
// library and the pools (the renderer's whole rule: renderer/scene/RenderFlow.h).
// A renderer draws only while its device is the device in service: once
// `gfx.Device.destroy` took it out of service the renderer draws nothing
// (and says so once) until it is initialised with the device in service.
// Threads: main (GL context) thread only.
#pragma once

#include "base/Ref.h"
#include "base/Value.h"
#include "math/Mat4.h"
#include "renderer/core/Pass.h"
#include "renderer/core/ProgramLib.h"
#include "renderer/core/RendererUtils.h"
#include "renderer/core/Technique.h"
#include "renderer/core/View.h"
#include "renderer/scene/Model.h"

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace tarvo2d {
namespace renderer {

class DeviceGraphics;
class Program;
class Scene;
class Texture2D;

// The hashes of the built-in uniform names.
namespace uniform_names {
extern const uint32_t kMatWorld;
extern const uint32_t kMatWorldIT;
extern const uint32_t kMatView;
extern const uint32_t kMatViewInv;
extern const uint32_t kMatProj;
extern const uint32_t kMatViewProj;
extern const uint32_t kCameraPos;
extern const uint32_t kTime;
extern const uint32_t kLightDirection;
extern const uint32_t kLightColor;
extern const uint32_t kLightPositionAndRange;
extern const uint32_t kShadowLightViewProjMatrix;
extern const uint32_t kShadowInfo;
extern const uint32_t kShadowMap[4];
extern const uint32_t kShadowMapLightViewProjMatrix;
extern const uint32_t kShadowMapInfo;
extern const uint32_t kShadowMapBias;
}  // namespace uniform_names

class BaseRenderer : public Ref {
public:
    struct StageItem {
        Model* model = nullptr;
        InputAssembler* ia = nullptr;
        EffectBase* effect = nullptr;
        std::vector<Pass*> passes;
        int32_t sortKey = -1;
    };
    struct StageInfo {
        std::vector<StageItem> items;
        std::string stage;
    };
    using StageCallback = std::function<void(const View&, std::vector<StageItem>&)>;

    BaseRenderer();
    ~BaseRenderer() override;

    bool init(DeviceGraphics* device, std::vector<ProgramLib::Template>& programTemplates);
    bool init(DeviceGraphics* device, std::vector<ProgramLib::Template>& programTemplates,
              Texture2D* defaultTexture);

    // The renderer's own library (see the owner rule in
    // renderer/scene/RenderFlow.h): deleted with the renderer or when init
    // replaces it.
    ProgramLib* getProgramLib() const { return _programLib; }
    // Called with a library the renderer is about to delete, while it is
    // still whole: the script layer cuts the library's script object loose
    // there, so no script object outlives it or is handed to a later object
    // at its address. One callback for all renderers; null: none.
    using ProgramLibFreeCallback = void (*)(ProgramLib* lib);
    static void setProgramLibFreeCallback(ProgramLibFreeCallback callback);
    DeviceGraphics* getDevice() const { return _device; }
    // Whether the renderer has a device and it is the device in service;
    // the first time it is not (since the last init), says so.
    bool deviceInService();
    // A name already registered keeps its first function.
    void registerStage(const std::string& name, const StageCallback& callback);
    // The next view of this frame's pool.
    View* requestView();
    // The next texture unit (logs when past the device's limit).
    int allocTextureUnit();

    // Renderer defines (override pass defines of the same name) and their key.
    const DefineMap& getDefines() const { return _defines; }
    uint32_t getDefinesKey() const { return _definesKey; }

    void _render(const View& view, Scene* scene);
    void _draw(const StageItem& item);
    // Uploads one parameter (defaults for a parameter without value).
    void setProperty(const TechniqueParameter& parameter);

protected:
    // Views requested this frame, in order.
    RecyclePool<View>* _viewPool = nullptr;
    DefineMap _defines;
    uint32_t _definesKey = 0;
    std::string _definesText;
    DeviceGraphics* _device = nullptr;

private:
    // Tells the callback, then deletes the library (null after).
    void deleteProgramLib();

    int _usedTextureUnits = 0;
    bool _outOfServiceReported = false;
    ProgramLib* _programLib = nullptr;
    Program* _program = nullptr;
    Texture2D* _defaultTexture = nullptr;
    std::unordered_map<std::string, StageCallback> _stages;
    RecyclePool<DrawItem>* _drawItemPool = nullptr;
    RecyclePool<StageInfo>* _stageInfoPool = nullptr;
    Mat4 _tmpMat4;  // inverse-transpose of _lastWorld
    Mat4 _lastWorld;
    bool _worldITValid = false;
    std::array<int32_t, Pass::STATE_COUNT> _states{};
    DefineList _defineList;  // reused for every pass
    std::unordered_set<uint32_t> _missingPrograms;  // templates already warned about
};

}  // namespace renderer
}  // namespace tarvo2d
