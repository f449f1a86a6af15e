// Saving the document: the full-size render converted to the chosen depth and profile,
// written with the opened file's metadata, then the pending metadata edits; and the
// two commands around it, save in place and save as.
#include <sys/stat.h>

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <system_error>
#include <thread>

#include "app/document/document.h"
#include "imagefile/file_formats.h"
#include "imageprocess/builtin_profiles.h"
#include "imageprocess/color_transform.h"
#include "platform/imaging/pixel_format.h"
#include "platform/window/native_path.h"
#include "ui/framework/file_helpers.h"
#include "utils/dictionary.h"

namespace LVCTRL {

namespace {

namespace cp = ImageProcess::ColorProfile;
using ImageFile::GUID_ContainerFormatBmp;
using ImageFile::GUID_ContainerFormatHeif;
using ImageFile::GUID_ContainerFormatJpeg;
using ImageFile::GUID_ContainerFormatPng;
using ImageFile::GUID_ContainerFormatTiff;
using platform::imaging::GUID_WICPixelFormat24bppBGR;
using platform::imaging::GUID_WICPixelFormat48bppBGR;

// Comparing raw bytes is exact here because a GUID is 16 bytes without padding.
bool SameGuid(const GUID& a, const GUID& b) { return std::memcmp(&a, &b, sizeof(GUID)) == 0; }
bool IsNullGuid(const GUID& g) { return SameGuid(g, GUID{}); }

// stat follows symbolic links and succeeds for a directory too; a failed call counts as no file.
bool FileExists(const std::wstring& path) {
    struct stat info {};
    return stat(platform::window::NativePathFromWide(path).constData(), &info) == 0;
}

// The save dialog's format index of a container.
int FormatIndex(const GUID& container) {
    // JPEG, like a container not listed here, falls through to 0.
    if (SameGuid(container, GUID_ContainerFormatTiff)) return 1;
    if (SameGuid(container, GUID_ContainerFormatHeif)) return 2;
    if (SameGuid(container, GUID_ContainerFormatPng)) return 3;
    if (SameGuid(container, GUID_ContainerFormatBmp)) return 4;
    return 0;
}

// SaveImage asks this once the image is written; for the other containers it only tells the user
// that the edits were left out.
bool CarriesMetadataEdits(const GUID& container) {
    return SameGuid(container, GUID_ContainerFormatJpeg) || SameGuid(container, GUID_ContainerFormatTiff);
}

// The render converted to the saved depth and profile strip after strip on a thread
// of its own, while the writer encodes the strips already converted: the encoder
// runs on one core, the conversion on the others. Every row converts on its own,
// so the strips give the bits of a whole-image conversion.
class StripConversion final : public ImageFile::PendingRows {
public:
    // The thread starts in the constructor body, when the lock, the condition and the counters
    // already exist. Both images are held by reference and must outlive this object.
    StripConversion(CImageDataInfo& output, const CImageDataInfo& rendered, const cp::TransformSet* set)
        : output_(output), rendered_(rendered), set_(set) {
        try {
            thread_ = std::thread([this] { Run(); });
        } catch (const std::system_error&) {
            Run();  // no thread to be had: the whole conversion first, as it used to be
        }
    }
    ~StripConversion() override {
        // The join waits for the rest of the conversion even when the writer gave up early, since
        // the thread still uses both images.
        if (thread_.joinable()) thread_.join();
    }
    StripConversion(const StripConversion&) = delete;
    StripConversion& operator=(const StripConversion&) = delete;

    // Blocks until the first `rows` rows are ready or a strip has failed. The answer comes from
    // done_, not failed_: if the strip at row 512 fails, WaitFor(512) is still true and
    // WaitFor(513) is false. `rows` must not exceed the image height, a count done_ cannot reach.
    bool WaitFor(int rows) override {
        std::unique_lock<std::mutex> hold(lock_);
        converted_.wait(hold, [&] { return failed_ || done_ >= rows; });
        return done_ >= rows;
    }

private:
    static constexpr int kStrip = 256;

    void Run() {
        for (int top = 0; top < output_.height; top += kStrip) {
            // The last strip is cut to what is left: a height of 600 gives 256, 256 and 88 rows,
            // and done_ goes 256, 512, 600.
            const int rows = std::min(kStrip, output_.height - top);
            const bool ok = cp::ConvertPixels(output_.width, rows, output_.channels, output_.bytes_per_channel,
                                              output_.stride, output_.GetPixelPtr(0, top), rendered_.width,
                                              rendered_.height, rendered_.channels, rendered_.bytes_per_channel,
                                              rendered_.stride, rendered_.GetPixels(), 0, top, set_, nullptr);
            // The lock is taken only after the strip's pixels are written, so a writer that sees
            // the new count also sees those pixels.
            std::lock_guard<std::mutex> hold(lock_);
            if (ok) done_ = top + rows;
            else failed_ = true;
            converted_.notify_all();
            if (!ok) return;
        }
    }

    CImageDataInfo& output_;
    const CImageDataInfo& rendered_;
    const cp::TransformSet* set_;
    std::mutex lock_;
    std::condition_variable converted_;
    // Rows finished, counted from the top without gaps; guarded by lock_, as is failed_.
    int done_ = 0;
    bool failed_ = false;
    std::thread thread_;
};

}  // namespace

bool CEditorDocument::HasMetadataEdits() const {
    return std::any_of(metadata_edits.begin(), metadata_edits.end(),
                       [](const ImageFile::MetadataModifyItem* item) { return item && item->IsActive(); });
}

// The edits go through a copy of the file record, so the open document keeps its own path and
// container. Any nonzero code is reported as ERR_WRITE_METADATA.
int CEditorDocument::WriteMetadataEdits(const std::wstring& path, const ImageFile::SAVE_OPTIONS& options) {
    ImageFile::IMAGE_FILE_DATA saved(file);
    saved.path = path;
    saved.containerFormat = options.container;
    const int code = ImageFile::IMAGE_FILE_DATA::WriteMetadataModifications(saved, metadata_edits,
                                                                             options.removalFlags, false, {});
    return code == 0 ? 0 : ImageFile::ERR_WRITE_METADATA;
}

bool CEditorDocument::ConfirmMissingPictures(const std::vector<std::wstring>& paths) {
    std::wstring names;
    for (const std::wstring& path : paths) names += L"\n" + path;
    const std::wstring text = localization::dictionary::LookupFormat(L"IDS_MSG_WF_PICTURES_MISSING", {names});
    return ui_.MessageBox(text, MB_OKCANCEL | MB_ICONWARNING, nullptr) == IDOK;
}

// Returns true only when the image and any edits its container takes are written. The render and
// the question about missing pictures come before the writer is called, so stopping there leaves
// the target file as it was.
bool CEditorDocument::SaveImage(const std::wstring& path, const ::SAVE_OPTIONS& options) {
    // Returns false so that callers can leave with one statement; a code without a text fails
    // without a message.
    const auto fail = [&](int code) {
        const std::wstring text = GetFileErrorText(code, false);
        if (!text.empty()) ui_.MessageBox(text, MB_OK | MB_ICONERROR, nullptr);
        return false;
    };
    const SIZE size{options.width, options.height};
    CImageDataInfo rendered;
    // The worker draws from a copy: the live design may change while the UI waits.
    const WatermarkFrame::WF_SETTINGS design = wm_history.current;
    const bool framed = WatermarkFrame::WFModelDrawsAnything(design);
    WatermarkFrame::FILE_INFO info;
    if (framed) WatermarkFrame::WFFillFileInfo(info, file, &path, &metadata_edits);
    std::vector<std::wstring> missing;
    if (!RenderOutputImage(rendered, &size, framed ? &design : nullptr, &info, &missing))
        return fail(ImageFile::ERR_NOT_ENOUGH_MEMORY);
    if (!missing.empty() && !ConfirmMissingPictures(missing)) return false;

    CImageDataInfo output(rendered.width, rendered.height, 3, options.bits16 ? 2 : 1, IMAGE_STORAGE_BUFFER);
    if (!output.IsValid(true)) return fail(ImageFile::ERR_NOT_ENOUGH_MEMORY);
    const cp::Profile* working = cp::GetCameraRgbProfile();
    const cp::Profile& destination = options.colorProfile ? *options.colorProfile : cp::GetBuiltinProfile(0);
    // Without a working profile the set stays null, and the strips are converted with no transform
    // set.
    const cp::TransformSet* set = working ? cp::GetTransformSet(*working, destination) : nullptr;

    int code = ImageFile::ERR_NONE;
    {
        // The inner block matters: its end joins the conversion thread, which reads `rendered`,
        // before that image is emptied below.
        StripConversion conversion(output, rendered, set);
        try {
            // `output` is still being filled when it is handed over; `conversion` is what tells
            // the writer which rows it may read.
            code = ImageFile::SaveImageFile(output, file.metadata, options, path.c_str(),
                                            metadata_path.empty() ? nullptr : metadata_path.c_str(), &conversion);
        } catch (...) {
            code = ImageFile::ERR_COMPONENT_NOT_CREATED;
        }
    }
    rendered.Empty();
    if (code != ImageFile::ERR_NONE) return fail(code);
    if (!options.removeAll && HasMetadataEdits()) {
        if (CarriesMetadataEdits(options.container)) {
            // The image is already on disk at this point, but false keeps the callers from marking
            // the document as saved.
            if (const int written = WriteMetadataEdits(path, options)) return fail(written);
        } else {
            // PNG and BMP keep the opened file's metadata where they can, but the edits
            // were not written: say so rather than drop them silently.
            ui_.MessageBox(localization::dictionary::LookupText(L"IDS_MSG_METADATA_EDITS_NOT_SAVED"),
                           MB_OK | MB_ICONINFORMATION, nullptr);
        }
    }
    return true;
}

// Describes the opened file's own format. colorProfile may point into `file`, so the options must
// not outlive this document or a change of its profile.
ImageFile::SAVE_OPTIONS CEditorDocument::InPlaceOptions() const {
    ImageFile::SAVE_OPTIONS options;
    options.container = file.containerFormat;
    options.bits16 = HasSixteenBitChannels(file.pixelFormat);
    options.compression = static_cast<int32_t>(file.tiffCompression);
    options.resolution = file.resolution;
    options.unit = file.resolutionUnit;
    options.colorProfile = file.colorProfile.IsValid() ? &file.colorProfile : &cp::GetBuiltinProfile(0);
    return options;
}

// Empty parts add no dash: the prefix "web", the title "beach" and no suffix give "web-beach".
std::wstring CEditorDocument::ProposedName() const {
    std::wstring name = title;
    if (!settings_.saveOptions.prefix.empty()) name = settings_.saveOptions.prefix + L"-" + name;
    if (!settings_.saveOptions.suffix.empty()) name += L"-" + settings_.saveOptions.suffix;
    return name;
}

void CEditorDocument::SaveImageCommand() {
    if (!IsOpen() || !modified) return;
    const GUID& container = file.containerFormat;
    // Raw files and containers outside this list, HEIF among them, go to the save-as dialogs
    // instead.
    const bool in_place = !file.raw && (SameGuid(container, GUID_ContainerFormatJpeg) ||
                                        SameGuid(container, GUID_ContainerFormatTiff) ||
                                        SameGuid(container, GUID_ContainerFormatPng) ||
                                        SameGuid(container, GUID_ContainerFormatBmp));
    if (!in_place) {
        SaveImageAs();
        return;
    }
    const std::wstring path = file.path;
    ::SAVE_OPTIONS options;
    // Only the base part is assigned; width and height belong to the derived options and are set
    // separately.
    static_cast<ImageFile::SAVE_OPTIONS&>(options) = InPlaceOptions();
    options.width = develop_source ? develop_source->width : 0;
    options.height = develop_source ? develop_source->height : 0;
    // The question is skipped once this document has saved over the file, when the user has turned
    // it off, or when nothing is there to replace.
    if (!saved_over && !settings_.saveDontAskOverwrite && FileExists(path)) {
        const std::wstring text =
            std::wstring(localization::dictionary::LookupText(L"IDS_MSG_OVERWRITE_FILE")) + L"\n\"" + path + L"\"";
        int dont_ask = 0;
        const int answer = ui_.MessageBox(text, MB_YESNO | MB_ICONQUESTION, &dont_ask);
        if (answer != IDYES) return;
        // Only a Yes can be the answer for good: a ticked No would turn every later save
        // into a silent replace.
        if (dont_ask != 0) settings_.saveDontAskOverwrite = true;
    }
    ui_.SwitchOffTools();
    if (!SaveImage(path, options)) return;
    saved_over = true;
    SetModified(false);
}

void CEditorDocument::SaveImageAs() {
    if (!IsOpen()) return;
    ::SAVE_OPTIONS options = settings_.saveOptions;
    if (IsNullGuid(options.container)) options.container = file.containerFormat;
    const SIZE image_size{develop_source ? develop_source->width : 0, develop_source ? develop_source->height : 0};
    options.resolution = file.resolution;
    options.unit = file.resolutionUnit;
    // Cancelling the file dialog comes back to the options dialog; cancelling the options dialog
    // ends the command.
    for (;;) {
        std::string profile_name = settings_.saveColorSpace;
        const int result = ui_.ChooseSaveOptions(options, profile_name, image_size);
        if (result != 1018 && result != 1019) return;
        // Stored before the file dialog: ProposedName reads the prefix and suffix from here, and
        // the next round reads the profile name back.
        settings_.saveOptions = options;
        settings_.saveColorSpace = profile_name;
        std::wstring path;
        if (!ui_.ChooseSaveFile(path, FormatIndex(options.container), ProposedName(), settings_.lastOpenPath) ||
            path.empty())
            continue;
        ui_.SwitchOffTools();
        ::SAVE_OPTIONS chosen = options;
        if (SameGuid(chosen.container, GUID_ContainerFormatBmp)) chosen.colorProfile = &cp::GetBuiltinProfile(0);
        if (!chosen.colorProfile) chosen.colorProfile = &cp::GetBuiltinProfile(0);
        const bool written = SaveImage(path, chosen);
        // After 1019 (save as copy) the document stays on its old file and keeps its modified
        // mark. Otherwise it takes on the new file's format, which InPlaceOptions uses for the
        // next save in place.
        if (written && result != 1019) {
            file.containerFormat = chosen.container;
            file.pixelFormat = chosen.bits16 ? GUID_WICPixelFormat48bppBGR : GUID_WICPixelFormat24bppBGR;
            file.raw = false;
            file.tiffCompression = static_cast<uint32_t>(chosen.compression);
            file.resolution = chosen.resolution;
            file.resolutionUnit = chosen.unit;
            file.colorProfile.CopyFrom(*chosen.colorProfile);
            file.path = path;
            title = TitleOfPath(path);
            saved_over = true;
            modified = false;
            ui_.DocumentChanged(DOC_CHANGE_CAPTION);
        }
        // The folder is remembered even when the save failed or a copy was written.
        settings_.lastOpenPath = FolderOfPath(path);
        return;
    }
}

}  // namespace LVCTRL
