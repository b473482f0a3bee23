// Attach utilities: scene nodes named after bones follow the live bones of a
// real-time armature or the bone matrices of a cached frame.
#include "EngineFixture.h"

namespace dbengine {
namespace {

NodeProxy* child(NodeProxy* parent, const std::string& name) {
    auto* n = new NodeProxy();
    n->setName(name);
    parent->addChild(n);
    n->release();
    return n;
}

// node → tree → root → body → arm, plus an "arm" node directly under the
// tree (its bone has a parent bone, so it is not the arm's node).
struct Tree {
    NodeProxy* tree;
    NodeProxy* root;
    NodeProxy* body;
    NodeProxy* arm;
    NodeProxy* strayArm;
    NodeProxy* weapon;  // a script node under the arm node
};

Tree makeTree(NodeProxy* node) {
    Tree t;
    t.tree = child(node, "ATTACHED_NODE_TREE");
    t.root = child(t.tree, "ATTACHED_NODE:root");
    t.body = child(t.root, "ATTACHED_NODE:body");
    t.arm = child(t.body, "ATTACHED_NODE:arm");
    t.strayArm = child(t.tree, "ATTACHED_NODE:arm");
    t.weapon = child(t.arm, "weapon");
    return t;
}

void expectMatrix(const Mat4& actual, const Mat4& expected) {
    for (int i = 0; i < 16; ++i) {
        EXPECT_NEAR(actual.m[i], expected.m[i], 1e-4) << i;
    }
}

Mat4 followed(const Mat4& parent, const Matrix& bone) {
    Mat4 boneMatrix;
    AttachUtilBase::boneMatrixOf(bone, &boneMatrix);
    Mat4 out;
    Mat4::multiply(parent, boneMatrix, &out);
    return out;
}

TEST_F(EngineTest, AttachedNodesFollowLiveBones) {
    QZArmatureDisplay* display = knight();
    Tree t = makeTree(node);
    auto* attach = new RealTimeAttachUtil();
    display->setAttachUtil(attach);
    attach->associateAttachedNode(display->getArmature(), node);
    ASSERT_EQ(attach->attachRoot, t.tree);
    // knight: root, body, arm, hand; sword: root, blade.
    ASSERT_EQ(attach->bones.size(), 6u);
    EXPECT_EQ(attach->boneNodes[0], t.root);
    EXPECT_EQ(attach->boneNodes[1], t.body);
    EXPECT_EQ(attach->boneNodes[2], t.arm);
    EXPECT_EQ(attach->boneNodes[3], nullptr);
    EXPECT_EQ(std::find(attach->boneNodes.begin(), attach->boneNodes.end(), t.strayArm), attach->boneNodes.end());

    display->getAnimation()->play("walk");
    Mat4 moved;
    Mat4::createTranslation(40.0f, -7.0f, 0.0f, &moved);
    node->setWorldMatrix(moved);
    for (int i = 0; i < 10; ++i) frame();
    Bone* arm = display->getArmature()->getBone("arm");
    expectMatrix(t.tree->getWorldMatrix(), moved);
    expectMatrix(t.arm->getWorldMatrix(), followed(moved, arm->globalTransformMatrix));
    EXPECT_TRUE(t.arm->isVisitEnabled());
    EXPECT_EQ(attach->boneNodes.size(), 3u);  // trailing empty entries go
    attach->release();
}

TEST_F(EngineTest, AttachingAgainReleasesTheFirstNodes) {
    QZArmatureDisplay* display = knight();
    Tree t = makeTree(node);
    const int32_t before = t.arm->getReferenceCount();
    auto* attach = new RealTimeAttachUtil();
    attach->associateAttachedNode(display->getArmature(), node);
    EXPECT_EQ(t.arm->getReferenceCount(), before + 1);
    attach->associateAttachedNode(display->getArmature(), node);
    EXPECT_EQ(t.arm->getReferenceCount(), before + 1);
    attach->releaseAttachedNode();
    EXPECT_EQ(t.arm->getReferenceCount(), before);
    EXPECT_EQ(attach->attachRoot, nullptr);

    // No tree, or a destroyed one: the utility stays empty.
    NodeProxy* bare = makeNode();
    attach->associateAttachedNode(display->getArmature(), bare);
    EXPECT_TRUE(attach->bones.empty());
    attach->associateAttachedNode(display->getArmature(), nullptr);
    attach->syncAttachedNode(bare);
    t.tree->destroyImmediately();
    attach->associateAttachedNode(display->getArmature(), node);
    EXPECT_EQ(attach->attachRoot, nullptr);
    attach->release();
}

TEST_F(EngineTest, DestroyedNodesAndPooledBonesAreDropped) {
    QZArmatureDisplay* display = knight();
    Tree t = makeTree(node);
    auto* attach = new RealTimeAttachUtil();
    attach->associateAttachedNode(display->getArmature(), node);
    t.body->retain();
    t.body->destroyImmediately();
    const int32_t held = t.body->getReferenceCount();
    attach->syncAttachedNode(node);
    EXPECT_EQ(attach->boneNodes[1], nullptr);
    EXPECT_EQ(t.body->getReferenceCount(), held - 1);
    t.body->release();

    // A bone that went back to its pool hides its node.
    Bone* root = display->getArmature()->getBone("root");
    attach->bones[0] = root;
    root->isInPool = true;
    attach->syncAttachedNode(node);
    root->isInPool = false;
    EXPECT_EQ(attach->boneNodes[0], nullptr);
    EXPECT_FALSE(t.root->isVisitEnabled());
    attach->release();
}

TEST_F(EngineTest, AttachedNodesFollowCachedBones) {
    QZArmatureCacheDisplay* display = cached();
    Tree t = makeTree(node);
    auto* attach = new CacheModeAttachUtil();
    display->setAttachUtil(attach);
    attach->associateAttachedNode(display->getArmature(), node);
    attach->release();
    display->playAnimation("walk", 0);
    for (int i = 0; i < 12; ++i) frame();
    const ArmatureCache::CachedFrame* shown =
        display->cachedAnimation->getFrame(static_cast<size_t>(display->getCurrentFrameIndex()));
    ASSERT_NE(shown, nullptr);
    ASSERT_EQ(shown->boneMatrices.size(), 6u);
    Mat4 expected;
    Mat4::multiply(node->getWorldMatrix(), *shown->boneMatrices[2], &expected);
    expectMatrix(t.arm->getWorldMatrix(), expected);

    // A node past the frame's bone count is hidden, not released.
    ArmatureCache::CachedFrame small;
    small.buildBoneMatrix(0);
    small.buildBoneMatrix(1);
    EXPECT_EQ(small.buildBoneMatrix(5), nullptr);
    attach->syncAttachedNode(node, &small);
    EXPECT_EQ(attach->boneNodes[2], t.arm);
    EXPECT_FALSE(t.arm->isVisitEnabled());
    EXPECT_TRUE(t.body->isVisitEnabled());
}

}  // namespace
}  // namespace dbengine
