/*
 * Shows a reduced copy of the bound window's picture in a small preview and carries the view both
 * ways between the two windows. A picture change reaches NotifyImageChanged, which calls Refresh
 * at once or after a delay; Refresh fills the pair of buffers not on show and hands it to the
 * preview. A view change is turned into fractions for the outline tool, and the tool's notice
 * comes back through WindowProc to centre the bound window. The copies and the tool belong to the
 * panel, so the preview has to let go of them before they are destroyed.
 */
#include "imageview/navi_panel.h"

#include <cmath>

#include "imageprocess/resize.h"

namespace LVCTRL {

namespace {

constexpr int kPreviewHeight = 200, kBodyHeight = 220, kCheckerCell = 4;

// The copy of the picture for the preview: at most kPreviewHeight (at the DPI) high.
bool MakeCopy(const CImageDataInfo& from, CImageDataInfo& to, int target_height) {
    // Only the height is limited: a low, very wide picture is copied at full size.
    if (from.height <= target_height) {
        to.CopyFrom(from);
        return to.IsValid(true);
    }
    // The width keeps the proportions, so 6000 x 4000 at a target of 200 becomes 300 x 200. A 5 x
    // 4000 strip would round to 0, hence the minimum of 1.
    const int width = std::max(1, int(std::lround(double(from.width) * target_height / from.height)));
    return ImageProcess::ResizeImage(from, to, width, target_height, ImageProcess::RESIZE_AUTO, nullptr);
}

}  // namespace

// ---- the body ----

int CNaviSubPanel::CalcHeight(ThemeFontSet* fs) { return fs->ScaleY(kBodyHeight); }

BOOL CNaviSubPanel::CreateChildren(ThemeFontSet* fs, const ThemeColorTable* colors) {
    if (!CSubPanel::CreateChildren(fs, colors)) return FALSE;
    preview.color_index = color_index;
    preview.focusable = 0;
    preview.checker_cell = kCheckerCell;
    RECT client{};
    GetClientRect(&client);
    if (!preview.Create(client, this, 1000)) return FALSE;
    if (tool) preview.AddTool(tool);
    return TRUE;
}

// The tool and the picture are owned elsewhere, so both are taken from the preview before its
// window goes.
void CNaviSubPanel::DestroyChildren() {
    preview.RemoveAllTools();
    preview.ClearImage(0);
    if (preview.m_hWnd) preview.DestroyWindow();
    CSubPanel::DestroyChildren();
}

void CNaviSubPanel::LayoutChildren(int cx, int cy, ThemeFontSet* fs) {
    CSubPanel::LayoutChildren(cx, cy, fs);
    if (!preview.m_hWnd) return;
    preview.MoveWindow(0, 0, cx, cy, TRUE);
    // Posted, not sent, so the panel acts only after this layout pass has returned.
    if (preview.GetDisplayImage() && notify_wnd && notify_wnd->m_hWnd)
        notify_wnd->PostMessage(CNaviPanel::WM_LV_NAVI_RELAYOUT);
}

// ---- the panel ----

CNaviPanel::CNaviPanel() : CAccordionTitlePanel(0, 0) {
    color_index = 21;
    body.tool = &rect_tool;
    body.notify_wnd = this;
}

CNaviPanel::~CNaviPanel() {
    // The preview goes before the copies it shows.
    if (body.m_hWnd) body.DestroyWindow();
}

BOOL CNaviPanel::CreateChildren(ThemeFontSet* fs, const ThemeColorTable* colors) {
    if (!CAccordionTitlePanel::CreateChildren(fs, colors)) return FALSE;
    rect_tool.ownerWnd = this;
    return TRUE;
}

void CNaviPanel::Bind(CImageWnd* wnd) {
    // Set before the codes are sent, because controls are looked up by the window they follow.
    imageWnd = wnd;
    if (!wnd) return;
    wnd->NotifyNavigatorCtrls(3);
    wnd->NotifyNavigatorCtrls(4);
}

void CNaviPanel::NotifyImageChanged(int new_image, int immediate) {
    if (!m_hWnd) return;
    // Each notice restarts the wait: changes at 0, 300 and 600 ms give one refresh at 1100 ms.
    KillTimer(IDT_REFRESH);
    if (!imageWnd || !imageWnd->GetDisplayImage()) {
        body.preview.ClearImage(1);
        return;
    }
    // A new picture stays pending until the copy is made, whatever updates follow.
    pending_new_image |= new_image ? 1 : 0;
    if (immediate) Refresh();
    else SetTimer(IDT_REFRESH, kRefreshDelayMs);
}

void CNaviPanel::OnTimer(UINT_PTR id) {
    if (id == IDT_REFRESH) Refresh();
    else CAccordionTitlePanel::OnTimer(id);
}

void CNaviPanel::Refresh() {
    // A window timer repeats until it is killed, and a direct call makes a waiting one needless.
    if (m_hWnd) KillTimer(IDT_REFRESH);
    if (!imageWnd || !body.preview.m_hWnd) return;
    CImageDataInfo developed;
    const bool edited = develop && develop(developed) && developed.IsValid(true);
    const CImageDataInfo* picture =
        edited ? &developed : imageWnd->source_image ? imageWnd->source_image : imageWnd->GetDisplayImage();
    if (!picture) return;
    const int next = 1 - current_copy;
    const int target = GetWndDpiContext(this)->font_set->ScaleY(kPreviewHeight);
    // A failure here or in the preview leaves current_copy and pending_new_image alone, so the old
    // copy stays valid and the next refresh tries again.
    if (!MakeCopy(*picture, copies[next], target)) return;
    CImageDataInfo* mask = nullptr;
    if (imageWnd->mask_image &&
        MakeCopy(*imageWnd->mask_image, mask_copies[next], target) && mask_copies[next].width == copies[next].width)
        mask = &mask_copies[next];
    CImageWnd& preview = body.preview;
    preview.SetRawExposurePreview(edited ? nullptr : imageWnd->raw_tone_data);
    int shown;
    // A mask that appears, changes or goes away also takes the SetImage path, since the
    // UpdateImage call passes no mask.
    if (pending_new_image || !preview.GetDisplayImage() || mask || preview.mask_image)
        shown = preview.SetImage(&copies[next], nullptr, nullptr, mask);
    else
        shown = preview.UpdateImage(&copies[next], nullptr, nullptr, 1);
    if (!shown) return;
    current_copy = next;
    pending_new_image = 0;
    preview.ShareColorTransform(*imageWnd);
}

void CNaviPanel::NotifyViewChanged(const float view[4], int width, int height, int, int) {
    if (width <= 0 || height <= 0) return;
    // A view 1000 wide of a 4000 wide picture gives fwidth 0.25; 1 in both directions means that
    // the whole picture is visible.
    rect_tool.fx = view[0] / width;
    rect_tool.fy = view[1] / height;
    rect_tool.fwidth = view[2] / width;
    rect_tool.fheight = view[3] / height;
    rect_tool.UpdateRect();
}

void CNaviPanel::SetDisabled(int disabled) {
    if (body.m_hWnd) body.EnableWindow(disabled ? FALSE : TRUE);
}

LRESULT CNaviPanel::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_LV_NAVI_RELAYOUT:
        if (imageWnd) Bind(imageWnd);
        return 0;
    case WM_LV_TOOL_NOTICE:
        if (wParam == IMGWND_TOOL::CNaviRectTool::NOTICE_CENTRE && lParam && imageWnd) {
            // These floats are a local array in the tool's MoveViewTo, so they must be used before
            // this returns and never kept.
            const float* at = reinterpret_cast<const float*>(lParam);
            imageWnd->CenterOn(int(std::lround(imageWnd->image_width * at[0])),
                               int(std::lround(imageWnd->image_height * at[1])));
        }
        return 0;
    default: return CAccordionTitlePanel::WindowProc(message, wParam, lParam);
    }
}

}  // namespace LVCTRL
