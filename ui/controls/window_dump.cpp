/*
 * Turns a live window tree into JSON and answers single questions about one window. WindowTreeJson
 * starts Window at the top; Window writes the common fields, lets State add the control's own,
 * then calls itself for the children. State and StateField both read ControlState, so a field
 * added there reaches the dump and the queries alike. ControlState finds the control's class by
 * dynamic_cast and, when no class matches, asks the function set by SetControlStateExtension. The
 * values are read from the windows at the moment of the call; nothing is cached.
 */
#include "ui/controls/window_dump.h"

#include <cxxabi.h>
#include <rapidjson/writer.h>
#include <rapidjson/stringbuffer.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <typeinfo>

#include "ui/controls/buttons.h"
#include "ui/controls/check_buttons.h"
#include "ui/controls/histogram_wnd.h"
#include "ui/controls/color_button.h"
#include "ui/controls/menu_combo.h"
#include "ui/controls/panel_host.h"
#include "ui/controls/text_list_panel.h"
#include "ui/controls/curve_wnd.h"
#include "ui/controls/hsv_sel_ctrl.h"
#include "ui/controls/image_button.h"
#include "ui/controls/label.h"
#include "ui/controls/scroll_bar.h"
#include "ui/controls/stepper.h"
#include "ui/controls/slider.h"
#include "ui/controls/split_line.h"
#include "ui/controls/value_edit.h"
#include "utils/text_functions.h"

namespace LVCTRL {

namespace {

using Writer = rapidjson::Writer<rapidjson::StringBuffer>;

std::string Utf8(const std::wstring& text) {
    std::string out;
    WideToUtf8(text, out);
    return out;
}

void String(Writer& w, const char* key, const std::string& value) {
    w.Key(key);
    w.String(value.c_str(), static_cast<rapidjson::SizeType>(value.size()));
}

void Int(Writer& w, const char* key, long long value) {
    w.Key(key);
    w.Int64(value);
}

// Written as left, top, width, height, not as two corners: a RECT of 10, 20, 110, 45 becomes
// [10,20,100,25].
void Rect(Writer& w, const char* key, const RECT& r) {
    w.Key(key);
    w.StartArray();
    for (LONG v : {r.left, r.top, r.right - r.left, r.bottom - r.top}) w.Int(v);
    w.EndArray();
}

// A window without state gets no "state" key at all, rather than an empty object.
void State(Writer& w, CWnd* wnd) {
    const auto state = ControlState(wnd);
    if (state.empty()) return;
    w.Key("state");
    w.StartObject();
    for (const auto& [key, value] : state) {
        // The variant holds either a number or a text, so whatever is not a long long can be
        // fetched as a string.
        if (const auto* number = std::get_if<long long>(&value)) Int(w, key.c_str(), *number);
        else String(w, key.c_str(), std::get<std::string>(value));
    }
    w.EndObject();
}

// Writes one complete object for the window, its descendants nested depth first under "children".
// An empty name_of is allowed and gives every window the name "".
void Window(Writer& w, CWnd* wnd, const WindowNamer& name_of) {
    w.StartObject();
    String(w, "class", WindowClassName(wnd));
    Int(w, "id", wnd->GetDlgCtrlID());
    String(w, "name", name_of ? name_of(wnd) : std::string());
    RECT r{}, screen{};
    wnd->GetWindowRect(&screen);
    r = screen;
    // GetParent can also return an owner, so it is asked only for WS_CHILD windows. A top-level
    // window keeps screen coordinates, and its "rect" then equals its "screen".
    if (CWnd* parent = (wnd->GetStyle() & WS_CHILD) ? wnd->GetParent() : nullptr) parent->ScreenToClient(&r);
    Rect(w, "rect", r);
    Rect(w, "screen", screen);
    w.Key("visible");
    w.Bool(wnd->IsWindowVisible());
    w.Key("enabled");
    w.Bool(wnd->IsWindowEnabled());
    String(w, "text", Utf8(wnd->GetWindowText()));
    std::wstring tip;
    // GetToolTipText leaves its text in tooltip_text, which is why the member is read right after
    // the call. Windows that are no CBaseWnd report an empty tooltip.
    if (auto* base = dynamic_cast<CBaseWnd*>(wnd)) {
        base->GetToolTipText(static_cast<UINT>(wnd->GetDlgCtrlID()));
        tip = base->tooltip_text;
    }
    String(w, "tooltip", Utf8(tip));
    State(w, wnd);
    w.Key("children");
    w.StartArray();
    for (CWnd* child : wnd->GetChildren())
        if (child->GetStyle() & WS_CHILD) Window(w, child, name_of);
    w.EndArray();
    w.EndObject();
}

}  // namespace

// Names the dynamic type of the object, so wnd must not be null. __cxa_demangle allocates its
// result with malloc, hence the free as deleter; when it fails, the raw type name is returned
// instead.
std::string WindowClassName(const CWnd* wnd) {
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> name(abi::__cxa_demangle(typeid(*wnd).name(), nullptr, nullptr, &status),
                                                std::free);
    return status == 0 && name ? name.get() : typeid(*wnd).name();
}

namespace {
// Null until a program sets it; ControlState then gives an empty state for classes it does not
// know.
ControlStateExtension g_extension = nullptr;
}  // namespace

void SetControlStateExtension(ControlStateExtension extension) { g_extension = extension; }

// The first matching cast wins. A cast to a base class also succeeds for everything derived from
// it, so a derived class must be tested before its base, or its own fields are never reported. The
// keys are what scripts ask for through StateField, so renaming one breaks them.
std::vector<std::pair<std::string, StateValue>> ControlState(CWnd* wnd) {
    using State = std::vector<std::pair<std::string, StateValue>>;
    // Appends the four range fields that sliders and value edits share, under the same keys for
    // both.
    const auto range = [](State& state, const CUnitRange& r) {
        state.insert(state.end(), {{"minimum", r.minimum}, {"maximum", r.maximum}, {"step", r.step},
                                   {"decimals", r.decimals}});
    };
    if (auto* s = dynamic_cast<CSlider*>(wnd)) {
        State state{{"position", s->position}};
        range(state, *s);
        state.insert(state.end(), {{"default", s->default_value}, {"dragging", s->dragging}, {"hot", s->hot},
                                   {"thumb_x", s->thumb.x}});
        return state;
    }
    if (auto* e = dynamic_cast<CValueEdit*>(wnd)) {
        State state{{"value", e->value}};
        range(state, *e);
        // "shown" is the text in the inner edit, read separately from "value", so a script can
        // compare the two. The keyboard focus is looked for on the inner edit because that is the
        // window that takes the typing.
        state.insert(state.end(), {{"shown", Utf8(e->inner_edit.GetWindowText())},
                                   {"editing", CWnd::GetFocus() == &e->inner_edit}, {"hot", e->hot}});
        return state;
    }
    if (auto* l = dynamic_cast<CLabel*>(wnd)) return {{"hot", l->hot}, {"style", l->style_word}};
    if (auto* c = dynamic_cast<CCurveWnd*>(wnd)) {
        // Points in tenths of a percent of the tone range, "x,y" each.
        std::string points;
        // Points are separated by one space: (0, 0) and (0.5, 0.75) give "0,0 500,750".
        for (const auto& p : c->points)
            points += (points.empty() ? "" : " ") + std::to_string(std::lrint(p.X * 1000)) + "," +
                      std::to_string(std::lrint(p.Y * 1000));
        return {{"points", points}, {"count", static_cast<long long>(c->points.size())}, {"selected", c->selected},
                {"drag_mode", c->drag_mode}, {"table_128", c->curve_table[128]}};
    }
    if (auto* h = dynamic_cast<CHistogramWnd*>(wnd))
        return {{"scale_count", h->ScaleCount}, {"peak_count", h->PeakCount}, {"hovered_zone", h->hovered_zone},
                {"dragged_zone", h->dragged_zone}, {"drag_offset", h->drag_offset},
                {"shadow_on", h->ShadowClippingOn}, {"highlight_on", h->HighlightClippingOn},
                {"shadow_clipped", h->shadow_clip.clipped}, {"highlight_clipped", h->highlight_clip.clipped}};
    if (auto* f = dynamic_cast<CHSVSelCtrl*>(wnd))
        // Thousandths, so that scripts compare whole numbers.
        return {{"hue", std::lrint(f->hue * 1000)}, {"saturation", std::lrint(f->saturation * 1000)},
                {"value", std::lrint(f->value * 1000)}, {"drag_mode", f->drag_mode}};
    if (auto* c = dynamic_cast<CColorButton*>(wnd))
        return {{"color", c->color}, {"previous", c->previous_color}, {"split", c->split_mode}, {"pressed", c->pressed},
                {"opens_dialog", c->opens_dialog}};
    // A forced-hot image button shows a tool that is on (the white-balance picker).
    if (auto* b = dynamic_cast<CImageButton*>(wnd)) return {{"pressed", b->pressed}, {"forced_hot", b->forced_hot}};
    if (auto* b = dynamic_cast<CBaseButton*>(wnd)) return {{"pressed", b->pressed}};
    if (auto* c = dynamic_cast<CCheckButton*>(wnd)) return {{"checked", c->checked}, {"kind", c->kind}};
    if (auto* p = dynamic_cast<CWinPlayerCtrl*>(wnd))
        return {{"value", p->value}, {"minimum", p->minimum}, {"maximum", p->maximum}, {"default", p->default_value},
                {"step", p->step}};
    if (auto* b = dynamic_cast<CNoArrowScrollBar*>(wnd))
        return {{"position", b->position}, {"total", b->total}, {"page", b->page}, {"side", b->side},
                {"tracking", b->tracking}};
    if (auto* line = dynamic_cast<CSplitLine*>(wnd)) return {{"style", line->style}};
    // A message list: how many lines and the last one.
    if (auto* list = dynamic_cast<CListCtrl*>(wnd)) {
        // The count is checked before the last line is read, so an empty list reports an empty
        // "last" instead of asking for item -1.
        const int count = list->GetItemCount();
        return {{"count", count}, {"last", count > 0 ? Utf8(list->GetItemText(count - 1, 0)) : std::string()}};
    }
    // panels
    if (auto* t = dynamic_cast<CAccordionTitlePanel*>(wnd)) {
        // Top and bottom are in the parent's client area, so they can be compared with the
        // rectangles of sibling panels.
        RECT r{};
        t->GetWindowRect(&r);
        t->GetParent()->ScreenToClient(&r);
        return {{"collapsed", t->part.collapsed}, {"switch", t->switch_on}, {"top", r.top}, {"bottom", r.bottom},
                {"height", r.bottom - r.top}};
    }
    if (auto* b = dynamic_cast<CDockableBar*>(wnd)) return {{"state", b->state}, {"edge", b->edge}};
    if (auto* p = dynamic_cast<CDockablePanel*>(wnd))
        return {{"dragging", p->dragging}, {"current", p->current}, {"resizable", p->resizable}};
    if (auto* l = dynamic_cast<CTextListPanel*>(wnd)) {
        // The last row's two texts, as "text | value".
        std::string last;
        // An empty source is asked for item -1; a null item, like a null source, leaves last_row
        // empty.
        if (const ISingleSelectListItem* item = l->source ? l->source->GetItem(l->source->GetCount() - 1) : nullptr) {
            std::wstring text, value;
            item->GetText(text);
            item->GetValueText(value);
            last = Utf8(text) + " | " + Utf8(value);
        }
        // The top row as the panel drew it: an ellipsis shows a cut text.
        const std::string shown = Utf8(l->ShownFirst()) + " | " + Utf8(l->ShownSecond());
        return {{"hover", l->hover}, {"count", l->source ? l->source->GetCount() : 0},
                {"current", l->source ? l->source->GetCurrentIndex() : -1}, {"last_row", last},
                {"shown_row", shown}};
    }
    if (auto* c = dynamic_cast<CMenuComboBox*>(wnd))
        return {{"group", c->selected_group}, {"index", c->selected_index}, {"groups", static_cast<long long>(c->groups.size())}};
    // Asked last, so an extension can add windows but cannot replace the state of a class handled
    // above.
    return g_extension ? g_extension(wnd) : State{};
}

// "text" and "enabled" are answered first and would hide state fields of the same name. When the
// field is not found, value is left as it was.
bool StateField(CWnd* wnd, const std::string& field, std::string& value) {
    if (field == "text") {
        value = Utf8(wnd->GetWindowText());
        return true;
    }
    if (field == "enabled") {
        value = wnd->IsWindowEnabled() ? "1" : "0";
        return true;
    }
    for (const auto& [key, v] : ControlState(wnd))
        if (key == field) {
            // Numbers come back in decimal, so a caller can compare every field as text.
            value = std::holds_alternative<long long>(v) ? std::to_string(std::get<long long>(v)) : std::get<std::string>(v);
            return true;
        }
    return false;
}

// The top window must exist. The buffer's size is passed on so that the result does not depend on
// a terminating zero.
std::string WindowTreeJson(CWnd* top, const WindowNamer& name_of) {
    rapidjson::StringBuffer buffer;
    Writer w(buffer);
    Window(w, top, name_of);
    return std::string(buffer.GetString(), buffer.GetSize());
}

}  // namespace LVCTRL
