// What the batch task talks to, so that it runs without windows: the progress display
// (the two-level progress dialog, or a test's recorder), the notice of processed files
// (the batch dialog, which posts WM_LV_BATCH_FILEDONE to itself), and the edit pane that
// develops and frames each image in the editing mode.
#pragma once

#include <functional>
#include <string>

#include "develop/raw_tone_data.h"
#include "imagefile/image_file.h"
#include "imageprocess/color_profile.h"
#include "imageprocess/image_buffer.h"

namespace LVCTRL {

// Called from the task's threads; implementations lock what they share.
class IBatchProgressSink {
public:
    virtual ~IBatchProgressSink() = default;
    // The user asked to stop; read between items, steps and develop tiles.
    virtual bool IsStopRequested() = 0;
    // Item `index` (from 0) of `count` begins with `steps` steps (1 in the rename mode); the
    // editing mode calls it again with the steps counted once the image is decoded.
    virtual void ItemStarted(int index, int count, int steps, const std::wstring& inputPath) = 0;
    // One more step of item `index` is done.
    virtual void ItemStep(int index) = 0;
    // Progress within the current step of item `index` (an edit pane's tiles).
    virtual void ItemStepProgress(int index, int done, int total) { (void)index, (void)done, (void)total; }
    // Item `index` ended; called in item order, after its message line if it failed.
    virtual void ItemFinished(int index, bool ok) = 0;
    // One "path: reason" line; in item order.
    virtual void AddMessage(const std::wstring& line) = 0;
};

// Processed inputs, in item order, from a task thread.
class IBatchFileDoneNotice {
public:
    virtual ~IBatchFileDoneNotice() = default;
    virtual void FileDone(const std::wstring& inputPath) = 0;
};

// What an edit step gets to report progress and to learn of a stop between its tiles.
struct BATCH_EDIT_CONTEXT {
    std::function<void()> next_step;               // one step of the item done
    std::function<void(int, int)> step_progress;   // (done, total) within the step
    std::function<bool()> stop_requested;          // true: give up, return false
    double scale = 1.0;                            // the decoded width over the file's
};

// The edit pane as the batch task drives it, per item in this order: HasAnyEdit; when
// true NeedsDevelopDecode, AcceptImage, GetProcessStepCount and GetOutputStepCount with
// the size the image has once turned, then ProcessDevelopedImage (or ProcessImage) and,
// after resizing, ProcessOutputImage. Several items may be in flight on different
// threads: implementations keep per-call state (the tile grid) per thread or per call.
class IBatchEditProcessor {
public:
    virtual ~IBatchEditProcessor() = default;
    virtual bool ProcessImage(CImageDataInfo& image, const ImageFile::IMAGE_FILE_DATA& record, bool bits16,
                              const ImageProcess::ColorProfile::Profile& profile, const BATCH_EDIT_CONTEXT& context) {
        (void)image, (void)record, (void)bits16, (void)profile, (void)context;
        return false;
    }
    virtual bool ProcessDevelopedImage(CImageDataInfo& image, const ImageFile::IMAGE_FILE_DATA& record,
                                       const RAW_TONE_DATA& tone, bool bits16,
                                       const ImageProcess::ColorProfile::Profile* profile,
                                       const BATCH_EDIT_CONTEXT& context) {
        (void)image, (void)record, (void)tone, (void)bits16, (void)profile, (void)context;
        return false;
    }
    virtual bool ProcessOutputImage(CImageDataInfo& image, const ImageFile::IMAGE_FILE_DATA& record,
                                    const std::wstring& outputPath, const ImageProcess::ColorProfile::Profile& profile,
                                    const BATCH_EDIT_CONTEXT& context) = 0;
    virtual int GetProcessStepCount(int width, int height) { (void)width, (void)height; return 1; }
    virtual int GetOutputStepCount(int width, int height) { (void)width, (void)height; return 0; }
    // Read from task threads: implementations answer from an atomic flag, never from
    // window state.
    virtual bool HasAnyEdit() = 0;
    virtual bool AcceptImage(const CImageDataInfo& image, const ImageFile::IMAGE_FILE_DATA& record) {
        (void)image, (void)record;
        return true;
    }
    virtual bool NeedsDevelopDecode() { return false; }
};

}  // namespace LVCTRL
