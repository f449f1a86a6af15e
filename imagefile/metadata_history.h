// The values the user entered most recently for each text field of the metadata
// edit set, kept for the edit dialogs' menus and stored in meta_history.xml.
#pragma once

#include <deque>
#include <string>

#include "imagefile/metadata_edit.h"

class TiXmlElement;
class TiXmlNode;

namespace ImageFile {

class MetadataModsHistory {
public:
    static constexpr size_t kMaxItems = 10;
    static constexpr int kFieldCount = MODIFY_ITEM_COUNT - 1;

    virtual ~MetadataModsHistory() = default;

    // field: the edit-set index 1..11 (others are ignored). An empty text is
    // ignored; an equal text already in the list moves to the front.
    void AddItem(int field, const std::wstring& text);

    // A new element "metaModsHistory" with all eleven field elements, each list
    // written oldest first; the caller links it into a document.
    TiXmlElement* ToXml() const;

    // False, lists unchanged, for a null node or one not named "metaModsHistory".
    // Otherwise every list is emptied and refilled from its field element.
    bool FromXml(const TiXmlNode* node);

    // The list of an edit-set index 1..11, the most recent first.
    const std::deque<std::wstring>& GetItems(int field) const { return lists[field - 1]; }

private:
    std::deque<std::wstring> lists[kFieldCount];
};

// The process-wide history, empty until the application reads meta_history.xml.
extern MetadataModsHistory g_MetadataModsHistory;

}  // namespace ImageFile
