/*
 * Runs the library's start-up in three situations: no data pack, a pack that loads, and a pack
 * that loads while the device probe fails. Results are read back through global getters, so state
 * left by one test is visible to the next. The two tests that get past the pack therefore end with
 * Uninitialize, and the null checks of the first one hold only while nothing has been built.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <system_error>
#include <utility>

#include "imageprocess/builtin_profiles.h"
#include "imageprocess/d2d_device.h"
#include "imageprocess/data_pack.h"
#include "imageprocess/data_tables.h"
#include "imageprocess/startup.h"

namespace {

using namespace ImageProcess;

TEST(Startup, WithoutThePackNothingIsBuilt) {
    static IPConfigs configs;  // start-up keeps the pointer
    try {
        Initialize(&configs, "/nonexistent/ip.dat");
        FAIL() << "no exception";
    } catch (const std::system_error& e) {
        // Equality of error codes compares the category as well as the number, so a 2 from the
        // system category would not pass.
        EXPECT_EQ(e.code(), std::error_code(2, std::generic_category()));
    }
    EXPECT_EQ(GetIPConfigs(), &configs);
    EXPECT_EQ(GetDataTables(), nullptr);
    EXPECT_EQ(ColorProfile::GetCameraRgbProfile(), nullptr);
    EXPECT_EQ(GetDiscKernel(0), nullptr);
}

TEST(Startup, InitializeAndTearDown) {
    static IPConfigs configs;  // start-up keeps the pointer
    ASSERT_EQ(Initialize(&configs, LUMIVUE_IP_DAT), S_OK);
    ASSERT_NE(GetDataTables(), nullptr);
    EXPECT_NE(GetDataTables()->table[DATA_SLOT_WHITE_BALANCE], nullptr);
    EXPECT_NE(GetDataTables()->table[DATA_SLOT_GRAIN_B_16], nullptr);
    EXPECT_EQ(GetDataTables()->table[2], nullptr) << "an id the pack does not hold";
    ASSERT_NE(ColorProfile::GetCameraRgbProfile(), nullptr);
    EXPECT_NE(ColorProfile::GetSrgbToCameraRgbTransformSet(), nullptr);
    EXPECT_EQ(D2D::GetDeviceInfoMap().size(), 1u) << "the probe's set stays in the map";
    const unsigned char* table = GetDataTables()->table[DATA_SLOT_RAMP];
    // Disc kernels for radii 0.01 .. 10.00: the first is the centre pixel alone, the
    // last spans ten pixels and its edge cell.
    for (const auto& [index, radius] : {std::pair{0, 0.01}, {99, 1.0}, {999, 10.0}}) {
        SCOPED_TRACE(index);
        // The index is the radius in hundredths less one: 1.0 gives 99 and 10.0 gives 999, so 1000
        // is the first index past the end.
        const DISC_KERNEL* kernel = GetDiscKernel(index);
        ASSERT_NE(kernel, nullptr);
        DISC_KERNEL expected;
        InitDiscKernel(expected);
        ASSERT_TRUE(BuildDiscKernel(expected, radius));
        // A width mismatch has to stop the test here, because the comparison below reads both
        // weight arrays by this kernel's dimensions.
        ASSERT_EQ(kernel->width, expected.width);
        EXPECT_TRUE(std::equal(kernel->weights, kernel->weights + kernel->width * kernel->height,
                               expected.weights));
        FreeDiscKernel(expected);
    }
    EXPECT_EQ(GetDiscKernel(1000), nullptr);

    Uninitialize();
    EXPECT_EQ(GetDataTables(), nullptr);
    EXPECT_EQ(ColorProfile::GetCameraRgbProfile(), nullptr);
    EXPECT_TRUE(D2D::GetDeviceInfoMap().empty());
    EXPECT_EQ(GetDiscKernel(0), nullptr);
    uint32_t size = 0;
    EXPECT_EQ(::GetDataPackReader().GetData(205, &size), table) << "read tables outlive the pack";
}

// No display device: start-up completes and reports the probe's failure,
// which the application shows as "DirectX 11.1 is required.".
TEST(Startup, AFailedProbeIsReported) {
    platform::display::SetDeviceProbe([](platform::display::DriverType, uint32_t, auto*) {
        return platform::display::DXGI_ERROR_UNSUPPORTED;
    });
    static IPConfigs configs;  // start-up keeps the pointer
    // Unlike a missing pack, which throws, a failed probe comes back as the return value.
    EXPECT_EQ(Initialize(&configs, LUMIVUE_IP_DAT), platform::display::DXGI_ERROR_UNSUPPORTED);
    EXPECT_NE(GetDataTables(), nullptr) << "the steps before the probe stay done";
    Uninitialize();
    platform::display::SetDeviceProbe(nullptr);
}

}  // namespace
