/*
 * Shows a series of dialogs one after another with fixed sample data and writes a picture of each
 * as it appears on the screen. SaveDialogScreenshots fills and creates a dialog, and Shoot shows
 * it, lets it paint, grabs its frame and destroys it before the next one is made. The results
 * gather in one flag, so a dialog that fails does not stop the later ones but still turns the
 * return value into 1. Files the dialogs need lie in a temporary folder that is removed at the
 * end. The UI must be initialised before the call.
 */
#include "ui/controls/tests/dialog_screenshots.h"

#include <unistd.h>

#include <QPixmap>
#include <QScreen>
#include <QWidget>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

#include "platform/window/monitors.h"
#include "platform/window/ui_loop.h"
#include "ui/controls/html_wnd.h"
#include "ui/controls/presets_manage_dialog.h"
#include "ui/controls/resize_dialog.h"
#include "ui/controls/save_options_dialog.h"
#include "ui/controls/tests/test_preset_kind.h"
#include "ui/controls/text_input_dialog.h"
#include "ui/framework/layout_helpers.h"

namespace fs = std::filesystem;

namespace ctest {

namespace {

// Handles events for about the given time.
void Settle(int ms) {
    // The deadline uses the steady clock, so a change of the system time cannot shorten or prolong
    // the wait. The 10 ms sleep keeps the loop from spinning, and the wait can overrun by one pump
    // and one sleep.
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end) {
        platform::window::PumpMessages();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

// Shows the modeless dialog and saves the screen's pixels under its frame.
bool Shoot(CDialog& dialog, const std::string& path) {
    dialog.ShowWindow(SW_SHOW);
    // No modal loop runs here, so the dialog's events are handled only while this pumps; a grab
    // straight after showing could catch an unpainted window.
    Settle(400);
    QWidget* frame = dialog.GetFrameWidget();
    const QRect r = frame->frameGeometry();
    // Window 0 stands for the whole screen, and the frame geometry includes the title bar and
    // borders. The picture is therefore what the screen shows there, including anything lying over
    // the dialog.
    const QPixmap shot = frame->screen()->grabWindow(0, r.x(), r.y(), r.width(), r.height());
    const bool ok = !shot.isNull() && shot.save(QString::fromStdString(path));
    std::fprintf(ok ? stdout : stderr, "%s %s\n", ok ? "wrote" : "could not write", path.c_str());
    // Done after a failed save as well, so that this dialog cannot cover the next one's picture.
    dialog.DestroyWindow();
    return ok;
}

// A dialog that shows the tip page, sized as the help dialog's tips area.
class TipHost : public LVCTRL::CBaseDialog {
public:
    explicit TipHost(std::wstring page) : CBaseDialog(1000, nullptr), page_(std::move(page)) {}
    LVCTRL::CHtmlWnd html;

    BOOL OnInitDialog() override {
        CBaseDialog::OnInitDialog();
        SetWindowText(L"Tips");
        // The 10 by 10 rectangle is only a starting size; LayoutControls computes the real one.
        html.Create(WS_VISIBLE | WS_TABSTOP, RECT{0, 0, 10, 10}, this, 1000);
        Relayout();
        html.NavigateNoHistory(page_.c_str());
        return TRUE;
    }
    void LayoutControls(int cx, int cy, ThemeFontSet* fs) override {
        const int m = fs->metrics[11], width = fs->ScaleX(400) + 2 * m, height = 6 * fs->metrics[12] + 2 * m;
        // At any other client size the window is resized and the page left where it is. The page
        // is placed only in a call that comes with the wanted size, which also ends the resizing.
        if (cx != width || cy != height) {
            SetWindowClientSize(this, width, height);
            return;
        }
        html.MoveWindow(m, m, width - 2 * m, height - 2 * m, TRUE);
    }

private:
    std::wstring page_;
};

}  // namespace

int SaveDialogScreenshots(const char* folder) {
    // The DPI becomes part of each file name, so runs at different scales can share a folder: at
    // 144 the first picture is text_input-144.png.
    UINT dpi = 96, dpi_y = 96;
    GetDpiForMonitor(MonitorFromPoint(POINT{40, 40}, MONITOR_DEFAULTTOPRIMARY), &dpi, &dpi_y);
    const auto path = [&](const char* name) {
        return std::string(folder) + "/" + name + "-" + std::to_string(dpi) + ".png";
    };
    // The process id keeps runs that overlap in time out of each other's folder.
    const fs::path work = fs::temp_directory_path() / ("dialog_shots_" + std::to_string(getpid()));
    fs::create_directories(work);
    bool ok = true;

    LVCTRL::CTextInputDlg text;
    const std::vector<std::wstring> names{L"Warm evening", L"Cool morning"};
    text.title = L"Preset Name";
    text.input_width = 150;
    text.initial_text = L"New preset";
    // The dialog is given the address of the list, so names has to live as long as the dialog is
    // in use.
    text.choices = &names;
    text.forbidden_chars = LVCTRL::kFileNameForbiddenChars;
    // Shoot runs only when Create succeeded, while &= keeps an earlier failure and lets the
    // function go on.
    ok &= text.Create(1000, nullptr) && Shoot(text, path("text_input"));

    ptest::TestManager manager;
    manager.folder = work.wstring();
    manager.extension = ptest::kExt;
    for (const wchar_t* name : {L"Black & white", L"Portrait 2", L"Portrait 10", L"Warm evening"}) {
        std::unique_ptr<CAdjustmentPreset> preset = manager.presets->CreateItem();
        preset->name = name;
        // The id is read before the preset is handed to AddPreset.
        if (std::wstring(name) == L"Portrait 2") manager.default_preset = preset->id;
        manager.AddPreset(preset);
    }
    LVCTRL::CPresetsManageDlg presets(&manager, nullptr);
    // The selection needs the list's window, so it is set between Create and Shoot. Row 2 is the
    // third row, as rows count from zero.
    if (presets.Create(1000, nullptr)) {
        presets.list.SetItemState(2, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
        ok &= Shoot(presets, path("manage_presets"));
    } else {
        ok = false;
    }

    RESIZE_PARAMS long_edge;
    long_edge.value = 1920;
    LVCTRL::CResizeDlg resize(TRUE, &long_edge, nullptr);
    ok &= resize.Create(1000, nullptr) && Shoot(resize, path("resize_long_edge"));
    // The second resize dialog gets FALSE and a record with both sides and a resolution, where the
    // first got TRUE and a single value. Both records are passed by address and outlive their
    // dialogs.
    RESIZE_PARAMS inches;
    inches.mode = 0;
    inches.unit = 1;
    inches.value = 8;
    inches.height = 10;
    inches.set_resolution = true;
    inches.resolution = 300;
    LVCTRL::CResizeDlg resize_size(FALSE, &inches, nullptr);
    ok &= resize_size.Create(1000, nullptr) && Shoot(resize_size, path("resize_width_height"));

    LVCTRL::CSaveOptionsDlgEx save(nullptr);
    SAVE_OPTIONS record;
    record.width = 6000;
    record.height = 4000;
    record.resolution = 300;
    record.prefix = L"edited";
    save.SetSaveOptions(record);
    // The result is written into the caller's SIZE and the same pointer is returned; for 6000 by
    // 4000 it gives 6200 by 4200.
    save.output_size_function = [](SIZE* out, int width, int height) {
        *out = SIZE{width + 200, height + 200};
        return out;
    };
    ok &= save.Create(1000, nullptr) && Shoot(save, path("save_options"));

    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before the dialog opens it.
    std::ofstream(work / "tip_1.html")
        << "<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\" /></head>"
           "<body style=\"margin: 4px; font-family: Segoe UI; font-size: 14px\">"
           "<table width=\"100%\" style=\"font-size: 16px; font-weight: bold\"><tr>"
           "<td width=\"26px\"><img src=\"help_tip.png\" border=\"0\" /></td><td>Did you know\u2026</td>"
           "<td align=\"right\">3/17</td></tr></table><hr style=\"margin: 0px\" />"
           "<div style=\"margin: 0px 6px\">Press <b>Z</b> to show clipped shadows and highlights. "
           "<a href=\"act://next\">Next tip</a> \u00B7 <a href=\"https://example.com/guide\">User guide</a></div>"
           "</body></html>";
    // The page names help_tip.png without a folder, so the icon has to lie beside the page under
    // exactly that name.
    fs::copy_file(std::string(LUMIVUE_SKIN_DIR) + "/icon_help_tip[96].png", work / "help_tip.png",
                  fs::copy_options::overwrite_existing);
    TipHost tips((work / "tip_1.html").wstring());
    ok &= tips.Create(1000, nullptr) && Shoot(tips, path("html_tip"));

    fs::remove_all(work);
    return ok ? 0 : 1;
}

}  // namespace ctest
