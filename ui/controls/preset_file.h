// The common base of batch, metadata and watermark presets: one XML file per preset,
// whose root element is named by the kind's type tag and whose first child "id" holds the
// preset's identifier; the kind's own elements follow. The preset's name is its file
// title and is not stored inside the file. A collection holds the presets of one folder,
// keyed by identifier; the all-zero identifier means "no preset".
#pragma once

#include <tinyxml.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/base/win_types.h"
#include "utils/atomic_file.h"
#include "utils/unique_id.h"

class CAdjustmentPreset {
public:
    UniqueID id;             // a fresh identifier at construction
    std::wstring name;       // the file title: the file name without folder and last extension
    std::wstring file_path;  // the file last saved to or loaded from
    std::string type_tag;    // name of the root element

    explicit CAdjustmentPreset(const char* type_tag);
    virtual ~CAdjustmentPreset() = default;

    // Copies id, name and file path (not the type tag); kinds add their content.
    virtual void Assign(const CAdjustmentPreset& other);
    // Writes the file: complete in a temporary file, then put in place of an existing one,
    // which is never touched when the new one cannot be written. FALSE for a null path,
    // an existing file we may not write (write-protected) and any write failure.
    virtual BOOL SaveToFile(const wchar_t* path);
    // Reads the file: FALSE for a file that cannot be read or parsed, a root other than
    // the type tag, and a content the kind refuses. new_id gives the preset a fresh
    // identifier whatever the file holds; otherwise the file's "id" must be a valid,
    // non-zero identifier. On success name and file path follow the file.
    virtual BOOL LoadFromFile(const wchar_t* path, BOOL new_id);
    // Appends the kind's own elements under the root.
    virtual void WriteContent(TiXmlElement* root) = 0;
    // Reads the kind's own elements; FALSE refuses the file.
    virtual BOOL ReadContent(TiXmlElement* root) = 0;
    // Data a kind keeps after its document, which readers of the document never see; it
    // must begin with a zero byte. Nothing by default; false fails the save.
    virtual bool WriteDataAfterDocument(AtomicFileWriter& /*writer*/) { return true; }

    // SaveToFile of folder + "/" + name + extension. FALSE when the folder is not an
    // existing folder, the extension does not begin with '.', or the file name is longer
    // than a file name may be (255 bytes).
    BOOL SaveToFolder(const wchar_t* folder, const wchar_t* extension);
};

class CAdjustmentPresets {
public:
    // Ordered by the 16 identifier bytes as unsigned bytes; owns the presets.
    std::map<UniqueID, std::unique_ptr<CAdjustmentPreset>> presets;

    virtual ~CAdjustmentPresets() = default;
    // A new, empty preset of the collection's kind with a fresh identifier.
    virtual std::unique_ptr<CAdjustmentPreset> CreateItem() = 0;

    void RemoveAll();
    // Every preset, ascending by the file browser's logical name order.
    void GetSortedPresets(std::vector<CAdjustmentPreset*>& out) const;
    // The identifier of the preset of that name: the one named exactly so, else the first
    // in identifier order whose name differs only in letter case; the all-zero identifier
    // when there is none or the name is null or empty.
    const UniqueID& FindIdByName(const wchar_t* name) const;
    CAdjustmentPreset* Find(const UniqueID& id) const;
};

// Reloads the collection from the files of the folder whose names end in the extension
// (exact letter case; hidden files and anything but regular files are left out), in
// logical name order. Files that do not load are skipped, as is a file whose identifier
// an earlier file has. Returns the number of presets taken.
int ScanPresetFolder(CAdjustmentPresets* presets, const wchar_t* folder, const wchar_t* extension);

// Writes the preset file at source to target with its "id" element holding id (added as
// the root's first child when missing); the rest of the document is kept, and so is,
// byte for byte, whatever the source carries after its document's zero byte. The target
// appears only complete; with overwrite false an existing target is never replaced.
// FALSE when the source does not load or the target cannot be written.
bool WritePresetFileWithId(const wchar_t* source, const wchar_t* target, const UniqueID& id, bool overwrite);

// An existing file that has no write bit or that we may not write: the user keeps it.
bool IsWriteProtected(const std::wstring& path);
// The file name part of a path, and the folder part (no trailing '/').
std::wstring FileNameOf(const std::wstring& path);
std::wstring FolderOf(const std::wstring& path);
