// The system's LibRaw processor: LibRaw with one step of its own that takes the white
// balance back out of the processed image, and LibRaw's serial per-pixel loops run on
// the row executor with the same bits.
#pragma once

#include <libraw/libraw.h>

namespace ImageFile {

struct RAW_INFO;

// LibRaw writes its data and memory errors, with the file's path, to stderr; this
// sends them to the diagnostic trace instead.
void SilenceLibRaw(LibRaw& raw);

class LibRawEx : public LibRaw {
public:
    LibRawEx() { SilenceLibRaw(*this); }

    // On the processed four-channel 16-bit image (after dcraw_process, before it is
    // copied out): every channel c below the colour count is multiplied by
    // max(pre_mul) / pre_mul[c], rounded to nearest and clamped to 65535, so the image
    // carries no white balance at the same overall scale. Skipped when a multiplier is
    // 1e-12 or less. Rows run in parallel.
    void undoPreMul();

    // True once a parallel step changing LibRaw's image could not run all its rows
    // (no thread to be had): the image is then unusable.
    bool incomplete() const { return incomplete_; }

    // After dcraw_process: the processed image copied into `scan0` (rows of `stride`
    // bytes, the layout get_mem_image_format gives) with the white balance taken out,
    // the bits of undoPreMul then copy_mem_image (which leaves the LibRaw image as it
    // was), in one pass whose rows run in parallel. False, with nothing written, for
    // an output this does not cover (not 16 bits, a shrunk image, an automatic white
    // point), and false when a band could not run: the caller then takes those two steps.
    bool copyWithoutPreMul(unsigned char* scan0, int stride);

protected:
    // LibRaw's white balance and black level step over the unpacked image: the same
    // sums per sample, rows in parallel. A per-cell black pattern is left to LibRaw.
    void scale_colors_loop(float scale_mul[4]) override;
    // For camera colour output LibRaw's colour step only counts the histogram; the
    // count is made per band and summed. Any other output is left to LibRaw.
    void convert_to_rgb_loop(float out_cam[3][4]) override;

private:
    // max(pre_mul) / pre_mul[c] of each colour; false when a multiplier is 1e-12 or less.
    bool preMulInverse(float factor[4]) const;

    bool incomplete_ = false;
};

// Fills `info` from an opened (and possibly processed) LibRaw object.
void FillRawInfo(LibRaw& raw, RAW_INFO& info);

}  // namespace ImageFile
