/*
 * Stores each preset as an XML file whose root tag names its kind and whose "id" element holds its
 * identifier, optionally followed by raw data after the document. Saving builds the tree, lets the
 * derived class add its content and writes it all through an AtomicFileWriter; loading checks tag
 * and identifier before the derived class reads. ScanPresetFolder fills a collection from a folder
 * through LoadFromFile, and the collection owns the presets it lists. WritePresetFileWithId
 * changes only the identifier, working on the file without a preset object.
 */
#include "ui/controls/preset_file.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <cwchar>
#include <functional>

#include "platform/base/file_io.h"
#include "platform/shell/natural_compare.h"
#include "utils/atomic_file.h"
#include "utils/text_functions.h"
#include "utils/xml_file.h"

namespace {

constexpr char kIdElement[] = "id";

std::string Utf8(const std::wstring& text) {
    std::string out;
    WideToUtf8(text, out);
    return out;
}

std::wstring Wide(const std::string& text) {
    std::wstring out;
    Utf8ToWide(text, out);
    return out;
}

bool IsFolder(const std::string& path) {
    struct stat st {};
    return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The root's "id" element gets the identifier's text as its only content.
void SetIdElement(TiXmlElement* root, UniqueID id) {
    TiXmlElement* element = root->FirstChildElement(kIdElement);
    if (!element) {
        TiXmlElement fresh(kIdElement);
        // A missing element is inserted before all other content; an existing one keeps its place
        // and has its content replaced.
        element = root->FirstChild() ? root->InsertBeforeChild(root->FirstChild(), fresh)->ToElement()
                                     : root->InsertEndChild(fresh)->ToElement();
    }
    element->Clear();
    element->LinkEndChild(new TiXmlText(id.ToString()));
}

// Copies what follows the document in the file at source (its first zero byte and every
// byte after it) to the writer, unchanged; nothing for a file without a zero byte.
bool CopyDataAfterDocument(const std::string& source, AtomicFileWriter& writer) {
    // Carried from block to block: blocks before the first zero byte are skipped, the one holding
    // it is written from that byte on, later ones whole. In a 10-byte block with the zero at
    // offset 6, 4 bytes are written.
    bool found = false;
    return platform::ReadFileBlocks(source, [&](const char* data, size_t n) {
        if (!data) return 1;
        if (!found) {
            const char* zero = static_cast<const char*>(memchr(data, 0, n));
            if (!zero) return 1;
            found = true;
            n -= static_cast<size_t>(zero - data);
            data = zero;
        }
        return writer.Write(data, n) ? 1 : -1;
    });
}

// The printed document, then what `after` writes (when given), as the file's new content.
bool WriteDocument(const TiXmlElement& root, const std::string& path, bool overwrite,
                   const std::function<bool(AtomicFileWriter&)>& after = {}) {
    const std::string text = PrintXmlDocument(&root);
    AtomicFileWriter writer;
    // Commit is reached only when opening, the document and the data after it all succeeded, so a
    // failure on the way never commits a partial file.
    return writer.Open(path) && writer.Write(text.data(), text.size()) && (!after || after(writer)) &&
           writer.Commit(overwrite);
}

}  // namespace

// A path that stat can't find counts as not protected, so saving under a new name is not refused
// here.
bool IsWriteProtected(const std::wstring& path) {
    const std::string utf8 = Utf8(path);
    struct stat st {};
    // Without any write bit the user protected it, as rm asks even of root.
    return stat(utf8.c_str(), &st) == 0 && ((st.st_mode & 0222) == 0 || access(utf8.c_str(), W_OK) != 0);
}

std::wstring FileNameOf(const std::wstring& path) {
    const size_t slash = path.rfind(L'/');
    return slash == std::wstring::npos ? path : path.substr(slash + 1);
}

std::wstring FolderOf(const std::wstring& path) {
    const size_t slash = path.rfind(L'/');
    if (slash == std::wstring::npos) return L"";
    // A file directly under the root, such as "/a.xml", has the folder "/" and not an empty
    // string.
    return slash == 0 ? L"/" : path.substr(0, slash);
}

// ---- one preset ----

CAdjustmentPreset::CAdjustmentPreset(const char* tag) : type_tag(tag ? tag : "") { id.Generate(); }

// Takes over the identity too, so both objects then stand for the same preset and file; type_tag
// stays as it was.
void CAdjustmentPreset::Assign(const CAdjustmentPreset& other) {
    id = other.id;
    name = other.name;
    file_path = other.file_path;
}

BOOL CAdjustmentPreset::SaveToFile(const wchar_t* path) {
    if (!path) return FALSE;
    if (IsWriteProtected(path)) return FALSE;
    TiXmlElement root(type_tag);
    SetIdElement(&root, id);
    WriteContent(&root);
    if (!WriteDocument(root, Utf8(path), true,
                       [this](AtomicFileWriter& writer) { return WriteDataAfterDocument(writer); }))
        return FALSE;
    // Set only after a successful write. The name is not derived from the path here, unlike in
    // LoadFromFile.
    file_path = path;
    return TRUE;
}

BOOL CAdjustmentPreset::LoadFromFile(const wchar_t* path, BOOL new_id) {
    const std::unique_ptr<TiXmlElement> root(LoadXmlFromFile(path));
    // A file of another kind is no preset of this one.
    if (!root || root->ValueStr() != type_tag) return FALSE;
    UniqueID read;
    if (new_id) {
        read.Generate();
    } else {
        std::string text;
        // The all-zero identifier is refused because FindIdByName returns it to mean that nothing
        // was found.
        if (!GetElementText(text, root->FirstChildElement(kIdElement)) || !read.FromString(text.c_str()) ||
            read == ZeroUniqueID)
            return FALSE;
    }
    if (!ReadContent(root.get())) return FALSE;
    // The identifier, path and name change only after ReadContent has succeeded, so a failed load
    // leaves these three as they were.
    id = read;
    file_path = path;
    const std::wstring file_name = FileNameOf(file_path);
    // Only the last extension is cut: "Soft.v2.xml" gives "Soft.v2". Without a dot, rfind returns
    // npos and the whole file name is kept.
    name = file_name.substr(0, file_name.rfind(L'.'));
    return TRUE;
}

BOOL CAdjustmentPreset::SaveToFolder(const wchar_t* folder, const wchar_t* extension) {
    if (!folder || !IsFolder(Utf8(folder)) || !extension || extension[0] != L'.') return FALSE;
    const std::wstring file_name = name + extension;
    // The limit counts bytes of UTF-8, not characters, so a name with accented letters reaches it
    // sooner.
    if (Utf8(file_name).size() > NAME_MAX) return FALSE;
    std::wstring path = folder;
    // back() needs a non-empty string, which the IsFolder test above ensures.
    if (path.back() != L'/') path += L'/';
    return SaveToFile((path + file_name).c_str());
}

// ---- the collection ----

void CAdjustmentPresets::RemoveAll() { presets.clear(); }

void CAdjustmentPresets::GetSortedPresets(std::vector<CAdjustmentPreset*>& out) const {
    out.clear();
    // The pointers stay owned by the collection and end with its next RemoveAll or scan.
    for (const auto& [id, preset] : presets) out.push_back(preset.get());
    std::stable_sort(out.begin(), out.end(), [](const CAdjustmentPreset* a, const CAdjustmentPreset* b) {
        return platform::NaturalCompare(a->name, b->name) < 0;
    });
}

// The result refers to a key inside the map or to ZeroUniqueID, so it must be copied if it is to
// outlive the entry.
const UniqueID& CAdjustmentPresets::FindIdByName(const wchar_t* name) const {
    if (!name || !*name) return ZeroUniqueID;
    // Names that differ in letter case are two files here: the exact one comes first.
    for (const auto& [id, preset] : presets)
        if (preset->name == name) return id;
    // With "Soft" and "soft" listed, "soft" was already found above; "SOFT" gets whichever comes
    // first in the map's order.
    for (const auto& [id, preset] : presets)
        if (wcscasecmp(preset->name.c_str(), name) == 0) return id;
    return ZeroUniqueID;
}

CAdjustmentPreset* CAdjustmentPresets::Find(const UniqueID& id) const {
    const auto it = presets.find(id);
    return it == presets.end() ? nullptr : it->second.get();
}

int ScanPresetFolder(CAdjustmentPresets* presets, const wchar_t* folder, const wchar_t* extension) {
    if (!presets) return 0;
    // The old list goes before the arguments are checked, so a missing folder leaves an empty
    // collection. Pointers from an earlier Find are invalid from here on.
    presets->RemoveAll();
    if (!folder || !extension || !*extension) return 0;
    const std::string dir = Utf8(folder);
    const std::string suffix = Utf8(extension);
    DIR* stream = IsFolder(dir) ? opendir(dir.c_str()) : nullptr;
    if (!stream) return 0;
    std::vector<std::wstring> names;
    while (const dirent* entry = readdir(stream)) {
        const std::string file_name = entry->d_name;
        // The leading dot rules out "." and ".." as well as hidden files. The extension is
        // compared with its letter case.
        if (file_name.starts_with('.') || !file_name.ends_with(suffix)) continue;
        names.push_back(Wide(file_name));
    }
    closedir(stream);
    // A fixed order decides which of two files with one identifier is listed.
    std::sort(names.begin(), names.end(),
              [](const std::wstring& a, const std::wstring& b) { return platform::NaturalCompare(a, b) < 0; });
    const std::wstring base = std::wstring(folder) + (std::wstring(folder).ends_with(L'/') ? L"" : L"/");
    int count = 0;
    for (const std::wstring& file_name : names) {
        std::unique_ptr<CAdjustmentPreset> preset = presets->CreateItem();
        // The loader takes regular files only (no folder, FIFO or device).
        if (!preset || !preset->LoadFromFile((base + file_name).c_str(), FALSE)) continue;
        // The first file in natural order keeps the identifier; a later one with the same
        // identifier is neither listed nor counted.
        if (presets->presets.count(preset->id)) continue;
        // Copied out first, so that the key does not depend on the object whose pointer is being
        // moved in the same call.
        const UniqueID id = preset->id;
        presets->presets.emplace(id, std::move(preset));
        ++count;
    }
    return count;
}

bool WritePresetFileWithId(const wchar_t* source, const wchar_t* target, const UniqueID& id, bool overwrite) {
    if (!target) return false;
    const std::unique_ptr<TiXmlElement> root(LoadXmlFromFile(source));
    if (!root) return false;
    // The root's tag is not compared with any type, so this works for presets of any kind.
    SetIdElement(root.get(), id);
    const std::string source_path = Utf8(source);
    return WriteDocument(*root, Utf8(target), overwrite,
                         [&](AtomicFileWriter& writer) { return CopyDataAfterDocument(source_path, writer); });
}
