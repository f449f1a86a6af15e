// The system's image in memory: interleaved samples of one of three types
// (8-bit, 16-bit, float) in 1, 3 or 4 channels, kept either in an aligned buffer
// the object owns or in an imaging-layer bitmap it keeps locked, so the same
// pixels can go to the imaging layer without a copy. No colour profile, no
// metadata. Channel order: blue, green, red (alpha) for 8 and 16 bits; red,
// green, blue (alpha) for float. Row y begins at GetPixels() + y x stride;
// compute that offset in 64 bits (stride x height may exceed INT_MAX).
// Not locked: one writer at a time, any number of readers.
#pragma once

#include "platform/base/win_types.h"
#include "platform/imaging/pixel_view.h"
#include "utils/containers.h"
#include "utils/wic_wrappers.h"

enum : int {
    IMAGE_STORAGE_BUFFER = 0,     // own 64-byte-aligned buffer
    IMAGE_STORAGE_WICBITMAP = 1,  // a bitmap of the imaging layer, kept locked
};

class CImageDataInfo {
public:
    int width = 0;
    int height = 0;
    int channels = 0;           // 1, 3 or 4
    int bytes_per_channel = 0;  // 1 (8-bit), 2 (16-bit) or 4 (float)
    int stride = 0;             // bytes from one row start to the next
    int storage = IMAGE_STORAGE_BUFFER;  // fixed for the life of the object
    sse_array<unsigned char> buffer;     // pixels of storage 0
    CWICBitmap bitmap;                   // bitmap of storage 1
    CWICLockedBitmapData lock;           // its lock, data pointer and stride

    CImageDataInfo() = default;
    // Sets the storage, then Create; a failed Create leaves the image empty
    // (test IsValid). Only a failing bitmap lock leaves by exception.
    CImageDataInfo(int width, int height, int channels, int bytes_per_channel, int storage);
    // Storage, channels and bytes per channel of `format`, size from `size`.
    CImageDataInfo(const SIZE& size, const CImageDataInfo& format);
    CImageDataInfo(const CImageDataInfo&) = delete;
    CImageDataInfo& operator=(const CImageDataInfo&) = delete;
    virtual ~CImageDataInfo();

    // (Re)allocates for the geometry. False, image untouched, for a size <= 0,
    // channels not 1/3/4 or bytes per channel <= 0. Same geometry with pixels:
    // true, pixels kept. Otherwise the image is emptied and allocated anew
    // (contents not initialised); false (image empty) when memory, the 32-bit
    // byte-size limit or the imaging layer refuse. Own buffers (on 2 MiB pages
    // where they span them) get stride = the smallest multiple of 32 >= (width - 1) x bytes per pixel + 32.
    // Throws the HRESULT of a failing bitmap lock (storage 1).
    bool Create(int width, int height, int channels, int bytes_per_channel);
    bool Create(const SIZE& size, int channels, int bytes_per_channel) {
        return Create(size.cx, size.cy, channels, bytes_per_channel);
    }
    // One 16-bit channel, every byte cleared (also when the pixels were kept).
    bool CreateGray16(int width, int height);
    // A deep copy of `other` in this image's storage kind. Nothing happens when
    // `other` has no pixels or the allocation fails.
    CImageDataInfo& CopyFrom(const CImageDataInfo& other);
    // Exchanges contents with an image of the same storage kind (the storage
    // field stays); images of different kinds are left as they are.
    void Swap(CImageDataInfo& other);

    // Sizes non-zero, channels 1/3/4, stride >= width x bytes per pixel, own
    // buffers' stride a multiple of 32; `with_pixels` also asks for the pixels.
    bool IsValid(bool with_pixels) const;
    // Null for an image without pixels or a point outside it.
    unsigned char* GetPixelPtr(int x, int y) const;
    // The pixels, unchecked (null when there are none).
    unsigned char* GetPixels() const;
    // Red, green and blue of pixel (x, y) (channels 2, 1, 0) on the 0..1 scale: 8-bit
    // samples / 255, 16-bit / 65535, float unscaled. False, outputs untouched, for
    // an image without pixels, fewer than 3 channels or a point outside it.
    bool GetPixelRGB(int x, int y, double& red, double& green, double& blue) const;

    // Storage 1: locks the whole bitmap unless a lock is held (no bitmap:
    // ReleasePixels). Throws the HRESULT of a failing lock.
    void LockPixels();
    // Storage 1 drops the lock (the bitmap stays); storage 0 frees the buffer.
    // The geometry stays: the image is valid without pixels.
    void ReleasePixels();
    // Geometry from the held bitmap (all 0 without one). Used after adopting a
    // bitmap made elsewhere: move it into `bitmap`, then LockPixels and this.
    void UpdateFromBitmap();

    // A view over the pixels without copying: 3 channels as 24bppBGR, 4 as
    // 32bppBGRA (straight alpha). Empty (null data) unless the image is valid
    // with pixels, 8 bits per channel and 3 or 4 channels.
    platform::imaging::PixelView ToPixelView() const;

    // Geometry 0, pixels released, bitmap released: the empty image (storage kept).
    void Empty();
};
