// The complete edit state after one history step, and the regional masks it lists.
// A state refers to shared objects; copying a state copies references, never an image,
// a region or a settings record. The history's records decide which of them count as
// theirs (history_record.h).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "develop/raw_tone_data.h"
#include "editor/global_adjustments.h"
#include "editor/regional_adjustments.h"
#include "imageprocess/geometry.h"
#include "imageprocess/histogram.h"
#include "imageprocess/image_buffer.h"

// What the image loader produced for developing one image: its estimated luminance and
// colour noise levels and its tone-mapping state (tables shared by its copies).
struct DEVELOP_BLOCK {
    double luminance_noise = 0.0;
    double color_noise = 0.0;
    RAW_TONE_DATA tone;
};

// One regional mask with its two effects.
struct MASK_ITEM {
    int number = 0;     // 1-based running number; 0 none
    uint8_t shown = 0;  // 1 while the mask's effect is shown
    std::shared_ptr<std::wstring> name;
    std::shared_ptr<CSelectedRegion> region;          // full image size; null until drawn
    std::shared_ptr<CSelectedRegion> preview_region;  // scaled to the preview image
    std::shared_ptr<RegionalAdjustments> foreground, background;
    std::shared_ptr<std::wstring> foreground_preset, background_preset;  // last applied
};

struct EDIT_STATE {
    std::shared_ptr<GlobalAdjustments> settings;
    int image_number = 0;  // new whenever the state gets new images
    double resolution = 96.0;
    int bit_depth = 8;
    DEVELOP_BLOCK develop;
    std::shared_ptr<CImageDataInfo> working_image;  // full size; the adjustments apply to it
    std::shared_ptr<CImageDataInfo> before_image;   // full size, without applied adjustments
    std::shared_ptr<CImageDataInfo> preview_image;  // reduced copy of the working image
    // Of the preview rendered with the settings (all but the detail stage), and without
    // the tone curves.
    ImageProcess::HISTOGRAM histogram1, histogram2;
    std::vector<MASK_ITEM> masks;
    int current_mask = 0;     // 0 none
    uint8_t effect_flag = 1;  // 1 the current mask's foreground effect, 0 its background

    EDIT_STATE() = default;
    EDIT_STATE(const EDIT_STATE&) = delete;
    EDIT_STATE& operator=(const EDIT_STATE&) = delete;

    // Back to the defaults above (no images, no masks).
    void Reset();
    // The mask numbered `number`, null when the list has none.
    MASK_ITEM* FindMask(int number);
    const MASK_ITEM* FindMask(int number) const;
};

// Every field of source into target: references as references, histograms copied.
void CopyEditState(EDIT_STATE& target, const EDIT_STATE& source);

// A new mask: number 1 when restarting the numbering, else the process-wide counter's
// next number (the counter continues after the number given); its name "<mask> - n",
// both effects at their defaults, empty preset names, no regions, not shown.
void InitMaskItem(MASK_ITEM& item, bool restart_numbering);

// The next process-wide image number (never 0).
int NextImageNumber();
