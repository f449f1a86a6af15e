// A list with one current item, as the text-list panel shows it: the editor's and the
// watermark editor's undo histories are such lists.
#pragma once

#include <cstdint>
#include <string>

class ISingleSelectListItem {
public:
    virtual ~ISingleSelectListItem() = default;
    // The row's main text.
    virtual void GetText(std::wstring& text) const = 0;
    // The row's right-hand text; none by default.
    virtual void GetValueText(std::wstring& text) const { text.clear(); }
};

class ISingleSelectList {
public:
    virtual ~ISingleSelectList() = default;
    virtual int64_t GetCount() const = 0;
    // -1 when there is no current item.
    virtual int64_t GetCurrentIndex() const = 0;
    // Null for an index out of range.
    virtual ISingleSelectListItem* GetItem(int64_t index) const = 0;
};
