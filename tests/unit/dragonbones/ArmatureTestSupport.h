// A small scene for armature tests: a recording proxy, a slot whose engine
// hooks count their calls, and a builder that makes armatures from parsed
// data the way a factory does (bones parents first, constraints, slots with
// their display lists, child armatures).
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "editor-support/dragonbones/animation/Animation.h"
#include "editor-support/dragonbones/armature/Armature.h"
#include "editor-support/dragonbones/armature/Constraint.h"
#include "editor-support/dragonbones/armature/Slot.h"
#include "editor-support/dragonbones/core/DragonBones.h"
#include "editor-support/dragonbones/model/TextureAtlasData.h"
#include "editor-support/dragonbones/parser/JSONDataParser.h"

namespace dbtest {

using namespace dragonBones;

// Skeleton data parsed from JSON text (null when the text is refused),
// returned to the pool when this goes.
struct DataHolder {
    DragonBonesData* data = nullptr;
    // The parser returns null for text it refuses, and the tests assert on that.
    explicit DataHolder(const std::string& text) {
        JSONDataParser parser;
        data = parser.parseDragonBonesData(text.c_str());
    }
    // The destructor skips null, so a refused parse is harmless here.
    ~DataHolder() {
        if (data != nullptr) {
            data->returnToPool();
        }
    }
};

// Event fields are stored as strings; armature and animation are empty when the event object
// carries none.
struct EventRecord {
    std::string type;
    std::string name;
    std::string armature;
    std::string animation;
};

// hasDBEventListener checks the listened list, the hooks log events and count update and render
// calls, and the armature given to dbInit is remembered.
class TestProxy : public IArmatureProxy {
public:
    std::vector<std::string> listened;
    // Events are logged only while log points somewhere, and log does not own the list.
    std::vector<EventRecord>* log = nullptr;
    Armature* armature = nullptr;
    int updates = 0;
    int renders = 0;
    uint32_t order = 0;

    bool hasDBEventListener(const std::string& type) const override {
        for (const auto& t : listened) {
            if (t == type) {
                return true;
            }
        }
        return false;
    }
    // The log entry keeps the event type and names only, not the event object.
    void dispatchDBEvent(const std::string& type, EventObject* value) override {
        if (log != nullptr) {
            log->push_back({type, value->name, value->armature != nullptr ? value->armature->getName() : "",
                            value->animationState != nullptr ? value->animationState->name : ""});
        }
    }
    // Only the type is kept and the callback is discarded, so listening means logging.
    void addDBEventListener(const std::string& type, const std::function<void(EventObject*)>&) override {
        listened.push_back(type);
    }
    // Removal does nothing, so a type once added stays listened for the proxy's life.
    void removeDBEventListener(const std::string&, const std::function<void(EventObject*)>&) override {}
    void dbInit(Armature* value) override { armature = value; }
    void dbClear() override { armature = nullptr; }
    void dbUpdate() override { ++updates; }
    void dbRender() override { ++renders; }
    void dispose(bool) override {}
    Armature* getArmature() const override { return armature; }
    // The animation is read through the remembered armature, so it is null before dbInit and after
    // dbClear.
    Animation* getAnimation() const override { return armature != nullptr ? armature->getAnimation() : nullptr; }
    uint32_t getRenderOrder() const override { return order; }
};

// The tag characters act as display objects, and the counters record how often the frame, mesh,
// transform, colour and dispose hooks run.
class TestSlot : public Slot {
    BIND_CLASS_TYPE_A(TestSlot);

public:
    // build uses the addresses of these two tags as the image and mesh displays for this slot.
    char rawTag = 'r';
    char meshTag = 'm';
    int transforms = 0;
    int meshes = 0;
    int colors = 0;
    int frames = 0;
    int disposed = 0;

    void _initDisplay(void*, bool) override {}
    void _disposeDisplay(void*, bool) override { ++disposed; }
    void _onUpdateDisplay() override {}
    void _addDisplay() override {}
    void _replaceDisplay(void*, bool) override {}
    void _removeDisplay() override {}
    void _updateZOrder() override {}
    void _updateFrame() override { ++frames; }
    void _updateMesh() override { ++meshes; }
    void _updateTransform() override { ++transforms; }
    void _identityTransform() override {}
    void _updateVisible() override {}
    void _updateBlendMode() override {}
    void _updateColor() override { ++colors; }

protected:
    // The slot is pooled, so counters reset with the base state; a reused slot then starts
    // counting from zero.
    void onClear() override {
        Slot::onClear();
        transforms = meshes = colors = frames = disposed = 0;
    }
};

// Owns the runtime, the proxies and the armatures it builds.
class Scene {
public:
    // The constructor's initializer list replaces this default, so the runtime gets the event
    // manager proxy.
    DragonBones runtime{nullptr};
    std::vector<std::unique_ptr<TestProxy>> proxies;
    std::vector<EventRecord> events;
    TestProxy eventManager;
    TextureAtlasData* atlas = nullptr;

    // The manager proxy logs into managerEvents, kept apart from the per-armature events list.
    Scene() : runtime(&eventManager) { eventManager.log = &managerEvents; }
    ~Scene() {
        // Everything the scene built goes back before the proxies go.
        runtime.advanceTime(0.0f);
        for (Armature* armature : built) {
            // Only top-level armatures are tracked; ones already pooled or without armature data
            // are skipped.
            if (!armature->isInPool && armature->getArmatureData() != nullptr) {
                armature->returnToPool();
            }
        }
        // A second step processes the work that the returns above leave for the runtime.
        runtime.advanceTime(0.0f);
    }
    std::vector<EventRecord> managerEvents;

    // The cast holds only for armatures built by this scene, whose proxies are TestProxy.
    TestProxy* proxyOf(Armature* armature) { return static_cast<TestProxy*>(armature->getProxy()); }

    // Recursion through child-armature displays stops past depth 6, giving a null child, and only
    // calls with top set are recorded for cleanup.
    Armature* build(DragonBonesData* data, const std::string& name, bool top = true, int depth = 0) {
        ArmatureData* armatureData = data->getArmature(name);
        // Child armatures may name their own ancestors in hostile data.
        if (armatureData == nullptr || depth > 6) {
            return nullptr;
        }
        proxies.push_back(std::make_unique<TestProxy>());
        TestProxy* proxy = proxies.back().get();
        proxy->log = &events;
        // Each proxy listens to all nine event types, so every dispatched event reaches the shared
        // events log.
        proxy->listened = {EventObject::START, EventObject::LOOP_COMPLETE, EventObject::COMPLETE,
                           EventObject::FRAME_EVENT, EventObject::SOUND_EVENT, EventObject::FADE_IN,
                           EventObject::FADE_IN_COMPLETE, EventObject::FADE_OUT, EventObject::FADE_OUT_COMPLETE};
        auto* armature = BaseObject::borrowObject<Armature>();
        armature->init(armatureData, proxy, proxy, &runtime);
        for (BoneData* boneData : armatureData->sortedBones) {
            // sortedBones is the order the bones are made in; each bone links itself to the
            // armature.
            BaseObject::borrowObject<Bone>()->init(boneData, armature);
        }
        for (auto& pair : armatureData->constraints) {
            // Every constraint in the data is made as an IK constraint.
            auto* constraint = BaseObject::borrowObject<IKConstraint>();
            constraint->init(pair.second, armature);
            armature->_addConstraint(constraint);
        }
        for (SlotData* slotData : armatureData->sortedSlots) {
            auto* slot = BaseObject::borrowObject<TestSlot>();
            slot->init(slotData, armature, &slot->rawTag, &slot->meshTag);
            // Display data comes only from the default skin, looked up by slot name; without one
            // the list stays empty.
            const std::vector<DisplayData*>* displays =
                armatureData->defaultSkin != nullptr ? armatureData->defaultSkin->getDisplays(slotData->name) : nullptr;
            slot->setRawDisplayDatas(displays);
            std::vector<DisplayEntry> list;
            if (displays != nullptr) {
                for (DisplayData* displayData : *displays) {
                    if (displayData == nullptr) {
                        // A null data entry still takes a place in the list, which keeps display
                        // indices lined up with the data.
                        list.push_back({nullptr, DisplayType::Image});
                        continue;
                    }
                    switch (displayData->getType()) {
                        case DisplayType::Image:
                            if (atlas != nullptr) {
                                // With an atlas set, the texture is looked up by the display's
                                // path and written into the shared display data.
                                static_cast<ImageDisplayData*>(displayData)->texture = atlas->getTexture(displayData->path);
                            }
                            list.push_back({&slot->rawTag, DisplayType::Image});
                            break;
                        case DisplayType::Mesh:
                            list.push_back({&slot->meshTag, DisplayType::Mesh});
                            break;
                        case DisplayType::Armature: {
                            // The child is built from the armature named by the display's path,
                            // one level deeper, and may be null.
                            Armature* child = build(data, displayData->path, false, depth + 1);
                            list.push_back({child, DisplayType::Armature});
                            break;
                        }
                        default:
                            // Other display types get a null object but keep their type.
                            list.push_back({nullptr, displayData->getType()});
                            break;
                    }
                }
            }
            slot->_setDisplayList(list);
            // The slot shows the data's display index; the second argument is true.
            slot->_setDisplayIndex(slotData->displayIndex, true);
        }
        // A forced full update plus a zero-length step solves bones, constraints and slots, so
        // callers read a posed armature straight away.
        armature->invalidUpdate("", true);
        armature->advanceTime(0.0f);
        if (top) {
            built.push_back(armature);
        }
        return armature;
    }

private:
    std::vector<Armature*> built;
};

}  // namespace dbtest
