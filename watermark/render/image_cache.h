// Decoded frame and watermark pictures by path and colour space, under a lock. A path
// is decoded once per profile and reused until it is reloaded or purged; an unknown
// path gives a fixed 32 x 32 placeholder. Pictures are 8-bit with 3 or 4 channels (grey
// files are widened to 3), blue first.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "imageprocess/color_profile.h"
#include "imageprocess/image_buffer.h"
#include "watermark/wf_model.h"

namespace WatermarkFrame {

class CWFImage {
public:
    CWFImage();
    virtual ~CWFImage() = default;
    CWFImage(const CWFImage&) = delete;
    CWFImage& operator=(const CWFImage&) = delete;

    // The placeholder: a 3-pixel band of (255, 255, 255, 192) around (0, 0, 0, 192).
    void SetDefault();
    // Decodes `path` converted to `profile` (null: the file's own); 0 or the loader's
    // file result code. A failure keeps the held picture when it came from the same
    // path, else leaves the placeholder.
    int Load(const std::wstring& path, const ImageProcess::ColorProfile::Profile* profile);

    const std::wstring& Path() const { return path_; }
    bool IsDefault() const { return path_ == L"DEFAULT"; }
    const CImageDataInfo& Pixels() const { return pixels_; }

    const int default_width = 32;
    const int default_height = 32;

private:
    std::wstring path_;
    CImageDataInfo pixels_;
};

class CWFImageCache {
public:
    CWFImageCache() = default;
    virtual ~CWFImageCache() = default;
    CWFImageCache(const CWFImageCache&) = delete;
    CWFImageCache& operator=(const CWFImageCache&) = delete;

    // The entry of that path loaded in that profile (null: the files' own), else the
    // placeholder. The reference stays valid until the entry is removed.
    const CWFImage& Find(const std::wstring& path, const ImageProcess::ColorProfile::Profile* profile) const;
    // Loads the path in the profile unless it is cached (or `reload`); 0 or the loader's
    // code. A failed first load leaves no entry; a failed reload keeps the old picture.
    int LoadImage(const std::wstring& path, const ImageProcess::ColorProfile::Profile* profile, bool reload);
    // Loads the image frame's and every image layer's picture, then purges; the number of
    // pictures present afterwards.
    int LoadModelImages(const FRAME_PARAMS& frame, const std::vector<WATERMARK_LAYER>& layers,
                        const ImageProcess::ColorProfile::Profile* profile);
    // Removes the entries whose path neither the image frame nor an image layer uses;
    // the number removed.
    int PurgeUnused(const FRAME_PARAMS& frame, const std::vector<WATERMARK_LAYER>& layers);
    // Removes every entry.
    void Clear();
    size_t Size() const;

    // Held by a render thread for a whole render so that no load, purge or clearing from
    // another thread meets its look-ups; every member takes it too.
    std::recursive_mutex& Lock() const { return lock_; }

private:
    using Key = std::pair<std::wstring, std::string>;  // path, profile name
    static Key MakeKey(const std::wstring& path, const ImageProcess::ColorProfile::Profile* profile);

    CWFImage placeholder_;
    std::map<Key, std::unique_ptr<CWFImage>> images_;
    mutable std::recursive_mutex lock_;
};

// The editor's one cache, shared by the canvas, the panels, the save-as size probe and
// the preset writer; it lives for the whole run. The editor loads its pictures into it
// in WFEditorProfile.
CWFImageCache& WFEditorImageCache();
// The built-in Adobe RGB (1998) profile: the canvas's working space.
const ImageProcess::ColorProfile::Profile& WFEditorProfile();

}  // namespace WatermarkFrame
