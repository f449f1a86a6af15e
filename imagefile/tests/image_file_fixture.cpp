/*
 * Builds the inputs of the image tests and reads results back for comparison. One formula gives
 * the value of a sample from its position, channel and depth; the in-memory pattern image and the
 * TIFF, grey-alpha PNG and CMYK JPEG writers all draw on it, so a test can compute what a decoded
 * pixel should hold. The palette PNG takes its colors and indices from the caller instead. The
 * last two functions return compressed bytes without decoding them, to show whether a change left
 * the coded image alone. Failures come back as false or as an empty vector.
 */
#include "imagefile/tests/image_file_fixture.h"

#include <fcntl.h>
#include <png.h>
#include <spawn.h>
#include <sys/wait.h>
#include <tiffio.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>

#include "imagefile/library_settings.h"
#include "tests/support/jpeg_encode.h"

extern char** environ;

namespace fixture {

// The folder member is built before this body runs and destroyed after the destructor's body, so
// the library's setting is changed back while the folder still exists.
LibraryTemp::LibraryTemp() { ImageFile::SetTempFolder(temp_.WidePath().c_str()); }
LibraryTemp::~LibraryTemp() { ImageFile::SetTempFolder(nullptr); }

ImageFile::METADATA_SET OrientedMetadata(int o) {
    ImageFile::METADATA_SET set;
    set.ifd0 = std::make_unique<ImageFile::METADATA_ITEMS<unsigned short>>();
    // The type field tells readers which member of the value is in use, so VT_UI2 and uiVal have
    // to be set together.
    set.ifd0->items[274].vt = VT_UI2;
    set.ifd0->items[274].uiVal = static_cast<uint16_t>(o);
    return set;
}

// Sample (10, 5) of channel 2 sums to 70 + 155 + 170 + 0 = 395. With 8 bits the low byte is kept,
// 139. With 16 bits it is 395 * 257 + 130 + 2 = 101647, which wraps to 36111. The 16-bit value is
// thus not the 8-bit one scaled up, and tests must ask for the depth they compare.
uint16_t PatternSample(int x, int y, int channel, int bytes) {
    const unsigned v = static_cast<unsigned>(x * 7 + y * 31 + channel * 85 + ((x * y) % 5) * 3);
    return bytes == 1 ? static_cast<uint16_t>(v & 0xFF) : static_cast<uint16_t>((v * 257 + x * 13 + channel) & 0xFFFF);
}

// The channel index here is the order in memory, blue first, while the file writers below use the
// same index for the order in the file, red first. The same index therefore means a different
// color in the two. A failed ASSERT_TRUE leaves only this function; the caller goes on.
void MakePattern(CImageDataInfo& image, int width, int height, int channels, int bytes) {
    ASSERT_TRUE(image.Create(width, height, channels, bytes));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < channels; ++c) {
                const uint16_t v = PatternSample(x, y, c, bytes);
                uint8_t* p = image.GetPixelPtr(x, y) + c * bytes;
                if (bytes == 1) *p = static_cast<uint8_t>(v);
                else std::memcpy(p, &v, 2);
            }
}

std::vector<uint16_t> Pixel(const CImageDataInfo& image, int x, int y) {
    std::vector<uint16_t> out;
    const uint8_t* p = image.GetPixelPtr(x, y);
    // A null pixel pointer ends the loop at once and gives an empty vector.
    for (int c = 0; p && c < image.channels; ++c) {
        uint16_t v = p[c];
        if (image.bytes_per_channel == 2) std::memcpy(&v, p + 2 * c, 2);
        out.push_back(v);
    }
    return out;
}

bool SamePixels(const CImageDataInfo& a, const CImageDataInfo& b) {
    if (a.width != b.width || a.height != b.height || a.channels != b.channels ||
        a.bytes_per_channel != b.bytes_per_channel)
        return false;
    // Rows are compared one at a time and only over their samples, so padding between rows may
    // differ.
    const size_t row = size_t(a.width) * a.channels * a.bytes_per_channel;
    for (int y = 0; y < a.height; ++y)
        if (std::memcmp(a.GetPixelPtr(0, y), b.GetPixelPtr(0, y), row) != 0) return false;
    return true;
}

int Save(const CImageDataInfo& image, const std::wstring& path, ImageFile::SAVE_OPTIONS options,
         const ImageFile::METADATA_SET& metadata) {
    return ImageFile::SaveImageFile(image, metadata, options, path.c_str(), nullptr);
}

bool WriteTiff(const std::string& path, int width, int height, int samples, int bits, bool float_samples,
               int photometric, int pages, bool with_orientation) {
    TIFF* tif = TIFFOpen(path.c_str(), "w");
    if (!tif) return false;
    bool ok = true;
    // Each page sets all its tags again, because TIFFWriteDirectory finishes the current directory
    // and starts an empty one.
    for (int page = 0; page < pages && ok; ++page) {
        TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, width);
        TIFFSetField(tif, TIFFTAG_IMAGELENGTH, height);
        TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, samples);
        TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, bits);
        TIFFSetField(tif, TIFFTAG_SAMPLEFORMAT, float_samples ? SAMPLEFORMAT_IEEEFP : SAMPLEFORMAT_UINT);
        TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
        TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, photometric);
        TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
        // Small strips give even little images several of them: 10 rows make strips of 4, 4 and 2.
        TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 4);
        if (with_orientation) TIFFSetField(tif, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);
        // The photometric type accounts for three samples or one; the sample beyond that must be
        // declared, here as alpha that is not multiplied into the colors.
        if ((photometric == PHOTOMETRIC_RGB && samples == 4) || (photometric == PHOTOMETRIC_MINISBLACK && samples == 2)) {
            const uint16_t extra = EXTRASAMPLE_UNASSALPHA;
            TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, 1, &extra);
        }
        if (photometric == PHOTOMETRIC_SEPARATED) TIFFSetField(tif, TIFFTAG_INKSET, INKSET_CMYK);
        std::vector<uint8_t> row(size_t(width) * samples * bits / 8 + 1);
        for (int y = 0; y < height && ok; ++y) {
            for (int x = 0; x < width; ++x)
                for (int c = 0; c < samples; ++c) {
                    const size_t i = size_t(x) * samples + c;
                    // Float samples take four bytes each, so they need bits = 32 for the row
                    // buffer to fit. Dividing by 65535 puts them in the range 0 to 1.
                    if (float_samples) {
                        const float v = PatternSample(x, y, c, 2) / 65535.0f;
                        std::memcpy(&row[i * 4], &v, 4);
                    } else if (bits == 16) {
                        const uint16_t v = PatternSample(x, y, c, 2);
                        std::memcpy(&row[i * 2], &v, 2);
                    } else {
                        row[i] = static_cast<uint8_t>(PatternSample(x, y, c, 1));
                    }
                }
            ok = TIFFWriteScanline(tif, row.data(), y, 0) >= 0;
        }
        ok = ok && TIFFWriteDirectory(tif);
    }
    TIFFClose(tif);
    return ok;
}

bool WritePng(const std::string& path, const std::function<void(png_structp, png_infop)>& write) {
    FILE* f = fopen(path.c_str(), "wb");
    if (!f) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    bool ok = false;
    // With no error handler given, libpng reports an error by jumping back here with a nonzero
    // value. The body is then skipped, ok stays false, and the cleanup below runs on both paths.
    if (setjmp(png_jmpbuf(png)) == 0) {
        png_init_io(png, f);
        write(png, info);
        png_write_end(png, info);
        ok = true;
    }
    png_destroy_write_struct(&png, &info);
    // fclose comes first in the condition so that the file is closed even after an error, and a
    // failed final flush counts as failure.
    return fclose(f) == 0 && ok;
}

bool WritePalettePng(const std::string& path, int width, int height, const std::vector<uint32_t>& argb,
                     const std::vector<uint8_t>& indices, int bits) {
    return WritePng(path, [&](png_structp png, png_infop info) {
        // Indices beyond the palette are what some tests are about.
        png_set_check_for_invalid_index(png, -1);
        png_set_IHDR(png, info, width, height, bits, PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE,
                     PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        std::vector<png_color> colors;
        std::vector<png_byte> alpha;
        // Each entry is split from 0xAARRGGBB: 0x80FF4020 gives red FF, green 40, blue 20 and
        // alpha 80. Colors and alpha stay in step by index.
        for (uint32_t c : argb) {
            colors.push_back(png_color{static_cast<png_byte>(c >> 16), static_cast<png_byte>(c >> 8),
                                       static_cast<png_byte>(c)});
            alpha.push_back(static_cast<png_byte>(c >> 24));
        }
        png_set_PLTE(png, info, colors.data(), static_cast<int>(colors.size()));
        png_set_tRNS(png, info, alpha.data(), static_cast<int>(alpha.size()), nullptr);
        png_write_info(png, info);
        // The caller passes one index per byte whatever the depth; libpng packs them, four to a
        // byte when bits is 2.
        png_set_packing(png);
        for (int y = 0; y < height; ++y) png_write_row(png, const_cast<png_bytep>(indices.data() + size_t(y) * width));
    });
}

bool WriteGreyAlphaPng(const std::string& path, int width, int height) {
    // Interlaced output needs several passes over the picture, so all rows are prepared first and
    // png_write_image makes the passes. Alpha uses pattern channel 3, as in four-channel images.
    return WritePng(path, [&](png_structp png, png_infop info) {
        png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_GRAY_ALPHA, PNG_INTERLACE_ADAM7,
                     PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        png_write_info(png, info);
        std::vector<png_byte> pixels(size_t(width) * height * 2);
        std::vector<png_bytep> rows(height);
        for (int y = 0; y < height; ++y) {
            rows[y] = pixels.data() + size_t(y) * width * 2;
            for (int x = 0; x < width; ++x) {
                rows[y][2 * x] = static_cast<png_byte>(PatternSample(x, y, 0, 1));
                rows[y][2 * x + 1] = static_cast<png_byte>(PatternSample(x, y, 3, 1));
            }
        }
        png_write_image(png, rows.data());
    });
}

bool WriteCmykJpeg(const std::string& path, int width, int height) {
    // x counts samples along the row, not pixels: x = 6 is channel 2 of pixel 1.
    std::vector<uint8_t> cmyk(size_t(width) * height * 4);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width * 4; ++x)
            cmyk[size_t(y) * width * 4 + x] = static_cast<uint8_t>(PatternSample(x / 4, y, x % 4, 1));
    return test_support::WriteJpegFile(path, cmyk, width, height, 4, 75);
}

bool RunExifTool(const std::vector<std::string>& arguments) {
    std::vector<std::string> argv_text = {"exiftool", "-q", "-q"};
    argv_text.insert(argv_text.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    // The pointers refer to the strings' own storage, so they are taken only once argv_text has
    // reached its final size.
    for (std::string& s : argv_text) argv.push_back(s.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Only standard output is discarded; error messages still show in the test log.
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, "exiftool", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return false;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) return false;
    // A child ended by a signal has no exit code and counts as failure.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::vector<uint8_t> TiffCompressedData(const std::string& path) {
    std::vector<uint8_t> out;
    TIFF* tif = TIFFOpen(path.c_str(), "r");
    if (!tif) return out;
    const bool tiled = TIFFIsTiled(tif);
    const uint32_t pieces = tiled ? TIFFNumberOfTiles(tif) : TIFFNumberOfStrips(tif);
    for (uint32_t i = 0; i < pieces; ++i) {
        uint64_t* counts = nullptr;
        // The array of byte counts belongs to libtiff and must not be freed.
        if (!TIFFGetField(tif, tiled ? TIFFTAG_TILEBYTECOUNTS : TIFFTAG_STRIPBYTECOUNTS, &counts) || !counts) break;
        const auto size = static_cast<tmsize_t>(counts[i]);
        if (size <= 0) continue;
        std::vector<uint8_t> piece(static_cast<size_t>(size));
        const tmsize_t got = tiled ? TIFFReadRawTile(tif, i, piece.data(), size) : TIFFReadRawStrip(tif, i, piece.data(), size);
        // Only the bytes really read are kept; a piece that fails to read adds nothing.
        if (got > 0) out.insert(out.end(), piece.begin(), piece.begin() + got);
    }
    TIFFClose(tif);
    return out;
}

std::vector<uint8_t> JpegScanData(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(f)), {});
    // Walk the marker segments to the first start of scan.
    size_t pos = 2;
    // The walk starts after the two-byte start-of-image marker. A segment's big-endian length
    // includes its own two bytes but not the marker's two: bytes 00 10 mean 16, so pos moves from
    // 2 to 20. Requiring four bytes keeps the header reads inside the file.
    while (pos + 4 <= bytes.size() && bytes[pos] == 0xFF) {
        const uint8_t marker = bytes[pos + 1];
        const size_t length = (size_t(bytes[pos + 2]) << 8) | bytes[pos + 3];
        // The result begins with the scan marker itself and runs to the end of the file, so later
        // scans are included.
        if (marker == 0xDA) return std::vector<uint8_t>(bytes.begin() + pos, bytes.end());
        pos += 2 + length;
    }
    // Reached when the file is missing or too short, or when no marker stands where the next
    // segment should begin.
    return {};
}

}  // namespace fixture
