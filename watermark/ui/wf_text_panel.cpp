/*
 * Keeps the selected text layer and its controls in step, in both directions. UpdateRowVisibility
 * writes the layer into the controls. The handlers write a user's choice into the layer, then call
 * RefreshState and OnAdjusted, and then record a history step. Typing takes a longer way: a timer
 * restarted by each edit leads to TakeText, and the step waits until the text box loses the focus.
 * The file-information menu and its token table share one command numbering, and what the panel
 * doesn't handle goes to CVectorWMPanel.
 */
#include "watermark/ui/wf_text_panel.h"

#include <algorithm>
#include <ctime>

#include "platform/paint/font_map.h"
#include "platform/paint/qt_text.h"
#include "platform/window/menu.h"
#include "ui/controls/control_messages.h"
#include "ui/framework/layout_helpers.h"
#include "watermark/history/wf_operations.h"
#include "watermark/render/file_info.h"
#include "watermark/ui/wf_history_panel.h"

namespace WatermarkFrame {

namespace {

constexpr WF_ROW_RANGE kSpacingRow = {L"IDS_WATERMARKEPANEL_SPACING", -50, 100, 5, 2};
// Parallel to kSymbols: button i shows image i and inserts symbol i, so the two orders must change
// together.
constexpr const wchar_t* kSymbolImages[3] = {L"symbol_copyright", L"symbol_registermark", L"symbol_trademark"};
constexpr const wchar_t* kSymbols[3] = {L"\u00A9", L"\u00AE", L"\u2122"};
// The index is the value kept in layer->align, 0 to 2, and also the offset from kFirstAlignId.
constexpr const wchar_t* kAlignImages[3] = {L"align_left", L"align_center", L"align_right"};
constexpr const wchar_t* kAlignKeys[3] = {L"IDS_LEFT", L"IDS_CENTER", L"IDS_RIGHT"};
constexpr const wchar_t* kDirectionImages[2] = {L"text_hori", L"text_vert"};
constexpr const wchar_t* kDirectionKeys[2] = {L"IDS_HORIZONTAL", L"IDS_VERTICAL"};
// The index is the number stored in layer->style, so 1 is bold. Reordering the entries would
// change what existing layers show.
constexpr const wchar_t* kStyleKeys[4] = {L"IDS_WATERMARKEPANEL_REGULAR", L"IDS_WATERMARKEPANEL_BOLD",
                                          L"IDS_WATERMARKEPANEL_ITALIC", L"IDS_WATERMARKEPANEL_BOLDITALIC"};

// Commands 1-39 of the file-information menu, in command order.
constexpr const wchar_t* kTokens[39] = {
    L"{(FILE)}", L"{(FOLDER)}", L"{(OUTFILE)}", L"{(OUTFOLDER)}", L"{(TITLE)}", L"{(DESC)}", L"{(CREATOR)}",
    L"{(COPYRIGHT)}", L"{(MAKE)}", L"{(MODEL)}", L"{(LENS)}",
    L"{(Y)}-{(M)}-{(D)}", L"{(Y)}-{(MM)}-{(DD)}", L"{(Y)}/{(M)}/{(D)}", L"{(Y)}/{(MM)}/{(DD)}",
    L"{(M)}-{(D)}-{(Y)}", L"{(MM)}-{(DD)}-{(Y)}", L"{(M)}/{(D)}/{(Y)}", L"{(MM)}/{(DD)}/{(Y)}",
    L"{(MMM)} {(D)}, {(Y)}", L"{(MMMM)} {(D)}, {(Y)}", L"{(D)} {(MMM)}, {(Y)}", L"{(D)} {(MMMM)}, {(Y)}",
    L"{(w)}, {(MMM)} {(D)}, {(Y)}", L"{(W)}, {(MMMM)} {(D)}, {(Y)}", L"{(w)}, {(D)} {(MMM)}, {(Y)}",
    L"{(W)}, {(D)} {(MMMM)}, {(Y)}",
    L"{(h)}:{(m)}:{(s)} {(AP)}", L"{(H)}:{(m)}:{(s)}", L"{(hh)}:{(mm)}:{(ss)} {(AP)}", L"{(HH)}:{(mm)}:{(ss)}",
    L"{(+hh)}", L"{(+hhmm)}", L"{(+hh:mm)}",
    L"{(FOCLEN)}", L"{(APERT)}", L"{(EXPO)}", L"{(ISO)}", L"{(FOCLEN)} {(APERT)} {(EXPO)} {(ISO)}"};

// Captions for commands 5-11: entry 0 belongs to command 5, whose token is {(TITLE)}.
constexpr const wchar_t* kItemKeys[7] = {L"IDS_METADATA_ITEM_TITLE", L"IDS_METADATA_ITEM_DESC",
                                         L"IDS_METADATA_ITEM_CREATOR", L"IDS_METADATA_ITEM_COPYRIGHT",
                                         L"IDS_METADATA_ITEM_MAKE", L"IDS_METADATA_ITEM_MODEL",
                                         L"IDS_METADATA_ITEM_LENS"};
// Captions for commands 35-39. The last one inserts the four tokens before it in one go.
constexpr const wchar_t* kShotKeys[5] = {L"IDS_METADATA_ITEM_FOCALLENGTH", L"IDS_METADATA_ITEM_APERTURE",
                                         L"IDS_METADATA_ITEM_EXPOSURE", L"IDS_METADATA_ITEM_ISO", L"IDS_ALL"};

// A submenu of dictionary items (or, with `now`, of the commands' tokens expanded with
// the present time) appended to the menu under the key's text.
void AppendSubmenu(CMenu& menu, const wchar_t* key, UINT first, UINT last, const wchar_t* const* item_keys,
                   const FILE_INFO* now) {
    CMenu sub;
    // Without a popup the submenu is simply left out and the rest of the menu still gets built.
    if (!sub.CreatePopupMenu()) return;
    for (UINT command = first; command <= last; ++command) {
        std::wstring text;
        if (now) {
            // Commands count from 1 and the table from 0, so command 12 reads kTokens[11]. The
            // entry shows the expanded text, while choosing it inserts the raw token.
            text = kTokens[command - 1];
            WFExpandFileInfoTokens(text, *now);
        } else {
            text = WFText(item_keys[command - first]);
        }
        sub.AppendMenu(MF_STRING, command, text.c_str());
    }
    // Detach gives up the handle, since the popup now belongs to the parent menu. Otherwise sub's
    // destructor would destroy it on return.
    menu.AppendMenu(MF_POPUP, reinterpret_cast<UINT_PTR>(sub.Detach()), WFText(key));
}

// The present local date, time and zone as the date entries show them.
FILE_INFO PresentTime() {
    FILE_INFO info;
    const std::time_t t = std::time(nullptr);
    std::tm local{};
    // If the time can't be converted, the entries are expanded from a FILE_INFO that has no date
    // set here.
    if (!localtime_r(&t, &local)) return info;
    SYSTEMTIME now{};
    // tm_year counts from 1900 and tm_mon from 0, while SYSTEMTIME holds the full year and months
    // 1-12: 124 and 0 become 2024 and 1.
    now.wYear = WORD(local.tm_year + 1900);
    now.wMonth = WORD(local.tm_mon + 1);
    now.wDay = WORD(local.tm_mday);
    // No shift here: both structures count weekdays from Sunday as 0.
    now.wDayOfWeek = WORD(local.tm_wday);
    now.wHour = WORD(local.tm_hour);
    now.wMinute = WORD(local.tm_min);
    now.wSecond = WORD(local.tm_sec);
    WFFormatFileInfoDateTime(info, now, true);
    // tm_gmtoff is in seconds east of UTC and is passed on in minutes: 19800 becomes 330, for
    // +05:30.
    WFFormatFileInfoTimeZone(info, int(local.tm_gmtoff / 60));
    return info;
}

}  // namespace

// Checks the range before indexing: 0 or 40 gives an empty string, which WindowProc takes as
// nothing to insert.
const wchar_t* CTextWMPanel::FileInfoToken(UINT command) {
    return command >= 1 && command <= 39 ? kTokens[command - 1] : L"";
}

// The command numbers handed out here are the ones FileInfoToken looks up, so a change to the
// ranges must go together with a change to kTokens.
void CTextWMPanel::FillFileInfoMenu(CMenu& menu) {
    static const wchar_t* const kOriginalOutput[2] = {L"IDS_ORIGINAL", L"IDS_OUTPUT"};
    // Original and output are commands 1 and 3 for the file, 2 and 4 for the folder.
    for (int folder = 0; folder < 2; ++folder) {
        CMenu sub;
        if (!sub.CreatePopupMenu()) return;
        // Folder 1 with output 1 gives 1 + 1 + 2 = 4, the command of {(OUTFOLDER)}.
        for (int output = 0; output < 2; ++output)
            sub.AppendMenu(MF_STRING, UINT(1 + folder + 2 * output), WFText(kOriginalOutput[output]));
        menu.AppendMenu(MF_POPUP, reinterpret_cast<UINT_PTR>(sub.Detach()),
                        WFText(folder ? L"IDS_WATERMARKEPANEL_FILEINFO_FOLDERNAME"
                                      : L"IDS_WATERMARKEPANEL_FILEINFO_FILENAME"));
    }
    for (UINT command = 5; command <= 11; ++command) menu.AppendMenu(MF_STRING, command, WFText(kItemKeys[command - 5]));
    // Taken once, so the date, time and zone submenus all show the same moment.
    const FILE_INFO now = PresentTime();
    AppendSubmenu(menu, L"IDS_DATE", 12, 27, nullptr, &now);
    AppendSubmenu(menu, L"IDS_TIME", 28, 31, nullptr, &now);
    AppendSubmenu(menu, L"IDS_TIMEZONE", 32, 34, nullptr, &now);
    // Shot data has no present value to show, so these entries get captions from the dictionary
    // instead of expanded tokens.
    AppendSubmenu(menu, L"IDS_METADATA_CATEGORY_SHOTINFO", 35, 39, kShotKeys, nullptr);
}

BOOL CTextWMPanel::CreateChildren(ThemeFontSet* fs, const ThemeColorTable* colors) {
    if (!CVectorWMPanel::CreateChildren(fs, colors)) return FALSE;
    // The controls start left of the visible area and stay there until LayoutChildren places them.
    const RECT away{-100, 0, -10, 10};
    const DWORD label_style = SS_RIGHT | SS_CENTERIMAGE;
    if (!file_info.Create(WFText(L"IDS_WATERMARKEPANEL_FILEINFO"), away, this, kFileInfoId)) return FALSE;
    file_info.drop_down = 1;
    file_info.focus_target = &text_box;
    for (int i = 0; i < 3; ++i) {
        if (!symbols[i].Create(kSymbolImages[i], away, this, kFirstSymbolId + UINT(i))) return FALSE;
        symbols[i].focus_target = &text_box;
    }
    // ES_WANTRETURN makes Enter start a new line instead of pressing a dialog's default button.
    // ES_NOHIDESEL keeps the selection visible while another control has the focus.
    if (!text_box.Create(ES_MULTILINE | ES_WANTRETURN | ES_AUTOVSCROLL | ES_AUTOHSCROLL | WS_VSCROLL | WS_HSCROLL |
                             ES_NOHIDESEL | WS_TABSTOP | WS_BORDER | WS_VISIBLE,
                         away, this, kTextId) ||
        !font_label.Create(WFText(L"IDS_WATERMARKEPANEL_FONT"), label_style, away, this, 0xFFFF) ||
        !font.Create(away, this, kFontId) ||
        !style_label.Create(WFText(L"IDS_STYLE"), label_style, away, this, 0xFFFF) ||
        !style.Create(away, this, kStyleId) ||
        !align_label.Create(WFText(L"IDS_ALIGN"), label_style, away, this, 0xFFFF))
        return FALSE;
    for (int i = 0; i < 3; ++i)
        if (!aligns[i].Create(kAlignImages[i], away, this, kFirstAlignId + UINT(i))) return FALSE;
    // Relies on kVerticalId being kHorizontalId + 1, as OnCommand tells the two buttons apart by
    // these ids.
    for (int i = 0; i < 2; ++i)
        if (!directions[i].Create(kDirectionImages[i], away, this, kHorizontalId + UINT(i))) return FALSE;
    // Each WS_GROUP starts a new radio group. Without them, checking a direction would clear the
    // alignment; the one on the spacing label below ends the direction group.
    aligns[0].ModifyStyle(0, WS_GROUP);
    directions[0].ModifyStyle(0, WS_GROUP);
    // The id one above this is what OnValueChanged and WFGetControlOperation compare with for the
    // spacing row.
    UINT id = kSpacingSliderId;
    if (!WFCreateSliderRows(&spacing, &kSpacingRow, 1, this, &id)) return FALSE;
    spacing.label.ModifyStyle(0, WS_GROUP);
    for (int i = 0; i < 3; ++i) WFSetToolTip(aligns[i], kAlignKeys[i]);
    for (int i = 0; i < 2; ++i) WFSetToolTip(directions[i], kDirectionKeys[i]);
    font.auto_size = style.auto_size = 1;
    // Added in the order of kStyleKeys, so the combo's selected index can be stored as the style
    // directly.
    for (const wchar_t* key : kStyleKeys) style.AddString(WFText(key), 0, false);
    // Has to come after the spacing row is created, because the method returns early while that
    // row's edit has no window.
    UpdateRowVisibility();
    return TRUE;
}

// Nine rows: one for the file-information button and symbols, four for the text box, and one each
// for font, style, alignment and spacing. With R 20, gap 4 and margin 6 this adds 180 + 20 + 6 =
// 206 to the colour rows' height. It must agree with LayoutChildren.
int CTextWMPanel::CalcHeight(ThemeFontSet* fs) {
    const int R = fs->metrics[3], gap = fs->metrics[4], margin = fs->metrics[5];
    return CVectorWMPanel::CalcHeight(fs) + 9 * R + 5 * gap + margin;
}

void CTextWMPanel::LayoutChildren(int cx, int cy, ThemeFontSet* fs) {
    CVectorWMPanel::LayoutChildren(cx, cy, fs);
    const int R = fs->metrics[3], gap = fs->metrics[4], margin = fs->metrics[5], label = fs->metrics[8];
    const int column = margin + label + 2 * gap, right = cx - margin;
    // Layout runs often, so the font is set only when the box doesn't have it yet.
    if (text_box.GetFont() != &fs->gdi_fonts[5]) text_box.SetFont(&fs->gdi_fonts[5]);
    int y = 0;
    file_info.MoveWindow(right - fs->ScaleX(50), y, fs->ScaleX(50), R, TRUE);
    // The fitted width is needed before the symbols can be placed, as they end one gap left of
    // this button.
    const int info_width = file_info.FitToText(fs, FALSE, fs->ScaleX(50), std::max(fs->ScaleX(50), right - margin));
    // Runs from the last symbol to the first, moving left by R each time, so they still read 0, 1,
    // 2 from left to right.
    for (int i = 2, x = right - info_width - gap - R; i >= 0; --i, x -= R) symbols[i].MoveWindow(x, y, R, R, TRUE);
    y += R + gap;
    text_box.MoveWindow(margin, y, std::max(1, right - margin), 4 * R, TRUE);
    y += 4 * R + gap;
    // A very narrow panel could make this zero or negative, hence the floor of 1.
    const int widest = std::max(1, right - column);
    for (auto [caption, combo] : {std::pair<LVCTRL::CLabel*, LVCTRL::CMenuComboBox*>{&font_label, &font},
                                  {&style_label, &style}}) {
        caption->MoveWindow(margin, y, label, R, TRUE);
        combo->maximum_width = widest;
        combo->MoveWindow(column, y, widest, R, TRUE);
        combo->AutoSizeToText(fs, TRUE, widest);
        y += R + gap;
    }
    align_label.MoveWindow(margin, y, label, R, TRUE);
    int x = column;
    for (LVCTRL::CImageRadioButton& b : aligns) {
        b.MoveWindow(x, y, R, R, TRUE);
        x += R + gap;
    }
    // The loop has already left one gap after the last alignment button, so adding R - gap makes
    // the space between the two groups exactly R.
    x += R - gap;
    for (LVCTRL::CImageRadioButton& b : directions) {
        b.MoveWindow(x, y, R, R, TRUE);
        x += R + gap;
    }
    // The gap is taken off because the margin, not a row gap, separates the spacing row from the
    // colour rows.
    y = spacing.Layout(y + R + gap, cx) - gap;
    LayoutColorRows(y + margin, fs);
}

// Looks for the exact family first, and only then for the one the font mapping gives for it. The
// layer isn't touched in either case.
void CTextWMPanel::ShowFont(const std::wstring& name) {
    if (font.groups.empty()) return;
    const LVCTRL::CComboBoxStringGroup& families = font.groups[0];
    auto found = std::find(families.begin(), families.end(), name);
    if (found == families.end()) {
        const std::wstring mapped = platform::paint::FromQString(platform::paint::MapFontFamily(name));
        found = std::find(families.begin(), families.end(), mapped);
    }
    font.silent = 1;
    font.selected_group = found == families.end() ? -1 : 0;
    font.selected_index = found == families.end() ? -1 : int64_t(found - families.begin());
    font.ApplySelection();
    font.silent = 0;
    // Neither name is listed: the index is -1, so the layer's own family name is written into the
    // combo by hand.
    if (found == families.end()) {
        font.SetWindowText(name);
        font.InvalidateRect(nullptr, FALSE);
    }
}

void CTextWMPanel::UpdateRowVisibility() {
    CVectorWMPanel::UpdateRowVisibility();
    const WATERMARK_SETTINGS* layer = SelectedLayer();
    // Calls can come before creation is finished. The spacing row is created last, so once its
    // edit has a window the other controls exist too.
    if (!layer || layer->type != 1 || !spacing.edit.m_hWnd) return;
    std::wstring shown;
    text_box.GetWindowText(shown);
    // Setting the text again would lose the caret and selection. After TakeText both sides are
    // equal, so a refresh leaves the user's place in the text alone.
    if (shown != layer->text) {
        text_box.SetWindowText(layer->text);
        text_box.SetSel(-1, 0);
        text_box.SendMessage(EM_SCROLLCARET);
    }
    ShowFont(layer->font_name);
    // A style outside 0-3 leaves the combo as it is, and an equal one needs no new selection.
    if (layer->style >= 0 && layer->style < 4 && layer->style != style.selected_index) {
        style.silent = 1;
        style.selected_group = 0;
        style.selected_index = layer->style;
        style.ApplySelection();
        style.silent = 0;
    }
    // Values other than 1 and 2 show as left, so a stored 7 checks button 0 instead of reading
    // past the array.
    aligns[layer->align == 1 || layer->align == 2 ? layer->align : 0].SetCheck(1);
    directions[layer->vertical ? 1 : 0].SetCheck(1);
    spacing.slider.SetPos(layer->line_spacing);
}

// Writes the slider's position into the layer and nothing more. The history operation for the same
// control comes from WFGetControlOperation.
void CTextWMPanel::OnValueChanged(CWnd* control) {
    WATERMARK_SETTINGS* layer = SelectedLayer();
    if (layer && control->GetDlgCtrlID() == int(kSpacingSliderId + 1)) layer->line_spacing = spacing.slider.position;
    else CVectorWMPanel::OnValueChanged(control);
}

int CTextWMPanel::WFGetControlOperation(CWnd* control) {
    if (control && control->GetDlgCtrlID() == int(kSpacingSliderId + 1)) return WF_OP_WM_SPACING;
    return CVectorWMPanel::WFGetControlOperation(control);
}

void CTextWMPanel::TakeText() {
    WATERMARK_SETTINGS* layer = SelectedLayer();
    // Another layer selected meanwhile: the box's text is not the new one's.
    if (!layer || layers->selected != layer_at_focus) return;
    std::wstring shown;
    text_box.GetWindowText(shown);
    // The timer may have taken this text already. Returning here spares the focus loss a second
    // refresh.
    if (shown == layer->text) return;
    layer->text = shown;
    RefreshState();
    OnAdjusted();
}

// The focus must be set first: EN_SETFOCUS notes the selected layer and its text. With
// layer_at_focus still -1, TakeText would refuse the inserted text.
void CTextWMPanel::InsertText(const wchar_t* text) {
    if (!SelectedLayer()) return;
    text_box.SetFocus();
    text_box.ReplaceSel(text, TRUE);
}

void CTextWMPanel::OnTimer(UINT_PTR id) {
    if (id != kTypingTimer) return CVectorWMPanel::OnTimer(id);
    // Window timers repeat, so it is stopped to fire once per pause in typing.
    KillTimer(id);
    // If the box has lost the focus, EN_KILLFOCUS has already taken the text.
    if (GetFocus() == &text_box) TakeText();
}

BOOL CTextWMPanel::OnCommand(WPARAM wParam, LPARAM lParam) {
    const UINT id = LOWORD(wParam), code = HIWORD(wParam);
    WATERMARK_SETTINGS* layer = SelectedLayer();
    if (id == kTextId) {
        if (!layer) return TRUE;
        if (code == EN_UPDATE) {
            // Each edit starts the delay afresh: edits at 0, 150 and 300 ms lead to one copy at
            // about 500 ms.
            KillTimer(kTypingTimer);
            SetTimer(kTypingTimer, kTypingDelayMs);
        } else if (code == EN_SETFOCUS) {
            // Both values are what the focus loss compares with to decide whether there is a
            // history step.
            text_at_focus = layer->text;
            layer_at_focus = layers->selected;
        } else if (code == EN_KILLFOCUS) {
            // Takes the text at once instead of waiting for the timer, so the last keys typed
            // before leaving the box aren't lost.
            KillTimer(kTypingTimer);
            TakeText();
            // Compares with the text at focus gain, so typing a word and deleting it again records
            // nothing.
            if (layers->selected == layer_at_focus && layer->text != text_at_focus)
                WFRecordChange(WF_OP_WM_TEXT, std::wstring());
            // No layer has index -1, so TakeText does nothing until the box gets the focus again.
            layer_at_focus = -1;
        }
        return TRUE;
    }
    // Id 1003 gives index 1, the registered sign. The layer needn't be checked here, as InsertText
    // does that.
    if (id >= kFirstSymbolId && id < kFirstSymbolId + 3) {
        InsertText(kSymbols[id - kFirstSymbolId]);
        return TRUE;
    }
    if (!layer) return CVectorWMPanel::OnCommand(wParam, lParam);
    if (id == kFontId && code == CBN_SELCHANGE) {
        const std::wstring* chosen = font.SelectedString();
        // Choosing the family the layer already has is no change and makes no history step.
        if (chosen && *chosen != layer->font_name) {
            layer->font_name = *chosen;
            RefreshState();
            OnAdjusted();
            WFRecordChange(WF_OP_WM_FONT, *chosen);
        }
        return TRUE;
    }
    if (id == kStyleId && code == CBN_SELCHANGE) {
        if (style.selected_index >= 0 && style.selected_index != layer->style) {
            layer->style = int(style.selected_index);
            RefreshState();
            OnAdjusted();
            WFRecordChange(WF_OP_WM_STYLE, *style.SelectedString());
        }
        return TRUE;
    }
    // The button's offset is the stored value: id 1008 gives 1, centre.
    if (id >= kFirstAlignId && id < kFirstAlignId + 3) {
        layer->align = int(id - kFirstAlignId);
        RefreshState();
        OnAdjusted();
        WFRecordChange(WF_OP_WM_ALIGNMENT, WFText(kAlignKeys[layer->align]));
        return TRUE;
    }
    if (id == kHorizontalId || id == kVerticalId) {
        layer->vertical = id == kVerticalId ? 1 : 0;
        RefreshState();
        OnAdjusted();
        WFRecordChange(WF_OP_WM_DIRECTION, WFText(kDirectionKeys[layer->vertical]));
        return TRUE;
    }
    return CVectorWMPanel::OnCommand(wParam, lParam);
}

LRESULT CTextWMPanel::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    // The menu is filled anew on each request, so its date and time entries show the present
    // moment.
    if (message == WM_LV_BUTTON_FILLMENU) {
        if (auto* menu = reinterpret_cast<CMenu*>(lParam)) FillFileInfoMenu(*menu);
        return 0;
    }
    if (message == WM_LV_BUTTON_MENUCMD) {
        const wchar_t* token = FileInfoToken(UINT(wParam));
        if (*token) InsertText(token);
        return 0;
    }
    return CVectorWMPanel::WindowProc(message, wParam, lParam);
}

}  // namespace WatermarkFrame
