// The registry and builder of the DragonBones runtime: parsed skeleton data
// and texture atlases kept by name, raw data handed to the right parser
// (binary "DBDT" or JSON), and armatures built from registered data with
// their bones, constraints, slots, displays and child armatures. Displays,
// skins and animations of built armatures can be swapped afterwards.
//
// The class is abstract: the engine factory supplies the three hooks that
// make engine objects (atlas, armature, slot).
//
// Ownership: the registries hold data and atlases without owning them; they
// go back to their pools only through the remove operations and `clear` when
// asked to dispose. Each name a data file is registered under counts among
// its uses (see DragonBonesData): removing one name with disposal disposes
// the file once no other name, armature or hold uses it. Built armatures
// belong to their armature tree. The build and replace operations run as
// one call (DataCallScope): the definitions they were handed or read stay
// alive until they return, even when their own work lets go of a file's
// last use (a slot emptied of the last armature of a disposed file).
// Failures are told by results only (null, false); nothing is logged.
// Threads: main thread only.
#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "editor-support/dragonbones/armature/Armature.h"
#include "editor-support/dragonbones/armature/Slot.h"
#include "editor-support/dragonbones/core/DragonBones.h"
#include "editor-support/dragonbones/model/DragonBonesData.h"
#include "editor-support/dragonbones/model/TextureAtlasData.h"
#include "editor-support/dragonbones/parser/JSONDataParser.h"

namespace dragonBones {

// What one build call works from.
struct BuildContext {
    std::string dataKey;
    std::string atlasKey;
    DragonBonesData* dragonBonesData = nullptr;
    ArmatureData* armatureData = nullptr;
    SkinData* skinData = nullptr;
};

class BaseFactory {
public:
    // Child armatures nest at most this deep; an armature that names itself
    // (directly or through its children) is not built again inside itself.
    static constexpr int kMaxChildDepth = 16;

    // Null selects the process-wide JSON parser. The parser is borrowed.
    explicit BaseFactory(DataParser* dataParser = nullptr);
    virtual ~BaseFactory();
    BaseFactory(const BaseFactory&) = delete;
    BaseFactory& operator=(const BaseFactory&) = delete;

    // The process-wide parsers (made at first use, never destroyed).
    static DataParser* jsonParser();
    static DataParser* binaryParser();

    bool searchAll = false;
    std::map<std::string, DragonBonesData*> dataRegistry;
    std::map<std::string, std::vector<TextureAtlasData*>> atlasRegistry;
    DragonBones* dragonBones = nullptr;
    DataParser* parser = nullptr;

    virtual bool supportsMesh() const { return true; }
    virtual TextureData* findTextureData(const std::string& textureAtlasName, const std::string& textureName) const;
    virtual bool fillBuildContext(BuildContext& context, const std::string& dragonBonesName,
                                  const std::string& armatureName, const std::string& skinName,
                                  const std::string& textureAtlasName) const;
    virtual void createBones(const BuildContext& context, Armature* armature) const;
    virtual void createSlots(const BuildContext& context, Armature* armature) const;
    virtual Armature* createChildArmature(const BuildContext* context, Slot* slot, DisplayData* displayData) const;
    virtual DisplayEntry createSlotDisplay(const BuildContext* context, DisplayData* displayData,
                                           DisplayData* rawDisplayData, Slot* slot) const;
    virtual TextureAtlasData* createTextureAtlasData(TextureAtlasData* textureAtlasData, void* texture) const = 0;
    virtual Armature* createArmature(const BuildContext& context) const = 0;
    virtual Slot* createSlot(const BuildContext& context, SlotData* slotData, Armature* armature) const = 0;

    // Raw data: binary when it starts with "DBDT", JSON text otherwise. The
    // text form reads up to the first NUL; the sized form takes `length`
    // bytes (binary data needs it). Embedded atlases are registered under
    // `name` before the data. Returns the parsed data (registered unless the
    // name was taken) or null.
    virtual DragonBonesData* parseDragonBonesData(const char* rawData, const std::string& name = "",
                                                  float scale = 1.0f);
    DragonBonesData* parseDragonBonesData(const char* rawData, std::size_t length, const std::string& name,
                                          float scale);
    // Atlas JSON through the factory's parser; `texture` (a middleware
    // texture, may be null) is bound by the engine hook. The atlas is
    // registered and returned whatever the parser answered.
    virtual TextureAtlasData* parseTextureAtlasData(const char* rawData, void* textureAtlas,
                                                    const std::string& name = "", float scale = 1.0f);
    virtual void addDragonBonesData(DragonBonesData* data, const std::string& name = "");
    virtual void removeDragonBonesData(const std::string& name, bool disposeData = true);
    virtual void addTextureAtlasData(TextureAtlasData* data, const std::string& name = "");
    virtual void removeTextureAtlasData(const std::string& name, bool disposeData = true);
    virtual ArmatureData* getArmatureData(const std::string& name, const std::string& dragonBonesName = "") const;
    virtual void clear(bool disposeData = true);
    virtual Armature* buildArmature(const std::string& armatureName, const std::string& dragonBonesName = "",
                                    const std::string& skinName = "", const std::string& textureAtlasName = "") const;
    virtual void replaceDisplay(Slot* slot, DisplayData* displayData, int displayIndex = -1) const;
    virtual bool replaceSlotDisplay(const std::string& dragonBonesName, const std::string& armatureName,
                                    const std::string& slotName, const std::string& displayName, Slot* slot,
                                    int displayIndex = -1) const;
    virtual bool replaceSlotDisplays(const std::string& dragonBonesName, const std::string& armatureName,
                                     const std::string& slotName, Slot* slot) const;
    virtual bool replaceSkin(Armature* armature, SkinData* skin, bool isOverride = false,
                             const std::vector<std::string>& exclude = {}) const;
    virtual bool replaceAnimation(Armature* armature, ArmatureData* armatureData, bool isReplaceAll = true) const;

    DragonBonesData* getDragonBonesData(const std::string& name) const { return findInMap(dataRegistry, name); }
    std::vector<TextureAtlasData*>* getTextureAtlasData(const std::string& name) {
        return findInMap(atlasRegistry, name);
    }
    WorldClock* getClock() const { return dragonBones != nullptr ? dragonBones->getClock() : nullptr; }

protected:
    // Registers the embedded atlases the parser still holds, then the data.
    DragonBonesData* finishParse(DataParser* dataParser, DragonBonesData* data, const std::string& name, float scale);
    // Gives back the registration of one name taken out of the registry
    // (disposing the data first when asked).
    static void unregister(DragonBonesData* data, bool disposeData);

    // Armature data being built on the current chain (cycle guard).
    mutable std::vector<const ArmatureData*> _buildChain;
};

}  // namespace dragonBones
