// The hand-written `spine` functions (see the header).
#include "scripting/js-bindings/manual/jsb_spine_manual.h"

#include "editor-support/spine/Spine.h"
#include "editor-support/spine/engine/SkeletonDataMgr.h"
#include "editor-support/spine/engine/SkeletonRenderer.h"
#include "editor-support/spine/engine/Tarvo2dExtension.h"
#include "platform/FileUtils.h"
#include "scripting/js-bindings/auto/jsb_tarvo2dx_spine_auto.h"
#include "scripting/js-bindings/jswrapper/HeldNative.h"
#include "scripting/js-bindings/manual/jsb_binding.h"

#include <string>
#include <unordered_map>
#include <vector>

namespace {

using se::bind::Site;

// Page name -> texture for one initSkeletonData call; holds a reference on
// every texture it maps.
class TextureMap {
public:
    TextureMap() = default;
    TextureMap(const TextureMap&) = delete;
    TextureMap& operator=(const TextureMap&) = delete;
    // Gives back every reference still held, so an early return from initSkeletonData leaves no
    // texture retained by the map.
    ~TextureMap() { clear(); }

    // The new texture is retained before the old one is released, so inserting the same texture
    // again under its name never drops its count to zero on the way. A repeated name keeps its
    // first place in the order, and a null texture is stored but gets no reference.
    void insert(const std::string& name, tarvo2d::middleware::Texture2D* texture) {
        if (texture != nullptr) {
            texture->retain();
        }
        auto it = _map.find(name);
        if (it != _map.end()) {
            if (it->second != nullptr) {
                it->second->release();
            }
            it->second = texture;
            return;
        }
        _map.emplace(name, texture);
        _order.push_back(name);
    }
    // Releases each non-null entry and forgets both the map and the order; a second call sees an
    // empty map and does nothing.
    void clear() {
        for (auto& entry : _map) {
            if (entry.second != nullptr) {
                entry.second->release();
            }
        }
        _map.clear();
        _order.clear();
    }
    // Returns null for an unknown name as well as for a name stored with a null texture.
    tarvo2d::middleware::Texture2D* find(const std::string& name) const {
        auto it = _map.find(name);
        return it == _map.end() ? nullptr : it->second;
    }
    // Texture indexes in the order the textures were handed in.
    std::vector<int> indexes() const {
        // Null textures are skipped, so the result can be shorter than the list of names: pages a,
        // b, c with b null give two indexes, a's then c's.
        std::vector<int> out;
        for (const std::string& name : _order) {
            tarvo2d::middleware::Texture2D* texture = _map.at(name);
            if (texture != nullptr) {
                out.push_back(texture->getRealTextureIndex());
            }
        }
        return out;
    }

private:
    std::unordered_map<std::string, tarvo2d::middleware::Texture2D*> _map;
    std::vector<std::string> _order;
};

// Points at initSkeletonData's local map only while its atlas is being parsed and is null at all
// other times, so lookupPageTexture finds nothing outside that window.
TextureMap* s_pendingTextures = nullptr;

// References on registry entries that scripts took (initSkeletonData,
// retainSkeletonData), per uuid. disposeSkeletonData gives back only these,
// so a script cannot free data a skeleton node still uses; what scripts
// still hold is given back when the script engine cleans up.
std::unordered_map<std::string, int> s_scriptHolds;

// Takes a registry reference and counts it as the script's, but only when the uuid resolved to
// data; a failed retain leaves the count untouched.
spine::SkeletonData* retainForScript(spine::SkeletonDataMgr* registry, const std::string& uuid) {
    spine::SkeletonData* data = registry->retainSkeletonData(uuid);
    if (data != nullptr) {
        ++s_scriptHolds[uuid];
    }
    return data;
}

// The callback the runtime calls with each atlas page name; it answers from the pending map, and
// returns null when no parse is under way or no path is given.
tarvo2d::middleware::Texture2D* lookupPageTexture(const char* path) {
    if (s_pendingTextures == nullptr || path == nullptr) {
        return nullptr;
    }
    return s_pendingTextures->find(path);
}

// One loader for the whole process, built on first use.
spine::Tarvo2dTextureLoader& textureLoader() {
    static spine::Tarvo2dTextureLoader loader;
    return loader;
}

// Reports and fails unless the call passed exactly the expected number of arguments.
bool countIs(se::CallState& s, const Site& site, size_t expected) {
    if (s.args().size() != expected) {
        se::bind::reportArgumentCount(site, s.args().size(), expected);
        return false;
    }
    return true;
}

#define SPINE_MANUAL_FAIL(name, text) SE_PRECONDITION_FAIL_(#name, "%s: " text, #name)

// True when text ends with suffix: for "hero.skel" and ".skel", n is 5 and the last five
// characters match. A text shorter than the suffix never matches.
bool endsWith(const std::string& text, const char* suffix) {
    const size_t n = strlen(suffix);
    return text.size() >= n && text.compare(text.size() - n, n, suffix) == 0;
}

bool js_register_spine_initSkeletonData(se::CallState& s) {
    const Site site = SE_BIND_SITE(js_register_spine_initSkeletonData);
    if (!countIs(s, site, 5)) {
        return false;
    }
    const se::ValueList& args = s.args();
    std::string uuid;
    if (!seval_to_std_string(args[0], &uuid)) {
        SPINE_MANUAL_FAIL(js_register_spine_initSkeletonData, "Invalid uuid content!");
        return false;
    }
    spine::SkeletonDataMgr* registry = spine::SkeletonDataMgr::getInstance();
    // Data already loaded for this uuid is shared: the call only adds a script reference, and the
    // remaining arguments are not read.
    if (registry->hasSkeletonData(uuid)) {
        return spinebind::toScript(retainForScript(registry, uuid), &s.rval());
    }
    std::string skeletonText;
    std::string atlasText;
    if (!seval_to_std_string(args[1], &skeletonText)) {
        SPINE_MANUAL_FAIL(js_register_spine_initSkeletonData, "Invalid json path!");
        return false;
    }
    if (!seval_to_std_string(args[2], &atlasText)) {
        SPINE_MANUAL_FAIL(js_register_spine_initSkeletonData, "Invalid atlas content!");
        return false;
    }
    // Textures: own properties, each a middleware texture object.
    // Each is held as it is read (a getter may drop the ones before it).
    TextureMap textures;
    // The held handles keep each texture alive until this function returns; the TextureMap adds
    // its own references on top of them.
    std::vector<std::pair<std::string, se::Held<tarvo2d::middleware::Texture2D>>> held;
    const bool texturesOk = args[3].isObject() &&
                            se::readHeldProperties(args[3].toObject(), se::HeldElement::kRefuseAll, &held);
    // Whatever was read before a failure is still inserted here and then cleared just below.
    for (const auto& entry : held) {
        textures.insert(entry.first, entry.second.get());
    }
    if (!texturesOk) {
        textures.clear();
        SPINE_MANUAL_FAIL(js_register_spine_initSkeletonData, "Invalid textures!");
        return false;
    }
    float scale = 1.0f;
    if (!seval_to_float(args[4], &scale)) {
        textures.clear();
        SPINE_MANUAL_FAIL(js_register_spine_initSkeletonData, "Invalid scale!");
        return false;
    }

    // The lookup is valid only while the local map exists, so the pointer and the callback are set
    // just before the atlas constructor and removed straight after it.
    s_pendingTextures = &textures;
    spine::setTextureLookupCallback(lookupPageTexture);
    auto* atlas = new spine::Atlas(atlasText.c_str(), static_cast<int>(atlasText.size()), "", &textureLoader(), true);
    s_pendingTextures = nullptr;
    spine::setTextureLookupCallback(nullptr);
    auto* loader = new spine::Tarvo2dAtlasAttachmentLoader(atlas);

    spine::SkeletonData* data = nullptr;
    // Names ending in .skel or .bin are read as a binary skeleton file through the search paths;
    // any other text is parsed as the skeleton's JSON content itself.
    if (endsWith(skeletonText, ".skel") || endsWith(skeletonText, ".bin")) {
        tarvo2d::FileUtils* files = tarvo2d::FileUtils::getInstance();
        if (files->isFileExist(skeletonText)) {
            tarvo2d::Data bytes;
            files->readFileIntoData(files->fullPathForFilename(skeletonText), &bytes);
            // A missing or empty file leaves data null.
            if (!bytes.isNull() && bytes.getSize() > 0) {
                spine::SkeletonBinary binary(loader);
                binary.setScale(scale);
                data = binary.readSkeletonData(bytes.getBytes(), static_cast<int>(bytes.getSize()));
            }
        }
    } else {
        spine::SkeletonJson json(loader);
        json.setScale(scale);
        data = json.readSkeletonData(skeletonText.c_str());
    }
    // Nothing could be read: the atlas and loader are freed, and the call succeeds without setting
    // a result.
    if (data == nullptr) {
        delete atlas;
        delete loader;
        return true;
    }
    // The registry takes the atlas, the loader and only the textures' indexes; the TextureMap's
    // own references are given back when it goes out of scope.
    registry->registerSkeletonData(uuid, data, atlas, loader, textures.indexes());
    s_scriptHolds[uuid] = 1;  // the new entry's one reference
    return spinebind::toScript(data, &s.rval());
}

bool js_register_spine_initSkeletonRenderer(se::CallState& s) {
    const Site site = SE_BIND_SITE(js_register_spine_initSkeletonRenderer);
    if (!countIs(s, site, 2)) {
        return false;
    }
    spine::SkeletonRenderer* node = nullptr;
    if (!scriptValueToNativePtr(s.args()[0], &node)) {
        SPINE_MANUAL_FAIL(js_register_spine_initSkeletonRenderer, "Converting SpineRenderer failed!");
        return false;
    }
    std::string uuid;
    if (!seval_to_std_string(s.args()[1], &uuid)) {
        SPINE_MANUAL_FAIL(js_register_spine_initSkeletonRenderer, "Invalid uuid content!");
        return false;
    }
    // A null node or an unknown uuid leaves the node untouched, and the call still succeeds.
    if (node != nullptr && spine::SkeletonDataMgr::getInstance()->hasSkeletonData(uuid)) {
        node->initWithUUID(uuid);
    }
    return true;
}

bool js_register_spine_retainSkeletonData(se::CallState& s) {
    const Site site = SE_BIND_SITE(js_register_spine_retainSkeletonData);
    if (!countIs(s, site, 1)) {
        return false;
    }
    std::string uuid;
    if (!seval_to_std_string(s.args()[0], &uuid)) {
        SPINE_MANUAL_FAIL(js_register_spine_retainSkeletonData, "Invalid uuid content!");
        return false;
    }
    spine::SkeletonDataMgr* registry = spine::SkeletonDataMgr::getInstance();
    // An unknown uuid returns without a result and takes no reference.
    if (registry->hasSkeletonData(uuid)) {
        return spinebind::toScript(retainForScript(registry, uuid), &s.rval());
    }
    return true;
}

bool js_register_spine_disposeSkeletonData(se::CallState& s) {
    const Site site = SE_BIND_SITE(js_register_spine_disposeSkeletonData);
    if (!countIs(s, site, 1)) {
        return false;
    }
    std::string uuid;
    if (!seval_to_std_string(s.args()[0], &uuid)) {
        SPINE_MANUAL_FAIL(js_register_spine_disposeSkeletonData, "Invalid uuid content!");
        return false;
    }
    spine::SkeletonDataMgr* registry = spine::SkeletonDataMgr::getInstance();
    auto held = s_scriptHolds.find(uuid);
    // Only references counted as the script's are given back. After initSkeletonData and one
    // retainSkeletonData the count is 2: two disposes release, and a third does nothing.
    if (registry->hasSkeletonData(uuid) && held != s_scriptHolds.end()) {
        if (--held->second <= 0) {
            s_scriptHolds.erase(held);
        }
        registry->releaseSkeletonData(uuid);
    }
    return true;
}

// The registry goes with the script engine; the references scripts still
// hold are given back first (its destructor gives back each entry's first).
void deleteRegistry() {
    // The table is swapped out first, so it is already empty while the registry is released and
    // destroyed.
    std::unordered_map<std::string, int> holds;
    holds.swap(s_scriptHolds);
    spine::SkeletonDataMgr* registry = spine::SkeletonDataMgr::getInstance();
    for (auto& entry : holds) {
        // The loop starts at 1 and leaves each entry's last reference to the registry's
        // destructor, so a count of 3 releases twice here. It also stops once the entry is gone.
        for (int i = 1; i < entry.second && registry->hasSkeletonData(entry.first); ++i) {
            registry->releaseSkeletonData(entry.first);
        }
    }
    spine::SkeletonDataMgr::destroyInstance();
}

}  // namespace

// Registers the four functions on the global spine namespace, installs the runtime's object-free
// callback and ties the registry's deletion to the engine's clean-up.
bool js_register_spine_manual(se::Object* global) {
    static const se::bind::Member kFunctions[] = {
        SE_ROW_FUNC("initSkeletonRenderer", js_register_spine_initSkeletonRenderer),
        SE_ROW_FUNC("initSkeletonData", js_register_spine_initSkeletonData),
        SE_ROW_FUNC("retainSkeletonData", js_register_spine_retainSkeletonData),
        SE_ROW_FUNC("disposeSkeletonData", js_register_spine_disposeSkeletonData),
    };
    se::Object* ns = se::bind::namespaceObject(global, "spine");
    se::bind::defineFunctions(ns, kFunctions);
    // Gives back the reference on the namespace object obtained above; the global still holds it.
    ns->decRef();
    spine::setObjectFreeCallback(spinebind::onRuntimeFree);
    se::ScriptEngine::getInstance()->addBeforeCleanupHook(deleteRegistry);
    // Any exception left pending by the registration is cleared, so it does not surface in later
    // script code.
    se::ScriptEngine::getInstance()->clearException();
    return true;
}
