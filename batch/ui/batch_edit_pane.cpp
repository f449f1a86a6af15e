/*
 * Builds a column of preset buttons, steppers and a check box for batch editing, and a pane that
 * scrolls this column when it is taller than the room it gets. A user action arrives in OnCommand,
 * changes the shared settings object through its Change call, and ends in PostChange, which tells
 * the dialog. Preset choices also write their name into the batch parameters, from which the next
 * creation selects them again. The host has to be set before the windows are created, because the
 * preset menus are filled once, in CreateChildren.
 */
#include "batch/ui/batch_edit_pane.h"

#include <unistd.h>

#include <cmath>
#include <cwctype>

#include "batch/ui/batch_process_dlg.h"
#include "editor/presets/global_preset_manager.h"
#include "platform/window/cursors.h"
#include "platform/window/menu.h"
#include "ui/controls/dialog_controls.h"
#include "ui/framework/layout_helpers.h"
#include "utils/dictionary.h"
#include "utils/text_format.h"
#include "utils/text_functions.h"
#include "watermark/presets/wf_presets_manager.h"

namespace LVCTRL {
namespace {

namespace wf = WatermarkFrame;

constexpr DWORD kChild = WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN;
// A placeholder rectangle for creation; LayoutChildren gives the controls their real places.
constexpr RECT kOne{0, 0, 1, 1};

// The stepper rows in id order: their label keys.
const wchar_t* const kStepperKeys[CBatchEditParamChild::kStepperCount] = {
    L"IDS_TEMP",       L"IDS_TINT",          L"IDS_EXPOSURE",   L"IDS_CONTRAST",
    L"IDS_OPERATION_CLARITY", L"IDS_TEXTURE", L"IDS_OPERATION_DEHAZE", L"IDS_SATURATION",
    L"IDS_VIBRANCE",   L"IDS_HIGHLIGHT",     L"IDS_SHADOW",     L"IDS_LEVELSPANEL_MIDTONE",
    L"IDS_LEVELSPANEL_WHITE", L"IDS_LEVELSPANEL_BLACK", L"IDS_AMOUNT"};
// Indices into the stepper rows. They must agree with the order of kStepperKeys and with the cases
// of StepperValue and SetStepperValue.
constexpr int kExposure = 2, kAmount = 14;
// The temporary preset through which the editor's current design is taken.
constexpr wchar_t kCurrentDesignFile[] = L"/WMPRESET_CURRENT.znwmp";

// The stepper's value of a record (exposure in hundredths of a stop).
int StepperValue(const GlobalAdjustments& a, int index) {
    switch (index) {
        case 0: return a.temp;
        case 1: return a.tint;
        // Rounded, not cut off: 0.29 held as a float is slightly less than 0.29, so a plain cast
        // would show 28 where lrint gives 29.
        case 2: return static_cast<int>(std::lrint(a.exposure * 100.0));
        case 3: return a.contrast;
        case 4: return a.clarity;
        case 5: return a.texture;
        case 6: return a.dehaze;
        case 7: return a.saturation;
        case 8: return a.vibrance;
        case 9: return a.levels_highlight;
        case 10: return a.levels_shadow;
        case 11: return a.levels_midtone;
        case 12: return a.levels_white;
        case 13: return a.levels_black;
        default: return a.amount;
    }
}

// The inverse of StepperValue, with the same index order; a row added or moved in one switch must
// be changed in the other and in kStepperKeys. For exposure, a stepper value of 50 is stored as
// 0.5.
void SetStepperValue(GlobalAdjustments& a, int index, int value) {
    switch (index) {
        case 0: a.temp = value; break;
        case 1: a.tint = value; break;
        case 2: a.exposure = static_cast<float>(value * 0.01); break;
        case 3: a.contrast = value; break;
        case 4: a.clarity = value; break;
        case 5: a.texture = value; break;
        case 6: a.dehaze = value; break;
        case 7: a.saturation = value; break;
        case 8: a.vibrance = value; break;
        case 9: a.levels_highlight = value; break;
        case 10: a.levels_shadow = value; break;
        case 11: a.levels_midtone = value; break;
        case 12: a.levels_white = value; break;
        case 13: a.levels_black = value; break;
        default: a.amount = value; break;
    }
}

// A menu or button title: every '&' doubled, so that none is taken as a mnemonic.
std::wstring MenuTitle(const std::wstring& text) {
    // For example "Black & White" becomes "Black && White", which a menu shows with a single '&'.
    std::wstring out;
    for (wchar_t c : text) {
        out += c;
        if (c == L'&') out += L'&';
    }
    return out;
}

// Compares character by character without regard to case. The length test comes first, so the loop
// can index both strings with one counter.
bool SameNoCase(const std::wstring& a, const std::wstring& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::towlower(a[i]) != std::towlower(b[i])) return false;
    return true;
}

}  // namespace

// ---- the content window ----

CBatchEditParamChild::CBatchEditParamChild(CBatchEditSettings& s, CEditorBatchParams& p) : params(p), settings(s) {}

BOOL CBatchEditParamChild::Create(CWnd* parent, UINT id) {
    return CreateWndEx(kChild, WS_EX_CONTROLPARENT, kOne, L"BatchEditParamChild", parent, id);
}

// LayoutChildren takes two margins, the label column and one gap off the width, so this width
// leaves the control column exactly seven row heights.
int CBatchEditParamChild::GetPreferredWidth(ThemeFontSet* fs) const {
    return 7 * fs->metrics[12] + 2 * fs->metrics[11] + fs->metrics[8] + fs->metrics[4];
}

// Has to follow LayoutChildren: that method stacks 23 rows of height metrics[12], counting the two
// title bands, with 27 gaps and four separators, each allowed metrics[14] here. It uses one margin
// above the second band; the other margin remains free below the last button. A row added there
// needs a change here, or the pane's scroll range ends too early.
int CBatchEditParamChild::GetPreferredHeight(ThemeFontSet* fs) const {
    const int g = fs->metrics[4];
    return 23 * (fs->metrics[12] + g) + 2 * fs->metrics[11] + 4 * g + 4 * fs->metrics[14];
}

BOOL CBatchEditParamChild::CreateChildren(ThemeFontSet* fs, const ThemeColorTable* colors) {
    if (!CD2DBaseWnd::CreateChildren(fs, colors)) return FALSE;
    none_text_ = localization::FormatText(L"<%s>", {DictText(L"IDS_NONE")});
    current_text_ = localization::FormatText(L"<%s>", {DictText(L"IDS_CURRENT_SETTINGS")});
    // Must come before the two Select calls at the end, which look up the stored names in the maps
    // filled here.
    BuildMenus();
    const auto label = [this](CStaticDef& l, const std::wstring& text, DWORD style) {
        return l.Create(text.c_str(), kChild | style, kOne, this);
    };
    const auto button = [this](CButtonDef& b, const std::wstring& text, DWORD style, UINT id) {
        return b.Create(text.c_str(), kChild | WS_TABSTOP | style, kOne, this, id);
    };
    // The && chain stops at the first control that cannot be created, and the method then returns
    // FALSE.
    bool ok = label(global_label, DictText(L"IDS_PRESET"), SS_RIGHT | SS_CENTERIMAGE) &&
              button(global_button, none_text_, BS_PUSHBUTTON | BS_NOTIFY, kGlobalButton) &&
              label(wb_title, DictText(L"IDS_WHITEBALANCE"), SS_CENTERIMAGE) &&
              button(auto_check, DictText(L"IDS_AUTO"), BS_AUTOCHECKBOX, kAuto) &&
              label(basic_title, DictText(L"IDS_BASICPANEL_TITLE"), SS_CENTERIMAGE) &&
              label(levels_title, DictText(L"IDS_LEVELSPANEL_TITLE"), SS_CENTERIMAGE);
    for (int i = 0; ok && i < kStepperCount; ++i) {
        // Ids run from 1003 for row 0 to 1017 for row 14, which is kLastStepper; OnCommand
        // subtracts kFirstStepper to get the row back.
        ok = steppers[i].Create(kOne, this, kFirstStepper + UINT(i)) &&
             label(value_labels[i], DictText(kStepperKeys[i]), SS_RIGHT | SS_CENTERIMAGE);
    }
    if (!ok) return FALSE;
    // This stepper counts hundredths, so the range is -5.00 to +5.00 stops and one step is half a
    // stop.
    steppers[kExposure].minimum = -500;
    steppers[kExposure].maximum = 500;
    steppers[kExposure].step = 50;
    steppers[kAmount].minimum = 0;
    ok = button(reset_all, DictText(L"IDS_RESETALL"), BS_PUSHBUTTON | BS_NOTIFY, kResetAll);
    for (CSplitLine& line : separators) {
        line.left_margin = line.right_margin = fs->metrics[11];
        ok = ok && line.Create(0, this);
    }
    ok = ok && label(wm_label, DictText(L"IDS_PRESET"), SS_RIGHT | SS_CENTERIMAGE) &&
         button(wm_button, none_text_, BS_PUSHBUTTON | BS_NOTIFY, kWatermarkButton);
    if (!ok) return FALSE;
    titles_[0] = DictText(L"IDS_STEP_GLOBAL");
    titles_[1] = DictText(L"IDS_STEP_WATERMARK");
    SetWndTreeFont(this, TRUE);
    // ResetAll covers the global adjustments only, so the watermark choice is put to None
    // separately.
    wm_choice = 1;
    ResetAll();
    // The name is passed by reference to the same field that ChooseGlobal clears and rewrites. The
    // Select methods therefore finish reading it before they call the Choose methods.
    SelectGlobalPresetByName(params.global_preset, true);
    SelectWatermarkPresetByName(params.watermark_preset, true);
    return TRUE;
}

void CBatchEditParamChild::DestroyChildren() {
    // The temporary preset of the current design and both caches go with the window.
    if (host) {
        // unlink takes a narrow path, hence the conversion. Its result is ignored, because the
        // file is there only if a current design was saved.
        std::string path;
        WideToUtf8((host->TempFolder() + kCurrentDesignFile).c_str(), path);
        ::unlink(path.c_str());
    }
    settings.ClearCaches();
    CD2DBaseWnd::DestroyChildren();
}

// Numbers the presets from kMenuFirstPreset upwards, separately for each map, so id 10 can stand
// for a global preset and for a watermark preset; an id has meaning only together with its map.
// The entries point at presets owned by the managers and must not be used once a manager has
// removed them. Without a host both maps stay empty and the menus offer None alone.
void CBatchEditParamChild::BuildMenus() {
    global_entries.clear();
    wm_entries.clear();
    UINT id = kMenuFirstPreset;
    if (GlobalPresetManager* manager = host ? host->GlobalPresets() : nullptr) {
        // Built-in folders are numbered before the user's. TrackMenu walks the map in id order and
        // relies on this to draw one dividing line between the two sets.
        for (int user = 0; user < 2; ++user)
            for (const auto& [key, folder] : user ? manager->userFolders : manager->officialFolders)
                for (const auto& [name, preset] : folder.presets)
                    global_entries[id++] = {user, folder.name, &preset};
    }
    id = kMenuFirstPreset;
    if (wf::CWFPresetsManager* manager = host ? host->WatermarkPresets() : nullptr) {
        std::vector<CAdjustmentPreset*> sorted;
        manager->presets->GetSortedPresets(sorted);
        for (CAdjustmentPreset* preset : sorted)
            if (const auto* wm = dynamic_cast<const wf::CWFPreset*>(preset)) wm_entries[id++] = wm;
    }
}

// Gives the same ids in the same order as TrackMenu, but flat: separators are left out and a
// global preset is written as folder, backslash, name.
std::vector<std::pair<UINT, std::wstring>> CBatchEditParamChild::MenuItems(bool global) const {
    std::vector<std::pair<UINT, std::wstring>> items{{kMenuNone, none_text_}};
    if (host && host->ImageOpen()) items.push_back({kMenuCurrent, current_text_});
    if (global) {
        for (const auto& [id, entry] : global_entries)
            items.push_back({id, MenuTitle(entry.folder) + L"\\" + MenuTitle(entry.preset->name)});
    } else {
        for (const auto& [id, preset] : wm_entries) items.push_back({id, MenuTitle(preset->name)});
    }
    return items;
}

// Builds the popup from the current maps at each call. A result of 0 stands for a dismissed menu
// or one that could not be created, and both Choose methods ignore it.
UINT CBatchEditParamChild::TrackMenu(bool global) {
    CMenu menu;
    if (!menu.CreatePopupMenu()) return 0;
    const UINT chosen = UINT(global ? global_choice : wm_choice);
    const auto item = [&](CMenu& to, UINT id, const std::wstring& text) {
        to.AppendMenu(MF_STRING | (id == chosen ? MF_CHECKED : 0), id, text.c_str());
    };
    item(menu, kMenuNone, none_text_);
    if (host && host->ImageOpen()) item(menu, kMenuCurrent, current_text_);
    menu.AppendMenu(MF_SEPARATOR);
    if (global) {
        // One submenu per folder: the built-in folders, a separator, the user's.
        int last_user = 0;
        std::wstring last_folder;
        CMenu* sub = nullptr;
        // Keeps the CMenu objects alive while their submenus are being filled. flush detaches the
        // handle when it hangs a submenu into the main menu, because that menu then destroys it; a
        // CMenu still attached would destroy it a second time.
        std::vector<std::unique_ptr<CMenu>> subs;
        const auto flush = [&] {
            if (!sub) return;
            menu.AppendMenu(MF_POPUP, reinterpret_cast<UINT_PTR>(sub->Detach()), MenuTitle(last_folder).c_str());
            sub = nullptr;
        };
        for (const auto& [id, entry] : global_entries) {
            // The owner is compared as well as the name: if the last built-in folder and the first
            // user folder are both called "Portrait", each still gets its own submenu.
            if (!sub || entry.folder != last_folder || entry.is_user != last_user) {
                flush();
                // Comes after flush, so the last built-in folder is already in the menu and lands
                // above the line.
                if (entry.is_user && !last_user) menu.AppendMenu(MF_SEPARATOR);
                subs.push_back(std::make_unique<CMenu>());
                sub = subs.back().get();
                sub->CreatePopupMenu();
                last_folder = entry.folder;
                last_user = entry.is_user;
            }
            item(*sub, id, MenuTitle(entry.preset->name));
        }
        // The loop attaches a submenu only when the next folder begins, so the last one is
        // attached here.
        flush();
    } else {
        for (const auto& [id, preset] : wm_entries) item(menu, id, MenuTitle(preset->name));
    }
    RECT r{};
    (global ? global_button : wm_button).GetWindowRect(&r);
    // TPM_RETURNCMD makes the call return the chosen id instead of sending a command message. The
    // menu's right edge is aligned with the right edge of the button.
    return static_cast<UINT>(
        menu.TrackPopupMenu(TPM_RIGHTALIGN | TPM_RETURNCMD | TPM_VERPOSANIMATION, r.right, r.bottom, this));
}

// Turns a menu id into values, groups and a stored name, applies them to the settings in one
// change and then refreshes the controls from the result. Id 0 and the item already chosen are
// ignored, so picking the same preset again keeps what the steppers have changed since.
void CBatchEditParamChild::ChooseGlobal(UINT item) {
    if (item == 0 || int(item) == global_choice) return;
    params.global_preset.clear();
    GlobalAdjustments values;
    PRESET_GROUPS groups;
    bool auto_wb = false;
    std::wstring text = none_text_;
    if (item == kMenuCurrent && host) {
        // The source is 0 for None, 1 for the editor's current settings and 2 for a preset from
        // the menu.
        global_choice = 2, global_source = 1;
        params.global_preset = kCurrentChoiceName;
        text = current_text_;
        host->CurrentSettings(values);
        GetChangedSettingsGroups(groups, values);
    } else if (item < kMenuFirstPreset) {
        global_choice = int(item), global_source = 0;
        values = BatchEmptyPreset().settings;
        groups = BatchEmptyPreset().groups;
    } else {
        const auto found = global_entries.find(item);
        if (found == global_entries.end()) return;
        const GLOBAL_PRESET_MENU_ENTRY& entry = found->second;
        // Stored without doubled ampersands, in the form that SelectGlobalPresetByName takes
        // apart: the user prefix if needed, the folder, a backslash, the preset name.
        params.global_preset = (entry.is_user ? std::wstring(kUserPresetPrefix) : std::wstring()) + entry.folder +
                               L"\\" + entry.preset->name;
        global_choice = int(item), global_source = 2;
        text = MenuTitle(entry.preset->name);
        values = entry.preset->settings;
        groups = BatchStepperGroups(entry.preset->groups);
        auto_wb = entry.preset->autoWB != 0;
    }
    settings.Change([&](BATCH_EDIT_SETTINGS& s) { SetBatchEditPreset(s.preset, values, groups, auto_wb); });
    global_button.SetWindowText(text);
    RefreshControls();
    PostChange();
}

// Prepares two models, a full one and one for the preview, and hands both to the settings
// together. Both start from the initial frame settings, and None leaves them that way. As in
// ChooseGlobal, id 0 and the present choice are ignored.
void CBatchEditParamChild::ChooseWatermark(UINT item) {
    if (item == 0 || int(item) == wm_choice) return;
    params.watermark_preset.clear();
    wf::WF_SETTINGS full, preview;
    wf::WFInitFrameSettings(full);
    wf::WFInitFrameSettings(preview);
    std::wstring text = none_text_;
    if (item == kMenuCurrent && host) {
        wm_choice = 2, wm_source = 1;
        params.watermark_preset = kCurrentChoiceName;
        text = current_text_;
        const HCURSOR previous = ::SetCursor(::LoadCursor(nullptr, IDC_WAIT));
        // Written anew every time: a file left from an earlier choice holds an older design.
        wf::CWFPreset current;
        current.name = L"WMPRESET_CURRENT";
        host->CurrentWatermark(current.model);
        // Changes only the local model about to be saved, so the file carries no selected layer.
        current.model.layers.selected = -1;
        const std::wstring path = host->TempFolder() + kCurrentDesignFile;
        wf::CWFPreset loaded;
        // The design goes through a file so that both models can be made from a loaded preset by
        // the same call that serves the menu presets. If saving or loading fails, the editor's
        // design is taken directly and serves as full model and preview alike.
        if (current.SaveToFile(path.c_str()) && loaded.LoadFromFile(path.c_str(), FALSE)) {
            wf::CWFPreset::GetModelWithResources(loaded, full, false);
            wf::CWFPreset::GetModelWithResources(loaded, preview, true);
        } else {
            host->CurrentWatermark(full);
            preview = full;
        }
        ::SetCursor(previous);
    } else if (item < kMenuFirstPreset) {
        wm_choice = int(item), wm_source = 0;
        settings.ClearCaches();
    } else {
        const auto found = wm_entries.find(item);
        if (found == wm_entries.end()) return;
        params.watermark_preset = found->second->name;
        wm_choice = int(item), wm_source = 2;
        text = MenuTitle(found->second->name);
        wf::CWFPreset::GetModelWithResources(*found->second, full, false);
        wf::CWFPreset::GetModelWithResources(*found->second, preview, true);
    }
    // The models are moved, not copied, so full and preview must not be read after this.
    settings.Change([&](BATCH_EDIT_SETTINGS& s) {
        s.model = std::move(full);
        s.preview_model = std::move(preview);
    });
    wm_button.SetWindowText(text);
    PostChange();
}

// A name that matches no entry ends in None, and ChooseGlobal then stores an empty name in its
// place.
void CBatchEditParamChild::SelectGlobalPresetByName(const std::wstring& name, bool imageCheck) {
    const bool open = host && host->ImageOpen();
    if ((imageCheck && open) || (name == kCurrentChoiceName && open)) return ChooseGlobal(kMenuCurrent);
    UINT item = kMenuNone;
    std::wstring rest = name;
    const std::wstring prefix = kUserPresetPrefix;
    // compare simply reports a difference when the name is shorter than the prefix, so no length
    // test is needed.
    const int user = rest.compare(0, prefix.size(), prefix) == 0 ? 1 : 0;
    if (user) rest.erase(0, prefix.size());
    const size_t split = rest.find(L'\\');
    // The name is split at its first backslash, so a preset name may contain more of them: "A\B\C"
    // means folder "A" and preset "B\C". A name with an empty folder part is not looked up.
    if (name != kCurrentChoiceName && split != std::wstring::npos && split > 0) {
        const std::wstring folder = rest.substr(0, split), preset = rest.substr(split + 1);
        for (const auto& [id, entry] : global_entries)
            if (entry.is_user == user && SameNoCase(entry.folder, folder) && SameNoCase(entry.preset->name, preset)) {
                item = id;
                break;
            }
    }
    global_choice = 0;  // chosen again even when it is the one shown
    ChooseGlobal(item);
}

// Watermark names have no folder and must match exactly, including case. The name for the current
// design falls back to None when no image is open.
void CBatchEditParamChild::SelectWatermarkPresetByName(const std::wstring& name, bool imageCheck) {
    const bool open = host && host->ImageOpen();
    UINT item = kMenuNone;
    if ((imageCheck && open) || (name == kCurrentChoiceName && open)) {
        item = kMenuCurrent;
    } else if (!name.empty() && name != kCurrentChoiceName) {
        for (const auto& [id, preset] : wm_entries)
            if (preset->name == name) {
                item = id;
                break;
            }
    }
    // 0 is not a menu id, so ChooseWatermark cannot take the item for the present choice and
    // return early. Without this, None at creation would be skipped, as the choice already stands
    // at 1.
    wm_choice = 0;
    ChooseWatermark(item);
}

// Copies the settings into the controls. Only the display is clamped: an exposure of 6.0 gives 600
// and shows as 500, while the settings keep 6.0 until that stepper is used.
void CBatchEditParamChild::RefreshControls() {
    BATCH_EDIT_SETTINGS s;
    settings.Get(s);
    auto_check.SetCheck(s.preset.autoWB ? BST_CHECKED : BST_UNCHECKED);
    const bool enabled = IsWindowEnabled() != FALSE;
    for (int i = 0; i < kStepperCount; ++i) {
        CWinPlayerCtrl& stepper = steppers[i];
        stepper.value = stepper.default_value =
            std::clamp(StepperValue(s.preset.settings, i), stepper.minimum, stepper.maximum);
        // Rows 0 and 1 are temperature and tint, which the user cannot set while automatic white
        // balance is on.
        if (i < 2) stepper.EnableWindow(enabled && !s.preset.autoWB);
        stepper.UpdateButtonStates();
    }
}

// Puts the global adjustments back to the empty preset and shows None. The watermark choice and
// its models are left alone.
void CBatchEditParamChild::ResetAll() {
    global_choice = 1, global_source = 0;
    global_button.SetWindowText(none_text_);
    settings.Change([](BATCH_EDIT_SETTINGS& s) {
        SetBatchEditPreset(s.preset, BatchEmptyPreset().settings, BatchEmptyPreset().groups, false);
    });
    RefreshControls();
    PostChange();
}

// Changes the one field behind this stepper and takes the others from the settings rather than
// from their steppers, so values that were clamped for display are not altered.
void CBatchEditParamChild::OnStepper(int index) {
    settings.Change([&](BATCH_EDIT_SETTINGS& s) {
        GlobalAdjustments values = s.preset.settings;
        SetStepperValue(values, index, steppers[index].value);
        SetBatchEditPreset(s.preset, values, BatchStepperGroups(s.preset.groups), s.preset.autoWB != 0);
    });
    PostChange();
}

void CBatchEditParamChild::OnAuto() {
    // An automatic check box switches its own state before it reports the click, so this is
    // already the new state.
    const bool on = auto_check.GetCheck() == BST_CHECKED;
    const bool enabled = IsWindowEnabled() != FALSE;
    for (int i = 0; i < 2; ++i) {
        steppers[i].EnableWindow(enabled && !on);
        steppers[i].UpdateButtonStates();
    }
    settings.Change([&](BATCH_EDIT_SETTINGS& s) {
        GlobalAdjustments values = s.preset.settings;
        // Switching off puts the two stepper values into the settings; while the box is checked,
        // the stored temperature and tint stay as they are.
        if (!on) {
            SetStepperValue(values, 0, steppers[0].value);
            SetStepperValue(values, 1, steppers[1].value);
        }
        SetBatchEditPreset(s.preset, values, BatchStepperGroups(s.preset.groups), on);
    });
    PostChange();
}

// The dialog is two levels up: content window, pane, dialog. The message is posted, not sent, so
// the dialog handles it after the calling method has finished its work.
void CBatchEditParamChild::PostChange() {
    CWnd* pane = m_hWnd ? GetParent() : nullptr;
    if (CWnd* dialog = pane ? pane->GetParent() : nullptr) dialog->PostMessage(WM_LV_BATCH_PARAMSCHANGED, 0, 0);
}

BOOL CBatchEditParamChild::OnCommand(WPARAM wParam, LPARAM lParam) {
    const UINT id = LOWORD(wParam), code = HIWORD(wParam);
    // Buttons with BS_NOTIFY also report focus changes and double clicks, which go to the base
    // class. A stepper reaches OnStepper only if it reports with the BN_CLICKED code too.
    if (code != BN_CLICKED) return CD2DBaseWnd::OnCommand(wParam, lParam);
    if (id == kGlobalButton) ChooseGlobal(TrackMenu(true));
    else if (id == kWatermarkButton) ChooseWatermark(TrackMenu(false));
    else if (id == kAuto) OnAuto();
    else if (id == kResetAll) ResetAll();
    else if (id >= kFirstStepper && id <= kLastStepper) OnStepper(int(id - kFirstStepper));
    else return CD2DBaseWnd::OnCommand(wParam, lParam);
    return TRUE;
}

void CBatchEditParamChild::OnEnable(BOOL enable) {
    CD2DBaseWnd::OnEnable(enable);
    // The window may be enabled or disabled before its children have been created.
    if (!global_button.m_hWnd) return;
    for (CWnd* w : std::initializer_list<CWnd*>{&global_button, &auto_check, &reset_all, &wm_button})
        w->EnableWindow(enable);
    for (CWinPlayerCtrl& stepper : steppers) {
        stepper.EnableWindow(enable);
        stepper.UpdateButtonStates();
    }
    // The loop above has enabled all steppers; OnAuto now disables temperature and tint again if
    // the box is checked, so it has to come last.
    if (enable) OnAuto();
    PostChange();
}

// Stacks the rows from top to bottom, with y as the running position. It also computes the two
// title bands that OnRender paints, so painting depends on an earlier layout.
void CBatchEditParamChild::LayoutChildren(int cx, int cy, ThemeFontSet* fs) {
    CD2DBaseWnd::LayoutChildren(cx, cy, fs);
    // This button is the last child created, so its handle shows that the others exist too.
    if (!wm_button.m_hWnd) return;
    const int r = fs->metrics[11], g = fs->metrics[4], h = fs->metrics[12], L = fs->metrics[8];
    // cx0 is the left edge of the control column, after margin, label and gap; cw is the width
    // left up to the right margin, at least 1.
    const int W = cx, cx0 = r + L + g, cw = std::max(1, W - 2 * r - L - g);
    const auto place = [](CWnd& w, int x, int y, int width, int height) {
        w.MoveWindow(x, y, std::max(width, 1), std::max(height, 1), TRUE);
    };
    int y = 0;
    bands_[0] = {0, 0, W, h + g};
    y = h + 2 * g;
    place(global_label, r, y, L, h);
    place(global_button, cx0, y, cw, h);
    y += h + g;
    int sep = 0;
    // Each call uses up the next separator. The array holds four and there are four calls below;
    // another call needs a larger array.
    const auto separator = [&] { y = separators[sep++].LayoutAt(y) + g; };
    const auto title = [&](CStaticDef& label) {
        const int width = CalcCtrlTextWidth(&label, nullptr, nullptr, 0);
        place(label, r, y, width, h);
        return width;
    };
    separator();
    const int wb_width = title(wb_title);
    // The check box starts at the control column unless the title reaches past it. With a margin
    // of 10, a label width of 80 and a gap of 5, the column begins at 95; a title 100 wide moves
    // the box to 115.
    const int auto_x = std::max(cx0, r + wb_width + g);
    place(auto_check, auto_x, y, W - r - auto_x, h);
    y += h + g;
    const auto rows = [&](int first, int last) {
        for (int i = first; i <= last; ++i, y += h + g) {
            place(value_labels[i], r, y, L, h);
            place(steppers[i], cx0, y, cw, h);
        }
    };
    rows(0, 1);
    separator();
    title(basic_title);
    y += h + g;
    rows(2, 8);
    separator();
    title(levels_title);
    y += h + g;
    rows(9, 13);
    separator();
    rows(14, 14);
    place(reset_all, cx0, y, cw, h);
    y += h + r;
    bands_[1] = {0, y, W, y + h + g};
    y += h + 2 * g;
    place(wm_label, r, y, L, h);
    place(wm_button, cx0, y, cw, h);
}

void CBatchEditParamChild::OnRender(platform::paint::D2DRenderTarget* dc, int cx, int cy, const RECT* update,
                                    ThemeFontSet* fs, const ThemeColorTable* colors) {
    CD2DBaseWnd::OnRender(dc, cx, cy, update, fs, colors);
    const int r = fs->metrics[11];
    for (int i = 0; i < 2; ++i) {
        const RECT& band = bands_[i];
        brush->SetColor(colors->data[14]);
        dc->FillRectangle({float(band.left), float(band.top), float(band.right), float(band.bottom)}, *brush);
        // The titles are set near the end of CreateChildren; until then the bands are painted
        // without text.
        if (titles_[i].empty()) continue;
        const D2D1_RECT_F area{float(band.left + r), float(band.top), float(band.right - r), float(band.bottom)};
        DrawTextLayoutColor(&title_layouts_[i], dc, titles_[i].c_str(), 6, DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS,
                            &area, &colors->data[15], fs, FALSE);
    }
}

// ---- the pane window ----

CBatchEditParamWnd::CBatchEditParamWnd(CBatchEditSettings& settings, CEditorBatchParams& params)
    : child(settings, params), processor(settings), settings_(settings) {}

BOOL CBatchEditParamWnd::Create(int x, int y, int height, CWnd* parent, UINT id) {
    // The width of 1 is provisional; GetPreferredWidth tells the owner how wide the pane should
    // be.
    return CreateWndEx(kChild | WS_BORDER, WS_EX_CONTROLPARENT, {x, y, x + 1, y + std::max(height, 1)},
                       L"BatchEditParamWnd", parent, id);
}

int CBatchEditParamWnd::GetPreferredWidth(ThemeFontSet* fs) const {
    // The 2 stands for the one-pixel border on the left and right that WS_BORDER adds.
    return 2 + child.GetPreferredWidth(fs) + GetSystemMetrics(SM_CXVSCROLL);
}

BOOL CBatchEditParamWnd::CreateChildren(ThemeFontSet* fs, const ThemeColorTable* colors) {
    if (!CD2DBaseWnd::CreateChildren(fs, colors)) return FALSE;
    if (!child.Create(this, 1000) || !scroll_bar.Create(1, kOne, this, 0xFFFF)) return FALSE;
    // Stays disabled until LayoutChildren finds the content taller than the pane.
    scroll_bar.EnableWindow(FALSE);
    return TRUE;
}

// Gives the content its full preferred height and shifts it up by the scroll position. With
// content 900 high in a pane of 600, the bar is enabled, and position 100 puts the content's top
// at -100. The bar keeps its width even when disabled, so the content does not change width.
void CBatchEditParamWnd::LayoutChildren(int cx, int cy, ThemeFontSet* fs) {
    CD2DBaseWnd::LayoutChildren(cx, cy, fs);
    if (!scroll_bar.m_hWnd) return;
    const int bar = GetSystemMetrics(SM_CXVSCROLL), height = child.GetPreferredHeight(fs);
    scroll_bar.MoveWindow(cx - bar, 0, bar, cy, TRUE);
    scroll_bar.SetScrollRange(0, height, std::max(1, std::min(cy, height)));
    scroll_bar.EnableWindow(cy < height);
    child.MoveWindow(0, -scroll_bar.position, std::max(1, cx - bar), height, TRUE);
}

// Windows sends no enable message to the children of a disabled window, so the content is switched
// explicitly; its own OnEnable then greys the controls. The settings are told as well.
void CBatchEditParamWnd::OnEnable(BOOL enable) {
    CD2DBaseWnd::OnEnable(enable);
    settings_.SetEnabled(enable != FALSE);
    if (child.m_hWnd) child.EnableWindow(enable);
}

// Ignores the message's code and position and reads the bar, which must have updated its position
// before it notifies.
void CBatchEditParamWnd::OnVScroll(UINT, UINT, CWnd*) {
    RECT client{};
    GetClientRect(&client);
    child.MoveWindow(0, -scroll_bar.position, std::max(1, int(client.right) - GetSystemMetrics(SM_CXVSCROLL)),
                     child.GetPreferredHeight(ContextInUse()->font_set), TRUE);
}

BOOL CBatchEditParamWnd::OnMouseWheel(UINT, short delta, CPoint) {
    if (!scroll_bar.IsWindowEnabled()) return FALSE;
    // One wheel notch is 120 and moves three rows; turning the wheel up gives a positive delta and
    // lowers the position. With rows 24 high, a delta of 240 moves by 144. The division is in
    // whole numbers, so a delta under 120 moves nothing.
    scroll_bar.SetScrollPos(scroll_bar.position - delta / 120 * 3 * ContextInUse()->font_set->metrics[12]);
    return TRUE;
}

}  // namespace LVCTRL
