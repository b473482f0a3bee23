/*
 * Keeps a script object's persistent handle strong while refs are counted and weak otherwise, and
 * gives V8 a heap record rather than the wrapper itself. The first pass resets the handle and,
 * when there is a pointer and a finalize function, marks the record pending for a second pass that
 * frees it and finalizes. A wrapper destroyed or rebound in between only clears the record's
 * owner.
 */
#include "scripting/js-bindings/jswrapper/HandleWrapper.h"

#include <unordered_set>

namespace se {

// The weak callback's parameter. It outlives its wrapper while a second pass
// is pending, so the second pass can tell that the wrapper went away.
struct HandleWrapper::WeakRecord {
    HandleWrapper* owner;
    bool pending;  // the first pass ran, the second has not
};

namespace {

// Records whose second pass is queued; a function-local static, so freePendingFinalizers can still
// reach them after the isolate is gone.
std::unordered_set<void*>& pendingRecords() {
    static std::unordered_set<void*> records;
    return records;
}

}  // namespace

HandleWrapper::HandleWrapper() = default;

HandleWrapper::~HandleWrapper() {
    // Disposing first clears weakness, so no new first pass can fire; a record the first pass
    // already took is left to the second pass.
    dispose();
    if (_record != nullptr) {
        if (_record->pending) {
            _record->owner = nullptr;  // the second pass (or engine clean-up) frees it
        } else {
            delete _record;
        }
        _record = nullptr;
    }
}

void HandleWrapper::init(v8::Isolate* isolate, v8::Local<v8::Object> object) {
    _handle.Reset(isolate, object);
    makeWeak();
}

void HandleWrapper::initStrong(v8::Isolate* isolate, v8::Local<v8::Object> object) {
    _handle.Reset(isolate, object);
    _strongCount = 1;
}

void HandleWrapper::replaceCollected(v8::Isolate* isolate, v8::Local<v8::Object> object) {
    if (_record != nullptr && _record->pending) {
        _record->owner = nullptr;  // its second pass (or engine clean-up) frees it
        _record = nullptr;
    }
    _handle.Reset(isolate, object);
    if (_strongCount == 0) {
        makeWeak();
    }
}

void HandleWrapper::wrap(void* nativePtr) {
    _nativePtr = nativePtr;
    if (_handle.IsEmpty()) {
        return;
    }
    v8::Isolate* isolate = v8::Isolate::GetCurrent();
    v8::HandleScope scope(isolate);
    v8::Local<v8::Object> object = _handle.Get(isolate);
    if (object->InternalFieldCount() > 0) {
        object->SetAlignedPointerInInternalField(0, nativePtr);
    }
}

void HandleWrapper::makeWeak() {
    if (_handle.IsEmpty()) {
        return;
    }
    // A pending record belongs to the scheduled second pass, so it is orphaned and a fresh one
    // made; a non-pending record is reused across weak and strong switches.
    if (_record == nullptr || _record->pending) {
        if (_record != nullptr) {
            _record->owner = nullptr;
        }
        _record = new WeakRecord{this, false};
    }
    _handle.SetWeak(_record, weakCallback, v8::WeakCallbackType::kParameter);
}

void HandleWrapper::ref() {
    if (_strongCount == 0 && !_handle.IsEmpty()) {
        _handle.ClearWeak();
    }
    ++_strongCount;
}

void HandleWrapper::unref() {
    if (_strongCount == 0) {
        return;
    }
    --_strongCount;
    if (_strongCount == 0) {
        makeWeak();
    }
}

void HandleWrapper::dispose() {
    if (!_handle.IsEmpty()) {
        _handle.ClearWeak();
        _handle.Reset();
    }
}

void HandleWrapper::weakCallback(const v8::WeakCallbackInfo<WeakRecord>& info) {
    WeakRecord* record = info.GetParameter();
    HandleWrapper* self = record->owner;
    if (self == nullptr) {
        return;
    }
    self->_handle.Reset();
    if (self->_finalize == nullptr || self->_nativePtr == nullptr) {
        return;  // nothing to finalize: no second pass
    }
    record->pending = true;
    pendingRecords().insert(record);
    info.SetSecondPassCallback(secondPassCallback);
}

void HandleWrapper::secondPassCallback(const v8::WeakCallbackInfo<WeakRecord>& info) {
    WeakRecord* record = info.GetParameter();
    pendingRecords().erase(record);
    HandleWrapper* self = record->owner;
    // The record is freed before finalizing, since the finalizer may delete the wrapper; clearing
    // self->_record keeps the destructor from freeing it again.
    delete record;
    if (self == nullptr) {
        return;
    }
    self->_record = nullptr;
    if (self->_finalize != nullptr) {
        // May delete the wrapper (and `self` with it).
        self->_finalize(self->_nativePtr);
    }
}

// Owners that still exist drop their pointer to the record, so their destructors do not delete it
// a second time.
void HandleWrapper::freePendingFinalizers() {
    for (void* p : pendingRecords()) {
        WeakRecord* record = static_cast<WeakRecord*>(p);
        if (record->owner != nullptr) {
            record->owner->_record = nullptr;
        }
        delete record;
    }
    pendingRecords().clear();
}

}  // namespace se
