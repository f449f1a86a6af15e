// The liquify tool's stroke files: raw dumps of the working image ("liquify_stroke_N.img",
// stride x height bytes exactly as held in memory) and of the displacement map
// ("liquify_stroke_N.map", pw x ph cells of two little-endian 32-bit floats), which give
// the tool one level of undo and redo and its starting state.
//
// The files live in a private folder of their own (0700, made fresh inside the chosen
// folder), created 0600, exclusively and never through a link, so that no other user or
// program can plant, read or have us delete a file there. A state is read back only
// whole: both files of the exact sizes with a sound map, or nothing changes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "imageprocess/image_buffer.h"
#include "imageview/tools/liquify_map.h"

namespace LVCTRL::IMGWND_TOOL {

enum class StrokeFileError {
    None,
    NoFolder,    // no private folder could be made
    NotStored,   // the number is not one of the stored states
    Geometry,    // the image or map has no usable size
    Missing,     // a file cannot be opened
    Size,        // a file's size differs from what the geometry asks
    Read,        // a read failed
    BadValue,    // a map cell is no number or lies far off the map
    Memory,      // the buffers cannot be had
};

// Reads a map file of pw x ph cells into `cells`, all or nothing: the file must hold
// exactly 8 pw ph bytes (checked in 64 bits before anything is allocated), and every
// value must be finite and within one cell of the map (a valid map never leaves it).
StrokeFileError ReadLiquifyMapFile(const std::string& path, int pw, int ph, std::vector<LiquifyCell>& cells);
// Reads an image dump of exactly `bytes` bytes into `pixels`, all or nothing.
StrokeFileError ReadLiquifyImageFile(const std::string& path, uint64_t bytes, std::vector<uint8_t>& pixels);

class LiquifyStrokeFiles {
public:
    LiquifyStrokeFiles() = default;
    LiquifyStrokeFiles(const LiquifyStrokeFiles&) = delete;
    LiquifyStrokeFiles& operator=(const LiquifyStrokeFiles&) = delete;
    // Deletes the files and the private folder.
    ~LiquifyStrokeFiles();

    // The folder to hold the private folder: `folder` when it is a writable directory
    // (UTF-8; empty or null: none), else the per-user cache folder. Stored states are
    // dropped. The private folder itself is made on the first save.
    void SetFolder(const char* folder);
    const std::string& BaseFolder() const { return base_; }
    // The private folder, empty until a save made it.
    const std::string& PrivateFolder() const { return private_; }
    std::string PathOf(int number, bool map) const;

    // Deletes every stroke file and forgets the stored states.
    void DeleteAll();
    // Stores state `number`: with two stored and the newer below `number` the older is
    // deleted; with the newer not below it the list stays (the files of `number` are
    // rewritten all the same, as a stroke after an undo overwrites the undone state).
    // A failed write leaves no file of `number`, and the number is not stored.
    bool Save(int number, const CImageDataInfo& image, const LiquifyMap& map);
    // Loads state `number` into the image and the map's cells, both or neither.
    StrokeFileError Load(int number, CImageDataInfo& image, LiquifyMap& map) const;

    const std::vector<int>& Stored() const { return stored_; }

private:
    bool EnsurePrivateFolder();
    bool WriteFile(const std::string& path, const void* data, uint64_t size) const;
    void DeleteNumber(int number) const;

    std::string base_;
    std::string private_;
    std::vector<int> stored_;  // oldest first, at most two
};

}  // namespace LVCTRL::IMGWND_TOOL
