// Property lists: XML text read as a dictionary through DictMaker (the SAX
// parser underneath), then written back and read again. What was read must
// read back the same (keys, strings, integers, booleans and the shape of
// every container; reals only need to stay reals, as their text is rounded):
// the writer and the reader agree on every text the reader can give.
#include "FuzzTarget.h"

#include "base/PlistIO.h"
#include "platform/Log.h"

#include <string>

namespace {

bool sameAsWritten(const tarvo2d::Value& a, const tarvo2d::Value& b) {
    using Type = tarvo2d::Value::Type;
    if (a.getType() != b.getType()) {
        return false;
    }
    switch (a.getType()) {
        case Type::MAP: {
            const tarvo2d::ValueMap& left = a.asValueMap();
            const tarvo2d::ValueMap& right = b.asValueMap();
            if (left.size() != right.size()) {
                return false;
            }
            for (const auto& entry : left) {
                auto other = right.find(entry.first);
                if (other == right.end() || !sameAsWritten(entry.second, other->second)) {
                    return false;
                }
            }
            return true;
        }
        case Type::VECTOR: {
            const tarvo2d::ValueVector& left = a.asValueVector();
            const tarvo2d::ValueVector& right = b.asValueVector();
            if (left.size() != right.size()) {
                return false;
            }
            for (size_t i = 0; i < left.size(); ++i) {
                if (!sameAsWritten(left[i], right[i])) {
                    return false;
                }
            }
            return true;
        }
        case Type::DOUBLE:
        case Type::FLOAT:
            return true;
        default:
            return a == b;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    tarvo2d::ScopedLogCapture quiet;
    tarvo2d::ValueMap map;
    {
        tarvo2d::DictMaker maker;
        map = maker.readDictionaryFromData(reinterpret_cast<const char*>(data), size);
    }
    if (!map.empty()) {
        const std::string text = tarvo2d::plistTextFromValueMap(map);
        tarvo2d::DictMaker again;
        const tarvo2d::ValueMap back = again.readDictionaryFromData(text.data(), text.size());
        FUZZ_CHECK(sameAsWritten(tarvo2d::Value(map), tarvo2d::Value(back)));
    }
    return 0;
}
