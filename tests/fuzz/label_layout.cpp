// Label layout: the first 60 bytes of the input are the label's layout
// record (as a script writes it, any bytes), the rest its text (any bytes,
// read as UTF-8). The text is laid out on DejaVu Sans, laid out again with
// the text cut in half, and every kept quad's corners are made.
#include "FuzzTarget.h"

#include "2d/LabelLayout.h"
#include "platform/Log.h"

#include <cstring>
#include <string>

using namespace tarvo2d;

namespace {
const char kFont[] = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < sizeof(LabelLayoutInfo)) {
        return 0;
    }
    ScopedLogCapture quiet;
    // The record lives in script memory: its bytes are copied in as they are.
    alignas(LabelLayoutInfo) unsigned char record[sizeof(LabelLayoutInfo)];
    std::memcpy(record, data, sizeof record);
    const auto* info = reinterpret_cast<const LabelLayoutInfo*>(record);
    const std::string text(reinterpret_cast<const char*>(data) + sizeof record, size - sizeof record);
    // The font size comes from the record's last byte, a field nothing reads.
    const float fontSize = 4.0f + static_cast<float>(data[sizeof record - 1] % 64);
    {
        LabelLayout layout;
        if (layout.init(kFont, text, fontSize, 0.0f, info)) {
            layout.setString(text.substr(0, text.size() / 2), false);
            for (const LabelRow& row : layout.getRows()) {
                for (const LabelQuad& quad : row.quads) {
                    LabelVertex corners[4];
                    labelQuadVertices(quad.rect, quad.texRect, false, corners);
                }
            }
        }
    }
    TTFLabelAtlasCache::getInstance()->purge(true);
    return 0;
}
