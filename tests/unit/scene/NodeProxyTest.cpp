// Node proxies over script-made node arrays: levels, reorder, opacity,
// transforms, the traversals, and hostile ids, indices and parent pairs.
#include "SceneFixture.h"

#include "renderer/scene/assembler/AssemblerBase.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace tarvo2d {
namespace renderer {
namespace testing {
namespace {

bool inLevel(RenderFlow* flow, NodeProxy* node) {
    for (const auto& level : flow->getLevels()) {
        if (std::find(level.begin(), level.end(), node) != level.end()) return true;
    }
    return false;
}

void expectMatrixNear(const Mat4& a, const Mat4& b) {
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(a.m[i], b.m[i], 1e-4f) << "element " << i;
}

Mat4 trsMatrix(float x, float y, float angleZ, float sx, float sy) {
    Mat4 m;
    Mat4::createTranslation(x, y, 0, &m);
    m.rotate(Quaternion(Vec3(0, 0, 1), angleZ));
    m.scale(sx, sy, 1);
    return m;
}

std::vector<float> trs(float x, float y, float angleZ, float sx, float sy) {
    const Quaternion q(Vec3(0, 0, 1), angleZ);
    return {x, y, 0, q.x, q.y, q.z, q.w, sx, sy, 1};
}

// root ─┬─ a ── b
//       └─ c
class TreeTest : public SceneTest {
protected:
    void SetUp() override {
        SceneTest::SetUp();
        makeUnit(4);
        root = proxy(0, 0, "root");
        a = proxy(0, 1, "a");
        b = proxy(0, 2, "b");
        c = proxy(0, 3, "c");
        root->updateLevel();
        setParent(a, 0, 0);
        setParent(b, 0, 1);
        setParent(c, 0, 0);
    }
    NodeProxy *root, *a, *b, *c;
};

TEST_F(TreeTest, ParentPairsBuildTheTreeAndLevels) {
    EXPECT_EQ(root->getChildren(), (std::vector<NodeProxy*>{a, c}));
    EXPECT_EQ(b->getParent(), a);
    EXPECT_EQ(root->getLevel(), 0);
    EXPECT_EQ(a->getLevel(), 1);
    EXPECT_EQ(b->getLevel(), 2);
    EXPECT_EQ(c->getLevel(), 1);
    ASSERT_GE(flow->getLevels().size(), 3u);
    EXPECT_EQ(flow->getLevels()[0], (std::vector<NodeProxy*>{root}));
    EXPECT_EQ(flow->getLevels()[1], (std::vector<NodeProxy*>{a, c}));
    EXPECT_EQ(flow->getLevels()[2], (std::vector<NodeProxy*>{b}));
    EXPECT_EQ(root->getChildByName("c"), c);
    EXPECT_EQ(root->getChildByID("b"), nullptr);

    // Moving b under c re-files it; the same parent again changes nothing.
    setParent(b, 0, 3);
    EXPECT_EQ(b->getParent(), c);
    EXPECT_TRUE(a->getChildren().empty());
    flow->removeNodeLevel(2, b);  // take it out behind the proxy's back
    setParent(b, 0, 3);
    EXPECT_FALSE(inLevel(flow, b)) << "same parent: no level update";

    // -1 detaches and makes it a root.
    setParent(b, 0, -1);
    EXPECT_EQ(b->getParent(), nullptr);
    EXPECT_EQ(b->getLevel(), 0);
    EXPECT_TRUE(inLevel(flow, b));
}

TEST_F(TreeTest, CyclesAndSecondParentsAreRefused) {
    root->addChild(b);  // b has a parent
    EXPECT_EQ(b->getParent(), a);
    b->addChild(root);  // root is an ancestor of b
    EXPECT_EQ(root->getParent(), nullptr);
    a->addChild(a);
    EXPECT_EQ(a->getChildren(), (std::vector<NodeProxy*>{b}));
    ScopedLogCapture capture;
    setParent(root, 0, 2);  // root below its own grandchild
    EXPECT_EQ(root->getParent(), nullptr);
    EXPECT_NE(capture.all().find("below itself"), std::string::npos);
}

TEST_F(TreeTest, PassesComputeWorldMatricesAndRealOpacity) {
    setTrs(root, trs(100, 50, 0.5f, 2, 2));
    setTrs(a, trs(10, 0, 0.25f, 1, 0.5f));
    setTrs(b, trs(0, 5, 0, 3, 3));
    setTrs(c, trs(-7, 3, 1.0f, 1, 1));
    eval("units[0].opacity.set([128, 255, 128, 0])");
    flow->updateNodeMatrices();
    const Mat4 rootW = trsMatrix(100, 50, 0.5f, 2, 2);
    const Mat4 aW = rootW * trsMatrix(10, 0, 0.25f, 1, 0.5f);
    expectMatrixNear(root->getWorldMatrix(), rootW);
    expectMatrixNear(a->getWorldMatrix(), aW);
    expectMatrixNear(b->getWorldMatrix(), aW * trsMatrix(0, 5, 0, 3, 3));
    expectMatrixNear(c->getWorldMatrix(), rootW * trsMatrix(-7, 3, 1.0f, 1, 1));
    EXPECT_EQ(root->getRealOpacity(), 128);
    EXPECT_EQ(a->getRealOpacity(), 128);
    EXPECT_EQ(b->getRealOpacity(), 64);
    EXPECT_EQ(c->getRealOpacity(), 0);
    EXPECT_EQ(b->getDirtyFlag() & (NODE_LOCAL_TRANSFORM | NODE_WORLD_TRANSFORM | NODE_OPACITY), 0u);
    EXPECT_NE(b->getDirtyFlag() & NODE_WORLD_CHANGED, 0u);

    // The world position and rotation walk the ancestors' trs.
    Vec3 position;
    b->getWorldPosition(&position);
    Vec3 expected;
    b->getWorldMatrix().getTranslation(&expected);
    EXPECT_NEAR(position.x, expected.x, 1e-3f);
    EXPECT_NEAR(position.y, expected.y, 1e-3f);
    Quaternion rotation;
    b->getWorldRotation(&rotation);
    EXPECT_NEAR(rotation.z, std::sin(0.75f / 2), 1e-5f);

    // Next frame: only the parent's opacity changes; the child follows
    // through OPACITY_CHANGED. Nothing else moved, so no world change.
    eval("units[0].opacity[0] = 255; units[0].dirty[0] |= 0x20");
    flow->updateNodeMatrices();
    EXPECT_EQ(a->getRealOpacity(), 255);
    EXPECT_EQ(b->getRealOpacity(), 128);
    EXPECT_EQ(b->getDirtyFlag() & NODE_WORLD_CHANGED, 0u);
    // A node's own OPACITY bit is honoured although the parent did not change.
    eval("units[0].opacity[2] = 51; units[0].dirty[2] |= 0x20");
    flow->updateNodeMatrices();
    EXPECT_EQ(b->getRealOpacity(), 51);
}

TEST_F(TreeTest, VisitTraversalMatchesThePassesAndAppliesSkew) {
    setTrs(root, trs(100, 50, 0.5f, 2, 2));
    setTrs(a, trs(10, 0, 0.25f, 1, 0.5f));
    setTrs(b, trs(0, 5, 0, 3, 3));
    root->switchTraverseToVisit();
    NodeProxy::visit(root, nullptr, nullptr);
    expectMatrixNear(b->getWorldMatrix(),
                     trsMatrix(100, 50, 0.5f, 2, 2) * trsMatrix(10, 0, 0.25f, 1, 0.5f) * trsMatrix(0, 5, 0, 3, 3));

    // Skew 45 degrees in x: m4 += tan(45°) × m0.
    setTrs(c, trs(0, 0, 0, 2, 3));
    eval("units[0].skew.set([45, 0], 6)");
    c->updateLocalMatrix();
    EXPECT_NEAR(c->getLocalMatrix().m[4], 0 + 1.0f * 2, 1e-5f);
    EXPECT_NEAR(c->getLocalMatrix().m[0], 2, 1e-6f);
    // No skew: plain T × R × S, bit for bit.
    eval("units[0].skew.set([0, 0], 6)");
    setTrs(c, trs(1, 2, 0.3f, 2, 3));
    c->updateLocalMatrix();
    const Mat4 plain = trsMatrix(1, 2, 0.3f, 2, 3);
    EXPECT_EQ(memcmp(c->getLocalMatrix().m, plain.m, 64), 0);
}

struct Recorder : AssemblerBase {
    explicit Recorder(std::vector<std::string>* log) : log(log) {}
    void handle(NodeProxy* node, ModelBatcher*, Scene*) override { log->push_back(node->getName()); }
    void postHandle(NodeProxy* node, ModelBatcher*, Scene*) override { log->push_back("/" + node->getName()); }
    std::vector<std::string>* log;
};

TEST_F(TreeTest, RenderTraversalOrderReorderAndSkips) {
    std::vector<std::string> log;
    for (NodeProxy* n : {root, a, b, c}) {
        auto* r = new Recorder(&log);
        n->setAssembler(r);
        r->release();
    }
    eval("units[0].dirty[0] |= 0x200");  // root post-renders
    NodeProxy::resetRenderOrderCounter();
    NodeProxy::render(root, nullptr, nullptr);
    EXPECT_EQ(log, (std::vector<std::string>{"root", "a", "b", "c", "/root"}));
    EXPECT_EQ(c->getRenderOrder(), 3);

    // z order: c before a; equal keys keep their order.
    c->setLocalZOrder(-1);
    EXPECT_NE(root->getDirtyFlag() & NODE_REORDER_CHILDREN, 0u);
    log.clear();
    NodeProxy::resetRenderOrderCounter();
    NodeProxy::render(root, nullptr, nullptr);
    EXPECT_EQ(log, (std::vector<std::string>{"root", "c", "a", "b", "/root"}));
    EXPECT_EQ(root->getDirtyFlag() & NODE_REORDER_CHILDREN, 0u);

    // Visit switch off: a and its child are skipped but a takes an order number.
    a->disableVisit();
    log.clear();
    NodeProxy::resetRenderOrderCounter();
    NodeProxy::render(root, nullptr, nullptr);
    EXPECT_EQ(log, (std::vector<std::string>{"root", "c", "/root"}));
    EXPECT_EQ(a->getRenderOrder(), 2);
    a->enableVisit(true);

    // A node without the RENDER bit is walked but not handed over.
    eval("units[0].dirty[1] &= ~0x80");
    log.clear();
    NodeProxy::render(root, nullptr, nullptr);
    EXPECT_EQ(log, (std::vector<std::string>{"root", "c", "b", "/root"}));
}

TEST_F(TreeTest, DestroyImmediatelyLeavesTreeAndLevels) {
    b->retain();
    b->destroyImmediately();
    EXPECT_FALSE(b->isValid());
    EXPECT_EQ(b->getLevel(), -1);
    EXPECT_FALSE(inLevel(flow, b));
    EXPECT_TRUE(a->getChildren().empty());
    // A new proxy may take the index.
    NodeProxy* again = proxy(0, 2, "b2");
    EXPECT_TRUE(again->isValid());
    b->release();
}

TEST_F(TreeTest, ANodeNeverTakesANewFlowAtItsOldFlowsAddressForItsOwn) {
    const LiveRef<RenderFlow> joined = RenderFlow::refTo(flow);
    ASSERT_EQ(RenderFlow::find(joined), flow);
    // The flow the tree joined goes; a new one is made at its address.
    flow->~RenderFlow();
    EXPECT_EQ(RenderFlow::find(joined), nullptr);
    RenderFlow* again = new (flow) RenderFlow(nullptr, nullptr, nullptr);
    ASSERT_EQ(again, flow);
    EXPECT_EQ(RenderFlow::find(joined), nullptr);
    EXPECT_EQ(RenderFlow::find(RenderFlow::refTo(again)), again);
    // c joins the new flow; b, still holding the old one, leaves it alone.
    c->updateLevel();
    ASSERT_TRUE(inLevel(again, c));
    b->retain();
    b->destroyImmediately();
    EXPECT_TRUE(inLevel(again, c));
    EXPECT_FALSE(inLevel(again, b));
    b->release();
}

// However the current flow changes, the flow that draws computes every
// node the script moves, whenever the node was made.
TEST_F(TreeTest, TheCurrentFlowMovesEveryNodeWhicheverFlowWasCurrentWhenItWasPlaced) {
    struct Case {
        const char* name;
        bool dropOld;        // the flow the tree was placed with is destroyed
        bool nodeInBetween;  // a node placed while no flow exists
    };
    const Case cases[] = {
        {"a new flow beside the old one", false, false},
        {"a new flow after the old one went", true, false},
        {"a node placed between the two flows", true, true},
    };
    setTrs(b, trs(1, 1, 0, 1, 1));
    flow->updateNodeMatrices();
    float x = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RenderFlow* old = flow;
        if (c.dropOld) {
            delete old;
            old = nullptr;
            flow = nullptr;
        }
        NodeProxy* late = nullptr;
        if (c.nodeInBetween) {
            makeUnit(2);
            late = proxy(1, 0, "late");
            setParent(late, 0, 2);
        }
        RenderFlow* current = new RenderFlow(nullptr, nullptr, nullptr);
        ASSERT_EQ(RenderFlow::getInstance(), current);
        x += 3;
        setTrs(b, trs(x, x, 0, 1, 1));
        current->updateNodeMatrices();
        current->updateNodeMatrices();
        Vec3 at;
        b->getWorldMatrix().getTranslation(&at);
        EXPECT_EQ(at.x, x) << "b's world translation";
        EXPECT_EQ(at.y, x);
        expectMatrixNear(b->getWorldMatrix(), a->getWorldMatrix() * b->getLocalMatrix());
        if (late != nullptr) {
            EXPECT_EQ(late->getParent(), b);
            expectMatrixNear(late->getWorldMatrix(), b->getWorldMatrix() * late->getLocalMatrix());
        }
        delete old;
        flow = current;
    }
}

// Two flows drawing two trees in one frame, and a flow drawing twice: every
// pass clears what the pass before it changed (the per-pass bits, which the
// next pass's children read), whatever flow ran it, while a node's change
// stays marked unfilled for whichever traversal draws the node next. No
// pass consumes it: a node nothing draws keeps it.
TEST_F(TreeTest, ChangeBitsOfAnotherFlowsPassWaitForThisFlowsBatching) {
    RenderFlow* other = new RenderFlow(nullptr, nullptr, nullptr);
    flow->updateNodeMatrices();
    other->updateNodeMatrices();
    other->updateNodeMatrices();
    EXPECT_EQ(b->getDirtyFlag() & NODE_WORLD_CHANGED, 0u);
    EXPECT_NE(b->getDirtyFlag() & NODE_WORLD_UNFILLED, 0u) << "placed, and never drawn since";
    eval("units[0].dirty[2] &= ~0x0c000000");  // as if drawn
    setTrs(a, trs(2, 3, 0, 1, 1));
    eval("units[0].opacity[1] = 128; units[0].dirty[1] |= 0x20");
    flow->updateNodeMatrices();
    EXPECT_EQ(b->getDirtyFlag() & (NODE_WORLD_CHANGES | NODE_OPACITY_CHANGES),
              static_cast<uint32_t>(NODE_WORLD_CHANGES | NODE_OPACITY_CHANGES))
        << "b follows its parent a";
    const std::vector<RenderFlow*> next = {other, flow, other, flow};
    for (size_t i = 0; i < next.size(); ++i) {
        next[i]->updateNodeMatrices();
        EXPECT_EQ(b->getDirtyFlag() & (NODE_WORLD_CHANGED | NODE_OPACITY_CHANGED), 0u)
            << "pass " << i << " clears the change of the pass before";
        EXPECT_EQ(b->getDirtyFlag() & NODE_UNFILLED, static_cast<uint32_t>(NODE_UNFILLED))
            << "pass " << i << ": the change waits for the traversal that draws b";
    }
    EXPECT_EQ(b->getWorldMatrix(), a->getWorldMatrix() * b->getLocalMatrix());
    EXPECT_EQ(b->getRealOpacity(), 128);
    delete other;
}

TEST_F(TreeTest, ReplacedArraysRepointProxiesAndRemovedUnitsInvalidate) {
    // Script hands a new, larger set of arrays for unit 0.
    eval("var old = units[0]; makeUnit(8); units[0] = units[1]; units.pop();");
    sendUnit(0, 0);
    setTrs(a, trs(3, 4, 0, 1, 1));
    eval("units[0].dirty[0] = 0x4; units[0].dirty[1] |= 0x4;");
    flow->updateNodeMatrices();
    EXPECT_EQ(eval("units[0].world[16 + 12]").toNumber(), 3.0);
    EXPECT_EQ(eval("old.world[16 + 12]").toNumber(), 0.0) << "the old arrays are no longer written";
    EXPECT_TRUE(a->isValid());

    // The unit goes away: its proxies are invalid and out of the levels.
    pool->removeNodeData(0);
    EXPECT_FALSE(a->isValid());
    EXPECT_FALSE(inLevel(flow, a));
    flow->updateNodeMatrices();  // nothing to touch
    NodeProxy::render(root, nullptr, nullptr);
    EXPECT_EQ(a->getWorldMatrix(), Mat4::kIdentity);
}

TEST_F(SceneTest, HostileIdsIndicesAndParentPairsAreSkipped) {
    ScopedLogCapture capture;
    makeUnit(4);
    // A unit id two past the end creates nothing; the next in order does.
    se::Object* none[NODE_SLOT_COUNT] = {};
    pool->updateNodeData(2, none);
    EXPECT_EQ(pool->getNodeUnit(2), nullptr);
    EXPECT_NE(capture.all().find("node data for unit 2 skipped"), std::string::npos);

    NodeProxy* pastEnd = proxy(0, 4);
    EXPECT_FALSE(pastEnd->isValid());
    NodeProxy* noUnit = proxy(7, 0);
    EXPECT_FALSE(noUnit->isValid());
    NodeProxy* huge = proxy(0, 0xFFFFFFFFu);
    EXPECT_FALSE(huge->isValid());

    NodeProxy* child = proxy(0, 1);
    NodeProxy* parent = proxy(0, 0);
    parent->updateLevel();
    for (auto pair : std::vector<std::pair<int32_t, int32_t>>{{0, 3}, {0, 4000}, {9, 0}, {-5, 0}, {0, -7}}) {
        capture.clear();
        setParent(child, pair.first, pair.second);
        EXPECT_EQ(child->getParent(), nullptr) << pair.first << "," << pair.second;
        EXPECT_NE(capture.all().find("which has no proxy"), std::string::npos);
    }
    // Script scribbling over the node addresses changes nothing natively.
    eval("units[0].node.fill(12345.678)");
    setParent(child, 0, 0);
    EXPECT_EQ(child->getParent(), parent);

    // Arrays too short for the node count: the capacity is the shortest.
    eval("makeUnit(4); units[1].world = new Float32Array(16 * 2);");
    sendUnit(1, 1);
    EXPECT_EQ(pool->getNodeUnit(1)->capacity(), 2u);
    EXPECT_FALSE(proxy(1, 2)->isValid());
    EXPECT_TRUE(proxy(1, 1)->isValid());
    flow->updateNodeMatrices();  // the sign array says 4 in use: only 2 are read

    // A misaligned float view is refused.
    capture.clear();
    eval("makeUnit(2); units[2].trs = new Float32Array(new Uint8Array(84).buffer.slice(0), 0, 20);"
         "units[2].world = new Uint8Array(200).subarray(1, 129);");
    sendUnit(2, 2);
    EXPECT_NE(capture.all().find("not aligned"), std::string::npos);
    EXPECT_EQ(pool->getNodeUnit(2)->capacity(), 0u);
}

// Pools handed a unit's arrays: what a new child of the parent at (0, 2)
// finds, and the world translations the passes write into the arrays the
// script holds.
class HandOnTest : public SceneTest {
protected:
    struct Family {
        NodeProxy* root;
        NodeProxy* parent;
        NodeProxy* early;
    };
    // Unit 0's root (0, 0), a parent (0, 2) moved to (1, 2) and its child
    // (0, 3), the matrices passed once.
    Family parentAtOneTwo() {
        Family f{proxy(0, 0, "root"), proxy(0, 2, "parent"), proxy(0, 3, "early")};
        f.root->updateLevel();
        setParent(f.parent, 0, 0);
        setParent(f.early, 0, 2);
        eval("units[0].trs.set([1, 2], 20); units[0].dirty[2] |= 0x4");
        flow->updateNodeMatrices();
        return f;
    }
    // A new node (0, 4), "later", made a child of (0, 2): it finds `parent`,
    // and no request is lost.
    NodeProxy* laterChildFinds(NodeProxy* parent, const ScopedLogCapture& capture) {
        NodeProxy* later = proxy(0, 4, "later");
        setParent(later, 0, 2);
        EXPECT_EQ(later->getParent(), parent);
        EXPECT_EQ(capture.all().find("which has no proxy"), std::string::npos) << capture.all();
        return later;
    }
    // Nodes 2 to 4 stand at (x, y) in the world matrices of the arrays the
    // script holds.
    void expectScriptWorldAt(double x, double y) {
        for (int i : {2, 3, 4}) {
            const std::string at = "units[0].world[" + std::to_string(i) + " * 16 + ";
            EXPECT_EQ(eval(at + "12]").toNumber(), x) << "node " << i << "'s world matrix in the script's arrays";
            EXPECT_EQ(eval(at + "13]").toNumber(), y) << "node " << i << "'s world matrix in the script's arrays";
        }
    }
};

// A second pool the script makes and hands unit 0's arrays (the same
// objects) to; the fixture's pool stays alive beside it.
class TwoPoolsTest : public HandOnTest {
protected:
    void SetUp() override {
        SceneTest::SetUp();
        makeUnit(6);
    }
    void TearDown() override {
        if (newer != nullptr) newer->release();
        SceneTest::TearDown();
    }
    void makeNewerPool() {
        newer = new NodeMemPool();
        std::swap(pool, newer);
        sendUnit(0, 0);
        std::swap(pool, newer);
    }
    NodeMemPool* newer = nullptr;
};

TEST_F(TwoPoolsTest, AParentIsFoundThroughItsNodeEntryWhicheverPoolBoundIt) {
    ScopedLogCapture capture;
    NodeProxy* root = proxy(0, 0, "root");
    NodeProxy* parent = proxy(0, 2, "parent");
    NodeProxy* early = proxy(0, 1, "early");
    root->updateLevel();
    setParent(parent, 0, 0);
    makeNewerPool();
    ASSERT_EQ(NodeMemPool::getInstance(), newer);
    // A proxy of the new pool names a parent made in the old one, and a
    // proxy of the old pool one made in the new pool.
    NodeProxy* child = proxy(0, 3, "child");
    NodeProxy* later = proxy(0, 4, "later");
    setParent(child, 0, 2);
    setParent(later, 0, 0);
    setParent(early, 0, 4);
    EXPECT_EQ(child->getParent(), parent);
    EXPECT_EQ(later->getParent(), root);
    EXPECT_EQ(early->getParent(), later);
    EXPECT_EQ(child->getLevel(), 2);
    EXPECT_EQ(early->getLevel(), 2);
    EXPECT_EQ(capture.all().find("which has no proxy"), std::string::npos) << capture.all();
    // ...and the passes place the child where its parents put it.
    setTrs(root, trs(5, 0, 0, 1, 1));
    setTrs(parent, trs(0, 7, 0, 1, 1));
    flow->updateNodeMatrices();
    EXPECT_EQ(child->getWorldMatrix(), trsMatrix(5, 7, 0, 1, 1));
    EXPECT_EQ(early->getWorldMatrix(), trsMatrix(5, 0, 0, 1, 1));
}

TEST_F(TwoPoolsTest, WhenTheNewestPoolGoesTheOneBeforeServesAgain) {
    NodeProxy* root = proxy(0, 0, "root");
    NodeProxy* child = proxy(0, 1, "child");
    root->updateLevel();
    NodeMemPool* gone = new NodeMemPool();
    gone->release();
    EXPECT_EQ(NodeMemPool::getInstance(), pool);
    ScopedLogCapture capture;
    setParent(child, 0, 0);
    EXPECT_EQ(child->getParent(), root) << capture.all();
    setTrs(root, trs(3, 4, 0, 1, 1));
    flow->updateNodeMatrices();
    EXPECT_EQ(child->getWorldMatrix(), trsMatrix(3, 4, 0, 1, 1));
    EXPECT_TRUE(proxy(0, 2)->isValid());
}

TEST_F(TwoPoolsTest, ANodeEntryHasOneProxyWhateverPoolMadeIt) {
    NodeProxy* old = proxy(0, 2, "old");
    old->updateLevel();
    makeNewerPool();
    ScopedLogCapture capture;
    NodeProxy* taker = proxy(0, 2, "taker");
    EXPECT_NE(capture.all().find("node 2 of unit 0 had a proxy already"), std::string::npos);
    EXPECT_TRUE(taker->isValid());
    EXPECT_FALSE(old->isValid()) << "two proxies would write one node";
    EXPECT_FALSE(inLevel(flow, old));
    NodeProxy* child = proxy(0, 3, "child");
    setParent(child, 0, 2);
    EXPECT_EQ(child->getParent(), taker);
    // The old pool's unit gets its arrays again: the proxy it let go stays
    // gone (its table no longer lists it), the taker keeps the entry.
    sendUnit(0, 0);
    EXPECT_TRUE(taker->isValid());
    EXPECT_FALSE(old->isValid());
    // Once the taker goes, nothing is bound there: the request is refused
    // with the log line, never given to the proxy let go.
    taker->destroyImmediately();
    capture.clear();
    NodeProxy* orphan = proxy(0, 4, "orphan");
    setParent(orphan, 0, 2);
    EXPECT_EQ(orphan->getParent(), nullptr);
    EXPECT_NE(capture.all().find("names parent (0, 2), which has no proxy"), std::string::npos);
}

// The newest pool, given the arrays an older pool bound its nodes in, is
// then given copies of them (a unit grown): the copies reach every proxy of
// the unit, a new child finds its parent, and the passes write the copies.
TEST_F(TwoPoolsTest, CopiesGivenToTheNewestPoolReachTheProxiesAnOlderPoolBound) {
    for (bool dropOld : {false, true}) {
        SCOPED_TRACE(dropOld ? "the old pool dropped" : "the old pool kept");
        ScopedLogCapture capture;
        const Family f = parentAtOneTwo();
        NodeProxy* parent = f.parent;
        NodeProxy* early = f.early;
        ASSERT_EQ(eval("units[0].world[2 * 16 + 13]").toNumber(), 2.0);
        makeNewerPool();
        std::swap(pool, newer);  // the fixture's pool is the newest from here on
        if (dropOld) {
            newer->release();
            newer = nullptr;
        }
        eval("var before = units[0]; units[0] = {};"
             "Object.keys(before).forEach(function (k) { units[0][k] = before[k].slice(); })");
        se::Object* arrays[NODE_SLOT_COUNT];
        const char* const names[NODE_SLOT_COUNT] = {"dirty",       "trs",     "local", "world", "parent", "zOrder",
                                                    "cullingMask", "opacity", "is3D",  "node",  "skew"};
        for (size_t i = 0; i < NODE_SLOT_COUNT; ++i) arrays[i] = unitArray(0, names[i]);
        pool->updateNodeData(0, arrays);
        for (se::Object* array : arrays) array->decRef();
        laterChildFinds(parent, capture);
        eval("units[0].trs.set([5, 6], 20); units[0].dirty[2] |= 0x4");
        flow->updateNodeMatrices();
        expectScriptWorldAt(5.0, 6.0);
        EXPECT_EQ(eval("before.world[2 * 16 + 12]").toNumber(), 1.0) << "the old arrays are no longer written";
        EXPECT_EQ(parent->getPool(), pool);
        EXPECT_EQ(early->getPool(), pool);
        // The unit goes from the newest pool: every proxy of it is let go.
        pool->removeNodeData(0);
        EXPECT_FALSE(early->isValid());
        EXPECT_FALSE(parent->isValid());
        for (NodeProxy* p : proxies) p->release();
        proxies.clear();
        if (newer != nullptr) {
            newer->release();
            newer = nullptr;
        }
        eval("units = []");
        makeUnit(6);
    }
}

// A unit's arrays handed on as a game hands them to new pools: copies (new
// arrays with the same content) given to the newest pool, with or without
// the arrays themselves before or after, through one or two new pools, the
// older pools kept or dropped. Whichever pool bound a node, the arrays the
// newest pool was given last reach it: a new child finds its parent there,
// the passes write every world matrix and take every request there, and a
// dropped pool goes.
class HandedOnUnitTest : public HandOnTest {
protected:
    // The pools the test made, oldest first (one reference each).
    std::vector<NodeMemPool*> made;

    void giveToNewest() {
        std::swap(pool, made.back());
        sendUnit(0, 0);
        std::swap(pool, made.back());
    }
    void TearDown() override {
        for (NodeMemPool* p : made) p->release();
        made.clear();
        SceneTest::TearDown();
    }
};

TEST_F(HandedOnUnitTest, ArraysGivenToTheNewestPoolReachEveryNodeOfTheUnitWhicheverPoolBoundIt) {
    // Steps, in order: P a new pool (the instance from here on), S the
    // newest pool given the arrays the script holds, C the script copies
    // its arrays and gives the copies to the newest pool, R the script takes
    // back the arrays it held before its last copy and gives them to the
    // newest pool, D every pool but the newest dropped.
    struct Case {
        const char* steps;
        const char* what;
    };
    const Case cases[] = {
        {"PC", "copies only, the old pool kept"},
        {"PCD", "copies only, the old pool dropped"},
        {"PDC", "the old pool dropped, then copies"},
        {"PSCD", "the arrays, then copies"},
        {"PCRD", "copies, then the arrays back"},
        {"PCPCD", "copies of copies through two new pools"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.steps) + ": " + c.what);
        ScopedLogCapture capture;
        eval("units = []; makeUnit(6)");
        made.push_back(new NodeMemPool());
        giveToNewest();
        const Family f = parentAtOneTwo();
        NodeProxy* root = f.root;
        NodeProxy* parent = f.parent;
        NodeProxy* early = f.early;
        ASSERT_EQ(early->getWorldMatrix(), trsMatrix(1, 2, 0, 1, 1));
        NodeMemPool* first = made.front();
        for (const char* step = c.steps; *step != '\0'; ++step) {
            switch (*step) {
                case 'P': made.push_back(new NodeMemPool()); break;
                case 'S': giveToNewest(); break;
                case 'C':
                    eval("var before = units[0]; units[0] = {};"
                         "Object.keys(before).forEach(function (k) { units[0][k] = before[k].slice(); })");
                    giveToNewest();
                    break;
                case 'R':
                    eval("units[0] = before");
                    giveToNewest();
                    break;
                case 'D':
                    for (size_t i = 0; i + 1 < made.size(); ++i) made[i]->release();
                    made.erase(made.begin(), made.end() - 1);
                    break;
            }
        }
        NodeProxy* later = laterChildFinds(parent, capture);
        // The script moves the parent and halves its opacity in the arrays
        // it holds now.
        eval("units[0].trs.set([5, 6], 20); units[0].opacity[2] = 128; units[0].dirty[2] |= 0x4 | 0x20");
        flow->updateNodeMatrices();
        expectScriptWorldAt(5.0, 6.0);
        EXPECT_EQ(eval("units[0].dirty[2] & 0x24").toNumber(), 0.0) << "the requests in the script's dirty word";
        EXPECT_EQ(early->getRealOpacity(), 128);
        EXPECT_EQ(later->getRealOpacity(), 128);
        for (NodeProxy* p : {root, parent, early, later}) {
            EXPECT_EQ(p->getPool(), made.back()) << p->getName();
        }
        // Each of the eleven arrays the script holds is the node's the first
        // pool bound: what the script writes there is what the proxy reads
        // (its node entry is the one the new child found above).
        struct SlotRead {
            const char* write;  // on node 3
            double (*read)(NodeProxy* node, NodeProxy* root);
            double want;
        };
        const SlotRead reads[] = {
            {"units[0].dirty[3] |= 0x1000", [](NodeProxy* n, NodeProxy*) { return double(n->getDirtyFlag() & 0x1000); },
             0x1000},
            {"units[0].trs[3 * 10 + 7] = 3", [](NodeProxy* n, NodeProxy*) { return double(n->trsPtr()[7]); }, 3},
            {"units[0].local[3 * 16 + 14] = 11", [](NodeProxy* n, NodeProxy*) { return double(n->getLocalMatrix().m[14]); },
             11},
            {"units[0].world[3 * 16 + 14] = 12", [](NodeProxy* n, NodeProxy*) { return double(n->getWorldMatrix().m[14]); },
             12},
            {"units[0].parent.set([0, 0], 3 * 2)",
             [](NodeProxy* n, NodeProxy* root) {
                 n->notifyUpdateParent();
                 return double(n->getParent() == root);
             },
             1},
            {"units[0].zOrder[3] = 7", [](NodeProxy* n, NodeProxy*) { return double(n->getLocalZOrder()); }, 7},
            {"units[0].cullingMask[3] = 40", [](NodeProxy* n, NodeProxy*) { return double(n->getCullingMask()); }, 40},
            {"units[0].opacity[3] = 90", [](NodeProxy* n, NodeProxy*) { return double(n->getOpacity()); }, 90},
            {"units[0].is3D[3] = 1", [](NodeProxy* n, NodeProxy*) { return double(n->is3DNode()); }, 1},
            {"units[0].trs.set([0, 0, 0, 0, 0, 0, 1, 1, 1, 1], 3 * 10); units[0].skew.set([45, 0], 3 * 2)",
             [](NodeProxy* n, NodeProxy*) {
                 n->updateLocalMatrix();
                 return double(n->getLocalMatrix().m[4]);
             },
             1},
        };
        for (const SlotRead& r : reads) {
            eval(r.write);
            EXPECT_NEAR(r.read(early, root), r.want, 1e-5) << r.write;
        }
        if (std::strchr(c.steps, 'D') != nullptr) {
            const std::vector<NodeMemPool*>& live = NodeMemPool::getLivePools();
            EXPECT_EQ(std::find(live.begin(), live.end(), first), live.end()) << "the dropped pool lives on";
        }
        for (NodeProxy* p : proxies) {
            p->destroyImmediately();
            p->release();
        }
        proxies.clear();
        for (NodeMemPool* p : made) p->release();
        made.clear();
    }
}

// A pool made later with arrays of its own for the same unit id: the nodes
// of the older pool are still moved by the passes.
TEST_F(TwoPoolsTest, NodesOfAnOlderPoolWithArraysOfTheirOwnAreStillMoved) {
    NodeProxy* root = proxy(0, 0, "root");
    NodeProxy* child = proxy(0, 1, "child");
    root->updateLevel();
    setParent(child, 0, 0);
    newer = new NodeMemPool();
    eval("var others = makeUnit(3)");
    std::swap(pool, newer);
    sendUnit(1, 0);
    std::swap(pool, newer);
    ASSERT_EQ(NodeMemPool::getInstance(), newer);
    NodeProxy* own = new NodeProxy(0, 1, "own", "own");
    proxies.push_back(own);
    own->updateLevel();
    eval("units[0].trs.set([3, 4], 0); units[0].dirty[0] |= 0x4; units[1].trs.set([7, 8], 10); units[1].dirty[1] |= 0x4");
    flow->updateNodeMatrices();
    EXPECT_EQ(child->getWorldMatrix(), trsMatrix(3, 4, 0, 1, 1));
    EXPECT_EQ(own->getWorldMatrix(), trsMatrix(7, 8, 0, 1, 1));
}

TEST_F(SceneTest, ProxyWithoutUnitKeepsItsOwnTransform) {
    NodeProxy* own = new NodeProxy();
    Mat4 m = trsMatrix(5, 6, 0.4f, 1, 1);
    own->setWorldMatrix(m);
    EXPECT_EQ(own->getWorldMatrix(), m);
    Vec3 p;
    own->getWorldPosition(&p);
    EXPECT_NEAR(p.x, 5, 1e-5f);
    EXPECT_NEAR(p.y, 6, 1e-5f);
    Mat4 rt;
    own->getWorldRT(&rt);
    expectMatrixNear(rt, m);
    own->release();
}

}  // namespace
}  // namespace testing
}  // namespace renderer
}  // namespace tarvo2d
