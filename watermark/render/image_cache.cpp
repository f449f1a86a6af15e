/*
 * Decodes pictures, brings them to 3 or 4 channels and keeps them under their path and profile
 * name. An entry's own path tells whether it holds a real picture: a new one starts as the
 * placeholder and takes the path only when decoding succeeds, which is how the cache notices a
 * failed first load. The lock is recursive because loading a model's pictures calls the single
 * load and the purge while already holding it.
 */
#include "watermark/render/image_cache.h"

#include <cstring>

#include "imagefile/image_load.h"
#include "imageprocess/builtin_profiles.h"
#include "imageprocess/color_transform.h"

namespace WatermarkFrame {

CWFImage::CWFImage() { SetDefault(); }

void CWFImage::SetDefault() {
    if (IsDefault()) return;
    path_ = L"DEFAULT";
    if (!pixels_.Create(default_width, default_height, 4, 1)) return;
    // For 32 x 32 the band is 32 / 10 = 3 pixels, so the black part covers columns and rows 3 to
    // 28.
    const int d = std::max(1, std::min(default_width, default_height) / 10);
    for (int y = 0; y < default_height; ++y) {
        unsigned char* p = pixels_.GetPixelPtr(0, y);
        for (int x = 0; x < default_width; ++x, p += 4) {
            const bool inner = x >= d && x < default_width - d && y >= d && y < default_height - d;
            const unsigned char v = inner ? 0 : 255;
            p[0] = p[1] = p[2] = v;
            p[3] = 192;
        }
    }
}

int CWFImage::Load(const std::wstring& path, const ImageProcess::ColorProfile::Profile* profile) {
    CImageDataInfo decoded;
    int code = ImageFile::LoadImageToBuffer(decoded, path.c_str(), profile);
    if (code == 0 && decoded.channels == 1) {
        // The compositing works on 3 or 4 channels: a grey picture becomes grey RGB.
        CImageDataInfo wide;
        if (wide.Create(decoded.width, decoded.height, 3, 1) &&
            ImageProcess::ColorProfile::ConvertImage(wide, decoded, 0, 0, nullptr, nullptr))
            decoded.Swap(wide);
        else
            code = ImageFile::ERR_NOT_ENOUGH_MEMORY;
    }
    if (code == 0) {
        // Decoding went into a local buffer and is swapped in only here, so a failure up to this
        // point leaves the held picture untouched.
        pixels_.Swap(decoded);
        path_ = path;
        return 0;
    }
    if (path != path_) SetDefault();
    return code;
}

CWFImageCache::Key CWFImageCache::MakeKey(const std::wstring& path,
                                          const ImageProcess::ColorProfile::Profile* profile) {
    // A null and an invalid profile share the empty name, and profiles of equal name share an
    // entry.
    return {path, profile && profile->IsValid() ? profile->Name() : ""};
}

const CWFImage& CWFImageCache::Find(const std::wstring& path,
                                    const ImageProcess::ColorProfile::Profile* profile) const {
    // The guard ends with the call but the returned reference does not, so using it beside other
    // threads needs Lock() held for longer.
    std::lock_guard<std::recursive_mutex> guard(lock_);
    const auto it = images_.find(MakeKey(path, profile));
    return it == images_.end() ? placeholder_ : *it->second;
}

int CWFImageCache::LoadImage(const std::wstring& path, const ImageProcess::ColorProfile::Profile* profile,
                             bool reload) {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    const Key key = MakeKey(path, profile);
    auto it = images_.find(key);
    if (it != images_.end() && !reload) return 0;
    if (it == images_.end()) it = images_.emplace(key, std::make_unique<CWFImage>()).first;
    const int code = it->second->Load(path, profile);
    // After a failed first load the entry still carries the placeholder's path and is dropped.
    // After a failed reload the path matches, so the old picture stays while the error code is
    // returned.
    if (it->second->Path() != path) images_.erase(it);
    return code;
}

int CWFImageCache::LoadModelImages(const FRAME_PARAMS& frame, const std::vector<WATERMARK_LAYER>& layers,
                                   const ImageProcess::ColorProfile::Profile* profile) {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    int count = 0;
    if (frame.type == 1 && LoadImage(frame.image_file, profile, false) == 0) ++count;
    // Counts uses, not files: two layers with the same picture add two.
    for (const WATERMARK_LAYER& l : layers)
        if (l.type == 0 && LoadImage(l.file, profile, false) == 0) ++count;
    // Purging after loading keeps pictures that are still in use from being decoded again.
    PurgeUnused(frame, layers);
    return count;
}

int CWFImageCache::PurgeUnused(const FRAME_PARAMS& frame, const std::vector<WATERMARK_LAYER>& layers) {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    int removed = 0;
    for (auto it = images_.begin(); it != images_.end();) {
        const std::wstring& p = it->second->Path();
        // Only the path is compared, so a used picture keeps its entries in every profile.
        bool used = frame.type == 1 && frame.image_file == p;
        for (size_t i = 0; !used && i < layers.size(); ++i) used = layers[i].type == 0 && layers[i].file == p;
        if (used) {
            ++it;
        } else {
            it = images_.erase(it);
            ++removed;
        }
    }
    return removed;
}

void CWFImageCache::Clear() {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    images_.clear();
}

size_t CWFImageCache::Size() const {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    return images_.size();
}

CWFImageCache& WFEditorImageCache() {
    static CWFImageCache cache;
    return cache;
}

const ImageProcess::ColorProfile::Profile& WFEditorProfile() {
    return ImageProcess::ColorProfile::GetBuiltinProfile(ImageProcess::ColorProfile::BUILTIN_PROFILE_ADOBERGB);
}

}  // namespace WatermarkFrame
