// Device services.
//
// `tarvo2d::Device` answers the scripts' questions about the device. On the
// desktop most answers are fixed; only the screen density is measured (once,
// from the primary monitor's size as GLFW reports it).
//
// Needs: GLFW initialised (the window exists) for the first getDPI to
// measure; before that it answers 96 without remembering it.
// Threads: getDeviceMotionValue from any thread; getDPI on the main thread.
#pragma once

#include "math/Vec4.h"

#include <string>

namespace tarvo2d {

class Device {
public:
    // The nine device-motion values, in the order the scripts receive them.
    struct MotionValue {
        float accelerationX = 0.0f;
        float accelerationY = 0.0f;
        float accelerationZ = 0.0f;
        float accelerationIncludingGravityX = 0.0f;
        float accelerationIncludingGravityY = 0.0f;
        float accelerationIncludingGravityZ = 0.0f;
        float rotationRateAlpha = 0.0f;
        float rotationRateBeta = 0.0f;
        float rotationRateGamma = 0.0f;
    };

    // Dots per inch of the screen, measured on first use and then cached.
    static int getDPI();
    // (int)(pixels x 254 / millimetres / 10) in 32-bit floats; 96 when the
    // physical width is unknown (0 or below, as on Xvfb) or pixels are.
    static int computeDPI(int widthPixels, int widthMillimetres);

    static float getBatteryLevel() { return 1.0f; }
    // The desktop answer the game's scripts expect.
    static std::string getDeviceModel() { return "Windows"; }
    static float getDevicePixelRatio() { return 1.0f; }
    static int getDeviceRotation() { return 0; }
    static int getNetworkType() { return 1; }
    static Vec4 getSafeAreaEdge() { return Vec4(0.0f, 0.0f, 0.0f, 0.0f); }
    // One process-wide record, all zero on the desktop. Borrowed; lives for
    // the whole process.
    static const MotionValue& getDeviceMotionValue();

    static void setAccelerometerEnabled(bool /*enabled*/) {}
    static void setAccelerometerInterval(float /*interval*/) {}
    static void setKeepScreenOn(bool /*keepOn*/) {}
    static void vibrate(float /*seconds*/) {}
};

}  // namespace tarvo2d
