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

#include <set>
#include <string>

using namespace dragonBones;

#define DB_CLASS_DEFS_(Class)                                           \
    se::ScriptClass* js_tarvo2dx_dragonbones_##Class##_class = nullptr; \
    se::Object* js_tarvo2dx_dragonbones_##Class##_proto = nullptr;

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
se::ScriptClass* colorTransformClass() { return js_tarvo2dx_dragonbones_ColorTransform_class; }
se::ScriptClass* rectangleClass() { return js_tarvo2dx_dragonbones_Rectangle_class; }
}  // namespace dbjs

namespace {

// A glue result that refuses the call when not ok.
struct Check {
    bool ok;
};

}  // namespace

namespace se {
namespace bind {
template <>
struct Ret<Check> {
    static bool to(const Check& c, Value* out) {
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

// returnToPool only for objects no other runtime object owns: script-made
// shapes, top-level armatures, events, data files without live armatures and
// data or textures outside any owner.
bool ownedElsewhere(BaseObject* object) {
    if (auto* armature = dynamic_cast<Armature*>(object)) {
        return armature->_parent != nullptr;
    }
    if (dynamic_cast<EventObject*>(object) != nullptr) {
        return false;
    }
    if (auto* shape = dynamic_cast<BoundingBoxData*>(object)) {
        return se::NonRefObjectMap::find(shape) == se::NonRefObjectMap::end();
    }
    if (auto* data = dynamic_cast<DragonBonesData*>(object)) {
        return data->liveArmatures != 0 || dbjs::heldByFactory(data);
    }
    if (auto* data = dynamic_cast<ArmatureData*>(object)) {
        return data->parent != nullptr;
    }
    if (auto* data = dynamic_cast<TextureData*>(object)) {
        return data->parent != nullptr;
    }
    if (dynamic_cast<TextureAtlasData*>(object) != nullptr) {
        return dbjs::heldByFactory(object);
    }
    if (auto* data = dynamic_cast<UserData*>(object)) {
        return data->owner != nullptr;
    }
    // Bones, slots, animations, states and the definitions inside a data file.
    return true;
}

Check baseObjectReturnToPool(BaseObject* self) {
    if (ownedElsewhere(self)) {
        return {false};
    }
    if (auto* shape = dynamic_cast<BoundingBoxData*>(self)) {
        se::NonRefObjectMap::erase(se::NonRefObjectMap::find(shape));
    }
    self->returnToPool();
    return {true};
}

Inside<Transform> transformObjectGetOffset(TransformObject* self) { return {&self->offset, self}; }
Inside<Transform> transformObjectGetGlobal(TransformObject* self) { return {&self->global, self}; }
Inside<Transform> transformObjectGetOrigin(TransformObject* self) {
    return {const_cast<Transform*>(self->origin), self};
}
Inside<Matrix> transformObjectGetGlobalTransformMatrix(TransformObject* self) {
    return {&self->globalTransformMatrix, self};
}

// A child armature must be free (top level, not this slot's armature or one
// of its ancestors).
Check slotSetChildArmature(Slot* self, Armature* value) {
    if (value != nullptr) {
        if (value->_parent != nullptr || value->getArmatureData() == nullptr) {
            return {false};
        }
        for (Armature* up = self->_armature; up != nullptr; up = up->_parent != nullptr ? up->_parent->_armature : nullptr) {
            if (up == value) {
                return {false};
            }
        }
    }
    self->setChildArmature(value);
    return {true};
}

Check armatureAddBone(Armature* self, Bone* value) {
    if (value == nullptr || value->_armature != self) {
        return {false};
    }
    self->_addBone(value);
    return {true};
}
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
    if (action == nullptr || action->armature != self || action->isInPool) {
        return {false};
    }
    for (EventObject* queued : self->_actions) {
        if (queued == action) {
            return {true};
        }
    }
    (void)append;
    return {false};
}
std::string armatureGetName(Armature* self) { return self->getArmatureData() != nullptr ? self->getName() : ""; }
unsigned armatureGetCacheFrameRate(Armature* self) {
    return self->getArmatureData() != nullptr ? self->getCacheFrameRate() : 0u;
}
std::string boneGetName(Bone* self) { return self->getBoneData() != nullptr ? self->getName() : ""; }
std::string slotGetName(Slot* self) { return self->getSlotData() != nullptr ? self->getName() : ""; }
IAnimatable* armatureGetAnimatable(Armature* self) { return self; }

// Bone.init and Animation.init and AnimationState.init only on objects that
// are not yet part of an armature.
Check boneInit(Bone* self, const BoneData* boneData, Armature* armature) {
    if (self->_armature != nullptr || boneData == nullptr || armature == nullptr) {
        return {false};
    }
    self->init(boneData, armature);
    return {true};
}
Check animationInit(Animation* self, Armature* armature) {
    if (self->armature != nullptr || armature == nullptr || armature->getAnimation() != nullptr) {
        return {false};
    }
    self->init(armature);
    return {true};
}
Check animationPlayConfig(Animation* self, AnimationConfig* config) {
    return {config != nullptr && self->armature != nullptr};
}
Check animationStateInit(AnimationState* self, Armature* armature, const AnimationData* data, AnimationConfig* config) {
    if (self->armature != nullptr || armature == nullptr || data == nullptr || config == nullptr) {
        return {false};
    }
    self->init(armature, data, config);
    return {true};
}

Check worldClockSetClock(WorldClock* self, WorldClock* value) {
    if (value == self || (value != nullptr && self->contains(value))) {
        return {false};
    }
    self->setClock(value);
    return {true};
}
Check armatureSetClock(Armature* self, WorldClock* value) {
    self->setClock(value);
    return {true};
}
void worldClockRender(WorldClock* self) { self->render(); }
void worldClockAdvanceTime(WorldClock* self, float passedTime) { self->advanceTime(passedTime); }
void armatureRender(Armature* self) { self->render(); }
void armatureAdvanceTime(Armature* self, float passedTime) { self->advanceTime(passedTime); }
WorldClock* armatureGetClock(Armature* self) { return self->getClock(); }

// Rectangles and colours are copied in and out.
Check textureDataSetFrame(TextureData* self, Rectangle* value) {
    self->setFrame(value != nullptr ? new Rectangle(*value) : nullptr);
    return {true};
}
Check textureDataSetParent(TextureData* self, TextureAtlasData* value) {
    if (value != nullptr && value->getTexture(self->name) != self) {
        return {false};
    }
    self->setParent(value);
    return {true};
}
Owned<Rectangle> textureDataCreateRectangle() { return {TextureData::createRectangle()}; }
// A texture joins an atlas only when no atlas holds it (a refused name would
// return it to its pool).
Check textureAtlasDataAddTexture(TextureAtlasData* self, TextureData* value) {
    if (value == nullptr || value->parent != nullptr || self->subTextures.count(value->name) != 0) {
        return {false};
    }
    self->addTexture(value);
    return {true};
}

Check boneDataSetParent(BoneData* self, BoneData* value) { return {self->setParent(value)}; }
void boneDataSetParentProperty(BoneData* self, BoneData* value) { self->setParent(value); }
BoneData* boneDataGetParentProperty(BoneData* self) { return self->parent; }
Inside<Transform> boneDataGetTransfrom(BoneData* self) { return {&self->transform, self}; }
Check boneDataSetUserData(BoneData* self, UserData* value) { return {self->setUserData(value)}; }

Check slotDataSetUserData(SlotData* self, UserData* value) { return {self->setUserData(value)}; }
void slotDataSetColor(SlotData* self, ColorTransform* value) {
    ColorTransform* next = value != nullptr ? new ColorTransform(*value) : SlotData::getDefaultColor();
    if (self->color != nullptr && self->color != SlotData::getDefaultColor()) {
        delete self->color;
    }
    self->color = next;
}
ColorTransform* slotDataGetColor(SlotData* self) { return self->color; }
void slotDataSetBlendMode(SlotData* self, int value) { self->blendMode = value; }
int slotDataGetBlendMode(SlotData* self) { return self->blendMode; }
void slotDataSetParentProperty(SlotData* self, BoneData* value) { self->setParent(value); }
BoneData* slotDataGetParentProperty(SlotData* self) { return self->parent; }
Owned<ColorTransform> slotDataCreateColor() { return {SlotData::createColor()}; }
ColorTransform* slotDataGetDefaultColor() { return SlotData::getDefaultColor(); }

Check armatureDataAddAction(ArmatureData*, BaseObject*, bool) { return {false}; }
Check armatureDataSetUserData(ArmatureData* self, UserData* value) { return {self->setUserData(value)}; }
Check armatureDataSetDefaultAnimation(ArmatureData* self, AnimationData* value) {
    if (value != nullptr && self->getAnimation(value->name) != value) {
        return {false};
    }
    self->setDefaultAnimation(value);
    return {true};
}
Check armatureDataSetDefaultSkin(ArmatureData* self, SkinData* value) {
    if (value != nullptr && self->getSkin(value->name) != value) {
        return {false};
    }
    self->setDefaultSkin(value);
    return {true};
}
Check armatureDataSetParent(ArmatureData* self, DragonBonesData* value) {
    if (value != nullptr && value->getArmature(self->name) != self) {
        return {false};
    }
    self->setParent(value);
    return {true};
}
// A constraint definition belongs to one armature definition.
Check armatureDataAddConstraint(ArmatureData* self, ConstraintData* value) {
    return {value != nullptr && self->getConstraint(value->name) == value};
}
Rectangle* armatureDataGetAABB(ArmatureData* self) { return &self->aabb; }

// A display definition belongs to one skin: only an empty entry can be added.
Check skinDataAddDisplay(SkinData* self, std::string slotName, DisplayData* value) {
    if (value != nullptr) {
        return {false};
    }
    self->addDisplay(slotName, nullptr);
    return {true};
}

Check animationDataSetParent(AnimationData* self, ArmatureData* value) {
    if (value != nullptr && value->getAnimation(self->name) != self) {
        return {false};
    }
    self->setParent(value);
    return {true};
}
Check animationDataSetActionTimeline(AnimationData* self, TimelineData* value) {
    return {self->setActionTimeline(value)};
}
Check animationDataSetZOrderTimeline(AnimationData* self, TimelineData* value) {
    return {self->setZOrderTimeline(value)};
}
Check animationDataAddConstraintTimeline(AnimationData* self, ConstraintData* constraint, TimelineData* value) {
    if (constraint == nullptr || value == nullptr || value->owner != nullptr) {
        return {false};
    }
    self->addConstraintTimeline(constraint, value);
    value->owner = self;
    return {true};
}

Check dragonBonesDataSetUserData(DragonBonesData* self, UserData* value) { return {self->setUserData(value)}; }
// An armature definition belongs to one data file.
Check dragonBonesDataAddArmature(DragonBonesData* self, ArmatureData* value) {
    if (value == nullptr || (value->parent != nullptr && value->parent != self)) {
        return {false};
    }
    if (value->parent == self && self->getArmature(value->name) != value) {
        return {false};
    }
    self->addArmature(value);
    return {true};
}

Check eventObjectActionDataToInstance(BaseObject*, EventObject*, Armature*) { return {false}; }

std::vector<unsigned>* dragonBonesDataGetFrameIndices(DragonBonesData* self) { return self->getFrameIndices(); }

// Script-made shapes go back to their pool when their script object goes.
bool js_dragonBones_BoundingBoxData_finalize(se::CallState& s) {
    void* ptr = s.nativeThisObject();
    auto made = se::NonRefObjectMap::find(ptr);
    if (made == se::NonRefObjectMap::end()) {
        return true;
    }
    se::NonRefObjectMap::erase(made);
    // Its script object is going: the pool's callback must not find it.
    auto it = se::NativeObjectMap::find(ptr);
    if (it != se::NativeObjectMap::end()) {
        se::NativeObjectMap::erase(it);
    }
    auto* shape = static_cast<BoundingBoxData*>(static_cast<BaseObject*>(ptr));
    if (!shape->isInPool) {
        shape->returnToPool();
    }
    return true;
}

// ---- tables -------------------------------------------------------------------

const se::bind::Member kBaseObjectMembers[] = {
    DB_ROW_GLUE("returnToPool", js_tarvo2dx_dragonbones_BaseObject_returnToPool, &baseObjectReturnToPool),
    DB_ROW_STATIC("clearPool", js_tarvo2dx_dragonbones_BaseObject_clearPool, &BaseObject::clearPool, size_t(0)),
    DB_ROW_STATIC("setMaxCount", js_tarvo2dx_dragonbones_BaseObject_setMaxCount, &BaseObject::setMaxCount),
};

const se::bind::Member kTransformObjectMembers[] = {
    DB_ROW_GLUE("getOffset", js_tarvo2dx_dragonbones_TransformObject_getOffset, &transformObjectGetOffset),
    DB_ROW_GLUE("getGlobal", js_tarvo2dx_dragonbones_TransformObject_getGlobal, &transformObjectGetGlobal),
    DB_ROW_GLUE("getOrigin", js_tarvo2dx_dragonbones_TransformObject_getOrigin, &transformObjectGetOrigin),
    DB_ROW_GLUE("getGlobalTransformMatrix", js_tarvo2dx_dragonbones_TransformObject_getGlobalTransformMatrix,
                &transformObjectGetGlobalTransformMatrix),
    DB_ROW_METHOD("getArmature", js_tarvo2dx_dragonbones_TransformObject_getArmature, &TransformObject::getArmature),
    DB_ROW_METHOD("updateGlobalTransform", js_tarvo2dx_dragonbones_TransformObject_updateGlobalTransform,
                  &TransformObject::updateGlobalTransform),
};

const se::bind::Member kSlotMembers[] = {
    DB_ROW_FIELD("displayController", js_tarvo2dx_dragonbones_Slot_get_displayController,
                 js_tarvo2dx_dragonbones_Slot_set_displayController, &Slot::displayController),
    DB_ROW_FIELD("_zOrder", js_tarvo2dx_dragonbones_Slot_get__zOrder, js_tarvo2dx_dragonbones_Slot_set__zOrder,
                 &Slot::_zOrder),
    DB_ROW_METHOD("_updateColor", js_tarvo2dx_dragonbones_Slot__updateColor, &Slot::_updateColor),
    DB_ROW_METHOD("setRawDisplayDatas", js_tarvo2dx_dragonbones_Slot_setRawDisplayDatas, &Slot::setRawDisplayDatas),
    DB_ROW_METHOD("getVisible", js_tarvo2dx_dragonbones_Slot_getVisible, &Slot::getVisible),
    DB_ROW_METHOD("getSlotData", js_tarvo2dx_dragonbones_Slot_getSlotData, &Slot::getSlotData),
    DB_ROW_GLUE("getName", js_tarvo2dx_dragonbones_Slot_getName, &slotGetName),
    DB_ROW_METHOD("_setZorder", js_tarvo2dx_dragonbones_Slot__setZorder, &Slot::_setZorder),
    DB_ROW_METHOD("invalidUpdate", js_tarvo2dx_dragonbones_Slot_invalidUpdate, &Slot::invalidUpdate),
    DB_ROW_METHOD("getChildArmature", js_tarvo2dx_dragonbones_Slot_getChildArmature, &Slot::getChildArmature),
    DB_ROW_METHOD("intersectsSegment", js_tarvo2dx_dragonbones_Slot_intersectsSegment, &Slot::intersectsSegment,
                  nullptr, nullptr, nullptr),
    DB_ROW_METHOD("update", js_tarvo2dx_dragonbones_Slot_update, &Slot::update),
    DB_ROW_METHOD("updateTransformAndMatrix", js_tarvo2dx_dragonbones_Slot_updateTransformAndMatrix,
                  &Slot::updateTransformAndMatrix),
    DB_ROW_METHOD("getParent", js_tarvo2dx_dragonbones_Slot_getParent, &Slot::getParent),
    DB_ROW_METHOD("getBoundingBoxData", js_tarvo2dx_dragonbones_Slot_getBoundingBoxData, &Slot::getBoundingBoxData),
    DB_ROW_GLUE("setChildArmature", js_tarvo2dx_dragonbones_Slot_setChildArmature, &slotSetChildArmature),
    DB_ROW_METHOD("replaceDisplayData", js_tarvo2dx_dragonbones_Slot_replaceDisplayData, &Slot::replaceDisplayData),
    DB_ROW_METHOD("containsPoint", js_tarvo2dx_dragonbones_Slot_containsPoint, &Slot::containsPoint),
    DB_ROW_METHOD("setVisible", js_tarvo2dx_dragonbones_Slot_setVisible, &Slot::setVisible),
};

const se::bind::Member kMatrixMembers[] = {
    DB_ROW_FIELD("a", js_tarvo2dx_dragonbones_Matrix_get_a, js_tarvo2dx_dragonbones_Matrix_set_a, &Matrix::a),
    DB_ROW_FIELD("b", js_tarvo2dx_dragonbones_Matrix_get_b, js_tarvo2dx_dragonbones_Matrix_set_b, &Matrix::b),
    DB_ROW_FIELD("c", js_tarvo2dx_dragonbones_Matrix_get_c, js_tarvo2dx_dragonbones_Matrix_set_c, &Matrix::c),
    DB_ROW_FIELD("d", js_tarvo2dx_dragonbones_Matrix_get_d, js_tarvo2dx_dragonbones_Matrix_set_d, &Matrix::d),
    DB_ROW_FIELD("tx", js_tarvo2dx_dragonbones_Matrix_get_tx, js_tarvo2dx_dragonbones_Matrix_set_tx, &Matrix::tx),
    DB_ROW_FIELD("ty", js_tarvo2dx_dragonbones_Matrix_get_ty, js_tarvo2dx_dragonbones_Matrix_set_ty, &Matrix::ty),
};

const se::bind::Member kBoundingBoxDataMembers[] = {
    DB_ROW_FIELD("color", js_tarvo2dx_dragonbones_BoundingBoxData_get_color,
                 js_tarvo2dx_dragonbones_BoundingBoxData_set_color, &BoundingBoxData::color),
    DB_ROW_FIELD("width", js_tarvo2dx_dragonbones_BoundingBoxData_get_width,
                 js_tarvo2dx_dragonbones_BoundingBoxData_set_width, &BoundingBoxData::width),
    DB_ROW_FIELD("height", js_tarvo2dx_dragonbones_BoundingBoxData_get_height,
                 js_tarvo2dx_dragonbones_BoundingBoxData_set_height, &BoundingBoxData::height),
    DB_ROW_METHOD("intersectsSegment", js_tarvo2dx_dragonbones_BoundingBoxData_intersectsSegment,
                  &BoundingBoxData::intersectsSegment, nullptr, nullptr, nullptr),
    DB_ROW_METHOD("containsPoint", js_tarvo2dx_dragonbones_BoundingBoxData_containsPoint,
                  &BoundingBoxData::containsPoint),
    DB_ROW_METHOD("getType", js_tarvo2dx_dragonbones_BoundingBoxData_getType, &BoundingBoxData::getType),
    DB_ROW_METHOD("setType", js_tarvo2dx_dragonbones_BoundingBoxData_setType, &BoundingBoxData::setType),
};

const se::bind::Member kPolygonBoundingBoxDataMembers[] = {
    SE_ROW_CONSTRUCTOR_DEFAULT(js_tarvo2dx_dragonbones_PolygonBoundingBoxData_constructor,
                               js_tarvo2dx_dragonbones_PolygonBoundingBoxData_class, PolygonBoundingBoxData),
    DB_ROW_FIELD("x", js_tarvo2dx_dragonbones_PolygonBoundingBoxData_get_x,
                 js_tarvo2dx_dragonbones_PolygonBoundingBoxData_set_x, &PolygonBoundingBoxData::x),
    DB_ROW_FIELD("y", js_tarvo2dx_dragonbones_PolygonBoundingBoxData_get_y,
                 js_tarvo2dx_dragonbones_PolygonBoundingBoxData_set_y, &PolygonBoundingBoxData::y),
    DB_ROW_METHOD("getVertices", js_tarvo2dx_dragonbones_PolygonBoundingBoxData_getVertices,
                  &PolygonBoundingBoxData::getVertices),
    DB_ROW_STATIC("getTypeIndex", js_tarvo2dx_dragonbones_PolygonBoundingBoxData_getTypeIndex,
                  &PolygonBoundingBoxData::getTypeIndex),
    DB_ROW_STATIC("polygonIntersectsSegment", js_tarvo2dx_dragonbones_PolygonBoundingBoxData_polygonIntersectsSegment,
                  &PolygonBoundingBoxData::polygonIntersectsSegment, nullptr, nullptr, nullptr),
    SE_ROW_FINALIZER_FUNC(js_dragonBones_BoundingBoxData_finalize),
};

const se::bind::Member kTransformMembers[] = {
    DB_ROW_FIELD("x", js_tarvo2dx_dragonbones_Transform_get_x, js_tarvo2dx_dragonbones_Transform_set_x, &Transform::x),
    DB_ROW_FIELD("y", js_tarvo2dx_dragonbones_Transform_get_y, js_tarvo2dx_dragonbones_Transform_set_y, &Transform::y),
    DB_ROW_FIELD("skew", js_tarvo2dx_dragonbones_Transform_get_skew, js_tarvo2dx_dragonbones_Transform_set_skew,
                 &Transform::skew),
    DB_ROW_FIELD("rotation", js_tarvo2dx_dragonbones_Transform_get_rotation,
                 js_tarvo2dx_dragonbones_Transform_set_rotation, &Transform::rotation),
    DB_ROW_FIELD("scaleX", js_tarvo2dx_dragonbones_Transform_get_scaleX, js_tarvo2dx_dragonbones_Transform_set_scaleX,
                 &Transform::scaleX),
    DB_ROW_FIELD("scaleY", js_tarvo2dx_dragonbones_Transform_get_scaleY, js_tarvo2dx_dragonbones_Transform_set_scaleY,
                 &Transform::scaleY),
    DB_ROW_STATIC("normalizeRadian", js_tarvo2dx_dragonbones_Transform_normalizeRadian, &Transform::normalizeRadian),
};

const se::bind::Member kAnimationMembers[] = {
    DB_ROW_FIELD("timeScale", js_tarvo2dx_dragonbones_Animation_get_timeScale,
                 js_tarvo2dx_dragonbones_Animation_set_timeScale, &Animation::timeScale),
    DB_ROW_GLUE("init", js_tarvo2dx_dragonbones_Animation_init, &animationInit),
    DB_ROW_METHOD("gotoAndPlayByTime", js_tarvo2dx_dragonbones_Animation_gotoAndPlayByTime,
                  &Animation::gotoAndPlayByTime, 0.0f, -1),
    DB_ROW_METHOD("fadeIn", js_tarvo2dx_dragonbones_Animation_fadeIn, &Animation::fadeIn, -1.0f, -1, 0, std::string(),
                  3),
    SE_ROW_FN_(::se::bind::MemberKind::kFunction, "playConfig", js_tarvo2dx_dragonbones_Animation_playConfig,
               ::dbjs::Glue<&animationPlayConfig>::call(s, site) &&
                   ::dbjs::Method<&Animation::playConfig>::call(s, site)),
    DB_ROW_METHOD("isCompleted", js_tarvo2dx_dragonbones_Animation_isCompleted, &Animation::isCompleted),
    DB_ROW_METHOD("play", js_tarvo2dx_dragonbones_Animation_play, &Animation::play, std::string(), -1),
    DB_ROW_METHOD("getState", js_tarvo2dx_dragonbones_Animation_getState, &Animation::getState),
    DB_ROW_METHOD("stop", js_tarvo2dx_dragonbones_Animation_stop, &Animation::stop),
    DB_ROW_METHOD("getLastAnimationName", js_tarvo2dx_dragonbones_Animation_getLastAnimationName,
                  &Animation::getLastAnimationName),
    DB_ROW_METHOD("getLastAnimationState", js_tarvo2dx_dragonbones_Animation_getLastAnimationState,
                  &Animation::getLastAnimationState),
    DB_ROW_METHOD("getAnimationNames", js_tarvo2dx_dragonbones_Animation_getAnimationNames,
                  &Animation::getAnimationNames),
    DB_ROW_METHOD("advanceTime", js_tarvo2dx_dragonbones_Animation_advanceTime, &Animation::advanceTime),
    DB_ROW_METHOD("isPlaying", js_tarvo2dx_dragonbones_Animation_isPlaying, &Animation::isPlaying),
    DB_ROW_METHOD("gotoAndPlayByProgress", js_tarvo2dx_dragonbones_Animation_gotoAndPlayByProgress,
                  &Animation::gotoAndPlayByProgress, 0.0f, -1),
    DB_ROW_METHOD("getAnimationConfig", js_tarvo2dx_dragonbones_Animation_getAnimationConfig,
                  &Animation::getAnimationConfig),
    DB_ROW_METHOD("reset", js_tarvo2dx_dragonbones_Animation_reset, &Animation::reset),
    DB_ROW_METHOD("hasAnimation", js_tarvo2dx_dragonbones_Animation_hasAnimation, &Animation::hasAnimation),
    DB_ROW_METHOD("gotoAndStopByTime", js_tarvo2dx_dragonbones_Animation_gotoAndStopByTime,
                  &Animation::gotoAndStopByTime, 0.0f),
    DB_ROW_METHOD("gotoAndStopByProgress", js_tarvo2dx_dragonbones_Animation_gotoAndStopByProgress,
                  &Animation::gotoAndStopByProgress, 0.0f),
    DB_ROW_METHOD("gotoAndPlayByFrame", js_tarvo2dx_dragonbones_Animation_gotoAndPlayByFrame,
                  &Animation::gotoAndPlayByFrame, 0u, -1),
    DB_ROW_METHOD("gotoAndStopByFrame", js_tarvo2dx_dragonbones_Animation_gotoAndStopByFrame,
                  &Animation::gotoAndStopByFrame, 0u),
};

const se::bind::Member kTextureDataMembers[] = {
    DB_ROW_METHOD("getParent", js_tarvo2dx_dragonbones_TextureData_getParent, &TextureData::getParent),
    DB_ROW_GLUE("setFrame", js_tarvo2dx_dragonbones_TextureData_setFrame, &textureDataSetFrame),
    DB_ROW_METHOD("getRegion", js_tarvo2dx_dragonbones_TextureData_getRegion, &TextureData::getRegion),
    DB_ROW_METHOD("getFrame", js_tarvo2dx_dragonbones_TextureData_getFrame, &TextureData::getFrame),
    DB_ROW_GLUE("setParent", js_tarvo2dx_dragonbones_TextureData_setParent, &textureDataSetParent),
    DB_ROW_STATIC("createRectangle", js_tarvo2dx_dragonbones_TextureData_createRectangle,
                  &textureDataCreateRectangle),
};


const se::bind::Member kWorldClockMembers[] = {
    DB_ROW_GLUE("render", js_tarvo2dx_dragonbones_WorldClock_render, &worldClockRender),
    DB_ROW_METHOD("clear", js_tarvo2dx_dragonbones_WorldClock_clear, &WorldClock::clear),
    DB_ROW_METHOD("contains", js_tarvo2dx_dragonbones_WorldClock_contains, &WorldClock::contains),
    DB_ROW_METHOD("getClock", js_tarvo2dx_dragonbones_WorldClock_getClock, &WorldClock::getClock),
    DB_ROW_GLUE("advanceTime", js_tarvo2dx_dragonbones_WorldClock_advanceTime, &worldClockAdvanceTime),
    DB_ROW_GLUE("setClock", js_tarvo2dx_dragonbones_WorldClock_setClock, &worldClockSetClock),
    DB_ROW_STATIC("getStaticClock", js_tarvo2dx_dragonbones_WorldClock_getStaticClock, &WorldClock::getStaticClock),
};

const se::bind::Member kTextureAtlasDataMembers[] = {
    DB_ROW_FIELD("name", js_tarvo2dx_dragonbones_TextureAtlasData_get_name,
                 js_tarvo2dx_dragonbones_TextureAtlasData_set_name, &TextureAtlasData::name),
    DB_ROW_METHOD("createTexture", js_tarvo2dx_dragonbones_TextureAtlasData_createTexture,
                  &TextureAtlasData::createTexture),
    DB_ROW_METHOD("getTexture", js_tarvo2dx_dragonbones_TextureAtlasData_getTexture, &TextureAtlasData::getTexture),
    DB_ROW_GLUE("addTexture", js_tarvo2dx_dragonbones_TextureAtlasData_addTexture, &textureAtlasDataAddTexture),
};

const se::bind::Member kAnimationStateMembers[] = {
    DB_ROW_FIELD("additiveBlending", js_tarvo2dx_dragonbones_AnimationState_get_additiveBlending,
                 js_tarvo2dx_dragonbones_AnimationState_set_additiveBlending, &AnimationState::additiveBlending),
    DB_ROW_FIELD("displayControl", js_tarvo2dx_dragonbones_AnimationState_get_displayControl,
                 js_tarvo2dx_dragonbones_AnimationState_set_displayControl, &AnimationState::displayControl),
    DB_ROW_FIELD("playTimes", js_tarvo2dx_dragonbones_AnimationState_get_playTimes,
                 js_tarvo2dx_dragonbones_AnimationState_set_playTimes, &AnimationState::playTimes),
    DB_ROW_FIELD("timeScale", js_tarvo2dx_dragonbones_AnimationState_get_timeScale,
                 js_tarvo2dx_dragonbones_AnimationState_set_timeScale, &AnimationState::timeScale),
    DB_ROW_FIELD("weight", js_tarvo2dx_dragonbones_AnimationState_get_weight,
                 js_tarvo2dx_dragonbones_AnimationState_set_weight, &AnimationState::weight),
    DB_ROW_FIELD("autoFadeOutTime", js_tarvo2dx_dragonbones_AnimationState_get_autoFadeOutTime,
                 js_tarvo2dx_dragonbones_AnimationState_set_autoFadeOutTime, &AnimationState::autoFadeOutTime),
    DB_ROW_FIELD("fadeTotalTime", js_tarvo2dx_dragonbones_AnimationState_get_fadeTotalTime,
                 js_tarvo2dx_dragonbones_AnimationState_set_fadeTotalTime, &AnimationState::fadeTotalTime),
    DB_ROW_FIELD("name", js_tarvo2dx_dragonbones_AnimationState_get_name,
                 js_tarvo2dx_dragonbones_AnimationState_set_name, &AnimationState::name),
    DB_ROW_METHOD("isCompleted", js_tarvo2dx_dragonbones_AnimationState_isCompleted, &AnimationState::isCompleted),
    DB_ROW_METHOD("play", js_tarvo2dx_dragonbones_AnimationState_play, &AnimationState::play),
    DB_ROW_METHOD("fadeOut", js_tarvo2dx_dragonbones_AnimationState_fadeOut, &AnimationState::fadeOut, true),
    DB_ROW_METHOD("getName", js_tarvo2dx_dragonbones_AnimationState_getName, &AnimationState::getName),
    DB_ROW_METHOD("stop", js_tarvo2dx_dragonbones_AnimationState_stop, &AnimationState::stop),
    DB_ROW_METHOD("setCurrentTime", js_tarvo2dx_dragonbones_AnimationState_setCurrentTime,
                  &AnimationState::setCurrentTime),
    DB_ROW_METHOD("getCurrentTime", js_tarvo2dx_dragonbones_AnimationState_getCurrentTime,
                  &AnimationState::getCurrentTime),
    DB_ROW_METHOD("getTotalTime", js_tarvo2dx_dragonbones_AnimationState_getTotalTime, &AnimationState::getTotalTime),
    DB_ROW_GLUE("init", js_tarvo2dx_dragonbones_AnimationState_init, &animationStateInit),
    DB_ROW_METHOD("isFadeIn", js_tarvo2dx_dragonbones_AnimationState_isFadeIn, &AnimationState::isFadeIn),
    DB_ROW_METHOD("addBoneMask", js_tarvo2dx_dragonbones_AnimationState_addBoneMask, &AnimationState::addBoneMask,
                  true),
    DB_ROW_METHOD("containsBoneMask", js_tarvo2dx_dragonbones_AnimationState_containsBoneMask,
                  &AnimationState::containsBoneMask),
    DB_ROW_METHOD("removeAllBoneMask", js_tarvo2dx_dragonbones_AnimationState_removeAllBoneMask,
                  &AnimationState::removeAllBoneMask),
    DB_ROW_METHOD("getAnimationData", js_tarvo2dx_dragonbones_AnimationState_getAnimationData,
                  &AnimationState::getAnimationData),
    DB_ROW_METHOD("isFadeComplete", js_tarvo2dx_dragonbones_AnimationState_isFadeComplete,
                  &AnimationState::isFadeComplete),
    DB_ROW_METHOD("advanceTime", js_tarvo2dx_dragonbones_AnimationState_advanceTime, &AnimationState::advanceTime),
    DB_ROW_METHOD("isPlaying", js_tarvo2dx_dragonbones_AnimationState_isPlaying, &AnimationState::isPlaying),
    DB_ROW_METHOD("removeBoneMask", js_tarvo2dx_dragonbones_AnimationState_removeBoneMask,
                  &AnimationState::removeBoneMask, true),
    DB_ROW_METHOD("getCurrentPlayTimes", js_tarvo2dx_dragonbones_AnimationState_getCurrentPlayTimes,
                  &AnimationState::getCurrentPlayTimes),
    DB_ROW_METHOD("isFadeOut", js_tarvo2dx_dragonbones_AnimationState_isFadeOut, &AnimationState::isFadeOut),
};

const se::bind::Member kBoneDataMembers[] = {
    DB_ROW_FIELD("name", js_tarvo2dx_dragonbones_BoneData_get_name, js_tarvo2dx_dragonbones_BoneData_set_name,
                 &BoneData::name),
    DB_ROW_GLUE_PROPERTY("parent", js_tarvo2dx_dragonbones_BoneData_get_parent, &boneDataGetParentProperty,
                         js_tarvo2dx_dragonbones_BoneData_set_parent, &boneDataSetParentProperty),
    DB_ROW_GLUE("setParent", js_tarvo2dx_dragonbones_BoneData_setParent, &boneDataSetParent),
    DB_ROW_GLUE("getTransfrom", js_tarvo2dx_dragonbones_BoneData_getTransfrom, &boneDataGetTransfrom),
    DB_ROW_GLUE("setUserData", js_tarvo2dx_dragonbones_BoneData_setUserData, &boneDataSetUserData),
    DB_ROW_METHOD("getUserData", js_tarvo2dx_dragonbones_BoneData_getUserData, &BoneData::getUserData),
    DB_ROW_METHOD("getParent", js_tarvo2dx_dragonbones_BoneData_getParent, &BoneData::getParent),
};

const se::bind::Member kEllipseBoundingBoxDataMembers[] = {
    SE_ROW_CONSTRUCTOR_DEFAULT(js_tarvo2dx_dragonbones_EllipseBoundingBoxData_constructor,
                               js_tarvo2dx_dragonbones_EllipseBoundingBoxData_class, EllipseBoundingBoxData),
    DB_ROW_STATIC("getTypeIndex", js_tarvo2dx_dragonbones_EllipseBoundingBoxData_getTypeIndex,
                  &EllipseBoundingBoxData::getTypeIndex),
    DB_ROW_STATIC("ellipseIntersectsSegment", js_tarvo2dx_dragonbones_EllipseBoundingBoxData_ellipseIntersectsSegment,
                  &EllipseBoundingBoxData::ellipseIntersectsSegment, nullptr, nullptr, nullptr),
    SE_ROW_FINALIZER_FUNC(js_dragonBones_BoundingBoxData_finalize),
};

const se::bind::Member kArmatureDataMembers[] = {
    DB_ROW_FIELD("frameRate", js_tarvo2dx_dragonbones_ArmatureData_get_frameRate,
                 js_tarvo2dx_dragonbones_ArmatureData_set_frameRate, &ArmatureData::frameRate),
    DB_ROW_FIELD("name", js_tarvo2dx_dragonbones_ArmatureData_get_name, js_tarvo2dx_dragonbones_ArmatureData_set_name,
                 &ArmatureData::name),
    DB_ROW_METHOD("getBone", js_tarvo2dx_dragonbones_ArmatureData_getBone, &ArmatureData::getBone),
    DB_ROW_GLUE("addAction", js_tarvo2dx_dragonbones_ArmatureData_addAction, &armatureDataAddAction),
    DB_ROW_GLUE("setUserData", js_tarvo2dx_dragonbones_ArmatureData_setUserData, &armatureDataSetUserData),
    DB_ROW_METHOD("getSlot", js_tarvo2dx_dragonbones_ArmatureData_getSlot, &ArmatureData::getSlot),
    DB_ROW_METHOD("getSkin", js_tarvo2dx_dragonbones_ArmatureData_getSkin, &ArmatureData::getSkin),
    DB_ROW_GLUE("setDefaultAnimation", js_tarvo2dx_dragonbones_ArmatureData_setDefaultAnimation,
                &armatureDataSetDefaultAnimation),
    DB_ROW_METHOD("setType", js_tarvo2dx_dragonbones_ArmatureData_setType, &ArmatureData::setType),
    DB_ROW_GLUE("setParent", js_tarvo2dx_dragonbones_ArmatureData_setParent, &armatureDataSetParent),
    DB_ROW_METHOD("getDefaultSkin", js_tarvo2dx_dragonbones_ArmatureData_getDefaultSkin, &ArmatureData::getDefaultSkin),
    DB_ROW_METHOD("getMesh", js_tarvo2dx_dragonbones_ArmatureData_getMesh, &ArmatureData::getMesh),
    DB_ROW_GLUE("setDefaultSkin", js_tarvo2dx_dragonbones_ArmatureData_setDefaultSkin, &armatureDataSetDefaultSkin),
    DB_ROW_METHOD("getAnimationNames", js_tarvo2dx_dragonbones_ArmatureData_getAnimationNames,
                  &ArmatureData::getAnimationNames),
    DB_ROW_METHOD("getType", js_tarvo2dx_dragonbones_ArmatureData_getType, &ArmatureData::getType),
    DB_ROW_GLUE("addConstraint", js_tarvo2dx_dragonbones_ArmatureData_addConstraint, &armatureDataAddConstraint),
    DB_ROW_METHOD("getUserData", js_tarvo2dx_dragonbones_ArmatureData_getUserData, &ArmatureData::getUserData),
    DB_ROW_GLUE("getAABB", js_tarvo2dx_dragonbones_ArmatureData_getAABB, &armatureDataGetAABB),
    DB_ROW_METHOD("getParent", js_tarvo2dx_dragonbones_ArmatureData_getParent, &ArmatureData::getParent),
    DB_ROW_METHOD("getDefaultAnimation", js_tarvo2dx_dragonbones_ArmatureData_getDefaultAnimation,
                  &ArmatureData::getDefaultAnimation),
    DB_ROW_METHOD("getAnimation", js_tarvo2dx_dragonbones_ArmatureData_getAnimation, &ArmatureData::getAnimation),
    DB_ROW_METHOD("getConstraint", js_tarvo2dx_dragonbones_ArmatureData_getConstraint, &ArmatureData::getConstraint),
    DB_ROW_METHOD("sortBones", js_tarvo2dx_dragonbones_ArmatureData_sortBones, &ArmatureData::sortBones),
};

const se::bind::Member kQZTextureAtlasDataMembers[] = {
    DB_ROW_METHOD("setRenderTexture", js_tarvo2dx_dragonbones_QZTextureAtlasData_setRenderTexture,
                  &QZTextureAtlasData::setRenderTexture),
    DB_ROW_METHOD("getRenderTexture", js_tarvo2dx_dragonbones_QZTextureAtlasData_getRenderTexture,
                  &QZTextureAtlasData::getRenderTexture),
};

const se::bind::Member kArmatureMembers[] = {
    DB_ROW_METHOD("getBone", js_tarvo2dx_dragonbones_Armature_getBone, &Armature::getBone),
    DB_ROW_GLUE("getClock", js_tarvo2dx_dragonbones_Armature_getClock, &armatureGetClock),
    DB_ROW_GLUE("render", js_tarvo2dx_dragonbones_Armature_render, &armatureRender),
    DB_ROW_METHOD("getSlot", js_tarvo2dx_dragonbones_Armature_getSlot, &Armature::getSlot),
    DB_ROW_GLUE("setClock", js_tarvo2dx_dragonbones_Armature_setClock, &armatureSetClock),
    DB_ROW_GLUE("_bufferAction", js_tarvo2dx_dragonbones_Armature__bufferAction, &armatureBufferAction),
    DB_ROW_GLUE("_addBone", js_tarvo2dx_dragonbones_Armature__addBone, &armatureAddBone),
    DB_ROW_GLUE("getAnimatable", js_tarvo2dx_dragonbones_Armature_getAnimatable, &armatureGetAnimatable),
    DB_ROW_GLUE("getName", js_tarvo2dx_dragonbones_Armature_getName, &armatureGetName),
    DB_ROW_METHOD("dispose", js_tarvo2dx_dragonbones_Armature_dispose, &Armature::dispose),
    DB_ROW_METHOD("invalidUpdate", js_tarvo2dx_dragonbones_Armature_invalidUpdate, &Armature::invalidUpdate,
                  std::string(), false),
    DB_ROW_GLUE("getCacheFrameRate", js_tarvo2dx_dragonbones_Armature_getCacheFrameRate, &armatureGetCacheFrameRate),
    DB_ROW_METHOD("getFlipY", js_tarvo2dx_dragonbones_Armature_getFlipY, &Armature::getFlipY),
    DB_ROW_METHOD("getFlipX", js_tarvo2dx_dragonbones_Armature_getFlipX, &Armature::getFlipX),
    DB_ROW_METHOD("intersectsSegment", js_tarvo2dx_dragonbones_Armature_intersectsSegment,
                  &Armature::intersectsSegment, nullptr, nullptr, nullptr),
    DB_ROW_METHOD("setCacheFrameRate", js_tarvo2dx_dragonbones_Armature_setCacheFrameRate,
                  &Armature::setCacheFrameRate),
    DB_ROW_GLUE("_addConstraint", js_tarvo2dx_dragonbones_Armature__addConstraint, &armatureAddConstraint),
    DB_ROW_METHOD("setFlipY", js_tarvo2dx_dragonbones_Armature_setFlipY, &Armature::setFlipY),
    DB_ROW_METHOD("setFlipX", js_tarvo2dx_dragonbones_Armature_setFlipX, &Armature::setFlipX),
    DB_ROW_GLUE("_addSlot", js_tarvo2dx_dragonbones_Armature__addSlot, &armatureAddSlot),
    DB_ROW_GLUE("advanceTime", js_tarvo2dx_dragonbones_Armature_advanceTime, &armatureAdvanceTime),
    DB_ROW_METHOD("getAnimation", js_tarvo2dx_dragonbones_Armature_getAnimation, &Armature::getAnimation),
    DB_ROW_METHOD("getParent", js_tarvo2dx_dragonbones_Armature_getParent, &Armature::getParent),
    DB_ROW_METHOD("getArmatureData", js_tarvo2dx_dragonbones_Armature_getArmatureData, &Armature::getArmatureData),
    DB_ROW_METHOD("getEventDispatcher", js_tarvo2dx_dragonbones_Armature_getEventDispatcher,
                  &Armature::getEventDispatcher),
    DB_ROW_METHOD("containsPoint", js_tarvo2dx_dragonbones_Armature_containsPoint, &Armature::containsPoint),
    DB_ROW_METHOD("getProxy", js_tarvo2dx_dragonbones_Armature_getProxy, &Armature::getProxy),
};

const se::bind::Member kBoneMembers[] = {
    DB_ROW_METHOD("getOffsetMode", js_tarvo2dx_dragonbones_Bone_getOffsetMode, &Bone::getOffsetMode),
    DB_ROW_METHOD("getParent", js_tarvo2dx_dragonbones_Bone_getParent, &Bone::getParent),
    DB_ROW_GLUE("getName", js_tarvo2dx_dragonbones_Bone_getName, &boneGetName),
    DB_ROW_METHOD("contains", js_tarvo2dx_dragonbones_Bone_contains, &Bone::contains),
    DB_ROW_METHOD("update", js_tarvo2dx_dragonbones_Bone_update, &Bone::update),
    DB_ROW_METHOD("updateByConstraint", js_tarvo2dx_dragonbones_Bone_updateByConstraint, &Bone::updateByConstraint),
    DB_ROW_METHOD("getVisible", js_tarvo2dx_dragonbones_Bone_getVisible, &Bone::getVisible),
    DB_ROW_GLUE("init", js_tarvo2dx_dragonbones_Bone_init, &boneInit),
    DB_ROW_METHOD("invalidUpdate", js_tarvo2dx_dragonbones_Bone_invalidUpdate, &Bone::invalidUpdate),
    DB_ROW_METHOD("setOffsetMode", js_tarvo2dx_dragonbones_Bone_setOffsetMode, &Bone::setOffsetMode),
    DB_ROW_METHOD("setVisible", js_tarvo2dx_dragonbones_Bone_setVisible, &Bone::setVisible),
    DB_ROW_METHOD("getBoneData", js_tarvo2dx_dragonbones_Bone_getBoneData, &Bone::getBoneData),
};

const se::bind::Member kUserDataMembers[] = {
    DB_ROW_METHOD("getFloat", js_tarvo2dx_dragonbones_UserData_getFloat, &UserData::getFloat),
    DB_ROW_METHOD("getFloats", js_tarvo2dx_dragonbones_UserData_getFloats, &UserData::getFloats),
    DB_ROW_METHOD("getString", js_tarvo2dx_dragonbones_UserData_getString, &UserData::getString),
    DB_ROW_METHOD("getInts", js_tarvo2dx_dragonbones_UserData_getInts, &UserData::getInts),
    DB_ROW_METHOD("getInt", js_tarvo2dx_dragonbones_UserData_getInt, &UserData::getInt),
    DB_ROW_METHOD("addInt", js_tarvo2dx_dragonbones_UserData_addInt, &UserData::addInt),
    DB_ROW_METHOD("getStrings", js_tarvo2dx_dragonbones_UserData_getStrings, &UserData::getStrings),
    DB_ROW_METHOD("addFloat", js_tarvo2dx_dragonbones_UserData_addFloat, &UserData::addFloat),
    DB_ROW_METHOD("addString", js_tarvo2dx_dragonbones_UserData_addString, &UserData::addString),
};

const se::bind::Member kRectangleBoundingBoxDataMembers[] = {
    SE_ROW_CONSTRUCTOR_DEFAULT(js_tarvo2dx_dragonbones_RectangleBoundingBoxData_constructor,
                               js_tarvo2dx_dragonbones_RectangleBoundingBoxData_class, RectangleBoundingBoxData),
    DB_ROW_STATIC("rectangleIntersectsSegment",
                  js_tarvo2dx_dragonbones_RectangleBoundingBoxData_rectangleIntersectsSegment,
                  &RectangleBoundingBoxData::rectangleIntersectsSegment, nullptr, nullptr, nullptr),
    DB_ROW_STATIC("getTypeIndex", js_tarvo2dx_dragonbones_RectangleBoundingBoxData_getTypeIndex,
                  &RectangleBoundingBoxData::getTypeIndex),
    SE_ROW_FINALIZER_FUNC(js_dragonBones_BoundingBoxData_finalize),
};

const se::bind::Member kSkinDataMembers[] = {
    DB_ROW_FIELD("name", js_tarvo2dx_dragonbones_SkinData_get_name, js_tarvo2dx_dragonbones_SkinData_set_name,
                 &SkinData::name),
    DB_ROW_GLUE("addDisplay", js_tarvo2dx_dragonbones_SkinData_addDisplay, &skinDataAddDisplay),
    DB_ROW_METHOD("getDisplay", js_tarvo2dx_dragonbones_SkinData_getDisplay, &SkinData::getDisplay),
};

const se::bind::Member kEventObjectMembers[] = {
    DB_ROW_FIELD("type", js_tarvo2dx_dragonbones_EventObject_get_type, js_tarvo2dx_dragonbones_EventObject_set_type,
                 &EventObject::type),
    DB_ROW_FIELD("name", js_tarvo2dx_dragonbones_EventObject_get_name, js_tarvo2dx_dragonbones_EventObject_set_name,
                 &EventObject::name),
    DB_ROW_FIELD("armature", js_tarvo2dx_dragonbones_EventObject_get_armature,
                 js_tarvo2dx_dragonbones_EventObject_set_armature, &EventObject::armature),
    DB_ROW_FIELD("bone", js_tarvo2dx_dragonbones_EventObject_get_bone, js_tarvo2dx_dragonbones_EventObject_set_bone,
                 &EventObject::bone),
    DB_ROW_FIELD("slot", js_tarvo2dx_dragonbones_EventObject_get_slot, js_tarvo2dx_dragonbones_EventObject_set_slot,
                 &EventObject::slot),
    DB_ROW_FIELD("animationState", js_tarvo2dx_dragonbones_EventObject_get_animationState,
                 js_tarvo2dx_dragonbones_EventObject_set_animationState, &EventObject::animationState),
    DB_ROW_METHOD("getBone", js_tarvo2dx_dragonbones_EventObject_getBone, &EventObject::getBone),
    DB_ROW_METHOD("getData", js_tarvo2dx_dragonbones_EventObject_getData, &EventObject::getData),
    DB_ROW_METHOD("getAnimationState", js_tarvo2dx_dragonbones_EventObject_getAnimationState,
                  &EventObject::getAnimationState),
    DB_ROW_METHOD("getArmature", js_tarvo2dx_dragonbones_EventObject_getArmature, &EventObject::getArmature),
    DB_ROW_METHOD("getSlot", js_tarvo2dx_dragonbones_EventObject_getSlot, &EventObject::getSlot),
    DB_ROW_STATIC("actionDataToInstance", js_tarvo2dx_dragonbones_EventObject_actionDataToInstance,
                  &eventObjectActionDataToInstance),
};

const se::bind::Member kSlotDataMembers[] = {
    DB_ROW_FIELD("name", js_tarvo2dx_dragonbones_SlotData_get_name, js_tarvo2dx_dragonbones_SlotData_set_name,
                 &SlotData::name),
    DB_ROW_GLUE_PROPERTY("parent", js_tarvo2dx_dragonbones_SlotData_get_parent, &slotDataGetParentProperty,
                         js_tarvo2dx_dragonbones_SlotData_set_parent, &slotDataSetParentProperty),
    DB_ROW_GLUE("setUserData", js_tarvo2dx_dragonbones_SlotData_setUserData, &slotDataSetUserData),
    DB_ROW_GLUE("setColor", js_tarvo2dx_dragonbones_SlotData_setColor, &slotDataSetColor),
    DB_ROW_METHOD("getUserData", js_tarvo2dx_dragonbones_SlotData_getUserData, &SlotData::getUserData),
    DB_ROW_GLUE("getColor", js_tarvo2dx_dragonbones_SlotData_getColor, &slotDataGetColor),
    DB_ROW_GLUE("setBlendMode", js_tarvo2dx_dragonbones_SlotData_setBlendMode, &slotDataSetBlendMode),
    DB_ROW_GLUE("getBlendMode", js_tarvo2dx_dragonbones_SlotData_getBlendMode, &slotDataGetBlendMode),
    DB_ROW_METHOD("setParent", js_tarvo2dx_dragonbones_SlotData_setParent, &SlotData::setParent),
    DB_ROW_METHOD("getParent", js_tarvo2dx_dragonbones_SlotData_getParent, &SlotData::getParent),
    DB_ROW_STATIC("createColor", js_tarvo2dx_dragonbones_SlotData_createColor, &slotDataCreateColor),
    DB_ROW_STATIC("getDefaultColor", js_tarvo2dx_dragonbones_SlotData_getDefaultColor, &slotDataGetDefaultColor),
};

const se::bind::Member kDragonBonesDataMembers[] = {
    DB_ROW_FIELD("name", js_tarvo2dx_dragonbones_DragonBonesData_get_name,
                 js_tarvo2dx_dragonbones_DragonBonesData_set_name, &DragonBonesData::name),
    DB_ROW_GLUE("setUserData", js_tarvo2dx_dragonbones_DragonBonesData_setUserData, &dragonBonesDataSetUserData),
    DB_ROW_METHOD("getUserData", js_tarvo2dx_dragonbones_DragonBonesData_getUserData, &DragonBonesData::getUserData),
    DB_ROW_GLUE("getFrameIndices", js_tarvo2dx_dragonbones_DragonBonesData_getFrameIndices,
                &dragonBonesDataGetFrameIndices),
    DB_ROW_METHOD("getArmature", js_tarvo2dx_dragonbones_DragonBonesData_getArmature, &DragonBonesData::getArmature),
    DB_ROW_METHOD("getArmatureNames", js_tarvo2dx_dragonbones_DragonBonesData_getArmatureNames,
                  &DragonBonesData::getArmatureNames),
    DB_ROW_GLUE("addArmature", js_tarvo2dx_dragonbones_DragonBonesData_addArmature, &dragonBonesDataAddArmature),
};

const se::bind::Member kAnimationDataMembers[] = {
    DB_ROW_FIELD("frameCount", js_tarvo2dx_dragonbones_AnimationData_get_frameCount,
                 js_tarvo2dx_dragonbones_AnimationData_set_frameCount, &AnimationData::frameCount),
    DB_ROW_FIELD("playTimes", js_tarvo2dx_dragonbones_AnimationData_get_playTimes,
                 js_tarvo2dx_dragonbones_AnimationData_set_playTimes, &AnimationData::playTimes),
    DB_ROW_FIELD("duration", js_tarvo2dx_dragonbones_AnimationData_get_duration,
                 js_tarvo2dx_dragonbones_AnimationData_set_duration, &AnimationData::duration),
    DB_ROW_FIELD("fadeInTime", js_tarvo2dx_dragonbones_AnimationData_get_fadeInTime,
                 js_tarvo2dx_dragonbones_AnimationData_set_fadeInTime, &AnimationData::fadeInTime),
    DB_ROW_FIELD("name", js_tarvo2dx_dragonbones_AnimationData_get_name,
                 js_tarvo2dx_dragonbones_AnimationData_set_name, &AnimationData::name),
    DB_ROW_METHOD("getActionTimeline", js_tarvo2dx_dragonbones_AnimationData_getActionTimeline,
                  &AnimationData::getActionTimeline),
    DB_ROW_GLUE("setParent", js_tarvo2dx_dragonbones_AnimationData_setParent, &animationDataSetParent),
    DB_ROW_GLUE("setActionTimeline", js_tarvo2dx_dragonbones_AnimationData_setActionTimeline,
                &animationDataSetActionTimeline),
    DB_ROW_METHOD("getSlotCachedFrameIndices", js_tarvo2dx_dragonbones_AnimationData_getSlotCachedFrameIndices,
                  &AnimationData::getSlotCachedFrameIndices),
    DB_ROW_GLUE("addConstraintTimeline", js_tarvo2dx_dragonbones_AnimationData_addConstraintTimeline,
                &animationDataAddConstraintTimeline),
    DB_ROW_METHOD("getBoneCachedFrameIndices", js_tarvo2dx_dragonbones_AnimationData_getBoneCachedFrameIndices,
                  &AnimationData::getBoneCachedFrameIndices),
    DB_ROW_METHOD("getZOrderTimeline", js_tarvo2dx_dragonbones_AnimationData_getZOrderTimeline,
                  &AnimationData::getZOrderTimeline),
    DB_ROW_GLUE("setZOrderTimeline", js_tarvo2dx_dragonbones_AnimationData_setZOrderTimeline,
                &animationDataSetZOrderTimeline),
    DB_ROW_METHOD("getParent", js_tarvo2dx_dragonbones_AnimationData_getParent, &AnimationData::getParent),
};

// Handle classes: opaque, made only by conversions.
const se::bind::Member kColorTransformMembers[] = {
    DB_ROW_FIELD("alphaMultiplier", js_tarvo2dx_dragonbones_ColorTransform_get_alphaMultiplier,
                 js_tarvo2dx_dragonbones_ColorTransform_set_alphaMultiplier, &ColorTransform::alphaMultiplier),
    DB_ROW_FIELD("redMultiplier", js_tarvo2dx_dragonbones_ColorTransform_get_redMultiplier,
                 js_tarvo2dx_dragonbones_ColorTransform_set_redMultiplier, &ColorTransform::redMultiplier),
    DB_ROW_FIELD("greenMultiplier", js_tarvo2dx_dragonbones_ColorTransform_get_greenMultiplier,
                 js_tarvo2dx_dragonbones_ColorTransform_set_greenMultiplier, &ColorTransform::greenMultiplier),
    DB_ROW_FIELD("blueMultiplier", js_tarvo2dx_dragonbones_ColorTransform_get_blueMultiplier,
                 js_tarvo2dx_dragonbones_ColorTransform_set_blueMultiplier, &ColorTransform::blueMultiplier),
    DB_ROW_FIELD("alphaOffset", js_tarvo2dx_dragonbones_ColorTransform_get_alphaOffset,
                 js_tarvo2dx_dragonbones_ColorTransform_set_alphaOffset, &ColorTransform::alphaOffset),
    DB_ROW_FIELD("redOffset", js_tarvo2dx_dragonbones_ColorTransform_get_redOffset,
                 js_tarvo2dx_dragonbones_ColorTransform_set_redOffset, &ColorTransform::redOffset),
    DB_ROW_FIELD("greenOffset", js_tarvo2dx_dragonbones_ColorTransform_get_greenOffset,
                 js_tarvo2dx_dragonbones_ColorTransform_set_greenOffset, &ColorTransform::greenOffset),
    DB_ROW_FIELD("blueOffset", js_tarvo2dx_dragonbones_ColorTransform_get_blueOffset,
                 js_tarvo2dx_dragonbones_ColorTransform_set_blueOffset, &ColorTransform::blueOffset),
    SE_ROW_FINALIZER(js_dragonBones_ColorTransform_finalize, ColorTransform),
};

const se::bind::Member kRectangleMembers[] = {
    DB_ROW_FIELD("x", js_tarvo2dx_dragonbones_Rectangle_get_x, js_tarvo2dx_dragonbones_Rectangle_set_x, &Rectangle::x),
    DB_ROW_FIELD("y", js_tarvo2dx_dragonbones_Rectangle_get_y, js_tarvo2dx_dragonbones_Rectangle_set_y, &Rectangle::y),
    DB_ROW_FIELD("width", js_tarvo2dx_dragonbones_Rectangle_get_width, js_tarvo2dx_dragonbones_Rectangle_set_width,
                 &Rectangle::width),
    DB_ROW_FIELD("height", js_tarvo2dx_dragonbones_Rectangle_get_height, js_tarvo2dx_dragonbones_Rectangle_set_height,
                 &Rectangle::height),
    SE_ROW_FINALIZER(js_dragonBones_Rectangle_finalize, Rectangle),
};

// ---- engine classes ---------------------------------------------------------------

// Factories made by `new dragonBones.QZFactory()` (the singleton is asked
// for separately), so that a returnToPool can see every registry.
std::set<BaseFactory*>& scriptFactories() {
    static std::set<BaseFactory*> factories;
    return factories;
}

bool registryHolds(const BaseFactory* factory, const void* object) {
    for (const auto& entry : factory->dataRegistry) {
        if (entry.second == object) {
            return true;
        }
    }
    for (const auto& entry : factory->atlasRegistry) {
        for (TextureAtlasData* atlas : entry.second) {
            if (atlas == object) {
                return true;
            }
        }
    }
    return false;
}

// A free armature may join the shared clock (a child armature moves with
// its parent).
Check qzFactoryAdd(QZFactory* self, Armature* armature) {
    if (armature != nullptr && armature->_parent != nullptr) {
        return {false};
    }
    self->add(armature);
    return {true};
}

// The raw data is the script string's bytes (a "DBDT" tag selects the
// binary parser).
DragonBonesData* baseFactoryParseDragonBonesData(BaseFactory* self, std::string rawData, std::string name,
                                                 float scale) {
    return self->parseDragonBonesData(rawData.c_str(), rawData.size(), name, scale);
}

bool baseFactoryChangeSkin(BaseFactory* self, Armature* armature, SkinData* skin, std::vector<std::string> exclude) {
    return self->replaceSkin(armature, skin, false, exclude);
}

// The shared DragonBones instance has no script class: null.
bool js_tarvo2dx_dragonbones_QZFactory_getDragonBones(se::CallState& s) {
    const se::bind::Site site{"js_tarvo2dx_dragonbones_QZFactory_getDragonBones", __FILE__, __LINE__};
    if (se::bind::nativeThis<QZFactory>(s, site) == nullptr) {
        return false;
    }
    if (!s.args().empty()) {
        se::bind::reportArgumentCount(site, s.args().size(), 0);
        return false;
    }
    s.rval().setNull();
    return true;
}

QZFactory* qzFactoryGetInstance() { return QZFactory::getFactory(); }

// The singleton's script object loses it before the factory goes; script-
// made factories keep theirs.
bool js_tarvo2dx_dragonbones_QZFactory_destroyFactory(se::CallState& s) {
    const se::bind::Site site{"js_tarvo2dx_dragonbones_QZFactory_destroyFactory", __FILE__, __LINE__};
    if (!s.args().empty()) {
        se::bind::reportArgumentCount(site, s.args().size(), 0);
        return false;
    }
    if (QZFactory::isInit()) {
        se::bind::detachNativeObject(dbjs::mostDerived(QZFactory::getFactory()));
        QZFactory::destroyFactory();
    }
    return true;
}

bool js_tarvo2dx_dragonbones_QZFactory_stopSchedule(se::CallState& s) {
    const se::bind::Site site{"js_tarvo2dx_dragonbones_QZFactory_stopSchedule", __FILE__, __LINE__};
    QZFactory* self = se::bind::nativeThis<QZFactory>(s, site);
    if (self == nullptr) {
        return false;
    }
    if (!s.args().empty()) {
        se::bind::reportArgumentCount(site, s.args().size(), 0);
        return false;
    }
    self->stopSchedule();
    return true;
}

// `new dragonBones.QZFactory()`: a second factory on the shared instance,
// deleted when its script object is collected.
bool js_tarvo2dx_dragonbones_QZFactory_constructor(se::CallState& s) {
    const se::bind::Site site{"js_tarvo2dx_dragonbones_QZFactory_constructor", __FILE__, __LINE__};
    if (!se::bind::constructDefault<QZFactory>(s, site)) {
        return false;
    }
    scriptFactories().insert(static_cast<QZFactory*>(s.thisObject()->getPrivateData()));
    return true;
}

bool js_dragonBones_QZFactory_finalize(se::CallState& s) {
    auto* factory = static_cast<QZFactory*>(s.nativeThisObject());
    if (se::NonRefObjectMap::find(factory) != se::NonRefObjectMap::end()) {
        scriptFactories().erase(factory);
    }
    return se::bind::finalize<QZFactory>(s);
}

// setDBEventCallback / addDBEventListener / removeDBEventListener: the
// function is tied to the display's script object.
template <typename D>
bool displaySetCallback(se::CallState& s, const se::bind::Site& site) {
    D* self = se::bind::nativeThis<D>(s, site);
    if (self == nullptr) {
        return false;
    }
    if (s.args().size() != 1) {
        se::bind::reportArgumentCount(site, s.args().size(), 1);
        return false;
    }
    se::Value owner(s.thisObject());
    self->setDBEventCallback(dbjs::makeEventListener(owner, s.args()[0]));
    return true;
}

bool displayListener(se::CallState& s, const se::bind::Site& site, bool add) {
    QZArmatureDisplay* self = se::bind::nativeThis<QZArmatureDisplay>(s, site);
    if (self == nullptr) {
        return false;
    }
    if (s.args().size() != 2) {
        se::bind::reportArgumentCount(site, s.args().size(), 2);
        return false;
    }
    std::string type;
    if (!seval_to_std_string(s.args()[0], &type)) {
        se::bind::reportBadArguments(site);
        return false;
    }
    se::Value owner(s.thisObject());
    auto listener = dbjs::makeEventListener(owner, s.args()[1]);
    if (add) {
        self->addDBEventListener(type, listener);
    } else {
        self->removeDBEventListener(type, listener);
    }
    return true;
}

bool js_tarvo2dx_dragonbones_QZArmatureDisplay_setDBEventCallback(se::CallState& s) {
    return displaySetCallback<QZArmatureDisplay>(
        s, {"js_tarvo2dx_dragonbones_QZArmatureDisplay_setDBEventCallback", __FILE__, __LINE__});
}
bool js_tarvo2dx_dragonbones_QZArmatureDisplay_addDBEventListener(se::CallState& s) {
    return displayListener(s, {"js_tarvo2dx_dragonbones_QZArmatureDisplay_addDBEventListener", __FILE__, __LINE__},
                           true);
}
bool js_tarvo2dx_dragonbones_QZArmatureDisplay_removeDBEventListener(se::CallState& s) {
    return displayListener(
        s, {"js_tarvo2dx_dragonbones_QZArmatureDisplay_removeDBEventListener", __FILE__, __LINE__}, false);
}
bool js_tarvo2dx_dragonbones_QZArmatureCacheDisplay_setDBEventCallback(se::CallState& s) {
    return displaySetCallback<QZArmatureCacheDisplay>(
        s, {"js_tarvo2dx_dragonbones_QZArmatureCacheDisplay_setDBEventCallback", __FILE__, __LINE__});
}

// The display's own typed array (null before the first debug drawing).
bool js_tarvo2dx_dragonbones_QZArmatureDisplay_getDebugData(se::CallState& s) {
    const se::bind::Site site{"js_tarvo2dx_dragonbones_QZArmatureDisplay_getDebugData", __FILE__, __LINE__};
    QZArmatureDisplay* self = se::bind::nativeThis<QZArmatureDisplay>(s, site);
    if (self == nullptr) {
        return false;
    }
    if (!s.args().empty()) {
        se::bind::reportArgumentCount(site, s.args().size(), 0);
        return false;
    }
    se::Object* data = self->getDebugData();
    if (data == nullptr) {
        s.rval().setNull();
    } else {
        s.rval().setObject(data);
    }
    return true;
}

void displayDispose(QZArmatureDisplay* self, bool disposeProxy) { self->dispose(disposeProxy); }
void displayDbInit(QZArmatureDisplay* self, Armature* value) { self->dbInit(value); }
void displayDbClear(QZArmatureDisplay* self) { self->dbClear(); }
void displayDbUpdate(QZArmatureDisplay* self) { self->dbUpdate(); }
void displayDbRender(QZArmatureDisplay* self) { self->dbRender(); }
void displayDispatch(QZArmatureDisplay* self, std::string type, EventObject* value) {
    self->dispatchDBEvent(type, value);
}
bool displayHasListener(QZArmatureDisplay* self, std::string type) { return self->hasDBEventListener(type); }
Animation* displayGetAnimation(QZArmatureDisplay* self) { return self->getAnimation(); }
Armature* displayGetArmature(QZArmatureDisplay* self) { return self->getArmature(); }
void cacheDisplayRender(QZArmatureCacheDisplay* self, float dt) { self->render(dt); }
void cacheDisplayUpdate(QZArmatureCacheDisplay* self, float dt) { self->update(dt); }
void factoryRender(QZFactory* self, float dt) { self->render(dt); }
void factoryUpdate(QZFactory* self, float dt) { self->update(dt); }

const se::bind::Member kAttachUtilBaseMembers[] = {
    DB_ROW_METHOD("associateAttachedNode", js_tarvo2dx_dragonbones_AttachUtilBase_associateAttachedNode,
                  &AttachUtilBase::associateAttachedNode),
};

const se::bind::Member kRealTimeAttachUtilMembers[] = {
    SE_ROW_CONSTRUCTOR_DEFAULT(js_tarvo2dx_dragonbones_RealTimeAttachUtil_constructor,
                               js_tarvo2dx_dragonbones_RealTimeAttachUtil_class, RealTimeAttachUtil),
    SE_ROW_FINALIZER(js_dragonBones_RealTimeAttachUtil_finalize, RealTimeAttachUtil),
};

const se::bind::Member kCacheModeAttachUtilMembers[] = {
    SE_ROW_CONSTRUCTOR_DEFAULT(js_tarvo2dx_dragonbones_CacheModeAttachUtil_constructor,
                               js_tarvo2dx_dragonbones_CacheModeAttachUtil_class, CacheModeAttachUtil),
    SE_ROW_FINALIZER(js_dragonBones_CacheModeAttachUtil_finalize, CacheModeAttachUtil),
};

const se::bind::Member kBaseFactoryMembers[] = {
    DB_ROW_METHOD("replaceSkin", js_tarvo2dx_dragonbones_BaseFactory_replaceSkin, &BaseFactory::replaceSkin),
    DB_ROW_METHOD("replaceAnimation", js_tarvo2dx_dragonbones_BaseFactory_replaceAnimation,
                  &BaseFactory::replaceAnimation, true),
    DB_ROW_METHOD("getClock", js_tarvo2dx_dragonbones_BaseFactory_getClock, &BaseFactory::getClock),
    DB_ROW_METHOD("removeDragonBonesData", js_tarvo2dx_dragonbones_BaseFactory_removeDragonBonesData,
                  &BaseFactory::removeDragonBonesData, true),
    DB_ROW_METHOD("removeTextureAtlasData", js_tarvo2dx_dragonbones_BaseFactory_removeTextureAtlasData,
                  &BaseFactory::removeTextureAtlasData, true),
    DB_ROW_GLUE("parseDragonBonesData", js_tarvo2dx_dragonbones_BaseFactory_parseDragonBonesData,
                &baseFactoryParseDragonBonesData, std::string(), 1.0f),
    DB_ROW_METHOD("clear", js_tarvo2dx_dragonbones_BaseFactory_clear, &BaseFactory::clear, true),
    DB_ROW_METHOD("addDragonBonesData", js_tarvo2dx_dragonbones_BaseFactory_addDragonBonesData,
                  &BaseFactory::addDragonBonesData, std::string()),
    DB_ROW_METHOD("buildArmature", js_tarvo2dx_dragonbones_BaseFactory_buildArmature, &BaseFactory::buildArmature,
                  std::string(), std::string(), std::string()),
    DB_ROW_METHOD("addTextureAtlasData", js_tarvo2dx_dragonbones_BaseFactory_addTextureAtlasData,
                  &BaseFactory::addTextureAtlasData, std::string()),
    DB_ROW_METHOD("getArmatureData", js_tarvo2dx_dragonbones_BaseFactory_getArmatureData,
                  &BaseFactory::getArmatureData, std::string()),
    DB_ROW_METHOD("replaceSlotDisplay", js_tarvo2dx_dragonbones_BaseFactory_replaceSlotDisplay,
                  &BaseFactory::replaceSlotDisplay, -1),
    DB_ROW_GLUE("changeSkin", js_tarvo2dx_dragonbones_BaseFactory_changeSkin, &baseFactoryChangeSkin),
    DB_ROW_METHOD("replaceDisplay", js_tarvo2dx_dragonbones_BaseFactory_replaceDisplay,
                  &BaseFactory::replaceDisplay),
    DB_ROW_METHOD("getDragonBonesData", js_tarvo2dx_dragonbones_BaseFactory_getDragonBonesData,
                  &BaseFactory::getDragonBonesData),
};

const se::bind::Member kQZFactoryMembers[] = {
    SE_ROW_CONSTRUCTOR_FUNC(js_tarvo2dx_dragonbones_QZFactory_constructor, js_tarvo2dx_dragonbones_QZFactory_class),
    DB_ROW_METHOD("setTimeScale", js_tarvo2dx_dragonbones_QZFactory_setTimeScale, &QZFactory::setTimeScale),
    DB_ROW_METHOD("getSoundEventManager", js_tarvo2dx_dragonbones_QZFactory_getSoundEventManager,
                  &QZFactory::getSoundEventManager),
    DB_ROW_GLUE("render", js_tarvo2dx_dragonbones_QZFactory_render, &factoryRender),
    DB_ROW_METHOD("removeDragonBonesDataByUUID", js_tarvo2dx_dragonbones_QZFactory_removeDragonBonesDataByUUID,
                  &QZFactory::removeDragonBonesDataByUUID, true),
    DB_ROW_GLUE("update", js_tarvo2dx_dragonbones_QZFactory_update, &factoryUpdate),
    DB_ROW_METHOD("remove", js_tarvo2dx_dragonbones_QZFactory_remove, &QZFactory::remove),
    DB_ROW_METHOD("getTextureAtlasDataByIndex", js_tarvo2dx_dragonbones_QZFactory_getTextureAtlasDataByIndex,
                  &QZFactory::getTextureAtlasDataByIndex),
    SE_ROW_FUNC("getDragonBones", js_tarvo2dx_dragonbones_QZFactory_getDragonBones),
    DB_ROW_METHOD("parseDragonBonesDataByPath", js_tarvo2dx_dragonbones_QZFactory_parseDragonBonesDataByPath,
                  &QZFactory::parseDragonBonesDataByPath, std::string(), 1.0f),
    DB_ROW_GLUE("add", js_tarvo2dx_dragonbones_QZFactory_add, &qzFactoryAdd),
    DB_ROW_METHOD("buildArmatureDisplay", js_tarvo2dx_dragonbones_QZFactory_buildArmatureDisplay,
                  &QZFactory::buildArmatureDisplay, std::string(), std::string(), std::string()),
    SE_ROW_FUNC("stopSchedule", js_tarvo2dx_dragonbones_QZFactory_stopSchedule),
    DB_ROW_METHOD("removeTextureAtlasDataByIndex", js_tarvo2dx_dragonbones_QZFactory_removeTextureAtlasDataByIndex,
                  &QZFactory::removeTextureAtlasDataByIndex),
    DB_ROW_METHOD("getTimeScale", js_tarvo2dx_dragonbones_QZFactory_getTimeScale, &QZFactory::getTimeScale),
    DB_ROW_STATIC("isInit", js_tarvo2dx_dragonbones_QZFactory_isInit, &QZFactory::isInit),
    SE_ROW_STATIC_FUNC("destroyFactory", js_tarvo2dx_dragonbones_QZFactory_destroyFactory),
    DB_ROW_STATIC("getClock", js_tarvo2dx_dragonbones_QZFactory_getClock, &QZFactory::getClock),
    SE_ROW_SINGLETON_GETTER("getInstance", js_tarvo2dx_dragonbones_QZFactory_getInstance, &qzFactoryGetInstance),
    SE_ROW_FINALIZER_FUNC(js_dragonBones_QZFactory_finalize),
};

const se::bind::Member kQZArmatureDisplayMembers[] = {
    SE_ROW_CONSTRUCTOR_DEFAULT(js_tarvo2dx_dragonbones_QZArmatureDisplay_constructor,
                               js_tarvo2dx_dragonbones_QZArmatureDisplay_class, QZArmatureDisplay),
    DB_ROW_GLUE("dbInit", js_tarvo2dx_dragonbones_QZArmatureDisplay_dbInit, &displayDbInit),
    SE_ROW_FUNC("addDBEventListener", js_tarvo2dx_dragonbones_QZArmatureDisplay_addDBEventListener),
    DB_ROW_METHOD("getRootDisplay", js_tarvo2dx_dragonbones_QZArmatureDisplay_getRootDisplay,
                  &QZArmatureDisplay::getRootDisplay),
    DB_ROW_METHOD("setAttachUtil", js_tarvo2dx_dragonbones_QZArmatureDisplay_setAttachUtil,
                  &QZArmatureDisplay::setAttachUtil),
    SE_ROW_FUNC("removeDBEventListener", js_tarvo2dx_dragonbones_QZArmatureDisplay_removeDBEventListener),
    DB_ROW_METHOD("setEffect", js_tarvo2dx_dragonbones_QZArmatureDisplay_setEffect, &QZArmatureDisplay::setEffect),
    DB_ROW_GLUE("dispose", js_tarvo2dx_dragonbones_QZArmatureDisplay_dispose, &displayDispose, true),
    DB_ROW_METHOD("setOpacityModifyRGB", js_tarvo2dx_dragonbones_QZArmatureDisplay_setOpacityModifyRGB,
                  &QZArmatureDisplay::setOpacityModifyRGB),
    DB_ROW_GLUE("dbClear", js_tarvo2dx_dragonbones_QZArmatureDisplay_dbClear, &displayDbClear),
    DB_ROW_GLUE("dispatchDBEvent", js_tarvo2dx_dragonbones_QZArmatureDisplay_dispatchDBEvent, &displayDispatch),
    SE_ROW_FUNC("getDebugData", js_tarvo2dx_dragonbones_QZArmatureDisplay_getDebugData),
    DB_ROW_GLUE("hasDBEventListener", js_tarvo2dx_dragonbones_QZArmatureDisplay_hasDBEventListener,
                &displayHasListener),
    DB_ROW_GLUE("dbUpdate", js_tarvo2dx_dragonbones_QZArmatureDisplay_dbUpdate, &displayDbUpdate),
    SE_ROW_FUNC("setDBEventCallback", js_tarvo2dx_dragonbones_QZArmatureDisplay_setDBEventCallback),
    DB_ROW_METHOD("setDebugBonesEnabled", js_tarvo2dx_dragonbones_QZArmatureDisplay_setDebugBonesEnabled,
                  &QZArmatureDisplay::setDebugBonesEnabled),
    DB_ROW_GLUE("getAnimation", js_tarvo2dx_dragonbones_QZArmatureDisplay_getAnimation, &displayGetAnimation),
    DB_ROW_METHOD("setColor", js_tarvo2dx_dragonbones_QZArmatureDisplay_setColor, &QZArmatureDisplay::setColor),
    DB_ROW_METHOD("bindNodeProxy", js_tarvo2dx_dragonbones_QZArmatureDisplay_bindNodeProxy,
                  &QZArmatureDisplay::bindNodeProxy),
    DB_ROW_METHOD("setBatchEnabled", js_tarvo2dx_dragonbones_QZArmatureDisplay_setBatchEnabled,
                  &QZArmatureDisplay::setBatchEnabled),
    DB_ROW_GLUE("dbRender", js_tarvo2dx_dragonbones_QZArmatureDisplay_dbRender, &displayDbRender),
    DB_ROW_GLUE("armature", js_tarvo2dx_dragonbones_QZArmatureDisplay_armature, &displayGetArmature),
    DB_ROW_METHOD("convertToRootSpace", js_tarvo2dx_dragonbones_QZArmatureDisplay_convertToRootSpace,
                  &QZArmatureDisplay::convertToRootSpace),
    SE_ROW_FACTORY("create", js_tarvo2dx_dragonbones_QZArmatureDisplay_create, &QZArmatureDisplay::create),
    SE_ROW_FINALIZER(js_dragonBones_QZArmatureDisplay_finalize, QZArmatureDisplay),
};

const se::bind::Member kQZSlotMembers[] = {
    DB_ROW_METHOD("getTexture", js_tarvo2dx_dragonbones_QZSlot_getTexture, &QZSlot::getTexture),
    DB_ROW_METHOD("updateWorldMatrix", js_tarvo2dx_dragonbones_QZSlot_updateWorldMatrix, &QZSlot::updateWorldMatrix),
};

const se::bind::Member kArmatureCacheMgrMembers[] = {
    DB_ROW_METHOD("removeArmatureCache", js_tarvo2dx_dragonbones_ArmatureCacheMgr_removeArmatureCache,
                  &ArmatureCacheMgr::removeArmatureCache),
    DB_ROW_METHOD("buildArmatureCache", js_tarvo2dx_dragonbones_ArmatureCacheMgr_buildArmatureCache,
                  &ArmatureCacheMgr::buildArmatureCache),
    SE_ROW_SINGLETON_DESTROYER("destroyInstance", js_tarvo2dx_dragonbones_ArmatureCacheMgr_destroyInstance,
                               ArmatureCacheMgr, &ArmatureCacheMgr::destroyInstance),
    SE_ROW_SINGLETON_GETTER("getInstance", js_tarvo2dx_dragonbones_ArmatureCacheMgr_getInstance,
                            &ArmatureCacheMgr::getInstance),
    SE_ROW_FINALIZER(js_dragonBones_ArmatureCacheMgr_finalize, ArmatureCacheMgr),
};

const se::bind::Member kQZArmatureCacheDisplayMembers[] = {
    SE_ROW_CONSTRUCTOR(js_tarvo2dx_dragonbones_QZArmatureCacheDisplay_constructor,
                       js_tarvo2dx_dragonbones_QZArmatureCacheDisplay_class, QZArmatureCacheDisplay, std::string,
                       std::string, std::string, bool),
    DB_ROW_METHOD("setTimeScale", js_tarvo2dx_dragonbones_QZArmatureCacheDisplay_setTimeScale,
                  &QZArmatureCacheDisplay::setTimeScale),
    DB_ROW_GLUE("render", js_tarvo2dx_dragonbones_QZArmatureCacheDisplay_render, &cacheDisplayRender),
    DB_ROW_METHOD("addDBEventListener", js_tarvo2dx_dragonbones_QZArmatureCacheDisplay_addDBEventListener,
                  &QZArmatureCacheDisplay::addDBEventListener),
    DB_ROW_METHOD("setAttachUtil", js_tarvo2dx_dragonbones_QZArmatureCacheDisplay_setAttachUtil,
                  &QZArmatureCacheDisplay::setAttachUtil),
    DB_ROW_METHOD("removeDBEventListener", js_tarvo2dx_dragonbones_QZArmatureCacheDisplay_removeDBEventListener,
                  &QZArmatureCacheDisplay::removeDBEventListener),
    DB_ROW_METHOD("onEnable", js_tarvo2dx_dragonbones_QZArmatureCacheDisplay_onEnable,
                  &QZArmatureCacheDisplay::onEnable),
    DB_ROW_METHOD("setEffect", js_tarvo2dx_dragonbones_QZArmatureCacheDisplay_setEffect,
                  &QZArmatureCacheDisplay::setEffect),
    DB_ROW_METHOD("dispose", js_tarvo2dx_dragonbones_QZArmatureCacheDisplay_dispose,
                  &QZArmatureCacheDisplay::dispose),
    DB_ROW_METHOD("setOpacityModifyRGB", js_tarvo2dx_dragonbones_QZArmatureCacheDisplay_setOpacityModifyRGB,
                  &QZArmatureCacheDisplay::setOpacityModifyRGB),
    DB_ROW_METHOD("dispatchDBEvent", js_tarvo2dx_dragonbones_QZArmatureCacheDisplay_dispatchDBEvent,
                  &QZArmatureCacheDisplay::dispatchDBEvent),
    DB_ROW_METHOD("beginSchedule", js_tarvo2dx_dragonbones_QZArmatureCacheDisplay_beginSchedule,
                  &QZArmatureCacheDisplay::beginSchedule),
    DB_ROW_METHOD("updateAllAnimationCache", js_tarvo2dx_dragonbones_QZArmatureCacheDisplay_updateAllAnimationCache,
                  &QZArmatureCacheDisplay::updateAllAnimationCache),
    DB_ROW_GLUE("update", js_tarvo2dx_dragonbones_QZArmatureCacheDisplay_update, &cacheDisplayUpdate),
    DB_ROW_METHOD("playAnimation", js_tarvo2dx_dragonbones_QZArmatureCacheDisplay_playAnimation,
                  &QZArmatureCacheDisplay::playAnimation),
    SE_ROW_FUNC("setDBEventCallback", js_tarvo2dx_dragonbones_QZArmatureCacheDisplay_setDBEventCallback),
    DB_ROW_METHOD("updateAnimationCache", js_tarvo2dx_dragonbones_QZArmatureCacheDisplay_updateAnimationCache,
                  &QZArmatureCacheDisplay::updateAnimationCache),
    DB_ROW_METHOD("getTimeScale", js_tarvo2dx_dragonbones_QZArmatureCacheDisplay_getTimeScale,
                  &QZArmatureCacheDisplay::getTimeScale),
    DB_ROW_METHOD("getAnimation", js_tarvo2dx_dragonbones_QZArmatureCacheDisplay_getAnimation,
                  &QZArmatureCacheDisplay::getAnimation),
    DB_ROW_METHOD("onDisable", js_tarvo2dx_dragonbones_QZArmatureCacheDisplay_onDisable,
                  &QZArmatureCacheDisplay::onDisable),
    DB_ROW_METHOD("setColor", js_tarvo2dx_dragonbones_QZArmatureCacheDisplay_setColor,
                  &QZArmatureCacheDisplay::setColor),
    DB_ROW_METHOD("bindNodeProxy", js_tarvo2dx_dragonbones_QZArmatureCacheDisplay_bindNodeProxy,
                  &QZArmatureCacheDisplay::bindNodeProxy),
    DB_ROW_METHOD("setBatchEnabled", js_tarvo2dx_dragonbones_QZArmatureCacheDisplay_setBatchEnabled,
                  &QZArmatureCacheDisplay::setBatchEnabled),
    DB_ROW_METHOD("armature", js_tarvo2dx_dragonbones_QZArmatureCacheDisplay_armature,
                  &QZArmatureCacheDisplay::getArmature),
    DB_ROW_METHOD("stopSchedule", js_tarvo2dx_dragonbones_QZArmatureCacheDisplay_stopSchedule,
                  &QZArmatureCacheDisplay::stopSchedule),
    SE_ROW_FINALIZER(js_dragonBones_QZArmatureCacheDisplay_finalize, QZArmatureCacheDisplay),
};

// The caches scripts receive: no members; the finalizer gives back the
// script object's reference.
const se::bind::Member kArmatureCacheMembers[] = {
    SE_ROW_FINALIZER(js_dragonBones_ArmatureCache_finalize, ArmatureCache),
};

}  // namespace

bool dbjs::heldByFactory(const void* object) {
    if (QZFactory::isInit() && registryHolds(QZFactory::getFactory(), object)) {
        return true;
    }
    for (BaseFactory* factory : scriptFactories()) {
        if (registryHolds(factory, object)) {
            return true;
        }
    }
    return false;
}

namespace {

template <typename T, size_t N>
void defineDb(const char* name, se::Object* ns, se::Object* parentProto, const se::bind::Member (&rows)[N],
              se::ScriptClass** cls, se::Object** proto) {
    se::bind::defineClass<T>(name, ns, parentProto, rows, cls, proto);
}

// A class without members of its own.
template <typename T>
void defineEmpty(const char* name, se::Object* ns, se::Object* parentProto, se::ScriptClass** cls,
                 se::Object** proto) {
    se::ScriptClass* made = se::bind::createClass(name, ns, parentProto, nullptr, 0);
    if (made == nullptr) {
        return;
    }
    made->install();
    ClassTypeRegistry::registerClass<T>(made);
    *cls = made;
    *proto = made->getProto();
}

#define DB_DEFINE_(Class, parentProto, rows) \
    defineDb<Class>(#Class, ns, parentProto, rows, &js_tarvo2dx_dragonbones_##Class##_class, \
                    &js_tarvo2dx_dragonbones_##Class##_proto)
#define DB_DEFINE_EMPTY_(Class, parentProto) \
    defineEmpty<Class>(#Class, ns, parentProto, &js_tarvo2dx_dragonbones_##Class##_class, \
                       &js_tarvo2dx_dragonbones_##Class##_proto)
#define DB_PROTO_(Class) js_tarvo2dx_dragonbones_##Class##_proto

}  // namespace

bool register_all_tarvo2dx_dragonbones(se::Object* global) {
    se::Object* ns = se::bind::namespaceObject(global, "dragonBones");
    // The order of the script classes.
    DB_DEFINE_(BaseObject, nullptr, kBaseObjectMembers);                                  // 1
    DB_DEFINE_(TransformObject, DB_PROTO_(BaseObject), kTransformObjectMembers);          // 2
    DB_DEFINE_(Slot, DB_PROTO_(TransformObject), kSlotMembers);                           // 3
    DB_DEFINE_(AttachUtilBase, nullptr, kAttachUtilBaseMembers);                          // 4
    DB_DEFINE_(RealTimeAttachUtil, DB_PROTO_(AttachUtilBase), kRealTimeAttachUtilMembers);  // 5
    DB_DEFINE_(Matrix, nullptr, kMatrixMembers);                                          // 6
    DB_DEFINE_(BoundingBoxData, DB_PROTO_(BaseObject), kBoundingBoxDataMembers);          // 7
    DB_DEFINE_(PolygonBoundingBoxData, DB_PROTO_(BoundingBoxData), kPolygonBoundingBoxDataMembers);  // 8
    DB_DEFINE_(Transform, nullptr, kTransformMembers);                                    // 9
    DB_DEFINE_(Animation, DB_PROTO_(BaseObject), kAnimationMembers);                      // 10
    DB_DEFINE_(TextureData, DB_PROTO_(BaseObject), kTextureDataMembers);                  // 11
    DB_DEFINE_EMPTY_(QZTextureData, DB_PROTO_(TextureData));                              // 12
    DB_DEFINE_(BaseFactory, nullptr, kBaseFactoryMembers);                                // 13
    DB_DEFINE_(QZFactory, DB_PROTO_(BaseFactory), kQZFactoryMembers);                     // 14
    DB_DEFINE_(WorldClock, nullptr, kWorldClockMembers);                                  // 15
    DB_DEFINE_(TextureAtlasData, DB_PROTO_(BaseObject), kTextureAtlasDataMembers);        // 16
    DB_DEFINE_(QZArmatureDisplay, nullptr, kQZArmatureDisplayMembers);                    // 17
    DB_DEFINE_(AnimationState, DB_PROTO_(BaseObject), kAnimationStateMembers);            // 18
    DB_DEFINE_(BoneData, DB_PROTO_(BaseObject), kBoneDataMembers);                        // 19
    DB_DEFINE_(EllipseBoundingBoxData, DB_PROTO_(BoundingBoxData), kEllipseBoundingBoxDataMembers);  // 20
    DB_DEFINE_(ArmatureData, DB_PROTO_(BaseObject), kArmatureDataMembers);                // 21
    DB_DEFINE_(QZTextureAtlasData, DB_PROTO_(TextureAtlasData), kQZTextureAtlasDataMembers);  // 22
    DB_DEFINE_(QZSlot, DB_PROTO_(Slot), kQZSlotMembers);                                  // 23
    DB_DEFINE_(Armature, DB_PROTO_(BaseObject), kArmatureMembers);                        // 24
    DB_DEFINE_(Bone, DB_PROTO_(TransformObject), kBoneMembers);                           // 25
    DB_DEFINE_(UserData, DB_PROTO_(BaseObject), kUserDataMembers);                        // 26
    DB_DEFINE_(RectangleBoundingBoxData, DB_PROTO_(BoundingBoxData), kRectangleBoundingBoxDataMembers);  // 27
    DB_DEFINE_(CacheModeAttachUtil, DB_PROTO_(AttachUtilBase), kCacheModeAttachUtilMembers);  // 28
    DB_DEFINE_(ArmatureCacheMgr, nullptr, kArmatureCacheMgrMembers);                      // 29
    DB_DEFINE_(SkinData, DB_PROTO_(BaseObject), kSkinDataMembers);                        // 30
    DB_DEFINE_(EventObject, DB_PROTO_(BaseObject), kEventObjectMembers);                  // 31
    DB_DEFINE_(SlotData, DB_PROTO_(BaseObject), kSlotDataMembers);                        // 32
    DB_DEFINE_(DragonBonesData, DB_PROTO_(BaseObject), kDragonBonesDataMembers);          // 33
    DB_DEFINE_(AnimationData, nullptr, kAnimationDataMembers);                            // 34
    DB_DEFINE_(QZArmatureCacheDisplay, nullptr, kQZArmatureCacheDisplayMembers);          // 35

    // Handles of the types scripts only pass around.
    DB_DEFINE_EMPTY_(AnimationConfig, nullptr);
    DB_DEFINE_EMPTY_(DisplayData, nullptr);
    ClassTypeRegistry::registerClass<ImageDisplayData>(js_tarvo2dx_dragonbones_DisplayData_class);
    ClassTypeRegistry::registerClass<ArmatureDisplayData>(js_tarvo2dx_dragonbones_DisplayData_class);
    ClassTypeRegistry::registerClass<MeshDisplayData>(js_tarvo2dx_dragonbones_DisplayData_class);
    ClassTypeRegistry::registerClass<BoundingBoxDisplayData>(js_tarvo2dx_dragonbones_DisplayData_class);
    DB_DEFINE_EMPTY_(ConstraintData, nullptr);
    ClassTypeRegistry::registerClass<IKConstraintData>(js_tarvo2dx_dragonbones_ConstraintData_class);
    DB_DEFINE_EMPTY_(TimelineData, nullptr);
    DB_DEFINE_(ColorTransform, nullptr, kColorTransformMembers);
    DB_DEFINE_(Rectangle, nullptr, kRectangleMembers);
    DB_DEFINE_(ArmatureCache, nullptr, kArmatureCacheMembers);
    ns->decRef();
    return true;
}
