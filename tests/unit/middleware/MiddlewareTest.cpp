// Middleware buffers, the per-frame manager and the script typed-array pool.
#include "unit/gfx/GfxTestUtils.h"

#include "editor-support/middleware/IOBuffer.h"
#include "editor-support/middleware/MeshBuffer.h"
#include "editor-support/middleware/MiddlewareManager.h"
#include "editor-support/middleware/MiddlewareTypes.h"
#include "editor-support/middleware/TypedArrayPool.h"
#include "platform/Log.h"
#include "scripting/js-bindings/jswrapper/SeApi.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace tarvo2d {
namespace middleware {
namespace {

using renderer::testing::DeviceTest;

// [IOBuffer] writes that do not fit set the flag and leave the position.
TEST(IOBufferTest, WritesPastTheEndAreRefused) {
    // Each row sets a fill position in an 8-byte buffer and runs one write. It then expects either
    // the flag with the position unchanged, or the position advanced by the size of the write.
    struct Case {
        uint32_t size;
        uint32_t prefill;
        std::function<void(IOBuffer&)> write;
        bool outRange;
        uint32_t endPos;
    };
    // A write that ends exactly at 8 fits, and one byte more is refused. A null source is refused
    // even when it would fit. In the last row 1 + 0xFFFFFFFF would wrap to 0 in 32-bit arithmetic,
    // yet the write must still be refused.
    const Case cases[] = {
        {8, 6, [](IOBuffer& b) { b.writeFloat32(1.5f); }, true, 6},
        {8, 4, [](IOBuffer& b) { b.writeFloat32(1.5f); }, false, 8},
        {8, 7, [](IOBuffer& b) { b.writeUint16(7); }, true, 7},
        {8, 6, [](IOBuffer& b) { b.writeUint16(7); }, false, 8},
        {8, 2, [](IOBuffer& b) { b.writeBytes("abcdefg", 7); }, true, 2},
        {8, 0, [](IOBuffer& b) { b.writeBytes(nullptr, 4); }, true, 0},
        {8, 1, [](IOBuffer& b) { b.writeBytes("abcdefg", 0xFFFFFFFFu); }, true, 1},
    };
    for (const Case& c : cases) {
        IOBuffer buffer(c.size);
        buffer.setCurPos(c.prefill);
        c.write(buffer);
        EXPECT_EQ(buffer.isOutRange(), c.outRange) << c.prefill;
        EXPECT_EQ(buffer.getCurPos(), c.endPos) << c.prefill;
    }
    // The written values are read back raw in native byte order: the float at offset 0 and the
    // uint16 right after it at offset 4.
    IOBuffer buffer(8);
    buffer.writeFloat32(2.25f);
    buffer.writeUint16(513);
    float f = 0;
    uint16_t u = 0;
    memcpy(&f, buffer.getBuffer(), 4);
    memcpy(&u, buffer.getBuffer() + 4, 2);
    EXPECT_EQ(f, 2.25f);
    EXPECT_EQ(u, 513);
}

TEST(IOBufferTest, CheckSpaceGrowsInWholeKilobytesAndKeepsBytes) {
    IOBuffer buffer(1024);
    int resized = 0;
    buffer.setResizeCallback([&] { ++resized; });
    // Two bytes are written first so that the growth below has to carry them over.
    buffer.writeUint16(0xBEEF);
    // false means the buffer grew instead of restarting at zero. The need is position 2 plus 1500,
    // which is 1502, rounded up to 2048.
    EXPECT_FALSE(buffer.checkSpace(1500, true));
    EXPECT_EQ(buffer.getCapacity(), 2048u);  // 2 + 1500 rounds up to 2 KiB
    buffer.setCurPos(1000);
    // 1000 + 1049 = 2049 is one byte past 2048, so the next whole kilobyte, 3072, is taken.
    EXPECT_FALSE(buffer.checkSpace(1049, true));
    EXPECT_EQ(buffer.getCapacity(), 3072u);
    // The resize callback fires once for each growth.
    EXPECT_EQ(resized, 2);
    uint16_t kept = 0;
    memcpy(&kept, buffer.getBuffer(), 2);
    EXPECT_EQ(kept, 0xBEEF);

    IOBuffer empty(1024);
    // Without the second argument the buffer still grows: 0 + 1500 rounds up to 2048.
    EXPECT_FALSE(empty.checkSpace(1500));
    EXPECT_EQ(empty.getCapacity(), 2048u);
    // A need of exactly the capacity fits, so nothing changes.
    EXPECT_FALSE(empty.checkSpace(2048));
    EXPECT_EQ(empty.getCapacity(), 2048u);

    // A request beyond 32 bits of size is refused with a log line.
    IOBuffer big(16);
    big.setCurPos(16);
    ScopedLogCapture capture;
    // Position 16 plus 0xFFFFFFF0 passes 2^32. ScopedLogCapture collects the log output that is
    // checked below.
    big.checkSpace(0xFFFFFFF0u);
    EXPECT_EQ(big.getCapacity(), 16u);
    EXPECT_NE(capture.all().find("more than a buffer can hold"), std::string::npos);
}

TEST(IOBufferTest, PassingTheMaximumCallsFullAndRestartsAtZero) {
    IOBuffer buffer(64);
    // The maximum is separate from the capacity, and passing it is what triggers the full
    // callback.
    buffer.setMaxSize(64);
    int full = 0;
    buffer.setFullCallback([&] { ++full; });
    buffer.setCurPos(60);
    // 60 + 4 = 64 reaches the maximum but does not pass it, so there is no callback and the result
    // is false.
    EXPECT_FALSE(buffer.checkSpace(4));
    EXPECT_EQ(full, 0);
    // 60 + 8 = 68 passes 64, so the full callback runs, the position goes back to 0 and true is
    // returned. The need of 68 rounds the capacity up to 1024.
    EXPECT_TRUE(buffer.checkSpace(8));
    EXPECT_EQ(full, 1);
    EXPECT_EQ(buffer.getCurPos(), 0u);
    // The growth still follows the need computed before the restart.
    EXPECT_EQ(buffer.getCapacity(), 1024u);
}

// Test double that logs "u" or "r" plus its name on each update or render. It then runs an
// optional hook, so a test can change the manager's lists in the middle of an iteration. Its
// render order is fixed at construction.
struct Producer : IMiddleware {
    explicit Producer(std::vector<std::string>* log, std::string name, uint32_t order = 0)
        : log(log), name(std::move(name)), order(order) {}
    void update(float) override {
        log->push_back("u" + name);
        if (onUpdate) onUpdate();
    }
    void render(float) override {
        log->push_back("r" + name);
        if (onRender) onRender();
    }
    uint32_t getRenderOrder() const override { return order; }
    std::vector<std::string>* log;
    std::string name;
    uint32_t order;
    std::function<void()> onUpdate;
    std::function<void()> onRender;
};

class ManagerTest : public DeviceTest {
protected:
    // The manager singleton is destroyed before the device fixture tears down, so every test
    // starts with a fresh instance.
    void TearDown() override {
        MiddlewareManager::destroyInstance();
        DeviceTest::TearDown();
    }
    MiddlewareManager* manager() { return MiddlewareManager::getInstance(); }
    // Shared call log that every Producer appends to, in call order.
    std::vector<std::string> log;
};

TEST_F(ManagerTest, RemovalDuringUpdateSkipsAndErasesAtTheEnd) {
    Producer a(&log, "a"), b(&log, "b"), c(&log, "c");
    a.onUpdate = [&] {
        // Removing b before its turn makes it skipped. Removing a while it runs is deferred in the
        // same way.
        manager()->removeMiddleware(&b);
        manager()->removeMiddleware(&a);
    };
    manager()->addMiddleware(&a);
    manager()->addMiddleware(&b);
    manager()->addMiddleware(&c);
    manager()->addMiddleware(&c);  // already there: nothing
    manager()->update(0.1f);
    // b never runs, and a ran once before it removed itself.
    EXPECT_EQ(log, (std::vector<std::string>{"ua", "uc"}));
    // The queued removals are applied after the loop, which leaves only c.
    EXPECT_EQ(manager()->getUpdateList(), (std::vector<IMiddleware*>{&c}));
    manager()->removeMiddleware(&c);
    EXPECT_TRUE(manager()->getUpdateList().empty());
}

TEST_F(ManagerTest, AddAfterRemoveInOneUpdateCancelsTheRemoval) {
    Producer a(&log, "a"), b(&log, "b");
    a.onUpdate = [&] {
        manager()->removeMiddleware(&b);
        // The repeated removal of b counts once, and the add that follows cancels it.
        manager()->removeMiddleware(&b);
        manager()->addMiddleware(&b);
    };
    manager()->addMiddleware(&a);
    manager()->addMiddleware(&b);
    manager()->update(0.1f);
    // b still runs in the same update because its removal was cancelled.
    EXPECT_EQ(log, (std::vector<std::string>{"ua", "ub"}));
    EXPECT_EQ(manager()->getUpdateList(), (std::vector<IMiddleware*>{&a, &b}));
}

TEST_F(ManagerTest, AddedDuringRenderWaitsForTheNextFrame) {
    Producer a(&log, "a"), b(&log, "b");
    // b is queued during render and joins only after this render finishes.
    a.onRender = [&] { manager()->addMiddleware(&b); };
    manager()->addMiddleware(&a);
    manager()->render(0.1f);
    EXPECT_EQ(log, (std::vector<std::string>{"ra"}));
    a.onRender = nullptr;
    log.clear();
    manager()->render(0.1f);
    // The next frame renders both, in the order they were added.
    EXPECT_EQ(log, (std::vector<std::string>{"ra", "rb"}));
}

// A producer that removes and deletes itself in its own render is not
// touched again (its render order is not asked).
TEST_F(ManagerTest, ProducerDeletingItselfDuringRenderIsNotTouchedAgain) {
    // Allocated on the heap so that it can delete itself. Order 5 would put it after other once
    // sorted, but this first frame keeps insertion order.
    auto* self = new Producer(&log, "self", 5);
    Producer other(&log, "other", 1);
    self->onRender = [&] {
        manager()->removeMiddleware(self);
        // After this line the manager must not dereference self, not even to ask for its render
        // order.
        delete self;
    };
    manager()->addMiddleware(self);
    manager()->addMiddleware(&other);
    manager()->render(0);
    EXPECT_EQ(log, (std::vector<std::string>{"rself", "rother"}));
    // The self-removal has been applied, and only other remains.
    EXPECT_EQ(manager()->getUpdateList(), (std::vector<IMiddleware*>{&other}));
}

TEST_F(ManagerTest, OutOfOrderRenderSortsForTheNextFrame) {
    Producer a(&log, "3", 3), b(&log, "1", 1), c(&log, "2", 2);
    manager()->addMiddleware(&a);
    manager()->addMiddleware(&b);
    manager()->addMiddleware(&c);
    manager()->render(0);
    // The first render runs in insertion order. Finding the orders unsorted, the manager sorts
    // them for the next frame.
    EXPECT_EQ(log, (std::vector<std::string>{"r3", "r1", "r2"}));
    log.clear();
    manager()->render(0);
    EXPECT_EQ(log, (std::vector<std::string>{"r1", "r2", "r3"}));
}

TEST_F(ManagerTest, ModuleIdsCountUpAndWrap) {
    // The counter is shared across tests, so only the steps from its current value are checked.
    const uint8_t first = MiddlewareManager::generateModuleID();
    for (int i = 1; i < 256; ++i) {
        EXPECT_EQ(MiddlewareManager::generateModuleID(), static_cast<uint8_t>(first + i));
    }
    // After 256 calls the 8-bit ID wraps back to the first value.
    EXPECT_EQ(MiddlewareManager::generateModuleID(), first);
}

// A producer writing quads into the shared layout-5 buffers: the bytes
// written reach the GPU buffer in the manager's render.
TEST_F(ManagerTest, ProducerOutputIsUploadedOncePerFrame) {
    Producer p(&log, "p");
    p.onRender = [&] {
        // Each vertex written below is four floats plus a 4-byte colour, which is 20 bytes.
        MeshBuffer* mb = manager()->getMeshBuffer(VF_XYUVC);
        IOBuffer& vb = mb->getVertexIO();
        IOBuffer& ib = mb->getIndexIO();
        const uint32_t quads = 10;
        // Space is reserved up front: 10 quads times 4 vertices times 20 bytes is 800, and 10
        // quads times 6 indices times 2 bytes is 120.
        vb.checkSpace(quads * 4 * 20, true);
        ib.checkSpace(quads * 6 * 2, true);
        for (uint32_t q = 0; q < quads; ++q) {
            for (int v = 0; v < 4; ++v) {
                vb.writeFloat32(float(q));
                vb.writeFloat32(float(v));
                vb.writeFloat32(0.5f);
                vb.writeFloat32(0.25f);
                vb.writeUint32(0xFF00FF00u);
            }
            const uint16_t base = static_cast<uint16_t>(q * 4);
            // Two triangles per quad, (0, 1, 2) and (1, 3, 2), offset by the quad's first vertex.
            for (uint16_t i : {0, 1, 2, 1, 3, 2}) ib.writeUint16(base + i);
        }
    };
    manager()->addMiddleware(&p);
    MeshBuffer* mb = manager()->getMeshBuffer(VF_XYUVC);
    // The mesh buffer starts with a single GPU vertex buffer, in the position-uv-colour format.
    ASSERT_EQ(mb->getGLVertexBuffers().size(), 1u);
    EXPECT_EQ(mb->getGLVertexBuffers()[0]->getFormat(), vertexFormatPosUvColor());
    EXPECT_EQ(vertexFormatPosUvColor()->getBytes(), 20u);
    // Pins the byte size of each of the three shared formats.
    EXPECT_EQ(vertexFormatPosUvTwoColor()->getBytes(), 24u);
    EXPECT_EQ(vertexFormatPosColor()->getBytes(), 12u);
    // The recorder is cleared so that only the calls made during render are counted.
    rec.clear();
    manager()->render(0.016f);
    EXPECT_EQ(mb->getVertexIO().length(), 800u);
    EXPECT_EQ(mb->getIndexIO().length(), 120u);
    // An upload may be whole or partial, so both call kinds are gathered and then matched by their
    // size argument.
    std::vector<std::string> uploads = rec.callsStartingWith("BufferSubData");
    std::vector<std::string> full = rec.callsStartingWith("BufferData");
    uploads.insert(uploads.end(), full.begin(), full.end());
    size_t vertexUploads = 0, indexUploads = 0;
    for (const std::string& call : uploads) {
        if (call.find(", 800, ") != std::string::npos) ++vertexUploads;
        if (call.find(", 120, ") != std::string::npos) ++indexUploads;
    }
    // Exactly one upload of each size means the frame's data is sent once, not once per write.
    EXPECT_EQ(vertexUploads, 1u) << ::testing::PrintToString(uploads);
    EXPECT_EQ(indexUploads, 1u) << ::testing::PrintToString(uploads);
    // Next frame starts empty again.
    p.onRender = nullptr;
    manager()->render(0.016f);
    // The buffers are emptied before the producers render, since the lengths were still 800 after
    // the first frame.
    EXPECT_EQ(mb->getVertexIO().length(), 0u);
}

// Passing 65535 vertices switches to the next GPU buffer pair, uploading
// what was written so far.
TEST_F(ManagerTest, FullVertexBufferSwitchesToTheNextGpuBuffer) {
    // VF_XYUVCC vertices are 24 bytes, matching the two-colour format checked below.
    MeshBuffer* mb = manager()->getMeshBuffer(VF_XYUVCC);
    IOBuffer& vb = mb->getVertexIO();
    const uint32_t vertexBytes = 24;
    // The write position starts at 65000 vertices, so 1000 more would pass 65535.
    vb.setCurPos(65000 * vertexBytes);
    // One index is written so that the check below can see the index position also return to 0.
    mb->getIndexIO().writeUint16(1);
    rec.clear();
    // true means the buffer moved on to a fresh GPU pair and restarted at 0 instead of growing.
    EXPECT_TRUE(vb.checkSpace(1000 * vertexBytes, true));
    EXPECT_EQ(mb->getBufferIndex(), 1u);
    EXPECT_EQ(vb.getCurPos(), 0u);
    EXPECT_EQ(mb->getIndexIO().getCurPos(), 0u);
    ASSERT_EQ(mb->getGLVertexBuffers().size(), 2u);
    ASSERT_EQ(mb->getGLIndexBuffers().size(), 2u);
    EXPECT_EQ(mb->getGLVertexBuffers()[1]->getFormat(), vertexFormatPosUvTwoColor());
    // The data written so far was uploaded as the switch happened.
    EXPECT_FALSE(rec.callsStartingWith("BufferData").empty());
    // reset goes back to the first pair without dropping the extra ones.
    mb->reset();
    EXPECT_EQ(mb->getBufferIndex(), 0u);
    // The lists only grow.
    EXPECT_EQ(mb->getGLVertexBuffers().size(), 2u);
}

TEST(MiddlewareTypesTest, TextureForwardsParametersAndFramesRetain) {
    // Starts with one reference, which the test holds until the final release.
    auto* texture = new Texture2D();
    texture->setRealTextureIndex(7);
    std::vector<int> got;
    texture->setTexParameters(1, 2, 3, 4);  // no callback: nothing
    texture->setTexParamCallback([&](int i, int a, int b, int c, int d) { got = {i, a, b, c, d}; });
    // The callback receives the real texture index first, then the four parameters unchanged.
    texture->setTexParameters(9729, 9728, 33071, 10497);
    EXPECT_EQ(got, (std::vector<int>{7, 9729, 9728, 33071, 10497}));

    SpriteFrame* frame = SpriteFrame::createWithTexture(texture, Rect(1, 2, 30, 40));
    frame->retain();
    EXPECT_EQ(texture->getReferenceCount(), 2);  // ours and the frame's
    EXPECT_FALSE(frame->isRotated());
    EXPECT_EQ(frame->getOriginalSize(), Size(30, 40));
    // Clearing the frame's texture drops the frame's reference.
    frame->setTexture(nullptr);
    EXPECT_EQ(texture->getReferenceCount(), 1);
    // The frame is released first, then the test's own texture reference.
    frame->release();
    texture->release();
}

// Script engine fixture for the typed-array buffers.
class TypedArrayTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The pool is created before the engine starts, so it is already in place for the start
        // and cleanup cycle these tests drive.
        engine = se::ScriptEngine::getInstance();
        TypedArrayPool::getInstance();
        // A registration callback that only reports success, so start has nothing to register.
        engine->addRegisterCallback([](se::Object*) { return true; });
        ASSERT_TRUE(engine->start());
    }
    void TearDown() override { engine->cleanup(); }
    // The evaluation status is ignored, so a failed script shows up only as an unexpected result
    // value.
    se::Value eval(const std::string& code) {
        se::Value result;
        engine->evalString(code.c_str(), static_cast<ssize_t>(code.size()), &result, "test.js");
        return result;
    }
    se::ScriptEngine* engine = nullptr;
};

TEST_F(TypedArrayTest, PoolRoundsSizesAndReusesArrays) {
    using T = se::Object::TypedArrayType;
    TypedArrayPool* pool = TypedArrayPool::getInstance();
    // A request for 1500 bytes of FLOAT32 yields an array rounded up to 2048 bytes.
    se::Object* array = pool->pop(T::FLOAT32, 1500);
    ASSERT_NE(array, nullptr);
    uint8_t* data = nullptr;
    size_t length = 0;
    ASSERT_TRUE(array->getTypedArrayData(&data, &length));
    EXPECT_EQ(length, 2048u);
    // Pooled arrays are rooted, so the script engine's collector keeps them while only native code
    // holds them.
    EXPECT_TRUE(array->isRooted());
    pool->push(T::FLOAT32, 2048, array);
    pool->push(T::FLOAT32, 2048, array);  // already kept: ignored
    EXPECT_EQ(pool->countOf(T::FLOAT32, 2048), 1u);
    // A request for 2000 falls in the same 2048 bucket and gets back the same array.
    EXPECT_EQ(pool->pop(T::FLOAT32, 2000), array);
    pool->push(T::FLOAT32, 2048, array);

    // The 51st array of one (type, size) is dropped.
    for (int i = 0; i < 50; ++i) {
        pool->push(T::UINT16, 1024, se::Object::createTypedArray(T::UINT16, nullptr, 1024));
    }
    // A (type, size) bucket holds at most 50 arrays, so the extra one is not kept.
    EXPECT_EQ(pool->countOf(T::UINT16, 1024), 50u);
    pool->push(T::UINT16, 1024, se::Object::createTypedArray(T::UINT16, nullptr, 1024));
    EXPECT_EQ(pool->countOf(T::UINT16, 1024), 50u);
}

TEST_F(TypedArrayTest, PoolIsEmptiedByEngineCleanupAndRefillsAfterRestart) {
    using T = se::Object::TypedArrayType;
    TypedArrayPool* pool = TypedArrayPool::getInstance();
    pool->push(T::FLOAT32, 1024, pool->pop(T::FLOAT32, 1024));
    EXPECT_EQ(pool->countOf(T::FLOAT32, 1024), 1u);
    // Engine cleanup empties the pool.
    engine->cleanup();
    EXPECT_EQ(pool->countOf(T::FLOAT32, 1024), 0u);
    engine->addRegisterCallback([](se::Object*) { return true; });
    // The engine restarts with the same minimal callback, and the pool must hand out and take back
    // arrays again.
    ASSERT_TRUE(engine->start());
    pool->push(T::FLOAT32, 1024, pool->pop(T::FLOAT32, 1024));
    EXPECT_EQ(pool->countOf(T::FLOAT32, 1024), 1u);
}

TEST_F(TypedArrayTest, ScriptReadsWhatNativeCodeWrites) {
    using T = se::Object::TypedArrayType;
    // A request for 16 bytes still gets a capacity of 1024 bytes.
    IOTypedArray buffer(T::FLOAT32, 16, true);
    EXPECT_EQ(buffer.getCapacity(), 1024u);
    buffer.writeFloat32(1.5f);
    buffer.writeFloat32(-2.0f);
    // Script sees the same memory, so the native floats are read back as array elements.
    engine->getGlobalObject()->setProperty("shared", se::Value(buffer.getTypeArray()));
    // 1.5 + (-2.0 * 10) = -18.5.
    EXPECT_EQ(eval("shared[0] + shared[1] * 10").toNumber(), -18.5);

    // Growth keeps the bytes and hands script a new, larger array.
    buffer.checkSpace(3000, true);
    // Position 8 plus 3000 needs 3008, which rounds up to 3072.
    EXPECT_EQ(buffer.getCapacity(), 3072u);
    // Growth replaces the array, so the global is set again to point at the new one.
    engine->getGlobalObject()->setProperty("shared", se::Value(buffer.getTypeArray()));
    // 3072 bytes is 768 floats, so length * 4 gives 3072, and the first float, 1.5, survives the
    // move.
    EXPECT_EQ(eval("shared.length * 4 + shared[0]").toNumber(), 3072 + 1.5);
    // Writes past the end are refused, not out of bounds.
    buffer.setCurPos(3070);
    // 3070 + 4 passes 3072, so the write is refused and flagged.
    buffer.writeFloat32(1.0f);
    EXPECT_TRUE(buffer.isOutRange());
}

}  // namespace
}  // namespace middleware
}  // namespace tarvo2d
