/*
 * Drives device creation against simulated machines: a replaceable probe decides which drivers and
 * feature levels succeed and what the adapter reports, and the returned DeviceInfo shows the
 * choice made. Sets are kept per thread, so the selection tests ask for theirs on a new thread.
 * The probe and the stored sets outlive a test, so the fixture drops both afterwards.
 */
#include <gtest/gtest.h>

#include <thread>

#include "imageprocess/d2d_device.h"
#include "imageprocess/ip_configs.h"
#include "imageprocess/startup.h"

namespace {

using namespace ImageProcess::D2D;
namespace pd = platform::display;

// A machine for the probe: which drivers and levels exist, and the adapter.
struct Machine {
    bool hardware_11_1 = false;
    bool hardware_11_0 = false;
    bool warp = true;
    bool formats = true;
    uint64_t dedicated = 0;
    uint64_t shared = 0;
};

void UseMachine(const Machine& m) {
    // The lambda holds its own copy of the machine, so it stays valid after the caller's object is
    // gone.
    pd::SetDeviceProbe([m](pd::DriverType driver, uint32_t level, std::shared_ptr<pd::Device>* out) {
        const bool hardware = driver == pd::DriverType::Hardware;
        // For hardware, a level other than 11_1 is answered by hardware_11_0; the software driver
        // succeeds at whatever level is asked for.
        const bool ok = hardware ? (level == pd::FEATURE_LEVEL_11_1 ? m.hardware_11_1 : m.hardware_11_0)
                                 : m.warp;
        if (!ok) return pd::DXGI_ERROR_UNSUPPORTED;
        auto adapter = std::make_shared<pd::Adapter>();
        adapter->description = hardware ? "test GPU" : "test WARP";
        adapter->dedicated_video_memory = m.dedicated;
        adapter->shared_system_memory = m.shared;
        adapter->high_precision_formats = m.formats;
        auto device = std::make_shared<pd::Device>();
        device->driver = driver;
        device->feature_level = level;
        device->adapter = adapter;
        *out = device;
        return S_OK;
    });
}

class DeviceSets : public ::testing::Test {
protected:
    void TearDown() override {
        pd::SetDeviceProbe(nullptr);
        ClearDeviceInfoMap();
    }
    // A device set made on a fresh thread (each thread has its own entry).
    static HRESULT OnNewThread(DeviceInfo& set) {
        // Starts as a failure, so a result that was not assigned cannot pass for success.
        HRESULT hr = E_FAIL;
        std::thread([&] { hr = GetDeviceInfo(set); }).join();
        return hr;
    }
};

TEST_F(DeviceSets, TheCpuProbeFindsTheSoftwareDevice) {
    DeviceInfo set;
    ASSERT_EQ(OnNewThread(set), S_OK);
    EXPECT_EQ(set.useWarp, 1);
    EXPECT_EQ(set.featureLevel, pd::FEATURE_LEVEL_11_1);
    ASSERT_NE(set.renderDevice, nullptr);
    EXPECT_EQ(set.adapter->description, "CPU renderer");
}

TEST_F(DeviceSets, SelectionAcrossMachines) {
    struct Case {
        const char* what;
        // Filled by position: 11_1, 11_0, warp, formats, dedicated bytes, shared bytes.
        Machine machine;
        int hwAccl;
        int vram;
        HRESULT result;
        int warp;
        uint32_t level;
        // The expected limit is an eighth of the memory at vram 0 (512 MiB gives 64 MiB) and a
        // quarter at vram 1 (1 GiB gives 256 MiB); 32 GiB at vram 2 gives 2 GiB. The fifth case
        // tells the two memories apart: 256 MiB is an eighth of the 2 GiB shared, not of the 8 GiB
        // dedicated.
        uint64_t texture_limit;  // 0: not checked
    } cases[] = {
        {"hardware 11_1", {true, true, true, true, 512u << 20, 8ull << 30}, 1, 0, S_OK, 0,
         pd::FEATURE_LEVEL_11_1, 64u << 20},
        {"hardware 11_0 only", {false, true, true, true, 1ull << 30, 0}, 1, 1, S_OK, 0,
         pd::FEATURE_LEVEL_11_0, 256u << 20},
        {"32 GiB, high", {true, true, true, true, 32ull << 30, 0}, 1, 2, S_OK, 0,
         pd::FEATURE_LEVEL_11_1, 2ull << 30},
        {"hardware without high-precision formats", {true, true, true, false, 4ull << 30, 4ull << 30},
         1, 1, S_OK, 1, pd::FEATURE_LEVEL_11_1, 1ull << 30},
        {"acceleration off: software, shared memory", {true, true, true, true, 8ull << 30, 2ull << 30},
         0, 0, S_OK, 1, pd::FEATURE_LEVEL_11_1, 256u << 20},
        {"no device at all", {false, false, false, true, 0, 0}, 1, 1, pd::DXGI_ERROR_UNSUPPORTED, 0,
         pd::FEATURE_LEVEL_NONE, 0},
    };
    for (const Case& c : cases) {
        UseMachine(c.machine);
        // Start-up keeps the pointer for the rest of the process.
        static ImageProcess::IPConfigs configs;
        configs.hwAccl = c.hwAccl;
        configs.vramUsage = c.vram;
        // The device layer reads the configuration through start-up's pointer;
        // a missing pack stops start-up right after keeping it.
        EXPECT_THROW(ImageProcess::Initialize(&configs, "/nonexistent/ip.dat"), std::system_error);
        DeviceInfo set;
        EXPECT_EQ(OnNewThread(set), c.result) << c.what;
        EXPECT_EQ(set.useWarp, c.warp) << c.what;
        EXPECT_EQ(set.featureLevel, c.level) << c.what;
        if (c.texture_limit) {
            // Ends the test on null, because the next line dereferences the pointer.
            ASSERT_NE(set.renderDevice, nullptr) << c.what;
            EXPECT_EQ(set.renderDevice->GetMaximumTextureMemory(), c.texture_limit) << c.what;
        } else {
            EXPECT_EQ(set.renderDevice, nullptr) << c.what;
        }
        // Keeps a set chosen for this machine from being found by the next case.
        ClearDeviceInfoMap();
    }
}

TEST_F(DeviceSets, OneSetPerThreadAndReleaseByOwner) {
    // Sharing and release concern one thread's entry, so the steps run on a single thread. A
    // failed ASSERT inside leaves only the lambda.
    std::thread([] {
        DeviceInfo first, second;
        ASSERT_EQ(GetDeviceInfo(first), S_OK);
        ASSERT_EQ(GetDeviceInfo(second), S_OK);
        EXPECT_EQ(first.renderDevice, second.renderDevice) << "a second window shares the set";
        EXPECT_EQ(first.ownerToken, second.ownerToken);
        // Plays a window that still holds the old set after another one has released it.
        DeviceInfo stale = first;
        first.ReleaseForThread();
        EXPECT_EQ(first.renderDevice, nullptr);
        EXPECT_NE(stale.renderDevice, nullptr) << "other copies keep their objects";
        DeviceInfo fresh;
        ASSERT_EQ(GetDeviceInfo(fresh), S_OK);
        EXPECT_NE(fresh.ownerToken, stale.ownerToken);
        stale.ReleaseForThread();  // an old window: the new entry stays
        DeviceInfo again;
        ASSERT_EQ(GetDeviceInfo(again), S_OK);
        EXPECT_EQ(again.renderDevice, fresh.renderDevice);
    }).join();
    // This failure arrives as a thrown HRESULT, whereas GetDeviceInfo returns its code.
    EXPECT_THROW(CreateD3DDevice(nullptr, nullptr, nullptr), HRESULT);
}

TEST_F(DeviceSets, ResetKeepsTheAdapter) {
    DeviceInfo set;
    ASSERT_EQ(OnNewThread(set), S_OK);
    set.Reset();
    EXPECT_EQ(set.device, nullptr);
    EXPECT_EQ(set.renderDevice, nullptr);
    // The adapter survives, while the level and the driver choice go back to their unset values.
    EXPECT_NE(set.adapter, nullptr);
    EXPECT_EQ(set.featureLevel, pd::FEATURE_LEVEL_NONE);
    EXPECT_EQ(set.useWarp, 0);
}

}  // namespace
