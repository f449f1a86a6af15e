// The editor's on-image tools of the global step, made once with the main window:
// crop, straighten, lens correction, red eye, blemish, clone and liquify with their
// option panels, and
// the strip of tool buttons (with the one-shot resize, turn and flip buttons) that
// switches them. It turns each tool's result into an image-operation request when the
// tool is switched off (a clone stroke at its end), carries the tools' settings to and from the settings record,
// and adds what the blemish, lens and red-eye tools show to the editor's previews.
#pragma once

#include <memory>
#include <string>

#include "app/render/render_bridge.h"
#include "imageview/image_wnd.h"
#include "platform/base/win_types.h"

namespace LVCTRL {

class CImageWnd;
class CSubPanel;
class CToolsPanel;
struct IMAGE_OPERATION_REQUEST;
struct ToolOptions;

// What the tool set needs of the application.
class IToolSetHost {
public:
    virtual ~IToolSetHost() = default;
    virtual CImageWnd* MainImageWnd() = 0;
    // Runs the request's image operation on the worker and records its history step.
    virtual void RunImageOperation(IMAGE_OPERATION_REQUEST& request) = 0;
    // While crop, straighten or lens is on (1) the display area shows the single view
    // without tags; off (0) brings back the view it had.
    virtual void ForceSingleView(int on) = 0;
    // Undo and Redo changed hands or the liquify tool's states changed: the buttons
    // and menus follow.
    virtual void ToolStateChanged() = 0;
    // A tool holds changes not yet in the history: the document shows the modified mark.
    virtual void MarkModified() = 0;
};

class CEditorToolSet {
public:
    explicit CEditorToolSet(IToolSetHost& host);
    ~CEditorToolSet();
    CEditorToolSet(const CEditorToolSet&) = delete;
    CEditorToolSet& operator=(const CEditorToolSet&) = delete;

    // Whether the command switches one of these tools.
    static bool IsToolCommand(UINT command);
    // Switches the command's tool on, or off (running its image operation unless it
    // was cancelled or holds no change); false for another command.
    bool Toggle(UINT command);
    bool IsOn(UINT command) const;
    // The command of the tool that is on, 0 when none.
    UINT ActiveCommand() const;

    // While the liquify tool is on: the stroke states it holds, and Undo or Redo stepping
    // it between its two latest (false when it holds fewer than two).
    size_t LiquifyStates() const;
    bool StepLiquify();
    // The liquify tool is on with strokes not yet applied.
    bool LiquifyHasChanges() const;
    // Drops the liquify tool's strokes (the photo as it was when the tool came on).
    void DropLiquifyChanges();
    // The folder of the liquify tool's stroke files (UTF-8).
    void SetLiquifyFolder(const std::string& folder);
    // Renders the clone tool's strokes (the editor's render function).
    void SetCloneRenderer(RenderCallback render);

    // The button strip the right panel shows (its option panels below the buttons).
    CToolsPanel& ToolsPanel();

    // The tools take the record's settings, and give theirs back.
    void ApplyOptions(const ToolOptions& options);
    void StoreOptions(ToolOptions& options) const;

    // The editor's previews while a tool is on (render threads).
    CRenderBridge::TOOL_PREVIEW PreviewStages();

    // The help section of a tool's option panel ("global_crop", ...); null for a panel
    // that is not one of these.
    const wchar_t* HelpSection(const CSubPanel* panel) const;

    // The tools and their panels (tool_set_tools.h).
    struct Tools;
    Tools& GetTools();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace LVCTRL
