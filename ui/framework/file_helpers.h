// Files as the user interface and the application share them: the text of a file
// result code, whole files written and read back, image buffers saved as PNG, folders
// listed and created, input methods kept off a window tree, and text reduced to
// letters and digits. Paths are the system's wide strings ('/' separated).
#pragma once

#include <string>
#include <vector>

#include "imageprocess/image_buffer.h"
#include "platform/base/win_types.h"

class CWnd;

// The dictionary text of an image-file result code (the reading flag matters for code 2
// only); empty for 0.
std::wstring GetFileErrorText(int code, bool reading);
// Writes exactly size bytes as the file's whole content; a failure leaves no partial
// file and an existing file as it was. False for null data, size 0 or a null path.
bool WriteFileMapped(const void* data, uint32_t size, const wchar_t* path);
// Reads a file of exactly size bytes (opened for reading and writing, so a read-only
// file is refused); another size gives false with the buffer untouched.
bool ReadWholeFile(void* buffer, int32_t size, const wchar_t* path);
// Saves an 8-bit image of 3 or 4 channels as PNG (alpha kept); false for other images.
bool SaveImageAsPng(const CImageDataInfo& image, const wchar_t* path);
// The same PNG file's bytes, in memory; any thread.
bool EncodeImageAsPng(const CImageDataInfo& image, std::vector<uint8_t>& png);
// Takes the input method off the window (and its descendants), leaving edits alone.
void DisableImeForWndTree(CWnd* wnd, bool with_descendants);
// Appends the paths of the folder's regular files (not hidden; links to them count; no
// FIFOs, sockets or devices) whose lower-case extension is in the list (any file for an
// empty list); with sub-folders (not linked ones), the files of
// each folder before those of its sub-folders. The folder ends with '/'.
void ScanFolder(const std::wstring& folder, const std::vector<std::wstring>& extensions,
                std::vector<std::wstring>& found, bool with_subfolders);
// Creates a folder and every missing folder above it.
bool CreateFolderPath(const wchar_t* path);
// Creates the folder a file path lies in.
bool CreateParentFolder(const wchar_t* path);
bool CreateFolderTree(const std::wstring& path);
// Removes every character that is not an ASCII digit or letter.
void KeepAlphanumeric(std::wstring& text);
