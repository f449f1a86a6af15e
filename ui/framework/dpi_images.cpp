/*
 * Finds, decodes and caches the program's images by name and DPI step, and loads numbered bitmap
 * files into image buffers. A lookup by name builds an image whose steps are at first empty
 * places, one for each file that exists; the load function stored in the image fills a place when
 * GetForDpi first reaches it. The caches own the images and hand out plain pointers. Bitmap files
 * take a separate path without a cache, straight into the caller's buffer.
 */
#include "ui/framework/dpi_images.h"

#include <QFile>
#include <QImage>
#include <cwctype>

#include "platform/window/native_path.h"
#include "platform/window/resource_folder.h"

namespace LVCTRL {

DpiImageMap& SkinImageMap() {
    static DpiImageMap map;
    return map;
}

DpiImageMap& IconImageMap() {
    static DpiImageMap map;
    return map;
}

}  // namespace LVCTRL

using LVCTRL::CDpiAwareImage;
using LVCTRL::__DPIAWAREBITMAP;

namespace {

// 16 MiB, that is 16777216 bytes; a larger file is treated like a missing one.
constexpr qint64 kMaxImageFile = 16 << 20;

QString ResourcePath(const std::wstring& file_name) {
    return platform::window::QtPathFromWide(platform::window::GetResourceFolder() + L"/" + file_name);
}

// A file of the resource folder, read whole; empty when missing or too large.
QByteArray ReadResource(const std::wstring& file_name) {
    QFile file(ResourcePath(file_name));
    if (!file.open(QIODevice::ReadOnly) || file.size() > kMaxImageFile) return {};
    // Read what the file holds: a read of the cap would reserve the cap for every icon.
    return file.readAll();
}

// Folds the cache key only; the file names keep the caller's spelling.
std::wstring Lower(const wchar_t* name) {
    std::wstring key = name;
    for (wchar_t& c : key) c = static_cast<wchar_t>(std::towlower(c));
    return key;
}

}  // namespace

// The caller owns the result and must delete it; GetDpiAwareImage wraps it in a unique_ptr at
// once.
__DPIAWAREBITMAP* LoadPngResourceBitmap(const wchar_t* resource_name) {
    if (!resource_name) return nullptr;
    QImage image;
    if (!image.loadFromData(ReadResource(std::wstring(resource_name) + L".png"), "PNG")) return nullptr;
    image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    auto entry = std::make_unique<__DPIAWAREBITMAP>();
    const auto w = static_cast<uint32_t>(image.width()), h = static_cast<uint32_t>(image.height());
    if (FAILED(entry->bitmap.Create(w, h, GUID_WICPixelFormat32bppPBGRA))) return nullptr;
    {
        // The write lock ends with this block, before the lasting lock below is taken on the same
        // bitmap. Rows are copied one by one because the two strides may differ.
        std::shared_ptr<platform::imaging::BitmapLock> write;
        if (FAILED(entry->bitmap.Get()->Lock(nullptr, platform::imaging::kLockWrite, &write))) return nullptr;
        for (uint32_t y = 0; y < h; ++y)
            std::memcpy(write->Data() + size_t{y} * write->Stride(), image.constScanLine(static_cast<int>(y)), size_t{w} * 4);
    }
    if (FAILED(entry->bitmap.Lock(entry->lock))) return nullptr;
    // The pixels are premultiplied: GDI+ must see them as such.
    entry->gdiplus = std::make_shared<Gdiplus::Bitmap>(static_cast<int>(w), static_cast<int>(h),
                                                       static_cast<int>(entry->lock.stride),
                                                       Gdiplus::PixelFormat32bppPARGB, entry->lock.data);
    if (entry->gdiplus->GetLastStatus() != Gdiplus::Ok) return nullptr;
    return entry.release();
}

CDpiAwareImage* GetDpiAwareImage(LVCTRL::DpiImageMap& map, const wchar_t* name) {
    if (!name) return nullptr;
    const std::wstring key = Lower(name);
    if (auto it = map.find(key); it != map.end()) return it->second.get();
    auto image = std::make_unique<CDpiAwareImage>();
    const std::wstring base = name;
    // Captures the name by value, because the copy kept in image->load runs long after this
    // function has returned. The name "icon_x" at 96 gives "icon_x[96]".
    const auto step_name = [base](int dpi) { return base + L"[" + std::to_wstring(dpi) + L"]"; };
    // A null entry marks a step whose file exists but is not decoded yet. With files for 96 and
    // 144, a request for 120 later decodes 96 and leaves 144 untouched.
    for (int dpi : platform::window::kImageDpiSteps)
        if (QFile::exists(ResourcePath(step_name(dpi) + L".png"))) image->entries[dpi] = nullptr;
    image->load = [step_name](int dpi) {
        return std::unique_ptr<__DPIAWAREBITMAP>(LoadPngResourceBitmap(step_name(dpi).c_str()));
    };
    // Needs image->load to be set. An unreadable step is dropped and the next larger one tried, so
    // null means that no step could be read. Such a failure is not cached: the next call for the
    // name looks at the files again.
    if (!image->Smallest()) return nullptr;
    // The map keeps ownership; the pointer stays valid as long as the entry is in the map,
    // whatever else is added.
    return (map[key] = std::move(image)).get();
}

CDpiAwareImage* GetSkinImage(const wchar_t* name) {
    return name ? GetDpiAwareImage(LVCTRL::SkinImageMap(), (L"skin_" + std::wstring(name)).c_str()) : nullptr;
}

CDpiAwareImage* GetIconImage(const wchar_t* name) {
    return name ? GetDpiAwareImage(LVCTRL::IconImageMap(), (L"icon_" + std::wstring(name)).c_str()) : nullptr;
}

// Either output may be null and is then skipped; an image that cannot be found stores null in its
// output.
void LoadButtonImages(const wchar_t* name, CDpiAwareImage** normal, CDpiAwareImage** hover) {
    const std::wstring base = L"btn_" + std::wstring(name ? name : L"");
    if (normal) *normal = GetIconImage(base.c_str());
    if (hover) *hover = GetIconImage((base + L"_hot").c_str());
}

CDpiAwareImage* LoadCheckButtonImages(const wchar_t* name) {
    const std::wstring base = L"btn_" + std::wstring(name ? name : L"");
    CDpiAwareImage* checked = GetIconImage((base + L"_chk").c_str());
    return checked ? checked : GetIconImage((base + L"_hot").c_str());
}

BOOL LoadImageFromBitmapResource(CImageDataInfo& image, HINSTANCE, UINT id) {
    image.ReleasePixels();
    QImage bitmap;
    if (!bitmap.loadFromData(ReadResource(L"bitmap_" + std::to_wstring(id) + L".bmp"), "BMP") || bitmap.isNull())
        return FALSE;
    // As stored in a bitmap resource: the bottom row first.
    bitmap = bitmap.mirrored(false, true);
    int channels;
    switch (bitmap.depth()) {
    case 8:
        // A palette of greys stays at one channel, and converting to Grayscale8 replaces each
        // palette index by its grey value: where index 0 means white, the stored byte becomes 255.
        // A palette with colours becomes BGR888, whose depth of 24 selects 3 channels.
        if (!bitmap.allGray()) bitmap = bitmap.convertToFormat(QImage::Format_BGR888);
        channels = bitmap.depth() == 8 ? 1 : 3;
        if (channels == 1) bitmap = bitmap.convertToFormat(QImage::Format_Grayscale8);
        break;
    case 24: bitmap = bitmap.convertToFormat(QImage::Format_BGR888); channels = 3; break;
    case 32:
        // Without an alpha channel the fourth byte carries nothing, so the pixels are packed down
        // to 3 bytes.
        bitmap = bitmap.convertToFormat(bitmap.hasAlphaChannel() ? QImage::Format_ARGB32 : QImage::Format_RGB32);
        channels = bitmap.hasAlphaChannel() ? 4 : 3;
        if (channels == 3) bitmap = bitmap.convertToFormat(QImage::Format_BGR888);
        break;
    default: return FALSE;  // 2 bytes per pixel and other layouts
    }
    const int w = bitmap.width(), h = bitmap.height();
    if (w < 1 || h < 1) return FALSE;
    // A buffer that already has the right size and layout is reused; Create runs only when
    // something differs.
    if (!(image.width == w && image.height == h && image.channels == channels && image.bytes_per_channel == 1 &&
          image.IsValid(true)))
        if (!image.Create(w, h, channels, 1)) return FALSE;
    image.LockPixels();
    // Copies the pixel bytes without the row padding, as QImage aligns rows to 4 bytes: 5 pixels
    // of 3 channels take 15 bytes of a 16-byte row.
    for (int y = 0; y < h; ++y)
        std::memcpy(image.GetPixelPtr(0, y), bitmap.constScanLine(y), static_cast<size_t>(w) * channels);
    return image.IsValid(true) ? TRUE : FALSE;
}
