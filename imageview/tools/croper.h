// LVCTRL::IMGWND_TOOL::CCroper, the on-image crop tool ("croper"): a frame over the
// fitted photo with a darkened surround, thirds, edge marks and corner brackets, moved,
// resized by corners and edges or drawn anew, optionally held to an aspect ratio (the
// photo's own, one of twelve built-in or up to ten user ratios). It never changes the
// photo: the application reads crop_rect when the tool is switched off.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "imageview/image_wnd.h"
#include "platform/paint/d2d_resources.h"
#include "platform/paint/gdiplus.h"

class CMenu;

namespace LVCTRL::IMGWND_TOOL {

// Notices to the owner.
enum : int {
    CROP_NOTICE_DRAG_ENDED = 102,
    CROP_NOTICE_FRAME_CHANGED = 103,
    CROP_NOTICE_RATIO_CHANGED = 104,
    CROP_NOTICE_APPLY = 105,
};
enum : int { CROP_RATIO_FREE = 0, CROP_RATIO_ORIGINAL = 1, CROP_RATIO_LIST = 2 };
constexpr size_t kMaxUserRatios = 10;

// (w, h) of the given ratio (height per width) that fits W x H best: the largest of the
// four candidates in either orientation, each side at least 1, then each side limited
// to the image's (limit_w, limit_h).
SIZE FitSizeToRatio(float W, float H, float x, int limit_w, int limit_h);
// "3 : 2", "11 : 8.50": the larger value first, hundredths shown when there are any.
std::wstring FormatRatioLabel(Gdiplus::PointF ratio);

class CCroper : public IImageWndTool {
public:
    int drag_state = 0;  // 0 idle, 1 corner, 2 edge, 3 move, 4 new frame
    int edge_index = 0;
    int corner_index = 0;
    int menu_open = 0;
    int ratio_mode = CROP_RATIO_ORIGINAL;
    int64_t list_index = 0;
    std::vector<Gdiplus::PointF> builtin_ratios;  // long side, short side
    std::vector<Gdiplus::PointF> user_ratios;     // short side, long side; newest first
    RECT crop_rect{};                             // image pixels, right and bottom exclusive
    RECT frame_rect{};                            // window pixels

    CCroper();

    void Reset() override;
    void Detach() override;
    void OnImageSet() override;
    void Draw(platform::paint::D2DRenderTarget* dc, int cx, int cy, const RECT* update, ThemeFontSet* font_set,
              const ThemeColorTable* colors) override;
    void OnSize(int cx, int cy) override;
    int OnSetCursor(CPoint point) override;
    int OnLButtonDblClk(UINT flags, CPoint point) override;
    int OnRightClick(UINT flags, CPoint point) override;
    int BeginDrag(UINT flags, CPoint point) override;
    void OnDrag(UINT flags, CPoint point) override;
    void EndDrag(UINT flags, CPoint point, int* release_capture) override;
    int OnKeyDown(UINT key, UINT repeat, UINT flags) override;

    void SetRatioMode(int mode, int64_t index);
    void SelectRatio(Gdiplus::PointF ratio);
    int64_t AddCustomRatio(float a, float b);
    // Height per width (or its inverse) of the current ratio, turned to the orientation
    // of a x b.
    float GetOrientedRatio(int a, int b) const;
    void ApplyRatio();
    void UpdateFrameGeometry();

    // The context menu's items (ids as the menu gives them) and what choosing one does.
    void BuildContextMenu(CMenu& menu) const;
    void RunMenuCommand(UINT id);

    // View transform of the attached window.
    int ImageToWindowX(double v) const;
    int ImageToWindowY(double v) const;
    int WindowToImageX(double w) const;
    int WindowToImageY(double w) const;

    RECT edge_hit[4]{}, corner_hit[4]{};
    RECT edge_marks[4]{}, corner_bars[8]{};

private:
    bool FrameSmallerThanImage() const;
    void ConstrainToRatio(RECT& crop);
    void SetCropFromWindowEdges(const RECT& window, bool left, bool top, bool right, bool bottom, RECT& crop) const;

    RECT start_crop_{}, start_frame_{};
    float start_cx_ = 0, start_cy_ = 0;
    POINT press_{};
    POINT band_start_{}, band_current_{};
    std::shared_ptr<platform::paint::D2DPathGeometry> shade_;
    D2D1_RECT_F inner_{}, outer_{};
    float thirds_y_[2]{}, thirds_x_[2]{};
};

}  // namespace LVCTRL::IMGWND_TOOL
