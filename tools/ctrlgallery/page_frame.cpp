// The "frame" page: a panel host with its four dock bars. The left panel is a three-part
// page (a title strip and a copy / paste strip in the stacked parts, an accordion of
// sub-panels with real controls in the scrolling middle: slider rows with a section
// switch and a row that appears on demand, and a history list); the right panel holds the
// menu, folder and font boxes; the top panel is pinned, the bottom one peeks from its bar.
// The centre window reports the last thing the panels heard.
#include <cmath>

#include "tools/ctrlgallery/gallery.h"
#include "ui/controls/check_buttons.h"
#include "ui/controls/folder_combo.h"
#include "ui/controls/font_combo.h"
#include "ui/controls/label.h"
#include "ui/controls/panel_host.h"
#include "ui/controls/panel_messages.h"
#include "ui/controls/slider_row.h"
#include "ui/controls/text_list_panel.h"
#include "ui/controls/two_button_panel.h"
#include "ui/framework/layout_helpers.h"
#include "utils/text_format.h"

namespace {

using LVCTRL::CLabel;

// The centre, with its first words.
class CenterView : public CStatusView {
public:
    CenterView() { status = L"Drag the rows, open and close the sections, rest the pointer on the bottom bar."; }
};
// A fixed strip with a caption (the title of a page, the top and bottom panels' content).
class CaptionStrip : public LVCTRL::CFixedHeightPanel {
public:
    std::wstring caption;
    // Kept in 96-DPI units and scaled on each request, so callers set one number whatever the
    // screen's resolution.
    int height96 = 30;
    int GetFixedHeight(ThemeFontSet* fs) override { return fs->ScaleY(height96); }
    void OnRender(platform::paint::D2DRenderTarget* dc, int cx, int cy, const RECT* update, ThemeFontSet* fs,
                  const ThemeColorTable* colors) override {
        // The base renders first, so the caption lies on top of whatever it paints.
        CFixedHeightPanel::OnRender(dc, cx, cy, update, fs, colors);
        // The box is inset on the left by twice the margin but runs to the full right edge; a
        // caption too long for it ends in an ellipsis, and DT_NOPREFIX keeps an ampersand as a
        // plain character.
        const D2D1_RECT_F box{static_cast<float>(fs->metrics[5] * 2), 0, static_cast<float>(cx), static_cast<float>(cy)};
        const D2D1_COLOR_F text = colors->data[41];
        DrawShadowedTextColor(&layout_cache, dc, caption.c_str(), 2, DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS | DT_NOPREFIX,
                              &box, &text, fs, colors);
    }
};

// Slider rows reporting begin / change / end to the centre; an optional extra row that a
// check box shows, so the panel grows and the sections below follow.
class RowsPanel : public LVCTRL::CAdjustSubPanel {
public:
    // Filled by position, so the order of the fields matters: {L"Exposure", -5, 5, 0.1f, 2, 1}
    // gives a range of -5 to 5 in steps of 0.1, shown with two decimals, on a track of ramp 1.
    struct RowSetup {
        const wchar_t* text;
        float minimum, maximum, step;
        unsigned decimals;
        int ramp;
    };
    // Borrowed from the host. Null is allowed and just silences the reports.
    CenterView* center = nullptr;
    std::vector<RowSetup> row_setups;
    int extra_from = -1;  // rows from here show only while "more" is checked
    struct Row {
        CLabel label;
        LVCTRL::CSlider slider;
        LVCTRL::CValueEdit edit;
    };
    // Held by pointer because the controls are registered by address when they are created;
    // growing the vector moves the pointers while each Row stays where it is.
    std::vector<std::unique_ptr<Row>> rows;
    LVCTRL::CTextCheckButton more;

    // Builds one Row for each setup, in the same order, so rows[i] and row_setups[i] describe the
    // same slider; Report and LayoutChildren rely on that match. The setups therefore have to be
    // complete before the panel is created.
    BOOL CreateChildren(ThemeFontSet* fs, const ThemeColorTable* colors) override {
        if (!CAdjustSubPanel::CreateChildren(fs, colors)) return FALSE;
        UINT id = 3000;
        // Dropping earlier rows keeps the indexes matched to row_setups if the children are
        // created again.
        rows.clear();
        for (const RowSetup& s : row_setups) {
            rows.push_back(std::make_unique<Row>());
            Row& r = *rows.back();
            if (!CreateSliderRow(&r.label, &r.slider, &r.edit, s.text, this, &id)) return FALSE;
            SetSliderRowRange(&r.slider, &r.edit, s.minimum, s.maximum, s.step, s.decimals);
            r.slider.SetTrackGradient(s.ramp);
        }
        // Its id, 2900, lies below the rows' ids, which start at 3000, and is the one OnCommand
        // looks for. The box starts left of the visible area until LayoutChildren places it;
        // without extra rows it has no window at all, which LayoutChildren tests.
        if (extra_from >= 0 && !more.Create(L"More", {-100, 0, 0, fs->metrics[3]}, this, 2900)) return FALSE;
        return TRUE;
    }
    // Number of rows visible now, counted from the setups. With extra_from 2 and four setups it is
    // 2 while the box is unchecked and 4 once it is checked; with extra_from -1 it is the full
    // four.
    int Shown() const { return extra_from >= 0 && !more.checked ? extra_from : static_cast<int>(row_setups.size()); }
    // Has to add up the same strips that LayoutChildren places: the top margin, the visible rows,
    // the check box and the command buttons. For the colour panel that is 2 + 1 + 1 = 4 row
    // pitches while the box is unchecked and 6 when it is checked. The help corner adds its own
    // strip at the bottom.
    int CalcHeight(ThemeFontSet* fs) override {
        const int row = fs->metrics[3] + fs->metrics[4];
        int h = fs->metrics[5] + Shown() * row;
        if (extra_from >= 0) h += row;
        if (!button_list.empty()) h += row;
        return h + (help_corner ? fs->metrics[3] + fs->metrics[5] : 0);
    }
    // Walks the rows that exist rather than the setups, so a call before CreateChildren does
    // nothing. Hiding is needed because LayoutChildren skips the extra rows and leaves them at
    // their last position.
    void UpdateRowVisibility() override {
        for (size_t i = 0; i < rows.size(); ++i)
            ShowSliderRow(&rows[i]->label, &rows[i]->slider, &rows[i]->edit, static_cast<int>(i) < Shown() ? 1 : 0);
    }
    void LayoutChildren(int cx, int cy, ThemeFontSet* fs) override {
        CAdjustSubPanel::LayoutChildren(cx, cy, fs);
        int y = fs->metrics[5];
        // Each call returns the y for the next row, so whatever follows moves up or down with the
        // number shown. Shown counts setups, so the rows must already have been created here.
        for (int i = 0; i < Shown(); ++i) y = LayoutSliderRow(&rows[i]->label, &rows[i]->slider, &rows[i]->edit, y, cx);
        if (more.m_hWnd) {
            // Half the panel's width is only a starting size; the next call fits the box to its
            // text.
            more.MoveWindow(fs->metrics[5], y, cx / 2, fs->metrics[3], TRUE);
            FitCtrlToText(&more, 0, TRUE);
            y += fs->metrics[3] + fs->metrics[4];
        }
        if (!button_list.empty()) LayoutCommandButtons(y, cx - fs->metrics[5], TRUE);
    }
    // The three hooks below follow one adjustment from start to finish. They differ only in the
    // word they pass to Report, and the end also tells whether the value really changed.
    void OnBeginAdjust(CWnd* c) override { Report(c, L"begin"); }
    void OnValueChanged(CWnd* c) override { Report(c, L"change"); }
    void OnEndAdjust(CWnd* c, int changed) override { Report(c, changed ? L"end, changed" : L"end, unchanged"); }

protected:
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override {
        if (LOWORD(wParam) == 2900) {
            RefreshState();  // the extra row shows or hides, and the height follows
            return TRUE;
        }
        if (LOWORD(wParam) == LVCTRL::ID_LV_SUBPANEL_RESET) {
            // Goes over all rows, including those hidden at the moment, so an extra row does not
            // come back with an old setting.
            for (auto& r : rows) r->slider.SetPos(0);
            if (center) center->SetStatus(L"Reset");
            return TRUE;
        }
        // Other commands, the Apply button's among them, are left to the base.
        return CAdjustSubPanel::OnCommand(wParam, lParam);
    }
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        // The switch messages are only observed: they still go on to the base below, which would
        // otherwise miss them. The wording is fixed, whichever panel receives the message.
        if (center && (message == WM_LV_TITLE_SWITCH_ON || message == WM_LV_TITLE_SWITCH_OFF))
            center->SetStatus(message == WM_LV_TITLE_SWITCH_ON ? L"Colour: on" : L"Colour: off");
        return CAdjustSubPanel::WindowProc(message, wParam, lParam);
    }

private:
    // Finds the row by comparing the address of its edit, then takes the row's text from the setup
    // with the same index. A control that is not a CValueEdit, or an edit outside the rows, leaves
    // the status as it was.
    void Report(CWnd* control, const wchar_t* what) {
        auto* edit = dynamic_cast<LVCTRL::CValueEdit*>(control);
        if (!center || !edit) return;
        for (size_t i = 0; i < rows.size(); ++i)
            if (&rows[i]->edit == edit)
                center->SetStatus(
                    localization::FormatText(L"%s: %s (%s)", {row_setups[i].text, edit->ValueText(edit->value), what}));
    }
};

// One line of the history: the list asks for the name and the value separately.
class Step : public ISingleSelectListItem {
public:
    std::wstring name, value;
    void GetText(std::wstring& t) const override { t = name; }
    void GetValueText(std::wstring& t) const override { t = value; }
};

class Steps : public ISingleSelectList {
public:
    mutable std::vector<Step> steps;  // rows are handed out from a const list
    // Zero-based index of the step the history stands at; a click in HistoryPanel moves it.
    int64_t current = 0;
    int64_t GetCount() const override { return static_cast<int64_t>(steps.size()); }
    int64_t GetCurrentIndex() const override { return current; }
    // Returns null for an index outside the list. The pointer leads into the vector, so it holds
    // only until steps are added or removed; EditPage adds them all in its constructor.
    ISingleSelectListItem* GetItem(int64_t i) const override {
        return i >= 0 && i < GetCount() ? &steps[static_cast<size_t>(i)] : nullptr;
    }
};

class HistoryPanel : public LVCTRL::CTextListPanel {
public:
    // The same list the base was given, kept under its own type because the panel has to set
    // current and read the names. It is not owned and must outlive the panel.
    Steps* steps;
    CenterView* center = nullptr;
    explicit HistoryPanel(Steps* s) : LVCTRL::CTextListPanel(s, 1), steps(s) {}
    // Moves the current mark and repaints; the steps after it stay in the list, so a later one can
    // be clicked again. The index is used unchecked and has to be a row of the list.
    void OnItemClick(int64_t index) override {
        steps->current = index;
        InvalidateRect(nullptr, FALSE);
        if (center) center->SetStatus(L"History: back to " + steps->steps[static_cast<size_t>(index)].name);
    }
};

class CopyPasteStrip : public LVCTRL::CTwoButtonPanel {
public:
    CenterView* center = nullptr;
    CopyPasteStrip() {
        first_caption = L"Copy";
        second_caption = L"Paste";
        first_tip = L"Copy the settings";
        second_tip = L"Paste the settings";
    }
    // A nonzero argument means the first button, Copy. The strip only reports the click and
    // carries no settings anywhere.
    void OnButtonClicked(int first) override {
        if (center) center->SetStatus(first ? L"Settings copied" : L"Settings pasted");
    }
};

// The boxes of the right panel: a menu box of zoom choices, the folder box and the font picker.
class BoxesPanel : public LVCTRL::CSubPanel {
public:
    CenterView* center = nullptr;
    CLabel labels[3];
    LVCTRL::CMenuComboBox zoom;
    LVCTRL::CFolderComboBox folder;
    LVCTRL::CFontComboBox font;
    BOOL CreateChildren(ThemeFontSet* fs, const ThemeColorTable* colors) override {
        if (!CSubPanel::CreateChildren(fs, colors)) return FALSE;
        const wchar_t* texts[3] = {L"Zoom", L"Folder", L"Font"};
        // The labels share the id 0xFFFF, since nothing here looks them up by id.
        for (int i = 0; i < 3; ++i)
            if (!labels[i].Create(texts[i], SS_RIGHT | SS_CENTERIMAGE, {-100, 0, 0, 10}, this, 0xFFFF)) return FALSE;
        if (!zoom.Create({-100, 0, 0, 10}, this, 3100) || !folder.Create({-100, 0, 0, 10}, this, 3101) ||
            !font.Create({-100, 0, 0, 10}, this, 3102))
            return FALSE;
        // The second argument numbers the kinds of choice: 0 for the fitting modes, 1 for the
        // percentages, 2 for the preview.
        for (const wchar_t* z : {L"Fit", L"Fill"}) zoom.AddString(z, 0, false);
        for (const wchar_t* z : {L"50%", L"100%", L"200%"}) zoom.AddString(z, 1, false);
        zoom.AddString(L"Black & white preview", 2, false);
        folder.SetFolder(L"<COMPUTER>");
        // Tries the names in order of preference and stops at the first one found in the font
        // box's first group. If neither is there, the box keeps the choice it already had.
        for (const wchar_t* name : {L"DejaVu Sans", L"Liberation Serif"}) {
            // The conditional yields a temporary copy, which the reference keeps alive for this
            // pass. The iterators below come from that same copy, so their difference is a valid
            // row number.
            const auto& names = font.groups.empty() ? LVCTRL::CComboBoxStringGroup{} : font.groups[0];
            const auto it = std::find(names.begin(), names.end(), name);
            if (it != names.end()) {
                font.ChooseRow(static_cast<int>(it - names.begin()));
                break;
            }
        }
        return TRUE;
    }
    // Matches LayoutChildren: a margin above and below and three rows, each with its gap.
    int CalcHeight(ThemeFontSet* fs) override { return fs->metrics[5] * 2 + 3 * (fs->metrics[3] + fs->metrics[4]); }
    void LayoutChildren(int cx, int cy, ThemeFontSet* fs) override {
        CSubPanel::LayoutChildren(cx, cy, fs);
        const int h = fs->metrics[3], gap = fs->metrics[4], m = fs->metrics[5], lw = fs->ScaleX(56);
        CWnd* boxes[3] = {&zoom, &folder, &font};
        for (int i = 0; i < 3; ++i) {
            const int y = m + i * (h + gap);
            labels[i].MoveWindow(m, y, lw, h, TRUE);
            // The width is what remains after both margins, the label and the gap, so the right
            // edge of each box lands at cx - m.
            boxes[i]->MoveWindow(m + lw + gap, y, cx - 2 * m - lw - gap, h, TRUE);
        }
    }

protected:
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override {
        if (HIWORD(wParam) == CBN_SELCHANGE && center) {
            std::wstring text = CWnd::FromHandle(reinterpret_cast<HWND>(lParam))->GetWindowText();
            // The folder box, id 3101, has its window text turned into readable form before it is
            // shown; the other two are reported as they stand.
            if (LOWORD(wParam) == 3101) folder.FormatChoiceText(text);
            center->SetStatus(L"Chosen: " + text);
            return TRUE;
        }
        return CSubPanel::OnCommand(wParam, lParam);
    }
};

class EdgePanel : public LVCTRL::CDockablePanel {
public:
    int size96 = 100;
    // size96 is a width for the left and right panels and a height for the top and bottom ones,
    // hence the two scales.
    int GetDefaultSize(ThemeFontSet* fs) override { return Horizontal() ? fs->ScaleX(size96) : fs->ScaleY(size96); }
};

// A page holding one caption strip.
class CaptionPage : public LVCTRL::CDockablePanelChild {
public:
    CLabel text{1};
    std::wstring caption;
    BOOL Create(CWnd* parent, UINT id) override {
        // Starts at the full client area of the parent, whose window must therefore exist already.
        RECT r{};
        parent->GetClientRect(&r);
        return CreateWndEx(WS_CHILD | WS_CLIPSIBLINGS | WS_CLIPCHILDREN, 0, r, L"CaptionPage", parent, id);
    }
    BOOL CreateChildren(ThemeFontSet* fs, const ThemeColorTable* colors) override {
        return CDockablePanelChild::CreateChildren(fs, colors) &&
               text.Create(caption.c_str(), SS_NOPREFIX, {-100, 0, 0, 10}, this, 0xFFFF);
    }
    void OnCreated(ThemeFontSet* fs, const ThemeColorTable* colors) override {
        CDockablePanelChild::OnCreated(fs, colors);
        FitToPanel();
    }
    void LayoutChildren(int cx, int cy, ThemeFontSet* fs) override {
        const int m = fs->metrics[5] * 2;
        // The floor of 1 keeps the size positive in a squeezed panel: with a margin m of 16 and cx
        // of 20, cx - 2 * m would be -12.
        text.MoveWindow(m, fs->metrics[5], std::max(cx - 2 * m, 1), std::max(cy - fs->metrics[5], 1), TRUE);
    }
};

class EditPage : public LVCTRL::CDockablePanelChild_3Part {
public:
    CaptionStrip title;
    RowsPanel light, colour;
    // Declared before the history panel, which takes its address while being constructed and so
    // must also be destroyed first.
    Steps steps;
    HistoryPanel history{&steps};
    CopyPasteStrip strip;
    explicit EditPage(CenterView* center) : LVCTRL::CDockablePanelChild_3Part(1, 0) {
        title.caption = L"Global editing";
        light.row_setups = {{L"Exposure", -5, 5, 0.1f, 2, 1}, {L"Contrast", -100, 100, 1, 0, 1},
                       {L"Highlights", -100, 100, 1, 0, 0}, {L"Shadows", -100, 100, 1, 0, 0}};
        light.ShowHelpButton();
        colour.row_setups = {{L"Temperature", -100, 100, 1, 0, 5}, {L"Tint", -100, 100, 1, 0, 6},
                        {L"Saturation", -100, 100, 1, 0, 3}, {L"Vibrance", -100, 100, 1, 0, 3}};
        // Hides Saturation and Vibrance, the rows at index 2 and 3, until the check box is set.
        colour.extra_from = 2;
        colour.button_list = {LVCTRL::ID_LV_SUBPANEL_APPLY, LVCTRL::ID_LV_SUBPANEL_RESET};
        for (const auto& [n, v] : std::initializer_list<std::pair<const wchar_t*, const wchar_t*>>{
                 {L"Open", L""}, {L"Exposure", L"+0.50"}, {L"Contrast", L"+12"}, {L"Crop", L""}, {L"Vignette", L"-20"}}) {
            Step s;
            s.name = n;
            s.value = v;
            steps.steps.push_back(s);
        }
        // Counted from zero this is Crop, which leaves Vignette as a step after the current one.
        steps.current = 3;
        light.center = colour.center = center;
        history.center = center;
        strip.center = center;
    }
    BOOL CreateChildren(ThemeFontSet* fs, const ThemeColorTable* colors) override {
        // The base creates the three parts, so it has to succeed before panels can be added to
        // them.
        if (!CDockablePanelChild_3Part::CreateChildren(fs, colors)) return FALSE;
        LVCTRL::CAccordionPanelHost& accordion = middle_part.accordion;
        // The two fixed parts report success as true or false, while the accordion returns a
        // number that is negative on failure. The order of adding, Light, Colour, History, is the
        // order FramePage::NameAll expects in the accordion's sections.
        return top_part.AddPanel(&title) && bottom_part.AddPanel(&strip) && accordion.AddPanel(&light, L"Light", 0) >= 0 &&
               accordion.AddPanel(&colour, L"Colour", 1) >= 0 && accordion.AddPanel(&history, L"History", 0) >= 0;
    }
};

class BoxesPage : public LVCTRL::CDockablePanelChild_3Part {
public:
    CaptionStrip title;
    BoxesPanel boxes;
    explicit BoxesPage(CenterView* center) : LVCTRL::CDockablePanelChild_3Part(0, 0) {
        title.caption = L"Text and folders";
        boxes.center = center;
    }
    BOOL CreateChildren(ThemeFontSet* fs, const ThemeColorTable* colors) override {
        return CDockablePanelChild_3Part::CreateChildren(fs, colors) && top_part.AddPanel(&title) &&
               middle_part.accordion.AddPanel(&boxes, L"Boxes", 0) >= 0;
    }
};

class FrameHost : public LVCTRL::CPanelHost {
public:
    // Declared ahead of the pages, whose constructors store its address.
    CenterView center;
    EdgePanel edges[4];
    CaptionPage top_page, bottom_page;
    EditPage edit_page{&center};
    BoxesPage boxes_page{&center};

    // The 10 by 10 size is provisional. The window must exist before it is handed to the host as a
    // centre window.
    BOOL CreateCenterWnds() override {
        center.color_index = 18;
        return center.CreateWnd(WS_CHILD | WS_VISIBLE, {0, 0, 10, 10}, L"CenterView", this, 2000) &&
               AddCenterWnd(&center, L"imgwnds");
    }
    BOOL CreateEdgePanels() override {
        // The index runs top, bottom, left, right here and in pages, bars and edges, and the loop
        // pairs them by it alone; from 2 upward come the side panels. A change of order has to be
        // made in all of them.
        const int sizes[4] = {34, 60, 300, 270};
        top_page.caption = L"Top panel: fixed height, pinned. Click a bar to pin or hide its panel.";
        bottom_page.caption = L"Bottom panel: it peeks while the pointer rests on the bottom bar.";
        LVCTRL::CDockablePanelChild* pages[4] = {&top_page, &bottom_page, &edit_page, &boxes_page};
        LVCTRL::CDockableBar* bars[4] = {&top_bar, &bottom_bar, &left_bar, &right_bar};
        for (int e = 0; e < 4; ++e) {
            EdgePanel& p = edges[e];
            p.size96 = sizes[e];
            p.min_track[0] = 240, p.max_track[0] = 420;
            if (!p.Create(this, e, e >= 2)) return FALSE;
            // The page is put in the list first, since ShowChild(0) refers to it by its index
            // there.
            p.children = {pages[e]};
            p.ShowChild(0);
            bars[e]->SetPanel(&p);
        }
        // The flag is raised around the three ShowPanel calls and has to be lowered again
        // afterwards. The bottom bar is left out of the loop, so its panel starts hidden and only
        // peeks.
        layout_suspended = 1;
        for (LVCTRL::CDockableBar* b : {&top_bar, &left_bar, &right_bar}) b->ShowPanel();
        layout_suspended = 0;
        return TRUE;
    }
};

class FramePage : public CPanelHostPage<FrameHost> {
public:
    SIZE PreferredSize(ThemeFontSet* fs) override { return {fs->ScaleX(1040), fs->ScaleY(680)}; }

protected:
    void NameAll() override {
        Name(&host_, "host");
        Name(&host_.center, "center");
        const char* edges[4] = {"top", "bottom", "left", "right"};
        LVCTRL::CDockableBar* bars[4] = {&host_.top_bar, &host_.bottom_bar, &host_.left_bar, &host_.right_bar};
        for (int e = 0; e < 4; ++e) {
            Name(bars[e], std::string("bar.") + edges[e]);
            Name(&host_.edges[e], std::string("panel.") + edges[e]);
        }
        EditPage& edit = host_.edit_page;
        const char* sections[3] = {"light", "colour", "history"};
        // The size test covers an accordion that holds fewer sections than there are names, and
        // the limit of 3 covers one that holds more.
        for (size_t i = 0; i < edit.middle_part.accordion.sections.size() && i < 3; ++i)
            Name(edit.middle_part.accordion.sections[i].get(), std::string("section.") + sections[i]);
        Name(&edit.middle_part, "left.scroll");
        Name(&edit.middle_part.scroll_bar, "left.scroll.bar");
        Name(&edit.top_part, "left.top");
        Name(&edit.bottom_part, "left.bottom");
        Name(&edit.strip, "strip");
        Name(&edit.strip.first_button, "strip.copy");
        Name(&edit.strip.second_button, "strip.paste");
        Name(&edit.history, "history");
        Name(&edit.colour.more, "colour.more");
        const char* light_rows[4] = {"exposure", "contrast", "highlights", "shadows"};
        // Rows exist only once the panel's children are created, hence the test against the real
        // count.
        for (size_t i = 0; i < edit.light.rows.size() && i < 4; ++i) {
            Name(&edit.light.rows[i]->slider, std::string(light_rows[i]) + ".slider");
            Name(&edit.light.rows[i]->edit, std::string(light_rows[i]) + ".edit");
        }
        BoxesPanel& boxes = host_.boxes_page.boxes;
        Name(&boxes.zoom, "zoom");
        Name(&boxes.folder, "folder");
        Name(&boxes.font, "font");
    }
};

}  // namespace

std::unique_ptr<CGalleryPage> MakeFramePage() { return std::make_unique<FramePage>(); }
