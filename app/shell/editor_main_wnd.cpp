/*
 * Runs the top-level editor window: it builds the centre and the menu bar, swaps the centre
 * between the placeholder and the image windows, and turns window messages into calls on the
 * application or on its own virtual methods. Menu and accelerator commands go to the application
 * object, looked up at each use and tested for null, while the rest falls through to the panel
 * host. Start-up photos take a longer path: creation posts a message, and its handler may re-post
 * itself through a timer until a pending maximise has landed. The clipping flags are stored apart
 * from what is shown, so an empty editor can hide clipping without forgetting the user's choice.
 */
#include "app/shell/editor_main_wnd.h"

#include <QEvent>
#include <QObject>
#include <QWidget>

#include "app/shell/lumivue_app.h"
#include "app/window/command_ids.h"
#include "platform/window/monitors.h"
#include "platform/window/ui_loop.h"
#include "platform/window/x11_root.h"
#include "ui/controls/color_dlg.h"
#include "ui/controls/graph_messages.h"
#include "ui/framework/framework_messages.h"

namespace LVCTRL {

namespace {
constexpr WORD kFirstAppCommand = 100;
// These are the values of WM_COMMAND's high word. BN_CLICKED is 0 too, so a menu choice can be
// told from a button click only by its zero lParam.
constexpr WORD kCodeMenu = 0, kCodeAccelerator = 1;
}  // namespace

// Counts paint events from outside the widget. The base filter's result is passed on, so the event
// still reaches the widget and painting goes on as usual.
class CEditorMainWnd::PaintCounter : public QObject {
public:
    uint64_t count = 0;
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint) ++count;
        return QObject::eventFilter(watched, event);
    }
};

CEditorMainWnd::CEditorMainWnd() {
    min_track[0] = 800;
    min_track[1] = 600;
    accepts_files = 1;
}

// Defined here, where PaintCounter is a complete type, because the unique_ptr to it cannot be
// destroyed from the header's forward declaration.
CEditorMainWnd::~CEditorMainWnd() = default;

BOOL CEditorMainWnd::CreateMainWnd(const RECT& rect) {
    return CPanelHost::Create(WS_OVERLAPPEDWINDOW | WS_CLIPSIBLINGS | WS_CLIPCHILDREN, rect, nullptr, 0);
}

BOOL CEditorMainWnd::CreateChildren(ThemeFontSet* fs, const ThemeColorTable* colors) {
    // The panel host makes the four bars, then asks for the centre and the edge panels.
    if (!CPanelHost::CreateChildren(fs, colors)) return FALSE;
    RecalcLayout();
    menus.bar.CreateMenu();
    BuildMenu();
    SetMenu(&menus.bar);
    DrawMenuBar();
    // Posted, not called, so that the photo is opened from the message loop and not in the middle
    // of creating the window.
    if (CLumivueApp* app = GetLumivueApp(); app && !app->StartupPaths().empty())
        PostMessage(WM_LV_OPEN_STARTUP_FILES, 0, 0);
    return TRUE;
}

// Without a window manager the maximise is our own resize, which the X server confirms a
// round trip later (longer on a busy machine): until then the window is not the work
// area's size. A window manager's maximise has no size to compare with.
bool CEditorMainWnd::MaximiseOnItsWay() {
    if (!IsZoomed() || !platform::window::X11WithoutWindowManager()) return false;
    MONITORINFOEXW monitor{};
    monitor.cbSize = sizeof monitor;
    if (!GetMonitorInfoW(MonitorFromWindow(m_hWnd, MONITOR_DEFAULTTONEAREST), &monitor)) return false;
    RECT now{};
    GetWindowRect(&now);
    // Only sizes are compared, not positions. With a work area of 1920 x 1040, a window still at
    // 1280 x 800 gives true, and one already at 1920 x 1040 gives false.
    return now.right - now.left != monitor.rcWork.right - monitor.rcWork.left ||
           now.bottom - now.top != monitor.rcWork.bottom - monitor.rcWork.top;
}

BOOL CEditorMainWnd::CreateCenterWnds() {
    if (!display_area.Create({0, 0, 10, 10}, this, kCentreId)) return FALSE;
    // Has to follow the creation of the display area, since the filter is installed on the main
    // image window's widget.
    CountMainViewPaints();
    if (!placeholder.Create(this, kPlaceholderId)) return FALSE;
    placeholder.SetFocus();
    // The placeholder comes first: the window opens empty.
    return AddCenterWnd(&placeholder, L"placeholder") && AddCenterWnd(&display_area, L"imgwnds");
}

int CEditorMainWnd::CenterBarHeight() {
    if (current_center != &display_area || !display_area.bar.m_hWnd) return 0;
    // From the layout rules, not the bar's window: during a DPI change the host lays out
    // before the display area does.
    const RECT bar = CImageDisplayArea::ComputeLayout(display_area.view_mode, 0, 0, ContextInUse()->font_set->dpi_y).bar;
    return bar.bottom;  // the layout's rectangles are (x, y, width, height)
}

void CEditorMainWnd::CountMainViewPaints() {
    if (QWidget* widget = display_area.main_wnd.GetWidget()) {
        paints_ = std::make_unique<PaintCounter>();
        widget->installEventFilter(paints_.get());
    }
}

uint64_t CEditorMainWnd::MainViewPaints() const { return paints_ ? paints_->count : 0; }

void CEditorMainWnd::BuildMenu() {
    CLumivueApp* app = GetLumivueApp();
    BuildBaseMenu(menus, app ? app->display_name : std::wstring(kAppDisplayName));
}

// Leaves clipping_flags untouched and changes only what the windows show, so leaving empty mode
// brings the stored choice back.
void CEditorMainWnd::SetEmptyMode(bool empty) {
    empty_mode = empty ? 1 : 0;
    // The placeholder shows no clipping; a photo shows the flags the user last chose.
    ShowClipping(empty ? 0 : clipping_flags);
    // The placeholder stands in for the image windows while no photo is open.
    if (!empty && ShowCenterWnd(L"imgwnds")) return;
    ShowCenterWnd(L"placeholder");
    placeholder.ShowWindow(empty ? SW_SHOW : SW_HIDE);
}

// Does nothing before the window exists or when the flags stay the same, which spares both image
// windows a needless update.
void CEditorMainWnd::SetClippingFlags(int flags) {
    if (!m_hWnd || flags == clipping_flags) return;
    clipping_flags = flags;
    ShowClipping(flags);
}

void CEditorMainWnd::ShowClipping(int flags) {
    display_area.main_wnd.SetClippingDisplay(flags);
    display_area.before_wnd.SetClippingDisplay(flags);
}

MenuState CEditorMainWnd::CurrentMenuState() {
    MenuState state;
    state.clipping_flags = clipping_flags;
    state.display_area_current = current_center == &display_area;
    const CIDAPanel& bar = display_area.bar;
    // The bar's handle is tested first, so its state is asked for only once it exists. The first
    // layout button answers for the whole group of layouts, and the fit button for the zooms.
    const bool bar_enabled = bar.m_hWnd && display_area.IsWindowVisible() && bar.IsWindowEnabled();
    state.view_layout_enabled = bar_enabled && bar.layout_buttons[0].IsWindowEnabled();
    state.view_zoom_enabled = bar_enabled && bar.fit_radio.IsWindowEnabled();
    state.view_mode = display_area.view_mode;
    return state;
}

void CEditorMainWnd::ViewCommand(WORD id) {
    CIDAPanel& bar = display_area.bar;
    if (current_center != &display_area || !bar.m_hWnd || !bar.IsWindowEnabled()) return;
    // The order must match the consecutive View command ids, as the id's distance from
    // ID_LV_VIEW_SINGLE is the index: 303 - 300 = 3 picks ID_FIT. The range check below keeps that
    // index inside the table.
    static constexpr UINT kButtons[] = {CIDAPanel::ID_SINGLE, CIDAPanel::ID_LEFT_RIGHT, CIDAPanel::ID_TOP_BOTTOM,
                                        CIDAPanel::ID_FIT,    CIDAPanel::ID_FILL,       CIDAPanel::ID_ONE_TO_ONE,
                                        CIDAPanel::ID_ZOOM_IN, CIDAPanel::ID_ZOOM_OUT};
    if (id < ID_LV_VIEW_SINGLE || id > ID_LV_VIEW_ZOOM_OUT) return;
    bar.SendMessage(WM_COMMAND, MAKEWPARAM(kButtons[id - ID_LV_VIEW_SINGLE], BN_CLICKED), 0);
}

void CEditorMainWnd::OnInitMenuPopup(CMenu* popup, UINT index, BOOL system_menu) {
    CPanelHost::OnInitMenuPopup(popup, index, system_menu);
    if (!popup) return;
    if (popup->GetSafeHmenu() == menus.recent.GetSafeHmenu()) {
        // The recent list is pruned and its popup refilled each time it opens, with 300 ms handed
        // to the pruning as its time limit.
        if (CLumivueApp* app = GetLumivueApp())
            FillRecentPopup(menus.recent, PruneRecentFiles(app->recent_files, app->recent_checker,
                                                           std::chrono::milliseconds(300)));
        return;
    }
    InitMenuPopup(menus, popup, CurrentMenuState());
}

BOOL CEditorMainWnd::OnCommand(WPARAM wParam, LPARAM lParam) {
    const WORD id = LOWORD(wParam), code = HIWORD(wParam);
    CLumivueApp* app = GetLumivueApp();
    // Commands are forwarded only while the window is enabled and no colour dialog is open.
    // Otherwise, and for ids below 100 or notifications from controls (non-zero lParam), the panel
    // host handles the message.
    if (app && IsWindowEnabled() && !ColorSelection::ColorDlgOpenFlag && (code == kCodeMenu || code == kCodeAccelerator) &&
        lParam == 0 && id >= kFirstAppCommand) {
        app->OnAppCommand(id);
        return TRUE;
    }
    return CPanelHost::OnCommand(wParam, lParam);
}

BOOL CEditorMainWnd::PreTranslateMessage(MSG* msg) {
    // Alt alone ends a drag or capture in progress before the menu takes the key.
    if (msg->message == WM_SYSKEYDOWN && msg->wParam == VK_MENU) SendMessage(WM_CANCELMODE, 0, 0);
    return CPanelHost::PreTranslateMessage(msg);
}

// Returns 0 without moving the focus when there is no centre window yet, which can be so while the
// window is being built.
int CEditorMainWnd::SetDefaultFocus() {
    if (!current_center || !current_center->m_hWnd) return 0;
    CWnd* target = current_center;
    if (current_center == &display_area && display_area.main_wnd.m_hWnd) target = &display_area.main_wnd;
    target->SetFocus();
    return 1;
}

void CEditorMainWnd::OnSetFocus(CWnd* old_focus) {
    CPanelHost::OnSetFocus(old_focus);
    SetDefaultFocus();
}

void CEditorMainWnd::OnWindowPosChanged(WINDOWPOS* pos) {
    CPanelHost::OnWindowPosChanged(pos);
    // Places are recorded only once the application holds this window as its main one, so earlier
    // moves and sizes are ignored.
    if (CLumivueApp* app = GetLumivueApp(); app && app->main_wnd == this) app->RecordMainWindowPlace();
}

void CEditorMainWnd::OnEnable(BOOL enable) {
    CPanelHost::OnEnable(enable);
    if (CLumivueApp* app = GetLumivueApp(); enable && app && app->main_wnd == this) app->ServeDeferred();
}

void CEditorMainWnd::OnDropFiles(std::vector<std::wstring>* paths) {
    // Only the first of several dropped files is opened.
    if (paths && !paths->empty()) OpenImage(paths->front());
}

void CEditorMainWnd::EnableDockPanels(bool enable) {
    for (CDockableBar* bar : {&top_bar, &bottom_bar, &left_bar, &right_bar})
        if (bar->panel && bar->panel->m_hWnd) bar->panel->EnableWindow(enable);
}

LRESULT CEditorMainWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        // The dock panels stay disabled from the colour dialog's opening until either OK or Cancel
        // arrives; both must enable them again.
        case WM_LV_COLORDLG_OPENED: EnableDockPanels(false); return 0;
        case WM_LV_COLORDLG_OK:
        case WM_LV_COLORDLG_CANCEL: EnableDockPanels(true); return 0;
        case WM_LV_TOOL_NOTICE:
            // The empty path makes OpenImage ask for a photo with the open dialog.
            if (wParam == kNoticeHotAreaClicked && lParam == 0) OpenImage(std::wstring());
            return 0;
        case WM_LV_OPEN_STARTUP_FILES:
            // The window's shown size first (a maximise lands after the show): a photo set
            // into the window at its earlier size is reduced twice, each time from the whole.
            platform::window::PumpMessages();
            // Returning to the message loop between checks lets the new size arrive. The limit of
            // 50 waits of 20 ms, about one second in all, means that a maximise that never reaches
            // the work area's size delays the photo but cannot block it.
            if (startup_size_waits_ < kStartupSizeWaits && MaximiseOnItsWay()) {
                ++startup_size_waits_;
                SetTimer(kStartupSizeTimer, kStartupSizeWaitMs);
                return 0;
            }
            if (CLumivueApp* app = GetLumivueApp(); app && !app->StartupPaths().empty())
                OpenImage(app->StartupPaths().front());
            return 0;
        case WM_TIMER:
            if (wParam != kStartupSizeTimer) break;
            // Stopped at its first tick, so each wait is a single one; the posted message then
            // checks the size again. Other timers go on to the panel host.
            KillTimer(kStartupSizeTimer);
            PostMessage(WM_LV_OPEN_STARTUP_FILES, 0, 0);
            return 0;
        case WM_LV_SHOW_SHADOW_CLIPPING:
            // Changes bit 0 alone: with flags 3, switching shadows off gives 3 & ~1 = 2, and
            // highlight clipping stays on.
            SetClippingFlags(wParam ? (clipping_flags | 1) : (clipping_flags & ~1));
            return 0;
        case WM_LV_SHOW_HIGHLIGHT_CLIPPING:
            SetClippingFlags(wParam ? (clipping_flags | 2) : (clipping_flags & ~2));
            return 0;
        default: break;
    }
    return CPanelHost::WindowProc(message, wParam, lParam);
}

}  // namespace LVCTRL
