/*
 * Binds script-side scene nodes to skeleton bones and writes each bone's world matrix into its
 * node every frame. associateAttachedNode must run first: it drops any earlier binding, retains
 * the tree root found under the skeleton node, and fills _attachedNodes with one slot per bone in
 * skeleton bone order, null where no matching node exists. syncNodes is the shared frame step.
 * syncFromSkeleton feeds it matrices from live bones, and the cached form feeds it matrices from a
 * recorded frame. Nodes found invalid during a sync are released and nulled, and the vector is
 * trimmed after the last slot still in use.
 */
#include "editor-support/spine/engine/AttachUtil.h"

#include "editor-support/spine/Skeleton.h"
#include "renderer/scene/NodeProxy.h"

#include <string>

namespace spine {

using tarvo2d::Mat4;
using tarvo2d::renderer::NodeProxy;

namespace {
const char* const kRootName = "ATTACHED_NODE_TREE";
const char* const kPrefix = "ATTACHED_NODE:";
}  // namespace

AttachUtilBase::~AttachUtilBase() { releaseAttachedNodes(); }

// Undoes every retain taken by associateAttachedNode; null slots stand for bones without a node
// and are skipped.
void AttachUtilBase::releaseAttachedNodes() {
    for (NodeProxy* node : _attachedNodes) {
        if (node != nullptr) {
            node->release();
        }
    }
    _attachedNodes.clear();
    if (_attachedRootNode != nullptr) {
        _attachedRootNode->release();
        _attachedRootNode = nullptr;
    }
}

// The bone's 2x2 linear part goes into indices 0, 1, 4 and 5 and its world position into 12 and
// 13. For example, a bone with a = d = 1, b = c = 0 at world (10, 20) gives the identity matrix
// with translation (10, 20).
void AttachUtilBase::boneMatrix(Bone& bone, Mat4& out) {
    out = Mat4::kIdentity;
    out.m[0] = bone.getA();
    out.m[1] = bone.getC();
    out.m[4] = bone.getB();
    out.m[5] = bone.getD();
    out.m[12] = bone.getWorldX();
    out.m[13] = bone.getWorldY();
}

void AttachUtilBase::associateAttachedNode(Skeleton* skeleton, NodeProxy* nodeProxy) {
    // Released before the checks, so a failed lookup below leaves nothing bound rather than the
    // previous binding.
    releaseAttachedNodes();
    if (skeleton == nullptr || nodeProxy == nullptr) {
        return;
    }
    NodeProxy* root = nodeProxy->getChildByName(kRootName);
    if (root == nullptr || !root->isValid()) {
        return;
    }
    // The root stays in _attachedRootNode across frames, so it is retained until
    // releaseAttachedNodes or until syncNodes finds it invalid.
    root->retain();
    _attachedRootNode = root;
    // The root and every found node get their world matrix from syncNodes, so automatic
    // world-matrix updates are switched off for them.
    root->enableUpdateWorldMatrix(false);
    root->switchTraverseToVisit();

    Vector<Bone*>& bones = skeleton->getBones();
    // A bone's parent node is read from _attachedNodes by the parent's bone index, so a parent
    // must come before its children in bone order. A parent with a null slot, or an index not
    // filled yet, leaves the child without a node.
    for (size_t i = 0; i < bones.size(); ++i) {
        Bone* bone = bones[i];
        const String& boneName = bone->getData().getName();
        // For example, bone "arm" is looked up as "ATTACHED_NODE:arm". A null name buffer is
        // treated as an empty name.
        const std::string name = std::string(kPrefix) + (boneName.buffer() != nullptr ? boneName.buffer() : "");
        NodeProxy* parentNode = nullptr;
        Bone* parentBone = bone->getParent();
        if (parentBone != nullptr) {
            const int parentIndex = parentBone->getData().getIndex();
            if (parentIndex >= 0 && static_cast<size_t>(parentIndex) < _attachedNodes.size()) {
                parentNode = _attachedNodes[static_cast<size_t>(parentIndex)];
            }
        } else {
            parentNode = root;
        }
        // The node is searched only among the parent bone's node's children, so the scene tree
        // must mirror the bone hierarchy.
        NodeProxy* node = parentNode != nullptr ? parentNode->getChildByName(name) : nullptr;
        if (node != nullptr && node->isValid()) {
            node->enableUpdateWorldMatrix(false);
            node->retain();
            _attachedNodes.push_back(node);
        } else {
            // The null placeholder keeps slot i aligned with bone i.
            _attachedNodes.push_back(nullptr);
        }
    }
}

void AttachUtilBase::syncNodes(NodeProxy* nodeProxy, const std::function<bool(size_t index, Mat4& out)>& matrixOf,
                               bool dropMissing) {
    if (nodeProxy == nullptr || _attachedRootNode == nullptr) {
        return;
    }
    // The root was destroyed on the script side: it is unbound, and later syncs return at the
    // check above until the next association.
    if (!_attachedRootNode->isValid()) {
        _attachedRootNode->release();
        _attachedRootNode = nullptr;
        return;
    }
    // Bone matrices are in skeleton space, so each node's world matrix is the skeleton node's
    // world matrix times the bone matrix.
    _attachedRootNode->setWorldMatrix(nodeProxy->getWorldMatrix());
    const Mat4& rootMatrix = _attachedRootNode->getWorldMatrix();
    // One past the last slot that still holds a node after this pass.
    size_t keep = 0;
    Mat4 bone;
    Mat4 world;
    for (size_t i = 0; i < _attachedNodes.size(); ++i) {
        NodeProxy* node = _attachedNodes[i];
        if (node == nullptr) {
            continue;
        }
        if (!node->isValid()) {
            node->release();
            _attachedNodes[i] = nullptr;
            continue;
        }
        // A bone without a matrix hides its node. With dropMissing the node is also released.
        if (matrixOf(i, bone)) {
            node->enableVisit(true);
            Mat4::multiply(rootMatrix, bone, &world);
            node->setWorldMatrix(world);
            keep = i + 1;
        } else {
            node->enableVisit(false);
            if (dropMissing) {
                node->release();
                _attachedNodes[i] = nullptr;
            } else {
                keep = i + 1;
            }
        }
    }
    // Example: slots [n0, null, n2, null] with n2 synced give keep = 3, and the vector shrinks to
    // three slots.
    for (size_t i = keep; i < _attachedNodes.size(); ++i) {
        if (_attachedNodes[i] != nullptr) {
            _attachedNodes[i]->release();
        }
    }
    _attachedNodes.resize(keep);
}

RealTimeAttachUtil::~RealTimeAttachUtil() = default;

void RealTimeAttachUtil::syncAttachedNode(NodeProxy* nodeProxy, Skeleton* skeleton) {
    syncFromSkeleton(nodeProxy, skeleton);
}

// Live form: indices past the current bone count yield no matrix, and dropMissing releases their
// nodes.
void AttachUtilBase::syncFromSkeleton(NodeProxy* nodeProxy, Skeleton* skeleton) {
    if (skeleton == nullptr) {
        return;
    }
    Vector<Bone*>& bones = skeleton->getBones();
    syncNodes(
        nodeProxy,
        [&bones](size_t i, Mat4& out) {
            if (i >= bones.size()) {
                return false;
            }
            // Reads the bone's world transform, so this must run after the skeleton's world
            // transform has been updated for the frame.
            boneMatrix(*bones[i], out);
            return true;
        },
        true);
}

}  // namespace spine
