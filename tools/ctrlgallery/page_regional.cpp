// The "regional" page: the regional step's right panel as the main window shows it, over
// the recording stand-in for the application with three masks, the built-in regional
// presets (copied into a folder of the run) and a mask brush. The centre reports what the
// application heard.
#include <sys/stat.h>

#include <QApplication>
#include <QMouseEvent>
#include <QTimer>
#include <QWidget>
#include <filesystem>

#include "editor/panels/right_panel_regional.h"
#include "editor/tests/fake_editor_host.h"
#include "tools/ctrlgallery/gallery.h"
#include "platform/window/screen_capture.h"
#include "ui/controls/panel_host.h"
#include "utils/text_functions.h"

namespace {

std::wstring Wide(const std::string& text) {
    std::wstring out;
    Utf8ToWide(text, out);
    return out;
}

class SidePanel : public LVCTRL::CDockablePanel {
public:
    int GetDefaultSize(ThemeFontSet* fs) override { return fs->ScaleX(320); }
};

class RegionalHost : public LVCTRL::CPanelHost {
public:
    FakeEditorHost app;
    CStatusView center;
    SidePanel right;
    CRightPanel_Regional right_page{&app};
    std::filesystem::path user_folder;

    // The members are already built when this runs, right_page last but one with a pointer to app,
    // so app must stay declared before it. The presets have to be loaded here, ahead of the
    // panels, because MakeMasks looks one up by name when the edge panels are created.
    RegionalHost() {
        app.step = 1;
        app.brush_tool = std::make_unique<LVCTRL::IMGWND_TOOL::CPairBrushTool>();
        std::string pattern = (std::filesystem::temp_directory_path() / "ctrlgallery-regional-XXXXXX").string();
        // mkdtemp fills in the six X's of the pattern in place, so on success the string is the
        // path of a new folder. On failure user_folder stays empty, which the destructor reads as
        // nothing to remove.
        if (mkdtemp(pattern.data())) user_folder = pattern;
        app.regional_folder = Wide(user_folder.string());
        app.builtin_regional_folder = Wide(LUMIVUE_PRESETS_DIR "/Regional");
        // With an error code the iterator's constructor reports a missing preset folder as an
        // empty range, so the loop is skipped instead of throwing.
        std::error_code ec;
        for (const auto& entry : std::filesystem::directory_iterator(LUMIVUE_PRESETS_DIR "/Regional", ec))
            std::filesystem::copy_file(entry.path(), user_folder / entry.path().filename(), ec);
        LoadRegionalPresets(app.regional_presets, app.regional_folder, true);
    }
    // Runs before the members are destroyed. The folder goes with the copies in it, and a failed
    // removal is ignored, since a destructor must not throw.
    ~RegionalHost() override {
        std::error_code ec;
        if (!user_folder.empty()) std::filesystem::remove_all(user_folder, ec);
    }

    BOOL CreateCenterWnds() override {
        center.color_index = 18;
        center.status = L"Click a mask, drag a slider, choose a preset.";
        return center.CreateWnd(WS_CHILD | WS_VISIBLE, {0, 0, 10, 10}, L"StatusView", this, 2000) &&
               AddCenterWnd(&center, L"imgwnds");
    }
    // The order matters. The masks are made before the page exists, the history callback is set
    // only after both, and the closing RefreshPanels brings the controls in line with the masks.
    BOOL CreateEdgePanels() override {
        MakeMasks();
        if (!right.Create(this, LVCTRL::DOCK_RIGHT, 1)) return FALSE;
        right.children = {&right_page};
        right.ShowChild(0);
        right_bar.SetPanel(&right);
        right_bar.ShowPanel();
        // The callback is held by app, itself a member, so the captured host outlives it. Each
        // change refreshes the panels first and then shows the newest log entry; an empty log
        // gives just "Heard: ".
        app.on_history_changed = [this] {
            right_page.RefreshPanels();
            std::wstring last;
            if (!app.log.empty()) Utf8ToWide(app.log.back(), last);
            center.SetStatus(L"Heard: " + last);
        };
        right_page.RefreshPanels();
        return TRUE;
    }
    // Face (brightened through a preset), Sky and Background (current, hidden).
    void MakeMasks() {
        app.UpdateRegionMask(77, nullptr, L"Face");
        auto brighten = app.regional_presets.find(L"Brighten");
        // If no preset is called Brighten, the Face mask is still made, only without a preset
        // name, its values or a history step.
        if (brighten != app.regional_presets.end()) {
            app.history.current_state.masks[0].foreground_preset = std::make_shared<std::wstring>(brighten->first);
            app.regional = brighten->second.values;
            app.AddRegionalHistoryStep(83, brighten->first);
        }
        app.SendCommand(242);
        app.UpdateRegionMask(77, nullptr, L"Sky");
        app.regional.exposure = -0.4f;
        app.regional.dehaze = 20;
        // The text is written by hand to agree with the exposure of -0.4 set above; change the two
        // together.
        app.AddRegionalHistoryStep(24, L"-0.40");
        app.SendCommand(242);
        app.UpdateRegionMask(77, nullptr, L"Background");
        app.UpdateRegionMask(80, nullptr, {});
        // Drops what the setup itself logged, so that the log starts with what the user or a
        // script does.
        app.log.clear();
    }
};

class RegionalPage : public CPanelHostPage<RegionalHost> {
public:
    SIZE PreferredSize(ThemeFontSet* fs) override { return {fs->ScaleX(760), fs->ScaleY(780)}; }

    // The page as it opened, the preset combo open over it on the mask a preset made, and
    // the mask brush panel.
    bool SaveScreenshots(const std::string& prefix, const std::string& suffix) override {
        CRightPanel_Regional& page = host_.right_page;
        // Later pictures are combined as "save && ok", with the call on the left, so one failed
        // picture does not keep the others from being taken.
        bool ok = SaveScreenArea(host_.right.GetWidget(), prefix + "three_masks" + suffix);
        // current_mask counts from 1 while the masks vector counts from 0: the value 1 is
        // masks[0], which MakeMasks made as Face. The state is written directly, so the two calls
        // below are needed to bring the controls up to date.
        host_.app.history.current_state.current_mask = 1;  // Face, brightened by a preset
        page.mask_panel.mask.OnMaskSelected();
        page.RefreshPanels();
        SettleUi(100);
        // The combo's menu runs its own loop: shoot from inside it, then close it.
        QTimer::singleShot(400, [&] {
            // May be null when no menu came up; the picture is then taken all the same and the
            // close is skipped.
            QWidget* popup = QApplication::activePopupWidget();
            ok = SaveScreenArea(GetTopLevelWnd()->GetWidget(), prefix + "preset_combo_open" + suffix) && ok;
            // Closing the popup ends the menu's own loop, which lets the sendEvent below return.
            if (popup) popup->close();
        });
        QWidget* combo = page.mask_panel.mask.preset_combo.GetWidget();
        const QPoint at(combo->width() / 2, combo->height() / 2);
        QMouseEvent press(QEvent::MouseButtonPress, at, combo->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        // sendEvent delivers the press at once and does not come back while the menu is open. That
        // is why the timer is started before it and not after.
        QApplication::sendEvent(combo, &press);
        SettleUi(200);
        page.tools.SetToolPressed(1, 1, 0);
        page.tools.ShowToolPanel(&page.brush_panel, 1);
        SettleUi(200);
        ok = SaveScreenArea(page.tools.GetWidget(), prefix + "mask_brush_panel" + suffix) && ok;
        // Undoes the two calls above in reverse order, so the page is left with the panel closed
        // and the button up.
        page.tools.ShowToolPanel(&page.brush_panel, 0);
        page.tools.SetToolPressed(1, 0, 0);
        return ok;
    }

protected:
    // Scripts address windows by these strings, and a name that is not found stops the script, so
    // renaming one means changing the scripts that use it.
    void NameAll() override {
        CRightPanel_Regional& page = host_.right_page;
        Name(&host_, "host");
        Name(&host_.center, "center");
        Name(&page.tools, "tools");
        Name(&page.mask_panel.mask, "mask");
        Name(&page.mask_panel.mask.mask_list, "mask.list");
        Name(&page.mask_panel.mask.preset_combo, "mask.preset");
        Name(&page.mask_panel.mask.new_button, "mask.new");
        Name(&page.mask_panel.mask.foreground_radio, "mask.inside");
        Name(&page.mask_panel.mask.background_radio, "mask.outside");
        // Rows are numbered from 0: the first gives "mask.row0.slider" and "mask.row0.edit".
        for (int i = 0; i < CMaskSubPanel::kRowCount; ++i) {
            Name(&page.mask_panel.mask.rows[i].slider, "mask.row" + std::to_string(i) + ".slider");
            Name(&page.mask_panel.mask.rows[i].edit, "mask.row" + std::to_string(i) + ".edit");
        }
        Name(&page.brush_panel, "brush");
        Name(&page.apply_bar, "bar");
    }
};

}  // namespace

std::unique_ptr<CGalleryPage> MakeRegionalPage() { return std::make_unique<RegionalPage>(); }
