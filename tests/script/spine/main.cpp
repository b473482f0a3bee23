// script_spine_runner: runs the spine_*.js files with the `spine` module
// registered and a `spineTest` object that makes and frees the runtime
// objects scripts cannot make themselves (the engine's skeleton nodes
// hand them out in the game):
//
//   spineTest.loadData(jsonName, atlasName)  skeleton data from tests/fixtures/spine
//   spineTest.emptyData()                     skeleton data without bones
//   spineTest.newSkeleton(data)               a skeleton in its setup pose
//   spineTest.newState(data[, listener])      an animation state; listener(type, entry, event)
//                                             receives every notification ("start", ...)
//   spineTest.apply(state, skeleton)          applies the state to the skeleton
//   spineTest.newBounds(skeleton)             bounds of the skeleton's bounding boxes
//   spineTest.free(object)                    deletes a data, skeleton, state or bounds made here
//   spineTest.tracked()                       script-made attachments and references held
//   spineTest.liveWrappers()                  live script-object wrappers
//   spineTest.fixture(name)                   text of a file of tests/fixtures/spine
//   spineTest.fixturePath(name)               its path
//
// The `middleware` module is registered too: its Texture2D objects are the
// page textures initSkeletonData takes.
//
// What a file leaves is deleted before the engine cleans up. Several files
// (or one file twice) run in engines started one after another.
#include "harness/ScriptHarness.h"

#include "editor-support/spine/Spine.h"
#include "scripting/js-bindings/auto/jsb_tarvo2dx_editor_support_auto.h"
#include "scripting/js-bindings/auto/jsb_tarvo2dx_spine_auto.h"
#include "scripting/js-bindings/manual/jsb_spine_manual.h"
#include "scripting/js-bindings/manual/jsb_binding.h"

#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Reads the named file under TARVO_TEST_FIXTURES/spine and returns its bytes unchanged (binary
// mode). A file that cannot be opened inserts nothing, so the result is an empty string.
std::string readFixture(const std::string& name) {
    std::ifstream in(std::string(TARVO_TEST_FIXTURES) + "/spine/" + name, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Texture loader whose hooks do nothing: atlas pages are parsed but no image is loaded and nothing
// is released.
class NoTextures : public spine::TextureLoader {
public:
    void loadPageTexture(spine::AtlasPage&, const spine::String&) override {}
    void releasePageTexture(void*) override {}
};

// Gives the name passed as the listener's first argument. The six cases cover the listed event
// types; "?" comes back only for any other value.
const char* eventName(spine::EventType type) {
    switch (type) {
        case spine::EventType_Start: return "start";
        case spine::EventType_Interrupt: return "interrupt";
        case spine::EventType_End: return "end";
        case spine::EventType_Complete: return "complete";
        case spine::EventType_Dispose: return "dispose";
        case spine::EventType_Event: return "event";
    }
    return "?";
}

// Calls a script function with every notification of one state.
class ScriptListener : public spine::AnimationStateListenerObject {
public:
    explicit ScriptListener(const se::Value& fn) : _fn(fn) {}  // the copy keeps it rooted
    // Passes (type name, entry wrapper, event wrapper) to the stored function with no `this`. The
    // function's return value is not read, since the result pointer is null.
    void callback(spine::AnimationState*, spine::EventType type, spine::TrackEntry* entry, spine::Event* event) override {
        se::ValueList args(3);
        args[0].setString(eventName(type));
        spinebind::toScript(entry, &args[1]);
        spinebind::toScript(event, &args[2]);
        _fn.toObject()->call(args, nullptr);
    }

private:
    se::Value _fn;
};

// Owns one result of loadData or emptyData. The body deletes the skeleton data before the atlas it
// was read against. `textures` is declared first, so it is destroyed last, after the body has
// deleted the atlas that points to it. emptyData leaves atlas and textures empty, and deleting
// null does nothing.
struct LoadedData {
    std::unique_ptr<NoTextures> textures;
    spine::Atlas* atlas = nullptr;
    spine::SkeletonData* data = nullptr;
    ~LoadedData() {
        delete data;
        delete atlas;
    }
};
// The state is deleted before the AnimationStateData it was built on. The listener member is
// destroyed after the body, so it outlives the state that holds its raw pointer.
struct StateHolder {
    spine::AnimationStateData* data = nullptr;
    spine::AnimationState* state = nullptr;
    std::unique_ptr<ScriptListener> listener;
    ~StateHolder() {
        delete state;
        delete data;
    }
};

// Everything spineTest has handed out stays owned here until free() or freeAll() releases it.
std::vector<std::unique_ptr<LoadedData>> s_data;
std::vector<std::unique_ptr<StateHolder>> s_states;
std::vector<spine::Skeleton*> s_skeletons;
std::vector<spine::SkeletonBounds*> s_bounds;

// Deletes in dependency order: states (built on skeleton data), then bounds, then skeletons, then
// the data with its atlas. It runs as the engine's before-cleanup hook and also after each file,
// and whichever call comes second finds empty lists.
void freeAll() {
    s_states.clear();
    for (spine::SkeletonBounds* bounds : s_bounds) delete bounds;
    s_bounds.clear();
    for (spine::Skeleton* skeleton : s_skeletons) delete skeleton;
    s_skeletons.clear();
    s_data.clear();
}

// args[0] is the skeleton JSON name and args[1] the atlas name, both under the fixtures directory.
// It returns false on a wrong argument count or a failed read.
bool js_spineTest_loadData(se::CallState& s) {
    const auto& args = s.args();
    if (args.size() != 2) return false;
    auto loaded = std::make_unique<LoadedData>();
    loaded->textures = std::make_unique<NoTextures>();
    const std::string atlasText = readFixture(args[1].toDisplayString());
    loaded->atlas = new spine::Atlas(atlasText.data(), (int)atlasText.size(), "", loaded->textures.get(), false);
    spine::SkeletonJson json(loaded->atlas);
    // The temporary fixture string lives until the end of this full expression, so its c_str()
    // stays valid for the whole read.
    loaded->data = json.readSkeletonData(readFixture(args[0].toDisplayString()).c_str());
    // On failure `loaded` goes out of scope, which deletes the atlas already built for it.
    if (loaded->data == nullptr) {
        fprintf(stderr, "spineTest.loadData: %s\n", json.getError().buffer() ? json.getError().buffer() : "?");
        return false;
    }
    spinebind::toScript(loaded->data, &s.rval());
    // Moving the unique_ptr leaves the LoadedData at the same address, so the pointer just given
    // to the script stays valid.
    s_data.push_back(std::move(loaded));
    return true;
}

bool js_spineTest_emptyData(se::CallState& s) {
    auto loaded = std::make_unique<LoadedData>();
    loaded->data = new spine::SkeletonData();
    spinebind::toScript(loaded->data, &s.rval());
    s_data.push_back(std::move(loaded));
    return true;
}

// The skeleton is put in its setup pose and its world transforms are computed, so bone world
// values can be read at once.
bool js_spineTest_newSkeleton(se::CallState& s) {
    spine::SkeletonData* data = nullptr;
    if (s.args().size() != 1 || !scriptValueToNativePtr(s.args()[0], &data) || data == nullptr) return false;
    auto* skeleton = new spine::Skeleton(data);
    skeleton->setToSetupPose();
    skeleton->updateWorldTransform();
    s_skeletons.push_back(skeleton);
    spinebind::toScript(skeleton, &s.rval());
    return true;
}

// The listener argument is optional. A second argument that is not a function is ignored, and the
// state then has no listener.
bool js_spineTest_newState(se::CallState& s) {
    const auto& args = s.args();
    spine::SkeletonData* data = nullptr;
    if (args.empty() || !scriptValueToNativePtr(args[0], &data) || data == nullptr) return false;
    auto holder = std::make_unique<StateHolder>();
    holder->data = new spine::AnimationStateData(data);
    holder->state = new spine::AnimationState(holder->data);
    if (args.size() > 1 && args[1].isObject() && args[1].toObject()->isFunction()) {
        holder->listener = std::make_unique<ScriptListener>(args[1]);
        holder->state->setListener(holder->listener.get());
    }
    spinebind::toScript(holder->state, &s.rval());
    s_states.push_back(std::move(holder));
    return true;
}

// Poses the skeleton from the state's current time and recomputes world transforms. It does not
// advance time.
bool js_spineTest_apply(se::CallState& s) {
    spine::AnimationState* state = nullptr;
    spine::Skeleton* skeleton = nullptr;
    if (s.args().size() != 2 || !scriptValueToNativePtr(s.args()[0], &state) ||
        !scriptValueToNativePtr(s.args()[1], &skeleton) || !state || !skeleton)
        return false;
    state->apply(*skeleton);
    skeleton->updateWorldTransform();
    return true;
}

bool js_spineTest_newBounds(se::CallState& s) {
    spine::Skeleton* skeleton = nullptr;
    if (s.args().size() != 1 || !scriptValueToNativePtr(s.args()[0], &skeleton) || skeleton == nullptr) return false;
    auto* bounds = new spine::SkeletonBounds();
    // Passing true also computes the axis-aligned bounds of the skeleton's bounding boxes.
    bounds->update(*skeleton, true);
    s_bounds.push_back(bounds);
    spinebind::toScript(bounds, &s.rval());
    return true;
}

// Erases the first element for which `match` holds. For unique_ptr lists the erase itself deletes
// the object; for raw-pointer lists the caller deletes it. It returns false for objects not made
// here, which are left untouched.
template <typename T, typename Holder, typename Match>
bool eraseOwned(std::vector<Holder>& list, T* native, Match match) {
    for (auto it = list.begin(); it != list.end(); ++it) {
        if (match(*it, native)) {
            list.erase(it);
            return true;
        }
    }
    return false;
}

// Tries skeleton, data, state and bounds in that order; the first conversion that yields a
// non-null pointer decides. The script gets false when the object is not owned here.
bool js_spineTest_free(se::CallState& s) {
    if (s.args().size() != 1) return false;
    const se::Value& v = s.args()[0];
    spine::Skeleton* skeleton = nullptr;
    spine::SkeletonData* data = nullptr;
    spine::AnimationState* state = nullptr;
    spine::SkeletonBounds* bounds = nullptr;
    bool freed = false;
    if (scriptValueToNativePtr(v, &skeleton) && skeleton) {
        freed = eraseOwned(s_skeletons, skeleton, [](spine::Skeleton* a, spine::Skeleton* b) { return a == b; });
        // The skeleton is deleted only after leaving s_skeletons, so freeAll never deletes it a
        // second time.
        if (freed) delete skeleton;
    } else if (scriptValueToNativePtr(v, &data) && data) {
        // Erasing the LoadedData deletes the data together with its atlas and texture loader.
        freed = eraseOwned(s_data, data, [](const std::unique_ptr<LoadedData>& a, spine::SkeletonData* b) {
            return a->data == b;
        });
    } else if (scriptValueToNativePtr(v, &state) && state) {
        freed = eraseOwned(s_states, state, [](const std::unique_ptr<StateHolder>& a, spine::AnimationState* b) {
            return a->state == b;
        });
    } else if (scriptValueToNativePtr(v, &bounds) && bounds) {
        freed = eraseOwned(s_bounds, bounds, [](spine::SkeletonBounds* a, spine::SkeletonBounds* b) { return a == b; });
        if (freed) delete bounds;
    }
    s.rval().setBoolean(freed);
    return true;
}

bool js_spineTest_tracked(se::CallState& s) {
    s.rval().setUint32(static_cast<uint32_t>(spinebind::trackedAttachmentCount()));
    return true;
}

bool js_spineTest_liveWrappers(se::CallState& s) {
    s.rval().setInt32(se::Object::liveObjectCount());
    return true;
}

bool js_spineTest_fixture(se::CallState& s) {
    if (s.args().size() != 1) return false;
    s.rval().setString(readFixture(s.args()[0].toDisplayString()));
    return true;
}

bool js_spineTest_fixturePath(se::CallState& s) {
    if (s.args().size() != 1) return false;
    // Only joins the path; it does not check that the file exists.
    s.rval().setString(std::string(TARVO_TEST_FIXTURES) + "/spine/" + s.args()[0].toDisplayString());
    return true;
}

// Register callback: publishes the functions below as the global `spineTest` object and arranges
// cleanup of what the current file leaves.
bool registerSpineTest(se::Object* global) {
    static const se::bind::Member kFunctions[] = {
        SE_ROW_FUNC("loadData", js_spineTest_loadData),
        SE_ROW_FUNC("emptyData", js_spineTest_emptyData),
        SE_ROW_FUNC("newSkeleton", js_spineTest_newSkeleton),
        SE_ROW_FUNC("newState", js_spineTest_newState),
        SE_ROW_FUNC("apply", js_spineTest_apply),
        SE_ROW_FUNC("newBounds", js_spineTest_newBounds),
        SE_ROW_FUNC("free", js_spineTest_free),
        SE_ROW_FUNC("tracked", js_spineTest_tracked),
        SE_ROW_FUNC("liveWrappers", js_spineTest_liveWrappers),
        SE_ROW_FUNC("fixture", js_spineTest_fixture),
        SE_ROW_FUNC("fixturePath", js_spineTest_fixturePath),
    };
    se::Object* obj = se::Object::createPlainObject();
    se::bind::defineFunctions(obj, kFunctions);
    global->setProperty("spineTest", se::Value(obj));
    // The global property now holds the object, so the reference from its creation is dropped.
    obj->decRef();
    // What a file leaves goes before the engine's objects do.
    se::ScriptEngine::getInstance()->addBeforeCleanupHook(freeAll);
    return true;
}

}  // namespace

// Each path runs in its own engine, started one after another with the same register callbacks.
// Totals accumulate across files, and the exit status comes from report(); a missing argument
// gives 2.
int main(int argc, char** argv) {
    if (argc < 2) {
        fprintf(stderr, "usage: %s file.js [more.js ...]\n", argv[0]);
        return 2;
    }
    scripttest::Totals totals;
    for (int i = 1; i < argc; ++i) {
        scripttest::runFile(
            argv[i],
            [] {
                se::ScriptEngine* engine = se::ScriptEngine::getInstance();
                engine->addRegisterCallback(register_all_tarvo2dx_editor_support);
                engine->addRegisterCallback(js_register_tarvo2dx_spine_all);
                engine->addRegisterCallback(js_register_spine_manual);
                engine->addRegisterCallback(registerSpineTest);
            },
            [] { freeAll(); }, &totals);
    }
    const int status = scripttest::report(totals);
    // The engine singleton is destroyed only after every file has run and the totals have been
    // reported.
    se::ScriptEngine::destroyInstance();
    return status;
}
