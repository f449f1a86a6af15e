// The data pack reader: header and index checks, blob cache.
#include "imageprocess/data_pack.h"

#include <sys/types.h>

#include <stdexcept>

namespace {

// Built byte by byte, so the result depends on neither the host's byte order nor alignment. The
// bytes 6B 7A 6E 64 give 0x646E7A6B, the pack's magic.
uint32_t Le32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
uint64_t Le64(const uint8_t* p) { return uint64_t(Le32(p)) | uint64_t(Le32(p + 4)) << 32; }

bool SeekTo(FILE* file, uint64_t offset) {
    // The range test comes before the cast, since an offset above INT64_MAX would turn negative as
    // a signed value.
    return offset <= uint64_t(INT64_MAX) && fseeko(file, static_cast<off_t>(offset), SEEK_SET) == 0;
}

}  // namespace

DataPackFile::~DataPackFile() { Close(); }

bool DataPackFile::Open() { return Open("ip.dat"); }

bool DataPackFile::Open(const std::string& path) {
    // The same path keeps the open stream and its index without reading the file again. A memory
    // pack has an empty path_, so opening a named file replaces it.
    if (file_) {
        if (path_ == path) return true;
        Close();
    }
    file_ = std::fopen(path.c_str(), "rb");
    if (!file_) return false;
    path_ = path;
    return ReadHeaderAndIndex();
}

bool DataPackFile::OpenMemory(const void* bytes, size_t size) {
    Close();
    if (!bytes) return false;
    // An empty buffer cannot back a stream; it is a pack without a header.
    static const uint8_t none = 0;
    // The size passed is at least 1 because fmemopen may refuse a length of 0. The const_cast is
    // sound because the stream is opened for reading only.
    file_ = fmemopen(const_cast<void*>(size ? bytes : &none), size ? size : 1, "rb");
    if (!file_) return false;
    if (size == 0) fseeko(file_, 1, SEEK_SET);
    return ReadHeaderAndIndex();
}

// Every failed check throws to the one handler below, which closes the pack, so no exception
// leaves the method and a false return means a closed pack.
bool DataPackFile::ReadHeaderAndIndex() {
    try {
        if (fseeko(file_, 0, SEEK_END) != 0) throw std::runtime_error("no header");
        const off_t end = ftello(file_);
        // An empty memory pack is one byte long with its position at the end.
        const uint64_t length = end < 0 ? 0 : uint64_t(end);
        if (length < DATA_PACK_HEADER_SIZE) throw std::runtime_error("no header");
        uint8_t header[DATA_PACK_HEADER_SIZE];
        if (!SeekTo(file_, 0) || std::fread(header, sizeof header, 1, file_) != 1)
            throw std::runtime_error("read header failed");
        magic_ = Le32(header);
        index_offset_ = Le64(header + 4);
        // An index offset equal to the length is allowed and means an empty index. Ruling out
        // larger ones here keeps the unsigned subtractions below from wrapping.
        if (magic_ != DATA_PACK_MAGIC || index_offset_ < DATA_PACK_HEADER_SIZE ||
            index_offset_ > length)
            throw std::runtime_error("invalid header");
        // With a length of 60 and an index offset of 28, the 32 bytes left are exactly two
        // entries; one byte more or less is refused.
        if ((length - index_offset_) % DATA_PACK_ENTRY_SIZE != 0)
            throw std::runtime_error("invalid index table length");
        if (index_offset_ == length) return true;
        if (!SeekTo(file_, index_offset_)) throw std::runtime_error("read index failed");
        for (uint64_t n = (length - index_offset_) / DATA_PACK_ENTRY_SIZE; n > 0; --n) {
            uint8_t raw[DATA_PACK_ENTRY_SIZE];
            if (std::fread(raw, sizeof raw, 1, file_) != 1) throw std::runtime_error("read index failed");
            DATA_PACK_ENTRY entry{Le32(raw), Le64(raw + 4), Le32(raw + 12)};
            if (index_.count(entry.id)) throw std::runtime_error("duplicated index ID is not allowed");
            // The offset is tested first so that the subtraction cannot wrap, and offset + size is
            // never formed. With the index at 28, a blob at 12 may have 16 bytes but not 17. This
            // also bounds what ReadBlob later allocates.
            if (entry.offset < DATA_PACK_HEADER_SIZE || entry.offset > index_offset_ ||
                entry.size > index_offset_ - entry.offset)
                throw std::runtime_error("data out of range");
            index_.emplace(entry.id, entry);
        }
        return true;
    } catch (const std::exception& e) {
        std::fprintf(stdout, "DataPackReader::open: %s\n", e.what());
        std::fflush(stdout);
        // Also drops the entries stored before the failing one, so a half-read index is never
        // visible.
        Close();
        return false;
    }
}

// Can be called on a closed pack. It leaves the derived reader's cache alone, which is why blobs
// already read outlive the file.
void DataPackFile::Close() {
    if (file_) std::fclose(file_);
    file_ = nullptr;
    path_.clear();
    magic_ = 0;
    index_offset_ = 0;
    index_.clear();
}

bool DataPackFile::ReadBlob(const DATA_PACK_ENTRY& entry, std::vector<uint8_t>& bytes) {
    bytes.assign(entry.size, 0);
    // The blob is read as one item of entry.size bytes, so a short read returns 0 and counts as a
    // failure instead of leaving a zero-filled tail.
    if (!file_ || entry.size == 0 || !SeekTo(file_, entry.offset) ||
        std::fread(bytes.data(), entry.size, 1, file_) != 1) {
        bytes.clear();
        return false;
    }
    return true;
}

bool DataPackReader::LoadAll() {
    if (!IsOpen()) return false;
    // This frees the buffers behind pointers GetData has returned, including those held in a
    // DataTables; they must be fetched again afterwards.
    cache_.clear();
    for (const auto& [id, entry] : Index()) {
        // The blob is read straight into its new cache entry. An entry of size 0 makes ReadBlob
        // fail, so one such entry in the index fails the whole load.
        if (!ReadBlob(entry, cache_[id])) {
            cache_.clear();
            return false;
        }
    }
    return true;
}

const uint8_t* DataPackReader::GetData(uint32_t id, uint32_t* size) {
    // The cache is searched before the open test, so a blob read earlier is still found after
    // Close.
    auto cached = cache_.find(id);
    if (cached == cache_.end()) {
        const auto indexed = Index().find(id);
        if (!IsOpen() || indexed == Index().end()) return nullptr;
        // Read into a local first: a failed read then leaves no empty entry in the cache, and the
        // next call tries again.
        std::vector<uint8_t> bytes;
        if (!ReadBlob(indexed->second, bytes)) return nullptr;
        // Map nodes do not move when others are added, so pointers returned for other ids stay
        // valid.
        cached = cache_.emplace(id, std::move(bytes)).first;
    }
    if (size) *size = static_cast<uint32_t>(cached->second.size());
    return cached->second.empty() ? nullptr : cached->second.data();
}

DataPackReader& GetDataPackReader() {
    // Never deleted, so its cache is still there while other static objects are destroyed at exit.
    static DataPackReader* reader = new DataPackReader;
    return *reader;
}
