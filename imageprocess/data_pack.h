// The data pack "ip.dat": numeric tables of the image processing, addressed by
// id through an index at the end of the file. DataPackFile reads and checks the
// header and the index; DataPackReader keeps every blob in memory once read.
// Layout (little-endian, no alignment): magic "kznd", index offset (u64), the
// blobs, then the index of 16-byte entries: id (u32), blob offset (u64), blob
// size (u32). The file is hostile input: every offset and size is checked
// against the file before anything is read or allocated.
#pragma once

#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

// Magic of the header, compared as one 32-bit little-endian value.
constexpr uint32_t DATA_PACK_MAGIC = 0x646E7A6Bu;  // "kznd"
constexpr uint32_t DATA_PACK_HEADER_SIZE = 12;
constexpr uint32_t DATA_PACK_ENTRY_SIZE = 16;

struct DATA_PACK_ENTRY {
    uint32_t id = 0;
    uint64_t offset = 0;
    uint32_t size = 0;
};

class DataPackFile {
public:
    DataPackFile() = default;
    DataPackFile(const DataPackFile&) = delete;
    DataPackFile& operator=(const DataPackFile&) = delete;
    virtual ~DataPackFile();

    // Opens "ip.dat" in the current folder (the application sets it to the
    // install folder first) and reads header and index. True when the pack is
    // open and its index valid. A malformed pack writes one line
    // "DataPackReader::open: <reason>" to standard output, is closed and gives
    // false; a missing file gives false silently. Throws nothing.
    bool Open();
    // The same for a given path; a pack already open under that path stays.
    bool Open(const std::string& path);
    // The same over bytes in memory (kept by the caller while the pack is open).
    bool OpenMemory(const void* bytes, size_t size);
    // Closes the file and empties path, header and index.
    void Close();

    bool IsOpen() const { return file_ != nullptr; }
    const std::map<uint32_t, DATA_PACK_ENTRY>& Index() const { return index_; }

protected:
    // Reads one indexed blob whole; false for a short read or a size of 0.
    bool ReadBlob(const DATA_PACK_ENTRY& entry, std::vector<uint8_t>& bytes);

private:
    bool ReadHeaderAndIndex();

    FILE* file_ = nullptr;
    std::string path_;
    uint32_t magic_ = 0;
    uint64_t index_offset_ = 0;
    std::map<uint32_t, DATA_PACK_ENTRY> index_;
};

class DataPackReader : public DataPackFile {
public:
    // Reads every indexed blob into the cache (emptied first). False when no
    // pack is open or a blob cannot be read; the cache is then empty.
    bool LoadAll();
    // The bytes of the blob with that id and their count (written only when
    // found); null when the id is not indexed or the blob cannot be read.
    // Blobs stay valid after Close. Not safe to run beside LoadAll.
    const uint8_t* GetData(uint32_t id, uint32_t* size);

private:
    std::map<uint32_t, std::vector<uint8_t>> cache_;
};

// The process-wide reader (constructed closed before the application starts).
DataPackReader& GetDataPackReader();
