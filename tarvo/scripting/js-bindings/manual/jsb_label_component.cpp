#include "scripting/js-bindings/manual/jsb_label_component.h"

#include "2d/LabelRenderer.h"

#include <string>

using tarvo2d::LabelComponent;
using tarvo2d::LabelRenderer;

namespace {

class ScriptLabelComponent final : public LabelComponent {
public:
    explicit ScriptLabelComponent(se::Object* object) : _object(object) { _object->incRef(); }
    // No script runs here (the renderer may go in a collection's finalizer).
    ~ScriptLabelComponent() override { _object->decRef(); }
    ScriptLabelComponent(const ScriptLabelComponent&) = delete;
    ScriptLabelComponent& operator=(const ScriptLabelComponent&) = delete;

    se::Object* object() const { return _object; }

    void setContentSize(float width, float height) override {
        se::Object* component = _object;
        component->incRef();
        se::Value node;
        if (component->getProperty("node", &node) && node.isObject()) {
            se::Value fn;
            if (node.toObject()->getProperty("setContentSize", &fn) && fn.isObject() && fn.toObject()->isFunction()) {
                se::ValueList args;
                args.push_back(se::Value(width));
                args.push_back(se::Value(height));
                fn.toObject()->call(args, node.toObject());
            }
        }
        component->decRef();
    }

private:
    se::Object* const _object;
};

}  // namespace

void keepLabelComponent(LabelRenderer* label, se::Object* component) {
    LabelComponent* current = label->getComponent();
    auto* held = dynamic_cast<ScriptLabelComponent*>(current);
    if (current == nullptr ? component == nullptr : held != nullptr && held->object() == component) {
        return;
    }
    ScriptLabelComponent* made = component != nullptr ? new ScriptLabelComponent(component) : nullptr;
    label->setComponent(made);
    tarvo2d::safeRelease(made);
    // The renderer's script object keeps the component's script object
    // alive (a script reference: a cycle through them is still collected).
    auto self = se::NativeObjectMap::find(label);
    if (self != se::NativeObjectMap::end()) {
        self->second->setProperty("__jsComponent", component != nullptr ? se::Value(component) : se::Value::Null);
    }
}

se::Object* labelComponentObject(const LabelRenderer* label) {
    const auto* held = dynamic_cast<const ScriptLabelComponent*>(label->getComponent());
    se::Object* object = held != nullptr ? held->object() : nullptr;
    return object != nullptr && !object->isReleased() ? object : nullptr;
}

void renderLabelFromScript(LabelRenderer* label) {
    // Property getters run script, which may replace this renderer on its
    // object (ctor) and so drop the object's reference.
    label->retain();
    std::string text;
    std::string fontPath;
    auto it = se::NativeObjectMap::find(label);
    if (it != se::NativeObjectMap::end()) {
        se::Object* self = it->second;
        self->incRef();
        se::Value value;
        // Getters may run script; the values are copied out first.
        if (self->getProperty("string", &value) && !value.isNullOrUndefined()) {
            text = value.toDisplayString();
        }
        if (self->getProperty("fontPath", &value) && !value.isNullOrUndefined()) {
            fontPath = value.toDisplayString();
        }
        self->decRef();
    }
    label->render(text, fontPath);
    label->release();
}
