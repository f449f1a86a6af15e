/*
 * Handles what a history record does for itself: it removes swap files whose image dies with it,
 * keeps track of which mask parts it owns, and produces the two texts of its history row. GetText
 * and GetValueText divide the description between them, so a change to one usually needs the
 * matching change in the other.
 */
#include "editor/history_record.h"

#include "editor/history_operations.h"
#include "utils/dictionary.h"
#include "utils/text_format.h"

using localization::dictionary;
using localization::FormatText;

// The members are still alive in this body, so their references are part of the use count.
// Equality with the record's own references means no other record, state or job holds the image.
CHistoryRecord::~CHistoryRecord() {
    if (!swap_) return;
    // A swap file goes with the last reference to its image, whichever record that is.
    for (const auto* image : {&state.before_image, &state.working_image}) {
        // The preview is counted too, since it may be the same object; leaving it out would keep
        // the file.
        const long here = (state.before_image == *image) + (state.working_image == *image) +
                          (state.preview_image == *image);
        if (*image && image->use_count() == here) swap_->DeleteSwappedImage(image->get());
    }
}

uint8_t CHistoryRecord::GetMaskParts(int mask) const {
    for (const auto& [number, parts] : mask_parts)
        if (number == mask) return parts;
    return 0;
}

// Keeps one entry per mask, which GetMaskParts relies on because it returns the first match.
void CHistoryRecord::AddMaskParts(int mask, uint8_t parts) {
    for (auto& [number, held] : mask_parts)
        if (number == mask) {
            held |= parts;
            return;
        }
    mask_parts.emplace_back(mask, parts);
}

bool CHistoryRecord::OwnsCurrentMaskEffect() const {
    return state.current_mask != 0 &&
           (GetMaskParts(state.current_mask) & (MASK_PART_FOREGROUND | MASK_PART_BACKGROUND)) != 0;
}

void CHistoryRecord::GetText(std::wstring& text) const {
    const std::wstring& label = GetHistoryOperationLabel(operation);
    switch (operation) {
    case HISTORY_SLIDERS_ENABLE:
        text = dictionary::LookupFormat(L"IDS_OPERATION_SLIDERS_ENABLE", {description});
        return;
    case HISTORY_SLIDERS_DISABLE:
        text = dictionary::LookupFormat(L"IDS_OPERATION_SLIDERS_DISABLE", {description});
        return;
    case HISTORY_ADJUST_COLOR: {
        // The description is split at its first comma: "red,+10" puts "red" into the label here
        // and leaves "+10" to GetValueText. Without a comma the label gets an empty name and the
        // whole description is the value.
        const size_t comma = description.find(L',');
        text = FormatText(label, {comma == std::wstring::npos ? std::wstring() : description.substr(0, comma)});
        return;
    }
    case HISTORY_APPLY_PRESET:
        // A preset without a name has nothing to put after the colon.
        text = description.empty() ? label : FormatText(L"%s: %s", {label, description});
        return;
    case HISTORY_APPLY_REGIONAL_PRESET:
        text = FormatText(label, {description});
        return;
    default:
        break;
    }
    // The range keeps steps such as a new mask, which also owns effect parts, from being worded as
    // a slider change. A global slider step owns no mask parts and shows the plain label.
    if (operation >= HISTORY_WHITEBALANCE_AUTO && operation <= HISTORY_MASK_ONLY_LAST && OwnsCurrentMaskEffect())
        text = dictionary::LookupFormat(L"IDS_OPERATION_UPDATE_MASK_SLIDER", {label});
    else
        text = label;
}

void CHistoryRecord::GetValueText(std::wstring& text) const {
    switch (operation) {
    case HISTORY_SLIDERS_ENABLE:
    case HISTORY_SLIDERS_DISABLE:
    case HISTORY_APPLY_PRESET:
    case HISTORY_APPLY_REGIONAL_PRESET:
        // GetText already uses the description for these operations, so returning it here would
        // show it twice.
        text.clear();
        return;
    case HISTORY_ADJUST_COLOR: {
        const size_t comma = description.find(L',');
        text = comma == std::wstring::npos ? description : description.substr(comma + 1);
        return;
    }
    default:
        text = description;
    }
}
