/*
 * Holds shader parameter values and the pass lists of techniques. A parameter keeps its numbers in
 * an own malloc'd buffer, or points at an attached script typed array kept alive through
 * TypedArraySlot, or holds retained textures in the one-slot-or-array layout. Its constructors,
 * copy, move and assignment all go through holdTextures, setTypedArray, copyFrom, moveFrom and
 * freeValue, so every buffer, texture reference and array root a parameter takes is given back by
 * its own freeValue. A Technique gathers the non-null passes it is given into a retaining
 * RefVector, takes its stage mask from Config, and copy rebuilds the passes as fresh deep copies.
 */
#include "renderer/core/Technique.h"

#include "renderer/core/Config.h"
#include "renderer/core/Pass.h"
#include "renderer/core/RendererUtils.h"
#include "renderer/gfx/Texture.h"
#include "renderer/scene/TypedArraySlot.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace tarvo2d {
namespace renderer {

using Parameter = TechniqueParameter;

namespace {

// Shared by every named Technique and pre-incremented, so the first one gets id 1 while a
// default-constructed technique keeps 0.
int32_t s_techniqueIds = 0;

bool isTextureType(uint8_t type) {
    return type == Parameter::TEXTURE_2D || type == Parameter::TEXTURE_CUBE;
}

// Relies on INT..INT4 being the consecutive enum values 5..8.
bool isIntType(uint8_t type) { return type >= Parameter::INT && type <= Parameter::INT4; }

// The float-like types are not contiguous in the enum (13..16, 18, 22, 26, 99, 100), so each one
// is listed.
bool isFloatType(uint8_t type) {
    switch (type) {
        case Parameter::FLOAT:
        case Parameter::FLOAT2:
        case Parameter::FLOAT3:
        case Parameter::FLOAT4:
        case Parameter::MAT2:
        case Parameter::MAT3:
        case Parameter::MAT4:
        case Parameter::COLOR3:
        case Parameter::COLOR4:
            return true;
        default:
            return false;
    }
}

// `count` elements of `elementBytes` each, or 0 when that does not fit 32 bits.
uint32_t totalBytes(size_t count, uint32_t elementBytes) {
    // For MAT4 (64 bytes per element) any count above 67108863 gives 0, and callers take 0 as
    // nothing to store.
    if (elementBytes != 0 && count > std::numeric_limits<uint32_t>::max() / elementBytes) {
        return 0;
    }
    return static_cast<uint32_t>(count * elementBytes);
}

// Saturates instead of wrapping, so a huge count from script reads as UINT32_MAX rather than as a
// small number.
uint32_t clampCount(size_t count) {
    return count > std::numeric_limits<uint32_t>::max() ? std::numeric_limits<uint32_t>::max()
                                                        : static_cast<uint32_t>(count);
}

}  // namespace

// --- TechniqueParameter ------------------------------------------------------------

uint8_t Parameter::getElements(uint8_t type) {
    // Components, not bytes: MAT3 is 3 x 3 = 9, MAT4 16; texture and unknown types give 0, which
    // makes their byte size 0 as well.
    switch (type) {
        case INT:
        case FLOAT:
            return 1;
        case INT2:
        case FLOAT2:
            return 2;
        case INT3:
        case FLOAT3:
        case COLOR3:
            return 3;
        case INT4:
        case FLOAT4:
        case MAT2:
        case COLOR4:
            return 4;
        case MAT3:
            return 9;
        case MAT4:
            return 16;
        default:
            return 0;
    }
}

// Every component counts as 4 bytes (int32 or float), so MAT3 gives 9 * 4 = 36.
uint32_t Parameter::getElementBytes(uint8_t type) { return getElements(type) * 4u; }

TechniqueParameter::TechniqueParameter() = default;

// Texture types and UNKNOWN return early with _count 1, no value and 0 bytes; a texture parameter
// made here reads back as one null texture.
TechniqueParameter::TechniqueParameter(const std::string& name, Type type)
    : _name(name), _hashName(hashString(name)), _count(1), _type(type) {
    if (type == UNKNOWN || isTextureType(type)) {
        return;
    }
    _bytes = getElementBytes(type);
    // An unknown type gets an (empty) own buffer, so the value is not null.
    _value = calloc(1, _bytes == 0 ? 1 : _bytes);
    // calloc zeroed every component, so only alpha needs setting to make the default COLOR4 opaque
    // black (0, 0, 0, 1).
    if (type == COLOR4) {
        static_cast<float*>(_value)[3] = 1.0f;
    }
}

// _count is taken from `count` even when the type is refused or `values` is null; _bytes then
// stays 0 and _value null. INT3 with count 2 copies 2 * 12 = 24 bytes, so `values` must hold at
// least count * components ints.
TechniqueParameter::TechniqueParameter(const std::string& name, Type type, const int* values, size_t count)
    : _name(name), _hashName(hashString(name)), _count(clampCount(count)), _type(type) {
    if (!isIntType(type)) {
        gfxLog("W/renderer (139): This constructor only supports INT/INT2/INT3/INT4.\n");
        return;
    }
    if (values == nullptr) {
        return;
    }
    // Zero when count is 0 or the size overflows 32 bits, and nothing is allocated then.
    _bytes = totalBytes(count, getElementBytes(type));
    if (_bytes == 0) {
        return;
    }
    _value = malloc(_bytes);
    memcpy(_value, values, _bytes);
}

// Same steps as the int form; MAT4 with count 1 copies 64 bytes.
TechniqueParameter::TechniqueParameter(const std::string& name, Type type, const float* values, size_t count)
    : _name(name), _hashName(hashString(name)), _count(clampCount(count)), _type(type) {
    if (!isFloatType(type)) {
        gfxLog(
            "W/renderer (191): This constructor only supports "
            "FLAOT/FLOAT2/FLOAT3/FLOAT4/MAT2/MAT3/MAT4/COLOR3/COLOR4.\n");
        return;
    }
    if (values == nullptr) {
        return;
    }
    _bytes = totalBytes(count, getElementBytes(type));
    if (_bytes == 0) {
        return;
    }
    _value = malloc(_bytes);
    memcpy(_value, values, _bytes);
}

// Texture types get count 0 and setTypedArray refuses them with a log; for numeric types `count`
// is kept as given, while _bytes comes from the array's length, not from count * element size.
TechniqueParameter::TechniqueParameter(const std::string& name, Type type, size_t count, se::Object* typedArray)
    : _name(name), _hashName(hashString(name)), _count(isTextureType(type) ? 0 : clampCount(count)), _type(type) {
    setTypedArray(typedArray);
}

TechniqueParameter::TechniqueParameter(const std::string& name, Type type, Texture* texture)
    : _name(name), _hashName(hashString(name)), _type(type) {
    // Passes the address of the parameter as a one-element list.
    holdTextures(&texture, 1);
}

TechniqueParameter::TechniqueParameter(const std::string& name, Type type, const std::vector<Texture*>& textures)
    : _name(name), _hashName(hashString(name)), _type(type) {
    holdTextures(textures.data(), textures.size());
}

// Members start at their defaults, so copyFrom finds no value to free.
TechniqueParameter::TechniqueParameter(const Parameter& other) { copyFrom(other); }

TechniqueParameter::TechniqueParameter(Parameter&& other) noexcept { moveFrom(other); }

TechniqueParameter::~TechniqueParameter() { freeValue(); }

// freeValue must run first because copyFrom overwrites _value and _jsObject without releasing what
// they held; the self check keeps the source from being freed before it is read.
TechniqueParameter& TechniqueParameter::operator=(const Parameter& other) {
    if (this != &other) {
        freeValue();
        copyFrom(other);
    }
    return *this;
}

// Same order as copy assignment; moveFrom leaves the source empty.
TechniqueParameter& TechniqueParameter::operator=(Parameter&& other) noexcept {
    if (this != &other) {
        freeValue();
        moveFrom(other);
    }
    return *this;
}

// getData is compared as a pointer, so two parameters holding equal numbers in separate own
// buffers do not compare equal; only shared storage matches.
bool Parameter::operator==(const Parameter& other) const {
    if (this == &other) {
        return true;
    }
    // Both sides by their effective data (the attached array's bytes when
    // there is one), so two parameters sharing one array compare equal.
    return _type == other._type && other.getData() == getData();
}

void Parameter::copyFrom(const Parameter& other) {
    _name = other._name;
    _hashName = other._hashName;
    _type = other._type;
    _count = other._count;
    _bytes = other._bytes;
    // holdTextures retains each texture again and resets _bytes and _count, so the copy gives back
    // its own references on destruction, apart from the source.
    if (isTextureType(_type)) {
        // Read through getTextureArray, which knows the one-slot layout, instead of copying
        // _value.
        const std::vector<Texture*> textures = other.getTextureArray();
        holdTextures(textures.data(), textures.size());
        return;
    }
    // A numeric parameter with count 0 keeps no value, whatever the source holds.
    if (_count == 0) {
        return;
    }
    // The array is shared, not copied: the copy takes its own root and reference, and
    // setTypedArray sets _bytes to the array's length.
    if (other._jsObject != nullptr) {
        setTypedArray(other._jsObject);
    } else if (other._value != nullptr) {
        // A default-constructed unknown-type buffer may have 0 bytes.
        _value = malloc(_bytes == 0 ? 1 : _bytes);
        if (_bytes != 0) {
            memcpy(_value, other._value, _bytes);
        }
    }
}

// Only pointers change hands, so nothing is retained or released. The source's count becomes 0, so
// its freeValue loop over texture slots runs zero times and its destructor gives nothing back; the
// source keeps its type.
void Parameter::moveFrom(Parameter& other) {
    _name = std::move(other._name);
    _hashName = other._hashName;
    _type = other._type;
    _count = other._count;
    _bytes = other._bytes;
    _value = other._value;
    // The root and the counted reference of the array travel with it.
    _jsObject = other._jsObject;
    _jsData = other._jsData;
    other._value = nullptr;
    other._jsObject = nullptr;
    other._jsData = nullptr;
    other._bytes = 0;
    other._count = 0;
}

void Parameter::freeValue() {
    if (_value != nullptr) {
        // With one slot _value is the texture itself, so an array is freed only when there are
        // several slots, after each entry is released; a single null texture leaves _value null
        // and skips this branch.
        if (isTextureType(_type)) {
            for (uint32_t i = 0; i < _count; ++i) {
                safeRelease(textureAt(i));
            }
            if (_count > 1) {
                free(_value);
            }
        } else {
            free(_value);
        }
        _value = nullptr;
    }
    // Runs whether or not there was an own value, since a parameter may hold only an attached
    // array.
    detachTypedArray();
}

void Parameter::detachTypedArray() {
    if (_jsObject != nullptr) {
        // Gives back the root and the counted reference taken on attaching.
        TypedArraySlot::release(_jsObject);
        _jsObject = nullptr;
        _jsData = nullptr;
        // _bytes held the array's length, so it is cleared along with the array.
        _bytes = 0;
    }
}

// The one layout of textures, written only here and read only through
// `textureAt`: `_count` slots; one slot is the texture itself in `_value`
// (null: none), more are an own array of `_count` pointers. So a list of
// one texture is a single texture.
void Parameter::holdTextures(Texture* const* textures, size_t count) {
    // Resets first, so the caller must already have freed any old value; a refused type ends with
    // no textures and count 0.
    _bytes = 0;
    _value = nullptr;
    _count = 0;
    if (!isTextureType(_type)) {
        gfxLog("W/renderer (%d): Parameter %s: textures given for type %d\n", __LINE__, _name.c_str(), _type);
        return;
    }
    _count = clampCount(count);
    for (uint32_t i = 0; i < _count; ++i) {
        // Every entry is retained before the layout is chosen; null entries stay in place as null
        // slots.
        safeRetain(textures[i]);
    }
    if (_count == 1) {
        // One slot stores the texture pointer itself, with no array.
        _value = textures[0];
    } else if (_count > 1) {
        // More slots get an own array of _count pointers; count 0 leaves _value null.
        Texture** array = static_cast<Texture**>(calloc(_count, sizeof(Texture*)));
        std::copy(textures, textures + _count, array);
        _value = array;
    }
}

Texture* Parameter::textureAt(uint32_t index) const {
    // With one slot the index is ignored and _value is the texture; otherwise the caller must keep
    // index below _count and _value non-null.
    return _count == 1 ? static_cast<Texture*>(_value) : static_cast<Texture* const*>(_value)[index];
}

std::vector<Texture*> Parameter::getTextureArray() const {
    std::vector<Texture*> textures;
    // Non-texture types, and a multi-slot parameter without its array, read as empty; the returned
    // pointers are not retained for the caller.
    if (!isTextureType(_type) || (_count > 1 && _value == nullptr)) {
        return textures;
    }
    textures.reserve(_count);
    for (uint32_t i = 0; i < _count; ++i) {
        textures.push_back(textureAt(i));
    }
    return textures;
}

// The temporary is built as TEXTURE_2D, so a TEXTURE_CUBE parameter set this way becomes
// TEXTURE_2D.
void Parameter::setTexture(Texture* texture) {
    // Already holding exactly this one texture, so there is nothing to retain or release.
    if (_value == texture && _count == 1 && isTextureType(_type)) {
        return;
    }
    // Held before the old value goes, which may hold its only other reference.
    *this = Parameter(_name, TEXTURE_2D, texture);
}

void Parameter::setValue(void* value) {
    // TEXTURE_CUBE parameters are refused here as well.
    if (_type != TEXTURE_2D) {
        gfxLog("D/renderer (412): Not support Parameter::setValue with type : %d\n", _type);
        return;
    }
    setTexture(static_cast<Texture*>(value));
}

void Parameter::setTypedArray(se::Object* typedArray) {
    if (typedArray == nullptr || typedArray == _jsObject) {
        return;
    }
    if (isTextureType(_type)) {
        // The renderer reads a texture parameter's value as textures.
        gfxLog("W/renderer (%d): Parameter %s: a texture takes no typed array\n", __LINE__, _name.c_str());
        return;
    }
    uint8_t* data = nullptr;
    size_t length = 0;
    // A failed read leaves any earlier attachment and value as they were.
    if (!TypedArraySlot::typedArrayData(typedArray, &data, &length)) {
        gfxLog("W/renderer (%d): Parameter %s: not a typed array\n", __LINE__, _name.c_str());
        return;
    }
    // The old array is let go before the new one is rooted; an own numeric value stays allocated,
    // but getData now reads the array.
    detachTypedArray();
    TypedArraySlot::hold(typedArray);
    _jsObject = typedArray;
    _jsData = data;
    // A length past 32 bits saturates, the same way counts do.
    _bytes = length > std::numeric_limits<uint32_t>::max() ? std::numeric_limits<uint32_t>::max()
                                                           : static_cast<uint32_t>(length);
}

// --- Technique ----------------------------------------------------------------------

Technique::Technique() = default;

Technique::Technique(const std::string& /*name*/, const std::vector<Pass*>& passes)
    : _id(++s_techniqueIds) {
    for (Pass* pass : passes) {
        if (pass != nullptr) {
            _passes.pushBack(pass);
        }
    }
}

Technique::~Technique() = default;

void Technique::setStages(const std::vector<std::string>& stages) {
    // Replaces the previous mask rather than adding to it.
    _stageIDs = Config::getStageIDs(stages);
}

void Technique::setPass(size_t index, Pass* pass) {
    // An index equal to the pass count appends; anything past it is refused, and so is a null
    // pass.
    if (pass == nullptr || index > _passes.size()) {
        gfxLog("W/renderer (%d): Technique::setPass refused index %zu\n", __LINE__, index);
        return;
    }
    _passes.insert(index, pass);
}

void Technique::copy(const Technique& other) {
    if (this == &other) {
        return;
    }
    // The id is taken as it is, so both techniques then share it.
    _id = other._id;
    _stageIDs = other._stageIDs;
    // A retaining copy of the list keeps the source passes alive while this list is cleared.
    const RefVector<Pass*> sources(other._passes);
    _passes.clear();
    for (Pass* source : sources) {
        // Each pass is a new object filled by Pass::copy; the release after pushBack gives up the
        // creating reference, leaving the vector as its holder.
        Pass* pass = new Pass();
        pass->copy(*source);
        _passes.pushBack(pass);
        pass->release();
    }
}

}  // namespace renderer
}  // namespace tarvo2d
