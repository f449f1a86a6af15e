// A window drawn through the Direct2D face, to look at the window layer: texts in
// every alignment and trimming mode, a few shapes in the theme's colours, a 16-bit
// wide-gamut image through the display chain, and the system's message box over it;
// and a window of the standard controls in the theme's look, under a menu bar.
//
//   uidemo                    the windows; a click or the M key opens the message box
//   uidemo --screenshots DIR  shows them, saves DIR/uidemo-<dpi>.png,
//                             DIR/uidemo-<dpi>-message-box.png and
//                             DIR/uidemo-<dpi>-controls.png, and ends
#include <QGuiApplication>
#include <QImage>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <cmath>
#include <functional>
#include <memory>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "imageprocess/builtin_profiles.h"
#include "imageprocess/d2d_renderer.h"
#include "platform/window/controls.h"
#include "platform/window/menu.h"
#include "platform/window/monitors.h"
#include "platform/window/ui_loop.h"
#include "platform/window/screen_capture.h"
#include "ui/framework/app_services.h"
#include "ui/framework/base_wnd.h"
#include "ui/framework/d2d_window.h"
#include "ui/framework/language_files.h"
#include "ui/framework/message_box.h"

namespace {

using platform::paint::D2DRenderTarget;

constexpr wchar_t kLongText[] = L"The quick brown fox jumps over the lazy dog by the lake shore";
// Fills the row whose box holds two lines, where kLongText gets a box of three, so the end
// ellipsis has a longer text to cut.
constexpr wchar_t kLongerText[] =
    L"The quick brown fox jumps over the lazy dog by the lake shore while the sun rises";
// DT_PATH_ELLIPSIS shortens the middle of a text and keeps what follows the last separator, so its
// sample has to be a path with folders.
constexpr wchar_t kPath[] = L"/home/ada/Pictures/2024/Holidays/Lake shore at dawn.jpg";

// Painting runs from OnRender through four Draw methods, each of which takes the top edge of its
// band. The text caches, the checker pixels and the photo are built on first use and kept for
// later paints. Mouse, keyboard and main all reach the message box through ShowBox.
class DemoWnd : public LVCTRL::CD2DBaseWnd {
public:
    void OnRender(D2DRenderTarget* dc, int cx, int cy, const RECT* update, ThemeFontSet* fs,
                  const ThemeColorTable* colors) override {
        CD2DBaseWnd::OnRender(dc, cx, cy, update, fs, colors);  // the background
        // The base class has to paint first, as it would otherwise cover the content drawn below.
        fs_ = fs;
        // Every paint starts again at the first cache. Since the drawing order is fixed, the n-th
        // text of one paint gets the same cache as the n-th text of the paint before.
        next_cache_ = 0;
        const float margin = static_cast<float>(fs->ScaleX(16));
        float y = margin;
        // Each of the first three methods returns the bottom edge of what it drew, and the next
        // band starts 12 scaled units below it. A band that grows therefore pushes down those
        // after it.
        y = DrawAlignments(dc, margin, y, fs, colors);
        y = DrawTrimming(dc, margin, y + static_cast<float>(fs->ScaleY(12)), fs, colors);
        y = DrawShapes(dc, margin, y + static_cast<float>(fs->ScaleY(12)), fs, colors);
        DrawPhoto(dc, margin, y + static_cast<float>(fs->ScaleY(12)), fs, colors);
    }

    // The message box of the demo: three buttons, a question and don't-ask-again.
    void ShowBox(CWnd* parent, const std::function<void(LVCTRL::CMessageBox&)>& when_shown = {}) {
        // The box lives on this stack frame and ShowModal holds the frame until the box closes.
        // That is why the timer's lambda may capture box, poll and when_shown by reference.
        LVCTRL::CMessageBox box(parent);
        box.SetMessageText(
            L"Save the changes to \u201cLake shore at dawn.jpg\u201d before closing?\n"
            L"Unsaved edits are lost.");
        // The box gets a pointer to a member of the window, so the choice outlives the box and is
        // there when the next one opens.
        box.dont_ask_again = &dont_ask_again_;
        QTimer poll;
        if (when_shown) {
            // The callback has to run while ShowModal is blocking, so a timer fires inside the
            // modal loop. A tick that finds no frame, no native window or one not yet exposed just
            // returns, and the next tick 50 ms later tries again.
            QObject::connect(&poll, &QTimer::timeout, [&] {
                QWidget* frame = box.m_hWnd ? box.GetFrameWidget() : nullptr;
                if (!frame || !frame->windowHandle() || !frame->windowHandle()->isExposed()) return;
                // Stop before the callback: the one main passes waits for the UI to settle, and a
                // tick in that time would call it a second time.
                poll.stop();
                when_shown(box);
            });
            poll.start(50);
        }
        box.ShowModal(MB_YESNOCANCEL | MB_ICONQUESTION);
    }

protected:
    void OnLButtonUp(UINT, CPoint) override { ShowBox(this); }
    void OnKeyDown(UINT key, UINT, UINT) override {
        // Key codes for letters are the capital letters' codes, so this matches the M key with or
        // without Shift.
        if (key == 'M') ShowBox(this);
    }
    // Closing the window posts the quit message that ends the message loop started in main.
    void OnDestroy() override {
        CD2DBaseWnd::OnDestroy();
        ::PostQuitMessage(0);
    }

private:
    // A layout cache per drawn text, kept across paints.
    LVCTRL::CTextLayoutCache* Cache() {
        // Grows by one when a paint asks for more caches than exist, which happens throughout the
        // first paint: 10 for the alignments, 15 for trimming, 2 for the shapes and 1 for the
        // photo, 28 in all. The caches are held by unique_ptr, so growing the vector does not move
        // them.
        if (next_cache_ == caches_.size()) caches_.emplace_back(std::make_unique<LVCTRL::CTextLayoutCache>());
        return caches_[next_cache_++].get();
    }

    // Takes the next cache, so a call that is skipped in some paints would shift the caches of all
    // texts after it. It uses fs_, which OnRender sets, and so must not run before the first
    // OnRender. The font and color arguments are indexes into the theme's tables.
    void Text(D2DRenderTarget* dc, const wchar_t* text, int font, UINT flags, const D2D1_RECT_F& r,
              const ThemeColorTable* colors, int color = 23) {
        LVCTRL::CTextLayoutCache* cache = Cache();
        // The cache carries its own prefix switch, which has to agree with the flags: 1 lets an
        // ampersand mark a mnemonic, 0 shows it as a plain character.
        cache->prefix = (flags & DT_NOPREFIX) ? 0 : 1;
        DrawTextLayoutColor(cache, dc, text, font, flags, &r, &colors->data[color], fs_, FALSE);
    }

    void Frame(D2DRenderTarget* dc, const D2D1_RECT_F& r, const ThemeColorTable* colors) {
        platform::paint::D2DSolidColorBrush frame(colors->data[25]);
        dc->FillRectangle(r, platform::paint::D2DSolidColorBrush(colors->data[19]));
        // Direct2D centres a stroke on its path. Moving each edge in by half a unit keeps a
        // one-unit line inside the filled box and on whole pixels, not smeared over two.
        dc->DrawRectangle({r.left + 0.5f, r.top + 0.5f, r.right - 0.5f, r.bottom - 0.5f}, frame);
    }

    // Returns the y at which the band's content starts: 22 scaled units of text height plus 4 of
    // space below the heading.
    float Heading(D2DRenderTarget* dc, const wchar_t* text, float x, float y, ThemeFontSet* fs,
                  const ThemeColorTable* colors) {
        const float h = static_cast<float>(fs->ScaleY(22));
        Text(dc, text, 6, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX, {x, y, x + fs->ScaleX(400), y + h},
             colors, 45);
        return y + h + static_cast<float>(fs->ScaleY(4));
    }

    // Nine boxes: left, centre and right against top, middle and bottom.
    float DrawAlignments(D2DRenderTarget* dc, float x, float y, ThemeFontSet* fs, const ThemeColorTable* colors) {
        y = Heading(dc, L"Alignment", x, y, fs, colors);
        const UINT horz[3] = {DT_LEFT, DT_CENTER, DT_RIGHT};
        const UINT vert[3] = {DT_TOP, DT_VCENTER, DT_BOTTOM};
        const wchar_t* names[3][3] = {{L"Left top", L"Centre top", L"Right top"},
                                      {L"Left middle", L"Centre middle", L"Right middle"},
                                      {L"Left bottom", L"Centre bottom", L"Right bottom"}};
        const float w = static_cast<float>(fs->ScaleX(150)), h = static_cast<float>(fs->ScaleY(44));
        const float gap = static_cast<float>(fs->ScaleX(6)), pad = static_cast<float>(fs->ScaleX(4));
        for (int row = 0; row < 3; ++row)
            for (int col = 0; col < 3; ++col) {
                // Column and row steps are the box size plus the gap. With unscaled sizes, column
                // 2 starts at x + 2 * (150 + 6) = x + 312 and row 2 at y + 2 * (44 + 6) = y + 100.
                const D2D1_RECT_F box{x + col * (w + gap), y + row * (h + gap), x + col * (w + gap) + w,
                                      y + row * (h + gap) + h};
                Frame(dc, box, colors);
                Text(dc, names[row][col], 3, horz[col] | vert[row] | DT_SINGLELINE | DT_NOPREFIX,
                     {box.left + pad, box.top + pad, box.right - pad, box.bottom - pad}, colors);
            }
        // Three boxes have two gaps between them, so the last gap is left out. Unscaled this is 3
        // * 44 + 2 * 6 = 144 below the heading.
        return y + 3 * h + 2 * gap;
    }

    // The height of one line of the font set's text format.
    static float LineHeight(ThemeFontSet* fs, int format) {
        std::unique_ptr<platform::paint::DWriteTextLayout> layout;
        // The 1000 by 1000 area is far larger than the two letters need, so the text stays on one
        // line and the measured height is that of a single line.
        platform::paint::DWriteTextLayout::Create(L"Pp", *fs->text_formats[format], 1000, 1000, &layout);
        DWRITE_TEXT_METRICS metrics{};
        layout->GetMetrics(&metrics);
        // Rounded up, so that a box sized by this value is never a fraction too low for its line.
        return std::ceil(metrics.height);
    }

    // One narrow box per way of fitting a long text, its name beside it.
    float DrawTrimming(D2DRenderTarget* dc, float x, float y, ThemeFontSet* fs, const ThemeColorTable* colors) {
        y = Heading(dc, L"Trimming and wrapping", x, y, fs, colors);
        struct Row {
            const wchar_t* name;
            const wchar_t* text;
            UINT flags;
            // Sets the height of the box only. How the text breaks or is cut follows from the
            // flags and the space this height leaves.
            int lines;
        };
        // The last row is the one without DT_NOPREFIX, so its ampersand is taken as a mnemonic
        // mark and not drawn as a character.
        const Row rows[] = {
            {L"Clipped", kLongText, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX, 1},
            {L"End ellipsis", kLongText, DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS | DT_NOPREFIX, 1},
            {L"Word ellipsis", kLongText, DT_SINGLELINE | DT_VCENTER | DT_WORD_ELLIPSIS | DT_NOPREFIX, 1},
            {L"Path ellipsis", kPath, DT_SINGLELINE | DT_VCENTER | DT_PATH_ELLIPSIS | DT_NOPREFIX, 1},
            {L"Wrapped", kLongText, DT_WORDBREAK | DT_NOPREFIX, 3},
            {L"Wrapped, cut", kLongerText, DT_WORDBREAK | DT_END_ELLIPSIS | DT_NOPREFIX, 2},
            {L"Mnemonic", L"&Open the folder\u2026", DT_SINGLELINE | DT_VCENTER, 1},
        };
        const float label_w = static_cast<float>(fs->ScaleX(110)), box_w = static_cast<float>(fs->ScaleX(220));
        // Measured with format 3, the same font index the rows are drawn with. Both have to change
        // together, or the boxes no longer hold a whole number of lines.
        const float line_h = LineHeight(fs, 3), pad = static_cast<float>(fs->ScaleX(4));
        const float gap = static_cast<float>(fs->ScaleY(6));
        for (const Row& row : rows) {
            // The padding is taken off again at top and bottom when the text is drawn, which
            // leaves exactly row.lines lines for it.
            const float h = row.lines * line_h + 2 * pad;
            Text(dc, row.name, 3, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX, {x, y, x + label_w, y + h}, colors, 24);
            const D2D1_RECT_F box{x + label_w, y, x + label_w + box_w, y + h};
            Frame(dc, box, colors);
            Text(dc, row.text, 3, row.flags, {box.left + pad, box.top + pad, box.right - pad, box.bottom - pad},
                 colors);
            y += h + gap;
        }
        // The loop adds a gap after each row, the last one too, so it is removed here to return
        // the true bottom edge.
        return y - gap;
    }

    // The shapes stand in a row of square tiles with side s, and x moves on by s + gap after each.
    // Unscaled the step is 80 + 16 = 96, so the shadowed text in sixth place starts at x + 480.
    float DrawShapes(D2DRenderTarget* dc, float x, float y, ThemeFontSet* fs, const ThemeColorTable* colors) {
        using namespace platform::paint;
        y = Heading(dc, L"Shapes", x, y, fs, colors);
        const float s = static_cast<float>(fs->ScaleX(80)), gap = static_cast<float>(fs->ScaleX(16));
        const float stroke = static_cast<float>(fs->ScaleX(2));
        D2DSolidColorBrush accent(colors->data[45]), light(colors->data[40]), red(colors->data[26]);

        // A rounded rectangle in the theme's red with a light edge.
        const D2D1_ROUNDED_RECT rounded{{x, y, x + s, y + s}, s / 8, s / 8};
        dc->FillRoundedRectangle(rounded, red);
        dc->DrawRoundedRectangle(rounded, light, stroke);
        x += s + gap;

        // An ellipse lit by a radial gradient.
        const D2D1_ELLIPSE ellipse{{x + s / 2, y + s / 2}, s / 2, s / 2};
        // The second argument shifts the gradient's origin from the centre by a sixth of the tile
        // to the left and up, so the highlight lies off centre as if lit from there.
        D2DRadialGradientBrush glow({x + s / 2, y + s / 2}, {-s / 6, -s / 6}, s / 2, s / 2,
                                    {{0.0f, colors->data[42]}, {1.0f, colors->data[22]}}, D2D1_EXTEND_MODE_CLAMP);
        dc->FillEllipse(ellipse, glow);
        x += s + gap;

        // A star path under a linear gradient.
        auto star = std::make_shared<D2DPathGeometry>();
        std::unique_ptr<D2DGeometrySink> sink;
        star->Open(&sink);
        const D2D1_POINT_2F c{x + s / 2, y + s / 2};
        // Ten points, 36 degrees apart, alternate between the outer radius s / 2 and the inner 0.2
        // * s, which gives five tips. The start angle of minus 90 degrees puts the first tip at
        // the top, because y grows downwards.
        for (int i = 0; i < 10; ++i) {
            const float r = (i % 2 ? 0.4f : 1.0f) * s / 2, a = static_cast<float>(i) * 3.14159265f / 5 - 1.5707963f;
            const D2D1_POINT_2F p{c.x + r * std::cos(a), c.y + r * std::sin(a)};
            if (i == 0)
                sink->BeginFigure(p, D2D1_FIGURE_BEGIN_FILLED);
            else
                sink->AddLine(p);
        }
        sink->EndFigure(D2D1_FIGURE_END_CLOSED);
        // A path geometry can be drawn only once its sink is closed, so this has to come before
        // FillGeometry and DrawGeometry.
        sink->Close();
        D2DLinearGradientBrush sweep({x, y}, {x + s, y + s}, {{0.0f, colors->data[45]}, {1.0f, colors->data[26]}},
                                     D2D1_EXTEND_MODE_CLAMP);
        dc->FillGeometry(*star, sweep);
        dc->DrawGeometry(*star, light, stroke / 2);
        x += s + gap;

        // A dashed frame around an arc.
        const D2DStrokeStyle dashes({D2D1_CAP_STYLE_FLAT, D2D1_CAP_STYLE_FLAT, D2D1_CAP_STYLE_FLAT,
                                     D2D1_LINE_JOIN_MITER, 10.0f, D2D1_DASH_STYLE_DASH, 0.0f});
        dc->DrawRectangle({x, y, x + s, y + s}, light, stroke, &dashes);
        auto arc = std::make_shared<D2DPathGeometry>();
        arc->Open(&sink);
        // The figure is hollow and left open: only its stroke is wanted, without a line joining
        // the two ends.
        sink->BeginFigure({x + s / 6, y + s * 5 / 6}, D2D1_FIGURE_BEGIN_HOLLOW);
        // The ends are 2s / 3 apart, twice the radius of s / 3, so the arc is a half circle. Going
        // clockwise from the left end it rises over the top, up to y + s / 2.
        sink->AddArc({{x + s * 5 / 6, y + s * 5 / 6}, {s / 3, s / 3}, 0.0f, D2D1_SWEEP_DIRECTION_CLOCKWISE,
                      D2D1_ARC_SIZE_SMALL});
        sink->EndFigure(D2D1_FIGURE_END_OPEN);
        sink->Close();
        dc->DrawGeometry(*arc, accent, stroke * 2);
        x += s + gap;

        // A bitmap from our own pixel buffer, scaled up without smoothing.
        DrawChecker(dc, {x, y, x + s, y + s});
        x += s + gap;

        // A text with the theme's shadow.
        LVCTRL::CTextLayoutCache* cache = Cache();
        const D2D1_RECT_F text_box{x, y, x + fs->ScaleX(160), y + s};
        DrawShadowedTextColor(cache, dc, L"Shadowed text", 0, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX, &text_box,
                              &colors->data[23], fs, colors);
        return y + s;
    }

    // A 16-bit image in ProPhoto RGB, colours beyond sRGB included, through the display
    // chain: converted to the monitor's profile, dithered to 8 bits.
    void DrawPhoto(D2DRenderTarget* dc, float x, float y, ThemeFontSet* fs, const ThemeColorTable* colors) {
        namespace cp = ImageProcess::ColorProfile;
        y = Heading(dc, L"16-bit ProPhoto RGB image through the display chain", x, y, fs, colors);
        const int w = fs->ScaleX(560), h = fs->ScaleY(90);
        // The image is computed pixel by pixel, so it is kept and made again only when the scaled
        // size changes, for example at another DPI.
        if (!photo_ || photo_->Width() != w || photo_->Height() != h) photo_ = MakePhoto(w, h);
        // The renderer is tied to a device context, so it is set again only when the window's
        // context is a different one.
        if (renderer_.GetDeviceContext() != effect_context) renderer_.SetDeviceContext(effect_context);
        // Set on every paint, so a window moved to another monitor is converted to that monitor's
        // profile. The second context describes the photo's pixels.
        renderer_.SetColorContexts(&GetWndDpiContext(this)->monitor_info->color_context,
                                   &cp::GetBuiltinColorContext(cp::BUILTIN_PROFILE_PROPHOTO));
        renderer_.SetBitmap(photo_);
        renderer_.GetDither()->SetEnabled(1);
        renderer_.GetDither()->SetSrcSize(static_cast<float>(w), static_cast<float>(h));
        dc->DrawImage(*renderer_.GetOutput(), {x, y});
    }

    // Hues around the circle from left to right, saturated at the top (beyond sRGB, so
    // an sRGB monitor clips the strongest) fading to a grey ramp at the bottom.
    static std::shared_ptr<platform::display::Bitmap> MakePhoto(int w, int h) {
        auto bitmap = std::make_shared<platform::display::Bitmap>(w, h, platform::display::BitmapFormat::PRGBA16);
        for (int y = 0; y < h; ++y) {
            auto* p = reinterpret_cast<uint16_t*>(bitmap->Row(y));
            // Runs from 0.6 in the top row to 0 in the bottom row. The max keeps an image one row
            // high from dividing by zero.
            const double saturation = 0.6 * (1.0 - double(y) / std::max(h - 1, 1));
            for (int x = 0; x < w; ++x, p += 4) {
                // Hue runs from 0 to just under 6. Its whole part picks one of six colour segments
                // and its fraction f blends within it. At x = w / 2 hue is 3 and f is 0, which
                // picks {0, 1, 1}, cyan.
                const double hue = 6.0 * x / w, value = 0.35 + 0.65 * x / w;
                const double f = hue - std::floor(hue);
                const double rgb6[6][3] = {{1, f, 0}, {1 - f, 1, 0}, {0, 1, f}, {0, 1 - f, 1}, {f, 0, 1}, {1, 0, 1 - f}};
                const double* c = rgb6[static_cast<int>(hue) % 6];
                for (int k = 0; k < 3; ++k) {
                    // Mixes the pure hue with mid grey by saturation. At the top left value is
                    // 0.35 and c is {1, 0, 0}, so red is 0.35 * (0.6 + 0.2) = 0.28, stored as
                    // 18350. The result stays below 0.8, so it cannot overflow 16 bits.
                    const double v = value * (saturation * c[k] + (1 - saturation) * 0.5);
                    p[k] = static_cast<uint16_t>(std::lrint(v * 65535));
                }
                // Full alpha makes the pixel opaque, so the colour values are the same with and
                // without premultiplication.
                p[3] = 65535;
            }
        }
        return bitmap;
    }

    void DrawChecker(D2DRenderTarget* dc, const D2D1_RECT_F& dest) {
        constexpr int kSize = 8;
        // Filled on the first paint only; the pixels depend on neither theme nor DPI.
        if (checker_.empty()) {
            checker_.resize(kSize * kSize * 4);
            for (int y = 0; y < kSize; ++y)
                for (int x = 0; x < kSize; ++x) {
                    uint8_t* p = &checker_[(y * kSize + x) * 4];
                    const bool dark = (x + y) % 2;
                    p[0] = dark ? 40 : 200;                        // blue
                    p[1] = static_cast<uint8_t>(dark ? 40 : 170);  // green
                    // Red rises with the column in the light squares, from 60 to at most 60 + 24 *
                    // 7 = 228, which still fits a byte.
                    p[2] = static_cast<uint8_t>(dark ? 40 : 60 + 24 * x);
                    p[3] = 255;
                }
        }
        // The fourth value is the length of a row in bytes, 8 pixels of 4 bytes each, with no
        // padding between rows.
        const platform::paint::D2DImageView view{checker_.data(), kSize, kSize, kSize * 4, true};
        const auto bitmap = platform::paint::D2DBitmap::Wrap(view);
        dc->DrawBitmap(*bitmap, &dest, 1.0f, D2D1_BITMAP_INTERPOLATION_MODE_NEAREST_NEIGHBOR);
    }

    // The position in this vector ties a cache to its text, so the drawing order has to stay the
    // same from paint to paint.
    std::vector<std::unique_ptr<LVCTRL::CTextLayoutCache>> caches_;
    size_t next_cache_ = 0;
    // Borrowed from the latest OnRender call and not owned here.
    ThemeFontSet* fs_ = nullptr;
    std::vector<uint8_t> checker_;
    std::shared_ptr<platform::display::Bitmap> photo_;
    ImageProcess::D2D::BitmapRenderer renderer_;
    int dont_ask_again_ = 0;
};

// The standard controls as the system's dialogs and panels build them: edits with a
// border and without one (coloured by its parent, as a value edit's inner edit is),
// a read-only edit, trackbars with automatic ticks and with the ends only, buttons,
// a combo box, a date picker and a list, under a menu bar.
class ControlsWnd : public LVCTRL::CBaseWnd {
public:
    BOOL CreateChildren(ThemeFontSet* fs, const ThemeColorTable* colors) override {
        color_index = 19;
        if (!CBaseWnd::CreateChildren(fs, colors)) return FALSE;
        // The brush and text colour are made before any control, so they are ready when OnCtlColor
        // is first asked for the inner edit.
        hot_brush_.CreateSolidBrush(ColorFToColorRef(&colors->data[22]));
        hot_text_ = ColorFToColorRef(&colors->data[42]);
        // Rows are 34 units apart and start at 12, so unscaled row 3 is at 12 + 102 = 114. Labels
        // and fields share this function, which keeps them level.
        const auto row = [fs](int i) { return fs->ScaleY(12 + 34 * i); };
        const int x = fs->ScaleX(12), label_w = fs->ScaleX(150), field_x = x + label_w, h = fs->metrics[12];
        const auto at = [&](int i, int w) { return RECT{field_x, row(i), field_x + fs->ScaleX(w), row(i) + h}; };
        const wchar_t* labels[] = {L"Edit with a border", L"Edit without one", L"Read-only edit",
                                   L"Automatic ticks",    L"Ends only",        L"Combo box",
                                   L"Date",               L"Options"};
        // The labels belong to rows 0 to 7. The count has to match both the labels array and
        // labels_; the buttons in row 8 and the list in row 9 have none.
        for (int i = 0; i < 8; ++i)
            labels_[i].Create(labels[i], WS_VISIBLE | SS_CENTERIMAGE, {x, row(i), x + label_w, row(i) + h}, this);
        framed_.Create(WS_VISIBLE | WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL, at(0, 220), this, 100);
        framed_.SetWindowText(L"Lake shore at dawn");
        inner_.Create(WS_VISIBLE | WS_TABSTOP | ES_RIGHT, at(1, 60), this, 101);
        inner_.SetWindowText(L"+25");
        read_only_.Create(WS_VISIBLE | WS_BORDER | ES_READONLY, at(2, 220), this, 102);
        read_only_.SetWindowText(L"6024 \u00d7 4020 pixels");
        ticks_.Create(WS_VISIBLE | TBS_AUTOTICKS, at(3, 220), this, 103);
        // With a tick every 10 over 0 to 100, the position 30 set below falls on a tick.
        ticks_.SetRange(0, 100);
        ticks_.SetTicFreq(10);
        ticks_.SetPos(30);
        ends_.Create(WS_VISIBLE, at(4, 220), this, 104);
        ends_.SetRange(-100, 100);
        combo_.Create(WS_VISIBLE | WS_TABSTOP | CBS_DROPDOWNLIST, at(5, 220), this, 105);
        for (const wchar_t* item : {L"sRGB", L"Adobe RGB", L"Display P3"}) combo_.AddString(item);
        combo_.SetCurSel(1);
        date_.Create(WS_VISIBLE | WS_TABSTOP, at(6, 220), this, 106);
        // SYSTEMTIME has the day of the week third, before the day of the month, so 18 is the day
        // and 6 and 42 are the hour and minute.
        const SYSTEMTIME when{2024, 5, 0, 18, 6, 42, 0, 0};
        date_.SetTime(&when);
        check_.Create(L"Keep the original", WS_VISIBLE | BS_AUTOCHECKBOX, at(7, 150), this, 107);
        check_.SetCheck(BST_CHECKED);
        // Shares row 7 with the check box, which is 150 units wide, so the radio button starts at
        // 160.
        const RECT r{field_x + fs->ScaleX(160), row(7), field_x + fs->ScaleX(320), row(7) + h};
        radio_.Create(L"Overwrite", WS_VISIBLE | WS_GROUP | BS_AUTORADIOBUTTON, r, this, 108);
        const RECT buttons{field_x, row(8), field_x + fs->ScaleX(80), row(8) + h};
        ok_.Create(L"OK", WS_VISIBLE | BS_DEFPUSHBUTTON, buttons, this, IDOK);
        cancel_.Create(L"Cancel", WS_VISIBLE | WS_DISABLED,
                       {buttons.right + fs->ScaleX(8), buttons.top, buttons.right + fs->ScaleX(88), buttons.bottom},
                       this, IDCANCEL);
        list_.Create(WS_VISIBLE | WS_BORDER | LVS_REPORT | LVS_SINGLESEL,
                     {x, row(9), field_x + fs->ScaleX(220), row(9) + fs->ScaleY(100)}, this, 109);
        list_.InsertColumn(0, L"Name", LVCFMT_LEFT, fs->ScaleX(200));
        list_.InsertColumn(1, L"Size", LVCFMT_RIGHT, fs->ScaleX(80));
        const wchar_t* files[][2] = {{L"Lake shore at dawn.jpg", L"8.1 MB"}, {L"Harbour.cr3", L"27.4 MB"},
                                     {L"Portrait.heic", L"2.9 MB"}};
        for (int i = 0; i < 3; ++i) {
            // InsertItem creates the row with its first column. SetItemText can fill the second
            // only after that.
            list_.InsertItem(i, files[i][0]);
            list_.SetItemText(i, 1, files[i][1]);
        }
        list_.SetItemState(1, LVIS_SELECTED, LVIS_SELECTED);
        // Runs after the last control is created, because it reaches only the children that exist
        // by then. The font belongs to the font set, not to this window.
        for (CWnd* child : GetChildren()) child->SetFont(&fs->gdi_fonts[5]);
        menu_.CreateMenu();
        for (const wchar_t* title : {L"&File", L"&Edit", L"&View", L"&Help"}) {
            CMenu popup;
            popup.CreatePopupMenu();
            // Detach below hands the popup's handle to the menu bar. Without it the local CMenu
            // would destroy the popup at the end of each pass.
            popup.AppendMenu(MF_STRING, 1, L"&Open\u2026");
            menu_.AppendMenu(MF_POPUP, reinterpret_cast<UINT_PTR>(popup.Detach()), title);
        }
        SetMenu(&menu_);
        return TRUE;
    }

protected:
    // The borderless edit in its parent's colours, as a value edit colours its inner edit.
    HBRUSH OnCtlColor(CDC* dc, CWnd* wnd, UINT kind) override {
        // Only the inner edit is recoloured; other controls and other kinds of request keep the
        // base class's colours.
        if (wnd != &inner_ || kind != CTLCOLOR_EDIT) return CBaseWnd::OnCtlColor(dc, wnd, kind);
        dc->SetTextColor(hot_text_);
        // The background behind the letters has to equal the returned brush, or the text would
        // stand on patches of another colour. The brush is a member because the caller uses it
        // after this method returns.
        dc->SetBkColor(hot_brush_.Color());
        return &hot_brush_;
    }

private:
    CStatic labels_[8];
    CEdit framed_, inner_, read_only_;
    CSliderCtrl ticks_, ends_;
    CComboBox combo_;
    CDateTimeCtrl date_;
    CButton check_, radio_, ok_, cancel_;
    CListCtrl list_;
    // A member, so the menu bar given to SetMenu lasts as long as the window object.
    CMenu menu_;
    CBrush hot_brush_;
    COLORREF hot_text_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
    const char* shots = nullptr;
    // The bound leaves out the last argument, so the option without a directory after it is
    // ignored and the windows open as usual. If it is given twice, the last directory counts.
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "--screenshots") == 0) shots = argv[i + 1];
    // Comes before any window or timer, since Qt needs its application object first.
    platform::window::InitializeUi(argc, argv);
    LVCTRL::SetAppName(L"Lumivue UI demo");
    // The application's own dictionary is not part of the demo: com and lvctrl load first.
    try {
        // A failed load throws a C string, which is swallowed so that the demo starts all the
        // same.
        LoadLanguageFiles(LUMIVUE_DICT_DIR);
    } catch (const char*) {
    }

    // The 96 is what remains if the query below fails, and it makes scale return its input
    // unchanged.
    UINT dpi = 96, dpi_y = 96;
    const POINT origin{40, 40};
    GetDpiForMonitor(MonitorFromPoint(origin, MONITOR_DEFAULTTOPRIMARY), &dpi, &dpi_y);
    // Multiplies before dividing, so precision is lost only in the final rounding down: 750 at 120
    // dpi gives 90000 / 96 = 937.
    const auto scale = [dpi](int v) { return v * static_cast<int>(dpi) / 96; };

    DemoWnd wnd;
    const RECT rect{origin.x, origin.y, origin.x + scale(660), origin.y + scale(750)};
    if (!wnd.CreateWnd(WS_OVERLAPPEDWINDOW | WS_VISIBLE, rect, L"Lumivue UI demo", nullptr, 0)) {
        std::fprintf(stderr, "could not create the window\n");
        return 1;
    }
    platform::window::SetMainWindow(&wnd);
    if (!shots) return platform::window::RunMessageLoop();

    // Gives the window time to appear and paint before the screen is captured.
    SettleUi(500);
    const std::string base = std::string(shots) + "/uidemo-" + std::to_string(dpi);
    bool ok = SaveScreenArea(wnd.GetFrameWidget(), base + ".png");
    // ShowBox returns only when the box has closed. The callback saves the picture while the box
    // is up and then ends it, and without EndDialog the run would wait here for a click.
    wnd.ShowBox(&wnd, [&](LVCTRL::CMessageBox& box) {
        SettleUi(300);
        // The save stands left of the &&, so it runs even if an earlier one failed, while ok still
        // remembers that failure.
        ok = SaveScreenArea(wnd.GetFrameWidget(), base + "-message-box.png") && ok;
        box.EndDialog(IDCANCEL);
    });
    ControlsWnd controls;
    const RECT controls_rect{origin.x + scale(30), origin.y + scale(30), origin.x + scale(480), origin.y + scale(520)};
    if (controls.CreateWnd(WS_OVERLAPPEDWINDOW | WS_VISIBLE, controls_rect, L"Standard controls", nullptr, 0)) {
        SettleUi(500);
        ok = SaveScreenArea(controls.GetFrameWidget(), base + "-controls.png") && ok;
        controls.DestroyWindow();
    } else {
        ok = false;
    }
    wnd.DestroyWindow();
    // The exit code tells a calling script whether every picture was saved: 0 if so, 1 if any save
    // or the second window failed.
    return ok ? 0 : 1;
}
