/*
 * Moves the editor's model through its undo steps. AddRecord puts a copy of the current model in a
 * stamped record and hands it to the base class; Undo, Redo and SelectRecord let the base move its
 * index, then copy the record found there back over the current model. A record builds its own row
 * text when asked, from the operation's label, a dictionary pattern and, for some switches, its
 * stored model. One registered pointer gives WFGetFramedSize the model whose frame it measures.
 */
#include "watermark/history/wf_history.h"

#include <chrono>
#include <memory>

#include "platform/base/file_time.h"
#include "utils/dictionary.h"
#include "utils/text_format.h"
#include "watermark/render/frame_layout.h"
#include "watermark/render/image_cache.h"

namespace WatermarkFrame {

namespace {

// Not owned: the setter only stores the pointer, so whoever registers a history must set null
// before deleting it.
CHistory* g_history = nullptr;

// The pattern key that frames an operation's label; null where the label stands alone.
const wchar_t* PatternKey(int operation) {
    switch (operation) {
    case 0: case 1: case 2: case 3: case 7: case 13: case 14: case 37: case 61:
        return nullptr;
    case 4: case 5: case 6: case 8: case 11: case 12: case 19: case 20: case 21: case 22: case 26:
        return L"IDS_WF_OPERATION_FRAME";
    case 9: case 10: case 24: case 25:
        return L"IDS_WF_OPERATION_FRAME_OUTLINE";
    case 15: case 17: case 23:
        return L"IDS_WF_OPERATION_PHOTO";
    case 16: case 29:
        return L"IDS_WF_OPERATION_PHOTO_OUTLINE";
    case 18: case 30: case 31: case 32: case 33:
        return L"IDS_WF_OPERATION_PHOTO_SHADOW";
    case 27: case 28:
        return L"IDS_WF_OPERATION_PHOTO_LAYOUT";
    case 34: case 35: case 36: case 57: case 58: case 59: case 60:
        return L"IDS_WF_OPERATION_X_WATERMARK";
    case 40: case 41:
        return L"IDS_WF_OPERATION_IMAGE";
    case 44: case 45:
        return L"IDS_WF_OPERATION_WATERMARK_OUTLINE";
    case 47: case 48: case 49: case 50: case 51:
        return L"IDS_WF_OPERATION_TEXT";
    case 67: case 68: case 69: case 70: case 71:
        return L"IDS_WF_OPERATION_WATERMARK_SHADOW";
    default:
        // Operations 4 to 33 all have a case above, so this pattern reaches only watermark steps
        // from 38 up, such as 38 or 52; -1 and 72 give null.
        return operation >= 4 && operation < WF_OPERATION_COUNT ? L"IDS_WF_OPERATION_WATERMARK_X" : nullptr;
    }
}

std::wstring Text(const wchar_t* key) { return localization::dictionary::LookupText(key); }

std::wstring ShowHide(int on) { return Text(on ? L"IDS_SHOW" : L"IDS_HIDE"); }

}  // namespace

// Nanoseconds since 1970 become 100-ns ticks, then the distance between the two epochs is added:
// one second after 1970 is 10,000,000 ticks plus that offset.
uint64_t WFUtcFileTimeNow() {
    const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
    const auto ticks = std::chrono::duration_cast<std::chrono::nanoseconds>(since_epoch).count() / 100;
    return static_cast<uint64_t>(ticks + platform::kFileTimeEpochSeconds * static_cast<int64_t>(platform::kFileTimeTicksPerSecond));
}

// The pattern tells apart steps that share a label: 5 and 18 both use IDS_COLOR, one framed as a
// frame step, the other as a photo shadow step.
void CHistoryRecord::GetText(std::wstring& text) const {
    const std::wstring& label = WFOperationLabel(operation);
    const wchar_t* pattern = PatternKey(operation);
    text = pattern ? localization::dictionary::LookupFormat(pattern, {label}) : label;
}

// The values are looked up at each call, not stored, so a new switch operation needs a case here
// or its row shows the description given to AddRecord.
void CHistoryRecord::GetValueText(std::wstring& text) const {
    const FRAME_SETTINGS& frame = model.frame;
    switch (operation) {
    case WF_OP_FRAME_TYPE:
        text = Text(frame.type == 1 ? L"IDS_IMAGE" : L"IDS_FRAMEPANEL_SIMPLE");
        return;
    case WF_OP_FRAME_OUTLINE:
        text = ShowHide(frame.outline_enable);
        return;
    case WF_OP_FRAME_OUTLINE_SHAPE:
        text = Text(frame.outline_shape == 1 ? L"IDS_PHOTO" : L"IDS_FRAME");
        return;
    case WF_OP_PHOTO_ON_TOP:
        text = Text(frame.photo_on_top ? L"IDS_ON" : L"IDS_OFF");
        return;
    case WF_OP_PHOTO_OUTLINE:
        text = ShowHide(frame.photo_outline_enable);
        return;
    case WF_OP_PHOTO_SHADOW:
        text = ShowHide(frame.shadow_enable);
        return;
    default:
        text = description;
    }
}

void CHistory::Reset() {
    CBasicHistory::Reset();
    WFClearModel(current);
}

// Without a record at the index the current model stays as it is.
void CHistory::LoadCurrentRecord() {
    if (const CHistoryRecord* record = GetRecord(current_)) current = record->model;
}

// The reload does not depend on the base's result, so edits made in place since the last step are
// dropped even when this returns false.
bool CHistory::Undo() {
    const bool held = CBasicHistory::Undo();
    LoadCurrentRecord();
    return held;
}

bool CHistory::Redo() {
    const bool held = CBasicHistory::Redo();
    LoadCurrentRecord();
    return held;
}

// Unlike Undo and Redo, a refused index leaves the current model and its unrecorded edits alone.
bool CHistory::SelectRecord(int64_t index) {
    if (!CBasicHistory::SelectRecord(index)) return false;
    LoadCurrentRecord();
    return true;
}

void CHistory::AddRecord(int operation, const std::wstring& description, const WF_SETTINGS* model) {
    // Copied before the push and the limit, either of which may discard the record that `model`
    // points into.
    if (model) current = *model;
    auto record = std::make_unique<CHistoryRecord>();
    record->time_stamp = WFUtcFileTimeNow();
    record->model = current;
    record->operation = operation;
    record->description = description;
    PushRecord(std::move(record));
    EnforceLimits();
}

void WFSetApplicationHistory(CHistory* history) { g_history = history; }

CHistory* WFApplicationHistory() { return g_history; }

void WFGetFramedSize(int& width, int& height) {
    if (width <= 0 || height <= 0 || !g_history) return;
    FRAME_PARAMS params;
    WFFrameSettingsToParams(g_history->current, params);
    // The picture's size is all the layout reads of it: loaded in the canvas's profile
    // it is found again there, and a photo never shown on the canvas still gets it.
    const ImageProcess::ColorProfile::Profile* profile = &WFEditorProfile();
    CWFImageCache& cache = WFEditorImageCache();
    // Must come before the layout and use the same profile, or the layout would not find the
    // picture's size in the cache.
    if (params.type != 0) cache.LoadImage(params.image_file, profile, false);
    FRAME_LAYOUT layout;
    WFComputeFrameLayout(layout, width, height, params, cache, profile, nullptr);
    width = layout.width;
    height = layout.height;
}

}  // namespace WatermarkFrame
