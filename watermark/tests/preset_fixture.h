// Shared by the preset suites: a test folder with pictures and a resource folder, models
// that use them, and the layout of a saved preset file (document, then chunks).
#pragma once

#include <string>
#include <vector>

#include "imageprocess/image_buffer.h"
#include "utils/tests/temp_folder.h"
#include "watermark/presets/wf_preset.h"

namespace wmtest {

class PresetFolder {
public:
    PresetFolder();
    ~PresetFolder();
    TempFolder dir;
    std::wstring cache;  // the resource folder, not yet created

    // A picture of w x h with a pattern, as PNG; its path.
    std::wstring Picture(const std::string& name, int w, int h);
    // An image frame of `frame` and one image layer per path.
    static WatermarkFrame::WF_SETTINGS ImageModel(const std::wstring& frame, const std::vector<std::wstring>& layers);
};

std::string Native(const std::wstring& path);
// The model rendered over a 120 x 80 pattern photo with a cache of its own.
bool Render(const WatermarkFrame::WF_SETTINGS& model, CImageDataInfo& out);

// Where the chunks of a preset file begin and end.
struct ChunkMap {
    size_t zero = std::string::npos;  // the document's end
    std::vector<size_t> starts;       // each chunk's first byte
    std::vector<size_t> ends;
};
ChunkMap MapChunks(const std::string& file);

}  // namespace wmtest
