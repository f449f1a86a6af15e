// The text values that metadata edits carry, with the rules that normalise typed
// or read texts: a single text, a list of texts and a keyword list.
#pragma once

#include <string>

namespace ImageFile {

enum METADATA_VALUE_KIND : int {
    METADATA_VALUE_STRING = 0,
    METADATA_VALUE_LIST = 1,
    METADATA_VALUE_KEYWORDS = 2,
};

class MetadataItemValue {
public:
    explicit MetadataItemValue(int kind) : kind(kind) {}
    virtual ~MetadataItemValue() = default;

    virtual void Clear();
    // Takes over kind and text (and, below, the multi-line flag) of a value of the same class.
    virtual void Copy(const MetadataItemValue& other);
    virtual bool Equals(const MetadataItemValue& other) const;
    // Sets the text by the class's rules; the base class ignores it.
    virtual void SetText(const wchar_t* text);

    const wchar_t* GetText() const { return text.c_str(); }
    void SetText(const std::wstring& value) { SetText(value.c_str()); }

    int kind;
    std::wstring text;
};

class MetadataItemString : public MetadataItemValue {
public:
    explicit MetadataItemString(bool multiLine = false, int kind = METADATA_VALUE_STRING)
        : MetadataItemValue(kind), multiLine(multiLine) {}

    using MetadataItemValue::SetText;
    void Copy(const MetadataItemValue& other) override;
    bool Equals(const MetadataItemValue& other) const override;
    // Multi-line: line breaks become CR LF. Single line: CR LF and LF become one blank.
    // A lone CR stays.
    void SetText(const wchar_t* value) override;

    bool multiLine;
};

class MetadataItemStringList : public MetadataItemString {
public:
    MetadataItemStringList() : MetadataItemString(false, METADATA_VALUE_LIST) {}

    using MetadataItemValue::SetText;
    // The single-line rule, then NormalizeListText.
    void SetText(const wchar_t* value) override;
};

class MetadataItemKeywords : public MetadataItemString {
public:
    MetadataItemKeywords() : MetadataItemString(false, METADATA_VALUE_KEYWORDS) {}

    using MetadataItemValue::SetText;
    // The list rule, then one entry per case-insensitive key (spelled as its last
    // occurrence), in the file browser's logical order, joined with ", ".
    void SetText(const wchar_t* value) override;
};

// Makes a list whose items are separated by exactly ", ": other separators
// (";", full-width comma and semicolon, ideographic comma and full stop, line
// breaks) become commas, tabs blanks, runs of blanks one blank, blanks around a
// separator go; separators are trimmed at both ends. Empty items between two
// commas stay as one blank item. Normalising a normalised text changes nothing.
void NormalizeListText(std::wstring& text);

}  // namespace ImageFile
