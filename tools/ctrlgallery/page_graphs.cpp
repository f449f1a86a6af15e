// The "graphs" page: histograms of a photo-like picture (the seven-colour overlay with
// the Auto button and clipping toggles, and the luminance with tone zones) and of
// synthetic data that shows every overlap colour and clipping at both ends; the curve
// editor over the photo's faint histogram; the HSV field; and colour buttons that open
// the colour dialog. A status line reports the last notification the page received.
#include <cmath>

#include "imageprocess/builtin_profiles.h"
#include "imageprocess/histogram.h"
#include "tools/ctrlgallery/gallery.h"
#include "tools/develop_scenes.h"
#include "platform/window/screen_capture.h"
#include "ui/controls/color_button.h"
#include "ui/controls/color_dlg.h"
#include "ui/controls/curve_wnd.h"
#include "ui/controls/graph_messages.h"
#include "ui/controls/histogram_wnd.h"
#include "ui/controls/hsv_sel_ctrl.h"
#include "ui/controls/label.h"
#include "utils/text_format.h"

namespace {

using LVCTRL::CLabel;

// Every overlap of the three channels in its own band of bins, heights that differ so
// that the colours stack, and pixels clipped at both ends.
void MakeSyntheticHistogram(ImageProcess::HISTOGRAM& h) {
    // The bands below add to the bins with +=, so the tables are reset first.
    h.Reset(false);
    // Bit c of mask puts the band into tables[c], so 5, binary 101, fills tables 0 and 2. The
    // bands start 32 bins apart and are 28 wide, which leaves four empty bins between neighbours;
    // the first covers 8 to 35 and the last 200 to 227, clear of both end bins.
    const struct {
        int first, mask;
        unsigned height;
    } bands[] = {{8, 1, 900}, {40, 2, 700}, {72, 4, 800}, {104, 3, 600}, {136, 6, 650}, {168, 5, 750}, {200, 7, 1000}};
    for (const auto& b : bands)
        for (int i = 0; i < 28; ++i) {
            // Half a sine wave over the 28 bins, raised so that it never starts from zero: a band
            // of height 900 begins at about 495, comes close to 900 in the middle and falls back.
            const unsigned count = static_cast<unsigned>(b.height * (0.55 + 0.45 * std::sin(i * 3.14159 / 27)));
            for (int c = 0; c < 3; ++c)
                if (b.mask & (1 << c)) h.tables[c][b.first + i] += count - static_cast<unsigned>(c * 60);
        }
    h.tables[0][0] = h.tables[1][0] = 400;  // shadows clip in red and green
    h.tables[1][255] = h.tables[2][255] = 300;  // highlights in green and blue
    // Averages the three channels, and has to come after the end bins are set so that they count
    // too: bin 0 becomes 800 / 3 = 266 and bin 255 becomes 200.
    for (int i = 0; i < 256; ++i) h.tables[3][i] = (h.tables[0][i] + h.tables[1][i] + h.tables[2][i]) / 3;
    h.pixel_count = 64000;
    // Peaks and ranges come last, after the final write to the tables.
    h.UpdatePeaks();
    h.UpdateRanges();
}

class GraphsPage : public CGalleryPage {
public:
    SIZE PreferredSize(ThemeFontSet* fs) override {
        const SIZE hsv = LVCTRL::CHSVSelCtrl::GetPreferredSize(fs);
        // Adds up the strips LayoutChildren uses: margin, histogram column, gap, curve column,
        // gap, HSV field, margin across, and the heading with three histograms and two rows for
        // the status line down. A size changed there has to be changed here as well.
        return {fs->ScaleX(12 + 320 + 24 + 280 + 24) + hsv.cx + fs->ScaleX(12),
                fs->ScaleY(12 + 24 + 150 + 12 + 110 + 12 + 120 + 16) + fs->metrics[3] * 2};
    }

    BOOL CreateChildren(ThemeFontSet* fs, const ThemeColorTable* colors) override {
        if (!CGalleryPage::CreateChildren(fs, colors)) return FALSE;
        // Children start left of the visible area until LayoutChildren gives them their places.
        const RECT outside{-100, 0, 0, 1};
        const struct {
            CLabel* label;
            const wchar_t* text;
            const char* name;
        } headings[] = {{&heading_hist_, L"Histograms", "heading.histograms"},
                        {&heading_curve_, L"Curve editor", "heading.curve"},
                        {&heading_hsv_, L"HSV field", "heading.hsv"},
                        {&heading_color_, L"Colour buttons", "heading.colour"}};
        for (const auto& h : headings) {
            if (!h.label->Create(h.text, SS_NOPREFIX | SS_CENTERIMAGE, outside, this, 0xFFFF)) return FALSE;
            h.label->font_index = 6;
            Name(h.label, h.name);
        }
        if (!status_.Create(L"Drag a curve point, the HSV field or a tone zone; click a colour button.",
                            SS_ENDELLIPSIS | SS_CENTERIMAGE | SS_NOPREFIX, outside, this, 0xFFFF))
            return FALSE;
        Name(&status_, "status");

        photo_.ShowAutoButton = photo_.ShowClippingToggles = true;
        photo_.AutoToolTip = L"Automatic levels";
        photo_.ClippingShortcut = L"Z";
        luminance_.ToneZonesEnabled = true;
        synthetic_.ShowClippingToggles = true;
        synthetic_.ShowGrid = true;
        if (!photo_.Create(outside, this, 3000) || !luminance_.Create(outside, this, 3001) ||
            !synthetic_.Create(outside, this, 3002) || !curve_.Create(-300, 0, -20, this, 3003) ||
            !hsv_.Create(-400, 0, this, 3004, &ImageProcess::ColorProfile::GetBuiltinProfile(0)))
            return FALSE;
        Name(&photo_, "hist.photo");
        Name(&luminance_, "hist.luminance");
        Name(&synthetic_, "hist.synthetic");
        Name(&curve_, "curve");
        Name(&hsv_, "hsv");
        hsv_.SetHSV(30, 0.8, 0.9);

        color_.opens_dialog = 1;
        color_.alpha_allowed = 1;
        opaque_.opens_dialog = 1;
        if (!color_.Create(outside, this, 3005, &ImageProcess::ColorProfile::GetBuiltinProfile(0)) ||
            !opaque_.Create(outside, this, 3006, &ImageProcess::ColorProfile::GetBuiltinProfile(0)))
            return FALSE;
        // Both colours are set alike, so the button starts with no difference between its current
        // and its previous colour.
        color_.color = color_.previous_color = 0xC02080E0;
        opaque_.SetColor(RGB(230, 150, 40));
        Name(&color_, "color.alpha");
        Name(&opaque_, "color.opaque");

        CImageDataInfo picture;
        ImageProcess::HISTOGRAM h;
        scenes::MakeLandscape(picture, 640, 427, 2);
        // One computation serves three controls: 7 has the bits of the three colour channels, 8
        // that of the fourth table, the luminance. If it fails the controls get no histogram, but
        // the page is still created.
        if (ImageProcess::ComputeHistogram(h, picture, true, false)) {
            photo_.UpdateHistogramImage(h, 7, true);
            luminance_.UpdateHistogramImage(h, 8, false);
            curve_.UpdateHistogramImage(h, 8, false);
        }
        ImageProcess::HISTOGRAM synthetic;
        MakeSyntheticHistogram(synthetic);
        synthetic_.UpdateHistogramImage(synthetic, 7, false);
        return TRUE;
    }

    void LayoutChildren(int cx, int cy, ThemeFontSet* fs) override {
        CGalleryPage::LayoutChildren(cx, cy, fs);
        // Nothing is placed until the status line's window exists.
        if (!status_.m_hWnd) return;
        const int m = fs->ScaleX(12), head = fs->ScaleY(24), gap = fs->ScaleY(12);
        const int col1 = m, col2 = col1 + fs->ScaleX(320 + 24), col3 = col2 + fs->ScaleX(280 + 24);
        const int w1 = fs->ScaleX(320);
        int y = fs->ScaleY(12);
        heading_hist_.MoveWindow(col1, y, w1, head, FALSE);
        heading_curve_.MoveWindow(col2, y, fs->ScaleX(280), head, FALSE);
        heading_hsv_.MoveWindow(col3, y, cx - col3 - m, head, FALSE);
        y += head;
        photo_.MoveWindow(col1, y, w1, fs->ScaleY(150), FALSE);
        luminance_.MoveWindow(col1, y + fs->ScaleY(150) + gap, w1, fs->ScaleY(110), FALSE);
        synthetic_.MoveWindow(col1, y + fs->ScaleY(150 + 110) + 2 * gap, w1, fs->ScaleY(120), FALSE);
        // The curve editor is a square, and the colour heading and buttons hang below it, so their
        // position follows from this side.
        const int side = fs->ScaleX(260);
        curve_.MoveWindow(col2, y, side, side, FALSE);
        hsv_.MoveWindow(col3, y, LVCTRL::CHSVSelCtrl::GetPreferredSize(fs).cx,
                        LVCTRL::CHSVSelCtrl::GetPreferredSize(fs).cy, FALSE);
        const int colour_y = y + side + gap;
        heading_color_.MoveWindow(col2, colour_y, fs->ScaleX(280), head, FALSE);
        const int button_h = fs->metrics[12], button_w = fs->ScaleX(60);
        color_.MoveWindow(col2, colour_y + head, button_w, button_h, FALSE);
        opaque_.MoveWindow(col2 + button_w + m, colour_y + head, button_w, button_h, FALSE);
        // Anchored to the bottom edge, unlike the rest, which is placed from the top.
        status_.MoveWindow(m, cy - fs->metrics[3] * 2, cx - 2 * m, fs->metrics[3] * 2, FALSE);
        // The moves above pass FALSE and do not repaint, so one repaint of the whole page follows
        // them.
        InvalidateRect(nullptr, FALSE);
    }

    // Opens the dialog of the alpha button, lets the interface settle and captures it. The dialog
    // is cancelled whether or not the capture worked, and the second wait lets it go away before
    // the next step.
    bool SaveScreenshots(const std::string& prefix, const std::string& suffix) override {
        LVCTRL::ColorSelection::CColorDlg* dlg = LVCTRL::ColorSelection::OpenColorDlgForButton(&color_);
        if (!dlg) return false;
        SettleUi(300);
        const bool ok = SaveScreenArea(dlg->GetFrameWidget(), prefix + "colordlg" + suffix);
        dlg->OnCancel();
        SettleUi(100);
        return ok;
    }

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        switch (message) {
        case WM_LV_CURVE_PRESS:
        case WM_LV_CURVE_DRAG:
        case WM_LV_CURVE_RELEASE: ReportCurve(message); return 0;
        case WM_LV_HIST_ZONE_HOVER:
        case WM_LV_HIST_ZONE_DRAG:
            // A zone being dragged takes precedence over the one under the pointer; a negative
            // number means there is none. The values are read straight from the luminance
            // histogram, the only one with tone zones enabled.
            Status(localization::FormatText(L"Tone zone %d, offset %d",
                                            {luminance_.dragged_zone >= 0 ? luminance_.dragged_zone : luminance_.hovered_zone,
                                             luminance_.drag_offset}));
            return 0;
        case WM_LV_HIST_AUTO_CLICK: Status(L"Auto: clicked"); return 0;
        default: return CGalleryPage::WindowProc(message, wParam, lParam);
        }
    }

    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) override {
        const auto* hdr = reinterpret_cast<const NMHDR*>(lParam);
        if (hdr && hdr->code == NM_LV_HSV_CHANGED) {
            // The notification serves as a signal only; the values come from the control itself.
            Status(localization::FormatText(L"HSV field: hue %.1f, saturation %.3f, value %.3f",
                                            {hsv_.hue, hsv_.saturation, hsv_.value}));
            return TRUE;
        }
        if (hdr && (hdr->code == NM_LV_COLOR_CHANGED || hdr->code == NM_LV_COLOR_COMMITTED)) {
            // Two buttons send these codes, so the sender is found through its window handle.
            // Should it not be a colour button, the line shows 00000000.
            const auto* button = dynamic_cast<const LVCTRL::CColorButton*>(CWnd::FromHandle(hdr->hwndFrom));
            const unsigned color = button ? button->color : 0;
            Status(localization::FormatText(L"Colour %s: %08X",
                                            {hdr->code == NM_LV_COLOR_COMMITTED ? L"kept" : L"changed", color}));
            return TRUE;
        }
        return CGalleryPage::OnNotify(wParam, lParam, result);
    }

private:
    void Status(const std::wstring& text) { status_.SetWindowText(text); }
    void ReportCurve(UINT message) {
        const wchar_t* what = message == WM_LV_CURVE_PRESS ? L"press" : message == WM_LV_CURVE_DRAG ? L"drag" : L"release";
        // A negative result means no point is selected, and then only the count is reported.
        // Otherwise it indexes working_points, and the coordinates are shown times 100, so 0.25
        // reads 25.0.
        const int64_t shown = curve_.ShownSelection();
        if (shown >= 0) {
            const auto& p = curve_.working_points[size_t(shown)];
            Status(localization::FormatText(L"Curve %s: %d points, point at %.1f / %.1f",
                                            {what, int(curve_.points.size()), p.X * 100.0, p.Y * 100.0}));
        } else {
            Status(localization::FormatText(L"Curve %s: %d points", {what, int(curve_.working_points.size())}));
        }
    }

    CLabel heading_hist_, heading_curve_, heading_hsv_, heading_color_, status_;
    LVCTRL::CHistogramWnd photo_, luminance_, synthetic_;
    LVCTRL::CCurveWnd curve_;
    LVCTRL::CHSVSelCtrl hsv_;
    LVCTRL::CColorButton color_, opaque_;
};

}  // namespace

std::unique_ptr<CGalleryPage> MakeGraphsPage() { return std::make_unique<GraphsPage>(); }
