// A worker engine whose every stage can be made to fail, and helpers shared by the
// worker's suites.
#pragma once

#include <new>
#include <semaphore>
#include <set>
#include <string>
#include <vector>

#include "app/jobs/progress_state.h"
#include "app/jobs/work_thread.h"

// The load stages in the order the worker reaches them.
enum class LoadStage { None, Decode, DecodeEmpty, Throw, OutOfMemory, ConvertRaw, DevelopFromImage, Derive, Copy };

class FakeEngine : public LVCTRL::CWorkerEngine {
public:
    LoadStage fail = LoadStage::None;
    int fail_code = 0;                    // what a failing stage returns, where it returns a code
    std::set<std::wstring> missing;       // paths that cannot be rotated or read
    std::vector<std::wstring> rotated;    // every path handed to RotateFile
    std::vector<bool> clockwise;
    std::vector<int> rotate_steps;        // the progress step during each rotation
    std::binary_semaphore* gate = nullptr;  // when set, RotateFile waits on it first

    int RotateFile(const std::wstring& path, bool cw) override {
        if (gate) gate->acquire();
        rotated.push_back(path);
        clockwise.push_back(cw);
        rotate_steps.push_back(LVCTRL::ReadProgress().step);
        return missing.count(path) ? 2 : 0;
    }
    int DecodeImage(ImageFile::IMAGE_FILE_DATA&, CImageDataInfo& decoded, CImageDataInfo&, const wchar_t*, bool,
                    const std::function<void(int)>&) override {
        if (fail == LoadStage::Throw) throw 5;
        if (fail == LoadStage::OutOfMemory) throw std::bad_alloc();
        if (fail == LoadStage::Decode) return fail_code;
        if (fail != LoadStage::DecodeEmpty) decoded.Create(4, 3, 3, 1);
        return 0;
    }
    bool ConvertRaw(CImageDataInfo& source, RAW_TONE_DATA&, const CImageDataInfo& decoded,
                    const ImageFile::IMAGE_FILE_DATA&) override {
        return fail != LoadStage::ConvertRaw && source.Create(decoded.width, decoded.height, 3, 2);
    }
    int FillDevelopFromImage(CImageDataInfo& develop, const CImageDataInfo& decoded,
                             const ImageProcess::ColorProfile::Profile&) override {
        if (fail == LoadStage::DevelopFromImage) return fail_code;
        return develop.Create(decoded.width, decoded.height, 3, 2) ? 0 : 9;
    }
    // A failing derivation with fail_code 9 never gets the source's memory; otherwise it
    // fails after making the source.
    bool DeriveSource(CImageDataInfo& source, RAW_TONE_DATA&, const CImageDataInfo& develop, bool) override {
        if (fail == LoadStage::Derive && fail_code == 9) return false;
        return source.Create(develop.width, develop.height, 3, 2) && fail != LoadStage::Derive;
    }
    void EstimateNoise(const CImageDataInfo&, const RAW_TONE_DATA*, double* luma, double* chroma) override {
        *luma = 0.25;
        *chroma = 0.5;
    }
    bool CopyFile(const std::wstring&, const std::wstring&) override { return fail != LoadStage::Copy; }
    int ReadFileInfo(ImageFile::IMAGE_FILE_DATA& record, const std::wstring& path) override {
        if (missing.count(path)) return 2;
        record.path = path;
        return 0;
    }
};
