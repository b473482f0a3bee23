// Property lists: XML text read as a dictionary through DictMaker (the SAX
// parser underneath), then written back and read again.
#include "FuzzTarget.h"

#include "base/PlistIO.h"
#include "platform/Log.h"

#include <string>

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
        // Keys that are not valid text need not survive the trip (the
        // writer does not escape them); reading the text back must be safe.
        const tarvo2d::ValueMap back = again.readDictionaryFromData(text.data(), text.size());
        (void)back;
    }
    return 0;
}
