// Every setting of one batch run: the mode, where and under which names the outputs go,
// the output format, the basic edits, the metadata edits, the handling of existing
// outputs and the input list's own settings; and its two XML forms, the preset form
// (the content of a batch preset file) and the settings form (batch.xml).
#pragma once

#include <string>
#include <vector>

#include "imagefile/metadata_edit.h"
#include "ui/controls/resize_params.h"

class TiXmlElement;
namespace ImageProcess::ColorProfile {
class Profile;
}

namespace LVCTRL {

// The template history holds at most this many entries.
inline constexpr size_t kMaxFileNameTemplates = 20;

struct BATCH_FORMAT_PARAMS {
    int file_type = 1;   // 1 JPEG, 2 TIFF, 4 PNG, 5 BMP
    int quality = 98;    // JPEG 1..100
    int compression = 2; // TIFF: 0 none, 1 LZW, 2 ZIP
    bool bit16 = false;
    std::wstring color_space;  // the stored name of the output profile
    // The profile the name resolves to; not owned (built-in or installed lists).
    ImageProcess::ColorProfile::Profile* profile = nullptr;
    int remove_metadata = 0;  // sum of 2 camera, 4 creator and copyright, 8 location
    bool remove_all_metadata = false;
};

struct BATCH_OUTPUT_PARAMS {
    bool to_source_folder = false;
    std::wstring folder;
    bool create_date_subfolder = false;
    bool date_ymd = true;
    int date_sep = 1;  // 0 none, 1 "-", 2 "_"
    std::wstring filename = L"*";
    int num_start = 1;  // 0..999999
    std::vector<std::wstring> filename_list{L"*",        L"IMG-#",         L"IMG_#",        L"IMG-####",
                                            L"IMG_####", L"$Y$M$D-$h$m$s", L"$Y$M$D_$h$m$s"};
    BATCH_FORMAT_PARAMS format;
};

struct BATCH_BASIC_EDIT_PARAMS {
    bool rotate_flip_enable = false;
    int rotate = 0;  // 0 none, 1 quarter counter-clockwise, 2 quarter clockwise, 3 half
    int flip = 0;    // 0 none, 1 left-right, 2 top-bottom
    bool resize_enable = false;
    RESIZE_PARAMS resize;
};

class CBatchParams {
public:
    int mode = 2;  // 0 convert, 1 rename, 2 editing
    BATCH_OUTPUT_PARAMS output;
    BATCH_BASIC_EDIT_PARAMS basic_edit;
    bool metadata_enable = false;
    ImageFile::MetadataModifyItems metadata_items{};  // owned
    int overwrite_option = 0;  // 0 ask, 1 rename, 2 overwrite, 3 skip
    bool show_folder_after_batch = true;
    bool remove_processed = false;
    // The input list's settings: only in the settings form, never copied between records.
    int input_file_type = 0;  // 0 all, 1 JPEG, 2 TIFF, 3 HEIF, 4 PNG, 5 BMP, 6 raw
    int sort = 0;             // 0 none, 1 name, 2 date and time, 3 size, 4 type
    bool ascending = true;
    int thumb_type = 0;  // 0 small, 1 medium, 2 large
    bool preview_effect = true;
    bool thumb_quality = false;
    std::wstring last_input_folder;

    CBatchParams();
    CBatchParams(const CBatchParams&) = delete;
    CBatchParams& operator=(const CBatchParams&) = delete;
    virtual ~CBatchParams();

    // Everything but the input list's settings.
    virtual void CopyTo(CBatchParams& target) const;
    // Takes what applying a preset takes: never the template history; the format only
    // outside the rename mode; rotation, flip, resize and metadata only when the preset
    // switches them on (otherwise just their switch goes off).
    virtual void AssignFromPreset(const CBatchParams& source);
    // Appends the parameter elements to parent: the preset form when presetForm is
    // nonzero, else the settings form.
    virtual void WriteXml(TiXmlElement* parent, int presetForm) const;
    // Reads them back; a key that is absent or that holds no known value keeps the
    // record's value, except where a key has its own default. Null: nothing.
    virtual void ReadXml(const TiXmlElement* parent, int presetForm);
};

}  // namespace LVCTRL
