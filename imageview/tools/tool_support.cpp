#include "imageview/tools/tool_support.h"

#include <cmath>

namespace LVCTRL::IMGWND_TOOL {

int DpiFactor(const CImageWnd* wnd) {
    const UINT dpi = wnd && wnd->m_hWnd ? wnd->GetDpiForWindow() : 96;
    return std::max(1, int(std::lrint(dpi / 96.0)));
}

int ScaledLength(const CImageWnd* wnd, int n) {
    const UINT dpi = wnd && wnd->m_hWnd ? wnd->GetDpiForWindow() : 96;
    return int(std::lrint(n * double(dpi) / 96.0));
}

void SetBrush(CImageWnd* wnd, const ThemeColorTable* colors, int slot, float alpha) {
    D2D1_COLOR_F c = colors->data[slot];
    c.a *= alpha;
    wnd->brush->SetColor(c);
}

std::shared_ptr<platform::paint::D2DPathGeometry> MakeShade(const D2D1_RECT_F& client, const D2D1_RECT_F& inner) {
    auto shade = std::make_shared<platform::paint::D2DPathGeometry>();
    std::unique_ptr<platform::paint::D2DGeometrySink> sink;
    if (FAILED(shade->Open(&sink))) return nullptr;
    sink->SetFillMode(D2D1_FILL_MODE_ALTERNATE);
    for (const D2D1_RECT_F& r : {client, inner}) {
        sink->BeginFigure({r.left, r.top}, D2D1_FIGURE_BEGIN_FILLED);
        const D2D1_POINT_2F corners[3] = {{r.right, r.top}, {r.right, r.bottom}, {r.left, r.bottom}};
        sink->AddLines(corners, 3);
        sink->EndFigure(D2D1_FIGURE_END_CLOSED);
    }
    return SUCCEEDED(sink->Close()) ? shade : nullptr;
}

void RenderOneFrame(CImageWnd* wnd) {
    if (!wnd || !wnd->display_image || !wnd->source_image) return;
    wnd->BeginLivePreview();
    wnd->UpdateLivePreview();
    wnd->EndLivePreview();
}

bool CancelOnEscape(IImageWndTool* tool, UINT key) {
    if (key != VK_ESCAPE) return false;
    if (auto* panel = dynamic_cast<CSubPanel*>(tool->ownerWnd)) panel->OnCancelPanel();
    return true;
}

}  // namespace LVCTRL::IMGWND_TOOL
