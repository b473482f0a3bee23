/*
 * Computes the screen DPI once from the platform's screen width in pixels and millimetres, falls
 * back to 96 when no measurement is available, and returns a fixed, value-initialised motion
 * value.
 */
#include "platform/Device.h"

#include "platform/DevicePlatform.h"

namespace tarvo2d {

namespace {
constexpr int kFallbackDPI = 96;
// -1 means not yet measured; once set, the value is never recomputed.
int s_dpi = -1;
}  // namespace

int Device::computeDPI(int widthPixels, int widthMillimetres) {
    if (widthPixels <= 0 || widthMillimetres <= 0) {
        return kFallbackDPI;
    }
    // 254 / 10 is 25.4 millimetres per inch. For example, 1920 px over 508 mm gives 96; fractions
    // are truncated.
    const float dpi = static_cast<float>(widthPixels) * 254.0f / static_cast<float>(widthMillimetres) / 10.0f;
    return static_cast<int>(dpi);
}

int Device::getDPI() {
    if (s_dpi == -1) {
        int pixels = 0;
        int millimetres = 0;
        if (!device_platform::getScreenWidth(&pixels, &millimetres)) {
            return kFallbackDPI;  // no screen to ask yet: measure on a later call
        }
        s_dpi = computeDPI(pixels, millimetres);
    }
    return s_dpi;
}

const Device::MotionValue& Device::getDeviceMotionValue() {
    static const MotionValue value{};
    return value;
}

}  // namespace tarvo2d
