#include "editor-support/spine/SkeletonJson.h"

#include <cstring>

#include "editor-support/spine/Animation.h"
#include "editor-support/spine/Atlas.h"
#include "editor-support/spine/Json.h"

namespace spine {

namespace {

struct ReadFailure {
    const char* message;
    String name;
};

[[noreturn]] void fail(const char* message, const char* name) { throw ReadFailure{message, String(name)}; }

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

struct TimelineList {
    ~TimelineList() { deleteOwned(list); }
    Vector<Timeline*> list;
};

// Channel i of a colour text: the hex pair at byte 2i / 255, or -1 when missing or not hexadecimal.
float colorChannel(const char* text, int i) {
    if (!text) return -1;
    size_t length = strlen(text);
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

void readColorText(const char* text, Color& color, bool alpha) {
    color.r = colorChannel(text, 0);
    color.g = colorChannel(text, 1);
    color.b = colorChannel(text, 2);
    color.a = alpha ? colorChannel(text, 3) : 1;
}

// Deform keys are full copies of the vertex list: their total is bounded so small data cannot demand huge memory.
const unsigned long long kMaxDeformValues = 1ull << 26;

const char* nameOf(Json* node) { return node && node->_name ? node->_name : ""; }

float lastTime(Vector<float>& frames, int entries) { return frames[frames.size() - entries]; }

}  // namespace

SkeletonJson::SkeletonJson(Atlas* atlas)
    : _attachmentLoader(new (__FILE__, __LINE__) AtlasAttachmentLoader(atlas)), _scale(1), _ownsLoader(true) {}

SkeletonJson::SkeletonJson(AttachmentLoader* attachmentLoader)
    : _attachmentLoader(attachmentLoader), _scale(1), _ownsLoader(false) {}

SkeletonJson::~SkeletonJson() {
    deleteOwned(_linkedMeshes);
    if (_ownsLoader) delete _attachmentLoader;
}

void SkeletonJson::setError(const char* message, const char* name) {
    String text(message);
    if (name) text.append(name);
    _error = text;
}

SkeletonData* SkeletonJson::readSkeletonDataFile(const String& path) {
    int length = 0;
    char* json = SpineExtension::getInstance()->readWholeFile(path, &length);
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
    SkeletonData* data = readSkeletonData(text);
    SpineExtension::free(text, __FILE__, __LINE__);
    return data;
}

SkeletonData* SkeletonJson::readSkeletonData(const char* json) {
    _error = "";
    deleteOwned(_linkedMeshes);
    Json* root = new Json(json ? json : "");
    if (root->parseFailed()) {
        delete root;
        setError("Invalid skeleton JSON: ", json ? Json::getError() : "");
        return nullptr;
    }
    Owned<Json> tree(root);
    Owned<SkeletonData> data(new (__FILE__, __LINE__) SkeletonData());
    try {
        readSkeleton(*data.ptr, root);
    } catch (const ReadFailure& failure) {
        deleteOwned(_linkedMeshes);
        setError(failure.message, failure.name.buffer());
        return nullptr;
    }
    deleteOwned(_linkedMeshes);
    return data.release();
}

void SkeletonJson::readSkeleton(SkeletonData& data, Json* root) {
    float scale = _scale;

    Json* skeleton = Json::getItem(root, "skeleton");
    if (skeleton) {
        data._hash = Json::getString(skeleton, "hash", nullptr);
        data._version = Json::getString(skeleton, "spine", nullptr);
        data._x = Json::getFloat(skeleton, "x", 0);
        data._y = Json::getFloat(skeleton, "y", 0);
        data._width = Json::getFloat(skeleton, "width", 0);
        data._height = Json::getFloat(skeleton, "height", 0);
        data._fps = Json::getFloat(skeleton, "fps", 30);
        data._audioPath = Json::getString(skeleton, "audio", nullptr);
        data._imagesPath = Json::getString(skeleton, "images", nullptr);
    }

    // Bones.
    Json* bones = Json::getItem(root, "bones");
    if (bones) {
        data._bones.ensureCapacity((size_t)bones->_size);
        int index = 0;
        for (Json* map = bones->_child; map; map = map->_next, ++index) {
            BoneData* parent = nullptr;
            const char* parentName = Json::getString(map, "parent", nullptr);
            if (parentName) {
                parent = data.findBone(String(parentName));
                if (!parent) fail("Parent bone not found: ", parentName);
            }
            BoneData* bone = new (__FILE__, __LINE__) BoneData(index, String(Json::getString(map, "name", nullptr)), parent);
            data._bones.add(bone);
            bone->setLength(Json::getFloat(map, "length", 0) * scale);
            bone->setX(Json::getFloat(map, "x", 0) * scale);
            bone->setY(Json::getFloat(map, "y", 0) * scale);
            bone->setRotation(Json::getFloat(map, "rotation", 0));
            bone->setScaleX(Json::getFloat(map, "scaleX", 1));
            bone->setScaleY(Json::getFloat(map, "scaleY", 1));
            bone->setShearX(Json::getFloat(map, "shearX", 0));
            bone->setShearY(Json::getFloat(map, "shearY", 0));
            const char* mode = Json::getString(map, "transform", "normal");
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
            bone->setSkinRequired(Json::getBoolean(map, "skin", false));
        }
    }

    // Slots.
    Json* slots = Json::getItem(root, "slots");
    if (slots) {
        data._slots.ensureCapacity((size_t)slots->_size);
        int index = 0;
        for (Json* map = slots->_child; map; map = map->_next, ++index) {
            const char* boneName = Json::getString(map, "bone", nullptr);
            BoneData* bone = data.findBone(String(boneName));
            if (!bone) fail("Slot bone not found: ", boneName);
            SlotData* slot = new (__FILE__, __LINE__) SlotData(index, String(Json::getString(map, "name", nullptr)), *bone);
            data._slots.add(slot);
            const char* color = Json::getString(map, "color", nullptr);
            if (color) readColorText(color, slot->getColor(), true);
            const char* dark = Json::getString(map, "dark", nullptr);
            if (dark) {
                readColorText(dark, slot->getDarkColor(), false);
                slot->setHasDarkColor(true);
            }
            Json* item = Json::getItem(map, "attachment");
            if (item && item->_valueString) slot->setAttachmentName(String(item->_valueString));
            item = Json::getItem(map, "blend");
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

    auto readBones = [&](Json* map, Vector<BoneData*>& out, const char* message) {
        Json* list = Json::getItem(map, "bones");
        if (!list) return;
        for (Json* entry = list->_child; entry; entry = entry->_next) {
            BoneData* bone = data.findBone(String(entry->_valueString));
            if (!bone) fail(message, entry->_valueString);
            out.add(bone);
        }
    };

    // IK constraints.
    Json* ik = Json::getItem(root, "ik");
    if (ik) {
        for (Json* map = ik->_child; map; map = map->_next) {
            IkConstraintData* c = new (__FILE__, __LINE__) IkConstraintData(String(Json::getString(map, "name", nullptr)));
            data._ikConstraints.add(c);
            c->setOrder((size_t)(unsigned int)Json::getInt(map, "order", 0));
            c->setSkinRequired(Json::getBoolean(map, "skin", false));
            readBones(map, c->_bones, "IK bone not found: ");
            const char* targetName = Json::getString(map, "target", nullptr);
            c->_target = data.findBone(String(targetName));
            if (!c->_target) fail("Target bone not found: ", targetName);
            c->_mix = Json::getFloat(map, "mix", 1);
            c->_softness = Json::getFloat(map, "softness", 0) * scale;
            c->_bendDirection = Json::getInt(map, "bendPositive", 1) ? 1 : -1;
            c->_compress = Json::getInt(map, "compress", 0) != 0;
            c->_stretch = Json::getInt(map, "stretch", 0) != 0;
            c->_uniform = Json::getInt(map, "uniform", 0) != 0;
        }
    }

    // Transform constraints.
    Json* transform = Json::getItem(root, "transform");
    if (transform) {
        for (Json* map = transform->_child; map; map = map->_next) {
            TransformConstraintData* c =
                new (__FILE__, __LINE__) TransformConstraintData(String(Json::getString(map, "name", nullptr)));
            data._transformConstraints.add(c);
            c->setOrder((size_t)(unsigned int)Json::getInt(map, "order", 0));
            c->setSkinRequired(Json::getBoolean(map, "skin", false));
            readBones(map, c->_bones, "Transform bone not found: ");
            const char* targetName = Json::getString(map, "target", nullptr);
            c->_target = data.findBone(String(targetName));
            if (!c->_target) fail("Target bone not found: ", targetName);
            c->_local = Json::getInt(map, "local", 0) != 0;
            c->_relative = Json::getInt(map, "relative", 0) != 0;
            c->_offsetRotation = Json::getFloat(map, "rotation", 0);
            c->_offsetX = Json::getFloat(map, "x", 0) * scale;
            c->_offsetY = Json::getFloat(map, "y", 0) * scale;
            c->_offsetScaleX = Json::getFloat(map, "scaleX", 0);
            c->_offsetScaleY = Json::getFloat(map, "scaleY", 0);
            c->_offsetShearY = Json::getFloat(map, "shearY", 0);
            c->_rotateMix = Json::getFloat(map, "rotateMix", 1);
            c->_translateMix = Json::getFloat(map, "translateMix", 1);
            c->_scaleMix = Json::getFloat(map, "scaleMix", 1);
            c->_shearMix = Json::getFloat(map, "shearMix", 1);
        }
    }

    // Path constraints.
    Json* path = Json::getItem(root, "path");
    if (path) {
        for (Json* map = path->_child; map; map = map->_next) {
            PathConstraintData* c = new (__FILE__, __LINE__) PathConstraintData(String(Json::getString(map, "name", nullptr)));
            data._pathConstraints.add(c);
            c->setOrder((size_t)(unsigned int)Json::getInt(map, "order", 0));
            c->setSkinRequired(Json::getBoolean(map, "skin", false));
            readBones(map, c->_bones, "Path bone not found: ");
            const char* targetName = Json::getString(map, "target", nullptr);
            c->_target = data.findSlot(String(targetName));
            if (!c->_target) fail("Target slot not found: ", targetName);
            const char* item = Json::getString(map, "positionMode", "percent");
            if (item && strcmp(item, "fixed") == 0)
                c->_positionMode = PositionMode_Fixed;
            else if (item && strcmp(item, "percent") == 0)
                c->_positionMode = PositionMode_Percent;
            item = Json::getString(map, "spacingMode", "length");
            if (item && strcmp(item, "length") == 0)
                c->_spacingMode = SpacingMode_Length;
            else if (item && strcmp(item, "fixed") == 0)
                c->_spacingMode = SpacingMode_Fixed;
            else if (item && strcmp(item, "percent") == 0)
                c->_spacingMode = SpacingMode_Percent;
            item = Json::getString(map, "rotateMode", "tangent");
            if (item && strcmp(item, "tangent") == 0)
                c->_rotateMode = RotateMode_Tangent;
            else if (item && strcmp(item, "chain") == 0)
                c->_rotateMode = RotateMode_Chain;
            else if (item && strcmp(item, "chainScale") == 0)
                c->_rotateMode = RotateMode_ChainScale;
            c->_offsetRotation = Json::getFloat(map, "rotation", 0);
            c->_position = Json::getFloat(map, "position", 0);
            if (c->_positionMode == PositionMode_Fixed) c->_position *= scale;
            c->_spacing = Json::getFloat(map, "spacing", 0);
            if (c->_spacingMode == SpacingMode_Length || c->_spacingMode == SpacingMode_Fixed) c->_spacing *= scale;
            c->_rotateMix = Json::getFloat(map, "rotateMix", 1);
            c->_translateMix = Json::getFloat(map, "translateMix", 1);
        }
    }

    // Skins.
    Json* skins = Json::getItem(root, "skins");
    if (skins) {
        for (Json* skinMap = skins->_child; skinMap; skinMap = skinMap->_next) {
            const char* skinName = Json::getString(skinMap, "name", nullptr);
            if (!skinName || !skinName[0]) skinName = nameOf(skinMap);
            Skin* skin = new (__FILE__, __LINE__) Skin(String(skinName));
            data._skins.add(skin);
            Json* item = Json::getItem(skinMap, "bones");
            if (item && item->_type == Json::JSON_ARRAY) {
                for (Json* e = item->_child; e; e = e->_next) {
                    BoneData* bone = data.findBone(String(e->_valueString));
                    if (!bone) fail("Skin bone not found: ", e->_valueString);
                    skin->getBones().add(bone);
                }
            }
            item = Json::getItem(skinMap, "ik");
            if (item && item->_type == Json::JSON_ARRAY) {
                for (Json* e = item->_child; e; e = e->_next) {
                    ConstraintData* c = data.findIkConstraint(String(e->_valueString));
                    if (!c) fail("Skin IK constraint not found: ", e->_valueString);
                    skin->getConstraints().add(c);
                }
            }
            item = Json::getItem(skinMap, "transform");
            if (item && item->_type == Json::JSON_ARRAY) {
                for (Json* e = item->_child; e; e = e->_next) {
                    ConstraintData* c = data.findTransformConstraint(String(e->_valueString));
                    if (!c) fail("Skin transform constraint not found: ", e->_valueString);
                    skin->getConstraints().add(c);
                }
            }
            item = Json::getItem(skinMap, "path");
            if (item && item->_type == Json::JSON_ARRAY) {
                for (Json* e = item->_child; e; e = e->_next) {
                    ConstraintData* c = data.findPathConstraint(String(e->_valueString));
                    if (!c) fail("Skin path constraint not found: ", e->_valueString);
                    skin->getConstraints().add(c);
                }
            }
            if (strcmp(skinName, "default") == 0) data._defaultSkin = skin;

            Json* attachments = Json::getItem(skinMap, "attachments");
            Json* slotsMap = attachments ? attachments : skinMap;
            for (Json* slotMap = slotsMap->_child; slotMap; slotMap = slotMap->_next) {
                if (slotMap->_type != Json::JSON_OBJECT) continue;
                int slotIndex = data.findSlotIndex(String(slotMap->_name));
                if (slotIndex < 0) fail("Slot not found: ", nameOf(slotMap));
                for (Json* entry = slotMap->_child; entry; entry = entry->_next) {
                    Owned<Attachment> attachment(readAttachment(data, entry, *skin, slotIndex, nameOf(entry)));
                    if (attachment.ptr && skin->setAttachment((size_t)slotIndex, String(nameOf(entry)), attachment.ptr))
                        attachment.release();
                }
            }
        }
    }

    // Linked meshes.
    for (size_t i = 0; i < _linkedMeshes.size(); ++i) {
        LinkedMesh* linked = _linkedMeshes[i];
        Skin* skin = linked->_skin.length() == 0 ? data._defaultSkin : data.findSkin(linked->_skin);
        if (!skin) continue;
        Attachment* parent = skin->getAttachment(linked->_slotIndex, linked->_parent);
        if (!parent || !parent->getRTTI().isExactly(MeshAttachment::rtti) || parent == linked->_mesh) continue;
        MeshAttachment* parentMesh = static_cast<MeshAttachment*>(parent);
        linked->_mesh->_deformAttachment = linked->_inheritDeform ? parentMesh : linked->_mesh;
        linked->_mesh->setParentMesh(parentMesh);
        linked->_mesh->updateUVs();
        _attachmentLoader->configureAttachment(linked->_mesh);
    }
    deleteOwned(_linkedMeshes);

    // Events.
    Json* events = Json::getItem(root, "events");
    if (events) {
        for (Json* map = events->_child; map; map = map->_next) {
            EventData* event = new (__FILE__, __LINE__) EventData(String(map->_name));
            data._events.add(event);
            event->setIntValue(Json::getInt(map, "int", 0));
            event->setFloatValue(Json::getFloat(map, "float", 0));
            event->setStringValue(String(Json::getString(map, "string", nullptr)));
            const char* audio = Json::getString(map, "audio", nullptr);
            event->setAudioPath(String(audio));
            if (audio) {
                event->setVolume(Json::getFloat(map, "volume", 1));
                event->setBalance(Json::getFloat(map, "balance", 0));
            }
        }
    }

    // Animations: a failed animation is left out; its message stays in the error text.
    Json* animations = Json::getItem(root, "animations");
    if (animations) {
        for (Json* map = animations->_child; map; map = map->_next) {
            try {
                data._animations.add(readAnimation(map, data));
            } catch (const ReadFailure& failure) {
                setError(failure.message, failure.name.buffer());
            }
        }
    }
}

Attachment* SkeletonJson::readAttachment(SkeletonData& data, Json* map, Skin& skin, int slotIndex,
                                         const char* entryName) {
    float scale = _scale;
    const char* nameText = Json::getString(map, "name", entryName);
    String name(nameText ? nameText : entryName);
    const char* pathText = Json::getString(map, "path", name.buffer());
    String attachmentPath(pathText ? pathText : name.buffer());
    const char* typeName = Json::getString(map, "type", "region");
    if (!typeName) typeName = "region";

    if (strcmp(typeName, "region") == 0) {
        Owned<RegionAttachment> region(_attachmentLoader->newRegionAttachment(skin, name, attachmentPath));
        if (!region.ptr) return nullptr;
        region.ptr->setPath(attachmentPath);
        region.ptr->setX(Json::getFloat(map, "x", 0) * scale);
        region.ptr->setY(Json::getFloat(map, "y", 0) * scale);
        region.ptr->setScaleX(Json::getFloat(map, "scaleX", 1));
        region.ptr->setScaleY(Json::getFloat(map, "scaleY", 1));
        region.ptr->setRotation(Json::getFloat(map, "rotation", 0));
        region.ptr->setWidth(Json::getFloat(map, "width", 32) * scale);
        region.ptr->setHeight(Json::getFloat(map, "height", 32) * scale);
        const char* color = Json::getString(map, "color", nullptr);
        if (color) readColorText(color, region.ptr->getColor(), true);
        region.ptr->updateOffset();
        _attachmentLoader->configureAttachment(region.ptr);
        return region.release();
    }
    if (strcmp(typeName, "mesh") == 0 || strcmp(typeName, "linkedmesh") == 0) {
        Owned<MeshAttachment> mesh(_attachmentLoader->newMeshAttachment(skin, name, attachmentPath));
        if (!mesh.ptr) return nullptr;
        MeshAttachment& m = *mesh.ptr;
        m.setPath(attachmentPath);
        const char* color = Json::getString(map, "color", nullptr);
        if (color) readColorText(color, m.getColor(), true);
        m._width = Json::getFloat(map, "width", 32) * scale;
        m._height = Json::getFloat(map, "height", 32) * scale;
        const char* parent = Json::getString(map, "parent", nullptr);
        if (parent) {
            _linkedMeshes.add(new (__FILE__, __LINE__) LinkedMesh(&m, String(Json::getString(map, "skin", nullptr)),
                                                                (size_t)slotIndex, String(parent),
                                                                Json::getInt(map, "deform", 1) != 0));
            return mesh.release();
        }
        Json* uvs = Json::getItem(map, "uvs");
        if (!uvs || uvs->_type != Json::JSON_ARRAY || (uvs->_size & 1)) fail("Invalid mesh: ", name.buffer());
        size_t uvCount = (size_t)uvs->_size;
        m._regionUVs.setSize(uvCount, 0);
        size_t i = 0;
        for (Json* v = uvs->_child; v && i < uvCount; v = v->_next) m._regionUVs[i++] = v->_valueFloat;
        Json* triangles = Json::getItem(map, "triangles");
        if (!triangles || triangles->_type != Json::JSON_ARRAY || triangles->_size % 3 != 0)
            fail("Invalid mesh: ", name.buffer());
        m._triangles.setSize((size_t)triangles->_size, 0);
        i = 0;
        for (Json* v = triangles->_child; v; v = v->_next) {
            if (v->_valueInt < 0 || (size_t)v->_valueInt >= uvCount / 2) fail("Invalid mesh: ", name.buffer());
            m._triangles[i++] = (unsigned short)v->_valueInt;
        }
        readVertices(map, m, uvCount, data._bones.size());
        m.updateUVs();
        m._hullLength = Json::getInt(map, "hull", 0);
        Json* edges = Json::getItem(map, "edges");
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
        int vertexCount = Json::getInt(map, "vertexCount", 0);
        if (vertexCount < 0) fail("Invalid vertices: ", name.buffer());
        readVertices(map, *box.ptr, (size_t)vertexCount << 1, data._bones.size());
        _attachmentLoader->configureAttachment(box.ptr);
        return box.release();
    }
    if (strcmp(typeName, "path") == 0) {
        Owned<PathAttachment> path(_attachmentLoader->newPathAttachment(skin, name));
        if (!path.ptr) return nullptr;
        path.ptr->setClosed(Json::getInt(map, "closed", 0) != 0);
        path.ptr->setConstantSpeed(Json::getInt(map, "constantSpeed", 1) != 0);
        int vertexCount = Json::getInt(map, "vertexCount", 0);
        if (vertexCount < 0) fail("Invalid vertices: ", name.buffer());
        readVertices(map, *path.ptr, (size_t)vertexCount << 1, data._bones.size());
        size_t lengthCount = (size_t)vertexCount / 3;
        Json* lengths = Json::getItem(map, "lengths");
        if (!lengths || lengths->_type != Json::JSON_ARRAY || (size_t)lengths->_size != lengthCount)
            fail("Invalid path: ", name.buffer());
        path.ptr->getLengths().setSize(lengthCount, 0);
        size_t i = 0;
        for (Json* v = lengths->_child; v && i < lengthCount; v = v->_next) path.ptr->getLengths()[i++] = v->_valueFloat * scale;
        _attachmentLoader->configureAttachment(path.ptr);
        return path.release();
    }
    if (strcmp(typeName, "point") == 0) {
        Owned<PointAttachment> point(_attachmentLoader->newPointAttachment(skin, name));
        if (!point.ptr) return nullptr;
        point.ptr->setX(Json::getFloat(map, "x", 0) * scale);
        point.ptr->setY(Json::getFloat(map, "y", 0) * scale);
        point.ptr->setRotation(Json::getFloat(map, "rotation", 0));
        _attachmentLoader->configureAttachment(point.ptr);
        return point.release();
    }
    if (strcmp(typeName, "clipping") == 0) {
        Owned<ClippingAttachment> clip(_attachmentLoader->newClippingAttachment(skin, name));
        if (!clip.ptr) return nullptr;
        const char* end = Json::getString(map, "end", nullptr);
        if (end) {
            SlotData* slot = data.findSlot(String(end));
            if (!slot) fail("Slot not found: ", end);
            clip.ptr->setEndSlot(slot);
        }
        int vertexCount = Json::getInt(map, "vertexCount", 0);
        if (vertexCount < 0) fail("Invalid vertices: ", name.buffer());
        readVertices(map, *clip.ptr, (size_t)vertexCount << 1, data._bones.size());
        _attachmentLoader->configureAttachment(clip.ptr);
        return clip.release();
    }
    fail("Unknown attachment type: ", typeName);
}

void SkeletonJson::readVertices(Json* map, VertexAttachment& attachment, size_t verticesLength, size_t boneCount) {
    attachment.setWorldVerticesLength(verticesLength);
    Json* node = Json::getItem(map, "vertices");
    if (!node || node->_type != Json::JSON_ARRAY) fail("Invalid vertices: ", attachment.getName().buffer());
    Vector<float> values;
    values.ensureCapacity((size_t)node->_size);
    for (Json* v = node->_child; v; v = v->_next) values.add(v->_valueFloat);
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
    for (size_t i = 0, n = values.size(); i < n;) {
        float countValue = values[i++];
        if (!(countValue >= 0) || countValue > (float)((n - i) / 4)) fail("Invalid vertices: ", attachment.getName().buffer());
        int count = (int)countValue;
        bones.add((size_t)count);
        for (size_t nn = i + (size_t)count * 4; i < nn; i += 4) {
            float boneIndex = values[i];
            if (!(boneIndex >= 0) || boneIndex >= (float)boneCount) fail("Invalid vertices: ", attachment.getName().buffer());
            bones.add((size_t)boneIndex);
            weights.add(values[i + 1] * _scale);
            weights.add(values[i + 2] * _scale);
            weights.add(values[i + 3]);
        }
        ++vertexCount;
    }
    if (vertexCount * 2 != verticesLength) fail("Invalid vertices: ", attachment.getName().buffer());
    attachment.getVertices().clearAndAddAll(weights);
    attachment.getBones().clearAndAddAll(bones);
}

void SkeletonJson::readCurve(Json* frame, CurveTimeline& timeline, size_t frameIndex) {
    Json* curve = Json::getItem(frame, "curve");
    if (!curve) return;
    if (curve->_type == Json::JSON_STRING && curve->_valueString && strcmp(curve->_valueString, "stepped") == 0) {
        timeline.setStepped(frameIndex);
        return;
    }
    float c1 = curve->_type == Json::JSON_NUMBER ? curve->_valueFloat : 0;
    timeline.setCurve(frameIndex, c1, Json::getFloat(frame, "c2", 0), Json::getFloat(frame, "c3", 1),
                      Json::getFloat(frame, "c4", 1));
}

Animation* SkeletonJson::readAnimation(Json* root, SkeletonData& data) {
    TimelineList timelines;
    float scale = _scale;
    float duration = 0;
    auto track = [&](float t) {
        if (t > duration) duration = t;
    };
    auto frameCountOf = [](Json* keys) -> int {
        if (!keys || keys->_type != Json::JSON_ARRAY) return 0;
        return keys->_size;
    };

    // Slot timelines.
    Json* slots = Json::getItem(root, "slots");
    for (Json* slotMap = slots ? slots->_child : nullptr; slotMap; slotMap = slotMap->_next) {
        int slotIndex = data.findSlotIndex(String(slotMap->_name));
        if (slotIndex < 0) fail("Slot not found: ", nameOf(slotMap));
        for (Json* timelineMap = slotMap->_child; timelineMap; timelineMap = timelineMap->_next) {
            const char* type = nameOf(timelineMap);
            int frameCount = frameCountOf(timelineMap);
            if (strcmp(type, "attachment") == 0) {
                if (frameCount == 0) continue;
                AttachmentTimeline* timeline = new (__FILE__, __LINE__) AttachmentTimeline(frameCount);
                timelines.list.add(timeline);
                timeline->setSlotIndex(slotIndex);
                int f = 0;
                for (Json* v = timelineMap->_child; v; v = v->_next, ++f) {
                    Json* nameItem = Json::getItem(v, "name");
                    timeline->setFrame(f, Json::getFloat(v, "time", 0),
                                       String(nameItem && nameItem->_type == Json::JSON_STRING ? nameItem->_valueString : nullptr));
                }
                track(timeline->getFrames()[frameCount - 1]);
            } else if (strcmp(type, "color") == 0) {
                if (frameCount == 0) continue;
                ColorTimeline* timeline = new (__FILE__, __LINE__) ColorTimeline(frameCount);
                timelines.list.add(timeline);
                timeline->setSlotIndex(slotIndex);
                int f = 0;
                for (Json* v = timelineMap->_child; v; v = v->_next, ++f) {
                    Color c;
                    readColorText(Json::getString(v, "color", nullptr), c, true);
                    timeline->setFrame(f, Json::getFloat(v, "time", 0), c.r, c.g, c.b, c.a);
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
                    readColorText(Json::getString(v, "light", nullptr), light, true);
                    readColorText(Json::getString(v, "dark", nullptr), dark, false);
                    timeline->setFrame(f, Json::getFloat(v, "time", 0), light.r, light.g, light.b, light.a, dark.r,
                                       dark.g, dark.b);
                    readCurve(v, *timeline, (size_t)f);
                }
                track(lastTime(timeline->getFrames(), TwoColorTimeline::ENTRIES));
            } else {
                fail("Invalid timeline type for a slot: ", type);
            }
        }
    }

    // Bone timelines.
    Json* bones = Json::getItem(root, "bones");
    for (Json* boneMap = bones ? bones->_child : nullptr; boneMap; boneMap = boneMap->_next) {
        int boneIndex = data.findBoneIndex(String(boneMap->_name));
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
                    timeline->setFrame(f, Json::getFloat(v, "time", 0), Json::getFloat(v, "angle", 0));
                    readCurve(v, *timeline, (size_t)f);
                }
                track(lastTime(timeline->getFrames(), RotateTimeline::ENTRIES));
            } else if (strcmp(type, "translate") == 0 || strcmp(type, "scale") == 0 || strcmp(type, "shear") == 0) {
                if (frameCount == 0) continue;
                TranslateTimeline* timeline;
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
                    timeline->setFrame(f, Json::getFloat(v, "time", 0), Json::getFloat(v, "x", defaultValue) * timelineScale,
                                       Json::getFloat(v, "y", defaultValue) * timelineScale);
                    readCurve(v, *timeline, (size_t)f);
                }
                track(lastTime(timeline->getFrames(), TranslateTimeline::ENTRIES));
            } else {
                fail("Invalid timeline type for a bone: ", type);
            }
        }
    }

    // IK constraint timelines.
    Json* ik = Json::getItem(root, "ik");
    for (Json* map = ik ? ik->_child : nullptr; map; map = map->_next) {
        IkConstraintData* constraint = data.findIkConstraint(String(map->_name));
        if (!constraint) fail("IK constraint not found: ", nameOf(map));
        int frameCount = frameCountOf(map);
        if (frameCount == 0) continue;
        IkConstraintTimeline* timeline = new (__FILE__, __LINE__) IkConstraintTimeline(frameCount);
        timelines.list.add(timeline);
        timeline->setIkConstraintIndex(data._ikConstraints.indexOf(constraint));
        int f = 0;
        for (Json* v = map->_child; v; v = v->_next, ++f) {
            timeline->setFrame(f, Json::getFloat(v, "time", 0), Json::getFloat(v, "mix", 1),
                               Json::getFloat(v, "softness", 0) * scale, Json::getInt(v, "bendPositive", 1) ? 1 : -1,
                               Json::getInt(v, "compress", 0) != 0, Json::getInt(v, "stretch", 0) != 0);
            readCurve(v, *timeline, (size_t)f);
        }
        track(lastTime(timeline->getFrames(), IkConstraintTimeline::ENTRIES));
    }

    // Transform constraint timelines.
    Json* transforms = Json::getItem(root, "transform");
    for (Json* map = transforms ? transforms->_child : nullptr; map; map = map->_next) {
        TransformConstraintData* constraint = data.findTransformConstraint(String(map->_name));
        if (!constraint) fail("Transform constraint not found: ", nameOf(map));
        int frameCount = frameCountOf(map);
        if (frameCount == 0) continue;
        TransformConstraintTimeline* timeline = new (__FILE__, __LINE__) TransformConstraintTimeline(frameCount);
        timelines.list.add(timeline);
        timeline->setTransformConstraintIndex(data._transformConstraints.indexOf(constraint));
        int f = 0;
        for (Json* v = map->_child; v; v = v->_next, ++f) {
            timeline->setFrame((size_t)f, Json::getFloat(v, "time", 0), Json::getFloat(v, "rotateMix", 1),
                               Json::getFloat(v, "translateMix", 1), Json::getFloat(v, "scaleMix", 1),
                               Json::getFloat(v, "shearMix", 1));
            readCurve(v, *timeline, (size_t)f);
        }
        track(lastTime(timeline->getFrames(), TransformConstraintTimeline::ENTRIES));
    }

    // Path constraint timelines.
    Json* paths = Json::getItem(root, "path");
    if (!paths) paths = Json::getItem(root, "paths");
    for (Json* constraintMap = paths ? paths->_child : nullptr; constraintMap; constraintMap = constraintMap->_next) {
        int index = data.findPathConstraintIndex(String(constraintMap->_name));
        if (index < 0) fail("Path constraint not found: ", nameOf(constraintMap));
        PathConstraintData* data2 = data._pathConstraints[index];
        for (Json* timelineMap = constraintMap->_child; timelineMap; timelineMap = timelineMap->_next) {
            const char* type = nameOf(timelineMap);
            int frameCount = frameCountOf(timelineMap);
            if (strcmp(type, "position") == 0 || strcmp(type, "spacing") == 0) {
                if (frameCount == 0) continue;
                PathConstraintPositionTimeline* timeline;
                float timelineScale = 1;
                if (strcmp(type, "spacing") == 0) {
                    timeline = new (__FILE__, __LINE__) PathConstraintSpacingTimeline(frameCount);
                    if (data2->_spacingMode == SpacingMode_Length || data2->_spacingMode == SpacingMode_Fixed)
                        timelineScale = scale;
                } else {
                    timeline = new (__FILE__, __LINE__) PathConstraintPositionTimeline(frameCount);
                    if (data2->_positionMode == PositionMode_Fixed) timelineScale = scale;
                }
                timelines.list.add(timeline);
                timeline->setPathConstraintIndex(index);
                int f = 0;
                for (Json* v = timelineMap->_child; v; v = v->_next, ++f) {
                    timeline->setFrame(f, Json::getFloat(v, "time", 0), Json::getFloat(v, type, 0) * timelineScale);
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
                    timeline->setFrame(f, Json::getFloat(v, "time", 0), Json::getFloat(v, "rotateMix", 1),
                                       Json::getFloat(v, "translateMix", 1));
                    readCurve(v, *timeline, (size_t)f);
                }
                track(lastTime(timeline->getFrames(), PathConstraintMixTimeline::ENTRIES));
            }
        }
    }

    // Deform timelines.
    Json* deforms = Json::getItem(root, "deform");
    for (Json* deformMap = deforms ? deforms->_child : nullptr; deformMap; deformMap = deformMap->_next) {
        Skin* skin = data.findSkin(String(deformMap->_name));
        if (!skin) fail("Skin not found: ", nameOf(deformMap));
        for (Json* slotMap = deformMap->_child; slotMap; slotMap = slotMap->_next) {
            int slotIndex = data.findSlotIndex(String(slotMap->_name));
            if (slotIndex < 0) fail("Slot not found: ", nameOf(slotMap));
            for (Json* timelineMap = slotMap->_child; timelineMap; timelineMap = timelineMap->_next) {
                Attachment* found = skin->getAttachment((size_t)slotIndex, String(timelineMap->_name));
                if (!found || !found->getRTTI().instanceOf(VertexAttachment::rtti))
                    fail("Attachment not found: ", nameOf(timelineMap));
                VertexAttachment* attachment = static_cast<VertexAttachment*>(found);
                bool weighted = attachment->getBones().size() != 0;
                Vector<float>& vertices = attachment->getVertices();
                size_t deformLength = weighted ? vertices.size() / 3 * 2 : vertices.size();
                int frameCount = frameCountOf(timelineMap);
                if (frameCount == 0) continue;
                if ((unsigned long long)frameCount * deformLength > kMaxDeformValues)
                    fail("Invalid deform: ", nameOf(timelineMap));
                DeformTimeline* timeline = new (__FILE__, __LINE__) DeformTimeline(frameCount);
                timelines.list.add(timeline);
                timeline->setSlotIndex(slotIndex);
                timeline->setAttachment(attachment);
                int f = 0;
                for (Json* v = timelineMap->_child; v; v = v->_next, ++f) {
                    Vector<float> deform;
                    Json* verticesValue = Json::getItem(v, "vertices");
                    if (!verticesValue) {
                        if (weighted)
                            deform.setSize(deformLength, 0);
                        else
                            deform.clearAndAddAll(vertices);
                    } else {
                        deform.setSize(deformLength, 0);
                        int start = Json::getInt(v, "offset", 0);
                        if (start < 0 || (size_t)start > deformLength ||
                            (size_t)verticesValue->_size > deformLength - (size_t)start)
                            fail("Invalid deform: ", nameOf(timelineMap));
                        size_t i = (size_t)start;
                        for (Json* value = verticesValue->_child; value; value = value->_next, ++i)
                            deform[i] = scale == 1 ? value->_valueFloat : value->_valueFloat * scale;
                        if (!weighted)
                            for (size_t k = 0; k < deformLength; ++k) deform[k] += vertices[k];
                    }
                    timeline->setFrame(f, Json::getFloat(v, "time", 0), deform);
                    readCurve(v, *timeline, (size_t)f);
                }
                track(timeline->getFrames()[frameCount - 1]);
            }
        }
    }

    // Draw order timeline.
    Json* drawOrders = Json::getItem(root, "drawOrder");
    if (!drawOrders) drawOrders = Json::getItem(root, "draworder");
    if (drawOrders && frameCountOf(drawOrders) > 0) {
        int frameCount = frameCountOf(drawOrders);
        DrawOrderTimeline* timeline = new (__FILE__, __LINE__) DrawOrderTimeline(frameCount);
        timelines.list.add(timeline);
        size_t slotCount = data._slots.size();
        int f = 0;
        for (Json* v = drawOrders->_child; v; v = v->_next, ++f) {
            Vector<int> drawOrder;
            Json* offsets = Json::getItem(v, "offsets");
            if (offsets) {
                if (offsets->_size < 0 || (size_t)offsets->_size > slotCount) fail("Invalid draw order: ", nameOf(root));
                drawOrder.setSize(slotCount, -1);
                Vector<int> unchanged;
                size_t originalIndex = 0;
                for (Json* offsetMap = offsets->_child; offsetMap; offsetMap = offsetMap->_next) {
                    const char* slotName = Json::getString(offsetMap, "slot", nullptr);
                    int slotIndex = data.findSlotIndex(String(slotName));
                    if (slotIndex < 0) fail("Slot not found: ", slotName);
                    if ((size_t)slotIndex < originalIndex) fail("Invalid draw order: ", nameOf(root));
                    while (originalIndex != (size_t)slotIndex) unchanged.add((int)originalIndex++);
                    long long target = (long long)originalIndex + Json::getInt(offsetMap, "offset", 0);
                    if (target < 0 || (size_t)target >= slotCount || drawOrder[(size_t)target] != -1)
                        fail("Invalid draw order: ", nameOf(root));
                    drawOrder[(size_t)target] = (int)originalIndex++;
                }
                while (originalIndex < slotCount) unchanged.add((int)originalIndex++);
                size_t unchangedIndex = unchanged.size();
                for (size_t ii = slotCount; ii > 0; --ii) {
                    if (drawOrder[ii - 1] == -1) {
                        if (unchangedIndex == 0) fail("Invalid draw order: ", nameOf(root));
                        drawOrder[ii - 1] = unchanged[--unchangedIndex];
                    }
                }
            }
            timeline->setFrame((size_t)f, Json::getFloat(v, "time", 0), drawOrder);
        }
        track(timeline->getFrames()[(size_t)frameCount - 1]);
    }

    // Event timeline.
    Json* events = Json::getItem(root, "events");
    if (events && frameCountOf(events) > 0) {
        int frameCount = frameCountOf(events);
        EventTimeline* timeline = new (__FILE__, __LINE__) EventTimeline(frameCount);
        timelines.list.add(timeline);
        int f = 0;
        for (Json* v = events->_child; v; v = v->_next, ++f) {
            const char* eventName = Json::getString(v, "name", nullptr);
            EventData* eventData = data.findEvent(String(eventName));
            if (!eventData) fail("Event not found: ", eventName);
            Event* event = new (__FILE__, __LINE__) Event(Json::getFloat(v, "time", 0), *eventData);
            timeline->setFrame((size_t)f, event);
            event->setIntValue(Json::getInt(v, "int", eventData->getIntValue()));
            event->setFloatValue(Json::getFloat(v, "float", eventData->getFloatValue()));
            event->setStringValue(String(Json::getString(v, "string", eventData->getStringValue().buffer())));
            if (eventData->getAudioPath().length() > 0) {
                event->setVolume(Json::getFloat(v, "volume", 1));
                event->setBalance(Json::getFloat(v, "balance", 0));
            }
        }
        track(timeline->getFrames()[(size_t)frameCount - 1]);
    }

    Animation* animation = new (__FILE__, __LINE__) Animation(String(root->_name), timelines.list, duration);
    timelines.list.clear();
    return animation;
}

}  // namespace spine
