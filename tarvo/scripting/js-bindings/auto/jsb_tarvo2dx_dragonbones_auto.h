// The script namespace `dragonBones`: the classes of the DragonBones runtime
// (pools, clock and events, geometry, skeleton data, armatures, bones and
// slots, animation, texture atlases, bounding boxes) and the small handle
// classes of the runtime types scripts only pass around; the engine classes
// (factories, displays, engine slot, cache manager and cached display,
// attach utilities) at their places in the registration order (see the
// .cpp), and a class of its own for the armature caches scripts receive
// (its finalizer gives back the reference the script object holds).
//
// Needs: the DragonBones runtime, the binding rows of jsb_binding.h and the
// conversions of jsb_dragonbones_conversions.h. Registered at every start of
// the script engine, before register_all_dragonbones_manual.
// Threads: the engine thread only.
#pragma once

#include "scripting/js-bindings/jswrapper/SeApi.h"

namespace dragonBones {
class Armature;
class Slot;
}  // namespace dragonBones

namespace dbjs {
// Whether a script may give `armature` to `slot` as a child armature
// (setChildArmature, setDisplay of the armature type): the slot accepts it
// (Slot::acceptsChildArmature) and no armature cache plays it.
bool slotMayTake(const dragonBones::Slot* slot, const dragonBones::Armature* armature);
}  // namespace dbjs

// The class record of every class, rewritten at each start (the prototype
// object is the record's getProto()).
#define DB_CLASS_GLOBALS_(Class) extern se::ScriptClass* js_tarvo2dx_dragonbones_##Class##_class;

DB_CLASS_GLOBALS_(BaseObject)
DB_CLASS_GLOBALS_(TransformObject)
DB_CLASS_GLOBALS_(Slot)
DB_CLASS_GLOBALS_(Matrix)
DB_CLASS_GLOBALS_(BoundingBoxData)
DB_CLASS_GLOBALS_(PolygonBoundingBoxData)
DB_CLASS_GLOBALS_(Transform)
DB_CLASS_GLOBALS_(Animation)
DB_CLASS_GLOBALS_(TextureData)
DB_CLASS_GLOBALS_(QZTextureData)
DB_CLASS_GLOBALS_(WorldClock)
DB_CLASS_GLOBALS_(TextureAtlasData)
DB_CLASS_GLOBALS_(AnimationState)
DB_CLASS_GLOBALS_(BoneData)
DB_CLASS_GLOBALS_(EllipseBoundingBoxData)
DB_CLASS_GLOBALS_(ArmatureData)
DB_CLASS_GLOBALS_(QZTextureAtlasData)
DB_CLASS_GLOBALS_(Armature)
DB_CLASS_GLOBALS_(Bone)
DB_CLASS_GLOBALS_(UserData)
DB_CLASS_GLOBALS_(RectangleBoundingBoxData)
DB_CLASS_GLOBALS_(SkinData)
DB_CLASS_GLOBALS_(EventObject)
DB_CLASS_GLOBALS_(SlotData)
DB_CLASS_GLOBALS_(DragonBonesData)
DB_CLASS_GLOBALS_(AnimationData)
DB_CLASS_GLOBALS_(AnimationConfig)
DB_CLASS_GLOBALS_(DisplayData)
DB_CLASS_GLOBALS_(ConstraintData)
DB_CLASS_GLOBALS_(TimelineData)
DB_CLASS_GLOBALS_(ColorTransform)
DB_CLASS_GLOBALS_(Rectangle)
DB_CLASS_GLOBALS_(AttachUtilBase)
DB_CLASS_GLOBALS_(RealTimeAttachUtil)
DB_CLASS_GLOBALS_(BaseFactory)
DB_CLASS_GLOBALS_(QZFactory)
DB_CLASS_GLOBALS_(QZArmatureDisplay)
DB_CLASS_GLOBALS_(QZSlot)
DB_CLASS_GLOBALS_(CacheModeAttachUtil)
DB_CLASS_GLOBALS_(ArmatureCacheMgr)
DB_CLASS_GLOBALS_(QZArmatureCacheDisplay)
DB_CLASS_GLOBALS_(ArmatureCache)

namespace dbjs {
// Whether the registry of a live factory (the engine factory or one made
// besides it) holds `object` (a DragonBonesData or TextureAtlasData).
bool heldByFactory(const void* object);
}  // namespace dbjs

// Makes (or reuses) global.dragonBones and registers the classes in order.
// Always true.
bool register_all_tarvo2dx_dragonbones(se::Object* global);
