// The image window's images and view transform: zoom modes and steps, the scale
// and layout rules, zoom about a point, scrolling, linked windows.
// Images are not owned. The display image must be valid; the source and unedited
// images are kept only when their size equals the display image's; a mask is one
// 8-bit channel of that size. Every view operation does nothing without a display
// image, except SetZoom, which an empty window forwards to its linked window.
#include "imageview/image_wnd.h"

#include <algorithm>
#include <cmath>

#include "imageview/navigator_ctrl.h"
#include "ui/controls/dialog_controls.h"
#include "ui/framework/framework_messages.h"

namespace LVCTRL {

using namespace ImgView;

namespace {

// A null on either side counts as a mismatch, so a missing source or unedited image ends up as
// null in the callers.
bool SameSize(const CImageDataInfo* a, const CImageDataInfo* b) {
    return a && b && a->width == b->width && a->height == b->height;
}

}  // namespace

BOOL CImageWnd::Create(const RECT& rect, CWnd* parent, UINT id) {
    const int m = ViewMargin(parent ? parent->GetDpiForWindow() : 96);
    RECT r = rect;
    // Leaves at least one pixel between the two margins: with a margin of 10, a rectangle of zero
    // width becomes 21 wide.
    r.right = std::max<LONG>(r.right, r.left + 2 * m + 1);
    r.bottom = std::max<LONG>(r.bottom, r.top + 2 * m + 1);
    return CreateWndEx(WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN, 0, r, L"ImgWnd", parent, id);
}

int CImageWnd::Margin() { return ViewMargin(m_hWnd ? GetDpiForWindow() : 96); }

// Fills in the common header, which may be the start of a larger structure. SendMessage returns
// only after the parent has handled the notice, so the header can live on the caller's stack.
void CImageWnd::SendNotify(UINT code, NMHDR* header) {
    CWnd* parent = GetParent();
    if (!parent) return;
    header->hwndFrom = m_hWnd;
    header->idFrom = UINT_PTR(GetDlgCtrlID());
    header->code = code;
    parent->SendMessage(WM_NOTIFY, header->idFrom, reinterpret_cast<LPARAM>(header));
}

// ClearImage sends code 1, SetImage 2, UpdateImage 3 and UpdateLayout 4. Code 0 unbinds the
// controls, 5 and 6 disable and enable them, 7 and 8 report that the unedited image is shown or no
// longer shown.
void CImageWnd::NotifyNavigatorCtrls(int code) {
    if (!navigator_notify) return;
    ForEachNavigatorCtrl(this, [&](INavigatorCtrl* c) {
        switch (code) {
        case 0: c->imageWnd = nullptr; break;
        case 1: c->NotifyImageChanged(0, 1); break;
        case 2: c->NotifyImageChanged(1, 0); break;
        case 3: c->NotifyImageChanged(0, 0); break;
        case 4:
            if (display_image) {
                const float view[4] = {view_x, view_y, view_width, view_height};
                c->NotifyViewChanged(view, image_width, image_height, zoom_mode, step_index);
            }
            break;
        case 5: c->SetDisabled(1); break;
        case 6: c->SetDisabled(0); break;
        case 7: c->NotifyShowOriginal(1); break;
        case 8: c->NotifyShowOriginal(0); break;
        default: break;
        }
    });
}

// ---- images ----

int CImageWnd::SetImage(CImageDataInfo* display, CImageDataInfo* source, CImageDataInfo* unedited,
                        CImageDataInfo* mask) {
    EndLivePreview();
    // Waits for the rescale thread, which could otherwise still be reading the images about to be
    // replaced.
    FlushRescale(1);
    // Tested before ClearImage, so an invalid display image leaves the old picture in place.
    if (!display || !display->IsValid(true)) return 0;
    ClearImage(0);
    if (mask && mask->IsValid(true)) {
        if (mask->channels != 1 || mask->bytes_per_channel != 1 || !SameSize(mask, display)) return 0;
        mask_image = mask;
    }
    display_image = display;
    source_image = SameSize(source, display) ? source : nullptr;
    unedited_image = SameSize(unedited, display) ? unedited : nullptr;
    image_width = display->width;
    image_height = display->height;
    failure_reported_ = false;
    // The size and the image pointers are already the new ones here; the view follows as code 4
    // when SetZoom runs the layout.
    NotifyNavigatorCtrls(2);
    // Zoomed out, a new image's reduction is made at once (RequestRescale) and its
    // first frame rendered here; nothing shows before that frame.
    first_frame_pending_ = source_image != nullptr;
    // Saved and put back rather than simply cleared, because a linked window may already have
    // switched painting off through WM_SETREDRAW.
    const int redraw_was_off = redraw_off_;
    if (first_frame_pending_) redraw_off_ = 1;
    const int step = step_index;
    // Mode and step stay as they are; the call is made to work out the scale, the layout and the
    // reduced copy for the new image.
    SetZoom(zoom_mode, &step, nullptr);
    BuildThumbnails(true);
    // Developed even when the first frame comes from the reduced copy: the thumbnail
    // stands in for any frame that cannot be rendered later.
    RenderThumbnail();
    const bool reduced_ready = reduced && IsReducedReady();
    // Tested again because SetZoom calls out to the tools and the parent, and a handler there may
    // clear the window.
    if (display_image) {
        DispatchEvery(IWT_IMAGE_SET, [](IImageWndTool* t) { t->OnImageSet(); });
        if (first_frame_pending_ && reduced_ready) {
            // The layout above started the delayed rendering; the frame is made now, so the timer
            // would only repeat it.
            if (m_hWnd) KillTimer(IDT_IMGWND_RERENDER);
            RunPreviewCycle();
        }
    }
    redraw_off_ = redraw_was_off;
    if (display_image) Repaint(1, 0);
    return 1;
}

int CImageWnd::UpdateImage(CImageDataInfo* display, CImageDataInfo* source, CImageDataInfo* unedited,
                           int render_now) {
    EndLivePreview();
    FlushRescale(1);
    // A window that shows something keeps it when the new image is null or invalid. An empty
    // window goes on to SetImage, which makes the same test.
    if (display_image && (!display || !display->IsValid(true))) return 0;
    if (m_hWnd) KillTimer(IDT_IMGWND_RERENDER);
    // A new size counts as a new image, which also drops the mask. With the same size the mask,
    // zoom and scroll position stay.
    if (!display_image || !display || display->width != image_width || display->height != image_height)
        return SetImage(display, source, unedited, nullptr);
    display_image = display;
    source_image = SameSize(source, display) ? source : nullptr;
    unedited_image = SameSize(unedited, display) ? unedited : nullptr;
    BuildThumbnails();
    // Zoomed out, the view is drawn from the reduced copy, so that has to be made anew. Otherwise
    // a source image is rendered, at once or after 250 ms, and without a source there is only the
    // display image to paint.
    if (reduced) {
        RequestRescale();
    } else if (source_image) {
        if (render_now)
            RunPreviewCycle();
        else if (m_hWnd)
            SetTimer(IDT_IMGWND_RERENDER, 250);
    } else {
        Repaint(1, 0);
    }
    NotifyNavigatorCtrls(3);
    DispatchEvery(IWT_IMAGE_UPDATED, [](IImageWndTool* t) { t->OnImageUpdated(); });
    return 1;
}

void CImageWnd::ClearImage(int repaint) {
    EndLivePreview();
    FlushRescale(1);
    // The tools are told while the image pointers and sizes are still set.
    if (display_image) DispatchEvery(IWT_IMAGE_CLEARED, [](IImageWndTool* t) { t->OnImageCleared(); });
    if (m_hWnd) KillTimer(IDT_IMGWND_RERENDER);
    {
        // The rescale thread is idle (flushed above); the lock keeps drawing out.
        life_read_write_lock hold(&image_lock, true);
        FreeReducedCopies();
        display_thumbnail.Empty();
        source_thumbnail.Empty();
        mask_thumbnail.Empty();
    }
    display_image = source_image = unedited_image = mask_image = nullptr;
    frame_missing_.store(false);
    image_width = image_height = 0;
    show_unedited = shown_by_space = 0;
    ResetView();
    // SetImage passes 0, since it sends its own notice and paints once the new image is in place.
    if (repaint) {
        Repaint(1, 0);
        NotifyNavigatorCtrls(1);
    }
}

// Zoom mode and step are left out on purpose of the reset: SetImage reads them to open the next
// image in the same zoom.
void CImageWnd::ResetView() {
    scaled_width = scaled_height = 0;
    scroll_x = scroll_y = origin_x = origin_y = 0;
    visible_width = visible_height = 0;
    view_x = view_y = view_width = view_height = 0;
    reduced_origin_x = reduced_origin_y = 0;
    center_x = center_y = 0;
}

// ---- scale and layout ----

double CImageWnd::GetZoomScale(int mode, const int* step) const {
    // Also keeps the fit and fill formulas away from an image size of 0 x 0.
    if (!display_image || mode == ZOOM_ONE_TO_ONE) return 1.0;
    const int cw = client_size[0], ch = client_size[1];
    switch (mode) {
    case ZOOM_FIT:
        return FitScale(cw, ch, image_width, image_height,
                        ViewMargin(m_hWnd ? GetDpiForWindow() : 96));
    case ZOOM_FILL: return FillScale(cw, ch, image_width, image_height);
    // A null step means the window's current one, which is how UpdateScale asks.
    case ZOOM_STEP: return ZoomStepScale(step ? *step : step_index);
    default: return 1.0;
    }
}

std::wstring CImageWnd::GetZoomLabel(int mode, int step) {
    switch (mode) {
    case ZOOM_FIT: return DictText(L"IDS_IMGWND_FIT");
    case ZOOM_FILL: return DictText(L"IDS_IMGWND_FILL");
    case ZOOM_ONE_TO_ONE: return L"1:1";
    case ZOOM_STEP: return ZoomStepLabel(step);
    default: return L"";
    }
}

void CImageWnd::UpdateScale() {
    scale = 1.0;
    reduced = 0;
    if (!display_image) return;
    scale = GetZoomScale(zoom_mode, nullptr);
    reduced = scale < 1;
    if (!reduced && display_fill_callback) display_fill_callback();
    scaled_width = ScaledLength(image_width, scale);
    scaled_height = ScaledLength(image_height, scale);
    // The callers store the old scale and mode in the previous_ fields before they call; without
    // that a change would go unnoticed here and no reduction or notice would follow.
    const bool changed = scale != previous_scale || zoom_mode != previous_zoom_mode;
    if (reduced) {
        if (m_hWnd) KillTimer(IDT_IMGWND_RERENDER);
        FlushRescale(0);
        // A resize in fit mode that ends at the same scale with the reduced copy ready leaves
        // here, with no new reduction and no notices.
        if (!IsReducedReady() || changed) RequestRescale();
        else return;
    } else {
        // A reduction for the zoomed-out view just left serves nothing now: it gives way.
        FlushRescale(0);
    }
    if (!changed) return;
    // Tools and parent hear of the new scale before UpdateLayout has run, so origin and scroll
    // position are still the old ones. Positions derived now are put right by the view change that
    // follows.
    DispatchEvery(IWT_SCALE_CHANGED, [](IImageWndTool* t) { t->OnScaleChanged(); });
    NMHDR header{};
    SendNotify(IWN_SCALECHANGED, &header);
}

void CImageWnd::UpdateLayout() {
    if (!display_image) return;
    const int m = Margin();
    // The scroll position goes in as a request and comes back as the one the layout settled on, so
    // callers can add an offset without limiting it themselves.
    const ViewLayout l = ComputeLayout(scroll_x, scroll_y, scaled_width, scaled_height, client_size[0],
                                       client_size[1], image_width, image_height, scale, m);
    scroll_x = l.scroll_x, scroll_y = l.scroll_y;
    origin_x = l.origin_x, origin_y = l.origin_y;
    visible_width = l.visible_w, visible_height = l.visible_h;
    view_x = l.view_x, view_y = l.view_y, view_width = l.view_w, view_height = l.view_h;
    if (reduced) {
        reduced_origin_x = std::max(scroll_x, 0);
        reduced_origin_y = std::max(scroll_y, 0);
    }
    DispatchEvery(IWT_VIEW_CHANGED, [](IImageWndTool* t) { t->OnViewChanged(); });
    NotifyNavigatorCtrls(4);
    if (m_hWnd) {
        // Each layout restarts the 250 ms wait, so that a scroll or zoom in progress does not
        // render a frame at every step.
        KillTimer(IDT_IMGWND_RERENDER);
        if (source_image) SetTimer(IDT_IMGWND_RERENDER, 250);
    }
    MirrorToLinked();
    // The image pixel at the middle of the client, which OnSize uses to hold the view. With a
    // client of 800, origin 0, scale 0.5 and view start 100 it is 400 / 0.5 + 100 = 900.
    const auto centre = [&](int client, int origin, float view, int size) {
        return std::clamp(int(std::floor((client * 0.5 - origin) / scale + view)), 0, size - 1);
    };
    center_x = centre(client_size[0], origin_x, view_x, image_width);
    center_y = centre(client_size[1], origin_y, view_y, image_height);
}

void CImageWnd::MirrorToLinked() {
    CImageWnd* other = linked_wnd;
    if (!other || !other->display_image || other->mirror_guard) return;
    // The other window's own layout calls MirrorToLinked in turn; this flag makes it return there,
    // where the two would otherwise call each other without end.
    mirror_guard = 1;
    const bool visible = other->m_hWnd && other->IsWindowVisible();
    // The two calls below would each paint the other window. With its painting off they only
    // update its state, and linked_needs_repaint leaves the one paint to this window's next
    // Repaint.
    if (visible) other->SendMessage(WM_SETREDRAW, 0, 0);
    const int step = step_index;
    other->SetZoom(zoom_mode, &step, nullptr);
    // Comes after SetZoom, which works out a scroll position of its own from the other window's
    // centre.
    other->SetScroll(scroll_x, scroll_y);
    if (visible) {
        other->SendMessage(WM_SETREDRAW, 1, 0);
        other->Invalidate(FALSE);
        linked_needs_repaint = 1;
    }
    mirror_guard = 0;
}

// ---- zoom and scroll ----

void CImageWnd::SetZoom(int mode, const int* step, const POINT* anchor) {
    if (mirror_guard) return;
    previous_zoom_mode = zoom_mode;
    previous_scale = scale;
    zoom_mode = mode;
    if (mode == ZOOM_STEP && step) step_index = *step;
    if (!display_image) {
        if (linked_wnd && !linked_wnd->mirror_guard) {
            mirror_guard = 1;
            const int own_step = step_index;
            linked_wnd->SetZoom(zoom_mode, &own_step, nullptr);
            mirror_guard = 0;
        }
        return;
    }
    const POINT a = anchor ? *anchor : POINT{client_size[0] / 2, client_size[1] / 2};
    double ix = 0, iy = 0;
    // Has to come before UpdateScale, as the conversion needs the old scale and origin. The
    // clamping makes an anchor beside the picture hold the nearest edge pixel.
    ClientToImage(a.x, a.y, &ix, &iy);
    ix = std::clamp(ix, 0.0, double(image_width - 1));
    iy = std::clamp(iy, 0.0, double(image_height - 1));
    UpdateScale();
    UpdateLayout();
    // The first layout supplied origin and view for the new scale; this shifts the image pixel
    // back under the anchor. At scale 2 with origin, view and scroll at 0, pixel 1000 lies at
    // 2000, so an anchor at 400 needs a scroll of 1600. The second layout then applies it.
    scroll_y += (origin_y - a.y) + RoundEven((iy - view_y) * scale);
    scroll_x += (origin_x - a.x) + RoundEven((ix - view_x) * scale);
    UpdateLayout();
    Repaint(1, 0);
}

void CImageWnd::ZoomStep(int zoom_in, const POINT* anchor) {
    if (!display_image) return;
    const double fit = GetZoomScale(ZOOM_FIT, nullptr);
    const double fill = FillScale(client_size[0], client_size[1], image_width, image_height);
    ZoomChoice choice{};
    // Without a further zoom in that direction the view stays untouched.
    if (!NextZoom(zoom_in != 0, zoom_mode, step_index, scale, fit, fill, &choice)) return;
    SetZoom(choice.mode, &choice.step, anchor);
}

int CImageWnd::SetScroll(int x, int y) {
    // In fit mode the position belongs to the layout, so requests are refused with 0. Otherwise
    // the position is stored, and laid out and painted only if there is a window.
    if (mirror_guard || zoom_mode == ZOOM_FIT || (x == scroll_x && y == scroll_y)) return 0;
    scroll_x = x;
    scroll_y = y;
    if (m_hWnd) {
        UpdateLayout();
        Repaint(1, 0);
    }
    return 1;
}

void CImageWnd::CenterOn(int ix, int iy) {
    if (!display_image) return;
    ix = std::clamp(ix, 0, image_width - 1);
    iy = std::clamp(iy, 0, image_height - 1);
    // The same shift as in SetZoom, with the middle of the client as the target.
    scroll_x += origin_x + RoundEven((ix - view_x) * scale) - client_size[0] / 2;
    scroll_y += origin_y + RoundEven((iy - view_y) * scale) - client_size[1] / 2;
    UpdateLayout();
    Repaint(0, 0);
}

void CImageWnd::ClientToImage(double cx, double cy, double* ix, double* iy) const {
    *ix = (cx - origin_x) / scale + view_x;
    *iy = (cy - origin_y) / scale + view_y;
}

void CImageWnd::ImageToClient(double ix, double iy, double* cx, double* cy) const {
    *cx = (ix - view_x) * scale + origin_x;
    *cy = (iy - view_y) * scale + origin_y;
}

void CImageWnd::LinkWith(CImageWnd* other) {
    if (link_guard) return;
    link_guard = 1;
    linked_wnd = other;
    // The other window links back, and its call into this one ends at link_guard, so one call
    // joins both sides.
    if (other) other->LinkWith(this);
    link_guard = 0;
}

void CImageWnd::OnSize(UINT type, int cx, int cy) {
    CD2DBaseWnd::OnSize(type, cx, cy);
    if (display_image) {
        // Copied first, because UpdateLayout overwrites the centre with the one for the new client
        // size.
        const int keep_x = center_x, keep_y = center_y;
        // Only these two scales depend on the client size. Steps and 1:1 need just the new layout.
        if (zoom_mode == ZOOM_FIT || zoom_mode == ZOOM_FILL) {
            previous_scale = scale;
            previous_zoom_mode = zoom_mode;
            UpdateScale();
        }
        UpdateLayout();
        CenterOn(keep_x, keep_y);
        DispatchEvery(IWT_SIZE, [&](IImageWndTool* t) { t->OnSize(cx, cy); });
        Invalidate(FALSE);
    }
    LayoutTags();
}

// ---- messages ----

void CImageWnd::Repaint(int update_now, int post) {
    if (!m_hWnd) return;
    if (post) {
        PostMessage(WM_LV_DEFERRED_REPAINT);
        return;
    }
    // Both windows are invalidated before either paints: painting one may paint
    // whatever of the other is waiting, and each must be painted once.
    CImageWnd* linked = linked_wnd && linked_wnd->display_image && linked_needs_repaint ? linked_wnd : nullptr;
    // Cleared before anything paints, so a Repaint reached from within the painting does not do
    // the linked window again.
    linked_needs_repaint = 0;
    if (!redraw_off_) Invalidate(FALSE);
    if (linked && !linked->redraw_off_) linked->Invalidate(FALSE);
    if (!update_now) return;
    if (!redraw_off_) UpdateWindow();
    if (linked && !linked->redraw_off_) linked->UpdateWindow();
}

LRESULT CImageWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_SETREDRAW:
        // Linked windows switch each other's painting off while they mirror a view.
        redraw_off_ = wParam ? 0 : 1;
        // The message stops here: the default handling would also change the window's visible
        // style, which MirrorToLinked tests.
        return 0;
    case WM_LV_IMGWND_RESCALED: OnRescaled(int(wParam)); return 0;
    case WM_LV_DEFERRED_REPAINT:
        // The exchange reads and clears the flag in one step, so several queued messages report a
        // failure once.
        if (render_failed_.exchange(false)) OnRenderFailed(render_failure_);
        if (!redraw_off_) {
            // A poster that knows what changed names the client rectangle: left and top
            // in wParam, right and bottom in lParam; none means the whole window.
            if (wParam || lParam) {
                // For the rectangle 10, 20, 110, 220 the low and high words are 10 and 20 in
                // wParam, 110 and 220 in lParam. The words are unsigned, so coordinates must lie
                // between 0 and 65535.
                const RECT changed{LOWORD(wParam), HIWORD(wParam), LOWORD(uintptr_t(lParam)), HIWORD(uintptr_t(lParam))};
                InvalidateRect(&changed, FALSE);
            } else {
                Invalidate(FALSE);
            }
            UpdateWindow();
        }
        return 0;
    default: return CD2DBaseWnd::WindowProc(message, wParam, lParam);
    }
}

}  // namespace LVCTRL
