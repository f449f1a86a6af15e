/*
 * Carries out GDI-style drawing calls with a QPainter. A device context draws through a painter
 * lent by its caller or, as a memory context, through one it opens on the selected bitmap; drawing
 * methods call EnsurePainter first and then ask Painter for an active one. Fonts, brushes and pens
 * are held as bare pointers and must outlive their selection, while a bitmap and its context point
 * at each other and both links change together. SaveDC and RestoreDC keep the context's fields in
 * step with the painter's own stack. DrawText hands its string to a text layout and uses that for
 * both measuring and drawing.
 */
#include "platform/paint/gdi.h"

#include <QFontMetricsF>
#include <QPainter>
#include <cmath>
#include <cstring>

#include "platform/paint/font_map.h"
#include "platform/paint/qt_text.h"
#include "platform/paint/text_layout.h"

// Red sits in the low byte, so 0x0000FF is pure red. The top byte is ignored and the colour is
// opaque.
QColor platform::paint::ToQColor(COLORREF c) { return QColor(GetRValue(c), GetGValue(c), GetBValue(c)); }

namespace {

using platform::paint::ToQColor;

// RECT leaves its right and bottom edges out, while QRect built from two points includes them.
// Left 0 and right 10 become columns 0 to 9, still 10 wide.
QRect ToQRect(const RECT& r) { return QRect(QPoint(r.left, r.top), QPoint(r.right - 1, r.bottom - 1)); }

// A tab stop is eight average character widths: 6 pixels on average gives a stop every 48.
float TabStop(const QFont& font) {
    return static_cast<float>(8 * QFontMetricsF(font, platform::paint::ReferenceDevice()).averageCharWidth());
}

}  // namespace

// ---- objects ----

BOOL CGdiObject::DeleteObject() {
    // Only the flag is cleared, so a second call returns FALSE. A context that still has a deleted
    // font selected falls back to DefaultFont.
    const bool was = created_;
    created_ = false;
    return was ? TRUE : FALSE;
}

BOOL CFont::CreateFontIndirect(const LOGFONTW* logfont) {
    if (!logfont) return FALSE;
    logfont_ = *logfont;
    // Ends the name inside the copy, because the conversion to std::wstring below reads up to a
    // terminator and the caller's array may be full.
    logfont_.lfFaceName[LF_FACESIZE - 1] = 0;
    font_ = platform::paint::MakeGdiFont(logfont_.lfFaceName, logfont_.lfHeight, logfont_.lfWeight,
                                         logfont_.lfItalic != 0, logfont_.lfUnderline != 0,
                                         logfont_.lfStrikeOut != 0);
    created_ = true;
    return TRUE;
}

BOOL CFont::CreateFont(int height, int width, int escapement, int orientation, int weight, BYTE italic,
                       BYTE underline, BYTE strike_out, BYTE charset, BYTE out_precision, BYTE clip_precision,
                       BYTE quality, BYTE pitch_and_family, const wchar_t* face) {
    // Zeroed first, so a null face leaves an empty name and the copy below, one short of the
    // array, leaves a terminator.
    LOGFONTW lf{};
    lf.lfHeight = height;
    lf.lfWidth = width;
    lf.lfEscapement = escapement;
    lf.lfOrientation = orientation;
    lf.lfWeight = weight;
    lf.lfItalic = italic;
    lf.lfUnderline = underline;
    lf.lfStrikeOut = strike_out;
    lf.lfCharSet = charset;
    lf.lfOutPrecision = out_precision;
    lf.lfClipPrecision = clip_precision;
    lf.lfQuality = quality;
    lf.lfPitchAndFamily = pitch_and_family;
    if (face) std::wcsncpy(lf.lfFaceName, face, LF_FACESIZE - 1);
    return CreateFontIndirect(&lf);
}

int CFont::GetLogFont(LOGFONTW* logfont) const {
    if (!logfont || !created_) return 0;
    *logfont = logfont_;
    return static_cast<int>(sizeof(LOGFONTW));
}

BOOL CBrush::CreateSolidBrush(COLORREF color) {
    color_ = color;
    null_ = false;
    created_ = true;
    return TRUE;
}

// One shared brush made on first use and kept until the process ends; callers must not delete it.
// The fill methods test IsNull and paint nothing for it.
CBrush* CBrush::NullBrush() {
    static CBrush* brush = [] {
        auto* b = new CBrush();
        b->created_ = true;
        b->null_ = true;
        return b;
    }();
    return brush;
}

BOOL CPen::CreatePen(int style, int width, COLORREF color) {
    style_ = style;
    // Width 0 or less becomes one pixel, as GDI treats a zero-width pen.
    width_ = width < 1 ? 1 : width;
    color_ = color;
    created_ = true;
    return TRUE;
}

BOOL CBitmap::CreateCompatibleBitmap(CDC*, int width, int height) {
    if (width <= 0 || height <= 0 || width > 32768 || height > 32768) return FALSE;
    image_ = QImage(width, height, QImage::Format_ARGB32_Premultiplied);
    // QImage reports a failed allocation as a null image, which can happen even inside the size
    // limits above.
    if (image_.isNull()) return FALSE;
    // New QImage memory is uninitialised, so give it a defined start: opaque black.
    image_.fill(Qt::black);
    // 3780 dots per metre is about 96 DPI, matching the reference device, so text has the same
    // size drawn here as when measured.
    image_.setDotsPerMeterX(3780);
    image_.setDotsPerMeterY(3780);
    created_ = true;
    return TRUE;
}

CBitmap::~CBitmap() {
    // Deselecting ends the context's painter while image_ still exists; a painter must not outlive
    // its device. The cast picks the bitmap overload, since a plain nullptr would fit the others
    // too.
    if (selected_in_) selected_in_->SelectObject(static_cast<CBitmap*>(nullptr));
}

int CBitmap::GetBitmap(BITMAP* bm) const {
    if (!bm || !created_) return 0;
    *bm = BITMAP{image_.width(), image_.height(), static_cast<LONG>(image_.bytesPerLine()), 32};
    return static_cast<int>(sizeof(BITMAP));
}

// ---- device context ----

struct CDC::Saved {
    // The pointers are borrowed: an object selected at SaveDC must still exist when RestoreDC puts
    // it back.
    CFont* font;
    CBrush* brush;
    CPen* pen;
    COLORREF text_color;
    COLORREF bk_color;
    int bk_mode;
    // Tells whether the painter was saved too. Without it, a state saved with no painter would
    // later pop an entry the painter never pushed.
    bool painter_saved;
};

CDC::CDC() = default;

CDC::~CDC() { DeleteDC(); }

// The painter stays the caller's and must live until it is detached or replaced. Whatever the
// context held before is released first.
void CDC::AttachPainter(QPainter* painter) {
    DeleteDC();
    painter_ = painter;
}

void CDC::DetachPainter() {
    // A memory context's painter belongs to its bitmap, so it is left alone here.
    if (!memory_) painter_ = nullptr;
}

BOOL CDC::CreateCompatibleDC(CDC*) {
    DeleteDC();
    memory_ = true;
    return TRUE;
}

BOOL CDC::DeleteDC() {
    while (!saved_.empty()) RestoreDC(-1);
    // Runs after the saved states are unwound, so the painter's own stack is balanced before it
    // ends.
    EndBitmapPainter();
    // Cuts the bitmap's link back, or its destructor would call into a context that may be gone.
    if (bitmap_) bitmap_->selected_in_ = nullptr;
    painter_ = nullptr;
    memory_ = false;
    bitmap_ = nullptr;
    return TRUE;
}

void CDC::EndBitmapPainter() {
    if (!owned_) return;
    if (owned_->isActive()) owned_->end();
    owned_.reset();
    // painter_ pointed at the object just freed, so it must be cleared with it.
    painter_ = nullptr;
}

// A lent painter may have been ended by its owner; callers then get null and draw nothing.
QPainter* CDC::Painter() const { return painter_ && painter_->isActive() ? painter_ : nullptr; }

// Opens a painter only for a memory context with a usable bitmap and no active painter of its own.
// With a lent painter it does nothing, so drawing methods can call it freely.
void CDC::EnsurePainter() {
    if (!memory_ || !bitmap_ || bitmap_->image_.isNull() || (owned_ && owned_->isActive())) return;
    owned_ = std::make_unique<QPainter>(&bitmap_->Image());
    painter_ = owned_.get();
}

// Returns the previous font so the caller can select it again later. Null is allowed and means
// DefaultFont when text is measured or drawn.
CFont* CDC::SelectObject(CFont* font) {
    CFont* old = font_;
    font_ = font;
    return old;
}

// With no brush selected, Rectangle and Ellipse fill with white; a null brush, by contrast, leaves
// the inside unpainted.
CBrush* CDC::SelectObject(CBrush* brush) {
    CBrush* old = brush_;
    brush_ = brush;
    return old;
}

// With no pen selected, lines and outlines are black and one pixel wide.
CPen* CDC::SelectObject(CPen* pen) {
    CPen* old = pen_;
    pen_ = pen;
    return old;
}

CBitmap* CDC::SelectObject(CBitmap* bitmap) {
    // Only a memory context can take a bitmap; for the others the selection is refused.
    if (!memory_) return nullptr;
    CBitmap* old = bitmap_;
    // A painter cannot change devices: end it and open one on the new bitmap.
    while (!saved_.empty()) RestoreDC(-1);
    EndBitmapPainter();
    if (old) old->selected_in_ = nullptr;
    // A bitmap sits in one context at a time, since an image takes one active painter. Selecting
    // it here removes it from the other context, which ends that context's painter.
    if (bitmap && bitmap->selected_in_ && bitmap->selected_in_ != this)
        bitmap->selected_in_->SelectObject(static_cast<CBitmap*>(nullptr));
    bitmap_ = bitmap;
    if (bitmap_) bitmap_->selected_in_ = this;
    EnsurePainter();
    return old;
}

// Returns the new depth, which RestoreDC accepts as a level. The painter is opened first so that
// its clip and other state are saved too.
int CDC::SaveDC() {
    EnsurePainter();
    QPainter* p = Painter();
    if (p) p->save();
    saved_.push_back({font_, brush_, pen_, text_color_, bk_color_, bk_mode_, p != nullptr});
    return static_cast<int>(saved_.size());
}

BOOL CDC::RestoreDC(int saved) {
    const int count = static_cast<int>(saved_.size());
    // Negative values count back from the newest state. With 3 saved, -1 becomes 3 and pops one,
    // while -3 becomes 1 and pops all three. With none saved, -1 becomes 0 and is refused.
    if (saved < 0) saved = count + 1 + saved;
    if (saved < 1 || saved > count) return FALSE;
    // Pops the requested level as well as those above it, so the context ends up as it was just
    // before that SaveDC.
    while (static_cast<int>(saved_.size()) >= saved) {
        const Saved s = saved_.back();
        saved_.pop_back();
        font_ = s.font;
        brush_ = s.brush;
        pen_ = s.pen;
        text_color_ = s.text_color;
        bk_color_ = s.bk_color;
        bk_mode_ = s.bk_mode;
        if (s.painter_saved && Painter()) Painter()->restore();
    }
    return TRUE;
}

COLORREF CDC::SetTextColor(COLORREF color) {
    const COLORREF old = text_color_;
    text_color_ = color;
    return old;
}

COLORREF CDC::SetBkColor(COLORREF color) {
    const COLORREF old = bk_color_;
    bk_color_ = color;
    return old;
}

int CDC::SetBkMode(int mode) {
    const int old = bk_mode_;
    // An unknown mode is ignored, and the current one is still returned.
    if (mode == TRANSPARENT || mode == OPAQUE) bk_mode_ = mode;
    return old;
}

int CDC::IntersectClipRect(const RECT& rect) {
    EnsurePainter();
    QPainter* p = Painter();
    if (!p) return 0;
    // The first clip is set outright and later ones can only narrow it. To widen it again, call
    // SaveDC beforehand and RestoreDC afterwards.
    p->setClipRect(ToQRect(rect), p->hasClipping() ? Qt::IntersectClip : Qt::ReplaceClip);
    return 1;
}

void CDC::FillSolidRect(const RECT& rect, COLORREF color) {
    EnsurePainter();
    if (QPainter* p = Painter()) p->fillRect(ToQRect(rect), ToQColor(color));
}

void CDC::FillSolidRect(int x, int y, int cx, int cy, COLORREF color) {
    FillSolidRect(RECT{x, y, x + cx, y + cy}, color);
}

int CDC::FillRect(const RECT* rect, CBrush* brush) {
    EnsurePainter();
    QPainter* p = Painter();
    if (!p || !rect || !brush) return 0;
    // A null brush paints nothing but still counts as success, so the result is 1.
    if (!brush->IsNull()) p->fillRect(ToQRect(*rect), ToQColor(brush->Color()));
    return 1;
}

void CDC::FrameRect(const RECT* rect, CBrush* brush) {
    EnsurePainter();
    QPainter* p = Painter();
    if (!p || !rect || !brush || brush->IsNull()) return;
    const QRect r = ToQRect(*rect);
    const QColor c = ToQColor(brush->Color());
    // Four one-pixel strips, all inside the rectangle. For 0, 0, 10, 5 they lie on rows 0 and 4
    // and columns 0 and 9.
    p->fillRect(QRect(r.left(), r.top(), r.width(), 1), c);
    p->fillRect(QRect(r.left(), r.bottom(), r.width(), 1), c);
    p->fillRect(QRect(r.left(), r.top(), 1, r.height()), c);
    p->fillRect(QRect(r.right(), r.top(), 1, r.height()), c);
}

BOOL CDC::Rectangle(int left, int top, int right, int bottom) {
    EnsurePainter();
    QPainter* p = Painter();
    if (!p) return FALSE;
    const RECT r{left, top, right, bottom};
    // The fill covers the whole rectangle and the frame is painted over its edge afterwards, so
    // this order matters.
    if (!brush_ || !brush_->IsNull()) p->fillRect(ToQRect(r), ToQColor(brush_ ? brush_->Color() : 0xFFFFFF));
    if (!pen_ || pen_->Style() != PS_NULL) {
        CBrush frame(pen_ ? pen_->Color() : 0);
        FrameRect(&r, &frame);
    }
    return TRUE;
}

BOOL CDC::Ellipse(int left, int top, int right, int bottom) {
    EnsurePainter();
    QPainter* p = Painter();
    if (!p) return FALSE;
    p->save();
    // Hard edges keep the outline in the exact pen colour, with no blended pixels. The surrounding
    // save and restore return the hint, brush and pen to what they were.
    p->setRenderHint(QPainter::Antialiasing, false);
    p->setBrush(brush_ && brush_->IsNull() ? QBrush() : QBrush(ToQColor(brush_ ? brush_->Color() : 0xFFFFFF)));
    p->setPen(pen_ && pen_->Style() == PS_NULL ? QPen(Qt::NoPen) : QPen(ToQColor(pen_ ? pen_->Color() : 0)));
    // Qt's one-pixel outline reaches one pixel past the rectangle's size, hence 2 and not 1. For
    // left 0 and right 10 the QRect is 9 wide and the outline covers columns 0 to 9.
    p->drawEllipse(QRect(QPoint(left, top), QPoint(right - 2, bottom - 2)));
    p->restore();
    return TRUE;
}

POINT CDC::MoveTo(int x, int y) {
    const POINT old = position_;
    position_ = {x, y};
    return old;
}

BOOL CDC::LineTo(int x, int y) {
    EnsurePainter();
    QPainter* p = Painter();
    const POINT from = position_;
    // Moved before the early return below, so a chain of LineTo calls keeps its place even when
    // nothing is drawn.
    position_ = {x, y};
    // A PS_NULL pen draws nothing yet succeeds; only a missing painter gives FALSE.
    if (!p || (pen_ && pen_->Style() == PS_NULL)) return p != nullptr;
    p->save();
    p->setRenderHint(QPainter::Antialiasing, false);
    QPen pen(ToQColor(pen_ ? pen_->Color() : 0), pen_ ? pen_->Width() : 1);
    if (pen_ && pen_->Style() == PS_DASH) pen.setStyle(Qt::DashLine);
    if (pen_ && pen_->Style() == PS_DOT) pen.setStyle(Qt::DotLine);
    pen.setCapStyle(Qt::FlatCap);
    p->setPen(pen);
    // A flat-capped line of whole pixels leaves the end point out, as GDI does.
    p->drawLine(QPoint(from.x, from.y), QPoint(x, y));
    p->restore();
    return TRUE;
}

QFont CDC::CurrentFont() const { return (font_ && font_->IsCreated() ? font_ : DefaultFont())->QtFont(); }

CFont* CDC::DefaultFont() {
    // Shared by all contexts and kept until the process ends. Height -12 asks for a 12-pixel em,
    // not a 12-pixel cell.
    static CFont* font = [] {
        auto* f = new CFont();
        f->CreateFont(-12, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, L"Segoe UI");
        return f;
    }();
    return font;
}

int CDC::DrawText(const std::wstring& text, RECT* rect, UINT format) {
    using namespace platform::paint;
    if (!rect) return 0;
    std::wstring shown = text;
    int underline = -1;
    if (!(format & DT_NOPREFIX)) {
        // underline receives an index into the stripped text, which is the string the layout gets.
        // DT_HIDEPREFIX still removes the ampersands but drops the mark.
        shown = StripGdiPrefix(text, &underline);
        if (format & DT_HIDEPREFIX) underline = -1;
    }
    const bool single = (format & DT_SINGLELINE) != 0;
    const float width = static_cast<float>(std::max<LONG>(0, rect->right - rect->left));
    const float height = static_cast<float>(std::max<LONG>(0, rect->bottom - rect->top));
    const QFont font = CurrentFont();
    auto text_format = DWriteTextFormat::FromFont(font);
    std::unique_ptr<DWriteTextLayout> layout;
    const bool calc = (format & DT_CALCRECT) != 0;
    // When only measuring without word breaks, the box is made practically endless so that the
    // rectangle's current width does not limit the result.
    const float box_w = calc && !(format & DT_WORDBREAK) ? 1e6f : width;
    // A single line gets the real height so it can be centred or set at the bottom; several lines
    // get practically unlimited height and start at the top.
    if (FAILED(DWriteTextLayout::Create(shown, *text_format, box_w, single ? height : 1e6f, &layout))) return 0;
    // DT_SINGLELINE wins over DT_WORDBREAK: with both set the text does not wrap.
    layout->SetWordWrapping((format & DT_WORDBREAK) && !single ? DWRITE_WORD_WRAPPING_WHOLE_WORD
                                                               : DWRITE_WORD_WRAPPING_NO_WRAP);
    // Alignment is left out when measuring, where the box may be a million pixels wide and only
    // the text's size matters.
    if (!calc) {
        layout->SetTextAlignment((format & DT_CENTER)  ? DWRITE_TEXT_ALIGNMENT_CENTER
                                 : (format & DT_RIGHT) ? DWRITE_TEXT_ALIGNMENT_TRAILING
                                                       : DWRITE_TEXT_ALIGNMENT_LEADING);
        if (single)
            layout->SetParagraphAlignment((format & DT_VCENTER)  ? DWRITE_PARAGRAPH_ALIGNMENT_CENTER
                                          : (format & DT_BOTTOM) ? DWRITE_PARAGRAPH_ALIGNMENT_FAR
                                                                 : DWRITE_PARAGRAPH_ALIGNMENT_NEAR);
    }
    if (format & (DT_END_ELLIPSIS | DT_WORD_ELLIPSIS | DT_PATH_ELLIPSIS)) {
        const bool path = (format & DT_PATH_ELLIPSIS) != 0;
        // For a path the delimiter is a slash with a count of 1, which asks the layout to keep the
        // text from the last slash on; otherwise both are 0.
        layout->SetTrimming({(format & DT_WORD_ELLIPSIS) ? DWRITE_TRIMMING_GRANULARITY_WORD
                                                          : DWRITE_TRIMMING_GRANULARITY_CHARACTER,
                             path ? uint32_t{'/'} : 0u, path ? 1u : 0u},
                            true);
    }
    if (format & DT_EXPANDTABS) layout->SetIncrementalTabStop(TabStop(font));
    if (underline >= 0) layout->SetUnderline(true, {static_cast<uint32_t>(underline), 1});
    DWRITE_TEXT_METRICS m{};
    layout->GetMetrics(&m);
    // The 0.01 absorbs float noise before rounding up: 15.005 stays 15, while 15.2 becomes 16.
    const int text_height = static_cast<int>(std::ceil(m.height - 0.01f));
    if (calc) {
        const int text_width = static_cast<int>(std::ceil(m.widthIncludingTrailingWhitespace - 0.01f));
        // With word breaks the given width is kept unless the text is wider, as with one long
        // word; without them the right edge is set to the text's width.
        if (!(format & DT_WORDBREAK) || text_width > rect->right - rect->left) rect->right = rect->left + text_width;
        rect->bottom = rect->top + text_height;
        return text_height;
    }
    EnsurePainter();
    if (QPainter* p = Painter()) {
        p->save();
        // Set after the save, so the restore below removes it. It narrows a clip already in force
        // instead of replacing it.
        if (!(format & DT_NOCLIP)) p->setClipRect(ToQRect(*rect), p->hasClipping() ? Qt::IntersectClip : Qt::ReplaceClip);
        // The background covers the text's own box, not the whole rectangle, and must be painted
        // before the text.
        if (bk_mode_ == OPAQUE)
            p->fillRect(QRectF(rect->left + m.left, rect->top + m.top, m.widthIncludingTrailingWhitespace, m.height),
                        ToQColor(bk_color_));
        layout->Draw(*p, {static_cast<float>(rect->left), static_cast<float>(rect->top)}, QBrush(ToQColor(text_color_)));
        p->restore();
    }
    // For centred or bottom text the result is the distance from the rectangle's top to the text's
    // bottom: an offset of 10 and a height of 15 give 25.
    if (single && (format & (DT_VCENTER | DT_BOTTOM))) return static_cast<int>(std::ceil(m.top + m.height - 0.01f));
    return text_height;
}

BOOL CDC::TextOut(int x, int y, const std::wstring& text) {
    // The large box with DT_NOCLIP only anchors the text at its top left corner. DT_NOPREFIX keeps
    // ampersands as they are.
    RECT r{x, y, x + 100000, y + 100000};
    return DrawText(text, &r, DT_NOPREFIX | DT_NOCLIP | DT_SINGLELINE) > 0 || text.empty();
}

// Ascent and descent are rounded up separately, as in GetTextMetrics, so the two heights agree:
// 11.2 and 2.3 give 12 + 3 = 15, where rounding the sum would give 14.
SIZE CDC::GetTextExtent(const std::wstring& text) const {
    const QFontMetricsF fm(CurrentFont(), platform::paint::ReferenceDevice());
    const double w = fm.horizontalAdvance(platform::paint::ToDisplayQString(text));
    return {static_cast<LONG>(std::ceil(w - 0.01)),
            static_cast<LONG>(std::ceil(fm.ascent() - 0.01) + std::ceil(fm.descent() - 0.01))};
}

SIZE CDC::GetTabbedTextExtent(const std::wstring& text) const {
    const QFont font = CurrentFont();
    const QFontMetricsF fm(font, platform::paint::ReferenceDevice());
    const double tab = TabStop(font);
    double x = 0;
    size_t start = 0;
    // Runs one step past the end so that the text after the last tab is measured too.
    for (size_t i = 0; i <= text.size(); ++i) {
        if (i < text.size() && text[i] != L'\t') continue;
        x += fm.horizontalAdvance(platform::paint::ToDisplayQString(std::wstring_view(text).substr(start, i - start)));
        // Moves to the next stop strictly beyond x. With stops every 48, both 50 and exactly 48 go
        // to 96.
        if (i < text.size() && tab > 0) x = (std::floor(x / tab) + 1) * tab;
        start = i + 1;
    }
    return {static_cast<LONG>(std::ceil(x - 0.01)), GetTextExtent(L"").cy};
}

BOOL CDC::GetTextMetrics(TEXTMETRICW* metrics) const {
    if (!metrics) return FALSE;
    const QFont font = CurrentFont();
    const QFontMetricsF fm(font, platform::paint::ReferenceDevice());
    const LONG ascent = static_cast<LONG>(std::ceil(fm.ascent() - 0.01));
    const LONG descent = static_cast<LONG>(std::ceil(fm.descent() - 0.01));
    // pixelSize is -1 for a font sized in points; the whole cell then stands in for the em, which
    // makes the internal leading 0. With a cell of 15 and an em of 12 it is 3.
    const LONG em = font.pixelSize() > 0 ? font.pixelSize() : ascent + descent;
    *metrics = TEXTMETRICW{ascent + descent,
                           ascent,
                           descent,
                           std::max<LONG>(0, ascent + descent - em),
                           static_cast<LONG>(std::lrint(fm.leading())),
                           static_cast<LONG>(std::lrint(fm.averageCharWidth())),
                           static_cast<LONG>(std::lrint(fm.maxWidth())),
                           font.weight()};
    return TRUE;
}

BOOL CDC::BitBlt(int x, int y, int width, int height, CDC* source, int sx, int sy, DWORD rop) {
    if (rop != SRCCOPY || !source || width <= 0 || height <= 0) return FALSE;
    EnsurePainter();
    QPainter* p = Painter();
    if (!p || !source->bitmap_) return FALSE;
    p->save();
    // Source mode replaces the target pixels, alpha included, where the default mode would blend
    // them.
    p->setCompositionMode(QPainter::CompositionMode_Source);
    p->drawImage(QPoint(x, y), source->bitmap_->Image(), QRect(sx, sy, width, height));
    p->restore();
    return TRUE;
}

int CDC::GetDeviceCaps(int index) const {
    switch (index) {
    case LOGPIXELSX:
    // Matches the reference device, whatever the screen's real DPI.
    case LOGPIXELSY: return 96;
    case BITSPIXEL: return 32;
    // The size is that of the surface being painted on, and 0 while the context has no painter.
    case HORZRES: return painter_ && painter_->device() ? painter_->device()->width() : 0;
    case VERTRES: return painter_ && painter_->device() ? painter_->device()->height() : 0;
    default: return 0;
    }
}

// Drops single ampersands and turns a doubled one into a literal one. "Save &As" gives "Save As"
// with underline 5, and "A&&B" gives "A&B" with -1.
std::wstring StripGdiPrefix(const std::wstring& text, int* underline) {
    std::wstring out;
    int mark = -1;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != L'&') {
            out += text[i];
            continue;
        }
        if (i + 1 >= text.size()) break;  // a trailing ampersand shows nothing
        if (text[i + 1] == L'&') {
            out += L'&';
            ++i;
            continue;
        }
        // The output length is the index the next character will get. With several marks the last
        // one wins.
        mark = static_cast<int>(out.size());
    }
    if (underline) *underline = mark;
    return out;
}
