// spine::HasRendererObject: mixin holding an opaque renderer object and its dispose function.
#pragma once

namespace spine {

typedef void (*DisposeRendererObject)(void* rendererObject);

class HasRendererObject {
public:
    HasRendererObject() : _rendererObject(nullptr), _dispose(nullptr) {}
    virtual ~HasRendererObject() {
        if (_dispose && _rendererObject) _dispose(_rendererObject);
    }

    void* getRendererObject() const { return _rendererObject; }

    /// Stores the object; an old object with a dispose function is disposed first when it differs.
    void setRendererObject(void* rendererObject, DisposeRendererObject dispose = nullptr) {
        if (_dispose && _rendererObject && _rendererObject != rendererObject) _dispose(_rendererObject);
        _rendererObject = rendererObject;
        _dispose = dispose;
    }

private:
    void* _rendererObject;
    DisposeRendererObject _dispose;
};

}  // namespace spine
