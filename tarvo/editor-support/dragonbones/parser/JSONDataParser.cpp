/*
 * Turns DragonBones skeleton JSON and texture-atlas JSON into pooled data objects. The entry
 * points parse the text with tarvo2d::parseOutsideJson. readDragonBonesData then checks the
 * version and reads each armature: bones, IK constraints, slots, skins with their displays and
 * meshes, shared meshes, animations and actions. Mesh and weight numbers collect in parser-owned
 * vectors (staticInts, staticFloats and the key and timeline arrays), which are packed at the end
 * into one malloc'd block held by the DragonBonesData. Errors go through fail(), and every loop
 * stops once _failed is set; readDragonBonesData then clears all per-parse state and returns null.
 * A TextureAtlas array embedded in the skeleton is copied so that later parseTextureAtlasData
 * calls with null text can hand the atlases out one per call.
 */
#include "editor-support/dragonbones/parser/JSONDataParser.h"

#include "base/JsonText.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace dragonBones {

// Version strings a skeleton may declare, in either "version" or "compatibleVersion".
const char* const DataParser::DATA_VERSION_4_0 = "4.0";
const char* const DataParser::DATA_VERSION_4_5 = "4.5";
const char* const DataParser::DATA_VERSION_5_0 = "5.0";
const char* const DataParser::DATA_VERSION_5_5 = "5.5";

// The list is built once, on the first call, and shared by all later calls.
const std::vector<std::string>& DataParser::acceptedVersions() {
    static const std::vector<std::string> versions = {DATA_VERSION_4_0, DATA_VERSION_4_5, DATA_VERSION_5_0,
                                                      DATA_VERSION_5_5};
    return versions;
}

namespace {

using Value = rapidjson::Value;

// Returns null when raw is not an object or lacks the key. The pointer aims into raw, so it is
// valid only while raw's document lives.
const Value* member(const Value& raw, const char* key) {
    if (!raw.IsObject()) {
        return nullptr;
    }
    auto it = raw.FindMember(key);
    return it == raw.MemberEnd() ? nullptr : &it->value;
}

// Like member, but a present value of the wrong type also counts as absent.
const Value* arrayMember(const Value& raw, const char* key) {
    const Value* value = member(raw, key);
    return value != nullptr && value->IsArray() ? value : nullptr;
}

const Value* objectMember(const Value& raw, const char* key) {
    const Value* value = member(raw, key);
    return value != nullptr && value->IsObject() ? value : nullptr;
}

// A JSON number as a 32-bit integer (truncated); false for anything else or
// a value outside the range.
bool toInt(const Value& value, int& out) {
    if (value.IsInt()) {
        out = value.GetInt();
        return true;
    }
    if (value.IsNumber()) {
        const double d = value.GetDouble();
        // The bounds keep the truncated result inside int. For example, -2147483648.7 truncates to
        // -2147483648 and is accepted, while 2147483648.0 is rejected.
        if (d > -2147483649.0 && d < 2147483648.0) {
            out = static_cast<int>(d);
            return true;
        }
    }
    return false;
}

// Non-numbers silently become 0, so a malformed entry in a number list is never an error.
float toFloat(const Value& value) {
    return value.IsNumber() ? static_cast<float>(value.GetDouble()) : 0.0f;
}

std::string lower(std::string text) {
    for (char& c : text) {
        // The cast to unsigned char is needed because std::tolower is undefined for negative char
        // values other than EOF.
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return text;
}

// A key that holds a name from a table or the code itself.
int readCode(const Value& raw, const char* key, const std::vector<std::pair<const char*, int>>& table,
             int unknown, int defaultValue) {
    const Value* value = member(raw, key);
    if (value == nullptr) {
        return defaultValue;
    }
    // Names match case-insensitively on both sides, so "MovieClip" finds the table's "movieClip"
    // and gives 1. An unmatched name gives unknown, a number gives itself truncated, and any other
    // type gives defaultValue.
    if (value->IsString()) {
        const std::string name = lower(value->GetString());
        for (const auto& entry : table) {
            if (name == lower(entry.first)) {
                return entry.second;
            }
        }
        return unknown;
    }
    int code = defaultValue;
    if (toInt(*value, code)) {
        return code;
    }
    return defaultValue;
}

// The numbers in these tables are the codes that the switch statements below test. For example,
// the display types 0 to 3 select image, armature, mesh and bounding box in readDisplay.
const std::vector<std::pair<const char*, int>> kActionTypes = {{"play", 0}, {"frame", 10}, {"sound", 11}};
const std::vector<std::pair<const char*, int>> kArmatureTypes = {{"armature", 0}, {"movieClip", 1}, {"stage", 2}};
const std::vector<std::pair<const char*, int>> kBlendModes = {
    {"normal", 0},   {"add", 1},     {"alpha", 2},     {"darken", 3},   {"difference", 4},
    {"erase", 5},    {"hardlight", 6}, {"invert", 7},  {"layer", 8},    {"lighten", 9},
    {"multiply", 10}, {"overlay", 11}, {"screen", 12}, {"subtract", 13}};
const std::vector<std::pair<const char*, int>> kBoundingBoxTypes = {{"rectangle", 0}, {"ellipse", 1}, {"polygon", 2}};
const std::vector<std::pair<const char*, int>> kDisplayTypes = {
    {"image", 0}, {"armature", 1}, {"mesh", 2}, {"boundingbox", 3}};
// Pixel formats start at 1, so readTextureAtlas's default of 0 marks a missing or unknown format.
const std::vector<std::pair<const char*, int>> kPixelFormats = {{"rgba8888", 1}, {"bgra8888", 2}, {"rgba4444", 3},
                                                                {"rgb888", 4},   {"rgb565", 5},   {"rgba5551", 6}};

}  // namespace

// ---- value readers --------------------------------------------------------------

bool JSONDataParser::readBoolean(const Value& raw, const char* key, bool defaultValue) {
    // A missing key or a null, array or object value gives defaultValue. The strings "", "0",
    // "NaN", "false", "null" and "undefined" are false, and every other string is true. Numbers
    // truncate first: 0.5 becomes 0 and reads false, and a number beyond int range reads true.
    const Value* value = member(raw, key);
    if (value == nullptr) {
        return defaultValue;
    }
    if (value->IsBool()) {
        return value->GetBool();
    }
    if (value->IsString()) {
        const std::string text = value->GetString();
        return !(text.empty() || text == "0" || text == "NaN" || text == "false" || text == "null" ||
                 text == "undefined");
    }
    int number = 0;
    if (value->IsNumber()) {
        return toInt(*value, number) ? number != 0 : true;
    }
    return defaultValue;
}

// Strings are not parsed, so "12" gives defaultValue. A fractional number truncates: 2.9 gives 2.
int JSONDataParser::readInteger(const Value& raw, const char* key, int defaultValue) {
    const Value* value = member(raw, key);
    int number = defaultValue;
    if (value == nullptr || !toInt(*value, number)) {
        return defaultValue;
    }
    return number;
}

// A negative number converts modulo 2^32 through the cast, so -1 gives 4294967295.
unsigned JSONDataParser::readUnsigned(const Value& raw, const char* key, unsigned defaultValue) {
    const Value* value = member(raw, key);
    int number = 0;
    if (value == nullptr || !toInt(*value, number)) {
        return defaultValue;
    }
    return static_cast<unsigned>(number);
}

float JSONDataParser::readFloat(const Value& raw, const char* key, float defaultValue) {
    const Value* value = member(raw, key);
    if (value == nullptr || !value->IsNumber()) {
        return defaultValue;
    }
    return static_cast<float>(value->GetDouble());
}

// Numbers are formatted with %g: 24 gives "24", and 1234567 gives "1.23457e+06".
std::string JSONDataParser::readString(const Value& raw, const char* key, const std::string& defaultValue) {
    const Value* value = member(raw, key);
    if (value == nullptr) {
        return defaultValue;
    }
    if (value->IsString()) {
        return std::string(value->GetString(), value->GetStringLength());
    }
    if (value->IsNumber()) {
        char text[64];
        std::snprintf(text, sizeof text, "%g", value->GetDouble());
        return text;
    }
    return defaultValue;
}

// A value that is out of range still pushes a 0, so the positions of later entries stay where
// readers expect them. The parse is marked failed.
bool JSONDataParser::pushSigned(std::vector<int16_t>& array, long long value) {
    if (value < -32768 || value > 32767) {
        fail();
        array.push_back(0);
        return false;
    }
    array.push_back(static_cast<int16_t>(value));
    return true;
}

// Values from 32768 to 65535 keep their bit pattern in an int16 slot, so 40000 is stored as
// -25536; readers must take the slot back as uint16.
bool JSONDataParser::pushUnsigned(std::vector<int16_t>& array, long long value) {
    if (value < 0 || value > 65535) {
        fail();
        array.push_back(0);
        return false;
    }
    array.push_back(static_cast<int16_t>(static_cast<uint16_t>(value)));
    return true;
}

// Same range rule as pushUnsigned, but it writes into the uint16 timeline header array.
bool JSONDataParser::pushHeader(long long value) {
    if (value < 0 || value > 65535) {
        fail();
        timelineHeaders.push_back(0);
        return false;
    }
    timelineHeaders.push_back(static_cast<uint16_t>(value));
    return true;
}

// ---- entry points --------------------------------------------------------------

DragonBonesData* JSONDataParser::parseDragonBonesData(const char* rawData, float scale) {
    // The text must be NUL-terminated because its length comes from strlen. Text that is
    // unparsable or not a JSON object gives null.
    if (rawData == nullptr) {
        return nullptr;
    }
    rapidjson::Document document;
    if (!tarvo2d::parseOutsideJson(document, rawData, std::strlen(rawData)) || !document.IsObject()) {
        return nullptr;
    }
    return readDragonBonesData(document, scale);
}

// With null text, the call takes the next atlas copied from the last skeleton. With two embedded
// atlases, the first call moves the index from 0 to 1. The second moves it to 2, which resets it
// and drops the copy, so a third call returns false.
bool JSONDataParser::parseTextureAtlasData(const char* rawData, TextureAtlasData& textureAtlasData, float scale) {
    if (rawData == nullptr) {
        if (!embeddedAtlases.IsArray() || embeddedAtlases.Empty()) {
            return false;
        }
        // The index is always below Size here, because it is reset once it reaches Size.
        const Value& atlas = embeddedAtlases[embeddedAtlasIndex];
        readTextureAtlas(atlas, textureAtlasData, scale);
        embeddedAtlasIndex++;
        if (embeddedAtlasIndex >= embeddedAtlases.Size()) {
            embeddedAtlasIndex = 0;
            embeddedAtlases.SetNull();
        }
        return true;
    }
    rapidjson::Document document;
    if (!tarvo2d::parseOutsideJson(document, rawData, std::strlen(rawData)) || !document.IsObject()) {
        return false;
    }
    readTextureAtlas(document, textureAtlasData, scale);
    return true;
}

DragonBonesData* JSONDataParser::readDragonBonesData(const Value& rawData, float scale) {
    // Either field may carry an accepted version. If both are missing they read as "" and the data
    // is refused, but only "version" is stored.
    const std::string version = readString(rawData, "version", "");
    const std::string compatibleVersion = readString(rawData, "compatibleVersion", "");
    if (indexOf(acceptedVersions(), version) < 0 && indexOf(acceptedVersions(), compatibleVersion) < 0) {
        return nullptr;
    }
    // Clears any failure left over from an earlier parse, so that the loops below see only this
    // one.
    _failed = false;
    auto* data = BaseObject::borrowObject<DragonBonesData>();
    data->version = version;
    data->name = readString(rawData, "name", "");
    // A frame rate of zero would make frame timing meaningless, so zero is replaced by 24, just
    // like a missing key.
    data->frameRate = readUnsigned(rawData, "frameRate", 24);
    if (data->frameRate == 0) {
        data->frameRate = 24;
    }
    // The binary block is only built when an "armature" key exists; a value that is not an array
    // fails the whole parse.
    if (const Value* armatures = member(rawData, "armature")) {
        // currentData must be set before armatures are read, because readArmature and the mesh
        // readers take frameRate and the vertices' data pointer from it.
        currentData = data;
        prepareArrays(rawData);
        if (armatures->IsArray()) {
            for (const Value& raw : armatures->GetArray()) {
                if (_failed) {
                    break;
                }
                ArmatureData* armature = readArmature(raw, scale);
                if (armature != nullptr) {
                    data->addArmature(armature);
                }
            }
        } else {
            fail();
        }
        if (!_failed && data->binaryBlock == nullptr) {
            // The int16 arrays are padded to an even count so their byte size is a multiple of 4.
            // For example, 5 entries are 10 bytes and become 6 entries, or 12 bytes. The float
            // arrays are already 4 bytes per entry.
            for (auto* array : {&staticInts, &keyInts, &keyRecords}) {
                if (array->size() % 2 != 0) {
                    array->push_back(0);
                }
            }
            if (timelineHeaders.size() % 2 != 0) {
                timelineHeaders.push_back(0);
            }
            const std::size_t sizes[6] = {staticInts.size() * 2, staticFloats.size() * 4, keyInts.size() * 2,
                                          keyFloats.size() * 4,  keyRecords.size() * 2,   timelineHeaders.size() * 2};
            const std::size_t total = sizes[0] + sizes[1] + sizes[2] + sizes[3] + sizes[4] + sizes[5];
            // At least 4 bytes are allocated so that an empty data set still gets a real block
            // pointer.
            char* block = static_cast<char*>(std::malloc(total == 0 ? 4 : total));
            if (block == nullptr) {
                fail();
            } else {
                // Each size is a multiple of 4, so every array stays aligned.
                std::size_t offset = 0;
                // Copies one array to the running offset and returns where it starts. An empty
                // array gets the same start as the one after it.
                auto place = [&](const void* source, std::size_t size) {
                    if (size != 0) {
                        std::memcpy(block + offset, source, size);
                    }
                    char* start = block + offset;
                    offset += size;
                    return start;
                };
                // The order is fixed: staticInts, staticFloats, keyInts, keyFloats, keyRecords,
                // timelineHeaders. For example, with 6 static ints and 10 static floats,
                // staticFloats starts at byte 12 and keyInts at byte 52.
                data->staticInts = reinterpret_cast<const int16_t*>(place(staticInts.data(), sizes[0]));
                data->staticFloats = reinterpret_cast<const float*>(place(staticFloats.data(), sizes[1]));
                data->keyInts = reinterpret_cast<const int16_t*>(place(keyInts.data(), sizes[2]));
                data->keyFloats = reinterpret_cast<const float*>(place(keyFloats.data(), sizes[3]));
                data->keyRecords = reinterpret_cast<const int16_t*>(place(keyRecords.data(), sizes[4]));
                data->timelineHeaders = reinterpret_cast<const uint16_t*>(place(timelineHeaders.data(), sizes[5]));
                // The lengths are element counts and include any padding entry added above.
                data->staticIntsLength = staticInts.size();
                data->staticFloatsLength = staticFloats.size();
                data->keyIntsLength = keyInts.size();
                data->keyFloatsLength = keyFloats.size();
                data->keyRecordsLength = keyRecords.size();
                data->timelineHeadersLength = timelineHeaders.size();
                data->binaryBlock = block;
                data->binaryBlockSize = total;
            }
        }
        // Runs on both success and failure, so no pointer to this data outlives the armature loop.
        defaultColorIndex = -1;
        currentData = nullptr;
    }
    // On failure, every per-armature map and cursor is reset, as readArmature would do on success.
    // Slot actions no display took go back to their pool, and the data object is returned to its
    // pool, so the next parse starts clean.
    if (_failed) {
        _failed = false;
        armatureBones.clear();
        sharedMeshRaws.clear();
        sharedMeshes.clear();
        meshSlotPoses.clear();
        meshBonePoses.clear();
        orphanBones.clear();
        for (auto& pair : slotActions) {
            for (ActionData* action : pair.second) {
                action->returnToPool();
            }
        }
        slotActions.clear();
        actionFrames.clear();
        currentArmature = nullptr;
        currentAnimation = nullptr;
        currentTimeline = nullptr;
        currentBone = nullptr;
        currentSlot = nullptr;
        currentSkin = nullptr;
        currentMesh = nullptr;
        defaultColorIndex = -1;
        currentData = nullptr;
        data->returnToPool();
        return nullptr;
    }
    // The atlases are deep-copied into the parser's own value, because the document they came from
    // is destroyed when parseDragonBonesData returns. This happens only on success.
    if (const Value* atlases = arrayMember(rawData, "TextureAtlas")) {
        embeddedAtlases.SetNull();
        embeddedAtlases.CopyFrom(*atlases, embeddedAtlases.GetAllocator());
        embeddedAtlasIndex = 0;
    }
    return data;
}

// The argument is unused; the call simply empties the six buffers that the binary block is built
// from.
void JSONDataParser::prepareArrays(const Value&) {
    staticInts.clear();
    staticFloats.clear();
    keyInts.clear();
    keyFloats.clear();
    keyRecords.clear();
    timelineHeaders.clear();
}

// ---- armature ----------------------------------------------------------------

ArmatureData* JSONDataParser::readArmature(const Value& rawData, float scale) {
    // A non-object armature entry fails the whole parse, not just this armature.
    if (!rawData.IsObject()) {
        fail();
        return nullptr;
    }
    auto* armature = BaseObject::borrowObject<ArmatureData>();
    armature->name = readString(rawData, "name", "");
    // The frame rate inherits the data's rate, and zero is again replaced by 24.
    armature->frameRate = readUnsigned(rawData, "frameRate", currentData->frameRate);
    armature->scale = scale;
    armature->type = readCode(rawData, "type", kArmatureTypes, 0, 0);
    if (armature->frameRate == 0) {
        armature->frameRate = 24;
    }
    // Set before any child is read, because readBone, readSlot, readDisplay and readMesh take the
    // scale and bone and slot lookups from it.
    currentArmature = armature;

    if (const Value* canvas = objectMember(rawData, "canvas")) {
        auto* canvasData = BaseObject::borrowObject<CanvasData>();
        // Whether there is a background depends only on the key being present. A non-integer color
        // value still sets hasBackground and reads as 0.
        canvasData->hasBackground = member(*canvas, "color") != nullptr;
        canvasData->color = readInteger(*canvas, "color", 0);
        canvasData->aabb.x = readFloat(*canvas, "x", 0.0f) * scale;
        canvasData->aabb.y = readFloat(*canvas, "y", 0.0f) * scale;
        canvasData->aabb.width = readFloat(*canvas, "width", 0.0f) * scale;
        canvasData->aabb.height = readFloat(*canvas, "height", 0.0f) * scale;
        armature->canvas = canvasData;
    }
    if (const Value* aabb = objectMember(rawData, "aabb")) {
        armature->aabb.x = readFloat(*aabb, "x", 0.0f) * scale;
        armature->aabb.y = readFloat(*aabb, "y", 0.0f) * scale;
        armature->aabb.width = readFloat(*aabb, "width", 0.0f) * scale;
        armature->aabb.height = readFloat(*aabb, "height", 0.0f) * scale;
    }

    // A bone may name a parent listed after it. Such children wait in orphanBones under the
    // parent's name. For example, if "arm" names "body" before "body" appears, arm waits in
    // orphanBones["body"]; once body is added, arm is attached to it and the entry is erased.
    if (const Value* bones = arrayMember(rawData, "bone")) {
        for (const Value& raw : bones->GetArray()) {
            if (_failed) {
                break;
            }
            if (!raw.IsObject()) {
                fail();
                break;
            }
            const std::string parentName = readString(raw, "parent", "");
            BoneData* bone = readBone(raw);
            if (!armature->addBone(bone)) {
                continue;  // a second bone of the same name is not part of the data
            }
            if (!parentName.empty()) {
                BoneData* parent = armature->getBone(parentName);
                if (parent != nullptr) {
                    // setParent refusing the link fails the parse; the same rule applies to
                    // waiting children below.
                    if (!bone->setParent(parent)) {
                        fail();
                    }
                } else {
                    orphanBones[parentName].push_back(bone);
                }
            }
            auto orphans = orphanBones.find(bone->name);
            if (orphans != orphanBones.end()) {
                for (BoneData* child : orphans->second) {
                    if (!child->setParent(bone)) {
                        fail();  // a parent cycle
                    }
                }
                orphanBones.erase(orphans);
            }
            // armatureBones keeps the file order of the accepted bones; the bone indices in a
            // mesh's bonePose refer to this order.
            armatureBones.push_back(bone);
        }
    }
    // Constraints are read after all bones, so both names can resolve. A constraint whose bone or
    // target is unknown is skipped without failing.
    if (const Value* iks = arrayMember(rawData, "ik")) {
        for (const Value& raw : iks->GetArray()) {
            if (_failed) {
                break;
            }
            ConstraintData* constraint = readIKConstraint(raw);
            if (constraint != nullptr) {
                armature->addConstraint(constraint);
            }
        }
    }
    // Sorting runs once parents and constraints are known; readMesh depends on the resulting
    // sortedBones order.
    armature->sortBones();

    if (const Value* slots = arrayMember(rawData, "slot")) {
        // The z order is the slot's position in the list, and it is capped at kMaxFrames.
        int zOrder = 0;
        for (const Value& raw : slots->GetArray()) {
            if (_failed) {
                break;
            }
            if (zOrder > static_cast<int>(kMaxFrames)) {
                fail();
                break;
            }
            SlotData* slot = readSlot(raw, zOrder++);
            if (slot == nullptr) {
                continue;
            }
            const std::string slotName = slot->name;
            // On a rejected duplicate name, an empty action list under that name is dropped. A
            // non-empty list stays for the first slot's child-armature display.
            if (!armature->addSlot(slot)) {
                auto actions = slotActions.find(slotName);
                if (actions != slotActions.end() && actions->second.empty()) {
                    slotActions.erase(actions);
                }
            }
        }
    }
    if (const Value* skins = arrayMember(rawData, "skin")) {
        for (const Value& raw : skins->GetArray()) {
            if (_failed) {
                break;
            }
            // Records how many shared meshes were queued before this skin, so that entries from a
            // rejected skin can be removed.
            const std::size_t sharedBefore = sharedMeshes.size();
            SkinData* skin = readSkin(raw);
            if (skin != nullptr && !armature->addSkin(skin)) {
                // The rejected skin went back with its displays.
                sharedMeshRaws.resize(sharedBefore);
                sharedMeshes.resize(sharedBefore);
            }
        }
    }
    // Shared meshes are resolved after every skin is read, so a share can name a mesh in any skin,
    // including later ones.
    for (std::size_t i = 0; i < sharedMeshRaws.size() && !_failed; ++i) {
        const Value& raw = *sharedMeshRaws[i];
        const std::string shareName = readString(raw, "share", "");
        if (shareName.empty()) {
            continue;
        }
        std::string skinName = readString(raw, "skin", "default");
        if (skinName.empty()) {
            skinName = "default";
        }
        // The shared mesh names its skin and display but not its slot: it is
        // found through the skin's slot lists.
        SkinData* skin = armature->getSkin(skinName);
        MeshDisplayData* shared = skin != nullptr ? skin->findMesh(shareName) : nullptr;
        // The target must exist, must differ from the sharing mesh, must not itself be shared (so
        // chains are not followed), and must have finished its own vertex data.
        if (shared != nullptr && shared != sharedMeshes[i] && !shared->vertices.isShared &&
            shared->vertices.data != nullptr) {
            sharedMeshes[i]->vertices.shareFrom(shared->vertices);
            sharedMeshes[i]->vertices.data = shared->vertices.data;
        } else {
            sharedMeshes[i]->vertices.data = nullptr;  // no vertex data to show
        }
    }
    // Animations come after skins and shared meshes; animation reading may look up slots, bones
    // and mesh data read above.
    if (const Value* animations = arrayMember(rawData, "animation")) {
        for (const Value& raw : animations->GetArray()) {
            if (_failed) {
                break;
            }
            AnimationData* animation = readAnimation(raw);
            if (animation != nullptr) {
                armature->addAnimation(animation);
            }
        }
    }
    // Each play action (type 0) whose name matches an animation becomes the default animation, so
    // the last match wins. The list is a copy of the scratch vector that readActions returns.
    if (const Value* actions = member(rawData, "defaultActions")) {
        const std::vector<ActionData*> list = readActions(*actions, 0, nullptr, nullptr);
        for (ActionData* action : list) {
            armature->addAction(action, true);
            if (action->type == 0) {
                if (AnimationData* animation = armature->getAnimation(action->name)) {
                    armature->defaultAnimation = animation;
                }
            }
        }
    }
    if (const Value* actions = member(rawData, "actions")) {
        const std::vector<ActionData*> list = readActions(*actions, 0, nullptr, nullptr);
        for (ActionData* action : list) {
            armature->addAction(action, false);
        }
    }

    // This per-armature state points into the current document and armature, so it must not carry
    // over to the next armature.
    armatureBones.clear();
    sharedMeshRaws.clear();
    sharedMeshes.clear();
    meshSlotPoses.clear();
    meshBonePoses.clear();
    orphanBones.clear();
    // Slot actions no child-armature display took go back to their pool.
    for (auto& pair : slotActions) {
        for (ActionData* action : pair.second) {
            action->returnToPool();
        }
    }
    slotActions.clear();
    currentArmature = nullptr;
    return armature;
}

// Parents are not set here; readArmature links them after the bone is added. Length and position
// are scaled by the armature's scale, but the transform's scale factors are not.
BoneData* JSONDataParser::readBone(const Value& rawData) {
    auto* bone = BaseObject::borrowObject<BoneData>();
    bone->inheritTranslation = readBoolean(rawData, "inheritTranslation", true);
    bone->inheritRotation = readBoolean(rawData, "inheritRotation", true);
    bone->inheritScale = readBoolean(rawData, "inheritScale", true);
    bone->inheritReflection = readBoolean(rawData, "inheritReflection", true);
    bone->length = readFloat(rawData, "length", 0.0f) * currentArmature->scale;
    bone->name = readString(rawData, "name", "");
    if (const Value* transform = objectMember(rawData, "transform")) {
        readTransform(*transform, bone->transform, currentArmature->scale);
    }
    return bone;
}

// When chain is non-zero and the bone has a parent, the constraint spans two bones. For example,
// chain 1 on "forearm" with parent "upperarm" gives root upperarm and bone forearm; otherwise the
// named bone alone is the root.
ConstraintData* JSONDataParser::readIKConstraint(const Value& rawData) {
    if (!rawData.IsObject()) {
        fail();
        return nullptr;
    }
    BoneData* bone = currentArmature->getBone(readString(rawData, "bone", ""));
    BoneData* target = currentArmature->getBone(readString(rawData, "target", ""));
    if (bone == nullptr || target == nullptr) {
        return nullptr;
    }
    auto* constraint = BaseObject::borrowObject<IKConstraintData>();
    constraint->scaleEnabled = readBoolean(rawData, "scale", false);
    constraint->bendPositive = readBoolean(rawData, "bendPositive", true);
    constraint->weight = readFloat(rawData, "weight", 1.0f);
    constraint->name = readString(rawData, "name", "");
    constraint->target = target;
    if (readInteger(rawData, "chain", 0) != 0 && bone->parent != nullptr) {
        constraint->root = bone->parent;
        constraint->bone = bone;
    } else {
        constraint->root = bone;
        constraint->bone = nullptr;
    }
    return constraint;
}

// A missing or unknown parent bone fails the whole parse. Slots without a color object share the
// default color instead of allocating one.
SlotData* JSONDataParser::readSlot(const Value& rawData, int zOrder) {
    if (!rawData.IsObject()) {
        fail();
        return nullptr;
    }
    BoneData* parent = currentArmature->getBone(readString(rawData, "parent", ""));
    if (parent == nullptr) {
        fail();  // every slot hangs on a bone
        return nullptr;
    }
    auto* slot = BaseObject::borrowObject<SlotData>();
    slot->displayIndex = readInteger(rawData, "displayIndex", 0);
    slot->zOrder = zOrder;
    slot->name = readString(rawData, "name", "");
    slot->parent = parent;
    slot->blendMode = readCode(rawData, "blendMode", kBlendModes, 0, 0);
    if (const Value* color = objectMember(rawData, "color")) {
        slot->color = SlotData::createColor();
        readColorTransform(*color, *slot->color);
    } else {
        slot->color = SlotData::getDefaultColor();
    }
    // Actions are stored under the slot's name only for the first slot of that name. A
    // child-armature display in a skin may take them later; readArmature returns any left unused
    // to their pool.
    if (const Value* actions = member(rawData, "actions")) {
        if (currentArmature->getSlot(slot->name) == nullptr && slotActions.count(slot->name) == 0) {
            slotActions[slot->name] = readActions(*actions, 0, nullptr, nullptr);
        }
    }
    return slot;
}

// An empty skin name becomes "default", the same name readArmature uses when resolving shared
// meshes.
SkinData* JSONDataParser::readSkin(const Value& rawData) {
    if (!rawData.IsObject()) {
        fail();
        return nullptr;
    }
    auto* skin = BaseObject::borrowObject<SkinData>();
    skin->name = readString(rawData, "name", "default");
    if (skin->name.empty()) {
        skin->name = "default";
    }
    currentSkin = skin;
    if (const Value* slots = arrayMember(rawData, "slot")) {
        for (const Value& rawSlot : slots->GetArray()) {
            if (_failed) {
                break;
            }
            if (!rawSlot.IsObject()) {
                fail();
                break;
            }
            SlotData* slot = currentArmature->getSlot(readString(rawSlot, "name", ""));
            if (slot == nullptr) {
                // Skin entries naming slots the armature lacks are skipped silently.
                continue;
            }
            currentSlot = slot;
            if (const Value* displays = arrayMember(rawSlot, "display")) {
                for (const Value& rawDisplay : displays->GetArray()) {
                    if (_failed) {
                        break;
                    }
                    // Null entries, and displays that read as null, are still added, so each later
                    // display keeps its index in the slot's list.
                    DisplayData* display = rawDisplay.IsNull() ? nullptr : readDisplay(rawDisplay);
                    skin->addDisplay(slot->name, display);
                }
            }
            currentSlot = nullptr;
        }
    }
    currentSkin = nullptr;
    return skin;
}

// An empty path falls back to the display's name. An unknown type code gives a null display, which
// readSkin still stores as a placeholder.
DisplayData* JSONDataParser::readDisplay(const Value& rawData) {
    if (!rawData.IsObject()) {
        fail();
        return nullptr;
    }
    const std::string name = readString(rawData, "name", "");
    std::string path = readString(rawData, "path", "");
    if (path.empty()) {
        path = name;
    }
    DisplayData* display = nullptr;
    switch (readCode(rawData, "type", kDisplayTypes, 0, 0)) {
        case 0: {
            auto* image = BaseObject::borrowObject<ImageDisplayData>();
            image->name = name;
            image->path = path;
            readPivot(rawData, *image);
            display = image;
            break;
        }
        case 1: {
            auto* armatureDisplay = BaseObject::borrowObject<ArmatureDisplayData>();
            armatureDisplay->name = name;
            armatureDisplay->path = path;
            armatureDisplay->inheritAnimation = true;
            // Explicit actions win. Otherwise the display takes the slot's stored actions only if
            // its position in the slot's list equals displayIndex. For example, with displayIndex
            // 1, the first display sees held 0 and does not take them, and the second sees held 1
            // and does. Erasing the entry keeps later displays from taking the same actions.
            if (const Value* actions = member(rawData, "actions")) {
                for (ActionData* action : readActions(*actions, 0, nullptr, nullptr)) {
                    armatureDisplay->addAction(action);
                }
            } else if (currentSlot != nullptr) {
                auto it = slotActions.find(currentSlot->name);
                auto* displays = currentSkin->getDisplays(currentSlot->name);
                const int held = displays != nullptr ? static_cast<int>(displays->size()) : 0;
                if (it != slotActions.end() && held == currentSlot->displayIndex) {
                    for (ActionData* action : it->second) {
                        armatureDisplay->addAction(action);
                    }
                    slotActions.erase(it);
                }
            }
            display = armatureDisplay;
            break;
        }
        case 2: {
            auto* mesh = BaseObject::borrowObject<MeshDisplayData>();
            mesh->name = name;
            mesh->path = path;
            mesh->vertices.inheritDeform = readBoolean(rawData, "inheritDeform", true);
            mesh->vertices.data = currentData;
            // A sharing mesh keeps no vertex data of its own here; readArmature fills it in once
            // all skins are known.
            if (member(rawData, "share") != nullptr) {
                mesh->vertices.data = nullptr;  // until the shared mesh is found
                sharedMeshRaws.push_back(&rawData);
                sharedMeshes.push_back(mesh);
            } else {
                readMesh(rawData, *mesh);
            }
            display = mesh;
            break;
        }
        case 3: {
            // An unknown bounding-box subtype yields no shape, and so no display.
            BoundingBoxData* shape = readBoundingBox(rawData);
            if (shape != nullptr) {
                auto* box = BaseObject::borrowObject<BoundingBoxDisplayData>();
                box->name = name;
                box->path = path;
                box->boundingBox = shape;
                display = box;
            }
            break;
        }
        default:
            break;
    }
    if (display != nullptr) {
        if (const Value* transform = objectMember(rawData, "transform")) {
            readTransform(*transform, display->transform, currentArmature->scale);
        }
    }
    return display;
}

// Without a pivot object, the pivot is the image center (0.5, 0.5). A pivot object with a missing
// coordinate gives 0 for that coordinate.
void JSONDataParser::readPivot(const Value& rawData, ImageDisplayData& display) {
    if (const Value* pivot = objectMember(rawData, "pivot")) {
        display.pivot.x = readFloat(*pivot, "x", 0.0f);
        display.pivot.y = readFloat(*pivot, "y", 0.0f);
    } else {
        display.pivot.x = 0.5f;
        display.pivot.y = 0.5f;
    }
}

// At vertices.offset, staticInts holds vertexCount, triangleCount, the start of the mesh's floats,
// and 0, followed by the triangle indices. staticFloats holds the x,y pairs followed by the uv
// pairs. For example, 4 vertices and 2 triangles add 10 ints and 16 floats.
void JSONDataParser::readMesh(const Value& rawData, MeshDisplayData& mesh) {
    mesh.vertices.data = nullptr;  // set once the mesh is complete
    const Value* rawVertices = arrayMember(rawData, "vertices");
    const Value* rawUVs = arrayMember(rawData, "uvs");
    const Value* rawTriangles = arrayMember(rawData, "triangles");
    if (rawVertices == nullptr || rawUVs == nullptr || rawTriangles == nullptr) {
        fail();
        return;
    }
    const unsigned vertexCount = rawVertices->Size() / 2;
    const unsigned triangleCount = rawTriangles->Size() / 3;
    // The uv list may be longer than needed (extra entries are ignored) but not shorter. Counts
    // above kMaxFrames fail the parse.
    if (rawVertices->Size() % 2 != 0 || rawUVs->Size() < vertexCount * 2 || rawTriangles->Size() % 3 != 0 ||
        vertexCount > kMaxFrames || triangleCount > kMaxFrames) {
        fail();
        return;
    }
    const std::size_t floatOffset = staticFloats.size();
    const std::size_t meshOffset = staticInts.size();
    // The offset must fit a signed 16-bit value, since other int16 data refers to it.
    if (meshOffset > 32767) {
        fail();
        return;
    }
    mesh.vertices.offset = static_cast<unsigned>(meshOffset);
    pushSigned(staticInts, vertexCount);
    pushSigned(staticInts, triangleCount);
    pushUnsigned(staticInts, static_cast<long long>(floatOffset));
    staticInts.push_back(0);
    // Each index must be an integer that names an existing vertex; 4 vertices allow indices 0 to
    // 3.
    for (unsigned i = 0; i < triangleCount * 3; ++i) {
        int index = -1;
        if (!toInt((*rawTriangles)[i], index) || index < 0 || static_cast<unsigned>(index) >= vertexCount) {
            fail();
            return;
        }
        staticInts.push_back(static_cast<int16_t>(index));
    }
    for (unsigned i = 0; i < vertexCount * 2; ++i) {
        staticFloats.push_back(toFloat((*rawVertices)[i]));
    }
    for (unsigned i = 0; i < vertexCount * 2; ++i) {
        staticFloats.push_back(toFloat((*rawUVs)[i]));
    }
    // Checked after pushing, because the weight float start recorded below must fit an unsigned
    // 16-bit slot.
    if (staticFloats.size() > 65535) {
        fail();
        return;
    }

    // Without weights, the mesh is unskinned and is finished once data is set.
    const Value* rawWeights = arrayMember(rawData, "weights");
    if (rawWeights == nullptr) {
        mesh.vertices.data = currentData;
        return;
    }
    const Value* rawSlotPose = arrayMember(rawData, "slotPose");
    const Value* rawBonePoses = arrayMember(rawData, "bonePose");
    // slotPose is a 2D matrix (a, b, c, d, tx, ty). Each bonePose group is 7 numbers: a bone
    // index, then that bone's matrix.
    if (rawSlotPose == nullptr || rawSlotPose->Size() < 6 || rawBonePoses == nullptr ||
        rawBonePoses->Size() % 7 != 0) {
        fail();
        return;
    }
    const unsigned boneCount = rawBonePoses->Size() / 7;
    // The weights list: per vertex a bone count k then k (bone, weight) pairs.
    unsigned pairCount = 0;
    {
        // This pass checks the whole list before anything is written. For example, [1, 0, 1.0, 2,
        // 0, 0.5, 1, 0.5] for two vertices moves the cursor to 3 and then to 8, which equals the
        // size, giving a pairCount of 3.
        unsigned cursor = 0;
        for (unsigned v = 0; v < vertexCount; ++v) {
            int k = -1;
            if (cursor >= rawWeights->Size() || !toInt((*rawWeights)[cursor], k) || k < 0 ||
                static_cast<unsigned>(k) > boneCount || rawWeights->Size() - cursor - 1 < 2u * k) {
                fail();
                return;
            }
            cursor += 1 + 2 * k;
            pairCount += static_cast<unsigned>(k);
        }
        if (cursor != rawWeights->Size()) {
            fail();
            return;
        }
    }
    auto* weight = BaseObject::borrowObject<WeightData>();
    mesh.vertices.weight = weight;  // owned by the mesh from here on
    weight->count = pairCount;
    const std::size_t weightOffset = staticInts.size();
    // The weight block spans 2 + boneCount + vertexCount + pairCount int slots. Slot 1 holds the
    // start of the weight floats, then come the sorted index of each bone, then per vertex its k
    // followed by k local bone indices.
    if (weightOffset + pairCount + boneCount + vertexCount + 2 > 32767) {
        fail();
        return;
    }
    weight->offset = static_cast<unsigned>(weightOffset);
    staticInts.resize(weightOffset + pairCount + boneCount + vertexCount + 2, 0);
    if (staticFloats.size() > 65535) {
        fail();
        return;
    }
    staticInts[weightOffset + 1] = static_cast<int16_t>(static_cast<uint16_t>(staticFloats.size()));
    std::vector<int> localBones;
    for (unsigned j = 0; j < boneCount; ++j) {
        int boneIndex = -1;
        // Pose indices refer to armatureBones. Repeating a bone within one mesh fails, so each
        // local index names exactly one bone.
        if (!toInt((*rawBonePoses)[j * 7], boneIndex) || boneIndex < 0 ||
            static_cast<std::size_t>(boneIndex) >= armatureBones.size() ||
            std::find(localBones.begin(), localBones.end(), boneIndex) != localBones.end()) {
            fail();
            return;
        }
        BoneData* bone = armatureBones[boneIndex];
        weight->addBone(bone);
        localBones.push_back(boneIndex);
        staticInts[weightOffset + 2 + j] = static_cast<int16_t>(indexOf(currentArmature->sortedBones, bone));
    }

    scratchMatrix.a = toFloat((*rawSlotPose)[0]);
    scratchMatrix.b = toFloat((*rawSlotPose)[1]);
    scratchMatrix.c = toFloat((*rawSlotPose)[2]);
    scratchMatrix.d = toFloat((*rawSlotPose)[3]);
    scratchMatrix.tx = toFloat((*rawSlotPose)[4]);
    scratchMatrix.ty = toFloat((*rawSlotPose)[5]);
    std::size_t write = weightOffset + 2 + boneCount;
    unsigned cursor = 0;
    for (unsigned v = 0; v < vertexCount; ++v) {
        int k = 0;
        // These reads were validated in the first pass, so their results are not checked again.
        toInt((*rawWeights)[cursor++], k);
        staticInts[write++] = static_cast<int16_t>(k);
        const float x = staticFloats[floatOffset + v * 2];
        const float y = staticFloats[floatOffset + v * 2 + 1];
        // The vertex is mapped from slot space to armature space by the slot pose. Each pair then
        // maps it into that bone's local space through the inverse bone pose, storing weight, x
        // and y as three floats.
        scratchMatrix.transformPoint(x, y, scratchPoint);
        const float px = scratchPoint.x;
        const float py = scratchPoint.y;
        for (int b = 0; b < k; ++b) {
            int boneIndex = -1;
            toInt((*rawWeights)[cursor++], boneIndex);
            const float boneWeight = toFloat((*rawWeights)[cursor++]);
            // A weight must name a bone from this mesh's bonePose list; any other index fails the
            // whole parse.
            const int local = indexOf(localBones, boneIndex);
            if (local < 0) {
                fail();
                return;
            }
            const unsigned p = static_cast<unsigned>(local) * 7;
            scratchBoneMatrix.a = toFloat((*rawBonePoses)[p + 1]);
            scratchBoneMatrix.b = toFloat((*rawBonePoses)[p + 2]);
            scratchBoneMatrix.c = toFloat((*rawBonePoses)[p + 3]);
            scratchBoneMatrix.d = toFloat((*rawBonePoses)[p + 4]);
            scratchBoneMatrix.tx = toFloat((*rawBonePoses)[p + 5]);
            scratchBoneMatrix.ty = toFloat((*rawBonePoses)[p + 6]);
            // The inverse is recomputed for every pair because the scratch matrix is reloaded from
            // the pose each time.
            scratchBoneMatrix.invert();
            scratchBoneMatrix.transformPoint(px, py, scratchPoint);
            staticInts[write++] = static_cast<int16_t>(local);
            staticFloats.push_back(boneWeight);
            staticFloats.push_back(scratchPoint.x);
            staticFloats.push_back(scratchPoint.y);
        }
    }
    // The pose arrays are remembered by mesh offset for later reading within this armature. They
    // point into the document and are cleared when the armature is done.
    meshSlotPoses[mesh.vertices.offset] = rawSlotPose;
    meshBonePoses[mesh.vertices.offset] = rawBonePoses;
    mesh.vertices.data = currentData;
}

// Width and height are read only for shape types 0 and 1; a polygon derives its own bounds in
// readPolygonBoundingBox.
BoundingBoxData* JSONDataParser::readBoundingBox(const Value& rawData) {
    BoundingBoxData* shape = nullptr;
    switch (readCode(rawData, "subType", kBoundingBoxTypes, 0, 0)) {
        case 0:
            shape = BaseObject::borrowObject<RectangleBoundingBoxData>();
            break;
        case 1:
            shape = BaseObject::borrowObject<EllipseBoundingBoxData>();
            break;
        case 2:
            shape = readPolygonBoundingBox(rawData);
            break;
        default:
            break;
    }
    if (shape != nullptr) {
        shape->color = readUnsigned(rawData, "color", 0);
        if (shape->type == 0 || shape->type == 1) {
            shape->width = readFloat(rawData, "width", 0.0f);
            shape->height = readFloat(rawData, "height", 0.0f);
        }
    }
    return shape;
}

// Bounds are min x and y, with width and height as the extent. For example, the vertices [0,0,
// 10,5, -2,8] give x -2, y 0, width 12 and height 8. An odd count fails, and a missing list leaves
// the bounds untouched.
PolygonBoundingBoxData* JSONDataParser::readPolygonBoundingBox(const Value& rawData) {
    auto* polygon = BaseObject::borrowObject<PolygonBoundingBoxData>();
    if (const Value* rawVertices = arrayMember(rawData, "vertices")) {
        if (rawVertices->Size() % 2 != 0) {
            fail();
            return polygon;
        }
        polygon->vertices.reserve(rawVertices->Size());
        for (const Value& value : rawVertices->GetArray()) {
            polygon->vertices.push_back(toFloat(value));
        }
        for (std::size_t i = 0; i < polygon->vertices.size(); i += 2) {
            const float x = polygon->vertices[i];
            const float y = polygon->vertices[i + 1];
            if (i == 0) {
                polygon->x = x;
                polygon->y = y;
                polygon->width = x;
                polygon->height = y;
            } else {
                polygon->x = std::min(polygon->x, x);
                polygon->y = std::min(polygon->y, y);
                polygon->width = std::max(polygon->width, x);
                polygon->height = std::max(polygon->height, y);
            }
        }
        if (!polygon->vertices.empty()) {
            polygon->width -= polygon->x;
            polygon->height -= polygon->y;
        }
    }
    return polygon;
}

// ---- actions and transforms ------------------------------------------------------

const std::vector<ActionData*>& JSONDataParser::readActions(const Value& rawData, int type, const BoneData* bone,
                                                            const SlotData* slot) {
    actionScratch.clear();
    if (rawData.IsString()) {
        auto* action = BaseObject::borrowObject<ActionData>();
        action->type = type;
        action->name = std::string(rawData.GetString(), rawData.GetStringLength());
        action->bone = bone;
        action->slot = slot;
        actionScratch.push_back(action);
    } else if (rawData.IsArray()) {
        for (const Value& raw : rawData.GetArray()) {
            if (!raw.IsObject()) {
                continue;
            }
            auto* action = BaseObject::borrowObject<ActionData>();
            // The "gotoAndPlay" form always makes a play action (type 0). Otherwise "type" is
            // looked up in kActionTypes, falling back to the caller's type.
            if (member(raw, "gotoAndPlay") != nullptr) {
                action->type = 0;
                action->name = readString(raw, "gotoAndPlay", "");
            } else {
                action->type = readCode(raw, "type", kActionTypes, 0, type);
                action->name = readString(raw, "name", "");
            }
            // A present "bone" or "slot" key overrides the caller's value. An unknown name then
            // gives null rather than falling back.
            if (member(raw, "bone") != nullptr) {
                action->bone = currentArmature != nullptr ? currentArmature->getBone(readString(raw, "bone", ""))
                                                          : nullptr;
            } else {
                action->bone = bone;
            }
            if (member(raw, "slot") != nullptr) {
                action->slot = currentArmature != nullptr ? currentArmature->getSlot(readString(raw, "slot", ""))
                                                          : nullptr;
            } else {
                action->slot = slot;
            }
            const Value* ints = arrayMember(raw, "ints");
            const Value* floats = arrayMember(raw, "floats");
            const Value* strings = arrayMember(raw, "strings");
            // User data is created only when at least one list is present. Non-number ints and
            // floats become 0, and non-string strings become empty.
            if (ints != nullptr || floats != nullptr || strings != nullptr) {
                action->data = BaseObject::borrowObject<UserData>();
                action->data->owner = action;
                if (ints != nullptr) {
                    for (const Value& v : ints->GetArray()) {
                        int number = 0;
                        toInt(v, number);
                        action->data->addInt(number);
                    }
                }
                if (floats != nullptr) {
                    for (const Value& v : floats->GetArray()) {
                        action->data->addFloat(toFloat(v));
                    }
                }
                if (strings != nullptr) {
                    for (const Value& v : strings->GetArray()) {
                        action->data->addString(v.IsString() ? std::string(v.GetString(), v.GetStringLength())
                                                             : std::string());
                    }
                }
            }
            actionScratch.push_back(action);
        }
    }
    return actionScratch;
}

void JSONDataParser::readTransform(const Value& rawData, Transform& transform, float scale) {
    const float r = Transform::DEG_TO_RAD;
    transform.x = readFloat(rawData, "x", 0.0f) * scale;
    transform.y = readFloat(rawData, "y", 0.0f) * scale;
    // Angles are in degrees. With skX and skY, rotation is skY and skew is skX minus skY: skX 30
    // and skY 10 give a rotation of 10° and a skew of 20°, in radians. With none of these keys,
    // rotation and skew are left unchanged.
    if (member(rawData, "rotate") != nullptr || member(rawData, "skew") != nullptr) {
        transform.rotation = Transform::normalizeRadian(readFloat(rawData, "rotate", 0.0f) * r);
        transform.skew = Transform::normalizeRadian(readFloat(rawData, "skew", 0.0f) * r);
    } else if (member(rawData, "skX") != nullptr || member(rawData, "skY") != nullptr) {
        transform.rotation = Transform::normalizeRadian(readFloat(rawData, "skY", 0.0f) * r);
        transform.skew = Transform::normalizeRadian(readFloat(rawData, "skX", 0.0f) * r) - transform.rotation;
    }
    transform.scaleX = readFloat(rawData, "scX", 1.0f);
    transform.scaleY = readFloat(rawData, "scY", 1.0f);
}

void JSONDataParser::readColorTransform(const Value& rawData, ColorTransform& color) {
    // Multipliers are written as percentages, so 50 gives 0.5. Offsets are used as written.
    color.alphaMultiplier = static_cast<float>(readInteger(rawData, "aM", 100)) * 0.01f;
    color.redMultiplier = static_cast<float>(readInteger(rawData, "rM", 100)) * 0.01f;
    color.greenMultiplier = static_cast<float>(readInteger(rawData, "gM", 100)) * 0.01f;
    color.blueMultiplier = static_cast<float>(readInteger(rawData, "bM", 100)) * 0.01f;
    color.alphaOffset = readInteger(rawData, "aO", 0);
    color.redOffset = readInteger(rawData, "rO", 0);
    color.greenOffset = readInteger(rawData, "gO", 0);
    color.blueOffset = readInteger(rawData, "bO", 0);
}

// ---- texture atlases -----------------------------------------------------------

void JSONDataParser::readTextureAtlas(const Value& rawData, TextureAtlasData& atlas, float scale) {
    atlas.format = readCode(rawData, "format", kPixelFormats, 0, 0);
    atlas.width = readUnsigned(rawData, "width", 0);
    atlas.height = readUnsigned(rawData, "height", 0);
    // With the caller's scale at exactly 1, the atlas's own scale key is inverted, so "scale": 0.5
    // gives 2. Any other caller scale is used as given.
    atlas.scale = scale == 1.0f ? 1.0f / readFloat(rawData, "scale", 1.0f) : scale;
    atlas.name = readString(rawData, "name", "");
    atlas.imagePath = readString(rawData, "imagePath", "");
    if (const Value* subTextures = arrayMember(rawData, "SubTexture")) {
        for (const Value& raw : subTextures->GetArray()) {
            // Non-object entries are skipped, not treated as errors. Regions are stored unscaled.
            if (!raw.IsObject()) {
                continue;
            }
            TextureData* texture = atlas.createTexture();
            texture->rotated = readBoolean(raw, "rotated", false);
            texture->name = readString(raw, "name", "");
            texture->region.x = readFloat(raw, "x", 0.0f);
            texture->region.y = readFloat(raw, "y", 0.0f);
            texture->region.width = readFloat(raw, "width", 0.0f);
            texture->region.height = readFloat(raw, "height", 0.0f);
            const float frameWidth = readFloat(raw, "frameWidth", -1.0f);
            const float frameHeight = readFloat(raw, "frameHeight", -1.0f);
            // A frame rectangle is made only when both frame sizes are positive; a missing key
            // reads as -1, so no frame is made.
            if (frameWidth > 0.0f && frameHeight > 0.0f) {
                texture->frame = TextureData::createRectangle();
                texture->frame->x = readFloat(raw, "frameX", 0.0f);
                texture->frame->y = readFloat(raw, "frameY", 0.0f);
                texture->frame->width = frameWidth;
                texture->frame->height = frameHeight;
            }
            atlas.addTexture(texture);
        }
    }
}

}  // namespace dragonBones
