// The "controls" page: slider rows of every kind of range and ramp, a row beyond the
// 16-bit scroll field, a disabled row, labels in every alignment and trimming, the
// separator lines and the shared drawing helpers. A status line reports the last
// notification the page received, read from the control that sent it.
#include <array>
#include <cmath>

#include "tools/ctrlgallery/gallery.h"
#include "ui/controls/draw_helpers.h"
#include "ui/controls/slider_row.h"
#include "ui/controls/split_line.h"
#include "ui/framework/layout_helpers.h"
#include "utils/text_format.h"

namespace {

using LVCTRL::CLabel;
using LVCTRL::CSlider;
using LVCTRL::CSplitLine;
using LVCTRL::CSplitVLine;
using LVCTRL::CValueEdit;

struct RowSpec {
    const char* name;
    const wchar_t* text;
    float minimum, maximum, step;
    unsigned decimals;
    int ramp;  // 0: the plain track
};

constexpr RowSpec kRows[] = {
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
    void OnRender(platform::paint::D2DRenderTarget* dc, int cx, int cy, const RECT* update, ThemeFontSet* fs,
                  const ThemeColorTable* colors) override {
        CD2DBaseWnd::OnRender(dc, cx, cy, update, fs, colors);
        const float s = static_cast<float>(fs->ScaleX(12)), gap = static_cast<float>(fs->ScaleX(8));
        float x = gap;
        const float y = (cy - s) / 2.0f;
        for (int direction = 0; direction < 4; ++direction, x += s + gap)
            FillArrowTriangleColor(dc, colors->data[41], {x, y, x + s, y + s}, direction);
        const int frame_left = static_cast<int>(x + gap), frame_width = fs->ScaleX(90);
        DrawSunkenFrame(this, dc, {frame_left, fs->ScaleY(4), frame_left + frame_width, cy - fs->ScaleY(4)});
        const int panel_left = frame_left + frame_width + static_cast<int>(2 * gap);
        D2D1::Matrix3x2F move = D2D1::Matrix3x2F::Translation(static_cast<float>(panel_left), 0);
        D2DTransformGuard guard(dc, move);
        DrawPanelBackground(this, dc, std::min(fs->ScaleX(140), cx - panel_left), cy, colors->data[19], colors->data[21]);
    }
};

class ControlsPage : public CGalleryPage {
public:
    SIZE PreferredSize(ThemeFontSet* fs) override {
        return {fs->ScaleX(560), Layout(fs->ScaleX(560), fs, false)};
    }

    BOOL CreateChildren(ThemeFontSet* fs, const ThemeColorTable* colors) override {
        if (!CGalleryPage::CreateChildren(fs, colors)) return FALSE;
        UINT next_id = 2000;
        const RECT outside{-100, 0, 0, fs->metrics[3]};
        if (!MakeHeading(heading_rows_, L"Slider rows", "heading.rows")) return FALSE;
        for (size_t i = 0; i < kRowCount; ++i) {
            const RowSpec& spec = kRows[i];
            Row& row = rows_[i];
            if (!CreateSliderRow(&row.label, &row.slider, &row.edit, spec.text, this, &next_id)) return FALSE;
            SetSliderRowRange(&row.slider, &row.edit, spec.minimum, spec.maximum, spec.step, spec.decimals);
            row.slider.SetTrackGradient(spec.ramp);
            row.slider.focusable = 1;  // arrow keys while the pointer rests on it
            Name(&row.label, std::string(spec.name) + ".label");
            Name(&row.slider, std::string(spec.name) + ".slider");
            Name(&row.edit, std::string(spec.name) + ".edit");
            Name(&row.edit.inner_edit, std::string(spec.name) + ".edit.text");
        }
        rows_[kRowCount - 1].slider.EnableWindow(FALSE);
        rows_[kRowCount - 1].edit.EnableWindow(FALSE);
        rows_[kRowCount - 1].label.EnableWindow(FALSE);
        if (!status_.Create(L"Drag, type, step or double-click a row.", SS_ENDELLIPSIS | SS_CENTERIMAGE, outside, this,
                            0xFFFF))
            return FALSE;
        Name(&status_, "status");
        if (!line_.Create(0, this) || !MakeHeading(heading_labels_, L"Labels and separator lines", "heading.labels"))
            return FALSE;
        Name(&line_, "line.plain");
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
        for (int i = 0; i < 2; ++i) {
            if (!vertical_[i].Create(this, 0, 0, 0)) return FALSE;
            Name(&vertical_[i], i ? "line.vertical2" : "line.vertical1");
        }
        for (int i = 0; i < 2; ++i) {
            styled_[i].style = i + 1;
            styled_[i].left_margin = styled_[i].right_margin = fs->ScaleX(24);
            if (!styled_[i].Create(0, this)) return FALSE;
            Name(&styled_[i], i ? "line.lighter" : "line.darker");
        }
        if (!MakeHeading(heading_helpers_, L"Drawing helpers", "heading.helpers")) return FALSE;
        helpers_.color_index = 21;  // a panel colour, on which the sunken frame shows
        if (!helpers_.CreateWnd(WS_CHILD | WS_VISIBLE, outside, L"helpers", this, 0xFFFF)) return FALSE;
        Name(&helpers_, "helpers");
        return TRUE;
    }

    void LayoutChildren(int cx, int cy, ThemeFontSet* fs) override {
        CGalleryPage::LayoutChildren(cx, cy, fs);
        if (status_.m_hWnd) Layout(cx, fs, true);
    }

protected:
    void OnHScroll(UINT code, UINT, CWnd* bar) override {
        for (size_t i = 0; i < kRowCount; ++i)
            if (bar == &rows_[i].slider) {
                // The slider's own position: the message's 16-bit field wraps beyond +-32767.
                const CSlider& s = rows_[i].slider;
                Report(i, s.position, code == TB_ENDTRACK ? L"end of drag" : L"moving");
            }
    }

    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) override {
        const auto* hdr = reinterpret_cast<const NMHDR*>(lParam);
        for (size_t i = 0; hdr && i < kRowCount; ++i) {
            if (hdr->hwndFrom != rows_[i].edit.m_hWnd) continue;
            const wchar_t* what = hdr->code == NM_LV_VALUE_SETFOCUS    ? L"editing"
                                  : hdr->code == NM_LV_VALUE_CHANGED   ? L"typed"
                                  : hdr->code == NM_LV_VALUE_KILLFOCUS ? L"edited"
                                                                       : nullptr;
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

    BOOL MakeHeading(CLabel& heading, const wchar_t* text, const char* name) {
        if (!heading.Create(text, SS_NOPREFIX | SS_CENTERIMAGE, {-100, 0, 0, 1}, this, 0xFFFF)) return FALSE;
        heading.font_index = 6;
        Name(&heading, name);
        return TRUE;
    }

    void Report(size_t row, int units, const wchar_t* what) {
        const std::wstring shown = rows_[row].edit.ValueText(units);
        status_.SetWindowText(localization::FormatText(L"%s: %s (%s)", {kRows[row].text, shown, what}));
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
        for (Row& row : rows_) y = place ? LayoutSliderRow(&row.label, &row.slider, &row.edit, y, width) : y + row_h + gap;
        put(status_, indent, y, width - 2 * indent, row_h);
        y += row_h + gap;
        y = place ? line_.LayoutAt(y + gap) : y + gap + fs->metrics[14];
        y += gap;
        put(heading_labels_, indent, y, width - 2 * indent, heading_h);
        y += heading_h;
        const int third = (width - 2 * indent) / 3;
        for (int i = 0; i < 3; ++i) put(aligned_[i], indent + i * third, y, third, row_h);
        for (int i = 0; i < 2; ++i) put(vertical_[i], indent + (i + 1) * third, y, fs->ScaleX(2), row_h);
        y += row_h + gap;
        for (CLabel* l : {&trimmed_, &path_, &ampersand_, &mnemonic_}) {
            put(*l, indent, y, fs->ScaleX(300), row_h);
            y += row_h + gap;
        }
        const int wrapped_h = wrapped_.CalcTextHeight(fs, static_cast<float>(fs->ScaleX(300)), kWrapped);
        put(wrapped_, indent, y, fs->ScaleX(300), wrapped_h);
        y += wrapped_h + gap;
        for (CSplitLine& l : styled_) y = (place ? l.LayoutAt(y + gap) : y + gap + fs->metrics[14]) + gap;
        put(heading_helpers_, indent, y, width - 2 * indent, heading_h);
        y += heading_h;
        const int helpers_h = fs->ScaleY(48);
        put(helpers_, indent, y, width - 2 * indent, helpers_h);
        return y + helpers_h + fs->ScaleY(8);
    }

    std::array<Row, kRowCount> rows_;
    CLabel heading_rows_, heading_labels_, heading_helpers_, status_;
    CLabel aligned_[3], trimmed_, path_, ampersand_, mnemonic_;
    CLabel wrapped_{1};
    CSplitLine line_, styled_[2];
    CSplitVLine vertical_[2];
    HelpersView helpers_;
};

}  // namespace

std::unique_ptr<CGalleryPage> MakeControlsPage() { return std::make_unique<ControlsPage>(); }
