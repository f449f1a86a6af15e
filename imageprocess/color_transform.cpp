// The transform cache and the transforms of pixel runs and single colours.
#include "imageprocess/color_transform.h"

#include <cstring>
#include <memory>

#include "imageprocess/grey_profile.h"

namespace ImageProcess::ColorProfile {
namespace {

// Indexed by COLOR_LAYOUT, so the order must follow that enum. lcms2 treats the A of the BGRA and
// RGBA formats as an extra channel, which is copied, not converted, because TRANSFORM_FLAGS holds
// cmsFLAGS_COPY_ALPHA.
constexpr cmsUInt32Number kLayoutFormats[COLOR_LAYOUT_COUNT] = {
    TYPE_BGR_8, TYPE_BGR_16, TYPE_BGRA_8, TYPE_BGRA_16, TYPE_RGB_FLT, TYPE_RGBA_FLT,
};

// Integer layouts other than the single colours' BGR8.
bool ShaperServes(int layout) {
    return layout == COLOR_LAYOUT_BGR16 || layout == COLOR_LAYOUT_BGRA8 || layout == COLOR_LAYOUT_BGRA16;
}

void DeleteTransforms(TransformSet& set) {
    for (cmsHTRANSFORM& t : set.transforms) {
        if (t) cmsDeleteTransform(t);
        t = nullptr;
    }
}

}  // namespace

int LayoutIndex(int channels, int bytes_per_channel) {
    // The integer layouts alternate in depth, so alpha adds 2, while the two float layouts are
    // neighbours and alpha adds 1: four 16-bit channels give 1 + 2 = 3, four float channels 4 + 1
    // = 5. A single channel maps to the three-channel layout.
    const int alpha = channels > 3 ? 1 : 0;
    if (bytes_per_channel == 4) return COLOR_LAYOUT_RGBF + alpha;
    if (bytes_per_channel == 2) return COLOR_LAYOUT_BGR16 + 2 * alpha;
    return COLOR_LAYOUT_BGR8 + 2 * alpha;
}

Transforms::~Transforms() {
    for (TransformSet* set : sets_) {
        DeleteTransforms(*set);
        delete set;
    }
}

TransformSet* Transforms::FindOrCreate(const Profile& source, const Profile& destination,
                                       const Profile* proof, cmsUInt32Number flags) {
    // Held through the search and the creation, so threads that ask for the same new pair at once
    // get one set; the others wait until it is made.
    life_lock hold(&lock_);
    if (!source.IsValid() || !destination.IsValid() || (proof && !proof->IsValid()) ||
        source.IsSameAs(destination))
        return nullptr;
    TransformSet key;
    key.source_name = source.Name();
    key.destination_name = destination.Name();
    key.flags = flags;
    // A proof with the name of the source or destination is left out of the key, so such a call
    // shares the entry made without a proof.
    if (proof && !proof->IsSameAs(source) && !proof->IsSameAs(destination)) {
        key.proof_name = proof->Name();
        key.has_proof = 1;
    }
    for (TransformSet* set : sets_) {
        if (set->source_name == key.source_name && set->destination_name == key.destination_name &&
            set->proof_name == key.proof_name && set->constant == key.constant &&
            set->has_proof == key.has_proof && set->flags == key.flags)
            return set;
    }
    // Grey pixels are held as three equal channels.
    const std::unique_ptr<void, decltype(&cmsCloseProfile)> grey_as_rgb(
        CreateRgbProfileOfGrey(source.Handle()), &cmsCloseProfile);
    // The temporary profile lives until this function returns. lcms2 transforms do not need their
    // profiles once made, so it can then be closed.
    const cmsHPROFILE from = grey_as_rgb ? grey_as_rgb.get() : source.Handle();
    key.shaper = platform::display::ColorShaper::Create(from, destination.Handle());
    for (int k = 0; k < COLOR_LAYOUT_COUNT; ++k) {
        // The shaper converts the integer images; lcms2's 16-bit transforms would cost
        // more to make than most sets ever convert. The 8-bit one serves single colours.
        if (key.shaper && ShaperServes(k)) continue;
        key.transforms[k] = CreateLcmsTransform(from, kLayoutFormats[k], destination.Handle(),
                                                kLayoutFormats[k], flags);
        if (!key.transforms[k]) {
            // TransformSet has no destructor that frees its transforms, so those made for earlier
            // layouts must be deleted by hand.
            DeleteTransforms(key);
            return nullptr;
        }
    }
    // The copy takes over the raw transform handles, and key goes without freeing them. The vector
    // holds pointers, so a set returned earlier stays where it is when the vector grows.
    sets_.push_back(new TransformSet(key));
    return sets_.back();
}

Transforms& GetTransforms() {
    // Never destroyed: sets handed out stay usable by threads that outlive
    // static destruction.
    static Transforms* transforms = new Transforms;
    return *transforms;
}

TransformSet* GetTransformSet(const Profile& source, const Profile& destination,
                              const Profile* proof) {
    // cmsFLAGS_NOCACHE in these flags turns off lcms2's one-pixel cache; a transform made without
    // it can be shared by threads without a lock.
    return GetTransforms().FindOrCreate(source, destination, proof, TRANSFORM_FLAGS);
}

cmsHTRANSFORM CreateLcmsTransform(cmsHPROFILE source, cmsUInt32Number source_format,
                                  cmsHPROFILE destination, cmsUInt32Number destination_format,
                                  cmsUInt32Number flags) {
    if (!source || !destination) return nullptr;
    return cmsCreateTransformTHR(cmsGetProfileContextID(source), source, source_format,
                                 destination, destination_format, INTENT_RELATIVE_COLORIMETRIC,
                                 flags);
}

bool TransformPixels(const TransformSet* set, int layout, const void* source, void* destination,
                     int pixels_per_line, int line_count, int bytes_per_line) {
    if (!source || !destination || pixels_per_line <= 0 || line_count <= 0 || bytes_per_line <= 2)
        return false;
    if (!set) {
        const auto* from = static_cast<const unsigned char*>(source);
        auto* to = static_cast<unsigned char*>(destination);
        for (int i = 0; i < line_count; ++i) {
            std::memmove(to + int64_t(i) * bytes_per_line, from + int64_t(i) * bytes_per_line,
                         bytes_per_line);
        }
        return true;
    }
    if (layout < 0 || layout >= COLOR_LAYOUT_COUNT) return false;
    // BGR8 goes through the shaper here although the set also holds an lcms2 transform for it;
    // that one is used by TransformColor.
    if (set->shaper && layout < COLOR_LAYOUT_RGBF) {
        const int channels = layout == COLOR_LAYOUT_BGRA8 || layout == COLOR_LAYOUT_BGRA16 ? 4 : 3;
        for (int i = 0; i < line_count; ++i) {
            const auto* from = static_cast<const unsigned char*>(source) + int64_t(i) * bytes_per_line;
            auto* to = static_cast<unsigned char*>(destination) + int64_t(i) * bytes_per_line;
            if (layout == COLOR_LAYOUT_BGR16 || layout == COLOR_LAYOUT_BGRA16)
                set->shaper->Transform16(reinterpret_cast<const uint16_t*>(from),
                                         reinterpret_cast<uint16_t*>(to), pixels_per_line, channels);
            else
                set->shaper->Transform8(from, to, pixels_per_line, channels);
        }
        return true;
    }
    if (!set->transforms[layout]) return false;
    // Line by line through the stride: padding between lines is never taken
    // for pixels.
    cmsDoTransformLineStride(set->transforms[layout], source, destination, pixels_per_line,
                             line_count, bytes_per_line, bytes_per_line, 0, 0);
    return true;
}

bool TransformColor(unsigned char* color, const Profile& source, const Profile& destination) {
    if (!color) return false;
    const TransformSet* set = GetTransformSet(source, destination, nullptr);
    // A null set also stands for an invalid profile or a failed creation; the colour then stays as
    // it is and the result is still true.
    if (!set) return true;
    if (!set->transforms[COLOR_LAYOUT_BGR8]) return false;
    unsigned char converted[3];
    cmsDoTransform(set->transforms[COLOR_LAYOUT_BGR8], color, converted, 1);
    std::memcpy(color, converted, 3);
    return true;
}

}  // namespace ImageProcess::ColorProfile
