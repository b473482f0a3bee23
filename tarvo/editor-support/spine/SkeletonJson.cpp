/*
 * Reads skeleton data (bones, slots, constraints, skins with their attachments, events and
 * animations) from JSON text into a SkeletonData, multiplying positional values by _scale.
 * readSkeletonDataFile loads a file and passes a terminated copy to readSkeletonData, which parses
 * the tree, calls readSkeleton, and turns any ReadFailure thrown by fail into an error message and
 * a null result. readSkeleton fills the sections in dependency order, calling readAttachment (and
 * readVertices) for each skin entry and readAnimation for each animation. Meshes that name a
 * parent are queued in _linkedMeshes and resolved only after every skin exists. Owned and
 * TimelineList hold partly built objects so a thrown failure frees them, and BorrowedString points
 * into the parsed tree, so the tree must outlive every read.
 */
#include "editor-support/spine/SkeletonJson.h"

#include <cmath>

#include <cstring>

#include "editor-support/spine/Animation.h"
#include "editor-support/spine/Atlas.h"
#include "editor-support/spine/Json.h"

namespace spine {

namespace {

// Member keys the reader looks up, with their digests worked out at compile time.
constexpr Json::Key kKeyAngle("angle");
constexpr Json::Key kKeyAnimations("animations");
constexpr Json::Key kKeyAttachment("attachment");
constexpr Json::Key kKeyAttachments("attachments");
constexpr Json::Key kKeyAudio("audio");
constexpr Json::Key kKeyBalance("balance");
constexpr Json::Key kKeyBendPositive("bendPositive");
constexpr Json::Key kKeyBlend("blend");
constexpr Json::Key kKeyBone("bone");
constexpr Json::Key kKeyBones("bones");
constexpr Json::Key kKeyC2("c2");
constexpr Json::Key kKeyC3("c3");
constexpr Json::Key kKeyC4("c4");
constexpr Json::Key kKeyClosed("closed");
constexpr Json::Key kKeyColor("color");
constexpr Json::Key kKeyCompress("compress");
constexpr Json::Key kKeyConstantSpeed("constantSpeed");
constexpr Json::Key kKeyCurve("curve");
constexpr Json::Key kKeyDark("dark");
constexpr Json::Key kKeyDeform("deform");
constexpr Json::Key kKeyDrawOrder("drawOrder");
// Second spelling of the draw order key, looked up only when kKeyDrawOrder finds nothing.
constexpr Json::Key kKeyDraworder("draworder");
constexpr Json::Key kKeyEdges("edges");
constexpr Json::Key kKeyEnd("end");
constexpr Json::Key kKeyEvents("events");
constexpr Json::Key kKeyFloat("float");
constexpr Json::Key kKeyFps("fps");
constexpr Json::Key kKeyHash("hash");
constexpr Json::Key kKeyHeight("height");
constexpr Json::Key kKeyHull("hull");
constexpr Json::Key kKeyIk("ik");
constexpr Json::Key kKeyImages("images");
constexpr Json::Key kKeyInt("int");
constexpr Json::Key kKeyLength("length");
constexpr Json::Key kKeyLengths("lengths");
constexpr Json::Key kKeyLight("light");
constexpr Json::Key kKeyLocal("local");
constexpr Json::Key kKeyMix("mix");
constexpr Json::Key kKeyName("name");
constexpr Json::Key kKeyOffset("offset");
constexpr Json::Key kKeyOffsets("offsets");
constexpr Json::Key kKeyOrder("order");
constexpr Json::Key kKeyParent("parent");
constexpr Json::Key kKeyPath("path");
constexpr Json::Key kKeyPaths("paths");
constexpr Json::Key kKeyPosition("position");
constexpr Json::Key kKeyPositionMode("positionMode");
constexpr Json::Key kKeyRelative("relative");
constexpr Json::Key kKeyRotateMix("rotateMix");
constexpr Json::Key kKeyRotateMode("rotateMode");
constexpr Json::Key kKeyRotation("rotation");
constexpr Json::Key kKeyScaleMix("scaleMix");
constexpr Json::Key kKeyScaleX("scaleX");
constexpr Json::Key kKeyScaleY("scaleY");
constexpr Json::Key kKeyShearMix("shearMix");
constexpr Json::Key kKeyShearX("shearX");
constexpr Json::Key kKeyShearY("shearY");
constexpr Json::Key kKeySkeleton("skeleton");
constexpr Json::Key kKeySkin("skin");
constexpr Json::Key kKeySkins("skins");
constexpr Json::Key kKeySlot("slot");
constexpr Json::Key kKeySlots("slots");
constexpr Json::Key kKeySoftness("softness");
constexpr Json::Key kKeySpacing("spacing");
constexpr Json::Key kKeySpacingMode("spacingMode");
constexpr Json::Key kKeySpine("spine");
constexpr Json::Key kKeyStretch("stretch");
constexpr Json::Key kKeyString("string");
constexpr Json::Key kKeyTarget("target");
constexpr Json::Key kKeyTime("time");
constexpr Json::Key kKeyTransform("transform");
constexpr Json::Key kKeyTranslateMix("translateMix");
constexpr Json::Key kKeyTriangles("triangles");
constexpr Json::Key kKeyType("type");
constexpr Json::Key kKeyUniform("uniform");
constexpr Json::Key kKeyUvs("uvs");
constexpr Json::Key kKeyVertexCount("vertexCount");
constexpr Json::Key kKeyVertices("vertices");
constexpr Json::Key kKeyVolume("volume");
constexpr Json::Key kKeyWidth("width");
constexpr Json::Key kKeyX("x");
constexpr Json::Key kKeyY("y");

// A String over text that lives elsewhere (the parsed tree, or a literal): it wraps the text without copying
// it and is never destroyed, so the text is never freed through it. Only for arguments that the callee reads
// or copies during the call (the finds, constructors and setters that copy the name); saves a copy each.
class BorrowedString {
public:
    // Builds the String in the member buffer with placement new; no destructor is ever run on it,
    // which is what keeps the wrapped text from being freed.
    explicit BorrowedString(const char* text) : _string(::new (static_cast<void*>(_storage)) String(text, true)) {}
    BorrowedString(const BorrowedString&) = delete;
    BorrowedString& operator=(const BorrowedString&) = delete;
    operator const String&() const { return *_string; }

private:
    // Raw storage sized and aligned for one String, so the wrapper needs no heap allocation.
    alignas(String) unsigned char _storage[sizeof(String)];
    String* _string;
};

// Thrown by fail and caught in readSkeletonData, or per animation in readSkeleton; message and
// name are later joined by setError.
struct ReadFailure {
    const char* message;
    String name;
};

// Being [[noreturn]] lets callers such as readAttachment end with a call to it and no return
// statement, and lets lookups continue as if the found pointer were non-null.
[[noreturn]] void fail(const char* message, const char* name) { throw ReadFailure{message, String(name)}; }

// A key's time: finite (a number beyond float range would be infinite), or
// the data is refused.
float keyTime(Json* key) {
    const float time = Json::getFloat(key, kKeyTime, 0);
    if (!std::isfinite(time)) fail("Invalid key time: ", "time");
    return time;
}

// Scoped owner for one heap object: the destructor deletes whatever is still held, so a throw
// between allocation and hand-off frees it, while release() gives the object away and leaves
// nullptr, whose delete does nothing.
template <typename T>
struct Owned {
    explicit Owned(T* p = nullptr) : ptr(p) {}
    ~Owned() { delete ptr; }
    T* release() {
        T* p = ptr;
        ptr = nullptr;
        return p;
    }
    T* ptr;
    Owned(const Owned&) = delete;
    Owned& operator=(const Owned&) = delete;
};

// Holds the timelines of the animation being read; if readAnimation throws, the destructor deletes
// every timeline added so far.
struct TimelineList {
    ~TimelineList() { deleteOwned(list); }
    Vector<Timeline*> list;
};

// Channel i of a colour text: the hex pair at byte 2i / 255, or -1 when missing or not hexadecimal.
float colorChannel(const char* text, int i) {
    if (!text) return -1;
    size_t length = strlen(text);
    // A text too short for channel i gives -1; for example, a six-character text has no channel 3,
    // so its alpha would be -1.
    if (length < (size_t)(i * 2 + 2)) return -1;
    int value = 0;
    for (int k = 0; k < 2; ++k) {
        char c = text[i * 2 + k];
        int h;
        if (c >= '0' && c <= '9')
            h = c - '0';
        else if (c >= 'a' && c <= 'f')
            h = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            h = c - 'A' + 10;
        else
            return -1;
        value = value * 16 + h;
    }
    return value / 255.0f;
}

// A null text makes every channel that is read -1. When alpha is false, the alpha is set to 1
// whatever the text holds.
void readColorText(const char* text, Color& color, bool alpha) {
    color.r = colorChannel(text, 0);
    color.g = colorChannel(text, 1);
    color.b = colorChannel(text, 2);
    color.a = alpha ? colorChannel(text, 3) : 1;
}

// Deform keys are full copies of the vertex list: their total is bounded so small data cannot demand huge memory.
const unsigned long long kMaxDeformValues = 1ull << 26;

// Returns the empty string for a null node or a node with no member name, so it can be passed to
// strcmp and to error messages.
const char* nameOf(Json* node) { return node && node->_name ? node->_name : ""; }

// Frames are stored flat, with entries floats per frame and the key time first. For example, with
// 3 frames of e entries, size 3e minus e points at the last frame's time. Callers only use it
// after checking that the frame count is above zero.
float lastTime(Vector<float>& frames, int entries) { return frames[frames.size() - entries]; }

}  // namespace

// Creates an AtlasAttachmentLoader over the atlas and records ownership, so the destructor deletes
// it.
SkeletonJson::SkeletonJson(Atlas* atlas)
    : _attachmentLoader(new (__FILE__, __LINE__) AtlasAttachmentLoader(atlas)), _scale(1), _ownsLoader(true) {}

// The given loader stays the caller's; _ownsLoader false keeps the destructor from deleting it.
SkeletonJson::SkeletonJson(AttachmentLoader* attachmentLoader)
    : _attachmentLoader(attachmentLoader), _scale(1), _ownsLoader(false) {}

SkeletonJson::~SkeletonJson() {
    // Frees any linked mesh records left from a read.
    deleteOwned(_linkedMeshes);
    if (_ownsLoader) delete _attachmentLoader;
}

// Replaces the whole error text rather than appending, so when several failures occur only the
// last one remains. A null name leaves just the message.
void SkeletonJson::setError(const char* message, const char* name) {
    String text(message);
    if (name) text.append(name);
    _error = text;
}

SkeletonData* SkeletonJson::readSkeletonDataFile(const String& path) {
    int length = 0;
    char* json = SpineExtension::getInstance()->readWholeFile(path, &length);
    // A missing file and an empty file are both refused with the same message; the buffer, if any,
    // is freed first.
    if (!json || length <= 0) {
        if (json) SpineExtension::free(json, __FILE__, __LINE__);
        setError("Unable to read skeleton file: ", path.buffer());
        return nullptr;
    }
    // The file is not terminated: parse a terminated copy.
    char* text = SpineExtension::alloc<char>((size_t)length + 1, __FILE__, __LINE__);
    memcpy(text, json, (size_t)length);
    text[length] = '\0';
    SpineExtension::free(json, __FILE__, __LINE__);
    // The copy is needed only during the parse and read, because BorrowedString values point into
    // the parsed tree rather than into this text.
    SkeletonData* data = readSkeletonData(text);
    SpineExtension::free(text, __FILE__, __LINE__);
    return data;
}

SkeletonData* SkeletonJson::readSkeletonData(const char* json) {
    // Clears the previous error first. A successful return can still come with error text, because
    // a failed animation is only left out.
    _error = "";
    // Drops linked mesh records that an earlier read may have left behind, so they are not
    // resolved against this skeleton.
    deleteOwned(_linkedMeshes);
    // A null input is parsed as an empty text; the parse error then reports an empty detail
    // instead of Json's error.
    Json* root = new Json(json ? json : "");
    if (root->parseFailed()) {
        delete root;
        setError("Invalid skeleton JSON: ", json ? Json::getError() : "");
        return nullptr;
    }
    // The tree must stay alive until readSkeleton returns, because names passed through
    // BorrowedString still point into its nodes.
    Owned<Json> tree(root);
    // If readSkeleton throws, Owned deletes the half-filled SkeletonData when the function
    // returns; release() hands it to the caller only on success.
    Owned<SkeletonData> data(new (__FILE__, __LINE__) SkeletonData());
    try {
        readSkeleton(*data.ptr, root);
    } catch (const ReadFailure& failure) {
        // readAttachment may have queued linked meshes that point at attachments already freed
        // with the data, so the queue is emptied before returning.
        deleteOwned(_linkedMeshes);
        setError(failure.message, failure.name.buffer());
        return nullptr;
    }
    deleteOwned(_linkedMeshes);
    return data.release();
}

// The sections are read in dependency order. Bones come before slots, which look bones up.
// Constraints come before skins, which list them. Skins come before linked meshes, which search
// them. Events and all of these come before animations, which look up every kind by name.
void SkeletonJson::readSkeleton(SkeletonData& data, Json* root) {
    float scale = _scale;

    // Only the "skeleton" header is optional; a missing hash or version is stored as the null
    // getString result.
    Json* skeleton = Json::getItem(root, kKeySkeleton);
    if (skeleton) {
        data._hash = Json::getString(skeleton, kKeyHash, nullptr);
        data._version = Json::getString(skeleton, kKeySpine, nullptr);
        data._x = Json::getFloat(skeleton, kKeyX, 0);
        data._y = Json::getFloat(skeleton, kKeyY, 0);
        data._width = Json::getFloat(skeleton, kKeyWidth, 0);
        data._height = Json::getFloat(skeleton, kKeyHeight, 0);
        data._fps = Json::getFloat(skeleton, kKeyFps, 30);
        data._audioPath = Json::getString(skeleton, kKeyAudio, nullptr);
        data._imagesPath = Json::getString(skeleton, kKeyImages, nullptr);
    }

    // Bones.
    Json* bones = Json::getItem(root, kKeyBones);
    if (bones) {
        // Reserves by the declared child count; the array still grows if the children outnumber
        // it.
        data._bones.ensureCapacity((size_t)bones->_size);
        int index = 0;
        // index counts every child, so a bone's index is its position in the list and matches its
        // place in data._bones.
        for (Json* map = bones->_child; map; map = map->_next, ++index) {
            BoneData* parent = nullptr;
            const char* parentName = Json::getString(map, kKeyParent, nullptr);
            if (parentName) {
                // findBone only sees bones already added, so a parent must appear earlier in the
                // list than its child.
                parent = data.findBone(BorrowedString(parentName));
                if (!parent) fail("Parent bone not found: ", parentName);
            }
            BoneData* bone = new (__FILE__, __LINE__)
                BoneData(index, BorrowedString(Json::getString(map, kKeyName, nullptr)), parent);
            data._bones.add(bone);
            // Only length and position are multiplied by scale; rotation, scale and shear are
            // unitless.
            bone->setLength(Json::getFloat(map, kKeyLength, 0) * scale);
            bone->setX(Json::getFloat(map, kKeyX, 0) * scale);
            bone->setY(Json::getFloat(map, kKeyY, 0) * scale);
            bone->setRotation(Json::getFloat(map, kKeyRotation, 0));
            bone->setScaleX(Json::getFloat(map, kKeyScaleX, 1));
            bone->setScaleY(Json::getFloat(map, kKeyScaleY, 1));
            bone->setShearX(Json::getFloat(map, kKeyShearX, 0));
            bone->setShearY(Json::getFloat(map, kKeyShearY, 0));
            // Any unrecognised mode string falls through to TransformMode_Normal; the null check
            // guards a null result from getString.
            const char* mode = Json::getString(map, kKeyTransform, "normal");
            if (!mode) mode = "normal";
            TransformMode transformMode = TransformMode_Normal;
            if (strcmp(mode, "onlyTranslation") == 0)
                transformMode = TransformMode_OnlyTranslation;
            else if (strcmp(mode, "noRotationOrReflection") == 0)
                transformMode = TransformMode_NoRotationOrReflection;
            else if (strcmp(mode, "noScale") == 0)
                transformMode = TransformMode_NoScale;
            else if (strcmp(mode, "noScaleOrReflection") == 0)
                transformMode = TransformMode_NoScaleOrReflection;
            bone->setTransformMode(transformMode);
            bone->setSkinRequired(Json::getBoolean(map, kKeySkin, false));
        }
    }

    // Slots.
    Json* slots = Json::getItem(root, kKeySlots);
    if (slots) {
        data._slots.ensureCapacity((size_t)slots->_size);
        int index = 0;
        for (Json* map = slots->_child; map; map = map->_next, ++index) {
            const char* boneName = Json::getString(map, kKeyBone, nullptr);
            // Slots refer to bones by name, so every bone is read before any slot.
            BoneData* bone = data.findBone(BorrowedString(boneName));
            if (!bone) fail("Slot bone not found: ", boneName);
            SlotData* slot = new (__FILE__, __LINE__)
                SlotData(index, BorrowedString(Json::getString(map, kKeyName, nullptr)), *bone);
            data._slots.add(slot);
            // Colour texts are hex pairs read by readColorText. The light colour has alpha; the
            // dark colour has only RGB, and its presence alone sets the dark-colour flag.
            const char* color = Json::getString(map, kKeyColor, nullptr);
            if (color) readColorText(color, slot->getColor(), true);
            const char* dark = Json::getString(map, kKeyDark, nullptr);
            if (dark) {
                readColorText(dark, slot->getDarkColor(), false);
                slot->setHasDarkColor(true);
            }
            // The setup attachment and blend mode are applied only when the member is a string;
            // any other blend value leaves the slot's blend mode as constructed.
            Json* item = Json::getItem(map, kKeyAttachment);
            if (item && item->_valueString) slot->setAttachmentName(BorrowedString(item->_valueString));
            item = Json::getItem(map, kKeyBlend);
            if (item && item->_valueString) {
                if (strcmp(item->_valueString, "additive") == 0)
                    slot->setBlendMode(BlendMode_Additive);
                else if (strcmp(item->_valueString, "multiply") == 0)
                    slot->setBlendMode(BlendMode_Multiply);
                else if (strcmp(item->_valueString, "screen") == 0)
                    slot->setBlendMode(BlendMode_Screen);
            }
        }
    }

    // Resolves the "bones" array of a constraint by name into out, failing with message on the
    // first unknown name. A missing array leaves out untouched.
    auto readBones = [&](Json* map, Vector<BoneData*>& out, const char* message) {
        Json* list = Json::getItem(map, kKeyBones);
        if (!list) return;
        for (Json* entry = list->_child; entry; entry = entry->_next) {
            BoneData* bone = data.findBone(BorrowedString(entry->_valueString));
            if (!bone) fail(message, entry->_valueString);
            out.add(bone);
        }
    };

    // IK constraints.
    Json* ik = Json::getItem(root, kKeyIk);
    if (ik) {
        for (Json* map = ik->_child; map; map = map->_next) {
            IkConstraintData* c =
                new (__FILE__, __LINE__) IkConstraintData(BorrowedString(Json::getString(map, kKeyName, nullptr)));
            data._ikConstraints.add(c);
            // The int passes through unsigned int before widening, so a negative order such as -1
            // becomes 4294967295 and sorts after all others.
            c->setOrder((size_t)(unsigned int)Json::getInt(map, kKeyOrder, 0));
            c->setSkinRequired(Json::getBoolean(map, kKeySkin, false));
            readBones(map, c->_bones, "IK bone not found: ");
            const char* targetName = Json::getString(map, kKeyTarget, nullptr);
            c->_target = data.findBone(BorrowedString(targetName));
            if (!c->_target) fail("Target bone not found: ", targetName);
            c->_mix = Json::getFloat(map, kKeyMix, 1);
            c->_softness = Json::getFloat(map, kKeySoftness, 0) * scale;
            // bendPositive is read as an int: 0 gives a bend direction of -1, and any other value,
            // or a missing key (default 1), gives 1.
            c->_bendDirection = Json::getInt(map, kKeyBendPositive, 1) ? 1 : -1;
            // compress, stretch and uniform are true for any non-zero value and default to false.
            c->_compress = Json::getInt(map, kKeyCompress, 0) != 0;
            c->_stretch = Json::getInt(map, kKeyStretch, 0) != 0;
            c->_uniform = Json::getInt(map, kKeyUniform, 0) != 0;
        }
    }

    // Transform constraints.
    Json* transform = Json::getItem(root, kKeyTransform);
    // Transform constraints are keyed "transform", the same key as a bone's transform mode but at
    // the root level.
    if (transform) {
        for (Json* map = transform->_child; map; map = map->_next) {
            TransformConstraintData* c = new (__FILE__, __LINE__)
                TransformConstraintData(BorrowedString(Json::getString(map, kKeyName, nullptr)));
            data._transformConstraints.add(c);
            c->setOrder((size_t)(unsigned int)Json::getInt(map, kKeyOrder, 0));
            c->setSkinRequired(Json::getBoolean(map, kKeySkin, false));
            readBones(map, c->_bones, "Transform bone not found: ");
            const char* targetName = Json::getString(map, kKeyTarget, nullptr);
            c->_target = data.findBone(BorrowedString(targetName));
            if (!c->_target) fail("Target bone not found: ", targetName);
            c->_local = Json::getInt(map, kKeyLocal, 0) != 0;
            c->_relative = Json::getInt(map, kKeyRelative, 0) != 0;
            c->_offsetRotation = Json::getFloat(map, kKeyRotation, 0);
            c->_offsetX = Json::getFloat(map, kKeyX, 0) * scale;
            c->_offsetY = Json::getFloat(map, kKeyY, 0) * scale;
            // Unlike the bone defaults, the scale offsets default to 0 because they are added to
            // the target's scale.
            c->_offsetScaleX = Json::getFloat(map, kKeyScaleX, 0);
            c->_offsetScaleY = Json::getFloat(map, kKeyScaleY, 0);
            c->_offsetShearY = Json::getFloat(map, kKeyShearY, 0);
            c->_rotateMix = Json::getFloat(map, kKeyRotateMix, 1);
            c->_translateMix = Json::getFloat(map, kKeyTranslateMix, 1);
            c->_scaleMix = Json::getFloat(map, kKeyScaleMix, 1);
            c->_shearMix = Json::getFloat(map, kKeyShearMix, 1);
        }
    }

    // Path constraints.
    Json* path = Json::getItem(root, kKeyPath);
    // Path constraints target a slot, not a bone, so slots must already be read.
    if (path) {
        for (Json* map = path->_child; map; map = map->_next) {
            PathConstraintData* c =
                new (__FILE__, __LINE__) PathConstraintData(BorrowedString(Json::getString(map, kKeyName, nullptr)));
            data._pathConstraints.add(c);
            c->setOrder((size_t)(unsigned int)Json::getInt(map, kKeyOrder, 0));
            c->setSkinRequired(Json::getBoolean(map, kKeySkin, false));
            readBones(map, c->_bones, "Path bone not found: ");
            const char* targetName = Json::getString(map, kKeyTarget, nullptr);
            c->_target = data.findSlot(BorrowedString(targetName));
            if (!c->_target) fail("Target slot not found: ", targetName);
            // Unknown mode strings leave each field as the constructor set it. The modes are read
            // before position and spacing because scaling those depends on them.
            const char* item = Json::getString(map, kKeyPositionMode, "percent");
            if (item && strcmp(item, "fixed") == 0)
                c->_positionMode = PositionMode_Fixed;
            else if (item && strcmp(item, "percent") == 0)
                c->_positionMode = PositionMode_Percent;
            item = Json::getString(map, kKeySpacingMode, "length");
            if (item && strcmp(item, "length") == 0)
                c->_spacingMode = SpacingMode_Length;
            else if (item && strcmp(item, "fixed") == 0)
                c->_spacingMode = SpacingMode_Fixed;
            else if (item && strcmp(item, "percent") == 0)
                c->_spacingMode = SpacingMode_Percent;
            item = Json::getString(map, kKeyRotateMode, "tangent");
            if (item && strcmp(item, "tangent") == 0)
                c->_rotateMode = RotateMode_Tangent;
            else if (item && strcmp(item, "chain") == 0)
                c->_rotateMode = RotateMode_Chain;
            else if (item && strcmp(item, "chainScale") == 0)
                c->_rotateMode = RotateMode_ChainScale;
            c->_offsetRotation = Json::getFloat(map, kKeyRotation, 0);
            c->_position = Json::getFloat(map, kKeyPosition, 0);
            // Only a fixed position is a distance; a percent position is a fraction and stays
            // unscaled.
            if (c->_positionMode == PositionMode_Fixed) c->_position *= scale;
            c->_spacing = Json::getFloat(map, kKeySpacing, 0);
            // Length and fixed spacing are distances and get scaled; percent spacing is a fraction
            // and does not.
            if (c->_spacingMode == SpacingMode_Length || c->_spacingMode == SpacingMode_Fixed) c->_spacing *= scale;
            c->_rotateMix = Json::getFloat(map, kKeyRotateMix, 1);
            c->_translateMix = Json::getFloat(map, kKeyTranslateMix, 1);
        }
    }

    // Skins.
    Json* skins = Json::getItem(root, kKeySkins);
    // Two layouts are accepted: an array of skin objects with a "name" member, or an object whose
    // keys are the skin names.
    if (skins) {
        for (Json* skinMap = skins->_child; skinMap; skinMap = skinMap->_next) {
            const char* skinName = Json::getString(skinMap, kKeyName, nullptr);
            // With no name, or an empty one, the skin takes its key from the object layout; an
            // unnamed array element ends up with the empty name.
            if (!skinName || !skinName[0]) skinName = nameOf(skinMap);
            Skin* skin = new (__FILE__, __LINE__) Skin(BorrowedString(skinName));
            data._skins.add(skin);
            Json* item = Json::getItem(skinMap, kKeyBones);
            // Each list is taken only when it is an array; each name must resolve, or the whole
            // read fails.
            if (item && item->_type == Json::JSON_ARRAY) {
                for (Json* e = item->_child; e; e = e->_next) {
                    BoneData* bone = data.findBone(BorrowedString(e->_valueString));
                    if (!bone) fail("Skin bone not found: ", e->_valueString);
                    skin->getBones().add(bone);
                }
            }
            item = Json::getItem(skinMap, kKeyIk);
            if (item && item->_type == Json::JSON_ARRAY) {
                for (Json* e = item->_child; e; e = e->_next) {
                    ConstraintData* c = data.findIkConstraint(BorrowedString(e->_valueString));
                    if (!c) fail("Skin IK constraint not found: ", e->_valueString);
                    skin->getConstraints().add(c);
                }
            }
            item = Json::getItem(skinMap, kKeyTransform);
            if (item && item->_type == Json::JSON_ARRAY) {
                for (Json* e = item->_child; e; e = e->_next) {
                    ConstraintData* c = data.findTransformConstraint(BorrowedString(e->_valueString));
                    if (!c) fail("Skin transform constraint not found: ", e->_valueString);
                    skin->getConstraints().add(c);
                }
            }
            item = Json::getItem(skinMap, kKeyPath);
            if (item && item->_type == Json::JSON_ARRAY) {
                for (Json* e = item->_child; e; e = e->_next) {
                    ConstraintData* c = data.findPathConstraint(BorrowedString(e->_valueString));
                    if (!c) fail("Skin path constraint not found: ", e->_valueString);
                    skin->getConstraints().add(c);
                }
            }
            // The skin named "default" becomes the default skin, which linked meshes use when they
            // name no skin.
            if (strcmp(skinName, "default") == 0) data._defaultSkin = skin;

            Json* attachments = Json::getItem(skinMap, kKeyAttachments);
            // Attachments may sit under "attachments" or, in the object layout, directly under the
            // skin map, with slot names as keys.
            Json* slotsMap = attachments ? attachments : skinMap;
            for (Json* slotMap = slotsMap->_child; slotMap; slotMap = slotMap->_next) {
                // Skips non-object children. This matters in the fallback layout, where members
                // such as "name" or the "bones" array sit beside the slot maps and must not be
                // taken as slot names.
                if (slotMap->_type != Json::JSON_OBJECT) continue;
                int slotIndex = data.findSlotIndex(BorrowedString(slotMap->_name));
                if (slotIndex < 0) fail("Slot not found: ", nameOf(slotMap));
                for (Json* entry = slotMap->_child; entry; entry = entry->_next) {
                    // Each entry's key is the attachment's key in the skin and the default name;
                    // readAttachment returns nullptr when the loader declines the attachment.
                    Owned<Attachment> attachment(readAttachment(data, entry, *skin, slotIndex, nameOf(entry)));
                    // Ownership moves to the skin only when setAttachment reports true; otherwise
                    // Owned deletes the attachment at the end of the iteration.
                    if (attachment.ptr &&
                        skin->setAttachment((size_t)slotIndex, BorrowedString(nameOf(entry)), attachment.ptr))
                        attachment.release();
                }
            }
        }
    }

    // Linked meshes.
    for (size_t i = 0; i < _linkedMeshes.size(); ++i) {
        LinkedMesh* linked = _linkedMeshes[i];
        // An empty skin name means the default skin; a named skin that does not exist skips the
        // link silently.
        Skin* skin = linked->_skin.length() == 0 ? data._defaultSkin : data.findSkin(linked->_skin);
        if (!skin) continue;
        Attachment* parent = skin->getAttachment(linked->_slotIndex, linked->_parent);
        // The parent must be exactly a MeshAttachment, not a subclass, and not the mesh itself; a
        // parent that cannot be used leaves the mesh unlinked rather than failing.
        if (!parent || !parent->getRTTI().isExactly(MeshAttachment::rtti) || parent == linked->_mesh) continue;
        MeshAttachment* parentMesh = static_cast<MeshAttachment*>(parent);
        // With inheritDeform, deform timelines keyed to the parent also drive this mesh; otherwise
        // the mesh answers only to its own deforms.
        linked->_mesh->setDeformAttachment(linked->_inheritDeform ? parentMesh : linked->_mesh);
        linked->_mesh->setParentMesh(parentMesh);
        // UVs are recomputed only now, because the parent's region data were not available when
        // the linked mesh was read.
        linked->_mesh->updateUVs();
        _attachmentLoader->configureAttachment(linked->_mesh);
    }
    // The records are only bookkeeping; the meshes themselves stay owned by their skins.
    deleteOwned(_linkedMeshes);

    // Events.
    Json* events = Json::getItem(root, kKeyEvents);
    if (events) {
        for (Json* map = events->_child; map; map = map->_next) {
            // Events are keyed by name in an object; the key is the event's name.
            EventData* event = new (__FILE__, __LINE__) EventData(BorrowedString(map->_name));
            data._events.add(event);
            event->setIntValue(Json::getInt(map, kKeyInt, 0));
            event->setFloatValue(Json::getFloat(map, kKeyFloat, 0));
            event->setStringValue(BorrowedString(Json::getString(map, kKeyString, nullptr)));
            const char* audio = Json::getString(map, kKeyAudio, nullptr);
            event->setAudioPath(BorrowedString(audio));
            // Volume and balance are read only when an audio path is given, so a silent event
            // keeps its constructed values.
            if (audio) {
                event->setVolume(Json::getFloat(map, kKeyVolume, 1));
                event->setBalance(Json::getFloat(map, kKeyBalance, 0));
            }
        }
    }

    // Animations: a failed animation is left out; its message stays in the error text.
    Json* animations = Json::getItem(root, kKeyAnimations);
    if (animations) {
        for (Json* map = animations->_child; map; map = map->_next) {
            // Each animation has its own catch, so one bad animation is dropped while the rest
            // load. The failed animation's timelines are freed by its TimelineList, and a later
            // failure replaces an earlier message.
            try {
                data._animations.add(readAnimation(map, data));
            } catch (const ReadFailure& failure) {
                setError(failure.message, failure.name.buffer());
            }
        }
    }
}

// Builds one attachment from a skin entry through the attachment loader, or returns nullptr when
// the loader gives none. The name defaults to the entry key, the path to the name, and the type to
// "region".
Attachment* SkeletonJson::readAttachment(SkeletonData& data, Json* map, Skin& skin, int slotIndex,
                                         const char* entryName) {
    float scale = _scale;
    const char* nameText = Json::getString(map, kKeyName, entryName);
    // The BorrowedString objects must outlive name and attachmentPath, which are references into
    // them.
    BorrowedString nameView(nameText ? nameText : entryName);
    const String& name = nameView;
    // The path falls back to the name, so an atlas region is looked up by attachment name unless a
    // path is given.
    const char* pathText = Json::getString(map, kKeyPath, name.buffer());
    BorrowedString pathView(pathText ? pathText : name.buffer());
    const String& attachmentPath = pathView;
    const char* typeName = Json::getString(map, kKeyType, "region");
    if (!typeName) typeName = "region";

    if (strcmp(typeName, "region") == 0) {
        Owned<RegionAttachment> region(_attachmentLoader->newRegionAttachment(skin, name, attachmentPath));
        if (!region.ptr) return nullptr;
        region.ptr->setPath(attachmentPath);
        region.ptr->setX(Json::getFloat(map, kKeyX, 0) * scale);
        region.ptr->setY(Json::getFloat(map, kKeyY, 0) * scale);
        region.ptr->setScaleX(Json::getFloat(map, kKeyScaleX, 1));
        region.ptr->setScaleY(Json::getFloat(map, kKeyScaleY, 1));
        region.ptr->setRotation(Json::getFloat(map, kKeyRotation, 0));
        // Width and height default to 32 before scaling.
        region.ptr->setWidth(Json::getFloat(map, kKeyWidth, 32) * scale);
        region.ptr->setHeight(Json::getFloat(map, kKeyHeight, 32) * scale);
        const char* color = Json::getString(map, kKeyColor, nullptr);
        if (color) readColorText(color, region.ptr->getColor(), true);
        // updateOffset runs after position, scale, rotation and size are all set, since it derives
        // the quad from them.
        region.ptr->updateOffset();
        // Every branch configures the attachment before releasing it; the caller only decides
        // whether the skin keeps it.
        _attachmentLoader->configureAttachment(region.ptr);
        return region.release();
    }
    // "mesh" and "linkedmesh" share this branch; what makes a mesh linked is a "parent" member,
    // whatever the type says.
    if (strcmp(typeName, "mesh") == 0 || strcmp(typeName, "linkedmesh") == 0) {
        Owned<MeshAttachment> mesh(_attachmentLoader->newMeshAttachment(skin, name, attachmentPath));
        if (!mesh.ptr) return nullptr;
        MeshAttachment& m = *mesh.ptr;
        m.setPath(attachmentPath);
        const char* color = Json::getString(map, kKeyColor, nullptr);
        if (color) readColorText(color, m.getColor(), true);
        m._width = Json::getFloat(map, kKeyWidth, 32) * scale;
        m._height = Json::getFloat(map, kKeyHeight, 32) * scale;
        const char* parent = Json::getString(map, kKeyParent, nullptr);
        // A linked mesh reads no geometry here: it is queued with its skin name, slot and parent
        // name and completed by readSkeleton after every skin exists. deform defaults to 1,
        // meaning inherit.
        if (parent) {
            _linkedMeshes.add(new (__FILE__, __LINE__) LinkedMesh(
                &m, BorrowedString(Json::getString(map, kKeySkin, nullptr)), (size_t)slotIndex, BorrowedString(parent),
                Json::getInt(map, kKeyDeform, 1) != 0));
            return mesh.release();
        }
        Json* uvs = Json::getItem(map, kKeyUvs);
        // UVs must be an array of u,v pairs, so an odd count is refused; uvCount / 2 is the mesh's
        // vertex count.
        if (!uvs || uvs->_type != Json::JSON_ARRAY || (uvs->_size & 1)) fail("Invalid mesh: ", name.buffer());
        size_t uvCount = (size_t)uvs->_size;
        m._regionUVs.setSize(uvCount, 0);
        size_t i = 0;
        // The copy stops at uvCount even if the array holds more children than its declared size.
        for (Json* v = uvs->_child; v && i < uvCount; v = v->_next) m._regionUVs[i++] = v->_valueFloat;
        Json* triangles = Json::getItem(map, kKeyTriangles);
        // Triangles must be an array whose length is a multiple of 3.
        if (!triangles || triangles->_type != Json::JSON_ARRAY || triangles->_size % 3 != 0)
            fail("Invalid mesh: ", name.buffer());
        m._triangles.setSize((size_t)triangles->_size, 0);
        i = 0;
        for (Json* v = triangles->_child; v; v = v->_next) {
            // Every index must name an existing vertex. For example, 8 UV values give 4 vertices,
            // so only indices 0 to 3 are accepted.
            if (v->_valueInt < 0 || (size_t)v->_valueInt >= uvCount / 2) fail("Invalid mesh: ", name.buffer());
            m._triangles[i++] = (unsigned short)v->_valueInt;
        }
        // The world vertices length equals the UV count, two floats per vertex; readVertices
        // decides from the data whether they are weighted.
        readVertices(map, m, uvCount, data._bones.size());
        m.updateUVs();
        // Hull length and edges are copied without range checks; edges are only stored when they
        // form an array.
        m._hullLength = Json::getInt(map, kKeyHull, 0);
        Json* edges = Json::getItem(map, kKeyEdges);
        if (edges && edges->_type == Json::JSON_ARRAY) {
            m._edges.setSize((size_t)edges->_size, 0);
            i = 0;
            for (Json* v = edges->_child; v; v = v->_next) m._edges[i++] = (unsigned short)v->_valueInt;
        }
        _attachmentLoader->configureAttachment(&m);
        return mesh.release();
    }
    if (strcmp(typeName, "boundingbox") == 0) {
        Owned<BoundingBoxAttachment> box(_attachmentLoader->newBoundingBoxAttachment(skin, name));
        if (!box.ptr) return nullptr;
        // vertexCount is in vertices, and each takes two floats, so 5 vertices give a length of
        // 10; a negative count is refused before the shift.
        int vertexCount = Json::getInt(map, kKeyVertexCount, 0);
        if (vertexCount < 0) fail("Invalid vertices: ", name.buffer());
        readVertices(map, *box.ptr, (size_t)vertexCount << 1, data._bones.size());
        _attachmentLoader->configureAttachment(box.ptr);
        return box.release();
    }
    if (strcmp(typeName, "path") == 0) {
        Owned<PathAttachment> path(_attachmentLoader->newPathAttachment(skin, name));
        if (!path.ptr) return nullptr;
        // A path is open by default and constant-speed by default.
        path.ptr->setClosed(Json::getInt(map, kKeyClosed, 0) != 0);
        path.ptr->setConstantSpeed(Json::getInt(map, kKeyConstantSpeed, 1) != 0);
        int vertexCount = Json::getInt(map, kKeyVertexCount, 0);
        if (vertexCount < 0) fail("Invalid vertices: ", name.buffer());
        readVertices(map, *path.ptr, (size_t)vertexCount << 1, data._bones.size());
        // One length is expected per three vertices, rounded down; for example, both 9 and 10
        // vertices expect 3 lengths, and the array size must match exactly.
        size_t lengthCount = (size_t)vertexCount / 3;
        Json* lengths = Json::getItem(map, kKeyLengths);
        if (!lengths || lengths->_type != Json::JSON_ARRAY || (size_t)lengths->_size != lengthCount)
            fail("Invalid path: ", name.buffer());
        path.ptr->getLengths().setSize(lengthCount, 0);
        size_t i = 0;
        // Lengths are distances, so each is multiplied by scale.
        for (Json* v = lengths->_child; v && i < lengthCount; v = v->_next) path.ptr->getLengths()[i++] = v->_valueFloat * scale;
        _attachmentLoader->configureAttachment(path.ptr);
        return path.release();
    }
    if (strcmp(typeName, "point") == 0) {
        Owned<PointAttachment> point(_attachmentLoader->newPointAttachment(skin, name));
        if (!point.ptr) return nullptr;
        point.ptr->setX(Json::getFloat(map, kKeyX, 0) * scale);
        point.ptr->setY(Json::getFloat(map, kKeyY, 0) * scale);
        point.ptr->setRotation(Json::getFloat(map, kKeyRotation, 0));
        _attachmentLoader->configureAttachment(point.ptr);
        return point.release();
    }
    if (strcmp(typeName, "clipping") == 0) {
        Owned<ClippingAttachment> clip(_attachmentLoader->newClippingAttachment(skin, name));
        if (!clip.ptr) return nullptr;
        const char* end = Json::getString(map, kKeyEnd, nullptr);
        // The end slot is optional, but when named it must exist.
        if (end) {
            SlotData* slot = data.findSlot(BorrowedString(end));
            if (!slot) fail("Slot not found: ", end);
            clip.ptr->setEndSlot(slot);
        }
        int vertexCount = Json::getInt(map, kKeyVertexCount, 0);
        if (vertexCount < 0) fail("Invalid vertices: ", name.buffer());
        readVertices(map, *clip.ptr, (size_t)vertexCount << 1, data._bones.size());
        _attachmentLoader->configureAttachment(clip.ptr);
        return clip.release();
    }
    // Any other type string fails the whole skeleton read, not just this attachment.
    fail("Unknown attachment type: ", typeName);
}

// Vertices come in two layouts. If the array length equals verticesLength, it holds plain x,y
// pairs. Otherwise each vertex is a bone count followed by that many groups of bone index, x, y
// and weight.
void SkeletonJson::readVertices(Json* map, VertexAttachment& attachment, size_t verticesLength, size_t boneCount) {
    // The world length is set before the vertices are read, so it stays verticesLength even if
    // reading then fails.
    attachment.setWorldVerticesLength(verticesLength);
    Json* node = Json::getItem(map, kKeyVertices);
    if (!node || node->_type != Json::JSON_ARRAY) fail("Invalid vertices: ", attachment.getName().buffer());
    Vector<float> values;
    values.ensureCapacity((size_t)node->_size);
    for (Json* v = node->_child; v; v = v->_next) values.add(v->_valueFloat);
    // Plain layout: positions are scaled in place and stored; no bone list is set. A weighted list
    // whose length happens to equal verticesLength is read this way too.
    if (values.size() == verticesLength) {
        if (_scale != 1)
            for (size_t i = 0; i < values.size(); ++i) values[i] *= _scale;
        attachment.getVertices().clearAndAddAll(values);
        return;
    }
    Vector<float> weights;
    Vector<size_t> bones;
    // Reserve by what the data holds, not by the declared count (which outside data may inflate).
    weights.ensureCapacity(values.size());
    bones.ensureCapacity(values.size() / 2 + 1);
    size_t vertexCount = 0;
    // Example with verticesLength 4 and values [1,0,10,20,1, 2,0,5,6,0.5,1,5,6,0.5]: vertex one
    // names bone 0 with weight 1, vertex two names bones 0 and 1 with weight 0.5 each. That gives
    // bones [1,0,2,0,1] and 9 weights.
    for (size_t i = 0, n = values.size(); i < n;) {
        float countValue = values[i++];
        // The count must be non-negative (the negated test also rejects NaN) and must fit in the
        // values left. In the example, a count of 1 with 13 values remaining passes, since 13 / 4
        // is 3.
        if (!(countValue >= 0) || countValue > (float)((n - i) / 4)) fail("Invalid vertices: ", attachment.getName().buffer());
        int count = (int)countValue;
        bones.add((size_t)count);
        // bones stores each vertex's count followed by its bone indices, which is how later
        // readers know how many groups belong to each vertex.
        for (size_t nn = i + (size_t)count * 4; i < nn; i += 4) {
            float boneIndex = values[i];
            // Each bone index must be below the bone count; fractional indices are truncated when
            // stored.
            if (!(boneIndex >= 0) || boneIndex >= (float)boneCount) fail("Invalid vertices: ", attachment.getName().buffer());
            bones.add((size_t)boneIndex);
            weights.add(values[i + 1] * _scale);
            weights.add(values[i + 2] * _scale);
            // The weight is the only value of a group left unscaled.
            weights.add(values[i + 3]);
        }
        ++vertexCount;
    }
    // The number of weighted vertices must equal verticesLength / 2; in the example, 2 vertices
    // match a length of 4.
    if (vertexCount * 2 != verticesLength) fail("Invalid vertices: ", attachment.getName().buffer());
    attachment.getVertices().clearAndAddAll(weights);
    attachment.getBones().clearAndAddAll(bones);
}

// A frame without "curve" keeps whatever curve the timeline starts with. The string "stepped"
// makes it stepped; otherwise a Bezier is set from c1 to c4.
void SkeletonJson::readCurve(Json* frame, CurveTimeline& timeline, size_t frameIndex) {
    Json* curve = Json::getItem(frame, kKeyCurve);
    if (!curve) return;
    if (curve->_type == Json::JSON_STRING && curve->_valueString && strcmp(curve->_valueString, "stepped") == 0) {
        timeline.setStepped(frameIndex);
        return;
    }
    // c1 comes from "curve" itself when it is a number, and is 0 otherwise, including for any
    // string other than "stepped". c2 to c4 default to 0, 1 and 1.
    float c1 = curve->_type == Json::JSON_NUMBER ? curve->_valueFloat : 0;
    timeline.setCurve(frameIndex, c1, Json::getFloat(frame, kKeyC2, 0), Json::getFloat(frame, kKeyC3, 1),
                      Json::getFloat(frame, kKeyC4, 1));
}

// Builds every timeline of one animation, failing on unknown names or bad data, and takes the
// duration as the largest last-key time over all timelines.
Animation* SkeletonJson::readAnimation(Json* root, SkeletonData& data) {
    TimelineList timelines;
    float scale = _scale;
    float duration = 0;
    // Only the last frame's time of each timeline is tracked, so the duration is 0 when there are
    // no timelines.
    auto track = [&](float t) {
        if (t > duration) duration = t;
    };
    // A missing timeline, or one that is not an array, counts as no frames; each reader then skips
    // it with continue.
    auto frameCountOf = [](Json* keys) -> int {
        if (!keys || keys->_type != Json::JSON_ARRAY) return 0;
        return keys->_size;
    };

    // Slot timelines.
    Json* slots = Json::getItem(root, kKeySlots);
    // Slot, bone and constraint maps are keyed by name; each name must resolve, or the whole
    // animation is dropped.
    for (Json* slotMap = slots ? slots->_child : nullptr; slotMap; slotMap = slotMap->_next) {
        int slotIndex = data.findSlotIndex(BorrowedString(slotMap->_name));
        if (slotIndex < 0) fail("Slot not found: ", nameOf(slotMap));
        for (Json* timelineMap = slotMap->_child; timelineMap; timelineMap = timelineMap->_next) {
            const char* type = nameOf(timelineMap);
            int frameCount = frameCountOf(timelineMap);
            // Frame indexes advance per child, so each reader relies on the array's children
            // matching its declared size.
            if (strcmp(type, "attachment") == 0) {
                if (frameCount == 0) continue;
                AttachmentTimeline* timeline = new (__FILE__, __LINE__) AttachmentTimeline(frameCount);
                timelines.list.add(timeline);
                timeline->setSlotIndex(slotIndex);
                int f = 0;
                for (Json* v = timelineMap->_child; v; v = v->_next, ++f) {
                    Json* nameItem = Json::getItem(v, kKeyName);
                    // A name that is not a string is passed as null, which keys a frame with no
                    // attachment.
                    const char* name = nameItem && nameItem->_type == Json::JSON_STRING ? nameItem->_valueString : nullptr;
                    timeline->setFrame(f, keyTime(v), BorrowedString(name));
                }
                // Attachment frames hold only a time each, so the last frame's time sits at index
                // frameCount - 1.
                track(timeline->getFrames()[frameCount - 1]);
            } else if (strcmp(type, "color") == 0) {
                if (frameCount == 0) continue;
                ColorTimeline* timeline = new (__FILE__, __LINE__) ColorTimeline(frameCount);
                timelines.list.add(timeline);
                timeline->setSlotIndex(slotIndex);
                int f = 0;
                for (Json* v = timelineMap->_child; v; v = v->_next, ++f) {
                    Color c;
                    // A key without "color" passes null, which makes every channel -1.
                    readColorText(Json::getString(v, kKeyColor, nullptr), c, true);
                    timeline->setFrame(f, keyTime(v), c.r, c.g, c.b, c.a);
                    readCurve(v, *timeline, (size_t)f);
                }
                track(lastTime(timeline->getFrames(), ColorTimeline::ENTRIES));
            } else if (strcmp(type, "twoColor") == 0) {
                if (frameCount == 0) continue;
                TwoColorTimeline* timeline = new (__FILE__, __LINE__) TwoColorTimeline(frameCount);
                timelines.list.add(timeline);
                timeline->setSlotIndex(slotIndex);
                int f = 0;
                for (Json* v = timelineMap->_child; v; v = v->_next, ++f) {
                    Color light, dark;
                    // The light colour carries alpha; the dark colour is RGB only.
                    readColorText(Json::getString(v, kKeyLight, nullptr), light, true);
                    readColorText(Json::getString(v, kKeyDark, nullptr), dark, false);
                    timeline->setFrame(f, keyTime(v), light.r, light.g, light.b, light.a, dark.r,
                                       dark.g, dark.b);
                    readCurve(v, *timeline, (size_t)f);
                }
                track(lastTime(timeline->getFrames(), TwoColorTimeline::ENTRIES));
            } else {
                // Any other slot timeline name fails the whole animation.
                fail("Invalid timeline type for a slot: ", type);
            }
        }
    }

    // Bone timelines.
    Json* bones = Json::getItem(root, kKeyBones);
    for (Json* boneMap = bones ? bones->_child : nullptr; boneMap; boneMap = boneMap->_next) {
        int boneIndex = data.findBoneIndex(BorrowedString(boneMap->_name));
        if (boneIndex < 0) fail("Bone not found: ", nameOf(boneMap));
        for (Json* timelineMap = boneMap->_child; timelineMap; timelineMap = timelineMap->_next) {
            const char* type = nameOf(timelineMap);
            int frameCount = frameCountOf(timelineMap);
            if (strcmp(type, "rotate") == 0) {
                if (frameCount == 0) continue;
                RotateTimeline* timeline = new (__FILE__, __LINE__) RotateTimeline(frameCount);
                timelines.list.add(timeline);
                timeline->setBoneIndex(boneIndex);
                int f = 0;
                for (Json* v = timelineMap->_child; v; v = v->_next, ++f) {
                    timeline->setFrame(f, keyTime(v), Json::getFloat(v, kKeyAngle, 0));
                    readCurve(v, *timeline, (size_t)f);
                }
                track(lastTime(timeline->getFrames(), RotateTimeline::ENTRIES));
            } else if (strcmp(type, "translate") == 0 || strcmp(type, "scale") == 0 || strcmp(type, "shear") == 0) {
                if (frameCount == 0) continue;
                TranslateTimeline* timeline;
                // Translate values are scaled distances with default 0; scale values default to 1
                // and are unscaled; shear defaults to 0 and is unscaled.
                float timelineScale = 1, defaultValue = 0;
                if (strcmp(type, "scale") == 0) {
                    timeline = new (__FILE__, __LINE__) ScaleTimeline(frameCount);
                    defaultValue = 1;
                } else if (strcmp(type, "shear") == 0) {
                    timeline = new (__FILE__, __LINE__) ShearTimeline(frameCount);
                } else {
                    timeline = new (__FILE__, __LINE__) TranslateTimeline(frameCount);
                    timelineScale = scale;
                }
                timelines.list.add(timeline);
                timeline->setBoneIndex(boneIndex);
                int f = 0;
                for (Json* v = timelineMap->_child; v; v = v->_next, ++f) {
                    timeline->setFrame(f, keyTime(v),
                                       Json::getFloat(v, kKeyX, defaultValue) * timelineScale,
                                       Json::getFloat(v, kKeyY, defaultValue) * timelineScale);
                    readCurve(v, *timeline, (size_t)f);
                }
                // TranslateTimeline::ENTRIES serves all three, since scale and shear timelines are
                // built on it.
                track(lastTime(timeline->getFrames(), TranslateTimeline::ENTRIES));
            } else {
                fail("Invalid timeline type for a bone: ", type);
            }
        }
    }

    // IK constraint timelines.
    Json* ik = Json::getItem(root, kKeyIk);
    for (Json* map = ik ? ik->_child : nullptr; map; map = map->_next) {
        IkConstraintData* constraint = data.findIkConstraint(BorrowedString(map->_name));
        if (!constraint) fail("IK constraint not found: ", nameOf(map));
        int frameCount = frameCountOf(map);
        if (frameCount == 0) continue;
        IkConstraintTimeline* timeline = new (__FILE__, __LINE__) IkConstraintTimeline(frameCount);
        timelines.list.add(timeline);
        // The timeline stores the constraint's position in data._ikConstraints, found with
        // indexOf.
        timeline->setIkConstraintIndex(data._ikConstraints.indexOf(constraint));
        int f = 0;
        for (Json* v = map->_child; v; v = v->_next, ++f) {
            // The per-frame values follow the same defaults and scaling as the setup values read
            // in readSkeleton.
            timeline->setFrame(f, keyTime(v), Json::getFloat(v, kKeyMix, 1),
                               Json::getFloat(v, kKeySoftness, 0) * scale,
                               Json::getInt(v, kKeyBendPositive, 1) ? 1 : -1, Json::getInt(v, kKeyCompress, 0) != 0,
                               Json::getInt(v, kKeyStretch, 0) != 0);
            readCurve(v, *timeline, (size_t)f);
        }
        track(lastTime(timeline->getFrames(), IkConstraintTimeline::ENTRIES));
    }

    // Transform constraint timelines.
    Json* transforms = Json::getItem(root, kKeyTransform);
    for (Json* map = transforms ? transforms->_child : nullptr; map; map = map->_next) {
        TransformConstraintData* constraint = data.findTransformConstraint(BorrowedString(map->_name));
        if (!constraint) fail("Transform constraint not found: ", nameOf(map));
        int frameCount = frameCountOf(map);
        if (frameCount == 0) continue;
        TransformConstraintTimeline* timeline = new (__FILE__, __LINE__) TransformConstraintTimeline(frameCount);
        timelines.list.add(timeline);
        timeline->setTransformConstraintIndex(data._transformConstraints.indexOf(constraint));
        int f = 0;
        for (Json* v = map->_child; v; v = v->_next, ++f) {
            timeline->setFrame((size_t)f, keyTime(v), Json::getFloat(v, kKeyRotateMix, 1),
                               Json::getFloat(v, kKeyTranslateMix, 1), Json::getFloat(v, kKeyScaleMix, 1),
                               Json::getFloat(v, kKeyShearMix, 1));
            readCurve(v, *timeline, (size_t)f);
        }
        track(lastTime(timeline->getFrames(), TransformConstraintTimeline::ENTRIES));
    }

    // Path constraint timelines.
    Json* paths = Json::getItem(root, kKeyPath);
    // Animations accept both "path" and "paths" for path constraint timelines; "paths" is used
    // only when "path" is absent.
    if (!paths) paths = Json::getItem(root, kKeyPaths);
    for (Json* constraintMap = paths ? paths->_child : nullptr; constraintMap; constraintMap = constraintMap->_next) {
        int index = data.findPathConstraintIndex(BorrowedString(constraintMap->_name));
        if (index < 0) fail("Path constraint not found: ", nameOf(constraintMap));
        // The constraint data is needed for its modes, which decide whether values are scaled.
        PathConstraintData* data2 = data._pathConstraints[index];
        for (Json* timelineMap = constraintMap->_child; timelineMap; timelineMap = timelineMap->_next) {
            const char* type = nameOf(timelineMap);
            int frameCount = frameCountOf(timelineMap);
            // Position and spacing timelines share one frame layout; each frame's value is read
            // from a key named like the timeline itself.
            if (strcmp(type, "position") == 0 || strcmp(type, "spacing") == 0) {
                if (frameCount == 0) continue;
                PathConstraintPositionTimeline* timeline;
                float timelineScale = 1;
                if (strcmp(type, "spacing") == 0) {
                    timeline = new (__FILE__, __LINE__) PathConstraintSpacingTimeline(frameCount);
                    // Spacing is scaled only in length or fixed mode, matching the setup spacing.
                    if (data2->_spacingMode == SpacingMode_Length || data2->_spacingMode == SpacingMode_Fixed)
                        timelineScale = scale;
                } else {
                    timeline = new (__FILE__, __LINE__) PathConstraintPositionTimeline(frameCount);
                    // Position is scaled only in fixed mode, matching the setup position.
                    if (data2->_positionMode == PositionMode_Fixed) timelineScale = scale;
                }
                timelines.list.add(timeline);
                timeline->setPathConstraintIndex(index);
                int f = 0;
                for (Json* v = timelineMap->_child; v; v = v->_next, ++f) {
                    timeline->setFrame(f, keyTime(v), Json::getFloat(v, type, 0) * timelineScale);
                    readCurve(v, *timeline, (size_t)f);
                }
                track(lastTime(timeline->getFrames(), PathConstraintPositionTimeline::ENTRIES));
            } else if (strcmp(type, "mix") == 0) {
                if (frameCount == 0) continue;
                PathConstraintMixTimeline* timeline = new (__FILE__, __LINE__) PathConstraintMixTimeline(frameCount);
                timelines.list.add(timeline);
                timeline->setPathConstraintIndex(index);
                int f = 0;
                for (Json* v = timelineMap->_child; v; v = v->_next, ++f) {
                    timeline->setFrame(f, keyTime(v), Json::getFloat(v, kKeyRotateMix, 1),
                                       Json::getFloat(v, kKeyTranslateMix, 1));
                    readCurve(v, *timeline, (size_t)f);
                }
                track(lastTime(timeline->getFrames(), PathConstraintMixTimeline::ENTRIES));
            }
        }
    }

    // Deform timelines.
    Json* deforms = Json::getItem(root, kKeyDeform);
    // Deforms nest three levels: skin name, then slot name, then attachment name, each of which
    // must exist.
    for (Json* deformMap = deforms ? deforms->_child : nullptr; deformMap; deformMap = deformMap->_next) {
        Skin* skin = data.findSkin(BorrowedString(deformMap->_name));
        if (!skin) fail("Skin not found: ", nameOf(deformMap));
        for (Json* slotMap = deformMap->_child; slotMap; slotMap = slotMap->_next) {
            int slotIndex = data.findSlotIndex(BorrowedString(slotMap->_name));
            if (slotIndex < 0) fail("Slot not found: ", nameOf(slotMap));
            for (Json* timelineMap = slotMap->_child; timelineMap; timelineMap = timelineMap->_next) {
                // The attachment must be a VertexAttachment or a subclass; a region attachment is
                // refused.
                Attachment* found = skin->getAttachment((size_t)slotIndex, BorrowedString(timelineMap->_name));
                if (!found || !found->getRTTI().instanceOf(VertexAttachment::rtti))
                    fail("Attachment not found: ", nameOf(timelineMap));
                VertexAttachment* attachment = static_cast<VertexAttachment*>(found);
                bool weighted = attachment->getBones().size() != 0;
                Vector<float>& vertices = attachment->getVertices();
                // Weighted vertices hold x, y and weight per bone influence, so a deform keeps two
                // of every three. For example, 9 weighted values give 6; unweighted vertices map
                // one to one.
                size_t deformLength = weighted ? vertices.size() / 3 * 2 : vertices.size();
                int frameCount = frameCountOf(timelineMap);
                if (frameCount == 0) continue;
                // Bounds the memory a deform can demand. For example, 1000 frames of 70,000 values
                // is 70,000,000, which exceeds 2^26 (67,108,864) and is refused.
                if ((unsigned long long)frameCount * deformLength > kMaxDeformValues)
                    fail("Invalid deform: ", nameOf(timelineMap));
                DeformTimeline* timeline = new (__FILE__, __LINE__) DeformTimeline(frameCount);
                timelines.list.add(timeline);
                timeline->setSlotIndex(slotIndex);
                timeline->setAttachment(attachment);
                int f = 0;
                for (Json* v = timelineMap->_child; v; v = v->_next, ++f) {
                    Vector<float> deform;
                    Json* verticesValue = Json::getItem(v, kKeyVertices);
                    // A key with no vertices means no offset: zeros for weighted vertices, or a
                    // copy of the setup vertices for unweighted ones, whose frames are stored as
                    // absolute positions.
                    if (!verticesValue) {
                        if (weighted)
                            deform.setSize(deformLength, 0);
                        else
                            deform.clearAndAddAll(vertices);
                    } else {
                        // The given values are placed from "offset" within a zeroed frame of full
                        // length.
                        deform.setSize(deformLength, 0);
                        int start = Json::getInt(v, kKeyOffset, 0);
                        // The values must fit after the start. With deformLength 10 and offset 4,
                        // at most 6 values are accepted; an offset equal to the length allows
                        // none.
                        if (start < 0 || (size_t)start > deformLength ||
                            (size_t)verticesValue->_size > deformLength - (size_t)start)
                            fail("Invalid deform: ", nameOf(timelineMap));
                        size_t i = (size_t)start;
                        // Values are scaled and written from the start index; the bounds check
                        // above keeps i inside the frame.
                        for (Json* value = verticesValue->_child; value; value = value->_next, ++i)
                            deform[i] = scale == 1 ? value->_valueFloat : value->_valueFloat * scale;
                        // Unweighted deforms are stored as absolute positions by adding the setup
                        // vertices; weighted ones stay as offsets.
                        if (!weighted)
                            for (size_t k = 0; k < deformLength; ++k) deform[k] += vertices[k];
                    }
                    timeline->setFrame(f, keyTime(v), deform);
                    readCurve(v, *timeline, (size_t)f);
                }
                track(timeline->getFrames()[frameCount - 1]);
            }
        }
    }

    // Draw order timeline.
    Json* drawOrders = Json::getItem(root, kKeyDrawOrder);
    if (!drawOrders) drawOrders = Json::getItem(root, kKeyDraworder);
    // An empty or non-array draw order list creates no timeline.
    if (drawOrders && frameCountOf(drawOrders) > 0) {
        int frameCount = frameCountOf(drawOrders);
        DrawOrderTimeline* timeline = new (__FILE__, __LINE__) DrawOrderTimeline(frameCount);
        timelines.list.add(timeline);
        size_t slotCount = data._slots.size();
        int f = 0;
        for (Json* v = drawOrders->_child; v; v = v->_next, ++f) {
            // A key without offsets stores an empty draw order.
            Vector<int> drawOrder;
            Json* offsets = Json::getItem(v, kKeyOffsets);
            if (offsets) {
                // There cannot be more moved slots than slots.
                if (offsets->_size < 0 || (size_t)offsets->_size > slotCount) fail("Invalid draw order: ", nameOf(root));
                drawOrder.setSize(slotCount, -1);
                Vector<int> unchanged;
                // Example with 4 slots and one entry, slot index 1 with offset 2. Slot 0 goes to
                // unchanged, and slot 1 lands at 3. Slots 2 and 3 are added to unchanged, and the
                // free places are filled from the back, giving [0,2,3,1].
                size_t originalIndex = 0;
                for (Json* offsetMap = offsets->_child; offsetMap; offsetMap = offsetMap->_next) {
                    const char* slotName = Json::getString(offsetMap, kKeySlot, nullptr);
                    int slotIndex = data.findSlotIndex(BorrowedString(slotName));
                    if (slotIndex < 0) fail("Slot not found: ", slotName);
                    // Entries must name slots in increasing index order; this also rejects a slot
                    // listed twice, since originalIndex has already passed it.
                    if ((size_t)slotIndex < originalIndex) fail("Invalid draw order: ", nameOf(root));
                    while (originalIndex != (size_t)slotIndex) unchanged.add((int)originalIndex++);
                    // The target is computed in long long so a negative offset can be caught as
                    // below zero instead of wrapping.
                    long long target = (long long)originalIndex + Json::getInt(offsetMap, kKeyOffset, 0);
                    // The target must lie within the slots and must not already be taken by
                    // another moved slot.
                    if (target < 0 || (size_t)target >= slotCount || drawOrder[(size_t)target] != -1)
                        fail("Invalid draw order: ", nameOf(root));
                    drawOrder[(size_t)target] = (int)originalIndex++;
                }
                while (originalIndex < slotCount) unchanged.add((int)originalIndex++);
                // Filling from the back with the unchanged slots, last first, keeps them in their
                // original relative order.
                size_t unchangedIndex = unchanged.size();
                for (size_t ii = slotCount; ii > 0; --ii) {
                    if (drawOrder[ii - 1] == -1) {
                        // The check keeps the read inside unchanged while the empty places are
                        // filled.
                        if (unchangedIndex == 0) fail("Invalid draw order: ", nameOf(root));
                        drawOrder[ii - 1] = unchanged[--unchangedIndex];
                    }
                }
            }
            timeline->setFrame((size_t)f, keyTime(v), drawOrder);
        }
        track(timeline->getFrames()[(size_t)frameCount - 1]);
    }

    // Event timeline.
    Json* events = Json::getItem(root, kKeyEvents);
    // Event keys are an array of objects, each naming an event defined in the skeleton's events
    // section.
    if (events && frameCountOf(events) > 0) {
        int frameCount = frameCountOf(events);
        EventTimeline* timeline = new (__FILE__, __LINE__) EventTimeline(frameCount);
        timelines.list.add(timeline);
        int f = 0;
        for (Json* v = events->_child; v; v = v->_next, ++f) {
            const char* eventName = Json::getString(v, kKeyName, nullptr);
            // Events are read before animations, so every name here can be resolved.
            EventData* eventData = data.findEvent(BorrowedString(eventName));
            if (!eventData) fail("Event not found: ", eventName);
            Event* event = new (__FILE__, __LINE__) Event(keyTime(v), *eventData);
            timeline->setFrame((size_t)f, event);
            // Each value defaults to the event definition's value, so a key only needs to state
            // what differs.
            event->setIntValue(Json::getInt(v, kKeyInt, eventData->getIntValue()));
            event->setFloatValue(Json::getFloat(v, kKeyFloat, eventData->getFloatValue()));
            event->setStringValue(BorrowedString(Json::getString(v, kKeyString, eventData->getStringValue().buffer())));
            // Volume and balance are read only when the event definition has a non-empty audio
            // path.
            if (eventData->getAudioPath().length() > 0) {
                event->setVolume(Json::getFloat(v, kKeyVolume, 1));
                event->setBalance(Json::getFloat(v, kKeyBalance, 0));
            }
        }
        track(timeline->getFrames()[(size_t)frameCount - 1]);
    }

    // The animation is named by its key in the animations object.
    Animation* animation = new (__FILE__, __LINE__) Animation(BorrowedString(root->_name), timelines.list, duration);
    // Emptying the list hands ownership of the timelines to the Animation; otherwise the
    // TimelineList destructor would delete them.
    timelines.list.clear();
    return animation;
}

}  // namespace spine
