/*
 * Implements the pooled data model of a loaded skeleton file. Each object clears back to an empty
 * state, returning every child it owns to its pool, and children added under a name already taken
 * are refused. ArmatureData orders bones so parents and IK targets come first, sizes each
 * animation's frame caches and keeps cached matrices in the file's shared record array. A
 * DragonBonesData stays alive while armatures, holds or registrations count it. dispose only marks
 * it, and the return to the pool waits until it is unused and no DataCallScope is open, with the
 * outermost scope draining deferred files.
 */
#include "editor-support/dragonbones/model/DragonBonesData.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace dragonBones {

// Replaces an owned pointer. The same value does nothing, and a value owned elsewhere is refused
// with nothing changed. Otherwise the old value goes back to its pool before the new one is
// stamped with owner.
bool setOwnedUserData(UserData*& slot, UserData* value, const void* owner) {
    if (value == slot) {
        return true;
    }
    if (value != nullptr && value->owner != nullptr && value->owner != owner) {
        return false;  // owned by another object: taking it would free it twice
    }
    if (slot != nullptr) {
        slot->returnToPool();
    }
    slot = value;
    if (value != nullptr) {
        value->owner = owner;
    }
    return true;
}

void UserData::onClear() {
    ints.clear();
    floats.clear();
    strings.clear();
    // Owner is cleared so the pooled instance can be adopted again by setOwnedUserData.
    owner = nullptr;
}

void ActionData::onClear() {
    // Data already in its pool is skipped, so it is not returned a second time.
    if (data != nullptr && !data->isInPool) {
        data->returnToPool();
    }
    type = 0;
    name.clear();
    bone = nullptr;
    slot = nullptr;
    data = nullptr;
}

void CanvasData::onClear() {
    hasBackground = false;
    color = 0;
    aabb.clear();
}

void BoneData::onClear() {
    // Owned children go back to their pools before the pointers are nulled, so no pooled object
    // stays reachable from here.
    if (userData != nullptr) {
        userData->returnToPool();
    }
    inheritTranslation = false;
    inheritRotation = false;
    inheritScale = false;
    inheritReflection = false;
    length = 0.0f;
    name.clear();
    transform.identity();
    userData = nullptr;
    parent = nullptr;
}

bool BoneData::setParent(BoneData* value) {
    // Walks up from the new parent; reaching this bone means the link would close a cycle, so it
    // is refused. Example: with A the parent of B, A->setParent(B) visits B, then A, and returns
    // false; setParent(this) fails at once.
    for (const BoneData* ancestor = value; ancestor != nullptr; ancestor = ancestor->parent) {
        if (ancestor == this) {
            return false;
        }
    }
    parent = value;
    return true;
}

ColorTransform* SlotData::getDefaultColor() {
    // One shared instance for slots with no colour of their own; onClear deletes only colours
    // other than this one.
    static ColorTransform defaultColor;
    return &defaultColor;
}

void SlotData::onClear() {
    if (userData != nullptr) {
        userData->returnToPool();
    }
    if (color != nullptr && color != getDefaultColor()) {
        delete color;
    }
    blendMode = 0;
    displayIndex = 0;
    zOrder = 0;
    name.clear();
    color = nullptr;
    userData = nullptr;
    parent = nullptr;
}

void IKConstraintData::onClear() {
    ConstraintData::onClear();
    scaleEnabled = false;
    bendPositive = false;
    weight = 1.0f;
}

void WeightData::onClear() {
    count = 0;
    offset = 0;
    bones.clear();
}

void VerticesData::clear() {
    // A shared weight belongs to the object it came from, so only an unshared one is returned.
    if (!isShared && weight != nullptr) {
        weight->returnToPool();
    }
    isShared = false;
    inheritDeform = false;
    offset = 0;
    data = nullptr;
    weight = nullptr;
}

// Takes offset and weight from value after releasing this object's own weight. data and
// inheritDeform are left as they were, and sharing with itself does nothing.
void VerticesData::shareFrom(const VerticesData& value) {
    if (&value == this) {
        return;
    }
    if (!isShared && weight != nullptr) {
        weight->returnToPool();
    }
    isShared = true;
    offset = value.offset;
    weight = value.weight;
}

void ImageDisplayData::onClear() {
    DisplayData::onClear();
    type = static_cast<int>(DisplayType::Image);
    pivot.x = 0.0f;
    pivot.y = 0.0f;
    texture = nullptr;
}

void ArmatureDisplayData::onClear() {
    DisplayData::onClear();
    // Actions are returned before the list is cleared.
    for (ActionData* action : actions) {
        action->returnToPool();
    }
    type = static_cast<int>(DisplayType::Armature);
    inheritAnimation = false;
    actions.clear();
    armature = nullptr;
}

void MeshDisplayData::onClear() {
    DisplayData::onClear();
    type = static_cast<int>(DisplayType::Mesh);
    vertices.clear();
    texture = nullptr;
}

void BoundingBoxDisplayData::onClear() {
    DisplayData::onClear();
    if (boundingBox != nullptr) {
        boundingBox->returnToPool();
    }
    type = static_cast<int>(DisplayType::BoundingBox);
    boundingBox = nullptr;
}

void SkinData::onClear() {
    // Lists may hold null entries, since addDisplay accepts them.
    for (auto& pair : displays) {
        for (DisplayData* display : pair.second) {
            if (display != nullptr) {
                display->returnToPool();
            }
        }
    }
    name.clear();
    displays.clear();
    parent = nullptr;
}

void SkinData::addDisplay(const std::string& slotName, DisplayData* value) {
    // A null display is still appended and takes a place in the slot's list.
    if (value != nullptr) {
        value->parent = this;
    }
    displays[slotName].push_back(value);
}

DisplayData* SkinData::getDisplay(const std::string& slotName, const std::string& displayName) {
    auto* list = getDisplays(slotName);
    if (list == nullptr) {
        return nullptr;
    }
    for (DisplayData* display : *list) {
        if (display != nullptr && display->name == displayName) {
            return display;
        }
    }
    return nullptr;
}

// First mesh with that name in any slot of this skin.
MeshDisplayData* SkinData::findMesh(const std::string& displayName) {
    for (auto& pair : displays) {
        for (DisplayData* display : pair.second) {
            if (display != nullptr && display->type == static_cast<int>(DisplayType::Mesh) &&
                display->name == displayName) {
                return static_cast<MeshDisplayData*>(display);
            }
        }
    }
    return nullptr;
}

void TimelineData::onClear() {
    type = static_cast<int>(TimelineType::BoneAll);
    headerOffset = 0;
    frameIndexBase = -1;
    owner = nullptr;
}

void AnimationData::onClear() {
    // Every timeline in the three maps is returned, along with the single action and z-order
    // timelines.
    for (auto* map : {&boneTimelines, &slotTimelines, &constraintTimelines}) {
        for (auto& pair : *map) {
            for (TimelineData* timeline : pair.second) {
                timeline->returnToPool();
            }
        }
    }
    if (actionTimeline != nullptr) {
        actionTimeline->returnToPool();
    }
    if (zOrderTimeline != nullptr) {
        zOrderTimeline->returnToPool();
    }
    keyIntBase = 0;
    keyFloatBase = 0;
    keyRecordBase = 0;
    frameCount = 0;
    playTimes = 0;
    duration = 0.0f;
    scale = 1.0f;
    fadeInTime = 0.0f;
    cacheFrameRate = 0.0f;
    name.clear();
    frameCacheFlags.clear();
    boneTimelines.clear();
    slotTimelines.clear();
    constraintTimelines.clear();
    boneCachedFrameIndices.clear();
    slotCachedFrameIndices.clear();
    actionTimeline = nullptr;
    zOrderTimeline = nullptr;
    parent = nullptr;
}

// Same ownership rule as setOwnedUserData, with this animation as the owner.
bool AnimationData::setOwnedTimeline(TimelineData*& slot, TimelineData* value) {
    if (value == slot) {
        return true;
    }
    if (value != nullptr && value->owner != nullptr && value->owner != this) {
        return false;
    }
    if (slot != nullptr) {
        slot->returnToPool();
    }
    slot = value;
    if (value != nullptr) {
        value->owner = this;
    }
    return true;
}

namespace {
// A timeline already in the list is ignored; only a new entry is stamped with the owner.
void appendTimeline(std::vector<TimelineData*>& list, TimelineData* value, const void* owner) {
    if (std::find(list.begin(), list.end(), value) == list.end()) {
        list.push_back(value);
        value->owner = owner;
    }
}
}  // namespace

void AnimationData::addBoneTimeline(const BoneData* bone, TimelineData* value) {
    appendTimeline(boneTimelines[bone->name], value, this);
}

void AnimationData::addSlotTimeline(const SlotData* slot, TimelineData* value) {
    appendTimeline(slotTimelines[slot->name], value, this);
}

void AnimationData::addConstraintTimeline(const ConstraintData* constraint, TimelineData* value) {
    appendTimeline(constraintTimelines[constraint->name], value, this);
}

void AnimationData::cacheFrames(unsigned frameRate) {
    // Runs once per animation: a set rate means the caches exist, and an animation not yet in an
    // armature has no bones to size for.
    if (cacheFrameRate > 0.0f || parent == nullptr) {
        return;
    }
    // Example: frameRate 24, scale 1, duration 2.5 gives rate 24 and ceil(60) + 1 = 61 cache
    // frames.
    cacheFrameRate = static_cast<float>(std::ceil(static_cast<double>(static_cast<float>(frameRate) * scale)));
    // Written as a negated test so NaN also falls back to 1.
    if (!(cacheFrameRate >= 1.0f)) {
        cacheFrameRate = 1.0f;
    }
    // Durations are bounded by the parsers (at most 32767 frames), so the
    // count stays small.
    const float frames = static_cast<float>(std::ceil(static_cast<double>(cacheFrameRate * duration))) + 1.0f;
    // Negative, NaN or huge counts fall back to a single frame.
    const unsigned cacheFrameCount = frames > 0.0f && frames < 16777216.0f ? static_cast<unsigned>(frames) : 1u;
    frameCacheFlags.resize(cacheFrameCount, false);
    // resize keeps existing entries and fills the new ones with -1 for each bone and slot.
    for (const BoneData* bone : parent->sortedBones) {
        boneCachedFrameIndices[bone->name].resize(cacheFrameCount, -1);
    }
    for (const SlotData* slot : parent->sortedSlots) {
        slotCachedFrameIndices[slot->name].resize(cacheFrameCount, -1);
    }
}

void ArmatureData::onClear() {
    // sortedBones and sortedSlots hold the same objects as bones and slots, so only the maps are
    // walked to return them.
    for (ActionData* action : defaultActions) {
        action->returnToPool();
    }
    for (ActionData* action : actions) {
        action->returnToPool();
    }
    for (auto& pair : bones) {
        pair.second->returnToPool();
    }
    for (auto& pair : slots) {
        pair.second->returnToPool();
    }
    for (auto& pair : constraints) {
        pair.second->returnToPool();
    }
    for (auto& pair : skins) {
        pair.second->returnToPool();
    }
    for (auto& pair : animations) {
        pair.second->returnToPool();
    }
    if (canvas != nullptr) {
        canvas->returnToPool();
    }
    if (userData != nullptr) {
        userData->returnToPool();
    }
    type = 0;
    frameRate = 0;
    cacheFrameRate = 0;
    scale = 1.0f;
    name.clear();
    aabb.clear();
    animationNames.clear();
    sortedBones.clear();
    sortedSlots.clear();
    defaultActions.clear();
    actions.clear();
    bones.clear();
    slots.clear();
    constraints.clear();
    skins.clear();
    animations.clear();
    defaultSkin = nullptr;
    defaultAnimation = nullptr;
    canvas = nullptr;
    userData = nullptr;
    parent = nullptr;
}

// Reorders sortedBones so each bone comes after its parent, and after the target of any constraint
// rooted at it.
void ArmatureData::sortBones() {
    const std::size_t total = sortedBones.size();
    if (total == 0) {
        return;
    }
    // Copy of the addition order, walked round-robin until every bone is placed.
    const std::vector<BoneData*> sortHelper = sortedBones;
    sortedBones.clear();
    // Linear search of the growing result.
    auto placed = [this](const BoneData* bone) {
        return std::find(sortedBones.begin(), sortedBones.end(), bone) != sortedBones.end();
    };
    std::size_t index = 0;
    std::size_t count = 0;
    // Steps since the last placement; more than total means a full lap placed nothing.
    std::size_t sinceLastPlacement = 0;
    // Example: added as [child, root], with root the parent of child. child waits, root is placed,
    // then child, giving [root, child].
    while (count < total) {
        BoneData* bone = sortHelper[index++];
        if (index >= total) {
            index = 0;
        }
        if (++sinceLastPlacement > total) {
            // A full pass placed nothing: the rest cannot be ordered (a parent
            // cycle, or an IK target below its own root). Keep them in their
            // order of addition so the update still visits every bone once.
            for (BoneData* rest : sortHelper) {
                if (!placed(rest)) {
                    sortedBones.push_back(rest);
                }
            }
            return;
        }
        if (placed(bone)) {
            continue;
        }
        bool blocked = false;
        for (const auto& pair : constraints) {
            const ConstraintData* constraint = pair.second;
            if (constraint->root == bone && !placed(constraint->target)) {
                blocked = true;
                break;
            }
        }
        if (blocked) {
            continue;
        }
        if (bone->parent != nullptr && !placed(bone->parent)) {
            continue;
        }
        sortedBones.push_back(bone);
        count++;
        sinceLastPlacement = 0;
    }
}

void ArmatureData::cacheFrames(unsigned value) {
    // Only a rate at least as high as the current one is applied; each animation keeps the first
    // rate it cached with.
    if (cacheFrameRate > value) {
        return;
    }
    cacheFrameRate = value;
    for (auto& pair : animations) {
        pair.second->cacheFrames(cacheFrameRate);
    }
}

// Appends 10 floats (a, b, c, d, tx, ty, then rotation, skew, scaleX, scaleY) to the file's shared
// array and returns where they start; parent must be set.
int ArmatureData::storeCacheFrame(const Matrix& m, const Transform& t) {
    auto& records = parent->cacheFrameRecords;
    const int arrayOffset = static_cast<int>(records.size());
    records.insert(records.end(), {m.a, m.b, m.c, m.d, m.tx, m.ty, t.rotation, t.skew, t.scaleX, t.scaleY});
    return arrayOffset;
}

void ArmatureData::loadCacheFrame(Matrix& m, Transform& t, unsigned arrayOffset) const {
    const auto& records = parent->cacheFrameRecords;
    // An offset without 10 floats after it leaves m and t untouched.
    if (static_cast<std::size_t>(arrayOffset) + 10 > records.size()) {
        return;
    }
    const float* r = records.data() + arrayOffset;
    m.a = r[0];
    m.b = r[1];
    m.c = r[2];
    m.d = r[3];
    m.tx = r[4];
    m.ty = r[5];
    t.rotation = r[6];
    t.skew = r[7];
    t.scaleX = r[8];
    t.scaleY = r[9];
    // Position is not stored; it is taken from the matrix translation.
    t.x = m.tx;
    t.y = m.ty;
}

bool ArmatureData::addBone(BoneData* value) {
    // A duplicate name sends the passed bone back to its pool, so the caller must not use it after
    // false.
    if (bones.count(value->name) != 0) {
        value->returnToPool();
        return false;
    }
    bones[value->name] = value;
    // sortedBones starts in addition order; sortBones reorders it.
    sortedBones.push_back(value);
    return true;
}

bool ArmatureData::addSlot(SlotData* value) {
    if (slots.count(value->name) != 0) {
        value->returnToPool();
        return false;
    }
    slots[value->name] = value;
    sortedSlots.push_back(value);
    return true;
}

bool ArmatureData::addConstraint(ConstraintData* value) {
    if (constraints.count(value->name) != 0) {
        value->returnToPool();
        return false;
    }
    constraints[value->name] = value;
    return true;
}

bool ArmatureData::addSkin(SkinData* value) {
    if (skins.count(value->name) != 0) {
        value->returnToPool();
        return false;
    }
    value->parent = this;
    skins[value->name] = value;
    // The first skin added becomes the default.
    if (defaultSkin == nullptr) {
        defaultSkin = value;
    }
    return true;
}

bool ArmatureData::addAnimation(AnimationData* value) {
    if (animations.count(value->name) != 0) {
        value->returnToPool();
        return false;
    }
    value->parent = this;
    animations[value->name] = value;
    animationNames.push_back(value->name);
    // The first animation added becomes the default; animationNames keeps the addition order.
    if (defaultAnimation == nullptr) {
        defaultAnimation = value;
    }
    return true;
}

void ArmatureData::addAction(ActionData* value, bool isDefault) {
    if (isDefault) {
        defaultActions.push_back(value);
    } else {
        actions.push_back(value);
    }
}

// Looks only in the named skin, then in the named slot.
MeshDisplayData* ArmatureData::getMesh(const std::string& skinName, const std::string& slotName,
                                       const std::string& meshName) const {
    SkinData* skin = getSkin(skinName);
    if (skin == nullptr) {
        return nullptr;
    }
    return static_cast<MeshDisplayData*>(skin->getDisplay(slotName, meshName));
}

void DragonBonesData::onClear() {
    for (auto& pair : armatures) {
        pair.second->returnToPool();
    }
    // std::free requires a block from malloc, calloc or realloc, and accepts null.
    std::free(binaryBlock);
    if (userData != nullptr) {
        userData->returnToPool();
    }
    // A data file borrowed again starts with no deferred dispose: a stale one
    // would return it to the pool, still registered, when its next armature
    // goes.
    liveArmatures = 0;
    liveHolds = 0;
    registrations = 0;
    disposePending = false;
    disposalDeferred = false;
    searchable = false;
    frameRate = 0;
    version.clear();
    name.clear();
    frameIndices.clear();
    cacheFrameRecords.clear();
    armatureNames.clear();
    armatures.clear();
    binaryBlock = nullptr;
    binaryBlockSize = 0;
    staticInts = nullptr;
    staticFloats = nullptr;
    keyInts = nullptr;
    keyFloats = nullptr;
    keyRecords = nullptr;
    timelineHeaders = nullptr;
    staticIntsLength = 0;
    staticFloatsLength = 0;
    keyIntsLength = 0;
    keyFloatsLength = 0;
    keyRecordsLength = 0;
    timelineHeadersLength = 0;
    userData = nullptr;
}

void DragonBonesData::dispose() {
    if (isInPool) {
        return;
    }
    // Only marks the file; it reaches its pool through disposeIfDue once nothing uses it.
    disposePending = true;
    disposeIfDue();
}

void DragonBonesData::disposeIfDue() {
    if (isInPool || !disposePending || inUse()) {
        return;
    }
    // Inside a DataCallScope the return waits until the outermost scope closes.
    if (DataCallScope::isOpen()) {
        disposalDeferred = true;
        DataCallScope::defer(this);
        return;
    }
    returnToPool();
}

namespace {

int s_openCalls = 0;

// The files whose disposal waits for the calls under way (links: a full
// clean-up may pool them first).
std::vector<ObjectLink<DragonBonesData>>& deferredFiles() {
    // Allocated once and never destroyed, so it stays usable during program exit.
    static auto* files = new std::vector<ObjectLink<DragonBonesData>>();
    return *files;
}

}  // namespace

DataCallScope::DataCallScope() { ++s_openCalls; }

DataCallScope::~DataCallScope() {
    // Only the closing of the outermost scope drains the list.
    if (--s_openCalls > 0) {
        return;
    }
    while (!deferredFiles().empty()) {
        std::vector<ObjectLink<DragonBonesData>> due;
        // Swapped out first, so files deferred while this batch runs land in the fresh list and
        // are handled by the next pass.
        due.swap(deferredFiles());
        for (const ObjectLink<DragonBonesData>& link : due) {
            // A link that no longer yields a file is skipped.
            if (DragonBonesData* data = link.get()) {
                // Cleared before the retry, which may defer the file again.
                data->disposalDeferred = false;
                data->disposeIfDue();
            }
        }
    }
}

bool DataCallScope::isOpen() { return s_openCalls > 0; }

void DataCallScope::defer(DragonBonesData* data) { deferredFiles().emplace_back(data); }

// A data file already in its pool (returned with everything else at a full
// clean-up) has no uses left to count.
void DragonBonesData::releaseHold() {
    // A release at zero is ignored, so the counter never wraps.
    if (isInPool || liveHolds == 0) {
        return;
    }
    liveHolds--;
    disposeIfDue();
}

void DragonBonesData::releaseRegistration() {
    if (isInPool || registrations == 0) {
        return;
    }
    registrations--;
    disposeIfDue();
}

void DragonBonesData::releaseArmature() {
    if (isInPool || liveArmatures == 0) {
        return;
    }
    liveArmatures--;
    disposeIfDue();
}

// Goes from display to skin to armature to file; a null at any step gives null.
DragonBonesData* dataFileOf(const DisplayData* display) {
    if (display == nullptr || display->parent == nullptr || display->parent->parent == nullptr) {
        return nullptr;
    }
    return display->parent->parent->parent;
}

// Goes from animation to armature to file.
DragonBonesData* dataFileOf(const AnimationData* animation) {
    if (animation == nullptr || animation->parent == nullptr) {
        return nullptr;
    }
    return animation->parent->parent;
}

// Holds each distinct non-null file once, taking the new holds before the old ones are released. A
// file in both lists goes from n to n + 1 and back, never touching zero. Example: old {F}, new {F}
// holds F again, then releases the old hold.
void DataFileHolds::assign(const std::vector<DragonBonesData*>& files) {
    std::vector<DragonBonesData*> next;
    next.reserve(files.size());
    for (DragonBonesData* file : files) {
        if (file != nullptr && std::find(next.begin(), next.end(), file) == next.end()) {
            next.push_back(file);
            file->hold();
        }
    }
    // Swapped in before the old holds go: a release that returns a file to
    // its pool must find this list already without it.
    next.swap(_files);
    for (DragonBonesData* file : next) {
        file->releaseHold();
    }
}

// Same duplicate rule as ArmatureData::addBone: a repeated name sends value to its pool and
// returns false.
bool DragonBonesData::addArmature(ArmatureData* value) {
    if (armatures.count(value->name) != 0) {
        value->returnToPool();
        return false;
    }
    value->parent = this;
    armatures[value->name] = value;
    armatureNames.push_back(value->name);
    return true;
}

}  // namespace dragonBones
