// spine::HasRendererObject: mixin holding an opaque renderer object and its dispose function.
#pragma once

#include <cstdint>

namespace spine {

typedef void (*DisposeRendererObject)(void* rendererObject);
class HasRendererObject;
/// Brings a renderer object up to date with what its holder now holds.
typedef void (*RefreshRendererObject)(void* rendererObject, HasRendererObject& holder);
/// Makes, for `copy` (a copy of the holder, its own data already set), an
/// object of the same kind made from the copy's data.
typedef void* (*CopyRendererObject)(void* rendererObject, HasRendererObject& copy);

class HasRendererObject {
public:
    HasRendererObject() : _rendererObject(nullptr), _dispose(nullptr), _refresh(nullptr), _copy(nullptr) {}
    virtual ~HasRendererObject() {
        if (_dispose && _rendererObject) _dispose(_rendererObject);
    }

    void* getRendererObject() const { return _rendererObject; }

    /// Stores the object; an old object with a dispose function is disposed first when it differs.
    /// An object made from the holder's own data (one that may point into
    /// its lists) comes with `refresh`, which the holder calls whenever that
    /// data changes (rendererObjectSourceChanged), and with `copy`, which
    /// makes a copy of the holder an object of its own (copyRendererObjectTo).
    void setRendererObject(void* rendererObject, DisposeRendererObject dispose = nullptr,
                           RefreshRendererObject refresh = nullptr, CopyRendererObject copy = nullptr) {
        if (_rendererObject != rendererObject) {
            if (_dispose && _rendererObject) _dispose(_rendererObject);
            ++s_changes;
        }
        _rendererObject = rendererObject;
        _dispose = dispose;
        _refresh = refresh;
        _copy = copy;
    }

    /// Gives `copy`, a copy of this holder whose own data is set, its
    /// renderer object: one of its own, owned like this one, when this
    /// object came with a copy function; else this object, shared and not
    /// owned (the copy never frees it). An object made from the holder's
    /// data is never shared: the copy's data may change apart from this
    /// holder's, and this holder may go first.
    void copyRendererObjectTo(HasRendererObject& copy) const {
        if (_copy && _rendererObject) {
            copy.setRendererObject(_copy(_rendererObject, copy), _dispose, _refresh, _copy);
        } else {
            copy.setRendererObject(_rendererObject);
        }
    }

    /// The holder's data the object was made from changed (its lists may
    /// have moved): the object refreshes itself, when it was given a way to.
    void rendererObjectSourceChanged() {
        if (_refresh && _rendererObject) _refresh(_rendererObject, *this);
    }

    /// Moves on whenever any holder is given another renderer object (the
    /// field's only writer is setRendererObject).
    static uint64_t changes() { return s_changes; }

    /// Whether the renderer noted that the current object is of its kind
    /// while its kind's register was at `epoch` (a register moves on when
    /// an object of the kind is destroyed, so the note stays true until then).
    bool rendererObjectChecked(uint64_t epoch) const {
        return _checkedEpoch == epoch && _checkedObject == _rendererObject;
    }
    void noteRendererObjectChecked(uint64_t epoch) const {
        _checkedObject = _rendererObject;
        _checkedEpoch = epoch;
    }

private:
    static inline uint64_t s_changes = 0;
    void* _rendererObject;
    DisposeRendererObject _dispose;
    RefreshRendererObject _refresh;
    CopyRendererObject _copy;
    // The renderer's last check (0: none): a cache, not part of the state.
    mutable const void* _checkedObject = nullptr;
    mutable uint64_t _checkedEpoch = 0;
};

}  // namespace spine
