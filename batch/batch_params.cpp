/*
 * Owns the metadata items of a parameter record and moves settings between records. CopyTo carries
 * over a whole run's settings, while AssignFromPreset takes over selectively, letting the preset's
 * mode and switches decide which groups are touched.
 */
#include "batch/batch_params.h"

namespace LVCTRL {

CBatchParams::CBatchParams() { ImageFile::CreateMetadataModifyItems(metadata_items); }

CBatchParams::~CBatchParams() { ImageFile::DeleteMetadataModifyItems(metadata_items); }

void CBatchParams::CopyTo(CBatchParams& target) const {
    target.mode = mode;
    target.output = output;
    target.basic_edit = basic_edit;
    target.metadata_enable = metadata_enable;
    // The items are assigned through the helper and not as pointers: each record deletes its own
    // in the destructor, so shared ones would be freed twice.
    ImageFile::AssignMetadataModifyItems(target.metadata_items, metadata_items);
    target.overwrite_option = overwrite_option;
    target.show_folder_after_batch = show_folder_after_batch;
    target.remove_processed = remove_processed;
}

void CBatchParams::AssignFromPreset(const CBatchParams& source) {
    mode = source.mode;
    const BATCH_OUTPUT_PARAMS& from = source.output;
    // Field by field, because assigning the whole struct would also replace filename_list.
    output.to_source_folder = from.to_source_folder;
    output.folder = from.folder;
    output.create_date_subfolder = from.create_date_subfolder;
    output.date_ymd = from.date_ymd;
    output.date_sep = from.date_sep;
    output.filename = from.filename;
    output.num_start = from.num_start;
    // `mode` already holds the preset's value here, so a rename preset leaves the format alone.
    if (mode != 1) output.format = from.format;

    const BATCH_BASIC_EDIT_PARAMS& edit = source.basic_edit;
    basic_edit.rotate_flip_enable = edit.rotate_flip_enable;
    if (edit.rotate_flip_enable) {
        basic_edit.rotate = edit.rotate;
        basic_edit.flip = edit.flip;
    }
    basic_edit.resize_enable = edit.resize_enable;
    if (edit.resize_enable) basic_edit.resize = edit.resize;

    metadata_enable = source.metadata_enable;
    if (source.metadata_enable) ImageFile::AssignMetadataModifyItems(metadata_items, source.metadata_items);

    overwrite_option = source.overwrite_option;
    show_folder_after_batch = source.show_folder_after_batch;
    remove_processed = source.remove_processed;
}

}  // namespace LVCTRL
