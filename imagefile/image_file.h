// The record of one image file and the result codes of every file operation of
// the image-file library.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "imagefile/metadata_edit.h"
#include "imagefile/metadata_set.h"
#include "imageprocess/color_profile.h"
#include "imageprocess/image_buffer.h"
#include "platform/base/win_types.h"

struct heif_image_handle;

namespace platform::imaging {
class BitmapFrameDecode;
class BitmapSource;
}  // namespace platform::imaging

namespace ImageFile {

struct METADATA_WRITE_REPORT;

// Result of every load, save and information operation (0 is success); also thrown.
enum ERR_CODE : int {
    ERR_NONE = 0,
    ERR_UNKNOWN = 1,                 // a required argument is missing or not valid
    ERR_FILE_ACCESS = 2,             // not readable / not writable
    ERR_FORMAT_NOT_IDENTIFIED = 3,   // no decoder accepts the file
    ERR_FORMAT_NOT_SUPPORTED = 4,    // format, size or layout outside what is supported
    ERR_READ_IMAGE_DATA = 5,
    ERR_WRITE_IMAGE_DATA = 6,
    ERR_READ_METADATA = 7,
    ERR_WRITE_METADATA = 8,
    ERR_NOT_ENOUGH_MEMORY = 9,
    ERR_COMPONENT_NOT_CREATED = -1,  // an imaging object or a temporary file could not be made
};

// The dictionary key of a result code's message: codes 2-9 have their own (2 one for
// reading and one for writing), every other non-zero code the unknown-error key;
// null for 0.
const char* GetErrorTextKey(int code, bool reading);

// TIFF compression codes of the record and the writer's options.
enum TIFF_COMPRESSION : uint32_t {
    TIFF_COMPRESSION_NONE = 0,
    TIFF_COMPRESSION_LZW = 1,
    TIFF_COMPRESSION_ZIP = 2,
};

// Resolution units of the record and the writer's options.
enum RESOLUTION_UNIT : uint32_t {
    RESOLUTION_UNIT_CM = 4,
    RESOLUTION_UNIT_INCH = 8,
};

// Used by one thread at a time; copies are deep and may go to another thread.
struct IMAGE_FILE_DATA {
    GUID containerFormat;  // as decoded; raw and PPM have GUIDs of their own; null when empty
    GUID pixelFormat;      // of the frame as stored in the file
    METADATA_SET metadata;
    METADATA_DISPLAY_MAPS displayTexts;
    uint32_t tiffCompression;  // TIFF_COMPRESSION; from TIFF files only
    double resolution;         // dots per unit; 96 when the file states none
    uint32_t resolutionUnit;   // RESOLUTION_UNIT
    int32_t width;             // as shown (after orientation)
    int32_t height;
    ImageProcess::ColorProfile::Profile colorProfile;  // embedded, else a built-in one
    std::wstring path;
    FILETIME lastWriteTime;
    uint32_t hdr;  // the HEIF transfer characteristic is PQ or HLG
    bool raw;
    // Some or all of the file's metadata could not be read (a block the metadata
    // reader cannot parse, ExifTool missing or silent): the record holds what could be
    // read, and a save from it cannot keep the rest.
    bool metadataIncomplete;
    double wbMultipliers[4];  // raw files
    double camToXyz[12];      // raw files, four rows of three
    CImageDataInfo preview;   // raw files: the embedded preview, fitted into 256 x 256
    ImageProcess::ColorProfile::Profile previewProfile;

    IMAGE_FILE_DATA();
    IMAGE_FILE_DATA(const IMAGE_FILE_DATA& other);
    IMAGE_FILE_DATA& operator=(const IMAGE_FILE_DATA& other);
    ~IMAGE_FILE_DATA();

    // Back to the empty state; the preview image and its profile are kept.
    void Reset();

    // Empties the four display maps, fills them from the metadata (and from
    // ExifTool for XMP and the lens, unless the thread holds an InProcessDisplayTexts)
    // and returns the number of entries.
    static int BuildMetadataDisplayTexts(IMAGE_FILE_DATA& record);

    // Decodes the file through the imaging layer's codecs into `image`, upright by its
    // EXIF orientation, with its metadata and profile. channelOrder: 1 blue first, 0 red
    // first (raw data). With `alpha` the main buffer gets 3 channels and the plane the
    // alpha; without, alpha stays as a fourth channel. Result codes as ERR_CODE.
    // `rows`, when given, is told how many rows of `image` are final while the
    // decode goes on (the record is then already read); it may hear nothing
    // before the load returns, and hears -1 before the pixels of a failed decode go.
    // `needed`, when given, hears the picture's full upright size with the record read
    // and answers the least upright size the caller needs ({0, 0}: all of it); where the
    // codec can (JPEG's DCT scaling) and that is at most half of each side, the picture
    // is decoded at the largest reduction that still covers it. The record keeps the
    // file's full size then.
    static ERR_CODE LoadWicImage(IMAGE_FILE_DATA& record, CImageDataInfo& image, const wchar_t* path,
                                 int channelOrder, CImageDataInfo* alpha,
                                 const std::function<void(int rows)>& rows = {},
                                 const std::function<SIZE(const IMAGE_FILE_DATA&, int, int)>& needed = {});
    // Fills profile, resolution, metadata and display texts from a decoded frame;
    // `bitmap` (may be null) gives the resolution. False when the container or pixel
    // format is not set or there is no frame. Metadata that cannot be read leaves the
    // lists empty and sets metadataIncomplete.
    static bool ReadFrameInfo(IMAGE_FILE_DATA& record, const platform::imaging::BitmapFrameDecode* frame,
                              const platform::imaging::BitmapSource* bitmap);
    // The file's record without decoding its pixels (raw files: LibRaw's sizes and the
    // tags ExifTool copies into a one-pixel TIFF; without ExifTool's answer no tags, and
    // metadataIncomplete set).
    static ERR_CODE ReadImageInfo(IMAGE_FILE_DATA& record, const wchar_t* path);
    // A 3-channel 8-bit preview no larger than maxSize (width, height), by file kind.
    // maxSize is left as given. The record of a preview holds format, path, time, the
    // preview's size and the profile of its pixels; no metadata or display texts
    // (ReadImageInfo, ReadHeifInfo), so that no preview runs ExifTool for them.
    static ERR_CODE LoadPreview(IMAGE_FILE_DATA& record, CImageDataInfo& preview, const wchar_t* path,
                                int channelOrder, const int32_t maxSize[2]);
    // The preview of a file the codecs read: the embedded thumbnail when the picture is
    // larger than maxSize, scaled to fit. maxSize is raised to at least 16 x 16 and the
    // raised values written back. The channel order is not used.
    static ERR_CODE LoadWicPreview(IMAGE_FILE_DATA& record, CImageDataInfo& preview, const wchar_t* path,
                                   int channelOrder, int32_t maxSize[2]);
    // A raw file's embedded preview (or a half-size development) read as above; the
    // record then names the raw file. Throws "no temp folder" without one.
    static ERR_CODE LoadRawPreview(IMAGE_FILE_DATA& record, CImageDataInfo& preview, const wchar_t* path,
                                   int channelOrder, int32_t maxSize[2]);

    // Applies an edit set to the record's file through ExifTool: only the edited fields
    // change (exclusions remove theirs), and the file keeps its owner, group, mode and
    // links. exclusions: 4 removes creators and copyright, 8 the location fields.
    // progress (step, total) may be empty. Returns 0, 2, 7, 8 or -1. `report`, when not
    // null, receives the edits the file's format could not hold as asked (metadata_writer.h).
    static int WriteMetadataModifications(const IMAGE_FILE_DATA& record,
                                          const MetadataModifyItems& items, unsigned exclusions,
                                          bool useTempCopy,
                                          const std::function<void(int, int)>& progress,
                                          METADATA_WRITE_REPORT* report = nullptr);

    // PPM files (ppm_file.h). LoadPpmFile does not reset the record: callers pass a reset
    // one. It gets the PPM container, 24bppBGR, the path, the size and the sRGB profile.
    static ERR_CODE LoadPpmFile(IMAGE_FILE_DATA& record, CImageDataInfo& image, const wchar_t* path);
    // LoadPpmFile, then the image fitted into maxSize (width, height; each raised to at
    // least 16 and written back). The record's size becomes the preview's. The channel
    // order is not used.
    static ERR_CODE LoadPpmPreview(IMAGE_FILE_DATA& record, CImageDataInfo& preview,
                                   const wchar_t* path, int channelOrder, int32_t maxSize[2]);

    // Camera raw files through LibRaw (raw_file.cpp). Throws "no temp folder" without
    // the library's temporary folder.
    // The undeveloped image: 16-bit linear camera RGB, red first, no white balance, with
    // the raw GUID, the raw file's path and time and tags, the Linear CameraRGB profile,
    // the raw flag and arrays, and the embedded preview fitted into 256 x 256 (emptied,
    // with its profile, when the file has none that can be read). 4 for a name that is
    // not a raw name or a file LibRaw cannot decode or reports damaged; 2 for a file
    // that cannot be read.
    static ERR_CODE LoadRawFile(IMAGE_FILE_DATA& record, CImageDataInfo& image, const wchar_t* path);
    // LoadRawFile, then developed with the default raw look (the raw conversion and its
    // tone curve, sRGB-encoded): 16 bits per channel, blue first. 4 when either fails.
    static ERR_CODE LoadRawImage(IMAGE_FILE_DATA& record, CImageDataInfo& image, const wchar_t* path);

    // HEIF and HEIC files through libheif (heif_file.cpp). Each resets the record; the
    // metadata comes through the codecs, or, when they cannot read the file, through a
    // one-pixel TIFF into which ExifTool copies the file's tags (which throws "no temp
    // folder" without the library's temporary folder); without ExifTool's answer the
    // record holds what libheif gives and metadataIncomplete is set. Codes as
    // HeifDecodeImageHandle and BuildHeifColorProfile, and 2 and -1 from the metadata
    // steps.
    // The primary image, turned as the file says, 3 channels of 8 or 16 bits. `second`,
    // when given, is emptied and stays empty (HEIF alpha is not read).
    static ERR_CODE LoadHeifImage(IMAGE_FILE_DATA& record, CImageDataInfo& image, const wchar_t* path,
                                  CImageDataInfo* second);
    // A 3-channel 8-bit preview no larger than maxSize (width, height), made from the
    // first readable thumbnail, else from the primary image; the record's size becomes
    // the preview's.
    static ERR_CODE LoadHeifPreview(IMAGE_FILE_DATA& record, CImageDataInfo& preview,
                                    const wchar_t* path, const int32_t maxSize[2]);
    // Profile, size and metadata without decoding pixels.
    static ERR_CODE ReadHeifInfo(IMAGE_FILE_DATA& record, const wchar_t* path);
    // The record of an opened file's primary image: reset, then profile, HDR flag, size,
    // path, time and metadata. 1 for a null path or handle.
    static ERR_CODE ReadHeifMetadata(IMAGE_FILE_DATA& record, const wchar_t* path,
                                     const heif_image_handle* primary);
};

}  // namespace ImageFile
