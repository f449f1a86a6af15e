/*
 * Keeps one list of recent texts per edit field, newest first, and converts the lists to and from
 * XML. AddItem is the single place where a list gains entries, so FromXml refills through it and
 * the size limit holds for stored data too. ToXml walks each list from the back because that
 * replay puts every item in front of the one before it.
 */
#include "imagefile/metadata_history.h"

#include <tinyxml.h>

#include <algorithm>

#include "utils/text_functions.h"
#include "utils/xml_file.h"

namespace ImageFile {

MetadataModsHistory g_MetadataModsHistory;

namespace {

constexpr char kRootName[] = "metaModsHistory";
constexpr char kItemName[] = "item";

}  // namespace

void MetadataModsHistory::AddItem(int field, const std::wstring& text) {
    if (field < MODIFY_CREATORS || field >= MODIFY_ITEM_COUNT || text.empty()) return;
    // Field numbers start at 1, so field 1 is kept in lists[0].
    std::deque<std::wstring>& list = lists[field - 1];
    // The equal text goes before the list is trimmed: re-adding one of ten leaves nine, so no
    // other entry is dropped.
    list.erase(std::remove(list.begin(), list.end(), text), list.end());
    while (list.size() > kMaxItems - 1) list.pop_back();
    list.push_front(text);
}

TiXmlElement* MetadataModsHistory::ToXml() const {
    TiXmlElement* root = new TiXmlElement(kRootName);
    for (int field = MODIFY_CREATORS; field < MODIFY_ITEM_COUNT; ++field) {
        TiXmlElement* fieldElement = new TiXmlElement(kMetadataModifyItemNames[field]);
        const std::deque<std::wstring>& list = lists[field - 1];
        for (auto it = list.rbegin(); it != list.rend(); ++it)
            fieldElement->LinkEndChild(NewTextElement(it->c_str(), kItemName));
        root->LinkEndChild(fieldElement);
    }
    return root;
}

bool MetadataModsHistory::FromXml(const TiXmlNode* node) {
    if (node == nullptr || node->Type() != TiXmlNode::TINYXML_ELEMENT ||
        node->ValueStr() != kRootName)
        return false;
    for (int field = MODIFY_CREATORS; field < MODIFY_ITEM_COUNT; ++field) {
        // Cleared before the lookup, so a field without an element ends up empty.
        lists[field - 1].clear();
        const TiXmlElement* fieldElement = node->FirstChildElement(kMetadataModifyItemNames[field]);
        if (fieldElement == nullptr) continue;
        for (const TiXmlElement* item = fieldElement->FirstChildElement(kItemName); item != nullptr;
             item = item->NextSiblingElement(kItemName)) {
            std::string utf8;
            GetElementText(utf8, item);
            std::wstring text;
            Utf8ToWide(utf8, text);
            AddItem(field, text);
        }
    }
    return true;
}

}  // namespace ImageFile
