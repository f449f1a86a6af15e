// The tools of the editor's tool set and their option panels, each panel the owner of
// its tool: the global step's switched tools, clone and liquify. The blemish and red-eye
// tools and panels tell the tool set after every input that may have changed their marks
// (see Edited).
#pragma once

#include <functional>
#include <type_traits>

#include "app/toolset/tool_set.h"
#include "imageview/tools/clone_panel.h"
#include "imageview/tools/global_tools.h"
#include "imageview/tools/liquify_panel.h"

namespace LVCTRL {

// A tool or panel that runs `edited` after each input it handles (on the UI thread), so
// the marks the render threads read can follow.
template <class Base>
class Edited : public Base {
public:
    std::function<void()> edited;

    void Reset() override { After([&] { Base::Reset(); }); }
    int OnLButtonDown(UINT f, CPoint p) override { return After([&] { return Base::OnLButtonDown(f, p); }); }
    int OnLButtonUp(UINT f, CPoint p) override { return After([&] { return Base::OnLButtonUp(f, p); }); }
    int OnClick(UINT f, CPoint p) override { return After([&] { return Base::OnClick(f, p); }); }
    int OnLButtonDblClk(UINT f, CPoint p) override { return After([&] { return Base::OnLButtonDblClk(f, p); }); }
    int OnRButtonDown(UINT f, CPoint p) override { return After([&] { return Base::OnRButtonDown(f, p); }); }
    int OnRButtonUp(UINT f, CPoint p) override { return After([&] { return Base::OnRButtonUp(f, p); }); }
    int OnRightClick(UINT f, CPoint p) override { return After([&] { return Base::OnRightClick(f, p); }); }
    int OnMouseWheel(UINT f, short d, CPoint p) override { return After([&] { return Base::OnMouseWheel(f, d, p); }); }
    int BeginDrag(UINT f, CPoint p) override { return After([&] { return Base::BeginDrag(f, p); }); }
    void EndDrag(UINT f, CPoint p, int* r) override { After([&] { Base::EndDrag(f, p, r); }); }
    void OnDrag(UINT f, CPoint p) override { After([&] { Base::OnDrag(f, p); }); }
    int OnKeyDown(UINT k, UINT r, UINT f) override { return After([&] { return Base::OnKeyDown(k, r, f); }); }
    int OnKeyUp(UINT k, UINT r, UINT f) override { return After([&] { return Base::OnKeyUp(k, r, f); }); }

private:
    template <class F>
    auto After(F call) {
        if constexpr (std::is_void_v<decltype(call())>) {
            call();
            if (edited) edited();
        } else {
            const auto result = call();
            if (edited) edited();
            return result;
        }
    }
};

template <class Base>
class EditedPanel : public Base {
public:
    std::function<void()> edited;

protected:
    BOOL OnCommand(WPARAM w, LPARAM l) override {
        const BOOL r = Base::OnCommand(w, l);
        if (edited) edited();
        return r;
    }
    BOOL OnNotify(WPARAM w, LPARAM l, LRESULT* result) override {
        const BOOL r = Base::OnNotify(w, l, result);
        if (edited) edited();
        return r;
    }
    void OnHScroll(UINT code, UINT pos, CWnd* bar) override {
        Base::OnHScroll(code, pos, bar);
        if (edited) edited();
    }
};

struct CEditorToolSet::Tools : GlobalTools<Edited<IMGWND_TOOL::CRedeyeTool>, Edited<IMGWND_TOOL::CBlemishTool>,
                                           EditedPanel<CRedeyePanel>, EditedPanel<CBlemishPanel>> {
    IMGWND_TOOL::CCloneTool clone;
    IMGWND_TOOL::CLiquifyTool liquify;
    CClonePanel clone_panel;
    CLiquifyPanel liquify_panel;

    Tools();
};

}  // namespace LVCTRL
