#include "scripting/js-bindings/manual/jsb_interior.h"

#include "scripting/js-bindings/jswrapper/SeApi.h"
#include "base/CleanupTask.h"
#include "scripting/js-bindings/manual/jsb_binding.h"

#include <algorithm>
#include <unordered_map>
#include <vector>

namespace se {
namespace bind {

namespace {

// The blocks wrapped inside each owner, by the owner's address.
std::unordered_map<const void*, std::vector<void*>>& interiors() {
    static auto* records = new std::unordered_map<const void*, std::vector<void*>>();
    return *records;
}

// The script side of a detach: the script object no longer reaches its
// native one, loses its roots and the reference its map entry stood for.
void releaseScriptSide(Object* wrapper) {
    wrapper->clearPrivateData(false);
    while (wrapper->isRooted()) {
        wrapper->unroot();
    }
    wrapper->decRef();
}

// Script sides of objects pooled inside a finalizer, waiting for the pool's
// drain; all of the present engine run (the clean-up empties the list).
std::vector<Object*>& waitingForDrain() {
    static auto* waiting = new std::vector<Object*>();
    return *waiting;
}
// The engine run whose clean-up releases them (its hook is installed).
uint32_t s_releaseHookRun = 0;

void releaseAllWaiting() {
    std::vector<Object*> waiting;
    waiting.swap(waitingForDrain());
    for (Object* wrapper : waiting) {
        releaseScriptSide(wrapper);
    }
}

void detachOne(void* native, NativeGone gone) {
    if (!NativeObjectMap::isValid()) {
        return;
    }
    if (NonRefObjectMap::isValid()) {
        auto made = NonRefObjectMap::find(native);
        if (made != NonRefObjectMap::end()) {
            NonRefObjectMap::erase(made);
        }
    }
    auto it = NativeObjectMap::find(native);
    if (it == NativeObjectMap::end()) {
        return;
    }
    Object* wrapper = it->second;
    NativeObjectMap::erase(it);
    ++s_detachStamp;
    ScriptEngine* engine = ScriptEngine::getInstance();
    if (!engine->isInGarbageCollection() || gone == NativeGone::kFreed || engine->isInCleanup()) {
        // A freed object's memory is gone: nothing may wait.
        releaseScriptSide(wrapper);
        return;
    }
    // A pooled object inside a finalizer: its memory stays valid until the
    // pool's drain, where the script side follows, or until the engine's
    // clean-up when that comes first.
    waitingForDrain().push_back(wrapper);
    if (s_releaseHookRun != engine->getVMId()) {
        s_releaseHookRun = engine->getVMId();
        engine->addBeforeCleanupHook(&releaseAllWaiting);
    }
    tarvo2d::CleanupTask::deferUntilPoolDrain([wrapper] {
        auto& waiting = waitingForDrain();
        auto found = std::find(waiting.begin(), waiting.end(), wrapper);
        if (found != waiting.end()) {  // else the clean-up released it
            waiting.erase(found);
            releaseScriptSide(wrapper);
        }
    });
}

}  // namespace

void noteInterior(const void* owner, void* interior) {
    if (owner == nullptr || interior == nullptr) {
        return;
    }
    std::vector<void*>& list = interiors()[owner];
    if (std::find(list.begin(), list.end(), interior) == list.end()) {
        list.push_back(interior);
    }
}

void detachWithInterior(void* native, NativeGone gone) {
    if (native == nullptr) {
        return;
    }
    auto& records = interiors();
    auto inside = records.find(native);
    if (inside != records.end()) {
        std::vector<void*> list;
        list.swap(inside->second);
        records.erase(inside);
        for (void* interior : list) {
            detachOne(interior, gone);
        }
    }
    detachOne(native, gone);
}

void forgetInteriors() { interiors().clear(); }

size_t interiorOwnerCount() { return interiors().size(); }

}  // namespace bind
}  // namespace se
