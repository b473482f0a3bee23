/*
 * Adds hand-written members to generated engine classes and namespaces, with
 * registerEngineManualBindings as the single entry that wires them all. PlistParser.parse turns
 * property-list XML into JSON text through a shared SAX delegate and then into a script object.
 * FileUtils, CanvasRenderingContext2D and LabelRenderer get extra prototype members, Device gets a
 * motion reader, jsb gets onError and a field-layout description, and sys gets a localStorage
 * object over the native store. Objects the bindings keep between calls are rooted, and
 * before-cleanup hooks give back the motion array and the error handler and free the store.
 */
#include "scripting/js-bindings/manual/jsb_tarvo2dx_manual.h"

#include "2d/CanvasRenderingContext2D.h"
#include "2d/LabelRenderer.h"
#include "base/JsonText.h"
#include "base/LocalStorage.h"
#include "base/SAXParser.h"
#include "platform/Device.h"
#include "platform/FileUtils.h"
#include "renderer/scene/TypedArraySlot.h"
#include "scripting/js-bindings/auto/jsb_tarvo2dx_auto.h"
#include "scripting/js-bindings/jswrapper/HeldFunction.h"
#include "scripting/js-bindings/manual/jsb_binding.h"
#include "scripting/js-bindings/manual/jsb_conversions.h"
#include "scripting/js-bindings/manual/jsb_label_component.h"

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

using tarvo2d::appendJsonString;
using tarvo2d::CanvasRenderingContext2D;
using tarvo2d::FileUtils;
using tarvo2d::LabelRenderer;

namespace {

// ---- property lists ---------------------------------------------------------------

// A JSON number: -?(0|[1-9][0-9]*)(\.[0-9]+)?([eE][+-]?[0-9]+)?
bool isJsonNumber(const std::string& text) {
    // Walks the text once with index i. It accepts an optional minus, then either a single 0 or
    // one or more digits, then an optional fraction and an optional exponent, and finally requires
    // that nothing is left. "-0.5e+3" passes. "01" stops after the 0 with i at 1 of 2 and fails,
    // and "", "1." and ".5" fail too.
    size_t i = 0;
    const size_t n = text.size();
    // Consumes a run of digits and reports whether it had at least one.
    const auto digits = [&]() {
        const size_t start = i;
        while (i < n && text[i] >= '0' && text[i] <= '9') ++i;
        return i > start;
    };
    if (i < n && text[i] == '-') ++i;
    if (i < n && text[i] == '0') {
        ++i;
    } else if (!digits()) {
        return false;
    }
    if (i < n && text[i] == '.') {
        ++i;
        if (!digits()) return false;
    }
    if (i < n && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        if (i < n && (text[i] == '+' || text[i] == '-')) ++i;
        if (!digits()) return false;
    }
    return i == n;
}

// Strips leading and trailing spaces, tabs, CR and LF: " 12" followed by a newline gives "12", and
// an all-blank text gives an empty string.
std::string trimmed(const std::string& text) {
    const char* blanks = " \t\r\n";
    const size_t first = text.find_first_not_of(blanks);
    if (first == std::string::npos) return std::string();
    const size_t last = text.find_last_not_of(blanks);
    return text.substr(first, last - first + 1);
}

class JSPlistDelegator : public tarvo2d::SAXDelegator {
public:
    // Created on first use and never deleted, so the delegate lives until the process exits.
    static JSPlistDelegator* getInstance() {
        static JSPlistDelegator* instance = new JSPlistDelegator();
        return instance;
    }

    // This parser serves only as the native behind the script PlistParser object; parsing itself
    // runs on a fresh parser in each call.
    tarvo2d::SAXParser* getParser() { return &_parser; }

    // The JSON text of a property list; empty when a value cannot be one.
    std::string parseText(const std::string& xml) {
        // The delegate is shared, so every run starts from cleared state.
        _result.clear();
        _current.clear();
        _storing = false;
        _failed = false;
        // A new parser each time, with this delegate receiving its element events.
        tarvo2d::SAXParser parser;
        parser.init("UTF-8");
        parser.setDelegator(this);
        parser.parse(xml.data(), xml.size());
        std::string result;
        result.swap(_result);
        // A real or integer whose text is not a JSON number makes the whole result empty, even
        // though JSON was built around it.
        if (_failed) {
            return std::string();
        }
        return result;
    }

    // The same for a file (its full path through the search paths).
    std::string parseFile(const std::string& path) {
        return parseText(FileUtils::getInstance()->getStringFromFile(path));
    }

    // Each element start adds a comma unless the text so far ends with an opener or a colon, which
    // separates array items and dictionary pairs. For
    // <dict><key>a</key><integer>1</integer><key>b</key><true/></dict> this gives '{', "a":, 1, a
    // comma before the second key, "b":true and '}', that is {"a":1,"b":true}.
    void startElement(void*, const char* name, const char**) override {
        _storing = true;
        _current.clear();
        if (!_result.empty()) {
            const char last = _result.back();
            if (last != '{' && last != '[' && last != ':') {
                _result.push_back(',');
            }
        }
        if (std::strcmp(name, "dict") == 0) {
            _result.push_back('{');
        } else if (std::strcmp(name, "array") == 0) {
            _result.push_back('[');
        }
    }

    // Text is collected only between an element's start and its own end, so whitespace between
    // elements is dropped. Element names not handled below add nothing.
    void endElement(void*, const char* name) override {
        _storing = false;
        if (std::strcmp(name, "dict") == 0) {
            _result.push_back('}');
        } else if (std::strcmp(name, "array") == 0) {
            _result.push_back(']');
        } else if (std::strcmp(name, "key") == 0) {
            appendJsonString(&_result, _current);
            _result.push_back(':');
        } else if (std::strcmp(name, "string") == 0 || std::strcmp(name, "date") == 0 ||
                   std::strcmp(name, "data") == 0) {
            // String text is kept exactly, spaces included; date and data text is trimmed first.
            appendJsonString(&_result, std::strcmp(name, "string") == 0 ? _current : trimmed(_current));
        } else if (std::strcmp(name, "true") == 0 || std::strcmp(name, "false") == 0) {
            _result.append(name);
        } else if (std::strcmp(name, "real") == 0 || std::strcmp(name, "integer") == 0) {
            const std::string number = trimmed(_current);
            if (isJsonNumber(number)) {
                _result.append(number);
            } else {
                _failed = true;
            }
        }
    }

    // One element's text may arrive in several pieces, so it is appended rather than assigned.
    void textHandler(void*, const char* s, int len) override {
        if (_storing && s != nullptr && len > 0) {
            _current.append(s, static_cast<size_t>(len));
        }
    }

private:
    JSPlistDelegator() = default;

    tarvo2d::SAXParser _parser;
    std::string _result;
    bool _storing = false;
    bool _failed = false;
    std::string _current;
};

// Wraps the shared parser in its script class, so later calls return the same object.
bool js_PlistParser_getInstance(se::CallState& s) {
    tarvo2d::SAXParser* parser = JSPlistDelegator::getInstance()->getParser();
    bool created = false;
    if (!se::bind::wrapWithClass(parser, js_engine_PlistParser_class, &s.rval(), &created)) {
        se::bind::reportBadArguments(SE_BIND_SITE(js_PlistParser_getInstance));
        return false;
    }
    // The object is rooted when it is newly made or was found unrooted, so it survives collection
    // between calls.
    if (s.rval().isObject() && (created || !s.rval().toObject()->isRooted())) {
        s.rval().toObject()->root();
    }
    return true;
}

bool js_PlistParser_parse(se::CallState& s) {
    const se::ValueList& args = s.args();
    if (args.size() != 1) {
        SE_REPORT_ERROR("js_PlistParser_parse : wrong number of arguments: %d, was expecting %d",
                        static_cast<int>(args.size()), 1);
        return false;
    }
    std::string xml;
    seval_to_std_string(args[0], &xml);
    // Parsed with the shared delegate. Empty JSON text, whether from a failed number or from input
    // that holds no values, yields null instead of an object.
    const std::string json = JSPlistDelegator::getInstance()->parseText(xml);
    se::Object* parsed = json.empty() ? nullptr : se::Object::createJSONObject(json);
    if (parsed == nullptr) {
        s.rval().setNull();
        return true;
    }
    s.rval().setObject(parsed);
    // The result value now holds the object, so the reference from its creation is dropped.
    parsed->decRef();
    return true;
}

// ---- FileUtils.listFilesRecursively --------------------------------------------------

bool js_engine_FileUtils_listFilesRecursively(se::CallState& s) {
    const se::bind::Site site = SE_BIND_SITE(js_engine_FileUtils_listFilesRecursively);
    auto* self = se::bind::nativeThis<FileUtils>(s, site);
    if (self == nullptr) {
        return false;
    }
    const se::ValueList& args = s.args();
    if (args.size() != 2) {
        se::bind::reportArgumentCount(site, args.size(), 2);
        return false;
    }
    std::string dir;
    // The detach stamp is read before the argument is converted. If it moved during the
    // conversion, a native was detached meanwhile, and self is used only if it is still in the
    // native object map.
    const uint64_t stamp = se::bind::s_detachStamp;
    seval_to_std_string(args[0], &dir);
    if (stamp != se::bind::s_detachStamp && se::NativeObjectMap::find(self) == se::NativeObjectMap::end()) {
        se::bind::reportInvalidNative(site);
        return false;
    }
    std::vector<std::string> files;
    // The directory is listed before the second argument is checked.
    self->listFilesRecursively(dir, &files);
    if (!args[1].isObject() || !args[1].toObject()->isArray()) {
        SE_PRECONDITION_FAIL_("js_engine_FileUtils_listFilesRecursively",
                              "js_engine_FileUtils_listFilesRecursively : 2nd argument should be an Array");
        return false;
    }
    se::Object* array = args[1].toObject();
    for (size_t i = 0; i < files.size(); ++i) {
        array->setArrayElement(static_cast<uint32_t>(i), se::Value(files[i]));
    }
    // Setting length after the elements cuts off whatever the array held beyond them: an array of
    // 5 given 2 files ends with length 2.
    array->setProperty("length", se::Value(static_cast<uint32_t>(files.size())));
    return true;
}

// ---- canvas context properties ------------------------------------------------------

// The property bindings' message lines read "js_#cls_get_#property" and
// "js_#cls_set_#property" as written, whatever the property; the location
// line names the binding itself.
se::bind::Site canvasSite(const char* name, int line) {
    // Eleven is the length of "js_cls_get_", so every getter name picks the getter message and
    // every other name the setter message, as with "js_cls_get_font" and "js_cls_set_font".
    const bool getter = std::strncmp(name, "js_cls_get_", 11) == 0;
    return se::bind::Site{name, __FILE__, line, getter ? "js_#cls_get_#property" : "js_#cls_set_#property"};
}

// Returns null, after reporting, when the script object has no valid native.
CanvasRenderingContext2D* canvasThis(se::CallState& s, const char* name) {
    return se::bind::nativeThis<CanvasRenderingContext2D>(s, canvasSite(name, __LINE__));
}

// The getter is a template argument, so each property gets its own instantiation with no runtime
// dispatch.
template <const std::string& (CanvasRenderingContext2D::*Get)() const>
bool canvasGetText(se::CallState& s, const char* name) {
    CanvasRenderingContext2D* self = canvasThis(s, name);
    if (self == nullptr) {
        return false;
    }
    s.rval().setString((self->*Get)());
    return true;
}

template <float (CanvasRenderingContext2D::*Get)() const>
bool canvasGetNumber(se::CallState& s, const char* name) {
    CanvasRenderingContext2D* self = canvasThis(s, name);
    if (self == nullptr) {
        return false;
    }
    s.rval().setFloat((self->*Get)());
    return true;
}

template <void (CanvasRenderingContext2D::*Set)(const std::string&)>
bool canvasSetText(se::CallState& s, const char* name) {
    CanvasRenderingContext2D* self = canvasThis(s, name);
    if (self == nullptr) {
        return false;
    }
    if (s.args().size() != 1) {
        se::bind::reportArgumentCount(se::bind::Site{name, __FILE__, __LINE__}, s.args().size(), 1);
        return false;
    }
    std::string text;
    const uint64_t stamp = se::bind::s_detachStamp;
    seval_to_std_string(s.args()[0], &text);
    // Same stamp check as in listFilesRecursively: self is refused if a native was detached while
    // the text was converted and self is no longer mapped.
    if (stamp != se::bind::s_detachStamp && se::NativeObjectMap::find(self) == se::NativeObjectMap::end()) {
        se::bind::reportInvalidNative(canvasSite(name, __LINE__));
        return false;
    }
    (self->*Set)(text);
    return true;
}

template <void (CanvasRenderingContext2D::*Set)(float)>
bool canvasSetNumber(se::CallState& s, const char* name) {
    CanvasRenderingContext2D* self = canvasThis(s, name);
    if (self == nullptr) {
        return false;
    }
    if (s.args().size() != 1) {
        se::bind::reportArgumentCount(se::bind::Site{name, __FILE__, __LINE__}, s.args().size(), 1);
        return false;
    }
    float value = 0.0f;
    // A value that does not convert to a float is reported and leaves the property unchanged.
    if (!seval_to_float(s.args()[0], &value)) {
        se::bind::reportBadArguments(canvasSite(name, __LINE__));
        return false;
    }
    (self->*Set)(value);
    return true;
}

// Each use defines js_cls_get_<prop> and js_cls_set_<prop>, the names the member table below
// refers to; the string passed on is that binding's own name, used for its error sites.
#define CANVAS_TEXT_PROPERTY(prop, getter, setter)                                                   \
    bool js_cls_get_##prop(se::CallState& s) {                                                       \
        return canvasGetText<&CanvasRenderingContext2D::getter>(s, "js_cls_get_" #prop);            \
    }                                                                                                \
    bool js_cls_set_##prop(se::CallState& s) {                                                       \
        return canvasSetText<&CanvasRenderingContext2D::setter>(s, "js_cls_set_" #prop);            \
    }
#define CANVAS_NUMBER_PROPERTY(prop, getter, setter)                                                 \
    bool js_cls_get_##prop(se::CallState& s) {                                                       \
        return canvasGetNumber<&CanvasRenderingContext2D::getter>(s, "js_cls_get_" #prop);          \
    }                                                                                                \
    bool js_cls_set_##prop(se::CallState& s) {                                                       \
        return canvasSetNumber<&CanvasRenderingContext2D::setter>(s, "js_cls_set_" #prop);          \
    }

CANVAS_NUMBER_PROPERTY(_width, getWidth, setWidth)
CANVAS_NUMBER_PROPERTY(_height, getHeight, setHeight)
CANVAS_NUMBER_PROPERTY(lineWidth, getLineWidth, setLineWidth)
CANVAS_TEXT_PROPERTY(lineJoin, getLineJoin, setLineJoin)
CANVAS_TEXT_PROPERTY(lineCap, getLineCap, setLineCap)
CANVAS_TEXT_PROPERTY(font, getFont, setFont)
CANVAS_TEXT_PROPERTY(textAlign, getTextAlign, setTextAlign)
CANVAS_TEXT_PROPERTY(textBaseline, getTextBaseline, setTextBaseline)
CANVAS_TEXT_PROPERTY(fillStyle, getFillStyle, setFillStyle)
CANVAS_TEXT_PROPERTY(strokeStyle, getStrokeStyle, setStrokeStyle)
CANVAS_TEXT_PROPERTY(globalCompositeOperation, getGlobalCompositeOperation, setGlobalCompositeOperation)

// The canvas's buffer callback: the function lives as long as the context's
// script object (attached to it); each call gets a Uint8Array copy of the
// pixels (null when empty) with the context's script object as `this`.
void callCanvasBufferCallback(const std::shared_ptr<se::HeldFunction>& function, CanvasRenderingContext2D* context,
                              const tarvo2d::Data& data) {
    // The context's script object is looked up on each call, so a context whose object is gone or
    // released gets no call.
    auto found = se::NativeObjectMap::find(context);
    if (found == se::NativeObjectMap::end() || found->second->isReleased()) {
        return;
    }
    function->invoke(nullptr, found->second, data);
}

bool js_CanvasRenderingContext2D_setCanvasBufferUpdatedCallback(se::CallState& s) {
    const se::bind::Site site = SE_BIND_SITE(js_CanvasRenderingContext2D_setCanvasBufferUpdatedCallback);
    CanvasRenderingContext2D* self = se::bind::nativeThis<CanvasRenderingContext2D>(s, site);
    if (self == nullptr) {
        return false;
    }
    if (s.args().size() != 1) {
        se::bind::reportArgumentCount(site, s.args().size(), 1);
        return false;
    }
    se::Object* thisObject = s.thisObject();
    // The function kept before is let go.
    se::Value previous;
    // The earlier function is found through the hidden property and detached, so the context's
    // object no longer keeps it alive.
    if (thisObject->getProperty("__canvasBufferCallback", &previous) && previous.isObject()) {
        thisObject->detachObject(previous.toObject());
    }
    const se::Value& arg = s.args()[0];
    // A function is attached to the context's object and also stored under the hidden property for
    // the next replacement; anything else clears both the property and the native callback.
    if (arg.isObject() && arg.toObject()->isFunction()) {
        se::Object* function = arg.toObject();
        thisObject->attachObject(function);
        thisObject->setProperty("__canvasBufferCallback", arg);
        auto held = se::HeldFunction::make(arg, se::HeldFunction::Keep::kCounted);
        // The call may replace this callback: the arguments are copies.
        self->setCanvasBufferUpdatedCallback([held, self](const tarvo2d::Data& data) {
            const std::shared_ptr<se::HeldFunction> function = held;
            callCanvasBufferCallback(function, self, data);
        });
    } else {
        thisObject->setProperty("__canvasBufferCallback", se::Value::Undefined);
        self->setCanvasBufferUpdatedCallback(nullptr);
    }
    return true;
}

bool js_CanvasRenderingContext2D_setPremultiply(se::CallState& s) {
    const se::bind::Site site = SE_BIND_SITE(js_CanvasRenderingContext2D_setPremultiply);
    CanvasRenderingContext2D* self = se::bind::nativeThis<CanvasRenderingContext2D>(s, site);
    if (self == nullptr) {
        return false;
    }
    if (s.args().size() != 1) {
        se::bind::reportArgumentCount(site, s.args().size(), 1);
        return false;
    }
    bool premultiply = false;
    // The conversion result is not checked, so premultiply stays false when it fails.
    seval_to_boolean(s.args()[0], &premultiply);
    self->setPremultiply(premultiply);
    return true;
}

const se::bind::Member kCanvasManualMembers[] = {
    SE_ROW_PROPERTY_FUNCS("_width", js_cls_get__width, js_cls_set__width),
    SE_ROW_PROPERTY_FUNCS("_height", js_cls_get__height, js_cls_set__height),
    SE_ROW_PROPERTY_FUNCS("lineWidth", js_cls_get_lineWidth, js_cls_set_lineWidth),
    SE_ROW_PROPERTY_FUNCS("lineJoin", js_cls_get_lineJoin, js_cls_set_lineJoin),
    SE_ROW_PROPERTY_FUNCS("lineCap", js_cls_get_lineCap, js_cls_set_lineCap),
    SE_ROW_PROPERTY_FUNCS("font", js_cls_get_font, js_cls_set_font),
    SE_ROW_PROPERTY_FUNCS("textAlign", js_cls_get_textAlign, js_cls_set_textAlign),
    SE_ROW_PROPERTY_FUNCS("textBaseline", js_cls_get_textBaseline, js_cls_set_textBaseline),
    SE_ROW_PROPERTY_FUNCS("fillStyle", js_cls_get_fillStyle, js_cls_set_fillStyle),
    SE_ROW_PROPERTY_FUNCS("strokeStyle", js_cls_get_strokeStyle, js_cls_set_strokeStyle),
    SE_ROW_PROPERTY_FUNCS("globalCompositeOperation", js_cls_get_globalCompositeOperation,
                          js_cls_set_globalCompositeOperation),
    SE_ROW_FUNC("_setCanvasBufferUpdatedCallback", js_CanvasRenderingContext2D_setCanvasBufferUpdatedCallback),
    SE_ROW_FUNC("_setPremultiply", js_CanvasRenderingContext2D_setPremultiply),
};

// ---- label renderer ------------------------------------------------------------------

bool js_engine_LabelRenderer_init(se::CallState& s) {
    const se::bind::Site site = SE_BIND_SITE(js_engine_LabelRenderer_init);
    LabelRenderer* self = se::bind::nativeThis<LabelRenderer>(s, site);
    if (self == nullptr) {
        return false;
    }
    // The single argument must be an object; it is handed to keepLabelComponent with the renderer.
    if (s.args().size() != 1 || !s.args()[0].isObject()) {
        se::bind::reportArgumentCount(site, s.args().size(), 1);
        return false;
    }
    se::Object* thisObject = s.thisObject();
    // A default config, and a layout with centred anchors, shadow blur -1 and both alignments 1,
    // seed the two records.
    const tarvo2d::LabelRendererConfig config;
    tarvo2d::LabelLayoutInfo layout;
    layout.anchorX = 0.5f;
    layout.anchorY = 0.5f;
    layout.shadowBlur = -1;
    layout.valign = 1;
    layout.halign = 1;
    // Each buffer is made from a record's bytes and size, so script and native read one memory
    // layout, the one that _cfgFields and _layoutFields describe.
    se::Object* cfgBuffer = se::Object::createArrayBufferObject(&config, sizeof(config));
    se::Object* layoutBuffer = se::Object::createArrayBufferObject(&layout, sizeof(layout));
    bool ok = cfgBuffer != nullptr && layoutBuffer != nullptr;
    if (ok) {
        // Stored on the script object, which keeps the buffers alive after their creation
        // references are dropped below.
        thisObject->setProperty("_cfg", se::Value(cfgBuffer));
        thisObject->setProperty("_layout", se::Value(layoutBuffer));
        {
            // The slots get back the records held before, dropped here.
            tarvo2d::renderer::TypedArraySlot cfgRecord;
            tarvo2d::renderer::TypedArraySlot layoutRecord;
            cfgRecord.setArrayBuffer(cfgBuffer);
            layoutRecord.setArrayBuffer(layoutBuffer);
            // The renderer's init result decides the call's result.
            ok = self->init(cfgRecord, layoutRecord);
        }
        keepLabelComponent(self, s.args()[0].toObject());
    }
    // Dropped whether or not init ran; when only one buffer could be made, that one is still
    // released.
    if (cfgBuffer != nullptr) cfgBuffer->decRef();
    if (layoutBuffer != nullptr) layoutBuffer->decRef();
    if (!ok) {
        se::bind::reportBadArguments(site);
    }
    return ok;
}

const se::bind::Member kLabelRendererManualMembers[] = {
    SE_ROW_FUNC("init", js_engine_LabelRenderer_init),
};

const se::bind::Member kFileUtilsManualMembers[] = {
    SE_ROW_FUNC("listFilesRecursively", js_engine_FileUtils_listFilesRecursively),
};

struct FieldDescription {
    const char* name;
    const char* type;
    size_t offset;
    size_t size;
};

// Builds a JSON object keyed by field name, with commas between entries: a float named fontSize at
// offset 4 with size 4 becomes "fontSize": {"type": "float","offset": 4,"size": 4}. An entry
// longer than the 160-byte line buffer is cut short by snprintf.
std::string describeFields(const FieldDescription* fields, size_t count) {
    std::string text = "{";
    for (size_t i = 0; i < count; ++i) {
        char line[160];
        std::snprintf(line, sizeof(line), "%s\"%s\": {\"type\": \"%s\",\"offset\": %zu,\"size\": %zu}",
                      i == 0 ? "" : ",", fields[i].name, fields[i].type, fields[i].offset, fields[i].size);
        text += line;
    }
    text += "}";
    return text;
}

// offsetof and sizeof take offsets and sizes from the structs themselves, so the descriptions
// follow any change in their layout.
#define CFG_FIELD(name, type) {#name, type, offsetof(tarvo2d::LabelRendererConfig, name), sizeof(tarvo2d::LabelRendererConfig::name)}
#define LAYOUT_FIELD(name, type) {#name, type, offsetof(tarvo2d::LabelLayoutInfo, name), sizeof(tarvo2d::LabelLayoutInfo::name)}

bool describeLabelRendererLayout(se::Object* global) {
    // Without the LabelRenderer class there is nothing to describe, and the call still succeeds.
    if (js_engine_LabelRenderer_class == nullptr) {
        return true;
    }
    static const FieldDescription kConfig[] = {
        CFG_FIELD(updateFlags, "int32"),
        CFG_FIELD(fontSize, "float"),
        CFG_FIELD(fontSizeRetina, "float"),
    };
    static const FieldDescription kLayout[] = {
        LAYOUT_FIELD(lineHeight, "float"),   LAYOUT_FIELD(outlineSize, "float"), LAYOUT_FIELD(spaceX, "float"),
        LAYOUT_FIELD(width, "float"),        LAYOUT_FIELD(height, "float"),      LAYOUT_FIELD(anchorX, "float"),
        LAYOUT_FIELD(anchorY, "float"),      LAYOUT_FIELD(shadowX, "float"),     LAYOUT_FIELD(shadowY, "float"),
        LAYOUT_FIELD(shadowBlur, "int32"),   LAYOUT_FIELD(shadowColor, "Color4B"), LAYOUT_FIELD(color, "Color4B"),
        LAYOUT_FIELD(outlineColor, "Color4B"), LAYOUT_FIELD(wrap, "bool"),       LAYOUT_FIELD(bold, "bool"),
        LAYOUT_FIELD(italic, "bool"),        LAYOUT_FIELD(underline, "bool"),    LAYOUT_FIELD(valign, "int8"),
        LAYOUT_FIELD(halign, "int8"),        LAYOUT_FIELD(overflow, "int8"),
    };
    se::Object* jsb = se::bind::namespaceObject(global, "jsb");
    // Set to true unconditionally here.
    jsb->setProperty("__isLittleEndian__", se::Value(true));
    jsb->decRef();
    // On the constructor when the class is first reached.
    js_engine_LabelRenderer_class->extendWhenMade(
        se::ScriptClass::ExtendTarget::kConstructor,
        [](se::Object* ctor, const void*, size_t) {
            // Each description is parsed from the generated text; when parsing fails the property
            // is simply not set.
            const auto describe = [ctor](const char* name, const FieldDescription* fields, size_t count) {
                se::Object* description = se::Object::createJSONObject(describeFields(fields, count));
                if (description != nullptr) {
                    ctor->setProperty(name, se::Value(description));
                    description->decRef();
                }
            };
            describe("_cfgFields", kConfig, sizeof(kConfig) / sizeof(kConfig[0]));
            describe("_layoutFields", kLayout, sizeof(kLayout) / sizeof(kLayout[0]));
        },
        nullptr, 0);
    return true;
}

// ---- device motion -----------------------------------------------------------------

se::Object* s_motionArray = nullptr;

bool js_Device_getDeviceMotionValue(se::CallState& s) {
    // The array is made and rooted once, then reused. Every call overwrites the same nine
    // elements, so an array kept from an earlier call shows the newest values.
    if (s_motionArray == nullptr) {
        s_motionArray = se::Object::createArrayObject(9);
        if (s_motionArray == nullptr) {
            // A creation failure returns false without a reported error.
            return false;
        }
        s_motionArray->root();
    }
    const tarvo2d::Device::MotionValue& m = tarvo2d::Device::getDeviceMotionValue();
    // Order: acceleration x, y, z, then acceleration with gravity x, y, z, then rotation rate
    // alpha, beta, gamma.
    const float values[9] = {m.accelerationX,
                             m.accelerationY,
                             m.accelerationZ,
                             m.accelerationIncludingGravityX,
                             m.accelerationIncludingGravityY,
                             m.accelerationIncludingGravityZ,
                             m.rotationRateAlpha,
                             m.rotationRateBeta,
                             m.rotationRateGamma};
    for (uint32_t i = 0; i < 9; ++i) {
        s_motionArray->setArrayElement(i, se::Value(values[i]));
    }
    s.rval().setObject(s_motionArray);
    return true;
}

// Runs at engine clean-up; the pointer is nulled so the next engine builds a new array.
void releaseMotionArray() {
    if (s_motionArray != nullptr) {
        s_motionArray->unroot();
        s_motionArray->decRef();
        s_motionArray = nullptr;
    }
}

// ---- jsb.onError ----------------------------------------------------------------------

// The handler, rooted until it is replaced or the engine is cleaned up.
std::shared_ptr<se::HeldFunction> s_onErrorFunction;

void releaseOnError() {
    // The engine's callback is removed before the function is released, so no exception arriving
    // later can reach a released handler.
    se::ScriptEngine::getInstance()->setScriptExceptionCallback(nullptr);
    s_onErrorFunction.reset();
}

bool js_jsb_onError(se::CallState& s) {
    const se::ValueList& args = s.args();
    if (args.size() != 1 || !args[0].isObject() || !args[0].toObject()->isFunction()) {
        SE_REPORT_ERROR("expect 1 arguments of Function type, %d provided", static_cast<int>(args.size()));
        return false;
    }
    // The function it replaces is let go (once its running call, if any, is over).
    s_onErrorFunction = se::HeldFunction::make(args[0], se::HeldFunction::Keep::kRooted);
    se::ScriptEngine::getInstance()->setScriptExceptionCallback(
        [](const char* location, const char* message, const char* stack) {
            // An error thrown by the handler itself is not handed back to it.
            static bool s_inHandler = false;
            // This copy of the shared pointer keeps the handler alive for the whole call, even if
            // it calls onError and replaces itself.
            const std::shared_ptr<se::HeldFunction> fn = s_onErrorFunction;
            // Without a handler, or while the handler is running, the error is not passed on.
            if (fn == nullptr || s_inHandler) {
                return;
            }
            s_inHandler = true;
            // A null location, message or stack reaches the handler as an empty string.
            fn->invoke(nullptr, nullptr, location != nullptr ? location : "", message != nullptr ? message : "",
                       stack != nullptr ? stack : "");
            s_inHandler = false;
        });
    return true;
}

// ---- sys.localStorage ------------------------------------------------------------------

bool JSB_localStorageGetItem(se::CallState& s) {
    if (s.args().size() != 1) {
        SE_REPORT_ERROR("Invalid number of arguments");
        return false;
    }
    std::string key;
    seval_to_std_string(s.args()[0], &key);
    std::string value;
    // A key that is not in the store gives null, not an empty string.
    if (::localStorageGetItem(key, &value)) {
        s.rval().setString(value);
    } else {
        s.rval().setNull();
    }
    return true;
}

bool JSB_localStorageSetItem(se::CallState& s) {
    if (s.args().size() != 2) {
        SE_REPORT_ERROR("Invalid number of arguments");
        return false;
    }
    std::string key;
    std::string value;
    seval_to_std_string(s.args()[0], &key);
    seval_to_std_string(s.args()[1], &value);
    // The texts arrive whole; a key or value the store cannot hold as given
    // (a lone surrogate) is refused there, and the refusal throws, as a web
    // page's store throws when it cannot take an item.
    if (!::localStorageSetItem(key, value)) {
        se::bind::throwScriptError(SE_BIND_SITE(JSB_localStorageSetItem),
                                   "the item was not stored (a key or value that is not whole text, or the "
                                   "store failed); the old item is kept");
    }
    return true;
}

bool JSB_localStorageRemoveItem(se::CallState& s) {
    if (s.args().size() != 1) {
        SE_REPORT_ERROR("Invalid number of arguments");
        return false;
    }
    std::string key;
    seval_to_std_string(s.args()[0], &key);
    ::localStorageRemoveItem(key);
    return true;
}

bool JSB_localStorageClear(se::CallState& s) {
    if (!s.args().empty()) {
        SE_REPORT_ERROR("Invalid number of arguments");
        return false;
    }
    ::localStorageClear();
    return true;
}

bool JSB_localStorageKey(se::CallState& s) {
    if (s.args().size() != 1) {
        SE_REPORT_ERROR("Invalid number of arguments");
        return false;
    }
    const se::Value& arg = s.args()[0];
    int32_t index = 0;
    // A boolean counts as 0 or 1, so key(true) asks for index 1; any other non-number, strings
    // included, is refused.
    if (arg.isBoolean()) {
        index = arg.toBoolean() ? 1 : 0;
    } else if (!arg.isNumber() || !seval_to_int32(arg, &index)) {
        SE_PRECONDITION_FAIL_("JSB_localStorageKey", "Error processing arguments");
        return false;
    }
    std::string name;
    ::localStorageGetKey(index, &name);
    // Returns whatever text the store wrote into name, which starts out empty.
    s.rval().setString(name);
    return true;
}

bool JSB_localStorage_getLength(se::CallState& s) {
    if (!s.args().empty()) {
        SE_REPORT_ERROR("Invalid number of arguments");
        return false;
    }
    int length = 0;
    ::localStorageGetLength(length);
    // length starts at 0 and holds whatever the store wrote into it.
    s.rval().setInt32(length);
    return true;
}

const se::bind::Member kLocalStorageMembers[] = {
    SE_ROW_FUNC("getItem", JSB_localStorageGetItem),
    SE_ROW_FUNC("removeItem", JSB_localStorageRemoveItem),
    SE_ROW_FUNC("setItem", JSB_localStorageSetItem),
    SE_ROW_FUNC("clear", JSB_localStorageClear),
    SE_ROW_FUNC("key", JSB_localStorageKey),
    SE_ROW_GETTER_FUNC("length", JSB_localStorage_getLength),
};

bool registerLocalStorage(se::Object* global) {
    se::Object* sys = se::bind::namespaceObject(global, "sys");
    // sys.localStorage is a plain object carrying the functions, not a class instance.
    se::Object* storage = se::Object::createPlainObject();
    se::bind::defineFunctions(storage, kLocalStorageMembers);
    sys->setProperty("localStorage", se::Value(storage));
    storage->decRef();
    sys->decRef();
    std::string path = FileUtils::getInstance()->getWritablePath();
    ::localStorageInit(path + "/jsb.sqlite");
    se::ScriptEngine::getInstance()->addBeforeCleanupHook([] { ::localStorageFree(); });
    return true;
}

const se::bind::Member kPlistStatics[] = {
    SE_ROW_STATIC_FUNC("getInstance", js_PlistParser_getInstance),
};
const se::bind::Member kPlistProtoMembers[] = {
    SE_ROW_FUNC("parse", js_PlistParser_parse),
};
const se::bind::Member kDeviceStatics[] = {
    SE_ROW_STATIC_FUNC("getDeviceMotionValue", js_Device_getDeviceMotionValue),
};
const se::bind::Member kJsbMembers[] = {
    SE_ROW_FUNC("onError", js_jsb_onError),
};

}  // namespace

// Returns the plist's JSON text, empty when a number fails to convert; it uses the same shared
// delegate as PlistParser.parse.
std::string plistToJsonText(const std::string& xml) {
    return JSPlistDelegator::getInstance()->parseText(xml);
}

bool registerEngineManualBindings(se::Object* global) {
    se::ScriptEngine* engine = se::ScriptEngine::getInstance();
    // The additions go on each class when it is first reached.
    se::bind::extendConstructor(js_engine_PlistParser_class, kPlistStatics);
    se::bind::extendPrototype(js_engine_PlistParser_class, kPlistProtoMembers);
    // Local storage is set up immediately, and its store is opened here.
    registerLocalStorage(global);
    se::bind::extendConstructor(js_engine_Device_class, kDeviceStatics);
    // Ties the motion array's release to the engine's clean-up.
    engine->addBeforeCleanupHook(releaseMotionArray);
    se::bind::extendPrototype(js_engine_CanvasRenderingContext2D_class, kCanvasManualMembers);
    se::bind::extendPrototype(js_engine_FileUtils_class, kFileUtilsManualMembers);
    se::bind::extendPrototype(js_engine_LabelRenderer_class, kLabelRendererManualMembers);
    // Adds the field descriptions and the jsb endianness flag used with the LabelRenderer buffers.
    describeLabelRendererLayout(global);
    se::Object* jsb = se::bind::namespaceObject(global, "jsb");
    se::bind::defineFunctions(jsb, kJsbMembers);
    jsb->decRef();
    // The script's error handler goes with the engine that made it.
    engine->addBeforeCleanupHook(releaseOnError);
    return true;
}
