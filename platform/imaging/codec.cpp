/*
 * Holds what the codecs share: loading a stream into memory, decoding frames to bitmaps, finding a
 * codec by container, and the order of an encoder's calls. A decoded frame keeps its stream and
 * reads pixels on request through the derived DecodeInto. An encoder goes from Initialize through
 * size and format to WritePixels, whose first call runs Begin and freezes the settings, and ends
 * with Commit. The derived class supplies Begin, WriteRows and Finish, while the base tracks the
 * descriptor and the rows written.
 */
#include "platform/imaging/codec.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <new>

#include "platform/base/file_io.h"
#include "platform/imaging/imaging_errors.h"

namespace platform::imaging {

HRESULT InputStream::OpenFile(const std::string& path, std::shared_ptr<InputStream>* out) {
    if (!out) return E_INVALIDARG;
    out->reset();
    struct stat info {};
    const int fd = platform::OpenRegularFile(path, O_RDONLY, &info);
    if (fd < 0) return errno == EINVAL ? E_INVALIDARG : HRESULT_FROM_ERRNO(errno);
    std::shared_ptr<InputStream> stream(new (std::nothrow) InputStream());
    const auto size = static_cast<uint64_t>(info.st_size);
    if (stream && size > 0 && size <= SIZE_MAX)
        stream->read_.reset(new (std::nothrow) uint8_t[static_cast<size_t>(size)]);
    // An empty file needs no buffer and succeeds with size 0; a null from either allocation above
    // becomes E_OUTOFMEMORY.
    HRESULT hr = stream && (size == 0 || stream->read_) ? S_OK : E_OUTOFMEMORY;
    uint64_t got = 0;
    // One pread may return fewer bytes than asked, so the loop goes on from `got` until the size
    // seen at opening is reached.
    while (SUCCEEDED(hr) && got < size) {
        const ssize_t n =
            pread(fd, stream->read_.get() + got, static_cast<size_t>(size - got), static_cast<off_t>(got));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) hr = HRESULT_FROM_ERRNO(errno);
        if (n <= 0) break;  // cut since it was opened: what it still held
        got += static_cast<uint64_t>(n);
    }
    close(fd);
    if (FAILED(hr)) return hr;
    stream->data_ = stream->read_.get();
    // The bytes really read, not the size at opening: a file of 1000 bytes cut to 600 gives a
    // stream of 600.
    stream->size_ = got;
    *out = std::move(stream);
    return S_OK;
}

std::shared_ptr<InputStream> InputStream::FromBytes(std::vector<uint8_t> bytes) {
    std::shared_ptr<InputStream> stream(new InputStream());
    stream->bytes_ = std::move(bytes);
    // Taken after the move, so the pointer refers to the stream's own vector.
    stream->data_ = stream->bytes_.data();
    stream->size_ = stream->bytes_.size();
    return stream;
}

BitmapFrameDecode::BitmapFrameDecode(const GUID& container, InputStreamPtr stream, uint32_t width,
                                     uint32_t height, const PixelFormatInfo& info, double dpi_x,
                                     double dpi_y)
    : BitmapSource(width, height, info, dpi_x, dpi_y), container_(container),
      stream_(std::move(stream)) {}

// The default ignores the size asked for and decodes in full, which satisfies any request up to
// the frame's size. A codec that can decode at reduced size overrides it.
HRESULT BitmapFrameDecode::DecodeAtLeast(uint32_t, uint32_t, std::shared_ptr<Bitmap>* out) const {
    return Decode(out);
}

HRESULT BitmapFrameDecode::GetThumbnail(std::shared_ptr<BitmapFrameDecode>* out) const {
    if (out) out->reset();
    return WINCODEC_ERR_CODECNOTHUMBNAIL;
}

const FrameMetadata* BitmapFrameDecode::Metadata() const {
    if (!metadata_read_) {
        metadata_read_ = true;
        if (container_ == GUID_ContainerFormatJpeg || container_ == GUID_ContainerFormatTiff) {
            auto metadata = std::make_unique<FrameMetadata>();
            if (ReadFrameMetadata(stream_->Data(), stream_->Size(), metadata.get()))
                metadata_ = std::move(metadata);
        }
    }
    return metadata_.get();
}

HRESULT BitmapFrameDecode::Decode(std::shared_ptr<Bitmap>* out) const {
    if (!out) return E_INVALIDARG;
    out->reset();
    std::shared_ptr<Bitmap> bitmap;
    HRESULT hr = NewBitmap(width_, height_, &bitmap);
    if (FAILED(hr)) return hr;
    {
        // The inner scope releases the write lock before the bitmap is handed out. `*out` stays
        // null if decoding fails, so no half-filled bitmap gets through.
        std::shared_ptr<BitmapLock> lock;
        hr = bitmap->Lock(nullptr, kLockWrite, &lock);
        if (SUCCEEDED(hr)) hr = DecodeInto(lock->Data(), lock->Stride());
    }
    if (SUCCEEDED(hr)) *out = std::move(bitmap);
    return hr;
}

// A whole-frame request decodes straight into the caller's buffer. Any smaller rectangle decodes
// the entire frame into a temporary bitmap and copies the part out, so reading a frame in 10
// strips costs 10 full decodes; call Decode once and read from its bitmap instead.
HRESULT BitmapFrameDecode::CopyRect(const PixelRect& rect, uint32_t stride, uint8_t* buffer) const {
    if (rect.X == 0 && rect.Y == 0 && uint32_t(rect.Width) == width_ && uint32_t(rect.Height) == height_)
        return DecodeInto(buffer, stride);
    std::shared_ptr<Bitmap> bitmap;
    const HRESULT hr = Decode(&bitmap);
    if (FAILED(hr)) return hr;
    // CopyPixels has already checked the caller's real buffer, whose last row may be shorter than
    // the stride; this size only has to pass the same test again.
    return bitmap->CopyPixels(&rect, stride,
                              static_cast<uint64_t>(stride) * static_cast<uint64_t>(rect.Height),
                              buffer);
}

HRESULT BitmapFrameDecode::NewBitmap(uint32_t width, uint32_t height,
                                     std::shared_ptr<Bitmap>* out) const {
    const HRESULT hr = Bitmap::Create(width, height, format_, 0, out);
    if (FAILED(hr)) return hr;
    (*out)->SetResolution(dpi_x_, dpi_y_);
    (*out)->SetPalette(palette_);
    return S_OK;
}

namespace {

struct Codec {
    const GUID* container;
    std::unique_ptr<BitmapDecoder> (*decoder)();
    std::unique_ptr<BitmapEncoder> (*encoder)();
};

// Decoder and encoder creation both search this table, so a new container needs one row here.
const Codec kCodecs[] = {
    {&GUID_ContainerFormatBmp, CreateBmpDecoder, CreateBmpEncoder},
    {&GUID_ContainerFormatJpeg, CreateJpegDecoder, CreateJpegEncoder},
    {&GUID_ContainerFormatPng, CreatePngDecoder, CreatePngEncoder},
    {&GUID_ContainerFormatTiff, CreateTiffDecoder, CreateTiffEncoder},
};

const Codec* FindCodec(const GUID& container) {
    for (const Codec& c : kCodecs)
        if (*c.container == container) return &c;
    return nullptr;
}

}  // namespace

HRESULT BitmapDecoder::Create(const GUID& container, std::unique_ptr<BitmapDecoder>* out) {
    if (!out) return E_INVALIDARG;
    const Codec* codec = FindCodec(container);
    *out = codec ? codec->decoder() : nullptr;
    return *out ? S_OK : WINCODEC_ERR_COMPONENTNOTFOUND;
}

// Returns the frame that Initialize stored, the same object on each call; being shared, it can
// outlive the decoder.
HRESULT SingleFrameDecoder::GetFrame(uint32_t index, std::shared_ptr<BitmapFrameDecode>* out) const {
    if (!out) return E_INVALIDARG;
    out->reset();
    if (!frame_) return WINCODEC_ERR_NOTINITIALIZED;
    if (index != 0) return WINCODEC_ERR_FRAMEMISSING;
    *out = frame_;
    return S_OK;
}

// Closes the file of an encoder dropped before Commit; what was written so far stays on disk.
// Commit sets fd_ to -1, so nothing is closed twice.
BitmapEncoder::~BitmapEncoder() {
    if (fd_ >= 0) close(fd_);
}

HRESULT BitmapEncoder::Create(const GUID& container, std::unique_ptr<BitmapEncoder>* out) {
    if (!out) return E_INVALIDARG;
    const Codec* codec = FindCodec(container);
    *out = codec ? codec->encoder() : nullptr;
    return *out ? S_OK : WINCODEC_ERR_COMPONENTNOTFOUND;
}

HRESULT BitmapEncoder::Initialize(const std::string& path, const EncoderOptions& options) {
    if (fd_ >= 0) return WINCODEC_ERR_WRONGSTATE;
    // An existing file is emptied here, before any pixel arrives. Mode 0600 applies only to a file
    // this call creates.
    fd_ = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd_ < 0) return HRESULT_FROM_ERRNO(errno);
    options_ = options;
    return S_OK;
}

HRESULT BitmapEncoder::SetSize(uint32_t width, uint32_t height) {
    if (fd_ < 0 || begun_) return WINCODEC_ERR_WRONGSTATE;
    if (width == 0 || height == 0) return E_INVALIDARG;
    width_ = width;
    height_ = height;
    return S_OK;
}

// Replaces the caller's format with the one the codec will write, and WritePixels expects rows in
// that format. The BMP encoder, asked for 8bppIndexed, hands back 24bppBGR, so the caller must
// read the result and convert.
HRESULT BitmapEncoder::SetPixelFormat(GUID* format) {
    if (!format) return E_INVALIDARG;
    if (fd_ < 0 || begun_) return WINCODEC_ERR_WRONGSTATE;
    *format = NegotiateFormat(*format);
    format_ = *format;
    info_ = FindPixelFormat(format_);
    return info_ ? S_OK : WINCODEC_ERR_UNSUPPORTEDPIXELFORMAT;
}

HRESULT BitmapEncoder::SetResolution(double dpi_x, double dpi_y) {
    if (fd_ < 0 || begun_) return WINCODEC_ERR_WRONGSTATE;
    // Written as negated comparisons so that NaN is refused too.
    if (!(dpi_x > 0.0) || !(dpi_y > 0.0)) return E_INVALIDARG;
    dpi_x_ = dpi_x;
    dpi_y_ = dpi_y;
    return S_OK;
}

HRESULT BitmapEncoder::SetColorContext(const ColorContext& context) {
    if (fd_ < 0 || begun_) return WINCODEC_ERR_WRONGSTATE;
    uint32_t size = 0;
    // The first call asks only for the size, the second fills the buffer.
    HRESULT hr = context.GetProfileBytes(0, nullptr, &size);
    if (FAILED(hr)) return hr;
    icc_.resize(size);
    return context.GetProfileBytes(size, icc_.data(), &size);
}

HRESULT BitmapEncoder::WritePixels(uint32_t lines, uint32_t stride, const uint8_t* pixels) {
    // SetSize refuses 0, so a width_ of 0 means no size was set.
    if (fd_ < 0 || committed_ || !info_ || width_ == 0) return WINCODEC_ERR_WRONGSTATE;
    if (!pixels || lines == 0 || stride < RowBytes(width_, info_->bits_per_pixel))
        return E_INVALIDARG;
    // Summed in 64 bits so a huge `lines` cannot wrap; with 90 of 100 rows written, 20 more are
    // refused.
    if (static_cast<uint64_t>(rows_written_) + lines > height_) return E_INVALIDARG;
    if (!begun_) {
        // Begin waits for the first rows because headers depend on size, format and resolution,
        // which the setters refuse to change afterwards.
        const HRESULT hr = Begin();
        if (FAILED(hr)) return hr;
        begun_ = true;
    }
    const HRESULT hr = WriteRows(rows_written_, lines, stride, pixels);
    if (FAILED(hr)) return hr;
    // Counts only rows that WriteRows accepted; it is also the index of the next row, so callers
    // deliver rows from top to bottom.
    rows_written_ += lines;
    return S_OK;
}

// Needs exactly height_ rows. An error from close counts as a failed commit, since a delayed write
// error may appear only there, but an earlier error from Finish is kept. The descriptor is given
// up either way.
HRESULT BitmapEncoder::Commit() {
    if (fd_ < 0 || committed_ || !begun_ || rows_written_ != height_) return WINCODEC_ERR_WRONGSTATE;
    HRESULT hr = Finish();
    if (close(fd_) != 0 && SUCCEEDED(hr)) hr = HRESULT_FROM_ERRNO(errno);
    fd_ = -1;
    committed_ = SUCCEEDED(hr);
    return hr;
}

}  // namespace platform::imaging
