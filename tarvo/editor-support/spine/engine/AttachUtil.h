// Script scene nodes that follow skeleton bones. Under the skeleton node's
// child "ATTACHED_NODE_TREE", nodes named "ATTACHED_NODE:" + bone name
// mirror the bone hierarchy; `associateAttachedNode` finds them once (in the
// skeleton's bone order), and every frame the renderer hands each found
// node the bone's world matrix (root world matrix × bone matrix): from the
// live skeleton (`RealTimeAttachUtil`) or from a cached frame
// (`CacheModeAttachUtil`). Nodes destroyed on the script side are dropped
// as they are met.
//
// Needs: the Spine runtime, renderer NodeProxy. Threads: main thread only.
#pragma once

#include "base/Ref.h"
#include "math/Mat4.h"

#include <functional>
#include <vector>

namespace tarvo2d {
namespace renderer {
class NodeProxy;
}
}  // namespace tarvo2d

namespace spine {

class Skeleton;
class Bone;
class CachedFrame;

class AttachUtilBase : public tarvo2d::Ref {
public:
    AttachUtilBase() = default;
    ~AttachUtilBase() override;
    virtual void associateAttachedNode(Skeleton* skeleton, tarvo2d::renderer::NodeProxy* nodeProxy);

    // For tests and tools.
    const std::vector<tarvo2d::renderer::NodeProxy*>& getAttachedNodes() const { return _attachedNodes; }
    tarvo2d::renderer::NodeProxy* getAttachedRootNode() const { return _attachedRootNode; }

    // The frame step of the live form, whatever the utility's class.
    void syncFromSkeleton(tarvo2d::renderer::NodeProxy* nodeProxy, Skeleton* skeleton);
    // The frame step of the cached form, whatever the utility's class
    // (defined with the cached frames).
    void syncFromFrame(tarvo2d::renderer::NodeProxy* nodeProxy, CachedFrame* frame);

    // Bone matrix: identity with 0 = a, 1 = c, 4 = b, 5 = d, 12 = world x, 13 = world y.
    static void boneMatrix(Bone& bone, tarvo2d::Mat4& out);

protected:
    void releaseAttachedNodes();
    // Shared frame step: `matrixOf(i, out)` gives bone i's matrix or false
    // when there is none; `dropMissing` releases nodes without one.
    void syncNodes(tarvo2d::renderer::NodeProxy* nodeProxy,
                   const std::function<bool(size_t index, tarvo2d::Mat4& out)>& matrixOf, bool dropMissing);

    std::vector<tarvo2d::renderer::NodeProxy*> _attachedNodes;
    tarvo2d::renderer::NodeProxy* _attachedRootNode = nullptr;
};

class RealTimeAttachUtil : public AttachUtilBase {
public:
    RealTimeAttachUtil() = default;
    ~RealTimeAttachUtil() override;
    void syncAttachedNode(tarvo2d::renderer::NodeProxy* nodeProxy, Skeleton* skeleton);
};

class CacheModeAttachUtil : public AttachUtilBase {
public:
    CacheModeAttachUtil() = default;
    ~CacheModeAttachUtil() override;
    void syncAttachedNode(tarvo2d::renderer::NodeProxy* nodeProxy, CachedFrame* frame);
};

}  // namespace spine
