// The "editor" page: the editing panels as the main window arranges them, over a
// recording stand-in for the application. The top bar is pinned at the top, the left
// panel holds the histogram block and the history list, the right panel the global
// adjustments; the centre reports what the application heard. Ctrl+Z and Ctrl+Y undo
// and redo through the stand-in, which moves the sliders back. The centre's "photo" is
// a row of colour bands that the Color block's targeted adjustment samples.
#include <algorithm>

#include "editor/panels/histogram_info_panel.h"
#include "editor/panels/history_panel.h"
#include "editor/panels/right_panel_global.h"
#include "editor/panels/top_panel.h"
#include "editor/tests/fake_editor_host.h"
#include "tools/ctrlgallery/gallery.h"
#include "tools/develop_scenes.h"
#include "platform/window/screen_capture.h"
#include "ui/controls/panel_host.h"
#include "utils/color_math.h"
#include "utils/dictionary.h"
#include "utils/text_functions.h"

#include <QApplication>
#include <QMouseEvent>
#include <QWidget>

namespace {

// The left panel: the histogram block above, the history list in the accordion.
class LeftPage : public LVCTRL::CDockablePanelChild_3Part {
public:
    LVCTRL::CHistogramInfoPanel histogram;
    CHistoryPanel history;
    // The history panel keeps to the list inside the host, so the host must be constructed before
    // this page and outlive it.
    explicit LeftPage(FakeEditorHost* host) : LVCTRL::CDockablePanelChild_3Part(1, 0), histogram(host), history(host, &host->history) {}
    BOOL CreateChildren(ThemeFontSet* fs, const ThemeColorTable* colors) override {
        // The base call comes first because it sets up the parts that the panels are then added
        // to.
        if (!CDockablePanelChild_3Part::CreateChildren(fs, colors) || !top_part.AddPanel(&histogram)) return FALSE;
        histogram.SetClippingShortcut(L"Z");
        // AddPanel returns an index here, so 0 is a success and only a negative value counts as
        // failure.
        return middle_part.accordion.AddPanel(&history, localization::dictionary::LookupText(L"IDS_HISTORY"), 0) >= 0;
    }
};

// The centre as a photo of eight colour bands, one hue per colour range. While the
// Color block's targeted adjustment is on, the view plays its tool: a press on a band
// samples the band's colour, a drag reports how far the pointer went up, the release
// ends it (notices 102, 103 and 104 to the block).
class PhotoView : public CStatusView {
public:
    // Hues in degrees, in the order of the colour ranges, so a band's index is also its range:
    // index 2 is yellow at 60 degrees.
    static constexpr double kBandHues[kColorRangeCount] = {10, 45, 60, 120, 190, 240, 300, 340};
    // The window that receives the tool notices. Null means the tool is off, and presses on the
    // bands then do nothing beyond the base handling.
    CWnd* tool_owner = nullptr;
    // Red, green and blue of the last sampled band, each from 0 to 1. The owner reads them back
    // through GalleryApp::TargetedSample.
    double sampled[3] = {0, 0, 0};
    // Where the drag began, in client coordinates. Drag distances are measured from here.
    POINT pixel{0, 0};

    // The photo area's band under a point, -1 for none.
    int BandAt(CPoint p) {
        const RECT r = PhotoRect();
        // The right and bottom edges are exclusive, so the index computed below cannot reach
        // kColorRangeCount.
        if (p.x < r.left || p.x >= r.right || p.y < r.top || p.y >= r.bottom) return -1;
        // Multiplying before dividing keeps the integer division exact enough: with eight bands in
        // 800 pixels, offset 250 gives 2000 / 800 = band 2, and the last offset, 799, gives band
        // 7.
        return static_cast<int>((p.x - r.left) * kColorRangeCount / std::max<LONG>(r.right - r.left, 1));
    }
    void OnRender(platform::paint::D2DRenderTarget* dc, int cx, int cy, const RECT* update, ThemeFontSet* fs,
                  const ThemeColorTable* colors) override {
        // The base paints first, so the bands lie over whatever it draws.
        CStatusView::OnRender(dc, cx, cy, update, fs, colors);
        const RECT r = PhotoRect();
        // A fractional width lets the bands fill the photo without a leftover strip: 804 pixels
        // give eight bands of 100.5.
        const float band = static_cast<float>(r.right - r.left) / kColorRangeCount;
        for (int i = 0; i < kColorRangeCount; ++i) {
            double red = 0, green = 0, blue = 0;
            HSVToRGB(kBandHues[i], 1.0, 1.0, red, green, blue);
            brush->SetColor({float(red), float(green), float(blue), 1.0f});
            const float left = r.left + i * band;
            dc->FillRectangle({left, float(r.top), left + band, float(r.bottom)}, *brush);
        }
    }

protected:
    void OnLButtonDown(UINT flags, CPoint point) override {
        CStatusView::OnLButtonDown(flags, point);
        Press(point);
    }
    // A press soon after a click arrives as a double-click: a press all the same.
    void OnLButtonDblClk(UINT flags, CPoint point) override {
        CStatusView::OnLButtonDblClk(flags, point);
        Press(point);
    }
    // Begins a drag. The colour and the start point must be stored before the notice goes out,
    // because SendMessage returns only after the owner has handled it, and the owner may ask for
    // the sample during that time.
    void Press(CPoint point) {
        const int band = BandAt(point);
        // A press outside the bands keeps the previous sample and starts no drag.
        if (!tool_owner || band < 0) return;
        HSVToRGB(kBandHues[band], 1.0, 1.0, sampled[0], sampled[1], sampled[2]);
        pixel = {point.x, point.y};
        pressed_ = 1;
        // With the mouse captured, moves and the release still arrive here when the pointer leaves
        // the view.
        SetCapture();
        tool_owner->SendMessage(LVCTRL::WM_LV_TOOL_NOTICE, 102, reinterpret_cast<LPARAM>(this));
    }
    void OnMouseMove(UINT flags, CPoint point) override {
        CStatusView::OnMouseMove(flags, point);
        // The owner can go away in the middle of a drag, so it is tested on every move as well as
        // at the press.
        if (!pressed_ || !tool_owner) return;
        // Client y grows downwards, so the subtraction makes upward movement positive: pressed at
        // y = 200 and now at 160 gives 40. The value is the whole distance since the press, not
        // the step since the last move. Its address is valid for the owner only while the message
        // is being handled.
        int32_t up = static_cast<int32_t>(pixel.y - point.y);
        tool_owner->SendMessage(LVCTRL::WM_LV_TOOL_NOTICE, 103, reinterpret_cast<LPARAM>(&up));
    }
    void OnLButtonUp(UINT flags, CPoint point) override {
        CStatusView::OnLButtonUp(flags, point);
        // A release that did not begin with a press on a band, or that comes with the tool off
        // from the start, sends no notice.
        if (!pressed_) return;
        // Cleared before the capture is released and the notice is sent, so a handler that runs in
        // response already finds the drag over.
        pressed_ = 0;
        ReleaseCapture();
        // The capture is given up even if the tool was removed during the drag; only the notice
        // needs an owner.
        if (tool_owner) tool_owner->SendMessage(LVCTRL::WM_LV_TOOL_NOTICE, 104, 0);
    }

private:
    // 1 from a press on a band until the button is released, otherwise 0.
    int pressed_ = 0;
    // Worked out afresh from the client area for painting and for hit testing alike, so both use
    // the same bands after a resize. At 96 DPI a 900 by 600 view has a margin unit of 24 and gives
    // left 48, top 48, right 852 and bottom 48 + 200 = 248.
    RECT PhotoRect() {
        RECT client{};
        GetClientRect(&client);
        const int m = GetWndDpiContext(this)->font_set->ScaleX(24);
        return {client.left + 2 * m, client.top + 2 * m, client.right - 2 * m, client.top + 2 * m + (client.bottom - client.top) / 3};
    }
};

// The stand-in application with the centre's targeted-adjustment tool.
class GalleryApp : public FakeEditorHost {
public:
    // Not owned. It has to be set before a tool is attached or removed, as the overrides use it
    // without a test; EditorHost does so in its constructor.
    PhotoView* photo_view = nullptr;
    void AttachTargetedTools(CWnd* owner) override {
        FakeEditorHost::AttachTargetedTools(owner);
        photo_view->tool_owner = owner;
    }
    // Ends the tool without telling the owner, unlike DetachPickerTools.
    void RemoveTargetedTools() override {
        FakeEditorHost::RemoveTargetedTools();
        photo_view->tool_owner = nullptr;
    }
    void DetachPickerTools() override {
        FakeEditorHost::DetachPickerTools();
        // The owner is taken out before it is notified, so if its handler calls back into one of
        // these methods the pointer is already null and no second notice follows.
        if (CWnd* owner = std::exchange(photo_view->tool_owner, nullptr))
            owner->SendMessage(LVCTRL::WM_LV_TOOL_NOTICE, 101, reinterpret_cast<LPARAM>(photo_view));
    }
    // Hands over what the last press stored, or what a screenshot put into the view directly. The
    // LPARAM is not needed because there is just one view.
    bool TargetedSample(LPARAM, double rgb[3], POINT& pixel) override {
        std::copy(photo_view->sampled, photo_view->sampled + 3, rgb);
        pixel = photo_view->pixel;
        return true;
    }
};

class SidePanel : public LVCTRL::CDockablePanel {
public:
    // Width in 96-DPI pixels, scaled when asked for: 300 becomes 450 at 144 DPI. A different width
    // should be set before the panel is created, as is done for the right one.
    int size96 = 300;
    int GetDefaultSize(ThemeFontSet* fs) override { return fs->ScaleX(size96); }
};

class EditorHost : public LVCTRL::CPanelHost {
public:
    // Members are constructed in the order of declaration and destroyed in reverse. The
    // application stands first because the panels below take its address and must not outlive it.
    GalleryApp app;
    PhotoView center;  // the photo, and what the application heard last
    CTopPanel top_panel{&app};
    SidePanel left, right;
    LeftPage left_page{&app};
    CRightPanel_Global right_page{&app};

    // Done here so that the link exists before any panel window is created and can ask for a tool.
    EditorHost() { app.photo_view = &center; }

    BOOL CreateCenterWnds() override {
        // Colour and text are set before the window exists, so its first paint already has them.
        center.color_index = 18;
        center.status = L"Drag a slider, click a history row; Ctrl+Z and Ctrl+Y undo and redo.";
        return center.CreateWnd(WS_CHILD | WS_VISIBLE, {0, 0, 10, 10}, L"StatusView", this, 2000) &&
               AddCenterWnd(&center, L"imgwnds");
    }
    BOOL CreateEdgePanels() override {
        // A pointer pixel covers several exposure units: at this width one of them gives
        // exactly +1.00 at 96 and at 144 DPI, where the real-input script drags it.
        right.size96 = 389;
        if (!top_panel.Create(this, LVCTRL::DOCK_TOP, 0) || !left.Create(this, LVCTRL::DOCK_LEFT, 1) ||
            !right.Create(this, LVCTRL::DOCK_RIGHT, 1))
            return FALSE;
        // The child lists must be filled before ShowChild, which picks a page by its index in
        // them.
        left.children = {&left_page};
        right.children = {&right_page};
        left.ShowChild(0);
        right.ShowChild(0);
        top_bar.SetPanel(&top_panel);
        left_bar.SetPanel(&left);
        right_bar.SetPanel(&right);
        // The flag spans all three ShowPanel calls and has to return to 0 afterwards, so the host
        // is not kept suspended.
        layout_suspended = 1;
        for (LVCTRL::CDockableBar* b : {&top_bar, &left_bar, &right_bar}) b->ShowPanel();
        layout_suspended = 0;
        // Connected only now because Follow touches all the panels, which have to exist by then.
        // Capturing this is sound since the application is a member of the same object.
        app.on_history_changed = [this] { Follow(); };
        ShowLandscape();
        return TRUE;
    }
    // A landscape as the photo: the Details preview shows it, and its histogram stands
    // in the Levels and Curves blocks as the application would draw it.
    void ShowLandscape() {
        auto photo = std::make_shared<CImageDataInfo>();
        scenes::MakeLandscape(*photo, 900, 600, 2);
        // If the scene could not be made, the panels stay as they are and the application keeps
        // having no photo from here.
        if (!photo->IsValid(true)) return;
        // Stored before the panels are refreshed, so that they find the photo when they ask the
        // application for it.
        app.photo = photo;
        ImageProcess::ComputeHistogram(app.curve_histogram, *photo, true, true);
        // The Levels block is handed its histogram directly; the same data stays in the
        // application as curve_histogram.
        right_page.levels.histogram.UpdateHistogramImage(app.curve_histogram, LVCTRL::HIST_MASK_LUMINANCE, true);
        right_page.RefreshPanels();
    }
    // What the application does after each step: the panels follow the history.
    void Follow() {
        right_page.RefreshPanels();
        // The number of history rows may have changed, so the height is brought up to date before
        // the repaint is requested.
        left_page.history.UpdateHeight();
        if (left_page.history.m_hWnd) left_page.history.InvalidateRect(nullptr, FALSE);
        top_panel.UpdateButtons();
        std::wstring last;
        // With an empty log the centre shows "Heard: " and nothing after it.
        if (!app.log.empty()) Utf8ToWide(app.log.back(), last);
        center.SetStatus(L"Heard: " + last);
    }
};

class EditorPage : public CPanelHostPage<EditorHost> {
public:
    SIZE PreferredSize(ThemeFontSet* fs) override { return {fs->ScaleX(1100), fs->ScaleY(760)}; }
    BOOL PreTranslateMessage(MSG* msg) override {
        // The high bit of GetKeyState tells whether the key is down; the low bit is only its
        // toggle state.
        const bool ctrl = (GetKeyState(VK_CONTROL) & 0x8000) != 0;
        // Caught before the message reaches the focused control, so the shortcuts work wherever
        // the focus is, and returning TRUE keeps that control from acting on the key as well.
        // Letter keys have their capital letter as key code.
        if (msg->message == WM_KEYDOWN && ctrl && (msg->wParam == 'Z' || msg->wParam == 'Y')) {
            // Command 200 undoes and 201 redoes. The result comes back through on_history_changed,
            // which refreshes the panels.
            host_.app.SendCommand(msg->wParam == 'Z' ? 200 : 201);
            return TRUE;
        }
        return CGalleryPage::PreTranslateMessage(msg);
    }
    // The top bar without a photo, with a photo just opened, and edited in the mask step
    // with a newer version known.
    bool SaveScreenshots(const std::string& prefix, const std::string& suffix) override {
        FakeEditorHost& app = host_.app;
        CTopPanel& bar = host_.top_panel;
        // Only the step is remembered, to be put back once the three top bar pictures are taken.
        const int saved_step = app.step;
        bool ok = true;
        app.step = -1;
        // The fields are plain data, so the bar has to be told to read them again. The pause then
        // lets it repaint, because the picture is taken from the screen.
        bar.UpdateButtons();
        SettleUi(100);
        // The save stands before the earlier result, so a failed picture does not stop the
        // following ones.
        ok = SaveScreenArea(bar.GetWidget(), prefix + "topbar_no_photo" + suffix) && ok;
        app.step = 0;
        bar.UpdateButtons();
        SettleUi(100);
        ok = SaveScreenArea(bar.GetWidget(), prefix + "topbar_opened" + suffix) && ok;
        app.settings.exposure = 0.5f;
        // Gives the history a step, so the bar is shown for a photo that has been edited.
        app.AddGlobalHistoryStep(24, L"+0.50");
        app.step = 1;
        app.has_new_version = true;
        // Delivers the timer message by hand, so the bar looks at has_new_version now and the
        // picture need not wait for the real timer.
        bar.SendMessage(WM_TIMER, CTopPanel::kVersionTimer);
        bar.UpdateButtons();
        SettleUi(100);
        ok = SaveScreenArea(bar.GetWidget(), prefix + "topbar_edited" + suffix) && ok;
        app.step = saved_step;
        ok = SaveBlockScreenshots(prefix, suffix) && ok;
        return SaveTargetedColorShot(prefix, suffix) && ok;
    }

    // The Color block in the middle of a targeted drag on the yellow band.
    bool SaveTargetedColorShot(const std::string& prefix, const std::string& suffix) {
        CRightPanel_Global& right = host_.right_page;
        bool ok = true;
        OpenOnly(&right.color);
        // Switches the targeted tool on. The same command is sent again at the end, where it
        // switches the tool off.
        right.color.SendMessage(WM_COMMAND, CSubPanel_Color::kTargetedId);
        PhotoView& photo = host_.center;
        // No pointer is involved here, so the sample that a press would have stored is filled in
        // by hand. It has to be in place before notice 102, during which the block may fetch it.
        HSVToRGB(PhotoView::kBandHues[2], 1.0, 1.0, photo.sampled[0], photo.sampled[1], photo.sampled[2]);
        right.color.SendMessage(LVCTRL::WM_LV_TOOL_NOTICE, 102, reinterpret_cast<LPARAM>(&photo));
        // Stands for a pointer 40 pixels above the point of the press.
        int32_t up = 40;
        right.color.SendMessage(LVCTRL::WM_LV_TOOL_NOTICE, 103, reinterpret_cast<LPARAM>(&up));
        SettleUi(200);
        // Taken between the drag notice and the release, the only time the block shows the drag in
        // progress.
        ok = SaveScreenArea(right.GetWidget(), prefix + "block_color_middrag" + suffix) && ok;
        right.color.SendMessage(LVCTRL::WM_LV_TOOL_NOTICE, 104, 0);
        right.color.SendMessage(WM_COMMAND, CSubPanel_Color::kTargetedId);
        // Leaves the page with the Basic block open, as SaveBlockScreenshots does too.
        OpenOnly(&right.basic);
        return ok;
    }

protected:
    // Each block open on its own, and the curves while a point is dragged.
    bool SaveBlockScreenshots(const std::string& prefix, const std::string& suffix) {
        CRightPanel_Global& right = host_.right_page;
        const std::pair<LVCTRL::CSubPanel*, const char*> blocks[] = {
            {&right.levels, "levels"},         {&right.curves, "curves"},   {&right.color, "color"},
            {&right.split_tone, "split_toning"}, {&right.details, "details"}, {&right.effects, "effects"},
            {&right.color_correct, "color_correction"}};
        bool ok = true;
        for (const auto& [block, name] : blocks) {
            // OpenOnly waits for the interface to settle, so the picture can follow at once.
            OpenOnly(block);
            ok = SaveScreenArea(right.GetWidget(), prefix + "block_" + name + suffix) && ok;
        }
        OpenOnly(&right.curves);
        LVCTRL::CCurveWnd& curve = right.curves.curve;
        QWidget* w = curve.GetWidget();
        // Read after the block has been opened, so that the rectangle belongs to the curve as it
        // now stands on the screen.
        const auto& plot = curve.plot;
        const QPoint press((plot.left + plot.right) / 2, (plot.top + plot.bottom) / 2);
        // Left by an eighth of the plot's width and up by a fifth of its height. In a plot of 240
        // by 200 that starts at 0, the press is at (120, 100) and the drag ends at (90, 60).
        const QPoint to(press.x() - (plot.right - plot.left) / 8, press.y() - (plot.bottom - plot.top) / 5);
        // Sends a mouse event straight to the curve's widget and returns once it is handled,
        // without moving the real pointer. The third argument is the button that caused the event
        // and the fourth the buttons down after it, so a move names no button and a release no
        // longer lists the left one.
        const auto send = [w](QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons held) {
            QMouseEvent e(type, QPointF(at), QPointF(w->mapToGlobal(at)), button, held, Qt::NoModifier);
            QApplication::sendEvent(w, &e);
        };
        // A move without a button comes first, as it would with a real pointer arriving at the
        // spot.
        send(QEvent::MouseMove, press, Qt::NoButton, Qt::NoButton);
        send(QEvent::MouseButtonPress, press, Qt::LeftButton, Qt::LeftButton);
        send(QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton);
        // The button is still held at this point, so the curve is drawn in its dragging state.
        SettleUi(100);
        ok = SaveScreenArea(right.GetWidget(), prefix + "curves_middrag" + suffix) && ok;
        send(QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
        host_.app.SendCommand(200);  // the drag's step undone: the page stays as it opened
        OpenOnly(&right.basic);
        return ok;
    }
    // The accordion with only this block expanded.
    void OpenOnly(LVCTRL::CSubPanel* block) {
        for (const auto& section : host_.right_page.middle_part.accordion.sections) {
            // The list can hold empty entries, which have nothing to expand or collapse.
            if (!section) continue;
            // A section is recognised by the child it currently shows. Each other section is
            // collapsed, so the result does not depend on what was open before.
            if (section->part.CurrentChild() == block)
                section->part.Expand();
            else
                section->part.Collapse();
        }
        SettleUi(150);
    }

    // The name lists below run parallel to the panels' own arrays: position i in a list names
    // element i of the panel, so both must keep the same order.
    void NameAll() override {
        Name(&host_, "host");
        Name(&host_.center, "center");
        Name(&host_.top_panel, "topbar");
        const char* image_buttons[7] = {"open", "save", "save_as", "undo", "redo", "help", "about"};
        for (int i = 0; i < 7; ++i) Name(&host_.top_panel.image_buttons[i], std::string("topbar.") + image_buttons[i]);
        const char* steps[3] = {"global", "regional", "watermark"};
        for (int i = 0; i < 3; ++i) Name(&host_.top_panel.step_buttons[i], std::string("topbar.") + steps[i]);
        Name(&host_.left_page.history, "history");
        Name(&host_.left_page.histogram, "histogram");
        CRightPanel_Global& right = host_.right_page;
        Name(&right.middle_part, "right.scroll");
        Name(&right.tools, "tools");
        Name(&right.reset_apply, "bar");
        Name(&right.reset_apply.amount_slider, "amount.slider");
        Name(&right.reset_apply.amount_edit, "amount.edit");
        Name(&right.basic, "basic");
        Name(&right.basic.picker_button, "basic.picker");
        // The array takes its size from the panel's row count. Too many names do not compile, but
        // a missing one would be a null pointer, from which no std::string may be built, so a new
        // row needs its name here. The same holds for the other lists sized by a constant.
        const char* rows[CSubPanel_Basic::kRowCount] = {"temp",   "tint",   "exposure",   "contrast", "clarity",
                                                        "texture", "dehaze", "saturation", "vibrance"};
        for (int i = 0; i < CSubPanel_Basic::kRowCount; ++i) {
            Name(&right.basic.rows[i].slider, std::string(rows[i]) + ".slider");
            Name(&right.basic.rows[i].edit, std::string(rows[i]) + ".edit");
        }
        for (const auto& section : right.middle_part.accordion.sections) {
            // An empty entry yields a null block, which matches none of the panels and so gets no
            // name.
            const LVCTRL::CSubPanel* block = section ? section->part.CurrentChild() : nullptr;
            const char* name = block == &right.basic    ? "section.basic"
                               : block == &right.levels  ? "section.levels"
                               : block == &right.curves  ? "section.curves"
                               : block == &right.details ? "section.details"
                                                         : nullptr;
            // The remaining sections have no name at this point; NameColorBlocks names those of
            // its four blocks.
            if (name) Name(section.get(), name);
        }
        Name(&right.levels, "levels");
        Name(&right.levels.histogram, "levels.histogram");
        // In the order of the panel's rows, which is not from dark to light: row 0 is
        // "levels.highlight" and row 4 "levels.black".
        const char* levels[CSubPanel_Levels::kRowCount] = {"highlight", "shadow", "midtone", "white", "black"};
        for (int i = 0; i < CSubPanel_Levels::kRowCount; ++i) {
            Name(&right.levels.rows[i].slider, std::string("levels.") + levels[i] + ".slider");
            Name(&right.levels.rows[i].edit, std::string("levels.") + levels[i] + ".edit");
        }
        Name(&right.curves, "curves");
        Name(&right.curves.curve, "curve");
        Name(&right.curves.targeted_button, "curves.targeted");
        const char* channels[CSubPanel_Curves::kChannelCount] = {"rgb", "red", "green", "blue"};
        for (int i = 0; i < CSubPanel_Curves::kChannelCount; ++i)
            Name(&right.curves.channels[i], std::string("curves.") + channels[i]);
        Name(&right.details, "details");
        Name(&right.details.select_button, "details.select");
        Name(&right.details.preview.Window(), "details.preview");
        const char* details[CSubPanel_Details::kRowCount] = {"sharpen",   "sharpen_radius", "sharpen_threshold",
                                                             "denoise",   "luminance",      "luminance_radius",
                                                             "color",     "color_radius",   "defringe",
                                                             "defringe_threshold"};
        for (int i = 0; i < CSubPanel_Details::kRowCount; ++i) {
            Name(&right.details.rows[i].slider, std::string("details.") + details[i] + ".slider");
            Name(&right.details.rows[i].edit, std::string("details.") + details[i] + ".edit");
        }
        NameColorBlocks(right);
    }

private:
    // The Color, Split Toning, Effects and Color Correction blocks: each block, its
    // accordion title ("section.<block>"), and its rows as "<block>.<row>.slider" / ".edit".
    void NameColorBlocks(CRightPanel_Global& right) {
        // Names a block's leading rows in the order given. Slider and edit share one index, which
        // moves on only with the second call: "balance", third in the "split" list, gives rows[2]
        // the names "split.balance.slider" and "split.balance.edit". A list must not be longer
        // than the block's rows.
        const auto name_rows = [this](CFieldSliderPanel& block, const std::string& prefix,
                                      std::initializer_list<const char*> rows) {
            int i = 0;
            for (const char* row : rows) {
                Name(&block.rows[i].slider, prefix + "." + row + ".slider");
                Name(&block.rows[i++].edit, prefix + "." + row + ".edit");
            }
        };
        // These short names become part of the registered names and differ in places from those in
        // the screenshot files: "split" here, "split_toning" there.
        const std::pair<LVCTRL::CSubPanel*, const char*> blocks[] = {
            {&right.color, "color"}, {&right.split_tone, "split"},
            {&right.effects, "effects"}, {&right.color_correct, "correct"}};
        for (const auto& [block, name] : blocks) {
            Name(block, name);
            for (const auto& section : right.middle_part.accordion.sections)
                if (section->part.CurrentChild() == block) Name(section.get(), std::string("section.") + name);
        }
        Name(&right.color.targeted_button, "color.targeted");
        const char* pages[CSubPanel_Color::kPageCount] = {"hue", "saturation", "luminance", "bw"};
        // The same order as PhotoView::kBandHues, so the yellow band at index 2 belongs to
        // "color.yellow.slider". The names hold the colour but not the page, so they stay the same
        // whichever of the four pages is chosen.
        const char* kRanges[kColorRangeCount] = {"red", "orange", "yellow", "green", "cyan", "blue", "purple", "magenta"};
        for (int i = 0; i < CSubPanel_Color::kPageCount; ++i) Name(&right.color.radios[i], std::string("color.") + pages[i]);
        for (int i = 0; i < kColorRangeCount; ++i) {
            Name(&right.color.rows[i].slider, std::string("color.") + kRanges[i] + ".slider");
            Name(&right.color.rows[i].edit, std::string("color.") + kRanges[i] + ".edit");
        }
        name_rows(right.split_tone, "split", {"highlight_hue", "highlight_sat", "balance", "shadow_hue", "shadow_sat"});
        Name(&right.split_tone.highlight_swatch, "split.highlight_swatch");
        Name(&right.split_tone.shadow_swatch, "split.shadow_swatch");
        name_rows(right.effects, "effects",
                  {"vignette_amount", "vignette_radius", "vignette_roundness", "vignette_feather", "vignette_highlight",
                   "grain_amount", "grain_size", "grain_roughness"});
        // The mode is a combo box and not a slider row, so it is named apart from the list above.
        Name(&right.effects.mode_combo, "effects.mode");
        name_rows(right.color_correct, "correct", {"red_hue", "red_sat", "green_hue", "green_sat", "blue_hue", "blue_sat"});
    }
};

}  // namespace

// Gives the gallery the page as its base type; the class itself cannot be named outside this
// source.
std::unique_ptr<CGalleryPage> MakeEditorPage() { return std::make_unique<EditorPage>(); }
