// The "dialogs" page: buttons that open each common dialog as the windows do (modal, with
// the result in the status line), and a local tip page in the HTML window. Its screenshots
// also show each dialog on its own.
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

#include "tools/ctrlgallery/gallery.h"
#include "platform/window/screen_capture.h"
#include "ui/controls/buttons.h"
#include "ui/controls/html_wnd.h"
#include "ui/controls/label.h"
#include "ui/controls/presets_manage_dialog.h"
#include "ui/controls/resize_dialog.h"
#include "ui/controls/save_options_dialog.h"
#include "ui/controls/tests/test_preset_kind.h"
#include "ui/controls/text_input_dialog.h"
#include "utils/text_format.h"

namespace {

namespace fs = std::filesystem;
using LVCTRL::CLabel;

constexpr int kWidth = 560;  // 96-DPI pixels

// The tip page as the help dialog shows it: a heading table with a picture, a rule, and
// links of each kind.
void WriteTipPage(const fs::path& folder) {
    // The page names its picture by a bare file name, which a browser resolves against the page's
    // own folder. That is why the picture has to be put beside it under exactly that name.
    std::ofstream(folder / "tip_1.html")
        << "<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\" /></head>"
           "<body style=\"margin: 4px; font-family: Segoe UI; font-size: 14px\">"
           "<table width=\"100%\" style=\"font-size: 16px; font-weight: bold\"><tr>"
           "<td width=\"26px\"><img src=\"help_tip.png\" border=\"0\" /></td><td>Did you know\u2026</td>"
           "<td align=\"right\">3/17</td></tr></table><hr style=\"margin: 0px\" />"
           "<div style=\"margin: 0px 6px\">Press <b>Z</b> to show clipped shadows and highlights. "
           "<a href=\"act://next\">Next tip</a> \u00B7 <a href=\"https://example.com/guide\">User guide</a></div>"
           "</body></html>";
    // The overload with an error code does not throw, so a missing skin picture leaves a page
    // without its image instead of ending the gallery.
    std::error_code ignored;
    fs::copy_file(std::string(LUMIVUE_SKIN_DIR) + "/icon_help_tip[96].png", folder / "help_tip.png",
                  fs::copy_options::overwrite_existing, ignored);
}

// Callback for the save dialog: fills the caller's SIZE and hands the same pointer back, so
// nothing is allocated. A 6000 by 4000 photo gives 6200 by 4200.
SIZE* WithFrame(SIZE* out, int width, int height) {
    *out = SIZE{width + 200, height + 200};
    return out;
}

// The page owns the data that the dialogs start from and writes accepted results back into it, so
// the next opening of a dialog shows what was last confirmed.
class DialogsPage : public CGalleryPage {
public:
    // The process id in the folder name keeps two galleries that run at the same time from
    // overwriting or deleting each other's files.
    DialogsPage() : work_(fs::temp_directory_path() / ("ctrlgallery_dialogs_" + std::to_string(getpid()))) {
        fs::create_directories(work_);
        // Must be done before CreateChildren, which sends the HTML window to this file.
        WriteTipPage(work_);
        names_ = {L"Warm evening", L"Cool morning"};
        // The presets share the page's temporary folder, so whatever lands there is removed
        // together with the tip page.
        presets_.folder = work_.wstring();
        presets_.extension = ptest::kExt;
        // The names exercise the list: an ampersand, which labels may take for a shortcut mark,
        // and "Portrait 2" beside "Portrait 10", which a plain text comparison would put in the
        // opposite order to a numeric one.
        for (const wchar_t* name : {L"Black & white", L"Portrait 2", L"Portrait 10", L"Warm evening"}) {
            std::unique_ptr<CAdjustmentPreset> preset = presets_.presets->CreateItem();
            preset->name = name;
            // The id is read before AddPreset gets the unique_ptr by reference, while the preset
            // is certainly still held here.
            if (std::wstring(name) == L"Portrait 2") presets_.default_preset = preset->id;
            presets_.AddPreset(preset);
        }
        resize_.value = 1920;
        save_.width = 6000;
        save_.height = 4000;
        save_.resolution = 300;
        save_.prefix = L"edited";
    }
    ~DialogsPage() override {
        // As a destructor must not throw, a folder that cannot be deleted is left behind silently.
        std::error_code ignored;
        fs::remove_all(work_, ignored);
    }

    // Runs the layout arithmetic without moving anything, so the height can be asked for before
    // the child windows exist.
    SIZE PreferredSize(ThemeFontSet* fs) override { return {fs->ScaleX(kWidth), Layout(fs, false)}; }

    BOOL CreateChildren(ThemeFontSet* fs, const ThemeColorTable* colors) override {
        if (!CGalleryPage::CreateChildren(fs, colors)) return FALSE;
        // Children are created just left of the client area, from x = -100 to 0, and stay out of
        // view until Layout gives them their places.
        const RECT outside{-100, 0, 0, fs->metrics[3]};
        // The buttons get the ids 3000 to 3003, but OnCommand tells them apart by window, not by
        // id.
        UINT id = 3000;
        for (Opener& o : openers_) {
            if (!o.button.Create(o.text, outside, this, id++)) return FALSE;
            Name(&o.button, o.name);
        }
        if (!heading_.Create(L"Local page", SS_NOPREFIX | SS_CENTERIMAGE, outside, this, 0xFFFF) ||
            !status_.Create(L"", SS_ENDELLIPSIS | SS_CENTERIMAGE, outside, this, 0xFFFF) ||
            !html_.Create(WS_VISIBLE | WS_TABSTOP, outside, this, 2000))
            return FALSE;
        Name(&heading_, "heading.page");
        Name(&status_, "status");
        Name(&html_, "html");
        html_.NavigateNoHistory((work_ / "tip_1.html").wstring().c_str());
        return TRUE;
    }

    void LayoutChildren(int cx, int cy, ThemeFontSet* fs) override {
        CGalleryPage::LayoutChildren(cx, cy, fs);
        // The HTML window is the last child created, so once it has a handle the buttons and both
        // labels have theirs too. A layout that arrives earlier places nothing here.
        if (html_.m_hWnd) Layout(fs, true);
    }

    // Each dialog is created modeless, because a modal one would block before its picture could be
    // taken. The result so far stands last in each condition, so one failure does not keep the
    // later dialogs from being shot, yet still makes the whole call return false.
    bool SaveScreenshots(const std::string& prefix, const std::string& suffix) override {
        LVCTRL::CTextInputDlg text;
        PrepareTextInput(text);
        bool ok = text.Create(1000, nullptr) && ShootDialog(text, prefix + "text_input" + suffix);
        LVCTRL::CPresetsManageDlg manage(&presets_, nullptr);
        if (manage.Create(1000, nullptr)) {
            // Selects and focuses the third row, since indexes start at 0, so the picture shows
            // the dialog with a preset chosen.
            manage.list.SetItemState(2, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
            ok = ShootDialog(manage, prefix + "manage_presets" + suffix) && ok;
        } else {
            ok = false;
        }
        LVCTRL::CResizeDlg long_edge(TRUE, &resize_, nullptr);
        ok = long_edge.Create(1000, nullptr) && ShootDialog(long_edge, prefix + "resize_long_edge" + suffix) && ok;
        // A separate set of values for the width and height variant, so that resize_, which the
        // Resize button opens with, is not touched by the screenshots.
        RESIZE_PARAMS inches;
        inches.mode = 0;
        inches.unit = 1;
        inches.value = 8;
        inches.height = 10;
        inches.set_resolution = true;
        inches.resolution = 300;
        LVCTRL::CResizeDlg by_size(FALSE, &inches, nullptr);
        ok = by_size.Create(1000, nullptr) && ShootDialog(by_size, prefix + "resize_width_height" + suffix) && ok;
        LVCTRL::CSaveOptionsDlgEx save(nullptr);
        PrepareSaveOptions(save);
        return save.Create(1000, nullptr) && ShootDialog(save, prefix + "save_options" + suffix) && ok;
    }

protected:
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override {
        // For a control's command lParam carries the control's window handle, and the comparison
        // with the openers' addresses finds the button.
        CWnd* from = CWnd::FromHandle(reinterpret_cast<HWND>(lParam));
        if (from == &openers_[0].button) {
            LVCTRL::CTextInputDlg dialog;
            PrepareTextInput(dialog);
            const INT_PTR result = dialog.DoModal();
            Status(result == IDOK ? localization::FormatText(L"Name: %s", {dialog.text.c_str()}) : L"Name: cancelled");
        } else if (from == &openers_[1].button) {
            LVCTRL::CPresetsManageDlg dialog(&presets_, this);
            // The dialog is given presets_ itself, so its return value does not matter: the list
            // is counted again afterwards however it was closed.
            dialog.DoModal();
            std::vector<CAdjustmentPreset*> listed;
            presets_.presets->GetSortedPresets(listed);
            Status(localization::FormatText(L"Presets: %d", {static_cast<int>(listed.size())}));
        } else if (from == &openers_[2].button) {
            LVCTRL::CResizeDlg dialog(TRUE, &resize_, this);
            // After a cancel the old values stay, and the status line then sums up those.
            if (dialog.DoModal() == IDOK) resize_ = dialog.params;
            std::wstring summary;
            FormatResizeSummary(resize_, summary);
            Status(L"Resize: " + summary);
        } else if (from == &openers_[3].button) {
            LVCTRL::CSaveOptionsDlgEx dialog(this);
            PrepareSaveOptions(dialog);
            const INT_PTR result = dialog.DoModal();
            // Two different buttons accept this dialog, so both ids are tested. With any other
            // result save_ keeps its values, and a first opening that is cancelled reports
            // 6000x4000.
            if (result == LVCTRL::CSaveOptionsDlgEx::kSaveId || result == LVCTRL::CSaveOptionsDlgEx::kSaveAsCopyId)
                save_ = dialog.options;
            Status(localization::FormatText(L"Save options: %dx%d", {save_.width, save_.height}));
        } else {
            return CGalleryPage::OnCommand(wParam, lParam);
        }
        return TRUE;
    }

    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        if (message == LVCTRL::WM_LV_HTML_ACTION) {
            // The text behind wParam is copied into a string during the message, so the sender may
            // free it once the call returns.
            Status(std::wstring(L"Page action: ") + reinterpret_cast<const wchar_t*>(wParam));
            return 0;
        }
        return CGalleryPage::WindowProc(message, wParam, lParam);
    }

private:
    // Ties a button to its caption and to the name the gallery registers it under.
    struct Opener {
        const wchar_t* text;
        const char* name;
        LVCTRL::CPushButton button;
    };

    // Used for both the modal dialog and its screenshot, so the two look alike. The dialog
    // receives a pointer to names_, not a copy from here, so the page has to outlive it.
    void PrepareTextInput(LVCTRL::CTextInputDlg& dialog) const {
        dialog.title = L"Preset Name";
        dialog.input_width = 150;
        dialog.initial_text = L"New preset";
        dialog.choices = &names_;
        dialog.forbidden_chars = LVCTRL::kFileNameForbiddenChars;
    }
    void PrepareSaveOptions(LVCTRL::CSaveOptionsDlgEx& dialog) const {
        dialog.SetSaveOptions(save_);
        dialog.output_size_function = WithFrame;
    }

    // Shows the modeless dialog and saves the screen's pixels under its frame.

    void Status(const std::wstring& text) { status_.SetWindowText(text); }

    // Buttons in one row, the status line, then the page; returns the height used.
    int Layout(ThemeFontSet* fs, bool place) {
        const int m = fs->ScaleX(8), gap = fs->metrics[4], row_h = fs->metrics[3], width = fs->ScaleX(kWidth);
        const int button_h = fs->ScaleY(24), heading_h = fs->ScaleY(28), page_h = 6 * fs->metrics[12];
        // Does nothing in the measuring pass, which lets both passes share the same arithmetic and
        // so agree on the height.
        auto put = [&](CWnd& w, int left, int top, int cx, int cy) {
            if (place) w.MoveWindow(left, top, cx, cy, TRUE);
        };
        int x = m, y = fs->ScaleY(8);
        for (Opener& o : openers_) {
            // The width of 20 is provisional: FitToText below sets the real one and returns it,
            // which gives the next button's x. When only measuring, x advances by the gaps alone,
            // which is harmless because the returned height depends on y only.
            put(o.button, x, y, fs->ScaleX(20), button_h);
            x += (place ? o.button.FitToText(fs, TRUE, fs->ScaleX(60), 0xFFFF) : 0) + 2 * gap;
        }
        y += button_h + 2 * gap;
        put(status_, m, y, width - 2 * m, row_h);
        y += row_h + gap;
        put(heading_, m, y, width - 2 * m, heading_h);
        y += heading_h;
        put(html_, m, y, width - 2 * m, page_h);
        // At 96 DPI the fixed parts add up to 8 + 24 + 28 + 8 = 68 pixels, to which come three
        // gaps, one row and the page height.
        return y + page_h + fs->ScaleY(8);
    }

    fs::path work_;
    std::vector<std::wstring> names_;
    ptest::TestManager presets_;
    RESIZE_PARAMS resize_;
    SAVE_OPTIONS save_;
    // OnCommand addresses these by index, so a change of order here needs the same change there.
    Opener openers_[4] = {{L"Name\u2026", "open.text_input", {}},
                          {L"Manage presets\u2026", "open.manage_presets", {}},
                          {L"Resize\u2026", "open.resize", {}},
                          {L"Save options\u2026", "open.save_options", {}}};
    CLabel heading_, status_;
    LVCTRL::CHtmlWnd html_;
};

}  // namespace

// The class is local to this source, so the gallery can obtain the page only through this
// function.
std::unique_ptr<CGalleryPage> MakeDialogsPage() { return std::make_unique<DialogsPage>(); }
