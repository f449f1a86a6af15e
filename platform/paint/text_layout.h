// DirectWrite-shaped text: a text format (font, size, default alignment, wrapping and
// trimming) and a text layout (one text laid out in a box) over QTextLayout. Every
// text of the system, custom-drawn or GDI, is laid out here, so one text measures
// and draws the same everywhere.
//
// Positions and lengths count the characters of the system's wide strings (one per
// code point). Sizes are in pixels (one DIP is one pixel in the system's targets).
// Line breaks: "\n", "\r\n" and a lone "\r" end a line, also without wrapping.
// Layouts are made and used on one thread at a time.
#pragma once

#include <QTextLayout>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/paint/d2d_types.h"

class QPainter;

enum DWRITE_FONT_WEIGHT { DWRITE_FONT_WEIGHT_NORMAL = 400, DWRITE_FONT_WEIGHT_BOLD = 700 };
enum DWRITE_FONT_STYLE { DWRITE_FONT_STYLE_NORMAL = 0, DWRITE_FONT_STYLE_OBLIQUE = 1, DWRITE_FONT_STYLE_ITALIC = 2 };
enum DWRITE_FONT_STRETCH { DWRITE_FONT_STRETCH_NORMAL = 5 };
enum DWRITE_TEXT_ALIGNMENT {
    DWRITE_TEXT_ALIGNMENT_LEADING = 0,
    DWRITE_TEXT_ALIGNMENT_TRAILING = 1,
    DWRITE_TEXT_ALIGNMENT_CENTER = 2,
    DWRITE_TEXT_ALIGNMENT_JUSTIFIED = 3,
};
enum DWRITE_PARAGRAPH_ALIGNMENT {
    DWRITE_PARAGRAPH_ALIGNMENT_NEAR = 0,
    DWRITE_PARAGRAPH_ALIGNMENT_FAR = 1,
    DWRITE_PARAGRAPH_ALIGNMENT_CENTER = 2,
};
enum DWRITE_WORD_WRAPPING {
    DWRITE_WORD_WRAPPING_WRAP = 0,             // at word breaks; an over-long word is broken
    DWRITE_WORD_WRAPPING_NO_WRAP = 1,          // only at line breaks
    DWRITE_WORD_WRAPPING_EMERGENCY_BREAK = 2,  // as WRAP
    DWRITE_WORD_WRAPPING_WHOLE_WORD = 3,       // at word breaks; an over-long word overflows
    DWRITE_WORD_WRAPPING_CHARACTER = 4,        // anywhere
};
enum DWRITE_TRIMMING_GRANULARITY {
    DWRITE_TRIMMING_GRANULARITY_NONE = 0,
    DWRITE_TRIMMING_GRANULARITY_CHARACTER = 1,
    DWRITE_TRIMMING_GRANULARITY_WORD = 2,
};

// Text that does not fit is cut at the granularity; with a delimiter (a character,
// 0 for none) the text from the delimiterCount-th delimiter counted from the end is
// kept and the text before it is cut instead (path trimming).
struct DWRITE_TRIMMING {
    DWRITE_TRIMMING_GRANULARITY granularity;
    uint32_t delimiter;
    uint32_t delimiterCount;
};

struct DWRITE_TEXT_RANGE {
    uint32_t startPosition;
    uint32_t length;
};

struct DWRITE_TEXT_METRICS {
    float left;    // of the left-most line, from the box's left edge
    float top;     // of the first line, from the box's top edge
    float width;   // widest line without its trailing white space
    float widthIncludingTrailingWhitespace;
    float height;  // all lines
    float layoutWidth;
    float layoutHeight;
    uint32_t maxBidiReorderingDepth;
    uint32_t lineCount;
};

namespace platform::paint {

// How text is rendered on a monitor (the only setting kept here: the antialiasing).
struct DWriteRenderingParams {
    D2D1_TEXT_ANTIALIAS_MODE antialias = D2D1_TEXT_ANTIALIAS_MODE_GRAYSCALE;
};

class DWriteTextFormat {
public:
    // A format of the Windows face name (mapped to an installed family), weight
    // 100-900, style, stretch 1-9 and size in pixels. Leading, near, wrapping, no
    // trimming. E_INVALIDARG for a size not above 0 or not finite.
    static HRESULT Create(const std::wstring& face, int weight, DWRITE_FONT_STYLE style, int stretch,
                          float size, std::shared_ptr<DWriteTextFormat>* out);
    // A format of a font made elsewhere (the GDI face's fonts).
    static std::shared_ptr<DWriteTextFormat> FromFont(const QFont& font);

    const QFont& Font() const { return font_; }
    float FontSize() const { return size_; }
    const std::wstring& FaceName() const { return face_; }
    int FontWeight() const { return weight_; }

    HRESULT SetTextAlignment(DWRITE_TEXT_ALIGNMENT a);
    HRESULT SetParagraphAlignment(DWRITE_PARAGRAPH_ALIGNMENT a);
    HRESULT SetWordWrapping(DWRITE_WORD_WRAPPING w);
    HRESULT SetTrimming(const DWRITE_TRIMMING& trimming, bool ellipsis_sign);
    DWRITE_TEXT_ALIGNMENT GetTextAlignment() const { return text_alignment_; }
    DWRITE_PARAGRAPH_ALIGNMENT GetParagraphAlignment() const { return paragraph_alignment_; }
    DWRITE_WORD_WRAPPING GetWordWrapping() const { return word_wrapping_; }

private:
    friend class DWriteTextLayout;
    DWriteTextFormat() = default;

    QFont font_;
    std::wstring face_;
    float size_ = 0;
    int weight_ = 400;
    DWRITE_TEXT_ALIGNMENT text_alignment_ = DWRITE_TEXT_ALIGNMENT_LEADING;
    DWRITE_PARAGRAPH_ALIGNMENT paragraph_alignment_ = DWRITE_PARAGRAPH_ALIGNMENT_NEAR;
    DWRITE_WORD_WRAPPING word_wrapping_ = DWRITE_WORD_WRAPPING_WRAP;
    DWRITE_TRIMMING trimming_{DWRITE_TRIMMING_GRANULARITY_NONE, 0, 0};
    bool ellipsis_ = false;
};

class DWriteTextLayout {
public:
    // A layout of the text in a box of max_width x max_height with the format's
    // settings. E_INVALIDARG for a negative or non-finite box.
    static HRESULT Create(std::wstring_view text, const DWriteTextFormat& format, float max_width,
                          float max_height, std::unique_ptr<DWriteTextLayout>* out);
    ~DWriteTextLayout();

    HRESULT SetTextAlignment(DWRITE_TEXT_ALIGNMENT a);
    HRESULT SetParagraphAlignment(DWRITE_PARAGRAPH_ALIGNMENT a);
    HRESULT SetWordWrapping(DWRITE_WORD_WRAPPING w);
    HRESULT SetTrimming(const DWRITE_TRIMMING& trimming, bool ellipsis_sign);
    HRESULT SetMaxWidth(float w);
    HRESULT SetMaxHeight(float h);
    // Tab stops every `distance` pixels (default: 4 average character widths).
    HRESULT SetIncrementalTabStop(float distance);
    // Underlines (or not) the characters of the range; ranges outside the text are cut.
    HRESULT SetUnderline(bool underline, DWRITE_TEXT_RANGE range);

    DWRITE_TEXT_ALIGNMENT GetTextAlignment() const { return text_alignment_; }
    DWRITE_PARAGRAPH_ALIGNMENT GetParagraphAlignment() const { return paragraph_alignment_; }
    DWRITE_WORD_WRAPPING GetWordWrapping() const { return word_wrapping_; }
    DWRITE_TRIMMING GetTrimming(bool* ellipsis_sign) const;
    float GetMaxWidth() const { return max_width_; }
    float GetMaxHeight() const { return max_height_; }
    const std::wstring& Text() const { return text_; }
    const QFont& Font() const { return font_; }
    // Positions whose character is underlined, in order.
    std::vector<uint32_t> UnderlinedPositions() const;

    HRESULT GetMetrics(DWRITE_TEXT_METRICS* metrics) const;
    // The text of every shown line as shown, trimmed lines with their ellipsis.
    std::vector<std::wstring> ShownLines() const;

    // Draws the layout with its box's top-left corner at origin in the painter's
    // current pen/brush-independent colour `brush`.
    void Draw(QPainter& painter, D2D1_POINT_2F origin, const QBrush& brush) const;

private:
    DWriteTextLayout() = default;
    void Invalidate() { built_ = false; }
    void Build() const;
    QTextOption MakeOption(bool wrap) const;

    std::wstring text_;
    QString qtext_;              // the text as laid out: line breaks as line separators
    std::vector<int> utf16_pos_; // character i of text_ starts at qtext_[utf16_pos_[i]]
    QFont font_;
    float max_width_ = 0;
    float max_height_ = 0;
    float tab_stop_ = 0;
    DWRITE_TEXT_ALIGNMENT text_alignment_ = DWRITE_TEXT_ALIGNMENT_LEADING;
    DWRITE_PARAGRAPH_ALIGNMENT paragraph_alignment_ = DWRITE_PARAGRAPH_ALIGNMENT_NEAR;
    DWRITE_WORD_WRAPPING word_wrapping_ = DWRITE_WORD_WRAPPING_WRAP;
    DWRITE_TRIMMING trimming_{DWRITE_TRIMMING_GRANULARITY_NONE, 0, 0};
    bool ellipsis_ = false;
    std::vector<bool> underline_;  // per character of text_

    // Built on demand.
    mutable bool built_ = false;
    mutable std::unique_ptr<QTextLayout> layout_;
    mutable std::vector<std::wstring> shown_lines_;
    mutable float offset_y_ = 0;
    mutable DWRITE_TEXT_METRICS metrics_{};
};

}  // namespace platform::paint
