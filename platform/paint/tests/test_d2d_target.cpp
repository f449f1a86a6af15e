// The Direct2D-shaped render target on pixels in memory: exact fills, clips that
// survive transform changes, state blocks, geometries, bitmaps, brushes, strokes and
// the Begin/End protocol.
#include "platform/paint/d2d_target.h"

#include <gtest/gtest.h>

#include <atomic>

#include "platform/display/effect.h"

namespace {

using namespace platform::paint;

// ASSERT_EQ cannot be used in a function that returns a value, so a failed creation is only
// recorded and the caller still gets whatever t holds.
std::unique_ptr<D2DRenderTarget> Target(uint32_t w, uint32_t h) {
    std::unique_ptr<D2DRenderTarget> t;
    EXPECT_EQ(D2DRenderTarget::CreateBitmapTarget({w, h}, &t), S_OK);
    return t;
}

QImage Pixels(const D2DRenderTarget& t) { return t.GetBitmap()->Image(); }

const D2D1_COLOR_F kRed{1, 0, 0, 1}, kBlue{0, 0, 1, 1}, kWhite{1, 1, 1, 1}, kBlack{0, 0, 0, 1};

// Rows of 'R', 'B', 'W', 'K' (black), '.' (transparent) or '?' (anything else).
std::string Row(const QImage& img, int y) {
    std::string s;
    for (int x = 0; x < img.width(); ++x) {
        const QRgb p = img.pixel(x, y);
        // Alpha is tested first, so a fully transparent pixel gives '.' whatever its colour bits.
        // The later comparisons include an alpha of 255, so half-transparent red gives '?' and not
        // 'R'.
        if (qAlpha(p) == 0) s += '.';
        else if (p == qRgb(255, 0, 0)) s += 'R';
        else if (p == qRgb(0, 0, 255)) s += 'B';
        else if (p == qRgb(255, 255, 255)) s += 'W';
        else if (p == qRgb(0, 0, 0)) s += 'K';
        else s += '?';
    }
    return s;
}

TEST(D2DTarget, AliasedFillsCoverWholePixelsExactly) {
    auto t = Target(8, 3);
    D2DSolidColorBrush red(kRed);
    t->BeginDraw();
    t->SetAntialiasMode(D2D1_ANTIALIAS_MODE_ALIASED);
    // The four numbers are edges, not a size: left 2 to right 5 covers columns 2, 3 and 4, and top
    // 0 to bottom 2 covers rows 0 and 1.
    t->FillRectangle({2, 0, 5, 2}, red);
    ASSERT_EQ(t->EndDraw(), S_OK);
    const QImage img = Pixels(*t);
    EXPECT_EQ(Row(img, 0), "..RRR...");
    EXPECT_EQ(Row(img, 1), "..RRR...");
    EXPECT_EQ(Row(img, 2), "........");
}

TEST(D2DTarget, ClearAndOpacityArePremultiplied) {
    auto t = Target(2, 1);
    D2DSolidColorBrush white(kWhite);
    white.SetOpacity(0.5f);
    t->BeginDraw();
    t->Clear({0, 0, 0, 0});
    t->FillRectangle({0, 0, 1, 1}, white);
    ASSERT_EQ(t->EndDraw(), S_OK);
    const QImage img = Pixels(*t);
    // Half of 255 is 127.5, so the tolerance of 1 accepts rounding either way.
    EXPECT_NEAR(qAlpha(img.pixel(0, 0)), 128, 1);
    EXPECT_EQ(qAlpha(img.pixel(1, 0)), 0);
}

TEST(D2DTarget, ClipsAreDeviceRectanglesThatOutliveTransformChanges) {
    auto t = Target(10, 1);
    D2DSolidColorBrush red(kRed);
    t->BeginDraw();
    t->SetAntialiasMode(D2D1_ANTIALIAS_MODE_ALIASED);
    t->SetTransform(D2D1::Matrix3x2F::Translation(2, 0));
    t->PushAxisAlignedClip({0, 0, 3, 1}, D2D1_ANTIALIAS_MODE_ALIASED);  // device 2..5
    // QRectF takes a position and a size where the pushed clip takes edges: 0..3 moved by 2 is x 2
    // with width 3.
    EXPECT_EQ(t->CurrentClip(), QRectF(2, 0, 3, 1));
    t->SetTransform(D2D1::Matrix3x2F::Identity());  // the clip stays where it was
    // The fill spans all ten columns and comes before the inner clip is pushed, so the row read at
    // the end shows the outer clip alone.
    t->FillRectangle({0, 0, 10, 1}, red);
    t->PushAxisAlignedClip({4, 0, 9, 1}, D2D1_ANTIALIAS_MODE_ALIASED);  // nests: 4..5
    EXPECT_EQ(t->CurrentClip(), QRectF(4, 0, 1, 1));
    t->PopAxisAlignedClip();
    t->PopAxisAlignedClip();
    // The translation by 2 was in force at the first push. Popping must not bring it back, so the
    // identity set since then has to remain.
    EXPECT_TRUE(t->GetTransform().m11 == 1 && t->GetTransform().dx == 0);
    ASSERT_EQ(t->EndDraw(), S_OK);
    EXPECT_EQ(Row(Pixels(*t), 0), "..RRR.....");
}

TEST(D2DTarget, ClearKeepsToTheClip) {
    auto t = Target(4, 1);
    t->BeginDraw();
    t->PushAxisAlignedClip({1, 0, 3, 1}, D2D1_ANTIALIAS_MODE_ALIASED);
    t->Clear(kBlue);
    t->PopAxisAlignedClip();
    ASSERT_EQ(t->EndDraw(), S_OK);
    // Columns 0 and 3 are never drawn to, so the dots also rely on a new target starting out
    // transparent.
    EXPECT_EQ(Row(Pixels(*t), 0), ".BB.");
}

TEST(D2DTarget, ProtocolErrorsSurfaceAtEndDraw) {
    auto t = Target(4, 4);
    D2DSolidColorBrush red(kRed);
    EXPECT_EQ(t->EndDraw(), D2DERR_WRONG_STATE);  // never begun
    // The fill returns no status, so its error is held. The next BeginDraw does not wipe it, and
    // the EndDraw after that reports it.
    t->FillRectangle({0, 0, 1, 1}, red);           // outside a drawing
    t->BeginDraw();
    EXPECT_EQ(t->EndDraw(), D2DERR_WRONG_STATE);
    t->BeginDraw();
    t->PushAxisAlignedClip({0, 0, 1, 1}, D2D1_ANTIALIAS_MODE_ALIASED);
    EXPECT_EQ(t->EndDraw(), D2DERR_PUSH_POP_UNBALANCED);
    t->BeginDraw();
    // The drawing before this one ended with a clip still pushed. If that clip were carried over,
    // this pop would match it and EndDraw would succeed, so the error also shows that each drawing
    // starts with no clips.
    t->PopAxisAlignedClip();
    EXPECT_EQ(t->EndDraw(), D2DERR_PUSH_POP_UNBALANCED);
    t->BeginDraw();
    EXPECT_EQ(t->EndDraw(), S_OK);  // errors do not carry over
}

TEST(D2DTarget, DrawingStateBlocksRoundTrip) {
    auto t = Target(4, 4);
    D2DDrawingStateBlock saved;
    t->SetTransform(D2D1::Matrix3x2F::Scale(2, 3));
    t->SetAntialiasMode(D2D1_ANTIALIAS_MODE_ALIASED);
    t->SetTextAntialiasMode(D2D1_TEXT_ANTIALIAS_MODE_GRAYSCALE);
    t->SaveDrawingState(&saved);
    // The transform and the antialias mode are changed after the save, so the checks below hold
    // only if the block kept its own values and restoring writes them back.
    t->SetTransform(D2D1::Matrix3x2F::Identity());
    t->SetAntialiasMode(D2D1_ANTIALIAS_MODE_PER_PRIMITIVE);
    t->RestoreDrawingState(saved);
    EXPECT_EQ(t->GetTransform().m11, 2);
    EXPECT_EQ(t->GetTransform().m22, 3);
    EXPECT_EQ(t->GetAntialiasMode(), D2D1_ANTIALIAS_MODE_ALIASED);
    EXPECT_EQ(t->GetTextAntialiasMode(), D2D1_TEXT_ANTIALIAS_MODE_GRAYSCALE);
}

TEST(D2DTarget, MatrixArithmetic) {
    using D2D1::Matrix3x2F;
    // The left factor is applied first: (1, 1) scales to (2, 2) and moves to (7, 3). The other
    // order would give (12, 4).
    const Matrix3x2F m = Matrix3x2F::Scale(2, 2) * Matrix3x2F::Translation(5, 1);  // scale, then move
    const auto p = m.TransformPoint({1, 1});
    EXPECT_FLOAT_EQ(p.x, 7);
    EXPECT_FLOAT_EQ(p.y, 3);
    // Invert changes the matrix in place, so it works on a copy. Undoing the move takes (7, 3) to
    // (2, 2), and halving gives (1, 1) again.
    Matrix3x2F inv = m;
    ASSERT_TRUE(inv.Invert());
    const auto back = inv.TransformPoint(p);
    EXPECT_NEAR(back.x, 1, 1e-6);
    EXPECT_NEAR(back.y, 1, 1e-6);
    const auto r = Matrix3x2F::Rotation(90, {1, 1}).TransformPoint({2, 1});
    EXPECT_NEAR(r.x, 1, 1e-6);  // clockwise on screen: right of the centre goes below it
    EXPECT_NEAR(r.y, 2, 1e-6);
    // With all four linear terms zero the determinant is 0: every point lands on (1, 1), so there
    // is nothing to invert and Invert must say so.
    EXPECT_FALSE(Matrix3x2F(0, 0, 0, 0, 1, 1).Invert());
}

TEST(D2DTarget, PathGeometriesFillAndReportTheirShape) {
    auto g = std::make_shared<D2DPathGeometry>();
    std::unique_ptr<D2DGeometrySink> sink;
    ASSERT_EQ(g->Open(&sink), S_OK);
    sink->BeginFigure({0, 0}, D2D1_FIGURE_BEGIN_FILLED);
    // With the start at (0, 0) these points make a triangle whose slanted edge is x + y = 8. The
    // sum of a point's coordinates tells its side: (1, 1) gives 2 and is inside, (6, 6) gives 12
    // and is outside.
    const D2D1_POINT_2F pts[] = {{8, 0}, {0, 8}};
    sink->AddLines(pts, 2);
    sink->EndFigure(D2D1_FIGURE_END_CLOSED);
    ASSERT_EQ(sink->Close(), S_OK);
    EXPECT_EQ(g->GetFigureCount(), 1u);
    std::unique_ptr<D2DGeometrySink> again;
    // A geometry can be opened once only; after its sink has been closed, a second Open is
    // refused.
    EXPECT_EQ(g->Open(&again), D2DERR_WRONG_STATE);
    BOOL inside = FALSE;
    g->FillContainsPoint({1, 1}, &inside);
    EXPECT_TRUE(inside);
    g->FillContainsPoint({6, 6}, &inside);
    EXPECT_FALSE(inside);
    D2D1_RECT_F b{};
    const D2D1::Matrix3x2F moved = D2D1::Matrix3x2F::Translation(10, 0);
    // The matrix applies to the reported bounds only: 0..8 becomes 10..18 here, while the fill
    // further down still finds the triangle at the origin.
    g->GetBounds(&moved, &b);
    EXPECT_FLOAT_EQ(b.left, 10);
    EXPECT_FLOAT_EQ(b.right, 18);

    auto t = Target(8, 8);
    D2DSolidColorBrush red(kRed);
    t->BeginDraw();
    t->SetAntialiasMode(D2D1_ANTIALIAS_MODE_ALIASED);
    t->FillGeometry(*g, red);
    ASSERT_EQ(t->EndDraw(), S_OK);
    const QImage img = Pixels(*t);
    EXPECT_EQ(img.pixel(0, 0), qRgb(255, 0, 0));
    // Aliased filling goes by pixel centres. Pixel (3, 3) has its centre at (3.5, 3.5), sum 7,
    // inside the edge at 8; pixel (5, 5) has sum 11 and stays empty.
    EXPECT_EQ(img.pixel(3, 3), qRgb(255, 0, 0));
    EXPECT_EQ(qAlpha(img.pixel(5, 5)), 0);
    EXPECT_EQ(qAlpha(img.pixel(7, 7)), 0);

    // A sink with a figure left open fails and leaves the geometry empty.
    auto open = std::make_shared<D2DPathGeometry>();
    std::unique_ptr<D2DGeometrySink> s2;
    open->Open(&s2);
    s2->BeginFigure({0, 0}, D2D1_FIGURE_BEGIN_FILLED);
    s2->AddLine({1, 1});
    EXPECT_EQ(s2->Close(), D2DERR_WRONG_STATE);
    EXPECT_TRUE(open->Path().isEmpty());
}

TEST(D2DTarget, ArcsFollowTheSweepDirection) {
    auto arc_bounds = [](D2D1_SWEEP_DIRECTION dir) {
        D2DPathGeometry g;
        std::unique_ptr<D2DGeometrySink> sink;
        g.Open(&sink);
        sink->BeginFigure({0, 0}, D2D1_FIGURE_BEGIN_FILLED);
        // The end point is 10 away and the radius is 5, so the chord is a full diameter and the
        // arc is half a circle. Small and large arcs are then the same size, which leaves the
        // sweep direction alone to decide the side.
        sink->AddArc({{10, 0}, {5, 5}, 0, dir, D2D1_ARC_SIZE_SMALL});
        sink->EndFigure(D2D1_FIGURE_END_OPEN);
        sink->Close();
        D2D1_RECT_F b{};
        g.GetBounds(nullptr, &b);
        return b;
    };
    const auto cw = arc_bounds(D2D1_SWEEP_DIRECTION_CLOCKWISE);
    // Y grows downwards, so a top of -5 lies one radius above the chord. The tolerance leaves room
    // for a circle approximated by curves.
    EXPECT_NEAR(cw.top, -5, 0.05);  // clockwise from left to right on screen bulges upwards
    EXPECT_NEAR(cw.bottom, 0, 0.05);
    const auto ccw = arc_bounds(D2D1_SWEEP_DIRECTION_COUNTER_CLOCKWISE);
    EXPECT_NEAR(ccw.bottom, 5, 0.05);
}

TEST(D2DTarget, BitmapsScaleWithTheChosenInterpolation) {
    const uint32_t px[2] = {0xFFFF0000u, 0xFF0000FFu};  // BGRA: red, blue
    std::shared_ptr<D2DBitmap> bmp;
    ASSERT_EQ(D2DBitmap::Create({2, 1}, px, 8, true, &bmp), S_OK);
    EXPECT_EQ(D2DBitmap::Create({2, 1}, px, 4, true, &bmp), E_INVALIDARG);  // stride too small
    // The refused call was given the same pointer, so the bitmap is created again before it is
    // drawn.
    ASSERT_EQ(D2DBitmap::Create({2, 1}, px, 8, true, &bmp), S_OK);
    auto t = Target(4, 1);
    t->BeginDraw();
    const D2D1_RECT_F dest{0, 0, 4, 1};
    // Each source pixel is stretched over two target columns. Nearest-neighbour sampling keeps the
    // colours pure; a smooth mode would mix red and blue in the middle, and Row would show '?'.
    t->DrawBitmap(*bmp, &dest, 1.0f, D2D1_BITMAP_INTERPOLATION_MODE_NEAREST_NEIGHBOR);
    ASSERT_EQ(t->EndDraw(), S_OK);
    EXPECT_EQ(Row(Pixels(*t), 0), "RRBB");
}

TEST(D2DTarget, ImagesFromElsewhereDrawAtTheirOffsetWithoutCopying) {
    std::vector<uint8_t> chain_output(3 * 4, 0);
    // Each pixel is four bytes in the order blue, green, red, alpha. Setting bytes 2 and 3 to 255
    // gives opaque red, and the rest stay zero.
    for (int i = 0; i < 3; ++i) chain_output[i * 4 + 2] = chain_output[i * 4 + 3] = 255;  // red
    auto t = Target(6, 1);
    t->BeginDraw();
    t->DrawImage({chain_output.data(), 3, 1, 12, true}, {2, 0});
    ASSERT_EQ(t->EndDraw(), S_OK);
    EXPECT_EQ(Row(Pixels(*t), 0), "..RRR.");
    t->BeginDraw();
    // Null pixels are refused, but as with the other drawing calls the failure is read from
    // EndDraw. The good image was drawn and checked in a drawing of its own before this.
    t->DrawImage({nullptr, 3, 1, 12, true}, {0, 0});
    EXPECT_EQ(t->EndDraw(), E_INVALIDARG);
}

// An effect chain's output: a red and blue checker of whole columns with a
// transparent last row, counting the pixels asked of it.
class Columns final : public platform::display::Effect {
public:
    Columns(int w, int h) : w_(w), h_(h) {}
    void GetSize(int* w, int* h) const override { *w = w_, *h = h_; }
    void Evaluate(const int* xs, int count, int y, float* out) const override {
        // Every pixel asked for is counted, including those of the transparent last row, so a full
        // 5 by 3 image counts 15 and not 10.
        asked += count;
        for (int i = 0; i < count; ++i, out += 4) {
            const bool red = xs[i] % 2 == 0, shown = y < h_ - 1;
            out[0] = shown && red ? 1.0f : 0.0f;
            out[1] = 0;
            out[2] = shown && !red ? 1.0f : 0.0f;
            out[3] = shown ? 1.0f : 0.0f;
        }
    }
    // Evaluate is const, so the counter has to be mutable; being atomic, it stays exact even if
    // rows are evaluated on several threads at once.
    mutable std::atomic<int> asked{0};

private:
    int w_, h_;
};

TEST(D2DTarget, EffectOutputsDrawOnlyWhatTheClipShows) {
    struct Case {
        const char* what;
        D2D1_MATRIX_3X2_F transform;
        D2D1_RECT_F clip;  // in the transform's space
        D2D1_POINT_2F offset;
        std::vector<std::string> rows;
        int asked;  // pixels worked out
    } cases[] = {
        {"whole", D2D1::Matrix3x2F::Identity(), {0, 0, 8, 3}, {1, 0}, {".RBRBR..", ".RBRBR..", "........"}, 15},
        {"translated and clipped", D2D1::Matrix3x2F::Translation(2, 1), {0, 0, 3, 1}, {-1, -1},
         {"........", "..BRB...", "........"}, 3},
        {"clip outside", D2D1::Matrix3x2F::Identity(), {6, 0, 8, 3}, {0, 0}, {"........", "........", "........"}, 0},
        {"scaled: all of it", D2D1::Matrix3x2F::Scale(1, 1.0f / 3), {0, 0, 8, 3}, {0, 0}, {}, 15},
    };
    // In the translated case the clip becomes device columns 2..5 of row 1, and the offset puts
    // the image's corner at device (1, 0). Columns 2, 3 and 4 therefore show image columns 1, 2
    // and 3, blue, red, blue, and only those 3 pixels are asked for. Under a scale the whole image
    // is worked out, hence 15.
    for (const Case& c : cases) {
        auto t = Target(8, 3);
        Columns image(5, 3);
        t->BeginDraw();
        t->SetTransform(c.transform);
        t->PushAxisAlignedClip(c.clip, D2D1_ANTIALIAS_MODE_ALIASED);
        t->DrawImage(image, c.offset, D2D1_BITMAP_INTERPOLATION_MODE_NEAREST_NEIGHBOR);
        t->PopAxisAlignedClip();
        ASSERT_EQ(t->EndDraw(), S_OK) << c.what;
        EXPECT_EQ(image.asked.load(), c.asked) << c.what;
        // The scaled case lists no rows, so only its pixel count is checked.
        for (size_t y = 0; y < c.rows.size(); ++y)
            EXPECT_EQ(Row(Pixels(*t), int(y)), c.rows[y]) << c.what << " row " << y;
    }
}

TEST(D2DTarget, MirroredBitmapBrushesTileTheMirrorImage) {
    const uint32_t px[2] = {0xFFFF0000u, 0xFF0000FFu};
    std::shared_ptr<D2DBitmap> bmp;
    ASSERT_EQ(D2DBitmap::Create({2, 1}, px, 8, true, &bmp), S_OK);
    D2DBitmapBrush brush(bmp, D2D1_EXTEND_MODE_MIRROR, D2D1_EXTEND_MODE_WRAP,
                         D2D1_BITMAP_INTERPOLATION_MODE_NEAREST_NEIGHBOR);
    auto t = Target(6, 1);
    t->BeginDraw();
    t->SetAntialiasMode(D2D1_ANTIALIAS_MODE_ALIASED);
    t->FillRectangle({0, 0, 6, 1}, brush);
    ASSERT_EQ(t->EndDraw(), S_OK);
    // The two-pixel tile alternates with its mirror image: RB, BR, RB. Plain wrapping would give
    // RBRBRB.
    EXPECT_EQ(Row(Pixels(*t), 0), "RBBRRB");
    // The brush transform moves the pattern.
    brush.SetTransform(D2D1::Matrix3x2F::Translation(1, 0));
    t->BeginDraw();
    t->SetAntialiasMode(D2D1_ANTIALIAS_MODE_ALIASED);
    t->FillRectangle({0, 0, 6, 1}, brush);
    ASSERT_EQ(t->EndDraw(), S_OK);
    // Moved right by one, column 0 falls at pattern position -1. That belongs to the mirrored tile
    // before the start, whose last pixel is red, so the row begins with two reds.
    EXPECT_EQ(Row(Pixels(*t), 0), "RRBBRR");
}

TEST(D2DTarget, DashedStrokesLeaveGaps) {
    D2D1_STROKE_STYLE_PROPERTIES props{D2D1_CAP_STYLE_FLAT, D2D1_CAP_STYLE_FLAT, D2D1_CAP_STYLE_FLAT,
                                       D2D1_LINE_JOIN_MITER, 10, D2D1_DASH_STYLE_CUSTOM, 0};
    // Dash lengths count in stroke widths. At width 1 this is two pixels drawn and two left out,
    // three times over 12 columns. The flat caps matter: square ones would lengthen each dash by
    // half a width at both ends and eat into the gaps.
    D2DStrokeStyle dashed(props, {2, 2});
    D2DSolidColorBrush black(kBlack);
    auto t = Target(12, 1);
    t->BeginDraw();
    t->SetAntialiasMode(D2D1_ANTIALIAS_MODE_ALIASED);
    // A line of width 1 centred on y 0.5 covers exactly row 0.
    t->DrawLine({0, 0.5f}, {12, 0.5f}, black, 1.0f, &dashed);
    ASSERT_EQ(t->EndDraw(), S_OK);
    EXPECT_EQ(Row(Pixels(*t), 0), "KK..KK..KK..");
}

TEST(D2DTarget, GradientsRunBetweenTheirPoints) {
    D2DLinearGradientBrush ramp({0, 0}, {10, 0}, {{0, kBlack}, {1, kWhite}}, D2D1_EXTEND_MODE_CLAMP);
    auto t = Target(10, 1);
    t->BeginDraw();
    t->FillRectangle({0, 0, 10, 1}, ramp);
    ASSERT_EQ(t->EndDraw(), S_OK);
    const QImage img = Pixels(*t);
    // The first pixel's centre, 0.5, is 5% along the ramp, about 13 of 255, and the last one's,
    // 9.5, is 95%, about 242. The limits leave slack on both sides.
    EXPECT_LT(qRed(img.pixel(0, 0)), 30);
    EXPECT_GT(qRed(img.pixel(9, 0)), 225);
    EXPECT_LT(qRed(img.pixel(3, 0)), qRed(img.pixel(6, 0)));
}

TEST(D2DTarget, CompatibleTargetsAndCopyBlendMakeBitmaps) {
    auto t = Target(4, 4);
    std::unique_ptr<D2DRenderTarget> off;
    ASSERT_EQ(t->CreateCompatibleRenderTarget({2.5f, 1}, &off), S_OK);
    // A width of 2.5 cannot be held in whole pixels and is rounded up to 3, so nothing asked for
    // is cut off.
    EXPECT_EQ(off->GetPixelSize().width, 3u);
    D2DSolidColorBrush half({1, 0, 0, 0.5f});
    off->BeginDraw();
    off->Clear(kBlue);
    off->SetPrimitiveBlend(D2D1_PRIMITIVE_BLEND_COPY);
    off->FillRectangle({0, 0, 1, 1}, half);  // replaces instead of blending
    ASSERT_EQ(off->EndDraw(), S_OK);
    const QImage img = Pixels(*off);
    EXPECT_NEAR(qAlpha(img.pixel(0, 0)), 128, 1);
    // Blending half-transparent red over the opaque blue would leave alpha at 255 and about half
    // the blue. Alpha near 128 with no blue at all proves that the pixel was replaced.
    EXPECT_EQ(qBlue(img.pixel(0, 0)), 0);
    EXPECT_EQ(img.pixel(1, 0), qRgb(0, 0, 255));
}

}  // namespace
