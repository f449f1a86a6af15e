// Writes the HEIF files of the HEIF suites with libheif's encoder: a four-quadrant picture
// at 8, 10 or 12 bits, lossless unless asked otherwise (so the decoded samples are known),
// with an optional orientation (irot/imir), thumbnail, ICC profile or nclx description.
// A program of its own, so the encoder's own leaks stay out of the sanitizer runs.
//
//   make_heif_fixture OUT WIDTH HEIGHT BITS [--lossy] [--orientation N] [--thumb SIZE]
//                     [--icc FILE] [--nclx PRIMARIES,TRANSFER,FULLRANGE] [--exif MAKE]
//
// --exif adds an EXIF block whose IFD0 holds Make = MAKE and Orientation = 6 (which the
// image itself does not follow: HEIF turns pictures only by its own transforms).
//
// Quadrants (m = 2^BITS - 1, h = 2^(BITS-1)): top left (m, h, 0), top right (0, m, h),
// bottom left (h, 0, m), bottom right (m, m, m), as red, green, blue.
#include <libheif/heif.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

bool Check(heif_error error, const char* what) {
    if (error.code == heif_error_Ok) return true;
    std::fprintf(stderr, "%s: %s\n", what, error.message);
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 5) return 2;
    const char* out = argv[1];
    const int width = std::atoi(argv[2]), height = std::atoi(argv[3]), bits = std::atoi(argv[4]);
    bool lossy = false;
    int orientation = 1, thumb = 0;
    std::vector<char> icc;
    int nclxValues[3] = {-1, -1, -1};
    std::string make;
    for (int i = 5; i < argc; ++i) {
        const std::string arg = argv[i];
        const char* value = i + 1 < argc ? argv[i + 1] : "";
        if (arg == "--lossy") {
            lossy = true;
        } else if (arg == "--orientation") {
            orientation = std::atoi(value), ++i;
        } else if (arg == "--thumb") {
            thumb = std::atoi(value), ++i;
        } else if (arg == "--icc") {
            std::ifstream file(value, std::ios::binary);
            icc.assign(std::istreambuf_iterator<char>(file), {});
            ++i;
        } else if (arg == "--exif") {
            make = value;
            ++i;
        } else if (arg == "--nclx") {
            std::sscanf(value, "%d,%d,%d", &nclxValues[0], &nclxValues[1], &nclxValues[2]);
            ++i;
        } else {
            return 2;
        }
    }

    heif_image* image = nullptr;
    if (!Check(heif_image_create(width, height, heif_colorspace_RGB, heif_chroma_444, &image), "create")) return 1;
    const int m = (1 << bits) - 1, h = 1 << (bits - 1);
    const int quadrant[4][3] = {{m, h, 0}, {0, m, h}, {h, 0, m}, {m, m, m}};
    const heif_channel channels[3] = {heif_channel_R, heif_channel_G, heif_channel_B};
    for (int c = 0; c < 3; ++c) {
        if (!Check(heif_image_add_plane(image, channels[c], width, height, bits), "plane")) return 1;
        int stride = 0;
        uint8_t* plane = heif_image_get_plane(image, channels[c], &stride);
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                const int v = quadrant[(y >= height / 2) * 2 + (x >= width / 2)][c];
                if (bits == 8) {
                    plane[y * stride + x] = uint8_t(v);
                } else {
                    reinterpret_cast<uint16_t*>(plane + y * stride)[x] = uint16_t(v);
                }
            }
        }
    }

    heif_context* context = heif_context_alloc();
    heif_encoder* encoder = nullptr;
    if (!Check(heif_context_get_encoder_for_format(context, heif_compression_HEVC, &encoder), "encoder")) return 1;
    heif_encoding_options* options = heif_encoding_options_alloc();
    options->image_orientation = heif_orientation(orientation);
    options->macOS_compatibility_workaround_no_nclx_profile = 0;
    heif_color_profile_nclx* nclx = heif_nclx_color_profile_alloc();
    if (lossy) {
        heif_encoder_set_lossy_quality(encoder, 90);
    } else {
        // Lossless needs the RGB samples coded as they are: 4:4:4 and the identity matrix.
        heif_encoder_set_lossless(encoder, 1);
        heif_encoder_set_parameter(encoder, "chroma", "444");
        nclx->matrix_coefficients = heif_matrix_coefficients_RGB_GBR;
    }
    if (nclxValues[0] >= 0) {
        nclx->color_primaries = heif_color_primaries(nclxValues[0]);
        nclx->transfer_characteristics = heif_transfer_characteristics(nclxValues[1]);
        nclx->full_range_flag = uint8_t(nclxValues[2]);
    }
    if (!lossy || nclxValues[0] >= 0) {
        heif_image_set_nclx_color_profile(image, nclx);
        options->output_nclx_profile = nclx;
    }
    if (!icc.empty()) {
        heif_image_set_raw_color_profile(image, "prof", icc.data(), icc.size());
        options->save_two_colr_boxes_when_ICC_and_nclx_available = 1;
    }
    heif_image_handle* handle = nullptr;
    if (!Check(heif_context_encode_image(context, image, encoder, options, &handle), "encode")) return 1;
    if (!make.empty()) {
        // II*, IFD at 8: Make (ASCII, stored after the IFD) and Orientation.
        std::vector<uint8_t> exif = {'I', 'I', 42, 0, 8, 0, 0, 0, 2, 0};
        auto put16 = [&](unsigned v) { exif.push_back(uint8_t(v)), exif.push_back(uint8_t(v >> 8)); };
        auto put32 = [&](unsigned v) { put16(v & 0xFFFF), put16(v >> 16); };
        put16(271), put16(2), put32(unsigned(make.size() + 1)), put32(8 + 2 + 24 + 4);
        put16(274), put16(3), put32(1), put32(6);
        put32(0);
        exif.insert(exif.end(), make.begin(), make.end());
        exif.push_back(0);
        if (!Check(heif_context_add_exif_metadata(context, handle, exif.data(), int(exif.size())), "exif")) return 1;
    }
    if (thumb > 0) {
        heif_image_handle* thumbnail = nullptr;
        if (!Check(heif_context_encode_thumbnail(context, image, handle, encoder, options, thumb, &thumbnail),
                   "thumbnail")) {
            return 1;
        }
        heif_image_handle_release(thumbnail);
    }
    if (!Check(heif_context_write_to_file(context, out), "write")) return 1;
    heif_image_handle_release(handle);
    heif_nclx_color_profile_free(nclx);
    heif_encoding_options_free(options);
    heif_encoder_release(encoder);
    heif_context_free(context);
    heif_image_release(image);
    return 0;
}
