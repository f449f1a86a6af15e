#include <lcms2.h>
#include <tbb/parallel_for.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "imagefile/heif_bridge.h"
#include "imagefile/image_file.h"
#include "platform/base/file_io.h"
#include "platform/imaging/codec.h"
#include "utils/text_functions.h"

namespace ImageFile {
namespace {

// v of n bits (8 < n <= 16) widened to 16 bits by repeating its top bits below it:
// 10 bits: (v << 6) | (v >> 4); 12 bits: (v << 4) | (v >> 8).
inline uint16_t Widen(unsigned v, int n) { return uint16_t((v << (16 - n)) | (v >> (2 * n - 16))); }

// Bytes of a 3-channel image of that size and depth, as the image buffer lays it out.
int64_t BufferBytes(int64_t width, int64_t height, int bytes) {
    const int64_t stride = ((width - 1) * 3 * bytes + 32 + 31) / 32 * 32;
    return stride * height;
}

const char* PrimariesName(int code) {
    switch (code) {
        case 1: return "ITU-R BT.709-5";
        case 4: return "ITU-R BT.470-6 System-M";
        case 5: return "ITU-R BT.470-6 System-B-G";
        case 6: return "ITU-R BT.601-6";
        case 7: return "SMPTE 240M";
        case 8: return "Generic Film";
        case 9: return "ITU-R BT.2020-2/2100-0";
        case 10: return "SMPTE ST 428-1";
        case 11: return "SMPTE RP 431-2";
        case 12: return "SMPTE EG 432-1";
        case 22: return "EBU Tech.3213-E";
        default: return nullptr;
    }
}

// The curve of one transfer characteristic: a gamma for the parametric ones, else a
// function from the encoded value to the linear value.
struct TransferCurve {
    double gamma = 0;  // > 0: parametric
    double (*function)(double) = nullptr;
    const char* suffix = "";
    bool hdr = false;
};

double Bt709(double x) {
    const double a = 1.0992968268094385, b = 0.09929682680943852;
    return x >= a * std::pow(0.018053968510807, 0.45) - b ? std::pow((x + b) / a, 1 / 0.45) : x / 4.5;
}
double Smpte240(double x) {
    return x >= 1.1115 * std::pow(0.0228, 0.45) - 0.1115 ? std::pow((x + 0.1115) / 1.1115, 1 / 0.45)
                                                        : x / 4;
}
double Log100(double x) { return std::pow(10.0, (x - 1) * 2); }
double Log316(double x) { return std::pow(10.0, (x - 1) * 2.5); }
double Srgb(double x) { return x >= 0.0404499 ? std::pow((x + 0.055) / 1.055, 2.4) : x / 12.92; }
double Pq(double x) {
    const double p = std::pow(x, 1 / 78.84375);
    return std::pow(std::max(p - 0.8359375, 0.0) / (18.8515625 - 18.6875 * p), 1 / 0.1593017578125) *
           10000;
}
double Smpte428(double x) { return std::min(1.0, std::pow(x, 2.6) * 52.37 / 48); }
double Hlg(double x) {
    const double v = x >= 0.5 ? (std::exp((x - 0.55991073) / 0.17883277) + 0.28466892) / 12 : x * x / 3;
    return std::pow(v, 1.2) * 1000;
}

bool ChooseCurve(int code, TransferCurve& curve) {
    switch (code) {
        case 4: curve.gamma = 2.2; return true;
        case 5: curve.gamma = 2.8; return true;
        case 7: curve.function = Smpte240; return true;
        case 8:
            curve.gamma = 1.0;
            curve.suffix = " Linear";
            return true;
        case 9: curve.function = Log100; return true;
        case 10: curve.function = Log316; return true;
        case 13: curve.function = Srgb; return true;
        case 16:
            curve.function = Pq;
            curve.suffix = " PQ";
            curve.hdr = true;
            return true;
        case 17: curve.function = Smpte428; return true;
        case 18:
            curve.function = Hlg;
            curve.suffix = " HLG";
            curve.hdr = true;
            return true;
        case 1: case 6: case 12: case 14: case 15:
            curve.function = Bt709;
            return true;
        default: return false;
    }
}

// The filmic shoulder that brings the HDR curves' nits into 0..1 (single precision).
float MapHdr(float y) {
    y /= 100.0f;
    const float mapped = y * (2.51f * y + 0.03f) / (y * (2.43f * y + 0.59f) + 0.14f);
    return std::min(mapped, 1.0f);
}

// An RGB profile of the nclx description's primaries and white with `curve` on every
// channel, described as `name`; built in a context of its own and copied into `profile`.
void BuildNclxProfile(const heif_color_profile_nclx& nclx, const TransferCurve& curve,
                      const std::string& name, ImageProcess::ColorProfile::Profile& profile) {
    cmsContext context = cmsCreateContext(nullptr, nullptr);
    if (context == nullptr) return;
    cmsToneCurve* tone = nullptr;
    if (curve.gamma > 0) {
        const cmsFloat64Number params[1] = {curve.gamma};
        tone = cmsBuildParametricToneCurve(context, 1, params);
    } else {
        std::vector<cmsFloat32Number> samples(2048);
        for (int i = 0; i < 2048; ++i) {
            const double y = curve.function(i / 2047.0);
            samples[size_t(i)] = curve.hdr ? MapHdr(float(y)) : float(y);
        }
        tone = cmsBuildTabulatedToneCurveFloat(context, 2048, samples.data());
    }
    if (tone != nullptr) {
        const cmsCIExyY white = {nclx.color_primary_white_x, nclx.color_primary_white_y, 1.0};
        const cmsCIExyYTRIPLE primaries = {
            {nclx.color_primary_red_x, nclx.color_primary_red_y, 1.0},
            {nclx.color_primary_green_x, nclx.color_primary_green_y, 1.0},
            {nclx.color_primary_blue_x, nclx.color_primary_blue_y, 1.0}};
        cmsToneCurve* curves[3] = {tone, tone, tone};
        cmsHPROFILE handle = cmsCreateRGBProfileTHR(context, &white, &primaries, curves);
        if (handle != nullptr) {
            cmsMLU* description = cmsMLUalloc(context, 1);
            if (description != nullptr && cmsMLUsetASCII(description, "en", "us", name.c_str()) &&
                cmsWriteTag(handle, cmsSigProfileDescriptionTag, description)) {
                // The copy is named by its description, which must read back as written.
                ImageProcess::ColorProfile::Profile built;
                if (built.CopyFromHandle(handle) && name == built.Name()) profile.CopyFrom(built);
            }
            if (description != nullptr) cmsMLUfree(description);
            cmsCloseProfile(handle);
        }
        cmsFreeToneCurve(tone);
    }
    cmsDeleteContext(context);
}

// libheif allocates a grid image at the size its grid data states, which nothing ties
// to the size the image declares: a few bytes could ask for gigabytes. No image of the
// file may be larger than the largest size its images declare, padded to whole coding
// units of 64 pixels; at least 4096, as the tiles of a small grid may reach beyond it.
constexpr int kSmallestSizeLimit = 4096;

void LimitImageSizes(heif_context* context) {
    int largest = 0;
    const auto include = [&largest](const heif_image_handle* handle) {
        // The declared size before any crop or rotation, and after.
        largest = std::max({largest, heif_image_handle_get_ispe_width(handle), heif_image_handle_get_ispe_height(handle),
                            heif_image_handle_get_width(handle), heif_image_handle_get_height(handle)});
    };
    const int count = heif_context_get_number_of_top_level_images(context);
    std::vector<heif_item_id> ids(static_cast<size_t>(std::max(count, 0)));
    const int listed = heif_context_get_list_of_top_level_image_IDs(context, ids.data(), count);
    for (int i = 0; i < listed; ++i) {
        HeifImageHandle image;
        if (heif_context_get_image_handle(context, ids[size_t(i)], image.receive()).code != heif_error_Ok) continue;
        include(image.get());
        const int thumbnails = heif_image_handle_get_number_of_thumbnails(image.get());
        std::vector<heif_item_id> thumbnail_ids(static_cast<size_t>(std::max(thumbnails, 0)));
        const int found = heif_image_handle_get_list_of_thumbnail_IDs(image.get(), thumbnail_ids.data(), thumbnails);
        for (int j = 0; j < found; ++j) {
            HeifImageHandle thumbnail;
            if (heif_image_handle_get_thumbnail(image.get(), thumbnail_ids[size_t(j)], thumbnail.receive()).code ==
                heif_error_Ok)
                include(thumbnail.get());
        }
    }
    // libheif refuses a size that reaches the limit.
    const int64_t limit = (std::max(largest, kSmallestSizeLimit) + int64_t(63)) / 64 * 64 + 1;
    heif_context_set_maximum_image_size_limit(context, static_cast<int>(std::min<int64_t>(limit, INT_MAX)));
}

}  // namespace

bool IsHeifFile(const wchar_t* path) {
    std::string name;
    if (path == nullptr || WideToUtf8(path, name) < 0) return false;
    std::FILE* f = platform::OpenRegularFileStream(name);
    if (f == nullptr) return false;
    uint8_t bytes[12];
    const bool read = std::fread(bytes, 1, 12, f) == 12;
    std::fclose(f);
    if (!read || bytes[4] != 'f' || bytes[5] != 't' || bytes[6] != 'y' || bytes[7] != 'p') return false;
    const heif_brand brand = heif_main_brand(bytes, 12);
    return brand == heif_heic || brand == heif_heix || brand == heif_mif1 || brand == heif_avif;
}

int OpenHeifFile(const wchar_t* path, HeifContext& context, HeifImageHandle& primary) {
    std::string name;
    if (path == nullptr || WideToUtf8(path, name) < 0 || !context) return ERR_READ_IMAGE_DATA;
    // Read through the one opening that refuses what is not a regular file; libheif's
    // own opening of the path would wait on a FIFO for ever.
    if (FAILED(platform::imaging::InputStream::OpenFile(name, &context.bytes)) ||
        heif_context_read_from_memory_without_copy(context.get(), context.bytes->Data(), context.bytes->Size(),
                                                   nullptr).code != heif_error_Ok) {
        return ERR_READ_IMAGE_DATA;
    }
    if (heif_context_get_primary_image_handle(context.get(), primary.receive()).code != heif_error_Ok ||
        !primary) {
        return ERR_READ_IMAGE_DATA;
    }
    LimitImageSizes(context.get());
    return ERR_NONE;
}

int HeifDecodeImageHandle(const heif_image_handle* handle, CImageDataInfo& image) {
    if (handle == nullptr) return ERR_UNKNOWN;
    const int width = heif_image_handle_get_width(handle);
    const int height = heif_image_handle_get_height(handle);
    const int depth = heif_image_handle_get_luma_bits_per_pixel(handle);
    if (width < 1 || height < 1 || depth < 1) return ERR_READ_IMAGE_DATA;
    if (depth != 8 && depth != 10 && depth != 12) return ERR_FORMAT_NOT_SUPPORTED;
    // The size in the file is checked before libheif allocates anything for it.
    if (BufferBytes(width, height, depth > 8 ? 2 : 1) > INT_MAX) return ERR_NOT_ENOUGH_MEMORY;

    HeifDecodeOptions options;
    HeifImage decoded;
    if (heif_decode_image(handle, decoded.receive(), heif_colorspace_RGB, heif_chroma_444,
                          options.get()).code != heif_error_Ok || !decoded) {
        return ERR_READ_IMAGE_DATA;
    }
    if (heif_image_get_colorspace(decoded.get()) != heif_colorspace_RGB ||
        heif_image_get_chroma_format(decoded.get()) != heif_chroma_444) {
        return ERR_FORMAT_NOT_SUPPORTED;
    }
    const int bits = heif_image_get_bits_per_pixel_range(decoded.get(), heif_channel_R);
    int strides[3] = {};
    const uint8_t* planes[3] = {
        heif_image_get_plane_readonly(decoded.get(), heif_channel_B, &strides[0]),
        heif_image_get_plane_readonly(decoded.get(), heif_channel_G, &strides[1]),
        heif_image_get_plane_readonly(decoded.get(), heif_channel_R, &strides[2])};
    if (planes[0] == nullptr || planes[1] == nullptr || planes[2] == nullptr || bits < 8 || bits > 16 ||
        heif_image_get_width(decoded.get(), heif_channel_R) < width ||
        heif_image_get_height(decoded.get(), heif_channel_R) < height) {
        return ERR_READ_IMAGE_DATA;
    }
    if (!image.Create(width, height, 3, bits > 8 ? 2 : 1)) return ERR_NOT_ENOUGH_MEMORY;

    auto row = [&](int y) {
        if (bits == 8) {
            uint8_t* out = image.GetPixelPtr(0, y);
            for (int c = 0; c < 3; ++c) {
                const uint8_t* in = planes[c] + int64_t(y) * strides[c];
                for (int x = 0; x < width; ++x) out[x * 3 + c] = in[x];
            }
        } else {
            uint16_t* out = reinterpret_cast<uint16_t*>(image.GetPixelPtr(0, y));
            for (int c = 0; c < 3; ++c) {
                const uint16_t* in = reinterpret_cast<const uint16_t*>(planes[c] + int64_t(y) * strides[c]);
                for (int x = 0; x < width; ++x) out[x * 3 + c] = Widen(in[x], bits);
            }
        }
    };
    if (height > 1) {
        tbb::parallel_for(0, height, row);
    } else {
        row(0);
    }
    return ERR_NONE;
}

int BuildHeifColorProfile(const heif_image_handle* handle,
                          ImageProcess::ColorProfile::Profile& profile, uint32_t& hdr) {
    if (handle == nullptr) return ERR_UNKNOWN;
    const heif_color_profile_type type = heif_image_handle_get_color_profile_type(handle);
    if (type == heif_color_profile_type_prof || type == heif_color_profile_type_rICC) {
        const size_t size = heif_image_handle_get_raw_color_profile_size(handle);
        if (size == 0) return ERR_FORMAT_NOT_SUPPORTED;
        std::vector<uint8_t> bytes(size);
        if (heif_image_handle_get_raw_color_profile(handle, bytes.data()).code != heif_error_Ok) {
            return ERR_READ_IMAGE_DATA;
        }
        profile.Close();
        if (size <= UINT32_MAX) profile.OpenFromMemory(bytes.data(), uint32_t(size));
        return ERR_NONE;
    }
    if (type != heif_color_profile_type_nclx) return ERR_NONE;

    HeifNCLXProfile nclx;
    if (heif_image_handle_get_nclx_color_profile(handle, nclx.receive()).code != heif_error_Ok || !nclx) {
        return ERR_NONE;
    }
    // libheif has already turned limited-range samples into full-range RGB, so the range
    // flag does not change the profile. Primaries or a transfer without a profile here
    // (2, "unspecified", among them) leave the file without one, as if it had no colour
    // description: its pixels still load.
    hdr = 0;
    const char* name = PrimariesName(int(nclx.get()->color_primaries));
    TransferCurve curve;
    if (name == nullptr || !ChooseCurve(int(nclx.get()->transfer_characteristics), curve)) return ERR_NONE;
    if (curve.hdr) hdr = 1;
    BuildNclxProfile(*nclx.get(), curve, std::string(name) + curve.suffix, profile);
    return ERR_NONE;
}

}  // namespace ImageFile
