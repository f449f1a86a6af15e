// The layers' panels on the live design: the add buttons append and select a layer with
// the last shadow values; the type panel follows the selected layer; each finished change
// is one history step with its operation and description (none for a value back where it
// began, a current choice chosen again, or a font shown that is not installed); the
// position buttons pin the layer through the canvas.
#include <gtest/gtest.h>

#include <QImage>
#include <QTest>
#include <algorithm>
#include <cwchar>
#include <filesystem>

#include "imageprocess/builtin_profiles.h"
#include "platform/window/menu.h"
#include "platform/window/monitors.h"
#include "ui/controls/control_messages.h"
#include "ui/controls/graph_messages.h"
#include "ui/controls/installed_fonts.h"
#include "ui/controls/panel_support.h"
#include "ui/framework/app_services.h"
#include "utils/dictionary.h"
#include "watermark/history/wf_history.h"
#include "watermark/ui/wf_canvas.h"
#include "watermark/ui/wf_watermark_panel.h"

namespace WatermarkFrame {
namespace {

class LayerPanels : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        ASSERT_TRUE(localization::dictionary::LoadDictionaryFile(LUMIVUE_DICT_DIR L"/en.lc"));
        WFLoadOperationLabels();
    }
    void SetUp() override {
        history.SetMaxCount(50);
        history.AddRecord(WF_OP_START, L"");
        WFSetApplicationHistory(&history);
        WF_PANEL_SETTINGS settings;
        settings.last_shadow_values = shadow_values;
        settings.last_wm_image_folder = &picture_folder;
        settings.choose_picture = [this](std::wstring& path, const std::wstring& folder) {
            asked_folders.push_back(folder);
            if (answers.empty()) return false;
            path = answers.front();
            answers.erase(answers.begin());
            return true;
        };
        WFBindPanelSettings(settings);
        ASSERT_TRUE(top.CreateWnd(WS_POPUP | WS_VISIBLE, {0, 0, 340, 1400}, L"host", nullptr, 0));
        ASSERT_TRUE(panel.Create(0, 0, 340, 0, &top));
        panel.ShowWindow(SW_SHOW);
    }
    void TearDown() override {
        if (top.m_hWnd) top.DestroyWindow();
        WFSetApplicationHistory(nullptr);
        WFBindPanelSettings({});
    }
    WATERMARK_SETTINGS& Layer() { return history.current.layers.items.at(size_t(history.current.layers.selected)); }
    ThemeFontSet* Fonts() { return GetThemeFontSet(96, 96); }
    void Command(CWnd& target, UINT id, UINT code = BN_CLICKED) {
        target.SendMessage(WM_COMMAND, MAKEWPARAM(id, code), 0);
    }
    // A slider row moved to `value` and released, as the adjusting panel reports it.
    void Drag(CBaseWMPanel& part, WF_SLIDER_ROW& row, int value) {
        const int start = row.slider.position;
        row.slider.SetPos(value);
        part.OnValueChanged(&row.edit);
        part.OnAdjusted();
        part.OnEndAdjust(&row.edit, value != start);
    }
    int64_t Rows() const { return history.GetCount(); }
    std::pair<int, std::wstring> LastStep() {
        const CHistoryRecord* r = history.GetRecord(history.GetCurrentIndex());
        return {r->operation, r->description};
    }

    int shadow_values[4] = {100, 20, 20, 450};
    std::wstring picture_folder;
    std::vector<std::wstring> answers, asked_folders;
    CHistory history;
    LVCTRL::CD2DBaseWnd top;
    CWatermarkPanel panel{&history.current.layers};
};

TEST_F(LayerPanels, AddButtonsAppendSelectAndRecordOneStep) {
    const int B = Fonts()->ScaleY(28), M = Fonts()->ScaleY(6);
    EXPECT_EQ(panel.CalcHeight(Fonts()), B + 2 * M) << "an empty design shows only the add row";
    EXPECT_EQ(TheWatermarkPanel(), &panel);
    shadow_values[3] = 900;  // the angle the user last gave a shadow
    struct Case {
        UINT id;
        int type, kind;
        const wchar_t* description;
        CBaseWMPanel* shown;
    } cases[] = {
        {1002, 2, 0, L"Rectangle", &panel.graphics}, {1003, 2, 1, L"Ellipse", &panel.graphics},
        {1004, 2, 2, L"Triangle", &panel.graphics},  {1005, 2, 3, L"Polygon", &panel.graphics},
        {1000, 1, 0, L"Text", &panel.text},
    };
    for (const Case& c : cases) {
        const int64_t rows = Rows();
        Command(panel, c.id);
        ASSERT_EQ(Rows(), rows + 1) << c.id;
        EXPECT_EQ(LastStep(), std::make_pair(int(WF_OP_WM_ADD), std::wstring(c.description)));
        EXPECT_EQ(history.current.layers.selected, int(history.current.layers.count()) - 1);
        EXPECT_EQ(Layer().type, c.type);
        if (c.type == 2) {
            EXPECT_EQ(Layer().kind, c.kind);
        }
        EXPECT_EQ(Layer().shadow.angle, 900);
        EXPECT_EQ(Layer().shadow_enable, 0);
        EXPECT_TRUE(c.shown->IsWindowVisible()) << c.id;
        EXPECT_TRUE(panel.common.IsWindowVisible());
        EXPECT_EQ(panel.client_size[1], panel.CalcHeight(Fonts()));
        // The common panel follows the type panel, one separator and two margins below.
        RECT part{}, common{};
        c.shown->GetWindowRect(&part);
        panel.common.GetWindowRect(&common);
        EXPECT_EQ(common.top - part.bottom, 2 * M + Fonts()->metrics[14]) << c.id;
        EXPECT_EQ(part.bottom - part.top, c.shown->CalcHeight(Fonts())) << c.id;
    }
    // A new text layer's text is selected whole: typing replaces it.
    int start = -1, end = -1;
    panel.text.text_box.GetSel(start, end);
    EXPECT_EQ(start, 0);
    EXPECT_EQ(end, int(Layer().text.size()));

    // Selecting another type swaps the type panel and the height, with no step.
    const int64_t rows = Rows();
    const int text_height = panel.GetHeight();
    history.current.layers.selected = 0;
    panel.RefreshState();
    EXPECT_TRUE(panel.graphics.IsWindowVisible());
    EXPECT_FALSE(panel.text.IsWindowVisible());
    EXPECT_NE(panel.GetHeight(), text_height);
    EXPECT_EQ(Rows(), rows);
    history.current.layers.selected = -1;
    panel.RefreshState();
    EXPECT_FALSE(panel.common.IsWindowVisible());
    EXPECT_EQ(panel.GetHeight(), B + 2 * M);
}

TEST_F(LayerPanels, ImageLayerComesFromAChosenPictureInItsFolder) {
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / "wm_layer_panels";
    std::filesystem::create_directories(folder);
    const std::wstring logo = (folder / "logo.png").wstring();
    QImage picture(40, 20, QImage::Format_ARGB32);
    picture.fill(QColor(200, 30, 30, 128));
    ASSERT_TRUE(picture.save(QString::fromStdWString(logo), "PNG"));
    picture_folder = L"/start";

    Command(panel, 1001);  // cancelled: nothing
    EXPECT_EQ(history.current.layers.count(), 0u);
    EXPECT_EQ(asked_folders, std::vector<std::wstring>{L"/start"});
    answers = {logo};
    Command(panel, 1001);
    ASSERT_EQ(history.current.layers.count(), 1u);
    EXPECT_EQ(Layer().type, 0);
    EXPECT_EQ(Layer().file, logo);
    EXPECT_EQ(picture_folder, folder.wstring());
    EXPECT_EQ(LastStep(), std::make_pair(int(WF_OP_WM_ADD), std::wstring(L"Image")));
    EXPECT_TRUE(panel.image.IsWindowVisible());

    // The same picture again is one step 39; the fill switch enables its swatch.
    answers = {logo};
    Command(panel.image, CImageWMPanel::kChangeId);
    EXPECT_EQ(LastStep(), std::make_pair(int(WF_OP_WM_IMAGE), std::wstring(L"Image")));
    EXPECT_FALSE(panel.image.fill_color.IsWindowEnabled());
    panel.image.fill.SetCheck(1);
    Command(panel.image, CImageWMPanel::kFillId);
    EXPECT_EQ(Layer().fill_enable, 1);
    EXPECT_TRUE(panel.image.fill_color.IsWindowEnabled());
    EXPECT_EQ(LastStep(), std::make_pair(int(WF_OP_WM_FILL), std::wstring(L"Show")));
    std::filesystem::remove_all(folder);
}

TEST_F(LayerPanels, TextBoxFontStyleAndTokensRecordWhatChanged) {
    Command(panel, 1000);
    CTextWMPanel& text = panel.text;
    const UINT box = CTextWMPanel::kTextId;
    // Focus in, no change, focus out: no step. A change: one step 46 for the whole visit.
    int64_t rows = Rows();
    Command(text, box, EN_SETFOCUS);
    Command(text, box, EN_KILLFOCUS);
    EXPECT_EQ(Rows(), rows);
    Command(text, box, EN_SETFOCUS);
    text.text_box.SetWindowText(L"{(FILE)}");
    text.text_box.SetWindowText(L"{(FILE)} {(Y)}");
    Command(text, box, EN_KILLFOCUS);
    EXPECT_EQ(Layer().text, L"{(FILE)} {(Y)}");
    EXPECT_EQ(Rows(), rows + 1);
    EXPECT_EQ(LastStep().first, WF_OP_WM_TEXT);
    // While the box has the focus, what is typed reaches the layer 200 ms after the last key.
    top.SetFocus();
    text.text_box.SetFocus();
    ASSERT_EQ(top.GetFocus(), &text.text_box);
    for (const wchar_t* typed : {L"{(FILE)} {(Y)}a", L"{(FILE)} {(Y)}ab", L"{(FILE)} {(Y)}abc"})
        text.text_box.SetWindowText(typed);
    EXPECT_EQ(Layer().text, L"{(FILE)} {(Y)}");
    EXPECT_TRUE(QTest::qWaitFor([&] { return Layer().text == L"{(FILE)} {(Y)}abc"; }, 2000));
    top.SetFocus();
    EXPECT_EQ(Rows(), rows + 2) << "one step for the visit";
    Layer().text = L"{(FILE)} {(Y)}";
    panel.RefreshState();
    // Focus leaving after another layer was selected writes nothing into that one.
    Command(panel, 1000);
    Command(text, box, EN_SETFOCUS);
    text.text_box.SetWindowText(L"typed");
    history.current.layers.selected = 0;
    rows = Rows();
    Command(text, box, EN_KILLFOCUS);
    EXPECT_EQ(Rows(), rows);
    EXPECT_EQ(history.current.layers.items[0].text, L"{(FILE)} {(Y)}");
    EXPECT_NE(history.current.layers.items[1].text, L"typed");
    panel.RefreshState();

    // A menu token replaces the selection at the caret.
    text.text_box.SetSel(9, 14);
    text.SendMessage(WM_LV_BUTTON_MENUCMD, 30, 0);
    std::wstring shown;
    text.text_box.GetWindowText(shown);
    EXPECT_EQ(shown, L"{(FILE)} {(hh)}:{(mm)}:{(ss)} {(AP)}");
    CMenu menu;
    ASSERT_TRUE(menu.CreatePopupMenu());
    CTextWMPanel::FillFileInfoMenu(menu);
    EXPECT_EQ(menu.GetMenuItemCount(), 13);
    ASSERT_NE(menu.GetSubMenu(10), nullptr);
    EXPECT_EQ(menu.GetSubMenu(10)->GetMenuItemCount(), 4) << "the time formats";

    // A font that is not installed is shown and kept, with no step; "Arial" stands in
    // through its mapping, also with no step.
    rows = Rows();
    for (const wchar_t* name : {L"No Such Family 42", L"Arial"}) {
        Layer().font_name = name;
        panel.RefreshState();
        EXPECT_EQ(Layer().font_name, name);
        EXPECT_EQ(Rows(), rows) << "showing a font records nothing";
    }
    Layer().font_name = L"No Such Family 42";
    panel.RefreshState();
    std::wstring font_text;
    text.font.GetWindowText(font_text);
    EXPECT_EQ(font_text, L"No Such Family 42");
    const std::vector<std::wstring>& families = LVCTRL::InstalledFontFamilies();
    ASSERT_FALSE(families.empty());
    text.font.ChooseRow(0);
    EXPECT_EQ(Layer().font_name, families.front());
    EXPECT_EQ(LastStep(), std::make_pair(int(WF_OP_WM_FONT), families.front()));

    // The current style again records nothing; another is one step with its name. Align
    // records even unchanged; the direction follows its button.
    rows = Rows();
    text.style.ChooseFromMenu(UINT(0 + LVCTRL::CMenuComboBox::kGroupStride * 0 + 1));
    EXPECT_EQ(Rows(), rows);
    text.style.ChooseFromMenu(2 + 1);
    EXPECT_EQ(Layer().style, 2);
    EXPECT_EQ(LastStep(), std::make_pair(int(WF_OP_WM_STYLE), std::wstring(L"Italic")));
    Command(text, CTextWMPanel::kFirstAlignId);
    EXPECT_EQ(Rows(), rows + 2);
    EXPECT_EQ(LastStep(), std::make_pair(int(WF_OP_WM_ALIGNMENT), std::wstring(L"Left")));
    Command(text, CTextWMPanel::kVerticalId);
    EXPECT_EQ(Layer().vertical, 1);
    EXPECT_EQ(LastStep(), std::make_pair(int(WF_OP_WM_DIRECTION), std::wstring(L"Vertical")));

    // The swatch follows the colour dialog live with no step; OK records one.
    rows = Rows();
    text.color.color = 0xFF336699;
    NMHDR note{text.color.m_hWnd, CVectorWMPanel::kColorId, NM_LV_COLOR_CHANGED};
    text.SendMessage(WM_NOTIFY, CVectorWMPanel::kColorId, reinterpret_cast<LPARAM>(&note));
    EXPECT_EQ(Layer().text_color, 0xFF336699u);
    EXPECT_EQ(Rows(), rows);
    note.code = NM_LV_COLOR_COMMITTED;
    text.SendMessage(WM_NOTIFY, CVectorWMPanel::kColorId, reinterpret_cast<LPARAM>(&note));
    EXPECT_EQ(Rows(), rows + 1);
    EXPECT_EQ(LastStep().first, WF_OP_WM_COLOR);

    // The outline row comes with the outline; its width and the spacing are one step a drag.
    const int before = text.GetHeight();
    text.outline.SetCheck(1);
    Command(text, CVectorWMPanel::kOutlineId);
    EXPECT_EQ(Layer().text_outline_enable, 1);
    EXPECT_EQ(text.GetHeight(), before + Fonts()->metrics[3] + Fonts()->metrics[4]);
    EXPECT_EQ(text.client_size[1], text.GetHeight()) << "the panel made room";
    EXPECT_EQ(panel.client_size[1], panel.GetHeight());
    EXPECT_TRUE(text.outline_color.IsWindowEnabled());
    EXPECT_EQ(LastStep(), std::make_pair(int(WF_OP_WM_OUTLINE), std::wstring(L"Show")));
    Drag(text, text.width, 40);
    EXPECT_EQ(Layer().text_outline_width, 40);
    EXPECT_EQ(LastStep(), std::make_pair(int(WF_OP_WM_OUTLINE_WIDTH), std::wstring(L"40")));
    Drag(text, text.spacing, -25);
    EXPECT_EQ(Layer().line_spacing, -25);
    EXPECT_EQ(LastStep(), std::make_pair(int(WF_OP_WM_SPACING), std::wstring(L"-0.25")));
}

TEST_F(LayerPanels, ShapeRowsFollowTheKind) {
    const int R = Fonts()->metrics[3], G = Fonts()->metrics[4];
    Command(panel, 1002);
    CGraphicsWMPanel& shape = panel.graphics;
    const int rect_height = shape.GetHeight();
    EXPECT_TRUE(shape.roundness.label.IsWindowVisible());
    EXPECT_FALSE(shape.sides[0].IsWindowVisible());
    Command(panel, 1003);
    EXPECT_EQ(shape.GetHeight(), rect_height - R - G) << "an ellipse has no roundness row";
    Command(panel, 1005);
    EXPECT_EQ(shape.GetHeight(), rect_height);
    EXPECT_FALSE(shape.roundness.label.IsWindowVisible());
    EXPECT_TRUE(shape.sides[0].IsWindowVisible());
    EXPECT_EQ(shape.sides[0].GetCheck(), 1) << "five sides to start";

    const int64_t rows = Rows();
    Command(shape, CGraphicsWMPanel::kFirstSidesId);  // the current count: nothing
    EXPECT_EQ(Rows(), rows);
    Command(shape, CGraphicsWMPanel::kFirstSidesId + 2);
    EXPECT_EQ(Layer().polygon_sides, 7);
    EXPECT_EQ(LastStep(), std::make_pair(int(WF_OP_WM_SIDES), std::wstring(L"7")));
    Drag(shape, shape.stretch, -150);
    EXPECT_DOUBLE_EQ(Layer().stretch, -1.5);
    EXPECT_EQ(LastStep(), std::make_pair(int(WF_OP_WM_STRETCH), std::wstring(L"-1.50")));
}

TEST_F(LayerPanels, CommonPanelEditsTheSelectedLayer) {
    Command(panel, 1000);
    CCommonWMPanel& common = panel.common;
    struct Turn {
        double from;
        UINT button;
        double to;
    } turns[] = {{-120, CCommonWMPanel::kRotateLeftId, 150},
                 {180, CCommonWMPanel::kRotateRightId, -90},
                 {120, CCommonWMPanel::kRotateRightId, -150}};
    for (const Turn& t : turns) {
        Layer().rotate_angle = t.from;
        Command(common, t.button);
        EXPECT_DOUBLE_EQ(Layer().rotate_angle, t.to) << t.from;
        EXPECT_EQ(LastStep().first, WF_OP_WM_ROTATE);
    }
    EXPECT_EQ(LastStep().second, L"-150.0");
    struct Flip {
        std::vector<UINT> buttons;
        int orientation;
    } flips[] = {{{CCommonWMPanel::kFlipHId, CCommonWMPanel::kFlipHId}, 0},
                 {{CCommonWMPanel::kFlipHId, CCommonWMPanel::kFlipVId}, 3},
                 {{CCommonWMPanel::kFlipVId}, 2}};
    for (const Flip& f : flips) {
        Layer().img_orient = 0;
        for (UINT id : f.buttons) Command(common, id);
        EXPECT_EQ(Layer().img_orient, f.orientation);
    }

    // Fit moves the layer to the frame's centre and disables the scale row and tiling;
    // choosing it again records nothing.
    Layer().anchor_point = Layer().anchor_point_wm = 5;
    Layer().offset_x = 0.1;
    int64_t rows = Rows();
    common.scale_mode.ChooseFromMenu(1 + 1);
    EXPECT_EQ(Layer().scale_mode, 1);
    EXPECT_EQ(Layer().anchor_mode, 1);
    EXPECT_EQ(Layer().anchor_point + Layer().anchor_point_wm, 0);
    EXPECT_EQ(Layer().offset_x, 0);
    EXPECT_FALSE(common.scale.slider.IsWindowEnabled());
    EXPECT_FALSE(common.tile.IsWindowEnabled());
    EXPECT_EQ(Rows(), rows + 1);
    EXPECT_EQ(LastStep(), std::make_pair(int(WF_OP_WM_SIZE), std::wstring(L"Fit")));
    common.scale_mode.ChooseFromMenu(0 + 1);
    rows = Rows();
    common.scale_mode.ChooseFromMenu(0 + 1);
    EXPECT_EQ(Rows(), rows);

    // A scale drag is one step with the edit's text; a drag back to its start none.
    Drag(common, common.scale, 2000);
    EXPECT_DOUBLE_EQ(Layer().scale, 20.0);
    EXPECT_EQ(LastStep(), std::make_pair(int(WF_OP_WM_SCALE), std::wstring(L"20.00")));
    rows = Rows();
    Drag(common, common.scale, 2000);
    EXPECT_EQ(Rows(), rows);
    Drag(common, common.opacity, 50);
    EXPECT_EQ(Layer().opacity, 50);
    EXPECT_EQ(LastStep().first, WF_OP_WM_OPACITY);
    common.blend.ChooseFromMenu(3 + 1);
    EXPECT_EQ(Layer().blend_mode, 3);
    EXPECT_EQ(LastStep(), std::make_pair(int(WF_OP_WM_BLEND_MODE), std::wstring(L"Multiply")));
    common.tile.SetCheck(1);
    Command(common, CCommonWMPanel::kTileId);
    EXPECT_EQ(Layer().tile_enable, 1);
    EXPECT_TRUE(common.spacing.slider.IsWindowEnabled());

    // The shadow grows the panel by its four rows; its angle becomes the next layer's.
    const ThemeFontSet* fs = Fonts();
    const int height = common.GetHeight();
    common.shadow.check.SetCheck(1);
    Command(common, WFShadowControls::kCheckId);
    EXPECT_EQ(common.GetHeight(), height + 4 * fs->metrics[3] + 4 * fs->metrics[4]);
    EXPECT_EQ(LastStep(), std::make_pair(int(WF_OP_WM_SHADOW), std::wstring(L"Show")));
    Drag(common, common.shadow.rows[3], 900);
    EXPECT_EQ(Layer().shadow.angle, 900);
    EXPECT_EQ(shadow_values[3], 900);
    EXPECT_EQ(LastStep().first, WF_OP_WM_SHADOW_ANGLE);
    Command(panel, 1003);
    EXPECT_EQ(Layer().shadow.angle, 900);
}

// A canvas with a photo in a 5 % frame: the position buttons pin the layer there.
// The position block in the right panel at its narrowest and widest, at 96 and 144 DPI, with
// the row labels as wide as the dictionary makes them: the "Rotate" and "Flip" labels show
// whole, and no two of the block's parts overlap or leave the panel.
TEST_F(LayerPanels, CommonPanelPositionBlockShowsItsLabelsWhole) {
    const int saved_label_width = LVCTRL::GetLabelWidth();
    LVCTRL::SetLabelWidth(int(std::wcstol(localization::dictionary::LookupText(L"IDS_LABEL_WIDTH"), nullptr, 10)));
    ASSERT_GT(LVCTRL::GetLabelWidth(), 0);
    Command(panel, 1000);
    CCommonWMPanel& common = panel.common;
    for (const UINT dpi : {96u, 144u})
        for (const int width96 : {276, 357}) {  // the right panel's limits less its insets
            ThemeFontSet* fs = GetThemeFontSet(dpi, dpi);
            const int cx = fs->ScaleX(width96);
            SCOPED_TRACE(std::to_string(dpi) + " DPI, " + std::to_string(width96) + " px at 96 DPI");
            common.LayoutChildren(cx, common.CalcHeight(fs), fs);
            RECT grid = LVCTRL::RectInParent(&common.anchors[0]);
            for (const auto& anchor : common.anchors) {
                const RECT r = LVCTRL::RectInParent(&anchor);
                grid = {std::min(grid.left, r.left), std::min(grid.top, r.top), std::max(grid.right, r.right),
                        std::max(grid.bottom, r.bottom)};
            }
            const std::pair<const char*, RECT> parts[] = {
                {"grid", grid},
                {"rotate label", LVCTRL::RectInParent(&common.rotate_label)},
                {"rotate left", LVCTRL::RectInParent(&common.rotate_left)},
                {"rotate right", LVCTRL::RectInParent(&common.rotate_right)},
                {"angle", LVCTRL::RectInParent(&common.angle)},
                {"flip label", LVCTRL::RectInParent(&common.flip_label)},
                {"flip h", LVCTRL::RectInParent(&common.flip_h)},
                {"flip v", LVCTRL::RectInParent(&common.flip_v)},
            };
            for (auto* label : {&common.rotate_label, &common.flip_label}) {
                const RECT r = LVCTRL::RectInParent(label);
                EXPECT_GE(r.right - r.left, label->CalcTextWidth(fs, nullptr)) << label->GetWindowText();
            }
            for (size_t i = 0; i < std::size(parts); ++i) {
                const RECT& a = parts[i].second;
                EXPECT_TRUE(a.left >= 0 && a.right <= cx) << parts[i].first;
                for (size_t j = i + 1; j < std::size(parts); ++j) {
                    const RECT& b = parts[j].second;
                    EXPECT_FALSE(a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom)
                        << parts[i].first << " overlaps " << parts[j].first;
                }
            }
        }
    LVCTRL::SetLabelWidth(saved_label_width);
}

TEST_F(LayerPanels, PositionButtonsPinTheLayerThroughTheCanvas) {
    platform::window::SetSimulatedMonitors({{{0, 0, 1920, 1080}, {0, 0, 1920, 1080}, 96, L"screen", {}, true}});
    history.current.frame.top = history.current.frame.bottom = history.current.frame.left =
        history.current.frame.right = 50;
    LVCTRL::CD2DBaseWnd host;
    ASSERT_TRUE(host.CreateWnd(WS_POPUP | WS_VISIBLE, {0, 0, 640, 480}, L"canvas host", nullptr, 0));
    CWFCanvas canvas(&history.current);
    ASSERT_TRUE(canvas.Create({0, 0, 640, 480}, &host, 1));
    CImageDataInfo photo;
    ASSERT_TRUE(photo.Create(300, 200, 3, 1));
    const auto copy = [](CImageDataInfo& target, const CImageDataInfo& source, double) {
        for (int y = 0; y < source.height; ++y)
            std::copy_n(source.GetPixelPtr(0, y), size_t(source.width) * 3, target.GetPixelPtr(0, y));
        return true;
    };
    namespace cp = ImageProcess::ColorProfile;
    ASSERT_TRUE(canvas.SetPhoto(photo, cp::GetBuiltinProfile(cp::BUILTIN_PROFILE_SRGB), copy));
    panel.SetCanvas(&canvas);
    Command(panel, 1002);
    canvas.OnModelChanged();

    // Right-bottom: the layer's centre lies on the photo, so the photo's corner; again:
    // the frame's. The centre button afterwards is the photo's centre.
    struct Press {
        UINT id;
        int mode, point;
        const wchar_t* description;
    } presses[] = {{1006, 0, 5, L"Photo Right Bottom"},
                   {1006, 1, 5, L"Frame Right Bottom"},
                   {1001, 0, 0, L"Photo Center"}};
    for (const Press& p : presses) {
        const int64_t rows = Rows();
        Layer().offset_x = p.id == 1001 ? 0.05 : 0;
        Command(panel.common, p.id);
        EXPECT_EQ(Rows(), rows + 1) << p.description;
        EXPECT_EQ(Layer().anchor_mode, p.mode) << p.description;
        EXPECT_EQ(Layer().anchor_point, p.point);
        EXPECT_EQ(Layer().anchor_point_wm, p.point);
        EXPECT_EQ(Layer().offset_x, 0);
        EXPECT_EQ(LastStep(), std::make_pair(int(WF_OP_WM_POSITION), std::wstring(p.description)));
    }
    // Without a selected layer the buttons change nothing.
    history.current.layers.selected = -1;
    const int64_t rows = Rows();
    canvas.SetAnchor(3);
    EXPECT_EQ(Rows(), rows);
    host.DestroyWindow();
    platform::window::SetSimulatedMonitors({});
}

}  // namespace
}  // namespace WatermarkFrame
