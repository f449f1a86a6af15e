/*
 * Resets, copies and searches edit states, sets up new masks and hands out image numbers. A copied
 * state points to the same images, settings and mask objects as its source, so a change made
 * through one shows in the other. Mask and image numbers come from two process-wide counters.
 */
#include "editor/edit_state.h"

#include <atomic>

#include "utils/dictionary.h"
#include "utils/text_format.h"

namespace {

// Holds the last number given, whereas the mask counter below holds the next one to give.
std::atomic<int> g_image_counter{0};
std::atomic<int> g_mask_counter{1};

}  // namespace

void EDIT_STATE::Reset() {
    settings.reset();
    image_number = 0;
    resolution = 96.0;
    bit_depth = 8;
    develop = DEVELOP_BLOCK();
    working_image.reset();
    before_image.reset();
    preview_image.reset();
    histogram1.Reset(false);
    histogram2.Reset(false);
    masks.clear();
    current_mask = 0;
    effect_flag = 1;
}

// The pointer leads into the vector, so adding or removing masks can invalidate it.
MASK_ITEM* EDIT_STATE::FindMask(int number) {
    for (MASK_ITEM& mask : masks)
        if (mask.number == number) return &mask;
    return nullptr;
}

const MASK_ITEM* EDIT_STATE::FindMask(int number) const { return const_cast<EDIT_STATE*>(this)->FindMask(number); }

// Assignment of the struct is deleted, so a new field has to be added here and in Reset by hand.
void CopyEditState(EDIT_STATE& target, const EDIT_STATE& source) {
    if (&target == &source) return;
    target.settings = source.settings;
    target.image_number = source.image_number;
    target.resolution = source.resolution;
    target.bit_depth = source.bit_depth;
    target.develop = source.develop;
    target.working_image = source.working_image;
    target.before_image = source.before_image;
    target.preview_image = source.preview_image;
    target.histogram1.CopyFrom(source.histogram1);
    target.histogram2.CopyFrom(source.histogram2);
    target.masks = source.masks;
    target.current_mask = source.current_mask;
    target.effect_flag = source.effect_flag;
}

void InitMaskItem(MASK_ITEM& item, bool restart_numbering) {
    item.number = restart_numbering ? 1 : g_mask_counter.load();
    // A restart also moves the shared counter, so the mask after number 1 gets 2.
    g_mask_counter = item.number + 1;
    item.shown = 0;
    const wchar_t* mask_text = localization::dictionary::LookupText(L"IDS_MASK");
    item.name = std::make_shared<std::wstring>(localization::FormatText(L"%s - %d", {mask_text, item.number}));
    item.region.reset();
    item.preview_region.reset();
    // Fresh objects replace the old ones instead of being reset in place, so states still sharing
    // those keep their values.
    item.foreground = std::make_shared<RegionalAdjustments>();
    item.background = std::make_shared<RegionalAdjustments>();
    item.foreground_preset = std::make_shared<std::wstring>();
    item.background_preset = std::make_shared<std::wstring>();
}

int NextImageNumber() {
    int number = ++g_image_counter;
    while (number == 0) number = ++g_image_counter;  // 0 means "no image" after a wrap
    return number;
}
