// [dragonBones bindings] the lifetime hooks seen from native code: the
// object-destroy callback defers the script side inside a finalizer, and the
// after-clean-up hook runs only with a runtime owner, logging what it
// returned and what leaked.
#include <gtest/gtest.h>

#include "base/AutoreleasePool.h"
#include "base/Log.h"
#include "scripting/js-bindings/manual/jsb_binding.h"
#include "editor-support/dragonbones/parser/JSONDataParser.h"
#include "scripting/js-bindings/auto/jsb_tarvo2dx_dragonbones_auto.h"
#include "scripting/js-bindings/manual/jsb_dragonbones_conversions.h"
#include "scripting/js-bindings/manual/jsb_dragonbones_manual.h"
#include "support/EngineSupport.h"
#include "unit/dragonbones/ArmatureTestSupport.h"

#include <string>

using namespace dragonBones;

namespace {

// Each test starts the engine with both registration functions and an empty runtime owner.
// TearDown runs clean-up only while the engine still reports itself valid, so a test that already
// ran clean-up itself is not cleaned up twice.
class DragonBonesBindingsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // An empty owner is installed before start, so an owner set by an earlier test cannot
        // reach this engine's after-clean-up hook.
        dbjs::setRuntimeOwner(dbjs::RuntimeOwner{});
        ASSERT_TRUE(enginetest::start({register_all_tarvo2dx_dragonbones, register_all_dragonbones_manual}));
    }
    void TearDown() override {
        if (se::ScriptEngine::getInstance()->isValid()) {
            se::ScriptEngine::getInstance()->cleanup();
        }
        // The owner is reset again after clean-up, so the lambdas installed by the leak-report
        // test do not outlive it.
        dbjs::setRuntimeOwner(dbjs::RuntimeOwner{});
    }
};

// The owner's lambdas capture nothing, so the state they share lives here. The test sets it true,
// destroy sets it false, and the test reads it back.
bool s_ownerAlive = false;

// An engine-style display: reference counted, the armature's proxy and its
// display object at once.
class RefProxy : public tarvo2d::Ref, public dbtest::TestProxy {};

// defineClass fills this pointer. The single finalizer row is what hands back the proxy's retain
// when its script object is collected.
se::ScriptClass* js_test_RefProxy_class = nullptr;
const se::bind::Member kRefProxyRows[] = {
    SE_ROW_FINALIZER(js_test_RefProxy_finalize, RefProxy),
};

// The inline JSON holds one armature "a" with a single bone "root", which is just enough to init
// an armature.
TEST_F(DragonBonesBindingsTest, ProxyInterfaceBecomesTheDisplayObjectWithOneRetain) {
    v8::HandleScope scope(se::ScriptEngine::getInstance()->getIsolate());
    se::Object* global = se::ScriptEngine::getInstance()->getGlobalObject();
    ASSERT_TRUE(se::bind::defineClass<RefProxy>("RefProxy", global, nullptr, kRefProxyRows, &js_test_RefProxy_class,
                                                nullptr));
    JSONDataParser parser;
    DragonBonesData* data = parser.parseDragonBonesData(
        "{\"version\":\"5.5\",\"name\":\"d\",\"armature\":[{\"name\":\"a\",\"bone\":[{\"name\":\"root\"}]}]}");
    ASSERT_NE(data, nullptr);
    auto* proxy = new RefProxy();
    DragonBones runtime(nullptr);
    auto* armature = BaseObject::borrowObject<Armature>();
    armature->init(data->getArmature("a"), proxy, dbjs::mostDerived(static_cast<IArmatureProxy*>(proxy)), &runtime);
    {
        se::Value wrapped;
        ASSERT_TRUE(dbjs::nativePtrToRootedScriptValue(armature, &wrapped));
        global->setProperty("armature", wrapped);
    }
    // The three getters must all resolve to one script object. The proxy is both the display and
    // the event dispatcher, and it has a single wrapper.
    EXPECT_TRUE(enginetest::eval("armature.getProxy() instanceof RefProxy").toBoolean());
    EXPECT_TRUE(enginetest::eval("armature.getProxy() === armature.getDisplay()").toBoolean());
    EXPECT_TRUE(enginetest::eval("armature.getEventDispatcher() === armature.getDisplay()").toBoolean());
    EXPECT_EQ(proxy->getReferenceCount(), 2) << "one retain for the script object";
    // Only the wrappers left from the evaluated expressions are unreachable now. The armature
    // stays alive through the global, but the proxy's wrapper is finalized.
    enginetest::collectGarbage();
    EXPECT_EQ(proxy->getReferenceCount(), 1) << "given back by the finalizer";
    // The order matters: drop the script reference, pool the armature and the data, run the
    // runtime with zero time, then release the test's last reference. That release takes the count
    // from 1 to 0.
    enginetest::eval("armature = null;");
    armature->returnToPool();
    data->returnToPool();
    runtime.advanceTime(0.0f);
    proxy->release();
}

TEST_F(DragonBonesBindingsTest, DestroyCallbackInsideAFinalizerWaitsForThePoolDrain) {
    v8::HandleScope scope(se::ScriptEngine::getInstance()->getIsolate());
    auto* bone = BaseObject::borrowObject<Bone>();
    se::Value wrapped;
    ASSERT_TRUE(dbjs::nativePtrToRootedScriptValue(bone, &wrapped));
    ASSERT_TRUE(wrapped.isObject());
    se::Object* wrapper = wrapped.toObject();
    EXPECT_NE(se::NativeObjectMap::find(bone), se::NativeObjectMap::end());

    // The flag makes returnToPool act as it would inside a finalizer, so the script-side release
    // is deferred.
    se::ScriptEngine::getInstance()->setInGarbageCollection(true);
    bone->returnToPool();
    se::ScriptEngine::getInstance()->setInGarbageCollection(false);
    // The map entry is removed at once. The wrapper still points at the bone until the autorelease
    // pool is drained.
    EXPECT_EQ(se::NativeObjectMap::find(bone), se::NativeObjectMap::end()) << "the map entry goes at once";
    EXPECT_EQ(wrapper->getPrivateData(), bone) << "the script side waits for the drain";

    // Draining the current pool performs the deferred part: the private data is cleared and the
    // root is dropped.
    tarvo2d::AutoreleasePoolStack::instance()->currentPool()->clear();
    EXPECT_EQ(wrapper->getPrivateData(), nullptr);
    EXPECT_FALSE(wrapper->isRooted());
}

// A display collected just before the engine closes returns its event
// object inside the finalizer; the release of the event's script object
// waits for the pool drain, which comes only after the clean-up.
TEST_F(DragonBonesBindingsTest, AScriptSideWaitingForThePoolDrainGoesWithTheEngine) {
    se::ScriptEngine* engine = se::ScriptEngine::getInstance();
    auto* event = BaseObject::borrowObject<EventObject>();
    se::Object* wrapper = nullptr;
    {
        v8::HandleScope scope(engine->getIsolate());
        se::Value wrapped;
        ASSERT_TRUE(dbjs::nativePtrToRootedScriptValue(event, &wrapped));
        ASSERT_TRUE(wrapped.isObject());
        wrapper = wrapped.toObject();
        wrapper->incRef();  // the test's own, to read the count after the clean-up
    }
    // held includes the test's own reference. If held is 3, clean-up must leave 2, and the later
    // drain must still leave 2.
    const uint32_t held = wrapper->getRefCount();
    engine->setInGarbageCollection(true);
    event->returnToPool();
    engine->setInGarbageCollection(false);
    EXPECT_EQ(wrapper->getRefCount(), held) << "the script side waits for the drain";

    // Clean-up performs the release that was waiting for the drain.
    engine->cleanup();
    EXPECT_EQ(wrapper->getRefCount(), held - 1) << "the clean-up released it";
    // A drain after clean-up must not release the same script object a second time.
    tarvo2d::AutoreleasePoolStack::instance()->currentPool()->clear();
    EXPECT_EQ(wrapper->getRefCount(), held - 1) << "the drain after the clean-up changes nothing";
    EXPECT_EQ(wrapper->getPrivateData(), nullptr);
    wrapper->decRef();
    BaseObject::clearPool(0);
}

TEST_F(DragonBonesBindingsTest, AnObjectFreedInsideAFinalizerIsCutLooseAtOnceWithItsRecords) {
    v8::HandleScope scope(se::ScriptEngine::getInstance()->getIsolate());
    auto* bone = BaseObject::borrowObject<Bone>();
    se::Value wrapped;
    se::Value record;
    ASSERT_TRUE(dbjs::nativePtrToRootedScriptValue(bone, &wrapped));
    // The record wraps the Transform stored inside the bone and is keyed by the address of
    // bone->global, not by the bone itself.
    ASSERT_TRUE(dbjs::wrapInside(&bone->global, ClassTypeRegistry::findClassOf<Transform>(), bone, &record));
    ASSERT_TRUE(wrapped.isObject() && record.isObject());
    se::Object* wrapper = wrapped.toObject();
    se::Object* recordWrapper = record.toObject();
    // The inner address is saved before the delete. After the delete, bone can no longer be
    // dereferenced.
    void* inside = &bone->global;

    se::ScriptEngine::getInstance()->setInGarbageCollection(true);
    delete bone;  // freed, not pooled: nothing may reach its memory any more
    se::ScriptEngine::getInstance()->setInGarbageCollection(false);
    EXPECT_EQ(wrapper->getPrivateData(), nullptr);
    EXPECT_EQ(recordWrapper->getPrivateData(), nullptr);
    EXPECT_EQ(se::NativeObjectMap::find(inside), se::NativeObjectMap::end());
    EXPECT_FALSE(wrapper->isRooted());
    EXPECT_FALSE(recordWrapper->isRooted());
}

TEST_F(DragonBonesBindingsTest, ConvertingTwiceGivesOneObjectAndPoolingDetachesIt) {
    v8::HandleScope scope(se::ScriptEngine::getInstance()->getIsolate());
    auto* state = BaseObject::borrowObject<AnimationState>();
    se::Value first;
    se::Value second;
    bool reused = true;
    // reused reports whether an existing wrapper was found. The first conversion creates one, so
    // it is false.
    ASSERT_TRUE(dbjs::nativePtrToRootedScriptValue(state, &first, nullptr, &reused));
    EXPECT_FALSE(reused);
    // The second, non-rooted conversion finds the same wrapper, so it is true. The wrapper keeps
    // the root from the first call.
    ASSERT_TRUE(dbjs::nativePtrToScriptValue(state, &second, nullptr, &reused));
    EXPECT_TRUE(reused);
    EXPECT_EQ(first.toObject(), second.toObject());
    EXPECT_TRUE(first.toObject()->isRooted());
    // Outside garbage collection, returnToPool detaches and unroots the wrapper at once, with no
    // drain needed.
    state->returnToPool();
    EXPECT_EQ(first.toObject()->getPrivateData(), nullptr);
    EXPECT_FALSE(first.toObject()->isRooted());
}

TEST_F(DragonBonesBindingsTest, EventListenerCallsTheFunctionWithTheEventAndItsOwner) {
    v8::HandleScope scope(se::ScriptEngine::getInstance()->getIsolate());
    enginetest::eval("var owner = {}; var seen = [];"
                     "function listener(e) { seen.push(this === owner, e instanceof dragonBones.EventObject, e.name); }");
    const se::Value owner = enginetest::eval("owner");
    const se::Value function = enginetest::eval("listener");
    // Values that are not functions, here a number and a plain object, give a listener that tests
    // false.
    EXPECT_FALSE(dbjs::makeEventListener(owner, se::Value(5.0))) << "not a function: an empty listener";
    EXPECT_FALSE(dbjs::makeEventListener(owner, owner));
    auto listener = dbjs::makeEventListener(owner, function);
    ASSERT_TRUE(listener);
    auto* event = BaseObject::borrowObject<EventObject>();
    event->name = "step";
    // One call pushes three entries. The owner is this, the event is a dragonBones.EventObject,
    // and its name is "step", so the joined result is "true,true,step".
    listener(event);
    EXPECT_EQ(enginetest::eval("seen.join(',')").toString(), "true,true,step");
    event->returnToPool();
    // The listener is cleared before the fixture's TearDown runs clean-up.
    listener = nullptr;
}

// SetUp left the owner empty, so the hook writes no line naming dragonbones objects.
TEST_F(DragonBonesBindingsTest, CleanupHookWithoutOwnerLogsNothing) {
    tarvo2d::ScopedLogCapture capture;
    se::ScriptEngine::getInstance()->cleanup();
    EXPECT_EQ(capture.all().find("dragonbones object"), std::string::npos) << capture.all();
}

TEST_F(DragonBonesBindingsTest, CleanupHookReturnsEverythingAndReportsLeaks) {
    s_ownerAlive = true;
    dbjs::RuntimeOwner owner;
    // Both lambdas go through the global flag, since a captureless lambda cannot reach a local.
    owner.exists = [] { return s_ownerAlive; };
    owner.destroy = [] { s_ownerAlive = false; };
    dbjs::setRuntimeOwner(owner);
    JSONDataParser parser;
    DragonBonesData* data = parser.parseDragonBonesData(
        "{\"version\":\"5.5\",\"name\":\"d\",\"armature\":[{\"name\":\"a\",\"bone\":[{\"name\":\"root\"}]}]}");
    ASSERT_NE(data, nullptr);
    {
        v8::HandleScope scope(se::ScriptEngine::getInstance()->getIsolate());
        se::Value wrapped;
        ASSERT_TRUE(dbjs::nativePtrToRootedScriptValue(data, &wrapped));
    }
    // The count is read after the data is wrapped. The first clean-up log line must report exactly
    // this number.
    const size_t live = BaseObject::getAllObjects().size();
    tarvo2d::ScopedLogCapture capture;
    se::ScriptEngine::getInstance()->cleanup();
    const std::string text = capture.all();
    EXPECT_NE(text.find("Starting to cleanup dragonbones object, count: " + std::to_string(live)), std::string::npos)
        << text;
    // After clean-up no objects remain, so no leak line is expected. The owner's destroy has run,
    // and the global object list is empty.
    EXPECT_NE(text.find("After cleanup, dragonbones object remained count: 0"), std::string::npos) << text;
    EXPECT_EQ(text.find("Leak dragonbones object"), std::string::npos) << text;
    EXPECT_FALSE(s_ownerAlive) << "the owner was destroyed";
    EXPECT_TRUE(BaseObject::getAllObjects().empty());
}

}  // namespace
