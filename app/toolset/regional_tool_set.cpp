/*
 * Turns what the gradient, lasso and quick selection tools finish into mask requests for the host,
 * and switches these tools and the host's brush on and off one at a time. A tool reports through
 * its notice callback, which packs the tool's current values into a request and hands it to the
 * host in the same call. The callbacks are set once in the constructor, while the option panels
 * and the brush are looked up again at each switch-on because the host may not have them yet.
 * Settings pass between the record and the tools only when ApplyOptions or StoreOptions is called.
 */
#include "app/toolset/regional_tool_set.h"

#include <algorithm>

#include "app/settings/settings_record.h"
#include "editor/panels/right_panel_regional.h"
#include "imageview/tools/gradient_tool.h"
#include "imageview/tools/lasso_tool.h"
#include "imageview/tools/pair_brush_tool.h"
#include "imageview/tools/quick_select_tool.h"
#include "imageview/tools/tool_switch.h"

namespace LVCTRL {

namespace {
// The toggle commands (command_ids.h, which cannot meet tool_switch.h in one unit).
constexpr UINT ID_LV_TOOL_GRADIENT = 222, ID_LV_TOOL_BRUSH = 223, ID_LV_TOOL_LASSO = 224, ID_LV_TOOL_QUICKSELECT = 225;
// The navigators are held still while a gradient is being drawn.
constexpr int kNavigatorsOff = 5, kNavigatorsOn = 6;
}  // namespace

// The switch is declared after the three tools it points to, so it is destroyed before them. The
// brush is not a member: it belongs to the application and is only lent to the switch.
struct CRegionalToolSet::Impl : IToolSwitchHost {
    IRegionalToolHost& host;
    IMGWND_TOOL::CGradientTool gradient;
    IMGWND_TOOL::CLassoTool lasso;
    IMGWND_TOOL::CQuickSelectTool quick_select;
    CGlobalToolSwitch toggles{this};
    // The drawing state last passed on, kept so that a run of step notices tells the navigators
    // once per change.
    bool gradient_drawing = false;

    // The brush is left out here because the host may have none; Toggle hands it over when it is
    // wanted. The callbacks capture this object's address, which stays the same because it is held
    // by pointer and never moved.
    explicit Impl(IRegionalToolHost& h) : host(h) {
        toggles.SetTool(ID_LV_TOOL_GRADIENT, &gradient);
        toggles.SetTool(ID_LV_TOOL_LASSO, &lasso);
        toggles.SetTool(ID_LV_TOOL_QUICKSELECT, &quick_select);
        lasso.autoScroll = 1;
        gradient.noticeCallback = [this](IImageWndTool*, int code, LPARAM) { OnGradientNotice(code); };
        lasso.noticeCallback = [this](IImageWndTool*, int code, LPARAM) {
            if (code == IMGWND_TOOL::LASSO_NOTICE_REGION) OnLassoClosed();
        };
        quick_select.noticeCallback = [this](IImageWndTool*, int code, LPARAM) {
            if (code == IMGWND_TOOL::BRUSH_NOTICE_STROKE_END) OnStrokeEnded();
        };
    }

    // The option panels of the regional page own the tools (their notices go there first).
    void BindPanels() {
        CRightPanel_Regional* page = host.RegionalPage();
        if (!page) return;
        // A panel that already has its tool is left alone, so binding at each switch-on does not
        // refresh its controls again. The tool gets its panel as owner before the controls are
        // updated.
        const auto bind = [](auto& panel, auto* tool) {
            if (panel.tool == tool) return;
            panel.tool = tool;
            if (tool) tool->ownerWnd = &panel;
            panel.UpdateControls();
        };
        bind(page->gradient_panel, &gradient);
        bind(page->lasso_panel, &lasso);
        bind(page->quickselect_panel, &quick_select);
        page->BindMaskBrush();
    }

    // ---- the notices ----
    void FollowGradientDrawing() {
        // Sends a notice only on a change: as state goes 0, 1, 2, 0 the navigators get 5 once at
        // the first step and 6 once at the return to 0. Without a main window the change is noted
        // and nothing is sent.
        const bool drawing = gradient.state != 0;
        if (drawing == gradient_drawing) return;
        gradient_drawing = drawing;
        if (CImageWnd* wnd = host.MainImageWnd()) wnd->NotifyNavigatorCtrls(drawing ? kNavigatorsOff : kNavigatorsOn);
    }

    void OnGradientNotice(int code) {
        if (code == IMGWND_TOOL::GRADIENT_NOTICE_STEP) {
            FollowGradientDrawing();
            return;
        }
        if (code != IMGWND_TOOL::GRADIENT_NOTICE_DONE) return;
        // The numbers are read here, on the UI thread, before the tool starts over.
        CImageWnd* wnd = host.MainImageWnd();
        // Without a main window the size is 0 x 0, and the test below then keeps the request from
        // the host.
        const GRADIENT_MASK_REQUEST request =
            GradientRequest(gradient, wnd ? wnd->image_width : 0, wnd ? wnd->image_height : 0);
        gradient.ResetGradient();
        if (request.width > 0 && request.height > 0) host.OnGradientCreated(request);
        // Runs after the reset even when the host got no request, so the navigators are released
        // once the gradient's state is back at 0.
        FollowGradientDrawing();
    }

    // The outline and the ready mask are pointers into the lasso's own region, not copies. The
    // host has to use or copy them before the lasso changes that region.
    void OnLassoClosed() {
        LASSO_RESULT result;
        result.combine_mode = lasso.effective_mode;
        result.feather = lasso.feather;
        result.outline = &lasso.region;
        result.ready_mask = &lasso.region.mask;
        result.x = lasso.region.x;
        result.y = lasso.region.y;
        host.OnLassoCreated(result);
    }

    // The request points at the canvas the tool is still painting on, so it is good only until
    // that canvas changes. The combine mode travels beside the request, not in it.
    void OnStrokeEnded() {
        const IMGWND_TOOL::CBrushTool::CANVASDATA* canvas = quick_select.GetCanvasData();
        if (!canvas) return;
        QUICKSELECT_MASK_REQUEST request;
        request.stroke = &canvas->canvas;
        request.compare = quick_select.compare_mode;
        request.tolerance = quick_select.tolerance;
        request.opacity = quick_select.opacity;
        request.contiguous = quick_select.contiguous;
        host.OnQuickSelectCreated(quick_select.effective_mode, request);
    }

    // ---- IToolSwitchHost ----
    CImageWnd* GetMainImageWnd() override { return host.MainImageWnd(); }
    CToolsPanel* GetToolsPanel() override {
        CRightPanel_Regional* page = host.RegionalPage();
        // The page can exist before its strip has a window, and the switch gets the strip only
        // once it has one.
        return page && page->tools.m_hWnd ? &page->tools : nullptr;
    }
    // The mask tools change masks, never the image.
    void RunImageOperation(int, IImageWndTool*) override {}
};

CRegionalToolSet::CRegionalToolSet(IRegionalToolHost& host) : impl_(std::make_unique<Impl>(host)) {}

// Defined here, where Impl is complete; the header only declares it, and the owning pointer could
// not delete it there.
CRegionalToolSet::~CRegionalToolSet() = default;

bool CRegionalToolSet::IsToolCommand(UINT command) {
    // Relies on the four commands being consecutive: 222 to 225 pass, 226 does not.
    return command >= ID_LV_TOOL_GRADIENT && command <= ID_LV_TOOL_QUICKSELECT;
}

bool CRegionalToolSet::Toggle(UINT command) {
    if (!IsToolCommand(command)) return false;
    Impl& d = *impl_;
    // Only a switch-on renews the brush pointer and the panels, so a tool is switched off with the
    // same pointer it was switched on with.
    if (!IsOn(command)) {
        // The application's brush may come or go; the switch takes it as it is now.
        if (command == ID_LV_TOOL_BRUSH) d.toggles.SetTool(command, d.host.MaskBrushTool());
        d.BindPanels();
    }
    if (!d.toggles.Toggle(command)) return false;
    // ApplyOptions only writes the size into the settings, so the brush is brought up to date
    // here, once the tool has a window.
    if (command == ID_LV_TOOL_QUICKSELECT && IsOn(command) && d.quick_select.imageWnd)
        d.quick_select.UpdateBrushSize();
    return true;
}

bool CRegionalToolSet::IsOn(UINT command) const { return impl_->toggles.IsOn(command); }

UINT CRegionalToolSet::ActiveCommand() const { return impl_->toggles.ActiveCommand(); }

void CRegionalToolSet::ApplyOptions(const ToolOptions& o) {
    Impl& d = *impl_;
    d.gradient.SetGradientMode(o.gradientRadial ? IMGWND_TOOL::GRADIENT_RADIAL : IMGWND_TOOL::GRADIENT_LINEAR);
    d.gradient.SetUseMidOpacity(o.gradientUseMid ? 1 : 0);
    d.gradient.SetOpacities(o.gradientOpacity[0], o.gradientOpacity[1], o.gradientOpacity[2]);
    IMGWND_TOOL::CQuickSelectTool& q = d.quick_select;
    // These values go straight into the tool's fields, so their ranges are enforced here: a stored
    // size of 35 becomes 20, and a size of 0 becomes 1.
    q.contiguous = o.quickSelectContiguous ? 1 : 0;
    q.compare_mode = std::clamp(o.quickSelectCompare, 0, 2);
    q.settings.size = std::clamp(o.quickSelectSize, 1, 20);
    q.tolerance = std::clamp(o.quickSelectTolerance, 0, 100);
}

void CRegionalToolSet::StoreOptions(ToolOptions& o) const {
    const Impl& d = *impl_;
    o.gradientRadial = d.gradient.mode == IMGWND_TOOL::GRADIENT_RADIAL;
    o.gradientUseMid = d.gradient.use_mid_opacity != 0;
    // The order is start, middle, end, the same in which ApplyOptions hands the three values to
    // SetOpacities.
    o.gradientOpacity[0] = d.gradient.start_opacity;
    o.gradientOpacity[1] = d.gradient.mid_opacity;
    o.gradientOpacity[2] = d.gradient.end_opacity;
    o.quickSelectContiguous = d.quick_select.contiguous != 0;
    o.quickSelectCompare = d.quick_select.compare_mode;
    o.quickSelectSize = d.quick_select.settings.size;
    o.quickSelectTolerance = d.quick_select.tolerance;
}

const wchar_t* CRegionalToolSet::HelpSection(const CSubPanel* panel) const {
    if (!panel) return nullptr;
    // Panels are recognised by address, so a panel of the same type that is not on this page gets
    // no section.
    CRightPanel_Regional* page = impl_->host.RegionalPage();
    if (!page) return nullptr;
    if (panel == &page->gradient_panel) return L"regional_gradient";
    if (panel == &page->brush_panel) return L"regional_brush";
    if (panel == &page->lasso_panel) return L"regional_lasso";
    if (panel == &page->quickselect_panel) return L"regional_quickselect";
    return nullptr;
}

// Copies the values without converting them, so the request stays good after the tool is reset for
// the next gradient.
GRADIENT_MASK_REQUEST CRegionalToolSet::GradientRequest(const IMGWND_TOOL::CGradientTool& tool, int width,
                                                        int height) {
    GRADIENT_MASK_REQUEST r;
    r.width = width;
    r.height = height;
    r.start_x = tool.start_x;
    r.start_y = tool.start_y;
    r.direction = tool.direction;
    r.middle = tool.mid_distance;  // 0 without the middle point
    r.end = tool.end_distance;
    r.opacity_start = tool.start_opacity;
    r.opacity_middle = tool.mid_opacity;
    r.opacity_end = tool.end_opacity;
    r.mode = tool.mode;
    return r;
}

IMGWND_TOOL::CGradientTool& CRegionalToolSet::Gradient() { return impl_->gradient; }
IMGWND_TOOL::CLassoTool& CRegionalToolSet::Lasso() { return impl_->lasso; }
IMGWND_TOOL::CQuickSelectTool& CRegionalToolSet::QuickSelect() { return impl_->quick_select; }

}  // namespace LVCTRL
