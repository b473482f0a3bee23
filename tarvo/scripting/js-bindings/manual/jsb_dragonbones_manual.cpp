/*
 * Adds the hand-written script members of the dragonBones classes that the generated bindings
 * leave out: name maps and object lists turned into script values, display lookups on armatures
 * and slots, replaced-texture access, atlas parsing and a slot display index property. Each member
 * is a free function over se::CallState that takes the native this through `self`, converts its
 * arguments, calls the runtime and reports failures at its binding site. The member tables are
 * joined to the generated classes' prototypes by register_all_dragonbones_manual, which needs
 * those classes to exist already. The same call installs the engine factory as runtime owner
 * unless one was set first, wires the object-destroy callbacks and registers the after-clean-up
 * hook.
 */
#include "scripting/js-bindings/manual/jsb_dragonbones_manual.h"

#include "scripting/js-bindings/auto/jsb_tarvo2dx_dragonbones_auto.h"
#include "scripting/js-bindings/manual/jsb_dragonbones_conversions.h"
#include "base/Log.h"
#include "editor-support/dragonbones/engine/ArmatureCache.h"
#include "editor-support/dragonbones/engine/QZFactory.h"

#include <map>
#include <string>

using namespace dragonBones;

namespace {

// The native `this` of class C, else " : Invalid Native Object".
template <typename C>
C* self(se::CallState& s, const se::bind::Site& site) {
    return se::bind::nativeThis<C>(s, site);
}

// Only an exact count passes; for example getDisplay called with one argument reports 1 against 0
// and refuses the call.
bool countIs(se::CallState& s, const se::bind::Site& site, size_t expected) {
    if (s.args().size() != expected) {
        se::bind::reportArgumentCount(site, s.args().size(), expected);
        return false;
    }
    return true;
}

// A plain object of the map's entries by name (ascending), each wrapped
// rooted with `cls`; entries without a name are left out.
template <typename V>
bool mapToScript(const std::map<std::string, V*>& map, se::ScriptClass* cls, se::Value* out) {
    // The object is built even when an entry fails, so script always gets a result object, and the
    // return value alone carries the failure to `require`.
    se::Object* obj = se::Object::createPlainObject();
    bool ok = true;
    for (const auto& entry : map) {
        // A map holding "", "idle" and "run" gives an object with only idle and run, in that
        // order.
        if (entry.first.empty()) {
            continue;
        }
        se::Value value;
        // The conversion comes before `&& ok` so every later entry is still converted and set
        // after an earlier one failed.
        ok = dbjs::nativePtrToRootedScriptValue(entry.second, &value, cls) && ok;
        obj->setProperty(entry.first, value);
    }
    out->setObject(obj);
    // The reference from createPlainObject is dropped once `out` holds the object.
    obj->decRef();
    return ok;
}

template <typename List>
bool listToScript(const List& list, se::Value* out) {
    se::Object* array = se::Object::createArrayObject(list.size());
    bool ok = true;
    // Each element is wrapped rooted with the script class of its dynamic type (no class is
    // passed), and later elements are still converted after a failure.
    for (size_t i = 0; i < list.size(); ++i) {
        se::Value value;
        ok = dbjs::nativePtrToRootedScriptValue(list[i], &value) && ok;
        array->setArrayElement(static_cast<uint32_t>(i), value);
    }
    out->setObject(array);
    array->decRef();
    return ok;
}

// The native object behind any wrapped object (only compared, never used).
bool anyNativePtr(const se::Value& v, void** out) {
    *out = nullptr;
    // Null and undefined give a null pointer and succeed, so lookups by display accept a missing
    // display.
    if (v.isNullOrUndefined()) {
        return true;
    }
    if (!v.isObject()) {
        return false;
    }
    *out = v.toObject()->getPrivateData();
    // An object without native private data, such as a plain script object, is refused.
    return *out != nullptr;
}

// ---- Animation, ArmatureData, DragonBonesData ----------------------------------

bool js_tarvo2dx_dragonbones_Animation_get_animations(se::CallState& s) {
    // A failed map conversion is reported through `require` as " : Error processing arguments".
    const auto site = SE_BIND_SITE(js_tarvo2dx_dragonbones_Animation_get_animations);
    Animation* animation = self<Animation>(s, site);
    return animation != nullptr &&
           dbjs::require(mapToScript(animation->animations, js_tarvo2dx_dragonbones_AnimationData_class, &s.rval()),
                         site);
}

// One getter per named ArmatureData map member; the values are wrapped rooted with the script
// class that the Class argument names.
#define DB_ARMATURE_DATA_MAP_(member, Class)                                                                  \
    bool js_tarvo2dx_dragonbones_ArmatureData_get_##member(se::CallState& s) {                                \
        const auto site = SE_BIND_SITE(js_tarvo2dx_dragonbones_ArmatureData_get_##member);                    \
        ArmatureData* data = self<ArmatureData>(s, site);                                                     \
        return data != nullptr &&                                                                             \
               dbjs::require(mapToScript(data->member, js_tarvo2dx_dragonbones_##Class##_class, &s.rval()), site); \
    }

// Generates the four getters listed in kArmatureDataRows.
DB_ARMATURE_DATA_MAP_(animations, AnimationData)
DB_ARMATURE_DATA_MAP_(bones, BoneData)
DB_ARMATURE_DATA_MAP_(skins, SkinData)
DB_ARMATURE_DATA_MAP_(slots, SlotData)

bool js_tarvo2dx_dragonbones_DragonBonesData_get_armatureNames(se::CallState& s) {
    const auto site = SE_BIND_SITE(js_tarvo2dx_dragonbones_DragonBonesData_get_armatureNames);
    DragonBonesData* data = self<DragonBonesData>(s, site);
    if (data == nullptr) {
        return false;
    }
    // On failure the result is reset to undefined so no partial array reaches script.
    if (!std_vector_string_to_seval(data->armatureNames, &s.rval())) {
        se::bind::reportWithLocation(site, "Convert ArmatureNames to se::Value failed!");
        s.rval().setUndefined();
        return false;
    }
    return true;
}

// ---- Armature -----------------------------------------------------------------------

// The engine display that shows the armature: its proxy, when the proxy is
// the display object (never a wrapper of another type).
bool js_tarvo2dx_dragonbones_Armature_getDisplay(se::CallState& s) {
    const auto site = SE_BIND_SITE(js_tarvo2dx_dragonbones_Armature_getDisplay);
    Armature* armature = self<Armature>(s, site);
    if (armature == nullptr || !countIs(s, site, 0)) {
        return false;
    }
    IArmatureProxy* proxy = armature->getProxy();
    // The proxy is returned only when its most-derived address is the display pointer itself; any
    // other display object gives null rather than a wrapper of the wrong type.
    if (armature->getDisplay() == nullptr || proxy == nullptr || dbjs::mostDerived(proxy) != armature->getDisplay()) {
        s.rval().setNull();
        return true;
    }
    // IArmatureProxy is an unrooted result type, so a new script object lives while script holds
    // it and, for a reference-counted proxy, keeps one retain.
    return dbjs::require(dbjs::toScript(proxy, &s.rval()), site);
}

bool js_tarvo2dx_dragonbones_Armature_getSlots(se::CallState& s) {
    const auto site = SE_BIND_SITE(js_tarvo2dx_dragonbones_Armature_getSlots);
    Armature* armature = self<Armature>(s, site);
    // Slots are wrapped rooted; a slot already known to script gives its existing script object.
    return armature != nullptr && dbjs::require(listToScript(armature->getSlots(), &s.rval()), site);
}

bool js_tarvo2dx_dragonbones_Armature_getBones(se::CallState& s) {
    const auto site = SE_BIND_SITE(js_tarvo2dx_dragonbones_Armature_getBones);
    Armature* armature = self<Armature>(s, site);
    return armature != nullptr && dbjs::require(listToScript(armature->getBones(), &s.rval()), site);
}

bool js_tarvo2dx_dragonbones_Armature_getBoneByDisplay(se::CallState& s) {
    const auto site = SE_BIND_SITE(js_tarvo2dx_dragonbones_Armature_getBoneByDisplay);
    Armature* armature = self<Armature>(s, site);
    if (armature == nullptr || !countIs(s, site, 1)) {
        return false;
    }
    void* display = nullptr;
    // The display is only compared by the runtime, so any wrapped object's private pointer is
    // accepted.
    if (!dbjs::require(anyNativePtr(s.args()[0], &display), site)) {
        return false;
    }
    // A found bone is wrapped rooted; no match gives null.
    return dbjs::require(dbjs::toScript(armature->getBoneByDisplay(display), &s.rval()), site);
}

bool js_tarvo2dx_dragonbones_Armature_getSlotByDisplay(se::CallState& s) {
    const auto site = SE_BIND_SITE(js_tarvo2dx_dragonbones_Armature_getSlotByDisplay);
    Armature* armature = self<Armature>(s, site);
    if (armature == nullptr || !countIs(s, site, 1)) {
        return false;
    }
    void* display = nullptr;
    if (!dbjs::require(anyNativePtr(s.args()[0], &display), site)) {
        return false;
    }
    return dbjs::require(dbjs::toScript(armature->getSlotByDisplay(display), &s.rval()), site);
}

// The replaced texture is a middleware texture (class-checked) or null.
bool js_tarvo2dx_dragonbones_Armature_setReplacedTexture(se::CallState& s) {
    const auto site = SE_BIND_SITE(js_tarvo2dx_dragonbones_Armature_setReplacedTexture);
    Armature* armature = self<Armature>(s, site);
    if (armature == nullptr || !countIs(s, site, 1)) {
        return false;
    }
    tarvo2d::middleware::Texture2D* texture = nullptr;
    // A value of another script class fails here, before the armature is touched; null clears the
    // replaced texture.
    if (!dbjs::require(scriptValueToNativePtr(s.args()[0], &texture), site)) {
        return false;
    }
    armature->setReplacedTexture(texture);
    return true;
}

bool js_tarvo2dx_dragonbones_Armature_getReplacedTexture(se::CallState& s) {
    const auto site = SE_BIND_SITE(js_tarvo2dx_dragonbones_Armature_getReplacedTexture);
    Armature* armature = self<Armature>(s, site);
    if (armature == nullptr || !countIs(s, site, 0)) {
        return false;
    }
    // The stored pointer is read back as a middleware texture; toScript gives null when no script
    // class is found for it, else an unrooted wrapper that takes one retain when it is new.
    auto* texture = static_cast<tarvo2d::middleware::Texture2D*>(armature->getReplacedTexture());
    return dbjs::require(dbjs::toScript(texture, &s.rval()), site);
}

// ---- Slot -------------------------------------------------------------------------

bool js_tarvo2dx_dragonbones_Slot_get_globalTransformMatrix(se::CallState& s) {
    const auto site = SE_BIND_SITE(js_tarvo2dx_dragonbones_Slot_get_globalTransformMatrix);
    Slot* slot = self<Slot>(s, site);
    return slot != nullptr &&
           dbjs::require(dbjs::toScript(dbjs::Inside<Matrix>{&slot->globalTransformMatrix, slot}, &s.rval()), site);
}

bool js_tarvo2dx_dragonbones_Slot_get_displayIndex(se::CallState& s) {
    const auto site = SE_BIND_SITE(js_tarvo2dx_dragonbones_Slot_get_displayIndex);
    Slot* slot = self<Slot>(s, site);
    if (slot == nullptr) {
        return false;
    }
    s.rval().setInt32(slot->getDisplayIndex());
    return true;
}

bool js_tarvo2dx_dragonbones_Slot_set_displayIndex(se::CallState& s) {
    const auto site = SE_BIND_SITE(js_tarvo2dx_dragonbones_Slot_set_displayIndex);
    Slot* slot = self<Slot>(s, site);
    if (slot == nullptr) {
        return false;
    }
    int32_t index = 0;
    // A missing argument or a value that does not convert to int32 is reported as a bad new value
    // and the index stays as it was.
    if (s.args().empty() || !seval_to_int32(s.args()[0], &index)) {
        se::bind::reportBadNewValue(site);
        return false;
    }
    slot->setDisplayIndex(index);
    return true;
}

// A child armature's display, or the slot's own object when the slot is its
// own image or mesh display; null otherwise (never a wrapper of another type).
bool js_tarvo2dx_dragonbones_Slot_getDisplay(se::CallState& s) {
    const auto site = SE_BIND_SITE(js_tarvo2dx_dragonbones_Slot_getDisplay);
    Slot* slot = self<Slot>(s, site);
    if (slot == nullptr) {
        return false;
    }
    // A slot that shows a child armature shows the child's own display.
    void* display = slot->getDisplay();
    Armature* child = slot->getChildArmature();
    if (display != nullptr && child != nullptr && display == child->getDisplay()) {
        IArmatureProxy* proxy = child->getProxy();
        if (proxy != nullptr && dbjs::mostDerived(proxy) == display) {
            return dbjs::require(dbjs::toScript(proxy, &s.rval()), site);
        }
        // The display is the child's but the proxy does not sit at that address, so null is
        // returned instead of a mistyped wrapper.
        s.rval().setNull();
        return true;
    }
    // A slot whose display pointer is its own most-derived address is its own image or mesh
    // display.
    if (display != nullptr && display == dbjs::mostDerived(slot)) {
        return dbjs::require(dbjs::toScript(slot, &s.rval()), site);
    }
    s.rval().setNull();
    return true;
}

// setDisplay(display, type): the display is null, the slot itself (image or
// mesh, when it is its own display) or a free armature (armature type).
bool js_tarvo2dx_dragonbones_Slot_setDisplay(se::CallState& s) {
    const auto site = SE_BIND_SITE(js_tarvo2dx_dragonbones_Slot_setDisplay);
    Slot* slot = self<Slot>(s, site);
    if (slot == nullptr || !countIs(s, site, 2)) {
        return false;
    }
    const se::Value& value = s.args()[0];
    int32_t type = 0;
    // The type is accepted only as an int32 from 0 to 3 inclusive.
    const bool typeOk = seval_to_int32(s.args()[1], &type) && type >= 0 && type <= 3;
    void* display = nullptr;
    // Null or undefined needs no type check here; the display stays null and the type is still
    // checked below.
    bool displayOk = value.isNullOrUndefined();
    if (!displayOk && typeOk) {
        Armature* armature = nullptr;
        Slot* other = nullptr;
        // An armature is only taken with the armature type and only when dbjs::slotMayTake allows
        // this slot to hold it.
        if (type == static_cast<int>(DisplayType::Armature) && scriptValueToNativePtr(value, &armature) &&
            armature != nullptr) {
            displayOk = dbjs::slotMayTake(slot, armature);
            display = armature;
        } else if (type != static_cast<int>(DisplayType::Armature) && scriptValueToNativePtr(value, &other) &&
                   other == slot) {
            // Any other type accepts only this same slot, and only when its address is its raw or
            // mesh display.
            display = dbjs::mostDerived(slot);
            displayOk = display == slot->_rawDisplay || display == slot->_meshDisplay;
        }
    }
    // The display error is reported before the type error: setDisplay(slot, 7) reports the
    // DBQZSprite message, setDisplay(null, 7) the DisplayType message.
    if (!displayOk) {
        se::bind::reportWithLocation(site, "Convert se::Value to dragonBones::DBQZSprite failed!");
        return false;
    }
    if (!typeOk) {
        se::bind::reportWithLocation(site, "Convert se::Value to dragonBones::DisplayType failed!");
        return false;
    }
    slot->setDisplay(display, static_cast<DisplayType>(type));
    return true;
}

// ---- BaseFactory -------------------------------------------------------------------

// parseTextureAtlasData(rawData, texture [, name [, scale]]): the texture is
// a middleware Texture2D (class-checked) or null.
bool js_tarvo2dx_dragonbones_BaseFactory_parseTextureAtlasData(se::CallState& s) {
    const auto site = SE_BIND_SITE(js_tarvo2dx_dragonbones_BaseFactory_parseTextureAtlasData);
    BaseFactory* factory = self<BaseFactory>(s, site);
    if (factory == nullptr) {
        return false;
    }
    const size_t count = s.args().size();
    // Two to four arguments; any other count reports the count against 4.
    if (count < 2 || count > 4) {
        se::bind::reportArgumentCount(site, count, 4);
        return false;
    }
    std::string rawData;
    std::string name;
    float scale = 1.0f;
    tarvo2d::middleware::Texture2D* texture = nullptr;
    bool ok = seval_to_std_string(s.args()[0], &rawData);
    // Each argument is converted even after an earlier one failed, and all errors end in one
    // report below.
    ok = scriptValueToNativePtr(s.args()[1], &texture) && ok;
    if (count >= 3) {
        ok = seval_to_std_string(s.args()[2], &name) && ok;
    }
    if (count == 4) {
        // The scale must already be a number, so a numeric string is refused.
        ok = s.args()[3].isNumber() && seval_to_float(s.args()[3], &scale) && ok;
    }
    if (!dbjs::require(ok, site)) {
        return false;
    }
    // rawData must outlive the call, since the runtime gets its character pointer.
    TextureAtlasData* atlas = factory->parseTextureAtlasData(rawData.c_str(), texture, name, scale);
    // A null atlas from the parser gives null to script without an error.
    return dbjs::require(dbjs::nativePtrToRootedScriptValue(atlas, &s.rval()), site);
}

// The engine factory owns the script runtime: the clean-up hook stops its
// schedule, destroys the cache manager (its caches hold armatures) and
// empties every factory's registries (each name counts as a use of its data
// file) before the live objects go back to their pools, and destroys the
// factory.
dbjs::RuntimeOwner engineOwner() {
    dbjs::RuntimeOwner owner;
    // The clean-up hook runs only while the engine factory is initialised.
    owner.exists = [] { return QZFactory::isInit(); };
    owner.releaseHolders = [] {
        // The cache manager goes first because its caches hold armatures that must be released
        // before the objects return to their pools.
        ArmatureCacheMgr::destroyInstance();
        for (QZFactory* factory : QZFactory::liveFactories()) {
            // Every live factory, not only the shared one, empties its registries.
            factory->clear(false);
        }
    };
    owner.stopSchedule = [] {
        // Guarded so stopping the schedule does nothing when no factory exists.
        if (QZFactory::isInit()) {
            QZFactory::getFactory()->stopSchedule();
        }
    };
    owner.destroy = [] { QZFactory::destroyFactory(); };
    return owner;
}

// ---- tables (added to the prototypes in this order) ----------------------------------

const se::bind::Member kSlotMatrix[] = {
    SE_ROW_GETTER_FUNC("globalTransformMatrix", js_tarvo2dx_dragonbones_Slot_get_globalTransformMatrix),
};
const se::bind::Member kAnimationRows[] = {
    SE_ROW_GETTER_FUNC("animations", js_tarvo2dx_dragonbones_Animation_get_animations),
};
const se::bind::Member kArmatureRows[] = {
    SE_ROW_FUNC("getDisplay", js_tarvo2dx_dragonbones_Armature_getDisplay),
    SE_ROW_FUNC("getSlots", js_tarvo2dx_dragonbones_Armature_getSlots),
    SE_ROW_FUNC("getBones", js_tarvo2dx_dragonbones_Armature_getBones),
    SE_ROW_FUNC("getBoneByDisplay", js_tarvo2dx_dragonbones_Armature_getBoneByDisplay),
    SE_ROW_FUNC("getSlotByDisplay", js_tarvo2dx_dragonbones_Armature_getSlotByDisplay),
    SE_ROW_FUNC("setReplacedTexture", js_tarvo2dx_dragonbones_Armature_setReplacedTexture),
    SE_ROW_FUNC("getReplacedTexture", js_tarvo2dx_dragonbones_Armature_getReplacedTexture),
};
const se::bind::Member kArmatureDataRows[] = {
    SE_ROW_GETTER_FUNC("animations", js_tarvo2dx_dragonbones_ArmatureData_get_animations),
    SE_ROW_GETTER_FUNC("bones", js_tarvo2dx_dragonbones_ArmatureData_get_bones),
    SE_ROW_GETTER_FUNC("skins", js_tarvo2dx_dragonbones_ArmatureData_get_skins),
    SE_ROW_GETTER_FUNC("slots", js_tarvo2dx_dragonbones_ArmatureData_get_slots),
};
const se::bind::Member kDragonBonesDataRows[] = {
    SE_ROW_GETTER_FUNC("armatureNames", js_tarvo2dx_dragonbones_DragonBonesData_get_armatureNames),
};
const se::bind::Member kBaseFactoryRows[] = {
    SE_ROW_FUNC("parseTextureAtlasData", js_tarvo2dx_dragonbones_BaseFactory_parseTextureAtlasData),
};
const se::bind::Member kSlotRows[] = {
    SE_ROW_PROPERTY_FUNCS("displayIndex", js_tarvo2dx_dragonbones_Slot_get_displayIndex,
                          js_tarvo2dx_dragonbones_Slot_set_displayIndex),
    SE_ROW_FUNC("getDisplay", js_tarvo2dx_dragonbones_Slot_getDisplay),
    SE_ROW_FUNC("setDisplay", js_tarvo2dx_dragonbones_Slot_setDisplay),
};

}  // namespace

// Exposes the engine owner so other code can install it when no other owner was set.
dbjs::RuntimeOwner dbjs::engineRuntimeOwner() { return engineOwner(); }

// The script object argument is not used; members go onto the generated classes' prototypes
// instead.
bool register_all_dragonbones_manual(se::Object*) {
    // The runtime's lines about refused requests go to the engine log.
    setWarningHandler([](const char* text) { tarvo2d::log("%s", text); });
    // Added to each prototype when its class is first reached.
    se::bind::extendPrototype(js_tarvo2dx_dragonbones_Slot_class, kSlotMatrix);
    // The Slot class receives two tables, the matrix getter first and then kSlotRows, in the order
    // of these calls.
    se::bind::extendPrototype(js_tarvo2dx_dragonbones_Animation_class, kAnimationRows);
    se::bind::extendPrototype(js_tarvo2dx_dragonbones_Armature_class, kArmatureRows);
    se::bind::extendPrototype(js_tarvo2dx_dragonbones_ArmatureData_class, kArmatureDataRows);
    se::bind::extendPrototype(js_tarvo2dx_dragonbones_DragonBonesData_class, kDragonBonesDataRows);
    se::bind::extendPrototype(js_tarvo2dx_dragonbones_Slot_class, kSlotRows);
    se::bind::extendPrototype(js_tarvo2dx_dragonbones_BaseFactory_class, kBaseFactoryRows);
    // An owner set earlier, such as a test runner's, is kept.
    if (!dbjs::hasRuntimeOwner()) {
        dbjs::setRuntimeOwner(engineOwner());
    }
    // Pooled and destroyed runtime objects lose their script objects, and those of records inside
    // them, through this callback.
    BaseObject::setDestroyCallback(&dbjs::onRuntimeObjectDestroyed);
    // World clocks have their own destroy hook.
    WorldClock::onDestroy = &dbjs::onWorldClockDestroyed;
    QZFactory::onDestroy = [](QZFactory* factory) {
        // A destroyed factory's script object is detached at its most-derived address, marked as
        // freed.
        dbjs::releaseScriptObject(dbjs::mostDerived(factory), se::bind::NativeGone::kFreed);
    };
    // The hook returns the live objects to their pools and logs what remains once the engine has
    // cleaned up.
    se::ScriptEngine::getInstance()->addAfterCleanupHook(&dbjs::cleanupHook);
    return true;
}
