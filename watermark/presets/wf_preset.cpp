/*
 * Saves a watermark and frame model as an XML document followed by a zero byte and the pictures it
 * uses, and gives the model back with paths that lead to extracted pictures. SaveToFile swaps the
 * model's paths for keys while it gathers the chunks in pending_, which WriteDataAfterDocument
 * then hands to the writer. GetModelWithResources goes the other way: it turns the keys into paths
 * in the resource folder and has the data after the first zero byte extracted.
 */
#include "watermark/presets/wf_preset.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <map>

#include "platform/base/file_io.h"
#include "utils/text_functions.h"
#include "watermark/presets/resource_file.h"
#include "watermark/wf_model_xml.h"

namespace WatermarkFrame {

namespace {

bool HasPictures(const WF_SETTINGS& model) {
    bool any = false;
    ForEachPicturePath(model, [&](const std::wstring&) { any = true; });
    return any;
}

// Extracts what the preset file carries after its document.
void ExtractFromFile(const std::wstring& path, bool previews) {
    std::string native;
    if (path.empty() || WideToUtf8(path, native) == -1) return;
    struct stat st {};
    const int fd = platform::OpenRegularFile(native, O_RDONLY, &st);
    if (fd < 0) return;
    const size_t length = static_cast<size_t>(st.st_size);
    // An empty file cannot be mapped, so it takes the same exit as a failed mapping. The mapping
    // stays valid after the descriptor is closed.
    void* mapped = length > 0 ? mmap(nullptr, length, PROT_READ, MAP_PRIVATE, fd, 0) : MAP_FAILED;
    close(fd);
    if (mapped == MAP_FAILED) return;
    const uint8_t* data = static_cast<const uint8_t*>(mapped);
    // The first zero byte marks the end of the document; a plain preset has none, and nothing is
    // extracted.
    const uint8_t* zero = static_cast<const uint8_t*>(memchr(data, 0, length));
    if (zero) WFExtractResources(zero + 1, length - static_cast<size_t>(zero + 1 - data), previews);
    munmap(mapped, length);
}

}  // namespace

CWFPreset::CWFPreset() : CAdjustmentPreset(kWFPresetTag) {}

void CWFPreset::Assign(const CAdjustmentPreset& other) {
    CAdjustmentPreset::Assign(other);
    if (const auto* preset = dynamic_cast<const CWFPreset*>(&other)) model = preset->model;
}

void CWFPreset::WriteContent(TiXmlElement* root) { WFModelWriteXml(model, root); }

BOOL CWFPreset::ReadContent(TiXmlElement* root) { return WFModelReadXml(model, root) ? TRUE : FALSE; }

bool CWFPreset::WriteDataAfterDocument(AtomicFileWriter& writer) {
    return pending_.empty() || writer.Write(pending_.data(), pending_.size());
}

BOOL CWFPreset::SaveToFile(const wchar_t* path) {
    pending_.clear();
    if (!path || !HasPictures(model)) return CAdjustmentPreset::SaveToFile(path);
    // The visitor below overwrites the paths in model, so a copy is kept to undo that on failure.
    const WF_SETTINGS plain = model;
    // The leading zero is the mark ExtractFromFile searches for; WFExtractResources receives the
    // data from the byte after it.
    pending_ = {0x00, 1, 0, 0, 0};
    // Paths are compared exactly: two names that differ in letter case are two files.
    std::map<std::wstring, std::wstring> keys;
    bool ok = true;
    ForEachPicturePath(model, [&](std::wstring& file) {
        if (!ok) return;
        // A path used by the frame and by two layers gives one chunk and three equal references.
        auto known = keys.find(file);
        if (known == keys.end()) {
            WF_RESOURCE_INFO info;
            std::vector<uint8_t> contents, preview, chunk;
            ok = WFGetResourceFileInfo(file.c_str(), info, &contents) && info.size > 0 &&
                 WFMakeResourcePreview(file, preview) && WFMakeResourceChunk(info, preview, contents, chunk);
            if (!ok) return;
            pending_.insert(pending_.end(), chunk.begin(), chunk.end());
            std::wstring key;
            WFMakeResourceKey(info, key);
            known = keys.emplace(file, key).first;
        }
        file = kResourcePrefix + known->second;
    });
    // The keys must already be in the model here, since WriteContent writes the paths as they
    // stand.
    ok = ok && CAdjustmentPreset::SaveToFile(path);
    pending_.clear();
    pending_.shrink_to_fit();
    if (!ok) {
        // The preset keeps the pictures it had, not references to a file never written.
        model = plain;
        return FALSE;
    }
    // The preset in memory as its file gives it back.
    const std::wstring saved_path = path;
    // Loading from the copy keeps the name valid even if the caller's pointer leads into a string
    // that loading replaces.
    LoadFromFile(saved_path.c_str(), FALSE);
    return TRUE;
}

void CWFPreset::GetModelWithResources(const CWFPreset& preset, WF_SETTINGS& out, bool previews) {
    out = preset.model;
    const std::wstring folder = WFResourceFolder();
    const std::wstring prefix = previews ? L"PREV_" : L"";
    bool changed = false;
    ForEachPicturePath(out, [&](std::wstring& file) {
        if (file.empty()) return;
        // The key becomes part of a file name, so it has to pass WFIsResourceKey before it is
        // joined to the folder.
        const std::wstring key = file.starts_with(kResourcePrefix) ? file.substr(wcslen(kResourcePrefix)) : L"";
        if (folder.empty() || !WFIsResourceKey(key)) {
            file.clear();
            return;
        }
        // With previews, "RES:K" becomes PREV_K in the resource folder; without them, K.
        file = folder + L"/" + prefix + key;
        changed = true;
    });
    if (changed) ExtractFromFile(preset.file_path, previews);
}

}  // namespace WatermarkFrame
