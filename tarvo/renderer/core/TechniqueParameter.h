// One named shader parameter of a pass (`Technique::Parameter`): numbers
// in its own buffer or in an attached script typed array (shared with
// script, so script writes are seen without a copy), or one or more
// textures (retained).
//
// Textures have one layout, whichever way they came (one texture, a list,
// a copy, a move): `count` slots, the texture itself as the value when
// there is one slot (a list of one texture is a single texture, and reads
// back, copies and draws as one), an own array of `count` pointers when
// there are more; a list of none holds nothing (count 0). A texture
// parameter never takes a typed array.
//
// Needs: the se:: layer for attached typed arrays (root + one counted
// reference while attached). Threads: main (script) thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace se {
class Object;
}

namespace tarvo2d {
namespace renderer {

class Texture;

class TechniqueParameter {
public:
    // The numbers are shared with script, which sends them as integers.
    enum Type : uint8_t {
        UNKNOWN = 0,
        INT = 5,
        INT2 = 6,
        INT3 = 7,
        INT4 = 8,
        FLOAT = 13,
        FLOAT2 = 14,
        FLOAT3 = 15,
        FLOAT4 = 16,
        MAT2 = 18,
        MAT3 = 22,
        MAT4 = 26,
        TEXTURE_2D = 29,
        TEXTURE_CUBE = 31,
        COLOR3 = 99,
        COLOR4 = 100,
    };

    TechniqueParameter();
    // One zero-filled element of a numeric type (alpha 1 for COLOR4);
    // textures and type 0 hold nothing.
    TechniqueParameter(const std::string& name, Type type);
    // INT..INT4 only; `count` elements copied from `values` (null: nothing stored).
    TechniqueParameter(const std::string& name, Type type, const int* values, size_t count);
    // FLOAT..FLOAT4, MAT2/3/4, COLOR3/4 only; likewise.
    TechniqueParameter(const std::string& name, Type type, const float* values, size_t count);
    // Attaches the script typed array (rooted and counted; not copied);
    // texture types log and hold nothing.
    TechniqueParameter(const std::string& name, Type type, size_t count, se::Object* typedArray);
    // One texture (retained when not null). TEXTURE_2D and TEXTURE_CUBE
    // only, as the list form; other types log and hold nothing.
    TechniqueParameter(const std::string& name, Type type, Texture* texture);
    // The textures of the list, nulls kept in place (each non-null one retained).
    TechniqueParameter(const std::string& name, Type type, const std::vector<Texture*>& textures);
    TechniqueParameter(const TechniqueParameter& other);
    // Takes the value, the attached array (with its root and reference)
    // and its data pointer together; the source is left empty.
    TechniqueParameter(TechniqueParameter&& other) noexcept;
    ~TechniqueParameter();
    TechniqueParameter& operator=(const TechniqueParameter& other);
    TechniqueParameter& operator=(TechniqueParameter&& other) noexcept;
    // Same object, or same type and the same effective data (see `getData`).
    bool operator==(const TechniqueParameter& other) const;

    // Components per element of `type` (0 for textures and unknown types).
    static uint8_t getElements(uint8_t type);
    // Bytes per element of a numeric `type`, 0 otherwise.
    static uint32_t getElementBytes(uint8_t type);

    const std::string& getName() const { return _name; }
    uint32_t getHashName() const { return _hashName; }
    uint32_t getCount() const { return _count; }
    uint8_t getType() const { return _type; }
    uint32_t getBytes() const { return _bytes; }
    // The own value (the texture itself for a one-texture parameter).
    void* getValue() const { return _value; }
    // The attached typed array's bytes, or null.
    uint8_t* getShareValue() const { return _jsData; }
    se::Object* getTypedArray() const { return _jsObject; }
    // The bytes an upload reads: the typed array's when attached, else the value.
    void* getData() const { return _jsObject != nullptr ? static_cast<void*>(_jsData) : _value; }
    // The `getCount()` textures of a texture parameter, nulls in place
    // (empty for other types).
    std::vector<Texture*> getTextureArray() const;

    // Holds `texture` (retained) as a one-texture TEXTURE_2D parameter.
    void setTexture(Texture* texture);
    // Only for TEXTURE_2D parameters (as `setTexture`); others log and keep their value.
    void setValue(void* value);
    // Attaches `typedArray` (null or the attached one: ignored; a texture
    // parameter logs and keeps its value).
    void setTypedArray(se::Object* typedArray);

private:
    void freeValue();
    // Takes `count` textures (retained) in the layout above; the value must
    // be free. Other types log and hold nothing.
    void holdTextures(Texture* const* textures, size_t count);
    // Slot `index` (< count) of a texture parameter that holds its slots.
    Texture* textureAt(uint32_t index) const;
    void detachTypedArray();
    void copyFrom(const TechniqueParameter& other);
    void moveFrom(TechniqueParameter& other);

    uint8_t* _jsData = nullptr;
    se::Object* _jsObject = nullptr;
    std::string _name;
    uint32_t _hashName = 0;
    // Counts and sizes are kept wide: a script may describe more than a
    // byte's worth of elements or 64 KiB of data.
    uint32_t _count = 0;
    uint8_t _type = UNKNOWN;
    void* _value = nullptr;
    uint32_t _bytes = 0;
};

}  // namespace renderer
}  // namespace tarvo2d
