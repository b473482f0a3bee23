// The engine's DragonBones factory: the concrete factory that makes engine
// atlases, armatures with a `QZArmatureDisplay` and `QZSlot`s, reads data
// and atlas files through the engine's file access, and drives the whole
// runtime once per frame as a middleware of the middleware manager.
//
// One `DragonBones` instance is shared by every factory of the process; the
// factory the engine uses is a singleton (`getFactory`). Script-made
// factories share the same instance. After `destroyFactory` the operations
// on the shared instance do nothing (the time scale reads 1) until the next
// `getFactory`.
//
// The per-frame passes (the factory's update and render, and those of the
// cached displays) run script event callbacks. A callback that destroys the
// factory or clears the runtime's pools in a pass has that done when the
// pass ends, so nothing the pass still uses goes away under it.
//
// Ownership: the registries hold data and atlases without owning them; a
// factory deleted while registered with the middleware manager unregisters
// itself. Data file paths are resolved through FileUtils; atlas image paths
// that are absolute or hold ".." segments are refused (left empty).
// Threads: main thread only.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "editor-support/dragonbones/engine/QZArmatureDisplay.h"
#include "editor-support/dragonbones/engine/QZSlot.h"
#include "editor-support/dragonbones/engine/QZTextureAtlasData.h"
#include "editor-support/dragonbones/factory/BaseFactory.h"
#include "editor-support/middleware/MiddlewareManager.h"

namespace dragonBones {

class QZFactory : public BaseFactory, public tarvo2d::middleware::IMiddleware {
public:
    // Marks one per-frame pass for as long as it lives; the work deferred
    // during the outermost pass runs when it ends.
    class PassScope {
    public:
        PassScope();
        ~PassScope();
        PassScope(const PassScope&) = delete;
        PassScope& operator=(const PassScope&) = delete;
    };

    static QZFactory* getFactory();
    static void destroyFactory();
    static bool isInit() { return factoryInstance() != nullptr; }
    static WorldClock* getClock();
    // Every factory alive now: the shared one and those made besides it.
    static std::vector<QZFactory*> liveFactories();
    // The shared clock's time scale, 1 without a shared instance.
    static float getSharedTimeScale();
    // True while a per-frame pass runs.
    static bool isInPass();
    // Runs `work` now outside a pass, else when the outermost pass ends.
    static void runAfterPass(std::function<void()> work);

    QZFactory();
    ~QZFactory() override;

    // The engine hooks.
    TextureAtlasData* createTextureAtlasData(TextureAtlasData* textureAtlasData, void* texture) const override;
    Armature* createArmature(const BuildContext& context) const override;
    Slot* createSlot(const BuildContext& context, SlotData* slotData, Armature* armature) const override;

    // IMiddleware.
    void update(float dt) override;
    void render(float dt) override;
    uint32_t getRenderOrder() const override { return 0; }

    DragonBones* getDragonBones() const;
    float getTimeScale() const { return getSharedTimeScale(); }
    void setTimeScale(float timeScale);
    void add(Armature* armature);
    void remove(Armature* armature);
    void stopSchedule();

    virtual DragonBonesData* parseDragonBonesFile(const std::string& filePath, const std::string& name = "",
                                                  float scale = 1.0f);
    virtual TextureAtlasData* parseTextureAtlasFile(const std::string& filePath, const std::string& name = "",
                                                    float scale = 1.0f);
    virtual QZArmatureDisplay* buildArmatureDisplay(const std::string& armatureName,
                                                    const std::string& dragonBonesName = "",
                                                    const std::string& skinName = "",
                                                    const std::string& textureAtlasName = "") const;
    virtual QZArmatureDisplay* getSoundEventManager() const;

    // A path holding ".dbbin" is read as binary bytes; anything else is the
    // JSON text itself.
    DragonBonesData* parseDragonBonesDataByPath(const std::string& filePath, const std::string& name = "",
                                                float scale = 1.0f);
    void removeDragonBonesDataByUUID(const std::string& uuid, bool disposeData = true);
    TextureAtlasData* getTextureAtlasDataByIndex(const std::string& name, int textureIndex) const;
    void removeTextureAtlasDataByIndex(const std::string& name, int textureIndex);

    // Whether an atlas image path from data may be used (relative, no "..").
    static bool isSafeImagePath(const std::string& path);

    // Called as any factory is destroyed, by whatever road (the script
    // bindings cut its script object loose: a destroy asked for during a
    // pass happens when the pass ends, after the script may have asked for
    // the factory again).
    static void (*onDestroy)(QZFactory* factory);

    std::string lastAtlasPath;

private:
    static QZFactory*& factoryInstance();
    static DragonBones*& sharedInstance();
    DragonBonesData* parseBinaryFile(const std::string& fullPath, const std::string& name, float scale);

    bool _scheduled = false;
};

}  // namespace dragonBones
