// The data pack ip.dat, read at start-up from the install folder: any bytes either open
// with an index whose every blob lies inside them, or are refused.
#include <cstdint>

#include "fuzz/fuzz_check.h"
#include "imageprocess/data_pack.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    DataPackReader reader;
    if (!reader.OpenMemory(data, size)) {
        FUZZ_CHECK(!reader.IsOpen() && reader.Index().empty());
        return 0;
    }
    for (const auto& [id, entry] : reader.Index()) {
        FUZZ_CHECK(entry.id == id);
        FUZZ_CHECK(entry.offset >= DATA_PACK_HEADER_SIZE && entry.offset <= size && entry.size <= size - entry.offset);
    }
    if (reader.LoadAll()) {
        for (const auto& [id, entry] : reader.Index()) {
            uint32_t blob_size = 0;
            FUZZ_CHECK(reader.GetData(id, &blob_size) != nullptr && blob_size == entry.size);
        }
    }
    reader.Close();
    return 0;
}
