// Images built into the program, one bitmap per DPI step: "name[dpi].png" files of the
// resource folder gathered into one image per name and cached by name; and bitmap
// files loaded into an image buffer. UI thread only.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>

#include "imageprocess/image_buffer.h"
#include "platform/window/wnd_types.h"
#include "platform/paint/gdiplus.h"
#include "utils/wic_wrappers.h"

namespace LVCTRL {

// One DPI step: the decoded pixels (32bppPBGRA) and a GDI+ bitmap over them.
struct __DPIAWAREBITMAP {
    CWICBitmap bitmap;
    CWICLockedBitmapData lock;
    std::shared_ptr<Gdiplus::Bitmap> gdiplus;
};

template <class T>
class CDpiAwareRes {
public:
    virtual ~CDpiAwareRes() = default;
    // By DPI, ascending. With `load` set a step may stay null until it is first
    // asked for: a window uses one DPI, and every step is decoded from a file.
    mutable std::map<int, std::unique_ptr<T>> entries;
    std::function<std::unique_ptr<T>(int dpi)> load;

    // The entry with the greatest DPI not above dpi; below every key, the smallest;
    // null when there is none. A step that cannot be loaded leaves the set.
    T* GetForDpi(int dpi) const {
        while (!entries.empty()) {
            auto it = entries.upper_bound(dpi);
            if (it != entries.begin()) --it;
            if (!it->second && load) it->second = load(it->first);
            if (it->second) return it->second.get();
            entries.erase(it);
        }
        return nullptr;
    }
    T* Smallest() const { return entries.empty() ? nullptr : GetForDpi(entries.begin()->first); }
    bool HasStep(int dpi) const { return entries.count(dpi) != 0; }
};

class CDpiAwareImage : public CDpiAwareRes<__DPIAWAREBITMAP> {};

using DpiImageMap = std::map<std::wstring, std::unique_ptr<CDpiAwareImage>>;

// The application's two image caches, filled on demand.
DpiImageMap& SkinImageMap();
DpiImageMap& IconImageMap();

}  // namespace LVCTRL

// The cached image of the name (the key is the name in lower case); else an image of
// the DPI steps "%s[%d]" there are files of, its smallest step loaded and the others
// when first used, is cached. Null when no step can be read.
LVCTRL::CDpiAwareImage* GetDpiAwareImage(LVCTRL::DpiImageMap& map, const wchar_t* name);
LVCTRL::CDpiAwareImage* GetSkinImage(const wchar_t* name);  // "skin_%s"
LVCTRL::CDpiAwareImage* GetIconImage(const wchar_t* name);  // "icon_%s"
// "icon_btn_<name>" and "icon_btn_<name>_hot".
void LoadButtonImages(const wchar_t* name, LVCTRL::CDpiAwareImage** normal, LVCTRL::CDpiAwareImage** hover);
// "icon_btn_<name>_chk", or the "_hot" image when there is none.
LVCTRL::CDpiAwareImage* LoadCheckButtonImages(const wchar_t* name);
// One step: the resource folder's "<resource_name>.png", premultiplied; null on failure.
LVCTRL::__DPIAWAREBITMAP* LoadPngResourceBitmap(const wchar_t* resource_name);
// The resource folder's "bitmap_<id>.bmp" into the image as stored in a bitmap resource
// (bottom row first), 1, 3 or 4 bytes per pixel. FALSE for a missing or empty bitmap,
// 2 bytes per pixel, or a failing image creation.
BOOL LoadImageFromBitmapResource(CImageDataInfo& image, HINSTANCE instance, UINT id);
