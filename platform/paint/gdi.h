// The GDI face of the painter: device contexts over a QPainter (a window's paint,
// a bitmap in memory, or measuring only), the objects selected into them (fonts,
// brushes, pens, bitmaps), DrawText with its DT_ flags (laid out by the same text
// engine as every other text), text extents and metrics, and bit-block transfers.
// Coordinates are whole pixels; rectangles exclude their right and bottom edges.
// Used by one thread.
#pragma once

#include <QColor>
#include <QFont>
#include <QImage>
#include <memory>
#include <string>
#include <vector>

#include "platform/base/win_types.h"

class QPainter;
class CDC;
class CGdiObject;
class CFont;
class CBrush;
class CPen;
class CBitmap;

using HDC = CDC*;
using HGDIOBJ = CGdiObject*;
using HFONT = CFont*;
using HBRUSH = CBrush*;
using HPEN = CPen*;
using HBITMAP = CBitmap*;

// DrawText flags.
constexpr UINT DT_TOP = 0x0, DT_LEFT = 0x0, DT_CENTER = 0x1, DT_RIGHT = 0x2, DT_VCENTER = 0x4, DT_BOTTOM = 0x8,
               DT_WORDBREAK = 0x10, DT_SINGLELINE = 0x20, DT_EXPANDTABS = 0x40, DT_NOCLIP = 0x100,
               DT_CALCRECT = 0x400, DT_NOPREFIX = 0x800, DT_PATH_ELLIPSIS = 0x4000, DT_END_ELLIPSIS = 0x8000,
               DT_WORD_ELLIPSIS = 0x40000, DT_HIDEPREFIX = 0x100000;
// Background modes, raster operation, device capabilities, stock objects, pen styles.
constexpr int TRANSPARENT = 1, OPAQUE = 2;
constexpr DWORD SRCCOPY = 0x00CC0020;
constexpr int HORZRES = 8, VERTRES = 10, BITSPIXEL = 12, LOGPIXELSX = 88, LOGPIXELSY = 90;
constexpr int PS_SOLID = 0, PS_DASH = 1, PS_DOT = 2, PS_NULL = 5;
constexpr int FW_NORMAL = 400, FW_BOLD = 700;
constexpr BYTE DEFAULT_CHARSET = 1;
constexpr int LF_FACESIZE = 32;

struct LOGFONTW {
    LONG lfHeight;
    LONG lfWidth;
    LONG lfEscapement;
    LONG lfOrientation;
    LONG lfWeight;
    BYTE lfItalic;
    BYTE lfUnderline;
    BYTE lfStrikeOut;
    BYTE lfCharSet;
    BYTE lfOutPrecision;
    BYTE lfClipPrecision;
    BYTE lfQuality;
    BYTE lfPitchAndFamily;
    wchar_t lfFaceName[LF_FACESIZE];
};

struct TEXTMETRICW {
    LONG tmHeight;
    LONG tmAscent;
    LONG tmDescent;
    LONG tmInternalLeading;
    LONG tmExternalLeading;
    LONG tmAveCharWidth;
    LONG tmMaxCharWidth;
    LONG tmWeight;
};

struct BITMAP {
    LONG bmWidth;
    LONG bmHeight;
    LONG bmWidthBytes;
    WORD bmBitsPixel;
};

class CGdiObject {
public:
    virtual ~CGdiObject() = default;
    // A created object (a default-constructed one holds nothing).
    bool IsCreated() const { return created_; }
    BOOL DeleteObject();

protected:
    bool created_ = false;
};

class CFont : public CGdiObject {
public:
    BOOL CreateFontIndirect(const LOGFONTW* logfont);
    BOOL CreateFont(int height, int width, int escapement, int orientation, int weight, BYTE italic,
                    BYTE underline, BYTE strike_out, BYTE charset, BYTE out_precision, BYTE clip_precision,
                    BYTE quality, BYTE pitch_and_family, const wchar_t* face);
    int GetLogFont(LOGFONTW* logfont) const;
    HFONT GetSafeHandle() { return created_ ? this : nullptr; }
    // The Qt font (whole pixels) this GDI font is drawn with.
    const QFont& QtFont() const { return font_; }

private:
    LOGFONTW logfont_{};
    QFont font_;
};

class CBrush : public CGdiObject {
public:
    CBrush() = default;
    explicit CBrush(COLORREF color) { CreateSolidBrush(color); }
    BOOL CreateSolidBrush(COLORREF color);
    COLORREF Color() const { return color_; }
    HBRUSH GetSafeHandle() { return created_ ? this : nullptr; }
    // The null brush: fills nothing.
    static CBrush* NullBrush();
    bool IsNull() const { return null_; }

private:
    COLORREF color_ = 0;
    bool null_ = false;
};

class CPen : public CGdiObject {
public:
    CPen() = default;
    CPen(int style, int width, COLORREF color) { CreatePen(style, width, color); }
    BOOL CreatePen(int style, int width, COLORREF color);
    int Style() const { return style_; }
    int Width() const { return width_; }
    COLORREF Color() const { return color_; }

private:
    int style_ = PS_SOLID;
    int width_ = 1;
    COLORREF color_ = 0;
};

class CBitmap : public CGdiObject {
public:
    CBitmap() = default;
    CBitmap(const CBitmap&) = delete;
    CBitmap& operator=(const CBitmap&) = delete;
    // A bitmap still selected into a DC leaves it first (the DC then draws nothing).
    ~CBitmap() override;
    // A bitmap of 32-bit pixels, cleared to black.
    BOOL CreateCompatibleBitmap(CDC* dc, int width, int height);
    int GetBitmap(BITMAP* bm) const;
    QImage& Image() { return image_; }
    const QImage& Image() const { return image_; }

private:
    friend class CDC;
    QImage image_;
    CDC* selected_in_ = nullptr;
};

class CDC {
public:
    CDC();
    virtual ~CDC();
    CDC(const CDC&) = delete;
    CDC& operator=(const CDC&) = delete;

    // Draws through a painter that someone else opened (a window's paint, a render
    // target's drawing); DetachPainter before the painter ends.
    void AttachPainter(QPainter* painter);
    void DetachPainter();
    // A memory DC: draws into the bitmap selected into it. `dc` may be null.
    BOOL CreateCompatibleDC(CDC* dc);
    BOOL DeleteDC();
    HDC GetSafeHdc() { return this; }
    // The painter drawing happens through; null when nothing can be drawn (a
    // measuring DC, a memory DC without a bitmap).
    QPainter* Painter() const;

    CFont* SelectObject(CFont* font);
    CBrush* SelectObject(CBrush* brush);
    CPen* SelectObject(CPen* pen);
    CBitmap* SelectObject(CBitmap* bitmap);
    CFont* GetCurrentFont() const { return font_; }
    CBitmap* GetCurrentBitmap() const { return bitmap_; }

    // Saves the selected objects, colours, modes and the painter state: the saved
    // number (> 0). RestoreDC(n) returns to that save, -1 to the latest.
    int SaveDC();
    BOOL RestoreDC(int saved);

    COLORREF SetTextColor(COLORREF color);
    COLORREF GetTextColor() const { return text_color_; }
    COLORREF SetBkColor(COLORREF color);
    COLORREF GetBkColor() const { return bk_color_; }
    int SetBkMode(int mode);
    int GetBkMode() const { return bk_mode_; }
    // Restricts drawing to the rectangle (intersected with the current clip).
    int IntersectClipRect(const RECT& rect);

    void FillSolidRect(const RECT& rect, COLORREF color);
    void FillSolidRect(int x, int y, int cx, int cy, COLORREF color);
    int FillRect(const RECT* rect, CBrush* brush);
    void FrameRect(const RECT* rect, CBrush* brush);
    // Outline with the selected pen, interior with the selected brush.
    BOOL Rectangle(int left, int top, int right, int bottom);
    BOOL Ellipse(int left, int top, int right, int bottom);
    POINT MoveTo(int x, int y);
    // A line from the current position up to, not including, (x, y).
    BOOL LineTo(int x, int y);

    // Draws (or with DT_CALCRECT measures) text in the rectangle; returns the height
    // of the text (with DT_VCENTER/DT_BOTTOM: from the rectangle's top to the text's
    // bottom), 0 on failure. DT_CALCRECT sets the rectangle's right and bottom to the
    // text's extent without drawing.
    int DrawText(const std::wstring& text, RECT* rect, UINT format);
    BOOL TextOut(int x, int y, const std::wstring& text);
    // Width and height of one line in the selected font; tabs expand to every eight
    // average character widths in the tabbed form.
    SIZE GetTextExtent(const std::wstring& text) const;
    SIZE GetTabbedTextExtent(const std::wstring& text) const;
    BOOL GetTextMetrics(TEXTMETRICW* metrics) const;

    // Copies pixels of the source DC's bitmap (or of the source's own drawing) to this
    // DC; only SRCCOPY is supported.
    BOOL BitBlt(int x, int y, int width, int height, CDC* source, int sx, int sy, DWORD rop);
    // LOGPIXELSX/Y: 96 (one GDI pixel is one device pixel); sizes of the device.
    int GetDeviceCaps(int index) const;

    // The font drawing and measuring use when none is selected.
    static CFont* DefaultFont();

private:
    struct Saved;
    friend class CBitmap;
    void EndBitmapPainter();
    void EnsurePainter();
    QFont CurrentFont() const;

    QPainter* painter_ = nullptr;        // borrowed or owned_
    std::unique_ptr<QPainter> owned_;    // a memory DC's painter on its bitmap
    bool memory_ = false;
    CFont* font_ = nullptr;
    CBrush* brush_ = nullptr;
    CPen* pen_ = nullptr;
    CBitmap* bitmap_ = nullptr;
    COLORREF text_color_ = 0;
    COLORREF bk_color_ = 0xFFFFFF;
    int bk_mode_ = OPAQUE;
    POINT position_{0, 0};
    std::vector<Saved> saved_;
};

// Windows-style mnemonics in GDI text: "&&" is one ampersand, "&" marks the next
// character, a lone trailing "&" is dropped. The text without them, and the
// marked character's position (-1 when none; the last mark wins).
std::wstring StripGdiPrefix(const std::wstring& text, int* underline);

namespace platform::paint {
// The Qt colour of a GDI colour.
QColor ToQColor(COLORREF color);
}  // namespace platform::paint
