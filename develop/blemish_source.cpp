// The source of a new blemish spot: of twelve candidates at twice the radius,
// the one whose ring looks most like the spot's ring.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "develop/blemish.h"
#include "develop/healing_apply.h"

namespace ImageProcess {
namespace {

// A pixel outside the image reads mid-grey.
void ReadRingPixel(const CImageDataInfo& image, double x, double y, uint16_t out[3]) {
    const double px = std::nearbyint(x), py = std::nearbyint(y);
    if (px >= 0 && py >= 0 && px < image.width && py < image.height) {
        ReadPixel16(image.GetPixelPtr(int(px), int(py)), image.channels, image.bytes_per_channel,
                    out);
    } else {
        out[0] = out[1] = out[2] = 32767;
    }
}

// A centre rounded to the nearest pixel, kept within the int range.
int RoundCoordinate(double v) {
    return int(std::clamp(std::nearbyint(v), -2147483648.0, 2147483647.0));
}

}  // namespace

bool FindBlemishSource(BLEMISH& spot, const CImageDataInfo& image) {
    if (!image.IsValid(true) || !std::isfinite(spot.radius)) return false;
    const double r = spot.radius, d = 2.0 * r;
    double offsets[12][2];
    for (int k = 0; k < 8; ++k) {
        offsets[k][0] = d * kBlemishRing[k][0];
        offsets[k][1] = d * kBlemishRing[k][1];
    }
    const double sides[4][2] = {{0, -d}, {d, 0}, {0, d}, {-d, 0}};
    std::copy(&sides[0][0], &sides[0][0] + 8, &offsets[8][0]);

    uint16_t ring[8][3];
    for (int k = 0; k < 8; ++k)
        ReadRingPixel(image, spot.x + r * kBlemishRing[k][0], spot.y + r * kBlemishRing[k][1],
                      ring[k]);
    int best = 0, best_cost = -1;
    for (int h = 0; h < 12; ++h) {
        int largest[3] = {0, 0, 0};
        for (int k = 0; k < 8; ++k) {
            uint16_t v[3];
            ReadRingPixel(image, spot.x + offsets[h][0] + r * kBlemishRing[k][0],
                          spot.y + offsets[h][1] + r * kBlemishRing[k][1], v);
            for (int c = 0; c < 3; ++c)
                largest[c] = std::max(largest[c], std::abs(v[c] - ring[k][c]));
        }
        const int cost = largest[0] + largest[1] + largest[2];
        if (best_cost < 0 || cost < best_cost) {
            best = h;
            best_cost = cost;
        }
    }
    spot.source_x = RoundCoordinate(spot.x + offsets[best][0]);
    spot.source_y = RoundCoordinate(spot.y + offsets[best][1]);
    return true;
}

}  // namespace ImageProcess
