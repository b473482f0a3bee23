/*
 * Tests the delivery of platform events to script handlers on the jsb object and to native
 * custom-event listeners. Each dispatch function fills a script event object, or a pooled array
 * for touches, and calls the matching jsb handler if one exists. The pause event first reaches
 * native listeners registered under event_on_pause. The tick event calls the global gameTick with
 * milliseconds measured from the engine's start time. The fixture's script handlers push strings
 * onto a shared events array, which each test then joins and compares. The last test covers
 * cleanup tasks tied to the autorelease pool.
 */
#include "EngineFixture.h"

#include "base/AutoreleasePool.h"
#include "base/Clock.h"
#include "base/CleanupTask.h"
#include "base/CustomEvents.h"
#include "scripting/js-bindings/manual/ScriptEventDispatcher.h"

namespace jswrapper_test {
namespace {

// Starts the dispatcher after the engine, then creates the jsb object and the events array that
// the handlers fill. TearDown removes the native listeners on the two event names so they do not
// leak into later tests.
class EventDispatch : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        ScriptEventDispatcher::init();
        eval("var jsb = {}; var events = [];");
    }
    void TearDown() override {
        tarvo2d::custom_events::removeListeners("event_on_pause");
        tarvo2d::custom_events::removeListeners("custom");
        EngineTest::TearDown();
    }
};

// The frame loop's counter reading now, in nanoseconds.
int64_t nowNanoseconds() { return tarvo2d::platform::counterNanoseconds(tarvo2d::platform::performanceCounter()); }

// shiftKeyActive is always set, so handlers should see shiftKey true and altKey false.
tarvo2d::KeyboardEvent key(int32_t code, tarvo2d::KeyboardEvent::Action action) {
    tarvo2d::KeyboardEvent e;
    e.key = code;
    e.action = action;
    e.shiftKeyActive = true;
    return e;
}

tarvo2d::MouseEvent mouse(tarvo2d::MouseEvent::Type type, float x, float y, uint16_t button = 0) {
    tarvo2d::MouseEvent e;
    e.type = type;
    e.x = x;
    e.y = y;
    e.button = button;
    return e;
}

TEST_F(EventDispatch, KeyboardHandlersAndFields) {
    using A = tarvo2d::KeyboardEvent::Action;
    eval("jsb.onKeyDown = function(e) { events.push('down:' + e.keyCode + ':' + e.repeat + ':' + e.shiftKey + ':' + e.altKey); };"
         "jsb.onKeyUp = function(e) { events.push('up:' + e.keyCode + ':' + e.repeat); };");
    // PRESS and REPEAT both go to onKeyDown, with repeat false and then true; RELEASE goes to
    // onKeyUp; any other action calls nothing.
    ScriptEventDispatcher::dispatchKeyboardEvent(key(65, A::PRESS));
    ScriptEventDispatcher::dispatchKeyboardEvent(key(65, A::REPEAT));
    ScriptEventDispatcher::dispatchKeyboardEvent(key(65, A::RELEASE));
    ScriptEventDispatcher::dispatchKeyboardEvent(key(65, static_cast<A>(7)));  // no handler for others
    EXPECT_EQ("down:65:false:true:false,down:65:true:true:false,up:65:false", eval("events.join()").toString());
}

// The object kept from the first dispatch still reads 65, so a dispatch that has no handler does
// not write into the event object.
TEST_F(EventDispatch, KeyWithoutHandlerLeavesTheEventObjectAlone) {
    using A = tarvo2d::KeyboardEvent::Action;
    eval("jsb.onKeyDown = function(e) { window.kept = e; };");
    ScriptEventDispatcher::dispatchKeyboardEvent(key(65, A::PRESS));
    eval("delete jsb.onKeyDown");
    ScriptEventDispatcher::dispatchKeyboardEvent(key(66, A::PRESS));
    EXPECT_EQ(65, eval("kept.keyCode").toInt32());
}

// The mouse event object is reused across dispatches. The UP event has no handler but still
// updates x and y, so the wheel handler sees 12 and 22 from it, while the wheel event's y of -3
// arrives as wheelDeltaY.
TEST_F(EventDispatch, MouseObjectKeepsTheFieldsOfEarlierEvents) {
    using T = tarvo2d::MouseEvent::Type;
    eval("jsb.onMouseDown = function(e) { events.push('down:' + e.button + ':' + e.x + ':' + e.y); };"
         "jsb.onMouseMove = function(e) { events.push('move:' + e.button + ':' + e.x + ':' + e.y); };"
         "jsb.onMouseWheel = function(e) { events.push('wheel:' + e.x + ':' + e.y + ':' + e.wheelDeltaY); };");
    ScriptEventDispatcher::dispatchMouseEvent(mouse(T::DOWN, 10, 20, 1));
    ScriptEventDispatcher::dispatchMouseEvent(mouse(T::MOVE, 11, 21));
    ScriptEventDispatcher::dispatchMouseEvent(mouse(T::UP, 12, 22, 1));  // no handler: fields still set
    ScriptEventDispatcher::dispatchMouseEvent(mouse(T::WHEEL, 0, -3));
    EXPECT_EQ("down:1:10:20,move:1:11:21,wheel:12:22:-3", eval("events.join()").toString());
}

// Each touch is given as x, y, identifier: t[1] is (3, 4, 8), so pageX is 3 and identifier 8, and
// t[0].clientY is 2. The same array object is reused and shrinks to one entry for the end event.
TEST_F(EventDispatch, TouchesFillThePooledArray) {
    eval("jsb.onTouchStart = function(t) { events.push(t.length + ':' + t[1].identifier + ':' + t[1].pageX + ':' + t[0].clientY); window.firstArray = t; };"
         "jsb.onTouchEnd = function(t) { events.push((t === firstArray) + ':' + t.length + ':' + t[0].identifier); };");
    tarvo2d::TouchEvent start;
    start.type = tarvo2d::TouchEvent::Type::BEGAN;
    start.touches = {{1, 2, 7}, {3, 4, 8}};
    ScriptEventDispatcher::dispatchTouchEvent(start);
    tarvo2d::TouchEvent end;
    end.type = tarvo2d::TouchEvent::Type::ENDED;
    end.touches = {{5, 6, 9}};
    ScriptEventDispatcher::dispatchTouchEvent(end);
    EXPECT_EQ("2:8:3:2,true:1:9", eval("events.join()").toString());
}

TEST_F(EventDispatch, ResizeOrientationPauseResume) {
    eval("jsb.onResize = function(e) { events.push('resize:' + e.width + 'x' + e.height); };"
         "jsb.onOrientationChanged = function(e) { events.push('rot:' + e.rotation); };"
         "jsb.onPause = function() { events.push('pause:' + arguments.length); };"
         "jsb.onResume = function() { events.push('resume'); };");
    ScriptEventDispatcher::dispatchResizeEvent(800, 600);
    ScriptEventDispatcher::dispatchOrientationChangeEvent(90);
    // The pause handler is called with no arguments, as the 0 in the expected text shows.
    ScriptEventDispatcher::dispatchOnPauseEvent();
    ScriptEventDispatcher::dispatchOnResumeEvent();
    EXPECT_EQ("resize:800x600,rot:90,pause:0,resume", eval("events.join()").toString());
}

TEST_F(EventDispatch, NativePauseListenerRunsBeforeTheScriptHandler) {
    eval("jsb.onPause = function() { events.push('script'); };");
    // The native listener gets the event name and runs before the script's onPause; addListener
    // returns a non-zero id.
    const uint32_t id = tarvo2d::custom_events::addListener("event_on_pause", [this](const tarvo2d::CustomEvent& e) {
        eval("events.push('native:" + e.name + "')");
    });
    EXPECT_NE(0u, id);
    ScriptEventDispatcher::dispatchOnPauseEvent();
    EXPECT_EQ("native:event_on_pause,script", eval("events.join()").toString());
}

TEST_F(EventDispatch, GameTickIsFoundOnceItExists) {
    // gameTick is looked up on every dispatch, so defining it later is enough for the next ticks
    // to reach it.
    ScriptEventDispatcher::dispatchTickEvent(nowNanoseconds());  // not defined yet: nothing
    eval("function gameTick(ms) { events.push(typeof ms === 'number' && ms >= 0); }");
    ScriptEventDispatcher::dispatchTickEvent(nowNanoseconds());
    ScriptEventDispatcher::dispatchTickEvent(nowNanoseconds());
    EXPECT_EQ("true,true", eval("events.join()").toString());
}

// The tick is timed on the reading the frame loop hands over, not on a clock
// of its own: milliseconds since the engine's start, whole microseconds.
TEST_F(EventDispatch, GameTickIsTimedOnTheGivenReading) {
    // The handler receives (reading - start time) in nanoseconds, cut down to whole microseconds
    // and multiplied by 0.001. For example, 2500123456 ns becomes 2500123 µs and then 2500.123 ms,
    // while 999 ns gives 0 and 1000 ns gives 0.001.
    eval("var last; function gameTick(ms) { last = ms; }");
    const int64_t start = _engine->getStartTime();
    struct Row {
        int64_t afterNanoseconds;
        int64_t micros;
    };
    const Row rows[] = {{1500000000, 1500000}, {999, 0}, {1000, 1}, {2500123456, 2500123}};
    for (const Row& row : rows) {
        ScriptEventDispatcher::dispatchTickEvent(start + row.afterNanoseconds);
        EXPECT_EQ(static_cast<double>(row.micros) * 0.001, eval("last").toNumber()) << row.afterNanoseconds;
    }
}

// An exception from a handler goes to the exception callback, dispatch returns normally, and the
// engine still evaluates afterwards.
TEST_F(EventDispatch, ThrowingHandlerIsReportedAndDispatchReturns) {
    std::string reported;
    _engine->setExceptionCallback([&](const char*, const char* m, const char*) { reported = m; });
    eval("jsb.onResize = function() { throw new Error('resize failed'); };");
    tarvo2d::ScopedLogCapture quiet;
    ScriptEventDispatcher::dispatchResizeEvent(1, 2);
    EXPECT_EQ("Uncaught Error: resize failed", reported);
    EXPECT_EQ(3, eval("1 + 2").toInt32());
}

// With the engine cleaned up, script dispatch does nothing, but the native pause listener is still
// called. The engine is then restarted, with a register callback, for the rest of the run.
TEST_F(EventDispatch, NothingHappensWithoutAValidEngine) {
    _engine->cleanup();
    ScriptEventDispatcher::dispatchResizeEvent(1, 2);
    ScriptEventDispatcher::dispatchTickEvent(nowNanoseconds());
    int calls = 0;
    tarvo2d::custom_events::addListener("event_on_pause", [&](const tarvo2d::CustomEvent&) { ++calls; });
    ScriptEventDispatcher::dispatchOnPauseEvent();  // native listeners still hear it
    EXPECT_EQ(1, calls);
    _engine->addRegisterCallback([](se::Object*) { return true; });
    ASSERT_TRUE(_engine->start());
}

// During a dispatch, first removes second before second runs, so second is skipped. third runs
// once and removes itself. Removing id 0, or using the empty name, leaves the listeners in place.
// The next dispatch reaches only first, and removeListeners clears them all.
TEST_F(EventDispatch, CustomListenerRemovalTable) {
    std::vector<std::string> order;
    uint32_t second = 0;
    const uint32_t first = tarvo2d::custom_events::addListener("custom", [&](const tarvo2d::CustomEvent&) {
        order.push_back("first");
        tarvo2d::custom_events::removeListener("custom", second);  // removes a later one
    });
    second = tarvo2d::custom_events::addListener("custom", [&](const tarvo2d::CustomEvent&) {
        order.push_back("second");
    });
    uint32_t third = 0;
    third = tarvo2d::custom_events::addListener("custom", [&](const tarvo2d::CustomEvent&) {
        order.push_back("third");
        tarvo2d::custom_events::removeListener("custom", third);  // removes itself
    });
    EXPECT_NE(first, second);
    tarvo2d::custom_events::removeListener("custom", 0);
    tarvo2d::custom_events::removeListener("", first);
    tarvo2d::custom_events::dispatch(tarvo2d::CustomEvent("custom"));
    EXPECT_EQ((std::vector<std::string>{"first", "third"}), order);
    order.clear();
    tarvo2d::custom_events::dispatch(tarvo2d::CustomEvent("custom"));
    EXPECT_EQ((std::vector<std::string>{"first"}), order);
    tarvo2d::custom_events::removeListeners("custom");
    order.clear();
    tarvo2d::custom_events::dispatch(tarvo2d::CustomEvent("custom"));
    EXPECT_TRUE(order.empty());
}

// deferUntilPoolDrain runs its task when the current pool is cleared. A task retained by someone
// else outlives the clear and runs only when the last reference is released.
TEST(CleanupTask, RunsWhenThePoolIsEmptied) {
    using tarvo2d::CleanupTask;
    int runs = 0;
    CleanupTask::deferUntilPoolDrain([&] { ++runs; });
    EXPECT_EQ(0, runs);
    tarvo2d::AutoreleasePoolStack::getInstance()->getCurrentPool()->clear();
    EXPECT_EQ(1, runs);
    // A task someone still holds runs when the last reference goes.
    CleanupTask* held = CleanupTask::pushTaskToAutoReleasePool([&] { ++runs; });
    held->retain();
    tarvo2d::AutoreleasePoolStack::getInstance()->getCurrentPool()->clear();
    EXPECT_EQ(1, runs);
    held->release();
    EXPECT_EQ(2, runs);
}

}  // namespace
}  // namespace jswrapper_test
