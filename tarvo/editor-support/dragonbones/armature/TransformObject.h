// The common base of bones and slots: the global transform, its matrix and
// the user offset.
//
// Threads: main thread only.
#pragma once

#include "editor-support/dragonbones/core/BaseObject.h"
#include "editor-support/dragonbones/geom/Geometry.h"

namespace dragonBones {

class Armature;

class TransformObject : public BaseObject {
public:
    Matrix globalTransformMatrix;
    Transform global;
    Transform offset;
    const Transform* origin = nullptr;

    // Recomputes `global` from the matrix when it lags behind.
    void updateGlobalTransform() {
        if (_globalDirty) {
            _globalDirty = false;
            global.fromMatrix(globalTransformMatrix);
        }
    }
    Transform& getGlobal() { return global; }
    Transform& getOffset() { return offset; }
    const Transform* getOrigin() const { return origin; }
    Matrix& getGlobalTransformMatrix() { return globalTransformMatrix; }
    Armature* getArmature() const { return _armature; }

    Armature* _armature = nullptr;
    bool _globalDirty = false;

protected:
    // A process-wide scratch matrix and point (hit tests, pivots).
    static Matrix _helpMatrix;
    static Point _helpPoint;

    void onClear() override {
        globalTransformMatrix.identity();
        global.identity();
        offset.identity();
        origin = nullptr;
        _armature = nullptr;
        _globalDirty = false;
    }
};

}  // namespace dragonBones
