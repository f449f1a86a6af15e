// LVCTRL::IMGWND_TOOL::CRedeyeTool ("redeye_tool"): eyes marked on the photo as ellipses,
// moved and resized by their rings, each with a pupil size and a darkening strength.
// The application's render function corrects the eyes in every preview frame while the
// tool is on and applies them when the tool closes without Cancel; the list can be kept
// in and restored from a history state buffer.
#pragma once

#include <vector>

#include "imageview/image_wnd.h"

namespace LVCTRL::IMGWND_TOOL {

enum : int { REDEYE_NOTICE_CHANGED = 102, REDEYE_NOTICE_APPLY = 103 };

class CRedeyeTool : public IImageWndTool {
public:
    struct REDEYE {  // image pixels
        int32_t x = 0, y = 0, width = 0, height = 0;
        int32_t pupil = 50, darken = 100;
    };
    struct REDEYEINFO {  // client pixels
        int32_t x = 0, y = 0, width = 0, height = 0;
        int32_t pupil = 50, darken = 100;
        int32_t selected = 0, active = 0;
    };

    HCURSOR cursor = nullptr;
    int menu_open = 0;
    int current_pupil = 50, current_darken = 100;
    int64_t selected_index = -1, hot_index = -1;
    int hot_part = -1;  // -1 inside, 0..7 the ring's sides and corners
    int handle = -1;
    int moving = 0;
    std::vector<REDEYE> eyes;
    std::vector<REDEYEINFO> infos;

    CRedeyeTool();

    void Reset() override;
    void Detach() override;
    size_t GetStateSize() override;
    void SaveState(uint8_t* buffer) override;
    int LoadState(const uint8_t* buffer, size_t size) override;
    void OnImageSet() override;
    void OnScaleChanged() override;
    void OnViewChanged() override;
    void Draw(platform::paint::D2DRenderTarget* dc, int cx, int cy, const RECT* update, ThemeFontSet* font_set,
              const ThemeColorTable* colors) override;
    int OnSetCursor(CPoint point) override;
    int OnLButtonDown(UINT flags, CPoint point) override;
    int OnRightClick(UINT flags, CPoint point) override;
    void OnMouseMove(UINT flags, CPoint point) override;
    void OnMouseEnter(UINT flags, CPoint point) override;
    int BeginDrag(UINT flags, CPoint point) override;
    void OnDrag(UINT flags, CPoint point) override;
    void EndDrag(UINT flags, CPoint point, int* release_capture) override;
    int OnKeyDown(UINT key, UINT repeat, UINT flags) override;

    void Select(int64_t index);
    void Delete(int64_t index);
    // The eye and part under a client point: (-1, -1) for none.
    std::pair<int64_t, int> HitTest(POINT point) const;
    void RunMenuCommand(UINT id, int64_t eye);

private:
    void UpdateInfo(size_t index);
    void UpdateAllInfos();
    void SetCursorForPart();
    POINT ImagePoint(POINT client) const;

    REDEYE saved_{};
    POINT press_{};
    bool in_drag_ = false;  // a drag began the live preview
};

}  // namespace LVCTRL::IMGWND_TOOL
