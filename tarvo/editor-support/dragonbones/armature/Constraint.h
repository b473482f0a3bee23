// Constraints (inverse kinematics of one- and two-bone chains) and the
// per-slot list of deformed mesh vertices.
//
// Threads: main thread only.
#pragma once

#include <vector>

#include "editor-support/dragonbones/core/BaseObject.h"
#include "editor-support/dragonbones/model/DragonBonesData.h"

namespace dragonBones {

class Armature;
class Bone;

class Constraint : public BaseObject {
public:
    const ConstraintData* _constraintData = nullptr;
    Bone* _target = nullptr;
    Bone* _root = nullptr;
    Armature* _armature = nullptr;
    Bone* _bone = nullptr;

    virtual void init(const ConstraintData* constraintData, Armature* armature) = 0;
    virtual void update() = 0;
    virtual void invalidUpdate() = 0;
    const std::string& getName() const { return _constraintData->name; }

protected:
    void onClear() override {
        _constraintData = nullptr;
        _target = nullptr;
        _root = nullptr;
        _armature = nullptr;
        _bone = nullptr;
    }
};

class IKConstraint : public Constraint {
    BIND_CLASS_TYPE_A(IKConstraint);

public:
    bool _bendPositive;
    float _weight;

    void init(const ConstraintData* constraintData, Armature* armature) override;
    void update() override;
    void invalidUpdate() override;

protected:
    void onClear() override;

private:
    void _computeA();
    void _computeB();
};

class DeformVertices : public BaseObject {
    BIND_CLASS_TYPE_A(DeformVertices);

public:
    bool verticesDirty;
    std::vector<float> vertices;
    // Skinning bones in weight-table order; a bone the armature lacks stays
    // as a null placeholder so indices keep matching the table.
    std::vector<Bone*> bones;
    const VerticesData* verticesData = nullptr;

    void init(const VerticesData* value, Armature* armature);
    bool isBonesUpdate() const;

protected:
    void onClear() override;
};

}  // namespace dragonBones
