// The watermark editor's undo history: every record holds a complete copy of the
// watermark and frame model after its step, so records share nothing and only their
// number is limited. The history also holds the current model, which the canvas and the
// panels edit in place; a step records a copy of it. UI thread only.
#pragma once

#include <cstdint>
#include <string>

#include "editor/basic_history.h"
#include "watermark/history/wf_operations.h"
#include "watermark/wf_model.h"

namespace WatermarkFrame {

// Now as a UTC file time (100-ns units), as records are stamped.
uint64_t WFUtcFileTimeNow();

class CHistoryRecord : public ISingleSelectListItem {
public:
    uint64_t time_stamp = 0;  // creation, UTC file time
    WF_SETTINGS model;        // the model after the step
    int operation = -1;       // WF_OPERATION
    std::wstring description;

    // The operation's label, framed by its group's pattern.
    void GetText(std::wstring& text) const override;
    // Switch states read from the record's own model, else the description.
    void GetValueText(std::wstring& text) const override;
};

class CHistory : public CBasicHistory<CHistoryRecord> {
public:
    // The model the canvas and the panels show and edit.
    WF_SETTINGS current;

    // Also clears the current model (colours and sizes kept).
    void Reset() override;
    // Each moves, then copies the chosen record's model into the current one.
    bool Undo() override;
    bool Redo() override;
    bool SelectRecord(int64_t index) override;

    // One step: the current model becomes a copy of `model` when one is given, then a new
    // record with a copy of the current model replaces the redo records.
    void AddRecord(int operation, const std::wstring& description, const WF_SETTINGS* model = nullptr);

private:
    void LoadCurrentRecord();
};

// The application's one watermark history (null before it exists and after it is gone).
void WFSetApplicationHistory(CHistory* history);
CHistory* WFApplicationHistory();

// The size of a width x height image once the application's current frame is applied
// (unchanged without a history or for a non-positive side). The callback of the save
// options' output size.
void WFGetFramedSize(int& width, int& height);

}  // namespace WatermarkFrame
