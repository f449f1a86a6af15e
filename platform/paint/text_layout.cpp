/*
 * Turns wide strings into positioned, optionally trimmed lines on top of QTextLayout, behind an
 * interface shaped like DirectWrite. A format holds defaults that a new layout copies, so changing
 * the format later leaves existing layouts alone. The layout's setters only store a value and mark
 * the result stale; the first measuring, line query or drawing after that does the work and caches
 * it. That work takes two passes: one breaks the full text into lines, then the lines are cut to
 * the box and the surviving text is laid out again for metrics and painting. Positions therefore
 * exist in three forms, namely the caller's characters, the converted text and the shown text, and
 * underlines are carried through all of them.
 */
#include "platform/paint/text_layout.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextCharFormat>
#include <algorithm>
#include <cmath>

#include "platform/paint/font_map.h"
#include "platform/paint/qt_text.h"

namespace platform::paint {

namespace {

constexpr QChar kLineSeparator(0x2028);
constexpr QChar kZeroWidthSpace(0x200B);
constexpr QChar kEllipsis(0x2026);
// Start value for the search for the left-most line; Build turns it back into 0 if no line
// replaced it.
constexpr float kHuge = 1e7f;

bool ValidExtent(float v) { return std::isfinite(v) && v >= 0; }

// One character of the system's text as laid out: line breaks become line
// separators (the LF of a CR LF pair a zero-width space, so every character keeps
// exactly one place), the escaped bytes of undecodable file names show as U+FFFD.
void AppendShown(QString& out, const std::wstring_view text, size_t i) {
    // The whole text and an index are needed because a line feed has to look back for a carriage
    // return: "\r\n" gives a separator and a zero-width space, "\n\n" two separators.
    const char32_t c = static_cast<char32_t>(text[i]);
    if (c == U'\r') out += kLineSeparator;
    else if (c == U'\n') out += (i > 0 && text[i - 1] == L'\r') ? kZeroWidthSpace : kLineSeparator;
    else AppendDisplayChar(out, c);
}

// The zero-width space that stands for the LF of a CR LF pair does not count, so the pair breaks
// the line once.
bool IsBreakChar(QChar c) { return c == kLineSeparator; }
bool IsBlank(QChar c) { return c.isSpace() || c == kZeroWidthSpace || IsBreakChar(c); }

// The default covers both WRAP and EMERGENCY_BREAK, which break inside a word only when it is too
// long for a line.
QTextOption::WrapMode QtWrap(DWRITE_WORD_WRAPPING w) {
    switch (w) {
    case DWRITE_WORD_WRAPPING_NO_WRAP: return QTextOption::NoWrap;
    case DWRITE_WORD_WRAPPING_WHOLE_WORD: return QTextOption::WordWrap;
    case DWRITE_WORD_WRAPPING_CHARACTER: return QTextOption::WrapAnywhere;
    default: return QTextOption::WrapAtWordBoundaryOrAnywhere;
    }
}

Qt::Alignment QtAlign(DWRITE_TEXT_ALIGNMENT a) {
    switch (a) {
    case DWRITE_TEXT_ALIGNMENT_TRAILING: return Qt::AlignRight;
    case DWRITE_TEXT_ALIGNMENT_CENTER: return Qt::AlignHCenter;
    case DWRITE_TEXT_ALIGNMENT_JUSTIFIED: return Qt::AlignJustify;
    default: return Qt::AlignLeft;
    }
}

// Lays out every line of `layout` at width `width`, stacked from y = 0.
void LayoutLines(QTextLayout& layout, float width) {
    // QTextLayout accepts createLine only between beginLayout and endLayout, and returns an
    // invalid line once the text is used up. The width must be set before the height is read,
    // since it decides what the line holds.
    layout.beginLayout();
    qreal y = 0;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        line.setPosition(QPointF(0, y));
        y += line.height();
    }
    layout.endLayout();
}

// A part of one first-pass line kept for display, in laid-out text positions.
struct ShownPiece {
    int line;
    int start;
    int end;
    bool ellipsis_after;
};

}  // namespace

HRESULT DWriteTextFormat::Create(const std::wstring& face, int weight, DWRITE_FONT_STYLE style, int stretch,
                                 float size, std::shared_ptr<DWriteTextFormat>* out) {
    if (!out) return E_POINTER;
    // Cleared before the size is checked, so a failed call leaves the caller with a null pointer
    // and not an earlier format.
    out->reset();
    // Written as a negated condition so that NaN is refused along with zero, negative and infinite
    // sizes.
    if (!(std::isfinite(size) && size > 0)) return E_INVALIDARG;
    std::shared_ptr<DWriteTextFormat> format(new DWriteTextFormat());
    format->face_ = face;
    format->size_ = size;
    format->weight_ = weight;
    // Oblique and italic both become the same slant flag here.
    format->font_ = MakeLayoutFont(face, size, weight, style != DWRITE_FONT_STYLE_NORMAL, stretch);
    *out = std::move(format);
    return S_OK;
}

std::shared_ptr<DWriteTextFormat> DWriteTextFormat::FromFont(const QFont& font) {
    std::shared_ptr<DWriteTextFormat> format(new DWriteTextFormat());
    format->font_ = font;
    format->face_ = font.family().toStdWString();
    // A QFont set in points reports a pixel size of -1, so the size is converted at 96 pixels per
    // inch: 9 points / 0.75 = 12 pixels.
    format->size_ = font.pixelSize() > 0 ? static_cast<float>(font.pixelSize())
                                         : static_cast<float>(font.pointSizeF() / 0.75);
    format->weight_ = font.weight();
    return format;
}

HRESULT DWriteTextFormat::SetTextAlignment(DWRITE_TEXT_ALIGNMENT a) {
    // The range test relies on the enumerators being consecutive, LEADING first and JUSTIFIED
    // last.
    if (a < DWRITE_TEXT_ALIGNMENT_LEADING || a > DWRITE_TEXT_ALIGNMENT_JUSTIFIED) return E_INVALIDARG;
    text_alignment_ = a;
    return S_OK;
}

HRESULT DWriteTextFormat::SetParagraphAlignment(DWRITE_PARAGRAPH_ALIGNMENT a) {
    if (a < DWRITE_PARAGRAPH_ALIGNMENT_NEAR || a > DWRITE_PARAGRAPH_ALIGNMENT_CENTER) return E_INVALIDARG;
    paragraph_alignment_ = a;
    return S_OK;
}

HRESULT DWriteTextFormat::SetWordWrapping(DWRITE_WORD_WRAPPING w) {
    if (w < DWRITE_WORD_WRAPPING_WRAP || w > DWRITE_WORD_WRAPPING_CHARACTER) return E_INVALIDARG;
    word_wrapping_ = w;
    return S_OK;
}

HRESULT DWriteTextFormat::SetTrimming(const DWRITE_TRIMMING& trimming, bool ellipsis_sign) {
    // Only the granularity is checked; Build ignores a delimiter of 0 or one beyond 0xFFFF.
    if (trimming.granularity > DWRITE_TRIMMING_GRANULARITY_WORD) return E_INVALIDARG;
    trimming_ = trimming;
    ellipsis_ = ellipsis_sign;
    return S_OK;
}

HRESULT DWriteTextLayout::Create(std::wstring_view text, const DWriteTextFormat& format, float max_width,
                                 float max_height, std::unique_ptr<DWriteTextLayout>* out) {
    if (!out) return E_POINTER;
    out->reset();
    if (!ValidExtent(max_width) || !ValidExtent(max_height)) return E_INVALIDARG;
    std::unique_ptr<DWriteTextLayout> layout(new DWriteTextLayout());
    layout->text_.assign(text);
    // One entry more than there are characters: the final one marks the end of the converted text,
    // so Build can read entry i + 1 for the last character too. For "a\r\nb" the entries are 0, 1,
    // 2, 3, 4.
    layout->utf16_pos_.reserve(text.size() + 1);
    for (size_t i = 0; i < text.size(); ++i) {
        layout->utf16_pos_.push_back(static_cast<int>(layout->qtext_.size()));
        AppendShown(layout->qtext_, text, i);
    }
    layout->utf16_pos_.push_back(static_cast<int>(layout->qtext_.size()));
    layout->font_ = format.font_;
    layout->max_width_ = max_width;
    layout->max_height_ = max_height;
    layout->text_alignment_ = format.text_alignment_;
    layout->paragraph_alignment_ = format.paragraph_alignment_;
    layout->word_wrapping_ = format.word_wrapping_;
    layout->trimming_ = format.trimming_;
    layout->ellipsis_ = format.ellipsis_;
    layout->underline_.assign(text.size(), false);
    *out = std::move(layout);
    return S_OK;
}

DWriteTextLayout::~DWriteTextLayout() = default;

HRESULT DWriteTextLayout::SetTextAlignment(DWRITE_TEXT_ALIGNMENT a) {
    if (a < DWRITE_TEXT_ALIGNMENT_LEADING || a > DWRITE_TEXT_ALIGNMENT_JUSTIFIED) return E_INVALIDARG;
    text_alignment_ = a;
    // Every setter that changes the result must do this, or the cached lines and metrics would
    // stay in use. A refused value returns earlier and keeps the cache.
    Invalidate();
    return S_OK;
}

HRESULT DWriteTextLayout::SetParagraphAlignment(DWRITE_PARAGRAPH_ALIGNMENT a) {
    if (a < DWRITE_PARAGRAPH_ALIGNMENT_NEAR || a > DWRITE_PARAGRAPH_ALIGNMENT_CENTER) return E_INVALIDARG;
    paragraph_alignment_ = a;
    Invalidate();
    return S_OK;
}

HRESULT DWriteTextLayout::SetWordWrapping(DWRITE_WORD_WRAPPING w) {
    if (w < DWRITE_WORD_WRAPPING_WRAP || w > DWRITE_WORD_WRAPPING_CHARACTER) return E_INVALIDARG;
    word_wrapping_ = w;
    Invalidate();
    return S_OK;
}

HRESULT DWriteTextLayout::SetTrimming(const DWRITE_TRIMMING& trimming, bool ellipsis_sign) {
    if (trimming.granularity > DWRITE_TRIMMING_GRANULARITY_WORD) return E_INVALIDARG;
    trimming_ = trimming;
    ellipsis_ = ellipsis_sign;
    Invalidate();
    return S_OK;
}

DWRITE_TRIMMING DWriteTextLayout::GetTrimming(bool* ellipsis_sign) const {
    if (ellipsis_sign) *ellipsis_sign = ellipsis_;
    return trimming_;
}

HRESULT DWriteTextLayout::SetMaxWidth(float w) {
    if (!ValidExtent(w)) return E_INVALIDARG;
    max_width_ = w;
    Invalidate();
    return S_OK;
}

HRESULT DWriteTextLayout::SetMaxHeight(float h) {
    if (!ValidExtent(h)) return E_INVALIDARG;
    max_height_ = h;
    Invalidate();
    return S_OK;
}

HRESULT DWriteTextLayout::SetIncrementalTabStop(float distance) {
    // Zero is refused because a stored 0 means "not set" and selects the default in MakeOption.
    if (!(std::isfinite(distance) && distance > 0)) return E_INVALIDARG;
    tab_stop_ = distance;
    Invalidate();
    return S_OK;
}

HRESULT DWriteTextLayout::SetUnderline(bool underline, DWRITE_TEXT_RANGE range) {
    // The sum is taken in 64 bits so a huge length cannot wrap around: start 5 and length
    // 0xFFFFFFFF in a text of 8 characters end at 8. A start beyond the text gives an empty loop.
    const uint64_t end = std::min<uint64_t>(uint64_t{range.startPosition} + range.length, text_.size());
    for (uint64_t i = range.startPosition; i < end; ++i) underline_[i] = underline;
    Invalidate();
    return S_OK;
}

std::vector<uint32_t> DWriteTextLayout::UnderlinedPositions() const {
    std::vector<uint32_t> positions;
    for (size_t i = 0; i < underline_.size(); ++i)
        if (underline_[i]) positions.push_back(static_cast<uint32_t>(i));
    return positions;
}

// Build passes wrap = false for text that already carries its breaks as line separators; alignment
// and tab stops are the same in both passes.
QTextOption DWriteTextLayout::MakeOption(bool wrap) const {
    QTextOption option(QtAlign(text_alignment_));
    option.setWrapMode(wrap ? QtWrap(word_wrapping_) : QTextOption::NoWrap);
    const QFontMetricsF fm(font_, ReferenceDevice());
    option.setTabStopDistance(tab_stop_ > 0 ? tab_stop_ : 4 * fm.averageCharWidth());
    return option;
}

void DWriteTextLayout::Build() const {
    if (built_) return;
    // Reset only by Invalidate, so repeated queries reuse the layout, lines, offset and metrics
    // stored below.
    built_ = true;
    const float line_width = max_width_ > 0 ? max_width_ : 0;
    // First pass: the text as DirectWrite would break it.
    auto first = std::make_unique<QTextLayout>(qtext_, font_, ReferenceDevice());
    first->setCacheEnabled(true);
    first->setTextOption(MakeOption(true));
    LayoutLines(*first, line_width);

    const QFontMetricsF fm(font_, ReferenceDevice());
    // Zero without an ellipsis sign, which lets the width sums below serve both cases.
    const qreal ellipsis_width = ellipsis_ ? fm.horizontalAdvance(kEllipsis) : 0;
    const bool trimming = trimming_.granularity != DWRITE_TRIMMING_GRANULARITY_NONE;

    // Which lines show, and where each is cut.
    const int line_count = first->lineCount();
    int shown_count = line_count;
    if (trimming) {
        shown_count = 0;
        for (int i = 0; i < line_count; ++i) {
            const QTextLine line = first->lineAt(i);
            if (i > 0 && line.y() + line.height() > max_height_ + 0.01) break;
            shown_count = i + 1;
        }
    }
    std::vector<ShownPiece> pieces;
    // Stays false when nothing is dropped or cut; the second pass then lays out the original text
    // with wrapping on.
    bool changed = shown_count < line_count;
    for (int i = 0; i < shown_count; ++i) {
        const QTextLine line = first->lineAt(i);
        int start = line.textStart();
        int end = start + line.textLength();
        // The separator is left out of the piece because joining the pieces puts one between
        // lines.
        if (end > start && IsBreakChar(qtext_[end - 1])) --end;
        if (end > start && qtext_[end - 1] == kZeroWidthSpace && end - 1 > start && IsBreakChar(qtext_[end - 2]))
            end -= 2;
        // This line gets an ellipsis even if it fits, to show that text below it was dropped.
        const bool last_shown_of_more = i == shown_count - 1 && shown_count < line_count;
        const bool too_wide = line.naturalTextWidth() > line_width + 0.01;
        // Without an ellipsis sign, a last line that fits is kept whole although more text
        // follows.
        if (!trimming || (!too_wide && !(last_shown_of_more && ellipsis_))) {
            pieces.push_back({i, start, end, false});
            continue;
        }
        changed = true;
        auto x_at = [&line](int pos) { return line.cursorToX(pos); };
        // Alignment shifts the whole line, so widths are measured as distances from its start and
        // not from 0.
        const qreal x0 = x_at(start);
        auto fits = [&](int cut, qreal room) { return x_at(cut) - x0 <= room + 0.01; };
        auto is_cut_point = [&](int pos) {
            // Keeps a cut from splitting a surrogate pair or a base character from its combining
            // marks.
            if (!first->isValidCursorPosition(pos)) return false;
            if (trimming_.granularity != DWRITE_TRIMMING_GRANULARITY_WORD) return true;
            // A word cut falls right after a word: in "one two" the candidates are 3 and 7.
            // Testing pos == end first also keeps qtext_[pos] inside the line.
            return pos == end || (pos > start && !IsBlank(qtext_[pos - 1]) && IsBlank(qtext_[pos]));
        };
        auto longest_fit = [&](int from, int to, qreal room) {
            // If no candidate fits, the result is `from`, which makes an empty piece.
            int best = from;
            for (int pos = from + 1; pos <= to; ++pos)
                if (is_cut_point(pos) && fits(pos, room)) best = pos;
            return best;
        };
        // Path trimming keeps the text from the chosen delimiter on and cuts before it.
        int delim = -1;
        // The delimiter is compared with single UTF-16 units, so a value above 0xFFFF could not
        // match.
        if (trimming_.delimiter != 0 && trimming_.delimiter < 0x10000) {
            std::vector<int> found;
            for (int pos = start; pos < end; ++pos)
                if (qtext_[pos].unicode() == trimming_.delimiter) found.push_back(pos);
            if (!found.empty()) {
                const size_t count = std::max<uint32_t>(trimming_.delimiterCount, 1);
                // Counts from the end: "a/b/c/d" has delimiters at 1, 3 and 5, so a count of 2
                // picks 3 and keeps "/c/d". With fewer delimiters than asked for, the first is
                // used; a count of 0 acts as 1.
                delim = found[found.size() >= count ? found.size() - count : 0];
            }
        }
        const qreal tail = delim >= 0 ? x_at(end) - x_at(delim) : 0;
        // If the tail and the ellipsis do not fit together, the line falls through to the ordinary
        // cut at its end.
        if (delim >= 0 && too_wide && tail + ellipsis_width <= line_width + 0.01) {
            // The head gets what is left: width 100, ellipsis 10 and tail 40 leave 50. Both pieces
            // carry the same line number, so they are joined with only the ellipsis between them.
            const int cut = longest_fit(start, delim, line_width - ellipsis_width - tail);
            pieces.push_back({i, start, cut, ellipsis_});
            pieces.push_back({i, delim, end, false});
            continue;
        }
        // When the ellipsis alone is wider than the box the room is negative and nothing but the
        // ellipsis remains.
        int cut = longest_fit(start, end, line_width - ellipsis_width);
        if (!too_wide && cut == end && x_at(end) - x0 + ellipsis_width > line_width + 0.01) cut = start;
        while (ellipsis_ && cut > start && IsBlank(qtext_[cut - 1])) --cut;
        // Blanks before the cut are already gone, so the ellipsis directly follows the last
        // visible character.
        pieces.push_back({i, start, cut, ellipsis_});
    }
    QString shown;
    std::vector<int> source;  // laid-out position of each shown character, -1 for added ones
    if (changed) {
        for (size_t p = 0; p < pieces.size(); ++p) {
            // First-pass line ends become explicit separators, which lets the second pass run
            // without wrapping and still break at the same places.
            if (p > 0 && pieces[p].line != pieces[p - 1].line) {
                shown += kLineSeparator;
                source.push_back(-1);
            }
            for (int pos = pieces[p].start; pos < pieces[p].end; ++pos) {
                shown += qtext_[pos];
                source.push_back(pos);
            }
            if (pieces[p].ellipsis_after) {
                shown += kEllipsis;
                source.push_back(-1);
            }
        }
    } else {
        shown = qtext_;
        for (int pos = 0; pos < qtext_.size(); ++pos) source.push_back(pos);
    }

    // Underlines, mapped from the system's positions to the shown text.
    std::vector<bool> laid_underline(qtext_.size() + 1, false);
    // A character may take two UTF-16 units, and all units of an underlined one are marked.
    for (size_t i = 0; i < underline_.size(); ++i)
        if (underline_[i])
            for (int u = utf16_pos_[i]; u < utf16_pos_[i + 1]; ++u) laid_underline[u] = true;
    QList<QTextLayout::FormatRange> formats;
    for (int i = 0; i < shown.size();) {
        // Added separators and ellipses have no source position, so they are not underlined and
        // they end a run.
        if (source[i] < 0 || !laid_underline[source[i]]) {
            ++i;
            continue;
        }
        int j = i;
        while (j < shown.size() && source[j] >= 0 && laid_underline[source[j]]) ++j;
        QTextLayout::FormatRange range;
        range.start = i;
        // Neighbouring underlined characters share one range: shown positions 2, 3 and 4 give
        // start 2, length 3.
        range.length = j - i;
        range.format.setFontUnderline(true);
        formats.push_back(range);
        i = j;
    }

    layout_ = std::make_unique<QTextLayout>(shown, font_, ReferenceDevice());
    layout_->setCacheEnabled(true);
    // Cut text must not wrap again, or a line widened by its ellipsis could break differently from
    // the first pass. The option and the formats have to be set before the lines are laid out.
    layout_->setTextOption(MakeOption(!changed));
    layout_->setFormats(formats);
    LayoutLines(*layout_, line_width);

    // Metrics and the shown lines.
    shown_lines_.clear();
    float height = 0, width = 0, width_ws = 0, left = kHuge;
    for (int i = 0; i < layout_->lineCount(); ++i) {
        const QTextLine line = layout_->lineAt(i);
        height += static_cast<float>(line.height());
        // These positions index `shown`, not qtext_, from which it may differ after trimming.
        const int start = line.textStart();
        int end = start + line.textLength();
        while (end > start && (IsBreakChar(shown[end - 1]) || shown[end - 1] == kZeroWidthSpace)) --end;
        // Two ends give the two widths: for "ab  " `end` is 4 and `visible_end` is 2.
        int visible_end = end;
        while (visible_end > start && shown[visible_end - 1].isSpace()) --visible_end;
        // Positions, alignment included; trailing blanks hang outside the width.
        const qreal x0 = line.cursorToX(start);
        width = std::max(width, static_cast<float>(line.cursorToX(visible_end) - x0));
        width_ws = std::max(width_ws, static_cast<float>(line.cursorToX(end) - x0));
        left = std::min(left, static_cast<float>(x0));
        // Zero-width spaces are removed inside the line as well, since the one standing for an LF
        // can open the line after its break.
        shown_lines_.push_back(shown.mid(start, end - start).replace(kZeroWidthSpace, QString()).toStdWString());
    }
    if (left == kHuge) left = 0;
    switch (paragraph_alignment_) {
    // The offset goes negative when the text is taller than the box: height 60 in a box of 40
    // gives -10 centred and -20 at the far edge.
    case DWRITE_PARAGRAPH_ALIGNMENT_CENTER: offset_y_ = (max_height_ - height) / 2; break;
    case DWRITE_PARAGRAPH_ALIGNMENT_FAR: offset_y_ = max_height_ - height; break;
    default: offset_y_ = 0; break;
    }
    // The bidi reordering depth is not computed and is reported as 0.
    metrics_ = DWRITE_TEXT_METRICS{left, offset_y_, width, width_ws, height, max_width_, max_height_, 0,
                                   static_cast<uint32_t>(layout_->lineCount())};
}

HRESULT DWriteTextLayout::GetMetrics(DWRITE_TEXT_METRICS* metrics) const {
    if (!metrics) return E_POINTER;
    Build();
    *metrics = metrics_;
    return S_OK;
}

std::vector<std::wstring> DWriteTextLayout::ShownLines() const {
    Build();
    return shown_lines_;
}

void DWriteTextLayout::Draw(QPainter& painter, D2D1_POINT_2F origin, const QBrush& brush) const {
    Build();
    painter.save();
    painter.setPen(QPen(brush, 1));
    // Horizontal alignment is already part of the line positions, so only the vertical offset is
    // added. No clip is set here, so text larger than the box is painted beyond it.
    layout_->draw(&painter, QPointF(origin.x, origin.y + offset_y_));
    painter.restore();
}

}  // namespace platform::paint
