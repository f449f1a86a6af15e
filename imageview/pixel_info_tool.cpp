/*
 * Samples the displayed colour at a point and passes it to a receiver. Moves, leaving, a new
 * picture and repaints all go through SampleAndReport with the pointer's position, and a release
 * in pick mode goes through it with the clicked point. The result is kept in one member that the
 * next successful sample overwrites, so a receiver that needs it later must copy it.
 */
#include "imageview/pixel_info_tool.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "imageview/image_wnd.h"
#include "platform/window/cursors.h"

namespace LVCTRL::IMGWND_TOOL {

namespace {
constexpr UINT kCursorCross = 1105;
}

// For (0.2, 0.4, 0.6) the chroma is 0.4, the saturation 0.4 / 0.6 = 0.67, the lightness 0.4 and
// the hue 60 * (-0.5 + 4) = 210. Greys have hue 0, and black also saturation 0, which avoids
// dividing by 0.
void HueSaturationLightness(double r, double g, double b, double* hue, double* saturation, double* lightness) {
    const double hi = std::max({r, g, b}), lo = std::min({r, g, b}), chroma = hi - lo;
    *saturation = hi > 0 ? chroma / hi : 0;
    *lightness = (hi + lo) / 2;
    double h = 0;
    if (chroma > 0) {
        if (hi == r) h = 60 * ((g - b) / chroma);
        else if (hi == g) h = 60 * ((b - r) / chroma + 2);
        else h = 60 * ((r - g) / chroma + 4);
    }
    // Red highest with more blue than green comes out negative: (1, 0, 0.5) gives -30, so 330.
    if (h < 0) h += 360;
    // A tiny negative hue plus 360 can round to exactly 360.
    if (h >= 360) h -= 360;
    *hue = h;
}

CPixelInfoTool::CPixelInfoTool() {
    name = "pixelinfo_tool";
    exclusive = 0;
    eventMask = IWT_DRAW | IWT_SET_CURSOR | IWT_LBUTTON | IWT_CLICK | IWT_MOUSE_MOVE | IWT_MOUSE_LEAVE | IWT_DRAG |
                IWT_IMAGE_SET;
}

void CPixelInfoTool::SampleAndReport(const POINT* point, int picked) {
    CImageWnd* w = imageWnd;
    if (!w || w->left_down || w->right_down) return;
    const PIXEL_INFO* sample = nullptr;
    int width = 0, height = 0;
    if (w->GetDisplayImage()) {
        width = w->image_width;
        height = w->image_height;
        // The window's last pointer position: outside it after the pointer left.
        const POINT p = point ? *point : w->last_mouse;
        std::vector<double> shown;
        int count = 0;
        if (enabled && w->SamplePixels(nullptr, &shown, nullptr, &count, p.x, p.y, 0, w->show_unedited) &&
            count > 0) {
            // With the picture's origin at 10, scale 0.5 and view_x 40, client x 110 is image
            // pixel 100 / 0.5 + 40 = 240.
            last.x = int(std::floor(float(p.x - w->origin_x) / float(w->scale) + w->view_x));
            last.y = int(std::floor(float(p.y - w->origin_y) / float(w->scale) + w->view_y));
            last.red = shown[0], last.green = shown[1], last.blue = shown[2];
            HueSaturationLightness(last.red, last.green, last.blue, &last.hue, &last.saturation, &last.lightness);
            sample = &last;
        }
    }
    // Reported without a sample too, so the receiver can clear its readout.
    if (receiver) receiver->OnPixelInfo(sample, width, height, picked);
}

void CPixelInfoTool::OnImageSet() { SampleAndReport(nullptr, 0); }
void CPixelInfoTool::OnMouseMove(UINT, CPoint) { SampleAndReport(nullptr, 0); }
void CPixelInfoTool::OnMouseLeave() { SampleAndReport(nullptr, 0); }

void CPixelInfoTool::Draw(platform::paint::D2DRenderTarget*, int, int, const RECT*, ThemeFontSet*,
                          const ThemeColorTable*) {
    // Every frame, a live-preview frame included, refreshes the readout.
    if (imageWnd->mouse_inside) SampleAndReport(nullptr, 0);
}

int CPixelInfoTool::OnSetCursor(CPoint) {
    if (!cursor_flag) return 0;
    imageWnd->SetToolCursor(::LoadCursor(nullptr, MAKEINTRESOURCE(kCursorCross)));
    return 1;
}

int CPixelInfoTool::OnLButtonDown(UINT, CPoint) { return pick; }
int CPixelInfoTool::OnClick(UINT, CPoint) { return pick; }
int CPixelInfoTool::BeginDrag(UINT, CPoint) { return pick; }

int CPixelInfoTool::OnLButtonUp(UINT, CPoint point) {
    if (!pick) return 0;
    const POINT p = point;
    // SampleAndReport does nothing while left_down is set, so the window must have cleared it
    // before this call for the pick to be reported.
    SampleAndReport(&p, 1);
    return 1;
}

}  // namespace LVCTRL::IMGWND_TOOL
