/*
 * Fills an image record from a decoded frame. ReadFrameInfo settles the colour profile first, then
 * the resolution, then reads the metadata of JPEG, TIFF and HEIF containers, takes compression,
 * resolution and unit from the tags and has the display texts built. The two frame readers clear
 * the set before filling it and share ReadDirectories and ReadXmp; they differ in the root name of
 * the XMP tree. Lists that would be empty are left null, so later code needs to test only the
 * pointer.
 */
#include "imagefile/metadata_read.h"

#include <cwctype>

#include "imagefile/exif_tags.h"
#include "imagefile/file_formats.h"
#include "imageprocess/builtin_profiles.h"
#include "utils/text_functions.h"

namespace ImageFile {

namespace {

namespace img = platform::imaging;

// Stands in for IFD0 when a frame has an EXIF block but no main directory; it is static, so
// pointers to it stay valid.
const img::MetadataDirectory kEmptyDirectory;

bool OnlyBlanks(const std::wstring& text) {
    for (wchar_t c : text)
        if (!std::iswspace(static_cast<wint_t>(c))) return false;
    return true;
}

// UserComment in the form the lists keep; false when it is not kept.
bool NormaliseUserComment(PROPVARIANT& value) {
    if (value.vt == VT_LPWSTR || value.vt == VT_BLOB) return true;
    const std::string* text = nullptr;
    // A vector counts only with two or more entries; a single-entry vector is dropped like any
    // other unsupported type.
    if (value.vt == VT_LPSTR) text = &value.pszVal;
    else if (value.vt == (VT_VECTOR | VT_LPSTR) && value.calpstr.size() >= 2) text = &value.calpstr.back();
    if (!text) return false;
    std::wstring wide;
    AnsiToWide(text->c_str(), wide);
    if (wide.empty() || OnlyBlanks(wide)) return false;
    // The text pointer refers into value, so the wide copy must be complete before value is
    // replaced.
    PROPVARIANT replaced;
    replaced.vt = VT_LPWSTR;
    replaced.pwszVal = std::move(wide);
    value = std::move(replaced);
    return true;
}

void TraceBlock(const char* routine, img::MetadataFormat format, size_t count) {
    std::string name;
    GetMetadataFormatName(format, name);
    DebugTrace("[ImageFile::%s] Metadata Block ID: %s\n", routine, name.c_str());
    DebugTrace("[ImageFile::%s] %s's item count is %u\n", routine, name.c_str(), static_cast<unsigned>(count));
}

void ReadDirectories(const img::FrameMetadata& m, const char* routine, METADATA_SET& set) {
    if (!m.exif_block) return;
    TraceBlock(routine, img::MetadataFormat::Ifd, m.ifd0 ? m.ifd0->items.size() : 0);
    // With the empty directory ReadTagList returns null, so ifd0 stays null rather than becoming
    // an empty list.
    set.ifd0 = ReadTagList(m.ifd0 ? &*m.ifd0 : &kEmptyDirectory);
    if (m.exif) {
        set.exif = ReadTagList(&*m.exif);
        ReadInteropIndex(m, set);
    }
    if (m.gps) set.gps = ReadTagList(&*m.gps);
}

void ReadXmp(const img::FrameMetadata& m, const wchar_t* root, METADATA_SET& set) {
    if (!m.xmp) return;
    auto item = std::make_unique<METADATA_XMP_ITEM>();
    item->kind = XMP_ITEM_ROOT;
    item->name = root;
    ReadXmpTree(*m.xmp, *item);
    set.xmp = std::move(item);
}

// The unsigned rational of a tag as a number; 0 for a denominator of 0, so the
// default resolution applies.
double RationalValue(const PROPVARIANT& v) {
    // The numerator is in the low 32 bits and the denominator in the high 32: low 300 and high 1
    // give 300.0.
    const auto num = static_cast<uint32_t>(v.uhVal);
    const auto den = static_cast<uint32_t>(v.uhVal >> 32);
    if (den == 0) return 0.0;
    return static_cast<double>(num) / den;
}

const PROPVARIANT* Find(const std::unique_ptr<METADATA_ITEMS<unsigned short>>& list, unsigned short tag) {
    if (!list) return nullptr;
    const auto it = list->items.find(tag);
    // The pointer leads into the list's map and is valid only while that entry exists.
    return it == list->items.end() ? nullptr : &it->second;
}

unsigned UnsignedOf(const PROPVARIANT& v) {
    switch (v.vt) {
        case VT_UI1: return v.bVal;
        case VT_UI2: return v.uiVal;
        case VT_UI4: return v.ulVal;
        // Marks a value of another type; it equals none of the codes the callers compare with.
        default: return 0xFFFFFFFFu;
    }
}

}  // namespace

std::unique_ptr<METADATA_ITEMS<unsigned short>> ReadTagList(const img::MetadataDirectory* reader) {
    if (!reader) return nullptr;
    auto list = std::make_unique<METADATA_ITEMS<unsigned short>>();
    for (const auto& [tag, source] : reader->items) {
        // Skipping these keeps the rule that a numeric list holds no VT_UNKNOWN.
        if (source.vt == VT_UNKNOWN) continue;
        // Works on a copy, because the comment may be rewritten and the frame's own metadata must
        // stay as it is.
        PROPVARIANT value = source;
        if (tag == TAG_USER_COMMENT && !NormaliseUserComment(value)) continue;
        list->items[tag] = std::move(value);
    }
    // A list held by a METADATA_SET is never empty, so null stands for nothing found.
    if (list->items.empty()) return nullptr;
    return list;
}

std::unique_ptr<METADATA_ITEMS<std::string>> ReadIptcList(
    const std::vector<std::pair<std::string, PROPVARIANT>>* reader) {
    if (!reader) return nullptr;
    auto list = std::make_unique<METADATA_ITEMS<std::string>>();
    for (const auto& [name, value] : *reader)
        if (value.vt != VT_UNKNOWN) list->items[name] = value;
    if (list->items.empty()) return nullptr;
    return list;
}

// Recurses once per container level and appends to the item's children without clearing them, so
// the caller passes a fresh item. Each child is complete, with its own subtree, before it is moved
// into its parent.
void ReadXmpTree(const img::XmpNode& reader, METADATA_XMP_ITEM& item) {
    for (const img::XmpNode& node : reader.children) {
        METADATA_XMP_ITEM child;
        child.name = node.name;
        if (node.kind == img::kXmpValue) {
            child.kind = XMP_ITEM_VALUE;
            child.value = node.value;
        } else {
            // Containers: struct, bag, alt, seq keep the numbers the record uses.
            child.kind = node.kind;
            ReadXmpTree(node, child);
        }
        item.children.push_back(std::move(child));
    }
}

void ReadInteropIndex(const img::FrameMetadata& metadata, METADATA_SET& set) {
    if (!metadata.interop) return;
    const PROPVARIANT* v = metadata.interop->Find(1);
    // Any other type leaves interopIndex as it was, which is empty after the readers' Clear.
    if (v && v->vt == VT_LPSTR) set.interopIndex = v->pszVal;
}

const char* GetMetadataFormatName(img::MetadataFormat format, std::string& name) {
    switch (format) {
        case img::MetadataFormat::Ifd: name = "IFD"; break;
        case img::MetadataFormat::Exif: name = "EXIF"; break;
        case img::MetadataFormat::Gps: name = "GPS"; break;
        case img::MetadataFormat::Interop: name = "INTEROP"; break;
        case img::MetadataFormat::Iptc: name = "IPTC"; break;
        case img::MetadataFormat::Xmp: name = "XMP"; break;
    }
    return name.c_str();
}

bool GetIfdMetadataReader(const Frame* frame, const img::MetadataDirectory** reader) {
    if (!reader) return false;
    *reader = nullptr;
    if (!frame) return false;
    const img::FrameMetadata* m = frame->Metadata();
    if (!m || !m->exif_block) return false;
    *reader = m->ifd0 ? &*m->ifd0 : &kEmptyDirectory;
    return true;
}

bool ReadMetadataFromJpegFrame(const Frame* frame, METADATA_SET& set) {
    set.Clear();
    if (!frame) return false;
    // A structure the metadata reader cannot parse is an error, not an empty set.
    const img::FrameMetadata* m = frame->Metadata();
    if (!m) return false;
    ReadDirectories(*m, "ReadMetadataFromJpegFrame", set);
    if (m->iptc_block) {
        TraceBlock("ReadMetadataFromJpegFrame", img::MetadataFormat::Iptc, m->iptc.size());
        set.iptc = ReadIptcList(&m->iptc);
    }
    ReadXmp(*m, L"/xmp", set);
    return true;
}

bool ReadMetadataFromTiffFrame(const Frame* frame, METADATA_SET& set) {
    set.Clear();
    if (!frame) return false;
    const img::FrameMetadata* m = frame->Metadata();
    if (!m) return false;
    ReadDirectories(*m, "ReadMetadataFromTiffFrame", set);
    if (m->iptc_block) set.iptc = ReadIptcList(&m->iptc);
    ReadXmp(*m, L"/ifd/xmp", set);
    return true;
}

bool HoldsRecordTags(const GUID& container) {
    return container == GUID_ContainerFormatJpeg || container == GUID_ContainerFormatTiff ||
           container == GUID_ContainerFormatHeif;
}

void ReadFrameProfile(const Frame* frame, const GUID& container, ImageProcess::ColorProfile::Profile& profile) {
    using ImageProcess::ColorProfile::GetBuiltinProfile;
    profile.Close();
    if (!frame) return;
    const auto& contexts = frame->ColorContexts();
    if (!contexts.empty() && contexts[0]->Type() == img::kColorContextProfile) {
        uint32_t size = 0;
        // The first call, without a buffer, only asks for the size; the second fetches the bytes
        // into a buffer of that size. If either fails, the profile stays closed and the EXIF step
        // below gets its turn.
        if (SUCCEEDED(contexts[0]->GetProfileBytes(0, nullptr, &size)) && size > 0) {
            std::vector<uint8_t> icc(size);
            if (SUCCEEDED(contexts[0]->GetProfileBytes(size, icc.data(), &size)))
                profile.OpenFromMemory(icc.data(), size);
        }
    }
    const img::FrameMetadata* m = frame->Metadata();
    if (!profile.IsValid() && HoldsRecordTags(container) && m && m->exif_block && m->exif) {
        if (const PROPVARIANT* v = m->exif->Find(TAG_COLOR_SPACE); v && v->vt != VT_UNKNOWN) {
            const unsigned space = UnsignedOf(*v);
            const PROPVARIANT* index = m->interop ? m->interop->Find(1) : nullptr;
            const bool r03 = index && index->vt == VT_LPSTR && index->pszVal == "R03";
            // ColorSpace 2 selects built-in profile 1 directly, while 0xFFFF does so only when the
            // interoperability index is R03. So 0xFFFF with R98, or a value that is not an
            // unsigned number, gives profile 0.
            const bool adobe = space == 2 || (space == 0xFFFF && r03);
            profile.CopyFrom(GetBuiltinProfile(adobe ? 1 : 0));
        }
    }
    if (!profile.IsValid()) profile.CopyFrom(GetBuiltinProfile(0));
}

bool IMAGE_FILE_DATA::ReadFrameInfo(IMAGE_FILE_DATA& record, const Frame* frame,
                                    const platform::imaging::BitmapSource* bitmap) {
    // The caller must have set both formats already; otherwise the record is returned untouched.
    if (record.containerFormat == GUID{} || record.pixelFormat == GUID{} || !frame) return false;
    ReadFrameProfile(frame, record.containerFormat, record.colorProfile);
    // The larger of the two axes is taken, and a negative figure becomes 0; the resolution tags
    // below can still replace it.
    if (bitmap) record.resolution = std::max(0.0, std::max(bitmap->DpiX(), bitmap->DpiY()));

    const GUID& c = record.containerFormat;
    const bool tiff = c == GUID_ContainerFormatTiff;
    if (HoldsRecordTags(c)) {
        // HEIF goes through the TIFF reader, so its XMP root is also named /ifd/xmp.
        const bool read = c == GUID_ContainerFormatJpeg ? ReadMetadataFromJpegFrame(frame, record.metadata)
                                                        : ReadMetadataFromTiffFrame(frame, record.metadata);
        // A metadata block the reader cannot parse is not a damaged photo: the record
        // goes on without the metadata and says so.
        if (!read) record.metadataIncomplete = true;
        METADATA_SET& set = record.metadata;
        // The orientation is set to 1, the EXIF value for upright, whatever the file held. A
        // record without IFD0 does not get one just for this.
        if (set.ifd0) {
            PROPVARIANT upright;
            upright.vt = VT_UI2;
            upright.uiVal = 1;
            set.ifd0->items[TAG_ORIENTATION] = upright;
        }
        // Codes other than these three leave tiffCompression as it was, and so does every
        // container but TIFF.
        if (const PROPVARIANT* v = Find(set.ifd0, TAG_COMPRESSION); v && tiff) {
            const unsigned code = UnsignedOf(*v);
            if (code == 1) record.tiffCompression = TIFF_COMPRESSION_NONE;
            if (code == 5) record.tiffCompression = TIFF_COMPRESSION_LZW;
            if (code == 8) record.tiffCompression = TIFF_COMPRESSION_ZIP;
        }
        // Both tags write the same field, so Y decides when both are present: X 300/1 and Y 240/1
        // give 240.
        for (unsigned short tag : {TAG_X_RESOLUTION, TAG_Y_RESOLUTION})
            if (const PROPVARIANT* v = Find(set.ifd0, tag); v && v->vt == VT_UI8)
                record.resolution = RationalValue(*v);
        // Only 3 means centimetres and every other value counts as inches; without the tag the
        // record's unit is kept.
        if (const PROPVARIANT* v = Find(set.ifd0, TAG_RESOLUTION_UNIT))
            record.resolutionUnit = UnsignedOf(*v) == 3 ? RESOLUTION_UNIT_CM : RESOLUTION_UNIT_INCH;
        // Must come after the steps above, since the texts use the metadata, the profile's name,
        // the resolution and its unit.
        BuildMetadataDisplayTexts(record);
    }
    // The negated test also catches NaN, which a plain comparison with <= 0 would let through.
    if (!(record.resolution > 0.0)) record.resolution = 96.0;
    return true;
}

}  // namespace ImageFile
