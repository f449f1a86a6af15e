// The image window's pixel readout: the colours around a client point, read from
// what the window shows (the reduced copy while zoomed out, else the full image),
// skipping pixels the mask hides, as raw values, display values and sRGB values.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "imageprocess/color_transform.h"
#include "imageview/image_wnd.h"

namespace LVCTRL {

namespace {

constexpr int kMaxRadius = 5;

// One pixel as 16-bit R, G, B (8-bit x 257, float x 65535 rounded, grey replicated).
void ReadPixel16(const CImageDataInfo& image, int x, int y, uint16_t rgb[3]) {
    const uint8_t* p = image.GetPixelPtr(x, y);
    const int n = image.channels;
    uint16_t v[3];
    for (int c = 0; c < 3; ++c) {
        const int at = n >= 3 ? c : 0;
        if (image.bytes_per_channel == 1) {
            v[c] = uint16_t(p[at] * 257);
        } else if (image.bytes_per_channel == 2) {
            std::memcpy(&v[c], p + 2 * at, 2);
        } else {
            float f;
            std::memcpy(&f, p + 4 * at, 4);
            v[c] = uint16_t(std::lrint(std::clamp(double(f), 0.0, 1.0) * 65535.0));
        }
    }
    // 8- and 16-bit pixels are held B, G, R; float pixels R, G, B.
    const bool bgr = image.bytes_per_channel != 4 && n >= 3;
    rgb[0] = bgr ? v[2] : v[0];
    rgb[1] = v[1];
    rgb[2] = bgr ? v[0] : v[2];
}

}  // namespace

void CImageWnd::SetReadoutTransform(const ImageProcess::ColorProfile::TransformSet* working_to_srgb) {
    readout_transform_ = working_to_srgb;
}

int CImageWnd::SamplePixels(std::vector<double>* raw, std::vector<double>* display, std::vector<double>* srgb,
                            int* count, int x, int y, int radius, int use_unedited) {
    if (count) *count = 0;
    if (!display_image || !display_image->IsValid(true)) return 0;
    if (x < origin_x || y < origin_y || x >= origin_x + visible_width || y >= origin_y + visible_height) return 0;
    radius = std::clamp(radius, 0, kMaxRadius);

    // The reduced copies while they hold the shown pixels; else the full-size images.
    const bool from_reduced = reduced && IsReducedReady() && image_lock.LockRead(0) == 0;
    // Zoomed out, the full-size display image is not what the view shows (and its
    // owner may not have filled it): no values until the reduced copies are there.
    if (reduced && !from_reduced) return 0;
    struct Hold {
        read_wirte_lock* shared = nullptr;
        win32_lock* exclusive = nullptr;
        ~Hold() {
            if (shared) shared->UnlockRead();
            if (exclusive) exclusive->Unlock();
        }
    } hold;
    const CImageDataInfo* image;
    const CImageDataInfo* mask;
    int px, py;
    if (from_reduced) {
        hold.shared = &image_lock;
        image = &reduced_display;
        if (use_unedited) image = reduced_unedited.IsValid(true) ? &reduced_unedited : &reduced_source;
        mask = mask_image ? &reduced_mask : nullptr;
        px = x - origin_x + reduced_origin_x;
        py = y - origin_y + reduced_origin_y;
    } else {
        display_lock.Lock();
        hold.exclusive = &display_lock;
        image = display_image;
        // The unedited picture as the window draws it.
        if (use_unedited) image = unedited_image ? unedited_image : source_image ? source_image : display_image;
        mask = mask_image;
        px = int(std::floor((x - origin_x) / scale + view_x));
        py = int(std::floor((y - origin_y) / scale + view_y));
    }
    if (!image || !image->IsValid(true)) return 0;
    if (mask && !mask->IsValid(true)) mask = nullptr;

    std::vector<uint16_t> samples;
    const int x0 = std::max(px - radius, 0), x1 = std::min(px + radius, image->width - 1);
    const int y0 = std::max(py - radius, 0), y1 = std::min(py + radius, image->height - 1);
    for (int sy = y0; sy <= y1; ++sy)
        for (int sx = x0; sx <= x1; ++sx) {
            if (mask && sx < mask->width && sy < mask->height && *mask->GetPixelPtr(sx, sy) == 0) continue;
            uint16_t rgb[3];
            ReadPixel16(*image, sx, sy, rgb);
            samples.insert(samples.end(), rgb, rgb + 3);
        }
    const int n = int(samples.size() / 3);

    // The sRGB values through the working-to-sRGB transform (B, G, R order for it).
    std::vector<uint16_t> converted(samples);
    if (readout_transform_ && n > 0) {
        std::vector<uint16_t> bgr(samples.size());
        for (int i = 0; i < n; ++i)
            for (int c = 0; c < 3; ++c) bgr[3 * i + c] = samples[3 * i + 2 - c];
        std::vector<uint16_t> out(bgr.size());
        if (ImageProcess::ColorProfile::TransformPixels(readout_transform_, ImageProcess::ColorProfile::COLOR_LAYOUT_BGR16,
                                                        bgr.data(), out.data(), n, 1, n * 6))
            for (int i = 0; i < n; ++i)
                for (int c = 0; c < 3; ++c) converted[3 * i + c] = out[3 * i + 2 - c];
    }
    const auto write = [&](std::vector<double>* to, const std::vector<uint16_t>& from) {
        if (!to) return;
        to->resize(from.size());
        for (size_t i = 0; i < from.size(); ++i) (*to)[i] = from[i] / 65535.0;
    };
    write(raw, samples);
    write(display, samples);
    write(srgb, converted);
    if (count) *count = n;
    return 1;
}

}  // namespace LVCTRL
