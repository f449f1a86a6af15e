// A document on a real worker with a scripted user: the answers to message boxes, the
// save-options dialog and the file dialogs are queued by the test, and every question
// asked is logged. Photos are written by the tests into a folder of their own.
#pragma once

#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "app/document/document.h"
#include "app/jobs/work_thread.h"

namespace LVCTRL::testing_support {

class ScriptedUi : public IDocumentUi {
public:
    std::deque<int> answers;                 // message boxes (IDOK when empty)
    std::deque<int> dont_ask_answers;        // the check box when a box has one
    std::deque<int> option_results;          // save-options dialog (IDCANCEL when empty)
    std::deque<std::wstring> open_paths;     // open dialog (cancel when empty)
    std::deque<std::wstring> save_paths;     // save dialog; "" cancels (cancel when empty)
    std::vector<std::wstring> messages;      // every box's text
    std::vector<std::wstring> proposed_names;
    std::vector<::SAVE_OPTIONS> shown_options;
    // Applied to the options when the save-options dialog "closes".
    std::function<void(::SAVE_OPTIONS&)> choose;
    CWorkThread* worker = nullptr;
    int tool_switches = 0;
    unsigned changes = 0;
    std::vector<std::wstring> recent_files;  // newest last
    // The answers to leaving the tools before a history step (true when empty).
    std::deque<bool> leave_answers;

    int MessageBox(const std::wstring& text, UINT, int* dont_ask) override;
    bool ChooseOpenFile(std::wstring& path, const std::wstring&) override;
    int ChooseSaveOptions(::SAVE_OPTIONS& options, std::string& profile_name, SIZE) override;
    bool ChooseSaveFile(std::wstring& path, int, const std::wstring& name, const std::wstring&) override;
    bool RunOnWorker(UINT message, WPARAM wParam, const void* request, int steps, unsigned) override;
    void SwitchOffTools() override { ++tool_switches; }
    bool LeaveToolsForHistory() override {
        const bool leave = leave_answers.empty() || leave_answers.front();
        if (!leave_answers.empty()) leave_answers.pop_front();
        if (leave) ++tool_switches;
        return leave;
    }
    // What the application does on a change (may be unset).
    std::function<void(unsigned)> on_change;
    void DocumentChanged(unsigned what) override {
        changes |= what;
        if (on_change) on_change(what);
    }
    void AddToRecentFiles(const std::wstring& path) override { recent_files.push_back(path); }
};

class DocumentTest : public ::testing::Test {
protected:
    static void SetUpTestSuite();
    void SetUp() override;
    void TearDown() override;

    std::wstring Wide(const std::filesystem::path& path) const;
    // A 16-bit-free photo written with Qt: a smooth gradient with a bright corner.
    std::filesystem::path WritePhoto(const char* name, int width, int height, const char* format);
    // The MD5 of an image's pixel rows.
    static std::string PixelHash(const CImageDataInfo& image);

    std::filesystem::path dir;
    EditorSettings settings;
    ScriptedUi ui;
    CWorkThread worker;
    std::unique_ptr<CEditorDocument> doc;
};

}  // namespace LVCTRL::testing_support
