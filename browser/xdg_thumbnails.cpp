/*
 * Finds a ready-made thumbnail for a file in the shared on-disk cache and decodes it to four bytes
 * a pixel. ReadXdgThumbnail derives the entry's name from the file's URI, reads the PNG header and
 * text, compares these with the URI and the stamp, and decodes pixels only after they match.
 * ReadInfo has to come before ReadRows, because it sets the limits and the input stream that
 * ReadRows goes on using. The caller's image is written only after the whole decode has succeeded.
 */
#include "browser/xdg_thumbnails.h"

#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "utils/md5.h"

namespace LVCTRL {

namespace {

constexpr png_uint_32 kLargeSide = 256;

struct FileCloser {
    void operator()(FILE* file) const { std::fclose(file); }
};

}  // namespace

// The result is both hashed into the entry's name and compared with the stored Thumb::URI, so any
// change to the escaping makes lookups miss. A space (0x20) becomes %20; the slash stays as it is.
std::string FileUri(const std::string& path) {
    static const char* hex = "0123456789ABCDEF";
    std::string uri = "file://";
    for (const unsigned char c : path) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '/' ||
                           c == '-' || c == '_' || c == '.' || c == '~';
        if (plain) {
            uri += char(c);
        } else {
            uri += '%';
            uri += hex[c >> 4];
            uri += hex[c & 15];
        }
    }
    return uri;
}

std::string XdgThumbnailPath(const std::string& path) {
    std::string cache;
    // A relative XDG_CACHE_HOME counts as unset, and HOME is tried next.
    if (const char* xdg = std::getenv("XDG_CACHE_HOME"); xdg && xdg[0] == '/') cache = xdg;
    else if (const char* home = std::getenv("HOME"); home && home[0] == '/') cache = std::string(home) + "/.cache";
    else return {};
    const std::string uri = FileUri(path);
    MD5Generator md5;
    md5.Begin();
    md5.Update(uri.data(), uri.size());
    md5.End();
    static const char* hex = "0123456789abcdef";
    std::string name;
    for (int i = 0; i < 16; ++i) {
        name += hex[md5.GetDigest()[i] >> 4];
        name += hex[md5.GetDigest()[i] & 15];
    }
    return cache + "/thumbnails/large/" + name + ".png";
}

// libpng reports errors by longjmp: each step that may jump runs in a function of its own
// that holds nothing with a destructor.
static bool ReadInfo(png_structp png, png_infop info, FILE* file) {
    // An error inside libpng comes back here as a second, nonzero return. The jump target dies
    // with its frame, so ReadRows has to set its own.
    if (setjmp(png_jmpbuf(png))) return false;
    png_set_user_limits(png, kLargeSide, kLargeSide);
    png_set_chunk_malloc_max(png, 1 << 20);
    png_init_io(png, file);
    png_read_info(png, info);
    return true;
}

static bool ReadRows(png_structp png, png_infop info, png_bytepp rows, size_t row_bytes) {
    if (setjmp(png_jmpbuf(png))) return false;
    png_set_expand(png);
    png_set_strip_16(png);
    png_set_gray_to_rgb(png);
    png_set_strip_alpha(png);
    png_set_bgr(png);
    png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    // The caller's rows hold exactly width * 4 bytes, so a transformed row of another length must
    // be refused before libpng writes into them.
    if (png_get_rowbytes(png, info) != row_bytes) return false;
    png_read_image(png, rows);
    return true;
}

bool ReadXdgThumbnail(const std::string& path, const FILE_STAMP& stamp, THUMBNAIL_IMAGE& image) {
    const std::string entry = XdgThumbnailPath(path);
    if (entry.empty()) return false;
    std::unique_ptr<FILE, FileCloser> file(std::fopen(entry.c_str(), "rb"));
    if (!file) return false;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, [](png_structp, png_const_charp) {},
                                             [](png_structp, png_const_charp) {});
    if (!png) return false;
    png_infop info = png_create_info_struct(png);
    bool ok = false;
    if (info && ReadInfo(png, info, file.get())) {
        const png_uint_32 width = png_get_image_width(png, info), height = png_get_image_height(png, info);
        png_textp texts = nullptr;
        int count = 0;
        png_get_text(png, info, &texts, &count);
        std::string uri, mtime, size;
        for (int i = 0; i < count; ++i) {
            const std::string key = texts[i].key ? texts[i].key : "";
            const std::string value = texts[i].text ? std::string(texts[i].text, texts[i].text_length) : "";
            if (key == "Thumb::URI") uri = value;
            else if (key == "Thumb::MTime") mtime = value;
            else if (key == "Thumb::Size") size = value;
        }
        // The nanosecond stamp is cut to whole seconds: 1700000000999999999 is compared as
        // "1700000000". A missing time rejects the entry, a missing size does not.
        const bool same = uri == FileUri(path) && !mtime.empty() &&
                          mtime == std::to_string(stamp.mtime_ns / 1000000000) &&
                          (size.empty() || size == std::to_string(stamp.size));
        if (same && width > 0 && height > 0 && width <= kLargeSide && height <= kLargeSide) {
            std::vector<uint8_t> pixels(size_t(width) * height * 4);
            std::vector<png_bytep> rows(height);
            for (png_uint_32 y = 0; y < height; ++y) rows[y] = pixels.data() + size_t(y) * width * 4;
            if (ReadRows(png, info, rows.data(), size_t(width) * 4)) {
                image.width = int(width);
                image.height = int(height);
                image.bgra.swap(pixels);
                ok = true;
            }
        }
    }
    // The texts belong to `info`, so this must follow their last use. `info` is null here when its
    // creation failed.
    png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
    return ok;
}

}  // namespace LVCTRL
