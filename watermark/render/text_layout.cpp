/*
 * Measures and lays out text as outline paths. Both entry points build the same TextSetup and
 * derive sizes from the line pitch, the height of one row including its outline, so a pitch
 * computed from WFMeasureTextBlock gives the expected block in WFLayoutTextPaths. The layout first
 * sizes the lines and finds the longest, then moves them into place, because alignment needs the
 * final block length. For vertical text the two axes swap and the lines become columns running
 * from right to left.
 */
#include "watermark/render/text_layout.h"

#include <algorithm>
#include <cmath>
#include <cwctype>
#include <memory>

namespace WatermarkFrame {

using namespace Gdiplus;

namespace {

// Bounds narrower or lower than this hold no ink.
constexpr float kNoInk = 1.0f / 8388608.0f;  // 2^-23

int BlankCount(wchar_t c) { return c == L'\t' ? 4 : 1; }

struct TextSetup {
    std::vector<TEXT_LINE> lines;
    StringFormat format;
    std::unique_ptr<FontFamily> family;
    int style = 0;
    bool vertical = false;
};

void Setup(TextSetup& t, const WATERMARK_LAYER& layer) {
    WFSplitTextLines(layer.text, t.lines);
    // Keeps at least one line, so the line count used below is not zero.
    if (t.lines.empty()) t.lines.emplace_back();
    t.style = WFSetupTextFormat(t.format, layer);
    t.vertical = layer.vertical != 0;
    t.family = std::make_unique<FontFamily>(layer.font_name.c_str());
    if (t.family->GetLastStatus() != Ok) t.family = std::make_unique<FontFamily>(L"Arial");
    // The style bits are tested one at a time, so a family without italics can still keep its
    // bold.
    for (int bit : {1, 2, 4, 8})
        if ((t.style & bit) && !t.family->IsStyleAvailable(bit)) t.style &= ~bit;
}

// The largest extent across the lines of "Ag" and every non-empty line at size `em`.
float AcrossExtent(const TextSetup& t, float em, PointF origin) {
    // The one-pixel bitmap only supplies a Graphics to measure with; nothing is drawn on it.
    Bitmap bitmap(1, 1, PixelFormat32bppARGB);
    Graphics g(&bitmap);
    g.SetSmoothingMode(SmoothingModeAntiAlias);
    g.SetTextRenderingHint(TextRenderingHintAntiAlias);
    const Font font(t.family.get(), em, t.style, UnitPixel);
    if (font.GetLastStatus() != Ok) return 0;
    float e = 0;
    auto measure = [&](const std::wstring& s) {
        RectF box;
        if (g.MeasureString(s.c_str(), int(s.size()), &font, origin, &t.format, &box) == Ok)
            e = std::max(e, t.vertical ? box.Width : box.Height);
    };
    // Gives a usable extent even when all lines are empty.
    measure(L"Ag");
    for (const TEXT_LINE& l : t.lines)
        if (!l.text.empty()) measure(l.text);
    return e;
}

float Along(const RectF& b, bool vertical) { return vertical ? b.Height : b.Width; }

}  // namespace

void WFSplitTextLines(const std::wstring& text, std::vector<TEXT_LINE>& lines) {
    lines.clear();
    size_t start = 0;
    while (true) {
        const size_t end = text.find(L'\n', start);
        std::wstring raw = text.substr(start, end == std::wstring::npos ? std::wstring::npos : end - start);
        // Removing carriage returns makes "\r\n" and "\n" split alike.
        raw.erase(std::remove_if(raw.begin(), raw.end(), [](wchar_t c) { return c == L'\n' || c == L'\r'; }),
                  raw.end());
        TEXT_LINE line;
        size_t b = 0;
        while (b < raw.size() && std::iswspace(static_cast<wint_t>(raw[b]))) line.leading += BlankCount(raw[b++]);
        size_t e = raw.size();
        // A line of blanks alone has them all counted as leading. Otherwise "  a b" plus a tab
        // gives leading 2, text "a b" and trailing 4; blanks between words stay in the text.
        if (b < e)
            while (e > b && std::iswspace(static_cast<wint_t>(raw[e - 1]))) line.trailing += BlankCount(raw[--e]);
        line.text = raw.substr(b, e - b);
        lines.push_back(std::move(line));
        if (end == std::wstring::npos) break;
        start = end + 1;
    }
    // The loop yields one empty line for an empty text; a text ending in a line break does keep
    // its last empty line.
    if (text.empty()) lines.clear();
}

int WFSetupTextFormat(StringFormat& format, const WATERMARK_LAYER& layer) {
    format.SetFormatFlags(StringFormatFlagsNoWrap | StringFormatFlagsNoClip |
                          (layer.vertical ? StringFormatFlagsDirectionVertical : 0));
    // Near alignment on both axes keeps the glyphs at the given origin; the layer's own alignment
    // is applied later by moving the paths.
    format.SetLineAlignment(StringAlignmentNear);
    format.SetAlignment(StringAlignmentNear);
    return (layer.bold ? FontStyleBold : 0) | (layer.italic ? FontStyleItalic : 0);
}

float WFMeasureTextBlock(float size[2], const WATERMARK_LAYER& layer, float em) {
    size[0] = size[1] = 0;
    TextSetup t;
    Setup(t, layer);
    const float e = AcrossExtent(t, em, PointF{0, 0});
    const float u = layer.text_outline_enable ? float(layer.text_outline_width * 0.1) : 0.f;
    if (!(e > 0)) return 0;
    // The pitch holds the glyph extent plus the outline on both sides. With an extent of 120 and u
    // = 0.1 it is 120 / 0.8 = 150, which is 15 + 120 + 15.
    const float p = e / (1 - 2 * u);
    float len = 0.1f * p;
    for (const TEXT_LINE& l : t.lines) {
        GraphicsPath path;
        path.AddString(l.text.c_str(), int(l.text.size()), t.family.get(), t.style, em, PointF{0, 0}, &t.format);
        RectF b;
        path.GetBounds(&b);
        len = std::max(len, (l.leading + l.trailing) * 0.1f * p + Along(b, t.vertical));
    }
    const int n = int(t.lines.size());
    const float C = len + 2 * p * u;
    // Spacing counts only between lines: three lines at pitch 150 and spacing 0.2 take 450 + 60 =
    // 510. This must agree with D in WFLayoutTextPaths.
    const float D = n * p + (n - 1) * float(std::clamp(layer.line_spacing, -0.5, 1.0)) * p;
    size[0] = t.vertical ? D : C;
    size[1] = t.vertical ? C : D;
    return p;
}

WF_RECT WFLayoutTextPaths(const WATERMARK_LAYER& layer, float x, WATERMARK_GEOMETRY& g) {
    const float w = layer.text_outline_enable ? float(layer.text_outline_width * 0.1 * x) : 0.f;
    g.outline_width = w;
    g.mx = 0;
    TextSetup t;
    Setup(t, layer);
    const int n = int(t.lines.size());
    g.line_paths.assign(n, GraphicsPath(FillModeAlternate));
    const float I = float(std::clamp(layer.line_spacing, -0.5, 1.0)) * x;
    const float V = x + I;
    const float U = 0.1f * x;
    const float K = AcrossExtent(t, 100.f, PointF{w, w});
    // A font that measures no line cannot be sized: nothing is laid out.
    if (!(K > 0) || !(x > 0)) return WF_RECT{};
    // Scales the font so that its extent fills the pitch less the outline: x = 150, w = 15 and K =
    // 120 give 100. When the outline uses up the whole pitch, s is not positive and no glyphs are
    // added.
    const float s = (x - 2 * w) * 100 / K;
    float over_first = 0, over_last = 0, G = 0.1f * x;
    std::vector<RectF> bounds(n);
    for (int i = 0; i < n; ++i) {
        const TEXT_LINE& l = t.lines[i];
        GraphicsPath& path = g.line_paths[i];
        if (s > 0) path.AddString(l.text.c_str(), int(l.text.size()), t.family.get(), t.style, s, PointF{w, w}, &t.format);
        RectF b;
        path.GetBounds(&b);
        if (b.Width > kNoInk && b.Height > kNoInk) {
            Matrix m;
            if (!t.vertical) {
                m.Translate(w - b.X, 0);
                // How far the outlined ink rises above the first row: with w = 15 and ink starting
                // at 10, the outline starts at -5 and the overflow is 5. The last row is checked
                // at its bottom.
                if (i == 0) over_first = w - b.Y;
                if (i == n - 1) over_last = b.Y + b.Height + w - x;
            } else {
                m.Translate(0, w - b.Y);
                // The first vertical line is the rightmost column, so its overflow is on the right
                // and that of the last line on the left.
                if (i == 0) over_first = b.X + b.Width + w - x;
                if (i == n - 1) over_last = w - b.X;
            }
            path.Transform(&m);
        } else {
            b = RectF{};
        }
        bounds[i] = b;
        G = std::max(G, (l.leading + l.trailing) * U + Along(b, t.vertical));
    }
    const float L = G + 2 * w, D = n * V - I;
    for (int j = 0; j < n; ++j) {
        // Bounds are read again because the first loop has moved the paths.
        RectF b;
        g.line_paths[j].GetBounds(&b);
        if (!(b.Width > kNoInk && b.Height > kNoInk)) continue;
        const TEXT_LINE& l = t.lines[j];
        const float a = l.leading * U, bb = l.trailing * U, e = Along(b, t.vertical);
        // Leading and trailing blanks count as part of the line. Centred, with a = 30, bb = 0 and
        // e = 400, the ink starts at -185 and ends at 215, so blanks and ink together span -215 to
        // 215.
        const float start = layer.align == 1 ? (a - e - bb) / 2 : layer.align == 2 ? L / 2 - w - bb - e : -L / 2 + w + a;
        Matrix m;
        if (!t.vertical) m.Translate(start - b.X, j * V - D / 2);
        else m.Translate((n - 1 - j) * V - D / 2, start - b.Y);
        g.line_paths[j].Transform(&m);
    }
    // The larger overflow serves both sides, which keeps the block's centre in place when the
    // caller adds the margin.
    const int margin = int(std::ceil(std::max({0.f, over_first, over_last})));
    WF_RECT r;
    if (!t.vertical) {
        // The extra pixel along the text is what WFLayoutWatermarkLayer allows for when it fits
        // text to the target.
        r = {int(std::floor(-L / 2)), int(std::floor(-D / 2)), int(std::lrint(L)) + 1, int(std::lrint(D))};
        g.my = margin;
    } else {
        r = {int(std::floor(-D / 2)), int(std::floor(-L / 2)), int(std::lrint(D)), int(std::lrint(L)) + 1};
        g.mx = margin;
    }
    return r;
}

}  // namespace WatermarkFrame
