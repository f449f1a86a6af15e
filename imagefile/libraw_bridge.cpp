#include "imagefile/libraw_bridge.h"

#include <rapidjson/document.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

#include "develop/round_even.h"
#include "imagefile/camera_config.h"
#include "imagefile/libraw_ex.h"
#include "imagefile/libraw_rows.h"
#include "imagefile/library_settings.h"
#include "imagefile/metadata_writer.h"
#include "imagefile/temp_file.h"
#include "imageprocess/cpu_features.h"
#include "imageprocess/image_buffer.h"
#include "imageprocess/row_bands.h"
#include "utils/matrix.h"
#include "utils/text_functions.h"

namespace ImageFile {
namespace {

bool IsExistingFile(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// A new, empty temporary file of ours with the suffix; false without a temporary folder.
bool MakeTempFile(TempFile& file, const wchar_t* suffix) {
    std::wstring path;
    if (!MakeRandomFileName(path, GetTempFolder().c_str(), suffix)) return false;
    file.Reset(std::move(path));
    return true;
}

const IFConfigs& CameraConfigs() {
    static const IFConfigs defaults = [] {
        IFConfigs c;
        c.SetDefaults();
        return c;
    }();
    const IFConfigs* configs = GetCameraConfigs();
    return configs != nullptr ? *configs : defaults;
}

// The camera-from-XYZ matrix when LibRaw gives only its camera-to-sRGB matrix (LibRaw
// leaves cam_xyz empty for DNG files, whose matrix it keeps elsewhere): LibRaw made
// rgb_cam as the inverse of the row-normalised cam_xyz x (sRGB to XYZ), so inverting it
// and multiplying by (XYZ to sRGB) gives cam_xyz with each row scaled, which the raw
// conversion's own row normalisation does not mind. False for a 4-colour camera or a
// matrix that LibRaw left at the identity (a camera it knows no colour of).
bool CamXyzFromRgbCam(const libraw_colordata_t& color, int colors, double out[12]) {
    if (colors != 3) return false;
    GSMatrix rgbCam;
    rgbCam.SetSize(3, 3);
    bool identity = true;
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            rgbCam.at(i, j) = color.rgb_cam[i][j];
            if (std::fabs(color.rgb_cam[i][j] - (i == j ? 1.0 : 0.0)) > 1e-6) identity = false;
        }
    }
    if (identity) return false;
    // LibRaw's own linear sRGB to XYZ (D65) matrix, inverted.
    GSMatrix xyzRgb;
    xyzRgb.SetSize(3, 3);
    xyzRgb.SetValues(0.412453, 0.357580, 0.180423, 0.212671, 0.715160, 0.072169, 0.019334,
                     0.119193, 0.950227);
    GSMatrix camXyz = rgbCam.Inverse().Multiply(xyzRgb.Inverse());
    if (std::fabs(camXyz.at(0, 0)) + std::fabs(camXyz.at(0, 1)) + std::fabs(camXyz.at(0, 2)) <= 1e-12) {
        return false;
    }
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) out[i * 3 + j] = camXyz.at(i, j);
    }
    return true;
}

// LibRaw reports damaged raw data (a cut stream, a sample beyond the bit depth) through
// its data-error count and decodes on through it: the image it gives is garbage of the
// full size. Errors beyond those of the header fail the decode.
bool DataDamaged(LibRaw& raw, int headerErrors, const char* step) {
    if (raw.error_count() <= headerErrors) return false;
    DebugTrace("[LibRaw] %s: damaged raw data", step);
    return true;
}

// Steps of the full decode up to the copied-out image; the LibRaw object is gone when
// this returns.
bool DecodeRaw(const std::string& path, CImageDataInfo& image, RAW_INFO& info) {
    auto raw = std::make_unique<LibRawEx>();
    int result = raw->open_file(path.c_str());
    if (result != LIBRAW_SUCCESS) {
        DebugTrace("[LibRawDecodeImage] open_file failed: '%s'", libraw_strerror(result));
        return false;
    }
    // Errors LibRaw counted while reading the header concern the tags, not the pixels.
    const int headerErrors = raw->error_count();
    result = raw->unpack();
    if (result != LIBRAW_SUCCESS) {
        DebugTrace("[LibRawDecodeImage] unpack failed: '%s'", libraw_strerror(result));
        return false;
    }
    if (DataDamaged(*raw, headerErrors, "unpack")) return false;
    const IFConfigs& configs = CameraConfigs();
    libraw_output_params_t& params = raw->imgdata.params;
    params.user_qual = configs.defaultDemosaic;
    params.highlight = 1;
    params.use_camera_wb = 1;
    params.gamm[1] = 1.0;
    params.gamm[0] = 1.0;
    params.no_auto_bright = 1;
    params.output_bps = 16;
    params.output_color = 0;
    params.output_tiff = 1;

    char key[160];
    std::snprintf(key, sizeof key, "%s %s", raw->imgdata.idata.make, raw->imgdata.idata.model);
    const libraw_colordata_t& saved = raw->imgdata.rawdata.color;
    if (const CAMERA_CONFIG* camera = configs.FindCamera(key)) {
        if (camera->whiteLevel > int(saved.black)) params.user_sat = camera->whiteLevel - int(saved.black);
        if (camera->demosaic >= 0) params.user_qual = camera->demosaic;
    } else if (saved.maximum == 1023 || saved.maximum == 4095 || saved.maximum == 16383 ||
               saved.maximum == 65535) {
        params.user_sat = int(std::nearbyint(saved.maximum * 0.97 - double(saved.black)));
    }

    result = raw->dcraw_process();
    if (result != LIBRAW_SUCCESS) {
        DebugTrace("[LibRawDecodeImage] dcraw_process failed: '%s'", libraw_strerror(result));
        return false;
    }
    if (raw->incomplete()) return false;
    if (DataDamaged(*raw, headerErrors, "dcraw_process")) return false;

    int width = 0, height = 0, colors = 0, bps = 0;
    raw->get_mem_image_format(&width, &height, &colors, &bps);
    if (!image.Create(width, height, colors, params.output_bps / 8)) return false;
    if (!raw->copyWithoutPreMul(image.GetPixels(), image.stride)) {
        raw->undoPreMul();
        result = raw->copy_mem_image(image.GetPixels(), image.stride, 0);
        if (result != LIBRAW_SUCCESS) {
            DebugTrace("[LibRawDecodeImage] copy_mem_image failed: '%s'", libraw_strerror(result));
            return false;
        }
        if (raw->incomplete()) return false;
    }
    FillRawInfo(*raw, info);
    return true;
}

// The preview is in Adobe RGB when the raw file's EXIF says ColorSpace "Adobe RGB", or
// "Uncalibrated" with an InteropIndex "R03" (LibRaw reads both while it opens the file, so
// no ExifTool run is needed for a thumbnail).
bool IsAdobeRgbCameraFile(const LibRaw& raw) { return raw.imgdata.color.ExifColorSpace == LIBRAW_COLORSPACE_AdobeRGB; }

void TraceDataError(void*, const char*, const int offset) {
    DebugTrace("[LibRaw] data error at offset %d", offset);
}

void TraceMemoryError(void*, const char*, const char* where) {
    DebugTrace("[LibRaw] out of memory in %s", where);
}

// A plain LibRaw processor that reports nothing on stderr.
std::unique_ptr<LibRaw> MakeLibRaw() {
    auto raw = std::make_unique<LibRaw>();
    SilenceLibRaw(*raw);
    return raw;
}

}  // namespace

void SilenceLibRaw(LibRaw& raw) {
    raw.set_dataerror_handler(TraceDataError, nullptr);
    raw.set_memerror_handler(TraceMemoryError, nullptr);
}

namespace {

// A sample times its factor, rounded to nearest (ties to even, as nearbyint) and
// clamped to 65535; clamped first, which gives the same as the limit is whole.
inline ushort WithoutPreMul(ushort v, float factor) {
    return ushort(ImageProcess::RoundToInt(std::min(float(v) * factor, 65535.0f)));
}

// Runs body(top, bottom) over row bands of LibRaw's image (four 16-bit samples a pixel);
// false when a band could not run.
template <class Body>
bool ForImageRows(libraw_data_t& d, const Body& body) {
    if (d.sizes.iwidth == 0 || d.sizes.iheight == 0) return true;
    return ImageProcess::ParallelRowBands16(d.sizes.iwidth, d.sizes.iheight, 4, int(d.sizes.iwidth) * 8, d.image,
                                            body);
}

}  // namespace

bool LibRawEx::preMulInverse(float factor[4]) const {
    const int colors = imgdata.idata.colors;
    double largest = 0;
    for (int c = 0; c < colors; ++c) {
        if (imgdata.color.pre_mul[c] <= 1e-12) return false;
        largest = std::max<double>(largest, imgdata.color.pre_mul[c]);
    }
    for (int c = 0; c < colors; ++c) factor[c] = float(largest / imgdata.color.pre_mul[c]);
    return true;
}

void LibRawEx::undoPreMul() {
    const int colors = imgdata.idata.colors;
    const int width = imgdata.sizes.iwidth;
    ushort(*pixels)[4] = imgdata.image;
    float factor[4];
    if (pixels == nullptr || colors < 1 || colors > 4 || !preMulInverse(factor)) return;
    incomplete_ |= !ForImageRows(imgdata, [&](int top, int bottom) {
        ushort(*p)[4] = pixels + size_t(top) * size_t(width);
        for (size_t i = 0, n = size_t(bottom - top) * size_t(width); i < n; ++i) {
            for (int c = 0; c < colors; ++c) p[i][c] = WithoutPreMul(p[i][c], factor[c]);
        }
    });
}

bool LibRawEx::copyWithoutPreMul(unsigned char* scan0, int stride) {
    const libraw_output_params_t& o = imgdata.params;
    const libraw_image_sizes_t& s = imgdata.sizes;
    const int colors = imgdata.idata.colors;
    // copy_mem_image reads the image through LibRaw's output curve, which it makes
    // again first; with a highlight mode other than 0 and 2, or the automatic
    // brightness off, it finds no white point of its own, and the curve depends on
    // the settings alone.
    if (imgdata.image == nullptr || scan0 == nullptr || colors < 1 || colors > 4 || o.output_bps != 16 ||
        s.iheight != s.height || s.iwidth != s.width || libraw_internal_data.output_data.histogram == nullptr ||
        !((o.highlight & ~2) || o.no_auto_bright) || !(o.bright > 0.0f))
        return false;
    float factor[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    const bool balanced = preMulInverse(factor);
    gamma_curve(o.gamm[0], o.gamm[1], 2, int((0x2000 << 3) / o.bright));
    int width = 0, height = 0, channels = 0, bps = 0;
    get_mem_image_format(&width, &height, &channels, &bps);
    const ushort* curve = imgdata.color.curve;
    // Linear output at the full scale gives a curve that changes no sample (the
    // editor's own settings): rows that run forward through LibRaw's image are then
    // copied many pixels at a time.
    bool identity = colors == 3 && ImageProcess::HasCpuFeature(ImageProcess::CPU_FEATURE_AVX2);
    for (int i = 0; identity && i < 0x10000; ++i) identity = curve[i] == i;
    // LibRaw's image is only read: when a band cannot run, the caller's two steps redo it all.
    return ImageProcess::ParallelRowBands16(width, height, colors, stride, scan0, [&](int top, int bottom) {
        for (int row = top; row < bottom; ++row) {
            ushort* out = reinterpret_cast<ushort*>(scan0 + size_t(row) * size_t(stride));
            // Along an output row LibRaw's turn steps evenly through its image.
            const ptrdiff_t first = flip_index(row, 0), step = width > 1 ? flip_index(row, 1) - first : 0;
            int col = 0;
            if (identity && step == 1) {
                col = int(CopyThreeWithFactorsAvx2(imgdata.image[first], size_t(width), factor, out));
                out += size_t(col) * 3;
            }
            for (; col < width; ++col) {
                const ushort* in = imgdata.image[first + step * col];
                for (int c = 0; c < colors; ++c) *out++ = curve[balanced ? WithoutPreMul(in[c], factor[c]) : in[c]];
            }
        }
    });
}

void LibRawEx::scale_colors_loop(float scale_mul[4]) {
    const unsigned* black = imgdata.color.cblack;
    if (imgdata.image == nullptr || (black[4] && black[5])) return LibRaw::scale_colors_loop(scale_mul);
    // LibRaw leaves a sample of 0 alone, which the clamp to 0 gives as well. Its product is
    // cut to a whole number and clamped. Where LibRaw's sums are undefined (a product past
    // the range of int, a black level past it) a sample is full scale or 0 here.
    const int width = imgdata.sizes.iwidth;
    const bool wide = ImageProcess::HasCpuFeature(ImageProcess::CPU_FEATURE_AVX2) &&
                      std::all_of(black, black + 4, [](unsigned b) { return b <= 65535; });
    incomplete_ |= !ForImageRows(imgdata, [&](int top, int bottom) {
        ushort(*p)[4] = imgdata.image + size_t(top) * size_t(width);
        const size_t n = size_t(bottom - top) * size_t(width);
        for (size_t i = wide ? ScaleColorsAvx2(p[0], n, black, scale_mul) : 0; i < n; ++i) {
            for (int c = 0; c < 4; ++c) {
                const float v = float(int64_t(p[i][c]) - int64_t(black[c])) * scale_mul[c];
                p[i][c] = v >= 65535.0f ? 65535 : v >= 1.0f ? ushort(v) : 0;
            }
        }
    });
}

void LibRawEx::convert_to_rgb_loop(float out_cam[3][4]) {
    int(*histogram)[LIBRAW_HISTOGRAM_SIZE] = libraw_internal_data.output_data.histogram;
    const libraw_image_sizes_t& s = imgdata.sizes;
    const int colors = imgdata.idata.colors;
    if (!libraw_internal_data.internal_output_params.raw_color || histogram == nullptr || imgdata.image == nullptr ||
        s.iwidth != s.width || s.iheight != s.height || colors < 1 || colors > 4) {
        return LibRaw::convert_to_rgb_loop(out_cam);
    }
    std::memset(histogram, 0, sizeof(int) * LIBRAW_HISTOGRAM_SIZE * 4);
    std::mutex sum;
    // The image is only read: a count that could not be made whole is made again by LibRaw.
    const bool counted = ForImageRows(imgdata, [&](int top, int bottom) {
        std::vector<int> counts(size_t(LIBRAW_HISTOGRAM_SIZE) * 4);
        const ushort(*p)[4] = imgdata.image + size_t(top) * s.width;
        for (size_t i = 0, n = size_t(bottom - top) * s.width; i < n; ++i) {
            for (int c = 0; c < colors; ++c) ++counts[size_t(c) * LIBRAW_HISTOGRAM_SIZE + (p[i][c] >> 3)];
        }
        std::lock_guard<std::mutex> lock(sum);
        for (int c = 0; c < colors; ++c) {
            for (int b = 0; b < LIBRAW_HISTOGRAM_SIZE; ++b) histogram[c][b] += counts[size_t(c) * LIBRAW_HISTOGRAM_SIZE + b];
        }
    });
    if (!counted) LibRaw::convert_to_rgb_loop(out_cam);
}

void FillRawInfo(LibRaw& raw, RAW_INFO& info) {
    const libraw_data_t& d = raw.imgdata;
    const bool turned = d.sizes.flip >= 4;
    auto pair = [turned](int32_t& w, int32_t& h, int a, int b) {
        w = turned ? b : a;
        h = turned ? a : b;
    };
    pair(info.rawWidth, info.rawHeight, d.sizes.raw_width, d.sizes.raw_height);
    pair(info.imageWidth, info.imageHeight, d.sizes.iwidth, d.sizes.iheight);
    pair(info.previewWidth, info.previewHeight, d.thumbnail.twidth, d.thumbnail.theight);

    const libraw_colordata_t& saved = d.rawdata.color;
    const float* multipliers = saved.cam_mul[0] > 0 ? saved.cam_mul : saved.pre_mul;
    for (int c = 0; c < 4; ++c) info.whiteBalance[c] = multipliers[c] > 0 ? multipliers[c] : 1.0;

    if (std::fabs(d.color.cam_xyz[0][0]) > 1e-12) {
        for (int i = 0; i < 4; ++i) {
            for (int j = 0; j < 3; ++j) info.camToXyz[i * 3 + j] = d.color.cam_xyz[i][j];
        }
    } else if (!CamXyzFromRgbCam(d.color, d.idata.colors, info.camToXyz)) {
        info.camToXyz[0] = info.camToXyz[4] = info.camToXyz[8] = 1.0;
    }
    info.captureTime = int64_t(d.other.timestamp);
    info.reserved = 0;
}

bool LibRawDecodeImage(const wchar_t* rawPath, CImageDataInfo& image, RAW_INFO& info) {
    info = RAW_INFO{};
    std::string path;
    if (rawPath == nullptr || WideToUtf8(rawPath, path) < 0 || !IsExistingFile(path)) return false;
    return DecodeRaw(path, image, info);
}

bool LibRawExtractPreview(std::wstring& outputPath, const wchar_t* rawPath, bool* adobeRgb) {
    if (adobeRgb) *adobeRgb = false;
    std::string path;
    if (rawPath == nullptr || WideToUtf8(rawPath, path) < 0 || !IsExistingFile(path)) return false;
    auto raw = MakeLibRaw();
    if (raw->open_file(path.c_str()) != LIBRAW_SUCCESS) return false;

    TempFile temp;
    bool written = false;
    if (raw->unpack_thumb() == LIBRAW_SUCCESS) {
        const bool jpeg = raw->imgdata.thumbnail.tformat == LIBRAW_THUMBNAIL_JPEG;
        if (!MakeTempFile(temp, jpeg ? L".jpg" : L".ppm")) return false;
        written = raw->dcraw_thumb_writer(temp.Utf8().c_str()) == LIBRAW_SUCCESS;
        if (written && jpeg && adobeRgb) *adobeRgb = IsAdobeRgbCameraFile(*raw);
    }
    if (!written) {
        if (!MakeTempFile(temp, L".tif")) return false;
        libraw_output_params_t& params = raw->imgdata.params;
        params.half_size = 1;
        params.use_camera_wb = 1;
        params.highlight = 0;
        params.output_color = 2;
        params.output_tiff = 1;
        const int headerErrors = raw->error_count();
        if (raw->unpack() != LIBRAW_SUCCESS || raw->dcraw_process() != LIBRAW_SUCCESS ||
            DataDamaged(*raw, headerErrors, "half-size preview") ||
            raw->dcraw_ppm_tiff_writer(temp.Utf8().c_str()) != LIBRAW_SUCCESS) {
            return false;
        }
    }
    outputPath = temp.Release();
    return true;
}

bool LibRawBaseInfo(const wchar_t* rawPath, RAW_INFO& info) {
    std::string path;
    if (rawPath == nullptr || WideToUtf8(rawPath, path) < 0) return false;
    auto raw = MakeLibRaw();
    const int result = raw->open_file(path.c_str());
    if (result != LIBRAW_SUCCESS) {
        DebugTrace("[LibRawBaseInfo] open_file failed: '%s'", libraw_strerror(result));
        return false;
    }
    FillRawInfo(*raw, info);
    return true;
}

}  // namespace ImageFile
