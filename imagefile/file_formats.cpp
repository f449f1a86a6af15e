/*
 * Classifies image files by name and pixel formats by GUID, using fixed tables. Name checks work
 * on the text after the last dot: the raw test extracts it through GetFileExtension, while the
 * container lookup expects a caller to pass it already cut out. Both pixel-format queries go
 * through AcceptedFormat, so a format outside the accepted set gets the same answer as an unknown
 * one. The last-write time is the one query here that opens the file.
 */
#include "imagefile/file_formats.h"

#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cwchar>
#include <cwctype>

#include "platform/base/file_io.h"
#include "platform/base/file_time.h"
#include "platform/imaging/pixel_format.h"
#include "utils/text_functions.h"

namespace ImageFile {

using namespace platform::imaging;

const GUID kContainerFormats[5] = {
    GUID_ContainerFormatBmp, GUID_ContainerFormatJpeg, GUID_ContainerFormatPng,
    GUID_ContainerFormatTiff, GUID_ContainerFormatHeif,
};

// Membership here is what makes AcceptedFormat admit a format. The size is repeated in the header,
// so both change together; too few entries would leave zeroed GUIDs at the end.
const GUID kPixelFormats[25] = {
    GUID_WICPixelFormat1bppIndexed,  GUID_WICPixelFormat2bppIndexed,
    GUID_WICPixelFormat4bppIndexed,  GUID_WICPixelFormat8bppIndexed,
    GUID_WICPixelFormatBlackWhite,   GUID_WICPixelFormat2bppGray,
    GUID_WICPixelFormat4bppGray,     GUID_WICPixelFormat8bppGray,
    GUID_WICPixelFormat16bppGray,    GUID_WICPixelFormat24bppBGR,
    GUID_WICPixelFormat24bppRGB,     GUID_WICPixelFormat32bppRGBA,
    GUID_WICPixelFormat32bppPRGBA,   GUID_WICPixelFormat32bppBGR,
    GUID_WICPixelFormat32bppBGRA,    GUID_WICPixelFormat32bppPBGRA,
    GUID_WICPixelFormat32bppGrayFloat, GUID_WICPixelFormat48bppRGB,
    GUID_WICPixelFormat48bppBGR,     GUID_WICPixelFormat64bppRGBA,
    GUID_WICPixelFormat64bppPRGBA,   GUID_WICPixelFormat64bppBGRA,
    GUID_WICPixelFormat64bppPBGRA,   GUID_WICPixelFormat128bppRGBAFloat,
    GUID_WICPixelFormat128bppPRGBAFloat,
};

namespace {

struct ExtensionFormat {
    const wchar_t* extension;
    GUID container;
};

// Entries need 3 or 4 characters, since GetContainerFormatFromExtension rejects other lengths
// before it searches.
constexpr ExtensionFormat kExtensionFormats[] = {
    {L"bmp", GUID_ContainerFormatBmp},   {L"dib", GUID_ContainerFormatBmp},
    {L"jpg", GUID_ContainerFormatJpeg},  {L"jpeg", GUID_ContainerFormatJpeg},
    {L"jpe", GUID_ContainerFormatJpeg},  {L"jfif", GUID_ContainerFormatJpeg},
    {L"png", GUID_ContainerFormatPng},   {L"tif", GUID_ContainerFormatTiff},
    {L"tiff", GUID_ContainerFormatTiff}, {L"heic", GUID_ContainerFormatHeif},
    {L"heif", GUID_ContainerFormatHeif}, {L"hif", GUID_ContainerFormatHeif},
};

// The raw extensions, each behind a "." (one text, searched as a whole name).
constexpr wchar_t kRawExtensions[] =
    L".3fr.arw.cr2.cr3.crw.dcr.dng.erf.kdc.mef.mos.mrw.nef.nrw.orf.pef.raf.raw.rw2.sr2.srw";

// The facts of a pixel format the loaders accept (the table and 96bppRGBFloat).
const PixelFormatInfo* AcceptedFormat(const GUID& format) {
    // This format is accepted without being in kPixelFormats, so code that walks the table does
    // not meet it.
    if (format == GUID_WICPixelFormat96bppRGBFloat) return FindPixelFormat(format);
    for (const GUID& entry : kPixelFormats)
        if (entry == format) return FindPixelFormat(format);
    return nullptr;
}

}  // namespace

size_t GetFileExtension(const wchar_t* path, std::wstring& extension) {
    // Clearing comes first, so each early return leaves an empty result. It also means `path` must
    // not point into `extension`.
    extension.clear();
    if (path == nullptr) return 0;
    const std::wstring text(path);
    const size_t dot = text.rfind(L'.');
    if (dot == std::wstring::npos) return 0;
    std::wstring tail = text.substr(dot + 1);
    if (tail.size() > 8 && tail.find_first_of(L"\\/:*?\"<>|") != std::wstring::npos) return 0;
    // IsRawFileName depends on this lowering, because its search is case-sensitive.
    for (wchar_t& c : tail) c = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c)));
    extension.swap(tail);
    return extension.size();
}

GUID GetContainerFormatFromExtension(const wchar_t* extension) {
    if (extension == nullptr) return GUID{};
    const size_t length = std::wstring(extension).size();
    if (length < 3 || length > 4) return GUID{};
    for (const ExtensionFormat& entry : kExtensionFormats)
        if (wcscasecmp(extension, entry.extension) == 0) return entry.container;
    return GUID{};
}

bool IsRawFileName(const wchar_t* path) {
    if (path == nullptr || *path == 0) return false;
    std::wstring extension;
    if (GetFileExtension(path, extension) <= 2) return false;
    // The added dot closes the last name, so "srw" can match too. With dots on both sides only
    // whole names match: "cr2" is found as ".cr2.", while "raw2" is not.
    const std::wstring names = std::wstring(kRawExtensions) + L".";
    return names.find(L"." + extension + L".") != std::wstring::npos;
}

unsigned GetPixelFormatBits(const GUID& pixelFormat) {
    const PixelFormatInfo* info = AcceptedFormat(pixelFormat);
    return info ? info->bits_per_pixel : 0;
}

int GetPixelFormatChannelOrder(const GUID& pixelFormat) {
    const PixelFormatInfo* info = AcceptedFormat(pixelFormat);
    // The null test must come first, as it covers formats AcceptedFormat refused. Grey and palette
    // samples have no red or blue to order.
    if (!info || info->gray || info->type == SampleType::Index) return -1;
    return info->rgb_order ? 0 : 1;
}

bool GetFileLastWriteTime(FILETIME& time, const wchar_t* path) {
    if (path == nullptr) return false;
    std::string utf8;
    if (WideToUtf8(path, utf8) < 0) return false;
    struct stat info {};
    // The open fills `info` as well, so the descriptor can be closed at once and the time taken
    // from the copy. `time` is written only on success.
    const int fd = platform::OpenRegularFile(utf8, O_RDONLY, &info);
    if (fd < 0) return false;
    close(fd);
    uint64_t ticks = 0;
    if (!platform::TimespecToFileTime(info.st_mtim, ticks)) return false;
    time = platform::UInt64ToFileTime(ticks);
    return true;
}

}  // namespace ImageFile
