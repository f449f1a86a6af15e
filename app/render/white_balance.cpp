/*
 * Turns a photo into a reference white and that white into two slider values. An image is
 * converted into a temporary copy and counted into a histogram; each channel is then reduced to
 * one bin value, decoded to linear light and pulled part of the way towards grey. A picked colour
 * skips the measuring and joins at the decoding step, so both ways give a colour of the same kind.
 * The last step takes that colour to XYZ and on to temperature and tint. Nothing is kept between
 * calls.
 */
#include "app/render/white_balance.h"

#include <algorithm>
#include <cmath>

#include "develop/develop_math.h"
#include "imageprocess/color_transform.h"

namespace {

// The ROMM RGB to XYZ (D50) matrix; its middle row is the luminance.
constexpr double kRommToXyz[3][3] = {
    {0.7976404428482056, 0.1351940631866455, 0.03135059401392937},
    {0.2880277633666992, 0.7118865847587585, 0.00008565736061427742},
    {0.0, 0.0, 0.8251373767852783},
};

// The channel's representative bin: the count-weighted mean between the bins where
// more than `threshold` pixels lie below and above.
int ChannelValue(const unsigned int* bins, int64_t threshold) {
    // If neither scan passes the threshold, low ends at 255 and high at 0, so an empty channel
    // gives (255 + 0 + 1) / 2 = 128. With all pixels in bin 200 both scans stop there and the
    // result is 200.
    int low = 0, high = 255;
    int64_t sum = 0;
    for (low = 0; low < 255; ++low) {
        sum += bins[low];
        if (sum > threshold) break;
    }
    sum = 0;
    for (high = 255; high > 0; --high) {
        sum += bins[high];
        if (sum > threshold) break;
    }
    if (low >= high) return (low + high + 1) / 2;
    int64_t weighted = 0, count = 0;
    for (int bin = low; bin <= high; ++bin) {
        weighted += int64_t(bin) * bins[bin];
        count += bins[bin];
    }
    // Adding half the count rounds the mean to the nearest bin instead of down.
    return count == 0 ? 128 : static_cast<int>((weighted + count / 2) / count);
}

// The knee is the linear limit 0.0031308 in encoded form, about 0.04045, so the test can be made
// on the encoded value.
double DecodeSrgb(double v) {
    const double knee = 1.055 * std::pow(0.0031308, 1.0 / 2.4) - 0.055;
    return v >= knee ? std::pow((v + 0.055) / 1.055, 2.4) : v / 12.92;
}

}  // namespace

void WhiteColorFromEncoded(double color[3], const double encoded[3]) {
    double linear[3];
    for (int c = 0; c < 3; ++c) linear[c] = DecodeSrgb(encoded[c]);
    const double y = kRommToXyz[1][0] * linear[0] + kRommToXyz[1][1] * linear[1] + kRommToXyz[1][2] * linear[2];
    // Each channel moves a quarter of the way to the luminance, which softens a strong cast:
    // linear (0.8, 0.8, 0.4) has y of about 0.8, so blue becomes 0.5 while red and green barely
    // change.
    for (int c = 0; c < 3; ++c) color[c] = linear[c] + (y - linear[c]) * 0.25;
}

void EstimateWhiteColorFromHistogram(double color[3], const ImageProcess::HISTOGRAM& histogram) {
    // One pixel in ten thousand is ignored at either end, 2400 for 24 million; for very small
    // images this rounds to 0 and the outermost filled bins count.
    const int64_t threshold = std::llrint(histogram.pixel_count * 0.0001);
    const int order[3] = {ImageProcess::HISTOGRAM_RED, ImageProcess::HISTOGRAM_GREEN, ImageProcess::HISTOGRAM_BLUE};
    double encoded[3];
    for (int c = 0; c < 3; ++c) encoded[c] = ChannelValue(histogram.tables[order[c]], threshold) / 255.0;
    WhiteColorFromEncoded(color, encoded);
}

bool EstimateWhiteColor(double color[3], const CImageDataInfo& image,
                        const ImageProcess::ColorProfile::Profile* source,
                        const ImageProcess::ColorProfile::Profile* destination) {
    if (!image.IsValid(true) || image.bytes_per_channel != 2 || image.channels < 3) return false;
    CImageDataInfo copy(image.width, image.height, image.channels, image.bytes_per_channel, IMAGE_STORAGE_BUFFER);
    if (!copy.IsValid(true)) return false;
    const ImageProcess::ColorProfile::TransformSet* set =
        source && destination ? ImageProcess::ColorProfile::GetTransformSet(*source, *destination) : nullptr;
    // The conversion writes into the copy, so the caller's image stays as it was. `color` is
    // written only after every step has succeeded.
    if (!ImageProcess::ColorProfile::ConvertImage(copy, image, 0, 0, set, nullptr)) return false;
    ImageProcess::HISTOGRAM histogram;
    if (!ImageProcess::ComputeHistogram(histogram, copy, true, true)) return false;
    EstimateWhiteColorFromHistogram(color, histogram);
    return true;
}

void AutoWhiteBalance(const double color[3], int& temperature, int& tint) {
    double xyz[3];
    for (int r = 0; r < 3; ++r)
        xyz[r] = kRommToXyz[r][0] * color[0] + kRommToXyz[r][1] * color[1] + kRommToXyz[r][2] * color[2];
    double t = 0, u = 0;
    XYZToTempTint(xyz[0], xyz[1], xyz[2], &t, &u);
    // This must come before the casts, because converting NaN or infinity to int is undefined;
    // such a result means no correction on that axis.
    if (!std::isfinite(t)) t = 0;
    if (!std::isfinite(u)) u = 0;
    // Temperature takes the opposite sign of t, while tint keeps the sign of u: t = 0.234 gives
    // -23, and t = -1.5 gives 150, clamped to 100.
    temperature = std::clamp(static_cast<int>(std::nearbyint(-100.0 * t)), -100, 100);
    tint = std::clamp(static_cast<int>(std::nearbyint(100.0 * u)), -100, 100);
}
