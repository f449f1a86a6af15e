/*
 * Allocates, checks, copies and exchanges an image's pixels, which `storage` places either in an
 * own buffer or in a locked bitmap. Create sets up both kinds; for a bitmap the order is create,
 * lock, then UpdateFromBitmap, which takes the geometry from the bitmap. Geometry and pixels are
 * separate state, since ReleasePixels drops only the pixels. IsValid(true) therefore guards
 * CopyFrom, GetPixelPtr and ToPixelView before they touch memory through GetPixels, which hides
 * the storage kind.
 */
#include "imageprocess/image_buffer.h"

#include <climits>
#include <cstring>

#include "imageprocess/page_advice.h"

namespace img = platform::imaging;

namespace {

// Byte sizes are held in 32 bits: images of 2^32 bytes or more are refused.
constexpr uint64_t kMaxImageBytes = UINT32_MAX;

// Bitmap format of storage 1, by channels and bytes per channel; all zero
// (which the imaging layer refuses) for other depths.
GUID BitmapFormat(int channels, int bytes_per_channel) {
    static const GUID kTable[3][3] = {
        {GUID_WICPixelFormat8bppGray, GUID_WICPixelFormat16bppGray,
         GUID_WICPixelFormat32bppGrayFloat},
        {GUID_WICPixelFormat24bppBGR, GUID_WICPixelFormat48bppBGR,
         GUID_WICPixelFormat96bppRGBFloat},
        {GUID_WICPixelFormat32bppPBGRA, GUID_WICPixelFormat64bppPBGRA,
         GUID_WICPixelFormat128bppPRGBAFloat},
    };
    // Create lets through only 1, 3 and 4 channels, so the last row serves 4 alone. Three channels
    // of 2 bytes give row 1, column 1: 48bppBGR.
    const int row = channels == 1 ? 0 : channels == 3 ? 1 : 2;
    const int column = bytes_per_channel == 1 ? 0 : bytes_per_channel == 2 ? 1 : bytes_per_channel == 4 ? 2 : -1;
    return column < 0 ? GUID{} : kTable[row][column];
}

}  // namespace

CImageDataInfo::CImageDataInfo(int new_width, int new_height, int new_channels,
                               int new_bytes_per_channel, int new_storage)
    : storage(new_storage) {
    // Create branches on storage, so the initialiser list has to set it first.
    Create(new_width, new_height, new_channels, new_bytes_per_channel);
}

CImageDataInfo::CImageDataInfo(const SIZE& size, const CImageDataInfo& format)
    : storage(format.storage) {
    Create(size.cx, size.cy, format.channels, format.bytes_per_channel);
}

CImageDataInfo::~CImageDataInfo() { ReleasePixels(); }

void CImageDataInfo::Empty() {
    width = height = channels = bytes_per_channel = stride = 0;
    ReleasePixels();
    bitmap.Release();
}

bool CImageDataInfo::Create(int new_width, int new_height, int new_channels,
                            int new_bytes_per_channel) {
    if (new_width <= 0 || new_height <= 0 ||
        (new_channels != 1 && new_channels != 3 && new_channels != 4) || new_bytes_per_channel <= 0)
        return false;
    // A matching geometry keeps the memory, so a caller can call Create for each image of a series
    // without reallocating. The old samples stay too and have to be overwritten or cleared.
    if (new_width == width && new_height == height && new_channels == channels &&
        new_bytes_per_channel == bytes_per_channel && IsValid(true)) {
        LockPixels();
        return true;
    }
    Empty();
    if (storage == IMAGE_STORAGE_WICBITMAP) {
        if (FAILED(bitmap.Create(static_cast<uint32_t>(new_width), static_cast<uint32_t>(new_height),
                                 BitmapFormat(new_channels, new_bytes_per_channel))))
            return false;
        // The geometry is still 0 here, so if the lock throws the image counts as invalid. After
        // the lock the fields come from the bitmap, whose stride may differ from that of an own
        // buffer.
        LockPixels();
        UpdateFromBitmap();
        return true;
    }
    const uint64_t pixel_bytes =
        static_cast<uint64_t>(new_channels) * static_cast<uint64_t>(new_bytes_per_channel);
    // Leaves spare bytes after the last pixel: 100 pixels of 3 bytes give (297 + 32 + 31) / 32 *
    // 32 = 352 bytes for 300 used. At least 32 bytes from the start of the last pixel thus belong
    // to its row.
    const uint64_t row = ((static_cast<uint64_t>(new_width) - 1) * pixel_bytes + 32 + 31) / 32 * 32;
    // Testing row first keeps its product with the height below 2^62, so the product cannot wrap
    // in 64 bits and slip under the limit.
    if (row > INT_MAX || row * static_cast<uint64_t>(new_height) > kMaxImageBytes) return false;
    if (!buffer.Resize(row * static_cast<uint64_t>(new_height))) return false;
    // Before the first touch: a large image then costs a few hundred page
    // faults rather than tens of thousands, which serialise the band threads.
    ImageProcess::PreferLargePages(buffer.data, row * static_cast<uint64_t>(new_height));
    // The geometry is set only once the memory is there, so a refusal after Empty leaves an empty
    // image.
    width = new_width;
    height = new_height;
    channels = new_channels;
    bytes_per_channel = new_bytes_per_channel;
    stride = static_cast<int>(row);
    return true;
}

bool CImageDataInfo::CreateGray16(int new_width, int new_height) {
    if (!Create(new_width, new_height, 1, 2)) return false;
    const uint64_t bytes = (static_cast<uint64_t>(height) * static_cast<uint64_t>(stride)) & ~uint64_t{3};
    // Create may have kept old samples or handed out uninitialised ones; both are cleared here,
    // row padding included.
    if (bytes > 3) std::memset(GetPixels(), 0, bytes);
    return true;
}

CImageDataInfo& CImageDataInfo::CopyFrom(const CImageDataInfo& other) {
    // A source without pixels would be read through a null pointer.
    if (&other == this || !other.IsValid(true)) return *this;
    if (!Create(other.width, other.height, other.channels, other.bytes_per_channel)) return *this;
    unsigned char* to = GetPixels();
    const unsigned char* from = other.GetPixels();
    if (stride == other.stride) {
        // Equal strides let the whole block go in one copy, padding included.
        std::memcpy(to, from, static_cast<uint64_t>(stride) * static_cast<uint64_t>(height));
        return *this;
    }
    // An adopted bitmap may have another row length: copy the pixels row by row.
    const uint64_t row = static_cast<uint64_t>(width) * static_cast<uint64_t>(channels) *
                         static_cast<uint64_t>(bytes_per_channel);
    for (int y = 0; y < height; ++y)
        std::memcpy(to + static_cast<int64_t>(y) * stride, from + static_cast<int64_t>(y) * other.stride,
                    row);
    return *this;
}

void CImageDataInfo::Swap(CImageDataInfo& other) {
    if (&other == this || storage != other.storage) return;
    if (storage == IMAGE_STORAGE_WICBITMAP) {
        bitmap.MoveFrom(other.bitmap);
        lock.MoveFrom(other.lock);
        UpdateFromBitmap();
        other.UpdateFromBitmap();
        return;
    }
    std::swap(width, other.width);
    std::swap(height, other.height);
    std::swap(channels, other.channels);
    std::swap(bytes_per_channel, other.bytes_per_channel);
    std::swap(stride, other.stride);
    // Exchanging pointer and count moves the ownership without copying pixels. The two have to
    // move together, since IsValid reads the count and GetPixels the pointer.
    std::swap(buffer.data, other.buffer.data);
    std::swap(buffer.count, other.buffer.count);
}

bool CImageDataInfo::GetPixelRGB(int x, int y, double& red, double& green, double& blue) const {
    const unsigned char* pixel = channels >= 3 ? GetPixelPtr(x, y) : nullptr;
    if (!pixel) return false;
    double sample[3];
    for (int c = 0; c < 3; ++c) {
        if (bytes_per_channel == 4) {
            float v;
            std::memcpy(&v, pixel + 4 * c, sizeof v);
            sample[c] = v;
        } else if (bytes_per_channel == 2) {
            uint16_t v;
            std::memcpy(&v, pixel + 2 * c, sizeof v);
            sample[c] = v / 65535.0;
        } else {
            sample[c] = pixel[c] / 255.0;
        }
    }
    red = sample[2];
    green = sample[1];
    blue = sample[0];
    return true;
}

bool CImageDataInfo::IsValid(bool with_pixels) const {
    if (width == 0 || height == 0 || channels == 0 || bytes_per_channel == 0 || stride == 0)
        return false;
    if (channels != 1 && channels != 3 && channels != 4) return false;
    // As unsigned, a negative width becomes at least 2^31, more than a positive stride can hold,
    // and is refused. The 64-bit product keeps large sizes from wrapping at 2^32.
    const uint64_t row = static_cast<uint64_t>(static_cast<uint32_t>(width)) *
                         static_cast<uint32_t>(channels) * static_cast<uint32_t>(bytes_per_channel);
    if (static_cast<uint32_t>(stride) < row) return false;
    if (storage == IMAGE_STORAGE_BUFFER && stride % 32 != 0) return false;
    if (!with_pixels) return true;
    return storage == IMAGE_STORAGE_WICBITMAP ? !lock.IsEmpty() : buffer.count != 0;
}

unsigned char* CImageDataInfo::GetPixelPtr(int x, int y) const {
    if (!IsValid(true) || x < 0 || x >= width || y < 0 || y >= height) return nullptr;
    int64_t row_step = stride;
    int64_t pixel_step = static_cast<int64_t>(channels) * bytes_per_channel;
    // For a bitmap the steps come from the lock itself, not from the geometry fields.
    if (storage == IMAGE_STORAGE_WICBITMAP) {
        row_step = lock.stride;
        pixel_step = lock.bits_per_pixel / 8;
    }
    return GetPixels() + y * row_step + x * pixel_step;
}

unsigned char* CImageDataInfo::GetPixels() const {
    return storage == IMAGE_STORAGE_WICBITMAP ? lock.data : buffer.data;
}

void CImageDataInfo::LockPixels() {
    if (storage != IMAGE_STORAGE_WICBITMAP) return;
    if (bitmap.IsEmpty()) {
        ReleasePixels();
        return;
    }
    // A held lock is kept, so repeated calls leave the data pointer unchanged.
    if (!lock.IsEmpty()) return;
    const HRESULT hr = bitmap.Lock(lock);
    if (FAILED(hr)) throw hr;
}

void CImageDataInfo::ReleasePixels() {
    if (storage == IMAGE_STORAGE_WICBITMAP)
        lock.Release();
    else
        buffer.Resize(0);
}

void CImageDataInfo::UpdateFromBitmap() {
    if (bitmap.IsEmpty()) {
        width = height = channels = bytes_per_channel = stride = 0;
        return;
    }
    width = static_cast<int>(bitmap.width);
    height = static_cast<int>(bitmap.height);
    channels = static_cast<int>(bitmap.channels);
    // Turns bits per pixel into bytes per sample: 48 bits are 6 bytes, over 3 channels 2 each. The
    // test on channels avoids a division by zero.
    bytes_per_channel = channels ? static_cast<int>((bitmap.bits_per_pixel / 8) % 256) / channels : 0;
    stride = static_cast<int>(bitmap.stride);
}

img::PixelView CImageDataInfo::ToPixelView() const {
    // Only 8-bit samples can be shown as these layouts; deeper images would be
    // drawn as garbage.
    if (bytes_per_channel != 1 || (channels != 3 && channels != 4) || !IsValid(true)) return {};
    // The view only points at these pixels, so it goes stale when they are released or
    // reallocated.
    return {GetPixels(), static_cast<uint32_t>(width), static_cast<uint32_t>(height),
            static_cast<uint32_t>(stride),
            channels == 3 ? GUID_WICPixelFormat24bppBGR : GUID_WICPixelFormat32bppBGRA};
}
