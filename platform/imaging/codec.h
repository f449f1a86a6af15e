// Decoders and encoders of the imaging layer: JPEG (libjpeg-turbo), PNG
// (libpng), TIFF (libtiff) and BMP (our own). A decoder reads a whole file held
// in memory; its frames tell size, pixel format as stored, resolution, palette,
// colour contexts, thumbnail and metadata without decoding, and decode their
// pixels into a bitmap when asked. An encoder writes one frame to a file,
// streaming rows as they come.
//
// Every size a file states is checked in 64 bits before anything is allocated
// for it; damaged or hostile files give an error, never a crash.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/base/win_types.h"
#include "platform/imaging/bitmap.h"
#include "platform/imaging/bitmap_source.h"
#include "platform/imaging/color_context.h"
#include "platform/imaging/container_format.h"
#include "platform/imaging/imaging_errors.h"
#include "platform/imaging/metadata.h"

namespace platform::imaging {

// Result codes of the codecs, with the numbers the system compares.
constexpr HRESULT WINCODEC_ERR_COMPONENTINITIALIZEFAILURE = static_cast<HRESULT>(0x88982F8Bu);
constexpr HRESULT WINCODEC_ERR_UNKNOWNIMAGEFORMAT = static_cast<HRESULT>(0x88982F07u);
constexpr HRESULT WINCODEC_ERR_BADHEADER = static_cast<HRESULT>(0x88982F61u);
constexpr HRESULT WINCODEC_ERR_BADIMAGE = static_cast<HRESULT>(0x88982F60u);
constexpr HRESULT WINCODEC_ERR_FRAMEMISSING = static_cast<HRESULT>(0x88982F62u);
constexpr HRESULT WINCODEC_ERR_CODECNOTHUMBNAIL = static_cast<HRESULT>(0x88982F44u);
constexpr HRESULT WINCODEC_ERR_STREAMREAD = static_cast<HRESULT>(0x88982F72u);
constexpr HRESULT WINCODEC_ERR_STREAMWRITE = static_cast<HRESULT>(0x88982F71u);

// The bytes of a file, read-only, in memory of the stream's own. Shared by a
// decoder, its frames and the sources made from them.
class InputStream {
public:
    InputStream(const InputStream&) = delete;
    InputStream& operator=(const InputStream&) = delete;

    // Reads the regular file at `path` (bytes, as the OS takes them) whole, so
    // that what happens to the file afterwards (cut, rewritten) cannot reach a
    // decoder; a file cut while it is read gives the bytes it still had. The
    // OS error as an HRESULT when it cannot be opened or read, E_INVALIDARG for
    // something other than a regular file (a FIFO or a device is not opened
    // for good, so it cannot block), E_OUTOFMEMORY.
    static HRESULT OpenFile(const std::string& path, std::shared_ptr<InputStream>* out);
    static std::shared_ptr<InputStream> FromBytes(std::vector<uint8_t> bytes);

    const uint8_t* Data() const { return data_; }
    uint64_t Size() const { return size_; }

private:
    InputStream() = default;
    const uint8_t* data_ = nullptr;
    uint64_t size_ = 0;
    std::unique_ptr<uint8_t[]> read_;  // a file's bytes (not cleared before the read)
    std::vector<uint8_t> bytes_;
};

using InputStreamPtr = std::shared_ptr<const InputStream>;

// One picture of a file. As a BitmapSource it reports the stored size, pixel
// format and resolution; CopyPixels decodes the whole frame on every call, so
// callers that read more than once take Decode's bitmap.
class BitmapFrameDecode : public BitmapSource {
public:
    // A new bitmap with the frame's pixels (its palette set for indexed
    // formats). WINCODEC_ERR_BADIMAGE for damaged data, E_OUTOFMEMORY,
    // WINCODEC_ERR_VALUEOVERFLOW for a size the layer cannot hold.
    HRESULT Decode(std::shared_ptr<Bitmap>* out) const;
    // The frame decoded at the smallest size the codec can produce cheaply
    // that is still at least min_width x min_height (or the full size when
    // the frame is smaller); JPEG scales in the DCT, the others give Decode.
    virtual HRESULT DecodeAtLeast(uint32_t min_width, uint32_t min_height,
                                  std::shared_ptr<Bitmap>* out) const;

    PalettePtr GetPalette() const override { return palette_; }
    // The embedded ICC profiles, in file order (at most one per frame here).
    const std::vector<std::shared_ptr<ColorContext>>& ColorContexts() const { return contexts_; }
    // A small picture the file carries beside this frame, as a frame of its
    // own; WINCODEC_ERR_CODECNOTHUMBNAIL when there is none.
    virtual HRESULT GetThumbnail(std::shared_ptr<BitmapFrameDecode>* out) const;
    // The frame's metadata, read on first request; null when the container
    // holds none that the layer reads (PNG, BMP) or it cannot be read.
    const FrameMetadata* Metadata() const;
    const GUID& ContainerFormat() const { return container_; }
    // Told the rows finished so far while a whole-frame CopyPixels goes on, so a
    // caller can work on the top of the picture while the rest decodes. Codecs
    // that decode from the top down (JPEG) tell it; the others say nothing, and
    // every row is there once CopyPixels returns. Empty: nobody is told.
    using RowsDecoded = std::function<void(uint32_t rows)>;
    void SetRowsDecoded(RowsDecoded observer) const { rows_decoded_ = std::move(observer); }

protected:
    BitmapFrameDecode(const GUID& container, InputStreamPtr stream, uint32_t width,
                      uint32_t height, const PixelFormatInfo& info, double dpi_x, double dpi_y);
    // CopyPixels of the whole frame decodes straight into the caller's rows.
    HRESULT CopyRect(const PixelRect& rect, uint32_t stride, uint8_t* buffer) const override;
    // Decodes the whole frame into rows `stride` bytes apart (at least a row).
    virtual HRESULT DecodeInto(uint8_t* pixels, uint32_t stride) const = 0;
    // The bitmap every decoder fills: size and format of the frame, its
    // resolution and palette set.
    HRESULT NewBitmap(uint32_t width, uint32_t height, std::shared_ptr<Bitmap>* out) const;

    GUID container_;
    InputStreamPtr stream_;
    PalettePtr palette_;
    std::vector<std::shared_ptr<ColorContext>> contexts_;
    mutable RowsDecoded rows_decoded_;

private:
    mutable bool metadata_read_ = false;
    mutable std::unique_ptr<FrameMetadata> metadata_;
};

class BitmapDecoder {
public:
    virtual ~BitmapDecoder() = default;

    // A decoder for one of the five containers; WINCODEC_ERR_COMPONENTNOTFOUND
    // for another (HEIF has no decoder in this layer).
    static HRESULT Create(const GUID& container, std::unique_ptr<BitmapDecoder>* out);

    // Reads the file's structure. WINCODEC_ERR_UNKNOWNIMAGEFORMAT when the bytes
    // are not of this container, WINCODEC_ERR_BADHEADER when they are but the
    // header cannot be used, WINCODEC_ERR_WRONGSTATE when already initialised.
    virtual HRESULT Initialize(InputStreamPtr stream) = 0;
    virtual GUID ContainerFormat() const = 0;
    virtual uint32_t FrameCount() const = 0;
    // WINCODEC_ERR_FRAMEMISSING for an index beyond the count; the frame's
    // header errors.
    virtual HRESULT GetFrame(uint32_t index, std::shared_ptr<BitmapFrameDecode>* out) const = 0;
};

// The decoders of containers that hold one picture: Initialize makes the frame.
class SingleFrameDecoder : public BitmapDecoder {
public:
    uint32_t FrameCount() const override { return frame_ ? 1 : 0; }
    HRESULT GetFrame(uint32_t index, std::shared_ptr<BitmapFrameDecode>* out) const override;

protected:
    std::shared_ptr<BitmapFrameDecode> frame_;
};

// What an encoder is asked for, by the names the system gives its options.
struct EncoderOptions {
    float image_quality = 0.9f;      // "ImageQuality": JPEG quality 0..1
    uint8_t jpeg_subsampling = 0;    // "JpegYCrCbSubsampling": 0 default (4:2:0),
                                     // 1 4:2:0, 2 4:2:2, 3 4:4:4, 4 4:4:0
    uint8_t tiff_compression = 0;    // "TiffCompressionMethod": 0 default (none),
                                     // 1 none, 4 LZW, 6 ZIP (Deflate)
    bool resolution_in_cm = false;   // TIFF: the resolution stated per centimetre
};

enum : uint8_t {
    kJpegSubsamplingDefault = 0,
    kJpegSubsampling420 = 1,
    kJpegSubsampling422 = 2,
    kJpegSubsampling444 = 3,
    kJpegSubsampling440 = 4,
    kTiffCompressionDontCare = 0,
    kTiffCompressionNone = 1,
    kTiffCompressionLzw = 4,
    kTiffCompressionZip = 6,
};

// Writes one frame into a file. Order: Initialize, SetSize, SetPixelFormat,
// then optionally SetResolution and SetColorContext, WritePixels for all rows
// from the top, Commit.
class BitmapEncoder {
public:
    virtual ~BitmapEncoder();

    // WINCODEC_ERR_COMPONENTNOTFOUND for a container without encoder (HEIF).
    static HRESULT Create(const GUID& container, std::unique_ptr<BitmapEncoder>* out);

    // Creates or truncates the file (bytes path); the OS error as an HRESULT.
    HRESULT Initialize(const std::string& path, const EncoderOptions& options);
    virtual GUID ContainerFormat() const = 0;
    HRESULT SetSize(uint32_t width, uint32_t height);
    // The format the pixels will be given in. When the encoder cannot take it,
    // `format` is changed to the closest it takes and S_OK returned, as the
    // system expects: callers compare and fail when they cannot provide it.
    HRESULT SetPixelFormat(GUID* format);
    HRESULT SetResolution(double dpi_x, double dpi_y);
    // The ICC profile to embed (not supported by BMP:
    // WINCODEC_ERR_UNSUPPORTEDOPERATION).
    virtual HRESULT SetColorContext(const ColorContext& context);
    // `lines` rows `stride` bytes apart in the negotiated format.
    HRESULT WritePixels(uint32_t lines, uint32_t stride, const uint8_t* pixels);
    // Finishes and closes the file. WINCODEC_ERR_WRONGSTATE when rows are missing.
    HRESULT Commit();

protected:
    BitmapEncoder() = default;
    // The format this encoder takes that is closest to `format`.
    virtual GUID NegotiateFormat(const GUID& format) const = 0;
    // Called once before the first row; the file is open.
    virtual HRESULT Begin() = 0;
    virtual HRESULT WriteRows(uint32_t first, uint32_t lines, uint32_t stride,
                              const uint8_t* pixels) = 0;
    virtual HRESULT Finish() = 0;

    int fd_ = -1;
    EncoderOptions options_;
    uint32_t width_ = 0;
    uint32_t height_ = 0;
    GUID format_{};
    const PixelFormatInfo* info_ = nullptr;
    double dpi_x_ = 96.0;
    double dpi_y_ = 96.0;
    std::vector<uint8_t> icc_;
    uint32_t rows_written_ = 0;
    bool begun_ = false;
    bool committed_ = false;
};

// Decoders for every container in probing order (BMP, JPEG, PNG, TIFF); used
// by the fuzz harnesses and the probing loaders alike.
std::unique_ptr<BitmapDecoder> CreateBmpDecoder();
std::unique_ptr<BitmapDecoder> CreateJpegDecoder();
std::unique_ptr<BitmapDecoder> CreatePngDecoder();
std::unique_ptr<BitmapDecoder> CreateTiffDecoder();
std::unique_ptr<BitmapEncoder> CreateBmpEncoder();
std::unique_ptr<BitmapEncoder> CreateJpegEncoder();
std::unique_ptr<BitmapEncoder> CreatePngEncoder();
std::unique_ptr<BitmapEncoder> CreateTiffEncoder();

}  // namespace platform::imaging
