// The Details block's preview: an image window showing the block's display copy of the
// photo at 1:1, rendered by the editor's render function. It lives behind this small
// face because the sub-panel headers declare their own stand-in of the image window's
// tool base, which cannot share a translation unit with the image window's.
#pragma once

#include <memory>

#include "platform/window/wnd.h"

class CImageDataInfo;
class IEditorHost;
struct RAW_TONE_DATA;
namespace LVCTRL {
class CImageWnd;
}

class CDetailsPreview {
public:
    CDetailsPreview();
    ~CDetailsPreview();
    CDetailsPreview(const CDetailsPreview&) = delete;
    CDetailsPreview& operator=(const CDetailsPreview&) = delete;

    // The window (render priority 0), rendering through the host's render function, with
    // the working profile's display transform when the host has one.
    BOOL Create(const RECT& rect, CWnd* parent, UINT id, IEditorHost* host);
    CWnd& Window();

    // The photo the preview shows: a new source (or none) makes a new display copy in
    // buffer from the tone tables (a plain copy without them) shown at 1:1, a fitted
    // view first when the size changed; the same source is re-rendered once. No photo
    // clears the window.
    void Follow(CImageDataInfo* source, CImageDataInfo* unedited, const RAW_TONE_DATA* tone, CImageDataInfo& buffer);
    void BeginLivePreview();
    void UpdateLivePreview();
    void EndLivePreview();
    void CenterOn(int image_x, int image_y);
    int render_priority() const;
    void set_render_priority(int priority);
    // Renders an IWN_RENDER request of the window through the host; false for any
    // other notification.
    bool RenderRequest(LPARAM notification, IEditorHost* host);

    // What the window shows, for owners and checks.
    const CImageDataInfo* SourceImage() const;
    const CImageDataInfo* DisplayImage() const;
    int ZoomMode() const;
    POINT Scroll() const;

private:
    std::unique_ptr<LVCTRL::CImageWnd> wnd_;
};
