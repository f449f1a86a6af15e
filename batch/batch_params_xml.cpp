// The two XML forms of the batch parameters. A key counts only when its element has a
// text; a key that is absent or holds no known word or number keeps the record's value,
// except the keys whose absence itself means a value (mode, date_sep, num_start,
// overwrite_option, the rotation words and input_file_type).
#include <tinyxml.h>

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <memory>

#include "batch/batch_params.h"
#include "imageprocess/profile_lists.h"
#include "utils/number_text.h"
#include "utils/text_functions.h"
#include "utils/xml_file.h"

namespace LVCTRL {
namespace {

namespace cp = ImageProcess::ColorProfile;

// One entry of the tables that serve both directions, WordOf for writing and ValueOf for reading.
// No table holds the value 0: its word ("none", "ask", "all", "small") is given as the fallback
// when writing, and when read back it is simply not found, which the readers of those keys turn
// into 0.
struct Word {
    int value;
    const char* text;
};

const std::initializer_list<Word> kFileTypes{{1, "jpg"}, {2, "tif"}, {4, "png"}, {5, "bmp"}};
const std::initializer_list<Word> kRotations{{1, "ccw"}, {2, "cw"}, {3, "180"}};
const std::initializer_list<Word> kFlips{{1, "hori"}, {2, "vert"}};
const std::initializer_list<Word> kOverwrite{{1, "rename"}, {2, "overwrite"}, {3, "skip"}};
const std::initializer_list<Word> kInputTypes{{1, "jpg"}, {2, "tif"}, {3, "heif"},
                                              {4, "png"}, {5, "bmp"}, {6, "raw"}};
const std::initializer_list<Word> kSortKeys{{1, "name"}, {2, "date_time"}, {3, "size"}, {4, "type"}};
const std::initializer_list<Word> kThumbTypes{{1, "medium"}, {2, "large"}};

// The word of value, or fallback for a value without one.
const char* WordOf(const std::initializer_list<Word>& words, int value, const char* fallback) {
    for (const Word& w : words)
        if (w.value == value) return w.text;
    return fallback;
}

// True with value set when text is one of the words, compared exactly.
bool ValueOf(const std::initializer_list<Word>& words, const std::string& text, int& value) {
    for (const Word& w : words)
        if (text == w.text) {
            value = w.value;
            return true;
        }
    return false;
}

// LinkEndChild takes the child over without copying it, and the parent deletes it later. Pass only
// elements made with new, and do not delete them afterwards.
void Add(TiXmlElement* parent, TiXmlElement* child) { parent->LinkEndChild(child); }

void AddText(TiXmlElement* parent, const char* name, const char* text) {
    auto* e = new TiXmlElement(name);
    e->LinkEndChild(new TiXmlText(text));
    Add(parent, e);
}

void AddWide(TiXmlElement* parent, const char* name, const std::wstring& text) {
    Add(parent, NewTextElement(text.c_str(), name));
}

// The text of the child, when the child exists and has a text.
bool ChildText(const TiXmlElement* parent, const char* name, std::string& out) {
    return GetElementText(out, parent->FirstChildElement(name));
}

// `out` stays untouched when there is no text, so callers for whom absence means an empty value
// clear it first.
bool ChildWide(const TiXmlElement* parent, const char* name, std::wstring& out) {
    std::string text;
    if (!ChildText(parent, name, text)) return false;
    Utf8ToWide(text, out);
    return true;
}

// A decimal child; false (value untouched) when absent or no number. Values beyond int
// are clamped into lo..hi like any other.
bool ChildInt(const TiXmlElement* parent, const char* name, int& value, int lo, int hi) {
    std::string text;
    long long read = 0;
    if (!ChildText(parent, name, text) || !ReadInteger(text, read)) return false;
    // Clamped while still a long long, before the cast could cut it: for quality, 250 becomes 100
    // and -3 becomes 1.
    value = static_cast<int>(std::clamp<long long>(read, lo, hi));
    return true;
}

void ChildFlag(const TiXmlElement* parent, const char* name, bool& flag) {
    int value = 0;
    // Any number other than 0 switches the flag on; a text that is no number leaves it. The full
    // int range with clamping matters for huge values: 4294967296 is held at INT_MAX and stays
    // nonzero, where a bare cast to int would give 0.
    if (ChildInt(parent, name, value, INT_MIN, INT_MAX)) flag = value != 0;
}

void ChildWord(const TiXmlElement* parent, const char* name, const std::initializer_list<Word>& words,
               int& value) {
    std::string text;
    // The result of ValueOf is ignored on purpose of the rule here: an unknown word leaves `value`
    // as it was, which ChildWordOr uses by putting its fallback there beforehand.
    if (ChildText(parent, name, text)) ValueOf(words, text, value);
}

// The word, or fallback when the child is absent or holds another text.
int ChildWordOr(const TiXmlElement* parent, const char* name, const std::initializer_list<Word>& words,
                int fallback) {
    int value = fallback;
    ChildWord(parent, name, words, value);
    return value;
}

void AttributeFlag(const TiXmlElement* element, const char* name, bool& flag) {
    bool value = false;
    // A missing attribute and one that cannot be read as a bool both leave the flag alone.
    if (element->QueryBoolAttribute(name, &value) == TIXML_SUCCESS) flag = value;
}

void WriteFormat(TiXmlElement* parent, const BATCH_FORMAT_PARAMS& format) {
    auto* e = new TiXmlElement("format");
    // The fallback is itself a word of the table, so a type without a word, such as 3, is written
    // as "bmp" and comes back as 5.
    AddText(e, "file_type", WordOf(kFileTypes, format.file_type, "bmp"));
    Add(e, NewIntElement(format.quality, "quality"));
    AddText(e, "compression", format.compression == 0 ? "none" : format.compression == 1 ? "lzw" : "zip");
    AddText(e, "bit_depth", format.bit16 ? "16" : "8");
    // A name whose profile is not installed here is kept for the machine that has it.
    if (format.profile && format.profile->IsValid()) {
        AddWide(e, "color_space", cp::ProfileName(*format.profile));
    } else if (!format.color_space.empty()) {
        AddWide(e, "color_space", format.color_space);
    }
    Add(e, NewIntElement(format.remove_metadata, "remove_metadata"));
    Add(e, NewBoolElement(format.remove_all_metadata, "remove_all_metadata"));
    Add(parent, e);
}

void ReadFormat(const TiXmlElement* e, BATCH_FORMAT_PARAMS& format) {
    ChildWord(e, "file_type", kFileTypes, format.file_type);
    ChildInt(e, "quality", format.quality, 1, 100);
    // ChildInt limits only what it reads; this second clamp also covers a value already in the
    // record when the key is absent.
    format.quality = std::clamp(format.quality, 1, 100);
    std::string text;
    if (ChildText(e, "compression", text)) {
        // Unlike the table words, these are compared without regard to case. An unknown word keeps
        // the record's compression.
        if (strcasecmp(text.c_str(), "none") == 0) format.compression = 0;
        else if (strcasecmp(text.c_str(), "lzw") == 0) format.compression = 1;
        else if (strcasecmp(text.c_str(), "zip") == 0) format.compression = 2;
    }
    int depth = 0;
    // Only 16 after clamping means 16 bits: 8 and 12 give false, while 32 is clamped to 16 and
    // gives true. An absent key keeps the flag.
    if (ChildInt(e, "bit_depth", depth, 8, 16)) format.bit16 = depth == 16;
    // Resolved here, so that a run started straight after loading uses the stored space.
    format.color_space.clear();
    ChildWide(e, "color_space", format.color_space);
    // The profile is looked up again on each read, so it never stays behind from an earlier name.
    // The name is kept beside it, and WriteFormat falls back on it when there is no valid profile.
    format.profile = cp::FindListedProfile(format.color_space.c_str());
    ChildInt(e, "remove_metadata", format.remove_metadata, 0, 255);
    format.remove_metadata = std::clamp(format.remove_metadata, 0, 255);
    ChildFlag(e, "remove_all_metadata", format.remove_all_metadata);
}

void WriteOutput(TiXmlElement* parent, const BATCH_OUTPUT_PARAMS& output, bool presetForm) {
    auto* e = new TiXmlElement("output");
    WriteFormat(e, output.format);
    Add(e, NewBoolElement(output.to_source_folder, "to_source_folder"));
    if (!output.folder.empty()) AddWide(e, "folder", output.folder);
    Add(e, NewBoolElement(output.create_date_subfolder, "create_date_subfolder"));
    Add(e, NewBoolElement(output.date_ymd, "date_ymd"));
    // No separator is written as no element at all, and ReadOutput turns the absence back into 0.
    if (output.date_sep != 0) AddText(e, "date_sep", output.date_sep == 2 ? "_" : "-");
    AddWide(e, "filename", output.filename);
    Add(e, NewIntElement(output.num_start, "num_start"));
    // The template history belongs to the settings form only; a preset carries just the one
    // template in use.
    if (!presetForm && !output.filename_list.empty()) {
        auto* list = new TiXmlElement("filename_list");
        for (const std::wstring& name : output.filename_list) AddWide(list, "filename", name);
        Add(e, list);
    }
    Add(parent, e);
}

void ReadOutput(const TiXmlElement* e, BATCH_OUTPUT_PARAMS& output) {
    if (const TiXmlElement* format = e->FirstChildElement("format")) ReadFormat(format, output.format);
    ChildFlag(e, "to_source_folder", output.to_source_folder);
    // Cleared first because WriteOutput leaves out an empty folder: without this, the record's
    // previous folder would survive the reading.
    output.folder.clear();
    ChildWide(e, "folder", output.folder);
    ChildFlag(e, "create_date_subfolder", output.create_date_subfolder);
    ChildFlag(e, "date_ymd", output.date_ymd);
    std::string text;
    output.date_sep = !ChildText(e, "date_sep", text) ? 0 : text == "-" ? 1 : text == "_" ? 2 : 0;
    output.filename.clear();
    ChildWide(e, "filename", output.filename);
    // An absent or unreadable number gives 1, not the record's previous value; one that is present
    // is clamped, so -5 becomes 0.
    output.num_start = 1;
    ChildInt(e, "num_start", output.num_start, 0, 999999);
    if (const TiXmlElement* list = e->FirstChildElement("filename_list")) {
        // A list element replaces the whole history, while without one the record keeps its own.
        // Entries without text are skipped and do not count towards the limit of
        // kMaxFileNameTemplates.
        output.filename_list.clear();
        for (const TiXmlElement* item = list->FirstChildElement("filename");
             item && output.filename_list.size() < kMaxFileNameTemplates;
             item = item->NextSiblingElement("filename")) {
            std::wstring name;
            if (GetElementText(text, item) && !text.empty()) {
                Utf8ToWide(text, name);
                output.filename_list.push_back(std::move(name));
            }
        }
    }
}

void WriteBasicEdit(TiXmlElement* parent, const BATCH_BASIC_EDIT_PARAMS& edit, bool presetForm) {
    auto* e = new TiXmlElement("basic_edit");
    if (presetForm) {
        // The preset form has no switches: an element stands in the file only when its edit is on.
        // A rotate and flip block that is switched on with both values at 0 therefore writes
        // nothing and reads back as off.
        if (edit.rotate_flip_enable) {
            if (edit.rotate != 0) AddText(e, "rotate", WordOf(kRotations, edit.rotate, "none"));
            if (edit.flip != 0) AddText(e, "flip", WordOf(kFlips, edit.flip, "none"));
        }
        if (edit.resize_enable) {
            auto* resize = new TiXmlElement("resize");
            WriteResizeParams(edit.resize, resize);
            Add(e, resize);
        }
    } else {
        // The settings form writes the values along with the switch, even when it is off, so that
        // the user's choices are still there when the edit is switched on again.
        auto* rotateFlip = new TiXmlElement("rotate_flip");
        rotateFlip->SetAttribute("enable", edit.rotate_flip_enable ? "true" : "false");
        AddText(rotateFlip, "rotate", WordOf(kRotations, edit.rotate, "none"));
        AddText(rotateFlip, "flip", WordOf(kFlips, edit.flip, "none"));
        Add(e, rotateFlip);
        auto* resize = new TiXmlElement("resize");
        resize->SetAttribute("enable", edit.resize_enable ? "true" : "false");
        WriteResizeParams(edit.resize, resize);
        Add(e, resize);
    }
    Add(parent, e);
}

void ReadBasicEdit(const TiXmlElement* e, BATCH_BASIC_EDIT_PARAMS& edit, bool presetForm) {
    if (presetForm) {
        edit.rotate = ChildWordOr(e, "rotate", kRotations, 0);
        edit.flip = ChildWordOr(e, "flip", kFlips, 0);
        // The switch follows from the words, since the preset form stores none: "cw" with no flip
        // gives rotate 2, flip 0 and the switch on.
        edit.rotate_flip_enable = edit.rotate != 0 || edit.flip != 0;
        if (const TiXmlElement* resize = e->FirstChildElement("resize")) {
            edit.resize_enable = true;
            ReadResizeParams(edit.resize, resize);
        }
        return;
    }
    if (const TiXmlElement* rotateFlip = e->FirstChildElement("rotate_flip")) {
        edit.rotate = ChildWordOr(rotateFlip, "rotate", kRotations, 0);
        edit.flip = ChildWordOr(rotateFlip, "flip", kFlips, 0);
        AttributeFlag(rotateFlip, "enable", edit.rotate_flip_enable);
    }
    if (const TiXmlElement* resize = e->FirstChildElement("resize")) {
        AttributeFlag(resize, "enable", edit.resize_enable);
        ReadResizeParams(edit.resize, resize);
    }
}

bool AnyActive(const ImageFile::MetadataModifyItems& items) {
    return std::any_of(items.begin(), items.end(), [](const ImageFile::MetadataModifyItem* item) {
        // An entry may be null and then counts as inactive.
        return item && item->IsActive();
    });
}

}  // namespace

void CBatchParams::WriteXml(TiXmlElement* parent, int presetForm) const {
    if (!parent) return;
    // The editing mode is written as no element; ReadXml takes an absent or unknown mode as 2.
    if (mode == 0 || mode == 1) AddText(parent, "mode", mode == 0 ? "convert" : "rename");
    WriteOutput(parent, output, presetForm != 0);
    if (mode == 2) WriteBasicEdit(parent, basic_edit, presetForm != 0);
    // A preset gets the metadata element only when it would change something, because ReadXml
    // takes its mere presence as switched on. The settings form writes it in every case, with the
    // switch as an attribute, so that items survive while switched off.
    if (!presetForm || (metadata_enable && AnyActive(metadata_items))) {
        auto* e = new TiXmlElement("metadata");
        if (!presetForm) e->SetAttribute("enable", metadata_enable ? "true" : "false");
        ImageFile::WriteMetadataModifyItemsXml(metadata_items, e);
        Add(parent, e);
    }
    AddText(parent, "overwrite_option", WordOf(kOverwrite, overwrite_option, "ask"));
    Add(parent, NewBoolElement(show_folder_after_batch, "show_folder_after_batch"));
    Add(parent, NewBoolElement(remove_processed, "remove_processed"));
    if (presetForm) return;
    AddText(parent, "input_file_type", WordOf(kInputTypes, input_file_type, "all"));
    auto* sortElement = new TiXmlElement("sort");
    // Built by hand, since AddText does not hand back the element and this one also needs an
    // attribute.
    sortElement->LinkEndChild(new TiXmlText(WordOf(kSortKeys, sort, "none")));
    sortElement->SetAttribute("ascending", ascending ? "true" : "false");
    Add(parent, sortElement);
    AddText(parent, "thumb_type", WordOf(kThumbTypes, thumb_type, "small"));
    Add(parent, NewBoolElement(preview_effect, "preview_effect"));
    Add(parent, NewBoolElement(thumb_quality, "thumb_quality"));
    AddWide(parent, "last_input_folder", last_input_folder);
}

void CBatchParams::ReadXml(const TiXmlElement* parent, int presetForm) {
    if (!parent) return;
    mode = 2;
    std::string text;
    if (ChildText(parent, "mode", text)) mode = text == "rename" ? 1 : text == "convert" ? 0 : 2;
    if (const TiXmlElement* e = parent->FirstChildElement("output")) ReadOutput(e, output);
    if (const TiXmlElement* e = parent->FirstChildElement("basic_edit")) ReadBasicEdit(e, basic_edit, presetForm != 0);
    if (const TiXmlElement* e = parent->FirstChildElement("metadata")) {
        // Must match WriteXml: in a preset the element itself is the switch, and no attribute is
        // looked for.
        if (presetForm) metadata_enable = true;
        else AttributeFlag(e, "enable", metadata_enable);
        ImageFile::ReadMetadataModifyItemsXml(metadata_items, e);
    }
    overwrite_option = ChildWordOr(parent, "overwrite_option", kOverwrite, 0);
    ChildFlag(parent, "show_folder_after_batch", show_folder_after_batch);
    ChildFlag(parent, "remove_processed", remove_processed);
    // What follows belongs to the input list, so reading a preset leaves those settings as they
    // are.
    if (presetForm) return;
    input_file_type = ChildWordOr(parent, "input_file_type", kInputTypes, 0);
    if (const TiXmlElement* e = parent->FirstChildElement("sort")) {
        AttributeFlag(e, "ascending", ascending);
        sort = ChildWordOr(parent, "sort", kSortKeys, 0);
    }
    // Three cases: an absent key keeps the record's value, "medium" and "large" come from the
    // table, and any other text gives 0. The written word "small" takes this last way.
    if (ChildText(parent, "thumb_type", text) && !ValueOf(kThumbTypes, text, thumb_type)) thumb_type = 0;
    ChildFlag(parent, "preview_effect", preview_effect);
    ChildFlag(parent, "thumb_quality", thumb_quality);
    // Cleared first, so an absent or empty element leaves no folder from before.
    last_input_folder.clear();
    ChildWide(parent, "last_input_folder", last_input_folder);
}

}  // namespace LVCTRL
