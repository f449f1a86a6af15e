// Device sets per thread, and the custom-effect factory.
#include "imageprocess/d2d_device.h"

#include <tinyxml.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <set>

#include "imageprocess/startup.h"
#include "platform/thread/message_queue.h"
#include "utils/text_functions.h"

namespace ImageProcess::D2D {
namespace {

using platform::display::DriverType;
using platform::display::FEATURE_LEVEL_11_0;
using platform::display::FEATURE_LEVEL_11_1;
using platform::display::FEATURE_LEVEL_NONE;

constexpr HRESULT kNotFound = static_cast<HRESULT>(0x80070490u);  // ERROR_NOT_FOUND
// The 64-bit operand matters: shifting a 32-bit signed 1 by 31 would not give a positive 2 GiB.
constexpr uint64_t kMaxTextureMemory = uint64_t(1) << 31;

std::atomic<uint64_t>& OwnerCounter() {
    static std::atomic<uint64_t> counter{0};
    return counter;
}

// A failure at 11_1 is discarded, so the caller sees only the result of the 11_0 attempt.
HRESULT TryDevice(DriverType driver, std::shared_ptr<platform::display::Device>* device) {
    HRESULT hr = platform::display::CreateDevice(driver, FEATURE_LEVEL_11_1, device);
    if (FAILED(hr)) hr = platform::display::CreateDevice(driver, FEATURE_LEVEL_11_0, device);
    return hr;
}

// One attempt at the whole set with the given software flag.
HRESULT BuildSet(DeviceInfo& set, int use_warp) {
    // Clears what a failed earlier attempt left behind, since GetDeviceInfo may run this twice on
    // one set. Reset leaves the adapter and the owner token alone; both are overwritten below once
    // the device exists.
    set.Reset();
    set.useWarp = use_warp;
    uint32_t level = FEATURE_LEVEL_NONE;
    // The flag goes in as the wish and comes back as what was really created, so the checks below
    // see a fallback to software made inside the call.
    HRESULT hr = CreateD3DDevice(&set, &level, &set.useWarp);
    if (FAILED(hr)) return hr;
    set.adapter = set.device->adapter;
    if (!set.adapter) return E_FAIL;
    DebugTraceTagged("ImageProcess::D2D::GetDeviceInfo", "Adapter: %s", set.adapter->description.c_str());
    set.renderDevice = std::make_shared<platform::display::RenderDevice>(set.device);
    // Returning with useWarp still 0 is what tells GetDeviceInfo that a second attempt in software
    // is worthwhile. The software device is exempt from this test, so the retry cannot end here
    // again.
    if (!set.useWarp && !set.adapter->high_precision_formats)
        return platform::display::D2DERR_UNSUPPORTED_PIXEL_FORMAT;
    const IPConfigs* configs = GetIPConfigs();
    const int vram = configs ? configs->vramUsage : VRAM_USAGE_MEDIUM;
    // Medium takes a quarter, high a half, any other setting an eighth. With 4 GiB of dedicated
    // memory, medium gives 1 GiB and high 2 GiB; 16 GiB at medium would give 4 GiB and is cut to
    // the 2 GiB cap.
    const uint64_t divisor = vram == VRAM_USAGE_MEDIUM ? 4 : vram == VRAM_USAGE_HIGH ? 2 : 8;
    const uint64_t memory =
        set.useWarp ? set.adapter->shared_system_memory : set.adapter->dedicated_video_memory;
    const uint64_t limit = std::min(memory / divisor, kMaxTextureMemory);
    // The limit is only ever raised; a render device that already allows more keeps its own value.
    if (set.renderDevice->GetMaximumTextureMemory() < limit)
        set.renderDevice->SetMaximumTextureMemory(limit);
    // Drawn last, so that only a completely built set uses up a token. Copies carry the same
    // number, which is how ReleaseForThread recognises its own set in the map.
    set.ownerToken = OwnerCounter().fetch_add(1);
    return S_OK;
}

}  // namespace

// The render device goes before the device it was built on. The owner token survives.
void DeviceInfo::Reset() {
    renderDevice.reset();
    device.reset();
    featureLevel = FEATURE_LEVEL_NONE;
    useWarp = 0;
}

void DeviceInfo::ReleaseForThread() {
    {
        // The inner scope ends the lock before Reset. While this set still shares the device
        // objects, the erase drops only the map's references, and the devices are let go after the
        // lock is free.
        std::lock_guard<std::mutex> hold(GetDeviceInfoMapLock());
        auto& map = GetDeviceInfoMap();
        const auto found = map.find(platform::GetCurrentThreadId());
        // The thread id alone is not enough: if the entry was replaced by a set with token 8, a
        // holder of token 7 must leave it in place.
        if (found != map.end() && found->second.ownerToken == ownerToken) map.erase(found);
    }
    Reset();
}

HRESULT CreateD3DDevice(DeviceInfo* set, uint32_t* featureLevel, int* useWarp) {
    if (!set) throw E_INVALIDARG;
    if (featureLevel) *featureLevel = FEATURE_LEVEL_NONE;
    int warp = useWarp ? *useWarp : 0;
    std::shared_ptr<platform::display::Device> device;
    HRESULT hr = TryDevice(warp ? DriverType::Warp : DriverType::Hardware, &device);
    if (FAILED(hr)) {
        // Software was already asked for, so there is nothing further to fall back to.
        if (warp) return hr;
        warp = 1;
        hr = TryDevice(DriverType::Warp, &device);
        if (FAILED(hr)) return hr;
    }
    // Outputs are written only after success; on failure the set and the flag keep their old
    // values, while featureLevel has already been put to "none".
    if (useWarp) *useWarp = warp;
    set->device = device;
    set->featureLevel = device->feature_level;
    if (featureLevel) *featureLevel = device->feature_level;
    DebugTraceTagged("ImageProcess::D2D::CreateD3DDevice", "Use %s device, FL=0x%.4X",
                     warp ? "WARP" : "hardware", device->feature_level);
    return S_OK;
}

HRESULT GetDeviceInfo(DeviceInfo& set) {
    const DWORD thread = platform::GetCurrentThreadId();
    {
        // Held for the lookup only, so a slow device creation does not block other threads. Each
        // thread looks up and stores under its own id, so two threads in here never build for the
        // same key.
        std::lock_guard<std::mutex> hold(GetDeviceInfoMapLock());
        auto& map = GetDeviceInfoMap();
        const auto found = map.find(thread);
        if (found != map.end()) {
            set = found->second;
            return S_OK;
        }
    }
    HRESULT hr;
    try {
        const IPConfigs* configs = GetIPConfigs();
        // Without a configuration, hardware is tried first; software is the first choice only when
        // a configuration exists and turns hwAccl off.
        hr = BuildSet(set, configs && !configs->hwAccl ? 1 : 0);
        // A hardware device without the high-precision formats gives way to
        // the software one.
        if (hr == platform::display::D2DERR_UNSUPPORTED_PIXEL_FORMAT && !set.useWarp)
            hr = BuildSet(set, 1);
    } catch (HRESULT thrown) {
        // CreateD3DDevice reports a null set by throwing an HRESULT; its code is kept, while other
        // exceptions become E_UNEXPECTED.
        hr = thrown;
    } catch (...) {
        hr = E_UNEXPECTED;
    }
    // Nothing is stored for a failed attempt, so the thread's next call tries again from the
    // start.
    if (FAILED(hr)) {
        set.Reset();
        return hr;
    }
    std::lock_guard<std::mutex> hold(GetDeviceInfoMapLock());
    GetDeviceInfoMap()[thread] = set;
    return S_OK;
}

std::map<DWORD, DeviceInfo>& GetDeviceInfoMap() {
    // Allocated once and never deleted, so the map stays usable while other static objects are
    // being destroyed at exit. The lock below is kept the same way.
    static auto* map = new std::map<DWORD, DeviceInfo>;
    return *map;
}

std::mutex& GetDeviceInfoMapLock() {
    static auto* lock = new std::mutex;
    return *lock;
}

void ClearDeviceInfoMap() {
    // Only the map's references go; a DeviceInfo copy held elsewhere keeps its device objects
    // alive.
    std::lock_guard<std::mutex> hold(GetDeviceInfoMapLock());
    GetDeviceInfoMap().clear();
}

// ---------------------------------------------------------------- factory

HRESULT Factory::RegisterEffectFromString(const GUID& classId, const char* xml,
                                          const PropertyBinding* bindings, uint32_t bindingCount,
                                          EffectFactory create) {
    if (!xml || (bindingCount && !bindings) || !create) return E_INVALIDARG;
    TiXmlDocument document;
    document.Parse(xml);
    const TiXmlElement* effect = document.RootElement();
    if (!effect || std::strcmp(effect->Value(), "Effect") != 0) return E_INVALIDARG;
    const TiXmlElement* inputs = effect->FirstChildElement("Inputs");
    const TiXmlElement* input = inputs ? inputs->FirstChildElement("Input") : nullptr;
    // A second Input element is refused even when the first is named "source".
    if (!input || !input->Attribute("name") || std::strcmp(input->Attribute("name"), "source") != 0 ||
        input->NextSiblingElement("Input"))
        return E_INVALIDARG;
    std::set<std::string> declared;
    for (const TiXmlElement* p = effect->FirstChildElement("Property"); p; p = p->NextSiblingElement("Property"))
        if (p->Attribute("name")) declared.insert(p->Attribute("name"));
    // The check runs one way: each binding needs a declared property, but a declared property
    // without a binding is accepted. Indexes used later follow the order of the bindings, not of
    // the XML.
    for (uint32_t i = 0; i < bindingCount; ++i)
        if (!bindings[i].name || !declared.count(bindings[i].name)) return E_INVALIDARG;
    std::lock_guard<std::mutex> hold(lock_);
    Entry entry{std::vector<PropertyBinding>(bindings, bindings + bindingCount), std::move(create)};
    // Registering a known class id again replaces its entry, so an id appears at most once.
    for (auto& known : classes_) {
        if (known.first == classId) {
            known.second = std::move(entry);
            return S_OK;
        }
    }
    classes_.emplace_back(classId, std::move(entry));
    return S_OK;
}

HRESULT Factory::CreateEffect(const GUID& classId, std::shared_ptr<platform::display::PointEffect>* effect) {
    if (!effect) return E_INVALIDARG;
    // The creator is copied under the lock and called after it is released, so it may itself use
    // the factory without deadlocking on the non-recursive mutex.
    EffectFactory create;
    {
        std::lock_guard<std::mutex> hold(lock_);
        for (const auto& known : classes_)
            if (known.first == classId) create = known.second.create;
    }
    // Registration refuses an empty creator, so an empty one here can only mean that the id was
    // not found.
    if (!create) return kNotFound;
    *effect = create();
    return *effect ? S_OK : E_OUTOFMEMORY;
}

const std::vector<PropertyBinding>* Factory::GetBindings(const GUID& classId) {
    std::lock_guard<std::mutex> hold(lock_);
    for (const auto& known : classes_)
        if (known.first == classId) return &known.second.bindings;
    return nullptr;
}

Factory* GetD2DFactory() {
    static auto* factory = new Factory;
    return factory;
}

HRESULT SetEffectValue(platform::display::Effect& effect, const GUID& classId, uint32_t index,
                       const void* data, uint32_t size) {
    const std::vector<PropertyBinding>* bindings = GetD2DFactory()->GetBindings(classId);
    // The index counts the bindings as they were registered. Checking the data size is left to the
    // property's own setter.
    if (!bindings || index >= bindings->size() || !data) return E_INVALIDARG;
    return (*bindings)[index].set(&effect, static_cast<const uint8_t*>(data), size);
}

HRESULT GetEffectValue(const platform::display::Effect& effect, const GUID& classId,
                       uint32_t index, void* data, uint32_t size, uint32_t* actual) {
    const std::vector<PropertyBinding>* bindings = GetD2DFactory()->GetBindings(classId);
    if (!bindings || index >= bindings->size()) return E_INVALIDARG;
    return (*bindings)[index].get(&effect, static_cast<uint8_t*>(data), size, actual);
}

}  // namespace ImageProcess::D2D
