/*
 * Puts the lasso, gradient or colour picker on an image window and opens a page beside it that
 * records what the tool reports. OpenMaskSide creates the page, and its CreateChildren adds the
 * chosen tool to the image. The tool's notices then reach callbacks that count them and check
 * regions and picked colours against values worked out here separately. MaskSideState hands these
 * records to scripts, while SaveMaskShots drives the tool for pictures. The image window belongs
 * to the caller and must outlive the page, which still uses it when it is destroyed.
 */
#include "tools/imgview/mask_side.h"

#include <QCursor>
#include <QWidget>
#include <algorithm>
#include <cmath>

#include "imageview/image_wnd.h"
#include "imageview/tools/color_picker_tool.h"
#include "imageview/tools/gradient_panel.h"
#include "imageview/tools/lasso_panel.h"
#include "platform/paint/d2d_target.h"
#include "tools/ctrlgallery/gallery.h"
#include "tools/imgview/tool_side.h"
#include "platform/window/screen_capture.h"
#include "ui/framework/layout_helpers.h"

namespace {

using namespace LVCTRL;

// Holds all three tools and both panels whatever the name, but only the chosen tool is attached
// and only its panel gets a window. The tools keep pointers to members and the callbacks capture
// `this`, so a page must stay at one address.
class MaskSidePage : public CGalleryPage {
public:
    CImageWnd* image;
    std::string tool_name;
    IMGWND_TOOL::CLassoTool lasso;
    IMGWND_TOOL::CGradientTool gradient;
    IMGWND_TOOL::CColorPicker picker;
    CLassoPanel lasso_panel;
    CGradientPanel gradient_panel;
    // What the application would have been given.
    int regions = 0, region_x = 0, region_y = 0, region_width = 0, region_height = 0, region_mode = -1, peak = 0;
    // Worked out from the lasso's points and not from its mask, so that comparing them with the
    // region fields is a real test.
    int expected_x = 0, expected_y = 0, expected_width = 0, expected_height = 0;
    int gradients = 0, hovers = 0, picks = 0, pick_exact = 0;

    MaskSidePage(CImageWnd* image, std::string name) : image(image), tool_name(std::move(name)) {
        lasso_panel.tool = &lasso, lasso.ownerWnd = &lasso_panel;
        gradient_panel.tool = &gradient, gradient.ownerWnd = &gradient_panel;
        // The picker has no panel, so the page itself is its owner window and has to answer its
        // notice message in WindowProc.
        picker.ownerWnd = this;
        lasso.noticeCallback = [this](IImageWndTool*, int code, LPARAM) {
            if (code == IMGWND_TOOL::LASSO_NOTICE_REGION) TakeRegion();
        };
        gradient.noticeCallback = [this](IImageWndTool*, int code, LPARAM) {
            // Kept on screen (the application would reset it) so that scripts see the veil.
            if (code == IMGWND_TOOL::GRADIENT_NOTICE_DONE) ++gradients;
        };
        // `value` is read as a PICKER_NOTICE only for a pick; a hover is counted and leaves before
        // the cast. `pick_exact` tells about the latest pick only.
        picker.noticeCallback = [this](IImageWndTool*, int code, LPARAM value) {
            if (code == IMGWND_TOOL::PICKER_NOTICE_HOVER) ++hovers;
            if (code != IMGWND_TOOL::PICKER_NOTICE_PICK) return;
            ++picks;
            pick_exact = PickIsExact(*reinterpret_cast<const IMGWND_TOOL::PICKER_NOTICE*>(value));
        };
    }

    SIZE PreferredSize(ThemeFontSet* fs) override { return {fs->ScaleX(300), fs->ScaleY(200)}; }

    BOOL CreateChildren(ThemeFontSet* fs, const ThemeColorTable* colors) override {
        if (!CGalleryPage::CreateChildren(fs, colors)) return FALSE;
        Name(this, "side");
        Name(image, "image");
        // Null for the picker, which is why the steps below test it. The panel is created with
        // height 0 and gets its real height in LayoutChildren.
        CSubPanel* panel = tool_name == "lasso" ? static_cast<CSubPanel*>(&lasso_panel)
                           : tool_name == "gradient" ? static_cast<CSubPanel*>(&gradient_panel)
                                                     : nullptr;
        if (panel && !panel->Create(0, 0, client_size[0], 0, this)) return FALSE;
        if (panel) panel->ShowWindow(SW_SHOW);
        Name(&lasso_panel, "lasso_panel");
        Name(&gradient_panel, "gradient_panel");
        // Any other name would end up with the picker here; OpenMaskSide lets only the three known
        // names through.
        IImageWndTool* tool = tool_name == "lasso" ? static_cast<IImageWndTool*>(&lasso)
                              : tool_name == "gradient" ? static_cast<IImageWndTool*>(&gradient)
                                                        : &picker;
        image->AddTool(tool);
        return TRUE;
    }
    void LayoutChildren(int cx, int cy, ThemeFontSet* fs) override {
        CGalleryPage::LayoutChildren(cx, cy, fs);
        // Only the chosen panel has a window, so the handle test skips the other, and both for the
        // picker.
        for (CSubPanel* p : {static_cast<CSubPanel*>(&lasso_panel), static_cast<CSubPanel*>(&gradient_panel)})
            if (p->m_hWnd) p->MoveWindow(0, 0, cx, p->GetHeight(), TRUE);
    }

    // The region the lasso made, and the bounds its points call for.
    void TakeRegion() {
        // Runs inside the lasso's notice, while its region and points still describe the same
        // outline.
        ++regions;
        const CSelectedRegion& r = lasso.region;
        region_x = r.x, region_y = r.y, region_width = r.mask.width, region_height = r.mask.height;
        region_mode = lasso.effective_mode;
        peak = 0;
        // The highest 16-bit mask sample, which shows a script whether the mask was filled at all
        // and how strongly.
        for (int y = 0; y < r.mask.height; ++y)
            for (int x = 0; x < r.mask.width; ++x)
                peak = std::max<int>(peak, reinterpret_cast<const uint16_t*>(r.mask.GetPixelPtr(0, y))[x]);
        // Starting values that the first point replaces. At least one point is needed, because
        // 1e30 cannot be converted to int below.
        float x0 = 1e30f, y0 = 1e30f, x1 = -1e30f, y1 = -1e30f;
        for (const D2D1_POINT_2F& p : lasso.image_points)
            x0 = std::min(x0, p.x), y0 = std::min(y0, p.y), x1 = std::max(x1, p.x), y1 = std::max(y1, p.y);
        // One pixel of margin on each side, with the width made even before it is cut to the
        // picture. For x from 10.4 to 20.2 the left edge is 9, w is 13, one is added and `right`
        // is 23, so the width is 14. At the picture's left edge the margin is lost and the width
        // may be odd.
        expected_x = std::max(0, int(std::floor(x0)) - 1);
        expected_y = std::max(0, int(std::floor(y0)) - 1);
        const int w = int(std::ceil(x1)) - int(std::floor(x0)) + 2;
        const int right = std::min(image->image_width, int(std::floor(x0)) - 1 + w + (w & 1));
        expected_width = right - expected_x;
        // The height gets the same margin but is not made even: y from 5.5 to 9.0 gives rows 4 to
        // 9, a height of 6.
        expected_height = std::min(image->image_height, int(std::ceil(y1)) + 1) - expected_y;
    }

    // The first stored colour of a pick against the shown photo's pixel under the pointer.
    int PickIsExact(const IMGWND_TOOL::PICKER_NOTICE& record) const {
        // Returns 0 as well when there is nothing to compare: no stored colour, no picture, fewer
        // than three channels or a pointer outside the picture.
        if (record.count < 1 || !image->display_image) return 0;
        double ix = 0, iy = 0;
        image->ClientToImage(image->last_mouse.x, image->last_mouse.y, &ix, &iy);
        const int x = int(std::floor(ix)), y = int(std::floor(iy));
        const CImageDataInfo& photo = *image->display_image;
        if (x < 0 || y < 0 || x >= photo.width || y >= photo.height || photo.channels < 3) return 0;
        const uint8_t* p = photo.GetPixelPtr(x, y);
        for (int c = 0; c < 3; ++c) {
            // Pixels are held B, G, R.
            const int at = 2 - c;
            // Multiplying by 257 spreads 8 bits over the 16-bit range, so 255 becomes 65535 and
            // 128 becomes 32896, or about 0.50196. The tolerance is far below one 16-bit step, so
            // neighbouring values do not pass as equal.
            const double v = photo.bytes_per_channel == 1 ? p[at] * 257 / 65535.0
                                                          : reinterpret_cast<const uint16_t*>(p)[at] / 65535.0;
            if (std::fabs(v - record.colors[0][0][c]) > 1e-9) return 0;
        }
        return 1;
    }

    // The veil's red a quarter of the way along the gradient line and beyond its end.
    std::pair<int, int> VeilProbe() {
        // Without a gradient there is no line to measure along, and the result is a pair of zeros.
        if (gradient.state == 0 || !image->m_hWnd) return {0, 0};
        const int w = image->client_size[0], h = image->client_size[1];
        // Draws the tool alone onto an empty buffer, without the photo, so that the red read back
        // comes from the tool. The buffer must outlive the target that draws into it.
        std::vector<uint8_t> pixels(size_t(w) * h * 4, 0);
        auto dc = platform::paint::D2DRenderTarget::CreateForPixels(pixels.data(), w, h, w * 4);
        dc->BeginDraw();
        gradient.Draw(dc.get(), w, h, nullptr, nullptr, &GetThemeColorTable());
        dc->EndDraw();
        const auto red = [&](double t) {
            const double sx = gradient.start_client.x, sy = gradient.start_client.y;
            // Off the line itself: a few pixels across it.
            const double dx = gradient.end_client.x - sx, dy = gradient.end_client.y - sy;
            // The minimum of 1 avoids dividing by zero when both ends coincide. For a line from
            // (100, 100) to (300, 100), t = 0.25 reads the pixel at (150, 112) and t = 1.3 the one
            // at (360, 112). The clamp keeps a point beyond the window inside the buffer.
            const double len = std::max(1.0, std::hypot(dx, dy));
            const int x = std::clamp(int(sx + dx * t - dy / len * 12), 0, w - 1);
            const int y = std::clamp(int(sy + dy * t + dx / len * 12), 0, h - 1);
            // Four bytes a pixel with blue first, so red is at offset 2.
            return int(pixels[(size_t(y) * w + x) * 4 + 2]);
        };
        return {red(0.25), red(1.3)};
    }

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        if (message == WM_LV_TOOL_NOTICE) return 1;  // the picker's notices go on to its callback
        return CGalleryPage::WindowProc(message, wParam, lParam);
    }
    // The tools are members of this page and the image window lives on, so they must come off
    // before the page is gone. The call clears the window's whole list, including tools added by
    // others.
    void OnDestroy() override {
        image->RemoveAllTools();
        CGalleryPage::OnDestroy();
    }
};

// Null for a window of another class, which is how the functions below recognise pages that are
// not theirs.
MaskSidePage* SideOf(CWnd* wnd) { return dynamic_cast<MaskSidePage*>(wnd); }

}  // namespace

std::unique_ptr<CGalleryPage> OpenMaskSide(const std::string& name, CImageWnd* image, CWnd* beside) {
    // Null tells the caller to treat the name as not handled here. If the window cannot be opened,
    // the unique_ptr deletes the page on the way out.
    if (name != "lasso" && name != "gradient" && name != "picker") return nullptr;
    auto side = std::make_unique<MaskSidePage>(image, name);
    if (!OpenBeside(side.get(), beside, L"Lumivue mask tools")) return nullptr;
    return side;
}

std::vector<std::pair<std::string, StateValue>> MaskSideState(CWnd* wnd) {
    MaskSidePage* side = SideOf(wnd);
    if (!side) return {};
    // Reading the state draws the gradient once off screen; both values come from that single
    // drawing.
    const auto [veil_start, veil_end] = side->VeilProbe();
    // `region_matches` stays false until a first region exists, since the zeros on both sides
    // would otherwise agree. The cover is in thousandths of the picture's width: 250 of 1000
    // pixels gives 250.
    return {{"tool", side->tool_name},
            {"lasso_points", (long long)side->lasso.image_points.size()},
            {"regions", side->regions},
            {"region_x", side->region_x},
            {"region_y", side->region_y},
            {"region_width", side->region_width},
            {"region_height", side->region_height},
            {"region_mode", side->region_mode},
            {"region_peak", side->peak},
            {"region_matches", side->regions > 0 && side->region_x == side->expected_x &&
                                       side->region_y == side->expected_y &&
                                       side->region_width == side->expected_width &&
                                       side->region_height == side->expected_height},
            {"region_cover_pm", side->image->image_width > 0 ? side->region_width * 1000 / side->image->image_width : 0},
            {"gradient_state", (long long)side->gradient.state},
            {"gradients", side->gradients},
            {"gradient_end", std::lround(side->gradient.end_distance)},
            {"veil_start", veil_start},
            {"veil_end", veil_end},
            {"hovers", side->hovers},
            {"picks", side->picks},
            {"pick_exact", side->pick_exact}};
}

bool SaveMaskShots(CGalleryPage* page, CWnd* image_page, const std::string& dir) {
    MaskSidePage* side = SideOf(page);
    if (!side) return false;
    CImageWnd* image = side->image;
    const std::string dpi = std::to_string(side->ContextInUse()->dpi_x);
    for (int i = 0; i < 200 && image->reduced && !image->IsReducedReady(); ++i) SettleUi(20);
    // Positions are given as fractions of the picture's visible part, so the strokes fall on the
    // photo at any window size. With x = 50 and w = 800, a fraction of 0.5 gives 450.
    const int w = image->visible_width, h = image->visible_height, x = image->origin_x, y = image->origin_y;
    const auto at = [&](double fx, double fy) { return CPoint(int(x + w * fx), int(y + h * fy)); };
    const auto shoot = [&](const std::string& name) {
        image->Repaint(1, 0);
        SettleUi(400);
        return SaveScreenArea(image_page->GetFrameWidget(), dir + "/imgview-tool-" + name + "-" + dpi + ".png");
    };
    bool ok = true;
    // Set by hand because the lasso and gradient handlers are called directly, without a real
    // pointer entering the window.
    image->mouse_inside = 1;
    if (side->tool_name == "lasso") {
        // A polygon half drawn: the pointer is where the next point would go.
        for (const CPoint p : {at(0.3, 0.3), at(0.6, 0.25), at(0.7, 0.6), at(0.45, 0.7)}) {
            // Press and release at the same spot, so each pair places a corner instead of
            // dragging.
            side->lasso.OnLButtonDown(0, p);
            side->lasso.OnLButtonUp(0, p);
        }
        image->last_mouse = at(0.32, 0.5);
        ok = shoot("lasso") && ok;
        // Clears the unfinished polygon, as main may play a script on the same page afterwards.
        side->lasso.Reset();
    } else if (side->tool_name == "gradient") {
        for (int mode : {0, 1}) {
            side->gradient.SetGradientMode(mode);
            side->gradient.OnLButtonDown(0, at(0.3, 0.4));
            // No release is sent, so the picture shows the drag still under way. ResetGradient
            // then clears it before the next mode.
            side->gradient.OnMouseMove(0, at(0.6, 0.55));
            ok = shoot(mode ? "gradient-radial" : "gradient") && ok;
            side->gradient.ResetGradient();
        }
    } else {
        const CPoint middle = at(0.5, 0.5);
        // Here the real pointer is moved, which needs screen coordinates, and the resulting events
        // reach the picker in the normal way.
        QCursor::setPos(image->GetWidget()->mapToGlobal(QPoint(middle.x, middle.y)));
        ok = shoot("picker") && ok;
    }
    // The panel's picture is attempted even if an earlier one failed, because the call stands
    // before `&& ok`.
    return SaveScreenArea(side->GetFrameWidget(), dir + "/imgview-tool-panel-" + side->tool_name + "-" + dpi + ".png") && ok;
}
