// The software device probe.
#include "platform/display/device.h"

#include <unistd.h>

namespace platform::display {
namespace {

HRESULT CpuProbe(DriverType driver, uint32_t feature_level, std::shared_ptr<Device>* device) {
    if (driver == DriverType::Hardware) return DXGI_ERROR_UNSUPPORTED;
    if (feature_level != FEATURE_LEVEL_11_1 && feature_level != FEATURE_LEVEL_11_0)
        return DXGI_ERROR_UNSUPPORTED;
    // Made on the first accepted call and shared by each later device; the language makes this
    // initialisation run once even when threads race.
    static const std::shared_ptr<const Adapter> cpu = [] {
        auto adapter = std::make_shared<Adapter>();
        adapter->description = "CPU renderer";
        const long pages = sysconf(_SC_PHYS_PAGES), page = sysconf(_SC_PAGESIZE);
        // Half the physical memory, or 0 when sysconf fails with -1: 4194304 pages of 4096 bytes
        // are 16 GiB and give 8 GiB.
        adapter->shared_system_memory = pages > 0 && page > 0 ? uint64_t(pages) * uint64_t(page) / 2 : 0;
        return adapter;
    }();
    auto made = std::make_shared<Device>();
    made->driver = driver;
    made->feature_level = feature_level;
    made->adapter = cpu;
    *device = std::move(made);
    return S_OK;
}

std::mutex& ProbeLock() {
    static std::mutex lock;
    return lock;
}

// Empty until SetDeviceProbe fills it, which selects CpuProbe. Hold ProbeLock around any use of
// the reference.
DeviceProbe& Probe() {
    static DeviceProbe probe;
    return probe;
}

}  // namespace

HRESULT CreateDevice(DriverType driver, uint32_t feature_level, std::shared_ptr<Device>* device) {
    if (!device) return E_INVALIDARG;
    // Cleared before probing, so a probe that fails without writing leaves null here and not the
    // caller's earlier device.
    device->reset();
    DeviceProbe probe;
    {
        // The probe is copied under the lock and run after its release, so it may itself call
        // SetDeviceProbe without deadlock.
        std::lock_guard<std::mutex> hold(ProbeLock());
        probe = Probe();
    }
    return probe ? probe(driver, feature_level, device) : CpuProbe(driver, feature_level, device);
}

void SetDeviceProbe(DeviceProbe probe) {
    std::lock_guard<std::mutex> hold(ProbeLock());
    Probe() = std::move(probe);
}

uint64_t RenderDevice::GetMaximumTextureMemory() const {
    std::lock_guard<std::mutex> hold(lock_);
    return texture_memory_;
}

void RenderDevice::SetMaximumTextureMemory(uint64_t bytes) {
    std::lock_guard<std::mutex> hold(lock_);
    texture_memory_ = bytes;
}

}  // namespace platform::display
