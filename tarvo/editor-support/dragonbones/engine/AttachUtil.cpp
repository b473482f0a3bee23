/*
 * Binds scene nodes to an armature's bones and moves them each render. `associateAttachedNode`
 * drops all earlier holdings, finds the tree root under the display's node, then walks the
 * armature and its child armatures depth first, filling `bones`, `boneNodes` and `parentNodes`
 * with one index-aligned entry per bone. During that walk a static bone-to-node map lets each bone
 * look up its parent bone's node. Both syncs first pin the root to the display node's world
 * matrix, then set each node to its parent node's world matrix times the bone matrix. A set of
 * live utilities plus the static `Armature::onClearing` hook lets a clearing armature null its
 * bones in every utility.
 */
#include "editor-support/dragonbones/engine/AttachUtil.h"

#include <string>
#include <unordered_map>

#include "base/LiveSet.h"
#include "editor-support/dragonbones/armature/Armature.h"
#include "editor-support/dragonbones/armature/Slot.h"
#include "editor-support/dragonbones/engine/ArmatureCache.h"
#include "renderer/scene/NodeProxy.h"

namespace dragonBones {

using tarvo2d::Mat4;
using tarvo2d::renderer::NodeProxy;

namespace {

// Caps the child-armature recursion in `bindArmature`, so an armature nested in itself cannot
// recurse without end.
constexpr int kMaxNesting = 64;

// Shared by every utility; only used while one associates.
std::unordered_map<const Bone*, NodeProxy*>& boneNodeMap() {
    // Cleared before and after each association, so it holds nothing between calls.
    static std::unordered_map<const Bone*, NodeProxy*> map;
    return map;
}

NodeProxy* nodeOf(const Bone* bone) {
    auto found = boneNodeMap().find(bone);
    return found != boneNodeMap().end() ? found->second : nullptr;
}

// Every utility between its construction and its destruction; on the heap
// and never destroyed, so a utility a static destructor releases still
// finds it.
tarvo2d::LiveSet<AttachUtilBase>& liveUtils() {
    static auto* utils = new tarvo2d::LiveSet<AttachUtilBase>();
    return *utils;
}

}  // namespace

AttachUtilBase::AttachUtilBase() {
    liveUtils().add(this);
    // The hook is static, so each construction writes the same function again.
    Armature::onClearing = &AttachUtilBase::forgetBonesOf;
}

AttachUtilBase::~AttachUtilBase() {
    releaseAttachedNode();
    liveUtils().remove(this);
}

void AttachUtilBase::forgetBonesOf(const Armature* armature) {
    // Every bone still listed belongs to a live armature: the bones of each
    // cleared one were forgotten here before they went.
    liveUtils().forEach([armature](AttachUtilBase* util) {
        for (Bone*& bone : util->bones) {
            if (bone != nullptr && bone->getArmature() == armature) {
                bone = nullptr;
            }
        }
    });
}

void AttachUtilBase::boneMatrixOf(const Matrix& matrix, Mat4* out) {
    *out = Mat4::kIdentity;
    // Negating c and d flips the y column: a bone with a=1, d=1 gives m[5] = -1.
    out->m[0] = matrix.a;
    out->m[1] = matrix.b;
    out->m[4] = -matrix.c;
    out->m[5] = -matrix.d;
    out->m[12] = matrix.tx;
    out->m[13] = matrix.ty;
}

void AttachUtilBase::releaseAttachedNode() {
    // Members are swapped empty before any release, so code a release sets off sees an empty
    // utility.
    bones.clear();
    std::vector<NodeProxy*> parents;
    parents.swap(parentNodes);
    for (NodeProxy* node : parents) {
        tarvo2d::safeRelease(node);
    }
    std::vector<NodeProxy*> nodes;
    nodes.swap(boneNodes);
    for (NodeProxy* node : nodes) {
        tarvo2d::safeRelease(node);
    }
    NodeProxy* root = attachRoot;
    attachRoot = nullptr;
    tarvo2d::safeRelease(root);
}

void AttachUtilBase::associateAttachedNode(Armature* armature, NodeProxy* node) {
    releaseAttachedNode();
    if (node == nullptr) {
        return;
    }
    NodeProxy* root = node->getChildByName(kAttachedRootName);
    if (root == nullptr || !root->isValid()) {
        return;
    }
    attachRoot = root;
    attachRoot->retain();
    // The scene no longer computes the root's world matrix; `syncRoot` sets it every sync.
    attachRoot->enableUpdateWorldMatrix(false);
    attachRoot->switchTraverseToVisit();
    boneNodeMap().clear();
    bindArmature(armature, 0);
    boneNodeMap().clear();
}

void AttachUtilBase::bindArmature(Armature* armature, int depth) {
    if (armature == nullptr || depth > kMaxNesting) {
        return;
    }
    NodeProxy* armatureNode = attachRoot;
    if (armature->getParent() != nullptr) {
        // A child armature's nodes hang under the node of the bone that owns the showing slot;
        // with no such node, its root bones find nothing.
        armatureNode = nodeOf(armature->getParent()->getParent());
    }
    for (Bone* bone : armature->getBones()) {
        bones.push_back(bone);
        const std::string name = std::string(kAttachedNodePrefix) + bone->getName();
        // A parent bone not yet in the map gives null, and then this bone gets no node.
        NodeProxy* parent = bone->getParent() != nullptr ? nodeOf(bone->getParent()) : armatureNode;
        NodeProxy* found = parent != nullptr ? parent->getChildByName(name) : nullptr;
        if (found != nullptr) {
            found->enableUpdateWorldMatrix(false);
            found->retain();
            boneNodeMap()[bone] = found;
        }
        // Null is pushed as well, so index i stays the same bone in all three vectors.
        boneNodes.push_back(found);
        // Held, so that a parent node the scene destroys stays readable.
        tarvo2d::safeRetain(armatureNode);
        parentNodes.push_back(armatureNode);
    }
    for (Slot* slot : armature->getSlots()) {
        if (slot->getChildArmature() != nullptr) {
            bindArmature(slot->getChildArmature(), depth + 1);
        }
    }
}

bool AttachUtilBase::syncRoot(NodeProxy* node) {
    if (node == nullptr || attachRoot == nullptr) {
        return false;
    }
    // A root the scene destroyed is released and forgotten; later syncs stop at the null check.
    if (!attachRoot->isValid()) {
        NodeProxy* root = attachRoot;
        attachRoot = nullptr;
        root->release();
        return false;
    }
    attachRoot->setWorldMatrix(node->getWorldMatrix());
    return true;
}

bool AttachUtilBase::dropDestroyed(std::size_t index) {
    NodeProxy* node = boneNodes[index];
    if (node == nullptr) {
        return true;
    }
    if (!node->isValid()) {
        boneNodes[index] = nullptr;
        node->release();
        return true;
    }
    return false;
}

void RealTimeAttachUtil::syncAttachedNode(NodeProxy* node) {
    if (!syncRoot(node)) {
        return;
    }
    // Static scratch matrices are reused across calls, which holds only on one thread.
    static Mat4 boneMatrix;
    static Mat4 world;
    std::ptrdiff_t last = -1;
    for (std::size_t i = 0; i < boneNodes.size(); ++i) {
        if (dropDestroyed(i)) {
            continue;
        }
        NodeProxy* boneNode = boneNodes[i];
        const Bone* bone = i < bones.size() ? bones[i] : nullptr;
        NodeProxy* parent = i < parentNodes.size() ? parentNodes[i] : nullptr;
        // A bone forgotten by `forgetBonesOf` or back in its pool, or a parent node gone, hides
        // the node for good: it is released and both entries cleared.
        if (bone == nullptr || bone->isInPool || parent == nullptr || !parent->isValid()) {
            boneNode->enableVisit(false);
            boneNode->release();
            boneNodes[i] = nullptr;
            if (i < bones.size()) {
                bones[i] = nullptr;
            }
            continue;
        }
        boneNode->enableVisit(true);
        boneMatrixOf(bone->globalTransformMatrix, &boneMatrix);
        Mat4::multiply(parent->getWorldMatrix(), boneMatrix, &world);
        boneNode->setWorldMatrix(world);
        last = static_cast<std::ptrdiff_t>(i);
    }
    // `last` is the highest index still holding a node, so trailing empty entries are cut: entries
    // [A, null, B, null] leave a size of 3.
    boneNodes.resize(static_cast<std::size_t>(last + 1));
}

void CacheModeAttachUtil::syncAttachedNode(NodeProxy* node, const ArmatureCache::CachedFrame* frame) {
    if (frame == nullptr || !syncRoot(node)) {
        return;
    }
    static Mat4 world;
    std::ptrdiff_t last = -1;
    for (std::size_t i = 0; i < boneNodes.size(); ++i) {
        if (dropDestroyed(i)) {
            continue;
        }
        NodeProxy* boneNode = boneNodes[i];
        NodeProxy* parent = i < parentNodes.size() ? parentNodes[i] : nullptr;
        // Recorded matrices are indexed like `boneNodes`. A node past the recorded count, or whose
        // parent is gone, is only hidden and stays held, unlike the real-time sync, which releases
        // it.
        if (i < frame->boneMatrices.size() && parent != nullptr && parent->isValid()) {
            boneNode->enableVisit(true);
            Mat4::multiply(parent->getWorldMatrix(), *frame->boneMatrices[i], &world);
            boneNode->setWorldMatrix(world);
        } else {
            boneNode->enableVisit(false);
        }
        // Hidden nodes count too, so they survive the trim.
        last = static_cast<std::ptrdiff_t>(i);
    }
    boneNodes.resize(static_cast<std::size_t>(last + 1));
}

}  // namespace dragonBones
