// The file and image operations the worker's requests are made of, one virtual call per
// stage, so that every stage's failure can be provoked in tests. The real engine calls
// the image-file library and the develop pipeline.
#pragma once

#include <functional>
#include <string>

#include "develop/raw_tone_data.h"
#include "imagefile/image_file.h"
#include "imageprocess/image_buffer.h"

namespace LVCTRL {

class CWorkerEngine {
public:
    virtual ~CWorkerEngine() = default;

    // Quarter turn of a file on disk without loss (clockwise or not): 0 or the
    // transform's result code.
    virtual int RotateFile(const std::wstring& path, bool clockwise);

    // Decodes the file with the loader its name or bytes call for (raw by extension, then
    // HEIF and PPM by header, else the general codecs); `second` receives what a loader
    // gives besides the picture. The loader's result code. `rows` hears of the rows
    // finished while the decode goes on, where the loader tells them.
    virtual int DecodeImage(ImageFile::IMAGE_FILE_DATA& record, CImageDataInfo& decoded,
                            CImageDataInfo& second, const wchar_t* path, bool raw,
                            const std::function<void(int rows)>& rows = {});
    // A decoded raw image to the linear working image and its tone data.
    virtual bool ConvertRaw(CImageDataInfo& source, RAW_TONE_DATA& tone, const CImageDataInfo& decoded,
                            const ImageFile::IMAGE_FILE_DATA& record);
    // The develop source of a converted raw image through the tone data's tables:
    // 0, 9 when it cannot be allocated, -1 when the pass fails.
    virtual int FillDevelopFromRaw(CImageDataInfo& develop, const CImageDataInfo& source,
                                   const RAW_TONE_DATA& tone);
    // The same for the part `area` of the source only (each pixel maps on its own):
    // `develop` gets the area's size.
    static int FillDevelopArea(CImageDataInfo& develop, const CImageDataInfo& source, const RAW_TONE_DATA& tone,
                               const RECT& area);
    // The develop source (16-bit, three channels, the working profile) of a decoded
    // picture in `profile`: 0, 9 when it cannot be allocated, -1 when the conversion fails.
    virtual int FillDevelopFromImage(CImageDataInfo& develop, const CImageDataInfo& decoded,
                                     const ImageProcess::ColorProfile::Profile& profile);
    // The linear source and tone data derived from the develop source.
    virtual bool DeriveSource(CImageDataInfo& source, RAW_TONE_DATA& tone, const CImageDataInfo& develop,
                              bool hdr);
    // The luminance and colour noise levels of the develop source: `image` itself, or
    // the source through the tone tables of `tone` when it is given.
    virtual void EstimateNoise(const CImageDataInfo& image, const RAW_TONE_DATA* tone, double* luma, double* chroma);
    // A copy of the opened file for the metadata of later saves.
    virtual bool CopyFile(const std::wstring& source, const std::wstring& target);

    // The file's record without its pixels: 0 or the reader's result code.
    virtual int ReadFileInfo(ImageFile::IMAGE_FILE_DATA& record, const std::wstring& path);
};

}  // namespace LVCTRL
