/*
 * Takes one claimed item of a batch run from its input file to its committed output. RunBatchItem
 * builds a CItem for the one call; Run settles whether metadata edits apply, creates the output
 * folder and branches by mode to a plain copy, a conversion, or an edit with turns and resize. The
 * image modes end in Save, which, like the rename, fills a working file through COutputFile,
 * writes the metadata into it and commits last. Failures and stops are kept in one outcome that
 * the steps test before going on, so the commit has to stay the final act on the file.
 */
#include "batch/batch_item.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>

#include "batch/batch_params.h"
#include "batch/item_steps.h"
#include "imagefile/heif_bridge.h"
#include "imagefile/library_settings.h"
#include "imagefile/metadata_texts.h"
#include "imagefile/metadata_writer.h"
#include "imageprocess/rotate.h"
#include "platform/base/file_io.h"
#include "ui/framework/file_helpers.h"
#include "utils/file_replace.h"
#include "utils/file_write_ops.h"
#include "utils/text_functions.h"

namespace LVCTRL {
namespace {

using ImageFile::IMAGE_FILE_DATA;

std::wstring SystemError(int error) {
    std::wstring text;
    Utf8ToWide(std::strerror(error), text);
    return text;
}

std::string Utf8(const std::wstring& path) {
    std::string bytes;
    WideToUtf8(path, bytes);
    return bytes;
}

// The output under a working name beside it until Commit. An existing output the run
// replaces is replaced whole; a new name is never written over: when another writer
// takes it after the claim, the next "(n)" is claimed and the content goes there.
class COutputFile {
public:
    COutputFile(CBatchRunShared& shared, int index, const BATCH_OUTPUT_ITEM& claimed)
        : shared_(shared), index_(index), path_(claimed.path), replace_(claimed.replace) {}

    bool Begin() {
        for (;;) {
            // Replacing needs a file to replace: when the existing output has vanished since the
            // claim, the path is begun as a new name instead.
            if (replace_ && PathExists(path_))
                return file_->Begin(Utf8(path_), ImageFile::GetTempFolderUtf8(), ImageFile::kExifToolTempSuffix,
                                    FileReplacement::EMPTY);
            if (file_->BeginNew(Utf8(path_), ImageFile::kExifToolTempSuffix)) return true;
            // BeginNew failed though nothing holds the name, so another name would not help; the
            // failure goes to the caller. Only a name that is taken leads on to the next claim and
            // another turn of the loop.
            if (!PathExists(path_)) return false;
            NextName();
        }
    }
    std::wstring Working() const {
        std::wstring wide;
        Utf8ToWide(file_->WorkingPath(), wide);
        return wide;
    }
    const std::wstring& Path() const { return path_; }

    bool Commit() {
        for (;;) {
            if (file_->Commit()) return true;
            // A failed replacement is final, and so is a failure while the name is still free.
            // What remains is a new name that someone else has taken, which the code below answers
            // with another name.
            if (replace_ || !PathExists(path_)) return false;
            // Taken between the claim and the commit: the content moves to the next name.
            auto next = std::make_unique<FileReplacement>();
            // The old FileReplacement has to live until its content is copied, so the new one is
            // built beside it and takes its place only after the copy succeeded.
            const std::string from = file_->WorkingPath();
            NextName();
            if (!next->BeginNew(Utf8(path_), ImageFile::kExifToolTempSuffix) || !CopyFile(from, next->WorkingPath()))
                return false;
            file_ = std::move(next);
        }
    }

private:
    void NextName() {
        path_ = shared_.ClaimNextOutput(index_);
        // A freshly claimed name must never overwrite anything, even when the first claim was a
        // replacement.
        replace_ = false;
    }
    static bool CopyFile(const std::string& from, const std::string& to) {
        const int in = platform::OpenRegularFile(from, O_RDONLY);
        if (in < 0) return false;
        // Without O_CREAT the open succeeds only on the working file that BeginNew has made, and
        // O_NOFOLLOW refuses a symbolic link in its place.
        const int out = open(to.c_str(), O_WRONLY | O_CLOEXEC | O_NOFOLLOW);
        const bool ok = out >= 0 && fileops::CopyContent(in, out);
        if (out >= 0) close(out);
        close(in);
        return ok;
    }

    CBatchRunShared& shared_;
    int index_;
    std::wstring path_;
    bool replace_;
    std::unique_ptr<FileReplacement> file_ = std::make_unique<FileReplacement>();
};

class CItem {
public:
    // Members are initialised in the order of their declaration: run_ needs shared_, params_ and
    // in_ need run_, and input_path_ needs in_. Keep that order when adding fields. run_.params
    // must not be null, and index must be valid for both inputs and outputs.
    CItem(CBatchRunShared& shared, int index, const BATCH_OUTPUT_ITEM& claimed)
        : shared_(shared), run_(shared.Run()), params_(*run_.params), index_(index), in_(run_.inputs[index]),
          input_path_(in_.Path()), output_(shared, index, claimed) {}

    BATCH_ITEM_OUTCOME Run() {
        // Settled before the mode is chosen, because the modes use it for their step counts as
        // well as for the writing. All three conditions must hold: the switch is on, at least one
        // item is active, and the output's extension takes edits.
        takes_metadata_ = params_.metadata_enable && AnyActive() && TakesMetadataEdits(run_.outputs[index_].ext);
        const std::wstring& folder = run_.outputs[index_].folder;
        if (!CreateFolderPath(folder.c_str())) {
            Fail(folder, BatchText(L"Failed to create output directory"));
            return outcome_;
        }
        switch (params_.mode) {
            case 1: RunRename(); break;
            case 0: RunConvert(); break;
            default: RunEdit(); break;
        }
        return outcome_;
    }

private:
    bool AnyActive() const {
        for (const ImageFile::MetadataModifyItem* item : params_.metadata_items)
            if (item && item->IsActive()) return true;
        return false;
    }
    // The error text must not be empty, since Failed() recognises a failure by that text alone.
    void Fail(const std::wstring& subject, const std::wstring& error) {
        outcome_.subject = subject;
        outcome_.error = error;
    }
    bool Failed() const { return !outcome_.error.empty(); }
    // Read between steps: a stop drops the working file and leaves no line.
    bool Stopped() {
        // Once seen, a stop stays set in the outcome, so later checks agree with the first and the
        // caller learns of it.
        if (!outcome_.stopped && shared_.StopRequested()) outcome_.stopped = true;
        return outcome_.stopped;
    }
    void Step() { shared_.Sink().ItemStep(index_); }
    int Count() const { return static_cast<int>(run_.inputs.size()); }

    bool BeginOutput() {
        if (output_.Begin()) return true;
        Fail(output_.Path(), SystemError(errno));
        return false;
    }
    void CommitOutput() {
        // The last look at the stop request: past this point the output is committed and reported
        // in `written`, even if a stop arrives meanwhile.
        if (Stopped()) return;
        if (!output_.Commit()) {
            Fail(output_.Path(), GetFileErrorText(ImageFile::ERR_FILE_ACCESS, false));
            return;
        }
        outcome_.written = output_.Path();
    }

    // The edits into the working file: its record read from it, the edits written in place.
    void WriteMetadata(const IMAGE_FILE_DATA* decoded, unsigned exclusions) {
        // A null `decoded` comes from the rename mode, which has decoded nothing, so the record is
        // read from the copy itself. Otherwise the record from the decode is copied and only its
        // path is turned to the working file; the caller's record keeps the input's path.
        IMAGE_FILE_DATA record;
        const std::wstring working = output_.Working();
        int code = 0;
        if (decoded) {
            record = *decoded;
            record.path = working;
        } else {
            code = ImageFile::IsHeifFile(working.c_str()) ? IMAGE_FILE_DATA::ReadHeifInfo(record, working.c_str())
                                                          : IMAGE_FILE_DATA::ReadImageInfo(record, working.c_str());
        }
        if (code == 0)
            code = IMAGE_FILE_DATA::WriteMetadataModifications(record, params_.metadata_items, exclusions, false, {});
        if (code != 0) Fail(output_.Path(), GetFileErrorText(code, false));
    }

    void RunRename() {
        shared_.Sink().ItemStarted(index_, Count(), 1, input_path_);
        if (!BeginOutput()) return;
        const int in = platform::OpenRegularFile(Utf8(input_path_), O_RDONLY);
        const int out = in < 0 ? -1 : open(Utf8(output_.Working()).c_str(), O_WRONLY | O_CLOEXEC | O_NOFOLLOW);
        const bool copied = out >= 0 && fileops::CopyContent(in, out);
        // Kept before the closes, which may overwrite errno. It covers a failed open of either
        // file as well as a failed copy.
        const int error = errno;
        if (out >= 0) close(out);
        if (in >= 0) close(in);
        if (!copied) return Fail(input_path_, SystemError(error));
        if (Stopped()) return;
        if (takes_metadata_) WriteMetadata(nullptr, 0);
        if (!Failed()) CommitOutput();
        Step();
    }

    // Saves the image under the working name, with the edits when the item takes them.
    void Save(const CImageDataInfo& image, IMAGE_FILE_DATA& record, const ImageFile::SAVE_OPTIONS& options) {
        // The stop is tested first, so that a stopped item does not even create a working file.
        if (Stopped() || !BeginOutput()) return;
        const int code = ImageFile::SaveImageFile(image, record.metadata, options, output_.Working().c_str(),
                                                  record.path.c_str());
        if (code != 0) return Fail(output_.Path(), GetFileErrorText(code, false));
        if (takes_metadata_ && !Stopped()) {
            Step();
            // 255 sets all the low eight bits and so covers every single choice; otherwise the sum
            // is passed on, for example 2 + 8 = 10 for camera and location.
            WriteMetadata(&record, params_.output.format.remove_all_metadata
                                       ? 255u
                                       : static_cast<unsigned>(params_.output.format.remove_metadata));
        }
        if (!Failed()) CommitOutput();
    }

    void RunConvert() {
        shared_.Sink().ItemStarted(index_, Count(), 2 + (takes_metadata_ ? 1 : 0), input_path_);
        Step();
        CImageDataInfo image;
        IMAGE_FILE_DATA record;
        std::wstring error;
        {
            // Nothing a conversion writes comes from ExifTool's display texts: no round trip.
            ImageFile::InProcessDisplayTexts inProcess;
            error = DecodeImageFile(input_path_, image, record);
        }
        if (!error.empty()) return Fail(input_path_, error);
        ImageFile::SAVE_OPTIONS options;
        FillSaveOptions(options, params_.output.format, record.resolution, static_cast<int>(record.resolutionUnit));
        if (Stopped()) return;
        error = ConvertForOutput(image, record, options);
        if (!error.empty()) return Fail(input_path_, error);
        Step();
        Save(image, record, options);
    }

    int EditSteps(bool edits, int w, int h) const {
        // The bool switches count as 0 or 1. Without edits, a quarter turn, a mirror, a resize and
        // metadata edits give 2 + 1 + 1 + 1 + 1 + 1 = 7. run_.processor may be null when `edits`
        // is false, so it is asked only when `edits` is true.
        const BATCH_BASIC_EDIT_PARAMS& basic = params_.basic_edit;
        int steps = 2;
        if (basic.rotate_flip_enable) steps += (basic.rotate != 0) + (basic.flip != 0);
        steps += edits ? run_.processor->GetProcessStepCount(w, h) + run_.processor->GetOutputStepCount(w, h) : 1;
        return steps + basic.resize_enable + takes_metadata_;
    }

    BATCH_EDIT_CONTEXT EditContext() {
        // The callbacks hold `this`, so a context must not be kept beyond the item's run.
        return {[this] { Step(); },
                [this](int done, int total) { shared_.Sink().ItemStepProgress(index_, done, total); },
                [this] { return Stopped(); }};
    }

    void RunEdit() {
        const BATCH_BASIC_EDIT_PARAMS& basic = params_.basic_edit;
        // A provisional count of one step; the item is announced again with the real count once
        // the decoded size is known.
        shared_.Sink().ItemStarted(index_, Count(), 1, input_path_);
        IBatchEditProcessor* processor = run_.processor;
        const bool edits = processor && processor->HasAnyEdit();
        const bool develop = edits && processor->NeedsDevelopDecode();
        CImageDataInfo image;
        IMAGE_FILE_DATA record;
        RAW_TONE_DATA tone;
        std::wstring error;
        const bool turn = basic.rotate_flip_enable && (basic.rotate == 1 || basic.rotate == 2);
        // A resize that shrinks 2.8x or more lets a JPEG be decoded at half size and developed
        // there; `full` is then the file's upright size. The develop keeps 1.4x the output,
        // so that sharpening and local contrast act on detail the final resize still filters,
        // and at most halves: measured against the full-size order on a chart, a quarter or
        // an eighth, or less margin, went past a mean CIEDE2000 of 1.
        SIZE full{0, 0};
        std::function<SIZE(const IMAGE_FILE_DATA&, int, int)> needed;
        if (basic.resize_enable)
            needed = [&](const IMAGE_FILE_DATA& read, int width, int height) {
                // The target is worked out on the sides as they will be after the turn, then
                // swapped back to the upright file. A 6000 x 4000 file with a quarter turn is
                // measured as 4000 x 6000; a target of 1000 x 1500 becomes 1500 x 1000. The sides
                // needed are then max(2100, 3000) = 3000 and max(1400, 2000) = 2000, so a
                // half-size decode is enough. With an upright target width of 2500, 3500 would be
                // needed and half would not do.
                full = {width, height};
                SIZE target{};
                ComputeResizeTarget(&target, basic.resize, turn ? height : width, turn ? width : height,
                                    read.resolution, static_cast<int>(read.resolutionUnit));
                if (turn) std::swap(target.cx, target.cy);
                const auto least = [](int side, int whole) {
                    return std::max(static_cast<int>(std::ceil(side * 1.4)), whole / 2);
                };
                return SIZE{least(target.cx, width), least(target.cy, height)};
            };
        {
            // The edit pane's watermark may show any display text; without edits none is used.
            std::optional<ImageFile::InProcessDisplayTexts> inProcess;
            if (!edits) inProcess.emplace();
            error = develop ? DecodeImageForDevelop(input_path_, image, record, tone, needed)
                            : DecodeImageFile(input_path_, image, record);
        }
        // `full` is still zero when `needed` was not called, which counts as not reduced; the
        // decoded size is then the full size.
        const bool reduced = full.cx > image.width;
        if (!reduced) full = {image.width, image.height};
        if (edits && !processor->AcceptImage(image, record)) {
            outcome_.declined = true;
            return;
        }
        if (!error.empty()) return Fail(input_path_, error);
        // Steps and tiles from the decoded size: a raw's developed size or a file changed
        // since it was listed differ from the list's.
        const int w = turn ? image.height : image.width, h = turn ? image.width : image.height;
        shared_.Sink().ItemStarted(index_, Count(), EditSteps(edits, w, h), input_path_);
        Step();
        // The turn comes before the mirror, and the order matters: a quarter turn followed by a
        // left-right mirror differs from the same two done the other way round.
        if (basic.rotate_flip_enable && basic.rotate != 0) {
            if (Stopped()) return;
            Step();
            CImageDataInfo turned;
            const bool ok = basic.rotate == 3 ? ImageProcess::RotateImage180(image, turned, nullptr)
                                              : ImageProcess::RotateImage90(image, turned, basic.rotate == 2, nullptr);
            if (!ok) return Fail(input_path_, BatchText(L"IDS_BATCHDLG_FAILED_ROTATE_IMAGE"));
            image.Swap(turned);
        }
        if (basic.rotate_flip_enable && basic.flip != 0) {
            if (Stopped()) return;
            Step();
            const int direction = basic.flip == 2 ? ImageProcess::FLIP_TOP_BOTTOM : ImageProcess::FLIP_LEFT_RIGHT;
            if (!ImageProcess::FlipImage(image, direction, nullptr))
                return Fail(input_path_, BatchText(L"IDS_BATCHDLG_FAILED_FLIP_IMAGE"));
        }
        ImageFile::SAVE_OPTIONS options;
        FillSaveOptions(options, params_.output.format, record.resolution, static_cast<int>(record.resolutionUnit));
        if (Stopped()) return;
        if (edits) {
            BATCH_EDIT_CONTEXT context = EditContext();
            // The image is already turned here, so its width is compared with the matching side of
            // the upright file. A 6000 x 4000 file decoded at 3000 x 2000 and turned is 2000 wide,
            // giving 2000 / 4000 = 0.5; a full-size decode gives 1.
            context.scale = double(image.width) / (turn ? full.cy : full.cx);
            const bool ok = develop ? processor->ProcessDevelopedImage(image, record, tone, options.bits16,
                                                                       options.colorProfile, context)
                                    : processor->ProcessImage(image, record, options.bits16, *options.colorProfile,
                                                              context);
            // Tested before `ok`, so that a processor that breaks off because of the stop is not
            // reported as a failure.
            if (Stopped()) return;
            if (!ok) return Fail(input_path_, BatchText(L"IDS_BATCHDLG_FAILED_PROCESS_IMAGE"));
        } else {
            // With edits the processor is given the output's depth and profile; without them
            // ConvertForOutput is what takes the image there.
            Step();
            error = ConvertForOutput(image, record, options);
            if (!error.empty()) return Fail(input_path_, error);
        }
        if (basic.resize_enable) {
            // Overrides the resolution that FillSaveOptions was given from the input's record.
            if (basic.resize.set_resolution) {
                options.resolution = basic.resize.resolution;
                options.unit = static_cast<uint32_t>(basic.resize.resolution_unit);
            }
            if (Stopped()) return;
            Step();
            // The file's full size goes along, in the turned orientation, because the image itself
            // may be a half-size decode.
            error = ResizeImageForBatch(image, basic.resize, record, turn ? SIZE{full.cy, full.cx} : full);
            if (!error.empty()) return Fail(input_path_, error);
        }
        // After the resize, so this pass works on the pixels at their output size.
        if (edits) {
            if (Stopped()) return;
            Step();
            if (!processor->ProcessOutputImage(image, record, output_.Path(), *options.colorProfile, EditContext()))
                return Fail(input_path_, BatchText(L"IDS_BATCHDLG_FAILED_PROCESS_IMAGE"));
        }
        Save(image, record, options);
    }

    CBatchRunShared& shared_;
    BATCH_RUN& run_;
    const CBatchParams& params_;
    int index_;
    const BATCH_INPUT_ITEM& in_;
    std::wstring input_path_;
    COutputFile output_;
    bool takes_metadata_ = false;
    BATCH_ITEM_OUTCOME outcome_;
};

}  // namespace

BATCH_ITEM_OUTCOME RunBatchItem(CBatchRunShared& shared, int index, const BATCH_OUTPUT_ITEM& claimed) {
    // The CItem is a temporary: it and its output object are gone when the call returns, and the
    // outcome is handed back as a copy.
    return CItem(shared, index, claimed).Run();
}

}  // namespace LVCTRL
