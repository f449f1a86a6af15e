/*
 * Draws a job's progress as a bar in a small window and ends that window when the job is done. A
 * timer tick either copies the shared counters and repaints or, once the done flag is up, enables
 * the owner and destroys the window. Taking the children down stops the timer, clears the flag and
 * hands its last value to on_destroyed. Painting reads the copy in shown, so it takes no lock.
 */
#include "app/jobs/progress_wnd.h"

#include <QPainterPath>
#include <QRegion>
#include <QWidget>
#include <algorithm>
#include <cmath>

namespace LVCTRL {

namespace {

constexpr int kSideInset = 15;   // 96-DPI pixels
constexpr int kHeight = 20;
constexpr int kCorner = 5;       // the outline's corner ellipse
constexpr int kBarInset = 6;
constexpr int kBarRadius = 2;
constexpr int kBackgroundSlot = 19;
constexpr int kBarSlot = 42;

}  // namespace

RECT ProgressPopupRect(const RECT& centre, const ThemeFontSet& font_set, int min_side) {
    const int inset = font_set.ScaleX(kSideInset);
    const int height = font_set.ScaleY(kHeight);
    RECT r = centre;
    r.left += inset;
    r.right -= inset;
    // With a centre from 100 to 500 and a height of 20, the top is 100 + (480 - 100) / 2 = 290.
    r.top = r.top + (r.bottom - height - r.top) / 2;
    r.bottom = r.top + height;
    // A centre narrower than both insets puts right before left; the floor gives the width back,
    // growing to the right.
    r.right = std::max<LONG>(r.right, r.left + min_side);
    r.bottom = std::max<LONG>(r.bottom, r.top + min_side);
    return r;
}

int ProgressBarRight(const PROGRESS_VALUES& v, int width, int inset) {
    // Step 2 of 4 at position 1 of 2 gives (0.5 + 1) / 4 = 0.375; with width 212 and inset 6 that
    // is 75 of 200 pixels, so the edge is at 81. Part and steps must not be 0.
    const float fraction =
        (static_cast<float>(v.position) / static_cast<float>(v.part) + static_cast<float>(v.step - 1)) /
        static_cast<float>(v.steps);
    return inset + static_cast<int>(std::nearbyint(fraction * static_cast<float>(width - 2 * inset)));
}

BOOL CProgressWnd::CreateChildren(ThemeFontSet* font_set, const ThemeColorTable* colors) {
    if (!CD2DBaseWnd::CreateChildren(font_set, colors)) return FALSE;
    GetWindowRect(&window_rect);
    client_rect = {0, 0, window_rect.right - window_rect.left, window_rect.bottom - window_rect.top};
    SetRoundedOutline(client_rect.right, client_rect.bottom, *font_set);
    MoveWindow(&window_rect, FALSE);
    if (color_index != kBackgroundSlot) {
        color_index = kBackgroundSlot;
        Invalidate(FALSE);
    }
    ShowWndTranslucent(this);
    CopyProgress();
    SetTimer(kTimerId, kTimerPeriodMs);
    return TRUE;
}

void CProgressWnd::SetRoundedOutline(int width, int height, const ThemeFontSet& font_set) {
    QPainterPath outline;
    // Halved because Qt takes radii, while the constant is the full size of the corner ellipse.
    outline.addRoundedRect(QRectF(0, 0, width + 1, height + 1), font_set.ScaleX(kCorner) / 2.0,
                           font_set.ScaleY(kCorner) / 2.0);
    GetFrameWidget()->setMask(QRegion(outline.toFillPolygon().toPolygon()));
}

void CProgressWnd::DestroyChildren() {
    KillTimer(kTimerId);
    const bool job_done = ResetProgress();
    CD2DBaseWnd::DestroyChildren();
    if (on_destroyed) on_destroyed(job_done);
}

void CProgressWnd::OnTimer(UINT_PTR id) {
    if (id != kTimerId) return;
    if (!IsProgressDone()) {
        CopyProgress();
        return;
    }
    if (CWnd* owner = GetParent()) owner->EnableWindow(TRUE);
    DestroyWindow();
}

void CProgressWnd::CopyProgress() {
    PROGRESS_VALUES v = ReadProgress();
    // The setters store what they are given, so the copy is bounded here. Part is raised to 1
    // before it limits the position.
    v.steps = std::max(v.steps, 1);
    v.step = std::max(v.step, 1);
    v.part = std::max(v.part, 1);
    v.position = std::clamp(v.position, 0, v.part);
    // A job may step past its last one, as OnLoadImage does at its end: step 6 of 5 is drawn as a
    // full bar.
    if (v.steps < v.step) {
        v.step = v.steps;
        v.position = v.part;
    }
    shown = v;
    if (IsWindowVisible()) {
        Invalidate(FALSE);
        UpdateWindow();
    }
}

void CProgressWnd::OnRender(platform::paint::D2DRenderTarget* dc, int cx, int cy, const RECT* update,
                            ThemeFontSet* font_set, const ThemeColorTable* colors) {
    CD2DBaseWnd::OnRender(dc, cx, cy, update, font_set, colors);
    const int inset = font_set->ScaleX(kBarInset);
    const float radius = static_cast<float>(font_set->ScaleX(kBarRadius));
    const D2D1_RECT_F bar{static_cast<float>(inset), static_cast<float>(inset),
                          static_cast<float>(ProgressBarRight(shown, cx, inset)), static_cast<float>(cy - inset)};
    brush->SetColor(colors->data[kBarSlot]);
    dc->FillRoundedRectangle({bar, radius, radius}, *brush);
}

}  // namespace LVCTRL
