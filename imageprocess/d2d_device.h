// The drawing device set of each thread that draws, kept in one process-wide
// map keyed by thread id, and the factory that knows the custom effects. On
// this platform the device is the CPU renderer of platform/display (found as
// the software "WARP" driver); the selection logic (hardware first unless the
// configuration says otherwise, feature level 11_1 then 11_0, software when
// the hardware lacks the high-precision formats, the texture-memory share) is
// kept so that another device can be put behind the probe.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/base/win_types.h"
#include "platform/display/device.h"
#include "platform/display/effect.h"

namespace ImageProcess::D2D {

// One thread's device set. Copies share the device objects.
struct DeviceInfo {
    std::shared_ptr<platform::display::Device> device;  // with its immediate context
    std::shared_ptr<const platform::display::Adapter> adapter;
    std::shared_ptr<platform::display::RenderDevice> renderDevice;
    uint32_t featureLevel = platform::display::FEATURE_LEVEL_NONE;
    int useWarp = 0;
    uint64_t ownerToken = 0;  // generation of the set

    // Drops the render device and the device, keeps the adapter; feature
    // level "none", software flag 0.
    void Reset();
    // Removes the calling thread's map entry when it is this set (same owner
    // token; a set made later by another window stays), then Reset.
    void ReleaseForThread();
};

// Creates the device: the driver type by `useWarp` at 11_1, then 11_0; when
// both fail on hardware, software at 11_1, then 11_0 (setting `useWarp`).
// Throws E_INVALIDARG (as an HRESULT) for a null set.
HRESULT CreateD3DDevice(DeviceInfo* set, uint32_t* featureLevel, int* useWarp);

// Fills `set` with the calling thread's device set, creating it when the
// thread has none (outside the map's lock). Failures come back as HRESULTs.
HRESULT GetDeviceInfo(DeviceInfo& set);

// The map of thread id to set, and its lock.
std::map<DWORD, DeviceInfo>& GetDeviceInfoMap();
std::mutex& GetDeviceInfoMapLock();
// Empties the map under its lock (application exit).
void ClearDeviceInfoMap();

// A property of a custom effect: its setter takes exactly the property's size
// (E_INVALIDARG otherwise); its getter reports the size in `actual` and gives
// STRSAFE_E_INSUFFICIENT_BUFFER for a smaller buffer.
struct PropertyBinding {
    const char* name;
    HRESULT (*set)(platform::display::Effect* effect, const uint8_t* data, uint32_t size);
    HRESULT (*get)(const platform::display::Effect* effect, uint8_t* data, uint32_t size,
                   uint32_t* actual);
};

using EffectFactory = std::function<std::shared_ptr<platform::display::PointEffect>()>;

// The process-wide factory: the registry of custom effects by class id.
class Factory {
public:
    // Registers an effect class from its registration XML: E_INVALIDARG for a
    // null text or bindings, or an XML that does not declare one input named
    // "source" and every bound property.
    HRESULT RegisterEffectFromString(const GUID& classId, const char* xml,
                                     const PropertyBinding* bindings, uint32_t bindingCount,
                                     EffectFactory create);
    // A new instance; HRESULT_FROM_WIN32(ERROR_NOT_FOUND) when not registered.
    HRESULT CreateEffect(const GUID& classId, std::shared_ptr<platform::display::PointEffect>* effect);
    // The bindings of a registered class (null when unknown).
    const std::vector<PropertyBinding>* GetBindings(const GUID& classId);

private:
    struct Entry {
        std::vector<PropertyBinding> bindings;
        EffectFactory create;
    };
    std::mutex lock_;
    std::vector<std::pair<GUID, Entry>> classes_;
};

Factory* GetD2DFactory();

// A window's drawing context over its thread's render device.
class DeviceContext {
public:
    explicit DeviceContext(std::shared_ptr<platform::display::RenderDevice> device)
        : device_(std::move(device)) {}
    const std::shared_ptr<platform::display::RenderDevice>& GetDevice() const { return device_; }
    HRESULT CreateEffect(const GUID& classId, std::shared_ptr<platform::display::PointEffect>* effect) {
        return GetD2DFactory()->CreateEffect(classId, effect);
    }
    // Draws an effect's output at (x, y) of the target.
    void DrawImage(platform::display::Effect& image, platform::display::Surface& target, int x, int y) {
        platform::display::DrawImage(image, target, x, y);
    }

private:
    std::shared_ptr<platform::display::RenderDevice> device_;
};

// Generic property access of an effect made by the factory, by index.
HRESULT SetEffectValue(platform::display::Effect& effect, const GUID& classId, uint32_t index,
                       const void* data, uint32_t size);
HRESULT GetEffectValue(const platform::display::Effect& effect, const GUID& classId,
                       uint32_t index, void* data, uint32_t size, uint32_t* actual);

}  // namespace ImageProcess::D2D
