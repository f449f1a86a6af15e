// Start-up and teardown of the image-processing core: the data pack and its
// tables, the built-in colour profiles, the disc-kernel table, and the probe of the
// display device.
// Both run once, on the UI thread, while no other thread uses the library.
#pragma once

#include "imageprocess/ip_configs.h"
#include "imageprocess/resize.h"
#include "platform/base/win_types.h"

namespace ImageProcess {

// Keeps the configuration, opens and loads ip.dat (from the current folder,
// which the application sets to the install folder), fills the data tables,
// builds the built-in profiles and the disc kernels, and probes the device of the
// calling thread.
// Returns the probe's HRESULT (negative: the application reports that
// DirectX 11.1 is required). Throws std::system_error (generic error 2) when
// the data pack cannot be opened or loaded; nothing further is done then.
HRESULT Initialize(IPConfigs* configs);
// The same with the pack at `pack_path`.
HRESULT Initialize(IPConfigs* configs, const char* pack_path);

// The exit sequence: the device map emptied, the disc kernels freed, the working
// profiles deleted
// (CameraRGB, then Linear CameraRGB), the data tables deleted, the pack
// closed. Tables already read stay in the reader; the transform cache stays.
void Uninitialize();

// Number of entries of the disc-kernel table; entry k is built for the radius
// (k + 1) / 100 pixels.
constexpr int kDiscKernelCount = 1000;
// Entry `index` (0..kDiscKernelCount - 1) of the table; null outside start-up and
// teardown or for an index out of range.
const DISC_KERNEL* GetDiscKernel(int index);

// The configuration given to Initialize (null before it).
const IPConfigs* GetIPConfigs();

}  // namespace ImageProcess
