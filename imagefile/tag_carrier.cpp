#include "imagefile/tag_carrier.h"

#include <algorithm>
#include <iterator>
#include <utility>
#include <vector>

#include "imagefile/file_formats.h"
#include "imagefile/image_writer.h"
#include "imagefile/library_settings.h"
#include "imagefile/metadata_writer.h"
#include "utils/file_replace.h"
#include "utils/text_functions.h"

namespace ImageFile {

namespace {

const char* const kCodingTags[] = {"-IFD0:YCbCrPositioning", "-ExifIFD:ComponentsConfiguration",
                                   "-InteropIFD:InteropIndex", "-InteropIFD:InteropVersion"};

}  // namespace

ERR_CODE MakeTagCarrier(const wchar_t* source, bool bits16, int32_t compression,
                        const ImageProcess::ColorProfile::Profile& profile,
                        const char* const* tagArguments, int count, std::wstring& tiffPath) {
    std::string folder;
    WideToUtf8(RequireTempFolder(), folder);
    // Named in the journal until it is handed over, with the file ExifTool writes beside it.
    ScratchFile tiff;
    std::wstring name;
    if (!tiff.Create(folder, ".tif", kExifToolTempSuffix) || Utf8ToWide(tiff.Path(), name) < 0)
        return ERR_COMPONENT_NOT_CREATED;
    CImageDataInfo pixel(1, 1, 3, bits16 ? 2 : 1, IMAGE_STORAGE_BUFFER);
    if (!pixel.IsValid(true)) return ERR_COMPONENT_NOT_CREATED;
    std::fill_n(pixel.GetPixels(), pixel.stride, 0);
    SAVE_OPTIONS options;
    options.container = GUID_ContainerFormatTiff;
    options.bits16 = bits16;
    options.quality = 98;
    options.compression = compression;
    options.resolution = 96.0;
    options.unit = RESOLUTION_UNIT_INCH;
    options.removalFlags = 0;
    options.removeAll = true;
    options.padding = true;
    options.thumbnail = false;
    options.colorProfile = &profile;
    if (SaveImageFile(pixel, METADATA_SET(), options, name.c_str(), nullptr) != ERR_NONE) {
        return ERR_COMPONENT_NOT_CREATED;
    }
    // ExifTool's "-all" leaves out the tags it calls unsafe; those that describe the coding
    // come along, for a save to keep where they hold for its file.
    std::vector<const char*> arguments;
    for (int i = 0; tagArguments && i < count; ++i) arguments.push_back(tagArguments[i]);
    if (!tagArguments) arguments.push_back("-all");
    arguments.insert(arguments.end(), std::begin(kCodingTags), std::end(kCodingTags));
    if (!CopyTagsWithExifTool(source, name.c_str(), arguments.data(), static_cast<int>(arguments.size())))
        return ERR_READ_METADATA;
    tiff.Release();
    tiffPath = std::move(name);
    return ERR_NONE;
}

}  // namespace ImageFile
