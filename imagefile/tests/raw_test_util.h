// Generated raw files for the raw suites: DNGs of a grey ramp and colour patches with a
// bitmap or JPEG preview, written into a test folder.
#pragma once

#include <cstddef>

#include <omp.h>

#include <string>
#include <vector>

#include "decoder_test_util.h"
#include "tests/support/dng_writer.h"
#include "tests/support/jpeg_encode.h"

namespace raw_test {

// LibRaw's OpenMP loops spin while they wait: on a busy machine a tiny test file takes
// half a second with a thread per processor. Two keep the suites quick.
inline void LimitLibRawThreads() { omp_set_num_threads(2); }

// The JPEG file of an RGB image (red first), made in memory.
inline std::vector<uint8_t> EncodeJpeg(const std::vector<uint8_t>& rgb, int width, int height) {
    return test_support::EncodeJpeg(rgb, width, height, 3, 95);
}

enum class Preview { None, Bitmap, Jpeg };

// A width x height DNG whose scene is a ramp of grey steps (level = (column / 16 + 1) x
// 0.1 of the white level, times the as-shot neutral so that the camera's white balance
// makes it neutral) and a preview of the given kind.
inline dng_test::DngContent GreyRampDng(int width, int height, Preview preview) {
    dng_test::DngContent content;
    content.width = width;
    content.height = height;
    content.cfa = dng_test::Mosaic(content, [&](int x, int, int c) {
        return (x / 16 + 1) * 0.1 * content.asShotNeutral[c];
    });
    if (preview != Preview::None) {
        content.preview.width = width / 2;
        content.preview.height = height / 2;
        content.preview.rgb.resize(size_t(content.preview.width) * content.preview.height * 3);
        for (int y = 0; y < content.preview.height; ++y) {
            for (int x = 0; x < content.preview.width; ++x) {
                uint8_t* p = &content.preview.rgb[(size_t(y) * content.preview.width + x) * 3];
                p[0] = uint8_t(x * 4);
                p[1] = uint8_t(y * 4);
                p[2] = 128;
            }
        }
        if (preview == Preview::Jpeg) {
            content.preview.jpeg = EncodeJpeg(content.preview.rgb, content.preview.width, content.preview.height);
            content.preview.rgb.clear();
        }
    }
    return content;
}

inline bool WriteDng(const std::string& path, const dng_test::DngContent& content) {
    return decoder_test::WriteBytes(path, dng_test::MakeDng(content));
}

}  // namespace raw_test
