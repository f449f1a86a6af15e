/*
 * Gives a preset test its files and takes a saved preset file apart. While a PresetFolder lives,
 * the program's resource folder lies inside its temporary folder. Pictures written there supply
 * the paths for a model, which is then rendered over a fixed photo. The chunk map finds the chunk
 * borders from the raw bytes, without calling the preset reader.
 */
#include "watermark/tests/preset_fixture.h"

#include <cstring>

#include "watermark/presets/resource_file.h"
#include "watermark/render/drawing.h"
#include "watermark/render/image_cache.h"
#include "watermark/render/render_model.h"
#include "watermark/tests/render_fixture.h"

namespace wmtest {

PresetFolder::PresetFolder() {
    cache = dir.WidePath("cache/wmcache");
    std::filesystem::create_directories(dir.Path("cache"));
    WatermarkFrame::WFSetResourceFolder(cache);
}

// The setting outlives this object and is emptied, not put back to its earlier value, so two of
// these must not be alive at once.
PresetFolder::~PresetFolder() { WatermarkFrame::WFSetResourceFolder(L""); }

std::wstring PresetFolder::Picture(const std::string& name, int w, int h) {
    CImageDataInfo image;
    Pattern(image, w, h);
    return WritePicture(dir, name, image);
}

WatermarkFrame::WF_SETTINGS PresetFolder::ImageModel(const std::wstring& frame,
                                                     const std::vector<std::wstring>& layers) {
    WatermarkFrame::WF_SETTINGS model;
    if (!frame.empty()) {
        model.frame.type = 1;
        model.frame.image_file = frame;
    }
    for (const std::wstring& path : layers) {
        WatermarkFrame::WATERMARK_SETTINGS layer;
        layer.type = 0;
        layer.file = path;
        layer.scale = 40;
        layer.anchor_point = 5;
        model.layers.items.push_back(layer);
    }
    return model;
}

std::string Native(const std::wstring& path) {
    std::string out;
    WideToUtf8(path, out);
    return out;
}

bool Render(const WatermarkFrame::WF_SETTINGS& model, CImageDataInfo& out) {
    CImageDataInfo photo;
    Pattern(photo, 120, 80);
    WatermarkFrame::CWFImageCache cache;
    return WatermarkFrame::WFRenderModel(model, out, photo, cache, WatermarkFrame::RENDER_BEST, Srgb(), nullptr,
                                         nullptr, nullptr, nullptr);
}

ChunkMap MapChunks(const std::string& file) {
    ChunkMap map;
    map.zero = file.find('\0');
    if (map.zero == std::string::npos) return map;
    size_t at = map.zero + 1 + 4;
    while (at + 64 <= file.size()) {
        uint32_t preview = 0;
        uint64_t size = 0;
        memcpy(&preview, file.data() + at + 40, 4);
        memcpy(&size, file.data() + at + 8, 8);
        // The size is tested alone first, since a huge 64-bit value could wrap the sum and pass. A
        // chunk cut short ends the walk unrecorded. With the zero at 100, the first chunk starts
        // at 105; a preview of 10 and a size of 20 end it at 199.
        if (size > file.size() || at + 64 + preview + size > file.size()) break;
        map.starts.push_back(at);
        at += 64 + preview + size;
        map.ends.push_back(at);
    }
    return map;
}

}  // namespace wmtest
