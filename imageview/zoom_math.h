// The arithmetic of an image window's view: the zoom steps, the scale of each
// zoom mode, the next zoom for a wheel notch, and the layout that turns a scale
// and a scroll position into the part of the image on screen. Pure functions,
// so that the window and its tests share one copy of every rule.
#pragma once

#include <string>

namespace LVCTRL::ImgView {

enum : int { ZOOM_FIT = 0, ZOOM_FILL = 1, ZOOM_ONE_TO_ONE = 2, ZOOM_STEP = 3 };
constexpr int kZoomStepCount = 13;
constexpr int kDefaultZoomStep = 7;  // 2:1

// The scale of step index (1.0 outside 0..12) and its label ("" outside).
double ZoomStepScale(int index);
const wchar_t* ZoomStepLabel(int index);

// Margin of 10 pixels at 96 DPI around a fitted image: lround(dpi x 10 / 96).
int ViewMargin(unsigned dpi);

// Fit leaves the margin on every side; fill covers the client. Neither enlarges
// an image beyond 1:1. The image sizes must be positive.
double FitScale(int client_w, int client_h, int image_w, int image_h, int margin);
double FillScale(int client_w, int client_h, int image_w, int image_h);

// max(1, width x scale rounded half to even).
int ScaledLength(int length, double scale);

// The zoom a notch leads to from scale s in (mode, step); false when it stays.
struct ZoomChoice {
    int mode;
    int step;
};
bool NextZoom(bool zoom_in, int mode, int step, double s, double fit, double fill, ZoomChoice* choice);

// The view transform's state after a layout.
struct ViewLayout {
    int scroll_x = 0, scroll_y = 0;      // client origin inside the scaled image
    int origin_x = 0, origin_y = 0;      // client position where the scaled image begins
    int visible_w = 0, visible_h = 0;    // client pixels covered by the image
    float view_x = 0, view_y = 0, view_w = 0, view_h = 0;  // the visible part, image pixels
};

// Clamps the scroll position to at most `margin` pixels of background at any edge,
// centres an image narrower than the client and works out the visible part.
ViewLayout ComputeLayout(int scroll_x, int scroll_y, int scaled_w, int scaled_h, int client_w,
                         int client_h, int image_w, int image_h, double scale, int margin);

// round(v) half to even, as an int.
int RoundEven(double v);

}  // namespace LVCTRL::ImgView
