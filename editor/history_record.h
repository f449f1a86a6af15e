// One step of the editor's history: the complete edit state after the step, and which
// of the state's objects the step created. Objects are shared; the record's claims
// (content bits and mask parts) decide what counts against the memory budget, whose
// swap files go with the record, and what moves to the next record when this one is
// dropped.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "editor/edit_state.h"
#include "editor/history_swap.h"
#include "ui/controls/single_select_list.h"

// The objects of its state a record created.
enum HISTORY_CONTENT : uint8_t {
    HISTORY_CONTENT_SETTINGS = 0x01,
    HISTORY_CONTENT_BEFORE = 0x02,
    HISTORY_CONTENT_WORKING = 0x04,
    HISTORY_CONTENT_PREVIEW = 0x08,
};

// The parts of a mask a record created; all four also claim the two preset names.
enum MASK_PART : uint8_t {
    MASK_PART_NAME = 0x01,
    MASK_PART_REGIONS = 0x02,
    MASK_PART_FOREGROUND = 0x04,
    MASK_PART_BACKGROUND = 0x08,
    MASK_PART_ALL = 0x0F,
};

class CHistoryRecord : public ISingleSelectListItem {
public:
    // swap: where the record's images may be swapped out (not owned; may be null).
    explicit CHistoryRecord(CHistorySwapFiles* swap) : swap_(swap) {}
    CHistoryRecord(const CHistoryRecord&) = delete;
    CHistoryRecord& operator=(const CHistoryRecord&) = delete;
    // Deletes the swap files of the images it holds the last reference to.
    ~CHistoryRecord() override;

    uint8_t content = 0;                            // HISTORY_CONTENT bits
    std::vector<std::pair<int, uint8_t>> mask_parts;  // (mask number, MASK_PART bits)
    EDIT_STATE state;
    int operation = 0;  // HISTORY_OPERATION
    std::wstring description;

    // Texts of the history row: the operation's label and the description, shaped by
    // the operation.
    void GetText(std::wstring& text) const override;
    void GetValueText(std::wstring& text) const override;

    // The parts of the mask the record claims (0 for none).
    uint8_t GetMaskParts(int mask) const;
    // Adds parts to the mask's claim (a new pair when there is none yet).
    void AddMaskParts(int mask, uint8_t parts);
    // The record claims the state's current mask's foreground or background effect.
    bool OwnsCurrentMaskEffect() const;

private:
    CHistorySwapFiles* swap_;
};
