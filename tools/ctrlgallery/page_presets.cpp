// The "presets" page: the presets section of the global step's left panel (its title bar
// with the four buttons, the preset panel with thumbnails of a generated photo) over the
// recording application stand-in, which carries out the title bar's three commands as
// the application does. The built-in presets are the install folder's; the user's presets
// live in a folder of their own for the run (LUMIVUE_GALLERY_PRESETS, else a new one under
// the temporary folder), so that scripts can look at and make files there.
#include <stdlib.h>

#include <QDialog>
#include <QFileDialog>
#include <QLineEdit>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <cstdlib>
#include <filesystem>

#include "editor/presets/global_preset_dialog.h"
#include "editor/presets/preset_panel.h"
#include "editor/presets/preset_title_panel.h"
#include "editor/tests/fake_editor_host.h"
#include "tools/ctrlgallery/gallery.h"
#include "tools/develop_scenes.h"
#include "platform/window/screen_capture.h"
#include "ui/controls/dockable_panel.h"
#include "ui/controls/panel_host.h"
#include "ui/controls/text_input_dialog.h"
#include "ui/controls/window_dump.h"
#include "ui/framework/message_box.h"
#include "platform/window/menu.h"
#include "platform/window/wnd_internal.h"
#include "utils/dictionary.h"
#include "utils/text_functions.h"

namespace {

std::wstring Wide(const std::string& text) {
    std::wstring out;
    Utf8ToWide(text, out);
    return out;
}

// The user's preset root of the run; made (and removed at the end) when none is given.
std::wstring UserPresetRoot(bool& made) {
    made = false;
    if (const char* given = std::getenv("LUMIVUE_GALLERY_PRESETS")) return Wide(given);
    std::string pattern = (std::filesystem::temp_directory_path() / "ctrlgallery-presets-XXXXXX").string();
    made = mkdtemp(pattern.data()) != nullptr;
    return made ? Wide(pattern) : Wide("/nonexistent");
}

// What a script leaves for the dialogs and menus its real clicks open: the text of the
// page's "answers" field, entries separated by ';', each taken by the next dialog or menu:
// "menu:ID" a menu command, "text:NAME" the name dialog, "preset:NAME" the preset
// dialog's name then OK, "button:ID" a message box button, "files:FOLDER|NAME" the file
// picker, "folder:FOLDER" the folder picker. "@root" in a path is the user preset root.
class ScriptedAnswers : public QObject {
public:
    LVCTRL::CEditEx* field = nullptr;
    std::wstring root;

    explicit ScriptedAnswers(const std::wstring& user_root) : root(user_root) { qApp->installEventFilter(this); }
    ~ScriptedAnswers() override { qApp->removeEventFilter(this); }

    // The next answer of the given kind; false (and nothing taken) when the next is another.
    bool Take(const std::string& kind, std::wstring& value) {
        if (!field || !field->m_hWnd) return false;
        const std::wstring all = field->GetWindowText();
        const size_t end = all.find(L';');
        const std::wstring first = all.substr(0, end);
        const std::wstring prefix(kind.begin(), kind.end());
        if (first.rfind(prefix + L":", 0) != 0) return false;
        value = first.substr(prefix.size() + 1);
        for (size_t at; (at = value.find(L"@root")) != std::wstring::npos;) value.replace(at, 5, root);
        field->SetWindowText(end == std::wstring::npos ? L"" : all.substr(end + 1));
        return true;
    }

    bool eventFilter(QObject* object, QEvent* event) override {
        if (event->type() != QEvent::Show || !object->isWidgetType()) return false;
        auto* widget = static_cast<QWidget*>(object);
        if (!widget->isWindow() || widget->windowType() != Qt::Dialog) return false;
        QPointer<QWidget> frame(widget);
        QTimer::singleShot(0, this, [this, frame] {
            if (frame) Answer(frame, platform::window::WindowEvents::OwnerOf(frame));
        });
        return false;
    }

private:
    void Click(CWnd& button) { QTest::mouseClick(button.GetWidget(), Qt::LeftButton); }
    void Answer(QWidget* frame, CWnd* window) {
        std::wstring value;
        if (auto* text = dynamic_cast<LVCTRL::CTextInputDlg*>(window); text && Take("text", value)) {
            text->GetDlgItem(1000)->SetWindowText(value);
            Click(text->ok_button);
        } else if (auto* dialog = dynamic_cast<CGlobalPresetDlg*>(window); dialog && Take("preset", value)) {
            dialog->nameEdit.SetWindowText(value);
            Click(dialog->okButton);
        } else if (auto* box = dynamic_cast<LVCTRL::CMessageBox*>(window); box && Take("button", value)) {
            Click(box->buttons[std::stoi(value) - 1]);
        } else if (auto* picker = qobject_cast<QFileDialog*>(frame)) {
            const bool files = Take("files", value);
            if (!files && !Take("folder", value)) return;
            const size_t bar = value.find(L'|');
            picker->setDirectory(QString::fromStdWString(value.substr(0, bar)));
            auto* name = picker->findChild<QLineEdit*>("fileNameEdit");
            if (name) name->setText(QString::fromStdWString(files ? value.substr(bar + 1) : value.substr(0, bar)));
            QMetaObject::invokeMethod(picker, "accept");
        }
    }
};

// The panel, with a menu command a script left in place of the menu.
class GalleryPresetPanel : public CPresetPanel {
public:
    ScriptedAnswers* answers = nullptr;
    using CPresetPanel::CPresetPanel;

protected:
    UINT TrackMenu(CMenu& menu, POINT screen) override {
        std::wstring id;
        if (answers && answers->Take("menu", id)) return static_cast<UINT>(std::stoi(id));
        return CPresetPanel::TrackMenu(menu, screen);
    }
};

// The application stand-in with the preset commands of the title bar.
class PresetsApp : public FakeEditorHost {
public:
    bool made_root = false;
    std::wstring official_root = Wide(LUMIVUE_PRESETS_DIR "/Global");
    std::wstring user_root = UserPresetRoot(made_root);
    GlobalPresetManager manager{official_root, user_root};
    CPresetPanel* panel = nullptr;

    ~PresetsApp() override {
        if (made_root) DeleteFolderTree(user_root.c_str(), true);
    }
    void SendCommand(UINT command) override {
        FakeEditorHost::SendCommand(command);
        if (!panel) return;
        if (command == CPresetTitlePanel::ID_LV_PRESET_CREATE) Create();
        if (command == CPresetTitlePanel::ID_LV_PRESET_NEWFOLDER) NewFolder();
        if (command == CPresetTitlePanel::ID_LV_PRESET_RELOAD) {
            panel->PausePreview();
            manager.Reload();
            panel->OpenFolder(panel->kind, panel->folderName, L"");
        }
    }

private:
    void Create() {
        panel->PausePreview();
        GlobalPreset preset;
        CGlobalPresetDlg dialog(preset, settings, &manager, panel->lastUserFolder, panel->GetTopLevelWnd());
        if (dialog.DoModal() != IDOK) return;
        panel->PausePreview();
        GlobalPresetFolder* folder = manager.FindFolder(dialog.folderName);
        if (!folder && manager.CreateFolder(dialog.folderName)) folder = manager.FindFolder(dialog.folderName);
        if (!folder || !folder->SavePreset(preset)) {
            log.push_back("create failed");
            return;
        }
        panel->OpenFolder(0, folder->name, preset.name);
    }
    void NewFolder() {
        LVCTRL::CTextInputDlg prompt;
        prompt.title = localization::dictionary::LookupText(L"IDS_GLOBALPRESETPANEL_FOLDER_NAME");
        prompt.input_width = 150;
        prompt.cancel_when_unchanged = 0;
        prompt.forbidden_chars = LVCTRL::kFileNameForbiddenChars;
        prompt.initial_text = localization::dictionary::LookupText(L"IDS_NEW_FOLDER");
        if (prompt.DoModal() != IDOK) return;
        panel->PausePreview();
        if (!manager.CreateFolder(prompt.text)) return;
        panel->OpenFolder(0, L"", prompt.text);
    }
};

class LeftPage : public LVCTRL::CDockablePanelChild_3Part {
public:
    PresetsApp* app;
    GalleryPresetPanel presets;
    CPresetTitlePanel* title = nullptr;  // owned by the accordion
    explicit LeftPage(PresetsApp* host)
        : LVCTRL::CDockablePanelChild_3Part(1, 0), app(host), presets(&host->manager, host) {}
    BOOL CreateChildren(ThemeFontSet* fs, const ThemeColorTable* colors) override {
        if (!CDockablePanelChild_3Part::CreateChildren(fs, colors)) return FALSE;
        title = new CPresetTitlePanel(1, app);
        return middle_part.accordion.AddPanel(&presets, localization::dictionary::LookupText(L"IDS_PRESETPANEL_TITLE"),
                                              0, title) >= 0;
    }
};

class SidePanel : public LVCTRL::CDockablePanel {
public:
    int GetDefaultSize(ThemeFontSet* fs) override { return fs->ScaleX(300); }
};

class PresetsHost : public LVCTRL::CPanelHost {
public:
    PresetsApp app;
    ScriptedAnswers answers{app.user_root};
    LVCTRL::CEditEx answer_field;
    CStatusView center;
    SidePanel left;
    LeftPage left_page{&app};
    CImageDataInfo photo;

    BOOL CreateCenterWnds() override {
        center.color_index = 18;
        center.status = L"Open a folder, double-click a preset; right-click for its commands.";
        if (!center.CreateWnd(WS_CHILD | WS_VISIBLE, {0, 0, 10, 10}, L"StatusView", this, 2000) ||
            !AddCenterWnd(&center, L"imgwnds"))
            return FALSE;
        // Where scripts leave their answers; out of sight in a corner of the photo area.
        if (!answer_field.Create(WS_CHILD | WS_VISIBLE | ES_AUTOHSCROLL, {2, 2, 200, 22}, &center, 2001)) return FALSE;
        answers.field = &answer_field;
        left_page.presets.answers = &answers;
        return TRUE;
    }
    BOOL CreateEdgePanels() override {
        app.manager.LoadFolders(true);
        app.manager.LoadFolders(false);
        app.panel = &left_page.presets;
        if (!left.Create(this, LVCTRL::DOCK_LEFT, 1)) return FALSE;
        left.children = {&left_page};
        left.ShowChild(0);
        left_bar.SetPanel(&left);
        left_bar.ShowPanel();
        // A photo of its own, wider than the preview source, as the open image.
        scenes::MakeLandscape(photo, 1200, 800, 1);
        left_page.presets.SetPreviewSource(1, &photo, nullptr);
        app.on_history_changed = [this] {
            std::wstring last;
            if (!app.log.empty()) Utf8ToWide(app.log.back(), last);
            center.SetStatus(L"Heard: " + last);
        };
        return TRUE;
    }
};

// Script fields of the panel: its view and the open folder's presets.
std::vector<std::pair<std::string, LVCTRL::StateValue>> PanelState(CWnd* wnd) {
    std::vector<std::pair<std::string, LVCTRL::StateValue>> fields;
    auto* panel = dynamic_cast<CPresetPanel*>(wnd);
    if (!panel) return fields;
    std::string folder, names, selected;
    WideToUtf8(panel->folderName, folder);
    fields.emplace_back("folder", folder);
    fields.emplace_back("columns", static_cast<long long>(panel->columns));
    int rendered = 0, count = 0;
    if (GlobalPresetFolder* open = panel->OpenedFolder())
        for (auto& [key, preset] : open->presets) {
            std::string name;
            WideToUtf8(key, name);
            names += (names.empty() ? "" : "|") + name;
            if (preset.listItem->selected) selected += (selected.empty() ? "" : "|") + name;
            ++count;
            rendered += preset.listItem->lock.LockRead(10) == 0 && !preset.listItem->bitmap.empty();
            preset.listItem->lock.UnlockRead();
        }
    fields.emplace_back("presets", names);
    fields.emplace_back("selected", selected);
    fields.emplace_back("count", static_cast<long long>(count));
    fields.emplace_back("rendered", static_cast<long long>(rendered));
    return fields;
}

class PresetsPage : public CPanelHostPage<PresetsHost> {
public:
    SIZE PreferredSize(ThemeFontSet* fs) override { return {fs->ScaleX(900), fs->ScaleY(760)}; }

    // The panel at one, two and three columns with its thumbnails, and the dialog in both
    // modes.
    bool SaveScreenshots(const std::string& prefix, const std::string& suffix) override {
        CPresetPanel& panel = host_.left_page.presets;
        bool ok = true;
        for (int columns = 1; columns <= 3; ++columns) {
            panel.OpenFolder(1, FirstOfficialFolder(), L"");
            panel.SetPreviewSize(columns);
            WaitForThumbnails(panel);
            ok = SaveScreenArea(host_.left.GetWidget(), prefix + "panel_" + std::to_string(columns) + suffix) && ok;
        }
        panel.OpenFolder(1, L"", L"");
        SettleUi(200);
        ok = SaveScreenArea(host_.left.GetWidget(), prefix + "folders" + suffix) && ok;

        host_.app.settings.exposure = 0.4f;
        host_.app.settings.vibrance = 20;
        host_.app.settings.grain = 15;
        GlobalPreset fresh;
        CGlobalPresetDlg create(fresh, host_.app.settings, &host_.app.manager, L"", nullptr);
        ok = create.Create(1000, nullptr) && ShootDialog(create, prefix + "dialog_create" + suffix) && ok;
        GlobalPreset existing;
        existing.name = L"Existing preset";
        CGlobalPresetDlg update(existing, host_.app.settings, &host_.app.manager, L"", nullptr);
        ok = update.Create(1000, nullptr) && ShootDialog(update, prefix + "dialog_update" + suffix) && ok;
        return ok;
    }

protected:
    void NameAll() override {
        LVCTRL::SetControlStateExtension(&PanelState);
        Name(&host_, "host");
        Name(&host_.center, "center");
        Name(&host_.answer_field, "answers");
        Name(&host_.left_page.presets, "presets");
        Name(&host_.left_page.middle_part, "presets.scroll");
        const char* buttons[4] = {"title.add", "title.newfolder", "title.reload", "title.download"};
        for (int i = 0; i < 4; ++i) Name(&host_.left_page.title->buttons[i], buttons[i]);
    }

private:
    // A folder of colour looks when there is one.
    std::wstring FirstOfficialFolder() {
        auto& folders = host_.app.manager.officialFolders;
        if (folders.count(L"Landscape")) return L"Landscape";
        return folders.empty() ? L"" : folders.begin()->first;
    }
    static void WaitForThumbnails(CPresetPanel& panel) {
        for (int i = 0; i < 100; ++i) {
            SettleUi(50);
            const auto fields = PanelState(&panel);
            long long rendered = -1, count = -2;
            for (const auto& [name, value] : fields) {
                if (name == "rendered") rendered = std::get<long long>(value);
                if (name == "count") count = std::get<long long>(value);
            }
            if (rendered >= count) break;
        }
        SettleUi(200);
    }
};

}  // namespace

std::unique_ptr<CGalleryPage> MakePresetsPage() { return std::make_unique<PresetsPage>(); }
