// ArrayBuffers held whole by a typed-array slot (as the label records are):
// what is taken and what is refused, the data staying readable after script
// lets go, and two slots exchanging what they hold.
#include "SceneFixture.h"

#include "base/Log.h"
#include "renderer/scene/TypedArraySlot.h"

namespace tarvo2d {
namespace renderer {
namespace testing {
namespace {

// Checks that a typed-array slot keeps an ArrayBuffer handed to it from script. The first test
// feeds the slot several script values: it takes only a bare ArrayBuffer, refuses anything else
// without logging, and stays empty after a refusal. The second test writes a byte into a 16-byte
// buffer and drops the script's reference. After collections the slot must still read that byte,
// and a swap must move the object, data pointer and size into another slot.
class TypedArraySlotTest : public SceneTest {};

TEST_F(TypedArraySlotTest, AnArrayBufferIsHeldWholeAndAnythingElseIsRefused) {
    struct Case {
        const char* made;
        bool taken;
        size_t bytes;
    };
    // Only the bare ArrayBuffer is taken; a Uint8Array, a DataView over a buffer and an object
    // with a byteLength field are all refused with zero bytes.
    const Case cases[] = {
        {"new ArrayBuffer(12)", true, 12},
        {"new Uint8Array(12)", false, 0},
        {"new DataView(new ArrayBuffer(12))", false, 0},
        {"({byteLength: 12})", false, 0},
    };
    for (const Case& c : cases) {
        se::Value made = eval(c.made);
        ASSERT_TRUE(made.isObject()) << c.made;
        TypedArraySlot slot;
        ScopedLogCapture log;
        EXPECT_EQ(slot.setArrayBuffer(made.toObject()), c.taken) << c.made;
        // A refusal must stay silent.
        EXPECT_EQ(log.all(), "") << c.made;
        EXPECT_EQ(slot.object(), c.taken ? made.toObject() : nullptr) << c.made;
        EXPECT_EQ(slot.data() != nullptr, c.taken) << c.made;
        EXPECT_EQ(slot.bytes(), c.bytes) << c.made;
    }
    TypedArraySlot slot;
    EXPECT_FALSE(slot.setArrayBuffer(nullptr));
    EXPECT_EQ(slot.object(), nullptr);
}

TEST_F(TypedArraySlotTest, AHeldBufferOutlivesScriptsReferencesAndMovesBetweenSlots) {
    TypedArraySlot held;
    TypedArraySlot other;
    {
        se::Value buffer = eval("var b = new ArrayBuffer(16); new Uint8Array(b)[3] = 7; b");
        ASSERT_TRUE(buffer.isObject());
        ASSERT_TRUE(held.setArrayBuffer(buffer.toObject()));
        // Setting the buffer the slot already holds still answers true.
        EXPECT_TRUE(held.setArrayBuffer(buffer.toObject())) << "the one held already";
    }
    eval("b = null");
    // Two low-memory notifications ask V8 to collect; byte 3 must still read 7.
    engine->getIsolate()->LowMemoryNotification();
    engine->getIsolate()->LowMemoryNotification();
    ASSERT_NE(held.data(), nullptr);
    EXPECT_EQ(held.data()[3], 7);

    se::Object* object = held.object();
    uint8_t* data = held.data();
    // Swapping with an empty slot empties this one.
    held.swap(other);
    EXPECT_EQ(held.object(), nullptr);
    EXPECT_EQ(held.data(), nullptr);
    EXPECT_EQ(held.bytes(), 0u);
    EXPECT_EQ(other.object(), object);
    EXPECT_EQ(other.data(), data);
    EXPECT_EQ(other.bytes(), 16u);
    engine->getIsolate()->LowMemoryNotification();
    EXPECT_EQ(other.data()[3], 7) << "still held after the exchange";
    other.clear();
    EXPECT_EQ(other.object(), nullptr);
}

}  // namespace
}  // namespace testing
}  // namespace renderer
}  // namespace tarvo2d
