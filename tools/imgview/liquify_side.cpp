/*
 * Attaches a liquify tool with its panel and a pair of undo and redo buttons to an image window,
 * and reports what the strokes changed. Create has to come first, as it stores the image window
 * the other methods use. Command then switches the tool on and off, and switching on keeps a copy
 * of the source picture. State compares the tool's working image with that copy, so its figures
 * count from the last time the tool was opened. PrepareShot switches on through Command as well
 * and then draws its strokes with window messages and tracker points.
 */
#include "tools/imgview/liquify_side.h"

#include <QCursor>
#include <QWidget>
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

#include "imageview/tools/tools_panel.h"
#include "platform/window/screen_capture.h"

namespace {
constexpr UINT kUndoId = 3001, kRedoId = 3002;
}

bool LiquifySide::Create(CWnd* page, LVCTRL::CImageWnd* image, LVCTRL::CToolsPanel* strip,
                         const std::function<void(CWnd*, std::string)>& name) {
    image_ = image;
    strip_ = strip;
    panel.tool = &tool;
    tool.ownerWnd = &panel;
    // Both buttons start beyond the page's left edge and get their real place in Layout. If either
    // cannot be made, nothing is given a name.
    if (!undo.Create(L"Undo", {-100, 0, -10, 10}, page, kUndoId) || !redo.Create(L"Redo", {-100, 0, -10, 10}, page, kRedoId))
        return false;
    name(&panel, "liquify_panel");
    name(&panel.command_buttons[1], "liquify_apply");
    name(&panel.command_buttons[0], "liquify_reset");
    name(&undo, "liquify_undo");
    name(&redo, "liquify_redo");
    // The names follow the order of the panel's rows, so a reordered row needs its name moved too.
    const char* rows[LVCTRL::CLiquifyPanel::ROWS] = {"liquify_size", "liquify_density", "liquify_pressure", "liquify_rate"};
    for (int r = 0; r < LVCTRL::CLiquifyPanel::ROWS; ++r) name(&panel.rows[r].slider, rows[r]);
    for (int i = 0; i < LVCTRL::IMGWND_TOOL::kLiquifyModes; ++i)
        name(&panel.mode_buttons[i], "liquify_mode_" + std::to_string(i + 1));
    return true;
}

void LiquifySide::Layout(int cx, int cy, int row) {
    // A layout that arrives before Create has no buttons to move.
    if (!undo.m_hWnd) return;
    // Leaves margins and a gap of 8: with cx 200, undo covers 8 to 96 and redo 104 to 192.
    undo.MoveWindow(8, cy - row - 8, cx / 2 - 12, row, TRUE);
    redo.MoveWindow(cx / 2 + 4, cy - row - 8, cx / 2 - 12, row, TRUE);
}

bool LiquifySide::Command(UINT id) {
    // Both buttons lead to the same call. Their ids count as handled even while the tool is off.
    if (id == kUndoId || id == kRedoId) {
        if (on) tool.UndoRedoStroke();
        return true;
    }
    if (id != LVCTRL::ID_LV_TOOL_LIQUIFY) return false;
    // The strip's button follows the state, whoever sent the command.
    const auto press = [&](int pressed) {
        // A null strip ends the loop at once. The button is set only where its state differs from
        // the wanted one, so one already pressed by the user's click is left alone.
        for (size_t i = 0; strip_ && i < strip_->tools.size(); ++i)
            if (strip_->tools[i].command == LVCTRL::ID_LV_TOOL_LIQUIFY && (strip_->pressed_index == int64_t(i)) != (pressed != 0))
                strip_->SetToolPressed(int64_t(i), pressed, 0);
    };
    if (!on) {
        on = 1;
        press(1);
        // Copied before the tool is added, so that no stroke can have touched the picture State
        // compares with.
        if (image_->source_image) opened_.CopyFrom(*image_->source_image);
        image_->AddTool(&tool);
        return true;
    }
    on = 0;
    press(0);
    image_->RemoveTool(&tool, 1);
    // The application's image operation: the working image becomes the photo.
    if (!tool.cancelled && tool.modified) applied = 1;
    return true;
}

std::vector<std::pair<std::string, LVCTRL::StateValue>> LiquifySide::State() const {
    // The cast is needed because WorkingImage cannot be called on a const tool.
    const CImageDataInfo& work = const_cast<LVCTRL::IMGWND_TOOL::CLiquifyTool&>(tool).WorkingImage();
    long long changed = 0;
    // The bounds start inside out, so the first changed pixel sets all four.
    long left = LONG_MAX, top = LONG_MAX, right = LONG_MIN, bottom = LONG_MIN;
    // Without an equal size and stride nothing is compared: changed stays 0, and "opened" is 0 as
    // well, which tells this case from an untouched picture.
    const bool comparable = work.GetPixels() && opened_.GetPixels() && work.width == opened_.width &&
                            work.height == opened_.height && work.stride == opened_.stride;
    const size_t pixel = size_t(work.channels) * work.bytes_per_channel;
    for (int y = 0; comparable && y < work.height; ++y)
        for (int x = 0; x < work.width; ++x)
            if (std::memcmp(work.GetPixelPtr(x, y), opened_.GetPixelPtr(x, y), pixel)) {
                ++changed;
                left = std::min<long>(left, x), right = std::max<long>(right, x);
                top = std::min<long>(top, y), bottom = std::max<long>(bottom, y);
            }
    std::vector<std::pair<std::string, LVCTRL::StateValue>> state = {
        {"modified", tool.modified},
        {"stroke_number", tool.stroke_number},
        {"changed_pixels", changed},
        {"opened", comparable && changed == 0 ? 1 : 0},
        {"brush_radius", tool.radius},
        {"mode", tool.mode},
        {"applied", applied}};
    // The changed area where it shows in the image window, in percent of its client.
    const QWidget* widget = image_->GetWidget();
    const double w = std::max(1, widget->width()), h = std::max(1, widget->height());
    double cl = 0, ct = 0, cr = 0, cb = 0;
    if (changed) {
        image_->ImageToClient(left, top, &cl, &ct);
        // right and bottom are the last changed pixels, so 1 is added to reach their outer edge:
        // columns 10 to 19 span 10 to 20.
        image_->ImageToClient(right + 1, bottom + 1, &cr, &cb);
    }
    // An edge at 200 in a window 800 wide gives 25. Values below 0 or above 100 mean the area
    // reaches out of view; without changes all four are 0.
    state.push_back({"changed_left", (long long)std::lround(100 * cl / w)});
    state.push_back({"changed_top", (long long)std::lround(100 * ct / h)});
    state.push_back({"changed_right", (long long)std::lround(100 * cr / w)});
    state.push_back({"changed_bottom", (long long)std::lround(100 * cb / h)});
    return state;
}

void LiquifySide::PrepareShot() {
    if (!on) Command(LVCTRL::ID_LV_TOOL_LIQUIFY);
    QWidget* w = image_->GetWidget();
    const int cx = w->width(), cy = w->height();
    // A forward-warp stroke across the middle and a twirl beside it, as the tracker would
    // record them, then the pointer resting over the photo with the brush ring.
    tool.GetBrushSettings().size = 40;
    tool.UpdateBrush();
    const auto stroke = [&](QPoint from, QPoint to, int steps) {
        // The messages carry client coordinates, the tracker screen coordinates. The points go in
        // between press and release, so the stroke has its path before it ends.
        image_->SendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(from.x(), from.y()));
        image_->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(from.x(), from.y()));
        for (int i = 0; i <= steps; ++i) {
            const QPoint g = w->mapToGlobal(from + (to - from) * i / steps);
            tool.Tracker().AddPoint(g.x(), g.y());
        }
        image_->SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(to.x(), to.y()));
    };
    stroke({cx * 3 / 10, cy / 2}, {cx * 6 / 10, cy / 2}, 30);
    stroke({cx * 3 / 10, cy * 3 / 10}, {cx * 3 / 10, cy * 7 / 10}, 30);
    QCursor::setPos(w->mapToGlobal(QPoint(cx * 3 / 4, cy / 3)));
    // Set directly rather than left to a pointer event, so the window counts the pointer as inside
    // when the shot is taken.
    image_->mouse_inside = 1;
    SettleUi(300);
}
