// The `spine` script module over the Spine runtime (see the header). One
// table per class; rows that need a guard name a function of the "guards"
// section, which answers Checked<R>: a refused call reports
// "Error processing arguments" and touches nothing.
#include "scripting/js-bindings/auto/jsb_tarvo2dx_spine_auto.h"

#include "editor-support/spine/Spine.h"
#include "editor-support/spine/AttachUtil.h"
#include "editor-support/spine/SkeletonAnimation.h"
#include "editor-support/spine/SkeletonCache.h"
#include "editor-support/spine/SkeletonCacheAnimation.h"
#include "editor-support/spine/SkeletonDataMgr.h"
#include "editor-support/spine/Tarvo2dExtension.h"
#include "editor-support/spine/VertexEffectDelegate.h"
#include "renderer/core/Effect.h"
#include "renderer/scene/NodeProxy.h"
#include "scripting/js-bindings/jswrapper/HeldFunction.h"
#include "scripting/js-bindings/manual/ScriptEventDispatcher.h"
#include "scripting/js-bindings/manual/jsb_global_functions.h"
#include "scripting/js-bindings/manual/jsb_binding.h"
#include "scripting/js-bindings/manual/jsb_interior.h"

#include <cstdio>
#include <functional>
#include <memory>
#include <new>
#include <string>
#include <tuple>
#include <type_traits>
#include <unordered_map>
#include <unordered_set>
#include <vector>

// ---- per-process bookkeeping --------------------------------------------------

namespace spinebind {
namespace {

// Script `reference` calls not yet undone, per attachment.
std::unordered_map<void*, int> s_scriptRefs;
// Attachments made by script (copy, newLinkedMesh) that may be owned by no skin.
std::unordered_set<void*> s_scriptCopies;
// Attachments a script took out of their last skin: a slot may still show
// them, so they stay until the engine cleans up (one reference each).
std::unordered_set<void*> s_retired;

// The engine extension's free notification (installed once per engine
// start; the extension calls it on the thread that installed it).
void installFreeHook() { spine::setObjectFreeCallback(onRuntimeFree); }

// Script-made attachments that no skin holds, and script references, are
// given back before the engine's objects go.
void releaseScriptAttachments() {
    for (void* ptr : s_retired) {
        static_cast<spine::Attachment*>(ptr)->dereference();
        s_scriptCopies.insert(ptr);
    }
    s_retired.clear();
    for (auto& entry : s_scriptRefs) {
        auto* attachment = static_cast<spine::Attachment*>(entry.first);
        for (int i = 0; i < entry.second; ++i) {
            attachment->dereference();
        }
    }
    std::unordered_set<void*> candidates = s_scriptCopies;
    for (auto& entry : s_scriptRefs) {
        candidates.insert(entry.first);
    }
    s_scriptRefs.clear();
    // A mesh kept by a skin must keep the script-made parent it was linked to.
    std::unordered_set<void*> keep;
    for (void* ptr : candidates) {
        auto* attachment = static_cast<spine::Attachment*>(ptr);
        if (attachment->getRefCount() > 0 && attachment->getRTTI().isExactly(spine::MeshAttachment::rtti)) {
            keep.insert(static_cast<spine::MeshAttachment*>(attachment)->getParentMesh());
        }
    }
    std::vector<spine::Attachment*> orphans;
    for (void* ptr : candidates) {
        auto* attachment = static_cast<spine::Attachment*>(ptr);
        if (attachment->getRefCount() <= 0 && keep.count(ptr) == 0) {
            orphans.push_back(attachment);
        }
    }
    s_scriptCopies.clear();
    for (spine::Attachment* attachment : orphans) {
        delete attachment;
    }
}

// The engine side goes before the script engine: the registry's destroy
// callback is cleared, the nodes and players script objects own are released
// (no listener reaches script: the engine is cleaning up), then the cache
// manager is destroyed; the skeleton-data registry is deleted last (by
// js_register_spine_manual's hook, which runs after this one).
void releaseEngineSide();

void onBeforeCleanup() {
    releaseEngineSide();
    releaseScriptAttachments();
    se::bind::forgetInteriors();
}

}  // namespace

void onRuntimeFree(void* block) {
    if (block == nullptr) {
        return;
    }
    if (!s_scriptRefs.empty()) {
        s_scriptRefs.erase(block);
    }
    if (!s_scriptCopies.empty()) {
        s_scriptCopies.erase(block);
    }
    if (!s_retired.empty()) {
        s_retired.erase(block);
    }
    // The block's script object and those of the colours inside it.
    se::bind::detachWithInterior(block, se::bind::NativeGone::kFreed);
}

size_t trackedAttachmentCount() { return s_scriptRefs.size() + s_scriptCopies.size() + s_retired.size(); }

bool wrapRuntimeObject(void* mostDerived, const std::type_info& dynamicType, const std::type_info& staticType,
                       se::Value* out) {
    if (se::Object* existing = se::NativeObjectMap::findLive(mostDerived)) {
        out->setObject(existing, false);
        return true;
    }
    se::ScriptClass* cls = ClassTypeRegistry::findName(dynamicType.name());
    if (cls == nullptr) {
        cls = ClassTypeRegistry::findName(staticType.name());
    }
    if (cls == nullptr) {
        SE_LOGE("spine: no script class for %s\n", dynamicType.name());
        out->setNull();
        return false;
    }
    se::Object* obj = se::Object::createObjectWithClass(cls);
    if (obj == nullptr) {
        out->setNull();
        return false;
    }
    obj->root();
    obj->setPrivateData(mostDerived);  // the map takes the creation reference
    out->setObject(obj, false);
    return true;
}

bool colorToScript(void* ownerMostDerived, spine::Color* color, se::Value* out) {
    se::bind::noteInterior(ownerMostDerived, color);
    return toScript(color, out);
}

}  // namespace spinebind

// ---- conversions ----------------------------------------------------------------

namespace se {
namespace bind {

// Runtime objects, by pointer and by reference: the plain rule.
#define SPINE_OBJECT_RET(T)                                                                          \
    template <>                                                                                      \
    struct Ret<spine::T*> {                                                                          \
        static bool to(spine::T* v, Value* out) { return spinebind::toScript(v, out); }              \
    };                                                                                               \
    template <>                                                                                      \
    struct Ret<spine::T> {                                                                           \
        static bool to(const spine::T& v, Value* out) { return spinebind::toScript(const_cast<spine::T*>(&v), out); } \
    };
SPINE_OBJECT_RET(Animation)
SPINE_OBJECT_RET(AnimationState)
SPINE_OBJECT_RET(AnimationStateData)
SPINE_OBJECT_RET(Attachment)
SPINE_OBJECT_RET(Bone)
SPINE_OBJECT_RET(BoneData)
SPINE_OBJECT_RET(BoundingBoxAttachment)
SPINE_OBJECT_RET(Color)
SPINE_OBJECT_RET(ConstraintData)
SPINE_OBJECT_RET(Event)
SPINE_OBJECT_RET(EventData)
SPINE_OBJECT_RET(IkConstraint)
SPINE_OBJECT_RET(IkConstraintData)
SPINE_OBJECT_RET(JitterVertexEffect)
SPINE_OBJECT_RET(MeshAttachment)
SPINE_OBJECT_RET(PathConstraint)
SPINE_OBJECT_RET(PathConstraintData)
SPINE_OBJECT_RET(Polygon)
SPINE_OBJECT_RET(Skeleton)
SPINE_OBJECT_RET(SkeletonData)
SPINE_OBJECT_RET(Skin)
SPINE_OBJECT_RET(Slot)
SPINE_OBJECT_RET(SlotData)
SPINE_OBJECT_RET(SwirlVertexEffect)
SPINE_OBJECT_RET(Timeline)
SPINE_OBJECT_RET(TrackEntry)
SPINE_OBJECT_RET(TransformConstraint)
SPINE_OBJECT_RET(TransformConstraintData)
SPINE_OBJECT_RET(Updatable)
SPINE_OBJECT_RET(VertexAttachment)
SPINE_OBJECT_RET(VertexEffect)
#undef SPINE_OBJECT_RET

// Runtime text: its display text in; out as a String, or null when the
// string never received text.
template <>
struct Arg<spine::String> {
    static bool from(const Value& v, spine::String* out) {
        *out = v.toDisplayString().c_str();
        return true;
    }
};
template <>
struct Ret<spine::String> {
    static bool to(const spine::String& v, Value* out) {
        out->setString(v.buffer());
        return true;
    }
};

// Enumerations travel as their numbers; only numbers the enumeration
// defines are taken (others would be values the type cannot hold).
#define SPINE_ENUM(E, last)                                                     \
    template <>                                                                 \
    struct Arg<spine::E> {                                                      \
        static bool from(const Value& v, spine::E* out) {                       \
            uint32_t n = 0;                                                     \
            const bool ok = seval_to_uint32(v, &n) && n <= (uint32_t)(last);    \
            *out = static_cast<spine::E>(ok ? n : 0);                           \
            return ok;                                                          \
        }                                                                       \
    };                                                                          \
    template <>                                                                 \
    struct Ret<spine::E> {                                                      \
        static bool to(spine::E v, Value* out) {                                \
            out->setUint32(static_cast<uint32_t>(v));                           \
            return true;                                                        \
        }                                                                       \
    };
SPINE_ENUM(TransformMode, spine::TransformMode_NoScaleOrReflection)
SPINE_ENUM(BlendMode, spine::BlendMode_Screen)
SPINE_ENUM(PositionMode, spine::PositionMode_Percent)
SPINE_ENUM(SpacingMode, spine::SpacingMode_Percent)
SPINE_ENUM(RotateMode, spine::RotateMode_ChainScale)
SPINE_ENUM(MixBlend, spine::MixBlend_Add)
#undef SPINE_ENUM

// Runtime lists: a new array on every call. The elements are converted
// before the array is filled (filling may run script setters, which may
// free the list or its items).
bool valuesToScript(std::vector<Value>& values, Value* out);

template <typename T>
struct Ret<spine::Vector<T*>> {
    static bool to(const spine::Vector<T*>& v, Value* out) {
        std::vector<Value> values(v.size());
        for (size_t i = 0; i < v.size(); ++i) {
            if (!spinebind::toScript(v[i], &values[i])) {
                out->setUndefined();
                return false;
            }
        }
        return valuesToScript(values, out);
    }
};
template <typename N>
bool numbersToScript(const spine::Vector<N>& v, Value* out) {
    std::vector<Value> values(v.size());
    for (size_t i = 0; i < v.size(); ++i) {
        values[i].setNumber(static_cast<double>(v[i]));
    }
    return valuesToScript(values, out);
}
template <>
struct Ret<spine::Vector<float>> {
    static bool to(const spine::Vector<float>& v, Value* out) { return numbersToScript(v, out); }
};
template <>
struct Ret<spine::Vector<unsigned short>> {
    static bool to(const spine::Vector<unsigned short>& v, Value* out) { return numbersToScript(v, out); }
};
template <>
struct Ret<spine::Vector<spine::String>> {
    static bool to(const spine::Vector<spine::String>& v, Value* out) { return spine_Vector_String_to_seval(v, out); }
};
// An array of Strings (an object without "length" or a non-String element fails).
template <>
struct Arg<spine::Vector<spine::String>> {
    static bool from(const Value& v, spine::Vector<spine::String>* out) {
        return v.isObject() && seval_to_spine_Vector_String(v, out);
    }
};
// An array of attachment objects (each class-checked; null elements refused).
template <>
struct Arg<spine::Vector<spine::Attachment*>> {
    static bool from(const Value& v, spine::Vector<spine::Attachment*>* out) {
        uint32_t length = 0;
        if (!v.isObject() || !v.toObject()->getArrayLength(&length)) {
            out->clear();
            return false;
        }
        for (uint32_t i = 0; i < length; ++i) {
            Value element;
            spine::Attachment* attachment = nullptr;
            if (!v.toObject()->getArrayElement(i, &element) || !element.isObject() ||
                !Arg<spine::Attachment*>::from(element, &attachment) || attachment == nullptr) {
                out->clear();
                return false;
            }
            out->add(attachment);
        }
        return true;
    }
};

bool valuesToScript(std::vector<Value>& values, Value* out) {
    RootedObject array(Object::createArrayObject(values.size()));
    if (!array) {
        out->setUndefined();
        return false;
    }
    for (size_t i = 0; i < values.size(); ++i) {
        if (!array->setArrayElement(static_cast<uint32_t>(i), values[i])) {
            out->setUndefined();
            return false;
        }
    }
    out->setObject(array.get(), false);
    return true;
}

}  // namespace bind
}  // namespace se

// ---- guarded members --------------------------------------------------------------

namespace spinebind {
namespace {

using se::bind::Site;
using se::bind::Stored;

template <typename R>
struct Checked {
    bool ok = false;
    R value{};
};
template <>
struct Checked<void> {
    bool ok = false;
};
template <typename R>
Checked<R> accept(R value) {
    Checked<R> c;
    c.ok = true;
    c.value = value;
    return c;
}
Checked<void> accept() {
    Checked<void> c;
    c.ok = true;
    return c;
}
template <typename R>
Checked<R> refuse() {
    return Checked<R>{};
}

template <typename R>
bool storeChecked(Checked<R>& result, se::CallState& s, const Site& site) {
    if constexpr (std::is_void<R>::value) {
        (void)result;
        (void)s;
        (void)site;
        return true;
    } else {
        return se::bind::storeResult(result.value, s, site);
    }
}

// A member whose body is F(self, args...) -> Checked<R>.
template <auto F>
struct Guarded;

template <typename C, typename R, typename... A, Checked<R> (*F)(C*, A...)>
struct Guarded<F> {
    static bool call(se::CallState& s, const Site& site) {
        C* self = se::bind::nativeThis<C>(s, site);
        if (self == nullptr) {
            return false;
        }
        Checked<R> result;
        if (!se::bind::invoke<void, A...>(
                s, site, [self, &result](auto&... a) { result = F(self, a...); }, std::tuple<>{})) {
            return false;
        }
        if (!result.ok) {
            se::bind::reportBadArguments(site);
            return false;
        }
        return storeChecked(result, s, site);
    }
};

// Guarded signatures under one name, tried in order: a signature is taken
// when the count matches and every conversion passes; a taken signature that
// refuses reports "Error processing arguments"; none taken reports the
// count ("wrong number of arguments: %d").
template <auto F>
struct GuardedAttempt;

template <typename C, typename R, typename... A, Checked<R> (*F)(C*, A...)>
struct GuardedAttempt<F> {
    using Class = C;
    static bool tryCall(C* self, se::CallState& s, const Site& site, bool* taken) {
        *taken = false;
        const se::ValueList& args = s.args();
        if (args.size() != sizeof...(A)) {
            return false;
        }
        std::tuple<Stored<A>...> converted{};
        const uint64_t stamp = se::bind::s_detachStamp;
        if (!se::bind::convertArgsUntilFailure(args, converted, std::index_sequence_for<A...>{})) {
            return false;
        }
        *taken = true;
        if (stamp != se::bind::s_detachStamp &&
            !se::bind::nativesStillValid(s, self, args.size(), converted, std::index_sequence_for<A...>{})) {
            se::bind::reportInvalidNative(site);
            return false;
        }
        Checked<R> result = std::apply([self](auto&... a) { return F(self, a...); }, converted);
        if (!result.ok) {
            se::bind::reportBadArguments(site);
            return false;
        }
        return storeChecked(result, s, site);
    }
};

template <auto F0, auto... Fs>
struct GuardedOverloads {
    using C = typename GuardedAttempt<F0>::Class;
    static bool call(se::CallState& s, const Site& site) {
        C* self = se::bind::nativeThis<C>(s, site);
        if (self == nullptr) {
            return false;
        }
        bool taken = false;
        bool ok = GuardedAttempt<F0>::tryCall(self, s, site, &taken);
        ((taken ? (void)0 : (void)(ok = GuardedAttempt<Fs>::tryCall(self, s, site, &taken))), ...);
        if (!taken) {
            se::bind::reportNoOverload(site, s.args().size());
            return false;
        }
        return ok;
    }
};

// Colours held inside their owner.
template <typename C, spine::Color& (C::*M)()>
struct OwnedColor {
    static bool call(se::CallState& s, const Site& site) {
        C* self = se::bind::nativeThis<C>(s, site);
        if (self == nullptr) {
            return false;
        }
        if (!s.args().empty()) {
            se::bind::reportArgumentCount(site, s.args().size(), 0);
            return false;
        }
        colorToScript(dynamic_cast<void*>(self), &(self->*M)(), &s.rval());
        return true;
    }
};

// ---- what the guards check ----

// Whether a skin of `data` holds `attachment`.
bool dataHoldsAttachment(spine::SkeletonData* data, spine::Attachment* attachment) {
    if (data == nullptr) {
        return false;
    }
    spine::Vector<spine::Skin*>& skins = data->getSkins();
    for (size_t i = 0; i < skins.size(); ++i) {
        spine::Skin::AttachmentMap::Entries entries = skins[i]->getAttachments();
        while (entries.hasNext()) {
            if (entries.next()._attachment == attachment) {
                return true;
            }
        }
    }
    return false;
}

bool dataHoldsAnimation(spine::SkeletonData* data, spine::Animation* animation) {
    return animation == spine::AnimationState::getEmptyAnimation() ||
           (data != nullptr && data->getAnimations().contains(animation));
}

// Indexes arrive as signed numbers (a negative one is refused, not wrapped).
bool trackInRange(long trackIndex) {
    return trackIndex >= 0 && static_cast<size_t>(trackIndex) < spine::AnimationState::kMaxTracks;
}

// The world vertices length the vertex list can serve (2 per vertex).
size_t worldLengthLimit(spine::VertexAttachment* attachment) {
    spine::Vector<size_t>& bones = attachment->getBones();
    if (bones.size() == 0) {
        return attachment->getVertices().size();
    }
    size_t vertices = 0;
    for (size_t i = 0; i < bones.size(); i += bones[i] + 1) {
        ++vertices;
    }
    return vertices * 2;
}

// The skeleton of a constraint: that of its first bone, else of its target.
template <typename Constraint>
spine::Skeleton* constraintSkeleton(Constraint* constraint) {
    if (constraint->getBones().size() > 0) {
        return &constraint->getBones()[0]->getSkeleton();
    }
    return nullptr;
}

// AnimationState
Checked<spine::TrackEntry*> stateSetAnimation(spine::AnimationState* self, long track, spine::Animation* animation,
                                              bool loop) {
    if (!trackInRange(track) || animation == nullptr ||
        !dataHoldsAnimation(self->getData()->getSkeletonData(), animation)) {
        return refuse<spine::TrackEntry*>();
    }
    return accept(self->setAnimation(static_cast<size_t>(track), animation, loop));
}
Checked<spine::TrackEntry*> stateSetAnimationByName(spine::AnimationState* self, long track,
                                                    const spine::String& name, bool loop) {
    spine::SkeletonData* data = self->getData()->getSkeletonData();
    if (!trackInRange(track) || data == nullptr || data->findAnimation(name) == nullptr) {
        return refuse<spine::TrackEntry*>();
    }
    return accept(self->setAnimation(static_cast<size_t>(track), name, loop));
}
Checked<spine::TrackEntry*> stateAddAnimation(spine::AnimationState* self, long track, spine::Animation* animation,
                                              bool loop, float delay) {
    if (!trackInRange(track) || animation == nullptr ||
        !dataHoldsAnimation(self->getData()->getSkeletonData(), animation)) {
        return refuse<spine::TrackEntry*>();
    }
    return accept(self->addAnimation(static_cast<size_t>(track), animation, loop, delay));
}
Checked<spine::TrackEntry*> stateAddAnimationByName(spine::AnimationState* self, long track,
                                                    const spine::String& name, bool loop, float delay) {
    spine::SkeletonData* data = self->getData()->getSkeletonData();
    if (!trackInRange(track) || data == nullptr || data->findAnimation(name) == nullptr) {
        return refuse<spine::TrackEntry*>();
    }
    return accept(self->addAnimation(static_cast<size_t>(track), name, loop, delay));
}
Checked<spine::TrackEntry*> stateSetEmptyAnimation(spine::AnimationState* self, long track, float mix) {
    if (!trackInRange(track)) {
        return refuse<spine::TrackEntry*>();
    }
    return accept(self->setEmptyAnimation(static_cast<size_t>(track), mix));
}
Checked<spine::TrackEntry*> stateAddEmptyAnimation(spine::AnimationState* self, long track, float mix, float delay) {
    if (!trackInRange(track)) {
        return refuse<spine::TrackEntry*>();
    }
    return accept(self->addEmptyAnimation(static_cast<size_t>(track), mix, delay));
}

// AnimationStateData
Checked<float> dataGetMix(spine::AnimationStateData* self, spine::Animation* from, spine::Animation* to) {
    if (from == nullptr || to == nullptr) {
        return refuse<float>();
    }
    return accept(self->getMix(from, to));
}
Checked<void> dataSetMix(spine::AnimationStateData* self, spine::Animation* from, spine::Animation* to, float duration) {
    if (from == nullptr || to == nullptr) {
        return refuse<void>();
    }
    self->setMix(from, to, duration);
    return accept();
}
Checked<void> dataSetMixByName(spine::AnimationStateData* self, const spine::String& from, const spine::String& to,
                               float duration) {
    spine::SkeletonData* data = self->getSkeletonData();
    if (data == nullptr || data->findAnimation(from) == nullptr || data->findAnimation(to) == nullptr) {
        return refuse<void>();
    }
    self->setMix(from, to, duration);
    return accept();
}

// Skeleton
Checked<spine::Attachment*> skeletonAttachmentByIndex(spine::Skeleton* self, int32_t slot, const spine::String& name) {
    return accept(self->getAttachment(slot, name));
}
Checked<spine::Attachment*> skeletonAttachmentByName(spine::Skeleton* self, const spine::String& slot,
                                                     const spine::String& name) {
    return accept(self->getAttachment(slot, name));
}
Checked<void> skeletonSetSkin(spine::Skeleton* self, spine::Skin* skin) {
    if (skin != nullptr && !self->getData()->getSkins().contains(skin)) {
        return refuse<void>();
    }
    self->setSkin(skin);
    return accept();
}
Checked<void> skeletonSetSkinByName(spine::Skeleton* self, const spine::String& name) {
    self->setSkin(name);
    return accept();
}

// Slot
Checked<void> slotSetAttachment(spine::Slot* self, spine::Attachment* attachment) {
    if (attachment != nullptr && !dataHoldsAttachment(self->getSkeleton().getData(), attachment)) {
        return refuse<void>();
    }
    self->setAttachment(attachment);
    return accept();
}

// SkeletonData
Checked<void> skeletonDataSetDefaultSkin(spine::SkeletonData* self, spine::Skin* skin) {
    if (skin != nullptr && !self->getSkins().contains(skin)) {
        return refuse<void>();
    }
    self->setDefaultSkin(skin);
    return accept();
}

// Skin. A skin deletes an attachment it drops when no other skin holds it,
// while a slot may still show it: every change a script makes to a skin
// keeps the attachments it drops until the engine cleans up.
template <typename Change>
void changeSkin(spine::Skin* skin, Change&& change) {
    std::vector<spine::Attachment*> held;
    spine::Skin::AttachmentMap::Entries entries = skin->getAttachments();
    while (entries.hasNext()) {
        spine::Attachment* attachment = entries.next()._attachment;
        if (attachment != nullptr) {
            attachment->reference();
            held.push_back(attachment);
        }
    }
    change();
    std::unordered_set<spine::Attachment*> kept;
    spine::Skin::AttachmentMap::Entries after = skin->getAttachments();
    while (after.hasNext()) {
        kept.insert(after.next()._attachment);
    }
    for (spine::Attachment* attachment : held) {
        if (kept.count(attachment) != 0 || attachment->getRefCount() > 1 || s_retired.count(attachment) != 0) {
            attachment->dereference();  // still held elsewhere
        } else {
            s_retired.insert(attachment);  // keeps the reference taken above
        }
    }
}
Checked<void> skinRemoveAttachment(spine::Skin* self, long slot, const spine::String& name) {
    changeSkin(self, [&] { self->removeAttachment(static_cast<size_t>(slot), name); });
    return accept();
}
Checked<void> skinSetAttachment(spine::Skin* self, long slot, const spine::String& name,
                                spine::Attachment* attachment) {
    if (attachment == nullptr || slot < 0 || static_cast<size_t>(slot) > spine::Skin::kMaxSlotIndex) {
        return refuse<void>();
    }
    changeSkin(self, [&] { self->setAttachment(static_cast<size_t>(slot), name, attachment); });
    s_scriptCopies.erase(attachment);
    if (s_retired.erase(attachment) != 0) {
        attachment->dereference();  // a skin holds it again
    }
    return accept();
}
Checked<void> skinAddSkin(spine::Skin* self, spine::Skin* other) {
    if (other == nullptr) {
        return refuse<void>();
    }
    changeSkin(self, [&] { self->addSkin(other); });
    return accept();
}
Checked<void> skinCopySkin(spine::Skin* self, spine::Skin* other) {
    if (other == nullptr) {
        return refuse<void>();
    }
    changeSkin(self, [&] { self->copySkin(other); });
    return accept();
}
Checked<spine::Vector<spine::String>> skinFindNames(spine::Skin* self, long slot, spine::Vector<spine::String>& names) {
    self->findNamesForSlot(static_cast<size_t>(slot), names);
    return accept(names);
}
Checked<spine::Vector<spine::Attachment*>> skinFindAttachments(spine::Skin* self, long slot,
                                                               spine::Vector<spine::Attachment*>& attachments) {
    self->findAttachmentsForSlot(static_cast<size_t>(slot), attachments);
    return accept(attachments);
}

// Attachments
Checked<spine::Attachment*> attachmentCopy(spine::Attachment* self) {
    spine::Attachment* made = self->copy();
    s_scriptCopies.insert(made);
    return accept(made);
}
Checked<spine::MeshAttachment*> meshNewLinkedMesh(spine::MeshAttachment* self) {
    spine::MeshAttachment* made = self->newLinkedMesh();
    s_scriptCopies.insert(made);
    return accept(made);
}
Checked<void> attachmentReference(spine::Attachment* self) {
    self->reference();
    ++s_scriptRefs[self];
    return accept();
}
Checked<void> attachmentDereference(spine::Attachment* self) {
    auto it = s_scriptRefs.find(self);
    if (it == s_scriptRefs.end()) {
        return refuse<void>();
    }
    self->dereference();
    if (--it->second == 0) {
        s_scriptRefs.erase(it);
    }
    return accept();
}
// A mesh keeps its UVs and triangles and a path its lengths: they take only
// vertex data of their own size.
bool keepsPerVertexLists(spine::VertexAttachment* attachment) {
    return attachment->getRTTI().instanceOf(spine::MeshAttachment::rtti) ||
           attachment->getRTTI().instanceOf(spine::PathAttachment::rtti);
}
Checked<void> vertexCopyTo(spine::VertexAttachment* self, spine::VertexAttachment* target) {
    if (target == nullptr ||
        (keepsPerVertexLists(target) && target->getWorldVerticesLength() != self->getWorldVerticesLength())) {
        return refuse<void>();
    }
    if (target != self) {
        self->copyTo(target);
    }
    return accept();
}
Checked<void> vertexSetWorldLength(spine::VertexAttachment* self, long length) {
    if (length < 0 || static_cast<size_t>(length) > worldLengthLimit(self)) {
        return refuse<void>();
    }
    self->setWorldVerticesLength(static_cast<size_t>(length));
    return accept();
}
Checked<void> meshSetParentMesh(spine::MeshAttachment* self, spine::MeshAttachment* parent) {
    // The UV list is not recomputed: a parent with more vertices than it serves is refused.
    if (parent == self || (parent != nullptr && parent->getWorldVerticesLength() > self->getUVs().size())) {
        return refuse<void>();
    }
    self->setParentMesh(parent);
    return accept();
}

// Constraints: the target must be there and belong to the same skeleton.
template <typename Constraint>
Checked<void> setBoneTarget(Constraint* self, spine::Bone* target) {
    spine::Skeleton* skeleton = constraintSkeleton(self);
    if (target == nullptr || skeleton == nullptr || &target->getSkeleton() != skeleton) {
        return refuse<void>();
    }
    self->setTarget(target);
    return accept();
}
Checked<void> ikSetTarget(spine::IkConstraint* self, spine::Bone* target) { return setBoneTarget(self, target); }
Checked<void> transformSetTarget(spine::TransformConstraint* self, spine::Bone* target) {
    return setBoneTarget(self, target);
}
Checked<void> pathSetTarget(spine::PathConstraint* self, spine::Slot* target) {
    spine::Skeleton* skeleton = constraintSkeleton(self);
    if (target == nullptr || skeleton == nullptr || &target->getSkeleton() != skeleton) {
        return refuse<void>();
    }
    self->setTarget(target);
    return accept();
}
// The order travels as the 32-bit value scripts see.
Checked<uint32_t> constraintDataGetOrder(spine::ConstraintData* self) {
    return accept(static_cast<uint32_t>(self->getOrder()));
}
Checked<void> constraintDataSetOrder(spine::ConstraintData* self, long order) {
    self->setOrder(static_cast<uint32_t>(static_cast<int32_t>(order)));
    return accept();
}

// Timelines: frame indexes inside the frame list.
template <typename T>
bool frameInRange(T* timeline, long frameIndex, size_t entries) {
    return frameIndex >= 0 && static_cast<size_t>(frameIndex) < timeline->getFrames().size() / entries;
}
Checked<void> rotateSetFrame(spine::RotateTimeline* self, int32_t frame, float time, float degrees) {
    if (!frameInRange(self, frame, spine::RotateTimeline::ENTRIES)) {
        return refuse<void>();
    }
    self->setFrame(frame, time, degrees);
    return accept();
}
Checked<void> translateSetFrame(spine::TranslateTimeline* self, int32_t frame, float time, float x, float y) {
    if (!frameInRange(self, frame, spine::TranslateTimeline::ENTRIES)) {
        return refuse<void>();
    }
    self->setFrame(frame, time, x, y);
    return accept();
}
Checked<void> colorSetFrame(spine::ColorTimeline* self, int32_t frame, float time, float r, float g, float b, float a) {
    if (!frameInRange(self, frame, spine::ColorTimeline::ENTRIES)) {
        return refuse<void>();
    }
    self->setFrame(frame, time, r, g, b, a);
    return accept();
}
Checked<void> twoColorSetFrame(spine::TwoColorTimeline* self, int32_t frame, float time, float r, float g, float b,
                               float a, float r2, float g2, float b2) {
    if (!frameInRange(self, frame, spine::TwoColorTimeline::ENTRIES)) {
        return refuse<void>();
    }
    self->setFrame(frame, time, r, g, b, a, r2, g2, b2);
    return accept();
}
Checked<void> ikSetFrame(spine::IkConstraintTimeline* self, int32_t frame, float time, float mix, float softness,
                         int32_t bend, bool compress, bool stretch) {
    if (!frameInRange(self, frame, spine::IkConstraintTimeline::ENTRIES)) {
        return refuse<void>();
    }
    self->setFrame(frame, time, mix, softness, bend, compress, stretch);
    return accept();
}
Checked<void> transformSetFrame(spine::TransformConstraintTimeline* self, long frame, float time, float rotate,
                                float translate, float scale, float shear) {
    if (!frameInRange(self, frame, spine::TransformConstraintTimeline::ENTRIES)) {
        return refuse<void>();
    }
    self->setFrame(static_cast<size_t>(frame), time, rotate, translate, scale, shear);
    return accept();
}
Checked<void> pathPositionSetFrame(spine::PathConstraintPositionTimeline* self, int32_t frame, float time, float value) {
    if (!frameInRange(self, frame, spine::PathConstraintPositionTimeline::ENTRIES)) {
        return refuse<void>();
    }
    self->setFrame(frame, time, value);
    return accept();
}
Checked<void> attachmentSetFrame(spine::AttachmentTimeline* self, int32_t frame, float time, const spine::String& name) {
    if (!frameInRange(self, frame, 1)) {
        return refuse<void>();
    }
    self->setFrame(frame, time, name);
    return accept();
}
// An event timeline owns its events: only the frame's own event may be set
// again (any other would end up deleted twice).
Checked<void> eventSetFrame(spine::EventTimeline* self, long frame, spine::Event* event) {
    if (event == nullptr || !frameInRange(self, frame, 1) || self->getEvents()[static_cast<size_t>(frame)] != event) {
        return refuse<void>();
    }
    self->setFrame(static_cast<size_t>(frame), event);
    return accept();
}
Checked<void> deformSetAttachment(spine::DeformTimeline* self, spine::VertexAttachment* attachment) {
    if (attachment == nullptr) {
        return refuse<void>();
    }
    self->setAttachment(attachment);
    return accept();
}
// Curve members address frames below the frame count minus one.
template <typename R, typename Call>
Checked<R> onCurve(spine::CurveTimeline* self, long frame, Call&& call) {
    if (frame < 0 || static_cast<size_t>(frame) + 1 >= self->getFrameCount()) {
        return refuse<R>();
    }
    if constexpr (std::is_void<R>::value) {
        call();
        return accept();
    } else {
        return accept(call());
    }
}
Checked<void> curveSetLinear(spine::CurveTimeline* self, long frame) {
    return onCurve<void>(self, frame, [&] { self->setLinear(static_cast<size_t>(frame)); });
}
Checked<void> curveSetStepped(spine::CurveTimeline* self, long frame) {
    return onCurve<void>(self, frame, [&] { self->setStepped(static_cast<size_t>(frame)); });
}
Checked<void> curveSetCurve(spine::CurveTimeline* self, long frame, float cx1, float cy1, float cx2, float cy2) {
    return onCurve<void>(self, frame, [&] { self->setCurve(static_cast<size_t>(frame), cx1, cy1, cx2, cy2); });
}
Checked<float> curveGetType(spine::CurveTimeline* self, long frame) {
    return onCurve<float>(self, frame, [&] { return self->getCurveType(static_cast<size_t>(frame)); });
}
Checked<float> curveGetPercent(spine::CurveTimeline* self, long frame, float percent) {
    return onCurve<float>(self, frame, [&] { return self->getCurvePercent(static_cast<size_t>(frame), percent); });
}

// SkeletonBounds: the polygon forms need a polygon.
Checked<spine::BoundingBoxAttachment*> boundsContainsPoint(spine::SkeletonBounds* self, float x, float y) {
    return accept(self->containsPoint(x, y));
}
Checked<bool> boundsPolygonContainsPoint(spine::SkeletonBounds* self, spine::Polygon* polygon, float x, float y) {
    if (polygon == nullptr) {
        return refuse<bool>();
    }
    return accept(self->containsPoint(polygon, x, y));
}
Checked<spine::BoundingBoxAttachment*> boundsIntersectsSegment(spine::SkeletonBounds* self, float x1, float y1,
                                                               float x2, float y2) {
    return accept(self->intersectsSegment(x1, y1, x2, y2));
}
Checked<bool> boundsPolygonIntersectsSegment(spine::SkeletonBounds* self, spine::Polygon* polygon, float x1, float y1,
                                             float x2, float y2) {
    if (polygon == nullptr) {
        return refuse<bool>();
    }
    return accept(self->intersectsSegment(polygon, x1, y1, x2, y2));
}

// Bone
Checked<void> boneUpdateWorld7(spine::Bone* self, float x, float y, float rotation, float scaleX, float scaleY,
                               float shearX, float shearY) {
    self->updateWorldTransform(x, y, rotation, scaleX, scaleY, shearX, shearY);
    return accept();
}
Checked<void> boneUpdateWorld0(spine::Bone* self) {
    self->updateWorldTransform();
    return accept();
}


}  // namespace
}  // namespace spinebind

namespace {

// Colour components (properties).
#define SPINE_COLOR_COMPONENT(c)                                                                   \
    bool js_tarvo2dx_spine_Color_get_##c(se::CallState& s) {                                     \
        const se::bind::Site site = SE_BIND_SITE_(js_tarvo2dx_spine_Color_get_##c);                         \
        spine::Color* self = se::bind::nativeThis<spine::Color>(s, site);                        \
        if (self == nullptr) {                                                                     \
            return false;                                                                          \
        }                                                                                          \
        s.rval().setFloat(self->c);                                                                \
        return true;                                                                               \
    }                                                                                              \
    bool js_tarvo2dx_spine_Color_set_##c(se::CallState& s) {                                     \
        const se::bind::Site site = SE_BIND_SITE_(js_tarvo2dx_spine_Color_set_##c);                         \
        spine::Color* self = se::bind::nativeThis<spine::Color>(s, site);                        \
        if (self == nullptr) {                                                                     \
            return false;                                                                          \
        }                                                                                          \
        float value = 0;                                                                           \
        if (s.args().empty() || !seval_to_float(s.args()[0], &value)) {                            \
            se::bind::reportBadNewValue(site);                                                     \
            return false;                                                                          \
        }                                                                                          \
        self->c = value;                                                                           \
        return true;                                                                               \
    }
SPINE_COLOR_COMPONENT(r)
SPINE_COLOR_COMPONENT(g)
SPINE_COLOR_COMPONENT(b)
SPINE_COLOR_COMPONENT(a)
#undef SPINE_COLOR_COMPONENT

}  // namespace

// ---- member tables ------------------------------------------------------------------

// Row shorthands: the binding name is js_tarvo2dx_spine_<Class>_<member>.
#define SP_M(Cls, name) SE_ROW_METHOD(#name, js_tarvo2dx_spine_##Cls##_##name, &spine::Cls::name)
#define SP_MP(Cls, name, ptr) SE_ROW_METHOD(#name, js_tarvo2dx_spine_##Cls##_##name, ptr)
#define SP_AS(Cls, name, ptr, RetAs, ...) \
    SE_ROW_METHOD_AS(#name, js_tarvo2dx_spine_##Cls##_##name, ptr, RetAs, ##__VA_ARGS__)
#define SP_G(Cls, name, fn)                                                        \
    SE_ROW_FN_(::se::bind::MemberKind::kFunction, #name, js_tarvo2dx_spine_##Cls##_##name, \
               ::spinebind::Guarded<&::spinebind::fn>::call(s, site))
#define SP_OV(Cls, name, ...)                                                      \
    SE_ROW_FN_(::se::bind::MemberKind::kFunction, #name, js_tarvo2dx_spine_##Cls##_##name, \
               ::spinebind::GuardedOverloads<__VA_ARGS__>::call(s, site))
#define SP_COLOR(Cls, name)                                                        \
    SE_ROW_FN_(::se::bind::MemberKind::kFunction, #name, js_tarvo2dx_spine_##Cls##_##name, \
               (::spinebind::OwnedColor<spine::Cls, &spine::Cls::name>::call(s, site)))
// A get/set pair.
#define SP_PAIR(Cls, Name) SP_M(Cls, get##Name), SP_M(Cls, set##Name)
// getPropertyId, bound on every timeline class.
#define SP_PROPERTY_ID(Cls) SP_MP(Cls, getPropertyId, &spine::Cls::getPropertyId)

namespace {

using spine::String;

// The class references, remade at every engine start.
#define SPINE_CLASS_REFS(Cls)                  \
    se::ScriptClass* jsb_spine_##Cls##_class = nullptr; \
    se::Object* jsb_spine_##Cls##_proto = nullptr;
SPINE_CLASS_REFS(Slot)
SPINE_CLASS_REFS(ConstraintData)
SPINE_CLASS_REFS(Polygon)
SPINE_CLASS_REFS(Attachment)
SPINE_CLASS_REFS(VertexAttachment)
SPINE_CLASS_REFS(VertexEffect)
SPINE_CLASS_REFS(JitterVertexEffect)
SPINE_CLASS_REFS(Timeline)
SPINE_CLASS_REFS(CurveTimeline)
SPINE_CLASS_REFS(IkConstraintTimeline)
SPINE_CLASS_REFS(Animation)
SPINE_CLASS_REFS(MeshAttachment)
SPINE_CLASS_REFS(TranslateTimeline)
SPINE_CLASS_REFS(ShearTimeline)
SPINE_CLASS_REFS(AttachmentTimeline)
SPINE_CLASS_REFS(PathConstraintMixTimeline)
SPINE_CLASS_REFS(PathConstraintPositionTimeline)
SPINE_CLASS_REFS(PathConstraintSpacingTimeline)
SPINE_CLASS_REFS(IkConstraintData)
SPINE_CLASS_REFS(SwirlVertexEffect)
SPINE_CLASS_REFS(AnimationStateData)
SPINE_CLASS_REFS(PointAttachment)
SPINE_CLASS_REFS(AnimationState)
SPINE_CLASS_REFS(TrackEntry)
SPINE_CLASS_REFS(BoneData)
SPINE_CLASS_REFS(ScaleTimeline)
SPINE_CLASS_REFS(SkeletonData)
SPINE_CLASS_REFS(PathAttachment)
SPINE_CLASS_REFS(TransformConstraint)
SPINE_CLASS_REFS(BoundingBoxAttachment)
SPINE_CLASS_REFS(ClippingAttachment)
SPINE_CLASS_REFS(DeformTimeline)
SPINE_CLASS_REFS(SkeletonBounds)
SPINE_CLASS_REFS(TransformConstraintData)
SPINE_CLASS_REFS(ColorTimeline)
SPINE_CLASS_REFS(PathConstraint)
SPINE_CLASS_REFS(TransformConstraintTimeline)
SPINE_CLASS_REFS(Bone)
SPINE_CLASS_REFS(EventTimeline)
SPINE_CLASS_REFS(Skeleton)
SPINE_CLASS_REFS(TwoColorTimeline)
SPINE_CLASS_REFS(Color)
SPINE_CLASS_REFS(DrawOrderTimeline)
SPINE_CLASS_REFS(RegionAttachment)
SPINE_CLASS_REFS(IkConstraint)
SPINE_CLASS_REFS(RotateTimeline)
SPINE_CLASS_REFS(SlotData)
SPINE_CLASS_REFS(Skin)
SPINE_CLASS_REFS(VertexEffectDelegate)
SPINE_CLASS_REFS(EventData)
SPINE_CLASS_REFS(Event)
SPINE_CLASS_REFS(PathConstraintData)
#undef SPINE_CLASS_REFS

const se::bind::Member kSlotMembers[] = {
    SP_M(Slot, getData),
    SP_M(Slot, getBone),
    SP_M(Slot, getSkeleton),
    SP_M(Slot, getAttachment),
    SP_G(Slot, setAttachment, slotSetAttachment),
    SP_M(Slot, getAttachmentTime),
    SP_M(Slot, setAttachmentTime),
    SP_COLOR(Slot, getColor),
    SP_COLOR(Slot, getDarkColor),
    SP_M(Slot, hasDarkColor),
    SP_M(Slot, getDeform),
    SP_M(Slot, setToSetupPose),
};

const se::bind::Member kConstraintDataMembers[] = {
    SP_M(ConstraintData, getName),
    SP_G(ConstraintData, getOrder, constraintDataGetOrder),
    SP_G(ConstraintData, setOrder, constraintDataSetOrder),
    SP_M(ConstraintData, isSkinRequired),
    SP_M(ConstraintData, setSkinRequired),
};

const se::bind::Member kAttachmentMembers[] = {
    SP_G(Attachment, copy, attachmentCopy),
    SP_M(Attachment, getName),
    SP_M(Attachment, getRefCount),
    SP_G(Attachment, reference, attachmentReference),
    SP_G(Attachment, dereference, attachmentDereference),
};

const se::bind::Member kVertexAttachmentMembers[] = {
    SP_G(VertexAttachment, copyTo, vertexCopyTo),
    SP_M(VertexAttachment, getDeformAttachment),
    SP_M(VertexAttachment, setDeformAttachment),
    SP_M(VertexAttachment, getId),
    SP_M(VertexAttachment, getVertices),
    SP_M(VertexAttachment, getWorldVerticesLength),
    SP_G(VertexAttachment, setWorldVerticesLength, vertexSetWorldLength),
};

const se::bind::Member kJitterVertexEffectMembers[] = {
    SP_PAIR(JitterVertexEffect, JitterX),
    SP_PAIR(JitterVertexEffect, JitterY),
};

const se::bind::Member kTimelineMembers[] = {
    SP_PROPERTY_ID(Timeline),
};

const se::bind::Member kCurveTimelineMembers[] = {
    SP_PROPERTY_ID(CurveTimeline),
    SP_M(CurveTimeline, getFrameCount),
    SP_G(CurveTimeline, setLinear, curveSetLinear),
    SP_G(CurveTimeline, setStepped, curveSetStepped),
    SP_G(CurveTimeline, setCurve, curveSetCurve),
    SP_G(CurveTimeline, getCurveType, curveGetType),
    SP_G(CurveTimeline, getCurvePercent, curveGetPercent),
};

const se::bind::Member kIkConstraintTimelineMembers[] = {
    SP_PROPERTY_ID(IkConstraintTimeline),
    SP_G(IkConstraintTimeline, setFrame, ikSetFrame),
};

const se::bind::Member kAnimationMembers[] = {
    SP_M(Animation, getName),
    SP_M(Animation, getDuration),
    SP_M(Animation, setDuration),
    SP_M(Animation, getTimelines),
    SP_M(Animation, hasTimeline),
};

const se::bind::Member kMeshAttachmentMembers[] = {
    SP_G(MeshAttachment, copy, attachmentCopy),
    SP_G(MeshAttachment, newLinkedMesh, meshNewLinkedMesh),
    SP_M(MeshAttachment, getParentMesh),
    SP_G(MeshAttachment, setParentMesh, meshSetParentMesh),
    SP_M(MeshAttachment, updateUVs),
    SP_M(MeshAttachment, getPath),
    SP_M(MeshAttachment, setPath),
    SP_COLOR(MeshAttachment, getColor),
    SP_M(MeshAttachment, getRegionUVs),
    SP_M(MeshAttachment, getUVs),
    SP_M(MeshAttachment, getTriangles),
    SP_M(MeshAttachment, getEdges),
    SP_PAIR(MeshAttachment, Width),
    SP_PAIR(MeshAttachment, Height),
    SP_PAIR(MeshAttachment, RegionU),
    SP_PAIR(MeshAttachment, RegionV),
    SP_PAIR(MeshAttachment, RegionU2),
    SP_PAIR(MeshAttachment, RegionV2),
    SP_PAIR(MeshAttachment, RegionOffsetX),
    SP_PAIR(MeshAttachment, RegionOffsetY),
    SP_PAIR(MeshAttachment, RegionWidth),
    SP_PAIR(MeshAttachment, RegionHeight),
    SP_PAIR(MeshAttachment, RegionOriginalWidth),
    SP_PAIR(MeshAttachment, RegionOriginalHeight),
    SP_PAIR(MeshAttachment, HullLength),
    SP_PAIR(MeshAttachment, RegionDegrees),
    SP_PAIR(MeshAttachment, RegionRotate),
};

const se::bind::Member kTranslateTimelineMembers[] = {
    SP_PROPERTY_ID(TranslateTimeline),
    SP_G(TranslateTimeline, setFrame, translateSetFrame),
};

const se::bind::Member kShearTimelineMembers[] = {
    SP_PROPERTY_ID(ShearTimeline),
};

const se::bind::Member kAttachmentTimelineMembers[] = {
    SP_PROPERTY_ID(AttachmentTimeline),
    SP_M(AttachmentTimeline, getFrameCount),
    SP_M(AttachmentTimeline, getFrames),
    SP_M(AttachmentTimeline, getAttachmentNames),
    SP_AS(AttachmentTimeline, getSlotIndex, &spine::AttachmentTimeline::getSlotIndex, uint32_t),
    SP_AS(AttachmentTimeline, setSlotIndex, &spine::AttachmentTimeline::setSlotIndex, void, long),
    SP_G(AttachmentTimeline, setFrame, attachmentSetFrame),
};

const se::bind::Member kPathConstraintMixTimelineMembers[] = {
    SP_PROPERTY_ID(PathConstraintMixTimeline),
};

const se::bind::Member kPathConstraintPositionTimelineMembers[] = {
    SP_PROPERTY_ID(PathConstraintPositionTimeline),
    SP_G(PathConstraintPositionTimeline, setFrame, pathPositionSetFrame),
};

const se::bind::Member kPathConstraintSpacingTimelineMembers[] = {
    SP_PROPERTY_ID(PathConstraintSpacingTimeline),
};

const se::bind::Member kIkConstraintDataMembers[] = {
    SP_M(IkConstraintData, getBones),
    SP_PAIR(IkConstraintData, Target),
    SP_PAIR(IkConstraintData, BendDirection),
    SP_PAIR(IkConstraintData, Compress),
    SP_PAIR(IkConstraintData, Stretch),
    SP_PAIR(IkConstraintData, Uniform),
    SP_PAIR(IkConstraintData, Mix),
    SP_PAIR(IkConstraintData, Softness),
};

const se::bind::Member kSwirlVertexEffectMembers[] = {
    SP_PAIR(SwirlVertexEffect, CenterX),
    SP_PAIR(SwirlVertexEffect, CenterY),
    SP_PAIR(SwirlVertexEffect, Radius),
    SP_PAIR(SwirlVertexEffect, Angle),
    SP_PAIR(SwirlVertexEffect, WorldX),
    SP_PAIR(SwirlVertexEffect, WorldY),
};

const se::bind::Member kAnimationStateDataMembers[] = {
    SP_PAIR(AnimationStateData, DefaultMix),
    SP_G(AnimationStateData, getMix, dataGetMix),
    SP_OV(AnimationStateData, setMix, &spinebind::dataSetMix, &spinebind::dataSetMixByName),
    SP_M(AnimationStateData, getSkeletonData),
};

const se::bind::Member kPointAttachmentMembers[] = {
    SP_G(PointAttachment, copy, attachmentCopy),
    SP_PAIR(PointAttachment, X),
    SP_PAIR(PointAttachment, Y),
    SP_PAIR(PointAttachment, Rotation),
};

const se::bind::Member kAnimationStateMembers[] = {
    SP_OV(AnimationState, setAnimation, &spinebind::stateSetAnimation, &spinebind::stateSetAnimationByName),
    SP_OV(AnimationState, addAnimation, &spinebind::stateAddAnimation, &spinebind::stateAddAnimationByName),
    SP_G(AnimationState, setEmptyAnimation, stateSetEmptyAnimation),
    SP_G(AnimationState, addEmptyAnimation, stateAddEmptyAnimation),
    SP_M(AnimationState, setEmptyAnimations),
    SP_AS(AnimationState, clearTrack, &spine::AnimationState::clearTrack, void, long),
    SP_M(AnimationState, clearTracks),
    SP_AS(AnimationState, getCurrent, &spine::AnimationState::getCurrent, void, long),
    SP_M(AnimationState, getTracks),
    SP_M(AnimationState, getData),
    SP_PAIR(AnimationState, TimeScale),
    SP_M(AnimationState, update),
    SP_M(AnimationState, disableQueue),
    SP_M(AnimationState, enableQueue),
};

const se::bind::Member kTrackEntryMembers[] = {
    SP_PAIR(TrackEntry, Alpha),
    SP_PAIR(TrackEntry, AnimationEnd),
    SP_PAIR(TrackEntry, AnimationLast),
    SP_PAIR(TrackEntry, AnimationStart),
    SP_PAIR(TrackEntry, AttachmentThreshold),
    SP_PAIR(TrackEntry, Delay),
    SP_PAIR(TrackEntry, DrawOrderThreshold),
    SP_PAIR(TrackEntry, EventThreshold),
    SP_PAIR(TrackEntry, MixDuration),
    SP_PAIR(TrackEntry, MixTime),
    SP_PAIR(TrackEntry, TimeScale),
    SP_PAIR(TrackEntry, TrackEnd),
    SP_PAIR(TrackEntry, TrackTime),
    SP_M(TrackEntry, getAnimationTime),
    SP_PAIR(TrackEntry, HoldPrevious),
    SP_PAIR(TrackEntry, Loop),
    SP_M(TrackEntry, isComplete),
    SP_M(TrackEntry, getNext),
    SP_M(TrackEntry, getMixingFrom),
    SP_M(TrackEntry, getMixingTo),
    SP_M(TrackEntry, getAnimation),
    SP_M(TrackEntry, getTrackIndex),
    SP_PAIR(TrackEntry, MixBlend),
    SP_M(TrackEntry, resetRotationDirections),
};

const se::bind::Member kBoneDataMembers[] = {
    SP_M(BoneData, getIndex),
    SP_M(BoneData, getName),
    SP_M(BoneData, getParent),
    SP_PAIR(BoneData, Length),
    SP_PAIR(BoneData, X),
    SP_PAIR(BoneData, Y),
    SP_PAIR(BoneData, Rotation),
    SP_PAIR(BoneData, ScaleX),
    SP_PAIR(BoneData, ScaleY),
    SP_PAIR(BoneData, ShearX),
    SP_PAIR(BoneData, ShearY),
    SP_PAIR(BoneData, TransformMode),
    SP_M(BoneData, isSkinRequired),
    SP_M(BoneData, setSkinRequired),
};

const se::bind::Member kScaleTimelineMembers[] = {
    SP_PROPERTY_ID(ScaleTimeline),
};

const se::bind::Member kSkeletonDataMembers[] = {
    SP_M(SkeletonData, findBone),
    SP_M(SkeletonData, findBoneIndex),
    SP_M(SkeletonData, findSlot),
    SP_M(SkeletonData, findSlotIndex),
    SP_M(SkeletonData, findSkin),
    SP_M(SkeletonData, findEvent),
    SP_M(SkeletonData, findAnimation),
    SP_M(SkeletonData, findIkConstraint),
    SP_M(SkeletonData, findTransformConstraint),
    SP_M(SkeletonData, findPathConstraint),
    SP_M(SkeletonData, findPathConstraintIndex),
    SP_M(SkeletonData, getBones),
    SP_M(SkeletonData, getSlots),
    SP_M(SkeletonData, getSkins),
    SP_M(SkeletonData, getEvents),
    SP_M(SkeletonData, getAnimations),
    SP_M(SkeletonData, getIkConstraints),
    SP_M(SkeletonData, getTransformConstraints),
    SP_M(SkeletonData, getPathConstraints),
    SP_PAIR(SkeletonData, Name),
    SP_PAIR(SkeletonData, Hash),
    SP_PAIR(SkeletonData, Version),
    SP_PAIR(SkeletonData, ImagesPath),
    SP_PAIR(SkeletonData, AudioPath),
    SP_PAIR(SkeletonData, X),
    SP_PAIR(SkeletonData, Y),
    SP_PAIR(SkeletonData, Width),
    SP_PAIR(SkeletonData, Height),
    SP_PAIR(SkeletonData, Fps),
    SP_M(SkeletonData, getDefaultSkin),
    SP_G(SkeletonData, setDefaultSkin, skeletonDataSetDefaultSkin),
};

const se::bind::Member kPathAttachmentMembers[] = {
    SP_G(PathAttachment, copy, attachmentCopy),
    SP_M(PathAttachment, getLengths),
    SP_M(PathAttachment, isClosed),
    SP_M(PathAttachment, setClosed),
    SP_M(PathAttachment, isConstantSpeed),
    SP_M(PathAttachment, setConstantSpeed),
};

const se::bind::Member kTransformConstraintMembers[] = {
    SP_M(TransformConstraint, getData),
    SP_M(TransformConstraint, getBones),
    SP_M(TransformConstraint, getTarget),
    SP_G(TransformConstraint, setTarget, transformSetTarget),
    SP_PAIR(TransformConstraint, RotateMix),
    SP_PAIR(TransformConstraint, TranslateMix),
    SP_PAIR(TransformConstraint, ScaleMix),
    SP_PAIR(TransformConstraint, ShearMix),
    SP_M(TransformConstraint, getOrder),
    SP_M(TransformConstraint, isActive),
    SP_M(TransformConstraint, setActive),
    SP_MP(TransformConstraint, apply, static_cast<void (spine::TransformConstraint::*)()>(&spine::TransformConstraint::apply)),
    SP_M(TransformConstraint, update),
};

const se::bind::Member kBoundingBoxAttachmentMembers[] = {
    SP_G(BoundingBoxAttachment, copy, attachmentCopy),
};

const se::bind::Member kClippingAttachmentMembers[] = {
    SP_G(ClippingAttachment, copy, attachmentCopy),
    SP_PAIR(ClippingAttachment, EndSlot),
};

const se::bind::Member kDeformTimelineMembers[] = {
    SP_PROPERTY_ID(DeformTimeline),
    SP_M(DeformTimeline, getFrames),
    SP_PAIR(DeformTimeline, SlotIndex),
    SP_M(DeformTimeline, getAttachment),
    SP_G(DeformTimeline, setAttachment, deformSetAttachment),
};

const se::bind::Member kSkeletonBoundsMembers[] = {
    SP_M(SkeletonBounds, aabbcontainsPoint),
    SP_M(SkeletonBounds, aabbintersectsSegment),
    SP_OV(SkeletonBounds, containsPoint, &spinebind::boundsContainsPoint, &spinebind::boundsPolygonContainsPoint),
    SP_OV(SkeletonBounds, intersectsSegment, &spinebind::boundsPolygonIntersectsSegment,
          &spinebind::boundsIntersectsSegment),
    SP_M(SkeletonBounds, getPolygon),
    SP_M(SkeletonBounds, getWidth),
    SP_M(SkeletonBounds, getHeight),
};

const se::bind::Member kTransformConstraintDataMembers[] = {
    SP_M(TransformConstraintData, getBones),
    SP_M(TransformConstraintData, getTarget),
    SP_M(TransformConstraintData, getRotateMix),
    SP_M(TransformConstraintData, getTranslateMix),
    SP_M(TransformConstraintData, getScaleMix),
    SP_M(TransformConstraintData, getShearMix),
    SP_M(TransformConstraintData, getOffsetRotation),
    SP_M(TransformConstraintData, getOffsetX),
    SP_M(TransformConstraintData, getOffsetY),
    SP_M(TransformConstraintData, getOffsetScaleX),
    SP_M(TransformConstraintData, getOffsetScaleY),
    SP_M(TransformConstraintData, getOffsetShearY),
    SP_M(TransformConstraintData, isLocal),
    SP_M(TransformConstraintData, isRelative),
};

const se::bind::Member kColorTimelineMembers[] = {
    SP_PROPERTY_ID(ColorTimeline),
    SP_M(ColorTimeline, getFrames),
    SP_PAIR(ColorTimeline, SlotIndex),
    SP_G(ColorTimeline, setFrame, colorSetFrame),
};

const se::bind::Member kPathConstraintMembers[] = {
    SP_M(PathConstraint, getData),
    SP_M(PathConstraint, getBones),
    SP_M(PathConstraint, getTarget),
    SP_G(PathConstraint, setTarget, pathSetTarget),
    SP_PAIR(PathConstraint, Position),
    SP_PAIR(PathConstraint, Spacing),
    SP_PAIR(PathConstraint, RotateMix),
    SP_PAIR(PathConstraint, TranslateMix),
    SP_M(PathConstraint, getOrder),
    SP_M(PathConstraint, isActive),
    SP_M(PathConstraint, setActive),
    SP_MP(PathConstraint, apply, static_cast<void (spine::PathConstraint::*)()>(&spine::PathConstraint::apply)),
    SP_M(PathConstraint, update),
};

const se::bind::Member kTransformConstraintTimelineMembers[] = {
    SP_PROPERTY_ID(TransformConstraintTimeline),
    SP_G(TransformConstraintTimeline, setFrame, transformSetFrame),
};

const se::bind::Member kBoneMembers[] = {
    SP_PAIR(Bone, X),
    SP_PAIR(Bone, Y),
    SP_PAIR(Bone, Rotation),
    SP_PAIR(Bone, ScaleX),
    SP_PAIR(Bone, ScaleY),
    SP_PAIR(Bone, ShearX),
    SP_PAIR(Bone, ShearY),
    SP_PAIR(Bone, AX),
    SP_PAIR(Bone, AY),
    SP_PAIR(Bone, AppliedRotation),
    SP_PAIR(Bone, AScaleX),
    SP_PAIR(Bone, AScaleY),
    SP_PAIR(Bone, AShearX),
    SP_PAIR(Bone, AShearY),
    SP_PAIR(Bone, A),
    SP_PAIR(Bone, B),
    SP_PAIR(Bone, C),
    SP_PAIR(Bone, D),
    SP_PAIR(Bone, WorldX),
    SP_PAIR(Bone, WorldY),
    SP_M(Bone, getWorldRotationX),
    SP_M(Bone, getWorldRotationY),
    SP_M(Bone, getWorldScaleX),
    SP_M(Bone, getWorldScaleY),
    SP_M(Bone, getWorldToLocalRotationX),
    SP_M(Bone, getWorldToLocalRotationY),
    SP_M(Bone, getChildren),
    SP_M(Bone, getParent),
    SP_M(Bone, getData),
    SP_M(Bone, getSkeleton),
    SP_M(Bone, isActive),
    SP_M(Bone, setActive),
    SP_M(Bone, isAppliedValid),
    SP_M(Bone, setAppliedValid),
    SP_M(Bone, rotateWorld),
    SP_M(Bone, setToSetupPose),
    SP_M(Bone, update),
    SP_OV(Bone, updateWorldTransform, &spinebind::boneUpdateWorld7, &spinebind::boneUpdateWorld0),
    SE_ROW_STATIC("isYDown", js_tarvo2dx_spine_Bone_isYDown, &spine::Bone::isYDown),
    SE_ROW_STATIC("setYDown", js_tarvo2dx_spine_Bone_setYDown, &spine::Bone::setYDown),
};

const se::bind::Member kEventTimelineMembers[] = {
    SP_PROPERTY_ID(EventTimeline),
    SP_M(EventTimeline, getFrameCount),
    SP_M(EventTimeline, getFrames),
    SP_M(EventTimeline, getEvents),
    SP_G(EventTimeline, setFrame, eventSetFrame),
};

const se::bind::Member kSkeletonMembers[] = {
    SP_M(Skeleton, findBone),
    SP_M(Skeleton, findBoneIndex),
    SP_M(Skeleton, findSlot),
    SP_M(Skeleton, findSlotIndex),
    SP_M(Skeleton, findIkConstraint),
    SP_M(Skeleton, findTransformConstraint),
    SP_M(Skeleton, findPathConstraint),
    SP_OV(Skeleton, getAttachment, &spinebind::skeletonAttachmentByIndex, &spinebind::skeletonAttachmentByName),
    SP_M(Skeleton, setAttachment),
    SP_M(Skeleton, getSkin),
    SP_OV(Skeleton, setSkin, &spinebind::skeletonSetSkin, &spinebind::skeletonSetSkinByName),
    SP_M(Skeleton, setToSetupPose),
    SP_M(Skeleton, setBonesToSetupPose),
    SP_M(Skeleton, setSlotsToSetupPose),
    SP_M(Skeleton, updateCache),
    SP_M(Skeleton, updateWorldTransform),
    SP_M(Skeleton, printUpdateCache),
    SP_M(Skeleton, update),
    SP_PAIR(Skeleton, X),
    SP_PAIR(Skeleton, Y),
    SP_PAIR(Skeleton, ScaleX),
    SP_PAIR(Skeleton, ScaleY),
    SP_PAIR(Skeleton, Time),
    SP_M(Skeleton, setPosition),
    SP_COLOR(Skeleton, getColor),
    SP_M(Skeleton, getData),
    SP_M(Skeleton, getRootBone),
    SP_M(Skeleton, getBones),
    SP_M(Skeleton, getSlots),
    SP_M(Skeleton, getDrawOrder),
    SP_M(Skeleton, getIkConstraints),
    SP_M(Skeleton, getTransformConstraints),
    SP_M(Skeleton, getPathConstraints),
    SP_M(Skeleton, getUpdateCacheList),
};

const se::bind::Member kTwoColorTimelineMembers[] = {
    SP_PROPERTY_ID(TwoColorTimeline),
    SP_PAIR(TwoColorTimeline, SlotIndex),
    SP_G(TwoColorTimeline, setFrame, twoColorSetFrame),
};

const se::bind::Member kColorMembers[] = {
    SE_ROW_PROPERTY_FUNCS("r", js_tarvo2dx_spine_Color_get_r, js_tarvo2dx_spine_Color_set_r),
    SE_ROW_PROPERTY_FUNCS("g", js_tarvo2dx_spine_Color_get_g, js_tarvo2dx_spine_Color_set_g),
    SE_ROW_PROPERTY_FUNCS("b", js_tarvo2dx_spine_Color_get_b, js_tarvo2dx_spine_Color_set_b),
    SE_ROW_PROPERTY_FUNCS("a", js_tarvo2dx_spine_Color_get_a, js_tarvo2dx_spine_Color_set_a),
    SP_M(Color, clamp),
};

const se::bind::Member kDrawOrderTimelineMembers[] = {
    SP_PROPERTY_ID(DrawOrderTimeline),
    SP_M(DrawOrderTimeline, getFrameCount),
    SP_M(DrawOrderTimeline, getFrames),
};

const se::bind::Member kRegionAttachmentMembers[] = {
    SP_G(RegionAttachment, copy, attachmentCopy),
    SP_PAIR(RegionAttachment, X),
    SP_PAIR(RegionAttachment, Y),
    SP_PAIR(RegionAttachment, Rotation),
    SP_PAIR(RegionAttachment, ScaleX),
    SP_PAIR(RegionAttachment, ScaleY),
    SP_PAIR(RegionAttachment, Width),
    SP_PAIR(RegionAttachment, Height),
    SP_PAIR(RegionAttachment, RegionOffsetX),
    SP_PAIR(RegionAttachment, RegionOffsetY),
    SP_PAIR(RegionAttachment, RegionWidth),
    SP_PAIR(RegionAttachment, RegionHeight),
    SP_PAIR(RegionAttachment, RegionOriginalWidth),
    SP_PAIR(RegionAttachment, RegionOriginalHeight),
    SP_M(RegionAttachment, getOffset),
    SP_M(RegionAttachment, updateOffset),
    SP_M(RegionAttachment, getUVs),
    SP_M(RegionAttachment, setUVs),
    SP_M(RegionAttachment, getPath),
    SP_M(RegionAttachment, setPath),
    SP_COLOR(RegionAttachment, getColor),
};

const se::bind::Member kIkConstraintMembers[] = {
    SP_M(IkConstraint, getData),
    SP_M(IkConstraint, getBones),
    SP_M(IkConstraint, getTarget),
    SP_G(IkConstraint, setTarget, ikSetTarget),
    SP_PAIR(IkConstraint, BendDirection),
    SP_PAIR(IkConstraint, Compress),
    SP_PAIR(IkConstraint, Stretch),
    SP_PAIR(IkConstraint, Mix),
    SP_PAIR(IkConstraint, Softness),
    SP_M(IkConstraint, getOrder),
    SP_M(IkConstraint, isActive),
    SP_M(IkConstraint, setActive),
    SP_M(IkConstraint, update),
};

const se::bind::Member kRotateTimelineMembers[] = {
    SP_PROPERTY_ID(RotateTimeline),
    SP_M(RotateTimeline, getFrames),
    SP_PAIR(RotateTimeline, BoneIndex),
    SP_G(RotateTimeline, setFrame, rotateSetFrame),
};

const se::bind::Member kSlotDataMembers[] = {
    SP_M(SlotData, getIndex),
    SP_M(SlotData, getName),
    SP_M(SlotData, getBoneData),
    SP_COLOR(SlotData, getColor),
    SP_COLOR(SlotData, getDarkColor),
    SP_PAIR(SlotData, AttachmentName),
    SP_PAIR(SlotData, BlendMode),
    SP_M(SlotData, hasDarkColor),
    SP_M(SlotData, setHasDarkColor),
};

const se::bind::Member kSkinMembers[] = {
    SP_M(Skin, getName),
    SP_AS(Skin, getAttachment, &spine::Skin::getAttachment, void, long, spine::String),
    SP_G(Skin, setAttachment, skinSetAttachment),
    SP_G(Skin, removeAttachment, skinRemoveAttachment),
    SP_G(Skin, addSkin, skinAddSkin),
    SP_G(Skin, copySkin, skinCopySkin),
    SP_M(Skin, getBones),
    SP_M(Skin, getConstraints),
    SP_G(Skin, findNamesForSlot, skinFindNames),
    SP_G(Skin, findAttachmentsForSlot, skinFindAttachments),
};

const se::bind::Member kVertexEffectDelegateMembers[] = {
    SE_ROW_CONSTRUCTOR_DEFAULT(js_tarvo2dx_spine_VertexEffectDelegate_constructor, jsb_spine_VertexEffectDelegate_class,
                               spine::VertexEffectDelegate),
    SP_M(VertexEffectDelegate, clear),
    SP_M(VertexEffectDelegate, getEffectType),
    SP_M(VertexEffectDelegate, getVertexEffect),
    SP_M(VertexEffectDelegate, getJitterVertexEffect),
    SP_M(VertexEffectDelegate, getSwirlVertexEffect),
    SP_M(VertexEffectDelegate, initJitter),
    SP_M(VertexEffectDelegate, initSwirlWithPow),
    SP_M(VertexEffectDelegate, initSwirlWithPowOut),
    SE_ROW_FINALIZER(js_spine_VertexEffectDelegate_finalize, spine::VertexEffectDelegate),
};

const se::bind::Member kEventDataMembers[] = {
    SP_M(EventData, getName),
    SP_PAIR(EventData, IntValue),
    SP_PAIR(EventData, FloatValue),
    SP_PAIR(EventData, StringValue),
    SP_PAIR(EventData, AudioPath),
    SP_PAIR(EventData, Volume),
    SP_PAIR(EventData, Balance),
};

const se::bind::Member kEventMembers[] = {
    SP_M(Event, getTime),
    SP_M(Event, getData),
    SP_PAIR(Event, IntValue),
    SP_PAIR(Event, FloatValue),
    SP_PAIR(Event, StringValue),
    SP_PAIR(Event, Volume),
    SP_PAIR(Event, Balance),
};

const se::bind::Member kPathConstraintDataMembers[] = {
    SP_M(PathConstraintData, getBones),
    SP_PAIR(PathConstraintData, Target),
    SP_PAIR(PathConstraintData, PositionMode),
    SP_PAIR(PathConstraintData, SpacingMode),
    SP_PAIR(PathConstraintData, RotateMode),
    SP_PAIR(PathConstraintData, OffsetRotation),
    SP_PAIR(PathConstraintData, Position),
    SP_PAIR(PathConstraintData, Spacing),
    SP_PAIR(PathConstraintData, RotateMix),
    SP_PAIR(PathConstraintData, TranslateMix),
};

}  // namespace

// ---- engine-support classes ----------------------------------------------------------

namespace spinebind {
namespace {

// The engine-support classes, remade at every engine start.

se::ScriptClass* jsb_spine_SkeletonRenderer_class = nullptr;
se::Object* jsb_spine_SkeletonRenderer_proto = nullptr;
se::ScriptClass* jsb_spine_SkeletonAnimation_class = nullptr;
se::Object* jsb_spine_SkeletonAnimation_proto = nullptr;
se::ScriptClass* jsb_spine_SkeletonCacheAnimation_class = nullptr;
se::Object* jsb_spine_SkeletonCacheAnimation_proto = nullptr;
se::ScriptClass* jsb_spine_SkeletonCacheMgr_class = nullptr;
se::Object* jsb_spine_SkeletonCacheMgr_proto = nullptr;
se::ScriptClass* jsb_spine_SkeletonDataMgr_class = nullptr;
se::Object* jsb_spine_SkeletonDataMgr_proto = nullptr;
se::ScriptClass* jsb_spine_AttachUtilBase_class = nullptr;
se::Object* jsb_spine_AttachUtilBase_proto = nullptr;
se::ScriptClass* jsb_spine_RealTimeAttachUtil_class = nullptr;
se::Object* jsb_spine_RealTimeAttachUtil_proto = nullptr;
se::ScriptClass* jsb_spine_CacheModeAttachUtil_class = nullptr;
se::Object* jsb_spine_CacheModeAttachUtil_proto = nullptr;
se::ScriptClass* jsb_spine_SkeletonCache_class = nullptr;


// Guarded with trailing defaults (count between the required and the full
// number of arguments).
template <auto F>
struct GuardedDefaults;

template <typename C, typename R, typename... A, Checked<R> (*F)(C*, A...)>
struct GuardedDefaults<F> {
    template <typename... D>
    static bool call(se::CallState& s, const Site& site, D... defaults) {
        C* self = se::bind::nativeThis<C>(s, site);
        if (self == nullptr) {
            return false;
        }
        Checked<R> result;
        if (!se::bind::invoke<void, A...>(
                s, site, [self, &result](auto&... a) { result = F(self, a...); }, std::make_tuple(defaults...))) {
            return false;
        }
        if (!result.ok) {
            se::bind::reportBadArguments(site);
            return false;
        }
        return storeChecked(result, s, site);
    }
};

// A script function a native object calls back: the function and the
// native owner whose listener it is. The function is kept alive through the
// owner's script object (property "__spineListeners", and the owner's
// native-reference list), not rooted: once the owner's script object is gone
// the function may go too. A call reaches script only while the owner still
// has its script object and the held function's rule allows it (never during
// garbage collection or clean-up). The holder itself stays alive while a
// call runs (se::HeldFunction), so a listener may replace or clear itself.
struct ScriptCallback {
    void* owner;
    std::shared_ptr<se::HeldFunction> function;

    // The owner's script object when a call may reach script now.
    se::Object* receiver() const {
        if (!function->isCallable()) {
            return nullptr;
        }
        auto it = se::NativeObjectMap::find(owner);
        return it == se::NativeObjectMap::end() || it->second->isReleased() ? nullptr : it->second;
    }
};

// Nesting depth of listener calls per native owner: state-freeing calls made
// from inside one wait until the owner's deliveries are over.
std::unordered_map<void*, int> s_delivering;

struct DeliveryScope {
    explicit DeliveryScope(void* owner) : _owner(owner) { ++s_delivering[owner]; }
    ~DeliveryScope() {
        auto it = s_delivering.find(_owner);
        if (it != s_delivering.end() && --it->second <= 0) {
            s_delivering.erase(it);
        }
    }
    void* _owner;
};

bool isDelivering(void* owner) { return s_delivering.count(owner) != 0; }

// Keeps `function` (or nothing) under `key` on the owner's script object and
// lets the function held there before go.
void holdThroughOwner(se::Object* owner, const std::string& key, se::Object* function) {
    se::Value holder;
    if (!owner->getProperty("__spineListeners", &holder) || !holder.isObject()) {
        if (function == nullptr) {
            return;
        }
        se::Object* created = se::Object::createPlainObject();
        holder.setObject(created);
        created->decRef();
        owner->setProperty("__spineListeners", holder);
    }
    se::Value previous;
    if (holder.toObject()->getProperty(key.c_str(), &previous) && previous.isObject()) {
        if (function != nullptr && previous.toObject()->strictEquals(function)) {
            return;
        }
        owner->detachObject(previous.toObject());
    }
    if (function != nullptr) {
        holder.toObject()->setProperty(key.c_str(), se::Value(function));
        owner->attachObject(function);
    } else {
        holder.toObject()->deleteProperty(key.c_str());
    }
}

// The callback for `value` set through `self` (null for a value that is not
// a function), the function held through the owner under `key`.
std::shared_ptr<ScriptCallback> makeCallback(se::CallState& s, void* owner, const std::string& key,
                                             const se::Value& value) {
    se::Object* self = s.thisObject();
    const bool callable = value.isObject() && value.toObject()->isFunction();
    if (self != nullptr) {
        holdThroughOwner(self, key, callable ? value.toObject() : nullptr);
    }
    if (!callable) {
        return nullptr;
    }
    return std::make_shared<ScriptCallback>(
        ScriptCallback{owner, se::HeldFunction::make(value, se::HeldFunction::Keep::kCounted)});
}

std::string entryKey(const char* kind, spine::TrackEntry* entry) {
    char key[64];
    snprintf(key, sizeof(key), "track:%p:%s", static_cast<void*>(entry), kind);
    return key;
}

// The listener thunks: native arguments to script values, then the call.
std::function<void(spine::TrackEntry*)> entryThunk(std::shared_ptr<ScriptCallback> cb) {
    if (!cb) {
        return {};
    }
    return [cb](spine::TrackEntry* entry) {
        se::Object* self = cb->receiver();
        if (self == nullptr) {
            return;
        }
        const std::shared_ptr<se::HeldFunction> function = cb->function;
        DeliveryScope scope(cb->owner);
        v8::HandleScope handles(se::ScriptEngine::getInstance()->getIsolate());
        se::ValueList args(1);
        toScript(entry, &args[0]);
        function->call(args, nullptr, self);  // may replace this listener: nothing captured is read after
    };
}
std::function<void(spine::TrackEntry*, spine::Event*)> eventThunk(std::shared_ptr<ScriptCallback> cb) {
    if (!cb) {
        return {};
    }
    return [cb](spine::TrackEntry* entry, spine::Event* event) {
        se::Object* self = cb->receiver();
        if (self == nullptr) {
            return;
        }
        const std::shared_ptr<se::HeldFunction> function = cb->function;
        DeliveryScope scope(cb->owner);
        v8::HandleScope handles(se::ScriptEngine::getInstance()->getIsolate());
        se::ValueList args(2);
        toScript(entry, &args[0]);
        toScript(event, &args[1]);
        function->call(args, nullptr, self);
    };
}
std::function<void(std::string)> nameThunk(std::shared_ptr<ScriptCallback> cb) {
    if (!cb) {
        return {};
    }
    return [cb](std::string name) {
        se::Object* self = cb->receiver();
        if (self == nullptr) {
            return;
        }
        const std::shared_ptr<se::HeldFunction> function = cb->function;
        DeliveryScope scope(cb->owner);
        function->invoke(nullptr, self, name);
    };
}
void callWithIndex(const ScriptCallback& cb, int index) {
    se::Object* self = cb.receiver();
    if (self == nullptr) {
        return;
    }
    const std::shared_ptr<se::HeldFunction> function = cb.function;
    function->invoke(nullptr, self, static_cast<int32_t>(index));
}
// The registry's destroy callback. Data let go by a node that the garbage
// collector finalised cannot reach script at once: the index is told at the
// end of the frame instead, provided the callback is still the one set then
// (the registry drops its copy when the callback is replaced or cleared, or
// when the registry goes).
std::function<void(int)> indexThunk(std::shared_ptr<ScriptCallback> cb) {
    if (!cb) {
        return {};
    }
    return [cb](int index) {
        se::ScriptEngine* engine = se::ScriptEngine::getInstance();
        if (engine->isValid() && engine->isInGarbageCollection() && !engine->isInCleanup()) {
            std::weak_ptr<ScriptCallback> later = cb;
            CleanupTask::pushTaskToAutoReleasePool([later, index]() {
                if (std::shared_ptr<ScriptCallback> current = later.lock()) {
                    callWithIndex(*current, index);
                }
            });
            return;
        }
        callWithIndex(*cb, index);
    };
}

// Runs `op` on `node` now, or, while a listener of the node is running (the
// animation state is delivering events), once the frame's deliveries are
// over; the node is kept alive until then.
template <typename Node, typename Op>
void runOutsideDelivery(Node* node, Op op) {
    if (!isDelivering(node)) {
        op(node);
        return;
    }
    node->retain();
    CleanupTask::pushTaskToAutoReleasePool([node, op]() {
        op(node);
        node->release();
    });
}

bool countIs(se::CallState& s, const se::bind::Site& site, size_t expected) {
    if (s.args().size() != expected) {
        se::bind::reportArgumentCount(site, s.args().size(), expected);
        return false;
    }
    return true;
}

}  // namespace
}  // namespace spinebind

namespace se {
namespace bind {

// Skeleton nodes, and the skeleton cache (which has no class of its own):
// one script object that owns one reference.
se::ScriptClass* spineSkeletonCacheClass();

template <>
struct Ret<spine::SkeletonAnimation*> {
    static bool to(spine::SkeletonAnimation* v, Value* out) {
        if (v == nullptr) {
            out->setNull();
            return true;
        }
        return wrapWithClass(v, ClassTypeRegistry::findClassOf<spine::SkeletonAnimation>(), out);
    }
};
template <>
struct Ret<spine::SkeletonCache*> {
    static bool to(spine::SkeletonCache* v, Value* out) {
        if (v == nullptr) {
            out->setNull();
            return true;
        }
        return wrapWithClass(v, spineSkeletonCacheClass(), out);
    }
};

}  // namespace bind
}  // namespace se

namespace spinebind {
namespace {

using se::bind::Site;

// ---- skeleton renderer ----

// Ownership flags from script are never taken: every skeleton, skeleton
// data and atlas a script can name already has an owner.
bool rendererFromArgs(se::CallState& s, spine::SkeletonRenderer** made) {
    const se::ValueList& a = s.args();
    const size_t n = a.size();
    if (n == 0) {
        *made = new spine::SkeletonRenderer();
        return true;
    }
    if (n > 4) {
        return false;
    }
    spine::Skeleton* skeleton = nullptr;
    if (scriptValueToNativePtr(a[0], &skeleton)) {
        if (skeleton == nullptr) {
            *made = new spine::SkeletonRenderer();
        } else {
            *made = new spine::SkeletonRenderer(skeleton, false, false, false);
        }
        return true;
    }
    if (n == 1 || n == 4) {
        return false;
    }
    std::string path;
    seval_to_std_string(a[0], &path);
    float scale = 1.0f;
    if (n == 3 && !seval_to_float(a[2], &scale)) {
        return false;
    }
    if (a[1].isObject() || a[1].isNullOrUndefined()) {
        return false;  // no script object is an atlas
    }
    std::string atlasPath;
    seval_to_std_string(a[1], &atlasPath);
    *made = new spine::SkeletonRenderer(path, atlasPath, scale);
    return true;
}

bool js_tarvo2dx_spine_SkeletonRenderer_constructor(se::CallState& s) {
    const Site site{"js_tarvo2dx_spine_SkeletonRenderer_constructor", __FILE__, __LINE__};
    se::Object* self = s.thisObject();
    spine::SkeletonRenderer* made = nullptr;
    if (self == nullptr || !rendererFromArgs(s, &made)) {
        se::bind::reportNoOverload(site, s.args().size());
        return false;
    }
    self->setPrivateData(made);
    return true;
}

Checked<void> rendererInitWithSkeleton(spine::SkeletonRenderer* self, spine::Skeleton* skeleton, bool, bool, bool) {
    if (skeleton == nullptr) {
        return refuse<void>();
    }
    runOutsideDelivery(self, [skeleton](spine::SkeletonRenderer* node) { node->initWithSkeleton(skeleton); });
    return accept();
}
Checked<void> rendererInitWithJsonFile(spine::SkeletonRenderer* self, std::string path, std::string atlas,
                                       float scale) {
    runOutsideDelivery(self, [path, atlas, scale](spine::SkeletonRenderer* node) {
        node->initWithJsonFile(path, atlas, scale);
    });
    return accept();
}
Checked<void> rendererInitWithBinaryFile(spine::SkeletonRenderer* self, std::string path, std::string atlas,
                                         float scale) {
    runOutsideDelivery(self, [path, atlas, scale](spine::SkeletonRenderer* node) {
        node->initWithBinaryFile(path, atlas, scale);
    });
    return accept();
}
Checked<void> rendererInitWithUUID(spine::SkeletonRenderer* self, std::string uuid) {
    runOutsideDelivery(self, [uuid](spine::SkeletonRenderer* node) { node->initWithUUID(uuid); });
    return accept();
}
Checked<void> rendererInitialize(spine::SkeletonRenderer* self) {
    runOutsideDelivery(self, [](spine::SkeletonRenderer* node) { node->initialize(); });
    return accept();
}
Checked<void> rendererSetColor(spine::SkeletonRenderer* self, tarvo2d::Color4B c) {
    self->setColor(c.r, c.g, c.b, c.a);
    return accept();
}
Checked<tarvo2d::Rect> rendererGetBoundingBox(spine::SkeletonRenderer* self) {
    const spine::SkeletonRect r = self->getBoundingBox();
    return accept(tarvo2d::Rect(r.x, r.y, r.width, r.height));
}

bool js_tarvo2dx_spine_SkeletonRenderer_getDebugData(se::CallState& s) {
    const Site site{"js_tarvo2dx_spine_SkeletonRenderer_getDebugData", __FILE__, __LINE__};
    auto* self = se::bind::nativeThis<spine::SkeletonRenderer>(s, site);
    if (self == nullptr || !countIs(s, site, 0)) {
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

// initWithSkeleton takes 1 to 4 arguments (the flags are read and ignored).
bool js_tarvo2dx_spine_SkeletonRenderer_initWithSkeleton(se::CallState& s) {
    const Site site{"js_tarvo2dx_spine_SkeletonRenderer_initWithSkeleton", __FILE__, __LINE__};
    auto* self = se::bind::nativeThis<spine::SkeletonRenderer>(s, site);
    if (self == nullptr) {
        return false;
    }
    if (s.args().empty() || s.args().size() > 4) {
        se::bind::reportArgumentCount(site, s.args().size(), 4);
        return false;
    }
    spine::Skeleton* skeleton = nullptr;
    if (!scriptValueToNativePtr(s.args()[0], &skeleton) || skeleton == nullptr) {
        se::bind::reportBadArguments(site);
        return false;
    }
    rendererInitWithSkeleton(self, skeleton, false, false, false);
    return true;
}

template <Checked<void> (*F)(spine::SkeletonRenderer*, std::string, std::string, float)>
bool initWithFile(se::CallState& s, const Site& site) {
    auto* self = se::bind::nativeThis<spine::SkeletonRenderer>(s, site);
    if (self == nullptr) {
        return false;
    }
    const size_t n = s.args().size();
    if (n != 2 && n != 3) {
        se::bind::reportArgumentCount(site, n, 3);
        return false;
    }
    std::string path;
    std::string atlas;
    seval_to_std_string(s.args()[0], &path);
    seval_to_std_string(s.args()[1], &atlas);
    float scale = 1.0f;
    if (n == 3 && !seval_to_float(s.args()[2], &scale)) {
        se::bind::reportBadArguments(site);
        return false;
    }
    F(self, path, atlas, scale);
    return true;
}
bool js_tarvo2dx_spine_SkeletonRenderer_initWithJsonFile(se::CallState& s) {
    return initWithFile<rendererInitWithJsonFile>(
        s, Site{"js_tarvo2dx_spine_SkeletonRenderer_initWithJsonFile", __FILE__, __LINE__});
}
bool js_tarvo2dx_spine_SkeletonRenderer_initWithBinaryFile(se::CallState& s) {
    return initWithFile<rendererInitWithBinaryFile>(
        s, Site{"js_tarvo2dx_spine_SkeletonRenderer_initWithBinaryFile", __FILE__, __LINE__});
}

// setSkin and setAttachment (renderers and cached players alike) are
// overloaded natively: any other count is the single-count message.
template <typename Node>
bool setSkinOf(se::CallState& s, const Site& site) {
    auto* self = se::bind::nativeThis<Node>(s, site);
    if (self == nullptr) {
        return false;
    }
    if (s.args().size() != 1) {
        se::bind::reportNoOverload(site, s.args().size());
        return false;
    }
    std::string name;
    seval_to_std_string(s.args()[0], &name);
    self->setSkin(name);
    return true;
}
template <typename Node>
bool setAttachmentOf(se::CallState& s, const Site& site) {
    auto* self = se::bind::nativeThis<Node>(s, site);
    if (self == nullptr) {
        return false;
    }
    if (s.args().size() != 2) {
        se::bind::reportNoOverload(site, s.args().size());
        return false;
    }
    std::string slot;
    std::string name;
    seval_to_std_string(s.args()[0], &slot);
    seval_to_std_string(s.args()[1], &name);
    s.rval().setBoolean(self->setAttachment(slot, name));
    return true;
}
bool js_tarvo2dx_spine_SkeletonRenderer_setSkin(se::CallState& s) {
    return setSkinOf<spine::SkeletonRenderer>(
        s, Site{"js_tarvo2dx_spine_SkeletonRenderer_setSkin", __FILE__, __LINE__});
}
bool js_tarvo2dx_spine_SkeletonRenderer_setAttachment(se::CallState& s) {
    return setAttachmentOf<spine::SkeletonRenderer>(
        s, Site{"js_tarvo2dx_spine_SkeletonRenderer_setAttachment", __FILE__, __LINE__});
}

// ---- skeleton animation ----

Checked<void> animationSetStateData(spine::SkeletonAnimation* self, spine::AnimationStateData* data) {
    if (data == nullptr) {
        return refuse<void>();
    }
    runOutsideDelivery(self, [data](spine::SkeletonAnimation* node) { node->setAnimationStateData(data); });
    return accept();
}
Checked<spine::TrackEntry*> animationSetAnimation(spine::SkeletonAnimation* self, int track, std::string name,
                                                  bool loop) {
    if (track < 0 || static_cast<size_t>(track) >= spine::AnimationState::kMaxTracks) {
        return refuse<spine::TrackEntry*>();
    }
    return accept(self->setAnimation(track, name, loop));
}
Checked<spine::TrackEntry*> animationAddAnimation(spine::SkeletonAnimation* self, int track, std::string name,
                                                  bool loop, float delay) {
    if (track < 0 || static_cast<size_t>(track) >= spine::AnimationState::kMaxTracks) {
        return refuse<spine::TrackEntry*>();
    }
    return accept(self->addAnimation(track, name, loop, delay));
}
Checked<spine::TrackEntry*> animationSetEmpty(spine::SkeletonAnimation* self, int track, float mix) {
    if (track < 0 || static_cast<size_t>(track) >= spine::AnimationState::kMaxTracks) {
        return refuse<spine::TrackEntry*>();
    }
    return accept(self->setEmptyAnimation(track, mix));
}
Checked<spine::TrackEntry*> animationAddEmpty(spine::SkeletonAnimation* self, int track, float mix, float delay) {
    if (track < 0 || static_cast<size_t>(track) >= spine::AnimationState::kMaxTracks) {
        return refuse<spine::TrackEntry*>();
    }
    return accept(self->addEmptyAnimation(track, mix, delay));
}
Checked<void> animationClearTrack(spine::SkeletonAnimation* self, int track) {
    if (track < 0 || static_cast<size_t>(track) >= spine::AnimationState::kMaxTracks) {
        return refuse<void>();
    }
    self->clearTrack(track);
    return accept();
}

bool animationNew(se::CallState& s) {
    se::Object* self = s.thisObject();
    if (self == nullptr) {
        return false;
    }
    auto* node = new (std::nothrow) spine::SkeletonAnimation();
    if (node == nullptr) {
        return false;
    }
    self->setPrivateData(node);
    return true;
}
bool js_tarvo2dx_spine_SkeletonAnimation_constructor(se::CallState& s) { return animationNew(s); }

template <spine::SkeletonAnimation* (*F)(const std::string&, const std::string&, float)>
bool createFromFiles(se::CallState& s, const Site& site) {
    const size_t n = s.args().size();
    if (n != 2 && n != 3) {
        se::bind::reportNoOverload(site, n);
        return false;
    }
    std::string path;
    std::string atlas;
    seval_to_std_string(s.args()[0], &path);
    seval_to_std_string(s.args()[1], &atlas);
    float scale = 1.0f;
    if (n == 3 && !seval_to_float(s.args()[2], &scale)) {
        se::bind::reportNoOverload(site, n);
        return false;
    }
    return se::bind::Ret<spine::SkeletonAnimation*>::to(F(path, atlas, scale), &s.rval());
}
spine::SkeletonAnimation* createJson(const std::string& path, const std::string& atlas, float scale) {
    return spine::SkeletonAnimation::createWithJsonFile(path, atlas, scale);
}
spine::SkeletonAnimation* createBinary(const std::string& path, const std::string& atlas, float scale) {
    return spine::SkeletonAnimation::createWithBinaryFile(path, atlas, scale);
}
bool js_tarvo2dx_spine_SkeletonAnimation_createWithJsonFile(se::CallState& s) {
    return createFromFiles<createJson>(
        s, Site{"js_tarvo2dx_spine_SkeletonAnimation_createWithJsonFile", __FILE__, __LINE__});
}
bool js_tarvo2dx_spine_SkeletonAnimation_createWithBinaryFile(se::CallState& s) {
    return createFromFiles<createBinary>(
        s, Site{"js_tarvo2dx_spine_SkeletonAnimation_createWithBinaryFile", __FILE__, __LINE__});
}
bool js_tarvo2dx_spine_SkeletonAnimation_create(se::CallState& s) {
    const Site site{"js_tarvo2dx_spine_SkeletonAnimation_create", __FILE__, __LINE__};
    if (!countIs(s, site, 0)) {
        return false;
    }
    return se::bind::Ret<spine::SkeletonAnimation*>::to(spine::SkeletonAnimation::create(), &s.rval());
}

// Global listener setters: exactly one argument; a function installs it,
// anything else clears the slot.
template <typename Setter, typename Thunk>
bool setGlobalListener(se::CallState& s, const Site& site, const char* key, Setter setter, Thunk thunk) {
    auto* self = se::bind::nativeThis<spine::SkeletonAnimation>(s, site);
    if (self == nullptr || !countIs(s, site, 1)) {
        return false;
    }
    setter(self, thunk(makeCallback(s, self, key, s.args()[0])));
    return true;
}
// Per-track setters: the entry (a live track entry), then the function.
template <typename Setter, typename Thunk>
bool setTrackListener(se::CallState& s, const Site& site, const char* kind, Setter setter, Thunk thunk) {
    auto* self = se::bind::nativeThis<spine::SkeletonAnimation>(s, site);
    if (self == nullptr || !countIs(s, site, 2)) {
        return false;
    }
    spine::TrackEntry* entry = nullptr;
    if (!scriptValueToNativePtr(s.args()[0], &entry) || entry == nullptr) {
        se::bind::reportBadArguments(site);
        return false;
    }
    setter(self, entry, thunk(makeCallback(s, self, entryKey(kind, entry), s.args()[1])));
    return true;
}

#define SP_GLOBAL_LISTENER(method, key, thunk)                                                              \
    bool js_tarvo2dx_spine_SkeletonAnimation_##method(se::CallState& s) {                                   \
        return setGlobalListener(                                                                           \
            s, Site{"js_tarvo2dx_spine_SkeletonAnimation_" #method, __FILE__, __LINE__}, key,               \
            [](spine::SkeletonAnimation* n, auto l) { n->method(l); }, thunk);                               \
    }
#define SP_TRACK_LISTENER(method, key, thunk)                                                               \
    bool js_tarvo2dx_spine_SkeletonAnimation_##method(se::CallState& s) {                                   \
        return setTrackListener(                                                                            \
            s, Site{"js_tarvo2dx_spine_SkeletonAnimation_" #method, __FILE__, __LINE__}, key,               \
            [](spine::SkeletonAnimation* n, spine::TrackEntry* e, auto l) { n->method(e, l); }, thunk);      \
    }
SP_GLOBAL_LISTENER(setStartListener, "start", entryThunk)
SP_GLOBAL_LISTENER(setInterruptListener, "interrupt", entryThunk)
SP_GLOBAL_LISTENER(setEndListener, "end", entryThunk)
SP_GLOBAL_LISTENER(setDisposeListener, "dispose", entryThunk)
SP_GLOBAL_LISTENER(setCompleteListener, "complete", entryThunk)
SP_GLOBAL_LISTENER(setEventListener, "event", eventThunk)
SP_TRACK_LISTENER(setTrackStartListener, "start", entryThunk)
SP_TRACK_LISTENER(setTrackInterruptListener, "interrupt", entryThunk)
SP_TRACK_LISTENER(setTrackEndListener, "end", entryThunk)
SP_TRACK_LISTENER(setTrackDisposeListener, "dispose", entryThunk)
SP_TRACK_LISTENER(setTrackCompleteListener, "complete", entryThunk)
SP_TRACK_LISTENER(setTrackEventListener, "event", eventThunk)
#undef SP_GLOBAL_LISTENER
#undef SP_TRACK_LISTENER

// ---- cached animation ----

bool js_tarvo2dx_spine_SkeletonCacheAnimation_constructor(se::CallState& s) {
    se::Object* self = s.thisObject();
    if (self == nullptr) {
        return false;
    }
    std::string uuid = "undefined";
    bool share = false;
    if (!s.args().empty()) {
        seval_to_std_string(s.args()[0], &uuid);
    }
    if (s.args().size() > 1) {
        seval_to_boolean(s.args()[1], &share);
    }
    self->setPrivateData(new spine::SkeletonCacheAnimation(uuid, share));
    return true;
}

template <typename Setter>
bool setCacheListener(se::CallState& s, const Site& site, const char* key, Setter setter) {
    auto* self = se::bind::nativeThis<spine::SkeletonCacheAnimation>(s, site);
    if (self == nullptr || !countIs(s, site, 1)) {
        return false;
    }
    setter(self, nameThunk(makeCallback(s, self, key, s.args()[0])));
    return true;
}
#define SP_CACHE_LISTENER(method, key)                                                                       \
    bool js_tarvo2dx_spine_SkeletonCacheAnimation_##method(se::CallState& s) {                               \
        return setCacheListener(s, Site{"js_tarvo2dx_spine_SkeletonCacheAnimation_" #method, __FILE__, __LINE__}, \
                                key, [](spine::SkeletonCacheAnimation* n, auto l) { n->method(l); });       \
    }
SP_CACHE_LISTENER(setStartListener, "start")
SP_CACHE_LISTENER(setEndListener, "end")
SP_CACHE_LISTENER(setCompleteListener, "complete")
#undef SP_CACHE_LISTENER

Checked<void> cacheSetColor(spine::SkeletonCacheAnimation* self, tarvo2d::Color4B c) {
    self->setColor(c.r, c.g, c.b, c.a);
    return accept();
}
bool js_tarvo2dx_spine_SkeletonCacheAnimation_setSkin(se::CallState& s) {
    return setSkinOf<spine::SkeletonCacheAnimation>(
        s, Site{"js_tarvo2dx_spine_SkeletonCacheAnimation_setSkin", __FILE__, __LINE__});
}
bool js_tarvo2dx_spine_SkeletonCacheAnimation_setAttachment(se::CallState& s) {
    return setAttachmentOf<spine::SkeletonCacheAnimation>(
        s, Site{"js_tarvo2dx_spine_SkeletonCacheAnimation_setAttachment", __FILE__, __LINE__});
}

// ---- managers ----

// The cache manager is never owned by a script object.
bool js_spine_SkeletonCacheMgr_finalize(se::CallState&) { return true; }

bool js_tarvo2dx_spine_SkeletonDataMgr_setDestroyCallback(se::CallState& s) {
    const Site site{"js_tarvo2dx_spine_SkeletonDataMgr_setDestroyCallback", __FILE__, __LINE__};
    auto* self = se::bind::nativeThis<spine::SkeletonDataMgr>(s, site);
    if (self == nullptr || !countIs(s, site, 1)) {
        return false;
    }
    self->setDestroyCallback(indexThunk(makeCallback(s, self, "destroy", s.args()[0])));
    return true;
}

Checked<void> attachAssociate(spine::AttachUtilBase* self, spine::Skeleton* skeleton,
                              tarvo2d::renderer::NodeProxy* node) {
    self->associateAttachedNode(skeleton, node);
    return accept();
}

// ---- tables ----

#define SP_R(name) SE_ROW_METHOD(#name, js_tarvo2dx_spine_SkeletonRenderer_##name, &spine::SkeletonRenderer::name)
#define SP_RG(name, fn) SP_G(SkeletonRenderer, name, fn)
#define SP_A(name) SE_ROW_METHOD(#name, js_tarvo2dx_spine_SkeletonAnimation_##name, &spine::SkeletonAnimation::name)
#define SP_AG(name, fn) SP_G(SkeletonAnimation, name, fn)
#define SP_C(name) \
    SE_ROW_METHOD(#name, js_tarvo2dx_spine_SkeletonCacheAnimation_##name, &spine::SkeletonCacheAnimation::name)

const se::bind::Member kSkeletonRendererMembers[] = {
    SE_ROW_CONSTRUCTOR_FUNC(js_tarvo2dx_spine_SkeletonRenderer_constructor, jsb_spine_SkeletonRenderer_class),
    SP_R(beginSchedule),
    SP_R(bindNodeProxy),
    SE_ROW_METHOD("findBone", js_tarvo2dx_spine_SkeletonRenderer_findBone, &spine::SkeletonRenderer::findBone),
    SE_ROW_METHOD("findSlot", js_tarvo2dx_spine_SkeletonRenderer_findSlot, &spine::SkeletonRenderer::findSlot),
    SE_ROW_METHOD("getAttachment", js_tarvo2dx_spine_SkeletonRenderer_getAttachment,
                  &spine::SkeletonRenderer::getAttachment),
    SP_RG(getBoundingBox, rendererGetBoundingBox),
    SE_ROW_FUNC("getDebugData", js_tarvo2dx_spine_SkeletonRenderer_getDebugData),
    SP_R(getSkeleton),
    SP_R(getTimeScale),
    SE_ROW_FUNC("initWithBinaryFile", js_tarvo2dx_spine_SkeletonRenderer_initWithBinaryFile),
    SE_ROW_FUNC("initWithJsonFile", js_tarvo2dx_spine_SkeletonRenderer_initWithJsonFile),
    SE_ROW_FUNC("initWithSkeleton", js_tarvo2dx_spine_SkeletonRenderer_initWithSkeleton),
    SP_RG(initWithUUID, rendererInitWithUUID),
    SP_RG(initialize, rendererInitialize),
    SP_R(isOpacityModifyRGB),
    SP_R(onDisable),
    SP_R(onEnable),
    SP_R(paused),
    SP_R(render),
    SP_R(setAttachUtil),
    SE_ROW_FUNC("setAttachment", js_tarvo2dx_spine_SkeletonRenderer_setAttachment),
    SP_R(setBatchEnabled),
    SP_R(setBonesToSetupPose),
    SP_RG(setColor, rendererSetColor),
    SP_R(setDebugBonesEnabled),
    SP_R(setDebugMeshEnabled),
    SP_R(setDebugSlotsEnabled),
    SP_R(setEffect),
    SP_R(setOpacityModifyRGB),
    SE_ROW_FUNC("setSkin", js_tarvo2dx_spine_SkeletonRenderer_setSkin),
    SP_R(setSlotsRange),
    SP_R(setSlotsToSetupPose),
    SP_R(setTimeScale),
    SP_R(setToSetupPose),
    SP_R(setUseTint),
    SP_R(setVertexEffectDelegate),
    SP_R(stopSchedule),
    SP_R(update),
    SP_R(updateWorldTransform),
    SE_ROW_FINALIZER(js_spine_SkeletonRenderer_finalize, spine::SkeletonRenderer),
};

const se::bind::Member kSkeletonAnimationMembers[] = {
    SE_ROW_CONSTRUCTOR_FUNC(js_tarvo2dx_spine_SkeletonAnimation_constructor, jsb_spine_SkeletonAnimation_class),
    ::se::bind::Member::fn(::se::bind::MemberKind::kFunction, "ctor",
                           [](const ::v8::FunctionCallbackInfo<::v8::Value>& info) {
                               ::se::bind::invokeCtorMethod(info, animationNew, jsb_spine_SkeletonAnimation_class,
                                                            jsb_spine_SkeletonAnimation_class->getFinalizeFunction(),
                                                            "js_tarvo2dx_spine_SkeletonAnimation_ctor", __FILE__,
                                                            __LINE__);
                           }),
    SP_AG(setAnimationStateData, animationSetStateData),
    SE_ROW_METHOD("setMix", js_tarvo2dx_spine_SkeletonAnimation_setMix, &spine::SkeletonAnimation::setMix),
    SP_AG(setAnimation, animationSetAnimation),
    SE_ROW_FN_(::se::bind::MemberKind::kFunction, "addAnimation", js_tarvo2dx_spine_SkeletonAnimation_addAnimation,
               (::spinebind::GuardedDefaults<&::spinebind::animationAddAnimation>::call(s, site, 0.0f))),
    SP_AG(setEmptyAnimation, animationSetEmpty),
    SP_A(setEmptyAnimations),
    SE_ROW_FN_(::se::bind::MemberKind::kFunction, "addEmptyAnimation",
               js_tarvo2dx_spine_SkeletonAnimation_addEmptyAnimation,
               (::spinebind::GuardedDefaults<&::spinebind::animationAddEmpty>::call(s, site, 0.0f))),
    SE_ROW_METHOD("findAnimation", js_tarvo2dx_spine_SkeletonAnimation_findAnimation,
                  &spine::SkeletonAnimation::findAnimation),
    // Reading is never refused: an index at or beyond the tracks (a negative
    // one taken unsigned) answers null.
    SE_ROW_METHOD_DEFAULTS("getCurrent", js_tarvo2dx_spine_SkeletonAnimation_getCurrent,
                           &spine::SkeletonAnimation::getCurrent, 0),
    SP_A(clearTracks),
    SE_ROW_FN_(::se::bind::MemberKind::kFunction, "clearTrack", js_tarvo2dx_spine_SkeletonAnimation_clearTrack,
               (::spinebind::GuardedDefaults<&::spinebind::animationClearTrack>::call(s, site, 0))),
    SE_ROW_FUNC("setStartListener", js_tarvo2dx_spine_SkeletonAnimation_setStartListener),
    SE_ROW_FUNC("setInterruptListener", js_tarvo2dx_spine_SkeletonAnimation_setInterruptListener),
    SE_ROW_FUNC("setEndListener", js_tarvo2dx_spine_SkeletonAnimation_setEndListener),
    SE_ROW_FUNC("setDisposeListener", js_tarvo2dx_spine_SkeletonAnimation_setDisposeListener),
    SE_ROW_FUNC("setCompleteListenerNative", js_tarvo2dx_spine_SkeletonAnimation_setCompleteListener),
    SE_ROW_FUNC("setEventListener", js_tarvo2dx_spine_SkeletonAnimation_setEventListener),
    SE_ROW_FUNC("setTrackStartListener", js_tarvo2dx_spine_SkeletonAnimation_setTrackStartListener),
    SE_ROW_FUNC("setTrackInterruptListener", js_tarvo2dx_spine_SkeletonAnimation_setTrackInterruptListener),
    SE_ROW_FUNC("setTrackEndListener", js_tarvo2dx_spine_SkeletonAnimation_setTrackEndListener),
    SE_ROW_FUNC("setTrackDisposeListener", js_tarvo2dx_spine_SkeletonAnimation_setTrackDisposeListener),
    SE_ROW_FUNC("setTrackCompleteListenerNative", js_tarvo2dx_spine_SkeletonAnimation_setTrackCompleteListener),
    SE_ROW_FUNC("setTrackEventListener", js_tarvo2dx_spine_SkeletonAnimation_setTrackEventListener),
    SP_A(getState),
    SE_ROW_STATIC_FUNC("create", js_tarvo2dx_spine_SkeletonAnimation_create),
    SE_ROW_STATIC_FUNC("createWithJsonFile", js_tarvo2dx_spine_SkeletonAnimation_createWithJsonFile),
    SE_ROW_STATIC_FUNC("createWithBinaryFile", js_tarvo2dx_spine_SkeletonAnimation_createWithBinaryFile),
    SE_ROW_STATIC("setGlobalTimeScale", js_tarvo2dx_spine_SkeletonAnimation_setGlobalTimeScale,
                  &spine::SkeletonAnimation::setGlobalTimeScale),
    SE_ROW_FINALIZER(js_spine_SkeletonAnimation_finalize, spine::SkeletonAnimation),
};

const se::bind::Member kSkeletonCacheAnimationMembers[] = {
    SE_ROW_CONSTRUCTOR_FUNC(js_tarvo2dx_spine_SkeletonCacheAnimation_constructor,
                            jsb_spine_SkeletonCacheAnimation_class),
    SP_C(update),
    SP_C(beginSchedule),
    SP_C(stopSchedule),
    SP_C(onEnable),
    SP_C(onDisable),
    SE_ROW_METHOD_DEFAULTS("addAnimation", js_tarvo2dx_spine_SkeletonCacheAnimation_addAnimation,
                           &spine::SkeletonCacheAnimation::addAnimation, 0.0f),
    SP_C(setAnimation),
    SP_C(findAnimation),
    SE_ROW_FUNC("setSkin", js_tarvo2dx_spine_SkeletonCacheAnimation_setSkin),
    SE_ROW_FUNC("setAttachment", js_tarvo2dx_spine_SkeletonCacheAnimation_setAttachment),
    SP_C(updateAllAnimationCache),
    SP_C(updateAnimationCache),
    SP_C(getSkeleton),
    SP_C(findBone),
    SP_C(findSlot),
    SP_C(getAttachment),
    SP_C(setToSetupPose),
    SP_C(setBonesToSetupPose),
    SP_C(setSlotsToSetupPose),
    SP_G(SkeletonCacheAnimation, setColor, cacheSetColor),
    SP_C(setOpacityModifyRGB),
    SP_C(isOpacityModifyRGB),
    SP_C(setBatchEnabled),
    SP_C(setUseTint),
    SP_C(setTimeScale),
    SP_C(getTimeScale),
    SP_C(paused),
    SP_C(bindNodeProxy),
    SP_C(setEffect),
    SP_C(setAttachUtil),
    SE_ROW_FUNC("setStartListener", js_tarvo2dx_spine_SkeletonCacheAnimation_setStartListener),
    SE_ROW_FUNC("setEndListener", js_tarvo2dx_spine_SkeletonCacheAnimation_setEndListener),
    SE_ROW_FUNC("setCompleteListener", js_tarvo2dx_spine_SkeletonCacheAnimation_setCompleteListener),
    SE_ROW_FINALIZER(js_spine_SkeletonCacheAnimation_finalize, spine::SkeletonCacheAnimation),
};

const se::bind::Member kSkeletonCacheMgrMembers[] = {
    SE_ROW_SINGLETON_GETTER("getInstance", js_tarvo2dx_spine_SkeletonCacheMgr_getInstance,
                            &spine::SkeletonCacheMgr::getInstance),
    SE_ROW_SINGLETON_DESTROYER("destroyInstance", js_tarvo2dx_spine_SkeletonCacheMgr_destroyInstance,
                               spine::SkeletonCacheMgr, &spine::SkeletonCacheMgr::destroyInstance),
    SE_ROW_METHOD("buildSkeletonCache", js_tarvo2dx_spine_SkeletonCacheMgr_buildSkeletonCache,
                  &spine::SkeletonCacheMgr::buildSkeletonCache),
    SE_ROW_METHOD("removeSkeletonCache", js_tarvo2dx_spine_SkeletonCacheMgr_removeSkeletonCache,
                  &spine::SkeletonCacheMgr::removeSkeletonCache),
    SE_ROW_FINALIZER_FUNC(js_spine_SkeletonCacheMgr_finalize),
};

const se::bind::Member kSkeletonDataMgrMembers[] = {
    SE_ROW_CONSTRUCTOR_DEFAULT(js_tarvo2dx_spine_SkeletonDataMgr_constructor, jsb_spine_SkeletonDataMgr_class,
                               spine::SkeletonDataMgr),
    SE_ROW_SINGLETON_GETTER("getInstance", js_tarvo2dx_spine_SkeletonDataMgr_getInstance,
                            &spine::SkeletonDataMgr::getInstance),
    SE_ROW_FUNC("setDestroyCallback", js_tarvo2dx_spine_SkeletonDataMgr_setDestroyCallback),
    SE_ROW_FINALIZER(js_spine_SkeletonDataMgr_finalize, spine::SkeletonDataMgr),
};

const se::bind::Member kAttachUtilBaseMembers[] = {
    SP_G(AttachUtilBase, associateAttachedNode, attachAssociate),
};
const se::bind::Member kRealTimeAttachUtilMembers[] = {
    SE_ROW_CONSTRUCTOR_DEFAULT(js_tarvo2dx_spine_RealTimeAttachUtil_constructor, jsb_spine_RealTimeAttachUtil_class,
                               spine::RealTimeAttachUtil),
    SE_ROW_FINALIZER(js_spine_RealTimeAttachUtil_finalize, spine::RealTimeAttachUtil),
};
const se::bind::Member kCacheModeAttachUtilMembers[] = {
    SE_ROW_CONSTRUCTOR_DEFAULT(js_tarvo2dx_spine_CacheModeAttachUtil_constructor,
                               jsb_spine_CacheModeAttachUtil_class, spine::CacheModeAttachUtil),
    SE_ROW_FINALIZER(js_spine_CacheModeAttachUtil_finalize, spine::CacheModeAttachUtil),
};
// The skeleton cache handed out by buildSkeletonCache: no members, not on
// the namespace; its script object owns one reference.
const se::bind::Member kSkeletonCacheMembers[] = {
    SE_ROW_FINALIZER(js_spine_SkeletonCache_finalize, spine::SkeletonCache),
};

#undef SP_R
#undef SP_RG
#undef SP_A
#undef SP_AG
#undef SP_C

}  // namespace
}  // namespace spinebind

namespace spinebind {
namespace {

// Detaches every script object of `cls` (and derived classes, whose native
// objects derive from T) and gives back the reference each owned.
template <typename T>
void releaseOwnedObjectsOf(se::ScriptClass* cls) {
    if (cls == nullptr || !se::NativeObjectMap::isValid()) {
        return;
    }
    std::vector<void*> found;
    for (auto it = se::NativeObjectMap::begin(); it != se::NativeObjectMap::end(); ++it) {
        if (se::detail::isObjectOfClass(it->second, cls)) {
            found.push_back(it->first);
        }
    }
    for (void* ptr : found) {
        se::bind::detachNativeObject(ptr);
        static_cast<T*>(ptr)->release();
    }
}

void releaseEngineSide() {
    spine::SkeletonDataMgr::getInstance()->setDestroyCallback(nullptr);
    releaseOwnedObjectsOf<spine::SkeletonRenderer>(jsb_spine_SkeletonRenderer_class);
    releaseOwnedObjectsOf<spine::SkeletonCacheAnimation>(jsb_spine_SkeletonCacheAnimation_class);
    releaseOwnedObjectsOf<spine::SkeletonCache>(jsb_spine_SkeletonCache_class);
    releaseOwnedObjectsOf<spine::AttachUtilBase>(jsb_spine_AttachUtilBase_class);
    s_delivering.clear();
    se::bind::detachObjectsOfClass(jsb_spine_SkeletonCacheMgr_class);
    spine::SkeletonCacheMgr::destroyInstance();
    // The skeleton-data registry is deleted after this, by the hand-written
    // module's clean-up hook (which gives back the references scripts hold).
    se::bind::detachObjectsOfClass(jsb_spine_SkeletonDataMgr_class);
}

}  // namespace
}  // namespace spinebind

se::ScriptClass* se::bind::spineSkeletonCacheClass() { return spinebind::jsb_spine_SkeletonCache_class; }

// ---- engine-support class registers ----

#define SPINE_ENGINE_REGISTER(Cls, scriptName, parentProto)                                                  \
    bool js_register_tarvo2dx_spine_##Cls(se::Object* ns) {                                                \
        se::bind::defineClass<spine::Cls>(scriptName, ns, parentProto, spinebind::k##Cls##Members,         \
                                          &spinebind::jsb_spine_##Cls##_class, &spinebind::jsb_spine_##Cls##_proto); \
        return true;                                                                                        \
    }
SPINE_ENGINE_REGISTER(SkeletonRenderer, "Skeleton", nullptr)
SPINE_ENGINE_REGISTER(AttachUtilBase, "AttachUtilBase", nullptr)
SPINE_ENGINE_REGISTER(RealTimeAttachUtil, "RealTimeAttachUtil", spinebind::jsb_spine_AttachUtilBase_proto)
SPINE_ENGINE_REGISTER(CacheModeAttachUtil, "CacheModeAttachUtil", spinebind::jsb_spine_AttachUtilBase_proto)
SPINE_ENGINE_REGISTER(SkeletonCacheAnimation, "SkeletonCacheAnimation", nullptr)
SPINE_ENGINE_REGISTER(SkeletonDataMgr, "SkeletonDataMgr", nullptr)
#undef SPINE_ENGINE_REGISTER

bool js_register_tarvo2dx_spine_SkeletonCacheMgr(se::Object* ns) {
    se::bind::defineClass<spine::SkeletonCacheMgr>("SkeletonCacheMgr", ns, nullptr, spinebind::kSkeletonCacheMgrMembers,
                                                   &spinebind::jsb_spine_SkeletonCacheMgr_class,
                                                   &spinebind::jsb_spine_SkeletonCacheMgr_proto);
    // The hidden class of the caches it hands out: installed on a namespace
    // no script can reach.
    se::Object* hidden = se::Object::createPlainObject();
    spinebind::jsb_spine_SkeletonCache_class = nullptr;
    se::bind::defineClass<spine::SkeletonCache>("SkeletonCache", hidden, nullptr, spinebind::kSkeletonCacheMembers,
                                                &spinebind::jsb_spine_SkeletonCache_class, nullptr);
    hidden->decRef();
    return true;
}

bool js_register_tarvo2dx_spine_SkeletonAnimation(se::Object* ns) {
    se::bind::defineClass<spine::SkeletonAnimation>("SkeletonAnimation", ns, spinebind::jsb_spine_SkeletonRenderer_proto,
                                                    spinebind::kSkeletonAnimationMembers,
                                                    &spinebind::jsb_spine_SkeletonAnimation_class,
                                                    &spinebind::jsb_spine_SkeletonAnimation_proto);
    defineClassExtend("spine", "SkeletonAnimation");
    return true;
}

// ---- class registers --------------------------------------------------------------

// js_register_tarvo2dx_spine_<Class>(ns): the class on `ns` with the parent's
// prototype as read now (parents are registered first).
#define SPINE_REGISTER(Cls, parentProto)                                                                   \
    bool js_register_tarvo2dx_spine_##Cls(se::Object* ns) {                                               \
        se::bind::defineClass<spine::Cls>(#Cls, ns, parentProto, k##Cls##Members, &jsb_spine_##Cls##_class, \
                                          &jsb_spine_##Cls##_proto);                                      \
        return true;                                                                                       \
    }
// Classes without members (Polygon, VertexEffect) pass no rows.
#define SPINE_REGISTER_EMPTY(Cls, parentProto)                                                             \
    bool js_register_tarvo2dx_spine_##Cls(se::Object* ns) {                                               \
        se::ScriptClass* cls = se::bind::createClass(#Cls, ns, parentProto, nullptr, 0);                  \
        if (cls != nullptr) {                                                                              \
            cls->install();                                                                                \
            ClassTypeRegistry::registerClass<spine::Cls>(cls);                                            \
            jsb_spine_##Cls##_class = cls;                                                                 \
            jsb_spine_##Cls##_proto = cls->getProto();                                                     \
        }                                                                                                  \
        return true;                                                                                       \
    }

SPINE_REGISTER(Slot, nullptr)
SPINE_REGISTER(ConstraintData, nullptr)
SPINE_REGISTER_EMPTY(Polygon, nullptr)
SPINE_REGISTER(Attachment, nullptr)
SPINE_REGISTER(VertexAttachment, jsb_spine_Attachment_proto)
SPINE_REGISTER_EMPTY(VertexEffect, nullptr)
SPINE_REGISTER(JitterVertexEffect, jsb_spine_VertexEffect_proto)
SPINE_REGISTER(Timeline, nullptr)
SPINE_REGISTER(CurveTimeline, jsb_spine_Timeline_proto)
SPINE_REGISTER(IkConstraintTimeline, jsb_spine_CurveTimeline_proto)
SPINE_REGISTER(Animation, nullptr)
SPINE_REGISTER(MeshAttachment, jsb_spine_VertexAttachment_proto)
SPINE_REGISTER(TranslateTimeline, jsb_spine_CurveTimeline_proto)
SPINE_REGISTER(ShearTimeline, jsb_spine_TranslateTimeline_proto)
SPINE_REGISTER(AttachmentTimeline, jsb_spine_Timeline_proto)
SPINE_REGISTER(PathConstraintMixTimeline, jsb_spine_CurveTimeline_proto)
SPINE_REGISTER(PathConstraintPositionTimeline, jsb_spine_CurveTimeline_proto)
SPINE_REGISTER(PathConstraintSpacingTimeline, jsb_spine_PathConstraintPositionTimeline_proto)
SPINE_REGISTER(IkConstraintData, jsb_spine_ConstraintData_proto)
SPINE_REGISTER(SwirlVertexEffect, jsb_spine_VertexEffect_proto)
SPINE_REGISTER(AnimationStateData, nullptr)
SPINE_REGISTER(PointAttachment, jsb_spine_Attachment_proto)
SPINE_REGISTER(AnimationState, nullptr)
SPINE_REGISTER(TrackEntry, nullptr)
SPINE_REGISTER(BoneData, nullptr)
SPINE_REGISTER(ScaleTimeline, jsb_spine_TranslateTimeline_proto)
SPINE_REGISTER(SkeletonData, nullptr)
SPINE_REGISTER(PathAttachment, jsb_spine_VertexAttachment_proto)
SPINE_REGISTER(TransformConstraint, nullptr)
SPINE_REGISTER(BoundingBoxAttachment, jsb_spine_VertexAttachment_proto)
SPINE_REGISTER(ClippingAttachment, jsb_spine_VertexAttachment_proto)
SPINE_REGISTER(DeformTimeline, jsb_spine_CurveTimeline_proto)
SPINE_REGISTER(SkeletonBounds, nullptr)
SPINE_REGISTER(TransformConstraintData, jsb_spine_ConstraintData_proto)
SPINE_REGISTER(ColorTimeline, jsb_spine_CurveTimeline_proto)
SPINE_REGISTER(PathConstraint, nullptr)
SPINE_REGISTER(TransformConstraintTimeline, jsb_spine_CurveTimeline_proto)
SPINE_REGISTER(Bone, nullptr)
SPINE_REGISTER(EventTimeline, jsb_spine_Timeline_proto)
SPINE_REGISTER(Skeleton, nullptr)
SPINE_REGISTER(TwoColorTimeline, jsb_spine_CurveTimeline_proto)
SPINE_REGISTER(Color, nullptr)
SPINE_REGISTER(DrawOrderTimeline, jsb_spine_Timeline_proto)
SPINE_REGISTER(RegionAttachment, jsb_spine_Attachment_proto)
SPINE_REGISTER(IkConstraint, nullptr)
SPINE_REGISTER(RotateTimeline, jsb_spine_CurveTimeline_proto)
SPINE_REGISTER(SlotData, nullptr)
SPINE_REGISTER(Skin, nullptr)
SPINE_REGISTER(VertexEffectDelegate, nullptr)
SPINE_REGISTER(EventData, nullptr)
SPINE_REGISTER(Event, nullptr)
SPINE_REGISTER(PathConstraintData, jsb_spine_ConstraintData_proto)
#undef SPINE_REGISTER
#undef SPINE_REGISTER_EMPTY

namespace {

// The module's classes in their fixed order. The rows without a register
// are the engine-support classes, registered at these places by the
// engine-support bindings.
struct SpineClassPlace {
    const char* name;
    bool (*registerClass)(se::Object* ns);
};
const SpineClassPlace kSpineClassOrder[] = {
    {"Slot", js_register_tarvo2dx_spine_Slot},
    {"AttachUtilBase", js_register_tarvo2dx_spine_AttachUtilBase},
    {"RealTimeAttachUtil", js_register_tarvo2dx_spine_RealTimeAttachUtil},
    {"ConstraintData", js_register_tarvo2dx_spine_ConstraintData},
    {"Polygon", js_register_tarvo2dx_spine_Polygon},
    {"SkeletonCacheAnimation", js_register_tarvo2dx_spine_SkeletonCacheAnimation},
    {"Attachment", js_register_tarvo2dx_spine_Attachment},
    {"VertexAttachment", js_register_tarvo2dx_spine_VertexAttachment},
    {"SkeletonDataMgr", js_register_tarvo2dx_spine_SkeletonDataMgr},
    {"VertexEffect", js_register_tarvo2dx_spine_VertexEffect},
    {"JitterVertexEffect", js_register_tarvo2dx_spine_JitterVertexEffect},
    {"SkeletonCacheMgr", js_register_tarvo2dx_spine_SkeletonCacheMgr},
    {"Timeline", js_register_tarvo2dx_spine_Timeline},
    {"CurveTimeline", js_register_tarvo2dx_spine_CurveTimeline},
    {"IkConstraintTimeline", js_register_tarvo2dx_spine_IkConstraintTimeline},
    {"Skeleton (SkeletonRenderer)", js_register_tarvo2dx_spine_SkeletonRenderer},
    {"Animation", js_register_tarvo2dx_spine_Animation},
    {"MeshAttachment", js_register_tarvo2dx_spine_MeshAttachment},
    {"TranslateTimeline", js_register_tarvo2dx_spine_TranslateTimeline},
    {"ShearTimeline", js_register_tarvo2dx_spine_ShearTimeline},
    {"AttachmentTimeline", js_register_tarvo2dx_spine_AttachmentTimeline},
    {"PathConstraintMixTimeline", js_register_tarvo2dx_spine_PathConstraintMixTimeline},
    {"PathConstraintPositionTimeline", js_register_tarvo2dx_spine_PathConstraintPositionTimeline},
    {"PathConstraintSpacingTimeline", js_register_tarvo2dx_spine_PathConstraintSpacingTimeline},
    {"SkeletonAnimation", js_register_tarvo2dx_spine_SkeletonAnimation},
    {"IkConstraintData", js_register_tarvo2dx_spine_IkConstraintData},
    {"SwirlVertexEffect", js_register_tarvo2dx_spine_SwirlVertexEffect},
    {"AnimationStateData", js_register_tarvo2dx_spine_AnimationStateData},
    {"PointAttachment", js_register_tarvo2dx_spine_PointAttachment},
    {"AnimationState", js_register_tarvo2dx_spine_AnimationState},
    {"TrackEntry", js_register_tarvo2dx_spine_TrackEntry},
    {"BoneData", js_register_tarvo2dx_spine_BoneData},
    {"ScaleTimeline", js_register_tarvo2dx_spine_ScaleTimeline},
    {"SkeletonData", js_register_tarvo2dx_spine_SkeletonData},
    {"PathAttachment", js_register_tarvo2dx_spine_PathAttachment},
    {"TransformConstraint", js_register_tarvo2dx_spine_TransformConstraint},
    {"BoundingBoxAttachment", js_register_tarvo2dx_spine_BoundingBoxAttachment},
    {"ClippingAttachment", js_register_tarvo2dx_spine_ClippingAttachment},
    {"DeformTimeline", js_register_tarvo2dx_spine_DeformTimeline},
    {"SkeletonBounds", js_register_tarvo2dx_spine_SkeletonBounds},
    {"TransformConstraintData", js_register_tarvo2dx_spine_TransformConstraintData},
    {"ColorTimeline", js_register_tarvo2dx_spine_ColorTimeline},
    {"PathConstraint", js_register_tarvo2dx_spine_PathConstraint},
    {"TransformConstraintTimeline", js_register_tarvo2dx_spine_TransformConstraintTimeline},
    {"Bone", js_register_tarvo2dx_spine_Bone},
    {"EventTimeline", js_register_tarvo2dx_spine_EventTimeline},
    {"Skeleton", js_register_tarvo2dx_spine_Skeleton},
    {"TwoColorTimeline", js_register_tarvo2dx_spine_TwoColorTimeline},
    {"Color", js_register_tarvo2dx_spine_Color},
    {"DrawOrderTimeline", js_register_tarvo2dx_spine_DrawOrderTimeline},
    {"RegionAttachment", js_register_tarvo2dx_spine_RegionAttachment},
    {"IkConstraint", js_register_tarvo2dx_spine_IkConstraint},
    {"RotateTimeline", js_register_tarvo2dx_spine_RotateTimeline},
    {"SlotData", js_register_tarvo2dx_spine_SlotData},
    {"CacheModeAttachUtil", js_register_tarvo2dx_spine_CacheModeAttachUtil},
    {"Skin", js_register_tarvo2dx_spine_Skin},
    {"VertexEffectDelegate", js_register_tarvo2dx_spine_VertexEffectDelegate},
    {"EventData", js_register_tarvo2dx_spine_EventData},
    {"Event", js_register_tarvo2dx_spine_Event},
    {"PathConstraintData", js_register_tarvo2dx_spine_PathConstraintData},
};
static_assert(sizeof(kSpineClassOrder) / sizeof(kSpineClassOrder[0]) == 60, "one place per class of the module");

}  // namespace

bool js_register_tarvo2dx_spine_all(se::Object* global) {
    spinebind::installFreeHook();
    se::Object* ns = se::bind::namespaceObject(global, "spine");
    for (const SpineClassPlace& place : kSpineClassOrder) {
        if (place.registerClass != nullptr) {
            place.registerClass(ns);
        }
    }
    ns->decRef();
    se::ScriptEngine::getInstance()->addBeforeCleanupHook(spinebind::onBeforeCleanup);
    return true;
}
