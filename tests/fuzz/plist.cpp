// Property lists: XML text read as a dictionary through DictMaker (the SAX
// parser underneath), then written back and read again. What was read must
// read back the same (keys, strings, integers, booleans, the shape of every
// container and every real bit for bit, a NaN as a NaN): the writer and the
// reader agree on every text the reader can give. A list holding text that
// is not UTF-8 is refused by the writer, and then nothing is compared.
#include "FuzzTarget.h"

#include "base/PlistIO.h"
#include "platform/Log.h"

#include <cmath>
#include <cstring>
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
        case Type::FLOAT: {
            const double left = a.asDouble();
            const double right = b.asDouble();
            return (std::isnan(left) && std::isnan(right)) || std::memcmp(&left, &right, sizeof left) == 0;
        }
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
    std::string text;
    // A list read from bytes that are not UTF-8 is refused by the writer.
    if (!map.empty() && tarvo2d::plistTextFromValueMap(map, &text)) {
        tarvo2d::DictMaker again;
        const tarvo2d::ValueMap back = again.readDictionaryFromData(text.data(), text.size());
        FUZZ_CHECK(sameAsWritten(tarvo2d::Value(map), tarvo2d::Value(back)));
    }
    return 0;
}
