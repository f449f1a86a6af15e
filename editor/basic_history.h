// An undo list over a record type: records oldest first, one of them current. Appending
// after an undo discards the redo tail; the record at index 0 (the opened document) is
// never dropped to keep the list short.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "ui/controls/single_select_list.h"

template <class Record>
class CBasicHistory : public ISingleSelectList {
public:
    CBasicHistory() = default;
    CBasicHistory(const CBasicHistory&) = delete;
    CBasicHistory& operator=(const CBasicHistory&) = delete;
    ~CBasicHistory() override = default;

    int64_t GetCount() const override { return static_cast<int64_t>(records_.size()); }
    int64_t GetCurrentIndex() const override { return current_; }
    ISingleSelectListItem* GetItem(int64_t index) const override { return GetRecord(index); }
    Record* GetRecord(int64_t index) const {
        return index >= 0 && index < GetCount() ? records_[static_cast<size_t>(index)].get() : nullptr;
    }
    int64_t GetMaxCount() const { return max_count_; }
    void SetMaxCount(int64_t count) { max_count_ = count; }

    // Deletes record 1 (never record 0) and moves the later ones down. Refused when the
    // list is empty, when record 1 is current, or when record 0 is current and alone.
    virtual bool DropOldest() {
        if (!CanDropOldest()) return false;
        records_.erase(records_.begin() + 1);
        if (current_ != 0) --current_;
        return true;
    }
    virtual void Reset() {
        records_.clear();
        current_ = -1;
    }
    // Steps back; nothing at the first record. True when a record is current.
    virtual bool Undo() {
        if (current_ > 0) --current_;
        return current_ >= 0;
    }
    // Steps forward; nothing at the last record. True when a record is current.
    virtual bool Redo() {
        if (current_ != -1 && current_ + 1 < GetCount()) ++current_;
        return current_ >= 0;
    }
    // False for a missing index or the current one.
    virtual bool SelectRecord(int64_t index) {
        if (index < 0 || index >= GetCount() || index == current_) return false;
        current_ = index;
        return true;
    }
    // Drops the oldest records while more than the maximum count are held.
    virtual void EnforceLimits() {
        while (GetCount() > max_count_ && DropOldest()) {
        }
    }
    // Deletes every record after the current one.
    void DiscardRedo() {
        if (current_ < 0 || current_ + 1 >= GetCount()) return;
        records_.erase(records_.begin() + (current_ + 1), records_.end());
    }

protected:
    bool CanDropOldest() const {
        return !records_.empty() && current_ != 1 && !(current_ == 0 && records_.size() == 1);
    }
    // Takes the record over as the new last and current one, after the redo tail is gone.
    void PushRecord(std::unique_ptr<Record> record) {
        DiscardRedo();
        records_.push_back(std::move(record));
        current_ = GetCount() - 1;
    }

    std::vector<std::unique_ptr<Record>> records_;
    int64_t current_ = -1;
    int64_t max_count_ = 100;
};
