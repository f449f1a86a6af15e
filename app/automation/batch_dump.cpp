#include "app/automation/batch_dump.h"

#include <mutex>
#include <string>

#include "batch/ui/batch_process_dlg.h"
#include "utils/text_functions.h"

namespace LVCTRL {
namespace {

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

}  // namespace

void WriteBatchDialogState(rapidjson::Writer<rapidjson::StringBuffer>& w, CBatchProcessDlg& dialog) {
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
            w.EndObject();
        }
    }
    w.EndArray();
    w.EndObject();
    w.EndObject();
}

}  // namespace LVCTRL
