/*
 * Runs the slow file and image work on a thread of its own, fed by messages. A caller posts the
 * address of a request; the loop in Run hands it to OnThreadMessage, where CWorkThread takes its
 * own messages first and leaves the others to CImageProcessThread. A handler writes its results
 * into the request, and the done flag goes up as it leaves. Exceptions are caught inside the
 * handlers, so one failed job does not end the thread.
 */
#include "app/jobs/work_thread.h"

#include <new>

#include "app/jobs/develop_while_decoding.h"
#include "app/jobs/progress_state.h"
#include "app/jobs/worker_wait.h"
#include "imagefile/file_formats.h"
#include "platform/imaging/page_advice.h"
#include "ui/framework/file_helpers.h"

namespace LVCTRL {

namespace {

// Sets the done flag when a handler leaves, however it leaves.
struct DoneOnExit {
    DoneOnExit() = default;
    DoneOnExit(const DoneOnExit&) = delete;
    DoneOnExit& operator=(const DoneOnExit&) = delete;
    // Handlers declare this object first, so it is destroyed last, after the results are written.
    // The request may be gone once the flag is up and must not be touched after that.
    ~DoneOnExit() { SetProgressDone(); }
};

std::wstring JoinPath(const std::wstring& folder, const std::wstring& name) {
    // An empty folder leaves the name as it is, and a closing slash is not doubled: "/a/" and
    // "b.jpg" give "/a/b.jpg".
    if (folder.empty() || folder.back() == L'/') return folder + name;
    return folder + L'/' + name;
}

}  // namespace

CImageProcessThread::CImageProcessThread() : engine_(std::make_shared<CWorkerEngine>()) {}

CImageProcessThread::~CImageProcessThread() {
    if (IsRunning()) Stop(kStopLimitMs);
}

void CImageProcessThread::SetEngine(std::shared_ptr<CWorkerEngine> engine) {
    // A null engine is ignored, because the handlers use engine_ without testing it.
    if (engine) engine_ = std::move(engine);
}

bool CImageProcessThread::CreateThread(int priority) {
    // The thread works on this object through the captured pointer, so the object has to outlive
    // it.
    return thread_.Start([this] { return Run(); }, priority);
}

// Only the address travels, so the request must stay alive until the worker is done with it. False
// means that nothing was queued and no done flag will follow.
bool CImageProcessThread::PostRequest(UINT message, WPARAM wParam, const void* request) {
    return IsRunning() &&
           platform::PostThreadMessage(thread_.Id(), message, wParam, reinterpret_cast<LPARAM>(request));
}

// True when no thread is left to wait for. The wait is bounded, so a long handler cannot hold the
// caller for good; when the time runs out the thread is detached and the result is false.
bool CImageProcessThread::Stop(int timeout_ms) {
    if (!IsRunning()) return true;
    platform::PostThreadMessage(thread_.Id(), WM_QUIT, 0, 0);
    if (thread_.Wait(timeout_ms) == 0) {
        thread_.Join();
        return true;
    }
    thread_.Detach();
    return false;
}

DWORD CImageProcessThread::Run() {
    // WM_QUIT, posted by Stop, makes the call return 0 and ends the loop.
    platform::ThreadMessage message{};
    while (platform::GetThreadMessage(message, 0, 0)) OnThreadMessage(message);
    return 0;
}

bool CImageProcessThread::OnThreadMessage(const platform::ThreadMessage& message) {
    if (message.message != WM_LV_WORKER_ROTATE_FILES) return false;
    OnRotateFiles(reinterpret_cast<ROTATE_FILES_REQUEST*>(message.lParam));
    return true;
}

void CImageProcessThread::OnRotateFiles(ROTATE_FILES_REQUEST* request) {
    DoneOnExit done;
    if (!request || !request->names) return;
    int count = 0;
    for (const std::wstring& name : *request->names) {
        // One step per file, raised before the work: while the third of four files is turned, the
        // bar stands at 2/4.
        SetProgressStep(++count);
        // Stays -1 when the engine throws, so the file is listed as failed and the loop goes on to
        // the next.
        int result = -1;
        try {
            result = engine_->RotateFile(JoinPath(request->folder, name), request->clockwise != 0);
        } catch (...) {
        }
        if (result != 0 && request->failed_names) request->failed_names->push_back(name);
    }
}

void CWorkThread::SetImageJobHandler(ImageJobHandler handler) { image_jobs_ = std::move(handler); }

bool CWorkThread::OnThreadMessage(const platform::ThreadMessage& message) {
    switch (message.message) {
    case WM_LV_WORKER_LOAD_IMAGE:
        OnLoadImage(reinterpret_cast<LOAD_IMAGE_REQUEST*>(message.lParam));
        return true;
    case WM_LV_WORKER_FEATHER_REGION:
        OnFeatherRegion(reinterpret_cast<FEATHER_REQUEST*>(message.lParam));
        return true;
    case WM_LV_WORKER_READ_FILE_INFO:
        OnReadFileInfo(reinterpret_cast<FILE_INFO_REQUEST*>(message.lParam));
        return true;
    case WM_LV_WORKER_APPLY_OPERATION:
    case WM_LV_WORKER_GRADIENT_MASK:
    case WM_LV_WORKER_QUICKSELECT_MASK:
    case WM_LV_WORKER_RENDER_OUTPUT: {
        // Raises the flag even when no handler is set, so the waiting thread is released.
        DoneOnExit done;
        try {
            if (image_jobs_) image_jobs_(message.message, message.wParam, message.lParam, display_lock_);
        } catch (...) {
        }
        return true;
    }
    default:
        return CImageProcessThread::OnThreadMessage(message);
    }
}

void CWorkThread::OnLoadImage(LOAD_IMAGE_REQUEST* request) {
    DoneOnExit done;
    if (!request) return;
    // LoadImage keeps this at the step it has reached, so the progress moves on from there after a
    // failure or an exception too.
    int step = 1;
    int result = -1;
    try {
        result = LoadImage(*request, step);
    } catch (const std::bad_alloc&) {
        result = ImageFile::ERR_NOT_ENOUGH_MEMORY;
    } catch (...) {
        result = -1;
    }
    SetProgressStep(step + 1);
    request->result = result;
}

// Decodes the file (step 2), makes the sources and tone data (3), measures the noise (4) and
// copies the file for its metadata (5). The first failure returns its code and skips the remaining
// steps.
int CWorkThread::LoadImage(LOAD_IMAGE_REQUEST& request, int& step) {
    step = 2;
    SetProgressStep(step);
    if (!request.path || !*request.path || !request.file || !request.tone ||
        !request.source || !request.develop_source) {
        return ImageFile::ERR_UNKNOWN;
    }
    CWorkerEngine& engine = Engine();
    // Must be declared before early: locals are destroyed in reverse order, so on an early return
    // or an exception the developing thread is joined before the pixels it reads are freed.
    CImageDataInfo decoded;
    CImageDataInfo second;  // filled by some loaders, not used
    const bool raw = ImageFile::IsRawFileName(request.path);
    CDevelopWhileDecoding early(*request.develop_source, *request.source, *request.file);
    if (const int code = engine.DecodeImage(*request.file, decoded, second, request.path, raw,
                                            [&](int rows) { early.RowsDecoded(decoded, rows); }))
        return code;
    second.Empty();

    step = 3;
    SetProgressStep(step);
    if (raw) {
        if (!engine.ConvertRaw(*request.source, request.tone->tone, decoded, *request.file)) return -1;
        // Freed before the next full-size picture is allocated. At 3 channels of 2 bytes, 6000 x
        // 4000 pixels take 144 MB.
        decoded.Empty();
        if (!request.develop_source->Create(request.source->width, request.source->height, 3, 2))
            return ImageFile::ERR_NOT_ENOUGH_MEMORY;
    } else {
        if (decoded.width < 1 || decoded.height < 1 || !decoded.IsValid(true)) return ImageFile::ERR_NOT_ENOUGH_MEMORY;
        // False when the decoder announced no rows, or when the buffers or the thread could not be
        // had; the whole picture is then developed here.
        if (early.Started()) {
            if (const int code = early.Finish(request.tone->tone)) return code;
        } else {
            if (const int code =
                    engine.FillDevelopFromImage(*request.develop_source, decoded, request.file->colorProfile))
                return code;
            // Released before DeriveSource makes the source, so that two full-size pictures are
            // held and not three.
            decoded.Empty();
            // The derived source is as large as the develop source; when it could not be made at
            // all, memory ran short: the user is told so, not of an unknown error.
            if (!engine.DeriveSource(*request.source, request.tone->tone, *request.develop_source,
                                     request.file->hdr != 0))
                return request.source->IsValid(true) ? -1 : ImageFile::ERR_NOT_ENOUGH_MEMORY;
        }
        decoded.Empty();
    }

    step = 4;
    SetProgressStep(step);
    double* const luma = &request.tone->luminance_noise;
    double* const chroma = &request.tone->color_noise;
    // The noise is read from whatever holds pixels: the source for raw files, whose develop source
    // has only its size so far, the sampled rows kept by early, or the filled develop source.
    if (raw) {
        engine.EstimateNoise(*request.source, &request.tone->tone, luma, chroma);
    } else if (early.Started()) {
        early.EstimateNoise(luma, chroma);
    } else {
        engine.EstimateNoise(*request.develop_source, nullptr, luma, chroma);
        CImageDataInfo& develop = *request.develop_source;
        // The estimate is the last reader of these rows here, so their memory is handed back. The
        // caller should not count on pixels in the develop source on any of the three paths.
        platform::imaging::ReleasePages(develop.GetPixels(), size_t(develop.stride) * size_t(develop.height));
    }

    step = 5;
    SetProgressStep(step);
    // The copy is written, so a failure is a write error, not a fault of the photo's metadata.
    if (!engine.CopyFile(request.path, metadata_path_)) return ImageFile::ERR_WRITE_IMAGE_DATA;
    return ImageFile::ERR_NONE;
}

void CWorkThread::OnFeatherRegion(FEATHER_REQUEST* request) {
    DoneOnExit done;
    if (!request || !request->source || !request->target) return;
    try {
        request->source->Feather(*request->target, request->radius, request->grow != 0, OnImageProcessProgress);
    } catch (...) {
    }
}

void CWorkThread::OnReadFileInfo(FILE_INFO_REQUEST* request) {
    DoneOnExit done;
    if (!request || !request->names || !request->records) return;
    std::vector<ImageFile::IMAGE_FILE_DATA>& records = *request->records;
    const std::vector<std::wstring>& names = *request->names;
    // One damaged file among many must not cost the user the others: every file is
    // read, the failures are listed with their reasons.
    records.clear();
    records.reserve(names.size());
    request->failures.clear();
    request->error.clear();
    const int total = static_cast<int>(names.size());
    for (int i = 0; i < total; ++i) {
        // The record is filled in place and removed again on failure, so records holds the
        // successes in order and its indices can differ from those of names. With a, b, c and a
        // damaged b, records holds a and c.
        records.emplace_back();
        int code = -1;
        try {
            code = Engine().ReadFileInfo(records.back(), names[i]);
        } catch (...) {
        }
        if (code != 0) {
            records.pop_back();
            request->failures.push_back({names[i], code});
            if (!request->error.empty()) request->error += L"\r\n";
            request->error += names[i] + L": " + GetFileErrorText(code, true);
        }
        // Failed files count as well, so the position reaches the total.
        SetProgressPosition(i + 1, total);
    }
}

void CWorkThread::FeatherRegion(const CSelectedRegion& source, CSelectedRegion& target, double radius, bool grow,
                                CWorkerWait& waiter) {
    // Lives on this stack frame while the worker holds its address, so it is valid only until
    // RunOnWorker returns.
    FEATHER_REQUEST request;
    request.source = &source;
    request.target = &target;
    request.radius = radius;
    request.grow = grow ? 1 : 0;
    waiter.RunOnWorker(*this, WM_LV_WORKER_FEATHER_REGION, 0, &request, 1, kRequestWaitMs);
}

}  // namespace LVCTRL
