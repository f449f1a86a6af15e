// Stand-in for the display device. There is no GPU path on this platform:
// the only device is the software renderer (the CPU), which the probe finds
// as the "WARP" driver; a hardware request fails as an absent adapter does.
// Tests replace the probe to play other machines (no device at all, hardware
// at 11_0 only, hardware without high-precision formats).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "platform/base/win_types.h"

namespace platform::display {

constexpr HRESULT DXGI_ERROR_UNSUPPORTED = static_cast<HRESULT>(0x887A0004u);
constexpr HRESULT D2DERR_UNSUPPORTED_PIXEL_FORMAT = static_cast<HRESULT>(0x88990009u);
constexpr HRESULT STRSAFE_E_INSUFFICIENT_BUFFER = static_cast<HRESULT>(0x8007007Au);

enum class DriverType { Hardware, Warp };

enum : uint32_t {
    FEATURE_LEVEL_NONE = 0x1000,
    FEATURE_LEVEL_11_0 = 0xB000,
    FEATURE_LEVEL_11_1 = 0xB100,
};

struct Adapter {
    std::string description;
    uint64_t dedicated_video_memory = 0;
    uint64_t shared_system_memory = 0;
    // 16-bit unsigned and 32-bit float four-channel textures.
    bool high_precision_formats = true;
};

struct Device {
    DriverType driver = DriverType::Warp;
    uint32_t feature_level = FEATURE_LEVEL_NONE;
    std::shared_ptr<const Adapter> adapter;
};

// Creates a device of the driver type supporting exactly `feature_level`.
using DeviceProbe = std::function<HRESULT(DriverType driver, uint32_t feature_level,
                                          std::shared_ptr<Device>* device)>;

HRESULT CreateDevice(DriverType driver, uint32_t feature_level, std::shared_ptr<Device>* device);
// Replaces the probe for the whole process (tests); an empty one restores the
// CPU probe.
void SetDeviceProbe(DeviceProbe probe);

// The drawing device made over a Device: it holds the texture-memory limit.
class RenderDevice {
public:
    explicit RenderDevice(std::shared_ptr<Device> device) : device_(std::move(device)) {}
    const std::shared_ptr<Device>& GetDevice() const { return device_; }
    uint64_t GetMaximumTextureMemory() const;
    void SetMaximumTextureMemory(uint64_t bytes);

private:
    std::shared_ptr<Device> device_;
    mutable std::mutex lock_;
    uint64_t texture_memory_ = 32u << 20;  // raised by the device layer
};

}  // namespace platform::display
