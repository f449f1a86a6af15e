/*
 * Answers text requests about the running editor, each with one JSON text: a dump of what is on
 * screen and in the document, a plain ok, or an error. The first word of a request picks the
 * action and the rest of the line is its argument. The dump is built by helpers that share one
 * rapidjson writer, so each must close what it opens, and several write their keys straight into
 * the object their caller has open. Posted commands, closing, dialog buttons and the metadata
 * dialog are only queued before the answer goes out, so their effect shows in a later dump.
 * Windows are touched directly, which ties the code to the GUI thread.
 */
#include "app/automation/automation_commands.h"

#include "app/automation/batch_dump.h"

#include <QApplication>
#include <QMenu>
#include <QTimer>
#include <QToolTip>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>

#include "app/shell/editor_app.h"
#include "app/shell/main_wnd.h"
#include "app/toolset/tool_set_tools.h"
#include "editor/presets/preset_thumbnail.h"
#include "imageview/image_wnd.h"
#include "ui/controls/scroll_wnd.h"
#include "platform/window/dialog.h"
#include "platform/window/native_path.h"
#include "platform/window/ui_loop.h"
#include "platform/window/screen_capture.h"
#include "ui/controls/window_dump.h"
#include "ui/framework/message_box.h"
#include "utils/text_functions.h"
#include "utils/xml_file.h"
#include "watermark/ui/wf_history_panel.h"
#include "watermark/wf_model_xml.h"

namespace LVCTRL {

namespace {

using Writer = rapidjson::Writer<rapidjson::StringBuffer>;

// Passing c_str() ends the text at the first null character; anything behind an embedded null is
// left out.
std::string Utf8(const std::wstring& text) {
    std::string out;
    WideToUtf8(text.c_str(), out);
    return out;
}

// A digest of a mask region's placement and values (FNV-1a), "" without a region: what
// a test compares across undo and redo.
std::string RegionDigest(const CSelectedRegion* region) {
    if (!region || !region->IsValid()) return {};
    // Word-wise: a dump must stay quick with a mask of a whole 24-MP photo.
    uint64_t h = 1469598103934665603ull;
    // Xor first, then a multiplication that wraps at 64 bits, so the result depends on the order
    // of the values as well as on the values.
    const auto mix = [&h](uint64_t v) { h = (h ^ v) * 1099511628211ull; };
    // Position and size go in before the pixels, so the same mask moved by one pixel is fed
    // different values. The casts give a negative position a fixed 32-bit form: -1 is mixed as
    // 4294967295.
    mix(uint32_t(region->x)), mix(uint32_t(region->y)), mix(uint32_t(region->mask.width)),
        mix(uint32_t(region->mask.height));
    // Two bytes are read for each mask pixel. Rows are fetched one by one through GetPixelPtr, so
    // bytes between the end of one row and the start of the next do not enter the digest.
    const size_t bytes = size_t(region->mask.width) * 2;
    for (int y = 0; y < region->mask.height; ++y) {
        const unsigned char* row = region->mask.GetPixelPtr(0, y);
        size_t i = 0;
        // memcpy reads eight bytes without asking for an aligned address. A row 5 pixels wide has
        // 10 bytes: one word here, then the last two bytes singly in the loop below.
        for (uint64_t word; i + 8 <= bytes; i += 8) std::memcpy(&word, row + i, 8), mix(word);
        for (; i < bytes; ++i) mix(row[i]);
    }
    // Sixteen digits and the terminator. The leading zeros are kept, so digests have one length
    // and compare as plain text.
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(h));
    return text;
}

// FNV-1a of the bytes, as 16 hex digits.
std::string BytesDigest(const uint8_t* bytes, size_t size) {
    uint64_t h = 1469598103934665603ull;
    // Mixes byte by byte, unlike RegionDigest, so the two give different results for the same data
    // and must not be compared with each other. With size 0 the start value itself is printed, not
    // an empty text.
    for (size_t i = 0; i < size; ++i) h = (h ^ bytes[i]) * 1099511628211ull;
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(h));
    return text;
}

// A digest of the picture the left panel's histogram shows.
std::string PictureDigest(const HistogramPicture& picture) { return BytesDigest(picture.pixels, sizeof picture.pixels); }

// Writes a key and its value, so the writer must be inside an object. The length is passed along,
// which keeps a value with a null byte whole.
void String(Writer& w, const char* key, const std::string& value) {
    w.Key(key);
    w.String(value.c_str(), static_cast<rapidjson::SizeType>(value.size()));
}

// Writes one menu as an array and calls itself for submenus. A null menu gives an empty array,
// because the loop condition tests the pointer first. Each position gets one entry, separators
// included, so an entry's index is its position in the menu.
void Menu(Writer& w, CMenu* menu) {
    w.StartArray();
    for (int i = 0; menu && i < menu->GetMenuItemCount(); ++i) {
        const UINT state = menu->GetMenuState(static_cast<UINT>(i), MF_BYPOSITION);
        CMenu* sub = menu->GetSubMenu(i);
        w.StartObject();
        // A submenu's state carries its item count in the high byte, which can look like
        // the separator flag.
        if (!sub && (state & MF_SEPARATOR)) {
            w.Key("separator");
            w.Bool(true);
            w.EndObject();
            continue;
        }
        std::wstring text;
        menu->GetMenuString(static_cast<UINT>(i), text, MF_BYPOSITION);
        String(w, "text", Utf8(text));
        w.Key("id");
        w.Int(static_cast<int>(menu->GetMenuItemID(i)));
        w.Key("enabled");
        // Either flag, greyed or disabled, makes the item count as not enabled.
        w.Bool(!(state & (MF_GRAYED | MF_DISABLED)));
        w.Key("checked");
        w.Bool((state & MF_CHECKED) != 0);
        if (sub) {
            w.Key("items");
            Menu(w, sub);
        }
        w.EndObject();
    }
    w.EndArray();
}

void Menus(Writer& w, CMainWnd& wnd) {
    w.StartArray();
    CMenu& bar = wnd.menus.bar;
    for (int i = 0; i < bar.GetMenuItemCount(); ++i) {
        // SendMessage returns only after the handler has run, so the texts and states that Menu
        // reads below are the ones just set. A posted message would be handled after they had been
        // written. A bar entry without a popup skips this and gets an empty item list.
        CMenu* popup = bar.GetSubMenu(i);
        // As a user opening it sees it: its items are set when it opens.
        if (popup) wnd.SendMessage(WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(popup->GetSafeHmenu()), i);
        // Submenus directly below the popup get the message as well. Anything deeper is written by
        // Menu as it stands.
        for (int k = 0; popup && k < popup->GetMenuItemCount(); ++k)
            if (CMenu* sub = popup->GetSubMenu(k))
                wnd.SendMessage(WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(sub->GetSafeHmenu()), k);
        std::wstring title;
        bar.GetMenuString(static_cast<UINT>(i), title, MF_BYPOSITION);
        w.StartObject();
        String(w, "text", Utf8(title));
        w.Key("items");
        Menu(w, popup);
        w.EndObject();
    }
    w.EndArray();
}

// The innermost modal dialog, or null while none runs.
CDialog* ModalDialog(CZNLumivueApp& app) {
    // The owner reported for a null window is taken as the dialog. Null or the main window means
    // that none runs, and the cast turns an owner of another class into null too.
    CWnd* owner = platform::window::DialogOwner(nullptr);
    if (!owner || owner == app.main_wnd) return nullptr;
    return dynamic_cast<CDialog*>(owner);
}

// A point of the preset panel on the screen, where a real pointer would click it.
void ScreenPoint(Writer& w, CPresetPanel& panel, const RECT& r) {
    // Takes the middle of the rectangle: left 10, top 20, right 110, bottom 40 gives (60, 30). The
    // two keys go into the object the caller has open. Before the panel has a window the point
    // stays in panel coordinates.
    POINT c{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    if (panel.m_hWnd) panel.ClientToScreen(&c);
    w.Key("x");
    w.Int(c.x);
    w.Key("y");
    w.Int(c.y);
}

// Whether a part of the panel shows in its scrolling host and on screen.
bool VisibleInPanel(CPresetPanel& panel, const RECT& r) {
    // Only the vertical extent is compared. The rectangle is in panel coordinates, so both edges
    // are converted to the screen before they meet the window rectangle of the scrolling host, or
    // of the panel when there is no host.
    if (!panel.m_hWnd || !panel.IsWindowVisible()) return false;
    POINT top{0, r.top}, bottom{0, r.bottom};
    panel.ClientToScreen(&top);
    panel.ClientToScreen(&bottom);
    RECT view{};
    if (panel.scrollHost && panel.scrollHost->m_hWnd)
        panel.scrollHost->GetWindowRect(&view);
    else
        panel.GetWindowRect(&view);
    // Partly visible is enough, but touching is not: with a view from 100 to 500, an item from 490
    // to 530 is visible and one from 500 to 540 is not.
    return top.y < view.bottom && bottom.y > view.top;
}

// The preset panel: the open folder (empty: the folder list), its rows or thumbnails,
// and whether each thumbnail is ready for the current photo.
void PresetPanel(Writer& w, CPresetPanel& panel) {
    w.StartObject();
    String(w, "folder", Utf8(panel.folderName));
    w.Key("columns");
    w.Int(panel.columns);
    w.Key("source_image_number");
    w.Int(panel.sourceImageNumber);
    w.Key("folders");
    w.StartArray();
    // Official folders come first, then the user's, in one array. The entries do not say which of
    // the two maps they came from.
    for (auto* map : {&panel.manager->officialFolders, &panel.manager->userFolders})
        for (auto& [key, folder] : *map) {
            w.StartObject();
            String(w, "name", Utf8(key));
            ScreenPoint(w, panel, folder.rowRect);
            w.EndObject();
        }
    w.EndArray();
    w.Key("items");
    w.StartArray();
    // While the folder list itself is showing there is no open folder, and the array stays empty.
    if (GlobalPresetFolder* folder = panel.OpenedFolder())
        for (auto& [key, preset] : folder->presets) {
            LISTITEM_PRESET& item = *preset.listItem;
            w.StartObject();
            String(w, "name", Utf8(key));
            ScreenPoint(w, panel, item.itemRect);
            w.Key("selected");
            w.Bool(item.selected != 0);
            // Stays false when the read lock is not obtained within the wait, so false can mean a
            // busy thumbnail as well as an outdated one. A reader should ask again before it
            // concludes anything.
            bool ready = false;
            if (item.lock.LockRead(kThumbnailLockWaitMs) == 0) {
                // All three must agree: a bitmap made for an earlier photo fails on the image
                // number, one made for another thumbnail size on its width or height. They are
                // read under one lock so that they belong together.
                ready = item.sourceImageNumber == panel.sourceImageNumber && item.bitmapWidth == panel.thumbWidth &&
                        item.bitmapHeight == panel.thumbHeight;
                item.lock.UnlockRead();
            }
            w.Key("ready");
            w.Bool(ready);
            w.Key("visible");
            w.Bool(VisibleInPanel(panel, item.itemRect));
            w.EndObject();
        }
    w.EndArray();
    w.EndObject();
}

// A history's rows (text and value) and its current row (-1 without a list).
void HistoryList(Writer& w, const ISingleSelectList* list) {
    // Serves the edit history and the watermark history alike. It writes its two keys into the
    // caller's open object, so it can be used only once in each object. State passes null while no
    // photo is open.
    w.Key("history");
    w.StartArray();
    for (int64_t i = 0; list && i < list->GetCount(); ++i) {
        std::wstring text, value;
        list->GetItem(i)->GetText(text);
        list->GetItem(i)->GetValueText(value);
        w.StartObject();
        String(w, "text", Utf8(text));
        String(w, "value", Utf8(value));
        w.EndObject();
    }
    w.EndArray();
    w.Key("history_index");
    w.Int(list ? static_cast<int>(list->GetCurrentIndex()) : -1);
}

void Rect(Writer& w, const char* key, const WatermarkFrame::WF_RECT& r) {
    w.Key(key);
    w.StartArray();
    for (int v : {r.x, r.y, r.w, r.h}) w.Int(v);
    w.EndArray();
}

// What the canvas offers for editing, in client pixels: each layer's turned quadrilateral,
// its icons and handles, what the pointer is over, the drag and the snap guides (output
// pixels; the output's top-left in the client is "origin").
void CanvasEditing(Writer& w, const WatermarkFrame::CWFCanvas& canvas, int selected) {
    // The keys go into the "canvas" object that Watermark has open. The layers are written in the
    // canvas's own order, without a name or number for each.
    w.Key("selected");
    w.Int(selected);
    w.Key("origin");
    w.StartArray();
    w.Int(canvas.OutputOrigin().x);
    w.Int(canvas.OutputOrigin().y);
    w.EndArray();
    w.Key("layers");
    w.StartArray();
    for (const WatermarkFrame::WM_LAYER_GEOMETRY& g : canvas.Geometries()) {
        w.StartObject();
        w.Key("quad");
        w.StartArray();
        for (const auto& corner : g.corners) {
            w.StartArray();
            w.Double(corner[0]);
            w.Double(corner[1]);
            w.EndArray();
        }
        w.EndArray();
        w.Key("centre");
        w.StartArray();
        w.Double(g.cx);
        w.Double(g.cy);
        w.EndArray();
        Rect(w, "zoom_icon", g.zoom_icon);
        Rect(w, "rotate_icon", g.rotate_icon);
        Rect(w, "anchor_handle", g.anchor_handle);
        Rect(w, "marker_handle", g.marker_handle);
        Rect(w, "rect", g.rect);
        w.Key("angle_zero");
        w.Bool(g.angle_zero != 0);
        w.EndObject();
    }
    w.EndArray();
    const WatermarkFrame::WF_SNAP_GUIDES& guides = canvas.Guides();
    // Each row becomes one integer key in the loop below, so another number needs only another
    // row. The keys must differ from those already written to the same object.
    const std::pair<const char*, int> numbers[] = {
        {"hovered_layer", canvas.HoveredLayer()}, {"hovered_part", canvas.HoveredPart()},
        {"drag_mode", canvas.DragMode()},         {"snapped_x", guides.snapped_x},
        {"snapped_y", guides.snapped_y},          {"guide_x", guides.x},
        {"guide_top", guides.top},                {"guide_bottom", guides.bottom},
        {"guide_y", guides.y},                    {"guide_left", guides.left},
        {"guide_right", guides.right}};
    for (const auto& [key, value] : numbers) {
        w.Key(key);
        w.Int(value);
    }
}

// The watermark history's rows, the current design as its XML and what the canvas shows.
void Watermark(Writer& w, CZNLumivueApp& app) {
    const CEditorDocument& doc = *app.document;
    const WatermarkFrame::CHistory& history = doc.wm_history;
    w.Key("watermark");
    w.StartObject();
    HistoryList(w, &history);
    w.Key("operations");
    w.StartArray();
    // Runs over the same history as HistoryList above, so entry i is the operation of row i.
    for (int64_t i = 0; i < history.GetCount(); ++i) w.Int(history.GetRecord(i)->operation);
    w.EndArray();
    TiXmlElement root("watermark_model");
    WatermarkFrame::WFModelWriteXml(history.current, &root);
    TiXmlPrinter printer;
    // Stream printing leaves out line breaks and indentation, so the model is one compact string
    // in the JSON.
    printer.SetStreamPrinting();
    root.Accept(&printer);
    String(w, "model_xml", printer.CStr());
    // What Save As writes at the photo's own size, and the values kept between runs.
    int framed_w = doc.develop_source ? doc.develop_source->width : 0;
    int framed_h = doc.develop_source ? doc.develop_source->height : 0;
    // The two variables go in as the photo's size and are read afterwards as the framed size.
    // Without a photo both go in as 0.
    WatermarkFrame::WFGetFramedSize(framed_w, framed_h);
    w.Key("framed_size");
    w.StartArray();
    w.Int(framed_w);
    w.Int(framed_h);
    w.EndArray();
    String(w, "last_frame_image_folder", Utf8(app.settings.editor.lastFrameImageFolder));
    w.Key("shadow_values");
    w.StartArray();
    for (int value : app.settings.editor.shadowSliders) w.Int(value);
    w.EndArray();
    // Layer texts, the last watermark image folder and the canvas are written only with a main
    // window. Without one these keys are absent rather than null, so a reader has to test for
    // them.
    if (app.main_window) {
        // Each layer's text as the canvas draws it: the tokens expanded for the photo.
        const auto& info = app.main_window->left_panel.watermark.preview.file_info;
        std::vector<WatermarkFrame::WATERMARK_LAYER> shown;
        // The result goes to a separate list, and the design in the history keeps its tokens. Null
        // is passed while no file information is there.
        WatermarkFrame::WFPrepareWatermarkLayers(history.current.layers, shown, info ? &*info : nullptr);
        w.Key("layer_texts");
        w.StartArray();
        for (const WatermarkFrame::WATERMARK_LAYER& layer : shown) {
            const std::string text = Utf8(layer.text);
            w.String(text.c_str(), static_cast<rapidjson::SizeType>(text.size()));
        }
        w.EndArray();
        String(w, "last_wm_image_folder", Utf8(app.settings.editor.lastWatermarkImageFolder));
        const WatermarkFrame::CWFCanvas& canvas = app.main_window->wm_canvas;
        // Copied once, so the size above the layout and the numbers below it come from the same
        // moment.
        const WatermarkFrame::WF_CANVAS_STATUS status = canvas.Status();
        w.Key("canvas");
        w.StartObject();
        w.Key("shown");
        w.Bool(canvas.m_hWnd && canvas.IsWindowVisible());
        w.Key("photo");
        w.StartArray();
        w.Int(canvas.WorkingPhoto().width);
        w.Int(canvas.WorkingPhoto().height);
        w.EndArray();
        w.Key("picture");
        w.StartArray();
        w.Int(status.width);
        w.Int(status.height);
        w.EndArray();
        const WatermarkFrame::FRAME_LAYOUT& layout = canvas.Layout();
        w.Key("layout");
        w.StartArray();
        w.Int(layout.width);
        w.Int(layout.height);
        w.EndArray();
        const std::pair<const char*, int64_t> numbers[] = {
            {"frame_quality", status.frame_quality}, {"wm_quality", status.wm_quality},
            {"frame_version", status.frame_version}, {"wm_version", status.wm_version},
            {"renders", int64_t(status.renders)},    {"sharp_renders", int64_t(status.sharp_renders)},
            {"failed_renders", int64_t(status.failed_renders)}};
        for (const auto& [key, value] : numbers) {
            w.Key(key);
            w.Int64(value);
        }
        CanvasEditing(w, canvas, history.current.layers.selected);
        w.EndObject();
    }
    w.EndObject();
}

// The folder strip of the bottom panel: folder, history, status line, paints and per cell
// the name (bytes), selection, thumbnail and screen rectangle.
void Browser(Writer& w, CPhotoBrowser& browser) {
    CFolderPhotoList& strip = browser.strip;
    const CFolderPhotoListModel& model = strip.Model();
    w.StartObject();
    String(w, "folder", Utf8(model.CurrentFolder()));
    w.Key("history");
    w.StartArray();
    for (const HISTORY_ITEM& entry : model.History()) {
        const std::string bytes = Utf8(entry.folder);
        w.String(bytes.c_str(), static_cast<rapidjson::SizeType>(bytes.size()));
    }
    w.EndArray();
    w.Key("history_position");
    w.Int64(model.HistoryPosition());
    String(w, "status", Utf8(browser.StatusText()));
    w.Key("paints");
    w.Uint64(strip.Paints());
    w.Key("first_visible");
    w.Int64(strip.FirstVisible());
    w.Key("anchor");
    w.Int64(model.AnchorIndex());
    w.Key("watching");
    w.Bool(strip.Watching());
    w.Key("thumbnail_bytes");
    w.Uint64(strip.ThumbnailBytes());
    // Steady-clock milliseconds (the clock of Python's time.monotonic); -1 until it happened.
    const auto& times = strip.PaintTimes();
    // Pairs each key with its moment. A default-made time_point is the clock's epoch and marks an
    // event still to come; a moment 2.5 seconds after the epoch is written as 2500.0.
    const std::pair<const char*, std::chrono::steady_clock::time_point> moments[] = {
        {"folder_change_ms", times.change}, {"first_cells_ms", times.cells}, {"first_thumbnails_ms", times.thumbnails}};
    for (const auto& [key, moment] : moments) {
        w.Key(key);
        w.Double(moment == std::chrono::steady_clock::time_point{}
                     ? -1.0
                     : std::chrono::duration<double, std::milli>(moment.time_since_epoch()).count());
    }
    w.Key("back_enabled");
    // A button without a window counts as disabled, so the key is there in either case.
    w.Bool(browser.back_button.m_hWnd && browser.back_button.IsWindowEnabled());
    w.Key("forward_enabled");
    w.Bool(browser.forward_button.m_hWnd && browser.forward_button.IsWindowEnabled());
    w.Key("items");
    w.StartArray();
    const auto& items = model.Items();
    // The index is needed as well as the item, because CellRect below is asked by position.
    for (size_t i = 0; i < items.size(); ++i) {
        const LISTITEM& item = *items[i];
        w.StartObject();
        String(w, "name", Utf8(item.name));
        w.Key("kind");
        w.Int(item.kind);
        w.Key("selected");
        w.Bool(item.selected != 0);
        w.Key("thumbnail");
        w.Bool(item.thumbnail != nullptr);
        // Hashes the thumbnail's pixel bytes, or gives "" without a thumbnail. This happens for
        // each item on each dump, so the cost grows with the folder.
        String(w, "thumbnail_digest", item.thumbnail ? BytesDigest(item.thumbnail->bgra.data(), item.thumbnail->bgra.size()) : std::string());
        w.Key("current");
        // Compares addresses, not names, so just the one item object that the model holds as
        // current matches.
        w.Bool(&item == model.CurrentFileItem());
        // The cell is in strip coordinates until ClientToScreen moves it. The four numbers are
        // left, top, width and height: left 100 and right 220 give a width of 120.
        RECT r = strip.CellRect(static_cast<std::ptrdiff_t>(i));
        if (strip.m_hWnd) strip.ClientToScreen(&r);
        w.Key("screen");
        w.StartArray();
        for (const int v : {int(r.left), int(r.top), int(r.right - r.left), int(r.bottom - r.top)}) w.Int(v);
        w.EndArray();
        w.EndObject();
    }
    w.EndArray();
    w.EndObject();
}

void State(Writer& w, CZNLumivueApp& app) {
    w.StartObject();
    const CEditorDocument& doc = *app.document;
    w.Key("edit_step");
    w.Int(doc.edit_step);
    w.Key("modified");
    w.Bool(doc.modified);
    // Without an open photo the path is an empty string; the key is still written.
    String(w, "open_file", Utf8(doc.IsOpen() ? doc.Path() : std::wstring()));
    HistoryList(w, doc.IsOpen() ? &doc.history : nullptr);
    Watermark(w, app);
    const EDIT_STATE& edit = doc.history.current_state;
    w.Key("masks");
    w.StartArray();
    for (const MASK_ITEM& mask : edit.masks) {
        w.StartObject();
        w.Key("number");
        w.Int(mask.number);
        // A mask may have no name object and no region. The first is written as an empty name, the
        // second as false with an empty digest.
        String(w, "name", Utf8(mask.name ? *mask.name : std::wstring()));
        w.Key("shown");
        w.Bool(mask.shown != 0);
        w.Key("region");
        w.Bool(mask.region && mask.region->IsValid());
        String(w, "region_digest", RegionDigest(mask.region.get()));
        w.EndObject();
    }
    w.EndArray();
    w.Key("current_mask");
    w.Int(edit.current_mask);
    w.Key("image");
    w.StartObject();
    w.Key("width");
    w.Int(doc.develop_source ? doc.develop_source->width : 0);
    w.Key("height");
    w.Int(doc.develop_source ? doc.develop_source->height : 0);
    w.Key("temp");
    w.Int(doc.settings.temp);
    w.Key("tint");
    w.Int(doc.settings.tint);
    w.Key("exposure");
    w.Double(doc.settings.exposure);
    w.EndObject();
    w.Key("open_requests");
    w.StartArray();
    for (const std::wstring& path : app.open_requests) {
        const std::string bytes = Utf8(path);
        w.String(bytes.c_str(), static_cast<rapidjson::SizeType>(bytes.size()));
    }
    w.EndArray();
    w.Key("main_view_paints");
    w.Uint64(app.main_window ? app.main_window->MainViewPaints() : 0);
    w.Key("tool_states");
    w.StartObject();
    // JSON object keys must be text, so the numeric tool id is written as its decimal digits, for
    // example "123".
    for (const auto& [id, on] : app.tool_states) {
        const std::string key = std::to_string(id);
        w.Key(key.c_str());
        w.Int(on);
    }
    w.EndObject();
    // What the retouching tools hold: the clone tool's pick mode (Ctrl seen), source
    // and mode, and the liquify tool's stored states.
    w.Key("retouch");
    w.StartObject();
    // Without a tool set "retouch" stays an empty object.
    if (app.tool_set) {
        const IMGWND_TOOL::CCloneTool& clone = app.tool_set->GetTools().clone;
        w.Key("clone_picking");
        w.Bool(clone.picking != 0);
        w.Key("clone_source");
        w.StartArray();
        w.Int(clone.source.x);
        w.Int(clone.source.y);
        w.EndArray();
        w.Key("clone_heal");
        w.Bool(clone.mode == IMGWND_TOOL::CLONE_MODE_HEAL);
        w.Key("liquify_states");
        w.Uint64(app.tool_set->LiquifyStates());
    }
    w.EndObject();
    w.Key("maximized");
    w.Bool(app.main_wnd && app.main_wnd->m_hWnd && app.main_wnd->IsZoomed());
    w.Key("panel_docked");
    w.StartArray();
    for (bool docked : app.settings.editor.panelDocked) w.Bool(docked);
    w.EndArray();
    w.Key("bottom_panel_height");
    w.Int(app.settings.editor.bottomPanelHeight);
    w.Key("right_panel_width");
    w.Int(app.settings.editor.rightPanelWidth);
    w.Key("tips_shown");
    w.Bool(app.TipsShown());
    w.Key("accelerators");
    w.Int(static_cast<int>(app.accelerators.size()));
    // From here to the browser, each key is written only while the main window object exists. Some
    // inside need still more: the photo's corners need a view with a window and a picture.
    if (app.main_window) {
        // Frames the main image window has shown since it was made (a benchmark counts them).
        w.Key("main_view_frames");
        const CImageWnd* view = app.main_window->MainImageWnd();
        w.Int(view ? view->frames_rendered.load() : 0);
        // Where the photo lies on the screen: its corners (0, 0) and (width, height), so a
        // real pointer can aim at an image pixel.
        if (view && view->m_hWnd && view->GetDisplayImage()) {
            double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
            view->ImageToClient(0, 0, &x0, &y0);
            view->ImageToClient(view->image_width, view->image_height, &x1, &y1);
            // Rounds to the nearest pixel. A plain cast would cut towards zero and shift points
            // left of or above the window the wrong way: -0.6 becomes -1 here but would become 0.
            POINT a{int(std::lrint(x0)), int(std::lrint(y0))}, b{int(std::lrint(x1)), int(std::lrint(y1))};
            view->ClientToScreen(&a);
            view->ClientToScreen(&b);
            w.Key("main_view_photo");
            w.StartArray();
            // Two corners, not a position and a size as in the browser's "screen" entries. They
            // may lie outside the window when the photo is larger than the view.
            for (const int v : {int(a.x), int(a.y), int(b.x), int(b.y)}) w.Int(v);
            w.EndArray();
        }
        // The main image window's zoom and scroll, as the hand and zoom tool leave them.
        if (view) {
            w.Key("main_view");
            w.StartObject();
            w.Key("zoom_mode");
            w.Int(view->zoom_mode);
            w.Key("step_index");
            w.Int(view->step_index);
            w.Key("scale");
            w.Double(view->scale);
            w.Key("scroll_x");
            w.Int(view->scroll_x);
            w.Key("scroll_y");
            w.Int(view->scroll_y);
            // Reduced copies made so far: each reads the whole photo.
            w.Key("reductions");
            w.Int(view->rescales_finished.load());
            w.EndObject();
        }
        // The pixel readout under the current step's histogram: W H R G B / X Y H S L.
        CLeftPanel& left = app.main_window->left_panel;
        // Step 1 reads the regional panel. Any other value of edit_step reads the global one.
        const CHistogramInfoSubPanel& readout =
            (doc.edit_step == 1 ? left.regional.histogram : left.global.histogram).sub_panel;
        w.Key("pixel_readout");
        w.StartArray();
        for (const std::wstring& text : readout.values) {
            const std::string bytes = Utf8(text);
            w.String(bytes.c_str(), static_cast<rapidjson::SizeType>(bytes.size()));
        }
        w.EndArray();
        // The global step's histogram as shown, and how many live frames were counted.
        String(w, "histogram_digest", PictureDigest(app.main_window->left_panel.global.histogram.sub_panel.histogram.Picture()));
        w.Key("live_histograms");
        w.Int(app.live_histogram.MadeCount());
        w.Key("presets");
        PresetPanel(w, app.main_window->left_panel.global.presets);
        w.Key("browser");
        Browser(w, app.main_window->bottom_panel.browser);
    }
    w.EndObject();
}

std::string Dump(CZNLumivueApp& app) {
    rapidjson::StringBuffer buffer;
    Writer w(buffer);
    w.StartObject();
    w.Key("window");
    if (app.main_window && app.main_window->m_hWnd) {
        // The tree is taken before Menus runs, so it shows the windows as they were before the
        // menu messages were handled.
        const std::string tree = WindowTreeJson(app.main_window.get(), nullptr);
        // The text is JSON already, and RawValue inserts it without escaping. rapidjson does not
        // check it, so it has to be one complete object or the whole dump becomes unreadable.
        w.RawValue(tree.c_str(), tree.size(), rapidjson::kObjectType);
        w.Key("menus");
        // Sends messages to the window, so a dump is not a pure read: the handlers that fill the
        // menus run inside it, and the state further down is read after them.
        Menus(w, *app.main_window);
    } else {
        w.Null();
    }
    w.Key("dialog");
    if (CDialog* dialog = ModalDialog(app)) {
        w.StartObject();
        String(w, "title", Utf8(dialog->GetWindowText()));
        // Only a message box gets this key; other dialogs show their texts in the tree.
        if (auto* box = dynamic_cast<CMessageBox*>(dialog)) String(w, "message", Utf8(box->message));
        const std::string tree = WindowTreeJson(dialog, nullptr);
        w.Key("tree");
        w.RawValue(tree.c_str(), tree.size(), rapidjson::kObjectType);
        w.EndObject();
    } else {
        w.Null();
    }
    // The menu that is open on the screen (a click on a title opens it), as it shows.
    w.Key("popup");
    w.StartArray();
    // The cast gives null when the active popup is not a QMenu, such as the list of a combo box,
    // and the array stays empty.
    if (auto* open = qobject_cast<QMenu*>(QApplication::activePopupWidget()))
        for (QAction* action : open->actions())
            if (!action->isSeparator()) {
                const QByteArray text = action->text().toUtf8();
                w.String(text.constData(), static_cast<rapidjson::SizeType>(text.size()));
            }
    w.EndArray();
    // The same items where a pointer clicks them, and whether they can be chosen.
    w.Key("popup_items");
    w.StartArray();
    if (auto* open = qobject_cast<QMenu*>(QApplication::activePopupWidget()))
        for (QAction* action : open->actions()) {
            // Separators are left out here as in "popup", so entry i of both arrays is the same
            // action. Disabled actions stay in.
            if (action->isSeparator()) continue;
            // actionGeometry is relative to the menu, so its centre is mapped to the screen before
            // it is written.
            const QPoint centre = open->mapToGlobal(open->actionGeometry(action).center());
            w.StartObject();
            String(w, "text", action->text().toStdString());
            w.Key("x");
            w.Int(centre.x());
            w.Key("y");
            w.Int(centre.y());
            w.Key("enabled");
            w.Bool(action->isEnabled());
            w.EndObject();
        }
    w.EndArray();
    // The tooltip's text on the screen ("" when none shows).
    String(w, "tooltip", QToolTip::isVisible() ? QToolTip::text().toStdString() : std::string());
    // The window that takes typed keys, and the one holding it (a value edit holds its
    // inner edit).
    w.Key("focus");
    if (CWnd* focus = CWnd::GetFocus()) {
        w.StartObject();
        // The class name tells the kind of window, not which one. The parent's class narrows it
        // down and is empty for a window without a parent.
        String(w, "class", WindowClassName(focus));
        CWnd* parent = focus->GetParent();
        String(w, "parent", parent ? WindowClassName(parent) : std::string());
        w.EndObject();
    } else {
        w.Null();
    }
    w.Key("state");
    State(w, app);
    w.Key("batch");
    // The key is already written, so exactly one value must follow: the batch dialog's state or
    // null.
    if (app.batch_dialog) WriteBatchDialogState(w, *app.batch_dialog);
    else w.Null();
    w.EndObject();
    return std::string(buffer.GetString(), buffer.GetSize());
}

// Goes through the writer rather than joining strings, so quotes or backslashes in the message are
// escaped and the answer stays valid JSON.
std::string Error(const std::string& what) {
    rapidjson::StringBuffer buffer;
    Writer w(buffer);
    w.StartObject();
    String(w, "error", what);
    w.EndObject();
    return std::string(buffer.GetString(), buffer.GetSize());
}

// Every window of the tree is painted whole at its next paint.
void InvalidateTree(CWnd* wnd) {
    wnd->InvalidateRect(nullptr, FALSE);
    // Goes down to the children explicitly, since each window is marked by its own call.
    for (CWnd* child : wnd->GetChildren()) InvalidateTree(child);
}

// Takes the next word as a decimal number from 0 to 65535. The value may have been changed even
// when false is returned, so callers must not use it then.
bool ReadNumber(std::istringstream& in, long& value) {
    std::string word;
    if (!(in >> word)) return false;
    char* end = nullptr;
    value = std::strtol(word.c_str(), &end, 10);
    // The whole word must be digits: "12x" stops at the x and fails, and so does "0x10". The upper
    // limit keeps the number within the low word of WM_COMMAND's WPARAM, whose high word would
    // otherwise carry a notification code.
    return end && *end == 0 && value >= 0 && value <= 0xFFFF;
}

}  // namespace

// The verb is the first word and must match exactly. Words after a verb that takes no argument are
// ignored, so "dump now" still dumps.
std::string HandleAutomationRequest(CZNLumivueApp& app, const std::string& request) {
    std::istringstream in(request);
    std::string verb;
    in >> verb;
    long id = 0;
    if (verb == "dump") return Dump(app);
    if (verb == "idle") {
        // Handling one message can queue another, so one pass may leave work behind. The number of
        // passes is fixed, and ok does not promise that the queue is empty.
        for (int pass = 0; pass < 4; ++pass) platform::window::PumpMessages();
        return R"({"ok":true})";
    }
    if (verb == "repaint") {
        if (!app.main_wnd || !app.main_wnd->m_hWnd) return Error("no main window");
        // Only marks the windows. The passes below give the paints a chance to run before the
        // answer.
        InvalidateTree(app.main_wnd);
        for (int pass = 0; pass < 4; ++pass) platform::window::PumpMessages();
        return R"({"ok":true})";
    }
    if (verb == "command") {
        if (!ReadNumber(in, id)) return Error("command needs an id");
        if (!app.main_wnd || !app.main_wnd->m_hWnd) return Error("no main window");
        // Posted, not sent: a command that opens a modal dialog would otherwise hold the answer
        // until the dialog closed. Ok therefore means queued, not carried out.
        app.main_wnd->PostMessage(WM_COMMAND, static_cast<WPARAM>(id), 0);
        return R"({"ok":true})";
    }
    if (verb == "close") {
        if (!app.main_wnd || !app.main_wnd->m_hWnd) return Error("no main window");
        // Posted for the same reason as a command; a question asked on closing can then be
        // answered through the "dialog" request.
        app.main_wnd->PostMessage(WM_CLOSE, 0, 0);
        return R"({"ok":true})";
    }
    if (verb == "screenshot") {
        std::string path;
        // Takes the rest of the line, so the path may contain spaces. Spaces before it are
        // dropped, those behind it are kept.
        std::getline(in >> std::ws, path);
        if (path.empty() || !app.main_wnd || !app.main_wnd->m_hWnd) return Error("screenshot needs a path and a window");
        if (!SaveScreenArea(app.main_wnd->GetFrameWidget(), path)) return Error("the picture could not be written");
        return R"({"ok":true})";
    }
    if (verb == "file") {
        // The next open or save dialog returns this path instead of showing.
        std::string path;
        std::getline(in >> std::ws, path);
        if (path.empty()) return Error("file needs a path");
        // The path is only stored, and a second "file" request replaces it. Whether the file
        // exists is not checked at this point.
        app.scripted_file_path = platform::window::WideFromNativePath(QByteArray::fromStdString(path));
        return R"({"ok":true})";
    }
    if (verb == "mask") {
        // A mask step as the mask panel asks for it: the operation and its text (a name).
        if (!ReadNumber(in, id)) return Error("mask needs an operation");
        std::string text;
        std::getline(in >> std::ws, text);
        std::wstring wide;
        Utf8ToWide(text, wide);
        // Runs at once, unlike "command", so the answer already tells whether a step was recorded.
        // The text may be empty and is passed on as it is.
        return app.document->UpdateRegionMask(static_cast<int>(id), nullptr, wide) ? R"({"ok":true})"
                                                                          : Error("no mask step was recorded");
    }
    if (verb == "wf_model") {
        // A design read from a model XML becomes the watermark history's next step.
        std::string path;
        std::getline(in >> std::ws, path);
        if (path.empty()) return Error("wf_model needs a path");
        const std::wstring wide = platform::window::WideFromNativePath(QByteArray::fromStdString(path));
        // The loaded tree is owned here and freed on each way out. Null means that the file could
        // not be loaded.
        std::unique_ptr<TiXmlElement> root(LoadXmlFromFile(wide.c_str()));
        if (!root) return Error("the model could not be read");
        WatermarkFrame::WF_SETTINGS model;
        WatermarkFrame::WFModelReadXml(model, root.get());
        // Tested after the file has been read, so an unreadable model is reported first even when
        // no photo is open.
        if (!app.document->IsOpen()) return Error("no photo");
        WatermarkFrame::WFRecordChange(WatermarkFrame::WF_OP_APPLY_PRESET, CEditorDocument::TitleOfPath(wide), &model);
        // Comes after the step has been recorded, so the application is told of the change when
        // the new design is already in the history.
        app.WatermarkModelReplaced();
        return R"({"ok":true})";
    }
    if (verb == "metadata") {
        // The metadata dialog over the files (tab-separated), as the edit-metadata command opens it.
        std::string line;
        std::getline(in >> std::ws, line);
        std::vector<std::wstring> paths;
        std::istringstream list(line);
        // Splitting at tabs lets the paths contain spaces. Empty pieces are skipped, so two tabs
        // in a row do no harm.
        for (std::string path; std::getline(list, path, '\t');)
            if (!path.empty()) paths.push_back(platform::window::WideFromNativePath(QByteArray::fromStdString(path)));
        if (paths.empty()) return Error("metadata needs paths");
        // The zero timer runs the command from the event loop after this function has returned.
        // The paths are captured by copy because the local list is gone by then; the application
        // is captured by reference and must still exist.
        QTimer::singleShot(0, [&app, paths] { app.EditMetadataCommand(paths); });
        return R"({"ok":true})";
    }
    if (verb == "dialog") {
        if (!ReadNumber(in, id)) return Error("dialog needs a button id");
        // With nested dialogs the innermost one gets the button. A dialog behind it is reached by
        // a further request once that one has closed.
        CDialog* dialog = ModalDialog(app);
        if (!dialog) return Error("no modal dialog");
        // Arrives as a press of the button with this id. The id is not checked against the
        // dialog's buttons, and ok says only that the message was posted.
        dialog->PostMessage(WM_COMMAND, static_cast<WPARAM>(id), 0);
        return R"({"ok":true})";
    }
    // An empty request ends here too, because its verb stays empty.
    return Error("unknown request");
}

}  // namespace LVCTRL
