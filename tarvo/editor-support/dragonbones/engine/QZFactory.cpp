/*
 * The engine-side DragonBones factory builds armatures with QZArmatureDisplay proxies and QZSlot
 * slots, parses skeleton and atlas files, and drives the shared DragonBones instance's clock and
 * rendering from update and render. A process-wide pass depth records whether an update or render
 * is running. Pool clears and factory destruction asked for during a pass are queued, then run
 * when the outermost pass ends. A factory built while no shared instance exists creates it, with a
 * retained display as its event manager, and registers with the middleware manager. Every factory
 * points its dragonBones field at that instance, and destroyFactory clears those fields before
 * deleting it.
 */
#include "editor-support/dragonbones/engine/QZFactory.h"

#include <algorithm>
#include <utility>

#include "base/Data.h"
#include "base/LiveSet.h"
#include "platform/FileUtils.h"
#include "platform/Log.h"

namespace dragonBones {

using tarvo2d::LiveSet;
using tarvo2d::middleware::MiddlewareManager;

namespace {

// Nesting depth of PassScope objects; above zero while an update or render pass runs.
int s_passDepth = 0;
// Work held until the outermost pass ends, kept in a function-local static so it exists at first
// use.
std::vector<std::function<void()>>& deferredWork() {
    static std::vector<std::function<void()>> work;
    return work;
}
// Keeps destroyFactory from queuing more than one deferred destroy while a pass runs.
bool s_destroyQueued = false;

// Every engine factory alive: the shared instance's end reaches their
// `dragonBones` field, and liveFactories() lists them.
LiveSet<QZFactory>& factorySet() {
    static LiveSet<QZFactory> factories;
    return factories;
}

// Hook that releases the shared instance's event manager. It drops the extra retain the
// constructor took on the display it created, and ignores managers of any other class.
void releaseEventManagerDisplay(IEventDispatcher* eventManager) {
    if (auto* display = dynamic_cast<QZArmatureDisplay*>(eventManager)) {
        display->release();
    }
}

// The engine hands armatures middleware textures as replaced textures
// (the script binding checks the class): one reference each.
void holdReplacedTexture(void* texture, bool hold) {
    // The pointer is cast without a check, so it must be a middleware Texture2D.
    auto* value = static_cast<tarvo2d::middleware::Texture2D*>(texture);
    if (hold) {
        value->retain();
    } else {
        value->release();
    }
}

// Installed as BaseObject's clear guard. During a pass the pool clear is queued for afterwards and
// true is returned. Outside a pass it returns false and queues nothing.
bool deferClearWhileInPass(std::size_t classTypeIndex) {
    if (!QZFactory::isInPass()) {
        return false;
    }
    QZFactory::runAfterPass([classTypeIndex] { BaseObject::clearPool(classTypeIndex); });
    return true;
}

}  // namespace

// ---- passes ----------------------------------------------------------------

QZFactory::PassScope::PassScope() { ++s_passDepth; }

// Only the outermost scope runs the queue. For example, a scope opened inside render steps the
// depth from 2 back to 1 and runs nothing.
QZFactory::PassScope::~PassScope() {
    if (s_passDepth > 1) {
        --s_passDepth;
        return;
    }
    // The pass is over before the deferred work runs, so that work acts at
    // once; work it queues from passes of its own runs when those end.
    s_passDepth = 0;
    // The queue is swapped out before it runs. Work queued by these items, from passes of their
    // own, lands in the fresh queue instead of the vector being iterated.
    std::vector<std::function<void()>> work;
    work.swap(deferredWork());
    for (auto& item : work) {
        item();
    }
}

bool QZFactory::isInPass() { return s_passDepth > 0; }

// Empty functions are dropped. Outside a pass the work runs at once; otherwise it waits for the
// outermost PassScope to end.
void QZFactory::runAfterPass(std::function<void()> work) {
    if (!work) {
        return;
    }
    if (s_passDepth == 0) {
        work();
        return;
    }
    deferredWork().push_back(std::move(work));
}

// ---- singletons ------------------------------------------------------------

QZFactory*& QZFactory::factoryInstance() {
    static QZFactory* instance = nullptr;
    return instance;
}

DragonBones*& QZFactory::sharedInstance() {
    static DragonBones* instance = nullptr;
    return instance;
}

// Created on first use; the constructor also creates the shared instance if none exists.
QZFactory* QZFactory::getFactory() {
    if (factoryInstance() == nullptr) {
        factoryInstance() = new QZFactory();
    }
    return factoryInstance();
}

// Tears down the shared DragonBones instance and the default factory, or queues that teardown
// while a pass still uses them.
void QZFactory::destroyFactory() {
    if (isInPass()) {
        // The pass that is running still uses the instance and the factory.
        if (!s_destroyQueued) {
            s_destroyQueued = true;
            // The queued work clears the flag first. The pass depth is zero by the time it runs,
            // so the nested destroyFactory call goes straight through.
            runAfterPass([] {
                s_destroyQueued = false;
                destroyFactory();
            });
        }
        return;
    }
    DragonBones* shared = sharedInstance();
    sharedInstance() = nullptr;
    // Every live factory's pointer is cleared before the instance is deleted, so none keeps a
    // pointer to freed memory.
    for (QZFactory* factory : factorySet().objects()) {
        factory->dragonBones = nullptr;
    }
    delete shared;
    QZFactory* factory = factoryInstance();
    // Cleared before the delete, so the destructor's own check against factoryInstance finds
    // nothing to reset.
    factoryInstance() = nullptr;
    delete factory;
}

std::vector<QZFactory*> QZFactory::liveFactories() { return factorySet().objects(); }

WorldClock* QZFactory::getClock() { return sharedInstance() != nullptr ? sharedInstance()->getClock() : nullptr; }

// Falls back to 1.0 when there is no shared instance or clock.
float QZFactory::getSharedTimeScale() {
    WorldClock* clock = getClock();
    return clock != nullptr ? clock->timeScale : 1.0f;
}

// ---- factory ---------------------------------------------------------------

QZFactory::QZFactory() : BaseFactory(nullptr) {
    // These process-wide hooks are set again by every factory constructed.
    DragonBones::releaseEventManager = &releaseEventManagerDisplay;
    Armature::replacedTextureHold = &holdReplacedTexture;
    BaseObject::setClearGuard(&deferClearWhileInPass);
    // Only the factory that creates the shared instance registers with the middleware manager and
    // marks itself scheduled.
    if (sharedInstance() == nullptr) {
        QZArmatureDisplay* eventManager = QZArmatureDisplay::create();
        eventManager->retain();
        sharedInstance() = new DragonBones(eventManager);
        MiddlewareManager::getInstance()->addMiddleware(this);
        _scheduled = true;
    }
    dragonBones = sharedInstance();
    factorySet().add(this);
}

void (*QZFactory::onDestroy)(QZFactory* factory) = nullptr;

// The onDestroy hook runs first, while the factory is still registered and listed as live.
QZFactory::~QZFactory() {
    if (onDestroy != nullptr) {
        onDestroy(this);
    }
    stopSchedule();
    factorySet().remove(this);
    if (factoryInstance() == this) {
        factoryInstance() = nullptr;
    }
    clear(false);
}

void QZFactory::stopSchedule() {
    if (_scheduled) {
        _scheduled = false;
        MiddlewareManager::getInstance()->removeMiddleware(this);
    }
}

DragonBones* QZFactory::getDragonBones() const { return sharedInstance(); }

void QZFactory::setTimeScale(float timeScale) {
    if (WorldClock* clock = getClock()) {
        clock->timeScale = timeScale;
    }
}

void QZFactory::add(Armature* armature) {
    if (WorldClock* clock = getClock()) {
        clock->add(armature);
    }
}

void QZFactory::remove(Armature* armature) {
    if (WorldClock* clock = getClock()) {
        clock->remove(armature);
    }
}

void QZFactory::update(float dt) {
    // While this scope lives, the clear guard defers pool clears and destroyFactory is queued
    // rather than run.
    PassScope pass;
    if (DragonBones* shared = sharedInstance()) {
        shared->advanceTime(dt);
    }
    // A deferred destroy may delete this factory as the scope ends.
}

void QZFactory::render(float) {
    PassScope pass;
    if (DragonBones* shared = sharedInstance()) {
        shared->render();
    }
}

// Rejects absolute paths (a leading slash or backslash, or ':' as the second character) and any
// component that is exactly "..". Example: "a/../b" is refused, while "a..b/c" and "" are
// accepted.
bool QZFactory::isSafeImagePath(const std::string& path) {
    if (path.empty()) {
        return true;
    }
    if (path[0] == '/' || path[0] == '\\' || (path.size() >= 2 && path[1] == ':')) {
        return false;
    }
    std::size_t start = 0;
    // Using <= lets a path ending in a separator check its empty last component. The loop stops
    // once start reaches size + 1.
    while (start <= path.size()) {
        std::size_t end = path.find_first_of("/\\", start);
        if (end == std::string::npos) {
            end = path.size();
        }
        if (path.compare(start, end - start, "..") == 0 && end - start == 2) {
            return false;
        }
        start = end + 1;
    }
    return true;
}

// With no data given, borrows a fresh engine atlas from the pool. Otherwise a refused image path
// is cleared, and an accepted one is prefixed with lastAtlasPath's directory. For example,
// "res/hero/atlas.json" and "hero.png" give "res/hero/hero.png".
TextureAtlasData* QZFactory::createTextureAtlasData(TextureAtlasData* textureAtlasData, void* texture) const {
    if (textureAtlasData == nullptr) {
        return BaseObject::borrowObject<QZTextureAtlasData>();
    }
    if (!isSafeImagePath(textureAtlasData->imagePath)) {
        tarvo2d::log("dragonBones: atlas \"%s\": image path \"%s\" is refused (absolute or with \"..\")",
                     textureAtlasData->name.c_str(), textureAtlasData->imagePath.c_str());
        textureAtlasData->imagePath.clear();
    } else {
        const std::size_t slash = lastAtlasPath.find_last_of('/');
        if (slash != std::string::npos) {
            textureAtlasData->imagePath = lastAtlasPath.substr(0, slash + 1) + textureAtlasData->imagePath;
        }
    }
    if (texture != nullptr) {
        // The texture is attached only when the data is the engine's atlas type.
        if (auto* atlas = dynamic_cast<QZTextureAtlasData*>(textureAtlasData)) {
            atlas->setRenderTexture(static_cast<tarvo2d::middleware::Texture2D*>(texture));
        }
    }
    return textureAtlasData;
}

Armature* QZFactory::createArmature(const BuildContext& context) const {
    auto* armature = BaseObject::borrowObject<Armature>();
    if (armature == nullptr) {
        return nullptr;
    }
    // The display is created with a count of 1 in the autorelease pool. retainForArmature then
    // adds the armature's reference, which the armature's clear hook drops through dbClear.
    QZArmatureDisplay* display = QZArmatureDisplay::create();
    display->retainForArmature();
    armature->init(context.armatureData, display, display, sharedInstance());
    return armature;
}

Slot* QZFactory::createSlot(const BuildContext&, SlotData* slotData, Armature* armature) const {
    auto* slot = BaseObject::borrowObject<QZSlot>();
    if (slot == nullptr) {
        return nullptr;
    }
    // The slot itself is passed as both of init's last two arguments.
    slot->init(slotData, armature, slot, slot);
    return slot;
}

QZArmatureDisplay* QZFactory::buildArmatureDisplay(const std::string& armatureName, const std::string& dragonBonesName,
                                                   const std::string& skinName,
                                                   const std::string& textureAtlasName) const {
    Armature* armature = buildArmature(armatureName, dragonBonesName, skinName, textureAtlasName);
    if (armature == nullptr) {
        return nullptr;
    }
    // Null when the built armature's proxy is not a QZArmatureDisplay.
    return dynamic_cast<QZArmatureDisplay*>(armature->getProxy());
}

QZArmatureDisplay* QZFactory::getSoundEventManager() const {
    DragonBones* shared = sharedInstance();
    // The event manager is the display created by the constructor that made the shared instance.
    return shared != nullptr ? dynamic_cast<QZArmatureDisplay*>(shared->getEventManager()) : nullptr;
}

DragonBonesData* QZFactory::parseBinaryFile(const std::string& fullPath, const std::string& name, float scale) {
    const tarvo2d::Data data = tarvo2d::FileUtils::getInstance()->getDataFromFile(fullPath);
    // Rejects unreadable and empty files before parsing.
    if (data.getBytes() == nullptr || data.getSize() <= 0) {
        return nullptr;
    }
    // The parser copies the arrays it keeps into a block the data owns; the
    // file's bytes go with `data`, whether the parse succeeds or not.
    return parseDragonBonesData(reinterpret_cast<const char*>(data.getBytes()),
                                static_cast<std::size_t>(data.getSize()), name, scale);
}

DragonBonesData* QZFactory::parseDragonBonesDataByPath(const std::string& filePath, const std::string& name,
                                                       float scale) {
    // Data already registered under the name is returned without reading the file.
    if (!name.empty()) {
        if (DragonBonesData* registered = getDragonBonesData(name)) {
            return registered;
        }
    }
    // Only paths containing ".dbbin" are read as binary files; any other path is handed to the
    // three-argument parse as it stands. Existence is checked on filePath, while the bytes are
    // read from the resolved full path.
    if (filePath.find(".dbbin") == std::string::npos) {
        return parseDragonBonesData(filePath.c_str(), name, scale);
    }
    tarvo2d::FileUtils* files = tarvo2d::FileUtils::getInstance();
    const std::string fullPath = files->fullPathForFilename(filePath);
    if (!files->isFileExist(filePath)) {
        return nullptr;
    }
    return parseBinaryFile(fullPath, name, scale);
}

DragonBonesData* QZFactory::parseDragonBonesFile(const std::string& filePath, const std::string& name, float scale) {
    if (!name.empty()) {
        if (DragonBonesData* registered = getDragonBonesData(name)) {
            return registered;
        }
    }
    tarvo2d::FileUtils* files = tarvo2d::FileUtils::getInstance();
    const std::string fullPath = files->fullPathForFilename(filePath);
    if (!files->isFileExist(filePath)) {
        return nullptr;
    }
    // ".json" anywhere in the resolved path selects the text parse; anything else is parsed as
    // binary.
    if (fullPath.find(".json") != std::string::npos) {
        const std::string text = files->getStringFromFile(filePath);
        return parseDragonBonesData(text.data(), text.size(), name, scale);
    }
    return parseBinaryFile(fullPath, name, scale);
}

TextureAtlasData* QZFactory::parseTextureAtlasFile(const std::string& filePath, const std::string& name, float scale) {
    tarvo2d::FileUtils* files = tarvo2d::FileUtils::getInstance();
    // Stored before the read, so it changes even when the file turns out empty.
    // createTextureAtlasData prefixes image paths with its directory.
    lastAtlasPath = files->fullPathForFilename(filePath);
    const std::string text = files->getStringFromFile(lastAtlasPath);
    if (text.empty()) {
        return nullptr;
    }
    return BaseFactory::parseTextureAtlasData(text.c_str(), nullptr, name, scale);
}

void QZFactory::removeDragonBonesDataByUUID(const std::string& uuid, bool disposeData) {
    // Matching names are collected first, because removing them while iterating dataRegistry would
    // change the map under the loop.
    std::vector<std::string> names;
    for (const auto& pair : dataRegistry) {
        if (pair.first.find(uuid) != std::string::npos) {
            names.push_back(pair.first);
        }
    }
    for (const std::string& name : names) {
        removeDragonBonesData(name, disposeData);
    }
}

// Returns the first atlas under the name whose render texture reports that real index, skipping
// non-engine atlases and those without a texture.
TextureAtlasData* QZFactory::getTextureAtlasDataByIndex(const std::string& name, int textureIndex) const {
    auto found = atlasRegistry.find(name);
    if (found == atlasRegistry.end()) {
        return nullptr;
    }
    for (TextureAtlasData* atlas : found->second) {
        auto* engineAtlas = dynamic_cast<QZTextureAtlasData*>(atlas);
        if (engineAtlas != nullptr && engineAtlas->renderTexture != nullptr &&
            engineAtlas->renderTexture->getRealTextureIndex() == textureIndex) {
            return atlas;
        }
    }
    return nullptr;
}

void QZFactory::removeTextureAtlasDataByIndex(const std::string& name, int textureIndex) {
    auto found = atlasRegistry.find(name);
    if (found == atlasRegistry.end()) {
        return;
    }
    std::vector<TextureAtlasData*>& list = found->second;
    for (auto it = list.begin(); it != list.end(); ++it) {
        auto* engineAtlas = dynamic_cast<QZTextureAtlasData*>(*it);
        if (engineAtlas != nullptr && engineAtlas->renderTexture != nullptr &&
            engineAtlas->renderTexture->getRealTextureIndex() == textureIndex) {
            // Only the first match is removed; the loop breaks at once because erase invalidates
            // the iterator. An emptied list removes the name's registry entry.
            list.erase(it);
            break;
        }
    }
    if (list.empty()) {
        atlasRegistry.erase(found);
    }
}

}  // namespace dragonBones
