// Conversions of the renderer's records between script and native form: an
// effect description (array of techniques, each a name and an array of
// passes with properties, defines and render state), shader parameters,
// shader templates and texture lists; and parameters written back to script.
// (Texture options and sub-image records: scripting/js-bindings/auto/
// jsb_gfx_auto.h; downloader records: jsb_conversions.h.)
//
// Script shapes:
//   technique  {_name: string, _passes: [pass...]}
//   pass       {_programName, _stage: string, _properties: {name: parameter},
//               _defines: {name: value}, _cullMode, _blend, _blendEq, _blendSrc,
//               _blendDst, _blendAlphaEq, _blendSrcAlpha, _blendDstAlpha,
//               _blendColor, _depthTest, _depthWrite, _depthFunc,
//               _stencil{Func,Ref,Mask,FailOp,ZFailOp,ZPassOp,WriteMask}{Front,Back}}
//              (a state entry of another kind is left at the pass's default)
//   parameter  {name, type (code), size, value} or a texture object itself
//   template   {id, name, vert, frag, defines: []}
// Parameter names are hashed with the renderer's one name hash (FNV-1a).
//
// Failures log the lines the functions name and answer false; a value that
// is not the expected object is refused, never read as one.
//
// Needs: the renderer core (renderer/core), the gfx script classes (texture
// objects unwrap class-checked). Threads: the engine thread only.
#pragma once

#include "base/RefVector.h"
#include "renderer/core/Effect.h"
#include "renderer/core/ProgramLib.h"
#include "renderer/core/Technique.h"
#include "scripting/js-bindings/jswrapper/HeldNative.h"
#include "scripting/js-bindings/manual/jsb_conversions.h"

#include <string>
#include <unordered_map>
#include <vector>

namespace tarvo2d {
namespace renderer {
class Texture;
}
}  // namespace tarvo2d

// An array of technique objects into new techniques (each retained by the
// vector). Not an array: "Convert Effect Asset Failed!"; a technique object
// without an object `_passes`: "Effect Technique Create Failed!"; both false
// (the techniques made so far stay in *ret for the caller to drop).
bool seval_to_EffectAsset(const se::Value& v, tarvo2d::RefVector<tarvo2d::renderer::Technique*>* ret);
// One technique object: *ret a new autoreleased technique, or false.
bool seval_to_EffectTechnique(const se::Value& v, tarvo2d::renderer::Technique** ret);
// The pass objects of an array (each new pass retained by *ret).
bool seval_to_Vector_Pass(se::Object* passes, tarvo2d::RefVector<tarvo2d::renderer::Pass*>* ret);
// {name: parameter object} into a map keyed by the name's hash; undefined
// and null give an empty map.
bool seval_to_EffectProperty(const se::Value& v, std::unordered_map<uint32_t, tarvo2d::renderer::TechniqueParameter>* ret);
// An array of define objects.
bool seval_to_EffectDefineTemplate(const se::Value& v, std::vector<tarvo2d::ValueMap>* ret);
// Sets `name` on the effect's passes (pass index -1: all) that hold it,
// converted to the type they hold it with; `directly` keeps a vector
// value's typed array itself (later script writes reach the renderer).
// False, with the pass left as it was, for a vector type given no typed
// array and for a texture type given an object that is no texture (null
// clears the texture; an array is a texture list).
bool seval_to_Effect_setProperty(const std::string& name, const se::Value& value, tarvo2d::renderer::EffectBase* effect,
                                 int32_t passIndex, bool directly);
bool seval_to_TechniqueParameter(const se::Value& v, tarvo2d::renderer::TechniqueParameter* ret);
bool seval_to_std_vector_TechniqueParameter(const se::Value& v,
                                            std::vector<tarvo2d::renderer::TechniqueParameter>* ret);
bool seval_to_ProgramLib_Template(const se::Value& v, tarvo2d::renderer::ProgramLib::Template* ret);
bool seval_to_std_vector_ProgramLib_Template(const se::Value& v,
                                             std::vector<tarvo2d::renderer::ProgramLib::Template>* ret);
// Removes precision statements and qualifiers (no regular expressions).
void stripShaderPrecision(std::string* source);
// An array of texture objects (elements that are no object are skipped; an
// object without a texture gives null), each held from the moment it is read
// until *ret goes (jswrapper/HeldNative.h): script a later element runs
// cannot free an earlier one.
bool seval_to_std_vector_Texture(const se::Value& v, se::HeldList<tarvo2d::renderer::Texture>* ret);

// To script: a parameter's value by its type ({x, y}, {x, y, z}, {x, y, z,
// w}, a number, a matrix array, textures); colours and unknown types leave
// *ret unchanged.
bool TechniqueParameter_to_seval(const tarvo2d::renderer::TechniqueParameter& v, se::Value* ret);
// {type, name}.
bool TechniqueParameterInfo_to_seval(const tarvo2d::renderer::TechniqueParameter& v, se::Value* ret);
bool std_vector_TechniqueParameter_to_seval(const std::vector<tarvo2d::renderer::TechniqueParameter>& v,
                                            se::Value* ret);
bool TechniqueParameterMap_to_seval(const std::unordered_map<std::string, tarvo2d::renderer::TechniqueParameter>& v,
                                    se::Value* ret);
bool std_vector_qzvaluemap_to_seval(const std::vector<tarvo2d::ValueMap>& v, se::Value* ret);
// Three or four components, floats or 32-bit integers.
bool paramVec3_to_seval(const void* values, bool isFloat, se::Value* ret);
bool paramVec4_to_seval(const void* values, bool isFloat, se::Value* ret);
