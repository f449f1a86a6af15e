// The GDI+ face of the painter: graphics over a device context or a bitmap, paths,
// regions, pens and brushes, bitmaps over their own or foreign pixels, PNG saving,
// font families, fonts and text outlines. Floating-point coordinates; with the default
// pixel offset mode a pixel's centre lies on whole coordinates, as in GDI+. Each object
// is used by one thread at a time; objects over images (not over a device context) and
// text outlines work on any thread once a QGuiApplication exists.
#pragma once

#include <QFont>
#include <QImage>
#include <QPainterPath>
#include <QPen>
#include <QTransform>
#include <memory>
#include <vector>

#include "platform/base/win_types.h"
#include "platform/imaging/pixel_view.h"

class CDC;
class QPainter;

namespace Gdiplus {

enum Status {
    Ok = 0,
    GenericError = 1,
    InvalidParameter = 2,
    OutOfMemory = 3,
    ObjectBusy = 4,
    NotImplemented = 6,
    WrongState = 8,
    FileNotFound = 10,
    AccessDenied = 12,
    UnknownImageFormat = 13,
    FontFamilyNotFound = 14,
};

using ARGB = DWORD;
using PixelFormat = int;
constexpr PixelFormat PixelFormat24bppRGB = 0x21808;
constexpr PixelFormat PixelFormat32bppRGB = 0x22009;
constexpr PixelFormat PixelFormat32bppARGB = 0x26200A;
constexpr PixelFormat PixelFormat32bppPARGB = 0xE200B;

enum SmoothingMode { SmoothingModeDefault = 0, SmoothingModeHighSpeed = 1, SmoothingModeHighQuality = 2,
                     SmoothingModeNone = 3, SmoothingModeAntiAlias = 4 };
enum InterpolationMode { InterpolationModeDefault = 0, InterpolationModeLowQuality = 1,
                         InterpolationModeHighQuality = 2, InterpolationModeBilinear = 3,
                         InterpolationModeBicubic = 4, InterpolationModeNearestNeighbor = 5,
                         InterpolationModeHighQualityBilinear = 6, InterpolationModeHighQualityBicubic = 7 };
enum PixelOffsetMode { PixelOffsetModeDefault = 0, PixelOffsetModeHighSpeed = 1, PixelOffsetModeHighQuality = 2,
                       PixelOffsetModeNone = 3, PixelOffsetModeHalf = 4 };
enum CompositingMode { CompositingModeSourceOver = 0, CompositingModeSourceCopy = 1 };
enum FillMode { FillModeAlternate = 0, FillModeWinding = 1 };
enum CombineMode { CombineModeReplace = 0, CombineModeIntersect = 1, CombineModeUnion = 2, CombineModeXor = 3,
                   CombineModeExclude = 4, CombineModeComplement = 5 };
enum MatrixOrder { MatrixOrderPrepend = 0, MatrixOrderAppend = 1 };
enum DashStyle { DashStyleSolid = 0, DashStyleDash = 1, DashStyleDot = 2, DashStyleDashDot = 3 };
enum LineJoin { LineJoinMiter = 0, LineJoinBevel = 1, LineJoinRound = 2 };
enum LineCap { LineCapFlat = 0, LineCapSquare = 1, LineCapRound = 2 };
enum Unit { UnitPixel = 2 };
enum FontStyle { FontStyleRegular = 0, FontStyleBold = 1, FontStyleItalic = 2, FontStyleBoldItalic = 3,
                 FontStyleUnderline = 4, FontStyleStrikeout = 8 };
enum StringFormatFlags { StringFormatFlagsDirectionVertical = 0x2, StringFormatFlagsNoWrap = 0x1000,
                         StringFormatFlagsNoClip = 0x4000 };
enum StringAlignment { StringAlignmentNear = 0, StringAlignmentCenter = 1, StringAlignmentFar = 2 };
enum TextRenderingHint { TextRenderingHintSystemDefault = 0, TextRenderingHintSingleBitPerPixelGridFit = 1,
                         TextRenderingHintSingleBitPerPixel = 2, TextRenderingHintAntiAliasGridFit = 3,
                         TextRenderingHintAntiAlias = 4, TextRenderingHintClearTypeGridFit = 5 };
enum WrapMode { WrapModeTile = 0, WrapModeTileFlipX = 1, WrapModeTileFlipY = 2, WrapModeTileFlipXY = 3,
                WrapModeClamp = 4 };
enum RotateFlipType { RotateNoneFlipNone = 0, Rotate90FlipNone = 1, Rotate180FlipNone = 2, Rotate270FlipNone = 3,
                      RotateNoneFlipX = 4, RotateNoneFlipY = 6 };
enum ImageLockMode { ImageLockModeRead = 1, ImageLockModeWrite = 2 };

class Color {
public:
    Color() : argb_(0xFF000000) {}
    Color(BYTE r, BYTE g, BYTE b) : argb_(MakeARGB(255, r, g, b)) {}
    Color(BYTE a, BYTE r, BYTE g, BYTE b) : argb_(MakeARGB(a, r, g, b)) {}
    explicit Color(ARGB argb) : argb_(argb) {}
    static ARGB MakeARGB(BYTE a, BYTE r, BYTE g, BYTE b) {
        return (ARGB(a) << 24) | (ARGB(r) << 16) | (ARGB(g) << 8) | ARGB(b);
    }
    ARGB GetValue() const { return argb_; }
    BYTE GetA() const { return BYTE(argb_ >> 24); }
    BYTE GetR() const { return BYTE(argb_ >> 16); }
    BYTE GetG() const { return BYTE(argb_ >> 8); }
    BYTE GetB() const { return BYTE(argb_); }

private:
    ARGB argb_;
};

struct Point {
    int X = 0, Y = 0;
};
struct PointF {
    float X = 0, Y = 0;
};
struct Rect {
    int X = 0, Y = 0, Width = 0, Height = 0;
};
struct RectF {
    float X = 0, Y = 0, Width = 0, Height = 0;
};

struct BitmapData {
    UINT Width;
    UINT Height;
    int Stride;
    Gdiplus::PixelFormat PixelFormat;
    void* Scan0;
};

class Matrix {
public:
    Matrix() = default;
    Matrix(float m11, float m12, float m21, float m22, float dx, float dy) : t_(m11, m12, m21, m22, dx, dy) {}
    Status Translate(float dx, float dy, MatrixOrder order = MatrixOrderPrepend);
    Status Scale(float sx, float sy, MatrixOrder order = MatrixOrderPrepend);
    Status Rotate(float degrees, MatrixOrder order = MatrixOrderPrepend);
    Status Multiply(const Matrix* m, MatrixOrder order = MatrixOrderPrepend);
    Status Invert();
    Status TransformPoints(PointF* points, int count) const;
    const QTransform& Q() const { return t_; }
    void Set(const QTransform& t) { t_ = t; }

private:
    QTransform t_;
};

class Brush {
public:
    virtual ~Brush() = default;
    virtual QBrush Q() const = 0;
};

class SolidBrush final : public Brush {
public:
    explicit SolidBrush(const Color& c) : color_(c) {}
    Status SetColor(const Color& c) {
        color_ = c;
        return Ok;
    }
    Color GetColor() const { return color_; }
    QBrush Q() const override;

private:
    Color color_;
};

class Pen {
public:
    Pen(const Color& color, float width = 1.0f);
    Pen(const Brush* brush, float width = 1.0f);
    Status SetColor(const Color& color);
    Status SetWidth(float width);
    Status SetDashStyle(DashStyle style);
    Status SetLineJoin(LineJoin join);
    Status SetStartCap(LineCap cap);
    Status SetEndCap(LineCap cap);
    const QPen& Q() const { return pen_; }

private:
    QPen pen_;
};

// A font family by name: a Windows face goes through the font-name table, and the
// family counts as installed when the name or its mapped family is known to fontconfig.
// An unknown name leaves the family with status FontFamilyNotFound (14).
class FontFamily {
public:
    explicit FontFamily(const wchar_t* name);
    Status GetLastStatus() const { return status_; }
    // Whether a face of that style exists: bold and italic need a face of their own;
    // underline and strike-out are drawn, so always available.
    BOOL IsStyleAvailable(int style) const;
    const QString& Q() const { return family_; }

private:
    QString family_;
    Status status_ = Ok;
};

// A font of `em_size` pixels (fractions kept) of a family and a FontStyle set.
class Font {
public:
    Font(const FontFamily* family, float em_size, int style = FontStyleRegular, Unit unit = UnitPixel);
    Status GetLastStatus() const { return status_; }
    float GetSize() const { return size_; }
    int GetStyle() const { return style_; }
    // The family's font at the reference size (unhinted outlines are scaled from it).
    const QFont& Q() const { return font_; }
    // Pixels per reference-size unit.
    float Scale() const;

private:
    QFont font_;
    float size_ = 0;
    int style_ = 0;
    Status status_ = Ok;
};

// Layout options of a string: the flags NoWrap, NoClip and DirectionVertical (lines run
// top to bottom, glyphs turned a quarter clockwise, later lines to the left); the
// alignments are kept for callers, lines are placed at the layout origin.
class StringFormat {
public:
    explicit StringFormat(int flags = 0) : flags_(flags) {}
    Status SetFormatFlags(int flags) {
        flags_ = flags;
        return Ok;
    }
    int GetFormatFlags() const { return flags_; }
    Status SetAlignment(StringAlignment a) {
        alignment_ = a;
        return Ok;
    }
    Status SetLineAlignment(StringAlignment a) {
        line_alignment_ = a;
        return Ok;
    }
    StringAlignment GetAlignment() const { return alignment_; }
    StringAlignment GetLineAlignment() const { return line_alignment_; }
    bool Vertical() const { return (flags_ & StringFormatFlagsDirectionVertical) != 0; }

private:
    int flags_ = 0;
    StringAlignment alignment_ = StringAlignmentNear;
    StringAlignment line_alignment_ = StringAlignmentNear;
};

// How DrawImage samples past a source's edges while scaling: every wrap mode keeps the
// edge pixels' own colours (the painter clamps at the edges), so the choice is kept only.
class ImageAttributes {
public:
    Status SetWrapMode(WrapMode mode, const Color& color = Color()) {
        mode_ = mode;
        color_ = color;
        return Ok;
    }
    WrapMode GetWrapMode() const { return mode_; }

private:
    WrapMode mode_ = WrapModeClamp;
    Color color_;
};

class GraphicsPath {
public:
    explicit GraphicsPath(FillMode mode = FillModeAlternate);
    Status AddLine(float x1, float y1, float x2, float y2);
    Status AddLine(const PointF& a, const PointF& b) { return AddLine(a.X, a.Y, b.X, b.Y); }
    Status AddLines(const PointF* points, int count);
    Status AddLines(const Point* points, int count);
    Status AddPolygon(const PointF* points, int count);
    Status AddPolygon(const Point* points, int count);
    Status AddRectangle(const RectF& r);
    Status AddRectangle(const Rect& r);
    Status AddEllipse(const RectF& r);
    Status AddEllipse(float x, float y, float w, float h) { return AddEllipse(RectF{x, y, w, h}); }
    // Degrees, clockwise on screen from the positive x axis.
    Status AddArc(const RectF& r, float start_angle, float sweep_angle);
    Status AddBezier(const PointF& p1, const PointF& p2, const PointF& p3, const PointF& p4);
    Status AddPath(const GraphicsPath* path, BOOL connect);
    // The outlines of one line of text (line breaks are not interpreted) whose layout box
    // starts at `origin`: horizontal text has its ascent line at origin.Y; vertical text
    // its first column's right edge one line height right of origin.X.
    Status AddString(const wchar_t* text, int length, const FontFamily* family, int style, float em_size,
                     const PointF& origin, const StringFormat* format);
    Status StartFigure();
    Status CloseFigure();
    Status CloseAllFigures();
    Status Reset();
    Status SetFillMode(FillMode mode);
    FillMode GetFillMode() const;
    Status GetBounds(RectF* bounds) const;
    BOOL IsVisible(float x, float y) const;
    Status Transform(const Matrix* matrix);
    const QPainterPath& Q() const { return path_; }

private:
    void LineFrom(QPointF a);
    QPainterPath path_;
    bool open_figure_ = false;
};

// A set of device-space areas (a rectangle, a path, or what combining them leaves).
class Region {
public:
    Region();  // infinite
    explicit Region(const RectF& r);
    explicit Region(const Rect& r);
    explicit Region(const GraphicsPath* path);
    std::unique_ptr<Region> Clone() const { return std::make_unique<Region>(*this); }
    Status MakeEmpty();
    Status MakeInfinite();
    Status Union(const RectF& r);
    Status Union(const GraphicsPath* path);
    Status Union(const Region* region);
    Status Intersect(const RectF& r);
    Status Intersect(const GraphicsPath* path);
    Status Intersect(const Region* region);
    Status Exclude(const RectF& r);
    Status Exclude(const GraphicsPath* path);
    Status Exclude(const Region* region);
    Status Xor(const Region* region);
    Status Complement(const Region* region);
    BOOL IsEmpty() const;
    BOOL IsInfinite() const { return infinite_; }
    BOOL IsVisible(float x, float y) const;
    Status GetBounds(RectF* bounds) const;
    // The area as a path (a huge rectangle when infinite).
    QPainterPath Q() const;

private:
    Status Combine(const QPainterPath& other, CombineMode mode);
    QPainterPath path_;
    bool infinite_ = false;
};

class Image {
public:
    virtual ~Image() = default;
    UINT GetWidth() const { return static_cast<UINT>(image_.width()); }
    UINT GetHeight() const { return static_cast<UINT>(image_.height()); }
    PixelFormat GetPixelFormat() const { return format_; }
    Status GetLastStatus() const { return status_; }
    // Writes the image as a PNG file (UTF-8 path on disk); straight alpha kept.
    Status SavePng(const wchar_t* path) const;
    // The PNG file's bytes.
    Status EncodePng(std::vector<uint8_t>& bytes) const;
    Status RotateFlip(RotateFlipType type);
    const QImage& Q() const { return image_; }
    QImage& Q() { return image_; }

protected:
    QImage image_;
    PixelFormat format_ = PixelFormat32bppARGB;
    Status status_ = Ok;
};

class Bitmap : public Image {
public:
    Bitmap(int width, int height, PixelFormat format = PixelFormat32bppARGB);
    // Over the pixels of a view (24bppBGR as 24bppRGB, 32bppBGRA as 32bppARGB), not
    // copied; any other view leaves the bitmap with status InvalidParameter.
    explicit Bitmap(const platform::imaging::PixelView& view);
    // Over foreign pixels, not copied: they must outlive the bitmap. 24bppRGB rows
    // hold blue, green, red; the 32-bit formats blue, green, red, alpha.
    Bitmap(int width, int height, int stride, PixelFormat format, BYTE* scan0);
    Status GetPixel(int x, int y, Color* color) const;
    Status SetPixel(int x, int y, const Color& color);
    // Gives direct access to the pixels in the bitmap's own format (only that one).
    Status LockBits(const Rect* rect, UINT flags, PixelFormat format, BitmapData* data);
    Status UnlockBits(BitmapData* data);
};

// A set of graphics settings saved by Save and put back by Restore.
using GraphicsState = UINT;

class Graphics {
public:
    explicit Graphics(CDC* dc);
    explicit Graphics(Image* image);
    ~Graphics();
    Graphics(const Graphics&) = delete;
    Graphics& operator=(const Graphics&) = delete;
    static std::unique_ptr<Graphics> FromHDC(CDC* dc) { return std::make_unique<Graphics>(dc); }

    Status GetLastStatus() const { return status_; }
    Status SetSmoothingMode(SmoothingMode mode);
    Status SetInterpolationMode(InterpolationMode mode);
    Status SetPixelOffsetMode(PixelOffsetMode mode);
    Status SetCompositingMode(CompositingMode mode);
    // Kept for text drawn through this object; outlines (AddString) are filled like paths.
    Status SetTextRenderingHint(TextRenderingHint hint) {
        text_hint_ = hint;
        return Done(Ok);
    }
    TextRenderingHint GetTextRenderingHint() const { return text_hint_; }
    SmoothingMode GetSmoothingMode() const { return smoothing_; }

    Status Clear(const Color& color);
    Status FillRectangle(const Brush* brush, const RectF& r);
    Status FillRectangle(const Brush* brush, const Rect& r);
    Status FillRectangle(const Brush* brush, float x, float y, float w, float h) {
        return FillRectangle(brush, RectF{x, y, w, h});
    }
    Status DrawRectangle(const Pen* pen, const RectF& r);
    Status FillEllipse(const Brush* brush, const RectF& r);
    Status DrawEllipse(const Pen* pen, const RectF& r);
    Status DrawLine(const Pen* pen, float x1, float y1, float x2, float y2);
    Status DrawLines(const Pen* pen, const PointF* points, int count);
    Status FillPolygon(const Brush* brush, const PointF* points, int count);
    Status FillPath(const Brush* brush, const GraphicsPath* path);
    Status DrawPath(const Pen* pen, const GraphicsPath* path);
    Status FillRegion(const Brush* brush, const Region* region);
    Status DrawImage(const Image* image, float x, float y);
    Status DrawImage(const Image* image, const RectF& dest);
    Status DrawImage(const Image* image, const RectF& dest, float sx, float sy, float sw, float sh, Unit unit,
                     const ImageAttributes* attributes = nullptr);
    // The layout box of one line of text at `origin` (see GraphicsPath::AddString): the
    // advance along the line by the font's height across it (swapped for vertical text).
    Status MeasureString(const wchar_t* text, int length, const Font* font, const PointF& origin,
                         const StringFormat* format, RectF* box) const;

    GraphicsState Save();
    Status Restore(GraphicsState state);
    Status SetClip(const RectF& r, CombineMode mode = CombineModeReplace);
    Status SetClip(const GraphicsPath* path, CombineMode mode = CombineModeReplace);
    Status SetClip(const Region* region, CombineMode mode = CombineModeReplace);
    Status ResetClip();
    Status TranslateTransform(float dx, float dy, MatrixOrder order = MatrixOrderPrepend);
    Status ScaleTransform(float sx, float sy, MatrixOrder order = MatrixOrderPrepend);
    Status RotateTransform(float degrees, MatrixOrder order = MatrixOrderPrepend);
    Status SetTransform(const Matrix* matrix);
    Status ResetTransform();
    Status GetTransform(Matrix* matrix) const;

private:
    struct State {
        QTransform transform;
        bool clipped;
        QPainterPath clip;  // device space
        SmoothingMode smoothing;
        InterpolationMode interpolation;
        PixelOffsetMode offset;
        CompositingMode compositing;
    };
    QPainter* Begin();
    void End();
    Status Done(Status s) { return status_ = s; }
    // GDI+ puts pixel centres on whole coordinates unless asked for half-pixel offsets;
    // Qt puts them at .5: the shift from one to the other. Aliased drawing fills the
    // pixels whose centres lie inside, which whole-pixel cells already give.
    double PixelShift() const {
        const bool smooth = smoothing_ == SmoothingModeAntiAlias || smoothing_ == SmoothingModeHighQuality;
        return !smooth || offset_ == PixelOffsetModeHalf || offset_ == PixelOffsetModeHighQuality ? 0.0 : 0.5;
    }
    Status ClipTo(const QPainterPath& world, CombineMode mode);

    QPainter* painter_ = nullptr;
    std::unique_ptr<QPainter> owned_;
    QTransform transform_;
    bool clipped_ = false;
    QPainterPath clip_;
    SmoothingMode smoothing_ = SmoothingModeDefault;
    InterpolationMode interpolation_ = InterpolationModeDefault;
    PixelOffsetMode offset_ = PixelOffsetModeDefault;
    CompositingMode compositing_ = CompositingModeSourceOver;
    TextRenderingHint text_hint_ = TextRenderingHintSystemDefault;
    std::vector<State> saved_;
    Status status_ = Ok;
};

}  // namespace Gdiplus
