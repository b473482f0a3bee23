// The `dragonBones` classes of the runtime, one row per member. Where a
// native operation would let a script break the runtime's ownership (hand an
// object that another owner holds to a second one, make a clock its own
// ancestor, re-initialise a live object), a small glue function checks first
// and refuses with " : Error processing arguments".
#include "scripting/js-bindings/auto/jsb_tarvo2dx_dragonbones_auto.h"

#include "scripting/js-bindings/manual/jsb_dragonbones_conversions.h"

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
        return data->liveArmatures != 0;
    }
    if (auto* data = dynamic_cast<ArmatureData*>(object)) {
        return data->parent != nullptr;
    }
    if (auto* data = dynamic_cast<TextureData*>(object)) {
        return data->parent != nullptr;
    }
    if (dynamic_cast<TextureAtlasData*>(object) != nullptr) {
        return false;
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
    // The order of the script classes; the engine classes take the places
    // noted between them.
    DB_DEFINE_(BaseObject, nullptr, kBaseObjectMembers);                                  // 1
    DB_DEFINE_(TransformObject, DB_PROTO_(BaseObject), kTransformObjectMembers);          // 2
    DB_DEFINE_(Slot, DB_PROTO_(TransformObject), kSlotMembers);                           // 3
    // 4 AttachUtilBase, 5 RealTimeAttachUtil
    DB_DEFINE_(Matrix, nullptr, kMatrixMembers);                                          // 6
    DB_DEFINE_(BoundingBoxData, DB_PROTO_(BaseObject), kBoundingBoxDataMembers);          // 7
    DB_DEFINE_(PolygonBoundingBoxData, DB_PROTO_(BoundingBoxData), kPolygonBoundingBoxDataMembers);  // 8
    DB_DEFINE_(Transform, nullptr, kTransformMembers);                                    // 9
    DB_DEFINE_(Animation, DB_PROTO_(BaseObject), kAnimationMembers);                      // 10
    DB_DEFINE_(TextureData, DB_PROTO_(BaseObject), kTextureDataMembers);                  // 11
    DB_DEFINE_EMPTY_(QZTextureData, DB_PROTO_(TextureData));                              // 12
    // 13 BaseFactory, 14 QZFactory
    DB_DEFINE_(WorldClock, nullptr, kWorldClockMembers);                                  // 15
    DB_DEFINE_(TextureAtlasData, DB_PROTO_(BaseObject), kTextureAtlasDataMembers);        // 16
    // 17 QZArmatureDisplay
    DB_DEFINE_(AnimationState, DB_PROTO_(BaseObject), kAnimationStateMembers);            // 18
    DB_DEFINE_(BoneData, DB_PROTO_(BaseObject), kBoneDataMembers);                        // 19
    DB_DEFINE_(EllipseBoundingBoxData, DB_PROTO_(BoundingBoxData), kEllipseBoundingBoxDataMembers);  // 20
    DB_DEFINE_(ArmatureData, DB_PROTO_(BaseObject), kArmatureDataMembers);                // 21
    DB_DEFINE_(QZTextureAtlasData, DB_PROTO_(TextureAtlasData), kQZTextureAtlasDataMembers);  // 22
    // 23 QZSlot
    DB_DEFINE_(Armature, DB_PROTO_(BaseObject), kArmatureMembers);                        // 24
    DB_DEFINE_(Bone, DB_PROTO_(TransformObject), kBoneMembers);                           // 25
    DB_DEFINE_(UserData, DB_PROTO_(BaseObject), kUserDataMembers);                        // 26
    DB_DEFINE_(RectangleBoundingBoxData, DB_PROTO_(BoundingBoxData), kRectangleBoundingBoxDataMembers);  // 27
    // 28 CacheModeAttachUtil, 29 ArmatureCacheMgr
    DB_DEFINE_(SkinData, DB_PROTO_(BaseObject), kSkinDataMembers);                        // 30
    DB_DEFINE_(EventObject, DB_PROTO_(BaseObject), kEventObjectMembers);                  // 31
    DB_DEFINE_(SlotData, DB_PROTO_(BaseObject), kSlotDataMembers);                        // 32
    DB_DEFINE_(DragonBonesData, DB_PROTO_(BaseObject), kDragonBonesDataMembers);          // 33
    DB_DEFINE_(AnimationData, nullptr, kAnimationDataMembers);                            // 34
    // 35 QZArmatureCacheDisplay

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
    ns->decRef();
    return true;
}
