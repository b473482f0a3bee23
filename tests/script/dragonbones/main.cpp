// script_dragonbones_runner: runs tests/script/dragonbones_*.js with the
// `middleware` and `dragonBones` script namespaces registered. The engine
// factory (`dragonBones.QZFactory`) works as in the game; beside it the
// runner keeps a small runtime of its own for the tests of the pure runtime
// classes (they need armatures without a factory's registries): it parses skeleton JSON
// with the runtime's parser and builds armatures the way a factory does
// (bones parents first, constraints, slots with their display lists, child
// armatures), with a proxy that hands every dispatched event to one script
// function.
//
//   script_dragonbones_runner file.js [--runs N]
//
// Each file runs N times (default 1), each run in a freshly started engine,
// so armatures, data and script objects left live at the end of a run go
// through the engine clean-up and its DragonBones hook.
//
// Before each file the runner evaluates dragonbones/helpers.js (db, logOf,
// assertLogs, texture, loadKnight, step). Script helpers besides the shared
// ones (test, assert, assertEqual, captureLog, collectGarbage):
//   dbtest.parse(jsonText)           a DragonBonesData, or null
//   dbtest.fixture(name)             the text of tests/fixtures/dragonbones/<name>
//   dbtest.parseAtlas(jsonText)      a QZTextureAtlasData outside any factory, or null
//   dbtest.build(data, armatureName) an Armature on the runtime's clock, or null
//   dbtest.advance(seconds)          one step of the runtime (returns, events, clock)
//   dbtest.onEvent(fn)               fn(type, eventObject) for every dispatched event
//   dbtest.liveObjects()             the count of live runtime objects not in a pool
//   dbtest.clock()                   the runtime's clock
//   dbtest.hasRuntime()              whether the runner's own runtime exists
//   dbtest.fixturePath(name)         the path of tests/fixtures/dragonbones/<name>
//   dbtest.slotLists(slot)           "<display data count>,<display list length>" of a slot
#include "harness/ScriptHarness.h"

#include "editor-support/dragonbones/engine/QZTextureAtlasData.h"
#include "editor-support/dragonbones/parser/JSONDataParser.h"
#include "scripting/js-bindings/auto/jsb_tarvo2dx_dragonbones_auto.h"
#include "scripting/js-bindings/auto/jsb_tarvo2dx_editor_support_auto.h"
#include "editor-support/middleware/MiddlewareManager.h"
#include "scripting/js-bindings/manual/jsb_binding.h"
#include "scripting/js-bindings/manual/jsb_dragonbones_conversions.h"
#include "scripting/js-bindings/manual/jsb_dragonbones_manual.h"
#include "unit/dragonbones/ArmatureTestSupport.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace dragonBones;

// Hands every dispatched event to the script function of the runner.
class ScriptProxy : public dbtest::TestProxy {
public:
    void dispatchDBEvent(const std::string& type, EventObject* value) override;
};

// The runtime that script armatures run on, one per engine run.
struct Runtime {
    dbtest::TestProxy eventManager;
    DragonBones runtime{&eventManager};
    std::vector<std::unique_ptr<ScriptProxy>> proxies;
    se::Value listener;

    Armature* build(DragonBonesData* data, const std::string& name, int depth) {
        ArmatureData* armatureData = data->getArmature(name);
        if (armatureData == nullptr || depth > 6) {
            return nullptr;
        }
        proxies.push_back(std::make_unique<ScriptProxy>());
        ScriptProxy* proxy = proxies.back().get();
        proxy->listened = {EventObject::START,     EventObject::LOOP_COMPLETE,    EventObject::COMPLETE,
                           EventObject::FRAME_EVENT, EventObject::SOUND_EVENT,    EventObject::FADE_IN,
                           EventObject::FADE_IN_COMPLETE, EventObject::FADE_OUT, EventObject::FADE_OUT_COMPLETE};
        auto* armature = BaseObject::borrowObject<Armature>();
        armature->init(armatureData, proxy, proxy, &runtime);
        for (BoneData* boneData : armatureData->sortedBones) {
            BaseObject::borrowObject<Bone>()->init(boneData, armature);
        }
        for (auto& pair : armatureData->constraints) {
            auto* constraint = BaseObject::borrowObject<IKConstraint>();
            constraint->init(pair.second, armature);
            armature->_addConstraint(constraint);
        }
        for (SlotData* slotData : armatureData->sortedSlots) {
            auto* slot = BaseObject::borrowObject<dbtest::TestSlot>();
            // Like the engine slot, the slot is its own image and mesh display.
            slot->init(slotData, armature, slot, slot);
            const std::vector<DisplayData*>* displays =
                armatureData->defaultSkin != nullptr ? armatureData->defaultSkin->getDisplays(slotData->name) : nullptr;
            slot->setRawDisplayDatas(displays);
            std::vector<DisplayEntry> list;
            if (displays != nullptr) {
                for (DisplayData* displayData : *displays) {
                    if (displayData == nullptr) {
                        list.push_back({nullptr, DisplayType::Image});
                    } else if (displayData->getType() == DisplayType::Image) {
                        list.push_back({slot, DisplayType::Image});
                    } else if (displayData->getType() == DisplayType::Mesh) {
                        list.push_back({slot, DisplayType::Mesh});
                    } else if (displayData->getType() == DisplayType::Armature) {
                        list.push_back({build(data, displayData->path, depth + 1), DisplayType::Armature});
                    } else {
                        list.push_back({nullptr, displayData->getType()});
                    }
                }
            }
            slot->_setDisplayList(list);
            slot->_setDisplayIndex(slotData->displayIndex, true);
        }
        armature->invalidUpdate("", true);
        armature->advanceTime(0.0f);
        if (depth == 0) {
            runtime.getClock()->add(armature);
        }
        return armature;
    }
};

Runtime* s_runtime = nullptr;

void ScriptProxy::dispatchDBEvent(const std::string& type, EventObject* value) {
    if (s_runtime == nullptr || !s_runtime->listener.isObject()) {
        return;
    }
    se::Value function = s_runtime->listener;
    se::ValueList args;
    args.emplace_back(type);
    se::Value event;
    dbjs::nativePtrToRootedScriptValue(value, &event);
    args.push_back(event);
    function.toObject()->call(args, nullptr);
}

std::string readText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

bool js_dbtest_parse(se::CallState& s) {
    const std::string text = s.args().empty() ? std::string() : s.args()[0].toDisplayString();
    JSONDataParser parser;
    DragonBonesData* data = parser.parseDragonBonesData(text.c_str());
    return dbjs::nativePtrToRootedScriptValue(data, &s.rval());
}

bool js_dbtest_parseAtlas(se::CallState& s) {
    const std::string text = s.args().empty() ? std::string() : s.args()[0].toDisplayString();
    JSONDataParser parser;
    auto* atlas = BaseObject::borrowObject<QZTextureAtlasData>();
    if (!parser.parseTextureAtlasData(text.c_str(), *atlas)) {
        atlas->returnToPool();
        s.rval().setNull();
        return true;
    }
    return dbjs::nativePtrToRootedScriptValue(atlas, &s.rval());
}

bool js_dbtest_fixture(se::CallState& s) {
    const std::string name = s.args().empty() ? std::string() : s.args()[0].toDisplayString();
    s.rval().setString(readText(std::string(TARVO_SOURCE_DIR) + "/tests/fixtures/dragonbones/" + name));
    return true;
}

bool js_dbtest_fixturePath(se::CallState& s) {
    const std::string name = s.args().empty() ? std::string() : s.args()[0].toDisplayString();
    s.rval().setString(std::string(TARVO_SOURCE_DIR) + "/tests/fixtures/dragonbones/" + name);
    return true;
}

bool js_dbtest_build(se::CallState& s) {
    DragonBonesData* data = nullptr;
    if (s.args().size() != 2 || !scriptValueToNativePtr(s.args()[0], &data) || data == nullptr ||
        s_runtime == nullptr) {
        s.rval().setNull();
        return true;
    }
    Armature* armature = s_runtime->build(data, s.args()[1].toDisplayString(), 0);
    return dbjs::nativePtrToRootedScriptValue(armature, &s.rval());
}

bool js_dbtest_advance(se::CallState& s) {
    const float seconds = s.args().empty() ? 0.0f : static_cast<float>(s.args()[0].toNumber());
    if (s_runtime != nullptr) {
        s_runtime->runtime.advanceTime(seconds);
    }
    return true;
}

bool js_dbtest_onEvent(se::CallState& s) {
    if (s_runtime != nullptr) {
        s_runtime->listener = s.args().empty() ? se::Value() : s.args()[0];
    }
    return true;
}

bool js_dbtest_liveObjects(se::CallState& s) {
    int count = 0;
    for (BaseObject* object : BaseObject::getAllObjects()) {
        count += object->isInPool ? 0 : 1;
    }
    s.rval().setInt32(count);
    return true;
}

bool js_dbtest_clock(se::CallState& s) {
    return dbjs::nativePtrToRootedScriptValue(s_runtime != nullptr ? s_runtime->runtime.getClock() : nullptr,
                                              &s.rval());
}

bool js_dbtest_hasRuntime(se::CallState& s) {
    s.rval().setBoolean(s_runtime != nullptr);
    return true;
}

bool js_dbtest_slotLists(se::CallState& s) {
    Slot* slot = nullptr;
    if (s.args().size() != 1 || !scriptValueToNativePtr(s.args()[0], &slot) || slot == nullptr) {
        return false;
    }
    s.rval().setString(std::to_string(slot->_displayDatas.size()) + "," +
                       std::to_string(slot->getDisplayList().size()));
    return true;
}

const se::bind::Member kDbTestFunctions[] = {
    SE_ROW_FUNC("parse", js_dbtest_parse),
    SE_ROW_FUNC("fixture", js_dbtest_fixture),
    SE_ROW_FUNC("parseAtlas", js_dbtest_parseAtlas),
    SE_ROW_FUNC("build", js_dbtest_build),
    SE_ROW_FUNC("advance", js_dbtest_advance),
    SE_ROW_FUNC("onEvent", js_dbtest_onEvent),
    SE_ROW_FUNC("liveObjects", js_dbtest_liveObjects),
    SE_ROW_FUNC("clock", js_dbtest_clock),
    SE_ROW_FUNC("hasRuntime", js_dbtest_hasRuntime),
    SE_ROW_FUNC("fixturePath", js_dbtest_fixturePath),
    SE_ROW_FUNC("slotLists", js_dbtest_slotLists),
};

bool registerDbTest(se::Object* global) {
    se::Object* obj = se::bind::namespaceObject(global, "dbtest");
    se::bind::defineFunctions(obj, kDbTestFunctions);
    obj->decRef();
    return true;
}

void prepare() {
    s_runtime = new Runtime();
    // The engine factory's clean-up, and the runner's runtime after it.
    dbjs::RuntimeOwner owner;
    owner.exists = [] { return s_runtime != nullptr || dbjs::engineRuntimeOwner().exists(); };
    owner.releaseHolders = [] { dbjs::engineRuntimeOwner().releaseHolders(); };
    owner.stopSchedule = [] { dbjs::engineRuntimeOwner().stopSchedule(); };
    owner.destroy = [] {
        dbjs::engineRuntimeOwner().destroy();
        delete s_runtime;
        s_runtime = nullptr;
    };
    dbjs::setRuntimeOwner(owner);
    se::ScriptEngine* engine = se::ScriptEngine::getInstance();
    // The listener is a script function: it goes before the engine does.
    engine->addBeforeCleanupHook([] {
        if (s_runtime != nullptr) {
            s_runtime->listener.setUndefined();
        }
    });
    engine->addRegisterCallback(register_all_tarvo2dx_editor_support);
    engine->addRegisterCallback(register_all_tarvo2dx_dragonbones);
    engine->addRegisterCallback(register_all_dragonbones_manual);
    engine->addRegisterCallback(registerDbTest);
}

}  // namespace

int main(int argc, char** argv) {
    scripttest::Totals totals;
    std::vector<std::string> files;
    int runs = 1;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--runs" && i + 1 < argc) {
            runs = std::atoi(argv[++i]);
        } else {
            files.push_back(arg);
        }
    }
    for (const std::string& file : files) {
        for (int run = 0; run < runs; ++run) {
            scripttest::runFile(
                file, prepare,
                [] {
                    // A run whose engine never reached its clean-up hook.
                    if (s_runtime != nullptr) {
                        delete s_runtime;
                        s_runtime = nullptr;
                    }
                },
                &totals, TARVO_SOURCE_DIR "/tests/script/dragonbones/helpers.js");
        }
    }
    se::ScriptEngine::destroyInstance();
    tarvo2d::middleware::MiddlewareManager::destroyInstance();
    return scripttest::report(totals);
}
