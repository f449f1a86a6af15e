/*
 * Writes a finished picture to an image file together with its profile, metadata and thumbnail.
 * SaveImageFile checks its input, has PrepareMetadata filter and complete the tags, encodes the
 * rows into a working file, adds the tags and thumbnail to it, lets ExifTool copy what this code
 * does not write itself (XMP and maker notes), and commits last. The removal flags therefore act
 * in two places: on the tag lists here and, for XMP, in the arguments handed to ExifTool. Rows may
 * still be in the making while they are saved; the encoder and the thumbnail's thread then each
 * wait on the same PendingRows.
 */
#include "imagefile/image_writer.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <exception>
#include <future>
#include <vector>

#include "imagefile/exif_tags.h"
#include "imagefile/image_load.h"
#include "imagefile/library_settings.h"
#include "imagefile/metadata_writer.h"
#include "imageprocess/builtin_profiles.h"
#include "imageprocess/color_transform.h"
#include "imageprocess/resize.h"
#include "platform/imaging/codec.h"
#include "platform/shell/fs_path.h"
#include "utils/file_replace.h"
#include "utils/text_functions.h"

namespace ImageFile {

namespace {

namespace img = platform::imaging;

// Both ends are included, which the tag ranges in KeepTagOnSave rely on.
bool Between(unsigned v, unsigned lo, unsigned hi) { return v >= lo && v <= hi; }

// Narrows v to the width of vt; a type other than VT_UI2 and VT_UI4 keeps all 64 bits, as the
// VT_UI8 rationals of PrepareMetadata need.
PROPVARIANT Value(VARTYPE vt, uint64_t v) {
    PROPVARIANT p;
    p.vt = vt;
    p.uhVal = 0;
    if (vt == VT_UI2) p.uiVal = static_cast<uint16_t>(v);
    else if (vt == VT_UI4) p.ulVal = static_cast<uint32_t>(v);
    else p.uhVal = v;
    return p;
}

// The filter leaves a list null when no tag survives it, so code that adds tags must go through
// here instead of dereferencing the pointer.
METADATA_ITEMS<unsigned short>& Ensure(std::unique_ptr<METADATA_ITEMS<unsigned short>>& list) {
    if (!list) list = std::make_unique<METADATA_ITEMS<unsigned short>>();
    return *list;
}

// The thumbnail JPEG of an image larger than the thumbnail size; empty when
// any step fails (the file is then written without one).
std::vector<uint8_t> MakeThumbnail(const CImageDataInfo& image) {
    // The smaller of the two ratios fits both sides: 6000 x 4000 becomes THUMBNAIL_SIZE wide and
    // two thirds of that high. The lower limit of 1 below keeps a very long, narrow picture from
    // getting a side of 0.
    const double scale = std::min(double(THUMBNAIL_SIZE) / image.width, double(THUMBNAIL_SIZE) / image.height);
    const int w = std::max(1, static_cast<int>(std::nearbyint(image.width * scale)));
    const int h = std::max(1, static_cast<int>(std::nearbyint(image.height * scale)));
    CImageDataInfo small, thumb;
    // Scaling comes first so that the conversion to 3 channels of 8 bits, which drops alpha and
    // 16-bit depth, runs over the few thumbnail pixels only.
    if (!ImageProcess::ResizeImage(image, small, w, h, ImageProcess::RESIZE_AUTO, nullptr)) return {};
    if (!thumb.Create(w, h, 3, 1) || !ImageProcess::ColorProfile::ConvertImage(thumb, small, 0, 0, nullptr, nullptr))
        return {};
    ScratchFile file;
    if (!file.Create(GetTempFolderUtf8(), ".jpg")) return {};
    std::wstring name;
    if (Utf8ToWide(file.Path(), name) < 0) return {};
    // The thumbnail is itself saved through SaveImageFile. Turning its own thumbnail off ends the
    // recursion after one level, and the null tag source in the call keeps ExifTool from being run
    // for it.
    SAVE_OPTIONS o;
    o.container = GUID_ContainerFormatJpeg;
    o.quality = 95;
    o.removalFlags = 255;
    o.padding = false;
    o.thumbnail = false;
    if (SaveImageFile(thumb, METADATA_SET(), o, name.c_str(), nullptr) != ERR_NONE) return {};
    DECODER_SET d;
    GUID container = GUID_ContainerFormatJpeg;
    // Opening the file again shows that a decoder accepts it and gives its bytes through the
    // stream. They are copied because the stream belongs to d, which ends with this function.
    if (OpenWicDecoder(name.c_str(), d, container) != ERR_NONE) return {};
    return std::vector<uint8_t>(d.stream->Data(), d.stream->Data() + d.stream->Size());
}

// A null list counts as one without the tag.
bool Holds(const std::unique_ptr<METADATA_ITEMS<unsigned short>>& list, unsigned short tag) {
    return list && list->items.count(tag);
}

// The tags of the source's that describe its coding, which the filter leaves out, set
// where the source has them and they hold for the new file, a JPEG: it is coded as YCbCr
// with centred chroma (libjpeg's downsampling), whatever the camera's siting, and its
// interoperability index names its colour space (R98 sRGB, R03 Adobe RGB). An RGB TIFF
// has neither siting nor component order, and the interoperability rules are JPEG's.
// The source's compression ratio holds for no new coding.
void KeepCodingTags(const METADATA_SET& source, const SAVE_OPTIONS& o,
                    const ImageProcess::ColorProfile::Profile& profile, METADATA_SET& set) {
    // `set` must already have been filtered: the tags added here are among those the filter drops,
    // so filtering afterwards would lose them again.
    if (o.container != GUID_ContainerFormatJpeg) return;
    if (Holds(source.ifd0, TAG_YCBCR_POSITIONING))
        Ensure(set.ifd0).items[TAG_YCBCR_POSITIONING] = Value(VT_UI2, 1);  // centred
    // The bytes stand for Y, Cb, Cr and an unused fourth component, the order of a YCbCr JPEG. The
    // source's own value serves only as the sign that the tag is wanted.
    if (Holds(source.exif, TAG_COMPONENTS_CONFIGURATION)) {
        PROPVARIANT ycbcr;
        ycbcr.vt = VT_BLOB;
        ycbcr.caub = {1, 2, 3, 0};
        Ensure(set.exif).items[TAG_COMPONENTS_CONFIGURATION] = ycbcr;
    }
    using ImageProcess::ColorProfile::GetBuiltinProfile;
    const int space = source.interopIndex == "R98"   ? ImageProcess::ColorProfile::BUILTIN_PROFILE_SRGB
                      : source.interopIndex == "R03" ? ImageProcess::ColorProfile::BUILTIN_PROFILE_ADOBERGB
                                                     : -1;
    // The index is kept only if the profile being embedded agrees with it: an R98 source saved
    // with an Adobe RGB profile gets no index, as the two would contradict each other. Any other
    // index maps to -1 and is dropped.
    if (space >= 0 && profile.IsSameAs(GetBuiltinProfile(space))) set.interopIndex = source.interopIndex;
}

// The metadata the new file receives (JPEG and TIFF).
bool PrepareMetadata(const CImageDataInfo& image, const METADATA_SET& metadata, const SAVE_OPTIONS& o,
                     const ImageProcess::ColorProfile::Profile& profile, img::MetadataWrite& out) {
    METADATA_SET set;
    // The filter clears `set`, so it has to run first. The tags assigned after it replace whatever
    // the source said about software, resolution, size and colour space, which may not hold for
    // the new pixels.
    CopyMetadataFiltered(o.removalFlags, metadata, set);
    KeepCodingTags(metadata, o, profile, set);
    auto& ifd0 = Ensure(set.ifd0).items;
    if (!GetSoftwareText().empty()) {
        PROPVARIANT software;
        software.vt = VT_LPSTR;
        software.pszVal = GetSoftwareText();
        ifd0[TAG_SOFTWARE] = software;
    }
    // Resolution is stored as a rational over 10000, with the numerator in the low 32 bits and the
    // denominator in the high ones: 72 gives 720000/10000. The range test keeps the numerator
    // within 32 bits, and being written in the negative it also refuses NaN.
    const double r = std::nearbyint(o.resolution * 10000.0);
    if (!(r >= 0.0 && r <= 4294967295.0)) return false;
    const uint64_t rational = static_cast<uint64_t>(r) | (uint64_t(10000) << 32);
    ifd0[TAG_X_RESOLUTION] = Value(VT_UI8, rational);
    ifd0[TAG_Y_RESOLUTION] = Value(VT_UI8, rational);
    ifd0[TAG_RESOLUTION_UNIT] = Value(VT_UI2, o.unit == RESOLUTION_UNIT_CM ? 3 : 2);
    ifd0[TAG_IMAGE_WIDTH] = Value(VT_UI4, static_cast<uint32_t>(image.width));
    ifd0[TAG_IMAGE_LENGTH] = Value(VT_UI4, static_cast<uint32_t>(image.height));
    auto& exif = Ensure(set.exif).items;
    exif[TAG_PIXEL_X] = Value(VT_UI4, static_cast<uint32_t>(image.width));
    exif[TAG_PIXEL_Y] = Value(VT_UI4, static_cast<uint32_t>(image.height));
    const bool srgb = profile.IsSameAs(ImageProcess::ColorProfile::GetBuiltinProfile(0));
    // EXIF knows 1 for sRGB and 0xFFFF for uncalibrated, so every other profile is given as the
    // latter and the embedded profile tells the rest.
    exif[TAG_COLOR_SPACE] = Value(VT_UI2, srgb ? 1 : 0xFFFF);
    return o.container == GUID_ContainerFormatJpeg ? WriteJpegMetadata(out, set, o.padding)
                                                    : WriteTiffMetadata(out, set, o.padding);
}

// Rows handed to the encoder at once while they are still being made.
constexpr int kEncodeStrip = 64;

// Writes pixels, resolution and profile to `temp`, without metadata. With `pending`, rows are read
// only after WaitFor has reported them ready; without it, the whole image must be finished. The
// layout of `image` has to match o.bits16, which SaveImageFile checks beforehand.
ERR_CODE Encode(const CImageDataInfo& image, const SAVE_OPTIONS& o, const std::string& temp,
                const ImageProcess::ColorProfile::Profile& profile, PendingRows* pending) {
    std::unique_ptr<img::BitmapEncoder> encoder;
    if (FAILED(img::BitmapEncoder::Create(o.container, &encoder))) return ERR_FORMAT_NOT_SUPPORTED;
    img::EncoderOptions bag;
    // The encoder takes quality as a fraction, so 95 becomes 0.95; values outside 1 to 100 are
    // pulled to the nearer end.
    bag.image_quality = static_cast<float>(std::clamp(o.quality, 1, 100)) / 100.0f;
    bag.tiff_compression = o.compression == 1   ? img::kTiffCompressionLzw
                           : o.compression == 2 ? img::kTiffCompressionZip
                                                : img::kTiffCompressionNone;
    // TIFF keeps its own resolution tags, which the metadata cannot replace.
    bag.resolution_in_cm = o.unit == RESOLUTION_UNIT_CM;
    if (FAILED(encoder->Initialize(temp, bag))) return ERR_FILE_ACCESS;
    // The encoder is given dots per inch: 100 per cm becomes 254. A resolution of zero or below
    // falls back to 96.
    double r = std::max(0.0, o.resolution) * (o.unit == RESOLUTION_UNIT_CM ? 2.54 : 1.0);
    if (!(r > 0.0)) r = 96.0;
    encoder->SetResolution(r, r);
    if (o.container != GUID_ContainerFormatBmp) {
        // A profile that cannot be serialised fails the save, since a file without it would have
        // its colours read wrongly. BMP is written without a profile.
        const std::vector<uint8_t> icc = ImageProcess::ColorProfile::SaveProfileToBytes(profile.Handle());
        img::ColorContext context;
        if (icc.empty() || FAILED(context.InitializeFromMemory(icc.data(), static_cast<uint32_t>(icc.size()))))
            return ERR_COMPONENT_NOT_CREATED;
        encoder->SetColorContext(context);
    }
    if (FAILED(encoder->SetSize(static_cast<uint32_t>(image.width), static_cast<uint32_t>(image.height))))
        return ERR_FORMAT_NOT_SUPPORTED;
    // 8-bit rows go as they are (blue first); 16-bit ones are reordered red first,
    // the one order of 16-bit samples the encoders take. A container that cannot
    // hold the alpha refuses its format.
    const size_t n = static_cast<size_t>(image.channels);
    const bool alpha = n == 4;
    const GUID wanted = o.bits16 ? (alpha ? img::GUID_WICPixelFormat64bppRGBA : img::GUID_WICPixelFormat48bppRGB)
                                 : (alpha ? img::GUID_WICPixelFormat32bppBGRA : img::GUID_WICPixelFormat24bppBGR);
    GUID format = wanted;
    // SetPixelFormat may put another format in place of the one asked for and still succeed. The
    // comparison catches that, because the rows below are laid out for `wanted` and nothing else.
    if (FAILED(encoder->SetPixelFormat(&format)) || !(format == wanted)) return ERR_FORMAT_NOT_SUPPORTED;
    std::vector<uint16_t> row(o.bits16 ? size_t(image.width) * n : 0);
    // Without `pending`, `ready` equals the height, which y never reaches, so the null pointer is
    // not touched. With it, the first wait comes at y = 0.
    int ready = pending ? 0 : image.height;
    for (int y = 0; y < image.height; ++y) {
        if (y == ready) {
            // A height of 150 waits for 64 rows at y = 0, 128 at y = 64 and 150 at y = 128. The
            // limit to the height matters, as rows past it would never be made.
            ready = std::min(image.height, y + kEncodeStrip);
            if (!pending->WaitFor(ready)) return ERR_WRITE_IMAGE_DATA;
        }
        const uint8_t* src = image.GetPixelPtr(0, y);
        HRESULT hr;
        if (o.bits16) {
            const auto* s = reinterpret_cast<const uint16_t*>(src);
            // Samples 0 and 2 change places and green and alpha stay. The row buffer has no
            // padding, so its byte count is width * channels * 2, whatever the stride of the
            // source.
            for (size_t x = 0; x < size_t(image.width); ++x) {
                row[n * x] = s[n * x + 2];
                row[n * x + 1] = s[n * x + 1];
                row[n * x + 2] = s[n * x];
                if (alpha) row[n * x + 3] = s[n * x + 3];
            }
            hr = encoder->WritePixels(1, static_cast<uint32_t>(row.size() * 2),
                                      reinterpret_cast<const uint8_t*>(row.data()));
        } else {
            hr = encoder->WritePixels(1, static_cast<uint32_t>(image.stride), src);
        }
        if (FAILED(hr)) return hr == img::WINCODEC_ERR_VALUEOVERFLOW ? ERR_FORMAT_NOT_SUPPORTED : ERR_WRITE_IMAGE_DATA;
    }
    return SUCCEEDED(encoder->Commit()) ? ERR_NONE : ERR_WRITE_IMAGE_DATA;
}

// Execute permission on a folder is what allows files in it to be opened, so reading and writing
// alone would not be enough.
bool UsableTempFolder() {
    const std::string folder = GetTempFolderUtf8();
    return !folder.empty() && access(folder.c_str(), R_OK | W_OK | X_OK) == 0;
}

// The value the new file's EXIF gives its orientation: the pixels as they are, unless the
// caller's IFD0 says otherwise.
unsigned WrittenOrientation(const METADATA_SET& metadata) {
    // Only a VT_UI2 value is believed; a missing list, a missing tag or another type gives 1,
    // upright.
    if (metadata.ifd0) {
        const auto it = metadata.ifd0->items.find(TAG_ORIENTATION);
        if (it != metadata.ifd0->items.end() && it->second.vt == VT_UI2) return it->second.uiVal;
    }
    return 1;
}

// Looks at the direct children of the XMP root only, under the name with its leading slash.
// TagCopyArguments uses the answer so that an XMP orientation is written only where the caller's
// XMP had one.
bool HasXmpOrientation(const METADATA_SET& metadata) {
    if (!metadata.xmp) return false;
    for (const METADATA_XMP_ITEM& item : metadata.xmp->children)
        if (item.name == L"/tiff:Orientation") return true;
    return false;
}

}  // namespace

// Decides in three steps: tags dropped whatever the flags, then the ranges worth keeping, then
// what the flags remove. A tag outside the ranges is dropped without any flag, so a new tag needs
// a place in a range before it can be saved. PrepareMetadata and KeepCodingTags set their tags
// after this filter and are not bound by it.
bool KeepTagOnSave(unsigned short tag, uint32_t flags) {
    switch (tag) {
        case 34377: case 34675: case 37121: case 37122: case 37396: case 37500:
        case 37724: case 40964: case 41492:
            return false;
        default:
            break;
    }
    const bool kept_range = tag == 256 || tag == 257 || Between(tag, 270, 272) || Between(tag, 274, 276) ||
                            tag == 282 || tag == 283 || Between(tag, 302, 316) || Between(tag, 772, 20480) ||
                            Between(tag, 20756, 65535);
    if (!kept_range) return false;
    // These ranges only narrow the ones above: 306 lies within 302 to 316 and is kept until this
    // flag is set. 37510 is left out of its range on purpose and survives the flag.
    if (flags & REMOVE_CAMERA_DATA) {
        if (tag == 271 || tag == 272 || tag == 306 || Between(tag, 33434, 34869) || tag == 36867 ||
            tag == 36868 || Between(tag, 36880, 36882) || (Between(tag, 37377, 37522) && tag != 37510) ||
            Between(tag, 40964, 41730) || Between(tag, 41985, 42016) || Between(tag, 42032, 42037))
            return false;
    }
    if ((flags & REMOVE_AUTHOR) && (tag == 315 || tag == 33432)) return false;
    return true;
}

bool KeepIptcItemOnSave(const std::string& name, uint32_t flags) {
    if ((flags & REMOVE_CAMERA_DATA) && (name == "Date Created" || name == "Time Created")) return false;
    if ((flags & REMOVE_AUTHOR) && (name == "By-line" || name == "By-line Title" || name == "Credit" ||
                                    name == "Copyright Notice" || name == "Contact" || name == "Writer/Editor"))
        return false;
    // The search leaves out the first letter so that it matches "Location" and "Sub-location"
    // alike.
    if ((flags & REMOVE_LOCATION) &&
        (name.find("ocation") != std::string::npos || name == "City" || name == "Province/State"))
        return false;
    return true;
}

// `source` and `target` must be different objects, as the target is cleared before the source is
// read. GPS is taken whole or not at all. XMP is copied whole whatever the flags, which
// TagCopyArguments applies to it instead, and the interoperability index is left to
// KeepCodingTags.
void CopyMetadataFiltered(uint32_t flags, const METADATA_SET& source, METADATA_SET& target) {
    target.Clear();
    const auto numeric = [flags](const std::unique_ptr<METADATA_ITEMS<unsigned short>>& from,
                                 std::unique_ptr<METADATA_ITEMS<unsigned short>>& to) {
        if (!from) return;
        auto list = std::make_unique<METADATA_ITEMS<unsigned short>>();
        for (const auto& [tag, value] : from->items)
            if (KeepTagOnSave(tag, flags)) list->items[tag] = value;
        // A list that ends up empty stays null in the target, so a null test is enough to tell
        // whether there is anything.
        if (!list->items.empty()) to = std::move(list);
    };
    numeric(source.ifd0, target.ifd0);
    numeric(source.exif, target.exif);
    if (source.gps && !(flags & REMOVE_LOCATION)) target.gps = std::make_unique<METADATA_ITEMS<unsigned short>>(*source.gps);
    if (source.iptc) {
        auto list = std::make_unique<METADATA_ITEMS<std::string>>();
        for (const auto& [name, value] : source.iptc->items)
            if (KeepIptcItemOnSave(name, flags)) list->items[name] = value;
        if (!list->items.empty()) target.iptc = std::move(list);
    }
    if (source.xmp) target.xmp = std::make_unique<METADATA_XMP_ITEM>(*source.xmp);
}

// Appends to the directory without clearing it, passes over values of type VT_UNKNOWN and returns
// how many were added; a null list adds none.
int WriteTagList(img::MetadataDirectory& writer, const METADATA_ITEMS<unsigned short>* list) {
    if (!list) return 0;
    int written = 0;
    for (const auto& [tag, value] : list->items) {
        if (value.vt == VT_UNKNOWN) continue;
        writer.items.emplace_back(tag, value);
        ++written;
    }
    return written;
}

int WriteIptcList(std::vector<std::pair<std::string, PROPVARIANT>>& writer, const METADATA_ITEMS<std::string>* list) {
    if (!list) return 0;
    int written = 0;
    for (const auto& [name, value] : list->items) {
        if (value.vt == VT_UNKNOWN) continue;
        writer.emplace_back(name, value);
        ++written;
    }
    return written;
}

// XMP is not handed over here: it reaches the file through ExifTool, by the arguments of
// TagCopyArguments. The interoperability directory is replaced as a whole, while the other lists
// are appended to.
bool WriteJpegMetadata(img::MetadataWrite& writer, const METADATA_SET& set, bool) {
    WriteTagList(writer.ifd0, set.ifd0.get());
    WriteTagList(writer.exif, set.exif.get());
    WriteTagList(writer.gps, set.gps.get());
    if (!set.interopIndex.empty()) {
        PROPVARIANT index, version;
        index.vt = VT_LPSTR;
        index.pszVal = set.interopIndex;
        version.vt = VT_BLOB;
        version.caub = {'0', '1', '0', '0'};  // the version of the rules R98 and R03 name
        writer.interop.items = {{TAG_INTEROP_INDEX, index}, {TAG_INTEROP_VERSION, version}};
    }
    WriteIptcList(writer.iptc, set.iptc.get());
    return true;
}

// Both formats take the same directories. A set from PrepareMetadata carries no interoperability
// index for TIFF, because KeepCodingTags returns early for it.
bool WriteTiffMetadata(img::MetadataWrite& writer, const METADATA_SET& set, bool padding) {
    return WriteJpegMetadata(writer, set, padding);
}

// Builds ExifTool's command line for copying maker notes and XMP from `source` to `target`. An
// empty result means there is nothing to copy and ExifTool need not be run. `metadata` is the
// caller's unfiltered set, so the flags have to be applied here. An argument with one dash copies
// a tag, one with two dashes excludes it.
std::vector<std::string> TagCopyArguments(const METADATA_SET& metadata, uint32_t flags, const std::string& source,
                                          const std::string& target) {
    const bool maker_note = metadata.exif && metadata.exif->items.count(TAG_MAKER_NOTE) && !(flags & REMOVE_CAMERA_DATA);
    const bool xmp = metadata.xmp != nullptr;
    if (!maker_note && !xmp) return {};
    std::vector<std::string> a = {"-overwrite_original", "-tagsFromFile", source};
    // ExifTool and other readers tell the layout of many maker notes by make and model, so these
    // travel with them.
    if (maker_note) a.insert(a.end(), {"-EXIF:Make", "-EXIF:Model", "-MakerNotes"});
    if (xmp) {
        a.push_back("-XMP:all");
        // XMP's orientation follows the pixels and EXIF of the new file, not the source's.
        a.push_back("--XMP-tiff:Orientation");
        // The # makes ExifTool take the number as it stands instead of a description: orientation
        // 6 gives "-XMP-tiff:Orientation#=6".
        if (HasXmpOrientation(metadata))
            a.push_back("-XMP-tiff:Orientation#=" + std::to_string(WrittenOrientation(metadata)));
    }
    a.push_back("--photoshop:all");
    // The exclusions repeat for XMP what KeepTagOnSave, KeepIptcItemOnSave and the GPS test do for
    // the other lists. Without them, -XMP:all would bring removed data back into the file. A field
    // added to one side usually needs its counterpart on the other.
    if (flags & REMOVE_CAMERA_DATA) {
        a.push_back("--XMP-photoshop:DateCreated");
        // The camera and capture fields that XMP repeats from EXIF.
        a.insert(a.end(), {"--XMP-tiff:Make", "--XMP-tiff:Model", "--XMP-xmp:CreateDate", "--XMP-exifEX:all",
                           "--XMP-aux:all", "--XMP-exif:Exposure*", "--XMP-exif:FNumber", "--XMP-exif:ISO*",
                           "--XMP-exif:*Value", "--XMP-exif:MeteringMode", "--XMP-exif:LightSource",
                           "--XMP-exif:Flash*", "--XMP-exif:Focal*", "--XMP-exif:DateTime*",
                           "--XMP-exif:SensingMethod", "--XMP-exif:Scene*", "--XMP-exif:CustomRendered",
                           "--XMP-exif:WhiteBalance", "--XMP-exif:DigitalZoomRatio", "--XMP-exif:GainControl",
                           "--XMP-exif:Contrast", "--XMP-exif:Saturation", "--XMP-exif:Sharpness",
                           "--XMP-exif:Subject*", "--XMP-exif:SpectralSensitivity", "--XMP-exif:OECF*",
                           "--XMP-exif:CFAPattern*", "--XMP-exif:DeviceSetting*", "--XMP-exif:ImageUniqueID",
                           "--XMP-exif:FileSource"});
    }
    if (flags & REMOVE_AUTHOR)
        a.insert(a.end(), {"--XMP-dc:Creator", "--XMP-photoshop:AuthorsPosition", "--XMP-photoshop:Credit",
                           "--XMP-dc:Rights", "--XMP-photoshop:CaptionWriter", "--XMP-iptcCore:Creator*",
                           "--XMP-xmpRights:UsageTerms", "--XMP-xmpRights:WebStatement"});
    if (flags & REMOVE_LOCATION) {
        a.insert(a.end(), {"--XMP-photoshop:Country", "--XMP-iptcCore:CountryCode", "--XMP-photoshop:State",
                           "--XMP-photoshop:City", "--XMP-iptcCore:Location"});
        // The position itself and the structured locations.
        a.insert(a.end(), {"--XMP-exif:GPS*", "--XMP-iptcExt:LocationShown*", "--XMP-iptcExt:LocationCreated*"});
    }
    a.push_back(target);
    return a;
}

// Nothing reaches `path` before the final Commit: each failing return after BeginWrite leaves
// without it. `image`, and `pending` if given, must stay valid until the call returns, as a second
// thread reads them too.
ERR_CODE SaveImageFile(const CImageDataInfo& image, const METADATA_SET& metadata, const SAVE_OPTIONS& o,
                       const wchar_t* path, const wchar_t* tagSource, PendingRows* pending) {
    // An unusable temporary folder is thrown as a string literal, not returned as a code, and a
    // handler for std::exception does not catch it.
    if (!UsableTempFolder()) throw "no temp folder";
    if (!path || !*path || !image.IsValid(true)) return ERR_UNKNOWN;
    if (o.colorProfile && !o.colorProfile->IsValid()) return ERR_UNKNOWN;
    // The buffer is not converted to the wanted depth: a 16-bit image with bits16 off is refused,
    // and so is the reverse.
    if ((image.channels != 3 && image.channels != 4) || image.bytes_per_channel != (o.bits16 ? 2 : 1))
        return ERR_UNKNOWN;
    bool known = false;
    for (const GUID& g : kContainerFormats) known = known || g == o.container;
    if (!known) return ERR_FORMAT_NOT_SUPPORTED;
    std::string target;
    if (WideToUtf8(path, target) < 0) return ERR_FILE_ACCESS;
    struct stat st {};
    // A new file passes, since stat fails for it. An existing one has to be writable, which is
    // settled here before any encoding work is done.
    if (stat(target.c_str(), &st) == 0 && access(target.c_str(), W_OK) != 0) return ERR_FILE_ACCESS;
    const ImageProcess::ColorProfile::Profile& srgb = ImageProcess::ColorProfile::GetBuiltinProfile(0);
    const ImageProcess::ColorProfile::Profile& profile = o.colorProfile ? *o.colorProfile : srgb;
    const bool with_metadata = !o.removeAll && (o.container == GUID_ContainerFormatJpeg ||
                                                o.container == GUID_ContainerFormatTiff);
    img::MetadataWrite prepared;
    // The metadata are prepared before the working file is begun, so an impossible resolution or
    // an exception costs no encoding.
    try {
        if (with_metadata && !PrepareMetadata(image, metadata, o, profile, prepared))
            return ERR_WRITE_METADATA;
    } catch (const std::exception&) {
        return ERR_WRITE_METADATA;
    }
    // The new content goes into a working file named in the journal before it exists; an
    // existing file's starts empty, as all of it is written anew.
    FileReplacement output;
    if (!output.BeginWrite(target, GetTempFolderUtf8(), kExifToolTempSuffix)) return ERR_FILE_ACCESS;
    const std::string& working = output.WorkingPath();
    // The thumbnail is made from the same pixels while they are encoded.
    std::future<std::vector<uint8_t>> thumbnail;
    if (o.thumbnail && o.container == GUID_ContainerFormatJpeg &&
        (image.width > THUMBNAIL_SIZE || image.height > THUMBNAIL_SIZE)) {
        // The thread waits for the last row, as scaling needs the whole picture, while Encode goes
        // on strip by strip; PendingRows must therefore bear two waiting threads. Standard
        // exceptions end as an empty thumbnail, because a missing one is no reason to fail the
        // save.
        thumbnail = std::async(std::launch::async, [&image, pending]() -> std::vector<uint8_t> {
            try {
                if (pending && !pending->WaitFor(image.height)) return {};
                return MakeThumbnail(image);
            } catch (const std::exception&) {
                return {};
            }
        });
    }
    const ERR_CODE code = Encode(image, o, working, profile, pending);
    // Collected before the code is tested, so the thread has finished with `image` on the failing
    // path as well.
    if (thumbnail.valid()) prepared.thumbnail = thumbnail.get();
    if (code != ERR_NONE) return code;
    // With removeAll the tag lists in `prepared` are empty, but a thumbnail that was asked for is
    // still written.
    if (with_metadata || !prepared.thumbnail.empty()) {
        if (FAILED(img::WriteFrameMetadata(working, prepared, nullptr, nullptr))) return ERR_WRITE_METADATA;
    }
    // ExifTool works on the working file, after the EXIF is in place and before the commit, so a
    // failed run does not touch the target.
    if (with_metadata && tagSource && *tagSource) {
        std::string source;
        if (WideToUtf8(tagSource, source) < 0) return ERR_WRITE_METADATA;
        // Absolute paths: a name starting with '-' must not read as an option.
        source = platform::AbsolutePath(source);
        const std::vector<std::string> args = TagCopyArguments(metadata, o.removalFlags, source, working);
        // Without its XMP and maker notes the new file would be less than the caller asked
        // for; a source that is no regular file is not handed to ExifTool at all.
        if (!args.empty() && (!IsToolFile(source, R_OK) || !RunExifToolWrite(args))) return ERR_WRITE_METADATA;
    }
    return output.Commit() ? ERR_NONE : ERR_FILE_ACCESS;
}

}  // namespace ImageFile
