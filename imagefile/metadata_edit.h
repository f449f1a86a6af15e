// A metadata edit set: which of twelve fields to change in image files and how
// (a new text, the removal of the field, or a change of the capture time), with
// its XML form and the arithmetic of the capture-time change.
#pragma once

#include <array>
#include <memory>

#include "imagefile/capture_time.h"
#include "imagefile/metadata_item.h"
#include "platform/base/win_types.h"

class TiXmlElement;
class TiXmlNode;

namespace ImageFile {

// Slots of the edit set; the order is fixed and shared with the edit history and
// the metadata writer.
enum METADATA_MODIFY_INDEX : int {
    MODIFY_CAPTIME = 0,
    MODIFY_CREATORS = 1,
    MODIFY_COPYRIGHT = 2,
    MODIFY_TITLE = 3,
    MODIFY_HEADLINE = 4,
    MODIFY_DESCRIPTION = 5,
    MODIFY_COUNTRY = 6,
    MODIFY_STATE = 7,
    MODIFY_CITY = 8,
    MODIFY_LOCATION = 9,
    MODIFY_KEYWORDS = 10,
    MODIFY_COMMENT = 11,
    MODIFY_ITEM_COUNT = 12,
};

// XML element name of each slot: "capTime", "creators", ... "comment".
extern const char* const kMetadataModifyItemNames[MODIFY_ITEM_COUNT];

// Kind 3 of GetKind; kinds 0-2 are the text value kinds of metadata_item.h.
constexpr int METADATA_MODIFY_CAPTIME_KIND = 3;

class MetadataModifyItem {
public:
    virtual ~MetadataModifyItem() = default;
    // Back to the empty, disabled state.
    virtual void Reset() { enabled = false; }
    // Copies everything from an item of the same class; others are ignored.
    virtual void Assign(const MetadataModifyItem& other) { enabled = other.enabled; }
    virtual int GetKind() const = 0;
    virtual bool HasValue() const = 0;
    bool IsActive() const { return enabled && HasValue(); }
    // A new element of the given name; the caller links it into a tree.
    virtual TiXmlElement* ToXml(const char* name) const = 0;
    // Reads the item from an element (may be null); false leaves it reset.
    virtual bool FromXml(const TiXmlElement* element) = 0;

    bool enabled = false;
};

class MetadataModifyString : public MetadataModifyItem {
public:
    // Takes a MetadataItemString, MetadataItemStringList or MetadataItemKeywords.
    explicit MetadataModifyString(std::unique_ptr<MetadataItemValue> value)
        : value(std::move(value)) {}

    void Reset() override;
    void Assign(const MetadataModifyItem& other) override;
    int GetKind() const override { return value->kind; }
    // The field is removed, or a non-empty text is set.
    bool HasValue() const override { return deleteField || !value->text.empty(); }
    // The text in UTF-8, or an empty element when the field is to be removed.
    TiXmlElement* ToXml(const char* name) const override;
    // The element's text through the value's rules; an empty text means removal.
    bool FromXml(const TiXmlElement* element) override;

    const wchar_t* GetValueText() const { return value->GetText(); }

    bool deleteField = false;
    const std::unique_ptr<MetadataItemValue> value;
};

enum CAPTIME_MODIFY_FLAGS : int {
    CAPTIME_SET_DATE = 1,     // take the date from dateTime
    CAPTIME_CHANGE_TIME = 2,  // set the time of day (setTime) or shift by minutes
    CAPTIME_SET_ZONE = 4,     // set the zone
};

class CapTimeModify {
public:
    virtual ~CapTimeModify() = default;

    int flags = 0;
    bool setTime = false;   // with CAPTIME_CHANGE_TIME: true set the time, false shift it
    SYSTEMTIME dateTime{};  // date part with CAPTIME_SET_DATE, time part with setTime
    int shift = 0;          // minutes; -1440..1440 when read from XML
    int zone = 0;           // minutes east of UTC; -720..840 when read from XML
};

class MetadataModifyCapTime : public MetadataModifyItem {
public:
    void Reset() override;
    void Assign(const MetadataModifyItem& other) override;
    int GetKind() const override { return METADATA_MODIFY_CAPTIME_KIND; }
    bool HasValue() const override { return change.flags != 0; }
    // Children "date", "time" or "timeShift", "timeZone" as the flags say.
    TiXmlElement* ToXml(const char* name) const override;
    bool FromXml(const TiXmlElement* element) override;

    CapTimeModify change;
};

// Twelve items in the order of METADATA_MODIFY_INDEX, owned by the holder of the
// array: made by CreateMetadataModifyItems, freed by DeleteMetadataModifyItems.
using MetadataModifyItems = std::array<MetadataModifyItem*, MODIFY_ITEM_COUNT>;

MetadataModifyItems& CreateMetadataModifyItems(MetadataModifyItems& items);
void DeleteMetadataModifyItems(MetadataModifyItems& items);
MetadataModifyItems& AssignMetadataModifyItems(MetadataModifyItems& target,
                                               const MetadataModifyItems& source);

// Adds the active items as child elements of the node; nothing when none is active.
void WriteMetadataModifyItemsXml(const MetadataModifyItems& items, TiXmlNode* node);
// Resets all twelve items, then enables each one read from the node's children.
void ReadMetadataModifyItemsXml(MetadataModifyItems& items, const TiXmlNode* node);

// What MetadataModifyCapTime::FromXml does: false (and an all-zero change) for an
// unreadable element.
bool ReadCapTimeModifyXml(CapTimeModify& change, const TiXmlElement* element);

// Applies the change to a capture time in place; a shift moves the local date and time
// by exactly its minutes, the moment follows from them. False, leaving it unchanged,
// when a date or zone conversion fails or the result leaves the range of capture
// times (kMaxCaptureFileTime), a shift of any size included.
bool ApplyCapTimeModify(METADATA_CAPTIME& capTime, const CapTimeModify& change);

// True when any item but the capture time is active.
bool HasActiveTextEdit(const MetadataModifyItems& items);

}  // namespace ImageFile
