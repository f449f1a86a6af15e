// Owning wrappers over the imaging layer's objects (bitmaps, locks, sources,
// converter, scaler, flip-rotator, colour contexts). A wrapper holds one object
// and a copy of its basic facts, so that loops read plain fields. Reading the
// facts throws the failing HRESULT (E_UNEXPECTED for an empty wrapper);
// creation reports HRESULTs. Wrappers belong to one thread at a time.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/base/win_types.h"
#include "platform/imaging/bitmap.h"
#include "platform/imaging/bitmap_scaler.h"
#include "platform/imaging/color_context.h"
#include "platform/imaging/flip_rotator.h"
#include "platform/imaging/format_converter.h"
#include "platform/imaging/imaging_errors.h"
#include "platform/imaging/pixel_format.h"
#include "platform/imaging/pixel_view.h"

using platform::imaging::GUID_WICPixelFormat128bppPRGBAFloat;
using platform::imaging::GUID_WICPixelFormat128bppRGBAFloat;
using platform::imaging::GUID_WICPixelFormat128bppRGBFloat;
using platform::imaging::GUID_WICPixelFormat16bppGray;
using platform::imaging::GUID_WICPixelFormat1bppIndexed;
using platform::imaging::GUID_WICPixelFormat24bppBGR;
using platform::imaging::GUID_WICPixelFormat24bppRGB;
using platform::imaging::GUID_WICPixelFormat2bppGray;
using platform::imaging::GUID_WICPixelFormat2bppIndexed;
using platform::imaging::GUID_WICPixelFormat32bppBGR;
using platform::imaging::GUID_WICPixelFormat32bppBGRA;
using platform::imaging::GUID_WICPixelFormat32bppGrayFloat;
using platform::imaging::GUID_WICPixelFormat32bppPBGRA;
using platform::imaging::GUID_WICPixelFormat32bppPRGBA;
using platform::imaging::GUID_WICPixelFormat32bppRGBA;
using platform::imaging::GUID_WICPixelFormat48bppBGR;
using platform::imaging::GUID_WICPixelFormat48bppRGB;
using platform::imaging::GUID_WICPixelFormat4bppGray;
using platform::imaging::GUID_WICPixelFormat4bppIndexed;
using platform::imaging::GUID_WICPixelFormat64bppBGRA;
using platform::imaging::GUID_WICPixelFormat64bppPBGRA;
using platform::imaging::GUID_WICPixelFormat64bppPRGBA;
using platform::imaging::GUID_WICPixelFormat64bppRGBA;
using platform::imaging::GUID_WICPixelFormat8bppGray;
using platform::imaging::GUID_WICPixelFormat8bppIndexed;
using platform::imaging::GUID_WICPixelFormat96bppRGBFloat;
using platform::imaging::GUID_WICPixelFormatBlackWhite;
using platform::imaging::GUID_WICPixelFormatDontCare;

// Bits per pixel and channel count of a pixel format, from the process-wide
// format table. E_INVALIDARG for the all-zero GUID,
// WINCODEC_ERR_COMPONENTNOTFOUND for a format the table does not hold.
HRESULT GetPixelFormatInfo(const GUID& format, uint32_t* bits_per_pixel, uint32_t* channels);

template <class T>
class CWICWrapper {
public:
    CWICWrapper() = default;
    CWICWrapper(const CWICWrapper&) = delete;
    CWICWrapper& operator=(const CWICWrapper&) = delete;
    ~CWICWrapper() = default;

    // Null: E_INVALIDARG, nothing changed. The object already held: S_OK, facts
    // not re-read. Otherwise the old object is dropped and the new one's facts
    // read (which may throw).
    HRESULT Attach(std::shared_ptr<T> object) {
        if (!object) return E_INVALIDARG;
        if (object == p) return S_OK;
        Release();
        p = std::move(object);
        RefreshInfo();
        return S_OK;
    }

    void Release() {
        ClearInfo();
        p.reset();
    }

    void RefreshInfo() {
        if (!p) throw E_UNEXPECTED;
        ReadInfo();
    }

    // The wrapper's move assignment: this one takes the other's object and the
    // other receives this one's former object (or becomes empty). An empty other
    // empties this one.
    HRESULT MoveFrom(CWICWrapper& other) {
        if (!other.p) {
            Release();
            return S_OK;
        }
        std::shared_ptr<T> former = p;
        const HRESULT hr = Attach(other.p);
        if (FAILED(hr)) return hr;
        if (former) {
            if (former != other.p) {
                other.Release();
                other.p = std::move(former);
            }
            other.RefreshInfo();
        } else {
            other.Release();
        }
        return S_OK;
    }

    const std::shared_ptr<T>& Get() const { return p; }
    T* operator->() const { return p.get(); }
    bool IsEmpty() const { return !p; }

protected:
    virtual void ReadInfo() {}
    virtual void ClearInfo() {}

    // Holds the object that `create` (a layer factory taking the out pointer)
    // makes; its failure is returned with the wrapper unchanged.
    template <class Create>
    HRESULT AttachNew(Create&& create) {
        std::shared_ptr<T> created;
        const HRESULT hr = create(&created);
        if (FAILED(hr)) return hr;
        return Attach(std::move(created));
    }

    std::shared_ptr<T> p;
};

template <class T>
class CWICBitmapBasicInfo : public CWICWrapper<T> {
public:
    uint32_t width = 0;
    uint32_t height = 0;
    GUID pixel_format{};
    uint32_t bits_per_pixel = 0;
    uint32_t channels = 0;

protected:
    void ReadInfo() override {
        width = this->p->Width();
        height = this->p->Height();
        pixel_format = this->p->Format();
        const HRESULT hr = GetPixelFormatInfo(pixel_format, &bits_per_pixel, &channels);
        if (FAILED(hr)) throw hr;
    }
    void ClearInfo() override {
        width = height = 0;
        pixel_format = GUID{};
        bits_per_pixel = channels = 0;
    }
};

template <class T>
class CWICBitmapSource : public CWICBitmapBasicInfo<T> {
public:
    double dpi_x = 0.0;
    double dpi_y = 0.0;

protected:
    void ReadInfo() override {
        CWICBitmapBasicInfo<T>::ReadInfo();
        dpi_x = this->p->DpiX();
        dpi_y = this->p->DpiY();
    }
    void ClearInfo() override {
        CWICBitmapBasicInfo<T>::ClearInfo();
        dpi_x = dpi_y = 0.0;
    }
};

using BitmapSourcePtr = std::shared_ptr<const platform::imaging::BitmapSource>;

class CWICLockedBitmapData : public CWICBitmapBasicInfo<platform::imaging::BitmapLock> {
public:
    uint32_t size = 0;
    uint8_t* data = nullptr;
    uint32_t stride = 0;

    // A view over the locked pixels, without copying: 24bppBGR, 32bppBGRA and
    // 32bppPBGRA only; an empty view (null data) otherwise or when nothing is
    // locked. The view must not be used after the lock is released.
    platform::imaging::PixelView CreatePixelView() const;

protected:
    void ReadInfo() override;
    void ClearInfo() override;
};

class CWICBitmap : public CWICBitmapSource<platform::imaging::Bitmap> {
public:
    uint32_t stride = 0;

    // An uninitialised bitmap owned by this wrapper in place of the held one;
    // stride = (bits per pixel / 8 x (width - 1) + 32) rounded up to 32.
    // E_INVALIDARG for a zero size; GetPixelFormatInfo's failure; the layer's.
    HRESULT Create(uint32_t width, uint32_t height, const GUID& format);
    // A copy of the source (computed sources are evaluated here).
    HRESULT CreateFromSource(const BitmapSourcePtr& source);
    // As CreateFromSource, converted to 32bppPBGRA when the source has another
    // format.
    HRESULT CreateFromSourceAsPBGRA(const BitmapSourcePtr& source);
    // Locks the whole bitmap for reading into `locked`, which then holds size,
    // stride and data pointer until it is released. Throws E_UNEXPECTED when no
    // bitmap is held.
    HRESULT Lock(CWICLockedBitmapData& locked);

protected:
    void ReadInfo() override;
    void ClearInfo() override;
};

class CWICFormatConverter : public CWICBitmapSource<platform::imaging::FormatConverter> {
public:
    HRESULT InitializeToPBGRA(const BitmapSourcePtr& source);
};

class CWICBitmapScaler : public CWICBitmapSource<platform::imaging::BitmapScaler> {
public:
    // Fant (area-average) scaling to width x height.
    HRESULT Initialize(const BitmapSourcePtr& source, uint32_t width, uint32_t height);
    // Size = ceiling(source size x factor); E_INVALIDARG for a null source or a
    // factor outside 0.0001..10000.
    HRESULT InitializeScaled(const BitmapSourcePtr& source, double factor);
};

class CWICBitmapFlipRotator : public CWICBitmapSource<platform::imaging::FlipRotator> {
public:
    uint32_t transform_options = 0;

    HRESULT InitializeFlipHorizontal(const BitmapSourcePtr& source);

protected:
    void ReadInfo() override;
    void ClearInfo() override;
};

class CWICColorContext : public CWICWrapper<platform::imaging::ColorContext> {
public:
    uint32_t type = 0;  // platform::imaging::ColorContextType
    uint32_t exif_color_space = 0;
    uint32_t profile_size = 0;

    // Null bytes or size 0: E_INVALIDARG. The held context is dropped first; on
    // failure the wrapper stays empty.
    HRESULT InitializeFromMemory(const uint8_t* bytes, uint32_t size);

protected:
    void ReadInfo() override;
    void ClearInfo() override;
};
