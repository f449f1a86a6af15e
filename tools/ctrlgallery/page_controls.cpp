// The "controls" page: on the left, slider rows of every kind of range and ramp (one
// beyond the 16-bit scroll field, one disabled), labels in every alignment and trimming,
// the separator lines and the shared drawing helpers; on the right, push, image and
// colour buttons, check and radio buttons, the stepper and the scroll bars. A status line
// reports the last notification the page received, read from the control that sent it.
#include <array>
#include <cmath>

#include "tools/ctrlgallery/gallery.h"
#include "platform/window/menu.h"
#include "ui/controls/buttons.h"
#include "ui/controls/check_buttons.h"
#include "ui/controls/color_button.h"
#include "ui/controls/control_messages.h"
#include "ui/controls/draw_helpers.h"
#include "ui/controls/image_button.h"
#include "ui/controls/scroll_bar.h"
#include "ui/controls/slider_row.h"
#include "ui/controls/split_line.h"
#include "ui/controls/stepper.h"
#include "ui/framework/layout_helpers.h"
#include "utils/text_format.h"
#include "utils/text_functions.h"

namespace {

using LVCTRL::CLabel;
using LVCTRL::CSlider;
using LVCTRL::CSplitLine;
using LVCTRL::CSplitVLine;
using LVCTRL::CValueEdit;

// One slider row as data. The range and step are given in the values a user reads, while sliders
// and edits report whole-number positions that the row's edit turns back into text.
struct RowSetup {
    const char* name;
    const wchar_t* text;
    float minimum, maximum, step;
    unsigned decimals;
    int ramp;  // 0: the plain track
};

// The order matters: rows_ holds the controls under the same index, and CreateChildren disables
// the last entry, so a new row belongs before "grain". "wide" reaches 50000, beyond the 32767 that
// a signed 16-bit field can carry.
constexpr RowSetup kRows[] = {
    {"exposure", L"Exposure", -5, 5, 0.1f, 2, 1},
    {"contrast", L"Contrast", -100, 100, 1, 0, 1},
    {"temperature", L"Temperature", -100, 100, 1, 0, 5},
    {"tint", L"Tint", -100, 100, 1, 0, 6},
    {"saturation", L"Saturation", -100, 100, 1, 0, 3},
    {"hue", L"Split hue", 0, 360, 1, 0, 4},
    {"dehaze", L"Dehaze", 0, 100, 1, 0, 2},
    {"orange_hue", L"Orange hue", -100, 100, 1, 0, 8},
    {"orange_saturation", L"Orange sat.", -100, 100, 1, 0, 16},
    {"orange_luminance", L"Orange lum.", -100, 100, 1, 0, 24},
    {"wide", L"Wide range", -50000, 50000, 500, 0, 0},
    {"grain", L"Grain (disabled)", 0, 100, 1, 1, 31},
};
constexpr size_t kRowCount = std::size(kRows);
constexpr wchar_t kWrapped[] =
    L"A multi-line label wraps its text at word breaks within its width, as option panels use for their notes.";

// The drawing helpers side by side: four arrow triangles, a sunken frame and a panel
// background.
class HelpersView : public LVCTRL::CD2DBaseWnd {
public:
    // Everything is placed from left to right, each part starting from the end of the one before.
    // At 96 DPI the triangles start at 8, 28, 48 and 68, the frame covers 96 to 186 and the panel
    // begins at 202.
    void OnRender(platform::paint::D2DRenderTarget* dc, int cx, int cy, const RECT* update, ThemeFontSet* fs,
                  const ThemeColorTable* colors) override {
        CD2DBaseWnd::OnRender(dc, cx, cy, update, fs, colors);
        const float s = static_cast<float>(fs->ScaleX(12)), gap = static_cast<float>(fs->ScaleX(8));
        float x = gap;
        // Centres the triangles vertically: in the height of 48 that Layout gives this view, a 12
        // pixel triangle starts at 18.
        const float y = (cy - s) / 2.0f;
        for (int direction = 0; direction < 4; ++direction, x += s + gap)
            FillArrowTriangleColor(dc, colors->data[41], {x, y, x + s, y + s}, direction);
        const int frame_left = static_cast<int>(x + gap), frame_width = fs->ScaleX(90);
        DrawSunkenFrame(this, dc, {frame_left, fs->ScaleY(4), frame_left + frame_width, cy - fs->ScaleY(4)});
        const int panel_left = frame_left + frame_width + static_cast<int>(2 * gap);
        // DrawPanelBackground takes a size but no position, so the drawing is shifted to bring its
        // origin to the panel's left edge.
        D2D1::Matrix3x2F move = D2D1::Matrix3x2F::Translation(static_cast<float>(panel_left), 0);
        D2DTransformGuard guard(dc, move);
        // The panel gives way in a narrow view: with panel_left at 202 and a view 300 wide, it
        // gets 98 pixels instead of 140.
        DrawPanelBackground(this, dc, std::min(fs->ScaleX(140), cx - panel_left), cy, colors->data[19], colors->data[21]);
    }
};

// A scrolled area's stand-in: a scroll bar's placeholder docked on its right.
class PlaceHolderHost : public LVCTRL::CD2DBaseWnd {
public:
    LVCTRL::CScrollBarPlaceHolder holder;
    BOOL CreateChildren(ThemeFontSet* fs, const ThemeColorTable* colors) override {
        return CD2DBaseWnd::CreateChildren(fs, colors) && holder.Create(1, this);
    }
    // The placeholder works out its own place from its parent, so it has to be docked again
    // whenever the host changes size.
    void LayoutChildren(int cx, int cy, ThemeFontSet* fs) override {
        CD2DBaseWnd::LayoutChildren(cx, cy, fs);
        holder.DockToParentEdge();
    }
};

constexpr int kLeftWidth = 560, kRightWidth = 440;  // 96-DPI pixels

// Two columns of controls, built by CreateChildren and CreateRight and arranged by Layout and
// LayoutRight. Those two either measure or place, so the size asked for and the final arrangement
// come from the same sums. What the controls send arrives in OnHScroll, OnVScroll, OnCommand,
// OnNotify or WindowProc, and each of these reports through Status. Senders are told apart by
// window, not by control id.
class ControlsPage : public CGalleryPage {
public:
    // Runs before any control has a window, hence the false: nothing is moved and just the heights
    // are added up. The taller column decides the height, and the width is 560 + 440 = 1000 at 96
    // DPI.
    SIZE PreferredSize(ThemeFontSet* fs) override {
        const int left = Layout(fs->ScaleX(kLeftWidth), fs, false);
        const int right = LayoutRight(fs->ScaleX(kLeftWidth), fs->ScaleX(kRightWidth), fs, false);
        return {fs->ScaleX(kLeftWidth + kRightWidth), std::max(left, right)};
    }

    BOOL CreateChildren(ThemeFontSet* fs, const ThemeColorTable* colors) override {
        if (!CGalleryPage::CreateChildren(fs, colors)) return FALSE;
        UINT next_id = 2000;
        // Controls start out left of the client area, ending at x = 0, so that none shows in a
        // wrong place before LayoutChildren puts it where it belongs.
        const RECT outside{-100, 0, 0, fs->metrics[3]};
        if (!MakeHeading(heading_rows_, L"Slider rows", "heading.rows")) return FALSE;
        for (size_t i = 0; i < kRowCount; ++i) {
            const RowSetup& setup = kRows[i];
            Row& row = rows_[i];
            if (!CreateSliderRow(&row.label, &row.slider, &row.edit, setup.text, this, &next_id)) return FALSE;
            SetSliderRowRange(&row.slider, &row.edit, setup.minimum, setup.maximum, setup.step, setup.decimals);
            row.slider.SetTrackGradient(setup.ramp);
            row.slider.focusable = 1;  // arrow keys while the pointer rests on it
            Name(&row.label, std::string(setup.name) + ".label");
            Name(&row.slider, std::string(setup.name) + ".slider");
            Name(&row.edit, std::string(setup.name) + ".edit");
            // The text field inside the edit gets a name of its own, so that it can be found apart
            // from the edit around it.
            Name(&row.edit.inner_edit, std::string(setup.name) + ".edit.text");
        }
        // A row is three separate windows, so each of them has to be disabled.
        rows_[kRowCount - 1].slider.EnableWindow(FALSE);
        rows_[kRowCount - 1].edit.EnableWindow(FALSE);
        rows_[kRowCount - 1].label.EnableWindow(FALSE);
        if (!status_.Create(L"", SS_ENDELLIPSIS | SS_CENTERIMAGE, outside, this, 0xFFFF))
            return FALSE;
        Name(&status_, "status");
        if (!line_.Create(0, this) || !MakeHeading(heading_labels_, L"Labels and separator lines", "heading.labels"))
            return FALSE;
        Name(&line_, "line.plain");
        // SS_NOPREFIX decides what an ampersand does: ampersand_ has the style and shows the sign,
        // while mnemonic_ lacks it and underlines the letter that follows.
        const struct {
            CLabel* label;
            const wchar_t* text;
            DWORD style;
            const char* name;
        } labels[] = {
            {&aligned_[0], L"Left", SS_LEFT | SS_CENTERIMAGE, "label.left"},
            {&aligned_[1], L"Centre", SS_CENTER | SS_CENTERIMAGE, "label.centre"},
            {&aligned_[2], L"Right", SS_RIGHT | SS_CENTERIMAGE, "label.right"},
            {&trimmed_, L"A long caption that does not fit in its place is trimmed at the end", SS_ENDELLIPSIS | SS_CENTERIMAGE,
             "label.trimmed"},
            {&path_, L"/home/ada/Pictures/2024/Holidays by the lake/Lake shore at dawn.jpg", 0x8000 | SS_NOPREFIX,
             "label.path"},
            {&wrapped_, kWrapped, SS_NOPREFIX, "label.wrapped"},
            {&ampersand_, L"Shadows & highlights: an ampersand as it is", SS_NOPREFIX | SS_CENTERIMAGE,
             "label.ampersand"},
            {&mnemonic_, L"&Mnemonic: its first letter underlined", SS_CENTERIMAGE, "label.mnemonic"},
        };
        for (const auto& l : labels) {
            if (!l.label->Create(l.text, l.style, outside, this, 0xFFFF)) return FALSE;
            Name(l.label, l.name);
        }
        // Created without a size; Layout gives the lines their place between the three aligned
        // labels.
        for (int i = 0; i < 2; ++i) {
            if (!vertical_[i].Create(this, 0, 0, 0)) return FALSE;
            Name(&vertical_[i], i ? "line.vertical2" : "line.vertical1");
        }
        for (int i = 0; i < 2; ++i) {
            // Styles 1 and 2, named "line.darker" and "line.lighter" in that order. The right
            // margin set here is provisional, because LayoutChildren replaces it to suit the
            // page's width.
            styled_[i].style = i + 1;
            styled_[i].left_margin = styled_[i].right_margin = fs->ScaleX(24);
            if (!styled_[i].Create(0, this)) return FALSE;
            Name(&styled_[i], i ? "line.lighter" : "line.darker");
        }
        if (!MakeHeading(heading_helpers_, L"Drawing helpers", "heading.helpers")) return FALSE;
        helpers_.color_index = 21;  // a panel colour, on which the sunken frame shows
        if (!helpers_.CreateWnd(WS_CHILD | WS_VISIBLE, outside, L"helpers", this, 0xFFFF)) return FALSE;
        Name(&helpers_, "helpers");
        // The right column comes last because CreateRight ends by writing the first status text,
        // for which status_ must already exist.
        return CreateRight(outside);
    }

    void LayoutChildren(int cx, int cy, ThemeFontSet* fs) override {
        CGalleryPage::LayoutChildren(cx, cy, fs);
        // A layout that arrives before the children have been made has nothing to place.
        if (!status_.m_hWnd) return;
        // LayoutAt takes just a vertical position, so the margins decide how far a line reaches.
        // On a page 1000 wide, right_column is 440 and the plain line stops at 560; the styled
        // ones stop at 536, 24 short of the column's edge.
        const int right_column = cx - fs->ScaleX(kLeftWidth);  // the separators keep out of it
        line_.right_margin = right_column;
        for (CSplitLine& l : styled_) l.right_margin = right_column + fs->ScaleX(24);
        Layout(fs->ScaleX(kLeftWidth), fs, true);
        // The right column gets the width that is really left over, not kRightWidth, so its
        // headings follow the page's size.
        LayoutRight(fs->ScaleX(kLeftWidth), cx - fs->ScaleX(kLeftWidth), fs, true);
    }

protected:
    // Sliders and the horizontal scroll bar both report here, so the sender is found by comparing
    // addresses.
    void OnHScroll(UINT code, UINT, CWnd* bar) override {
        for (size_t i = 0; i < kRowCount; ++i)
            if (bar == &rows_[i].slider) {
                // The slider's own position: the message's 16-bit field wraps beyond +-32767.
                const CSlider& s = rows_[i].slider;
                Report(i, s.position, code == TB_ENDTRACK ? L"end of drag" : L"moving");
            }
        if (bar == &horizontal_) ReportScroll(L"Horizontal scroll bar", horizontal_.position, code);
    }

    void OnVScroll(UINT code, UINT, CWnd* bar) override {
        // The position comes from the control, as for the sliders, and the message's own position
        // argument is left unnamed.
        if (bar == &vscroll_) ReportScroll(L"Vertical scroll bar", vscroll_.position, code);
    }

    // The tests go from the particular to the general. The check button test stands before the
    // plain button test, so that a button passing both reports "on" or "off" instead of "clicked".
    // A null window matches none of them and the command goes on to the base class.
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override {
        CWnd* from = CWnd::FromHandle(reinterpret_cast<HWND>(lParam));
        if (from == &stepper_) {
            Status(localization::FormatText(L"Stepper: %d", {stepper_.value}));
            return TRUE;
        }
        if (auto* check = dynamic_cast<LVCTRL::CCheckButton*>(from)) {
            Status(localization::FormatText(L"%s: %s", {Caption(check), check->GetCheck() ? L"on" : L"off"}));
            return TRUE;
        }
        if (dynamic_cast<LVCTRL::CBaseButton*>(from)) {
            Status(localization::FormatText(L"%s: clicked", {Caption(from)}));
            return TRUE;
        }
        return CGalleryPage::OnCommand(wParam, lParam);
    }

    // The drop-down menu takes two messages: the first hands over a menu to fill, the second
    // reports the choice. Neither branch looks at the sender; presets_ is the button here with
    // drop_down set.
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        if (message == WM_LV_BUTTON_FILLMENU) {
            // The menu belongs to the sender; the page just appends to it. Items 1 and 2 are the
            // numbers to expect in the status line after a choice.
            auto* menu = reinterpret_cast<CMenu*>(lParam);
            menu->AppendMenu(MF_STRING, 1, L"Save as preset\u2026");
            menu->AppendMenu(MF_STRING, 2, L"Manage presets\u2026");
            return 0;
        }
        if (message == WM_LV_BUTTON_MENUCMD) {
            Status(localization::FormatText(L"Presets: menu item %d", {static_cast<int>(wParam)}));
            return 0;
        }
        return CGalleryPage::WindowProc(message, wParam, lParam);
    }

    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) override {
        const auto* hdr = reinterpret_cast<const NMHDR*>(lParam);
        for (size_t i = 0; hdr && i < kRowCount; ++i) {
            // Edits are matched by window handle, and the index found also selects the row's text
            // in kRows.
            if (hdr->hwndFrom != rows_[i].edit.m_hWnd) continue;
            const wchar_t* what = hdr->code == NM_LV_VALUE_SETFOCUS    ? L"editing"
                                  : hdr->code == NM_LV_VALUE_CHANGED   ? L"typed"
                                  : hdr->code == NM_LV_VALUE_KILLFOCUS ? L"edited"
                                                                       : nullptr;
            // Other codes leave what null and the status line as it was. Reported or not, the
            // notification still goes on to the base class, which sets the result.
            if (what) Report(i, rows_[i].edit.value, what);
        }
        return CGalleryPage::OnNotify(wParam, lParam, result);
    }

private:
    struct Row {
        CLabel label;
        CSlider slider;
        CValueEdit edit;
    };

    // Creates a heading at a provisional place and enters its name. The name is entered after
    // Create has succeeded, so a heading that failed leaves no entry behind.
    BOOL MakeHeading(CLabel& heading, const wchar_t* text, const char* name) {
        if (!heading.Create(text, SS_NOPREFIX | SS_CENTERIMAGE, {-100, 0, 0, 1}, this, 0xFFFF)) return FALSE;
        heading.font_index = 6;
        Name(&heading, name);
        return TRUE;
    }

    void Status(const std::wstring& text) { status_.SetWindowText(text); }

    // The row's own edit formats the number, so the status line shows the same decimals as the row
    // does. A slider's position and an edit's value are both passed in these units.
    void Report(size_t row, int units, const wchar_t* what) {
        const std::wstring shown = rows_[row].edit.ValueText(units);
        Status(localization::FormatText(L"%s: %s (%s)", {kRows[row].text, shown, what}));
    }

    // A drag of the horizontal bar reads, for example, "Horizontal scroll bar: 40000 (moving)",
    // and "(end)" once the bar sends SB_ENDSCROLL.
    void ReportScroll(const wchar_t* bar, int position, UINT code) {
        Status(localization::FormatText(L"%s: %d (%s)", {bar, position, code == SB_ENDSCROLL ? L"end" : L"moving"}));
    }

    // What a button shows: its caption, or the name the page gave it.
    std::wstring Caption(CWnd* button) const {
        std::wstring text = button->GetWindowText();
        // Image buttons are created with the name of their picture as text, and colour buttons
        // with no text at all, so the page's name is used instead: choosing the left alignment
        // reports "align.left: on".
        if (dynamic_cast<LVCTRL::CImageButton*>(button) || dynamic_cast<LVCTRL::CImageRadioButton*>(button) ||
            dynamic_cast<LVCTRL::CColorButton*>(button))
            Utf8ToWide(NameOf(button), text);
        return text;
    }

    BOOL CreateRight(const RECT& outside) {
        if (!MakeHeading(heading_buttons_, L"Buttons", "heading.buttons")) return FALSE;
        const struct {
            LVCTRL::CBaseButton* button;
            const wchar_t* text;
            const char* name;
        } buttons[] = {
            {&apply_, L"Apply", "button.apply"},       {&presets_, L"Presets", "button.presets"},
            {&reset_, L"Reset", "button.reset"},       {&learn_, L"&Learn more", "button.learn"},
            {&disabled_, L"Disabled", "button.disabled"},
        };
        // Both settings are made before the loop below creates the buttons.
        presets_.drop_down = 1;
        learn_.emphasis = 1;
        // One counter runs through the whole right column, so each control that takes an id from
        // it gets a different one. A new control should use id++ too.
        UINT id = 3000;
        for (const auto& b : buttons) {
            if (!b.button->Create(b.text, outside, this, id++)) return FALSE;
            Name(b.button, b.name);
        }
        disabled_.EnableWindow(FALSE);
        help_.hover_fill = 0;
        if (!help_.Create(L"subpanel_help", outside, this, id++)) return FALSE;
        Name(&help_, "button.help");
        // Each pair is a swatch's colour and its previous colour. The pairs differ just for the
        // middle swatch, the one that gets split_mode below to show both.
        const DWORD colors[3][2] = {{0xFFD04030, 0xFFD04030}, {0xFF3070D0, 0xFFE0C040}, {0x80FF8000, 0x80FF8000}};
        const char* color_names[3] = {"color.plain", "color.split", "color.alpha"};
        for (int i = 0; i < 3; ++i) {
            if (!swatches_[i].Create(outside, this, id++, nullptr)) return FALSE;
            swatches_[i].color = colors[i][0];
            swatches_[i].previous_color = colors[i][1];
            Name(&swatches_[i], color_names[i]);
        }
        swatches_[1].split_mode = 1;
        if (!MakeHeading(heading_checks_, L"Check and radio buttons", "heading.checks")) return FALSE;
        // Turns off the box on the left, which makes this the button its caption describes.
        box_right_.box_left = 0;
        const struct {
            LVCTRL::CCheckButton* button;
            const wchar_t* text;
            const char* name;
            bool group;
        } checks[] = {
            {&clipping_, L"Show clipping", "check.clipping", false},
            {&box_right_, L"Box on the right", "check.right", false},
            {&tabs_[0], L"Global", "radio.global", true},
            {&tabs_[1], L"Regional", "radio.regional", false},
            {&tabs_[2], L"History", "radio.history", false},
        };
        for (const auto& c : checks) {
            if (!c.button->Create(c.text, outside, this, id++)) return FALSE;
            // WS_GROUP opens a radio group that runs to the next control with the style. "Global"
            // opens the first and align_[0] the second, so choosing an alignment does not clear
            // the tab. The creation order has to keep each group together.
            if (c.group) c.button->ModifyStyle(0, WS_GROUP);
            Name(c.button, c.name);
        }
        clipping_.SetToolTipText(L"Marks the clipped highlights and shadows in the image");
        const wchar_t* aligns[3] = {L"align_left", L"align_center", L"align_right"};
        const char* align_names[3] = {"align.left", "align.center", "align.right"};
        for (int i = 0; i < 3; ++i) {
            if (!align_[i].Create(aligns[i], outside, this, id++)) return FALSE;
            if (i == 0) align_[i].ModifyStyle(0, WS_GROUP);
            Name(&align_[i], align_names[i]);
        }
        // One button of each group starts out checked, since a radio group does not choose one by
        // itself.
        tabs_[0].SetCheck(1);
        align_[0].SetCheck(1);
        if (!MakeHeading(heading_more_, L"Stepper and scroll bars", "heading.more")) return FALSE;
        if (!stepper_.Create(outside, this, id++) || !horizontal_.Create(3, outside, this, id++) ||
            !vscroll_.Create(1, outside, this, id++) || !holder_host_.CreateWnd(WS_CHILD | WS_VISIBLE, outside, L"", this, 0xFFFF))
            return FALSE;
        // The step is changed after creation, so the states of the stepper's buttons are brought
        // up to date afterwards.
        stepper_.step = 10;
        stepper_.UpdateButtonStates();
        Name(&stepper_, "stepper");
        Name(&horizontal_, "scroll.horizontal");
        Name(&vscroll_, "scroll.vertical");
        // The placeholder is named, not its host; the host created it in its own CreateChildren
        // during the CreateWnd call above.
        Name(&holder_host_.holder, "scroll.placeholder");
        // Ranges are set once the bars have windows. The horizontal one goes far past 32767, which
        // is why OnHScroll reads the position from the bar.
        horizontal_.SetScrollRange(0, 100000, 25000);  // positions beyond the 16-bit field
        vscroll_.SetScrollRange(0, 100, 25);
        Status(L"Drag, type, step or double-click a row; click the buttons.");
        return TRUE;
    }

    // The right column from x, width wide; returns the height used.
    int LayoutRight(int x, int width, ThemeFontSet* fs, bool place) {
        const int row_h = fs->metrics[3], gap = fs->metrics[4], heading_h = fs->ScaleY(28);
        const int button_h = fs->ScaleY(24);
        int y = fs->ScaleY(8);
        // When measuring, this does nothing and just the sums on y count, so no control needs a
        // window.
        auto put = [&](CWnd& w, int left, int top, int cx, int cy) {
            if (place) w.MoveWindow(left, top, cx, cy, TRUE);
        };
        // Text buttons fitted to their captions, side by side.
        auto flow = [&](std::initializer_list<CWnd*> windows, int top, int h) {
            int left = x;
            for (CWnd* w : windows) {
                // The button is first put in place with a provisional width, and FitToText then
                // widens it to its caption; the next one starts two gaps after the fitted width.
                put(*w, left, top, fs->ScaleX(20), h);
                // The cast is used without a test, so every window handed to flow must derive from
                // CTextCtrlBase. When measuring, the width counts as 0, which does no harm because
                // the function returns a height alone.
                const int fitted = place ? dynamic_cast<LVCTRL::CTextCtrlBase*>(w)->FitToText(fs, TRUE, fs->ScaleX(60), 0xFFFF)
                                         : 0;
                left += fitted + 2 * gap;
            }
        };
        put(heading_buttons_, x, y, width, heading_h);
        y += heading_h;
        flow({&apply_, &presets_, &reset_, &learn_, &disabled_}, y, button_h);
        y += button_h + 2 * gap;
        put(help_, x, y, fs->ScaleX(22), fs->ScaleY(22));
        // At 96 DPI the swatches start 40, 90 and 140 from the column's edge, each 40 wide with 10
        // between them, clear of the help button's 22.
        for (int i = 0; i < 3; ++i) put(swatches_[i], x + fs->ScaleX(40 + 50 * i), y, fs->ScaleX(40), fs->ScaleY(22));
        y += fs->ScaleY(22) + 2 * gap;
        put(heading_checks_, x, y, width, heading_h);
        y += heading_h;
        put(clipping_, x, y, fs->ScaleX(180), row_h);
        put(box_right_, x + fs->ScaleX(200), y, fs->ScaleX(180), row_h);
        y += row_h + 2 * gap;
        // The tabs are one gap taller than a row, which is why y moves on by three gaps below and
        // not two: one for the extra height and two as spacing.
        flow({&tabs_[0], &tabs_[1], &tabs_[2]}, y, row_h + gap);
        y += row_h + 3 * gap;
        for (int i = 0; i < 3; ++i) put(align_[i], x + i * fs->ScaleX(28), y, fs->ScaleX(24), fs->ScaleY(24));
        y += fs->ScaleY(24) + 2 * gap;
        put(heading_more_, x, y, width, heading_h);
        y += heading_h;
        put(stepper_, x, y, fs->ScaleX(160), fs->ScaleY(24));
        y += fs->ScaleY(24) + 3 * gap;
        const int t = fs->metrics[2];
        // The two bars and the placeholder share one top edge. At 96 DPI the horizontal bar ends
        // at 300, the vertical one starts at 320 and the placeholder fills 340 to 400, within the
        // column's 440.
        put(horizontal_, x, y, fs->ScaleX(300), t);
        put(vscroll_, x + fs->ScaleX(320), y, t, fs->ScaleY(100));
        put(holder_host_, x + fs->ScaleX(340), y, fs->ScaleX(60), fs->ScaleY(100));
        // Counts the 100 of the vertical bar and the placeholder, the tallest of the three, plus a
        // bottom margin equal to the one at the top.
        return y + fs->ScaleY(100) + fs->ScaleY(8);
    }

    // Places every control (or only measures) for the width; returns the height used.
    int Layout(int width, ThemeFontSet* fs, bool place) {
        const int row_h = fs->metrics[3], gap = fs->metrics[4], indent = fs->metrics[5];
        const int heading_h = fs->ScaleY(28);
        int y = fs->ScaleY(8);
        auto put = [&](CWnd& w, int x, int top, int cx, int cy) {
            if (place) w.MoveWindow(x, top, cx, cy, TRUE);
        };
        put(heading_rows_, indent, y, width - 2 * indent, heading_h);
        y += heading_h;
        // When placing, LayoutSliderRow tells where the next row begins; when measuring, a row
        // height and a gap stand in for it. The two must agree, or the window gets a height that
        // does not match its contents.
        for (Row& row : rows_) y = place ? LayoutSliderRow(&row.label, &row.slider, &row.edit, y, width) : y + row_h + gap;
        put(status_, indent, y, width - 2 * indent, row_h);
        y += row_h + gap;
        // The same pairing for a separator: metrics[14] has to match the height by which LayoutAt
        // moves on.
        y = place ? line_.LayoutAt(y + gap) : y + gap + fs->metrics[14];
        y += gap;
        put(heading_labels_, indent, y, width - 2 * indent, heading_h);
        y += heading_h;
        // Three labels with a vertical separator in each of the two gaps between them.
        const int third = (width - 2 * indent) / 3, line_w = fs->ScaleX(2), gap_w = line_w + 2 * gap;
        // The middle label gives up half a gap on both sides, the outer ones on their inner side.
        // If width were 560, indent 10, gap 4 and line_w 2, then third is 180 and gap_w 10: the
        // labels cover 10 to 185, 195 to 365 and 375 to 550, and the lines stand at 189 and 369.
        for (int i = 0; i < 3; ++i) put(aligned_[i], indent + i * third + (i ? gap_w / 2 : 0), y, third - gap_w / 2 - (i == 1 ? gap_w / 2 : 0), row_h);
        for (int i = 0; i < 2; ++i) put(vertical_[i], indent + (i + 1) * third - line_w / 2, y, line_w, row_h);
        y += row_h + gap;
        // The width stays at 300 however wide the column is, which is what forces the long caption
        // to be trimmed.
        for (CLabel* l : {&trimmed_, &path_, &ampersand_, &mnemonic_}) {
            put(*l, indent, y, fs->ScaleX(300), row_h);
            y += row_h + gap;
        }
        // Measured from the constant and not from the window, since PreferredSize comes here
        // before the label has been created. The width must be the one used for placing below, or
        // the wrapped lines would not fit the height.
        const int wrapped_h = wrapped_.CalcTextHeight(fs, static_cast<float>(fs->ScaleX(300)), kWrapped);
        put(wrapped_, indent, y, fs->ScaleX(300), wrapped_h);
        y += wrapped_h + gap;
        // Each styled line has a gap above and below it, whether it is placed or just measured.
        for (CSplitLine& l : styled_) y = (place ? l.LayoutAt(y + gap) : y + gap + fs->metrics[14]) + gap;
        put(heading_helpers_, indent, y, width - 2 * indent, heading_h);
        y += heading_h;
        const int helpers_h = fs->ScaleY(48);
        put(helpers_, indent, y, width - 2 * indent, helpers_h);
        return y + helpers_h + fs->ScaleY(8);
    }

    // Indexed like kRows. The page's name list holds the addresses of these controls and of the
    // members below, so they have to stay where they are for as long as the page lives.
    std::array<Row, kRowCount> rows_;
    CLabel heading_rows_, heading_labels_, heading_helpers_, status_;
    CLabel aligned_[3], trimmed_, path_, ampersand_, mnemonic_;
    // Built with 1, unlike the other labels, to make it the multi-line one that kWrapped
    // describes.
    CLabel wrapped_{1};
    CSplitLine line_, styled_[2];
    CSplitVLine vertical_[2];
    HelpersView helpers_;

    CLabel heading_buttons_, heading_checks_, heading_more_;
    LVCTRL::CPushButton apply_, presets_, disabled_;
    LVCTRL::CTextPushButton reset_, learn_;
    LVCTRL::CImagePushButton help_;
    LVCTRL::CColorButton swatches_[3];
    LVCTRL::CTextCheckButton clipping_, box_right_;
    LVCTRL::CTextRadioButton tabs_[3];
    LVCTRL::CImageRadioButton align_[3];
    LVCTRL::CWinPlayerCtrl stepper_;
    LVCTRL::CNoArrowScrollBar horizontal_, vscroll_;
    PlaceHolderHost holder_host_;
};

}  // namespace

// The function kPages refers to; ShowPage calls it each time this page is turned to, so its
// controls start from their initial values.
std::unique_ptr<CGalleryPage> MakeControlsPage() { return std::make_unique<ControlsPage>(); }
