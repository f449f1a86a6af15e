// JPEG through libjpeg-turbo: grey files decode to 8bppGray, colour files
// straight into 24bppBGR rows of the target bitmap, CMYK files to 32bppCMYK;
// smaller pictures come from the scaled DCT. A truncated or damaged stream is
// an error, never a picture half filled with grey. The encoder takes 8-bit
// grey or colour rows, writes the resolution into the JFIF header and the ICC
// profile into APP2 markers; a large picture is compressed in strips on
// several threads (jpeg_strips.h).
#include <csetjmp>
#include <cstdio>
// jpeglib.h needs size_t and FILE first.
#include <jpeglib.h>
#include <jerror.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <new>
#include <vector>

#include "platform/imaging/codec.h"
#include "platform/imaging/codec_io.h"
#include "platform/imaging/imaging_errors.h"
#include "platform/imaging/jpeg_strips.h"
#include "platform/thread/system_info.h"

namespace platform::imaging {

namespace {

using detail::FixedJpegStrips;
using detail::JpegStripLayout;
using detail::JpegStripWriter;
using detail::PlanJpegStrips;

// Largest side libjpeg writes.
constexpr uint32_t kMaxJpegSide = 65500;

struct ErrorManager {
    jpeg_error_mgr pub;
    jmp_buf jump;
};

[[noreturn]] void OnError(j_common_ptr cinfo) {
    longjmp(reinterpret_cast<ErrorManager*>(cinfo->err)->jump, 1);
}

// Warnings are ignored except the end of data arriving early, which makes the
// rest of the picture up: that is damage.
void OnMessage(j_common_ptr cinfo, int level) {
    if (level < 0 && cinfo->err->msg_code == JWRN_JPEG_EOF) OnError(cinfo);
}

void OnOutput(j_common_ptr) {}

void InitErrors(ErrorManager& errors) {
    jpeg_std_error(&errors.pub);
    errors.pub.error_exit = OnError;
    errors.pub.emit_message = OnMessage;
    errors.pub.output_message = OnOutput;
}

// What the header says, read once at initialisation.
struct JpegHeader {
    uint32_t width = 0;
    uint32_t height = 0;
    J_COLOR_SPACE out_space = JCS_EXT_BGR;
    const PixelFormatInfo* info = nullptr;
    double dpi_x = 96.0;
    double dpi_y = 96.0;
    std::vector<uint8_t> icc;
};

// A decompressor over the stream's bytes with its header read; the caller
// sets the jump point first.
struct Decompressor {
    ErrorManager errors;
    jpeg_decompress_struct cinfo{};
    bool created = false;

    ~Decompressor() {
        if (created) jpeg_destroy_decompress(&cinfo);
    }
    void Start(const InputStream& stream, bool save_icc) {
        InitErrors(errors);
        cinfo.err = &errors.pub;
        jpeg_create_decompress(&cinfo);
        created = true;
        // unsigned long holds any size of this 64-bit build.
        jpeg_mem_src(&cinfo, stream.Data(), static_cast<unsigned long>(stream.Size()));
        if (save_icc) jpeg_save_markers(&cinfo, JPEG_APP0 + 2, 0xFFFF);
        jpeg_read_header(&cinfo, TRUE);
    }
};

double DensityToDpi(unsigned unit, unsigned density) {
    if (density == 0) return 96.0;
    if (unit == 1) return density;
    if (unit == 2) return density * 2.54;
    return 96.0;
}

class JpegFrame final : public BitmapFrameDecode {
public:
    JpegFrame(InputStreamPtr stream, const JpegHeader& h)
        : BitmapFrameDecode(GUID_ContainerFormatJpeg, std::move(stream), h.width, h.height,
                            *h.info, h.dpi_x, h.dpi_y),
          out_space_(h.out_space) {
        if (!h.icc.empty()) {
            auto context = std::make_shared<ColorContext>();
            if (SUCCEEDED(context->InitializeFromMemory(h.icc.data(),
                                                        static_cast<uint32_t>(h.icc.size()))))
                contexts_.push_back(std::move(context));
        }
    }

    HRESULT DecodeAtLeast(uint32_t min_width, uint32_t min_height,
                          std::shared_ptr<Bitmap>* out) const override {
        if (!out) return E_INVALIDARG;
        out->reset();
        unsigned denom = 8;
        // The largest reduction whose result still covers the minimum.
        while (denom > 1 && (Scaled(width_, denom) < min_width || Scaled(height_, denom) < min_height))
            denom /= 2;
        std::shared_ptr<Bitmap> bitmap;
        HRESULT hr = NewBitmap(Scaled(width_, denom), Scaled(height_, denom), &bitmap);
        if (FAILED(hr)) return hr;
        {
            std::shared_ptr<BitmapLock> lock;
            hr = bitmap->Lock(nullptr, kLockWrite, &lock);
            if (SUCCEEDED(hr)) hr = DecodeScaled(denom, lock->Data(), lock->Stride());
        }
        if (SUCCEEDED(hr)) *out = std::move(bitmap);
        return hr;
    }

    HRESULT GetThumbnail(std::shared_ptr<BitmapFrameDecode>* out) const override;

protected:
    HRESULT DecodeInto(uint8_t* pixels, uint32_t stride) const override { return DecodeScaled(1, pixels, stride); }

private:
    // libjpeg's output size for a reduction by 1/denom.
    static uint32_t Scaled(uint32_t side, unsigned denom) { return (side + denom - 1) / denom; }
    HRESULT DecodeScaled(unsigned denom, uint8_t* pixels, uint32_t stride) const;
    HRESULT ReadScanlines(Decompressor& d, unsigned denom, uint8_t* pixels, uint32_t stride) const;

    J_COLOR_SPACE out_space_;
};

// The decode proper; libjpeg's errors jump back into it.
HRESULT JpegFrame::ReadScanlines(Decompressor& d, unsigned denom, uint8_t* pixels, uint32_t stride) const {
    if (setjmp(d.errors.jump) != 0) return WINCODEC_ERR_BADIMAGE;
    d.Start(*stream_, false);
    d.cinfo.out_color_space = out_space_;
    d.cinfo.scale_num = 1;
    d.cinfo.scale_denom = denom;
    // A reduced picture is scaled further by its caller: plain chroma
    // replication is enough there and saves a pass over every row.
    if (denom > 1) d.cinfo.do_fancy_upsampling = FALSE;
    jpeg_calc_output_dimensions(&d.cinfo);
    if (d.cinfo.output_width != Scaled(width_, denom) || d.cinfo.output_height != Scaled(height_, denom))
        return WINCODEC_ERR_BADIMAGE;
    jpeg_start_decompress(&d.cinfo);
    while (d.cinfo.output_scanline < d.cinfo.output_height) {
        JSAMPROW rows[16];
        const JDIMENSION first = d.cinfo.output_scanline;
        const JDIMENSION n = std::min<JDIMENSION>(16, d.cinfo.output_height - first);
        for (JDIMENSION i = 0; i < n; ++i) rows[i] = pixels + static_cast<uint64_t>(first + i) * stride;
        if (jpeg_read_scanlines(&d.cinfo, rows, n) == 0) return WINCODEC_ERR_BADIMAGE;
        if (denom == 1 && out_space_ != JCS_CMYK && rows_decoded_) rows_decoded_(d.cinfo.output_scanline);
    }
    jpeg_finish_decompress(&d.cinfo);
    return S_OK;
}

HRESULT JpegFrame::DecodeScaled(unsigned denom, uint8_t* pixels, uint32_t stride) const {
    Decompressor d;
    const HRESULT hr = ReadScanlines(d, denom, pixels, stride);
    // Adobe CMYK files store the inks inverted.
    if (SUCCEEDED(hr) && out_space_ == JCS_CMYK && d.cinfo.saw_Adobe_marker)
        for (uint32_t y = 0; y < Scaled(height_, denom); ++y) {
            uint8_t* row = pixels + static_cast<uint64_t>(y) * stride;
            for (uint64_t i = 0; i < uint64_t(Scaled(width_, denom)) * 4; ++i) row[i] = static_cast<uint8_t>(255 - row[i]);
        }
    return hr;
}

class JpegDecoder final : public SingleFrameDecoder {
public:
    HRESULT Initialize(InputStreamPtr stream) override;
    GUID ContainerFormat() const override { return GUID_ContainerFormatJpeg; }
};

HRESULT JpegDecoder::Initialize(InputStreamPtr stream) {
    if (!stream) return E_INVALIDARG;
    if (frame_) return WINCODEC_ERR_WRONGSTATE;
    const uint8_t* p = stream->Data();
    if (stream->Size() < 4 || p[0] != 0xFF || p[1] != 0xD8 || p[2] != 0xFF)
        return WINCODEC_ERR_UNKNOWNIMAGEFORMAT;
    JpegHeader h;
    Decompressor d;
    if (setjmp(d.errors.jump) != 0) return WINCODEC_ERR_BADHEADER;
    d.Start(*stream, true);
    h.width = d.cinfo.image_width;
    h.height = d.cinfo.image_height;
    if (h.width == 0 || h.height == 0) return WINCODEC_ERR_BADHEADER;
    switch (d.cinfo.jpeg_color_space) {
        case JCS_GRAYSCALE:
            h.out_space = JCS_GRAYSCALE;
            h.info = FindPixelFormat(GUID_WICPixelFormat8bppGray);
            break;
        case JCS_CMYK:
        case JCS_YCCK:
            h.out_space = JCS_CMYK;
            h.info = FindPixelFormat(GUID_WICPixelFormat32bppCMYK);
            break;
        default:
            h.out_space = JCS_EXT_BGR;
            h.info = FindPixelFormat(GUID_WICPixelFormat24bppBGR);
            break;
    }
    if (d.cinfo.saw_JFIF_marker) {
        h.dpi_x = DensityToDpi(d.cinfo.density_unit, d.cinfo.X_density);
        h.dpi_y = DensityToDpi(d.cinfo.density_unit, d.cinfo.Y_density);
    }
    JOCTET* icc = nullptr;
    unsigned int icc_size = 0;
    if (jpeg_read_icc_profile(&d.cinfo, &icc, &icc_size) && icc) {
        h.icc.assign(icc, icc + icc_size);
        free(icc);
    }
    frame_ = std::make_shared<JpegFrame>(std::move(stream), h);
    return S_OK;
}

HRESULT JpegFrame::GetThumbnail(std::shared_ptr<BitmapFrameDecode>* out) const {
    if (!out) return E_INVALIDARG;
    out->reset();
    std::vector<uint8_t> bytes = ReadExifThumbnail(stream_->Data(), stream_->Size());
    if (bytes.empty()) return WINCODEC_ERR_CODECNOTHUMBNAIL;
    JpegDecoder decoder;
    HRESULT hr = decoder.Initialize(InputStream::FromBytes(std::move(bytes)));
    if (FAILED(hr)) return WINCODEC_ERR_CODECNOTHUMBNAIL;
    return decoder.GetFrame(0, out);
}

// Compressed bytes go to the file in blocks of this size.
constexpr size_t kOutputBlock = 1 << 18;

struct Destination {
    jpeg_destination_mgr pub;
    int fd;
    HRESULT failure = S_OK;
    std::vector<JOCTET> buffer;
};

void InitDestination(j_compress_ptr cinfo) {
    auto* dest = reinterpret_cast<Destination*>(cinfo->dest);
    dest->pub.next_output_byte = dest->buffer.data();
    dest->pub.free_in_buffer = dest->buffer.size();
}

boolean EmptyBuffer(j_compress_ptr cinfo) {
    auto* dest = reinterpret_cast<Destination*>(cinfo->dest);
    dest->failure = detail::WriteFully(dest->fd, dest->buffer.data(), dest->buffer.size());
    if (FAILED(dest->failure)) ERREXIT(cinfo, JERR_FILE_WRITE);
    dest->pub.next_output_byte = dest->buffer.data();
    dest->pub.free_in_buffer = dest->buffer.size();
    return TRUE;
}

void TermDestination(j_compress_ptr cinfo) {
    auto* dest = reinterpret_cast<Destination*>(cinfo->dest);
    const size_t used = dest->buffer.size() - dest->pub.free_in_buffer;
    dest->failure = detail::WriteFully(dest->fd, dest->buffer.data(), used);
    if (FAILED(dest->failure)) ERREXIT(cinfo, JERR_FILE_WRITE);
}

// A strip's compressed bytes, kept in memory until the strips are joined.
struct MemoryDestination {
    jpeg_destination_mgr pub;
    std::vector<JOCTET>* bytes;
};

void InitMemory(j_compress_ptr cinfo) {
    auto* dest = reinterpret_cast<MemoryDestination*>(cinfo->dest);
    dest->pub.next_output_byte = dest->bytes->data();
    dest->pub.free_in_buffer = dest->bytes->size();
}

boolean GrowMemory(j_compress_ptr cinfo) {
    auto* dest = reinterpret_cast<MemoryDestination*>(cinfo->dest);
    const size_t used = dest->bytes->size();
    bool grown = false;
    try {
        dest->bytes->resize(used * 2);
        grown = true;
    } catch (const std::bad_alloc&) {
    }
    if (!grown) ERREXIT(cinfo, JERR_OUT_OF_MEMORY);
    dest->pub.next_output_byte = dest->bytes->data() + used;
    dest->pub.free_in_buffer = dest->bytes->size() - used;
    return TRUE;
}

void TermMemory(j_compress_ptr cinfo) {
    auto* dest = reinterpret_cast<MemoryDestination*>(cinfo->dest);
    dest->bytes->resize(dest->bytes->size() - dest->pub.free_in_buffer);
}

struct Sampling {
    int h;
    int v;
};

// The luminance's sampling factors of a colour file (the chroma's are 1 x 1).
Sampling LumaSampling(uint8_t mode) {
    if (mode == kJpegSubsampling422) return {2, 1};
    if (mode == kJpegSubsampling444) return {1, 1};
    if (mode == kJpegSubsampling440) return {1, 2};
    return {2, 2};
}

// What every compression of one picture shares, serial or strip by strip.
struct CompressSettings {
    uint32_t width = 0;
    int components = 3;
    J_COLOR_SPACE space = JCS_EXT_BGR;
    int quality = 90;
    uint8_t subsampling = kJpegSubsamplingDefault;
    UINT16 x_density = 96;
    UINT16 y_density = 96;

    // The MCU's width and height in pixels.
    Sampling McuPixels() const {
        const Sampling s = components == 1 ? Sampling{1, 1} : LumaSampling(subsampling);
        return {8 * s.h, 8 * s.v};
    }
};

// Sets up a created compressor for `height` rows.
void Configure(jpeg_compress_struct& cinfo, const CompressSettings& s, uint32_t height) {
    cinfo.image_width = s.width;
    cinfo.image_height = height;
    cinfo.input_components = s.components;
    cinfo.in_color_space = s.space;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, s.quality, TRUE);
    if (cinfo.num_components == 3) {
        const Sampling luma = LumaSampling(s.subsampling);
        cinfo.comp_info[0].h_samp_factor = luma.h;
        cinfo.comp_info[0].v_samp_factor = luma.v;
        for (int c = 1; c < cinfo.num_components; ++c) {
            cinfo.comp_info[c].h_samp_factor = 1;
            cinfo.comp_info[c].v_samp_factor = 1;
        }
    }
    cinfo.write_JFIF_header = TRUE;
    cinfo.density_unit = 1;
    cinfo.X_density = s.x_density;
    cinfo.Y_density = s.y_density;
}

// One strip's compressor, destroyed whatever way the compression ends.
struct StripCompression {
    ErrorManager errors;
    jpeg_compress_struct cinfo{};
    MemoryDestination dest{};
    std::vector<JSAMPROW> rows;
    bool created = false;

    ~StripCompression() {
        if (created) jpeg_destroy_compress(&cinfo);
    }
};

// Every strip is compressed as a picture of its own with the same settings and
// the restart interval of the whole; strip 0 carries the profile. Its pixels
// are the serial encode's while nothing reaches across MCU rows (no input
// smoothing) and the Huffman tables are the standard ones (no optimised
// coding): both are libjpeg's defaults, which Configure keeps. libjpeg's
// errors jump back here, where nothing needs destroying.
HRESULT CompressStrip(StripCompression& s, const CompressSettings& settings, uint32_t restart_interval,
                      const std::vector<uint8_t>* icc) {
    InitErrors(s.errors);
    s.cinfo.err = &s.errors.pub;
    if (setjmp(s.errors.jump) != 0) return WINCODEC_ERR_STREAMWRITE;
    jpeg_create_compress(&s.cinfo);
    s.created = true;
    s.dest.pub.init_destination = InitMemory;
    s.dest.pub.empty_output_buffer = GrowMemory;
    s.dest.pub.term_destination = TermMemory;
    s.cinfo.dest = &s.dest.pub;
    Configure(s.cinfo, settings, static_cast<uint32_t>(s.rows.size()));
    s.cinfo.restart_interval = restart_interval;
    jpeg_start_compress(&s.cinfo, TRUE);
    if (icc && !icc->empty()) jpeg_write_icc_profile(&s.cinfo, icc->data(), static_cast<unsigned>(icc->size()));
    jpeg_write_scanlines(&s.cinfo, s.rows.data(), static_cast<JDIMENSION>(s.rows.size()));
    jpeg_finish_compress(&s.cinfo);
    return S_OK;
}

// Strips by the size of the picture.
constexpr uint32_t kStripsBySize = UINT32_MAX;

class JpegEncoder final : public BitmapEncoder {
public:
    // strip_mcu_rows: MCU rows a strip, 0 for a serial encode, kStripsBySize to
    // choose by the picture's size.
    explicit JpegEncoder(uint32_t strip_mcu_rows) : strip_mcu_rows_(strip_mcu_rows) {}
    ~JpegEncoder() override {
        if (created_) jpeg_destroy_compress(&cinfo_);
    }
    GUID ContainerFormat() const override { return GUID_ContainerFormatJpeg; }

protected:
    GUID NegotiateFormat(const GUID& format) const override {
        if (format == GUID_WICPixelFormat8bppGray || format == GUID_WICPixelFormat24bppRGB ||
            format == GUID_WICPixelFormat32bppBGR)
            return format;
        return GUID_WICPixelFormat24bppBGR;
    }
    HRESULT Begin() override;
    HRESULT WriteRows(uint32_t first, uint32_t lines, uint32_t stride,
                      const uint8_t* pixels) override;
    HRESULT Finish() override;

private:
    HRESULT Failure() const { return FAILED(dest_.failure) ? dest_.failure : WINCODEC_ERR_STREAMWRITE; }
    HRESULT BeginSerial();
    HRESULT CompressStripRows(uint32_t index, const uint8_t* rows, size_t row_bytes, uint32_t count,
                              std::vector<uint8_t>* out) const;
    HRESULT WriteStripRows(uint32_t lines, uint32_t stride, const uint8_t* pixels);

    uint32_t strip_mcu_rows_;
    CompressSettings settings_;
    // The serial encode.
    ErrorManager errors_;
    jpeg_compress_struct cinfo_{};
    Destination dest_{};
    bool created_ = false;
    // The encode in strips.
    JpegStripLayout layout_;
    size_t row_bytes_ = 0;
    std::vector<uint8_t> strip_;  // rows of the strip being filled
    uint32_t strip_index_ = 0;
    std::unique_ptr<JpegStripWriter> strips_;
};

HRESULT JpegEncoder::Begin() {
    if (width_ > kMaxJpegSide || height_ > kMaxJpegSide) return WINCODEC_ERR_VALUEOVERFLOW;
    CompressSettings& s = settings_;
    s.width = width_;
    if (format_ == GUID_WICPixelFormat8bppGray) {
        s.components = 1;
        s.space = JCS_GRAYSCALE;
    } else if (format_ == GUID_WICPixelFormat24bppRGB) {
        s.space = JCS_RGB;
    } else if (format_ == GUID_WICPixelFormat32bppBGR) {
        s.components = 4;
        s.space = JCS_EXT_BGRX;
    }
    const int quality = static_cast<int>(std::nearbyint(options_.image_quality * 100.0f));
    s.quality = std::clamp(quality, 1, 100);
    s.subsampling = options_.jpeg_subsampling;
    s.x_density = static_cast<UINT16>(std::clamp(std::nearbyint(dpi_x_), 1.0, 65535.0));
    s.y_density = static_cast<UINT16>(std::clamp(std::nearbyint(dpi_y_), 1.0, 65535.0));
    const Sampling mcu = s.McuPixels();
    const unsigned processors = GetProcessorCount();
    layout_ = strip_mcu_rows_ == kStripsBySize
                  ? PlanJpegStrips(width_, height_, mcu.h, mcu.v, processors)
                  : FixedJpegStrips(width_, mcu.h, mcu.v, strip_mcu_rows_);
    if (layout_.rows == 0) return BeginSerial();
    row_bytes_ = size_t(width_) * s.components;
    const uint32_t count = (height_ + layout_.rows - 1) / layout_.rows;
    try {
        strips_ = std::make_unique<JpegStripWriter>(
            [this](uint32_t index, const uint8_t* rows, size_t row_bytes, uint32_t n, std::vector<uint8_t>* out) {
                return CompressStripRows(index, rows, row_bytes, n, out);
            },
            height_, count, std::min(processors, count));
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    return S_OK;
}

HRESULT JpegEncoder::BeginSerial() {
    InitErrors(errors_);
    cinfo_.err = &errors_.pub;
    if (setjmp(errors_.jump) != 0) return Failure();
    jpeg_create_compress(&cinfo_);
    created_ = true;
    dest_.fd = fd_;
    dest_.buffer.resize(kOutputBlock);
    dest_.pub.init_destination = InitDestination;
    dest_.pub.empty_output_buffer = EmptyBuffer;
    dest_.pub.term_destination = TermDestination;
    cinfo_.dest = &dest_.pub;
    Configure(cinfo_, settings_, height_);
    jpeg_start_compress(&cinfo_, TRUE);
    if (!icc_.empty())
        jpeg_write_icc_profile(&cinfo_, icc_.data(), static_cast<unsigned>(icc_.size()));
    return S_OK;
}

// Runs on the strip writer's threads: reads only what Begin fixed.
HRESULT JpegEncoder::CompressStripRows(uint32_t index, const uint8_t* rows, size_t row_bytes, uint32_t count,
                                       std::vector<uint8_t>* out) const {
    StripCompression s;
    s.rows.resize(count);
    for (uint32_t i = 0; i < count; ++i) s.rows[i] = const_cast<JSAMPROW>(rows + i * row_bytes);
    // A photograph at quality 90 takes about a tenth of its rows' size; the
    // buffer grows as needed and gives back what it did not use.
    out->resize(std::max<size_t>(size_t(count) * row_bytes / 8, 4096));
    s.dest.bytes = out;
    const HRESULT hr = CompressStrip(s, settings_, layout_.restart_interval, index == 0 ? &icc_ : nullptr);
    out->shrink_to_fit();
    return hr;
}

HRESULT JpegEncoder::WriteStripRows(uint32_t lines, uint32_t stride, const uint8_t* pixels) {
    try {
        for (uint32_t j = 0; j < lines; ++j) {
            // The caller's rows last only for this call: each is copied.
            const uint8_t* row = pixels + static_cast<uint64_t>(j) * stride;
            const uint32_t strip_rows = std::min(layout_.rows, height_ - strip_index_ * layout_.rows);
            if (strip_.empty()) strip_.reserve(strip_rows * row_bytes_);
            strip_.insert(strip_.end(), row, row + row_bytes_);
            if (strip_.size() < strip_rows * row_bytes_) continue;
            const HRESULT hr = strips_->Submit(strip_index_++, strip_, row_bytes_);
            if (FAILED(hr)) return hr;
        }
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    return S_OK;
}

HRESULT JpegEncoder::WriteRows(uint32_t, uint32_t lines, uint32_t stride, const uint8_t* pixels) {
    if (strips_) return WriteStripRows(lines, stride, pixels);
    if (setjmp(errors_.jump) != 0) return Failure();
    for (uint32_t j = 0; j < lines; ++j) {
        JSAMPROW row = const_cast<JSAMPROW>(pixels + static_cast<uint64_t>(j) * stride);
        jpeg_write_scanlines(&cinfo_, &row, 1);
    }
    return S_OK;
}

HRESULT JpegEncoder::Finish() {
    // Every row came, so every strip has been handed over.
    if (strips_) return strips_->Finish(fd_);
    if (setjmp(errors_.jump) != 0) return Failure();
    jpeg_finish_compress(&cinfo_);
    return S_OK;
}

}  // namespace

std::unique_ptr<BitmapDecoder> CreateJpegDecoder() { return std::make_unique<JpegDecoder>(); }
std::unique_ptr<BitmapEncoder> CreateJpegEncoder() { return std::make_unique<JpegEncoder>(kStripsBySize); }

std::unique_ptr<BitmapEncoder> detail::CreateJpegEncoderWithStrips(uint32_t mcu_rows) {
    return std::make_unique<JpegEncoder>(mcu_rows);
}

}  // namespace platform::imaging
