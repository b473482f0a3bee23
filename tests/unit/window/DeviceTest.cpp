// Device answers without a display.
#include <gtest/gtest.h>

#include "platform/AppWindow.h"
#include "platform/Device.h"

#include <thread>
#include <vector>

namespace {

using tarvo2d::Device;

// Each case pairs a screen width in pixels and its physical width in millimetres with the DPI that
// computeDPI must return. Results are truncated, not rounded. A zero or negative size on either
// side gives the 96 fallback.
TEST(Device, DensityFormula) {
    struct Case {
        int pixels, millimetres, dpi;
    };
    const Case cases[] = {
        {1920, 508, 96},   // 1920 x 254 / 508 / 10 = 96
        {2560, 597, 108},  // 108.9 truncated
        {3840, 600, 162},  // 162.56 truncated
        {1280, 0, 96},     // Xvfb reports no physical size
        {1280, -5, 96},
        {0, 300, 96},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.dpi, Device::computeDPI(c.pixels, c.millimetres)) << c.pixels << " px, " << c.millimetres << " mm";
    }
}

// With no AppWindow instance there is no screen to measure, so getDPI is expected to give the same
// 96 fallback. The assertion also catches an earlier test that left a window behind.
TEST(Device, DensityWithoutAScreenIsTheFallback) {
    ASSERT_EQ(nullptr, tarvo2d::AppWindow::getInstance());
    EXPECT_EQ(96, Device::getDPI());
}

// Pins the constant answers of the desktop build. The setters and vibrate at the end have no
// result to check and only need to return.
TEST(Device, FixedDesktopAnswers) {
    EXPECT_FLOAT_EQ(1.0f, Device::getBatteryLevel());
    EXPECT_EQ("Windows", Device::getDeviceModel());
    EXPECT_FLOAT_EQ(1.0f, Device::getDevicePixelRatio());
    EXPECT_EQ(0, Device::getDeviceRotation());
    EXPECT_EQ(1, Device::getNetworkType());
    const tarvo2d::Vec4 edge = Device::getSafeAreaEdge();
    EXPECT_EQ(0.0f, edge.x);
    EXPECT_EQ(0.0f, edge.y);
    EXPECT_EQ(0.0f, edge.z);
    EXPECT_EQ(0.0f, edge.w);
    Device::setAccelerometerEnabled(true);
    Device::setAccelerometerInterval(0.1f);
    Device::setKeepScreenOn(true);
    Device::vibrate(1.0f);
}

// Eight threads each take the address of the motion record, and every address must equal the main
// thread's, so there is one shared record rather than one per thread.
TEST(Device, MotionRecordIsOneZeroRecordForEveryThread) {
    std::vector<const Device::MotionValue*> seen(8, nullptr);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < seen.size(); ++i) {
        threads.emplace_back([&seen, i] { seen[i] = &Device::getDeviceMotionValue(); });
    }
    for (auto& t : threads) {
        t.join();
    }
    const Device::MotionValue& value = Device::getDeviceMotionValue();
    for (const auto* p : seen) {
        EXPECT_EQ(&value, p);
    }
    // The static_assert lets the loop read the nine fields as a float array that starts at
    // accelerationX, each expected to be zero.
    static_assert(sizeof(Device::MotionValue) == 9 * sizeof(float), "nine floats, in order");
    const float* fields = &value.accelerationX;
    for (int i = 0; i < 9; ++i) {
        EXPECT_EQ(0.0f, fields[i]);
    }
}

}  // namespace
