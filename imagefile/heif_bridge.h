// HEIF and HEIC files through libheif (libde265 decodes the HEVC data): recognising the
// files, owning libheif's objects, decoding an image handle into a 3-channel buffer and
// turning the file's colour description into an ICC profile. The record's loaders
// (IMAGE_FILE_DATA::LoadHeifImage, LoadHeifPreview, ReadHeifInfo) build on these.
// Every call owns its libheif objects, so calls may run on several threads at once.
#pragma once

#include <libheif/heif.h>

#include <cstdint>
#include <memory>

#include "imageprocess/color_profile.h"
#include "imageprocess/image_buffer.h"

namespace platform::imaging {
class InputStream;
}

namespace ImageFile {

// Owner of one libheif object (null when empty); each derived class releases it with the
// matching libheif function.
template <class T>
class HeifAutoPtr {
public:
    HeifAutoPtr() = default;
    HeifAutoPtr(const HeifAutoPtr&) = delete;
    HeifAutoPtr& operator=(const HeifAutoPtr&) = delete;
    virtual ~HeifAutoPtr() = default;

    T* get() const { return ptr_; }
    // For libheif's output arguments; the object must be empty.
    T** receive() { return &ptr_; }
    explicit operator bool() const { return ptr_ != nullptr; }

protected:
    T* ptr_ = nullptr;
};

class HeifContext : public HeifAutoPtr<heif_context> {
public:
    HeifContext() { ptr_ = heif_context_alloc(); }
    ~HeifContext() override { heif_context_free(ptr_); }

    // The file's bytes, which libheif reads where they lie; released after the context.
    std::shared_ptr<platform::imaging::InputStream> bytes;
};

class HeifImageHandle : public HeifAutoPtr<heif_image_handle> {
public:
    ~HeifImageHandle() override { heif_image_handle_release(ptr_); }
};

class HeifImage : public HeifAutoPtr<heif_image> {
public:
    ~HeifImage() override { heif_image_release(ptr_); }
};

class HeifDecodeOptions : public HeifAutoPtr<heif_decoding_options> {
public:
    HeifDecodeOptions() { ptr_ = heif_decoding_options_alloc(); }
    ~HeifDecodeOptions() override { heif_decoding_options_free(ptr_); }
};

class HeifNCLXProfile : public HeifAutoPtr<heif_color_profile_nclx> {
public:
    ~HeifNCLXProfile() override { heif_nclx_color_profile_free(ptr_); }
};

// The file's first 12 bytes hold "ftyp" at 4..7 and a major brand of heic, heix, mif1
// or avif.
bool IsHeifFile(const wchar_t* path);

// Reads the file into `context` and takes its primary image: 0, or 5 when either fails.
// Only a regular file is read: a FIFO, a device or a folder under the name is refused
// at once, never waited on.
int OpenHeifFile(const wchar_t* path, HeifContext& context, HeifImageHandle& primary);

// Decodes the handle as planar RGB 4:4:4 (its rotation, mirroring and crop applied) into
// `image`: 3 channels blue first, 1 byte per channel for 8-bit data, else 2 with the
// samples widened to 16 bits by bit replication. No alpha. Results: 0; 1 null handle;
// 5 a size or depth below 1, or the decode failed; 4 a depth other than 8, 10 or 12 or
// a result that is not planar RGB; 9 the buffer cannot be made (also an image too large
// for the system's buffers, refused before anything is decoded).
int HeifDecodeImageHandle(const heif_image_handle* handle, CImageDataInfo& image);

// The handle's ICC profile, or one built from its nclx description (with the HDR flag set
// for the PQ and HLG transfer characteristics, cleared otherwise). Without a colour
// description, or with primaries or a transfer characteristic that have no profile here
// (such as 2, unspecified): 0 and the profile is left alone. Results: 0; 1 null handle;
// 4 an empty ICC profile; 5 the ICC bytes cannot be read.
int BuildHeifColorProfile(const heif_image_handle* handle,
                          ImageProcess::ColorProfile::Profile& profile, uint32_t& hdr);

}  // namespace ImageFile
