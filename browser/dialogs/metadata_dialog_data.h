// The 25 fields of the metadata dialog: their titles, their edit slots and where their
// values come from in an image file's record, and the values of one file (or of many,
// with the mixed hint where they differ).
#pragma once

#include <array>
#include <memory>
#include <string>

#include "imagefile/capture_time.h"
#include "imagefile/image_file.h"
#include "imagefile/metadata_edit.h"

namespace LVCTRL {

inline constexpr int kMetadataFieldCount = 25;
inline constexpr int kFieldCaptureTime = 2;
inline constexpr int kFieldFlash = 14;
inline constexpr int kFirstDescField = 16;

struct METADATA_FIELD {
    const wchar_t* title_key;  // null: a title of its own (see MetadataFieldTitle)
    int slot;                  // edit slot of the field, -1 for a read-only one
    bool multi_line;
};
extern const METADATA_FIELD kMetadataFields[kMetadataFieldCount];

// The field's title as its label shows it before the ":".
std::wstring MetadataFieldTitle(int field);

class MetadataDlgData {
public:
    MetadataDlgData();
    virtual ~MetadataDlgData() = default;
    MetadataDlgData(const MetadataDlgData&) = delete;
    MetadataDlgData& operator=(const MetadataDlgData&) = delete;
    // Change and values copied from another record.
    void CopyFrom(const MetadataDlgData& other);

    ImageFile::CapTimeModify change;
    std::array<std::unique_ptr<ImageFile::MetadataItemValue>, kMetadataFieldCount> values;
};

// Empties the values, then fills them from the record's display texts (each from its
// last source present) and the capture time from the record.
void FillMetadataDlgData(const ImageFile::IMAGE_FILE_DATA& record, MetadataDlgData& data,
                         ImageFile::METADATA_CAPTIME& capture_time);

// Two changes that do the same: the same mode and, per mode bit, the same date, time
// or shift, and zone.
bool SameCapTimeModify(const ImageFile::CapTimeModify& a, const ImageFile::CapTimeModify& b);

}  // namespace LVCTRL
