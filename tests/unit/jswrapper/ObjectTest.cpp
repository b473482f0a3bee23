/*
 * Exercises se::Object, the wrapper around script values, against a running engine from the
 * EngineTest fixture: property reads and writes, arrays, typed arrays and buffers, JSON, calls,
 * private data kept through se::NativeObjectMap, rooting, attach and detach, and how long made
 * objects survive collections. Objects come either from script through eval or from native code
 * through the create* factories, and the natively made ones carry a reference the test gives back
 * with decRef. Log text is checked through ScopedLogCapture, and collect() or garbageCollect() run
 * collections between steps to show what keeps an object alive.
 */
#include "EngineFixture.h"

#include <cstring>

namespace jswrapper_test {
namespace {

using ScriptObject = EngineTest;

TEST_F(ScriptObject, GetPropertyTellsUndefinedFromMissing) {
    se::Value obj = eval("({a: undefined, b: 2})");
    // out starts at 5 so the checks prove getProperty wrote it: a property that holds undefined
    // returns true and sets undefined, while a missing one returns false and still leaves out
    // undefined.
    se::Value out(5);
    EXPECT_TRUE(obj.toObject()->getProperty("a", &out));
    EXPECT_TRUE(out.isUndefined());
    EXPECT_TRUE(obj.toObject()->getProperty("b", &out));
    EXPECT_EQ(2, out.toInt32());
    EXPECT_FALSE(obj.toObject()->getProperty("missing", &out));
    EXPECT_TRUE(out.isUndefined());
}

TEST_F(ScriptObject, SetDeleteAndKeys) {
    se::Object* obj = se::Object::createPlainObject();
    EXPECT_TRUE(obj->setProperty("x", se::Value(1)));
    EXPECT_TRUE(obj->setProperty("y", se::Value("two")));
    std::vector<std::string> keys;
    EXPECT_TRUE(obj->getAllKeys(&keys));
    // Keys come back in insertion order, and getAllKeys replaces the vector's contents rather than
    // appending, as the second call giving only "y" shows.
    EXPECT_EQ((std::vector<std::string>{"x", "y"}), keys);
    EXPECT_TRUE(obj->deleteProperty("x"));
    EXPECT_TRUE(obj->getAllKeys(&keys));
    EXPECT_EQ((std::vector<std::string>{"y"}), keys);
    obj->decRef();

    // An array's keys are its indices as strings.
    se::Value arr = eval("['a', 'b', 'c']");
    EXPECT_TRUE(arr.toObject()->getAllKeys(&keys));
    EXPECT_EQ((std::vector<std::string>{"0", "1", "2"}), keys);
}

TEST_F(ScriptObject, ArraysAndElements) {
    se::Object* arr = se::Object::createArrayObject(2);
    EXPECT_TRUE(arr->isArray());
    EXPECT_TRUE(arr->setArrayElement(0, se::Value(10)));
    // Writing index 3 on an array made with length 2 grows it, so the length becomes 3 + 1 = 4
    // with holes at 1 and 2.
    EXPECT_TRUE(arr->setArrayElement(3, se::Value("z")));
    uint32_t length = 0;
    EXPECT_TRUE(arr->getArrayLength(&length));
    EXPECT_EQ(4u, length);
    se::Value element;
    EXPECT_TRUE(arr->getArrayElement(3, &element));
    EXPECT_EQ("z", element.toString());
    arr->decRef();
}

TEST_F(ScriptObject, CreateTypedArrayTable) {
    struct Case {
        se::Object::TypedArrayType type;
        size_t bytes;
        const char* constructorName;
        int length;
    };
    using T = se::Object::TypedArrayType;
    // Each length is the byte count over the element size. For example, 10 bytes of Float32 (4
    // bytes each) give 2 elements, while buffer.byteLength still reports all 10.
    const Case cases[] = {
        {T::INT8, 3, "Int8Array", 3},      {T::INT16, 4, "Int16Array", 2},   {T::INT32, 8, "Int32Array", 2},
        {T::UINT8, 5, "Uint8Array", 5},    {T::UINT16, 6, "Uint16Array", 3}, {T::UINT32, 4, "Uint32Array", 1},
        {T::FLOAT32, 10, "Float32Array", 2}, {T::FLOAT64, 16, "Float64Array", 2},
    };
    for (const Case& c : cases) {
        // With a null data pointer the buffer starts zeroed, which the every() check over a byte
        // view of it confirms.
        se::Object* arr = se::Object::createTypedArray(c.type, nullptr, c.bytes);
        ASSERT_NE(nullptr, arr) << c.constructorName;
        EXPECT_EQ(c.type, arr->getTypedArrayType());
        global()->setProperty("t", se::Value(arr));
        EXPECT_EQ(c.constructorName, eval("t.constructor.name").toString());
        EXPECT_EQ(c.length, eval("t.length").toInt32());
        EXPECT_EQ(static_cast<int>(c.bytes), eval("t.buffer.byteLength").toInt32());
        EXPECT_TRUE(eval("Array.prototype.every.call(new Uint8Array(t.buffer), x => x === 0)").toBoolean());
        arr->decRef();
    }
    // NONE and UINT8_CLAMPED are refused: each returns null and logs its own error line.
    tarvo2d::ScopedLogCapture capture;
    EXPECT_EQ(nullptr, se::Object::createTypedArray(T::NONE, nullptr, 4));
    EXPECT_EQ(nullptr, se::Object::createTypedArray(T::UINT8_CLAMPED, nullptr, 4));
    EXPECT_NE(std::string::npos,
              capture.err().find("E/jswrapper (233): Don't pass se::Object::TypedArrayType::NONE to createTypedArray API!"));
    EXPECT_NE(std::string::npos, capture.err().find("E/jswrapper (239): Doesn't support to create Uint8ClampedArray"));
}

TEST_F(ScriptObject, TypedArrayDataHonoursTheViewOffset) {
    // The view starts at byte 8 of a 16-byte buffer holding 0..15, so data must point at the
    // view's start: data[0] is 8 and data[3] is 11, not 0 and 3.
    se::Value view = eval("var b = new Uint8Array(16); for (var i = 0; i < 16; ++i) b[i] = i; new Uint8Array(b.buffer, 8, 4)");
    uint8_t* data = nullptr;
    size_t length = 0;
    ASSERT_TRUE(view.toObject()->getTypedArrayData(&data, &length));
    EXPECT_EQ(4u, length);
    EXPECT_EQ(8, data[0]);
    EXPECT_EQ(11, data[3]);

    const uint8_t bytes[] = {1, 2, 3};
    // The buffer made from native bytes reads back the same three bytes and length.
    se::Object* buffer = se::Object::createArrayBufferObject(bytes, sizeof(bytes));
    ASSERT_TRUE(buffer->isArrayBuffer());
    ASSERT_TRUE(buffer->getArrayBufferData(&data, &length));
    EXPECT_EQ(3u, length);
    EXPECT_EQ(0, memcmp(bytes, data, 3));
    buffer->decRef();
}

TEST_F(ScriptObject, JsonObjects) {
    se::Object* obj = se::Object::createJSONObject("{\"a\": [1, 2], \"b\": \"c\"}");
    ASSERT_NE(nullptr, obj);
    se::Value b;
    EXPECT_TRUE(obj->getProperty("b", &b));
    EXPECT_EQ("c", b.toString());
    obj->decRef();
    // Malformed JSON gives null rather than a script exception.
    EXPECT_EQ(nullptr, se::Object::createJSONObject("{not json"));
}

TEST_F(ScriptObject, CallPassesThisArgumentsAndResult) {
    se::Value fn = eval("(function(a, b) { 'use strict'; return [this === undefined, a + b]; })");
    ASSERT_TRUE(fn.toObject()->isFunction());
    se::Value result;
    // A null this reaches a strict function as undefined, and the returned array converts to the
    // text "true,5".
    EXPECT_TRUE(fn.toObject()->call({se::Value(2), se::Value(3)}, nullptr, &result));
    EXPECT_EQ("true,5", result.toDisplayString());

    se::Value self = eval("({k: 7})");
    se::Value method = eval("(function() { return this.k; })");
    EXPECT_TRUE(method.toObject()->call({}, self.toObject(), &result));
    EXPECT_EQ(7, result.toInt32());
}

TEST_F(ScriptObject, ThrowingCallIsReportedNotThrown) {
    std::string reported;
    // A script exception inside call() is not passed on: call returns false, the exception
    // callback gets the uncaught message and an error is logged.
    _engine->setExceptionCallback([&](const char*, const char* message, const char*) { reported = message; });
    se::Value fn = eval("(function() { throw new Error('boom'); })");
    tarvo2d::ScopedLogCapture capture;
    se::Value result(1);
    EXPECT_FALSE(fn.toObject()->call({}, nullptr, &result));
    EXPECT_EQ("Uncaught Error: boom", reported);
    EXPECT_NE(std::string::npos, capture.err().find("E/jswrapper (574): [ERROR] ("));
    EXPECT_NE(std::string::npos, capture.err().find("Invoking function ("));
    // The engine is still usable and nothing is pending.
    EXPECT_EQ(3, eval("1 + 2").toInt32());
}

TEST_F(ScriptObject, ToStringAndNativeFunctions) {
    EXPECT_EQ("[object Object]", eval("({})").toObject()->toString());
    EXPECT_EQ("1,2", eval("[1,2]").toObject()->toString());
    // Both built-ins and functions the engine installs, such as forceGC, count as native. A
    // function written in script does not.
    EXPECT_TRUE(eval("Math.max").toObject()->isNativeFunction());
    EXPECT_FALSE(eval("(function() {})").toObject()->isNativeFunction());
    EXPECT_TRUE(eval("forceGC").toObject()->isNativeFunction());
}

TEST_F(ScriptObject, StrictEquals) {
    se::Value a = eval("var o = {}; o");
    se::Value b = eval("o");
    se::Value c = eval("({})");
    EXPECT_TRUE(a.toObject()->strictEquals(b.toObject()));
    EXPECT_FALSE(a.toObject()->strictEquals(c.toObject()));
}

TEST_F(ScriptObject, PlainObjectsCarryPrivateDataThroughAHiddenHolder) {
    // The finalize callback is a lambda without captures, so it reaches the local counter through
    // a static pointer.
    int finalized = 0;
    static int* s_finalized = nullptr;
    s_finalized = &finalized;
    int native = 0;
    {
        se::Object* obj = se::Object::createPlainObject();
        obj->setFinalizeCallback([](void* p) {
            if (p != nullptr) {
                ++*s_finalized;
            }
        });
        obj->setPrivateData(&native);  // the map owns the creation reference now
        EXPECT_EQ(&native, obj->getPrivateData());
        global()->setProperty("holderTest", se::Value(obj));
        // Invisible to script.
        EXPECT_EQ("", eval("Object.getOwnPropertyNames(holderTest).join(',')").toString());
        se::Value again = eval("holderTest");
        // Reading the same script object back gives the same wrapper pointer.
        EXPECT_EQ(obj, again.toObject());
    }
    eval("holderTest = null");
    collect();
    // After script drops holderTest and a collection runs, the finalize callback runs exactly once
    // with the native pointer, and the map's entry is gone.
    EXPECT_EQ(1, finalized);
    EXPECT_EQ(0u, se::NativeObjectMap::size());
}

TEST_F(ScriptObject, ClearPrivateDataLeavesTheHolderHarmless) {
    int native = 0;
    se::Object* obj = se::Object::createPlainObject();
    // The test takes its own second reference before setting and clearing the private data. The
    // first decRef below returns it.
    obj->incRef();
    obj->setPrivateData(&native);
    obj->clearPrivateData();
    EXPECT_EQ(nullptr, obj->getPrivateData());
    EXPECT_EQ(0u, se::NativeObjectMap::size());
    obj->decRef();
    obj->decRef();  // the reference the map would have released
    collect();      // the holder is collected: its finalizer must find nothing
    SUCCEED();
}

TEST_F(ScriptObject, ReleasedHandlesReportInsteadOfCrashing) {
    se::Value fn = eval("(function() {})");
    se::Object* f = fn.toObject();
    // f keeps a reference after fn is cleared, so the wrapper outlives the engine's cleanup. Calls
    // and reads on it then fail and log instead of touching a disposed handle.
    f->incRef();
    fn.setUndefined();
    eval("0");
    _engine->cleanup();  // disposes every handle
    tarvo2d::ScopedLogCapture capture;
    EXPECT_FALSE(f->call({}, nullptr));
    EXPECT_NE(std::string::npos, capture.out().find("D/jswrapper (532): Function object is released!"));
    se::Value out;
    EXPECT_FALSE(f->getProperty("x", &out));
    f->decRef();
    // Starts the engine again before the test ends, with an empty register callback and the class
    // type registry set up and torn down around it.
    _engine->addRegisterCallback([](se::Object*) { return true; });
    _engine->addBeforeInitHook([] { ClassTypeRegistry::init(); });
    _engine->addAfterCleanupHook([] { ClassTypeRegistry::destroy(); });
    ASSERT_TRUE(_engine->start());
}

TEST_F(ScriptObject, RootedObjectScope) {
    se::Object* obj = se::Object::createPlainObject();
    obj->incRef();
    {
        // Rooting lasts only for the RootedObject's scope.
        se::RootedObject rooted(obj);
        EXPECT_TRUE(obj->isRooted());
    }
    EXPECT_FALSE(obj->isRooted());
    EXPECT_EQ(1u, obj->getRefCount());
    obj->decRef();
}

TEST_F(ScriptObject, AttachObjectCallsRegisterNativeRef) {
    se::Object* parent = se::Object::createPlainObject();
    se::Object* child = se::Object::createPlainObject();
    // Detaching something never attached returns false.
    EXPECT_FALSE(parent->detachObject(child));  // nothing attached
    // Once script defines jsb.registerNativeRef and unregisterNativeRef, attachObject and
    // detachObject go through them. Two attaches and one detach leave refs at 1, and the functions
    // run with the global object as this.
    eval("var refs = 0, self = null; var jsb = {registerNativeRef(o, c) { refs++; self = this; },"
         " unregisterNativeRef(o, c) { refs--; }}");
    EXPECT_TRUE(parent->attachObject(child));
    EXPECT_TRUE(parent->attachObject(child));
    EXPECT_TRUE(parent->detachObject(child));
    EXPECT_EQ(1, eval("refs").toInt32());
    EXPECT_TRUE(eval("self === this").toBoolean());
    parent->decRef();
    child->decRef();
}

// Without the scripts' reference functions the owner itself keeps what is
// attached to it: once per attach, until as many detaches.
TEST_F(ScriptObject, AttachedChildLivesAsLongAsItsOwnerHoldsIt) {
    // The WeakRef lets script see whether child still exists without keeping it alive.
    eval("var owner = {}; var child = {tag: 7}; var weak = new WeakRef(child);");
    se::Value owner = eval("owner");
    se::Value child = eval("child");
    ASSERT_TRUE(owner.isObject() && child.isObject());
    EXPECT_FALSE(owner.toObject()->detachObject(child.toObject()));
    EXPECT_TRUE(owner.toObject()->attachObject(child.toObject()));
    EXPECT_TRUE(owner.toObject()->attachObject(child.toObject()));
    eval("child = null;");
    // Forces a full collection, then asks the WeakRef whether child survived.
    auto alive = [this] {
        _engine->garbageCollect();
        return eval("weak.deref() !== undefined").toBoolean();
    };
    EXPECT_TRUE(alive());
    EXPECT_TRUE(owner.toObject()->detachObject(child.toObject()));
    EXPECT_TRUE(alive()) << "attached twice, detached once";
    EXPECT_TRUE(eval("Object.getOwnPropertyNames(owner).length === 0 && "
                     "Object.getOwnPropertySymbols(owner).length === 0").toBoolean())
        << "the list is not visible to scripts";
    EXPECT_TRUE(owner.toObject()->detachObject(child.toObject()));
    EXPECT_FALSE(owner.toObject()->detachObject(child.toObject()));
    // The child is checked as gone only once the native Value also lets go of it.
    child.setUndefined();
    EXPECT_FALSE(alive());
}

// An object native code makes is held by its wrapper until native code lets
// the wrapper go: collections between the make and the hand-over to script
// leave it whole, whatever kind it is.
TEST_F(ScriptObject, ObjectsNativeCodeMakesOutliveCollectionsWhileHeld) {
    const uint8_t bytes[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    struct Case {
        const char* name;
        se::Object* (*make)(const uint8_t* bytes);
        const char* check;  // script over `made`, true when whole
    };
    const Case cases[] = {
        {"plain", [](const uint8_t*) { return se::Object::createPlainObject(); }, "typeof made === 'object'"},
        {"array", [](const uint8_t*) { return se::Object::createArrayObject(3); }, "made.length === 3"},
        {"array buffer", [](const uint8_t* b) { return se::Object::createArrayBufferObject(b, 12); },
         "made.byteLength === 12 && new Uint8Array(made)[11] === 12"},
        {"float32 array",
         [](const uint8_t* b) { return se::Object::createTypedArray(se::Object::TypedArrayType::FLOAT32, b, 12); },
         "made instanceof Float32Array && made.length === 3"},
        {"uint8 array", [](const uint8_t* b) { return se::Object::createUint8TypedArray(b, 12); },
         "made.length === 12 && made[0] === 1"},
        {"json", [](const uint8_t*) { return se::Object::createJSONObject("{\"a\": [1, 2]}"); },
         "made.a[1] === 2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        se::Object* made = c.make(bytes);
        ASSERT_NE(nullptr, made);
        // A freshly made object is held by its wrapper without being rooted, and the collection
        // that follows must not release it.
        EXPECT_TRUE(made->isHeldByNative());
        EXPECT_FALSE(made->isRooted());
        collect();
        ASSERT_FALSE(made->isReleased()) << "collected while native code held it";
        // The global property is script's own hold. After it is set, decRef gives up native code's
        // hold and the script check still passes.
        EXPECT_TRUE(global()->setProperty("made", se::Value(made)));
        EXPECT_TRUE(eval(c.check).toBoolean());
        made->decRef();
    }
}

// The hold goes with the wrapper: once native code has let go, only script
// keeps the object.
TEST_F(ScriptObject, AMadeObjectIsCollectedOnceNativeCodeLetsGo) {
    se::Object* made = se::Object::createPlainObject();
    global()->setProperty("made", se::Value(made));
    eval("var weakMade = new WeakRef(made); made = null;");
    // With the script variable cleared and the creation reference given back, nothing holds the
    // object, so the collection frees it and the WeakRef goes empty.
    made->decRef();
    _engine->garbageCollect();
    EXPECT_TRUE(eval("weakMade.deref() === undefined").toBoolean());
}

// A made object given a native pointer is kept by roots alone from then on
// (the map owns the wrapper, the script object's life decides the native
// one's), also when its native object holds a reference to its wrapper.
TEST_F(ScriptObject, AMadeObjectWithPrivateDataIsKeptByRootsAlone) {
    static int s_finalized = 0;
    s_finalized = 0;
    int native = 0;
    se::Object* made = se::Object::createPlainObject();
    made->setFinalizeCallback([](void* p) {
        if (p != nullptr) {
            ++s_finalized;
        }
    });
    // Setting private data moves ownership to the map, so the object is no longer held by native
    // code. The extra incRef below does not keep the script object either: with no script
    // reference, the collection finalizes it once.
    made->setPrivateData(&native);
    EXPECT_FALSE(made->isHeldByNative());
    made->incRef();  // as a native object keeping its own wrapper would
    collect();
    EXPECT_EQ(1, s_finalized) << "the native reference kept the script object";
    made->decRef();
}

// The test switch forces a full collection at every N-th make, set or call.
TEST_F(ScriptObject, CollectionStressForcesCollectionsAtNativeMakesAndSets) {
    // The old stress setting is saved and restored. With stress at 1, each make, set or call
    // forces a collection: two makes and one set give 3 collections, which is before + 3. The
    // buffer must come through them while only native code holds it, and the byteLength check
    // afterwards shows it did.
    const uint32_t saved = se::Object::getCollectionStress();
    const uint64_t before = se::Object::stressCollections();
    se::Object::setCollectionStress(1);
    se::Object* buffer = se::Object::createArrayBufferObject(nullptr, 8);
    se::Object* event = se::Object::createPlainObject();
    EXPECT_TRUE(event->setProperty("data", se::Value(buffer)));
    se::Object::setCollectionStress(saved);
    EXPECT_EQ(before + 3, se::Object::stressCollections());
    global()->setProperty("event", se::Value(event));
    EXPECT_EQ(8, eval("event.data.byteLength").toInt32());
    buffer->decRef();
    event->decRef();
}

}  // namespace
}  // namespace jswrapper_test
