// Library start-up and teardown.
#include "imageprocess/startup.h"

#include <system_error>

#include "imageprocess/builtin_profiles.h"
#include "imageprocess/d2d_device.h"
#include "imageprocess/data_pack.h"
#include "imageprocess/data_tables.h"

namespace ImageProcess {
namespace {

// Borrowed, not owned: nothing here deletes it and Uninitialize leaves it set, so the caller's
// object must outlive any use of GetIPConfigs.
IPConfigs* g_configs = nullptr;
DISC_KERNEL* g_disc_kernels = nullptr;

void CreateDiscKernels() {
    g_disc_kernels = new DISC_KERNEL[kDiscKernelCount];
    for (int k = 0; k < kDiscKernelCount; ++k) {
        InitDiscKernel(g_disc_kernels[k]);
        // Entry 0 is built for 0.01 and entry 249 for 2.50.
        BuildDiscKernel(g_disc_kernels[k], (k + 1) / 100.0);
    }
}

void DeleteDiscKernels() {
    if (!g_disc_kernels) return;
    // What each kernel holds goes before the array itself; the null pointer then makes a second
    // call return at once.
    for (int k = 0; k < kDiscKernelCount; ++k) FreeDiscKernel(g_disc_kernels[k]);
    delete[] g_disc_kernels;
    g_disc_kernels = nullptr;
}

}  // namespace

HRESULT Initialize(IPConfigs* configs) { return Initialize(configs, "ip.dat"); }

HRESULT Initialize(IPConfigs* configs, const char* pack_path) {
    g_configs = configs;
    DataPackReader& reader = GetDataPackReader();
    // LoadAll runs only after Open succeeds. The configuration is already stored when this throws.
    if (!reader.Open(pack_path ? pack_path : "ip.dat") || !reader.LoadAll())
        throw std::system_error(2, std::generic_category());
    CreateDataTables();
    ColorProfile::InitBuiltinProfiles();
    // Releases the table of an earlier Initialize, which the next call would otherwise leak.
    DeleteDiscKernels();
    CreateDiscKernels();
    // The probe: the map keeps its own copy of the set.
    D2D::DeviceInfo probe;
    // A negative result undoes nothing: tables, profiles and kernels stay until Uninitialize.
    return D2D::GetDeviceInfo(probe);
}

void Uninitialize() {
    D2D::ClearDeviceInfoMap();
    DeleteDiscKernels();
    ColorProfile::FreeBuiltinProfiles();
    DeleteDataTables();
    GetDataPackReader().Close();
}

const DISC_KERNEL* GetDiscKernel(int index) {
    if (!g_disc_kernels || index < 0 || index >= kDiscKernelCount) return nullptr;
    return &g_disc_kernels[index];
}

const IPConfigs* GetIPConfigs() { return g_configs; }

}  // namespace ImageProcess
