// The editor's batch edit step on images, without windows: at full size for the batch
// task (develop with the chosen adjustments in memory-sized tiles, then the watermark
// and frame on the resized image), and on thumbnails for the input list's preview
// effect. Every call takes its own copy of the live settings; several items may be in
// flight at once.
#pragma once

#include <cstdint>

#include "batch/batch_task_interfaces.h"
#include "batch/editor_edit_settings.h"

namespace LVCTRL {

class CEditorBatchProcessor : public IBatchEditProcessor {
public:
    explicit CEditorBatchProcessor(CBatchEditSettings& settings) : settings_(settings) {}

    // The 16-bit working image with its tone data becomes the developed image in the
    // output profile (the record's when null): 3 channels, 16 bits with bits16.
    bool ProcessDevelopedImage(CImageDataInfo& image, const ImageFile::IMAGE_FILE_DATA& record,
                               const RAW_TONE_DATA& tone, bool bits16,
                               const ImageProcess::ColorProfile::Profile* profile,
                               const BATCH_EDIT_CONTEXT& context) override;
    // The watermark and frame drawn on the resized image (which grows by the frame).
    bool ProcessOutputImage(CImageDataInfo& image, const ImageFile::IMAGE_FILE_DATA& record,
                            const std::wstring& outputPath, const ImageProcess::ColorProfile::Profile& profile,
                            const BATCH_EDIT_CONTEXT& context) override;
    // Steps of the develop of a width x height image; keeps its tile grid for this
    // thread's next ProcessDevelopedImage.
    int GetProcessStepCount(int width, int height) override;
    int GetOutputStepCount(int width, int height) override;
    bool HasAnyEdit() override { return settings_.HasAnyEdit(); }
    bool NeedsDevelopDecode() override { return true; }

    // The preview effect on a thumbnail source (any depth and channels, in `profile`):
    // `output` gets the source with the edits in the same profile and format, a framed
    // result fitted into sizeLimit x sizeLimit. `scale` is the source's width over the
    // full image's. Returns the stamp of the settings used, or callerStamp when nothing
    // new was made (the settings are those the caller's preview shows, or a step failed).
    uint32_t ProcessBatchImage(CImageDataInfo& output, const CImageDataInfo& source,
                               const ImageProcess::ColorProfile::Profile& profile, double scale,
                               const ImageFile::IMAGE_FILE_DATA& record, uint32_t callerStamp, int sizeLimit);

private:
    CBatchEditSettings& settings_;
};

}  // namespace LVCTRL
