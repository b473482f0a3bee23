// Rows through a module's own binder (SE_ROW_CALL and friends) and glue rows
// with defaults: the binder receives the row's site (its binding name), the
// defaults fill omitted trailing arguments, a property binder's get and set
// serve reads and writes, and failures name the row's binding.
#include "EngineFixture.h"

#include "scripting/js-bindings/manual/jsb_binding.h"

#include <string>

namespace jswrapper_test {
namespace {

// A plain native type that the rows below bind as binders.Counter.
struct Counter {
    int value = 0;
    int scaled(int factor) const { return value * factor; }
    int get() const { return value; }
    void set(int v) { value = v; }
};

// A free function whose first parameter stands in for this; it returns the new total, so add(4)
// then add(5) gives 9.
int counterAdd(Counter* self, int amount) {
    self->value += amount;
    return self->value;
}
int sum(int a, int b) { return a + b; }
int scaleBy(int a, int b) { return a * b; }

// Answers the name of the site it was called with.
struct SiteName {
    // The cases show that the site name is the row's binding name, for example
    // js_test_Counter_siteName.
    static bool call(se::CallState& s, const se::bind::Site& site) {
        s.rval().setString(site.name);
        return true;
    }
};

// Reads through the getter's site name, remembers the setter's.
std::string s_lastSetSite;
struct SiteNameProperty {
    static bool get(se::CallState& s, const se::bind::Site& site) { return SiteName::call(s, site); }
    // The assigned value is ignored; only the site is kept, for the check after the table.
    static bool set(se::CallState&, const se::bind::Site& site) {
        s_lastSetSite = site.name;
        return true;
    }
};

// Two binders in one type (its name holds a comma).
template <auto G, auto S>
struct ValueProperty {
    // The site is passed on unchanged, so failures in the generic binders name this property's
    // row, such as js_test_Counter_set_value.
    static bool get(se::CallState& s, const se::bind::Site& site) { return se::bind::Method<G>::call(s, site); }
    static bool set(se::CallState& s, const se::bind::Site& site) { return se::bind::Setter<S>::call(s, site); }
};

// Filled in by defineClass; the constructor row refers to it.
se::ScriptClass* js_test_Counter_class = nullptr;

// The trailing number in a DEFAULTS row fills an omitted last argument: scaled() on value 7 gives
// 7*3 = 21, addOr10() gives 0+10, and scaleBy(4) gives 4*2 = 8, while arguments that are given
// override the default.
const se::bind::Member kCounterMembers[] = {
    SE_ROW_CONSTRUCTOR_DEFAULT(js_test_Counter_constructor, js_test_Counter_class, Counter),
    SE_ROW_CALL("siteName", js_test_Counter_siteName, SiteName),
    SE_ROW_CALL("add", js_test_Counter_add, se::bind::MethodFn<&counterAdd>),
    SE_ROW_CALL_DEFAULTS("scaled", js_test_Counter_scaled, se::bind::Method<&Counter::scaled>, 3),
    SE_ROW_METHOD_FN_DEFAULTS("addOr10", js_test_Counter_addOr10, &counterAdd, 10),
    SE_ROW_STATIC_CALL("staticSiteName", js_test_Counter_staticSiteName, SiteName),
    SE_ROW_STATIC_CALL("sum", js_test_Counter_sum, se::bind::Static<&sum>),
    SE_ROW_STATIC_CALL_DEFAULTS("scaleBy", js_test_Counter_scaleBy, se::bind::Static<&scaleBy>, 2),
    SE_ROW_PROPERTY_CALLS("value", js_test_Counter_get_value, js_test_Counter_set_value,
                          ValueProperty<&Counter::get, &Counter::set>),
    SE_ROW_PROPERTY_CALLS("site", js_test_Counter_get_site, js_test_Counter_set_site, SiteNameProperty),
    SE_ROW_FINALIZER(js_test_Counter_finalize, Counter),
};

bool registerCounter(se::Object* global) {
    se::Object* ns = se::bind::namespaceObject(global, "binders");
    // The class is defined on the binders namespace, and ns's reference is released once that is
    // done.
    const bool ok = se::bind::defineClass<Counter>("Counter", ns, nullptr, kCounterMembers, &js_test_Counter_class,
                                                   nullptr);
    ns->decRef();
    return ok;
}

class BinderRows : public EngineTest {
protected:
    void addRegisterCallbacks() override { _engine->addRegisterCallback(registerCounter); }
};

TEST_F(BinderRows, BindersRunWithTheirRowsSiteAndDefaults) {
    struct Case {
        const char* code;
        const char* expected;  // the result as text
    };
    const Case cases[] = {
        {"new binders.Counter().siteName()", "js_test_Counter_siteName"},
        {"binders.Counter.staticSiteName()", "js_test_Counter_staticSiteName"},
        {"new binders.Counter().site", "js_test_Counter_get_site"},
        {"var c = new binders.Counter(); c.add(4); c.add(5)", "9"},
        {"var c = new binders.Counter(); c.value = 7; c.scaled()", "21"},
        {"var c = new binders.Counter(); c.value = 7; c.scaled(2)", "14"},
        {"var c = new binders.Counter(); c.addOr10()", "10"},
        {"var c = new binders.Counter(); c.addOr10(1)", "1"},
        {"binders.Counter.sum(2, 5)", "7"},
        {"binders.Counter.scaleBy(4)", "8"},
        {"binders.Counter.scaleBy(4, 5)", "20"},
        {"var c = new binders.Counter(); c.value = 12; c.value", "12"},
    };
    for (const Case& c : cases) {
        bool ok = false;
        se::Value result = eval(c.code, &ok);
        EXPECT_TRUE(ok) << c.code;
        // Non-string results are compared as their int32 text.
        const std::string text = result.isString() ? result.toString() : std::to_string(result.toInt32());
        EXPECT_EQ(c.expected, text) << c.code;
    }
    // Cleared first, so the check sees only this assignment's site.
    s_lastSetSite.clear();
    eval("new binders.Counter().site = 1");
    EXPECT_EQ("js_test_Counter_set_site", s_lastSetSite);
}

TEST_F(BinderRows, FailuresNameTheRowsBinding) {
    struct Case {
        const char* code;
        const char* message;
    };
    // A default fills only the last argument: scaleBy() with no arguments still expects 2, and
    // scaled still rejects a second argument; calling add on an object that is not a Counter
    // reports Invalid Native Object.
    const Case cases[] = {
        {"new binders.Counter().add('x')", "js_test_Counter_add : Error processing arguments"},
        {"new binders.Counter().add()", "wrong number of arguments: 0, was expecting 1"},
        {"new binders.Counter().scaled(1, 2)", "wrong number of arguments: 2, was expecting 1"},
        {"new binders.Counter().scaled({})", "js_test_Counter_scaled : Error processing arguments"},
        {"new binders.Counter().addOr10('x')", "js_test_Counter_addOr10 : Error processing arguments"},
        {"binders.Counter.sum(1)", "wrong number of arguments: 1, was expecting 2"},
        {"binders.Counter.scaleBy()", "wrong number of arguments: 0, was expecting 2"},
        {"binders.Counter.prototype.add.call({}, 1)", "js_test_Counter_add : Invalid Native Object"},
        {"new binders.Counter().value = 'x'", "js_test_Counter_set_value : Error processing new value"},
    };
    for (const Case& c : cases) {
        tarvo2d::ScopedLogCapture capture;
        bool ok = false;
        eval(c.code, &ok);
        // The script itself still evaluates; the failure shows only in the error log.
        EXPECT_TRUE(ok) << c.code;
        EXPECT_NE(std::string::npos, capture.err().find(c.message)) << c.code << "\n" << capture.err();
        EXPECT_NE(std::string::npos, capture.err().find("[ERROR] Failed to invoke ")) << c.code;
    }
}

}  // namespace
}  // namespace jswrapper_test
