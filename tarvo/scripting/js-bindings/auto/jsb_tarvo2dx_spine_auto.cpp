// The `spine` script module over the Spine runtime (see the header). One
// table per class; rows that need a guard name a function of the "guards"
// section, which answers Checked<R>: a refused call reports
// "Error processing arguments" and touches nothing.
#include "scripting/js-bindings/auto/jsb_tarvo2dx_spine_auto.h"

#include "editor-support/spine/Spine.h"
#include "editor-support/spine/engine/AttachUtil.h"
#include "editor-support/spine/engine/SkeletonAnimation.h"
#include "editor-support/spine/engine/SkeletonCache.h"
#include "editor-support/spine/engine/SkeletonCacheAnimation.h"
#include "editor-support/spine/engine/SkeletonDataMgr.h"
#include "editor-support/spine/engine/Tarvo2dExtension.h"
#include "editor-support/spine/engine/VertexEffectDelegate.h"
#include "renderer/core/Effect.h"
#include "renderer/scene/NodeProxy.h"
#include "scripting/js-bindings/jswrapper/HeldFunction.h"
#include "scripting/js-bindings/jswrapper/HeldNative.h"
#include "base/CleanupTask.h"
#include "base/LiveSet.h"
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
tarvo2d::LiveSet<spine::Attachment> s_scriptCopies;
// Attachments a script took out of their last skin: a slot may still show
// them, so they stay until the engine cleans up (one reference each).
tarvo2d::LiveSet<spine::Attachment> s_retired;

// The engine extension's free notification (installed once per engine
// start; the extension calls it on the thread that installed it).
void installFreeHook() { spine::setObjectFreeCallback(onRuntimeFree); }

// Script-made attachments that no skin holds, and script references, are
// given back before the engine's objects go.
void releaseScriptAttachments() {
    // Each retired attachment still carries the one reference changeSkin took. That reference is
    // given back here, and the attachment joins the script copies, so the orphan pass below
    // deletes it if no skin holds it any longer.
    for (spine::Attachment* attachment : s_retired.objects()) {
        attachment->dereference();
        s_scriptCopies.add(attachment);
    }
    // The retired set is emptied before script references are undone; it plays no further part in
    // this pass.
    s_retired.clear();
    // Every script reference still counted is given back as many times as it was taken. An
    // attachment whose entry here is 2 gets two dereference calls.
    for (auto& entry : s_scriptRefs) {
        auto* attachment = static_cast<spine::Attachment*>(entry.first);
        for (int i = 0; i < entry.second; ++i) {
            attachment->dereference();
        }
    }
    // A set, so an attachment that is both a script copy and script-referenced is considered, and
    // possibly deleted, only once.
    std::unordered_set<void*> candidates;
    s_scriptCopies.forEach([&candidates](spine::Attachment* attachment) { candidates.insert(attachment); });
    for (auto& entry : s_scriptRefs) {
        candidates.insert(entry.first);
    }
    // The reference counts are dropped before any deletion; every key is already among the
    // candidates.
    s_scriptRefs.clear();
    // A mesh linked to one of these needs nothing of it (links between
    // attachments are checked handles): every one no skin holds goes.
    std::vector<spine::Attachment*> orphans;
    // Orphans are candidates whose reference count has fallen to zero or below once the script's
    // references are gone, that is, those no skin still holds. Attachments with a positive count
    // stay with whatever holds them.
    for (void* ptr : candidates) {
        auto* attachment = static_cast<spine::Attachment*>(ptr);
        if (attachment->getRefCount() <= 0) {
            orphans.push_back(attachment);
        }
    }
    // Both sets are empty before the first delete. If a deletion reaches onRuntimeFree, its
    // lookups, each guarded by empty(), are skipped.
    s_scriptCopies.clear();
    for (spine::Attachment* attachment : orphans) {
        // Each orphan is deleted here, after the candidate walk has finished.
        delete attachment;
    }
}

// The engine side goes before the script engine: the registry's destroy
// callback is cleared, the nodes and players script objects own are released
// (no listener reaches script: the engine is cleaning up), then the cache
// manager is destroyed; the skeleton-data registry is deleted last (by
// js_register_spine_manual's hook, which runs after this one).
void releaseEngineSide();

// Runs releaseEngineSide, then releaseScriptAttachments, then drops the interior notes made by
// colorToScript. js_register_tarvo2dx_spine_all registers this as the engine's before-cleanup
// hook.
void onBeforeCleanup() {
    releaseEngineSide();
    releaseScriptAttachments();
    se::bind::forgetInteriors();
}

}  // namespace

// The runtime's free notification. The freed block leaves whichever bookkeeping set holds it, so
// no later script call or cleanup pass dereferences or deletes it again.
void onRuntimeFree(void* block) {
    // A null block has nothing to forget.
    if (block == nullptr) {
        return;
    }
    // Each lookup is skipped while its set is empty, so blocks freed while scripts track nothing
    // cost only three size checks.
    if (!s_scriptRefs.empty()) {
        s_scriptRefs.erase(block);
    }
    if (!s_scriptCopies.empty()) {
        // The block is taken as an attachment only as a set key; it is not dereferenced.
        s_scriptCopies.remove(static_cast<spine::Attachment*>(block));
    }
    if (!s_retired.empty()) {
        s_retired.remove(static_cast<spine::Attachment*>(block));
    }
    // The block's script object and those of the colours inside it.
    se::bind::detachWithInterior(block, se::bind::NativeGone::kFreed);
}

// An attachment that is both copied and referenced by script counts once in each set it is in.
size_t trackedAttachmentCount() { return s_scriptRefs.size() + s_scriptCopies.size() + s_retired.size(); }

// Returns the live script object already mapped to mostDerived when one exists, so one native
// object has one script object. Otherwise the class is looked up by the dynamic type's name, then
// by the static type's.
bool wrapRuntimeObject(void* mostDerived, const std::type_info& dynamicType, const std::type_info& staticType,
                       se::Value* out) {
    // The mapping is keyed by the most-derived address, so a base-class pointer and the full
    // object find the same script object.
    if (se::NativeObjectMap::setLiveValue(mostDerived, out)) {
        return true;
    }
    se::ScriptClass* cls = ClassTypeRegistry::findName(dynamicType.name());
    if (cls == nullptr) {
        cls = ClassTypeRegistry::findName(staticType.name());
    }
    // With neither type registered, the call logs the dynamic type's name, sets null and fails.
    if (cls == nullptr) {
        SE_LOGE("spine: no script class for %s\n", dynamicType.name());
        out->setNull();
        return false;
    }
    // A new object of the found class; if creation fails, the result is null and the call fails.
    se::Object* obj = se::Object::createObjectWithClass(cls);
    if (obj == nullptr) {
        out->setNull();
        return false;
    }
    // Rooted, so the object stays alive through the native mapping rather than through any script
    // value.
    obj->root();
    obj->setPrivateData(mostDerived);  // the map takes the creation reference
    out->setObject(obj, false);
    return true;
}

// Records the colour as living inside its owner before wrapping it. When the owner is freed,
// onRuntimeFree's detachWithInterior then also detaches the colour's script object.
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
// Each expansion gives one runtime type a pointer rule and a reference rule, both through
// spinebind::toScript. The reference form passes the object's own address, so script wraps the
// runtime's object rather than a copy.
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
    // Never refuses: every script value has a display text, so a String parameter accepts numbers,
    // booleans, objects and undefined alike. GuardedOverloads relies on this when it orders
    // by-name forms last.
    static bool from(const Value& v, spine::String* out) {
        *out = v.toDisplayString().c_str();
        return true;
    }
};
template <>
struct Ret<spine::String> {
    // The String's buffer is handed to setString as it is.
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
// The second argument is both the enumeration's last value and the upper bound. A number above it,
// or a value seval_to_uint32 refuses, sets *out to value 0 and fails the argument.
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
    // All elements are converted before any array exists. If one element fails to convert, the
    // whole result is undefined and no array is made.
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
// Numeric lists are widened to double element by element, then put into a new array by
// valuesToScript.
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
    // A non-object is refused before the element conversion runs.
    static bool from(const Value& v, spine::Vector<spine::String>* out) {
        return v.isObject() && seval_to_spine_Vector_String(v, out);
    }
};
// An array of attachment objects (each class-checked; null elements refused).
// Each is held as it is read; an attachment destroyed by script a later
// element ran refuses the list.
template <>
struct Arg<spine::Vector<spine::Attachment*>> {
    // The argument is refused unless it is an object with an array length whose every element
    // reads as a held attachment.
    static bool from(const Value& v, spine::Vector<spine::Attachment*>* out) {
        uint32_t length = 0;
        HeldList<spine::Attachment> held;
        if (!v.isObject() || !v.toObject()->getArrayLength(&length) ||
            !readHeldArray(v.toObject(), length, HeldElement::kRefuseAll, &held)) {
            // On any failure *out is cleared, so a refused list never reaches the guard
            // half-filled.
            out->clear();
            return false;
        }
        // On success the held pointers are appended to *out in array order.
        for (spine::Attachment* attachment : held.pointers()) {
            out->add(attachment);
        }
        return true;
    }
};

// Builds one new script array from already-converted values.
bool valuesToScript(std::vector<Value>& values, Value* out) {
    // The new array is rooted while its elements are set, since setting them may run script.
    RootedObject array(Object::createArrayObject(values.size()));
    if (!array) {
        out->setUndefined();
        return false;
    }
    for (size_t i = 0; i < values.size(); ++i) {
        // If setting any element fails, the result is undefined; no partial array is handed back.
        if (!array->setArrayElement(static_cast<uint32_t>(i), values[i])) {
            out->setUndefined();
            return false;
        }
    }
    // *out receives the array only after every element has been set.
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

// The result of a guard. ok defaults to false, so refuse<R>() is just a default-constructed
// Checked, and value means something only when ok is true.
template <typename R>
struct Checked {
    bool ok = false;
    R value{};
};
// Guards with no result carry only the flag.
template <>
struct Checked<void> {
    bool ok = false;
};
// Marks a guard's result as accepted and carries the value back to Guarded or GuardedAttempt,
// which store it.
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
// A refusal carries no value; the wrapper turns it into "Error processing arguments".
template <typename R>
Checked<R> refuse() {
    return Checked<R>{};
}

// Chosen at compile time. A void guard stores nothing and succeeds; any other result goes through
// storeResult into the call's return value.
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

// A member whose body is F(self, args...) -> Checked<R>; trailing
// arguments may take defaults (a count between the required and the full
// number of arguments).
template <auto F>
struct Guarded;

// The wrapper for a single guard. C, R and the argument types A are deduced from the guard's
// signature, and invoke converts the script arguments to A..., filling trailing ones from
// `defaults`. For example, SkeletonAnimation.addAnimation has a default of 0.0f, so it takes 3 or
// 4 arguments, and a 3-argument call runs with delay 0.
template <typename C, typename R, typename... A, Checked<R> (*F)(C*, A...)>
struct Guarded<F> {
    template <typename... D>
    static bool call(se::CallState& s, const Site& site, const std::tuple<D...>& defaults = {}) {
        // A receiver that does not resolve to a live C ends the call before any argument is
        // converted.
        C* self = se::bind::nativeThis<C>(s, site);
        if (self == nullptr) {
            return false;
        }
        Checked<R> result;
        // A failed count or conversion returns here before the guard runs, so nothing native is
        // changed.
        if (!se::bind::invoke<void, A...>(
                s, site, [self, &result](auto&... a) { result = F(self, a...); }, defaults)) {
            return false;
        }
        // A guard that refuses after conversion reports "Error processing arguments" and leaves
        // the return value unset.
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

// One candidate signature inside GuardedOverloads. There are no defaults: the argument count must
// equal the guard's exactly, or the candidate is not taken.
template <typename C, typename R, typename... A, Checked<R> (*F)(C*, A...)>
struct GuardedAttempt<F> {
    using Class = C;
    static bool tryCall(C* self, se::CallState& s, const Site& site, bool* taken) {
        *taken = false;
        const se::ValueList& args = s.args();
        if (args.size() != sizeof...(A)) {
            return false;
        }
        // Conversion stops at the first argument that fails, and the candidate is then not taken,
        // so the next one is tried.
        std::tuple<Stored<A>...> converted{};
        // Read before conversion, because converting may run script that detaches native objects.
        // If the stamp has moved afterwards, the receiver and every converted native are checked
        // again before the guard runs.
        const uint64_t stamp = se::bind::s_detachStamp;
        if (!se::bind::convertArgsUntilFailure(args, converted, std::index_sequence_for<A...>{})) {
            return false;
        }
        *taken = true;
        // If the stamp is unchanged, no native was detached during conversion and the check is
        // skipped.
        if (stamp != se::bind::s_detachStamp &&
            !se::bind::nativesStillValid(s, self, args.size(), converted, std::index_sequence_for<A...>{})) {
            se::bind::reportInvalidNative(site);
            return false;
        }
        // The guard runs on the converted tuple, with each Stored<A> passed as an lvalue.
        Checked<R> result = std::apply([self](auto&... a) { return F(self, a...); }, converted);
        if (!result.ok) {
            se::bind::reportBadArguments(site);
            return false;
        }
        return storeChecked(result, s, site);
    }
};

// Tries its candidates in order and stops at the first one taken. For Bone.updateWorldTransform()
// with no arguments, boneUpdateWorld7 needs 7, so it is not taken, and boneUpdateWorld0 runs.
// String arguments never refuse, so a by-name form with the same count as an object form must come
// after it.
template <auto F0, auto... Fs>
struct GuardedOverloads {
    using C = typename GuardedAttempt<F0>::Class;
    static bool call(se::CallState& s, const Site& site) {
        // The receiver is resolved once, as the first candidate's class, and passed to every
        // candidate.
        C* self = se::bind::nativeThis<C>(s, site);
        if (self == nullptr) {
            return false;
        }
        bool taken = false;
        bool ok = GuardedAttempt<F0>::tryCall(self, s, site, &taken);
        ((taken ? (void)0 : (void)(ok = GuardedAttempt<Fs>::tryCall(self, s, site, &taken))), ...);
        // No candidate matched both the count and the conversions. This is reported with the
        // number of arguments given.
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
    // Returns a colour held inside its owner and takes no arguments. The colour is wrapped as an
    // interior object of the owner, not as a free-standing one.
    static bool call(se::CallState& s, const Site& site) {
        C* self = se::bind::nativeThis<C>(s, site);
        if (self == nullptr) {
            return false;
        }
        if (!s.args().empty()) {
            se::bind::reportArgumentCount(site, s.args().size(), 0);
            return false;
        }
        // dynamic_cast<void*> gives the owner's most-derived address, which is the key
        // wrapRuntimeObject maps objects under, so the interior note matches the owner's map
        // entry.
        colorToScript(dynamic_cast<void*>(self), &(self->*M)(), &s.rval());
        return true;
    }
};

// ---- what the guards check ----

// Whether a skin of `data` holds `attachment`.
bool dataHoldsAttachment(spine::SkeletonData* data, spine::Attachment* attachment) {
    // Null skeleton data holds nothing.
    if (data == nullptr) {
        return false;
    }
    // A linear walk over every entry of every skin, stopping at the first match. Its cost grows
    // with the total number of attachment entries.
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

// The shared empty animation belongs to every state. Any other animation must be one of this
// data's animations, and null data holds none.
bool dataHoldsAnimation(spine::SkeletonData* data, spine::Animation* animation) {
    return animation == spine::AnimationState::getEmptyAnimation() ||
           (data != nullptr && data->getAnimations().contains(animation));
}

// Indexes arrive as signed numbers (a negative one is refused, not wrapped).
bool trackInRange(long trackIndex) {
    // Tracks arrive as long, so -1 is refused here instead of becoming a huge size_t. The upper
    // bound kMaxTracks is exclusive.
    return trackIndex >= 0 && static_cast<size_t>(trackIndex) < spine::AnimationState::kMaxTracks;
}

// The world vertices length the vertex list can serve (2 per vertex).
size_t worldLengthLimit(spine::VertexAttachment* attachment) {
    // Without bones the vertex list holds plain coordinates, so its own length is the limit.
    spine::Vector<size_t>& bones = attachment->getBones();
    if (bones.size() == 0) {
        return attachment->getVertices().size();
    }
    size_t vertices = 0;
    // With bones, each vertex's group starts with its bone count followed by that many entries, so
    // the step is bones[i] + 1. For bones [1,0, 2,0,1]: i=0 steps 2, i=2 steps 3, and i=5 ends,
    // giving 2 vertices and a limit of 4.
    for (size_t i = 0; i < bones.size(); i += bones[i] + 1) {
        ++vertices;
    }
    return vertices * 2;
}

// The skeleton of a constraint: that of its first bone, else of its target.
template <typename Constraint>
spine::Skeleton* constraintSkeleton(Constraint* constraint) {
    // A constraint with no bones gives null, which both target setters refuse.
    if (constraint->getBones().size() > 0) {
        return &constraint->getBones()[0]->getSkeleton();
    }
    return nullptr;
}

// AnimationState
Checked<spine::TrackEntry*> stateSetAnimation(spine::AnimationState* self, long track, spine::Animation* animation,
                                              bool loop) {
    // Refused before the state is touched: a track outside 0..kMaxTracks-1, a null animation, or
    // an animation of other skeleton data.
    if (!trackInRange(track) || animation == nullptr ||
        !dataHoldsAnimation(self->getData()->getSkeletonData(), animation)) {
        return refuse<spine::TrackEntry*>();
    }
    // After the range check the track passes to size_t with its value unchanged.
    return accept(self->setAnimation(static_cast<size_t>(track), animation, loop));
}
Checked<spine::TrackEntry*> stateSetAnimationByName(spine::AnimationState* self, long track,
                                                    const spine::String& name, bool loop) {
    // The name is looked up first, so a missing name is refused here rather than passed to the
    // state. Null skeleton data refuses every name.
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
// Only the track is checked; any mix value passes.
Checked<spine::TrackEntry*> stateSetEmptyAnimation(spine::AnimationState* self, long track, float mix) {
    if (!trackInRange(track)) {
        return refuse<spine::TrackEntry*>();
    }
    return accept(self->setEmptyAnimation(static_cast<size_t>(track), mix));
}
// As setEmptyAnimation, with a delay that also passes unchecked.
Checked<spine::TrackEntry*> stateAddEmptyAnimation(spine::AnimationState* self, long track, float mix, float delay) {
    if (!trackInRange(track)) {
        return refuse<spine::TrackEntry*>();
    }
    return accept(self->addEmptyAnimation(static_cast<size_t>(track), mix, delay));
}

// AnimationStateData
Checked<float> dataGetMix(spine::AnimationStateData* self, spine::Animation* from, spine::Animation* to) {
    // If either animation is null, the call is refused; the mix table is only read.
    if (from == nullptr || to == nullptr) {
        return refuse<float>();
    }
    return accept(self->getMix(from, to));
}
// The table keeps links to animations of its own skeleton data only.
Checked<void> dataSetMix(spine::AnimationStateData* self, spine::Animation* from, spine::Animation* to, float duration) {
    // setMix reports through its result whether it took the pair. A false result is refused just
    // like a null animation.
    if (from == nullptr || to == nullptr || !self->setMix(from, to, duration)) {
        return refuse<void>();
    }
    return accept();
}
Checked<void> dataSetMixByName(spine::AnimationStateData* self, const spine::String& from, const spine::String& to,
                               float duration) {
    spine::SkeletonData* data = self->getSkeletonData();
    // Both names must be animations of the table's own skeleton data before the by-name setMix
    // runs.
    if (data == nullptr || data->findAnimation(from) == nullptr || data->findAnimation(to) == nullptr) {
        return refuse<void>();
    }
    self->setMix(from, to, duration);
    return accept();
}

// Skeleton
Checked<spine::Attachment*> skeletonAttachmentByIndex(spine::Skeleton* self, int32_t slot, const spine::String& name) {
    // Both lookup forms are always accepted, and the lookup result is passed back as it is.
    return accept(self->getAttachment(slot, name));
}
Checked<spine::Attachment*> skeletonAttachmentByName(spine::Skeleton* self, const spine::String& slot,
                                                     const spine::String& name) {
    return accept(self->getAttachment(slot, name));
}
Checked<void> skeletonSetSkin(spine::Skeleton* self, spine::Skin* skin) {
    // Null clears the skin and is accepted. Any other skin must be one of this skeleton's data's
    // skins.
    if (skin != nullptr && !self->getData()->getSkins().contains(skin)) {
        return refuse<void>();
    }
    self->setSkin(skin);
    return accept();
}
Checked<void> skeletonSetSkinByName(spine::Skeleton* self, const spine::String& name) {
    // The by-name form is not checked here.
    self->setSkin(name);
    return accept();
}

// Slot
Checked<void> slotSetAttachment(spine::Slot* self, spine::Attachment* attachment) {
    // Null clears the slot. Any other attachment must be held by some skin of the skeleton's data,
    // which dataHoldsAttachment finds by a full walk.
    if (attachment != nullptr && !dataHoldsAttachment(self->getSkeleton().getData(), attachment)) {
        return refuse<void>();
    }
    self->setAttachment(attachment);
    return accept();
}

// SkeletonData
Checked<void> skeletonDataSetDefaultSkin(spine::SkeletonData* self, spine::Skin* skin) {
    // The same rule as skeletonSetSkin, checked against the data's own skins.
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
    // Every attachment the skin holds before the change gets one extra reference, so nothing the
    // change drops is deleted while this function runs.
    std::vector<spine::Attachment*> held;
    spine::Skin::AttachmentMap::Entries entries = skin->getAttachments();
    while (entries.hasNext()) {
        spine::Attachment* attachment = entries.next()._attachment;
        if (attachment != nullptr) {
            attachment->reference();
            held.push_back(attachment);
        }
    }
    // The change runs with every previous attachment pinned.
    change();
    // The attachments the skin still holds after the change.
    std::unordered_set<spine::Attachment*> kept;
    spine::Skin::AttachmentMap::Entries after = skin->getAttachments();
    while (after.hasNext()) {
        kept.insert(after.next()._attachment);
    }
    for (spine::Attachment* attachment : held) {
        // The pin is given back when the skin still holds the attachment, when another holder
        // remains (the count includes the pin, so more than 1 means another holder), or when the
        // attachment is already retired with its own reference. For example, an attachment held
        // only by this skin is at 2 with the pin; if the skin's removal gives up its reference,
        // the count falls to 1, so it is retired and keeps the pin.
        if (kept.count(attachment) != 0 || attachment->getRefCount() > 1 || s_retired.contains(attachment)) {
            attachment->dereference();  // still held elsewhere
        } else {
            s_retired.add(attachment);  // keeps the reference taken above
        }
    }
}
Checked<void> skinRemoveAttachment(spine::Skin* self, long slot, const spine::String& name) {
    // Removal goes through changeSkin, so an attachment the skin drops is retired rather than
    // deleted while a slot may still show it.
    changeSkin(self, [&] { self->removeAttachment(static_cast<size_t>(slot), name); });
    return accept();
}
Checked<void> skinSetAttachment(spine::Skin* self, long slot, const spine::String& name,
                                spine::Attachment* attachment) {
    // Refused before any change: a null attachment, a negative slot, or a slot above
    // kMaxSlotIndex. kMaxSlotIndex itself is accepted.
    if (attachment == nullptr || slot < 0 || static_cast<size_t>(slot) > spine::Skin::kMaxSlotIndex) {
        return refuse<void>();
    }
    changeSkin(self, [&] { self->setAttachment(static_cast<size_t>(slot), name, attachment); });
    // A skin now holds the attachment, so cleanup no longer deletes it as a script copy.
    s_scriptCopies.remove(attachment);
    // If the attachment had been retired, the retired reference is given back, because the skin's
    // own reference now keeps it.
    if (s_retired.contains(attachment)) {
        s_retired.remove(attachment);
        attachment->dereference();  // a skin holds it again
    }
    return accept();
}
Checked<void> skinAddSkin(spine::Skin* self, spine::Skin* other) {
    // A null source skin is refused before changeSkin pins anything.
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
    // The script array arrives converted in `names`; findNamesForSlot works on that list, and the
    // result is the list, sent back as a new array.
    self->findNamesForSlot(static_cast<size_t>(slot), names);
    return accept(names);
}
Checked<spine::Vector<spine::Attachment*>> skinFindAttachments(spine::Skin* self, long slot,
                                                               spine::Vector<spine::Attachment*>& attachments) {
    // Works like findNamesForSlot; each attachment in the returned list is wrapped by toScript.
    self->findAttachmentsForSlot(static_cast<size_t>(slot), attachments);
    return accept(attachments);
}

// Attachments
Checked<spine::Attachment*> attachmentCopy(spine::Attachment* self) {
    // Tracked as a script copy. Cleanup deletes it if no skin has taken it by then, and
    // Skin.setAttachment ends the tracking.
    spine::Attachment* made = self->copy();
    s_scriptCopies.add(made);
    return accept(made);
}
Checked<spine::MeshAttachment*> meshNewLinkedMesh(spine::MeshAttachment* self) {
    // A linked mesh is tracked the same way as a copy.
    spine::MeshAttachment* made = self->newLinkedMesh();
    s_scriptCopies.add(made);
    return accept(made);
}
Checked<void> attachmentReference(spine::Attachment* self) {
    // Each script reference is counted per attachment, so cleanup can give all of them back and
    // dereference can be limited to them.
    self->reference();
    ++s_scriptRefs[self];
    return accept();
}
Checked<void> attachmentDereference(spine::Attachment* self) {
    // Only references a script took can be undone; a dereference with no counted reference is
    // refused. For example, after two reference calls, two dereference calls pass and remove the
    // entry, and a third is refused.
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
    // Mesh and path attachments, identified by the runtime's type check, keep lists sized to their
    // vertices.
    return attachment->getRTTI().instanceOf(spine::MeshAttachment::rtti) ||
           attachment->getRTTI().instanceOf(spine::PathAttachment::rtti);
}
Checked<void> vertexCopyTo(spine::VertexAttachment* self, spine::VertexAttachment* target) {
    // Refused when the target is null, or is a mesh or path whose world length differs from the
    // source's. Other targets take any length.
    if (target == nullptr ||
        (keepsPerVertexLists(target) && target->getWorldVerticesLength() != self->getWorldVerticesLength())) {
        return refuse<void>();
    }
    // Copying onto itself is accepted and does nothing.
    if (target != self) {
        self->copyTo(target);
    }
    return accept();
}
Checked<void> vertexSetWorldLength(spine::VertexAttachment* self, long length) {
    // Bounded by what the vertex list can serve. With the bones example above (limit 4), lengths 0
    // to 4 are taken and 6 is refused.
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
    // Refused when the target is null, when the constraint has no bones, or when the target bone
    // belongs to another skeleton.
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
    // The same rule, with a slot as the target.
    if (target == nullptr || skeleton == nullptr || &target->getSkeleton() != skeleton) {
        return refuse<void>();
    }
    self->setTarget(target);
    return accept();
}
// The order travels as the 32-bit value scripts see.
Checked<uint32_t> constraintDataGetOrder(spine::ConstraintData* self) {
    // Sent as uint32_t, whatever the runtime's order type.
    return accept(static_cast<uint32_t>(self->getOrder()));
}
Checked<void> constraintDataSetOrder(spine::ConstraintData* self, long order) {
    // Narrowed through int32_t, so a negative script number keeps its 32-bit pattern: -1 is stored
    // as 4294967295.
    self->setOrder(static_cast<uint32_t>(static_cast<int32_t>(order)));
    return accept();
}

// Timelines: frame indexes inside the frame list.
template <typename T>
bool frameInRange(T* timeline, long frameIndex, size_t entries) {
    // The frame list holds `entries` values per frame, so the frame count is size / entries. For
    // example, 10 values at 2 per frame give 5 frames: indexes 0 to 4 pass, and 5 and -1 are
    // refused.
    return frameIndex >= 0 && static_cast<size_t>(frameIndex) < timeline->getFrames().size() / entries;
}
Checked<void> rotateSetFrame(spine::RotateTimeline* self, int32_t frame, float time, float degrees) {
    // The index is checked against this timeline's own per-frame width before setFrame writes.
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
    // The index reaches the timeline as size_t after the range check; the other setFrame guards
    // pass it on as int32_t.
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
    // Attachment timelines keep one value per frame, so the width is 1.
    if (!frameInRange(self, frame, 1)) {
        return refuse<void>();
    }
    self->setFrame(frame, time, name);
    return accept();
}
// An event timeline owns its events: only the frame's own event may be set
// again (any other would end up deleted twice).
Checked<void> eventSetFrame(spine::EventTimeline* self, long frame, spine::Event* event) {
    // Null is refused first, and the range is checked before the index is used on getEvents, so
    // that lookup stays inside the list. The event must then be the one already at that frame.
    if (event == nullptr || !frameInRange(self, frame, 1) || self->getEvents()[static_cast<size_t>(frame)] != event) {
        return refuse<void>();
    }
    self->setFrame(static_cast<size_t>(frame), event);
    return accept();
}
Checked<void> deformSetAttachment(spine::DeformTimeline* self, spine::VertexAttachment* attachment) {
    // Null is refused; any other vertex attachment is taken as it is.
    if (attachment == nullptr) {
        return refuse<void>();
    }
    self->setAttachment(attachment);
    return accept();
}
// Curve members address frames below the frame count minus one.
template <typename R, typename Call>
Checked<R> onCurve(spine::CurveTimeline* self, long frame, Call&& call) {
    // The frame must be below frameCount - 1. With 4 frames, 0 to 2 pass and 3 is refused, as is
    // any negative frame.
    if (frame < 0 || static_cast<size_t>(frame) + 1 >= self->getFrameCount()) {
        return refuse<R>();
    }
    // A void call returns a bare acceptance; otherwise the call's value is carried back.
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
    // The plain forms search the whole bounds and are always accepted.
    return accept(self->containsPoint(x, y));
}
Checked<bool> boundsPolygonContainsPoint(spine::SkeletonBounds* self, spine::Polygon* polygon, float x, float y) {
    // The polygon forms refuse a null polygon before it is searched.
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
    // The seven-argument form. GuardedOverloads chooses between it and boneUpdateWorld0 by count
    // alone.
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
        const se::bind::Site site = SE_BIND_SITE(js_tarvo2dx_spine_Color_get_##c);               \
        spine::Color* self = se::bind::nativeThis<spine::Color>(s, site);                        \
        if (self == nullptr) {                                                                     \
            return false;                                                                          \
        }                                                                                          \
        s.rval().setFloat(self->c);                                                                \
        return true;                                                                               \
    }                                                                                              \
    bool js_tarvo2dx_spine_Color_set_##c(se::CallState& s) {                                     \
        const se::bind::Site site = SE_BIND_SITE(js_tarvo2dx_spine_Color_set_##c);               \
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
// Each expansion gives one component a getter and a setter. The setter reads only the first
// argument, ignoring extra ones, and refuses an empty list or a value seval_to_float refuses,
// leaving the colour unchanged.
SPINE_COLOR_COMPONENT(r)
SPINE_COLOR_COMPONENT(g)
SPINE_COLOR_COMPONENT(b)
SPINE_COLOR_COMPONENT(a)
#undef SPINE_COLOR_COMPONENT

}  // namespace

// ---- member tables ------------------------------------------------------------------

namespace {

using spine::String;

// The class references, remade at every engine start.
#define SPINE_CLASS_REFS(Cls) se::ScriptClass* jsb_spine_##Cls##_class = nullptr;
// Each expansion declares one class pointer. It stays null until its register function's
// defineLazyClass, or the empty-class register, writes it.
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
    SE_ROW_METHOD("getData", js_tarvo2dx_spine_Slot_getData, &spine::Slot::getData),
    SE_ROW_METHOD("getBone", js_tarvo2dx_spine_Slot_getBone, &spine::Slot::getBone),
    SE_ROW_METHOD("getSkeleton", js_tarvo2dx_spine_Slot_getSkeleton, &spine::Slot::getSkeleton),
    SE_ROW_METHOD("getAttachment", js_tarvo2dx_spine_Slot_getAttachment, &spine::Slot::getAttachment),
    SE_ROW_CALL("setAttachment", js_tarvo2dx_spine_Slot_setAttachment,
                ::spinebind::Guarded<&::spinebind::slotSetAttachment>),
    SE_ROW_METHOD("getAttachmentTime", js_tarvo2dx_spine_Slot_getAttachmentTime, &spine::Slot::getAttachmentTime),
    SE_ROW_METHOD("setAttachmentTime", js_tarvo2dx_spine_Slot_setAttachmentTime, &spine::Slot::setAttachmentTime),
    SE_ROW_CALL("getColor", js_tarvo2dx_spine_Slot_getColor,
                ::spinebind::OwnedColor<spine::Slot, &spine::Slot::getColor>),
    SE_ROW_CALL("getDarkColor", js_tarvo2dx_spine_Slot_getDarkColor,
                ::spinebind::OwnedColor<spine::Slot, &spine::Slot::getDarkColor>),
    SE_ROW_METHOD("hasDarkColor", js_tarvo2dx_spine_Slot_hasDarkColor, &spine::Slot::hasDarkColor),
    SE_ROW_METHOD("getDeform", js_tarvo2dx_spine_Slot_getDeform, &spine::Slot::getDeform),
    SE_ROW_METHOD("setToSetupPose", js_tarvo2dx_spine_Slot_setToSetupPose, &spine::Slot::setToSetupPose),
};

// The order is read and written through guards, so it travels as a 32-bit value in both
// directions.
const se::bind::Member kConstraintDataMembers[] = {
    SE_ROW_METHOD("getName", js_tarvo2dx_spine_ConstraintData_getName, &spine::ConstraintData::getName),
    SE_ROW_CALL("getOrder", js_tarvo2dx_spine_ConstraintData_getOrder,
                ::spinebind::Guarded<&::spinebind::constraintDataGetOrder>),
    SE_ROW_CALL("setOrder", js_tarvo2dx_spine_ConstraintData_setOrder,
                ::spinebind::Guarded<&::spinebind::constraintDataSetOrder>),
    SE_ROW_METHOD("isSkinRequired", js_tarvo2dx_spine_ConstraintData_isSkinRequired,
                  &spine::ConstraintData::isSkinRequired),
    SE_ROW_METHOD("setSkinRequired", js_tarvo2dx_spine_ConstraintData_setSkinRequired,
                  &spine::ConstraintData::setSkinRequired),
};

// copy, reference and dereference go through the bookkeeping guards; getRefCount reads the count
// those calls change.
const se::bind::Member kAttachmentMembers[] = {
    SE_ROW_CALL("copy", js_tarvo2dx_spine_Attachment_copy, ::spinebind::Guarded<&::spinebind::attachmentCopy>),
    SE_ROW_METHOD("getName", js_tarvo2dx_spine_Attachment_getName, &spine::Attachment::getName),
    SE_ROW_METHOD("getRefCount", js_tarvo2dx_spine_Attachment_getRefCount, &spine::Attachment::getRefCount),
    SE_ROW_CALL("reference", js_tarvo2dx_spine_Attachment_reference,
                ::spinebind::Guarded<&::spinebind::attachmentReference>),
    SE_ROW_CALL("dereference", js_tarvo2dx_spine_Attachment_dereference,
                ::spinebind::Guarded<&::spinebind::attachmentDereference>),
};

// copyTo and setWorldVerticesLength are guarded by the length rules; the other rows bind directly.
const se::bind::Member kVertexAttachmentMembers[] = {
    SE_ROW_CALL("copyTo", js_tarvo2dx_spine_VertexAttachment_copyTo, ::spinebind::Guarded<&::spinebind::vertexCopyTo>),
    SE_ROW_METHOD("getDeformAttachment", js_tarvo2dx_spine_VertexAttachment_getDeformAttachment,
                  &spine::VertexAttachment::getDeformAttachment),
    SE_ROW_METHOD("setDeformAttachment", js_tarvo2dx_spine_VertexAttachment_setDeformAttachment,
                  &spine::VertexAttachment::setDeformAttachment),
    SE_ROW_METHOD("getId", js_tarvo2dx_spine_VertexAttachment_getId, &spine::VertexAttachment::getId),
    SE_ROW_METHOD("getVertices", js_tarvo2dx_spine_VertexAttachment_getVertices, &spine::VertexAttachment::getVertices),
    SE_ROW_METHOD("getWorldVerticesLength", js_tarvo2dx_spine_VertexAttachment_getWorldVerticesLength,
                  &spine::VertexAttachment::getWorldVerticesLength),
    SE_ROW_CALL("setWorldVerticesLength", js_tarvo2dx_spine_VertexAttachment_setWorldVerticesLength,
                ::spinebind::Guarded<&::spinebind::vertexSetWorldLength>),
};

// These rows bind directly, with no guard.
const se::bind::Member kJitterVertexEffectMembers[] = {
    SE_ROW_METHOD("getJitterX", js_tarvo2dx_spine_JitterVertexEffect_getJitterX,
                  &spine::JitterVertexEffect::getJitterX),
    SE_ROW_METHOD("setJitterX", js_tarvo2dx_spine_JitterVertexEffect_setJitterX,
                  &spine::JitterVertexEffect::setJitterX),
    SE_ROW_METHOD("getJitterY", js_tarvo2dx_spine_JitterVertexEffect_getJitterY,
                  &spine::JitterVertexEffect::getJitterY),
    SE_ROW_METHOD("setJitterY", js_tarvo2dx_spine_JitterVertexEffect_setJitterY,
                  &spine::JitterVertexEffect::setJitterY),
};

const se::bind::Member kTimelineMembers[] = {
    SE_ROW_METHOD("getPropertyId", js_tarvo2dx_spine_Timeline_getPropertyId, &spine::Timeline::getPropertyId),
};

// Every frame-addressed curve member is guarded by onCurve's range rule. getFrameCount gives the
// bound a script can check first.
const se::bind::Member kCurveTimelineMembers[] = {
    SE_ROW_METHOD("getPropertyId", js_tarvo2dx_spine_CurveTimeline_getPropertyId, &spine::CurveTimeline::getPropertyId),
    SE_ROW_METHOD("getFrameCount", js_tarvo2dx_spine_CurveTimeline_getFrameCount, &spine::CurveTimeline::getFrameCount),
    SE_ROW_CALL("setLinear", js_tarvo2dx_spine_CurveTimeline_setLinear,
                ::spinebind::Guarded<&::spinebind::curveSetLinear>),
    SE_ROW_CALL("setStepped", js_tarvo2dx_spine_CurveTimeline_setStepped,
                ::spinebind::Guarded<&::spinebind::curveSetStepped>),
    SE_ROW_CALL("setCurve", js_tarvo2dx_spine_CurveTimeline_setCurve,
                ::spinebind::Guarded<&::spinebind::curveSetCurve>),
    SE_ROW_CALL("getCurveType", js_tarvo2dx_spine_CurveTimeline_getCurveType,
                ::spinebind::Guarded<&::spinebind::curveGetType>),
    SE_ROW_CALL("getCurvePercent", js_tarvo2dx_spine_CurveTimeline_getCurvePercent,
                ::spinebind::Guarded<&::spinebind::curveGetPercent>),
};

// setFrame is guarded by the timeline's per-frame width.
const se::bind::Member kIkConstraintTimelineMembers[] = {
    SE_ROW_METHOD("getPropertyId", js_tarvo2dx_spine_IkConstraintTimeline_getPropertyId,
                  &spine::IkConstraintTimeline::getPropertyId),
    SE_ROW_CALL("setFrame", js_tarvo2dx_spine_IkConstraintTimeline_setFrame,
                ::spinebind::Guarded<&::spinebind::ikSetFrame>),
};

const se::bind::Member kAnimationMembers[] = {
    SE_ROW_METHOD("getName", js_tarvo2dx_spine_Animation_getName, &spine::Animation::getName),
    SE_ROW_METHOD("getDuration", js_tarvo2dx_spine_Animation_getDuration, &spine::Animation::getDuration),
    SE_ROW_METHOD("setDuration", js_tarvo2dx_spine_Animation_setDuration, &spine::Animation::setDuration),
    SE_ROW_METHOD("getTimelines", js_tarvo2dx_spine_Animation_getTimelines, &spine::Animation::getTimelines),
    SE_ROW_METHOD("hasTimeline", js_tarvo2dx_spine_Animation_hasTimeline, &spine::Animation::hasTimeline),
};

// copy and newLinkedMesh register their results as script copies, and setParentMesh keeps the UV
// rule. getColor returns the owner's colour, tied to it as an interior object.
const se::bind::Member kMeshAttachmentMembers[] = {
    SE_ROW_CALL("copy", js_tarvo2dx_spine_MeshAttachment_copy, ::spinebind::Guarded<&::spinebind::attachmentCopy>),
    SE_ROW_CALL("newLinkedMesh", js_tarvo2dx_spine_MeshAttachment_newLinkedMesh,
                ::spinebind::Guarded<&::spinebind::meshNewLinkedMesh>),
    SE_ROW_METHOD("getParentMesh", js_tarvo2dx_spine_MeshAttachment_getParentMesh,
                  &spine::MeshAttachment::getParentMesh),
    SE_ROW_CALL("setParentMesh", js_tarvo2dx_spine_MeshAttachment_setParentMesh,
                ::spinebind::Guarded<&::spinebind::meshSetParentMesh>),
    SE_ROW_METHOD("updateUVs", js_tarvo2dx_spine_MeshAttachment_updateUVs, &spine::MeshAttachment::updateUVs),
    SE_ROW_METHOD("getPath", js_tarvo2dx_spine_MeshAttachment_getPath, &spine::MeshAttachment::getPath),
    SE_ROW_METHOD("setPath", js_tarvo2dx_spine_MeshAttachment_setPath, &spine::MeshAttachment::setPath),
    SE_ROW_CALL("getColor", js_tarvo2dx_spine_MeshAttachment_getColor,
                ::spinebind::OwnedColor<spine::MeshAttachment, &spine::MeshAttachment::getColor>),
    SE_ROW_METHOD("getRegionUVs", js_tarvo2dx_spine_MeshAttachment_getRegionUVs, &spine::MeshAttachment::getRegionUVs),
    SE_ROW_METHOD("getUVs", js_tarvo2dx_spine_MeshAttachment_getUVs, &spine::MeshAttachment::getUVs),
    SE_ROW_METHOD("getTriangles", js_tarvo2dx_spine_MeshAttachment_getTriangles, &spine::MeshAttachment::getTriangles),
    SE_ROW_METHOD("getEdges", js_tarvo2dx_spine_MeshAttachment_getEdges, &spine::MeshAttachment::getEdges),
    SE_ROW_METHOD("getWidth", js_tarvo2dx_spine_MeshAttachment_getWidth, &spine::MeshAttachment::getWidth),
    SE_ROW_METHOD("setWidth", js_tarvo2dx_spine_MeshAttachment_setWidth, &spine::MeshAttachment::setWidth),
    SE_ROW_METHOD("getHeight", js_tarvo2dx_spine_MeshAttachment_getHeight, &spine::MeshAttachment::getHeight),
    SE_ROW_METHOD("setHeight", js_tarvo2dx_spine_MeshAttachment_setHeight, &spine::MeshAttachment::setHeight),
    SE_ROW_METHOD("getRegionU", js_tarvo2dx_spine_MeshAttachment_getRegionU, &spine::MeshAttachment::getRegionU),
    SE_ROW_METHOD("setRegionU", js_tarvo2dx_spine_MeshAttachment_setRegionU, &spine::MeshAttachment::setRegionU),
    SE_ROW_METHOD("getRegionV", js_tarvo2dx_spine_MeshAttachment_getRegionV, &spine::MeshAttachment::getRegionV),
    SE_ROW_METHOD("setRegionV", js_tarvo2dx_spine_MeshAttachment_setRegionV, &spine::MeshAttachment::setRegionV),
    SE_ROW_METHOD("getRegionU2", js_tarvo2dx_spine_MeshAttachment_getRegionU2, &spine::MeshAttachment::getRegionU2),
    SE_ROW_METHOD("setRegionU2", js_tarvo2dx_spine_MeshAttachment_setRegionU2, &spine::MeshAttachment::setRegionU2),
    SE_ROW_METHOD("getRegionV2", js_tarvo2dx_spine_MeshAttachment_getRegionV2, &spine::MeshAttachment::getRegionV2),
    SE_ROW_METHOD("setRegionV2", js_tarvo2dx_spine_MeshAttachment_setRegionV2, &spine::MeshAttachment::setRegionV2),
    SE_ROW_METHOD("getRegionOffsetX", js_tarvo2dx_spine_MeshAttachment_getRegionOffsetX,
                  &spine::MeshAttachment::getRegionOffsetX),
    SE_ROW_METHOD("setRegionOffsetX", js_tarvo2dx_spine_MeshAttachment_setRegionOffsetX,
                  &spine::MeshAttachment::setRegionOffsetX),
    SE_ROW_METHOD("getRegionOffsetY", js_tarvo2dx_spine_MeshAttachment_getRegionOffsetY,
                  &spine::MeshAttachment::getRegionOffsetY),
    SE_ROW_METHOD("setRegionOffsetY", js_tarvo2dx_spine_MeshAttachment_setRegionOffsetY,
                  &spine::MeshAttachment::setRegionOffsetY),
    SE_ROW_METHOD("getRegionWidth", js_tarvo2dx_spine_MeshAttachment_getRegionWidth,
                  &spine::MeshAttachment::getRegionWidth),
    SE_ROW_METHOD("setRegionWidth", js_tarvo2dx_spine_MeshAttachment_setRegionWidth,
                  &spine::MeshAttachment::setRegionWidth),
    SE_ROW_METHOD("getRegionHeight", js_tarvo2dx_spine_MeshAttachment_getRegionHeight,
                  &spine::MeshAttachment::getRegionHeight),
    SE_ROW_METHOD("setRegionHeight", js_tarvo2dx_spine_MeshAttachment_setRegionHeight,
                  &spine::MeshAttachment::setRegionHeight),
    SE_ROW_METHOD("getRegionOriginalWidth", js_tarvo2dx_spine_MeshAttachment_getRegionOriginalWidth,
                  &spine::MeshAttachment::getRegionOriginalWidth),
    SE_ROW_METHOD("setRegionOriginalWidth", js_tarvo2dx_spine_MeshAttachment_setRegionOriginalWidth,
                  &spine::MeshAttachment::setRegionOriginalWidth),
    SE_ROW_METHOD("getRegionOriginalHeight", js_tarvo2dx_spine_MeshAttachment_getRegionOriginalHeight,
                  &spine::MeshAttachment::getRegionOriginalHeight),
    SE_ROW_METHOD("setRegionOriginalHeight", js_tarvo2dx_spine_MeshAttachment_setRegionOriginalHeight,
                  &spine::MeshAttachment::setRegionOriginalHeight),
    SE_ROW_METHOD("getHullLength", js_tarvo2dx_spine_MeshAttachment_getHullLength,
                  &spine::MeshAttachment::getHullLength),
    SE_ROW_METHOD("setHullLength", js_tarvo2dx_spine_MeshAttachment_setHullLength,
                  &spine::MeshAttachment::setHullLength),
    SE_ROW_METHOD("getRegionDegrees", js_tarvo2dx_spine_MeshAttachment_getRegionDegrees,
                  &spine::MeshAttachment::getRegionDegrees),
    SE_ROW_METHOD("setRegionDegrees", js_tarvo2dx_spine_MeshAttachment_setRegionDegrees,
                  &spine::MeshAttachment::setRegionDegrees),
    SE_ROW_METHOD("getRegionRotate", js_tarvo2dx_spine_MeshAttachment_getRegionRotate,
                  &spine::MeshAttachment::getRegionRotate),
    SE_ROW_METHOD("setRegionRotate", js_tarvo2dx_spine_MeshAttachment_setRegionRotate,
                  &spine::MeshAttachment::setRegionRotate),
};

// setFrame is guarded by the timeline's per-frame width.
const se::bind::Member kTranslateTimelineMembers[] = {
    SE_ROW_METHOD("getPropertyId", js_tarvo2dx_spine_TranslateTimeline_getPropertyId,
                  &spine::TranslateTimeline::getPropertyId),
    SE_ROW_CALL("setFrame", js_tarvo2dx_spine_TranslateTimeline_setFrame,
                ::spinebind::Guarded<&::spinebind::translateSetFrame>),
};

const se::bind::Member kShearTimelineMembers[] = {
    SE_ROW_METHOD("getPropertyId", js_tarvo2dx_spine_ShearTimeline_getPropertyId, &spine::ShearTimeline::getPropertyId),
};

// setFrame is guarded with one value per frame; the slot index rows name the types script sees.
const se::bind::Member kAttachmentTimelineMembers[] = {
    SE_ROW_METHOD("getPropertyId", js_tarvo2dx_spine_AttachmentTimeline_getPropertyId,
                  &spine::AttachmentTimeline::getPropertyId),
    SE_ROW_METHOD("getFrameCount", js_tarvo2dx_spine_AttachmentTimeline_getFrameCount,
                  &spine::AttachmentTimeline::getFrameCount),
    SE_ROW_METHOD("getFrames", js_tarvo2dx_spine_AttachmentTimeline_getFrames, &spine::AttachmentTimeline::getFrames),
    SE_ROW_METHOD("getAttachmentNames", js_tarvo2dx_spine_AttachmentTimeline_getAttachmentNames,
                  &spine::AttachmentTimeline::getAttachmentNames),
    SE_ROW_METHOD_AS("getSlotIndex", js_tarvo2dx_spine_AttachmentTimeline_getSlotIndex,
                     &spine::AttachmentTimeline::getSlotIndex, uint32_t),
    SE_ROW_METHOD_AS("setSlotIndex", js_tarvo2dx_spine_AttachmentTimeline_setSlotIndex,
                     &spine::AttachmentTimeline::setSlotIndex, void, long),
    SE_ROW_CALL("setFrame", js_tarvo2dx_spine_AttachmentTimeline_setFrame,
                ::spinebind::Guarded<&::spinebind::attachmentSetFrame>),
};

const se::bind::Member kPathConstraintMixTimelineMembers[] = {
    SE_ROW_METHOD("getPropertyId", js_tarvo2dx_spine_PathConstraintMixTimeline_getPropertyId,
                  &spine::PathConstraintMixTimeline::getPropertyId),
};

// setFrame is guarded by the timeline's per-frame width.
const se::bind::Member kPathConstraintPositionTimelineMembers[] = {
    SE_ROW_METHOD("getPropertyId", js_tarvo2dx_spine_PathConstraintPositionTimeline_getPropertyId,
                  &spine::PathConstraintPositionTimeline::getPropertyId),
    SE_ROW_CALL("setFrame", js_tarvo2dx_spine_PathConstraintPositionTimeline_setFrame,
                ::spinebind::Guarded<&::spinebind::pathPositionSetFrame>),
};

const se::bind::Member kPathConstraintSpacingTimelineMembers[] = {
    SE_ROW_METHOD("getPropertyId", js_tarvo2dx_spine_PathConstraintSpacingTimeline_getPropertyId,
                  &spine::PathConstraintSpacingTimeline::getPropertyId),
};

// These rows bind directly, with no guard.
const se::bind::Member kIkConstraintDataMembers[] = {
    SE_ROW_METHOD("getBones", js_tarvo2dx_spine_IkConstraintData_getBones, &spine::IkConstraintData::getBones),
    SE_ROW_METHOD("getTarget", js_tarvo2dx_spine_IkConstraintData_getTarget, &spine::IkConstraintData::getTarget),
    SE_ROW_METHOD("setTarget", js_tarvo2dx_spine_IkConstraintData_setTarget, &spine::IkConstraintData::setTarget),
    SE_ROW_METHOD("getBendDirection", js_tarvo2dx_spine_IkConstraintData_getBendDirection,
                  &spine::IkConstraintData::getBendDirection),
    SE_ROW_METHOD("setBendDirection", js_tarvo2dx_spine_IkConstraintData_setBendDirection,
                  &spine::IkConstraintData::setBendDirection),
    SE_ROW_METHOD("getCompress", js_tarvo2dx_spine_IkConstraintData_getCompress, &spine::IkConstraintData::getCompress),
    SE_ROW_METHOD("setCompress", js_tarvo2dx_spine_IkConstraintData_setCompress, &spine::IkConstraintData::setCompress),
    SE_ROW_METHOD("getStretch", js_tarvo2dx_spine_IkConstraintData_getStretch, &spine::IkConstraintData::getStretch),
    SE_ROW_METHOD("setStretch", js_tarvo2dx_spine_IkConstraintData_setStretch, &spine::IkConstraintData::setStretch),
    SE_ROW_METHOD("getUniform", js_tarvo2dx_spine_IkConstraintData_getUniform, &spine::IkConstraintData::getUniform),
    SE_ROW_METHOD("setUniform", js_tarvo2dx_spine_IkConstraintData_setUniform, &spine::IkConstraintData::setUniform),
    SE_ROW_METHOD("getMix", js_tarvo2dx_spine_IkConstraintData_getMix, &spine::IkConstraintData::getMix),
    SE_ROW_METHOD("setMix", js_tarvo2dx_spine_IkConstraintData_setMix, &spine::IkConstraintData::setMix),
    SE_ROW_METHOD("getSoftness", js_tarvo2dx_spine_IkConstraintData_getSoftness, &spine::IkConstraintData::getSoftness),
    SE_ROW_METHOD("setSoftness", js_tarvo2dx_spine_IkConstraintData_setSoftness, &spine::IkConstraintData::setSoftness),
};

const se::bind::Member kSwirlVertexEffectMembers[] = {
    SE_ROW_METHOD("getCenterX", js_tarvo2dx_spine_SwirlVertexEffect_getCenterX, &spine::SwirlVertexEffect::getCenterX),
    SE_ROW_METHOD("setCenterX", js_tarvo2dx_spine_SwirlVertexEffect_setCenterX, &spine::SwirlVertexEffect::setCenterX),
    SE_ROW_METHOD("getCenterY", js_tarvo2dx_spine_SwirlVertexEffect_getCenterY, &spine::SwirlVertexEffect::getCenterY),
    SE_ROW_METHOD("setCenterY", js_tarvo2dx_spine_SwirlVertexEffect_setCenterY, &spine::SwirlVertexEffect::setCenterY),
    SE_ROW_METHOD("getRadius", js_tarvo2dx_spine_SwirlVertexEffect_getRadius, &spine::SwirlVertexEffect::getRadius),
    SE_ROW_METHOD("setRadius", js_tarvo2dx_spine_SwirlVertexEffect_setRadius, &spine::SwirlVertexEffect::setRadius),
    SE_ROW_METHOD("getAngle", js_tarvo2dx_spine_SwirlVertexEffect_getAngle, &spine::SwirlVertexEffect::getAngle),
    SE_ROW_METHOD("setAngle", js_tarvo2dx_spine_SwirlVertexEffect_setAngle, &spine::SwirlVertexEffect::setAngle),
    SE_ROW_METHOD("getWorldX", js_tarvo2dx_spine_SwirlVertexEffect_getWorldX, &spine::SwirlVertexEffect::getWorldX),
    SE_ROW_METHOD("setWorldX", js_tarvo2dx_spine_SwirlVertexEffect_setWorldX, &spine::SwirlVertexEffect::setWorldX),
    SE_ROW_METHOD("getWorldY", js_tarvo2dx_spine_SwirlVertexEffect_getWorldY, &spine::SwirlVertexEffect::getWorldY),
    SE_ROW_METHOD("setWorldY", js_tarvo2dx_spine_SwirlVertexEffect_setWorldY, &spine::SwirlVertexEffect::setWorldY),
};

// setMix tries the animation-object form first, then the by-name form. Both take three arguments,
// and String arguments never refuse, so the by-name form must stay second or it would take every
// call.
const se::bind::Member kAnimationStateDataMembers[] = {
    SE_ROW_METHOD("getDefaultMix", js_tarvo2dx_spine_AnimationStateData_getDefaultMix,
                  &spine::AnimationStateData::getDefaultMix),
    SE_ROW_METHOD("setDefaultMix", js_tarvo2dx_spine_AnimationStateData_setDefaultMix,
                  &spine::AnimationStateData::setDefaultMix),
    SE_ROW_CALL("getMix", js_tarvo2dx_spine_AnimationStateData_getMix, ::spinebind::Guarded<&::spinebind::dataGetMix>),
    SE_ROW_CALL("setMix", js_tarvo2dx_spine_AnimationStateData_setMix,
                ::spinebind::GuardedOverloads<&spinebind::dataSetMix, &spinebind::dataSetMixByName>),
    SE_ROW_METHOD("getSkeletonData", js_tarvo2dx_spine_AnimationStateData_getSkeletonData,
                  &spine::AnimationStateData::getSkeletonData),
};

// copy is tracked as a script copy; the other rows bind directly.
const se::bind::Member kPointAttachmentMembers[] = {
    SE_ROW_CALL("copy", js_tarvo2dx_spine_PointAttachment_copy, ::spinebind::Guarded<&::spinebind::attachmentCopy>),
    SE_ROW_METHOD("getX", js_tarvo2dx_spine_PointAttachment_getX, &spine::PointAttachment::getX),
    SE_ROW_METHOD("setX", js_tarvo2dx_spine_PointAttachment_setX, &spine::PointAttachment::setX),
    SE_ROW_METHOD("getY", js_tarvo2dx_spine_PointAttachment_getY, &spine::PointAttachment::getY),
    SE_ROW_METHOD("setY", js_tarvo2dx_spine_PointAttachment_setY, &spine::PointAttachment::setY),
    SE_ROW_METHOD("getRotation", js_tarvo2dx_spine_PointAttachment_getRotation, &spine::PointAttachment::getRotation),
    SE_ROW_METHOD("setRotation", js_tarvo2dx_spine_PointAttachment_setRotation, &spine::PointAttachment::setRotation),
};

// setAnimation and addAnimation each pair an object form with a by-name form of the same count,
// with the object form first. setEmptyAnimation and addEmptyAnimation check only the track.
const se::bind::Member kAnimationStateMembers[] = {
    SE_ROW_CALL("setAnimation", js_tarvo2dx_spine_AnimationState_setAnimation,
                ::spinebind::GuardedOverloads<&spinebind::stateSetAnimation, &spinebind::stateSetAnimationByName>),
    SE_ROW_CALL("addAnimation", js_tarvo2dx_spine_AnimationState_addAnimation,
                ::spinebind::GuardedOverloads<&spinebind::stateAddAnimation, &spinebind::stateAddAnimationByName>),
    SE_ROW_CALL("setEmptyAnimation", js_tarvo2dx_spine_AnimationState_setEmptyAnimation,
                ::spinebind::Guarded<&::spinebind::stateSetEmptyAnimation>),
    SE_ROW_CALL("addEmptyAnimation", js_tarvo2dx_spine_AnimationState_addEmptyAnimation,
                ::spinebind::Guarded<&::spinebind::stateAddEmptyAnimation>),
    SE_ROW_METHOD("setEmptyAnimations", js_tarvo2dx_spine_AnimationState_setEmptyAnimations,
                  &spine::AnimationState::setEmptyAnimations),
    SE_ROW_METHOD_AS("clearTrack", js_tarvo2dx_spine_AnimationState_clearTrack, &spine::AnimationState::clearTrack,
                     void, long),
    SE_ROW_METHOD("clearTracks", js_tarvo2dx_spine_AnimationState_clearTracks, &spine::AnimationState::clearTracks),
    SE_ROW_METHOD_AS("getCurrent", js_tarvo2dx_spine_AnimationState_getCurrent, &spine::AnimationState::getCurrent,
                     void, long),
    SE_ROW_METHOD("getTracks", js_tarvo2dx_spine_AnimationState_getTracks, &spine::AnimationState::getTracks),
    SE_ROW_METHOD("getData", js_tarvo2dx_spine_AnimationState_getData, &spine::AnimationState::getData),
    SE_ROW_METHOD("getTimeScale", js_tarvo2dx_spine_AnimationState_getTimeScale, &spine::AnimationState::getTimeScale),
    SE_ROW_METHOD("setTimeScale", js_tarvo2dx_spine_AnimationState_setTimeScale, &spine::AnimationState::setTimeScale),
    SE_ROW_METHOD("update", js_tarvo2dx_spine_AnimationState_update, &spine::AnimationState::update),
    SE_ROW_METHOD("disableQueue", js_tarvo2dx_spine_AnimationState_disableQueue, &spine::AnimationState::disableQueue),
    SE_ROW_METHOD("enableQueue", js_tarvo2dx_spine_AnimationState_enableQueue, &spine::AnimationState::enableQueue),
};

// TrackEntry members bind directly, with no guard.
const se::bind::Member kTrackEntryMembers[] = {
    SE_ROW_METHOD("getAlpha", js_tarvo2dx_spine_TrackEntry_getAlpha, &spine::TrackEntry::getAlpha),
    SE_ROW_METHOD("setAlpha", js_tarvo2dx_spine_TrackEntry_setAlpha, &spine::TrackEntry::setAlpha),
    SE_ROW_METHOD("getAnimationEnd", js_tarvo2dx_spine_TrackEntry_getAnimationEnd, &spine::TrackEntry::getAnimationEnd),
    SE_ROW_METHOD("setAnimationEnd", js_tarvo2dx_spine_TrackEntry_setAnimationEnd, &spine::TrackEntry::setAnimationEnd),
    SE_ROW_METHOD("getAnimationLast", js_tarvo2dx_spine_TrackEntry_getAnimationLast,
                  &spine::TrackEntry::getAnimationLast),
    SE_ROW_METHOD("setAnimationLast", js_tarvo2dx_spine_TrackEntry_setAnimationLast,
                  &spine::TrackEntry::setAnimationLast),
    SE_ROW_METHOD("getAnimationStart", js_tarvo2dx_spine_TrackEntry_getAnimationStart,
                  &spine::TrackEntry::getAnimationStart),
    SE_ROW_METHOD("setAnimationStart", js_tarvo2dx_spine_TrackEntry_setAnimationStart,
                  &spine::TrackEntry::setAnimationStart),
    SE_ROW_METHOD("getAttachmentThreshold", js_tarvo2dx_spine_TrackEntry_getAttachmentThreshold,
                  &spine::TrackEntry::getAttachmentThreshold),
    SE_ROW_METHOD("setAttachmentThreshold", js_tarvo2dx_spine_TrackEntry_setAttachmentThreshold,
                  &spine::TrackEntry::setAttachmentThreshold),
    SE_ROW_METHOD("getDelay", js_tarvo2dx_spine_TrackEntry_getDelay, &spine::TrackEntry::getDelay),
    SE_ROW_METHOD("setDelay", js_tarvo2dx_spine_TrackEntry_setDelay, &spine::TrackEntry::setDelay),
    SE_ROW_METHOD("getDrawOrderThreshold", js_tarvo2dx_spine_TrackEntry_getDrawOrderThreshold,
                  &spine::TrackEntry::getDrawOrderThreshold),
    SE_ROW_METHOD("setDrawOrderThreshold", js_tarvo2dx_spine_TrackEntry_setDrawOrderThreshold,
                  &spine::TrackEntry::setDrawOrderThreshold),
    SE_ROW_METHOD("getEventThreshold", js_tarvo2dx_spine_TrackEntry_getEventThreshold,
                  &spine::TrackEntry::getEventThreshold),
    SE_ROW_METHOD("setEventThreshold", js_tarvo2dx_spine_TrackEntry_setEventThreshold,
                  &spine::TrackEntry::setEventThreshold),
    SE_ROW_METHOD("getMixDuration", js_tarvo2dx_spine_TrackEntry_getMixDuration, &spine::TrackEntry::getMixDuration),
    SE_ROW_METHOD("setMixDuration", js_tarvo2dx_spine_TrackEntry_setMixDuration, &spine::TrackEntry::setMixDuration),
    SE_ROW_METHOD("getMixTime", js_tarvo2dx_spine_TrackEntry_getMixTime, &spine::TrackEntry::getMixTime),
    SE_ROW_METHOD("setMixTime", js_tarvo2dx_spine_TrackEntry_setMixTime, &spine::TrackEntry::setMixTime),
    SE_ROW_METHOD("getTimeScale", js_tarvo2dx_spine_TrackEntry_getTimeScale, &spine::TrackEntry::getTimeScale),
    SE_ROW_METHOD("setTimeScale", js_tarvo2dx_spine_TrackEntry_setTimeScale, &spine::TrackEntry::setTimeScale),
    SE_ROW_METHOD("getTrackEnd", js_tarvo2dx_spine_TrackEntry_getTrackEnd, &spine::TrackEntry::getTrackEnd),
    SE_ROW_METHOD("setTrackEnd", js_tarvo2dx_spine_TrackEntry_setTrackEnd, &spine::TrackEntry::setTrackEnd),
    SE_ROW_METHOD("getTrackTime", js_tarvo2dx_spine_TrackEntry_getTrackTime, &spine::TrackEntry::getTrackTime),
    SE_ROW_METHOD("setTrackTime", js_tarvo2dx_spine_TrackEntry_setTrackTime, &spine::TrackEntry::setTrackTime),
    SE_ROW_METHOD("getAnimationTime", js_tarvo2dx_spine_TrackEntry_getAnimationTime,
                  &spine::TrackEntry::getAnimationTime),
    SE_ROW_METHOD("getHoldPrevious", js_tarvo2dx_spine_TrackEntry_getHoldPrevious, &spine::TrackEntry::getHoldPrevious),
    SE_ROW_METHOD("setHoldPrevious", js_tarvo2dx_spine_TrackEntry_setHoldPrevious, &spine::TrackEntry::setHoldPrevious),
    SE_ROW_METHOD("getLoop", js_tarvo2dx_spine_TrackEntry_getLoop, &spine::TrackEntry::getLoop),
    SE_ROW_METHOD("setLoop", js_tarvo2dx_spine_TrackEntry_setLoop, &spine::TrackEntry::setLoop),
    SE_ROW_METHOD("isComplete", js_tarvo2dx_spine_TrackEntry_isComplete, &spine::TrackEntry::isComplete),
    SE_ROW_METHOD("getNext", js_tarvo2dx_spine_TrackEntry_getNext, &spine::TrackEntry::getNext),
    SE_ROW_METHOD("getMixingFrom", js_tarvo2dx_spine_TrackEntry_getMixingFrom, &spine::TrackEntry::getMixingFrom),
    SE_ROW_METHOD("getMixingTo", js_tarvo2dx_spine_TrackEntry_getMixingTo, &spine::TrackEntry::getMixingTo),
    SE_ROW_METHOD("getAnimation", js_tarvo2dx_spine_TrackEntry_getAnimation, &spine::TrackEntry::getAnimation),
    SE_ROW_METHOD("getTrackIndex", js_tarvo2dx_spine_TrackEntry_getTrackIndex, &spine::TrackEntry::getTrackIndex),
    SE_ROW_METHOD("getMixBlend", js_tarvo2dx_spine_TrackEntry_getMixBlend, &spine::TrackEntry::getMixBlend),
    SE_ROW_METHOD("setMixBlend", js_tarvo2dx_spine_TrackEntry_setMixBlend, &spine::TrackEntry::setMixBlend),
    SE_ROW_METHOD("resetRotationDirections", js_tarvo2dx_spine_TrackEntry_resetRotationDirections,
                  &spine::TrackEntry::resetRotationDirections),
};

// These rows bind directly, with no guard.
const se::bind::Member kBoneDataMembers[] = {
    SE_ROW_METHOD("getIndex", js_tarvo2dx_spine_BoneData_getIndex, &spine::BoneData::getIndex),
    SE_ROW_METHOD("getName", js_tarvo2dx_spine_BoneData_getName, &spine::BoneData::getName),
    SE_ROW_METHOD("getParent", js_tarvo2dx_spine_BoneData_getParent, &spine::BoneData::getParent),
    SE_ROW_METHOD("getLength", js_tarvo2dx_spine_BoneData_getLength, &spine::BoneData::getLength),
    SE_ROW_METHOD("setLength", js_tarvo2dx_spine_BoneData_setLength, &spine::BoneData::setLength),
    SE_ROW_METHOD("getX", js_tarvo2dx_spine_BoneData_getX, &spine::BoneData::getX),
    SE_ROW_METHOD("setX", js_tarvo2dx_spine_BoneData_setX, &spine::BoneData::setX),
    SE_ROW_METHOD("getY", js_tarvo2dx_spine_BoneData_getY, &spine::BoneData::getY),
    SE_ROW_METHOD("setY", js_tarvo2dx_spine_BoneData_setY, &spine::BoneData::setY),
    SE_ROW_METHOD("getRotation", js_tarvo2dx_spine_BoneData_getRotation, &spine::BoneData::getRotation),
    SE_ROW_METHOD("setRotation", js_tarvo2dx_spine_BoneData_setRotation, &spine::BoneData::setRotation),
    SE_ROW_METHOD("getScaleX", js_tarvo2dx_spine_BoneData_getScaleX, &spine::BoneData::getScaleX),
    SE_ROW_METHOD("setScaleX", js_tarvo2dx_spine_BoneData_setScaleX, &spine::BoneData::setScaleX),
    SE_ROW_METHOD("getScaleY", js_tarvo2dx_spine_BoneData_getScaleY, &spine::BoneData::getScaleY),
    SE_ROW_METHOD("setScaleY", js_tarvo2dx_spine_BoneData_setScaleY, &spine::BoneData::setScaleY),
    SE_ROW_METHOD("getShearX", js_tarvo2dx_spine_BoneData_getShearX, &spine::BoneData::getShearX),
    SE_ROW_METHOD("setShearX", js_tarvo2dx_spine_BoneData_setShearX, &spine::BoneData::setShearX),
    SE_ROW_METHOD("getShearY", js_tarvo2dx_spine_BoneData_getShearY, &spine::BoneData::getShearY),
    SE_ROW_METHOD("setShearY", js_tarvo2dx_spine_BoneData_setShearY, &spine::BoneData::setShearY),
    SE_ROW_METHOD("getTransformMode", js_tarvo2dx_spine_BoneData_getTransformMode, &spine::BoneData::getTransformMode),
    SE_ROW_METHOD("setTransformMode", js_tarvo2dx_spine_BoneData_setTransformMode, &spine::BoneData::setTransformMode),
    SE_ROW_METHOD("isSkinRequired", js_tarvo2dx_spine_BoneData_isSkinRequired, &spine::BoneData::isSkinRequired),
    SE_ROW_METHOD("setSkinRequired", js_tarvo2dx_spine_BoneData_setSkinRequired, &spine::BoneData::setSkinRequired),
};

const se::bind::Member kScaleTimelineMembers[] = {
    SE_ROW_METHOD("getPropertyId", js_tarvo2dx_spine_ScaleTimeline_getPropertyId, &spine::ScaleTimeline::getPropertyId),
};

// Only setDefaultSkin is guarded; the find members return whatever the runtime lookup gives.
const se::bind::Member kSkeletonDataMembers[] = {
    SE_ROW_METHOD("findBone", js_tarvo2dx_spine_SkeletonData_findBone, &spine::SkeletonData::findBone),
    SE_ROW_METHOD("findBoneIndex", js_tarvo2dx_spine_SkeletonData_findBoneIndex, &spine::SkeletonData::findBoneIndex),
    SE_ROW_METHOD("findSlot", js_tarvo2dx_spine_SkeletonData_findSlot, &spine::SkeletonData::findSlot),
    SE_ROW_METHOD("findSlotIndex", js_tarvo2dx_spine_SkeletonData_findSlotIndex, &spine::SkeletonData::findSlotIndex),
    SE_ROW_METHOD("findSkin", js_tarvo2dx_spine_SkeletonData_findSkin, &spine::SkeletonData::findSkin),
    SE_ROW_METHOD("findEvent", js_tarvo2dx_spine_SkeletonData_findEvent, &spine::SkeletonData::findEvent),
    SE_ROW_METHOD("findAnimation", js_tarvo2dx_spine_SkeletonData_findAnimation, &spine::SkeletonData::findAnimation),
    SE_ROW_METHOD("findIkConstraint", js_tarvo2dx_spine_SkeletonData_findIkConstraint,
                  &spine::SkeletonData::findIkConstraint),
    SE_ROW_METHOD("findTransformConstraint", js_tarvo2dx_spine_SkeletonData_findTransformConstraint,
                  &spine::SkeletonData::findTransformConstraint),
    SE_ROW_METHOD("findPathConstraint", js_tarvo2dx_spine_SkeletonData_findPathConstraint,
                  &spine::SkeletonData::findPathConstraint),
    SE_ROW_METHOD("findPathConstraintIndex", js_tarvo2dx_spine_SkeletonData_findPathConstraintIndex,
                  &spine::SkeletonData::findPathConstraintIndex),
    SE_ROW_METHOD("getBones", js_tarvo2dx_spine_SkeletonData_getBones, &spine::SkeletonData::getBones),
    SE_ROW_METHOD("getSlots", js_tarvo2dx_spine_SkeletonData_getSlots, &spine::SkeletonData::getSlots),
    SE_ROW_METHOD("getSkins", js_tarvo2dx_spine_SkeletonData_getSkins, &spine::SkeletonData::getSkins),
    SE_ROW_METHOD("getEvents", js_tarvo2dx_spine_SkeletonData_getEvents, &spine::SkeletonData::getEvents),
    SE_ROW_METHOD("getAnimations", js_tarvo2dx_spine_SkeletonData_getAnimations, &spine::SkeletonData::getAnimations),
    SE_ROW_METHOD("getIkConstraints", js_tarvo2dx_spine_SkeletonData_getIkConstraints,
                  &spine::SkeletonData::getIkConstraints),
    SE_ROW_METHOD("getTransformConstraints", js_tarvo2dx_spine_SkeletonData_getTransformConstraints,
                  &spine::SkeletonData::getTransformConstraints),
    SE_ROW_METHOD("getPathConstraints", js_tarvo2dx_spine_SkeletonData_getPathConstraints,
                  &spine::SkeletonData::getPathConstraints),
    SE_ROW_METHOD("getName", js_tarvo2dx_spine_SkeletonData_getName, &spine::SkeletonData::getName),
    SE_ROW_METHOD("setName", js_tarvo2dx_spine_SkeletonData_setName, &spine::SkeletonData::setName),
    SE_ROW_METHOD("getHash", js_tarvo2dx_spine_SkeletonData_getHash, &spine::SkeletonData::getHash),
    SE_ROW_METHOD("setHash", js_tarvo2dx_spine_SkeletonData_setHash, &spine::SkeletonData::setHash),
    SE_ROW_METHOD("getVersion", js_tarvo2dx_spine_SkeletonData_getVersion, &spine::SkeletonData::getVersion),
    SE_ROW_METHOD("setVersion", js_tarvo2dx_spine_SkeletonData_setVersion, &spine::SkeletonData::setVersion),
    SE_ROW_METHOD("getImagesPath", js_tarvo2dx_spine_SkeletonData_getImagesPath, &spine::SkeletonData::getImagesPath),
    SE_ROW_METHOD("setImagesPath", js_tarvo2dx_spine_SkeletonData_setImagesPath, &spine::SkeletonData::setImagesPath),
    SE_ROW_METHOD("getAudioPath", js_tarvo2dx_spine_SkeletonData_getAudioPath, &spine::SkeletonData::getAudioPath),
    SE_ROW_METHOD("setAudioPath", js_tarvo2dx_spine_SkeletonData_setAudioPath, &spine::SkeletonData::setAudioPath),
    SE_ROW_METHOD("getX", js_tarvo2dx_spine_SkeletonData_getX, &spine::SkeletonData::getX),
    SE_ROW_METHOD("setX", js_tarvo2dx_spine_SkeletonData_setX, &spine::SkeletonData::setX),
    SE_ROW_METHOD("getY", js_tarvo2dx_spine_SkeletonData_getY, &spine::SkeletonData::getY),
    SE_ROW_METHOD("setY", js_tarvo2dx_spine_SkeletonData_setY, &spine::SkeletonData::setY),
    SE_ROW_METHOD("getWidth", js_tarvo2dx_spine_SkeletonData_getWidth, &spine::SkeletonData::getWidth),
    SE_ROW_METHOD("setWidth", js_tarvo2dx_spine_SkeletonData_setWidth, &spine::SkeletonData::setWidth),
    SE_ROW_METHOD("getHeight", js_tarvo2dx_spine_SkeletonData_getHeight, &spine::SkeletonData::getHeight),
    SE_ROW_METHOD("setHeight", js_tarvo2dx_spine_SkeletonData_setHeight, &spine::SkeletonData::setHeight),
    SE_ROW_METHOD("getFps", js_tarvo2dx_spine_SkeletonData_getFps, &spine::SkeletonData::getFps),
    SE_ROW_METHOD("setFps", js_tarvo2dx_spine_SkeletonData_setFps, &spine::SkeletonData::setFps),
    SE_ROW_METHOD("getDefaultSkin", js_tarvo2dx_spine_SkeletonData_getDefaultSkin,
                  &spine::SkeletonData::getDefaultSkin),
    SE_ROW_CALL("setDefaultSkin", js_tarvo2dx_spine_SkeletonData_setDefaultSkin,
                ::spinebind::Guarded<&::spinebind::skeletonDataSetDefaultSkin>),
};

// copy is tracked as a script copy; the other rows bind directly.
const se::bind::Member kPathAttachmentMembers[] = {
    SE_ROW_CALL("copy", js_tarvo2dx_spine_PathAttachment_copy, ::spinebind::Guarded<&::spinebind::attachmentCopy>),
    SE_ROW_METHOD("getLengths", js_tarvo2dx_spine_PathAttachment_getLengths, &spine::PathAttachment::getLengths),
    SE_ROW_METHOD("isClosed", js_tarvo2dx_spine_PathAttachment_isClosed, &spine::PathAttachment::isClosed),
    SE_ROW_METHOD("setClosed", js_tarvo2dx_spine_PathAttachment_setClosed, &spine::PathAttachment::setClosed),
    SE_ROW_METHOD("isConstantSpeed", js_tarvo2dx_spine_PathAttachment_isConstantSpeed,
                  &spine::PathAttachment::isConstantSpeed),
    SE_ROW_METHOD("setConstantSpeed", js_tarvo2dx_spine_PathAttachment_setConstantSpeed,
                  &spine::PathAttachment::setConstantSpeed),
};

// setTarget keeps the same-skeleton rule. apply is named through a cast to its no-argument
// overload.
const se::bind::Member kTransformConstraintMembers[] = {
    SE_ROW_METHOD("getData", js_tarvo2dx_spine_TransformConstraint_getData, &spine::TransformConstraint::getData),
    SE_ROW_METHOD("getBones", js_tarvo2dx_spine_TransformConstraint_getBones, &spine::TransformConstraint::getBones),
    SE_ROW_METHOD("getTarget", js_tarvo2dx_spine_TransformConstraint_getTarget, &spine::TransformConstraint::getTarget),
    SE_ROW_CALL("setTarget", js_tarvo2dx_spine_TransformConstraint_setTarget,
                ::spinebind::Guarded<&::spinebind::transformSetTarget>),
    SE_ROW_METHOD("getRotateMix", js_tarvo2dx_spine_TransformConstraint_getRotateMix,
                  &spine::TransformConstraint::getRotateMix),
    SE_ROW_METHOD("setRotateMix", js_tarvo2dx_spine_TransformConstraint_setRotateMix,
                  &spine::TransformConstraint::setRotateMix),
    SE_ROW_METHOD("getTranslateMix", js_tarvo2dx_spine_TransformConstraint_getTranslateMix,
                  &spine::TransformConstraint::getTranslateMix),
    SE_ROW_METHOD("setTranslateMix", js_tarvo2dx_spine_TransformConstraint_setTranslateMix,
                  &spine::TransformConstraint::setTranslateMix),
    SE_ROW_METHOD("getScaleMix", js_tarvo2dx_spine_TransformConstraint_getScaleMix,
                  &spine::TransformConstraint::getScaleMix),
    SE_ROW_METHOD("setScaleMix", js_tarvo2dx_spine_TransformConstraint_setScaleMix,
                  &spine::TransformConstraint::setScaleMix),
    SE_ROW_METHOD("getShearMix", js_tarvo2dx_spine_TransformConstraint_getShearMix,
                  &spine::TransformConstraint::getShearMix),
    SE_ROW_METHOD("setShearMix", js_tarvo2dx_spine_TransformConstraint_setShearMix,
                  &spine::TransformConstraint::setShearMix),
    SE_ROW_METHOD("getOrder", js_tarvo2dx_spine_TransformConstraint_getOrder, &spine::TransformConstraint::getOrder),
    SE_ROW_METHOD("isActive", js_tarvo2dx_spine_TransformConstraint_isActive, &spine::TransformConstraint::isActive),
    SE_ROW_METHOD("setActive", js_tarvo2dx_spine_TransformConstraint_setActive, &spine::TransformConstraint::setActive),
    SE_ROW_METHOD("apply", js_tarvo2dx_spine_TransformConstraint_apply,
                  static_cast<void (spine::TransformConstraint::*)()>(&spine::TransformConstraint::apply)),
    SE_ROW_METHOD("update", js_tarvo2dx_spine_TransformConstraint_update, &spine::TransformConstraint::update),
};

// Only copy is bound, tracked as a script copy.
const se::bind::Member kBoundingBoxAttachmentMembers[] = {
    SE_ROW_CALL("copy", js_tarvo2dx_spine_BoundingBoxAttachment_copy,
                ::spinebind::Guarded<&::spinebind::attachmentCopy>),
};

// copy is tracked as a script copy.
const se::bind::Member kClippingAttachmentMembers[] = {
    SE_ROW_CALL("copy", js_tarvo2dx_spine_ClippingAttachment_copy, ::spinebind::Guarded<&::spinebind::attachmentCopy>),
    SE_ROW_METHOD("getEndSlot", js_tarvo2dx_spine_ClippingAttachment_getEndSlot,
                  &spine::ClippingAttachment::getEndSlot),
    SE_ROW_METHOD("setEndSlot", js_tarvo2dx_spine_ClippingAttachment_setEndSlot,
                  &spine::ClippingAttachment::setEndSlot),
};

// setAttachment refuses null; the slot index rows bind directly.
const se::bind::Member kDeformTimelineMembers[] = {
    SE_ROW_METHOD("getPropertyId", js_tarvo2dx_spine_DeformTimeline_getPropertyId,
                  &spine::DeformTimeline::getPropertyId),
    SE_ROW_METHOD("getFrames", js_tarvo2dx_spine_DeformTimeline_getFrames, &spine::DeformTimeline::getFrames),
    SE_ROW_METHOD("getSlotIndex", js_tarvo2dx_spine_DeformTimeline_getSlotIndex, &spine::DeformTimeline::getSlotIndex),
    SE_ROW_METHOD("setSlotIndex", js_tarvo2dx_spine_DeformTimeline_setSlotIndex, &spine::DeformTimeline::setSlotIndex),
    SE_ROW_METHOD("getAttachment", js_tarvo2dx_spine_DeformTimeline_getAttachment,
                  &spine::DeformTimeline::getAttachment),
    SE_ROW_CALL("setAttachment", js_tarvo2dx_spine_DeformTimeline_setAttachment,
                ::spinebind::Guarded<&::spinebind::deformSetAttachment>),
};

// containsPoint tries the 2-argument plain form first, and intersectsSegment tries the 5-argument
// polygon form first. Their counts differ, so the count alone decides.
const se::bind::Member kSkeletonBoundsMembers[] = {
    SE_ROW_METHOD("aabbcontainsPoint", js_tarvo2dx_spine_SkeletonBounds_aabbcontainsPoint,
                  &spine::SkeletonBounds::aabbcontainsPoint),
    SE_ROW_METHOD("aabbintersectsSegment", js_tarvo2dx_spine_SkeletonBounds_aabbintersectsSegment,
                  &spine::SkeletonBounds::aabbintersectsSegment),
    SE_ROW_CALL("containsPoint", js_tarvo2dx_spine_SkeletonBounds_containsPoint,
                ::spinebind::GuardedOverloads<&spinebind::boundsContainsPoint, &spinebind::boundsPolygonContainsPoint>),
    SE_ROW_CALL("intersectsSegment", js_tarvo2dx_spine_SkeletonBounds_intersectsSegment,
                ::spinebind::GuardedOverloads<&spinebind::boundsPolygonIntersectsSegment,
                                                &spinebind::boundsIntersectsSegment>),
    SE_ROW_METHOD("getPolygon", js_tarvo2dx_spine_SkeletonBounds_getPolygon, &spine::SkeletonBounds::getPolygon),
    SE_ROW_METHOD("getWidth", js_tarvo2dx_spine_SkeletonBounds_getWidth, &spine::SkeletonBounds::getWidth),
    SE_ROW_METHOD("getHeight", js_tarvo2dx_spine_SkeletonBounds_getHeight, &spine::SkeletonBounds::getHeight),
};

// Only getters are bound.
const se::bind::Member kTransformConstraintDataMembers[] = {
    SE_ROW_METHOD("getBones", js_tarvo2dx_spine_TransformConstraintData_getBones,
                  &spine::TransformConstraintData::getBones),
    SE_ROW_METHOD("getTarget", js_tarvo2dx_spine_TransformConstraintData_getTarget,
                  &spine::TransformConstraintData::getTarget),
    SE_ROW_METHOD("getRotateMix", js_tarvo2dx_spine_TransformConstraintData_getRotateMix,
                  &spine::TransformConstraintData::getRotateMix),
    SE_ROW_METHOD("getTranslateMix", js_tarvo2dx_spine_TransformConstraintData_getTranslateMix,
                  &spine::TransformConstraintData::getTranslateMix),
    SE_ROW_METHOD("getScaleMix", js_tarvo2dx_spine_TransformConstraintData_getScaleMix,
                  &spine::TransformConstraintData::getScaleMix),
    SE_ROW_METHOD("getShearMix", js_tarvo2dx_spine_TransformConstraintData_getShearMix,
                  &spine::TransformConstraintData::getShearMix),
    SE_ROW_METHOD("getOffsetRotation", js_tarvo2dx_spine_TransformConstraintData_getOffsetRotation,
                  &spine::TransformConstraintData::getOffsetRotation),
    SE_ROW_METHOD("getOffsetX", js_tarvo2dx_spine_TransformConstraintData_getOffsetX,
                  &spine::TransformConstraintData::getOffsetX),
    SE_ROW_METHOD("getOffsetY", js_tarvo2dx_spine_TransformConstraintData_getOffsetY,
                  &spine::TransformConstraintData::getOffsetY),
    SE_ROW_METHOD("getOffsetScaleX", js_tarvo2dx_spine_TransformConstraintData_getOffsetScaleX,
                  &spine::TransformConstraintData::getOffsetScaleX),
    SE_ROW_METHOD("getOffsetScaleY", js_tarvo2dx_spine_TransformConstraintData_getOffsetScaleY,
                  &spine::TransformConstraintData::getOffsetScaleY),
    SE_ROW_METHOD("getOffsetShearY", js_tarvo2dx_spine_TransformConstraintData_getOffsetShearY,
                  &spine::TransformConstraintData::getOffsetShearY),
    SE_ROW_METHOD("isLocal", js_tarvo2dx_spine_TransformConstraintData_isLocal,
                  &spine::TransformConstraintData::isLocal),
    SE_ROW_METHOD("isRelative", js_tarvo2dx_spine_TransformConstraintData_isRelative,
                  &spine::TransformConstraintData::isRelative),
};

// setFrame is guarded by the timeline's per-frame width.
const se::bind::Member kColorTimelineMembers[] = {
    SE_ROW_METHOD("getPropertyId", js_tarvo2dx_spine_ColorTimeline_getPropertyId, &spine::ColorTimeline::getPropertyId),
    SE_ROW_METHOD("getFrames", js_tarvo2dx_spine_ColorTimeline_getFrames, &spine::ColorTimeline::getFrames),
    SE_ROW_METHOD("getSlotIndex", js_tarvo2dx_spine_ColorTimeline_getSlotIndex, &spine::ColorTimeline::getSlotIndex),
    SE_ROW_METHOD("setSlotIndex", js_tarvo2dx_spine_ColorTimeline_setSlotIndex, &spine::ColorTimeline::setSlotIndex),
    SE_ROW_CALL("setFrame", js_tarvo2dx_spine_ColorTimeline_setFrame,
                ::spinebind::Guarded<&::spinebind::colorSetFrame>),
};

// setTarget keeps the same-skeleton rule, with a slot as the target.
const se::bind::Member kPathConstraintMembers[] = {
    SE_ROW_METHOD("getData", js_tarvo2dx_spine_PathConstraint_getData, &spine::PathConstraint::getData),
    SE_ROW_METHOD("getBones", js_tarvo2dx_spine_PathConstraint_getBones, &spine::PathConstraint::getBones),
    SE_ROW_METHOD("getTarget", js_tarvo2dx_spine_PathConstraint_getTarget, &spine::PathConstraint::getTarget),
    SE_ROW_CALL("setTarget", js_tarvo2dx_spine_PathConstraint_setTarget,
                ::spinebind::Guarded<&::spinebind::pathSetTarget>),
    SE_ROW_METHOD("getPosition", js_tarvo2dx_spine_PathConstraint_getPosition, &spine::PathConstraint::getPosition),
    SE_ROW_METHOD("setPosition", js_tarvo2dx_spine_PathConstraint_setPosition, &spine::PathConstraint::setPosition),
    SE_ROW_METHOD("getSpacing", js_tarvo2dx_spine_PathConstraint_getSpacing, &spine::PathConstraint::getSpacing),
    SE_ROW_METHOD("setSpacing", js_tarvo2dx_spine_PathConstraint_setSpacing, &spine::PathConstraint::setSpacing),
    SE_ROW_METHOD("getRotateMix", js_tarvo2dx_spine_PathConstraint_getRotateMix, &spine::PathConstraint::getRotateMix),
    SE_ROW_METHOD("setRotateMix", js_tarvo2dx_spine_PathConstraint_setRotateMix, &spine::PathConstraint::setRotateMix),
    SE_ROW_METHOD("getTranslateMix", js_tarvo2dx_spine_PathConstraint_getTranslateMix,
                  &spine::PathConstraint::getTranslateMix),
    SE_ROW_METHOD("setTranslateMix", js_tarvo2dx_spine_PathConstraint_setTranslateMix,
                  &spine::PathConstraint::setTranslateMix),
    SE_ROW_METHOD("getOrder", js_tarvo2dx_spine_PathConstraint_getOrder, &spine::PathConstraint::getOrder),
    SE_ROW_METHOD("isActive", js_tarvo2dx_spine_PathConstraint_isActive, &spine::PathConstraint::isActive),
    SE_ROW_METHOD("setActive", js_tarvo2dx_spine_PathConstraint_setActive, &spine::PathConstraint::setActive),
    SE_ROW_METHOD("apply", js_tarvo2dx_spine_PathConstraint_apply,
                  static_cast<void (spine::PathConstraint::*)()>(&spine::PathConstraint::apply)),
    SE_ROW_METHOD("update", js_tarvo2dx_spine_PathConstraint_update, &spine::PathConstraint::update),
};

// setFrame is guarded by the timeline's per-frame width.
const se::bind::Member kTransformConstraintTimelineMembers[] = {
    SE_ROW_METHOD("getPropertyId", js_tarvo2dx_spine_TransformConstraintTimeline_getPropertyId,
                  &spine::TransformConstraintTimeline::getPropertyId),
    SE_ROW_CALL("setFrame", js_tarvo2dx_spine_TransformConstraintTimeline_setFrame,
                ::spinebind::Guarded<&::spinebind::transformSetFrame>),
};

// updateWorldTransform is chosen by count, 7 or 0. isYDown and setYDown are static rows.
const se::bind::Member kBoneMembers[] = {
    SE_ROW_METHOD("getX", js_tarvo2dx_spine_Bone_getX, &spine::Bone::getX),
    SE_ROW_METHOD("setX", js_tarvo2dx_spine_Bone_setX, &spine::Bone::setX),
    SE_ROW_METHOD("getY", js_tarvo2dx_spine_Bone_getY, &spine::Bone::getY),
    SE_ROW_METHOD("setY", js_tarvo2dx_spine_Bone_setY, &spine::Bone::setY),
    SE_ROW_METHOD("getRotation", js_tarvo2dx_spine_Bone_getRotation, &spine::Bone::getRotation),
    SE_ROW_METHOD("setRotation", js_tarvo2dx_spine_Bone_setRotation, &spine::Bone::setRotation),
    SE_ROW_METHOD("getScaleX", js_tarvo2dx_spine_Bone_getScaleX, &spine::Bone::getScaleX),
    SE_ROW_METHOD("setScaleX", js_tarvo2dx_spine_Bone_setScaleX, &spine::Bone::setScaleX),
    SE_ROW_METHOD("getScaleY", js_tarvo2dx_spine_Bone_getScaleY, &spine::Bone::getScaleY),
    SE_ROW_METHOD("setScaleY", js_tarvo2dx_spine_Bone_setScaleY, &spine::Bone::setScaleY),
    SE_ROW_METHOD("getShearX", js_tarvo2dx_spine_Bone_getShearX, &spine::Bone::getShearX),
    SE_ROW_METHOD("setShearX", js_tarvo2dx_spine_Bone_setShearX, &spine::Bone::setShearX),
    SE_ROW_METHOD("getShearY", js_tarvo2dx_spine_Bone_getShearY, &spine::Bone::getShearY),
    SE_ROW_METHOD("setShearY", js_tarvo2dx_spine_Bone_setShearY, &spine::Bone::setShearY),
    SE_ROW_METHOD("getAX", js_tarvo2dx_spine_Bone_getAX, &spine::Bone::getAX),
    SE_ROW_METHOD("setAX", js_tarvo2dx_spine_Bone_setAX, &spine::Bone::setAX),
    SE_ROW_METHOD("getAY", js_tarvo2dx_spine_Bone_getAY, &spine::Bone::getAY),
    SE_ROW_METHOD("setAY", js_tarvo2dx_spine_Bone_setAY, &spine::Bone::setAY),
    SE_ROW_METHOD("getAppliedRotation", js_tarvo2dx_spine_Bone_getAppliedRotation, &spine::Bone::getAppliedRotation),
    SE_ROW_METHOD("setAppliedRotation", js_tarvo2dx_spine_Bone_setAppliedRotation, &spine::Bone::setAppliedRotation),
    SE_ROW_METHOD("getAScaleX", js_tarvo2dx_spine_Bone_getAScaleX, &spine::Bone::getAScaleX),
    SE_ROW_METHOD("setAScaleX", js_tarvo2dx_spine_Bone_setAScaleX, &spine::Bone::setAScaleX),
    SE_ROW_METHOD("getAScaleY", js_tarvo2dx_spine_Bone_getAScaleY, &spine::Bone::getAScaleY),
    SE_ROW_METHOD("setAScaleY", js_tarvo2dx_spine_Bone_setAScaleY, &spine::Bone::setAScaleY),
    SE_ROW_METHOD("getAShearX", js_tarvo2dx_spine_Bone_getAShearX, &spine::Bone::getAShearX),
    SE_ROW_METHOD("setAShearX", js_tarvo2dx_spine_Bone_setAShearX, &spine::Bone::setAShearX),
    SE_ROW_METHOD("getAShearY", js_tarvo2dx_spine_Bone_getAShearY, &spine::Bone::getAShearY),
    SE_ROW_METHOD("setAShearY", js_tarvo2dx_spine_Bone_setAShearY, &spine::Bone::setAShearY),
    SE_ROW_METHOD("getA", js_tarvo2dx_spine_Bone_getA, &spine::Bone::getA),
    SE_ROW_METHOD("setA", js_tarvo2dx_spine_Bone_setA, &spine::Bone::setA),
    SE_ROW_METHOD("getB", js_tarvo2dx_spine_Bone_getB, &spine::Bone::getB),
    SE_ROW_METHOD("setB", js_tarvo2dx_spine_Bone_setB, &spine::Bone::setB),
    SE_ROW_METHOD("getC", js_tarvo2dx_spine_Bone_getC, &spine::Bone::getC),
    SE_ROW_METHOD("setC", js_tarvo2dx_spine_Bone_setC, &spine::Bone::setC),
    SE_ROW_METHOD("getD", js_tarvo2dx_spine_Bone_getD, &spine::Bone::getD),
    SE_ROW_METHOD("setD", js_tarvo2dx_spine_Bone_setD, &spine::Bone::setD),
    SE_ROW_METHOD("getWorldX", js_tarvo2dx_spine_Bone_getWorldX, &spine::Bone::getWorldX),
    SE_ROW_METHOD("setWorldX", js_tarvo2dx_spine_Bone_setWorldX, &spine::Bone::setWorldX),
    SE_ROW_METHOD("getWorldY", js_tarvo2dx_spine_Bone_getWorldY, &spine::Bone::getWorldY),
    SE_ROW_METHOD("setWorldY", js_tarvo2dx_spine_Bone_setWorldY, &spine::Bone::setWorldY),
    SE_ROW_METHOD("getWorldRotationX", js_tarvo2dx_spine_Bone_getWorldRotationX, &spine::Bone::getWorldRotationX),
    SE_ROW_METHOD("getWorldRotationY", js_tarvo2dx_spine_Bone_getWorldRotationY, &spine::Bone::getWorldRotationY),
    SE_ROW_METHOD("getWorldScaleX", js_tarvo2dx_spine_Bone_getWorldScaleX, &spine::Bone::getWorldScaleX),
    SE_ROW_METHOD("getWorldScaleY", js_tarvo2dx_spine_Bone_getWorldScaleY, &spine::Bone::getWorldScaleY),
    SE_ROW_METHOD("getWorldToLocalRotationX", js_tarvo2dx_spine_Bone_getWorldToLocalRotationX,
                  &spine::Bone::getWorldToLocalRotationX),
    SE_ROW_METHOD("getWorldToLocalRotationY", js_tarvo2dx_spine_Bone_getWorldToLocalRotationY,
                  &spine::Bone::getWorldToLocalRotationY),
    SE_ROW_METHOD("getChildren", js_tarvo2dx_spine_Bone_getChildren, &spine::Bone::getChildren),
    SE_ROW_METHOD("getParent", js_tarvo2dx_spine_Bone_getParent, &spine::Bone::getParent),
    SE_ROW_METHOD("getData", js_tarvo2dx_spine_Bone_getData, &spine::Bone::getData),
    SE_ROW_METHOD("getSkeleton", js_tarvo2dx_spine_Bone_getSkeleton, &spine::Bone::getSkeleton),
    SE_ROW_METHOD("isActive", js_tarvo2dx_spine_Bone_isActive, &spine::Bone::isActive),
    SE_ROW_METHOD("setActive", js_tarvo2dx_spine_Bone_setActive, &spine::Bone::setActive),
    SE_ROW_METHOD("isAppliedValid", js_tarvo2dx_spine_Bone_isAppliedValid, &spine::Bone::isAppliedValid),
    SE_ROW_METHOD("setAppliedValid", js_tarvo2dx_spine_Bone_setAppliedValid, &spine::Bone::setAppliedValid),
    SE_ROW_METHOD("rotateWorld", js_tarvo2dx_spine_Bone_rotateWorld, &spine::Bone::rotateWorld),
    SE_ROW_METHOD("setToSetupPose", js_tarvo2dx_spine_Bone_setToSetupPose, &spine::Bone::setToSetupPose),
    SE_ROW_METHOD("update", js_tarvo2dx_spine_Bone_update, &spine::Bone::update),
    SE_ROW_CALL("updateWorldTransform", js_tarvo2dx_spine_Bone_updateWorldTransform,
                ::spinebind::GuardedOverloads<&spinebind::boneUpdateWorld7, &spinebind::boneUpdateWorld0>),
    SE_ROW_STATIC("isYDown", js_tarvo2dx_spine_Bone_isYDown, &spine::Bone::isYDown),
    SE_ROW_STATIC("setYDown", js_tarvo2dx_spine_Bone_setYDown, &spine::Bone::setYDown),
};

// setFrame accepts only the event already at that frame.
const se::bind::Member kEventTimelineMembers[] = {
    SE_ROW_METHOD("getPropertyId", js_tarvo2dx_spine_EventTimeline_getPropertyId, &spine::EventTimeline::getPropertyId),
    SE_ROW_METHOD("getFrameCount", js_tarvo2dx_spine_EventTimeline_getFrameCount, &spine::EventTimeline::getFrameCount),
    SE_ROW_METHOD("getFrames", js_tarvo2dx_spine_EventTimeline_getFrames, &spine::EventTimeline::getFrames),
    SE_ROW_METHOD("getEvents", js_tarvo2dx_spine_EventTimeline_getEvents, &spine::EventTimeline::getEvents),
    SE_ROW_CALL("setFrame", js_tarvo2dx_spine_EventTimeline_setFrame,
                ::spinebind::Guarded<&::spinebind::eventSetFrame>),
};

// getAttachment pairs an index form and a name form, both with two arguments, and the index form
// comes first because a String slot takes any value. setSkin likewise tries the skin object before
// the name.
const se::bind::Member kSkeletonMembers[] = {
    SE_ROW_METHOD("findBone", js_tarvo2dx_spine_Skeleton_findBone, &spine::Skeleton::findBone),
    SE_ROW_METHOD("findBoneIndex", js_tarvo2dx_spine_Skeleton_findBoneIndex, &spine::Skeleton::findBoneIndex),
    SE_ROW_METHOD("findSlot", js_tarvo2dx_spine_Skeleton_findSlot, &spine::Skeleton::findSlot),
    SE_ROW_METHOD("findSlotIndex", js_tarvo2dx_spine_Skeleton_findSlotIndex, &spine::Skeleton::findSlotIndex),
    SE_ROW_METHOD("findIkConstraint", js_tarvo2dx_spine_Skeleton_findIkConstraint, &spine::Skeleton::findIkConstraint),
    SE_ROW_METHOD("findTransformConstraint", js_tarvo2dx_spine_Skeleton_findTransformConstraint,
                  &spine::Skeleton::findTransformConstraint),
    SE_ROW_METHOD("findPathConstraint", js_tarvo2dx_spine_Skeleton_findPathConstraint,
                  &spine::Skeleton::findPathConstraint),
    SE_ROW_CALL("getAttachment", js_tarvo2dx_spine_Skeleton_getAttachment,
                ::spinebind::GuardedOverloads<&spinebind::skeletonAttachmentByIndex,
                                                &spinebind::skeletonAttachmentByName>),
    SE_ROW_METHOD("setAttachment", js_tarvo2dx_spine_Skeleton_setAttachment, &spine::Skeleton::setAttachment),
    SE_ROW_METHOD("getSkin", js_tarvo2dx_spine_Skeleton_getSkin, &spine::Skeleton::getSkin),
    SE_ROW_CALL("setSkin", js_tarvo2dx_spine_Skeleton_setSkin,
                ::spinebind::GuardedOverloads<&spinebind::skeletonSetSkin, &spinebind::skeletonSetSkinByName>),
    SE_ROW_METHOD("setToSetupPose", js_tarvo2dx_spine_Skeleton_setToSetupPose, &spine::Skeleton::setToSetupPose),
    SE_ROW_METHOD("setBonesToSetupPose", js_tarvo2dx_spine_Skeleton_setBonesToSetupPose,
                  &spine::Skeleton::setBonesToSetupPose),
    SE_ROW_METHOD("setSlotsToSetupPose", js_tarvo2dx_spine_Skeleton_setSlotsToSetupPose,
                  &spine::Skeleton::setSlotsToSetupPose),
    SE_ROW_METHOD("updateCache", js_tarvo2dx_spine_Skeleton_updateCache, &spine::Skeleton::updateCache),
    SE_ROW_METHOD("updateWorldTransform", js_tarvo2dx_spine_Skeleton_updateWorldTransform,
                  &spine::Skeleton::updateWorldTransform),
    SE_ROW_METHOD("printUpdateCache", js_tarvo2dx_spine_Skeleton_printUpdateCache, &spine::Skeleton::printUpdateCache),
    SE_ROW_METHOD("update", js_tarvo2dx_spine_Skeleton_update, &spine::Skeleton::update),
    SE_ROW_METHOD("getX", js_tarvo2dx_spine_Skeleton_getX, &spine::Skeleton::getX),
    SE_ROW_METHOD("setX", js_tarvo2dx_spine_Skeleton_setX, &spine::Skeleton::setX),
    SE_ROW_METHOD("getY", js_tarvo2dx_spine_Skeleton_getY, &spine::Skeleton::getY),
    SE_ROW_METHOD("setY", js_tarvo2dx_spine_Skeleton_setY, &spine::Skeleton::setY),
    SE_ROW_METHOD("getScaleX", js_tarvo2dx_spine_Skeleton_getScaleX, &spine::Skeleton::getScaleX),
    SE_ROW_METHOD("setScaleX", js_tarvo2dx_spine_Skeleton_setScaleX, &spine::Skeleton::setScaleX),
    SE_ROW_METHOD("getScaleY", js_tarvo2dx_spine_Skeleton_getScaleY, &spine::Skeleton::getScaleY),
    SE_ROW_METHOD("setScaleY", js_tarvo2dx_spine_Skeleton_setScaleY, &spine::Skeleton::setScaleY),
    SE_ROW_METHOD("getTime", js_tarvo2dx_spine_Skeleton_getTime, &spine::Skeleton::getTime),
    SE_ROW_METHOD("setTime", js_tarvo2dx_spine_Skeleton_setTime, &spine::Skeleton::setTime),
    SE_ROW_METHOD("setPosition", js_tarvo2dx_spine_Skeleton_setPosition, &spine::Skeleton::setPosition),
    SE_ROW_CALL("getColor", js_tarvo2dx_spine_Skeleton_getColor,
                ::spinebind::OwnedColor<spine::Skeleton, &spine::Skeleton::getColor>),
    SE_ROW_METHOD("getData", js_tarvo2dx_spine_Skeleton_getData, &spine::Skeleton::getData),
    SE_ROW_METHOD("getRootBone", js_tarvo2dx_spine_Skeleton_getRootBone, &spine::Skeleton::getRootBone),
    SE_ROW_METHOD("getBones", js_tarvo2dx_spine_Skeleton_getBones, &spine::Skeleton::getBones),
    SE_ROW_METHOD("getSlots", js_tarvo2dx_spine_Skeleton_getSlots, &spine::Skeleton::getSlots),
    SE_ROW_METHOD("getDrawOrder", js_tarvo2dx_spine_Skeleton_getDrawOrder, &spine::Skeleton::getDrawOrder),
    SE_ROW_METHOD("getIkConstraints", js_tarvo2dx_spine_Skeleton_getIkConstraints, &spine::Skeleton::getIkConstraints),
    SE_ROW_METHOD("getTransformConstraints", js_tarvo2dx_spine_Skeleton_getTransformConstraints,
                  &spine::Skeleton::getTransformConstraints),
    SE_ROW_METHOD("getPathConstraints", js_tarvo2dx_spine_Skeleton_getPathConstraints,
                  &spine::Skeleton::getPathConstraints),
    SE_ROW_METHOD("getUpdateCacheList", js_tarvo2dx_spine_Skeleton_getUpdateCacheList,
                  &spine::Skeleton::getUpdateCacheList),
};

// setFrame is guarded by the timeline's per-frame width.
const se::bind::Member kTwoColorTimelineMembers[] = {
    SE_ROW_METHOD("getPropertyId", js_tarvo2dx_spine_TwoColorTimeline_getPropertyId,
                  &spine::TwoColorTimeline::getPropertyId),
    SE_ROW_METHOD("getSlotIndex", js_tarvo2dx_spine_TwoColorTimeline_getSlotIndex,
                  &spine::TwoColorTimeline::getSlotIndex),
    SE_ROW_METHOD("setSlotIndex", js_tarvo2dx_spine_TwoColorTimeline_setSlotIndex,
                  &spine::TwoColorTimeline::setSlotIndex),
    SE_ROW_CALL("setFrame", js_tarvo2dx_spine_TwoColorTimeline_setFrame,
                ::spinebind::Guarded<&::spinebind::twoColorSetFrame>),
};

// The colour properties go through the component functions above; clamp binds directly.
const se::bind::Member kColorMembers[] = {
    SE_ROW_PROPERTY_FUNCS("r", js_tarvo2dx_spine_Color_get_r, js_tarvo2dx_spine_Color_set_r),
    SE_ROW_PROPERTY_FUNCS("g", js_tarvo2dx_spine_Color_get_g, js_tarvo2dx_spine_Color_set_g),
    SE_ROW_PROPERTY_FUNCS("b", js_tarvo2dx_spine_Color_get_b, js_tarvo2dx_spine_Color_set_b),
    SE_ROW_PROPERTY_FUNCS("a", js_tarvo2dx_spine_Color_get_a, js_tarvo2dx_spine_Color_set_a),
    SE_ROW_METHOD("clamp", js_tarvo2dx_spine_Color_clamp, &spine::Color::clamp),
};

const se::bind::Member kDrawOrderTimelineMembers[] = {
    SE_ROW_METHOD("getPropertyId", js_tarvo2dx_spine_DrawOrderTimeline_getPropertyId,
                  &spine::DrawOrderTimeline::getPropertyId),
    SE_ROW_METHOD("getFrameCount", js_tarvo2dx_spine_DrawOrderTimeline_getFrameCount,
                  &spine::DrawOrderTimeline::getFrameCount),
    SE_ROW_METHOD("getFrames", js_tarvo2dx_spine_DrawOrderTimeline_getFrames, &spine::DrawOrderTimeline::getFrames),
};

// copy is tracked as a script copy, and getColor returns the owner's colour as an interior object.
const se::bind::Member kRegionAttachmentMembers[] = {
    SE_ROW_CALL("copy", js_tarvo2dx_spine_RegionAttachment_copy, ::spinebind::Guarded<&::spinebind::attachmentCopy>),
    SE_ROW_METHOD("getX", js_tarvo2dx_spine_RegionAttachment_getX, &spine::RegionAttachment::getX),
    SE_ROW_METHOD("setX", js_tarvo2dx_spine_RegionAttachment_setX, &spine::RegionAttachment::setX),
    SE_ROW_METHOD("getY", js_tarvo2dx_spine_RegionAttachment_getY, &spine::RegionAttachment::getY),
    SE_ROW_METHOD("setY", js_tarvo2dx_spine_RegionAttachment_setY, &spine::RegionAttachment::setY),
    SE_ROW_METHOD("getRotation", js_tarvo2dx_spine_RegionAttachment_getRotation, &spine::RegionAttachment::getRotation),
    SE_ROW_METHOD("setRotation", js_tarvo2dx_spine_RegionAttachment_setRotation, &spine::RegionAttachment::setRotation),
    SE_ROW_METHOD("getScaleX", js_tarvo2dx_spine_RegionAttachment_getScaleX, &spine::RegionAttachment::getScaleX),
    SE_ROW_METHOD("setScaleX", js_tarvo2dx_spine_RegionAttachment_setScaleX, &spine::RegionAttachment::setScaleX),
    SE_ROW_METHOD("getScaleY", js_tarvo2dx_spine_RegionAttachment_getScaleY, &spine::RegionAttachment::getScaleY),
    SE_ROW_METHOD("setScaleY", js_tarvo2dx_spine_RegionAttachment_setScaleY, &spine::RegionAttachment::setScaleY),
    SE_ROW_METHOD("getWidth", js_tarvo2dx_spine_RegionAttachment_getWidth, &spine::RegionAttachment::getWidth),
    SE_ROW_METHOD("setWidth", js_tarvo2dx_spine_RegionAttachment_setWidth, &spine::RegionAttachment::setWidth),
    SE_ROW_METHOD("getHeight", js_tarvo2dx_spine_RegionAttachment_getHeight, &spine::RegionAttachment::getHeight),
    SE_ROW_METHOD("setHeight", js_tarvo2dx_spine_RegionAttachment_setHeight, &spine::RegionAttachment::setHeight),
    SE_ROW_METHOD("getRegionOffsetX", js_tarvo2dx_spine_RegionAttachment_getRegionOffsetX,
                  &spine::RegionAttachment::getRegionOffsetX),
    SE_ROW_METHOD("setRegionOffsetX", js_tarvo2dx_spine_RegionAttachment_setRegionOffsetX,
                  &spine::RegionAttachment::setRegionOffsetX),
    SE_ROW_METHOD("getRegionOffsetY", js_tarvo2dx_spine_RegionAttachment_getRegionOffsetY,
                  &spine::RegionAttachment::getRegionOffsetY),
    SE_ROW_METHOD("setRegionOffsetY", js_tarvo2dx_spine_RegionAttachment_setRegionOffsetY,
                  &spine::RegionAttachment::setRegionOffsetY),
    SE_ROW_METHOD("getRegionWidth", js_tarvo2dx_spine_RegionAttachment_getRegionWidth,
                  &spine::RegionAttachment::getRegionWidth),
    SE_ROW_METHOD("setRegionWidth", js_tarvo2dx_spine_RegionAttachment_setRegionWidth,
                  &spine::RegionAttachment::setRegionWidth),
    SE_ROW_METHOD("getRegionHeight", js_tarvo2dx_spine_RegionAttachment_getRegionHeight,
                  &spine::RegionAttachment::getRegionHeight),
    SE_ROW_METHOD("setRegionHeight", js_tarvo2dx_spine_RegionAttachment_setRegionHeight,
                  &spine::RegionAttachment::setRegionHeight),
    SE_ROW_METHOD("getRegionOriginalWidth", js_tarvo2dx_spine_RegionAttachment_getRegionOriginalWidth,
                  &spine::RegionAttachment::getRegionOriginalWidth),
    SE_ROW_METHOD("setRegionOriginalWidth", js_tarvo2dx_spine_RegionAttachment_setRegionOriginalWidth,
                  &spine::RegionAttachment::setRegionOriginalWidth),
    SE_ROW_METHOD("getRegionOriginalHeight", js_tarvo2dx_spine_RegionAttachment_getRegionOriginalHeight,
                  &spine::RegionAttachment::getRegionOriginalHeight),
    SE_ROW_METHOD("setRegionOriginalHeight", js_tarvo2dx_spine_RegionAttachment_setRegionOriginalHeight,
                  &spine::RegionAttachment::setRegionOriginalHeight),
    SE_ROW_METHOD("getOffset", js_tarvo2dx_spine_RegionAttachment_getOffset, &spine::RegionAttachment::getOffset),
    SE_ROW_METHOD("updateOffset", js_tarvo2dx_spine_RegionAttachment_updateOffset,
                  &spine::RegionAttachment::updateOffset),
    SE_ROW_METHOD("getUVs", js_tarvo2dx_spine_RegionAttachment_getUVs, &spine::RegionAttachment::getUVs),
    SE_ROW_METHOD("setUVs", js_tarvo2dx_spine_RegionAttachment_setUVs, &spine::RegionAttachment::setUVs),
    SE_ROW_METHOD("getPath", js_tarvo2dx_spine_RegionAttachment_getPath, &spine::RegionAttachment::getPath),
    SE_ROW_METHOD("setPath", js_tarvo2dx_spine_RegionAttachment_setPath, &spine::RegionAttachment::setPath),
    SE_ROW_CALL("getColor", js_tarvo2dx_spine_RegionAttachment_getColor,
                ::spinebind::OwnedColor<spine::RegionAttachment, &spine::RegionAttachment::getColor>),
};

// setTarget keeps the same-skeleton rule; the other rows bind directly.
const se::bind::Member kIkConstraintMembers[] = {
    SE_ROW_METHOD("getData", js_tarvo2dx_spine_IkConstraint_getData, &spine::IkConstraint::getData),
    SE_ROW_METHOD("getBones", js_tarvo2dx_spine_IkConstraint_getBones, &spine::IkConstraint::getBones),
    SE_ROW_METHOD("getTarget", js_tarvo2dx_spine_IkConstraint_getTarget, &spine::IkConstraint::getTarget),
    SE_ROW_CALL("setTarget", js_tarvo2dx_spine_IkConstraint_setTarget, ::spinebind::Guarded<&::spinebind::ikSetTarget>),
    SE_ROW_METHOD("getBendDirection", js_tarvo2dx_spine_IkConstraint_getBendDirection,
                  &spine::IkConstraint::getBendDirection),
    SE_ROW_METHOD("setBendDirection", js_tarvo2dx_spine_IkConstraint_setBendDirection,
                  &spine::IkConstraint::setBendDirection),
    SE_ROW_METHOD("getCompress", js_tarvo2dx_spine_IkConstraint_getCompress, &spine::IkConstraint::getCompress),
    SE_ROW_METHOD("setCompress", js_tarvo2dx_spine_IkConstraint_setCompress, &spine::IkConstraint::setCompress),
    SE_ROW_METHOD("getStretch", js_tarvo2dx_spine_IkConstraint_getStretch, &spine::IkConstraint::getStretch),
    SE_ROW_METHOD("setStretch", js_tarvo2dx_spine_IkConstraint_setStretch, &spine::IkConstraint::setStretch),
    SE_ROW_METHOD("getMix", js_tarvo2dx_spine_IkConstraint_getMix, &spine::IkConstraint::getMix),
    SE_ROW_METHOD("setMix", js_tarvo2dx_spine_IkConstraint_setMix, &spine::IkConstraint::setMix),
    SE_ROW_METHOD("getSoftness", js_tarvo2dx_spine_IkConstraint_getSoftness, &spine::IkConstraint::getSoftness),
    SE_ROW_METHOD("setSoftness", js_tarvo2dx_spine_IkConstraint_setSoftness, &spine::IkConstraint::setSoftness),
    SE_ROW_METHOD("getOrder", js_tarvo2dx_spine_IkConstraint_getOrder, &spine::IkConstraint::getOrder),
    SE_ROW_METHOD("isActive", js_tarvo2dx_spine_IkConstraint_isActive, &spine::IkConstraint::isActive),
    SE_ROW_METHOD("setActive", js_tarvo2dx_spine_IkConstraint_setActive, &spine::IkConstraint::setActive),
    SE_ROW_METHOD("update", js_tarvo2dx_spine_IkConstraint_update, &spine::IkConstraint::update),
};

// setFrame is guarded by the timeline's per-frame width.
const se::bind::Member kRotateTimelineMembers[] = {
    SE_ROW_METHOD("getPropertyId", js_tarvo2dx_spine_RotateTimeline_getPropertyId,
                  &spine::RotateTimeline::getPropertyId),
    SE_ROW_METHOD("getFrames", js_tarvo2dx_spine_RotateTimeline_getFrames, &spine::RotateTimeline::getFrames),
    SE_ROW_METHOD("getBoneIndex", js_tarvo2dx_spine_RotateTimeline_getBoneIndex, &spine::RotateTimeline::getBoneIndex),
    SE_ROW_METHOD("setBoneIndex", js_tarvo2dx_spine_RotateTimeline_setBoneIndex, &spine::RotateTimeline::setBoneIndex),
    SE_ROW_CALL("setFrame", js_tarvo2dx_spine_RotateTimeline_setFrame,
                ::spinebind::Guarded<&::spinebind::rotateSetFrame>),
};

// getColor and getDarkColor return colours owned by the slot data.
const se::bind::Member kSlotDataMembers[] = {
    SE_ROW_METHOD("getIndex", js_tarvo2dx_spine_SlotData_getIndex, &spine::SlotData::getIndex),
    SE_ROW_METHOD("getName", js_tarvo2dx_spine_SlotData_getName, &spine::SlotData::getName),
    SE_ROW_METHOD("getBoneData", js_tarvo2dx_spine_SlotData_getBoneData, &spine::SlotData::getBoneData),
    SE_ROW_CALL("getColor", js_tarvo2dx_spine_SlotData_getColor,
                ::spinebind::OwnedColor<spine::SlotData, &spine::SlotData::getColor>),
    SE_ROW_CALL("getDarkColor", js_tarvo2dx_spine_SlotData_getDarkColor,
                ::spinebind::OwnedColor<spine::SlotData, &spine::SlotData::getDarkColor>),
    SE_ROW_METHOD("getAttachmentName", js_tarvo2dx_spine_SlotData_getAttachmentName,
                  &spine::SlotData::getAttachmentName),
    SE_ROW_METHOD("setAttachmentName", js_tarvo2dx_spine_SlotData_setAttachmentName,
                  &spine::SlotData::setAttachmentName),
    SE_ROW_METHOD("getBlendMode", js_tarvo2dx_spine_SlotData_getBlendMode, &spine::SlotData::getBlendMode),
    SE_ROW_METHOD("setBlendMode", js_tarvo2dx_spine_SlotData_setBlendMode, &spine::SlotData::setBlendMode),
    SE_ROW_METHOD("hasDarkColor", js_tarvo2dx_spine_SlotData_hasDarkColor, &spine::SlotData::hasDarkColor),
    SE_ROW_METHOD("setHasDarkColor", js_tarvo2dx_spine_SlotData_setHasDarkColor, &spine::SlotData::setHasDarkColor),
};

// Every change to the skin's attachments runs through changeSkin. getAttachment names the slot and
// name types script sees.
const se::bind::Member kSkinMembers[] = {
    SE_ROW_METHOD("getName", js_tarvo2dx_spine_Skin_getName, &spine::Skin::getName),
    SE_ROW_METHOD_AS("getAttachment", js_tarvo2dx_spine_Skin_getAttachment, &spine::Skin::getAttachment, void, long,
                     spine::String),
    SE_ROW_CALL("setAttachment", js_tarvo2dx_spine_Skin_setAttachment,
                ::spinebind::Guarded<&::spinebind::skinSetAttachment>),
    SE_ROW_CALL("removeAttachment", js_tarvo2dx_spine_Skin_removeAttachment,
                ::spinebind::Guarded<&::spinebind::skinRemoveAttachment>),
    SE_ROW_CALL("addSkin", js_tarvo2dx_spine_Skin_addSkin, ::spinebind::Guarded<&::spinebind::skinAddSkin>),
    SE_ROW_CALL("copySkin", js_tarvo2dx_spine_Skin_copySkin, ::spinebind::Guarded<&::spinebind::skinCopySkin>),
    SE_ROW_METHOD("getBones", js_tarvo2dx_spine_Skin_getBones, &spine::Skin::getBones),
    SE_ROW_METHOD("getConstraints", js_tarvo2dx_spine_Skin_getConstraints, &spine::Skin::getConstraints),
    SE_ROW_CALL("findNamesForSlot", js_tarvo2dx_spine_Skin_findNamesForSlot,
                ::spinebind::Guarded<&::spinebind::skinFindNames>),
    SE_ROW_CALL("findAttachmentsForSlot", js_tarvo2dx_spine_Skin_findAttachmentsForSlot,
                ::spinebind::Guarded<&::spinebind::skinFindAttachments>),
};

// The only runtime class in these tables that scripts can construct, and the only one with a
// finalizer row.
const se::bind::Member kVertexEffectDelegateMembers[] = {
    SE_ROW_CONSTRUCTOR_DEFAULT(js_tarvo2dx_spine_VertexEffectDelegate_constructor, jsb_spine_VertexEffectDelegate_class,
                               spine::VertexEffectDelegate),
    SE_ROW_METHOD("clear", js_tarvo2dx_spine_VertexEffectDelegate_clear, &spine::VertexEffectDelegate::clear),
    SE_ROW_METHOD("getEffectType", js_tarvo2dx_spine_VertexEffectDelegate_getEffectType,
                  &spine::VertexEffectDelegate::getEffectType),
    SE_ROW_METHOD("getVertexEffect", js_tarvo2dx_spine_VertexEffectDelegate_getVertexEffect,
                  &spine::VertexEffectDelegate::getVertexEffect),
    SE_ROW_METHOD("getJitterVertexEffect", js_tarvo2dx_spine_VertexEffectDelegate_getJitterVertexEffect,
                  &spine::VertexEffectDelegate::getJitterVertexEffect),
    SE_ROW_METHOD("getSwirlVertexEffect", js_tarvo2dx_spine_VertexEffectDelegate_getSwirlVertexEffect,
                  &spine::VertexEffectDelegate::getSwirlVertexEffect),
    SE_ROW_METHOD("initJitter", js_tarvo2dx_spine_VertexEffectDelegate_initJitter,
                  &spine::VertexEffectDelegate::initJitter),
    SE_ROW_METHOD("initSwirlWithPow", js_tarvo2dx_spine_VertexEffectDelegate_initSwirlWithPow,
                  &spine::VertexEffectDelegate::initSwirlWithPow),
    SE_ROW_METHOD("initSwirlWithPowOut", js_tarvo2dx_spine_VertexEffectDelegate_initSwirlWithPowOut,
                  &spine::VertexEffectDelegate::initSwirlWithPowOut),
    SE_ROW_FINALIZER(js_spine_VertexEffectDelegate_finalize, spine::VertexEffectDelegate),
};

// These rows bind directly, with no guard.
const se::bind::Member kEventDataMembers[] = {
    SE_ROW_METHOD("getName", js_tarvo2dx_spine_EventData_getName, &spine::EventData::getName),
    SE_ROW_METHOD("getIntValue", js_tarvo2dx_spine_EventData_getIntValue, &spine::EventData::getIntValue),
    SE_ROW_METHOD("setIntValue", js_tarvo2dx_spine_EventData_setIntValue, &spine::EventData::setIntValue),
    SE_ROW_METHOD("getFloatValue", js_tarvo2dx_spine_EventData_getFloatValue, &spine::EventData::getFloatValue),
    SE_ROW_METHOD("setFloatValue", js_tarvo2dx_spine_EventData_setFloatValue, &spine::EventData::setFloatValue),
    SE_ROW_METHOD("getStringValue", js_tarvo2dx_spine_EventData_getStringValue, &spine::EventData::getStringValue),
    SE_ROW_METHOD("setStringValue", js_tarvo2dx_spine_EventData_setStringValue, &spine::EventData::setStringValue),
    SE_ROW_METHOD("getAudioPath", js_tarvo2dx_spine_EventData_getAudioPath, &spine::EventData::getAudioPath),
    SE_ROW_METHOD("setAudioPath", js_tarvo2dx_spine_EventData_setAudioPath, &spine::EventData::setAudioPath),
    SE_ROW_METHOD("getVolume", js_tarvo2dx_spine_EventData_getVolume, &spine::EventData::getVolume),
    SE_ROW_METHOD("setVolume", js_tarvo2dx_spine_EventData_setVolume, &spine::EventData::setVolume),
    SE_ROW_METHOD("getBalance", js_tarvo2dx_spine_EventData_getBalance, &spine::EventData::getBalance),
    SE_ROW_METHOD("setBalance", js_tarvo2dx_spine_EventData_setBalance, &spine::EventData::setBalance),
};

const se::bind::Member kEventMembers[] = {
    SE_ROW_METHOD("getTime", js_tarvo2dx_spine_Event_getTime, &spine::Event::getTime),
    SE_ROW_METHOD("getData", js_tarvo2dx_spine_Event_getData, &spine::Event::getData),
    SE_ROW_METHOD("getIntValue", js_tarvo2dx_spine_Event_getIntValue, &spine::Event::getIntValue),
    SE_ROW_METHOD("setIntValue", js_tarvo2dx_spine_Event_setIntValue, &spine::Event::setIntValue),
    SE_ROW_METHOD("getFloatValue", js_tarvo2dx_spine_Event_getFloatValue, &spine::Event::getFloatValue),
    SE_ROW_METHOD("setFloatValue", js_tarvo2dx_spine_Event_setFloatValue, &spine::Event::setFloatValue),
    SE_ROW_METHOD("getStringValue", js_tarvo2dx_spine_Event_getStringValue, &spine::Event::getStringValue),
    SE_ROW_METHOD("setStringValue", js_tarvo2dx_spine_Event_setStringValue, &spine::Event::setStringValue),
    SE_ROW_METHOD("getVolume", js_tarvo2dx_spine_Event_getVolume, &spine::Event::getVolume),
    SE_ROW_METHOD("setVolume", js_tarvo2dx_spine_Event_setVolume, &spine::Event::setVolume),
    SE_ROW_METHOD("getBalance", js_tarvo2dx_spine_Event_getBalance, &spine::Event::getBalance),
    SE_ROW_METHOD("setBalance", js_tarvo2dx_spine_Event_setBalance, &spine::Event::setBalance),
};

// These rows bind directly; the enumeration modes go through SPINE_ENUM's range rule.
const se::bind::Member kPathConstraintDataMembers[] = {
    SE_ROW_METHOD("getBones", js_tarvo2dx_spine_PathConstraintData_getBones, &spine::PathConstraintData::getBones),
    SE_ROW_METHOD("getTarget", js_tarvo2dx_spine_PathConstraintData_getTarget, &spine::PathConstraintData::getTarget),
    SE_ROW_METHOD("setTarget", js_tarvo2dx_spine_PathConstraintData_setTarget, &spine::PathConstraintData::setTarget),
    SE_ROW_METHOD("getPositionMode", js_tarvo2dx_spine_PathConstraintData_getPositionMode,
                  &spine::PathConstraintData::getPositionMode),
    SE_ROW_METHOD("setPositionMode", js_tarvo2dx_spine_PathConstraintData_setPositionMode,
                  &spine::PathConstraintData::setPositionMode),
    SE_ROW_METHOD("getSpacingMode", js_tarvo2dx_spine_PathConstraintData_getSpacingMode,
                  &spine::PathConstraintData::getSpacingMode),
    SE_ROW_METHOD("setSpacingMode", js_tarvo2dx_spine_PathConstraintData_setSpacingMode,
                  &spine::PathConstraintData::setSpacingMode),
    SE_ROW_METHOD("getRotateMode", js_tarvo2dx_spine_PathConstraintData_getRotateMode,
                  &spine::PathConstraintData::getRotateMode),
    SE_ROW_METHOD("setRotateMode", js_tarvo2dx_spine_PathConstraintData_setRotateMode,
                  &spine::PathConstraintData::setRotateMode),
    SE_ROW_METHOD("getOffsetRotation", js_tarvo2dx_spine_PathConstraintData_getOffsetRotation,
                  &spine::PathConstraintData::getOffsetRotation),
    SE_ROW_METHOD("setOffsetRotation", js_tarvo2dx_spine_PathConstraintData_setOffsetRotation,
                  &spine::PathConstraintData::setOffsetRotation),
    SE_ROW_METHOD("getPosition", js_tarvo2dx_spine_PathConstraintData_getPosition,
                  &spine::PathConstraintData::getPosition),
    SE_ROW_METHOD("setPosition", js_tarvo2dx_spine_PathConstraintData_setPosition,
                  &spine::PathConstraintData::setPosition),
    SE_ROW_METHOD("getSpacing", js_tarvo2dx_spine_PathConstraintData_getSpacing,
                  &spine::PathConstraintData::getSpacing),
    SE_ROW_METHOD("setSpacing", js_tarvo2dx_spine_PathConstraintData_setSpacing,
                  &spine::PathConstraintData::setSpacing),
    SE_ROW_METHOD("getRotateMix", js_tarvo2dx_spine_PathConstraintData_getRotateMix,
                  &spine::PathConstraintData::getRotateMix),
    SE_ROW_METHOD("setRotateMix", js_tarvo2dx_spine_PathConstraintData_setRotateMix,
                  &spine::PathConstraintData::setRotateMix),
    SE_ROW_METHOD("getTranslateMix", js_tarvo2dx_spine_PathConstraintData_getTranslateMix,
                  &spine::PathConstraintData::getTranslateMix),
    SE_ROW_METHOD("setTranslateMix", js_tarvo2dx_spine_PathConstraintData_setTranslateMix,
                  &spine::PathConstraintData::setTranslateMix),
};

}  // namespace

// ---- engine-support classes ----------------------------------------------------------

namespace spinebind {
namespace {

// The engine-support classes, remade at every engine start.

se::ScriptClass* jsb_spine_SkeletonRenderer_class = nullptr;
se::ScriptClass* jsb_spine_SkeletonAnimation_class = nullptr;
se::ScriptClass* jsb_spine_SkeletonCacheAnimation_class = nullptr;
// The cache manager's class. releaseEngineSide detaches its objects before destroying the
// instance.
se::ScriptClass* jsb_spine_SkeletonCacheMgr_class = nullptr;
se::ScriptClass* jsb_spine_SkeletonDataMgr_class = nullptr;
se::ScriptClass* jsb_spine_AttachUtilBase_class = nullptr;
se::ScriptClass* jsb_spine_RealTimeAttachUtil_class = nullptr;
se::ScriptClass* jsb_spine_CacheModeAttachUtil_class = nullptr;
// The hidden class of caches built by the cache manager. spineSkeletonCacheClass hands it to
// Ret<SkeletonCache*>.
se::ScriptClass* jsb_spine_SkeletonCache_class = nullptr;


// A script function a native object calls back: the function and the
// native owner whose listener it is. The function is kept alive through the
// owner's script object (property "__spineListeners", and the owner's
// native-reference list), not rooted: once the owner's script object is gone
// the function may go too. A call reaches script only while the owner still
// has its script object and the held function's rule allows it (never during
// garbage collection or clean-up). The holder itself stays alive while a
// call runs (se::HeldFunction), so a listener may replace or clear itself.
struct ScriptCallback {
    // The native address the listener belongs to, used as the key in NativeObjectMap and in
    // s_delivering.
    void* owner;
    // Shared with each thunk's local copy, so a call in progress keeps the held function alive.
    std::shared_ptr<se::HeldFunction> function;

    // The owner's script object when a call may reach script now.
    se::Object* receiver() const {
        // A function whose rule forbids calls right now gives no receiver.
        if (!function->isCallable()) {
            return nullptr;
        }
        // The owner must still be mapped to a script object that has not been released.
        auto it = se::NativeObjectMap::find(owner);
        return it == se::NativeObjectMap::end() || it->second->isReleased() ? nullptr : it->second;
    }
};

// Nesting depth of listener calls per native owner: state-freeing calls made
// from inside one wait until the owner's deliveries are over.
std::unordered_map<void*, int> s_delivering;

struct DeliveryScope {
    // Each delivery adds one for the owner, so a listener whose work fires another event on the
    // same owner raises the count to 2.
    explicit DeliveryScope(void* owner) : _owner(owner) { ++s_delivering[owner]; }
    // The owner's entry is removed when its last delivery ends, so isDelivering is true only while
    // one is running.
    ~DeliveryScope() {
        auto it = s_delivering.find(_owner);
        if (it != s_delivering.end() && --it->second <= 0) {
            s_delivering.erase(it);
        }
    }
    void* _owner;
};

// True while at least one listener call for `owner` is on the stack.
bool isDelivering(void* owner) { return s_delivering.count(owner) != 0; }

// Keeps `function` (or nothing) under `key` on the owner's script object and
// lets the function held there before go.
void holdThroughOwner(se::Object* owner, const std::string& key, se::Object* function) {
    se::Value holder;
    // The holder object is made lazily, only when a function is being installed; clearing on an
    // owner that has none does nothing.
    if (!owner->getProperty("__spineListeners", &holder) || !holder.isObject()) {
        if (function == nullptr) {
            return;
        }
        se::Object* created = se::Object::createPlainObject();
        holder.setObject(created);
        // The holder value and then the property keep the object, so the creation reference is
        // dropped here.
        created->decRef();
        owner->setProperty("__spineListeners", holder);
    }
    se::Value previous;
    if (holder.toObject()->getProperty(key.c_str(), &previous) && previous.isObject()) {
        // Setting the same function again leaves it as it is, so it is not detached and attached
        // again.
        if (function != nullptr && previous.toObject()->strictEquals(function)) {
            return;
        }
        // The function held before under this key stops being kept through the owner.
        owner->detachObject(previous.toObject());
    }
    if (function != nullptr) {
        holder.toObject()->setProperty(key.c_str(), se::Value(function));
        // The function is kept both as a property of the holder and attached to the owner.
        owner->attachObject(function);
    } else {
        holder.toObject()->deleteProperty(key.c_str());
    }
}

// The callback for `value` set through `self` (null for a value that is not
// a function), the function held through the owner under `key`.
std::shared_ptr<ScriptCallback> makeCallback(se::CallState& s, void* owner, const std::string& key,
                                             const se::Value& value) {
    // The script receiver whose properties hold the function. With no receiver, nothing is held
    // through it.
    se::Object* self = s.thisObject();
    const bool callable = value.isObject() && value.toObject()->isFunction();
    if (self != nullptr) {
        // A non-function still passes through here, so the previous listener under `key` is let
        // go.
        holdThroughOwner(self, key, callable ? value.toObject() : nullptr);
    }
    if (!callable) {
        return nullptr;
    }
    // Counted, not rooted: the function stays alive through the owner's script object.
    return std::make_shared<ScriptCallback>(
        ScriptCallback{owner, se::HeldFunction::make(value, se::HeldFunction::Keep::kCounted)});
}

std::string entryKey(const char* kind, spine::TrackEntry* entry) {
    char key[64];
    // One key per track entry address and listener kind, for example "track:<address>:end", so
    // each entry's listeners replace only their own. 64 bytes cover the prefix, an address and the
    // longest kind.
    snprintf(key, sizeof(key), "track:%p:%s", static_cast<void*>(entry), kind);
    return key;
}

// The listener thunks: native arguments to script values, then the call.
std::function<void(spine::TrackEntry*)> entryThunk(std::shared_ptr<ScriptCallback> cb) {
    if (!cb) {
        // An empty std::function; the setter stores it, which clears the listener.
        return {};
    }
    return [cb](spine::TrackEntry* entry) {
        // With no receiver there is no call, and the event is dropped without a report.
        se::Object* self = cb->receiver();
        if (self == nullptr) {
            return;
        }
        // Copied out of the callback before the call, because the listener may replace itself and
        // release the callback that holds it.
        const std::shared_ptr<se::HeldFunction> function = cb->function;
        // Marks the owner as delivering for the duration of the call, so init and state-data
        // changes requested inside wait until the frame's deliveries are over.
        DeliveryScope scope(cb->owner);
        function->invoke(nullptr, self, entry);  // may replace this listener: nothing captured is read after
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
        // Works like entryThunk, with the event as the second argument.
        DeliveryScope scope(cb->owner);
        function->invoke(nullptr, self, entry, event);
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
        // Cached players pass a name as the only argument.
        function->invoke(nullptr, self, name);
    };
}
// Index calls come from the registry, not from an animation, so no delivery scope is opened.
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
        // The call is deferred only during garbage collection outside clean-up; otherwise it runs
        // now.
        if (engine->isValid() && engine->isInGarbageCollection() && !engine->isInCleanup()) {
            // The deferred task holds a weak reference. If the registry has dropped the callback
            // before the pool drains, the index is not reported.
            std::weak_ptr<ScriptCallback> later = cb;
            tarvo2d::CleanupTask::deferUntilPoolDrain([later, index]() {
                if (std::shared_ptr<ScriptCallback> current = later.lock()) {
                    callWithIndex(*current, index);
                }
            });
            return;
        }
        // A direct call; callWithIndex still gives up when no receiver is available.
        callWithIndex(*cb, index);
    };
}

// Runs `op` on `node` now, or, while a listener of the node is running (the
// animation state is delivering events), once the frame's deliveries are
// over; the node is kept alive until then.
template <typename Node, typename Op>
void runOutsideDelivery(Node* node, Op op) {
    // Outside any listener of this node, the operation runs at once.
    if (!isDelivering(node)) {
        op(node);
        return;
    }
    // The node is retained so the deferred operation finds it alive, and released right after the
    // operation runs.
    node->retain();
    tarvo2d::CleanupTask::deferUntilPoolDrain([node, op]() {
        op(node);
        node->release();
    });
}

// Reports "wrong number of arguments" with the expected count when the count differs.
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
    // Null becomes script null and is accepted. Otherwise the node is wrapped with the class
    // registered for SkeletonAnimation.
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
    // Caches are wrapped with the hidden class registered together with the cache manager.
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
    // More than four arguments match no constructor form.
    if (n > 4) {
        return false;
    }
    spine::Skeleton* skeleton = nullptr;
    // A first argument that converts to a skeleton selects the skeleton form. A null skeleton
    // gives an empty renderer, and the three ownership flags are always false.
    if (scriptValueToNativePtr(a[0], &skeleton)) {
        if (skeleton == nullptr) {
            *made = new spine::SkeletonRenderer();
        } else {
            *made = new spine::SkeletonRenderer(skeleton, false, false, false);
        }
        return true;
    }
    // When the first argument is not a skeleton, the file form needs 2 or 3 arguments, so 1 and 4
    // are refused here.
    if (n == 1 || n == 4) {
        return false;
    }
    std::string path;
    // The path is taken as whatever text seval_to_std_string produces.
    seval_to_std_string(a[0], &path);
    float scale = 1.0f;
    // The optional third argument is the scale, 1 when absent. For example, new
    // Skeleton("hero.json", "hero.atlas", 0.5) builds from files at scale 0.5.
    if (n == 3 && !seval_to_float(a[2], &scale)) {
        return false;
    }
    // The atlas must be given as text: an object, null or undefined is refused.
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
    // Any refusal, including a missing receiver, reports the count-based overload error.
    if (self == nullptr || !rendererFromArgs(s, &made)) {
        se::bind::reportNoOverload(site, s.args().size());
        return false;
    }
    // On success the script object owns the new renderer through its private data.
    self->setPrivateData(made);
    return true;
}

// The three flags are accepted and ignored. Initialisation waits for the end of a delivery if the
// node is delivering.
Checked<void> rendererInitWithSkeleton(spine::SkeletonRenderer* self, spine::Skeleton* skeleton, bool, bool, bool) {
    if (skeleton == nullptr) {
        return refuse<void>();
    }
    runOutsideDelivery(self, [skeleton](spine::SkeletonRenderer* node) { node->initWithSkeleton(skeleton); });
    return accept();
}
Checked<void> rendererInitWithJsonFile(spine::SkeletonRenderer* self, std::string path, std::string atlas,
                                       float scale) {
    // Path, atlas and scale are captured by value, since the operation may run after this call
    // returns.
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
    // The colour arrives as a Color4B and is passed on component by component.
    self->setColor(c.r, c.g, c.b, c.a);
    return accept();
}
Checked<tarvo2d::Rect> rendererGetBoundingBox(spine::SkeletonRenderer* self) {
    // The runtime rectangle is converted to the engine's Rect field by field.
    const spine::SkeletonRect r = self->getBoundingBox();
    return accept(tarvo2d::Rect(r.x, r.y, r.width, r.height));
}

bool js_tarvo2dx_spine_SkeletonRenderer_getDebugData(se::CallState& s) {
    const Site site{"js_tarvo2dx_spine_SkeletonRenderer_getDebugData", __FILE__, __LINE__};
    auto* self = se::bind::nativeThis<spine::SkeletonRenderer>(s, site);
    if (self == nullptr || !countIs(s, site, 0)) {
        return false;
    }
    // A renderer without debug data returns null.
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
    // Takes 1 to 4 arguments; a wrong count reports 4 as the expected number.
    if (s.args().empty() || s.args().size() > 4) {
        se::bind::reportArgumentCount(site, s.args().size(), 4);
        return false;
    }
    spine::Skeleton* skeleton = nullptr;
    // Only the first argument is read, and it must be a non-null skeleton.
    if (!scriptValueToNativePtr(s.args()[0], &skeleton) || skeleton == nullptr) {
        se::bind::reportBadArguments(site);
        return false;
    }
    // Routed through the guard so the deferral rule applies; with a non-null skeleton it always
    // accepts.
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
    // Takes two or three arguments; a wrong count reports 3 as the expected number.
    if (n != 2 && n != 3) {
        se::bind::reportArgumentCount(site, n, 3);
        return false;
    }
    std::string path;
    std::string atlas;
    seval_to_std_string(s.args()[0], &path);
    seval_to_std_string(s.args()[1], &atlas);
    float scale = 1.0f;
    // The scale defaults to 1 when the third argument is absent; a refused scale reports bad
    // arguments.
    if (n == 3 && !seval_to_float(s.args()[2], &scale)) {
        se::bind::reportBadArguments(site);
        return false;
    }
    F(self, path, atlas, scale);
    return true;
}
bool js_tarvo2dx_spine_SkeletonRenderer_initWithJsonFile(se::CallState& s) {
    return initWithFile<rendererInitWithJsonFile>(
        s, SE_BIND_SITE(js_tarvo2dx_spine_SkeletonRenderer_initWithJsonFile));
}
bool js_tarvo2dx_spine_SkeletonRenderer_initWithBinaryFile(se::CallState& s) {
    return initWithFile<rendererInitWithBinaryFile>(
        s, SE_BIND_SITE(js_tarvo2dx_spine_SkeletonRenderer_initWithBinaryFile));
}

// setSkin and setAttachment (renderers and cached players alike) are
// overloaded natively: any other count is the single-count message.
template <typename Node>
bool setSkinOf(se::CallState& s, const Site& site) {
    auto* self = se::bind::nativeThis<Node>(s, site);
    if (self == nullptr) {
        return false;
    }
    // Exactly one argument, taken as the skin name in text.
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
    // Exactly two arguments. The runtime's answer is returned as a boolean.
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
        s, SE_BIND_SITE(js_tarvo2dx_spine_SkeletonRenderer_setSkin));
}
bool js_tarvo2dx_spine_SkeletonRenderer_setAttachment(se::CallState& s) {
    return setAttachmentOf<spine::SkeletonRenderer>(
        s, SE_BIND_SITE(js_tarvo2dx_spine_SkeletonRenderer_setAttachment));
}

// ---- skeleton animation ----

// The node holds the table it is given; a table of other skeleton data is
// refused. The table is held from the call on, also while the change waits
// for a delivery to end.
Checked<void> animationSetStateData(spine::SkeletonAnimation* self, spine::AnimationStateData* data) {
    // A table of other skeleton data is refused before anything is held.
    if (!self->acceptsAnimationStateData(data)) {
        return refuse<void>();
    }
    // The hold is taken now and given back by the shared pointer's deleter once the last copy, the
    // one inside the operation, is destroyed after the operation has run.
    data->hold();
    std::shared_ptr<spine::AnimationStateData> held(data, [](spine::AnimationStateData* d) { d->releaseHold(); });
    runOutsideDelivery(self, [held](spine::SkeletonAnimation* node) { node->setAnimationStateData(held.get()); });
    return accept();
}
Checked<spine::TrackEntry*> animationSetAnimation(spine::SkeletonAnimation* self, int track, std::string name,
                                                  bool loop) {
    // The same track range as the state's own guards, checked on int.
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
    // A failed allocation fails the constructor without setting private data.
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
    // Takes two or three arguments; a bad count or a refused scale reports the overload error.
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
    // The created node, or null, is wrapped through the SkeletonAnimation rule.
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
        s, SE_BIND_SITE(js_tarvo2dx_spine_SkeletonAnimation_createWithJsonFile));
}
bool js_tarvo2dx_spine_SkeletonAnimation_createWithBinaryFile(se::CallState& s) {
    return createFromFiles<createBinary>(
        s, SE_BIND_SITE(js_tarvo2dx_spine_SkeletonAnimation_createWithBinaryFile));
}
bool js_tarvo2dx_spine_SkeletonAnimation_create(se::CallState& s) {
    const Site site{"js_tarvo2dx_spine_SkeletonAnimation_create", __FILE__, __LINE__};
    // Takes no arguments.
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
    // The function, if any, is kept through the node's script object under `key`, and the thunk
    // built from it is installed. A non-function clears the listener.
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
    // The first argument must be a non-null track entry; the key then includes that entry's
    // address.
    if (!scriptValueToNativePtr(s.args()[0], &entry) || entry == nullptr) {
        se::bind::reportBadArguments(site);
        return false;
    }
    setter(self, entry, thunk(makeCallback(s, self, entryKey(kind, entry), s.args()[1])));
    return true;
}

// Gives each listener setter its script entry; `key` names the slot the function is held under.
#define SP_GLOBAL_LISTENER(method, key, thunk)                                                              \
    bool js_tarvo2dx_spine_SkeletonAnimation_##method(se::CallState& s) {                                   \
        return setGlobalListener(                                                                           \
            s, SE_BIND_SITE(js_tarvo2dx_spine_SkeletonAnimation_##method), key,                             \
            [](spine::SkeletonAnimation* n, auto l) { n->method(l); }, thunk);                               \
    }
#define SP_TRACK_LISTENER(method, key, thunk)                                                               \
    bool js_tarvo2dx_spine_SkeletonAnimation_##method(se::CallState& s) {                                   \
        return setTrackListener(                                                                            \
            s, SE_BIND_SITE(js_tarvo2dx_spine_SkeletonAnimation_##method), key,                             \
            [](spine::SkeletonAnimation* n, spine::TrackEntry* e, auto l) { n->method(e, l); }, thunk);      \
    }
// Global keys are fixed per kind, so setting a new start listener lets the previous one go.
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
    // Without arguments the uuid is the text "undefined" and share is false.
    std::string uuid = "undefined";
    bool share = false;
    if (!s.args().empty()) {
        seval_to_std_string(s.args()[0], &uuid);
    }
    if (s.args().size() > 1) {
        seval_to_boolean(s.args()[1], &share);
    }
    // The script object owns the new player through its private data.
    self->setPrivateData(new spine::SkeletonCacheAnimation(uuid, share));
    return true;
}

template <typename Setter>
bool setCacheListener(se::CallState& s, const Site& site, const char* key, Setter setter) {
    // Cache listeners receive a name, through nameThunk.
    auto* self = se::bind::nativeThis<spine::SkeletonCacheAnimation>(s, site);
    if (self == nullptr || !countIs(s, site, 1)) {
        return false;
    }
    setter(self, nameThunk(makeCallback(s, self, key, s.args()[0])));
    return true;
}
#define SP_CACHE_LISTENER(method, key)                                                                       \
    bool js_tarvo2dx_spine_SkeletonCacheAnimation_##method(se::CallState& s) {                               \
        return setCacheListener(s, SE_BIND_SITE(js_tarvo2dx_spine_SkeletonCacheAnimation_##method),          \
                                key, [](spine::SkeletonCacheAnimation* n, auto l) { n->method(l); });       \
    }
SP_CACHE_LISTENER(setStartListener, "start")
SP_CACHE_LISTENER(setEndListener, "end")
SP_CACHE_LISTENER(setCompleteListener, "complete")
#undef SP_CACHE_LISTENER

Checked<void> cacheSetColor(spine::SkeletonCacheAnimation* self, tarvo2d::Color4B c) {
    // The colour arrives as a Color4B and is passed on component by component.
    self->setColor(c.r, c.g, c.b, c.a);
    return accept();
}
bool js_tarvo2dx_spine_SkeletonCacheAnimation_setSkin(se::CallState& s) {
    return setSkinOf<spine::SkeletonCacheAnimation>(
        s, SE_BIND_SITE(js_tarvo2dx_spine_SkeletonCacheAnimation_setSkin));
}
bool js_tarvo2dx_spine_SkeletonCacheAnimation_setAttachment(se::CallState& s) {
    return setAttachmentOf<spine::SkeletonCacheAnimation>(
        s, SE_BIND_SITE(js_tarvo2dx_spine_SkeletonCacheAnimation_setAttachment));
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
    // The destroy callback is held under "destroy" on the registry's script object and reports the
    // index of the data let go.
    self->setDestroyCallback(indexThunk(makeCallback(s, self, "destroy", s.args()[0])));
    return true;
}

Checked<void> attachAssociate(spine::AttachUtilBase* self, spine::Skeleton* skeleton,
                              tarvo2d::renderer::NodeProxy* node) {
    // Not checked: any skeleton and node proxy pass.
    self->associateAttachedNode(skeleton, node);
    return accept();
}

// ---- tables ----

const se::bind::Member kSkeletonRendererMembers[] = {
    SE_ROW_CONSTRUCTOR_FUNC(js_tarvo2dx_spine_SkeletonRenderer_constructor, jsb_spine_SkeletonRenderer_class),
    SE_ROW_METHOD("beginSchedule", js_tarvo2dx_spine_SkeletonRenderer_beginSchedule,
                  &spine::SkeletonRenderer::beginSchedule),
    SE_ROW_METHOD("bindNodeProxy", js_tarvo2dx_spine_SkeletonRenderer_bindNodeProxy,
                  &spine::SkeletonRenderer::bindNodeProxy),
    SE_ROW_METHOD("findBone", js_tarvo2dx_spine_SkeletonRenderer_findBone, &spine::SkeletonRenderer::findBone),
    SE_ROW_METHOD("findSlot", js_tarvo2dx_spine_SkeletonRenderer_findSlot, &spine::SkeletonRenderer::findSlot),
    SE_ROW_METHOD("getAttachment", js_tarvo2dx_spine_SkeletonRenderer_getAttachment,
                  &spine::SkeletonRenderer::getAttachment),
    SE_ROW_CALL("getBoundingBox", js_tarvo2dx_spine_SkeletonRenderer_getBoundingBox,
                ::spinebind::Guarded<&::spinebind::rendererGetBoundingBox>),
    SE_ROW_FUNC("getDebugData", js_tarvo2dx_spine_SkeletonRenderer_getDebugData),
    SE_ROW_METHOD("getSkeleton", js_tarvo2dx_spine_SkeletonRenderer_getSkeleton, &spine::SkeletonRenderer::getSkeleton),
    SE_ROW_METHOD("getTimeScale", js_tarvo2dx_spine_SkeletonRenderer_getTimeScale,
                  &spine::SkeletonRenderer::getTimeScale),
    SE_ROW_FUNC("initWithBinaryFile", js_tarvo2dx_spine_SkeletonRenderer_initWithBinaryFile),
    SE_ROW_FUNC("initWithJsonFile", js_tarvo2dx_spine_SkeletonRenderer_initWithJsonFile),
    SE_ROW_FUNC("initWithSkeleton", js_tarvo2dx_spine_SkeletonRenderer_initWithSkeleton),
    SE_ROW_CALL("initWithUUID", js_tarvo2dx_spine_SkeletonRenderer_initWithUUID,
                ::spinebind::Guarded<&::spinebind::rendererInitWithUUID>),
    SE_ROW_CALL("initialize", js_tarvo2dx_spine_SkeletonRenderer_initialize,
                ::spinebind::Guarded<&::spinebind::rendererInitialize>),
    SE_ROW_METHOD("isOpacityModifyRGB", js_tarvo2dx_spine_SkeletonRenderer_isOpacityModifyRGB,
                  &spine::SkeletonRenderer::isOpacityModifyRGB),
    SE_ROW_METHOD("onDisable", js_tarvo2dx_spine_SkeletonRenderer_onDisable, &spine::SkeletonRenderer::onDisable),
    SE_ROW_METHOD("onEnable", js_tarvo2dx_spine_SkeletonRenderer_onEnable, &spine::SkeletonRenderer::onEnable),
    SE_ROW_METHOD("paused", js_tarvo2dx_spine_SkeletonRenderer_paused, &spine::SkeletonRenderer::paused),
    SE_ROW_METHOD("render", js_tarvo2dx_spine_SkeletonRenderer_render, &spine::SkeletonRenderer::render),
    SE_ROW_METHOD("setAttachUtil", js_tarvo2dx_spine_SkeletonRenderer_setAttachUtil,
                  &spine::SkeletonRenderer::setAttachUtil),
    SE_ROW_FUNC("setAttachment", js_tarvo2dx_spine_SkeletonRenderer_setAttachment),
    SE_ROW_METHOD("setBatchEnabled", js_tarvo2dx_spine_SkeletonRenderer_setBatchEnabled,
                  &spine::SkeletonRenderer::setBatchEnabled),
    SE_ROW_METHOD("setBonesToSetupPose", js_tarvo2dx_spine_SkeletonRenderer_setBonesToSetupPose,
                  &spine::SkeletonRenderer::setBonesToSetupPose),
    SE_ROW_CALL("setColor", js_tarvo2dx_spine_SkeletonRenderer_setColor,
                ::spinebind::Guarded<&::spinebind::rendererSetColor>),
    SE_ROW_METHOD("setDebugBonesEnabled", js_tarvo2dx_spine_SkeletonRenderer_setDebugBonesEnabled,
                  &spine::SkeletonRenderer::setDebugBonesEnabled),
    SE_ROW_METHOD("setDebugMeshEnabled", js_tarvo2dx_spine_SkeletonRenderer_setDebugMeshEnabled,
                  &spine::SkeletonRenderer::setDebugMeshEnabled),
    SE_ROW_METHOD("setDebugSlotsEnabled", js_tarvo2dx_spine_SkeletonRenderer_setDebugSlotsEnabled,
                  &spine::SkeletonRenderer::setDebugSlotsEnabled),
    SE_ROW_METHOD("setEffect", js_tarvo2dx_spine_SkeletonRenderer_setEffect, &spine::SkeletonRenderer::setEffect),
    SE_ROW_METHOD("setOpacityModifyRGB", js_tarvo2dx_spine_SkeletonRenderer_setOpacityModifyRGB,
                  &spine::SkeletonRenderer::setOpacityModifyRGB),
    SE_ROW_FUNC("setSkin", js_tarvo2dx_spine_SkeletonRenderer_setSkin),
    SE_ROW_METHOD("setSlotsRange", js_tarvo2dx_spine_SkeletonRenderer_setSlotsRange,
                  &spine::SkeletonRenderer::setSlotsRange),
    SE_ROW_METHOD("setSlotsToSetupPose", js_tarvo2dx_spine_SkeletonRenderer_setSlotsToSetupPose,
                  &spine::SkeletonRenderer::setSlotsToSetupPose),
    SE_ROW_METHOD("setTimeScale", js_tarvo2dx_spine_SkeletonRenderer_setTimeScale,
                  &spine::SkeletonRenderer::setTimeScale),
    SE_ROW_METHOD("setToSetupPose", js_tarvo2dx_spine_SkeletonRenderer_setToSetupPose,
                  &spine::SkeletonRenderer::setToSetupPose),
    SE_ROW_METHOD("setUseTint", js_tarvo2dx_spine_SkeletonRenderer_setUseTint, &spine::SkeletonRenderer::setUseTint),
    SE_ROW_METHOD("setVertexEffectDelegate", js_tarvo2dx_spine_SkeletonRenderer_setVertexEffectDelegate,
                  &spine::SkeletonRenderer::setVertexEffectDelegate),
    SE_ROW_METHOD("stopSchedule", js_tarvo2dx_spine_SkeletonRenderer_stopSchedule,
                  &spine::SkeletonRenderer::stopSchedule),
    SE_ROW_METHOD("update", js_tarvo2dx_spine_SkeletonRenderer_update, &spine::SkeletonRenderer::update),
    SE_ROW_METHOD("updateWorldTransform", js_tarvo2dx_spine_SkeletonRenderer_updateWorldTransform,
                  &spine::SkeletonRenderer::updateWorldTransform),
    SE_ROW_FINALIZER(js_spine_SkeletonRenderer_finalize, spine::SkeletonRenderer),
};

// ctor runs the same construction as the constructor, through invokeCtorMethod. addAnimation and
// addEmptyAnimation default their delay to 0, and clearTrack defaults its track to 0, so
// clearTrack() clears track 0.
const se::bind::Member kSkeletonAnimationMembers[] = {
    SE_ROW_CONSTRUCTOR_FUNC(js_tarvo2dx_spine_SkeletonAnimation_constructor, jsb_spine_SkeletonAnimation_class),
    ::se::bind::Member::fn(::se::bind::MemberKind::kFunction, "ctor",
                           [](const ::v8::FunctionCallbackInfo<::v8::Value>& info) {
                               ::se::bind::invokeCtorMethod(info, animationNew, jsb_spine_SkeletonAnimation_class,
                                                            jsb_spine_SkeletonAnimation_class->getFinalizeFunction(),
                                                            "js_tarvo2dx_spine_SkeletonAnimation_ctor", __FILE__,
                                                            __LINE__);
                           }),
    SE_ROW_CALL("setAnimationStateData", js_tarvo2dx_spine_SkeletonAnimation_setAnimationStateData,
                ::spinebind::Guarded<&::spinebind::animationSetStateData>),
    SE_ROW_METHOD("setMix", js_tarvo2dx_spine_SkeletonAnimation_setMix, &spine::SkeletonAnimation::setMix),
    SE_ROW_CALL("setAnimation", js_tarvo2dx_spine_SkeletonAnimation_setAnimation,
                ::spinebind::Guarded<&::spinebind::animationSetAnimation>),
    SE_ROW_CALL_DEFAULTS("addAnimation", js_tarvo2dx_spine_SkeletonAnimation_addAnimation,
                         ::spinebind::Guarded<&::spinebind::animationAddAnimation>, 0.0f),
    SE_ROW_CALL("setEmptyAnimation", js_tarvo2dx_spine_SkeletonAnimation_setEmptyAnimation,
                ::spinebind::Guarded<&::spinebind::animationSetEmpty>),
    SE_ROW_METHOD("setEmptyAnimations", js_tarvo2dx_spine_SkeletonAnimation_setEmptyAnimations,
                  &spine::SkeletonAnimation::setEmptyAnimations),
    SE_ROW_CALL_DEFAULTS("addEmptyAnimation", js_tarvo2dx_spine_SkeletonAnimation_addEmptyAnimation,
                         ::spinebind::Guarded<&::spinebind::animationAddEmpty>, 0.0f),
    SE_ROW_METHOD("findAnimation", js_tarvo2dx_spine_SkeletonAnimation_findAnimation,
                  &spine::SkeletonAnimation::findAnimation),
    // Reading is never refused: an index at or beyond the tracks (a negative
    // one taken unsigned) answers null.
    SE_ROW_METHOD_DEFAULTS("getCurrent", js_tarvo2dx_spine_SkeletonAnimation_getCurrent,
                           &spine::SkeletonAnimation::getCurrent, 0),
    SE_ROW_METHOD("clearTracks", js_tarvo2dx_spine_SkeletonAnimation_clearTracks,
                  &spine::SkeletonAnimation::clearTracks),
    SE_ROW_CALL_DEFAULTS("clearTrack", js_tarvo2dx_spine_SkeletonAnimation_clearTrack,
                         ::spinebind::Guarded<&::spinebind::animationClearTrack>, 0),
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
    SE_ROW_METHOD("getState", js_tarvo2dx_spine_SkeletonAnimation_getState, &spine::SkeletonAnimation::getState),
    SE_ROW_STATIC_FUNC("create", js_tarvo2dx_spine_SkeletonAnimation_create),
    SE_ROW_STATIC_FUNC("createWithJsonFile", js_tarvo2dx_spine_SkeletonAnimation_createWithJsonFile),
    SE_ROW_STATIC_FUNC("createWithBinaryFile", js_tarvo2dx_spine_SkeletonAnimation_createWithBinaryFile),
    SE_ROW_STATIC("setGlobalTimeScale", js_tarvo2dx_spine_SkeletonAnimation_setGlobalTimeScale,
                  &spine::SkeletonAnimation::setGlobalTimeScale),
    SE_ROW_FINALIZER(js_spine_SkeletonAnimation_finalize, spine::SkeletonAnimation),
};

// addAnimation defaults its delay to 0; the listeners receive a name.
const se::bind::Member kSkeletonCacheAnimationMembers[] = {
    SE_ROW_CONSTRUCTOR_FUNC(js_tarvo2dx_spine_SkeletonCacheAnimation_constructor,
                            jsb_spine_SkeletonCacheAnimation_class),
    SE_ROW_METHOD("update", js_tarvo2dx_spine_SkeletonCacheAnimation_update, &spine::SkeletonCacheAnimation::update),
    SE_ROW_METHOD("beginSchedule", js_tarvo2dx_spine_SkeletonCacheAnimation_beginSchedule,
                  &spine::SkeletonCacheAnimation::beginSchedule),
    SE_ROW_METHOD("stopSchedule", js_tarvo2dx_spine_SkeletonCacheAnimation_stopSchedule,
                  &spine::SkeletonCacheAnimation::stopSchedule),
    SE_ROW_METHOD("onEnable", js_tarvo2dx_spine_SkeletonCacheAnimation_onEnable,
                  &spine::SkeletonCacheAnimation::onEnable),
    SE_ROW_METHOD("onDisable", js_tarvo2dx_spine_SkeletonCacheAnimation_onDisable,
                  &spine::SkeletonCacheAnimation::onDisable),
    SE_ROW_METHOD_DEFAULTS("addAnimation", js_tarvo2dx_spine_SkeletonCacheAnimation_addAnimation,
                           &spine::SkeletonCacheAnimation::addAnimation, 0.0f),
    SE_ROW_METHOD("setAnimation", js_tarvo2dx_spine_SkeletonCacheAnimation_setAnimation,
                  &spine::SkeletonCacheAnimation::setAnimation),
    SE_ROW_METHOD("findAnimation", js_tarvo2dx_spine_SkeletonCacheAnimation_findAnimation,
                  &spine::SkeletonCacheAnimation::findAnimation),
    SE_ROW_FUNC("setSkin", js_tarvo2dx_spine_SkeletonCacheAnimation_setSkin),
    SE_ROW_FUNC("setAttachment", js_tarvo2dx_spine_SkeletonCacheAnimation_setAttachment),
    SE_ROW_METHOD("updateAllAnimationCache", js_tarvo2dx_spine_SkeletonCacheAnimation_updateAllAnimationCache,
                  &spine::SkeletonCacheAnimation::updateAllAnimationCache),
    SE_ROW_METHOD("updateAnimationCache", js_tarvo2dx_spine_SkeletonCacheAnimation_updateAnimationCache,
                  &spine::SkeletonCacheAnimation::updateAnimationCache),
    SE_ROW_METHOD("getSkeleton", js_tarvo2dx_spine_SkeletonCacheAnimation_getSkeleton,
                  &spine::SkeletonCacheAnimation::getSkeleton),
    SE_ROW_METHOD("findBone", js_tarvo2dx_spine_SkeletonCacheAnimation_findBone,
                  &spine::SkeletonCacheAnimation::findBone),
    SE_ROW_METHOD("findSlot", js_tarvo2dx_spine_SkeletonCacheAnimation_findSlot,
                  &spine::SkeletonCacheAnimation::findSlot),
    SE_ROW_METHOD("getAttachment", js_tarvo2dx_spine_SkeletonCacheAnimation_getAttachment,
                  &spine::SkeletonCacheAnimation::getAttachment),
    SE_ROW_METHOD("setToSetupPose", js_tarvo2dx_spine_SkeletonCacheAnimation_setToSetupPose,
                  &spine::SkeletonCacheAnimation::setToSetupPose),
    SE_ROW_METHOD("setBonesToSetupPose", js_tarvo2dx_spine_SkeletonCacheAnimation_setBonesToSetupPose,
                  &spine::SkeletonCacheAnimation::setBonesToSetupPose),
    SE_ROW_METHOD("setSlotsToSetupPose", js_tarvo2dx_spine_SkeletonCacheAnimation_setSlotsToSetupPose,
                  &spine::SkeletonCacheAnimation::setSlotsToSetupPose),
    SE_ROW_CALL("setColor", js_tarvo2dx_spine_SkeletonCacheAnimation_setColor,
                ::spinebind::Guarded<&::spinebind::cacheSetColor>),
    SE_ROW_METHOD("setOpacityModifyRGB", js_tarvo2dx_spine_SkeletonCacheAnimation_setOpacityModifyRGB,
                  &spine::SkeletonCacheAnimation::setOpacityModifyRGB),
    SE_ROW_METHOD("isOpacityModifyRGB", js_tarvo2dx_spine_SkeletonCacheAnimation_isOpacityModifyRGB,
                  &spine::SkeletonCacheAnimation::isOpacityModifyRGB),
    SE_ROW_METHOD("setBatchEnabled", js_tarvo2dx_spine_SkeletonCacheAnimation_setBatchEnabled,
                  &spine::SkeletonCacheAnimation::setBatchEnabled),
    SE_ROW_METHOD("setUseTint", js_tarvo2dx_spine_SkeletonCacheAnimation_setUseTint,
                  &spine::SkeletonCacheAnimation::setUseTint),
    SE_ROW_METHOD("setTimeScale", js_tarvo2dx_spine_SkeletonCacheAnimation_setTimeScale,
                  &spine::SkeletonCacheAnimation::setTimeScale),
    SE_ROW_METHOD("getTimeScale", js_tarvo2dx_spine_SkeletonCacheAnimation_getTimeScale,
                  &spine::SkeletonCacheAnimation::getTimeScale),
    SE_ROW_METHOD("paused", js_tarvo2dx_spine_SkeletonCacheAnimation_paused, &spine::SkeletonCacheAnimation::paused),
    SE_ROW_METHOD("bindNodeProxy", js_tarvo2dx_spine_SkeletonCacheAnimation_bindNodeProxy,
                  &spine::SkeletonCacheAnimation::bindNodeProxy),
    SE_ROW_METHOD("setEffect", js_tarvo2dx_spine_SkeletonCacheAnimation_setEffect,
                  &spine::SkeletonCacheAnimation::setEffect),
    SE_ROW_METHOD("setAttachUtil", js_tarvo2dx_spine_SkeletonCacheAnimation_setAttachUtil,
                  &spine::SkeletonCacheAnimation::setAttachUtil),
    SE_ROW_FUNC("setStartListener", js_tarvo2dx_spine_SkeletonCacheAnimation_setStartListener),
    SE_ROW_FUNC("setEndListener", js_tarvo2dx_spine_SkeletonCacheAnimation_setEndListener),
    SE_ROW_FUNC("setCompleteListener", js_tarvo2dx_spine_SkeletonCacheAnimation_setCompleteListener),
    SE_ROW_FINALIZER(js_spine_SkeletonCacheAnimation_finalize, spine::SkeletonCacheAnimation),
};

// A singleton whose script object never owns it, hence the finalizer that does nothing.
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

// Has both a constructor row and a singleton getter.
const se::bind::Member kSkeletonDataMgrMembers[] = {
    SE_ROW_CONSTRUCTOR_DEFAULT(js_tarvo2dx_spine_SkeletonDataMgr_constructor, jsb_spine_SkeletonDataMgr_class,
                               spine::SkeletonDataMgr),
    SE_ROW_SINGLETON_GETTER("getInstance", js_tarvo2dx_spine_SkeletonDataMgr_getInstance,
                            &spine::SkeletonDataMgr::getInstance),
    SE_ROW_FUNC("setDestroyCallback", js_tarvo2dx_spine_SkeletonDataMgr_setDestroyCallback),
    SE_ROW_FINALIZER(js_spine_SkeletonDataMgr_finalize, spine::SkeletonDataMgr),
};

const se::bind::Member kAttachUtilBaseMembers[] = {
    SE_ROW_CALL("associateAttachedNode", js_tarvo2dx_spine_AttachUtilBase_associateAttachedNode,
                ::spinebind::Guarded<&::spinebind::attachAssociate>),
};
// Constructed by script and finalized with its object.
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


}  // namespace
}  // namespace spinebind

namespace spinebind {
namespace {

// Detaches every script object of `cls` (and derived classes, whose native
// objects derive from T) and gives back the reference each owned.
template <typename T>
void releaseOwnedObjectsOf(se::ScriptClass* cls) {
    // There is nothing to release before the class exists or once the native map is gone.
    if (cls == nullptr || !se::NativeObjectMap::isValid()) {
        return;
    }
    // Pointers are collected first so the map is not changed while it is walked.
    std::vector<void*> found;
    for (auto it = se::NativeObjectMap::begin(); it != se::NativeObjectMap::end(); ++it) {
        if (se::detail::isObjectOfClass(it->second, cls)) {
            found.push_back(it->first);
        }
    }
    for (void* ptr : found) {
        se::bind::detachNativeObject(ptr);
        // Each detached object gives back the one reference its script object owned.
        static_cast<T*>(ptr)->release();
    }
}

void releaseEngineSide() {
    // Cleared first, so no data released below reaches script through the destroy callback.
    spine::SkeletonDataMgr::getInstance()->setDestroyCallback(nullptr);
    releaseOwnedObjectsOf<spine::SkeletonRenderer>(jsb_spine_SkeletonRenderer_class);
    releaseOwnedObjectsOf<spine::SkeletonCacheAnimation>(jsb_spine_SkeletonCacheAnimation_class);
    releaseOwnedObjectsOf<spine::SkeletonCache>(jsb_spine_SkeletonCache_class);
    releaseOwnedObjectsOf<spine::AttachUtilBase>(jsb_spine_AttachUtilBase_class);
    // Delivery counts are dropped together with the nodes that carried them.
    s_delivering.clear();
    // Script objects of the manager are detached before the instance they point at is destroyed.
    se::bind::detachObjectsOfClass(jsb_spine_SkeletonCacheMgr_class);
    spine::SkeletonCacheMgr::destroyInstance();
    // The skeleton-data registry is deleted after this, by the hand-written
    // module's clean-up hook (which gives back the references scripts hold).
    se::bind::detachObjectsOfClass(jsb_spine_SkeletonDataMgr_class);
}

}  // namespace
}  // namespace spinebind

// Lets the se::bind conversion reach the hidden class kept in the anonymous namespace.
se::ScriptClass* se::bind::spineSkeletonCacheClass() { return spinebind::jsb_spine_SkeletonCache_class; }

// ---- engine-support class registers ----

#define SPINE_ENGINE_REGISTER(Cls, scriptName, parent)                                                       \
    bool js_register_tarvo2dx_spine_##Cls(se::Object* ns) {                                                \
        se::bind::defineLazyClass<spine::Cls>(scriptName, ns, parent, spinebind::k##Cls##Members,          \
                                              &spinebind::jsb_spine_##Cls##_class);                         \
        return true;                                                                                        \
    }
// Each expansion defines one class on the namespace with its table. SkeletonRenderer is named
// "Skeleton" in script, and the attach utilities take AttachUtilBase as their parent, so it is
// registered before them.
SPINE_ENGINE_REGISTER(SkeletonRenderer, "Skeleton", nullptr)
SPINE_ENGINE_REGISTER(AttachUtilBase, "AttachUtilBase", nullptr)
SPINE_ENGINE_REGISTER(RealTimeAttachUtil, "RealTimeAttachUtil", spinebind::jsb_spine_AttachUtilBase_class)
SPINE_ENGINE_REGISTER(CacheModeAttachUtil, "CacheModeAttachUtil", spinebind::jsb_spine_AttachUtilBase_class)
SPINE_ENGINE_REGISTER(SkeletonCacheAnimation, "SkeletonCacheAnimation", nullptr)
SPINE_ENGINE_REGISTER(SkeletonDataMgr, "SkeletonDataMgr", nullptr)
#undef SPINE_ENGINE_REGISTER

bool js_register_tarvo2dx_spine_SkeletonCacheMgr(se::Object* ns) {
    se::bind::defineLazyClass<spine::SkeletonCacheMgr>("SkeletonCacheMgr", ns, nullptr,
                                                       spinebind::kSkeletonCacheMgrMembers,
                                                       &spinebind::jsb_spine_SkeletonCacheMgr_class);
    // The hidden class of the caches it hands out: installed on a namespace
    // no script can reach.
    se::Object* hidden = se::Object::createPlainObject();
    // Reset before the class is defined again, so a pointer from a previous start is never used.
    spinebind::jsb_spine_SkeletonCache_class = nullptr;
    se::bind::defineLazyClass<spine::SkeletonCache>("SkeletonCache", hidden, nullptr, spinebind::kSkeletonCacheMembers,
                                                    &spinebind::jsb_spine_SkeletonCache_class);
    // The hidden object's reference is dropped once the class is on it.
    hidden->decRef();
    return true;
}

bool js_register_tarvo2dx_spine_SkeletonAnimation(se::Object* ns) {
    // SkeletonRenderer's class must already exist as the parent; kSpineClassOrder places it
    // earlier.
    se::bind::defineLazyClass<spine::SkeletonAnimation>("SkeletonAnimation", ns, spinebind::jsb_spine_SkeletonRenderer_class,
                                                        spinebind::kSkeletonAnimationMembers,
                                                        &spinebind::jsb_spine_SkeletonAnimation_class);
    // Adds `extend` for spine.SkeletonAnimation.
    defineClassExtend("spine", "SkeletonAnimation");
    return true;
}

// ---- class registers --------------------------------------------------------------

// js_register_tarvo2dx_spine_<Class>(ns): the class on `ns` with its parent
// class (parents are registered first), installed lazily: a class no script
// or native object reaches costs only its templates.
#define SPINE_REGISTER(Cls, parent)                                                                        \
    bool js_register_tarvo2dx_spine_##Cls(se::Object* ns) {                                               \
        se::bind::defineLazyClass<spine::Cls>(#Cls, ns, parent, k##Cls##Members, &jsb_spine_##Cls##_class); \
        return true;                                                                                       \
    }
// Classes without members (Polygon, VertexEffect) pass no rows.
#define SPINE_REGISTER_EMPTY(Cls, parent)                                                                  \
    bool js_register_tarvo2dx_spine_##Cls(se::Object* ns) {                                               \
        se::ScriptClass* cls = se::bind::createClassWithParent(#Cls, ns, parent, nullptr, 0);             \
        if (cls != nullptr) {                                                                              \
            cls->installLazily();                                                                          \
            ClassTypeRegistry::registerClass<spine::Cls>(cls);                                            \
            jsb_spine_##Cls##_class = cls;                                                                 \
        }                                                                                                  \
        return true;                                                                                       \
    }

// Parent pointers are read when each register runs, so each parent appears earlier in
// kSpineClassOrder: Attachment before VertexAttachment, and TranslateTimeline before ShearTimeline
// and ScaleTimeline.
SPINE_REGISTER(Slot, nullptr)
SPINE_REGISTER(ConstraintData, nullptr)
SPINE_REGISTER_EMPTY(Polygon, nullptr)
SPINE_REGISTER(Attachment, nullptr)
SPINE_REGISTER(VertexAttachment, jsb_spine_Attachment_class)
SPINE_REGISTER_EMPTY(VertexEffect, nullptr)
SPINE_REGISTER(JitterVertexEffect, jsb_spine_VertexEffect_class)
SPINE_REGISTER(Timeline, nullptr)
SPINE_REGISTER(CurveTimeline, jsb_spine_Timeline_class)
SPINE_REGISTER(IkConstraintTimeline, jsb_spine_CurveTimeline_class)
SPINE_REGISTER(Animation, nullptr)
SPINE_REGISTER(MeshAttachment, jsb_spine_VertexAttachment_class)
SPINE_REGISTER(TranslateTimeline, jsb_spine_CurveTimeline_class)
SPINE_REGISTER(ShearTimeline, jsb_spine_TranslateTimeline_class)
SPINE_REGISTER(AttachmentTimeline, jsb_spine_Timeline_class)
SPINE_REGISTER(PathConstraintMixTimeline, jsb_spine_CurveTimeline_class)
SPINE_REGISTER(PathConstraintPositionTimeline, jsb_spine_CurveTimeline_class)
SPINE_REGISTER(PathConstraintSpacingTimeline, jsb_spine_PathConstraintPositionTimeline_class)
SPINE_REGISTER(IkConstraintData, jsb_spine_ConstraintData_class)
SPINE_REGISTER(SwirlVertexEffect, jsb_spine_VertexEffect_class)
SPINE_REGISTER(AnimationStateData, nullptr)
SPINE_REGISTER(PointAttachment, jsb_spine_Attachment_class)
SPINE_REGISTER(AnimationState, nullptr)
SPINE_REGISTER(TrackEntry, nullptr)
SPINE_REGISTER(BoneData, nullptr)
SPINE_REGISTER(ScaleTimeline, jsb_spine_TranslateTimeline_class)
SPINE_REGISTER(SkeletonData, nullptr)
SPINE_REGISTER(PathAttachment, jsb_spine_VertexAttachment_class)
SPINE_REGISTER(TransformConstraint, nullptr)
SPINE_REGISTER(BoundingBoxAttachment, jsb_spine_VertexAttachment_class)
SPINE_REGISTER(ClippingAttachment, jsb_spine_VertexAttachment_class)
SPINE_REGISTER(DeformTimeline, jsb_spine_CurveTimeline_class)
SPINE_REGISTER(SkeletonBounds, nullptr)
SPINE_REGISTER(TransformConstraintData, jsb_spine_ConstraintData_class)
SPINE_REGISTER(ColorTimeline, jsb_spine_CurveTimeline_class)
SPINE_REGISTER(PathConstraint, nullptr)
SPINE_REGISTER(TransformConstraintTimeline, jsb_spine_CurveTimeline_class)
SPINE_REGISTER(Bone, nullptr)
SPINE_REGISTER(EventTimeline, jsb_spine_Timeline_class)
SPINE_REGISTER(Skeleton, nullptr)
SPINE_REGISTER(TwoColorTimeline, jsb_spine_CurveTimeline_class)
SPINE_REGISTER(Color, nullptr)
SPINE_REGISTER(DrawOrderTimeline, jsb_spine_Timeline_class)
SPINE_REGISTER(RegionAttachment, jsb_spine_Attachment_class)
SPINE_REGISTER(IkConstraint, nullptr)
SPINE_REGISTER(RotateTimeline, jsb_spine_CurveTimeline_class)
SPINE_REGISTER(SlotData, nullptr)
SPINE_REGISTER(Skin, nullptr)
SPINE_REGISTER(VertexEffectDelegate, nullptr)
SPINE_REGISTER(EventData, nullptr)
SPINE_REGISTER(Event, nullptr)
SPINE_REGISTER(PathConstraintData, jsb_spine_ConstraintData_class)
#undef SPINE_REGISTER
#undef SPINE_REGISTER_EMPTY

namespace {

// The module's classes in their fixed order. The rows without a register
// are the engine-support classes, registered at these places by the
// engine-support bindings.
struct SpineClassPlace {
    // Not read by registration.
    const char* name;
    bool (*registerClass)(se::Object* ns);
};
// Runs in this order, with each parent row before its children.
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
// Fails the build when a row is added or lost without the count changing with it.
static_assert(sizeof(kSpineClassOrder) / sizeof(kSpineClassOrder[0]) == 60, "one place per class of the module");

}  // namespace

bool js_register_tarvo2dx_spine_all(se::Object* global) {
    // The free hook is installed before any class, so every later free reaches onRuntimeFree.
    spinebind::installFreeHook();
    se::Object* ns = se::bind::namespaceObject(global, "spine");
    for (const SpineClassPlace& place : kSpineClassOrder) {
        // A row with no register function is skipped.
        if (place.registerClass != nullptr) {
            place.registerClass(ns);
        }
    }
    // This function's reference to the namespace object is dropped after all classes are on it.
    ns->decRef();
    // The clean-up hook runs releaseEngineSide, releaseScriptAttachments and forgetInteriors
    // before the engine goes.
    se::ScriptEngine::getInstance()->addBeforeCleanupHook(spinebind::onBeforeCleanup);
    return true;
}
