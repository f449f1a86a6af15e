/*
 * Edits four tone curves of the global adjustments, the composite and one each for red, green and
 * blue, in a curve window that shows one channel at a time. Presses in that window and presses on
 * the photo with the targeted tool run through the same steps: BeginSliderDrag keeps a copy of the
 * stored curve, OnSliderDrag follows each move, and EndCurveDrag closes the gesture.
 * WriteSliderValue carries the window's curve into the settings, and ReloadControls carries it the
 * other way. The member channel decides which curve, table, histogram and caption are used.
 */
#include "editor/panels/subpanel_curves.h"

#include <algorithm>
#include <cmath>

#include "editor/panels/panel_tips.h"
#include "imageprocess/image_buffer.h"
#include "ui/controls/graph_messages.h"
#include "utils/dictionary.h"
#include "utils/text_format.h"

namespace {

// The index order composite, red, green, blue is shared by this array, the histogram masks,
// ChannelCurve, ChannelTable and the tones in GrabSampledTone. Change it in all of them together.
constexpr const wchar_t* kChannelKeys[CSubPanel_Curves::kChannelCount] = {
    L"IDS_CURVESPANEL_CHANNEL_RGB", L"IDS_CURVESPANEL_CHANNEL_R", L"IDS_CURVESPANEL_CHANNEL_G",
    L"IDS_CURVESPANEL_CHANNEL_B"};
// The histogram window's channel of each curve: the composite over luminance.
constexpr int kHistogramMasks[CSubPanel_Curves::kChannelCount] = {
    LVCTRL::HIST_MASK_LUMINANCE, LVCTRL::HIST_MASK_RED, LVCTRL::HIST_MASK_GREEN, LVCTRL::HIST_MASK_BLUE};
constexpr UINT kToolNotice = 0x2B10;
constexpr int kCurveOperation = 36;

// Turns a missing text into an empty one, because callers build a std::wstring from the result and
// that must not be given null.
const wchar_t* Text(const wchar_t* key) {
    const wchar_t* text = localization::dictionary::LookupText(key);
    return text ? text : L"";
}

}  // namespace

CSubPanel_Curves::CSubPanel_Curves(IEditorHost* host) : CSliderSubPanel(host, ADJUST_GROUP_CURVES, 0) {}

// Clamps the channel, so the reference is valid for any number: -1 gives the composite curve and 7
// gives blue.
CubicSpline& CSubPanel_Curves::ChannelCurve(GlobalAdjustments& s, int channel) {
    CubicSpline* curves[kChannelCount] = {&s.curve_rgb, &s.curve_r, &s.curve_g, &s.curve_b};
    return *curves[std::clamp(channel, 0, kChannelCount - 1)];
}

int* CSubPanel_Curves::ChannelTable(GlobalAdjustments& s, int channel) {
    int* tables[kChannelCount] = {s.curve_rgb_table, s.curve_r_table, s.curve_g_table, s.curve_b_table};
    return tables[std::clamp(channel, 0, kChannelCount - 1)];
}

BOOL CSubPanel_Curves::CreateChildren(ThemeFontSet* fs, const ThemeColorTable* colors) {
    if (!CSliderSubPanel::CreateChildren(fs, colors)) return FALSE;
    const RECT away{-100, 0, -10, 10};
    if (!curve.Create(away, this, kCurveId) || !targeted_button.Create(L"colorslider_22", away, this, kTargetedId))
        return FALSE;
    SetControlTip(&targeted_button,
                  localization::FormatText(Text(L"IDS_TOOLTIP_ADJUSTE_IN_PHOTO"), {Text(L"IDS_CURVESPANEL_TITLE")}));
    if (!channel_label.Create((std::wstring(Text(L"IDS_CURVESPANEL_CHANNEL")) + L":").c_str(), SS_LEFT | SS_CENTERIMAGE,
                              away, this, 0xFFFF))
        return FALSE;
    for (int i = 0; i < kChannelCount; ++i)
        if (!channels[i].Create(Text(kChannelKeys[i]), away, this, kFirstChannelId + static_cast<UINT>(i))) return FALSE;
    // WS_GROUP marks where a keyboard group begins. Of the radios only the first carries it, which
    // keeps the four channels together in one group.
    for (CWnd* w : {static_cast<CWnd*>(&targeted_button), static_cast<CWnd*>(&channels[0]), static_cast<CWnd*>(&curve)})
        w->ModifyStyle(0, WS_GROUP);
    targeted.Remember(&targeted_button);
    channels[channel].SetCheck(1);
    ReloadControls();
    return TRUE;
}

int CSubPanel_Curves::CalcHeight(ThemeFontSet* fs) {
    // The curve is a square whose side is scaled with ScaleX, so its height here uses ScaleX too.
    // The margins lie above the channel row, between it and the curve, and below the curve.
    return 3 * fs->metrics[5] + fs->metrics[3] + fs->ScaleX(165);
}

void CSubPanel_Curves::LayoutChildren(int cx, int cy, ThemeFontSet* fs) {
    CSliderSubPanel::LayoutChildren(cx, cy, fs);
    const int R = fs->metrics[3], margin = fs->metrics[5], size = fs->ScaleX(165), square = fs->ScaleX(23);
    targeted_button.MoveWindow(margin, margin + (R - square) / 2, square, square, TRUE);
    const int curve_left = (cx - size) / 2;
    curve.MoveWindow(curve_left, margin + R + margin, size, size, TRUE);
    // The label and the radios end at the curve's right edge, unless that runs them into
    // the targeted button (the panel's usual width): then they start one margin after it.
    int widths[kChannelCount], radios = 0;
    for (int i = 0; i < kChannelCount; ++i) radios += widths[i] = channels[i].CalcTextWidth(fs, nullptr);
    const int label_width = channel_label.CalcTextWidth(fs, nullptr);
    // With a panel width of 300, a curve of 165, margins of 8, a button of 23, a label of 50 and
    // radios totalling 160, right alignment gives 232 - 160 - 8 - 50 = 14. That would overlap the
    // button, so x becomes 8 + 23 + 8 = 39.
    int x = std::max(curve_left + size - radios - margin - label_width, margin + square + margin);
    channel_label.MoveWindow(x, margin, label_width, R, TRUE);
    x += label_width + margin;
    for (int i = 0; i < kChannelCount; ++i) {
        channels[i].MoveWindow(x, margin, widths[i], R, TRUE);
        x += widths[i];
    }
}

void CSubPanel_Curves::ReloadControls() {
    // During a drag the window holds the curve being edited, and loading the stored points would
    // replace them under the user's hand.
    if (!curve.m_hWnd || gesture.dragging) return;
    SetHistogram(host->CurveHistogram());
    curve.SetControlPoints(ChannelCurve(*settings, channel));
}

void CSubPanel_Curves::SetHistogram(const ImageProcess::HISTOGRAM& histogram) {
    if (!curve.m_hWnd || gesture.dragging) return;
    curve.UpdateHistogramImage(histogram, kHistogramMasks[channel], false);
}

void CSubPanel_Curves::SelectChannel(int index) {
    if (index < 0 || index >= kChannelCount) return;
    channel = index;
    // A click has already checked its radio; this covers a call from code that picks another
    // channel.
    if (channels[index].m_hWnd && !channels[index].GetCheck()) channels[index].SetCheck(1);
    ReloadControls();
}

void CSubPanel_Curves::WriteSliderValue(LVCTRL::CSlider*) {
    // A curve the window could not fit (no two distinct points) is never stored.
    if (curve.spline.n < 1) return;
    ChannelCurve(*settings, channel).Assign(curve.spline);
    // The lookup table is stored with the spline it belongs to, for the same channel, so the two
    // never describe different curves.
    std::copy(curve.curve_table, curve.curve_table + kCurveTableSize, ChannelTable(*settings, channel));
}

// Edits of all four channels share one operation; the channel caption that EndCurveDrag passes on
// tells them apart.
int CSubPanel_Curves::GetHistoryOperation(LVCTRL::CSlider*) { return kCurveOperation; }

void CSubPanel_Curves::BeginSliderDrag(LVCTRL::CSlider* slider) {
    // Must be copied before the first OnSliderDrag changes the settings. A second begin within the
    // same gesture keeps the first copy, so the comparison at the end still reaches back to the
    // press.
    if (!gesture.dragging) press_curve_ = ChannelCurve(*settings, channel);
    CSliderSubPanel::BeginSliderDrag(slider);
}

void CSubPanel_Curves::EndSliderDrag(LVCTRL::CSlider* slider, const std::wstring& text) {
    // The gesture has no slider whose value could show a change, so the stored curve is compared
    // with the copy from the press. A point dragged away and back to its old place leaves no
    // history step.
    if (gesture.dragging && ChannelCurve(*settings, channel).IsEqual(press_curve_)) {
        std::wstring unused;
        gesture.End(slider, text, unused);  // ends the preview; nothing to record
        return;
    }
    CSliderSubPanel::EndSliderDrag(slider, text);
}

void CSubPanel_Curves::EndCurveDrag() {
    EndSliderDrag(nullptr, channels[channel].GetWindowText());
}

BOOL CSubPanel_Curves::OnCommand(WPARAM wParam, LPARAM lParam) {
    const UINT id = LOWORD(wParam);
    if (id == kTargetedId) {
        ToggleTargetedAdjust();
        return TRUE;
    }
    if (id >= kFirstChannelId && id < kFirstChannelId + kChannelCount) {
        SelectChannel(static_cast<int>(id - kFirstChannelId));
        return TRUE;
    }
    return CSliderSubPanel::OnCommand(wParam, lParam);
}

void CSubPanel_Curves::ToggleTargetedAdjust() { ToggleTargetedTools(host, targeted, this); }

// Puts a control point on the shown curve at the tone under the press and remembers its pixel
// position for MoveGrabbedPoint. Every failing check returns before the curve is touched, so the
// caller can simply drop the press.
bool CSubPanel_Curves::GrabSampledTone(LPARAM tool) {
    double rgb[3] = {0, 0, 0};
    POINT at{0, 0};
    if (!host->TargetedSample(tool, rgb, at)) return false;
    // One pixel of the sampled colour, developed with every stage before the curves.
    CImageDataInfo sample(1, 1, 3, 2, IMAGE_STORAGE_BUFFER), developed(1, 1, 3, 2, IMAGE_STORAGE_BUFFER);
    if (!sample.IsValid(true) || !developed.IsValid(true)) return false;
    auto* in = reinterpret_cast<uint16_t*>(sample.GetPixels());
    for (int c = 0; c < 3; ++c)  // blue, green, red in memory
        in[2 - c] = static_cast<uint16_t>(std::lrint(std::clamp(rgb[c], 0.0, 1.0) * 65535.0));
    if (!host->ComputeDevelopImage(developed, sample, kStagesBeforeCurves, 1.0, at.x, at.y)) return false;
    const auto* out = reinterpret_cast<const uint16_t*>(developed.GetPixels());
    const double red = out[2] / 65535.0, green = out[1] / 65535.0, blue = out[0] / 65535.0;
    // The composite curve takes the mean of the three channels: red 0.6, green 0.3 and blue 0.3
    // give 0.4.
    const double tones[kChannelCount] = {(red + green + blue) / 3.0, red, green, blue};
    const CubicSpline& spline = ChannelCurve(*settings, channel);
    if (spline.n < 1) return false;
    // Left of the first point the curve is read at that point. With a first point at 0.1, a tone
    // of 0.05 gets the height found at 0.1, while the new point itself keeps x = 0.05.
    const double x = std::max(tones[channel], spline.x[0]);
    Gdiplus::PointF point{static_cast<float>(tones[channel]), static_cast<float>(spline.Evaluate(x))};
    const int64_t index = curve.AddControlPoint(point);
    grabbed = {curve.pixel_points[static_cast<size_t>(index)].X, curve.pixel_points[static_cast<size_t>(index)].Y};
    return true;
}

void CSubPanel_Curves::MoveGrabbedPoint(int delta) {
    if (curve.selected >= 0 && curve.selected < static_cast<int64_t>(curve.points.size())) {
        const auto& plot = curve.plot;
        const size_t a = static_cast<size_t>(curve.selected);
        // The delta counts from the press, not from the last move, so it is applied to the
        // remembered position. Pixel y grows downward, so a positive delta raises the point. With
        // a plot from 10 to 110 and a press at 60, a delta of 20 gives 40, and a delta of 80 stops
        // at 10.
        const int py = std::clamp(grabbed.y - delta, plot.top, plot.top + (plot.bottom - plot.top) - 1);
        const int px = curve.pixel_points[a].X;
        // The lower bound of 1 keeps the divisions below from dividing by zero when the plot is
        // collapsed.
        const float w1 = static_cast<float>(std::max(1, plot.right - plot.left - 1));
        const float h1 = static_cast<float>(std::max(1, plot.bottom - plot.top - 1));
        curve.pixel_points[a].Y = py;
        // The normalized point must match the pixel point just set. In a plot from 10 to 110, y =
        // 40 gives 1 - 30 / 99, about 0.70.
        curve.points[a] = {static_cast<float>(px - plot.left) / w1, 1.0f - static_cast<float>(py - plot.top) / h1};
        // The spline has to be refitted before OnSliderDrag, since WriteSliderValue copies the
        // spline and not the points.
        curve.UpdateCurveSpline();
        if (curve.IsWindowVisible()) curve.InvalidateRect(nullptr, FALSE);
    }
    OnSliderDrag(nullptr);
}

void CSubPanel_Curves::OnToolNotice(WPARAM code, LPARAM value) {
    switch (code) {
    case 101:
        if (targeted.on) targeted.Restore();
        break;
    case 102:
        // A press with no developed tone under it starts nothing.
        if (!GrabSampledTone(value)) break;
        BeginSliderDrag(nullptr);
        // The record follows the window at once, as for a press in the curve itself.
        OnSliderDrag(nullptr);
        break;
    case 103:
        // The value points to the delta. Moves that follow a press which grabbed nothing are
        // ignored, because no gesture is running.
        if (value && gesture.dragging) MoveGrabbedPoint(*reinterpret_cast<const int*>(value));
        break;
    case 104:
        // Posted rather than sent, so the curve window handles it only after the gesture has been
        // ended below.
        if (curve.m_hWnd) curve.PostMessage(WM_MOUSELEAVE, 0, 0);
        EndCurveDrag();
        break;
    default: break;
    }
}

LRESULT CSubPanel_Curves::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_LV_CURVE_PRESS:
        // A press in the curve itself first detaches the picker tools, then starts the same
        // gesture as a targeted press.
        host->DetachPickerTools();
        BeginSliderDrag(nullptr);
        OnSliderDrag(nullptr);
        return 0;
    case WM_LV_CURVE_DRAG: OnSliderDrag(nullptr); return 0;
    case WM_LV_CURVE_RELEASE: EndCurveDrag(); return 0;
    case kToolNotice: OnToolNotice(wParam, lParam); return 0;
    default: return CSliderSubPanel::WindowProc(message, wParam, lParam);
    }
}
