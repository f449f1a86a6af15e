// The filmic tone curve of the raw tone state, its tables and anchors, and the
// building of the state (and of the linear working image) for a decoded image.
#include "develop/raw_tone_data.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "imageprocess/builtin_profiles.h"
#include "imageprocess/color_transform.h"
#include "imageprocess/data_tables.h"
#include "imageprocess/row_executor.h"

namespace ImageProcess {

// Holds the filmic curve with its inverse and the sRGB transfer pair, and uses them to fill
// look-up tables and place tone anchors. An image enters through BuildRawToneDataFromImage or
// BuildRawToneData, or in pieces through PreToneRowRange and PreToneStrip. All of these pre-tone
// rows into a linear target. Once every row is there, FinishRawToneData takes a luminance
// histogram, derives levels and anchors with ComputeToneAnchors, and lets BuildLuts fill the
// tables. ToneMapArea then reads those tables to make a display copy, so it must come after them.
double FilmicCurve(double x, double k) {
    return x * (kFilmicA * x + kFilmicB) / (x * (k * x + kFilmicC) + kFilmicD);
}

double FilmicParameter(double white) {
    return ((kFilmicA * white + kFilmicB) * white - kFilmicD - kFilmicC * white) / (white * white);
}

// Multiplying out F_k(x) = y gives a x² - b x - D y = 0, whose positive root this is. It needs a >
// 0: at y = 1 and the largest white point, a is still about 2.51 - 2.43 = 0.08. For y = 0 the root
// is 0.
double InverseFilmicCurve(double y, double k) {
    const double a = kFilmicA - k * y;
    const double b = kFilmicC * y - kFilmicB;
    return (std::sqrt(b * b + 4.0 * kFilmicD * y * a) + b) / (2.0 * a);
}

double SrgbEncode(double y) { return y >= 0.0031308 ? 1.055 * std::pow(y, 1.0 / 2.4) - 0.055 : 12.92 * y; }

// The split sits just below 12.92 x 0.0031308 = 0.040449936, so decoding changes branch where
// encoding does.
double SrgbDecode(double v) { return v >= 0.0404499 ? std::pow((v + 0.055) / 1.055, 2.4) : v / 12.92; }

namespace {

// What the table-filling bands share: borrowed pointers to tables of 65536 entries, of which
// `display` and `inverse` may be null.
struct FilmicTables {
    double gain, k;
    uint16_t* linear;
    float* linear_f;
    uint16_t* display;
    uint16_t* inverse;
};

// Entries [left, right) of every table; the linear table is the executor's target.
bool FilmicEntries(int, const IntRect* rect, int, int, int, int, int, unsigned char*, void* user_data,
                   const CSelectedRegion*, int, int, ProgressCallback) {
    const FilmicTables& t = *static_cast<const FilmicTables*>(user_data);
    // Only the rectangle's columns matter, and each index writes its own entries, so bands can run
    // at the same time without locks.
    for (int i = rect->left; i < rect->right; ++i) {
        // Past the white point the curve exceeds 1, hence the cap. With gain 2 and white point 2,
        // input 65535 becomes x = 2 and gives exactly the full output, up to rounding.
        const double y = std::min(FilmicCurve(i * t.gain / 65535.0, t.k), 1.0);
        t.linear_f[i] = static_cast<float>(y);
        t.linear[i] = static_cast<uint16_t>(std::nearbyint(y * 65535.0));
        if (t.display) t.display[i] = static_cast<uint16_t>(std::nearbyint(SrgbEncode(y) * 65535.0));
        if (!t.inverse) continue;
        // Runs the display path backwards: decode, invert the curve, take the gain out. The cap
        // below is needed when the gain is under 1: gain 0.5 with white point 1 would put full
        // display at input 2.
        const double x = InverseFilmicCurve(SrgbDecode(i / 65535.0), t.k) / t.gain;
        t.inverse[i] = static_cast<uint16_t>(std::nearbyint(std::min(x, 1.0) * 65535.0));
    }
    return true;
}

}  // namespace

void FillFilmicLuts(double exposure, double white, uint16_t* linear, float* linear_f, uint16_t* display,
                    uint16_t* inverse) {
    const double gain = std::exp2(exposure);
    // The white point is taken after the gain and held between 1 and the largest white, which
    // keeps k in the range the inverse can solve.
    FilmicTables tables{gain, FilmicParameter(std::clamp(white * gain, 1.0, kFilmicMaxWhite)), linear, linear_f,
                        display, inverse};
    // Every entry stands alone, and an open waits for the tables: column bands of
    // the linear table, as a one-row image, share them out.
    if (!ParallelRows16(FilmicEntries, false, 65536, 1, 1, 65536 * 2, linear, &tables, nullptr, nullptr)) {
        // When the executor fails, one call fills the whole range here. Entries it may already
        // have written simply get the same values again.
        const IntRect all{0, 0, 65536, 1};
        FilmicEntries(1, &all, 0, 0, 0, 0, 0, nullptr, &tables, nullptr, 0, 0, nullptr);
    }
}

namespace {

// Mean of the logarithm of the darkest (or brightest) `n` pixels: bins are
// walked from one end, whole bins at a time, until the running count reaches n.
double LogMeanFromEnd(const unsigned int* bins, int64_t n, bool from_top) {
    int64_t count = 0;
    double sum = 0.0;
    for (int step = 0; step < 65536; ++step) {
        const int i = from_top ? 65535 - step : step;
        if (!bins[i]) continue;
        count += bins[i];
        // Bin 0 counts as level 1, since the logarithm of 0 would drag the mean to minus infinity.
        sum += bins[i] * std::log(std::max(i, 1) / 65535.0);
        // The test follows the addition, so the last bin is taken whole: for n = 100, bins of 60
        // and 70 give 130 pixels. Even n = 0 uses the first occupied bin.
        if (count >= n) break;
    }
    // Divides by the pixels really taken, not by n. An empty histogram gives 1.0, which keeps the
    // caller's 1 / bright finite.
    return count ? std::exp(sum / double(count)) : 1.0;
}

// Keeps a table that already exists, so records sharing it go on sharing; only a missing one is
// allocated.
template <typename T>
bool MakeTable(std::shared_ptr<fast_array<T>>& table) {
    if (!table) table = std::make_shared<fast_array<T>>();
    return table->Resize(65536) && table->data;
}

}  // namespace

void ComputeToneAnchors(const HISTOGRAM& histogram, double gain, float black, float white, float levels[4],
                        float anchors[4]) {
    const unsigned int* bins = histogram.tables[HISTOGRAM_LUMINANCE];
    levels[0] = black;
    levels[1] = static_cast<float>(histogram.ranges[HISTOGRAM_LUMINANCE][0] / 65535.0);
    levels[2] = static_cast<float>(histogram.ranges[HISTOGRAM_LUMINANCE][1] / 65535.0);
    levels[3] = white;
    // One 256th of the pixels at either end stands for the darks and the brights: 4 of 1024.
    const int64_t n = static_cast<int64_t>(std::nearbyint(histogram.pixel_count / 256.0));
    const double dark = LogMeanFromEnd(bins, n, false);
    const double bright = LogMeanFromEnd(bins, n, true);
    // Raises the gain, if needed, until the bright mean reaches 1. A bright mean of 0.25 with gain
    // 2 gives g0 = 4 and g = 1; a bright mean of 1 keeps g0 = 2.
    const double g0 = std::max(1.0 / bright, gain);
    const double g = g0 * bright;
    // Rounding can leave g a hair under 1, so it is held at 1.
    const double k = FilmicParameter(g < 1.0 ? 1.0 : std::min(g, kFilmicMaxWhite));
    const double low = SrgbEncode(FilmicCurve(g0 * dark, k));
    const double high = SrgbEncode(FilmicCurve(g, k));
    const double fractions[3] = {0.05, 0.5, 0.95};
    for (int lane = 0; lane < 3; ++lane) {
        // The fractions are taken between the encoded ends, so they are even steps on the display.
        // Each is then decoded, inverted through the curve and divided by g0 to get back to an
        // input level.
        const double y = SrgbDecode(low + fractions[lane] * (high - low));
        anchors[lane] = static_cast<float>(InverseFilmicCurve(y, k) / g0);
    }
    anchors[3] = 1.0f;
}

}  // namespace ImageProcess

bool RAW_TONE_DATA::BuildLuts() {
    const bool ok = ImageProcess::MakeTable(tone_lut) && ImageProcess::MakeTable(tone_lut_f) &&
                    ImageProcess::MakeTable(display_lut) && ImageProcess::MakeTable(inverse_lut);
    if (!ok) return false;
    ImageProcess::FillFilmicLuts(tone_exposure, white, tone_lut->data, tone_lut_f->data, display_lut->data,
                                 inverse_lut->data);
    return true;
}

namespace ImageProcess {

bool ToneMapArea(CImageDataInfo& target, const CImageDataInfo& source, int x, int y, const RAW_TONE_DATA& record) {
    if (!record.tone_lut_f || !record.display_lut) return false;
    TONE_LUT_PAIR tables{record.tone_lut_f->data, record.display_lut->data};
    // The extremes' encoding from a table: worth its 65536 entries over a large area.
    constexpr int64_t kEncodedTableArea = int64_t{1} << 20;
    // Declared outside the branch because `tables` keeps a raw pointer into it, which must stay
    // valid through the pass below.
    std::vector<uint16_t> encoded;
    // The product is formed in 64 bits; a 1024 x 1024 target just reaches the threshold.
    if (int64_t(target.width) * target.height >= kEncodedTableArea) {
        encoded.resize(65536);
        FillToneEncodeLut(tables.tone_lut_f, encoded.data());
        tables.encoded_lut = encoded.data();
    }
    return ParallelRowsPair(ApplyToneLutRows, true, target, source, x, y, &tables, nullptr, 0, 0, nullptr);
}

bool BuildRawToneData(CImageDataInfo& target, RAW_TONE_DATA& record, const CImageDataInfo& source, bool hdr) {
    if (!source.IsValid(true) || source.bytes_per_channel != 2 || source.channels != 3) return false;
    if (!target.Create(source.width, source.height, 3, 2)) return false;
    // The order matters: finishing counts the target's pixels, so all rows must be pre-toned
    // first, and a failed pre-tone leaves the record untouched.
    return PreToneRowRange(target, source, 0, source.height, hdr) && FinishRawToneData(record, target, hdr);
}

namespace {

// Rows [top, bottom) of the target pre-toned from the source's rows from source_top on.
bool PreToneInto(CImageDataInfo& target, int top, int bottom, const CImageDataInfo& source, int source_top, bool hdr,
                 HistogramCounter* counted) {
    // Both row spans are checked here, as the target's address below is computed from `top`
    // directly. An empty span is refused too.
    if (!source.IsValid(true) || source.bytes_per_channel != 2 || source.channels != 3 || !target.IsValid(true) ||
        target.bytes_per_channel != 2 || target.channels != 3 || target.width != source.width || top < 0 ||
        bottom > target.height || top >= bottom || source_top < 0 || source_top + (bottom - top) > source.height)
        return false;
    const DataTables* data = GetDataTables();
    PRETONE_TABLES tables;
    tables.counted = counted;
    if (data) {
        // HDR changes only the second table; decoding is the same either way. Without data tables
        // both pointers stay null and the check below fails the call.
        tables.t1 = data->Get<float>(DATA_SLOT_PRETONE_DECODE);
        tables.t2 = data->Get<float>(hdr ? DATA_SLOT_PRETONE_HDR : DATA_SLOT_PRETONE);
    }
    if (!tables.t1 || !tables.t2) return false;
    // The executor sees the target as an image of just bottom - top rows starting at `top`, while
    // the source is passed whole with its first row as an offset.
    return ParallelRowsPair16From16(PreToneRows, true, target.width, bottom - top, 3, target.stride,
                                    RowAddress(target.GetPixels(), target.stride, target.height, top), source.width,
                                    source.height, 3, source.stride, source.GetPixels(), 0, source_top, &tables,
                                    nullptr, 0, 0, nullptr);
}

}  // namespace

bool PreToneRowRange(CImageDataInfo& target, const CImageDataInfo& source, int top, int bottom, bool hdr,
                     HistogramCounter* counted) {
    // Source and target rows share their numbers here, hence the equal heights.
    return target.height == source.height && PreToneInto(target, top, bottom, source, top, hdr, counted);
}

bool PreToneStrip(CImageDataInfo& target, int top, int bottom, const CImageDataInfo& rows, bool hdr,
                  HistogramCounter* counted) {
    // The source offset is 0 since `rows` holds only the strip: target rows 100 to 131 come from
    // its rows 0 to 31.
    return PreToneInto(target, top, bottom, rows, 0, hdr, counted);
}

bool FinishRawToneData(RAW_TONE_DATA& record, const CImageDataInfo& target, bool hdr) {
    // The anchors read the luminance table alone.
    HistogramCounter counter(false, false, true);
    HISTOGRAM histogram;
    return counter.Count(target, 0, target.height) && counter.Finish(histogram) &&
           FinishRawToneData(record, histogram, hdr);
}

bool FinishRawToneData(RAW_TONE_DATA& record, const HISTOGRAM& histogram, bool hdr) {
    if (histogram.bin_mode != 1 || !histogram.tables[0]) return false;
    record.source_kind = 1;
    record.black = 0.0f;
    record.white = 1.0f;
    // With white at 1 the gain is also the white point: 2 for one stop, or 7.241657 for HDR, about
    // 2.856 stops.
    record.tone_exposure = hdr ? static_cast<float>(std::log2(kFilmicMaxWhite)) : 1.0f;
    ComputeToneAnchors(histogram, std::exp2(double(record.tone_exposure)), record.black, record.white,
                       record.levels, record.anchors);
    for (int lane = 0; lane < 4; ++lane) {
        // The floor keeps the logarithm finite: the black level of 0 becomes -6.
        record.log_levels[lane] = std::log10(std::max(record.levels[lane], 1e-6f));
        record.log_anchors[lane] = std::log10(std::max(record.anchors[lane], 1e-6f));
    }
    // Comes last because the tables are computed from the exposure and white set above.
    return record.BuildLuts();
}

bool BuildRawToneDataFromImage(CImageDataInfo& target, RAW_TONE_DATA& record, const CImageDataInfo& source,
                               const ColorProfile::Profile& profile, bool hdr) {
    if (!source.IsValid(true)) return false;
    const ColorProfile::Profile* working = ColorProfile::GetCameraRgbProfile();
    if (!working) return false;
    // A temporary is needed because BuildRawToneData accepts only 16-bit, 3-channel sources; the
    // target receives its own pre-toned pixels, so this one can go on return.
    CImageDataInfo converted(source.width, source.height, 3, 2, IMAGE_STORAGE_BUFFER);
    if (!converted.IsValid(true)) return false;
    const ColorProfile::TransformSet* set = ColorProfile::GetTransformSet(profile, *working);
    if (!ColorProfile::ConvertImage(converted, source, 0, 0, set, nullptr)) return false;
    return BuildRawToneData(target, record, converted, hdr);
}

}  // namespace ImageProcess
