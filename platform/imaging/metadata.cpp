/*
 * Moves picture metadata between image files and PROPVARIANT-based structures, with exiv2 handling
 * the file formats. Reading parses a memory buffer and spreads it over four tag directories, a
 * list of named IPTC entries and a tree of XMP nodes; writing opens a file by path, merges the
 * given values into what it holds and saves it. EXIF numbers cross the boundary as little-endian
 * bytes, and wide texts hold one code point per element. Both directions share the IPTC name
 * table, the special text tags and a one-time library setup that has to run before other exiv2
 * calls. Exceptions thrown while a file is parsed or saved come out as false, an empty result or
 * E_FAIL.
 */
#include "platform/imaging/metadata.h"

#include <exiv2/exiv2.hpp>

#include <algorithm>
#include <cstring>
#include <mutex>

namespace platform::imaging {

namespace {

// The XMP toolkit inside exiv2 needs one lock for all threads, and exiv2's
// own messages are not ours to print.
std::mutex g_xmp_mutex;

// The toolkit calls this with lock true before its guarded work and false after it; `data` is the
// pointer given at registration, here &g_xmp_mutex. The mutex is not recursive, so code that
// already holds it must not call into the toolkit.
void LockXmp(void* data, bool lock) {
    auto* m = static_cast<std::mutex*>(data);
    if (lock)
        m->lock();
    else
        m->unlock();
}

// Each public function that opens an image calls this first. call_once makes concurrent first
// calls wait until the setup is complete, so no thread parses XMP before the lock is registered.
// The log level is set for the whole process.
void InitExiv2() {
    static std::once_flag once;
    std::call_once(once, [] {
        Exiv2::LogMsg::setLevel(Exiv2::LogMsg::mute);
        Exiv2::XmpParser::initialize(LockXmp, &g_xmp_mutex);
    });
}

// Tags that point at other directories: structure, not values.
bool IsPointerTag(uint16_t tag) { return tag == 34665 || tag == 34853 || tag == 40965; }

constexpr uint16_t kUserComment = 37510;
// These tags carry 16-bit text inside a byte-typed entry, so their type alone would make them look
// like a list of numbers; reading and writing both test the tag before they go by type.
bool IsXpTextTag(uint16_t tag) { return tag >= 0x9C9B && tag <= 0x9C9F; }

// Stops at the first zero unit or when fewer than two bytes are left, so an odd last byte is
// ignored. wchar_t has to be wide enough for a whole code point, since a surrogate pair becomes
// one element.
std::wstring FromUcs2(const uint8_t* p, size_t bytes, bool big_endian) {
    std::wstring text;
    for (size_t i = 0; i + 1 < bytes; i += 2) {
        const uint32_t u = big_endian ? (uint32_t(p[i]) << 8) | p[i + 1] : (uint32_t(p[i + 1]) << 8) | p[i];
        if (u == 0) break;
        // Surrogate pairs merge into one code point.
        if (u >= 0xD800 && u < 0xDC00 && i + 3 < bytes) {
            const uint32_t lo = big_endian ? (uint32_t(p[i + 2]) << 8) | p[i + 3]
                                           : (uint32_t(p[i + 3]) << 8) | p[i + 2];
            if (lo >= 0xDC00 && lo < 0xE000) {
                // For D83D DE00: 0x3D << 10 is 0xF400, plus 0x200 is 0xF600, plus 0x10000 gives
                // U+1F600.
                text.push_back(static_cast<wchar_t>(0x10000 + ((u - 0xD800) << 10) + (lo - 0xDC00)));
                // Skips the low surrogate; the loop's own step of 2 skips the high one.
                i += 2;
                continue;
            }
        }
        // Ordinary units land here, and so does a surrogate without its partner, which is kept as
        // it is.
        text.push_back(static_cast<wchar_t>(u));
    }
    return text;
}

// UTF-8 to code points; a byte that does not start a valid sequence becomes U+FFFD.
std::wstring FromUtf8(const std::string& s) {
    std::wstring out;
    const size_t n = s.size();
    for (size_t i = 0; i < n; ++i) {
        const auto c = static_cast<uint8_t>(s[i]);
        // `extra` is the number of continuation bytes the lead byte announces. C0, C1, F5 and
        // above, and stray continuation bytes get 0 and are replaced two lines below.
        int extra = c >= 0xF0 && c < 0xF5 ? 3 : c >= 0xE0 && c < 0xF0 ? 2 : c >= 0xC2 && c < 0xE0 ? 1 : 0;
        uint32_t cp = extra == 3 ? c & 7u : extra == 2 ? c & 15u : extra == 1 ? c & 31u : c;
        if (c >= 0x80 && extra == 0) cp = 0xFFFD;
        // The bounds test comes first and guards the loop after it, which would otherwise read
        // past the end of a truncated sequence.
        bool ok = i + extra < n;
        for (int k = 1; ok && k <= extra; ++k) ok = (static_cast<uint8_t>(s[i + k]) & 0xC0) == 0x80;
        // Only the lead byte is consumed on failure, so the bytes after it are examined again on
        // their own: a text ending in E2 82 gives two U+FFFD.
        if (extra && !ok) {
            cp = 0xFFFD;
        } else {
            // Each continuation byte adds six bits: C3 A9 starts with cp = 3, and (3 << 6) | 0x29
            // gives 0xE9.
            for (int k = 1; k <= extra; ++k) cp = (cp << 6) | (static_cast<uint8_t>(s[i + k]) & 0x3Fu);
            i += extra;
        }
        out.push_back(static_cast<wchar_t>(cp));
    }
    return out;
}

// The inverse of FromUtf8 for valid text. The length follows from the size of the code point:
// U+20AC is below 0x10000 and becomes the three bytes E2 82 AC. Values above 0x10FFFF have no
// UTF-8 form and are replaced by U+FFFD.
std::string ToUtf8(const std::wstring& w) {
    std::string out;
    for (wchar_t wc : w) {
        auto c = static_cast<uint32_t>(wc);
        if (c > 0x10FFFF) c = 0xFFFD;
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
        } else if (c < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (c >> 6)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else if (c < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (c >> 12)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (c >> 18)));
            out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
    }
    return out;
}

// FromUtf8 marks broken bytes with U+FFFD, but the text may also contain that character itself.
// The second test looks for its own encoding, EF BF BD, so that such a text is not mistaken for
// Latin-1.
bool IsUtf8(const std::string& s) {
    const std::wstring w = FromUtf8(s);
    return w.find(L'\xFFFD') == std::wstring::npos || s.find("\xEF\xBF\xBD") != std::string::npos;
}

std::string Latin1ToUtf8(const std::string& s) {
    std::wstring w;
    // A Latin-1 byte is its own code point. The cast through uint8_t matters where char is signed:
    // 0xE9 would otherwise widen to a negative number and end up as U+FFFD.
    for (char c : s) w.push_back(static_cast<wchar_t>(static_cast<uint8_t>(c)));
    return ToUtf8(w);
}

// ASCII values: up to the first NUL (a value may carry several strings, the
// first is the one readers show).
std::string AsciiText(const uint8_t* p, size_t n) {
    size_t len = 0;
    while (len < n && p[len] != 0) ++len;
    std::string s(reinterpret_cast<const char*>(p), len);
    // Bytes that are not valid UTF-8 are taken as Latin-1, so an accented letter stored as one
    // byte survives instead of turning into U+FFFD.
    return IsUtf8(s) ? s : Latin1ToUtf8(s);
}

// UserComment: an 8-byte character code, then the text.
bool UserCommentText(const uint8_t* p, size_t n, bool big_endian, std::wstring* text) {
    // False, here and for an unlisted character code, tells ToPropVariant to keep the whole entry,
    // code included, as a blob, so nothing is lost.
    if (n < 8) return false;
    const std::string code(reinterpret_cast<const char*>(p), 8);
    const uint8_t* t = p + 8;
    const size_t len = n - 8;
    if (code == std::string("UNICODE\0", 8)) {
        *text = FromUcs2(t, len, big_endian);
    } else if (code == std::string("ASCII\0\0\0", 8) || code == std::string(8, '\0')) {
        *text = FromUtf8(AsciiText(t, len));
    } else {
        return false;
    }
    while (!text->empty() && (text->back() == L' ' || text->back() == 0)) text->pop_back();
    return true;
}

// memcpy because `p` need not be aligned for T. The bytes are taken in the host's order, so the
// little-endian input gives the right numbers only on a little-endian host.
template <class T>
T Read(const uint8_t* p) {
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// Numbers of kind `t` read from little-endian bytes: one into `scalar`, several
// into `list` as VT_VECTOR | t.
template <class T>
void PutNumbers(PROPVARIANT* v, VARTYPE t, const uint8_t* p, size_t count, T& scalar, std::vector<T>& list) {
    // The caller guarantees that `p` holds `count` elements of T. Signed kinds share the unsigned
    // member of the same width, bit for bit: a signed short of -1 is stored as 0xFFFF in uiVal,
    // and only `vt` tells the two apart.
    if (count == 1) {
        v->vt = t;
        scalar = Read<T>(p);
        return;
    }
    v->vt = VT_VECTOR | t;
    for (size_t i = 0; i < count; ++i) list.push_back(Read<T>(p + sizeof(T) * i));
}

// The value of one EXIF entry as the system holds it; false for kinds it has
// no form for.
bool ToPropVariant(uint16_t tag, Exiv2::TypeId type, const uint8_t* p, size_t bytes, size_t count,
                   PROPVARIANT* v) {
    // The tag decides before the type here and for the XP texts below: by type alone these entries
    // would come out as a blob or a number list rather than as text.
    if (tag == kUserComment) {
        std::wstring text;
        if (UserCommentText(p, bytes, false, &text)) {
            v->vt = VT_LPWSTR;
            v->pwszVal = text;
        } else {
            v->vt = VT_BLOB;
            v->caub.assign(p, p + bytes);
        }
        return true;
    }
    if (IsXpTextTag(tag) && (type == Exiv2::unsignedByte || type == Exiv2::undefined)) {
        v->vt = VT_LPWSTR;
        v->pwszVal = FromUcs2(p, bytes, false);
        return true;
    }
    switch (type) {
        case Exiv2::asciiString:
            v->vt = VT_LPSTR;
            v->pszVal = AsciiText(p, bytes);
            return true;
        case Exiv2::undefined:
            v->vt = VT_BLOB;
            v->caub.assign(p, p + bytes);
            return true;
        case Exiv2::unsignedByte:
        case Exiv2::signedByte:
            PutNumbers(v, type == Exiv2::unsignedByte ? VT_UI1 : VT_I1, p, count, v->bVal, v->caub);
            return true;
        case Exiv2::unsignedShort:
        case Exiv2::signedShort:
            PutNumbers(v, type == Exiv2::unsignedShort ? VT_UI2 : VT_I2, p, count, v->uiVal, v->caui);
            return true;
        case Exiv2::unsignedLong:
        case Exiv2::signedLong:
        case Exiv2::tiffIfd:
            PutNumbers(v, type == Exiv2::signedLong ? VT_I4 : VT_UI4, p, count, v->ulVal, v->caul);
            return true;
        // For 1/100 the bytes 01 00 00 00 64 00 00 00 read as one 64-bit number give
        // 0x0000006400000001. ToExifValue puts the same eight bytes back.
        case Exiv2::unsignedRational:
        case Exiv2::signedRational:
            // Numerator then denominator, little-endian: the numerator lands in the low half.
            PutNumbers(v, type == Exiv2::unsignedRational ? VT_UI8 : VT_I8, p, count, v->uhVal, v->cauh);
            return true;
        case Exiv2::tiffFloat:
            PutNumbers(v, VT_R4, p, count, v->fltVal, v->caflt);
            return true;
        case Exiv2::tiffDouble:
            PutNumbers(v, VT_R8, p, count, v->dblVal, v->cadbl);
            return true;
        default:
            return false;
    }
}

// Datasets of the application record with the names that serve as their keys in
// FrameMetadata::iptc. The table is searched in both directions and the first match wins, so
// numbers and names must each stay unique. Changing a name changes the key callers look entries up
// by.
constexpr struct {
    uint16_t dataset;
    const char* name;
} kIptcNames[] = {
    {0, "Record Version"},
    {3, "Object Type Reference"},
    {4, "Object Attribute Reference"},
    {5, "Object Name"},
    {7, "Edit Status"},
    {8, "Editorial Update"},
    {10, "Urgency"},
    {12, "Subject Reference"},
    {15, "Category"},
    {20, "Supplemental Category"},
    {22, "Fixture Identifier"},
    {25, "Keywords"},
    {26, "Content Location Code"},
    {27, "Content Location Name"},
    {30, "Release Date"},
    {35, "Release Time"},
    {37, "Expiration Date"},
    {38, "Expiration Time"},
    {40, "Special Instructions"},
    {42, "Action Advised"},
    {45, "Reference Service"},
    {47, "Reference Date"},
    {50, "Reference Number"},
    {55, "Date Created"},
    {60, "Time Created"},
    {62, "Digital Creation Date"},
    {63, "Digital Creation Time"},
    {65, "Originating Program"},
    {70, "Program Version"},
    {75, "Object Cycle"},
    {80, "By-line"},
    {85, "By-line Title"},
    {90, "City"},
    {92, "Sub-location"},
    {95, "Province/State"},
    {100, "Country/Primary Location Code"},
    {101, "Country/Primary Location Name"},
    {103, "Original Transmission Reference"},
    {105, "Headline"},
    {110, "Credit"},
    {115, "Source"},
    {116, "Copyright Notice"},
    {118, "Contact"},
    {120, "Caption"},
    {122, "Writer/Editor"},
    {130, "Image Type"},
    {131, "Image Orientation"},
    {135, "Language Identifier"},
};

// The WIC name of an application-record dataset, null for one without.
const char* IptcTableName(uint16_t dataset) {
    for (const auto& e : kIptcNames)
        if (e.dataset == dataset) return e.name;
    return nullptr;
}

// The directory of an exiv2 group, made on first use; null for groups that
// are not read (thumbnail, maker notes, sub-images).
MetadataDirectory* DirectoryOf(const std::string& group, FrameMetadata* out) {
    std::optional<MetadataDirectory>* dir = group == "Image"     ? &out->ifd0
                                            : group == "Photo"   ? &out->exif
                                            : group == "GPSInfo" ? &out->gps
                                            : group == "Iop"     ? &out->interop
                                                                 : nullptr;
    // The result points into `out`. An unlisted group gives null before anything is created, so it
    // leaves no trace.
    if (!dir) return nullptr;
    // The directory stays unset until an entry of its group turns up, which lets a reader tell an
    // absent directory from one that is there.
    if (!*dir) dir->emplace();
    return &**dir;
}

// Pointer tags are dropped before DirectoryOf is asked, so they do not create a directory by
// themselves. An entry whose type has no PROPVARIANT form is dropped after that, so its directory
// can exist and be empty.
void ReadExif(const Exiv2::ExifData& data, FrameMetadata* out) {
    std::vector<uint8_t> bytes;
    for (const Exiv2::Exifdatum& d : data) {
        const uint16_t tag = d.tag();
        if (IsPointerTag(tag)) continue;
        MetadataDirectory* dir = DirectoryOf(d.groupName(), out);
        if (!dir) continue;
        const long size = d.size();
        if (size <= 0) continue;
        bytes.assign(static_cast<size_t>(size), 0);
        // exiv2 converts from the file's own byte order here, so the code behind it needs to know
        // only little-endian.
        d.copy(bytes.data(), Exiv2::littleEndian);
        PROPVARIANT v;
        if (ToPropVariant(tag, d.typeId(), bytes.data(), bytes.size(), static_cast<size_t>(d.count()), &v))
            dir->items.emplace_back(tag, std::move(v));
    }
}

constexpr uint16_t kEnvelopeRecord = 1;
constexpr uint16_t kApplicationRecord = 2;
constexpr uint16_t kCharacterSet = 90;  // envelope record

// Each occurrence of a dataset joins its name's entry: a repeated one (Keywords,
// By-line ...) becomes a vector that keeps all its values.
void AddIptcValue(const std::string& name, PROPVARIANT v, FrameMetadata* out) {
    auto same = std::find_if(out->iptc.begin(), out->iptc.end(), [&](const auto& e) { return e.first == name; });
    if (same == out->iptc.end()) {
        out->iptc.emplace_back(name, std::move(v));
        return;
    }
    // The second occurrence first turns the single text into a one-element list, then is appended
    // like later ones: Keywords "a" followed by "b" ends as a vector of both, in file order. A
    // value is appended only if its kind matches the list's, so a repeated number leaves the first
    // one in place.
    PROPVARIANT& list = same->second;
    if (list.vt == VT_LPWSTR) {
        list.calpwstr = {std::move(list.pwszVal)};
        // A moved-from string has an unspecified content, so it is cleared explicitly; the list is
        // now the only holder of the text.
        list.pwszVal.clear();
        list.vt = VT_VECTOR | VT_LPWSTR;
    } else if (list.vt == VT_LPSTR) {
        list.calpstr = {std::move(list.pszVal)};
        list.pszVal.clear();
        list.vt = VT_VECTOR | VT_LPSTR;
    }
    if (list.vt == (VT_VECTOR | VT_LPWSTR) && v.vt == VT_LPWSTR) list.calpwstr.push_back(std::move(v.pwszVal));
    if (list.vt == (VT_VECTOR | VT_LPSTR) && v.vt == VT_LPSTR) list.calpstr.push_back(std::move(v.pszVal));
}

// Takes two passes, because the character set in the envelope record governs how texts of other
// records are read. Named datasets become wide text or a number; the others keep their raw bytes
// under a "record:dataset" key, which lets SetIptc write the same bytes back.
void ReadIptc(const Exiv2::IptcData& data, FrameMetadata* out) {
    bool utf8 = false;
    for (const Exiv2::Iptcdatum& d : data)
        if (d.record() == kEnvelopeRecord && d.tag() == kCharacterSet)
            utf8 = d.toString().find("\x1b%G") != std::string::npos;
    std::vector<uint8_t> bytes;
    for (const Exiv2::Iptcdatum& d : data) {
        const std::string name = IptcDatasetName(d.record(), d.tag());
        const bool named = d.record() == kApplicationRecord && IptcTableName(d.tag());
        PROPVARIANT v;
        if (named && d.typeId() == Exiv2::unsignedShort) {
            v.vt = VT_UI2;
            v.uiVal = static_cast<uint16_t>(d.toLong(0));
            AddIptcValue(name, std::move(v), out);
            continue;
        }
        bytes.assign(static_cast<size_t>(std::max(0L, d.size())), 0);
        if (!bytes.empty()) d.copy(bytes.data(), Exiv2::bigEndian);
        std::string s(bytes.begin(), bytes.end());
        if (named) {
            // Text that is valid UTF-8 is taken as such even without the mark. The Latin-1 reading
            // applies only when the mark is missing and the bytes do not decode; in a marked file
            // broken bytes become U+FFFD instead.
            if (!utf8 && !IsUtf8(s)) s = Latin1ToUtf8(s);
            v.vt = VT_LPWSTR;
            v.pwszVal = FromUtf8(s);
        } else {
            v.vt = VT_LPSTR;
            v.pszVal = std::move(s);
        }
        AddIptcValue(name, std::move(v), out);
    }
}

// XMP: exiv2 keys "Xmp.<prefix>.<path>", the path of segments "Prop",
// "Prop[2]", "ns:Field" joined by '/'.
XmpNode* Child(XmpNode& parent, const std::wstring& name, uint32_t kind) {
    // Finds the child by name or appends it, so properties that share a path prefix meet in one
    // node. `kind` counts only for a new node; an existing one keeps its own.
    for (XmpNode& c : parent.children)
        if (c.name == name) return &c;
    XmpNode node;
    node.kind = kind;
    node.name = name;
    parent.children.push_back(std::move(node));
    return &parent.children.back();
}

uint32_t ArrayKind(Exiv2::TypeId type) {
    if (type == Exiv2::xmpSeq) return kXmpSeq;
    if (type == Exiv2::xmpAlt || type == Exiv2::langAlt) return kXmpAlt;
    return kXmpBag;
}

// Counts from 0, while indices in XMP paths count from 1: "Prop[2]" becomes "/{ulong=1}" below
// "Prop".
std::wstring Index(size_t i) { return L"/{ulong=" + std::to_wstring(i) + L"}"; }

// Walks from the root along the datum's path, creating the nodes it lacks, then fills in the last
// one. Prefix "xmpMM" with path "History[1]/stEvt:action" gives "/xmpMM:History", "/{ulong=0}" and
// "/stEvt:action". Kinds given on the way are provisional: the datum of an array or struct itself
// sets the final kind, whether it comes before or after its members.
void AddXmpDatum(const Exiv2::Xmpdatum& d, XmpNode& root) {
    const std::string prefix = d.groupName();
    const std::string path = d.tagName();
    XmpNode* node = &root;
    size_t start = 0;
    bool first = true;
    while (start <= path.size()) {
        const size_t slash = path.find('/', start);
        std::string segment = path.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        const bool last = slash == std::string::npos;
        if (segment.empty() || segment[0] == '?') return;  // qualifiers are not shown
        size_t index = 0;
        const size_t bracket = segment.find('[');
        if (bracket != std::string::npos) {
            // strtoul stops at the closing bracket. Index 0 stands for "no index", which works
            // because XMP counts from 1.
            index = static_cast<size_t>(std::strtoul(segment.c_str() + bracket + 1, nullptr, 10));
            segment.resize(bracket);
        }
        // Only the first segment takes the group's prefix; the later ones carry a namespace of
        // their own, as in "stEvt:action".
        const std::wstring name = FromUtf8("/" + (first ? prefix + ":" : std::string()) + segment);
        first = false;
        if (index > 0) {
            XmpNode* array = Child(*node, name, kXmpBag);
            node = Child(*array, Index(index - 1), kXmpStruct);
        } else {
            node = Child(*node, name, kXmpStruct);
        }
        if (last) break;
        start = slash + 1;
    }
    const Exiv2::TypeId type = d.typeId();
    if (type == Exiv2::langAlt) {
        node->kind = kXmpAlt;
        // Items are numbered in the order of exiv2's map. The language codes are not stored in the
        // tree, only the texts.
        const auto* alt = dynamic_cast<const Exiv2::LangAltValue*>(&d.value());
        size_t i = 0;
        if (alt)
            for (const auto& [lang, text] : alt->value_) {
                XmpNode* item = Child(*node, Index(i++), kXmpValue);
                item->value.vt = VT_LPWSTR;
                item->value.pwszVal = FromUtf8(text);
            }
    } else if (type == Exiv2::xmpBag || type == Exiv2::xmpSeq || type == Exiv2::xmpAlt) {
        node->kind = ArrayKind(type);
        for (long i = 0; i < d.count(); ++i) {
            XmpNode* item = Child(*node, Index(static_cast<size_t>(i)), kXmpValue);
            item->value.vt = VT_LPWSTR;
            item->value.pwszVal = FromUtf8(d.toString(i));
        }
    } else {
        // Structs, and arrays whose members are datums of their own, arrive as a text value with a
        // flag. Only the kind is taken from them, as their members come through separate calls.
        const auto* text = dynamic_cast<const Exiv2::XmpValue*>(&d.value());
        if (text && text->xmpStruct() == Exiv2::XmpValue::xsStruct) {
            node->kind = kXmpStruct;
        } else if (text && text->xmpArrayType() != Exiv2::XmpValue::xaNone) {
            node->kind = text->xmpArrayType() == Exiv2::XmpValue::xaSeq ? kXmpSeq
                         : text->xmpArrayType() == Exiv2::XmpValue::xaAlt ? kXmpAlt
                                                                          : kXmpBag;
        } else {
            node->kind = kXmpValue;
            node->value.vt = VT_LPWSTR;
            node->value.pwszVal = FromUtf8(d.toString());
        }
    }
}

}  // namespace

// A linear search; the first entry wins if a tag occurs twice. The pointer refers into `items`, so
// it holds only as long as that list is not changed.
const PROPVARIANT* MetadataDirectory::Find(uint16_t tag) const {
    for (const auto& [t, v] : items)
        if (t == tag) return &v;
    return nullptr;
}

// The inverse of IptcDatasetOf: record 2, dataset 25 gives "Keywords", while record 1, dataset 90,
// being outside the table, gives "1:90".
std::string IptcDatasetName(uint16_t record, uint16_t dataset) {
    if (record == kApplicationRecord)
        if (const char* name = IptcTableName(dataset)) return name;
    return std::to_string(record) + ":" + std::to_string(dataset);
}

// Accepts a table name or "record:dataset" in decimal and leaves the outputs untouched when it
// returns false.
bool IptcDatasetOf(const std::string& name, uint16_t* record, uint16_t* dataset) {
    for (const auto& e : kIptcNames)
        if (name == e.name) {
            *record = kApplicationRecord;
            *dataset = e.dataset;
            return true;
        }
    const size_t colon = name.find(':');
    // Requires one to three characters on each side of the colon, so the numbers stay at 999 or
    // below and cannot overflow while they are summed up.
    if (colon == std::string::npos || colon == 0 || colon > 3 || name.size() - colon - 1 > 3 ||
        name.size() == colon + 1)
        return false;
    unsigned numbers[2] = {0, 0};
    for (size_t i = 0; i < name.size(); ++i) {
        if (i == colon) continue;
        if (name[i] < '0' || name[i] > '9') return false;
        // The comparison picks the number: digits before the colon go to numbers[0], those after
        // it to numbers[1]. "1:90" gives 1 and 90. A second colon fails the digit test above.
        unsigned& n = numbers[i > colon];
        n = n * 10 + static_cast<unsigned>(name[i] - '0');
    }
    // Record and dataset numbers are one byte each in the IPTC format.
    if (numbers[0] == 0 || numbers[0] > 255 || numbers[1] > 255) return false;
    // A dataset of the table goes by its name alone, so that one dataset has one entry.
    if (numbers[0] == kApplicationRecord && IptcTableName(static_cast<uint16_t>(numbers[1]))) return false;
    *record = static_cast<uint16_t>(numbers[0]);
    *dataset = static_cast<uint16_t>(numbers[1]);
    return true;
}

bool ReadFrameMetadata(const uint8_t* data, uint64_t size, FrameMetadata* out) {
    // The upper bound keeps the cast to long below valid where long has 32 bits.
    if (!out || !data || size == 0 || size > 0x7FFFFFFF) return false;
    InitExiv2();
    *out = FrameMetadata();
    try {
        auto image = Exiv2::ImageFactory::open(data, static_cast<long>(size));
        if (!image.get()) return false;
        image->readMetadata();
        const int type = image->imageType();
        // A TIFF file is itself built from such directories, so it counts as having the block even
        // when no entry was found; other formats need at least one.
        out->exif_block = type == Exiv2::ImageType::tiff || !image->exifData().empty();
        ReadExif(image->exifData(), out);
        out->iptc_block = !image->iptcData().empty();
        ReadIptc(image->iptcData(), out);
        // `xmp` stays null for a picture without XMP, so callers have to test it before use.
        if (!image->xmpData().empty()) {
            out->xmp = std::make_unique<XmpNode>();
            for (const Exiv2::Xmpdatum& d : image->xmpData()) AddXmpDatum(d, *out->xmp);
        }
        return true;
    } catch (const std::exception&) {
        *out = FrameMetadata();
        return false;
    }
}

// Gives the embedded thumbnail's bytes only if it is a JPEG. No thumbnail, one of another format,
// and a parse error all give an empty vector, so a caller cannot tell them apart.
std::vector<uint8_t> ReadExifThumbnail(const uint8_t* data, uint64_t size) {
    if (!data || size == 0 || size > 0x7FFFFFFF) return {};
    InitExiv2();
    try {
        auto image = Exiv2::ImageFactory::open(data, static_cast<long>(size));
        if (!image.get()) return {};
        image->readMetadata();
        Exiv2::ExifThumbC thumb(image->exifData());
        if (std::string(thumb.mimeType()) != "image/jpeg") return {};
        const Exiv2::DataBuf buf = thumb.copy();
        if (buf.size_ <= 0) return {};
        return std::vector<uint8_t>(buf.pData_, buf.pData_ + buf.size_);
    } catch (const std::exception&) {
        return {};
    }
}

namespace {

// An exiv2 value for a PROPVARIANT under `tag`; null for kinds without a TIFF form.
Exiv2::Value::AutoPtr ToExifValue(uint16_t tag, const PROPVARIANT& v) {
    // Collects the value's bytes in little-endian order, as the read at the end expects; numbers
    // are copied straight from memory, which again presumes a little-endian host.
    std::vector<uint8_t> b;
    Exiv2::TypeId type = Exiv2::invalidTypeId;
    const auto put = [&b](const void* p, size_t n) {
        b.insert(b.end(), static_cast<const uint8_t*>(p), static_cast<const uint8_t*>(p) + n);
    };
    const bool vector = (v.vt & VT_VECTOR) != 0;
    switch (v.vt & ~VT_VECTOR) {
        case VT_UI1:
        case VT_I1:
            type = (v.vt & ~VT_VECTOR) == VT_UI1 ? Exiv2::unsignedByte : Exiv2::signedByte;
            if (vector) b = v.caub;
            else put(&v.bVal, 1);
            break;
        case VT_BLOB:
            type = Exiv2::undefined;
            b = v.caub;
            break;
        case VT_UI2:
        case VT_I2:
            type = (v.vt & ~VT_VECTOR) == VT_UI2 ? Exiv2::unsignedShort : Exiv2::signedShort;
            if (vector) put(v.caui.data(), v.caui.size() * 2);
            else put(&v.uiVal, 2);
            break;
        case VT_UI4:
        case VT_I4:
        case VT_UINT:
        case VT_INT:
            type = ((v.vt & ~VT_VECTOR) == VT_I4 || v.vt == VT_INT) ? Exiv2::signedLong : Exiv2::unsignedLong;
            if (vector) put(v.caul.data(), v.caul.size() * 4);
            else put(&v.ulVal, 4);
            break;
        case VT_UI8:
        case VT_I8:
            type = (v.vt & ~VT_VECTOR) == VT_UI8 ? Exiv2::unsignedRational : Exiv2::signedRational;
            if (vector) put(v.cauh.data(), v.cauh.size() * 8);
            else put(&v.uhVal, 8);
            break;
        case VT_R4:
            type = Exiv2::tiffFloat;
            if (vector) put(v.caflt.data(), v.caflt.size() * 4);
            else put(&v.fltVal, 4);
            break;
        case VT_R8:
            type = Exiv2::tiffDouble;
            if (vector) put(v.cadbl.data(), v.cadbl.size() * 8);
            else put(&v.dblVal, 8);
            break;
        case VT_LPSTR:
            type = Exiv2::asciiString;
            // The terminating NUL goes along, since a TIFF ASCII value includes it in its count.
            // It also means that an empty text still yields a value.
            put(v.pszVal.c_str(), v.pszVal.size() + 1);
            break;
        case VT_LPWSTR:
            if (tag == kUserComment) {
                const std::wstring& t = v.pwszVal;
                // Pure ASCII text takes one byte per character; anything else takes 16-bit units
                // under the other character code. UserCommentText recognises both codes when the
                // file is read again.
                const bool ascii = std::all_of(t.begin(), t.end(), [](wchar_t c) { return c < 0x80; });
                if (ascii) {
                    put("ASCII\0\0\0", 8);
                    for (wchar_t c : t) b.push_back(static_cast<uint8_t>(c));
                } else {
                    put("UNICODE\0", 8);
                    for (wchar_t c : t) {
                        const auto u = static_cast<uint32_t>(c);
                        if (u >= 0x10000) {
                            // The reverse of the merge in FromUcs2: U+1F600 gives s = 0xF600,
                            // whose upper part 0x3D makes D83D and whose lower part 0x200 makes
                            // DE00.
                            const uint32_t s = u - 0x10000;
                            const uint16_t pair[2] = {static_cast<uint16_t>(0xD800 + (s >> 10)),
                                                      static_cast<uint16_t>(0xDC00 + (s & 0x3FF))};
                            put(pair, 4);
                        } else {
                            const auto unit = static_cast<uint16_t>(u);
                            put(&unit, 2);
                        }
                    }
                }
                type = Exiv2::undefined;
            } else if (IsXpTextTag(tag)) {
                for (wchar_t c : v.pwszVal) {
                    // These tags are written one unit per character without surrogate pairs, so a
                    // code point above 0xFFFF is replaced by U+FFFD.
                    const auto unit = static_cast<uint16_t>(static_cast<uint32_t>(c) < 0x10000 ? c : 0xFFFD);
                    put(&unit, 2);
                }
                // Two zero bytes make the 16-bit terminator at which FromUcs2 stops.
                b.push_back(0);
                b.push_back(0);
                type = Exiv2::unsignedByte;
            } else {
                const std::string s = ToUtf8(v.pwszVal);
                put(s.c_str(), s.size() + 1);
                type = Exiv2::asciiString;
            }
            break;
        default:
            return Exiv2::Value::AutoPtr();
    }
    // An empty blob or number list has nothing to store; the caller counts it as skipped, like a
    // kind without a TIFF form.
    if (b.empty()) return Exiv2::Value::AutoPtr();
    Exiv2::Value::AutoPtr value = Exiv2::Value::create(type);
    // A big-endian file converts on write; exiv2 takes the bytes in this order.
    if (value->read(b.data(), static_cast<long>(b.size()), Exiv2::littleEndian) != 0) return Exiv2::Value::AutoPtr();
    return value;
}

void SetDirectory(Exiv2::ExifData& data, const char* group, const MetadataDirectory& dir, int* skipped) {
    for (const auto& [tag, v] : dir.items) {
        Exiv2::Value::AutoPtr value = ToExifValue(tag, v);
        if (!value.get()) {
            ++*skipped;
            continue;
        }
        const Exiv2::ExifKey key(tag, group);
        auto it = data.findKey(key);
        // add() does not look for duplicates, so the old entry has to go first, or the file would
        // carry the tag twice. A value that could not be converted never gets this far and leaves
        // the old entry alone.
        if (it != data.end()) data.erase(it);
        data.add(key, value.get());
    }
}

// The values of one IPTC entry, one per occurrence of its dataset; texts in UTF-8,
// or the stored bytes for a dataset outside the name table.
std::vector<std::string> IptcValues(const PROPVARIANT& v) {
    // An empty result means that the kind has no text form or that the list is empty, and SetIptc
    // counts the entry as skipped. Numbers are not handled here; SetIptc deals with VT_UI2 itself.
    switch (v.vt) {
        case VT_LPSTR: return {v.pszVal};
        case VT_VECTOR | VT_LPSTR: return v.calpstr;
        case VT_LPWSTR: return {ToUtf8(v.pwszVal)};
        case VT_BLOB: return {std::string(v.caub.begin(), v.caub.end())};
        case VT_VECTOR | VT_LPWSTR: {
            std::vector<std::string> texts;
            for (const std::wstring& text : v.calpwstr) texts.push_back(ToUtf8(text));
            return texts;
        }
        default: return {};
    }
}

void SetIptc(Exiv2::IptcData& data, const std::vector<std::pair<std::string, PROPVARIANT>>& items,
             int* skipped) {
    // Datasets go in their numbers' order, as IPTC asks (exiv2 orders the records only).
    struct Dataset {
        uint16_t record, tag;
        // Points into `items`, which must stay unchanged until the loop below is done; sorting
        // moves only these small records, not the values.
        const PROPVARIANT* value;
    };
    std::vector<Dataset> datasets;
    for (const auto& [name, v] : items) {
        uint16_t record = 0, tag = 0;
        if (IptcDatasetOf(name, &record, &tag)) datasets.push_back({record, tag, &v});
        else ++*skipped;
    }
    // The sort is stable so that entries with equal numbers keep the caller's order.
    std::stable_sort(datasets.begin(), datasets.end(), [](const Dataset& a, const Dataset& b) {
        return a.record != b.record ? a.record < b.record : a.tag < b.tag;
    });
    // The texts go as UTF-8, so the character set, where the file names one or a text
    // needs one, is UTF-8 whatever it was.
    bool mark_utf8 = false;
    for (const Dataset& dataset : datasets) {
        const uint16_t record = dataset.record, tag = dataset.tag;
        const PROPVARIANT& v = *dataset.value;
        if (record == kEnvelopeRecord && tag == kCharacterSet) {
            // Only the entry's presence counts, not its value; the set itself is written once,
            // after the loop.
            mark_utf8 = true;
            continue;
        }
        const Exiv2::IptcKey key(tag, record);
        if (v.vt == VT_UI2) {
            Exiv2::Value::AutoPtr value = Exiv2::Value::create(Exiv2::unsignedShort);
            // The number goes through decimal text, which exiv2's unsigned short value parses
            // back.
            if (value->read(std::to_string(v.uiVal)) != 0) ++*skipped;
            else data.add(key, value.get());
            continue;
        }
        const std::vector<std::string> values = IptcValues(v);
        if (values.empty()) {
            ++*skipped;
            continue;
        }
        const bool text = record == kApplicationRecord && IptcTableName(tag);
        for (const std::string& bytes : values) {
            const auto* p = reinterpret_cast<const Exiv2::byte*>(bytes.data());
            const auto size = static_cast<long>(bytes.size());
            // A dataset without a name goes back as the bytes it held.
            Exiv2::Value::AutoPtr value = Exiv2::Value::create(text ? Exiv2::IptcDataSets::dataSetType(tag, record)
                                                                    : Exiv2::undefined);
            if (value->read(p, size, Exiv2::bigEndian) != 0) {
                // Some datasets have a stricter type, such as a date, that refuses text it cannot
                // parse. Storing it as a plain string keeps the text instead of dropping it.
                value = Exiv2::Value::create(Exiv2::string);
                if (value->read(p, size, Exiv2::bigEndian) != 0) {
                    ++*skipped;
                    continue;
                }
            }
            // A byte with the high bit set means the text goes beyond ASCII. Plain ASCII reads the
            // same either way and needs no mark.
            if (text) mark_utf8 = mark_utf8 || std::any_of(bytes.begin(), bytes.end(), [](char c) { return c & 0x80; });
            data.add(key, value.get());
        }
    }
    if (mark_utf8) data["Iptc.Envelope.CharacterSet"] = std::string("\x1b%G");
}

}  // namespace

// Reads the file's metadata before changing it, so entries that are not replaced stay. Values
// without a suitable form are counted in `skipped` and do not fail the call; on an exception the
// count covers what was dropped up to then. Both output pointers may be null.
HRESULT WriteFrameMetadata(const std::string& path, const MetadataWrite& metadata, int* skipped,
                           std::string* error) {
    InitExiv2();
    int dropped = 0;
    try {
        auto image = Exiv2::ImageFactory::open(path);
        if (!image.get()) return E_FAIL;
        image->readMetadata();
        // A reference into the image, so the edits below, the thumbnail's included, reach the file
        // through writeMetadata and not before.
        Exiv2::ExifData& exif = image->exifData();
        SetDirectory(exif, "Image", metadata.ifd0, &dropped);
        SetDirectory(exif, "Photo", metadata.exif, &dropped);
        SetDirectory(exif, "GPSInfo", metadata.gps, &dropped);
        SetDirectory(exif, "Iop", metadata.interop, &dropped);
        if (!metadata.iptc.empty()) SetIptc(image->iptcData(), metadata.iptc, &dropped);
        if (!metadata.thumbnail.empty()) {
            Exiv2::ExifThumb thumb(exif);
            thumb.setJpegThumbnail(metadata.thumbnail.data(), static_cast<long>(metadata.thumbnail.size()));
        }
        // The first point at which the file on disk is touched; a failure before it leaves the
        // file as it was.
        image->writeMetadata();
    } catch (const std::exception& e) {
        if (error) *error = e.what();
        if (skipped) *skipped = dropped;
        return E_FAIL;
    }
    if (skipped) *skipped = dropped;
    return S_OK;
}

// Changes the orientation in place and leaves the other metadata as read. False means that the
// file could not be opened, parsed or written.
bool SetOrientationTag(const std::string& path, uint16_t value) {
    InitExiv2();
    try {
        auto image = Exiv2::ImageFactory::open(path);
        if (!image.get()) return false;
        image->readMetadata();
        image->exifData()["Exif.Image.Orientation"] = value;
        // The XMP copy is updated only where the file already has one, so that the two do not
        // contradict each other; none is added otherwise.
        Exiv2::XmpData& xmp = image->xmpData();
        if (xmp.findKey(Exiv2::XmpKey("Xmp.tiff.Orientation")) != xmp.end())
            xmp["Xmp.tiff.Orientation"] = std::to_string(value);
        image->writeMetadata();
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

}  // namespace platform::imaging
