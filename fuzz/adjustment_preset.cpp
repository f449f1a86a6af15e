// Adjustment presets from imports and damaged preset folders: the readers never overrun,
// and reading the same bytes twice gives the same preset.
#include "editor/presets/adjustment_preset.h"
#include "fuzz/fuzz_check.h"
#include "fuzz/input_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static FuzzInputFile input(".znlvp");
    const wchar_t* path = input.Write(data, size);
    if (!path) return 0;
    GlobalPreset global, global_again;
    const bool global_read = global.Load(path);
    FUZZ_CHECK(global_again.Load(path) == global_read);
    if (global_read) FUZZ_CHECK(global.settings == global_again.settings);
    RegionalPreset regional, regional_again;
    FUZZ_CHECK(regional.Load(path) == regional_again.Load(path));
    return 0;
}
