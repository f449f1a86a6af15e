/*
 * Draws the presets of a manager as rows, keeps their selection and turns clicks and menu commands
 * into calls on that manager. ReloadList fills `shown` with the sorted presets that pass the
 * filter and resets `selected`, which has one flag per row and its number of set flags in
 * `selected_count`. The mouse handlers first find the row under the pointer through HoverAt and
 * then act on `hover`; a changed selection goes through SelectionChanged to the preview. Since
 * `shown` holds plain pointers owned elsewhere, commands that alter the presets rebuild the list
 * afterwards.
 */
#include "watermark/ui/preset_list_panel.h"

#include <algorithm>
#include <cmath>

#include "platform/window/menu.h"
#include "ui/framework/dpi_images.h"
#include "ui/framework/message_box.h"
#include "utils/dictionary.h"
#include "utils/text_functions.h"
#include "watermark/ui/preset_preview_panel.h"

namespace WatermarkFrame {

namespace {

using localization::dictionary;

void Tell(const wchar_t* key, UINT icon) { ShowMessageBox(dictionary::LookupText(key), icon, nullptr); }

// The text of a command that opens a dialog.
std::wstring WithEllipsis(const wchar_t* key) { return std::wstring(dictionary::LookupText(key)) + L"\u2026"; }

}  // namespace

// Any one of these settings is enough. A model with all widths at zero still has a frame if its
// type is 1 or its photo has a shape, rounding, outline or shadow.
bool WFModelHasFrame(const WF_SETTINGS& m) {
    const FRAME_SETTINGS& f = m.frame;
    return f.type == 1 || f.top || f.bottom || f.left || f.right || f.photo_shape != 0 || f.roundness != 0 ||
           f.photo_outline_enable || f.shadow_enable;
}

bool WFModelHasWatermarks(const WF_SETTINGS& m) { return !m.layers.items.empty(); }

// Filters 1 and 2 exclude each other's presets: a model with frame and layers passes 0 and 3 only,
// and one with neither passes only 0. Unknown filter values behave like 0.
bool WFPresetPassesFilter(const WF_SETTINGS& m, int filter) {
    const bool frame = WFModelHasFrame(m), marks = WFModelHasWatermarks(m);
    switch (filter) {
        case 1: return frame && !marks;
        case 2: return !frame && marks;
        case 3: return frame && marks;
        default: return true;
    }
}

CPresetsPanel::CPresetsPanel(CWFPresetsManager* presets) : manager(presets) {}

BOOL CPresetsPanel::CreateChildren(ThemeFontSet* fs, const ThemeColorTable* colors) {
    if (!CSubPanel::CreateChildren(fs, colors)) return FALSE;
    ReloadList(true);
    return TRUE;
}

// Rebuilds the rows and always drops the selection, because row numbers mean nothing once the rows
// change; a caller who wants to keep one must find it again by id. With `notify` false the preview
// is not told, so that the caller can select first.
void CPresetsPanel::ReloadList(bool notify) {
    shown.clear();
    if (manager && manager->presets) {
        std::vector<CAdjustmentPreset*> sorted;
        manager->presets->GetSortedPresets(sorted);
        for (CAdjustmentPreset* item : sorted)
            if (auto* preset = dynamic_cast<CWFPreset*>(item); preset && WFPresetPassesFilter(preset->model, filter))
                shown.push_back(preset);
    }
    // Has to match `shown` in length, since the other methods index both with the same row number.
    selected.assign(shown.size(), 0);
    selected_count = 0;
    // A shorter list could leave `hover` past its end, and the double click uses it as an index.
    if (hover >= static_cast<int>(shown.size())) hover = -1;
    UpdateHeight();
    if (notify) SelectionChanged();
}

// The topmost selected row, not the one clicked first; null if nothing is selected.
const CWFPreset* CPresetsPanel::FirstSelected() const {
    for (size_t i = 0; i < shown.size(); ++i)
        if (selected[i]) return shown[i];
    return nullptr;
}

// Row height plus a gap of three scaled pixels. The scale is rounded to whole pixels and is at
// least 1: if ScaleY(100) gives 125 the gap is 3, if it gives 150 the gap is 6.
int CPresetsPanel::RowPitch(ThemeFontSet* fs) const {
    return fs->metrics[3] + 3 * std::max(1, static_cast<int>(std::lrint(fs->ScaleY(100) / 100.0)));
}

int CPresetsPanel::CalcHeight(ThemeFontSet* fs) {
    const int s = std::max(1, static_cast<int>(std::lrint(fs->ScaleY(100) / 100.0)));
    // An empty list stays one row high, which leaves an area to right-click for import and
    // restore.
    if (shown.empty()) return fs->metrics[3];
    // One gap above each row and one below the last: four rows of height 20 at scale 1 need 4 * 23
    // + 3 = 95. The product is formed in 64 bits and capped, so a long list cannot overflow the
    // int.
    return static_cast<int>(std::min<int64_t>(int64_t(shown.size()) * RowPitch(fs) + 3 * s, 0x7FFFFFF));
}

void CPresetsPanel::OnRender(platform::paint::D2DRenderTarget* dc, int cx, int cy, const RECT* update,
                             ThemeFontSet* fs, const ThemeColorTable* colors) {
    CSubPanel::OnRender(dc, cx, cy, update, fs, colors);
    const int s = std::max(1, static_cast<int>(std::lrint(fs->ScaleY(100) / 100.0)));
    const int R = fs->metrics[3], pitch = RowPitch(fs), g6 = fs->ScaleX(6);
    const int dpi = static_cast<int>(ContextInUse()->dpi_x);
    const D2D1_MATRIX_3X2_F saved = dc->GetTransform();
    for (size_t i = 0; i < shown.size(); ++i) {
        // The gap comes before the row, so row 0 starts at 3 * s and not at 0.
        const float y = static_cast<float>(3 * s + int64_t(i) * pitch);
        if (y > cy) break;
        const bool on = selected[i] != 0;
        const D2D1_RECT_F rect{0, y, static_cast<float>(cx), y + R};
        // Selection wins over hover, so a selected row looks the same under the pointer.
        if (on) {
            brush->SetColor(colors->data[24]);
            dc->FillRectangle(rect, *brush);
        } else if (static_cast<int>(i) == hover) {
            brush->SetColor(colors->data[34]);
            dc->FillRectangle(rect, *brush);
        }
        const bool frame = WFModelHasFrame(shown[i]->model), marks = WFModelHasWatermarks(shown[i]->model);
        // A preset with neither part gets no icon, but its name keeps the same indent.
        if (frame || marks) {
            std::wstring icon = frame && marks ? L"preset_wf" : frame ? L"preset_f" : L"preset_w";
            if (on) icon += L"_hot";
            // The icon is drawn at the origin, so the row offset is put in front of the transform
            // in force. Without restoring that transform below, the text and all later rows would
            // be shifted too.
            dc->SetTransform(D2D1::Matrix3x2F::Translation(static_cast<float>(g6), y) * saved);
            icons_.Draw(dc, GetIconImage(icon.c_str()), dpi, R, R, 0);
            dc->SetTransform(saved);
        }
        const D2D1_COLOR_F text_color = colors->data[on ? 47 : 46];
        const D2D1_RECT_F box{static_cast<float>(R + 2 * g6), y, static_cast<float>(cx - g6), y + R};
        DrawTextLayoutColor(&layout_, dc, shown[i]->name.c_str(), 3,
                            DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS | DT_NOPREFIX, &box, &text_color, fs, FALSE);
        if (i > 0) {
            brush->SetColor(colors->data[34]);
            // The separator fills the middle third of the gap. At scale 1 with rows of 20, row 1
            // starts at 26, the gap runs from 23 to 26 and the line from 24 to 25.
            const float line = y - static_cast<float>(2 * s);
            dc->FillRectangle({static_cast<float>(g6), line, static_cast<float>(cx - g6), line + s}, *brush);
        }
    }
}

HRESULT CPresetsPanel::CreateDeviceResources() {
    const HRESULT hr = CSubPanel::CreateDeviceResources();
    return FAILED(hr) ? hr : icons_.CreateResources(effect_context);
}

void CPresetsPanel::DiscardDeviceResources() {
    // Released in the reverse order of creation, the icons before the base class's resources.
    icons_.ReleaseResources();
    CSubPanel::DiscardDeviceResources();
}

void CPresetsPanel::OnMonitorProfileChanged(CWICColorContext* monitor_context) {
    icons_.SetMonitor(monitor_context);
    CSubPanel::OnMonitorProfileChanged(monitor_context);
}

// Sets `hover` to the row at the point, or to -1 outside the client area or with no rows. Dividing
// by the pitch assigns the gap above a row to that row. The strip below the last row would give
// one too many, so it is limited to the last: with four rows at pitch 23, y = 93 gives 4 and
// becomes 3.
void CPresetsPanel::HoverAt(CPoint point) {
    int row = -1;
    if (!shown.empty() && point.x >= 0 && point.y >= 0 && point.x < client_size[0] && point.y < client_size[1])
        row = std::min(static_cast<int>(point.y / RowPitch(ContextInUse()->font_set)),
                       static_cast<int>(shown.size()) - 1);
    if (row != hover) {
        hover = row;
        InvalidateRect(nullptr, FALSE);
    }
}

// Any row outside the list, such as -1, clears the selection. Nothing is repainted here; callers
// follow up with SelectionChanged.
void CPresetsPanel::SelectOnly(int row) {
    std::fill(selected.begin(), selected.end(), 0);
    selected_count = 0;
    if (row >= 0 && row < static_cast<int>(selected.size())) {
        selected[row] = 1;
        selected_count = 1;
    }
}

void CPresetsPanel::SelectionChanged() {
    InvalidateRect(nullptr, FALSE);
    if (preview) preview->UpdateHeight();
}

void CPresetsPanel::OnMouseMove(UINT flags, CPoint point) {
    CSubPanel::OnMouseMove(flags, point);
    HoverAt(point);
}

void CPresetsPanel::OnMouseLeave() {
    CSubPanel::OnMouseLeave();
    if (!shown.empty()) {
        hover = -1;
        InvalidateRect(nullptr, FALSE);
    }
}

void CPresetsPanel::OnLButtonDown(UINT flags, CPoint point) {
    CSubPanel::OnLButtonDown(flags, point);
    SetFocus();
    // Worked out again from the press itself, so the click does not depend on an earlier mouse
    // move.
    HoverAt(point);
    if (hover < 0) {
        SelectOnly(-1);
    } else if (flags & MK_CONTROL) {
        // Flag and count change together. Ctrl-click on the only selected row leaves nothing
        // selected, which is allowed.
        selected[hover] = !selected[hover];
        selected_count += selected[hover] ? 1 : -1;
    } else {
        SelectOnly(hover);
    }
    SelectionChanged();
}

void CPresetsPanel::OnLButtonDblClk(UINT flags, CPoint point) {
    CSubPanel::OnLButtonDblClk(flags, point);
    HoverAt(point);
    if (hover >= 0 && manager) manager->ApplyPreset(shown[hover]->id);
}

void CPresetsPanel::OnRButtonDown(UINT flags, CPoint point) {
    CSubPanel::OnRButtonDown(flags, point);
    HoverAt(point);
    // A right press on a selected row leaves a multiple selection whole, so the menu acts on all
    // of it. A press outside the rows changes nothing either.
    if (hover >= 0 && !selected[hover]) {
        SelectOnly(hover);
        SelectionChanged();
    }
}

void CPresetsPanel::OnRButtonUp(UINT flags, CPoint point) {
    CSubPanel::OnRButtonUp(flags, point);
    CMenu menu;
    if (!menu.CreatePopupMenu()) return;
    // The menu depends on k selected of n rows: Select All needs 1 <= k < n, while Apply, Update
    // and Rename need exactly one. With 2 of 4 selected it offers Select All, Delete, Export,
    // Import and Restore.
    const int k = selected_count, n = static_cast<int>(shown.size());
    if (k >= 1) {
        if (k < n) {
            menu.AppendMenu(MF_STRING, kSelectAll, dictionary::LookupText(L"IDS_SELECT_ALL"));
            menu.AppendMenu(MF_SEPARATOR);
        }
        if (k == 1) {
            menu.AppendMenu(MF_STRING, kApply, dictionary::LookupText(L"IDS_APPLY"));
            menu.AppendMenu(MF_STRING, kUpdate, dictionary::LookupText(L"IDS_UPDATE"));
            menu.AppendMenu(MF_STRING, kRename, WithEllipsis(L"IDS_RENAME").c_str());
        }
        menu.AppendMenu(MF_STRING, kDelete, dictionary::LookupText(L"IDS_DELETE"));
        menu.AppendMenu(MF_SEPARATOR);
        menu.AppendMenu(MF_STRING, kExport, WithEllipsis(L"IDS_EXPORT").c_str());
    }
    menu.AppendMenu(MF_STRING, kImport, WithEllipsis(L"IDS_IMPORT").c_str());
    menu.AppendMenu(MF_SEPARATOR);
    menu.AppendMenu(MF_STRING, kRestore, dictionary::LookupText(L"IDS_PRESET_RESTORE_DEFAULT"));
    POINT screen = point;
    ClientToScreen(&screen);
    if (const UINT id = TrackMenu(menu, screen)) RunCommand(id);
}

// TPM_RETURNCMD makes the call return the chosen id instead of sending a command message, and 0 if
// the menu is dismissed. Being virtual, it lets a subclass choose without a menu on screen.
UINT CPresetsPanel::TrackMenu(CMenu& menu, POINT screen) {
    return menu.TrackPopupMenu(TPM_VERPOSANIMATION | TPM_RETURNCMD, screen.x, screen.y, this);
}

// Guards Update against writing a model with neither frame nor layers into a preset. It tells the
// user itself, also when there is no manager or host, so callers just stop on false.
bool CPresetsPanel::CurrentModelUsable() const {
    const WF_SETTINGS* current = manager && manager->host ? &manager->host->CurrentModel() : nullptr;
    if (current && (WFModelHasFrame(*current) || WFModelHasWatermarks(*current))) return true;
    Tell(L"IDS_MSG_NO_FRAME_NO_WATERMARK", MB_ICONINFORMATION);
    return false;
}

std::vector<UniqueID> CPresetsPanel::SelectedIds() const {
    std::vector<UniqueID> ids;
    for (size_t i = 0; i < shown.size(); ++i)
        if (selected[i]) ids.push_back(shown[i]->id);
    return ids;
}

void CPresetsPanel::RunCommand(UINT id) {
    if (!manager) return;
    const std::vector<UniqueID> ids = SelectedIds();
    const CWFPreset* first = FirstSelected();
    switch (id) {
        case kSelectAll:
            std::fill(selected.begin(), selected.end(), 1);
            selected_count = static_cast<int>(shown.size());
            SelectionChanged();
            break;
        case kApply:
            if (first) manager->ApplyPreset(first->id);
            break;
        case kUpdate: {
            if (!first || !CurrentModelUsable()) break;
            const std::wstring question =
                dictionary::LookupFormat(L"IDS_MSG_UPDATE_PRESET_ASK", {DisplayText(first->name)});
            if (ShowMessageBox(question.c_str(), MB_YESNO | MB_ICONQUESTION, nullptr) == IDYES) {
                // The new content may no longer pass the filter, so the rows are rebuilt and not
                // only repainted.
                manager->UpdatePreset(first->id);
                ReloadList(true);
            }
            break;
        }
        case kRename: {
            if (!first) break;
            // The new name can move the row in the sorted list, so the id is kept to find and
            // select it again after the reload.
            const UniqueID renamed = first->id;
            if (!manager->RenamePreset(renamed)) break;
            ReloadList(false);
            for (size_t i = 0; i < shown.size(); ++i)
                if (shown[i]->id == renamed) SelectOnly(static_cast<int>(i));
            SelectionChanged();
            break;
        }
        case kDelete:
            if (ids.empty() ||
                ShowMessageBox(dictionary::LookupText(L"IDS_MSG_PRESET_DELETE_SELECTED"), MB_YESNO | MB_ICONQUESTION,
                               nullptr) != IDYES)
                break;
            // If nothing was deleted the list is left alone and the selection stays as it was.
            if (manager->DeletePresets(ids) > 0) ReloadList(true);
            break;
        case kExport:
            if (ids.size() == 1) manager->ExportPreset(ids[0]);
            else manager->ExportPresets(ids);
            break;
        case kImport:
            if (manager->ImportPresets() > 0) ReloadList(true);
            break;
        case kRestore:
            if (WFInstallBuiltinPresets(*manager, builtin_folder)) ReloadList(true);
            break;
        default: break;
    }
}

}  // namespace WatermarkFrame
