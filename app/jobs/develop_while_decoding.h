// The linear source of a photo made while it decodes: each run of rows the codec
// finishes is converted to the working profile (the develop source's rows, in a strip
// of one run), pre-toned and counted for the tone data's histogram on a thread of its
// own (the bands on the row executor), so the open waits for little more than the
// decode. The rows of the decoded picture are handed back to the system once the run
// is done with them, and of the develop rows only those the noise estimate reads are
// kept: the open holds one full-size picture, not three. The develop source gets its
// size only (it reads as zeros); its owner fills it from the source when it needs it.
// A decode that runs ahead waits for the runs to catch up, so that the rows waiting
// for them stay few.
#pragma once

#include <condition_variable>
#include <mutex>
#include <thread>

#include "develop/raw_tone_data.h"
#include "imageprocess/histogram.h"
#include "imagefile/image_file.h"
#include "imageprocess/image_buffer.h"

namespace LVCTRL {

class CDevelopWhileDecoding {
public:
    // The record must hold the file's profile and HDR flag by the first rows.
    CDevelopWhileDecoding(CImageDataInfo& develop, CImageDataInfo& source, const ImageFile::IMAGE_FILE_DATA& record);
    ~CDevelopWhileDecoding();  // stops the thread; the images are then unfinished
    CDevelopWhileDecoding(const CDevelopWhileDecoding&) = delete;
    CDevelopWhileDecoding& operator=(const CDevelopWhileDecoding&) = delete;

    // On the decoding thread: rows [0, rows) of `decoded` are final; -1: the decode
    // failed, and once this returns nothing reads `decoded` any more. Returns once
    // no more than a few runs of rows wait to be developed.
    void RowsDecoded(const CImageDataInfo& decoded, int rows);
    // Whether rows were heard of and are being developed: without, the caller
    // develops the decoded picture itself.
    bool Started() const { return started_; }
    // After a decode that succeeded: the remaining rows, then the tone data. 0, or -1
    // when a pass failed.
    int Finish(RAW_TONE_DATA& tone);
    // After Finish: the develop source's noise levels (EstimateNoiseLevels's).
    bool EstimateNoise(double* luma, double* chroma) const;

private:
    void Run();
    // Copies the rows the noise estimate reads among the develop's [top, end), which the
    // strip holds.
    void KeepNoiseRows(int top, int end);
    // Ends the thread, after the rows heard of unless `abandon`.
    void Stop(bool abandon);

    CImageDataInfo& develop_;
    CImageDataInfo& source_;
    const ImageFile::IMAGE_FILE_DATA& record_;
    const CImageDataInfo* decoded_ = nullptr;
    bool asked_ = false;    // rows were heard of
    bool started_ = false;  // and the thread runs
    bool run_failed_ = false;  // the thread's own until it ends
    std::mutex mutex_;
    std::condition_variable changed_;
    int decoded_rows_ = 0;  // guarded by mutex_
    bool ending_ = false;   // guarded by mutex_: no more rows come
    bool abandon_ = false;  // guarded by mutex_: no more rows are read
    int done_rows_ = 0;     // the thread's own until it ends
    // Guarded by mutex_: the rows developed so far, and the thread ended.
    int developed_rows_ = 0;
    bool stopped_ = false;
    std::condition_variable caught_up_;
    // The source's histogram, counted run by run while its rows are in cache (the
    // thread's own until it ends).
    ImageProcess::HistogramCounter counted_{false, false, true};  // the tone data reads the luminance alone
    std::thread thread_;
    CImageDataInfo strip_;       // the develop rows of a run
    CImageDataInfo noise_rows_;  // the develop's rows 0, step, 2 x step ... of the noise estimate
};

}  // namespace LVCTRL
