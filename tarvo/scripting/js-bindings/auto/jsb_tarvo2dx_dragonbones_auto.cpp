// The `dragonBones` classes of the runtime, one row per member. Where a
// native operation would let a script break the runtime's ownership (hand an
// object that another owner holds to a second one, make a clock its own
// ancestor, re-initialise a live object), a small glue function checks first
// and refuses with " : Error processing arguments".
#include "scripting/js-bindings/auto/jsb_tarvo2dx_dragonbones_auto.h"

#include "scripting/js-bindings/manual/jsb_dragonbones_conversions.h"

#include "editor-support/dragonbones/engine/ArmatureCache.h"
#include "editor-support/dragonbones/engine/AttachUtil.h"
#include "editor-support/dragonbones/engine/QZFactory.h"
#include "renderer/core/Effect.h"
#include "renderer/scene/NodeProxy.h"

#include <string>

using namespace dragonBones;

// Each use defines the script-class pointer for one runtime class. It stays null until
// registration below fills it in, so code that reads it earlier sees null.
#define DB_CLASS_DEFS_(Class) se::ScriptClass* js_tarvo2dx_dragonbones_##Class##_class = nullptr;

// The tables, the parent arguments and the conversion helpers all read these pointers. A class
// named in a DB_LAZY_ or DB_LAZY_EMPTY_ call needs an entry in this list, or the `##` paste in
// those macros names an undefined variable.
DB_CLASS_DEFS_(BaseObject)
DB_CLASS_DEFS_(TransformObject)
DB_CLASS_DEFS_(Slot)
DB_CLASS_DEFS_(Matrix)
DB_CLASS_DEFS_(BoundingBoxData)
DB_CLASS_DEFS_(PolygonBoundingBoxData)
DB_CLASS_DEFS_(Transform)
DB_CLASS_DEFS_(Animation)
DB_CLASS_DEFS_(TextureData)
DB_CLASS_DEFS_(QZTextureData)
DB_CLASS_DEFS_(WorldClock)
DB_CLASS_DEFS_(TextureAtlasData)
DB_CLASS_DEFS_(AnimationState)
DB_CLASS_DEFS_(BoneData)
DB_CLASS_DEFS_(EllipseBoundingBoxData)
DB_CLASS_DEFS_(ArmatureData)
DB_CLASS_DEFS_(QZTextureAtlasData)
DB_CLASS_DEFS_(Armature)
DB_CLASS_DEFS_(Bone)
DB_CLASS_DEFS_(UserData)
DB_CLASS_DEFS_(RectangleBoundingBoxData)
DB_CLASS_DEFS_(SkinData)
DB_CLASS_DEFS_(EventObject)
DB_CLASS_DEFS_(SlotData)
DB_CLASS_DEFS_(DragonBonesData)
DB_CLASS_DEFS_(AnimationData)
DB_CLASS_DEFS_(AnimationConfig)
DB_CLASS_DEFS_(DisplayData)
DB_CLASS_DEFS_(ConstraintData)
DB_CLASS_DEFS_(TimelineData)
DB_CLASS_DEFS_(ColorTransform)
DB_CLASS_DEFS_(Rectangle)
DB_CLASS_DEFS_(AttachUtilBase)
DB_CLASS_DEFS_(RealTimeAttachUtil)
DB_CLASS_DEFS_(BaseFactory)
DB_CLASS_DEFS_(QZFactory)
DB_CLASS_DEFS_(QZArmatureDisplay)
DB_CLASS_DEFS_(QZSlot)
DB_CLASS_DEFS_(CacheModeAttachUtil)
DB_CLASS_DEFS_(ArmatureCacheMgr)
DB_CLASS_DEFS_(QZArmatureCacheDisplay)
DB_CLASS_DEFS_(ArmatureCache)

namespace dbjs {
// Lets the dbjs conversion helpers reach the colour-transform class without naming the pointer. It
// returns null until register_all_tarvo2dx_dragonbones has made the class.
se::ScriptClass* colorTransformClass() { return js_tarvo2dx_dragonbones_ColorTransform_class; }
// The same accessor for the rectangle class, which the helpers use when they copy rectangles out
// to scripts.
se::ScriptClass* rectangleClass() { return js_tarvo2dx_dragonbones_Rectangle_class; }
}  // namespace dbjs

namespace {

// A glue result that refuses the call when not ok.
struct Check {
    // True lets the call finish. False makes the binding call fail, which is how each refusing
    // glue function below reports a refusal to the script.
    bool ok;
};

}  // namespace

namespace se {
namespace bind {
// Specialises the binding layer's result conversion for Check, so a glue function can return Check
// like any other value.
template <>
struct Ret<Check> {
    // Every Check gives the script undefined. Only the boolean decides whether the call succeeds
    // or fails.
    static bool to(const Check& c, Value* out) {
        // Set before returning, so a refused call also leaves a defined value in the output slot.
        out->setUndefined();
        return c.ok;
    }
};
}  // namespace bind
}  // namespace se

namespace {

using dbjs::Inside;
using dbjs::Owned;

// ---- glue -------------------------------------------------------------------

// What a script may free (returnToPool, dispose), in one rule: never an
// object another runtime object still uses. returnToPool is refused for
// anything owned elsewhere (bones, slots, animations and their states,
// child armatures shown or kept in a slot's display list, the armature a
// cache plays, a cache display's own event object, definitions inside a
// data file, registered data and atlases, textures of an atlas); it frees
// script-made shapes, top-level armatures, delivered events, data files no
// armature or slot uses and data or textures outside any owner. An object
// entering its pool by any road leaves the runtime's queues (BaseObject.h),
// so a queue never returns it again once it serves a new owner. dispose (of
// an armature or its display) makes the slot that owns a child armature
// let go of it first (see Armature.h), and is refused for the armature a
// cache plays.
bool ownedElsewhere(BaseObject* object) {
    // An armature counts as owned when it sits under a parent armature, when a slot holds it, or
    // when an armature cache plays it. Only a top-level armature that no slot holds and no cache
    // plays may be pooled.
    if (auto* armature = dynamic_cast<Armature*>(object)) {
        return armature->_parent != nullptr || armature->_ownerSlot != nullptr ||
               ArmatureCache::ownsArmature(armature);
    }
    // An event object is held back only while a cache display keeps it as its own. Events that
    // were only delivered pass this test.
    if (auto* event = dynamic_cast<EventObject*>(object)) {
        return QZArmatureCacheDisplay::ownsEventObject(event);
    }
    // Shapes made by script are recorded in NonRefObjectMap. A shape without an entry there came
    // from data and belongs to its display definition, so it is refused.
    if (auto* shape = dynamic_cast<BoundingBoxData*>(object)) {
        return se::NonRefObjectMap::find(shape) == se::NonRefObjectMap::end();
    }
    // A data file is refused while anything still uses it, or while any live factory's registry
    // lists it (heldByFactory scans all of them).
    if (auto* data = dynamic_cast<DragonBonesData*>(object)) {
        return data->inUse() || dbjs::heldByFactory(data);
    }
    // An armature definition with a parent data file is refused. A detached one, for example after
    // armatureDataSetParent(null), may be freed.
    if (auto* data = dynamic_cast<ArmatureData*>(object)) {
        return data->parent != nullptr;
    }
    // A texture with an atlas parent stays. textureDataSetParent keeps that parent set for every
    // texture an atlas still lists, so this test matches what the atlas holds.
    if (auto* data = dynamic_cast<TextureData*>(object)) {
        return data->parent != nullptr;
    }
    // An atlas has no parent field here. It is refused only while some live factory's registry
    // lists it.
    if (dynamic_cast<TextureAtlasData*>(object) != nullptr) {
        return dbjs::heldByFactory(object);
    }
    // User data attached to an owner stays with it. Any BaseObject type not matched above falls
    // through to the final refusal.
    if (auto* data = dynamic_cast<UserData*>(object)) {
        return data->owner != nullptr;
    }
    // Bones, slots, animations, states and the definitions inside a data file.
    return true;
}

// Pools the receiver only after ownedElsewhere clears it. A refused call changes nothing and the
// script sees an error.
Check baseObjectReturnToPool(BaseObject* self) {
    // The check comes first so that a refusal touches nothing, not even the shape's map entry.
    if (ownedElsewhere(self)) {
        return {false};
    }
    // The entry is erased before pooling. Later, js_dragonBones_BoundingBoxData_finalize finds no
    // entry and stops, so the same shape is not returned to its pool a second time.
    if (auto* shape = dynamic_cast<BoundingBoxData*>(self)) {
        se::NonRefObjectMap::erase(se::NonRefObjectMap::find(shape));
    }
    // Reached only for objects ownedElsewhere accepted. This covers script-made shapes, free
    // armatures, delivered events and unused data.
    self->returnToPool();
    return {true};
}

// Dispose for armatures, with one refusal: an armature that a cache plays is left to that cache.
Check armatureDispose(Armature* self) {
    if (ArmatureCache::ownsArmature(self)) {
        return {false};
    }
    // Runs only after the cache check passed. Any slot hand-off happens inside Armature::dispose
    // itself.
    self->dispose();
    return {true};
}

// Returns the offset transform as a record that lives inside the receiver. Script reads and writes
// reach the bone's or slot's own field.
Inside<Transform> transformObjectGetOffset(TransformObject* self) { return {&self->offset, self}; }
// The global transform is handed out the same way, tied to the receiver.
Inside<Transform> transformObjectGetGlobal(TransformObject* self) { return {&self->global, self}; }
// A slot's origin lies in the display definition it was read from, which
// may go back to its pool before the slot (another display shown, its data
// file disposed): the record is detached with that definition. A bone's lies
// in its bone data, which outlives the bone.
Inside<Transform> transformObjectGetOrigin(TransformObject* self) {
    // The receiver is the default owner. This covers bones, and slots whose origin lies in neither
    // of their display definitions.
    const void* owner = self;
    // Only a slot can have an origin inside a display definition, so other transform objects skip
    // the search.
    if (auto* slot = dynamic_cast<Slot*>(self)) {
        // The raw definition is tried before the current one, and the first whose transform the
        // origin points to wins. Example: a slot whose origin still points into its raw definition
        // after another display was shown gets that raw definition as owner.
        for (const DisplayData* definition : {slot->_rawDisplayData, static_cast<const DisplayData*>(slot->_displayData)}) {
            if (definition != nullptr && self->origin == &definition->transform) {
                // mostDerived converts the DisplayData pointer into the definition's most-derived
                // address before it is used as the owner. The const_cast removes the const of the
                // loop variable.
                owner = dbjs::mostDerived(const_cast<DisplayData*>(definition));
                // Stops at the first match, so when both definitions are the same object, the raw
                // pointer's match is the one used.
                break;
            }
        }
    }
    // origin is held as a const pointer. The cast is needed because Inside carries a writable
    // pointer for the record's setters.
    return {const_cast<Transform*>(self->origin), owner};
}
// The global matrix is handed out as a record tied to the receiver, like the transforms above.
Inside<Matrix> transformObjectGetGlobalTransformMatrix(TransformObject* self) {
    return {&self->globalTransformMatrix, self};
}

}  // namespace

// A slot may take an armature only when its own acceptsChildArmature rule allows it and no cache
// plays that armature. It is defined in dbjs so the conversions can apply the same test.
bool dbjs::slotMayTake(const Slot* slot, const Armature* armature) {
    return slot->acceptsChildArmature(armature) && !ArmatureCache::ownsArmature(armature);
}

namespace {

// Null always passes and clears the slot's child armature. Any other armature must pass
// slotMayTake before setChildArmature runs.
Check slotSetChildArmature(Slot* self, Armature* value) {
    if (value != nullptr && !dbjs::slotMayTake(self, value)) {
        return {false};
    }
    self->setChildArmature(value);
    return {true};
}

// Refuses null and any bone whose _armature is not this armature. A bone must already be bound to
// this armature, through boneInit, before _addBone may list it.
Check armatureAddBone(Armature* self, Bone* value) {
    if (value == nullptr || value->_armature != self) {
        return {false};
    }
    self->_addBone(value);
    return {true};
}
// The same rule for slots: only a slot already bound to this armature can be added to it.
Check armatureAddSlot(Armature* self, Slot* value) {
    if (value == nullptr || value->_armature != self) {
        return {false};
    }
    self->_addSlot(value);
    return {true};
}
// Runtime constraints have no script class: nothing a script holds can be added.
Check armatureAddConstraint(Armature*, BaseObject*) { return {false}; }
// The armature would return the event to its pool after running it, while its
// present owner (the runtime's event queue, or a listener call) still holds it.
Check armatureBufferAction(Armature* self, EventObject* action, bool append) {
    // Refuses null, an event of another armature, and an event already back in its pool.
    if (action == nullptr || action->armature != self || action->isInPool) {
        return {false};
    }
    // The call reports success only when the event is already in this armature's action queue. It
    // inserts nothing, so the queue never becomes a second owner of the event.
    for (EventObject* queued : self->_actions) {
        if (queued == action) {
            return {true};
        }
    }
    (void)append;
    // A live event of this armature that is not queued is refused.
    return {false};
}
// An armature without data has no name to read. The empty string stands in for that case, and
// getName is not called.
std::string armatureGetName(Armature* self) { return self->getArmatureData() != nullptr ? self->getName() : ""; }
// Returns 0 when the armature has no data, instead of calling getCacheFrameRate.
unsigned armatureGetCacheFrameRate(Armature* self) {
    return self->getArmatureData() != nullptr ? self->getCacheFrameRate() : 0u;
}
// A bone without bone data gives the empty string; otherwise its own name.
std::string boneGetName(Bone* self) { return self->getBoneData() != nullptr ? self->getName() : ""; }
// A slot without slot data gives the empty string; otherwise its own name.
std::string slotGetName(Slot* self) { return self->getSlotData() != nullptr ? self->getName() : ""; }
// Hands out the armature through its IAnimatable base, the type a clock's member functions take.
IAnimatable* armatureGetAnimatable(Armature* self) { return self; }

// Bone.init and Animation.init and AnimationState.init only on objects that
// are not yet part of an armature.
Check boneInit(Bone* self, const BoneData* boneData, Armature* armature) {
    // Refuses a bone already bound to an armature, and null data or a null armature. Re-running
    // init on a bound bone would rebind it while its armature still lists it.
    if (self->_armature != nullptr || boneData == nullptr || armature == nullptr) {
        return {false};
    }
    self->init(boneData, armature);
    return {true};
}
Check animationInit(Animation* self, Armature* armature) {
    // Also refused when the target armature already has an Animation, so an armature never gets a
    // second one.
    if (self->armature != nullptr || armature == nullptr || armature->getAnimation() != nullptr) {
        return {false};
    }
    self->init(armature);
    return {true};
}
// Only a guard: it needs a config and a bound armature. The playConfig row pairs it with
// Animation::playConfig through GuardThen.
Check animationPlayConfig(Animation* self, AnimationConfig* config) {
    return {config != nullptr && self->armature != nullptr};
}
Check animationStateInit(AnimationState* self, Armature* armature, const AnimationData* data, AnimationConfig* config) {
    // The state must not yet belong to an armature, and all three inputs must be non-null.
    if (self->armature != nullptr || armature == nullptr || data == nullptr || config == nullptr) {
        return {false};
    }
    self->init(armature, data, config);
    return {true};
}

// Refuses making a clock its own parent or the child of its own descendant. Example: clock A
// contains clock B, so A.setClock(B) is refused because A->contains(B) holds, while B.setClock(A)
// passes.
Check worldClockSetClock(WorldClock* self, WorldClock* value) {
    // Null passes both tests and detaches the clock from its parent.
    if (value == self || (value != nullptr && self->contains(value))) {
        return {false};
    }
    self->setClock(value);
    return {true};
}
// Always accepted; no containment test runs here, unlike for clocks.
Check armatureSetClock(Armature* self, WorldClock* value) {
    self->setClock(value);
    return {true};
}
// Thin wrappers that let the Glue rows name render and advanceTime. Each forwards its arguments
// unchanged.
void worldClockRender(WorldClock* self) { self->render(); }
void worldClockAdvanceTime(WorldClock* self, float passedTime) { self->advanceTime(passedTime); }
void armatureRender(Armature* self) { self->render(); }
void armatureAdvanceTime(Armature* self, float passedTime) { self->advanceTime(passedTime); }
// Returns the armature's clock as the native getClock gives it, which may be null.
WorldClock* armatureGetClock(Armature* self) { return self->getClock(); }

// Rectangles and colours are copied in and out.
Check textureDataSetFrame(TextureData* self, Rectangle* value) {
    self->setFrame(value != nullptr ? new Rectangle(*value) : nullptr);
    return {true};
}
// A texture an atlas holds keeps that atlas as its parent: without one a
// script could return it to its pool while the atlas (and the slots that
// show it) still point at it.
Check textureDataSetParent(TextureData* self, TextureAtlasData* value) {
    // The given atlas must list this very texture under its name. Example: texture "hat" may take
    // atlas B only when B.getTexture("hat") returns this texture.
    if (value != nullptr && value->getTexture(self->name) != self) {
        return {false};
    }
    // A texture that its current atlas still lists cannot leave it, not even for null. Example:
    // for "hat" held by A, setParent(B) and setParent(null) are refused and setParent(A) passes.
    if (self->parent != nullptr && self->parent != value && self->parent->getTexture(self->name) == self) {
        return {false};
    }
    // Reached only when the new parent lists the texture, or the old one no longer does.
    self->setParent(value);
    return {true};
}
// A fresh rectangle from TextureData::createRectangle, handed to the script as Owned rather than
// as a plain pointer.
Owned<Rectangle> textureDataCreateRectangle() { return {TextureData::createRectangle()}; }
// A texture joins an atlas only when no atlas holds it (a refused name would
// return it to its pool).
Check textureAtlasDataAddTexture(TextureAtlasData* self, TextureData* value) {
    // Refused for null, for a texture that any atlas already parents, and for a name this atlas
    // already uses. A taken name never reaches addTexture.
    if (value == nullptr || value->parent != nullptr || self->subTextures.count(value->name) != 0) {
        return {false};
    }
    // After this call the atlas lists the texture under its name, which is what
    // textureDataSetParent and ownedElsewhere test.
    self->addTexture(value);
    return {true};
}

// The native setParent reports its own success, and that result becomes the call's result.
Check boneDataSetParent(BoneData* self, BoneData* value) { return {self->setParent(value)}; }
// The `parent` property calls the same setParent but discards its result.
void boneDataSetParentProperty(BoneData* self, BoneData* value) { self->setParent(value); }
BoneData* boneDataGetParentProperty(BoneData* self) { return self->parent; }
// Returns the bone data's own transform, tied to the bone data. The row keeps the name
// getTransfrom.
Inside<Transform> boneDataGetTransfrom(BoneData* self) { return {&self->transform, self}; }
// Success follows the native setUserData result.
Check boneDataSetUserData(BoneData* self, UserData* value) { return {self->setUserData(value)}; }

Check slotDataSetUserData(SlotData* self, UserData* value) { return {self->setUserData(value)}; }
// The new colour is made first. Passing the slot data's own colour back in is then copied before
// the old one is deleted. Null selects the shared default colour.
void slotDataSetColor(SlotData* self, ColorTransform* value) {
    ColorTransform* next = value != nullptr ? new ColorTransform(*value) : SlotData::getDefaultColor();
    // The shared default is never deleted. Any other stored colour was copied in by this function
    // and is freed here.
    if (self->color != nullptr && self->color != SlotData::getDefaultColor()) {
        delete self->color;
    }
    // The slot data now holds either its own copy or the shared default, never the script's
    // object.
    self->color = next;
}
// Returns the stored colour itself, which may be the shared default instance.
ColorTransform* slotDataGetColor(SlotData* self) { return self->color; }
// The blend mode is stored and read as a plain int, with no range check.
void slotDataSetBlendMode(SlotData* self, int value) { self->blendMode = value; }
int slotDataGetBlendMode(SlotData* self) { return self->blendMode; }
void slotDataSetParentProperty(SlotData* self, BoneData* value) { self->setParent(value); }
BoneData* slotDataGetParentProperty(SlotData* self) { return self->parent; }
// A fresh colour from SlotData::createColor, handed to the script as Owned.
Owned<ColorTransform> slotDataCreateColor() { return {SlotData::createColor()}; }
// The shared default instance, not a copy, so edits through it reach every slot data that uses it.
ColorTransform* slotDataGetDefaultColor() { return SlotData::getDefaultColor(); }

// Takes the same arguments as the native addAction. Every call fails.
Check armatureDataAddAction(ArmatureData*, BaseObject*, bool) { return {false}; }
// Success follows the native setUserData result.
Check armatureDataSetUserData(ArmatureData* self, UserData* value) { return {self->setUserData(value)}; }
// Only an animation this armature data lists under its name may become the default. Null clears
// the default.
Check armatureDataSetDefaultAnimation(ArmatureData* self, AnimationData* value) {
    if (value != nullptr && self->getAnimation(value->name) != value) {
        return {false};
    }
    self->setDefaultAnimation(value);
    return {true};
}
// Only a skin this armature data lists under its name may become the default skin. Null clears it.
Check armatureDataSetDefaultSkin(ArmatureData* self, SkinData* value) {
    if (value != nullptr && self->getSkin(value->name) != value) {
        return {false};
    }
    self->setDefaultSkin(value);
    return {true};
}
// A data file may become the parent only when it lists this armature data under its name. Null
// detaches, which lets ownedElsewhere free the definition later.
Check armatureDataSetParent(ArmatureData* self, DragonBonesData* value) {
    if (value != nullptr && value->getArmature(self->name) != self) {
        return {false};
    }
    self->setParent(value);
    return {true};
}
// A constraint definition belongs to one armature definition.
Check armatureDataAddConstraint(ArmatureData* self, ConstraintData* value) {
    // Succeeds only for the constraint already registered under its name in this armature data.
    // Nothing new is added.
    return {value != nullptr && self->getConstraint(value->name) == value};
}
// The address of the aabb field inside the armature data, not a copy.
Rectangle* armatureDataGetAABB(ArmatureData* self) { return &self->aabb; }

// A display definition belongs to one skin: only an empty entry can be added.
Check skinDataAddDisplay(SkinData* self, std::string slotName, DisplayData* value) {
    // A non-null display definition is refused. Example: addDisplay("arm", null) adds an empty
    // entry for slot "arm", and addDisplay("arm", d) fails.
    if (value != nullptr) {
        return {false};
    }
    // Always passes null, whatever the script sent, since only that case gets here.
    self->addDisplay(slotName, nullptr);
    return {true};
}

Check animationDataSetParent(AnimationData* self, ArmatureData* value) {
    // A definition may move under an armature data only if it is the one listed there under its
    // name. Null detaches.
    if (value != nullptr && value->getAnimation(self->name) != self) {
        return {false};
    }
    self->setParent(value);
    return {true};
}
Check animationDataSetActionTimeline(AnimationData* self, TimelineData* value) {
    // Success follows the native setter's result.
    return {self->setActionTimeline(value)};
}
Check animationDataSetZOrderTimeline(AnimationData* self, TimelineData* value) {
    // Success follows the native setter's result.
    return {self->setZOrderTimeline(value)};
}
Check animationDataAddConstraintTimeline(AnimationData* self, ConstraintData* constraint, TimelineData* value) {
    // Refuses null inputs and a timeline that already has an owner, so one timeline never sits in
    // two animations.
    if (constraint == nullptr || value == nullptr || value->owner != nullptr) {
        return {false};
    }
    self->addConstraintTimeline(constraint, value);
    // Set after the add, so a second add of the same timeline fails the owner test.
    value->owner = self;
    return {true};
}

// Success follows the native setUserData result.
Check dragonBonesDataSetUserData(DragonBonesData* self, UserData* value) { return {self->setUserData(value)}; }
// An armature definition belongs to one data file.
Check dragonBonesDataAddArmature(DragonBonesData* self, ArmatureData* value) {
    // Refuses null and an armature definition that another data file parents.
    if (value == nullptr || (value->parent != nullptr && value->parent != self)) {
        return {false};
    }
    // A definition already parented here must be the registered one under its name. Example: data
    // D lists "hero"; another ArmatureData named "hero" with parent D but not listed is refused.
    if (value->parent == self && self->getArmature(value->name) != value) {
        return {false};
    }
    // Reached for free definitions, and for the one D already lists under its name.
    self->addArmature(value);
    return {true};
}

// Takes the runtime's argument list. Every call fails.
Check eventObjectActionDataToInstance(BaseObject*, EventObject*, Armature*) { return {false}; }

// Hands out the data file's frame-index vector by pointer.
std::vector<unsigned>* dragonBonesDataGetFrameIndices(DragonBonesData* self) { return self->getFrameIndices(); }

// Script-made shapes go back to their pool when their script object goes.
bool js_dragonBones_BoundingBoxData_finalize(se::CallState& s) {
    // Serves the polygon, ellipse and rectangle shape rows alike.
    void* ptr = s.nativeThisObject();
    auto made = se::NonRefObjectMap::find(ptr);
    // A shape without an entry came from data, or was already returned by baseObjectReturnToPool.
    // Either way its owner keeps it.
    if (made == se::NonRefObjectMap::end()) {
        return true;
    }
    // Erased first, so no later path sees the shape as script-made.
    se::NonRefObjectMap::erase(made);
    // Its script object is going: the pool's callback must not find it.
    auto it = se::NativeObjectMap::find(ptr);
    if (it != se::NativeObjectMap::end()) {
        se::NativeObjectMap::erase(it);
    }
    // The native pointer is cast through BaseObject to reach the shape type.
    auto* shape = static_cast<BoundingBoxData*>(static_cast<BaseObject*>(ptr));
    // Skipped when the shape already sits in its pool, so it never enters twice.
    if (!shape->isInPool) {
        shape->returnToPool();
    }
    // Returns true in every case, including for shapes it leaves alone.
    return true;
}

// ---- tables -------------------------------------------------------------------

const se::bind::Member kBaseObjectMembers[] = {
    SE_ROW_CALL("returnToPool", js_tarvo2dx_dragonbones_BaseObject_returnToPool, ::dbjs::Glue<&baseObjectReturnToPool>),
    SE_ROW_STATIC_CALL_DEFAULTS("clearPool", js_tarvo2dx_dragonbones_BaseObject_clearPool,
                                ::dbjs::Static<&BaseObject::clearPool>, size_t(0)),
    SE_ROW_STATIC_CALL("setMaxCount", js_tarvo2dx_dragonbones_BaseObject_setMaxCount,
                       ::dbjs::Static<&BaseObject::setMaxCount>),
};

// Each getter hands out a record tied to a live object (see the glue above). getArmature and
// updateGlobalTransform call the native functions directly.
const se::bind::Member kTransformObjectMembers[] = {
    SE_ROW_CALL("getOffset", js_tarvo2dx_dragonbones_TransformObject_getOffset,
                ::dbjs::Glue<&transformObjectGetOffset>),
    SE_ROW_CALL("getGlobal", js_tarvo2dx_dragonbones_TransformObject_getGlobal,
                ::dbjs::Glue<&transformObjectGetGlobal>),
    SE_ROW_CALL("getOrigin", js_tarvo2dx_dragonbones_TransformObject_getOrigin,
                ::dbjs::Glue<&transformObjectGetOrigin>),
    SE_ROW_CALL("getGlobalTransformMatrix", js_tarvo2dx_dragonbones_TransformObject_getGlobalTransformMatrix,
                ::dbjs::Glue<&transformObjectGetGlobalTransformMatrix>),
    SE_ROW_CALL("getArmature", js_tarvo2dx_dragonbones_TransformObject_getArmature,
                ::dbjs::Method<&TransformObject::getArmature>),
    SE_ROW_CALL("updateGlobalTransform", js_tarvo2dx_dragonbones_TransformObject_updateGlobalTransform,
                ::dbjs::Method<&TransformObject::updateGlobalTransform>),
};

// Rows pointing at Glue functions add guards or null handling. The rest forward to Slot.
// intersectsSegment's three trailing values fill omitted arguments.
const se::bind::Member kSlotMembers[] = {
    SE_ROW_PROPERTY_CALLS("displayController", js_tarvo2dx_dragonbones_Slot_get_displayController,
                          js_tarvo2dx_dragonbones_Slot_set_displayController, ::dbjs::Field<&Slot::displayController>),
    SE_ROW_PROPERTY_CALLS("_zOrder", js_tarvo2dx_dragonbones_Slot_get__zOrder, js_tarvo2dx_dragonbones_Slot_set__zOrder,
                          ::dbjs::Field<&Slot::_zOrder>),
    SE_ROW_CALL("_updateColor", js_tarvo2dx_dragonbones_Slot__updateColor, ::dbjs::Method<&Slot::_updateColor>),
    SE_ROW_CALL("setRawDisplayDatas", js_tarvo2dx_dragonbones_Slot_setRawDisplayDatas,
                ::dbjs::Method<&Slot::setRawDisplayDatas>),
    SE_ROW_CALL("getVisible", js_tarvo2dx_dragonbones_Slot_getVisible, ::dbjs::Method<&Slot::getVisible>),
    SE_ROW_CALL("getSlotData", js_tarvo2dx_dragonbones_Slot_getSlotData, ::dbjs::Method<&Slot::getSlotData>),
    SE_ROW_CALL("getName", js_tarvo2dx_dragonbones_Slot_getName, ::dbjs::Glue<&slotGetName>),
    SE_ROW_CALL("_setZorder", js_tarvo2dx_dragonbones_Slot__setZorder, ::dbjs::Method<&Slot::_setZorder>),
    SE_ROW_CALL("invalidUpdate", js_tarvo2dx_dragonbones_Slot_invalidUpdate, ::dbjs::Method<&Slot::invalidUpdate>),
    SE_ROW_CALL("getChildArmature", js_tarvo2dx_dragonbones_Slot_getChildArmature,
                ::dbjs::Method<&Slot::getChildArmature>),
    SE_ROW_CALL_DEFAULTS("intersectsSegment", js_tarvo2dx_dragonbones_Slot_intersectsSegment,
                         ::dbjs::Method<&Slot::intersectsSegment>, nullptr, nullptr, nullptr),
    SE_ROW_CALL("update", js_tarvo2dx_dragonbones_Slot_update, ::dbjs::Method<&Slot::update>),
    SE_ROW_CALL("updateTransformAndMatrix", js_tarvo2dx_dragonbones_Slot_updateTransformAndMatrix,
                ::dbjs::Method<&Slot::updateTransformAndMatrix>),
    SE_ROW_CALL("getParent", js_tarvo2dx_dragonbones_Slot_getParent, ::dbjs::Method<&Slot::getParent>),
    SE_ROW_CALL("getBoundingBoxData", js_tarvo2dx_dragonbones_Slot_getBoundingBoxData,
                ::dbjs::Method<&Slot::getBoundingBoxData>),
    SE_ROW_CALL("setChildArmature", js_tarvo2dx_dragonbones_Slot_setChildArmature, ::dbjs::Glue<&slotSetChildArmature>),
    SE_ROW_CALL("replaceDisplayData", js_tarvo2dx_dragonbones_Slot_replaceDisplayData,
                ::dbjs::Method<&Slot::replaceDisplayData>),
    SE_ROW_CALL("containsPoint", js_tarvo2dx_dragonbones_Slot_containsPoint, ::dbjs::Method<&Slot::containsPoint>),
    SE_ROW_CALL("setVisible", js_tarvo2dx_dragonbones_Slot_setVisible, ::dbjs::Method<&Slot::setVisible>),
};

// Plain field rows: each property reads and writes the matrix field of the same name.
const se::bind::Member kMatrixMembers[] = {
    SE_ROW_PROPERTY_CALLS("a", js_tarvo2dx_dragonbones_Matrix_get_a, js_tarvo2dx_dragonbones_Matrix_set_a,
                          ::dbjs::Field<&Matrix::a>),
    SE_ROW_PROPERTY_CALLS("b", js_tarvo2dx_dragonbones_Matrix_get_b, js_tarvo2dx_dragonbones_Matrix_set_b,
                          ::dbjs::Field<&Matrix::b>),
    SE_ROW_PROPERTY_CALLS("c", js_tarvo2dx_dragonbones_Matrix_get_c, js_tarvo2dx_dragonbones_Matrix_set_c,
                          ::dbjs::Field<&Matrix::c>),
    SE_ROW_PROPERTY_CALLS("d", js_tarvo2dx_dragonbones_Matrix_get_d, js_tarvo2dx_dragonbones_Matrix_set_d,
                          ::dbjs::Field<&Matrix::d>),
    SE_ROW_PROPERTY_CALLS("tx", js_tarvo2dx_dragonbones_Matrix_get_tx, js_tarvo2dx_dragonbones_Matrix_set_tx,
                          ::dbjs::Field<&Matrix::tx>),
    SE_ROW_PROPERTY_CALLS("ty", js_tarvo2dx_dragonbones_Matrix_get_ty, js_tarvo2dx_dragonbones_Matrix_set_ty,
                          ::dbjs::Field<&Matrix::ty>),
};

// Base rows shared by the shape subclasses. color, width and height are fields, and type changes
// go through setType.
const se::bind::Member kBoundingBoxDataMembers[] = {
    SE_ROW_PROPERTY_CALLS("color", js_tarvo2dx_dragonbones_BoundingBoxData_get_color,
                          js_tarvo2dx_dragonbones_BoundingBoxData_set_color, ::dbjs::Field<&BoundingBoxData::color>),
    SE_ROW_PROPERTY_CALLS("width", js_tarvo2dx_dragonbones_BoundingBoxData_get_width,
                          js_tarvo2dx_dragonbones_BoundingBoxData_set_width, ::dbjs::Field<&BoundingBoxData::width>),
    SE_ROW_PROPERTY_CALLS("height", js_tarvo2dx_dragonbones_BoundingBoxData_get_height,
                          js_tarvo2dx_dragonbones_BoundingBoxData_set_height, ::dbjs::Field<&BoundingBoxData::height>),
    SE_ROW_CALL_DEFAULTS("intersectsSegment", js_tarvo2dx_dragonbones_BoundingBoxData_intersectsSegment,
                         ::dbjs::Method<&BoundingBoxData::intersectsSegment>, nullptr, nullptr, nullptr),
    SE_ROW_CALL("containsPoint", js_tarvo2dx_dragonbones_BoundingBoxData_containsPoint,
                ::dbjs::Method<&BoundingBoxData::containsPoint>),
    SE_ROW_CALL("getType", js_tarvo2dx_dragonbones_BoundingBoxData_getType, ::dbjs::Method<&BoundingBoxData::getType>),
    SE_ROW_CALL("setType", js_tarvo2dx_dragonbones_BoundingBoxData_setType, ::dbjs::Method<&BoundingBoxData::setType>),
};

// The default constructor makes script-created polygons. The shared finalizer returns them to
// their pool when their script objects are collected.
const se::bind::Member kPolygonBoundingBoxDataMembers[] = {
    SE_ROW_CONSTRUCTOR_DEFAULT(js_tarvo2dx_dragonbones_PolygonBoundingBoxData_constructor,
                               js_tarvo2dx_dragonbones_PolygonBoundingBoxData_class, PolygonBoundingBoxData),
    SE_ROW_PROPERTY_CALLS("x", js_tarvo2dx_dragonbones_PolygonBoundingBoxData_get_x,
                          js_tarvo2dx_dragonbones_PolygonBoundingBoxData_set_x,
                          ::dbjs::Field<&PolygonBoundingBoxData::x>),
    SE_ROW_PROPERTY_CALLS("y", js_tarvo2dx_dragonbones_PolygonBoundingBoxData_get_y,
                          js_tarvo2dx_dragonbones_PolygonBoundingBoxData_set_y,
                          ::dbjs::Field<&PolygonBoundingBoxData::y>),
    SE_ROW_CALL("getVertices", js_tarvo2dx_dragonbones_PolygonBoundingBoxData_getVertices,
                ::dbjs::Method<&PolygonBoundingBoxData::getVertices>),
    SE_ROW_STATIC_CALL("getTypeIndex", js_tarvo2dx_dragonbones_PolygonBoundingBoxData_getTypeIndex,
                       ::dbjs::Static<&PolygonBoundingBoxData::getTypeIndex>),
    SE_ROW_STATIC_CALL_DEFAULTS("polygonIntersectsSegment",
                                js_tarvo2dx_dragonbones_PolygonBoundingBoxData_polygonIntersectsSegment,
                                ::dbjs::Static<&PolygonBoundingBoxData::polygonIntersectsSegment>, nullptr, nullptr,
                                nullptr),
    SE_ROW_FINALIZER_FUNC(js_dragonBones_BoundingBoxData_finalize),
};

// Field rows for the transform record plus the static normalizeRadian.
const se::bind::Member kTransformMembers[] = {
    SE_ROW_PROPERTY_CALLS("x", js_tarvo2dx_dragonbones_Transform_get_x, js_tarvo2dx_dragonbones_Transform_set_x,
                          ::dbjs::Field<&Transform::x>),
    SE_ROW_PROPERTY_CALLS("y", js_tarvo2dx_dragonbones_Transform_get_y, js_tarvo2dx_dragonbones_Transform_set_y,
                          ::dbjs::Field<&Transform::y>),
    SE_ROW_PROPERTY_CALLS("skew", js_tarvo2dx_dragonbones_Transform_get_skew,
                          js_tarvo2dx_dragonbones_Transform_set_skew, ::dbjs::Field<&Transform::skew>),
    SE_ROW_PROPERTY_CALLS("rotation", js_tarvo2dx_dragonbones_Transform_get_rotation,
                          js_tarvo2dx_dragonbones_Transform_set_rotation, ::dbjs::Field<&Transform::rotation>),
    SE_ROW_PROPERTY_CALLS("scaleX", js_tarvo2dx_dragonbones_Transform_get_scaleX,
                          js_tarvo2dx_dragonbones_Transform_set_scaleX, ::dbjs::Field<&Transform::scaleX>),
    SE_ROW_PROPERTY_CALLS("scaleY", js_tarvo2dx_dragonbones_Transform_get_scaleY,
                          js_tarvo2dx_dragonbones_Transform_set_scaleY, ::dbjs::Field<&Transform::scaleY>),
    SE_ROW_STATIC_CALL("normalizeRadian", js_tarvo2dx_dragonbones_Transform_normalizeRadian,
                       ::dbjs::Static<&Transform::normalizeRadian>),
};

// The Animation API. init goes through animationInit's guard, and playConfig is guarded by
// animationPlayConfig before the native call. Values after the function fill omitted trailing
// arguments.
const se::bind::Member kAnimationMembers[] = {
    SE_ROW_PROPERTY_CALLS("timeScale", js_tarvo2dx_dragonbones_Animation_get_timeScale,
                          js_tarvo2dx_dragonbones_Animation_set_timeScale, ::dbjs::Field<&Animation::timeScale>),
    SE_ROW_CALL("init", js_tarvo2dx_dragonbones_Animation_init, ::dbjs::Glue<&animationInit>),
    SE_ROW_CALL_DEFAULTS("gotoAndPlayByTime", js_tarvo2dx_dragonbones_Animation_gotoAndPlayByTime,
                         ::dbjs::Method<&Animation::gotoAndPlayByTime>, 0.0f, -1),
    SE_ROW_CALL_DEFAULTS("fadeIn", js_tarvo2dx_dragonbones_Animation_fadeIn, ::dbjs::Method<&Animation::fadeIn>, -1.0f,
                         -1, 0, std::string(), 3),
    SE_ROW_CALL("playConfig", js_tarvo2dx_dragonbones_Animation_playConfig,
                ::dbjs::GuardThen<::dbjs::Glue<&animationPlayConfig>, ::dbjs::Method<&Animation::playConfig>>),
    SE_ROW_CALL("isCompleted", js_tarvo2dx_dragonbones_Animation_isCompleted, ::dbjs::Method<&Animation::isCompleted>),
    SE_ROW_CALL_DEFAULTS("play", js_tarvo2dx_dragonbones_Animation_play, ::dbjs::Method<&Animation::play>,
                         std::string(), -1),
    SE_ROW_CALL("getState", js_tarvo2dx_dragonbones_Animation_getState, ::dbjs::Method<&Animation::getState>),
    SE_ROW_CALL("stop", js_tarvo2dx_dragonbones_Animation_stop, ::dbjs::Method<&Animation::stop>),
    SE_ROW_CALL("getLastAnimationName", js_tarvo2dx_dragonbones_Animation_getLastAnimationName,
                ::dbjs::Method<&Animation::getLastAnimationName>),
    SE_ROW_CALL("getLastAnimationState", js_tarvo2dx_dragonbones_Animation_getLastAnimationState,
                ::dbjs::Method<&Animation::getLastAnimationState>),
    SE_ROW_CALL("getAnimationNames", js_tarvo2dx_dragonbones_Animation_getAnimationNames,
                ::dbjs::Method<&Animation::getAnimationNames>),
    SE_ROW_CALL("advanceTime", js_tarvo2dx_dragonbones_Animation_advanceTime, ::dbjs::Method<&Animation::advanceTime>),
    SE_ROW_CALL("isPlaying", js_tarvo2dx_dragonbones_Animation_isPlaying, ::dbjs::Method<&Animation::isPlaying>),
    SE_ROW_CALL_DEFAULTS("gotoAndPlayByProgress", js_tarvo2dx_dragonbones_Animation_gotoAndPlayByProgress,
                         ::dbjs::Method<&Animation::gotoAndPlayByProgress>, 0.0f, -1),
    SE_ROW_CALL("getAnimationConfig", js_tarvo2dx_dragonbones_Animation_getAnimationConfig,
                ::dbjs::Method<&Animation::getAnimationConfig>),
    SE_ROW_CALL("reset", js_tarvo2dx_dragonbones_Animation_reset, ::dbjs::Method<&Animation::reset>),
    SE_ROW_CALL("hasAnimation", js_tarvo2dx_dragonbones_Animation_hasAnimation,
                ::dbjs::Method<&Animation::hasAnimation>),
    SE_ROW_CALL_DEFAULTS("gotoAndStopByTime", js_tarvo2dx_dragonbones_Animation_gotoAndStopByTime,
                         ::dbjs::Method<&Animation::gotoAndStopByTime>, 0.0f),
    SE_ROW_CALL_DEFAULTS("gotoAndStopByProgress", js_tarvo2dx_dragonbones_Animation_gotoAndStopByProgress,
                         ::dbjs::Method<&Animation::gotoAndStopByProgress>, 0.0f),
    SE_ROW_CALL_DEFAULTS("gotoAndPlayByFrame", js_tarvo2dx_dragonbones_Animation_gotoAndPlayByFrame,
                         ::dbjs::Method<&Animation::gotoAndPlayByFrame>, 0u, -1),
    SE_ROW_CALL_DEFAULTS("gotoAndStopByFrame", js_tarvo2dx_dragonbones_Animation_gotoAndStopByFrame,
                         ::dbjs::Method<&Animation::gotoAndStopByFrame>, 0u),
};

// setFrame copies the rectangle and setParent enforces the atlas rule. createRectangle is static.
const se::bind::Member kTextureDataMembers[] = {
    SE_ROW_CALL("getParent", js_tarvo2dx_dragonbones_TextureData_getParent, ::dbjs::Method<&TextureData::getParent>),
    SE_ROW_CALL("setFrame", js_tarvo2dx_dragonbones_TextureData_setFrame, ::dbjs::Glue<&textureDataSetFrame>),
    SE_ROW_CALL("getRegion", js_tarvo2dx_dragonbones_TextureData_getRegion, ::dbjs::Method<&TextureData::getRegion>),
    SE_ROW_CALL("getFrame", js_tarvo2dx_dragonbones_TextureData_getFrame, ::dbjs::Method<&TextureData::getFrame>),
    SE_ROW_CALL("setParent", js_tarvo2dx_dragonbones_TextureData_setParent, ::dbjs::Glue<&textureDataSetParent>),
    SE_ROW_STATIC_CALL("createRectangle", js_tarvo2dx_dragonbones_TextureData_createRectangle,
                       ::dbjs::Static<&textureDataCreateRectangle>),
};


// render, advanceTime and setClock go through glue. setClock carries the containment test.
const se::bind::Member kWorldClockMembers[] = {
    SE_ROW_CALL("render", js_tarvo2dx_dragonbones_WorldClock_render, ::dbjs::Glue<&worldClockRender>),
    SE_ROW_CALL("clear", js_tarvo2dx_dragonbones_WorldClock_clear, ::dbjs::Method<&WorldClock::clear>),
    SE_ROW_CALL("contains", js_tarvo2dx_dragonbones_WorldClock_contains, ::dbjs::Method<&WorldClock::contains>),
    SE_ROW_CALL("getClock", js_tarvo2dx_dragonbones_WorldClock_getClock, ::dbjs::Method<&WorldClock::getClock>),
    SE_ROW_CALL("advanceTime", js_tarvo2dx_dragonbones_WorldClock_advanceTime, ::dbjs::Glue<&worldClockAdvanceTime>),
    SE_ROW_CALL("setClock", js_tarvo2dx_dragonbones_WorldClock_setClock, ::dbjs::Glue<&worldClockSetClock>),
    SE_ROW_STATIC_CALL("getStaticClock", js_tarvo2dx_dragonbones_WorldClock_getStaticClock,
                       ::dbjs::Static<&WorldClock::getStaticClock>),
};

// addTexture goes through textureAtlasDataAddTexture. Other rows forward to the atlas.
const se::bind::Member kTextureAtlasDataMembers[] = {
    SE_ROW_PROPERTY_CALLS("name", js_tarvo2dx_dragonbones_TextureAtlasData_get_name,
                          js_tarvo2dx_dragonbones_TextureAtlasData_set_name, ::dbjs::Field<&TextureAtlasData::name>),
    SE_ROW_CALL("createTexture", js_tarvo2dx_dragonbones_TextureAtlasData_createTexture,
                ::dbjs::Method<&TextureAtlasData::createTexture>),
    SE_ROW_CALL("getTexture", js_tarvo2dx_dragonbones_TextureAtlasData_getTexture,
                ::dbjs::Method<&TextureAtlasData::getTexture>),
    SE_ROW_CALL("addTexture", js_tarvo2dx_dragonbones_TextureAtlasData_addTexture,
                ::dbjs::Glue<&textureAtlasDataAddTexture>),
};

// Mostly fields and direct calls. init is guarded by animationStateInit, and the bone-mask rows
// fill an omitted flag with true.
const se::bind::Member kAnimationStateMembers[] = {
    SE_ROW_PROPERTY_CALLS("additiveBlending", js_tarvo2dx_dragonbones_AnimationState_get_additiveBlending,
                          js_tarvo2dx_dragonbones_AnimationState_set_additiveBlending,
                          ::dbjs::Field<&AnimationState::additiveBlending>),
    SE_ROW_PROPERTY_CALLS("displayControl", js_tarvo2dx_dragonbones_AnimationState_get_displayControl,
                          js_tarvo2dx_dragonbones_AnimationState_set_displayControl,
                          ::dbjs::Field<&AnimationState::displayControl>),
    SE_ROW_PROPERTY_CALLS("playTimes", js_tarvo2dx_dragonbones_AnimationState_get_playTimes,
                          js_tarvo2dx_dragonbones_AnimationState_set_playTimes,
                          ::dbjs::Field<&AnimationState::playTimes>),
    SE_ROW_PROPERTY_CALLS("timeScale", js_tarvo2dx_dragonbones_AnimationState_get_timeScale,
                          js_tarvo2dx_dragonbones_AnimationState_set_timeScale,
                          ::dbjs::Field<&AnimationState::timeScale>),
    SE_ROW_PROPERTY_CALLS("weight", js_tarvo2dx_dragonbones_AnimationState_get_weight,
                          js_tarvo2dx_dragonbones_AnimationState_set_weight, ::dbjs::Field<&AnimationState::weight>),
    SE_ROW_PROPERTY_CALLS("autoFadeOutTime", js_tarvo2dx_dragonbones_AnimationState_get_autoFadeOutTime,
                          js_tarvo2dx_dragonbones_AnimationState_set_autoFadeOutTime,
                          ::dbjs::Field<&AnimationState::autoFadeOutTime>),
    SE_ROW_PROPERTY_CALLS("fadeTotalTime", js_tarvo2dx_dragonbones_AnimationState_get_fadeTotalTime,
                          js_tarvo2dx_dragonbones_AnimationState_set_fadeTotalTime,
                          ::dbjs::Field<&AnimationState::fadeTotalTime>),
    SE_ROW_PROPERTY_CALLS("name", js_tarvo2dx_dragonbones_AnimationState_get_name,
                          js_tarvo2dx_dragonbones_AnimationState_set_name, ::dbjs::Field<&AnimationState::name>),
    SE_ROW_CALL("isCompleted", js_tarvo2dx_dragonbones_AnimationState_isCompleted,
                ::dbjs::Method<&AnimationState::isCompleted>),
    SE_ROW_CALL("play", js_tarvo2dx_dragonbones_AnimationState_play, ::dbjs::Method<&AnimationState::play>),
    SE_ROW_CALL_DEFAULTS("fadeOut", js_tarvo2dx_dragonbones_AnimationState_fadeOut,
                         ::dbjs::Method<&AnimationState::fadeOut>, true),
    SE_ROW_CALL("getName", js_tarvo2dx_dragonbones_AnimationState_getName, ::dbjs::Method<&AnimationState::getName>),
    SE_ROW_CALL("stop", js_tarvo2dx_dragonbones_AnimationState_stop, ::dbjs::Method<&AnimationState::stop>),
    SE_ROW_CALL("setCurrentTime", js_tarvo2dx_dragonbones_AnimationState_setCurrentTime,
                ::dbjs::Method<&AnimationState::setCurrentTime>),
    SE_ROW_CALL("getCurrentTime", js_tarvo2dx_dragonbones_AnimationState_getCurrentTime,
                ::dbjs::Method<&AnimationState::getCurrentTime>),
    SE_ROW_CALL("getTotalTime", js_tarvo2dx_dragonbones_AnimationState_getTotalTime,
                ::dbjs::Method<&AnimationState::getTotalTime>),
    SE_ROW_CALL("init", js_tarvo2dx_dragonbones_AnimationState_init, ::dbjs::Glue<&animationStateInit>),
    SE_ROW_CALL("isFadeIn", js_tarvo2dx_dragonbones_AnimationState_isFadeIn, ::dbjs::Method<&AnimationState::isFadeIn>),
    SE_ROW_CALL_DEFAULTS("addBoneMask", js_tarvo2dx_dragonbones_AnimationState_addBoneMask,
                         ::dbjs::Method<&AnimationState::addBoneMask>, true),
    SE_ROW_CALL("containsBoneMask", js_tarvo2dx_dragonbones_AnimationState_containsBoneMask,
                ::dbjs::Method<&AnimationState::containsBoneMask>),
    SE_ROW_CALL("removeAllBoneMask", js_tarvo2dx_dragonbones_AnimationState_removeAllBoneMask,
                ::dbjs::Method<&AnimationState::removeAllBoneMask>),
    SE_ROW_CALL("getAnimationData", js_tarvo2dx_dragonbones_AnimationState_getAnimationData,
                ::dbjs::Method<&AnimationState::getAnimationData>),
    SE_ROW_CALL("isFadeComplete", js_tarvo2dx_dragonbones_AnimationState_isFadeComplete,
                ::dbjs::Method<&AnimationState::isFadeComplete>),
    SE_ROW_CALL("advanceTime", js_tarvo2dx_dragonbones_AnimationState_advanceTime,
                ::dbjs::Method<&AnimationState::advanceTime>),
    SE_ROW_CALL("isPlaying", js_tarvo2dx_dragonbones_AnimationState_isPlaying,
                ::dbjs::Method<&AnimationState::isPlaying>),
    SE_ROW_CALL_DEFAULTS("removeBoneMask", js_tarvo2dx_dragonbones_AnimationState_removeBoneMask,
                         ::dbjs::Method<&AnimationState::removeBoneMask>, true),
    SE_ROW_CALL("getCurrentPlayTimes", js_tarvo2dx_dragonbones_AnimationState_getCurrentPlayTimes,
                ::dbjs::Method<&AnimationState::getCurrentPlayTimes>),
    SE_ROW_CALL("isFadeOut", js_tarvo2dx_dragonbones_AnimationState_isFadeOut,
                ::dbjs::Method<&AnimationState::isFadeOut>),
};

// `parent` as a property uses the result-discarding glue, while setParent reports the native
// result.
const se::bind::Member kBoneDataMembers[] = {
    SE_ROW_PROPERTY_CALLS("name", js_tarvo2dx_dragonbones_BoneData_get_name, js_tarvo2dx_dragonbones_BoneData_set_name,
                          ::dbjs::Field<&BoneData::name>),
    SE_ROW_PROPERTY_CALLS("parent", js_tarvo2dx_dragonbones_BoneData_get_parent,
                          js_tarvo2dx_dragonbones_BoneData_set_parent,
                          ::dbjs::GlueProperty<&boneDataGetParentProperty, &boneDataSetParentProperty>),
    SE_ROW_CALL("setParent", js_tarvo2dx_dragonbones_BoneData_setParent, ::dbjs::Glue<&boneDataSetParent>),
    SE_ROW_CALL("getTransfrom", js_tarvo2dx_dragonbones_BoneData_getTransfrom, ::dbjs::Glue<&boneDataGetTransfrom>),
    SE_ROW_CALL("setUserData", js_tarvo2dx_dragonbones_BoneData_setUserData, ::dbjs::Glue<&boneDataSetUserData>),
    SE_ROW_CALL("getUserData", js_tarvo2dx_dragonbones_BoneData_getUserData, ::dbjs::Method<&BoneData::getUserData>),
    SE_ROW_CALL("getParent", js_tarvo2dx_dragonbones_BoneData_getParent, ::dbjs::Method<&BoneData::getParent>),
};

// Script-constructible ellipse, with the same finalizer as the other shapes.
const se::bind::Member kEllipseBoundingBoxDataMembers[] = {
    SE_ROW_CONSTRUCTOR_DEFAULT(js_tarvo2dx_dragonbones_EllipseBoundingBoxData_constructor,
                               js_tarvo2dx_dragonbones_EllipseBoundingBoxData_class, EllipseBoundingBoxData),
    SE_ROW_STATIC_CALL("getTypeIndex", js_tarvo2dx_dragonbones_EllipseBoundingBoxData_getTypeIndex,
                       ::dbjs::Static<&EllipseBoundingBoxData::getTypeIndex>),
    SE_ROW_STATIC_CALL_DEFAULTS("ellipseIntersectsSegment",
                                js_tarvo2dx_dragonbones_EllipseBoundingBoxData_ellipseIntersectsSegment,
                                ::dbjs::Static<&EllipseBoundingBoxData::ellipseIntersectsSegment>, nullptr, nullptr,
                                nullptr),
    SE_ROW_FINALIZER_FUNC(js_dragonBones_BoundingBoxData_finalize),
};

// Rows that attach or replace children go through the ownership glue. Lookups and getters forward
// to ArmatureData.
const se::bind::Member kArmatureDataMembers[] = {
    SE_ROW_PROPERTY_CALLS("frameRate", js_tarvo2dx_dragonbones_ArmatureData_get_frameRate,
                          js_tarvo2dx_dragonbones_ArmatureData_set_frameRate, ::dbjs::Field<&ArmatureData::frameRate>),
    SE_ROW_PROPERTY_CALLS("name", js_tarvo2dx_dragonbones_ArmatureData_get_name,
                          js_tarvo2dx_dragonbones_ArmatureData_set_name, ::dbjs::Field<&ArmatureData::name>),
    SE_ROW_CALL("getBone", js_tarvo2dx_dragonbones_ArmatureData_getBone, ::dbjs::Method<&ArmatureData::getBone>),
    SE_ROW_CALL("addAction", js_tarvo2dx_dragonbones_ArmatureData_addAction, ::dbjs::Glue<&armatureDataAddAction>),
    SE_ROW_CALL("setUserData", js_tarvo2dx_dragonbones_ArmatureData_setUserData,
                ::dbjs::Glue<&armatureDataSetUserData>),
    SE_ROW_CALL("getSlot", js_tarvo2dx_dragonbones_ArmatureData_getSlot, ::dbjs::Method<&ArmatureData::getSlot>),
    SE_ROW_CALL("getSkin", js_tarvo2dx_dragonbones_ArmatureData_getSkin, ::dbjs::Method<&ArmatureData::getSkin>),
    SE_ROW_CALL("setDefaultAnimation", js_tarvo2dx_dragonbones_ArmatureData_setDefaultAnimation,
                ::dbjs::Glue<&armatureDataSetDefaultAnimation>),
    SE_ROW_CALL("setType", js_tarvo2dx_dragonbones_ArmatureData_setType, ::dbjs::Method<&ArmatureData::setType>),
    SE_ROW_CALL("setParent", js_tarvo2dx_dragonbones_ArmatureData_setParent, ::dbjs::Glue<&armatureDataSetParent>),
    SE_ROW_CALL("getDefaultSkin", js_tarvo2dx_dragonbones_ArmatureData_getDefaultSkin,
                ::dbjs::Method<&ArmatureData::getDefaultSkin>),
    SE_ROW_CALL("getMesh", js_tarvo2dx_dragonbones_ArmatureData_getMesh, ::dbjs::Method<&ArmatureData::getMesh>),
    SE_ROW_CALL("setDefaultSkin", js_tarvo2dx_dragonbones_ArmatureData_setDefaultSkin,
                ::dbjs::Glue<&armatureDataSetDefaultSkin>),
    SE_ROW_CALL("getAnimationNames", js_tarvo2dx_dragonbones_ArmatureData_getAnimationNames,
                ::dbjs::Method<&ArmatureData::getAnimationNames>),
    SE_ROW_CALL("getType", js_tarvo2dx_dragonbones_ArmatureData_getType, ::dbjs::Method<&ArmatureData::getType>),
    SE_ROW_CALL("addConstraint", js_tarvo2dx_dragonbones_ArmatureData_addConstraint,
                ::dbjs::Glue<&armatureDataAddConstraint>),
    SE_ROW_CALL("getUserData", js_tarvo2dx_dragonbones_ArmatureData_getUserData,
                ::dbjs::Method<&ArmatureData::getUserData>),
    SE_ROW_CALL("getAABB", js_tarvo2dx_dragonbones_ArmatureData_getAABB, ::dbjs::Glue<&armatureDataGetAABB>),
    SE_ROW_CALL("getParent", js_tarvo2dx_dragonbones_ArmatureData_getParent, ::dbjs::Method<&ArmatureData::getParent>),
    SE_ROW_CALL("getDefaultAnimation", js_tarvo2dx_dragonbones_ArmatureData_getDefaultAnimation,
                ::dbjs::Method<&ArmatureData::getDefaultAnimation>),
    SE_ROW_CALL("getAnimation", js_tarvo2dx_dragonbones_ArmatureData_getAnimation,
                ::dbjs::Method<&ArmatureData::getAnimation>),
    SE_ROW_CALL("getConstraint", js_tarvo2dx_dragonbones_ArmatureData_getConstraint,
                ::dbjs::Method<&ArmatureData::getConstraint>),
    SE_ROW_CALL("sortBones", js_tarvo2dx_dragonbones_ArmatureData_sortBones, ::dbjs::Method<&ArmatureData::sortBones>),
};

// Render-texture access for the engine's atlas subclass.
const se::bind::Member kQZTextureAtlasDataMembers[] = {
    SE_ROW_CALL("setRenderTexture", js_tarvo2dx_dragonbones_QZTextureAtlasData_setRenderTexture,
                ::dbjs::Method<&QZTextureAtlasData::setRenderTexture>),
    SE_ROW_CALL("getRenderTexture", js_tarvo2dx_dragonbones_QZTextureAtlasData_getRenderTexture,
                ::dbjs::Method<&QZTextureAtlasData::getRenderTexture>),
};

// getName and getCacheFrameRate tolerate missing data. dispose refuses cached armatures, and the
// _add rows enforce binding to this armature.
const se::bind::Member kArmatureMembers[] = {
    SE_ROW_CALL("getBone", js_tarvo2dx_dragonbones_Armature_getBone, ::dbjs::Method<&Armature::getBone>),
    SE_ROW_CALL("getClock", js_tarvo2dx_dragonbones_Armature_getClock, ::dbjs::Glue<&armatureGetClock>),
    SE_ROW_CALL("render", js_tarvo2dx_dragonbones_Armature_render, ::dbjs::Glue<&armatureRender>),
    SE_ROW_CALL("getSlot", js_tarvo2dx_dragonbones_Armature_getSlot, ::dbjs::Method<&Armature::getSlot>),
    SE_ROW_CALL("setClock", js_tarvo2dx_dragonbones_Armature_setClock, ::dbjs::Glue<&armatureSetClock>),
    SE_ROW_CALL("_bufferAction", js_tarvo2dx_dragonbones_Armature__bufferAction, ::dbjs::Glue<&armatureBufferAction>),
    SE_ROW_CALL("_addBone", js_tarvo2dx_dragonbones_Armature__addBone, ::dbjs::Glue<&armatureAddBone>),
    SE_ROW_CALL("getAnimatable", js_tarvo2dx_dragonbones_Armature_getAnimatable, ::dbjs::Glue<&armatureGetAnimatable>),
    SE_ROW_CALL("getName", js_tarvo2dx_dragonbones_Armature_getName, ::dbjs::Glue<&armatureGetName>),
    SE_ROW_CALL("dispose", js_tarvo2dx_dragonbones_Armature_dispose, ::dbjs::Glue<&armatureDispose>),
    SE_ROW_CALL_DEFAULTS("invalidUpdate", js_tarvo2dx_dragonbones_Armature_invalidUpdate,
                         ::dbjs::Method<&Armature::invalidUpdate>, std::string(), false),
    SE_ROW_CALL("getCacheFrameRate", js_tarvo2dx_dragonbones_Armature_getCacheFrameRate,
                ::dbjs::Glue<&armatureGetCacheFrameRate>),
    SE_ROW_CALL("getFlipY", js_tarvo2dx_dragonbones_Armature_getFlipY, ::dbjs::Method<&Armature::getFlipY>),
    SE_ROW_CALL("getFlipX", js_tarvo2dx_dragonbones_Armature_getFlipX, ::dbjs::Method<&Armature::getFlipX>),
    SE_ROW_CALL_DEFAULTS("intersectsSegment", js_tarvo2dx_dragonbones_Armature_intersectsSegment,
                         ::dbjs::Method<&Armature::intersectsSegment>, nullptr, nullptr, nullptr),
    SE_ROW_CALL("setCacheFrameRate", js_tarvo2dx_dragonbones_Armature_setCacheFrameRate,
                ::dbjs::Method<&Armature::setCacheFrameRate>),
    SE_ROW_CALL("_addConstraint", js_tarvo2dx_dragonbones_Armature__addConstraint,
                ::dbjs::Glue<&armatureAddConstraint>),
    SE_ROW_CALL("setFlipY", js_tarvo2dx_dragonbones_Armature_setFlipY, ::dbjs::Method<&Armature::setFlipY>),
    SE_ROW_CALL("setFlipX", js_tarvo2dx_dragonbones_Armature_setFlipX, ::dbjs::Method<&Armature::setFlipX>),
    SE_ROW_CALL("_addSlot", js_tarvo2dx_dragonbones_Armature__addSlot, ::dbjs::Glue<&armatureAddSlot>),
    SE_ROW_CALL("advanceTime", js_tarvo2dx_dragonbones_Armature_advanceTime, ::dbjs::Glue<&armatureAdvanceTime>),
    SE_ROW_CALL("getAnimation", js_tarvo2dx_dragonbones_Armature_getAnimation, ::dbjs::Method<&Armature::getAnimation>),
    SE_ROW_CALL("getParent", js_tarvo2dx_dragonbones_Armature_getParent, ::dbjs::Method<&Armature::getParent>),
    SE_ROW_CALL("getArmatureData", js_tarvo2dx_dragonbones_Armature_getArmatureData,
                ::dbjs::Method<&Armature::getArmatureData>),
    SE_ROW_CALL("getEventDispatcher", js_tarvo2dx_dragonbones_Armature_getEventDispatcher,
                ::dbjs::Method<&Armature::getEventDispatcher>),
    SE_ROW_CALL("containsPoint", js_tarvo2dx_dragonbones_Armature_containsPoint,
                ::dbjs::Method<&Armature::containsPoint>),
    SE_ROW_CALL("getProxy", js_tarvo2dx_dragonbones_Armature_getProxy, ::dbjs::Method<&Armature::getProxy>),
};

// init goes through boneInit and getName tolerates missing bone data. The rest call Bone directly.
const se::bind::Member kBoneMembers[] = {
    SE_ROW_CALL("getOffsetMode", js_tarvo2dx_dragonbones_Bone_getOffsetMode, ::dbjs::Method<&Bone::getOffsetMode>),
    SE_ROW_CALL("getParent", js_tarvo2dx_dragonbones_Bone_getParent, ::dbjs::Method<&Bone::getParent>),
    SE_ROW_CALL("getName", js_tarvo2dx_dragonbones_Bone_getName, ::dbjs::Glue<&boneGetName>),
    SE_ROW_CALL("contains", js_tarvo2dx_dragonbones_Bone_contains, ::dbjs::Method<&Bone::contains>),
    SE_ROW_CALL("update", js_tarvo2dx_dragonbones_Bone_update, ::dbjs::Method<&Bone::update>),
    SE_ROW_CALL("updateByConstraint", js_tarvo2dx_dragonbones_Bone_updateByConstraint,
                ::dbjs::Method<&Bone::updateByConstraint>),
    SE_ROW_CALL("getVisible", js_tarvo2dx_dragonbones_Bone_getVisible, ::dbjs::Method<&Bone::getVisible>),
    SE_ROW_CALL("init", js_tarvo2dx_dragonbones_Bone_init, ::dbjs::Glue<&boneInit>),
    SE_ROW_CALL("invalidUpdate", js_tarvo2dx_dragonbones_Bone_invalidUpdate, ::dbjs::Method<&Bone::invalidUpdate>),
    SE_ROW_CALL("setOffsetMode", js_tarvo2dx_dragonbones_Bone_setOffsetMode, ::dbjs::Method<&Bone::setOffsetMode>),
    SE_ROW_CALL("setVisible", js_tarvo2dx_dragonbones_Bone_setVisible, ::dbjs::Method<&Bone::setVisible>),
    SE_ROW_CALL("getBoneData", js_tarvo2dx_dragonbones_Bone_getBoneData, ::dbjs::Method<&Bone::getBoneData>),
};

// Direct calls to UserData's typed getters and adders.
const se::bind::Member kUserDataMembers[] = {
    SE_ROW_CALL("getFloat", js_tarvo2dx_dragonbones_UserData_getFloat, ::dbjs::Method<&UserData::getFloat>),
    SE_ROW_CALL("getFloats", js_tarvo2dx_dragonbones_UserData_getFloats, ::dbjs::Method<&UserData::getFloats>),
    SE_ROW_CALL("getString", js_tarvo2dx_dragonbones_UserData_getString, ::dbjs::Method<&UserData::getString>),
    SE_ROW_CALL("getInts", js_tarvo2dx_dragonbones_UserData_getInts, ::dbjs::Method<&UserData::getInts>),
    SE_ROW_CALL("getInt", js_tarvo2dx_dragonbones_UserData_getInt, ::dbjs::Method<&UserData::getInt>),
    SE_ROW_CALL("addInt", js_tarvo2dx_dragonbones_UserData_addInt, ::dbjs::Method<&UserData::addInt>),
    SE_ROW_CALL("getStrings", js_tarvo2dx_dragonbones_UserData_getStrings, ::dbjs::Method<&UserData::getStrings>),
    SE_ROW_CALL("addFloat", js_tarvo2dx_dragonbones_UserData_addFloat, ::dbjs::Method<&UserData::addFloat>),
    SE_ROW_CALL("addString", js_tarvo2dx_dragonbones_UserData_addString, ::dbjs::Method<&UserData::addString>),
};

// Script-constructible rectangle shape, sharing the shape finalizer.
const se::bind::Member kRectangleBoundingBoxDataMembers[] = {
    SE_ROW_CONSTRUCTOR_DEFAULT(js_tarvo2dx_dragonbones_RectangleBoundingBoxData_constructor,
                               js_tarvo2dx_dragonbones_RectangleBoundingBoxData_class, RectangleBoundingBoxData),
    SE_ROW_STATIC_CALL_DEFAULTS("rectangleIntersectsSegment",
                                js_tarvo2dx_dragonbones_RectangleBoundingBoxData_rectangleIntersectsSegment,
                                ::dbjs::Static<&RectangleBoundingBoxData::rectangleIntersectsSegment>, nullptr, nullptr,
                                nullptr),
    SE_ROW_STATIC_CALL("getTypeIndex", js_tarvo2dx_dragonbones_RectangleBoundingBoxData_getTypeIndex,
                       ::dbjs::Static<&RectangleBoundingBoxData::getTypeIndex>),
    SE_ROW_FINALIZER_FUNC(js_dragonBones_BoundingBoxData_finalize),
};

// addDisplay accepts only null displays. getDisplay forwards.
const se::bind::Member kSkinDataMembers[] = {
    SE_ROW_PROPERTY_CALLS("name", js_tarvo2dx_dragonbones_SkinData_get_name, js_tarvo2dx_dragonbones_SkinData_set_name,
                          ::dbjs::Field<&SkinData::name>),
    SE_ROW_CALL("addDisplay", js_tarvo2dx_dragonbones_SkinData_addDisplay, ::dbjs::Glue<&skinDataAddDisplay>),
    SE_ROW_CALL("getDisplay", js_tarvo2dx_dragonbones_SkinData_getDisplay, ::dbjs::Method<&SkinData::getDisplay>),
};

// Field rows expose the event's references for reading and writing. actionDataToInstance is static
// and always fails.
const se::bind::Member kEventObjectMembers[] = {
    SE_ROW_PROPERTY_CALLS("type", js_tarvo2dx_dragonbones_EventObject_get_type,
                          js_tarvo2dx_dragonbones_EventObject_set_type, ::dbjs::Field<&EventObject::type>),
    SE_ROW_PROPERTY_CALLS("name", js_tarvo2dx_dragonbones_EventObject_get_name,
                          js_tarvo2dx_dragonbones_EventObject_set_name, ::dbjs::Field<&EventObject::name>),
    SE_ROW_PROPERTY_CALLS("armature", js_tarvo2dx_dragonbones_EventObject_get_armature,
                          js_tarvo2dx_dragonbones_EventObject_set_armature, ::dbjs::Field<&EventObject::armature>),
    SE_ROW_PROPERTY_CALLS("bone", js_tarvo2dx_dragonbones_EventObject_get_bone,
                          js_tarvo2dx_dragonbones_EventObject_set_bone, ::dbjs::Field<&EventObject::bone>),
    SE_ROW_PROPERTY_CALLS("slot", js_tarvo2dx_dragonbones_EventObject_get_slot,
                          js_tarvo2dx_dragonbones_EventObject_set_slot, ::dbjs::Field<&EventObject::slot>),
    SE_ROW_PROPERTY_CALLS("animationState", js_tarvo2dx_dragonbones_EventObject_get_animationState,
                          js_tarvo2dx_dragonbones_EventObject_set_animationState,
                          ::dbjs::Field<&EventObject::animationState>),
    SE_ROW_CALL("getBone", js_tarvo2dx_dragonbones_EventObject_getBone, ::dbjs::Method<&EventObject::getBone>),
    SE_ROW_CALL("getData", js_tarvo2dx_dragonbones_EventObject_getData, ::dbjs::Method<&EventObject::getData>),
    SE_ROW_CALL("getAnimationState", js_tarvo2dx_dragonbones_EventObject_getAnimationState,
                ::dbjs::Method<&EventObject::getAnimationState>),
    SE_ROW_CALL("getArmature", js_tarvo2dx_dragonbones_EventObject_getArmature,
                ::dbjs::Method<&EventObject::getArmature>),
    SE_ROW_CALL("getSlot", js_tarvo2dx_dragonbones_EventObject_getSlot, ::dbjs::Method<&EventObject::getSlot>),
    SE_ROW_STATIC_CALL("actionDataToInstance", js_tarvo2dx_dragonbones_EventObject_actionDataToInstance,
                       ::dbjs::Static<&eventObjectActionDataToInstance>),
};

// Colour, blend mode and parent go through glue. The setParent row calls SlotData::setParent
// directly.
const se::bind::Member kSlotDataMembers[] = {
    SE_ROW_PROPERTY_CALLS("name", js_tarvo2dx_dragonbones_SlotData_get_name, js_tarvo2dx_dragonbones_SlotData_set_name,
                          ::dbjs::Field<&SlotData::name>),
    SE_ROW_PROPERTY_CALLS("parent", js_tarvo2dx_dragonbones_SlotData_get_parent,
                          js_tarvo2dx_dragonbones_SlotData_set_parent,
                          ::dbjs::GlueProperty<&slotDataGetParentProperty, &slotDataSetParentProperty>),
    SE_ROW_CALL("setUserData", js_tarvo2dx_dragonbones_SlotData_setUserData, ::dbjs::Glue<&slotDataSetUserData>),
    SE_ROW_CALL("setColor", js_tarvo2dx_dragonbones_SlotData_setColor, ::dbjs::Glue<&slotDataSetColor>),
    SE_ROW_CALL("getUserData", js_tarvo2dx_dragonbones_SlotData_getUserData, ::dbjs::Method<&SlotData::getUserData>),
    SE_ROW_CALL("getColor", js_tarvo2dx_dragonbones_SlotData_getColor, ::dbjs::Glue<&slotDataGetColor>),
    SE_ROW_CALL("setBlendMode", js_tarvo2dx_dragonbones_SlotData_setBlendMode, ::dbjs::Glue<&slotDataSetBlendMode>),
    SE_ROW_CALL("getBlendMode", js_tarvo2dx_dragonbones_SlotData_getBlendMode, ::dbjs::Glue<&slotDataGetBlendMode>),
    SE_ROW_CALL("setParent", js_tarvo2dx_dragonbones_SlotData_setParent, ::dbjs::Method<&SlotData::setParent>),
    SE_ROW_CALL("getParent", js_tarvo2dx_dragonbones_SlotData_getParent, ::dbjs::Method<&SlotData::getParent>),
    SE_ROW_STATIC_CALL("createColor", js_tarvo2dx_dragonbones_SlotData_createColor,
                       ::dbjs::Static<&slotDataCreateColor>),
    SE_ROW_STATIC_CALL("getDefaultColor", js_tarvo2dx_dragonbones_SlotData_getDefaultColor,
                       ::dbjs::Static<&slotDataGetDefaultColor>),
};

// addArmature and setUserData go through the ownership glue. getFrameIndices returns a vector
// pointer.
const se::bind::Member kDragonBonesDataMembers[] = {
    SE_ROW_PROPERTY_CALLS("name", js_tarvo2dx_dragonbones_DragonBonesData_get_name,
                          js_tarvo2dx_dragonbones_DragonBonesData_set_name, ::dbjs::Field<&DragonBonesData::name>),
    SE_ROW_CALL("setUserData", js_tarvo2dx_dragonbones_DragonBonesData_setUserData,
                ::dbjs::Glue<&dragonBonesDataSetUserData>),
    SE_ROW_CALL("getUserData", js_tarvo2dx_dragonbones_DragonBonesData_getUserData,
                ::dbjs::Method<&DragonBonesData::getUserData>),
    SE_ROW_CALL("getFrameIndices", js_tarvo2dx_dragonbones_DragonBonesData_getFrameIndices,
                ::dbjs::Glue<&dragonBonesDataGetFrameIndices>),
    SE_ROW_CALL("getArmature", js_tarvo2dx_dragonbones_DragonBonesData_getArmature,
                ::dbjs::Method<&DragonBonesData::getArmature>),
    SE_ROW_CALL("getArmatureNames", js_tarvo2dx_dragonbones_DragonBonesData_getArmatureNames,
                ::dbjs::Method<&DragonBonesData::getArmatureNames>),
    SE_ROW_CALL("addArmature", js_tarvo2dx_dragonbones_DragonBonesData_addArmature,
                ::dbjs::Glue<&dragonBonesDataAddArmature>),
};

// Timeline setters report native results, and addConstraintTimeline records the owner.
const se::bind::Member kAnimationDataMembers[] = {
    SE_ROW_PROPERTY_CALLS("frameCount", js_tarvo2dx_dragonbones_AnimationData_get_frameCount,
                          js_tarvo2dx_dragonbones_AnimationData_set_frameCount,
                          ::dbjs::Field<&AnimationData::frameCount>),
    SE_ROW_PROPERTY_CALLS("playTimes", js_tarvo2dx_dragonbones_AnimationData_get_playTimes,
                          js_tarvo2dx_dragonbones_AnimationData_set_playTimes,
                          ::dbjs::Field<&AnimationData::playTimes>),
    SE_ROW_PROPERTY_CALLS("duration", js_tarvo2dx_dragonbones_AnimationData_get_duration,
                          js_tarvo2dx_dragonbones_AnimationData_set_duration, ::dbjs::Field<&AnimationData::duration>),
    SE_ROW_PROPERTY_CALLS("fadeInTime", js_tarvo2dx_dragonbones_AnimationData_get_fadeInTime,
                          js_tarvo2dx_dragonbones_AnimationData_set_fadeInTime,
                          ::dbjs::Field<&AnimationData::fadeInTime>),
    SE_ROW_PROPERTY_CALLS("name", js_tarvo2dx_dragonbones_AnimationData_get_name,
                          js_tarvo2dx_dragonbones_AnimationData_set_name, ::dbjs::Field<&AnimationData::name>),
    SE_ROW_CALL("getActionTimeline", js_tarvo2dx_dragonbones_AnimationData_getActionTimeline,
                ::dbjs::Method<&AnimationData::getActionTimeline>),
    SE_ROW_CALL("setParent", js_tarvo2dx_dragonbones_AnimationData_setParent, ::dbjs::Glue<&animationDataSetParent>),
    SE_ROW_CALL("setActionTimeline", js_tarvo2dx_dragonbones_AnimationData_setActionTimeline,
                ::dbjs::Glue<&animationDataSetActionTimeline>),
    SE_ROW_CALL("getSlotCachedFrameIndices", js_tarvo2dx_dragonbones_AnimationData_getSlotCachedFrameIndices,
                ::dbjs::Method<&AnimationData::getSlotCachedFrameIndices>),
    SE_ROW_CALL("addConstraintTimeline", js_tarvo2dx_dragonbones_AnimationData_addConstraintTimeline,
                ::dbjs::Glue<&animationDataAddConstraintTimeline>),
    SE_ROW_CALL("getBoneCachedFrameIndices", js_tarvo2dx_dragonbones_AnimationData_getBoneCachedFrameIndices,
                ::dbjs::Method<&AnimationData::getBoneCachedFrameIndices>),
    SE_ROW_CALL("getZOrderTimeline", js_tarvo2dx_dragonbones_AnimationData_getZOrderTimeline,
                ::dbjs::Method<&AnimationData::getZOrderTimeline>),
    SE_ROW_CALL("setZOrderTimeline", js_tarvo2dx_dragonbones_AnimationData_setZOrderTimeline,
                ::dbjs::Glue<&animationDataSetZOrderTimeline>),
    SE_ROW_CALL("getParent", js_tarvo2dx_dragonbones_AnimationData_getParent,
                ::dbjs::Method<&AnimationData::getParent>),
};

// Handle classes: opaque, made only by conversions.
const se::bind::Member kColorTransformMembers[] = {
    SE_ROW_PROPERTY_CALLS("alphaMultiplier", js_tarvo2dx_dragonbones_ColorTransform_get_alphaMultiplier,
                          js_tarvo2dx_dragonbones_ColorTransform_set_alphaMultiplier,
                          ::dbjs::Field<&ColorTransform::alphaMultiplier>),
    SE_ROW_PROPERTY_CALLS("redMultiplier", js_tarvo2dx_dragonbones_ColorTransform_get_redMultiplier,
                          js_tarvo2dx_dragonbones_ColorTransform_set_redMultiplier,
                          ::dbjs::Field<&ColorTransform::redMultiplier>),
    SE_ROW_PROPERTY_CALLS("greenMultiplier", js_tarvo2dx_dragonbones_ColorTransform_get_greenMultiplier,
                          js_tarvo2dx_dragonbones_ColorTransform_set_greenMultiplier,
                          ::dbjs::Field<&ColorTransform::greenMultiplier>),
    SE_ROW_PROPERTY_CALLS("blueMultiplier", js_tarvo2dx_dragonbones_ColorTransform_get_blueMultiplier,
                          js_tarvo2dx_dragonbones_ColorTransform_set_blueMultiplier,
                          ::dbjs::Field<&ColorTransform::blueMultiplier>),
    SE_ROW_PROPERTY_CALLS("alphaOffset", js_tarvo2dx_dragonbones_ColorTransform_get_alphaOffset,
                          js_tarvo2dx_dragonbones_ColorTransform_set_alphaOffset,
                          ::dbjs::Field<&ColorTransform::alphaOffset>),
    SE_ROW_PROPERTY_CALLS("redOffset", js_tarvo2dx_dragonbones_ColorTransform_get_redOffset,
                          js_tarvo2dx_dragonbones_ColorTransform_set_redOffset,
                          ::dbjs::Field<&ColorTransform::redOffset>),
    SE_ROW_PROPERTY_CALLS("greenOffset", js_tarvo2dx_dragonbones_ColorTransform_get_greenOffset,
                          js_tarvo2dx_dragonbones_ColorTransform_set_greenOffset,
                          ::dbjs::Field<&ColorTransform::greenOffset>),
    SE_ROW_PROPERTY_CALLS("blueOffset", js_tarvo2dx_dragonbones_ColorTransform_get_blueOffset,
                          js_tarvo2dx_dragonbones_ColorTransform_set_blueOffset,
                          ::dbjs::Field<&ColorTransform::blueOffset>),
    SE_ROW_FINALIZER(js_dragonBones_ColorTransform_finalize, ColorTransform),
};

// Plain rectangle fields. The finalizer is for rectangles handed out as handles.
const se::bind::Member kRectangleMembers[] = {
    SE_ROW_PROPERTY_CALLS("x", js_tarvo2dx_dragonbones_Rectangle_get_x, js_tarvo2dx_dragonbones_Rectangle_set_x,
                          ::dbjs::Field<&Rectangle::x>),
    SE_ROW_PROPERTY_CALLS("y", js_tarvo2dx_dragonbones_Rectangle_get_y, js_tarvo2dx_dragonbones_Rectangle_set_y,
                          ::dbjs::Field<&Rectangle::y>),
    SE_ROW_PROPERTY_CALLS("width", js_tarvo2dx_dragonbones_Rectangle_get_width,
                          js_tarvo2dx_dragonbones_Rectangle_set_width, ::dbjs::Field<&Rectangle::width>),
    SE_ROW_PROPERTY_CALLS("height", js_tarvo2dx_dragonbones_Rectangle_get_height,
                          js_tarvo2dx_dragonbones_Rectangle_set_height, ::dbjs::Field<&Rectangle::height>),
    SE_ROW_FINALIZER(js_dragonBones_Rectangle_finalize, Rectangle),
};

// ---- engine classes ---------------------------------------------------------------

bool registryHolds(const BaseFactory* factory, const void* object) {
    // The data registry is scanned by value: any entry holding the object counts.
    for (const auto& entry : factory->dataRegistry) {
        if (entry.second == object) {
            return true;
        }
    }
    // Each atlas entry is a list of atlases, all searched.
    for (const auto& entry : factory->atlasRegistry) {
        for (TextureAtlasData* atlas : entry.second) {
            if (atlas == object) {
                return true;
            }
        }
    }
    // Only reached when neither registry of this factory holds the object.
    return false;
}

// A free armature may join the shared clock (a child armature moves with
// its parent).
Check qzFactoryAdd(QZFactory* self, Armature* armature) {
    // Refuses an armature under a parent or held by a slot, since such an armature moves with its
    // parent rather than the shared clock. Null is passed on to add.
    if (armature != nullptr && (armature->_parent != nullptr || armature->_ownerSlot != nullptr)) {
        return {false};
    }
    self->add(armature);
    return {true};
}

// The raw data is the script string's bytes (a "DBDT" tag selects the
// binary parser).
DragonBonesData* baseFactoryParseDragonBonesData(BaseFactory* self, std::string rawData, std::string name,
                                                 float scale) {
    // The size is passed together with the data pointer, so the data is not cut at a NUL byte.
    return self->parseDragonBonesData(rawData.c_str(), rawData.size(), name, scale);
}

bool baseFactoryChangeSkin(BaseFactory* self, Armature* armature, SkinData* skin, std::vector<std::string> exclude) {
    // changeSkin is replaceSkin with its third argument fixed to false and the exclusion list
    // passed through.
    return self->replaceSkin(armature, skin, false, exclude);
}

// The shared DragonBones instance has no script class: null.
bool js_tarvo2dx_dragonbones_QZFactory_getDragonBones(se::CallState& s) {
    // Names this call in argument-count and bad-argument reports.
    const se::bind::Site site{"js_tarvo2dx_dragonbones_QZFactory_getDragonBones", __FILE__, __LINE__};
    // The receiver must be a QZFactory before anything else runs.
    if (se::bind::nativeThis<QZFactory>(s, site) == nullptr) {
        return false;
    }
    // Any argument makes the call fail.
    if (!s.args().empty()) {
        se::bind::reportArgumentCount(site, s.args().size(), 0);
        return false;
    }
    // Always null, whatever the factory holds.
    s.rval().setNull();
    return true;
}

// The shared factory as QZFactory::getFactory returns it.
QZFactory* qzFactoryGetInstance() { return QZFactory::getFactory(); }

// The singleton's script object loses it before the factory goes; script-
// made factories keep theirs.
bool js_tarvo2dx_dragonbones_QZFactory_destroyFactory(se::CallState& s) {
    const se::bind::Site site{"js_tarvo2dx_dragonbones_QZFactory_destroyFactory", __FILE__, __LINE__};
    // This static call takes no arguments; any argument is an error.
    if (!s.args().empty()) {
        se::bind::reportArgumentCount(site, s.args().size(), 0);
        return false;
    }
    // When no factory is initialised nothing happens, so a second call does nothing.
    if (QZFactory::isInit()) {
        // Detached before destroyFactory, so the script object never points at a freed factory.
        se::bind::detachNativeObject(dbjs::mostDerived(QZFactory::getFactory()));
        QZFactory::destroyFactory();
    }
    return true;
}

bool js_tarvo2dx_dragonbones_QZFactory_stopSchedule(se::CallState& s) {
    const se::bind::Site site{"js_tarvo2dx_dragonbones_QZFactory_stopSchedule", __FILE__, __LINE__};
    // The receiver must be a QZFactory.
    QZFactory* self = se::bind::nativeThis<QZFactory>(s, site);
    if (self == nullptr) {
        return false;
    }
    if (!s.args().empty()) {
        se::bind::reportArgumentCount(site, s.args().size(), 0);
        return false;
    }
    // Runs only after both checks pass.
    self->stopSchedule();
    return true;
}

// `new dragonBones.QZFactory()`: a second factory on the shared instance,
// deleted when its script object is collected.
bool js_tarvo2dx_dragonbones_QZFactory_constructor(se::CallState& s) {
    const se::bind::Site site{"js_tarvo2dx_dragonbones_QZFactory_constructor", __FILE__, __LINE__};
    // Builds a QZFactory with its default constructor and attaches it to the new script object.
    return se::bind::constructDefault<QZFactory>(s, site);
}

// A script-made factory goes with its script object: the object is being
// finalized, so the factory's destroy hook must not find it.
bool js_dragonBones_QZFactory_finalize(se::CallState& s) {
    // Looks up the mapping for the factory being finalized.
    auto mapped = se::NativeObjectMap::find(s.nativeThisObject());
    // Only a script-made factory, one listed in NonRefObjectMap, loses its mapping here. The
    // singleton's mapping is cut in destroyFactory.
    if (mapped != se::NativeObjectMap::end() && se::NonRefObjectMap::find(s.nativeThisObject()) !=
                                                    se::NonRefObjectMap::end()) {
        se::NativeObjectMap::erase(mapped);
    }
    // Then the ordinary QZFactory finalizer runs.
    return se::bind::finalize<QZFactory>(s);
}

// setDBEventCallback / addDBEventListener / removeDBEventListener: the
// function is tied to the display's script object.
template <typename D>
bool displaySetCallback(se::CallState& s, const se::bind::Site& site) {
    // Shared by both display classes, which differ only in the receiver type.
    D* self = se::bind::nativeThis<D>(s, site);
    if (self == nullptr) {
        return false;
    }
    // Exactly one argument, the callback.
    if (s.args().size() != 1) {
        se::bind::reportArgumentCount(site, s.args().size(), 1);
        return false;
    }
    // The display's script object is paired with the function, so the listener lives with it.
    se::Value owner(s.thisObject());
    // Replaces any callback set before.
    self->setDBEventCallback(dbjs::makeEventListener(owner, s.args()[0]));
    return true;
}

bool displayListener(se::CallState& s, const se::bind::Site& site, bool add) {
    // Serves both add and remove. The flag picks the operation.
    QZArmatureDisplay* self = se::bind::nativeThis<QZArmatureDisplay>(s, site);
    if (self == nullptr) {
        return false;
    }
    // Exactly two arguments: the event type and the function.
    if (s.args().size() != 2) {
        se::bind::reportArgumentCount(site, s.args().size(), 2);
        return false;
    }
    std::string type;
    // A type that does not convert to a string fails the call.
    if (!seval_to_std_string(s.args()[0], &type)) {
        se::bind::reportBadArguments(site);
        return false;
    }
    se::Value owner(s.thisObject());
    // Built the same way for add and remove, from the owner and the function.
    auto listener = dbjs::makeEventListener(owner, s.args()[1]);
    if (add) {
        self->addDBEventListener(type, listener);
    } else {
        self->removeDBEventListener(type, listener);
    }
    return true;
}

bool js_tarvo2dx_dragonbones_QZArmatureDisplay_setDBEventCallback(se::CallState& s) {
    // Binds the armature display's callback setter through the shared template.
    return displaySetCallback<QZArmatureDisplay>(
        s, {"js_tarvo2dx_dragonbones_QZArmatureDisplay_setDBEventCallback", __FILE__, __LINE__});
}
bool js_tarvo2dx_dragonbones_QZArmatureDisplay_addDBEventListener(se::CallState& s) {
    // Add form of the shared listener code.
    return displayListener(s, {"js_tarvo2dx_dragonbones_QZArmatureDisplay_addDBEventListener", __FILE__, __LINE__},
                           true);
}
bool js_tarvo2dx_dragonbones_QZArmatureDisplay_removeDBEventListener(se::CallState& s) {
    // Remove form of the shared listener code.
    return displayListener(
        s, {"js_tarvo2dx_dragonbones_QZArmatureDisplay_removeDBEventListener", __FILE__, __LINE__}, false);
}
bool js_tarvo2dx_dragonbones_QZArmatureCacheDisplay_setDBEventCallback(se::CallState& s) {
    // Binds the cache display's callback setter through the same template.
    return displaySetCallback<QZArmatureCacheDisplay>(
        s, {"js_tarvo2dx_dragonbones_QZArmatureCacheDisplay_setDBEventCallback", __FILE__, __LINE__});
}

// The display's own typed array (null before the first debug drawing).
bool js_tarvo2dx_dragonbones_QZArmatureDisplay_getDebugData(se::CallState& s) {
    const se::bind::Site site{"js_tarvo2dx_dragonbones_QZArmatureDisplay_getDebugData", __FILE__, __LINE__};
    // The receiver must be an armature display.
    QZArmatureDisplay* self = se::bind::nativeThis<QZArmatureDisplay>(s, site);
    if (self == nullptr) {
        return false;
    }
    // No arguments are accepted.
    if (!s.args().empty()) {
        se::bind::reportArgumentCount(site, s.args().size(), 0);
        return false;
    }
    // A null pointer becomes script null, otherwise the display's own object.
    se::Object* data = self->getDebugData();
    if (data == nullptr) {
        s.rval().setNull();
    } else {
        s.rval().setObject(data);
    }
    return true;
}

// The display of the armature a cache plays goes with the cache.
Check displayDispose(QZArmatureDisplay* self, bool disposeProxy) {
    // Refused when the display's armature is played by a cache.
    if (ArmatureCache::ownsArmature(self->getArmature())) {
        return {false};
    }
    // disposeProxy passes through; its row fills it with true when omitted.
    self->dispose(disposeProxy);
    return {true};
}
// Forward directly to the display. They give the rows one fixed signature each.
void displayDbInit(QZArmatureDisplay* self, Armature* value) { self->dbInit(value); }
void displayDbClear(QZArmatureDisplay* self) { self->dbClear(); }
void displayDbUpdate(QZArmatureDisplay* self) { self->dbUpdate(); }
void displayDbRender(QZArmatureDisplay* self) { self->dbRender(); }
void displayDispatch(QZArmatureDisplay* self, std::string type, EventObject* value) {
    self->dispatchDBEvent(type, value);
}
bool displayHasListener(QZArmatureDisplay* self, std::string type) { return self->hasDBEventListener(type); }
// Return what the display's own accessors give, which may be null.
Animation* displayGetAnimation(QZArmatureDisplay* self) { return self->getAnimation(); }
Armature* displayGetArmature(QZArmatureDisplay* self) { return self->getArmature(); }
// Forward elapsed time unchanged to the cache display.
void cacheDisplayRender(QZArmatureCacheDisplay* self, float dt) { self->render(dt); }
void cacheDisplayUpdate(QZArmatureCacheDisplay* self, float dt) { self->update(dt); }
// Forward elapsed time unchanged to the factory.
void factoryRender(QZFactory* self, float dt) { self->render(dt); }
void factoryUpdate(QZFactory* self, float dt) { self->update(dt); }

// Base class of both attach utilities, with one method.
const se::bind::Member kAttachUtilBaseMembers[] = {
    SE_ROW_CALL("associateAttachedNode", js_tarvo2dx_dragonbones_AttachUtilBase_associateAttachedNode,
                ::dbjs::Method<&AttachUtilBase::associateAttachedNode>),
};

// Script-constructible attach utility with its own finalizer.
const se::bind::Member kRealTimeAttachUtilMembers[] = {
    SE_ROW_CONSTRUCTOR_DEFAULT(js_tarvo2dx_dragonbones_RealTimeAttachUtil_constructor,
                               js_tarvo2dx_dragonbones_RealTimeAttachUtil_class, RealTimeAttachUtil),
    SE_ROW_FINALIZER(js_dragonBones_RealTimeAttachUtil_finalize, RealTimeAttachUtil),
};

// Script-constructible cache-mode attach utility with its own finalizer.
const se::bind::Member kCacheModeAttachUtilMembers[] = {
    SE_ROW_CONSTRUCTOR_DEFAULT(js_tarvo2dx_dragonbones_CacheModeAttachUtil_constructor,
                               js_tarvo2dx_dragonbones_CacheModeAttachUtil_class, CacheModeAttachUtil),
    SE_ROW_FINALIZER(js_dragonBones_CacheModeAttachUtil_finalize, CacheModeAttachUtil),
};

// Data loading, removal and building rows. parseDragonBonesData and changeSkin go through glue;
// the rest call BaseFactory directly.
const se::bind::Member kBaseFactoryMembers[] = {
    SE_ROW_CALL("replaceSkin", js_tarvo2dx_dragonbones_BaseFactory_replaceSkin,
                ::dbjs::Method<&BaseFactory::replaceSkin>),
    SE_ROW_CALL_DEFAULTS("replaceAnimation", js_tarvo2dx_dragonbones_BaseFactory_replaceAnimation,
                         ::dbjs::Method<&BaseFactory::replaceAnimation>, true),
    SE_ROW_CALL("getClock", js_tarvo2dx_dragonbones_BaseFactory_getClock, ::dbjs::Method<&BaseFactory::getClock>),
    SE_ROW_CALL_DEFAULTS("removeDragonBonesData", js_tarvo2dx_dragonbones_BaseFactory_removeDragonBonesData,
                         ::dbjs::Method<&BaseFactory::removeDragonBonesData>, true),
    SE_ROW_CALL_DEFAULTS("removeTextureAtlasData", js_tarvo2dx_dragonbones_BaseFactory_removeTextureAtlasData,
                         ::dbjs::Method<&BaseFactory::removeTextureAtlasData>, true),
    SE_ROW_CALL_DEFAULTS("parseDragonBonesData", js_tarvo2dx_dragonbones_BaseFactory_parseDragonBonesData,
                         ::dbjs::Glue<&baseFactoryParseDragonBonesData>, std::string(), 1.0f),
    SE_ROW_CALL_DEFAULTS("clear", js_tarvo2dx_dragonbones_BaseFactory_clear, ::dbjs::Method<&BaseFactory::clear>, true),
    SE_ROW_CALL_DEFAULTS("addDragonBonesData", js_tarvo2dx_dragonbones_BaseFactory_addDragonBonesData,
                         ::dbjs::Method<&BaseFactory::addDragonBonesData>, std::string()),
    SE_ROW_CALL_DEFAULTS("buildArmature", js_tarvo2dx_dragonbones_BaseFactory_buildArmature,
                         ::dbjs::Method<&BaseFactory::buildArmature>, std::string(), std::string(), std::string()),
    SE_ROW_CALL_DEFAULTS("addTextureAtlasData", js_tarvo2dx_dragonbones_BaseFactory_addTextureAtlasData,
                         ::dbjs::Method<&BaseFactory::addTextureAtlasData>, std::string()),
    SE_ROW_CALL_DEFAULTS("getArmatureData", js_tarvo2dx_dragonbones_BaseFactory_getArmatureData,
                         ::dbjs::Method<&BaseFactory::getArmatureData>, std::string()),
    SE_ROW_CALL_DEFAULTS("replaceSlotDisplay", js_tarvo2dx_dragonbones_BaseFactory_replaceSlotDisplay,
                         ::dbjs::Method<&BaseFactory::replaceSlotDisplay>, -1),
    SE_ROW_CALL("changeSkin", js_tarvo2dx_dragonbones_BaseFactory_changeSkin, ::dbjs::Glue<&baseFactoryChangeSkin>),
    SE_ROW_CALL("replaceDisplay", js_tarvo2dx_dragonbones_BaseFactory_replaceDisplay,
                ::dbjs::Method<&BaseFactory::replaceDisplay>),
    SE_ROW_CALL("getDragonBonesData", js_tarvo2dx_dragonbones_BaseFactory_getDragonBonesData,
                ::dbjs::Method<&BaseFactory::getDragonBonesData>),
};

// Mixes hand-written calls (constructor, getDragonBones, stopSchedule, destroyFactory) with direct
// rows. getInstance returns the singleton, and add goes through the clock guard.
const se::bind::Member kQZFactoryMembers[] = {
    SE_ROW_CONSTRUCTOR_FUNC(js_tarvo2dx_dragonbones_QZFactory_constructor, js_tarvo2dx_dragonbones_QZFactory_class),
    SE_ROW_CALL("setTimeScale", js_tarvo2dx_dragonbones_QZFactory_setTimeScale,
                ::dbjs::Method<&QZFactory::setTimeScale>),
    SE_ROW_CALL("getSoundEventManager", js_tarvo2dx_dragonbones_QZFactory_getSoundEventManager,
                ::dbjs::Method<&QZFactory::getSoundEventManager>),
    SE_ROW_CALL("render", js_tarvo2dx_dragonbones_QZFactory_render, ::dbjs::Glue<&factoryRender>),
    SE_ROW_CALL_DEFAULTS("removeDragonBonesDataByUUID", js_tarvo2dx_dragonbones_QZFactory_removeDragonBonesDataByUUID,
                         ::dbjs::Method<&QZFactory::removeDragonBonesDataByUUID>, true),
    SE_ROW_CALL("update", js_tarvo2dx_dragonbones_QZFactory_update, ::dbjs::Glue<&factoryUpdate>),
    SE_ROW_CALL("remove", js_tarvo2dx_dragonbones_QZFactory_remove, ::dbjs::Method<&QZFactory::remove>),
    SE_ROW_CALL("getTextureAtlasDataByIndex", js_tarvo2dx_dragonbones_QZFactory_getTextureAtlasDataByIndex,
                ::dbjs::Method<&QZFactory::getTextureAtlasDataByIndex>),
    SE_ROW_FUNC("getDragonBones", js_tarvo2dx_dragonbones_QZFactory_getDragonBones),
    SE_ROW_CALL_DEFAULTS("parseDragonBonesDataByPath", js_tarvo2dx_dragonbones_QZFactory_parseDragonBonesDataByPath,
                         ::dbjs::Method<&QZFactory::parseDragonBonesDataByPath>, std::string(), 1.0f),
    SE_ROW_CALL("add", js_tarvo2dx_dragonbones_QZFactory_add, ::dbjs::Glue<&qzFactoryAdd>),
    SE_ROW_CALL_DEFAULTS("buildArmatureDisplay", js_tarvo2dx_dragonbones_QZFactory_buildArmatureDisplay,
                         ::dbjs::Method<&QZFactory::buildArmatureDisplay>, std::string(), std::string(), std::string()),
    SE_ROW_FUNC("stopSchedule", js_tarvo2dx_dragonbones_QZFactory_stopSchedule),
    SE_ROW_CALL("removeTextureAtlasDataByIndex", js_tarvo2dx_dragonbones_QZFactory_removeTextureAtlasDataByIndex,
                ::dbjs::Method<&QZFactory::removeTextureAtlasDataByIndex>),
    SE_ROW_CALL("getTimeScale", js_tarvo2dx_dragonbones_QZFactory_getTimeScale,
                ::dbjs::Method<&QZFactory::getTimeScale>),
    SE_ROW_STATIC_CALL("isInit", js_tarvo2dx_dragonbones_QZFactory_isInit, ::dbjs::Static<&QZFactory::isInit>),
    SE_ROW_STATIC_FUNC("destroyFactory", js_tarvo2dx_dragonbones_QZFactory_destroyFactory),
    SE_ROW_STATIC_CALL("getClock", js_tarvo2dx_dragonbones_QZFactory_getClock, ::dbjs::Static<&QZFactory::getClock>),
    SE_ROW_SINGLETON_GETTER("getInstance", js_tarvo2dx_dragonbones_QZFactory_getInstance, &qzFactoryGetInstance),
    SE_ROW_FINALIZER_FUNC(js_dragonBones_QZFactory_finalize),
};

// Listener, callback and debug rows use the hand-written functions above. dispose carries the
// cache refusal, and create is a factory row.
const se::bind::Member kQZArmatureDisplayMembers[] = {
    SE_ROW_CONSTRUCTOR_DEFAULT(js_tarvo2dx_dragonbones_QZArmatureDisplay_constructor,
                               js_tarvo2dx_dragonbones_QZArmatureDisplay_class, QZArmatureDisplay),
    SE_ROW_CALL("dbInit", js_tarvo2dx_dragonbones_QZArmatureDisplay_dbInit, ::dbjs::Glue<&displayDbInit>),
    SE_ROW_FUNC("addDBEventListener", js_tarvo2dx_dragonbones_QZArmatureDisplay_addDBEventListener),
    SE_ROW_CALL("getRootDisplay", js_tarvo2dx_dragonbones_QZArmatureDisplay_getRootDisplay,
                ::dbjs::Method<&QZArmatureDisplay::getRootDisplay>),
    SE_ROW_CALL("setAttachUtil", js_tarvo2dx_dragonbones_QZArmatureDisplay_setAttachUtil,
                ::dbjs::Method<&QZArmatureDisplay::setAttachUtil>),
    SE_ROW_FUNC("removeDBEventListener", js_tarvo2dx_dragonbones_QZArmatureDisplay_removeDBEventListener),
    SE_ROW_CALL("setEffect", js_tarvo2dx_dragonbones_QZArmatureDisplay_setEffect,
                ::dbjs::Method<&QZArmatureDisplay::setEffect>),
    SE_ROW_CALL_DEFAULTS("dispose", js_tarvo2dx_dragonbones_QZArmatureDisplay_dispose, ::dbjs::Glue<&displayDispose>,
                         true),
    SE_ROW_CALL("setOpacityModifyRGB", js_tarvo2dx_dragonbones_QZArmatureDisplay_setOpacityModifyRGB,
                ::dbjs::Method<&QZArmatureDisplay::setOpacityModifyRGB>),
    SE_ROW_CALL("dbClear", js_tarvo2dx_dragonbones_QZArmatureDisplay_dbClear, ::dbjs::Glue<&displayDbClear>),
    SE_ROW_CALL("dispatchDBEvent", js_tarvo2dx_dragonbones_QZArmatureDisplay_dispatchDBEvent,
                ::dbjs::Glue<&displayDispatch>),
    SE_ROW_FUNC("getDebugData", js_tarvo2dx_dragonbones_QZArmatureDisplay_getDebugData),
    SE_ROW_CALL("hasDBEventListener", js_tarvo2dx_dragonbones_QZArmatureDisplay_hasDBEventListener,
                ::dbjs::Glue<&displayHasListener>),
    SE_ROW_CALL("dbUpdate", js_tarvo2dx_dragonbones_QZArmatureDisplay_dbUpdate, ::dbjs::Glue<&displayDbUpdate>),
    SE_ROW_FUNC("setDBEventCallback", js_tarvo2dx_dragonbones_QZArmatureDisplay_setDBEventCallback),
    SE_ROW_CALL("setDebugBonesEnabled", js_tarvo2dx_dragonbones_QZArmatureDisplay_setDebugBonesEnabled,
                ::dbjs::Method<&QZArmatureDisplay::setDebugBonesEnabled>),
    SE_ROW_CALL("getAnimation", js_tarvo2dx_dragonbones_QZArmatureDisplay_getAnimation,
                ::dbjs::Glue<&displayGetAnimation>),
    SE_ROW_CALL("setColor", js_tarvo2dx_dragonbones_QZArmatureDisplay_setColor,
                ::dbjs::Method<&QZArmatureDisplay::setColor>),
    SE_ROW_CALL("bindNodeProxy", js_tarvo2dx_dragonbones_QZArmatureDisplay_bindNodeProxy,
                ::dbjs::Method<&QZArmatureDisplay::bindNodeProxy>),
    SE_ROW_CALL("setBatchEnabled", js_tarvo2dx_dragonbones_QZArmatureDisplay_setBatchEnabled,
                ::dbjs::Method<&QZArmatureDisplay::setBatchEnabled>),
    SE_ROW_CALL("dbRender", js_tarvo2dx_dragonbones_QZArmatureDisplay_dbRender, ::dbjs::Glue<&displayDbRender>),
    SE_ROW_CALL("armature", js_tarvo2dx_dragonbones_QZArmatureDisplay_armature, ::dbjs::Glue<&displayGetArmature>),
    SE_ROW_CALL("convertToRootSpace", js_tarvo2dx_dragonbones_QZArmatureDisplay_convertToRootSpace,
                ::dbjs::Method<&QZArmatureDisplay::convertToRootSpace>),
    SE_ROW_FACTORY("create", js_tarvo2dx_dragonbones_QZArmatureDisplay_create, &QZArmatureDisplay::create),
    SE_ROW_FINALIZER(js_dragonBones_QZArmatureDisplay_finalize, QZArmatureDisplay),
};

// The engine's slot subclass with texture and matrix access.
const se::bind::Member kQZSlotMembers[] = {
    SE_ROW_CALL("getTexture", js_tarvo2dx_dragonbones_QZSlot_getTexture, ::dbjs::Method<&QZSlot::getTexture>),
    SE_ROW_CALL("updateWorldMatrix", js_tarvo2dx_dragonbones_QZSlot_updateWorldMatrix,
                ::dbjs::Method<&QZSlot::updateWorldMatrix>),
};

// Singleton rows: getInstance returns the manager and destroyInstance destroys it.
const se::bind::Member kArmatureCacheMgrMembers[] = {
    SE_ROW_CALL("removeArmatureCache", js_tarvo2dx_dragonbones_ArmatureCacheMgr_removeArmatureCache,
                ::dbjs::Method<&ArmatureCacheMgr::removeArmatureCache>),
    SE_ROW_CALL("buildArmatureCache", js_tarvo2dx_dragonbones_ArmatureCacheMgr_buildArmatureCache,
                ::dbjs::Method<&ArmatureCacheMgr::buildArmatureCache>),
    SE_ROW_SINGLETON_DESTROYER("destroyInstance", js_tarvo2dx_dragonbones_ArmatureCacheMgr_destroyInstance,
                               ArmatureCacheMgr, &ArmatureCacheMgr::destroyInstance),
    SE_ROW_SINGLETON_GETTER("getInstance", js_tarvo2dx_dragonbones_ArmatureCacheMgr_getInstance,
                            &ArmatureCacheMgr::getInstance),
    SE_ROW_FINALIZER(js_dragonBones_ArmatureCacheMgr_finalize, ArmatureCacheMgr),
};

// Built from three strings and a flag. Its listener rows call the native functions directly, while
// setDBEventCallback uses the hand-written wrapper.
const se::bind::Member kQZArmatureCacheDisplayMembers[] = {
    SE_ROW_CONSTRUCTOR(js_tarvo2dx_dragonbones_QZArmatureCacheDisplay_constructor,
                       js_tarvo2dx_dragonbones_QZArmatureCacheDisplay_class, QZArmatureCacheDisplay, std::string,
                       std::string, std::string, bool),
    SE_ROW_CALL("setTimeScale", js_tarvo2dx_dragonbones_QZArmatureCacheDisplay_setTimeScale,
                ::dbjs::Method<&QZArmatureCacheDisplay::setTimeScale>),
    SE_ROW_CALL("render", js_tarvo2dx_dragonbones_QZArmatureCacheDisplay_render, ::dbjs::Glue<&cacheDisplayRender>),
    SE_ROW_CALL("addDBEventListener", js_tarvo2dx_dragonbones_QZArmatureCacheDisplay_addDBEventListener,
                ::dbjs::Method<&QZArmatureCacheDisplay::addDBEventListener>),
    SE_ROW_CALL("setAttachUtil", js_tarvo2dx_dragonbones_QZArmatureCacheDisplay_setAttachUtil,
                ::dbjs::Method<&QZArmatureCacheDisplay::setAttachUtil>),
    SE_ROW_CALL("removeDBEventListener", js_tarvo2dx_dragonbones_QZArmatureCacheDisplay_removeDBEventListener,
                ::dbjs::Method<&QZArmatureCacheDisplay::removeDBEventListener>),
    SE_ROW_CALL("onEnable", js_tarvo2dx_dragonbones_QZArmatureCacheDisplay_onEnable,
                ::dbjs::Method<&QZArmatureCacheDisplay::onEnable>),
    SE_ROW_CALL("setEffect", js_tarvo2dx_dragonbones_QZArmatureCacheDisplay_setEffect,
                ::dbjs::Method<&QZArmatureCacheDisplay::setEffect>),
    SE_ROW_CALL("dispose", js_tarvo2dx_dragonbones_QZArmatureCacheDisplay_dispose,
                ::dbjs::Method<&QZArmatureCacheDisplay::dispose>),
    SE_ROW_CALL("setOpacityModifyRGB", js_tarvo2dx_dragonbones_QZArmatureCacheDisplay_setOpacityModifyRGB,
                ::dbjs::Method<&QZArmatureCacheDisplay::setOpacityModifyRGB>),
    SE_ROW_CALL("dispatchDBEvent", js_tarvo2dx_dragonbones_QZArmatureCacheDisplay_dispatchDBEvent,
                ::dbjs::Method<&QZArmatureCacheDisplay::dispatchDBEvent>),
    SE_ROW_CALL("beginSchedule", js_tarvo2dx_dragonbones_QZArmatureCacheDisplay_beginSchedule,
                ::dbjs::Method<&QZArmatureCacheDisplay::beginSchedule>),
    SE_ROW_CALL("updateAllAnimationCache", js_tarvo2dx_dragonbones_QZArmatureCacheDisplay_updateAllAnimationCache,
                ::dbjs::Method<&QZArmatureCacheDisplay::updateAllAnimationCache>),
    SE_ROW_CALL("update", js_tarvo2dx_dragonbones_QZArmatureCacheDisplay_update, ::dbjs::Glue<&cacheDisplayUpdate>),
    SE_ROW_CALL("playAnimation", js_tarvo2dx_dragonbones_QZArmatureCacheDisplay_playAnimation,
                ::dbjs::Method<&QZArmatureCacheDisplay::playAnimation>),
    SE_ROW_FUNC("setDBEventCallback", js_tarvo2dx_dragonbones_QZArmatureCacheDisplay_setDBEventCallback),
    SE_ROW_CALL("updateAnimationCache", js_tarvo2dx_dragonbones_QZArmatureCacheDisplay_updateAnimationCache,
                ::dbjs::Method<&QZArmatureCacheDisplay::updateAnimationCache>),
    SE_ROW_CALL("getTimeScale", js_tarvo2dx_dragonbones_QZArmatureCacheDisplay_getTimeScale,
                ::dbjs::Method<&QZArmatureCacheDisplay::getTimeScale>),
    SE_ROW_CALL("getAnimation", js_tarvo2dx_dragonbones_QZArmatureCacheDisplay_getAnimation,
                ::dbjs::Method<&QZArmatureCacheDisplay::getAnimation>),
    SE_ROW_CALL("onDisable", js_tarvo2dx_dragonbones_QZArmatureCacheDisplay_onDisable,
                ::dbjs::Method<&QZArmatureCacheDisplay::onDisable>),
    SE_ROW_CALL("setColor", js_tarvo2dx_dragonbones_QZArmatureCacheDisplay_setColor,
                ::dbjs::Method<&QZArmatureCacheDisplay::setColor>),
    SE_ROW_CALL("bindNodeProxy", js_tarvo2dx_dragonbones_QZArmatureCacheDisplay_bindNodeProxy,
                ::dbjs::Method<&QZArmatureCacheDisplay::bindNodeProxy>),
    SE_ROW_CALL("setBatchEnabled", js_tarvo2dx_dragonbones_QZArmatureCacheDisplay_setBatchEnabled,
                ::dbjs::Method<&QZArmatureCacheDisplay::setBatchEnabled>),
    SE_ROW_CALL("armature", js_tarvo2dx_dragonbones_QZArmatureCacheDisplay_armature,
                ::dbjs::Method<&QZArmatureCacheDisplay::getArmature>),
    SE_ROW_CALL("stopSchedule", js_tarvo2dx_dragonbones_QZArmatureCacheDisplay_stopSchedule,
                ::dbjs::Method<&QZArmatureCacheDisplay::stopSchedule>),
    SE_ROW_FINALIZER(js_dragonBones_QZArmatureCacheDisplay_finalize, QZArmatureCacheDisplay),
};

// The caches scripts receive: no members; the finalizer gives back the
// script object's reference.
const se::bind::Member kArmatureCacheMembers[] = {
    SE_ROW_FINALIZER(js_dragonBones_ArmatureCache_finalize, ArmatureCache),
};

}  // namespace

// Asks every live factory in turn. True as soon as one registry lists the object.
bool dbjs::heldByFactory(const void* object) {
    for (QZFactory* factory : QZFactory::liveFactories()) {
        if (registryHolds(factory, object)) {
            return true;
        }
    }
    return false;
}

namespace {

// A class without members of its own.
template <typename T>
void defineLazyEmpty(const char* name, se::Object* ns, se::ScriptClass* parent, se::ScriptClass** cls) {
    // A class made with no member rows of its own.
    se::ScriptClass* made = se::bind::createClassWithParent(name, ns, parent, nullptr, 0);
    // On failure the pointer keeps its earlier value and no type is registered.
    if (made == nullptr) {
        return;
    }
    // Installed lazily like the other classes.
    made->installLazily();
    // Native type T now converts to this script class.
    ClassTypeRegistry::registerClass<T>(made);
    *cls = made;
}

// Every class is installed lazily (made when a script or native code first
// reaches it, the manual bindings' additions with it); the parent is given
// as its class.
#define DB_LAZY_(Class, parentClass, rows) \
    se::bind::defineLazyClass<Class>(#Class, ns, parentClass, rows, &js_tarvo2dx_dragonbones_##Class##_class)
// Member-less form of DB_LAZY_.
#define DB_LAZY_EMPTY_(Class, parentClass) \
    defineLazyEmpty<Class>(#Class, ns, parentClass, &js_tarvo2dx_dragonbones_##Class##_class)
// Reads the class pointer at the moment of the call, so a parent must already be defined.
#define DB_CLASS_(Class) js_tarvo2dx_dragonbones_##Class##_class

}  // namespace

bool register_all_tarvo2dx_dragonbones(se::Object* global) {
    // The dragonBones object on the global, which holds every class.
    se::Object* ns = se::bind::namespaceObject(global, "dragonBones");
    // The order of the script classes.
    DB_LAZY_(BaseObject, nullptr, kBaseObjectMembers);                                  // 1
    // Parents come before children, because DB_CLASS_ reads each pointer when the call runs.
    // TransformObject needs BaseObject, and Slot needs TransformObject.
    DB_LAZY_(TransformObject, DB_CLASS_(BaseObject), kTransformObjectMembers);          // 2
    // Slot follows TransformObject, and QZSlot later follows Slot.
    DB_LAZY_(Slot, DB_CLASS_(TransformObject), kSlotMembers);                           // 3
    DB_LAZY_(AttachUtilBase, nullptr, kAttachUtilBaseMembers);                          // 4
    DB_LAZY_(RealTimeAttachUtil, DB_CLASS_(AttachUtilBase), kRealTimeAttachUtilMembers);  // 5
    DB_LAZY_(Matrix, nullptr, kMatrixMembers);                                          // 6
    // The shape base comes before the three concrete shapes that name it.
    DB_LAZY_(BoundingBoxData, DB_CLASS_(BaseObject), kBoundingBoxDataMembers);          // 7
    DB_LAZY_(PolygonBoundingBoxData, DB_CLASS_(BoundingBoxData), kPolygonBoundingBoxDataMembers);  // 8
    DB_LAZY_(Transform, nullptr, kTransformMembers);                                    // 9
    DB_LAZY_(Animation, DB_CLASS_(BaseObject), kAnimationMembers);                      // 10
    DB_LAZY_(TextureData, DB_CLASS_(BaseObject), kTextureDataMembers);                  // 11
    // QZTextureData needs TextureData, defined just before, and has no members of its own.
    DB_LAZY_EMPTY_(QZTextureData, DB_CLASS_(TextureData));                              // 12
    DB_LAZY_(BaseFactory, nullptr, kBaseFactoryMembers);                                // 13
    // QZFactory needs BaseFactory from the line above.
    DB_LAZY_(QZFactory, DB_CLASS_(BaseFactory), kQZFactoryMembers);                     // 14
    DB_LAZY_(WorldClock, nullptr, kWorldClockMembers);                                  // 15
    DB_LAZY_(TextureAtlasData, DB_CLASS_(BaseObject), kTextureAtlasDataMembers);        // 16
    DB_LAZY_(QZArmatureDisplay, nullptr, kQZArmatureDisplayMembers);                    // 17
    DB_LAZY_(AnimationState, DB_CLASS_(BaseObject), kAnimationStateMembers);            // 18
    DB_LAZY_(BoneData, DB_CLASS_(BaseObject), kBoneDataMembers);                        // 19
    DB_LAZY_(EllipseBoundingBoxData, DB_CLASS_(BoundingBoxData), kEllipseBoundingBoxDataMembers);  // 20
    DB_LAZY_(ArmatureData, DB_CLASS_(BaseObject), kArmatureDataMembers);                // 21
    // QZTextureAtlasData names TextureAtlasData, which was defined earlier in the sequence.
    DB_LAZY_(QZTextureAtlasData, DB_CLASS_(TextureAtlasData), kQZTextureAtlasDataMembers);  // 22
    DB_LAZY_(QZSlot, DB_CLASS_(Slot), kQZSlotMembers);                                  // 23
    DB_LAZY_(Armature, DB_CLASS_(BaseObject), kArmatureMembers);                        // 24
    DB_LAZY_(Bone, DB_CLASS_(TransformObject), kBoneMembers);                           // 25
    DB_LAZY_(UserData, DB_CLASS_(BaseObject), kUserDataMembers);                        // 26
    DB_LAZY_(RectangleBoundingBoxData, DB_CLASS_(BoundingBoxData), kRectangleBoundingBoxDataMembers);  // 27
    DB_LAZY_(CacheModeAttachUtil, DB_CLASS_(AttachUtilBase), kCacheModeAttachUtilMembers);  // 28
    DB_LAZY_(ArmatureCacheMgr, nullptr, kArmatureCacheMgrMembers);                      // 29
    DB_LAZY_(SkinData, DB_CLASS_(BaseObject), kSkinDataMembers);                        // 30
    DB_LAZY_(EventObject, DB_CLASS_(BaseObject), kEventObjectMembers);                  // 31
    DB_LAZY_(SlotData, DB_CLASS_(BaseObject), kSlotDataMembers);                        // 32
    DB_LAZY_(DragonBonesData, DB_CLASS_(BaseObject), kDragonBonesDataMembers);          // 33
    DB_LAZY_(AnimationData, nullptr, kAnimationDataMembers);                            // 34
    DB_LAZY_(QZArmatureCacheDisplay, nullptr, kQZArmatureCacheDisplayMembers);          // 35

    // Handles of the types scripts only pass around.
    DB_LAZY_EMPTY_(AnimationConfig, nullptr);
    DB_LAZY_EMPTY_(DisplayData, nullptr);
    // Each concrete display definition maps to the one DisplayData handle class, so any of them
    // converts to it.
    ClassTypeRegistry::registerClass<ImageDisplayData>(js_tarvo2dx_dragonbones_DisplayData_class);
    ClassTypeRegistry::registerClass<ArmatureDisplayData>(js_tarvo2dx_dragonbones_DisplayData_class);
    ClassTypeRegistry::registerClass<MeshDisplayData>(js_tarvo2dx_dragonbones_DisplayData_class);
    ClassTypeRegistry::registerClass<BoundingBoxDisplayData>(js_tarvo2dx_dragonbones_DisplayData_class);
    DB_LAZY_EMPTY_(ConstraintData, nullptr);
    // IK constraints convert to the ConstraintData handle.
    ClassTypeRegistry::registerClass<IKConstraintData>(js_tarvo2dx_dragonbones_ConstraintData_class);
    DB_LAZY_EMPTY_(TimelineData, nullptr);
    // The two copied value types, each with a finalizer.
    DB_LAZY_(ColorTransform, nullptr, kColorTransformMembers);
    DB_LAZY_(Rectangle, nullptr, kRectangleMembers);
    // Caches a script receives, given back by their finalizer.
    DB_LAZY_(ArmatureCache, nullptr, kArmatureCacheMembers);
    // Gives back the reference held on the namespace object.
    ns->decRef();
    return true;
}
