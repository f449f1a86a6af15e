// Guided filter: coefficients and their means against a double-precision box
// filter with the same shrinking windows, the constant cases, radii and
// rectangles, and refusals.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "develop/guided_filter.h"
#include "develop/tests/develop_test_util.h"
#include "platform/thread/system_info.h"

using namespace ImageProcess;
using developtest::Fill;
using developtest::GetSample;

namespace {

using GuidedFilterTest = developtest::BandedTest;

// Box mean over [x - R, x + R] x [y - R, y + R] within the image.
std::vector<double> BoxMean(const std::vector<double>& v, int width, int height, int R) {
    // The image is row-major and has the size of v, so callers can index it as y * width + x.
    std::vector<double> out(v.size());
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            double sum = 0;
            // n counts only the samples that lie inside the image. With R = 3 and x = 0 a row adds
            // 4 samples, not 7. For R >= 0 the centre pixel is always counted, so the division
            // below never meets n = 0.
            int n = 0;
            for (int j = std::max(y - R, 0); j <= std::min(y + R, height - 1); ++j)
                for (int i = std::max(x - R, 0); i <= std::min(x + R, width - 1); ++i, ++n) sum += v[size_t(j) * width + i];
            out[size_t(y) * width + x] = sum / n;
        }
    return out;
}

// Averaged coefficients for every pixel of the whole image, row-major. A test of a sub-rectangle
// must add the rectangle's clipped origin before it looks a pixel up.
struct Reference {
    std::vector<double> mean_a, mean_b;
};

// The guided filter in double precision, without the integer steps.
Reference GuidedReference(const CImageDataInfo& p, const CImageDataInfo& I, int R) {
    const int w = p.width, h = p.height;
    // F is full scale. Dividing each product of two samples by F once brings it back to the range
    // of a sample, so means, products and epsilon share one unit.
    const double F = p.bytes_per_channel == 2 ? 65535 : 255;
    std::vector<double> pv(size_t(w) * h), iv(pv.size()), ip(pv.size()), ii(pv.size());
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const size_t k = size_t(y) * w + x;
            pv[k] = GetSample(p, x, y, 0);
            iv[k] = GetSample(I, x, y, 0);
            ip[k] = iv[k] * pv[k] / F;
            ii[k] = iv[k] * iv[k] / F;
        }
    const auto mp = BoxMean(pv, w, h, R), mi = BoxMean(iv, w, h, R), mip = BoxMean(ip, w, h, R),
               mii = BoxMean(ii, w, h, R);
    std::vector<double> a(pv.size()), b(pv.size());
    for (size_t k = 0; k < a.size(); ++k) {
        // Covariance over variance plus epsilon. The 0.01 * F term is 655.35 at 16 bits and 2.55
        // at 8 bits, and it keeps the divisor above zero where the guide is flat.
        a[k] = (mip[k] - mi[k] * mp[k] / F) / (mii[k] - mi[k] * mi[k] / F + 0.01 * F);
        b[k] = (mp[k] - mi[k] * a[k]) / F;
    }
    // The second box mean averages the coefficients of all windows that cover a pixel, so a result
    // depends on samples up to 2 R away.
    return {BoxMean(a, w, h, R), BoxMean(b, w, h, R)};
}

// The same with the filter's integer partial means (truncated means of I p / F,
// p, I and I^2 / F along rows, then truncated means down columns), summed
// window by window. At 8 bits the truncations weigh as much as a small variance,
// so only this form tells a wrong window from the filter's own rounding.
Reference IntegerReference(const CImageDataInfo& p, const CImageDataInfo& I, int R) {
    const int w = p.width, h = p.height;
    const uint64_t F = p.bytes_per_channel == 2 ? 65535 : 255;
    std::vector<uint64_t> rows[4];
    for (auto& r : rows) r.resize(size_t(w) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint64_t sum[4] = {}, n = 0;
            for (int i = std::max(x - R, 0); i <= std::min(x + R, w - 1); ++i, ++n) {
                const uint64_t pv = uint64_t(GetSample(p, i, y, 0)), iv = uint64_t(GetSample(I, i, y, 0));
                // One 16-bit product can reach 65535 * 65535, just under 2^32, so a sum of two may
                // already need more than 32 bits.
                sum[0] += iv * pv, sum[1] += pv, sum[2] += iv, sum[3] += iv * iv;
            }
            const size_t k = size_t(y) * w + x;
            // Division by F comes after the summing, so a row loses its fraction once and not once
            // per sample. At 8 bits, three products of 20000 give 60000 / 3 / 255 = 78, where the
            // exact value is 78.43.
            rows[0][k] = sum[0] / n / F, rows[1][k] = sum[1] / n, rows[2][k] = sum[2] / n, rows[3][k] = sum[3] / n / F;
        }
    std::vector<double> a(size_t(w) * h), b(a.size());
    // The same 0.01 of full scale as in GuidedReference, held as a float.
    const float epsilon = F == 65535 ? 655.35f : 2.55f;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint64_t sum[4] = {}, n = 0;
            for (int j = std::max(y - R, 0); j <= std::min(y + R, h - 1); ++j, ++n)
                for (int m = 0; m < 4; ++m) sum[m] += rows[m][size_t(j) * w + x];
            // Within one window every row has the same number of samples, so the mean of the row
            // means is the window mean, apart from the two truncations.
            const uint32_t G = uint32_t(sum[0] / n), H = uint32_t(sum[1] / n), M = uint32_t(sum[2] / n),
                           J = uint32_t(sum[3] / n);
            // H * M is at most 65535 * 65535 and still fits 32 unsigned bits. The covariance keeps
            // its fraction by dividing in float, while M * M / F truncates. J and M * M / F are
            // subtracted as signed ints, so that a J made smaller by truncation gives a negative
            // difference and does not wrap.
            const float av = (float(G) - float(H * M) / float(F)) / (float(int(J) - int(M * M / F)) + epsilon);
            a[size_t(y) * w + x] = av;
            b[size_t(y) * w + x] = (float(H) - float(M) * av) / float(F);
        }
    // This last averaging is done in double without truncation; the integer steps affect only the
    // coefficients themselves.
    return {BoxMean(a, w, h, R), BoxMean(b, w, h, R)};
}

double Float(const CImageDataInfo& image, int x, int y) { return GetSample(image, x, y, 0); }

TEST_F(GuidedFilterTest, MeansFollowTheDoublePrecisionFilterAtEveryBorder) {
    struct Case {
        int bytes;
        int width, height, R;
        IntRect rect;
        // When set, one and the same image object is passed as input and as guide.
        bool guide_is_input;
    } cases[] = {
        {2, 40, 30, 3, {0, 0, 40, 30}, false},
        {2, 40, 30, 4, {5, 7, 33, 30}, true},
        {1, 40, 30, 2, {0, 0, 40, 30}, false},
        {1, 23, 17, 1, {-5, 3, 10, 40}, true},   // partly outside: clipped
        {2, 9, 6, 12, {0, 0, 9, 6}, false},      // lines shorter than the window
    };
    std::mt19937 random(11);
    for (const Case& c : cases) {
        const int full = c.bytes == 2 ? 65535 : 255;
        CImageDataInfo p, I;
        // A smooth guide with an edge, and a noisy transmission that follows it.
        Fill(I, c.width, c.height, 1, c.bytes, [&](int x, int y, int) {
            // At 16 bits the top row steps from about 13107 to about 45874 right of the middle
            // column, and each row adds one hundredth of full scale.
            return std::clamp(int(full * (0.2 + 0.5 * (x > c.width / 2) + 0.01 * y)), 0, full);
        });
        Fill(p, c.width, c.height, 1, c.bytes, [&](int x, int y, int) {
            if (c.guide_is_input) return int(GetSample(I, x, y, 0));
            return std::clamp(int(GetSample(I, x, y, 0) * 0.8 + full * 0.1 + random() % (full / 16)), 0, full);
        });
        const CImageDataInfo& guide = c.guide_is_input ? p : I;
        CImageDataInfo mean_a, mean_b;
        ASSERT_TRUE(ComputeGuidedFilterMeans(mean_a, mean_b, p, guide, c.rect, c.R));
        IntRect clipped;
        // For the 23 x 17 case, {-5, 3, 10, 40} becomes {0, 3, 10, 17}, so the means must be 10 x
        // 14.
        clipped.Intersect(c.rect, IntRect{0, 0, c.width, c.height});
        ASSERT_EQ(mean_a.width, clipped.right - clipped.left);
        ASSERT_EQ(mean_a.height, clipped.bottom - clipped.top);
        ASSERT_EQ(mean_b.bytes_per_channel, 4);
        const Reference exact = IntegerReference(p, guide, c.R), ideal = GuidedReference(p, guide, c.R);
        for (int y = 0; y < mean_a.height; ++y)
            for (int x = 0; x < mean_a.width; ++x) {
                // Outputs start at the clipped corner but the references cover the whole image.
                // For the rectangle {5, 7, 33, 30} in a 40-wide image, output pixel (0, 0) is
                // entry 7 * 40 + 5 = 285.
                const size_t k = size_t(y + clipped.top) * c.width + x + clipped.left;
                ASSERT_NEAR(Float(mean_a, x, y), exact.mean_a[k], 1e-5) << c.bytes << " " << c.width << " " << x << "," << y;
                ASSERT_NEAR(Float(mean_b, x, y), exact.mean_b[k], 1e-5) << c.bytes << " " << c.width << " " << x << "," << y;
                if (c.bytes == 2) {  // and close to the filter without the integer steps
                    ASSERT_NEAR(Float(mean_a, x, y), ideal.mean_a[k], 0.01) << c.width << " " << x << "," << y;
                    ASSERT_NEAR(Float(mean_b, x, y), ideal.mean_b[k], 0.01) << c.width << " " << x << "," << y;
                }
            }
    }
}

TEST_F(GuidedFilterTest, ConstantInputOrGuideGivesAFlatTransmission) {
    // The refined transmission a x I / F + b is c / F for a constant input c, and
    // the window mean of p for a constant guide. a itself is 0 up to the
    // truncated integer means: a slope of 2/1000 at 16 bits; at 8 bits the
    // truncations are as large as the epsilon, so only the transmission counts.
    std::mt19937 random(5);
    for (int bytes : {1, 2}) {
        const int full = bytes == 2 ? 65535 : 255;
        const double slack = bytes == 2 ? 0.001 : 0.02;
        CImageDataInfo noise, constant;
        Fill(noise, 31, 19, 1, bytes, [&](int, int, int) { return int(random() % (full + 1)); });
        // Full scale divides evenly here: 39321 of 65535 and 153 of 255 are both exactly 0.6, the
        // value expected below.
        Fill(constant, 31, 19, 1, bytes, [&](int, int, int) { return full * 3 / 5; });
        // With a constant guide both covariance and variance vanish, so a is 0 and mean_b is p
        // averaged twice by the box, as a fraction of full scale.
        const Reference window = GuidedReference(noise, constant, 2);
        struct Case {
            const CImageDataInfo* p;
            const CImageDataInfo* guide;
        } cases[] = {{&constant, &noise}, {&noise, &constant}};
        for (const Case& c : cases) {
            CImageDataInfo a, b;
            ASSERT_TRUE(ComputeGuidedFilterMeans(a, b, *c.p, *c.guide, IntRect{0, 0, 31, 19}, 2));
            for (int y = 0; y < 19; ++y)
                for (int x = 0; x < 31; ++x) {
                    // The case is told apart by the address of its input, not by its samples.
                    const double expected = c.p == &constant ? 0.6 : window.mean_b[size_t(y) * 31 + x];
                    const double t = Float(a, x, y) * Float(*c.guide, x, y) / full + Float(b, x, y);
                    ASSERT_NEAR(t, expected, slack) << bytes << " " << x << "," << y;
                    if (bytes == 2) {
                        ASSERT_NEAR(Float(a, x, y), 0.0, 0.002) << x << "," << y;
                    }
                }
        }
    }
}

TEST_F(GuidedFilterTest, CoefficientsOfAnInputThatIsItsOwnGuide) {
    // 16-bit p = I: a = var / (var + 655.35) and b = (1 - a) mean / 65535.
    CImageDataInfo p;
    // A checkerboard in which pixels with an even x + y, such as the centre (2, 2), hold 20000.
    Fill(p, 5, 5, 1, 2, [](int x, int y, int) { return (x + y) % 2 ? 30000 : 20000; });
    CImageDataInfo a, b;
    ASSERT_TRUE(a.Create(1, 1, 1, 4));
    ASSERT_TRUE(b.Create(1, 1, 1, 4));
    // The caller creates the outputs, and their size sets how many pixels are computed. Here that
    // is the single pixel at (2, 2) of p, with radius 1.
    ASSERT_TRUE(ComputeGuidedFilterCoefficients(a, b, p, p, 2, 2, 1));
    // The 3 x 3 window around the centre: five 20000s and four 30000s.
    const double mean = (5 * 20000.0 + 4 * 30000.0) / 9;
    // Divided by 65535 to match the unit of epsilon. The mean is about 24444.4 and var about
    // 376.8, which gives a of about 0.365 and b of about 0.237.
    const double var = (5 * 20000.0 * 20000 + 4 * 30000.0 * 30000) / 9 / 65535 - mean * mean / 65535;
    const double expected_a = var / (var + 655.35);
    EXPECT_NEAR(Float(a, 0, 0), expected_a, 1e-3);
    EXPECT_NEAR(Float(b, 0, 0), (1 - expected_a) * mean / 65535, 5e-4);
}

TEST_F(GuidedFilterTest, RadiiBelowOneActAsOneAndHugeRadiiAsTheWholeImage) {
    std::mt19937 random(3);
    CImageDataInfo p, I;
    Fill(p, 20, 14, 1, 2, [&](int, int, int) { return int(random() % 65536); });
    Fill(I, 20, 14, 1, 2, [&](int, int, int) { return int(random() % 65536); });
    auto run = [&](int R, CImageDataInfo& a, CImageDataInfo& b) {
        return ComputeGuidedFilterMeans(a, b, p, I, IntRect{0, 0, 20, 14}, R);
    };
    CImageDataInfo a1, b1, a0, b0, a_neg, b_neg, a_big, b_big, a_huge, b_huge;
    ASSERT_TRUE(run(1, a1, b1));
    ASSERT_TRUE(run(0, a0, b0));
    ASSERT_TRUE(run(-7, a_neg, b_neg));
    ASSERT_TRUE(run(40, a_big, b_big));
    // At this radius 2 R + 1 no longer fits a 32-bit int. A radius of 40 already covers the 20 x
    // 14 image from every pixel, so the two results must be identical.
    ASSERT_TRUE(run(2000000000, a_huge, b_huge));
    EXPECT_TRUE(developtest::SamePixels(a0, a1));
    EXPECT_TRUE(developtest::SamePixels(b_neg, b1));
    EXPECT_TRUE(developtest::SamePixels(a_huge, a_big));
    EXPECT_TRUE(developtest::SamePixels(b_huge, b_big));
}

TEST_F(GuidedFilterTest, ASubRectangleAgreesWithTheWhole) {
    std::mt19937 random(9);
    CImageDataInfo p, I;
    Fill(I, 50, 40, 1, 2, [&](int x, int, int) { return x * 1000 + int(random() % 3000); });
    Fill(p, 50, 40, 1, 2, [&](int x, int y, int) { return 60000 - x * 700 - y * 100; });
    CImageDataInfo whole_a, whole_b, part_a, part_b;
    ASSERT_TRUE(ComputeGuidedFilterMeans(whole_a, whole_b, p, I, IntRect{0, 0, 50, 40}, 5));
    // The part is 18 x 24 pixels and lies more than 5 pixels from every image edge. Its border
    // means need coefficients from outside the rectangle, so windows may shrink only at the image
    // border, never at the rectangle's.
    ASSERT_TRUE(ComputeGuidedFilterMeans(part_a, part_b, p, I, IntRect{12, 9, 30, 33}, 5));
    for (int y = 0; y < 24; ++y)
        for (int x = 0; x < 18; ++x) {
            ASSERT_NEAR(Float(part_a, x, y), Float(whole_a, x + 12, y + 9), 1e-5);
            ASSERT_NEAR(Float(part_b, x, y), Float(whole_b, x + 12, y + 9), 1e-5);
        }
}

TEST_F(GuidedFilterTest, MismatchedImagesAndEmptyRectanglesAreRefused) {
    CImageDataInfo p16, i16, i8, small16, rgb16, fl;
    Fill(p16, 10, 10, 1, 2, [](int x, int, int) { return x; });
    Fill(i16, 10, 10, 1, 2, [](int x, int, int) { return x; });
    Fill(i8, 10, 10, 1, 1, [](int x, int, int) { return x; });
    Fill(small16, 10, 9, 1, 2, [](int x, int, int) { return x; });
    Fill(rgb16, 10, 10, 3, 2, [](int x, int, int) { return x; });
    // The samples are left unset, because the refusal has to follow from the 4-byte type alone.
    ASSERT_TRUE(fl.Create(10, 10, 1, 4));
    const IntRect all{0, 0, 10, 10};
    CImageDataInfo a, b;
    // Each call departs from an acceptable one in a single respect: depth, size, channel count,
    // sample type, then the rectangle.
    EXPECT_FALSE(ComputeGuidedFilterMeans(a, b, p16, i8, all, 2));
    EXPECT_FALSE(ComputeGuidedFilterMeans(a, b, p16, small16, all, 2));
    EXPECT_FALSE(ComputeGuidedFilterMeans(a, b, rgb16, rgb16, all, 2));
    EXPECT_FALSE(ComputeGuidedFilterMeans(a, b, fl, fl, all, 2));
    // The rectangle begins at x = 10, one past the last column, so nothing is left after clipping.
    EXPECT_FALSE(ComputeGuidedFilterMeans(a, b, p16, i16, IntRect{10, 0, 20, 10}, 2));
    EXPECT_FALSE(ComputeGuidedFilterMeans(a, b, p16, i16, IntRect{3, 3, 3, 8}, 2));
    // Coefficient images of the wrong size or type, or a work rectangle outside p.
    CImageDataInfo fa, fb, wrong;
    ASSERT_TRUE(fa.Create(4, 4, 1, 4));
    ASSERT_TRUE(fb.Create(4, 4, 1, 4));
    ASSERT_TRUE(wrong.Create(4, 3, 1, 4));
    EXPECT_FALSE(ComputeGuidedFilterCoefficients(fa, wrong, p16, i16, 0, 0, 1));
    // A 4-wide output at x = 7 would end at 11 in an image 10 wide. Unlike the rectangle of
    // ComputeGuidedFilterMeans, this area is refused and not clipped.
    EXPECT_FALSE(ComputeGuidedFilterCoefficients(fa, fb, p16, i16, 7, 0, 1));
    EXPECT_FALSE(ComputeGuidedFilterCoefficients(fa, fb, p16, i16, -1, 0, 1));
    // 6 + 4 = 10 ends exactly on the image edge and is accepted, which shows that the refusals
    // above come from the altered argument and not from the shared images.
    EXPECT_TRUE(ComputeGuidedFilterCoefficients(fa, fb, p16, i16, 6, 6, 1));
}

}  // namespace
