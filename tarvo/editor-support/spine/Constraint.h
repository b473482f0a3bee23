// Constraint instances of a skeleton: inverse kinematics, transform and path
// constraints. Each is an item of the skeleton's update cache and changes bone
// world transforms after the bones' own. Thread: main thread only.
#pragma once

#include "editor-support/spine/Skeleton.h"

namespace spine {

// Skeleton is a friend, so it can read and write the private fields below directly, not only
// through the properties.
class IkConstraint : public Updatable {
    SPINE_RTTI_DECL
    friend class Skeleton;

public:
    IkConstraint(IkConstraintData& data, Skeleton& skeleton);
    // The override shows that Updatable's destructor is virtual, so deleting a constraint through
    // an Updatable pointer runs this destructor.
    ~IkConstraint() override;

    static void apply(Bone& bone, float targetX, float targetY, bool compress, bool stretch, bool uniform, float alpha);
    static void apply(Bone& parent, Bone& child, float targetX, float targetY, int bendDir, bool stretch,
                      float softness, float alpha);
    // This is an alias: it forwards to the one-bone static apply, with the same arguments in the
    // same order.
    static void solveOneBone(Bone& bone, float targetX, float targetY, bool compress, bool stretch, bool uniform,
                             float alpha) {
        apply(bone, targetX, targetY, compress, stretch, uniform, alpha);
    }
    // This is an alias for the two-bone static apply. Its flags differ from the one-bone form: it
    // takes bendDir, stretch and softness instead of compress, stretch and uniform.
    static void solveTwoBones(Bone& parent, Bone& child, float targetX, float targetY, int bendDir, bool stretch,
                              float softness, float alpha) {
        apply(parent, child, targetX, targetY, bendDir, stretch, softness, alpha);
    }

    // This overload takes no arguments, so it doesn't clash with the static overloads. It does
    // exactly what an update-cache pass does by calling update().
    void apply() { update(); }
    void update() override;
    // The order is stored in the shared data, not in the instance, so all constraints built from
    // one data report the same order.
    int getOrder() { return (int)_data.getOrder(); }
    IkConstraintData& getData() { return _data; }
    Vector<Bone*>& getBones() { return _bones; }
    SP_PROPERTY(Bone*, Target, _target)
    SP_PROPERTY(int, BendDirection, _bendDirection)
    SP_PROPERTY(bool, Compress, _compress)
    SP_PROPERTY(bool, Stretch, _stretch)
    SP_PROPERTY(float, Mix, _mix)
    SP_PROPERTY(float, Softness, _softness)
    bool isActive() override { return _active; }
    void setActive(bool value) override { _active = value; }

private:
    // This is a reference, so the data must outlive the constraint, and the implicit copy
    // assignment is deleted.
    IkConstraintData& _data;
    // These are non-owning raw pointers to the bones this constraint changes.
    Vector<Bone*> _bones;
    int _bendDirection;
    bool _compress, _stretch;
    float _mix, _softness;
    Bone* _target;
    bool _active;
};

// This class uses the same pattern as IkConstraint: Skeleton is a friend, the data is held by
// reference, and apply() forwards to update().
class TransformConstraint : public Updatable {
    SPINE_RTTI_DECL
    friend class Skeleton;

public:
    TransformConstraint(TransformConstraintData& data, Skeleton& skeleton);
    ~TransformConstraint() override;
    void apply() { update(); }
    void update() override;
    int getOrder() { return (int)_data.getOrder(); }
    TransformConstraintData& getData() { return _data; }
    Vector<Bone*>& getBones() { return _bones; }
    SP_PROPERTY(Bone*, Target, _target)
    SP_PROPERTY(float, RotateMix, _rotateMix)
    SP_PROPERTY(float, TranslateMix, _translateMix)
    SP_PROPERTY(float, ScaleMix, _scaleMix)
    SP_PROPERTY(float, ShearMix, _shearMix)
    bool isActive() override { return _active; }
    void setActive(bool value) override { _active = value; }

private:
    void applyAbsoluteWorld();
    void applyRelativeWorld();
    void applyAbsoluteLocal();
    void applyRelativeLocal();

    // This is also a reference, so the TransformConstraintData must outlive this constraint.
    TransformConstraintData& _data;
    Vector<Bone*> _bones;
    Bone* _target;
    float _rotateMix, _translateMix, _scaleMix, _shearMix;
    bool _active;
};

// Unlike the other two constraints, its target is a Slot, not a Bone.
class PathConstraint : public Updatable {
    SPINE_RTTI_DECL
    friend class Skeleton;

public:
    PathConstraint(PathConstraintData& data, Skeleton& skeleton);
    ~PathConstraint() override;
    void apply() { update(); }
    void update() override;
    int getOrder() { return (int)_data.getOrder(); }
    PathConstraintData& getData() { return _data; }
    Vector<Bone*>& getBones() { return _bones; }
    SP_PROPERTY(Slot*, Target, _target)
    SP_PROPERTY(float, Position, _position)
    SP_PROPERTY(float, Spacing, _spacing)
    SP_PROPERTY(float, RotateMix, _rotateMix)
    SP_PROPERTY(float, TranslateMix, _translateMix)
    bool isActive() override { return _active; }
    void setActive(bool value) override { _active = value; }

    // It returns a reference and not a copy, so the caller gets no vector of its own.
    Vector<float>& samplePathPositions(PathAttachment& path, int spacesCount, bool tangents, bool percentPosition,
                                       bool percentSpacing);

private:
    // These static helpers write their results into output starting at index o, reading from temp
    // at index i where they take it.
    static void addBeforePosition(float p, Vector<float>& temp, int i, Vector<float>& output, int o);
    static void addAfterPosition(float p, Vector<float>& temp, int i, Vector<float>& output, int o);
    static void addCurvePosition(float p, float x1, float y1, float cx1, float cy1, float cx2, float cy2, float x2,
                                 float y2, Vector<float>& output, int o, bool tangents);

    PathConstraintData& _data;
    Vector<Bone*> _bones;
    Slot* _target;
    float _position, _spacing, _rotateMix, _translateMix;
    // Each instance holds its own working vectors, so two path constraints never share these
    // buffers.
    Vector<float> _spaces;
    Vector<float> _positions;
    Vector<float> _world;
    Vector<float> _curves;
    Vector<float> _lengths;
    Vector<float> _segments;
    bool _active;
};

}  // namespace spine
