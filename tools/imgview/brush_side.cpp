/*
 * Puts one of four brush tools to work on an image window from a side page, so that scripts can
 * drive strokes, read back numbers and save screenshots. OpenBrushSide builds the page, opens it
 * beside another window and then attaches the tool; from there the tool's notices reach OnNotice,
 * which counts finished strokes and applies those of the clone tool to the picture. BrushSideState
 * and SaveBrushShots receive the page under a base type and cast it back, so a foreign window
 * gives an empty or false result. The canvas mask, with 16-bit weights, is both what the paint
 * callback blends through and what the state is measured from.
 */
#include "tools/imgview/brush_side.h"

#include <QCursor>
#include <QWidget>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>

#include "imageprocess/copy_blend.h"
#include "imageview/display_area.h"
#include "imageview/image_wnd.h"
#include "imageview/tools/clone_panel.h"
#include "imageview/tools/pair_brush_tool.h"
#include "imageview/tools/quick_select_tool.h"
#include "imageview/tools/tool_support.h"
#include "platform/window/cursors.h"
#include "tools/ctrlgallery/gallery.h"
#include "tools/imgview/tool_side.h"
#include "platform/window/screen_capture.h"
#include "ui/framework/layout_helpers.h"

namespace {

using namespace LVCTRL;
using IMGWND_TOOL::CBrushTool;

// The window's own render, then one stop brighter through the painted mask: what a
// regional exposure of +1 shows.
int BrightenThroughMask(CBrushTool* tool, CImageDataInfo* target, CImageDataInfo* source, CSelectedRegion* canvas,
                        int x, int y) {
    // The scale is capped at 1, so a zoomed-in view asks for no more than full size. If the render
    // reports 0, the plain source pixels at (x, y) fill the target, which gives the blend below a
    // picture to work on.
    if (!tool->RenderPhoto(target, source, std::min(1.0, tool->imageWnd->scale), x, y))
        ImageProcess::CopyImageRect(*source, *target, 0, 0, x, y, target->width, target->height);
    // The target starts at (x, y) and the mask at the canvas position, so the loops begin where
    // the two overlap. With canvas->y 100 and y 80, top is 20 and reads mask row 0; with canvas->y
    // 80 and y 100, top is 0 and reads mask row 20.
    const int top = std::max(0, canvas->y - y), left = std::max(0, canvas->x - x);
    for (int j = top; j < target->height && y + j - canvas->y < canvas->mask.height; ++j) {
        const auto* m = reinterpret_cast<const uint16_t*>(canvas->mask.GetPixelPtr(0, y + j - canvas->y));
        for (int i = left; i < target->width && x + i - canvas->x < canvas->mask.width; ++i) {
            const uint32_t wgt = m[x + i - canvas->x];
            if (!wgt) continue;
            uint8_t* p = target->GetPixelPtr(i, j);
            // At most three channels are brightened; a fourth one keeps its value.
            for (int c = 0; c < std::min(3, target->channels); ++c) {
                if (target->bytes_per_channel == 2) {
                    auto* q = reinterpret_cast<uint16_t*>(p) + c;
                    // Capped before the blend: 40000 doubles to 80000 and is held at 65535, where
                    // the cast back to 16 bits would otherwise wrap at full weight.
                    const uint32_t up = std::min<uint32_t>(65535, 2u * *q);
                    *q = uint16_t((uint64_t(65535 - wgt) * *q + uint64_t(wgt) * up + 32767) / 65535);
                } else {
                    const uint32_t up = std::min<uint32_t>(255, 2u * p[c]);
                    // The two weights add up to 65535, and the added 32767 rounds to the nearest
                    // value. A value of 100 under weight 32768 is blended with 200 and gives 150.
                    p[c] = uint8_t((uint64_t(65535 - wgt) * p[c] + uint64_t(wgt) * up + 32767) / 65535);
                }
            }
        }
    }
    return 1;
}

// Holds all four tools by value and works with the one `tool` points at, so that pointer is good
// only as long as the page. The image window is borrowed and still used when the page is
// destroyed, so it has to outlive the page's window.
class BrushSidePage : public CGalleryPage {
public:
    CImageWnd* image;
    std::string tool_name;
    IMGWND_TOOL::CBrushTool brush;
    IMGWND_TOOL::CPairBrushTool pair_brush;
    IMGWND_TOOL::CCloneTool clone;
    IMGWND_TOOL::CQuickSelectTool quick_select;
    CClonePanel clone_panel;
    // Stays null when the name matches no tool. OpenBrushSide gives up in that case, and PathState
    // and BrushSideState rely on it by using the pointer unchecked.
    CBrushTool* tool = nullptr;
    int strokes = 0;
    int clone_matches = -1;  // after the last applied clone: its pixel equals the source's

    BrushSidePage(CImageWnd* image, std::string name) : image(image), tool_name(std::move(name)) {
        if (tool_name == "brush") tool = &brush;
        if (tool_name == "pair_brush") tool = &pair_brush;
        if (tool_name == "clone") tool = &clone;
        if (tool_name == "quickselect") tool = &quick_select;
        pair_brush.SetPaintCallback(&BrightenThroughMask);
        // The stroke's own repaint shows the mask; a re-render after it would not.
        pair_brush.rerender_after_stroke = 0;
        // The clone tool has its own panel as owner, the other three have this page; the callback
        // set below brings the notices of all four to OnNotice.
        clone_panel.tool = &clone;
        clone.ownerWnd = &clone_panel;
        brush.ownerWnd = pair_brush.ownerWnd = quick_select.ownerWnd = this;
        for (CBrushTool* t : {&brush, static_cast<CBrushTool*>(&pair_brush), static_cast<CBrushTool*>(&clone),
                              static_cast<CBrushTool*>(&quick_select)})
            t->noticeCallback = [this](IImageWndTool* t, int code, LPARAM) { OnNotice(t, code); };
    }

    SIZE PreferredSize(ThemeFontSet* fs) override { return {fs->ScaleX(320), fs->ScaleY(260)}; }

    BOOL CreateChildren(ThemeFontSet* fs, const ThemeColorTable* colors) override {
        if (!CGalleryPage::CreateChildren(fs, colors)) return FALSE;
        // The panel becomes a window for the clone tool only, which is why LayoutChildren tests
        // its handle before moving it.
        if (tool == &clone) {
            if (!clone_panel.Create(0, 0, std::max(1, client_size[0]), 0, this)) return FALSE;
            clone_panel.ShowWindow(SW_SHOW);
        }
        Name(this, "side");
        Name(image, "image");
        Name(&clone_panel, "clone_panel");
        return TRUE;
    }

    void LayoutChildren(int cx, int cy, ThemeFontSet* fs) override {
        CGalleryPage::LayoutChildren(cx, cy, fs);
        if (clone_panel.m_hWnd) clone_panel.MoveWindow(0, 0, cx, clone_panel.GetHeight(), TRUE);
    }

    void SwitchOn() {
        if (!tool) return;
        // The viewer's window renders through its display area.
        if (auto* area = dynamic_cast<CImageDisplayArea*>(image->GetParent())) tool->render_function = area->render_callback;
        image->AddTool(tool);
        tool->SetEditRegion(nullptr, 0);
        tool->UpdateBrushSize();
    }
    void SwitchOff() {
        // Removal is asked for only while the tool has an image window, since OnDestroy can get
        // here without SwitchOn having run.
        if (tool && tool->imageWnd) image->RemoveTool(tool, 0);
    }

    void OnNotice(IImageWndTool* t, int code) {
        if (code != IMGWND_TOOL::BRUSH_NOTICE_STROKE_END) return;
        ++strokes;
        // For the other tools counting is all there is to do; their strokes stay in the mask.
        if (t != &clone || !image->source_image) return;
        // What the application's worker does with a clone stroke.
        const POINT at = clone.anchor, from = clone.source;
        // Anchor and source are read before this call, so the comparison below uses the stroke's
        // own points even if applying it moves them. A result of Nothing leaves clone_matches as
        // it was.
        if (clone.ApplyStroke(*image->source_image) == IMGWND_TOOL::CloneResult::Nothing) return;
        const uint8_t* a = image->source_image->GetPixelPtr(at.x, at.y);
        const uint8_t* b = image->source_image->GetPixelPtr(from.x, from.y);
        // Compares one whole pixel byte by byte, 6 bytes for 3 channels of 16 bits. A null pointer
        // for either point counts as no match.
        clone_matches = a && b && std::equal(a, a + image->source_image->channels * image->source_image->bytes_per_channel, b);
        IMGWND_TOOL::RenderOneFrame(image);
    }

    // The canvas along the scripted line (25% to 75% of the window at half its height)
    // and beyond the brush's reach from it.
    std::pair<long long, long long> PathState() {
        const CSelectedRegion& c = tool->GetCanvasData()->canvas;
        // The pair of -1 marks a missing canvas, a value no mask weight can take.
        if (!c.IsValid()) return {-1, -1};
        RECT r{};
        image->GetClientRect(&r);
        double x0, y0, x1, y1;
        image->ClientToImage(r.right / 4.0, r.bottom / 2.0, &x0, &y0);
        image->ClientToImage(r.right * 3 / 4.0, r.bottom / 2.0, &x1, &y1);
        // Both start at the result of a perfect stroke, so 65535 and 0 also come back when no
        // pixel falls into the class concerned.
        long long on_min = 65535, off_max = 0;
        const double reach = tool->outer_radius + 3;
        for (int y = 0; y < c.mask.height; ++y) {
            const auto* row = reinterpret_cast<const uint16_t*>(c.mask.GetPixelPtr(0, y));
            for (int x = 0; x < c.mask.width; ++x) {
                // The scripted line is horizontal, so x alone gives the nearest point on it,
                // clamped to the two ends. For a line from 100 to 300, x = 350 gives t = 1 and a
                // distance of 50 on the line's own row. The floor of 1.0 avoids dividing by zero
                // when both ends coincide.
                const double t = std::clamp((x - x0) / std::max(1.0, x1 - x0), 0.0, 1.0);
                const double d = std::hypot(x - (x0 + t * (x1 - x0)), y - y0);
                // Pixels near the brush's edge or the line's ends belong to neither class, because
                // feathering makes their weight hard to predict. With a reach of 23 and a line
                // from 100 to 300, the minimum is taken over x between 123 and 277, less than one
                // row from the line.
                if (d > reach) off_max = std::max<long long>(off_max, row[x]);
                else if (std::abs(y - y0) < 1 && x > x0 + reach && x < x1 - reach) on_min = std::min<long long>(on_min, row[x]);
            }
        }
        return {on_min, off_max};
    }

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        // The brush's notices go on to its callback.
        if (message == WM_LV_TOOL_NOTICE) return 1;
        return CGalleryPage::WindowProc(message, wParam, lParam);
    }
    void OnDestroy() override {
        // Comes before the base class's teardown, so the image lets go of the tool while the page
        // holding it still exists.
        SwitchOff();
        CGalleryPage::OnDestroy();
    }
};

BrushSidePage* SideOf(CWnd* wnd) { return dynamic_cast<BrushSidePage*>(wnd); }

// A stroke as the pointer would make it: pressed at `from`, moved to `to`.
void StrokeAcross(CBrushTool& tool, CImageWnd* image, POINT from, POINT to) {
    // The stroke is left open for the caller to end, which allows a shot in mid-stroke. It begins
    // in the image window's client coordinates, while the tracker takes screen coordinates, hence
    // the conversion in the loop.
    tool.BeginStroke(CPoint(from));
    for (int i = 1; i <= 40; ++i) {
        // Multiplying before dividing makes the last step land exactly on `to`: a distance of 105
        // gives 105 at step 40, where 105 / 40 taken first would stop at 80.
        POINT p{from.x + (to.x - from.x) * i / 40, from.y + (to.y - from.y) * i / 40};
        image->ClientToScreen(&p);
        tool.FeedTrackerPoint(p);
    }
}

}  // namespace

std::unique_ptr<CGalleryPage> OpenBrushSide(const std::string& name, CImageWnd* image, CWnd* beside) {
    auto side = std::make_unique<BrushSidePage>(image, name);
    if (!side->tool) return nullptr;
    if (!OpenBeside(side.get(), beside, L"Lumivue brush")) return nullptr;
    // Done last, so a page that failed to open never has its tool attached to the image.
    side->SwitchOn();
    return side;
}

std::vector<std::pair<std::string, StateValue>> BrushSideState(CWnd* wnd) {
    BrushSidePage* side = SideOf(wnd);
    if (!side) return {};
    CBrushTool& t = *side->tool;
    long long painted = 0;
    const CSelectedRegion& c = t.GetCanvasData()->canvas;
    // An invalid canvas ends the loop at once, leaving a count of 0. A pixel counts as painted at
    // any weight above 0, feathered edges included.
    for (int y = 0; c.IsValid() && y < c.mask.height; ++y) {
        const auto* row = reinterpret_cast<const uint16_t*>(c.mask.GetPixelPtr(0, y));
        painted += std::count_if(row, row + c.mask.width, [](uint16_t v) { return v != 0; });
    }
    const auto [on_min, off_max] = side->PathState();
    // The clone values are listed whatever the tool is; clone_matches stays -1 until a clone
    // stroke has been applied.
    return {{"strokes", side->strokes},
            {"stroking", t.stroking.load()},
            {"mask_pixels", painted},
            {"mask_on_path_min", on_min},
            {"mask_off_path_max", off_max},
            {"clone_source_x", side->clone.source.x},
            {"clone_matches", side->clone_matches}};
}

bool SaveBrushShots(CGalleryPage* page, CWnd* image_page, const std::string& dir) {
    BrushSidePage* side = SideOf(page);
    if (!side) return false;
    CImageWnd* image = side->image;
    CBrushTool& tool = *side->tool;
    const std::string dpi = std::to_string(side->ContextInUse()->dpi_x);
    // Waits for the reduced picture for at most 200 rounds, then goes on without it.
    for (int i = 0; i < 200 && image->reduced && !image->IsReducedReady(); ++i) SettleUi(20);
    const int w = image->visible_width, h = image->visible_height, x = image->origin_x, y = image->origin_y;
    QWidget* widget = image->GetWidget();
    const auto point_at = [&](POINT p) { QCursor::setPos(widget->mapToGlobal(QPoint(p.x, p.y))); };
    image->mouse_inside = 1;
    bool ok = true;
    if (&tool == &side->clone) {
        // The source picked at the left, one stroke at the right, the pointer further on:
        // the mark shows where the brush copies from.
        side->clone.OnModifierKey(VK_CONTROL, 1);
        // With Control reported as down, this press picks the source; the key is released again
        // before the stroke starts.
        side->clone.OnLButtonDown(0, CPoint(x + w / 4, y + h / 2));
        side->clone.OnModifierKey(VK_CONTROL, 0);
        while (!tool.StampsReady()) SettleUi(10);
        StrokeAcross(tool, image, {x + w * 11 / 20, y + h / 2}, {x + w * 13 / 20, y + h * 11 / 20});
        SettleUi(300);
        // Ended before the shot, unlike in the other branches, because the copy into the picture
        // is made on the stroke-end notice.
        tool.EndStroke();
        const POINT pointer{x + w * 3 / 4, y + h * 3 / 5};
        point_at(pointer);
        side->clone.OnMouseMove(0, CPoint(pointer));
    } else if (&tool == &side->quick_select) {
        // Mid-stroke: the path drawn over the photo.
        side->quick_select.OnLButtonDown(0, CPoint(x + w / 5, y + h / 2));
        // The path runs from 20% to 70% of the width and arches upwards by up to a fifth of the
        // height: at t = 0.5 it is at 45% across and about 30% down.
        for (int i = 1; i <= 30; ++i) {
            const double t = i / 30.0;
            const POINT p{x + int(w * (0.2 + 0.5 * t)), y + int(h * (0.5 - 0.2 * std::sin(t * 3.2)))};
            side->quick_select.OnMouseMove(MK_LBUTTON, CPoint(p));
        }
        point_at({x + int(w * 0.7), y + int(h * (0.5 - 0.2 * std::sin(3.2)))});
    } else {
        // Mid-stroke: the live preview of the paint callback along the path so far.
        side->pair_brush.paint_brush.size = 30;
        tool.UpdateBrushSize();
        while (!tool.StampsReady()) SettleUi(10);
        StrokeAcross(tool, image, {x + w / 5, y + h * 2 / 3}, {x + w * 4 / 5, y + h / 3});
        point_at({x + w * 4 / 5, y + h / 3});
    }
    SettleUi(500);
    image->Repaint(1, 0);
    SettleUi(200);
    // The save stands to the left of `&& ok`, so a failed shot does not keep the later ones from
    // being taken, yet still makes the result false.
    ok = SaveScreenArea(image_page->GetFrameWidget(), dir + "/imgview-tool-" + side->tool_name + "-" + dpi + ".png") && ok;
    ok = SaveScreenArea(side->GetFrameWidget(), dir + "/imgview-tool-panel-" + side->tool_name + "-" + dpi + ".png") && ok;
    // Closes the stroke the mid-stroke branches left open, so the ring is shown without one
    // running.
    if (tool.stroking) tool.EndStroke();
    // The ring of the largest brush, over the photo's middle.
    tool.current->size = 100;
    tool.current->feather = 100;
    tool.UpdateBrushSize();
    point_at({x + w / 2, y + h / 2});
    ::SetCursor(::GetCursor());
    platform::window::PlaceCursorOverlay();
    SettleUi(400);
    // Screen size and dpi go into the file name, so runs on different displays do not overwrite
    // each other's ring picture.
    const int screen_w = ::GetSystemMetrics(SM_CXSCREEN), screen_h = ::GetSystemMetrics(SM_CYSCREEN);
    ok = SaveScreenArea(image_page->GetFrameWidget(), dir + "/imgview-tool-" + side->tool_name + "-ring-" +
                                                          std::to_string(screen_w) + "x" + std::to_string(screen_h) +
                                                          "-" + dpi + ".png") &&
         ok;
    return ok;
}
