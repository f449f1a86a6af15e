// The image window's drawing: the photo through the display chain (raw exposure
// and clipping thresholds, colour management to the monitor, dither, scale), a
// mask as display opacity over a checkerboard, the tools' drawing, the tags, and
// the auto-scroll of a drag beyond the edge. Only the visible region is uploaded:
// from the reduced copy while zoomed out, from the thumbnail until that exists.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "develop/raw_tone_data.h"
#include "imageview/image_wnd.h"
#include "imageview/navigator_ctrl.h"
#include "imageprocess/builtin_profiles.h"
#include "platform/window/cursors.h"
#include "ui/framework/framework_messages.h"

namespace LVCTRL {

namespace {

using platform::display::Bitmap;
using platform::display::BitmapFormat;

constexpr int kTagMargin = 10, kTagHeight = 20, kTagGap = 4;

int ScaleDpi(int n, UINT dpi) { return int(std::lround(dpi * double(n) / 96.0)); }

// Copies a rectangle of an image into a display bitmap as the chain takes it: the
// image's blue, green, red (grey replicated) in the chain's first three channels,
// which the raw-exposure effect, first in the chain, swaps into red, green, blue.
// Alpha is opaque (the window shows colour; a mask is its own opacity).
void Upload(const CImageDataInfo& image, int x0, int y0, Bitmap& bitmap) {
    const int channels = image.channels, bpc = image.bytes_per_channel;
    // The image's channel of blue (0), green (1) and red (2).
    const auto channel = [&](int c) { return channels >= 3 ? (bpc == 4 ? 2 - c : c) : 0; };
    for (int y = 0; y < bitmap.Height(); ++y) {
        const uint8_t* row = image.GetPixelPtr(x0, y0 + y);
        uint8_t* out = bitmap.Row(y);
        for (int x = 0; x < bitmap.Width(); ++x) {
            const uint8_t* p = row + size_t(x) * channels * bpc;
            if (bpc == 1) {
                // The 8-bit bitmap is read as B, G, R: its bytes go in reverse.
                uint8_t* o = out + 4 * x;
                o[0] = p[channel(2)], o[1] = p[channel(1)], o[2] = p[channel(0)], o[3] = 255;
                continue;
            }
            uint16_t* o = reinterpret_cast<uint16_t*>(out) + 4 * x;
            for (int c = 0; c < 3; ++c) {
                if (bpc == 2) {
                    std::memcpy(&o[c], p + 2 * channel(c), 2);
                } else {
                    float f;
                    std::memcpy(&f, p + 4 * channel(c), 4);
                    o[c] = uint16_t(std::lrint(std::clamp(f, 0.0f, 1.0f) * 65535.0f));
                }
            }
            o[3] = 65535;
        }
    }
}

}  // namespace

BOOL CImageWnd::CreateChildren(ThemeFontSet* font_set, const ThemeColorTable* colors) {
    color_index = 22;
    font_index = 2;
    if (!CD2DBaseWnd::CreateChildren(font_set, colors)) return FALSE;
    StartRescaleThread();
    return TRUE;
}

void CImageWnd::DestroyChildren() {
    // Bound controls forget the window even while its notification is switched off.
    ForEachNavigatorCtrl(this, [](INavigatorCtrl* c) { c->imageWnd = nullptr; });
    RemoveAllTools();
    ClearImage(0);
    StopRescaleThread();
    CD2DBaseWnd::DestroyChildren();
}

HRESULT CImageWnd::CreateDeviceResources() {
    HRESULT hr = CD2DBaseWnd::CreateDeviceResources();
    if (FAILED(hr)) return hr;
    renderer_.SetDeviceContext(effect_context);
    using namespace ImageProcess::D2D;
    auto* factory = GetD2DFactory();
    std::shared_ptr<platform::display::PointEffect> effect;
    if (!factory->GetBindings(RawExposureEffect::CLSID)) RawExposureEffect::Register(factory);
    if (SUCCEEDED(effect_context->CreateEffect(RawExposureEffect::CLSID, &effect))) {
        raw_exposure_ = std::static_pointer_cast<RawExposureEffect>(effect);
        renderer_.preEffects.push_back(raw_exposure_);
        ApplyRawExposure();
    }
    if (!factory->GetBindings(FillColorThresholdEffect::CLSID)) FillColorThresholdEffect::Register(factory);
    hr = effect_context->CreateEffect(FillColorThresholdEffect::CLSID, &effect);
    if (FAILED(hr)) return hr;
    threshold_ = std::static_pointer_cast<FillColorThresholdEffect>(effect);
    renderer_.preEffects.push_back(threshold_);
    renderer_.RebuildChain();
    // Clip colours: red above, blue below, as sRGB colours on the monitor. The
    // chain's colour management converts them with the image, so they are given
    // in the image's working space: sRGB here.
    const float red[4] = {1, 0, 0, 1}, blue[4] = {0, 0, 1, 1};
    threshold_->SetColorHi(red);
    threshold_->SetColorLo(blue);
    OnMonitorProfileChanged(&GetWndDpiContext(this)->monitor_info->color_context);
    if (display_image)
        DispatchEvery(IWT_DRAW, [&](IImageWndTool* t) { t->CreateDeviceResources(this); });
    return S_OK;
}

void CImageWnd::DiscardDeviceResources() {
    if (display_image) DispatchEvery(IWT_DRAW, [](IImageWndTool* t) { t->ReleaseDeviceResources(); });
    renderer_.ReleaseResources();
    renderer_.preEffects.clear();
    raw_exposure_.reset();
    threshold_.reset();
    upload_.reset();
    CD2DBaseWnd::DiscardDeviceResources();
}

// The effect tone-maps the unedited picture with the record's own curve, so that it
// shows as the develop shows the photo before any adjustment.
void CImageWnd::ApplyRawExposure() {
    if (!raw_exposure_) return;
    raw_exposure_->SetIsFakeRaw(raw_tone_data ? raw_tone_data->source_kind : 1);
    raw_exposure_->SetExpMul(raw_tone_data ? float(std::exp2(double(raw_tone_data->tone_exposure))) : 1.0f);
    raw_exposure_->SetRawMax(raw_tone_data ? raw_tone_data->white : 1.0f);
}

void CImageWnd::SetColorTransform(const CWICColorContext* working_profile) {
    source_context_ = working_profile ? ImageProcess::D2D::CreateColorContextFromWicColorContext(*working_profile)
                                      : nullptr;
    ApplyColorContexts();
}

void CImageWnd::ShareColorTransform(const CImageWnd& other) {
    source_context_ = other.source_context_;
    readout_transform_ = other.readout_transform_;
    ApplyColorContexts();
}

// A profile given after the chain was made must reach it now: the chain only takes
// the contexts again when the monitor changes.
void CImageWnd::ApplyColorContexts() {
    if (m_hWnd && renderer_.GetColorManagement())
        OnMonitorProfileChanged(&GetWndDpiContext(this)->monitor_info->color_context);
    if (display_image) Repaint(1, 0);
}

void CImageWnd::OnMonitorProfileChanged(CWICColorContext* monitor_context) {
    if (!renderer_.GetColorManagement()) return;
    renderer_.SetColorContexts(monitor_context, nullptr);
    if (source_context_) renderer_.GetColorManagement()->SetSourceContext(source_context_);
}

void CImageWnd::SetClippingDisplay(int flags) {
    if (flags == clipping_flags) return;
    clipping_flags = flags;
    Repaint(1, 0);
}

void CImageWnd::OnRender(platform::paint::D2DRenderTarget* dc, int cx, int cy, const RECT* update,
                         ThemeFontSet* font_set, const ThemeColorTable* colors) {
    CD2DBaseWnd::OnRender(dc, cx, cy, update, font_set, colors);
    if (display_image) {
        life_lock shown(&display_lock);
        DrawImage(dc, colors, update);
        platform::paint::D2DDrawingStateBlock state;
        dc->SaveDrawingState(&state);
        DispatchEvery(IWT_DRAW, [&](IImageWndTool* t) { t->Draw(dc, cx, cy, update, font_set, colors); });
        dc->RestoreDrawingState(state);
    }
    if (tags_enabled) DrawTags(dc, font_set, colors);
}

void CImageWnd::DrawImageTransformed(platform::paint::D2DRenderTarget* dc, const ThemeColorTable* colors,
                                     const D2D1_MATRIX_3X2_F& transform) {
    const D2D1_MATRIX_3X2_F saved = dc->GetTransform();
    dc->SetTransform(D2D1::Matrix3x2F(transform) * saved);
    DrawImage(dc, colors);
    dc->SetTransform(saved);
}

void CImageWnd::DrawImage(platform::paint::D2DRenderTarget* dc, const ThemeColorTable* colors, const RECT* update) {
    if (!renderer_.GetOutput() || !threshold_) return;
    // A view whose last frame was not rendered shows the thumbnail, as a reduction
    // not yet made does: never the older pixels as if they were the view's.
    const bool missing = frame_missing_.load() && !show_unedited;
    bool ready = reduced && !missing && IsReducedReady();
    // The rescale thread is idle when ready; a reader is admitted unless a new
    // reduction has begun since, in which case the thumbnail shows.
    if (ready && image_lock.LockRead(0) != 0) ready = false;
    struct Unlock {
        read_wirte_lock* lock;
        ~Unlock() {
            if (lock) lock->UnlockRead();
        }
    } unlock{ready ? &image_lock : nullptr};

    const CImageDataInfo* bitmap = display_image;
    const CImageDataInfo* mask = mask_image;
    if (show_unedited) bitmap = unedited_image ? unedited_image : source_image;
    if (ready) {
        bitmap = &reduced_display;
        if (show_unedited) bitmap = reduced_unedited.IsValid(true) ? &reduced_unedited : &reduced_source;
        mask = mask_image ? &reduced_mask : nullptr;
    } else if (reduced || missing) {
        bitmap = &display_thumbnail;
        mask = mask_image ? &mask_thumbnail : nullptr;
    }
    if (!bitmap || !bitmap->IsValid(true)) return;

    int sx, sy, sw, sh, dx = origin_x, dy = origin_y, dw = visible_width, dh = visible_height;
    if (ready) {
        sx = reduced_origin_x, sy = reduced_origin_y, sw = visible_width, sh = visible_height;
    } else if (reduced || missing) {
        sx = int(std::floor(view_x * thumbnail_scale));
        sy = int(std::floor(view_y * thumbnail_scale));
        sw = std::clamp(ImgView::RoundEven(view_width * thumbnail_scale), 1, bitmap->width - sx);
        sh = std::clamp(ImgView::RoundEven(view_height * thumbnail_scale), 1, bitmap->height - sy);
    } else if (scale == 1.0) {
        sx = ImgView::RoundEven(view_x), sy = ImgView::RoundEven(view_y);
        sw = ImgView::RoundEven(view_width), sh = ImgView::RoundEven(view_height);
    } else {
        sx = int(std::floor(view_x)), sy = int(std::floor(view_y));
        sw = int(std::ceil(double(view_x) + view_width)) - sx;
        sh = int(std::ceil(double(view_y) + view_height)) - sy;
        dw = ImgView::RoundEven(sw * scale), dh = ImgView::RoundEven(sh * scale);
        dx = origin_x - ImgView::RoundEven((view_x - sx) * scale);
        dy = origin_y - ImgView::RoundEven((view_y - sy) * scale);
    }
    sw = std::min(sw, bitmap->width - sx), sh = std::min(sh, bitmap->height - sy);
    if (dw <= 0 || dh <= 0 || sw <= 0 || sh <= 0 || sx < 0 || sy < 0) return;
    // The checkerboard stays fixed to the whole image's position.
    const int phase_x = dx - ImgView::RoundEven(view_x * scale), phase_y = dy - ImgView::RoundEven(view_y * scale);
    if (update && dw == sw && dh == sh) {
        // Drawn pixel for pixel: a partial paint uploads and converts only its part.
        const int left = std::max<int>(dx, update->left), top = std::max<int>(dy, update->top);
        const int right = std::min<int>(dx + dw, update->right), bottom = std::min<int>(dy + dh, update->bottom);
        if (right <= left || bottom <= top) return;
        sx += left - dx, sy += top - dy;
        dx = left, dy = top;
        sw = dw = right - left, sh = dh = bottom - top;
    }

    // Upload the source rectangle (the bitmap is kept while its size and depth fit).
    const BitmapFormat format = bitmap->bytes_per_channel == 1 ? BitmapFormat::PBGRA8 : BitmapFormat::PRGBA16;
    if (!upload_ || upload_->Width() != sw || upload_->Height() != sh || upload_->Format() != format)
        upload_ = std::make_shared<Bitmap>(sw, sh, format);
    Upload(*bitmap, sx, sy, *upload_);
    renderer_.SetBitmap(upload_);

    // This paint's effect settings.
    if (raw_exposure_) raw_exposure_->SetEnabled(raw_tone_data && (show_unedited || !source_image) ? 1 : 0);
    const auto& dither = renderer_.GetDither();
    dither->SetOffsetInSrc(float(sx), float(sy));
    dither->SetSrcSize(float(bitmap->width), float(bitmap->height));
    dither->SetEnabled(bitmap->bytes_per_channel > 1);
    // Half a 16-bit level of room: a sample of exactly 1/255 or 254/255 reaches the
    // effect with float rounding either way and must not be marked.
    threshold_->SetThresholdLo((clipping_flags & 1) ? float(1.0 / 255 - 0.5 / 65535) : 0.0f);
    threshold_->SetThresholdHi((clipping_flags & 2) ? float(254.0 / 255 + 0.5 / 65535) : 1.0f);

    const D2D1_RECT_F dest{float(dx), float(dy), float(dx + dw), float(dy + dh)};
    if (!mask || !mask->IsValid(true)) {
        dc->PushAxisAlignedClip(dest, D2D1_ANTIALIAS_MODE_ALIASED);
        renderer_.SetScale(float(dw) / sw, float(dh) / sh);
        dc->DrawImage(*renderer_.GetOutput(), {float(dx), float(dy)});
        dc->PopAxisAlignedClip();
        return;
    }

    // A mask is the display opacity, over a checkerboard fixed to the image. The
    // chain draws the source rectangle at its own size; the mask weighs it and the
    // result is drawn nearest-neighbour over the checkerboard, here on the CPU.
    renderer_.SetScale(1.0f, 1.0f);
    std::vector<uint8_t> frame(size_t(sw) * sh * 4);
    platform::display::Surface surface{frame.data(), sw, sh, sw * 4};
    platform::display::DrawImage(*renderer_.GetOutput(), surface, 0, 0, platform::display::DrawMode::Replace);
    const int cell = std::max(1, ScaleDpi(checker_cell, GetDpiForWindow()));
    const D2D1_COLOR_F& light = colors->data[1];
    const uint8_t light_v[3] = {uint8_t(std::lrint(light.b * 255)), uint8_t(std::lrint(light.g * 255)),
                                uint8_t(std::lrint(light.r * 255))};
    const uint8_t grey = uint8_t(std::lrint(0.85 * 255));
    masked_pixels_.resize(size_t(dw) * dh * 4);
    for (int y = 0; y < dh; ++y) {
        const int fy = std::min(sh - 1, int(y * double(sh) / dh));
        const uint8_t* m = mask->GetPixelPtr(sx, sy + fy);
        const uint8_t* f = frame.data() + size_t(fy) * sw * 4;
        uint8_t* out = masked_pixels_.data() + size_t(y) * dw * 4;
        const int cy = ((y + dy - phase_y) / cell) & 1;
        for (int x = 0; x < dw; ++x) {
            const int fx = std::min(sw - 1, int(x * double(sw) / dw));
            const int cx = ((x + dx - phase_x) / cell) & 1;
            const bool grey_cell = cx == cy;
            const int a = m[fx];
            for (int c = 0; c < 3; ++c) {
                const int back = grey_cell ? grey : light_v[c];
                out[4 * x + c] = uint8_t((f[4 * fx + c] * a + back * (255 - a) + 127) / 255);
            }
            out[4 * x + 3] = 255;
        }
    }
    const platform::paint::D2DImageView view{masked_pixels_.data(), dw, dh, dw * 4, true};
    dc->PushAxisAlignedClip(dest, D2D1_ANTIALIAS_MODE_ALIASED);
    dc->DrawImage(view, {float(dx), float(dy)}, D2D1_BITMAP_INTERPOLATION_MODE_NEAREST_NEIGHBOR);
    dc->PopAxisAlignedClip();
}

// ---- tags ----

void CImageWnd::EnableTags(int on) {
    if ((on != 0) == (tags_enabled != 0)) return;
    tags_enabled = on;
    if (display_image) Repaint(0, 0);
}

void CImageWnd::AddTag(int left, const wchar_t* text) {
    TAGINFO tag;
    tag.text = text ? text : L"";
    tag.side = left;
    (left ? left_tags : right_tags).push_back(std::move(tag));
    LayoutTags();
    if (display_image) Repaint(0, 0);
}

void CImageWnd::ClearTags(int left) { (left ? left_tags : right_tags).clear(); }

void CImageWnd::LayoutTags() {
    if (!m_hWnd) return;
    const UINT dpi = GetDpiForWindow();
    const int m = ScaleDpi(kTagMargin, dpi), h = ScaleDpi(kTagHeight, dpi), g = ScaleDpi(kTagGap, dpi);
    ThemeFontSet* font_set = ContextInUse()->font_set;
    const auto width = [&](TAGINFO& t) {
        return t.text.empty() ? 0 : int(std::ceil(MeasureText(font_set, t.text.c_str()))) + 2 * m;
    };
    int x = m;
    for (TAGINFO& t : left_tags) {
        const int w = width(t);
        t.box = {x, m, w, h};
        t.rect = {x, m, x + w, m + h};
        x += w + g;
    }
    x = client_size[0] - m;
    for (TAGINFO& t : right_tags) {
        const int w = width(t);
        t.box = {x - w, m, w, h};
        t.rect = {x - w, m, x, m + h};
        x -= w + g;
    }
}

void CImageWnd::DrawTags(platform::paint::D2DRenderTarget* dc, ThemeFontSet* font_set,
                         const ThemeColorTable* colors) {
    D2D1_COLOR_F back = colors->data[0];
    back.a *= 0.5f;
    for (auto* group : {&left_tags, &right_tags})
        for (TAGINFO& t : *group) {
            if (t.clickable && !mouse_inside) continue;
            const D2D1_RECT_F r{float(t.rect.left), float(t.rect.top), float(t.rect.right), float(t.rect.bottom)};
            brush->SetColor(back);
            dc->FillRectangle(r, *brush);
            DrawTextLayoutColor(&t.layout, dc, t.text.c_str(), font_index, 0x25, &r, &colors->data[tag_text_color],
                                font_set, FALSE);
        }
}

const CImageWnd::TAGINFO* CImageWnd::ClickableTagAt(CPoint point) const {
    for (auto* group : {&left_tags, &right_tags})
        for (const TAGINFO& t : *group)
            if (t.clickable && t.enabled && t.id != -1 && point.x >= t.rect.left && point.x < t.rect.right &&
                point.y >= t.rect.top && point.y < t.rect.bottom)
                return &t;
    return nullptr;
}

// ---- auto-scroll ----

void CImageWnd::AutoScroll(CPoint p) {
    KillTimer(IDT_IMGWND_AUTOSCROLL);
    autoscroll_x = autoscroll_y = 0;
    const int cw = client_size[0], ch = client_size[1];
    if (p.x < 0) autoscroll_x = std::max<int>(p.x, -80);
    else if (p.x >= cw) autoscroll_x = std::min<int>(p.x - cw + 1, 80);
    if (p.y < 0) autoscroll_y = std::max<int>(p.y, -80);
    else if (p.y >= ch) autoscroll_y = std::min<int>(p.y - ch + 1, 80);
    autoscroll_x /= 2;
    autoscroll_y /= 2;
    if (!autoscroll_x && !autoscroll_y) return;
    SetScroll(scroll_x + autoscroll_x, scroll_y + autoscroll_y);
    SetTimer(IDT_IMGWND_AUTOSCROLL, 33);
}

}  // namespace LVCTRL
