// TIFF encoder through libtiff: one page of grey (8, 16 bits) or RGB(A) rows
// (24bppBGR and 32bppBGRA are stored red first), uncompressed, LZW or Deflate with the
// horizontal predictor, with its resolution (per inch or centimetre) and the ICC
// profile. Pages whose data could pass 4 GiB are written as BigTIFF.
#include <tiffio.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/imaging/codec.h"
#include "platform/imaging/imaging_errors.h"

namespace platform::imaging {

namespace {

// Turns rows of pixels into a one-page TIFF. Begin opens a libtiff handle and sets the tags,
// WriteRows passes each row through row_ to libtiff, and Finish flushes and closes. Begin must
// succeed first, because the other two use tif_ and row_ unchecked. The handler here returns 1,
// which tells libtiff the message is dealt with, so failures show only in return codes.
int Silence(TIFF*, void*, const char*, const char*, va_list) { return 1; }

class TiffEncoder final : public BitmapEncoder {
public:
    // Closes the handle when Finish was not reached; Finish sets tif_ to null, so it is not closed
    // twice.
    ~TiffEncoder() override {
        if (tif_) TIFFClose(tif_);
    }
    GUID ContainerFormat() const override { return GUID_ContainerFormatTiff; }

protected:
    // A listed format is returned unchanged; any other request is answered with 24bppBGR, which
    // WriteRows then reorders.
    GUID NegotiateFormat(const GUID& format) const override {
        if (format == GUID_WICPixelFormat8bppGray || format == GUID_WICPixelFormat16bppGray ||
            format == GUID_WICPixelFormat24bppRGB || format == GUID_WICPixelFormat48bppRGB ||
            format == GUID_WICPixelFormat32bppRGBA || format == GUID_WICPixelFormat64bppRGBA ||
            format == GUID_WICPixelFormat32bppBGRA)
            return format;
        return GUID_WICPixelFormat24bppBGR;
    }
    HRESULT Begin() override;
    HRESULT WriteRows(uint32_t first, uint32_t lines, uint32_t stride,
                      const uint8_t* pixels) override;
    HRESULT Finish() override;

private:
    TIFF* tif_ = nullptr;
    std::vector<uint8_t> row_;
};

HRESULT TiffEncoder::Begin() {
    const PixelFormatInfo& f = *info_;
    const uint64_t data = RowBytes(width_, f.bits_per_pixel) * height_;
    // TIFFClose closes the descriptor it was opened on, so libtiff gets a duplicate and fd_ stays
    // open.
    const int fd = dup(fd_);
    if (fd < 0) return HRESULT_FROM_ERRNO(errno);
    TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
    TIFFOpenOptionsSetErrorHandlerExtR(options, Silence, nullptr);
    TIFFOpenOptionsSetWarningHandlerExtR(options, Silence, nullptr);
    // The choice rests on the uncompressed size, since the compressed one is not known yet. The
    // limit is 256 MiB below 4 GiB, to leave room for tags, profile and strip tables: 3.6 billion
    // bytes give a classic file, 4.8 billion a BigTIFF.
    tif_ = TIFFFdOpenExt(fd, "image", data > 0xF0000000ull ? "w8" : "w", options);
    TIFFOpenOptionsFree(options);
    if (!tif_) {
        // A failed open leaves the duplicate with us.
        close(fd);
        return WINCODEC_ERR_STREAMWRITE;
    }
    const uint16_t samples = static_cast<uint16_t>(f.channels);
    TIFFSetField(tif_, TIFFTAG_IMAGEWIDTH, width_);
    TIFFSetField(tif_, TIFFTAG_IMAGELENGTH, height_);
    TIFFSetField(tif_, TIFFTAG_SAMPLESPERPIXEL, samples);
    TIFFSetField(tif_, TIFFTAG_BITSPERSAMPLE, static_cast<uint16_t>(f.bits_per_sample));
    TIFFSetField(tif_, TIFFTAG_SAMPLEFORMAT, SAMPLEFORMAT_UINT);
    TIFFSetField(tif_, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tif_, TIFFTAG_PHOTOMETRIC, f.gray ? PHOTOMETRIC_MINISBLACK : PHOTOMETRIC_RGB);
    TIFFSetField(tif_, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);
    if (samples == 4) {
        const uint16_t extra = EXTRASAMPLE_UNASSALPHA;
        TIFFSetField(tif_, TIFFTAG_EXTRASAMPLES, 1, &extra);
    }
    uint16_t compression = COMPRESSION_NONE;
    if (options_.tiff_compression == kTiffCompressionLzw) compression = COMPRESSION_LZW;
    if (options_.tiff_compression == kTiffCompressionZip) compression = COMPRESSION_ADOBE_DEFLATE;
    TIFFSetField(tif_, TIFFTAG_COMPRESSION, compression);
    // The predictor tag belongs to the LZW and Deflate codecs, so it can be set only after the
    // compression.
    if (compression != COMPRESSION_NONE) TIFFSetField(tif_, TIFFTAG_PREDICTOR, PREDICTOR_HORIZONTAL);
    // The default strip size is worked out from the row size, so width, samples and bits must be
    // set before.
    TIFFSetField(tif_, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(tif_, 0));
    // For example, 300 dpi is stored as 300 / 2.54 = 118.11 per centimetre.
    const double per_unit = options_.resolution_in_cm ? 2.54 : 1.0;
    TIFFSetField(tif_, TIFFTAG_RESOLUTIONUNIT, options_.resolution_in_cm ? RESUNIT_CENTIMETER : RESUNIT_INCH);
    TIFFSetField(tif_, TIFFTAG_XRESOLUTION, static_cast<float>(dpi_x_ / per_unit));
    TIFFSetField(tif_, TIFFTAG_YRESOLUTION, static_cast<float>(dpi_y_ / per_unit));
    if (!icc_.empty())
        TIFFSetField(tif_, TIFFTAG_ICCPROFILE, static_cast<uint32_t>(icc_.size()), icc_.data());
    row_.resize(RowBytes(width_, f.bits_per_pixel));
    return S_OK;
}

// With LZW or Deflate the bands must come from top to bottom, as libtiff cannot write compressed
// rows out of order.
HRESULT TiffEncoder::WriteRows(uint32_t first, uint32_t lines, uint32_t stride,
                               const uint8_t* pixels) {
    const bool swap = format_ == GUID_WICPixelFormat24bppBGR || format_ == GUID_WICPixelFormat32bppBGRA;
    const unsigned n = info_->channels;
    for (uint32_t j = 0; j < lines; ++j) {
        // Widened to 64 bits, because row times stride can pass 32 bits in a large band.
        const uint8_t* src = pixels + static_cast<uint64_t>(j) * stride;
        if (swap) {
            for (uint64_t x = 0; x < width_; ++x) {
                // The bytes 10, 20, 30 (blue, green, red) become 30, 20, 10.
                row_[n * x] = src[n * x + 2];
                row_[n * x + 1] = src[n * x + 1];
                row_[n * x + 2] = src[n * x];
                if (n == 4) row_[n * x + 3] = src[n * x + 3];
            }
        } else {
            std::memcpy(row_.data(), src, row_.size());
        }
        // libtiff's predictor works on the row in place: always hand it the copy.
        if (TIFFWriteScanline(tif_, row_.data(), first + j, 0) < 0) return WINCODEC_ERR_STREAMWRITE;
    }
    return S_OK;
}

HRESULT TiffEncoder::Finish() {
    // TIFFClose returns nothing, so the flush before it is what reports a write error.
    const bool ok = TIFFFlush(tif_) == 1;
    TIFFClose(tif_);
    tif_ = nullptr;
    return ok ? S_OK : WINCODEC_ERR_STREAMWRITE;
}

}  // namespace

std::unique_ptr<BitmapEncoder> CreateTiffEncoder() { return std::make_unique<TiffEncoder>(); }

}  // namespace platform::imaging
