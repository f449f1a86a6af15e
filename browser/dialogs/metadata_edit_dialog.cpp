/*
 * Runs the dialog in which the user sets up metadata changes. A field's text is its state: the
 * keep hint means no change, the delete hint means removal, other text is the new value.
 * OnInitDialog shows the changes already in result, OnCommand keeps texts, colours and the preset
 * selection in step during editing, and GetModifications turns the texts back into edit items for
 * OnOK or the presets manager. The capture time differs: its field shows only a summary, while the
 * change itself sits in date_dlg.committed.
 */
#include "browser/dialogs/metadata_edit_dialog.h"

#include <ctime>

#include "browser/dialogs/metadata_presets.h"
#include "imagefile/metadata_history.h"
#include "browser/dialogs/dialog_start.h"
#include "ui/controls/dialog_controls.h"
#include "ui/framework/layout_helpers.h"
#include "utils/text_functions.h"

namespace LVCTRL {

namespace {

using ImageFile::MODIFY_CAPTIME;

// These slots get multi-line edits, so the row counts in LayoutControls must agree with this list:
// they give them 3, 3, 5 and 3 rows and the others one.
bool MultiLineSlot(int slot) {
    return slot == ImageFile::MODIFY_COPYRIGHT || slot == ImageFile::MODIFY_DESCRIPTION ||
           slot == ImageFile::MODIFY_KEYWORDS || slot == ImageFile::MODIFY_COMMENT;
}
// Both hints double as markers, because field texts are compared with them. A value typed exactly
// like a hint is taken as that hint.
std::wstring KeepHint() { return DictText(L"IDS_FIELD_HINT_ORIGINAL"); }
std::wstring DeleteHint() { return DictText(L"IDS_FIELD_HINT_DELETE"); }


// Today at midnight, local and without a zone: the change is previewed on today's date.
ImageFile::METADATA_CAPTIME TodayAtMidnight() {
    const time_t now = time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    ImageFile::METADATA_CAPTIME t{};
    // SYSTEMTIME has the day of the week before the day of the month, hence tm_wday ahead of
    // tm_mday. A tm counts years from 1900 and months from 0: 124 and 0 become 2024 and 1.
    t.local = SYSTEMTIME{static_cast<WORD>(local.tm_year + 1900), static_cast<WORD>(local.tm_mon + 1),
                         static_cast<WORD>(local.tm_wday), static_cast<WORD>(local.tm_mday), 0, 0, 0, 0};
    t.hasZone = false;
    // tm_gmtoff is in seconds east of UTC and the zone in minutes: 7200 gives 120.
    t.zone = static_cast<int>(local.tm_gmtoff / 60);
    std::tm midnight = local;
    midnight.tm_hour = midnight.tm_min = midnight.tm_sec = 0;
    const time_t moment = mktime(&midnight);
    // Moves the epoch from 1970 to 1601 and turns seconds into units of 100 nanoseconds: a moment
    // of 0 becomes 116444736000000000.
    t.utc = (static_cast<uint64_t>(moment) + 11644473600ULL) * 10000000ULL;
    return t;
}

}  // namespace

CMetadataEditDlg::CMetadataEditDlg(CWnd* parent) : CMetadataEditUI(parent) {}

void CMetadataEditDlg::ShowCaptureChange() {
    std::wstring summary;
    // The hint is more than display: GetModifications reads it as no capture-time change.
    if (!FormatCapTimeModifySummary(date_dlg.committed, summary)) summary = KeepHint();
    edits[MODIFY_CAPTIME].SetWindowText(summary);
}

// The base call must come first: it fills the titles used for the labels and loads
// date_dlg.committed, which ShowCaptureChange formats. Controls start with an empty rectangle
// because LayoutControls places them.
BOOL CMetadataEditDlg::OnInitDialog() {
    CMetadataEditUI::OnInitDialog();
    SetWindowText(DictText(L"IDS_BATCHDLG_EDIT_METADATA"));
    date_dlg.reference = TodayAtMidnight();
    const RECT none{0, 0, 0, 0};
    const DWORD button = kChildStyle | WS_TABSTOP | BS_NOTIFY;
    for (int i = 0; i < kSlots; ++i) {
        // The labels can share one id, since OnCtlColor tells them apart by window pointer.
        labels[i].Create((MetadataFieldTitles()[i] + L":").c_str(), kLabelStyle | SS_RIGHT, none, this, 0xFFFF);
        DWORD style = kChildStyle | WS_TABSTOP;
        DWORD ex_style = 0;
        if (i == MODIFY_CAPTIME) {
            style |= ES_READONLY | ES_AUTOHSCROLL;
        } else if (MultiLineSlot(i)) {
            // ES_WANTRETURN makes Enter start a new line instead of pressing the default button.
            style |= ES_MULTILINE | WS_VSCROLL | ES_WANTRETURN | ES_AUTOVSCROLL;
            ex_style = WS_EX_CLIENTEDGE;
        } else {
            style |= WS_BORDER | ES_AUTOHSCROLL;
        }
        edits[i].CreateEx(ex_style, nullptr, L"", style | WS_CHILD, none, this, kFirstEdit + i);
        // Slot 0 is the capture time; it has a button for the date dialog in place of a history.
        // The other slots' history buttons are disabled while nothing is remembered for them.
        if (i > 0) {
            history_buttons[i].Create(kGlyphHistory, button, none, this, kFirstHistory + i);
            history_buttons[i].EnableWindow(!ImageFile::g_MetadataModsHistory.GetItems(i).empty());
            tooltip.AddTool(&history_buttons[i], DictText(L"IDS_HISTORY").c_str());
        } else {
            capture_button.Create(kGlyphEdit, button, none, this, kCaptureEdit);
            tooltip.AddTool(&capture_button, EditButtonTip().c_str());
        }
        reset_buttons[i].Create(kGlyphReset, button, none, this, kFirstReset + i);
        tooltip.AddTool(&reset_buttons[i], DictText(L"IDS_RESET").c_str());
        edits[i].SetWindowText(KeepHint());
        if (!result[i]->HasValue()) continue;
        if (i == MODIFY_CAPTIME) {
            ShowCaptureChange();
        } else {
            const std::wstring text = static_cast<const ImageFile::MetadataModifyString*>(result[i])->GetValueText();
            // A value that is present but empty means that the field is to be deleted.
            edits[i].SetWindowText(text.empty() ? DeleteHint() : DisplayText(text));
        }
    }
    ok_button.Create(DictText(L"IDS_OK").c_str(), button, none, this, IDOK);
    cancel_button.Create(DictText(L"IDS_CANCEL").c_str(), button, none, this, IDCANCEL);
    LayOutAndCentre(*this, &cancel_button);
    return FALSE;
}

// Resets every item first, so a field that shows the keep hint leaves its item inactive. The set
// passed in may be the dialog's own result or a temporary one of the presets manager, and its
// items must already exist.
void CMetadataEditDlg::GetModifications(ImageFile::MetadataModifyItems& items) {
    for (auto* item : items) item->Reset();
    for (int i = 0; i < kSlots; ++i) {
        std::wstring text = TrimmedFieldText(edits[i].GetWindowText());
        if (text == KeepHint()) continue;
        if (text == DeleteHint()) text.clear();
        items[i]->enabled = true;
        if (i == MODIFY_CAPTIME) {
            auto* item = static_cast<ImageFile::MetadataModifyCapTime*>(items[i]);
            // The summary text only tells that there is a change; the change is taken from the
            // date dialog.
            item->change = date_dlg.committed;
            continue;
        }
        auto* item = static_cast<ImageFile::MetadataModifyString*>(items[i]);
        item->value->SetText(text);
        // Judged by what SetText stored, so a cleared field and one with the delete hint both end
        // as a deletion.
        item->deleteField = item->value->text.empty();
    }
}

// Skips inactive items, so their fields keep what they show: a preset with only a title leaves a
// creator typed earlier in place. Nothing reaches result before OnOK.
bool CMetadataEditDlg::ApplyPreset(const CMetadataEditPreset* preset) {
    if (!preset) return false;
    for (int i = 0; i < kSlots; ++i) {
        if (!preset->items[i]->IsActive()) continue;
        if (i == MODIFY_CAPTIME) {
            date_dlg.committed = static_cast<const ImageFile::MetadataModifyCapTime*>(preset->items[i])->change;
            ShowCaptureChange();
            continue;
        }
        const auto* item = static_cast<const ImageFile::MetadataModifyString*>(preset->items[i]);
        edits[i].SetWindowText(item->deleteField ? DeleteHint() : DisplayText(item->GetValueText()));
        labels[i].Invalidate();
    }
    return true;
}

void CMetadataEditDlg::OnOK() {
    GetModifications(result);
    // Starts past the capture time, whose item is no MetadataModifyString and has no history.
    for (int i = ImageFile::MODIFY_CREATORS; i < kSlots; ++i) {
        const auto* item = static_cast<const ImageFile::MetadataModifyString*>(result[i]);
        if (item->IsActive()) ImageFile::g_MetadataModsHistory.AddItem(i, item->GetValueText());
    }
    EndDialog(IDOK);
}

// The slot is the id's distance from the start of its range: 1031 lies in the reset range from
// 1028 and means slot 3. The ranges adjoin, twelve ids each, so another slot would need all the
// starts moved.
BOOL CMetadataEditDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
    const UINT id = LOWORD(wParam), code = HIWORD(wParam);
    if (id >= kFirstEdit && id < kFirstEdit + kSlots) {
        const int i = static_cast<int>(id - kFirstEdit);
        if (code == EN_CHANGE) {
            SelectCustomPreset();
            labels[i].Invalidate();
        } else if (code == EN_SETFOCUS && i > 0 && edits[i].GetWindowText() == DeleteHint()) {
            // Leaves an empty box to type in; if it stays empty, EN_KILLFOCUS puts the delete hint
            // back.
            edits[i].SetWindowText(L"");
        } else if (code == EN_KILLFOCUS && i > 0) {
            const std::wstring typed = edits[i].GetWindowText();
            if (typed != KeepHint()) {
                auto* item = static_cast<ImageFile::MetadataModifyString*>(working[i]);
                // The working item serves here to pass the text through SetText. The field is then
                // rewritten only if the stored text differs from the typed one, or with the delete
                // hint if nothing is left.
                item->value->SetText(TrimmedFieldText(typed == DeleteHint() ? std::wstring() : typed));
                if (item->value->text.empty()) edits[i].SetWindowText(DeleteHint());
                else if (item->value->text != typed) edits[i].SetWindowText(DisplayText(item->value->text));
            }
            labels[i].Invalidate();
        }
        return TRUE;
    }
    if (id >= kFirstReset && id < kFirstReset + kSlots && code == BN_CLICKED) {
        const int i = static_cast<int>(id - kFirstReset);
        // Showing the keep hint is what drops the change, as GetModifications goes by the text.
        edits[i].SetWindowText(KeepHint());
        result[i]->Reset();
        if (i == MODIFY_CAPTIME) date_dlg.committed = ImageFile::CapTimeModify();
        else labels[i].Invalidate();
        SelectCustomPreset();
        return TRUE;
    }
    if (id >= kFirstHistory && id < kFirstHistory + kSlots && code == BN_CLICKED) {
        const int i = static_cast<int>(id - kFirstHistory);
        std::wstring picked;
        if (PickFromHistory(&history_buttons[i], i, picked)) {
            // The history returns the stored text, so it is converted for display here. The label
            // is redrawn because a former delete hint may have coloured it.
            edits[i].SetWindowText(DisplayText(picked));
            labels[i].Invalidate();
            SelectCustomPreset();
        }
        return TRUE;
    }
    if (id == kCaptureEdit && code == BN_CLICKED) {
        // A cancelled date dialog leaves the summary, the working item and the preset selection as
        // they were.
        if (date_dlg.DoModal() == IDOK) {
            ShowCaptureChange();
            static_cast<ImageFile::MetadataModifyCapTime*>(working[MODIFY_CAPTIME])->change = date_dlg.committed;
            SelectCustomPreset();
        }
        return TRUE;
    }
    if (id == kResetButton && code == BN_CLICKED) {
        for (auto* item : result) item->Reset();
        for (int i = 0; i < kSlots; ++i) {
            edits[i].SetWindowText(KeepHint());
            labels[i].Invalidate();
        }
        return TRUE;
    }
    // The preset list and its create and manage buttons are handled by the base; only its reset
    // button is answered above, since the fields belong to this class.
    return CMetadataEditUI::OnCommand(wParam, lParam);
}

// Derives the colours from the current texts at each paint request, so no separate state can go
// stale. The price is that a label must be invalidated whenever its field's text changes.
HBRUSH CMetadataEditDlg::OnCtlColor(CDC* dc, CWnd* wnd, UINT ctl_color) {
    for (int i = 0; i < kSlots; ++i) {
        // Colour requests can arrive while OnInitDialog is still creating controls.
        if (!edits[i].m_hWnd) continue;
        const std::wstring text = edits[i].GetWindowText();
        if (wnd == &labels[i] && (text.empty() || text == DeleteHint())) return FieldTextColor(dc, 3, color_brush_);
        if (wnd == &edits[i] && text == KeepHint()) return FieldTextColor(dc, 2, color_brush_);
    }
    return CMetadataEditUI::OnCtlColor(dc, wnd, ctl_color);
}

void CMetadataEditDlg::LayoutControls(int cx, int cy, ThemeFontSet* fs) {
    // The cancel button is created last, so its window proves that all the others exist.
    if (!cancel_button.m_hWnd) return;
    if (dpi_change) SetWndTreeFont(this, TRUE);
    const int m = fs->metrics[11], g = fs->metrics[4], h = fs->metrics[12], b = fs->metrics[13], c = fs->metrics[15];
    const int p = fs->ScaleX(500);
    const int width = p + 2 * m, height = 24 * h + 11 * g + 4 * m;
    // Controls are placed only in a call whose client size already fits; otherwise this call just
    // sets the size.
    if (cx != width || cy != height) {
        SetWindowClientSize(this, width, height);
        return;
    }
    // The widest label sets the column width, so the preset list and all edits start at the same
    // left edge.
    int l = CalcCtrlTextWidth(&preset_label, nullptr, nullptr, 0);
    for (auto& label : labels) l = std::max(l, CalcCtrlTextWidth(&label, nullptr, nullptr, 0));
    int y = LayoutPresetRow(l, width - m, fs) + g;
    // Rows per slot, in edit-slot order. They add up to 22; with the preset row and the OK row
    // that makes the 24 in the height above, so a change here needs one there.
    static constexpr int kRows[kSlots] = {1, 1, 3, 1, 1, 3, 1, 1, 1, 1, 5, 3};
    for (int i = 0; i < kSlots; ++i) {
        const int row = kRows[i] * h;
        const int edit_left = m + l + g, edit_right = width - m - 2 * h - g;
        if (i == MODIFY_CAPTIME) {
            // Centres the lower capture-time line in its row: a row of 30 and a line of 20 shift
            // it by 5.
            labels[i].MoveWindow(m, y + (h - c) / 2, l, c, TRUE);
            edits[i].MoveWindow(edit_left, y + (h - c) / 2, edit_right - edit_left, c, TRUE);
            SetGlyphFont(&capture_button, fs);
            capture_button.MoveWindow(width - m - 2 * h, y, h, h, TRUE);
        } else {
            labels[i].MoveWindow(m, y, l, h, TRUE);
            edits[i].MoveWindow(edit_left, y, edit_right - edit_left, row, TRUE);
            SetGlyphFont(&history_buttons[i], fs);
            history_buttons[i].MoveWindow(width - m - 2 * h, y, h, h, TRUE);
        }
        SetGlyphFont(&reset_buttons[i], fs);
        reset_buttons[i].MoveWindow(width - m - h, y, h, h, TRUE);
        y += row + (i + 1 < kSlots ? g : 0);
    }
    y += m;
    cancel_button.MoveWindow(width - m - b, y, b, h, TRUE);
    ok_button.MoveWindow(width - m - 2 * b - g, y, b, h, TRUE);
}

}  // namespace LVCTRL
