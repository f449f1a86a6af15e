/*
 * Runs the single colour dialog: it edits a colour as HSV, RGB and opacity and sends each change
 * live to the main window and to the button that opened it. Colour inputs update current_color
 * together with hue, saturation and value, then Refresh rewrites the controls that did not cause
 * the change; opacity inputs replace only the alpha and update their controls themselves.
 * update_source names the input in progress, and control events are handled only while it is
 * kIdle. g_dialog owns the dialog until it closes, after which Retire has the event loop delete
 * it.
 */
#include "ui/controls/color_dlg.h"

#include <QCoreApplication>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <memory>

#include "imageprocess/builtin_profiles.h"
#include "imageprocess/color_transform.h"
#include "platform/window/ui_loop.h"
#include "ui/controls/graph_messages.h"
#include "ui/framework/layout_helpers.h"
#include "ui/framework/system_texts.h"
#include "utils/color_math.h"
#include "utils/dictionary.h"
#include "utils/number_text.h"

namespace LVCTRL::ColorSelection {

namespace {

DWORD g_presets[9] = {0xFFC0C0C0, 0xFF404040, 0xFFFF0000, 0xFFFF8000, 0xFFFFFF00,
                      0xFF00FF00, 0xFF00FFFF, 0xFF0000FF, 0xFFFF00FF};
std::unique_ptr<CColorDlg> g_dialog;

// The ranges are contiguous because handlers turn an id into an index by subtraction. Swatches
// 1001 to 1003 are fixed and 1004 to 1012 are stored presets: id 1006 is swatches[5] and
// g_presets[2]. The six edits take 1013 to 1018.
constexpr UINT kFieldId = 1000, kFirstSwatch = 1001, kFirstStored = 1004, kLastSwatch = 1012;
constexpr UINT kFirstEdit = 1013, kOpacityBar = 1019, kOpacityEdit = 1020;
// In the order of the edits: H, S, V, R, G, B. Hue ends at 359 because 360 is the same angle as 0.
constexpr int kEditMax[6] = {359, 100, 100, 255, 255, 255};

std::wstring Text(const wchar_t* key) { return localization::dictionary::LookupText(key); }

// Rounds, but keeps both ends for the exact ends: with full 255, 0.001 gives 1 instead of 0, and
// 0.999 gives 254 although 254.745 rounds to 255. Fractions outside 0..1 are clamped to an end.
int LimitedRound(double fraction, int full) {
    const int v = static_cast<int>(std::nearbyint(std::clamp(fraction, 0.0, 1.0) * full));
    if (fraction > 0 && v < 1) return 1;
    if (fraction < 1 && v > full - 1) return full - 1;
    return v;
}

}  // namespace

int EightBit(double fraction) { return LimitedRound(fraction, 255); }
int Percent(double fraction) { return LimitedRound(fraction, 100); }
// Integer rounding in both directions, chosen so that a percentage survives the trip through
// alpha: 50 gives 12800 / 100 = 128, and 128 gives 12927 / 255 = 50. Alpha does not survive the
// reverse trip, as 256 values share 101 percentages.
int AlphaFromPercent(int percent) { return (std::clamp(percent, 0, 100) * 255 + 50) / 100; }
int PercentFromAlpha(int alpha) { return (std::clamp(alpha, 0, 255) * 100 + 127) / 255; }

int ColorDlgOpenFlag = 0;

DWORD* ColorDlgPresets() { return g_presets; }

// Entries are matched by position. With fewer than nine, the remaining presets keep their present
// colours; further ones are ignored, and a null element changes nothing.
void ReadColorDlgPresets(const TiXmlElement* element) {
    if (!element) return;
    int i = 0;
    for (const TiXmlElement* c = element->FirstChildElement("color"); c && i < 9; c = c->NextSiblingElement("color"))
        ReadColorElement(g_presets[i++], c);
}

// The caller owns the returned element, which owns its children. They are written in table order
// under the name that ReadColorDlgPresets looks for.
TiXmlElement* WriteColorDlgPresets() {
    auto* element = new TiXmlElement("colordlg_presets");
    for (DWORD color : g_presets) element->LinkEndChild(WriteColorElement(color, "color", true));
    return element;
}

CColorDlg* GetColorDlg() { return g_dialog.get(); }

CColorDlg* OpenColorDlgForButton(CColorButton* button) {
    if (g_dialog) {
        // One dialog at a time: the open one comes to the front and keeps its opener.
        if (g_dialog->m_hWnd) {
            g_dialog->ShowWindow(SW_SHOW);
            g_dialog->BringWindowToTop();
            g_dialog->SetForegroundWindow();
        }
        return g_dialog.get();
    }
    if (!button || !button->m_hWnd) return nullptr;
    CWnd* owner = button->GetTopLevelWnd();
    // The flag goes up before Create because OnInitDialog already sends a colour change, so its
    // receivers find the dialog marked as open. A failed Create takes back both the flag and the
    // object.
    ColorDlgOpenFlag = 1;
    g_dialog = std::make_unique<CColorDlg>(owner);
    g_dialog->owner_button = button->m_hWnd;
    // The button's colour becomes both the starting colour and the one that Cancel restores. The
    // dialog works in built-in profile 0 whatever profile the button has.
    const DWORD color = button->color;
    if (!g_dialog->Create(button->alpha_allowed != 0, &color, &ImageProcess::ColorProfile::GetBuiltinProfile(0), owner)) {
        g_dialog.reset();
        ColorDlgOpenFlag = 0;
        return nullptr;
    }
    g_dialog->ShowWindow(SW_SHOW);
    if (owner) owner->SendMessage(WM_LV_COLORDLG_OPENED, 0, 0);
    button->SendMessage(WM_LV_COLORDLG_OPENED, 0, 0);
    return g_dialog.get();
}

void SetColorDlgPickedColor(int red, int green, int blue) {
    CColorDlg* dlg = g_dialog.get();
    if (!dlg || !dlg->m_hWnd) return;
    // Beyond 0..255 a sample is at its end, not wrapped round to another colour.
    const auto sample = [](int v) { return static_cast<unsigned char>(std::clamp(v, 0, 255)); };
    unsigned char bgr[3] = {sample(blue), sample(green), sample(red)};
    // The sample comes from the screen, so it is converted from the monitor's profile to the
    // dialog's, the reverse of what a swatch does for painting. Without both profiles it is taken
    // as it is. The picked colour is opaque and so replaces an opacity set before.
    const auto& monitor = dlg->dpi_context.monitor_info->profile;
    if (monitor.IsValid() && dlg->profile.IsValid()) ImageProcess::ColorProfile::TransformColor(bgr, monitor, dlg->profile);
    dlg->SetCurrentColor(0xFF000000u | DWORD(bgr[2]) << 16 | DWORD(bgr[1]) << 8 | bgr[0]);
}

// ---- the dialog ----

CColorDlg::CColorDlg(CWnd* parent) : CBaseDialog(IDD, parent) {
    two_colors.alpha_allowed = 1;
    two_colors.split_mode = 2;
    for (auto& s : swatches) s.hand_cursor = 1;
}

CColorDlg::~CColorDlg() {
    closing_ = true;  // going with its object (the program's end): nothing to report
    if (m_hWnd) DestroyWindow();
}

BOOL CColorDlg::Create(bool opacity, const DWORD* color, const ImageProcess::ColorProfile::Profile* source, CWnd* parent) {
    // Everything OnInitDialog reads is stored before the window is created. The profile is closed
    // first, so source must not be the dialog's own.
    with_opacity = opacity;
    profile.Close();
    if (source) profile.CopyFrom(*source);
    original_color = current_color = color ? *color : 0xFF000000;
    return CDialog::Create(IDD, parent);
}

// Replaces the whole colour including alpha and rewrites all controls from it. While update_source
// is kWhole, change events raised by those writes are not taken for user input.
void CColorDlg::SetCurrentColor(DWORD argb) {
    update_source = kWhole;
    current_color = argb;
    ColorToHsv();
    Refresh(kWhole);
    update_source = kIdle;
}

BOOL CColorDlg::OnInitDialog() {
    CBaseDialog::OnInitDialog();
    SetWindowText(Text(L"IDS_COLORDLG_TITLE"));
    constexpr DWORD common = WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN;
    const RECT none{0, 0, 0, 0};
    // The children get the dialog's profile only if it is valid; a null pointer makes them show
    // colours unconverted.
    field.Create(0, 0, this, kFieldId, profile.IsValid() ? &profile : nullptr);
    current_label.Create(Text(L"IDS_COLORDLG_CURRENT").c_str(), common | SS_CENTER, none, this);
    original_label.Create(Text(L"IDS_ORIGINAL").c_str(), common | SS_CENTER, none, this);
    two_colors.Create(none, this, 0xFFFF, profile.IsValid() ? &profile : nullptr);
    // Split mode 2 paints previous_color on the left, so here that field holds the colour being
    // edited and color holds the original, matching the two labels above. The fields are set
    // directly because SetColor would make the original opaque.
    two_colors.color = original_color;
    two_colors.previous_color = current_color;

    const std::wstring use = Text(L"IDS_COLORDLG_TIP_USE_PRESET_COLOR");
    const std::wstring preset_tips[3] = {L"(" + Text(L"IDS_COLOR_WHITE") + L") " + use,
                                         L"(50% " + Text(L"IDS_COLOR_GRAY") + L") " + use,
                                         L"(" + Text(L"IDS_COLOR_BLACK") + L") " + use};
    const std::wstring stored_tip = use + L"\r\n" + Text(L"IDS_COLORDLG_TIP_SET_PRESET_COLOR");
    const DWORD preset_colors[3] = {0xFFFFFFFF, 0xFF808080, 0xFF000000};
    for (UINT i = 0; i < 12; ++i) {
        CColorButton& b = swatches[i];
        b.Create(none, this, kFirstSwatch + i, profile.IsValid() ? &profile : nullptr);
        const DWORD c = i < 3 ? preset_colors[i] : g_presets[i - 3];
        b.SetColor(RGB((c >> 16) & 0xFF, (c >> 8) & 0xFF, c & 0xFF));
        const std::wstring& tip = i < 3 ? preset_tips[i] : stored_tip;
        // The tool starts with an empty rectangle, as the swatch has no size yet; LayoutControls
        // sets the real one under the same tool number 1.
        if (b.tooltip.m_hWnd) b.tooltip.AddTool(&b, tip.c_str(), &none, 1);
    }
    const wchar_t* names[6] = {L"H:", L"S:", L"V:", L"R:", L"G:", L"B:"};
    const wchar_t* unit_names[3] = {L" \u00B0", L" %", L" %"};
    for (int i = 0; i < 6; ++i) {
        labels[i].Create(names[i], common | SS_CENTERIMAGE, none, this);
        edits[i].Create(common | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL, none, this, kFirstEdit + i);
        // The limits have to be in place before SetCurrentColor below, because ShowEdit clamps
        // what it shows to them.
        edits[i].SetMaxValue(kEditMax[i]);
    }
    for (int i = 0; i < 3; ++i) units[i].Create(unit_names[i], common | SS_CENTERIMAGE, none, this);
    opacity_label.Create(Text(L"IDS_OPACITY").c_str(), common | SS_CENTERIMAGE, none, this);
    opacity_unit.Create(L" %", common | SS_CENTERIMAGE, none, this);
    opacity_bar.Create(common | TBS_NOTICKS | WS_TABSTOP, none, this, kOpacityBar);
    opacity_bar.SetRange(0, 100);
    opacity_edit.Create(common | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL, none, this, kOpacityEdit);
    opacity_edit.SetMaxValue(100);
    for (CWnd* w : {static_cast<CWnd*>(&opacity_label), static_cast<CWnd*>(&opacity_unit),
                    static_cast<CWnd*>(&opacity_bar), static_cast<CWnd*>(&opacity_edit)})
        w->ShowWindow(with_opacity ? SW_SHOW : SW_HIDE);
    ok_button.Create(Text(L"IDS_OK").c_str(), common | WS_TABSTOP | BS_NOTIFY | BS_DEFPUSHBUTTON, none, this, IDOK);
    cancel_button.Create(Text(L"IDS_CANCEL").c_str(), common | WS_TABSTOP | BS_NOTIFY | BS_PUSHBUTTON, none, this,
                         IDCANCEL);

    // Fills the controls through the same path as any later change, so the main window and the
    // opener also receive the starting colour. The fonts come next and the layout last, as it
    // measures the texts.
    SetCurrentColor(current_color);
    SendMessage(DM_SETDEFID, IDOK);
    SetWndTreeFont(this, FALSE);
    Relayout();
    CenterWindow(GetOwner());
    return TRUE;
}

// ---- conversions ----

void CColorDlg::ColorToHsv() {
    RGBToHSV(((current_color >> 16) & 0xFF) / 255.0, ((current_color >> 8) & 0xFF) / 255.0,
             (current_color & 0xFF) / 255.0, hue, saturation, value);
    // A hue of 359.6 rounds to 360, which the remainder turns into 0. The unrounded hue,
    // saturation and value are kept beside the whole numbers shown in the edits.
    H = static_cast<int>(std::nearbyint(hue)) % 360;
    S = Percent(saturation);
    V = Percent(value);
}

// Replaces the colour channels and keeps the alpha. hue, saturation and value are not read back
// from the rounded bytes, so a hue chosen at saturation 0 is still there when saturation rises
// again.
void CColorDlg::HsvToColor() {
    double r, g, b;
    HSVToRGB(hue, saturation, value, r, g, b);
    current_color = (current_color & 0xFF000000u) | DWORD(EightBit(r)) << 16 | DWORD(EightBit(g)) << 8 | DWORD(EightBit(b));
}

// The value is stored even when the edit has no window; the text is written only when it has one.
void CColorDlg::ShowEdit(CEditEx& edit, int shown) {
    edit.value = std::clamp(shown, edit.min_value, edit.max_value);
    if (edit.m_hWnd) edit.ShowValue();
}

// The group that caused the change is left out: rewriting an edit during typing would replace the
// user's text, and the field already has its own position. kWhole leaves nothing out and is the
// only source that also sets the opacity controls.
void CColorDlg::Refresh(int source) {
    const int channels[3] = {int((current_color >> 16) & 0xFF), int((current_color >> 8) & 0xFF),
                             int(current_color & 0xFF)};
    if (source == kWhole || source == kHsvEdits || source == kRgbEdits)
        if (field.m_hWnd) field.SetHSV(hue, saturation, value);
    if (source == kWhole || source == kField || source == kRgbEdits) {
        ShowEdit(edits[0], H);
        ShowEdit(edits[1], S);
        ShowEdit(edits[2], V);
    }
    if (source == kWhole || source == kField || source == kHsvEdits)
        for (int i = 0; i < 3; ++i) ShowEdit(edits[3 + i], channels[i]);
    if (source == kWhole && with_opacity) {
        const int percent = PercentFromAlpha(int(current_color >> 24));
        if (opacity_bar.m_hWnd) opacity_bar.SetPos(percent);
        ShowEdit(opacity_edit, percent);
    }
    two_colors.previous_color = current_color;
    if (two_colors.m_hWnd) two_colors.InvalidateRect(nullptr, FALSE);
    Notify(WM_LV_COLORDLG_CHANGED, current_color);
}

// Both sends are synchronous, so the receivers have run when this returns. The opener is kept as a
// window handle and looked up at each send. When it is also the main window it gets the message
// twice.
void CColorDlg::Notify(UINT message, DWORD color) {
    if (CWnd* main = platform::window::GetMainWindow()) main->SendMessage(message, color, 0);
    if (CWnd* button = owner_button ? CWnd::FromHandle(owner_button) : nullptr) button->SendMessage(message, color, 0);
}

// ---- events ----

void CColorDlg::OnEditChanged(int index) {
    long long typed = 0;
    std::string text;
    // A plain cast would turn some other characters into digits, such as U+0131 into '1'; as '?'
    // they cannot pass for part of a number.
    for (wchar_t c : edits[index].GetWindowText()) text += c < 128 ? char(c) : '?';
    // A text that is no number yet (empty, half typed) changes nothing until it is one.
    if (!ReadInteger(text, typed, 0, 9999)) return;
    if (index < 3) {
        update_source = kHsvEdits;
        int shown = static_cast<int>(typed);
        // Hue 360 and above becomes 0, while saturation and value stop at 100. The typed text
        // stays as it is until the edit loses the focus.
        if (index == 0) H = shown >= 360 ? 0 : shown;
        else (index == 1 ? S : V) = std::min(shown, 100);
        // All three are taken from the whole numbers, whichever edit changed: after hue 200.4 from
        // the field, typing a saturation makes the hue 200.
        hue = H;
        saturation = S / 100.0;
        value = V / 100.0;
        HsvToColor();
        Refresh(kHsvEdits);
    } else {
        update_source = kRgbEdits;
        const int shift = 8 * (5 - index);  // R 16, G 8, B 0
        // Clears just the edited channel and puts in the capped number, so typing 300 into G gives
        // 255 there and leaves R, B and alpha alone.
        current_color = (current_color & ~(0xFFu << shift)) | DWORD(std::min<long long>(typed, 255)) << shift;
        ColorToHsv();
        Refresh(kRgbEdits);
    }
    update_source = kIdle;
}

// Puts the value in force back into the edit, which replaces an empty, unfinished or too large
// text. A negative index means the opacity edit, whose value is taken from the bar.
void CColorDlg::OnEditLostFocus(int index) {
    update_source = kFocusLost;
    if (index < 0) {
        ShowEdit(opacity_edit, opacity_bar.GetPos());
    } else {
        const int shown[6] = {H, S, V, int((current_color >> 16) & 0xFF), int((current_color >> 8) & 0xFF),
                              int(current_color & 0xFF)};
        ShowEdit(edits[index], shown[index]);
    }
    update_source = kIdle;
}

BOOL CColorDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
    const UINT id = LOWORD(wParam), code = HIWORD(wParam);
    if (id >= kFirstSwatch && id <= kLastSwatch && code == BN_CLICKED) {
        // Swatch colours are opaque, so a click also sets the opacity back to 100 percent.
        if (update_source == kIdle) SetCurrentColor(swatches[id - kFirstSwatch].color);
        return TRUE;
    }
    if (id >= kFirstEdit && id < kFirstEdit + 6 && (code == EN_CHANGE || code == EN_KILLFOCUS)) {
        if (update_source == kIdle) {
            if (code == EN_CHANGE) OnEditChanged(int(id - kFirstEdit));
            else OnEditLostFocus(int(id - kFirstEdit));
        }
        return TRUE;
    }
    if (id == kOpacityEdit && (code == EN_CHANGE || code == EN_KILLFOCUS)) {
        // Events that arrive during another update are swallowed here, since they come from the
        // dialog's own writes to the edit.
        if (update_source != kIdle) return TRUE;
        if (code == EN_KILLFOCUS) {
            OnEditLostFocus(-1);
            return TRUE;
        }
        std::string text;
        for (wchar_t c : opacity_edit.GetWindowText()) text += c < 128 ? char(c) : '?';
        long long percent = 0;
        if (!ReadInteger(text, percent, 0, 9999)) return TRUE;
        // Only alpha changes, so Refresh is not needed: the bar, the preview and the receivers are
        // updated here. Typing 150 counts as 100 and gives alpha 255.
        update_source = kOpacity;
        const int p = static_cast<int>(std::min<long long>(percent, 100));
        current_color = (current_color & 0x00FFFFFF) | DWORD(AlphaFromPercent(p)) << 24;
        opacity_bar.SetPos(p);
        two_colors.previous_color = current_color;
        two_colors.InvalidateRect(nullptr, FALSE);
        Notify(WM_LV_COLORDLG_CHANGED, current_color);
        update_source = kIdle;
        return TRUE;
    }
    return CBaseDialog::OnCommand(wParam, lParam);
}

void CColorDlg::OnHScroll(UINT code, UINT position, CWnd* bar) {
    // A scroll event during another update goes to the base class and leaves the colour alone, so
    // moving the bar from the opacity edit does not start a second change.
    if (bar != &opacity_bar || update_source != kIdle) return CBaseDialog::OnHScroll(code, position, bar);
    update_source = kOpacity;
    const int p = opacity_bar.GetPos();
    current_color = (current_color & 0x00FFFFFF) | DWORD(AlphaFromPercent(p)) << 24;
    ShowEdit(opacity_edit, p);
    two_colors.previous_color = current_color;
    two_colors.InvalidateRect(nullptr, FALSE);
    Notify(WM_LV_COLORDLG_CHANGED, current_color);
    update_source = kIdle;
}

BOOL CColorDlg::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) {
    const auto* hdr = reinterpret_cast<const NMHDR*>(lParam);
    if (hdr && hdr->idFrom == kFieldId && hdr->code == NM_LV_HSV_CHANGED) {
        if (update_source == kIdle) {
            update_source = kField;
            // The field's unrounded values are taken over before the whole numbers for the edits
            // are derived, so small movements in the field are not lost to rounding.
            hue = field.hue;
            saturation = field.saturation;
            value = field.value;
            H = static_cast<int>(std::nearbyint(hue)) % 360;
            S = Percent(saturation);
            V = Percent(value);
            HsvToColor();
            Refresh(kField);
            update_source = kIdle;
        }
        *result = 0;
        return TRUE;
    }
    // The range starts at kFirstStored, so a right click on one of the three fixed swatches stores
    // nothing and goes to the base class.
    if (hdr && hdr->code == NM_RCLICK && hdr->idFrom >= kFirstStored && hdr->idFrom <= kLastSwatch) {
        CColorButton& b = swatches[hdr->idFrom - kFirstSwatch];
        // Both colours are set, as this swatch is in split mode 0 and SetColor's rule that they
        // match has to be kept by hand here.
        b.color = b.previous_color = current_color | 0xFF000000u;
        b.InvalidateRect(nullptr, FALSE);
        g_presets[hdr->idFrom - kFirstStored] = current_color;
        *result = 0;
        return TRUE;
    }
    return CBaseDialog::OnNotify(wParam, lParam, result);
}

// ---- closing ----

void CColorDlg::Close(UINT message, DWORD color) {
    // Set before DestroyWindow, which leads to OnDestroy: without it an OK would first be reported
    // as a cancel. The flag is cleared before Notify so that receivers find the dialog closed, and
    // Retire comes last because Notify still uses this object.
    closing_ = true;
    DestroyWindow();
    ColorDlgOpenFlag = 0;
    Notify(message, color);
    Retire();
}

void CColorDlg::Retire() {
    // The object is still running this call: it goes once the current event is handled.
    if (g_dialog.get() != this) return;
    // Releasing empties g_dialog at once, so a new dialog can open before the old object is
    // deleted by the zero timer.
    CColorDlg* finished = g_dialog.release();
    QTimer::singleShot(0, QCoreApplication::instance(), [finished] { delete finished; });
}

void CColorDlg::OnDestroy() {
    CBaseDialog::OnDestroy();
    // Only a window destroyed by other means than OK, Cancel or the destructor gets past this
    // line. It counts as a cancel, so the opener gets its original colour back.
    if (closing_ || g_dialog.get() != this) return;
    closing_ = true;
    ColorDlgOpenFlag = 0;
    Notify(WM_LV_COLORDLG_CANCEL, original_color);
    Retire();
}

void CColorDlg::OnOK() { Close(WM_LV_COLORDLG_OK, current_color); }
void CColorDlg::OnCancel() { Close(WM_LV_COLORDLG_CANCEL, original_color); }

// ---- layout ----

void CColorDlg::LayoutControls(int cx, int cy, ThemeFontSet* fs) {
    // Sizing can ask for a layout while OnInitDialog is still creating controls. The field is the
    // first of them and the OK button one of the last, so both must exist.
    if (!field.m_hWnd || !ok_button.m_hWnd) return;
    // After a DPI change the fonts are renewed before the texts are measured, or the columns would
    // be sized for the old font.
    if (dpi_change) SetWndTreeFont(this, FALSE);
    const int sp = fs->metrics[4], mg = fs->metrics[11], bh = fs->metrics[12], bw = fs->metrics[13];
    const int s = fs->ScaleX(1), ew = bh * 3 / 2;
    int lw = 0, uw = 0;
    // All labels share the widest label's width and all units the widest unit's, which lines up
    // the edits in each column.
    for (auto& l : labels) lw = std::max(lw, FitCtrlToText(&l, 0, TRUE));
    for (auto& u : units) uw = std::max(uw, FitCtrlToText(&u, 0, TRUE));
    const SIZE hsv = CHSVSelCtrl::GetPreferredSize(fs);
    const int k2 = CHSVSelCtrl::GetTopInset(fs), ti = bh - k2, a = ti + hsv.cy + sp;

    // The width adds up the field, the margins and both edit columns: the right column ends at
    // col2 + lw + sp + ew, which is exactly width - mg. A term added to the columns below has to
    // be added here too.
    const int width = hsv.cx + 3 * mg + 2 * ew + 2 * sp + 2 * lw + uw + bh, height = a + bh + mg;
    if ((cx != width || cy != height) && !resizing_) {
        // The resize lays the dialog out again; a window manager that gives another size
        // gets the layout for the size it gave.
        resizing_ = true;
        SetWindowClientSize(this, width, height);
        resizing_ = false;
        return;
    }
    field.MoveWindow(mg, ti, hsv.cx, hsv.cy, FALSE);

    const int x1 = hsv.cx + 2 * mg, rows_bottom = ti + hsv.cy - k2;
    const int col2 = x1 + lw + sp + ew + uw + bh;
    int h_row_top = 0;
    for (int row = 0; row < 3; ++row) {
        // The rows are stacked upward from the lower end of the field: with bh 20 and sp 4 their
        // tops lie 68, 44 and 20 above rows_bottom.
        const int top = rows_bottom - (3 - row) * bh - (2 - row) * sp;
        if (row == 0) h_row_top = top;
        labels[row].MoveWindow(x1, top, lw, bh, FALSE);
        edits[row].MoveWindow(x1 + lw + sp, top, ew, bh, FALSE);
        units[row].MoveWindow(x1 + lw + sp + ew, top, uw, bh, FALSE);
        labels[3 + row].MoveWindow(col2, top, lw, bh, FALSE);
        edits[3 + row].MoveWindow(col2 + lw + sp, top, ew, bh, FALSE);
    }

    // Four equal columns share the space left by one mg gap after the fixed swatches and two gaps
    // of s between the stored ones. The division rounds down, so up to 3 units stay free at the
    // right.
    const int sw = (width - 2 * mg - x1 - 2 * s) / 4;
    const int yp = h_row_top - 2 * s - 3 * bh - mg;
    for (int i = 0; i < 3; ++i) swatches[i].MoveWindow(x1, yp + i * (bh + s), sw, bh, FALSE);
    // The stored swatches run down each column first: index 4 is column 1, row 1.
    for (int i = 0; i < 9; ++i)
        swatches[3 + i].MoveWindow(x1 + sw + mg + (i / 3) * (sw + s), yp + (i % 3) * (bh + s), sw, bh, FALSE);

    const int swatch_width = width - mg - x1;
    two_colors.MoveWindow(x1, bh, swatch_width, std::max(0, yp - mg - bh), FALSE);
    current_label.MoveWindow(x1, 0, swatch_width / 2, bh, FALSE);
    original_label.MoveWindow(x1 + swatch_width / 2, 0, swatch_width - swatch_width / 2, bh, FALSE);

    const int cancel_x = width - mg - bw, ok_x = cancel_x - mg - bw;
    cancel_button.MoveWindow(cancel_x, a, bw, bh, FALSE);
    ok_button.MoveWindow(ok_x, a, bw, bh, FALSE);
    if (with_opacity) {
        opacity_label.MoveWindow(mg, a, 1, bh, FALSE);
        const int label_right = mg + FitCtrlToText(&opacity_label, 0, TRUE);
        // Placed from the right, starting at the OK button; the bar then takes what is left
        // between the label and the edit, or no width at all if a long label uses it up.
        const int unit_x = ok_x - mg - uw, edit_x = unit_x - ew;
        opacity_unit.MoveWindow(unit_x, a, uw, bh, FALSE);
        opacity_edit.MoveWindow(edit_x, a, ew, bh, FALSE);
        opacity_bar.MoveWindow(label_right + sp, a, std::max(0, edit_x - sp - label_right - sp), bh, FALSE);
    }
    // The tooltip areas do not follow the swatches by themselves, so each layout gives tool 1 the
    // new client rectangle.
    for (int i = 0; i < 12; ++i) {
        RECT r{};
        swatches[i].GetClientRect(&r);
        if (swatches[i].tooltip.m_hWnd) swatches[i].tooltip.SetToolRect(&swatches[i], 1, &r);
    }
}

}  // namespace LVCTRL::ColorSelection
