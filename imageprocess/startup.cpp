// Library start-up and teardown.
#include "imageprocess/startup.h"

#include <system_error>

#include "imageprocess/builtin_profiles.h"
#include "imageprocess/d2d_device.h"
#include "imageprocess/data_pack.h"
#include "imageprocess/data_tables.h"

namespace ImageProcess {
namespace {

IPConfigs* g_configs = nullptr;

}  // namespace

HRESULT Initialize(IPConfigs* configs) { return Initialize(configs, "ip.dat"); }

HRESULT Initialize(IPConfigs* configs, const char* pack_path) {
    g_configs = configs;
    DataPackReader& reader = GetDataPackReader();
    if (!reader.Open(pack_path ? pack_path : "ip.dat") || !reader.LoadAll())
        throw std::system_error(2, std::generic_category());
    CreateDataTables();
    ColorProfile::InitBuiltinProfiles();
    // The probe: the map keeps its own copy of the set.
    D2D::DeviceInfo probe;
    return D2D::GetDeviceInfo(probe);
}

void Uninitialize() {
    D2D::ClearDeviceInfoMap();
    ColorProfile::FreeBuiltinProfiles();
    DeleteDataTables();
    GetDataPackReader().Close();
}

const IPConfigs* GetIPConfigs() { return g_configs; }

}  // namespace ImageProcess
