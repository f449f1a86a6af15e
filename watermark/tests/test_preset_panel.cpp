// The watermark preset list with a user at the mouse: the kind filter, Ctrl-click
// selection and the preview that follows it, the menu for each selection, apply by
// double click, and delete of a preset whose file is already gone.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/window/menu.h"
#include "ui/controls/tests/control_host.h"
#include "ui/controls/tests/modal_script.h"
#include "utils/dictionary.h"
#include "watermark/tests/preset_fixture.h"
#include "watermark/tests/render_fixture.h"
#include "watermark/ui/preset_list_panel.h"
#include "watermark/ui/preset_preview_panel.h"

using namespace WatermarkFrame;
namespace fs = std::filesystem;

namespace {

// Stands in for the editor. CurrentModel hands out whatever the test put in `current`, and
// ApplyPresetModel records just the name, so a test can tell which preset was applied and how
// often.
class PresetHost : public IWFPresetHost {
public:
    WF_SETTINGS current;
    std::vector<std::wstring> applied;
    const WF_SETTINGS& CurrentModel() const override { return current; }
    void ApplyPresetModel(const WF_SETTINGS&, const std::wstring& name) override { applied.push_back(name); }
    void ClearCurrentModel() override {}
};

// The menu the user sees, and the command the test chooses in it.
class List : public CPresetsPanel {
public:
    using CPresetsPanel::CPresetsPanel;
    std::vector<std::wstring> menu;
    UINT choice = 0;
    // Takes the place of the real popup, so no menu opens and waits for input. The return value is
    // used by OnRButtonUp as the chosen command; with `choice` at 0 no command runs and the test
    // only reads the menu.
    UINT TrackMenu(CMenu& popup, POINT) override {
        menu.clear();
        for (int i = 0; i < popup.GetMenuItemCount(); ++i) {
            std::wstring text;
            popup.GetMenuString(i, text, MF_BYPOSITION);
            // Separators have no text and are left out, so indexes into `menu` count text items
            // only.
            if (!text.empty()) menu.push_back(text);
        }
        return choice;
    }
};

// Non-zero widths alone make WFModelHasFrame true; there is no layer, so the model counts as a
// frame only.
WF_SETTINGS FrameModel() {
    WF_SETTINGS m;
    m.frame.top = m.frame.bottom = m.frame.left = m.frame.right = 50;
    return m;
}

// One default layer is enough for WFModelHasWatermarks, which only asks whether the layer list is
// empty.
WF_SETTINGS MarkModel() {
    WF_SETTINGS m;
    m.layers.items.emplace_back();
    return m;
}

std::wstring Text(const wchar_t* key) { return localization::dictionary::LookupText(key); }

class PresetPanel : public ctest::Host {
protected:
    // The folder, host, manager and photo are declared before the two windows that point at them,
    // because members are destroyed in reverse order and the windows must go first.
    wmtest::PresetFolder folder_;
    PresetHost host_;
    CWFPresetsManager manager_;
    CImageDataInfo photo_;
    std::unique_ptr<List> list_;
    CWMPreviewPanel preview_;

    // Builds four presets, one for each outcome of the filter. Their names are in alphabetical
    // order, so without a filter the rows are 0 Both, 1 Empty, 2 Frame and 3 Mark; the tests below
    // address rows by these numbers.
    void SetUp() override {
        Open(96, {300, 500});
        fs::create_directories(folder_.dir.Path("user"));
        manager_.folder = folder_.dir.WidePath("user");
        manager_.host = &host_;
        WF_SETTINGS both = FrameModel();
        both.layers.items.emplace_back();
        for (const auto& [name, model] : std::vector<std::pair<std::wstring, WF_SETTINGS>>{
                 {L"Both", both}, {L"Empty", WF_SETTINGS()}, {L"Frame", FrameModel()}, {L"Mark", MarkModel()}}) {
            // CreatePreset takes its content from the host's current model, so the model has to be
            // set before each call.
            host_.current = model;
            ASSERT_EQ(manager_.CreatePreset(name.c_str(), nullptr), 1);
        }
        wmtest::Pattern(photo_, 60, 40);
        preview_.photo = [this] { return &photo_; };
        list_ = std::make_unique<List>(&manager_);
        // Each window needs the other. The list gets its preview before Create, because the first
        // ReloadList(true) in CreateChildren already ends in a call to the preview.
        list_->preview = &preview_;
        preview_.list = list_.get();
        ASSERT_TRUE(preview_.Create(0, 0, 280, 0, &panel));
        ASSERT_TRUE(list_->Create(0, 200, 280, 0, &panel));
        list_->ShowWindow(SW_SHOW);
        preview_.ShowWindow(SW_SHOW);
    }
    std::vector<std::wstring> Names() const {
        std::vector<std::wstring> names;
        for (const CWFPreset* p : list_->shown) names.push_back(p->name);
        return names;
    }
    // The middle of row i in client pixels, by the same sums as the panel at 96 dpi. With a row
    // height of 20 the pitch is 23, so row 2 gives y = 3 + 46 + 11 = 60, and HoverAt finds 60 / 23
    // = 2 again.
    QPoint Row(int i) const {
        const int pitch = GetThemeFontSet(96, 96)->metrics[3] + 3;
        return {100, 3 + i * pitch + pitch / 2};
    }
    // A full click: a move, then press and release at the same point. For the right button both
    // halves matter, since the press adjusts the selection and the release builds the menu from
    // it.
    void Click(int row, Qt::KeyboardModifiers mods = Qt::NoModifier, Qt::MouseButton button = Qt::LeftButton) {
        QWidget* w = list_->GetWidget();
        wtest::Move(w, Row(row));
        wtest::SendMouse(w, QEvent::MouseButtonPress, Row(row), button, button, 1000, mods);
        wtest::SendMouse(w, QEvent::MouseButtonRelease, Row(row), button, Qt::NoButton, 10, mods);
    }
};

}  // namespace

TEST(PresetFilter, KindsOfModels) {
    // Each of the three single models changes one field and leaves all widths at zero, so each
    // proves that its condition in WFModelHasFrame is enough by itself.
    WF_SETTINGS shaped, shadow, image, both = FrameModel();
    shaped.frame.photo_shape = 2;
    shadow.frame.shadow_enable = 1;
    image.frame.type = 1;
    both.layers.items.emplace_back();
    struct Case {
        const char* what;
        WF_SETTINGS model;
        bool pass[4];  // filters 0 all, 1 frames, 2 watermarks, 3 both
    } cases[] = {
        {"empty", WF_SETTINGS(), {true, false, false, false}},
        {"widths", FrameModel(), {true, true, false, false}},
        {"photo shape", shaped, {true, true, false, false}},
        {"cast shadow", shadow, {true, true, false, false}},
        {"image frame", image, {true, true, false, false}},
        {"one layer", MarkModel(), {true, false, true, false}},
        {"frame and layer", both, {true, false, false, true}},
    };
    for (const Case& c : cases)
        for (int filter = 0; filter < 4; ++filter)
            EXPECT_EQ(WFPresetPassesFilter(c.model, filter), c.pass[filter]) << c.what << " filter " << filter;
}

TEST_F(PresetPanel, TheFilterShowsOneKind) {
    EXPECT_EQ(Names(), (std::vector<std::wstring>{L"Both", L"Empty", L"Frame", L"Mark"}));
    const std::vector<std::wstring> expected[4] = {
        {L"Both", L"Empty", L"Frame", L"Mark"}, {L"Frame"}, {L"Mark"}, {L"Both"}};
    for (int filter = 0; filter < 4; ++filter) {
        list_->filter = filter;
        // The filter is read only while the list is rebuilt, so setting the field has no effect
        // until ReloadList runs.
        list_->ReloadList(true);
        EXPECT_EQ(Names(), expected[filter]) << filter;
    }
    // Nothing shown: one row high, and the menu offers only import and restore.
    manager_.presets->RemoveAll();
    // The list keeps plain pointers to the manager's presets, so it has to be rebuilt after
    // RemoveAll before anything reads `shown`.
    list_->ReloadList(true);
    EXPECT_EQ(list_->CalcHeight(GetThemeFontSet(96, 96)), GetThemeFontSet(96, 96)->metrics[3]);
    // With no rows HoverAt gives -1 and nothing gets selected, so the menu skips every command
    // that needs a selection.
    Click(0, Qt::NoModifier, Qt::RightButton);
    EXPECT_EQ(list_->menu, (std::vector<std::wstring>{Text(L"IDS_IMPORT") + L"\u2026",
                                                      Text(L"IDS_PRESET_RESTORE_DEFAULT")}));
}

TEST_F(PresetPanel, SelectionDrivesThePreviewAndTheMenu) {
    Click(2);  // Frame
    EXPECT_EQ(list_->selected_count, 1);
    EXPECT_EQ(preview_.model, FrameModel());
    EXPECT_GT(preview_.shown.width, 0);
    // Ctrl-click on the only selected row: nothing selected, the photo alone.
    Click(2, Qt::ControlModifier);
    EXPECT_EQ(list_->selected_count, 0);
    // The preview falls back to a default model when no row is selected.
    EXPECT_EQ(preview_.model, WF_SETTINGS());
    Click(0);
    Click(3, Qt::ControlModifier);
    ASSERT_EQ(list_->selected_count, 2);
    // A right click on a selected row keeps both; the menu then has no Apply.
    Click(3, Qt::NoModifier, Qt::RightButton);
    EXPECT_EQ(list_->selected_count, 2);
    const std::vector<std::wstring> two = {Text(L"IDS_SELECT_ALL"), Text(L"IDS_DELETE"),
                                           Text(L"IDS_EXPORT") + L"\u2026", Text(L"IDS_IMPORT") + L"\u2026",
                                           Text(L"IDS_PRESET_RESTORE_DEFAULT")};
    EXPECT_EQ(list_->menu, two);
    // On an unselected row it selects that row alone, with Apply.
    Click(1, Qt::NoModifier, Qt::RightButton);
    EXPECT_EQ(list_->selected_count, 1);
    // One of four rows is selected, so Select All comes first; the separator after it is not
    // recorded, which puts Apply at index 1.
    EXPECT_EQ(list_->menu[1], Text(L"IDS_APPLY"));
    // Every row selected: no Select All.
    list_->choice = CPresetsPanel::kSelectAll;
    // Row 1 is already selected, so the press changes nothing. The release then returns kSelectAll
    // from the menu, and RunCommand marks all four rows.
    Click(1, Qt::NoModifier, Qt::RightButton);
    EXPECT_EQ(list_->selected_count, 4);
    // Without this reset the next right click would run Select All again instead of only recording
    // the menu.
    list_->choice = 0;
    Click(1, Qt::NoModifier, Qt::RightButton);
    EXPECT_EQ(list_->menu.front(), Text(L"IDS_DELETE"));
}

TEST_F(PresetPanel, DoubleClickApplies) {
    QWidget* w = list_->GetWidget();
    wtest::Move(w, Row(3));
    wtest::Press(w, Row(3));
    wtest::Release(w, Row(3));
    // The second press of a double click arrives as a double-click event. Only that event applies
    // the preset, so the host must see exactly one name although the button went down twice.
    wtest::DoubleClickEvent(w, Row(3));
    wtest::Release(w, Row(3));
    EXPECT_EQ(host_.applied, (std::vector<std::wstring>{L"Mark"}));
}

TEST_F(PresetPanel, DeletingAPresetWhoseFileIsGone) {
    // The file goes while the manager still holds the preset in memory, so the row is still there
    // to be clicked.
    fs::remove(folder_.dir.Path("user/Frame.znwmp"));
    Click(2);
    list_->choice = CPresetsPanel::kDelete;
    {
        ctest::ModalScript script({ctest::Answer(script, IDYES)});
        Click(2, Qt::NoModifier, Qt::RightButton);
        // Exactly one message means that only the question was asked and the absent file brought
        // up no second box.
        ASSERT_EQ(script.messages.size(), 1u);
        EXPECT_EQ(script.messages[0], Text(L"IDS_MSG_PRESET_DELETE_SELECTED"));
    }
    // The row goes only if DeletePresets returned more than zero, since RunCommand reloads the
    // list on that condition; a preset without its file therefore counts as deleted.
    EXPECT_EQ(Names(), (std::vector<std::wstring>{L"Both", L"Empty", L"Mark"}));
    EXPECT_TRUE(fs::exists(folder_.dir.Path("user/Mark.znwmp")));
}
