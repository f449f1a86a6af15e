/*
 * Keeps one open photo with its edit history and the images derived from it. OpenImageFile loads
 * on the worker and starts the history; later edits add records, ApplyImageOperation replaces the
 * pixels, and StepHistory moves among the records. After such a step SyncBridge hands the
 * history's current state to the rendering bridge, and the UI gets a mask of what changed. The
 * develop source is derived from the working image and must follow each change of it, by turning,
 * by patching an area or by a full rebuild. An edit_step of -1 means that no photo is open.
 */
#include "app/document/document.h"

#include <unistd.h>

#include <algorithm>
#include <cwctype>
#include <vector>

#include "app/jobs/progress_state.h"
#include "app/render/white_balance.h"
#include "app/jobs/work_thread.h"
#include "app/jobs/worker_engine.h"
#include "editor/history_operations.h"
#include "imageprocess/builtin_profiles.h"
#include "imageprocess/copy_blend.h"
#include "imageprocess/geometry.h"
#include "imageprocess/rotate.h"
#include "platform/base/text_bytes.h"
#include "platform/imaging/pixel_format.h"
#include "ui/framework/file_dialogs.h"
#include "ui/framework/file_helpers.h"
#include "utils/dictionary.h"
#include "watermark/render/image_cache.h"

namespace LVCTRL {

namespace {

constexpr UINT kAllFormats = FORMAT_MASK_JPEG | FORMAT_MASK_TIFF | FORMAT_MASK_HEIF | FORMAT_MASK_PNG |
                             FORMAT_MASK_BMP | FORMAT_MASK_CAMERARAW;

// The history step that switches black and white (the panels then reload).
constexpr int kBlackAndWhiteOperation = 38;

std::wstring Text(const wchar_t* key) { return localization::dictionary::LookupText(key); }

// The extension from the last dot of the file name, lower case with the dot; empty for none.
std::wstring LowerExtension(const std::wstring& path) {
    const size_t slash = path.find_last_of(L'/');
    const size_t dot = path.find_last_of(L'.');
    // A dot left of the last slash belongs to a folder: /a.b/photo has no extension.
    if (dot == std::wstring::npos || (slash != std::wstring::npos && dot < slash)) return {};
    std::wstring ext = path.substr(dot);
    for (wchar_t& c : ext) c = static_cast<wchar_t>(std::towlower(c));
    return ext;
}

// Gives "+5" for 5, "0" for 0 and "-3" for -3.
std::wstring SignedNumber(int value) { return (value > 0 ? L"+" : L"") + std::to_wstring(value); }

}  // namespace

bool IsImage(const std::shared_ptr<CImageDataInfo>& image) { return image && image->IsValid(true); }

CEditorDocument::CEditorDocument(IDocumentUi& ui, EditorSettings& settings) : ui_(ui), settings_(settings) {
    ImageFile::CreateMetadataModifyItems(metadata_edits);
    // The callback captures this document and uses its bridge, so the history must not call it
    // after the document is gone. The target is created at the preview's size first; if that
    // fails, nothing is rendered.
    history.SetPreviewRenderer([this](CImageDataInfo& target, const CImageDataInfo& preview,
                                      const GlobalAdjustments& adjustments) {
        return target.Create(preview.width, preview.height, preview.channels, preview.bytes_per_channel) &&
               bridge.ComputeDevelopImage(target, preview, &adjustments, nullptr, 0, nullptr, 1.0, 0, 0);
    });
    wm_history.SetMaxCount(30);
    WatermarkFrame::WFSetApplicationHistory(&wm_history);
}

CEditorDocument::~CEditorDocument() {
    // The application-wide pointer is cleared only while it still names this document's history,
    // so one registered later by another document stays in place.
    if (WatermarkFrame::WFApplicationHistory() == &wm_history) WatermarkFrame::WFSetApplicationHistory(nullptr);
    ImageFile::DeleteMetadataModifyItems(metadata_edits);
}

// "/a/b.jpg" gives "/a"; a path without a slash and a file directly under the root both give an
// empty text.
std::wstring CEditorDocument::FolderOfPath(const std::wstring& path) {
    const size_t slash = path.find_last_of(L'/');
    return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash);
}

std::wstring CEditorDocument::TitleOfPath(const std::wstring& path) {
    const size_t slash = path.find_last_of(L'/');
    std::wstring name = slash == std::wstring::npos ? path : path.substr(slash + 1);
    const size_t dot = name.find_last_of(L'.');
    // Only the last extension goes, so a.tar.gz becomes a.tar; a name whose only dot comes first,
    // such as .photo, is kept whole.
    if (dot != std::wstring::npos && dot > 0) name.resize(dot);
    return name;
}

bool CEditorDocument::HasSixteenBitChannels(const GUID& pixel_format) {
    const platform::imaging::PixelFormatInfo* info = platform::imaging::FindPixelFormat(pixel_format);
    // A format that is not found counts as eight bits, and deeper ones than sixteen count as
    // sixteen.
    return info && info->bits_per_sample >= 16;
}

bool CEditorDocument::IsSupportedExtension(const std::wstring& path) {
    const std::wstring ext = LowerExtension(path);
    // A path without an extension, or one that ends in a bare dot, is refused before the list is
    // built.
    if (ext.size() < 2) return false;
    std::vector<std::wstring> list;
    FillExtensionList(list, kAllFormats);
    return std::find(list.begin(), list.end(), ext) != list.end();
}

void CEditorDocument::SetModified(bool on) {
    // The UI is told of a real change only, so callers may set the flag after every step.
    if (modified == on) return;
    modified = on;
    ui_.DocumentChanged(DOC_CHANGE_CAPTION);
}

// Reads history.current_state, so it has to be called after the history has moved or gained a
// record, not before.
void CEditorDocument::SyncBridge() {
    const EDIT_STATE& state = history.current_state;
    bridge.SetMasks(state.masks, state.current_mask, state.effect_flag != 0);
    bridge.SetToneRecord(state.develop);
    bridge.SetEditStep(edit_step);
}

// ---- life ----

bool CEditorDocument::ConfirmDiscard() {
    if (!modified) return true;
    const int answer = ui_.MessageBox(Text(L"IDS_MSG_UNSAVE_WARNING"), MB_YESNOCANCEL | MB_ICONQUESTION, nullptr);
    if (answer == IDCANCEL) return false;
    if (answer == IDYES) {
        SaveImageCommand();
        // The save command returns no result; a flag that is still set means the photo was not
        // saved, and the caller must then keep it.
        if (modified) return false;
    }
    return true;
}

bool CEditorDocument::OpenImageFile(const std::wstring& given) {
    if (!ConfirmDiscard()) return false;
    std::wstring path = given;
    if (path.empty()) {
        if (!ui_.ChooseOpenFile(path, settings_.lastOpenPath) || path.empty()) return false;
    } else if (!IsSupportedExtension(path)) {
        ui_.MessageBox(Text(L"IDS_MSG_FILE_FORMAT_NOT_SUPPORT"), MB_OK | MB_ICONINFORMATION, nullptr);
        return false;
    }
    // Up to here a cancelled choice or a refused extension leaves the current photo untouched.
    // From here on it is gone, even when the new file fails to load.
    CloseImage();
    settings_.lastOpenPath = FolderOfPath(path);

    file.Reset();
    DEVELOP_BLOCK tone;
    auto source = std::make_shared<CImageDataInfo>();
    auto develop = std::make_shared<CImageDataInfo>();
    LOAD_IMAGE_REQUEST request;
    request.path = path.c_str();
    request.file = &file;
    request.tone = &tone;
    request.source = source.get();
    request.develop_source = develop.get();
    request.result = -1;
    // Only a run that returns true and leaves result at 0 counts as loaded; a run that returns
    // false is a failure whatever result holds.
    if (!ui_.RunOnWorker(WM_LV_WORKER_LOAD_IMAGE, 0, &request, 5, kLoadWaitMs)) request.result = -1;
    if (request.result != 0) {
        file.Reset();
        const std::wstring text = GetFileErrorText(request.result, true);
        if (!text.empty()) ui_.MessageBox(text, MB_OK | MB_ICONERROR, nullptr);
        ui_.DocumentChanged(DOC_CHANGE_IMAGES | DOC_CHANGE_CAPTION);
        return false;
    }
    ui_.AddToRecentFiles(path);
    file.path = path;
    title = TitleOfPath(path);
    file.displayTexts.tags[256] = std::to_wstring(develop->width);
    file.displayTexts.tags[257] = std::to_wstring(develop->height);

    // Made before develop_source and the opened_ members are set, so when memory runs out they are
    // still empty, as CloseImage left them.
    auto preview = std::make_shared<CImageDataInfo>();
    if (!ImageProcess::MakeHistogramPreview(*preview, *source)) {
        file.Reset();
        ui_.MessageBox(GetFileErrorText(ImageFile::ERR_NOT_ENOUGH_MEMORY, true), MB_OK | MB_ICONERROR, nullptr);
        ui_.DocumentChanged(DOC_CHANGE_IMAGES | DOC_CHANGE_CAPTION);
        return false;
    }
    develop_source = develop;
    // A weak reference, which FillOpenedDevelop has to lock: it does not keep the opened pixels
    // alive by itself.
    opened_image_ = source;
    opened_develop_ = develop;
    // The loader's develop image counts as unfilled until FillOpenedDevelop has computed it, which
    // happens on first need.
    opened_develop_unfilled_ = true;
    opened_tone_ = tone.tone;
    bridge.SetToneRecord(tone);
    bridge.ImageChanged();
    const int bit_depth = HasSixteenBitChannels(file.pixelFormat) ? 16 : 8;
    history.StartWithImage(source, preview, tone, file.resolution, bit_depth);
    // The watermark design carries over to the next photo: its start row holds it as is.
    wm_history.AddRecord(WatermarkFrame::WF_OP_START, std::wstring());
    // The editable settings start as a copy of the first record's, so the panels and the history
    // begin with equal values.
    settings = *history.current_state.settings;
    working_mask = RegionalAdjustments();
    modified = false;
    saved_over = false;
    previous_step = -1;
    edit_step = 0;
    SyncBridge();
    ui_.DocumentChanged(DOC_CHANGE_IMAGES | DOC_CHANGE_CAPTION | DOC_CHANGE_HISTORY | DOC_CHANGE_SETTINGS |
                        DOC_CHANGE_LAYOUT | DOC_CHANGE_HISTOGRAM);
    return true;
}

void CEditorDocument::CloseImage() {
    // The windows and their reduction threads read these until they hear that the
    // photo is gone: they are freed only after that.
    const std::shared_ptr<CImageDataInfo> shown[] = {develop_source, history.current_state.working_image,
                                                     history.current_state.before_image};
    // The tools are switched off first, while the photo and its masks still exist.
    ui_.SwitchOffTools();
    bridge.ClearScaledMaskCache();
    settings.Reset();
    {
        life_lock hold(&working_mask);
        working_mask = RegionalAdjustments();
    }
    history.Reset();
    WatermarkFrame::WFEditorImageCache().Clear();
    develop_source.reset();
    opened_develop_.reset();
    opened_develop_unfilled_ = false;
    opened_tone_ = RAW_TONE_DATA();
    opened_image_.reset();
    small_copy_.reset();
    bridge.SetMasks({}, 0, true);
    bridge.SetMaskOverlay(1);
    bridge.ImageChanged();
    if (!metadata_path.empty()) ::unlink(platform::BytesFromWide(metadata_path).c_str());
    title.clear();
    file.Reset();
    // Taken before edit_step is reset: closing when no photo was open sends no change notice.
    const bool was_open = edit_step >= 0;
    edit_step = previous_step = -1;
    bridge.SetEditStep(-1);
    modified = false;
    if (was_open)
        ui_.DocumentChanged(DOC_CHANGE_IMAGES | DOC_CHANGE_CAPTION | DOC_CHANGE_HISTORY | DOC_CHANGE_SETTINGS |
                            DOC_CHANGE_LAYOUT | DOC_CHANGE_HISTOGRAM);
}

// Returns the step that was current before the call, whether or not the switch took place. Step -1
// closes the photo without asking, so unsaved edits must be dealt with before; the current step
// and values below -1 are ignored.
int CEditorDocument::SwitchEditStep(int step) {
    const int before = edit_step;
    if (step == edit_step || step < -1) return before;
    if (step == -1) {
        CloseImage();
        return before;
    }
    if (edit_step < 0) return before;  // no photo: nothing to switch
    ui_.SwitchOffTools();
    previous_step = edit_step;
    edit_step = step;
    bridge.SetEditStep(step);
    ui_.DocumentChanged(DOC_CHANGE_LAYOUT);
    return before;
}

// ---- history ----

void CEditorDocument::RefreshHistograms() {
    EDIT_STATE& state = history.current_state;
    // Without a valid preview the old histograms stay, but the UI is still told to draw them.
    if (state.preview_image && state.preview_image->IsValid(true))
        bridge.ComputeDevelopHistograms(*state.preview_image, state.histogram1, state.histogram2);
    ui_.DocumentChanged(DOC_CHANGE_HISTOGRAM);
}

void CEditorDocument::AddGlobalHistoryStep(int operation, const std::wstring& text) {
    if (!IsOpen()) return;
    // The histograms go into current_state first, so the state is up to date when the history adds
    // its record.
    RefreshHistograms();
    history.AddGlobalSettingsRecord(operation, settings, text);
    SyncBridge();
    SetModified(true);
    ui_.DocumentChanged(DOC_CHANGE_HISTORY |
                        (operation == kBlackAndWhiteOperation ? DOC_CHANGE_SETTINGS : 0u));
}

void CEditorDocument::AddRegionalHistoryStep(int operation, const std::wstring& text) {
    if (!IsOpen()) return;
    // The history reports no result for a regional step, so the current record is compared before
    // and after. The same record means that nothing was added, and the document must not be marked
    // as modified.
    const CHistoryRecord* before = history.GetRecord(history.GetCurrentIndex());
    RefreshHistograms();
    history.AddRegionalSettingsRecord(operation, working_mask, text);
    if (history.GetRecord(history.GetCurrentIndex()) == before) return;  // no current mask: no step
    SyncBridge();
    SetModified(true);
    ui_.DocumentChanged(DOC_CHANGE_HISTORY |
                        (operation == HISTORY_APPLY_REGIONAL_PRESET ? DOC_CHANGE_SETTINGS | DOC_CHANGE_MASKS : 0u));
}

void CEditorDocument::AddWhiteBalanceHistoryStep(int operation) {
    // The row's text shows both values with their signs, for example "+5, -3".
    AddGlobalHistoryStep(operation, SignedNumber(settings.temp) + L", " + SignedNumber(settings.tint));
}

// Makes sure the develop source holds finished pixels. Only the image from the loader can be
// unfilled; the ones made later by a rebuild, a patch or a turn are complete when they are put in
// place.
bool CEditorDocument::EnsureDevelopSource() {
    return IsImage(develop_source) && (develop_source != opened_develop_ || FillOpenedDevelop());
}

bool CEditorDocument::DevelopSourceUnfilled() const {
    return develop_source == opened_develop_ && opened_develop_unfilled_;
}

// Fills the opened develop image in place, so a develop_source that points to the same image is
// filled with it. It needs the opened pixels and fails once they have been freed. The flag is
// cleared only on success, so a failed fill is tried again at the next call.
bool CEditorDocument::FillOpenedDevelop() const {
    if (!opened_develop_unfilled_) return true;
    const std::shared_ptr<CImageDataInfo> opened = opened_image_.lock();
    if (!IsImage(opened) || !opened_develop_ ||
        CWorkerEngine().FillDevelopFromRaw(*opened_develop_, *opened, opened_tone_) != 0)
        return false;
    opened_develop_unfilled_ = false;
    return true;
}

// Derives the develop source anew from the working image. The new image replaces the old one only
// when it is complete; on failure the old one stays and the caller has to react, as
// ApplyImageOperation does by taking its step back.
bool CEditorDocument::RebuildDevelopSource() {
    const std::shared_ptr<CImageDataInfo>& edited = history.current_state.working_image;
    if (!IsImage(edited)) return false;
    // Back at the opened pixels the loader's own develop source is exact; the tone
    // tables only approximate it.
    if (edited == opened_image_.lock() && opened_develop_) {
        develop_source = opened_develop_;
        bridge.ImageChanged();
        return true;
    }
    auto develop = std::make_shared<CImageDataInfo>();
    if (CWorkerEngine().FillDevelopFromRaw(*develop, *edited, history.current_state.develop.tone) != 0) return false;
    develop_source = std::move(develop);
    bridge.ImageChanged();
    return true;
}

// Recomputes only the changed rectangle, which works as long as the edit kept the image's size.
// False tells the caller to rebuild the whole image instead.
bool CEditorDocument::RefreshDevelopArea(const RECT& area) {
    const std::shared_ptr<CImageDataInfo>& edited = history.current_state.working_image;
    // An unfilled develop source is made anew for the edited image instead.
    if (!IsImage(develop_source) || DevelopSourceUnfilled() || !IsImage(edited) ||
        develop_source->width != edited->width || develop_source->height != edited->height)
        return false;
    CImageDataInfo part;
    if (CWorkerEngine::FillDevelopArea(part, *edited, history.current_state.develop.tone, area) != 0) return false;
    // The patch goes into a copy: develop_source may be the very image that opened_develop_ keeps
    // for the way back to the opened photo, and that one must not change.
    auto develop = std::make_shared<CImageDataInfo>();
    develop->CopyFrom(*develop_source);
    // CopyFrom's outcome is judged by the copy itself, which has to be valid before the part is
    // written at the area's corner.
    if (!develop->IsValid(true) ||
        !ImageProcess::CopyImageRect(part, *develop, area.left, area.top, 0, 0, part.width, part.height))
        return false;
    develop_source = std::move(develop);
    bridge.ImageChanged();
    return true;
}

bool CEditorDocument::TransformDevelopSource(int operation, bool inverse) {
    if (!IsImage(develop_source) || DevelopSourceUnfilled()) return false;
    auto out = std::make_shared<CImageDataInfo>();
    bool ok = false;
    switch (operation) {
    case IMGOP_ROTATE_RIGHT:
    case IMGOP_ROTATE_LEFT:
        // The flag is true for a right turn. Undoing swaps the direction: a left turn with inverse
        // set gives false != true, which is a right turn.
        ok = ImageProcess::RotateImage90(*develop_source, *out, (operation == IMGOP_ROTATE_RIGHT) != inverse, nullptr);
        break;
    case IMGOP_FLIP_HORIZONTAL:
    case IMGOP_FLIP_VERTICAL:
        // A flip undoes itself, so inverse plays no part here. It works in place and therefore on
        // a copy.
        out->CopyFrom(*develop_source);
        ok = out->IsValid(true) &&
             ImageProcess::FlipImage(*out, operation == IMGOP_FLIP_HORIZONTAL ? ImageProcess::FLIP_LEFT_RIGHT
                                                                            : ImageProcess::FLIP_TOP_BOTTOM,
                                     nullptr);
        break;
    default:
        break;
    }
    if (!ok) return false;
    develop_source = std::move(out);
    bridge.ImageChanged();
    return true;
}

bool CEditorDocument::FollowWithDevelopSource(int64_t from, int64_t to) {
    // The develop source maps each pixel on its own, so turning or flipping it gives the
    // same pixels as developing the turned image again, and much faster.
    std::vector<std::pair<int, bool>> steps;
    // Collects a record's turn or flip. Records without image content are passed over; one that
    // changed the pixels in another way returns false, since the develop source cannot follow it.
    // The range test relies on the four turn and flip codes lying next to each other.
    const auto image_step = [&](int64_t index, bool inverse) {
        const auto* record = static_cast<const CHistoryRecord*>(history.GetItem(index));
        if (!record || !(record->content & (HISTORY_CONTENT_BEFORE | HISTORY_CONTENT_WORKING))) return true;
        if (record->operation < IMGOP_ROTATE_RIGHT || record->operation > IMGOP_FLIP_VERTICAL) return false;
        steps.emplace_back(record->operation, inverse);
        return true;
    };
    // Going back from 5 to 3 undoes records 5 and 4 in that order; going forward from 3 to 5
    // applies 4 and 5. Of the two loops at most one runs.
    for (int64_t k = from; k > to; --k)
        if (!image_step(k, true)) return false;
    for (int64_t k = from + 1; k <= to; ++k)
        if (!image_step(k, false)) return false;
    // Nothing is transformed until all records have been accepted. If a transform still fails
    // midway, the source is left partly turned, and the false result makes StepHistory rebuild it.
    for (const auto& [operation, inverse] : steps)
        if (!TransformDevelopSource(operation, inverse)) return false;
    return true;
}

void CEditorDocument::StepWatermarkHistory(int64_t n) {
    WatermarkFrame::CHistory& h = wm_history;
    const int64_t count = h.GetCount(), current = h.GetCurrentIndex();
    // Here too -1 means undo, -2 redo and 0 or more a row. A start row alone offers nothing to
    // move to, and steps past either end are dropped.
    if (count < 2 || n < -2 || (n == -1 && current <= 0) || (n == -2 && current + 1 >= count) || n >= count) return;
    const bool moved = n == -1 ? h.Undo() : n == -2 ? h.Redo() : h.SelectRecord(n);
    if (!moved) return;
    SetModified(true);
    ui_.DocumentChanged(DOC_CHANGE_HISTORY | DOC_CHANGE_WATERMARK);
}

// Moves in the history of the current edit step: -1 undoes, -2 redoes, and 0 or more selects that
// row. Step 2 has the watermark's own history; the other steps share the photo's.
void CEditorDocument::StepHistory(int64_t n) {
    if (!IsOpen()) return;
    if (edit_step == 2) return StepWatermarkHistory(n);
    const int64_t count = history.GetCount(), current = history.GetCurrentIndex();
    if (count < 2) return;
    if (n == -1 && (current == -1 || current == 0)) return;
    if (n == -2 && current + 1 >= count) return;
    if (n >= 0 && n >= count) return;
    if (n < -2) return;
    // Asked only after the range checks, so that a request with nowhere to go does not make the
    // user leave a tool.
    if (edit_step == 0 && !ui_.LeaveToolsForHistory()) return;
    const CImageDataInfo* edited_before = history.current_state.working_image.get();
    const int64_t from = current;
    const bool moved = n == -1 ? history.Undo() : n == -2 ? history.Redo() : history.SelectRecord(n);
    if (!moved) {
        // The history stayed on the record shown; the list's row goes back to it.
        if (history.LastStepLost()) {
            ui_.MessageBox(Text(L"IDS_MSG_HISTORY_STEP_LOST"), MB_OK | MB_ICONERROR, nullptr);
            ui_.DocumentChanged(DOC_CHANGE_HISTORY);
        }
        return;
    }
    EDIT_STATE& state = history.current_state;
    // The document edits its own copies of the settings and the mask; both must be loaded from the
    // record reached, or the next edit would start from the values of the step just left.
    if (state.settings) settings = *state.settings;
    LoadWorkingMask();
    unsigned changes = DOC_CHANGE_HISTORY | DOC_CHANGE_SETTINGS | DOC_CHANGE_HISTOGRAM | DOC_CHANGE_HISTORY_MOVE;
    // A different working image means the move crossed a change of pixels, so the develop source
    // has to follow. Moves among settings records keep the same image and skip this costly part.
    if (state.working_image.get() != edited_before) {
        if (!FollowWithDevelopSource(from, history.GetCurrentIndex())) RebuildDevelopSource();
        changes |= DOC_CHANGE_IMAGES;
    }
    SyncBridge();
    bridge.ClearScaledMaskCache();
    SetModified(true);
    ui_.DocumentChanged(changes);
}

double ResolutionPerInch(const RESIZE_PARAMS& params) {
    // Unit 4 is converted from centimetres to inches: 100 becomes 254. Values in other units pass
    // unchanged.
    return params.resolution_unit == 4 ? params.resolution * 2.54 : params.resolution;
}

bool CEditorDocument::ApplyImageOperation(int operation) {
    IMAGE_OPERATION_REQUEST request;
    request.operation = operation;
    return ApplyImageOperation(request);
}

bool CEditorDocument::ApplyImageOperation(IMAGE_OPERATION_REQUEST& request) {
    if (!IsOpen()) return false;
    EDIT_STATE& state = history.current_state;
    const int operation = request.operation;
    // When the state has no separate before image, the working image serves for both.
    request.before = state.before_image ? state.before_image : state.working_image;
    request.edited = state.working_image;
    request.masks = state.masks;
    request.resolution = state.resolution;  // per inch
    request.resolution_unit = 8;
    ui_.RunOnWorker(WM_LV_WORKER_APPLY_OPERATION, 0, &request, ImageOperationSteps(operation, state.masks.size()),
                    kRequestWaitMs);
    // The worker's return value is not used; the result images decide. One of the two is enough,
    // and when both are missing the history stays as it was, with a message only for a shortage of
    // memory.
    if (!IsImage(request.new_before) && !IsImage(request.new_edited)) {
        if (request.short_of_memory)
            ui_.MessageBox(GetFileErrorText(ImageFile::ERR_NOT_ENOUGH_MEMORY, false), MB_OK | MB_ICONERROR, nullptr);
        return false;
    }
    history.AddImageRecord(operation, request.new_before, request.new_edited, request.new_preview, request.histogram1,
                           request.histogram2, request.regions);
    if (CHistoryRecord* record = history.GetRecord(history.GetCurrentIndex())) {
        record->description = request.history_text;
        // A resize that sets a resolution gives the image that resolution.
        if (operation == IMGOP_RESIZE && request.resize.set_resolution)
            record->state.resolution = history.current_state.resolution = ResolutionPerInch(request.resize);
    }
    const RECT& area = request.changed;
    // A non-empty changed area means an edit within the same size, so only that part is redone.
    // Otherwise a turn or flip is repeated on the develop source. Operations that neither way can
    // handle, such as a resize, fall through to the full rebuild.
    const bool refreshed = area.right > area.left && area.bottom > area.top ? RefreshDevelopArea(area)
                                                                             : TransformDevelopSource(operation, false);
    if (!refreshed && !RebuildDevelopSource()) {
        // Without the new image's develop source the window and the tools would go on with
        // the old image's pixels and size: the step is taken back and the user told.
        history.Undo();
        // Undo alone would leave the failed step in the list, where a redo could bring it back.
        history.DiscardRedo();
        ui_.MessageBox(GetFileErrorText(ImageFile::ERR_NOT_ENOUGH_MEMORY, false), MB_OK | MB_ICONERROR, nullptr);
        ui_.DocumentChanged(DOC_CHANGE_HISTORY);
        return false;
    }
    SyncBridge();
    bridge.ClearScaledMaskCache();
    SetModified(true);
    ui_.DocumentChanged(DOC_CHANGE_IMAGES | DOC_CHANGE_HISTORY | DOC_CHANGE_HISTOGRAM);
    return true;
}

// Estimates from a small copy of the opened photo, not of the edited one, so earlier edits do not
// alter the result. The copy is made on the first call, which may have to fill the opened develop
// image, and is kept until the photo is closed.
bool CEditorDocument::AutoWhiteBalanceValues(int& temperature, int& tint) const {
    double color[3];
    if (!small_copy_ && opened_develop_ && FillOpenedDevelop()) {
        auto copy = std::make_shared<CImageDataInfo>();
        if (ImageProcess::MakeHistogramPreview(*copy, *opened_develop_)) small_copy_ = std::move(copy);
    }
    if (!small_copy_ || !EstimateWhiteColor(color, *small_copy_, nullptr, nullptr)) return false;
    AutoWhiteBalance(color, temperature, tint);
    return true;
}

bool CEditorDocument::ApplyAutoWhiteBalance() {
    if (!IsOpen() || !(settings.flags & ADJUST_GROUP_BASIC)) return false;
    int temperature = 0, tint = 0;
    if (!AutoWhiteBalanceValues(temperature, tint)) return false;
    // Values that are already set add no history step, so pressing the button again changes
    // nothing.
    if (temperature == settings.temp && tint == settings.tint) return false;
    {
        life_lock hold(&settings);
        settings.temp = temperature;
        settings.tint = tint;
    }
    // Has to follow the assignment above, because the record and its text are both made from
    // settings.
    AddWhiteBalanceHistoryStep(HISTORY_WHITEBALANCE_AUTO);
    ui_.DocumentChanged(DOC_CHANGE_SETTINGS);
    return true;
}

// ---- save ----

bool CEditorDocument::RenderOutputImage(CImageDataInfo& output, const SIZE* target,
                                        const WatermarkFrame::WF_SETTINGS* design,
                                        const WatermarkFrame::FILE_INFO* info, std::vector<std::wstring>* missing) {
    // This shared pointer keeps the source alive for the whole run, since the request carries only
    // a plain pointer to it.
    const std::shared_ptr<CImageDataInfo> source = history.current_state.working_image;
    if (!IsImage(source)) return false;
    fast_array<IntRect, 1> tiles;
    const int count = ComputeTileGridForMemory(tiles, source->width, source->height,
                                                             source->channels * source->bytes_per_channel);
    if (count <= 0) return false;
    RENDER_OUTPUT_REQUEST request;
    request.output = &output;
    request.source = source.get();
    request.tiles = &tiles;
    request.target_width = source->width;
    request.target_height = source->height;
    // The progress total: two steps for each tile, one more for a change of size and two for a
    // watermark. Six tiles with both give 12 + 1 + 2 = 15.
    int steps = 2 * count;
    // No target, a side that is not positive, or the source's own size all mean output at the
    // source's size.
    if (target && target->cx > 0 && target->cy > 0 &&
        (target->cx != source->width || target->cy != source->height)) {
        request.target_width = target->cx;
        request.target_height = target->cy;
        ++steps;
    }
    if (design) {
        request.watermark = design;
        request.file_info = info;
        steps += 2;
    }
    if (!ui_.RunOnWorker(WM_LV_WORKER_RENDER_OUTPUT, 0, &request, steps, kRequestWaitMs)) return false;
    // Handed over before the result is looked at, so the caller learns of missing pictures even
    // when the rendering failed.
    if (missing) *missing = std::move(request.missing_pictures);
    return request.result != 0;
}

}  // namespace LVCTRL
