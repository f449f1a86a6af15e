// LVCTRL::IMGWND_TOOL::CBlemishTool ("blemish_tool") removes spots: each is a circle on
// the photo (the target) replaced by a circle of the same radius elsewhere (the source).
// A click puts a spot down and lets the healing engine choose its source; a drag from an
// empty place puts one at the press point and drags its source. The tool keeps and
// shows the list; the application renders it into every preview and applies it when
// the tool closes without Cancel.
#pragma once

#include <vector>

#include "develop/blemish.h"
#include "imageview/image_wnd.h"

namespace LVCTRL::IMGWND_TOOL {

enum : int {
    BLEMISH_NOTICE_ADDED = 102,
    BLEMISH_NOTICE_DELETED = 103,
    BLEMISH_NOTICE_SIZE = 104,
    BLEMISH_NOTICE_SELECTION = 105,
    BLEMISH_NOTICE_APPLY = 106,
};

// Radius in image pixels of a size (1..100) for the largest radius.
double BlemishRadius(int size, double maximum_radius);
// The size whose radius is nearest to a spot's radius (the panel's slider for a spot).
int BlemishSizeOfRadius(double radius, double maximum_radius);

class CBlemishTool : public IImageWndTool {
public:
    struct BLEMISHINFO {
        float target_x = 0, target_y = 0, source_x = 0, source_y = 0;  // client pixels
        double radius = 0;                                               // client pixels
        float line_x0 = 0, line_y0 = 0, line_x1 = 0, line_y1 = 0;
        int32_t show_connector = 0, show_arrow = 0, selected = 1;
    };

    HCURSOR cursor = nullptr;  // owned
    double cursor_radius = 1.0;
    int menu_open = 0;
    int size = 50;
    int opacity = 100;
    double maximum_radius = 1.0;
    double radius = 0, client_radius = 0;
    int hot_part_is_target = 1;
    int show_apply = 1;
    int64_t selected_index = -1, hot_index = -1;
    std::vector<ImageProcess::BLEMISH> spots;
    std::vector<ImageProcess::BLEMISH> saved_spots;
    std::vector<BLEMISHINFO> infos;

    CBlemishTool();
    ~CBlemishTool() override;

    void SetSpotSize(int n);
    void SetOpacity(int n);
    void SelectSpot(int64_t index);
    void DeleteSpot(int64_t index);
    // The spot and whether its target was hit; (-1, 1) for none.
    std::pair<int64_t, int> HitTest(POINT point) const;
    void UpdateInfo(size_t index);
    void RunMenuCommand(UINT id, int64_t spot);

    void Reset() override;
    size_t GetStateSize() override;
    void SaveState(uint8_t* buffer) override;
    int LoadState(const uint8_t* buffer, size_t length) override;
    void Attach(CImageWnd* wnd) override;
    void Detach() override;
    void OnImageSet() override;
    void OnScaleChanged() override;
    void OnViewChanged() override;
    void OnSize(int cx, int cy) override;
    void Draw(platform::paint::D2DRenderTarget* dc, int cx, int cy, const RECT* update, ThemeFontSet* font_set,
              const ThemeColorTable* colors) override;
    int OnSetCursor(CPoint point) override;
    int OnClick(UINT flags, CPoint point) override;
    int OnRightClick(UINT flags, CPoint point) override;
    int OnMouseWheel(UINT flags, short delta, CPoint point) override;
    void OnMouseEnter(UINT flags, CPoint point) override;
    void OnMouseMove(UINT flags, CPoint point) override;
    int BeginDrag(UINT flags, CPoint point) override;
    void OnDrag(UINT flags, CPoint point) override;
    void EndDrag(UINT flags, CPoint point, int* release_capture) override;
    int OnKeyDown(UINT key, UINT repeat, UINT flags) override;

private:
    void UpdateRadius();
    void RebuildCursor();
    POINT ImagePointOf(POINT client, bool clamp_to_image) const;
    ImageProcess::BLEMISH NewSpot(POINT image_point) const;
    int64_t AppendSpot(const ImageProcess::BLEMISH& spot);

    const ThemeColorTable* cursor_colors_ = nullptr;
    bool in_drag_ = false;  // a drag began the live preview
};

}  // namespace LVCTRL::IMGWND_TOOL
