/*
 * Keeps parsed skeleton data and texture atlases under names, hands raw bytes to the binary or
 * JSON parser, and builds armatures from what is registered. A build resolves names into a
 * BuildContext through fillBuildContext, refuses nested repeats through _buildChain, then lets the
 * engine hooks make the armature and slots while createBones and createSlots fill them.
 * createSlotDisplay turns each display definition into a texture lookup or a child armature. The
 * replace operations rebuild the display lists of slots that already exist through the same
 * createSlotDisplay, with no context. Removal and clear take entries out of the registries before
 * they give back registrations or return atlases to their pools.
 */
#include "editor-support/dragonbones/factory/BaseFactory.h"

#include <algorithm>
#include <cstring>

#include "editor-support/dragonbones/animation/Animation.h"
#include "editor-support/dragonbones/armature/Constraint.h"
#include "editor-support/dragonbones/parser/BinaryDataParser.h"

namespace dragonBones {

namespace {

// Shared empty entry: a null object typed as an image. It fills positions with null display data,
// padding, and displays that cannot be made.
const DisplayEntry kEmptyDisplay(nullptr, DisplayType::Image);

// Restores the build chain when a build ends, however it ends.
class ChainEntry {
public:
    ChainEntry(std::vector<const ArmatureData*>& chain, const ArmatureData* data) : _chain(chain) {
        _chain.push_back(data);
    }
    // The pop matches the push in the constructor, so after a nested build the chain is as it was
    // before. Sibling slots can then build the same child again.
    ~ChainEntry() { _chain.pop_back(); }
    // Copying is deleted so that each push is popped exactly once.
    ChainEntry(const ChainEntry&) = delete;
    ChainEntry& operator=(const ChainEntry&) = delete;

private:
    std::vector<const ArmatureData*>& _chain;
};

}  // namespace

DataParser* BaseFactory::jsonParser() {
    static JSONDataParser* parser = new JSONDataParser();
    return parser;
}

DataParser* BaseFactory::binaryParser() {
    static BinaryDataParser* parser = new BinaryDataParser();
    return parser;
}

// The binary parser is created here as well, so it exists before the first parse call.
BaseFactory::BaseFactory(DataParser* dataParser) : parser(dataParser != nullptr ? dataParser : jsonParser()) {
    binaryParser();
}

BaseFactory::~BaseFactory() {
    // Disposes every registered file and atlas before the members are reset.
    clear(true);
    dragonBones = nullptr;
    parser = nullptr;
}

// Searches the named atlases first, in the order they were added. With searchAll it then searches
// every name in map key order, but only atlases marked searchable. The first atlas that has the
// texture wins; null when none has it.
TextureData* BaseFactory::findTextureData(const std::string& textureAtlasName, const std::string& textureName) const {
    auto found = atlasRegistry.find(textureAtlasName);
    if (found != atlasRegistry.end()) {
        for (TextureAtlasData* atlas : found->second) {
            if (TextureData* texture = atlas->getTexture(textureName)) {
                return texture;
            }
        }
    }
    if (searchAll) {
        for (const auto& pair : atlasRegistry) {
            for (TextureAtlasData* atlas : pair.second) {
                if (atlas->searchable) {
                    if (TextureData* texture = atlas->getTexture(textureName)) {
                        return texture;
                    }
                }
            }
        }
    }
    return nullptr;
}

// With an empty name every registered file is scanned in key order, whether or not it is
// searchable. A named file that lacks the armature, or is not registered, ends the search with
// false unless searchAll is set. With searchAll the scan is limited to searchable files. Example:
// "hero" is not registered and searchAll is off, so the result is false. On a match the key
// becomes the registry name where the armature was found.
bool BaseFactory::fillBuildContext(BuildContext& context, const std::string& dragonBonesName,
                                   const std::string& armatureName, const std::string& skinName,
                                   const std::string& textureAtlasName) const {
    std::string key = dragonBonesName;
    DragonBonesData* data = nullptr;
    ArmatureData* armatureData = nullptr;
    if (!key.empty()) {
        auto found = dataRegistry.find(key);
        if (found != dataRegistry.end()) {
            data = found->second;
            armatureData = data->getArmature(armatureName);
        }
    }
    if (armatureData == nullptr) {
        if (!key.empty() && !searchAll) {
            return false;
        }
        // Anything found under the given name is dropped, since that file did not contain the
        // armature.
        data = nullptr;
        for (const auto& pair : dataRegistry) {
            if (!key.empty() && !pair.second->searchable) {
                continue;
            }
            armatureData = pair.second->getArmature(armatureName);
            if (armatureData != nullptr) {
                data = pair.second;
                key = pair.first;
                break;
            }
        }
        if (armatureData == nullptr) {
            return false;
        }
    }
    context.dataKey = key;
    context.atlasKey = textureAtlasName;
    context.dragonBonesData = data;
    context.armatureData = armatureData;
    context.skinData = nullptr;
    // An empty skin name takes the default skin. A named skin is looked for on the armature first.
    // With searchAll the next choice is the default skin of the first armature with that name, in
    // key order. The armature's default skin is the last fallback, and it may itself be null.
    if (skinName.empty()) {
        context.skinData = armatureData->defaultSkin;
    } else {
        context.skinData = armatureData->getSkin(skinName);
        if (context.skinData == nullptr && searchAll) {
            for (const auto& pair : dataRegistry) {
                if (ArmatureData* skinArmature = pair.second->getArmature(skinName)) {
                    context.skinData = skinArmature->defaultSkin;
                    break;
                }
            }
        }
        if (context.skinData == nullptr) {
            context.skinData = armatureData->defaultSkin;
        }
    }
    return true;
}

void BaseFactory::createBones(const BuildContext& context, Armature* armature) const {
    // Bones are made in the data's sorted order. When the pool yields null, that bone is skipped.
    for (BoneData* boneData : context.armatureData->sortedBones) {
        if (Bone* bone = BaseObject::borrowObject<Bone>()) {
            bone->init(boneData, armature);
        }
    }
    // Every constraint entry is built as an IKConstraint and added to the armature.
    for (const auto& pair : context.armatureData->constraints) {
        auto* constraint = BaseObject::borrowObject<IKConstraint>();
        if (constraint == nullptr) {
            continue;
        }
        constraint->init(pair.second, armature);
        armature->_addConstraint(constraint);
    }
}

void BaseFactory::createSlots(const BuildContext& context, Armature* armature) const {
    SkinData* defaultSkin = context.armatureData->defaultSkin;
    // Without a chosen skin or a default skin, the armature is left with no slots.
    if (context.skinData == nullptr || defaultSkin == nullptr) {
        return;
    }
    // Maps each slot name to a display list inside the skin data. These are pointers, not copies.
    // Entries from the chosen skin overwrite the default ones. Example: the default skin has "arm"
    // and "leg" and the skin "red" has only "arm", so arm comes from red and leg from the default.
    std::map<std::string, std::vector<DisplayData*>*> skinSlots;
    for (auto& pair : defaultSkin->displays) {
        skinSlots[pair.first] = &pair.second;
    }
    if (context.skinData != defaultSkin) {
        for (auto& pair : context.skinData->displays) {
            skinSlots[pair.first] = &pair.second;
        }
    }
    for (SlotData* slotData : context.armatureData->sortedSlots) {
        auto found = skinSlots.find(slotData->name);
        // A slot with no skin entry gets null raw displays and no display list, but its display
        // index is still set.
        std::vector<DisplayData*>* displays = found != skinSlots.end() ? found->second : nullptr;
        Slot* slot = createSlot(context, slotData, armature);
        if (slot == nullptr) {
            continue;
        }
        slot->setRawDisplayDatas(displays);
        if (displays != nullptr) {
            std::vector<DisplayEntry> displayList;
            displayList.reserve(displays->size());
            for (DisplayData* displayData : *displays) {
                // Null definitions keep their place as empty entries, so list positions match the
                // raw display datas.
                displayList.push_back(displayData != nullptr ? createSlotDisplay(&context, displayData, nullptr, slot)
                                                             : kEmptyDisplay);
            }
            slot->_setDisplayList(displayList);
        }
        slot->_setDisplayIndex(slotData->displayIndex, true);
    }
}

// Builds the armature named by the display's path, using the parent's data key and atlas key and
// the default skin. With no context the names are empty, so every registered file is searched.
// Going through buildArmature applies the nesting guard.
Armature* BaseFactory::createChildArmature(const BuildContext* context, Slot*, DisplayData* displayData) const {
    return buildArmature(displayData->path, context != nullptr ? context->dataKey : std::string(), "",
                         context != nullptr ? context->atlasKey : std::string());
}

DisplayEntry BaseFactory::createSlotDisplay(const BuildContext* context, DisplayData* displayData, DisplayData*,
                                            Slot* slot) const {
    if (displayData == nullptr || slot == nullptr) {
        return kEmptyDisplay;
    }
    std::string key;
    // With no context, the data key is derived from the file that owns the display, three parent
    // levels up.
    if (context != nullptr) {
        key = context->dataKey;
    } else {
        const DragonBonesData* owner = nullptr;
        if (displayData->parent != nullptr && displayData->parent->parent != nullptr) {
            owner = displayData->parent->parent->parent;
        }
        bool matched = false;
        // There is no break, so when the file is registered under several names the last one in
        // key order wins. A file that is not registered falls back to its own name.
        for (const auto& pair : dataRegistry) {
            if (owner != nullptr && pair.second == owner) {
                key = pair.first;
                matched = true;
            }
        }
        if (!matched && owner != nullptr) {
            key = owner->name;
        }
    }
    // The texture is written into the display definition itself. With an atlas key, a miss there
    // clears the texture before the data-key lookup. Without an atlas key, a texture already set
    // on the definition is kept.
    auto lookUpTexture = [&](TextureData*& texture) {
        if (context != nullptr && !context->atlasKey.empty()) {
            texture = findTextureData(context->atlasKey, displayData->path);
        }
        if (texture == nullptr) {
            texture = findTextureData(key, displayData->path);
        }
    };
    switch (displayData->getType()) {
        case DisplayType::Image: {
            auto* image = static_cast<ImageDisplayData*>(displayData);
            lookUpTexture(image->texture);
            return DisplayEntry(slot->_rawDisplay, DisplayType::Image);
        }
        case DisplayType::Armature: {
            auto* armatureDisplay = static_cast<ArmatureDisplayData*>(displayData);
            // The child may be null because of a depth limit, a cycle or a missing armature. The
            // entry is then a null object typed as an armature.
            Armature* child = createChildArmature(context, slot, displayData);
            if (child != nullptr) {
                child->inheritAnimation = armatureDisplay->inheritAnimation;
                if (!child->inheritAnimation) {
                    // The display's own actions take precedence over the child's default actions.
                    // With neither, the child plays its default animation; otherwise each named
                    // action is faded in, in list order.
                    const std::vector<ActionData*>& actions = !armatureDisplay->actions.empty()
                                                                  ? armatureDisplay->actions
                                                                  : child->getArmatureData()->defaultActions;
                    if (actions.empty()) {
                        child->getAnimation()->play();
                    } else {
                        for (ActionData* action : actions) {
                            if (action != nullptr) {
                                child->getAnimation()->fadeIn(action->name, -1.0f, -1, 0, "", 3);
                            }
                        }
                    }
                }
                // Records the built child's data on the shared display definition.
                armatureDisplay->armature = const_cast<ArmatureData*>(child->getArmatureData());
            }
            return DisplayEntry(child, DisplayType::Armature);
        }
        case DisplayType::Mesh: {
            auto* mesh = static_cast<MeshDisplayData*>(displayData);
            lookUpTexture(mesh->texture);
            // Engines without mesh support show the mesh's texture on the plain display instead.
            if (supportsMesh()) {
                return DisplayEntry(slot->_meshDisplay, DisplayType::Mesh);
            }
            return DisplayEntry(slot->_rawDisplay, DisplayType::Image);
        }
        default:
            return kEmptyDisplay;
    }
}

DragonBonesData* BaseFactory::parseDragonBonesData(const char* rawData, const std::string& name, float scale) {
    if (rawData == nullptr) {
        return nullptr;
    }
    // Only the bytes before the first NUL are examined. Binary data goes to the sized form with
    // that length.
    const std::size_t length = std::strlen(rawData);
    if (BinaryDataParser::isBinary(rawData, length)) {
        return parseDragonBonesData(rawData, length, name, scale);
    }
    return finishParse(parser, parser->parseDragonBonesData(rawData, scale), name, scale);
}

DragonBonesData* BaseFactory::parseDragonBonesData(const char* rawData, std::size_t length, const std::string& name,
                                                   float scale) {
    if (rawData == nullptr) {
        return nullptr;
    }
    if (BinaryDataParser::isBinary(rawData, length)) {
        // The cast holds because binaryParser always creates a BinaryDataParser.
        auto* binary = static_cast<BinaryDataParser*>(binaryParser());
        return finishParse(binary, binary->parseDragonBonesData(rawData, length, scale), name, scale);
    }
    // The JSON reader stops at the first NUL: the bytes are read as text.
    const std::string text(rawData, length);
    return finishParse(parser, parser->parseDragonBonesData(text.c_str(), scale), name, scale);
}

DragonBonesData* BaseFactory::finishParse(DataParser* dataParser, DragonBonesData* data, const std::string& name,
                                          float scale) {
    // Each pass makes a blank atlas through the engine hook and lets the parser fill it from the
    // embedded atlas data it still holds. The pass registers that atlas under `name`, or under the
    // atlas's own name when `name` is empty. The loop stops when the parser has nothing left, and
    // the unused blank atlas goes back to its pool. Atlases are registered even when the data
    // itself failed to parse.
    TextureAtlasData* atlas = createTextureAtlasData(nullptr, nullptr);
    while (atlas != nullptr && dataParser->parseTextureAtlasData(nullptr, *atlas, scale)) {
        addTextureAtlasData(atlas, name);
        atlas = createTextureAtlasData(nullptr, nullptr);
    }
    if (atlas != nullptr) {
        atlas->returnToPool();
    }
    if (data != nullptr) {
        addDragonBonesData(data, name);
    }
    return data;
}

TextureAtlasData* BaseFactory::parseTextureAtlasData(const char* rawData, void* textureAtlas, const std::string& name,
                                                     float scale) {
    // The first hook call makes a blank atlas for the parser. The second passes the filled atlas
    // with the texture so the engine can bind it, and its result is what gets registered. A null
    // raw pointer is parsed as empty text.
    TextureAtlasData* atlas = createTextureAtlasData(nullptr, nullptr);
    if (atlas == nullptr) {
        return nullptr;
    }
    parser->parseTextureAtlasData(rawData != nullptr ? rawData : "", *atlas, scale);
    atlas = createTextureAtlasData(atlas, textureAtlas);
    addTextureAtlasData(atlas, name);
    return atlas;
}

void BaseFactory::addDragonBonesData(DragonBonesData* data, const std::string& name) {
    if (data == nullptr) {
        return;
    }
    // An empty name falls back to the file's own name. A key that is already taken leaves the data
    // unregistered and adds no registration. The same file under two names counts two
    // registrations.
    const std::string& key = !name.empty() ? name : data->name;
    if (dataRegistry.count(key) != 0) {
        return;
    }
    dataRegistry[key] = data;
    data->addRegistration();
}

void BaseFactory::removeDragonBonesData(const std::string& name, bool disposeData) {
    auto found = dataRegistry.find(name);
    if (found == dataRegistry.end()) {
        return;
    }
    DragonBonesData* data = found->second;
    // The entry is erased before unregistering, so the disposal no longer sees this name. An
    // unknown name does nothing.
    dataRegistry.erase(found);
    unregister(data, disposeData);
}

void BaseFactory::unregister(DragonBonesData* data, bool disposeData) {
    if (data == nullptr) {
        return;
    }
    // The disposal is asked for first: it waits for the other names the data
    // is registered under, the armatures built from it and the holds on it.
    if (disposeData) {
        data->dispose();
    }
    data->releaseRegistration();
}

void BaseFactory::addTextureAtlasData(TextureAtlasData* data, const std::string& name) {
    if (data == nullptr) {
        return;
    }
    const std::string& key = !name.empty() ? name : data->name;
    // Each name holds a list. The same atlas pointer is added to a list only once, but it can
    // appear under several names.
    std::vector<TextureAtlasData*>& list = atlasRegistry[key];
    if (std::find(list.begin(), list.end(), data) == list.end()) {
        list.push_back(data);
    }
}

void BaseFactory::removeTextureAtlasData(const std::string& name, bool disposeData) {
    auto found = atlasRegistry.find(name);
    if (found == atlasRegistry.end()) {
        return;
    }
    // The list is moved out and the entry erased first. The isInPool check keeps an atlas that was
    // already returned from being returned again. Without disposal the atlases are only dropped
    // from the registry.
    const std::vector<TextureAtlasData*> list = std::move(found->second);
    atlasRegistry.erase(found);
    if (disposeData) {
        for (TextureAtlasData* atlas : list) {
            if (atlas != nullptr && !atlas->isInPool) {
                atlas->returnToPool();
            }
        }
    }
}

ArmatureData* BaseFactory::getArmatureData(const std::string& name, const std::string& dragonBonesName) const {
    BuildContext context;
    // Uses the same lookup rules as a build, including searchAll, with the default skin and no
    // atlas.
    if (!fillBuildContext(context, dragonBonesName, name, "", "")) {
        return nullptr;
    }
    return context.armatureData;
}

void BaseFactory::clear(bool disposeData) {
    std::map<std::string, DragonBonesData*> data;
    std::map<std::string, std::vector<TextureAtlasData*>> atlases;
    // The registries are swapped out first, so they are already empty while registrations are
    // given back and disposals run. Files are always unregistered; atlases return to their pools
    // only when disposal is asked for.
    data.swap(dataRegistry);
    atlases.swap(atlasRegistry);
    for (auto& pair : data) {
        unregister(pair.second, disposeData);
    }
    if (!disposeData) {
        return;
    }
    for (auto& pair : atlases) {
        for (TextureAtlasData* atlas : pair.second) {
            if (atlas != nullptr && !atlas->isInPool) {
                atlas->returnToPool();
            }
        }
    }
}

Armature* BaseFactory::buildArmature(const std::string& armatureName, const std::string& dragonBonesName,
                                     const std::string& skinName, const std::string& textureAtlasName) const {
    // Holds the call scope for the whole build, including nested child builds.
    const DataCallScope call;
    BuildContext context;
    if (!fillBuildContext(context, dragonBonesName, armatureName, skinName, textureAtlasName)) {
        return nullptr;
    }
    // Hostile data can nest an armature inside itself: such a child, and
    // chains deeper than the limit, are not built (the slot shows nothing).
    if (_buildChain.size() >= static_cast<std::size_t>(kMaxChildDepth) ||
        std::find(_buildChain.begin(), _buildChain.end(), context.armatureData) != _buildChain.end()) {
        return nullptr;
    }
    ChainEntry entry(_buildChain, context.armatureData);
    Armature* armature = createArmature(context);
    if (armature == nullptr) {
        return nullptr;
    }
    // Bones are created before slots. The build then marks the whole armature for update and runs
    // one zero-length step before returning it.
    createBones(context, armature);
    createSlots(context, armature);
    armature->invalidUpdate("", true);
    armature->advanceTime(0.0f);
    return armature;
}

void BaseFactory::replaceDisplay(Slot* slot, DisplayData* displayData, int displayIndex) const {
    const DataCallScope call;
    if (slot == nullptr) {
        return;
    }
    // A negative index means the slot's current display index. If that is also negative, index 0
    // is used.
    if (displayIndex < 0) {
        displayIndex = slot->getDisplayIndex();
    }
    if (displayIndex < 0) {
        displayIndex = 0;
    }
    if (!slot->allowsDisplayIndex(displayIndex, "replaceDisplay")) {
        return;
    }
    slot->replaceDisplayData(displayData, displayIndex);
    std::vector<DisplayEntry> displayList = slot->getDisplayList();
    const std::size_t index = static_cast<std::size_t>(displayIndex);
    // Grows the copied list with empty entries up to the index. Example: size 2 and index 4 give
    // size 5, with entries 2 to 4 empty.
    if (displayList.size() <= index) {
        displayList.resize(index + 1, kEmptyDisplay);
    }
    if (displayData != nullptr) {
        // The raw definition is read after replaceDisplayData has run and is passed along with the
        // new one. The null context makes the data key come from the display's owning file.
        const std::vector<DisplayData*>* rawDisplayDatas = slot->_rawDisplayDatas;
        DisplayData* raw = rawDisplayDatas != nullptr && index < rawDisplayDatas->size() ? (*rawDisplayDatas)[index]
                                                                                         : nullptr;
        displayList[index] = createSlotDisplay(nullptr, displayData, raw, slot);
    } else {
        displayList[index] = kEmptyDisplay;
    }
    slot->setDisplayList(displayList);
}

bool BaseFactory::replaceSlotDisplay(const std::string& dragonBonesName, const std::string& armatureName,
                                     const std::string& slotName, const std::string& displayName, Slot* slot,
                                     int displayIndex) const {
    const DataCallScope call;
    ArmatureData* armatureData = getArmatureData(armatureName, dragonBonesName);
    if (armatureData == nullptr || armatureData->defaultSkin == nullptr) {
        return false;
    }
    // Only the default skin of the named armature is searched.
    DisplayData* displayData = armatureData->defaultSkin->getDisplay(slotName, displayName);
    if (displayData == nullptr) {
        return false;
    }
    replaceDisplay(slot, displayData, displayIndex);
    return true;
}

bool BaseFactory::replaceSlotDisplays(const std::string& dragonBonesName, const std::string& armatureName,
                                      const std::string& slotName, Slot* slot) const {
    const DataCallScope call;
    ArmatureData* armatureData = getArmatureData(armatureName, dragonBonesName);
    if (armatureData == nullptr || armatureData->defaultSkin == nullptr) {
        return false;
    }
    std::vector<DisplayData*>* displays = armatureData->defaultSkin->getDisplays(slotName);
    if (displays == nullptr) {
        return false;
    }
    // Works from a copy, so changes to the skin's list during the replacements do not affect the
    // loop. At most kMaxDisplayCount positions are replaced.
    const std::vector<DisplayData*> list = *displays;
    for (std::size_t i = 0; i < list.size() && i < static_cast<std::size_t>(kMaxDisplayCount); ++i) {
        replaceDisplay(slot, list[i], static_cast<int>(i));
    }
    return true;
}

bool BaseFactory::replaceSkin(Armature* armature, SkinData* skin, bool isOverride,
                              const std::vector<std::string>& exclude) const {
    const DataCallScope call;
    if (armature == nullptr || skin == nullptr) {
        return false;
    }
    bool success = false;
    // Iterates over a copy of the slot list. Slots whose names are in `exclude` are left
    // untouched.
    const std::vector<Slot*> slots = armature->getSlots();
    for (Slot* slot : slots) {
        if (std::find(exclude.begin(), exclude.end(), slot->getName()) != exclude.end()) {
            continue;
        }
        std::vector<DisplayData*>* displays = skin->getDisplays(slot->getName());
        if (displays == nullptr) {
            // A slot the skin does not cover is emptied only when overriding; otherwise it keeps
            // its displays.
            if (isOverride) {
                slot->setRawDisplayDatas(nullptr);
                slot->setDisplayList({});
            }
            continue;
        }
        std::vector<DisplayEntry> displayList = slot->getDisplayList();
        // The list is cut or padded to the skin's count, and every position is rebuilt. Example: 3
        // displays and a skin with 2 leave 2 entries.
        displayList.resize(displays->size(), kEmptyDisplay);
        for (std::size_t i = 0; i < displays->size(); ++i) {
            DisplayData* displayData = (*displays)[i];
            displayList[i] = displayData != nullptr ? createSlotDisplay(nullptr, displayData, nullptr, slot)
                                                    : kEmptyDisplay;
        }
        // The result is true when at least one slot was covered by the skin. The raw display datas
        // point into the skin data.
        success = true;
        slot->setRawDisplayDatas(displays);
        slot->setDisplayList(displayList);
    }
    return success;
}

bool BaseFactory::replaceAnimation(Armature* armature, ArmatureData* armatureData, bool isReplaceAll) const {
    const DataCallScope call;
    if (armature == nullptr || armatureData == nullptr || armatureData->defaultSkin == nullptr) {
        return false;
    }
    // Replacing all swaps the whole animation map. Otherwise the new animations are merged in,
    // overwriting entries with the same name.
    if (isReplaceAll) {
        armature->getAnimation()->setAnimations(armatureData->animations);
    } else {
        std::map<std::string, AnimationData*> animations = armature->getAnimation()->getAnimations();
        for (const auto& pair : armatureData->animations) {
            animations[pair.first] = pair.second;
        }
        armature->getAnimation()->setAnimations(animations);
    }
    for (Slot* slot : armature->getSlots()) {
        const std::vector<DisplayEntry> displayList = slot->getDisplayList();
        std::vector<DisplayData*>* displays = armatureData->defaultSkin->getDisplays(slot->getName());
        // Only positions that hold a live child armature, and whose default-skin definition at the
        // same index is also an armature, are followed. Example: a child at index 1 with a
        // definition whose path is "wing" looks up "wing" in the file named by the owner and
        // replaces its animations the same way. An owner without a name searches all files.
        for (std::size_t i = 0; i < displayList.size(); ++i) {
            if (displayList[i].second != DisplayType::Armature || displayList[i].first == nullptr) {
                continue;
            }
            if (displays == nullptr || i >= displays->size()) {
                continue;
            }
            DisplayData* displayData = (*displays)[i];
            if (displayData == nullptr || displayData->getType() != DisplayType::Armature) {
                continue;
            }
            std::string dataName;
            if (displayData->parent != nullptr && displayData->parent->parent != nullptr &&
                displayData->parent->parent->parent != nullptr) {
                dataName = displayData->parent->parent->parent->name;
            }
            ArmatureData* childData = getArmatureData(displayData->path, dataName);
            if (childData != nullptr) {
                replaceAnimation(static_cast<Armature*>(displayList[i].first), childData, isReplaceAll);
            }
        }
    }
    return true;
}

}  // namespace dragonBones
