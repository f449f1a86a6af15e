/*
 * Maps operation numbers to dictionary keys and to the labels shown for them. The labels start as
 * copies of the keys, and WFLoadOperationLabels later overwrites them in place with the
 * dictionary's texts. Both lookups check the range first, so a number outside the table gives null
 * or an empty label.
 */
#include "watermark/history/wf_operations.h"

#include <array>

#include "utils/dictionary.h"

namespace WatermarkFrame {

namespace {

// Indexed by WF_OPERATION, so the order must follow the enum. A missing entry still compiles but
// shifts the later ones and leaves a null at the end, which Labels() would then copy into a
// string.
constexpr std::array<const wchar_t*, WF_OPERATION_COUNT> kKeys = {
    L"IDS_START", L"IDS_OPERATION_LAST_SETTINGS", L"IDS_APPLY_PRESET", L"IDS_CLEARALL",
    L"IDS_TYPE", L"IDS_COLOR", L"IDS_WIDTH", L"IDS_FRAMEPANEL_PHOTOSHAPE", L"IDS_OUTLINE", L"IDS_COLOR",
    L"IDS_SHAPE", L"IDS_IMAGE", L"IDS_ASPECT_RATIO", L"IDS_FRAMEPANEL_PHOTO_ON_TOP",
    L"IDS_FRAMEPANEL_BKG_COLOR", L"IDS_OUTLINE", L"IDS_COLOR", L"IDS_CASTSHADOW", L"IDS_COLOR", L"IDS_TOP",
    L"IDS_BOTTOM", L"IDS_LEFT", L"IDS_RIGHT", L"IDS_ROUNDNESS", L"IDS_WIDTH", L"IDS_OFFSET", L"IDS_SCALE",
    L"IDS_HORIZONTAL", L"IDS_VERTICAL", L"IDS_WIDTH", L"IDS_OPACITY", L"IDS_OFFSET", L"IDS_RADIUS",
    L"IDS_ANGLE", L"IDS_ADD", L"IDS_WATERMARK_DUPLICATE", L"IDS_DELETE", L"IDS_WF_OPERATION_DELETE_ALL",
    L"IDS_WF_OPERATION_ORDER", L"IDS_IMAGE", L"IDS_WATERMARKEPANEL_FILL_COLOR",
    L"IDS_WATERMARKEPANEL_FILL_COLOR", L"IDS_COLOR", L"IDS_OUTLINE", L"IDS_COLOR", L"IDS_WIDTH",
    L"IDS_WATERMARKEPANEL_TEXT", L"IDS_WATERMARKEPANEL_FONT", L"IDS_STYLE", L"IDS_WATERMARKEPANEL_SPACING",
    L"IDS_WF_OPERATION_TEXT_DIRECTION", L"IDS_WF_OPERATION_TEXT_ALIGNMENT", L"IDS_STRETCH", L"IDS_ROUNDNESS",
    L"IDS_WATERMARKEPANEL_SIDES", L"IDS_SIZE", L"IDS_SCALE", L"IDS_WF_OPERATION_MOVE",
    L"IDS_WATERMARKEPANEL_POSITION", L"IDS_ROTATE", L"IDS_FLIP", L"IDS_WF_OPERATION_WATERMARK_SET_ANCHOR",
    L"IDS_WATERMARKEPANEL_TILE", L"IDS_WATERMARKEPANEL_TILESPACE", L"IDS_OPACITY",
    L"IDS_WATERMARKEPANEL_BLEND_MODE", L"IDS_CASTSHADOW", L"IDS_COLOR", L"IDS_OPACITY", L"IDS_OFFSET",
    L"IDS_RADIUS", L"IDS_ANGLE",
};

// Built on first use, so a label can be asked for before the dictionary is loaded.
std::array<std::wstring, WF_OPERATION_COUNT>& Labels() {
    static std::array<std::wstring, WF_OPERATION_COUNT> labels = [] {
        std::array<std::wstring, WF_OPERATION_COUNT> keys;
        for (size_t i = 0; i < keys.size(); ++i) keys[i] = kKeys[i];
        return keys;
    }();
    return labels;
}

}  // namespace

const wchar_t* WFOperationKey(int operation) {
    return operation >= 0 && operation < WF_OPERATION_COUNT ? kKeys[static_cast<size_t>(operation)] : nullptr;
}

void WFLoadOperationLabels() {
    for (auto& label : Labels()) {
        const wchar_t* text = localization::dictionary::LookupText(label.c_str());
        // A null lookup keeps the label already there, at first the key itself, so a row still has
        // some text.
        if (text) label = text;
    }
}

// Returns a reference into the table, so a caller that keeps it sees the text change when the
// labels are loaded. The static empty string keeps the reference valid for -1, the operation of a
// fresh record.
const std::wstring& WFOperationLabel(int operation) {
    static const std::wstring none;
    return operation >= 0 && operation < WF_OPERATION_COUNT ? Labels()[static_cast<size_t>(operation)] : none;
}

}  // namespace WatermarkFrame
