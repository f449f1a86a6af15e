/*
 * Turns client size, image size and scroll position into a zoom and a layout. FitScale and
 * FillScale give the scales that NextZoom weighs against the fixed steps, and ComputeLayout places
 * an image already scaled to whole pixels. Nothing is kept between calls: the caller passes mode,
 * step and scroll each time.
 */
#include "imageview/zoom_math.h"

#include <algorithm>
#include <cmath>

namespace LVCTRL::ImgView {

namespace {

struct Step {
    double scale;
    const wchar_t* label;
};
// Scales must rise with the index, because NextZoom takes the first match in either direction as
// the nearest step.
constexpr Step kSteps[kZoomStepCount] = {
    {1.0 / 16, L"1:16"}, {1.0 / 10, L"1:10"}, {1.0 / 8, L"1:8"}, {1.0 / 6, L"1:6"}, {1.0 / 4, L"1:4"},
    {1.0 / 3, L"1:3"},   {1.0 / 2, L"1:2"},   {2, L"2:1"},       {3, L"3:1"},       {4, L"4:1"},
    {6, L"6:1"},         {8, L"8:1"},         {10, L"10:1"},
};

// The step index that follows below one to one (0..6) and above it (7..12).
constexpr int kLastReducedStep = 6;

}  // namespace

double ZoomStepScale(int index) { return index >= 0 && index < kZoomStepCount ? kSteps[index].scale : 1.0; }

const wchar_t* ZoomStepLabel(int index) { return index >= 0 && index < kZoomStepCount ? kSteps[index].label : L""; }

// lround takes halves away from zero, unlike RoundEven: 120 DPI gives 12.5 and so 13.
int ViewMargin(unsigned dpi) { return dpi == 96 ? 10 : int(std::lround(dpi * 10.0 / 96.0)); }

double FitScale(int client_w, int client_h, int image_w, int image_h, int margin) {
    // The floor of 1 keeps the scale positive when the margins use up the client. Client 820 x
    // 420, margin 10 and image 1600 x 1200 give min(0.5, 0.333), so the height decides.
    const double s = std::min(std::max(client_w - 2 * margin, 1) / double(image_w),
                              std::max(client_h - 2 * margin, 1) / double(image_h));
    return std::min(s, 1.0);
}

double FillScale(int client_w, int client_h, int image_w, int image_h) {
    const double s = std::max(std::max(client_w, 1) / double(image_w), std::max(client_h, 1) / double(image_h));
    return std::min(s, 1.0);
}

int RoundEven(double v) { return int(std::nearbyint(v)); }

// Halves go to the even neighbour: lengths 5 and 7 at 0.5 become 2 and 4.
int ScaledLength(int length, double scale) { return std::max(1, RoundEven(length * scale)); }

bool NextZoom(bool zoom_in, int mode, int step, double s, double fit, double fill, ZoomChoice* choice) {
    if (zoom_in) {
        if (mode == ZOOM_STEP && step == kZoomStepCount - 1) return false;
        // When both scales are equal, for instance both capped at 1, switching to fill would
        // change nothing on screen, so the notch goes on to the steps.
        if (mode == ZOOM_FIT && fill > fit) {
            *choice = {ZOOM_FILL, step};
            return true;
        }
        for (int i = 0; i <= kLastReducedStep; ++i)
            if (s < kSteps[i].scale) {
                *choice = {ZOOM_STEP, i};
                return true;
            }
        if (s < 1) {
            *choice = {ZOOM_ONE_TO_ONE, step};
            return true;
        }
        // Above one to one each step is taken while s is below the next one.
        for (int i = kLastReducedStep + 1; i < kZoomStepCount; ++i)
            if (s < kSteps[i].scale) {
                *choice = {ZOOM_STEP, i};
                return true;
            }
        return false;
    }
    if (mode == ZOOM_FILL && fill > fit) {
        *choice = {ZOOM_FIT, step};
        return true;
    }
    for (int i = kZoomStepCount - 2; i > kLastReducedStep; --i)
        if (s > kSteps[i].scale) {
            *choice = {ZOOM_STEP, i};
            return true;
        }
    if (s > 1) {
        *choice = {ZOOM_ONE_TO_ONE, step};
        return true;
    }
    for (int i = kLastReducedStep; i >= 0; --i)
        if (s > kSteps[i].scale) {
            *choice = {ZOOM_STEP, i};
            return true;
        }
    // Reached only with s at or below 1/16, since a larger s has already found a step or one to
    // one.
    if (s > fill) {
        *choice = {ZOOM_FILL, step};
        return true;
    }
    if (s > fit) {
        *choice = {ZOOM_FIT, step};
        return true;
    }
    return false;
}

ViewLayout ComputeLayout(int scroll_x, int scroll_y, int scaled_w, int scaled_h, int client_w,
                         int client_h, int image_w, int image_h, double scale, int margin) {
    ViewLayout l;
    // Each axis alike: pull the image at most `margin` pixels off either edge,
    // centre it when it is narrower than the client.
    const auto axis = [&](int scroll, int scaled, int client, int image, int* out_scroll, int* origin,
                          int* visible, float* view, float* view_len) {
        // With scaled 1000, client 400 and margin 10, scroll is held to -10..610; -10 becomes an
        // origin of 10, and 610 leaves 390 pixels visible.
        scroll = std::min(std::max(scroll, -margin), scaled + margin - client);
        *origin = scroll < 0 ? -scroll : 0;
        if (scaled <= client) {
            scroll = 0;
            *origin = (client - scaled) / 2;
        }
        *visible = scaled - scroll;
        // Cuts off what runs past the client's far edge. The length in image pixels is capped
        // below because scaled sizes are rounded: 3 pixels at 0.5 become 2, and 2 / 0.5 would give
        // 4.
        if (*origin + *visible > client) *visible = client - *origin;
        *out_scroll = scroll;
        *view = float(std::max(0.0, scroll / scale));
        *view_len = float(std::min(double(image), *visible / scale));
    };
    axis(scroll_x, scaled_w, client_w, image_w, &l.scroll_x, &l.origin_x, &l.visible_w, &l.view_x, &l.view_w);
    axis(scroll_y, scaled_h, client_h, image_h, &l.scroll_y, &l.origin_y, &l.visible_h, &l.view_y, &l.view_h);
    return l;
}

}  // namespace LVCTRL::ImgView
