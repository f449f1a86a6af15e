// Preset files from other people (imports) and from damaged preset folders: the loader
// never overruns, a file it takes always has an identifier, and a copy written with a new
// identifier loads back with that identifier and the same content.
#include <cstdlib>

#include "fuzz/fuzz_check.h"
#include "fuzz/input_file.h"
#include "ui/controls/tests/test_preset_kind.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static FuzzInputFile input(".lvtp");
    static FuzzInputFile copy(".lvtp");
    const wchar_t* path = input.Write(data, size);
    if (!path) return 0;
    for (const BOOL new_id : {FALSE, TRUE}) {
        ptest::TestPreset preset;
        if (!preset.LoadFromFile(path, new_id)) continue;
        FUZZ_CHECK(preset.id != ZeroUniqueID);
        UniqueID id;
        id.Generate();
        FUZZ_CHECK(WritePresetFileWithId(path, copy.Path(), id, true));
        ptest::TestPreset back;
        FUZZ_CHECK(back.LoadFromFile(copy.Path(), FALSE));
        FUZZ_CHECK(back.id == id);
        FUZZ_CHECK(back.value == preset.value);
    }
    return 0;
}
