// The process-wide cache of transform sets between two profiles, and the
// conversion of pixels, rows, images and single colours through them. A null
// set means that no conversion is needed or possible: callers then copy.
// Sets are made once per pair (under the cache's lock), live until the process
// ends and are used from any number of threads at once without a lock.
#pragma once

#include <lcms2.h>

#include <memory>
#include <string>
#include <vector>

#include "imageprocess/color_profile.h"
#include "imageprocess/geometry.h"
#include "imageprocess/image_buffer.h"
#include "platform/display/color_shaper.h"
#include "utils/locks.h"

namespace ImageProcess::ColorProfile {

// One transform per pixel layout, the same format on input and output; the
// channel orders of CImageDataInfo (B, G, R(, A) for 8 and 16 bits, R, G, B(, A)
// for float).
enum COLOR_LAYOUT : int {
    COLOR_LAYOUT_BGR8 = 0,
    COLOR_LAYOUT_BGR16 = 1,
    COLOR_LAYOUT_BGRA8 = 2,
    COLOR_LAYOUT_BGRA16 = 3,
    COLOR_LAYOUT_RGBF = 4,
    COLOR_LAYOUT_RGBAF = 5,
    COLOR_LAYOUT_COUNT = 6,
};

// The layout of an image: 4 + (channels > 3) for float (4-byte) channels,
// 3 or 1 for 16-bit, 2 or 0 for anything else.
int LayoutIndex(int channels, int bytes_per_channel);

// The flags every cached set is made with (0x4000040).
constexpr cmsUInt32Number TRANSFORM_FLAGS = cmsFLAGS_COPY_ALPHA | cmsFLAGS_NOCACHE;

struct TransformSet {
    // By layout; with a shaper the 16-bit and BGRA8 layouts have none (it serves them).
    cmsHTRANSFORM transforms[COLOR_LAYOUT_COUNT] = {};
    std::string source_name;
    std::string destination_name;
    std::string proof_name;  // empty without a proof
    int constant = 1;        // part of the key
    int has_proof = 0;
    cmsUInt32Number flags = 0;
    // Between two matrix-shapers: the precise path the 8- and 16-bit layouts
    // take instead of lcms2's precalculated transforms.
    std::shared_ptr<const platform::display::ColorShaper> shaper;
};

class Transforms {
public:
    Transforms() = default;
    Transforms(const Transforms&) = delete;
    Transforms& operator=(const Transforms&) = delete;
    virtual ~Transforms();

    // The set for the pair, made on first use; null when the source or the
    // destination is invalid, a given proof is invalid, the source is the
    // same as the destination, or a transform cannot be made (nothing is
    // cached then, so the next call tries again). The proof only separates
    // cache entries: it never changes the transforms. A grey source profile
    // converts the three equal channels that grey pixels are held as.
    TransformSet* FindOrCreate(const Profile& source, const Profile& destination,
                               const Profile* proof, cmsUInt32Number flags);

private:
    std::vector<TransformSet*> sets_;
    win32_lock lock_;
};

// The one cache (created on first use).
Transforms& GetTransforms();

// FindOrCreate with TRANSFORM_FLAGS.
TransformSet* GetTransformSet(const Profile& source, const Profile& destination,
                              const Profile* proof = nullptr);

// cmsCreateTransformTHR in the source's context, relative colorimetric.
cmsHTRANSFORM CreateLcmsTransform(cmsHPROFILE source, cmsUInt32Number source_format,
                                  cmsHPROFILE destination, cmsUInt32Number destination_format,
                                  cmsUInt32Number flags);

// Converts line_count lines of pixels_per_line pixels, lines bytes_per_line
// apart in both buffers, through the set's transform of `layout` (its shaper
// for 8- and 16-bit layouts when it has one). False for a
// null buffer, no pixels per line, bytes per line of 2 or less, or a set
// without that transform. Without a set the lines are copied.
bool TransformPixels(const TransformSet* set, int layout, const void* source, void* destination,
                     int pixels_per_line, int line_count, int bytes_per_line);

// Converts one colour of three bytes B, G, R in place. False for a null colour
// or a set without the BGR8 transform; true and unchanged when no conversion
// is needed.
bool TransformColor(unsigned char* color, const Profile& source, const Profile& destination);

// Converts the source rectangle at (x, y) of the destination's size into the
// destination, changing channel count (1, 3, 4) and depth (8 and 16 bits both
// ways, float to float) on the way; grey sources are never colour-managed. A
// null set copies. Strides may be negative (bottom-up), the destination's
// must be positive. Runs in row bands; `progress` gets each band's rows.
bool ConvertPixels(int destination_width, int destination_height, int destination_channels,
                   int destination_bytes_per_channel, int destination_stride,
                   void* destination_pixels, int source_width, int source_height,
                   int source_channels, int source_bytes_per_channel, int source_stride,
                   const void* source_pixels, int x, int y, const TransformSet* set,
                   ProgressCallback progress);
bool ConvertImage(CImageDataInfo& destination, const CImageDataInfo& source, int x, int y,
                  const TransformSet* set, ProgressCallback progress);
bool ConvertImageWithProfiles(CImageDataInfo& destination, const CImageDataInfo& source, int x,
                              int y, const Profile& source_profile,
                              const Profile& destination_profile, const Profile* proof,
                              ProgressCallback progress);

}  // namespace ImageProcess::ColorProfile
