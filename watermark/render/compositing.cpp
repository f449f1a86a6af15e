/*
 * Blends pictures, flat colours and alpha channels into 8-bit and 16-bit images, in place and in
 * bands of rows. The public functions check the formats, clip to the target where placement allows
 * it, and pass a row body to ForRows; a true result also covers the case where nothing was left to
 * draw. Weights are integers, mostly 0 to 255, with opacity scaled to 0 to 256, and the colour
 * functions write only the first three channels. WFBlendLayer changes the layer's colours against
 * a backdrop, and WFCompositeImage lays a picture over a target by mask or alpha.
 */
#include "watermark/render/compositing.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>
#include <vector>

#include "imageprocess/row_executor.h"

namespace WatermarkFrame {

namespace {

// Runs body(first_row, end_row) over the area (x, y, w, h) of the target in row bands,
// the rows counted from the area's top.
template <typename Body>
bool ForRows(CImageDataInfo& target, int x, int y, int w, int h, Body&& body) {
    // An empty area counts as done, so callers need no check of their own.
    if (w <= 0 || h <= 0) return true;
    struct Call {
        Body* body;
    } call{&body};
    // A lambda without captures can serve as a plain callback, so the body travels through the
    // user pointer. The Call object lives on this stack frame and must not be used once ForRows
    // has returned.
    auto band = [](int, const IntRect* rect, int, int, int, int, int, unsigned char*, void* user,
                   const CSelectedRegion*, int, int, ImageProcess::ProgressCallback) -> bool {
        (*static_cast<Call*>(user)->body)(rect->top, rect->bottom);
        return true;
    };
    // The area's first pixel is passed as the base, which is why rect->top is 0 for row y of the
    // target. Each body in these functions writes only the rows of its own band, so the bands need
    // no fixed order.
    unsigned char* area = target.GetPixelPtr(x, y);
    return target.bytes_per_channel == 2
               ? ImageProcess::ParallelRows16(band, true, w, h, target.channels, target.stride, area, &call,
                                              nullptr, nullptr)
               : ImageProcess::ParallelRows8(band, true, w, h, target.channels, target.stride, area, &call,
                                             nullptr, nullptr);
}

// The two depths the sample code can read; every public function except the single-pixel blend
// relies on this test for its target.
bool Usable(const CImageDataInfo& image) {
    return image.IsValid(true) && (image.bytes_per_channel == 1 || image.bytes_per_channel == 2);
}
bool Colour(const CImageDataInfo& image) { return Usable(image) && image.channels >= 3; }

// The clipped overlap of a w x h rectangle at (x, y) with the target.
bool Clip(const CImageDataInfo& t, int x, int y, int w, int h, int& x0, int& y0, int& x1, int& y1) {
    x0 = std::max(0, x);
    y0 = std::max(0, y);
    // The sum is made in 64 bits so that a large x cannot overflow. A width of 100 at x = -30 on a
    // target 50 wide gives columns 0 to 50, since min(50, 70) is 50.
    x1 = int(std::min<long long>(t.width, (long long)x + w));
    y1 = int(std::min<long long>(t.height, (long long)y + h));
    return x0 < x1 && y0 < y1;
}

unsigned Sample8(const unsigned char* p, int bytes, int c) {
    // The high byte stands for the 16-bit value; c is a channel index and not a byte offset.
    return bytes == 2 ? reinterpret_cast<const uint16_t*>(p)[c] >> 8 : p[c];
}
unsigned Sample16(const unsigned char* p, int bytes, int c) {
    // Multiplying by 257 maps 255 to exactly 65535, so full white stays full white in 16 bits.
    return bytes == 2 ? reinterpret_cast<const uint16_t*>(p)[c] : p[c] * 257u;
}

const unsigned char* S8Table() {
    static unsigned char table[256];
    static std::once_flag once;
    std::call_once(once, [] {
        // Square roots scaled to the full range for the soft light mode: 64 gives sqrt(16320),
        // rounded to 128, while 0 and 255 map to themselves.
        for (int i = 0; i < 256; ++i) table[i] = (unsigned char)std::lrint(std::sqrt(i * 255.0));
    });
    return table;
}
const uint16_t* S16Table() {
    static std::vector<uint16_t> table(65536);
    static std::once_flag once;
    // Filled once even when several threads arrive together; the others wait until the table is
    // complete.
    std::call_once(once, [] {
        for (int i = 0; i < 65536; ++i) table[i] = (uint16_t)std::lrint(std::sqrt(i * 65535.0));
    });
    return table.data();
}

// Here a is the backdrop value and b the layer value. M is the highest value, H its half rounded
// down and T is H + 1, so 255, 127 and 128 in 8 bits. Divisions drop the remainder.
template <unsigned M, unsigned H, unsigned T>
unsigned BlendValue(unsigned a, unsigned b, int mode, const void* s_table) {
    switch (mode) {
    case WF_BLEND_DARKEN: return std::min(a, b);
    case WF_BLEND_LIGHTEN: return std::max(a, b);
    case WF_BLEND_MULTIPLY: return uint64_t(a) * b / M;
    case WF_BLEND_SCREEN: return M - uint64_t(M - a) * (M - b) / M;
    // Since M - T equals H, neither branch leaves the range 0 to M. In 8 bits, a = 200 and b = 100
    // give 255 - 55 * 155 / 127 = 188, while a = 100 and b = 100 give 10000 / 127 = 78.
    case WF_BLEND_OVERLAY: return a >= T ? M - uint64_t(M - a) * (M - b) / H : uint64_t(a) * b / H;
    case WF_BLEND_SOFTLIGHT: {
        // The table's element type must match M, which is why WFBlendLayer picks the table by the
        // layer's depth.
        const uint64_t s = M == 255 ? static_cast<const unsigned char*>(s_table)[a]
                                    : static_cast<const uint16_t*>(s_table)[a];
        uint64_t r;
        if (b >= T) r = uint64_t(M - b) * a / H + (2 * uint64_t(b) - M) * s / M;
        else r = uint64_t(a) * b / H + (M - 2 * uint64_t(b)) * (uint64_t(a) * a / M) / M;
        // The two terms can pass the maximum by rounding: in 8 bits, a = 255 and b = 128 give 255
        // + 1 = 256, which is cut to 255.
        return unsigned(std::min<uint64_t>(r, M));
    }
    // The layer takes the backdrop's own colour here, whatever colour it had.
    case WF_BLEND_RESTORE: return a;
    default: return b;
    }
}

}  // namespace

// The lowest byte of color goes to channel 0, the next to 1 and the third to 2; the weight w comes
// separately. Adding 127 before the division rounds to nearest: 100 blended with 200 at w = 128
// gives 38427 / 255 = 150.
void WFBlendPixelBGR8(unsigned char* p, uint32_t color, unsigned w) {
    if (w == 0) return;
    for (int c = 0; c < 3; ++c) {
        const unsigned v = (color >> (8 * c)) & 0xFF;
        p[c] = w >= 255 ? v : (unsigned char)((p[c] * (255 - w) + v * w + 127) / 255);
    }
}

bool WFCompositeImage(CImageDataInfo& target, const CImageDataInfo& source, int x, int y,
                      const CImageDataInfo* mask, double opacity) {
    if (!Colour(target) || !Colour(source)) return false;
    // A source with four channels is weighted by its own alpha, and a mask passed with it is
    // ignored.
    const bool use_mask = source.channels <= 3 && mask && Usable(*mask);
    // A mask smaller than the source would be read past its end.
    if (use_mask && (mask->width < source.width || mask->height < source.height)) return false;
    // Written this way, the test also stops an opacity that is not a number before it is
    // converted.
    if (!(opacity > 0)) return true;
    opacity = std::min(opacity, 1.0);
    // Full opacity is 256 and not 255, so that weighting with a shift loses nothing: (255 * 256 +
    // 128) >> 8 is 255 again. Half opacity is 128 and turns a mask value of 255 into 128.
    const unsigned o = unsigned(std::lrint(opacity * 256));
    int x0, y0, x1, y1;
    if (!Clip(target, x, y, source.width, source.height, x0, y0, x1, y1)) return true;
    const int tc = target.channels, sc = source.channels, sb = source.bytes_per_channel;
    const int mc = use_mask ? mask->channels : 0, mb = use_mask ? mask->bytes_per_channel : 0;
    const bool deep = target.bytes_per_channel == 2;
    return ForRows(target, x0, y0, x1 - x0, y1 - y0, [&](int r0, int r1) {
        for (int r = r0; r < r1; ++r) {
            const int ty = y0 + r, sy = ty - y;
            const unsigned char* sp = source.GetPixelPtr(x0 - x, sy);
            const unsigned char* mp = use_mask ? mask->GetPixelPtr(x0 - x, sy) : nullptr;
            unsigned char* tp = target.GetPixelPtr(x0, ty);
            // The pointers advance in the loop header, so the continue statements below still move
            // to the next pixel. Without a mask the step for mp is 0 and it stays null.
            for (int X = x0; X < x1; ++X, sp += sc * sb, tp += tc * (deep ? 2 : 1), mp += mc * mb) {
                // The weight: 8-bit (w) unless a 16-bit mask gives a 16-bit one (W).
                bool wide = false;
                unsigned w;
                if (use_mask) {
                    if (mb == 2) {
                        // The result runs from 0 to 65535, so an 8-bit target is blended with the
                        // 16-bit weight too.
                        w = (unsigned(reinterpret_cast<const uint16_t*>(mp)[0]) * o + 128) >> 8;
                        wide = true;
                    } else if (deep) {
                        const unsigned A = mp[0] * o + 128;
                        // A full weight is raised to 65535 to take the plain copy below; smaller
                        // ones stay on the 0 to 255 scale.
                        if ((A >> 8) >= 255) w = 65535, wide = true;
                        else w = A >> 8;
                    } else {
                        w = (mp[0] * o + 128) >> 8;
                    }
                } else if (deep) {
                    // Without a mask, a 16-bit target uses 16-bit alpha even from an 8-bit source;
                    // a source with three channels counts as opaque.
                    const unsigned a = sc == 4 ? Sample16(sp, sb, 3) : 65535u;
                    if (a == 0) continue;
                    w = (a * o + 128) >> 8;
                    wide = true;
                } else {
                    const unsigned m = sc == 4 ? Sample8(sp, sb, 3) : 255u;
                    w = (m * o + 128) >> 8;
                }
                if (w == 0) continue;
                // Only the three colour channels are written; a fourth channel in the target keeps
                // its value.
                if (!deep) {
                    for (int c = 0; c < 3; ++c) {
                        const unsigned s = Sample8(sp, sb, c);
                        if (!wide) tp[c] = w >= 255 ? s : (unsigned char)((tp[c] * (255 - w) + s * w + 127) / 255);
                        else
                            tp[c] = w >= 65535
                                        ? s
                                        : (unsigned char)((uint64_t(tp[c]) * (65535 - w) + uint64_t(s) * w + 32767) /
                                                          65535);
                    }
                } else {
                    uint16_t* d = reinterpret_cast<uint16_t*>(tp);
                    for (int c = 0; c < 3; ++c) {
                        const unsigned s = Sample16(sp, sb, c);
                        // Even 65535 * 255 + 127 fits in 32 bits. At w = 255 the formula yields s
                        // itself, so it needs no separate case.
                        if (!wide) d[c] = (uint16_t)((d[c] * (255 - w) + w * s + 127) / 255);
                        else
                            d[c] = w >= 65535 ? s
                                              : (uint16_t)((uint64_t(d[c]) * (65535 - w) + uint64_t(s) * w + 32767) /
                                                           65535);
                    }
                }
            }
        }
    });
}

namespace {

// WFFillColorMasked within the target rectangle [cx0, cx1) x [cy0, cy1).
bool FillMaskedIn(CImageDataInfo& target, uint32_t color, const CImageDataInfo& mask, int x, int y, double opacity,
                  int cx0, int cy0, int cx1, int cy1) {
    // The mask must have 8 bits per channel but may have several channels; only the first is read.
    // The target may have either depth.
    if (!Colour(target) || !mask.IsValid(true) || mask.bytes_per_channel != 1) return false;
    if (!(opacity > 0)) return true;
    const unsigned o = unsigned(std::lrint(std::min(opacity, 1.0) * 256));
    int x0, y0, x1, y1;
    if (!Clip(target, x, y, mask.width, mask.height, x0, y0, x1, y1)) return true;
    // The mask's overlap with the target is cut down to the caller's window, which is how
    // WFFillColorMaskedAround keeps its hole free.
    x0 = std::max(x0, cx0), y0 = std::max(y0, cy0), x1 = std::min(x1, cx1), y1 = std::min(y1, cy1);
    if (x0 >= x1 || y0 >= y1) return true;
    const int tc = target.channels, mc = mask.channels;
    const bool deep = target.bytes_per_channel == 2;
    return ForRows(target, x0, y0, x1 - x0, y1 - y0, [&](int r0, int r1) {
        for (int r = r0; r < r1; ++r) {
            const int ty = y0 + r;
            const unsigned char* mp = mask.GetPixelPtr(x0 - x, ty - y);
            unsigned char* tp = target.GetPixelPtr(x0, ty);
            for (int X = x0; X < x1; ++X, mp += mc, tp += tc * (deep ? 2 : 1)) {
                // Mask value times opacity, rounded: 200 at half opacity gives (200 * 128 + 128)
                // >> 8 = 100.
                const unsigned h = (mp[0] * o + 128) >> 8;
                if (h == 0) continue;
                for (int c = 0; c < 3; ++c) {
                    const unsigned v = (color >> (8 * c)) & 0xFF;
                    if (deep) {
                        uint16_t* d = reinterpret_cast<uint16_t*>(tp);
                        // The colour byte is widened by 257 but the weight stays 8-bit: white over
                        // black at h = 128 gives 32896, the 16-bit counterpart of 128.
                        d[c] = (uint16_t)((d[c] * (255 - h) + v * 257 * h + 127) / 255);
                    } else {
                        tp[c] = (unsigned char)((tp[c] * (255 - h) + v * h + 127) / 255);
                    }
                }
            }
        }
    });
}

}  // namespace

bool WFFillColorMasked(CImageDataInfo& target, uint32_t color, const CImageDataInfo& mask, int x, int y,
                       double opacity) {
    return FillMaskedIn(target, color, mask, x, y, opacity, 0, 0, target.width, target.height);
}

// The hole is given as x, y, width and height in target coordinates. A hole of no size leaves
// nothing out, and the four parts then cover the whole target.
bool WFFillColorMaskedAround(CImageDataInfo& target, uint32_t color, const CImageDataInfo& mask, int x, int y,
                             double opacity, const int hole[4]) {
    const int W = target.width, H = target.height;
    const int hx0 = std::clamp(hole[0], 0, W), hy0 = std::clamp(hole[1], 0, H);
    // The lower bound hx0 keeps the right edge from falling left of the left one, and a negative
    // width counts as 0. A hole from x = -10 with width 30 covers columns 0 to 20.
    const int hx1 = int(std::clamp<long long>((long long)hole[0] + std::max(hole[2], 0), hx0, W));
    const int hy1 = int(std::clamp<long long>((long long)hole[1] + std::max(hole[3], 0), hy0, H));
    // Above, below, then left and right of the hole.
    return FillMaskedIn(target, color, mask, x, y, opacity, 0, 0, W, hy0) &&
           FillMaskedIn(target, color, mask, x, y, opacity, 0, hy1, W, H) &&
           FillMaskedIn(target, color, mask, x, y, opacity, 0, hy0, hx0, hy1) &&
           FillMaskedIn(target, color, mask, x, y, opacity, hx1, hy0, W, hy1);
}

bool WFFillOpaque(CImageDataInfo& target, uint32_t color) {
    if (!Usable(target)) return false;
    const int n = target.channels, bytes = target.bytes_per_channel;
    // The top byte of color is not used; the fourth channel is set to 255 instead.
    const unsigned v[4] = {color & 0xFF, (color >> 8) & 0xFF, (color >> 16) & 0xFF, 255};
    // One row made once, then copied into every row.
    std::vector<unsigned char> row(size_t(target.width) * n * bytes);
    // k is the channel within the pixel and wraps after n, so a one-channel image is filled with
    // the lowest byte of color. Any channel beyond the fourth gets 255 too.
    for (size_t i = 0, k = 0; i < row.size(); i += bytes, k = (k + 1) % n) {
        const unsigned value = v[std::min<size_t>(k, 3)];
        if (bytes == 2) {
            const uint16_t wide = uint16_t(value * 257);
            std::memcpy(&row[i], &wide, 2);
        } else {
            row[i] = (unsigned char)value;
        }
    }
    return ForRows(target, 0, 0, target.width, target.height, [&](int r0, int r1) {
        // Only the pixels are copied; padding that the stride adds at the end of a row is left
        // alone.
        for (int y = r0; y < r1; ++y) std::memcpy(target.GetPixelPtr(0, y), row.data(), row.size());
    });
}

bool WFFirstChannel(const CImageDataInfo& source, CImageDataInfo& channel) {
    // The result image is created before the source is read, so the two must be separate images.
    // It keeps the size and depth of the source.
    if (!Usable(source) || !channel.Create(source.width, source.height, 1, source.bytes_per_channel)) return false;
    const int n = source.channels;
    const bool deep = source.bytes_per_channel == 2;
    return ForRows(channel, 0, 0, channel.width, channel.height, [&](int r0, int r1) {
        for (int y = r0; y < r1; ++y) {
            const unsigned char* s = source.GetPixelPtr(0, y);
            unsigned char* d = channel.GetPixelPtr(0, y);
            if (deep) {
                const uint16_t* s16 = reinterpret_cast<const uint16_t*>(s);
                uint16_t* d16 = reinterpret_cast<uint16_t*>(d);
                // The source index moves by n, the number of channels, while the result has one
                // value per pixel.
                for (int x = 0; x < channel.width; ++x) d16[x] = s16[size_t(x) * n];
            } else {
                for (int x = 0; x < channel.width; ++x) d[x] = s[size_t(x) * n];
            }
        }
    });
}

bool WFBlendLayer(const CImageDataInfo& backdrop, CImageDataInfo& layer, int x, int y, int mode) {
    // Modes outside 1 to 7 leave the layer as it is and succeed before the images are even
    // checked.
    if (mode < 1 || mode > 7) return true;
    if (!Colour(backdrop) || !Colour(layer)) return false;
    // Unlike the compositing functions this one does not clip: the layer has to lie wholly inside
    // the backdrop, because every layer pixel reads the one beneath it.
    if (x < 0 || y < 0 || (long long)x + layer.width > backdrop.width ||
        (long long)y + layer.height > backdrop.height)
        return false;
    const bool deep = layer.bytes_per_channel == 2;
    // Fetched once before the rows start, although only soft light reads it.
    const void* table = deep ? static_cast<const void*>(S16Table()) : static_cast<const void*>(S8Table());
    const int lc = layer.channels, bc = backdrop.channels, bb = backdrop.bytes_per_channel;
    return ForRows(layer, 0, 0, layer.width, layer.height, [&](int r0, int r1) {
        for (int j = r0; j < r1; ++j) {
            const unsigned char* bp = backdrop.GetPixelPtr(x, y + j);
            unsigned char* lp = layer.GetPixelPtr(0, j);
            for (int i = 0; i < layer.width; ++i, bp += bc * bb, lp += lc * (deep ? 2 : 1)) {
                for (int c = 0; c < 3; ++c) {
                    if (deep) {
                        uint16_t* d = reinterpret_cast<uint16_t*>(lp);
                        // The result replaces the layer's colour, at the layer's depth, with the
                        // backdrop sample converted to match. Alpha plays no part here and stays
                        // unchanged, so it can still weight the layer in WFCompositeImage.
                        d[c] = (uint16_t)BlendValue<65535, 32767, 32768>(Sample16(bp, bb, c), d[c], mode, table);
                    } else {
                        lp[c] = (unsigned char)BlendValue<255, 127, 128>(Sample8(bp, bb, c), lp[c], mode, table);
                    }
                }
            }
        }
    });
}

// The part of the source from (sx, sy) to its right and bottom edges lands at (tx, ty). Both
// images need the same depth, since values are copied without conversion.
bool WFCopyAlpha(CImageDataInfo& target, const CImageDataInfo& source, int tx, int ty, int sx, int sy) {
    if (!Usable(target) || !Usable(source) || target.bytes_per_channel != source.bytes_per_channel) return false;
    if (sx < 0 || sy < 0 || sx >= source.width || sy >= source.height) return true;
    const int x0 = std::max(tx, 0), y0 = std::max(ty, 0);
    // With a source 100 wide, sx = 10 and tx = -20, the part would end at column 70, so a wider
    // target gets 70 columns from 0. Reading then starts at source column 10 + 0 + 20 = 30 and
    // ends exactly at 100.
    const int w = int(std::min<long long>((long long)tx + source.width - sx, target.width)) - x0;
    const int h = int(std::min<long long>((long long)ty + source.height - sy, target.height)) - y0;
    if (w <= 0 || h <= 0) return true;
    const int tc = target.channels, sc = source.channels, bytes = target.bytes_per_channel;
    // Alpha goes to the fourth channel of a four-channel target, otherwise to the first, as in a
    // one-channel mask.
    const int out = tc == 4 ? 3 : 0;
    return ForRows(target, x0, y0, w, h, [&](int r0, int r1) {
        for (int r = r0; r < r1; ++r) {
            const int Y = y0 + r;
            const unsigned char* sp = source.GetPixelPtr(sx + x0 - tx, sy + Y - ty);
            unsigned char* tp = target.GetPixelPtr(x0, Y);
            for (int i = 0; i < w; ++i, sp += sc * bytes, tp += tc * bytes) {
                if (bytes == 2) {
                    const uint16_t* s = reinterpret_cast<const uint16_t*>(sp);
                    // A one-channel source is itself the alpha, three channels mean opaque, and
                    // otherwise the fourth channel is taken.
                    reinterpret_cast<uint16_t*>(tp)[out] = sc == 1 ? s[0] : sc == 3 ? 65535 : s[3];
                } else {
                    tp[out] = sc == 1 ? sp[0] : sc == 3 ? 255 : sp[3];
                }
            }
        }
    });
}

bool WFAlphaFromMask(CImageDataInfo& target, const CImageDataInfo& mask) {
    // Nothing is scaled or clipped here, so size and depth must match exactly, and the target
    // needs a real alpha channel.
    if (!Usable(target) || !Usable(mask) || target.channels != 4 || mask.width != target.width ||
        mask.height != target.height || mask.bytes_per_channel != target.bytes_per_channel)
        return false;
    const int bytes = target.bytes_per_channel, mc = mask.channels;
    return ForRows(target, 0, 0, target.width, target.height, [&](int r0, int r1) {
        for (int y = r0; y < r1; ++y) {
            const unsigned char* mp = mask.GetPixelPtr(0, y);
            unsigned char* tp = target.GetPixelPtr(0, y);
            for (int x = 0; x < target.width; ++x, mp += mc * bytes, tp += 4 * bytes) {
                // The mask's first channel replaces the old alpha instead of multiplying it; the
                // colours stay as they are.
                if (bytes == 2) reinterpret_cast<uint16_t*>(tp)[3] = reinterpret_cast<const uint16_t*>(mp)[0];
                else tp[3] = mp[0];
            }
        }
    });
}

bool WFFillRect8(CImageDataInfo& target, uint32_t color) {
    if (!Colour(target) || target.bytes_per_channel != 1) return false;
    // The top byte of color is the weight for the whole image: 0x80FFFFFF blends white at 128 of
    // 255, 0 leaves the pixels alone and 255 replaces their colour.
    const unsigned w = color >> 24;
    const int tc = target.channels;
    return ForRows(target, 0, 0, target.width, target.height, [&](int r0, int r1) {
        for (int y = r0; y < r1; ++y) {
            unsigned char* p = target.GetPixelPtr(0, y);
            for (int x = 0; x < target.width; ++x, p += tc) WFBlendPixelBGR8(p, color, w);
        }
    });
}

}  // namespace WatermarkFrame
