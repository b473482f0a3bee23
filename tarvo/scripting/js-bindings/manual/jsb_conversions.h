// Conversions between script values (se::Value) and native types: scalars,
// strings, the engine's tagged value and its containers, math and colour
// types, byte buffers, vectors and maps, and the Spine runtime's string
// vectors. A conversion from script is named
// seval_to_<type>(value, out*), one to script <type>_to_seval(native, out*);
// both return whether the conversion succeeded. Objects made for script are
// stored in *out without autoRoot (unless stated), so *out holds the only
// native reference.
//
// Needs: the se layer (jswrapper), base/Value.h, base/Data.h, math/, the Spine
// runtime's String and Vector.
// Threads: the engine thread only.
#pragma once

#include "base/Data.h"
#include "base/Value.h"
#include "math/Color.h"
#include "math/Geometry.h"
#include "math/Mat4.h"
#include "math/Vec2.h"
#include "math/Vec3.h"
#include "math/Vec4.h"
#include "scripting/js-bindings/jswrapper/SeApi.h"

#include <cmath>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace spine {
class String;
template <typename T>
class Vector;
}  // namespace spine

namespace tarvo2d {
namespace network {
struct DownloaderHints;
class DownloadTask;
}  // namespace network
namespace extension {
struct ManifestAsset;
}  // namespace extension
}  // namespace tarvo2d

namespace tarvo2d {
// A blend factor pair as scripts pass it ({src, dst}, GL enum values).
struct BlendFunc {
    uint32_t src = 1;
    uint32_t dst = 0;
};
}  // namespace tarvo2d

// Scalars from script.
// (Numbers and booleans are inline: every binding call converts them.)
#define SE_SCALAR_FROM_SCRIPT(name, type, reader)          \
    inline bool name(const se::Value& v, type* ret) {      \
        if (v.isNumber() || v.isBoolean()) {               \
            *ret = static_cast<type>(v.reader());          \
            return true;                                   \
        }                                                  \
        *ret = 0;                                          \
        return false;                                      \
    }
SE_SCALAR_FROM_SCRIPT(seval_to_int8, int8_t, toInt8)
SE_SCALAR_FROM_SCRIPT(seval_to_int16, int16_t, toInt16)
SE_SCALAR_FROM_SCRIPT(seval_to_int32, int32_t, toInt32)
SE_SCALAR_FROM_SCRIPT(seval_to_uint8, uint8_t, toUint8)
SE_SCALAR_FROM_SCRIPT(seval_to_uint16, uint16_t, toUint16)
SE_SCALAR_FROM_SCRIPT(seval_to_uint32, uint32_t, toUint32)
#undef SE_SCALAR_FROM_SCRIPT

inline bool seval_to_long(const se::Value& v, long* ret) {
    *ret = v.isNumber() ? v.toLong() : 0;
    return v.isNumber();
}
inline bool seval_to_ulong(const se::Value& v, unsigned long* ret) {
    *ret = v.isNumber() ? v.toUlong() : 0;
    return v.isNumber();
}
inline bool seval_to_longlong(const se::Value& v, long long* ret) {
    *ret = v.isNumber() ? static_cast<long long>(v.toLong()) : 0;
    return v.isNumber();
}
inline bool seval_to_size(const se::Value& v, size_t* ret) {
    *ret = v.isNumber() ? static_cast<size_t>(v.toLong()) : 0;
    return v.isNumber();
}
inline bool seval_to_ssize(const se::Value& v, ssize_t* ret) {
    *ret = v.isNumber() ? static_cast<ssize_t>(v.toLong()) : 0;
    return v.isNumber();
}
// NaN is refused.
inline bool seval_to_float(const se::Value& v, float* ret) {
    if (v.isNumber() && !std::isnan(v.toNumber())) {
        *ret = v.toFloat();
        return true;
    }
    *ret = 0.0f;
    return false;
}
inline bool seval_to_double(const se::Value& v, double* ret) {
    if (v.isNumber() && !std::isnan(v.toNumber())) {
        *ret = v.toNumber();
        return true;
    }
    *ret = 0.0;
    return false;
}
bool seval_to_boolean(const se::Value& v, bool* ret);
inline bool seval_to_bool(const se::Value& v, bool* ret) { return seval_to_boolean(v, ret); }
bool seval_to_std_string(const se::Value& v, std::string* ret);

// Scalars to script.
inline bool int8_to_seval(int8_t v, se::Value* ret) { ret->setInt8(v); return true; }
inline bool uint8_to_seval(uint8_t v, se::Value* ret) { ret->setUint8(v); return true; }
inline bool int16_to_seval(int16_t v, se::Value* ret) { ret->setInt16(v); return true; }
inline bool uint16_to_seval(uint16_t v, se::Value* ret) { ret->setUint16(v); return true; }
inline bool int32_to_seval(int32_t v, se::Value* ret) { ret->setInt32(v); return true; }
inline bool uint32_to_seval(uint32_t v, se::Value* ret) { ret->setUint32(v); return true; }
inline bool long_to_seval(long v, se::Value* ret) { ret->setLong(v); return true; }
inline bool ulong_to_seval(unsigned long v, se::Value* ret) { ret->setUlong(v); return true; }
// 64-bit values travel exactly through the double up to 2^53.
inline bool longlong_to_seval(long long v, se::Value* ret) { ret->setNumber(static_cast<double>(v)); return true; }
inline bool size_to_seval(size_t v, se::Value* ret) { ret->setNumber(static_cast<double>(v)); return true; }
inline bool ssize_to_seval(ssize_t v, se::Value* ret) { ret->setNumber(static_cast<double>(v)); return true; }
inline bool float_to_seval(float v, se::Value* ret) { ret->setFloat(v); return true; }
inline bool double_to_seval(double v, se::Value* ret) { ret->setNumber(v); return true; }
inline bool boolean_to_seval(bool v, se::Value* ret) { ret->setBoolean(v); return true; }
bool std_string_to_seval(const std::string& v, se::Value* ret);

// Engine values.
bool seval_to_qzvalue(const se::Value& v, tarvo2d::Value* ret);
bool seval_to_qzvaluemap(const se::Value& v, tarvo2d::ValueMap* ret);
bool seval_to_qzvaluemapintkey(const se::Value& v, tarvo2d::ValueMapIntKey* ret);
bool seval_to_qzvaluevector(const se::Value& v, tarvo2d::ValueVector* ret);
bool sevals_to_qzvaluevector(const se::ValueList& args, tarvo2d::ValueVector* ret);
bool qzvalue_to_seval(const tarvo2d::Value& v, se::Value* ret);
bool qzvaluevector_to_seval(const tarvo2d::ValueVector& v, se::Value* ret);
bool qzvaluemap_to_seval(const tarvo2d::ValueMap& v, se::Value* ret);
bool qzvaluemapintkey_to_seval(const tarvo2d::ValueMapIntKey& v, se::Value* ret);

// Math and colour types.
bool seval_to_Vec2(const se::Value& v, tarvo2d::Vec2* pt);
bool seval_to_Vec3(const se::Value& v, tarvo2d::Vec3* pt);
bool seval_to_Vec4(const se::Value& v, tarvo2d::Vec4* pt);
bool seval_to_Size(const se::Value& v, tarvo2d::Size* size);
bool seval_to_Rect(const se::Value& v, tarvo2d::Rect* rect);
bool seval_to_Color3B(const se::Value& v, tarvo2d::Color3B* color);
bool seval_to_Color4B(const se::Value& v, tarvo2d::Color4B* color);
bool seval_to_Color3F(const se::Value& v, tarvo2d::Color3F* color);
bool seval_to_Color4F(const se::Value& v, tarvo2d::Color4F* color);
bool seval_to_blendfunc(const se::Value& v, tarvo2d::BlendFunc* ret);
bool seval_to_Mat4(const se::Value& v, tarvo2d::Mat4* mat);
bool seval_to_mat(const se::Value& v, int length, float* out);
bool seval_to_Data(const se::Value& v, tarvo2d::Data* ret);

bool Vec2_to_seval(const tarvo2d::Vec2& v, se::Value* ret);
bool Vec3_to_seval(const tarvo2d::Vec3& v, se::Value* ret);
bool Vec4_to_seval(const tarvo2d::Vec4& v, se::Value* ret);
bool Size_to_seval(const tarvo2d::Size& v, se::Value* ret);
bool Rect_to_seval(const tarvo2d::Rect& v, se::Value* ret);
bool RectWH_to_seval(float x, float y, float w, float h, se::Value* ret);
bool Color3B_to_seval(const tarvo2d::Color3B& v, se::Value* ret);
bool Color4B_to_seval(const tarvo2d::Color4B& v, se::Value* ret);
bool Color3F_to_seval(const tarvo2d::Color3F& v, se::Value* ret);
bool Color4F_to_seval(const tarvo2d::Color4F& v, se::Value* ret);
bool blendfunc_to_seval(const tarvo2d::BlendFunc& v, se::Value* ret);
bool Mat4_to_seval(const tarvo2d::Mat4& v, se::Value* ret);
bool matrix_to_seval(const float* v, int length, se::Value* ret);
bool Data_to_seval(const tarvo2d::Data& v, se::Value* ret);

// Vectors and maps.
bool seval_to_std_vector_string(const se::Value& v, std::vector<std::string>* ret);
bool seval_to_std_vector_int(const se::Value& v, std::vector<int>* ret);
bool seval_to_std_vector_uint16(const se::Value& v, std::vector<uint16_t>* ret);
bool seval_to_std_vector_float(const se::Value& v, std::vector<float>* ret);
bool seval_to_std_vector_Vec2(const se::Value& v, std::vector<tarvo2d::Vec2>* ret);
bool seval_to_std_map_string_string(const se::Value& v, std::map<std::string, std::string>* ret);
bool std_vector_string_to_seval(const std::vector<std::string>& v, se::Value* ret);
bool std_vector_int_to_seval(const std::vector<int>& v, se::Value* ret);
bool std_vector_uint16_to_seval(const std::vector<uint16_t>& v, se::Value* ret);
bool std_vector_float_to_seval(const std::vector<float>& v, se::Value* ret);
bool std_map_string_string_to_seval(const std::map<std::string, std::string>& v, se::Value* ret);

// Spine string vectors. From script: appends a copy of each element of an array
// of Strings; any other value, an element that is not a String or an unreadable
// length clears the vector and gives false. To script: an array of the strings,
// a string without a buffer becoming Null.
bool seval_to_spine_Vector_String(const se::Value& v, spine::Vector<spine::String>* ret);
bool spine_Vector_String_to_seval(const spine::Vector<spine::String>& v, se::Value* ret);

// Downloader records. Hints from script: an object with a number
// `countOfMaxProcessingTasks`, a number `timeoutInSeconds` and a string
// `tempFileNameSuffix`; no object logs "Convert parameter to DownloaderHints
// failed!"; a missing or mistyped member gives the zero hints {0, 0, ""}; both
// answer false. A task to script: a plain object {identifier, requestURL,
// storagePath}.
bool seval_to_DownloaderHints(const se::Value& v, tarvo2d::network::DownloaderHints* ret);
bool DownloadTask_to_seval(const tarvo2d::network::DownloadTask& v, se::Value* ret);
// A manifest asset to script: {md5, path, compressed, size, downloadState}.
bool ManifestAsset_to_seval(const tarvo2d::extension::ManifestAsset& v, se::Value* ret);
