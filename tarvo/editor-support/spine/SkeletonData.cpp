/*
 * Implements SkeletonData teardown and name lookup, plus Skin's reference-counted attachment map.
 * Process-wide live sets record every SkeletonData and Skin from construction to destruction. This
 * lets a dying SkeletonData first clear the links that skins, constraints and clipping attachments
 * elsewhere hold to its bones, constraints and slots, and only then delete what it owns. Name
 * lookups map an index from the matching NameIndex back to a list item. Skin keeps one reference
 * on each attachment it stores and lets go of it on replace, remove or destruction; an attachment
 * is deleted when its count reaches zero.
 */
#include "editor-support/spine/SkeletonData.h"

#include "editor-support/spine/Animation.h"
#include "editor-support/spine/Attachment.h"
#include "editor-support/spine/Skeleton.h"
#include "base/LiveSet.h"

#include <unordered_set>

namespace spine {

ConstraintData::~ConstraintData() = default;

namespace {
// Every skeleton data between its construction and its destruction.
tarvo2d::LiveSet<SkeletonData>& liveData() {
    // A function-local static is built on first call, so the set exists before the first
    // SkeletonData registers, whatever the static initialisation order.
    static tarvo2d::LiveSet<SkeletonData> s_live;
    return s_live;
}
}  // namespace

SkeletonData::SkeletonData()
    : _defaultSkin(nullptr), _x(0), _y(0), _width(0), _height(0), _fps(0) {
    // Pairs with the removal at the top of the destructor; between the two, other data's
    // destructors can see and clean this object.
    liveData().add(this);
}

namespace {
// Every skin between its construction and its destruction.
tarvo2d::LiveSet<Skin>& liveSkins() {
    static tarvo2d::LiveSet<Skin> s_live;
    return s_live;
}

// Walks backward so removeAt never shifts an item that is still to be visited. For example, with
// [a, b, c] and b gone: i=2 keeps c, i=1 removes b, i=0 keeps a.
template <typename T>
void removeListed(Vector<T*>& list, const std::unordered_set<const void*>& gone) {
    // The loop tests i, then decrements it, so it visits size-1 down to 0 with no unsigned wrap,
    // and does nothing on an empty list.
    for (size_t i = list.size(); i-- > 0;) {
        if (gone.count(list[i]) != 0) list.removeAt(i);
    }
}
}  // namespace

SkeletonData::~SkeletonData() {
    // Removing itself first means the forEach below never touches this data's own constraints,
    // which are about to be deleted anyway.
    liveData().remove(this);
    // Skins of other data merged from this data's skins list its bones and
    // constraints, constraints of other data may be given its bones and
    // slots as targets, and a clipping attachment anywhere may end at one of
    // its slots: those links go before what they point at.
    std::unordered_set<const void*> gone;
    // Bones and all three constraint kinds go into one set keyed by address, so a single set
    // serves the skin bone lists and the skin constraint lists.
    for (size_t i = 0; i < _bones.size(); ++i) gone.insert(_bones[i]);
    for (size_t i = 0; i < _ikConstraints.size(); ++i) gone.insert(_ikConstraints[i]);
    for (size_t i = 0; i < _transformConstraints.size(); ++i) gone.insert(_transformConstraints[i]);
    for (size_t i = 0; i < _pathConstraints.size(); ++i) gone.insert(_pathConstraints[i]);
    liveSkins().forEach([&](Skin* skin) {
        removeListed(skin->getBones(), gone);
        removeListed(skin->getConstraints(), gone);
    });
    std::unordered_set<const void*> goneSlots;
    for (size_t i = 0; i < _slots.size(); ++i) goneSlots.insert(_slots[i]);
    // IK targets are bones and are checked against gone; path targets are slots and are checked
    // against goneSlots.
    liveData().forEach([&](SkeletonData* other) {
        Vector<IkConstraintData*>& ik = other->getIkConstraints();
        for (size_t i = 0; i < ik.size(); ++i) {
            if (gone.count(ik[i]->getTarget()) != 0) ik[i]->setTarget(nullptr);
        }
        Vector<PathConstraintData*>& path = other->getPathConstraints();
        for (size_t i = 0; i < path.size(); ++i) {
            if (goneSlots.count(path[i]->getTarget()) != 0) path[i]->setTarget(nullptr);
        }
    });
    // After the swap, gone holds the slots for the clipping check; the bone and constraint set
    // moves into goneSlots and is dropped at scope end.
    gone.swap(goneSlots);
    Attachment::forEachLive([&](Attachment* attachment) {
        // isExactly matches only ClippingAttachment itself, so subclasses are not checked here.
        if (attachment->getRTTI().isExactly(ClippingAttachment::rtti)) {
            auto* clipping = static_cast<ClippingAttachment*>(attachment);
            if (gone.count(clipping->getEndSlot()) != 0) clipping->setEndSlot(nullptr);
        }
    });
    // Deletion comes only after every outside link has been cleared, so no live object is left
    // pointing at freed bones, slots or constraints.
    deleteOwned(_bones);
    deleteOwned(_slots);
    deleteOwned(_skins);
    _defaultSkin = nullptr;
    deleteOwned(_events);
    deleteOwned(_animations);
    deleteOwned(_ikConstraints);
    deleteOwned(_transformConstraints);
    deleteOwned(_pathConstraints);
    // Strings are released with SpineExtension::free rather than delete, so entries must come from
    // the matching SpineExtension allocation.
    for (size_t i = 0; i < _strings.size(); ++i) SpineExtension::free(_strings[i], __FILE__, __LINE__);
}

namespace {
// A negative index from find means no match, and gives null.
template <typename T, typename Index>
T* itemAt(Vector<T*>& list, Index& index, const String& name) {
    int i = index.find(list, name);
    return i < 0 ? nullptr : list[(size_t)i];
}
}  // namespace

BoneData* SkeletonData::findBone(const String& name) { return itemAt(_bones, _boneIndex, name); }
int SkeletonData::findBoneIndex(const String& name) { return _boneIndex.find(_bones, name); }
SlotData* SkeletonData::findSlot(const String& name) { return itemAt(_slots, _slotIndex, name); }
int SkeletonData::findSlotIndex(const String& name) { return _slotIndex.find(_slots, name); }
Skin* SkeletonData::findSkin(const String& name) { return itemAt(_skins, _skinIndex, name); }
EventData* SkeletonData::findEvent(const String& name) { return itemAt(_events, _eventIndex, name); }
Animation* SkeletonData::findAnimation(const String& name) { return itemAt(_animations, _animationIndex, name); }
IkConstraintData* SkeletonData::findIkConstraint(const String& name) {
    return itemAt(_ikConstraints, _ikConstraintIndex, name);
}
TransformConstraintData* SkeletonData::findTransformConstraint(const String& name) {
    return itemAt(_transformConstraints, _transformConstraintIndex, name);
}
PathConstraintData* SkeletonData::findPathConstraint(const String& name) {
    return itemAt(_pathConstraints, _pathConstraintIndex, name);
}
int SkeletonData::findPathConstraintIndex(const String& name) {
    return _pathConstraintIndex.find(_pathConstraints, name);
}

// ---- Skin ----

namespace {
// Null is ignored so that entries may hold no attachment. The <= 0 test also deletes an attachment
// whose count was already at zero before this call.
void letGo(Attachment* attachment) {
    if (!attachment) return;
    attachment->dereference();
    if (attachment->getRefCount() <= 0) delete attachment;
}
}  // namespace

Skin::AttachmentMap::~AttachmentMap() {
    for (size_t s = 0; s < _buckets.size(); ++s) {
        Vector<Entry>& bucket = _buckets[s];
        for (size_t i = 0; i < bucket.size(); ++i) letGo(bucket[i]._attachment);
    }
}

// Linear search within one slot's bucket; names are unique there because put replaces on a match.
int Skin::AttachmentMap::findInBucket(Vector<Entry>& bucket, const String& name) {
    for (size_t i = 0; i < bucket.size(); ++i)
        if (bucket[i]._name == name) return (int)i;
    return -1;
}

bool Skin::AttachmentMap::put(size_t slotIndex, const String& name, Attachment* attachment) {
    // The cap keeps outside data from growing the bucket list without bound. For example, slot
    // 65535 creates 65536 buckets, while 65536 is refused and nothing is referenced.
    if (slotIndex > kMaxSlotIndex) return false;
    if (slotIndex >= _buckets.size()) _buckets.setSize(slotIndex + 1, Vector<Entry>());
    Vector<Entry>& bucket = _buckets[slotIndex];
    int existing = findInBucket(bucket, name);
    // The new attachment is referenced before the old one is let go. Putting the same attachment
    // again under its own name therefore goes +1, then -1, and never reaches zero.
    if (attachment) attachment->reference();
    if (existing < 0) {
        bucket.add(Entry(slotIndex, name, attachment));
    } else {
        Attachment* old = bucket[existing]._attachment;
        bucket[existing]._attachment = attachment;
        letGo(old);
    }
    return true;
}

Attachment* Skin::AttachmentMap::get(size_t slotIndex, const String& name) {
    if (slotIndex >= _buckets.size()) return nullptr;
    int i = findInBucket(_buckets[slotIndex], name);
    return i < 0 ? nullptr : _buckets[slotIndex][i]._attachment;
}

void Skin::AttachmentMap::remove(size_t slotIndex, const String& name) {
    if (slotIndex >= _buckets.size()) return;
    Vector<Entry>& bucket = _buckets[slotIndex];
    int i = findInBucket(bucket, name);
    if (i < 0) return;
    letGo(bucket[i]._attachment);
    bucket.removeAt((size_t)i);
}

Skin::Skin(const String& name) : _name(name) { liveSkins().add(this); }

Skin::~Skin() { liveSkins().remove(this); }

bool Skin::setAttachment(size_t slotIndex, const String& name, Attachment* attachment) {
    return _attachments.put(slotIndex, name, attachment);
}

Attachment* Skin::getAttachment(size_t slotIndex, const String& name) { return _attachments.get(slotIndex, name); }

void Skin::removeAttachment(size_t slotIndex, const String& name) { _attachments.remove(slotIndex, name); }

// Walks every entry of every bucket and appends without clearing names.
void Skin::findNamesForSlot(size_t slotIndex, Vector<String>& names) {
    AttachmentMap::Entries entries = _attachments.getEntries();
    while (entries.hasNext()) {
        AttachmentMap::Entry& e = entries.next();
        if (e._slotIndex == slotIndex) names.add(e._name);
    }
}

void Skin::findAttachmentsForSlot(size_t slotIndex, Vector<Attachment*>& attachments) {
    AttachmentMap::Entries entries = _attachments.getEntries();
    while (entries.hasNext()) {
        AttachmentMap::Entry& e = entries.next();
        if (e._slotIndex == slotIndex) attachments.add(e._attachment);
    }
}

// For each entry of oldSkin whose attachment is the one currently on the matching skeleton slot,
// swaps in this skin's attachment under the same slot index and name. Slots with no such entry
// here keep what they have. Slot indexes past the skeleton's slot count are skipped.
void Skin::attachAll(Skeleton& skeleton, Skin& oldSkin) {
    AttachmentMap::Entries entries = oldSkin.getAttachments();
    while (entries.hasNext()) {
        AttachmentMap::Entry& e = entries.next();
        if (e._slotIndex >= skeleton.getSlots().size()) continue;
        Slot* slot = skeleton.getSlots()[e._slotIndex];
        if (slot->getAttachment() == e._attachment) {
            Attachment* attachment = getAttachment(e._slotIndex, e._name);
            if (attachment) slot->setAttachment(attachment);
        }
    }
}

// Bones and constraints are added only if absent. Attachments are shared: setAttachment references
// each one, so both skins hold a reference, and equal (slot, name) keys replace this skin's entry.
void Skin::addSkin(Skin* other) {
    if (!other || other == this) return;
    for (size_t i = 0; i < other->_bones.size(); ++i)
        if (!_bones.contains(other->_bones[i])) _bones.add(other->_bones[i]);
    for (size_t i = 0; i < other->_constraints.size(); ++i)
        if (!_constraints.contains(other->_constraints[i])) _constraints.add(other->_constraints[i]);
    AttachmentMap::Entries entries = other->getAttachments();
    while (entries.hasNext()) {
        AttachmentMap::Entry& e = entries.next();
        setAttachment(e._slotIndex, e._name, e._attachment);
    }
}

// Same merging as addSkin, except attachments are duplicated: meshes become linked meshes, every
// other type goes through copy(), and null entries are skipped.
void Skin::copySkin(Skin* other) {
    if (!other || other == this) return;
    for (size_t i = 0; i < other->_bones.size(); ++i)
        if (!_bones.contains(other->_bones[i])) _bones.add(other->_bones[i]);
    for (size_t i = 0; i < other->_constraints.size(); ++i)
        if (!_constraints.contains(other->_constraints[i])) _constraints.add(other->_constraints[i]);
    AttachmentMap::Entries entries = other->getAttachments();
    while (entries.hasNext()) {
        AttachmentMap::Entry& e = entries.next();
        if (!e._attachment) continue;
        Attachment* copy;
        if (e._attachment->getRTTI().isExactly(MeshAttachment::rtti))
            copy = static_cast<MeshAttachment*>(e._attachment)->newLinkedMesh();
        else
            copy = e._attachment->copy();
        // When put refuses the slot index, nothing owns the fresh copy, so it is deleted here.
        if (!setAttachment(e._slotIndex, e._name, copy)) delete copy;
    }
}

}  // namespace spine
