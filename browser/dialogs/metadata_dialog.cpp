/*
 * Runs the editing of image metadata from loading to saving. SetFiles merges the records into
 * file_data and copies that to baseline; it has to run before the dialog opens, because the pages
 * fill their edits from baseline. Typed text reaches the Save button through OnFieldChanged, a
 * capture-time correction through RefreshCaptureTime. OnSave reads the controls into baseline,
 * turns what differs from file_data into result, and then writes the files or closes with result
 * for the owner. file_data keeps the loaded values meanwhile, so resetting and building the edit
 * set measure against the same state.
 */
#include "browser/dialogs/metadata_dialog.h"

#include <algorithm>

#include "browser/dialogs/metadata_presets.h"
#include "browser/dialogs/metadata_write_task.h"
#include "imagefile/metadata_history.h"
#include "browser/dialogs/dialog_start.h"
#include "ui/controls/dialog_controls.h"
#include "ui/framework/layout_helpers.h"
#include "utils/text_format.h"
#include "utils/text_functions.h"

namespace LVCTRL {

namespace {

bool Editable(int field) { return kMetadataFields[field].slot >= 0; }
bool MultiLine(int field) { return field == 1 || field == 18 || field == 23 || field == 24; }
// The range takes in the capture time, which is editable all the same: its text is read-only
// because it is changed through date_dlg, not by typing.
bool ReadOnlyField(int field) { return field >= kFieldCaptureTime && field < kFirstDescField; }
// A mixed field is recognised by this text alone, so a field typed to read exactly like the hint
// counts as left alone.
std::wstring MixedHint() { return DictText(L"IDS_FIELD_HINT_MIXED"); }


}  // namespace

// ---- pages ----

BOOL CMetadataChildWnd::Create(CMetadataDlg* owner, UINT id) {
    // Set before the window is made, since CreateChildren takes titles, texts and the tooltip
    // control from the dialog.
    dialog = owner;
    color_index = 12;  // the dialog's face
    // WS_EX_CONTROLPARENT lets the Tab key move into the controls on the page, which are
    // grandchildren of the dialog.
    return CreateWndEx(WS_CHILD | WS_CLIPSIBLINGS | WS_CLIPCHILDREN, WS_EX_CONTROLPARENT, RECT{0, 0, 0, 0},
                       L"MetadataChildWnd", owner, id);
}

// Makes the rows from first_field to last_field, so the range, the dialog's titles and its
// baseline must be set by now. The controls are members of the dialog but children of the page;
// the field number added to a base id gives the control id.
BOOL CMetadataChildWnd::CreateChildren(ThemeFontSet* fs, const ThemeColorTable* colors) {
    if (!CBaseWnd::CreateChildren(fs, colors)) return FALSE;
    const RECT none{0, 0, 0, 0};
    CMetadataDlg& d = *dialog;
    for (int i = first_field; i <= last_field; ++i) {
        d.labels[i].Create((d.titles[i] + L":").c_str(), kLabelStyle | SS_RIGHT, none, this, 0xFFFF);
        DWORD style = kChildStyle | WS_TABSTOP;
        if (ReadOnlyField(i)) style |= ES_READONLY | ES_AUTOHSCROLL;
        else if (MultiLine(i)) style |= ES_MULTILINE | WS_VSCROLL | ES_WANTRETURN | ES_AUTOVSCROLL;
        else style |= WS_BORDER | ES_AUTOHSCROLL;
        d.edits[i].CreateEx(MultiLine(i) ? WS_EX_CLIENTEDGE : 0, nullptr, L"", style | WS_CHILD, none, this,
                            CMetadataDlg::kFirstEdit + i);
        d.edits[i].SetWindowText(DisplayText(d.baseline.values[i]->text));
        // Fields without a slot end here, which leaves their button members without a window;
        // LayoutRow tests m_hWnd for that reason.
        if (!Editable(i)) continue;
        const DWORD button = kChildStyle | WS_TABSTOP | BS_NOTIFY;
        // The capture time gets no history button; the shot page puts its own edit button in that
        // place.
        if (i != kFieldCaptureTime) {
            d.history_buttons[i].Create(kGlyphHistory, button, none, this, CMetadataDlg::kFirstHistory + i);
            d.history_buttons[i].EnableWindow(!ImageFile::g_MetadataModsHistory.GetItems(kMetadataFields[i].slot).empty());
            d.tooltip.AddTool(&d.history_buttons[i], DictText(L"IDS_HISTORY").c_str());
        }
        d.reset_buttons[i].Create(kGlyphReset, button, none, this, CMetadataDlg::kFirstReset + i);
        d.tooltip.AddTool(&d.reset_buttons[i], DictText(L"IDS_RESET").c_str());
    }
    return TRUE;
}

// The controls notify their parent, which is the page. Passing the message on unchanged lets the
// dialog handle both pages in one OnCommand, so control ids must be unique across the pages.
BOOL CMetadataChildWnd::OnCommand(WPARAM wParam, LPARAM lParam) {
    dialog->SendMessage(WM_COMMAND, wParam, lParam);
    return TRUE;
}

HBRUSH CMetadataChildWnd::OnCtlColor(CDC* dc, CWnd* wnd, UINT ctl_color) {
    if (HBRUSH brush = dialog->OnPageCtlColor(dc, wnd, ctl_color)) return brush;
    return CBaseWnd::OnCtlColor(dc, wnd, ctl_color);
}

// The widest label of the page, so that the edits of its rows start at one left edge.
int CMetadataChildWnd::LabelWidth() {
    int width = 0;
    for (int i = first_field; i <= last_field; ++i)
        width = std::max(width, CalcCtrlTextWidth(&dialog->labels[i], nullptr, nullptr, 0));
    return width;
}

// Editable rows keep two button squares and a gap free at the right. With cx 500, h 24, g 4 and l
// 100, the edit starts at 104 and is 344 wide, up to 448; the history button stands at 452 and the
// reset button at 476. Other rows let the edit run to cx.
void CMetadataChildWnd::LayoutRow(int field, int y, int edit_height, int cx, int l, ThemeFontSet* fs) {
    CMetadataDlg& d = *dialog;
    const int g = fs->metrics[4], h = fs->metrics[12];
    const bool editable = Editable(field);
    const int edit_right = editable ? cx - 2 * h - g : cx;
    const int label_height = edit_height < h ? edit_height : h;
    d.labels[field].MoveWindow(0, y, l, label_height, TRUE);
    d.edits[field].MoveWindow(l + g, y, std::max(0, edit_right - l - g), edit_height, TRUE);
    if (d.history_buttons[field].m_hWnd) {
        d.SetGlyphFont(&d.history_buttons[field], fs);
        d.history_buttons[field].MoveWindow(cx - 2 * h, y, h, h, TRUE);
    }
    if (d.reset_buttons[field].m_hWnd) {
        d.SetGlyphFont(&d.reset_buttons[field], fs);
        d.reset_buttons[field].MoveWindow(cx - h, y, h, h, TRUE);
    }
}

BOOL CMetadataShotInfoWnd::CreateChildren(ThemeFontSet* fs, const ThemeColorTable* colors) {
    // The range goes in before the base call, which loops over it. The description page gets its
    // range from OnInitDialog instead.
    first_field = 0;
    last_field = kFirstDescField - 1;
    if (!CMetadataChildWnd::CreateChildren(fs, colors)) return FALSE;
    capture_button.Create(kGlyphEdit, kChildStyle | WS_TABSTOP | BS_NOTIFY, RECT{0, 0, 0, 0}, this,
                          CMetadataDlg::kCaptureEdit);
    dialog->tooltip.AddTool(&capture_button, EditButtonTip().c_str());
    return TRUE;
}

void CMetadataShotInfoWnd::LayoutChildren(int cx, int, ThemeFontSet* fs) {
    // A layout can be asked for before the children exist; this button is made last on the page,
    // so its window stands for all of them.
    if (!capture_button.m_hWnd) return;
    const int g = fs->metrics[4], h = fs->metrics[12], c = fs->metrics[15];
    const int l = LabelWidth();
    LayoutRow(0, 0, h, cx, l, fs);
    LayoutRow(1, h + g, 3 * h, cx, l, fs);
    // The capture time: label and text as high as the text, centred in the row.
    const int row = 4 * h + 2 * g;
    LayoutRow(kFieldCaptureTime, row + (h - c) / 2, c, cx, l, fs);
    // LayoutRow has put this button at the lowered text position; it is moved back to the top of
    // the row to line up with the edit button. With h 24 and c 16 the text sits 4 lower than the
    // buttons.
    dialog->reset_buttons[kFieldCaptureTime].MoveWindow(cx - h, row, h, h, TRUE);
    dialog->SetGlyphFont(&capture_button, fs);
    capture_button.MoveWindow(cx - 2 * h, row, h, h, TRUE);
    int y = row + h + g;
    for (int i = kFieldCaptureTime + 1; i < kFirstDescField; ++i, y += h) LayoutRow(i, y + (h - c) / 2, c, cx, l, fs);
}

void CMetadataDescWnd::LayoutChildren(int cx, int, ThemeFontSet* fs) {
    if (!dialog || !dialog->edits[last_field].m_hWnd) return;
    const int g = fs->metrics[4], h = fs->metrics[12];
    // Edit heights in control heights, one entry for each field from kFirstDescField on. They add
    // up to 17 with 8 gaps between them, the page height LayoutControls gives; a change here needs
    // the same change there.
    static constexpr int kHeights[] = {1, 1, 3, 1, 1, 1, 1, 5, 3};
    const int l = LabelWidth();
    int y = 0;
    for (int i = kFirstDescField; i < kMetadataFieldCount; ++i) {
        const int height = kHeights[i - kFirstDescField] * h;
        LayoutRow(i, y, height, cx, l, fs);
        y += height + g;
    }
}

// ---- the dialog ----

CMetadataDlg::CMetadataDlg(bool write, CWnd* parent) : CMetadataEditUI(parent), write_files(write ? 1 : 0) {}

// Merges the records field by field against the first one. A null or empty list leaves empty
// values and a file count of 0. Calling it again starts afresh, dropping earlier values, the
// unwritten list and the last result.
void CMetadataDlg::SetFiles(std::vector<ImageFile::IMAGE_FILE_DATA>* list) {
    captime_mixed = 0;
    files = list;
    file_count = list ? static_cast<int>(list->size()) : 0;
    unwritten.clear();
    for (int i = 0; i < file_count; ++i) unwritten.push_back(static_cast<size_t>(i));
    file_data.CopyFrom(MetadataDlgData());
    first_capture = {};
    MetadataDlgData one;
    for (int i = 0; i < file_count; ++i) {
        ImageFile::METADATA_CAPTIME capture{};
        FillMetadataDlgData((*list)[i], one, capture);
        if (i == 0) {
            first_capture = capture;
            file_data.CopyFrom(one);
            continue;
        }
        // Capture times compared by their fields, not their bytes.
        if (capture != first_capture) captime_mixed = 1;
        for (int f = 0; f < kMetadataFieldCount; ++f) {
            if (f == kFieldCaptureTime) continue;
            // Once a field holds the hint, later files cannot bring a value back: with "A", "B",
            // "A" the second file sets the hint and the third differs from the hint. The text is
            // assigned directly, without SetText, so that it stays exactly what MixedHint()
            // returns.
            if (!one.values[f]->Equals(*file_data.values[f])) file_data.values[f]->text = MixedHint();
        }
    }
    baseline.CopyFrom(file_data);
    has_changes = 0;
    for (auto* item : result) item->Reset();
}

// Counts the files still to write only after a partly successful Save: with 10 files and 3
// unwritten, the title carries 3 and 10. Before a Save both counts are equal, and the plain title
// or the one with the file count is used.
std::wstring CMetadataDlg::Title() const {
    const std::wstring base = DictText(L"IDS_METADATA");
    if (unwritten.size() != static_cast<size_t>(file_count) && !unwritten.empty())
        return localization::dictionary::LookupFormat(L"IDS_METADATA_UNWRITTEN_TITLE",
                                                      {base, static_cast<int>(unwritten.size()), file_count});
    if (file_count > 1) return localization::FormatText(L"%s (%d)", {base, file_count});
    return base;
}

BOOL CMetadataDlg::OnInitDialog() {
    CMetadataEditUI::OnInitDialog();
    SetWindowText(Title());
    // Needed before the pages are created, as their labels are built from these titles.
    for (int i = 0; i < kMetadataFieldCount; ++i) titles[i] = MetadataFieldTitle(i);
    changed.fill(0);
    date_dlg.committed = baseline.change;
    date_dlg.reference = first_capture;

    const RECT none{0, 0, 0, 0};
    shot_page.Create(this, kShotPage);
    desc_page.first_field = kFirstDescField;
    desc_page.last_field = kMetadataFieldCount - 1;
    desc_page.Create(this, kDescPage);
    const DWORD button = kChildStyle | WS_TABSTOP | BS_NOTIFY;
    // Save starts disabled, and its missing window also keeps OnFieldChanged quiet while the pages
    // fill their edits.
    save_button.Create(DictText(write_files ? L"IDS_SAVE" : L"IDS_OK").c_str(), button | WS_DISABLED, none, this, kSave);
    cancel_button.Create(DictText(L"IDS_CANCEL").c_str(), button, none, this, IDCANCEL);
    warning_label.Create(DictText(L"IDS_MSG_OPERATION_CANNOT_UNDONE").c_str(),
                         (write_files ? kLabelStyle : kLabelStyle & ~WS_VISIBLE) | SS_LEFT, none, this, 0xFFFF);
    // Made after the pages: a new window goes below its siblings, and the pages lie on it.
    tab.Create(kChildStyle | WS_TABSTOP | TCS_FOCUSONBUTTONDOWN, none, this, kTab);
    tab.InsertItem(0, localization::FormatText(L"    %s    ", {DictText(L"IDS_METADATA_CATEGORY_SHOTINFO")}).c_str());
    tab.InsertItem(1, localization::FormatText(L"    %s    ", {DictText(L"IDS_METADATA_ITEM_DESC")}).c_str());
    ShowPage(0);
    LayOutAndCentre(*this, &cancel_button);
    // FALSE tells Windows that the focus has already been set, here on Cancel.
    return FALSE;
}

// Both pages lie in the same place, so one is hidden whenever the other is shown. The tab is set
// only if it differs, as after a click it already has the selection.
void CMetadataDlg::ShowPage(int index) {
    shot_page.ShowWindow(index == 0 ? SW_SHOW : SW_HIDE);
    desc_page.ShowWindow(index == 1 ? SW_SHOW : SW_HIDE);
    if (tab.GetCurSel() != index) tab.SetCurSel(index);
}

void CMetadataDlg::LayoutControls(int cx, int cy, ThemeFontSet* fs) {
    if (!cancel_button.m_hWnd) return;
    if (dpi_change) SetWndTreeFont(this, TRUE);
    const int m = fs->metrics[11], g = fs->metrics[4], h = fs->metrics[12], b = fs->metrics[13];
    const int p = fs->ScaleX(500);
    const int width = p + 4 * m, height = 20 * h + 8 * g + 6 * m;
    // The dialog has one fixed client size for a given font and DPI. At another size it is resized
    // first and nothing is placed. Below the preset row, tabs, buttons and margins take 19h + 8g +
    // 4m of the height, leaving h + 2m for that row.
    if (cx != width || cy != height) {
        SetWindowClientSize(this, width, height);
        return;
    }
    const int t = LayoutPresetRow(CalcCtrlTextWidth(&preset_label, nullptr, nullptr, 0), width - m, fs);
    tab.MoveWindow(m, t, p + 2 * m, 8 * g + 18 * h + 2 * m, TRUE);
    // The pages go below the tabs, whatever height the tab row takes in the font.
    RECT area{m, t, m + p + 2 * m, t + 8 * g + 18 * h + 2 * m};
    tab.AdjustRect(FALSE, &area);
    const int page_top = std::max(static_cast<int>(area.top) + m / 2, t + m + h);
    for (CWnd* page : std::initializer_list<CWnd*>{&shot_page, &desc_page}) page->MoveWindow(2 * m, page_top, p, 8 * g + 17 * h, TRUE);
    const int y = t + 8 * g + 18 * h + 3 * m;
    cancel_button.MoveWindow(width - m - b, y, b, h, TRUE);
    save_button.MoveWindow(width - m - 2 * b - g, y, b, h, TRUE);
    warning_label.MoveWindow(m, y, std::max(0, width - m - 2 * b - g - m), h, TRUE);
}

// Works from the current texts at paint time, so no colour state is kept. Null hands the control
// back to the page's default colouring.
HBRUSH CMetadataDlg::OnPageCtlColor(CDC* dc, CWnd* wnd, UINT) {
    // Labels of fields to be deleted in red; the mixed hint in grey.
    for (int i = 0; i < kMetadataFieldCount; ++i) {
        if (!edits[i].m_hWnd || !Editable(i)) continue;
        if (wnd == &labels[i] && i != kFieldCaptureTime && edits[i].GetWindowText().empty() &&
            !baseline.values[i]->text.empty())
            return FieldTextColor(dc, 3, grey_brush_);
        if (wnd == &edits[i] && edits[i].GetWindowText() == MixedHint()) return FieldTextColor(dc, 2, grey_brush_);
    }
    return nullptr;
}

void CMetadataDlg::SetFieldText(int field, const std::wstring& text) {
    // The edit reports the change (EN_CHANGE), which OnFieldChanged looks at.
    edits[field].SetWindowText(DisplayText(text));
}

// Updates the field's changed flag and the Save button. Texts are compared as displayed, because
// the edit holds DisplayText output and a raw comparison could report an untouched field as
// changed.
void CMetadataDlg::OnFieldChanged(UINT edit_id) {
    if (!save_button.m_hWnd) return;
    // An id below kFirstEdit wraps round in the unsigned subtraction and turns negative in the
    // cast: 1999 gives -1, which the next test rejects.
    const int field = static_cast<int>(edit_id - kFirstEdit);
    if (field < 0 || field >= kMetadataFieldCount) return;
    const std::wstring text = edits[field].GetWindowText();
    bool equal;
    // The creator list and the keywords are compared as parsed values rather than as typed text.
    // scratch is only working space here, and GetModifications overwrites it too.
    if (field == 0 || field == 23) {
        scratch.values[field]->SetText(text);
        equal = scratch.values[field]->Equals(*baseline.values[field]);
    } else {
        equal = text == DisplayText(baseline.values[field]->text);
    }
    changed[field] = equal ? 0 : 1;
    const bool any = std::any_of(changed.begin(), changed.end(), [](int c) { return c != 0; });
    save_button.EnableWindow(any || !SameCapTimeModify(date_dlg.committed, baseline.change));
    // The label's colour depends on whether the edit is empty, so it has to be repainted with the
    // text.
    labels[field].Invalidate();
    SelectCustomPreset();
}

// With equal capture times the corrected time is shown, otherwise a summary of the change or the
// mixed hint. The change is applied to a copy of first_capture, so repeated corrections do not add
// up. OnCommand ignores EN_CHANGE from this edit, hence the Save state is worked out here as well.
void CMetadataDlg::RefreshCaptureTime() {
    std::wstring text;
    if (captime_mixed) {
        if (!FormatCapTimeModifySummary(date_dlg.committed, text)) text = MixedHint();
    } else {
        ImageFile::METADATA_CAPTIME corrected = first_capture;
        ImageFile::ApplyCapTimeModify(corrected, date_dlg.committed);
        std::string narrow;
        ImageFile::FormatCaptureTime(narrow, corrected);
        text.assign(narrow.begin(), narrow.end());
    }
    edits[kFieldCaptureTime].SetWindowText(text);
    const bool any = std::any_of(changed.begin(), changed.end(), [](int c) { return c != 0; });
    save_button.EnableWindow(any || !SameCapTimeModify(date_dlg.committed, baseline.change));
}

// Compares with file_data only, so data may be baseline or scratch but not file_data itself. The
// capture-time text is skipped, because the change lives in date_dlg.committed.
bool CMetadataDlg::CollectEdits(MetadataDlgData& data) {
    bool differs = false;
    for (int i = 0; i < kMetadataFieldCount; ++i) {
        if (!edits[i].m_hWnd) continue;
        std::wstring text = edits[i].GetWindowText();
        // A name shown with U+FFFD and left alone keeps its bytes.
        if (text == DisplayText(file_data.values[i]->text)) text = file_data.values[i]->text;
        if (i != kFieldCaptureTime) data.values[i]->SetText(text);
        if (i != kFieldCaptureTime && !data.values[i]->Equals(*file_data.values[i])) differs = true;
    }
    data.change = date_dlg.committed;
    if (!SameCapTimeModify(data.change, file_data.change)) differs = true;
    return differs;
}

void CMetadataDlg::BuildEditSet(const MetadataDlgData& data, ImageFile::MetadataModifyItems& items) {
    // Clears what an earlier call left, since fields without a difference are skipped below and
    // would otherwise keep their old edit.
    for (auto* item : items) item->Reset();
    for (int i = 0; i < kMetadataFieldCount; ++i) {
        const int slot = kMetadataFields[i].slot;
        if (slot < 0) continue;
        if (slot == ImageFile::MODIFY_CAPTIME) {
            auto* item = static_cast<ImageFile::MetadataModifyCapTime*>(items[slot]);
            item->change = data.change;
            item->enabled = data.change.flags != 0;
            continue;
        }
        const std::wstring& text = data.values[i]->text;
        // A field left as the files have it carries nothing: an untouched empty field is
        // no removal (a preset made from the dialog would offer it as one).
        if (text == MixedHint() || data.values[i]->Equals(*file_data.values[i])) continue;
        auto* item = static_cast<ImageFile::MetadataModifyString*>(items[slot]);
        item->value->SetText(text);
        // A field emptied or left with blanks only is removed from the files. That includes a
        // mixed field: clearing the hint differs from the loaded text and so removes the field
        // everywhere.
        item->deleteField = TrimmedFieldText(text).empty();
        if (item->deleteField) item->value->Clear();
        item->enabled = true;
    }
}

void CMetadataDlg::GetModifications(ImageFile::MetadataModifyItems& items) {
    CollectEdits(scratch);
    BuildEditSet(scratch, items);
}

// Only active items of the preset touch the dialog; other fields keep their present text. A null
// preset changes nothing and gives false.
bool CMetadataDlg::ApplyPreset(const CMetadataEditPreset* preset) {
    if (!preset) return false;
    for (int i = 0; i < kMetadataFieldCount; ++i) {
        const int slot = kMetadataFields[i].slot;
        if (slot < 0 || !preset->items[slot]->IsActive()) continue;
        if (slot == ImageFile::MODIFY_CAPTIME) {
            date_dlg.committed = static_cast<const ImageFile::MetadataModifyCapTime*>(preset->items[slot])->change;
            RefreshCaptureTime();
            continue;
        }
        const auto* item = static_cast<const ImageFile::MetadataModifyString*>(preset->items[slot]);
        SetFieldText(i, item->deleteField ? std::wstring() : std::wstring(item->GetValueText()));
        // Called directly because a standard multi-line edit sends no EN_CHANGE when its text is
        // set by program.
        OnFieldChanged(kFirstEdit + i);
    }
    return true;
}

void CMetadataDlg::OnCancel() { EndDialog(IDCANCEL); }

BOOL CMetadataDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
    const UINT id = LOWORD(wParam), code = HIWORD(wParam);
    // The id ranges adjoin with 25 ids each: keywords, field 23, has edit 2023, reset 2048 and
    // history 2073. More fields would need new bases.
    if (id >= kFirstEdit && id < kFirstEdit + kMetadataFieldCount) {
        const int field = static_cast<int>(id - kFirstEdit);
        if (code == EN_CHANGE && field != kFieldCaptureTime) OnFieldChanged(id);
        if (code == EN_KILLFOCUS && Editable(field) && field != kFieldCaptureTime) {
            // The typed text in its normal form (keywords sorted, no duplicates).
            auto* item = static_cast<ImageFile::MetadataModifyString*>(working[kMetadataFields[field].slot]);
            const std::wstring typed = edits[field].GetWindowText();
            if (typed != MixedHint()) {
                item->value->SetText(typed);
                // The text is set again only if normalising changed it, which spares a needless
                // change notice when focus merely passes through.
                if (item->value->text != typed) SetFieldText(field, item->value->text);
            }
        }
        return TRUE;
    }
    if (id >= kFirstReset && id < kFirstReset + kMetadataFieldCount && code == BN_CLICKED) {
        const int field = static_cast<int>(id - kFirstReset);
        if (field == kFieldCaptureTime) {
            date_dlg.committed = file_data.change;
            edits[field].SetWindowText(DisplayText(file_data.values[field]->text));
            RefreshCaptureTime();
        } else {
            SetFieldText(field, file_data.values[field]->text);
        }
        return TRUE;
    }
    if (id >= kFirstHistory && id < kFirstHistory + kMetadataFieldCount && code == BN_CLICKED) {
        const int field = static_cast<int>(id - kFirstHistory);
        std::wstring picked;
        if (PickFromHistory(&history_buttons[field], kMetadataFields[field].slot, picked)) SetFieldText(field, picked);
        return TRUE;
    }
    if (id == kCaptureEdit && code == BN_CLICKED) {
        if (date_dlg.DoModal() == IDOK) {
            RefreshCaptureTime();
            SelectCustomPreset();
        }
        return TRUE;
    }
    if (id == kResetButton && code == BN_CLICKED) {
        date_dlg.committed = file_data.change;
        for (int i = 0; i < kMetadataFieldCount; ++i) {
            // Measured against baseline, which holds the last edits tried after a failed Save;
            // going back to the files' values then counts as a change. Right after opening both
            // are equal and the flags become 0.
            changed[i] = file_data.values[i]->Equals(*baseline.values[i]) ? 0 : 1;
            edits[i].SetWindowText(DisplayText(file_data.values[i]->text));
        }
        // Last, since it replaces the capture text set in the loop and settles the Save button
        // from the finished flags.
        RefreshCaptureTime();
        return TRUE;
    }
    // Save has its own id and OnOK is empty, so Enter in a single-line field, which arrives as
    // IDOK, does not save.
    if (id == kSave && code == BN_CLICKED) {
        OnSave();
        return TRUE;
    }
    return CMetadataEditUI::OnCommand(wParam, lParam);
}

BOOL CMetadataDlg::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) {
    const auto* header = reinterpret_cast<const NMHDR*>(lParam);
    if (header && header->idFrom == kTab && header->code == TCN_SELCHANGE) {
        ShowPage(tab.GetCurSel());
        return TRUE;
    }
    return CMetadataEditUI::OnNotify(wParam, lParam, result);
}

// The order matters: CollectEdits fills baseline, and BuildEditSet reads it to make result. The
// history is recorded before writing, so it gains the entries even if the files fail. When writing
// does not complete, the dialog stays open with the edits in place and the title is renewed from
// the unwritten list.
void CMetadataDlg::OnSave() {
    has_changes = CollectEdits(baseline) ? 1 : 0;
    BuildEditSet(baseline, result);
    RecordMetadataHistory(result);
    if (!write_files) {
        EndDialog(IDOK);
        return;
    }
    if (WriteMetadataIntoFiles(*this)) {
        EndDialog(IDOK);
        return;
    }
    SetWindowText(Title());
}

}  // namespace LVCTRL
