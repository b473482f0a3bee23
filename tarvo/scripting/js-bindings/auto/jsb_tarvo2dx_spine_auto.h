// Script bindings of the Spine runtime: the namespace `spine` with one class
// per runtime class (skeletons, bones, slots, skeleton data, skins, bone and
// slot data, attachments, the three constraint kinds, animations and
// timelines, animation state, track entries, events, vertex effects,
// colours and bounds), registered in the module's fixed order so that every
// parent precedes its children.
//
// Table-driven: every member is one row of the binding helpers
// (manual/jsb_binding.h). Rows whose arguments need more than a type
// conversion (an index that must stay inside its list, an object that must
// belong to the same skeleton, a null the runtime cannot take) name a small
// guard function; a refused call logs "<name> : Error processing arguments"
// and changes nothing.
//
// Ownership: script objects of runtime objects never own them. One script
// object per native address, rooted until the runtime frees the native
// object: the module's free hook then detaches it (and the colour objects
// bound to colours inside it), so later calls report "Invalid Native
// Object". Attachments made by `copy`/`newLinkedMesh` that no skin took, and
// script `reference`s, are given back when the script engine cleans up.
// `spine.VertexEffectDelegate` objects made by script own one reference.
//
// The engine-support classes: the skeleton node (registered 16th as
// `Skeleton` and shadowed by the runtime skeleton class, 47th; it stays the
// parent of `spine.SkeletonAnimation`), SkeletonAnimation (listener setters;
// the complete setters are named "...Native"), SkeletonCacheAnimation, the
// two managers (singleton script objects; destroying one detaches them) and
// the attach utilities. Nodes, players and utilities made by script own one
// reference; `buildSkeletonCache` gives an object of a hidden class that
// owns one reference on the cache. Listener functions are kept through the
// owner's script object (not rooted), a replaced one is let go, and a
// listener never reaches script during garbage collection or clean-up. A
// listener that replaces its node's animation state while that state is
// delivering events gets the change after the frame's deliveries.
//
// Needs: the script engine started (register callback); the class-type
// registry. Threads: the engine (main) thread only.
#pragma once

#include "scripting/js-bindings/jswrapper/SeApi.h"

#include <typeinfo>

namespace spine {
class Color;
}

// The module register (register-callback signature); always true.
bool js_register_tarvo2dx_spine_all(se::Object* global);

namespace spinebind {

// Script value of a runtime object: null for null; the object's one script
// object (made with the class of its dynamic type, rooted, on first use).
// `mostDerived` is the address of the complete object.
bool wrapRuntimeObject(void* mostDerived, const std::type_info& dynamicType, const std::type_info& staticType,
                       se::Value* out);

template <typename T>
bool toScript(T* object, se::Value* out) {
    if (object == nullptr) {
        out->setNull();
        return true;
    }
    return wrapRuntimeObject(dynamic_cast<void*>(const_cast<T*>(object)), typeid(*object), typeid(T), out);
}

// A colour stored inside `owner` (a skeleton, slot, slot data or
// attachment): its script object is detached together with the owner's.
bool colorToScript(void* ownerMostDerived, spine::Color* color, se::Value* out);

// What the runtime's free hook does for a block about to be freed: the
// script objects of the block (and the colours bound inside it) are
// detached. Installed by the module register on the process's allocation
// hook: the engine extension's object-free callback.
void onRuntimeFree(void* block);

// Number of script-made attachments (copies, linked meshes) that no skin
// holds yet and of attachments that scripts hold a reference on (tests).
size_t trackedAttachmentCount();

}  // namespace spinebind
