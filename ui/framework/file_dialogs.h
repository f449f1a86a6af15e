// The open and save dialogs and the lists of file patterns and extensions, all from one
// fixed table of image formats selected by a mask (bit 1 << index; low eight bits).
#pragma once

#include <string>
#include <vector>

#include "platform/base/win_types.h"

enum : UINT {
    FORMAT_MASK_JPEG = 1,
    FORMAT_MASK_TIFF = 2,
    FORMAT_MASK_HEIF = 4,
    FORMAT_MASK_PNG = 8,
    FORMAT_MASK_BMP = 16,
    FORMAT_MASK_CAMERARAW = 32,
};

// "%s (%s)|%s|" of the format's name and pattern list; index 0-5.
std::wstring FormatFileFilterEntry(int format_index);
// The selected formats' pattern lists in table order, joined and ended by ";".
std::wstring BuildOpenFileFilter(UINT format_mask);
// Every extension of the selected formats, lower case with the dot (".jpg").
void FillExtensionList(std::vector<std::wstring>& list, UINT format_mask);
// An open dialog for one file; false (path emptied) when cancelled.
bool ShowOpenFileDialog(std::wstring& path, UINT format_mask, const wchar_t* initial_folder);
// An open dialog for several files; the number chosen.
int ShowOpenFilesDialog(std::vector<std::wstring>& list, UINT format_mask, const wchar_t* initial_folder);
// A save dialog offering the one format; false (path emptied) when cancelled.
bool ShowSaveFileDialog(std::wstring& path, int format_index, const wchar_t* proposed_name,
                        const wchar_t* initial_folder);
