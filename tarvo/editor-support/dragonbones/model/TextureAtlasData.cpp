#include "editor-support/dragonbones/model/TextureAtlasData.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "editor-support/dragonbones/armature/Slot.h"
#include "editor-support/dragonbones/model/DragonBonesData.h"

namespace dragonBones {

namespace {

// Every live display record and slot that points at one of `going` (sorted)
// lets go of it. They are found through the list of all live objects: an
// atlas gives its textures back rarely (when it is removed or cleared), and
// that list is the one place that knows every record and slot, of every
// data file and armature, registered or not.
void forgetTextures(const std::vector<const TextureData*>& going) {
    const auto goes = [&going](const TextureData* texture) {
        return texture != nullptr && std::binary_search(going.begin(), going.end(), texture);
    };
    const std::size_t image = ImageDisplayData::getTypeIndex();
    const std::size_t mesh = MeshDisplayData::getTypeIndex();
    // Whether a class is a slot, asked once per class.
    std::vector<std::pair<std::size_t, bool>> slotClasses;
    // Letting go creates and destroys nothing: the list stays as it is.
    for (BaseObject* object : BaseObject::getAllObjects()) {
        if (object->isInPool) {
            continue;  // cleared: points at nothing
        }
        const std::size_t type = object->classTypeIndex();
        if (type == image) {
            auto* display = static_cast<ImageDisplayData*>(object);
            if (goes(display->texture)) {
                display->texture = nullptr;
            }
            continue;
        }
        if (type == mesh) {
            auto* display = static_cast<MeshDisplayData*>(object);
            if (goes(display->texture)) {
                display->texture = nullptr;
            }
            continue;
        }
        auto known = std::find_if(slotClasses.begin(), slotClasses.end(),
                                  [type](const std::pair<std::size_t, bool>& entry) { return entry.first == type; });
        if (known == slotClasses.end()) {
            slotClasses.emplace_back(type, dynamic_cast<Slot*>(object) != nullptr);
            known = slotClasses.end() - 1;
        }
        if (known->second) {
            auto* slot = static_cast<Slot*>(object);
            if (goes(slot->_textureData)) {
                slot->_forgetTextureData();
            }
        }
    }
}

}  // namespace

void TextureAtlasData::releaseSubTextures() {
    if (subTextures.empty()) {
        return;
    }
    std::vector<const TextureData*> going;
    going.reserve(subTextures.size());
    for (const auto& pair : subTextures) {
        going.push_back(pair.second);
    }
    std::sort(going.begin(), going.end());
    forgetTextures(going);
    for (auto& pair : subTextures) {
        pair.second->returnToPool();
    }
    subTextures.clear();
}

void TextureAtlasData::onClear() {
    releaseSubTextures();
    searchable = false;
    format = 0;
    width = 0;
    height = 0;
    scale = 1.0f;
    name.clear();
    imagePath.clear();
    subTextures.clear();
}

bool TextureAtlasData::addTexture(TextureData* value) {
    if (value == nullptr) {
        return false;
    }
    if (subTextures.count(value->name) != 0) {
        value->returnToPool();
        return false;
    }
    subTextures[value->name] = value;
    value->parent = this;
    return true;
}

TextureData* TextureAtlasData::getTexture(const std::string& textureName) const {
    auto it = subTextures.find(textureName);
    return it == subTextures.end() ? nullptr : it->second;
}

void TextureAtlasData::copyFrom(const TextureAtlasData& value) {
    if (&value == this) {
        return;
    }
    searchable = value.searchable;
    format = value.format;
    width = value.width;
    height = value.height;
    scale = value.scale;
    name = value.name;
    imagePath = value.imagePath;
    releaseSubTextures();
    for (const auto& pair : value.subTextures) {
        TextureData* texture = createTexture();
        texture->copyFrom(*pair.second);
        texture->parent = this;  // the copies belong to this atlas
        subTextures[pair.first] = texture;
    }
}

void TextureData::onClear() {
    delete frame;
    rotated = false;
    name.clear();
    region.clear();
    parent = nullptr;
    frame = nullptr;
}

void TextureData::copyFrom(const TextureData& value) {
    if (&value == this) {
        return;
    }
    rotated = value.rotated;
    name = value.name;
    region = value.region;
    parent = value.parent;
    if (value.frame != nullptr) {
        if (frame == nullptr) {
            frame = createRectangle();
        }
        *frame = *value.frame;
    } else {
        delete frame;
        frame = nullptr;
    }
}

}  // namespace dragonBones
