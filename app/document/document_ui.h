// What the document asks of the windows around it: questions and messages, the file and
// save-options dialogs, the wait for the worker, and the refreshes after a change. The
// application answers with the real dialogs and windows; tests answer with a script.
// UI thread only.
#pragma once

#include <string>

#include "platform/base/win_types.h"
#include "platform/window/wnd_constants.h"
#include "ui/controls/save_options.h"

namespace LVCTRL {

// What changed, for DocumentChanged (bits).
enum DOCUMENT_CHANGE : unsigned {
    DOC_CHANGE_CAPTION = 0x01,   // title, path or modified mark
    DOC_CHANGE_IMAGES = 0x02,    // the images shown (open, close, an image step, undo)
    DOC_CHANGE_SETTINGS = 0x04,  // the adjustment records (the panels reload)
    DOC_CHANGE_HISTORY = 0x08,   // the history list or its current row
    DOC_CHANGE_LAYOUT = 0x10,    // the edit step
    DOC_CHANGE_HISTOGRAM = 0x20,
    DOC_CHANGE_MASKS = 0x40,  // the mask list, a name, a shown flag, a region or the current mask
    DOC_CHANGE_HISTORY_MOVE = 0x80,  // undo, redo or a jump (the images may follow later)
    DOC_CHANGE_WATERMARK = 0x100,    // the watermark model moved through its history
};

class IDocumentUi {
public:
    virtual ~IDocumentUi() = default;

    // A message box; `dont_ask` (may be null) gets the check box's state.
    virtual int MessageBox(const std::wstring& text, UINT type, int* dont_ask) = 0;
    // The open dialog for every supported format; false when cancelled.
    virtual bool ChooseOpenFile(std::wstring& path, const std::wstring& folder) = 0;
    // The save-options dialog with the options and the profile chosen last (by name):
    // IDCANCEL, 1018 (save) or 1019 (save as copy). `image_size` is the pixel size.
    virtual int ChooseSaveOptions(::SAVE_OPTIONS& options, std::string& profile_name, SIZE image_size) = 0;
    // The save dialog for one format, proposing `name` in `folder`; false when cancelled.
    virtual bool ChooseSaveFile(std::wstring& path, int format_index, const std::wstring& name,
                                const std::wstring& folder) = 0;
    // Posts a job to the worker and waits for it (the progress popup after wait_ms). False
    // when the worker did not take it.
    virtual bool RunOnWorker(UINT message, WPARAM wParam, const void* request, int steps, unsigned wait_ms) = 0;
    // Every tool off (save, image steps).
    virtual void SwitchOffTools() = 0;
    // Before a step through the global step's history: every tool off, after asking what
    // to do with a tool's work not yet applied; false when the user cancels.
    virtual bool LeaveToolsForHistory() {
        SwitchOffTools();
        return true;
    }
    virtual void DocumentChanged(unsigned what) = 0;
    // A photo opened from the path: it goes to the top of the recent-file list.
    virtual void AddToRecentFiles(const std::wstring& path) = 0;
};

}  // namespace LVCTRL
