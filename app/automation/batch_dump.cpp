/*
 * Writes the batch dialog's state as one JSON object into the caller's writer.
 * WriteBatchDialogState reads the parameters, the preset, the placement and the list from the
 * dialog's own members, and hands over to WriteEditPane when the dialog is a CBatchDlg. Text and
 * Int put out a key together with its value, which keeps the pairs whole that the writer expects
 * inside an object.
 */
#include "app/automation/batch_dump.h"

#include <mutex>
#include <string>

#include "batch/ui/batch_process_dlg.h"
#include "batch/ui/editor_batch_dlg.h"
#include "utils/text_functions.h"

namespace LVCTRL {
namespace {

// The length handed over is that of the UTF-8 bytes, which can exceed the number of wide
// characters: "é" is one character and two bytes.
void Text(rapidjson::Writer<rapidjson::StringBuffer>& w, const char* key, const std::wstring& text) {
    std::string bytes;
    WideToUtf8(text.c_str(), bytes);
    w.Key(key);
    w.String(bytes.c_str(), static_cast<rapidjson::SizeType>(bytes.size()));
}

void Int(rapidjson::Writer<rapidjson::StringBuffer>& w, const char* key, int value) {
    w.Key(key);
    w.Int(value);
}

// The editor's edit pane: its state, both choices, the menus' items and the steppers.
void WriteEditPane(rapidjson::Writer<rapidjson::StringBuffer>& w, CBatchDlg& dialog) {
    CBatchEditParamChild& child = dialog.edit_pane.child;
    w.Key("edit_pane");
    w.StartObject();
    w.Key("enabled");
    w.Bool(dialog.edit_settings.Enabled());
    w.Key("has_edit");
    w.Bool(dialog.edit_settings.HasAnyEdit());
    Int(w, "stamp", static_cast<int>(dialog.edit_settings.Stamp()));
    Int(w, "global_choice", child.global_choice);
    Int(w, "wm_choice", child.wm_choice);
    Text(w, "global_preset", dialog.editor_params->global_preset);
    Text(w, "watermark_preset", dialog.editor_params->watermark_preset);
    for (const bool global : {true, false}) {
        w.Key(global ? "global_items" : "wm_items");
        w.StartArray();
        // The menus are asked for only when the pane has its window; without one both arrays are
        // still written, empty, so a reader finds the same keys.
        if (child.m_hWnd)
            for (const auto& [id, title] : child.MenuItems(global)) {
                w.StartObject();
                Int(w, "id", static_cast<int>(id));
                Text(w, "text", title);
                w.EndObject();
            }
        w.EndArray();
    }
    w.Key("steppers");
    w.StartArray();
    for (const CWinPlayerCtrl& stepper : child.steppers) w.Int(stepper.value);
    w.EndArray();
    w.EndObject();
}

}  // namespace

void WriteBatchDialogState(rapidjson::Writer<rapidjson::StringBuffer>& w, CBatchProcessDlg& dialog) {
    // The parameters are dereferenced whether or not the window exists, so params must be set
    // before this is called.
    const CBatchParams& p = *dialog.params;
    w.StartObject();
    w.Key("open");
    w.Bool(dialog.m_hWnd != nullptr);
    Int(w, "mode", p.mode);
    Int(w, "file_type", p.output.format.file_type);
    Int(w, "quality", p.output.format.quality);
    Int(w, "compression", p.output.format.compression);
    w.Key("bit16");
    w.Bool(p.output.format.bit16);
    Text(w, "color_space", p.output.format.color_space);
    Text(w, "filename", p.output.filename);
    Text(w, "folder", p.output.folder);
    Int(w, "sort", p.sort);
    w.Key("ascending");
    w.Bool(p.ascending);
    std::wstring preset;
    // With no combo window or no selected entry the preset is written as an empty string.
    if (dialog.preset_combo.m_hWnd && dialog.preset_combo.GetCurSel() >= 0)
        dialog.preset_combo.GetLBText(dialog.preset_combo.GetCurSel(), preset);
    Text(w, "preset", preset);
    // The kept place, in 96-DPI pixels: maximized, x, y, width, height.
    w.Key("placement");
    w.StartArray();
    for (const int v : {int(dialog.saved_maximized), dialog.saved_left, dialog.saved_top, dialog.saved_width,
                        dialog.saved_height})
        w.Int(v);
    w.EndArray();
    CFileThumbList& list = dialog.list;
    w.Key("list");
    w.StartObject();
    Int(w, "first_in_view", list.FirstInView());
    Int(w, "last_in_view", list.LastInView());
    w.Key("added_under_progress");
    w.Bool(list.added_under_progress);
    w.Key("items");
    w.StartArray();
    {
        // Held over the whole walk, so that no other holder of the lock changes the order or a
        // thumbnail between the test for an empty one and the reading of its bytes. The inner
        // block releases it before the edit pane is written.
        std::lock_guard<std::recursive_mutex> hold(list.items_lock);
        for (const auto& item : list.items.order) {
            w.StartObject();
            Text(w, "name", item->name);
            w.Key("selected");
            w.Bool(item->selected);
            w.Key("thumbnail");
            w.Bool(!item->thumb.empty());
            Int(w, "width", item->width);
            Int(w, "height", item->height);
            // The thumbnail's mean level of its colour bytes (-1 without one): a preview
            // effect shows in it.
            long long sum = 0;
            // Four bytes make a pixel; the first three are added and the fourth is left out. Two
            // pixels of 10, 20, 30 and 40, 50, 60 give the sum 210, and 210 / (3 * 2) is the level
            // 35.
            for (size_t i = 0; i < item->thumb.size(); i += 4) sum += item->thumb[i] + item->thumb[i + 1] + item->thumb[i + 2];
            // The test for an empty thumbnail also keeps the division from having zero pixels.
            Int(w, "thumb_level", item->thumb.empty() ? -1 : static_cast<int>(sum / (3 * (long long)(item->thumb.size() / 4))));
            w.EndObject();
        }
    }
    w.EndArray();
    w.EndObject();
    // A dialog that is not a CBatchDlg gives null here, and the "edit_pane" key is then absent.
    if (auto* editor = dynamic_cast<CBatchDlg*>(&dialog)) WriteEditPane(w, *editor);
    w.EndObject();
}

}  // namespace LVCTRL
