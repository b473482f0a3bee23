// Scene nodes that follow bones. Under an armature's node proxy a child
// named "ATTACHED_NODE_TREE" holds, nested like the bone hierarchy, one node
// per bone named "ATTACHED_NODE:" + the bone's name. An attach utility finds
// these nodes once (`associateAttachedNode`) and, every time its display
// renders, sets each node's world matrix from its bone: the live bones of a
// real-time armature, or the bone matrices recorded in a cached frame.
//
// Ownership: reference counted; the found nodes, the nodes standing for
// each bone's armature and the tree root are retained until
// `releaseAttachedNode`; bones are borrowed: when their armature (the bound
// one or a child armature of it) is cleared, every utility forgets them
// (`Armature::onClearing`), and their nodes hide at the next sync, so a
// sync never reads a bone its pool may have freed.
// Threads: main thread only.
#pragma once

#include <vector>

#include "base/Ref.h"
#include "editor-support/dragonbones/engine/ArmatureCache.h"
#include "math/Mat4.h"

namespace tarvo2d {
namespace renderer {
class NodeProxy;
}  // namespace renderer
}  // namespace tarvo2d

namespace dragonBones {

class Armature;
class Bone;
class Matrix;

class AttachUtilBase : public tarvo2d::Ref {
public:
    static constexpr const char* kAttachedRootName = "ATTACHED_NODE_TREE";
    static constexpr const char* kAttachedNodePrefix = "ATTACHED_NODE:";

    AttachUtilBase();
    ~AttachUtilBase() override;

    // Finds the nodes of `armature`'s bones under `node` (the display's node
    // proxy), releasing those found before.
    virtual void associateAttachedNode(Armature* armature, tarvo2d::renderer::NodeProxy* node);
    // Releases every node and the tree root; the utility is empty afterwards.
    void releaseAttachedNode();

    // The bone matrix as a 4x4 matrix with the y axis flipped.
    static void boneMatrixOf(const Matrix& matrix, tarvo2d::Mat4* out);

    std::vector<Bone*> bones;
    std::vector<tarvo2d::renderer::NodeProxy*> parentNodes;
    std::vector<tarvo2d::renderer::NodeProxy*> boneNodes;
    tarvo2d::renderer::NodeProxy* attachRoot = nullptr;

protected:
    // Step 1 of both syncs: false when there is nothing to place.
    bool syncRoot(tarvo2d::renderer::NodeProxy* node);
    // A destroyed node at `index` is released and its entry cleared.
    bool dropDestroyed(std::size_t index);

private:
    void bindArmature(Armature* armature, int depth);
    // Forgets, in every live utility, the bones of an armature being cleared.
    static void forgetBonesOf(const Armature* armature);
};

class RealTimeAttachUtil : public AttachUtilBase {
public:
    // Places the nodes from the live bones.
    void syncAttachedNode(tarvo2d::renderer::NodeProxy* node);
};

class CacheModeAttachUtil : public AttachUtilBase {
public:
    // Places the nodes from the frame's recorded bone matrices.
    void syncAttachedNode(tarvo2d::renderer::NodeProxy* node, const ArmatureCache::CachedFrame* frame);
};

}  // namespace dragonBones
