// A minimal DNG writer for tests and benchmarks: a little-endian TIFF whose first IFD
// holds the embedded preview (8-bit RGB strips, or JPEG bytes) with the DNG colour tags,
// and whose SubIFD holds the uncompressed 16-bit Bayer data. Enough for LibRaw to decode
// it with a known CFA pattern, black and white levels, as-shot white balance, colour
// matrix and preview.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace dng_test {

struct DngPreview {
    int width = 0, height = 0;
    int bits = 8;               // of the bitmap preview: 8, or 16 (little-endian samples)
    std::vector<uint8_t> rgb;   // width x height x 3 samples, red first (a bitmap preview)
    std::vector<uint8_t> jpeg;  // or a JPEG file's bytes (then width/height give its size)
};

struct DngContent {
    int width = 0, height = 0;      // of the CFA data
    std::vector<uint16_t> cfa;      // width x height raw values
    int cfaPattern[4] = {0, 1, 1, 2};  // colours of the 2 x 2 tile: 0 red, 1 green, 2 blue
    int black = 256;
    int white = 4095;
    double asShotNeutral[3] = {0.5, 1.0, 0.75};
    // XYZ (D65) to camera, row by row; the default is the inverse of the linear sRGB to
    // XYZ matrix, so the camera's channels are linear sRGB.
    double colorMatrix[9] = {3.2404542, -1.5371385, -0.4985314, -0.9692660, 1.8760108,
                             0.0415560, 0.0556434,  -0.2040259, 1.0572252};
    std::string make = "Lumivue";
    std::string model = "Test Bayer";
    std::string dateTime = "2024:05:01 10:20:30";
    int orientation = 1;
    int colorSpace = 0;        // EXIF ColorSpace (1 sRGB, 2 Adobe RGB, 65535); 0: no EXIF IFD
    std::string interopIndex;  // with an EXIF IFD: "R98", "R03"; empty: none
    DngPreview preview;  // none when both pixel vectors are empty
};

namespace detail {

enum : uint16_t { kByte = 1, kAscii = 2, kShort = 3, kLong = 4, kRational = 5, kSRational = 10 };

struct Entry {
    uint16_t tag, type;
    uint32_t count;
    std::vector<uint8_t> data;  // little-endian values
    int stripOf = -1;           // StripOffsets: the index of the blob to point at
    int ifdLink = -1;           // SubIFDs: the index of the IFD to point at
};

inline void Put16(std::vector<uint8_t>& b, uint32_t v) {
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(v >> 8));
}
inline void Put32(std::vector<uint8_t>& b, uint32_t v) {
    Put16(b, v & 0xFFFF);
    Put16(b, v >> 16);
}
inline void Set32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(v >> (8 * i));
}

struct Ifd {
    std::vector<Entry> entries;

    void Shorts(uint16_t tag, std::vector<uint32_t> values) {
        Entry e{tag, kShort, uint32_t(values.size()), {}};
        for (uint32_t v : values) Put16(e.data, v);
        entries.push_back(e);
    }
    void Longs(uint16_t tag, std::vector<uint32_t> values) {
        Entry e{tag, kLong, uint32_t(values.size()), {}};
        for (uint32_t v : values) Put32(e.data, v);
        entries.push_back(e);
    }
    void Bytes(uint16_t tag, std::vector<uint8_t> values) {
        entries.push_back(Entry{tag, kByte, uint32_t(values.size()), values});
    }
    void Ascii(uint16_t tag, const std::string& text) {
        Entry e{tag, kAscii, uint32_t(text.size() + 1), {}};
        e.data.assign(text.begin(), text.end());
        e.data.push_back(0);
        entries.push_back(e);
    }
    // Signed or unsigned rationals with a denominator of 10000.
    void Rationals(uint16_t tag, const double* values, int n, bool isSigned) {
        Entry e{tag, uint16_t(isSigned ? kSRational : kRational), uint32_t(n), {}};
        for (int i = 0; i < n; ++i) {
            Put32(e.data, uint32_t(int32_t(std::lround(values[i] * 10000))));
            Put32(e.data, 10000);
        }
        entries.push_back(e);
    }
    void Strip(uint16_t offsetsTag, int blob, uint32_t byteCount) {
        Entry e{offsetsTag, kLong, 1, {0, 0, 0, 0}};
        e.stripOf = blob;
        entries.push_back(e);
        Longs(279, {byteCount});
    }
    // SubIFDs, ExifIFD, InteroperabilityIFD: a pointer to another IFD of the file.
    void Link(uint16_t tag, int ifd) {
        Entry e{tag, kLong, 1, {0, 0, 0, 0}};
        e.ifdLink = ifd;
        entries.push_back(e);
    }
};

// Lays out the IFDs (none chained: the others hang from the first by their pointers),
// their out-of-line values and the blobs, and patches every offset.
inline std::string Serialise(std::vector<Ifd>& ifds, const std::vector<std::vector<uint8_t>>& blobs) {
    for (Ifd& ifd : ifds) {
        std::sort(ifd.entries.begin(), ifd.entries.end(),
                  [](const Entry& a, const Entry& b) { return a.tag < b.tag; });
    }
    std::vector<uint8_t> out = {'I', 'I', 42, 0, 8, 0, 0, 0};
    std::vector<size_t> ifdAt(ifds.size()), blobAt(blobs.size());
    struct Patch {
        size_t at;
        int blob, ifd;
    };
    std::vector<Patch> patches;
    for (size_t i = 0; i < ifds.size(); ++i) {
        ifdAt[i] = out.size();
        Put16(out, uint32_t(ifds[i].entries.size()));
        const size_t table = out.size();
        out.resize(out.size() + ifds[i].entries.size() * 12 + 4, 0);
        for (size_t k = 0; k < ifds[i].entries.size(); ++k) {
            const Entry& e = ifds[i].entries[k];
            const size_t at = table + k * 12;
            out[at] = uint8_t(e.tag);
            out[at + 1] = uint8_t(e.tag >> 8);
            out[at + 2] = uint8_t(e.type);
            out[at + 3] = 0;
            Set32(out, at + 4, e.count);
            if (e.stripOf >= 0 || e.ifdLink >= 0) {
                patches.push_back({at + 8, e.stripOf, e.ifdLink});
            } else if (e.data.size() <= 4) {
                std::memcpy(&out[at + 8], e.data.data(), e.data.size());
            } else {
                if (out.size() % 2) out.push_back(0);
                Set32(out, at + 8, uint32_t(out.size()));
                out.insert(out.end(), e.data.begin(), e.data.end());
            }
        }
    }
    for (size_t b = 0; b < blobs.size(); ++b) {
        if (out.size() % 2) out.push_back(0);
        blobAt[b] = out.size();
        out.insert(out.end(), blobs[b].begin(), blobs[b].end());
    }
    for (const Patch& p : patches) {
        Set32(out, p.at, uint32_t(p.blob >= 0 ? blobAt[size_t(p.blob)] : ifdAt[size_t(p.ifd)]));
    }
    return std::string(out.begin(), out.end());
}

}  // namespace detail

// The DNG file's bytes.
inline std::string MakeDng(const DngContent& content) {
    using namespace detail;
    std::vector<std::vector<uint8_t>> blobs;
    std::vector<Ifd> ifds(content.colorSpace == 0 ? 2 : content.interopIndex.empty() ? 3 : 4);
    Ifd& main = ifds[0];
    Ifd& raw = ifds[1];
    if (content.colorSpace != 0) {
        main.Link(34665, 2);
        ifds[2].Shorts(40961, {uint32_t(content.colorSpace)});
        if (!content.interopIndex.empty()) {
            ifds[2].Link(40965, 3);
            ifds[3].Ascii(1, content.interopIndex);
        }
    }

    const bool jpeg = !content.preview.jpeg.empty();
    const bool bitmap = !content.preview.rgb.empty();
    main.Longs(254, {1});
    if (jpeg || bitmap) {
        main.Longs(256, {uint32_t(content.preview.width)});
        main.Longs(257, {uint32_t(content.preview.height)});
        const uint32_t bits = jpeg ? 8u : uint32_t(content.preview.bits);
        main.Shorts(258, {bits, bits, bits});
        main.Shorts(259, {jpeg ? 7u : 1u});
        main.Shorts(262, {jpeg ? 6u : 2u});
        main.Shorts(277, {3});
        main.Longs(278, {uint32_t(content.preview.height)});
        main.Shorts(284, {1});
        blobs.push_back(jpeg ? content.preview.jpeg : content.preview.rgb);
        main.Strip(273, 0, uint32_t(blobs.back().size()));
    }
    main.Ascii(271, content.make);
    main.Ascii(272, content.model);
    main.Shorts(274, {uint32_t(content.orientation)});
    main.Ascii(306, content.dateTime);
    main.Link(330, 1);
    main.Bytes(50706, {1, 4, 0, 0});
    main.Bytes(50707, {1, 1, 0, 0});
    main.Ascii(50708, content.make + " " + content.model);
    main.Rationals(50721, content.colorMatrix, 9, true);
    main.Rationals(50728, content.asShotNeutral, 3, false);
    main.Shorts(50778, {21});  // D65

    raw.Longs(254, {0});
    raw.Longs(256, {uint32_t(content.width)});
    raw.Longs(257, {uint32_t(content.height)});
    raw.Shorts(258, {16});
    raw.Shorts(259, {1});
    raw.Shorts(262, {32803});
    raw.Shorts(277, {1});
    raw.Longs(278, {uint32_t(content.height)});
    raw.Shorts(284, {1});
    raw.Shorts(33421, {2, 2});
    raw.Bytes(33422, {uint8_t(content.cfaPattern[0]), uint8_t(content.cfaPattern[1]),
                      uint8_t(content.cfaPattern[2]), uint8_t(content.cfaPattern[3])});
    raw.Bytes(50710, {0, 1, 2});
    raw.Shorts(50711, {1});
    raw.Longs(50714, {uint32_t(content.black)});
    raw.Longs(50717, {uint32_t(content.white)});
    std::vector<uint8_t> pixels(content.cfa.size() * 2);
    std::memcpy(pixels.data(), content.cfa.data(), pixels.size());  // x86-64: little-endian
    blobs.push_back(std::move(pixels));
    raw.Strip(273, int(blobs.size()) - 1, uint32_t(blobs.back().size()));
    return Serialise(ifds, blobs);
}

// Bayer data of a scene given in camera RGB (linear, 1.0 = the white level above black):
// each photosite takes its colour's channel, clipped to the white level.
template <class CameraRgb>
std::vector<uint16_t> Mosaic(const DngContent& content, CameraRgb cameraRgb) {
    std::vector<uint16_t> cfa(size_t(content.width) * size_t(content.height));
    const double range = content.white - content.black;
    for (int y = 0; y < content.height; ++y) {
        for (int x = 0; x < content.width; ++x) {
            const int colour = content.cfaPattern[(y & 1) * 2 + (x & 1)];
            const double v = content.black + cameraRgb(x, y, colour) * range;
            cfa[size_t(y) * content.width + x] =
                uint16_t(std::lround(std::min<double>(std::max<double>(v, 0), content.white)));
        }
    }
    return cfa;
}

}  // namespace dng_test
