// Writes a folder of test photos for the folder browser's checks and benchmarks: COUNT
// JPEGs named img1.jpg .. imgCOUNT.jpg, each a gradient of its own hue WIDTH x HEIGHT,
// every second one with an EXIF block holding Orientation 1, a capture time and a
// 160 x 120 thumbnail, as cameras write them.
//
// Usage: photo_folder DIR COUNT [WIDTH HEIGHT]
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/jpeg_encode.h"

namespace {

std::vector<uint8_t> Gradient(int width, int height, int index) {
    std::vector<uint8_t> rgb(size_t(width) * height * 3);
    const double hue = std::fmod(index * 0.618034, 1.0) * 6.0;
    const double base[3] = {std::fabs(hue - 3) - 1, 2 - std::fabs(hue - 2), 2 - std::fabs(hue - 4)};
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const double light = 0.25 + 0.75 * (double(x) / width + double(y) / height) / 2;
            for (int c = 0; c < 3; ++c) {
                const double v = std::min(1.0, std::max(0.0, base[c])) * light;
                rgb[(size_t(y) * width + x) * 3 + c] = uint8_t(std::lrint(v * 255));
            }
        }
    return rgb;
}

void Put16(std::vector<uint8_t>& b, unsigned v) {
    b.push_back(uint8_t(v >> 8));
    b.push_back(uint8_t(v));
}
void Put32(std::vector<uint8_t>& b, unsigned v) {
    Put16(b, v >> 16);
    Put16(b, v & 0xFFFF);
}
void Entry(std::vector<uint8_t>& b, unsigned tag, unsigned type, unsigned count, unsigned value) {
    Put16(b, tag);
    Put16(b, type);
    Put32(b, count);
    if (type == 3 && count == 1) {
        Put16(b, value);
        Put16(b, 0);
    } else {
        Put32(b, value);
    }
}

// APP1 "Exif" with IFD0 (Orientation, DateTime) and IFD1 (the thumbnail).
std::vector<uint8_t> ExifSegment(const std::vector<uint8_t>& thumbnail, int index) {
    char when[20];
    std::snprintf(when, sizeof when, "2024:05:%02d %02d:%02d:%02d", 1 + index % 28, index % 24, index % 60, index % 59);
    std::vector<uint8_t> tiff = {'M', 'M', 0, 42};
    Put32(tiff, 8);
    // IFD0 at 8: two entries, then the next-IFD offset, then the date text.
    const unsigned ifd0_end = 8 + 2 + 2 * 12 + 4;
    const unsigned date_at = ifd0_end;
    const unsigned ifd1_at = date_at + 20;
    Put16(tiff, 2);
    Entry(tiff, 0x0112, 3, 1, 1);
    Entry(tiff, 0x0132, 2, 20, date_at);
    Put32(tiff, ifd1_at);
    tiff.insert(tiff.end(), when, when + 20);
    const unsigned ifd1_end = ifd1_at + 2 + 3 * 12 + 4;
    Put16(tiff, 3);
    Entry(tiff, 0x0103, 3, 1, 6);
    Entry(tiff, 0x0201, 4, 1, ifd1_end);
    Entry(tiff, 0x0202, 4, 1, unsigned(thumbnail.size()));
    Put32(tiff, 0);
    tiff.insert(tiff.end(), thumbnail.begin(), thumbnail.end());
    std::vector<uint8_t> segment = {0xFF, 0xE1};
    Put16(segment, unsigned(tiff.size() + 8));
    for (char c : {'E', 'x', 'i', 'f', '\0', '\0'}) segment.push_back(uint8_t(c));
    segment.insert(segment.end(), tiff.begin(), tiff.end());
    return segment;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3 && argc != 5) {
        std::fprintf(stderr, "usage: photo_folder DIR COUNT [WIDTH HEIGHT]\n");
        return 2;
    }
    const std::string dir = argv[1];
    const int count = std::atoi(argv[2]);
    const int width = argc == 5 ? std::atoi(argv[3]) : 1600, height = argc == 5 ? std::atoi(argv[4]) : 1200;
    if (count < 0 || width < 8 || height < 8 || width > 20000 || height > 20000) return 2;
    std::error_code error;
    std::filesystem::create_directories(dir, error);
    for (int i = 1; i <= count; ++i) {
        std::vector<uint8_t> jpeg = test_support::EncodeJpeg(Gradient(width, height, i), width, height, 3, 85);
        if (i % 2 == 1) {
            const std::vector<uint8_t> thumb = test_support::EncodeJpeg(Gradient(160, 120, i), 160, 120, 3, 80);
            const std::vector<uint8_t> exif = ExifSegment(thumb, i);
            jpeg.insert(jpeg.begin() + 2, exif.begin(), exif.end());
        }
        std::ofstream(dir + "/img" + std::to_string(i) + ".jpg", std::ios::binary)
            .write(reinterpret_cast<const char*>(jpeg.data()), std::streamsize(jpeg.size()));
    }
    return 0;
}
