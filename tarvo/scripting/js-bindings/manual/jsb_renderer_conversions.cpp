/*
 * Turns script-side effect descriptions, shader templates and texture lists into renderer objects,
 * and technique parameters back into script values. The readers nest: `seval_to_EffectAsset` reads
 * techniques, each technique reads its passes through `seval_to_Vector_Pass`, and each pass reads
 * its properties through `seval_to_EffectProperty` and `seval_to_TechniqueParameter`. Every array
 * walk goes through `walkLength` and every numeric buffer through `countFits`, so an oversized
 * length or element count is refused before elements are read. `seval_to_Effect_setProperty`
 * updates parameters already present on an effect's passes, taking the type from the parameter it
 * replaces.
 */
#include "scripting/js-bindings/manual/jsb_renderer_conversions.h"

#include "base/AutoreleasePool.h"
#include "renderer/gfx/NameHash.h"
#include "renderer/gfx/Texture.h"

#include <cctype>
#include <cstring>
#include <string>

using tarvo2d::RefVector;
using tarvo2d::renderer::EffectBase;
using tarvo2d::renderer::Pass;
using tarvo2d::renderer::ProgramLib;
using tarvo2d::renderer::Technique;
using tarvo2d::renderer::TechniqueParameter;
using tarvo2d::renderer::Texture;

namespace {

using Type = TechniqueParameter::Type;

// The range tests rely on INT..INT4 and FLOAT..FLOAT4 being contiguous in the Type enumeration.
bool isIntType(uint8_t type) { return type >= Type::INT && type <= Type::INT4; }
bool isFloatType(uint8_t type) {
    return (type >= Type::FLOAT && type <= Type::FLOAT4) || type == Type::MAT2 || type == Type::MAT3 ||
           type == Type::MAT4 || type == Type::COLOR3 || type == Type::COLOR4;
}
bool isTextureType(uint8_t type) { return type == Type::TEXTURE_2D || type == Type::TEXTURE_CUBE; }

// The length of an array to walk: refused past 2^20 (a sparse array can
// claim 2^32 - 1 elements, and every read is an engine call).
constexpr uint32_t kMaxWalkedLength = 1u << 20;
// An object whose length cannot be read counts as empty and succeeds. Only a length above the
// limit fails, and it leaves `*length` at 0, so a caller that ignores the result walks nothing.
bool walkLength(se::Object* array, uint32_t* length) {
    *length = 0;
    if (!array->getArrayLength(length)) {
        *length = 0;
        return true;
    }
    if (*length > kMaxWalkedLength) {
        SE_LOGE("Array of %u elements refused: more than %u\n", *length, kMaxWalkedLength);
        *length = 0;
        return false;
    }
    return true;
}

// A parameter holds at most 255 elements (its count is a byte in the
// material format); more is refused rather than cut.
constexpr size_t kMaxParameterCount = 255;
// Logs through the caller's function name, so the message points at the conversion that met the
// oversized buffer.
bool countFits(size_t count, const char* function) {
    if (count > kMaxParameterCount) {
        SE_PRECONDITION_FAIL_(function, "Parameter of %zu elements refused: at most %zu\n", count, kMaxParameterCount);
        return false;
    }
    return true;
}

// A number property of the kind asked, else the fallback.
uint32_t numberProperty(se::Object* obj, const char* key, uint32_t fallback) {
    // Only a number is taken; a string or boolean falls back. Callers narrow the result with
    // `static_cast`, so only the low bits of a large number survive: 65537 becomes 1 as a
    // `uint16_t`.
    se::Value v;
    if (obj->getProperty(key, &v) && v.isNumber()) {
        return v.toUint32();
    }
    return fallback;
}
bool boolProperty(se::Object* obj, const char* key, bool fallback) {
    se::Value v;
    if (obj->getProperty(key, &v) && v.isBoolean()) {
        return v.toBoolean();
    }
    return fallback;
}
// The pass's default for a state entry (as the renderer fills it when unset).
uint32_t defaultState(size_t index) { return static_cast<uint32_t>(Pass::getDefaultStates()[index]); }

// The seven stencil fields of one side (`side` "Front" or "Back": "_stencilFuncFront" ...), each
// defaulting to the pass state at `first` (that side's function) plus its place.
static_assert(Pass::STENCIL_WRITE_MASK_FRONT == Pass::STENCIL_FUNC_FRONT + 6 &&
                  Pass::STENCIL_WRITE_MASK_BACK == Pass::STENCIL_FUNC_BACK + 6,
              "a side's stencil states follow its function in this order");
template <typename Set>
void setStencilSide(se::Object* obj, const char* side, size_t first, Set set) {
    // Builds keys such as "_stencilZFailOpBack", whose default is the pass state at
    // `STENCIL_FUNC_BACK + 4`; the place numbers passed below must follow the order the
    // static_assert checks.
    const auto field = [&](const char* name, size_t place) {
        const std::string key = std::string("_stencil") + name + side;
        return numberProperty(obj, key.c_str(), defaultState(first + place));
    };
    set(static_cast<uint16_t>(field("Func", 0)), static_cast<int32_t>(field("Ref", 1)),
        static_cast<uint8_t>(field("Mask", 2)), static_cast<uint16_t>(field("FailOp", 3)),
        static_cast<uint16_t>(field("ZFailOp", 4)), static_cast<uint16_t>(field("ZPassOp", 5)),
        static_cast<uint8_t>(field("WriteMask", 6)));
}

// Gives null both when the conversion fails and when the value holds no texture.
Texture* textureOf(const se::Value& v) {
    Texture* texture = nullptr;
    if (!scriptValueToNativePtr(v, &texture)) {
        return nullptr;
    }
    return texture;
}

// A typed array's bytes (or an ArrayBuffer's).
bool bufferBytes(const se::Value& v, uint8_t** data, size_t* length) {
    // A non-object, or an object that is neither a typed array nor an ArrayBuffer, gives false and
    // leaves `data` and `length` untouched.
    if (!v.isObject()) {
        return false;
    }
    se::Object* obj = v.toObject();
    if (obj->isTypedArray()) {
        return obj->getTypedArrayData(data, length);
    }
    if (obj->isArrayBuffer()) {
        return obj->getArrayBufferData(data, length);
    }
    return false;
}

// The parameter of `type` from `count` values at `data` (ints or floats).
TechniqueParameter numericParameter(const std::string& name, uint8_t type, const uint8_t* data, size_t count) {
    if (isIntType(type)) {
        // `count` times the type's element count values are copied from `data`. Callers derive
        // `count` from the byte length divided by 4 and by the element count, so the copy stays
        // inside the buffer. For FLOAT4 and 40 bytes, `count` is 2 and 8 floats (32 bytes) are
        // copied. A null `data` leaves zeros.
        std::vector<int> values(count * TechniqueParameter::getElements(type));
        if (!values.empty() && data != nullptr) {
            std::memcpy(values.data(), data, values.size() * sizeof(int));
        }
        return TechniqueParameter(name, static_cast<Type>(type), values.data(), count);
    }
    std::vector<float> values(count * TechniqueParameter::getElements(type));
    if (!values.empty() && data != nullptr) {
        std::memcpy(values.data(), data, values.size() * sizeof(float));
    }
    return TechniqueParameter(name, static_cast<Type>(type), values.data(), count);
}

}  // namespace

// ---- effect descriptions ---------------------------------------------------------

bool seval_to_Vector_Pass(se::Object* passes, RefVector<Pass*>* ret) {
    // A null `passes` succeeds with nothing read; an oversized array fails with nothing read.
    uint32_t length = 0;
    if (passes == nullptr || !walkLength(passes, &length)) {
        return passes == nullptr;
    }
    for (uint32_t i = 0; i < length; ++i) {
        se::Value element;
        // Holes and non-object elements are skipped, so `ret` can hold fewer passes than the array
        // has elements.
        if (!passes->getArrayElement(i, &element) || !element.isObject()) {
            continue;
        }
        se::Object* obj = element.toObject();
        se::Value value;
        Pass::Properties properties;
        tarvo2d::ValueMap defines;
        std::string programName;
        // Each optional field falls back to empty when it is missing or of the wrong kind; the
        // nested conversions' results are not checked.
        if (obj->getProperty("_properties", &value) && value.isObject()) {
            seval_to_EffectProperty(value, &properties);
        }
        if (obj->getProperty("_defines", &value) && value.isObject()) {
            seval_to_qzvaluemap(value, &defines);
        }
        if (obj->getProperty("_programName", &value) && value.isString()) {
            programName = value.toString();
        }
        tarvo2d::renderer::DefineMap defineMap(defines.begin(), defines.end());
        Pass* pass = new Pass(programName, properties, defineMap);
        if (obj->getProperty("_stage", &value) && value.isString()) {
            pass->setStage(value.toString());
        }
        // Any state the script object lacks takes the pass default. A pass given only "_cullMode"
        // still gets complete blend, depth and stencil states.
        pass->setCullMode(static_cast<uint16_t>(numberProperty(obj, "_cullMode", defaultState(Pass::CULL_MODE))));
        // Blend and depth flags take booleans only; a number such as 1 for "_blend" falls back to
        // the default.
        pass->setBlend(boolProperty(obj, "_blend", defaultState(Pass::BLEND) != 0),
                       static_cast<uint16_t>(numberProperty(obj, "_blendEq", defaultState(Pass::BLEND_EQ))),
                       static_cast<uint16_t>(numberProperty(obj, "_blendSrc", defaultState(Pass::BLEND_SRC))),
                       static_cast<uint16_t>(numberProperty(obj, "_blendDst", defaultState(Pass::BLEND_DST))),
                       static_cast<uint16_t>(numberProperty(obj, "_blendAlphaEq", defaultState(Pass::BLEND_ALPHA_EQ))),
                       static_cast<uint16_t>(numberProperty(obj, "_blendSrcAlpha", defaultState(Pass::BLEND_SRC_ALPHA))),
                       static_cast<uint16_t>(numberProperty(obj, "_blendDstAlpha", defaultState(Pass::BLEND_DST_ALPHA))),
                       numberProperty(obj, "_blendColor", defaultState(Pass::BLEND_COLOR)));
        pass->setDepth(boolProperty(obj, "_depthTest", defaultState(Pass::DEPTH_TEST) != 0),
                       boolProperty(obj, "_depthWrite", defaultState(Pass::DEPTH_WRITE) != 0),
                       static_cast<uint16_t>(numberProperty(obj, "_depthFunc", defaultState(Pass::DEPTH_FUNC))));
        setStencilSide(obj, "Front", Pass::STENCIL_FUNC_FRONT,
                       [pass](uint16_t f, int32_t r, uint8_t m, uint16_t fo, uint16_t zf, uint16_t zp, uint8_t w) {
                           pass->setStencilFront(f, r, m, fo, zf, zp, w);
                       });
        setStencilSide(obj, "Back", Pass::STENCIL_FUNC_BACK,
                       [pass](uint16_t f, int32_t r, uint8_t m, uint16_t fo, uint16_t zf, uint16_t zp, uint8_t w) {
                           pass->setStencilBack(f, r, m, fo, zf, zp, w);
                       });
        // `pushBack` retains the pass, and the `release` that follows gives back the reference
        // `new` took, leaving `ret` as the holder.
        ret->pushBack(pass);
        pass->release();
    }
    return true;
}

bool seval_to_EffectTechnique(const se::Value& v, Technique** ret) {
    *ret = nullptr;
    // `*ret` is nulled before the checks, so every failure leaves it null.
    SE_PRECONDITION2(v.isObject(), false, "Convert Effect Technique failed!\n");
    se::Object* obj = v.toObject();
    se::Value value;
    std::string name;
    if (obj->getProperty("_name", &value) && value.isString()) {
        name = value.toString();
    }
    se::Value passesValue;
    // Only a missing or non-object "_passes" fails. An oversized passes array still yields a
    // technique with no passes, since `seval_to_Vector_Pass`'s result is ignored.
    if (!obj->getProperty("_passes", &passesValue) || !passesValue.isObject()) {
        return false;
    }
    RefVector<Pass*> passes;
    seval_to_Vector_Pass(passesValue.toObject(), &passes);
    // The passes are handed over as raw pointers; the `RefVector` keeps its references on them
    // only until this function returns.
    std::vector<Pass*> list(passes.begin(), passes.end());
    Technique* technique = new Technique(name, list);
    // Autoreleased, so a caller that keeps the technique must retain it, as `RefVector::pushBack`
    // in `seval_to_EffectAsset` does.
    technique->autorelease();
    *ret = technique;
    return true;
}

bool seval_to_EffectAsset(const se::Value& v, RefVector<Technique*>* ret) {
    SE_PRECONDITION2(v.isObject() && v.toObject()->isArray(), false, "Convert Effect Asset Failed!\n");
    se::Object* array = v.toObject();
    uint32_t length = 0;
    if (!walkLength(array, &length)) {
        return false;
    }
    for (uint32_t i = 0; i < length; ++i) {
        se::Value element;
        // A non-object element is skipped without failing the asset.
        if (!array->getArrayElement(i, &element) || !element.isObject()) {
            continue;
        }
        Technique* technique = nullptr;
        // The first technique that fails to convert fails the whole asset; the techniques already
        // pushed stay in `ret`.
        if (!seval_to_EffectTechnique(element, &technique)) {
            SE_PRECONDITION_FAIL_(__FUNCTION__, "Effect Technique Create Failed!\n");
            return false;
        }
        ret->pushBack(technique);
    }
    return true;
}

// `ret` is cleared first, so null or undefined gives an empty map and success.
bool seval_to_EffectProperty(const se::Value& v, std::unordered_map<uint32_t, TechniqueParameter>* ret) {
    ret->clear();
    if (v.isNullOrUndefined()) {
        return true;
    }
    SE_PRECONDITION2(v.isObject(), false, "Convert parameter to EffectProperty failed!\n");
    se::Object* obj = v.toObject();
    std::vector<std::string> keys;
    obj->getAllKeys(&keys);
    // Keys are stored by hash; when two keys hash alike, the one earlier in `getAllKeys` order is
    // kept and the later one is dropped.
    for (const std::string& key : keys) {
        se::Value value;
        // Only object values become parameters; numbers or strings under a key are skipped.
        if (!obj->getProperty(key, &value) || !value.isObject()) {
            continue;
        }
        const uint32_t hash = static_cast<uint32_t>(tarvo2d::renderer::hashName(key));
        if (ret->count(hash) != 0) {
            continue;
        }
        TechniqueParameter parameter;
        // A parameter that fails to convert is still stored, default-constructed, because every
        // failure path returns before assigning `*ret`.
        seval_to_TechniqueParameter(value, &parameter);
        ret->emplace(hash, std::move(parameter));
    }
    return true;
}

bool seval_to_EffectDefineTemplate(const se::Value& v, std::vector<tarvo2d::ValueMap>* ret) {
    SE_PRECONDITION2(v.isObject() && v.toObject()->isArray(), false,
                     "Convert parameter to EffectDefineTemplate failed!\n");
    se::Object* array = v.toObject();
    uint32_t length = 0;
    if (!walkLength(array, &length)) {
        return false;
    }
    for (uint32_t i = 0; i < length; ++i) {
        se::Value element;
        tarvo2d::ValueMap map;
        // Elements that are missing, not objects, or fail to convert are skipped. `ret` is not
        // cleared, so the maps are appended to what it already holds.
        if (array->getArrayElement(i, &element) && element.isObject() && seval_to_qzvaluemap(element, &map)) {
            ret->push_back(std::move(map));
        }
    }
    return true;
}

bool seval_to_TechniqueParameter(const se::Value& v, TechniqueParameter* ret) {
    SE_PRECONDITION2(v.isObject(), false, "Convert parameter to TechniqueParameter failed!\n");
    se::Object* obj = v.toObject();
    se::Value value;
    // When "updateSubImage" is found, the object is taken to be a texture itself and becomes an
    // unnamed TEXTURE_2D parameter.
    if (obj->getProperty("updateSubImage", &value)) {
        *ret = TechniqueParameter(std::string(), Type::TEXTURE_2D, textureOf(v));
        return true;
    }
    std::string name;
    uint8_t type = 0;
    uint8_t size = 0;
    if (obj->getProperty("name", &value)) {
        // `toDisplayString` accepts any value kind, so a numeric name becomes its text.
        name = value.toDisplayString();
    }
    // A missing "type" or "size" stays 0. Type 0 matches none of the branches below, reaching the
    // final return with `*ret` untouched.
    if (obj->getProperty("type", &value)) {
        SE_PRECONDITION2(seval_to_uint8(value, &type), false, "Convert Parameter type failed!\n");
    }
    if (obj->getProperty("size", &value)) {
        SE_PRECONDITION2(seval_to_uint8(value, &size), false, "Convert Parameter size failed!\n");
    }
    se::Value val;
    const bool hasValue = obj->getProperty("value", &val) && !val.isUndefined();
    // `single` holds for size 1 or a number value. For FLOAT, size 0 with value 2.5 gives one
    // element holding 2.5, while size 3 with a Float32Array reads the buffer.
    const bool single = size == 1 || (hasValue && val.isNumber());
    // A plain array is refused for numeric types, which need a typed array or an ArrayBuffer; only
    // texture types accept an array.
    if (hasValue && val.isObject() && val.toObject()->isArray() && !isTextureType(type)) {
        SE_PRECONDITION_FAIL_(__FUNCTION__, "Convert Parameter val failed!\n");
        return false;
    }
    if (isIntType(type) || isFloatType(type)) {
        const uint8_t elements = TechniqueParameter::getElements(type);
        if (single) {
            // Int types read `toInt32` and float types `toNumber`; a missing value gives 0. The
            // remaining elements of a vector stay zero, so FLOAT3 with value 1 gives (1, 0, 0).
            const double number = hasValue && val.isNumber() ? val.toNumber() : 0;
            if (isIntType(type)) {
                std::vector<int> values(elements, 0);
                values[0] = static_cast<int>(val.isNumber() ? val.toInt32() : 0);
                *ret = TechniqueParameter(name, static_cast<Type>(type), values.data(), 1);
            } else {
                std::vector<float> values(elements, 0.0f);
                values[0] = static_cast<float>(number);
                *ret = TechniqueParameter(name, static_cast<Type>(type), values.data(), 1);
            }
            return true;
        }
        uint8_t* data = nullptr;
        size_t length = 0;
        // Without a readable buffer, or for a type whose element count is 0, the parameter gets
        // its name and type but no values.
        if (hasValue && elements != 0 && bufferBytes(val, &data, &length)) {
            // A partial trailing element is dropped: 20 bytes for FLOAT2 give 20 / 4 / 2 = 2
            // elements, and 4 bytes are left unread.
            const size_t count = length / 4 / elements;
            if (!countFits(count, __FUNCTION__)) {
                return false;
            }
            *ret = numericParameter(name, type, data, count);
        } else {
            *ret = TechniqueParameter(name, static_cast<Type>(type));
        }
        return true;
    }
    if (isTextureType(type)) {
        // With size 1, an array value goes to the single-texture branch instead.
        if (!single && hasValue && val.isObject() && val.toObject()->isArray()) {
            se::HeldList<Texture> textures;
            seval_to_std_vector_Texture(val, &textures);
            *ret = TechniqueParameter(name, static_cast<Type>(type), textures.pointers());
        } else {
            Texture* texture = nullptr;
            // A failed texture conversion is logged, but the call still succeeds with a null
            // texture.
            if (hasValue && val.isObject() && !scriptValueToNativePtr(val, &texture)) {
                SE_PRECONDITION_FAIL_(__FUNCTION__, "Convert Parameter val failed!\n");
            }
            *ret = TechniqueParameter(name, static_cast<Type>(type), texture);
        }
        return true;
    }
    // Any other type leaves `*ret` as it was and still answers true.
    return true;
}

bool seval_to_std_vector_TechniqueParameter(const se::Value& v, std::vector<TechniqueParameter>* ret) {
    ret->clear();
    if (v.isNullOrUndefined()) {
        return true;
    }
    SE_PRECONDITION2(v.isObject(), false, "Convert parameter to vector of TechniqueParameter failed!\n");
    se::Object* array = v.toObject();
    uint32_t length = 0;
    if (!walkLength(array, &length)) {
        return false;
    }
    for (uint32_t i = 0; i < length; ++i) {
        se::Value element;
        if (!array->getArrayElement(i, &element)) {
            continue;
        }
        TechniqueParameter parameter;
        // A non-object element fails its conversion and is pushed default-constructed, so the
        // other parameters keep their array positions.
        seval_to_TechniqueParameter(element, &parameter);
        ret->push_back(std::move(parameter));
    }
    return true;
}

bool seval_to_Effect_setProperty(const std::string& name, const se::Value& value, EffectBase* effect,
                                 int32_t passIndex, bool directly) {
    if (effect == nullptr) {
        return false;
    }
    // The passes are retained for the loop: converting a value can run script.
    RefVector<Pass*> passes;
    const RefVector<Pass*>& all = effect->getPasses();
    // -1 selects every pass, and the copy retains each one.
    if (passIndex == -1) {
        passes = all;
    } else if (passIndex >= 0 && static_cast<size_t>(passIndex) < all.size()) {
        passes.pushBack(all[static_cast<size_t>(passIndex)]);
    } else {
        // Any other index outside the pass range changes nothing and still succeeds.
        return true;
    }
    for (Pass* pass : passes) {
        // Passes without a parameter of this name are left alone. The existing parameter's type
        // decides how `value` is read, so script cannot change a parameter's type.
        const TechniqueParameter* existing = pass->getProperty(name);
        if (existing == nullptr) {
            continue;
        }
        const uint8_t type = existing->getType();
        const uint8_t elements = TechniqueParameter::getElements(type);
        TechniqueParameter parameter;
        if (type == Type::INT) {
            int32_t number = 0;
            // The conversion result is not checked; `number` starts at 0 for a value that does not
            // convert.
            seval_to_int32(value, &number);
            int values[1] = {number};
            parameter = TechniqueParameter(name, Type::INT, values, 1);
        } else if (type == Type::FLOAT) {
            float number = 0;
            seval_to_float(value, &number);
            float values[1] = {number};
            parameter = TechniqueParameter(name, Type::FLOAT, values, 1);
        } else if (isIntType(type) || isFloatType(type)) {
            uint8_t* data = nullptr;
            size_t length = 0;
            // Vector and matrix types need a typed array; an ArrayBuffer or a plain array fails
            // the whole call, after any earlier passes in the loop were already set.
            if (!value.isObject() || !value.toObject()->isTypedArray() ||
                !value.toObject()->getTypedArrayData(&data, &length)) {
                if (isIntType(type)) {
                    SE_PRECONDITION_FAIL_(__FUNCTION__, "Convert parameter to int array failed!\n");
                } else {
                    SE_PRECONDITION_FAIL_(__FUNCTION__, "Convert parameter to float array failed!\n");
                }
                return false;
            }
            const size_t count = elements != 0 ? length / 4 / elements : 0;
            if (!countFits(count, __FUNCTION__)) {
                return false;
            }
            if (directly) {
                // `directly` passes the typed array object itself along with the count, where the
                // other branch copies its bytes through `numericParameter`.
                parameter = TechniqueParameter(name, static_cast<Type>(type), count, value.toObject());
            } else {
                parameter = numericParameter(name, type, data, count);
            }
        } else if (isTextureType(type)) {
            if (value.isObject() && value.toObject()->isArray()) {
                // The textures read, however many: a list of one is that texture.
                se::HeldList<Texture> textures;
                seval_to_std_vector_Texture(value, &textures);
                parameter = TechniqueParameter(name, static_cast<Type>(type), textures.pointers());
            } else if (value.isObject()) {
                // Any other object must be a texture: a typed array, a plain
                // object or another native class would silently take the
                // texture away.
                Texture* texture = nullptr;
                if (!scriptValueToNativePtr(value, &texture)) {
                    SE_PRECONDITION_FAIL_(__FUNCTION__, "Convert parameter to texture failed!\n");
                    return false;
                }
                parameter = TechniqueParameter(name, static_cast<Type>(type), texture);
            } else {
                // A non-object such as null clears the texture.
                parameter = TechniqueParameter(name, static_cast<Type>(type), nullptr);
            }
        } else {
            // A type none of the branches handles is replaced by an UNKNOWN parameter under the
            // same name.
            parameter = TechniqueParameter(name, Type::UNKNOWN);
        }
        pass->setProperty(name, parameter);
    }
    return true;
}

// ---- shader templates ---------------------------------------------------------

void stripShaderPrecision(std::string* source) { *source = tarvo2d::renderer::shader_template::stripPrecision(*source); }

bool seval_to_ProgramLib_Template(const se::Value& v, ProgramLib::Template* ret) {
    SE_PRECONDITION2(v.isObject(), false, "Convert parameter to ProgramLib Template failed!\n");
    se::Object* obj = v.toObject();
    se::Value value;
    // Each field is optional, but one that is present and fails to convert fails the whole
    // template, keeping the fields already written into `ret`.
    if (obj->getProperty("id", &value)) {
        uint32_t id = 0;
        SE_PRECONDITION2(seval_to_uint32(value, &id), false, "Convert id failed!\n");
        // `id` is read unsigned and stored signed, so 4294967295 becomes -1.
        ret->id = static_cast<int32_t>(id);
    }
    if (obj->getProperty("name", &value)) {
        SE_PRECONDITION2(seval_to_std_string(value, &ret->name), false, "Convert name failed!\n");
    }
    if (obj->getProperty("vert", &value)) {
        SE_PRECONDITION2(seval_to_std_string(value, &ret->vert), false, "Convert vert failed!\n");
        // Precision qualifiers are taken out of both shader sources as they are read.
        stripShaderPrecision(&ret->vert);
    }
    if (obj->getProperty("frag", &value)) {
        SE_PRECONDITION2(seval_to_std_string(value, &ret->frag), false, "Convert frag failed!\n");
        stripShaderPrecision(&ret->frag);
    }
    if (obj->getProperty("defines", &value)) {
        SE_PRECONDITION2(seval_to_qzvaluevector(value, &ret->defines), false, "Convert defines failed!\n");
    }
    return true;
}

bool seval_to_std_vector_ProgramLib_Template(const se::Value& v, std::vector<ProgramLib::Template>* ret) {
    SE_PRECONDITION2(v.isObject(), false, "Convert parameter to vector of ProgramLib Template failed!\n");
    se::Object* array = v.toObject();
    uint32_t length = 0;
    if (!walkLength(array, &length)) {
        return false;
    }
    // Room is reserved for what can be read, not for what a length claims.
    ret->reserve(std::min<uint32_t>(length, 1024));
    for (uint32_t i = 0; i < length; ++i) {
        se::Value element;
        ProgramLib::Template item;
        // A template that fails to convert is skipped, and the list still succeeds.
        if (array->getArrayElement(i, &element) && seval_to_ProgramLib_Template(element, &item)) {
            ret->push_back(std::move(item));
        }
    }
    return true;
}

bool seval_to_std_vector_Texture(const se::Value& v, se::HeldList<Texture>* ret) {
    // `ret` is cleared before the checks, so any failure leaves it empty.
    ret->clear();
    SE_PRECONDITION2(v.isObject() && v.toObject()->isArray(), false, "Convert parameter to vector of Texture failed!\n");
    se::Object* array = v.toObject();
    uint32_t length = 0;
    if (!walkLength(array, &length)) {
        return false;
    }
    return se::readHeldArray(array, length, se::HeldElement::kSkipNonObject, ret);
}

// ---- to script ------------------------------------------------------------------

bool paramVec3_to_seval(const void* values, bool isFloat, se::Value* ret) {
    // Ints are widened to float, which cannot hold every value above 2^24: 16777217 becomes
    // 16777216.
    float f[3];
    for (int i = 0; i < 3; ++i) {
        f[i] = isFloat ? static_cast<const float*>(values)[i] : static_cast<float>(static_cast<const int*>(values)[i]);
    }
    return Vec3_to_seval(tarvo2d::Vec3(f[0], f[1], f[2]), ret);
}

bool paramVec4_to_seval(const void* values, bool isFloat, se::Value* ret) {
    float f[4];
    for (int i = 0; i < 4; ++i) {
        f[i] = isFloat ? static_cast<const float*>(values)[i] : static_cast<float>(static_cast<const int*>(values)[i]);
    }
    return Vec4_to_seval(tarvo2d::Vec4(f[0], f[1], f[2], f[3]), ret);
}

bool TechniqueParameter_to_seval(const TechniqueParameter& v, se::Value* ret) {
    const uint8_t type = v.getType();
    const void* data = v.getData();
    const uint32_t needed = TechniqueParameter::getElementBytes(type);
    // Numeric types with no data, a count of 0, or zero element bytes give null instead of reading
    // `data`. Otherwise only the first element is answered, even when the count is larger.
    if ((isIntType(type) || isFloatType(type)) && (data == nullptr || v.getCount() == 0 || needed == 0)) {
        ret->setNull();
        return true;
    }
    switch (type) {
        case Type::INT:
            ret->setInt32(static_cast<const int*>(data)[0]);
            break;
        case Type::INT2:
            return Vec2_to_seval(tarvo2d::Vec2(static_cast<float>(static_cast<const int*>(data)[0]),
                                               static_cast<float>(static_cast<const int*>(data)[1])),
                                 ret);
        case Type::INT3:
            return paramVec3_to_seval(data, false, ret);
        case Type::INT4:
            return paramVec4_to_seval(data, false, ret);
        case Type::FLOAT:
            ret->setFloat(static_cast<const float*>(data)[0]);
            break;
        case Type::FLOAT2:
            return Vec2_to_seval(tarvo2d::Vec2(static_cast<const float*>(data)[0], static_cast<const float*>(data)[1]),
                                 ret);
        case Type::FLOAT3:
            return paramVec3_to_seval(data, true, ret);
        case Type::FLOAT4:
            return paramVec4_to_seval(data, true, ret);
        case Type::MAT2:
            return matrix_to_seval(static_cast<const float*>(data), 4, ret);
        case Type::MAT3:
            return matrix_to_seval(static_cast<const float*>(data), 9, ret);
        case Type::MAT4:
            return matrix_to_seval(static_cast<const float*>(data), 16, ret);
        case Type::TEXTURE_2D:
        case Type::TEXTURE_CUBE: {
            // No texture gives null, one gives that texture itself, and several give an array.
            const std::vector<Texture*> textures = v.getTextureArray();
            if (textures.empty()) {
                ret->setNull();
            } else if (textures.size() == 1) {
                nativePtrToScriptValue(textures[0], ret);
            } else {
                // The array stays rooted while its elements are filled and until `ret` holds it.
                se::RootedObject array(se::Object::createArrayObject(textures.size()));
                for (size_t i = 0; i < textures.size(); ++i) {
                    se::Value element;
                    nativePtrToScriptValue(textures[i], &element);
                    array->setArrayElement(static_cast<uint32_t>(i), element);
                }
                ret->setObject(array.get());
            }
            break;
        }
        // Unknown types leave `ret` as given and still answer true.
        default:
            break;
    }
    return true;
}

// Only the type and name are given; the parameter's values are left out.
bool TechniqueParameterInfo_to_seval(const TechniqueParameter& v, se::Value* ret) {
    se::RootedObject obj(se::Object::createPlainObject());
    obj->setProperty("type", se::Value(static_cast<int32_t>(v.getType())));
    obj->setProperty("name", se::Value(v.getName()));
    ret->setObject(obj.get());
    return true;
}

bool std_vector_TechniqueParameter_to_seval(const std::vector<TechniqueParameter>& v, se::Value* ret) {
    se::RootedObject array(se::Object::createArrayObject(v.size()));
    for (size_t i = 0; i < v.size(); ++i) {
        se::Value element;
        TechniqueParameterInfo_to_seval(v[i], &element);
        array->setArrayElement(static_cast<uint32_t>(i), element);
    }
    ret->setObject(array.get());
    return true;
}

bool TechniqueParameterMap_to_seval(const std::unordered_map<std::string, TechniqueParameter>& v, se::Value* ret) {
    se::RootedObject obj(se::Object::createPlainObject());
    for (const auto& entry : v) {
        // Entries with empty names are skipped. One value that fails to convert leaves `ret`
        // undefined and fails the whole map.
        if (entry.first.empty()) {
            continue;
        }
        se::Value value;
        if (!TechniqueParameter_to_seval(entry.second, &value)) {
            ret->setUndefined();
            return false;
        }
        obj->setProperty(entry.first, value);
    }
    ret->setObject(obj.get());
    return true;
}

bool std_vector_qzvaluemap_to_seval(const std::vector<tarvo2d::ValueMap>& v, se::Value* ret) {
    se::RootedObject array(se::Object::createArrayObject(v.size()));
    for (size_t i = 0; i < v.size(); ++i) {
        se::Value element;
        // A map that fails to convert becomes null, so the array's indexes stay aligned with `v`.
        if (!qzvaluemap_to_seval(v[i], &element)) {
            element.setNull();
        }
        array->setArrayElement(static_cast<uint32_t>(i), element);
    }
    ret->setObject(array.get());
    return true;
}
