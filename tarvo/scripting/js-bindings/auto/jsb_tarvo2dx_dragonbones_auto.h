// The script namespace `dragonBones`: the classes of the DragonBones runtime
// (pools, clock and events, geometry, skeleton data, armatures, bones and
// slots, animation, texture atlases, bounding boxes) and the small handle
// classes of the runtime types scripts only pass around. The engine classes
// (factories, displays, engine slot, armature cache, attach utilities) join
// at their places in the registration order (see the .cpp).
//
// Needs: the DragonBones runtime, the binding rows of jsb_binding.h and the
// conversions of jsb_dragonbones_conversions.h. Registered at every start of
// the script engine, before register_all_dragonbones_manual.
// Threads: the engine thread only.
#pragma once

#include "scripting/js-bindings/jswrapper/SeApi.h"

// The class record and prototype of every class, rewritten at each start.
#define DB_CLASS_GLOBALS_(Class)                             \
    extern se::ScriptClass* js_tarvo2dx_dragonbones_##Class##_class; \
    extern se::Object* js_tarvo2dx_dragonbones_##Class##_proto;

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

// Makes (or reuses) global.dragonBones and registers the classes in order.
// Always true.
bool register_all_tarvo2dx_dragonbones(se::Object* global);
