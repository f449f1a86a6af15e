/*
 * Switches the retouching tools one at a time, turns what each produces into an operation request
 * for the host, and adds the marks of the active tool to the frames being rendered. Toggle is the
 * way in: it updates the preview bits, works the switch and does the extra steps that the clone
 * and liquify tools need. Clone strokes become operations as they end, while liquify gives up its
 * whole image when it is switched off. The UI thread owns the tools' lists of spots and eyes, and
 * render threads read copies of them guarded by marks_lock. Which marks a frame shows is decided
 * by the atomic bit set in previewing.
 */
#include "app/toolset/tool_set.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <mutex>
#include <thread>
#include <utility>

#include "app/document/image_jobs.h"
#include "app/settings/settings_record.h"
#include "app/toolset/tool_set_tools.h"
#include "develop/lens_vignetting.h"
#include "editor/panels/panel_tips.h"
#include "imageview/tools/tool_buttons.h"
#include "imageview/tools/tool_support.h"
#include "imageview/tools/tool_switch.h"
#include "ui/framework/message_box.h"
#include "ui/framework/theme_colors.h"
#include "utils/dictionary.h"

namespace LVCTRL {

// Tool and panel point at each other, which holds because both are members of one object. Copying
// that object would leave the copies pointing at the old pair.
CEditorToolSet::Tools::Tools() {
    clone_panel.tool = &clone;
    liquify_panel.tool = &liquify;
    clone.ownerWnd = &clone_panel;
    liquify.ownerWnd = &liquify_panel;
}

namespace {

// The retouching tools beyond the switch's own commands.
constexpr UINT kFirstTool = ID_LV_TOOL_CROP, kLastTool = ID_LV_TOOL_LIQUIFY;

// Gives each tool its own bit: kFirstTool gives 1, the command after it 2, the next 4. The command
// must be in the tool range, since a smaller one would wrap around in the unsigned subtraction.
uint32_t Bit(UINT command) { return 1u << (command - kFirstTool); }

using Eyes = std::vector<IMGWND_TOOL::CRedeyeTool::REDEYE>;

// Turns eyes in image coordinates into areas relative to a tile whose corner is at x, y of the
// scaled image, and percentages into fractions. With eye.x 400, width 40, scale 0.5 and x 150, the
// area starts at 50 and is 20 wide; a pupil of 60 becomes 0.6.
std::vector<ImageProcess::REDEYE_AREA> EyeAreas(const Eyes& eyes, double scale, int x, int y) {
    std::vector<ImageProcess::REDEYE_AREA> areas;
    for (const auto& eye : eyes) {
        ImageProcess::REDEYE_AREA a;
        a.left = eye.x * scale - x;
        a.top = eye.y * scale - y;
        a.width = eye.width * scale;
        a.height = eye.height * scale;
        a.pupil = eye.pupil * 0.01;
        a.darken = eye.darken * 0.01;
        areas.push_back(a);
    }
    return areas;
}

// Exact comparison is enough, because a spot is compared with an earlier copy of itself. A field
// added to the spot has to be compared here too, or a change to it alone would not reach the
// render threads.
bool SameSpot(const ImageProcess::BLEMISH& a, const ImageProcess::BLEMISH& b) {
    return a.x == b.x && a.y == b.y && a.source_x == b.source_x && a.source_y == b.source_y && a.radius == b.radius &&
           a.opacity == b.opacity;
}

bool SameEye(const IMGWND_TOOL::CRedeyeTool::REDEYE& a, const IMGWND_TOOL::CRedeyeTool::REDEYE& b) {
    return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height && a.pupil == b.pupil &&
           a.darken == b.darken;
}

// The spots as they fall on an image shown at `scale` (below 1 the places round to
// whole pixels).
std::vector<ImageProcess::BLEMISH> ScaledSpots(const std::vector<ImageProcess::BLEMISH>& spots, double scale) {
    std::vector<ImageProcess::BLEMISH> out = spots;
    // At full size and above the spots go back unchanged. Below it each coordinate is rounded by
    // itself: an x of 101 at scale 0.25 is 25.25 and lands on 25.
    if (scale >= 1.0) return out;
    for (ImageProcess::BLEMISH& s : out) {
        s.x = int(std::lround(s.x * scale));
        s.y = int(std::lround(s.y * scale));
        s.source_x = int(std::lround(s.source_x * scale));
        s.source_y = int(std::lround(s.source_y * scale));
        s.radius *= scale;
    }
    return out;
}

}  // namespace

// Joins the tools, their button strip and the switch to the host. The switch comes after the
// tools, so it is gone before the objects it points to. The callbacks and the switch hold this
// object's address, so it must stay in one place.
struct CEditorToolSet::Impl : IToolSwitchHost {
    IToolSetHost& host;
    Tools tools;
    CToolsPanel strip;
    CGlobalToolSwitch toggles{this};
    // The tools whose marks the previews show; cleared before a tool is switched off, so
    // the frame that closes it shows no marks of a cancelled tool.
    std::atomic<uint32_t> previewing{0};
    // While a clone job runs on the worker the tool's messages wait here, for the UI
    // thread to show once the job is done.
    bool clone_job = false;
    // Holds one key, with empty meaning none; a second message during the same job replaces the
    // first.
    std::wstring clone_message;
    // The blemish spots and red eyes as the render threads see them: copies the UI thread
    // makes after each input to those tools, while it alone edits the tools' own lists.
    std::mutex marks_lock;
    // A published list is never edited, only replaced by a new one, so a render that holds the old
    // list can finish with it. Both lists start empty and not null, which spares the readers a
    // null test.
    std::shared_ptr<const std::vector<ImageProcess::BLEMISH>> spots = std::make_shared<std::vector<ImageProcess::BLEMISH>>();
    std::shared_ptr<const Eyes> eyes = std::make_shared<Eyes>();
    // Taken at construction, so the tool set has to be created on the UI thread; Marks uses it to
    // tell that thread from the render threads.
    const std::thread::id ui_thread = std::this_thread::get_id();

    explicit Impl(IToolSetHost& h) : host(h) {
        tools.AddTo(toggles);
        toggles.SetTool(ID_LV_TOOL_CLONE, &tools.clone);
        toggles.SetTool(ID_LV_TOOL_LIQUIFY, &tools.liquify);
        // Marks can be changed through the tool on the image or through its panel, so all four
        // report to the same place.
        for (auto* edited : {&tools.blemish.edited, &tools.redeye.edited, &tools.blemish_panel.edited,
                             &tools.redeye_panel.edited})
            *edited = [this] { MarksEdited(); };
        // The waiting key is stored as a copy, so the text passed in need not outlive the call.
        tools.clone.show_message = [this](const wchar_t* key) {
            if (clone_job) clone_message = key;
            else ShowMessageBox(localization::dictionary::LookupText(key), MB_OK | MB_ICONINFORMATION, nullptr);
        };
        // Each finished stroke is one edit step.
        tools.clone.noticeCallback = [this](IImageWndTool* tool, int code, LPARAM) {
            if (code == IMGWND_TOOL::BRUSH_NOTICE_STROKE_END) RunImageOperation(IMGOP_CLONE_HEAL, tool);
        };
        // An ended stroke marks the document modified at once, although the edit step is recorded
        // only when the tool is switched off.
        tools.liquify.noticeCallback = [this](IImageWndTool*, int code, LPARAM) {
            if (code == IMGWND_TOOL::LIQUIFY_NOTICE_ENDED && tools.liquify.modified) host.MarkModified();
            if (code == IMGWND_TOOL::LIQUIFY_NOTICE_ENDED || code == IMGWND_TOOL::LIQUIFY_NOTICE_STATE)
                host.ToolStateChanged();
        };
        AddToolButtons(
            strip, kGlobalToolButtons, 0, [this](UINT command) { return PanelOf(command); },
            [](const TOOL_BUTTON& button) { return ShortcutTip(button.shortcut, button.tip_key); });
    }

    // The clone and liquify panels are answered here and the other commands are passed on to the
    // shared lookup.
    CSubPanel* PanelOf(UINT command) {
        switch (command) {
        case ID_LV_TOOL_CLONE: return &tools.clone_panel;
        case ID_LV_TOOL_LIQUIFY: return &tools.liquify_panel;
        default: return tools.PanelOf(command);
        }
    }

    // ---- IToolSwitchHost ----
    CImageWnd* GetMainImageWnd() override { return host.MainImageWnd(); }
    CToolsPanel* GetToolsPanel() override { return strip.m_hWnd ? &strip : nullptr; }
    void ForceSingleView(int on) override { host.ForceSingleView(on); }
    // Fills only the fields its operation uses and sends the request to the host; an operation not
    // listed returns before the host is called. The clone message handling relies on the host
    // returning once the job is done, because the flag is cleared right after the call.
    void RunImageOperation(int operation, IImageWndTool*) override {
        IMAGE_OPERATION_REQUEST request;
        request.operation = operation;
        switch (operation) {
        case IMGOP_CROP: request.crop = tools.crop.crop_rect; break;
        case IMGOP_STRAIGHTEN:
            request.angle = tools.straighten.angle;
            request.auto_crop = tools.straighten.auto_crop != 0;
            // The array starts at entry 18, so entry 22 is at index 4.
            request.fill = GetThemeColorTable().gdi18_22[22 - 18];
            break;
        case IMGOP_LENS:
            request.lens = tools.lens.GetParams();
            tools.lens.GetVignetting(&request.vignetting_amount, &request.vignetting_range);
            break;
        // The correction covers the full image, so the scale is 1 and the origin 0; the places
        // stay as they are and only the percentages are converted.
        case IMGOP_REDEYE: request.eyes = EyeAreas(tools.redeye.eyes, 1.0, 0, 0); break;
        case IMGOP_BLEMISH: request.spots = tools.blemish.spots; break;
        case IMGOP_CLONE_HEAL:
            // The stroke is applied when the host runs this function, not when the request is
            // made, so the tool must still hold it then. The result is false only when the stroke
            // changed nothing.
            request.clone_stroke = [this](const CImageDataInfo& image, CImageDataInfo& copy, RECT& changed) {
                return tools.clone.ApplyStroke(image, copy, &changed) != IMGWND_TOOL::CloneResult::Nothing;
            };
            break;
        case IMGOP_LIQUIFY: {
            // The tool gives its finished image up; it makes a new one when it comes on.
            auto image = std::make_shared<CImageDataInfo>();
            // Swapping moves the pixels without copying them and leaves the tool holding the new,
            // empty image.
            image->Swap(tools.liquify.WorkingImage());
            request.liquified = std::move(image);
            break;
        }
        default: return;
        }
        clone_job = operation == IMGOP_CLONE_HEAL;
        host.RunImageOperation(request);
        clone_job = false;
        if (!clone_message.empty()) {
            // The key is taken out before the message is shown, so anything that runs while the
            // box is open finds none waiting. The flag is already off, so this call opens the box
            // instead of storing the key again.
            const std::wstring key = std::exchange(clone_message, std::wstring());
            tools.clone.show_message(key.c_str());
        }
    }

    // The clone tool starts with an empty canvas that strokes can paint.
    void PrepareClone() {
        IMGWND_TOOL::CCloneTool& clone = tools.clone;
        IMGWND_TOOL::CBrushTool::CANVASDATA* d = clone.GetCanvasData();
        // Remakes the canvas only when it is missing or still carries paint from an earlier
        // stroke; a valid, unpainted one is kept.
        if (d->painted || !d->canvas.IsValid()) {
            d->painted = 0;
            clone.SetEditRegion(d->edit_region, 1);
        }
        if (clone.imageWnd) clone.UpdateBrushSize();
    }

    // Liquify off: unless cancelled, its strokes become one edit step.
    void FinishLiquify(bool apply) {
        // The operation must come first because it takes the working image. On the cancelled path
        // nothing has taken it, and emptying it below discards the strokes.
        if (apply) RunImageOperation(IMGOP_LIQUIFY, &tools.liquify);
        tools.liquify.modified = 0;
        tools.liquify.WorkingImage().Empty();
    }

    // ---- previews ----
    // The render threads' copies follow the tools; true when they changed.
    bool SyncMarks() {
        // The published lists are read here without the lock because only the UI thread, which
        // runs this, replaces them. Comparing both ends of each range also catches an added or
        // removed mark.
        const bool spots_changed = !std::equal(spots->begin(), spots->end(), tools.blemish.spots.begin(),
                                               tools.blemish.spots.end(), SameSpot);
        const bool eyes_changed = !std::equal(eyes->begin(), eyes->end(), tools.redeye.eyes.begin(),
                                              tools.redeye.eyes.end(), SameEye);
        if (!spots_changed && !eyes_changed) return false;
        // Both copies are made before the lock is taken, so a render waits only for two pointers
        // to change and not for the lists to be copied.
        auto new_spots = std::make_shared<const std::vector<ImageProcess::BLEMISH>>(tools.blemish.spots);
        auto new_eyes = std::make_shared<const Eyes>(tools.redeye.eyes);
        std::lock_guard<std::mutex> hold(marks_lock);
        spots = std::move(new_spots);
        eyes = std::move(new_eyes);
        return true;
    }
    // After an input to the blemish or red-eye tool or panel: a frame the input rendered
    // before the copies followed is rendered again.
    void MarksEdited() {
        // An input that left the marks as they were costs no frame. Otherwise a frame is asked for
        // only while one of the two tools is previewing, as a live preview if the window is in one
        // and as a single frame if not.
        if (!SyncMarks()) return;
        CImageWnd* wnd = host.MainImageWnd();
        if (!wnd || !(previewing & (Bit(ID_LV_TOOL_BLEMISH) | Bit(ID_LV_TOOL_REDEYE)))) return;
        if (wnd->in_preview) wnd->UpdateLivePreview();
        else IMGWND_TOOL::RenderOneFrame(wnd);
    }
    // What a render reads; on the UI thread the tools' lists themselves are current.
    template <class T>
    std::shared_ptr<const T> Marks(const std::shared_ptr<const T>& copy) {
        // The parameter is a reference to the member, so it is read only after the lists are
        // synchronised and the lock is held. Passed by value, it would be read before both. The
        // returned pointer keeps its list alive after the lock is released.
        if (std::this_thread::get_id() == ui_thread) SyncMarks();
        std::lock_guard<std::mutex> hold(marks_lock);
        return copy;
    }

    // Gives a changed copy of the source for the blemish or lens preview. Null means there is no
    // changed image: neither preview is on, there is nothing to apply, or a copy could not be
    // made.
    std::shared_ptr<const CImageDataInfo> PreviewSource(const CImageDataInfo& source, double scale) {
        // Read once, so both tests below see the same set of tools even if the UI thread switches
        // one meanwhile.
        const uint32_t on = previewing;
        const auto marked = Marks(spots);
        if ((on & Bit(ID_LV_TOOL_BLEMISH)) && !marked->empty()) {
            const std::vector<ImageProcess::BLEMISH> scaled = ScaledSpots(*marked, scale);
            auto copy = std::make_shared<CImageDataInfo>();
            // The spots are applied to the copy while the pixels are read from the untouched
            // source, so the source itself is never altered.
            copy->CopyFrom(source);
            if (!copy->IsValid(true) ||
                !ImageProcess::ApplyBlemishList(*copy, source, 0, 0, scaled.data(), int(scaled.size()), nullptr, nullptr))
                return nullptr;
            return copy;
        }
        if (on & Bit(ID_LV_TOOL_LENS)) {
            float amount = 0, range = 0;
            tools.lens.GetVignetting(&amount, &range);
            // An amount of 0 would change nothing, so no second image is made for it.
            if (amount == 0) return nullptr;
            auto out = std::make_shared<CImageDataInfo>();
            if (!out->Create(source.width, source.height, source.channels, source.bytes_per_channel) ||
                !ImageProcess::ApplyLensVignetting(*out, source, amount, range))
                return nullptr;
            return out;
        }
        return nullptr;
    }

    // Corrects the red eyes in the finished tile itself, without a copy. An eye that begins left
    // of the tile gives a negative start: eye.x 100 at scale 0.5 with x 80 gives -30.
    void FinishPreview(CImageDataInfo& tile, double scale, int x, int y) {
        if (!(previewing & Bit(ID_LV_TOOL_REDEYE))) return;
        const auto marked = Marks(eyes);
        if (marked->empty()) return;
        std::vector<ImageProcess::REDEYE_AREA> areas = EyeAreas(*marked, scale, x, y);
        ImageProcess::ApplyRedEyeCorrection(tile, areas.data(), int(areas.size()));
    }
};

CEditorToolSet::CEditorToolSet(IToolSetHost& host) : impl_(std::make_unique<Impl>(host)) {}

// Has to stand where Impl is a complete type, since destroying the owning pointer deletes it.
CEditorToolSet::~CEditorToolSet() = default;

bool CEditorToolSet::IsToolCommand(UINT command) { return command >= kFirstTool && command <= kLastTool; }

// Switches the tool off if it is on, and otherwise switches the active one off first and this one
// on. The steps around the switch matter: preview bits change before it, the clone and liquify
// work comes after it.
bool CEditorToolSet::Toggle(UINT command) {
    if (!IsToolCommand(command)) return false;
    IMGWND_TOOL::CLiquifyTool& liquify = impl_->tools.liquify;
    if (IsOn(command)) {
        impl_->previewing &= ~Bit(command);
        // Decided before the switch runs, so that whatever switching off does to the tool's flags
        // cannot change whether its strokes are kept.
        const bool apply_liquify = !liquify.cancelled && liquify.modified;
        const bool done = impl_->toggles.Toggle(command);
        if (command == ID_LV_TOOL_LIQUIFY) {
            impl_->FinishLiquify(apply_liquify);
            impl_->host.ToolStateChanged();
        }
        return done;
    }
    // Goes through this function and not straight to the switch, so that the other tool also loses
    // its preview bit and liquify strokes still become an edit step. The call goes one level deep,
    // because a tool that is on takes the branch above.
    if (const UINT other = ActiveCommand(); other && other != command) Toggle(other);
    // Set before the switch, so a frame rendered while the tool comes on already shows its marks.
    impl_->previewing |= Bit(command);
    const bool done = impl_->toggles.Toggle(command);
    // Follows the switch because preparing looks at the tool's canvas and at the window it is
    // attached to.
    if (command == ID_LV_TOOL_CLONE) impl_->PrepareClone();
    if (command == ID_LV_TOOL_LIQUIFY) impl_->host.ToolStateChanged();
    return done;
}

size_t CEditorToolSet::LiquifyStates() const {
    return IsOn(ID_LV_TOOL_LIQUIFY) ? impl_->tools.liquify.StrokeFiles().Stored().size() : 0;
}

bool CEditorToolSet::StepLiquify() {
    // With no state or a single one there is no other state to step to.
    if (LiquifyStates() < 2) return false;
    impl_->tools.liquify.UndoRedoStroke();
    return true;
}

bool CEditorToolSet::LiquifyHasChanges() const {
    return IsOn(ID_LV_TOOL_LIQUIFY) && impl_->tools.liquify.modified;
}

void CEditorToolSet::DropLiquifyChanges() { impl_->tools.liquify.Reset(); }

void CEditorToolSet::SetLiquifyFolder(const std::string& folder) { impl_->tools.liquify.SetTempFolder(folder.c_str()); }

void CEditorToolSet::SetCloneRenderer(RenderCallback render) { impl_->tools.clone.render_function = std::move(render); }

bool CEditorToolSet::IsOn(UINT command) const { return impl_->toggles.IsOn(command); }

UINT CEditorToolSet::ActiveCommand() const { return impl_->toggles.ActiveCommand(); }

CToolsPanel& CEditorToolSet::ToolsPanel() { return impl_->strip; }

CEditorToolSet::Tools& CEditorToolSet::GetTools() { return impl_->tools; }

// Puts the stored settings into the tools. Brush sizes are brought up to date only for a tool that
// is on a window; the clone tool gets that update in PrepareClone when it comes on.
void CEditorToolSet::ApplyOptions(const ToolOptions& o) {
    Tools& t = impl_->tools;
    // The user's ratios are replaced before one is selected, because the crop tool's list index
    // counts through the built-in ratios and then through these.
    t.crop.user_ratios.clear();
    for (const CropRatio& r : o.customRatios) t.crop.user_ratios.push_back(Gdiplus::PointF{r.a, r.b});
    if (o.cropRatioMode == 2) t.crop.SelectRatio(Gdiplus::PointF{o.ratio.a, o.ratio.b});
    else t.crop.SetRatioMode(o.cropRatioMode == 0 ? IMGWND_TOOL::CROP_RATIO_FREE : IMGWND_TOOL::CROP_RATIO_ORIGINAL, 0);
    // Only the automatic crop is stored, so the angle starts again from 0.
    t.straighten.SetAngle(0, o.straightenAutoCrop ? 1 : 0);
    t.redeye.current_darken = o.redeyeDarken;
    t.blemish.SetSpotSize(o.blemishSize);
    t.blemish.SetOpacity(o.blemishOpacity);
    t.clone.aligned = o.cloneAligned ? 1 : 0;
    t.clone.mode = o.cloneHeal ? IMGWND_TOOL::CLONE_MODE_HEAL : IMGWND_TOOL::CLONE_MODE_CLONE;
    t.clone.settings.size = o.clone.size;
    t.clone.settings.feather = o.clone.feather;
    t.clone.settings.opacity = o.clone.opacity;
    if (t.clone.imageWnd) t.clone.UpdateBrushSize();
    // The mode is limited to 0 up to kLiquifyModes - 1. The loop below follows the record's
    // length, so the tool needs at least as many settings as the record has entries.
    t.liquify.mode = std::clamp(o.liquifyMode, 0, IMGWND_TOOL::kLiquifyModes - 1);
    for (size_t i = 0; i < o.liquify.size(); ++i)
        t.liquify.settings[i] = {o.liquify[i].size, o.liquify[i].density, o.liquify[i].pressure, o.liquify[i].rate};
    if (t.liquify.imageWnd) t.liquify.UpdateBrush();
    // Render threads read the lens values while a preview is on, so the write is made under the
    // tool's lock. Taking it last keeps it from being held during the other settings.
    life_lock hold(&t.lens.lock);
    t.lens.params.constrain_scale = o.lensConstrainScale;
}

void CEditorToolSet::StoreOptions(ToolOptions& o) const {
    Tools& t = impl_->tools;
    o.customRatios.clear();
    for (const Gdiplus::PointF& r : t.crop.user_ratios) o.customRatios.push_back(CropRatio{r.X, r.Y});
    // The reverse of ApplyOptions: 0 is free, 1 is the original ratio and 2 is a ratio chosen from
    // the list.
    o.cropRatioMode = t.crop.ratio_mode == IMGWND_TOOL::CROP_RATIO_FREE       ? 0
                      : t.crop.ratio_mode == IMGWND_TOOL::CROP_RATIO_ORIGINAL ? 1
                                                                              : 2;
    if (o.cropRatioMode == 2) {
        // The index runs through the built-in ratios first and then the user's. With 5 built-in
        // ones, index 6 is user_ratios[1]. A negative index counts as 0, and one past both lists
        // leaves the first built-in ratio, so that list must not be empty.
        const size_t builtins = t.crop.builtin_ratios.size(), index = size_t(std::max<int64_t>(0, t.crop.list_index));
        Gdiplus::PointF entry = t.crop.builtin_ratios.front();
        if (index < builtins) entry = t.crop.builtin_ratios[index];
        else if (index - builtins < t.crop.user_ratios.size()) entry = t.crop.user_ratios[index - builtins];
        o.ratio = CropRatio{entry.X, entry.Y};
    }
    o.straightenAutoCrop = t.straighten.auto_crop != 0;
    o.redeyeDarken = t.redeye.current_darken;
    o.blemishSize = t.blemish.size;
    o.blemishOpacity = t.blemish.opacity;
    o.lensConstrainScale = t.lens.GetParams().constrain_scale;
    o.cloneAligned = t.clone.aligned != 0;
    o.cloneHeal = t.clone.mode == IMGWND_TOOL::CLONE_MODE_HEAL;
    o.clone.size = t.clone.settings.size;
    o.clone.feather = t.clone.settings.feather;
    o.clone.opacity = t.clone.settings.opacity;
    o.liquifyMode = t.liquify.mode;
    for (size_t i = 0; i < o.liquify.size(); ++i)
        o.liquify[i] = {t.liquify.settings[i].size, t.liquify.settings[i].density, t.liquify.settings[i].pressure,
                        t.liquify.settings[i].rate};
}

// Both functions hold a bare pointer to the implementation and can run on render threads, so they
// must not be called once this tool set is destroyed. The first may give a replacement for the
// source image, the second changes a tile in place.
CRenderBridge::TOOL_PREVIEW CEditorToolSet::PreviewStages() {
    Impl* impl = impl_.get();
    CRenderBridge::TOOL_PREVIEW stages;
    stages.source = [impl](const CImageDataInfo& source, double scale) { return impl->PreviewSource(source, scale); };
    stages.finish = [impl](CImageDataInfo& tile, double scale, int x, int y) { impl->FinishPreview(tile, scale, x, y); };
    return stages;
}

// Compares addresses with this set's own panels, so a null panel matches none of them and gets
// null like any other stranger.
const wchar_t* CEditorToolSet::HelpSection(const CSubPanel* panel) const {
    const Tools& t = impl_->tools;
    if (panel == &t.crop_panel) return L"global_crop";
    if (panel == &t.straighten_panel) return L"global_straighten";
    if (panel == &t.redeye_panel) return L"global_redeye";
    if (panel == &t.blemish_panel) return L"global_blemish";
    if (panel == &t.lens_panel) return L"global_lenscorrect";
    if (panel == &t.clone_panel) return L"global_clone";
    if (panel == &t.liquify_panel) return L"global_liquify";
    return nullptr;
}

}  // namespace LVCTRL
